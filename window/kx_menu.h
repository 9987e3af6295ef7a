#pragma once
// Menus: the one data model behind menu bars, the window menu, context
// menus and every popup. A Menu is a plain list of options; it has no
// native menu behind it. The menu window shows it and the frame draws a
// window's menu bar (a MenuBar: a list of Menus).
//
// Labels are kept as 8-bit text (code page 1252) and UTF-16 side by side.
// In a label the first "&" that is not doubled marks the access key (the
// next character, matched upper-cased, only from 0x21 to 0x7E), "&&" shows
// one "&", a tab starts the shortcut text, and an empty label is a
// separator.
//
// Menus belong to the GUI thread. Whether a menu pointer is still a live
// menu is asked of the registry of live objects (Menu::is_valid), never of
// the menu's own memory, which may have been freed by a nested loop.

#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"
#include "core/values/kx_geometry.h"

#include <cstdint>

namespace kx {

class Icon;
class Menu;
class Control;

// --- Option flags ---
constexpr uint32_t MENU_DISABLED = 0x1;
constexpr uint32_t MENU_CHECKABLE = 0x2;
constexpr uint32_t MENU_CHECKED = 0x4;
constexpr uint32_t MENU_NUMBERED = 0x20;         // removal renumbers the options below
constexpr uint32_t MENU_VALUE_IS_COMMAND = 0x80; // option_add_ex: the value is the command too
constexpr uint32_t MENU_INVERTED = 0x100;        // the mark shows the opposite of the state
constexpr uint32_t MENU_WIDE = 0x1000;           // the text given is UTF-16
constexpr uint32_t MENU_ITALIC = 0x2000;

// --- Option actions ---
constexpr uint32_t MENU_ACTION_NONE = 0;
constexpr uint32_t MENU_ACTION_COMMAND = 1;
constexpr uint32_t MENU_ACTION_KEYSTROKE = 2;

// A choice option's value when it has none.
constexpr int32_t MENU_NO_VALUE = INT32_MIN;
// The stamp a live menu carries (and its kind in the live registry).
constexpr uint32_t MENU_STAMP = 0xE752CA49;

// One (text, value) of a choice group; an array of them ends with a null
// text.
struct ChoiceItem {
    const char* text;
    int value;
};

// Measures a UTF-16 run in pixels, in the menu's italic font when asked.
using MenuTextMeasure = int (*)(const char16_t* text, int units, bool italic, void* context);

class MenuOption {
public:
    MenuOption() = default;
    MenuOption(const MenuOption& other) { assign(other); }
    MenuOption& operator=(const MenuOption& other)
    {
        if (this != &other)
            assign(other);
        return *this;
    }
    ~MenuOption();

    // Copies everything that building set, the submenu deeply.
    void assign(const MenuOption& other);
    // Deletes the submenu and forgets the icon.
    void clear();
    void swap(MenuOption& other);

    // Both forms are always kept in step through code page 1252.
    void text_set(const char* text);
    void text_set_w(const char16_t* text);
    String text_get() const { return text; }
    String text_w_get() const { return text_w; }
    bool is_separator() const { return text.length == 0; }

    // The state from bound_flag when there is one, else from the flag
    // word; negated by MENU_INVERTED.
    bool checked_get() const;
    void checked_set(bool checked);
    void command_set(int id);
    void keystroke_set(int key, uint32_t modifiers);
    // Replaces the submenu by a new empty one.
    Menu* submenu_new();

    // Prepares the text for drawing and measures it; the width before the
    // key, the key and the part after it. measure may be null (widths 0).
    int layout(MenuTextMeasure measure, void* context);
    String display_text_w() const { return display_text_w_; }
    String display_text() const { return display_text_; }
    bool has_shortcut() const { return shortcut_pos >= 0; }

    uint32_t flags = 0;
    uint32_t action = MENU_ACTION_NONE;
    int32_t command_id = 0;
    uint32_t command_param = 0;
    uint32_t group = 0;
    int32_t value = MENU_NO_VALUE;
    uint32_t key_modifiers = 0;
    Menu* submenu = nullptr; // owned
    String text;             // 8-bit
    String text_w;           // UTF-16
    uint8_t* bound_flag = nullptr;
    int32_t glyph = 0;
    Icon* icon = nullptr; // borrowed
    uint32_t swatch = 0xFFFFFFFF; // a non-zero top byte: none
    String extra_text;
    int32_t extra_value = -1;

    // Filled by layout.
    int32_t width_before = 0;
    int32_t key_width = 0;
    int32_t width_after = 0;
    int32_t shortcut_width = 0;
    int32_t shortcut_pos = -1;
    int32_t key_pos = -1;
    uint8_t access_key = 0;

private:
    String display_text_;
    String display_text_w_;
};

class Menu {
public:
    Menu();
    Menu(const Menu& other);
    Menu& operator=(const Menu& other);
    ~Menu();

    // Whether a live menu sits at the address; never reads the memory.
    static bool is_valid(const Menu* menu);
    void reset();

    // --- Building: each appends and returns the new option ---
    MenuOption* option_add(const void* text, int command_id, Icon* icon, uint32_t flags);
    MenuOption* option_add_w(const char16_t* text, int command_id, Icon* icon, uint32_t flags);
    MenuOption* glyph_option_add(const char* text, int command_id, int glyph);
    MenuOption* keystroke_option_add(const char* text, const int key[2], Icon* icon);
    MenuOption* option_copy_add(const MenuOption& option);
    MenuOption* option_add_ex(const void* text, int value, int group, uint32_t flags);
    MenuOption* check_option_add(const void* text, int command_id, uint8_t* bound_flag, uint32_t flags);
    MenuOption* check_option_add_simple(const char* text, int command_id);
    // A command that carries a parameter (posted with it).
    MenuOption* command_option_add(const char* text, int command_id, uint32_t param);
    Menu* submenu_add(const char* text, Icon* icon, int command_id);
    Menu* choice_submenu_add(const char* title, int* variable, int command_id, Icon* icon, const ChoiceItem* items);
    // Appends a separator unless the last option already is one.
    void separator_add();

    // --- Queries and changes ---
    MenuOption* option_find(int command_id, Menu** holder = nullptr, int* index = nullptr);
    int option_index(int command_id) const;
    MenuOption* option_get(int command_id) const;
    MenuOption* submenu_option_find(int menu_id);
    bool option_enabled_set(int command_id, bool enabled);
    bool submenu_enabled_set(int menu_id, bool enabled);
    void option_checked_set(int command_id, bool checked);
    // The value of the option with the id; false when none has it.
    bool option_value_set(int command_id, int value);
    bool option_text_set(MenuOption* option, const char* text);
    void exit_without_saving_set();
    // MENU_NUMBERED: the following options up to the next separator move
    // their command ids down by one.
    bool option_remove_at(int index);
    bool option_remove(int command_id);
    void trailing_separator_remove();
    void options_clear();
    // Removes the options from index n on.
    void options_truncate(int n);
    bool is_empty() const;
    bool is_separator_at(int index) const;
    bool is_unselectable_at(int index) const;
    int last_separator_index() const;
    bool has_decorations() const;
    // Lets every option's icon, the submenus' included, drop its cached
    // renditions (the low-memory release).
    void icons_release();
    int count() const { return options.count; }
    MenuOption* at(int index) const { return index >= 0 && index < options.count ? options.get(index) : nullptr; }

    void sort();
    // Ordinal UTF-16 order; the bounds are clamped into the menu.
    void sort_range(int first, int last);
    void sort_last_section();
    // Stable, ignoring case.
    void sort_by_text_i();
    // Checks the option of the group whose value matches, unchecks the
    // others and writes the value to bound_variable; false when none matched.
    bool choice_select(int value, int group);
    void title_set(const char* title, Control* owner);
    void title_access_key_set(const char* title) { title_set(title, owner_control); }

    uint32_t stamp = MENU_STAMP;
    uint32_t command_id = 0;
    String title;
    Control* owner_control = nullptr;
    Control* submenu_handler = nullptr;
    Vector<MenuOption> options;
    uint8_t access_key = 0;
    uint32_t edit_limit = 80;
    int* bound_variable = nullptr;
    Rect bar_rect;
    double font_scale = 1.0;

private:
    void copy_from(const Menu& other);
};

// The access key of a title: the character after the first single "&",
// upper-cased (ASCII); 0 when none or outside 0x21..0x7E.
uint8_t menu_title_access_key(const char* title);
// A title or label as drawn: the key's "&" left out, "&&" shown as "&".
String menu_text_drawn(const char* text);

// A window's menu bar: its menus in order, owned.
class MenuBar {
public:
    MenuBar() = default;
    MenuBar(const MenuBar&) = delete;
    MenuBar& operator=(const MenuBar&) = delete;
    ~MenuBar();

    Menu* menu_append(const char* title, Control* owner);
    Menu* menu_add(const char* title, Control* owner) { return menu_append(title, owner); }
    int count() const { return menus.count; }
    Menu* at(int index) const { return index >= 0 && index < menus.count ? *menus.get(index) : nullptr; }
    MenuOption* option_find(int command_id) const;
    bool option_enabled_set(int command_id, bool enabled);
    int menu_index_by_key(char key) const;
    // The room around each title: the interface's line size, at least 3.
    static int item_spacing();
    // The titles as drawn in the menu-bar font, each with its room on
    // both sides.
    int width() const;

    Vector<Menu*> menus;
};

// The standard options (each appends one option).
MenuOption* menu_about_add(Menu* menu);
MenuOption* menu_exit_add(Menu* menu);
MenuOption* menu_contact_add(Menu* menu);
MenuOption* menu_help_add(Menu* menu);
MenuOption* menu_website_add(Menu* menu, const char* application_name);
MenuOption* menu_print_add(Menu* menu);
MenuOption* menu_revision_history_add(Menu* menu);
MenuOption* menu_update_check_add(Menu* menu);

// --- Standard command ids ---
constexpr int COMMAND_HISTORY_FIRST = 11023;
constexpr int COMMAND_EXIT = 11140;
constexpr int COMMAND_ABOUT = 11378;
// "Contact us" has an id of its own: 11348 is the update check the command
// hook runs, so the two could not share it.
constexpr int COMMAND_CONTACT = 11342;
constexpr int COMMAND_UPDATE_CHECK_HOOK = 11348;
constexpr int COMMAND_HELP = 11377;
constexpr int COMMAND_WEBSITE = 11349;
constexpr int COMMAND_PRINT = 11467;
constexpr int COMMAND_REVISION_HISTORY = 11276;
constexpr int COMMAND_UPDATE_CHECK = 11123;
constexpr int COMMAND_WINDOW_MENU = 11248;
constexpr int COMMAND_INTERFACE_MENU = 11181;
constexpr int COMMAND_SKINS_MENU = 11220;

} // namespace kx
