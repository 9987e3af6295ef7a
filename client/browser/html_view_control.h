#pragma once
// The read-only HTML view control (control type 24): a browser host placed
// in a window as a control. It shows a document from memory, paints it and
// scrolls it (a vertical scrollbar while the document is taller than the
// view; the wheel, PgUp/PgDn, the arrows, Home/End and Space), selects and
// copies text, zooms by font-size steps and by Ctrl+wheel, switches
// between the restricted and the permissive download modes, and shows a
// link's address in a balloon while the mouse rests on the link.
//
// The editing control's lifecycle (html_control_life.cpp): the text kept
// while no document shows it, its options and their settings, the deferred
// work its window runs for it (focus, the loading window, the link
// tooltip, hiding the view), hiding and showing, its paint and geometry.
// Editable (the host's editable switch set before the load), it is the
// editor's body: its context menus, command table and editing keys
// (html_control_menu.cpp, html_control_keys.cpp).
//
// GUI thread only.

#include "client/browser/browser_host.h"
#include "controls/base/kx_control.h"
#include "controls/kx_scrollbar.h"
#include "dialogs/kx_busy_window.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kx {
class Serializer;
class ToolbarHostControl;
class Menu;
struct SearchOptions;
}

namespace ostrel {

constexpr uint32_t CONTROL_TYPE_HTML = 24;

class RoveVavaControl : public kx::Control {
public:
    RoveVavaControl();
    ~RoveVavaControl() override;

    // Puts the control on a window (the host is created at once).
    bool attach(kx::WindowBase* window);
    // Creates the host when it is not yet; true when it exists.
    bool ensure_created();

    // Save As: the document's HTML written to a file the user picks
    // (html_save_trust.cpp). Only while the control is shown.
    void save_as();

    void clear() override;

    // Download modes: restricted (no pictures from the web) and permissive
    // (reloads what it shows). Scripts and the rest never run in either.
    void restricted_mode_set();
    void permissive_mode_set();
    bool wait_ready(int milliseconds) { return host_.document_wait_complete(milliseconds); }

    // Zoom by font-size steps (method 1), one step +/- 0.05.
    void font_size_step(int steps);
    // Zoom by the host's zoom method, one step +/- 0.05 (the zoom commands
    // and Ctrl+wheel); the layout and the scrollbar follow.
    void zoom_step(int steps);

    std::u16string selected_text() { return host_.view().selection_text(); }
    BrowserHost& host() { return host_; }
    const BrowserHost& host() const { return host_; }

    // Draws the document into any DC, its top left at (x, y).
    void draw_to(kx::HDC dc, int x, int y, int width, int height);

    // The vertical scroll position in device pixels, and the most it can be.
    int scroll_y() const { return host_.view().scroll_y(); }
    int scroll_y_max() const;
    kx::ScrollbarControl& vertical_scrollbar() { return vbar_; }

    // The global switch of the link balloons ("HyperlinkPopup"); the same
    // switch as link_tooltips_global_get/_set.
    static void link_balloons_set(bool on);
    static bool link_balloons();

    // ===== Lifecycle of the editing control (html_control_life.cpp) =====
    // The window requests the control asks its window for.
    static constexpr uint32_t REQUEST_FOCUS = 1;
    static constexpr uint32_t REQUEST_LOADING = 2;
    static constexpr uint32_t REQUEST_LINK_TIP = 4;
    static constexpr uint32_t REQUEST_HIDE = 8;
    // The caret of an edited document blinks on the window's ticks while
    // the control has the focus (the view has no timer of its own).
    static constexpr uint32_t REQUEST_CARET = 16;
    // A character was typed: once typing pauses, the word before the caret
    // may become a smiley.
    static constexpr uint32_t REQUEST_SMILEY = 32;
    static constexpr uint32_t SMILEY_PAUSE_MS = 300;
    // The loading window waits this long after a navigation started; a
    // hidden control's view goes this long after it was hidden.
    static constexpr uint32_t LOADING_WINDOW_DELAY_MS = 400;
    static constexpr uint32_t HIDE_DELAY_MS = 2500;
    // A link address longer than this is cut in its tooltip.
    static constexpr size_t LINK_TIP_MAX_CHARS = 300;

    // Text and HTML in and out: the text is kept, and waits while the
    // control loads only when visible and is hidden; an empty text never
    // creates the view.
    int32_t html_set(const std::string& html);
    // The document's HTML; while the view has no document, the kept text;
    // false when the view does not exist and no text is kept.
    bool html_get(std::string& out) const;
    // No text, or only blanks, CRs, LFs and tabs.
    bool is_empty() const;
    const std::string& kept_text() const { return kept_text_; }

    // Focus requests (window request 1): mode 2 focuses the document, mode
    // 1 gives the control the framework focus.
    void focus_document_request();
    void focus_control_request();
    int32_t focus_request_mode() const { return focus_mode_; }

    // Options.
    bool detect_urls() const { return detect_urls_; }
    void detect_urls_set(bool on) { detect_urls_ = on; }
    void detect_urls_persist_set(bool on) { detect_urls_persist_ = on; }
    bool auto_smiley_available() const { return auto_smiley_available_; }
    void auto_smiley_available_set(bool on) { auto_smiley_available_ = on; }
    bool auto_smiley() const { return auto_smiley_; }
    void auto_smiley_set(bool on) { auto_smiley_ = on; }
    // The next automatic smiley check does nothing (an undone smiley is
    // not put back at once).
    void auto_smiley_suppress() { auto_smiley_suppressed_ = true; }
    // The check after a pause in typing: false when nothing was replaced.
    bool auto_smiley_check();
    void load_only_when_visible_set(bool on) { load_only_when_visible_ = on; }
    bool first_load_pending() const { return first_load_pending_; }
    void zoom_persist_set(bool on) { zoom_persist_ = on; }
    bool speech_unavailable() const { return speech_unavailable_; }
    void speech_unavailable_set(bool on) { speech_unavailable_ = on; }
    // Inserted pictures (a pie chart) go in as data URIs rather than as
    // temporary files the message embeds later.
    bool inline_pictures() const { return inline_pictures_ != 0; }
    void inline_pictures_set(bool on) { inline_pictures_ = on ? 1 : 0; }
    // The help F1 opens in the Attribute Editor and in Edit Style: a
    // document and its topic; no document: none.
    std::string attribute_editor_help_document, attribute_editor_help_topic;
    std::string style_editor_help_document, style_editor_help_topic;
    // Link tooltips: 0 never, 2 always, 1 when the global switch is on.
    int32_t link_tooltip_mode() const { return link_tip_mode_; }
    void link_tooltip_mode_set(int32_t mode) { link_tip_mode_ = mode; }
    static bool link_tooltips_global_get();
    static void link_tooltips_global_set(bool on);
    // The tooltip text of a link address: a leading "about:blank" goes, and
    // an address longer than 300 characters is cut with "\r\n(truncated)".
    static std::u16string link_tooltip_text(const std::u16string& address);
    // The sidebar toolbar at the control's right edge (a subcontrol); its
    // layout is kept under the settings key + "_Sidebar".
    void sidebar_attach(kx::ToolbarHostControl* bar);
    kx::ToolbarHostControl* sidebar() const { return sidebar_; }

    // Whether the view is shown inside the control.
    bool browser_shown() const { return browser_shown_; }
    // The loading window while one exists, and whether it shows.
    kx::BusyWindow* loading_window() const { return loading_.get(); }
    bool loading_window_shown() const { return loading_shown_; }
    // The window's URL hook for the addresses of pictures and backgrounds:
    // it may rewrite the address (true). Installed by the window that
    // holds the control; without a window nothing is asked.
    using UrlHook = std::function<bool(RoveVavaControl& control, std::u16string& url)>;
    void url_hook_set(UrlHook hook);
    // The selection's rectangle in window coordinates; false without one.
    bool selection_rect_window_get(kx::Rect& out);
    // A rectangle in document coordinates to window coordinates: the scroll
    // position taken off, the zoom applied, moved by the control's place.
    void document_rect_to_window(kx::Rect& r) const;
    // Places the view in the control (after layout), the sidebar at the
    // right edge; the view is hidden while no room is left.
    void inner_rect_update();
    // The loading hooks, as the view's events call them.
    void on_navigation_start();
    void on_loading_progress();
    void on_loading_done();
    // The editor inserted or changed a picture (its address as given);
    // nothing here, an owner's control passes it on.
    virtual void picture_inserted_notify(const std::string&) {}
    virtual void picture_inserted_notify_w(const std::u16string&) {}

    void font_update() override;
    int min_height_get(int width) override;
    bool hot_key_accepts(uint32_t vk) override;
    bool value_exchange(kx::Serializer& s) override;
    void timer_tick() override;
    void clip_exclude(kx::HRGN region) override;
    void shown_changing(bool showing) override;
    void shown_changed(bool shown) override;
    // ===== End of the lifecycle block =====

    // Control overrides.
    void paint(kx::DeviceContext& dc) override;
    void layout() override;
    bool hit_test(int x, int y) override;
    bool mouse_down(int x, int y, uint32_t flags) override;
    bool mouse_up(int x, int y, uint32_t flags) override;
    bool mouse_move(int x, int y, uint32_t flags) override;
    void mouse_leave() override;
    bool mouse_wheel_own(int x, int y, double notches) override;
    bool key_down(uint32_t key, uint32_t modifiers) override;
    void hidden_changed(bool hidden) override;
    void focus_changed(bool has_focus) override;
    void window_attached() override;
    void scrollbar_changed(kx::Control* bar, int value) override;

    // ===== Context menus, command table and keys =====
    // (html_control_menu.cpp, html_control_keys.cpp.)
    // Whether the document is edited (the host's editable switch).
    bool editable() const { return host_.editable(); }
    // The context menu the browser asks for at a point of the view (view
    // pixels): at that point when it lies within one point's pixels of the
    // pointer, else (the keyboard) at the control's default place, with the
    // elements enclosing the selection. An edited document gets the focus
    // back afterwards. S_OK: the browser shows no menu of its own.
    int32_t context_menu_request(int x, int y);
    // What the next build is for: the mouse at a view point, or the
    // keyboard (the elements around the selection).
    void context_menu_source_set(bool mouse, int x, int y);
    // The elements under the last context menu (-1: none).
    int32_t context_link() const { return context_link_; }
    int32_t context_image() const { return context_image_; }
    int32_t context_table() const { return context_table_; }
    int32_t context_list() const { return context_list_; }
    // The held table or list, given up as it is taken (-1: none).
    int32_t context_table_take();
    int32_t context_list_take();
    // Holds the table around the caret as the context menu's table, so that
    // the Table commands work on it; false when there is none.
    bool table_hold_enclosing();
    // Whether the menu being built or run was opened by the mouse.
    bool context_menu_from_mouse() const { return menu_mouse_; }
    bool context_menu_build(kx::Menu& menu, uint32_t source, kx::Point at) override;
    bool right_click_own(int x, int y, uint32_t flags) override;
    // The command table; any other id goes to the base.
    bool menu_command(int id) override;
    // One command of the table: false for an id the table does not hold;
    // result then holds the command's answer.
    virtual bool command_run(int32_t id, int32_t& result);
    // The tools that come with their own windows later (search, colours,
    // font face, the image, table and list dialogs, CSV, Edit Style, the
    // Attribute Editor, View Source, View in browser, speech, spelling,
    // smileys, symbols, date and time, the pie chart, groupbox, button and
    // picture commands): the command id; the base runs those of
    // html_editor_tools.h and declines the rest (E_FAIL).
    virtual int32_t tool_command(int32_t id);
    // Search: 0 find, 2 find next, 3 find previous, with the control's own
    // search record (html_search_run).
    virtual int32_t html_search(int32_t mode);
    // The control's own search record, kept for "next" and "previous",
    // and the hits found since the last Find (a "next" that runs off the
    // end after hits reports nothing).
    kx::SearchOptions& search_options();
    int32_t& search_hits() { return search_hits_; }
    // The Insert and Table submenus.
    virtual void insert_menu_fill(kx::Menu& menu);
    void table_menu_fill(kx::Menu& menu);
    // Enter with Ctrl to the window's key handling.
    void ctrl_enter();
    // Ctrl+\: the four hexadecimal digits before the caret become the one
    // character they spell; E_FAIL (nothing changed) otherwise.
    int32_t hex_char_entry();
    // The keys of the edited document (before the editor's own) and of the
    // read-only view (after the browser's own are not taken).
    bool edit_keypress(const HtmlKeyEvent& key);
    bool edit_keydown(const HtmlKeyEvent& key);
    bool edit_keyup(const HtmlKeyEvent& key);
    bool view_keypress(const HtmlKeyEvent& key);
    // A key of the window in design mode: the editor's key events in the
    // form the browser gives them.
    bool edit_key_route(uint32_t key, uint32_t modifiers);
    // ===== End of the context menus, command table and keys =====

private:
    class Host : public BrowserHost {
    public:
        explicit Host(RoveVavaControl& owner) : owner_(owner) {}
        void on_invalidate() override;
        void on_status_text_change(const std::u16string& text) override;
        void on_scroll() override;
        // The lifecycle's overrides (html_control_life.cpp).
        void browser_destroy() override;
        void on_document_complete() override;
        void on_window_focus(bool has_focus) override;
        bool on_mouse_move(const HtmlMouseEvent& e) override;
        bool on_mouse_wheel(const HtmlMouseEvent& e) override;
        bool on_resolve_url(const std::u16string& url, std::u16string& out) override;
        void on_navigation_start() override;
        void on_loading_progress() override;
        void on_loading_done() override;
        void on_image_inserted(const std::string& url) override;
        void on_image_inserted_w(const std::u16string& url) override;
        // Context menus, command table and keys.
        int32_t on_context_menu(int x, int y) override;
        bool on_edit_keypress(const HtmlKeyEvent& key) override;
        bool on_edit_keydown(const HtmlKeyEvent& key) override;
        bool on_edit_keyup(const HtmlKeyEvent& key) override;
        bool on_keypress(const HtmlKeyEvent& key) override;
        // End of the context menus, command table and keys.
        // Image Properties (html_image_window.cpp).
        int32_t image_insert_dialog() override;

    private:
        RoveVavaControl& owner_;
    };

    HtmlMouseEvent event_of(int x, int y, uint32_t flags) const;
    void balloon_request(const std::u16string& url);
    // Lays the document out at the view's width, less the scrollbar's
    // when the document is taller than the view, and sets the scrollbar.
    void placement_update();
    void scrollbar_sync();
    bool scroll_key(uint32_t key, uint32_t modifiers);

    Host host_;
    kx::ScrollbarControl vbar_;
    bool placing_ = false;

    // ===== Lifecycle fields (html_control_life.cpp) =====
    void balloon_hide_own();
    void link_tip_show();
    void document_completed();
    // The text last given to html_set, and whether it waits for the view.
    std::string kept_text_;
    bool kept_waiting_ = false;
    bool focus_requesting_ = false;
    // The options are bytes so that the menus' check entries bind to them.
    uint8_t detect_urls_ = 1;
    bool detect_urls_persist_ = false;
    uint8_t auto_smiley_available_ = 0;
    uint8_t auto_smiley_ = 1;
    bool auto_smiley_suppressed_ = false;
    uint32_t typed_tick_ = 0;
    bool load_only_when_visible_ = false;
    bool first_load_pending_ = true;
    bool zoom_persist_ = false;
    uint8_t speech_unavailable_ = 0;
    uint8_t inline_pictures_ = 0;
    bool browser_shown_ = false;
    bool loading_shown_ = false;
    int32_t focus_mode_ = 0;
    UrlHook url_hook_;
    std::unique_ptr<kx::BusyWindow> loading_;
    uint32_t navigation_tick_ = 0;
    HtmlMouseEvent last_mouse_;
    uint32_t hidden_tick_ = 0;
    uint32_t caret_tick_ = 0;
    double min_height_points_ = 6.0;
    int32_t link_tip_mode_ = 1;
    kx::ToolbarHostControl* sidebar_ = nullptr;
    // The font-size step's factor in the zoom now, so that the next font
    // update replaces it instead of multiplying it again.
    double step_factor_ = 1.0;
    // Context menus, command table and keys.
    bool menu_mouse_ = false;
    int menu_x_ = 0;
    int menu_y_ = 0;
    int32_t context_link_ = -1;
    int32_t context_image_ = -1;
    int32_t context_table_ = -1;
    int32_t context_list_ = -1;
    // Set while a key goes to the window from here: the window's route
    // back to this control then leaves the key to the window.
    bool window_key_ = false;
    std::unique_ptr<kx::SearchOptions> search_options_;
    int32_t search_hits_ = 0;
    // End of the context menus, command table and keys.
};

} // namespace ostrel
