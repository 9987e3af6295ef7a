// The framework settings catalogue: every definition against a table
// written out from the catalogue's listing (key, display name, type,
// default, flags), the dialog pages, ranges and the three known layouts,
// the carriers of each flag, the computed defaults, the named accessors
// with their bounds, the reset to defaults, and values written to and read
// back from a real settings.ini.

#include "tests/system/config/catalogue_world.h"

#include "core/values/kx_var.h"
#include "platform/gdi/pf_gdi.h"
#include "system/config/kx_ini.h"
#include "system/gdi/kx_screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

namespace kx {
namespace {

// Holds the settings catalogue to figures written out by hand, so a changed definition fails here
// until the tables are changed with it. k_expected gives a row per setting id, k_pages gives the
// dialog page of the shown ids, and ids_of and carriers turn id lists and flag bits into sets that
// can be compared. The tests read definitions with setting_get and write through setting_write or
// the named setters. They use stored_text to see what reached the settings file, since a value's
// stored form can differ from its form in memory.
struct Expected {
    int id;
    const char* key;
    const char* display_name;
    // Tag of the default, which the current value need not share: DNS_Timeout is VAR_INT here, yet
    // a reset leaves it holding a VAR_RATIONAL.
    int type;
    const char* default_text; // null: computed
    // Bits OR-ed together, which FlagCarriers checks again from the other side. ControlFontSize
    // has 0x4224 = 0x4000 + 0x200 + 0x20 + 0x4, so id 1 must also stand in those four lists there.
    uint32_t flags;
};

// Ids follow the order of the catalogue, so a setting inserted in the middle shifts the later rows
// and the id lists further down. A null default text marks ControlFontSize and ControlIconQuality,
// whose values ComputedDefaults checks.
const Expected k_expected[] = {
    {0, "ControlFontFace", "Control Font Face", VAR_STRING, "Arial", 0x4024},
    {1, "ControlFontSize", "Control Font Size", VAR_RATIONAL, nullptr, 0x4224},
    {2, "ControlFontBold", "Control Font Bold", VAR_BOOLEAN, "0", 0x5024},
    {3, "ControlFontItalics", "Control Font Italics", VAR_BOOLEAN, "0", 0x5024},
    {4, "ControlFontCharset", "Control Font Character Set", VAR_INT, "1", 0x4024},
    {5, "FixedControlFontFace", "Fixed Control Font Face", VAR_STRING, "Courier New", 0x4020},
    {6, "FixedControlFontBold", "Fixed Control Font Bold", VAR_BOOLEAN, "0", 0x5020},
    {7, "FixedControlFontItalics", "Fixed Control Font Italics", VAR_BOOLEAN, "0", 0x5020},
    {8, "CaptionFontFace", "Caption Font Face", VAR_STRING, "Arial", 0x80},
    {9, "CaptionFontSize", "Caption Font Size", VAR_RATIONAL, "0.5", 0x80},
    {10, "CaptionFontBold", "Caption Font Bold", VAR_BOOLEAN, "1", 0x1080},
    {11, "CaptionFontItalics", "Caption Font Italics", VAR_BOOLEAN, "0", 0x1080},
    {12, "CaptionHeight", "Caption Height", VAR_INT, "50", 0x21},
    {13, "MenubarFontFace", "Menu Bar Font Face", VAR_STRING, "Arial", 0x80},
    {14, "MenubarFontSize", "Menu Bar Font Size", VAR_RATIONAL, "0.5", 0x80},
    {15, "MenubarFontBold", "Menu Bar Font Bold", VAR_BOOLEAN, "0", 0x1080},
    {16, "MenubarFontItalics", "Menu Bar Font Italics", VAR_BOOLEAN, "0", 0x1080},
    {17, "MenubarHeight", "Menu Bar Height", VAR_INT, "50", 0x21},
    {18, "BalloonHelpEnabled", "Show Balloon Help", VAR_BOOLEAN, "1", 0x2000},
    {19, "BalloonHelpFontSize", "Balloon Help Size", VAR_RATIONAL, "0.9", 0x4},
    {20, "BalloonHelpHideOnMove", "Movement Hides Balloon Help", VAR_BOOLEAN, "0", 0x2400},
    {21, "BalloonHelpCaptions", "Show Balloon Help on Captions", VAR_BOOLEAN, "0", 0x400},
    {22, "SelectOnPaste", "Select After Paste", VAR_BOOLEAN, "0", 0x2000},
    {23, "ShowSizeButtons", "Show Enlarge/Shrink Buttons", VAR_BOOLEAN, "0", 0x2080},
    {24, "SeparateHot", "Separate Hot Elements", VAR_BOOLEAN, "0", 0x1800},
    {25, "SoundEnabled", "Sound Enabled", VAR_BOOLEAN, "1", 0x2400},
    {26, "GapFactor", "Interface Gap", VAR_RATIONAL, "0.25", 0x8088},
    {27, "ScrollbarSize", "Scrollbar Size", VAR_RATIONAL, "0.25", 0x8000},
    {28, "BorderThickness", "Control Border Thickness", VAR_RATIONAL, "0.35", 0x8010},
    {29, "BlackControlEdge", "Black Control Edge", VAR_BOOLEAN, "1", 0x1008},
    {30, "EnhancedBorders", "Enhanced 3D Borders", VAR_BOOLEAN, "1", 0x8},
    {31, "BorderlessCheckboxes", "Checkbox Appearance", VAR_INT, "2", 0x9810},
    {32, "BorderlessRadios", "Radio Appearance", VAR_INT, "2", 0x9810},
    {33, "MinimizeOnDClick", "Minimize On Double Click", VAR_BOOLEAN, "0", 0x0},
    {34, "SizableBorderThickness", "Sizable Border Thickness", VAR_RATIONAL, "0.25", 0x1260},
    {35, "StaticBorderThickness", "Static Border Thickness", VAR_RATIONAL, "0.25", 0x1260},
    {36, "BlackWindowEdge", "Black Window Edge", VAR_BOOLEAN, "1", 0x1080},
    {37, "SMTP_Port", "SMTP Port", VAR_INT, "25", 0x400},
    {38, "SMTP_Server", "SMTP Server Name", VAR_STRING, "", 0x400},
    {39, "SMTP_UserName", "SMTP User Name", VAR_STRING, "", 0x400},
    {40, "SMTP_Password", "SMTP Password", VAR_STRING, "", 0x100400},
    {41, "SMTP_Authenticated", "SMTP Authentication", VAR_INT, "0", 0x400},
    {42, "SMTP_POP3_Server", "SMTP POP3 Server", VAR_STRING, "", 0x400},
    {43, "SMTP_POP3_Port", "SMTP POP3 Port", VAR_INT, "110", 0x400},
    {44, "SMTP_POP3_UserName", "SMTP POP3 User Name", VAR_STRING, "", 0x400},
    {45, "SMTP_POP3_Password", "SMTP POP3 Password", VAR_STRING, "", 0x100400},
    {46, "DNS_Address", "DNS IP Addresses", VAR_STRING, "", 0x10400},
    {47, "DNS_Port", "DNS Port", VAR_INT, "53", 0x400},
    {48, "DNS_Timeout", "DNS Timeout", VAR_INT, "30", 0x40400},
    {49, "Use_OS_DNS", "Automatic DNS", VAR_BOOLEAN, "1", 0x400},
    {50, "AutoDetectDNS", "Auto-Detect DNS Settings", VAR_BOOLEAN, "1", 0x400},
    {51, "CaptionJustify", "Caption Justification", VAR_INT, "96", 0x80},
    {52, "ToolbarHeight", "Toolbar Height", VAR_RATIONAL, "0.25", 0x8200},
    {53, "BlackToolbarEdge", "Black Toolbar Edge", VAR_BOOLEAN, "0", 0x1008},
    {54, "LargeCaptionIcon", "Large Caption Icon", VAR_BOOLEAN, "0", 0x2020},
    {55, "MenuFontSize", "Menu Font Size", VAR_RATIONAL, "0.25", 0x0},
    {56, "MenuFontFace", "Menu Font Face", VAR_STRING, "Arial", 0x0},
    {57, "CaptionButtonWidth", "Caption Button Width", VAR_RATIONAL, "0.25", 0x80},
    {58, "SeparateFocus", "Separate Focus Elements", VAR_BOOLEAN, "0", 0x1808},
    {59, "CBIgnoreWheel", "Comboboxes Ignore Mouse Wheel", VAR_BOOLEAN, "0", 0x2000},
    {60, "ControlBoxThickness", "Groupbox Thickness", VAR_RATIONAL, "0.25", 0x8010},
    {61, "ToolbarGap", "Toolbar Padding", VAR_RATIONAL, "0.2", 0x200},
    {62, "ToolbarBorder", "Toolbar Border Thickness", VAR_RATIONAL, "0.2", 0x1200},
    {63, "EditboxTextDragable", "Editbox Drag and Drop", VAR_INT, "1", 0x0},
    {64, "BA_Close", "Close Button Appearance", VAR_INT, "1", 0x80},
    {65, "BA_Minimize", "Minimize Button Appearance", VAR_INT, "20", 0x80},
    {66, "BA_Maximize", "Maximize Button Appearance", VAR_INT, "18", 0x80},
    {67, "BA_Unmaximize", "Unmaximize Button Appearance", VAR_INT, "19", 0x80},
    {68, "BA_Enlarge", "Enlarge Button Appearance", VAR_INT, "21", 0x80},
    {69, "BA_Shrink", "Shrink Button Appearance", VAR_INT, "25", 0x80},
    {70, "BA_ScrollbarX1", "Scroll-Left Button Appearance", VAR_INT, "27", 0x1008},
    {71, "BA_ScrollbarX2", "Scroll-Right Button Appearance", VAR_INT, "23", 0x1008},
    {72, "BA_ScrollbarY1", "Scroll-Up Button Appearance", VAR_INT, "21", 0x1008},
    {73, "BA_ScrollbarY2", "Scroll-Down Button Appearance", VAR_INT, "25", 0x1008},
    {74, "BA_Dropdown_D", "Dynamic Combobox List Button Appearance", VAR_INT, "25", 0x8},
    {75, "BA_Dropdown_S", "Static Combobox List Button Appearance", VAR_INT, "25", 0x8},
    {76, "BA_Submenu", "Submenu Button Appearance", VAR_INT, "23", 0x0},
    {77, "BA_ScrollButtonX", "Horizontal Scroll Button Appearance", VAR_INT, "76", 0x1008},
    {78, "BA_ScrollButtonY", "Vertical Scroll Button Appearance", VAR_INT, "77", 0x1008},
    {79, "BA_SortAscending", "Sort Indicator - Primary Ascending", VAR_INT, "49", 0x8},
    {80, "BA_SortDescending", "Sort Indicator - Primary Descending", VAR_INT, "45", 0x8},
    {81, "BA_Increment", "Increment Button Appearance", VAR_INT, "2", 0x8},
    {82, "BA_Decrement", "Decrement Button Appearance", VAR_INT, "3", 0x8},
    {83, "DisableMenuIcons", "Disable Menu Icons", VAR_BOOLEAN, "0", 0x0},
    {84, "AutoIndent", "Auto-Indent", VAR_INT, "0", 0x2000},
    {85, "SC_Language", "Spell Checker Language", VAR_INT, "1", 0x0},
    {86, "NoButtonIcons", "Disable Button Icons", VAR_BOOLEAN, "0", 0x8000},
    {87, "MenubarJustify", "Menu Bar Justification", VAR_INT, "96", 0x80},
    {88, "TableDividerWidth", "Table Divider Width", VAR_RATIONAL, "0.25", 0x8000},
    {89, "BoxTextShadow", "Groupbox Text Shadow", VAR_BOOLEAN, "0", 0x1008},
    {90, "BoxTextHilite", "Groupbox Text Highlight", VAR_BOOLEAN, "0", 0x1008},
    {91, "UseBalloonTimeout", "Balloon Timeout", VAR_BOOLEAN, "0", 0x400},
    {92, "BalloonTimeout", "Balloon Timeout", VAR_INT, "15", 0x400},
    {93, "TabDistanceFixed", "Tab Distance - Fixed Pitch", VAR_INT, "8", 0x8000},
    {94, "TabDistanceVariable", "Tab Distance - Variable pitch", VAR_RATIONAL, "1", 0x8000},
    {95, "BorderTypeSizable", "Border Type - Sizable", VAR_INT, "5", 0x1080},
    {96, "BorderTypeStatic", "Border Type - Static", VAR_INT, "0", 0x1080},
    {97, "MenuGutter", "Show Menu Gutter", VAR_BOOLEAN, "0", 0x1800},
    {98, "MenuBorderType", "Menu Border Type", VAR_INT, "1", 0x1000},
    {99, "BlackMenuEdge", "Black Menu Edge", VAR_BOOLEAN, "1", 0x1000},
    {100, "Antialias3", "Anti-Alias", VAR_INT, "255", 0x2C008},
    {101, "CaretWidth2", "Caret Width", VAR_RATIONAL, "0.115", 0x0},
    {102, "ControlIconQuality", "Icon Quality", VAR_INT, nullptr, 0x88},
    {103, "MenubarDivider", "Menu Bar Divider", VAR_BOOLEAN, "0", 0x1080},
    {104, "SoundDisableMW", "Mute Message Window Sounds", VAR_BOOLEAN, "0", 0x2400},
    {105, "BalloonDelay", "Balloon Delay", VAR_INT, "200", 0x0},
    {106, "TableDividerStyle", "Table Divider Style", VAR_INT, "4", 0x1008},
    {107, "CaptionShadow", "Caption Shadow", VAR_BOOLEAN, "0", 0x1080},
    {108, "NCAppearance", "Nonclient Appearance", VAR_INT, "2", 0x2082F0},
    {109, "AlternatingRows", "Alternating Row Colors", VAR_BOOLEAN, "1", 0x1008},
    {110, "RowDividers", "Row Dividers", VAR_BOOLEAN, "1", 0x9008},
    {111, "MenuSlide", "Menu Slide", VAR_BOOLEAN, "1", 0x2000},
    {112, "PromptDateFormat", "Prompt For Date Format", VAR_BOOLEAN, "1", 0x2000},
    {113, "OddRowBrightness", "Odd Row Brightness", VAR_RATIONAL, "0.95", 0x1008},
    {114, "ShowColumnDividers", "Show Column Dividers", VAR_BOOLEAN, "0", 0x8},
    {115, "TablePaddingY", "Table Vertical Padding", VAR_INT, "0", 0x8000},
    {116, "LineSpacing", "Editbox Line Spacing", VAR_RATIONAL, "1.1", 0x8},
    {117, "BA_SortAscending2", "Sort Indicator - Secondary Ascending", VAR_INT, "31", 0x8},
    {118, "BA_SortDescending2", "Sort Indicator - Secondary Descending", VAR_INT, "32", 0x8},
    {119, "CaptionButtonTrans", "Caption Buttons Transparent", VAR_BOOLEAN, "1", 0x80},
    {120, "MultilineSearch", "Editboxes: Multiline Search", VAR_BOOLEAN, "1", 0x2000},
    {121, "FocusBrightness", "Focus Brightness", VAR_RATIONAL, "1", 0x1008},
    {122, "TreeHideLinkage", "Hide Tree Linkage", VAR_BOOLEAN, "1", 0x0},
    {123, "SlideAnimation", "Slide Animation", VAR_BOOLEAN, "1", 0x0},
    {124, "TreeDrawLinkage", "Draw Tree Linkage", VAR_BOOLEAN, "0", 0x8},
};

// The dialog pages and the settings on each, as the catalogue lists them.
const struct {
    const char* page;
    // Comma-separated ids and inclusive ranges, in the form ids_of reads.
    const char* ids;
} k_pages[] = {
    {"Controls\\Font", "0-7,100"},
    {"Windows\\Caption", "8-12,33,51,54,107"},
    {"Windows\\Menu Bar", "13-17,87,103"},
    {"Balloon Help", "18-21,91,92,105"},
    {"Controls\\Editboxes", "22,63,81,82,84,93,94,101,112,116,120"},
    {"Windows\\Caption\\Buttons", "23,57,64-69,119"},
    {"Skin\\Options", "24,58,121"},
    {"Sound", "25,104"},
    {"Controls", "26,28-30,102,123"},
    {"Controls\\Scrollbars", "27,70-73,77,78"},
    {"Controls\\Buttons", "31,32,86"},
    {"Windows", "34-36,95,96,108"},
    {"Networking\\SMTP", "37-41"},
    {"Networking\\DNS", "46-50"},
    {"Windows\\Toolbar", "52,53,61,62"},
    {"Menus", "55,56,76,83,97-99,111"},
    {"Controls\\Comboboxes", "59,74,75"},
    {"Controls\\Groupboxes", "60,89,90"},
    {"Controls\\Tables", "79,80,88,106,109,110,113-115,117,118"},
    {"Spell Checker", "85"},
    {"Controls\\Tree", "122,124"},
};

// Expands an id list: "0-7,100" gives 0 to 7 and 100. Ids must not be negative, because the first
// dash in an item is taken as the range sign.
std::set<int> ids_of(const char* list)
{
    std::set<int> out;
    std::stringstream in(list);
    std::string item;
    while (std::getline(in, item, ',')) {
        const size_t dash = item.find('-');
        // atoi stops at the first character that is not a digit, so "64-69" gives 64 here and 69
        // from the call that starts past the dash. An item without a dash is a range of one.
        const int first = std::atoi(item.c_str());
        const int last = dash == std::string::npos ? first : std::atoi(item.c_str() + dash + 1);
        for (int i = first; i <= last; ++i)
            out.insert(i);
    }
    return out;
}

// Collects the ids whose flags share a bit with the argument. The callers pass single bits, so the
// result is the exact set of settings with that flag.
std::set<int> carriers(uint32_t bit)
{
    std::set<int> out;
    for (int id = 0; id < SETTING_COUNT; ++id)
        if (setting_flags(id) & bit)
            out.insert(id);
    return out;
}

// Reads a key's text as it stands in the file, before unescaping, decryption or conversion to a
// type. A missing key gives "<absent>", so it cannot be mistaken for a key stored with empty text.
std::string stored_text(const char* key)
{
    String out;
    if (!ini_read_raw(&out, "Korvex", key, settings_ini_path().data))
        return "<absent>";
    return str(out);
}

class Catalogue : public testing::Test {
protected:
    // googletest constructs a new fixture for each test, so each has its own world object, built
    // before the test body and destroyed after it.
    CatalogueWorld world;
};

TEST_F(Catalogue, EveryDefinitionMatchesTheListing)
{
    // Pins SETTING_COUNT to the end of the table: the last id exists, and the one after it must
    // give null.
    ASSERT_NE(setting_get(SETTING_COUNT - 1), nullptr);
    EXPECT_EQ(setting_get(SETTING_COUNT), nullptr);
    for (const Expected& e : k_expected) {
        SCOPED_TRACE(e.key);
        const Korvex_Setting* s = setting_get(e.id);
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(s->key, e.key);
        EXPECT_STREQ(s->display_name, e.display_name);
        EXPECT_EQ(s->default_value.tag, e.type);
        EXPECT_EQ(s->flags, e.flags);
        // Names, type and flags have been checked by now; only the value of a computed default is
        // left to ComputedDefaults.
        if (!e.default_text)
            continue;
        // Rationals are compared as numbers, so "0.5" or "1" need not match the way as_string
        // would print them. The other types are compared as text, where a boolean reads "0" or
        // "1".
        if (e.type == VAR_RATIONAL)
            EXPECT_DOUBLE_EQ(s->default_value.as_double(), std::strtod(e.default_text, nullptr));
        else
            EXPECT_EQ(str(s->default_value.as_string()), e.default_text);
    }
}

// Samples id constants from the start to the end of the catalogue. If a definition is added or
// removed before one of them without renumbering, the key found at that id no longer matches.
TEST_F(Catalogue, NamedIdsFollowTheOrder)
{
    const struct {
        int id;
        const char* key;
    } named[] = {
        {SETTING_ID_CONTROL_FONT_FACE, "ControlFontFace"}, {SETTING_ID_MINIMIZE_ON_DCLICK, "MinimizeOnDClick"},
        {SETTING_ID_SMTP_POP3_PASSWORD, "SMTP_POP3_Password"}, {SETTING_ID_USE_OS_DNS, "Use_OS_DNS"},
        {SETTING_ID_SC_LANGUAGE, "SC_Language"}, {SETTING_ID_ANTIALIAS3, "Antialias3"},
        {SETTING_ID_MULTILINE_SEARCH, "MultilineSearch"}, {SETTING_ID_TREE_DRAW_LINKAGE, "TreeDrawLinkage"},
    };
    for (const auto& n : named)
        EXPECT_STREQ(setting_get(n.id)->key, n.key);
}

TEST_F(Catalogue, ComputedDefaults)
{
    EXPECT_EQ(setting_get(SETTING_ID_CONTROL_FONT_SIZE)->default_value.as_double(), control_font_size_default());
    // The program reports Windows 10: High.
    EXPECT_EQ(setting_get(SETTING_ID_CONTROL_ICON_QUALITY)->default_value.as_int(), 2);
    EXPECT_EQ(control_icon_quality_default(), 2);

    // The size rises in steps with the screen's diagonal in pixels, and a diagonal on an edge
    // belongs to the lower step. 1024 x 768 gives 1280 and so 11 points. 640 x 480 gives exactly
    // 800 and stays at 9.5, while 481 x 641 just passes that edge and gets 10.5, the same as 800 x
    // 600 with its 1000.
    const struct {
        int width, height;
        double points;
    } screens[] = {
        {1920, 1080, 14.0}, {1024, 768, 11.0}, {800, 600, 10.5},
        {640, 480, 9.5},    // diagonal 800, the first step's edge
        {481, 641, 10.5},   // 801.4: past it
        {1280, 1024, 12.0}, // 1639
        {1600, 1200, 14.0}, // 2000
        {1920, 1200, 14.0}, // 2264, the last step's edge
        {2560, 1440, 15.0},
    };
    for (const auto& s : screens) {
        SCOPED_TRACE(testing::Message() << s.width << " x " << s.height);
        EXPECT_EQ(control_font_size_for_screen(s.width, s.height), s.points);
    }

    // From the screen itself.
    const PfScreen saved = pf_gdi_screen();
    // Setting the platform's screen is not enough by itself: screen_metrics_read has to follow, so
    // that control_font_size_default works from the new size. This is the 1024 x 768 row of the
    // table above, hence 11.0.
    pf_gdi_screen_set(PfScreen{1024, 768, 96, 32});
    screen_metrics_read();
    // An EXPECT and not an ASSERT, so a failure still goes on to put the saved screen back.
    EXPECT_EQ(control_font_size_default(), 11.0);
    // Restores the screen first and then the metrics read from it, so nothing run later works with
    // 1024 x 768.
    pf_gdi_screen_set(saved);
    screen_metrics_read();
}

TEST_F(Catalogue, PagesRangesAndLayouts)
{
    std::set<int> paged;
    for (const auto& p : k_pages) {
        for (int id : ids_of(p.ids)) {
            SCOPED_TRACE(id);
            EXPECT_STREQ(setting_get(id)->section, p.page);
            // insert reports false for an id already present, so a setting listed on two pages
            // fails here.
            EXPECT_TRUE(paged.insert(id).second);
        }
    }
    // The SMTP POP3 values are not shown by the dialog.
    for (int id = 42; id <= 45; ++id) {
        EXPECT_STREQ(setting_get(id)->section, "");
        EXPECT_STREQ(setting_get(id)->layout, "");
    }
    // With repeats ruled out above and ids 42 to 45 on no page, this size means that each
    // remaining id is on exactly one page.
    EXPECT_EQ(paged.size(), static_cast<size_t>(SETTING_COUNT - 4));

    // Only these settings carry a range in their definition, and it runs from 0 to 1. Other limits
    // are applied in code: FocusBrightness has no range here, though its accessor keeps it between
    // 0.2 and 2.
    const std::set<int> ranged = {52, 55, 57, 60, 61, 62, 88};
    for (int id = 0; id < SETTING_COUNT; ++id) {
        SCOPED_TRACE(id);
        const Korvex_Setting* s = setting_get(id);
        if (ranged.count(id)) {
            EXPECT_EQ(s->minimum.tag, VAR_RATIONAL);
            EXPECT_EQ(s->minimum.as_double(), 0.0);
            EXPECT_EQ(s->maximum.as_double(), 1.0);
        } else {
            // No limit is expressed by a null tag at both ends, not by zero, which is a real
            // minimum for the settings above.
            EXPECT_EQ(s->minimum.tag, VAR_NULL);
            EXPECT_EQ(s->maximum.tag, VAR_NULL);
        }
    }

    // Layouts are compared character for character, so a change of spacing or wording counts. The
    // '3,50' in this one is not the range the setter enforces, which is 2 to 50.
    EXPECT_STREQ(setting_get(SETTING_ID_CONTROL_FONT_SIZE)->layout,
                 "text { text='Control font size:'; widthgroup=1; right; help='control font' }; edit { samerow; "
                 "incdec='3,50'; help='control font settings'; tips='The size of the control font, in points.' }; "
                 "text { text='points'; samerow }");
    // The entries pair each caption with the number that is stored, so the numbers must stay in
    // step with the setting's values: the default of 2 is Transparent.
    EXPECT_STREQ(setting_get(SETTING_ID_BORDERLESS_CHECKBOXES)->layout,
                 "text { text='Checkbox appearance:'; help='~*~'; widthgroup=1; right }; combo { samerow; "
                 "entries='Bordered[0],Borderless[1],Transparent[2]'; editable=0; storage='id'; help='checkbox "
                 "appearance'; tips='Determines if checkboxes have a solid background and border.' }");
    // The 0.2 and 2 in incdec are also the bounds focus_brightness applies, and depend refers to
    // SeparateFocus, the key of setting 58. A change to either has to be made in both places.
    EXPECT_STREQ(setting_get(SETTING_ID_FOCUS_BRIGHTNESS)->layout,
                 "text { text='Focus brightness:' }; edit { help='focus brightness'; samerow; incdec='0.2,2,.1'; "
                 "limit=4; depend='~SeparateFocus'; tips='The brightness of the control with focus will be "
                 "multiplied with this factor.' }");
}

// Looks at the flags by bit instead of by setting: large groups are counted, small ones listed id
// by id. The mask in the closing loop, 0x37FEFD, leaves out 0x2, 0x100, 0x80000 and whatever lies
// above 0x200000, so a setting that takes one of those bits fails until the mask is widened.
TEST_F(Catalogue, FlagCarriers)
{
    // Counted carriers.
    const struct {
        uint32_t bit;
        size_t count;
    } counted[] = {{0x8, 31}, {0x80, 27}, {0x400, 20}, {0x1000, 38}, {0x2000, 12}, {0x8000, 15}};
    for (const auto& c : counted)
        EXPECT_EQ(carriers(c.bit).size(), c.count) << std::hex << c.bit;

    // Named carriers.
    const struct {
        // These lists must agree with k_expected. Id 108 has 0x2082F0, so it stands here under
        // 0x10, 0x20, 0x40, 0x200 and 0x200000, while its 0x80 and 0x8000 are part of the counts
        // above.
        uint32_t bit;
        std::set<int> ids;
    } named[] = {
        {0x1, {12, 17}},
        {0x4, {0, 1, 2, 3, 4, 19}},
        {0x10, {28, 31, 32, 60, 108}},
        {0x20, {0, 1, 2, 3, 4, 5, 6, 7, 12, 17, 34, 35, 54, 108}},
        {0x40, {34, 35, 108}},
        {0x200, {1, 34, 35, 52, 61, 62, 108}},
        {0x800, {24, 31, 32, 58, 97}},
        {0x4000, {0, 1, 2, 3, 4, 5, 6, 7, 100}},
        {0x10000, {46}},
        {0x20000, {100}},
        {0x40000, {48}},
        {0x100000, {40, 45}},
        {0x200000, {108}},
    };
    for (const auto& n : named)
        EXPECT_EQ(carriers(n.bit), n.ids) << std::hex << n.bit;
    // The Preferences items, by name.
    std::set<std::string> preferences;
    // The count of 12 for 0x2000 does not say which settings make it up, so seven of them are
    // looked up by key.
    for (int id : carriers(0x2000))
        preferences.insert(setting_get(id)->key);
    for (const char* key : {"BalloonHelpEnabled", "SelectOnPaste", "SoundEnabled", "AutoIndent", "MenuSlide",
                            "PromptDateFormat", "MultilineSearch"})
        EXPECT_TRUE(preferences.count(key)) << key;
    // No bit outside the flag table.
    for (int id = 0; id < SETTING_COUNT; ++id)
        EXPECT_EQ(setting_flags(id) & ~0x37FEFDu, 0u) << id;
}

TEST_F(Catalogue, AccessorBounds)
{
    // DNS_Port outside 1 to 65535 reads as 53.
    const struct {
        // A bad port is replaced by the default, not moved to the nearest limit: 70000 reads as
        // 53, not 65535. The two limits themselves are accepted.
        int stored, read;
    } ports[] = {{0, 53}, {70000, 53}, {-5, 53}, {1, 1}, {65535, 65535}};
    for (const auto& p : ports) {
        // Flags of 0 suppress nothing, so the value goes to settings.ini as well as to the table.
        setting_write(SETTING_ID_DNS_PORT, 0, Var(p.stored));
        EXPECT_EQ(setting_dns_port(), p.read) << p.stored;
    }

    // A charset of -1 reads as 1, the catalogue's default, and that maps to the ANSI code page,
    // 1252 in this test.
    setting_write(SETTING_ID_CONTROL_FONT_CHARSET, 0, Var(-1));
    EXPECT_EQ(setting_control_font_charset(), 1);
    EXPECT_EQ(control_font_codepage(), 1252);
    setting_write(SETTING_ID_CONTROL_FONT_CHARSET, 0, Var(204)); // RUSSIAN_CHARSET
    EXPECT_EQ(control_font_codepage(), 1251);
    // 42 is CP_SYMBOL, the number Windows reserves for symbol fonts.
    setting_write(SETTING_ID_CONTROL_FONT_CHARSET, 0, Var(2)); // SYMBOL_CHARSET
    EXPECT_EQ(control_font_codepage(), 42);
    setting_write(SETTING_ID_CONTROL_FONT_CHARSET, 0, Var(99)); // no set: the ANSI code page
    EXPECT_EQ(control_font_codepage(), 1252);

    // The control font size is clamped to 2 .. 50 before it is stored.
    const struct {
        double asked, stored;
    } sizes[] = {{1.0, 2.0}, {72.0, 50.0}, {12.5, 12.5}};
    for (const auto& s : sizes) {
        setting_control_font_size_set(s.asked);
        EXPECT_EQ(setting_control_font_size(), s.stored);
        // The file is checked as well as the accessor, because a clamp applied only on reading
        // would leave 72 in the file. If the key were absent, strtod would make 0 of "<absent>",
        // which matches none of the three sizes.
        EXPECT_EQ(std::strtod(stored_text("ControlFontSize").c_str(), nullptr), s.stored);
    }
    // Starts from the 12.5 left by the last row: 12.5 - 20 = -7.5, clamped to 2. The next call
    // adds to that clamped 2, not to -7.5, and so reaches 3.5.
    setting_control_font_size_add(-20.0);
    EXPECT_EQ(setting_control_font_size(), 2.0);
    setting_control_font_size_add(1.5);
    EXPECT_EQ(setting_control_font_size(), 3.5);

    // An int goes into a rational setting here and is still read as a double: 5 is cut to 2.0.
    // Then 0.05 is raised to 0.2, and 1.3, inside the bounds, comes back unchanged.
    setting_write(SETTING_ID_FOCUS_BRIGHTNESS, 0, Var(5));
    EXPECT_EQ(focus_brightness(), 2.0);
    setting_write(SETTING_ID_FOCUS_BRIGHTNESS, 0, Var(0.05));
    EXPECT_EQ(focus_brightness(), 0.2);
    setting_write(SETTING_ID_FOCUS_BRIGHTNESS, 0, Var(1.3));
    EXPECT_EQ(focus_brightness(), 1.3);
}

TEST_F(Catalogue, DerivedValues)
{
    // Fixes the size first, since its default depends on the screen and the two figures below are
    // computed from it.
    setting_control_font_size_set(14.0);
    // The fraction is dropped; rounding would give 19.
    EXPECT_EQ(control_font_height_px(), 18); // 96 x 14 / 72 = 18.67
    // 0.25 is the default MenuFontSize, a fraction and not a size in points: 0.25 x 3 + 0.25 =
    // 1.0, then 1.0 x 14 x 1.08 = 15.12 points.
    EXPECT_DOUBLE_EQ(menu_font_points(), (0.25 * 3.0 + 0.25) * 14.0 * 1.08);

    // Styles are sums of bits. The values below show bold as 1 and italics as 2, while the fixed
    // font has 8 set even with neither: 8 + 2 = 10.
    EXPECT_EQ(setting_control_font_style(), 0);
    EXPECT_EQ(setting_fixed_font_style(), 8);
    setting_write(SETTING_ID_CONTROL_FONT_BOLD, 0, Var(true));
    setting_write(SETTING_ID_CONTROL_FONT_ITALICS, 0, Var(true));
    setting_write(SETTING_ID_FIXED_CONTROL_FONT_ITALICS, 0, Var(true));
    EXPECT_EQ(setting_control_font_style(), 3);
    EXPECT_EQ(setting_fixed_font_style(), 10);

    // NCAppearance: Auto draws the frames itself without desktop
    // composition, System never, anything else always.
    EXPECT_EQ(setting_nc_appearance(), 2);
    // The row with 7 covers a number outside the known 0 to 2, which must behave like 2.
    const struct {
        int value;
        bool self_drawn;
    } modes[] = {{0, true}, {1, false}, {2, true}, {7, true}};
    for (const auto& m : modes) {
        setting_write(SETTING_ID_NC_APPEARANCE, 0, Var(m.value));
        EXPECT_EQ(nonclient_self_drawn(), m.self_drawn) << m.value;
    }

    EXPECT_FALSE(setting_caption_shadow());
    EXPECT_TRUE(setting_prompt_date_format());
    // The named setter stores the value as well as changing it, and false is written to the file
    // as "0".
    setting_prompt_date_format_set(false);
    EXPECT_FALSE(setting_prompt_date_format());
    EXPECT_EQ(stored_text("PromptDateFormat"), "0");
}

TEST_F(Catalogue, FontFaces)
{
    // One call sets four faces: control, caption, menu and menu bar. The fixed font is not among
    // them and keeps its catalogue default.
    setting_ui_font_faces_set(kstr("Tahoma"));
    EXPECT_EQ(str(setting_control_font_face()), "Tahoma");
    EXPECT_EQ(str(setting_caption_font_face()), "Tahoma");
    EXPECT_EQ(str(setting_menu_font_face()), "Tahoma");
    EXPECT_EQ(str(setting_menubar_font_face()), "Tahoma");
    EXPECT_EQ(str(setting_fixed_font_face()), "Courier New");
    EXPECT_EQ(stored_text("MenuFontFace"), "Tahoma");

    // These are not the catalogue's defaults: ControlFontFace is defined as Arial, but this call
    // puts in a comma-separated list of faces.
    settings_fonts_to_defaults();
    String ui, fixed;
    default_ui_fonts(ui);
    default_fixed_fonts(fixed);
    EXPECT_EQ(str(setting_control_font_face()), "Segoe UI,Calibri,Verdana,Tahoma,Georgia");
    EXPECT_EQ(str(setting_menubar_font_face()), str(ui));
    EXPECT_EQ(str(setting_fixed_font_face()), "Consolas,Lucida Sans Typewriter,Lucida Console,Courier New,Courier");
    EXPECT_EQ(stored_text("FixedControlFontFace"), str(fixed));
}

TEST_F(Catalogue, TheResolverReadsTheStore)
{
    EXPECT_EQ(str(setting_dns_address()), "");
    EXPECT_EQ(setting_dns_port(), 53);
    // The default of 30 is in seconds, while the accessor answers in milliseconds.
    EXPECT_EQ(setting_dns_timeout(), 30000);
    EXPECT_TRUE(setting_use_os_dns());
    EXPECT_TRUE(setting_auto_detect_dns());

    // What another framework process stored reaches this one by its id.
    ASSERT_TRUE(ini_write_string("Korvex", "DNS_Address", "; office\\0D\\0A10.0.0.1, 10.0.0.2", settings_ini_path().data));
    ASSERT_TRUE(ini_write_string("Korvex", "DNS_Timeout", "5000", settings_ini_path().data));
    ASSERT_TRUE(ini_write_string("Korvex", "Use_OS_DNS", "0", settings_ini_path().data));
    EXPECT_TRUE(setting_load(SETTING_ID_DNS_ADDRESS));
    EXPECT_TRUE(setting_load(SETTING_ID_DNS_TIMEOUT));
    EXPECT_TRUE(setting_load(SETTING_ID_USE_OS_DNS));
    EXPECT_EQ(str(setting_dns_address()), "; office\r\n10.0.0.1, 10.0.0.2");
    // The 5000 in the file is already in milliseconds. The factor of 1000 belongs to the default
    // alone; applied on loading too, it would give 5000000.
    EXPECT_EQ(setting_dns_timeout(), 5000);
    EXPECT_FALSE(setting_use_os_dns());

    // Takes no argument: it switches the setting on and stores that.
    setting_use_os_dns_set();
    EXPECT_TRUE(setting_use_os_dns());
    EXPECT_EQ(stored_text("Use_OS_DNS"), "1");
}

// Every setting given a value of its own, written through the store, the
// table reset, then loaded back from the file.
TEST_F(Catalogue, WriteResetLoadRoundTrip)
{
    // Derives a value from the default, so the same call gives the value to write and, after the
    // reset, the value to expect. This relies on default_value staying as defined while
    // current_value changes. Ints gain 7, so SMTP_Port goes from 25 to 32. Rationals gain 0.125,
    // an exact binary fraction, so 0.25 becomes 0.375.
    auto changed = [](int id) {
        const Var& d = setting_get(id)->default_value;
        // The int rule would give 30 + 7 = 37 here, a figure in the default's seconds and not in
        // the unit of the current value.
        if (id == SETTING_ID_DNS_TIMEOUT) // milliseconds, as stored
            return Var(5000);
        switch (d.tag) {
        case VAR_BOOLEAN: return Var(!d.as_bool());
        case VAR_INT: return Var(d.as_int() + 7);
        case VAR_RATIONAL: return Var(d.as_double() + 0.125);
        default: {
            Var v;
            // Both texts hold characters that are awkward in an ini file: CR LF, backslashes and a
            // comma for DNS_Address, quotes, an equals sign and a percent sign for the others.
            v.set_cstring(id == SETTING_ID_DNS_ADDRESS ? "10.0.0.1\r\n\\\\host, 10.0.0.2" : "value \"x\" = 1%");
            return v;
        }
        }
    };
    for (int id = 0; id < SETTING_COUNT; ++id)
        setting_write(id, 0, changed(id));

    // The stored forms of the escaped, encrypted and scaled settings.
    EXPECT_EQ(stored_text("DNS_Address"), "10.0.0.1\\0D\\0A\\\\\\\\host, 10.0.0.2");
    const std::string secret = stored_text("SMTP_Password");
    ASSERT_GE(secret.size(), 2u);
    // The encrypted form begins with the byte 0xFF and the character 0. The literal is split in
    // two because "\xFF0" would be read as a single, longer hex escape.
    EXPECT_EQ(secret.substr(0, 2), "\xFF" "0");
    EXPECT_EQ(secret.find("value"), std::string::npos);
    EXPECT_EQ(stored_text("DNS_Timeout"), "5000");

    // Removes the written values from memory, so the comparisons after the load can pass only with
    // what came from the file. The reset must leave the file as it is, or there would be nothing
    // to read back.
    settings_reset_all();
    for (int id = 0; id < SETTING_COUNT; ++id) {
        const Korvex_Setting* s = setting_get(id);
        // Only DNS_Timeout carries 0x40000. Its default, the int 30, becomes the rational 30000.0
        // on a reset, so it differs from default_value in both number and tag and needs its own
        // check.
        if (s->flags & 0x40000) {
            EXPECT_EQ(s->current_value.tag, VAR_RATIONAL);
            EXPECT_EQ(s->current_value.as_double(), 30000.0);
        } else {
            EXPECT_TRUE(s->current_value.equals(s->default_value)) << s->key;
        }
    }

    INI_File ini;
    // Without a loaded file the checks below would compare defaults and fail for setting after
    // setting, so the test stops here instead.
    ASSERT_TRUE(ini.load(settings_ini_path().data, 0));
    settings_load_all(ini, 0);
    for (int id = 0; id < SETTING_COUNT; ++id) {
        SCOPED_TRACE(setting_get(id)->key);
        const Var want = changed(id);
        // Read directly and not through the named accessors, so the limits they apply play no part
        // in the comparison.
        const Var& got = setting_get(id)->current_value;
        // The file holds text, so a matching tag shows that loading converted it to the setting's
        // type. DNS_Timeout, a rational after the reset, must be an int again.
        EXPECT_EQ(got.tag, want.tag);
        // EXPECT_DOUBLE_EQ allows for the last bits a rational may lose when it is printed and
        // parsed again.
        if (want.tag == VAR_RATIONAL)
            EXPECT_DOUBLE_EQ(got.as_double(), want.as_double());
        else
            EXPECT_EQ(str(got.as_string()), str(want.as_string()));
    }
}

} // namespace
} // namespace kx
