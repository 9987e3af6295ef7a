// TableControl: the whole table as one value (a CSV text, value mode 1)
// and the keyed exchange that keeps every cell of every row as a setting
// of its own ("<name><row>").

#include "controls/table/kx_table.h"
#include "controls/table/kx_table_bulk.h"

#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"
#include "core/text/kx_codepage.h"
#include "core/values/kx_serializer.h"
#include "files/formats/kx_csv.h"
#include "system/config/kx_setting.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kx {

namespace {

// A settings file's row count beyond any table a user keeps: a damaged
// count is not taken as an order for that many rows.
constexpr int k_keyed_rows_max = 1000000;

// Only the low byte of u survives for kinds other than 2, so u must be plain ASCII there, as the
// comma, CR and LF passed in this document are.
void unit_append(MemoryStream& m, int kind, char16_t u)
{
    if (kind == 2) {
        m.write(&u, 2);
    } else {
        const char b = char(u);
        m.write(&b, 1);
    }
}

// Fields already in the text's form, with "," between them and CR LF after.
bool line_write(Writer& w, int kind, const std::vector<String>& fields)
{
    // The line is put together in memory first, so a field that cannot be written leaves no half
    // line in w.
    MemoryStream m;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            unit_append(m, kind, u',');
        if (!csv_write_record(m, kind, fields[i], 0, nullptr))
            return false;
    }
    unit_append(m, kind, u'\r');
    unit_append(m, kind, u'\n');
    return w.write(m.data.data, m.data.length);
}

String utf8_of(const std::u16string& s)
{
    String out;
    wide_to_multibyte(s.data(), int(s.size()), out, CP_UTF8_CODEPAGE, nullptr, 0);
    return out;
}

String wide_of(const std::u16string& s)
{
    String out;
    out.set_w(s.data(), int(s.size()));
    return out;
}

// An encrypted value that does not decrypt reads as empty, never as the
// bytes it left behind.
void decrypted(String& text)
{
    // Only text of at least two bytes that starts with 0xFF goes through the cipher. Anything
    // else, such as "abc", is kept as it was stored.
    if (text.length < 2 || uint8_t(text.data[0]) != 0xFF)
        return;
    if (!config_decrypt(text, 0))
        text.clear();
}

} // namespace

// ===== The value text =====

bool TableControl::value_text_write(Writer& w)
{
    // A table without rows writes nothing at all, neither mark nor titles, so its value is the
    // empty string.
    if (rows.empty())
        return true;
    // Any encoding other than 1 and 2 falls back to kind 0, 8-bit text without a mark in front.
    const int kind = value_encoding == 1 ? 1 : value_encoding == 2 ? 2 : 0;
    static const uint8_t k_utf8[3] = {0xEF, 0xBB, 0xBF};
    static const uint8_t k_utf16[2] = {0xFF, 0xFE};
    if (kind == 1 && !w.write(k_utf8, 3))
        return false;
    if (kind == 2 && !w.write(k_utf16, 2))
        return false;
    // Titles and rows both walk this list, so field i of every line belongs to column chosen[i].
    // Read-only columns are left out as well as those marked not exported.
    std::vector<int> chosen;
    for (int c = 0; c < column_count(); ++c)
        if (!(columns[size_t(c)].flags & (TABLE_COLUMN_READ_ONLY | COLUMN_NOT_EXPORTED)))
            chosen.push_back(c);
    std::vector<String> fields(chosen.size());
    for (size_t i = 0; i < chosen.size(); ++i) {
        const TableColumn& col = columns[size_t(chosen[i])];
        if (kind == 2) {
            fields[i] = wide_of(column_title_wide(chosen[i]));
        } else if (kind == 1) {
            fields[i] = col.title_is_wide ? utf8_of(col.title_w) : String::from_cstr(col.title.c_str());
        } else {
            // The title as the reader matches it: in the table's code page.
            // A UTF-16 title written as UTF-8 would match no column when
            // read back.
            fields[i] = String::from_cstr(column_title(chosen[i]).c_str());
        }
    }
    // The title line has to come first: value_text_read matches its fields to columns and takes
    // the number of fields in later records from it.
    if (!line_write(w, kind, fields))
        return false;
    std::u16string text;
    Var v;
    for (int r = 0; r < row_count(); ++r) {
        for (size_t i = 0; i < chosen.size(); ++i) {
            if (kind == 0) {
                const TableCell* cell = cell_get(r, chosen[i]);
                if (cell && cell->is_wide() && !cell->control_get() && columns[size_t(chosen[i])].kind == TABLE_KIND_TEXT) {
                    // UTF-16 text in the table's code page, the form the
                    // reader takes 8-bit text in: its stored value (UTF-8)
                    // would come back as other characters.
                    cell_export_text(r, chosen[i], text);
                    // The buffer is shared by all lines and still holds the field of the line
                    // before.
                    fields[i].clear();
                    wide_to_multibyte(text.data(), int(text.size()), fields[i], table_code_page(), nullptr, 0);
                } else {
                    cell_stored_value(r, chosen[i], v);
                    v.to_text(fields[i]);
                }
            } else {
                cell_export_text(r, chosen[i], text);
                fields[i] = kind == 1 ? utf8_of(text) : wide_of(text);
            }
        }
        if (!line_write(w, kind, fields))
            return false;
    }
    return true;
}

void TableControl::value_text_read(Reader& r)
{
    // The encoding is found from the text itself, not from value_encoding, so a text in another
    // encoding than the table's own can be read.
    const int kind = csv_text_kind(r);
    Vector<String, false> fields;
    // A tab separates fields here as well as a comma, though line_write puts out only commas. Text
    // without a title record adds no rows.
    if (!csv_read_record(r, fields, kind, 0, ",\t")) {
        rows_changed();
        return;
    }
    const int n = fields.count;
    // Column for each field, negative where no column has that title. With columns Name and Size,
    // the titles "Name,Foo,Size" give 0, -1, 1, and the values under Foo are passed over.
    std::vector<int> mapping(size_t(n), -1);
    for (int i = 0; i < n; ++i) {
        const String& f = *fields.at(i);
        if (kind == 0) {
            mapping[size_t(i)] = column_find(std::string(f.data ? f.data : "", size_t(f.length)).c_str());
        } else {
            // The length counts bytes, so a UTF-16 field has half as many units. Kind 1 takes this
            // path too: its fields arrive here as UTF-16.
            const std::u16string w(f.data_w() ? f.data_w() : u"", size_t(f.length / 2));
            mapping[size_t(i)] = column_find_wide(w.c_str());
        }
    }
    {
        // The inner block makes the bulk change end before rows_changed runs.
        TableBulkChange bulk(*this);
        // Rows are added after those already there; value_set empties the table first to get a
        // replacement.
        int next = row_count();
        int made = next;
        Var v;
        // The first record whose field count differs from the title line ends the reading, and the
        // records after it are not looked at.
        while (csv_read_record(r, fields, kind, 0, ",\t") && fields.count == n) {
            if (next >= made) {
                // Rows are made ahead in growing steps, so that the table is not resized for each
                // record. From an empty table the count goes 256, 512, 768, then 1152, as half of
                // 768 is more than 256.
                made = next + std::max(256, made / 2);
                row_count_set(made, 3, 3, 3);
                // The table may end up with fewer rows than asked for; without this test, cells
                // would be set in a row that does not exist.
                if (row_count() <= next)
                    break;
            }
            for (int i = 0; i < n; ++i) {
                const int c = mapping[size_t(i)];
                if (c < 0)
                    continue;
                const String& f = *fields.at(i);
                if (kind == 0) {
                    v.set_string_n(f.data ? f.data : "", f.length);
                    cell_var_set(next, c, v);
                } else if (columns[size_t(c)].kind == TABLE_KIND_TEXT) {
                    v.set_wide_string_n(f.data_w() ? f.data_w() : u"", f.length / 2);
                    v.tag = VAR_WIDE_STRING;
                    cell_var_set_w(next, c, v);
                } else {
                    // Numbers, checks and glyphs read their 8-bit form.
                    String narrow;
                    wide_to_multibyte(f.data_w(), f.length / 2, narrow, table_code_page(), nullptr, 0);
                    v.set_string_n(narrow.data ? narrow.data : "", narrow.length);
                    cell_var_set(next, c, v);
                }
            }
            ++next;
        }
        // The rows made ahead and not filled are cut off: 300 records read into an empty table
        // made 512 rows, and 300 stay.
        if (made > next)
            row_count_set(next, 3, 3, 3);
    }
    rows_changed();
}

// ===== The value slots =====

void TableControl::value_get(Var& out)
{
    // Text still in the cell editor is committed first so that the value includes it. Reading the
    // value can therefore change the table.
    if (cell_editor)
        cell_edit_commit();
    out.set_string_empty();
    if (value_mode != 1)
        return;
    MemoryStream m;
    value_text_write(m);
    // The mark at the start stays in the value and counts as one unit. An empty table has no bytes
    // and takes the 8-bit branch.
    if (value_encoding == 2 && m.data.length >= 2)
        out.set_wide_string_n(m.data.data_w(), m.data.length / 2);
    else
        out.set_string_n(m.data.data ? m.data.data : "", m.data.length);
}

bool TableControl::value_set(const Var& v)
{
    cell_edit_end(false);
    if (value_mode != 1)
        return true;
    // The old rows go before the text is read, so an empty value leaves an empty table.
    row_count_set(0, 0, 0, 7);
    MemoryStream m;
    Var copy = v;
    const String& t = copy.string_ref();
    if (t.length > 0)
        m.write(t.data, t.length);
    // Writing left the position at the end, and the reader has to start at the first byte.
    m.seek_to(0);
    value_text_read(m);
    refresh(0);
    invalidate();
    return true;
}

bool TableControl::is_default()
{
    // The whole value texts are compared, and value_get commits an open cell edit on the way.
    // Without a default value, a table is at its default when it has no rows.
    if (value_mode == 1 && has_default_value()) {
        Var v;
        value_get(v);
        Var d = default_value_get();
        return v.string_ref().equals(d.string_ref());
    }
    return rows.empty();
}

bool TableControl::value_is_utf16() const { return value_mode == 1 && value_encoding == 2; }

bool TableControl::value_exchange(Serializer& s)
{
    if (value_mode != 1)
        return true;
    if (settings_key_get().length == 0)
        return false;
    const String key = settings_key_get();
    const bool utf16 = value_is_utf16();
    const bool escaped = flag_test(CONTROL_VALUE_ESCAPED);
    if (!s.saving) {
        // The default is put in beforehand, and value_set below runs whether or not the setting
        // was found.
        Var v = default_value_get();
        // Marked to be stored escaped, the value text keeps its line ends
        // and control bytes out of the settings file.
        const bool found = escaped ? s.exchange_escaped(control_cstr(key), v)
                           : utf16 ? s.value_utf16(control_cstr(key), v)
                                   : s.value(control_cstr(key), v);
        // Only a value that came from the settings is decrypted; the default is taken as it is.
        if (found && value_encrypted_get() && v.string_ref().length > 0) {
            String t = v.string_ref();
            decrypted(t);
            v.set_string_n(t.data ? t.data : "", t.length);
        }
        value_set(v);
        return found;
    }
    Var v;
    value_get(v);
    if (value_encrypted_get() && v.string_ref().length > 0) {
        String t = v.string_ref();
        // Without a configuration key the cipher refuses: the value is then
        // not stored at all rather than stored in the clear.
        if (!config_encrypt(t, 0))
            return false;
        v.set_string_n(t.data, t.length);
        return escaped ? s.exchange_escaped(control_cstr(key), v) : s.value(control_cstr(key), v);
    }
    if (escaped)
        return s.exchange_escaped(control_cstr(key), v);
    return utf16 ? s.value_utf16(control_cstr(key), v) : s.value(control_cstr(key), v);
}

// ===== The keyed exchange =====

bool TableControl::keyed_exchange(Serializer& s, uint32_t flags, const char* count_key,
                                  std::initializer_list<KeyedPair> pairs)
{
    // Rows are numbered from 0 with nothing in between: name "Size" and row 3 give "Size3".
    auto key_of = [](const char* name, int k) { return std::string(name ? name : "") + std::to_string(k); };
    // Code page 1200 is UTF-16. The range test keeps KEYED_ID, which stands for the row's id and
    // not for a column, from being used as an index.
    auto wide_column = [&](int c) { return c >= 0 && c < column_count() && columns[size_t(c)].code_page == 1200; };
    if (s.saving) {
        if (cell_editor)
            cell_edit_commit();
        Var v;
        for (int r = 0; r < row_count(); ++r) {
            for (const KeyedPair& p : pairs) {
                // A negative column ends the list of pairs for the row; it does not just skip one
                // pair.
                if (p.column < 0)
                    break;
                if (p.column == KEYED_ID) {
                    // The id is stored as a signed number and cast back on loading: 4294967295 is
                    // written as -1 and returns unchanged.
                    v.set_int(int32_t(row_id_get(r)));
                } else if (!cell_stored_value(r, p.column, v)) {
                    break;
                }
                // Only text can be empty here; a number 0 is still stored under KEYED_SKIP_EMPTY.
                const bool empty = (v.tag == VAR_STRING || v.tag == VAR_WIDE_STRING) && v.string_ref().length == 0;
                if ((flags & KEYED_SKIP_EMPTY) && empty)
                    continue;
                const std::string key = key_of(p.name, r);
                if (p.column != KEYED_ID && (columns[size_t(p.column)].flags & TABLE_COLUMN_ENCRYPTED) && !empty) {
                    String t;
                    v.to_text(t);
                    // A value the cipher cannot protect is not stored.
                    if (!config_encrypt(t, 0))
                        continue;
                    v.set_string_n(t.data, t.length);
                    s.value(key.c_str(), v);
                    continue;
                }
                if (v.tag == VAR_WIDE_STRING && wide_column(p.column))
                    s.value_utf16(key.c_str(), v);
                else
                    s.value(key.c_str(), v);
            }
        }
        // All rows are counted, also those whose values were skipped, so that the row numbers in
        // the keys still fit on loading.
        Var count;
        count.set_int(row_count());
        s.value(count_key, count);
        return true;
    }

    cell_edit_end(true);
    Var cv;
    // A missing count reads as 0, which empties the table unless KEYED_APPEND is set. A count of
    // -5 becomes 0, and 2000000 becomes 1000000.
    int count = s.value(count_key, cv) ? cv.as_int() : 0;
    count = std::clamp(count, 0, k_keyed_rows_max);
    const int existing = (flags & KEYED_APPEND) ? row_count() : 0;
    {
        TableBulkChange bulk(*this);
        // The second argument is the bit of value 4 in flags: 6 gives 1, 3 gives 0.
        row_count_set(existing + count, (flags / 4) & 1, 0, 8);
        Var v;
        for (int k = 0; k < count; ++k) {
            const int r = existing + k;
            if (r >= row_count())
                break;
            for (const KeyedPair& p : pairs) {
                if (p.column < 0)
                    break;
                if (p.column != KEYED_ID && (p.column >= column_count()))
                    break;
                // The key takes k, not r, as saving numbers rows from 0. Appending to 10 rows,
                // "Name0" fills row 10.
                const std::string key = key_of(p.name, k);
                // Cleared so that the value of the pair before cannot carry over into this one.
                v.set_string_empty();
                const bool found = p.column != KEYED_ID && wide_column(p.column) ? s.value_utf16(key.c_str(), v)
                                                                                 : s.value(key.c_str(), v);
                // A key that is absent, as after saving with KEYED_SKIP_EMPTY, leaves the cell as
                // the new row has it.
                if (!found)
                    continue;
                if (p.column == KEYED_ID) {
                    row_id_set(r, uint32_t(v.as_int()));
                    continue;
                }
                if (columns[size_t(p.column)].flags & TABLE_COLUMN_ENCRYPTED) {
                    String t;
                    v.to_text(t);
                    decrypted(t);
                    v.set_string_n(t.data ? t.data : "", t.length);
                }
                if (!cell_var_set(r, p.column, v))
                    break;
            }
        }
        // Sorting waits until every row is filled, because the loop finds rows by index and a sort
        // in between would move them.
        sort_rows_by_column(0);
        master_checks_apply();
    }
    invalidate();
    return true;
}

} // namespace kx
