#pragma once
// The recipient chooser of the compose window's To, CC and BCC fields: the
// field's remembered entries as a check list with a search box; the
// checked entries' addresses are merged into the field, every address the
// field does not hold yet appended.
//
// GUI thread only.

#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_text_control.h"
#include "core/containers/kx_containers.h"
#include "core/string/kx_string.h"
#include "dialogs/kx_choice_windows.h"

#include <string>

namespace ostrel {

enum : int32_t {
    RECIPIENT_COMMAND_SEARCH = 16535,
    RECIPIENT_COMMAND_SEARCH_BACK = 16546,
};

class RecipientChooser : public kx::ListChoiceWindow {
public:
    kx::HistoryComboboxControl* field = nullptr;
    kx::TextControl search_label;
    kx::Editbox search_box;

    // The next entry after the selected one (before it, backward) whose
    // text holds the search text, ignoring ASCII case, wrapping at the
    // ends: it becomes the selected entry. False when none holds it (the
    // selection stays).
    bool search(bool backward);

    void command(int32_t id) override;
    void rows_after_list(kx::ControlPositions& rows) override;
    void on_create() override;
    void list_deleted(kx::Listbox* l, int32_t index) override;
    bool key_hook(int32_t key, uint32_t modifiers) override;
};

// The checked entries' addresses go into the field through
// recipients_append (client_compose_window.h), the merge Add Groups uses.

// The chooser's run: entries (UTF-16) keeps only the checked ones on OK;
// false when cancelled. Replaceable so that tests answer for the user; null
// puts the chooser back. Answers the one it replaces.
using RecipientChoose = bool (*)(kx::WindowBase* owner, kx::HistoryComboboxControl& field, const char* prompt,
                                 kx::Vector<kx::String>& entries);
RecipientChoose recipient_choose_set(RecipientChoose choose);

} // namespace ostrel
