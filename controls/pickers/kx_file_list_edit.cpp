// FileListEditControl: the list of file specifications, its browse, copy
// and edit steps and their hooks. The preview report is in
// kx_file_list_preview.cpp.

#include "controls/pickers/kx_file_list_edit.h"

#include "controls/kx_button.h"
#include "controls/pickers/kx_file_edit.h"
#include "controls/windows/kx_message_window.h"
#include "core/containers/kx_vector.h"
#include "core/text/kx_codepage.h"
#include "files/io/kx_file_info.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_file_spec.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "files/paths/kx_places.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/shell/kx_file_dialog.h"
#include "system/shell/kx_shell.h"
#include "platform/win/pf_win_types.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_menu.h"
#include "window/kx_message_box.h"
#include "window/kx_window_base.h"
#include "window/kx_window_input.h"

#include <cstring>
#include <string>

namespace kx {

namespace {

constexpr uint32_t k_first_options = 0x8420000;  // files offered among them
constexpr uint32_t k_second_options = 0x105;
constexpr uint64_t k_state_takes_drops = 0x20000000;
constexpr uint64_t k_state_captionless = 0x4000000;
constexpr uint32_t k_button_option_small = 64;
// Set at the end of the constructor and cleared by browse_button_setup, so the Browse button
// changes from its small form to the captioned one at most once.
constexpr uint32_t k_browse_not_set_up = 0x2000000;
// These are the picker's flags, 64 + 32 + 16 + 8 + 2, where 8 means no validation. The file dialog
// reads bit 8 differently, so the value must pass through file_dialog_flags_of first.
constexpr uint32_t k_dialog_flags = 122; // several files, no validation, full paths, CR LF, not recent

// The length is in bytes and is halved to get UTF-16 units; a String without a buffer becomes an
// empty string.
std::u16string u16(const String& w) { return std::u16string(w.data_w() ? w.data_w() : u"", size_t(w.length / 2)); }

String wide_of(const std::u16string& u)
{
    String w;
    w.set_w(u.data(), int(u.size()));
    return w;
}

// Leaves line ends out on purpose of its use in browse: there trailing blanks are dropped, but a
// closing line break must survive because it decides whether a new one is added.
bool is_blank_unit(char16_t c) { return c == u' ' || c == u'\t'; }

// Unlike is_blank_unit this strips line ends too. For text that is all blank the first loop
// empties the string, and substr(0) of that is still valid.
std::u16string trimmed(std::u16string s)
{
    const auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    while (!s.empty() && blank(s.back()))
        s.pop_back();
    size_t a = 0;
    while (a < s.size() && blank(s[a]))
        ++a;
    return s.substr(a);
}

String program_folder()
{
    String folder = app_file_path_w();
    if (folder.length > 0)
        path_remove_filename_w(folder);
    return folder;
}

} // namespace

// Sets up a multiline field without word wrap, so that each specification keeps its own line, and
// adds a small Browse button without a caption. That button must be the first feature button,
// because browse_button_setup later fetches it by index 0.
FileListEditControl::FileListEditControl()
{
    multiline_set(true);
    word_wrap_set(false);
    limit_set(0x100000);
    options |= k_first_options;
    options2 |= k_second_options;
    flags_set(k_state_takes_drops);
    static const char16_t cue[] = u"Drop or paste files here, or click Browse.";
    cue_text.set_w(cue, int(std::char_traits<char16_t>::length(cue)));
    // The cue was stored as UTF-16 just above, so this flag has to go with it.
    cue_text_wide = 1;
    drop_mode = 4;
    ButtonControl* b = feature_button_add("", PICKER_COMMAND_BROWSE,
                                          "Browse the hard drive for one or more files to add to the list.", 512,
                                          picker_icon_browse(), nullptr);
    if (b) {
        b->tips_set("Browse", "Browse the hard drive for one or more files to add to the list.", nullptr, 0);
        b->flags_set(k_state_captionless);
        b->button_flags |= k_button_option_small;
    }
    options |= k_browse_not_set_up;
}

// ===== Set-up =====

void FileListEditControl::title_set(const char* text)
{
    title.set(text ? text : "", text ? int(std::strlen(text)) : 0);
    // The UTF-16 twin is derived from the 8-bit title, so it comes second. browse gives the 8-bit
    // one to its own chooser and the wide one to the file dialog; assigning one member directly
    // would leave the other stale.
    title_w = picker_widen_path(title, code_page());
}

// Both forms matter: resolve uses the 8-bit folder for an 8-bit control, while browse and dropped
// files use the UTF-16 one. A null folder clears both.
void FileListEditControl::base_folder_set(const char* folder)
{
    base_folder.set(folder ? folder : "", folder ? int(std::strlen(folder)) : 0);
    base_folder_w = picker_widen_path(base_folder, code_page());
}

ButtonControl* FileListEditControl::copy_button_add()
{
    return feature_button_add("Copy Files", PICKER_COMMAND_COPY, "Copy all of the specified files to another directory.",
                              10, picker_icon_copy(), nullptr);
}

ButtonControl* FileListEditControl::edit_button_add()
{
    // The option also makes context_menu_build offer "Edit files", so the button and the menu item
    // arrive together.
    list_options |= FILE_LIST_EDIT;
    return feature_button_add("Edit Files", PICKER_COMMAND_EDIT, "Open each file in its default editor.", 10,
                              picker_icon_edit(), nullptr);
}

ButtonControl* FileListEditControl::preview_button_add()
{
    // As with the edit button, the option switches on the matching item of the context menu.
    list_options |= FILE_LIST_PREVIEW;
    return feature_button_add("Preview List", FILE_LIST_COMMAND_PREVIEW,
                              "Display the final list of files.  This is useful when using wildcards.", 10,
                              picker_icon_preview(), nullptr);
}

void FileListEditControl::browse_button_setup()
{
    if (!(options & k_browse_not_set_up))
        return;
    // Cleared before the button is looked up, so a control without one is not tried again on the
    // next call.
    options &= ~k_browse_not_set_up;
    ButtonControl* b = feature_button_get(0);
    if (!b)
        return;
    b->text_set("Browse");
    b->flag_put(k_state_captionless, false);
    b->button_flags &= ~k_button_option_small;
    b->focusable_set(true);
    // A control with no parent is not laid out here; only its button's state changes.
    if (parent_get())
        relayout(0);
}

void FileListEditControl::feature_buttons_add()
{
    browse_button_setup();
    ButtonControl* copy = copy_button_add();
    // The Copy Files tool comes with the dialog kit: until then its button
    // shows but cannot be pressed.
    if (copy && !dialog_slots().files_copy)
        copy->enabled_set(false);
    edit_button_add();
    preview_button_add();
    menu_button_add();
    feature_buttons_update();
}

// ===== Hooks' defaults =====

void FileListEditControl::prepare()
{
    // The hook is optional: a parent that does not derive from FileListWindowHooks, or no parent
    // at all, makes the cast null and nothing happens. Callers test that the control is still
    // alive afterwards, because the window's code may have destroyed it.
    if (auto* w = dynamic_cast<FileListWindowHooks*>(parent_get()))
        w->file_list_prepare(this);
}

// ===== Resolving =====

void FileListEditControl::resolve(std::vector<std::u16string>& list, std::u16string& warnings, uint64_t* total_size)
{
    resolve_before();
    Vector<String> found;
    String failure;
    uint64_t size = 0;
    const int flags = int(resolver_options);
    if (wide()) {
        const std::u16string text = units_get();
        file_spec_resolve_w(text.c_str(), found, base_folder_w, &failure, &size, flags);
        warnings = u16(failure);
    } else {
        const String text = text_raw_get();
        const std::string bytes(text.data ? text.data : "", size_t(text.length));
        file_spec_resolve(bytes.c_str(), found, base_folder, &failure, &size, flags);
        warnings = u16(picker_widen_path(failure, code_page()));
    }
    // The caller's old entries are dropped, so the list holds only this run's results.
    list.clear();
    for (int i = 0; i < found.count; ++i) {
        const String& p = *found.get(i);
        list.push_back(wide() ? u16(p) : u16(picker_widen_path(p, code_page())));
    }
    // The size is the resolver's own sum, taken before resolve_after runs, so nothing that hook
    // does is counted in it.
    if (total_size)
        *total_size = size;
    resolve_after(list);
}

// ===== Browse =====

bool FileListEditControl::browse()
{
    WindowBase* w = parent_get();
    if (flag_test(CONTROL_DISABLED) || (options & EDIT_READ_ONLY) || !w)
        return false;
    // Hooks and dialogs run other code that may destroy this control. Each such call is followed
    // by a test of self, and no member may be touched once it reports the control gone.
    const ControlRef self(this);
    prepare();
    if (!self.alive())
        return false;
    // A copy goes to the hook, so an edited folder changes where this browse starts and leaves the
    // control's base folder alone.
    String folder = base_folder_w;
    if (browse_before(folder) || !self.alive())
        return false;
    std::u16string start = u16(folder);
    if (start.empty()) {
        // The first line's folder.
        const std::u16string text = units_get();
        std::u16string line = text.substr(0, text.find_first_of(u"\r\n"));
        line = trimmed(line);
        const size_t slash = line.find_last_of(u"/\\");
        start = slash == std::u16string::npos ? std::u16string() : line.substr(0, slash);
    }
    // A closing separator makes the path name the folder itself, with no last part that could be
    // read as a file name.
    if (!start.empty() && start.back() != u'/' && start.back() != u'\\')
        start += u'/';

    std::vector<std::u16string> chosen;
    if (browser == FILE_LIST_BROWSER_OWN) {
        const DialogSlots& slots = dialog_slots();
        if (!slots.files_choose)
            return false;
        FilesChooseRequest request;
        request.parent = w;
        request.folder = start;
        request.title = title.length > 0 ? title.data : nullptr;
        request.multiple = true;
        // The chooser is asked first and self tested second, so a choice made while the control
        // was destroyed is dropped.
        if (!slots.files_choose(request) || !self.alive())
            return false;
        chosen = request.paths;
    } else {
        std::u16string filter_text;
        // The UTF-16 filter wins; the 8-bit one is widened with the control's code page only when
        // there is no other.
        if (filter_w)
            filter_text = filter_w;
        else if (filter && *filter)
            {
            String f;
            f.set(filter, int(std::strlen(filter)));
            filter_text = u16(picker_widen_path(f, code_page()));
        }
        if (auto* hooks = dynamic_cast<FileListWindowHooks*>(w)) {
            if (hooks->file_list_browse(this, wide_of(start), wide_of(filter_text), String()) || !self.alive())
                return false;
        }
        // The path goes both ways: it carries the starting folder into the dialog and comes back
        // holding the chosen files.
        String path = wide_of(start);
        const std::u16string caption = title_w.length > 0 ? u16(title_w) : std::u16string(u"Choose File");
        if (!file_dialog_w(w->hwnd_get(), file_dialog_flags_of(k_dialog_flags), path, picker_filter_pair(filter_text), String(),
                           wide_of(caption)) ||
            !self.alive())
            return false;
        // One path a line.
        const std::u16string all = u16(path);
        size_t at = 0;
        // Splits at each CR or LF and drops empty pieces, so CR LF counts as one break. With
        // "a\r\nb" the pieces are "a", an empty one between CR and LF, and "b"; then at becomes 5,
        // past the size of 4, and the loop ends.
        while (at <= all.size()) {
            size_t end = all.find_first_of(u"\r\n", at);
            if (end == std::u16string::npos)
                end = all.size();
            if (end > at)
                chosen.push_back(all.substr(at, end - at));
            at = end + 1;
        }
    }
    if (chosen.empty() || browse_after(chosen) || !self.alive())
        return false;
    if ((list_options & FILE_LIST_RELATIVE) && base_folder_w.length > 0) {
        // Asked again because the dialog may have been open for a while: the window can bring the
        // base folder up to date before paths are made relative to it.
        prepare();
        if (!self.alive())
            return false;
        for (std::u16string& p : chosen) {
            String s = wide_of(p);
            (void)path_make_relative_w(s, base_folder_w);
            p = u16(s);
        }
    }
    std::u16string result;
    // The break goes between paths and not after the last; the append branch below adds its own
    // closing line end.
    for (size_t i = 0; i < chosen.size(); ++i)
        result += (i ? u"\r\n" : u"") + chosen[i];

    // The text is built in UTF-16 but must be inserted in the control's storage: as it is for a
    // wide control, else narrowed with the code page, with "?" for what that page cannot hold.
    auto stored = [&](const std::u16string& u) {
        if (wide())
            return wide_of(u);
        String narrow;
        (void)wide_to_multibyte(u.data(), int(u.size()), narrow, code_page(), "?", 0);
        return narrow;
    };
    // A selection is replaced by the chosen paths alone. Without one the paths join the end of the
    // list.
    if (has_ordinary_selection()) {
        (void)text_insert_by_mode(stored(result), 0);
    } else {
        // The old text is part of what is inserted, so this relies on mode 2 replacing the whole
        // text. "a.txt" followed by blanks, with "b.txt" chosen, becomes "a.txt\r\nb.txt\n"; the
        // closing line end lets the next browse append without adding a break.
        std::u16string all = units_get();
        while (!all.empty() && is_blank_unit(all.back()))
            all.pop_back();
        if (!all.empty() && all.back() != u'\r' && all.back() != u'\n')
            all += u"\r\n";
        all += result + u"\n";
        (void)text_insert_by_mode(stored(all), 2);
    }
    // The insertion has already happened, so the browse counts as done even if the control did not
    // outlive it; only the focus step is skipped.
    if (!self.alive())
        return true;
    focus_set(true);
    return true;
}

// ===== Copy and edit =====

bool FileListEditControl::copy_files()
{
    WindowBase* w = parent_get();
    if (!w)
        return false;
    const ControlRef self(this);
    prepare();
    if (!self.alive() || copy_before() || !self.alive())
        return false;
    std::vector<std::u16string> list;
    std::u16string warnings;
    resolve(list, warnings, nullptr);
    // True from copy_run means the copying has been taken over, so the dialog kit is not asked.
    if (!self.alive() || copy_run(list))
        return true;
    const DialogSlots& slots = dialog_slots();
    if (!slots.files_copy)
        return false;
    Vector<String> files;
    for (const std::u16string& path : list) {
        String p;
        p.set_w(path.data(), int(path.size()));
        // Inserting at the current count appends, which keeps the order of the resolved list.
        files.insert(files.count, p);
    }
    String problems;
    if (!warnings.empty())
        problems.set_w(warnings.data(), int(warnings.size()));
    (void)slots.files_copy(w, files, warnings.empty() ? nullptr : &problems, String());
    // The outcome of the copy itself is not passed on: true says only that the kit was called.
    return true;
}

void FileListEditControl::message(const char16_t* title_text, const std::u16string& text)
{
    message_box_w(title_text, text.c_str(), MESSAGE_BOX_ERROR, window_nearest(), picker_icon_edit());
}

bool FileListEditControl::file_open_for_edit(const std::u16string& path)
{
    const String folder = program_folder();
    const String p = wide_of(path);
    return shell_edit_w(p, folder) || shell_open_in_w(p, folder, PF_SW_SHOWNORMAL);
}

bool FileListEditControl::create_offer(const std::u16string& text)
{
    MessageWindow m;
    m.ok_button_add();
    m.button_add("Create", "Create the file.  It will be empty.", picker_icon_file(), nullptr);
    const std::u16string body = u"The file \"" + text + u"\" does not exist.";
    // 1 stands for Create, the button added after OK, so the order of the two add calls and this
    // number belong together.
    return m.run_w(window_nearest(), u"Edit Files", body.c_str(), MESSAGE_ICON_WARNING) == 1;
}

// Resolves the list and, if it holds files, opens them. An empty list leads either to the offer to
// create the one missing file or to a message with the resolver's warnings.
bool FileListEditControl::edit_files()
{
    const ControlRef self(this);
    if (edit_before() || !self.alive())
        return false;
    if (text_is_blank()) {
        message(u"Edit Files", u"No files have been specified.");
        return false;
    }
    std::vector<std::u16string> list;
    std::u16string warnings;
    resolve(list, warnings, nullptr);
    if (!self.alive())
        return false;
    if (!list.empty()) {
        // True from edit_run means the hook has dealt with the list, so the files are not opened a
        // second time.
        if (edit_run(list) || !self.alive())
            return true;
        // Failures are not reported: each file the desktop can open opens.
        for (const std::u16string& p : list)
            (void)file_open_for_edit(p);
        return true;
    }
    warnings = trimmed(warnings);
    const std::u16string text = trimmed(units_get());
    // A single line of warning means a single problem, here taken as the one named file being
    // missing.
    const bool one_warning = !warnings.empty() && warnings.find_first_of(u"\r\n") == std::u16string::npos;
    // The offer is made only when the text can be one plain file name: "notes.txt" qualifies,
    // while "*.txt" or two lines do not, since neither says which file to create.
    if ((list_options & FILE_LIST_CREATE) && one_warning && !text.empty() &&
        text.find_first_of(u"\r\n*?") == std::u16string::npos) {
        if (!create_offer(text) || !self.alive())
            return false;
        String path = wide_of(text);
        // A relative name is placed in the base folder, where the resolver will look for it on the
        // second pass.
        if (!path_is_absolute_w(path))
            (void)path_make_absolute_w(path, base_folder_w);
        const int code = file_write_w(path.data_w(), "", 0);
        if (code != 0) {
            message(u"Edit Files", u"Failed to create the file.\r\n\r\n" + u16(picker_widen_path(file_error_string(code), 0)));
            return false;
        }
        // Starts over now that the file exists, so edit_before and the resolver run again and the
        // new file is opened by the same steps as any other.
        return edit_files();
    }
    message(u"Edit Files", warnings.empty() ? std::u16string(u"No files have been specified.") : warnings);
    return false;
}

// ===== Menu, keys, drops =====

bool FileListEditControl::context_menu_build(Menu& menu, uint32_t source, Point at)
{
    if (!flag_test(CONTROL_DISABLED)) {
        menu.separator_add();
        // Browse stays visible but greyed when the field is read-only, or when its own chooser is
        // selected and not installed.
        menu.option_add("Browse for files\tCtrl+B", PICKER_COMMAND_BROWSE, picker_icon_browse(),
                        (options & EDIT_READ_ONLY) || (browser == FILE_LIST_BROWSER_OWN && !dialog_slots().files_choose)
                            ? MENU_DISABLED
                            : 0);
        if (!text_is_blank()) {
            // Copy is offered unless switched off, while edit and preview below must be switched
            // on, which their button functions do.
            if (!(list_options & FILE_LIST_NO_COPY))
                menu.option_add("Copy files", PICKER_COMMAND_COPY, picker_icon_copy(),
                                dialog_slots().files_copy ? 0 : MENU_DISABLED);
            if (list_options & FILE_LIST_EDIT)
                menu.option_add("Edit files", PICKER_COMMAND_EDIT, picker_icon_edit(), 0);
            if (list_options & FILE_LIST_PREVIEW)
                menu.option_add("Preview list", FILE_LIST_COMMAND_PREVIEW, picker_icon_preview(), 0);
        }
    }
    // The base class comes last, so its entries follow the file commands.
    return Editbox::context_menu_build(menu, source, at);
}

// True means that the command was recognised, not that it succeeded; the actions report their own
// failures, and other ids go on to the edit box.
bool FileListEditControl::menu_command(int id)
{
    switch (id) {
    case FILE_LIST_COMMAND_PREVIEW: preview(); return true;
    case PICKER_COMMAND_EDIT: (void)edit_files(); return true;
    case PICKER_COMMAND_COPY: (void)copy_files(); return true;
    case PICKER_COMMAND_BROWSE: (void)browse(); return true;
    default: return Editbox::menu_command(id);
    }
}

bool FileListEditControl::key_down(uint32_t key, uint32_t modifiers)
{
    // Ctrl must be the only one of the three modifiers held, so Ctrl+Shift+B still reaches the
    // edit box.
    if ((key == 'B' || key == 'b') && (modifiers & (KEY_MOD_SHIFT | KEY_MOD_CTRL | KEY_MOD_ALT)) == KEY_MOD_CTRL) {
        (void)browse();
        return true;
    }
    return Editbox::key_down(key, modifiers);
}

bool FileListEditControl::files_dropped_w(const DropDescription& drop, const Vector<String>& paths)
{
    if (!(list_options & FILE_LIST_RELATIVE) || base_folder_w.length == 0)
        return Editbox::files_dropped_w(drop, paths);
    Vector<String> relative;
    for (int i = 0; i < paths.count; ++i) {
        String p = *paths.get(i);
        // Folders keep the path they were dropped with; only other paths are made relative to the
        // base folder. The incoming vector is const, so the changes go into a copy.
        if (!folder_exists_w(p.data_w() ? p.data_w() : u""))
            (void)path_make_relative_w(p, base_folder_w);
        relative.add(p);
    }
    return Editbox::files_dropped_w(drop, relative);
}

bool FileListEditControl::files_paste()
{
    // The window prepares the control only when files are about to arrive, so pasting anything
    // else does not trigger the hook.
    if (clipboard_has_files()) {
        const ControlRef self(this);
        prepare();
        // The control is gone, so the base class must not be called on it; true reports the paste
        // as handled.
        if (!self.alive())
            return true;
    }
    return Editbox::files_paste();
}

// Files on the clipboard count as well as whatever the edit box itself accepts.
bool FileListEditControl::paste_available() { return clipboard_has_files() || Editbox::paste_available(); }

bool FileListEditControl::balloon_tip_hook(BalloonTip& tip)
{
    // The control's own balloon, not one of its buttons' (which ask their
    // owner too).
    Rect own;
    tip_rect_get(own);
    // The tip is taken as the control's own only when all four edges agree with its rectangle. An
    // icon that is already set is kept, and the base class sees the tip in either case.
    if (!tip.icon && tip.control_rect.left == own.left && tip.control_rect.top == own.top &&
        tip.control_rect.right == own.right && tip.control_rect.bottom == own.bottom)
        tip.icon = picker_icon_file();
    return Editbox::balloon_tip_hook(tip);
}

} // namespace kx
