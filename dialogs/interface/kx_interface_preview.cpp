// The preview panes of the interface editor: their samples, their layout
// and the click map from a sample, the frame or the background to the
// skin element that paints it.

#include "dialogs/interface/kx_interface_preview.h"

#include "dialogs/interface/kx_interface_editor.h"
#include "controls/windows/kx_balloon.h"
#include "draw/kx_skin.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"

#include <algorithm>

namespace kx {
namespace {

// The styles of the two embedded windows: a child with caption, system
// menu and sizing border; and a child with caption, system menu and a
// plain border.
constexpr uint32_t k_active_style = 0x113;
constexpr uint32_t k_inactive_style = 0x2103;

void place_all(WindowBase& window, std::initializer_list<ControlPosition> rows)
{
    Vector<ControlPosition> list;
    control_positions_new(list);
    for (const ControlPosition& p : rows)
        control_position_add(list, p.control, p.flags);
    (void)window.controls_arrange(0, list);
}

} // namespace

// --- The base ---

InterfacePreviewControl::InterfacePreviewControl() { embedded_get().frame_mode = 1; }

void InterfacePreviewControl::map_add(Control* c, int kind, int a, int b, int c3)
{
    PreviewSelection s;
    s.kind = kind;
    s.a = a;
    s.b = b;
    s.c = c3;
    map.emplace_back(c, s);
}

PreviewSelection InterfacePreviewControl::selection_at(WindowBase& window, int32_t x, int32_t y)
{
    Point p(x, y);
    window.point_scale(p);
    for (const auto& [c, s] : map) {
        if (!c || !c->is_visible() || !c->hit_test(p.x, p.y))
            continue;
        PreviewSelection part;
        if (selection_of_part(c, p, part))
            return part;
        return s;
    }
    PreviewSelection background;
    background.kind = 2;
    background.a = SKIN_WINDOW_BACKGROUND;
    background.b = SKIN_WINDOW_TEXT;
    return background;
}

PreviewSelection InterfacePreviewControl::selection_of_frame(int32_t part) const
{
    PreviewSelection s;
    switch (part) {
    case FRAME_PART_CAPTION:
        s = {2, caption_background, caption_text, -1};
        break;
    case FRAME_PART_CLOSE:
        s = {2, SKIN_EXIT_BACKGROUND, SKIN_EXIT_FOREGROUND, -1};
        break;
    case FRAME_PART_MAXIMIZE:
    case FRAME_PART_MINIMIZE:
        s = {2, SKIN_CAPTION_BUTTON_BACKGROUND, SKIN_CAPTION_BUTTON_TEXT, -1};
        break;
    case FRAME_PART_MENU_BAR:
        s = {2, SKIN_MENU_BAR_BACKGROUND, SKIN_MENU_BAR_TEXT, -1};
        break;
    case FRAME_PART_SCROLL_LEFT:
    case FRAME_PART_SCROLL_RIGHT:
        s = {2, SKIN_BUTTON_BACKGROUND, SKIN_BUTTON_TEXT, -1};
        break;
    case FRAME_PART_TOP:
    case FRAME_PART_TOP_LEFT:
    case FRAME_PART_TOP_RIGHT:
    case FRAME_PART_BOTTOM:
    case FRAME_PART_BOTTOM_LEFT:
    case FRAME_PART_BOTTOM_RIGHT:
    case FRAME_PART_LEFT:
    case FRAME_PART_RIGHT:
        s = {1, border_element, -1, -1};
        break;
    default:
        break;
    }
    return s;
}

bool InterfacePreviewControl::select(const PreviewSelection& s)
{
    if (!editor)
        return false;
    switch (s.kind) {
    case 1:
        return editor->element_select(s.a);
    case 2:
        return editor->element_select_either(s.a, s.b);
    case 3:
        return editor->element_select_cycle(s.a, s.b, s.c);
    default:
        return false;
    }
}

bool InterfacePreviewControl::embedded_mouse_button(WindowBase& window, int32_t x, int32_t y, uint32_t state)
{
    // A press of the primary button selects; every other button, the
    // release and the double click's second press are taken and dropped:
    // the samples take no input of their own.
    if ((state & (MOUSE_RIGHT | MOUSE_MIDDLE | MOUSE_RELEASE)) == 0)
        (void)select(selection_at(window, x, y));
    return true;
}

bool InterfacePreviewControl::embedded_nc_left_down(WindowBase& window, int32_t x, int32_t y)
{
    const PreviewSelection s = selection_of_frame(window.hit_test(x, y));
    if (s.kind == 0)
        return false;
    (void)select(s);
    return true;
}

// --- The first pane ---

InterfacePreviewActive::InterfacePreviewActive()
{
    native_style = k_active_style;
    border_element = SKIN_WINDOW_BORDER_ACTIVE;
    caption_background = SKIN_WINDOW_CAPTION_BACKGROUND_ACTIVE;
    caption_text = SKIN_WINDOW_CAPTION_TEXT_ACTIVE;
    embedded_get().title_w.append_cstr_w(u"Active Window, Sizable");
    dynamic_combo.entries_add({"Entry 1", "Entry 2", "Entry 3", "Entry 4", "Entry 5", "Entry 6", "Entry 7"}, 0);
    dynamic_combo.text_set("Dynamic combobox with focus");
    static_combo.construct_list();
    static_combo.entries_add({"Static combobox"}, 0);
    static_combo.value_select(0);
    static_combo.focusable_set(false);
    highlight_simple.text_set("Highlight/simple");
    highlight_complex.text_set("Highlight/complex");
    highlight_simple.flags_set(CONTROL_HIGHLIGHTED);
    highlight_complex.flags_set(CONTROL_HIGHLIGHTED);
    highlight_simple.group = highlight_complex.group = 1;
    scrollbar.focusable_set(false);
    scrollbar.vertical_set(false);
    scrollbar.range_set(0, 100);
    scrollbar.notches_set(7);
    hint.text_set("Click anywhere to select the corresponding skin element.");
    hint.layout_text.format_code_set(TEXT_FORMAT_CENTRED);
    checked_box.text_set("Checkbox (checked)");
    (void)checked_box.checked_set(true, 0);
    unchecked_box.text_set("Checkbox (unchecked)");
    checked_radio.text_set("Radio button (checked)");
    unchecked_radio.text_set("Radio button (unchecked)");
    checked_radio.group = unchecked_radio.group = 2;
    (void)checked_radio.checked_set(true, 0);
    meter_label.text_set("Meter:");
    meter.fraction_set(0.25);
    list.caption.text_set("Listbox");
    list.check_mode_set();
    (void)list.entry_add("Entry 1", 1, nullptr, 0);
    (void)list.entry_add("Entry 2", 2, nullptr, 0);
    (void)list.entry_add("Entry 3", 3, nullptr, 0);
    (void)list.entry_check_set(2, true);
    tree.title_set("Tree");
    tree.ControlCaption::text_set("Tree");
    tree.focusable_set(false);
    (void)tree.branch_add("Main branch 1", nullptr, 0);
    TreeControlBranch* second = tree.branch_add("Main branch 2", nullptr, 0);
    (void)tree.branch_add("Sub branch 2-1", second, 0);
    (void)tree.branch_add("Sub branch 2-2", second, 0);
    TreeControlBranch* third = tree.branch_add("Sub branch 2-3", second, 0);
    (void)tree.branch_add("Sub branch 2-3-1", third, 0);
    (void)tree.branch_add("Sub branch 2-3-2", third, 0);
    TreeControlBranch* last = tree.branch_add("Main branch 3", nullptr, 0);
    (void)tree.branch_add("Sub branch 3-1", last, 0);
    (void)tree.branch_add("Sub branch 3-2", last, 0);
    (void)tree.branch_select(second, 0, 0);
    group.caption_set("Groupbox");
    drawer_text.text_set("Drawer Text");
    disabled_checkbox.text_set("Disabled checkbox");
    disabled_button.text_set("Disabled button");
    disabled_radio.text_set("Disabled radio");
    disabled_editbox.text_set("Disabled editbox");
    for (Control* c : std::initializer_list<Control*>{&disabled_checkbox, &disabled_button, &disabled_radio,
                                                      &disabled_editbox})
        c->enabled_set(false);
    editbox.caption.text_set("Editbox");
    editbox.cue_text = String::from_cstr("This is an empty-text watermark.");

    Menu* first = bar.menu_append("&Menu1", nullptr);
    first->option_add("Option 1\tHotkey 1", 11000, nullptr, 0);
    first->option_add("Option 2\tHotkey 2", 11000, nullptr, 0);
    for (int n = 2; n <= 9; ++n) {
        const std::string title = "Menu" + std::to_string(n);
        (void)bar.menu_append(title.c_str(), nullptr);
    }

    map_add(&static_combo, 2, SKIN_EDITBOX_BACKGROUND, SKIN_EDITBOX_TEXT);
    map_add(&scrollbar, 3, SKIN_SCROLLBAR_INTERIOR, SKIN_SCROLL_ARROW_X, SKIN_SCROLL_BUTTON_X);
    map_add(&hint, 1, SKIN_WINDOW_TEXT);
    map_add(&highlight_simple, 2, SKIN_HIGHLIGHT_BACKGROUND, SKIN_HIGHLIGHT_TEXT);
    map_add(&highlight_complex, 2, SKIN_HIGHLIGHT2_BACKGROUND, SKIN_HIGHLIGHT2_TEXT);
    map_add(&meter, 2, SKIN_METER_BG, SKIN_METER_FG);
    for (Control* c : std::initializer_list<Control*>{&checked_radio, &unchecked_radio})
        map_add(c, 2, SKIN_RADIO_BACKGROUND, SKIN_RADIO_TEXT);
    for (Control* c : std::initializer_list<Control*>{&checked_box, &unchecked_box})
        map_add(c, 2, SKIN_CHECKBOX_BACKGROUND, SKIN_CHECKBOX_TEXT);
    map_add(&list, 2, SKIN_LISTBOX_BACKGROUND, SKIN_LISTBOX_TEXT);
    map_add(&tree, 2, SKIN_TREE_BACKGROUND, SKIN_TREE_TEXT);
    map_add(&editbox, 2, SKIN_EDITBOX_BACKGROUND, SKIN_EDITBOX_TEXT);
    map_add(&drawer_text, 2, SKIN_WINDOW_TEXT, SKIN_DRAWER_BACKGROUND);
    for (Control* c : std::initializer_list<Control*>{&disabled_checkbox, &disabled_button, &disabled_radio,
                                                      &disabled_editbox})
        map_add(c, 2, SKIN_CONTROL_BACKGROUND_DISABLED, SKIN_CONTROL_TEXT_DISABLED);
    map_add(&group, 1, SKIN_CONTROL_BOX);
    map.insert(map.begin(), {&dynamic_combo, PreviewSelection{}});
    focus_elements_update();
}

void InterfacePreviewActive::focus_elements_update()
{
    const bool separate = setting_get_bool(SETTING_ID_SEPARATE_FOCUS);
    PreviewSelection s;
    s.kind = 2;
    s.a = separate ? SKIN_CONTROL_BACKGROUND_WITH_FOCUS : SKIN_EDITBOX_BACKGROUND;
    s.b = separate ? SKIN_CONTROL_TEXT_WITH_FOCUS : SKIN_EDITBOX_TEXT;
    for (auto& entry : map)
        if (entry.first == &dynamic_combo)
            entry.second = s;
    dynamic_combo.invalidate();
}

bool InterfacePreviewActive::selection_of_part(Control* c, Point p, PreviewSelection& out)
{
    if (c == &list && list.caption_rect_get().contains(p)) {
        out = {2, SKIN_LISTBOX_CAPTION_BACKGROUND, SKIN_LISTBOX_CAPTION_TEXT, -1};
        return true;
    }
    if (c == &editbox && editbox.caption_contains(p)) {
        out = {2, SKIN_EDITBOX_CAPTION_BG, SKIN_EDITBOX_CAPTION_FG, -1};
        return true;
    }
    if (c == &tree) {
        Rect r;
        tree.rect_get(r);
        if (p.y < r.top + tree.ControlCaption::height_get(tree)) {
            out = {2, SKIN_TREE_CAPTION_BACKGROUND, SKIN_TREE_CAPTION_TEXT, -1};
            return true;
        }
        bool on_furler = false;
        if (tree.branch_at(p, true, &on_furler) && on_furler) {
            out = {1, SKIN_TREE_FURLER_BG, -1, -1};
            return true;
        }
    }
    return false;
}

void InterfacePreviewActive::embedded_create(WindowBase& window)
{
    window.menu_bar_set(&bar);
    for (Control* c : std::initializer_list<Control*>{
             &dynamic_combo, &static_combo, &highlight_simple, &highlight_complex, &scrollbar, &hint, &checked_box,
             &unchecked_box, &checked_radio, &unchecked_radio, &meter_label, &meter, &list, &tree, &group, &editbox})
        c->parent_set(&window);
    for (Control* c : std::initializer_list<Control*>{&drawer_text, &disabled_checkbox, &disabled_radio,
                                                      &disabled_button, &disabled_editbox})
        c->parent_set(&window);
    group.items_forget();
    group.item_add(&drawer_text, LAYOUT_NEW_ROW);
    group.item_add(&disabled_checkbox, LAYOUT_NEW_ROW);
    group.item_add(&disabled_radio, LAYOUT_NEW_ROW);
    group.item_add(&disabled_button, LAYOUT_NEW_ROW);
    group.item_add(&disabled_editbox, LAYOUT_NEW_ROW | LAYOUT_STRETCH);
}

void InterfacePreviewActive::embedded_layout(WindowBase& window)
{
    place_all(window, {{&dynamic_combo, LAYOUT_NEW_ROW | LAYOUT_STRETCH},
                       {&static_combo, LAYOUT_NEW_ROW | LAYOUT_STRETCH},
                       {&highlight_simple, LAYOUT_NEW_ROW},
                       {&highlight_complex, 0},
                       {&scrollbar, LAYOUT_NEW_ROW | LAYOUT_STRETCH},
                       {&hint, LAYOUT_NEW_ROW | LAYOUT_STRETCH},
                       {&checked_box, LAYOUT_NEW_ROW},
                       {&unchecked_box, 0},
                       {&checked_radio, LAYOUT_NEW_ROW},
                       {&unchecked_radio, 0},
                       {&list, LAYOUT_NEW_ROW | LAYOUT_STRETCH},
                       {&tree, LAYOUT_STRETCH},
                       {&meter_label, LAYOUT_NEW_ROW},
                       {&meter, LAYOUT_STRETCH},
                       {&group, LAYOUT_NEW_ROW | LAYOUT_STRETCH},
                       {&editbox, LAYOUT_NEW_ROW | LAYOUT_STRETCH}});
}

// --- The second pane ---

InterfacePreviewInactive::InterfacePreviewInactive()
{
    native_style = k_inactive_style;
    border_element = SKIN_WINDOW_BORDER_INACTIVE;
    caption_background = SKIN_WINDOW_CAPTION_BACKGROUND_INACTIVE;
    caption_text = SKIN_WINDOW_CAPTION_TEXT_INACTIVE;
    embedded_get().title_w.append_cstr_w(u"Inactive Window, Unsizable");
    group.caption_set("Groupbox");
    window_text.text_set("Window Text");
    window_text_highlight.text_set("Window Text/Highlight");
    window_text.layout_text.format_code_set(TEXT_FORMAT_CENTRED);
    window_text_highlight.layout_text.format_code_set(TEXT_FORMAT_CENTRED);
    checkbox.text_set("Checkbox");
    (void)checkbox.checked_set(true, 0);
    disabled_checkbox.text_set("Disabled checkbox");
    disabled_button.text_set("Disabled button");
    radio.text_set("Radio");
    disabled_radio.text_set("Disabled radio");
    radio.group = disabled_radio.group = 1;
    (void)radio.checked_set(true, 0);
    disabled_editbox.text_set("Disabled editbox");
    for (Control* c : std::initializer_list<Control*>{&disabled_checkbox, &disabled_button, &disabled_radio,
                                                      &disabled_editbox})
        c->enabled_set(false);
    regular_button.text_set("Regular Button");
    default_button.text_set("Default Button");
    default_button.default_set();
    fixed_editbox.text_set("Fixed-Pitch Editbox");
    fixed_editbox.fixed_pitch_set(true);
    fixed_editbox.focusable_set(false);
    fixed_editbox.spin_buttons_add();

    map_add(&window_text, 2, SKIN_WINDOW_TEXT, SKIN_WINDOW_BACKGROUND);
    map_add(&window_text_highlight, 2, SKIN_WINDOW_FG_HL, SKIN_WINDOW_BACKGROUND);
    map_add(&fixed_editbox, 2, SKIN_EDITBOX_BACKGROUND, SKIN_EDITBOX_TEXT);
    map_add(&checkbox, 2, SKIN_CHECKBOX_BACKGROUND, SKIN_CHECKBOX_TEXT);
    map_add(&radio, 2, SKIN_RADIO_BACKGROUND, SKIN_RADIO_TEXT);
    for (Control* c : std::initializer_list<Control*>{&disabled_checkbox, &disabled_radio, &disabled_editbox,
                                                      &disabled_button})
        map_add(c, 2, SKIN_CONTROL_BACKGROUND_DISABLED, SKIN_CONTROL_TEXT_DISABLED);
    map_add(&divider, 1, SKIN_DIVIDER);
    for (Control* c : std::initializer_list<Control*>{&regular_button, &default_button})
        map_add(c, 2, SKIN_BUTTON_BACKGROUND, SKIN_BUTTON_TEXT);
    map_add(&group, 1, SKIN_CONTROL_BOX);
}

InterfacePreviewInactive::~InterfacePreviewInactive() = default;

void InterfacePreviewInactive::balloon_place_request(bool force)
{
    if (force)
        placement_forced = true;
    if (placement_pending)
        return;
    WindowBase& window = embedded_get();
    if (!window.hwnd)
        return;
    placement_pending = true;
    (void)window.command_post(PREVIEW_BALLOON_PLACE);
}

bool InterfacePreviewInactive::embedded_command(WindowBase& window, int32_t id)
{
    if (id != PREVIEW_BALLOON_PLACE)
        return false;
    if (!placement_pending)
        return true;
    placement_pending = false;
    if (!window.hwnd || !radio.is_visible())
        return true;
    Rect at;
    radio.inner_rect_screen_get(at);
    constexpr uint32_t k_place_flags = 544;
    if (!balloon) {
        balloon = std::make_unique<BalloonHelpWindow>();
        balloon->title_set("Title");
        (void)balloon->text_set("This is balloon help.");
        balloon->hotkey_set("Hotkey");
        (void)balloon->open(&window, at, k_place_flags);
    } else if (placement_forced || !balloon->hwnd) {
        if (balloon->hwnd)
            balloon->place(at, k_place_flags);
        else
            (void)balloon->open(&window, at, k_place_flags);
    }
    placement_forced = false;
    return true;
}

void InterfacePreviewInactive::embedded_create(WindowBase& window)
{
    for (Control* c : std::initializer_list<Control*>{&window_text, &window_text_highlight, &group, &divider,
                                                      &regular_button, &default_button, &fixed_editbox, &checkbox,
                                                      &disabled_checkbox, &disabled_button, &radio, &disabled_radio,
                                                      &disabled_editbox})
        c->parent_set(&window);
    group.items_forget();
    group.item_add(&fixed_editbox, LAYOUT_NEW_ROW | LAYOUT_STRETCH);
    group.item_add(&checkbox, LAYOUT_NEW_ROW);
    group.item_add(&disabled_checkbox, 0);
    group.item_add(&disabled_button, 0);
    group.item_add(&radio, LAYOUT_NEW_ROW);
    group.item_add(&disabled_radio, 0);
    group.item_add(&disabled_editbox, 0);
}

void InterfacePreviewInactive::embedded_layout(WindowBase& window)
{
    place_all(window, {{&window_text, LAYOUT_NEW_ROW | LAYOUT_STRETCH},
                       {&window_text_highlight, LAYOUT_STRETCH},
                       {&group, LAYOUT_NEW_ROW | LAYOUT_STRETCH},
                       {&divider, LAYOUT_NEW_ROW | LAYOUT_STRETCH},
                       {&regular_button, LAYOUT_NEW_ROW | 0x80000000u},
                       {&default_button, 0}});
    balloon_place_request(false);
}

} // namespace kx
