/*
 * Shows a dialog in which skins and interface fonts are tried out live, and brings the earlier
 * look back when the user does not confirm. The window records the current skin, faces and font
 * size when it is constructed; skins_prepare must then find at least one skin before run builds,
 * fills and shows the controls. From there each new selection in the list or the font drop-down is
 * applied at once, except while the loading flag is set during filling. When the prompt loop ends
 * with a result other than OK, restore puts the recorded state back, and it acts only once. The
 * menu command and the first-run choice share this sequence through browser_run.
 */
#include "dialogs/interface/kx_skin_browser.h"

#include "controls/combo/kx_combobox.h"
#include "controls/kx_text_control.h"
#include "controls/list/kx_listbox.h"
#include "dialogs/interface/kx_framework_hook.h"
#include "dialogs/kx_prompt_windows.h"
#include "draw/kx_interface_menu.h"
#include "draw/kx_skin.h"
#include "files/io/kx_file.h"
#include "files/paths/kx_narrow_path.h"
#include "system/config/kx_config.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/gdi/kx_font_cache.h"
#include "system/gdi/kx_window_handle.h"
#include "system/process/kx_pump.h"
#include "window/kx_window_input.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kx {

namespace {

// The longest face name the font drop-down takes.
constexpr int32_t k_face_limit = 256;

std::string narrow_of(const String& s) { return s.data && s.length > 0 ? std::string(s.data, size_t(s.length)) : ""; }

// The converted length is in bytes and a UTF-16 unit has two, so 12 bytes give 6 units. An empty
// path or a failed conversion gives an empty string, which run takes to mean that no skin is to be
// preselected.
std::u16string wide_of(const String& path)
{
    String wide;
    if (path.length == 0 || !path_to_wide(path, wide, 0))
        return std::u16string();
    return std::u16string(wide.data_w(), size_t(wide.length / 2));
}

// Called once per family, with the vector as context. The name is copied into a std::string, so
// the list does not depend on the caller's buffer.
void face_collect(const char* face, void* context)
{
    if (face && *face)
        static_cast<std::vector<std::string>*>(context)->push_back(face);
}

std::vector<std::string> truetype_families()
{
    std::vector<std::string> faces;
    font_families_enum(face_collect, &faces, FONT_FAMILIES_TRUETYPE);
    // std::unique removes only neighbours that are equal, so the sort has to come first; a family
    // reported several times is then listed once.
    std::sort(faces.begin(), faces.end());
    faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
    return faces;
}

bool file_opens(const String& path)
{
    if (path.length == 0)
        return false;
    File f;
    return f.open(path.data, FILE_OPEN_EXISTING | FILE_NO_WRITE | FILE_SHARE_READ | FILE_SHARE_WRITE) == 0;
}

// The order matters: the constructor records the state to go back to, and the prompt must be set
// before run, because build reads it when it lays out the form. Without any skin no window
// appears.
void browser_run(WindowBase* owner, const char* title, const char* prompt)
{
    SkinBrowserWindow w;
    w.title_set(title);
    if (!w.skins_prepare())
        return;
    if (prompt)
        w.prompt_set(prompt);
    (void)w.run(owner);
}

} // namespace

SkinBrowserWindow::SkinBrowserWindow()
{
    // What Cancel goes back to: the state of this moment.
    saved_font_size = setting_control_font_size();
    saved_control_face = setting_control_font_face();
    saved_caption_face = setting_caption_font_face();
    saved_menu_face = setting_menu_font_face();
    saved_menubar_face = setting_menubar_font_face();
    saved_skin = skin_name_get();
    size_request_set(85, 34.1);
    flags_set(0x182);
    flags2 |= WINDOW2_ESCAPE_CLOSES;
    framework_help_set("introduction");
}

// Can be called again before run, as it starts from an empty list. Once run has filled the list
// box, skins must stay as it is, because each entry holds an index into it.
bool SkinBrowserWindow::skins_prepare()
{
    skins.clear();
    skin_names_sorted(skins, SKIN_MENU_LIMIT);
    return skins.count > 0;
}

void SkinBrowserWindow::prompt_set(const char* text) { prompt_text = String::from_cstr(text ? text : ""); }

void SkinBrowserWindow::build()
{
    // The list doubles as the mark that the form is built, so a second call adds no second set of
    // controls.
    if (list)
        return;
    // The introduction takes room only when there is one.
    prompt = form.text_add(prompt_text.length > 0 ? FORM_NEW_ROW : FORM_NOT_IN_LAYOUT, narrow_of(prompt_text).c_str());
    prompt->layout_text.format_code_set(TEXT_FORMAT_CENTRED);
    prompt->layout_text.margins.top = 0.33;
    prompt->layout_text.margins.bottom = 0.33;
    list = form.list_add(FORM_NEW_ROW);
    list->min_rows = 10;
    list->caption.text_set("Skins");
    (void)form.text_add(FORM_NEW_ROW, "Font:");
    font = form.dropdown_list_add(0);
    font->tips_set("Font Face", "The name of the font used by the interface.", nullptr, 0);
    (void)form.spacer_add(0.5);
    enlarge = form.button_add(FORM_NEW_ROW, "Enlarge Interface (F11)");
    enlarge->command = COMMAND_ENLARGE_INTERFACE;
    enlarge->tips_set("Enlarge Interface",
                      "Increases the size of the interface elements (zooms in).  The hotkey, F11, can be used at "
                      "any time.",
                      nullptr, 0);
    shrink = form.button_add(0, "Shrink Interface (F12)");
    shrink->command = COMMAND_SHRINK_INTERFACE;
    shrink->tips_set("Shrink Interface",
                     "Decreases the size of the interface elements (zooms out).  The hotkey, F12, can be used at "
                     "any time.",
                     nullptr, 0);
    (void)form.spacer_add(0.5);
    (void)form.button_divider_add();
    ButtonControl* ok = form.ok_default_add();
    ok->default_set();
    (void)form.cancel_default_add();
    form.focus_control = list;
}

int32_t SkinBrowserWindow::run(WindowBase* parent_window)
{
    build();
    // While this is set, list_changed and combobox_changed apply nothing. Otherwise selecting the
    // current skin and face below would load them again before the window is shown.
    loading = true;
    // The names are 8-bit paths: shown as UTF-16, a name in any script reads
    // as it is.
    for (int i = 0; i < skins.count; ++i)
        (void)list->entry_add_wide(wide_of(*skins.get(i)).c_str(), i, nullptr, 0);
    // Sorting moves the rows, but each entry keeps its index into skins as its value. If skins
    // holds "b" at 0 and "a" at 1, row 0 shows "a" with value 1. The search for the current skin
    // comes after the sort because it selects by row.
    list->sorted_set(true);
    list->sort();
    const std::u16string current = wide_of(skin_base_name_get());
    for (int i = 0; i < list->count() && !current.empty(); ++i)
        if (list->entry_text_get_wide(i) == current) {
            (void)list->select(i, LIST_EVENT_PROGRAM);
            break;
        }
    font->limit_set(k_face_limit);
    for (const std::string& face : truetype_families())
        (void)font->entry_add(face.c_str(), 0, nullptr, 0);
    const std::string face = narrow_of(setting_control_font_face());
    // A face that is not a TrueType family still shows as the text.
    font->editable_set(false);
    if (!font->text_select(face.c_str()))
        (void)font->Editbox::text_set(face.c_str());
    loading = false;

    // Creating and showing the window and pumping messages can all run handlers that close it, so
    // each of these steps is followed by a check before the window is used further.
    const WindowRef self(this);
    if (!create(parent_window, nullptr) || !self.alive())
        return 0;
    if (is_minimized())
        (void)restore_to_front();
    show();
    if (!self.alive() || !hwnd)
        return result;
    (void)foreground_set();
    (void)messages_pump_no_input();
    if (!self.alive() || !hwnd)
        return result;
    (void)prompt_window_loop(*this);
    // Closed by Escape or by its frame: as Cancel.
    if (result != DIALOG_RESULT_OK)
        restore();
    return result;
}

void SkinBrowserWindow::before_run()
{
    DialogWindow::before_run();
    // The base class runs first and may end the window, hence the validity check before the focus
    // goes to the list.
    if (list && is_valid(this))
        control_focus(list, true);
}

// Also called after a skin has loaded, so that the face shown in the drop-down stays in force over
// the new skin. An empty face changes nothing.
void SkinBrowserWindow::font_apply()
{
    if (!font)
        return;
    // The chosen family, else the text the drop-down shows.
    String face;
    const int at = font->selected_index();
    if (font->list.valid_index(at))
        face = String::from_cstr(font->list.entry_text_get(at).c_str());
    else
        font->text_get(face);
    if (face.length > 0)
        setting_ui_font_faces_set(face);
}

void SkinBrowserWindow::restore()
{
    // Cancel and Escape restore before they close the window, and run then calls this again
    // because the result is not OK; the flag makes the second call do nothing.
    if (restored)
        return;
    restored = true;
    // A saved skin that no longer loads is the loader's to handle; the
    // fonts and the size come back regardless.
    if (saved_skin.length > 0)
        (void)skin_load(saved_skin);
    // The faces and the size are set after the skin, so the recorded values have the last word
    // over any that loading the skin may set.
    setting_control_font_face_set(saved_control_face);
    setting_caption_font_face_set(saved_caption_face);
    setting_menu_font_face_set(saved_menu_face);
    setting_menubar_font_face_set(saved_menubar_face);
    setting_control_font_size_set(saved_font_size);
}

void SkinBrowserWindow::restore_and_close()
{
    restore();
    // The result is set before the window is destroyed, so run finds it when its loop ends.
    result = DIALOG_RESULT_CANCEL;
    destroy(CLOSE_NO_ASK);
}

bool SkinBrowserWindow::on_cancel()
{
    restore_and_close();
    return true;
}

bool SkinBrowserWindow::key_escape_close(int32_t key)
{
    if (key != int32_t(KEY_ESCAPE))
        return false;
    restore_and_close();
    return true;
}

bool SkinBrowserWindow::control_command(Control* button)
{
    // The zoom buttons are the framework's commands, which every window
    // carries out through the command hook.
    if (button && (button == enlarge || button == shrink)) {
        (void)command_post(uint32_t(static_cast<ButtonControl*>(button)->command), 0);
        return true;
    }
    return DialogWindow::control_command(button);
}

bool SkinBrowserWindow::list_changed(Listbox* changed, int32_t code)
{
    // A new selection applies its skin; Enter, Escape and the rest are the
    // dialog's (Enter is OK).
    const bool selected = code == LIST_EVENT_PROGRAM || code == LIST_EVENT_KEYBOARD || code == LIST_EVENT_CLICK;
    if (changed == list && !loading && selected) {
        const int at = list->selected_index_get();
        // The row is turned into an index through the entry's value, as sorted rows do not match
        // the order of skins. An invalid row gives -1, which the range check below rejects.
        const int32_t n = list->valid_index(at) ? list->entries[size_t(at)].value : -1;
        if (n >= 0 && n < skins.count) {
            // An unreadable skin leaves the current one; the loader says why.
            if (skin_load(*skins.get(n)))
                font_apply();
        }
        return true;
    }
    return DialogWindow::list_changed(changed, code);
}

void SkinBrowserWindow::combobox_changed(ComboboxControl* box, int32_t reason)
{
    // Only the apply step depends on the loading flag; the base class hears of every change.
    if (box == font && !loading)
        font_apply();
    DialogWindow::combobox_changed(box, reason);
}

void skin_browser_show(WindowBase* owner) { browser_run(owner, "Skin Browser", nullptr); }

void first_run_skin_choice(WindowBase* owner)
{
    // A hidden or minimized main window would hide the choice with it.
    if (owner && (!WindowBase::is_valid(owner) || !owner->hwnd || !window_is_visible(owner->hwnd) ||
                  owner->is_minimized()))
        owner = nullptr;
    browser_run(owner, "First-Run", SKIN_BROWSER_FIRST_RUN_PROMPT);
}

bool interface_first_run(WindowBase* owner)
{
    // Both first-run marks must hold and both configuration files must open, else nothing is shown
    // and the result is false. True means the choice was started, whatever the user then picked.
    if (!settings_marked_new() || !framework_first_run())
        return false;
    if (!file_opens(settings_ini_path()) || !file_opens(globals_ini_path()))
        return false;
    (void)messages_pump_no_input();
    first_run_skin_choice(owner);
    return true;
}

} // namespace kx
