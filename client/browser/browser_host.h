#pragma once
// The browser host: the site of one HTML view (the framework's HTML engine,
// draw/browser/kx_html_view.h) inside a window. It owns the engine, turns
// the engine's events into its own virtual operations, and carries the
// document operations the viewer and the editor are built on: element
// access (browser_document.h), URL resolution, content trust, zoom and
// selection.
//
// The engine never runs a script, an object, an applet, a frame, a sound
// or a video: the download-control flags are kept and moved as a set, but
// of what they switch only pictures change anything (DLCTL_DLIMAGES lets
// the engine fetch pictures from the web).
//
// Safe forms kept here:
// - A link opens outside (new window or "open web links outside") only when
//   it is http, https or mailto; every other scheme does nothing.
// - A placeholder link opens only a file inside the message's own folder,
//   after the user agreed, and never a program or script.
// - Resolving addresses to local files never leaves the local folder and
//   the file caches.
// - The HTTP status check of a web picture that also lies in the local
//   folder is never sent while the content is untrusted (the local copy
//   is used), and when trusted it runs on a worker thread.
//
// GUI thread only; the status checks' worker touches nothing of the host
// and hands its answers back through the host's poster.

#include "draw/browser/kx_html_doc_tree.h"
#include "draw/browser/kx_html_view.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kx {
class WindowBase;
struct HtmlTreePointer;
}

namespace ostrel {

// A file name as a relative address in an HTML document: unreserved bytes
// kept, every other byte (UTF-8 ones too) percent-encoded.
std::string file_name_address(const std::string& name);

class HtmlDesigner;

// The key record of the key operations.
struct HtmlKeyEvent {
    int32_t key_code = 0;
    uint8_t shift = 0;
    uint8_t ctrl = 0;
    uint8_t alt = 0;

    // The framework's key and modifiers (4 Alt, 2 Ctrl, 1 Shift) of a key
    // as the browser gives it: with Ctrl alone the control characters 1 to
    // 26 are the letters, 27 "[" and 29 "]"; F1 to F12 and Delete their
    // named keys. False for every other key.
    static bool to_window_key(const HtmlKeyEvent& key, uint32_t& code, uint32_t& modifiers);
};

// A mouse event of the document, in view pixels.
struct HtmlMouseEvent {
    int32_t x = 0;
    int32_t y = 0;
    int32_t button = 0;   // 1 left, 2 right, 4 middle
    double wheel = 0;     // notches, positive away from the user
    uint8_t shift = 0;
    uint8_t ctrl = 0;
    uint8_t alt = 0;
    uint8_t clicks = 1;   // 2 a double click, 3 a triple click
};

// Download-control flags.
constexpr uint32_t DLCTL_DLIMAGES = 0x10;
constexpr uint32_t DLCTL_VIDEOS = 0x20;
constexpr uint32_t DLCTL_BGSOUNDS = 0x40;
constexpr uint32_t DLCTL_NO_SCRIPTS = 0x80;
constexpr uint32_t DLCTL_NO_JAVA = 0x100;
constexpr uint32_t DLCTL_NO_RUNACTIVEXCTLS = 0x200;
constexpr uint32_t DLCTL_NO_DLACTIVEXCTLS = 0x400;
constexpr uint32_t DLCTL_NO_FRAMEDOWNLOAD = 0x1000;
// Host-info flags kept as Windows' browser reads them (DPI aware, no
// untrusted protocols, the local machine access check).
constexpr uint32_t BROWSER_HOST_UI_FLAGS = 0x41800000;

constexpr uint32_t BROWSER_VALID_STAMP = 0xFEED3E30;

// Result codes the operations answer, with Windows' values.
constexpr int32_t BH_S_OK = 0;
constexpr int32_t BH_S_FALSE = 1;
constexpr int32_t BH_E_FAIL = static_cast<int32_t>(0x80004005);
constexpr int32_t BH_E_NOINTERFACE = static_cast<int32_t>(0x80004002);
constexpr int32_t BH_E_INVALIDARG = static_cast<int32_t>(0x80070057);
constexpr int32_t BH_E_ABORT = static_cast<int32_t>(0x80004004);
constexpr int32_t BH_E_PENDING = static_cast<int32_t>(0x8000000A);
constexpr int32_t BH_DISP_E_MEMBERNOTFOUND = static_cast<int32_t>(0x80020003);

// The address in front of a placeholder link: the rest is the name of a
// file of the message.
extern const char* const BROWSER_PLACEHOLDER_BASE;

// The text of the one box shown when the view cannot be created.
extern const char* const BROWSER_CREATE_FAILED_TEXT;

class BrowserHost {
public:
    BrowserHost();
    virtual ~BrowserHost();
    BrowserHost(const BrowserHost&) = delete;
    BrowserHost& operator=(const BrowserHost&) = delete;

    // ===== Creation =====
    // Creates the engine once; true when it exists. The first failure of
    // the process shows one box over the parent; later ones are silent.
    bool create(kx::WindowBase* parent);
    virtual void browser_destroy();
    bool created() const { return created_; }
    bool is_valid() const { return stamp_ == BROWSER_VALID_STAMP; }
    // Tests: makes creation fail (true) or work again.
    static void creation_fail_set(bool fail);
    // Tests: forget that the box was shown.
    static void creation_box_reset();

    // How the host's window runs a function on the GUI thread (its posted
    // message); status checks and remote pictures come back through it.
    using Poster = std::function<void(std::function<void()>)>;
    void poster_set(Poster post);

    // How links and placeholder files are opened (the shell's opener by
    // default); tests put a recorder here.
    using Opener = std::function<bool(const std::u16string& address)>;
    void opener_set(Opener open);
    // How the user is asked before a placeholder file opens (a yes/no box
    // by default).
    using Asker = std::function<bool(const std::u16string& file)>;
    void asker_set(Asker ask);
    // The HTTP status of a web address (the network's by default); runs on
    // the status worker.
    using StatusQuery = std::function<int(const std::u16string& url)>;
    void status_query_set(StatusQuery query);

    // ===== Settings of the owner =====
    void user_agent_set(const std::u16string& text);
    void user_agent_product_set();
    // The engine's own user agent.
    static std::u16string browser_user_agent_get();
    // The user agent as the engine is told it: a leading "*" is replaced
    // by the engine's own, once; empty: none.
    std::u16string user_agent_answer();
    const std::u16string& user_agent() const { return user_agent_; }
    void host_style_sheet_set(const std::u16string& css) { host_css_ = css; }
    void links_open_outside_set(bool on) { links_outside_ = on; }
    void local_placeholder_set(bool on) { local_placeholder_ = on; }
    void focusable_set(bool on) { focusable_ = on; }
    bool focusable() const { return focusable_; }
    void local_folder_set(const std::u16string& folder) { local_folder_ = folder; }
    const std::u16string& local_folder() const { return local_folder_; }
    // A file the editor's user puts in the document by its absolute path
    // (a smiley, a chart, a chosen picture): the view reads it where it
    // lies, though outside the local folder. Other paths stay refused.
    void inserted_file_allow(const std::string& path);
    void inserted_file_allow_w(const std::u16string& path);
    void address_replace_set(const std::u16string& prefix, const std::u16string& replacement);
    void image_mode_set(int32_t mode) { image_mode_ = mode; }
    // The message's files: a name to the path of its file (written out
    // when needed); two caches, searched in order.
    using FileCache = std::function<bool(const std::string& name, std::string& path)>;
    void file_caches_set(FileCache first, FileCache second);

    // ===== Content trust (download-control flags) =====
    uint32_t download_flags() const { return dl_flags_; }
    void download_flags_set(uint32_t flags) { dl_flags_ = flags; }
    void content_trust_set(bool trusted);
    bool content_trusted() const;
    // The engine reads the flags again at the next load; reload loads the
    // current document again.
    void download_flags_refresh();
    void download_flags_reload();

    // ===== Documents (read-only path) =====
    // Loads a document from memory; S_OK.
    virtual int32_t html_set(const std::string& html);
    // The document as HTML (the tree written out).
    virtual bool html_get(std::string& out) const;
    // The document's HTML with the file: addresses of the local folder's
    // own files (its pictures, resolved at the load) written back as the
    // names in that folder, escaped: a document read again keeps no file:
    // address, so a reload, or a copy laid out elsewhere with this host's
    // folder, finds them only so.
    std::string local_names_restore(const std::string& html) const;
    int32_t html_reload();
    bool is_empty() const;
    // 4 once a document completed, 0 without the engine.
    int32_t ready_state() const;
    bool document_wait_complete(int timeout_ms);

    // ===== Placement, painting, input =====
    int32_t rect_set(int left, int top, int right, int bottom);
    kx::PfRect rect() const { return rect_; }
    void paint(kx::HDC dc, int x, int y, const kx::PfRect& clip);
    bool mouse_down(const HtmlMouseEvent& e);
    bool mouse_move(const HtmlMouseEvent& e);
    bool mouse_up(const HtmlMouseEvent& e);
    bool mouse_wheel(const HtmlMouseEvent& e);
    void mouse_leave();
    bool key_down(const HtmlKeyEvent& key);
    bool key_press(const HtmlKeyEvent& key);
    void focus_changed(bool has_focus);
    bool has_focus() const { return window_focus_; }
    // The focus the document takes when it next completes.
    bool focus_pending() const { return focus_pending_; }
    void focus_pending_set(bool on) { focus_pending_ = on; }
    // Scrolling.
    void scroll_home() { view_.scroll_to(0, 0); on_scroll(); }
    void window_scroll_by(int dx, int dy);
    void window_scroll_top_left() { window_scroll_by(-9999, -9999); }
    kx::HtmlView& view() { return view_; }
    const kx::HtmlView& view() const { return view_; }
    // The link under the mouse (its address as the document gives it).
    const std::string& hover_link() const { return hover_link_; }
    // A navigation the engine asks for (a link click): the host's rules.
    // True when it was cancelled (nothing else happens in the view).
    bool navigate_request(const std::string& address, bool new_window);

    // ===== Commands =====
    // A named command without a value (see the commands below).
    int32_t command_exec(const char* name);
    int32_t justify_center() { return command_exec("JustifyCenter"); }
    int32_t justify_full() { return command_exec("JustifyFull"); }
    int32_t justify_left() { return command_exec("JustifyLeft"); }
    int32_t justify_right() { return command_exec("JustifyRight"); }
    // An element's rectangle in document coordinates, inclusive.
    bool element_rect_get(int32_t element, kx::PfRect& out) const;
    // A point of the placement in document coordinates (the zoom and the
    // scroll taken out).
    void point_to_document(int x, int y, int32_t& dx, int32_t& dy) const;
    void scroll_position(int& x, int& y) const;
    void select_all();
    void unselect();
    // The selection to the clipboard: its text, and its markup as "HTML
    // Format" (html_selection_fragment, UTF-8); false without one. In
    // design mode the selection is the editor's.
    bool copy();

    // ===== Editing commands and their states (html_commands.cpp) =====
    // The value of a command, as Windows' commands give and take it: none,
    // a number or a text.
    struct CommandValue {
        enum Kind { NONE, NUMBER, TEXT } kind = NONE;
        int32_t number = 0;
        std::string text;
        CommandValue() = default;
        CommandValue(int32_t n) : kind(NUMBER), number(n) {}
        CommandValue(const char* t) : kind(t ? TEXT : NONE), text(t ? t : "") {}
        CommandValue(std::string t) : kind(TEXT), text(std::move(t)) {}
    };
    // The commands by name: the six above, and "Bold", "Italic",
    // "Underline", "StrikeThrough", "Subscript", "Superscript" (toggles),
    // "FontName", "FontSize" (1 to 7), "ForeColor", "BackColor"
    // ("#RRGGBB"), "Indent", "Outdent", "CreateLink" (the address as the
    // value), "Delete", "Unselect", "Undo", "Redo", "Overwrite", "Print",
    // "Cut", "Paste". DISP_E_MEMBERNOTFOUND for any other name, E_FAIL for
    // a command refused where the document stands.
    int32_t command_exec(const char* name, bool show_ui, const CommandValue& value);
    bool command_state(const char* name);
    int32_t command_value(const char* name, CommandValue& out);
    // The value as text (a number in decimal; empty for none).
    bool command_value_text(std::string& out, const char* name);
    // Windows' numbered editing commands: 2230 remove format, 2394 absolute
    // positioning allowed, 2397 the selected element absolutely positioned,
    // 2327 glyphs shown, 27 print.
    int32_t mshtml_exec_bool(int32_t id, bool on);
    int32_t bold() { return command_exec("Bold", false, {}); }
    int32_t italic() { return command_exec("Italic", false, {}); }
    int32_t underline() { return command_exec("Underline", false, {}); }
    int32_t subscript() { return command_exec("Subscript", false, {}); }
    int32_t superscript() { return command_exec("Superscript", false, {}); }
    int32_t font_name_set(const std::string& face) { return command_exec("FontName", false, face); }
    // 1 to 7, else E_INVALIDARG.
    int32_t font_size_set(int32_t size);
    int32_t font_size_down();
    int32_t font_size_up();
    // 96 left, 97 center, 98 right, 100 full (99 taken as full when set).
    int32_t alignment_get();
    int32_t alignment_set(int32_t code);
    int32_t absolute_position_set(bool on) { return mshtml_exec_bool(2397, on); }
    bool absolute_position_get() { return command_state("AbsolutePosition"); }
    bool absolute_position_toggle();
    // The glyphs flag is kept and answered; the view draws no glyphs for
    // hidden elements.
    int32_t glyphs_set(bool on);
    bool glyphs() const { return glyphs_; }
    // The edit designer: whether the edit key handlers are asked (only in
    // design mode).
    bool designer_set(bool on);
    bool designer_on() const { return designer_on_; }
    // A link around the selection; without an address the Insert Hyperlink
    // window asks for it (html_link_window.h).
    virtual int32_t link_create(const std::string& address = std::string());

    // ===== Document queries (html_queries.cpp) =====
    // Elements around the selection's start; -1 when none.
    int32_t selection_scope_element();
    int32_t anchor_enclosing();
    int32_t list_enclosing();
    int32_t cell_enclosing();
    int32_t row_enclosing();
    int32_t table_enclosing();
    int32_t ordered_list_enclosing();
    int32_t unordered_list_enclosing();
    int32_t table_enclosing_by_name();
    // The enclosing cell's place in its row, the enclosing row's in its
    // table; -1 when none.
    int32_t cell_index();
    int32_t row_index();
    // The picture of a control selection; -1 otherwise.
    int32_t selected_image();
    // The first A element named "CARET" (ASCII case ignored); -1 when none.
    int32_t anchor_find_caret();
    // Collections in document order.
    int32_t all_get(std::vector<int32_t>& out);
    int32_t images_get(std::vector<int32_t>& out);
    int32_t links_get(std::vector<int32_t>& out);
    int32_t tags_get(const char* name, std::vector<int32_t>& out);
    // The first element of a collection whose rectangle (as
    // element_rect_get gives it) holds the point; with recurse_flags bit 1
    // an element that does not but holds child elements is searched in
    // them, and a hit there answers the outer element. -1 when none.
    int32_t element_at_point(const std::vector<int32_t>& collection, kx::PfRect* out_rect, uint32_t recurse_flags,
                             int x, int y);
    bool link_at_point(std::string& href, int x, int y);
    int32_t image_at_point(int x, int y);
    int32_t list_at_point(int x, int y);
    int32_t table_at_point(int x, int y);
    // Finds text: flags 1 backward, 2 whole word, 4 match case, 8 continue
    // from the selection (else from the document's start, or its end when
    // backward). The hit is selected and scrolled into view; E_FAIL when
    // there is none.
    int32_t text_find(const std::u16string& text, uint32_t flags);
    // Only "about:blank" and the host's own temporary document load; every
    // other address is refused (E_FAIL).
    int32_t navigate(const std::string& url, const std::string& target);
    // The document drawn into a DC over the host's rectangle.
    void draw_to_dc(kx::HDC dc);

    // ===== Zoom =====
    int32_t zoom_method() const { return zoom_method_; }
    void zoom_method_set(int32_t method) { zoom_method_ = method; }
    double zoom_factor() const { return zoom_factor_; }
    // The factor kept without applying it (a loaded setting the next
    // document applies).
    void zoom_factor_keep(double factor) { zoom_factor_ = factor; }
    int32_t zoom_set(double factor);
    double zoom_add(double delta);
    int32_t optical_zoom_percent() const;
    int32_t optical_zoom_base();

    // ===== URL resolution =====
    bool url_resolve(const std::u16string& url, std::u16string& out);
    bool url_from_file_caches(const std::u16string& url, std::u16string& out);
    // Once per document, when it completed and before it is first painted.
    void image_fixup();
    bool image_fixup_done() const { return fixup_done_; }
    const std::u16string& base_url() const { return base_url_; }
    std::u16string base_href_get() const;
    // Web pictures that wait for their status checks.
    int status_checks_pending() const { return static_cast<int>(status_pending_); }

    // ===== Selection =====
    int32_t selection_kind();
    bool selection_text_get_w(std::u16string& out);
    bool selection_text_get(std::string& out);
    int32_t selection_collapse(bool to_start);
    int32_t text_before_caret_get(std::u16string& out);

    // ===== The document tree, for the element operations =====
    kx::HtmlDocTree& tree() { return tree_; }
    // After a change of the tree: the view shows it again.
    void tree_changed();
    // The caret (an index of the view's layout map) and its element.
    int32_t caret() const { return view_.selection_focus(); }
    int32_t caret_element();
    int32_t selection_wrap(const char* tag, const std::vector<std::pair<std::string, std::string>>& attributes,
                           const char* undo_title);
    int32_t stock_format_normal();
    int32_t remove_format();
    int32_t row_move(int step);
    // The undo unit pair: in design mode one step of the editor's undo
    // stack (html_design.h); otherwise the hook, when one is set.
    using UndoHook = std::function<void(bool begin, const char* title)>;
    void undo_hook_set(UndoHook hook) { undo_hook_ = std::move(hook); }
    void undo_unit_begin(const char* title);
    void undo_unit_end();

    // ===== Inserting elements and tables =====
    // (html_insert.cpp.) Each operation needs is_ready (E_FAIL otherwise),
    // is one undo unit and one layout; an element is a node number of the
    // tree, -1 for none.
    //
    // element_insert: a new element of a tag id (2 A, 16 BR, 30 DIV, 33 EM,
    // 35 FIELDSET, 41-46 H1-H6, 48 HR, 52 IMG, 57 LEGEND, 58 LI, 71 OL,
    // 76 PRE, 86 SPAN, 88 STRONG, 92 TABLE, 104 UL; any other E_INVALIDARG)
    // around the selection, or empty at the caret. Its attributes are HTML
    // attribute text ("size=2", "src=\"a.png\""), read and cleaned as a
    // document's own markup is: what the document tree would not keep never
    // gets in. A block element splits the paragraph or heading it would
    // stand in; a table, a list or a cell is never split (the element goes
    // around it whole); a list item or link splits the one it stands in
    // and a table goes beside a captioned one, so that the document reads
    // back as made. An OL or UL gets a first list item and a TABLE a first
    // row and cell, which hold what was selected; a heading or PRE takes
    // the lines of the blocks it goes around; pictures, rules and breaks go
    // in at the selection's start.
    enum : uint32_t {
        INSERT_UNIT_OWNED = 1, // the caller brackets the undo unit itself
        INSERT_SPACE = 8,      // nothing selected: the element's text is a single space
    };
    int32_t element_insert(int32_t tag_id, const std::u16string& attributes, int32_t* out, uint32_t flags);
    // The attribute text as 8-bit text of the system's code page.
    int32_t element_insert_a(int32_t tag_id, const char* attributes, int32_t* out, uint32_t flags);
    // A new empty SPAN just after an element's begin tag.
    int32_t span_insert_into(int32_t element, int32_t* out);
    // The element's content gets a new enclosing element of another tag (in
    // its place); the old element goes. E_INVALIDARG for a retag the
    // document would not read back as made (inline to block or back, a
    // table, list or picture tag, a heading directly in or around one).
    int32_t element_retag(int32_t element, int32_t tag_id, const char* attributes);
    // The fixed inserts, each its own undo unit ("Insert", "Insert
    // Quotation", "Insert Horizontal Rule", "Insert groupbox", "Insert
    // stock format").
    int32_t table_insert(const char* attributes, int32_t* out);
    int32_t quotation_insert();
    int32_t rule_insert();
    int32_t groupbox_insert(const char* legend, const char* legend_attributes, const char* fieldset_attributes);
    // H1-H6, PRE, EM or STRONG: with only a caret inside such an element of
    // the same kind (a heading or PRE for a block format, EM or STRONG for
    // an inline one) that element is retagged; else a new one goes around
    // the selection.
    int32_t stock_format_insert(int32_t tag_id, const char* attributes);
    int32_t list_item_insert();
    int32_t ordered_list_insert();
    int32_t unordered_list_insert();
    // A picture of a file: IMG with src the path (and the style text when
    // given); then the image-inserted notification. image_insert's unit
    // follows the flags (INSERT_UNIT_OWNED: the caller's).
    int32_t image_insert(const char* path, uint32_t flags, const char* style);
    int32_t image_insert_w(const std::u16string& path);
    // The dialog that edits the selected picture or inserts a new one;
    // the editor's host has its own (E_FAIL here).
    virtual int32_t image_insert_dialog() { return BH_E_FAIL; }
    virtual void on_image_inserted(const std::string&) {}
    virtual void on_image_inserted_w(const std::u16string&) {}

    // Tables (the enclosing cell, row and table of the selection's start).
    int32_t column_delete();
    int32_t row_delete();
    int32_t table_delete();
    // A new cell in a row at an index (-1: at the end); E_INVALIDARG for no
    // row or an index out of range.
    int32_t cell_insert(int32_t row, int32_t index, int32_t* out);
    // The same with the caret into the new cell.
    int32_t cell_insert_at(int32_t row, int32_t index);
    // After the enclosing cell (at the row's end without one); column_add
    // in the enclosing row.
    int32_t column_insert_after(int32_t row);
    int32_t column_add();
    // A new row in a table at an index (-1: at the end).
    int32_t row_insert(int32_t table, int32_t index, int32_t* out);
    // The same with one cell and the caret in it; after the enclosing row
    // (at the end without one); row_add in the enclosing table.
    int32_t row_insert_at(int32_t table, int32_t index);
    int32_t row_insert_after(int32_t table);
    int32_t row_add();

    // The selection as text and places.
    // A text selection's text becomes the text; the caret goes to its start
    // or after it. E_FAIL without a text selection.
    int32_t selection_text_replace(const std::u16string& text, bool caret_to_start);
    // S_OK when the selection is exactly one element's content; otherwise
    // it is wrapped in a new SPAN.
    int32_t selection_span_ensure();
    // The selection's box in document units.
    int32_t selection_rect_get(kx::HtmlLayoutMap::Box& out);
    // The document's address: the file an editable document was loaded
    // through, else about:blank; E_NOINTERFACE without the engine.
    int32_t location_get(std::u16string& out) const;
    // The body's scroll attribute "no".
    int32_t body_scroll_off();
    // The two halves of point_to_document: the placement's origin and the
    // zoom taken out, then the scroll position added.
    void point_window_offset(int& x, int& y) const;
    void point_add_scroll(int& x, int& y) const;

    // ===== Inline style of the selection's element (html_style.cpp) =====
    // The element that holds the selection: the innermost one around both
    // of its ends (the caret's element for a bare caret, the element around
    // a selected picture or table); -1 without a document. The accessors
    // below read and write only that element's own style attribute, never
    // what it inherits.
    int32_t selection_parent_get();
    // Text-valued properties: the value as the document holds it, empty when unset or
    // without an element. The setters write the text (empty removes the
    // property); E_NOINTERFACE without an element, E_INVALIDARG for a text
    // that could end the declaration (";", braces, angle brackets,
    // backslashes, control characters) or is longer than 256 bytes. What is
    // written passes the document's CSS cleaning.
    std::string font_family_get();
    int32_t font_family_set(const std::string& face);
    std::string font_size_get();
    int32_t font_size_style_set_text(const std::string& size);
    std::string letter_spacing_get();
    int32_t letter_spacing_set(const std::string& value);
    std::string word_spacing_get();
    int32_t word_spacing_set(const std::string& value);
    std::string line_height_get();
    int32_t line_height_set(const std::string& value);
    std::string margin_left_get();
    int32_t margin_left_set(const std::string& value);
    std::string margin_right_get();
    int32_t margin_right_set(const std::string& value);
    // Colours (0x00BBGGRR): the text colour, black when unset or
    // unreadable; the background, white when unset or unreadable. The
    // setters write "#RRGGBB"; E_INVALIDARG for no colour (above 0xFFFFFF).
    uint32_t color_get();
    int32_t color_set(uint32_t colour);
    uint32_t background_get();
    int32_t background_set(uint32_t colour);
    // The body's own "background-color": white when the body or the
    // property is missing, 0xFFFFFFFF when the value is no colour.
    uint32_t body_background_style_get();
    int32_t body_background_style_set(uint32_t colour);
    // Character styles: bold is a font-weight of "bold", "bolder" or a
    // number of at least 700; italic "italic" or "oblique"; underline and
    // strikeout words of text-decoration; small caps a font-variant of
    // "small-caps". The setters write "bold"/"normal", "italic"/"normal",
    // the word added to or taken from text-decoration ("none" when none is
    // left), "small-caps"/"normal".
    bool bold_get();
    int32_t bold_set(bool on);
    bool italic_get();
    int32_t italic_set(bool on);
    bool underline_get();
    int32_t underline_set(bool on);
    bool strikeout_get();
    int32_t strikeout_set(bool on);
    bool small_caps_get();
    int32_t small_caps_set(bool on);
    // The toolbar's font operations. With something selected, the
    // selection is first made one element (selection_span_ensure), so that
    // the style goes on it; with a bare caret the caret's element takes it.
    // The face is its own undo unit "Set Font Face"; the size ("%dpt")
    // belongs to the caller's.
    int32_t font_face_style_set(const std::string& face);
    int32_t font_size_style_set(int32_t points);
    // The first font-size of an inline style from the selection's element
    // outwards; empty when none.
    std::string font_size_style_get();

    // ===== Design mode (html_design.cpp) =====
    // The document is to be edited: each load puts it into design mode.
    void editable_set();
    bool editable() const { return editable_; }
    // Design mode on: only for a complete document (E_FAIL otherwise).
    int32_t design_mode_on();
    bool design_mode() const { return design_ != nullptr; }
    // Created, editable and the document complete.
    bool is_ready() const;
    // The focus to the document (and, in design mode, the caret shown), or
    // away from it; asked before the document completed, it is carried out
    // when it completes (E_FAIL now).
    int32_t focus_restore(bool focus, bool caret);
    void caret_show(bool show);
    // The caret to a tree place; next to an element (0 before its begin
    // tag, 1 after it, 2 before the end tag, 3 after it).
    int32_t caret_to_pointer(const kx::HtmlTreePointer& p);
    int32_t caret_to_element(int32_t element, int32_t adjacency);
    // The character right of the caret; 0 when no text follows.
    char16_t char_after_caret();
    // "Undo" (the undo-issued flag set first) and "Redo".
    int32_t undo();
    int32_t redo();
    bool undo_issued() const { return undo_issued_; }
    void undo_issued_clear() { undo_issued_ = false; }
    // URLs typed and followed by a blank or Enter become links.
    void url_autodetect_set(bool on);
    // The file the editable document was last loaded through.
    const std::string& temp_document_path() const { return temp_path_; }
    // The editing engine while in design mode (null otherwise).
    HtmlDesigner* designer() { return design_.get(); }
    // The caret's blink, one step per tick of the host's timer.
    void caret_blink();
    // The edit designer's key events, asked before the editor acts; true:
    // the editor does nothing more with the key.
    virtual bool on_edit_keydown(const HtmlKeyEvent&) { return false; }
    virtual bool on_edit_keypress(const HtmlKeyEvent&) { return false; }
    virtual bool on_edit_keyup(const HtmlKeyEvent&) { return false; }
    // After every change of the edited document (also an undo: see
    // undo_issued).
    virtual void on_change_notify() {}
    // A key let go.
    bool key_up(const HtmlKeyEvent& key);

    // ===== Text, paste and print (html_paste.cpp) =====
    // Plain text with its line breaks: each break (CR LF, LF CR, a lone CR
    // or LF) becomes one BR. At a place of the tree, or (null) at the
    // caret, which then stands after the text; a selection is deleted
    // first. The UTF-16 form makes the blanks that open each line no-break
    // spaces, so that an indent shows; the 8-bit form widens each byte to
    // one character as it is and keeps them. Control characters other than
    // the tab are left out. 0 for empty text; E_FAIL unless ready;
    // E_INVALIDARG for a place that cannot hold text.
    int32_t text_insert_w(const std::u16string& text, const kx::HtmlTreePointer* at = nullptr);
    int32_t text_insert(const std::string& text, const kx::HtmlTreePointer* at = nullptr);
    // U+2011 and U+00A0 at the caret, each its own undo unit.
    int32_t nb_dash_insert();
    int32_t nb_space_insert();
    // "Delete" of the selection; nothing (0) without one.
    int32_t selection_delete_command();
    // The selection's start scrolled to the top of the view (as far as the
    // document reaches).
    int32_t selection_scroll_into_view();
    // An HTML fragment (Windows-1252 text) in place of the selection, built
    // by the cleaning tree builder, so that nothing that could run enters
    // the document; the caret after it. The caller opens the undo unit.
    int32_t html_fragment_insert(const char* html);
    // The editor's "Cut": the selection copied, then deleted, one undo unit
    // "Cut"; E_FAIL without a selection.
    int32_t cut_command();
    // The editor's "Paste": the clipboard's "HTML Format" fragment through
    // the cleaning tree builder, else its text (UTF-16, else 8-bit), at the
    // selection, one undo unit "Paste"; E_FAIL when it holds neither.
    int32_t paste_command();
    // Paste as the editor's Paste key does it: the paste hook first, then
    // one picture file (gif, jpg, jpeg, png, svg, bmp) of a file list as a
    // picture, else paste_command.
    int32_t paste();
    // The clipboard's text alone, in the undo unit "Paste plain text"; 0
    // and nothing done when it holds none.
    int32_t paste_plain();
    // The owner's paste hook: true when it took the paste itself.
    using PasteHook = std::function<bool(BrowserHost&)>;
    void paste_hook_set(PasteHook hook) { paste_hook_ = std::move(hook); }
    // Pasted JPEG files are first turned upright by their Exif orientation.
    void jpeg_upright_set(bool on) { jpeg_upright_ = on; }
    bool jpeg_upright() const { return jpeg_upright_; }
    // Printing goes through one hook of the process, which the HTML
    // printing installs; without it nothing is printed and the answer is
    // E_FAIL. print_with carries a header, a footer and flags (bit 0:
    // print at once, without the print dialog).
    struct PrintRequest {
        bool page_setup = false; // print_with (header, footer, flags given)
        std::u16string header;
        std::u16string footer;
        uint32_t flags = 0;
    };
    using PrintHook = std::function<int32_t(BrowserHost&, const PrintRequest&)>;
    static void print_hook_set(PrintHook hook);
    virtual int32_t print();
    int32_t print_with(const std::u16string& header, const std::u16string& footer, uint32_t flags);

    // Load time of the last document in milliseconds.
    uint32_t load_time() const { return load_time_; }

    // ===== Virtual operations (the events) =====
    virtual bool on_before_navigate(const std::u16string& url);
    virtual void on_button_click(const std::string&) {}
    virtual int32_t on_context_menu(int, int) { return BH_S_FALSE; }
    virtual void on_document_complete();
    virtual void on_download_begin() {}
    virtual void on_download_complete() {}
    virtual bool on_keydown(const HtmlKeyEvent&) { return false; }
    virtual bool on_keyup(const HtmlKeyEvent&) { return false; }
    virtual bool on_keypress(const HtmlKeyEvent& key);
    virtual bool on_mouse_down(const HtmlMouseEvent&) { return false; }
    virtual bool on_mouse_move(const HtmlMouseEvent&) { return false; }
    virtual bool on_mouse_up(const HtmlMouseEvent&) { return false; }
    virtual bool on_mouse_over(const HtmlMouseEvent&) { return false; }
    virtual bool on_mouse_out(const HtmlMouseEvent&) { return false; }
    virtual bool on_mouse_wheel(const HtmlMouseEvent&) { return false; }
    virtual void on_navigate_complete2();
    virtual bool on_new_window3(const std::u16string& url);
    virtual void on_scroll() {}
    virtual void on_status_text_change(const std::u16string&) {}
    virtual void on_title_change(const std::u16string&) {}
    virtual void on_window_focus(bool) {}
    virtual bool on_resolve_url(const std::u16string&, std::u16string&) { return false; }
    virtual void on_navigation_start() {}
    // Pictures of the document came in while it loads (the engine's
    // progress).
    virtual void on_loading_progress() {}
    virtual void on_loading_done() {}
    // The view asks for a repaint (a picture came, the selection moved).
    virtual void on_invalidate() {}

protected:
    kx::WindowBase* parent_ = nullptr;

private:
    bool placeholder_open(const std::u16string& rest);
    bool outside_open(const std::u16string& url);
    void document_load();
    void status_checks_start(std::vector<std::pair<int32_t, std::u16string>> checks);
    bool local_copy(const std::u16string& url, std::u16string& out) const;
    bool inside_local(const std::u16string& path) const;

    uint32_t stamp_ = BROWSER_VALID_STAMP;
    bool created_ = false;
    bool editable_ = false;
    bool window_focus_ = false;
    bool undo_issued_ = false;
    bool caret_pending_ = false;
    bool autodetect_ = false;
    std::string temp_path_;
    std::unique_ptr<HtmlDesigner> design_;
    int32_t design_html_set(const std::string& html);
    void design_paint(kx::HDC dc, int x, int y);
    bool focus_pending_ = false;
    bool focusable_ = true;
    bool links_outside_ = false;
    bool local_placeholder_ = false;
    bool fixup_done_ = false;
    bool complete_ = false;
    bool dragging_ = false;
    bool downloading_ = false;
    int32_t image_mode_ = 0;
    uint32_t dl_flags_ = DLCTL_NO_SCRIPTS | DLCTL_NO_JAVA | DLCTL_NO_RUNACTIVEXCTLS | DLCTL_NO_DLACTIVEXCTLS;
    uint32_t nav_start_ = 0;
    uint32_t load_time_ = 0;
    double zoom_factor_ = 1.0;
    int32_t zoom_method_ = 2;
    int32_t optical_base_ = 0;
    std::u16string user_agent_;
    std::u16string host_css_;
    std::u16string local_folder_;
    std::vector<std::string> inserted_files_;
    std::u16string prefix_;
    std::u16string replacement_;
    std::u16string base_url_;
    std::string hover_link_;
    kx::PfRect rect_{};
    FileCache caches_[2];
    std::vector<std::string> cached_files_;
    Poster post_;
    Opener open_;
    Asker ask_;
    StatusQuery status_;
    UndoHook undo_hook_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    int status_pending_ = 0;
    kx::HtmlDocTree tree_;
    kx::HtmlView view_;
    // Commands and queries
    bool glyphs_ = false;
    bool positioning_ = false;
    bool designer_on_ = true;
    int32_t design_command(const std::string& name, const CommandValue& value);
    int32_t justify_view(const std::string& name);
    bool point_rect_get(int32_t element, kx::PfRect& out);
    // Paste and print
    PasteHook paste_hook_;
    bool jpeg_upright_ = false;
    int32_t lines_insert(const std::u16string& text, bool indent_shows, const kx::HtmlTreePointer* at);
    // source_url: the address a pasted fragment came from (null: the
    // program's own fragment).
    int32_t fragment_insert(const std::string& utf8, const std::string* source_url);
    // A picture file of the clipboard's file list as a picture.
    int32_t picture_file_paste(const std::u16string& path);
};

// The part of a tree between two places (in either order) as an HTML
// fragment (UTF-8; html_copy.cpp): what the selection holds, elements cut
// at its ends, inside the inline elements around it up to its block (and
// the list or table whose items, rows or cells it spans, or the pre it
// stands in). Empty when nothing lies between the places or one of them
// is not a place of the body.
std::string html_selection_fragment(const kx::HtmlDocTree& tree, const kx::HtmlTreePointer& a,
                                    const kx::HtmlTreePointer& b);

} // namespace ostrel
