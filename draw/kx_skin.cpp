// The skin element table and the live elements.

#include "draw/kx_skin.h"

#include "platform/win/pf_win_metrics.h"

namespace kx {

namespace {

// Holds the fixed definitions of the skin elements and, beside them, one live surface per element,
// both indexed by the same number. Readers get colours or surface pointers from the live array,
// while names, flags, defaults and system colour indexes come from the constant table, which no
// call changes. The live array is built from the table's defaults on first use; later calls
// recolour single elements or refill many at once, from the defaults or from the system's colours.
// Functions that take an element number check it first and answer an invalid one with a fallback.
constexpr uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }

// Element n at index n: default colour, system colour index, display name,
// key, gate setting, flags.
const SkinElementDef k_elements[SKIN_ELEMENT_COUNT] = {
    {rgb(240, 240, 240), 5, "window background", "WindowBackground", -1, 0x1}, // 0
    {rgb(0, 0, 0), 8, "window text", "WindowText", -1, 0}, // 1
    {rgb(229, 239, 249), 10, "window border-active", "WindowBorderActive", -1, 0}, // 2
    {rgb(182, 210, 236), 11, "window border-inactive", "WindowBorderInactive", -1, 0}, // 3
    {rgb(153, 180, 209), 2, "window caption background-active", "WindowCaptionBackgroundActive", -1, 0x1}, // 4
    {rgb(191, 205, 219), 3, "window caption background-inactive", "WindowCaptionBackgroundInactive", -1, 0x41}, // 5
    {rgb(0, 0, 0), 9, "window caption text-active", "WindowCaptionTextActive", -1, 0}, // 6
    {rgb(97, 113, 121), 19, "window caption text-inactive", "WindowCaptionTextInactive", -1, 0x40}, // 7
    {rgb(185, 185, 185), -1, "disabled background", "ControlBackgroundDisabled", -1, 0x1}, // 8
    {rgb(101, 101, 101), -1, "disabled text", "ControlTextDisabled", -1, 0}, // 9
    {rgb(198, 221, 255), 13, "highlight/simple background", "HighlightBackground", -1, 0}, // 10
    {rgb(0, 0, 0), 14, "highlight/simplex text", "HighlightText", -1, 0}, // 11
    {rgb(237, 237, 237), 0, "scrollbar interior-horizontal", "ScrollbarInterior", -1, 0x1}, // 12
    {rgb(235, 244, 250), -1, "focus background", "ControlBackgroundWithFocus", -1, 0x1}, // 13
    {rgb(0, 0, 0), -1, "focus text", "ControlTextWithFocus", -1, 0}, // 14
    {rgb(253, 253, 207), 24, "balloon help background", "BalloonHelpBackground", -1, 0x9}, // 15
    {rgb(45, 45, 45), 23, "balloon help text", "BalloonHelpText", -1, 0x8}, // 16
    {rgb(255, 255, 255), -1, "drawer/tabbed background", "DrawerBackground", -1, 0x89}, // 17
    {rgb(0, 0, 0), -1, "drawer/tabbed text", "DrawerText", -1, 0x88}, // 18
    {rgb(220, 220, 220), -1, "divider", "Divider", -1, 0}, // 19
    {rgb(0, 0, 0), -1, "groupbox", "ControlBox", -1, 0}, // 20
    {rgb(247, 247, 247), -1, "hot background", "ControlBackgroundHot", 24, 0x1}, // 21
    {rgb(0, 0, 0), -1, "hot text", "ControlTextHot", 24, 0}, // 22
    {rgb(225, 225, 225), -1, "button background", "ButtonBackground", -1, 0x9}, // 23
    {rgb(0, 0, 0), -1, "button text", "ButtonText", -1, 0x8}, // 24
    {rgb(240, 240, 240), 4, "menu background", "MenuBackground", -1, 0x9}, // 25
    {rgb(0, 0, 0), 7, "menu text", "MenuText", -1, 0x8}, // 26
    {rgb(128, 128, 128), -1, "menu text-disabled", "MenuTextDisabled", -1, 0x40}, // 27
    {rgb(238, 240, 250), -1, "menu bar background", "MenuBarBackground", -1, 0x9}, // 28
    {rgb(0, 0, 0), -1, "menu bar text", "MenuBarText", -1, 0x8}, // 29
    {rgb(233, 236, 250), -1, "toolbar background", "ToolbarBackground", -1, 0x9}, // 30
    {rgb(0, 0, 0), -1, "toolbar text", "ToolbarText", -1, 0x8}, // 31
    {rgb(240, 240, 240), -1, "listbox background", "ListboxBackground", -1, 0x1}, // 32
    {rgb(0, 0, 0), -1, "listbox text", "ListboxText", -1, 0}, // 33
    {rgb(40, 94, 144), -1, "listbox caption background", "ListboxCaptionBackground", -1, 0x21}, // 34
    {rgb(255, 255, 255), -1, "listbox caption text", "ListboxCaptionText", -1, 0x20}, // 35
    {rgb(240, 240, 240), -1, "tree background", "TreeBackground", -1, 0x1}, // 36
    {rgb(0, 0, 0), -1, "tree text", "TreeText", -1, 0}, // 37
    {rgb(40, 94, 144), -1, "tree caption background", "TreeCaptionBackground", -1, 0x21}, // 38
    {rgb(255, 255, 255), -1, "tree caption text", "TreeCaptionText", -1, 0x20}, // 39
    {rgb(240, 240, 240), -1, "checkbox background", "CheckboxBackground", -1, 0x29}, // 40
    {rgb(0, 0, 0), -1, "checkbox text", "CheckboxText", -1, 0x28}, // 41
    {rgb(240, 240, 240), -1, "radio button background", "RadioBackground", -1, 0x29}, // 42
    {rgb(0, 0, 0), -1, "radio button text", "RadioText", -1, 0x28}, // 43
    {rgb(233, 233, 233), -1, "scrollbar arrow-horizontal", "ScrollArrowX", -1, 0x21}, // 44
    {rgb(214, 215, 218), -1, "scroll button-horizontal", "ScrollButtonX", -1, 0x21}, // 45
    {rgb(237, 237, 237), -1, "scrollbar interior-vertical", "ScrollbarInteriorY", -1, 0x1}, // 46
    {rgb(233, 233, 233), -1, "scrollbar arrow-vertical", "ScrollArrowY", -1, 0x21}, // 47
    {rgb(214, 215, 218), -1, "scroll button-vertical", "ScrollButtonY", -1, 0x21}, // 48
    {rgb(53, 53, 53), -1, "scrollbar foreground", "ScrollFG", -1, 0x20}, // 49
    {rgb(202, 212, 226), -1, "window caption button background", "CaptionButtonBackground", -1, 0x21}, // 50
    {rgb(255, 255, 255), -1, "window caption button foreground", "CaptionButtonText", -1, 0x20}, // 51
    {rgb(240, 240, 240), -1, "table background", "TableBackground", -1, 0x1}, // 52
    {rgb(0, 0, 0), -1, "table text", "TableText", -1, 0}, // 53
    {rgb(240, 240, 240), -1, "editbox background", "EditboxBackground", -1, 0x1}, // 54
    {rgb(0, 0, 0), -1, "editbox text", "EditboxText", -1, 0}, // 55
    {rgb(246, 246, 242), -1, "checkmark background", "CheckmarkBG", -1, 0}, // 56
    {rgb(92, 110, 160), -1, "checkmark foreground", "CheckmarkFG", -1, 0}, // 57
    {rgb(0, 0, 0), -1, "", "", -1, 0x100}, // 58
    {rgb(255, 255, 255), -1, "", "", -1, 0x100}, // 59
    {rgb(182, 182, 182), -1, "table divider-horizontal", "TableDividerX", -1, 0}, // 60
    {rgb(182, 182, 182), -1, "table divider-vertical", "TableDividerY", -1, 0}, // 61
    {rgb(214, 0, 0), -1, "table divider-horizontal focus", "TableDividerFocusX", -1, 0}, // 62
    {rgb(214, 0, 0), -1, "table divider-vertical focus", "TableDividerFocusY", -1, 0}, // 63
    {rgb(230, 230, 230), -1, "menu gutter", "MenuGutter", 97, 0x1}, // 64
    {rgb(240, 240, 240), -1, "menu border", "MenuBorder", -1, 0}, // 65
    {rgb(218, 112, 98), -1, "window exit button background", "ExitBackground", -1, 0x21}, // 66
    {rgb(255, 255, 255), -1, "window exit button foreground", "ExitForeground", -1, 0x20}, // 67
    {rgb(45, 45, 45), -1, "balloon help border", "BalloonHelpBorder", -1, 0}, // 68
    {rgb(198, 221, 255), 13, "highlight/complex background", "Highlight2Background", -1, 0x1}, // 69
    {rgb(0, 0, 0), 14, "highlight/complex text", "Highlight2Text", -1, 0}, // 70
    {rgb(195, 223, 245), -1, "drawer/bar background", "DrawerBarBG", -1, 0x9}, // 71
    {rgb(0, 0, 0), -1, "drawer/bar text", "DrawerBarFG", -1, 0x8}, // 72
    {rgb(232, 232, 232), -1, "radio interior", "RadioInterior", -1, 0}, // 73
    {rgb(92, 110, 160), -1, "radio checkmark", "RadioCheckmark", -1, 0}, // 74
    {rgb(248, 248, 248), -1, "tree furler background", "TreeFurlerBG", -1, 0}, // 75
    {rgb(101, 101, 101), -1, "disabled checkbox text", "DisabledCheckboxFG", -1, 0}, // 76
    {rgb(220, 220, 220), -1, "splitter", "Splitter", -1, 0}, // 77
    {rgb(120, 160, 220), -1, "button/default border", "DefaultButtonBorder", -1, 0}, // 78
    {rgb(240, 240, 240), -1, "meter background", "MeterBG", -1, 0x9}, // 79
    {rgb(0, 128, 0), -1, "meter foreground", "MeterFG", -1, 0x1}, // 80
    {rgb(197, 197, 197), -1, "breadcrumb background", "BreadcrumbBG", -1, 0x29}, // 81
    {rgb(47, 47, 47), -1, "breadcrumb foreground", "BreadcrumbFG", -1, 0x28}, // 82
    {rgb(0, 0, 0), -1, "balloon help hotkey", "BalloonHotkey", -1, 0}, // 83
    {rgb(40, 94, 144), -1, "editbox caption background", "EditboxCaptionBG", -1, 0x21}, // 84
    {rgb(255, 255, 255), -1, "editbox caption text", "EditboxCaptionFG", -1, 0x20}, // 85
    {rgb(255, 255, 255), -1, "window caption button transparent foreground", "CaptionButtonTransFG", -1, 0x20}, // 86
    {rgb(128, 0, 0), -1, "window text/highlight", "WindowFGHL", -1, 0}, // 87
};

// The live elements, each a plain surface of its default colour until a
// skin is loaded.
struct LiveElements {
    // Shares its index with k_elements, so surface n must go on belonging to definition n; a row
    // moved in the table would give the surface another element's colour and flags.
    Surface elements[SKIN_ELEMENT_COUNT];
    LiveElements()
    {
        // Runs over the hidden elements too, so they hold their colours from the start.
        for (int n = 0; n < SKIN_ELEMENT_COUNT; ++n)
            elements[n].solid_set(Color(k_elements[n].default_colour));
    }
};

Surface* live()
{
    // Built on the first call and kept until the program ends. The table it reads is made of
    // constants and needs no start-up code, so code that runs before main may already ask for
    // elements.
    static LiveElements e;
    return e.elements;
}

} // namespace

// The gate in front of the table and the live array: the functions that take a number index
// neither without passing it, so a negative number or 88 never reaches them.
bool skin_element_valid(int n) { return n >= 0 && n < SKIN_ELEMENT_COUNT; }

// Hands out the live surface, not a copy: a change made through the pointer changes the current
// look at once. The array never moves, so the pointer stays good across skin changes, though what
// it points to does not stay the same.
Surface* skin_element_get(int n) { return skin_element_valid(n) ? &live()[n] : nullptr; }

// Reads only the surface's first colour, whatever else the surface carries. The fallback cannot be
// mistaken for a colour of the form 0x00BBGGRR, whose top byte is 0: white is 0x00FFFFFF.
void skin_color_get(Color& out, int n) { out = skin_element_valid(n) ? live()[n].colour1 : Color(0xFFFFFFFFu); }

Color skin_color_get(int n)
{
    Color c;
    skin_color_get(c, n);
    return c;
}

// Points into the constant table, so the definition stays the same whatever skin is loaded.
const SkinElementDef* skin_element_def(int n) { return skin_element_valid(n) ? &k_elements[n] : nullptr; }

Color skin_element_default_colour(int n)
{
    // Comes from the table and not from the live surface, so it still gives the original colour
    // after a skin has replaced it. Element 2, rgb(229, 239, 249), gives 0x00F9EFE5, with red in
    // the lowest byte.
    return Color(skin_element_valid(n) ? k_elements[n].default_colour : 0xFFFFFFFFu);
}

// The text belongs to the table and lasts as long as the program; callers must not free it. An
// empty result does not tell a hidden element from an invalid number, so use skin_element_valid
// where that matters.
const char* skin_element_name(int n) { return skin_element_valid(n) ? k_elements[n].key : ""; }

void skin_element_display_name(int n, String& out)
{
    // Emptied before the check, so text left over from an earlier call cannot pass for the name of
    // an invalid element.
    out.clear();
    if (!skin_element_valid(n))
        return;
    out = String::from_cstr(k_elements[n].display_name);
    // Changes the caller's string only; the table keeps its lower-case wording.
    out.title_case();
}

Color skin_element_system_colour(int n)
{
    // The test is for less than 0 because 0 is a real system colour index, used by element 12.
    // Elements may share an index: 10 and 69 both take 13.
    if (!skin_element_valid(n) || k_elements[n].system_colour_index < 0)
        return Color(0xFFFFFFFFu);
    return Color(static_cast<uint32_t>(pf_get_sys_color(k_elements[n].system_colour_index)));
}

bool skin_element_is_colour_only(int n)
{
    // Asks the definition, not the live surface, so the answer does not change with the skin. Only
    // the lowest flag bit counts: 0x41 on element 5 allows a full surface, 0x40 on element 7 does
    // not.
    return !skin_element_valid(n) || (k_elements[n].flags & SKIN_ELEMENT_SURFACE) == 0;
}

// Touches the live surface alone. The table keeps its default, which is how
// skin_elements_to_defaults can undo the change later.
void skin_element_colour_set(int n, Color colour)
{
    if (skin_element_valid(n))
        live()[n].solid_set(colour);
}

void skin_elements_to_defaults()
{
    Surface* e = live();
    for (int n = 0; n < SKIN_ELEMENT_COUNT; ++n) {
        // Cleared first and coloured second, so the default colour is the last thing written to
        // the surface. The hidden elements are reset along with the rest.
        e[n].clear();
        e[n].solid_set(Color(k_elements[n].default_colour));
    }
}

// Only the 17 elements with a system colour index change; the others keep what they held. To get a
// look free of the previous skin, call skin_elements_to_defaults first and this afterwards.
void skin_elements_from_system_colours()
{
    Surface* e = live();
    for (int n = 0; n < SKIN_ELEMENT_COUNT; ++n) {
        const Color c = skin_element_system_colour(n);
        // Marks an element without a system colour. System colours leave the top byte 0, so none
        // of them, white included, is skipped by mistake.
        if (c.value == 0xFFFFFFFFu)
            continue;
        e[n].clear();
        e[n].solid_set(c);
    }
}

// Measures how much of the look is black, to be held against SKIN_BROKEN_BLACK_COUNT. Plain black
// is normal for text: the table's own defaults count 20, far below the limit of 66.
int skin_elements_black_count()
{
    const Surface* e = live();
    int count = 0;
    // Hidden elements are left out because element 58 is black by default and would add one to the
    // count of a sound look. The colour test is made on the live surfaces, so the result reflects
    // the skin now in use.
    for (int n = 0; n < SKIN_ELEMENT_COUNT; ++n)
        if ((k_elements[n].flags & SKIN_ELEMENT_HIDDEN) == 0 && e[n].is_plain_colour(Color(0u)))
            ++count;
    return count;
}

} // namespace kx
