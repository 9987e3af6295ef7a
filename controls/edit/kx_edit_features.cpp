// Editbox feature buttons: the small buttons an editbox carries inside its
// rectangle (copy, clear, paste, open, help, calendar, the two spin
// buttons, the menu button), their enabled states and their placement;
// and the layout pass that shares the editbox's rectangle out between the
// label, the caption band, the scrollbars, the buttons, the left icon and
// the text.

#include "controls/edit/kx_editbox.h"
#include "controls/kx_button.h"
#include "system/config/kx_config.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "window/kx_stock_images.h"

#include <algorithm>

namespace kx {

namespace {

// Symbol glyphs: the menu button's three bars, the clear button's cross.
constexpr int32_t MENU_BUTTON_GLYPH = 77;
constexpr int32_t CLEAR_BUTTON_GLYPH = 1;
// The stock copy picture (two sheets).
constexpr int32_t COPY_BUTTON_IMAGE = 2073;

// The spin buttons' symbols follow the framework settings.
void spin_glyphs_apply(ButtonControl* up, ButtonControl* down)
{
    if (up)
        up->glyph_set(setting_get_int(SETTING_ID_BA_INCREMENT));
    if (down)
        down->glyph_set(setting_get_int(SETTING_ID_BA_DECREMENT));
}

int32_t width_of(const Rect& r) { return r.right - r.left + 1; }
int32_t height_of(const Rect& r) { return r.bottom - r.top + 1; }

// A button's width in the layout: what its text and icon need, and at least
// a square of its height, so a symbol-only button is never a sliver.
int32_t button_width(ButtonControl* b) { return std::max({1, b->natural_width_get(), b->min_height_get(0)}); }

} // namespace

ButtonControl* Editbox::feature_button_add(const char* text, int32_t command, const char* tip, uint32_t flags,
                                           Icon* icon, const char* shortcut)
{
    return feature_button_insert(feature_buttons.count, text, command, tip, flags, icon, shortcut);
}

ButtonControl* Editbox::feature_button_insert(int32_t index, const char* text, int32_t command, const char* tip,
                                              uint32_t flags, Icon* icon, const char* shortcut)
{
    // 1. The alternative row layout applies to the next button only.
    if (options2 & EDIT2_NEXT_BUTTON_ALT_ROW) {
        options2 &= ~EDIT2_NEXT_BUTTON_ALT_ROW;
        flags |= FEATURE_ALT_ROW;
    }
    // 2. The element, the button as a subcontrol, on the editbox's window.
    auto* b = new ButtonControl();
    EditboxFeatureButton element;
    element.kind_flags = flags;
    element.button = b;
    feature_buttons.insert(std::clamp(index, 0, feature_buttons.count), element);
    subcontrol_add(b);
    if (parent_get())
        b->parent_set(parent_get());
    // 3. Focus.
    b->focusable_set((flags & FEATURE_FOCUSABLE) != 0);
    // 4. Text, command and a borrowed icon (the global icons are shared).
    b->text_set(text ? text : "");
    b->command = command;
    if (icon)
        b->icon_borrow(icon);
    // 6. Tips titled with the text without its "`" marks.
    if (tip && *tip) {
        std::string title(text ? text : "");
        title.erase(std::remove(title.begin(), title.end(), '`'), title.end());
        b->tips_set(title.c_str(), tip, shortcut ? shortcut : "", 0);
    }
    // 8. The editbox's state carries over.
    // A hidden editbox hides it; one on its window shows it and lays itself
    // out again. (An editbox not yet shown shows its buttons with itself.)
    if (flag_test(CONTROL_DISABLED))
        b->enabled_set(false);
    if (flag_test(CONTROL_HIDDEN)) {
        b->flags_set(CONTROL_HIDDEN);
    } else if (is_visible()) {
        b->shown_set(true);
        layout();
        refresh();
    }
    return b;
}

ButtonControl* Editbox::calendar_button_add()
{
    return feature_button_add("Calendar", EDIT_COMMAND_CALENDAR, "Choose a date from a calendar.", 0, nullptr,
                              nullptr);
}

ButtonControl* Editbox::menu_button_add()
{
    ButtonControl* b = feature_button_add("", EDIT_COMMAND_CONTEXT_MENU, nullptr, 0, nullptr, nullptr);
    b->glyph_set(MENU_BUTTON_GLYPH);
    return b;
}

ButtonControl* Editbox::menu_button_add_first()
{
    ButtonControl* b = menu_button_add();
    if (feature_buttons.count == 1)
        options |= EDIT_FIRST_BUTTON_IS_MENU;
    return b;
}

ButtonControl* Editbox::copy_button_add(int32_t style)
{
    // Styles 1 and 3 carry the copy picture; 3 shows it alone.
    Icon* picture = (style == 1 || style == 3) ? stock_image(COPY_BUTTON_IMAGE) : nullptr;
    return feature_button_add(style == 3 ? "" : "Copy", EDIT_COMMAND_COPY_ALL, "Copy the text to the clipboard.",
                              FEATURE_NEEDS_TEXT, picture, nullptr);
}

ButtonControl* Editbox::clear_button_add()
{
    ButtonControl* b =
        feature_button_add("", EDIT_COMMAND_CLEAR, "Delete all text.", FEATURE_NEEDS_TEXT, nullptr, nullptr);
    b->glyph_set(CLEAR_BUTTON_GLYPH);
    return b;
}

ButtonControl* Editbox::help_button_add(int32_t style)
{
    Icon* picture = (style == 1 || style == 3) ? stock_image(STOCK_IMAGE_HELP) : nullptr;
    return feature_button_add(style == 3 ? "" : "Help", EDIT_COMMAND_HELP, "Display the help file.", 0, picture,
                              nullptr);
}

ButtonControl* Editbox::open_button_add()
{
    return feature_button_add("Open", EDIT_COMMAND_OPEN_FILE, "Insert a file into the editbox.", 0, nullptr,
                              nullptr);
}

ButtonControl* Editbox::paste_button_add()
{
    return feature_button_add("Paste", EDIT_COMMAND_PASTE, "Paste the clipboard into the editbox.", 0, nullptr,
                              nullptr);
}

ButtonControl* Editbox::open_website_button_add()
{
    return feature_button_add("Open", EDIT_COMMAND_OPEN_WEBSITE, "Open the website in a browser.",
                              FEATURE_NEEDS_TEXT, nullptr, nullptr);
}

void Editbox::spin_buttons_add()
{
    value_kind = EDIT_VALUE_DECIMAL;
    if (options2 & EDIT2_SPIN_BUTTONS_ADDED)
        return;
    options2 |= EDIT2_SPIN_BUTTONS_ADDED;
    spin_up = feature_button_add("", EDIT_COMMAND_SPIN_UP, nullptr, FEATURE_NO_MARGINS, nullptr, nullptr);
    spin_down = feature_button_add("", EDIT_COMMAND_SPIN_DOWN, nullptr, FEATURE_NO_MARGINS, nullptr, nullptr);
    // Held down, a spin button repeats.
    spin_up->repeat_interval = 180;
    spin_down->repeat_interval = 180;
    spin_glyphs_apply(spin_up, spin_down);
}

void Editbox::framework_setting_changed(uint32_t code, int value)
{
    if (code == BROADCAST_SETTING_CHANGED && (value == SETTING_ID_BA_INCREMENT || value == SETTING_ID_BA_DECREMENT))
        spin_glyphs_apply(spin_up, spin_down);
    // The interface's scale changed (its zoom or the desktop's DPI): the
    // font keeps its points, but the advances and lines were measured in
    // the old pixels.
    if (value == SETTING_ID_CONTROL_FONT_SIZE) {
        layout_text.layout_drop();
        label_width_cache = -1;
        caret_line_cache = -1;
    }
}

ButtonControl* Editbox::feature_button_get(int32_t n) const
{
    const EditboxFeatureButton* e = feature_buttons.get(n);
    return e ? e->button : nullptr;
}

void Editbox::feature_buttons_update()
{
    if (flag_test(CONTROL_DISABLED))
        return;
    for (int32_t i = 0; i < feature_buttons.count; ++i) {
        const EditboxFeatureButton* e = feature_buttons.get(i);
        if (e->kind_flags & FEATURE_NEEDS_TEXT)
            e->button->enabled_set(length() != 0);
        else if (e->kind_flags & FEATURE_NEEDS_FOCUS)
            e->button->enabled_set(focus_in_chain());
    }
}

bool Editbox::feature_buttons_shown() const
{
    if (button_placement != 1 && button_placement != 2)
        return false;
    return feature_buttons.count > ((options & EDIT_FIRST_BUTTON_IS_MENU) ? 1 : 0);
}

int32_t Editbox::feature_button_height()
{
    ButtonControl* b = feature_button_get((options & EDIT_FIRST_BUTTON_IS_MENU) ? 1 : 0);
    return b ? b->min_height_get(0) : 0;
}

void Editbox::feature_buttons_place(Rect& r, int32_t vw, int32_t hh, int32_t& dw, int32_t& dh)
{
    dw = dh = 0;
    if (feature_buttons.count == 0)
        return;
    const bool menu_first = (options & EDIT_FIRST_BUTTON_IS_MENU) != 0;
    // The menu button in the corner box: the box grows into the edge that
    // has no scrollbar.
    // Without a scrollbar to share a corner with, the menu button takes a
    // column at the right (beside the button row) and the text stops
    // before it.
    const bool own_column = hh == 0 && vw == 0;
    const auto corner_take = [&]() {
        if (own_column) {
            dw = spacing_vertical_get();
            corner_box = Rect(r.right - dw + 1, r.top, r.right, r.bottom);
            r.right -= dw;
            dw = 0;
        } else if (hh == 0) {
            dh = spacing_horizontal_get();
            corner_box.top -= dh;
        } else if (vw == 0) {
            dw = spacing_vertical_get();
            corner_box.left -= dw;
        }
    };
    if (button_placement == 1 || button_placement == 2) {
        const int32_t bh = feature_button_height() * button_rows;
        if (menu_first) {
            corner_take();
            if (feature_buttons.count > 1 && own_column) {
                if (button_placement == 1)
                    corner_box.bottom -= bh;
                else
                    corner_box.top += bh;
            } else if (feature_buttons.count > 1 && button_placement == 1) {
                corner_box.top -= bh;
                corner_box.bottom -= bh;
            }
            feature_button_get(0)->rect_set(corner_box);
        }
        if (!feature_buttons_shown())
            return;
        Rect strip = r;
        if (button_placement == 1) {
            strip.top = r.bottom - bh + 1;
            r.bottom -= bh;
        } else {
            strip.bottom = r.top + bh - 1;
            r.top += bh;
        }
        // The row from the left, each button as wide as it wants; what does
        // not fit is squeezed into the strip's right edge.
        int32_t x = strip.left;
        for (int32_t i = menu_first ? 1 : 0; i < feature_buttons.count; ++i) {
            const EditboxFeatureButton* e = feature_buttons.get(i);
            if (e->kind_flags & FEATURE_HIDDEN_IN_ROW) {
                e->button->hidden_set(true);
                continue;
            }
            const int32_t w = button_width(e->button);
            const int32_t right = std::min(strip.right, x + w - 1);
            e->button->rect_set(Rect(std::min(x, right), strip.top, right, strip.bottom));
            x += w;
        }
        return;
    }
    // Columns: from the last button to the first, so the last one added
    // stands outermost.
    bool first_of_walk = true;
    for (int32_t i = feature_buttons.count - 1; i >= 0; --i) {
        ButtonControl* b = feature_button_get(i);
        if (b->flag_test(CONTROL_HIDDEN) && is_visible())
            continue;
        const bool first = first_of_walk;
        first_of_walk = false;
        if (menu_first && first) {
            corner_take();
            b->rect_set(corner_box);
            break;
        }
        const int32_t w = button_width(b);
        if (button_placement == 3) {
            b->rect_set(Rect(r.left, r.top, r.left + w - 1, r.bottom));
            r.left += w;
        } else {
            b->rect_set(Rect(r.right - w + 1, r.top, r.right, r.bottom));
            r.right -= w;
        }
    }
}

int Editbox::min_height_get(int)
{
    const int32_t lh = std::max(1, layout_text.line_height());
    int32_t h = lh * (multiline() ? std::max(1, minimum_lines) : 1);
    if (multiline() && !(options & EDIT_NO_HSCROLL) && !layout_text.wrap && hscroll)
        h += spacing_horizontal_get();
    if ((options & EDIT_LABEL_ABOVE) && label_shown())
        h += int32_t(lh * 1.2 + 0.5);
    h += layout_text.margins.height_px(layout_text.dc) + 2 * border_width_get();
    if (feature_buttons_shown())
        h += feature_button_height() * button_rows;
    // The caption band stands above the text (layout_pass takes it off the
    // top): without it a box at its least height would show no text.
    if (caption.text.length > 0)
        h += caption.height_get(*this);
    return h;
}

bool Editbox::layout_pass()
{
    caret_line_cache = -1;
    // 1. The working rectangle: the outer one less the label and the
    // caption band.
    Rect r = outer_rect();
    if (label_shown()) {
        const Rect lr = label_rect_get();
        if (options & EDIT_LABEL_ABOVE)
            r.top = lr.bottom + 1;
        else
            r.left = lr.right + 1;
    }
    if (!parent_get() || r.is_empty())
        return false;
    if (caption.text.length > 0)
        r.top += caption.height_get(*this);
    const int32_t border = border_width_get();
    DeviceContext* mdc = layout_text.dc;
    // 2. The scrollbars this text needs.
    int32_t hh = 0;
    if (multiline() && !(options & EDIT_NO_HSCROLL) && !layout_text.wrap && hscroll)
        hh = spacing_horizontal_get();
    int32_t vw = 0;
    if (multiline() && !(options & EDIT_NO_VSCROLL) && vscroll) {
        const int32_t lh = std::max(1, layout_text.line_height());
        const int32_t room = height_of(r) - hh - 2 * border - layout_text.margins.height_px(mdc);
        if (layout_text.line_count() > std::max(0, room) / lh)
            vw = spacing_vertical_get();
    }
    corner_box = Rect(r.right - vw + 1, r.bottom - hh + 1, r.right, r.bottom);
    // 3 and 4. The feature buttons.
    int32_t dw = 0, dh = 0;
    feature_buttons_place(r, vw, hh, dw, dh);
    // 5. The scrollbars.
    const bool menu_first = (options & EDIT_FIRST_BUTTON_IS_MENU) != 0 && feature_buttons.count > 0;
    if (hh > 0)
        hscroll->rect_set(Rect(r.left, r.bottom - hh + 1, r.right - dw - vw, r.bottom));
    if (vw > 0)
        vscroll->rect_set(Rect(r.right - vw + 1, r.top, r.right, menu_first ? r.bottom - dh - hh : r.bottom));
    // 6. The inner and the text rectangles.
    r.right -= vw;
    r.bottom -= hh;
    Rect in = r;
    in.deflate(border);
    inner_rect_set(in);
    text_rect = Rect(in.left + layout_text.margins.left_px(mdc), in.top + layout_text.margins.top_px(mdc),
                     in.right - layout_text.margins.right_px(mdc), in.bottom - layout_text.margins.bottom_px(mdc));
    // 7. The left icon, then the left glyph.
    icon_rect = Rect(0, 0, -1, -1);
    const int32_t lh = std::max(1, layout_text.line_height());
    if (icon) {
        icon_rect = Rect(text_rect.left, text_rect.top, text_rect.left + lh - 1, text_rect.top + lh - 1);
        text_rect.left += int32_t(lh * 1.2);
    }
    if (left_glyph > 0) {
        const int32_t inset = int32_t(lh * 0.1);
        icon_rect = Rect(text_rect.left + inset, text_rect.top + inset, text_rect.left + lh - 1 - inset,
                         text_rect.top + lh - 1 - inset);
        text_rect.left += lh;
    }
    // 8. The text takes the rectangle.
    const int32_t tw = width_of(text_rect);
    const int32_t th = height_of(text_rect);
    if (tw > 0)
        layout_text.width_set(tw);
    if (th > 0)
        layout_text.height_limit = th;
    // 9. Shown: the scrollbars as needed, the view and the caret.
    if (is_visible()) {
        hscroll_shown = hh > 0 ? 1 : 0;
        vscroll_shown = vw > 0 ? 1 : 0;
        if (hscroll)
            hscroll->hidden_set(hh == 0);
        if (vscroll)
            vscroll->hidden_set(vw == 0);
        scrollbars_update();
        if (flag_test(CONTROL_FOCUSED)) {
            caret_keep_visible();
            caret_update(false);
        }
    }
    return true;
}

void Editbox::layout()
{
    Control::layout();
    const int32_t lines_before = layout_text.line_count();
    if (!layout_pass())
        return;
    // Wrapped text laid out at the new width may now need the vertical
    // scrollbar, or no longer need it: once more with the true width.
    if (multiline() && layout_text.wrap && layout_text.line_count() != lines_before)
        layout_pass();
    if (!is_visible())
        return;
    if (layout_text.line_count() <= layout_text.visible_line_count() && layout_text.top_line != 0)
        layout_text.top_line_set(0);
}

void Editbox::enabled_changed(bool enabled)
{
    Control::enabled_changed(enabled);
    feature_buttons_update();
}

bool Editbox::subcontrol_clicked(Control* c)
{
    for (int32_t i = 0; i < feature_buttons.count; ++i) {
        ButtonControl* b = feature_button_get(i);
        if (b && b == c)
            return feature_command(b->command);
    }
    return false;
}

bool Editbox::feature_command(int32_t command)
{
    switch (command) {
    case EDIT_COMMAND_SPIN_UP:
        return value_step(true);
    case EDIT_COMMAND_SPIN_DOWN:
        return value_step(false);
    default:
        // The context menu's commands (the calendar, the website among them).
        return command_dispatch(command);
    }
}

} // namespace kx
