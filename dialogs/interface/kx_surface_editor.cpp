// The surface editor.

#include "dialogs/interface/kx_surface_editor.h"

#include "core/values/kx_var.h"
#include "dialogs/kx_prompt_windows.h"
#include "dialogs/kx_texture_browser.h"
#include "draw/image/kx_dib.h"
#include "draw/kx_skin.h"
#include "draw/kx_stock_textures.h"
#include "system/config/kx_config.h"
#include "system/config/kx_globals_ini.h"
#include "window/kx_icon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace kx {

// Lets the user edit a surface's colours, gradient, image, size, tile offset and brightness in a
// window with a live preview. edit() shows the window, surface_load() fills the controls, and
// prompt_window_loop() runs until the user is done; only a result of 1 writes the fields to the
// caller's surface, through surface_build(). Until then a changed field leads to
// preview_refresh(), which builds the preview's own surface from the same fields and sets which
// controls are enabled. The loading flag holds that back while the fields are being filled. Menus,
// colour fields and buttons share one set of command ids, which command() carries out.
const SurfaceTypeEntry k_surface_colour_types[14] = {
    {"Solid color", 0},
    {"Vertical gradient", 2},
    {"Horizontal gradient", 1},
    {"Corner gradient", 3},
    {"Double vertical gradient", 5},
    {"Double horizontal gradient", 4},
    {"Triple vertical gradient", 7},
    {"Triple horizontal gradient", 6},
    {"Split vertical gradient", 9},
    {"Split horizontal gradient", 8},
    {"Center gradient", 10},
    {"Edge gradient", 11},
    {"Slope down gradient", 12},
    {"Slope up gradient", 13},
};

// The rows stand in the order shown to the user, not in the order of their values: "Tile" is the
// second row but has the value 3. The value is what goes into a surface's image_type, so a row can
// move but must keep its number.
const SurfaceTypeEntry k_surface_image_types[4] = {{"None", 0}, {"Tile", 3}, {"Center", 2}, {"Stretch", 1}};

namespace {

constexpr double k_button_zoom = 1.175;
// The group of the globals ini file that holds the window position. With another name here,
// positions saved earlier are no longer found.
constexpr const char* k_state_section = "SurfaceEditorWindow";

// The first index is the colour type's value, not its row in the drop-down: "Vertical gradient" is
// the second row but has the value 2, so its labels are the top and bottom pair. The entries
// marked unused must agree with surface_colours_used(), which decides what is enabled.
const char* const k_labels[14][4] = {
    {"Color 1 (everywhere):", "Color 2 (unused):", "Color 3 (unused):", "Color 4 (unused):"},
    {"Color 1 (left):", "Color 2 (right):", "Color 3 (unused):", "Color 4 (unused):"},
    {"Color 1 (top):", "Color 2 (bottom):", "Color 3 (unused):", "Color 4 (unused):"},
    {"Color 1 (top left):", "Color 2 (top right):", "Color 3 (bottom left):", "Color 4 (bottom right):"},
    {"Color 1 (left):", "Color 2 (middle):", "Color 3 (right):", "Color 4 (unused):"},
    {"Color 1 (top):", "Color 2 (middle):", "Color 3 (bottom):", "Color 4 (unused):"},
    {"Color 1 (left):", "Color 2 (middle/left):", "Color 3 (middle/right):", "Color 4 (right):"},
    {"Color 1 (top):", "Color 2 (middle/top):", "Color 3 (middle/bottom):", "Color 4 (bottom):"},
    {"Color 1 (left/left):", "Color 2 (left/right):", "Color 3 (right/left):", "Color 4 (right/right):"},
    {"Color 1 (top/top):", "Color 2 (top/bottom):", "Color 3 (bottom/top):", "Color 4 (bottom/bottom):"},
    {"Color 1 (edges):", "Color 2 (center):", "Color 3 (unused):", "Color 4 (unused):"},
    {"Color 1 (left):", "Color 2 (top):", "Color 3 (right):", "Color 4 (bottom):"},
    {"Color 1 (top left):", "Color 2 (center):", "Color 3 (bottom right):", "Color 4 (unused):"},
    {"Color 1 (bottom left):", "Color 2 (center):", "Color 3 (top right):", "Color 4 (unused):"},
};

// copy commands [to - 1][from - 1]; 0 on the diagonal
const int32_t k_copy[4][4] = {
    {0, 11242, 11243, 11244},
    {11246, 0, 11253, 11254},
    {11260, 11262, 0, 11264},
    {11266, 11267, 11270, 0},
};
// Indexed by the colour number less one: 11234 sets colour 1 to the image's average, 11241 colour
// 4.
const int32_t k_average[4] = {11234, 11236, 11237, 11241};
// swap commands by pair
const int32_t k_swap[4][4] = {
    {0, 11353, 11354, 11355},
    {11353, 0, 11356, 11357},
    {11354, 11356, 0, 11358},
    {11355, 11357, 11358, 0},
};

// The control's text as a standard string; a null or empty String becomes an empty one, so callers
// can parse the result without a check.
std::string text_of(Control& c)
{
    String s;
    c.text_get(s);
    return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : std::string();
}

// Text that does not begin with a number counts as 0, so an emptied offset field means no offset.
int int_of(Control& c) { return std::atoi(text_of(c).c_str()); }

// The number as the fields show it: no trailing zeros.
std::string number_text(double v)
{
    char text[40];
    // "%g" keeps six significant digits and drops trailing zeros: 1.5 gives "1.5" and 1.0 gives
    // plain "1".
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// An empty string counts as blank too, since the search finds no other character in it either.
bool blank(const std::string& s)
{
    return s.find_first_not_of(" \r\n\t") == std::string::npos;
}

} // namespace

// Colours are numbered from 1 here and in the command functions, while the arrays start at 0. A
// type outside 0 to 13 or a colour outside 1 to 4 gives null, which the caller must test.
const char* surface_colour_label(int32_t colour_type, int k)
{
    if (colour_type < 0 || colour_type > 13 || k < 1 || k > 4)
        return nullptr;
    return k_labels[colour_type][k - 1];
}

// The colours in use are the first ones without a gap, so a count is enough: type 4 uses colours 1
// to 3 and leaves colour 4 idle. The solid colour, and a value outside the known types, counts as
// one.
int surface_colours_used(int32_t colour_type)
{
    switch (colour_type) {
    case 3: case 6: case 7: case 8: case 9: case 11: return 4;
    case 4: case 5: case 12: case 13: return 3;
    case 1: case 2: case 10: return 2;
    default: return 1;
    }
}

std::string surface_size_text(int32_t value, bool factor_given, float factor, bool& alter)
{
    if (value == SURFACE_SIZE_UNSET && !factor_given) {
        alter = false;
        return std::string();
    }
    alter = true;
    if (factor_given)
        return number_text(double(factor)) + "*";
    if (value >= 0)
        return std::to_string(value);
    // Widened before the sign is turned, because the lowest 32-bit value has no positive
    // counterpart in 32 bits.
    return std::to_string(-int64_t(value)) + "%";
}

// The way back from surface_size_text(). The outputs are first set to "no size", so each early
// return leaves a complete result: an unchecked box, an empty text and "0" all mean that the image
// is not resized.
void surface_size_read(bool alter, const std::string& text, int32_t& value, bool& factor_given, float& factor)
{
    value = SURFACE_SIZE_UNSET;
    factor_given = false;
    factor = 1.0f;
    if (!alter)
        return;
    // The star is looked for before the whole number is read, since "1.5*" would otherwise be
    // taken as 1 pixel. The number parser stops at the star by itself; an infinite or undefined
    // factor becomes 1.
    if (text.find('*') != std::string::npos) {
        const double f = std::strtod(text.c_str(), nullptr);
        factor = std::isfinite(f) ? float(f) : 1.0f;
        factor_given = true;
        return;
    }
    const long n = std::strtol(text.c_str(), nullptr, 10);
    if (n == 0)
        return;
    // Percentages are stored negative and held to 1 to 100, pixels to 1 to 9999: "50%" gives -50,
    // "150%" gives -100 and "12000" gives 9999. As 0 has already returned, the sign alone tells
    // the two kinds apart.
    if (text.find('%') != std::string::npos)
        value = -int32_t(std::clamp<long>(n, 1, 100));
    else
        value = int32_t(std::clamp<long>(n, 1, 9999));
}

// "50" becomes "50%" and "50%" becomes "50"; the number itself is not converted. Each percent sign
// is removed, not just the last. An empty field becomes "%", which surface_size_read() still takes
// as no size.
std::string surface_size_percent_toggle(const std::string& text)
{
    if (text.find('%') == std::string::npos)
        return text + "%";
    std::string out;
    for (char c : text)
        if (c != '%')
            out += c;
    return out;
}

// The arguments run from source to target, but the table is indexed by target first: from 1 to 2
// reads row 1, column 0 and gives 11246. Copying a colour to itself, or a number outside 1 to 4,
// gives 0, which stands for no command.
int32_t surface_copy_command(int from, int to)
{
    if (from < 1 || from > 4 || to < 1 || to > 4)
        return 0;
    return k_copy[to - 1][from - 1];
}

// The table is symmetric, so the order of the two colours does not matter: 2 with 4 and 4 with 2
// both give 11357. A colour with itself gives 0.
int32_t surface_swap_command(int a, int b)
{
    if (a < 1 || a > 4 || b < 1 || b > 4)
        return 0;
    return k_swap[a - 1][b - 1];
}

int32_t surface_average_command(int k) { return k >= 1 && k <= 4 ? k_average[k - 1] : 0; }

// Handles only the field's own "%" button; other clicks go on to the edit box. After the text is
// toggled the parent is told through control_change_after(), and the editor window answers that by
// rebuilding the preview.
bool SurfaceSizeField::subcontrol_clicked(Control* c)
{
    for (int32_t i = 0; i < feature_buttons.count; ++i) {
        ButtonControl* b = feature_button_get(i);
        if (b && b == c && b->command == SURFACE_EDITOR_SIZE_PERCENT) {
            text_set(surface_size_percent_toggle(text_of(*this)).c_str());
            if (WindowBase* w = parent_get())
                w->control_change_after(this);
            return true;
        }
    }
    return Editbox::subcontrol_clicked(c);
}

// The browser belongs to the window, not to the list, so this one command is passed up to the
// parent. It counts as handled even when there is no parent; other ids stay with the drop-down.
bool SurfaceStockList::menu_command(int id)
{
    if (id == SURFACE_EDITOR_BROWSE_TEXTURE) {
        if (WindowBase* w = parent_get())
            w->command(id);
        return true;
    }
    return ComboboxControl::menu_command(id);
}

// The entries of colour k's submenu; the context menu's first entry reads
// "Set to image average".
static void colour_entries_add(Menu& menu, int k, const char* average_text)
{
    // Used for the window's Color menu and for the context menu of a colour field, so both send
    // the same ids and need only one handler, SurfaceEditorWindow::command(). In the copy entries
    // colour k is the target and j the source.
    menu.option_add(average_text, k_average[k - 1], nullptr, 0);
    for (int j = 1; j <= 4; ++j)
        if (j != k)
            menu.option_add(("Copy from color " + std::to_string(j)).c_str(), k_copy[k - 1][j - 1], nullptr, 0);
    bool first_swap = true;
    for (int j = 1; j <= 4; ++j) {
        if (j == k)
            continue;
        // Colour 4's first swap entry reads "from", as Windows' editor had it.
        const char* verb = k == 4 && first_swap ? "Swap from color " : "Swap with color ";
        menu.option_add((verb + std::to_string(j)).c_str(), k_swap[k - 1][j - 1], nullptr, 0);
        first_swap = false;
    }
}

// The usual entries of a colour field come first and keep their return value; the editor's own
// follow below a separator. They depend on index, the colour's number from 1, which the window's
// constructor sets.
bool SurfaceColourEdit::context_menu_build(Menu& menu, uint32_t source, Point at)
{
    const bool r = ColorEditControl::context_menu_build(menu, source, at);
    menu.separator_add();
    colour_entries_add(menu, index, "Set to image average");
    return r;
}

// Accepts the average, copy and swap ids of all four colours, not just this field's own, and
// leaves the work to the parent window, because a copy or swap also touches another field.
bool SurfaceColourEdit::menu_command(int id)
{
    for (int k = 1; k <= 4; ++k) {
        bool ours = id == k_average[k - 1];
        for (int j = 1; j <= 4; ++j)
            ours = ours || id == k_copy[k - 1][j - 1] || id == k_swap[k - 1][j - 1];
        // The copy and swap tables hold 0 on their diagonal, so an id of 0 would match there. The
        // test for 0 sends it to the base class instead.
        if (ours && id != 0) {
            if (WindowBase* w = parent_get())
                w->command(id);
            return true;
        }
    }
    return ColorEditControl::menu_command(id);
}

// ===== SurfaceEditorWindow =====

SurfaceEditorWindow::SurfaceEditorWindow()
{
    title_text.set("Surface Editor", 14);
    flags2 |= WINDOW2_ESCAPE_CLOSES;
    colour_type.construct_list();
    colour_type.storage_set(COMBO_STORE_ID);
    image_type.construct_list();
    image_type.storage_set(COMBO_STORE_ID);
    stock_list.construct_list();
    stock_list.storage_set(COMBO_STORE_ID);
    stock_browse_button = stock_list.feature_button_add("Browse", SURFACE_EDITOR_BROWSE_TEXTURE,
                                                        "Browse the stock textures.", 0, nullptr, nullptr);
    // Each entry carries its value in brackets, as in "Vertical gradient[2]", so that the
    // drop-down works with the surface's number and not with the row. value_select() and
    // value_of() rely on this.
    std::vector<std::string> entries;
    for (const SurfaceTypeEntry& e : k_surface_colour_types)
        entries.push_back(std::string(e.text) + "[" + std::to_string(e.value) + "]");
    colour_type.entries_add(entries, LIST_ADD_NUMBER_BRACKETS);
    entries.clear();
    for (const SurfaceTypeEntry& e : k_surface_image_types)
        entries.push_back(std::string(e.text) + "[" + std::to_string(e.value) + "]");
    image_type.entries_add(entries, LIST_ADD_NUMBER_BRACKETS);
    colour_type.value_select(0);
    image_type.value_select(0);
    // index counts from 1, as the command functions do, while the arrays count from 0. A change in
    // a colour field arrives in command() as SURFACE_EDITOR_COLOUR_CHANGED and refreshes the
    // preview.
    for (int k = 0; k < 4; ++k) {
        colours[k].change_command = SURFACE_EDITOR_COLOUR_CHANGED;
        colours[k].index = k + 1;
        averages[k].setup("Avg", nullptr, k_average[k], nullptr);
        averages[k].tips_set("Average", "Set the color to the image's average.", nullptr, 0);
        colour_labels[k].text_set(k_labels[0][k]);
    }
    colour_type_label.text_set("Color type:");
    image_type_label.text_set("Image type:");
    use_stock.text_set("Use stock texture:");
    use_file.text_set("Use image file:");
    // Both buttons share one group because an image comes either from a stock texture or from a
    // file. radio_changed() also clears the partner itself.
    use_stock.group = use_file.group = 1;
    use_file.checked_set(true, 0);
    alter_width.text_set("Alter width:");
    alter_height.text_set("Alter height:");
    offset_x_label.text_set("Tile offset X:");
    offset_y_label.text_set("Y:");
    offset_d_label.text_set("Tile offset delta:");
    brightness_label.text_set("Brightness:");
    for (SurfaceSizeField* f : {&width_field, &height_field}) {
        f->limit_set(4);
        f->range_set(0, 9999);
        (void)f->feature_button_add("%", SURFACE_EDITOR_SIZE_PERCENT,
                                    "Toggle between pixel mode and percentage mode.", 0, nullptr, nullptr);
    }
    for (Editbox* f : {&offset_x, &offset_y, &offset_d}) {
        f->limit_set(4);
        f->range_set(0, 9999);
        f->text_set("0");
    }
    brightness.range_set(0, 2.0);
    brightness.text_set("1.0");
    image_file.image_filter_set(String());
    image_file.filter_set("Image Files (*.bmp;*.gif;*.jpg;*.png and others)", nullptr);
    preview_label.text_set("Surface Preview");
    preview_label.text_zoom_set(1.4);
    preview_label.layout_text.format_code_set(TEXT_FORMAT_CENTRED);
    preview_label.headline_font_set();
    ok_button.ok_setup();
    ok_button.default_set();
    ok_button.text_zoom_set(k_button_zoom);
    cancel_button.cancel_setup();
    cancel_button.text_zoom_set(k_button_zoom);
    help_button.help_setup("surface editor");
    // The same id as the Help menu's entry, so the button and the menu take the same path through
    // command().
    help_button.command = 11377;
    help_button.text_zoom_set(k_button_zoom);
    colour_type.tips_set("Color Type",
                         "This specifies whether or not the Surface uses a solid color or a color gradient.  Even "
                         "when using an image, this will affect the appearance of the Surface's border.",
                         nullptr, 0);
    image_type.tips_set("Image Type",
                        "This specifies whether or not the Surface will draw an image.\r\n\r\nNone - no image is "
                        "used, only a solid color or color gradient.\r\nTile - the image is tiled across the "
                        "entire surface.\r\nCenter - the image is centered in the surface.\r\nStretch - the image "
                        "is stretched to fit the entire surface.",
                        nullptr, 0);
    use_stock.tips_set("Use Stock Texture", "If checked, a stock texture is used.", nullptr, 0);
    stock_list.tips_set("Stock Texture", "Choose a Korvex stock texture.", nullptr, 0);
    use_file.tips_set("Use Image File", "If checked, the image is located in a file.", nullptr, 0);
    image_file.tips_set("Image Filepath", "The filepath of the surface's image file.", nullptr, 0);
    alter_width.tips_set("Alter Width", "If checked, the image is resized to the specified width.", nullptr, 0);
    width_field.tips_set("Width",
                         "The image width in pixels, or a percentage of the surface width.  When specifying a "
                         "percentage, make sure the last character is the percent (%) character.",
                         nullptr, 0);
    alter_height.tips_set("Alter Height", "If checked, the image is resized to the specified height.", nullptr, 0);
    height_field.tips_set("Height",
                          "The image height in pixels, or a percentage of the surface height.  When specifying a "
                          "percentage, make sure the last character is the percent (%) character.",
                          nullptr, 0);
    offset_x.tips_set("Tile Offset/Horizontal", "A non-zero value entered here makes a tiled image horizontally offset.",
                      nullptr, 0);
    offset_y.tips_set("Tile Offset/Vertical", "A non-zero value entered here makes a tiled image vertically offset.",
                      nullptr, 0);
    offset_d.tips_set("Tile Offset/Delta",
                      "A non-zero value entered here will cause each row of the tiled images to be offset by a "
                      "different amount.",
                      nullptr, 0);
    brightness.tips_set("Brightness",
                        "The brightness factor of the image.  A value greater than 1.0 will brighten the image.",
                        nullptr, 0);
    preview.fixed_height = 64;
    menus_build();
}

// The window has to go while this object is still whole: on_destroy() is overridden here and uses
// the groups and the menu bar. Left to the base destructor, the override would no longer be called
// and the position would not be saved.
SurfaceEditorWindow::~SurfaceEditorWindow()
{
    if (is_valid(this) && hwnd)
        destroy(CLOSE_FINAL);
}

// Runs once, from the constructor; on_create() only attaches the finished bar. Ids without a case
// in command(), such as 11021, 11022 and 11377, are passed on to WindowBase.
void SurfaceEditorWindow::menus_build()
{
    Menu* file = bar.menu_append("&File", nullptr);
    file->option_add("Browse for stock texture", SURFACE_EDITOR_BROWSE_TEXTURE, nullptr, 0);
    file->option_add("Browse for image file", SURFACE_EDITOR_BROWSE_FILE, nullptr, 0);
    file->separator_add();
    file->option_add("Save and exit", 11021, nullptr, 0);
    file->option_add("Cancel and exit", 11022, nullptr, 0);
    Menu* colour = bar.menu_append("&Color", nullptr);
    colour->option_add("Adjust colors", SURFACE_EDITOR_ADJUST, nullptr, 0);
    colour->option_add("Report average color", SURFACE_EDITOR_AVERAGE_REPORT, nullptr, 0);
    colour->separator_add();
    for (int k = 1; k <= 4; ++k) {
        const std::string title = "Color " + std::to_string(k);
        Menu* sub = colour->submenu_add(title.c_str(), nullptr, 0);
        if (!sub)
            continue;
        colour_entries_add(*sub, k, "Set to average image color");
    }
    Menu* effect = bar.menu_append("&Effect", nullptr);
    effect->option_add("&Cylinder", SURFACE_EDITOR_CYLINDER, nullptr, 0);
    effect->option_add("&Dome", SURFACE_EDITOR_DOME, nullptr, 0);
    effect->option_add("&Pyramid", SURFACE_EDITOR_PYRAMID, nullptr, 0);
    effect->option_add("&Split", SURFACE_EDITOR_SPLIT, nullptr, 0);
    Menu* help = bar.menu_append("&Help", nullptr);
    help->option_add("&Help", 11377, nullptr, 0);
}

// Gives "Surface Editor - " and the subtitle, or the title alone when there is no subtitle. An
// empty title gives an empty caption, even with a subtitle set.
std::string SurfaceEditorWindow::caption_get() const
{
    std::string c(title_text.data ? title_text.data : "", size_t(std::max(0, title_text.length)));
    if (!c.empty() && subtitle.length > 0 && subtitle.data)
        c += " - " + std::string(subtitle.data, size_t(subtitle.length));
    return c;
}

int32_t SurfaceEditorWindow::value_of(ComboboxControl& box)
{
    Var v;
    box.value_get(v);
    return v.as_int();
}

void SurfaceEditorWindow::on_create()
{
    WindowBase::on_create();
    menu_bar_set(&bar);
    // Each control needs this window as its parent before use: the size fields, the stock list and
    // the colour fields find their way to command() and control_change_after() through
    // parent_get().
    for (Control* c : std::initializer_list<Control*>{&colour_group, &image_group, &colour_type_label, &colour_type,
                                                      &image_type_label, &image_type, &use_stock, &stock_list,
                                                      &use_file, &image_file, &alter_width, &width_field,
                                                      &alter_height, &height_field, &offset_x_label, &offset_x,
                                                      &offset_y_label, &offset_y, &offset_d_label, &offset_d,
                                                      &brightness_label, &brightness, &preview_label, &preview,
                                                      &divider, &ok_button, &cancel_button, &help_button})
        c->parent_set(this);
    for (int k = 0; k < 4; ++k) {
        colour_labels[k].parent_set(this);
        colours[k].parent_set(this);
        averages[k].parent_set(this);
    }
    colour_group.caption_set("Color");
    colour_group.item_add(&colour_type_label, LAYOUT_NEW_ROW);
    colour_group.item_add(&colour_type, LAYOUT_STRETCH);
    // One row for each colour: label, field and "Avg" button. Only the field takes up spare width.
    for (int k = 0; k < 4; ++k) {
        colour_group.item_add(&colour_labels[k], LAYOUT_NEW_ROW);
        colour_group.item_add(&colours[k], LAYOUT_STRETCH);
        colour_group.item_add(&averages[k], LAYOUT_KEEP_MIN);
    }
    image_group.caption_set("Image");
    image_group.item_add(&image_type_label, LAYOUT_NEW_ROW);
    image_group.item_add(&image_type, LAYOUT_STRETCH);
    image_group.item_add(&use_stock, LAYOUT_NEW_ROW);
    image_group.item_add(&stock_list, LAYOUT_STRETCH);
    image_group.item_add(&use_file, LAYOUT_NEW_ROW);
    image_group.item_add(&image_file, LAYOUT_STRETCH);
    image_group.item_add(&alter_width, LAYOUT_NEW_ROW);
    image_group.item_add(&width_field, LAYOUT_STRETCH);
    image_group.item_add(&alter_height, LAYOUT_NEW_ROW);
    image_group.item_add(&height_field, LAYOUT_STRETCH);
    image_group.item_add(&offset_x_label, LAYOUT_NEW_ROW);
    image_group.item_add(&offset_x, LAYOUT_STRETCH);
    image_group.item_add(&offset_y_label, 0);
    image_group.item_add(&offset_y, LAYOUT_STRETCH);
    image_group.item_add(&offset_d_label, LAYOUT_NEW_ROW);
    image_group.item_add(&offset_d, LAYOUT_STRETCH);
    image_group.item_add(&brightness_label, LAYOUT_NEW_ROW);
    image_group.item_add(&brightness, LAYOUT_STRETCH);
}

// The position is saved first, while the window still exists. The groups then forget their items,
// because on_create() adds all of them again if the window is shown another time, and the menu bar
// is detached before the base class tears the window down.
void SurfaceEditorWindow::on_destroy()
{
    state_exchange(false);
    colour_group.items_forget();
    image_group.items_forget();
    menu_bar_set(nullptr);
    WindowBase::on_destroy();
}

// Only the two groups are listed here; the controls inside them were handed over in on_create()
// and do not appear again. The preview's row is the one marked to take up spare height.
void SurfaceEditorWindow::layout()
{
    if (!hwnd)
        return;
    Vector<ControlPosition> list;
    control_positions_new(list);
    control_position_add(list, &colour_group, LAYOUT_NEW_ROW);
    control_position_add(list, &image_group, LAYOUT_NEW_ROW);
    control_position_add(list, &preview_label, LAYOUT_NEW_ROW);
    control_position_add(list, &preview, LAYOUT_NEW_ROW | LAYOUT_ROW_STRETCH);
    control_position_add(list, &divider, LAYOUT_NEW_ROW);
    control_position_add(list, &ok_button, LAYOUT_BUTTON_ROW | LAYOUT_NEW_ROW);
    control_position_add(list, &cancel_button, 0);
    control_position_add(list, &help_button, 0);
    controls_arrange(LAYOUT_GROW, list);
}

// One routine for both directions, so that reading and writing cannot drift apart: true loads the
// window position, false saves it. If the group cannot be opened, nothing is exchanged.
void SurfaceEditorWindow::state_exchange(bool loading_state)
{
    IniSerializer ini;
    ini.file = globals_ini_path();
    ini.saving = loading_state ? 0 : 1;
    if (!ini.begin_group(k_state_section))
        return;
    position_exchange(&ini, "WindowPos");
    WindowBase::options_exchange(ini);
}

void SurfaceEditorWindow::show(WindowBase* parent_in)
{
    parent_set(parent_in);
    const std::string caption = caption_get();
    title_set(caption.c_str());
    // Setting the style can run window code that ends this object, so a WindowRef watches it, and
    // no member is touched after the call until the reference is found alive and a window handle
    // exists.
    const WindowRef self(this);
    if (!style_set(63) || !self.alive() || !hwnd)
        return;
    caption_text_set(caption.c_str());
    // The saved position is read before the layout, and both come before the window is shown, so
    // it does not appear in one place and then jump to another.
    state_exchange(true);
    layout();
    shown_set(true);
    bring_to_front();
}

// The caller's surface is only read until the loop returns 1; with another result, or when the
// window could not be made, it stays as it was and the answer is false. The object may be gone
// after the loop, so the reference is tested before the fields are read.
bool SurfaceEditorWindow::edit(WindowBase* parent_in, Surface& surface)
{
    show(parent_in);
    const WindowRef self(this);
    if (!self.alive() || !hwnd)
        return false;
    surface_load(surface);
    const int32_t r = prompt_window_loop(*this);
    if (!self.alive() || r != 1)
        return false;
    surface_build(surface);
    return true;
}

// A type without labels leaves the old texts in place.
void SurfaceEditorWindow::labels_update()
{
    const int32_t type = value_of(colour_type);
    for (int k = 1; k <= 4; ++k)
        if (const char* label = surface_colour_label(type, k))
            colour_labels[k - 1].text_set(label);
}

void SurfaceEditorWindow::enable_states_update()
{
    WindowBase::enable_states_update();
    if (!is_valid(this))
        return;
    const int32_t c = value_of(colour_type);
    const int32_t i = value_of(image_type);
    const int used = surface_colours_used(c);
    const bool image = i != SURFACE_IMAGE_NONE;
    // With type 4 (double horizontal gradient) three colours are in use, so the first three rows
    // are enabled and the fourth is not. The "Avg" buttons also need an image type other than
    // None, as there is no picture to average otherwise.
    for (int k = 0; k < 4; ++k) {
        const bool on = k < used;
        colour_labels[k].enabled_set(on);
        colours[k].enabled_set(on);
        averages[k].enabled_set(on && image);
    }
    // A custom size applies to tiled and centred images only, and the offsets to tiled ones only.
    // Each size field also waits for its own "Alter" box.
    const bool sized = i == SURFACE_IMAGE_TILE || i == SURFACE_IMAGE_CENTER;
    alter_width.enabled_set(sized);
    alter_height.enabled_set(sized);
    width_field.enabled_set(sized && alter_width.is_checked());
    height_field.enabled_set(sized && alter_height.is_checked());
    const bool tiled = i == SURFACE_IMAGE_TILE;
    offset_x.enabled_set(tiled);
    offset_y.enabled_set(tiled);
    offset_d.enabled_set(tiled);
    use_file.enabled_set(image);
    use_stock.enabled_set(image);
    brightness.enabled_set(image);
    image_file.enabled_set(image && use_file.is_checked());
    stock_list.enabled_set(image && use_stock.is_checked());
}

// Fills the list once; later calls return at once because it already has rows. Sorting by name
// separates the row from the texture number, so the number travels in brackets with the name.
// Textures without a name are left out.
void SurfaceEditorWindow::stock_list_fill()
{
    if (stock_list.count() > 0)
        return;
    std::vector<std::pair<std::string, int>> names;
    for (int n = 0; n < stock_texture_count(); ++n)
        if (const char* name = stock_texture_name(n))
            names.emplace_back(name, n);
    std::stable_sort(names.begin(), names.end());
    std::vector<std::string> entries;
    for (const auto& [name, n] : names)
        entries.push_back(name + "[" + std::to_string(n) + "]");
    stock_list.entries_add(entries, LIST_ADD_NUMBER_BRACKETS);
}

void SurfaceEditorWindow::surface_load(const Surface& surface)
{
    // Setting the controls one by one may call the change handlers, and each would build the
    // preview from a half-filled window. While this flag is set preview_refresh() does nothing; it
    // is cleared at the end and a single refresh follows.
    loading = true;
    colour_type.value_select(surface.colour_type);
    image_type.value_select(surface.image_type);
    const Color* in[4] = {&surface.colour1, &surface.colour2, &surface.colour3, &surface.colour4};
    for (int k = 0; k < 4; ++k)
        colours[k].color_set(in[k]->value, COLOR_SET_NO_UNDO | COLOR_SET_QUIET);
    bool alter = false;
    std::string text = surface_size_text(surface.width, surface.width_factor_given, surface.width_factor, alter);
    alter_width.checked_set(alter, 0);
    if (alter)
        width_field.text_set(text.c_str());
    text = surface_size_text(surface.height, surface.height_factor_given, surface.height_factor, alter);
    alter_height.checked_set(alter, 0);
    if (alter)
        height_field.text_set(text.c_str());
    offset_x.text_set(std::to_string(surface.offset_x).c_str());
    offset_y.text_set(std::to_string(surface.offset_y).c_str());
    offset_d.text_set(std::to_string(surface.offset_d).c_str());
    // number_text() would show "1" for the normal brightness, so that value is written out as
    // "1.0", as the constructor does.
    brightness.text_set(surface.brightness == 1.0 ? "1.0" : number_text(surface.brightness).c_str());
    bool stock = false;
    // A texture number from 0 up wins over a file path. The list must be filled before the number
    // can be selected in it. With neither a texture nor a path, "Use stock texture" is the button
    // that comes up checked.
    if (surface.stock_texture >= 0) {
        stock = true;
        stock_list_fill();
        stock_list.value_select(surface.stock_texture);
    } else {
        const std::string path(surface.image_file.data ? surface.image_file.data : "",
                               size_t(std::max(0, surface.image_file.length)));
        image_file.path_set(path.c_str());
        stock = blank(path);
    }
    use_stock.checked_set(stock, 0);
    use_file.checked_set(!stock, 0);
    // The picture already loaded goes to the preview, so it is not read again.
    preview.surface.image_copy(surface);
    loading = false;
    preview_refresh();
    labels_update();
}

// Serves both the preview and the caller's surface, so what is shown and what is returned come
// from the same rules. It reads disabled fields as well: a solid surface still keeps its colours 2
// to 4, and they are there again when the type is changed back.
void SurfaceEditorWindow::surface_build(Surface& out)
{
    out.colour_type = value_of(colour_type);
    out.image_type = value_of(image_type);
    Color* to[4] = {&out.colour1, &out.colour2, &out.colour3, &out.colour4};
    for (int k = 0; k < 4; ++k)
        *to[k] = Color(colours[k].color);
    surface_size_read(alter_width.is_checked(), text_of(width_field), out.width, out.width_factor_given,
                      out.width_factor);
    surface_size_read(alter_height.is_checked(), text_of(height_field), out.height, out.height_factor_given,
                      out.height_factor);
    out.offset_x = int_of(offset_x);
    out.offset_y = int_of(offset_y);
    out.offset_d = int_of(offset_d);
    const double b = std::strtod(text_of(brightness).c_str(), nullptr);
    out.brightness = std::isfinite(b) ? b : 1.0;
    // Both sources are emptied first and only the chosen one is set below, so a surface never
    // keeps an old texture number beside a new path. With the image type None the picture is
    // dropped as well and neither source is stored.
    out.stock_texture = -1;
    out.image_file.clear();
    if (out.image_type == SURFACE_IMAGE_NONE) {
        out.image_clear();
        return;
    }
    if (use_file.is_checked())
        out.image_file = image_file.full_path_get();
    else
        out.stock_texture = value_of(stock_list);
    (void)skin_element_resolve_image(out, true);
}

// The common end of nearly all changes. It builds from all the fields each time, so a handler only
// has to put its controls right and then call this once.
void SurfaceEditorWindow::preview_refresh()
{
    if (loading)
        return;
    surface_build(preview.surface);
    preview.invalidate();
    enable_states_update();
}

// Choosing a picture while the type is None would have no effect, because surface_build() drops
// the image for that type. Tile is selected then; a type chosen earlier is kept.
void SurfaceEditorWindow::image_type_from_none()
{
    if (value_of(image_type) == SURFACE_IMAGE_NONE)
        image_type.value_select(SURFACE_IMAGE_TILE);
}

// The list is filled first, as the number can only be selected once its row exists. Both radio
// buttons are set here, and the refresh comes last so that it sees the final state.
void SurfaceEditorWindow::stock_choose(int number)
{
    stock_list_fill();
    use_stock.checked_set(true, 0);
    use_file.checked_set(false, 0);
    stock_list.value_select(number);
    image_type_from_none();
    preview_refresh();
}

bool SurfaceEditorWindow::stock_browse()
{
    TextureBrowserWindow browser;
    browser.subtitle = subtitle;
    const WindowRef self(this);
    const int chosen = browser.run(this, value_of(stock_list));
    // A negative number means that nothing was chosen. The browser runs its own loop, during which
    // this window can go away, so the reference is tested before a member is used.
    if (!self.alive() || chosen < 0)
        return false;
    stock_choose(chosen);
    return true;
}

void SurfaceEditorWindow::command(int32_t id)
{
    for (int k = 1; k <= 4; ++k) {
        if (id == k_average[k - 1]) {
            // The average comes from the picture already loaded for the preview. Without one the
            // command does nothing, but it still counts as handled and is not passed on.
            Icon* picture = preview.surface.image.pointer;
            if (picture && !picture->is_empty()) {
                uint32_t average = 0;
                picture->picture.average_colour(average);
                const double b = std::strtod(text_of(brightness).c_str(), nullptr);
                // The average is taken from the unaltered picture, so its lightness is scaled by
                // the brightness field to go with what the preview shows.
                const Color c = Color(average & 0xFFFFFF).lightness_scaled(std::isfinite(b) ? b : 1.0);
                colours[k - 1].color_set(c.value, 0);
                preview_refresh();
            }
            return;
        }
        for (int j = 1; j <= 4; ++j) {
            if (j == k)
                continue;
            // Colour k receives colour j: 11253 is found at k = 2, j = 3 and puts colour 3 into
            // colour 2.
            if (id == k_copy[k - 1][j - 1]) {
                colours[k - 1].color_set(colours[j - 1].color, 0);
                preview_refresh();
                return;
            }
            // Both orders of a pair share one id, so looking at j above k is enough: 11357 is met
            // at k = 2, j = 4, whether it came from the menu of colour 2 or of colour 4.
            if (j > k && id == k_swap[k - 1][j - 1]) {
                colours[k - 1].colors_swap(colours[j - 1]);
                preview_refresh();
                return;
            }
        }
    }
    switch (id) {
    case SURFACE_EDITOR_COLOUR_CHANGED: preview_refresh(); return;
    case SURFACE_EDITOR_BROWSE_TEXTURE: (void)stock_browse(); return;
    case SURFACE_EDITOR_CYLINDER: cylinder_effect(); return;
    case SURFACE_EDITOR_DOME: dome_effect(); return;
    case SURFACE_EDITOR_PYRAMID: pyramid_effect(); return;
    case SURFACE_EDITOR_SPLIT: split_effect(); return;
    case SURFACE_EDITOR_ADJUST: colors_adjust(); return;
    case SURFACE_EDITOR_AVERAGE_REPORT: average_color_report(); return;
    case SURFACE_EDITOR_BROWSE_FILE:
        // The file becomes the image source only when the browsing succeeds; otherwise the radio
        // buttons, the image type and the preview stay as they are.
        if (image_file.browse_run(0)) {
            use_file.checked_set(true, 0);
            use_stock.checked_set(false, 0);
            image_type_from_none();
            preview_refresh();
        }
        return;
    default: break;
    }
    WindowBase::command(id);
}

void SurfaceEditorWindow::control_change_after(Control* c)
{
    WindowBase::control_change_after(c);
    // The base class has handled the change first and may have ended the window, so the object is
    // checked before the preview is rebuilt.
    if (is_valid(this))
        preview_refresh();
}

void SurfaceEditorWindow::checkbox_changed(Control* c, bool on)
{
    WindowBase::checkbox_changed(c, on);
    if (is_valid(this))
        preview_refresh();
}

void SurfaceEditorWindow::radio_changed(Control* c, bool on)
{
    WindowBase::radio_changed(c, on);
    // Only the button that was switched on is acted upon. Clearing its partner below may report a
    // change to off, and ignoring that avoids a second refresh.
    if (!is_valid(this) || !on)
        return;
    if (c == &use_stock)
        use_file.checked_set(false, 0);
    else if (c == &use_file)
        use_stock.checked_set(false, 0);
    preview_refresh();
}

bool SurfaceEditorWindow::control_clicked(Control* c, int32_t command_id, uint32_t modifiers)
{
    if (c == &preview) {
        const Rect r = preview.outer_rect();
        // A click on the preview repaints only its inner part, 20 units in from each side: a
        // preview 300 wide and 64 high repaints from 20 to 280 across and from 20 to 44 down.
        invalidate_rect(r.left + 20, r.top + 20, r.right - 20, r.bottom - 20);
        return true;
    }
    return WindowBase::control_clicked(c, command_id, modifiers);
}

void SurfaceEditorWindow::combobox_changed(ComboboxControl* box, int32_t)
{
    if (box == &colour_type)
        labels_update();
    // The stock list stays empty until it is first needed, so its names are gathered and sorted
    // only for a user who turns to it. The reason code is not looked at; each notice ends in a
    // refresh.
    if (box == &stock_list && stock_list.count() == 0)
        stock_list_fill();
    preview_refresh();
}

} // namespace kx
