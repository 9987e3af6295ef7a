// The dialog kit's list choice behind the picker controls' slot: the
// entries (UTF-16) under the prompt, with the optional checkbox.

#include "dialogs/kx_picker_choice_slots.h"

#include "dialogs/kx_choice_windows.h"
#include "window/kx_icon.h"

namespace kx {

namespace {

// Carries the request into a ListChoiceWindow and the answer back. On a cancel the request keeps
// its former chosen and checked values, since both are written only after run() succeeds.
bool list_choice_window(ListChoiceRequest& request)
{
    ListChoiceWindow window;
    if (request.icon)
        window.icon_set(request.icon);
    if (request.checkbox_text) {
        CheckboxControl* box = window.checkbox_set(request.checkbox_text, request.checkbox_title, request.checkbox_tip);
        box->checked_set(request.checked);
    }
    Vector<String> texts;
    for (const std::u16string& e : request.entries) {
        String s;
        s.set_w(e.data(), int(e.size()));
        texts.add(s);
    }
    int32_t chosen = -1;
    // The entries were stored with set_w() as UTF-16, so the flag that says so is added here
    // whatever flags the caller gave.
    if (!window.run(request.parent, request.title, request.prompt, texts, chosen, request.flags | CHOICE_UTF16))
        return false;
    request.chosen = chosen;
    if (request.checkbox_text)
        request.checked = window.checkbox.is_checked();
    return true;
}

} // namespace

void picker_choice_slots_install(DialogSlots& slots) { slots.list_choice = list_choice_window; }

// The slot is cleared only while it still holds this function; a replacement installed in the
// meantime stays.
void picker_choice_slots_uninstall(DialogSlots& slots)
{
    if (slots.list_choice == list_choice_window)
        slots.list_choice = nullptr;
}

} // namespace kx
