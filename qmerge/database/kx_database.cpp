// Database: connecting, dialects, identifier quoting and statements.

#include "qmerge/database/kx_database.h"

#include "qmerge/database/kx_database_internal.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_set>

namespace kx {

using namespace dbi;

namespace {

// SQLGetInfo and connection attributes.
constexpr uint16_t k_info_dbms_name = 17;
constexpr uint16_t k_info_dbms_version = 18;
constexpr uint16_t k_info_quote_char = 29;
constexpr uint16_t k_info_txn_capable = 46;
constexpr uint16_t k_info_keywords = 89;
constexpr uint16_t k_option_login_timeout = 103;
constexpr int32_t k_attr_access_mode = 101;
constexpr int32_t k_attr_mars = 1224; // SQL Server's MultipleActiveResultSets switch
constexpr uint16_t k_option_query_timeout = 0;
constexpr uint16_t k_option_cursor_type = 6;
constexpr uint16_t k_driver_noprompt = 0;
constexpr int k_connect_out_size = 4096;

// Both lists are plain comma-separated text in upper case, the form reserved_add_list stores and
// lookups compare against. Words that occur in both, such as CONNECT, collapse into one entry of
// the set.
const char k_odbc_reserved[] =
    "ABSOLUTE,ACTION,ADA,ADD,ALL,ALLOCATE,ALTER,AND,ANY,ARE,AS,ASC,ASSERTION,AT,AUTHORIZATION,AVG,BEGIN,BETWEEN,BIT,"
    "BIT_LENGTH,BOTH,BY,CASCADE,CASCADED,CASE,CAST,CATALOG,CHAR,CHAR_LENGTH,CHARACTER,CHARACTER_LENGTH,CHECK,CLOSE,"
    "COALESCE,COLLATE,COLLATION,COLUMN,COMMIT,CONNECT,CONNECTION,CONSTRAINT,CONSTRAINTS,CONTINUE,CONVERT,"
    "CORRESPONDING,COUNT,CREATE,CROSS,CURRENT,CURRENT_DATE,CURRENT_TIME,CURRENT_TIMESTAMP,CURRENT_USER,CURSOR,DATE,"
    "DAY,DEALLOCATE,DEC,DECIMAL,DECLARE,DEFAULT,DEFERRABLE,DEFERRED,DELETE,DESC,DESCRIBE,DESCRIPTOR,DIAGNOSTICS,"
    "DISCONNECT,DISTINCT,DOMAIN,DOUBLE,DROP,ELSE,END,END-EXEC,ESCAPE,EXCEPT,EXCEPTION,EXEC,EXECUTE,EXISTS,EXTERNAL,"
    "EXTRACT,FALSE,FETCH,FIRST,FLOAT,FOR,FOREIGN,FORTRAN,FOUND,FROM,FULL,GET,GLOBAL,GO,GOTO,GRANT,GROUP,HAVING,HOUR,"
    "IDENTITY,IMMEDIATE,IN,INCLUDE,INDEX,INDICATOR,INITIALLY,INNER,INPUT,INSENSITIVE,INSERT,INT,INTEGER,INTERSECT,"
    "INTERVAL,INTO,IS,ISOLATION,JOIN,KEY,LANGUAGE,LAST,LEADING,LEFT,LEVEL,LIKE,LOCAL,LOWER,MATCH,MAX,MIN,MINUTE,"
    "MODULE,MONTH,NAMES,NATIONAL,NATURAL,NCHAR,NEXT,NO,NONE,NOT,NULL,NULLIF,NUMERIC,OCTET_LENGTH,OF,ON,ONLY,OPEN,"
    "OPTION,OR,ORDER,OUTER,OUTPUT,OVERLAPS,PAD,PARTIAL,PASCAL,POSITION,PRECISION,PREPARE,PRESERVE,PRIMARY,PRIOR,"
    "PRIVILEGES,PROCEDURE,PUBLIC,READ,REAL,REFERENCES,RELATIVE,RESTRICT,REVOKE,RIGHT,ROLLBACK,ROWS,SCHEMA,SCROLL,"
    "SECOND,SECTION,SELECT,SESSION,SESSION_USER,SET,SIZE,SMALLINT,SOME,SPACE,SQL,SQLCA,SQLCODE,SQLERROR,SQLSTATE,"
    "SQLWARNING,SUBSTRING,SUM,SYSTEM_USER,TABLE,TEMPORARY,THEN,TIME,TIMESTAMP,TIMEZONE_HOUR,TIMEZONE_MINUTE,TO,"
    "TRAILING,TRANSACTION,TRANSLATE,TRANSLATION,TRIM,TRUE,UNION,UNIQUE,UNKNOWN,UPDATE,UPPER,USAGE,USER,USING,VALUE,"
    "VALUES,VARCHAR,VARYING,VIEW,WHEN,WHENEVER,WHERE,WITH,WORK,WRITE,YEAR,ZONE";
// SQL Server's own reserved words.
const char k_server_reserved[] =
    "BREAK,BROWSE,BULK,CHECKPOINT,CLUSTERED,COMPUTE,CONNECT,CONNECTION,CONTAINS,CONTAINSTABLE,DATABASE,DBCC,DENY,"
    "DISK,DISTRIBUTED,DUMMY,DUMP,ERRLVL,EXIT,FILE,FILLFACTOR,FREETEXT,FREETEXTTABLE,FUNCTION,GROUP,HOLDLOCK,"
    "IDENTITY_INSERT,IDENTITYCOL,IF,KILL,LINENO,LOAD,NOCHECK,NONCLUSTERED,OFF,OFFSETS,OPENDATASOURCE,OPENQUERY,"
    "OPENROWSET,OPENXML,OVER,PERCENT,PLAN,PRINT,PROC,RAISERROR,READTEXT,RECONFIGURE,REPLICATION,RESTORE,RETURN,"
    "ROWCOUNT,ROWGUIDCOL,RULE,SAVE,SETUSER,SHUTDOWN,STATISTICS,TEXTSIZE,TOP,TRAN,TRIGGER,TRUNCATE,TSEQUAL,UPDATETEXT,"
    "USE,WAITFOR,WHILE,WRITETEXT";

// The one set behind all reserved-word lookups of the process. Words are only ever added, so a
// keyword reported by one connection stays in force for other Database objects and after a
// disconnect.
std::unordered_set<std::string>& reserved_set()
{
    static std::unordered_set<std::string> words;
    return words;
}

// Splits at commas, trims blanks and stores each word in upper case; empty items are dropped. The
// loop runs one step past the end, to i == n, so that the last word is stored without a trailing
// comma: "top, rank" gives TOP and RANK.
void reserved_add_list(const char* list, size_t n)
{
    std::string word;
    for (size_t i = 0; i <= n; ++i) {
        if (i == n || list[i] == ',') {
            size_t a = word.find_first_not_of(" \t\r\n");
            size_t b = word.find_last_not_of(" \t\r\n");
            if (a != std::string::npos)
                reserved_set().insert(word.substr(a, b - a + 1));
            word.clear();
        } else {
            word += static_cast<char>(std::toupper(static_cast<unsigned char>(list[i])));
        }
    }
}

// A non-empty set is the sign that the built-in lists are loaded. Anything that adds words must
// therefore call this first: if a driver's keywords went in before it, the built-in lists would
// never be loaded. The sizeof - 1 leaves out the terminating null.
void reserved_fill()
{
    if (!reserved_set().empty())
        return;
    reserved_add_list(k_odbc_reserved, sizeof k_odbc_reserved - 1);
    reserved_add_list(k_server_reserved, sizeof k_server_reserved - 1);
}

bool contains_i(const std::string& text, const char* word)
{
    std::string a = text, b = word;
    for (char& c : a)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : b)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return a.find(b) != std::string::npos;
}

bool is_quote_char(char c) { return c == '`' || c == '\'' || c == '"' || c == '[' || c == ']'; }

// One attribute of a connection string: [begin, end) including its ';'.
struct ConnectAttribute {
    // The ranges of consecutive attributes join without gaps, so copying the ranges one wants to
    // keep reproduces the original text exactly. The key is stored as written, blanks included;
    // the value is stored without its braces.
    size_t begin, end;
    std::string key, value;
};

// Splits a connection string at the semicolons that lie outside braces. "DSN={a;b};UID=x" gives
// DSN with value "a;b" over [0, 10) and UID with value "x" over [10, 15). An item without '='
// becomes a key with an empty value.
std::vector<ConnectAttribute> connect_attributes(const std::string& s)
{
    std::vector<ConnectAttribute> out;
    size_t i = 0;
    while (i < s.size()) {
        ConnectAttribute a{i, i, {}, {}};
        size_t eq = i;
        while (eq < s.size() && s[eq] != '=' && s[eq] != ';')
            ++eq;
        a.key = s.substr(i, eq - i);
        size_t j = eq;
        if (j < s.size() && s[j] == '=') {
            ++j;
            size_t v = j;
            // Blanks before an opening brace are skipped to recognise a braced value. An unbraced
            // value is cut from v instead, so it keeps its leading blanks.
            while (j < s.size() && s[j] == ' ')
                ++j;
            if (j < s.size() && s[j] == '{') {
                size_t close = s.find('}', j + 1);
                // With no closing brace the rest of the text is the value, and the attribute runs
                // to the end of the string.
                if (close == std::string::npos) {
                    a.value = s.substr(j + 1);
                    j = s.size();
                } else {
                    a.value = s.substr(j + 1, close - j - 1);
                    j = close + 1;
                }
                // Text between the closing brace and the next semicolon stays inside the
                // attribute's range but is not part of its value.
                while (j < s.size() && s[j] != ';')
                    ++j;
            } else {
                while (j < s.size() && s[j] != ';')
                    ++j;
                a.value = s.substr(v, j - v);
            }
        }
        // Taking the semicolon into the range also guarantees progress: even an empty item such as
        // the second one in "a;;b" moves i forward by one.
        if (j < s.size())
            ++j; // its ';'
        a.end = j;
        out.push_back(a);
        i = j;
    }
    return out;
}

// Makes keys comparable whatever their case and surrounding blanks: " Pwd " becomes "PWD". A key
// of blanks alone gives the empty text.
std::string trim_key(const std::string& key)
{
    size_t a = key.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return {};
    size_t b = key.find_last_not_of(" \t\r\n");
    std::string k = key.substr(a, b - a + 1);
    for (char& c : k)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return k;
}

} // namespace

bool reserved_word_is(const String& upper_word)
{
    reserved_fill();
    return reserved_set().count(to_std(upper_word)) != 0;
}

// The built-in lists are loaded before the new words, as reserved_fill takes any non-empty set for
// a loaded one.
void reserved_words_add(const String& comma_list)
{
    reserved_fill();
    if (comma_list.length > 0)
        reserved_add_list(comma_list.data, static_cast<size_t>(comma_list.length));
}

size_t reserved_word_count()
{
    reserved_fill();
    return reserved_set().size();
}

// An unknown mode gives null here, unlike cursor_type_name, which falls back to a text, so a
// caller must test the result before printing it.
const char* delimiter_mode_name(int mode)
{
    switch (mode) {
    case 0: return "Never";
    case 1: return "Always";
    case 2: return "Automatic";
    default: return nullptr;
    }
}

const char* cursor_type_name(int type)
{
    switch (type) {
    case 0: return "Forward only";
    case 1: return "Keyset driven";
    case 2: return "Dynamic";
    case 3: return "Static";
    default: return "Unknown";
    }
}

// Braces keep a value in one piece when connect_attributes or a driver splits the string: "a;b"
// becomes "{a;b}", while "abc" passes unchanged. An empty value gets no braces.
String connect_value_brace(const String& value)
{
    std::string v = to_std(value);
    bool brace = !v.empty() && (v.front() == ' ' || v.back() == ' ');
    if (v.find_first_of("[]{}(),;?*=!@") != std::string::npos)
        brace = true;
    return to_kx(brace ? "{" + v + "}" : v);
}

Database::Database()
{
    delimiter.set("`", 1);
    delimiter_w.set_w(u"`", 1);
}

Database::~Database() { disconnect(); }

// An explicit string replaces the separate DSN, user and password settings, so the two sources
// cannot mix. Setting an empty text clears all four, after which a new dsn can take effect.
void Database::connection_string_set(const String& text)
{
    connection_string = text;
    dsn.free();
    user_name.free();
    password.free();
}

const String& Database::connection_string_get()
{
    // A stored string wins over the separate settings. As the string built below is stored too,
    // later changes to dsn, user_name or password have no effect until connection_string_set
    // clears it.
    if (connection_string.length > 0)
        return connection_string;
    std::string s;
    if (dsn.length > 0) {
        // The password is written only along with a user name, and even when empty: dsn "sales"
        // with user "app" gives "DSN=sales;UID=app;PWD=;". With no dsn the result is the empty
        // text.
        s = "DSN=" + to_std(connect_value_brace(dsn)) + ";";
        if (user_name.length > 0) {
            s += "UID=" + to_std(connect_value_brace(user_name)) + ";";
            s += "PWD=" + to_std(connect_value_brace(password)) + ";";
        }
    }
    connection_string = to_kx(s);
    return connection_string;
}

// Every PWD and PASSWORD attribute goes, and every attribute whose text
// names one (a nested connection string in braces), so that no message,
// log or report built from the result carries a password.
String Database::connection_string_without_password(String& text)
{
    const std::string s = to_std(text);
    std::string out, first;
    bool found = false;
    for (const ConnectAttribute& a : connect_attributes(s)) {
        const std::string key = trim_key(a.key);
        const std::string whole = s.substr(a.begin, a.end - a.begin);
        const bool secret = key == "PWD" || key == "PASSWORD";
        // The test on the whole attribute catches a nested string such as "Link={DSN=b;PWD=x}". It
        // is dropped entirely, but its password is not returned; only a top-level PWD or PASSWORD
        // supplies the result, and the first one wins.
        if (secret || contains_i(whole, "pwd=") || contains_i(whole, "password=")) {
            if (secret && !found) {
                first = a.value;
                found = true;
            }
            continue;
        }
        out += whole;
    }
    // The trailing semicolon goes only when something was removed, so a text without passwords
    // comes back as it was. "DSN=a;PWD=x;" becomes "DSN=a" and the call returns "x".
    if (out.size() != s.size() && !out.empty() && out.back() == ';')
        out.pop_back();
    text = to_kx(out);
    return to_kx(first);
}

// This test needs the whole name, while the ones below accept their word anywhere in the DBMS name
// in any letter case. Those answer false until open has read the name, and again after disconnect
// frees it.
bool Database::is_sql_server() const { return dbms_name.equals_cstr("Microsoft SQL Server"); }
bool Database::is_mysql() const { return contains_i(to_std(dbms_name), "mysql"); }
bool Database::is_firebird() const { return contains_i(to_std(dbms_name), "firebird"); }
bool Database::is_oracle() const { return contains_i(to_std(dbms_name), "oracle"); }
bool Database::is_postgresql() const { return contains_i(to_std(dbms_name), "postgresql"); }
bool Database::is_sqlite() const { return contains_i(to_std(dbms_name), "sqlite"); }

// Trims the name, then settles names that already hold quote characters, and only then applies the
// delimiter mode. The name is written back only on IDENTIFIER_OK; the other results leave the
// caller's text untouched.
int identifier_quote(String& name, int delimiter_mode, const String& delimiter)
{
    std::string n = to_std(name);
    size_t a = n.find_first_not_of(" \r\n\t");
    if (a == std::string::npos)
        return IDENTIFIER_EMPTY;
    n = n.substr(a, n.find_last_not_of(" \r\n\t") - a + 1);
    const std::string d = to_std(delimiter);
    // A name holding a quote character could end its quotes and go on as
    // SQL: only a name wrapped whole in one pair, with no quote character
    // inside, is taken as its writer quoted it.
    bool has_quote = std::any_of(n.begin(), n.end(), is_quote_char) ||
                     (!d.empty() && n.find(d) != std::string::npos);
    if (has_quote) {
        const bool bracketed = n.size() >= 2 && n.front() == '[' && n.back() == ']';
        // The "[" delimiter is excluded because it closes with a different character; the
        // bracketed test covers that form, and does so whatever delimiter is set. The size check
        // keeps a lone quote character from counting as both ends of a pair.
        const bool delimited = d.size() == 1 && d != "[" && n.size() >= 2 && n.front() == d[0] && n.back() == d[0];
        bool clean = bracketed || delimited;
        if (clean) {
            const std::string inner = n.substr(1, n.size() - 2);
            clean = !std::any_of(inner.begin(), inner.end(), is_quote_char) &&
                    (d.empty() || inner.find(d) == std::string::npos);
        }
        if (!clean)
            return IDENTIFIER_REFUSED;
        name = to_kx(n);
        return IDENTIFIER_OK;
    }
    bool quote = false;
    // The star has to stay bare, as in quotes it would name a column instead of meaning all
    // columns. With an empty delimiter there is nothing to quote with, so the mode no longer
    // matters.
    if (delimiter_mode == 0 || d.empty() || n == "*") {
        quote = false;
    } else if (delimiter_mode == 1) {
        quote = true;
    } else if (delimiter_mode == 2) {
        std::string upper = n;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        reserved_fill();
        // Automatic mode quotes reserved words, names not starting with an ASCII letter, and names
        // with a character outside the accepted set. With a backtick delimiter, "order", "2nd" and
        // "first name" are quoted, while "item_id" and "dbo.items" stay as they are.
        quote = reserved_set().count(upper) != 0 || !std::isalpha(static_cast<unsigned char>(n[0])) ||
                static_cast<unsigned char>(n[0]) > 127;
        for (size_t i = 1; i < n.size() && !quote; ++i) {
            const unsigned char c = static_cast<unsigned char>(n[i]);
            if (!(c < 128 && (std::isalnum(c) || c == '_' || c == '`' || c == '.' || c == '(' || c == ')')))
                quote = true;
        }
    }
    if (quote)
        n = d == "[" ? "[" + n + "]" : d + n + d;
    name = to_kx(n);
    return IDENTIFIER_OK;
}

// Turns the result codes of identifier_quote into error texts. On failure name keeps the caller's
// text, which the message for a refused name shows.
bool Database::name_quote(String& name)
{
    String n = name;
    switch (identifier_quote(n, delimiter_mode, delimiter)) {
    case IDENTIFIER_EMPTY:
        error_set(nullptr, "Empty table or column name");
        return false;
    case IDENTIFIER_REFUSED:
        error_set_printf(nullptr, "Invalid table or column name: %s", cstr(name));
        return false;
    default:
        name = n;
        return true;
    }
}

// An empty result means failure, with the reason in the error text; a caller has to check for it
// before building SQL.
String Database::name_quoted(const String& name)
{
    String n = name;
    if (!name_quote(n))
        n.free();
    return n;
}

// Asks twice: the first call has no buffer and only learns the length, the second fills a buffer
// with one more byte for the terminating null. A failure gives the empty text and sets no error.
String Database::info_string_get(int info_type)
{
    String out;
    if (!odbc_api.SQLGetInfo || !connection)
        return out;
    OdbcSmallInt length = 0;
    if (!ok(odbc_api.SQLGetInfo(connection, static_cast<OdbcUSmallInt>(info_type), nullptr, 0, &length)) || length < 0)
        return out;
    std::string buffer(static_cast<size_t>(length) + 1, '\0');
    OdbcSmallInt got = 0;
    if (!ok(odbc_api.SQLGetInfo(connection, static_cast<OdbcUSmallInt>(info_type), buffer.data(),
                                static_cast<OdbcSmallInt>(buffer.size()), &got)))
        return out;
    // The text is cut at its first null instead of at the reported length, so padding or a
    // terminator does not end up in the result.
    buffer.resize(strnlen(buffer.data(), buffer.size()));
    return to_kx(buffer);
}

bool Database::connect(const String& text, void* parent_window)
{
    connection_string_set(text);
    return open(parent_window);
}

// There is no driver dialog on this system: connecting never prompts
// (SQL_DRIVER_NOPROMPT), whatever the silent flag says.
bool Database::open(void* /*parent_window*/)
{
    // These checks come before disconnect, so when ODBC is unavailable or an entry point is
    // missing, an already open connection stays as it is.
    if (!odbc_environment) {
        error_text_set(cstr(odbc_load_error));
        native_error = 0;
        sql_state.free();
        return false;
    }
    if (!odbc_api.SQLAllocConnect)
        return error_set(nullptr, "SQLAllocConnect not linked"), false;
    if (!odbc_api.SQLDriverConnect)
        return error_set(nullptr, "SQLDriverConnect not linked"), false;
    disconnect();
    OdbcHandle dbc = nullptr;
    if (!ok(odbc_api.SQLAllocConnect(odbc_environment, &dbc)) || !dbc)
        return error_set(nullptr, "Failed to allocate connection handle"), false;
    connection = dbc;
    // The driver applies this time-out while it connects, so it has to be set before
    // SQLDriverConnect.
    if (login_timeout > 0 && odbc_api.SQLSetConnectOption)
        odbc_api.SQLSetConnectOption(dbc, k_option_login_timeout, static_cast<OdbcULen>(login_timeout));
    // The text must be fetched anew here because reconnect passes none: disconnect leaves
    // connection_string alone, which is what lets open repeat the last connection.
    const std::string text = to_std(connection_string_get());
    // Several active result sets let a second statement run while the first still has rows to
    // read, as happens after statement_push. A string that mentions the setting itself takes
    // precedence. The result is ignored, since other drivers may reject the attribute.
    if (!contains_i(text, "MultipleActiveResultSets") && !contains_i(text, "MARS_Connection") &&
        odbc_api.SQLSetConnectAttr)
        odbc_api.SQLSetConnectAttr(dbc, k_attr_mars, reinterpret_cast<void*>(static_cast<uintptr_t>(1)), 0);
    char* out = completed_connection_string.set_length(k_connect_out_size);
    std::memset(out, 0, k_connect_out_size);
    OdbcSmallInt out_length = 0;
    // The driver interface takes a non-const pointer, so it gets a copy of its own.
    std::string in = text;
    const OdbcReturn r = odbc_api.SQLDriverConnect(
        dbc, nullptr, reinterpret_cast<OdbcChar*>(in.data()), static_cast<OdbcSmallInt>(in.size()),
        reinterpret_cast<OdbcChar*>(out), k_connect_out_size, &out_length, k_driver_noprompt);
    if (!ok(r)) {
        completed_connection_string.free();
        // The message names the data source if one is set; otherwise it shows the connection
        // string with its password attributes removed. The copy matters, as connection_string
        // itself must keep the password for a later attempt.
        String shown = dsn;
        if (shown.length == 0) {
            shown = connection_string;
            connection_string_without_password(shown);
        }
        const String message = String::from_format("Unable to open data source \"%s\"\r\n\r\n", cstr(shown));
        // The driver's records first, then ours: error_report puts the
        // message after them, so the order is made here.
        int native = 0;
        String state;
        String diag = odbc_diagnostics_text(dbc, nullptr, &native, &state);
        std::string all = to_std(message) + to_std(diag);
        error_text_set(all.c_str());
        native_error = native;
        sql_state = state;
        // The handle is freed only after odbc_diagnostics_text has read it, because the diagnostic
        // records are lost with it.
        if (odbc_api.SQLFreeConnect)
            odbc_api.SQLFreeConnect(dbc);
        connection = nullptr;
        return false;
    }
    // Shrinks the text from the 4096-byte buffer to what the driver wrote.
    completed_connection_string.set_length(static_cast<int>(strnlen(out, k_connect_out_size - 1)));
    if (odbc_api.SQLSetConnectAttr)
        odbc_api.SQLSetConnectAttr(dbc, k_attr_access_mode, nullptr, 0);
    // Catalogue queries get a statement of their own, so that looking up a table does not close
    // the result set being read on the main one. Only the main statement takes the chosen cursor
    // type.
    if (!statement_alloc(statement, true) || !statement_alloc(catalog_statement, false)) {
        // disconnect overwrites the error text with its own outcome, so the reason for the failure
        // is saved and put back.
        const String keep = error_text;
        disconnect();
        error_text_set(cstr(keep));
        return false;
    }
    // What the driver reports shapes later SQL: its keywords and quote character feed
    // identifier_quote, and its name selects the dialect. Failures in these steps do not fail the
    // connection, and error_clear removes any text they leave.
    reserved_fill();
    String keywords = info_string_get(k_info_keywords);
    reserved_words_add(keywords);
    dbms_name = info_string_get(k_info_dbms_name);
    dbms_version = info_string_get(k_info_dbms_version);
    capabilities_read();
    type_info_load();
    error_clear();
    return true;
}

void Database::capabilities_read()
{
    if (!odbc_api.SQLGetInfo || !connection)
        return;
    uint16_t txn = 0;
    OdbcSmallInt length = 0;
    if (ok(odbc_api.SQLGetInfo(connection, k_info_txn_capable, &txn, sizeof txn, &length)))
        transactions = txn == 2 ? 1 : 0;
    String quote = info_string_get(k_info_quote_char);
    // If the driver gives no quote character the delimiter becomes empty, and identifier_quote
    // then leaves names unquoted in every mode.
    delimiter = quote;
    delimiter_w = wide_of(quote, code_page);
}

// Releases handles from the inside out: statements first, then the link, then the connection
// handle. A failing step adds to the message but does not stop the rest. The connection string and
// registered tables are kept, so that reconnect can carry on with them.
bool Database::disconnect()
{
    std::string message;
    auto drop = [](OdbcHandle& h) {
        if (h && odbc_api.SQLFreeStmt) {
            odbc_api.SQLFreeStmt(h, k_unbind);
            odbc_api.SQLFreeStmt(h, k_close);
            odbc_api.SQLFreeStmt(h, k_drop);
        }
        h = nullptr;
    };
    drop(statement);
    drop(catalog_statement);
    while (!statement_stack.empty()) {
        drop(statement_stack.back().statement);
        statement_stack.pop_back();
    }
    if (connection) {
        if (odbc_api.SQLDisconnect && !ok(odbc_api.SQLDisconnect(connection)))
            message += "Unable to disconnect from database\r\n";
        if (odbc_api.SQLFreeConnect && !ok(odbc_api.SQLFreeConnect(connection)))
            message += "Unable to free database connection";
        connection = nullptr;
    }
    // The column buffers may go only now that the statements are dropped, since a driver writes
    // through the addresses bound to a statement. The type list and names described the closed
    // connection.
    types.clear();
    for (PreferredType& p : preferred)
        p = PreferredType();
    result_columns.clear();
    bound.clear();
    dbms_name.free();
    dbms_version.free();
    delimiter.set("`", 1);
    delimiter_w.set_w(u"`", 1);
    error_text_set(message.c_str());
    sql_state.free();
    return message.empty();
}

// On failure out is null and the error text is set. The options are best effort: a driver that
// refuses the cursor type or time-out still yields a usable statement.
bool Database::statement_alloc(OdbcHandle& out, bool with_cursor_type)
{
    out = nullptr;
    if (!odbc_api.SQLAllocStmt)
        return error_set(nullptr, "SQLAllocStmt() function not linked."), false;
    OdbcHandle h = nullptr;
    if (!ok(odbc_api.SQLAllocStmt(connection, &h)))
        return error_set(nullptr, "Unable to allocate statement handle."), false;
    if (!h)
        return error_set(nullptr, "Problem allocating statement handle."), false;
    if (odbc_api.SQLSetStmtOption) {
        if (with_cursor_type)
            odbc_api.SQLSetStmtOption(h, k_option_cursor_type, static_cast<OdbcULen>(cursor_type));
        odbc_api.SQLSetStmtOption(h, k_option_query_timeout, static_cast<OdbcULen>(query_timeout));
    }
    out = h;
    return true;
}

// Sets the current statement aside so that another query can run without disturbing its result
// set. The new handle is allocated before anything changes, so a failure leaves the object as it
// was. Each successful push needs one statement_pop.
bool Database::statement_push()
{
    OdbcHandle h = nullptr;
    if (!statement_alloc(h, true))
        return false;
    StatementFrame frame;
    frame.statement = statement;
    // Moving the vector hands over its storage, so the elements keep their addresses and buffers
    // bound to the old statement stay valid while it is set aside.
    frame.bound = std::move(bound);
    frame.next_column = next_column;
    bound.clear();
    statement_stack.push_back(std::move(frame));
    statement = h;
    next_column = 1;
    return true;
}

void Database::statement_pop()
{
    if (statement_stack.empty())
        return;
    // The inner statement is unbound and dropped before bound is replaced, so it never holds
    // addresses of released buffers.
    if (statement && odbc_api.SQLFreeStmt) {
        odbc_api.SQLFreeStmt(statement, k_unbind);
        odbc_api.SQLFreeStmt(statement, k_close);
        odbc_api.SQLFreeStmt(statement, k_drop);
    }
    StatementFrame& frame = statement_stack.back();
    statement = frame.statement;
    bound = std::move(frame.bound);
    next_column = frame.next_column;
    statement_stack.pop_back();
    // A null handle here means that reconnect dropped the set-aside statement; the caller gets a
    // fresh one, without the earlier result set.
    if (!statement)
        statement_alloc(statement, true);
}

bool Database::is_open()
{
    if (statement)
        return true;
    error_set(nullptr, "Database not open");
    return false;
}

// Runs one statement on the main handle, leaving any rows there to be fetched. With exec_reconnect
// a failure caused by a lost link leads to one reconnect and one more attempt, so the SQL runs at
// most twice.
bool Database::exec_direct(const String& sql, int flags)
{
    if (!odbc_api.SQLExecDirect)
        return error_set(nullptr, "SQLExecDirect() not linked."), false;
    if (!is_open())
        return false;
    last_sql = sql;
    for (int attempt = 0;; ++attempt) {
        // A handle with an open cursor refuses a new statement, so the earlier result set and its
        // bindings go first. The member is read anew on each attempt, because reconnect replaces
        // the handle.
        if (odbc_api.SQLFreeStmt) {
            odbc_api.SQLFreeStmt(statement, k_unbind);
            odbc_api.SQLFreeStmt(statement, k_close);
        }
        std::string text = to_std(sql);
        const OdbcReturn r = odbc_api.SQLExecDirect(statement, reinterpret_cast<OdbcChar*>(text.data()), k_nts);
        // No data counts as success: ODBC 3 returns it for an UPDATE or DELETE that matched no
        // rows.
        if (r == k_success || r == k_success_with_info || r == k_no_data)
            return true;
        std::string shown = text;
        // Limits the SQL in the message to 2000 characters: 1997 of the text and three dots.
        if (shown.size() > 2000)
            shown = shown.substr(0, 1997) + "...";
        // A failure the driver explains with no record is still a failure:
        // say so in our own words.
        if (!error_set(statement, shown.c_str())) {
            const String detail = String::from_format("The statement failed (result %d) and the driver gave no "
                                                      "reason.\r\n\r\n", static_cast<int>(r));
            error_text_set((to_std(detail) + shown).c_str());
        }
        if (attempt > 0 || !(flags & exec_reconnect))
            return false;
        // Bit 0 passes on: the link is tested with a statement of its own,
        // as a driver may name the first failure otherwise (PostgreSQL
        // reports the ended backend as 57P01, the dead link after it as
        // 08S01).
        if (reconnect_if_lost(flags) != 1)
            return false;
    }
}

bool Database::ping() { return exec_direct(to_kx("SELECT 1")); }

// Looks at the state stored by the last error, not at the connection itself. 08S01 is the ODBC
// state for a communication link failure.
bool Database::link_failure_is() const { return sql_state.equals_cstr("08S01"); }

// Tests the link with a statement of its own, so the current result set survives. The state is
// looked at only when the test query fails, as an old one may still be stored. That query runs
// without exec_reconnect, which keeps this from recursing.
bool Database::link_lost()
{
    if (!statement_push())
        return false;
    const bool lost = !exec_direct(to_kx("SELECT 1")) && link_failure_is();
    statement_pop();
    return lost;
}

// Returns 0 when the link is not found lost, 1 after a successful reconnect and 2 when
// reconnecting failed. Bit 0 of flags asks for a live test; without it the last stored state
// decides. With no statement at all it goes straight to reconnecting.
int Database::reconnect_if_lost(int flags)
{
    if (statement) {
        const bool lost = (flags & 1) ? link_lost() : link_failure_is();
        if (!lost)
            return 0;
    }
    return reconnect() ? 1 : 2;
}

bool Database::reconnect()
{
    const uint8_t was_silent = silent;
    silent = 1;
    // The set-aside statements belong to the connection about to close:
    // they are dropped now, while it still exists, and a pop allocates a
    // fresh statement in their place.
    for (StatementFrame& f : statement_stack) {
        if (f.statement && odbc_api.SQLFreeStmt)
            odbc_api.SQLFreeStmt(f.statement, k_drop);
        f.statement = nullptr;
    }
    // open calls disconnect, which empties statement_stack. The frames are moved out of its reach
    // and put back afterwards, so that the callers' pending statement_pop calls still find them.
    std::list<StatementFrame> saved;
    saved.swap(statement_stack);
    const bool opened = open(nullptr);
    statement_stack.swap(saved);
    silent = was_silent;
    if (!opened) {
        for (StatementFrame& f : statement_stack)
            f.bound.clear();
    }
    return opened;
}

// Gives -1 when there is no statement or the count cannot be had. A driver may also report -1
// itself, commonly for a SELECT, so -1 means unknown and not zero rows.
int64_t Database::row_count()
{
    if (!statement)
        return -1;
    OdbcLen count = -1;
    if (!odbc_api.SQLRowCount || !ok(odbc_api.SQLRowCount(statement, &count))) {
        error_set(statement, "Failed to determine the number of rows in the result set.");
        return -1;
    }
    return count;
}

} // namespace kx
