// Editbox feature buttons: the small buttons an editbox carries inside its
// rectangle (copy, clear, paste, open, help, calendar, the two spin
// buttons, the menu button), their enabled states and their placement.

#include "controls/edit/kx_editbox.h"
#include "controls/kx_button.h"

#include <algorithm>

namespace kx {

namespace {

// Symbol glyph of the menu button.
constexpr int32_t MENU_BUTTON_GLYPH = 77;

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
    if (flag_test(CONTROL_DISABLED))
        b->enabled_set(false);
    if (!is_visible())
        b->flags_set(CONTROL_HIDDEN);
    else
        refresh();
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
    return feature_button_add(style == 3 ? "" : "Copy", EDIT_COMMAND_COPY_ALL, "Copy the text to the clipboard.",
                              FEATURE_NEEDS_TEXT, nullptr, nullptr);
}

ButtonControl* Editbox::clear_button_add()
{
    return feature_button_add("", EDIT_COMMAND_CLEAR, "Delete all text.", FEATURE_NEEDS_TEXT, nullptr, nullptr);
}

ButtonControl* Editbox::help_button_add(int32_t style)
{
    return feature_button_add(style == 3 ? "" : "Help", EDIT_COMMAND_HELP, "Display the help file.", 0, nullptr,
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

void Editbox::feature_buttons_place(Rect& r)
{
    const bool menu_first = (options & EDIT_FIRST_BUTTON_IS_MENU) != 0;
    if (button_placement == 1 || button_placement == 2) {
        // Rows: the lone menu button sits in the corner box, no row.
        if (menu_first && feature_buttons.count > 0)
            feature_button_get(0)->rect_set(corner_box);
        if (!feature_buttons_shown())
            return;
        const int32_t bh = feature_button_height() * button_rows;
        Rect strip = r;
        if (button_placement == 1) {
            strip.top = r.bottom - bh + 1;
            r.bottom -= bh;
        } else {
            strip.bottom = r.top + bh - 1;
            r.top += bh;
        }
        int32_t x = strip.left;
        for (int32_t i = menu_first ? 1 : 0; i < feature_buttons.count; ++i) {
            const EditboxFeatureButton* e = feature_buttons.get(i);
            if (e->kind_flags & FEATURE_HIDDEN_IN_ROW) {
                e->button->flags_set(CONTROL_HIDDEN);
                continue;
            }
            const int32_t w = std::max(1, e->button->natural_width_get());
            e->button->rect_set(Rect(x, strip.top, x + w - 1, strip.bottom));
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
            b->rect_set(corner_box);
            break;
        }
        const int32_t w = std::max(1, b->natural_width_get());
        if (button_placement == 3) {
            b->rect_set(Rect(r.left, r.top, r.left + w - 1, r.bottom));
            r.left += w;
        } else {
            b->rect_set(Rect(r.right - w + 1, r.top, r.right, r.bottom));
            r.right -= w;
        }
    }
}

bool Editbox::feature_command(int32_t command)
{
    switch (command) {
    case EDIT_COMMAND_SPIN_UP:
        return value_step(true);
    case EDIT_COMMAND_SPIN_DOWN:
        return value_step(false);
    default:
        // The context menu's commands; the calendar waits for its window.
        return command_dispatch(command);
    }
}

} // namespace kx
