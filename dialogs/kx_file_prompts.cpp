// The standard prompts about files and folders, over message windows.

#include "dialogs/kx_file_prompts.h"

#include "controls/windows/kx_message_window.h"
#include "dialogs/kx_choice_windows.h"
#include "core/time/kx_date.h"
#include "files/io/kx_file_info.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "system/errors/kx_errors.h"
#include "system/input/kx_input.h"
#include "system/process/kx_pump.h"
#include "system/shell/kx_shell.h"
#include "system/sound/kx_sound_thread.h"
#include "system/text/kx_locale_info.h"
#include "window/kx_framework.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kx {

namespace {

using U16 = std::u16string;

// String counts bytes, U16 counts units, hence the half. Null data or less than one whole unit
// gives an empty text.
U16 units_of(const String& s)
{
    if (!s.data || s.length < 2)
        return U16();
    return U16(s.data_w(), size_t(s.length / 2));
}

// The opposite of units_of; set_w is given the count in units, not bytes.
String string_of(const U16& s)
{
    String out;
    out.set_w(s.data(), int(s.size()));
    return out;
}

U16 widen_ascii(const char* s)
{
    U16 out;
    for (; s && *s; ++s)
        out.push_back(char16_t(static_cast<unsigned char>(*s)));
    return out;
}

// An empty text counts as blank too, so callers that have passed this test may use back().
bool is_blank(const U16& s)
{
    for (char16_t c : s)
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n')
            return false;
    return true;
}

U16 quoted(const U16& s) { return u"\"" + s + u"\""; }

// The error box over parent: the kind's icon in the box, the caller's icon
// (when given) on the window.
void error_box(WindowBase* parent, const U16& text, const char16_t* title, Icon* icon,
               uint32_t kind = PROMPT_ERROR_BOX)
{
    MessageWindow w;
    if (icon)
        w.icon_set(icon);
    w.run_w(parent, title ? title : u"Error", text.c_str(), kind);
}

// The folder (with its trailing separator) and the name of a path; false
// when it cannot be split.
bool split(const U16& path, U16& folder, U16& name)
{
    String f, n;
    if (!path_split_w(path.c_str(), f, n))
        return false;
    folder = units_of(f);
    name = units_of(n);
    return true;
}

// The wide text is needed here because it is joined into UTF-16 messages.
U16 byte_size_text(int64_t size) { return units_of(String::from_byte_size_w(size)); }

// Emptiness is settled first, so an empty path is illegal without asking path_is_valid_w.
bool path_legal(const U16& path) { return !path.empty() && path_is_valid_w(0x80, string_of(path)); }

} // namespace

bool abort_ask(WindowBase* parent, const char* question)
{
    // A shut-down or log-off under way answers at once: nobody is there to
    // read the question.
    if (session_ending_get())
        return true;
    MessageWindow w;
    w.button_add("`Resume", "Continue the operation without aborting.", nullptr, nullptr);
    w.button_add("`Abort", "Abort the operation.", message_stock_icon("Abort"), nullptr);
    const int r =
        w.run(parent, "Abort?", question && *question ? question : "Abort the operation?", PROMPT_ABORT_BOX);
    // Buttons answer by the order they were added: Resume is 0, Abort is 1. Testing against 0
    // rather than for 1 makes every other result, such as a closed box, count as abort.
    return r != 0;
}

namespace {

// Folds ASCII letters only; accented letters compare by their code.
char16_t folded(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

// Case-insensitive first, then case-sensitive.
int lines_compare(const U16& a, const U16& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (folded(a[i]) != folded(b[i]))
            return folded(a[i]) < folded(b[i]) ? -1 : 1;
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
}

} // namespace

// Searches with a copy of path, so the caller's text changes only once the outcome is known. A
// path without wildcards returns true at once, without a check that the file exists.
bool file_match_choose(WindowBase* parent, String& path, uint32_t flags)
{
    U16 pattern = units_of(path);
    if (pattern.find(u'*') == U16::npos) {
        const size_t q = pattern.find(u'?');
        if (q == U16::npos)
            return true;
        // Only the first '?' is replaced, and only when there is no '*': "a?b?" is searched as
        // "a*b?".
        if (flags & MATCH_QUESTION_STAR)
            pattern[q] = u'*';
    }
    Vector<FileInfoW> found;
    folder_walk_w(pattern.c_str(), found, 0x20000);
    // Nothing found is reported here, so a caller need not show a message of its own for it.
    if (found.count == 0) {
        error_box(parent, u"No files were found.", u"Error", nullptr);
        path = String();
        return false;
    }
    if (found.count == 1) {
        path = found.at(0)->name;
        return true;
    }
    // "<modified>\t<name>", newest first; equal lines keep their listing
    // order.
    std::vector<U16> lines;
    for (int i = 0; i < found.count; ++i) {
        U16 folder, name;
        const U16 full = units_of(found.at(i)->name);
        if (!split(full, folder, name))
            name = full;
        const String when = found.at(i)->last_write.text();
        const std::string stamp = when.data && when.length > 0 ? std::string(when.data, size_t(when.length)) : "";
        lines.push_back(widen_ascii(stamp.c_str()) + u"\t" + name);
    }
    // The arguments of the comparison give descending order. It compares text, so the stamp must
    // stay at the front of the line for the time to decide before the name does.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const U16& a, const U16& b) { return lines_compare(a, b) > 0; });
    size_t chosen = 0;
    // With MATCH_TAKE_NEWEST the list window is skipped and chosen stays 0, the first line after
    // sorting.
    if (!(flags & MATCH_TAKE_NEWEST)) {
        Vector<String> texts;
        // The texts go in with the order of lines, so the index handed back fits both. Sorting one
        // without the other would open the wrong file.
        for (const U16& l : lines)
            texts.add(string_of(l));
        ListChoiceWindow w;
        // Starts at -1 so that a window closed without a selection fails the range test below and
        // is treated as cancelled.
        int32_t index = -1;
        if (!w.run(parent, "Choose File", "Choose the file to open.", texts, index, 0xf000080) || index < 0 ||
            size_t(index) >= lines.size()) {
            path = String();
            return false;
        }
        chosen = size_t(index);
    }
    const U16& line = lines[chosen];
    // Cuts at the first tab, the one put in after the stamp, so a tab inside the file name
    // survives.
    const U16 name = line.substr(line.find(u'\t') + 1);
    U16 folder, old_name;
    if (!split(units_of(path), folder, old_name))
        folder.clear();
    path = string_of(folder + name);
    return true;
}

// Looks at the text alone, not the disk. Blank is tested before syntax so that a missing entry
// gets its own message.
bool folder_path_check(WindowBase* parent, const String& folder, Icon* icon)
{
    const U16 path = units_of(folder);
    if (is_blank(path)) {
        error_box(parent, u"A folder must be specified.", u"Error", icon);
        return false;
    }
    if (!path_legal(path)) {
        error_box(parent, u"The folder is not legal syntax:\r\n" + path, u"Error", icon);
        return false;
    }
    return true;
}

bool folder_create(WindowBase* parent, const String& folder)
{
    if (!folder_path_check(parent, folder, nullptr))
        return false;
    const U16 path = units_of(folder);
    // Cleared first so that the reason shown below belongs to this attempt and not to some earlier
    // failure.
    last_error_clear();
    if (create_folders_w(path.c_str()))
        return true;
    const U16 reason = units_of(last_error_text_w());
    error_box(parent, u"Failed to create folder:\r\n" + path + u"\r\n\r\n" + reason, u"Error", nullptr);
    return false;
}

// Checks the syntax before the disk, then offers creation. An illegal path therefore never reaches
// the Create button.
bool folder_ensure(WindowBase* parent, const String& folder, Icon* icon)
{
    if (!folder_path_check(parent, folder, icon))
        return false;
    const U16 path = units_of(folder);
    if (folder_exists_w(path.c_str()))
        return true;
    MessageWindow w;
    if (icon)
        w.icon_set(icon);
    w.ok_button_add();
    w.button_add("`Create", "Create the folder.", nullptr, nullptr);
    const U16 text = u"The folder does not exist:\r\n" + path;
    // OK was added first and answers 0, Create answers 1. Only Create goes on to folder_create,
    // whose result is returned; any other answer leaves the folder missing.
    if (w.run_w(parent, u"Error", text.c_str(), PROMPT_MISSING_FOLDER_BOX) == 1)
        return folder_create(parent, folder);
    return false;
}

bool folder_ensure_narrow(WindowBase* parent, const String& folder, Icon* icon)
{
    String wide;
    path_to_wide(folder, wide, 0);
    return folder_ensure(parent, wide, icon);
}

// Opens only a folder that exists: folder_ensure sees to it and reports its own failures, or with
// EXPLORE_NO_CREATE a missing folder ends in an error box. A blank path gives just a sound.
bool folder_explore(WindowBase* parent, const String& folder, uint32_t flags)
{
    U16 path = units_of(folder);
    if (is_blank(path)) {
        system_sound_play("SystemHand");
        return false;
    }
    if (!(flags & EXPLORE_NO_CREATE)) {
        if (!folder_ensure(parent, folder, nullptr))
            return false;
    } else if (!folder_exists_w(path.c_str())) {
        error_box(parent, u"The folder " + quoted(path) + u" does not exist.", u"Error", nullptr,
                  PROMPT_ERROR_BOX_NARROW);
        return false;
    }
    bool started = false;
    {
        // The inner block ends the wait cursor before a failure box is shown.
        WaitCursor wait;
        messages_pump_no_input();
        last_error_clear();
        // The folder's own separator at its end, as the file manager is
        // handed a folder.
        U16 target = path;
        // back() is allowed because a blank path, the empty one included, has already returned.
        if (target.back() != u'/' && target.back() != u'\\')
            target.push_back(u'/');
        started = shell_execute_w(string_of(target), String(), String(), u"explore", 1);
    }
    // The flag silences only this box; false is still returned, and the earlier checks still show
    // theirs.
    if (!started && !(flags & EXPLORE_NO_FAILURE_BOX)) {
        const U16 reason = units_of(last_error_text_w());
        error_box(parent, u"Failed to open the folder " + quoted(path) + u".\r\n\r\n" + reason, u"Error", nullptr);
    }
    return started;
}

bool folder_explore_of_file(WindowBase* parent, const String& folder, uint32_t flags)
{
    String wide;
    path_to_wide(folder, wide, 0);
    return folder_explore(parent, wide, flags);
}

// Hands the file to the shell without a verb, where folder_explore asks for "explore". An empty
// path is not handed over and goes straight to the failure box.
bool file_open(WindowBase* parent, const String& file, Icon* icon)
{
    const U16 path = units_of(file);
    bool opened = false;
    {
        WaitCursor wait;
        messages_pump_no_input();
        last_error_clear();
        opened = !path.empty() && shell_execute_w(file, String(), String(), nullptr, 1);
    }
    if (!opened) {
        const U16 reason = units_of(last_error_text_w());
        error_box(parent, u"Failed to open the file " + quoted(path) + u".\r\n\r\n" + reason, u"Error", icon);
    }
    return opened;
}

bool file_open_narrow(WindowBase* parent, const String& file, Icon* icon)
{
    String wide;
    path_to_wide(file, wide, 0);
    return file_open(parent, wide, icon);
}

void file_created_message_show(WindowBase* parent, const String& file, const char16_t* title,
                               const char16_t* message)
{
    const U16 path = units_of(file);
    U16 folder, name;
    // The result is not tested: when the path cannot be split, name and folder simply stay empty
    // in the message.
    split(path, folder, name);
    const U16 text = U16(message ? message : u"The file was created successfully.") + u"\r\n\r\nFilename: " + name +
                     u"\r\nPath: " + folder + u"\r\nSize: " + byte_size_text(file_size_w(path.c_str()));
    MessageWindow w;
    w.ok_button_add();
    w.button_add("`Open", "Open the saved file in your browser.", nullptr, nullptr);
    w.button_add("`Explore", "Open the folder where the file was saved (in File Explorer).", nullptr, nullptr);
    // OK is 0, Open is 1 and Explore is 2, by order of adding; a new button put in between would
    // shift the numbers tested below.
    const int r = w.run_w(parent, title, text.c_str(), PROMPT_FILE_CREATED_BOX);
    if (r == 1)
        file_open(parent, file, nullptr);
    else if (r == 2)
        folder_explore(parent, string_of(folder), EXPLORE_NO_CREATE);
}

void file_created_message_show_narrow(WindowBase* parent, const String& file, const char16_t* title,
                                      const char16_t* message)
{
    String wide;
    path_to_wide(file, wide, 0);
    file_created_message_show(parent, wide, title, message);
}

// Judges the export by the file itself: a negative size means failure, while an empty file of size
// 0 counts as exported. The result says nothing about whether Open or Explore worked.
bool export_result_show(WindowBase* parent, const String& file, const char16_t* message, const char16_t* title,
                        Icon* icon, double compression_percent)
{
    const U16 path = units_of(file);
    const char16_t* caption = title ? title : u"Export";
    const int64_t size = path.empty() ? -1 : file_size_w(path.c_str());
    if (size < 0) {
        error_box(parent, u"The export failed.", caption, nullptr);
        return false;
    }
    U16 folder, name;
    split(path, folder, name);
    U16 text = U16(message ? message : u"The export was successful.") + u"\r\n\r\nFilename:  " + name +
               u"\r\nFolder:  " + folder + u"\r\nSize:  " + byte_size_text(size);
    // Only the exact marker means "none": 0 and a NaN still show a line.
    if (!(compression_percent == EXPORT_NO_COMPRESSION)) {
        // 42.5 gives the line "Compression: 42.5%"; the doubled percent sign prints as one.
        const String line = String::from_format("\r\nCompression: %.1f%%", compression_percent);
        text += widen_ascii(line.data);
    }
    MessageWindow w;
    w.icon_set(icon ? icon : message_stock_icon("Save As"));
    w.ok_button_add();
    w.button_add("`Open", "Open the exported file using the associated application.", nullptr, nullptr);
    w.button_add("`Explore", "Open the folder where the file was exported in File Explorer.", nullptr, nullptr);
    const int r = w.run_w(parent, caption, text.c_str(), PROMPT_EXPORT_BOX);
    if (r == 1)
        file_open(parent, file, nullptr);
    else if (r == 2)
        folder_explore(parent, string_of(folder), EXPLORE_NO_CREATE);
    return true;
}

// Only asks and deletes nothing. The result is inverted against the name: false means go ahead,
// and every error path returns true, so a caller that tests it wrongly would delete the file on
// Cancel.
bool file_delete_confirm(WindowBase* parent, const String& file, const String& title)
{
    const U16 path = units_of(file);
    const U16 caption = units_of(title);
    U16 folder, name;
    if (!path_legal(path) || !split(path, folder, name)) {
        // The caption pointer is never null, so the default "Error" of error_box does not apply,
        // even to an empty title.
        error_box(parent, u"The filepath " + quoted(path) + u" is not legal syntax.", caption.c_str(), nullptr);
        return true;
    }
    U16 text = u"Do you want to delete this file?\r\n\r\nFilename: " + name + u"\r\nFolder: " + folder;
    FileInfoW info;
    // Date and size are extras. If they cannot be read but the path exists, the question is still
    // asked without them; only a missing path ends here.
    if (file_info_w(path.c_str(), &info, false)) {
        String when;
        info.last_write.to_datetime().format_w(when, locale_datetime_pattern().data);
        text += u"\r\nDate modified: " + units_of(when) + u"\r\nSize: " + byte_size_text(int64_t(info.size));
    } else if (!path_exists_w(path.c_str())) {
        error_box(parent, u"The file " + quoted(path) + u" does not exist.", caption.c_str(), nullptr);
        return true;
    }
    MessageWindow w;
    w.ok_cancel_buttons_add();
    // OK is the first button and answers 0, the one result that permits the deletion.
    return w.run_w(parent, caption.c_str(), text.c_str(), PROMPT_DELETE_BOX) != 0;
}

} // namespace kx
