// Export and Import Contacts (see contacts_commands.h).

#include "client/contacts/contacts_commands.h"

#include "client/client_commands.h"
#include "client/client_dat.h"
#include "client/compose/compose_open.h"
#include "client/contacts/contact.h"
#include "client/contacts/contact_list_pane.h"
#include "client/mailbox_pane.h"
#include "core/text/kx_codepage.h"
#include "core/values/kx_serializer.h"
#include "core/values/kx_var.h"
#include "dialogs/kx_input_window.h"
#include "message/kx_email_address.h"
#include "window/kx_error_box.h"
#include "window/kx_framework.h"
#include "client/small_tools.h"

namespace ostrel {

// One instance is made on the first call and lives as long as the program. Callers get a
// reference, so a path or merge mode that the export or import command changes is what
// contacts_settings_exchange saves next.
ContactImportState& contacts_import_state()
{
    static ContactImportState state;
    return state;
}

ContactPaneValues& contact_pane_values()
{
    static ContactPaneValues values;
    return values;
}

// Saving and loading take separate paths. Saving writes all eight values and reports whether they
// all went through. Loading takes them one by one, leaves the current value where an entry is
// missing or unfit, and returns true regardless, so a partly filled record still loads.
bool contacts_settings_exchange(kx::Serializer& s)
{
    ContactImportState& st = contacts_import_state();
    ContactPaneValues& pv = contact_pane_values();
    ContactListPane* pane = contact_list_pane();
    if (s.saving) {
        // The pane's live values are collected first; without a pane, pv still holds what was
        // loaded or given back earlier.
        if (pane)
            pane->values_give(pv);
        // The address is kept as std::string, while the serializer works on kx::String, so a
        // converted local is written.
        std::string service = pv.map_service;
        kx::String service_s = kx::String::from_cstr(service.c_str());
        int mode = st.merge_mode;
        // The exchange call stands left of && ok in these lines, so one failed write does not stop
        // the later ones from being tried.
        bool ok = s.exchange_string("ExportFP", st.export_path);
        ok = s.exchange_string("ImportFP", st.import_path) && ok;
        ok = s.exchange_int("MergeMode", mode) && ok;
        ok = s.exchange_string("ImportCSVHistory", st.import_history) && ok;
        ok = s.exchange_string("PortraitBrowseFP", pv.portrait_browse_path) && ok;
        ok = s.exchange_string_vector("ContactFind", pv.find_history) && ok;
        ok = s.exchange_double("ContactSplitter", pv.splitter) && ok;
        ok = s.exchange_string("ContactMapService", service_s) && ok;
        return ok;
    }
    // Moves a string entry into out. An entry that is absent or of another kind leaves out as it
    // was, which is how defaults survive.
    const auto text = [&s](const char* name, kx::String& out) {
        kx::Var v;
        if (s.value(name, v) && v.tag == kx::VAR_STRING)
            v.move_text_to(out);
    };
    text("ExportFP", st.export_path);
    text("ImportFP", st.import_path);
    text("ImportCSVHistory", st.import_history);
    text("PortraitBrowseFP", pv.portrait_browse_path);
    kx::Var v;
    // The range test relies on RESET being the lowest and UPDATE the highest of the merge
    // constants. An integer outside them becomes DUPLICATE, the mode that neither clears nor
    // overwrites contacts.
    if (s.value("MergeMode", v) && kx::var_tag_is_integer(v.tag)) {
        const int mode = v.as_int();
        st.merge_mode = mode >= CONTACT_MERGE_RESET && mode <= CONTACT_MERGE_UPDATE ? mode : CONTACT_MERGE_DUPLICATE;
    }
    if (s.value("ContactSplitter", v) && v.tag != kx::VAR_STRING) {
        // The splitter is a fraction strictly between 0 and 1: 0.3 is taken, while 0, 1 or 30
        // keeps the current one. A NaN fails both comparisons and is dropped too.
        const double f = v.as_double();
        if (f > 0.0 && f < 1.0)
            pv.splitter = f;
    }
    kx::String service;
    text("ContactMapService", service);
    // Only a web address: the map buttons hand it to the system's opener.
    const std::string service_text(service.data ? service.data : "", size_t(service.length));
    // rfind with position 0 can match only at the start, so this is a prefix test. It is
    // case-sensitive, and text with another start leaves the current service in place.
    if (service_text.rfind("https://", 0) == 0 || service_text.rfind("http://", 0) == 0)
        pv.map_service = service_text;
    // Read into a local list first, so a failed read leaves the pane's find history untouched.
    kx::Vector<kx::String, false> history;
    if (s.exchange_string_vector("ContactFind", history))
        pv.find_history = history;
    if (pane)
        pane->values_take(pv);
    return true;
}

namespace {

void export_command(int32_t, int32_t)
{
    // The book is tested before the unlock, so no password is asked when there is nothing to
    // export.
    AddressBook* book = client_dat().address_book;
    if (!book || !address_book_unlock())
        return;
    // The editor's edits reach the store before it is written.
    if (ContactListPane* p = contact_list_pane())
        p->list_select(p->list.selected_index_get());
    // export_path is passed by reference and comes back with the file chosen; import_path serves
    // as the first suggestion when nothing was exported before.
    ContactImportState& s = contacts_import_state();
    (void)contacts_export(*book, s.export_path, s.import_path, kx::main_window_get());
}

void import_command(int32_t, int32_t)
{
    AddressBook* book = client_dat().address_book;
    if (!book || !address_book_unlock())
        return;
    ContactListPane* p = contact_list_pane();
    // Selecting the current row again stores the editor's edits, as in export_command. It has to
    // happen before the import, which may change or clear the contacts being edited.
    if (p)
        p->list_select(p->list.selected_index_get());
    const bool imported = contacts_import_run(*book, contacts_import_state(), kx::main_window_get());
    // The list is refilled only after an import that reports success; a cancelled wizard leaves it
    // alone.
    if (p && imported)
        p->list_fill();
}


void add_command(int32_t, int32_t) { (void)contact_add_prompt(kx::String()); }

// The contact the compose commands write to: the pane's selection while
// the pane is shown, with the editor's edits stored first.
const KXAB_Contact* pane_contact_selected()
{
    ContactListPane* p = contact_list_pane();
    if (!p || !p->is_visible() || !p->model.selected_contact())
        return nullptr;
    // The order matters: the controls' text goes into the editor, then the editor into the
    // contact. The selection is then asked for again instead of reusing the pointer tested above.
    p->controls_to_editor();
    p->model.editor_sync(false);
    return p->model.selected_contact();
}

void pane_command(int32_t id, int32_t)
{
    // One handler serves delete, rename and favorites; the id tells the pane which to run. No
    // pane, or a command it refuses, gives the error sound.
    ContactListPane* p = contact_list_pane();
    if (!p || !p->command_run(id))
        contacts_error_sound();
}

} // namespace

void contacts_error_sound()
{
    // The sound is an optional hook; with none set, the call does nothing.
    if (small_tools_ui().error_sound)
        small_tools_ui().error_sound();
}

KXAB_Contact* contact_add_prompt(const kx::String& start_w)
{
    ContactListPane* p = contact_list_pane();
    if (!p)
        return nullptr;
    // Only the suggested name is recased, before the loop, so what the user types keeps its case.
    // "JOHN SMITH" equals its upper copy and is title-cased; "John McKay" equals neither copy and
    // stays.
    kx::String name = start_w;
    // A name all in one letter case is title-cased.
    kx::String upper = name;
    kx::String lower = name;
    (void)upper.to_upper_w();
    (void)lower.to_lower_w();
    if (name.length > 0 && (name.equals(upper) || name.equals(lower)))
        (void)name.title_case_w();
    for (;;) {
        kx::InputWindow w;
        if (!w.run(kx::main_window_get(), "Add Contact",
                   "Please enter the name of the new contact, as it will appear in the Contact List.", 100, 0x80,
                   name.length > 0 ? &name : nullptr))
            return nullptr;
        // The trimmed answer replaces name, so after a rejection the prompt opens again with the
        // text just entered. Trimming comes before both tests, so blanks alone count as empty and
        // outer spaces cannot hide a duplicate.
        name = w.value_get();
        (void)name.trim_left_w();
        (void)name.trim_right_w();
        if (name.length == 0) {
            kx::error_box(kx::main_window_get(), nullptr, "That name is not valid.", "Error");
            continue;
        }
        if (p->model.listed(name)) {
            kx::error_box(kx::main_window_get(), nullptr, "There is already a contact with that name.", "Error");
            continue;
        }
        break;
    }
    const int index = p->contact_create(name);
    // The index is checked against the book before use, so a failed creation gives null and not a
    // bad element.
    return index >= 0 && index < p->model.book().count ? p->model.book().at(index) : nullptr;
}

namespace {

bool contacts_branch_show()
{
    CommandHost* host = command_host();
    // The pane is looked up last, after the branch has been selected. Callers rely on a true
    // result to use contact_list_pane() without a null test.
    return host && host->branch_path_select("Contacts") && contact_list_pane();
}

} // namespace

bool contacts_sender_add(const std::string& from_utf8)
{
    if (!client_dat().address_book || !address_book_unlock() || !contacts_branch_show())
        return false;
    kx::EmailAddress sender;
    (void)sender.parse(kx::String::from_cstr(from_utf8.c_str()));
    // The display name wins and the bare address stands in when there is none, so the prompt
    // starts with some text if either was parsed.
    const kx::String shown = sender.display_name.length > 0 ? sender.display_name : sender.address;
    KXAB_Contact* c = contact_add_prompt(wide_from(shown.data ? shown.data : "", kx::CP_UTF8_CODEPAGE));
    if (!c)
        return false;
    ContactListPane* p = contact_list_pane();
    // The controls are read into the editor before the address is set, because editor_to_controls
    // then writes the editor back over them. Without this, text present only in the controls would
    // be lost.
    p->controls_to_editor();
    p->model.editor[CONTACT_EMAIL] = wide_from(sender.address.data ? sender.address.data : "", kx::CP_UTF8_CODEPAGE);
    p->editor_to_controls();
    return true;
}

bool contacts_sender_find(const std::string& from_utf8)
{
    AddressBook* book = client_dat().address_book;
    if (!book || !address_book_unlock())
        return false;
    // The search comes before the branch is shown, so a sender without a contact leaves the main
    // window where it was.
    const int index = book->find_sender(kx::String::from_cstr(from_utf8.c_str()));
    if (index < 0 || !contacts_branch_show())
        return false;
    ContactListPane* p = contact_list_pane();
    p->controls_to_editor();
    // Pending control text was moved to the editor just above, before the selection changes. The
    // first try keeps the favorites filter; only when it fails is the filter turned off and the
    // selection tried again.
    if (!p->model.select_by_value(index)) {
        // A contact hidden by "Favorites only" is shown with the whole list.
        (void)p->model.favorites_set(false);
        if (!p->model.select_by_value(index))
            return false;
    }
    p->list_show();
    p->editor_to_controls();
    return true;
}

namespace {

// A portrait clicked in a message list: the correspondent's contact shown
// (the system's error sound when none has that address).
void portrait_contact_shown(const kx::String& address_w)
{
    // The message list hands over UTF-16 while the search takes UTF-8. The string's length counts
    // bytes, so half of it is the number of units.
    kx::String utf8;
    (void)kx::wide_to_multibyte(address_w.data_w(), address_w.length / 2, utf8, kx::CP_UTF8_CODEPAGE, nullptr, 0);
    if (!contacts_sender_find(std::string(utf8.data ? utf8.data : "", size_t(utf8.length))))
        contacts_error_sound();
}

} // namespace

void contacts_commands_install()
{
    (void)portrait_contact_show_set(portrait_contact_shown);
    (void)command_handler_set(COMMAND_CONTACTS_EXPORT, export_command);
    (void)command_handler_set(COMMAND_CONTACTS_IMPORT, import_command);
    (void)command_handler_set(COMMAND_CONTACT_ADD, add_command);
    (void)compose_contact_selected_set(pane_contact_selected);
    for (int32_t id : {COMMAND_CONTACT_DELETE, COMMAND_CONTACT_RENAME, COMMAND_CONTACT_FAVORITES})
        (void)command_handler_set(id, pane_command);
}

} // namespace ostrel
