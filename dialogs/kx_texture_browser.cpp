// The texture browser and the stock-texture picker control.

#include "dialogs/kx_texture_browser.h"

#include "controls/windows/kx_message_window.h"
#include "dialogs/kx_prompt_windows.h"
#include "draw/kx_device_context.h"
#include "draw/kx_gdi_objects.h"
#include "draw/kx_skin.h"
#include "draw/kx_stock_textures.h"
#include "core/values/kx_var.h"
#include "system/config/kx_config.h"
#include "system/config/kx_globals_ini.h"
#include "system/gdi/kx_screen.h"
#include "window/kx_menu.h"
#include "window/kx_message_box.h"

#include <algorithm>
#include <cstring>

namespace kx {

namespace {

// Lets the user pick a stock texture by its number, either in a modal window of named samples or
// through a control that shows one texture and opens that window. The options refer to textures by
// number, while a separate list of numbers holds the name order used for layout and for jumping to
// a letter. The samples and radios pass clicks and menu commands to their window, which keeps one
// radio checked and reads it back once its loop has ended. The control stores the answer,
// refreshes its picture and colours while visible, and posts its change command.
constexpr double k_button_zoom = 1.175;
constexpr int k_per_row = 4;
constexpr int k_sample_height = 40; // pixels at 96 dpi
constexpr uint32_t k_key_down = 0x10000008; // the framework's Down arrow

// Either bit counts as a double click. TextureSampleControl::double_click adds 0x80 itself before
// it hands over to click.
bool double_click_state(uint32_t flags) { return (flags & (0x80 | 0x400)) != 0; }

} // namespace

// A null name marks a number to leave out. With the names "sand", "Oak" and null for 0, 1 and 2
// the answer is 1, 0, since 'O' sorts before 's'.
std::vector<int> stock_texture_order()
{
    std::vector<int> out;
    const int count = stock_texture_count();
    for (int i = 0; i < count; ++i)
        if (stock_texture_name(i))
            out.push_back(i);
    // Byte by byte, so that capitals come before small letters; equal names
    // keep their numbers' order.
    std::stable_sort(out.begin(), out.end(),
                     [](int a, int b) { return std::strcmp(stock_texture_name(a), stock_texture_name(b)) < 0; });
    return out;
}

int stock_texture_letter_find(const std::vector<int>& order, uint32_t key)
{
    // Key and name are both folded to capitals, so 'b' (0x62) becomes 'B' (0x42) and matches
    // "Brick" as well as "bark". The first hit in the order wins, here "Brick".
    uint32_t letter = key;
    if (letter >= 'a' && letter <= 'z')
        letter -= 'a' - 'A';
    // Z is left to the window, as Windows' browser did.
    if (letter < 'A' || letter > 'Y')
        return -1;
    for (int number : order) {
        const char* name = stock_texture_name(number);
        if (!name)
            continue;
        uint32_t first = static_cast<unsigned char>(name[0]);
        if (first >= 'a' && first <= 'z')
            first -= 'a' - 'A';
        if (first == letter)
            return number;
    }
    return -1;
}

Color stock_texture_frame_colour(Color average)
{
    // A colour with a nonzero alpha is taken as black, which gives the light frame. Otherwise the
    // sum decides: a grey of 127 adds up to 381 and gets lightness 245, a grey of 128 adds up to
    // 384 and gets 50.
    Color c = average.alpha() != 0 ? Color(0u) : average;
    const bool dark = c.red() + c.green() + c.blue() < 382;
    c.set_lightness(dark ? 245 : 50);
    return c;
}

// ===== Options =====

bool TextureSampleControl::click(int, int, uint32_t flags)
{
    if (browser) {
        // The choice is made before the command is posted, so the right radio is already checked
        // when the window handles the command.
        browser->choose(number);
        if (double_click_state(flags))
            browser->command_post(11021, 0);
    }
    return true;
}

// Goes through click with the double-click bit added, so choosing and posting stay in one place.
bool TextureSampleControl::double_click(int x, int y, uint32_t flags) { return click(x, y, flags | 0x80); }

bool TextureSampleControl::context_menu_build(Menu& menu, uint32_t source, Point at)
{
    const bool r = SurfaceControl::context_menu_build(menu, source, at);
    // Added after the base's own entries. The id comes back through menu_command, which needs the
    // browser pointer to act on it.
    menu.option_add("Usage", TEXTURE_COMMAND_USAGE, nullptr, 0);
    return r;
}

bool TextureSampleControl::menu_command(int id)
{
    if (id == TEXTURE_COMMAND_USAGE && browser) {
        browser->usage_show(number);
        return true;
    }
    return SurfaceControl::menu_command(id);
}

// Needs no flag test, unlike the sample's click. A single click is left to RadioControl, and the
// window hears of it through radio_changed.
bool TextureRadioControl::double_click(int, int, uint32_t)
{
    if (browser) {
        browser->choose(number);
        browser->command_post(11021, 0);
    }
    return true;
}

bool TextureRadioControl::context_menu_build(Menu& menu, uint32_t source, Point at)
{
    const bool r = RadioControl::context_menu_build(menu, source, at);
    menu.option_add("Usage", TEXTURE_COMMAND_USAGE, nullptr, 0);
    return r;
}

bool TextureRadioControl::menu_command(int id)
{
    if (id == TEXTURE_COMMAND_USAGE && browser) {
        browser->usage_show(number);
        return true;
    }
    return RadioControl::menu_command(id);
}

// ===== TextureBrowserWindow =====

TextureBrowserWindow::TextureBrowserWindow()
{
    title_text.set("Texture Browser", 15);
    // Escape answers Cancel, as in every dialog of the desktop.
    flags2 |= WINDOW2_ESCAPE_CLOSES;
    ok_button.ok_setup();
    ok_button.default_set();
    ok_button.text_zoom_set(k_button_zoom);
    cancel_button.cancel_setup();
    cancel_button.text_zoom_set(k_button_zoom);
}

TextureBrowserWindow::~TextureBrowserWindow()
{
    // The native window must go while this object is still whole. Once the base destructor runs,
    // virtual calls no longer reach on_destroy here, which saves the position and empties the
    // group.
    if (is_valid(this) && hwnd)
        destroy(CLOSE_FINAL);
}

std::string TextureBrowserWindow::caption_get() const
{
    // A negative length counts as empty. The subtitle is dropped when the title is empty, so the
    // caption never begins with " - ".
    std::string c(title_text.data ? title_text.data : "", size_t(std::max(0, title_text.length)));
    if (!c.empty() && subtitle.length > 0 && subtitle.data)
        c += " - " + std::string(subtitle.data, size_t(subtitle.length));
    return c;
}

void TextureBrowserWindow::position_exchange(bool saving)
{
    // The same call loads and saves, and the serializer's saving flag picks the direction. If the
    // group can't be begun, the window keeps the position it has.
    IniSerializer ini;
    ini.file = globals_ini_path();
    ini.saving = saving ? 1 : 0;
    if (!ini.begin_group("StockTexturePicker"))
        return;
    WindowBase::position_exchange(&ini, "WindowPosition");
}

void TextureBrowserWindow::on_create()
{
    WindowBase::on_create();
    group.group_options |= GROUP_PLAIN_CAPTION;
    group.parent_set(this);
    order = stock_texture_order();
    options.clear();
    // One slot per texture number, named or not, so that a number indexes the vector directly.
    // Slots of nameless textures stay null, and users of the vector must test for that.
    options.resize(size_t(stock_texture_count()));
    for (size_t p = 0; p < order.size(); ++p) {
        const int number = order[p];
        auto option = std::make_unique<StockTextureOption>();
        option->number = number;
        option->position = int(p);
        option->radio.browser = this;
        option->radio.number = number;
        option->radio.text_set(stock_texture_name(number));
        option->radio.value = number;
        option->sample.browser = this;
        option->sample.number = number;
        Surface s;
        s.image_type = SURFACE_IMAGE_TILE;
        s.stock_texture = number;
        // Our tiles are drawn at sample size (64 pixels), so they show at
        // their own size rather than enlarged.
        (void)skin_element_resolve_image(s, true);
        option->sample.surface_set(s);
        // run sets current before it makes the window, so the starting choice is known here.
        if (number == current)
            option->radio.checked_set(true, 0);
        option->sample.fixed_height = k_sample_height;
        // Four to a row: the name, then its sample; the rows never wrap, so
        // each holds its four, the samples sharing the spare width.
        const uint32_t row = p % k_per_row == 0 ? LAYOUT_NEW_ROW : 0;
        group.item_add(&option->radio, row | LAYOUT_NO_WRAP | LAYOUT_KEEP_MIN | LAYOUT_CENTRE_VERTICAL);
        group.item_add(&option->sample, LAYOUT_NO_WRAP | LAYOUT_STRETCH);
        options[size_t(number)] = std::move(option);
    }
    divider.parent_set(this);
    ok_button.parent_set(this);
    cancel_button.parent_set(this);
}

void TextureBrowserWindow::on_destroy()
{
    // Saved first, while the native window still has a position to read.
    position_exchange(true);
    // The group was given plain pointers to controls that the options own, so it lets go of them
    // here. The options themselves stay, and checked_get can still read them after the window has
    // closed.
    group.items_forget();
    WindowBase::on_destroy();
}

void TextureBrowserWindow::layout()
{
    if (!hwnd)
        return;
    Vector<ControlPosition> list;
    control_positions_new(list);
    control_position_add(list, &group, LAYOUT_NEW_ROW | LAYOUT_ROW_STRETCH);
    control_position_add(list, &divider, LAYOUT_NEW_ROW);
    control_position_add(list, &ok_button, LAYOUT_BUTTON_ROW | LAYOUT_NEW_ROW);
    control_position_add(list, &cancel_button, 0);
    controls_arrange(0, list);
}

int TextureBrowserWindow::run(WindowBase* parent_in, int current_texture)
{
    // Must come before style_set, because on_create checks the radio of this number.
    current = current_texture;
    parent_set(parent_in);
    result_code = 0;
    const std::string caption = caption_get();
    title_set(caption.c_str());
    // Making the window and running its loop can both end in its destruction, so members are
    // touched again only after alive has been asked.
    const WindowRef self(this);
    if (!style_set(0x2003F) || !self.alive() || !hwnd)
        return -1;
    caption_text_set(caption.c_str());
    // First opened at 0.8 of the screen; afterwards where the user left it.
    const Size screen = screen_size();
    // A screen of 1920 by 1080 gives a client area of 1536 by 864. The stored position is loaded
    // after this, so that it overrides the default size.
    client_size_set(int32_t(screen.width * 0.8), int32_t(screen.height * 0.8));
    position_exchange(false);
    layout();
    shown_set(true);
    bring_to_front();
    // Needs the rectangles that layout has just set, so it can't move further up.
    option_show(current);
    const int32_t r = prompt_window_loop(*this);
    if (!self.alive() || r != 1)
        return -1;
    return checked_get();
}

int TextureBrowserWindow::checked_get() const
{
    for (const auto& o : options)
        if (o && o->radio.is_checked())
            return o->number;
    return -1;
}

void TextureBrowserWindow::choose(int number)
{
    // A number out of range or without a name changes nothing, and the earlier choice stands.
    if (number < 0 || size_t(number) >= options.size() || !options[size_t(number)])
        return;
    // The other radios are cleared before the new one is checked, so two are never left checked
    // and checked_get has one answer.
    for (auto& o : options)
        if (o && o->number != number && o->radio.is_checked())
            o->radio.checked_set(false, 0);
    options[size_t(number)]->radio.checked_set(true, 0);
    current = number;
}

void TextureBrowserWindow::option_show(int number)
{
    if (number < 0 || size_t(number) >= options.size() || !options[size_t(number)])
        return;
    const StockTextureOption& o = *options[size_t(number)];
    // These rectangles already reflect the present scroll offset, so the distance to the visible
    // edge is the amount to scroll. With the inner top at 30 and the option's top at 10, the
    // offset drops by 20. With the inner bottom at 400 and its bottom at 430, it grows by 30. An
    // option already inside leaves it alone.
    const Rect radio = o.radio.outer_rect(), sample = o.sample.outer_rect(), box = group.outer_rect();
    const int top = std::min(radio.top, sample.top);
    const int bottom = std::max(radio.bottom, sample.bottom);
    const int inner_top = box.top + group.band_top();
    const int inner_bottom = box.bottom - group.band_bottom();
    if (top < inner_top)
        group.scroll_to(group.scroll_offset - (inner_top - top));
    else if (bottom > inner_bottom)
        group.scroll_to(group.scroll_offset + (bottom - inner_bottom));
}

bool TextureBrowserWindow::key_down(int32_t key, uint32_t modifiers)
{
    // A letter scrolls to its texture without choosing it. Modifier bit 1 doesn't prevent this,
    // bits 2 and 4 do. A key that finds nothing goes on to the base, so dialog keys keep working.
    if ((modifiers & 6) == 0) {
        const int found = stock_texture_letter_find(order, uint32_t(key));
        if (found >= 0) {
            option_show(found);
            return true;
        }
    }
    return WindowBase::key_down(key, modifiers);
}

void TextureBrowserWindow::radio_changed(Control* c, bool on)
{
    WindowBase::radio_changed(c, on);
    // The radio being switched off is ignored, so current follows the new choice whichever of the
    // two reports first.
    if (on)
        if (auto* r = dynamic_cast<TextureRadioControl*>(c))
            current = r->number;
}

void TextureBrowserWindow::usage_show(int texture)
{
    const char* name = stock_texture_name(texture);
    const std::string quoted = std::string("\"") + (name ? name : "") + "\".";
    std::string lines;
    for (int n = 0; n < SKIN_ELEMENT_COUNT; ++n) {
        const Surface* s = skin_element_get(n);
        // An element may hold a texture number without showing an image, so the image type is
        // tested as well as the number.
        if (!s || s->image_type == SURFACE_IMAGE_NONE || s->stock_texture != texture)
            continue;
        String display;
        skin_element_display_name(n, display);
        if (!lines.empty())
            lines += "\r\n";
        lines += std::string(display.data ? display.data : "", size_t(std::max(0, display.length)));
    }
    if (lines.empty()) {
        const std::string text = "No skin elements are using the texture " + quoted;
        kx::message_box("Texture Usage", text.c_str(), 0, this, nullptr);
        return;
    }
    const std::string text = "The following skin elements use the texture " + quoted;
    TextMessageWindow box;
    (void)box.run(this, "Texture Usage", text.c_str(), lines.c_str(), 0);
}

// ===== StockTexturePickerControl =====

StockTexturePickerControl::StockTexturePickerControl()
{
    type = CONTROL_TYPE_STOCK_TEXTURE_PICKER;
    surface.image_type = SURFACE_IMAGE_TILE;
    // The member initialisers have already run, so texture is 0 here and the surface starts with
    // that number.
    surface.stock_texture = texture;
    browse_button.glyph_set(31);
    // The focus stays on the picker itself, whose key_down handles Space and Down.
    browse_button.focusable_set(false);
    subcontrol_add(&browse_button);
}

StockTexturePickerControl::~StockTexturePickerControl() = default;

void StockTexturePickerControl::texture_set(int number)
{
    texture = number;
    refresh();
}

void StockTexturePickerControl::refresh()
{
    // While hidden, a new number is just stored. shown_changed calls this again when the control
    // appears and catches up.
    if (!is_visible())
        return;
    surface.image_type = SURFACE_IMAGE_TILE;
    surface.stock_texture = texture;
    (void)skin_element_resolve_image(surface, true);
    // The image must be resolved first, since the average is taken from it and the frame colour
    // from the average.
    average = surface.image_average_colour();
    surface.colour1 = average;
    frame_colour = stock_texture_frame_colour(average);
    // Sent on any refresh that gets this far, so showing the control again can post it with the
    // number unchanged. Handlers must put up with that.
    if (change_command != 0)
        if (WindowBase* w = parent_get())
            w->command_post(change_command, 0);
    invalidate();
}

void StockTexturePickerControl::value_get(Var& out) { out = Var(texture); }

bool StockTexturePickerControl::value_set(const Var& v)
{
    // Goes through texture_set, so a value set from a form also refreshes the picture and can post
    // the change command.
    texture_set(v.as_int());
    return true;
}

int StockTexturePickerControl::min_height_get(int width)
{
    // Adds 0.3 inch, cut to whole pixels: at 96 dpi 28.8 becomes 28.
    return Control::min_height_get(width) + int(0.3 * screen_dpi_x());
}

void StockTexturePickerControl::layout()
{
    Control::layout();
    const Rect r = outer_rect();
    // Rectangle edges are inclusive, hence the + 1. From top 10 to bottom 39 the side is 30, and
    // with right at 200 the button runs from 171 to 200. paint takes off the same 30, so the
    // texture ends at 170.
    const int side = r.bottom - r.top + 1;
    browse_button.rect_set(Rect(r.right - side + 1, r.top, r.right, r.bottom));
}

void StockTexturePickerControl::paint(DeviceContext& dc)
{
    const bool disabled = flag_test(CONTROL_DISABLED);
    Rect area = outer_rect();
    area.right -= area.bottom - area.top + 1; // the browse button's square
    (void)dc.surface_rect_paint(surface, border_width_get(), 0, area, disabled ? disabled_factor : 1.0);
    if (flag_test(CONTROL_FOCUSED)) {
        // One pixel inside the border, so the focus frame lies on the texture.
        const int inset = border_width_get() + 1;
        const Rect r(area.left + inset, area.top + inset, area.right - inset, area.bottom - inset);
        Pen pen;
        if (pen.create_dotted(frame_colour.value, &dc)) {
            // The texture shows between the dots.
            const bool was_transparent = dc.background_mode_set(true);
            (void)dc.rect_outline(r, pen);
            dc.background_mode_set(was_transparent);
        }
    }
}

void StockTexturePickerControl::subcontrols_register()
{
    // Adds the button again only when it has lost this owner, so repeated calls don't add it
    // twice.
    if (browse_button.subcontrol_owner_get() != this)
        subcontrol_add(&browse_button);
}

void StockTexturePickerControl::window_attaching()
{
    Control::window_attaching();
    browse_button.parent_set(parent_get());
}

void StockTexturePickerControl::shown_changed(bool shown)
{
    Control::shown_changed(shown);
    browse_button.shown_set(shown);
    if (shown)
        refresh();
}

bool StockTexturePickerControl::browse()
{
    WindowBase* w = parent_get();
    if (!w || !is_visible_enabled())
        return false;
    focus_set(true);
    // The browser runs its own message loop, during which this control may be destroyed. self is
    // asked before any member is used again.
    const ControlRef self(this);
    TextureBrowserWindow browser;
    const int chosen = browser.run(w, texture);
    // Texture 0 is a valid choice, so just negative numbers count as none.
    if (!self.alive() || chosen < 0)
        return false;
    texture_set(chosen);
    focus_set(true);
    return true;
}

bool StockTexturePickerControl::click(int, int, uint32_t)
{
    (void)browse();
    return true;
}

bool StockTexturePickerControl::key_down(uint32_t key, uint32_t modifiers)
{
    if ((key == ' ' || key == k_key_down) && (modifiers & 7) == 0) {
        (void)browse();
        // The key is used up even when the browser was cancelled, so it isn't handled a second
        // time by the base.
        return true;
    }
    return Control::key_down(key, modifiers);
}

bool StockTexturePickerControl::subcontrol_clicked(Control* c)
{
    if (c == &browse_button) {
        (void)browse();
        return true;
    }
    return Control::subcontrol_clicked(c);
}

bool StockTexturePickerControl::context_menu_build(Menu& menu, uint32_t source, Point at)
{
    const bool r = Control::context_menu_build(menu, source, at);
    // A disabled picker gets no Browse entry, in step with browse, which would refuse.
    if (!flag_test(CONTROL_DISABLED))
        menu.option_add("Browse\tSpacebar", TEXTURE_COMMAND_BROWSE, nullptr, 0);
    return r;
}

bool StockTexturePickerControl::menu_command(int id)
{
    if (id == TEXTURE_COMMAND_BROWSE) {
        (void)browse();
        return true;
    }
    return Control::menu_command(id);
}

} // namespace kx
