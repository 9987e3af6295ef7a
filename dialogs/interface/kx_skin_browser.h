#pragma once
// The skin browser: a small modal window in which the user tries the
// installed skins and the interface font and enlarges or shrinks the
// interface, each choice applied at once to every window. OK keeps what
// was chosen; Cancel puts back the skin, the four interface font faces
// and the control font size of the moment the window was made. It opens
// from the Interface menu ("Skin Browser") and once at the first start
// ("First-Run", with a short introduction).
//
// GUI thread only.

#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"
#include "dialogs/kx_dialog_window.h"

#include <cstdint>

namespace kx {

class ComboboxControl;
class Listbox;
class TextControl;

// The introduction the first-run browser shows above the list.
constexpr const char* SKIN_BROWSER_FIRST_RUN_PROMPT =
    "Please take a moment to choose a skin and font.\r\nThese can be changed later on the \"Interface\" menu.";

class SkinBrowserWindow : public DialogWindow {
public:
    SkinBrowserWindow();

    // The names of the "*.skin" files of the shared folder; false when
    // there is none (the window is then not shown).
    bool skins_prepare();
    // The introduction text; empty takes no room.
    void prompt_set(const char* text);
    // Shows the window modally over the parent (none: ownerless) and
    // returns when it closes.
    int32_t run(WindowBase* parent_window);
    // The font drop-down's face to the four interface fonts.
    void font_apply();
    // Cancel: the saved skin, faces and size back, and the window closed.
    void restore_and_close();
    // The saved values back, once.
    void restore();

    // The values of the moment the window was made.
    double saved_font_size = 0;
    String saved_control_face, saved_caption_face, saved_menu_face, saved_menubar_face;
    String saved_skin;

    Vector<String> skins;
    String prompt_text;
    bool loading = true;
    bool restored = false;
    TextControl* prompt = nullptr;
    Listbox* list = nullptr;
    ComboboxControl* font = nullptr;
    ButtonControl* enlarge = nullptr;
    ButtonControl* shrink = nullptr;

    void before_run() override;
    bool on_cancel() override;
    bool control_command(Control* button) override;
    bool list_changed(Listbox* changed, int32_t code) override;
    void combobox_changed(ComboboxControl* box, int32_t reason) override;
    bool key_escape_close(int32_t key) override;

private:
    void build();
};

// The Interface menu's "Skin browser": nothing shown without skin files.
void skin_browser_show(WindowBase* owner);
// The first-run choice: over the owner when its window is visible and
// not minimized, else without an owner; titled "First-Run", with the
// introduction.
void first_run_skin_choice(WindowBase* owner);
// Called once by the program's start-up when its main window exists: the
// first-run choice when the settings are new and settings.ini and
// globals.ini can be opened; true when it was offered.
bool interface_first_run(WindowBase* owner);

} // namespace kx
