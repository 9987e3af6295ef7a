#pragma once
// TextWindow: a read-only text (a report, a log, a transcript, the source
// of a message) in a window of its own, sized to the text, with an
// optional row of buttons (Copy, Save As, Print, Exit) and a context-menu
// entry that opens the text in the desktop's editor.
//
// The window holds its text part (a TextControl set up as a scrolling,
// focusable viewer) rather than being one: the window and the control
// share virtual operations by name (layout, paint, key_down, ...), and one
// override would answer for both. The window hands its keys to the text
// part wherever the focus is, so the text scrolls and selects with the
// keyboard.
//
// A caller either runs the window (run: prepare, then run_modal; the
// caller owns and deletes the object) or calls text_window_show, which
// makes, runs and deletes one (or returns a modeless one with flag 0x2).
// GUI thread only.

#include "controls/kx_button.h"
#include "controls/kx_text_control.h"
#include "window/kx_window_base.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kx {

// Text-window flags (prepare, text_window_show).
constexpr uint32_t TEXT_WINDOW_MODELESS = 0x2;
constexpr uint32_t TEXT_WINDOW_ESCAPE_BACKSLASH = 0x4;
constexpr uint32_t TEXT_WINDOW_CENTRED = 0x8;
constexpr uint32_t TEXT_WINDOW_NO_VSCROLL = 0x10;
constexpr uint32_t TEXT_WINDOW_NO_WRAP = 0x20;
constexpr uint32_t TEXT_WINDOW_PRINT = 0x80;
constexpr uint32_t TEXT_WINDOW_SAVE = 0x100;
constexpr uint32_t TEXT_WINDOW_COPY = 0x400;
constexpr uint32_t TEXT_WINDOW_EXIT = 0x800;
constexpr uint32_t TEXT_WINDOW_BUTTONS = 0xD80; // any of them adds the menu button
constexpr uint32_t TEXT_WINDOW_UTF16 = 0x2000;
constexpr uint32_t TEXT_WINDOW_RESTORE_OWNER = 0x4000;
constexpr uint32_t TEXT_WINDOW_EDITABLE = 0x8000; // neither read-only nor caret-less
constexpr uint32_t TEXT_WINDOW_CLOSED_BY_TIMER = 0x20000;

// The window's commands.
constexpr int32_t TEXT_COMMAND_SELECT_ALL = 11184;
constexpr int32_t TEXT_COMMAND_MENU = 11214;
constexpr int32_t TEXT_COMMAND_COPY = 11219;
constexpr int32_t TEXT_COMMAND_SAVE = 11394;
constexpr int32_t TEXT_COMMAND_SPEAK = 11407;
constexpr int32_t TEXT_COMMAND_EXTERNAL_EDITOR = 11420;
constexpr int32_t TEXT_COMMAND_PRINT = 11467;
constexpr int32_t TEXT_COMMAND_EXIT = 11140;
// The timer by which a caller has the window close by itself.
constexpr int32_t TEXT_WINDOW_CLOSE_TIMER = 11573;

class TextWindow;

// The text part: the window's TextControl, which offers "Open in external
// editor" first in its context menu.
class TextWindowText : public TextControl {
public:
    explicit TextWindowText(TextWindow& owner);
    bool context_menu_build(Menu& menu, uint32_t source, Point at) override;
    bool menu_command(int32_t id) override;
    bool key_down(uint32_t key, uint32_t modifiers) override;
    // Takes the rectangle (window pixels) and lays its text out in it.
    void area_set(const Rect& r);

private:
    TextWindow& window_;
};

class TextWindow : public WindowBase {
public:
    TextWindow();
    ~TextWindow() override;
    TextWindow(const TextWindow&) = delete;
    TextWindow& operator=(const TextWindow&) = delete;

    // The flags given to prepare; 0x20000 added when the close timer
    // closed the window.
    uint32_t text_window_flags = 0;
    // How many buttons share a row; -1 puts them all in one.
    int32_t buttons_per_row = 20;

    TextWindowText& text_part() { return *text_; }
    const std::vector<std::unique_ptr<ButtonControl>>& buttons() const { return buttons_; }

    // --- Buttons ---
    // Appends a button with the text, the command id and (when given) the
    // tip, titled with the text less its backticks; no icon.
    ButtonControl* button_add(const char* text, int32_t command, const char* tip);
    ButtonControl* print_button_add();
    ButtonControl* save_button_add();
    ButtonControl* copy_button_add();
    ButtonControl* exit_button_add();
    // The small menu button (glyph 77) that opens the text part's menu.
    ButtonControl* glyph_button_add();
    // The button that sends the command; null when none does.
    ButtonControl* button_find(int32_t command);

    // The help document and topic; F1 opens them when the document is set.
    void help_set(const char* document, const char* topic);

    // --- Running ---
    // Takes the flags, buttons, owner, text and title and shows the window.
    // text: 8-bit, or UTF-16 with 0x2000 or after a leading FF FE (which is
    // skipped), up to its zero byte (unit). False when the native window
    // could not be made.
    bool prepare(WindowBase* owner, const char* title, const char* text, uint32_t flags);
    // The same for a counted text that may hold zero bytes or end in half
    // a UTF-16 unit (received data): zero units show as spaces, a last odd
    // byte is left out.
    bool prepare_bytes(WindowBase* owner, const char* title, const void* text, size_t n, uint32_t flags);
    // prepare, then run_modal; its value. The loop of its own stays
    // WindowBase::run.
    using WindowBase::run;
    int32_t run(WindowBase* owner, const char* title, const char* text, uint32_t flags);
    // The result reset to 0, the input queued so far dropped, the loop run
    // until the window closes; the result the window's commands left. A
    // WM_QUIT that ended the loop is posted again, so the program's own
    // loop still ends.
    int32_t run_modal();
    // The text part's 8-bit text; always true.
    bool text_set(const char* text);

    // The window's size for its text and buttons in pixels (the sizing
    // rule; window frame included).
    Size size_compute();

    // Writes the text to a new file in the private temporary folder
    // (UTF-16 behind FF FE) and has the desktop open it; false when the
    // file could not be written or no program opened it. The path written
    // goes to *path when given.
    bool external_editor_open(String* path = nullptr);

    // --- Window operations ---
    void on_create() override;
    void layout() override;
    void command(int32_t id) override;
    bool key_hook(int32_t key, uint32_t modifiers) override;
    void on_timer(int32_t id) override;

protected:
    // A derived window's size and layout hooks (nothing by default).
    virtual void size_hook(Size&) {}
    virtual void layout_hook(Rect&) {}
    // The buttons' row height (0 without buttons).
    int32_t button_rows_height();
    // The text part and the buttons shown, once laid out.
    void parts_show();

private:
    bool text_take(const void* text, size_t n, bool counted, uint32_t flags);
    void flags_apply();

    std::unique_ptr<TextWindowText> text_;
    std::vector<std::unique_ptr<ButtonControl>> buttons_;
};

// Makes a text window for the text and shows it: null (nothing shown) for
// an empty text; with 0x2 the window is returned and keeps running in the
// program's loop (it deletes itself when closed); otherwise it runs until
// closed, is deleted, and null is returned.
TextWindow* text_window_show(WindowBase* parent, const char* title, const char* text, Icon* icon, uint32_t flags);

} // namespace kx
