#pragma once
// WelcomePanel: what a document window shows while no document is open
// and "ShowWelcome" is on. A heading with the product name and version,
// the list of recent documents (the window's file history), a small menu
// button and a column of buttons the derived window supplies. The panel
// is no window of its own: it owns controls and places them in its
// owner window.
//
// The list shows each file by its name without extension; two equal
// names are both shown by their full paths. Entries can be opened,
// removed from the list, renamed in place, deleted to the Trash, shown in
// their folder or have their path copied.
//
// GUI thread only.

#include "controls/kx_button.h"
#include "controls/kx_group_box.h"
#include "controls/kx_image_control.h"
#include "controls/kx_static.h"
#include "controls/kx_text_control.h"
#include "controls/list/kx_listbox.h"
#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"
#include "draw/image/kx_dib.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace kx {

class DocumentWindow;
class WelcomePanel;

// The panel's commands.
constexpr int32_t WELCOME_REMOVE = 12941;
constexpr int32_t WELCOME_DELETE = 12942;
constexpr int32_t WELCOME_RENAME = 12943;
constexpr int32_t WELCOME_FOLDER_OPEN = 12944;
constexpr int32_t WELCOME_OPEN_SELECTED = 12946;
constexpr int32_t WELCOME_PATH_COPY = 12949;
constexpr int32_t WELCOME_MENU = 12950;
// The menu button's glyph.
constexpr int32_t WELCOME_MENU_GLYPH = 77;

class WelcomeList : public Listbox {
public:
    WelcomePanel* panel = nullptr;
    bool context_menu_build(Menu& menu, uint32_t source, Point at) override;
    bool key_down(uint32_t key, uint32_t modifiers) override;
};

class WelcomeMenuButton : public ButtonControl {
public:
    WelcomeMenuButton();
};

class WelcomePanel {
public:
    WelcomePanel();
    ~WelcomePanel();
    WelcomePanel(const WelcomePanel&) = delete;
    WelcomePanel& operator=(const WelcomePanel&) = delete;

    // ===== Fields =====
    uint8_t built = 0;
    DIB picture;
    uint8_t shown = 0;
    String noun;            // UTF-16, as are the three below
    String noun_title;
    String noun_file;
    String noun_file_title;
    int32_t background_state = 1;
    std::unique_ptr<ImageControl> extra_picture;
    TextControl heading;
    TextControl list_title;
    DividerControl divider_top;
    DividerControl divider_bottom;
    WelcomeList list;
    WelcomeMenuButton menu_button;
    GroupboxControl left_group;
    GroupboxControl right_group;
    DocumentWindow* owner = nullptr;
    Vector<String>* history = nullptr;
    uint8_t alphabetize = 0;

    // ===== Operations =====
    void picture_set(int resource);
    void window_background_update(bool has_picture);
    void refresh(bool refill) { list_fill(refill, alphabetize != 0); }
    void list_fill(bool refill, bool sorted);
    void controls_configure();
    void build();
    bool arrange(bool hide);
    bool shown_set(bool show);
    void relayout_request(bool hidden);
    bool command(int id);
    bool on_key(uint32_t key, uint32_t modifiers);
    void buttons_add(std::initializer_list<ControlPosition> entries);
    ImageControl* extra_picture_get();
    String selected_path_get() const;
    bool selected_remove();
    void selected_delete();
    void selected_rename();
    void selected_folder_open();
    void selected_path_copy();

private:
    // Every control of the panel, for showing and hiding them together.
    std::vector<Control*> controls_all();
    // The title of the boxes and the "Please select ..." error.
    bool selection_check(const char16_t* title);
};

} // namespace kx
