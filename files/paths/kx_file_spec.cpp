/*
 * Expands a text of file specifications, one or more per line, into a list of paths, and feeds
 * such lists to the copy, move and delete functions. The UTF-16 resolver does the work: it takes
 * each line apart, makes its items absolute, searches for each and collects the matches. Sorting
 * and the trimming of names wait until all lines are done. A bad item adds a message to the
 * failure text and the rest still goes on; the 8-bit entry points only convert around this.
 */
#include "files/paths/kx_file_spec.h"

#include "core/text/kx_codepage.h"
#include "core/string/kx_cstr.h"
#include "core/containers/kx_hash_table.h"
#include "files/ops/kx_file_copy.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "files/paths/kx_places.h"

namespace kx {

namespace {

// Only these bits of the caller's flags reach the folder walk; the others steer the resolver
// itself.
constexpr int k_walk_mask = 0x84007;

void add_w(String& out, const char16_t* text) { out.append_bytes(text, wcstr_length(text) * 2); }

bool is_separator(char16_t u) { return u == u'\\' || u == u'/'; }

bool ends_with_separator(const String& s)
{
    const int n = s.length / 2;
    return n > 0 && is_separator(s.data_w()[n - 1]);
}

bool has_wildcard(const String& s) { return s.contains_char_w(u'*') || s.contains_char_w(u'?'); }

// ASCII letters lowered, the rest as it is.
String lower_ascii_w(const String& s)
{
    String out = s;
    char16_t* p = out.data_w();
    for (int i = 0; i < out.length / 2; ++i)
        if (p[i] >= u'A' && p[i] <= u'Z')
            p[i] = static_cast<char16_t>(p[i] + 32);
    return out;
}

// The line that starts at pos (its text without the break) and the
// position after its break (LF, CR, CR LF or LF CR).
String take_line(const String& text, int& pos)
{
    const char16_t* p = text.data_w();
    const int n = text.length / 2;
    int end = pos;
    while (end < n && p[end] != u'\r' && p[end] != u'\n')
        ++end;
    String line = text.mid_w(pos, end - pos);
    pos = end;
    if (pos < n) {
        const char16_t first = p[pos++];
        if (pos < n && (p[pos] == u'\r' || p[pos] == u'\n') && p[pos] != first)
            ++pos;
    }
    return line;
}

// True at the end of the text too, so trailing blank lines do not make a single specification look
// like several.
bool rest_is_blank(const String& text, int pos)
{
    const char16_t* p = text.data_w();
    for (int i = pos; i < text.length / 2; ++i)
        if (p[i] != u' ' && p[i] != u'\t' && p[i] != u'\r' && p[i] != u'\n')
            return false;
    return true;
}

// "on line %d " when line numbers are wanted and the file specification has
// more than this one line.
String line_mention(int flags, int line, bool more_follows)
{
    if ((flags & SPEC_NO_LINE_NUMBERS) || (line == 1 && !more_follows))
        return String();
    return String::from_format_w(u"on line %d ", line);
}

} // namespace

void file_spec_resolve_w(const char16_t* spec, Vector<String>& list, String default_folder, String* failure,
                         uint64_t* size, int flags)
{
    if (failure) {
        if (flags & SPEC_CLEAR_FAILURE)
            failure->clear();
        // Tested as the caller gave it, before it is made absolute below. A missing folder is only
        // reported; resolving still goes on.
        if (default_folder.length > 0 && !folder_exists_w(default_folder.data_w())) {
            add_w(*failure, u"The default path \"");
            failure->append(default_folder);
            add_w(*failure, u"\" does not exist.\r\n");
        }
    }
    String text;
    if (spec)
        text.set_w(spec, KX_ALL);
    // This return comes before the list is cleared and the size zeroed, so both keep what the
    // caller passed in.
    if ((flags & SPEC_EMPTY_IS_FAILURE) && wcstr_is_blank(spec)) {
        if (failure)
            add_w(*failure, u"No files were specified.\r\n");
        return;
    }
    if (!(flags & SPEC_APPEND))
        list.clear();
    if (size)
        *size = 0;
    if (default_folder.length == 0)
        default_folder = current_folder_w();
    else
        path_make_absolute_w(default_folder, current_folder_w());

    // The table covers what this call finds; entries kept by SPEC_APPEND are not entered in it.
    const bool check_duplicates = !(flags & SPEC_ALLOW_DUPLICATES);
    HashTable<bool, String> seen;
    if (check_duplicates)
        seen.init(81);

    int pos = 0;
    // The count goes up in the loop header, so comment lines skipped by continue are still
    // numbered.
    for (int line_number = 1; pos < text.length / 2; ++line_number) {
        String line = take_line(text, pos);
        const bool more_follows = !rest_is_blank(text, pos);
        line.trim_left_w();
        line.trim_right_w();
        // Tested after trimming, so an indented ';' also starts a comment.
        if ((flags & SPEC_COMMENTS) && line.starts_with_cstr_w(u";"))
            continue;
        // Set afresh for each line, so a "/s" applies to the items of its own line only.
        int walk_flags = flags & k_walk_mask;
        // The switch is taken off in any letter case: '/' separates folders
        // here, so the folder walk would never see it behind an item.
        if (line.ends_with_cstr_i_w(u" /s")) {
            line.truncate_w(line.length / 2 - 3);
            walk_flags |= SPEC_SUBFOLDERS;
        }
        // Expanded before the folder is cut off, so a variable can supply the folder. A " /s" that
        // comes out of a variable is not taken as the switch, which was looked for above.
        expand_environment_w(line);
        String folder;
        // With the flag, a line such as "/data/logs/" skips the folder cut and is searched as one
        // item; a ';' in the line rules this out.
        const bool whole_line = (flags & SPEC_FOLDER_LINE_IS_ITEM) && ends_with_separator(line) &&
                                !line.contains_char_w(u';');
        if (!whole_line)
            folder = path_cut_folder_w(line);
        if (!wcstr_is_blank(folder.length > 0 ? folder.data_w() : u""))
            path_make_absolute_w(folder, default_folder);
        else
            folder = default_folder;

        // All items of the line are resolved against the same folder. Empty fields, as between two
        // semicolons, are passed over.
        while (line.length > 0) {
            String item = line.take_field_semicolon_w();
            item.trim_unquote_w();
            if (item.length == 0)
                continue;
            if (folder.length > 0) {
                // The other branch needs an empty folder, for instance when the current folder
                // came back empty; a relative item then has nothing to stand on and is reported
                // and skipped.
                path_make_absolute_w(item, folder);
            } else if (!path_is_absolute_w(item)) {
                if (failure) {
                    add_w(*failure, u"The file specification \"");
                    failure->append(item);
                    add_w(*failure, u"\" ");
                    failure->append(line_mention(flags, line_number, more_follows));
                    add_w(*failure, u"is not an absolute path.  Please include the drive and directory.\r\n");
                }
                continue;
            }
            Vector<String> found;
            // found is new for each item, so a negative total means that this item matched
            // nothing; a match of empty files gives 0 and is kept.
            const int64_t total = file_find_pattern_w(item.data_w(), found, walk_flags);
            if (total < 0) {
                if (failure && !(flags & SPEC_QUIET_MISSING)) {
                    const bool wild = has_wildcard(item);
                    add_w(*failure, ends_with_separator(item) ? u"The folder" : u"The file");
                    if (wild)
                        add_w(*failure, u" specification");
                    add_w(*failure, u" \"");
                    failure->append(item);
                    add_w(*failure, u"\" ");
                    failure->append(line_mention(flags, line_number, more_follows));
                    add_w(*failure, wild ? u"does not match any files.\r\n" : u"does not exist.\r\n");
                }
                continue;
            }
            if (size && total > 0)
                *size += static_cast<uint64_t>(total);
            // The first occurrence stays in the list; a repeat is reported and dropped without
            // ending the search.
            for (int i = 0; i < found.count; ++i) {
                String* path = found.at(i);
                if (check_duplicates) {
                    const String lower = lower_ascii_w(*path);
                    if (seen.find(lower)) {
                        if (failure) {
                            add_w(*failure, u"The file \"");
                            failure->append(lower);
                            add_w(*failure, u"\" occurs more than once.\r\n");
                        }
                        continue;
                    }
                    seen.set(lower, true);
                    seen.grow_if_full();
                }
                list.add(String())->take(*path);
            }
        }
    }

    // The two sort bits are compared as a pair: with both set neither branch matches and the list
    // keeps its order.
    const int sort = flags & (SPEC_SORT_BY_TIME | SPEC_SORT_BY_TEXT);
    if (sort == SPEC_SORT_BY_TIME)
        sort_paths_by_write_time_w(list, (flags & SPEC_SORT_REVERSE) != 0);
    else if (sort == SPEC_SORT_BY_TEXT)
        list.sort_text_w((flags & SPEC_SORT_REVERSE) != 0);
    // Must come after the sort, since sorting by write time needs the full paths. Duplicates were
    // also judged by full path, so bare names may repeat here.
    if (flags & (SPEC_BARE_NAMES | SPEC_NO_EXTENSIONS)) {
        for (int i = 0; i < list.count; ++i) {
            if (flags & SPEC_BARE_NAMES)
                path_remove_folder_w(*list.at(i));
            if (flags & SPEC_NO_EXTENSIONS)
                path_remove_extension_w(*list.at(i));
        }
    }
}

void file_spec_resolve(const char* spec, Vector<String>& list, String default_folder, String* failure,
                       uint64_t* size, int flags)
{
    // The work is done in UTF-16: the text from the ANSI code page (or from
    // UTF-8 behind the marker), the results back to 8-bit path forms.
    String spec_w;
    if (spec && spec[0] == PATH_UTF8_MARKER)
        multibyte_to_wide(spec + 1, KX_ALL, spec_w, CP_UTF8_CODEPAGE);
    else if (spec)
        multibyte_to_wide(spec, KX_ALL, spec_w, CP_ANSI_CODEPAGE);
    String default_w;
    path_to_wide(default_folder, default_w, 0);
    // With flag 16 the entries already listed take part in the sort.
    Vector<String> found;
    // The earlier entries are carried into found because list is emptied and rebuilt from it
    // below.
    if (flags & SPEC_APPEND)
        for (int i = 0; i < list.count; ++i)
            path_to_wide(*list.at(i), *found.add(String()), 0);
    String text_w;
    // Cleared here because the resolver is handed text_w, so its own clearing never touches the
    // caller's text.
    if (failure && (flags & SPEC_CLEAR_FAILURE))
        failure->clear();
    file_spec_resolve_w(spec_w.length > 0 ? spec_w.data_w() : u"", found, default_w, failure ? &text_w : nullptr, size,
                        flags);
    list.clear();
    for (int i = 0; i < found.count; ++i)
        path_to_narrow(*found.at(i), *list.add(String()), 0);
    if (failure && text_w.length > 0) {
        // Converted before appending, so the caller's text stays in one encoding and keeps its
        // earlier messages.
        wide_string_to_multibyte_in_place(text_w, CP_ANSI_CODEPAGE, nullptr, 0);
        failure->append(text_w);
    }
}

int64_t file_find_pattern_w(const char16_t* pattern, Vector<String>& list, int walk_flags)
{
    // SPEC_APPEND is forced so the entries already there survive, and growth of the count is what
    // tells a match from none. One empty file gives 0, no file gives -1.
    const int before = list.count;
    const int64_t total = file_names_find_w(pattern, list, walk_flags | SPEC_APPEND);
    return list.count > before ? total : -1;
}

int64_t file_find_pattern(const char* pattern, Vector<String>& list, int walk_flags)
{
    const int before = list.count;
    const int64_t total = file_names_find(pattern, list, walk_flags | SPEC_APPEND);
    return list.count > before ? total : -1;
}

bool copy_file_spec_to_folder(const char* spec, const char* folder, int copy_flags, const char* default_folder,
                              String* failure, int resolve_flags)
{
    Vector<String> list;
    String text;
    String default_path;
    default_path.set(default_folder, KX_ALL);
    // The messages go to a local text even when the caller wants none, because the test below
    // depends on them.
    file_spec_resolve(spec, list, default_path, &text, nullptr, resolve_flags);
    if (failure)
        failure->append(text);
    // With bit 8 a single message, even one about a duplicate, stops the call before anything is
    // copied; without it the files that were found are copied.
    if (text.length > 0 && (copy_flags & 8))
        return false;
    return copy_files_to_folder(list, folder, copy_flags, failure);
}

bool move_file_spec_to_folder(const char* spec, const char* folder, const char* default_folder)
{
    Vector<String> list;
    String default_path;
    default_path.set(default_folder, KX_ALL);
    // No failure text is passed, so items that match nothing are skipped silently. Flags of 0
    // leave the duplicate check on, so no path is handed over twice.
    file_spec_resolve(spec, list, default_path, nullptr, nullptr, 0);
    return move_files_to_folder(list, folder);
}

bool remove_file_spec(const char* spec, const char* default_folder)
{
    Vector<String> list;
    String default_path;
    default_path.set(default_folder, KX_ALL);
    file_spec_resolve(spec, list, default_path, nullptr, nullptr, 0);
    // A specification that matches nothing counts as failure here, whereas the move above passes
    // an empty list on.
    if (list.count == 0)
        return false;
    return remove_files(list);
}

int64_t folder_entries_local_w(const char16_t* pattern, Vector<FileInfoW>& entries)
{
    // The walk flags are fixed and its result is returned as it is, without the count test of
    // file_find_pattern_w.
    return folder_walk_w(pattern, entries, 0x20004);
}

} // namespace kx
