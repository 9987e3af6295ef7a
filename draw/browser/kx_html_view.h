#pragma once
// The HTML view engine: a document from outside laid out at a width and
// drawn into a device context, the stand-in for the browser control of
// Windows. The host (the browser host and the view control) drives it
// through this interface alone, so that the layout engine underneath
// (litehtml, Debian's 0.6) can change without the host noticing.
//
// A document goes through four steps:
// 1. the document tree (kx_html_doc_tree.h) reads and cleans it;
// 2. the tree is written, with the e-mail quirks as inline CSS and a node
//    number on each element, for the engine, over our own master style
//    sheet;
// 3. the engine lays it out at the view's width divided by its scale (the
//    zoom times the screen's DPI over 96, a CSS pixel being 1/96 inch); text
//    is measured and drawn by the platform's fonts (its fall-back faces and
//    shaping), pictures are decoded by the draw library;
// 4. after layout each line's words are put in the order the bidi
//    algorithm gives for the block's direction (the engine orders them left
//    to right, so Hebrew and Arabic would read backwards).
//
// What the document may load is decided in one place for every address,
// whether from a picture, a background, a style sheet's url() or import,
// or a click (kx_html_load_policy.h). Pictures from the web come only when
// the policy trusts images, fetched on a worker thread; the view lays out
// again once they have come, on the GUI thread, through the host's "post
// to GUI" function.
//
// GUI thread only, apart from the fetch worker, which touches nothing but
// its own queue.

#include "draw/browser/kx_html_layout_map.h"
#include "draw/browser/kx_html_load_policy.h"
#include "platform/gdi/pf_gdi_types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kx {

class HtmlDocTree;

// What lies under a point of the document.
struct HtmlViewHit {
    int32_t node = -1;   // the deepest element of the tree there; -1: none
    std::string link;    // the address of the link there (the href as the document gives it); empty: none
    std::string title;   // the title attribute nearest up the tree; empty: none
    // The text there: the nearest caret place (an index of the layout
    // map's text) and the tree's text node and byte it stands at (-1: the
    // point reaches no text, e.g. a picture or an empty document).
    int32_t index = -1;
    int32_t text_node = -1;
    int32_t text_offset = 0;
};

// A request the engine makes to the host (it never acts on a click itself).
struct HtmlViewClick {
    std::string address;   // as the document gives it
    HtmlAddress decision;  // what the load policy makes of it
    int32_t node = -1;
};

class HtmlView {
public:
    // Runs a function on the GUI thread (the host posts it to its window).
    using PostToGui = std::function<void(std::function<void()>)>;

    HtmlView();
    ~HtmlView();
    HtmlView(const HtmlView&) = delete;
    HtmlView& operator=(const HtmlView&) = delete;

    // The policy for the next load (trust, local folder, user agent, caps).
    void policy_set(const HtmlLoadPolicy& policy);
    const HtmlLoadPolicy& policy() const;
    // How remote pictures' arrival is brought to the GUI thread; without
    // one, nothing is fetched.
    void post_to_gui_set(PostToGui post);
    // Called on the GUI thread after the view laid out again (a picture
    // came): the host repaints.
    void on_changed_set(std::function<void()> changed);
    // Extra style sheet of the host (its user CSS), after the master sheet.
    void user_css_set(const std::string& css);
    // The DPI of the device the view lays out for (a printer), in place of
    // the screen's; 0 goes back to the screen's. Takes effect at the next
    // load.
    void device_dpi_set(int dpi);

    // Lays the loaded document out for another device (a printer) for a
    // while, without loading it again: its DPI in place of the screen's,
    // no zoom, no scroll, neither hover nor selection shown, at a width and
    // viewport height in device pixels. Answers the document's height
    // there (0: no document). device_layout_end shows it again as it was
    // before (its layout, zoom, scroll and selection), with any node that
    // nodes_draw_hidden_set hid shown again.
    int device_layout_begin(int dpi, int width, int viewport_height);
    void device_layout_end();

    // Loads a document (UTF-8); the tree is read, cleaned and handed to the
    // engine, and laid out at the last width (800 until one is given).
    void load(const std::string& html);
    // Loads the tree as it is (after an edit); the tree is copied.
    void load_tree(const HtmlDocTree& tree);
    const HtmlDocTree& tree() const;
    // The document's title (the title element, blanks collapsed).
    std::string title() const;
    // The text the engine was given (for tests and the source view).
    const std::string& engine_html() const;

    // Layout at a width in device pixels (the zoom divides it). Answers
    // the document's height in device pixels.
    int layout(int width);
    // The height of the view's visible part in device pixels: the viewport
    // that CSS media queries and scrolling see (600 until set). Call
    // layout after a change.
    void viewport_height_set(int height);
    int width() const;   // the layout width in device pixels
    int height() const;  // the document's height in device pixels (capped)
    // 1.0 is 100 %; clamped to 0.1 .. 10. Lays out again.
    void zoom_set(double zoom);
    double zoom() const;

    // Scroll position in device pixels (kept inside the document).
    void scroll_to(int x, int y);
    int scroll_x() const;
    int scroll_y() const;

    // Draws the part of the document under the scroll position into the
    // DC, the view's top left at (x, y), clipped to clip (device pixels).
    void draw(HDC dc, int x, int y, const PfRect& clip);
    // Nodes whose elements (and what they hold) drawing passes over as if
    // hidden, the layout untouched; shown again (false) only what this
    // hid. Printing draws each page of a long document with only its own
    // blocks shown, since the engine otherwise walks the whole document
    // for every page.
    void nodes_draw_hidden_set(const std::vector<int32_t>& nodes, bool hidden);

    // What lies at a point of the view (view pixels: the scroll is added).
    HtmlViewHit hit(int x, int y);
    // Hover: true when the look changed (redraw); the link under the mouse
    // in *hit when given.
    bool mouse_move(int x, int y, HtmlViewHit* hit = nullptr);
    void mouse_leave();
    // A click: true with the link's address and the policy's decision when
    // it hit a link; false otherwise.
    bool click(int x, int y, HtmlViewClick& out);

    // The layout map of the current layout (built on first use after each
    // layout), its coordinates in document units.
    const HtmlLayoutMap& layout_map();
    // A view point (view pixels, the scroll added) in document units, and
    // back.
    void view_to_document(int x, int y, int32_t& dx, int32_t& dy) const;
    void document_to_view(int32_t dx, int32_t dy, int& x, int& y) const;
    // The box of an element of the tree in document units (its border
    // box); false when it has none (not shown, or no such element).
    bool element_box(int32_t node, int32_t& x, int32_t& y, int32_t& width, int32_t& height) const;
    // The caret place under a view point.
    int32_t index_at(int x, int y);

    // The selection: from anchor to focus, indexes of the map's text; equal
    // ends select nothing. Painted over the document by draw. Kept over a
    // layout; a load clears it.
    void selection_set(int32_t anchor, int32_t focus);
    int32_t selection_anchor() const;
    int32_t selection_focus() const;
    bool selection_empty() const;
    void select_all();
    // The selected text (UTF-16; a line feed between blocks).
    std::u16string selection_text();

    // Remote pictures still being fetched.
    int pending_fetches() const;
    // Addresses of every picture the document asked for, in order (for
    // tests and the host's fix-up).
    std::vector<std::string> images_asked() const;
    // The bytes of a picture the document shows, as they came (its file,
    // its data URI or its download); false for one not shown.
    bool picture_bytes(const std::string& address, std::string& out) const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

// The master style sheet of the view (HTML's default rendering).
const char* html_view_master_css();

} // namespace kx
