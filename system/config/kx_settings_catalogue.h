#pragma once
// The framework's settings: the 125 definitions of the setting table
// (kx_setting.h), made once at start-up in a fixed order that gives each
// its id, and the named accessors that the rest of the framework reads and
// writes them through instead of raw ids.
//
// A definition carries the key under section "Korvex" of settings.ini, the
// name the settings dialog shows, the default with its type, the dialog's
// page and controls, and the flag word. Two defaults are computed from the
// machine: the control font size from the primary screen's diagonal, the
// icon quality from the Windows version the program reports.
//
// The accessors read the current values, which the GUI thread replaces
// whole; the writers go through setting_write with mode 0 (compare, store,
// broadcast), and so belong to the GUI thread.

#include "core/string/kx_string.h"

namespace kx {

// Setting ids, in definition order.
enum SettingId : int {
    SETTING_ID_CONTROL_FONT_FACE = 0,
    SETTING_ID_CONTROL_FONT_SIZE = 1,
    SETTING_ID_CONTROL_FONT_BOLD = 2,
    SETTING_ID_CONTROL_FONT_ITALICS = 3,
    SETTING_ID_CONTROL_FONT_CHARSET = 4,
    SETTING_ID_FIXED_CONTROL_FONT_FACE = 5,
    SETTING_ID_FIXED_CONTROL_FONT_BOLD = 6,
    SETTING_ID_FIXED_CONTROL_FONT_ITALICS = 7,
    SETTING_ID_CAPTION_FONT_FACE = 8,
    SETTING_ID_CAPTION_FONT_SIZE = 9,
    SETTING_ID_CAPTION_FONT_BOLD = 10,
    SETTING_ID_CAPTION_FONT_ITALICS = 11,
    SETTING_ID_CAPTION_HEIGHT = 12,
    SETTING_ID_MENUBAR_FONT_FACE = 13,
    SETTING_ID_MENUBAR_FONT_SIZE = 14,
    SETTING_ID_MENUBAR_FONT_BOLD = 15,
    SETTING_ID_MENUBAR_FONT_ITALICS = 16,
    SETTING_ID_MENUBAR_HEIGHT = 17,
    SETTING_ID_BALLOON_HELP_ENABLED = 18,
    SETTING_ID_BALLOON_HELP_FONT_SIZE = 19,
    SETTING_ID_BALLOON_HELP_HIDE_ON_MOVE = 20,
    SETTING_ID_BALLOON_HELP_CAPTIONS = 21,
    SETTING_ID_SELECT_ON_PASTE = 22,
    SETTING_ID_SHOW_SIZE_BUTTONS = 23,
    SETTING_ID_SEPARATE_HOT = 24,
    SETTING_ID_SOUND_ENABLED = 25,
    SETTING_ID_GAP_FACTOR = 26,
    SETTING_ID_SCROLLBAR_SIZE = 27,
    SETTING_ID_BORDER_THICKNESS = 28,
    SETTING_ID_BLACK_CONTROL_EDGE = 29,
    SETTING_ID_ENHANCED_BORDERS = 30,
    SETTING_ID_BORDERLESS_CHECKBOXES = 31,
    SETTING_ID_BORDERLESS_RADIOS = 32,
    SETTING_ID_MINIMIZE_ON_DCLICK = 33,
    SETTING_ID_SIZABLE_BORDER_THICKNESS = 34,
    SETTING_ID_STATIC_BORDER_THICKNESS = 35,
    SETTING_ID_BLACK_WINDOW_EDGE = 36,
    SETTING_ID_SMTP_PORT = 37,
    SETTING_ID_SMTP_SERVER = 38,
    SETTING_ID_SMTP_USER_NAME = 39,
    SETTING_ID_SMTP_PASSWORD = 40,
    SETTING_ID_SMTP_AUTHENTICATED = 41,
    SETTING_ID_SMTP_POP3_SERVER = 42,
    SETTING_ID_SMTP_POP3_PORT = 43,
    SETTING_ID_SMTP_POP3_USER_NAME = 44,
    SETTING_ID_SMTP_POP3_PASSWORD = 45,
    SETTING_ID_DNS_ADDRESS = 46,
    SETTING_ID_DNS_PORT = 47,
    SETTING_ID_DNS_TIMEOUT = 48,
    SETTING_ID_USE_OS_DNS = 49,
    SETTING_ID_AUTO_DETECT_DNS = 50,
    SETTING_ID_CAPTION_JUSTIFY = 51,
    SETTING_ID_TOOLBAR_HEIGHT = 52,
    SETTING_ID_BLACK_TOOLBAR_EDGE = 53,
    SETTING_ID_LARGE_CAPTION_ICON = 54,
    SETTING_ID_MENU_FONT_SIZE = 55,
    SETTING_ID_MENU_FONT_FACE = 56,
    SETTING_ID_CAPTION_BUTTON_WIDTH = 57,
    SETTING_ID_SEPARATE_FOCUS = 58,
    SETTING_ID_CB_IGNORE_WHEEL = 59,
    SETTING_ID_CONTROL_BOX_THICKNESS = 60,
    SETTING_ID_TOOLBAR_GAP = 61,
    SETTING_ID_TOOLBAR_BORDER = 62,
    SETTING_ID_EDITBOX_TEXT_DRAGABLE = 63,
    SETTING_ID_BA_CLOSE = 64,
    SETTING_ID_BA_MINIMIZE = 65,
    SETTING_ID_BA_MAXIMIZE = 66,
    SETTING_ID_BA_UNMAXIMIZE = 67,
    SETTING_ID_BA_ENLARGE = 68,
    SETTING_ID_BA_SHRINK = 69,
    SETTING_ID_BA_SCROLLBAR_X1 = 70,
    SETTING_ID_BA_SCROLLBAR_X2 = 71,
    SETTING_ID_BA_SCROLLBAR_Y1 = 72,
    SETTING_ID_BA_SCROLLBAR_Y2 = 73,
    SETTING_ID_BA_DROPDOWN_D = 74,
    SETTING_ID_BA_DROPDOWN_S = 75,
    SETTING_ID_BA_SUBMENU = 76,
    SETTING_ID_BA_SCROLL_BUTTON_X = 77,
    SETTING_ID_BA_SCROLL_BUTTON_Y = 78,
    SETTING_ID_BA_SORT_ASCENDING = 79,
    SETTING_ID_BA_SORT_DESCENDING = 80,
    SETTING_ID_BA_INCREMENT = 81,
    SETTING_ID_BA_DECREMENT = 82,
    SETTING_ID_DISABLE_MENU_ICONS = 83,
    SETTING_ID_AUTO_INDENT = 84,
    SETTING_ID_SC_LANGUAGE = 85,
    SETTING_ID_NO_BUTTON_ICONS = 86,
    SETTING_ID_MENUBAR_JUSTIFY = 87,
    SETTING_ID_TABLE_DIVIDER_WIDTH = 88,
    SETTING_ID_BOX_TEXT_SHADOW = 89,
    SETTING_ID_BOX_TEXT_HILITE = 90,
    SETTING_ID_USE_BALLOON_TIMEOUT = 91,
    SETTING_ID_BALLOON_TIMEOUT = 92,
    SETTING_ID_TAB_DISTANCE_FIXED = 93,
    SETTING_ID_TAB_DISTANCE_VARIABLE = 94,
    SETTING_ID_BORDER_TYPE_SIZABLE = 95,
    SETTING_ID_BORDER_TYPE_STATIC = 96,
    SETTING_ID_MENU_GUTTER = 97,
    SETTING_ID_MENU_BORDER_TYPE = 98,
    SETTING_ID_BLACK_MENU_EDGE = 99,
    SETTING_ID_ANTIALIAS3 = 100,
    SETTING_ID_CARET_WIDTH2 = 101,
    SETTING_ID_CONTROL_ICON_QUALITY = 102,
    SETTING_ID_MENUBAR_DIVIDER = 103,
    SETTING_ID_SOUND_DISABLE_MW = 104,
    SETTING_ID_BALLOON_DELAY = 105,
    SETTING_ID_TABLE_DIVIDER_STYLE = 106,
    SETTING_ID_CAPTION_SHADOW = 107,
    SETTING_ID_NC_APPEARANCE = 108,
    SETTING_ID_ALTERNATING_ROWS = 109,
    SETTING_ID_ROW_DIVIDERS = 110,
    SETTING_ID_MENU_SLIDE = 111,
    SETTING_ID_PROMPT_DATE_FORMAT = 112,
    SETTING_ID_ODD_ROW_BRIGHTNESS = 113,
    SETTING_ID_SHOW_COLUMN_DIVIDERS = 114,
    SETTING_ID_TABLE_PADDING_Y = 115,
    SETTING_ID_LINE_SPACING = 116,
    SETTING_ID_BA_SORT_ASCENDING2 = 117,
    SETTING_ID_BA_SORT_DESCENDING2 = 118,
    SETTING_ID_CAPTION_BUTTON_TRANS = 119,
    SETTING_ID_MULTILINE_SEARCH = 120,
    SETTING_ID_FOCUS_BRIGHTNESS = 121,
    SETTING_ID_TREE_HIDE_LINKAGE = 122,
    SETTING_ID_SLIDE_ANIMATION = 123,
    SETTING_ID_TREE_DRAW_LINKAGE = 124,
};

// Defines the SETTING_COUNT (125) settings in id order; called once by the framework's
// start-up, right after framework_folders_init and before anything reads a
// setting.
void setting_define_all();

// --- Computed defaults ---
// The control font size in points for the primary screen: the diagonal
// d = floor(sqrt(width² + height²)) in pixels gives 9.5 up to 800, 10.5 up to
// 1000, 11.0 up to 1280, 11.5 up to 1509, 12.0 up to 1698, 13.0 up to 1981,
// 14.0 up to 2264 and 15.0 above.
double control_font_size_default();
double control_font_size_for_screen(int width, int height);
// 2 (High) on Windows 5 and later, else 1 (Medium).
int control_icon_quality_default();

// --- Font faces ---
// A face setting holds one face or a comma-separated list in order of
// preference.
String setting_control_font_face();   // 0
String setting_fixed_font_face();     // 5
String setting_caption_font_face();   // 8
String setting_menu_font_face();      // 56
String setting_menubar_font_face();   // 13
void setting_control_font_face_set(const String& face);
void setting_fixed_font_face_set(const String& face);
void setting_caption_font_face_set(const String& face);
void setting_menu_font_face_set(const String& face);
void setting_menubar_font_face_set(const String& face);
// One face text to the control, caption, menu and menu-bar faces.
void setting_ui_font_faces_set(const String& face);
// The preferred interface-font list to the control, caption, menu and
// menu-bar faces, the preferred fixed-pitch list to the fixed face.
void settings_fonts_to_defaults();

// --- Control font ---
// 1 when ControlFontBold, plus 2 when ControlFontItalics.
int setting_control_font_style();
// 8, plus 1 when FixedControlFontBold, plus 2 when FixedControlFontItalics.
int setting_fixed_font_style();
double setting_control_font_size();
// Clamps the size to 2.0 .. 50.0 and writes it.
void setting_control_font_size_set(double points);
void setting_control_font_size_add(double step);
// Vertical screen DPI x ControlFontSize / 72, truncated.
int control_font_height_px();
// (MenuFontSize x 3.0 + 0.25) x ControlFontSize x 1.08.
double menu_font_points();
// ControlFontCharset; a negative value gives 1 (DEFAULT_CHARSET).
int setting_control_font_charset();
// The code page of the control font's character set; the ANSI code page
// when the set has none. The last set and its code page are remembered.
int control_font_codepage();

// --- Appearance ---
// FocusBrightness clamped to 0.2 .. 2.0.
double focus_brightness();
bool setting_caption_shadow();
int setting_nc_appearance();
// Whether the framework draws window frames itself: NCAppearance 0 (Auto)
// unless desktop composition is on, 1 (System) never, else always.
bool nonclient_self_drawn();

// --- Networking: what the DNS resolver reads when it is built ---
String setting_dns_address();
// DNS_Port when it lies in 1 .. 65535, else 53.
int setting_dns_port();
// Milliseconds.
int setting_dns_timeout();
bool setting_use_os_dns();
bool setting_auto_detect_dns();
// Turns Use_OS_DNS on.
void setting_use_os_dns_set();

// --- Editing ---
bool setting_prompt_date_format();
void setting_prompt_date_format_set(bool prompt);

} // namespace kx
