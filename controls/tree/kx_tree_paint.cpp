// The tree's painting: furler boxes, linkage lines, selection and hover,
// icons and labels; the linkage fade; the tip for a cut-off label.

#include "controls/tree/kx_tree.h"

#include "draw/kx_device_context.h"
#include "draw/kx_font.h"
#include "draw/kx_skin.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/time/kx_ticks.h"
#include "window/kx_icon.h"
#include "window/kx_window_base.h"

#include <algorithm>

namespace kx {

namespace {

// Skin colour index for the inside of a furler box; paint_row mixes it with the background by the
// current fade factor.
constexpr int k_furler_background_element = 75;

// The branch's style bits are added to the tree's, so a branch can add a style but not take one
// away. The clamp keeps extreme factors drawable: size 9 with factor 0.1 would be 0.9 and becomes
// 2.0.
FontDescriptor label_font(const FontDescriptor& tree_font, const TreeControlBranch& b)
{
    FontDescriptor f = tree_font;
    f.style |= b.font_style;
    f.size = std::clamp(f.size * b.size_factor, 2.0, 200.0);
    return f;
}

// A dotted hairline frame: every other pixel of the outline.
void dotted_frame(DeviceContext& dc, const Rect& r, uint32_t colour)
{
    // The rectangle's edges are inclusive and both opposite sides are dotted in one pass: left 10
    // and right 15 sets pixels 10, 12 and 14 of the top and bottom edges.
    for (int x = r.left; x <= r.right; x += 2) {
        dc.pixel_set(x, r.top, colour);
        dc.pixel_set(x, r.bottom, colour);
    }
    for (int y = r.top; y <= r.bottom; y += 2) {
        dc.pixel_set(r.left, y, colour);
        dc.pixel_set(r.right, y, colour);
    }
}

} // namespace

// Mode 2 draws the lines whatever the user setting, mode 1 follows the setting, and other values
// turn them off.
bool TreeControl::linkage_lines_on() const
{
    return linkage_mode == 2 || (linkage_mode == 1 && setting_get_bool(SETTING_ID_TREE_DRAW_LINKAGE));
}

// Mode 2 fades only while the hide-linkage setting is on, mode 3 regardless of it; other modes
// stay in a resting state. With neither lines nor furler boxes there is nothing to fade.
bool TreeControl::fade_possible() const
{
    if (linkage_fade_mode == 2 && !setting_get_bool(SETTING_ID_TREE_HIDE_LINKAGE))
        return false;
    if (linkage_fade_mode != 2 && linkage_fade_mode != 3)
        return false;
    return linkage_lines_on() || collapsable;
}

// Goes straight to a resting state without animating. A fade request still pending from before is
// dropped by the next timer_tick, which finds the state already shown or hidden.
void TreeControl::linkage_fade_mode_set(uint32_t mode)
{
    linkage_fade_mode = mode;
    const bool over = flag_test(CONTROL_MOUSE_OVER);
    switch (mode) {
    case 0:
        fade_state = TREE_FADE_HIDDEN;
        break;
    case 1:
        fade_state = TREE_FADE_SHOWN;
        break;
    case 2:
        // With the setting off the linkage stays shown, and fade_possible then keeps mouse_enter
        // and mouse_leave from changing that.
        fade_state = (over || !setting_get_bool(SETTING_ID_TREE_HIDE_LINKAGE)) ? TREE_FADE_SHOWN : TREE_FADE_HIDDEN;
        break;
    default:
        fade_state = over ? TREE_FADE_SHOWN : TREE_FADE_HIDDEN;
        break;
    }
    invalidate();
}

// Linear progress of the running fade, 0 for invisible and 1 for full strength, also stored in the
// fade member. Both resting states give 1, the hidden one too, so a caller must check fade_state
// to know whether anything shows.
double TreeControl::fade_factor_now()
{
    double f = 1.0;
    const double elapsed = double(ticks_since(fade_start));
    if (fade_state == TREE_FADE_IN)
        f = elapsed / TREE_FADE_IN_MS;
    else if (fade_state == TREE_FADE_OUT)
        f = 1.0 - elapsed / TREE_FADE_OUT_MS;
    // A late tick or paint can come after the fade's duration has passed, which would carry the
    // factor beyond 0 or 1.
    f = std::clamp(f, 0.0, 1.0);
    fade = float(f);
    return f;
}

void TreeControl::mouse_enter(int x, int y, uint32_t flags)
{
    Control::mouse_enter(x, y, flags);
    // A press or first click from before the pointer left must not pair up with one made after it
    // returns.
    pressed = first_click = nullptr;
    if (fade_state == TREE_FADE_SHOWN || fade_state == TREE_FADE_IN || !fade_possible())
        return;
    const uint32_t now = tick_count();
    // Entering during a fade-out turns it round without a jump: the start is back-dated so the
    // fade-in begins at the present strength. At factor 0.4 it is set 0.4 of TREE_FADE_IN_MS
    // before now. The factor must be read before fade_state changes, as the state selects the
    // formula.
    if (fade_state == TREE_FADE_OUT)
        fade_start = now - uint32_t(double(fade_factor_now()) * TREE_FADE_IN_MS + 0.5);
    else
        fade_start = now;
    fade_state = TREE_FADE_IN;
    // The fade request keeps timer_tick repainting; the mouse watch lets it notice a pointer that
    // goes away without mouse_leave being called.
    window_requests_add(TREE_REQUEST_FADE | TREE_REQUEST_MOUSE_WATCH);
    invalidate();
}

void TreeControl::mouse_leave()
{
    Control::mouse_leave();
    slow_click = nullptr;
    hot_set_branch(nullptr);
    if (fade_state == TREE_FADE_HIDDEN || fade_state == TREE_FADE_OUT || !fade_possible())
        return;
    const uint32_t now = tick_count();
    // The mirror of the reversal in mouse_enter: at factor 0.3 the start goes back by 0.7 of
    // TREE_FADE_OUT_MS, so the fade-out continues from 1 - 0.7 = 0.3.
    if (fade_state == TREE_FADE_IN)
        fade_start = now - uint32_t((1.0 - fade_factor_now()) * TREE_FADE_OUT_MS + 0.5);
    else
        fade_start = now;
    fade_state = TREE_FADE_OUT;
    window_requests_add(TREE_REQUEST_FADE);
    invalidate();
}

// Works from one snapshot of the requests. A fade request that mouse_leave adds during this tick
// is therefore first served on the next one, and input_tick sees the requests as they stood on
// entry.
void TreeControl::timer_tick()
{
    const uint32_t requests = window_requests_get();
    if (requests & TREE_REQUEST_MOUSE_WATCH) {
        if (fade_state == TREE_FADE_HIDDEN)
            window_requests_remove(TREE_REQUEST_MOUSE_WATCH);
        else if (!is_under_mouse()) {
            // The pointer left without a leave reaching the tree (it left
            // the window too): leave now, the hover mark with it, so the
            // next move over the tree is an entry again.
            if (!mouse_leave_all())
                mouse_leave();
            window_requests_remove(TREE_REQUEST_MOUSE_WATCH);
        }
    }
    if (requests & TREE_REQUEST_FADE) {
        // Repaints before testing for the end, so the tick that finishes a fade also gets the
        // resting state painted.
        invalidate();
        const uint32_t elapsed = ticks_since(fade_start);
        if (fade_state == TREE_FADE_IN && elapsed >= TREE_FADE_IN_MS) {
            fade_state = TREE_FADE_SHOWN;
            window_requests_remove(TREE_REQUEST_FADE);
        } else if (fade_state == TREE_FADE_OUT && elapsed >= TREE_FADE_OUT_MS) {
            fade_state = TREE_FADE_HIDDEN;
            window_requests_remove(TREE_REQUEST_FADE);
        } else if (fade_state == TREE_FADE_SHOWN || fade_state == TREE_FADE_HIDDEN) {
            window_requests_remove(TREE_REQUEST_FADE);
        }
    }
    input_tick(requests);
}

// Layout must succeed first, since painting reads the row rectangles. The tree's font stays pushed
// while the branches are painted; labels without a font of their own rely on it being current.
void TreeControl::paint(DeviceContext& dc)
{
    if (!layout_update(&dc, TREE_LAYOUT_NO_SCROLL))
        return;
    FontData* fd = dc.font_push(tree_font(), true);
    if (!fd)
        return;
    const Rect in = inner_rect();
    const int caption_h = ControlCaption::height_get(*this);
    if (caption_h > 0 && text.length > 0)
        ControlCaption::paint(dc, Rect(in.left, in.top, in.right, in.top + caption_h - 1), border_width_get(),
                              focus_shade_get());
    paint_background(dc);
    Rect clip;
    // The band is the vertical overlap of the view and the area to be repainted; rows and subtrees
    // outside it are skipped.
    int band_top = view.top, band_bottom = view.bottom;
    if (dc.clip_box_get(clip)) {
        band_top = std::max(band_top, clip.top);
        band_bottom = std::min(band_bottom, clip.bottom);
    }
    // A row scrolled partly out of view would otherwise paint past the view's edges.
    dc.clip_push_rect(view);
    branches_paint(dc, origin_get(), band_top, band_bottom);
    dc.clip_pop();
    dc.font_pop();
}

// Sets up the state that paint_row and paint_branch read: origin, colours, fade factor and whether
// linkage shows. Row rectangles are stored without the origin, which is added at each use. The
// caller must have laid out the tree and pushed its font.
void TreeControl::branches_paint(DeviceContext& dc, Point origin, int band_top, int band_bottom)
{
    paint_origin = origin;
    text_colour = skin_color_get(int(skin_text_index())).value & 0xFFFFFF;
    background_colour = skin_color_get(int(skin_background_index())).value & 0xFFFFFF;
    const uint32_t previous_text = dc.text_color_get();
    dc.text_color_set(text_colour);
    double factor = 1.0;
    if (printing)
        fade = 1.0f; // the paper shows the linkage whole, whatever the fade
    else if (fade_state == TREE_FADE_IN || fade_state == TREE_FADE_OUT)
        factor = fade_factor_now();
    else
        fade = 1.0f;
    painted_factor = factor;
    // The linkage fades by colour, mixed between background and text, not by transparency.
    linkage_colour = Color::mix(Color(background_colour), Color(text_colour), factor).value & 0xFFFFFF;
    // The hidden state has to be tested here because its factor is 1, which would otherwise draw
    // the linkage at full strength.
    linkage_shown = (printing || fade_state != TREE_FADE_HIDDEN) && (linkage_lines_on() || collapsable);
    dc.background_mode_set(true);
    for (int i = 0; i < main.count(); ++i) {
        TreeControlBranch* b = main.at(i);
        if (!b->is_shown())
            continue;
        // offspring_height spans the whole subtree, so one test can skip a top-level branch with
        // everything under it: top 100 and height 50 end at 150, above a band that starts at 160.
        const int top = b->row_rect.top - b->space_above_px + origin.y;
        if (top > band_bottom || top + b->offspring_height < band_top)
            continue;
        // The -1 is a placeholder: paint_row uses the parent's line position only for a branch
        // that has a parent.
        paint_branch(dc, b, -1, band_top, band_bottom);
    }
    dc.text_color_set(previous_text);
}

// Hands back line_x and line_top even when the row itself lies outside the band, because the
// vertical line to its children may still cross the band.
void TreeControl::paint_row(DeviceContext& dc, TreeControlBranch* b, int parent_line_x, int band_top,
                            int band_bottom, int& line_x, int& line_top)
{
    const bool draw_linkage = linkage_shown || printing;
    const bool lines_on = linkage_lines_on();
    Rect row = b->row_rect;
    row.left += paint_origin.x;
    row.right += paint_origin.x;
    row.top += paint_origin.y;
    row.bottom += paint_origin.y;
    const int middle = (row.top + row.bottom) / 2;
    // The furler slot is centred on the row, then shrunk by the margin. For a row from 100 to 119
    // the middle is 109; with size 16 and margin 3 the box runs from 104 to 113, and its vertical
    // line starts at 114.
    Rect box(row.left, middle - m_furler_size / 2, row.left + m_furler_size - 1, middle - m_furler_size / 2 + m_furler_size - 1);
    box.left += m_furler_margin;
    box.top += m_furler_margin;
    box.right -= m_furler_margin;
    box.bottom -= m_furler_margin;
    // With boxes the line hangs from the box's centre. Without them it steps right by one text
    // height per level: at height 16 and row left 0, a root's line is at 8, its child's at 24.
    if (collapsable)
        line_x = (box.left + box.right) / 2;
    else if (!b->parent)
        line_x = row.left + m_text_height / 2;
    else
        line_x = parent_line_x + m_text_height;
    line_top = collapsable ? box.bottom + 1 : row.bottom + 1;
    const int lw = std::max(1, m_line_width);

    const bool has_kids = b->has_children();
    // TREE_ALL_FURLERS gives childless branches a box too, unless the branch is flagged childless.
    // A root gets a box in any collapsable tree, but it stays empty when the root has no children
    // and is not forced.
    const bool forced = (options & TREE_ALL_FURLERS) && !(b->flags & TREE_BRANCH_CHILDLESS);
    const bool has_box = collapsable && (has_kids || forced || !b->parent);

    if (row.bottom >= band_top && row.top <= band_bottom) {
        // Horizontal linkage from the parent's line to the box (or to where
        // the box would be).
        if (draw_linkage && b->parent && lines_on) {
            // Without a box the line runs on through the empty furler slot up to the label.
            const int end = has_box ? box.left - 1 : row.left + m_furler_size - 1;
            if (end >= parent_line_x)
                dc.rect_fill(Rect(parent_line_x, middle, std::max(parent_line_x, end), middle + lw - 1), linkage_colour);
        }
        int x = row.left;
        if (collapsable) {
            if (has_box && draw_linkage) {
                const bool focus_no_fill = flag_test(CONTROL_FOCUSED) && setting_get_bool(SETTING_ID_SEPARATE_FOCUS);
                if (!printing && !flag_test(CONTROL_TRANSPARENT) && !focus_no_fill) {
                    const Color fill = Color::mix(Color(background_colour), skin_color_get(k_furler_background_element),
                                                  painted_factor);
                    dc.rect_fill(box, fill.value & 0xFFFFFF);
                }
                dc.rect_fill(Rect(box.left, box.top, box.right, box.top + lw - 1), linkage_colour);
                dc.rect_fill(Rect(box.left, box.bottom - lw + 1, box.right, box.bottom), linkage_colour);
                dc.rect_fill(Rect(box.left, box.top, box.left + lw - 1, box.bottom), linkage_colour);
                dc.rect_fill(Rect(box.right - lw + 1, box.top, box.right, box.bottom), linkage_colour);
                if (has_kids || forced) {
                    // The sign keeps one line width of space inside the frame. Subtracting (lw -
                    // 1) / 2 centres a thick bar: with lw 3 and centre 109 it covers 108 to 110.
                    const int inset = 2 * lw;
                    const int cy = (box.top + box.bottom) / 2 - (lw - 1) / 2;
                    const int cx = (box.left + box.right) / 2 - (lw - 1) / 2;
                    dc.rect_fill(Rect(box.left + inset, cy, box.right - inset, cy + lw - 1), linkage_colour);
                    // The horizontal bar alone is a minus, for an unfurled branch; this bar makes
                    // it a plus, for a furled branch or a forced box without children.
                    if (!b->is_unfurled() || (forced && !has_kids))
                        dc.rect_fill(Rect(cx, box.top + inset, cx + lw - 1, box.bottom - inset), linkage_colour);
                }
            }
            x += m_furler_size;
        }
        Rect label(x, row.top, row.right, row.bottom);
        // A non-zero top byte means the branch has no colour of its own and takes the tree's text
        // colour.
        uint32_t colour = (b->colour >> 24) ? text_colour : (b->colour & 0xFFFFFF);
        if (b == selected) {
            const uint32_t selection_text = skin_color_get(SKIN_HIGHLIGHT_TEXT).value & 0xFFFFFF;
            // While any branch is hot the selection gives up its focus frame, so only the hot
            // branch is framed.
            const bool focused = flag_test(CONTROL_FOCUSED) && !hot;
            if (const Surface* s = skin_element_get(SKIN_HIGHLIGHT_BACKGROUND))
                dc.surface_paint(label, *s, 0, 1.0);
            else
                dc.rect_fill(label, skin_color_get(SKIN_HIGHLIGHT_BACKGROUND).value & 0xFFFFFF);
            if (focused)
                dotted_frame(dc, label, selection_text);
            colour = selection_text;
        }
        if (b == hot && !printing)
            dotted_frame(dc, label, (b->colour >> 24) ? text_colour : (b->colour & 0xFFFFFF));
        if (show_icons && b->icon) {
            // The icon scales with the branch's text height, rounded and at least one pixel:
            // height 15 and scale 1.5 give 23.
            const int icon_size = std::max(1, int(b->text_height * double(b->icon_scale) + 0.5));
            const int top = row.top + (row.bottom - row.top + 1 - icon_size) / 2;
            Rect ir(x + m_label_padding.left, top, x + m_label_padding.left + icon_size - 1, top + icon_size - 1);
            // An icon with an alpha channel or a see-through colour is
            // blended over the row.
            dc.icon_draw_blended(*b->icon, ir, DRAW_TRANSPARENT, 1.0);
            x += icon_size + m_icon_gap;
        }
        // Recorded with the origin applied, as painted; label_tip_get compares it with the view to
        // find cut-off labels.
        b->label_rect = Rect(x, row.top, row.right, row.bottom);
        const std::u16string text = b->label_get();
        const bool own_font = b->font_style != 0 || b->size_factor != 1.0;
        FontData* fd = own_font ? dc.font_push(label_font(tree_font(), *b), true) : dc.font_data_get();
        // Centres the text, then lifts it by a third of the font's internal leading. In a row from
        // 100 to 119, text 16 high starts at 102, or at 101 with a leading of 3.
        int ty = row.top + (row.bottom - b->text_height - row.top + 1) / 2;
        if (fd)
            ty -= fd->internal_leading / 3;
        dc.text_color_set(colour);
        dc.clip_push_rect(b->label_rect);
        dc.text_out_at(x + m_label_padding.left, ty, text.data(), int(text.size()));
        dc.clip_pop();
        dc.text_color_set(text_colour);
        if (own_font)
            dc.font_pop();
    }
}

// Returns the height walked: the branch's row plus the offspring painted or passed above the band.
// Children below the band are not counted, so it can be less than offspring_height.
int TreeControl::paint_branch(DeviceContext& dc, TreeControlBranch* top_branch, int parent_line_x, int band_top,
                              int band_bottom)
{
    if (!top_branch->is_shown())
        return 0;
    const bool draw_linkage = linkage_shown || printing;
    const bool lines_on = linkage_lines_on();
    // Depth first with a stack of open branches in place of recursion, so
    // a chain thousands of levels deep paints without growing the call
    // stack. Each open branch has painted its row and walks its children.
    struct Open {
        TreeControlBranch* b = nullptr;
        int line_x = 0;
        int line_top = 0;       // where its vertical line starts
        int used = 0;           // the height of its row and of the offspring passed
        // INT32_MIN means no shown child has been met, in which case no vertical line is drawn.
        int last_middle = INT32_MIN;
        int next = 0;           // the child to look at next
        bool walking = false;   // unfurled with children
        TreeControlBranch* child = nullptr; // the child being painted
    };
    std::vector<Open> open;
    auto push = [&](TreeControlBranch* b, int from_line_x) {
        Open o;
        o.b = b;
        paint_row(dc, b, from_line_x, band_top, band_bottom, o.line_x, o.line_top);
        o.used = b->space_above_px + b->row_height + m_row_gap;
        o.walking = b->is_unfurled() && b->has_children();
        open.push_back(o);
    };
    push(top_branch, parent_line_x);
    int finished_used = 0;
    while (true) {
        Open& o = open.back();
        if (o.child) {
            // Back from the child with its offspring.
            o.used += finished_used;
            // The maximum is needed because alphabetized children can come in an order other than
            // top to bottom, and the line must reach the lowest.
            o.last_middle = std::max(o.last_middle, (o.child->row_rect.top + o.child->row_rect.bottom) / 2 + paint_origin.y);
            o.child = nullptr;
        }
        TreeControlBranch* descend = nullptr;
        if (o.walking) {
            TreeBranchTable& kids = *o.b->children;
            while (o.next < kids.count()) {
                TreeControlBranch* c = kids.at(o.next++);
                if (!c->is_shown())
                    continue;
                if (c->row_rect.top + paint_origin.y > band_bottom) {
                    // The line to this child leaves the band, so it is drawn to the band's bottom
                    // edge.
                    o.last_middle = std::max(o.last_middle, band_bottom);
                    // Alphabetized children are drawn in another order than
                    // the table's: the rest must still be looked at.
                    if (o.b->flags & TREE_BRANCH_ALPHABETIZE)
                        continue;
                    o.next = kids.count();
                    break;
                }
                // A child whose rows all lie above the band is passed over
                // whole, so a paint costs the rows it shows, not the tree.
                if (c->row_rect.top - c->space_above_px + c->offspring_height + paint_origin.y < band_top) {
                    o.used += c->offspring_height;
                    o.last_middle = std::max(o.last_middle, (c->row_rect.top + c->row_rect.bottom) / 2 + paint_origin.y);
                    continue;
                }
                descend = c;
                break;
            }
        }
        if (descend) {
            // Must be set before the push, which can reallocate the stack and leave o dangling. On
            // the way back it tells the loop to add the child's height and middle.
            o.child = descend;
            const int from = o.line_x;
            push(descend, from); // o may move here
            continue;
        }
        // Every child is done: the vertical line down to the last one.
        if (o.walking && o.last_middle != INT32_MIN && draw_linkage && lines_on) {
            // Only the part inside the band is filled: a line from 114 to 300 in a band from 150
            // to 250 is drawn from 150 to 250. If the last child's middle lies above the band,
            // nothing is drawn.
            const int top = std::max(o.line_top, band_top);
            const int bottom = std::min(o.last_middle, band_bottom);
            if (bottom >= top)
                dc.rect_fill(Rect(o.line_x, top, o.line_x + std::max(1, m_line_width) - 1, bottom), linkage_colour);
        }
        // Copied out before the pop destroys o; the parent adds it to its own height on the next
        // turn.
        finished_used = o.used;
        open.pop_back();
        if (open.empty())
            return finished_used;
    }
}

// Gives a tip only for a label that sticks out of the view on at least one side, and none while
// rename_guard is set.
bool TreeControl::label_tip_get(Point p, TreeLabelTip& out)
{
    if (rename_guard)
        return false;
    TreeControlBranch* b = branch_at(p, true);
    if (!b)
        return false;
    const Rect& l = b->label_rect;
    if (l.left >= view.left && l.right <= view.right && l.top >= view.top && l.bottom <= view.bottom)
        return false;
    out.text = b->label_get();
    out.rect = l;
    // Keeps the tip from starting left of the view when the tree is scrolled sideways: a label
    // from -20 to 180 in a view starting at 4 gives 4 to 180.
    if (out.rect.left < view.left)
        out.rect.left = view.left;
    out.height = b->icon_scale > 1.0f ? l.bottom - l.top + 1 : 0;
    return true;
}

// Returns false on every path; the result is handed over through the tip's text and anchor, which
// are left untouched when no cut-off label is under the cursor.
bool TreeControl::balloon_tip_hook(BalloonTip& tip)
{
    WindowBase* w = window_nearest();
    if (!w)
        return false;
    Point p;
    if (!w->cursor_position_get(p))
        return false;
    TreeLabelTip label;
    if (!label_tip_get(p, label))
        return false;
    tip.text.clear();
    tip.text.append_cstr_w(u"\uFEFF");
    tip.text.append_cstr_w(label.text.c_str(), int(label.text.size()));
    // The label's rectangle is in client coordinates, while the anchor is given in screen
    // coordinates.
    Rect r = label.rect;
    w->rect_client_to_screen(r);
    tip.anchor = r;
    return false;
}

} // namespace kx
