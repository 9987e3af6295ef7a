/*
 * Puts an HTML document into editing mode: it loads the bytes into a tree, turns keys and clicks
 * into changes of that tree, and writes the tree back out as 8-bit text. BrowserHost checks its
 * state and hands the work to HtmlDesigner, which edits through editor_ and then has the host take
 * up the changed tree. A caret takes three forms: a tree pointer (node and offset), a place (a
 * count of HtmlTreeUnits units) and an index in the layout map. Undo keeps whole copies of the
 * node list. A new load drops the designer together with its undo steps.
 */
#include "client/browser/html_design.h"

#include "client/browser/browser_document.h"
#include "core/text/kx_utf8.h"
#include "draw/browser/kx_html_layout_map.h"
#include "files/io/kx_temp_file.h"
#include "platform/gdi/pf_gdi_bitmap.h"
#include "platform/text/pf_text_string.h"
#include "system/time/kx_ticks.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace ostrel {

namespace {

using kx::HtmlTreePointer;
using kx::HtmlTreeUnits;

// Compares slot by slot, parent and child numbers included, so the same markup with its nodes
// numbered differently counts as a change. unit_end uses this to notice edits made straight on the
// tree.
bool nodes_equal(const std::vector<kx::HtmlDocNode>& a, const std::vector<kx::HtmlDocNode>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const kx::HtmlDocNode& x = a[i];
        const kx::HtmlDocNode& y = b[i];
        if (x.parent != y.parent || x.children != y.children || x.name != y.name || x.text != y.text ||
            x.attributes != y.attributes)
            return false;
    }
    return true;
}

// Decodes one UTF-8 sequence at i; false (i unchanged) when the bytes there
// are not one.
bool utf8_next(const std::string& s, size_t& i, uint32_t& c)
{
    const unsigned char b = static_cast<unsigned char>(s[i]);
    int n = 0;
    // The smallest code point the sequence length may carry. It refuses overlong forms: E0 80 AF
    // decodes to 0x2F, which is below 0x800, so it fails.
    uint32_t min = 0;
    if (b < 0x80) {
        c = b;
        ++i;
        return true;
    }
    // Lead bytes 0xC0 and 0xC1 could begin nothing but overlong forms, and those from 0xF5 up
    // would pass 0x10FFFF, so the ranges leave them out.
    if (b >= 0xC2 && b <= 0xDF) {
        n = 1;
        c = b & 0x1F;
        min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 2;
        c = b & 0x0F;
        min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 3;
        c = b & 0x07;
        min = 0x10000;
    } else {
        return false;
    }
    // The last byte needed is at i + n, so a sequence cut off by the end of the text fails before
    // anything past it is read.
    if (i + static_cast<size_t>(n) >= s.size())
        return false;
    for (int k = 1; k <= n; ++k) {
        const unsigned char t = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
        if ((t & 0xC0) != 0x80)
            return false;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        c = (c << 6) | (t & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return false;
    i += static_cast<size_t>(n) + 1;
    return true;
}

// Windows-1252's characters for the bytes 0x80 to 0x9F (0 where none).
const uint16_t CP1252_HIGH[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The bytes of an editable document as the tree reads them (UTF-8): text
// that is UTF-8 throughout stays; other text is 8-bit, read as Windows-1252
// (what html_get writes is of this kind).
std::string document_text_of(const std::string& bytes)
{
    // One bad sequence anywhere makes the whole text 8-bit; the two readings are never mixed.
    // Plain ASCII and empty text pass as UTF-8 and come back as they are.
    size_t i = 0;
    uint32_t c = 0;
    bool utf8 = true;
    while (i < bytes.size() && utf8)
        utf8 = utf8_next(bytes, i, c);
    if (utf8)
        return bytes;
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (unsigned char b : bytes) {
        // Outside 0x80 to 0x9F a byte is its own code point, so 0xE9 becomes U+00E9. Inside, 0x80
        // becomes U+20AC, while 0x81 has no table entry and stays U+0081.
        uint32_t u = b;
        if (b >= 0x80 && b <= 0x9F && CP1252_HIGH[b - 0x80])
            u = CP1252_HIGH[b - 0x80];
        kx::utf8_append(out, u);
    }
    return out;
}

bool file_readable(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return f.good();
}

std::string u8_path(const kx::String& w)
{
    // length counts bytes, not characters: fewer than 2 hold no UTF-16 unit, and the halved value
    // is the unit count.
    if (!w.data || w.length < 2)
        return std::string();
    return kx::pf_utf8_string(reinterpret_cast<const char16_t*>(w.data), static_cast<size_t>(w.length / 2));
}

// U+00A0 counts as a blank because a blank typed at a block's end may be stored that way; without
// it a word search would run on through such a blank.
bool is_blank_char(uint32_t c) { return c == ' ' || c == 0xA0 || c == '\t' || c == '\n' || c == '\r'; }

// Compares without regard to ASCII case. Just s is lowered, so p must be given in lower case.
bool starts_i(const std::u16string& s, const char* p)
{
    size_t i = 0;
    for (; p[i]; ++i) {
        if (i >= s.size())
            return false;
        char16_t c = s[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char16_t>(c - 'A' + 'a');
        if (c != static_cast<unsigned char>(p[i]))
            return false;
    }
    return s.size() > i;
}

} // namespace

std::string design_document_text(const std::string& bytes) { return document_text_of(bytes); }

// --- The host's design-mode operations --------------------------------------------

void BrowserHost::editable_set() { editable_ = true; }

bool BrowserHost::is_ready() const { return created_ && editable_ && complete_; }

// Needs a document that has finished loading, since the designer's constructor already maps its
// selection through the view's layout.
int32_t BrowserHost::design_mode_on()
{
    if (!created_ || !complete_)
        return BH_E_FAIL;
    // A second call replaces the designer, and the undo steps of the first go with it. The URL
    // setting lives in the host, so it is copied into each new designer.
    design_ = std::make_unique<HtmlDesigner>(*this);
    design_->url_autodetect_set(autodetect_);
    // Absolute positioning is allowed from the start, as the editor of
    // Windows switches it on with design mode.
    positioning_ = true;
    return BH_S_OK;
}

int32_t BrowserHost::design_html_set(const std::string& html)
{
    // Each load goes through a fresh file of the user's own temporary
    // folder, made 0600 before its name is known; the one before goes.
    if (temp_path_.empty() || file_readable(temp_path_)) {
        const std::string fresh = u8_path(kx::temp_file_name_ext_w(u"htm"));
        if (fresh.empty())
            return BH_E_FAIL;
        if (!temp_path_.empty())
            std::remove(temp_path_.c_str());
        temp_path_ = fresh;
    }
    {
        std::ofstream f(temp_path_, std::ios::binary | std::ios::trunc);
        f.write(html.data(), static_cast<std::streamsize>(html.size()));
        if (!f.good())
            return BH_E_FAIL;
    }
    // The tree is built from what the file gives back, not from html itself, so a file that cannot
    // be opened again fails the load before the old document is touched.
    std::string bytes;
    {
        std::ifstream f(temp_path_, std::ios::binary);
        if (!f.good())
            return BH_E_FAIL;
        bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    nav_start_ = kx::tick_count();
    // The designer goes before the parse: its selection and undo steps hold node numbers of the
    // old tree, which would point at unrelated nodes in the new one.
    design_.reset();
    if (editable_)
        on_navigation_start();
    tree_.parse(document_text_of(bytes));
    document_load();
    return BH_S_OK;
}

int32_t BrowserHost::focus_restore(bool focus, bool caret)
{
    if (!created_)
        return BH_E_NOINTERFACE;
    // While the document is still loading, the wish is stored in the two pending fields and the
    // call reports failure; a caller should not read that as a request thrown away.
    if (!complete_) {
        focus_pending_ = focus;
        caret_pending_ = caret;
        return BH_E_FAIL;
    }
    if (focus) {
        if (!focusable_)
            return BH_E_FAIL;
        window_focus_ = true;
        on_window_focus(true);
        if (caret && design_)
            design_->caret_visible_set(true);
    } else {
        if (design_)
            design_->caret_visible_set(false);
        window_focus_ = false;
        on_window_focus(false);
    }
    return BH_S_OK;
}

void BrowserHost::caret_show(bool show)
{
    if (design_)
        design_->caret_visible_set(show);
}

int32_t BrowserHost::caret_to_pointer(const kx::HtmlTreePointer& p)
{
    if (!design_)
        return BH_E_NOINTERFACE;
    if (p.node < 0 || static_cast<size_t>(p.node) >= tree_.nodes.size())
        return BH_E_INVALIDARG;
    design_->select(p, p);
    return BH_S_OK;
}

// Adjacency 1 is inside the element at its start, 2 inside at its end, 3 just after it, and other
// values just before it. For the third child of a parent, before gives offset 2 in the parent and
// after gives offset 3. An element without a parent has no outside, so its inside is used.
int32_t BrowserHost::caret_to_element(int32_t element, int32_t adjacency)
{
    if (!design_)
        return BH_E_NOINTERFACE;
    if (element < 0 || static_cast<size_t>(element) >= tree_.nodes.size() ||
        tree_.nodes[static_cast<size_t>(element)].is_text())
        return BH_E_INVALIDARG;
    const kx::HtmlDocNode& n = tree_.nodes[static_cast<size_t>(element)];
    kx::HtmlTreePointer p;
    if (adjacency == 1 || adjacency == 2 || n.parent < 0) {
        p = {element, adjacency == 2 ? static_cast<int32_t>(n.children.size()) : 0};
    } else {
        const auto& kids = tree_.nodes[static_cast<size_t>(n.parent)].children;
        const auto at = std::find(kids.begin(), kids.end(), element);
        if (at == kids.end())
            return BH_E_INVALIDARG;
        p = {n.parent, static_cast<int32_t>(at - kids.begin()) + (adjacency == 3 ? 1 : 0)};
    }
    return caret_to_pointer(p);
}

// Returns 0 without a designer, at the document's end and before a break. A character above 0xFFFF
// gives just its high surrogate: for U+1F600 the offset 0xF600 shifted right by 10 is 0x3D, which
// gives 0xD83D.
char16_t BrowserHost::char_after_caret()
{
    if (!design_)
        return 0;
    HtmlTreeUnits u(tree_);
    const int32_t place = u.place_of(design_->caret());
    if (place >= static_cast<int32_t>(u.units().size()) || u.units()[static_cast<size_t>(place)].kind != HtmlTreeUnits::CHAR)
        return 0;
    const uint32_t c = u.unit_char(place);
    return c > 0xFFFF ? static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)) : static_cast<char16_t>(c);
}

int32_t BrowserHost::undo()
{
    undo_issued_ = true;
    if (!design_)
        return BH_E_NOINTERFACE;
    return design_->undo() ? BH_S_OK : BH_E_FAIL;
}

int32_t BrowserHost::redo()
{
    if (!design_)
        return BH_E_NOINTERFACE;
    return design_->redo() ? BH_S_OK : BH_E_FAIL;
}

// The host keeps the setting even with no designer, and design_mode_on passes it to the next one.
void BrowserHost::url_autodetect_set(bool on)
{
    autodetect_ = on;
    if (design_)
        design_->url_autodetect_set(on);
}

void BrowserHost::caret_blink()
{
    if (design_)
        design_->blink();
}

void BrowserHost::design_paint(kx::HDC dc, int x, int y)
{
    kx::PfRect r{};
    if (design_ && design_->control() >= 0 && element_rect_get(design_->control(), r)) {
        // A control selection: a thin inverted frame around the element.
        const int left = x + r.left - view_.scroll_x();
        // The element's rectangle is in document position here, so the scroll offset is taken off.
        // Its right and bottom edges are inclusive, hence the + 1 in width and height.
        const int top = y + r.top - view_.scroll_y();
        const int w = r.right - r.left + 1;
        const int h = r.bottom - r.top + 1;
        kx::pf_pat_blt(dc, left, top, w, 1, kx::PF_DSTINVERT);
        kx::pf_pat_blt(dc, left, top + h - 1, w, 1, kx::PF_DSTINVERT);
        // The side strips start one pixel down and are two shorter than the frame. If they
        // overlapped the top and bottom strips, the corners would be inverted twice and vanish.
        kx::pf_pat_blt(dc, left, top + 1, 1, h - 2, kx::PF_DSTINVERT);
        kx::pf_pat_blt(dc, left + w - 1, top + 1, 1, h - 2, kx::PF_DSTINVERT);
        return;
    }
    int cx = 0;
    int cy = 0;
    int height = 0;
    // The caret shows just when the window has the focus and nothing is selected; a range is shown
    // by the view's own selection instead.
    if (!design_ || !window_focus_ || !design_->caret_drawn() || !view_.selection_empty() ||
        !design_->caret_rect(cx, cy, height))
        return;
    // The caret grows with the zoom but never below one pixel: zoom 2 gives 2, while zoom 0.4
    // rounds to 0 and is raised to 1.
    const int width = std::max(1, static_cast<int>(view_.zoom() + 0.5));
    kx::pf_pat_blt(dc, x + cx, y + cy, width, height, kx::PF_DSTINVERT);
}

bool BrowserHost::key_up(const HtmlKeyEvent& key)
{
    if (!created_)
        return false;
    if (design_)
        return designer_on_ && on_edit_keyup(key);
    return on_keyup(key);
}

// The 8-bit text of the edited document: the root element's outer HTML
// with every character above 0xFF as a character reference; a blank
// document reads as empty text.
bool design_html_text(const kx::HtmlDocTree& tree, std::string& out)
{
    std::string utf8;
    tree.serialize(utf8);
    const size_t root = utf8.find("<html");
    if (root != std::string::npos)
        utf8.erase(0, root);
    // Characters below 0x100 are bytes, except the C1 controls (which a
    // reader of 8-bit text takes for Windows-1252's letters); the rest are
    // references. When the bytes would read as UTF-8, every character
    // above 0x7F is a reference, so that the text loads back unchanged.
    for (uint32_t byte_max : {0xFFu, 0x7Fu}) {
        out.clear();
        out.reserve(utf8.size());
        bool high = false;
        size_t i = 0;
        while (i < utf8.size()) {
            uint32_t c = 0;
            // A byte that does not decode becomes U+FFFD, and i moves on by one here because
            // utf8_next leaves it unchanged on failure; otherwise the loop would not end.
            if (!utf8_next(utf8, i, c)) {
                c = 0xFFFD;
                ++i;
            }
            if (c <= byte_max && (c < 0x80 || c > 0x9F)) {
                out += static_cast<char>(c);
                high = high || c >= 0x80;
            } else {
                char ref[16];
                std::snprintf(ref, sizeof ref, "&#%u;", static_cast<unsigned>(c));
                out += ref;
            }
        }
        // The first pass stands when the bytes would not be taken for UTF-8. A lone U+00E9 is byte
        // E9, which is not UTF-8, so it stays. U+00C3 followed by U+00A9 is C3 A9, which would
        // load back as one U+00E9, so the second pass writes &#195;&#169; instead.
        if (!high || document_text_of(out) != out)
            break;
    }
    // The length limit keeps the blank test to bare skeletons: an html element with an empty head
    // and body is 39 characters. Longer text with an empty body, such as one with a title or
    // styles in its head, is kept.
    if (out.size() < 50) {
        std::string lower = out;
        for (char& ch : lower)
            if (ch >= 'A' && ch <= 'Z')
                ch = static_cast<char>(ch - 'A' + 'a');
        if (lower.find("<body></body>") != std::string::npos)
            out.clear();
    }
    return true;
}

// --- The designer -----------------------------------------------------------------

HtmlDesigner::HtmlDesigner(BrowserHost& host) : host_(host), editor_(host.tree())
{
    // The steps are this stack's (they also keep the scroll position).
    editor_.history_set(false);
    show_selection();
}

int32_t HtmlDesigner::caret_place() const
{
    HtmlTreeUnits u(editor_.tree());
    return u.place_of(editor_.caret);
}

// The common way to place the selection from outside an edit. It ends a typing or deleting run, so
// the next key starts a new undo step, and drops the pending formats, which belonged to the old
// caret. Edits that must keep their run going call editor_.select or set its members instead.
void HtmlDesigner::select(const HtmlTreePointer& anchor, const HtmlTreePointer& caret)
{
    editor_.select(anchor, caret);
    control_ = -1;
    pending_.clear();
    // Tells unit_end that the command placed the selection itself, so that it is not replaced by
    // what the view holds.
    if (unit_depth_ > 0)
        unit_selected_ = true;
    run_ = RUN_NONE;
    goal_x_ = -1;
    phase_ = true;
    show_selection();
    scroll_to_caret();
    host_.on_invalidate();
}

void HtmlDesigner::select_places(int32_t anchor, int32_t caret)
{
    HtmlTreeUnits u(editor_.tree());
    select(u.pointer_at(anchor), u.pointer_at(caret));
}

// Places and indexes count different things, units of the tree against positions in the layout, so
// converting goes through a tree pointer both ways.
int32_t HtmlDesigner::index_of_place(int32_t place) const
{
    HtmlTreeUnits u(editor_.tree());
    const kx::HtmlLayoutMap& map = host_.view().layout_map();
    const int32_t index = kx::html_map_index_of(map, editor_.tree(), u.pointer_at(place));
    return index;
}

// Gives -1 when the index has no pointer in the tree; callers must test for that before moving.
int32_t HtmlDesigner::place_of_index(int32_t index) const
{
    const kx::HtmlLayoutMap& map = host_.view().layout_map();
    HtmlTreePointer p;
    if (!kx::html_map_pointer_of(map, editor_.tree(), index, p))
        return -1;
    HtmlTreeUnits u(editor_.tree());
    return u.place_of(p);
}

// Copies the editor's selection to the view; selection_from_view goes the other way. An end that
// has no layout index takes the other end's, and if neither has one both become 0.
void HtmlDesigner::show_selection()
{
    const kx::HtmlLayoutMap& map = host_.view().layout_map();
    int32_t a = kx::html_map_index_of(map, editor_.tree(), editor_.anchor);
    int32_t c = kx::html_map_index_of(map, editor_.tree(), editor_.caret);
    if (c < 0)
        c = a >= 0 ? a : 0;
    if (a < 0)
        a = c;
    // The two ends of a collapsed selection are forced to one index, so that the view sees it as
    // empty and the caret can be drawn.
    if (editor_.collapsed())
        a = c;
    host_.view().selection_set(a, c);
}

// The caret end is read first, because the anchor falls back to it. If the caret cannot be mapped
// either, both end up at the document's start.
void HtmlDesigner::selection_from_view()
{
    const kx::HtmlLayoutMap& map = host_.view().layout_map();
    HtmlTreePointer a;
    HtmlTreePointer c;
    HtmlTreeUnits u(editor_.tree());
    if (!kx::html_map_pointer_of(map, editor_.tree(), host_.view().selection_focus(), c))
        c = u.pointer_at(0);
    if (!kx::html_map_pointer_of(map, editor_.tree(), host_.view().selection_anchor(), a))
        a = c;
    editor_.select(a, c);
}

void HtmlDesigner::scroll_to_caret()
{
    kx::HtmlView& view = host_.view();
    const kx::HtmlLayoutMap& map = view.layout_map();
    int32_t x = 0;
    int32_t y = 0;
    int32_t h = 0;
    if (!map.point_of(view.selection_focus(), x, y, &h))
        return;
    int vx = 0;
    int vy = 0;
    view.document_to_view(x, y, vx, vy);
    const kx::PfRect r = host_.rect();
    const int height = r.bottom > r.top ? r.bottom - r.top + 1 : 0;
    const int hh = static_cast<int>(h * view.zoom() + 0.5);
    if (height <= 0)
        return;
    // Scrolls by just the missing distance. With a view 200 high and a 16-high caret at 190, it
    // moves down 190 + 16 - 200 = 6. A caret above the view has a negative vy, which moves it up.
    if (vy < 0)
        view.scroll_to(view.scroll_x(), view.scroll_y() + vy);
    else if (vy + hh > height)
        view.scroll_to(view.scroll_x(), view.scroll_y() + vy + hh - height);
}

bool HtmlDesigner::caret_rect(int& x, int& y, int& height)
{
    kx::HtmlView& view = host_.view();
    const kx::HtmlLayoutMap& map = view.layout_map();
    int32_t dx = 0;
    int32_t dy = 0;
    int32_t h = 0;
    if (!map.point_of(view.selection_focus(), dx, dy, &h)) {
        // An empty document: the caret stands at the body's top left.
        dx = 8;
        dy = 8;
        h = 16;
    }
    view.document_to_view(dx, dy, x, y);
    height = std::max(1, static_cast<int>(h * view.zoom() + 0.5));
    return true;
}

// A change starts with the shown half of the blink, so a caret just switched on does not wait for
// the next tick to appear.
void HtmlDesigner::caret_visible_set(bool on)
{
    if (visible_ == on)
        return;
    visible_ = on;
    phase_ = true;
    host_.on_invalidate();
}

void HtmlDesigner::blink()
{
    if (!visible_)
        return;
    phase_ = !phase_;
    host_.on_invalidate();
}

// --- Undo ---------------------------------------------------------------------------

HtmlDesigner::Step HtmlDesigner::step_now(const char* title) const
{
    Step s;
    s.nodes = editor_.tree().nodes;
    s.anchor = editor_.anchor;
    s.caret = editor_.caret;
    s.scroll_x = host_.view().scroll_x();
    s.scroll_y = host_.view().scroll_y();
    s.title = title ? title : "";
    return s;
}

void HtmlDesigner::step_restore(const Step& s)
{
    control_ = -1;
    pending_.clear();
    editor_.tree().nodes = s.nodes;
    editor_.select(s.anchor, s.caret);
    // changing_ is above zero while the host takes up the tree, which marks the change as the
    // designer's own. It is a count, so nested changes work.
    ++changing_;
    host_.tree_changed();
    --changing_;
    host_.view().scroll_to(s.scroll_x, s.scroll_y);
    // Comes after tree_changed because it looks up the selection in the layout map, which must
    // belong to the restored nodes.
    show_selection();
    phase_ = true;
    host_.on_invalidate();
}

// The common end of an edit: call it after the tree and editor_'s selection are final. It leaves
// run_ alone, so typing and deleting runs go on across it.
void HtmlDesigner::change_done()
{
    control_ = -1;
    pending_.clear();
    ++changing_;
    host_.tree_changed();
    --changing_;
    show_selection();
    scroll_to_caret();
    goal_x_ = -1;
    phase_ = true;
    host_.on_invalidate();
    // Inside a unit the host is not notified for each change; unit_end sends one notice for them
    // all.
    if (unit_depth_ > 0)
        unit_changed_ = true;
    else
        host_.on_change_notify();
}

// For a command that has already changed the tree and knows where the selection belongs. Ending
// the run keeps later typing out of an earlier typing step.
void HtmlDesigner::command_done(const HtmlTreePointer& anchor, const HtmlTreePointer& caret)
{
    editor_.select(anchor, caret);
    control_ = -1;
    run_ = RUN_NONE;
    change_done();
}

// Remembers a format chosen at a bare caret until type applies it. A toggle asked for twice
// cancels itself, so Bold then Bold leaves nothing pending; another command asked for again keeps
// its first position in the order but takes the new value.
void HtmlDesigner::format_pending_add(const std::string& command, const BrowserHost::CommandValue& value)
{
    static const char* const TOGGLES[] = {"Bold", "Italic", "Underline", "StrikeThrough", "Subscript", "Superscript"};
    const bool toggle = std::find_if(std::begin(TOGGLES), std::end(TOGGLES),
                                     [&](const char* t) { return command == t; }) != std::end(TOGGLES);
    const auto at = std::find_if(pending_.begin(), pending_.end(), [&](const auto& p) { return p.first == command; });
    if (at != pending_.end()) {
        if (toggle) {
            pending_.erase(at);
            return;
        }
        at->second = value;
        return;
    }
    pending_.emplace_back(command, value);
}

bool HtmlDesigner::format_pending(const std::string& command) const
{
    return std::find_if(pending_.begin(), pending_.end(), [&](const auto& p) { return p.first == command; }) !=
           pending_.end();
}

// Units nest, and each begin needs its own end. Just the outermost takes the copy, so its title
// names the step and the inner titles are dropped.
void HtmlDesigner::unit_begin(const char* title)
{
    if (unit_depth_++ > 0)
        return;
    run_ = RUN_NONE;
    unit_before_ = step_now(title);
    unit_changed_ = false;
    unit_selected_ = false;
}

void HtmlDesigner::unit_end()
{
    // An end without a begin is ignored, so the depth cannot fall below zero.
    if (unit_depth_ == 0 || --unit_depth_ > 0)
        return;
    // unit_changed_ covers edits that went through change_done; the comparison finds those made on
    // the tree directly. A unit that changed nothing adds no step and keeps the redo list.
    const bool changed = unit_changed_ || !nodes_equal(unit_before_.nodes, editor_.tree().nodes);
    if (changed) {
        // A command that changed the tree without placing the selection
        // leaves it to the places the view kept.
        if (!unit_changed_ && !unit_selected_)
            selection_from_view();
        undo_.push_back(std::move(unit_before_));
        // The oldest step is dropped once there are more than UNDO_MAX, as each one holds a full
        // copy of the nodes.
        if (undo_.size() > UNDO_MAX)
            undo_.erase(undo_.begin());
        redo_.clear();
    }
    unit_before_ = Step();
    unit_changed_ = false;
    unit_selected_ = false;
    run_ = RUN_NONE;
    visible_ = true;
    phase_ = true;
    if (changed)
        host_.on_change_notify();
    host_.on_invalidate();
}

// Refused inside a unit, whose saved copy would no longer match the tree. The present state goes
// to redo_ under the title of the step being undone, so the title travels with its change between
// the two lists.
bool HtmlDesigner::undo()
{
    if (undo_.empty() || unit_depth_ > 0)
        return false;
    redo_.push_back(step_now(undo_.back().title.c_str()));
    // Restores from the list's own entry, so the entry is removed just after.
    step_restore(undo_.back());
    undo_.pop_back();
    run_ = RUN_NONE;
    host_.on_change_notify();
    return true;
}

bool HtmlDesigner::redo()
{
    if (redo_.empty() || unit_depth_ > 0)
        return false;
    undo_.push_back(step_now(redo_.back().title.c_str()));
    step_restore(redo_.back());
    redo_.pop_back();
    run_ = RUN_NONE;
    host_.on_change_notify();
    return true;
}

// --- Changes ----------------------------------------------------------------------

bool HtmlDesigner::link_before(int32_t end)
{
    // The word that ends at a place: a URL becomes a link.
    HtmlTreeUnits u(editor_.tree());
    const auto& units = u.units();
    int32_t start = end;
    std::u16string word;
    // Walks back over characters and stops at a blank or a unit of another kind, so a word never
    // reaches across a break.
    while (start > 0 && units[static_cast<size_t>(start - 1)].kind == HtmlTreeUnits::CHAR &&
           !is_blank_char(u.unit_char(start - 1)))
        --start;
    if (start == end)
        return false;
    const kx::HtmlTreeUnits::Unit& first = units[static_cast<size_t>(start)];
    // A word already in a link is left alone, so typing a blank after it does not nest a second
    // link.
    if (element_enclosing(editor_.tree(), first.node, {"a"}) >= 0)
        return false;
    std::string text;
    for (int32_t k = start; k < end; ++k) {
        const auto& x = units[static_cast<size_t>(k)];
        text += editor_.tree().nodes[static_cast<size_t>(x.node)].text.substr(static_cast<size_t>(x.start),
                                                                             static_cast<size_t>(x.end - x.start));
    }
    // This copy is for the prefix tests alone; each non-ASCII byte becomes U+FFFD, which matches
    // no prefix. The link address is built from text, which keeps the original bytes.
    for (unsigned char ch : text)
        word += static_cast<char16_t>(ch < 0x80 ? ch : 0xFFFD);
    std::string href;
    if (starts_i(word, "http://") || starts_i(word, "https://") || starts_i(word, "ftp://") ||
        starts_i(word, "mailto:"))
        href = text;
    else if (starts_i(word, "www."))
        href = "http://" + text;
    else
        return false;
    const HtmlTreePointer keep_anchor = editor_.anchor;
    const HtmlTreePointer keep_caret = editor_.caret;
    const int32_t caret_place_now = u.place_of(keep_caret);
    // The selection is set by its members: a blank made U+00A0 at the
    // block's end must still turn back when a letter follows.
    editor_.anchor = u.pointer_at(start);
    editor_.caret = u.pointer_at(end);
    if (!editor_.wrap("a", {{"href", href}})) {
        editor_.anchor = keep_anchor;
        editor_.caret = keep_caret;
        return false;
    }
    // Wrapping may split or move nodes, which leaves old pointers stale. Places count text and
    // breaks, so the caret is found again by its number in a freshly built unit list.
    HtmlTreeUnits after(editor_.tree());
    HtmlTreePointer c = after.pointer_at(caret_place_now);
    if (caret_place_now == end) {
        // What is typed next goes after the link, not into it.
        const kx::HtmlDocTree& t = editor_.tree();
        const int32_t a = element_enclosing(t, after.units()[static_cast<size_t>(end - 1)].node, {"a"});
        const int32_t parent = a >= 0 ? t.nodes[static_cast<size_t>(a)].parent : -1;
        if (parent >= 0) {
            const auto& kids = t.nodes[static_cast<size_t>(parent)].children;
            // With the link as child 0 of its parent, the caret becomes offset 1 of that parent,
            // just past the link.
            c = {parent, static_cast<int32_t>(std::find(kids.begin(), kids.end(), a) - kids.begin()) + 1};
        }
    }
    editor_.anchor = editor_.caret = c;
    return true;
}

// Takes UTF-16 and returns false, with the selection as it was, when there is no text or the
// editor refuses it. Formats, link detection and the typing itself all fall into one undo step.
bool HtmlDesigner::type(const std::u16string& text)
{
    std::string utf8;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A half
            // without its partner becomes U+FFFD below.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        kx::utf8_append(utf8, c);
    }
    if (utf8.empty())
        return false;
    // Taken before overwrite mode widens the selection, so that undo brings back the bare caret
    // and not a selected character.
    Step before = step_now("Typing");
    int32_t typed_from = 0;
    {
        HtmlTreeUnits u(editor_.tree());
        // Typed text replaces the selection, whichever way it was drawn, so it begins at the
        // smaller of the two places. Pending formats are applied from there.
        typed_from = std::min(u.place_of(editor_.anchor), u.place_of(editor_.caret));
    }
    // Overwriting selects the next character and lets typing replace it. Before a break or at the
    // document's end nothing is selected, so the text is inserted.
    if (overwrite_ && editor_.collapsed()) {
        HtmlTreeUnits u(editor_.tree());
        const int32_t p = u.place_of(editor_.caret);
        if (p < static_cast<int32_t>(u.units().size()) && u.units()[static_cast<size_t>(p)].kind == HtmlTreeUnits::CHAR)
            editor_.select(u.pointer_at(p), u.pointer_at(p + 1));
    }
    if (!editor_.type(utf8)) {
        editor_.select(before.anchor, before.caret);
        return false;
    }
    if (!pending_.empty()) {
        // The formats asked for at the caret go onto the typed text; the
        // caret stays at its end, inside them, so typing goes on in them.
        HtmlTreeUnits u(editor_.tree());
        const int32_t typed_to = u.place_of(editor_.caret);
        for (const auto& f : pending_)
            design_format_apply(editor_.tree(), typed_from, typed_to, f.first, f.second);
        HtmlTreeUnits after(editor_.tree());
        const HtmlTreePointer end = after.pointer_at(typed_to);
        editor_.anchor = end;
        editor_.caret = end;
    }
    if (autodetect_ && (utf8 == " " || utf8 == "\t")) {
        // The word before the blank, when it is an address.
        HtmlTreeUnits u(editor_.tree());
        // The caret now stands after the blank just typed, so the word ends one place before it.
        link_before(u.place_of(editor_.caret) - 1);
    }
    // Just the first text of a run saves a step; later letters join it until something sets run_
    // to another value. Typing "cat" and undoing once removes all three letters.
    if (unit_depth_ == 0 && run_ != RUN_TYPING) {
        undo_.push_back(std::move(before));
        if (undo_.size() > UNDO_MAX)
            undo_.erase(undo_.begin());
    }
    if (unit_depth_ == 0) {
        redo_.clear();
        run_ = RUN_TYPING;
    }
    change_done();
    return true;
}

bool HtmlDesigner::backspace() { return delete_step(true); }

bool HtmlDesigner::del() { return delete_step(false); }

// Deletes one unit before or after the caret (or the selection); deletes
// in a row make one undo step, as typing does.
bool HtmlDesigner::delete_step(bool before_caret)
{
    Step before = step_now("Delete");
    if (!(before_caret ? editor_.backspace() : editor_.del()))
        return false;
    // Backspace and Delete share one run, so switching between them still gives a single undo
    // step. Inside a unit no step is pushed, as unit_end adds one for the whole.
    if (unit_depth_ == 0) {
        if (run_ != RUN_DELETING)
            undo_.push_back(std::move(before));
        if (undo_.size() > UNDO_MAX)
            undo_.erase(undo_.begin());
        redo_.clear();
        run_ = RUN_DELETING;
    }
    change_done();
    return true;
}

// True means that plain Enter gives a line break. key_press uses it too, so that the host's
// handler is shown the same choice.
bool HtmlDesigner::enter_swaps() const
{
    // Enter gives a line break and Shift+Enter a new paragraph, except at
    // the end of a heading and inside a list, where Enter makes the new
    // paragraph (or list item).
    HtmlTreeUnits u(editor_.tree());
    const int32_t place = u.place_of(editor_.caret);
    const int32_t block = u.block_at(place);
    if (block >= 0) {
        const std::string& name = editor_.tree().nodes[static_cast<size_t>(block)].name;
        const bool heading = name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6';
        // Within a heading, a place that holds a break is the end of that heading's text; past the
        // last unit is the document's end.
        const bool at_end = place >= static_cast<int32_t>(u.units().size()) ||
                            u.units()[static_cast<size_t>(place)].kind == HtmlTreeUnits::BREAK;
        if (heading && at_end)
            return false;
    }
    return element_enclosing(editor_.tree(), editor_.caret.node, {"ol", "ul"}) < 0;
}

bool HtmlDesigner::enter(bool shift)
{
    Step before = step_now("Typing");
    HtmlTreeUnits u(editor_.tree());
    const int32_t place = u.place_of(editor_.caret);
    const bool swap = enter_swaps();
    // Where the keys are swapped, plain Enter breaks the line and Shift+Enter makes a paragraph.
    // At a heading's end or in a list it is the other way round.
    const bool line = swap ? !shift : shift;
    const bool was_collapsed = editor_.collapsed();
    const bool done = line ? editor_.line_break() : editor_.enter();
    if (!done) {
        editor_.select(before.anchor, before.caret);
        return false;
    }
    // The word before the old caret place keeps its numbers, since the new break comes after it.
    // With a selection the editor also removes text, so that place may no longer end a word, and
    // the check is skipped.
    if (autodetect_ && was_collapsed)
        link_before(place);
    if (unit_depth_ == 0) {
        undo_.push_back(std::move(before));
        if (undo_.size() > UNDO_MAX)
            undo_.erase(undo_.begin());
        redo_.clear();
        run_ = RUN_NONE;
    }
    change_done();
    return true;
}

// --- Keys and clicks -----------------------------------------------------------------

void HtmlDesigner::move(int32_t place, bool extend)
{
    HtmlTreeUnits u(editor_.tree());
    place = std::max(0, std::min(place, u.place_count() - 1));
    const HtmlTreePointer to = u.pointer_at(place);
    const int32_t keep_goal = goal_x_;
    select(extend ? editor_.anchor : to, to);
    goal_x_ = keep_goal;
}

// Returns true when the key was used up. The host's handler comes first and can take the key
// before the caret is read.
bool HtmlDesigner::key_down(const HtmlKeyEvent& key)
{
    if (host_.designer_on() && host_.on_edit_keydown(key))
        return true;
    HtmlTreeUnits u(editor_.tree());
    const int32_t here = u.place_of(editor_.caret);
    const int32_t there = u.place_of(editor_.anchor);
    const bool extend = key.shift != 0;
    const kx::HtmlLayoutMap& map = host_.view().layout_map();
    if (key.ctrl && !key.alt) {
        switch (key.key_code) {
        case 'Z':
            // Goes through the host and not straight to this class's undo, because the host also
            // notes that an undo was issued.
            host_.undo();
            return true;
        case 'Y':
            host_.redo();
            return true;
        case 'A':
            select_places(0, u.place_count() - 1);
            return true;
        default:
            break;
        }
    }
    switch (key.key_code) {
    case HTML_VK_LEFT:
    case HTML_VK_RIGHT: {
        const bool right = key.key_code == HTML_VK_RIGHT;
        // Without Shift an arrow key first collapses a selection to the edge on its side, and does
        // not move a further step.
        if (!extend && here != there) {
            move(right ? std::max(here, there) : std::min(here, there), false);
            return true;
        }
        int32_t to = here + (right ? 1 : -1);
        if (key.ctrl)
            to = right ? u.word_next(here) : u.word_previous(here);
        goal_x_ = -1;
        move(to, extend);
        goal_x_ = -1;
        return true;
    }
    case HTML_VK_HOME:
    case HTML_VK_END: {
        const bool end = key.key_code == HTML_VK_END;
        if (key.ctrl) {
            move(end ? u.place_count() - 1 : 0, extend);
            return true;
        }
        const int32_t run = map.run_at(host_.view().selection_focus());
        if (run < 0) {
            move(end ? u.place_count() - 1 : 0, extend);
            return true;
        }
        const kx::HtmlMapLine& line = map.lines[static_cast<size_t>(map.runs[static_cast<size_t>(run)].line)];
        const kx::HtmlMapRun& r = map.runs[static_cast<size_t>(end ? line.first_run + line.run_count - 1 : line.first_run)];
        int32_t index = end ? r.first + r.count : r.first;
        // With a last run of one blank at index 10, End goes to 10 and not 11. A line made of a
        // single run is left out of this, so End still reaches its end.
        if (end && r.space && r.count > 0 && line.run_count > 1)
            index = r.first; // a wrapped line's end stays before its blank
        const int32_t place = place_of_index(index);
        if (place >= 0)
            move(place, extend);
        return true;
    }
    case HTML_VK_UP:
    case HTML_VK_DOWN:
    case HTML_VK_PRIOR:
    case HTML_VK_NEXT: {
        int32_t x = 0;
        int32_t y = 0;
        int32_t h = 0;
        if (!map.point_of(host_.view().selection_focus(), x, y, &h))
            return true;
        // The column is taken from the first vertical move and kept for the next ones, so passing
        // a short line does not pull the caret left for good.
        if (goal_x_ < 0)
            goal_x_ = x;
        const bool down = key.key_code == HTML_VK_DOWN || key.key_code == HTML_VK_NEXT;
        int32_t step = h + 1;
        if (key.key_code == HTML_VK_PRIOR || key.key_code == HTML_VK_NEXT) {
            const kx::PfRect r = host_.rect();
            const double zoom = host_.view().zoom() > 0 ? host_.view().zoom() : 1.0;
            // A page is the view's height in document units less one line, so a line of the old
            // page stays in sight. A view 400 high at zoom 2 with a 16-high line steps 400 / 2 -
            // 16 = 184, which scrolls 368 pixels.
            step = std::max<int32_t>(h + 1, static_cast<int32_t>((r.bottom - r.top) / zoom) - h);
            const int pixels = static_cast<int>(step * zoom);
            host_.view().scroll_to(host_.view().scroll_x(), host_.view().scroll_y() + (down ? pixels : -pixels));
        }
        // Aims at the middle of the target line, not its edge. With y 100 and h 16, Down looks at
        // 100 + 17 + 8 = 125 and Up at 100 - 17 + 8 = 91.
        const int32_t ty = down ? y + step + (key.key_code == HTML_VK_DOWN ? h / 2 : 0) : y - step + h / 2;
        int32_t place = -1;
        if (ty < 0)
            place = 0;
        else
            place = place_of_index(map.index_at(goal_x_, ty));
        if (place < 0)
            return true;
        move(place, extend);
        return true;
    }
    case HTML_VK_BACK:
        if (key.ctrl || key.alt)
            return false;
        backspace();
        return true;
    case HTML_VK_DELETE:
        if (key.ctrl || key.alt)
            return false;
        del();
        return true;
    case HTML_VK_INSERT:
        if (key.ctrl || key.shift || key.alt)
            return false;
        overwrite_ = !overwrite_;
        return true;
    default:
        return false;
    }
}

bool HtmlDesigner::key_press(const HtmlKeyEvent& pressed)
{
    HtmlKeyEvent key = pressed;
    if (key.key_code == HTML_VK_RETURN && !key.ctrl && !key.alt) {
        // The editor sees Enter with Shift swapped (see enter); the host's
        // handler is asked with the key as the editor will take it.
        const bool swap = enter_swaps();
        if (swap)
            key.shift = key.shift ? 0 : 1;
        if (host_.designer_on() && host_.on_edit_keypress(key))
            return true;
        // Passes Shift as it was pressed, since enter does the swap itself; the altered copy would
        // swap it twice.
        enter(pressed.shift != 0);
        return true;
    }
    if (host_.designer_on() && host_.on_edit_keypress(key))
        return true;
    // Ctrl with Alt is let through, because Windows reports AltGr that way and AltGr types
    // ordinary characters on many keyboards.
    if (key.ctrl && !key.alt)
        return false;
    const int32_t c = key.key_code;
    if (c < 0x20 || c == 0x7F || c > 0xFFFF)
        return false;
    // A character above 0xFFFF arrives as two presses. The first half waits in high_ and types
    // nothing; the second joins it. A second half with none waiting is swallowed, and an ordinary
    // character drops a waiting half.
    if (c >= 0xD800 && c <= 0xDBFF) {
        high_ = static_cast<char16_t>(c);
        return true;
    }
    std::u16string text;
    if (c >= 0xDC00 && c <= 0xDFFF) {
        if (!high_)
            return true;
        text += high_;
    }
    high_ = 0;
    text += static_cast<char16_t>(c);
    type(text);
    return true;
}

bool HtmlDesigner::in_cell(int32_t table, int x, int y) const
{
    // A table's own cells (not those of tables inside them).
    int32_t dx = 0;
    int32_t dy = 0;
    host_.view().view_to_document(x, y, dx, dy);
    const kx::HtmlDocTree& tree = editor_.tree();
    // Goes down through row groups and rows but not into cells, so a nested table's cells are not
    // looked at. The point is turned into document coordinates first, to match the boxes.
    std::vector<int32_t> todo{table};
    while (!todo.empty()) {
        const int32_t e = todo.back();
        todo.pop_back();
        for (int32_t k : tree.nodes[static_cast<size_t>(e)].children) {
            const std::string& name = tree.nodes[static_cast<size_t>(k)].name;
            if (name == "td" || name == "th") {
                int32_t bx = 0;
                int32_t by = 0;
                int32_t bw = 0;
                int32_t bh = 0;
                // Right and bottom edges are left out, so a point on the border of two touching
                // cells belongs to one of them.
                if (host_.view().element_box(k, bx, by, bw, bh) && dx >= bx && dx < bx + bw && dy >= by &&
                    dy < by + bh)
                    return true;
            } else if (name == "tbody" || name == "thead" || name == "tfoot" || name == "tr") {
                todo.push_back(k);
            }
        }
    }
    return false;
}

void HtmlDesigner::click(int x, int y, int count, bool shift)
{
    const int32_t index = host_.view().index_at(x, y);
    int32_t place = place_of_index(index);
    // A click with no matching place goes to the document's start when the index is 0 or less,
    // else to its end.
    if (place < 0) {
        HtmlTreeUnits u(editor_.tree());
        place = index <= 0 ? 0 : u.place_count() - 1;
    }
    // A click on a picture, or on a table outside its cells, selects it
    // whole (a control selection).
    const kx::HtmlViewHit hit = host_.view().hit(x, y);
    const kx::HtmlDocTree& tree = editor_.tree();
    if (count == 1 && !shift && hit.node > kx::HtmlDocTree::BODY && static_cast<size_t>(hit.node) < tree.nodes.size()) {
        const kx::HtmlDocNode& n = tree.nodes[static_cast<size_t>(hit.node)];
        if ((n.name == "img" || (n.name == "table" && !in_cell(hit.node, x, y))) && n.parent >= 0) {
            const auto& kids = tree.nodes[static_cast<size_t>(n.parent)].children;
            const auto i = static_cast<int32_t>(std::find(kids.begin(), kids.end(), hit.node) - kids.begin());
            select(HtmlTreePointer{n.parent, i}, HtmlTreePointer{n.parent, i + 1});
            // Set after select, which resets control_ to -1. The selection runs from just before
            // the element to just after it, so commands on the selection take in the whole
            // element.
            control_ = hit.node;
            return;
        }
    }
    HtmlTreeUnits u(editor_.tree());
    // The third and later clicks select the block, the second the word. A single click places the
    // caret, or with Shift stretches the selection from its anchor.
    if (count >= 3) {
        int32_t s = 0;
        int32_t e = 0;
        u.block_range(place, s, e);
        select_places(s, e);
    } else if (count == 2) {
        int32_t s = 0;
        int32_t e = 0;
        u.word_at(place, s, e);
        select_places(s, e);
    } else {
        const HtmlTreePointer to = u.pointer_at(place);
        select(shift ? editor_.anchor : to, to);
    }
}

void HtmlDesigner::drag(int x, int y)
{
    const int32_t place = place_of_index(host_.view().index_at(x, y));
    // A point with no matching place leaves the selection as it was, unlike a click, which goes to
    // one end of the document.
    if (place < 0)
        return;
    HtmlTreeUnits u(editor_.tree());
    select(editor_.anchor, u.pointer_at(place));
}

} // namespace ostrel
