// The file picker: members, setters, browsing, path resolution, validation,
// drops and pastes, the context menu and the settings.

#include "controls/pickers/kx_file_edit.h"

#include "controls/kx_button.h"
#include "controls/pickers/kx_picker_slots.h"
#include "core/text/kx_codepage.h"
#include "core/values/kx_serializer.h"
#include "files/io/kx_file_info.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_file_spec.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "files/paths/kx_places.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/shell/kx_file_dialog.h"
#include "window/kx_menu.h"
#include "window/kx_message_box.h"
#include "window/kx_window_input.h"
#include "window/kx_stock_images.h"
#include "window/kx_window_base.h"

#include <cstring>
#include <string>

namespace kx {

// ===== Stock pictures =====

namespace {

// Which stock picture each picker icon is: the framework's choice.
constexpr int k_image_browse = 2074; // save-as folder
constexpr int k_image_file = 2064;
constexpr int k_image_folder = 2074;
constexpr int k_image_copy = 2073;
constexpr int k_image_delete = 2072;
constexpr int k_image_edit = 2066;
constexpr int k_image_preview = 2064;

// A String counts bytes, and a UTF-16 unit takes two, so the length is halved here. A null buffer
// gives an empty string.
std::u16string u16(const String& w)
{
    return std::u16string(w.data_w() ? w.data_w() : u"", size_t(w.length / 2));
}

String wide_of(const std::u16string& u)
{
    String s;
    s.set_w(u.data(), int(u.size()));
    return s;
}

bool is_blank_unit(char16_t c) { return c == u' ' || c == u'\r' || c == u'\n' || c == u'\t'; }
bool is_separator(char16_t c) { return c == u'/' || c == u'\\'; }

std::string narrow_std(const String& s) { return std::string(s.data ? s.data : "", size_t(s.length)); }

// Gives -1 for a character that is not a hex digit, which lets the URL decoder leave a stray '%'
// in place.
int hex_value(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

} // namespace

// Only the bits listed in the mask pass through; the picker's other flags do not reach the dialog.
// The must-exist bit is added when neither saving nor the no-validation bit is set.
uint32_t file_dialog_flags_of(uint32_t picker_flags)
{
    // Bit 8 asks for no validation of the typed name; an open dialog
    // without it takes only a file that exists.
    uint32_t flags = picker_flags & (FILE_DIALOG_SAVE | FILE_DIALOG_MULTIPLE | FILE_DIALOG_CREATE |
                                     FILE_DIALOG_FULL_PATHS | FILE_DIALOG_CRLF | FILE_DIALOG_NOT_RECENT);
    if (!(picker_flags & FILE_EDIT_DIALOG_NO_VALIDATION) && !(picker_flags & FILE_DIALOG_SAVE))
        flags |= FILE_DIALOG_MUST_EXIST;
    return flags;
}

Icon* picker_icon_browse() { return stock_image(k_image_browse); }
Icon* picker_icon_file() { return stock_image(k_image_file); }
Icon* picker_icon_folder() { return stock_image(k_image_folder); }
Icon* picker_icon_copy() { return stock_image(k_image_copy); }
Icon* picker_icon_delete() { return stock_image(k_image_delete); }
Icon* picker_icon_edit() { return stock_image(k_image_edit); }
Icon* picker_icon_preview() { return stock_image(k_image_preview); }

// ===== Path helpers =====

String picker_trim_w(const String& s)
{
    std::u16string u = u16(s);
    size_t a = 0, b = u.size();
    while (a < b && is_blank_unit(u[a]))
        ++a;
    while (b > a && is_blank_unit(u[b - 1]))
        --b;
    return wide_of(u.substr(a, b - a));
}

String picker_file_url_to_path(const String& url_w)
{
    std::u16string u = u16(url_w);
    // The prefix is recognised in all lower or all upper case. Any other text is returned
    // untouched, so ordinary paths can be passed through this function too.
    if (u.size() < 5 || !(u.compare(0, 5, u"file:") == 0 || u.compare(0, 5, u"FILE:") == 0))
        return url_w;
    u.erase(0, 5);
    size_t slashes = 0;
    while (slashes < u.size() && u[slashes] == u'/')
        ++slashes;
    u.erase(0, slashes);
    // The escapes are bytes of UTF-8; everything else stays as it is.
    std::string bytes;
    std::u16string out;
    // Escaped bytes are gathered until a plain character or the end of the text, because one
    // character may span several escapes. "%C3%A9" collects the bytes C3 and A9, which convert
    // together to one letter; converted one at a time, neither is valid UTF-8. A run that fails to
    // convert is dropped.
    auto flush = [&]() {
        if (bytes.empty())
            return;
        String w;
        if (multibyte_to_wide(bytes.data(), int(bytes.size()), w, 65001))
            out += u16(w);
        bytes.clear();
    };
    for (size_t i = 0; i < u.size(); ++i) {
        // Both digits must lie inside the text. The '%' in "100%" or "%zz" therefore fails the
        // test and is copied as an ordinary character.
        if (u[i] == u'%' && i + 2 < u.size() + 0 && hex_value(u[i + 1]) >= 0 && hex_value(u[i + 2]) >= 0) {
            bytes += char(hex_value(u[i + 1]) * 16 + hex_value(u[i + 2]));
            i += 2;
            continue;
        }
        flush();
        out += u[i];
    }
    flush();
    // A drive ("C:") keeps its own form; anything else starts at the root.
    const bool drive = out.size() >= 2 && out[1] == u':' &&
                       ((out[0] >= u'A' && out[0] <= u'Z') || (out[0] >= u'a' && out[0] <= u'z'));
    if (!drive)
        out.insert(out.begin(), u'/');
    return wide_of(out);
}

// An empty result stands for an empty input as well as for a failed conversion, so a caller that
// must tell them apart has to look at the input's length.
String picker_widen_path(const String& path, int code_page)
{
    String out;
    if (path.length == 0)
        return out;
    if (!path_to_wide(path, out, code_page))
        out.clear();
    return out;
}

String picker_narrow_path(const String& path_w, int code_page)
{
    String out;
    if (path_w.length == 0)
        return out;
    path_to_narrow(path_w, out, code_page);
    return out;
}

// ===== Construction and setters =====

FileEditControl::FileEditControl()
{
    title_set("Choose File");
    String app = app_file_path_w();
    // Gives relative names a base from the start: the folder part of the application's path, until
    // a caller sets another one.
    if (app.length > 0) {
        path_remove_filename_w(app);
        base_folder_set_w(app);
    }
    feature_button_add("Browse", PICKER_COMMAND_BROWSE, "Choose a file from the hard drive.", 0, picker_icon_browse(),
                       nullptr);
    history_limits_set(32767, 40);
    flags_set(CONTROL_TAKES_FILE_DROPS);
    options |= EDIT_FILES_OFFERED;
    options2 |= 0x105;
}

void FileEditControl::setup(const char* filter_text, const char* extension)
{
    filter = filter_text;
    default_ext_set(extension);
    // Forgetting the browse folder makes the next browse from a blank field start in the base
    // folder.
    start_path_set("");
    dialog_flags = FILE_EDIT_DIALOG_SAVE;
}

void FileEditControl::filter_set(const char* filter_text, const char* extension)
{
    filter = filter_text;
    default_ext_set(extension);
    start_path_set("");
    dialog_flags = FILE_EDIT_DIALOG_OPEN_ANY;
}

void FileEditControl::image_filter_set(const String& folder_w)
{
    filter_w = u"Image Files (*.jpg;*.gif;*.png)";
    default_ext_clear();
    start_path_set_w(folder_w);
    dialog_flags = FILE_EDIT_DIALOG_OPEN_ANY;
}

// Null counts as an empty extension. The dialog, path_hook and validate read the wide copy, while
// the diagnostics read the narrow one, so both have to change together; writing default_ext
// directly would leave the wide copy stale.
void FileEditControl::default_ext_set(const char* extension)
{
    default_ext.set(extension ? extension : "", extension ? int(std::strlen(extension)) : 0);
    default_ext_w.clear();
    if (default_ext.length > 0)
        (void)multibyte_to_wide(default_ext.data, default_ext.length, default_ext_w, code_page());
}

void FileEditControl::default_ext_clear()
{
    default_ext.clear();
    default_ext_w.clear();
}

// The narrow and wide forms describe the same folder, and the two setters each derive one from the
// other. Going through them keeps the forms in step; browse_start_path reads the wide form, and
// value_exchange picks the one that matches the field.
void FileEditControl::start_path_set(const char* folder)
{
    browse_folder.set(folder ? folder : "", folder ? int(std::strlen(folder)) : 0);
    browse_folder_w = picker_widen_path(browse_folder, code_page());
}

void FileEditControl::start_path_set_w(const String& folder_w)
{
    browse_folder_w = folder_w;
    browse_folder = picker_narrow_path(folder_w, code_page());
}

void FileEditControl::base_folder_set(const char* folder)
{
    base_folder.set(folder ? folder : "", folder ? int(std::strlen(folder)) : 0);
    base_folder_w = picker_widen_path(base_folder, code_page());
}

// Storing the wide form as given keeps names that the field's code page cannot express. The narrow
// form made from it serves file specs, the diagnostics and full_path_get.
void FileEditControl::base_folder_set_w(const String& folder_w)
{
    base_folder_w = folder_w;
    base_folder = picker_narrow_path(folder_w, code_page());
}

void FileEditControl::title_set(const char* text)
{
    title.set(text ? text : "", text ? int(std::strlen(text)) : 0);
    title_w.clear();
    if (title.length > 0)
        (void)multibyte_to_wide(title.data, title.length, title_w, code_page());
}

void FileEditControl::path_set(const char* path)
{
    String p;
    p.set(path ? path : "", path ? int(std::strlen(path)) : 0);
    String w = picker_widen_path(p, 0);
    w.set_w(w.data_w() ? w.data_w() : u"", w.length / 2); // zero-terminated
    text_set_w(w.data_w() ? w.data_w() : u"");
}

void FileEditControl::entries_from_spec(const char* spec)
{
    Vector<String> found;
    file_spec_resolve(spec ? spec : "", found, base_folder, nullptr, nullptr, SPEC_QUIET_MISSING);
    std::vector<std::string> names;
    // Just the file name goes into the list. When an entry is chosen later, its folder comes from
    // the base folder during path resolution.
    for (int i = 0; i < found.count; ++i)
        names.push_back(narrow_std(path_filename(*found.get(i))));
    entries_replace(names);
}

void FileEditControl::fixed_set()
{
    editable_set(false);
    // The control may have no drop button, hence the test.
    if (ButtonControl* b = drop_button())
        b->enabled_set(false);
}

// ===== Text =====

String FileEditControl::text_wide_get() const
{
    // A wide field gives its text as it is. An 8-bit field is widened as a path, which also turns
    // the marked UTF-8 form back into the real name.
    if (wide())
        return text_get_wide();
    return picker_widen_path(text_raw_get(), code_page());
}

void FileEditControl::text_replace_path(const String& path_w, bool take_focus)
{
    const ControlRef self(this);
    change_begin(true);
    Vector<EditboxUndo> kept = std::move(undo_list);
    const int32_t index = undo_index;
    // Needed for an 8-bit field alone. A result that begins with PATH_UTF8_MARKER shows that the
    // name did not fit the code page, which selects the UTF-16 branch below.
    const String narrow = wide() ? String() : picker_narrow_path(path_w, code_page());
    if (wide() || (narrow.length > 0 && narrow.data[0] == PATH_UTF8_MARKER)) {
        // A name the field's code page cannot show is kept as UTF-16: the
        // marked UTF-8 form would show as stray characters.
        String z;
        z.set_w(path_w.data_w() ? path_w.data_w() : u"", path_w.length / 2);
        text_set_w(z.data_w() ? z.data_w() : u"");
    } else {
        text_set(narrow_std(narrow).c_str());
    }
    if (!self.alive())
        return;
    undo_list = std::move(kept);
    undo_index = index;
    selection_clear();
    caret_to_end();
    change_end();
    // The control is tested again because ending the change can destroy it as well. Browsing asks
    // for the focus; a dropped file leaves it where it is.
    if (self.alive() && take_focus && parent_get())
        focus_set(true);
}

// ===== Browse =====

bool FileEditControl::browse_hooks(String& path, bool after)
{
    // Returns true when the caller must stop, either because a hook took over or because the
    // control is gone. The parent window is asked first, then the control itself and its chain of
    // owners outwards, and the first hook to answer true ends the search.
    const ControlRef self(this);
    if (auto* w = dynamic_cast<FilePickerWindowHooks*>(parent_get())) {
        if (after ? w->file_browse_after(this, path) : w->file_browse_before(this, path))
            return true;
    }
    for (Control* o = this; o && self.alive(); o = o->subcontrol_owner_get()) {
        if (auto* h = dynamic_cast<FilePickerOwnerHooks*>(o)) {
            if (after ? h->file_browse_after(this, path) : h->file_browse_before(this, path))
                return true;
        }
    }
    return !self.alive();
}

// Turns the current text into the path the dialog opens on. Blanks are trimmed before the
// environment variables are expanded, and the URL form is decoded last, so a variable may itself
// hold a file URL.
String FileEditControl::browse_start_path()
{
    String start;
    if (wide()) {
        start = text_get_wide();
    } else {
        // 8-bit text: trimmed, then widened as a path.
        String narrow = text_raw_get();
        narrow.trim_left();
        narrow.trim_right();
        std::string bytes = narrow_std(narrow);
        size_t a = 0, b = bytes.size();
        while (a < b && is_blank_unit(char16_t(bytes[a])))
            ++a;
        while (b > a && is_blank_unit(char16_t(bytes[b - 1])))
            --b;
        String cut;
        cut.set(bytes.data() + a, int(b - a));
        start = picker_widen_path(cut, code_page());
    }
    start = picker_trim_w(start);
    (void)expand_environment_w(start);
    start = picker_file_url_to_path(start);
    std::u16string u = u16(start);
    if (u.find_first_of(u"/\\") == std::u16string::npos) {
        u.clear();
    } else if (u.find_first_of(u"*?") != std::u16string::npos) {
        u.erase(u.find_last_of(u"/\\") + 1);
    }
    bool blank = true;
    for (char16_t c : u)
        if (!is_blank_unit(c))
            blank = false;
    if (blank) {
        // The folder of the last browse wins over the base folder. The added slash marks the text
        // as a folder, so its last part is not taken for a file name.
        u = u16(browse_folder_w);
        if (u.empty())
            u = u16(base_folder_w);
        if (!u.empty() && !is_separator(u.back()))
            u += u'/';
    }
    return wide_of(u);
}

String FileEditControl::browse_filter()
{
    std::u16string text;
    // The wide filter takes precedence over the narrow one. With neither set, or when the
    // conversion fails, the text stays empty and picker_filter_pair supplies its "All Files"
    // entry.
    if (filter_w)
        text = filter_w;
    else if (filter && *filter) {
        String w;
        if (multibyte_to_wide(filter, int(std::strlen(filter)), w, code_page()))
            text = u16(w);
    }
    return picker_filter_pair(std::move(text));
}

// BROWSE_FORCE overrides the disabled state but not the read-only one. False covers a refusal, a
// cancelled dialog, a hook that took over and a control destroyed on the way; true means that the
// chosen path is in the field.
bool FileEditControl::browse_run(uint32_t force)
{
    if ((flag_test(CONTROL_DISABLED) && !(force & BROWSE_FORCE)) || (options & EDIT_READ_ONLY))
        return false;
    const ControlRef self(this);
    String path = browse_start_path();
    const String filter_pairs = browse_filter();
    // This runs before the dialog and may change the starting path or replace the dialog
    // altogether.
    if (browse_hooks(path, false))
        return false;
    WindowBase* w = parent_get();
    if (!file_dialog_w(w ? w->hwnd_get() : HWND(0), file_dialog_flags_of(dialog_flags), path, filter_pairs,
                       default_ext_w, title_w))
        return false;
    if (!self.alive() || browse_hooks(path, true))
        return false;
    // The folder is remembered while the path is still in the form the dialog gave. After the
    // relative step below it could no longer serve as a starting place.
    String folder = path;
    path_remove_filename_w(folder);
    start_path_set_w(folder);
    if (store_relative)
        (void)path_make_relative_w(path, base_folder_w);
    if (strip_extension && default_ext_w.length > 0) {
        String ext = default_ext_w;
        // The leading dot is removed so that a default extension of ".txt" and one of "txt"
        // compare alike.
        std::u16string e = u16(ext);
        if (!e.empty() && e[0] == u'.')
            e.erase(0, 1);
        const String ext_z = wide_of(e);
        if (path_has_extension_w(path, ext_z.data_w()))
            (void)path_remove_extension_w(path);
    }
    text_replace_path(path, true);
    if (!self.alive())
        return false;
    // Sent last, so that whoever receives the command finds the new path in the field. The parent
    // is fetched again because replacing the text may have changed it.
    if (browse_command != PICKER_COMMAND_NONE) {
        if (WindowBase* win = parent_get())
            (void)win->command_post(uint32_t(browse_command), 0);
    }
    return true;
}

// ===== Resolving =====

void FileEditControl::path_hook(FileEditControl* c, String& path)
{
    // Calls made on behalf of another control are ignored, so this control's default extension
    // does not end up on someone else's path.
    if (c != this)
        return;
    (void)expand_environment_w(path);
    // The default extension is added when the last part has none. With "txt" as the default,
    // "notes" is extended, while "notes.log" and "notes/" stay as they are.
    const std::u16string u = u16(path);
    if (default_ext_w.length > 0 && !u.empty() && !is_separator(u.back()) && path_extension_w(path).length == 0)
        path_append_extension_w(path, default_ext_w.data_w());
}

// The hooks work on the trimmed text before it is made absolute, so they see what the user typed
// and may still replace it with a relative path. The loop starts at the control itself, which is
// how its own path_hook is reached. Blank text that the hooks leave blank stays empty instead of
// becoming the base folder.
String FileEditControl::path_resolve_against(const String& base_w)
{
    String path = picker_trim_w(text_wide_get());
    const ControlRef self(this);
    if (auto* w = dynamic_cast<FilePickerWindowHooks*>(parent_get()))
        w->file_path_resolve(this, path);
    for (Control* o = this; o && self.alive(); o = o->subcontrol_owner_get())
        if (auto* h = dynamic_cast<FilePickerOwnerHooks*>(o))
            h->path_hook(this, path);
    if (path.length > 0)
        (void)path_make_absolute_w(path, base_w);
    return path;
}

String FileEditControl::path_resolve() { return path_resolve_against(base_folder_w); }

String FileEditControl::full_path_get()
{
    // Resolves against the narrow base folder, widened afresh, where path_resolve uses the stored
    // wide one. The result is narrowed with the field's code page.
    const String resolved = path_resolve_against(picker_widen_path(base_folder, code_page()));
    return picker_narrow_path(resolved, code_page());
}

// ===== Validation =====

void FileEditControl::message_at(const char16_t* text, Icon* icon)
{
    WindowBase* w = parent_get();
    if (!w)
        return;
    // The message follows the field's own text form. In the 8-bit case, a character that does not
    // convert shows as '?', which can matter for the extension quoted in a message.
    if (wide()) {
        w->control_message_show(this, text, icon);
    } else {
        String narrow;
        (void)wide_to_multibyte(text, int(std::char_traits<char16_t>::length(text)), narrow, 1252, "?", 0);
        w->control_message_show_a(this, narrow_std(narrow).c_str(), icon);
    }
}

// The tests run from general to specific and stop at the first failure, so the user sees a single
// message. Without a parent window there is nowhere to show one, and the result is false. Blank
// text is settled first, so the later tests have something to work on.
bool FileEditControl::validate(uint32_t flags)
{
    if (!parent_get())
        return false;
    Icon* icon = picker_icon_copy();
    if (text_is_blank()) {
        if (flags & FILE_VALIDATE_BLANK_OK)
            return true;
        message_at(u"The filepath cannot be left blank.", icon);
        return false;
    }
    const String full = path_resolve();
    // Flags 1 and 2 let the path hold the wildcards "*" and "?".
    if (!path_is_valid_w(int(flags & FILE_VALIDATE_SEARCH), full)) {
        message_at(u"The filepath is not legal syntax.", icon);
        return false;
    }
    if (flags & FILE_VALIDATE_ABSOLUTE) {
        // An absolute path here begins with '/' (the root), or is one of
        // the Windows forms the path rules still read.
        const String t = picker_trim_w(text_wide_get());
        const std::u16string u = u16(t);
        const bool absolute = (!u.empty() && u[0] == u'/') || (u.size() >= 2 && u[0] == u'\\' && u[1] == u'\\') ||
                              (u.size() >= 3 && u[1] == u':' && is_separator(u[2]));
        if (!absolute) {
            message_at(u"The filepath must specify a drive and folder.", icon);
            return false;
        }
    }
    // Tested on the resolved path, to which path_hook may already have added the default
    // extension, so a name typed without one can still pass.
    if ((flags & FILE_VALIDATE_EXTENSION) && !path_has_extension_w(full, default_ext_w.data_w() ? default_ext_w.data_w() : u"")) {
        const std::u16string m = u"The filepath must specify the \"" + u16(default_ext_w) + u"\" extension.";
        message_at(m.c_str(), icon);
        return false;
    }
    // A path that does not exist passes this test, since it is not an existing folder; whether it
    // must exist is decided next.
    if (!(flags & FILE_VALIDATE_FOLDER_OK) && folder_exists_w(full.data_w())) {
        message_at(u"You must specify a file, not a folder.", icon);
        return false;
    }
    if (flags & FILE_VALIDATE_EXISTS) {
        bool exists;
        // With wildcards permitted, the path is treated as a search, and one match is enough to
        // count as existing.
        if (flags & FILE_VALIDATE_SEARCH) {
            Vector<String> found;
            exists = file_names_find_w(full.data_w(), found, 0) > 0 || found.count > 0;
        } else {
            exists = path_exists_w(full.data_w());
        }
        if (!exists) {
            message_at(u"The file does not exist.", icon);
            return false;
        }
    }
    return true;
}

// ===== Drops and pastes =====

bool FileEditControl::files_dropped_w(const DropDescription&, const Vector<String>& paths)
{
    WindowBase* w = window_nearest();
    // An empty list is refused with the same message as one that holds several files.
    if (paths.count != 1) {
        message_box("Drop Files", "Only a single file is allowed.", MESSAGE_BOX_ERROR, w, nullptr);
        return false;
    }
    const String& item = *paths.get(0);
    if (folder_exists_w(item.data_w())) {
        message_box("Drop Files", "You can drop a file here, but not a folder.", MESSAGE_BOX_ERROR, w, nullptr);
        return false;
    }
    // Replaces the whole text and records an undo step, so a drop can be taken back.
    text_replace_path(item, false);
    return true;
}

// The result tells whether the clipboard held files, not whether one was accepted. A refused paste
// still counts as handled, because files_dropped_w has already shown its message.
bool FileEditControl::files_paste()
{
    Vector<String> paths;
    if (!clipboard_get_files(paths, CLIPBOARD_FILES_WIDE))
        return false;
    (void)files_dropped_w(DropDescription(), paths);
    return true;
}

// ===== Keys and commands =====

bool FileEditControl::key_down(uint32_t key, uint32_t modifiers)
{
    if (key == 'B' && (modifiers & (KEY_MOD_CTRL | 1 | 4)) == KEY_MOD_CTRL) {
        // The "Browse" button is the second feature button, after the
        // drop button; its command runs as a click would run it.
        ButtonControl* b = feature_button_get(1);
        // If another button sits in that place, or none, the dialog is opened directly, so the
        // shortcut does not depend on the button. The key counts as handled even when browse_run
        // refuses.
        if (b && b->command == PICKER_COMMAND_BROWSE)
            (void)feature_command(PICKER_COMMAND_BROWSE);
        else
            (void)browse_run(0);
        return true;
    }
    return HistoryComboboxControl::key_down(key, modifiers);
}

// True means that the id belongs to the picker, whatever came of the action. menu_command relies
// on this to pass just the unknown ids on to the base class.
bool FileEditControl::picker_command(int32_t id)
{
    switch (id) {
    case PICKER_COMMAND_EXPLORE: (void)explore_folder(); return true;
    case PICKER_COMMAND_EDIT: (void)edit_file(); return true;
    case PICKER_COMMAND_VIEW_LOG: (void)open_file("View Log", picker_icon_file()); return true;
    case PICKER_COMMAND_COPY: (void)copy_to_clipboard(); return true;
    case PICKER_COMMAND_BROWSE: (void)browse_run(0); return true;
    case PICKER_COMMAND_PREVIEW: (void)preview(); return true;
    case PICKER_COMMAND_DELETE: (void)delete_file(); return true;
    case PICKER_COMMAND_OPEN: (void)open_file("Open File", picker_icon_file()); return true;
    default: return false;
    }
}

bool FileEditControl::menu_command(int id)
{
    if (picker_command(id))
        return true;
    return HistoryComboboxControl::menu_command(id);
}

void FileEditControl::menu_head_add(Menu& menu) { menu.separator_add(); }

bool FileEditControl::context_menu_build(Menu& menu, uint32_t source, Point at)
{
    if (!flag_test(CONTROL_DISABLED)) {
        menu_head_add(menu);
        if (!(options & EDIT_READ_ONLY))
            menu.option_add("Browse for file\tCtrl+B", PICKER_COMMAND_BROWSE, picker_icon_browse(), 0);
        const bool blank = text_is_blank();
        // These actions need a named file. Copying is offered unless its flag forbids it, while
        // editing, opening, previewing and deleting appear only when their flags ask for them.
        if (!blank) {
            if (file_options & FILE_EDIT_EDIT)
                menu.option_add("Edit file", PICKER_COMMAND_EDIT, picker_icon_edit(), 0);
            if (file_options & FILE_EDIT_OPEN)
                menu.option_add("Open file", PICKER_COMMAND_OPEN, picker_icon_file(), 0);
            if (file_options & FILE_EDIT_PREVIEW)
                menu.option_add("Preview file", PICKER_COMMAND_PREVIEW, picker_icon_preview(), 0);
            if (!(file_options & FILE_EDIT_NO_COPY))
                menu.option_add("Copy file", PICKER_COMMAND_COPY, picker_icon_copy(), 0);
            if (file_options & FILE_EDIT_DELETE)
                menu.option_add("Delete file", PICKER_COMMAND_DELETE, picker_icon_delete(), 0);
        }
        // Exploring works without a file name as long as there is a base folder to show.
        if (!blank || base_folder.length > 0)
            menu.option_add("Explore folder", PICKER_COMMAND_EXPLORE, picker_icon_folder(), 0);
        menu_tail_add(menu);
    }
    return HistoryComboboxControl::context_menu_build(menu, source, at);
}

// ===== Diagnostics and settings =====

void FileEditControl::diagnostic_text_append(String& out)
{
    HistoryComboboxControl::diagnostic_text_append(out);
    // Writes a label, its value and a line end. An empty value still gets its line, so the layout
    // stays the same.
    auto line = [&](const char* label, const String& value) {
        out.append_bytes(label, int(std::strlen(label)));
        out.append(value);
        out.append_bytes("\r\n", 2);
    };
    line("Default dir: ", base_folder);
    line("Browse dir: ", browse_folder);
    line("Browse caption: ", title);
    line("Browse extension: ", default_ext);
}

bool FileEditControl::value_exchange(Serializer& s)
{
    const bool r = HistoryComboboxControl::value_exchange(s);
    // The remembered folder is optional and needs a settings key to hang on. Its outcome does not
    // affect the result, which is the base class's own.
    if (!(file_options & FILE_EDIT_KEEP_DIR) || settings_key_get().length == 0)
        return r;
    // The folder is stored beside the main value under a derived name: the key "Log" gives
    // "LogDir".
    const std::string key = narrow_std(settings_key_get()) + "Dir";
    if (wide()) {
        String folder = browse_folder_w;
        if (s.exchange_wide_string(key.c_str(), folder) && !s.saving) {
            // A stored folder that has gone is forgotten quietly.
            if (folder.length == 0 || folder_exists_w(folder.data_w()))
                start_path_set_w(folder);
        }
    } else {
        String folder = browse_folder;
        if (s.exchange_string(key.c_str(), folder) && !s.saving) {
            const String w = picker_widen_path(folder, code_page());
            // A failed widening gives an empty wide string, so the length is tested before the
            // folder is looked up. An empty stored folder is accepted and clears the browse
            // folder.
            if (folder.length == 0 || (w.length > 0 && folder_exists_w(w.data_w())))
                start_path_set(narrow_std(folder).c_str());
        }
    }
    return r;
}

// Builds the label and pattern list that the dialog takes, each ended by a zero unit. "Text
// (*.txt;*.log)" gives that whole label, a zero, "*.txt;*.log" and a final zero.
String picker_filter_pair(std::u16string text)
{
    if (text.empty())
        text = u"All Files (*.*)";
    std::u16string patterns = u"*.*";
    // Searching from the end picks the last pair of brackets, so a label may contain others: "Logs
    // (old) (*.log)" yields "*.log". Missing, reversed or empty brackets leave the pattern at
    // "*.*".
    const size_t open = text.rfind(u'(');
    const size_t close = text.rfind(u')');
    if (open != std::u16string::npos && close != std::u16string::npos && close > open + 1)
        patterns = text.substr(open + 1, close - open - 1);
    text += u'\0';
    text += patterns;
    text += u'\0';
    return wide_of(text);
}

} // namespace kx
