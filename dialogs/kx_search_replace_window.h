#pragma once
// SearchReplaceWindow: the modal window in which the user edits a
// SearchOptions record before a search or a search-and-replace runs. It
// checks the entries (balloons at the offending control, a message for a
// regular expression that does not compile), writes them into the options,
// saves them to globals.ini ("Search") and ends with Begin; the caller then
// runs the search. The window's position and the two histories are kept
// in the same group.
//
// search_window_slot is the dialog kit's search_window slot: the editbox's
// Ctrl+R / F3 and the table's column search open the window through it.
//
// GUI thread only.

#include "controls/edit/kx_search_options.h"
#include "dialogs/kx_dialog_window.h"
#include "window/kx_dialog_slots.h"

#include <cstdint>
#include <string>

namespace kx {

class CheckboxControl;
class ComboboxControl;
class HistoryComboboxControl;
class TextControl;

// Window flags.
constexpr uint32_t SEARCH_WINDOW_REPLACE = 0x1;      // starts as a replace
constexpr uint32_t SEARCH_WINDOW_SEARCH_ONLY = 0x2;  // the replace group is off
constexpr uint32_t SEARCH_WINDOW_OPTION1 = 0x4;      // the first option checkbox shows
constexpr uint32_t SEARCH_WINDOW_OPTION2 = 0x8;      // the second one shows
constexpr uint32_t SEARCH_WINDOW_OPTIONS_SEARCHING = 0x10; // options only while not replacing
constexpr uint32_t SEARCH_WINDOW_NO_DIRECTION = 0x20;
constexpr uint32_t SEARCH_WINDOW_NO_PROMPT = 0x40;   // "Prompt on replace" stays disabled
constexpr uint32_t SEARCH_WINDOW_WIDE = 0x80;        // UTF-16 texts, histories "Search2"/"Replace2"
constexpr uint32_t SEARCH_WINDOW_OPTIONS_REPLACING = 0x100; // options only while replacing
constexpr uint32_t SEARCH_WINDOW_NO_SETTINGS = 0x200; // options neither loaded nor saved
constexpr uint32_t SEARCH_WINDOW_DIRECTION_RESET = 0x400;

// The setting (globals.ini, "Search") that names the page on expression
// syntax, and its default.
constexpr const char* SEARCH_SYNTAX_URL_KEY = "RegexSyntaxURL";
constexpr const char* SEARCH_SYNTAX_URL_DEFAULT = "https://www.pcre.org/current/doc/html/pcre2pattern.html";

class SearchReplaceWindow : public DialogWindow {
public:
    SearchReplaceWindow();
    ~SearchReplaceWindow() override;

    SearchOptions* options = nullptr; // not owned
    uint32_t flags = 0;
    uint8_t no_advanced = 0;  // no "Advanced mode:" checkbox and list
    uint8_t no_regex = 0;     // the list offers no "Regular Expressions"
    uint8_t no_state = 0;     // no stored window state
    // The option checkboxes' texts (the callers').
    std::string option1_text;
    std::string option2_text;
    // Set by multiline_fields_set: loading the histories empties the
    // options' texts instead of keeping them.
    uint8_t search_not_restored = 0;
    uint8_t replace_not_restored = 0;
    uint8_t multiline = 0;
    uint8_t lf_only = 0;

    HistoryComboboxControl* search_field = nullptr;
    CheckboxControl* case_box = nullptr;
    CheckboxControl* word_box = nullptr;
    CheckboxControl* advanced_box = nullptr;
    ComboboxControl* advanced_list = nullptr;
    ComboboxControl* direction_list = nullptr;
    CheckboxControl* replace_box = nullptr;
    HistoryComboboxControl* replace_field = nullptr;
    CheckboxControl* prompt_box = nullptr;
    CheckboxControl* all_box = nullptr;
    CheckboxControl* option1_box = nullptr;
    CheckboxControl* option2_box = nullptr;
    ButtonControl* begin_button = nullptr;
    // The last refusal shown (a balloon or the expression's message).
    std::string refusal;

    // setup, then the window runs modally: true when it ended with Begin.
    bool run(WindowBase* owner, SearchOptions& options, uint32_t flags, const char* title,
             const std::u16string& initial_text);
    void setup(WindowBase* owner, SearchOptions& options, uint32_t flags, const char* title,
               const std::u16string& initial_text);
    // Both text fields multi-line, with CR LF breaks unless lf_only.
    void multiline_fields_set(bool lf_only);

    // The enabled states of the controls from their values.
    void enable_states_update() override;
    // The checks and the writing of Begin; false when refused (the window
    // stays open).
    bool accept();
    // Where a derived window adds controls between the option checkboxes
    // and the divider.
    virtual void controls_extra_add(DialogForm&) {}

    bool on_ok() override { return !accept(); }
    void on_closing() override;
    void checkbox_changed(Control* c, bool checked) override;
    void combobox_changed(ComboboxControl* combo, int32_t reason) override;
    void control_change_after(Control* c) override;

private:
    void controls_build();
    // The window's own settings exchange beside the base's overloads.
    using WindowBase::state_exchange;
    void state_exchange(bool saving);
    bool built_ = false;
    std::string title_;
    std::u16string initial_;
    void balloon_at(Control* c, const char* text);
    bool replacing() const;
};

// The search_window slot.
bool search_window_slot(const SearchWindowRequest& request);

} // namespace kx
