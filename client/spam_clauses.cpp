/*
 * Holds the one table of spam clauses and fills, searches and stores it. A clause from the dialog
 * travels as a SpamClauseForm, is checked while the window is open, and then becomes a SpamClause
 * for SpamClauseTable::add, which checks it again and updates an equal row or inserts a new one in
 * text order. csv_load and the loading side of exchange replace the rows as a whole, drop the
 * selection and raise changed. Searches start behind the selected row and move it, so find and add
 * share that index. The prompt and the beep of Find come from spam_lists_ui().
 */
#include "client/spam_clauses.h"

#include "client/client_commands.h"
#include "client/client_dat.h"
#include "client/client_settings.h"
#include "client/email_client.h"
#include "client/spam_lists.h"
#include "client/client_commands.h"
#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_text_control.h"
#include "dialogs/kx_input_window.h"
#include "net/kx_domain_syntax.h"

#include "client/data_folder.h"
#include "controls/base/kx_control.h"
#include "core/containers/kx_vector.h"
#include "core/text/kx_codepage.h"
#include "core/text/kx_utf8.h"
#include "core/values/kx_serializer.h"
#include "files/formats/kx_csv.h"
#include "files/io/kx_file.h"
#include "window/kx_message_box.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace ostrel {

using namespace kx;

// A name's position is the value stored in a clause's how and matches the CLAUSE_HOW_ constants.
// Reordering or inserting names would change the meaning of stored rows and of numeric ids in CSV
// files.
const char* const CLAUSE_HOW_NAMES[CLAUSE_HOW_COUNT] = {
    "is exactly", "contains email address", "contains text", "has prefix", "has suffix", "contains domain",
};

// The position is the stored where value: "Subject: header" stands at 4, which is
// CLAUSE_WHERE_SUBJECT. csv_load matches these words too, so a changed spelling makes it pass over
// rows that use the old one.
const char* const CLAUSE_WHERE_NAMES[CLAUSE_WHERE_COUNT] = {
    "Anywhere",       "Body",        "Body-Text",           "Body-HTML",
    "Subject: header", "From: header", "To: header",         "CC: header",
    "IP Address",     "Attachment Filename", "Attachment Extension", "Attachment Contents",
    "Header exists",  "Link extension", "Reply-To: header",
};

namespace {

// The length decides how much is copied, so a zero byte inside the String does not end the result.
// A null pointer or a length of zero gives an empty string.
std::string std_of(const String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : ""; }

// Folds A to Z alone. Bytes of multi-byte UTF-8 characters pass unchanged, so ignoring case here
// means ASCII letters.
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// The order of the table's rows rests on this function: csv_load sorts with it and add does its
// binary search with it, so the two must not use different comparisons.
int compare_i(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const char x = lower(a[i]), y = lower(b[i]);
        // Compared as unsigned bytes, because a signed char would put UTF-8 bytes from 0x80 up
        // before the ASCII letters.
        if (x != y)
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
    }
    // With equal beginnings the shorter text comes first: "cash" sorts before "cashback".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool contains_i(std::string_view text, std::string_view wanted)
{
    // An empty search text matches any row, so Find with nothing entered steps to the next visible
    // row.
    if (wanted.empty())
        return true;
    if (wanted.size() > text.size())
        return false;
    // The bound is written as a sum, so no unsigned subtraction can wrap. For a text of 5 and a
    // wanted text of 3 the starts 0, 1 and 2 are tried.
    for (size_t i = 0; i + wanted.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < wanted.size() && lower(text[i + k]) == lower(wanted[k]))
            ++k;
        if (k == wanted.size())
            return true;
    }
    return false;
}

// The text as the table keeps it: trimmed, up to its first line break.
std::string clause_text(const std::string& text)
{
    // Without a line break find_first_of gives npos and substr takes the whole text. "  Buy now
    // \r\nrest" becomes "Buy now"; a text that begins with a line break becomes empty.
    std::string s = text.substr(0, text.find_first_of("\r\n"));
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos)
        return std::string();
    const size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

SpamClause clause_of(const SpamClauseForm& form)
{
    SpamClause c;
    // Going through c_str ends the text at its first zero byte. It is not trimmed here, since
    // spam_clause_check and add each trim for themselves.
    c.text = String::from_cstr(form.what.c_str());
    c.how = form.how;
    c.where = form.where;
    c.score = form.score;
    c.case_sensitive = form.case_sensitive;
    return c;
}

// Applies to the open window the same rules that add repeats later, so a refused clause can be
// corrected before the window closes. CLAUSE_EMPTY is not among its answers; that one comes from
// add.
int form_check(const SpamClauseForm& form, std::string* error)
{
    return spam_clause_check(clause_of(form), email_client().settings, error);
}

// The "Add Spam Clause" window: the input window's editbox is What, with
// Where, How and Score around it and its checkbox "Case sensitive".
class ClauseEditorWindow : public InputWindow {
public:
    TextControl where_label, how_label, score_label;
    ComboboxControl where_list, how_list;
    Editbox score;
    SpamClauseForm form;
    // Null lets OK accept the input unchecked. default_edit sets it before the window runs.
    int (*check)(const SpamClauseForm& form, std::string* error) = nullptr;

    ClauseEditorWindow()
    {
        where_label.text_set("Where:");
        where_label.tip_text_set("The portion of the incoming email where the spam filter will perform the test.");
        how_label.text_set("How:");
        how_label.tip_text_set("The method that the spam filter will use to check for the presence of the text in "
                               "the \"What:\" field.");
        label.text_set("What:");
        label.tip_text_set("The text that the spam filter will look for.");
        score_label.text_set("Score:");
        score_label.tip_text_set("The value that should be added to the email's spam score.  If the spam score goes "
                                 "over the threshold (which defaults to 100), the email is treated as spam.");
        checkbox.text_set("Case sensitive");
        checkbox.title_set("Case Sensitive");
        checkbox.tip_text_set("If checked, the text in the \"What:\" field is case sensitive.");
        where_list.construct_list();
        how_list.construct_list();
        names_add(where_list, CLAUSE_WHERE_NAMES, CLAUSE_WHERE_COUNT);
        names_add(how_list, CLAUSE_HOW_NAMES, CLAUSE_HOW_COUNT);
        // Six characters have room for the lowest score, -99999. They also admit 123456, which
        // form_read brings down to 99999.
        score.limit_set(6);
        help_add(SPAM_HELP_FILE, "spam clauses");
    }

    static void names_add(ComboboxControl& list, const char* const* names, int count)
    {
        // Listed alphabetically; each entry's value is its table index.
        std::vector<int> order;
        for (int i = 0; i < count; ++i)
            order.push_back(i);
        // The indexes are sorted, not the names, so each entry keeps its stored value. The tests
        // come out as 5, 1, 2, 3, 4, 0, from "contains domain" to "is exactly".
        std::sort(order.begin(), order.end(), [names](int a, int b) { return compare_i(names[a], names[b]) < 0; });
        for (int i : order)
            (void)list.entry_add(names[i], i, nullptr, 0);
    }

    void on_create() override
    {
        // The base class sets itself up first, then the six added controls get this window as
        // parent, and the form's values go in last. The lists are preset by value, which works
        // because names_add gave each entry its table index.
        InputWindow::on_create();
        for (Control* c : {static_cast<Control*>(&where_label), static_cast<Control*>(&where_list),
                           static_cast<Control*>(&how_label), static_cast<Control*>(&how_list),
                           static_cast<Control*>(&score_label), static_cast<Control*>(&score)})
            c->parent_set(this);
        (void)where_list.value_select(form.where);
        (void)how_list.value_select(form.how);
        score.text_set(std::to_string(form.score).c_str());
        score.spin_buttons_add();
        score.step = 10.0;
        checkbox.checked_set(form.case_sensitive, CHECKED_SET_QUIET);
    }

    // LAYOUT_NEW_ROW on a label starts a row and the control after it joins that row. The label
    // and editbox inherited from InputWindow are placed third, as the "What:" row, between the
    // added controls.
    void arrangement_build(ControlPositions& list) override
    {
        control_position_add(list, &where_label, LAYOUT_FIXED_WIDTH);
        control_position_add(list, &where_list, 0);
        control_position_add(list, &how_label, LAYOUT_FIXED_WIDTH | LAYOUT_NEW_ROW);
        control_position_add(list, &how_list, 0);
        control_position_add(list, &label, LAYOUT_FIXED_WIDTH | LAYOUT_NEW_ROW);
        control_position_add(list, editbox_get(), 0);
        control_position_add(list, &score_label, LAYOUT_FIXED_WIDTH | LAYOUT_NEW_ROW);
        control_position_add(list, &score, 0);
        control_position_add(list, &checkbox, LAYOUT_NEW_ROW);
        control_position_add(list, &spacer, LAYOUT_NEW_ROW | LAYOUT_NO_VGAP);
        control_position_add(list, &divider, LAYOUT_NEW_ROW | LAYOUT_VGAP);
        control_position_add(list, &ok_button, LAYOUT_BUTTON_ROW | LAYOUT_NEW_ROW);
        control_position_add(list, &cancel_button, 0);
        if (help_button)
            control_position_add(list, help_button.get(), 0);
    }

    // Copies the controls into form without judging them, apart from the score, which is brought
    // into the range the table accepts. The text stays untrimmed, so an error message leaves the
    // user's input as typed.
    void form_read()
    {
        form.what = std_of(value_get());
        form.where = where_list.list_value_get();
        form.how = how_list.list_value_get();
        form.score = std::clamp(score.int_get(), -CLAUSE_SCORE_MAX, CLAUSE_SCORE_MAX);
        form.case_sensitive = checkbox.is_checked();
    }

    // True means refused: the window stays open after the error was shown. The form is read first
    // because check looks at form, not at the controls.
    bool validate() override
    {
        form_read();
        std::string error;
        if (check && check(form, &error) != CLAUSE_OK) {
            error_show(error.c_str());
            return true;
        }
        return false;
    }
};

bool default_edit(SpamClauseForm& form, int (*check)(const SpamClauseForm& form, std::string* error))
{
    // Works on the window's own copy of the form, so the caller's form is unchanged when the
    // window is cancelled.
    ClauseEditorWindow window;
    window.form = form;
    window.check = check;
    const String initial = String::from_cstr(form.what.c_str());
    CommandHost* host = command_host();
    // An empty text is let through by INPUT_EMPTY_ALLOWED, and the length limit is the largest
    // 32-bit int. Deciding about an empty text is left to the check and to add.
    if (!window.run(host ? host->command_window() : nullptr, "Add Spam Clause", nullptr, 0x7FFFFFFF,
                    INPUT_EMPTY_ALLOWED, &initial))
        return false;
    window.form_read();
    form = window.form;
    return true;
}

// Null stands for default_edit, which spam_clause_add_dialog picks at the time of use.
ClauseEditFn g_edit = nullptr;

} // namespace

int spam_clause_check(const SpamClause& clause, ClientSettings* settings, std::string* error)
{
    // Trimmed here as well, because form_check passes the text as typed. The domain is then judged
    // in the form in which add would store it.
    const std::string what = clause_text(std_of(clause.text));
    if (error)
        error->clear();
    if (clause.how == CLAUSE_HOW_DOMAIN) {
        if (!domain_name_is_valid(what.c_str())) {
            if (error)
                *error = "The domain \"" + what + "\" is not valid syntax.";
            return CLAUSE_BAD_DOMAIN;
        }
        // The trust test applies to positive scores alone: zero or a negative score on a trusted
        // domain passes. Without settings the test is left out.
        if (clause.score > 0 && settings && settings->domain_is_trusted(what.c_str())) {
            if (error)
                *error = "A trusted domain cannot be banned.";
            return CLAUSE_TRUSTED_DOMAIN;
        }
    }
    return CLAUSE_OK;
}

int SpamClauseTable::add(SpamClause clause, ClientSettings* settings)
{
    // The stored text is the trimmed one, so the duplicate search and the sort order below see the
    // same text that later lookups see.
    const std::string what = clause_text(std_of(clause.text));
    clause.text = String::from_cstr(what.c_str());
    const int checked = spam_clause_check(clause, settings, nullptr);
    if (checked != CLAUSE_OK)
        return checked;
    if (what.empty())
        return CLAUSE_EMPTY;
    // Clamped after the checks and before the duplicate search, so an updated row and a new row
    // both get a score within range.
    clause.score = std::clamp(clause.score, -CLAUSE_SCORE_MAX, CLAUSE_SCORE_MAX);
    changed = true;
    for (size_t i = 0; i < rows.size(); ++i) {
        SpamClause& row = rows[i].clause;
        // The text alone does not make a duplicate. "cash" in the body and "cash" in the subject
        // are two rows; "CASH" with the same place and test updates the first one, which keeps its
        // spelling, occurrences and date.
        if (row.how == clause.how && row.where == clause.where && compare_i(std_of(row.text), what) == 0) {
            row.score = clause.score;
            row.case_sensitive = clause.case_sensitive;
            selected = int(i);
            return CLAUSE_OK;
        }
    }
    // The first row whose text sorts after the new one. A new row with an equal text but another
    // place or test therefore lands behind its equals. The search needs rows already sorted by
    // compare_i.
    auto at = std::upper_bound(rows.begin(), rows.end(), what, [](const std::string& w, const SpamClauseRow& r) {
        return compare_i(w, std_of(r.clause.text)) < 0;
    });
    SpamClauseRow row;
    row.clause = clause;
    // insert may move the rows in memory, so the index is taken from the iterator it returns.
    selected = int(rows.insert(at, row) - rows.begin());
    return CLAUSE_OK;
}

namespace {

// The seven column keys, each followed by the row's number.
constexpr char k_row_keys[] = "WHTSCOD";

std::string row_key(char column, size_t row)
{
    // 32 bytes hold the letter, the 20 digits of the largest 64-bit number and the ending zero.
    // Column 'W' of row 12 gives "W12".
    char key[32];
    std::snprintf(key, sizeof key, "%c%zu", column, row);
    return key;
}

} // namespace

bool SpamClauseTable::entry_name_is(const char* name)
{
    if (!name || !*name)
        return false;
    // The count key needs its own test: it begins with 'S', but "Tcount" is no row number, so the
    // test below would reject it. "S12" passes there, "S" and "S1x" do not.
    if (std::string_view(name) == SPAM_TABLE_COUNT_KEY)
        return true;
    if (!std::strchr(k_row_keys, name[0]) || !name[1])
        return false;
    for (const char* p = name + 1; *p; ++p)
        if (*p < '0' || *p > '9')
            return false;
    return true;
}

bool SpamClauseTable::exchange(Serializer& s)
{
    if (s.saving) {
        bool ok = true;
        for (size_t r = 0; r < rows.size(); ++r) {
            SpamClauseRow& row = rows[r];
            // Copies, because the serializer's exchange functions take references that serve for
            // reading and writing alike.
            int where = row.clause.where, how = row.clause.how, score = row.clause.score, count = row.occurrences;
            bool cs = row.clause.case_sensitive;
            String text = row.clause.text;
            String date = String::from_cstr(row.last_occurrence.c_str());
            // The call stands before "&& ok" so that it runs even after an earlier failure. The
            // remaining entries are still written and the answer is false in the end.
            ok = s.exchange_int(row_key('W', r).c_str(), where) && ok;
            ok = s.exchange_int(row_key('H', r).c_str(), how) && ok;
            ok = s.exchange_string(row_key('T', r).c_str(), text) && ok;
            ok = s.exchange_int(row_key('S', r).c_str(), score) && ok;
            ok = s.exchange_bool(row_key('C', r).c_str(), cs) && ok;
            ok = s.exchange_int(row_key('O', r).c_str(), count) && ok;
            ok = s.exchange_string(row_key('D', r).c_str(), date) && ok;
        }
        int n = int(rows.size());
        return s.exchange_int(SPAM_TABLE_COUNT_KEY, n) && ok;
    }
    int n = 0;
    // Read before anything is cleared: without a count the present rows stay as they are.
    if (!s.exchange_int(SPAM_TABLE_COUNT_KEY, n))
        return false;
    // A count beyond what the record can hold is damage, not rows.
    n = std::clamp(n, 0, s.count_limit);
    // Cleared before the resize, so each row starts from its defaults and no hidden mark or count
    // of an old row stays. The rows keep the record's order, which is the sorted order of the
    // table that was saved.
    rows.clear();
    rows.resize(size_t(n));
    for (size_t r = 0; r < rows.size(); ++r) {
        SpamClauseRow& row = rows[r];
        int where = 0, how = 0, score = 0, count = 0;
        bool cs = false;
        String text, date;
        (void)s.exchange_int(row_key('W', r).c_str(), where);
        (void)s.exchange_int(row_key('H', r).c_str(), how);
        (void)s.exchange_string(row_key('T', r).c_str(), text);
        (void)s.exchange_int(row_key('S', r).c_str(), score);
        (void)s.exchange_bool(row_key('C', r).c_str(), cs);
        (void)s.exchange_int(row_key('O', r).c_str(), count);
        (void)s.exchange_string(row_key('D', r).c_str(), date);
        row.clause.where = where;
        row.clause.how = how;
        // Trimmed as in add, because add's duplicate search compares against the stored text.
        row.clause.text = String::from_cstr(clause_text(std_of(text)).c_str());
        row.clause.score = std::clamp(score, -CLAUSE_SCORE_MAX, CLAUSE_SCORE_MAX);
        row.clause.case_sensitive = cs;
        row.occurrences = count < 0 ? 0 : count;
        row.last_occurrence = std_of(date);
    }
    // The old index refers to rows that are gone.
    selected = -1;
    changed = true;
    return true;
}

bool SpamClauseTable::view_name_is(const char* name)
{
    return name && std::strncmp(name, SPAM_TABLE_KEY, std::strlen(SPAM_TABLE_KEY)) == 0;
}

void SpamClauseTable::view_options_take()
{
    if (!view)
        return;
    // Emptied first, so options the shown table no longer writes do not linger from the last time.
    // saving is raised for this one exchange and makes the control write into the list instead of
    // reading it.
    view_options.table.clear();
    view_options.saving = true;
    (void)view->options_exchange_keyed(SPAM_TABLE_KEY, view_options);
    view_options.saving = false;
}

void SpamClauseTable::view_options_give()
{
    // With no options stored, the shown table keeps the ones it has.
    if (!view || !view_options.table.first_bucket())
        return;
    view_options.saving = false;
    (void)view->options_exchange_keyed(SPAM_TABLE_KEY, view_options);
}

namespace {

// A field of the CSV reader as UTF-8: the UTF-16 kinds and UTF-8 come as
// UTF-16; the 8-bit kind is UTF-8 when it reads as such (a file written
// here without a mark), else the ANSI code page.
std::string csv_field_utf8(const String& field, int kind)
{
    String wide;
    const char16_t* units = nullptr;
    int count = 0;
    // This test must come before the code page conversion. Plain ASCII passes it, while a lone
    // 0xE9 followed by a letter is not valid UTF-8 and goes through the ANSI code page.
    if (kind == 0 && field.length > 0 && utf8_valid(field.data, size_t(field.length)))
        return std_of(field);
    if (kind == 0) {
        if (field.length <= 0 || !multibyte_to_wide(field.data, field.length, wide, CP_ANSI_CODEPAGE))
            return std::string();
        units = wide.data_w();
        count = wide.length / 2;
    } else {
        units = field.data_w();
        // length counts bytes, and a UTF-16 unit takes two: 10 bytes are 5 units.
        count = field.length / 2;
    }
    String out;
    if (count <= 0 || !units || !wide_to_multibyte(units, count, out, CP_UTF8_CODEPAGE, nullptr, 0))
        return std::string();
    return std_of(out);
}

// A list's name (ignoring case) or its id; -1 for neither.
int list_index(const char* const* names, int count, const std::string& text)
{
    for (int i = 0; i < count; ++i)
        if (compare_i(names[i], text) == 0)
            return i;
    // At most three digits, so atoi cannot overflow, and a sign or a blank is refused. Of the 15
    // places, "14" gives 14 and "15" gives -1.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 3)
        return -1;
    const int n = std::atoi(text.c_str());
    return n < count ? n : -1;
}

bool csv_flag(const std::string& text)
{
    // Other words, and an empty cell, mean false.
    return compare_i(text, "1") == 0 || compare_i(text, "true") == 0 || compare_i(text, "yes") == 0 ||
           compare_i(text, "x") == 0;
}

} // namespace

bool SpamClauseTable::csv_load(const char* path, std::string* error)
{
    auto fail = [error](std::string text) {
        if (error)
            *error = std::move(text);
        return false;
    };
    File f;
    if (f.open(path ? path : "", FILE_OPEN_EXISTING | FILE_NO_WRITE | FILE_SHARE_READ) != 0)
        return fail("Failed to open import file \"" + std::string(path ? path : "") + "\".\r\n" +
                    std_of(f.error_text));
    Vector<String, false> fields;
    int kind = 0;
    char separator = ',';
    if (!csv_read_first_record(f, fields, kind, separator))
        return fail("The CSV data does not contain column names on the first line.");
    // The order of the titles fixes the case numbers in the switch below.
    static const char* const k_titles[] = {"Where", "How", "What", "Score", "CS", "Occurrences", "Last Occurrence"};
    // For each field of the file the number of its title, or -1 for an unknown one.
    // "What,Note,Score" gives 2, -1, 3, so columns may come in any order. When a title appears
    // twice, the later cell wins.
    std::vector<int> column(size_t(fields.count), -1);
    bool any = false;
    for (int i = 0; i < fields.count; ++i) {
        const std::string title = csv_field_utf8(*fields.at(i), kind);
        for (int c = 0; c < 7; ++c)
            if (compare_i(title, k_titles[c]) == 0)
                column[size_t(i)] = c, any = true;
    }
    if (!any)
        return fail("The CSV data does not contain column names on the first line.");
    const int field_count = fields.count;
    const char separators[2] = {separator, 0};
    std::vector<SpamClauseRow> read;
    while (csv_read_record(f, fields, kind, 0, separators)) {
        if (fields.count != field_count)
            continue;
        SpamClauseRow row;
        // These defaults serve for columns the file does not have. A column that exists with an
        // empty "Where" or "How" cell makes the row unusable instead.
        row.clause.where = CLAUSE_WHERE_ANYWHERE;
        row.clause.how = CLAUSE_HOW_TEXT;
        row.clause.score = 100;
        bool usable = true;
        for (int i = 0; i < field_count && usable; ++i) {
            const std::string cell = csv_field_utf8(*fields.at(i), kind);
            switch (column[size_t(i)]) {
            case 0: usable = (row.clause.where = list_index(CLAUSE_WHERE_NAMES, CLAUSE_WHERE_COUNT, cell)) >= 0; break;
            case 1: usable = (row.clause.how = list_index(CLAUSE_HOW_NAMES, CLAUSE_HOW_COUNT, cell)) >= 0; break;
            case 2: row.clause.text = String::from_cstr(clause_text(cell).c_str()); break;
            case 3:
                row.clause.score =
                    int32_t(std::clamp<long>(std::strtol(cell.c_str(), nullptr, 10), -9999, CLAUSE_SCORE_MAX));
                break;
            case 4: row.clause.case_sensitive = csv_flag(cell); break;
            // strtol gives 0 for text that is no number, and a negative count becomes 0.
            case 5: row.occurrences = int32_t(std::clamp<long>(std::strtol(cell.c_str(), nullptr, 10), 0, INT32_MAX)); break;
            case 6: row.last_occurrence = cell; break;
            default: break;
            }
        }
        if (usable && row.clause.text.length > 0)
            read.push_back(std::move(row));
    }
    // The table keeps its rows in the order of their texts.
    std::stable_sort(read.begin(), read.end(), [](const SpamClauseRow& a, const SpamClauseRow& b) {
        return compare_i(std_of(a.clause.text), std_of(b.clause.text)) < 0;
    });
    // The rows are replaced in one step after reading and sorting. The failures above return
    // before this, so they leave the old table in place.
    rows = std::move(read);
    selected = -1;
    changed = true;
    return true;
}

bool spam_clause_table_reset(bool silent)
{
    WindowBase* parent = nullptr;
    if (CommandHost* host = command_host())
        parent = host->command_window();
    // Silent skips the question as well as the error message, so start-up can call this without a
    // window.
    if (!silent && !message_box_ok_cancel("Reset Table",
                                          "Are you sure that you want to reset the Spam Clauses table to its "
                                          "default?  Any changes will be lost!",
                                          MESSAGE_BOX_WARNING, parent, nullptr))
        return false;
    const String path = app_program_path(SPAM_CLAUSES_FILE);
    std::string error;
    if (spam_clause_table().csv_load(path.data ? path.data : "", &error))
        return true;
    if (!silent)
        message_box("Import From CSV File", error.c_str(), MESSAGE_BOX_ERROR, parent, nullptr);
    return false;
}

void spam_clause_table_fill_if_empty()
{
    // The result is ignored: when the default file cannot be read, the table simply stays empty.
    if (spam_clause_table().rows.empty())
        (void)spam_clause_table_reset(true);
}

void SpamClauseTable::hit_record(int row, const char* date_text)
{
    // The row is an index into rows as they stand now, and one out of range is ignored.
    if (row < 0 || size_t(row) >= rows.size())
        return;
    SpamClauseRow& r = rows[size_t(row)];
    // Stops at INT32_MAX, since another step would overflow. changed is left alone because the
    // clause itself is the same.
    if (r.occurrences < INT32_MAX)
        ++r.occurrences;
    r.last_occurrence = date_text ? date_text : "";
}

int SpamClauseTable::find(const std::string& text)
{
    const int n = int(rows.size());
    if (n == 0)
        return -1;
    // With 4 rows and row 2 selected, the rows are tried as 3, 0, 1, 2, so the selected row comes
    // last and is found again when it is the only match. Without a selection the search begins at
    // 0.
    const int start = selected >= 0 && selected < n ? selected + 1 : 0;
    for (int k = 0; k < n; ++k) {
        const int i = (start + k) % n;
        if (!rows[size_t(i)].hidden && contains_i(std_of(rows[size_t(i)].clause.text), text)) {
            selected = i;
            return i;
        }
    }
    return -1;
}

SpamClauseTable& spam_clause_table()
{
    static SpamClauseTable table;
    return table;
}

ClauseEditFn clause_edit_set(ClauseEditFn fn)
{
    ClauseEditFn old = g_edit;
    g_edit = fn;
    return old;
}

bool spam_clause_add_dialog(const String& text, int32_t how, int32_t where)
{
    SpamClauseForm form;
    form.what = clause_text(std_of(text));
    // An index outside its table falls back to the default, because the editor selects its list
    // entries by these values.
    form.how = how >= 0 && how < CLAUSE_HOW_COUNT ? how : CLAUSE_HOW_TEXT;
    form.where = where >= 0 && where < CLAUSE_WHERE_COUNT ? where : CLAUSE_WHERE_ANYWHERE;
    form.score = 100;
    form.case_sensitive = false;
    ClauseEditFn edit = g_edit ? g_edit : default_edit;
    if (!edit(form, form_check))
        return false;
    // add checks the clause again, which matters when an installed editor did not call form_check.
    // False covers an empty text too, and no message is shown for it.
    return spam_clause_table().add(clause_of(form), email_client().settings) == CLAUSE_OK;
}

namespace {

void find_run(const std::string& text)
{
    if (spam_clause_table().find(text) < 0)
        spam_lists_ui().beep();
}

} // namespace

void spam_clause_find()
{
    String& last = client_dat().values.clause_search_text;
    SpamInput in;
    in.title = "Find Clause";
    in.prompt = "Enter the text to search for:";
    in.limit = CLAUSE_FIND_LIMIT;
    in.initial = std_of(last);
    std::string entered;
    if (!spam_lists_ui().input(in, entered))
        return;
    // Cut here as well as by the prompt, since an installed input hook need not keep to in.limit.
    // The text is remembered before the search, so Find Next repeats it even if nothing was found.
    entered = entered.substr(0, CLAUSE_FIND_LIMIT);
    last = String::from_cstr(entered.c_str());
    find_run(entered);
}

// Moves on by itself because find left the last match selected.
void spam_clause_find_next() { find_run(std_of(client_dat().values.clause_search_text)); }

namespace {

void command_find(int32_t, int32_t) { spam_clause_find(); }
void command_find_next(int32_t, int32_t) { spam_clause_find_next(); }
void command_add_clause(int32_t, int32_t)
{
    (void)spam_clause_add_dialog(String(), CLAUSE_HOW_TEXT, CLAUSE_WHERE_ANYWHERE);
}

} // namespace

// Called by spam_lists_install, so the clause commands are registered together with those of the
// lists.
void spam_clauses_install()
{
    (void)command_handler_set(COMMAND_FIND_CLAUSE, command_find);
    (void)command_handler_set(COMMAND_FIND_CLAUSE_NEXT, command_find_next);
    (void)command_handler_set(COMMAND_ADD_SPAM_CLAUSE, command_add_clause);
}

} // namespace ostrel
