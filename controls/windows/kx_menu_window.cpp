// The menu window: measuring, placing, painting, the keyboard and the
// mouse, submenus, scrolling, the opening slide, and renaming and deleting
// options in place; and the popup-menu hook that runs every menu in one.

#include "controls/windows/kx_menu_window.h"

#include "controls/edit/kx_editbox.h"
#include "core/string/kx_string.h"
#include "draw/kx_animation.h"
#include "draw/kx_font.h"
#include "draw/kx_gdi_objects.h"
#include "draw/kx_glyphs.h"
#include "draw/kx_skin.h"
#include "draw/kx_units.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_mouse.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/gdi/kx_screen.h"
#include "system/process/kx_pump.h"
#include "system/sound/kx_sound_thread.h"
#include "system/time/kx_ticks.h"
#include "window/kx_framework.h"
#include "window/kx_icon.h"
#include "window/kx_window_input.h"
#include "window/kx_window_menu.h"

#include <algorithm>
#include <cmath>

namespace kx {

const char MENU_WINDOW_CLASS[] = "Korvex Menu";

namespace {

// The root menu of the popup whose loop popup_open is running; its submenus are reached from it
// through child. A popup opened inside another saves this pointer and puts it back, and the
// destructor clears it when it still names the dying window.
MenuWindow* g_open_menu = nullptr;
// The window class is registered once, at the first opening, and the flag stays set afterwards.
bool g_class_registered = false;
// Deeper submenu chains than this have come back on themselves.
constexpr int k_depth_most = 64;
// The command and stock names of the Delete/Rename menu.
constexpr int32_t k_glyph_scroll_up = 21;
constexpr int32_t k_glyph_scroll_down = 25;

uint32_t now() { return tick_count(); }

// Tests the pointer for null first, then asks WindowBase::is_valid, because child and parent_menu
// are plain pointers to windows that may have gone.
bool is_live(const MenuWindow* w) { return w && WindowBase::is_valid(w); }

// The window that takes the keys is the open popup's deepest entered
// submenu.
void keys_follow()
{
    if (g_open_menu && WindowBase::is_valid(g_open_menu))
        popup_menu_window_set(g_open_menu->keys_target());
}

// Folds a to z only; other letters are compared exactly as they come.
char16_t upper(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }

std::u16string label_of(const MenuOption& o)
{
    // String lengths are in bytes and the text is UTF-16, so they are halved: a length of 8 is 4
    // units.
    const String w = o.text_w;
    return std::u16string(w.data ? w.data_w() : u"", size_t(w.length / 2));
}

// The callback MenuOption::layout measures text with. The context is the device context of
// measure(), which has the menu font pushed already; an italic run pushes its own font and must
// pop it again, or the following texts would be measured in the wrong one.
int text_measure(const char16_t* text, int units, bool italic, void* context)
{
    auto* dc = static_cast<DeviceContext*>(context);
    const double scale = 1.0;
    if (italic)
        dc->font_push_menu_italic(scale);
    const int w = units > 0 ? dc->text_width_w(text, units) : 0;
    if (italic)
        dc->font_pop();
    return w;
}

// Every "&" doubled, so that a typed text shows as typed and makes no
// access key.
std::u16string ampersands_doubled(const std::u16string& s)
{
    // "A&B" becomes "A&&B".
    std::u16string out;
    for (char16_t c : s) {
        out.push_back(c);
        if (c == u'&')
            out.push_back(u'&');
    }
    return out;
}

// An empty text is blank too, since the loop finds nothing against it; rename_end relies on that
// to keep the old label when the box was emptied.
bool blank(const std::u16string& s)
{
    for (char16_t c : s)
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n')
            return false;
    return true;
}

// The popup-menu hook: the popup flags as menu-window flags, the window
// opened, its loop run, the choice handed back.
MenuOption* popup_open(WindowBase* owner, const Point* at, const Rect* anchor, Menu* menu, uint32_t popup_flags,
                       Control*)
{
    // The popup bits are translated one by one and combine: 0x8 together with 0x10 adds 0x860000
    // to the starting value chosen here.
    uint32_t f = (popup_flags & POPUP_MINIMIZED) ? 0x90000 : MENU_WINDOW_OPENER_NOTIFIES;
    if (popup_flags & 0x8)
        f |= 0x820000;
    if (popup_flags & 0x10)
        f |= 0x40000;
    if (popup_flags & 0x20)
        f |= 0x100000;
    if (popup_flags & 0x40)
        f |= 0x400000;
    if (popup_flags & 0x80)
        f |= 0x1;
    if (popup_flags & 0x100)
        f |= 0x1000000;
    // The menu window lives on this stack frame for the whole run, and the submenus it opened live
    // inside it. The chosen option belongs to the menu, not to the window, and so can be handed
    // back after the window is gone.
    MenuWindow w;
    bool opened = false;
    // A rectangle wins over a point; with neither, nothing opens and the caller gets null.
    if (anchor)
        opened = w.open_at_rect(owner, menu, f | MENU_WINDOW_AT_RECT, *anchor);
    else if (at)
        opened = w.open_at_point(owner, menu, f, at->x, at->y);
    if (!opened)
        return nullptr;
    // Set only once the opening has succeeded, and restored after the loop, so that a popup
    // started from within another one gives the keys back to the outer one.
    MenuWindow* before = g_open_menu;
    g_open_menu = &w;
    popup_menu_window_set(&w);
    // open() has already tried to make the first option hot; this tries again when no choosable
    // option is hot by now.
    if (!w.choosable(w.hot) && !(f & MENU_WINDOW_SUBMENU))
        w.hot_first();
    // The callbacks made by hot_first can have closed the window, and then there is no loop to
    // run.
    if (w.hwnd)
        w.run();
    g_open_menu = before;
    popup_menu_window_set(before ? before->innermost() : nullptr);
    MenuOption* chosen = w.chosen;
    // The loop can end with the window still standing; it is destroyed before the next menu-bar
    // menu is asked for.
    if (w.hwnd)
        w.destroy(CLOSE_FINAL);
    // menu_bar_switch left the index of the next menu here; 0 is a real item, so a negative number
    // stands for none. The owner may have gone while the loop ran, hence the test.
    if (w.menu_bar_next >= 0 && WindowBase::is_valid(owner)) {
        owner->menu_bar_hot_set(w.menu_bar_next);
        owner->command_post(11419, LPARAM(w.menu_bar_next));
    }
    // The callbacks of the run may have destroyed the menu, and the option with it, so the choice
    // is returned only while the menu is still valid.
    return Menu::is_valid(menu) ? chosen : nullptr;
}

// Closes from the root of the open popup, which takes the chain of submenus along.
void open_menu_close()
{
    if (g_open_menu && WindowBase::is_valid(g_open_menu))
        g_open_menu->close();
}

} // namespace

// --- Installing ---

void menu_window_install()
{
    // From here on popup menus opened through the hook run in popup_open, which returns only when
    // the menu has closed.
    popup_menu_open_set(popup_open);
    popup_menu_close_set(open_menu_close);
}

void menu_window_uninstall()
{
    popup_menu_open_set(nullptr);
    popup_menu_close_set(nullptr);
}

// Also null when the object still exists but its window has been destroyed, as between close_root
// and the end of popup_open.
MenuWindow* menu_window_open_get() { return is_live(g_open_menu) && g_open_menu->hwnd ? g_open_menu : nullptr; }

// --- Life ---

MenuWindow::MenuWindow()
{
    class_name = String::from_cstr(MENU_WINDOW_CLASS);
    window_kind = WINDOW_KIND_MENU;
    // The menu does not take the focus by itself; it gets its keys by being named through
    // popup_menu_window_set, which keys_follow keeps up to date.
    flags_set(WINDOW_OWN_BACKGROUND | WINDOW_NEVER_FOCUS);
    flags_clear(WINDOW_NO_EXIT);
    // The menu paints its own border: no frame of the framework.
    frame_mode = 2;
    style = WINDOW_STYLE_POPUP | WINDOW_STYLE_NO_DROP | WINDOW_STYLE_NO_POSITION_LOAD;
}

MenuWindow::~MenuWindow()
{
    // The submenu is closed while this object is still whole; its memory is held by
    // closed_children_ and goes later, with the members.
    if (child && is_live(child))
        child->self_close();
    child = nullptr;
    // Detached before it is freed, so that the box no longer hangs on a window that is being taken
    // down.
    if (rename_box_) {
        rename_box_->window_detach();
        rename_box_.reset();
    }
    if (g_open_menu == this)
        g_open_menu = nullptr;
    if (hwnd) {
        if (pf_get_capture() == hwnd)
            pf_release_capture();
        destroy(CLOSE_FINAL);
    }
    // Reached when destroy left the native window standing. The user data is cleared first,
    // because destroying a window sends it messages, and its procedure must not find this object
    // there any more.
    if (hwnd) {
        pf_set_window_long_ptr_w(hwnd, PF_GWLP_USERDATA, 0);
        pf_destroy_window(hwnd);
        hwnd = 0;
    }
    stamp_refs = 0;
}

// The deepest submenu that has a window, entered or not. The count bounds the walk, so a chain
// that leads back to itself ends too.
MenuWindow* MenuWindow::innermost()
{
    MenuWindow* w = this;
    for (int n = 0; n < k_depth_most && w->child && is_live(w->child) && w->child->hwnd; ++n)
        w = w->child;
    return w;
}

// Unlike innermost(), stops at the first submenu that is not entered: a submenu opened merely by
// the pointer resting on its row leaves the keys with the menu it came from.
MenuWindow* MenuWindow::keys_target()
{
    MenuWindow* w = this;
    for (int n = 0; n < k_depth_most && w->child && is_live(w->child) && w->child->hwnd && w->child->entered; ++n)
        w = w->child;
    return w;
}

// Climbs without asking for a window, so the root is found even after its native window has been
// destroyed.
MenuWindow* MenuWindow::root()
{
    MenuWindow* w = this;
    for (int n = 0; n < k_depth_most && w->parent_menu && is_live(w->parent_menu); ++n)
        w = w->parent_menu;
    return w;
}

// --- Opening ---

bool MenuWindow::open_at_point(WindowBase* owner, Menu* m, uint32_t f, int32_t x, int32_t y)
{
    // A point is a rectangle with equal corners; as right and bottom are inclusive here, it covers
    // one pixel.
    return open(owner, m, f, Rect(x, y, x, y));
}

bool MenuWindow::open_at_rect(WindowBase* owner, Menu* m, uint32_t f, const Rect& rect)
{
    return open(owner, m, f, rect);
}

// Opens in a fixed order: the owner may refuse, a control's menu is filled, the owner may refuse
// again, then the native window is made, measured, placed and shown. The owner's callbacks can
// destroy this window, the owner or the menu, so they are checked again after such calls, before
// any member is touched.
bool MenuWindow::open(WindowBase* owner, Menu* m, uint32_t f, const Rect& at)
{
    // A menu whose closing waits for a running command does not open again in the meantime.
    if (menu_flags & MENU_WINDOW_CLOSING)
        return false;
    chosen = nullptr;
    hot = -1;
    menu = m;
    // The closing bit is this window's own state and is stripped from what the caller passes;
    // otherwise the test further down would refuse the opening.
    menu_flags = f & ~MENU_WINDOW_CLOSING;
    if (!owner || !WindowBase::is_valid(owner) || !m || !Menu::is_valid(m))
        return false;
    const WindowRef self(this);
    const WindowRef keep(owner);
    if (owner->menu_open_refused(this, m) || !self.alive() || !keep.alive())
        return false;
    if (Control* c = m->owner_control) {
        // A control's menu is built again on every opening, and only while
        // the control is on its window.
        if (!Control::is_valid(c) || !c->flag_test(CONTROL_ON_WINDOW))
            return false;
        m->options_clear();
        // The variable bound by an earlier filling may no longer exist. It is dropped here, so
        // that the check for the bound value below reads a pointer only if the new filling set
        // one.
        m->bound_variable = nullptr;
        c->context_menu_fill(*m, 0, 0);
        if (!self.alive() || !keep.alive() || !Menu::is_valid(m))
            return false;
    }
    // Emptiness is tested after the filling and after the owner has had its say, and before a
    // native window exists, so an empty menu leaves nothing to clean up.
    if (owner->menu_show_refused(this, m) || !self.alive() || !keep.alive() || !Menu::is_valid(m) ||
        (menu_flags & MENU_WINDOW_CLOSING) || m->is_empty())
        return false;
    if (m->bound_variable) {
        // The option of the variable's value is checked (any group).
        for (int i = 0; i < m->count(); ++i)
            if (m->at(i)->value == *m->bound_variable && m->at(i)->value != MENU_NO_VALUE) {
                // The first option with the value wins, and its own group is the one selected in.
                // Options with MENU_NO_VALUE are left out even if the variable happens to hold
                // that number.
                m->choice_select(*m->bound_variable, m->at(i)->group);
                break;
            }
    }
    if (!g_class_registered) {
        window_class_register(MENU_WINDOW_CLASS, 0, k_class_style_default);
        g_class_registered = true;
    }
    parent = owner;
    if (!native_create(PF_WS_POPUP, PF_WS_EX_TOPMOST | PF_WS_EX_TOOLWINDOW) || !self.alive())
        return false;
    // The window exists by now and measure() can use its device context. It must come before
    // place(), which needs content_width and content_height.
    measure();
    if (!(menu_flags & MENU_WINDOW_OPENER_NOTIFIES))
        owner->popup_opened(m);
    if (!self.alive() || !hwnd)
        return false;
    anchor = at;
    place();
    // Must precede the slide, because hot_set refuses while sliding is set. A submenu starts with
    // no hot option; child_open picks one when the submenu is entered.
    if (!(menu_flags & MENU_WINDOW_SUBMENU))
        hot_first();
    if (setting_get_bool(SETTING_ID_MENU_SLIDE) && animation_allowed()) {
        sliding = true;
        // Dated back by one step, so that the first slide_step just below already finds some
        // progress. The window therefore shows for the first time at its reduced height and does
        // not flash at full size.
        slide_start = now() - MENU_SLIDE_STEP_MS;
        slide_step();
        timer_set(MENU_SLIDE_STEP_MS, TIMER_MENU_SLIDE);
    }
    // PF_SW_SHOWNA shows the window without activating it, so the owner stays the active window
    // unless the focus was asked for.
    pf_show_window(hwnd, (menu_flags & MENU_WINDOW_TAKE_FOCUS) ? PF_SW_SHOW : PF_SW_SHOWNA);
    if (menu_flags & MENU_WINDOW_TAKE_FOCUS)
        focus_take();
    // Taken once the window shows, so that the display can hold the
    // pointer for it.
    capture_mouse();
    system_sound_play("MenuPopup");
    return self.alive() && hwnd != 0;
}

// --- Measuring and placing ---

int32_t MenuWindow::frame_width() const { return kxs_window_border_thickness_static_get(); }

// A row and a little more: a row of 20 pixels gives 20 + 2 * 2 = 24, and a row of 5 gives 5 + 2 *
// 1 = 7.
int32_t MenuWindow::scroll_arrow_height() const { return row_height + 2 * std::max(1, row_height / 10); }

// Works out the row metrics, the flags that say which columns are needed, and the size of the
// content. It also removes stray separators from the menu, so option indexes taken earlier may no
// longer fit. Run it again, followed by place(), whenever options or their labels change.
void MenuWindow::measure()
{
    if (!menu || !Menu::is_valid(menu))
        return;
    DeviceContext& dc = measure_dc_get(hwnd ? this : nullptr);
    // A scale of 0 or below counts as 1.
    const double zoom = menu->font_scale > 0 ? menu->font_scale : 1.0;
    FontData* font = dc.font_push_menu(zoom);
    const int font_h = font && font->height > 0 ? font->height : 16;
    frame_margin = std::max(1, line_units_to_pixels(&dc, 0.5));
    row_margin_x = std::max(2, int(points_to_pixels(&dc, 0.3) * zoom));
    row_margin_y = std::max(1, int(points_to_pixels(&dc, 0.09) * zoom));
    shortcut_gap = std::max(4, int(points_to_pixels(&dc, 1.0) * zoom));
    // With a font height of 16 and a vertical margin of 1 the row is 18 high, the separator line
    // int(2.7) = 2 and the separator 2 * 2 + int(3.6) = 7.
    row_height = font_h + 2 * row_margin_y;
    separator_line = std::max(1, int(0.15 * row_height));
    separator_height = 2 * separator_line + int(0.2 * row_height);
    rows_height = 0;
    // These bits are derived from the options and cleared first, since measure() runs again after
    // a deletion or a renaming and an earlier result must not linger.
    menu_flags &= ~(MENU_WINDOW_HAS_CHECKS | MENU_WINDOW_HAS_SUBMENUS | MENU_WINDOW_HAS_SHORTCUTS |
                    MENU_WINDOW_HAS_ICONS | MENU_WINDOW_TWO_COLUMNS | MENU_WINDOW_HAS_SWATCHES);
    // Assumed at first, then taken back below if an option has both a shortcut and a submenu, or
    // if no option shows a shortcut.
    menu_flags |= MENU_WINDOW_SHORTCUT_COLUMN;
    const bool icons_off = setting_get_bool(SETTING_ID_DISABLE_MENU_ICONS);
    // Separators at the ends or in a row are removed from the menu itself.
    for (int i = 0; i < menu->count();) {
        MenuOption* o = menu->at(i);
        if (o->is_separator()) {
            // The test for the last option comes before the look at the next one, so at(i + 1) is
            // asked only where there is one. In "A, -, -, B" the first separator goes and the
            // second stays.
            const bool stray = i == 0 || i == menu->count() - 1 || menu->at(i + 1)->is_separator();
            if (stray) {
                menu->option_remove_at(i);
                if (hot >= menu->count())
                    hot = -1;
                // The index is not advanced, because the following option has moved into this
                // place.
                continue;
            }
            ++i;
            continue;
        }
        ++i;
    }
    // A removal can leave a separator at the end (", ,-"): once more.
    while (menu->count() > 0 && menu->at(menu->count() - 1)->is_separator())
        menu->option_remove_at(menu->count() - 1);
    for (int i = 0; i < menu->count(); ++i) {
        MenuOption* o = menu->at(i);
        if (o->is_separator()) {
            rows_height += separator_height;
            continue;
        }
        // A swatch is present when the top byte of its value is 0: 0x0000FF00 is drawn, 0xFF000000
        // is not.
        if ((o->swatch >> 24) == 0)
            menu_flags |= MENU_WINDOW_HAS_SWATCHES;
        const bool icon = !icons_off && (o->icon || o->glyph);
        if (icon)
            menu_flags |= MENU_WINDOW_HAS_ICONS;
        // Checks and icons share one column as long as no single option has both; the first option
        // that does gives the menu two columns.
        if ((o->flags & MENU_CHECKABLE) || o->value != MENU_NO_VALUE) {
            menu_flags |= MENU_WINDOW_HAS_CHECKS;
            if (icon)
                menu_flags |= MENU_WINDOW_TWO_COLUMNS;
        }
        if (o->submenu)
            menu_flags |= MENU_WINDOW_HAS_SUBMENUS;
        rows_height += row_height;
    }
    // No column, one row height or two: with rows of 18 pixels that is 0, 18 or 36. The gutter
    // setting asks for at least one, even in a menu without checks or icons.
    icon_column = 0;
    if (menu_flags & (MENU_WINDOW_HAS_CHECKS | MENU_WINDOW_HAS_ICONS | MENU_WINDOW_HAS_SWATCHES))
        icon_column = (menu_flags & MENU_WINDOW_TWO_COLUMNS) ? 2 * row_height : row_height;
    const bool gutter_setting = setting_get_bool(SETTING_ID_MENU_GUTTER);
    if (gutter_setting)
        icon_column = std::max(icon_column, row_height);
    const bool gutter = icon_column > 0 && gutter_setting;
    widest = 0;
    for (int i = 0; i < menu->count(); ++i) {
        MenuOption* o = menu->at(i);
        if (o->is_separator())
            continue;
        int w = o->layout(text_measure, &dc);
        // An option that goes without the icon column still gets its width added when the gutter
        // is drawn, because its text has to start beside the gutter.
        if (!(o->flags & MENU_NO_ICON_COLUMN) || gutter)
            w += icon_column;
        w += 2 * row_margin_x;
        // For a label of 100, an icon column of 18, margins of 4, a shortcut of 40 and a gap of 10
        // the row needs 100 + 18 + 8 + 40 + 10 = 176 pixels; a submenu adds one row height for its
        // arrow.
        if (o->has_shortcut() && !(menu_flags & MENU_WINDOW_NO_SHORTCUTS)) {
            menu_flags |= MENU_WINDOW_HAS_SHORTCUTS;
            w += o->shortcut_width + (o->submenu ? row_height : 0) + shortcut_gap;
            if (o->submenu)
                menu_flags &= ~MENU_WINDOW_SHORTCUT_COLUMN;
        } else if (o->submenu) {
            w += row_height;
        }
        widest = std::max(widest, w);
    }
    if (font)
        dc.font_pop();
    if (!(menu_flags & MENU_WINDOW_HAS_SHORTCUTS))
        menu_flags &= ~MENU_WINDOW_SHORTCUT_COLUMN;
    // Never below 10 pixels, which also keeps a menu that has lost its last option at a positive
    // height.
    content_height = std::max(10, rows_height + 2 * frame_width() + 2 * frame_margin);
    content_width = widest + 2 * frame_width() + 2 * frame_margin;
}

// Fits the measured content into the bounds and moves the native window there, then settles the
// slide direction and the scrolling. It depends on anchor and on the results of measure(), and may
// be called again while the menu is open.
void MenuWindow::place()
{
    WindowBase* owner = parent;
    Rect bounds;
    // Without a valid owner the work area bounds the menu. With one, the flag decides between the
    // bounds that belong to the anchor and the owner's own placement bounds.
    if ((menu_flags & MENU_WINDOW_ANCHOR_MONITOR) || !owner || !WindowBase::is_valid(owner))
        bounds = owner && WindowBase::is_valid(owner) ? owner->anchor_bounds(anchor) : work_area();
    else
        bounds = owner->placement_bounds();
    int32_t height = std::min(content_height, max_height);
    // A menu never stands taller than its work area: it scrolls instead.
    height = std::min(height, bounds.bottom - bounds.top + 1);
    const Size size{content_width, height};
    uint32_t place_flags = 2;
    if (menu_flags & MENU_WINDOW_KEEP_IN_AREA)
        place_flags |= 0x10;
    // Right alignment sets 0x20 in both branches; 0x4 is added only for a menu that has neither of
    // the two flags tested here and is not right-aligned.
    if (!(menu_flags & (MENU_WINDOW_AT_RECT | MENU_WINDOW_OTHER_SIDE_FIRST)))
        place_flags |= (menu_flags & MENU_WINDOW_RIGHT_ALIGN) ? 0x20 : 0x4;
    else if (menu_flags & MENU_WINDOW_RIGHT_ALIGN)
        place_flags |= 0x20;
    if (menu_flags & MENU_WINDOW_OTHER_SIDE_FIRST)
        place_flags |= 1;
    Rect r;
    popup_rect_place(r, bounds, anchor, size, place_flags);
    if (hwnd)
        pf_set_window_pos(hwnd, PF_HWND_TOPMOST, r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1,
                          PF_SWP_NOACTIVATE);
    // Keeps the full rectangle. During the slide the native window is smaller, but window_rect
    // does not shrink with it, and the geometry methods and slide_end count on that.
    window_rect = r;
    // Clearing the lowest bit rounds both centres down to even numbers, so a difference from
    // halving does not count: 101 and 100 both become 100. Direction 3 means the menu lies below
    // its anchor and grows downwards; 1 means it grows upwards.
    const int32_t centre = ((r.top + r.bottom) / 2) & ~1;
    const int32_t anchor_centre = ((anchor.top + anchor.bottom) / 2) & ~1;
    slide_direction = centre > anchor_centre ? 3 : 1;
    // Content of 500 in a window of 400 overflows by 100. The two arrows cover part of the rows as
    // well, so with arrows of 24 the range is 100 + 48 = 148; without that part the last rows
    // could not be scrolled into view.
    const int32_t overflow = content_height - (r.bottom - r.top + 1);
    if (overflow > 0) {
        menu_flags |= MENU_WINDOW_SCROLLS;
        scroll_range = overflow + 2 * scroll_arrow_height();
    } else {
        menu_flags &= ~MENU_WINDOW_SCROLLS;
        scroll_range = 0;
    }
    // The range may have shrunk since the last placing, for instance after a deletion, and an old
    // offset could lie beyond it.
    scroll_offset = std::clamp(scroll_offset, 0, scroll_range);
    if (hwnd)
        invalidate();
}

// --- Geometry ---

Rect MenuWindow::content_area() const
{
    const int32_t w = window_rect.right - window_rect.left + 1;
    const int32_t h = window_rect.bottom - window_rect.top + 1;
    // In client coordinates with inclusive edges: a width of 200 and an inset of 3 give columns 3
    // to 196.
    const int32_t inset = frame_width() + frame_margin;
    return Rect(inset, inset, w - 1 - inset, h - 1 - inset);
}

int32_t MenuWindow::rows_top() const
{
    const Rect c = content_area();
    return (menu_flags & MENU_WINDOW_SCROLLS) ? c.top + scroll_arrow_height() : c.top;
}

int32_t MenuWindow::rows_bottom() const
{
    const Rect c = content_area();
    // The last pixel line of the rows. With a content bottom of 396 and arrows of 24 it is 372,
    // and client_paint starts the lower arrow at 373.
    return (menu_flags & MENU_WINDOW_SCROLLS) ? c.bottom - scroll_arrow_height() : c.bottom;
}

int32_t MenuWindow::option_y(int32_t index) const
{
    // Client coordinates, less the scroll offset, so rows scrolled out of view get values above
    // rows_top() or below rows_bottom(). The heights are added up row by row because separators
    // are lower than options.
    int32_t y = rows_top() - ((menu_flags & MENU_WINDOW_SCROLLS) ? scroll_offset : 0);
    for (int i = 0; i < index && i < menu->count(); ++i)
        y += menu->at(i)->is_separator() ? separator_height : row_height;
    return y;
}

// An index outside the menu, such as a hot option of -1, gives false and leaves the rectangle
// untouched. The rectangle may lie partly or wholly outside the visible rows of a scrolling menu.
bool MenuWindow::option_rect(int32_t index, Rect& out)
{
    if (!menu || index < 0 || index >= menu->count())
        return false;
    const Rect c = content_area();
    const int32_t y = option_y(index);
    const int32_t h = menu->at(index)->is_separator() ? separator_height : row_height;
    out = Rect(c.left, y, c.right, y + h - 1);
    return true;
}

// Returns the row at a client point, -1 for none, -2 for the upper scroll arrow and -3 for the
// lower one. A separator or a disabled option returns its index like any other row, so callers
// that want to select must ask choosable() as well.
int32_t MenuWindow::option_at(int32_t x, int32_t y)
{
    if (!menu)
        return -1;
    const Rect c = content_area();
    if (!c.contains(Point(x, y)))
        return -1;
    if (menu_flags & MENU_WINDOW_SCROLLS) {
        if (y < rows_top())
            return -2;
        if (y > rows_bottom())
            return -3;
    }
    int32_t top = option_y(0);
    for (int i = 0; i < menu->count(); ++i) {
        const int32_t h = menu->at(i)->is_separator() ? separator_height : row_height;
        if (y >= top && y < top + h)
            return i;
        top += h;
    }
    return -1;
}

// The one place that moves the offset after placing; it clamps, so callers may ask for too much in
// either direction.
void MenuWindow::scroll_to(int32_t offset)
{
    if (!(menu_flags & MENU_WINDOW_SCROLLS))
        return;
    offset = std::clamp(offset, 0, scroll_range);
    if (offset == scroll_offset)
        return;
    scroll_offset = offset;
    if (hwnd)
        invalidate();
}

void MenuWindow::hot_visible()
{
    Rect r;
    if (!(menu_flags & MENU_WINDOW_SCROLLS) || !option_rect(hot, r))
        return;
    // Scrolls by just the missing pixels: a row starting at 17 under a rows_top() of 27 lowers the
    // offset by 10.
    if (r.top < rows_top())
        scroll_to(scroll_offset - (rows_top() - r.top));
    else if (r.bottom > rows_bottom())
        scroll_to(scroll_offset + (r.bottom - rows_bottom()));
}

void MenuWindow::row_invalidate(int32_t index)
{
    Rect r;
    // An index of -1 fails in option_rect, so callers can pass the old hot option without testing
    // it.
    if (hwnd && option_rect(index, r))
        rect_invalidate_device(r);
}

// --- The hot option ---

bool MenuWindow::choosable(int32_t index) const
{
    const MenuOption* o = menu && Menu::is_valid(menu) ? menu->at(index) : nullptr;
    return o && !o->is_separator() && !(o->flags & MENU_DISABLED);
}

// Follows the entered submenus from the root of the open popup and asks whether that walk ends
// here. It decides which menu of the chain draws the dotted frame. Before popup_open has recorded
// a root, a menu without a parent menu counts as the one.
bool MenuWindow::innermost_entered() const
{
    const MenuWindow* w = g_open_menu;
    if (!w)
        return parent_menu == nullptr;
    for (int n = 0; n < k_depth_most && w->child && is_live(w->child) && w->child->hwnd && w->child->entered; ++n)
        w = w->child;
    return w == this;
}

// Makes an option hot and returns whether it is. The submenu of the former option is closed, the
// new row scrolled into view, its submenu opened and the owner told. The callbacks on this way can
// destroy the window, so the result must be heeded before members are used.
bool MenuWindow::hot_set(int32_t index)
{
    if (sliding || rename_box_)
        return false;
    // The option that is already hot is left alone, so its open submenu is neither closed nor
    // opened again.
    if (index == hot)
        return true;
    if (!choosable(index))
        return false;
    const WindowRef self(this);
    const int32_t before = hot;
    row_invalidate(before);
    hot = index;
    row_invalidate(hot);
    if (child)
        child_close();
    if (!self.alive())
        return false;
    hot_visible();
    MenuOption* o = menu->at(hot);
    // The 0 opens the submenu without entering it: it shows beside the row while the keys stay in
    // this menu.
    if (o && o->submenu) {
        activate(hot, 0);
        if (!self.alive())
            return false;
    }
    if (parent && WindowBase::is_valid(parent) && menu && Menu::is_valid(menu))
        parent->menu_option_hover(this, menu->at(hot));
    // on_timer stops this timer in a menu that is not the innermost entered one, so it is started
    // afresh for the new row.
    if (self.alive() && hwnd)
        timer_set(MENU_FOCUS_FRAME_MS, TIMER_MENU_FOCUS_FRAME);
    return self.alive();
}

void MenuWindow::hot_move(int32_t direction)
{
    // hot_set refuses while the rename box exists, so the renaming is committed before the move.
    if (rename_box_)
        rename_end(false);
    if (!menu)
        return;
    const int32_t n = menu->count();
    const int32_t step = direction < 0 ? -1 : 1;
    // With nothing hot the search starts just outside the menu: at -1 going down, so that 0 is
    // looked at first, and at n going up, so that n - 1 is. It does not wrap round at the ends.
    int32_t i = hot < 0 ? (step > 0 ? -1 : n) : hot;
    for (i += step; i >= 0 && i < n; i += step) {
        if (choosable(i)) {
            hot_set(i);
            return;
        }
    }
    // Nothing further that way: the hot option stays, or there is none.
    if (!choosable(hot)) {
        row_invalidate(hot);
        hot = -1;
    }
}

void MenuWindow::hot_first()
{
    for (int i = 0; menu && i < menu->count(); ++i)
        if (choosable(i)) {
            hot_set(i);
            return;
        }
}

void MenuWindow::hot_last()
{
    for (int i = menu ? menu->count() - 1 : -1; i >= 0; --i)
        if (choosable(i)) {
            hot_set(i);
            return;
        }
}

bool MenuWindow::hot_by_text(const char16_t* text)
{
    if (!menu || !text)
        return false;
    const std::u16string wanted(text);
    // The whole stored label is compared, with case and "&" as they stand. The first match
    // decides, even if hot_set then refuses it because the option is disabled.
    for (int i = 0; i < menu->count(); ++i)
        if (!menu->at(i)->is_separator() && label_of(*menu->at(i)) == wanted)
            return hot_set(i);
    return false;
}

// --- Choosing ---

bool MenuWindow::activate(int32_t index, uint32_t how)
{
    if (sliding || !menu || !Menu::is_valid(menu))
        return false;
    MenuOption* o = menu->at(index);
    if (!o || o->is_separator())
        return false;
    if (o->flags & MENU_DISABLED) {
        system_sound_play_hand();
        return false;
    }
    const WindowRef self(this);
    if (rename_box_)
        rename_end(false);
    if (!self.alive())
        return false;
    // Without a value the check comes before the submenu: an option that is checkable and also has
    // a submenu is toggled and does not open it.
    if (o->value == MENU_NO_VALUE) {
        if (o->flags & MENU_CHECKABLE) {
            o->checked_set(!o->checked_get());
            return finish(o);
        }
        if (o->submenu)
            return child_open(index, how);
        return finish(o);
    }
    menu->choice_select(o->value, int(o->group));
    // The window the menu belongs to is asked first; command_target hears of the choice only if
    // that window did not take it.
    bool taken = parent && WindowBase::is_valid(parent) && parent->menu_choice_chosen(o->value, o->group);
    if (!self.alive())
        return false;
    if (!taken && command_target && WindowBase::is_valid(command_target))
        command_target->menu_choice_chosen(o->value, o->group);
    if (!self.alive())
        return false;
    return finish(o);
}

bool MenuWindow::child_open(int32_t index, uint32_t how)
{
    MenuOption* o = menu->at(index);
    if (!o || !o->submenu)
        return false;
    const WindowRef self(this);
    if (child) {
        // The submenu of this very option is open already, typically through the pointer. It is
        // kept, and entered if the keys ask for it, instead of being closed and built again.
        if (menu->at(hot) == o && child->menu == o->submenu) {
            if (how & MENU_ACTIVATE_ENTERED) {
                entered = true;
                child->entered = true;
                if (child->hot < 0)
                    child->hot_first();
            }
            return true;
        }
        child_close();
        if (!self.alive())
            return false;
    }
    Rect r;
    if (!option_rect(index, r))
        return false;
    // The row is widened by the inset that content_area() took off, so the submenu is placed
    // against the outer edges of the menu: columns 3 to 196 become 0 to 199 with an inset of 3.
    r.left -= frame_width() + frame_margin;
    r.right += frame_width() + frame_margin;
    rect_client_to_screen(r);
    auto next = std::make_unique<MenuWindow>();
    MenuWindow* c = next.get();
    c->parent_menu = this;
    c->command_target = command_target;
    child = c;
    // closed_children_ owns the submenu and child is a plain pointer to it. The object outlives
    // its closing, which matters because a submenu is often closed from within its own key or
    // mouse handling.
    closed_children_.push_back(std::move(next));
    uint32_t f = MENU_WINDOW_SUBMENU | (menu_flags & (MENU_WINDOW_NO_SHORTCUTS | MENU_WINDOW_ANCHOR_MONITOR));
    if (how & MENU_ACTIVATE_CONTEXT)
        f |= MENU_WINDOW_CONTEXT;
    // keys_target() reads the mark on the submenu, set below once the opening has succeeded.
    entered = (how & MENU_ACTIVATE_ENTERED) != 0;
    const bool opened = c->open_at_rect(parent, o->submenu, f, r);
    if (!self.alive())
        return false;
    // The pointer is dropped so that no walk down the chain meets a submenu that never opened; a
    // native window that was created before the failure is destroyed here.
    if (!opened) {
        child = nullptr;
        if (c->hwnd)
            c->destroy(CLOSE_FINAL);
        return false;
    }
    if (how & MENU_ACTIVATE_ENTERED) {
        c->entered = true;
        c->hot_first();
        if (!self.alive())
            return false;
    }
    keys_follow();
    return true;
}

// Ends the menu with the given option, or with none for a dismissal. The owner and the windows
// above it are asked in turn, and the first to answer true has dealt with the option, which leaves
// the menu open.
bool MenuWindow::finish(MenuOption* option)
{
    const WindowRef self(this);
    if (option) {
        for (WindowBase* w = parent; w && WindowBase::is_valid(w); w = w->parent) {
            if (w->menu_option_chosen(this, option))
                return self.alive();
            if (!self.alive())
                return false;
        }
    }
    // A context menu does not end the popup: its command goes to the menu it was opened on. Unless
    // the option keeps it open, it is closed first, so that Delete or Rename finds that menu
    // without a submenu and with the capture back.
    if ((menu_flags & MENU_WINDOW_CONTEXT) && parent_menu && is_live(parent_menu)) {
        MenuWindow* p = parent_menu;
        if (option && (option->flags & MENU_CONTEXT_KEEPS_OPEN))
            p->command(option->command_id);
        else {
            const int32_t id = option ? option->command_id : 0;
            p->child_close();
            if (id)
                p->command(id);
        }
        if (option)
            system_sound_play("MenuCommand");
        return true;
    }
    MenuWindow* r = root();
    // The choice is noted in the root, where popup_open reads it. The closing is posted, not done
    // here, since the callers up the stack are still running in these windows.
    r->chosen = option;
    if (r->hwnd)
        pf_post_message(r->hwnd, PF_WM_COMMAND, COMMAND_MENU_CLOSE, 0);
    if (option)
        system_sound_play("MenuCommand");
    return true;
}

// --- Closing ---

void MenuWindow::close()
{
    // A submenu is closed through its parent menu, which then takes back the capture and the keys;
    // only the root closes the whole popup.
    if (parent_menu && is_live(parent_menu)) {
        parent_menu->child_close();
        return;
    }
    close_root();
}

void MenuWindow::close_root()
{
    // While a command is running the window must not be destroyed under it. The flag marks the
    // menu as closing, and the posted command tries again later.
    if (busy_command_get() != BUSY_NONE) {
        menu_flags |= MENU_WINDOW_CLOSING;
        command_post(uint32_t(COMMAND_MENU_CLOSE_DEFERRED));
        return;
    }
    const WindowRef self(this);
    if (rename_box_)
        rename_end(false);
    if (!self.alive())
        return;
    if (child)
        child_close();
    if (!self.alive())
        return;
    // After child_close on purpose: that call takes the capture for this window again and restarts
    // the focus-frame timer, so stopping and releasing any earlier would be undone.
    timer_kill(TIMER_MENU_SLIDE);
    timer_kill(TIMER_MENU_AUTO_SCROLL);
    timer_kill(TIMER_MENU_FOCUS_FRAME);
    sliding = false;
    if (hwnd && pf_get_capture() == hwnd)
        pf_release_capture();
    // g_open_menu itself is left alone; popup_open restores it after the loop.
    if (g_open_menu == this)
        popup_menu_window_set(nullptr);
    if (hwnd)
        destroy(CLOSE_FINAL);
}

// The submenu's half of child_close: takes down what hangs below it and its own window, without
// touching the parent menu. Call it through child_close, or the parent menu keeps a child that is
// closed.
void MenuWindow::self_close()
{
    if (rename_box_)
        rename_end(false);
    if (child)
        child_close();
    if (hwnd) {
        timer_kill(TIMER_MENU_FOCUS_FRAME);
        timer_kill(TIMER_MENU_AUTO_SCROLL);
        timer_kill(TIMER_MENU_SLIDE);
        if (pf_get_capture() == hwnd)
            pf_release_capture();
        destroy(CLOSE_FINAL);
    }
    sliding = false;
}

void MenuWindow::child_close()
{
    if (!child || (menu_flags & MENU_WINDOW_CHILD_GUARD))
        return;
    // Closing a submenu can lead back into this method; the guard makes the inner call return at
    // once. The pointer is cleared before the submenu is closed, so that innermost() and
    // keys_target() no longer descend into it.
    menu_flags |= MENU_WINDOW_CHILD_GUARD;
    MenuWindow* c = child;
    child = nullptr;
    const WindowRef self(this);
    if (is_live(c))
        c->self_close();
    // If the window died in the meantime, not even the guard bit may be reset, as it is a member.
    if (!self.alive())
        return;
    menu_flags &= ~MENU_WINDOW_CHILD_GUARD;
    context_open = false;
    entered = false;
    row_invalidate(hot);
    // The submenu had the capture and gave it up, so this menu takes it again to go on hearing of
    // clicks outside. A popup that is closing as a whole does not.
    if (hwnd && !(root()->menu_flags & MENU_WINDOW_CLOSING)) {
        capture_mouse();
        timer_set(MENU_FOCUS_FRAME_MS, TIMER_MENU_FOCUS_FRAME);
    }
    keys_follow();
}

// --- Commands ---

void MenuWindow::command(int32_t id)
{
    switch (id) {
    case COMMAND_MENU_CLOSE:
        close();
        return;
    case COMMAND_MENU_CHILD_CLOSE:
        child_close();
        return;
    case COMMAND_MENU_DELETE:
        // From a context menu the command concerns the row that was clicked, which need not be the
        // hot one when that row is disabled. The target is reset afterwards, so that a later
        // command goes by the hot option again.
        option_delete(context_target >= 0 ? context_target : hot);
        context_target = -1;
        return;
    case COMMAND_MENU_RENAME:
        rename_begin(context_target >= 0 ? context_target : hot);
        context_target = -1;
        return;
    case COMMAND_MENU_RENAME_CANCEL:
        rename_end(true);
        return;
    case COMMAND_MENU_RENAME_COMMIT:
        rename_end(false);
        return;
    case COMMAND_MENU_UP:
        hot_move(-1);
        return;
    case COMMAND_MENU_DOWN:
        hot_move(1);
        return;
    case COMMAND_MENU_SELF_CLOSE:
        self_close();
        return;
    // Posted by slide_end, because pointer moves are ignored during the slide: the row under the
    // resting pointer becomes hot without another move.
    case COMMAND_MENU_HOT_AT_POINTER: {
        Point p;
        if (cursor_position_get(p)) {
            const int32_t i = option_at(p.x, p.y);
            if (i >= 0 && choosable(i))
                hot_set(i);
        }
        return;
    }
    case COMMAND_MENU_CLOSE_DEFERRED:
        // Posts itself again for as long as a command is running. The flag is cleared before
        // close(), which then goes through as an ordinary closing.
        if (busy_command_get() != BUSY_NONE) {
            command_post(uint32_t(COMMAND_MENU_CLOSE_DEFERRED));
            return;
        }
        menu_flags &= ~MENU_WINDOW_CLOSING;
        close();
        return;
    default:
        WindowBase::command(id);
    }
}

void MenuWindow::setting_refresh(int32_t)
{
    // A changed setting may change what the menu looks like: it closes.
    close();
}

// --- Deleting and renaming ---

bool MenuWindow::option_delete(int32_t index)
{
    if (!menu || rename_box_)
        return false;
    MenuOption* o = menu->at(index);
    if (!o || !(o->flags & MENU_DELETABLE))
        return false;
    WindowBase* owner = parent;
    const WindowRef self(this);
    const WindowRef keep(owner);
    // Read now, because the option must not be used after its removal.
    const int32_t id = o->command_id;
    if (owner && WindowBase::is_valid(owner) && owner->menu_option_deleting(menu, index))
        return false;
    if (!self.alive() || !Menu::is_valid(menu))
        return false;
    menu->option_remove_at(index);
    if (keep.alive()) {
        owner->menu_option_deleted(menu, index);
        if (!self.alive())
            return true;
        // A recent-file entry: the history's entries are listed again, so
        // that their numbers and commands follow the history.
        if (keep.alive() && id >= COMMAND_HISTORY_FIRST && id < COMMAND_HISTORY_FIRST + owner->dynamic_commands.count + 1)
            owner->file_history_menu_build(*menu);
    }
    if (!self.alive() || !Menu::is_valid(menu))
        return true;
    // The menu has become shorter: the size, the place and the scroll range all follow from the
    // options left.
    measure();
    place();
    // The hot index stays the same, so it now names the option that moved up; it is dropped if
    // that one cannot be chosen or there is none.
    if (hot >= menu->count() || !choosable(hot))
        hot = -1;
    if (hwnd)
        invalidate();
    return true;
}

// Puts an edit box over the row, in the menu's font and holding the stored label with any "&"
// visible. While rename_box_ is set, hot_set refuses and most keys are left to the box.
bool MenuWindow::rename_begin(int32_t index)
{
    WindowBase* owner = parent;
    if (!owner || !WindowBase::is_valid(owner) || !menu || sliding || rename_box_)
        return false;
    MenuOption* o = menu->at(index);
    if (!o || !(o->flags & MENU_RENAMABLE))
        return false;
    const WindowRef self(this);
    if (owner->menu_rename_refused(this, o) || !self.alive())
        return false;
    Rect r;
    if (!option_rect(index, r))
        return false;
    rename_index = index;
    auto box = std::make_unique<Editbox>();
    box->wide_set();
    box->limit_set(int32_t(menu->edit_limit));
    FontDescriptor font;
    FontDescriptor::menu_default_fill(font, menu->font_scale > 0 ? menu->font_scale : 1.0);
    box->font_set(font);
    box->parent_set(this);
    box->rect_set(r);
    const std::u16string label = label_of(*o);
    box->text_set_w(label.c_str());
    box->shown_set(true);
    rename_box_ = std::move(box);
    rename_box_->focus_set(true);
    if (hwnd)
        invalidate();
    return true;
}

// Takes the box away and, unless cancelled, stores its text. Blank or unchanged text changes
// nothing. The owner may take the new label itself; otherwise it is set here and the owner is told
// afterwards.
void MenuWindow::rename_end(bool cancel)
{
    if (!rename_box_)
        return;
    // Moved out first, so that a call coming back in while the box is being hidden or the owner is
    // asked finds no box and returns.
    std::unique_ptr<Editbox> box = std::move(rename_box_);
    const int32_t index = rename_index;
    rename_index = -1;
    const WindowRef self(this);
    const String typed = box->text_get_wide();
    // Copied out while the box still exists; it is freed a few lines down.
    const std::u16string text(typed.data ? typed.data_w() : u"", size_t(typed.length / 2));
    box->shown_set(false);
    box->window_detach();
    box.reset();
    MenuOption* o = menu && Menu::is_valid(menu) ? menu->at(index) : nullptr;
    WindowBase* owner = parent;
    // The typed text is compared before its ampersands are doubled. Compared afterwards, an
    // untouched label with an access key would look changed and would lose the key.
    if (o && !cancel && !blank(text) && text != label_of(*o)) {
        const std::u16string doubled = ampersands_doubled(text);
        String proposed;
        proposed.set_w(doubled.data(), int(doubled.size()));
        const bool taken =
            owner && WindowBase::is_valid(owner) && owner->menu_rename_proposed(this, o, proposed);
        if (!self.alive())
            return;
        if (!taken) {
            o->text_set_w(doubled.c_str());
            if (owner && WindowBase::is_valid(owner))
                owner->menu_option_renamed(this, o);
            if (!self.alive())
                return;
        }
        // Also when the owner took the renaming, since its label may have a new width either way.
        measure();
        place();
    }
    if (hwnd)
        invalidate();
}

// --- Keys ---

bool MenuWindow::on_key(uint32_t code, uint32_t modifiers)
{
    MenuWindow* inner = keys_target();
    if (inner != this)
        return inner->on_key(code, modifiers);
    const WindowRef self(this);
    if (sliding) {
        slide_end();
        if (!self.alive() || !hwnd)
            return true;
    }
    const uint32_t m = modifiers & (KEY_MOD_SHIFT | KEY_MOD_CTRL | KEY_MOD_ALT);
    if (m == KEY_MOD_CTRL) {
        // 18 is the control character that Ctrl+R produces, so the key is known as a letter and as
        // a character.
        if (code == 'R' || code == 'r' || code == 18) {
            rename_begin(hot);
            return true;
        }
        if (code == KEY_F4) {
            root()->close();
            return true;
        }
        return false;
    }
    if (m == KEY_MOD_ALT) {
        if (code == KEY_F4) {
            root()->close();
            return true;
        }
        WindowBase* owner = parent;
        // Alt with a printable ASCII character is looked up in the owner's menu bar. The key of
        // the menu already open closes it, another item's key switches to that item, and a key
        // that fits none is swallowed.
        if (code >= 33 && code <= 126 && owner && WindowBase::is_valid(owner)) {
            if (owner->menu_bar) {
                const int32_t i = owner->menu_bar->menu_index_by_key(char(code));
                if (i >= 0 && i == owner->menu_bar_hot && (root()->menu_flags & MENU_WINDOW_FROM_MENU_BAR))
                    root()->close();
                else if (i >= 0)
                    menu_bar_switch(i);
            }
            return true;
        }
        return false;
    }
    // Shift is let through only with codes above 32 and below 0x10000000, so that a capital letter
    // still finds its option.
    if (m != 0 && !(m == KEY_MOD_SHIFT && code < 0x10000000 && code > 32))
        return false;
    if (rename_box_) {
        if (code == KEY_ENTER) {
            rename_end(false);
            return true;
        }
        if (code == KEY_ESCAPE) {
            rename_end(true);
            return true;
        }
        // Everything else is the rename box's.
        return false;
    }
    switch (code) {
    case KEY_DELETE:
        if (!option_delete(hot))
            system_sound_play_hand();
        return true;
    case KEY_ENTER:
    case KEY_SPACE:
        if (!activate(hot, MENU_ACTIVATE_ENTERED) && self.alive() && code == KEY_ENTER)
            system_sound_play_hand();
        return true;
    case KEY_ESCAPE:
        // Goes back one level: a submenu closes and its parent menu stays; in the root the popup
        // ends.
        close();
        return true;
    case KEY_HOME:
        hot_first();
        return true;
    case KEY_END:
        hot_last();
        return true;
    case KEY_UP:
        hot_move(-1);
        return true;
    case KEY_DOWN:
        hot_move(1);
        return true;
    case KEY_LEFT:
        // In a submenu Left leads back to the parent menu; only in the root of a menu-bar menu
        // does it go on to the neighbouring item.
        if (parent_menu && is_live(parent_menu)) {
            parent_menu->child_close();
            return true;
        }
        if (menu_flags & MENU_WINDOW_FROM_MENU_BAR)
            menu_bar_step(-1);
        return true;
    case KEY_RIGHT: {
        MenuOption* o = menu ? menu->at(hot) : nullptr;
        if (o && o->submenu && !(o->flags & MENU_DISABLED)) {
            child_open(hot, MENU_ACTIVATE_ENTERED);
            return true;
        }
        // Only the root steps on here; in a submenu Right on a plain option does nothing.
        if ((menu_flags & MENU_WINDOW_FROM_MENU_BAR) && !parent_menu)
            menu_bar_step(1);
        return true;
    }
    default:
        break;
    }
    const bool letter_or_digit = (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') ||
                                 (code >= 'a' && code <= 'z') || (code > 127 && code < 0x10000000);
    if (!letter_or_digit || !menu)
        return false;
    const char16_t key = upper(char16_t(code));
    for (int i = 0; i < menu->count(); ++i) {
        const MenuOption* o = menu->at(i);
        // The first choosable option with the access key is carried out at once, and a submenu
        // opened this way is entered.
        if (choosable(i) && o->access_key && upper(char16_t(o->access_key)) == key) {
            activate(i, MENU_ACTIVATE_ENTERED);
            return true;
        }
    }
    // No access key: the hot option cycles through the labels that begin
    // with the letter, starting after the hot one.
    const int n = menu->count();
    for (int k = 1; k <= n; ++k) {
        // With 5 options and option 3 hot, k from 1 to 5 visits 4, 0, 1, 2 and 3, so the hot
        // option comes last and stays if no other fits. With nothing hot the first one visited is
        // 0.
        const int i = ((hot < 0 ? -1 : hot) + k + n) % n;
        if (!choosable(i))
            continue;
        const MenuOption* o = menu->at(i);
        const String shown = o->display_text_w();
        // The first character as drawn: a leading key mark is not one.
        const int skip = o->key_pos == 1 ? 1 : 0;
        // The length is in bytes: "&Open" has its mark at the front, so 4 bytes are needed before
        // the second unit can be read.
        const char16_t first = shown.data && shown.length >= 2 * (skip + 1) ? shown.data_w()[skip] : 0;
        if (first && upper(first) == key) {
            hot_set(i);
            return true;
        }
    }
    // A letter that fits nothing still counts as used, so that it does not reach another window
    // while the menu is open.
    return true;
}

// --- The mouse ---

void MenuWindow::auto_scroll_stop()
{
    // Called on nearly every pointer move, so it returns early unless an arrow is held; otherwise
    // each move would repaint the menu.
    if (!(menu_flags & (MENU_WINDOW_SCROLLING_UP | MENU_WINDOW_SCROLLING_DOWN)))
        return;
    menu_flags &= ~(MENU_WINDOW_SCROLLING_UP | MENU_WINDOW_SCROLLING_DOWN);
    timer_kill(TIMER_MENU_AUTO_SCROLL);
    if (hwnd)
        invalidate();
}

bool MenuWindow::on_mouse_button(int32_t x, int32_t y, uint32_t state)
{
    const WindowRef self(this);
    const bool up = (state & INPUT_RELEASED) != 0;
    const bool right = (state & INPUT_RIGHT) != 0;
    const Rect client(0, 0, window_rect.right - window_rect.left, window_rect.bottom - window_rect.top);
    const bool inside = client.contains(Point(x, y));
    if (!up) {
        if (!inside) {
            // Presses outside arrive here because the menu holds the capture. One on the parent
            // menu closes just this submenu, and any other dismisses the popup without a choice.
            Point screen(x, y);
            point_client_to_screen(screen);
            if (parent_menu && is_live(parent_menu) && parent_menu->rect_get().contains(screen)) {
                parent_menu->child_close();
                return true;
            }
            if (rename_box_ && !right) {
                rename_end(false);
                if (!self.alive())
                    return true;
            }
            root()->finish(nullptr);
            return true;
        }
        // A press inside chooses nothing; options are carried out on release, so the button can be
        // pressed, dragged to an option and let go.
        if (sliding || right)
            return true;
        const int32_t at = option_at(x, y);
        if (at == -2 || at == -3) {
            menu_flags |= at == -2 ? MENU_WINDOW_SCROLLING_UP : MENU_WINDOW_SCROLLING_DOWN;
            // A press on an arrow moves the hot option once at once, and the timer repeats it
            // until the release or until the pointer leaves the arrow.
            hot_move(at == -2 ? -1 : 1);
            if (self.alive() && hwnd)
                timer_set(MENU_AUTO_SCROLL_MS, TIMER_MENU_AUTO_SCROLL);
        }
        return true;
    }
    if (right) {
        context_request(x, y);
        return true;
    }
    auto_scroll_stop();
    // With a submenu or context menu open, or during the slide, a release here carries out
    // nothing.
    if (!inside || child || sliding)
        return true;
    const int32_t at = option_at(x, y);
    if (at >= 0)
        activate(at, 0);
    return true;
}

void MenuWindow::context_request(int32_t x, int32_t y)
{
    const Rect client(0, 0, window_rect.right - window_rect.left, window_rect.bottom - window_rect.top);
    if (!client.contains(Point(x, y))) {
        root()->finish(nullptr);
        return;
    }
    if (sliding)
        return;
    if (rename_box_) {
        system_sound_play_hand();
        return;
    }
    const int32_t at = option_at(x, y);
    MenuOption* o = menu ? menu->at(at) : nullptr;
    if (!o || o->is_separator())
        return;
    // One menu object serves all context requests of this window, so it is emptied before it is
    // filled.
    context_menu.options_clear();
    if (o->flags & MENU_DELETABLE)
        context_menu.option_add("Delete\tDel", COMMAND_MENU_DELETE, nullptr, 0);
    if (o->flags & MENU_RENAMABLE)
        context_menu.option_add("Rename\tCtrl+R", COMMAND_MENU_RENAME, nullptr, 0);
    const WindowRef self(this);
    for (WindowBase* w = parent; w && WindowBase::is_valid(w); w = w->parent) {
        // The owner and the windows above it can add options of their own, or answer true to deal
        // with the request themselves, in which case no menu opens.
        if (w->menu_option_context(this, o, context_menu))
            return;
        if (!self.alive())
            return;
    }
    if (context_menu.is_empty())
        return;
    hot_set(at);
    if (!self.alive())
        return;
    // hot_set may just have opened the submenu of the row, and there is room for one child only.
    if (child)
        child_close();
    if (!self.alive())
        return;
    // Remembered apart from hot, since hot_set refuses a disabled row, which can still be deleted
    // or renamed.
    context_target = at;
    Point screen(x, y);
    point_client_to_screen(screen);
    auto next = std::make_unique<MenuWindow>();
    MenuWindow* c = next.get();
    c->parent_menu = this;
    c->command_target = command_target;
    closed_children_.push_back(std::move(next));
    child = c;
    // Holds on_mouse_move back, so that the pointer on its way to the context menu does not make
    // another row hot and close it. child_close resets it.
    context_open = true;
    const uint32_t f = MENU_WINDOW_SUBMENU | MENU_WINDOW_CONTEXT | (menu_flags & MENU_WINDOW_ANCHOR_MONITOR);
    if (!c->open_at_point(parent, &context_menu, f, screen.x, screen.y)) {
        if (!self.alive())
            return;
        child = nullptr;
        context_open = false;
        return;
    }
    if (!self.alive())
        return;
    c->entered = true;
    c->hot_first();
    keys_follow();
}

void MenuWindow::on_mouse_move(int32_t x, int32_t y, uint32_t state)
{
    if (sliding || context_open || !menu || menu->count() == 0 || busy_command_get() != BUSY_NONE ||
        flag_test(WINDOW_BUSY))
        return;
    const Rect client(0, 0, window_rect.right - window_rect.left, window_rect.bottom - window_rect.top);
    // Inside the rename box the moves go the ordinary way to the box.
    if (rename_box_ && rename_box_->hit_test(x, y)) {
        WindowBase::on_mouse_move(x, y, state);
        return;
    }
    if (client.contains(Point(x, y))) {
        const int32_t at = option_at(x, y);
        // Leaving the arrow ends the automatic scrolling even while the button is still down.
        if (at != -2 && at != -3)
            auto_scroll_stop();
        if (at >= 0 && choosable(at) && at != hot) {
            // The pointer on a submenu's row takes the keys there too.
            if (parent_menu && is_live(parent_menu)) {
                entered = true;
                parent_menu->entered = true;
            }
            hot_set(at);
            keys_follow();
        }
        return;
    }
    // With the capture held, moves outside arrive here too and are offered to the parent menus and
    // the menu bar.
    Point screen(x, y);
    point_client_to_screen(screen);
    pointer_moved_screen(screen);
}

// Handles a pointer outside this menu: the nearest parent menu under it gets the hot option, and
// failing that the owner's menu bar is switched.
void MenuWindow::pointer_moved_screen(Point screen)
{
    const WindowRef self(this);
    for (MenuWindow* p = parent_menu; p && is_live(p); p = p->parent_menu) {
        if (p->hwnd && p->rect_get().contains(screen)) {
            Point c = screen;
            p->point_screen_to_client(c);
            const int32_t at = p->option_at(c.x, c.y);
            // This may close the very submenu that is running this method, so it returns right
            // afterwards without touching a member.
            if (at >= 0 && p->choosable(at) && at != p->hot && !p->context_open)
                p->hot_set(at);
            return;
        }
    }
    WindowBase* owner = parent;
    if (owner && WindowBase::is_valid(owner) && owner->menu_bar && (menu_flags & MENU_WINDOW_FROM_MENU_BAR)) {
        // The menu bar is asked in coordinates relative to the owner's window corner.
        Point w = screen;
        const Rect r = owner->rect_get();
        w.x -= r.left;
        w.y -= r.top;
        const int32_t item = owner->menu_bar_item_at(w);
        if (item >= 0 && item != owner->menu_bar_hot)
            menu_bar_switch(item);
    }
}

void MenuWindow::menu_bar_step(int32_t delta)
{
    WindowBase* owner = root()->parent;
    const int32_t n = owner && WindowBase::is_valid(owner) && owner->menu_bar ? owner->menu_bar->count() : 0;
    if (n < 1)
        return;
    // Wraps round: with 4 menus, one step right from 3 leads to 0 and one step left from 0 leads
    // to 3.
    int32_t i = owner->menu_bar_hot + delta;
    if (i < 0)
        i = n - 1;
    else if (i >= n)
        i = 0;
    menu_bar_switch(i);
}

void MenuWindow::menu_bar_switch(int32_t index)
{
    // The next menu-bar menu opens once this menu has gone: the owner runs
    // one popup at a time, so the popup operation posts its opening when
    // it returns, as the frame does when the pointer slides along an open
    // menu bar.
    MenuWindow* r = root();
    WindowBase* owner = r->parent;
    if (!owner || !WindowBase::is_valid(owner) || !owner->menu_bar || index < 0 || index >= owner->menu_bar->count())
        return;
    r->chosen = nullptr;
    // Both fields are set in the root before it closes, because popup_open reads them as soon as
    // its loop has ended.
    r->menu_bar_next = index;
    r->close();
}

void MenuWindow::on_mouse_leave()
{
    auto_scroll_stop();
    WindowBase::on_mouse_leave();
}

bool MenuWindow::on_wheel(int32_t, int32_t, double lines)
{
    // The wheel counts as handled even when there is nothing to scroll.
    if (sliding || !(menu_flags & MENU_WINDOW_SCROLLS))
        return true;
    scroll_to(scroll_offset + int32_t(lines * wheel_scroll_pixels(1.0)));
    return true;
}

// --- Timers and the slide ---

void MenuWindow::on_timer(int32_t id)
{
    switch (id) {
    case TIMER_MENU_AUTO_SCROLL:
        // Scrolls by moving the hot option, and hot_visible then pulls the rows along. At the end
        // of the menu hot_move finds nothing further and the timer simply idles until the release.
        if (menu_flags & MENU_WINDOW_SCROLLING_UP)
            hot_move(-1);
        else if (menu_flags & MENU_WINDOW_SCROLLING_DOWN)
            hot_move(1);
        else
            timer_kill(TIMER_MENU_AUTO_SCROLL);
        return;
    case TIMER_MENU_SLIDE:
        slide_step();
        return;
    case TIMER_MENU_FOCUS_FRAME:
        // Redraws the hot row while its dotted frame marches. The timer ends itself when a submenu
        // is entered or nothing is hot; hot_set and child_close start it again.
        if (innermost_entered() && hot >= 0) {
            if (Pen::marching_due())
                row_invalidate(hot);
        } else {
            timer_kill(TIMER_MENU_FOCUS_FRAME);
        }
        return;
    default:
        WindowBase::on_timer(id);
    }
}

void MenuWindow::slide_step()
{
    if (!sliding)
        return;
    // The unsigned difference stays right when the tick count wraps round to 0 between the start
    // and now.
    const double p = double(uint32_t(now() - slide_start)) / double(MENU_SLIDE_MS);
    if (p >= 1.0) {
        slide_end();
        return;
    }
    const int32_t h = window_rect.bottom - window_rect.top + 1;
    // An S-shaped curve, slow at both ends. Halfway, p = 0.5 gives e = 1 and s = 0.5, and a menu
    // 200 high hides int(0.4545 * 200) = 90 pixels. A menu higher than 10 pixels keeps at least 10
    // in view.
    const double e = std::exp(12.0 * p - 6.0);
    const double s = e / (e + 1.0);
    slide_hidden = std::min(int32_t((0.9090909091 - 0.909090909 * s) * h), std::max(0, h - 10));
    slide_hidden = std::max(0, slide_hidden);
    Rect r = window_rect;
    // The edge next to the anchor stands still: growing upwards the bottom is fixed and the top
    // moves, otherwise the other way round.
    if (slide_direction == 1)
        r.top += slide_hidden;
    else
        r.bottom -= slide_hidden;
    if (hwnd) {
        pf_set_window_pos(hwnd, PF_HWND_TOPMOST, r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1,
                          PF_SWP_NOACTIVATE);
        invalidate();
    }
}

void MenuWindow::slide_end()
{
    if (!sliding)
        return;
    // Cleared before the full size is set, so that input and painting from here on see a menu that
    // is fully open. Keys call this too, to cut the slide short.
    sliding = false;
    slide_hidden = 0;
    timer_kill(TIMER_MENU_SLIDE);
    if (hwnd) {
        const Rect& r = window_rect;
        pf_set_window_pos(hwnd, PF_HWND_TOPMOST, r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1,
                          PF_SWP_NOACTIVATE);
        invalidate();
        command_post(uint32_t(COMMAND_MENU_HOT_AT_POINTER));
    }
    // The parent menu gets the same request, as the pointer may be resting on one of its rows.
    if (parent_menu && is_live(parent_menu))
        parent_menu->command_post(uint32_t(COMMAND_MENU_HOT_AT_POINTER));
}

// --- Painting ---

void MenuWindow::own_background_paint(DeviceContext&) {}

void MenuWindow::client_paint(DeviceContext& dc, const Rect& area)
{
    if (!menu || !Menu::is_valid(menu))
        return;
    const int32_t w = window_rect.right - window_rect.left + 1;
    const int32_t h = window_rect.bottom - window_rect.top + 1;
    // While sliding the menu shows its lower (or upper) part.
    const int32_t shift = sliding && slide_direction == 1 ? -slide_hidden : 0;
    const Point origin_before = dc.window_origin_get();
    if (shift)
        dc.window_origin_set(Point(origin_before.x, origin_before.y - shift));
    const Rect whole(0, 0, w - 1, h - 1);
    const int fw = frame_width();
    // A skin need not supply this surface; a missing one is skipped, as with the gutter and the
    // arrow buttons further down.
    const Surface* back = skin_element_get(SKIN_MENU_BACKGROUND);
    const uint32_t border = skin_color_get(SKIN_MENU_BORDER).value & 0xFFFFFF;
    if (back)
        dc.surface_paint_bordered(*back, setting_get_int(SETTING_ID_MENU_BORDER_TYPE), border, fw,
                                  setting_get_bool(SETTING_ID_BLACK_MENU_EDGE) ? FRAME_BLACK_EDGE : 0, whole);
    const Rect content = content_area();
    const bool gutter = icon_column > 0 && setting_get_bool(SETTING_ID_MENU_GUTTER);
    if (gutter) {
        if (const Surface* g = skin_element_get(SKIN_MENU_GUTTER))
            dc.surface_paint(Rect(content.left, content.top, content.left + icon_column - 1, content.bottom), *g, 0,
                             1.0);
    }
    const bool scrolls = (menu_flags & MENU_WINDOW_SCROLLS) != 0;
    if (scrolls) {
        const int32_t ah = scroll_arrow_height();
        const Surface* button = skin_element_get(SKIN_BUTTON_BACKGROUND);
        const uint32_t text = skin_color_get(SKIN_BUTTON_TEXT).value & 0xFFFFFF;
        const Rect top(content.left, content.top, content.right, content.top + ah - 1);
        const Rect bottom(content.left, content.bottom - ah + 1, content.right, content.bottom);
        // The arrow whose automatic scrolling runs is drawn pressed.
        auto pressed = [this](uint32_t bit) {
            return GLYPH_SQUARE | ((menu_flags & bit) ? GLYPH_PRESSED | FRAME_SUNKEN : 0u);
        };
        if (button) {
            dc.glyph_on_surface_draw(k_glyph_scroll_up, text, *button, 1,
                                     pressed(MENU_WINDOW_SCROLLING_UP), 0.25f, top, 1.0);
            dc.glyph_on_surface_draw(k_glyph_scroll_down, text, *button, 1,
                                     pressed(MENU_WINDOW_SCROLLING_DOWN), 0.25f, bottom, 1.0);
        }
        // A row that is only partly scrolled in would otherwise be painted over the arrows. The
        // clip is popped again after the rows.
        dc.clip_push_rect(Rect(content.left, rows_top(), content.right, rows_bottom()));
    }
    const double zoom = menu->font_scale > 0 ? menu->font_scale : 1.0;
    // The same zoom as in measure(), so that the texts fit the widths worked out there.
    FontData* font = dc.font_push_menu(zoom);
    dc.background_mode_set(true);
    for (int i = 0; i < menu->count(); ++i) {
        Rect row;
        if (!option_rect(i, row))
            continue;
        if (row.bottom < area.top + shift || row.top > area.bottom + shift)
            continue;
        if (scrolls && (row.bottom < rows_top() || row.top > rows_bottom()))
            continue;
        paint_row(dc, i, row, gutter);
    }
    if (font)
        dc.font_pop();
    if (scrolls)
        dc.clip_pop();
    if (shift)
        dc.window_origin_set(origin_before);
}

// Paints one row from left to right in the columns measure() allowed for: swatch, check and icon,
// then the label, the shortcut and the submenu arrow. A change to a column here needs the same
// change there.
void MenuWindow::paint_row(DeviceContext& dc, int32_t index, const Rect& row, bool gutter)
{
    MenuOption* o = menu->at(index);
    const uint32_t menu_text = skin_color_get(SKIN_MENU_TEXT).value & 0xFFFFFF;
    if (o->is_separator()) {
        const int32_t y = (row.top + row.bottom) / 2;
        const int pen = std::max(1, row_height / 10);
        // The line is centred on the row: a thickness of 2 covers y - 1 and y.
        for (int k = 0; k < pen; ++k)
            dc.line_draw_color(row.left + separator_line, y + k - pen / 2, row.right - separator_line,
                               y + k - pen / 2, menu_text);
        return;
    }
    uint32_t text_colour = (o->flags & MENU_DISABLED) ? skin_color_get(SKIN_MENU_TEXT_DISABLED).value & 0xFFFFFF
                                                      : menu_text;
    if (index == hot) {
        // The text takes the highlight colour only when the highlight surface is really painted;
        // without it the ordinary colour stays and remains readable on the menu background.
        if (const Surface* hl = skin_element_get(SKIN_HIGHLIGHT2_BACKGROUND)) {
            dc.surface_paint(row, *hl, 0, 1.0);
            text_colour = skin_color_get(SKIN_HIGHLIGHT2_TEXT).value & 0xFFFFFF;
        }
        hot_rect = row;
        // The hot row stays highlighted in the parent menus too, but the dotted frame marks the
        // one menu that has the keys.
        if (innermost_entered()) {
            Pen pen;
            if (pen.create_dotted(text_colour, &dc))
                dc.rect_outline(row, pen);
        }
    }
    const int32_t col = row.left;
    if (icon_column > 0 && !((o->flags & MENU_NO_ICON_COLUMN) && !gutter)) {
        Rect cell(col, row.top, col + row_height - 1, row.bottom);
        cell.deflate(std::max(1, row_height / 5));
        if ((o->swatch >> 24) == 0) {
            Rect s(col, row.top, col + icon_column - 1, row.bottom);
            s.deflate(std::max(1, row_height / 6));
            dc.ellipse_fill(s, o->swatch);
        }
        const bool checks = (o->flags & MENU_CHECKABLE) || o->value != MENU_NO_VALUE;
        if (checks) {
            const uint32_t shape = o->checked_get() ? SHAPE_CHECKED : 0u;
            // An option with a value is one of a group and gets a radio button; one that is merely
            // checkable gets a check box.
            if (o->value != MENU_NO_VALUE)
                dc.radio_button_draw(skin_color_get(SKIN_RADIO_INTERIOR).value & 0xFFFFFF,
                                     skin_color_get(SKIN_RADIO_CHECKMARK).value & 0xFFFFFF, shape, cell);
            else
                dc.check_box_draw(skin_color_get(SKIN_CHECKMARK_BG).value & 0xFFFFFF,
                                  skin_color_get(SKIN_CHECKMARK_FG).value & 0xFFFFFF, shape, cell);
        }
        if ((o->icon || o->glyph > 0) && !setting_get_bool(SETTING_ID_DISABLE_MENU_ICONS)) {
            Rect g = cell;
            // In a two-column menu the icon moves one row height to the right of the check.
            // Otherwise it sits in the same cell, which no check occupies then.
            if (checks && (menu_flags & MENU_WINDOW_TWO_COLUMNS))
                g.offset_xy(row_height, 0);
            if (o->icon) {
                // Greyed for a disabled option.
                const uint32_t draw = 1u | ((o->flags & MENU_DISABLED) ? 4u : 0u);
                dc.icon_draw(*o->icon, g, draw, setting_get_int(SETTING_ID_CONTROL_ICON_QUALITY), 1.0);
            } else {
                glyph_draw(dc, o->glyph, g, text_colour);
            }
        }
    }
    int32_t x = row.left + row_margin_x;
    if (!(o->flags & MENU_NO_ICON_COLUMN))
        x += icon_column;
    else if (gutter)
        x += row_height;
    const String shown = o->display_text_w();
    const char16_t* t = shown.data ? shown.data_w() : u"";
    const int32_t units = shown.length / 2;
    // shortcut_pos is the index just after the separating character: in "Open\tDel" it is 5, so
    // the label is the 4 units before the tab and the shortcut starts at unit 5.
    const int32_t end = o->shortcut_pos > 0 ? std::min(units, o->shortcut_pos - 1) : units;
    const bool italic = (o->flags & MENU_ITALIC) != 0;
    if (italic)
        dc.font_push_menu_italic(menu->font_scale > 0 ? menu->font_scale : 1.0);
    dc.text_color_set(text_colour);
    const Rect text_row(x, row.top, row.right - row_margin_x, row.bottom);
    // key_pos is the index of the key itself. In "Save &As" it is 6: the 5 units before the "&"
    // are drawn, then the 2 units from "A" on, starting where the first part ended.
    if (o->key_pos > 0 && o->key_pos <= end) {
        // The key's "&" is not drawn; the key is underlined.
        const int32_t amp = o->key_pos - 1;
        dc.text_draw_w(text_row, t, TEXT_VCENTRE, amp);
        const int32_t kx = x + dc.text_width_w(t, amp);
        const int32_t rest = end - o->key_pos;
        dc.text_draw_w(Rect(kx, row.top, text_row.right, row.bottom), t + o->key_pos, TEXT_VCENTRE, rest);
        if (o->access_key && o->key_pos < end) {
            const int32_t kw = dc.text_width_w(t + o->key_pos, 1);
            FontData* f = dc.font_data_get();
            // The underline sits near the foot of the centred text: for a row from 0 to 19 and a
            // font height of 16 it is 9 + 8 - 1 = 16.
            const int32_t base = (row.top + row.bottom) / 2 + (f ? f->height / 2 : row_height / 2) - 1;
            dc.line_draw_color(kx, base, kx + kw - 1, base, text_colour);
        }
    } else {
        dc.text_draw_w(text_row, t, TEXT_VCENTRE, end);
    }
    if (italic)
        dc.font_pop();
    if (o->shortcut_pos > 0 && o->shortcut_pos <= units && !(menu_flags & MENU_WINDOW_NO_SHORTCUTS)) {
        dc.font_push_menu_italic(menu->font_scale > 0 ? menu->font_scale : 1.0);
        // Shortcuts end at the right margin, less the square kept free for the submenu arrow.
        const int32_t right = row.right - row_margin_x - (o->submenu ? row_height : 0);
        dc.text_draw_w(Rect(x, row.top, right, row.bottom), t + o->shortcut_pos, TEXT_VCENTRE | TEXT_RIGHT,
                       units - o->shortcut_pos);
        dc.font_pop();
    }
    if (o->submenu) {
        Rect a(row.right - row_height + 1, row.top, row.right, row.bottom);
        a.deflate(std::max(1, int(0.2 * row_height)));
        const int32_t glyph = setting_get_int(SETTING_ID_BA_SUBMENU);
        // A setting outside the known glyphs falls back to a plain arrow, so a submenu row has its
        // mark in either case.
        if (glyph >= GLYPH_FIRST && glyph <= GLYPH_LAST)
            glyph_draw(dc, glyph, a, text_colour);
        else
            dc.arrow_draw(a, 2, 0x1, text_colour, text_colour);
    }
}

} // namespace kx
