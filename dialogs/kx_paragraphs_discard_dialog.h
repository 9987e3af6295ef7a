#pragma once
// The "Discard Paragraphs Containing" dialog of the editbox's paragraph
// tool (the dialog slot paragraphs_discard_dialog): the content test with
// its search text and options, or a longest or shortest length. The
// editbox checks the answers and runs the tool; this window only asks.
//
// GUI thread only.

#include "dialogs/kx_dialog_window.h"
#include "window/kx_dialog_slots.h"

namespace kx {

// The drop-down list's entries in their order and the test value each
// stands for ("DPC_How").
constexpr int32_t PARAGRAPHS_DISCARD_TESTS = 5;
extern const char* const k_paragraphs_discard_test_names[PARAGRAPHS_DISCARD_TESTS];
extern const int32_t k_paragraphs_discard_test_values[PARAGRAPHS_DISCARD_TESTS];

class CheckboxControl;
class ComboboxControl;
class Editbox;
class RadioControl;
class TextControl;

// The dialog's window: its controls are built by the constructor from the
// request, the request filled from them by collect.
class ParagraphsDiscardDialog : public DialogWindow {
public:
    explicit ParagraphsDiscardDialog(const ParagraphsDiscardRequest& request);
    void collect(ParagraphsDiscardRequest& request) const;
    // The check boxes follow the test while the content radio button is on.
    void options_enable();

    TextControl* intro = nullptr;
    RadioControl* content = nullptr;
    ComboboxControl* test = nullptr;
    Editbox* search = nullptr;
    CheckboxControl* case_sensitive = nullptr;
    CheckboxControl* whole_word = nullptr;
    RadioControl* longer = nullptr;
    Editbox* maximum = nullptr;
    RadioControl* shorter = nullptr;
    Editbox* minimum = nullptr;

    void checkbox_changed(Control* c, bool checked) override;
    void combobox_changed(ComboboxControl* combo, int32_t reason) override;
};

// Shows the dialog filled from the request; true on OK with the request
// holding the user's choices.
bool paragraphs_discard_dialog(ParagraphsDiscardRequest& request);

// The busy window slots: the framework's busy window with the text.
void paragraphs_busy_open(WindowBase* parent, const char* title, const char* text);
void paragraphs_busy_close();

} // namespace kx
