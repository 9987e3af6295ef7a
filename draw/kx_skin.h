#pragma once
// The skin: the look of every framework window, as a fixed table of 88
// skin elements (window background, caption, buttons, menus, tables …),
// each holding a Surface, together with the framework's style settings
// that skins carry.
//
// The element table (kx_skin.cpp) holds each element's definition (its
// default colour, the system colour that can stand in for it, its names,
// the setting it belongs with and its flags) and the live Surfaces that
// every control reads its colours through. Elements 58 and 59 are hidden:
// they have no key, are never stored and always hold their default colour.
//
// A skin file (kx_skin_file.cpp) is an INI text with the extension "skin":
// section "Colors" holds one line per element that is not hidden (its key
// and its surface text, kx_surface.h), section "Korvex" the style settings
// that skins carry (the settings flagged SETTING_SKIN_VALUE), section
// "Meta" the file's "Version" and whether it is a "StockSkin". The current
// look lives in the framework settings file settings.ini: its "Colors"
// section holds every stored element's surface text, and the style
// settings are framework settings among the others. The skin made current
// is remembered in globals.ini, section "ConfigEditor" ("SkinName",
// "SkinVersion"); skins lie in the framework's shared folder.
//
// Skin files travel between users, so a skin file is outside input. From
// one, only the style settings that skins carry are applied: a skin cannot
// change the name server, a mail server, a user name or a password. Only
// the user's own settings.ini applies every setting it holds
// (SKIN_LOAD_OWN_SETTINGS). Image files named by a skin file's surfaces
// must lie inside the skins folder (kx_skin_image.h).
//
// A look in which 66 or more of the stored elements end up plain black is
// taken as broken and replaced by the default skin: the default skin file,
// else the built-in skin (the program's resource BINARY 2148), else the
// table's default colours. A broken default file or built-in skin falls
// through to the next without looping.
//
// Everything here runs on the GUI thread; the drawing code reads the live
// elements without locks.

#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"
#include "core/values/kx_color.h"
#include "draw/kx_surface.h"

#include <cstdint>

namespace kx {

class INI_File;

// The number of skin elements.
constexpr int SKIN_ELEMENT_COUNT = 88;
// The number that are stored (every one but the two hidden).
constexpr int SKIN_ELEMENT_STORED_COUNT = 86;
// The number of plain black stored elements that makes a look broken.
constexpr int SKIN_BROKEN_BLACK_COUNT = 66;
// The built-in skin: the program's resource of type "BINARY" and this number.
constexpr uint32_t SKIN_BUILTIN_RESOURCE = 2148;

// Element ids.
enum SkinElementId : int {
    SKIN_WINDOW_BACKGROUND = 0,
    SKIN_WINDOW_TEXT = 1,
    SKIN_WINDOW_BORDER_ACTIVE = 2,
    SKIN_WINDOW_BORDER_INACTIVE = 3,
    SKIN_WINDOW_CAPTION_BACKGROUND_ACTIVE = 4,
    SKIN_WINDOW_CAPTION_BACKGROUND_INACTIVE = 5,
    SKIN_WINDOW_CAPTION_TEXT_ACTIVE = 6,
    SKIN_WINDOW_CAPTION_TEXT_INACTIVE = 7,
    SKIN_CONTROL_BACKGROUND_DISABLED = 8,
    SKIN_CONTROL_TEXT_DISABLED = 9,
    SKIN_HIGHLIGHT_BACKGROUND = 10,
    SKIN_HIGHLIGHT_TEXT = 11,
    SKIN_SCROLLBAR_INTERIOR = 12,
    SKIN_CONTROL_BACKGROUND_WITH_FOCUS = 13,
    SKIN_CONTROL_TEXT_WITH_FOCUS = 14,
    SKIN_BALLOON_HELP_BACKGROUND = 15,
    SKIN_BALLOON_HELP_TEXT = 16,
    SKIN_DRAWER_BACKGROUND = 17,
    SKIN_DRAWER_TEXT = 18,
    SKIN_DIVIDER = 19,
    SKIN_CONTROL_BOX = 20,
    SKIN_CONTROL_BACKGROUND_HOT = 21,
    SKIN_CONTROL_TEXT_HOT = 22,
    SKIN_BUTTON_BACKGROUND = 23,
    SKIN_BUTTON_TEXT = 24,
    SKIN_MENU_BACKGROUND = 25,
    SKIN_MENU_TEXT = 26,
    SKIN_MENU_TEXT_DISABLED = 27,
    SKIN_MENU_BAR_BACKGROUND = 28,
    SKIN_MENU_BAR_TEXT = 29,
    SKIN_TOOLBAR_BACKGROUND = 30,
    SKIN_TOOLBAR_TEXT = 31,
    SKIN_LISTBOX_BACKGROUND = 32,
    SKIN_LISTBOX_TEXT = 33,
    SKIN_LISTBOX_CAPTION_BACKGROUND = 34,
    SKIN_LISTBOX_CAPTION_TEXT = 35,
    SKIN_TREE_BACKGROUND = 36,
    SKIN_TREE_TEXT = 37,
    SKIN_TREE_CAPTION_BACKGROUND = 38,
    SKIN_TREE_CAPTION_TEXT = 39,
    SKIN_CHECKBOX_BACKGROUND = 40,
    SKIN_CHECKBOX_TEXT = 41,
    SKIN_RADIO_BACKGROUND = 42,
    SKIN_RADIO_TEXT = 43,
    SKIN_SCROLL_ARROW_X = 44,
    SKIN_SCROLL_BUTTON_X = 45,
    SKIN_SCROLLBAR_INTERIOR_Y = 46,
    SKIN_SCROLL_ARROW_Y = 47,
    SKIN_SCROLL_BUTTON_Y = 48,
    SKIN_SCROLL_FG = 49,
    SKIN_CAPTION_BUTTON_BACKGROUND = 50,
    SKIN_CAPTION_BUTTON_TEXT = 51,
    SKIN_TABLE_BACKGROUND = 52,
    SKIN_TABLE_TEXT = 53,
    SKIN_EDITBOX_BACKGROUND = 54,
    SKIN_EDITBOX_TEXT = 55,
    SKIN_CHECKMARK_BG = 56,
    SKIN_CHECKMARK_FG = 57,
    SKIN_HIDDEN_BLACK = 58,
    SKIN_HIDDEN_WHITE = 59,
    SKIN_TABLE_DIVIDER_X = 60,
    SKIN_TABLE_DIVIDER_Y = 61,
    SKIN_TABLE_DIVIDER_FOCUS_X = 62,
    SKIN_TABLE_DIVIDER_FOCUS_Y = 63,
    SKIN_MENU_GUTTER = 64,
    SKIN_MENU_BORDER = 65,
    SKIN_EXIT_BACKGROUND = 66,
    SKIN_EXIT_FOREGROUND = 67,
    SKIN_BALLOON_HELP_BORDER = 68,
    SKIN_HIGHLIGHT2_BACKGROUND = 69,
    SKIN_HIGHLIGHT2_TEXT = 70,
    SKIN_DRAWER_BAR_BG = 71,
    SKIN_DRAWER_BAR_FG = 72,
    SKIN_RADIO_INTERIOR = 73,
    SKIN_RADIO_CHECKMARK = 74,
    SKIN_TREE_FURLER_BG = 75,
    SKIN_DISABLED_CHECKBOX_FG = 76,
    SKIN_SPLITTER = 77,
    SKIN_DEFAULT_BUTTON_BORDER = 78,
    SKIN_METER_BG = 79,
    SKIN_METER_FG = 80,
    SKIN_BREADCRUMB_BG = 81,
    SKIN_BREADCRUMB_FG = 82,
    SKIN_BALLOON_HOTKEY = 83,
    SKIN_EDITBOX_CAPTION_BG = 84,
    SKIN_EDITBOX_CAPTION_FG = 85,
    SKIN_CAPTION_BUTTON_TRANS_FG = 86,
    SKIN_WINDOW_FG_HL = 87,
};

// --- Element flags ---
// A surface that may carry a colour type, texture or image (clear: a plain
// colour).
constexpr uint32_t SKIN_ELEMENT_SURFACE = 0x1;
// Groups of the interface editor.
constexpr uint32_t SKIN_ELEMENT_GROUP_8 = 0x8;
constexpr uint32_t SKIN_ELEMENT_GROUP_20 = 0x20;
constexpr uint32_t SKIN_ELEMENT_GROUP_40 = 0x40;
constexpr uint32_t SKIN_ELEMENT_GROUP_80 = 0x80;
// No key, never stored, always its default colour.
constexpr uint32_t SKIN_ELEMENT_HIDDEN = 0x100;

// --- Loader flags (skin_file_load_w and the operations it calls) ---
// After a successful load: the elements saved into settings.ini and the
// skin-changed broadcast posted; each style setting read is also saved.
constexpr uint32_t SKIN_LOAD_APPLY = 0x10000;
// On failure: every framework setting to its default. Also: a setting that
// the user's own settings.ini lacks takes its default (a skin file resets
// no setting but the skin values).
constexpr uint32_t SKIN_LOAD_RESET_SETTINGS = 0x20000;
// On failure: the default skin. Also: a skin value the file lacks takes its
// default.
constexpr uint32_t SKIN_LOAD_DEFAULT_ON_FAILURE = 0x40000;
// The file must hold a non-empty "Colors" value for "WindowBackground";
// the three failure actions act only when this flag is given.
constexpr uint32_t SKIN_LOAD_VALIDATE = 0x80000;
// On failure: the interface font faces to their defaults.
constexpr uint32_t SKIN_LOAD_FONTS_ON_FAILURE = 0x100000;
// The file is the user's own settings.ini: every setting of its "Korvex"
// section applies and its surfaces may name pictures anywhere. Without it
// the file is a skin: only the settings flagged SETTING_SKIN_VALUE apply
// (none other is read or reset) and pictures must lie in the skins folder.
constexpr uint32_t SKIN_LOAD_OWN_SETTINGS = 0x400000;

// --- The element table ---

struct SkinElementDef {
    uint32_t default_colour;     // 0x00BBGGRR
    int32_t system_colour_index; // a COLOR_* index, or -1
    const char* display_name;    // "" for a hidden element
    const char* key;             // "" for a hidden element
    int32_t gate;                // the setting the element belongs with, or -1
    uint32_t flags;              // SKIN_ELEMENT_*
};

// n lies in 0 .. SKIN_ELEMENT_COUNT-1.
bool skin_element_valid(int n);
// The live element, null for an invalid n.
Surface* skin_element_get(int n);
// The element's first colour; 0xFFFFFFFF for an invalid n.
void skin_color_get(Color& out, int n);
Color skin_color_get(int n);

// The definition, null for an invalid n.
const SkinElementDef* skin_element_def(int n);
// 0xFFFFFFFF for an invalid n.
Color skin_element_default_colour(int n);
// The key; "" for a hidden or invalid element.
const char* skin_element_name(int n);
// The display name, title-cased; empty for a hidden or invalid element.
void skin_element_display_name(int n, String& out);
// The system colour that can stand in for the element; 0xFFFFFFFF without
// one.
Color skin_element_system_colour(int n);
// True when the element is a plain colour (flag SKIN_ELEMENT_SURFACE clear)
// or n is invalid.
bool skin_element_is_colour_only(int n);
// The element becomes a plain colour. Nothing for an invalid n.
void skin_element_colour_set(int n, Color colour);
// Every element reset to a plain surface of its default colour.
void skin_elements_to_defaults();
// Every element with a system colour becomes a plain surface of it.
void skin_elements_from_system_colours();
// The number of stored elements that are plain black surfaces.
int skin_elements_black_count();

// --- Skin files and the configured skin (kx_skin_file.cpp) ---
// Paths are 8-bit (files/paths/kx_narrow_path.h) unless the name ends in _w.

// The skins folder: the framework's shared folder.
String skin_folder();
// The names (without extension) of the "*.skin" files in the skins folder.
void skin_list(Vector<String>& out);
// The name trimmed of blanks; when not empty, ".skin" added when it has no
// extension and the path made absolute against the skins folder.
String skin_path(const String& name);

// The loader: parses the file, validates it (SKIN_LOAD_VALIDATE) and
// applies it (skin_apply_ini). A file that cannot be read or fails the
// validation is not loaded: false, and with SKIN_LOAD_VALIDATE the failure
// actions run in this order: reset settings, default skin, font faces.
bool skin_file_load_w(const String& path, uint32_t flags);
bool skin_file_load(const char* path, uint32_t flags);
// The style settings of the file's "Korvex" section (only the skin values
// unless SKIN_LOAD_OWN_SETTINGS), then the elements; with SKIN_LOAD_APPLY
// the elements saved into settings.ini and the change broadcast.
void skin_apply_ini(const INI_File& ini, uint32_t flags);
// Every element from the file's "Colors" section; true when any changed.
// A look that ends up broken is replaced by the default skin (true).
bool skin_elements_from_ini(const INI_File& ini, uint32_t flags);
// Writes section "Colors" (every stored element's surface text) and, when
// asked, every skin value setting into section "Korvex"; the file's other
// sections and lines stay. False when a write fails.
bool skin_file_write(const String& path, bool with_settings);
// Section "Colors" of settings.ini receives every stored element's text.
bool skin_save_to_settings();

// Loads the skin of that name (skin_path) with SKIN_LOAD_APPLY and
// SKIN_LOAD_DEFAULT_ON_FAILURE and, on success, makes it the configured
// skin. False for an empty name or a file that did not load.
bool skin_load(const String& name);
// "SkinName" := the path's file name; "SkinVersion" := the file's version.
void skin_make_current(const String& path);

// The configured skin: globals.ini "ConfigEditor".
String skin_name_get();
String skin_name_get_w();
// The configured skin's name without its extension.
String skin_base_name_get();
void skin_name_set(const String& name);
int skin_version_get();
void skin_version_set(int version);

// "Meta" "Version" of a skin file (0 when absent).
int skin_file_version_get(const String& path);
bool skin_file_version_set(const String& path, int version);
// A version of 1 or more becomes one more; 0 stays.
void skin_file_version_bump(const String& path);

// The application's default skin file name when it set one (null or empty
// forgets it), else "Revurodeved.skin".
String skin_default_name();
void skin_default_name_set(const char* name);
// The skin that looks like the system the program reports, and the
// interface font that goes with it (the first face of its list that is
// installed).
String skin_familiar_name();
String skin_familiar_fonts();

// The default skin file; when it does not load, the built-in skin; when
// that fails too, the table's default colours. A default file or built-in
// skin that is itself broken falls through to the next.
void skin_load_default();
// The built-in skin (resource BINARY 2148): full, applied as a skin with
// the three failure bits; otherwise only its elements. False when the
// resource is missing, empty or holds no section.
bool skin_load_builtin(bool full);
// When a skin is configured and its file's version is above 0 and above
// "SkinVersion": the file loaded with SKIN_LOAD_APPLY and "SkinVersion" set
// to the file's version (true).
bool skin_reload_if_newer();
// At start-up: settings.ini loaded as the user's own skin with the three
// failure bits and validation, so the look last used returns and a damaged
// settings file resets settings, skin and fonts.
bool skin_settings_load();
// Posts the skin-changed broadcast to every top-level window.
void skin_changed_broadcast();
// A surface's picture: a stock texture (kx_stock_textures.h; a number the
// pack does not hold: false, the image cleared) or its image file, which the surface borrows from the
// image file cache (kx_image_file_cache.h): read and decoded on the first
// request for its path, shared by every surface naming it. False when it
// cannot be had. own: the file may lie anywhere; otherwise only inside the
// skins folder.
bool skin_element_resolve_image(Surface& surface, bool own);

} // namespace kx
