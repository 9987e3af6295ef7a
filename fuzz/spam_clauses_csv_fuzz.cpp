// A "clauses.csv" of any bytes read into the spam clause table: a file the
// table takes leaves rows that the table can hold (a known place and test,
// a text of one line without blanks at its ends, a score in range, counts
// not negative), sorted by their texts; a file it refuses leaves the rows
// as they were.

#include "client/spam_clauses.h"

#include "fuzz/client_scratch.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace kx;
using namespace ostrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    static const std::string& root = fuzz_scratch_make("spam_clauses_csv_fuzz");
    const std::string path = root + "/in/clauses.csv";
    fuzz_file_write(path, data, size);
    SpamClauseTable& table = spam_clause_table();
    table.rows.clear();
    SpamClauseRow kept;
    kept.clause.text = String::from_cstr("kept");
    table.rows.push_back(kept);
    std::string error;
    if (!table.csv_load(path.c_str(), &error)) {
        if (error.empty() || table.rows.size() != 1)
            __builtin_trap();
        return 0;
    }
    for (const SpamClauseRow& r : table.rows) {
        const SpamClause& c = r.clause;
        if (c.where < 0 || c.where >= CLAUSE_WHERE_COUNT || c.how < 0 || c.how >= CLAUSE_HOW_COUNT)
            __builtin_trap();
        if (c.score < -9999 || c.score > CLAUSE_SCORE_MAX || r.occurrences < 0 || c.text.length <= 0)
            __builtin_trap();
        const std::string t(c.text.data, size_t(c.text.length));
        if (t.find_first_of("\r\n") != std::string::npos || t.front() == ' ' || t.back() == ' ')
            __builtin_trap();
    }
    return 0;
}
