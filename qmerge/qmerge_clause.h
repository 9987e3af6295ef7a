#pragma once
// MailDatabaseClause: one clause of a mailing's recipient filter: a column
// compared with a value. The front end sets the clauses, the validation
// checks them and each recipient row is tested against them.

#include "core/string/kx_string.h"
#include "core/values/kx_var.h"

#include <cstdint>

namespace ostrel {

struct MailDatabaseClause {
    int32_t clause_number = -1; // as messages show it ("clause #%d")
    kx::String column;          // a database or Vavezi-Dizez column
    int32_t comparison = -1;    // 1 to 6: = != <= >= < >
    kx::Var value;              // what the column is compared with
};

} // namespace ostrel
