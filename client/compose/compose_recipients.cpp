// The recipient chooser and the compose window's Add Recipient commands.

#include "client/compose/compose_recipients.h"

#include "client/compose/client_compose_window.h"
#include "client/compose/compose_window.h"
#include "message/kx_email_address.h"
#include "platform/text/pf_text_string.h"
#include "system/sound/kx_sound_thread.h"
#include "window/kx_window_input.h"

#include <atomic>

namespace ostrel {

using kx::String;

namespace {

// Shifts A to Z alone, so accented letters match only in the same case.
char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

// Tries each start position in turn: "lee" is found in "Ann Lee" at i = 4. An empty part matches
// any text, and a part longer than the text never enters the loop. The bound adds instead of
// subtracting because the sizes are unsigned and a difference could wrap.
bool contains_ignoring_case(const std::u16string& text, const std::u16string& part)
{
    if (part.empty())
        return true;
    for (size_t i = 0; i + part.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < part.size() && lower(text[i + k]) == lower(part[k]))
            ++k;
        if (k == part.size())
            return true;
    }
    return false;
}

bool chooser_run(kx::WindowBase* owner, kx::HistoryComboboxControl& field, const char* prompt,
                 kx::Vector<String>& entries)
{
    RecipientChooser chooser;
    // Must be set before the run, so that list_deleted can reach the field's history while the
    // window is open.
    chooser.field = &field;
    chooser.placement.text_units_set(104, 31);
    chooser.delete_button_add();
    return chooser.run_checked(owner, "Add Recipient", prompt, entries,
                               kx::CHOICE_MULTIPLE | kx::CHOICE_UTF16 | kx::CHOICE_KEEP_CHECKED |
                                   kx::CHOICE_PROMPT_ZOOM | kx::CHOICE_PROMPT_CENTRED | kx::CHOICE_PROMPT_MARGINS);
}

std::atomic<RecipientChoose> g_choose{chooser_run};

} // namespace

// Null is replaced by the built-in chooser before the exchange, so the stored pointer is never
// null and recipients_add can call it unchecked.
RecipientChoose recipient_choose_set(RecipientChoose choose) { return g_choose.exchange(choose ? choose : chooser_run); }

// ===== The chooser =====

bool RecipientChooser::search(bool backward)
{
    const int count = list.count();
    if (count <= 0)
        return false;
    const std::u16string wanted = search_box.units_get();
    const int step = backward ? -1 : 1;
    int index = list.selected_index_get();
    // Steps before it compares, so the selected entry is tried last: with three entries and index
    // 2 selected, a forward search visits 0, 1, 2. An empty search text matches every entry and
    // simply moves on by one.
    for (int tries = 0; tries < count; ++tries) {
        index += step;
        if (index >= count)
            index = 0;
        if (index < 0)
            index = count - 1;
        if (contains_ignoring_case(list.entry_text_get_wide(index), wanted)) {
            (void)list.select(index, 0);
            // Focus moves to the list only when the window exists; the selection itself is made
            // either way.
            if (hwnd)
                control_focus(&list, true);
            return true;
        }
    }
    return false;
}

void RecipientChooser::command(int32_t id)
{
    if (id == RECIPIENT_COMMAND_SEARCH || id == RECIPIENT_COMMAND_SEARCH_BACK) {
        (void)search(id == RECIPIENT_COMMAND_SEARCH_BACK);
        return;
    }
    kx::ListChoiceWindow::command(id);
}

void RecipientChooser::rows_after_list(kx::ControlPositions& rows)
{
    // The label opens a new row, and the box, added without that flag, follows it on the same one.
    kx::control_position_add(rows, &search_label, kx::LAYOUT_NEW_ROW | kx::LAYOUT_FIXED_WIDTH);
    kx::control_position_add(rows, &search_box, 0);
}

void RecipientChooser::on_create()
{
    // The search controls get their texts and parent before the base class's creation runs, so
    // they are ready by the time it does its part.
    search_label.text_set("Search: ");
    search_label.parent_set(this);
    search_box.limit_set(999);
    (void)search_box.feature_button_add("Search", RECIPIENT_COMMAND_SEARCH,
                                        "Search the list for the specified text.  Hold down the Shift key to search "
                                        "backwards.",
                                        0, nullptr, "F9");
    search_box.parent_set(this);
    kx::ListChoiceWindow::on_create();
}

bool RecipientChooser::key_hook(int32_t key, uint32_t modifiers)
{
    // Other modifier bits are masked out, so they cannot spoil the comparisons below. F1 + 8 is
    // F9, the key named on the search button; with Ctrl or Alt held it goes on to the base class.
    const uint32_t held = modifiers & (kx::KEY_MOD_CTRL | kx::KEY_MOD_SHIFT | kx::KEY_MOD_ALT);
    if (uint32_t(key) == kx::KEY_F1 + 8 && (held == 0 || held == kx::KEY_MOD_SHIFT)) {
        (void)search(held == kx::KEY_MOD_SHIFT);
        return true;
    }
    // Enter in the search box searches instead of choosing.
    if (uint32_t(key) == kx::KEY_ENTER && held == 0 && focused_control_get() == &search_box) {
        (void)search(false);
        // A hit moves the focus to the list, so the next Enter no longer ends here but reaches the
        // base class.
        return true;
    }
    return kx::ListChoiceWindow::key_hook(key, modifiers);
}

// One index serves both lists. This relies on the chooser's rows keeping the order in which
// recipients_add copied the field's entries, and on each deletion being made in both.
void RecipientChooser::list_deleted(kx::Listbox* l, int32_t index)
{
    // What the user deletes here leaves the field's history too.
    if (l == &list && field)
        (void)field->entry_delete(index);
    kx::ListChoiceWindow::list_deleted(l, index);
}

// ===== The window's commands =====

bool ComposeWindow::recipients_add(kx::HistoryComboboxControl& field, const char* header_label)
{
    // Goes in holding all remembered entries and comes back holding the checked ones.
    kx::Vector<String> entries;
    for (const std::u16string& e : field.list.entry_texts_get_wide()) {
        String w;
        w.set_w(e.data(), int(e.size()));
        entries.add(w);
    }
    if (entries.count == 0) {
        (void)kx::system_sound_play_hand();
        return false;
    }
    const String prompt = String::from_format("Please choose which recipients should be added to the %s header.",
                                              header_label ? header_label : "");
    // After a cancel the field's text and caret stay as they were.
    if (!g_choose.load()(this, field, prompt.data, entries))
        return false;
    kx::Vector<String> addresses;
    for (int i = 0; i < entries.count; ++i) {
        const String& w = *entries.get(i);
        // The length counts bytes, hence the halving. The address parser is given UTF-8, while the
        // field works in UTF-16, so each address is converted back below. One entry may yield
        // several addresses.
        const std::string utf8 = kx::pf_utf8_string(w.data_w() ? w.data_w() : u"", size_t(w.length / 2));
        String text;
        text.set(utf8.data(), int(utf8.size()));
        kx::Vector<String> found;
        (void)kx::address_list_parse(text, found, kx::ADDRESS_FIND_NAME | kx::ADDRESS_FIND_QUOTES);
        for (int k = 0; k < found.count; ++k) {
            const String& a = *found.get(k);
            const std::u16string units = kx::pf_utf16_string(a.data ? a.data : "", size_t(a.length));
            String aw;
            aw.set_w(units.data(), int(units.size()));
            addresses.add(aw);
        }
    }
    std::u16string text = field.units_get();
    // The text is written back only if something was added. If the field already held every
    // address, the caret still goes to the end and the result is false, as after a cancel.
    const int added = recipients_append(text, addresses);
    if (added > 0)
        field.text_set_w(text.c_str());
    (void)field.caret_move(int(text.size()), true);
    if (hwnd)
        control_focus(&field, true);
    return added > 0;
}

} // namespace ostrel
