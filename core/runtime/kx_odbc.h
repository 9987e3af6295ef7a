#pragma once
// The ODBC driver manager, bound at start-up.
//
// odbc_bind loads the driver manager (odbc32.dll; see pf_library.h for what
// stands in for it), binds its entry points into odbc_api and creates the
// process's one environment handle at the ODBC 2 level. Every entry point
// is optional: a missing one leaves its slot null, and the database layer
// tests the slot before each call and reports the missing function by name.
// When no environment could be made, odbc_load_error says why and the
// database layer reports that text. Nothing here stops the program.
//
// The slots use the driver manager's own types: SQLLEN and SQLULEN are
// pointer-sized, SQLINTEGER is 32 bits, SQLWCHAR is a 16-bit unit.

#include "core/runtime/kx_dynamic_library.h"
#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {

using OdbcReturn = int16_t;    // SQLRETURN
using OdbcHandle = void*;      // SQLHENV, SQLHDBC, SQLHSTMT
using OdbcSmallInt = int16_t;  // SQLSMALLINT
using OdbcUSmallInt = uint16_t; // SQLUSMALLINT
using OdbcInteger = int32_t;   // SQLINTEGER
using OdbcLen = intptr_t;      // SQLLEN
using OdbcULen = uintptr_t;    // SQLULEN, SQLSETPOSIROW
using OdbcChar = unsigned char; // SQLCHAR
using OdbcWChar = uint16_t;    // SQLWCHAR

// One slot per entry point, named after it; null when missing.
struct OdbcApi {
    OdbcReturn (*SQLAllocConnect)(OdbcHandle env, OdbcHandle* dbc) = nullptr;
    OdbcReturn (*SQLAllocEnv)(OdbcHandle* env) = nullptr;
    OdbcReturn (*SQLAllocHandle)(OdbcSmallInt type, OdbcHandle input, OdbcHandle* output) = nullptr;
    OdbcReturn (*SQLAllocStmt)(OdbcHandle dbc, OdbcHandle* stmt) = nullptr;
    OdbcReturn (*SQLBindCol)(OdbcHandle stmt, OdbcUSmallInt column, OdbcSmallInt c_type, void* value,
                             OdbcLen size, OdbcLen* indicator) = nullptr;
    OdbcReturn (*SQLBindParameter)(OdbcHandle stmt, OdbcUSmallInt parameter, OdbcSmallInt io_type,
                                   OdbcSmallInt c_type, OdbcSmallInt sql_type, OdbcULen column_size,
                                   OdbcSmallInt digits, void* value, OdbcLen size, OdbcLen* indicator) = nullptr;
    OdbcReturn (*SQLBulkOperations)(OdbcHandle stmt, OdbcSmallInt operation) = nullptr;
    OdbcReturn (*SQLColAttribute)(OdbcHandle stmt, OdbcUSmallInt column, OdbcUSmallInt field, void* text,
                                  OdbcSmallInt size, OdbcSmallInt* length, OdbcLen* number) = nullptr;
    OdbcReturn (*SQLColumns)(OdbcHandle stmt, OdbcChar* catalog, OdbcSmallInt catalog_length, OdbcChar* schema,
                             OdbcSmallInt schema_length, OdbcChar* table, OdbcSmallInt table_length,
                             OdbcChar* column, OdbcSmallInt column_length) = nullptr;
    OdbcReturn (*SQLDataSources)(OdbcHandle env, OdbcUSmallInt direction, OdbcChar* name, OdbcSmallInt name_size,
                                 OdbcSmallInt* name_length, OdbcChar* description, OdbcSmallInt description_size,
                                 OdbcSmallInt* description_length) = nullptr;
    OdbcReturn (*SQLDescribeCol)(OdbcHandle stmt, OdbcUSmallInt column, OdbcChar* name, OdbcSmallInt name_size,
                                 OdbcSmallInt* name_length, OdbcSmallInt* sql_type, OdbcULen* column_size,
                                 OdbcSmallInt* digits, OdbcSmallInt* nullable) = nullptr;
    OdbcReturn (*SQLDisconnect)(OdbcHandle dbc) = nullptr;
    OdbcReturn (*SQLDriverConnect)(OdbcHandle dbc, void* window, OdbcChar* in, OdbcSmallInt in_length,
                                   OdbcChar* out, OdbcSmallInt out_size, OdbcSmallInt* out_length,
                                   OdbcUSmallInt completion) = nullptr;
    OdbcReturn (*SQLDrivers)(OdbcHandle env, OdbcUSmallInt direction, OdbcChar* description,
                             OdbcSmallInt description_size, OdbcSmallInt* description_length,
                             OdbcChar* attributes, OdbcSmallInt attributes_size,
                             OdbcSmallInt* attributes_length) = nullptr;
    OdbcReturn (*SQLEndTran)(OdbcSmallInt type, OdbcHandle handle, OdbcSmallInt completion) = nullptr;
    OdbcReturn (*SQLError)(OdbcHandle env, OdbcHandle dbc, OdbcHandle stmt, OdbcChar* state,
                           OdbcInteger* native, OdbcChar* text, OdbcSmallInt text_size,
                           OdbcSmallInt* text_length) = nullptr;
    OdbcReturn (*SQLExecDirect)(OdbcHandle stmt, OdbcChar* text, OdbcInteger length) = nullptr;
    OdbcReturn (*SQLExecDirectW)(OdbcHandle stmt, OdbcWChar* text, OdbcInteger length) = nullptr;
    OdbcReturn (*SQLExecute)(OdbcHandle stmt) = nullptr;
    OdbcReturn (*SQLExtendedFetch)(OdbcHandle stmt, OdbcUSmallInt orientation, OdbcLen offset, OdbcULen* rows,
                                   OdbcUSmallInt* status) = nullptr;
    OdbcReturn (*SQLFetch)(OdbcHandle stmt) = nullptr;
    OdbcReturn (*SQLFreeConnect)(OdbcHandle dbc) = nullptr;
    OdbcReturn (*SQLFreeEnv)(OdbcHandle env) = nullptr;
    OdbcReturn (*SQLFreeStmt)(OdbcHandle stmt, OdbcUSmallInt option) = nullptr;
    OdbcReturn (*SQLGetConnectAttr)(OdbcHandle dbc, OdbcInteger attribute, void* value, OdbcInteger size,
                                    OdbcInteger* length) = nullptr;
    OdbcReturn (*SQLGetData)(OdbcHandle stmt, OdbcUSmallInt column, OdbcSmallInt c_type, void* value,
                             OdbcLen size, OdbcLen* indicator) = nullptr;
    OdbcReturn (*SQLGetDiagRec)(OdbcSmallInt type, OdbcHandle handle, OdbcSmallInt record, OdbcChar* state,
                                OdbcInteger* native, OdbcChar* text, OdbcSmallInt text_size,
                                OdbcSmallInt* text_length) = nullptr;
    OdbcReturn (*SQLGetDiagRecW)(OdbcSmallInt type, OdbcHandle handle, OdbcSmallInt record, OdbcWChar* state,
                                 OdbcInteger* native, OdbcWChar* text, OdbcSmallInt text_size,
                                 OdbcSmallInt* text_length) = nullptr;
    OdbcReturn (*SQLGetInfo)(OdbcHandle dbc, OdbcUSmallInt type, void* value, OdbcSmallInt size,
                             OdbcSmallInt* length) = nullptr;
    OdbcReturn (*SQLGetInfoW)(OdbcHandle dbc, OdbcUSmallInt type, void* value, OdbcSmallInt size,
                              OdbcSmallInt* length) = nullptr;
    OdbcReturn (*SQLGetTypeInfo)(OdbcHandle stmt, OdbcSmallInt sql_type) = nullptr;
    OdbcReturn (*SQLNumResultCols)(OdbcHandle stmt, OdbcSmallInt* count) = nullptr;
    OdbcReturn (*SQLPrepare)(OdbcHandle stmt, OdbcChar* text, OdbcInteger length) = nullptr;
    OdbcReturn (*SQLRowCount)(OdbcHandle stmt, OdbcLen* count) = nullptr;
    OdbcReturn (*SQLSetConnectAttr)(OdbcHandle dbc, OdbcInteger attribute, void* value, OdbcInteger length) = nullptr;
    OdbcReturn (*SQLSetConnectOption)(OdbcHandle dbc, OdbcUSmallInt option, OdbcULen value) = nullptr;
    OdbcReturn (*SQLSetEnvAttr)(OdbcHandle env, OdbcInteger attribute, void* value, OdbcInteger length) = nullptr;
    OdbcReturn (*SQLSetStmtAttr)(OdbcHandle stmt, OdbcInteger attribute, void* value, OdbcInteger length) = nullptr;
    OdbcReturn (*SQLSetStmtOption)(OdbcHandle stmt, OdbcUSmallInt option, OdbcULen value) = nullptr;
    OdbcReturn (*SQLStatistics)(OdbcHandle stmt, OdbcChar* catalog, OdbcSmallInt catalog_length, OdbcChar* schema,
                                OdbcSmallInt schema_length, OdbcChar* table, OdbcSmallInt table_length,
                                OdbcUSmallInt unique, OdbcUSmallInt reserved) = nullptr;
    OdbcReturn (*SQLTables)(OdbcHandle stmt, OdbcChar* catalog, OdbcSmallInt catalog_length, OdbcChar* schema,
                            OdbcSmallInt schema_length, OdbcChar* table, OdbcSmallInt table_length, OdbcChar* type,
                            OdbcSmallInt type_length) = nullptr;
};

extern OdbcApi odbc_api;

// The driver manager. At exit the environment is forgotten and every slot
// of odbc_api cleared; the library itself stays loaded to the end of the
// process.
class OdbcLibrary final : public DynamicLibrary {
public:
    constexpr OdbcLibrary() = default;
    ~OdbcLibrary() override;
};

extern OdbcLibrary odbc_library;
// The environment handle; null when none could be made.
extern OdbcHandle odbc_environment;
// Why there is no environment; empty when there is one.
extern String odbc_load_error;

// Loads the driver manager, binds odbc_api and creates the environment.
// Run once, by the start-up (globals_init).
void odbc_bind();

} // namespace kx
