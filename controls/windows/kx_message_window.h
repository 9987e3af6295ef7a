#pragma once
// MessageWindow: the framework's modal message box. A small window over an
// owner that shows an icon, an optional heading line, the message, optional
// checkboxes and a row of buttons, runs its own message loop until the user
// answers and returns the number of the button pressed (its index in the
// order the buttons were added), -1 when it was closed otherwise (Esc,
// Alt+F4, the caption's close box) and -2 when the session ended while it
// was open. Commands 11287 to 11296 reaching it answer 0 to 9.
//
// TextMessageWindow adds a read-only editbox for a long detail text.
//
// message_windows_install puts these windows behind the hooks of the lower
// libraries: the framework's message box, the shell's and the batch files'
// boxes, the association messages and the fatal-error report.
//
// GUI thread only. A message window is built for one run.

#include "controls/edit/kx_editbox.h"
#include "controls/kx_button.h"
#include "controls/kx_check_box.h"
#include "controls/kx_group_box.h"
#include "controls/kx_image_control.h"
#include "controls/kx_static.h"
#include "controls/kx_text_control.h"
#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"
#include "draw/kx_margins.h"
#include "system/config/kx_settings_catalogue.h"
#include "window/kx_message_box.h"
#include "window/kx_window_base.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kx {

// --- Message flags ---
constexpr uint32_t MESSAGE_VERTICAL_BUTTONS = 0x1;
constexpr uint32_t MESSAGE_BACKSLASH_ESCAPES = 0x2;
constexpr uint32_t MESSAGE_FIRST_DEFAULT = 0x4;
constexpr uint32_t MESSAGE_CANCELLABLE = 0x10;       // Esc and Alt+F4 answer -1
constexpr uint32_t MESSAGE_HEADING = 0x20;           // the first line above the rest, larger
constexpr uint32_t MESSAGE_DELAYED = 0x80;           // the buttons wait 3 s; not cancellable
constexpr uint32_t MESSAGE_AUTO_NO = 0x100;          // answers by itself after 30 s ...
constexpr uint32_t MESSAGE_AUTO_YES = 0x200;         // ... 1 for this bit alone, else 0
constexpr uint32_t MESSAGE_SILENT = 0x400;
constexpr uint32_t MESSAGE_COPY_MENU = 0x800;        // every button offers "Copy text to clipboard"
constexpr uint32_t MESSAGE_CLOSE_ENABLED = 0x1000;
constexpr uint32_t MESSAGE_CENTRED = 0x2000;
constexpr uint32_t MESSAGE_RESTORE_OWNER = 0x4000;
constexpr uint32_t MESSAGE_NO_ACTIVATE = 0x8000;
constexpr uint32_t MESSAGE_BUTTON_ZOOM_KEPT = 0x10000;
constexpr uint32_t MESSAGE_NO_DIVIDER = 0x20000;
constexpr uint32_t MESSAGE_GROUPED_BUTTONS = 0x40000;
constexpr uint32_t MESSAGE_FREE_WIDTH = 0x80000;     // the width is not derived from the text
constexpr uint32_t MESSAGE_WIDTH_MASK = 0x600000;
constexpr uint32_t MESSAGE_NARROW = 0x200000;
constexpr uint32_t MESSAGE_WIDE = 0x400000;
constexpr uint32_t MESSAGE_WIDEST = 0x600000;
constexpr uint32_t MESSAGE_ICON_MASK = 0x3800000;
constexpr uint32_t MESSAGE_ICON_ERROR = 0x800000;
constexpr uint32_t MESSAGE_ICON_INFORMATION = 0x1000000;
constexpr uint32_t MESSAGE_ICON_WARNING = 0x1800000;
constexpr uint32_t MESSAGE_ICON_QUESTION = 0x2000000;
constexpr uint32_t MESSAGE_ICON_ABORT = 0x2800000;
constexpr uint32_t MESSAGE_ICON_DEATH = 0x3000000;
constexpr uint32_t MESSAGE_ICON_SUCCESS = 0x3800000;
constexpr uint32_t MESSAGE_WRAP_MASK = 0xC000000;
constexpr uint32_t MESSAGE_WIDTH_FACTOR_MASK = 0x60000000;
constexpr uint32_t MESSAGE_TWO_THIRDS = 0x20000000;
constexpr uint32_t MESSAGE_THREE_HALVES = 0x40000000;

// The window's timer and its period; the two waits it counts.
constexpr uint32_t MESSAGE_TIMER = 11117;
constexpr uint32_t MESSAGE_TIMER_PERIOD = 500;
constexpr uint32_t MESSAGE_DELAY_MS = 3000;
constexpr uint32_t MESSAGE_AUTO_ANSWER_MS = 30000;

// Commands: copy the message; answer 0 to 9; mute the sounds (toggles the
// setting "SoundDisableMW", SETTING_ID_SOUND_DISABLE_MW).
constexpr int32_t MESSAGE_COMMAND_COPY = 11219;
constexpr int32_t MESSAGE_COMMAND_ANSWER_FIRST = 11287;
constexpr int32_t MESSAGE_COMMAND_ANSWER_LAST = 11296;
constexpr int32_t MESSAGE_COMMAND_MUTE = 14104;

// A close request with this bit (a general close of the program's
// windows) leaves an open message window in place.
constexpr uint32_t CLOSE_GENERAL = 0x80;

// The results besides the button numbers.
constexpr int MESSAGE_RESULT_CLOSED = -1;
constexpr int MESSAGE_RESULT_SESSION_END = -2;

// The stock pictures the boxes use, by the names the framework gives them
// ("Error", "Information", "Warning", "Question", "Abort", "Death",
// "Success", "Accept", "Cancel", "No", "Refresh", "Help", "Delete", "Copy",
// "Save As"); null for any other name.
Icon* message_stock_icon(const char* name);
// The icon bits' picture name and system sound; null for no icon.
const char* message_icon_name(uint32_t flags);
const char* message_icon_sound(uint32_t flags);

class MessageWindow;

// A message window's button: a press answers the window (Help excepted).
class MessageButton : public ButtonControl {
public:
    explicit MessageButton(MessageWindow& owner) : owner_(owner) {}
    bool click_hook() override;

private:
    MessageWindow& owner_;
};

class MessageWindow : public WindowBase {
public:
    MessageWindow();
    ~MessageWindow() override;
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    // ===== Members =====
    std::vector<std::unique_ptr<ButtonControl>> buttons;
    uint32_t flags = 0;
    uint32_t layout_flags = LAYOUT_FIT;
    uint32_t start_ticks = 0;
    bool* checkbox_result = nullptr;
    int32_t checkbox_columns = 1;
    // An explicit window rectangle: used when any edge is set.
    Rect position{WINDOW_RECT_UNSET, WINDOW_RECT_UNSET, WINDOW_RECT_UNSET, WINDOW_RECT_UNSET};
    // A screen rectangle the window must not cover (a found text it asks
    // about): the window opens below it, or above when there is no room.
    // Used when any edge is set and no explicit rectangle is.
    Rect avoid{WINDOW_RECT_UNSET, WINDOW_RECT_UNSET, WINDOW_RECT_UNSET, WINDOW_RECT_UNSET};
    int32_t icon_size = 0;
    int32_t wrap_divisor = 2;
    int32_t wrap_width = 0;
    std::unique_ptr<ImageControl> icon;
    TextControl heading;
    TextControl message;
    std::unique_ptr<Control> extra;
    std::vector<std::unique_ptr<CheckboxControl>> checkboxes;
    std::unique_ptr<DividerControl> divider;
    std::unique_ptr<GroupboxControl> button_group;
    Margins icon_margins{0.4, 0.4, 0.2, 0.4};
    // The window menu offers Exit (the plain box).
    bool exit_offered = false;

    // ===== Building =====
    // A button with the text (a backtick marks the access key; "~!~" starts
    // a tip that replaces tip), an icon (borrowed) and a shortcut text.
    ButtonControl* button_add(const char* text, const char* tip, Icon* picture, const char* shortcut);
    // UTF-16 text and tip; the button shows the "Delete" picture.
    ButtonControl* button_add_w(const char16_t* text, const char16_t* tip);
    void buttons_add(const Vector<String>& texts);
    ButtonControl* ok_button_add();
    ButtonControl* cancel_button_add();
    ButtonControl* yes_button_add();
    ButtonControl* no_button_add();
    ButtonControl* abort_button_add();
    ButtonControl* retry_button_add();
    ButtonControl* continue_button_add();
    // Pressing it shows the window's help and does not answer.
    ButtonControl* help_button_add();
    void ok_cancel_buttons_add();
    void yes_no_buttons_add();
    // A checkbox; value (may be null) gives its start and receives the
    // first checkbox's state when the window closes.
    CheckboxControl* checkbox_add(const char* text, bool* value, const char* tip);
    // The message with a line of space above and below, none beside.
    void message_margins_vertical();

    // ===== Running =====
    // The window's own loop (run below runs it).
    using WindowBase::run;
    // title and text null leave them as they are; the result as above.
    int run(WindowBase* parent, const char* title, const char* text, uint32_t message_flags);
    int run_w(WindowBase* parent, const char16_t* title, const char16_t* text, uint32_t message_flags);

    // ===== Added operations =====
    virtual int icon_size_get() { return icon_size; }
    // Where a derived window puts its own controls into the layout list.
    virtual void layout_before_icon(Vector<ControlPosition>&) {}
    virtual void layout_before_heading(Vector<ControlPosition>&) {}
    virtual void layout_before_message(Vector<ControlPosition>&) {}
    virtual void layout_after_message(Vector<ControlPosition>&) {}
    virtual void layout_after_checkboxes(Vector<ControlPosition>&) {}
    virtual void layout_before_arrange(Vector<ControlPosition>&) {}
    // A button (not Help) was pressed: it answers.
    virtual bool button_pressed(ButtonControl* button);

    // The layout: the controls in rows, the window fitted; its height or
    // 0 without a native window or buttons.
    int32_t layout_run();
    // The window's width by the message (step of the placement).
    int32_t width_compute();
    // The message is copied to the clipboard.
    void message_copy();
    // Ends the run with the result.
    void answer(int value);
    // What the window answered; valid once it is gone.
    int result_get() const { return result; }

    // ===== Window operations =====
    void activate() override;
    bool may_close(uint32_t reason) override;
    void on_closing() override;
    void on_native_destroyed() override;
    void command(int32_t id) override;
    void layout() override { layout_run(); }
    void on_create() override;
    bool key_hook(int32_t key, uint32_t modifiers) override;
    bool query_end_session() override;
    void on_timer(int32_t id) override;
    void window_menu_extend(Menu* menu) override;
    bool window_menu_before_show(Menu* menu, Point at) override;
    bool key_to_control(Control* c, uint32_t key, uint32_t modifiers) override;
    bool button_clicked(Control* c) override;

    // Called once the window is on the screen, before its loop runs (tests
    // answer boxes through it); null: none. Answers the previous one.
    using ShownHook = void (*)(MessageWindow& window);
    static ShownHook shown_hook_set(ShownHook hook);

protected:
    // Steps of a run: the texts stored, then prepared and shown.
    void run_begin(WindowBase* parent, uint32_t message_flags);
    void texts_set(const char* title, const char* text);
    void texts_set_w(const char16_t* title, const char16_t* text);
    void prepare_and_show();
    int loop_run();
    // The first checkbox's state to the caller's bool.
    void checkbox_result_write();
    bool has_tab_ = false;
    uint8_t mute_menu_flag = 0;
    // When the window was put on the screen: what the user does from then
    // on is meant for it, what came before was meant for the window under
    // it. Known once shown. And when it went: from then on input is for the
    // window under it again.
    bool shown_ = false;
    uint32_t shown_tick_ = 0;
    bool closed_ = false;
    uint32_t closed_tick_ = 0;
};

class TextMessageWindow : public MessageWindow {
public:
    TextMessageWindow();
    Editbox detail;

    using MessageWindow::run;
    using MessageWindow::run_w;
    int run(WindowBase* parent, const char* title, const char* text, const char* detail_text, uint32_t message_flags);
    // Always titled "Error".
    int run_w(WindowBase* parent, const char16_t* text, const char16_t* detail_text, uint32_t message_flags);
    void detail_set(const char* text);
    void detail_set_w(const char16_t* text);

    bool key_to_control(Control* c, uint32_t key, uint32_t modifiers) override;
    void layout_after_message(Vector<ControlPosition>& list) override;
};

// --- The ready-made boxes, shown as message windows ---
void message_window_box(const char* title, const char* text, uint32_t flags, WindowBase* parent, Icon* caption_icon);
// Yes, No: true for Yes. Title "Delete Branch?", the question icon.
bool branch_delete_confirm_w(const char16_t* text, WindowBase* parent);
// One button per text; the number of the one pressed.
int save_scope_ask(const Vector<String>& button_texts, WindowBase* parent);

// The message box hook's window: every framework box as a message window.
int message_window_show(const MessageBoxRequest& request);

// Installs the message windows behind the lower libraries' hooks (the
// framework's message box, the shell's and batch files' boxes, the
// association messages, the fatal-error report). Called on the GUI thread
// once the framework runs; the fatal report becomes a window only on that
// thread, outside a fault handler, while the framework runs.
void message_windows_install();
// Puts the defaults back.
void message_windows_uninstall();

} // namespace kx
