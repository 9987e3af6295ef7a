// DocumentWindow's commands and their flows: New, Open, Save, Save As,
// Close and close all, the next and previous file of a folder, a file
// dropped on the caption or pasted, and the last folder explored.

#include "folvane/document_window.h"

#include "core/text/kx_codepage.h"
#include "dialogs/kx_file_prompts.h"
#include "dialogs/kx_tree_choice_window.h"
#include "files/io/kx_file_info.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "folvane/document_text.h"
#include "folvane/welcome_panel.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/errors/kx_errors.h"
#include "system/process/kx_pump.h"
#include "system/shell/kx_file_dialog.h"
#include "system/sound/kx_sound_thread.h"
#include "window/kx_instance_sync.h"
#include "window/kx_message_box.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace kx {

namespace {

// The filter list as the file dialogs take it: the pairs up to the empty
// entry, each with its zero.
String commands_filter_of(const char16_t* list)
{
    std::u16string out;
    if (list) {
        const char16_t* p = list;
        while (*p) {
            const std::u16string entry(p);
            out += entry;
            out.push_back(0);
            p += entry.size() + 1;
        }
    }
    return wide_of_u16(out);
}

String commands_narrow_of(const String& wide)
{
    String out;
    path_to_narrow(wide, out, 0);
    return out;
}

std::string commands_bytes(const String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : ""; }

bool commands_ends_with_i(const std::u16string& s, const char16_t* tail)
{
    const std::u16string t(tail);
    if (s.size() < t.size())
        return false;
    for (size_t i = 0; i < t.size(); ++i) {
        char16_t a = s[s.size() - t.size() + i], b = t[i];
        if (a >= u'A' && a <= u'Z')
            a = char16_t(a + 32);
        if (b >= u'A' && b <= u'Z')
            b = char16_t(b + 32);
        if (a != b)
            return false;
    }
    return true;
}

} // namespace

// --- Commands ---

void DocumentWindow::command(int32_t id)
{
    switch (id) {
    case DOCUMENT_SAVE_AS:
        (void)save_as();
        return;
    case DOCUMENT_SETTINGS_SAVE:
        if (sync_message_id)
            state_save_and_sync();
        else
            (void)state_exchange(false, SYNC_STATE_SAVE);
        return;
    case DOCUMENT_LAST_REOPEN:
        if (auto_open && usage_mode == 0)
            (void)last_document_reopen();
        return;
    case DOCUMENT_NEXT_FILE:
        (void)sibling_open(+1);
        return;
    case DOCUMENT_PREVIOUS_FILE:
        (void)sibling_open(-1);
        return;
    case DOCUMENT_NEW:
        (void)document_new();
        last_document.clear();
        return;
    case DOCUMENT_OPEN:
        (void)open_command();
        return;
    case DOCUMENT_SAVE:
        (void)save();
        return;
    case DOCUMENT_CLOSE:
        document_close_command(0);
        return;
    case DOCUMENT_CLOSE_NO_ASK:
        document_close_command(1);
        return;
    case DOCUMENT_TABBED_TOGGLE:
        tabbed_toggle();
        command(DOCUMENT_SETTINGS_SAVE);
        return;
    case DOCUMENT_DETECT_CHANGES:
        if (detect_changes) {
            if (DocumentInstance* d = current_get())
                d->file_time = file_time_of(d->path);
        }
        command(DOCUMENT_SETTINGS_SAVE);
        return;
    case DOCUMENT_CHANGE_CHECK:
        current_change_check();
        return;
    case DOCUMENT_WELCOME_TOGGLE:
        invalidate();
        if (!welcome_panel_in_use() && keep_one_open && documents.count == 0)
            (void)document_new();
        welcome_panel_update();
        return;
    case DOCUMENT_WELCOME_ALPHABETIZE:
        if (documents.count == 0 && welcome_panel)
            welcome_panel->refresh(true);
        return;
    case WELCOME_OPEN_SELECTED:
        if (welcome_panel_shown()) {
            (void)welcome_selected_open();
            return;
        }
        break;
    default:
        break;
    }
    if (show_welcome && welcome_panel && welcome_panel->command(id))
        return;
    WindowBase::command(id);
}

// --- Opening ---

int DocumentWindow::open_command()
{
    if (!hwnd)
        return 1;
    String path;
    if (!open_file_choose(path, nullptr))
        return DOCUMENT_OPEN_CANCELLED;
    return open(path.data ? path.data : "", DOCUMENT_OPEN_ORDINARY);
}

bool DocumentWindow::open_file_choose(String& path, const char16_t* title)
{
    const std::u16string title_text = title ? std::u16string(title) : u"Open " + u16_of_wide(noun_title_get());
    const String title_w = wide_of_u16(title_text);
    String start = open_at_last_document && last_document.length > 0 ? last_document : last_directory;
    String chosen = path_wide_get(start);
    const String filter = commands_filter_of(file_filter);
    const String extension = wide_of_u16(default_extension ? default_extension : u"");
    for (;;) {
        if (!file_dialog_show(this, FILE_DIALOG_MUST_EXIST, chosen, filter, extension, title_w))
            return false;
        const String narrow = commands_narrow_of(chosen);
        const int open_index = document_find(narrow);
        if (open_index < 0) {
            path = narrow;
            return true;
        }
        tab_select(open_index);
        const std::u16string text = u"That " + u16_of_wide(document_noun) + u" is already open.";
        kx::message_box_w(title_text.c_str(), text.c_str(), 0, this, nullptr);
    }
}

void DocumentWindow::open_from_message(const char16_t* path)
{
    const String narrow = commands_narrow_of(wide_of_u16(path ? path : u""));
    (void)open(narrow.data ? narrow.data : "", DOCUMENT_OPEN_MESSAGE);
}

int DocumentWindow::open_path_w(const char16_t* path, int flags)
{
    const String narrow = commands_narrow_of(wide_of_u16(path ? path : u""));
    return open(narrow.data ? narrow.data : "", flags);
}

int DocumentWindow::reopen(const char* path) { return open(path, DOCUMENT_OPEN_MESSAGE); }

void DocumentWindow::document_opened(const char* path)
{
    (void)document_add(String::from_cstr(path));
    current_path_set(path);
    if (detect_changes) {
        if (DocumentInstance* d = current_get())
            d->file_time = file_time_of(d->path);
    }
    welcome_panel_update();
}

// --- New ---

bool DocumentWindow::document_new()
{
    if (!tab_bar && documents.count > 0 && !close_query(0))
        return false;
    if (new_refused())
        return false;
    const std::u16string caption = u"new " + u16_of_wide(document_noun) + u"." +
                                   std::u16string(default_extension ? default_extension : u"");
    (void)document_add(utf8_of_wide(wide_of_u16(caption)));
    if (tab_bar)
        tab_select(documents.count - 1);
    title_update();
    welcome_panel_update();
    enable_states_update();
    after_new();
    return true;
}

// --- Saving ---

bool DocumentWindow::save()
{
    const DocumentInstance* d = current_get();
    if (!d || d->path.length == 0)
        return save_as();
    const String path = d->path;
    return save_to(path.data);
}

bool DocumentWindow::save_to(const char* path)
{
    const uint8_t watching = detect_changes;
    detect_changes = 0;
    const bool ok = write_to(path);
    detect_changes = watching;
    if (ok && detect_changes) {
        if (DocumentInstance* d = current_get())
            d->file_time = file_time_of(String::from_cstr(path));
    }
    return ok;
}

bool DocumentWindow::path_prepare(const char* path)
{
    const String wide = path_wide_get(String::from_cstr(path));
    if (wide.length == 0)
        return false;
    (void)create_parent_folders_w(wide.data_w());
    // Read-only and hidden (0x1, 0x2) would keep the write out.
    if (path_exists_w(wide.data_w()))
        (void)file_attributes_clear_w(wide.data_w(), 0x3);
    return false;
}

bool DocumentWindow::save_as()
{
    const int index = current_index_get();
    DocumentInstance* d = current_get();
    if (!d) {
        (void)system_sound_play("SystemHand");
        return false;
    }
    const String title_w = wide_of_u16(u"Save " + u16_of_wide(noun_title_get()));
    String chosen = path_wide_get(d->path.length > 0 ? d->path : last_directory);
    const String filter = commands_filter_of(file_filter);
    const String extension = wide_of_u16(default_extension ? default_extension : u"");
    String narrow;
    for (;;) {
        if (!file_dialog_show(this, FILE_DIALOG_SAVE, chosen, filter, extension, title_w))
            return false;
        narrow = commands_narrow_of(chosen);
        bool elsewhere = false;
        for (int i = 0; i < documents.count; ++i)
            if (i != index && path_equals(documents.get(i)->path, narrow))
                elsewhere = true;
        if (!elsewhere)
            break;
        kx::message_box_w(u"Error", u"You can't save to that file, it is open in another tab.", 0, this, nullptr);
    }
    if (!save_to(narrow.data))
        return false;
    d = documents.get(index);
    const String previous = d ? d->path : String();
    current_path_set(narrow.data);
    if (record_history)
        history_add(previous);
    if (tab_bar) {
        tab_caption_set(index, tab_caption_of(narrow));
        tab_bar->relayout(0);
    }
    return true;
}

// --- Closing ---

bool DocumentWindow::close_query(int flags)
{
    if (documents.count == 0)
        return true;
    if (flags & 8)
        return !documents_close_all(flags & ~8);
    const int index = current_index_get();
    if (!documents.get(index))
        return true;
    if (current_is_modified()) {
        if (minimized_get())
            (void)minimized_set(false, 0);
        // No outside-change question while this one is open; the time comes
        // back when the document stays open.
        const DateTime kept = documents.get(index)->file_time;
        documents.get(index)->file_time = DateTime();
        const std::u16string name = u16_of_wide(path_filename_w(path_wide_get(documents.get(index)->path)));
        const std::u16string text = u"Save changes to " +
                                    (name.empty() ? u"the " + u16_of_wide(document_noun) : name) + u"?";
        const int answer = message_box_yes_no_cancel_w(u"Close", text.c_str(), 0, this, nullptr);
        const auto time_restore = [&] {
            if (DocumentInstance* d = documents.get(index))
                d->file_time = kept;
        };
        if (answer != 0 && answer != 1) {
            time_restore();
            return false;
        }
        if (answer == 1 && !save()) {
            time_restore();
            return false;
        }
    }
    document_close_current();
    return true;
}

void DocumentWindow::document_close_current()
{
    const int index = current_index_get();
    DocumentInstance* d = documents.get(index);
    if (!d)
        return;
    combobox_texts_remember();
    before_close();
    d = documents.get(index);
    if (!d)
        return;
    if (record_history)
        history_add(d->path);
    document_remove(index, d);
    title_update();
    invalidate();
    welcome_panel_update();
    after_close();
    enable_states_update();
}

void DocumentWindow::document_close_command(int flags)
{
    if (flags & 1)
        document_close_current();
    else if (!close_query(0))
        return;
    last_document.clear();
    if (documents.count > 0)
        return;
    if (destroy_when_empty) {
        (void)destroy(CLOSE_DEFERRED);
        return;
    }
    if (keep_one_open && !tab_bar && !welcome_panel_in_use() && !(flags & 16))
        (void)document_new();
}

bool DocumentWindow::documents_close_all(int flags)
{
    if (!tab_bar)
        return !close_query(flags);
    while (documents.count > 0) {
        const int before = documents.count;
        tab_select(0);
        (void)messages_pump_no_input();
        if (!close_query(flags))
            return true;
        (void)messages_pump_no_input();
        // A document that would not go ends the walk instead of looping.
        if (documents.count >= before)
            return true;
    }
    return false;
}

// --- Next and previous file ---

bool DocumentWindow::sibling_open(int step)
{
    const DocumentInstance* d = current_get();
    if (!d || d->path.length == 0)
        return false;
    const std::string current = commands_bytes(d->path);
    const String wide = path_wide_get(d->path);
    const std::u16string folder = u16_of_wide(path_parent_w(wide));
    const std::u16string extension = u16_of_wide(path_extension_dot_w(wide));
    const std::u16string pattern = folder + u"/*" + extension;
    // Which extensions are siblings: a three-letter one alone (the
    // pattern also lets longer ones through), and .htm beside .html.
    std::vector<std::u16string> patterns{pattern};
    const bool three_letters = extension.size() == 4;
    if (commands_ends_with_i(pattern, u".html"))
        patterns.push_back(folder + u"/*" + extension.substr(0, extension.size() - 1));
    std::vector<std::string> names;
    for (const std::u16string& p : patterns) {
        Vector<String> found;
        (void)file_names_find_w(p.c_str(), found, 4 | WALK_NAMES_ONLY);
        for (int i = 0; i < found.count; ++i) {
            const std::u16string name = u16_of_wide(*found.get(i));
            if (three_letters && &p == &patterns.front() &&
                (name.size() < 4 || name[name.size() - 4] != u'.'))
                continue;
            const String narrow = commands_narrow_of(wide_of_u16(folder + u"/" + name));
            names.push_back(commands_bytes(narrow));
        }
    }
    // ASCII letters folded, as `LC_ALL=C sort -f` orders names, equal
    // folded texts in exact order: each name's folded form is made once,
    // and the pairs compare as bytes.
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(names.size());
    for (std::string& n : names) {
        std::string key = n;
        for (char& c : key)
            if (c >= 'a' && c <= 'z')
                c = char(c - 32);
        keyed.emplace_back(std::move(key), std::move(n));
    }
    std::sort(keyed.begin(), keyed.end());
    names.clear();
    for (auto& k : keyed)
        if (names.empty() || names.back() != k.second)
            names.push_back(std::move(k.second));
    const auto it = std::find(names.begin(), names.end(), current);
    if (it == names.end())
        return false;
    const int count = int(names.size());
    int next = 0;
    if (count >= 2) {
        next = (int(it - names.begin()) + step) % count;
        if (next < 0)
            next += count;
    }
    return open(names[size_t(next)].c_str(), DOCUMENT_OPEN_ORDINARY) == 0;
}

// --- Drops, pastes, the last folder ---

bool DocumentWindow::caption_drop(Point, const Vector<String>& paths)
{
    if (paths.count > 1) {
        kx::message_box_w(u"Drag And Drop", u"Only one file can be dropped on the window caption.", 0, this, nullptr);
        return true;
    }
    if (paths.count == 0)
        return false;
    const String& wide = *paths.get(0);
    if (folder_exists_w(wide.data_w())) {
        kx::message_box_w(u"Drag And Drop", u"Only a file can be dropped on the window caption, not a folder.", 0, this,
                      nullptr);
        return true;
    }
    (void)open_path_w(wide.data_w(), DOCUMENT_OPEN_ORDINARY);
    return true;
}

bool DocumentWindow::clipboard_file_open()
{
    Vector<String> files;
    if (!clipboard_get_files(files, CLIPBOARD_FILES_WIDE) || files.count != 1)
        return true;
    const String& wide = *files.get(0);
    // A folder is no file to open.
    if (folder_exists_w(wide.data_w()))
        return true;
    const std::u16string extension = u16_of_wide(path_extension_w(wide));
    const std::u16string wanted = default_extension ? default_extension : u"";
    bool same = extension.size() == wanted.size();
    for (size_t i = 0; same && i < wanted.size(); ++i) {
        char16_t a = extension[i], b = wanted[i];
        if (a >= u'A' && a <= u'Z')
            a = char16_t(a + 32);
        if (b >= u'A' && b <= u'Z')
            b = char16_t(b + 32);
        same = a == b;
    }
    if (paste_any_extension || same)
        (void)open_path_w(wide.data_w(), DOCUMENT_OPEN_ORDINARY);
    return true;
}

void DocumentWindow::last_folder_explore()
{
    if (documents.count == 0 || last_directory.length == 0)
        return;
    const String folder = path_wide_get(last_directory);
    if (folder_explore(this, folder, EXPLORE_NO_CREATE | EXPLORE_NO_FAILURE_BOX))
        return;
    const std::u16string text = u"Failed to explore folder \"" + u16_of_wide(folder) + u"\".\r\n\r\n" +
                                u16_of_wide(last_error_text_w());
    kx::message_box_w(u"Error", text.c_str(), 0, this, nullptr);
}

} // namespace kx
