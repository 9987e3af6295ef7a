// The framework's 125 settings, defined in id order, and their named
// accessors.

#include "system/config/kx_settings_catalogue.h"

#include "core/text/kx_codepage.h"
#include "core/values/kx_var.h"
#include "system/config/kx_config.h"
#include "system/config/kx_setting.h"
#include "system/gdi/kx_screen.h"
#include "system/os/kx_os_version.h"
#include "system/text/kx_codepage_names.h"

#include <climits>
#include <cmath>

namespace kx {
namespace {

// How a definition's default is built.
enum DefaultKind : uint8_t {
    // The default is held in the integer column and becomes a real bool in default_of. A checkbox
    // layout does not imply this kind: EditboxTextDragable and AutoIndent show checkboxes but are
    // DEF_INT, so their defaults are the integers 1 and 0.
    DEF_BOOL,
    // Also used for choices stored by number: CaptionJustify starts at 96, which its combo lists
    // as Center[96].
    DEF_INT,
    // The default comes from the rational column. The integer column stays 0 in these rows and is
    // not read, so a value typed there by mistake would be silently ignored.
    DEF_RATIONAL,
    // Each row of this kind gives a non-null text, using "" for an empty default. Rows of the
    // other kinds carry nullptr there, so changing a row to DEF_TEXT means filling in the text as
    // well.
    DEF_TEXT,
    // Worked out while setting_define_all runs rather than in the table, because it depends on the
    // screen size of the machine.
    DEF_FONT_SIZE,    // control_font_size_default, a rational
    // Also worked out at definition time, from the operating system's major version, so the row's
    // own integer and rational columns stay 0.
    DEF_ICON_QUALITY, // control_icon_quality_default, an integer
};

// One row of the table. It is a plain aggregate filled by position, so the order of the fields is
// part of every row: swapping two neighbours of the same type, such as section and layout, would
// still compile and would mix up their contents.
struct Definition {
    // Registered with the setting and also usable by name inside layouts, as in
    // depend='~SeparateFocus'. The accessors in this namespace go through the numeric ids instead.
    const char* key;
    const char* display_name;
    DefaultKind kind;
    // For DEF_BOOL any nonzero value counts as true. Rows of other kinds leave it at 0.
    int integer;     // DEF_BOOL, DEF_INT
    // Often a fraction where the scroll control in the layout has whole-number limits:
    // OddRowBrightness defaults to 0.95 while its scroll runs from 50 to 150. Keep the two scales
    // apart when editing a row.
    double rational; // DEF_RATIONAL
    // Must be nullptr or a string that outlives the table; the rows use literals, which last for
    // the whole run.
    const char* text; // DEF_TEXT
    // A path whose levels are separated by a backslash, doubled here for the C++ literal:
    // "Windows\\Caption\\Buttons" has three levels. Rows with an empty section also have an empty
    // layout.
    const char* section;
    // Controls written in a small text language, separated by semicolons, with strings in single
    // quotes so they need no escaping inside the C++ literal. Limits given here belong to the
    // control; an accessor that needs a guaranteed range applies its own.
    const char* layout;
    // Passed on unchanged to the define calls. No bit is tested here, so the meaning of each one
    // has to be looked up where settings are defined and written.
    uint32_t flags;
    // Set only on DEF_RATIONAL rows, since the bounds are passed as the doubles 0.0 and 1.0. A
    // setting that may go above 1, such as LineSpacing with its default of 1.1, has to leave it
    // false.
    bool unit_range; // defined with the range 0.0 to 1.0
};

// The dialog's controls of the settings with a longer layout; the shorter
// ones stand in their definitions. A setting without a page has none.
const char* const k_layout_control_font_size =
    "text { text='Control font size:'; widthgroup=1; right; help='control font' }; "
    "edit { samerow; incdec='3,50'; help='control font settings'; "
    "tips='The size of the control font, in points.' }; text { text='points'; samerow }";
// Each entry pairs a label with the number in brackets, and storage='id' goes with that form. The
// row's default of 2 matches Transparent[2]. The BorderlessRadios row repeats the same three
// entries inline, so a change to the choices belongs in both places.
const char* const k_layout_borderless_checkboxes =
    "text { text='Checkbox appearance:'; help='~*~'; widthgroup=1; right }; combo { samerow; "
    "entries='Bordered[0],Borderless[1],Transparent[2]'; editable=0; storage='id'; "
    "help='checkbox appearance'; "
    "tips='Determines if checkboxes have a solid background and border.' }";
// The limits 0.2 and 2 in incdec are the same ones focus_brightness() enforces when reading, so
// change them together. The depend entry names the key of setting 58, which means renaming that
// key requires an edit here too.
const char* const k_layout_focus_brightness =
    "text { text='Focus brightness:' }; edit { help='focus brightness'; samerow; "
    "incdec='0.2,2,.1'; limit=4; depend='~SeparateFocus'; "
    "tips='The brightness of the control with focus will be multiplied with this factor.' }";

// In id order: the index is the id.
const Definition k_definitions[] = {
    {"ControlFontFace", "Control Font Face", DEF_TEXT, 0, 0, "Arial", "Controls\\Font", "text { text='Control Font Face:'; widthgroup=1; right }; combo { samerow; fontspec='' }", 0x4024, false}, // 0
    {"ControlFontSize", "Control Font Size", DEF_FONT_SIZE, 0, 0, nullptr, "Controls\\Font", k_layout_control_font_size, 0x4224, false}, // 1
    {"ControlFontBold", "Control Font Bold", DEF_BOOL, 0, 0, nullptr, "Controls\\Font", "checkbox { text='Control Font Bold' }", 0x5024, false}, // 2
    {"ControlFontItalics", "Control Font Italics", DEF_BOOL, 0, 0, nullptr, "Controls\\Font", "checkbox { text='Control Font Italics' }", 0x5024, false}, // 3
    {"ControlFontCharset", "Control Font Character Set", DEF_INT, 1, 0, nullptr, "Controls\\Font", "text { text='Control Font Character Set:'; widthgroup=1; right }; combo { samerow; charsetspec; editable=0 }", 0x4024, false}, // 4
    {"FixedControlFontFace", "Fixed Control Font Face", DEF_TEXT, 0, 0, "Courier New", "Controls\\Font", "text { text='Fixed Control Font Face:'; widthgroup=1; right }; combo { samerow; fontspec='fixed' }", 0x4020, false}, // 5
    {"FixedControlFontBold", "Fixed Control Font Bold", DEF_BOOL, 0, 0, nullptr, "Controls\\Font", "checkbox { text='Fixed Control Font Bold' }", 0x5020, false}, // 6
    {"FixedControlFontItalics", "Fixed Control Font Italics", DEF_BOOL, 0, 0, nullptr, "Controls\\Font", "checkbox { text='Fixed Control Font Italics' }", 0x5020, false}, // 7
    {"CaptionFontFace", "Caption Font Face", DEF_TEXT, 0, 0, "Arial", "Windows\\Caption", "text { text='Caption Font Face:'; widthgroup=1; right }; combo { samerow; fontspec='' }", 0x80, false}, // 8
    {"CaptionFontSize", "Caption Font Size", DEF_RATIONAL, 0, 0.5, nullptr, "Windows\\Caption", "text { text='Caption Font Size:'; widthgroup=1; right }; scroll { samerow; min=25; max=100 }", 0x80, false}, // 9
    {"CaptionFontBold", "Caption Font Bold", DEF_BOOL, 1, 0, nullptr, "Windows\\Caption", "checkbox { text='Caption Font Bold' }", 0x1080, false}, // 10
    {"CaptionFontItalics", "Caption Font Italics", DEF_BOOL, 0, 0, nullptr, "Windows\\Caption", "checkbox { text='Caption Font Italics' }", 0x1080, false}, // 11
    {"CaptionHeight", "Caption Height", DEF_INT, 50, 0, nullptr, "Windows\\Caption", "text { text='Caption Height:'; widthgroup=1; right }; scroll { samerow; min=0; max=100 }", 0x21, false}, // 12
    {"MenubarFontFace", "Menu Bar Font Face", DEF_TEXT, 0, 0, "Arial", "Windows\\Menu Bar", "text { text='Menu Bar Font Face:'; widthgroup=1; right }; combo { samerow; fontspec='' }", 0x80, false}, // 13
    {"MenubarFontSize", "Menu Bar Font Size", DEF_RATIONAL, 0, 0.5, nullptr, "Windows\\Menu Bar", "text { text='Menu Bar Font Size:'; widthgroup=1; right }; scroll { samerow; min=25; max=100 }", 0x80, false}, // 14
    {"MenubarFontBold", "Menu Bar Font Bold", DEF_BOOL, 0, 0, nullptr, "Windows\\Menu Bar", "checkbox { text='Menu Bar Font Bold' }", 0x1080, false}, // 15
    {"MenubarFontItalics", "Menu Bar Font Italics", DEF_BOOL, 0, 0, nullptr, "Windows\\Menu Bar", "checkbox { text='Menu Bar Font Italics' }", 0x1080, false}, // 16
    {"MenubarHeight", "Menu Bar Height", DEF_INT, 50, 0, nullptr, "Windows\\Menu Bar", "text { text='Menu Bar Height:'; widthgroup=1; right }; scroll { samerow; min=0; max=100 }", 0x21, false}, // 17
    {"BalloonHelpEnabled", "Show Balloon Help", DEF_BOOL, 1, 0, nullptr, "Balloon Help", "checkbox { text='Show Balloon Help' }", 0x2000, false}, // 18
    {"BalloonHelpFontSize", "Balloon Help Size", DEF_RATIONAL, 0, 0.9, nullptr, "Balloon Help", "text { text='Balloon Help Size:'; widthgroup=1; right }; scroll { samerow; min=50; max=150 }", 0x4, false}, // 19
    {"BalloonHelpHideOnMove", "Movement Hides Balloon Help", DEF_BOOL, 0, 0, nullptr, "Balloon Help", "checkbox { text='Movement Hides Balloon Help' }", 0x2400, false}, // 20
    {"BalloonHelpCaptions", "Show Balloon Help on Captions", DEF_BOOL, 0, 0, nullptr, "Balloon Help", "checkbox { text='Show Balloon Help on Captions' }", 0x400, false}, // 21
    {"SelectOnPaste", "Select After Paste", DEF_BOOL, 0, 0, nullptr, "Controls\\Editboxes", "checkbox { text='Select After Paste' }", 0x2000, false}, // 22
    {"ShowSizeButtons", "Show Enlarge/Shrink Buttons", DEF_BOOL, 0, 0, nullptr, "Windows\\Caption\\Buttons", "checkbox { text='Show Enlarge/Shrink Buttons' }", 0x2080, false}, // 23
    {"SeparateHot", "Separate Hot Elements", DEF_BOOL, 0, 0, nullptr, "Skin\\Options", "checkbox { text='Separate Hot Elements' }", 0x1800, false}, // 24
    {"SoundEnabled", "Sound Enabled", DEF_BOOL, 1, 0, nullptr, "Sound", "checkbox { text='Sound Enabled' }", 0x2400, false}, // 25
    {"GapFactor", "Interface Gap", DEF_RATIONAL, 0, 0.25, nullptr, "Controls", "text { text='Interface Gap:'; widthgroup=1; right }; scroll { samerow; min=0; max=100 }", 0x8088, false}, // 26
    {"ScrollbarSize", "Scrollbar Size", DEF_RATIONAL, 0, 0.25, nullptr, "Controls\\Scrollbars", "text { text='Scrollbar Size:'; widthgroup=1; right }; scroll { samerow; min=10; max=100 }", 0x8000, false}, // 27
    {"BorderThickness", "Control Border Thickness", DEF_RATIONAL, 0, 0.35, nullptr, "Controls", "text { text='Control Border Thickness:'; widthgroup=1; right }; scroll { samerow; min=0; max=100 }", 0x8010, false}, // 28
    {"BlackControlEdge", "Black Control Edge", DEF_BOOL, 1, 0, nullptr, "Controls", "checkbox { text='Black Control Edge' }", 0x1008, false}, // 29
    {"EnhancedBorders", "Enhanced 3D Borders", DEF_BOOL, 1, 0, nullptr, "Controls", "checkbox { text='Enhanced 3D Borders' }", 0x8, false}, // 30
    {"BorderlessCheckboxes", "Checkbox Appearance", DEF_INT, 2, 0, nullptr, "Controls\\Buttons", k_layout_borderless_checkboxes, 0x9810, false}, // 31
    {"BorderlessRadios", "Radio Appearance", DEF_INT, 2, 0, nullptr, "Controls\\Buttons", "text { text='Radio Appearance:'; widthgroup=1; right }; combo { samerow; entries='Bordered[0],Borderless[1],Transparent[2]'; editable=0; storage='id' }", 0x9810, false}, // 32
    {"MinimizeOnDClick", "Minimize On Double Click", DEF_BOOL, 0, 0, nullptr, "Windows\\Caption", "checkbox { text='Minimize On Double Click' }", 0x0, false}, // 33
    {"SizableBorderThickness", "Sizable Border Thickness", DEF_RATIONAL, 0, 0.25, nullptr, "Windows", "text { text='Sizable Border Thickness:'; widthgroup=1; right }; scroll { samerow; min=0; max=100 }", 0x1260, false}, // 34
    {"StaticBorderThickness", "Static Border Thickness", DEF_RATIONAL, 0, 0.25, nullptr, "Windows", "text { text='Static Border Thickness:'; widthgroup=1; right }; scroll { samerow; min=0; max=100 }", 0x1260, false}, // 35
    {"BlackWindowEdge", "Black Window Edge", DEF_BOOL, 1, 0, nullptr, "Windows", "checkbox { text='Black Window Edge' }", 0x1080, false}, // 36
    {"SMTP_Port", "SMTP Port", DEF_INT, 25, 0, nullptr, "Networking\\SMTP", "text { text='SMTP Port:'; widthgroup=1; right }; edit { samerow; incdec='1,65535' }", 0x400, false}, // 37
    {"SMTP_Server", "SMTP Server Name", DEF_TEXT, 0, 0, "", "Networking\\SMTP", "text { text='SMTP Server Name:'; widthgroup=1; right }; edit { samerow }", 0x400, false}, // 38
    {"SMTP_UserName", "SMTP User Name", DEF_TEXT, 0, 0, "", "Networking\\SMTP", "text { text='SMTP User Name:'; widthgroup=1; right }; edit { samerow }", 0x400, false}, // 39
    {"SMTP_Password", "SMTP Password", DEF_TEXT, 0, 0, "", "Networking\\SMTP", "text { text='SMTP Password:'; widthgroup=1; right }; edit { samerow; password }", 0x100400, false}, // 40
    {"SMTP_Authenticated", "SMTP Authentication", DEF_INT, 0, 0, nullptr, "Networking\\SMTP", "text { text='SMTP Authentication:'; widthgroup=1; right }; combo { samerow; entries='None[0],SMTP AUTH[1],POP3 before SMTP[2]'; editable=0; storage='id' }", 0x400, false}, // 41
    {"SMTP_POP3_Server", "SMTP POP3 Server", DEF_TEXT, 0, 0, "", "", "", 0x400, false}, // 42
    {"SMTP_POP3_Port", "SMTP POP3 Port", DEF_INT, 110, 0, nullptr, "", "", 0x400, false}, // 43
    {"SMTP_POP3_UserName", "SMTP POP3 User Name", DEF_TEXT, 0, 0, "", "", "", 0x400, false}, // 44
    {"SMTP_POP3_Password", "SMTP POP3 Password", DEF_TEXT, 0, 0, "", "", "", 0x100400, false}, // 45
    {"DNS_Address", "DNS IP Addresses", DEF_TEXT, 0, 0, "", "Networking\\DNS", "text { text='DNS IP Addresses:'; widthgroup=1; right }; edit { samerow }", 0x10400, false}, // 46
    {"DNS_Port", "DNS Port", DEF_INT, 53, 0, nullptr, "Networking\\DNS", "text { text='DNS Port:'; widthgroup=1; right }; edit { samerow; incdec='1,65535' }", 0x400, false}, // 47
    {"DNS_Timeout", "DNS Timeout", DEF_INT, 30, 0, nullptr, "Networking\\DNS", "text { text='DNS Timeout:'; widthgroup=1; right }; edit { samerow; incdec='1,600' }", 0x40400, false}, // 48
    {"Use_OS_DNS", "Automatic DNS", DEF_BOOL, 1, 0, nullptr, "Networking\\DNS", "checkbox { text='Automatic DNS' }", 0x400, false}, // 49
    {"AutoDetectDNS", "Auto-Detect DNS Settings", DEF_BOOL, 1, 0, nullptr, "Networking\\DNS", "checkbox { text='Auto-Detect DNS Settings' }", 0x400, false}, // 50
    {"CaptionJustify", "Caption Justification", DEF_INT, 96, 0, nullptr, "Windows\\Caption", "text { text='Caption Justification:'; widthgroup=1; right }; combo { samerow; entries='Left[32],Center[96],Right[64]'; editable=0; storage='id' }", 0x80, false}, // 51
    {"ToolbarHeight", "Toolbar Height", DEF_RATIONAL, 0, 0.25, nullptr, "Windows\\Toolbar", "text { text='Toolbar Height:'; widthgroup=1; right }; scroll { samerow; min=10; max=100 }", 0x8200, true}, // 52
    {"BlackToolbarEdge", "Black Toolbar Edge", DEF_BOOL, 0, 0, nullptr, "Windows\\Toolbar", "checkbox { text='Black Toolbar Edge' }", 0x1008, false}, // 53
    {"LargeCaptionIcon", "Large Caption Icon", DEF_BOOL, 0, 0, nullptr, "Windows\\Caption", "checkbox { text='Large Caption Icon' }", 0x2020, false}, // 54
    {"MenuFontSize", "Menu Font Size", DEF_RATIONAL, 0, 0.25, nullptr, "Menus", "text { text='Menu Font Size:'; widthgroup=1; right }; scroll { samerow; min=10; max=100 }", 0x0, true}, // 55
    {"MenuFontFace", "Menu Font Face", DEF_TEXT, 0, 0, "Arial", "Menus", "text { text='Menu Font Face:'; widthgroup=1; right }; combo { samerow; fontspec='' }", 0x0, false}, // 56
    {"CaptionButtonWidth", "Caption Button Width", DEF_RATIONAL, 0, 0.25, nullptr, "Windows\\Caption\\Buttons", "text { text='Caption Button Width:'; widthgroup=1; right }; scroll { samerow; min=10; max=100 }", 0x80, true}, // 57
    {"SeparateFocus", "Separate Focus Elements", DEF_BOOL, 0, 0, nullptr, "Skin\\Options", "checkbox { text='Separate Focus Elements' }", 0x1808, false}, // 58
    {"CBIgnoreWheel", "Comboboxes Ignore Mouse Wheel", DEF_BOOL, 0, 0, nullptr, "Controls\\Comboboxes", "checkbox { text='Comboboxes Ignore Mouse Wheel' }", 0x2000, false}, // 59
    {"ControlBoxThickness", "Groupbox Thickness", DEF_RATIONAL, 0, 0.25, nullptr, "Controls\\Groupboxes", "text { text='Groupbox Thickness:'; widthgroup=1; right }; scroll { samerow; min=0; max=100 }", 0x8010, true}, // 60
    {"ToolbarGap", "Toolbar Padding", DEF_RATIONAL, 0, 0.2, nullptr, "Windows\\Toolbar", "text { text='Toolbar Padding:'; widthgroup=1; right }; scroll { samerow; min=0; max=100 }", 0x200, true}, // 61
    {"ToolbarBorder", "Toolbar Border Thickness", DEF_RATIONAL, 0, 0.2, nullptr, "Windows\\Toolbar", "text { text='Toolbar Border Thickness:'; widthgroup=1; right }; scroll { samerow; min=0; max=100 }", 0x1200, true}, // 62
    {"EditboxTextDragable", "Editbox Drag and Drop", DEF_INT, 1, 0, nullptr, "Controls\\Editboxes", "checkbox { text='Editbox Drag and Drop' }", 0x0, false}, // 63
    {"BA_Close", "Close Button Appearance", DEF_INT, 1, 0, nullptr, "Windows\\Caption\\Buttons", "text { text='Close Button Appearance:'; widthgroup=1; right }; glyph { samerow }", 0x80, false}, // 64
    {"BA_Minimize", "Minimize Button Appearance", DEF_INT, 20, 0, nullptr, "Windows\\Caption\\Buttons", "text { text='Minimize Button Appearance:'; widthgroup=1; right }; glyph { samerow }", 0x80, false}, // 65
    {"BA_Maximize", "Maximize Button Appearance", DEF_INT, 18, 0, nullptr, "Windows\\Caption\\Buttons", "text { text='Maximize Button Appearance:'; widthgroup=1; right }; glyph { samerow }", 0x80, false}, // 66
    {"BA_Unmaximize", "Unmaximize Button Appearance", DEF_INT, 19, 0, nullptr, "Windows\\Caption\\Buttons", "text { text='Unmaximize Button Appearance:'; widthgroup=1; right }; glyph { samerow }", 0x80, false}, // 67
    {"BA_Enlarge", "Enlarge Button Appearance", DEF_INT, 21, 0, nullptr, "Windows\\Caption\\Buttons", "text { text='Enlarge Button Appearance:'; widthgroup=1; right }; glyph { samerow }", 0x80, false}, // 68
    {"BA_Shrink", "Shrink Button Appearance", DEF_INT, 25, 0, nullptr, "Windows\\Caption\\Buttons", "text { text='Shrink Button Appearance:'; widthgroup=1; right }; glyph { samerow }", 0x80, false}, // 69
    {"BA_ScrollbarX1", "Scroll-Left Button Appearance", DEF_INT, 27, 0, nullptr, "Controls\\Scrollbars", "text { text='Scroll-Left Button Appearance:'; widthgroup=1; right }; glyph { samerow }", 0x1008, false}, // 70
    {"BA_ScrollbarX2", "Scroll-Right Button Appearance", DEF_INT, 23, 0, nullptr, "Controls\\Scrollbars", "text { text='Scroll-Right Button Appearance:'; widthgroup=1; right }; glyph { samerow }", 0x1008, false}, // 71
    {"BA_ScrollbarY1", "Scroll-Up Button Appearance", DEF_INT, 21, 0, nullptr, "Controls\\Scrollbars", "text { text='Scroll-Up Button Appearance:'; widthgroup=1; right }; glyph { samerow }", 0x1008, false}, // 72
    {"BA_ScrollbarY2", "Scroll-Down Button Appearance", DEF_INT, 25, 0, nullptr, "Controls\\Scrollbars", "text { text='Scroll-Down Button Appearance:'; widthgroup=1; right }; glyph { samerow }", 0x1008, false}, // 73
    {"BA_Dropdown_D", "Dynamic Combobox List Button Appearance", DEF_INT, 25, 0, nullptr, "Controls\\Comboboxes", "text { text='Dynamic Combobox List Button Appearance:'; widthgroup=1; right }; glyph { samerow }", 0x8, false}, // 74
    {"BA_Dropdown_S", "Static Combobox List Button Appearance", DEF_INT, 25, 0, nullptr, "Controls\\Comboboxes", "text { text='Static Combobox List Button Appearance:'; widthgroup=1; right }; glyph { samerow }", 0x8, false}, // 75
    {"BA_Submenu", "Submenu Button Appearance", DEF_INT, 23, 0, nullptr, "Menus", "text { text='Submenu Button Appearance:'; widthgroup=1; right }; glyph { samerow }", 0x0, false}, // 76
    {"BA_ScrollButtonX", "Horizontal Scroll Button Appearance", DEF_INT, 76, 0, nullptr, "Controls\\Scrollbars", "text { text='Horizontal Scroll Button Appearance:'; widthgroup=1; right }; glyph { samerow }", 0x1008, false}, // 77
    {"BA_ScrollButtonY", "Vertical Scroll Button Appearance", DEF_INT, 77, 0, nullptr, "Controls\\Scrollbars", "text { text='Vertical Scroll Button Appearance:'; widthgroup=1; right }; glyph { samerow }", 0x1008, false}, // 78
    {"BA_SortAscending", "Sort Indicator - Primary Ascending", DEF_INT, 49, 0, nullptr, "Controls\\Tables", "text { text='Sort Indicator - Primary Ascending:'; widthgroup=1; right }; glyph { samerow }", 0x8, false}, // 79
    {"BA_SortDescending", "Sort Indicator - Primary Descending", DEF_INT, 45, 0, nullptr, "Controls\\Tables", "text { text='Sort Indicator - Primary Descending:'; widthgroup=1; right }; glyph { samerow }", 0x8, false}, // 80
    {"BA_Increment", "Increment Button Appearance", DEF_INT, 2, 0, nullptr, "Controls\\Editboxes", "text { text='Increment Button Appearance:'; widthgroup=1; right }; glyph { samerow }", 0x8, false}, // 81
    {"BA_Decrement", "Decrement Button Appearance", DEF_INT, 3, 0, nullptr, "Controls\\Editboxes", "text { text='Decrement Button Appearance:'; widthgroup=1; right }; glyph { samerow }", 0x8, false}, // 82
    {"DisableMenuIcons", "Disable Menu Icons", DEF_BOOL, 0, 0, nullptr, "Menus", "checkbox { text='Disable Menu Icons' }", 0x0, false}, // 83
    {"AutoIndent", "Auto-Indent", DEF_INT, 0, 0, nullptr, "Controls\\Editboxes", "checkbox { text='Auto-Indent' }", 0x2000, false}, // 84
    {"SC_Language", "Spell Checker Language", DEF_INT, 1, 0, nullptr, "Spell Checker", "text { text='Spell Checker Language:'; widthgroup=1; right }; combo { samerow; editable=0; storage='index' }", 0x0, false}, // 85
    {"NoButtonIcons", "Disable Button Icons", DEF_BOOL, 0, 0, nullptr, "Controls\\Buttons", "checkbox { text='Disable Button Icons' }", 0x8000, false}, // 86
    {"MenubarJustify", "Menu Bar Justification", DEF_INT, 96, 0, nullptr, "Windows\\Menu Bar", "text { text='Menu Bar Justification:'; widthgroup=1; right }; combo { samerow; entries='Left[32],Center[96],Right[64]'; editable=0; storage='id' }", 0x80, false}, // 87
    {"TableDividerWidth", "Table Divider Width", DEF_RATIONAL, 0, 0.25, nullptr, "Controls\\Tables", "text { text='Table Divider Width:'; widthgroup=1; right }; scroll { samerow; min=0; max=100 }", 0x8000, true}, // 88
    {"BoxTextShadow", "Groupbox Text Shadow", DEF_BOOL, 0, 0, nullptr, "Controls\\Groupboxes", "checkbox { text='Groupbox Text Shadow' }", 0x1008, false}, // 89
    {"BoxTextHilite", "Groupbox Text Highlight", DEF_BOOL, 0, 0, nullptr, "Controls\\Groupboxes", "checkbox { text='Groupbox Text Highlight' }", 0x1008, false}, // 90
    {"UseBalloonTimeout", "Balloon Timeout", DEF_BOOL, 0, 0, nullptr, "Balloon Help", "checkbox { text='Balloon Timeout' }", 0x400, false}, // 91
    {"BalloonTimeout", "Balloon Timeout", DEF_INT, 15, 0, nullptr, "Balloon Help", "text { text='Balloon Timeout:'; widthgroup=1; right }; edit { samerow; incdec='1,600' }", 0x400, false}, // 92
    {"TabDistanceFixed", "Tab Distance - Fixed Pitch", DEF_INT, 8, 0, nullptr, "Controls\\Editboxes", "text { text='Tab Distance - Fixed Pitch:'; widthgroup=1; right }; edit { samerow; incdec='1,32' }", 0x8000, false}, // 93
    {"TabDistanceVariable", "Tab Distance - Variable pitch", DEF_RATIONAL, 0, 1.0, nullptr, "Controls\\Editboxes", "text { text='Tab Distance - Variable pitch:'; widthgroup=1; right }; edit { samerow; incdec='0.5,16,.5' }", 0x8000, false}, // 94
    {"BorderTypeSizable", "Border Type - Sizable", DEF_INT, 5, 0, nullptr, "Windows", "text { text='Border Type - Sizable:'; widthgroup=1; right }; edit { samerow; incdec='0,7' }", 0x1080, false}, // 95
    {"BorderTypeStatic", "Border Type - Static", DEF_INT, 0, 0, nullptr, "Windows", "text { text='Border Type - Static:'; widthgroup=1; right }; edit { samerow; incdec='0,7' }", 0x1080, false}, // 96
    {"MenuGutter", "Show Menu Gutter", DEF_BOOL, 0, 0, nullptr, "Menus", "checkbox { text='Show Menu Gutter' }", 0x1800, false}, // 97
    {"MenuBorderType", "Menu Border Type", DEF_INT, 1, 0, nullptr, "Menus", "text { text='Menu Border Type:'; widthgroup=1; right }; edit { samerow; incdec='0,7' }", 0x1000, false}, // 98
    {"BlackMenuEdge", "Black Menu Edge", DEF_BOOL, 1, 0, nullptr, "Menus", "checkbox { text='Black Menu Edge' }", 0x1000, false}, // 99
    {"Antialias3", "Anti-Alias", DEF_INT, 255, 0, nullptr, "Controls\\Font", "text { text='Anti-Alias:'; widthgroup=1; right }; edit { samerow; incdec='0,255' }", 0x2C008, false}, // 100
    {"CaretWidth2", "Caret Width", DEF_RATIONAL, 0, 0.115, nullptr, "Controls\\Editboxes", "text { text='Caret Width:'; widthgroup=1; right }; scroll { samerow; min=5; max=100 }", 0x0, false}, // 101
    {"ControlIconQuality", "Icon Quality", DEF_ICON_QUALITY, 0, 0, nullptr, "Controls", "text { text='Icon Quality:'; widthgroup=1; right }; combo { samerow; entries='Low[0],Medium[1],High[2]'; editable=0; storage='id' }", 0x88, false}, // 102
    {"MenubarDivider", "Menu Bar Divider", DEF_BOOL, 0, 0, nullptr, "Windows\\Menu Bar", "checkbox { text='Menu Bar Divider' }", 0x1080, false}, // 103
    {"SoundDisableMW", "Mute Message Window Sounds", DEF_BOOL, 0, 0, nullptr, "Sound", "checkbox { text='Mute Message Window Sounds' }", 0x2400, false}, // 104
    {"BalloonDelay", "Balloon Delay", DEF_INT, 200, 0, nullptr, "Balloon Help", "text { text='Balloon Delay:'; widthgroup=1; right }; edit { samerow; incdec='0,5000' }", 0x0, false}, // 105
    {"TableDividerStyle", "Table Divider Style", DEF_INT, 4, 0, nullptr, "Controls\\Tables", "text { text='Table Divider Style:'; widthgroup=1; right }; edit { samerow; incdec='0,7' }", 0x1008, false}, // 106
    {"CaptionShadow", "Caption Shadow", DEF_BOOL, 0, 0, nullptr, "Windows\\Caption", "checkbox { text='Caption Shadow' }", 0x1080, false}, // 107
    {"NCAppearance", "Nonclient Appearance", DEF_INT, 2, 0, nullptr, "Windows", "text { text='Nonclient Appearance:'; widthgroup=1; right }; edit { samerow; incdec='0,2' }", 0x2082F0, false}, // 108
    {"AlternatingRows", "Alternating Row Colors", DEF_BOOL, 1, 0, nullptr, "Controls\\Tables", "checkbox { text='Alternating Row Colors' }", 0x1008, false}, // 109
    {"RowDividers", "Row Dividers", DEF_BOOL, 1, 0, nullptr, "Controls\\Tables", "checkbox { text='Row Dividers' }", 0x9008, false}, // 110
    {"MenuSlide", "Menu Slide", DEF_BOOL, 1, 0, nullptr, "Menus", "checkbox { text='Menu Slide' }", 0x2000, false}, // 111
    {"PromptDateFormat", "Prompt For Date Format", DEF_BOOL, 1, 0, nullptr, "Controls\\Editboxes", "checkbox { text='Prompt For Date Format' }", 0x2000, false}, // 112
    {"OddRowBrightness", "Odd Row Brightness", DEF_RATIONAL, 0, 0.95, nullptr, "Controls\\Tables", "text { text='Odd Row Brightness:'; widthgroup=1; right }; scroll { samerow; min=50; max=150 }", 0x1008, false}, // 113
    {"ShowColumnDividers", "Show Column Dividers", DEF_BOOL, 0, 0, nullptr, "Controls\\Tables", "checkbox { text='Show Column Dividers' }", 0x8, false}, // 114
    {"TablePaddingY", "Table Vertical Padding", DEF_INT, 0, 0, nullptr, "Controls\\Tables", "text { text='Table Vertical Padding:'; widthgroup=1; right }; edit { samerow; incdec='0,20' }", 0x8000, false}, // 115
    {"LineSpacing", "Editbox Line Spacing", DEF_RATIONAL, 0, 1.1, nullptr, "Controls\\Editboxes", "text { text='Editbox Line Spacing:'; widthgroup=1; right }; edit { samerow; incdec='0.8,3,.1' }", 0x8, false}, // 116
    {"BA_SortAscending2", "Sort Indicator - Secondary Ascending", DEF_INT, 31, 0, nullptr, "Controls\\Tables", "text { text='Sort Indicator - Secondary Ascending:'; widthgroup=1; right }; glyph { samerow }", 0x8, false}, // 117
    {"BA_SortDescending2", "Sort Indicator - Secondary Descending", DEF_INT, 32, 0, nullptr, "Controls\\Tables", "text { text='Sort Indicator - Secondary Descending:'; widthgroup=1; right }; glyph { samerow }", 0x8, false}, // 118
    {"CaptionButtonTrans", "Caption Buttons Transparent", DEF_BOOL, 1, 0, nullptr, "Windows\\Caption\\Buttons", "checkbox { text='Caption Buttons Transparent' }", 0x80, false}, // 119
    {"MultilineSearch", "Editboxes: Multiline Search", DEF_BOOL, 1, 0, nullptr, "Controls\\Editboxes", "checkbox { text='Editboxes: Multiline Search' }", 0x2000, false}, // 120
    {"FocusBrightness", "Focus Brightness", DEF_RATIONAL, 0, 1.0, nullptr, "Skin\\Options", k_layout_focus_brightness, 0x1008, false}, // 121
    {"TreeHideLinkage", "Hide Tree Linkage", DEF_BOOL, 1, 0, nullptr, "Controls\\Tree", "checkbox { text='Hide Tree Linkage' }", 0x0, false}, // 122
    {"SlideAnimation", "Slide Animation", DEF_BOOL, 1, 0, nullptr, "Controls", "checkbox { text='Slide Animation' }", 0x0, false}, // 123
    {"TreeDrawLinkage", "Draw Tree Linkage", DEF_BOOL, 0, 0, nullptr, "Controls\\Tree", "checkbox { text='Draw Tree Linkage' }", 0x8, false}, // 124
};
// Catches a row added or removed without a matching change to SETTING_COUNT. It checks the count
// alone: two swapped rows still pass, yet each would then be defined under the other's id, so new
// rows must go in at the position their id demands.
static_assert(sizeof(k_definitions) / sizeof(k_definitions[0]) == SETTING_COUNT);

// Builds the default from whichever column the row's kind selects. The type put into the Var
// matters as much as the value, because it is the only thing that tells a true/false default from
// the integer 1 or 0.
Var default_of(const Definition& d)
{
    switch (d.kind) {
    // The comparison hands Var a bool; passing d.integer directly would produce an integer
    // default, as in the next case.
    case DEF_BOOL: return Var(d.integer != 0);
    case DEF_INT: return Var(d.integer);
    case DEF_RATIONAL: return Var(d.rational);
    case DEF_TEXT: return Var(d.text);
    // Reads the screen size at this moment, so the default is fixed by the screen found when the
    // settings are defined.
    case DEF_FONT_SIZE: return Var(control_font_size_default());
    case DEF_ICON_QUALITY: return Var(control_icon_quality_default());
    }
    // Reached only if kind holds a value outside the enumerators, since each of them returns
    // above. Leaving out a default label lets compilers warn when a new kind is added without a
    // case.
    return Var();
}

// The font-face setters other than the fixed-pitch one pass 16, which
// setting_write treats as 0.
constexpr uint32_t k_face_write_mode = 16;

// Shared by the font face setters. It moves the text into a Var through set_string and leaves the
// write itself, including how mode is treated, to setting_write.
void write_text(int id, uint32_t mode, const String& text)
{
    Var v;
    v.set_string(text);
    setting_write(id, mode, v);
}

} // namespace

// Registers the whole table. No id is passed to the define calls, so the order of the loop is all
// that ties a row to its id here. The accessors below use those ids and therefore depend on this
// function having run first.
void setting_define_all()
{
    // Two rows compute their defaults during this loop, calling screen_width(), screen_height()
    // and os_version_info(), so those must already be usable when the settings are defined.
    for (const Definition& d : k_definitions) {
        // The bounds are given as 0.0 and 1.0 rather than 0 and 1 so that they have the same type
        // as the rational default.
        if (d.unit_range)
            setting_define_range(d.key, d.display_name, default_of(d), Var(0.0), Var(1.0), d.section, d.layout,
                                 d.flags);
        else
            setting_define(d.key, d.display_name, default_of(d), d.section, d.layout, d.flags);
    }
}

// --- Computed defaults ---

double control_font_size_for_screen(int width, int height)
{
    // Widening to double before multiplying avoids integer overflow: the square of a 32-bit int no
    // longer fits once a side exceeds 46340.
    const double w = width, h = height;
    // The diagonal in whole pixels. Rounding down is needed for the limits below: 1280 by 800
    // gives 1509.4, which becomes 1509 and just meets its limit. Comparing the unrounded value, or
    // rounding up, would push that screen into the next larger size.
    const int64_t d = static_cast<int64_t>(std::floor(std::sqrt(w * w + h * h)));
    // The steps are tested in ascending order and each limit is inclusive, so the first match is
    // the smallest band that fits. 640 by 480 has a diagonal of exactly 800 and gets 9.5 points; a
    // size of 0 by 0 also ends here.
    if (d <= 800)
        return 9.5;
    // 800 by 600 has a diagonal of exactly 1000.
    if (d <= 1000)
        return 10.5;
    // 1024 by 768 has a diagonal of exactly 1280, so it gets 11 points.
    if (d <= 1280)
        return 11.0;
    // 1280 by 800 lands on this limit after rounding down.
    if (d <= 1509)
        return 11.5;
    // 1440 by 900 gives 1698.1, rounded down to 1698. 1280 by 1024, at 1639, falls in the same
    // band.
    if (d <= 1698)
        return 12.0;
    // 1680 by 1050 gives 1981.1, rounded down to 1981.
    if (d <= 1981)
        return 13.0;
    // 1920 by 1200 gives 2264.2, rounded down to 2264. 1920 by 1080, at 2202, also gets 14 points.
    if (d <= 2264)
        return 14.0;
    // Everything larger shares one size: 2560 by 1440, with a diagonal of 2937, gets 15 points and
    // so does any screen beyond it.
    return 15.0;
}

// Measures the screen again on every call, so after a change of resolution the result can differ
// from the default that was registered by setting_define_all.
double control_font_size_default() { return control_font_size_for_screen(screen_width(), screen_height()); }

// The results are values from the setting's own combo entries: 2 is High and 1 is Medium. Windows
// 2000 reports major version 5, so it and later systems get 2.
int control_icon_quality_default() { return os_version_info().major >= 5 ? 2 : 1; }

// --- Font faces ---

String setting_control_font_face() { return setting_get_string(SETTING_ID_CONTROL_FONT_FACE); }
// Kept apart from the four faces of the user interface: setting_ui_font_faces_set does not touch
// it.
String setting_fixed_font_face() { return setting_get_string(SETTING_ID_FIXED_CONTROL_FONT_FACE); }
String setting_caption_font_face() { return setting_get_string(SETTING_ID_CAPTION_FONT_FACE); }
String setting_menu_font_face() { return setting_get_string(SETTING_ID_MENU_FONT_FACE); }
// The menu bar has its own face, separate from that of the menus, although both start as Arial in
// the table.
String setting_menubar_font_face() { return setting_get_string(SETTING_ID_MENUBAR_FONT_FACE); }

void setting_control_font_face_set(const String& face) { write_text(SETTING_ID_CONTROL_FONT_FACE, k_face_write_mode, face); }
void setting_fixed_font_face_set(const String& face) { write_text(SETTING_ID_FIXED_CONTROL_FONT_FACE, 0, face); }
void setting_caption_font_face_set(const String& face) { write_text(SETTING_ID_CAPTION_FONT_FACE, k_face_write_mode, face); }
void setting_menu_font_face_set(const String& face) { write_text(SETTING_ID_MENU_FONT_FACE, k_face_write_mode, face); }
void setting_menubar_font_face_set(const String& face) { write_text(SETTING_ID_MENUBAR_FONT_FACE, k_face_write_mode, face); }

// Gives the control, caption, menu and menu bar fonts the same face through four separate writes.
// The fixed-pitch face is left alone, so callers that want to change it must do so themselves, as
// settings_fonts_to_defaults does.
void setting_ui_font_faces_set(const String& face)
{
    setting_control_font_face_set(face);
    setting_caption_font_face_set(face);
    setting_menu_font_face_set(face);
    setting_menubar_font_face_set(face);
}

// Resets the five faces only; sizes, bold, italics and character set keep their values. The faces
// come from default_ui_fonts and default_fixed_fonts, not from the Arial and Courier New defaults
// in the table.
void settings_fonts_to_defaults()
{
    // One string serves both rounds, so the order matters: the interface faces must be written
    // before default_fixed_fonts refills it, or the fixed-pitch fonts would end up in the
    // interface settings.
    String faces;
    default_ui_fonts(faces);
    setting_ui_font_faces_set(faces);
    default_fixed_fonts(faces);
    setting_fixed_font_face_set(faces);
}

// --- Control font ---

int setting_control_font_style()
{
    // Bold contributes 1 and italics 2, giving 0 for plain, 1, 2, or 3 for both. The values do not
    // overlap, so the sum behaves like a set of bits.
    return (setting_get_bool(SETTING_ID_CONTROL_FONT_BOLD) ? 1 : 0) +
           (setting_get_bool(SETTING_ID_CONTROL_FONT_ITALICS) ? 2 : 0);
}

// Uses the same bold and italics values as setting_control_font_style, with 8 added in every case
// to mark the fixed-pitch font.
int setting_fixed_font_style()
{
    // The result runs from 8 for plain to 11 for bold italics, so it cannot be confused with the 0
    // to 3 of the ordinary control font.
    return 8 + (setting_get_bool(SETTING_ID_FIXED_CONTROL_FONT_BOLD) ? 1 : 0) +
           (setting_get_bool(SETTING_ID_FIXED_CONTROL_FONT_ITALICS) ? 2 : 0);
}

// Returns the stored number as it is. The limits of 2 and 50 points are applied in the setter
// below, not on reading.
double setting_control_font_size() { return setting_get_double(SETTING_ID_CONTROL_FONT_SIZE); }

// Stores the size after forcing it into 2 to 50 points: 1 becomes 2, 12.5 is kept and 80 becomes
// 50. The lower limit is below the 3 offered by the dialog's edit control.
void setting_control_font_size_set(double points)
{
    // Every comparison with NaN is false, so the negated test sends it to 2.0. Rewriting this as
    // points < 2.0 would let NaN through both checks and into the setting.
    if (!(points >= 2.0)) // NaN too
        points = 2.0;
    // Positive infinity is also brought down to 50 here.
    if (points > 50.0)
        points = 50.0;
    // Writes a double, matching the rational default the setting was defined with.
    setting_write(SETTING_ID_CONTROL_FONT_SIZE, 0, Var(points));
}

// The step may be negative. Because the sum goes through the setter, repeated steps stop at the
// limits: 49.5 plus 1 is stored as 50, and 2.5 minus 1 as 2.
void setting_control_font_size_add(double step) { setting_control_font_size_set(setting_control_font_size() + step); }

// Converts points to pixels at the vertical resolution and cuts off the fraction: at 96 dots per
// inch, 11 points give 14.67 and so 14. The factor lies slightly above 1/72, which keeps exact
// sizes from being cut one pixel short: 12 points give just over 16 and stay 16.
int control_font_height_px()
{
    // 1/72 rounded to 14 decimals: the heights every saved layout was made with.
    return static_cast<int>(screen_dpi_y() * setting_control_font_size() * 0.01388888888889);
}

// The menu font has no size of its own in points. Its setting scales the control font, so changing
// the control font size changes the menus with it.
double menu_font_points()
{
    // The setting's range of 0 to 1 becomes a factor of 0.25 to 3.25, then 1.08 is applied. The
    // default of 0.25 gives 0.25 * 3 + 0.25 = 1, so with a 12 point control font the menus get
    // 12.96 points.
    return (setting_get_double(SETTING_ID_MENU_FONT_SIZE) * 3.0 + 0.25) * setting_control_font_size() * 1.08;
}

// Never returns a negative number, which control_font_codepage relies on for its cache.
int setting_control_font_charset()
{
    // Negative values are replaced by 1, the setting's default and the Windows DEFAULT_CHARSET.
    // Zero and above pass through, so 204 stays 204.
    const int charset = setting_get_int(SETTING_ID_CONTROL_FONT_CHARSET);
    return charset < 0 ? 1 : charset;
}

// Translates the control font's character set to a codepage and remembers the last pair, so the
// translation runs again only when the character set changes. The two statics are not locked, so
// calls from several threads at once could mix one pair with another.
int control_font_codepage()
{
    // The GUI thread's cache of the last character set asked for.
    static int cached_charset = INT_MIN;
    // This 0 is never returned: the first call always differs from INT_MIN, because
    // setting_control_font_charset turns negative values into 1, and so the real codepage is
    // stored before the return.
    static int cached_codepage = 0;
    // The setting is read on every call, which is why nothing has to clear the cache when the
    // character set is changed.
    const int charset = setting_control_font_charset();
    if (charset != cached_charset) {
        int codepage = charset_to_codepage(charset);
        // Both 0 and -1 count as no usable codepage. The replacement is cached like any other
        // result, so a character set without a codepage is not looked up again until a different
        // one has been asked for.
        if (codepage == 0 || codepage == -1)
            codepage = ANSI_CODEPAGE;
        // Updated together, and only once the fallback has been applied; storing the character set
        // without its codepage would make later calls return the previous one.
        cached_charset = charset;
        cached_codepage = codepage;
    }
    return cached_codepage;
}

// --- Appearance ---

double focus_brightness()
{
    // The limits are applied on reading, unlike the control font size, so the stored value is left
    // as it was and callers still get a factor from 0.2 to 2.
    const double f = setting_get_double(SETTING_ID_FOCUS_BRIGHTNESS);
    // Written as a negated test so that NaN also gives 0.2.
    if (!(f >= 0.2))
        return 0.2;
    // A stored 2.5 yields 2, while the default of 1 comes back unchanged and leaves the brightness
    // as it is when multiplied.
    return f > 2.0 ? 2.0 : f;
}

bool setting_caption_shadow() { return setting_get_bool(SETTING_ID_CAPTION_SHADOW); }
// Returns the stored number without a range check; nonclient_self_drawn copes with values beyond
// the 0 to 2 of the edit control.
int setting_nc_appearance() { return setting_get_int(SETTING_ID_NC_APPEARANCE); }

// Turns the three-way appearance setting into a yes or no, asking about Aero glass only when the
// setting leaves the choice open.
bool nonclient_self_drawn()
{
    switch (setting_nc_appearance()) {
    // The automatic choice: self-drawn frames are used only where glass is not available. The
    // answer is fetched anew on each call and can change while the program runs.
    case 0: return !aero_glass_available();
    // Self-drawing is off whether or not glass is available.
    case 1: return false;
    // Covers the default setting of 2 and every unexpected number, negative ones included, so an
    // odd stored value behaves like 2.
    default: return true;
    }
}

// --- Networking ---

String setting_dns_address() { return setting_get_string(SETTING_ID_DNS_ADDRESS); }

// Callers always get a port from 1 to 65535, whatever is stored.
int setting_dns_port()
{
    // Values outside the range, such as 0 or 70000, give 53, the standard DNS port, and the stored
    // setting is not corrected. The 53 repeats the default in the table, so the two must be kept
    // equal.
    const int port = setting_get_int(SETTING_ID_DNS_PORT);
    return port >= 1 && port <= 65535 ? port : 53;
}

// Returned as stored, without the kind of check the port gets; the range of 1 to 600 appears only
// in the dialog's edit control.
int setting_dns_timeout() { return setting_get_int(SETTING_ID_DNS_TIMEOUT); }
bool setting_use_os_dns() { return setting_get_bool(SETTING_ID_USE_OS_DNS); }
bool setting_auto_detect_dns() { return setting_get_bool(SETTING_ID_AUTO_DETECT_DNS); }
// Takes no argument because it can only switch the setting on. Turning it off has to go through
// setting_write or another route.
void setting_use_os_dns_set() { setting_write(SETTING_ID_USE_OS_DNS, 0, Var(true)); }

// --- Editing ---

bool setting_prompt_date_format() { return setting_get_bool(SETTING_ID_PROMPT_DATE_FORMAT); }
// Passes a bool on to Var, the same type as the setting's DEF_BOOL default.
void setting_prompt_date_format_set(bool prompt) { setting_write(SETTING_ID_PROMPT_DATE_FORMAT, 0, Var(prompt)); }

} // namespace kx
