#pragma once
// The spam clause table's tools: the "Add Spam Clause" editor with its two
// checks, the table's add operation, "Find Clause" and "Find Next".
//
// The table's rows are kept sorted by their text (ignoring case). It is
// record 6 of client.dat ("SpamTable": per row r the entries "W"r, "H"r,
// "T"r, "S"r, "C"r, "O"r, "D"r, then "STcount"), and it reaches the
// scorer whenever it changed since the scorer last took it.
//
// GUI thread only.

#include "core/string/kx_string.h"
#include "core/values/kx_name_value_list.h"
#include "message/kx_spam.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kx {
class Control;
class Serializer;
} // namespace kx

namespace ostrel {

class ClientSettings;

inline constexpr int32_t COMMAND_FIND_CLAUSE = 16449;
inline constexpr int32_t COMMAND_ADD_SPAM_CLAUSE = 16458;
inline constexpr int32_t COMMAND_FIND_CLAUSE_NEXT = 16500;
// The editor's OK.
inline constexpr int32_t CLAUSE_EDITOR_OK = 11021;

inline constexpr int32_t CLAUSE_HOW_EXACTLY = 0;
inline constexpr int32_t CLAUSE_HOW_ADDRESS = 1;
inline constexpr int32_t CLAUSE_HOW_TEXT = 2;
inline constexpr int32_t CLAUSE_HOW_PREFIX = 3;
inline constexpr int32_t CLAUSE_HOW_SUFFIX = 4;
inline constexpr int32_t CLAUSE_HOW_DOMAIN = 5;
inline constexpr int32_t CLAUSE_WHERE_ANYWHERE = 0;
inline constexpr int32_t CLAUSE_WHERE_BODY = 1;
inline constexpr int32_t CLAUSE_WHERE_SUBJECT = 4;
inline constexpr int32_t CLAUSE_WHERE_FROM = 5;
inline constexpr int32_t CLAUSE_SCORE_MAX = 99999;
inline constexpr int32_t CLAUSE_FIND_LIMIT = 1024;

// The editor's fixed tables (index = the stored value).
inline constexpr int CLAUSE_HOW_COUNT = 6;
inline constexpr int CLAUSE_WHERE_COUNT = 15;
extern const char* const CLAUSE_HOW_NAMES[CLAUSE_HOW_COUNT];
extern const char* const CLAUSE_WHERE_NAMES[CLAUSE_WHERE_COUNT];

// The checks' answers.
enum ClauseCheck : int {
    CLAUSE_OK = 0,
    CLAUSE_BAD_DOMAIN = 1,     // "contains domain" with a text that is no domain name
    CLAUSE_TRUSTED_DOMAIN = 2, // a positive score on a trusted domain
    CLAUSE_EMPTY = 3,          // nothing to look for
};

// The two checks of the editor's OK (and of the table's add): the error
// text in out (empty for CLAUSE_OK).
int spam_clause_check(const kx::SpamClause& clause, ClientSettings* settings, std::string* error);

struct SpamClauseRow {
    kx::SpamClause clause;
    bool hidden = false; // filtered out of the pane's view
    // Kept by the program: how often the clause was true, and when last.
    int32_t occurrences = 0;
    std::string last_occurrence;
};

// The record's entry that counts the rows.
inline constexpr const char* SPAM_TABLE_COUNT_KEY = "STcount";
// The table's key while it exchanges its view options: they are stored
// under names that begin with it ("SpamTableSort", "SpamTableWidths", ...).
inline constexpr const char* SPAM_TABLE_KEY = "SpamTable";
// The default table, in the program's folder: a title line naming the
// columns, then one row per line.
inline constexpr const char* SPAM_CLAUSES_FILE = "clauses.csv";

class SpamClauseTable {
public:
    std::vector<SpamClauseRow> rows;
    int selected = -1; // the selected row; -1 none
    // Set by every change of the rows (and by a load); the next scorer
    // configuration hands the rows over and clears it.
    bool changed = true;

    // The text trimmed and cut at its first line break, the checks
    // repeated; then a new row, or the row with the same where, how and
    // text (ignoring case) given the score and case sensitivity, the rows
    // kept sorted. The row selected is the one added or updated.
    int add(kx::SpamClause clause, ClientSettings* settings);
    // Loads or saves the rows (the serializer's direction). Loading
    // replaces the rows by "STcount" rows filled from their entries (an
    // entry missing leaves its cell empty). Saving: false when a write
    // failed.
    bool exchange(kx::Serializer& s);
    // One more occurrence of a row's clause, last on date_text.
    void hit_record(int row, const char* date_text);
    // Whether a name is one the exchange reads or writes.
    static bool entry_name_is(const char* name);
    // Whether a name is one of the view options' ("SpamTable"...).
    static bool view_name_is(const char* name);

    // The view options (sort column and order, column widths, hidden
    // columns, shading, grid, tab behaviour, dual sort) as record 6 last
    // held them; the pane's table starts from them and they are written
    // back with the rows.
    kx::NameValueList view_options;
    // The table that shows the rows while a pane has one: its own options
    // are then the ones written.
    kx::Control* view = nullptr;
    // view_options taken anew from the shown table (nothing without one).
    void view_options_take();
    // The shown table takes view_options.
    void view_options_give();

    // Replaces the rows by those of a CSV file: a title line naming the
    // columns by their titles ("Where", "How", "What", "Score", "CS",
    // "Occurrences", "Last Occurrence"; others are ignored), then one row
    // per line. "Where" and "How" hold a name of their lists or its id.
    // A line with another number of fields than the title line, or with an
    // unknown place or test, or without a text, is passed over. False, the
    // rows unchanged, with the reason in error, when the file cannot be
    // read or its first line names no column.
    bool csv_load(const char* path, std::string* error);
    // From the row after the selected one, wrapping once through all rows
    // and skipping hidden ones, the first whose text contains text ignoring
    // case: selected and answered; -1 (the selection kept) when none does.
    int find(const std::string& text);
};
SpamClauseTable& spam_clause_table();

// What the editor shows and answers.
struct SpamClauseForm {
    std::string what;
    int32_t how = CLAUSE_HOW_TEXT;
    int32_t where = CLAUSE_WHERE_ANYWHERE;
    int32_t score = 100;
    bool case_sensitive = false;
};
// The editor window: true for OK with the form filled in; check is asked
// at OK and keeps the window open with its error shown when it fails.
using ClauseEditFn = bool (*)(SpamClauseForm& form, int (*check)(const SpamClauseForm& form, std::string* error));
// Installs the editor (null: the window); answers the previous.
ClauseEditFn clause_edit_set(ClauseEditFn fn);

// The editor preset with a text and two indexes; on OK the clause is added
// to the table. True when it was.
bool spam_clause_add_dialog(const kx::String& text, int32_t how, int32_t where);
// Command 16449: asks for the text (preset with the last one), then
// searches. Command 16500: the search again with the last text.
void spam_clause_find();
void spam_clause_find_next();

// The reset to the default table: unless silent, asks first ("Reset
// Table", OK and Cancel); then the rows of "clauses.csv" in the program's
// folder replace the table's. A file that is missing or unreadable leaves
// the table as it was; only a reset that is not silent says why. True when
// the rows were replaced.
bool spam_clause_table_reset(bool silent);
// After client.dat was read: an empty table is reset silently.
void spam_clause_table_fill_if_empty();

// Registers the commands 16449, 16458 and 16500.
void spam_clauses_install();

} // namespace ostrel
