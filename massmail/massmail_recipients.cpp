// Where a mailing's recipients come from when no database holds them:
// recipient files, read record by record from where the last one ended, in
// the encoding their byte-order mark gives; files whose first line names
// columns (the Simple Merge setting names the recipient column); and the
// system address book's text. The check of the Recipient Files setting and
// of the files' header lines runs before a run.

#include "massmail/massmail_send_operation.h"
#include "massmail/massmail_text_lists.h"

#include "core/numbers/kx_number_words.h"
#include "core/text/kx_codepage.h"
#include "core/text/kx_transfer.h"
#include "files/formats/kx_csv.h"
#include "files/paths/kx_drive.h"
#include "files/paths/kx_file_spec.h"
#include "message/kx_email_address.h"

#include <utility>

namespace ostrel {

using namespace kx;

namespace {

// A String may hold a null data pointer, so this hands printf and the file and address functions
// an empty C string in its place.
const char* text_of(const String& s) { return s.data ? s.data : ""; }

// Holds a character other than blank, CR, LF and tab.
bool has_content(const String& text)
{
    // The test runs byte by byte, so a byte-order mark or the zero half of a UTF-16 character
    // counts as content. Empty text has none.
    for (int i = 0; i < text.length; ++i) {
        const char c = text.data[i];
        if (c != ' ' && c != '\r' && c != '\n' && c != '\t')
            return true;
    }
    return false;
}

bool address_w_has_at(const String& text)
{
    // The length counts bytes, so half of it is the number of UTF-16 units.
    for (int i = 0; i < text.length / 2; ++i)
        if (text.data_w()[i] == u'@')
            return true;
    return false;
}

// The CSV kind of a byte-order-mark kind: 1 none, 2 UTF-16 LE, 3 UTF-16 BE,
// 4 UTF-8.
int32_t csv_kind_of_encoding(int32_t encoding)
{
    // This undoes encoding_of_csv_kind. The two numberings agree on UTF-16 but not on 8-bit text:
    // UTF-8 is 4 here and 1 as a CSV kind, while 1 and unknown values both become 0.
    switch (encoding) {
    case 2:
        return 2;
    case 3:
        return 3;
    case 4:
        return 1;
    default:
        return 0;
    }
}

int32_t encoding_of_csv_kind(int kind)
{
    switch (kind) {
    case 1:
        return 4;
    case 2:
        return 2;
    case 3:
        return 3;
    default:
        return 1;
    }
}

const char* encoding_name(int32_t encoding)
{
    switch (encoding) {
    case 1:
        return "ASCII";
    case 2:
        return "Unicode/LE";
    case 3:
        return "Unicode/BE";
    case 4:
        return "UTF-8";
    default:
        return "Unknown";
    }
}

// Surrounding blanks, one pair of enclosing double quotes, and a backslash
// before each double quote removed from a recipient field (8-bit or UTF-16
// units).
template <class C>
void recipient_field_clean(std::basic_string<C>& s)
{
    // For example, a field of blanks around "\"Ann\" Lee" is first trimmed, then loses its outer
    // quotes, then the two backslashes, and ends as "Ann" Lee with its inner quotes kept.
    auto blank = [](C c) { return c == C(' ') || c == C('\t'); };
    size_t a = 0, b = s.size();
    while (a < b && blank(s[a]))
        ++a;
    while (b > a && blank(s[b - 1]))
        --b;
    s = s.substr(a, b - a);
    // The size test keeps a lone double quote from being taken as both the opening and the closing
    // one.
    if (s.size() >= 2 && s.front() == C('"') && s.back() == C('"'))
        s = s.substr(1, s.size() - 2);
    if (s.empty())
        return;
    std::basic_string<C> out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // The backslash alone is dropped here; the quote after it is copied on the next round. A
        // backslash before another character stays.
        if (s[i] == C('\\') && i + 1 < s.size() && s[i + 1] == C('"'))
            continue;
        out.push_back(s[i]);
    }
    s.swap(out);
}

// The entries of a plain recipient line: blanks, CR, LF and tabs skipped
// before each; an entry ends at ',' or ';' outside double quotes (a quote is
// kept and toggles the quoted state) or at CR or LF; empty entries give
// nothing. The first entry goes to first, the others to out; the count of
// all of them is returned.
template <class C>
int plain_entries_split(const C* p, int n, List<String>& out, bool wide, String& first)
{
    // n counts units of C, not bytes. For example, the line a, "b;c" ;; d puts a into first, "b;c"
    // and d into out, and returns 3: the quoted semicolon does not split, and the gap between the
    // two others gives no entry.
    int added = 0;
    int i = 0;
    while (i < n) {
        while (i < n && (p[i] == C(' ') || p[i] == C('\r') || p[i] == C('\n') || p[i] == C('\t')))
            ++i;
        const int start = i;
        // The quoted state starts afresh with each entry, and a line break ends an entry even
        // inside quotes, so an unclosed quote cannot swallow the next line.
        bool quoted = false;
        while (i < n) {
            const C c = p[i];
            if (c == C('"'))
                quoted = !quoted;
            else if (!quoted && (c == C(',') || c == C(';')))
                break;
            else if (c == C('\r') || c == C('\n'))
                break;
            ++i;
        }
        int end = i;
        while (end > start && (p[end - 1] == C(' ') || p[end - 1] == C('\t')))
            --end;
        if (end > start) {
            String entry;
            if (wide)
                entry.set_w(reinterpret_cast<const char16_t*>(p + start), end - start);
            else
                entry.set(reinterpret_cast<const char*>(p + start), end - start);
            if (added == 0)
                first = std::move(entry);
            else
                out.add(entry);
            ++added;
        }
        // Without this step the outer loop would stay on the same ',' or ';', as the skipping of
        // blanks does not pass over it.
        if (i < n)
            ++i; // the delimiter
    }
    return added;
}

// The oldest entry of the list, taken out.
String pending_take(List<String>& list)
{
    // The list must not be empty, as its first entry is used without a test; the callers look at
    // the count first. The text is moved out before the entry is removed.
    String first = std::move(*list.first());
    (void)list.remove_first();
    return first;
}

} // namespace

// ---------------------------------------------------------------------------
// Column lists

bool differs(const Vector<SimpleMergeColumn>& a, const Vector<SimpleMergeColumn>& b)
{
    // Names, types and their order are compared, while the values last read into the columns play
    // no part. The columns a, b therefore differ from b, a.
    if (a.count != b.count)
        return true;
    for (int i = 0; i < a.count; ++i) {
        const SimpleMergeColumn& x = *a.at(i);
        const SimpleMergeColumn& y = *b.at(i);
        if (x.type != y.type || x.name.length != y.name.length || !(x.name == y.name))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// The list of sources

bool SendOperation::simple_merge_on() const { return has_content(simple_merge); }

void SendOperation::recipient_file_add(const String& path)
{
    // A blank path adds no source. Whether the file exists shows later, when recipient_read opens
    // it.
    if (path.is_blank())
        return;
    RecipientSource source;
    source.is_file = true;
    source.text = path;
    sources.add(source);
}

void SendOperation::recipient_files_add(const Vector<String>& paths)
{
    for (int i = 0; i < paths.count; ++i)
        recipient_file_add(*paths.at(i));
}

void SendOperation::recipient_text_add(const String& text)
{
    // Text of nothing but blanks and line breaks adds no source.
    if (!has_content(text))
        return;
    RecipientSource source;
    source.text = text;
    sources.add(source);
}

void SendOperation::recipient_sources_clear()
{
    // This empties the recipient_files setting along with the list. The rewind follows so that the
    // walk holds no index or entries of a source that is gone.
    sources.clear();
    recipient_files.free();
    recipient_sources_rewind();
}

void SendOperation::recipient_sources_rewind()
{
    // Position 0 tells recipient_read that a source is at its first use, so its encoding is
    // detected again. Waiting entries are dropped because they belong to the place the walk is
    // leaving.
    recipient_position = 0;
    recipient_source_index = 0;
    pending_recipients.clear();
    removal_column_index = -1;
    (void)source_file.close();
}

void SendOperation::recipient_source_next()
{
    // Moving the index alone is not enough: the old position, open file, waiting entries and
    // removal column all belong to the source just left and would be applied to the next one.
    ++recipient_source_index;
    recipient_position = 0;
    (void)source_file.close();
    pending_recipients.clear();
    removal_column_index = -1;
}

bool SendOperation::recipient_file_current(String& path)
{
    // Past the last source, or at a text source, the result is false and path keeps what it held.
    if (recipient_source_index < 0 || recipient_source_index >= sources.count)
        return false;
    const RecipientSource& source = *sources.at(recipient_source_index);
    if (!source.is_file)
        return false;
    path = source.text;
    return true;
}

// ---------------------------------------------------------------------------
// The walk

bool SendOperation::recipient_next(String& address, String& address_w, Email* message)
{
    // Each successful call gives one recipient. The inner loop draws from the current source until
    // recipient_read returns false, which covers its end as well as a file that cannot be opened,
    // and the outer loop then moves to the next source.
    const bool columns = simple_merge_on();
    while (recipient_source_index >= 0 && recipient_source_index < sources.count) {
        // A copy: the address book may add sources while the walk runs.
        const RecipientSource source = *sources.at(recipient_source_index);
        address.free();
        address_w.free();
        while (recipient_read(source, address, address_w, message)) {
            // With named columns a record is handed on even if it has no address. In plain text an
            // entry without '@' in both its 8-bit and its UTF-16 form is dropped and the next one
            // is read.
            if (columns || address.find_char('@') >= 0 || address_w_has_at(address_w))
                return true;
            address.free();
            address_w.free();
        }
        recipient_source_next();
    }
    return false;
}

bool SendOperation::recipient_read(const RecipientSource& source, String& address, String& address_w,
                                   Email* message)
{
    // Entries left from the last record go out before anything new is read. The merge columns
    // still hold the values of that record, since no line is processed on this path.
    if (pending_recipients.count > 0) {
        String first = pending_take(pending_recipients);
        if (pending_wide)
            address_w = first;
        else
            address = first;
    } else {
        Reader* reader = nullptr;
        if (!source.is_file) {
            // Position 0 means first use: the mark is read and the position set behind it. Text
            // without a mark stays at 0 until its first line has been read.
            if (recipient_position == 0) {
                header_pending = true;
                recipient_text_stream.data = source.text;
                recipient_text_stream.position = 0;
                recipient_encoding = encoding_of_csv_kind(csv_text_kind(recipient_text_stream));
                recipient_position = recipient_text_stream.position;
                csv_flags = 0;
                csv_kind = csv_kind_of_encoding(recipient_encoding);
            }
            if (recipient_position >= recipient_text_stream.data.length)
                return false;
            // The record starts where the last one ended, whatever was done with the stream in
            // between.
            recipient_text_stream.position = recipient_position;
            reader = &recipient_text_stream;
        } else {
            if (!source_file.is_open()) {
                // The file stays open between calls until the walk leaves this source. The sharing
                // flags let other programs keep it open for reading or writing meanwhile.
                if (source_file.open(text_of(source.text),
                                     FILE_OPEN_EXISTING | FILE_NO_WRITE | FILE_SHARE_READ | FILE_SHARE_WRITE) != 0 ||
                    !source_file.is_open()) {
                    // A file that cannot be opened is logged and ends this source, not the walk:
                    // recipient_next goes on with the one after it.
                    log.printf("\r\nFailed to open recipient file \"%s\": %s\r\n\r\n", text_of(source.text),
                               text_of(source_file.error_text));
                    return false;
                }
                // The size is taken once, at opening, and the end test below measures against this
                // figure.
                recipient_file_size = source_file.size64();
            }
            if (recipient_position == 0) {
                // The first use of the source: its mark, and the header line
                // to come.
                recipient_encoding = encoding_of_csv_kind(csv_text_kind(source_file));
                // Records start behind whatever csv_text_kind consumed, so the mark does not
                // become part of the first field.
                recipient_position = source_file.tell64();
                if (validated && !counting) {
                    char size_text[64];
                    (void)byte_size_format(size_text, sizeof size_text, recipient_file_size);
                    log.end_line();
                    log.printf("Opening Recipient File: %s (%s, %s)\r\n", text_of(source.text),
                               encoding_name(recipient_encoding), size_text);
                }
                csv_flags = 0;
                csv_kind = csv_kind_of_encoding(recipient_encoding);
                // The first line is taken as a header when the Simple Merge setting is filled;
                // otherwise it is an ordinary line of entries.
                if (simple_merge_on())
                    header_pending = true;
            }
            if (recipient_file_size - recipient_position < 1)
                return false;
            // The seek is made only if the file is not already at the wanted place. If it fails,
            // the source ends here.
            if (source_file.tell64() != recipient_position && !source_file.seek_to(recipient_position))
                return false;
            reader = &source_file;
        }
        const bool wide = csv_text_kind_is_wide(csv_kind);
        // A second round follows a header line: recipient_line_process returns false for it, and
        // the first record is read in the same call. A source with nothing but a header therefore
        // ends here with false, its columns already built.
        for (;;) {
            String line;
            // Blank lines are passed over by the reader; a quoted field keeps
            // its line breaks.
            if (!csv_read_line(*reader, line, csv_kind, 0, nullptr))
                return false;
            const int64_t after = reader->tell();
            // A reader that reports success without moving forward would deliver the same line
            // endlessly, so this ends the source.
            if (after <= recipient_position)
                return false;
            // The position is kept before the line is processed, so that neither a header nor a
            // record is read twice.
            recipient_position = after;
            if (recipient_line_process(line, wide, address, address_w, message))
                break;
        }
    }
    // The caller gets both forms of the address. The missing one is made from the other:
    // characters the code page lacks become '?' in the 8-bit form, and 8-bit text is widened as
    // UTF-8 or by the code page, depending on the source's encoding.
    if (address_w.length > 0) {
        if (address.length == 0)
            (void)wide_string_to_multibyte(address_w, address, code_page, "?", 0);
    } else {
        (void)string_to_wide(address, address_w, recipient_encoding == 4 ? CP_UTF8_CODEPAGE : code_page);
    }
    return true;
}

bool SendOperation::recipient_line_process(const String& line, bool wide, String& address, String& address_w,
                                           Email* message)
{
    // The result is false for a header line alone. A line that yields no address returns true with
    // both strings empty, which recipient_next drops in plain text and passes on with named
    // columns.
    address.free();
    address_w.free();
    if (!simple_merge_on()) {
        // Plain text: the entries of the line, handed out one by one. UTF-8
        // text is split as UTF-16, so that the 8-bit form of its addresses
        // is in the ANSI code page as it is for every other encoding.
        pending_recipients.clear();
        String utf16;
        const bool as_wide = wide || csv_kind == 1;
        if (!wide && as_wide)
            (void)string_to_wide(line, utf16, CP_UTF8_CODEPAGE);
        const String& text = wide ? line : utf16;
        // This has to be set together with the list, because recipient_read uses it to decide
        // which form the waiting entries are in.
        pending_wide = as_wide;
        // The first entry comes back at once; the rest wait in the list.
        String first;
        const int n = as_wide ? plain_entries_split(text.data_w(), text.length / 2, pending_recipients, true, first)
                              : plain_entries_split(reinterpret_cast<const uint8_t*>(line.data), line.length,
                                                    pending_recipients, false, first);
        // In plain text the entries are counted, so a line of three adds 3; with named columns a
        // record adds 1 however many addresses it holds.
        records_examined += n;
        if (n > 0) {
            if (as_wide)
                address_w = std::move(first);
            else
                address = std::move(first);
        }
        return true;
    }
    if (line.length == 0)
        return true;
    // Big-endian text is already in the machine's order.
    const int kind = csv_kind == 3 ? 2 : csv_kind;
    // For every kind but 0, UTF-8 included, the fields are handled as UTF-16 below.
    const bool unicode = csv_kind != 0;
    Vector<String, false> fields;
    if (header_pending) {
        header_pending = false;
        csv_kind = csv_kind_of_encoding(recipient_encoding);
        // The separator is found once, from the header, and then used for the records of this
        // source too.
        csv_separator = csv_detect_separator(line, kind);
        const char separators[2] = {csv_separator, 0};
        csv_tokenize(line, fields, separators, kind, csv_flags);
        // The names are brought into the code page because they are compared with settings held as
        // 8-bit text.
        csv_fields_to_multibyte(fields, unicode, code_page);
        if (validated && !counting) {
            String text;
            text.append_cstr("Vavezi-Dizez columns: ");
            for (int i = 0; i < fields.count; ++i) {
                if (i > 0)
                    text.append_cstr(", ");
                text.append(*fields.at(i));
            }
            text.append_cstr("\r\n\r\n");
            log.write_string(text);
        }
        simple_merge_columns_build(fields);
        removal_column_index = -1;
        // The comparison takes the header field as it stands: simple_merge_columns_build trims and
        // cuts the suffix on its own copies. The first match counts, and -1 stands for no such
        // column.
        for (int i = 0; i < fields.count; ++i) {
            if (*fields.at(i) == removal_column && fields.at(i)->length == removal_column.length) {
                removal_column_index = i;
                break;
            }
        }
        return false;
    }
    // Scratch lists take the message's place in the counting pass.
    Vector<String> scratch_names, scratch_values, scratch_wide;
    Vector<String>& names = message ? message->merge_names : scratch_names;
    // Despite their names, merge_kinds takes the 8-bit values of the record and merge_texts the
    // UTF-16 ones.
    Vector<String>& values = message ? message->merge_kinds : scratch_values;
    Vector<String>& values_wide = message ? message->merge_texts : scratch_wide;
    names.clear();
    values.clear();
    for (int i = 0; i < simple_merge_columns.count; ++i)
        names.add(simple_merge_columns.at(i)->name);
    const char separators[2] = {csv_separator, 0};
    csv_tokenize(line, fields, separators, kind, csv_flags);
    ++records_examined;

    pending_recipients.clear();
    pending_wide = unicode;
    // The index is a position in the header line. A record too short to reach it gives no address
    // but still fills the columns.
    if (recipient_column_index >= 0 && recipient_column_index < fields.count) {
        const String& field = *fields.at(recipient_column_index);
        if (unicode) {
            // A field without a buffer has no UTF-16 pointer to copy from, hence the empty
            // literal.
            std::u16string s(field.data ? field.data_w() : u"", static_cast<size_t>(field.length / 2));
            recipient_field_clean(s);
            String text;
            text.set_w(s.data(), static_cast<int>(s.size()));
            if (!s.empty())
                (void)address_list_parse_w(text, pending_recipients, ADDRESS_FIND_NAME | ADDRESS_FIND_QUOTES);
        } else {
            std::string s(text_of(field), static_cast<size_t>(field.length));
            recipient_field_clean(s);
            String text;
            text.set(s.data(), static_cast<int>(s.size()));
            if (!s.empty())
                (void)address_list_parse(text, pending_recipients, ADDRESS_FIND_NAME | ADDRESS_FIND_QUOTES);
        }
        // One field may hold several addresses. The first is returned now, and later calls of
        // recipient_read take the rest from the list without reading a line.
        if (pending_recipients.count > 0) {
            String first = pending_take(pending_recipients);
            if (unicode)
                address_w = first;
            else
                address = first;
        }
    }
    for (int i = 0; i < simple_merge_columns.count; ++i) {
        SimpleMergeColumn& column = *simple_merge_columns.at(i);
        // A record shorter than the header leaves its remaining columns empty and adds nothing to
        // the value list, which is then shorter than the list of names.
        if (i >= fields.count) {
            column.value.set_string_empty();
            continue;
        }
        String& field = *fields.at(i);
        while (values_wide.count <= i)
            values_wide.add(String());
        if (unicode) {
            *values_wide.at(i) = field;
            // The order matters: the UTF-16 and UTF-8 copies are taken first, because the field is
            // then overwritten with its 8-bit form, in which characters the code page lacks have
            // become '?'.
            String utf8;
            (void)wide_string_to_multibyte(field, utf8, CP_UTF8_CODEPAGE, nullptr, 0);
            column.value_utf8 = utf8;
            String narrow;
            (void)wide_string_to_multibyte(field, narrow, code_page, "?", 0);
            field = narrow;
        } else {
            (void)string_to_wide(field, *values_wide.at(i), code_page);
        }
        values.add(field);
        // The value goes in as text and is then converted to the type the header's suffix gave the
        // column.
        column.value.set_string(field);
        column.value.convert(column.type);
    }
    return true;
}

void SendOperation::simple_merge_columns_build(const Vector<String, false>& fields)
{
    // Turns the header fields into columns. For example, the quoted field "Age {n}" is trimmed,
    // loses its quotes and its suffix, is trimmed again, and becomes the column Age of type 11;
    // without a suffix the type would be 12.
    simple_merge_columns.clear();
    recipient_column_index = -1;
    // The index is sized a quarter above the number of fields plus one, so 7 fields give 10.
    simple_merge_column_index.init(static_cast<int>((fields.count + 1) * 1.25));
    for (int p = 0; p < fields.count; ++p) {
        String text = *fields.at(p);
        (void)text.trim_left();
        (void)text.trim_right();
        if (text.length >= 2 && text.data[0] == '"' && text.data[text.length - 1] == '"') {
            String inner;
            inner.set(text.data + 1, text.length - 2);
            text = inner;
            (void)text.trim_left();
            (void)text.trim_right();
        }
        int32_t type = 12;
        const struct {
            const char* suffix;
            int32_t type;
        } suffixes[] = {{"{n}", 11}, {"{d}", 14}, {"{b}", 1}};
        for (const auto& s : suffixes) {
            // One suffix at most is cut, since the loop ends at the first match.
            if (text.length >= 3 && text.ends_with_cstr(s.suffix)) {
                text.set_length(text.length - 3);
                type = s.type;
                break;
            }
        }
        (void)text.trim_left();
        (void)text.trim_right();
        // A field that is empty, or holds nothing but a suffix, makes no column, so a column's
        // place in the list can be lower than its place in the header.
        if (text.length == 0)
            continue;
        SimpleMergeColumn column;
        column.type = type;
        column.name = text;
        simple_merge_columns.add(column);
        // The position in the header is kept, not the place in the column list, because records
        // are looked up by field. If the name occurs twice, the first one counts.
        if (text == simple_merge && text.length == simple_merge.length && recipient_column_index < 0)
            recipient_column_index = p;
        // The index keeps the first position of a repeated name. The repeat still goes into the
        // column list, where recipient_files_check finds it.
        if (!simple_merge_column_index.find(text))
            simple_merge_column_index.set(text, p);
    }
    recipient_column_missing = recipient_column_index < 0;
}

SimpleMergeColumn* SendOperation::simple_merge_column_find(const String& name)
{
    // For the header a,,b the name b is indexed at 2 but is column 1 of two, so the search starts
    // at 1 and finds it. The pointer returned leads into simple_merge_columns and must not be kept
    // past the next header, which rebuilds that list.
    const int* position = simple_merge_column_index.find_value(name);
    if (!position)
        return nullptr;
    // The index keeps header positions; the set skips nameless fields, so
    // the column is the one of that name at or before its position.
    for (int i = *position < simple_merge_columns.count ? *position : simple_merge_columns.count - 1; i >= 0; --i) {
        SimpleMergeColumn* c = simple_merge_columns.at(i);
        if (c->name == name && c->name.length == name.length)
            return c;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// The check before a run

bool SendOperation::recipient_files_check()
{
    // Resolves the setting to file names and, with named columns, reads the start of each file
    // through the ordinary walk. The files are added to the sources for the check alone and taken
    // out again at the end.
    recipient_file_names.clear();
    if (database_source)
        return true;
    String failure;
    file_spec_resolve(text_of(recipient_files), recipient_file_names, app_folder(), &failure, nullptr, 0);
    if (failure.length > 0) {
        String text;
        text.append_cstr("Error in Recipient File specification:\r\n\r\n");
        text.append(failure);
        log.error_set(24, text_of(text));
        return false;
    }
    // Plain files have no header to compare, so the check ends once the file specification has
    // been resolved.
    if (!simple_merge_on()) {
        log_recipient_data = false;
        return true;
    }
    // The sources present before the check are remembered by their count; the files to check go
    // behind them.
    const int kept = sources.count;
    const int first = kept;
    recipient_files_add(recipient_file_names);
    recipient_sources_rewind();
    // This must follow the rewind, which sets the index to 0; the check would otherwise begin with
    // the sources already there.
    recipient_source_index = first;
    Vector<SimpleMergeColumn> reference;
    bool ok = true;
    // The reason is noted and the message built after the loop, while the index still points at
    // the file concerned.
    enum { NONE, MISMATCH, MISSING } stop = NONE;
    while (recipient_source_index < sources.count) {
        const RecipientSource source = *sources.at(recipient_source_index);
        // The read is made for its effect on the columns: the address is not used, and the result
        // is ignored because a file with nothing but a header returns false.
        String address, address_w;
        (void)recipient_read(source, address, address_w, nullptr);
        // The tracking columns are looked up in the first file only, as the others must have the
        // same columns. A setting left empty is not looked up, and the first missing column ends
        // the check.
        if (recipient_source_index == first) {
            const struct {
                const String* column;
                int part;
                const char* head;
            } tracked[] = {{&tracking_name_column, 89, "The Tracking Recipient Name column \""},
                           {&tracking_company_column, 90, "The Tracking Recipient Company column \""}};
            for (const auto& t : tracked) {
                if (t.column->length > 0 && !simple_merge_column_find(*t.column)) {
                    String text;
                    text.append_cstr(t.head);
                    text.append(*t.column);
                    text.append_cstr("\" does not exist.");
                    log.error_set(t.part, text_of(text));
                    ok = false;
                    break;
                }
            }
            if (!ok)
                break;
            // The first file's columns are copied as the measure for the others, since the next
            // header rebuilds the list.
            reference = simple_merge_columns;
        } else if (differs(reference, simple_merge_columns)) {
            stop = MISMATCH;
            break;
        }
        if (recipient_column_missing) {
            stop = MISSING;
            break;
        }
        HashTable<bool, String> names;
        names.init(hash_chains_for(simple_merge_columns.count));
        for (int i = 0; i < simple_merge_columns.count && ok; ++i) {
            const String& name = simple_merge_columns.at(i)->name;
            // A failed set is taken to mean that the name is already in the table. Names are
            // compared without their suffix, so Age and Age{n} in one header count as a repeat.
            if (!names.set(name, true)) {
                String text;
                text.append_cstr("The Vavezi-Dizez column \"");
                text.append(name);
                text.append_cstr("\" appears more than once.");
                log.error_set(39, text_of(text));
                ok = false;
            }
        }
        if (!ok)
            break;
        recipient_source_next();
    }
    if (ok && stop == MISMATCH) {
        String text;
        text.append_cstr("Error - Simple Merge Columns do not match.  The first line of each Recipient File must be "
                         "identical.");
        String path;
        // The loop was left before recipient_source_next, so the current source is still the file
        // that differs. This has to come before the rewind below.
        if (recipient_file_current(path)) {
            text.append_cstr("  File with problem:  ");
            text.append(path);
        }
        log.error_set(39, text_of(text));
        ok = false;
    } else if (ok && stop == MISSING) {
        String text;
        text.append_cstr("The Vavezi-Dizez column '");
        text.append(simple_merge);
        text.append_cstr("' is not present on the first line.");
        if (simple_merge_columns.count > 0) {
            text.append_cstr("\r\n\r\nColumns:  ");
            for (int i = 0; i < simple_merge_columns.count; ++i) {
                if (i > 0)
                    text.append_cstr(", ");
                text.append(simple_merge_columns.at(i)->name);
            }
        }
        log.error_set(39, text_of(text));
        ok = false;
    }
    (void)source_file.close();
    // Success and failure both pass through here: the added files go, the earlier sources stay,
    // and the walk is back at its start.
    sources.truncate(kept);
    recipient_sources_rewind();
    return ok;
}

// ---------------------------------------------------------------------------
// The system address book

int32_t SendOperation::address_book_read(Vector<MapiContact>& contacts)
{
    return mapi_contacts_read(profile_name, profile_password, address_list_name, 0, contacts);
}

int32_t SendOperation::address_book_recipients_load()
{
    Vector<MapiContact> contacts;
    const int32_t read = address_book_read(contacts);
    // A failed read returns its own code; 10 stands for an address book that gave no recipients.
    if (read != 0)
        return read;
    if (contacts.count == 0)
        return 10;
    // The text begins with the UTF-8 mark, by which recipient_read later recognises its encoding.
    MemoryStream text;
    (void)text.write("\xEF\xBB\xBF", 3);
    if (address_book_mode == 2) {
        // In this mode the contacts become a text with named columns, so the recipient column is
        // set to match and all earlier sources are dropped. The other mode adds its lines of
        // addresses to the sources already there.
        simple_merge = String::from_cstr("email");
        recipient_sources_clear();
        (void)mapi_contacts_to_recipients(contacts, text);
    } else {
        for (int i = 0; i < contacts.count; ++i) {
            String utf8;
            (void)wide_string_to_multibyte(contacts.at(i)->address_text(), utf8, CP_UTF8_CODEPAGE, nullptr, 0);
            (void)text.write(text_of(utf8), utf8.length);
            (void)text.write("\r\n", 2);
        }
    }
    recipient_text_add(text.data);
    return sources.count > 0 ? 0 : 10;
}

// ---------------------------------------------------------------------------
// The merge language's view

void SendOperation::recipient_list_text(Var& out)
{
    // With a database as the source, out is left as it was.
    if (database_source)
        return;
    // Text already in out is kept and extended: "a" followed by a source holding b and c gives "a;
    // b; c". Recipient files are passed over.
    String all = out.as_string();
    for (int i = 0; i < sources.count; ++i) {
        const RecipientSource& source = *sources.at(i);
        if (source.is_file)
            continue;
        String narrow;
        (void)bom_text_to_multibyte(source.text, narrow, code_page);
        List<String> found;
        (void)address_list_parse(narrow, found, ADDRESS_FIND_QUOTES);
        while (found.count > 0) {
            if (all.length > 0)
                all.append_cstr("; ");
            all.append(pending_take(found));
        }
    }
    out.set_string(all);
}

String SendOperation::recipient_list_text()
{
    Var out;
    recipient_list_text(out);
    return out.as_string();
}

bool SendOperation::exclusions_load(String& error)
{
    String buffer;
    return address_set_load_guarded(buffer, exclusions_external, exclusions, &error, nullptr);
}

} // namespace ostrel
