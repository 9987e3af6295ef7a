#pragma once
// The Unicode character map: the Basic Multilingual Plane in a grid that
// the block filter narrows, the user's favourite characters, and a text
// collected by double clicks that Insert hands to the document.
//
// GUI thread only.

#include "controls/edit/kx_editbox.h"
#include "controls/kx_button.h"
#include "controls/kx_check_box.h"
#include "controls/kx_scrollbar.h"
#include "controls/list/kx_listbox.h"
#include "controls/pages/kx_bar_drawer.h"
#include "dialogs/kx_desk_engines.h"
#include "window/kx_window_base.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

struct CharMapRequest;

constexpr int32_t UNICODE_MAP_COMMAND_INSERT_CHAR = 11386;
constexpr int32_t UNICODE_MAP_COMMAND_FAVORITE = 11111;
constexpr int32_t UNICODE_MAP_COMMAND_GOTO = 11524;

// The grid's own face, one that covers the most of Unicode.
const char* unicode_charmap_face();

class UnicodeCharGridControl : public Control {
public:
    UnicodeCharGridControl();

    std::vector<uint16_t> chars;
    std::vector<int32_t> visible;
    std::string empty_text;
    std::vector<bool>* filter = nullptr; // checked blocks; null: none
    bool manual = false;                 // the list is given, never built
    bool show_hex = true;
    bool show_decimal = true;
    bool only_present = false;
    int32_t columns = 0;
    int32_t rows_per_page = 0;
    int32_t total_rows = 0;
    int32_t cell_height = 0;
    int32_t top_row = 0;
    int32_t current = -1; // index into visible; -1 none
    int32_t hover = -1;
    std::vector<int32_t> column_x; // columns + 1 edges
    ScrollbarControl scroll;       // its value is top_row

    void char_add(uint16_t c) { chars.push_back(c); }
    // The character list (unless manual) and the visible list rebuilt.
    void rebuild();
    void visible_rebuild();
    bool char_select(uint16_t c);
    int32_t char_at(Point p) const; // -1 none
    uint16_t current_char() const;
    void only_present_set(bool on);
    void current_set(int32_t index);
    void metrics_compute();
    // The first row shown, the scrollbar following.
    void top_row_set(int32_t row);

    void paint(DeviceContext& dc) override;
    bool key_down(uint32_t key, uint32_t modifiers) override;
    bool click(int x, int y, uint32_t flags) override;
    bool double_click(int x, int y, uint32_t flags) override;
    bool mouse_move(int x, int y, uint32_t flags) override;
    void mouse_leave() override;
    bool mouse_wheel_own(int x, int y, double notches) override;
    bool context_menu_build(Menu& menu, uint32_t source, Point at) override;
    int min_height_get(int width) override;
    void scrollbar_changed(Control* bar, int code) override;
};

class UnicodeCharMapWindow;

class UnicodeMapDrawer : public BarDrawer {
public:
    UnicodeCharMapWindow* owner = nullptr;
    void folder_changed(Control* drawer, int old_index, int new_index, uint32_t flags) override;
};

class UnicodeCharMapWindow : public WindowBase {
public:
    UnicodeCharMapWindow();
    ~UnicodeCharMapWindow() override;
    UnicodeCharMapWindow(const UnicodeCharMapWindow&) = delete;
    UnicodeCharMapWindow& operator=(const UnicodeCharMapWindow&) = delete;

    int32_t folder_characters = 0, folder_favorites = 1, folder_filter = 2;
    bool insert_mode = false;
    bool favorites_refresh = true;
    bool favorites_changed = false;
    std::vector<uint16_t> favorites;
    uint16_t menu_char = 0;
    std::vector<bool> checked;
    std::string favorites_path; // empty: the per-user file
    std::string ini_path;       // empty: rovevava.ini

    UnicodeMapDrawer drawer;
    UnicodeCharGridControl grid;
    UnicodeCharGridControl favorites_grid;
    Editbox text_box;
    Editbox favorites_box;
    CheckListControl blocks;
    ButtonControl goto_button;
    CheckboxControl show_hex;
    CheckboxControl show_decimal;
    CheckboxControl show_present;
    ButtonControl insert_button;
    ButtonControl exit_button;
    // What Insert handed over (UTF-16).
    std::u16string inserted;
    void* target = nullptr;
    bool (*insert)(void* target, const char16_t* text, int32_t n) = nullptr;

    using WindowBase::run;
    // Runs the window over owner, starting on start_char (0 none).
    int32_t run(WindowBase* owner, uint16_t start_char);
    virtual void text_insert(const std::u16string& text);
    void filter_apply();
    void favorites_grid_refresh();
    void favorite_toggle(uint16_t c);
    void block_check(uint16_t c);
    void go_to();
    void folder_switched(int old_index, int new_index);
    // The open folder's grid and editbox.
    UnicodeCharGridControl& open_grid();
    Editbox& open_box();
    void char_insert(uint16_t c);
    void settings_load();
    void settings_save();

    void on_create() override;
    void on_destroy() override;
    void layout() override;
    void command(int32_t id) override;
    bool button_clicked(Control* c) override;
    void enable_states_update() override;
    bool key_hook(int32_t key, uint32_t modifiers) override;
};

// The interface menu's Unicode map: no start character, nothing inserted.
void unicode_charmap_show(WindowBase* owner);
// The editbox's map: the characters collected go to the request's insert.
void unicode_charmap_request_run(const CharMapRequest& request);

} // namespace kx
