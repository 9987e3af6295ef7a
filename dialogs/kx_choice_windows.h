#pragma once
// The stock choice windows. ListChoiceWindow shows a prompt above a list
// (one entry, or a check list for several) with OK and Cancel and, when
// asked, Delete and Help; OptionChoiceWindow shows a prompt above a column
// of radio options. Both are built on the caller's stack and run modally;
// OK ends them with result 1, Cancel and Escape with 0.
//
// GUI thread only.

#include "controls/kx_button.h"
#include "controls/kx_check_box.h"
#include "controls/kx_radio_button.h"
#include "controls/kx_spacer.h"
#include "controls/kx_static.h"
#include "controls/kx_text_control.h"
#include "controls/list/kx_listbox.h"
#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"
#include "dialogs/kx_prompt_windows.h"
#include "window/kx_window_base.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kx {

// --- Flags of the list choice ---
constexpr uint32_t CHOICE_SORTED = 0x2;
constexpr uint32_t CHOICE_MULTIPLE = 0x4;          // several entries; Delete removes every selected one
constexpr uint32_t CHOICE_ALL_SELECTED = 0x10;     // every entry selected at setup
constexpr uint32_t CHOICE_ANY_SELECTED = 0x20;     // OK once at least one entry is selected
constexpr uint32_t CHOICE_FIXED_SIZE = 0x40;       // adds the style bit 0x10000
constexpr uint32_t CHOICE_UTF16 = 0x80;            // the entries are UTF-16
constexpr uint32_t CHOICE_KEEP_CHECKED = 0x80000;  // run_checked keeps only the selected Strings
constexpr uint32_t CHOICE_FIRST_LINE = 0x100000;   // entries keep their first line only
constexpr uint32_t CHOICE_HEIGHT_MASK = 0xE00000;  // (flags >> 21) & 7: the list's height in lines
constexpr uint32_t CHOICE_PROMPT_ZOOM = 0x1000000;
constexpr uint32_t CHOICE_PROMPT_CENTRED = 0x2000000;
constexpr uint32_t CHOICE_PROMPT_MARGINS = 0x4000000;
constexpr uint32_t CHOICE_CLOSE_ALWAYS = 0x8000000;

class ListChoiceWindow : public WindowBase, public ListboxWindowHooks {
public:
    using WindowBase::help_show;
    using WindowBase::run;
    ListChoiceWindow();
    ~ListChoiceWindow() override;
    ListChoiceWindow(const ListChoiceWindow&) = delete;
    ListChoiceWindow& operator=(const ListChoiceWindow&) = delete;

    // ===== Members =====
    uint32_t flags = 0;
    int32_t required_count = 0;
    bool has_help = false;
    TextControl prompt;
    Listbox list;
    CheckboxControl checkbox;
    std::unique_ptr<Control> extra;
    DividerControl divider;
    ButtonControl ok_button;
    ButtonControl cancel_button;
    ButtonControl delete_button;
    ButtonControl help_button;

    // ===== Running =====
    // The Strings become the entries (UTF-16 units with 0x80); on OK the
    // result is the position in the caller's list of the chosen String, -1
    // when none. False when cancelled (the result is left alone).
    bool run(WindowBase* parent, const char* title, const char* prompt_text, const Vector<String>& texts,
             int32_t& result_index, uint32_t choice_flags);
    // The entries as they are: on OK the index of the selected entry (-1
    // when none).
    bool choose(WindowBase* parent, const char* title, const char* prompt_text, int32_t& index,
                uint32_t choice_flags);
    void setup(WindowBase* parent, const char* title, const char* prompt_text, int32_t index, uint32_t choice_flags);
    void prepare(int32_t index, const char* prompt_text, uint32_t choice_flags);
    bool run_modal();
    bool setup_and_run(WindowBase* parent, const char* title, const char* prompt_text, uint32_t choice_flags);
    // On OK with 0x80000 the caller's list keeps only the Strings whose
    // entries are selected.
    bool run_checked(WindowBase* parent, const char* title, const char* prompt_text, Vector<String>& texts,
                     uint32_t choice_flags);

    // ===== Building =====
    // The list as a check list.
    void construct_checklist();
    // The entry-adding flags the choice flags ask for.
    uint32_t listbox_flags_get() const;
    // An entry whose value is its position.
    void entry_add(const char* text);
    bool entry_checked_by_text(const char* text) const;
    CheckboxControl* checkbox_set(const char* text, const char* title, const char* tip);
    ButtonControl* delete_button_add();
    void help_set(const char* file, const char* topic);
    bool selection_delete();

    // ===== Added operations =====
    virtual void rows_before_list(ControlPositions&) {}
    virtual void rows_after_list(ControlPositions&) {}
    virtual void rows_after_buttons(ControlPositions&) {}
    virtual bool delete_allowed(int32_t) { return true; }
    virtual void help_show();
    // A derived window's control command: Help shows the help.
    bool help_key(int32_t command_id);

    // ===== Window operations =====
    void activate() override;
    void enable_states_update() override;
    void command(int32_t id) override;
    void layout() override;
    void on_create() override;
    bool list_changed(Listbox* l, int32_t code) override;
    void list_deleted(Listbox* l, int32_t index) override;
    void checkbox_changed(Control* c, bool on) override;

private:
    // When setup put the window on the screen: the keys and clicks made
    // since are the user's choice, those made before were not for it.
    bool shown_ = false;
    uint32_t shown_tick_ = 0;
};

class OptionChoiceWindow : public WindowBase {
public:
    using WindowBase::run;
    OptionChoiceWindow();
    ~OptionChoiceWindow() override;
    OptionChoiceWindow(const OptionChoiceWindow&) = delete;
    OptionChoiceWindow& operator=(const OptionChoiceWindow&) = delete;

    uint32_t flags = 0;
    ControlPositions layout_list;
    TextControl prompt;
    std::vector<std::unique_ptr<RadioControl>> options;
    SpacerControl spacer{0.7};
    DividerControl divider;
    ButtonControl ok_button;
    ButtonControl cancel_button;
    std::unique_ptr<ButtonControl> help_button;

    // The options from the texts ("~~D" at the end disables one, "~!~"
    // starts its tip), the prompt's look, the native window.
    void setup(WindowBase* parent, const char* title, const char* prompt_text, const Vector<String>& texts);
    // Checks the option at choice (none outside the options) and runs: on
    // OK the choice becomes the first checked option, -1 when none.
    bool run(int32_t& choice);
    void option_select(int32_t index);
    void help_setup();

    void layout() override;
    void on_create() override;
};

// "Would you like to import the CSV file as new rows, or as new columns?"
bool csv_import_mode_ask(WindowBase* parent, const Vector<String>& texts, int32_t& choice);

} // namespace kx
