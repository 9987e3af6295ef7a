#pragma once
// InputWindow: the framework's one-value question. A prompt above an
// editbox, an optional label beside it, an optional note below it, an
// optional checkbox, and OK and Cancel. The caller builds it on its stack,
// runs it and reads the value; OK ends the run with result 1, Cancel and
// Escape with 0.
//
// OK first validates: a positive integer (0x8), a bare e-mail address
// (0x10000) or an address with or without a display name (0x20000). A
// rejection shows a box titled "Error" over the window, which stays open
// with its text as it was.
//
// In the editbox's place the caller may ask for a drop-down or a history
// drop-down (dropdown_get, history_combobox_get) before setup; the
// remembered texts come and go as lists of Strings.
//
// NumberInputWindow asks for an integer between the editbox's bounds;
// TabConversionWindow is the question the text editor asks when tabbed
// text is pasted.
//
// GUI thread only.

#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_button.h"
#include "controls/kx_check_box.h"
#include "controls/kx_group_box.h"
#include "controls/kx_image_control.h"
#include "controls/kx_spacer.h"
#include "controls/kx_static.h"
#include "controls/kx_text_control.h"
#include "core/containers/kx_containers.h"
#include "core/string/kx_string.h"
#include "dialogs/kx_prompt_windows.h"
#include "window/kx_window_base.h"

#include <cstdint>
#include <memory>

namespace kx {

class Icon;

// --- Flags of InputWindow::setup ---
constexpr uint32_t INPUT_EMPTY_ALLOWED = 0x1;       // OK stays enabled while the value is empty
constexpr uint32_t INPUT_MULTILINE = 0x4;           // line breaks kept, text not selected
constexpr uint32_t INPUT_POSITIVE = 0x8;            // a positive integer, checked at OK
constexpr uint32_t INPUT_FIXED_SIZE = 0x40;         // adds the style bit 0x10000
constexpr uint32_t INPUT_UTF16 = 0x80;              // the value is UTF-16
constexpr uint32_t INPUT_PASSWORD = 0x100;
constexpr uint32_t INPUT_SELECT_ALL = 0x1000;       // the whole text selected during setup
constexpr uint32_t INPUT_DROPDOWN_CLEARABLE = 0x2000; // a drop-down: its list offers Delete, it "Clear list"
constexpr uint32_t INPUT_AUTO_COMPLETE = 0x4000;    // a drop-down: auto-complete on
constexpr uint32_t INPUT_BARE_ADDRESS = 0x10000;    // a bare e-mail address, checked at OK
constexpr uint32_t INPUT_ADDRESS = 0x20000;         // an e-mail address, display name allowed
constexpr uint32_t INPUT_PROMPT_ZOOM = 0x1000000;   // prompt text zoom 1.1
constexpr uint32_t INPUT_PROMPT_CENTRED = 0x2000000;
constexpr uint32_t INPUT_PROMPT_MARGINS = 0x4000000; // 0.5 on all four sides
constexpr uint32_t INPUT_CLOSE_ALWAYS = 0x8000000;  // leaves out the style bit 0x20000
constexpr uint32_t INPUT_RAISE = 0x20000000;        // brought up by raise, not restore-to-front

// The commands of the stock windows' buttons.
constexpr int32_t DIALOG_COMMAND_HELP = 11377;
constexpr int32_t DIALOG_COMMAND_DELETE = 11387;

// The error texts of the validation.
extern const char* const INPUT_TEXT_POSITIVE;      // "Please enter a positive value."
extern const char* const INPUT_TEXT_EMAIL;         // "Please enter a valid email address."

// How many remembered texts history_save keeps.
constexpr int INPUT_HISTORY_MAX = 40;

class InputWindow : public WindowBase, public ComboboxWindowHooks {
public:
    using WindowBase::run;
    InputWindow();
    ~InputWindow() override;
    InputWindow(const InputWindow&) = delete;
    InputWindow& operator=(const InputWindow&) = delete;

    // ===== Members =====
    uint32_t flags = 0;
    TextControl prompt;
    std::unique_ptr<ImageControl> picture;
    std::unique_ptr<GroupboxControl> group;
    std::unique_ptr<Control> extra;          // on a new row below the prompt
    TextControl label;                       // left of the value control when it has text
    // An editbox, or a drop-down (ComboboxControl, HistoryComboboxControl).
    std::unique_ptr<Editbox> value_control;
    std::unique_ptr<TextControl> note;
    CheckboxControl checkbox;                // shown only with a text
    SpacerControl spacer{0.5};
    DividerControl divider;
    ButtonControl ok_button;
    ButtonControl cancel_button;
    std::unique_ptr<ButtonControl> help_button;

    // ===== Running =====
    // setup, bring_up, then the window's loop: true when it ended with OK.
    bool run(WindowBase* parent, const char* title, const char* prompt_text, int32_t limit, uint32_t input_flags,
             const String* initial);
    // The owner, the prompt's look and text, the value control and its
    // initial value, the title and the native window. The initial value is
    // 8-bit text, or UTF-16 units with 0x80; null sets none.
    bool setup(WindowBase* parent, const char* title, const char* prompt_text, int32_t limit, uint32_t input_flags,
               const String* initial);
    // Brought up (raise with 0x20000000, else restore to front) and
    // activated.
    void bring_up();
    // The value control takes the focus and is remembered as the focus
    // control.
    void activate() override;

    // ===== The value =====
    // The value control, an owned editbox made on first use.
    Editbox* editbox_get();
    // The value control as a drop-down, made on first use; null when the
    // value control is another kind.
    ComboboxControl* dropdown_get();
    // The value control as a history drop-down, made on first use; null
    // when the value control is another kind.
    HistoryComboboxControl* history_combobox_get();
    // The history drop-down takes the list's texts as entries, in the
    // list's order (its sorting off and not offered); nothing for another
    // value control.
    void history_entries_set(const Vector<String>& list, uint32_t entry_flags);
    // The list becomes the drop-down's texts in the code page, the typed
    // text first added to a history drop-down's, at most
    // INPUT_HISTORY_MAX of them; empty when the history drop-down does not
    // remember or the value control has no entries.
    void history_save(Vector<String>& list, int32_t code_page);
    // The list's texts as entries of the drop-down (made when there is no
    // value control yet).
    void dropdown_entries_add(const Vector<String>& list);
    // The drop-down's entry texts in the code page, appended to the list.
    void dropdown_texts_get(Vector<String>& list, int32_t code_page);
    // The text as stored: 8-bit, or UTF-16 units when the editbox is wide.
    String value_get();
    // Cut at the first line break unless multi-line; the enable states
    // follow. Always true.
    virtual bool value_set(const char* text);
    virtual bool value_set_w(const char16_t* text);
    // True keeps the window open (the user was told why).
    virtual bool validate();

    // ===== Further parts =====
    TextControl* note_control_get();
    void note_text_set(const char16_t* text);
    // A Help button in place of any earlier one.
    ButtonControl* help_button_create();
    void help_add(const char* file, const char* topic);
    // A frameless group that holds the prompt and what follows it.
    GroupboxControl* group_add();
    // The picture beside the prompt (stock image 2150).
    ImageControl* picture_add();

    // ===== Window operations =====
    void enable_states_update() override;
    void command(int32_t id) override;
    void layout() override;
    void on_create() override;
    void control_change_after(Control* c) override;
    void checkbox_changed(Control* c, bool on) override;
    // A choice in the drop-down changes the value as typing does.
    void combobox_changed(ComboboxControl* c, int32_t reason) override;

protected:
    // The rows of the arrangement (InputWindow's, or a derived window's).
    virtual void arrangement_build(ControlPositions& list);
    // The validation's error box over the window.
    void error_show(const char* text);
};

// An integer between the editbox's bounds, with spin buttons.
class NumberInputWindow : public InputWindow {
public:
    using WindowBase::run;
    NumberInputWindow();
    // The initial text is the decimal value; on OK the value becomes the
    // integer at the start of the text.
    bool run(WindowBase* parent, const char* title, const char* prompt_text, int32_t& value, int32_t limit,
             uint32_t input_flags);
    bool validate() override;
};

// "Convert tabs to spaces?": a checkbox above a number of spaces.
class TabConversionWindow : public InputWindow {
public:
    using WindowBase::run;
    TabConversionWindow();
    bool run(WindowBase* parent, bool convert, int32_t spaces);
    void enable_states_update() override;
    // Without conversion the number is not checked.
    bool validate() override;

protected:
    void arrangement_build(ControlPositions& list) override;
};

// A bound as the messages give it: rounded half away from zero.
double input_bound_round(double bound);

// Runs an input window with the value's text; on OK the value becomes the
// editbox's text (UTF-16 units with 0x80). True on OK.
bool input_ask(WindowBase* parent, const char* title, const char* prompt_text, String& value, int32_t limit,
               uint32_t input_flags, Icon* icon);

// The tab-conversion question: on OK, whether to convert and the number of
// spaces. True on OK.
bool tab_conversion_ask(WindowBase* parent, bool& convert, int32_t& spaces);

} // namespace kx
