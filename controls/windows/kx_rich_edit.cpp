// The rich-edit control: RTF shown through the framework's HTML view.

#include "controls/windows/kx_rich_edit.h"

#include "controls/edit/kx_editbox.h"
#include "controls/windows/kx_rtf_reader.h"
#include "draw/browser/kx_html_doc_tree.h"
#include "draw/browser/kx_html_view.h"
#include "draw/kx_device_context.h"
#include "draw/kx_units.h"
#include "net/kx_links.h"
#include "platform/text/pf_text_string.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/shell/kx_shell.h"
#include "window/kx_window_base.h"
#include "window/kx_window_input.h"

#include <algorithm>
#include <cstring>

namespace kx {

namespace {

constexpr uint32_t k_white = 0xFFFFFF;
// The view's area while it shows nothing (crossed: empty).
const Rect k_no_rect(0, 0, -1, -1);
// Windows' SW_SHOW, the show mode links open with.
constexpr int32_t k_show = 5;

bool starts_with_nocase(const std::u16string& s, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    if (s.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char16_t c = s[i];
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
        if (c != char16_t(prefix[i]))
            return false;
    }
    return true;
}

bool starts_with_nocase8(const std::string& s, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    if (s.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// Text of these elements never becomes a link.
bool links_kept_out(const HtmlDocTree& tree, int32_t node)
{
    // The whole chain of parents is walked, so text in a bold element inside an "a" is kept out
    // too and no link ends up nested in another.
    for (int32_t p = tree.nodes[size_t(node)].parent; p >= 0; p = tree.nodes[size_t(p)].parent) {
        const std::string& name = tree.nodes[size_t(p)].name;
        if (name == "a" || name == "head" || name == "style" || name == "title" || name == "script" ||
            name == "textarea")
            return true;
    }
    return false;
}

// Where the link finder's link ends once trailing sentence punctuation is
// left out ("see http://example.org." links the address, not the stop).
int link_length_trimmed(const std::string& text, int start, int length)
{
    while (length > 0) {
        const char c = text[size_t(start + length - 1)];
        if (c != '.' && c != ',' && c != ';' && c != ':' && c != '!' && c != '?' && c != '\'')
            break;
        --length;
    }
    return length;
}

// The web and mail addresses in the document's text become links, as the
// system's rich-edit window marks them with automatic URL detection.
void links_mark(HtmlDocTree& tree)
{
    // The count is fixed before the loop: nodes appended below are pieces already dealt with and
    // must not be scanned again.
    const int32_t count = int32_t(tree.nodes.size());
    for (int32_t i = 0; i < count; ++i) {
        if (!tree.nodes[size_t(i)].is_text() || tree.nodes[size_t(i)].text.empty() || links_kept_out(tree, i))
            continue;
        // A copy, because the push_back calls below may move the nodes and would leave a reference
        // dangling. For the same reason nodes are named by index throughout.
        const std::string text = tree.nodes[size_t(i)].text;
        String s;
        s.set(text.data(), int(text.size()));
        struct Found {
            int start;
            int length;
        };
        std::vector<Found> found;
        int pos = 0;
        String link;
        // The finder moves pos to the start of the link it found; the lines below rely on that.
        while (pos < int(text.size()) && link_find_next(s, pos, &link, LINK_MAILTO | LINK_WWW | LINK_NO_FTP)) {
            const int length = link_length_trimmed(text, pos, link.length);
            // A scheme alone ("http://", "mailto:") is no address.
            const std::string address = text.substr(size_t(pos), size_t(length));
            const size_t slashes = address.find("://");
            const bool scheme_only = (slashes != std::string::npos && slashes + 3 == address.size()) ||
                                     (starts_with_nocase8(address, "mailto:") && address.size() == 7);
            if (length > 0 && !scheme_only)
                found.push_back({pos, length});
            // Steps over the untrimmed length, and by at least one character so that the loop ends
            // even on an empty find.
            pos += std::max(1, link.length);
        }
        if (found.empty())
            continue;
        const int32_t parent = tree.nodes[size_t(i)].parent;
        std::vector<int32_t> pieces;
        int at = 0;
        // Appends a text node and returns its index. The node knows its parent, but the parent
        // does not list it until the pieces are inserted below.
        auto text_node = [&](const std::string& t) {
            HtmlDocNode n;
            n.parent = parent;
            n.text = t;
            tree.nodes.push_back(std::move(n));
            return int32_t(tree.nodes.size() - 1);
        };
        for (const Found& f : found) {
            if (f.start > at)
                pieces.push_back(text_node(text.substr(size_t(at), size_t(f.start - at))));
            const std::string address = text.substr(size_t(f.start), size_t(f.length));
            HtmlDocNode a;
            a.parent = parent;
            a.name = "a";
            // An address without a scheme gets one here, because rich_edit_link_open refuses
            // anything that does not begin with http, https or mailto. The visible text stays as
            // written.
            a.attributes.emplace_back("href", starts_with_nocase8(address, "www.") ? "http://" + address : address);
            tree.nodes.push_back(std::move(a));
            const int32_t a_index = int32_t(tree.nodes.size() - 1);
            const int32_t inner = text_node(address);
            // text_node gave the link's text the outer parent; it belongs under the "a" element,
            // so both directions of the relation are set here.
            tree.nodes[size_t(inner)].parent = a_index;
            tree.nodes[size_t(a_index)].children.push_back(inner);
            pieces.push_back(a_index);
            at = f.start + f.length;
        }
        if (at < int(text.size()))
            pieces.push_back(text_node(text.substr(size_t(at))));
        // The pieces stand where the text node stood.
        std::vector<int32_t>& siblings = tree.nodes[size_t(parent)].children;
        const auto where = std::find(siblings.begin(), siblings.end(), i);
        if (where == siblings.end())
            continue;
        const size_t index = size_t(where - siblings.begin());
        siblings.erase(siblings.begin() + std::ptrdiff_t(index));
        siblings.insert(siblings.begin() + std::ptrdiff_t(index), pieces.begin(), pieces.end());
        // The old node is emptied and detached but stays in the vector; erasing it would shift the
        // indexes that all later nodes are known by.
        tree.nodes[size_t(i)].parent = -1;
        tree.nodes[size_t(i)].text.clear();
    }
}

} // namespace

bool rich_edit_link_open(const std::u16string& address)
{
    // Only web and mail addresses leave the control: a document may name
    // files, programs or script addresses, which never reach the opener.
    if (!(starts_with_nocase(address, "http://") || starts_with_nocase(address, "https://") ||
          starts_with_nocase(address, "mailto:")))
        return false;
    // Control characters, such as a tab or a line break inside the address, make it refused as a
    // whole; they are not stripped.
    for (char16_t c : address)
        if (c < 0x20 || c == 0x7F)
            return false;
    String file;
    file.set_w(address.data(), int(address.size()));
    return shell_execute_w(file, String(), String(), u"open", k_show);
}

RichEditControl::RichEditControl()
{
    type = CONTROL_TYPE_RICH_EDIT;
    borderless_set(true);
    // The scrollbar shows only while the document is taller than the view.
    vbar_.hidden_set(true);
    subcontrol_add(&vbar_);
}

// The copy is built as a new control with its own scrollbar and takes over the settings alone. The
// document and the view are not copied, so its text has to be set again.
RichEditControl::RichEditControl(const RichEditControl& other) : RichEditControl()
{
    editable = other.editable;
    min_height = other.min_height;
    margin_left = other.margin_left;
    margin_right = other.margin_right;
}

// The editbox is detached and the views are released while the control's members still exist.
RichEditControl::~RichEditControl() { view_destroy(); }

int RichEditControl::margin_pixels(float units) const { return points_to_pixels(parent_get(), double(units)); }

int RichEditControl::min_height_get(int) { return points_to_pixels(parent_get(), min_height); }

// Makes the editbox or the HTML view, depending on editable, which is read only here: changing it
// later has no effect until the view is destroyed and made again. Returns false while there is no
// parent with a native window; nothing is changed then and a later call may succeed.
bool RichEditControl::window_create()
{
    if (created_)
        return true;
    WindowBase* window = parent_get();
    if (!window || !window->hwnd)
        return false;
    if (vbar_.parent_get() != window)
        vbar_.parent_set(window);
    if (editable) {
        edit_ = std::make_unique<Editbox>();
        edit_->options |= EDIT_MULTILINE;
        edit_->wide_set();
        edit_->parent_set(window);
        subcontrol_add(edit_.get());
        // The editbox brings its own scrolling.
        vbar_.hidden_set(true);
    } else {
        html_ = std::make_unique<HtmlView>();
        // The margins are the control's own (margin_left, margin_right);
        // the document has no further page margin, and a white page.
        html_->user_css_set("html,body{margin:0;padding:0}html{background:#fff}");
    }
    // Must be set before the placement, which does nothing for a control without a view.
    created_ = true;
    placement_update();
    // The editbox joined after the control's own shown_changed had run, so it is told here that it
    // is on the screen.
    if (edit_ && is_visible() && view_shown_)
        edit_->shown_set(true);
    invalidate();
    return true;
}

// Drops the view together with its document. A control that is shown again starts empty, and its
// owner has to call text_set once more.
void RichEditControl::view_destroy()
{
    if (!created_)
        return;
    created_ = false;
    view_shown_ = false;
    dragging_ = false;
    view_rect_ = k_no_rect;
    // No real width is 0, so the next view is laid out even at the same size.
    laid_width_ = 0;
    bar_needed_ = false;
    html_.reset();
    if (edit_) {
        // Detached before it is destroyed, so that the control does not keep a pointer to a dead
        // subcontrol.
        edit_->subcontrol_detach();
        edit_.reset();
    }
    if (!vbar_.flag_test(CONTROL_HIDDEN))
        vbar_.hidden_set(true);
    invalidate();
}

void RichEditControl::shown_changed(bool shown)
{
    // The base class's handling may destroy this control; the reference tells whether members may
    // still be touched.
    const ControlRef self(this);
    Control::shown_changed(shown);
    if (!self.alive())
        return;
    if (shown)
        (void)window_create();
    else
        view_destroy();
}

void RichEditControl::window_closing()
{
    Control::window_closing();
    view_destroy();
}

// Hiding keeps the view and its document, unlike shown_changed, which destroys them. A drag ends
// here, so that moves after the control returns do not go on selecting.
void RichEditControl::hidden_changed(bool hidden)
{
    if (hidden)
        dragging_ = false;
    placement_update();
    invalidate();
}

void RichEditControl::layout()
{
    Control::layout();
    placement_update();
}

// Brings the view, its layout and the scrollbar into line with the control's rectangle. placing_
// stops a call that comes back here while the subcontrols are being placed.
void RichEditControl::placement_update()
{
    if (!created_ || placing_)
        return;
    placing_ = true;
    // The control's rectangle cut to the part its containers leave
    // visible; the view shows only when some of it is.
    const Rect& r = outer_rect();
    Rect paint;
    paint_rect_get(paint);
    // Remembered so that placement_refresh can tell whether anything moved since.
    placed_outer_ = r;
    placed_paint_ = paint;
    Rect cut = r;
    cut.intersect(paint);
    const bool shown = is_visible() && !cut.is_empty() && !r.is_empty();
    view_rect_ = shown ? cut : k_no_rect;
    // view_rect_ is stored scaled by the parent, while r and the sizes below are unscaled; the two
    // must not be mixed.
    if (shown && parent_get())
        parent_get()->rect_scale(view_rect_);
    view_shown_ = shown;
    if (edit_) {
        // The editbox gets the full rectangle, not the cut one, so its text does not wrap anew
        // when a container covers part of it.
        if (shown)
            edit_->rect_set(r);
        // Equal values mean the hidden flag is the wrong way round; hidden_set is called only
        // then. The scrollbar is handled the same way below.
        if (edit_->flag_test(CONTROL_HIDDEN) == shown)
            edit_->hidden_set(!shown);
    } else if (html_ && r.right > r.left && r.bottom > r.top) {
        // Rectangle edges are inclusive: left 10 and right 109 make a width of 100.
        const int width = r.right - r.left + 1;
        const int height = r.bottom - r.top + 1;
        const int bar = vbar_.thickness_get();
        // Moving (a scrolling container) keeps the layout; a new size or a
        // new document lays it out again.
        if (width != laid_width_ || height != laid_height_) {
            laid_width_ = width;
            laid_height_ = height;
            const int inner = std::max(1, width - margin_pixels(margin_left) - margin_pixels(margin_right));
            html_->viewport_height_set(height);
            html_->layout(inner);
            // A document taller than the view is laid out again beside
            // the scrollbar (narrower, so it only grows taller).
            bar_needed_ = html_->height() > height && width > 2 * bar + 2;
            // With a bar of 17, a width of 200 and no margins, the first layout uses 200 and the
            // second 183. At a width of 36 or less (2 * 17 + 2) no bar is shown, as it would leave
            // too little room for text.
            if (bar_needed_)
                html_->layout(std::max(1, inner - bar));
        }
        // bar_needed_ comes from the last real layout, so a control that was only moved or
        // uncovered gets its bar back without laying out again.
        const bool needed = shown && bar_needed_;
        // The bar takes the rightmost columns: with right at 199 and a thickness of 17 it covers
        // 183 to 199.
        if (needed)
            vbar_.rect_set(Rect(r.right - bar + 1, r.top, r.right, r.bottom));
        if (vbar_.flag_test(CONTROL_HIDDEN) == needed) {
            vbar_.hidden_set(!needed);
            if (needed && is_visible())
                vbar_.shown_set(true);
        }
    }
    placing_ = false;
    // Done on each placement, as the height or the document may have changed the scroll range.
    scrollbar_sync();
}

void RichEditControl::placement_refresh()
{
    // A container may cut the control without moving it (its clip set
    // anew): the view follows before it is painted or asked.
    if (!created_)
        return;
    Rect paint;
    paint_rect_get(paint);
    // Painting and mouse presses come through here often; comparing first keeps them from placing
    // everything again each time.
    if (!(paint == placed_paint_) || !(outer_rect() == placed_outer_))
        placement_update();
}

Rect RichEditControl::view_rect()
{
    placement_refresh();
    return view_rect_;
}

bool RichEditControl::view_shown()
{
    placement_refresh();
    return created_ && view_shown_;
}

void RichEditControl::scrollbar_sync()
{
    if (!html_)
        return;
    const Rect& r = outer_rect();
    const int view_h = std::max(1, r.bottom - r.top + 1);
    // At least the view's height, so the range is never smaller than a page. A document of 1000 in
    // a view of 300 gives the range 0 to 999 with a page of 300.
    const int doc_h = std::max(html_->height(), view_h);
    vbar_.configure(0, doc_h - 1, view_h, html_->scroll_y());
    // Three lines of 16 pixels: 48 at zoom 1. A page step is the view less this, 252 for a view of
    // 300, so some of the old text stays in sight.
    vbar_.line_distance = std::max(1, int(3 * 16 * html_->zoom()));
    vbar_.page_distance = std::max(1, view_h - vbar_.line_distance);
    vbar_.invalidate();
}

void RichEditControl::scroll_by(int dy)
{
    if (!html_)
        return;
    html_->scroll_to(html_->scroll_x(), html_->scroll_y() + dy);
    // The scrollbar takes the position the view reports afterwards, not the sum asked for, so the
    // two agree when the view did not go the full distance.
    scrollbar_sync();
    invalidate();
}

void RichEditControl::scrollbar_changed(Control* bar, int value)
{
    // An unchanged value stops here. scroll_by configures the bar again, and without this test a
    // report from that could go round in a circle.
    if (bar != &vbar_ || !html_ || value == html_->scroll_y())
        return;
    scroll_by(value - html_->scroll_y());
}

void RichEditControl::paint(DeviceContext& dc)
{
    Rect r;
    rect_get(r);
    if (!created_) {
        // No view (not made yet, or it could not be made): a white page.
        dc.rect_fill(r, k_white);
        return;
    }
    placement_refresh();
    if (!html_ || !view_shown_)
        return;
    Rect area = view_rect_;
    if (vbar_.is_visible()) {
        // The bar's rectangle is scaled like view_rect_ before the two are compared. The area then
        // ends just left of the bar, so the page is not painted over it.
        Rect b = vbar_.outer_rect();
        if (WindowBase* w = parent_get())
            w->rect_scale(b);
        area.right = std::min(area.right, b.left - 1);
    }
    dc.rect_fill(area, k_white);
    // The clip's right and bottom edges are exclusive, hence the added 1 to the inclusive ones of
    // area.
    const PfRect clip{area.left, area.top, area.right + 1, area.bottom + 1};
    // The document starts at the control's own corner, not at the cut area's, so a partly covered
    // control shows the matching part of the text and not its beginning.
    html_->draw(dc.hdc_get(), r.left + margin_pixels(margin_left), r.top, clip);
}

void RichEditControl::clip_exclude(HRGN region)
{
    // The window's background painting stays off the view's area, as it
    // stays off a native child window.
    if (!region || !is_visible())
        return;
    if (!created_) {
        Control::clip_exclude(region);
        return;
    }
    placement_refresh();
    if (view_shown_)
        region_exclude(region, outer_rect());
}

// Works only while the view exists. Null counts as empty text. If the RTF cannot be read, the
// result is false and the document shown before stays.
bool RichEditControl::text_set(const char* text)
{
    if (!created_)
        return false;
    const RtfReadResult read = rtf_read(text ? std::string_view(text) : std::string_view());
    if (!read.ok)
        return false;
    if (edit_) {
        // The editbox holds the characters; the formatting is dropped.
        std::u16string plain = read.text;
        // The editbox gets line feeds alone: "a\r\nb" becomes "a\nb".
        plain.erase(std::remove(plain.begin(), plain.end(), u'\r'), plain.end());
        edit_->text_set_w(plain.c_str());
        return true;
    }
    HtmlDocTree tree;
    tree.parse(read.html);
    // Links are marked in the tree before the view loads it; the view is not given a changed tree
    // afterwards.
    links_mark(tree);
    html_->load_tree(tree);
    // The size is usually the same as before, and placement_update would then skip the layout. 0
    // forces it for the new document.
    laid_width_ = 0;
    placement_update();
    invalidate();
    return true;
}

std::u16string RichEditControl::selected_text()
{
    return html_ ? html_->selection_text() : std::u16string();
}

std::u16string RichEditControl::plain_text()
{
    if (edit_)
        return edit_->units_get();
    if (!html_)
        return std::u16string();
    // The HTML view gives out text only through its selection, so everything is selected for a
    // moment. Both ends are put back in their order, which keeps a backward selection backward for
    // a later Shift press.
    const int32_t anchor = html_->selection_anchor();
    const int32_t focus = html_->selection_focus();
    html_->select_all();
    std::u16string all = html_->selection_text();
    html_->selection_set(anchor, focus);
    return all;
}

// Turns window coordinates into the view's, matching the origin that paint draws at. With the left
// edge at 10 and a margin of 5, an x of 40 becomes 25. The scroll offset is not added here.
void RichEditControl::to_view(int& x, int& y) const
{
    Rect r;
    rect_get(r);
    x -= r.left + margin_pixels(margin_left);
    y -= r.top;
}

bool RichEditControl::hit_test(int x, int y)
{
    // The scrollbar's strip and the editbox take their own input.
    if (edit_)
        return false;
    if (vbar_.is_visible() && vbar_.outer_rect().contains(Point{x, y}))
        return false;
    return Control::hit_test(x, y);
}

bool RichEditControl::mouse_down(int x, int y, uint32_t flags)
{
    placement_refresh();
    if (!html_ || !view_shown_)
        return false;
    // A press in the view gives it the keys (Ctrl+C, Ctrl+A).
    if (focusable() && !flag_test(CONTROL_FOCUSED)) {
        // Taking the focus may run handlers that destroy this control or its view, so both are
        // checked before going on. The press still counts as handled.
        const ControlRef self(this);
        (void)focus_set(true);
        if (!self.alive() || !html_)
            return true;
    }
    to_view(x, y);
    const int32_t at = html_->index_at(x, y);
    // A plain press puts both ends at the same place, which is an empty selection; with Shift the
    // old anchor stays and the selection extends to the press.
    html_->selection_set((flags & MOUSE_SHIFT) ? html_->selection_anchor() : at, at);
    dragging_ = true;
    invalidate();
    return true;
}

bool RichEditControl::mouse_move(int x, int y, uint32_t)
{
    if (!html_ || !view_shown_)
        return false;
    to_view(x, y);
    // Called during a drag as well, so the view can follow the pointer; without a drag, a repaint
    // happens only if it reports a change.
    const bool changed = html_->mouse_move(x, y);
    if (dragging_) {
        html_->selection_set(html_->selection_anchor(), html_->index_at(x, y));
        invalidate();
    } else if (changed) {
        invalidate();
    }
    return true;
}

bool RichEditControl::mouse_up(int x, int y, uint32_t)
{
    if (!html_)
        return false;
    // The drag ends before any of the later returns, so no release leaves the control selecting. A
    // release without a press in the view does nothing more.
    const bool was_drag = dragging_;
    dragging_ = false;
    if (!was_drag || !view_shown_)
        return true;
    // A drag that selected text is no click.
    if (!html_->selection_empty())
        return true;
    to_view(x, y);
    HtmlViewClick click;
    // Reached when press and release left the selection empty. The address comes from the
    // document, so it goes through rich_edit_link_open with its scheme check; a refusal is
    // ignored.
    if (html_->click(x, y, click))
        (void)rich_edit_link_open(pf_utf16_string(click.address));
    return true;
}

void RichEditControl::mouse_leave()
{
    if (html_)
        html_->mouse_leave();
}

bool RichEditControl::mouse_wheel_own(int, int, double notches)
{
    if (!html_ || !view_shown_)
        return false;
    // One notch is 48 pixels at zoom 1, as much as a line step of the scrollbar. Fractions of a
    // pixel are cut off.
    scroll_by(int(notches * 3 * 16 * html_->zoom()));
    return true;
}

bool RichEditControl::key_down(uint32_t key, uint32_t modifiers)
{
    if (!html_)
        return false;
    // Ctrl must be the only one of the tested modifiers held, so Ctrl+Shift+C, for example, does
    // not copy.
    if ((modifiers & (KEY_MOD_CTRL | KEY_MOD_SHIFT | 4)) == KEY_MOD_CTRL) {
        if (key == 'C' || key == 'c') {
            const std::u16string text = html_->selection_text();
            // With nothing selected the key is still used up, but the clipboard keeps its
            // contents.
            if (text.empty())
                return true;
            String w;
            w.set_w(text.c_str(), int(text.size()));
            (void)clipboard_set_text_w(w);
            return true;
        }
        if (key == 'A' || key == 'a') {
            html_->select_all();
            invalidate();
            return true;
        }
    }
    // Shift is let through: Shift+Down scrolls like Down and does not extend the selection.
    if (modifiers & (KEY_MOD_CTRL | 4))
        return false;
    const Rect& r = outer_rect();
    const int line = std::max(1, int(16 * html_->zoom()));
    // One line less than the view, 284 of 300 at zoom 1, so a line of the old page stays visible.
    // In a very low view it is still at least one line.
    const int page = std::max(line, r.bottom - r.top + 1 - line);
    switch (key) {
    case KEY_PAGE_DOWN: scroll_by(page); return true;
    case KEY_PAGE_UP: scroll_by(-page); return true;
    case KEY_DOWN: scroll_by(line); return true;
    case KEY_UP: scroll_by(-line); return true;
    // A distance beyond any real document, left to the view to limit to its ends. It is well below
    // the largest int, so adding the current offset does not overflow.
    case KEY_HOME: scroll_by(-(1 << 29)); return true;
    case KEY_END: scroll_by(1 << 29); return true;
    default: return false;
    }
}

} // namespace kx
