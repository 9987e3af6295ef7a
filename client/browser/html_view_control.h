#pragma once
// The read-only HTML view control (control type 24): a browser host placed
// in a window as a control. It shows a document from memory, paints it and
// scrolls it (a vertical scrollbar while the document is taller than the
// view; the wheel, PgUp/PgDn, the arrows, Home/End and Space), selects and
// copies text, zooms by font-size steps and by Ctrl+wheel, switches
// between the restricted and the permissive download modes, and shows a
// link's address in a balloon while the mouse rests on the link.
//
// Editable (the host's editable switch set before the load), it is the
// editor's body: its context menus, command table and editing keys
// (html_control_menu.cpp, html_control_keys.cpp).
//
// GUI thread only.

#include "client/browser/browser_host.h"
#include "controls/base/kx_control.h"
#include "controls/kx_scrollbar.h"

#include <cstdint>
#include <string>

namespace kx {
class Menu;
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
    bool is_empty() const { return host_.is_empty(); }

    // Save As: the document's HTML written to a file the user picks
    // (html_save_trust.cpp). Only while the control is shown.
    void save_as();

    // The read-only path: a document from memory.
    int32_t html_set(const std::string& html);
    bool html_get(std::string& out) const { return host_.html_get(out); }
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

    // The global switch of the link balloons ("HyperlinkPopup").
    static void link_balloons_set(bool on);
    static bool link_balloons();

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
    // picture commands): the command id; the base declines (E_FAIL).
    virtual int32_t tool_command(int32_t id);
    // Search: 0 find, 2 find next, 3 find previous; the base hands it to
    // tool_command with the menu's command id.
    virtual int32_t html_search(int32_t mode);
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
    // Options of the menus (u8 so that the check entries bind to them).
    uint8_t detect_urls = 1;
    uint8_t auto_smiley_available = 0;
    uint8_t auto_smiley = 1;
    uint8_t speech_unavailable = 0;
    // ===== End of the context menus, command table and keys =====

private:
    class Host : public BrowserHost {
    public:
        explicit Host(RoveVavaControl& owner) : owner_(owner) {}
        void on_invalidate() override;
        void on_status_text_change(const std::u16string& text) override;
        void on_scroll() override;
        // Context menus, command table and keys.
        int32_t on_context_menu(int x, int y) override;
        bool on_edit_keypress(const HtmlKeyEvent& key) override;
        bool on_edit_keydown(const HtmlKeyEvent& key) override;
        bool on_edit_keyup(const HtmlKeyEvent& key) override;
        bool on_keypress(const HtmlKeyEvent& key) override;
        // End of the context menus, command table and keys.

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
    // End of the context menus, command table and keys.
};

} // namespace ostrel
