// Arbitrary bytes as values that the database layer writes into SQL, and
// as connection strings whose passwords it removes before any message shows
// them. The first byte picks the dialect and the column's SQL type. Every
// literal must stay one SQL token (a small tokenizer reads it back to its
// end), and no PWD= or PASSWORD= may survive the password remover.

#include "qmerge/database/kx_database.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace kx;

namespace {

// The index is (pick >> 2) % 17, and pick >> 2 runs from 0 to 63, so one byte reaches every entry.
// Some entries, such as 4 and 77, get no row from fuzz_type, so those literals are asked for
// without a prefix and suffix set here.
const int k_fuzz_types[] = {12, -9, -1, 1, -152, -155, -2, -3, -4, -7, 4, -5, 8, 9, 11, DB_TYPE_NONE, 77};
const char* const k_fuzz_dialects[] = {"SQLite", "MySQL", "PostgreSQL", "Firebird", "Oracle", "Microsoft SQL Server"};

void fuzz_type(Database& db, int sql_type, const char* prefix, const char* suffix)
{
    DatabaseType t;
    t.sql_type = sql_type;
    t.type_name.set("T", 1);
    t.literal_prefix.set(prefix, KX_ALL);
    t.literal_suffix.set(suffix, KX_ALL);
    db.types.push_back(t);
}

// An empty range counts as hex, so X'' passes as an empty binary literal.
bool hex_run(const std::string& s, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(s[i])))
            return false;
    return true;
}

// One quoted token from prefix to suffix: inside, the suffix's last
// character appears only doubled (or after a backslash for MySQL).
bool quoted_token(const std::string& s, const std::string& prefix, const std::string& suffix, bool backslashes)
{
    // The length test keeps one quote from serving as both prefix and suffix: a lone ' has length
    // 1, below 1 + 1. The suffix must not be empty, because back() is taken from it next.
    if (s.size() < prefix.size() + suffix.size() || s.compare(0, prefix.size(), prefix) != 0 ||
        s.compare(s.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const char q = suffix.back();
    const size_t end = s.size() - suffix.size();
    for (size_t i = prefix.size(); i < end; ++i) {
        // The escaped character is skipped unseen. In 'a\' the backslash is the last character
        // before the suffix, so i reaches end and the token fails: the closing quote would be
        // escaped.
        if (backslashes && s[i] == '\\') {
            ++i;
            if (i >= end)
                return false;
            continue;
        }
        // In 'it''s' the second quote of the pair is stepped over. In 'a'' the inner quote has
        // only the closing one after it, so it counts as unpaired.
        if (s[i] == q) {
            if (i + 1 >= end || s[i + 1] != q)
                return false;
            ++i;
        }
        if (s[i] == '\0')
            return false;
    }
    return true;
}

// Tries each form by its opening characters, and the first form that matches mostly decides alone.
// An empty text is no token.
bool one_token(const std::string& s, bool mysql)
{
    if (s.empty())
        return false;
    if (s == "NULL" || s == "TRUE" || s == "FALSE")
        return true;
    if (s.size() > 2 && s[0] == '0' && s[1] == 'x')
        return hex_run(s, 2, s.size());
    if (s.size() >= 3 && s[0] == 'X' && s[1] == '\'' && s.back() == '\'')
        return hex_run(s, 2, s.size() - 1);
    // A failed hex run falls through instead of returning false, since ordinary quoted text may
    // also begin with \x.
    if (s.size() >= 4 && s.compare(0, 3, "'\\x") == 0 && s.back() == '\'' && hex_run(s, 3, s.size() - 1))
        return true;
    if (std::isdigit(static_cast<unsigned char>(s[0])) || s[0] == '-') {
        for (char c : s)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+'))
                return false;
        return true;
    }
    if (s[0] == '{' || s[0] == '#' || s.compare(0, 8, "to_date(") == 0) {
        for (char c : s)
            if (c == '\0' || c == ';' || static_cast<unsigned char>(c) > 127)
                return false;
        return true;
    }
    // These marks match rows that the target registers. The @ of the -2 row is not among them, so
    // a literal wrapped in @ fails.
    return quoted_token(s, "'", "'", mysql) || quoted_token(s, "N'", "'", mysql) || quoted_token(s, "\"", "\"", mysql) ||
           quoted_token(s, "<", ">", mysql);
}

// Only the text is lowered, so word must be given in lower case. Lengths bound the search, so a
// zero byte in the text does not end it.
bool contains_i(const std::string& text, const char* word)
{
    const std::string w = word;
    for (size_t i = 0; i + w.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < w.size() && std::tolower(static_cast<unsigned char>(text[i + k])) == w[k])
            ++k;
        if (k == w.size())
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t pick = data[0];
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);

    Database db;
    // The three choices share bits of pick. With pick 8 the dialect is 8 % 6 = 2, PostgreSQL, the
    // date style is 1 and the type is entry 2, which is -1.
    db.dbms_name.set(k_fuzz_dialects[pick % 6], KX_ALL);
    db.date_style = (pick >> 3) % 6;
    fuzz_type(db, 12, "'", "'");
    fuzz_type(db, -9, "N'", "'");
    fuzz_type(db, -1, "\"", "\"");
    fuzz_type(db, -152, "<", ">");
    fuzz_type(db, -3, "0x", "");
    fuzz_type(db, -4, "'", "'");
    fuzz_type(db, -2, "@", "@");
    fuzz_type(db, 11, "{ts '", "'}");
    const int sql_type = k_fuzz_types[(pick >> 2) % (sizeof k_fuzz_types / sizeof k_fuzz_types[0])];
    Var value;
    value.set_string_n(rest.data(), static_cast<int>(rest.size()));
    String out;
    const bool ok = db.value_literal_typed(sql_type, value, out);
    // Only a refusal that leaves no output goes unchecked. Success with an empty literal aborts,
    // because one_token rejects empty text.
    if (ok || out.length > 0) {
        const std::string literal = out.data ? std::string(out.data, static_cast<size_t>(out.length)) : std::string();
        if (!one_token(literal, db.is_mysql())) {
            std::fprintf(stderr, "not one token (type %d, %s): %s\n", sql_type, k_fuzz_dialects[pick % 6],
                         literal.c_str());
            std::abort();
        }
    }
    String text;
    text = value.as_string();
    String typed = text;
    // The text is rewritten in place and must carry the marks registered above for -9, whatever
    // type pick chose.
    db.string_literal_typed(typed, -9);
    if (!quoted_token(std::string(typed.data, static_cast<size_t>(typed.length)), "N'", "'", db.is_mysql()))
        std::abort();

    // The same bytes now serve as a connection string, which is also edited in place.
    String connect;
    connect.set(rest.data(), static_cast<int>(rest.size()));
    Database::connection_string_without_password(connect);
    const std::string left = connect.data ? std::string(connect.data, static_cast<size_t>(connect.length)) : std::string();
    if (contains_i(left, "pwd=") || contains_i(left, "password="))
        std::abort();
    return 0;
}
