#pragma once
// MenuWindow: the window that shows a Menu. Every popup menu, context menu,
// menu-bar drop-down and submenu is one: a borderless, topmost popup
// (override-redirect on X, so the window manager neither places nor
// focuses it) of the class "Korvex Menu" that holds the mouse capture while
// it is open. It measures the options, places itself beside a point or a
// rectangle, draws them in the skin's menu colours, follows the keyboard
// and the mouse, opens submenus as child menu windows, scrolls when it
// does not fit on the screen, renames and deletes options in place, and
// reports the chosen option.
//
// menu_window_install() makes it the framework's popup menu: from then on
// WindowBase::popup_menu_open runs every menu in one, one menu (with its
// chain of submenus) at a time.
//
// GUI thread only. A window pointer kept across anything that may pump
// messages or call the owner is asked again (WindowRef) before use.

#include "window/kx_menu.h"
#include "window/kx_window_base.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kx {

class Editbox;

// --- Menu-window flags ---
constexpr uint32_t MENU_WINDOW_RIGHT_ALIGN = 0x1;     // right edge at the anchor
constexpr uint32_t MENU_WINDOW_SUBMENU = 0x2;         // opens without a hot option
constexpr uint32_t MENU_WINDOW_AT_RECT = 0x4;         // below or above the anchor
constexpr uint32_t MENU_WINDOW_CLOSING = 0x8;
constexpr uint32_t MENU_WINDOW_CHILD_GUARD = 0x10;
constexpr uint32_t MENU_WINDOW_SHORTCUT_COLUMN = 0x20;
constexpr uint32_t MENU_WINDOW_HAS_CHECKS = 0x40;
constexpr uint32_t MENU_WINDOW_HAS_SUBMENUS = 0x80;
constexpr uint32_t MENU_WINDOW_HAS_SHORTCUTS = 0x100;
constexpr uint32_t MENU_WINDOW_SCROLLS = 0x200;
constexpr uint32_t MENU_WINDOW_SCROLLING_UP = 0x400;
constexpr uint32_t MENU_WINDOW_SCROLLING_DOWN = 0x800;
constexpr uint32_t MENU_WINDOW_CONTEXT = 0x2000;      // the Delete/Rename menu over a menu
constexpr uint32_t MENU_WINDOW_HAS_ICONS = 0x4000;
constexpr uint32_t MENU_WINDOW_TWO_COLUMNS = 0x8000;
constexpr uint32_t MENU_WINDOW_NO_SHORTCUTS = 0x10000;
constexpr uint32_t MENU_WINDOW_KEEP_IN_AREA = 0x20000;
constexpr uint32_t MENU_WINDOW_ANCHOR_MONITOR = 0x40000;
constexpr uint32_t MENU_WINDOW_OPENER_NOTIFIES = 0x80000;
constexpr uint32_t MENU_WINDOW_HAS_SWATCHES = 0x200000;
constexpr uint32_t MENU_WINDOW_TAKE_FOCUS = 0x400000;
constexpr uint32_t MENU_WINDOW_FROM_MENU_BAR = 0x800000;
constexpr uint32_t MENU_WINDOW_OTHER_SIDE_FIRST = 0x1000000;

// --- Option flags the menu window reads (beside kx_menu.h's) ---
constexpr uint32_t MENU_DELETABLE = 0x10;
constexpr uint32_t MENU_RENAMABLE = 0x40;
constexpr uint32_t MENU_NO_ICON_COLUMN = 0x200;
constexpr uint32_t MENU_CONTEXT_KEEPS_OPEN = 0x400;

// --- activate's how ---
constexpr uint32_t MENU_ACTIVATE_CONTEXT = 0x2000; // the submenu is a context menu
constexpr uint32_t MENU_ACTIVATE_ENTERED = 0x1000; // the user moved into the submenu

// --- Timers and commands ---
constexpr uint32_t TIMER_MENU_FOCUS_FRAME = 11418;  // 150 ms
constexpr uint32_t TIMER_MENU_AUTO_SCROLL = 11118;  // 100 ms
constexpr uint32_t TIMER_MENU_SLIDE = 11465;        // 10 ms
constexpr uint32_t MENU_AUTO_SCROLL_MS = 100;
constexpr uint32_t MENU_FOCUS_FRAME_MS = 150;
constexpr uint32_t MENU_SLIDE_STEP_MS = 10;
constexpr uint32_t MENU_SLIDE_MS = 110;
constexpr int32_t COMMAND_MENU_CLOSE = 11285;
constexpr int32_t COMMAND_MENU_CHILD_CLOSE = 11307;
constexpr int32_t COMMAND_MENU_DELETE = 11311;
constexpr int32_t COMMAND_MENU_RENAME = 11313;
constexpr int32_t COMMAND_MENU_RENAME_CANCEL = 11315;
constexpr int32_t COMMAND_MENU_RENAME_COMMIT = 11317;
constexpr int32_t COMMAND_MENU_UP = 11319;
constexpr int32_t COMMAND_MENU_DOWN = 11321;
constexpr int32_t COMMAND_MENU_SELF_CLOSE = 11543;
constexpr int32_t COMMAND_MENU_HOT_AT_POINTER = 11544;
constexpr int32_t COMMAND_MENU_CLOSE_DEFERRED = 11546;

// The window class of menu windows.
extern const char MENU_WINDOW_CLASS[];

class MenuWindow : public WindowBase {
public:
    MenuWindow();
    ~MenuWindow() override;
    MenuWindow(const MenuWindow&) = delete;
    MenuWindow& operator=(const MenuWindow&) = delete;

    // Opens the menu for the owner at a screen point (the anchor x, y, x,
    // y) or beside a screen rectangle; false when it does not open.
    bool open_at_point(WindowBase* owner, Menu* menu, uint32_t flags, int32_t x, int32_t y);
    bool open_at_rect(WindowBase* owner, Menu* menu, uint32_t flags, const Rect& rect);
    // Cancels the menu: a submenu asks its parent to close it, the root
    // closes its chain and its native window (which ends its loop).
    void close();
    // The deepest open submenu (this window when none is open).
    MenuWindow* innermost();
    // The window the keys go to: down from this one through the submenus
    // the user entered.
    MenuWindow* keys_target();
    MenuWindow* root();

    // The hot option and the operations behind the keys.
    bool hot_set(int32_t index);
    void hot_move(int32_t direction);
    void hot_first();
    void hot_last();
    bool hot_by_text(const char16_t* text);
    // Chooses (or opens) the option at the index; the window's own
    // activation stays WindowBase's.
    using WindowBase::activate;
    bool activate(int32_t index, uint32_t how);
    // Whether the option at the index can be chosen: it has a label and
    // is not disabled.
    bool choosable(int32_t index) const;

    // The row under a client point: -1 outside the rows (or past the last),
    // -2 over the top scroll arrow, -3 over the bottom one.
    int32_t option_at(int32_t x, int32_t y);
    // The row's rectangle in client coordinates, scrolled.
    bool option_rect(int32_t index, Rect& out);

    bool rename_begin(int32_t index);
    void rename_end(bool cancel);
    bool option_delete(int32_t index);

    void measure();
    void place();
    int32_t frame_width() const;
    void scroll_to(int32_t offset);
    int32_t scroll_arrow_height() const;

    // The standard-window operations the menu window replaces.
    void command(int32_t id) override;
    void client_paint(DeviceContext& dc, const Rect& r) override;
    void own_background_paint(DeviceContext& dc) override;
    bool on_key(uint32_t code, uint32_t modifiers) override;
    bool on_mouse_button(int32_t x, int32_t y, uint32_t state) override;
    void on_mouse_move(int32_t x, int32_t y, uint32_t state) override;
    void on_mouse_leave() override;
    bool on_wheel(int32_t x, int32_t y, double lines) override;
    void on_timer(int32_t id) override;
    void setting_refresh(int32_t setting_id) override;

    // A pointer move at a screen point, handed on from a submenu.
    void pointer_moved_screen(Point screen);
    // The context-menu request at a client point (the right button).
    void context_request(int32_t x, int32_t y);
    // Another menu-bar menu in place of this menu: the neighbour (delta -1
    // or 1, wrapping) or the one at the index.
    void menu_bar_step(int32_t delta);
    void menu_bar_switch(int32_t index);
    // Ends the opening slide now.
    void slide_end();
    // The slide's step at the clock's time.
    void slide_step();

    uint32_t stamp_refs = 0xBE50C001;
    uint32_t menu_flags = 0;
    Menu* menu = nullptr;
    MenuWindow* child = nullptr;
    MenuWindow* parent_menu = nullptr;
    MenuOption* chosen = nullptr;
    WindowBase* command_target = nullptr;
    int32_t icon_column = 0;
    int32_t hot = -1;
    int32_t widest = 0;
    int32_t content_height = 0;
    int32_t content_width = 0;
    int32_t separator_height = 4;
    int32_t separator_line = 1;
    int32_t row_height = 0;
    int32_t rows_height = 0;
    int32_t scroll_offset = 0;
    int32_t max_height = 0x7FFFFFFF;
    int32_t scroll_range = 0;
    Menu context_menu;
    Rect hot_rect;
    bool entered = false;
    bool sliding = false;
    uint32_t slide_start = 0;
    int32_t slide_direction = 3;
    int32_t slide_hidden = 0;
    Rect anchor;
    Rect window_rect;
    int32_t rename_index = -1;
    bool context_open = false;
    // Pixels of the frame margins and the row padding (measure fills them).
    int32_t frame_margin = 0;
    int32_t row_margin_x = 0;
    int32_t row_margin_y = 0;
    int32_t shortcut_gap = 0;
    // The option whose context menu is open (the Delete/Rename target).
    int32_t context_target = -1;
    // The menu-bar menu to open once this menu has gone; -1 none.
    int32_t menu_bar_next = -1;

    Editbox* rename_box_get() const { return rename_box_.get(); }

private:
    bool open(WindowBase* owner, Menu* m, uint32_t f, const Rect& at);
    void close_root();
    void child_close();
    void self_close();
    bool child_open(int32_t index, uint32_t how);
    bool finish(MenuOption* option);
    void hot_visible();
    void row_invalidate(int32_t index);
    Rect content_area() const;
    int32_t rows_top() const;
    int32_t rows_bottom() const;
    bool innermost_entered() const;
    void auto_scroll_stop();
    int32_t option_y(int32_t index) const;
    void paint_row(DeviceContext& dc, int32_t index, const Rect& row, bool gutter);

    std::unique_ptr<Editbox> rename_box_;
    // Submenu windows that closed: kept until this window goes, since a
    // submenu may close itself from inside its own handlers.
    std::vector<std::unique_ptr<MenuWindow>> closed_children_;
};

// Makes the menu window the framework's popup menu (the popup-menu hook,
// the open menu's close and the window that takes the keys); the second
// puts the defaults back (no menu opens).
void menu_window_install();
void menu_window_uninstall();
// The menu window of the open popup, or null (also once it has closed,
// while its popup operation is returning).
MenuWindow* menu_window_open_get();

} // namespace kx
