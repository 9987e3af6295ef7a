// A control's life: construction, copying, assignment and destruction,
// its liveness, shortcut table, skin pairs and small setters.

#include "controls/base/kx_control.h"

#include "draw/kx_skin.h"
#include "window/kx_menu.h"
#include "window/kx_window_base.h"

namespace kx {

namespace {

// The skin colour table's elements of the five default pairs: normal
// (the editbox's), disabled, focused, hot and highlighted.
constexpr uint32_t k_skin_defaults[10] = {
    SKIN_EDITBOX_BACKGROUND,            SKIN_EDITBOX_TEXT,
    SKIN_CONTROL_BACKGROUND_DISABLED,   SKIN_CONTROL_TEXT_DISABLED,
    SKIN_CONTROL_BACKGROUND_WITH_FOCUS, SKIN_CONTROL_TEXT_WITH_FOCUS,
    SKIN_CONTROL_BACKGROUND_HOT,        SKIN_CONTROL_TEXT_HOT,
    SKIN_HIGHLIGHT_BACKGROUND,          SKIN_HIGHLIGHT_TEXT,
};

// The shortcut table's chains: a control binds a handful of keys.
constexpr int k_shortcut_chains = 7;

// The key fills the upper half and the modifiers the lower, so each pair has its own number: key
// 13 with modifiers 2 gives 0xD00000002. The cast must come before the shift, which a 32-bit value
// could not hold.
uint64_t shortcut_key(uint32_t key, uint32_t modifiers) { return (uint64_t(key) << 32) | modifiers; }

} // namespace

Control::Control()
{
    // From here until the destructor removes the entry, is_valid accepts this address.
    serial = live_object_add(this, LIVE_CONTROL);
    for (int i = 0; i < 10; ++i)
        skin[i] = k_skin_defaults[i];
}

Control::Control(const Control& other)
{
    serial = live_object_add(this, LIVE_CONTROL);
    members_copy(other, true);
}

Control& Control::operator=(const Control& other)
{
    // Without this test, assigning a control to itself would close it and drop its links.
    if (this == &other)
        return *this;
    // The target must leave its window and links first, because members_copy then clears the
    // parent and neighbour pointers without unlinking anything. Its registration and serial stay
    // as they are.
    close();
    links_forget();
    members_copy(other, false);
    return *this;
}

// What a copy takes over: the look, the geometry, the value's settings and
// the flags; never the window, the neighbours, the links, the hover, the
// focus targets or the balloon's title, shortcut text and name.
void Control::members_copy(const Control& o, bool construct)
{
    tip = o.tip;
    dependency_code = o.dependency_code;
    // A newly built copy starts with no dependency value or text. An assigned control keeps its
    // own two, although dependency_code is taken over in both cases.
    if (construct) {
        dependency_value = INT32_MIN;
        dependency_text.clear();
    }
    popup_flags = o.popup_flags;
    state = o.state;
    text_zoom = o.text_zoom;
    style_added = o.style_added;
    style_mask = o.style_mask;
    outer = o.outer;
    inner = o.inner;
    alignment = o.alignment;
    alignment2 = o.alignment2;
    border_width = o.border_width;
    cursor = o.cursor;
    font_step = o.font_step;
    for (int i = 0; i < 10; ++i)
        skin[i] = o.skin[i];
    settings_key = o.settings_key;
    default_value = o.default_value;
    charset_override = o.charset_override;
    code_page = -1;
    font_face = o.font_face;
    font = o.font;
    type = o.type;
    // An assigned control may already have groups; without the clear the source's would be
    // appended to them.
    groups.clear();
    for (int i = 0; i < o.groups.count; ++i)
        groups.add(*o.groups.get(i));
    help_document = o.help_document;
    help_topic = o.help_topic;
    tip_value = o.tip_value;
    value_encrypted = o.value_encrypted;
    no_balloon = o.no_balloon;
    no_capture_entry = o.no_capture_entry;
    hot_tracking = o.hot_tracking;
    menu_anchor = o.menu_anchor;

    next_control = nullptr;
    prev_control = nullptr;
    painted = 0;
    hot = 0;
    window_requests = 0;
    repaint_state = CONTROL_REPAINT_IDLE;
    line_height = 0;
    parent = nullptr;
    focus_return_target = nullptr;
    focused_subcontrol = nullptr;
    link_owner = nullptr;
    unclipped_host = nullptr;
    paint_rect_stale = true;
    // The copied flags describe the source's place on its window, which the
    // copy does not have.
    state &= ~(CONTROL_ON_WINDOW | CONTROL_FOCUSED | CONTROL_REGISTERED | CONTROL_MOUSE_OVER | CONTROL_PRESSING |
               CONTROL_CARET_SHOWN | CONTROL_FOCUS_MOVING | CONTROL_BALLOON_UP | CONTROL_MENU_OPEN);
}

Control::~Control()
{
    // Runs while the control still counts as live. Derived parts are already destroyed, so a
    // virtual call made from here reaches Control's own version.
    close();
    live_object_remove(this, LIVE_CONTROL);
    hover_side.unlink();
    owner_forget_me();
    subcontrol_side.unlink();
    subcontrols.clear();
    links_forget();
    // The control owns this menu; deleting null does nothing.
    delete own_menu;
}

// Null is refused before the lookup, and the pointer is not dereferenced here.
bool Control::is_valid(const void* p) { return p && live_object_is(p, LIVE_CONTROL); }

void Control::dependency_text_set(const char* t)
{
    text_store(dependency_text, t);
    // The code follows the text: 35 while there is one, 0 once it is empty.
    dependency_code = dependency_text.length > 0 ? 35 : 0;
}

void Control::skin_copy(const Control* other)
{
    if (!other)
        return;
    for (int i = 0; i < 10; ++i)
        skin[i] = other->skin[i];
}

// Each pair takes two neighbouring slots, background first: pair 3 writes skin[6] and skin[7], the
// hot colours. Pairs outside 0 to 4 are ignored.
void Control::skin_pair_set(int pair, uint32_t background, uint32_t text)
{
    if (pair < 0 || pair > 4)
        return;
    skin[pair * 2] = background;
    skin[pair * 2 + 1] = text;
}

void Control::shortcut_add(uint32_t key, uint32_t modifiers, int32_t command)
{
    // The table is set up at the first binding, so a control without shortcuts carries no chains;
    // shortcut_find makes the same test before searching.
    if (shortcuts.buckets.count == 0)
        shortcuts.init(k_shortcut_chains);
    shortcuts.set(shortcut_key(key, modifiers), command);
}

// Returns 0 when nothing is bound, so a binding to command 0 looks the same as none.
int32_t Control::shortcut_find(uint32_t key, uint32_t modifiers) const
{
    if (shortcuts.buckets.count == 0)
        return 0;
    const int32_t* v = shortcuts.find_value(shortcut_key(key, modifiers));
    return v ? *v : 0;
}

void Control::default_value_set(const Var& v) { default_value = v; }

void Control::settings_key_set(const char* key) { text_store(settings_key, key); }

// Clears out and returns it, so an empty text is the answer here. The comparisons and tests below
// read the text through this method and use its result directly.
String& Control::text_get(String& out)
{
    out.clear();
    return out;
}

bool Control::text_is_empty()
{
    String t;
    return text_get(t).length == 0;
}

bool Control::text_is_blank()
{
    String t;
    return text_get(t).is_blank();
}

bool Control::text_equals(const char* s)
{
    String t;
    // Null compares as an empty text, here and in the variant that ignores case.
    return text_get(t).equals_cstr(s ? s : "");
}

bool Control::text_equals_nocase(const char* s)
{
    String t;
    return text_get(t).equals_cstr_i(s ? s : "");
}

int Control::text_length_get()
{
    String t;
    return text_get(t).length;
}

String& Control::tip_text_get(String& out)
{
    out = tip;
    return out;
}

const char* Control::help_topic_get() { return help_topic.length > 0 ? help_topic.data : ""; }

// Adding a group twice has no effect, and the order of first addition is kept.
void Control::settings_group_add(int group)
{
    for (int i = 0; i < groups.count; ++i) {
        if (*groups.get(i) == group)
            return;
    }
    groups.add(group);
}

// The value travels as text in both directions: this reads it through text_get, and value_set
// turns the given value into text for text_set.
void Control::value_get(Var& out)
{
    String t;
    text_get(t);
    out.set_string(t);
}

bool Control::value_set(const Var& v)
{
    String t;
    v.to_text(t);
    // An empty String is passed on as "", so text_set does not depend on what data holds at length
    // 0.
    return text_set(t.length > 0 ? t.data : "");
}

bool Control::is_default()
{
    Var v;
    value_get(v);
    return v.equals(default_value);
}

void Control::default_restore() { value_set(default_value); }

// One entry for both directions: reading reports success every time, writing returns the result of
// value_set.
bool Control::value_transfer(Var& v, bool set)
{
    if (!set) {
        value_get(v);
        return true;
    }
    return value_set(v);
}

// The three menu hooks hand the menu to the control that owns this one as a subcontrol, and so on
// upwards; without an owner nothing is added.
void Control::menu_begin_hook(Menu& menu)
{
    if (Control* owner = subcontrol_owner_get())
        owner->menu_begin_hook(menu);
}

void Control::menu_middle_hook(Menu& menu)
{
    if (Control* owner = subcontrol_owner_get())
        owner->menu_middle_hook(menu);
}

void Control::menu_end_hook(Menu& menu)
{
    if (Control* owner = subcontrol_owner_get())
        owner->menu_end_hook(menu);
}

bool Control::focus_to(Control* target) { return target && target->focus_set(true); }

// --- The placeholder ---

PlaceholderControl::PlaceholderControl()
{
    type = CONTROL_TYPE_SPACER;
    flags_set(CONTROL_TRANSPARENT | CONTROL_UNFOCUSABLE | CONTROL_FONT_FIXED);
    hot_tracking_set(0);
    no_capture_entry_set(true);
}

// Collapsed, the placeholder needs no height at all; otherwise the base control's minimum applies.
int PlaceholderControl::min_height_get(int width) { return collapsed_word ? 0 : Control::min_height_get(width); }

} // namespace kx
