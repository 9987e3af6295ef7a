// The contact list pane.

#include "client/contacts/contact_list_pane.h"

#include "client/contacts/contact.h"
#include "client/contacts/contacts_commands.h"
#include "core/text/kx_codepage.h"
#include "dialogs/kx_tree_choice_window.h"
#include "system/shell/kx_file_dialog.h"
#include "system/shell/kx_shell.h"
#include "window/kx_error_box.h"
#include "window/kx_message_box.h"
#include "window/kx_window_base.h"

#include <string>

namespace ostrel {

using namespace kx;

namespace {

ContactListPane* g_pane = nullptr;

struct FieldRow {
    int page;
    const char* key;
    const char* label;
    bool new_row; // the pair starts a row
};

// The editor's fields in the order the pages show them, two to a row.
const FieldRow k_rows[] = {
    {CONTACT_PAGE_NAME, "DisplayName", "Display name:", true},
    {CONTACT_PAGE_NAME, "Title", "Title:", false},
    {CONTACT_PAGE_NAME, "FirstName", "First name:", true},
    {CONTACT_PAGE_NAME, "MiddleName", "Middle name:", false},
    {CONTACT_PAGE_NAME, "LastName", "Last name:", true},
    {CONTACT_PAGE_NAME, "Suffix", "Name suffix:", false},
    {CONTACT_PAGE_NAME, "Initials", "Initials:", true},
    {CONTACT_PAGE_NAME, "Nickname", "Nickname:", false},
    {CONTACT_PAGE_NAME, "Salutation", "Salutation:", true},
    {CONTACT_PAGE_NAME, "Gender", "Gender:", false},
    {CONTACT_PAGE_CONTACT, "Email", "Email address:", true},
    {CONTACT_PAGE_CONTACT, "Email2", "Email #2:", false},
    {CONTACT_PAGE_CONTACT, "Website", "Website:", true},
    {CONTACT_PAGE_CONTACT, "IMAddress", "IM address:", false},
    {CONTACT_PAGE_CONTACT, "HomePhone", "Home phone:", true},
    {CONTACT_PAGE_CONTACT, "CellPhone", "Cell phone:", false},
    {CONTACT_PAGE_CONTACT, "CarPhone", "Car phone:", true},
    {CONTACT_PAGE_CONTACT, "HomeFax", "Home fax:", false},
    {CONTACT_PAGE_CONTACT, "HomeStreet1", "Home address 1:", true},
    {CONTACT_PAGE_CONTACT, "HomeStreet2", "Home address 2:", false},
    {CONTACT_PAGE_CONTACT, "HomeCity", "Home city:", true},
    {CONTACT_PAGE_CONTACT, "HomeState", "Home state:", false},
    {CONTACT_PAGE_CONTACT, "HomeZip", "Home postal code:", true},
    {CONTACT_PAGE_CONTACT, "HomeCountry", "Home country:", false},
    {CONTACT_PAGE_WORK, "Company", "Company name:", true},
    {CONTACT_PAGE_WORK, "CompanyWebsite", "Company website:", false},
    {CONTACT_PAGE_WORK, "CompanyPhone", "Company phone:", true},
    {CONTACT_PAGE_WORK, "CompanyFax", "Company fax:", false},
    {CONTACT_PAGE_WORK, "CompanyStreet1", "Company address 1:", true},
    {CONTACT_PAGE_WORK, "CompanyStreet2", "Company address 2:", false},
    {CONTACT_PAGE_WORK, "CompanyCity", "Company city:", true},
    {CONTACT_PAGE_WORK, "CompanyState", "Company state:", false},
    {CONTACT_PAGE_WORK, "CompanyZip", "Company postal code:", true},
    {CONTACT_PAGE_WORK, "CompanyCountry", "Company country:", false},
    {CONTACT_PAGE_WORK, "JobTitle", "Job title:", true},
    {CONTACT_PAGE_WORK, "Profession", "Profession:", false},
    {CONTACT_PAGE_WORK, "Department", "Department:", true},
    {CONTACT_PAGE_WORK, "Office", "Office:", false},
    {CONTACT_PAGE_WORK, "Manager", "Manager:", true},
    {CONTACT_PAGE_WORK, "Assistant", "Assistant name:", false},
    {CONTACT_PAGE_WORK, "AssistantPhone", "Assistant phone:", true},
    {CONTACT_PAGE_WORK, "AssistantEmail", "Assistant email:", false},
    {CONTACT_PAGE_OTHER, "Spouse", "Spouse:", true},
    {CONTACT_PAGE_OTHER, "Children", "Children:", false},
    {CONTACT_PAGE_OTHER, "Siblings", "Siblings:", true},
    {CONTACT_PAGE_OTHER, "Mother", "Mother:", false},
    {CONTACT_PAGE_OTHER, "Father", "Father:", true},
    {CONTACT_PAGE_OTHER, "Birthday", "Birthday:", false},
    {CONTACT_PAGE_OTHER, "Anniversary", "Anniversary:", true},
    {CONTACT_PAGE_OTHER, "Deathday", "Deceased:", false},
    {CONTACT_PAGE_OTHER, "Groups", "Groups:", true},
    {CONTACT_PAGE_OTHER, "Favorite", "Favorite", true},
    {CONTACT_PAGE_OTHER, "PrefersText", "Prefers text email", false},
    {CONTACT_PAGE_OTHER, "Notes", "Notes", true},
};

struct ButtonDef {
    const char* text;
    const char* tip;
    int32_t command;
};

const ButtonDef k_bar[] = {
    {"Favorites",
     "Click to toggle the \"Favorites Only\" mode.  A contact can be designated as a favorite by going to the Other "
     "tab and checking the \"Favorite\" box.",
     COMMAND_CONTACT_FAVORITES},
    {"Add Contact", "Add a new contact.", COMMAND_CONTACT_ADD},
    {"Delete Contact", "Delete the selected contact.", COMMAND_CONTACT_DELETE},
    {"Compose",
     "Compose a new email addressed to the selected contact.  Hold down the shift key to choose a specific template.",
     COMMAND_CONTACT_COMPOSE},
    {"Export", "Export the contacts to a .CSV file.", 16447},
    {"Import", "Import contacts from a .CSV file.", 16448},
};

// The pane's own texts are plain ASCII.
std::u16string ascii16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

const char16_t* units(const String& s) { return s.data ? reinterpret_cast<const char16_t*>(s.data) : u""; }

} // namespace

ContactListPane* contact_list_pane() { return g_pane; }
void contact_list_pane_register(ContactListPane* pane) { g_pane = pane; }

// --- The list and the buttons ---

void ContactNameList::child_changing(Listbox* l, int32_t)
{
    if (pane && l == this)
        pane->controls_to_editor();
}

bool ContactNameList::child_changed(Listbox* l, int32_t)
{
    if (!pane || l != this)
        return false;
    pane->list_select(selected_index_get());
    return true;
}

bool ContactFindBox::command_dispatch(int32_t command)
{
    if (pane && (command == COMMAND_CONTACT_FIND || command == COMMAND_CONTACT_FIND_NEXT))
        return pane->command_run(command) || true;
    return Editbox::command_dispatch(command);
}

bool ContactPaneButton::click_hook()
{
    if (pane && !pane->command_run(pane_command))
        contacts_error_sound();
    return true;
}

// --- The pane ---

ContactListPane::ContactListPane(AddressBook& book) : model(book)
{
    frame_remove();
    flags_set(CONTROL_MOUSE_PASSIVE);
    build();
}

ContactListPane::~ContactListPane()
{
    if (g_pane == this)
        g_pane = nullptr;
    // The groups hold their items without owning them; they go after the
    // groups have let them go.
    items_remove_all();
    items_forget();
    list_group.items_remove_all();
    list_group.items_forget();
}

void ContactListPane::build()
{
    bool first = true;
    for (const ButtonDef& d : k_bar) {
        auto* b = new ContactPaneButton();
        owned.emplace_back(b);
        b->pane = this;
        b->pane_command = d.command;
        b->command = COMMAND_NONE;
        (void)b->text_set(d.text);
        b->tips_set(d.text, d.tip, nullptr, 0);
        b->help_topic_set("address book");
        item_add(b, first ? LAYOUT_NEW_ROW : 0);
        first = false;
    }

    list_group.caption_set("Contact List");
    list_group.help_topic_set("address book");
    list.pane = this;
    list.double_click_command = COMMAND_CONTACT_COMPOSE;
    find_box.wide_set();
    find_box.label.set(" Find: ", 7);
    find_box.limit = 4096;
    find_box.pane = this;
    (void)find_box.feature_button_add("Find", COMMAND_CONTACT_FIND, "Search all contact data for the specified text.",
                                      0, nullptr, nullptr);
    (void)find_box.feature_button_add("Next", COMMAND_CONTACT_FIND_NEXT, "Continue the search.", 0, nullptr,
                                      nullptr);
    list_group.item_add(&list, LAYOUT_NEW_ROW | LAYOUT_STRETCH | LAYOUT_ROW_STRETCH);
    list_group.item_add(&find_box, LAYOUT_NEW_ROW);
    item_add(&list_group, LAYOUT_NEW_ROW | LAYOUT_STRETCH | LAYOUT_ROW_STRETCH);

    static const char* const k_pages[] = {"Name", "Contact", "Work", "Other", "Custom"};
    for (const char* p : k_pages)
        (void)pages.item_add(p, "address book", nullptr, nullptr);
    for (const FieldRow& r : k_rows) {
        const int f = contact_field_find(r.key);
        if (f < 0)
            continue;
        uint32_t flags = r.new_row ? LAYOUT_NEW_ROW : 0;
        if (contact_field_is_check(f)) {
            auto* c = new CheckboxControl();
            owned.emplace_back(c);
            (void)c->text_set(r.label);
            field_controls[f] = c;
            (void)pages.item_control_add(r.page, c, flags);
            continue;
        }
        auto* e = new Editbox();
        owned.emplace_back(e);
        e->wide_set();
        e->label.set(r.label, int(std::char_traits<char>::length(r.label)));
        if (f == CONTACT_NOTES) {
            e->multiline_set(true);
            flags |= LAYOUT_STRETCH | LAYOUT_ROW_STRETCH;
        }
        field_controls[f] = e;
        (void)pages.item_control_add(r.page, e, flags);
    }
    static const ButtonDef k_maps[] = {
        {"Map", "Show the home address in Google Maps.", COMMAND_CONTACT_MAP_HOME},
        {"Map", "Show the work address in Google Maps.", COMMAND_CONTACT_MAP_WORK},
    };
    for (int i = 0; i < 2; ++i) {
        auto* b = new ContactPaneButton();
        owned.emplace_back(b);
        b->pane = this;
        b->pane_command = k_maps[i].command;
        b->command = COMMAND_NONE;
        (void)b->text_set(k_maps[i].text);
        b->tips_set(k_maps[i].text, k_maps[i].tip, nullptr, 0);
        (void)pages.item_control_add(i == 0 ? CONTACT_PAGE_CONTACT : CONTACT_PAGE_WORK, b,
                                     LAYOUT_NEW_ROW | LAYOUT_NO_STRETCH);
    }
    portrait.square_size_set(120);
    portrait.no_save = true;
    portrait.tips_set("Portrait", "The contact's picture.", nullptr, 0);
    (void)pages.item_control_add(CONTACT_PAGE_NAME, &portrait, LAYOUT_NEW_ROW);
    static const ButtonDef k_portrait[] = {
        {"Paste", "Paste a picture (or a picture file) from the clipboard.", COMMAND_PORTRAIT_PASTE},
        {"Browse", "Choose a picture file.", COMMAND_PORTRAIT_BROWSE},
        {"Reset", "Remove the contact's picture.", COMMAND_PORTRAIT_RESET},
    };
    for (int i = 0; i < 3; ++i) {
        auto* b = new ContactPaneButton();
        owned.emplace_back(b);
        b->pane = this;
        b->pane_command = k_portrait[i].command;
        b->command = COMMAND_NONE;
        (void)b->text_set(k_portrait[i].text);
        b->tips_set(k_portrait[i].text, k_portrait[i].tip, nullptr, 0);
        portrait_buttons[i] = b;
        (void)pages.item_control_add(CONTACT_PAGE_NAME, b, LAYOUT_NO_STRETCH);
    }
    item_add(&pages, LAYOUT_STRETCH | LAYOUT_ROW_STRETCH);
    (void)pages.item_select(CONTACT_PAGE_NAME, ITEM_SELECT_NO_SLIDE);
}

Editbox* ContactListPane::field_edit(int field) const
{
    if (field < 0 || field >= CONTACT_FIELD_COUNT || contact_field_is_check(field))
        return nullptr;
    return static_cast<Editbox*>(field_controls[field]);
}

void ContactListPane::controls_to_editor()
{
    if (syncing_ || !model.selected_contact())
        return;
    for (int f = 0; f < CONTACT_FIELD_COUNT; ++f) {
        Control* c = field_controls[f];
        if (!c)
            continue;
        if (contact_field_is_check(f))
            model.editor[f] = wide_from(c->checked_get() ? "1" : "0");
        else
            model.editor[f] = static_cast<Editbox*>(c)->text_get_wide();
    }
}

void ContactListPane::editor_to_controls()
{
    syncing_ = true;
    for (int f = 0; f < CONTACT_FIELD_COUNT; ++f) {
        Control* c = field_controls[f];
        if (!c)
            continue;
        if (contact_field_is_check(f))
            c->checked_set(model.editor[f].equals_cstr_w(u"1"));
        else
            (void)static_cast<Editbox*>(c)->text_set_w_n(units(model.editor[f]), model.editor[f].length / 2);
        c->enabled_set(model.editor_enabled);
    }
    syncing_ = false;
    portrait_show();
}

void ContactListPane::portrait_show()
{
    const bool on = model.selected_contact() != nullptr;
    if (!on || !model.portrait_load(portrait.picture))
        portrait.picture.clear();
    portrait.enabled_set(on);
    for (ContactPaneButton* b : portrait_buttons)
        if (b)
            b->enabled_set(on);
    portrait.invalidate();
}

void ContactListPane::portrait_command(int32_t command)
{
    if (!model.selected_contact())
        return;
    controls_to_editor();
    if (command == COMMAND_PORTRAIT_RESET) {
        (void)model.portrait_reset();
        portrait_show();
        return;
    }
    const PortraitCropFn crop = portrait_crop_window(parent_get());
    String error;
    PortraitStore result = PortraitStore::cancelled;
    DIB taken;
    if (command == COMMAND_PORTRAIT_PASTE) {
        String file_w;
        String bytes;
        if (portrait_clipboard_source(file_w, bytes))
            result = model.portrait_take_file(file_w, crop, taken, error);
        else
            result = model.portrait_take(bytes, crop, taken, error);
    } else {
        String path = portrait_browse_path;
        String filter;
        static constexpr const char k_filter[] =
            "Image Files (*.bmp;*.gif;*.jpg;*.png and others)\0*.bmp;*.gif;*.jpg;*.jpeg;*.png;*.tif;*.tiff;*.ico\0";
        filter.set(k_filter, int(sizeof k_filter - 1));
        if (!file_dialog_show_narrow(parent_get(), FILE_DIALOG_MUST_EXIST, path, filter, String(),
                                     String::from_cstr(PORTRAIT_BROWSE_TITLE)) ||
            path.length == 0)
            return;
        portrait_browse_path = path;
        String path_w;
        (void)string_to_wide(path, path_w, CP_UTF8_CODEPAGE);
        result = model.portrait_take_file(path_w, crop, taken, error);
    }
    if (result != PortraitStore::stored && result != PortraitStore::cancelled && error.length > 0)
        error_box(parent_get(), nullptr, error.data, "Error");
    portrait_show();
}

void ContactListPane::list_show()
{
    syncing_ = true;
    list.clear();
    for (const ContactListEntry& e : model.entries) {
        std::u16string t(units(e.text), size_t(e.text.length / 2));
        (void)list.entry_add_wide(t.c_str(), e.value, nullptr, 0);
    }
    // Set in place: this may run while the list reports a click, when it
    // takes no other selection.
    if (model.selected >= 0 && model.selected < list.count()) {
        list.entries[size_t(model.selected)].entry_flags |= LIST_ENTRY_SELECTED;
        list.selected = model.selected;
    }
    syncing_ = false;
    list.invalidate();
}

void ContactListPane::list_fill()
{
    model.fill();
    list_show();
    editor_to_controls();
}

void ContactListPane::list_select(int position)
{
    if (syncing_)
        return;
    controls_to_editor();
    const size_t before = model.entries.size();
    const String old_text = model.selected >= 0 ? model.entries[size_t(model.selected)].text : String();
    // The value, not the position: a rename may re-sort the entries.
    const int value = position >= 0 && position < list.count() ? list.entry_value_get(position) : -1;
    model.editor_sync(false);
    const bool renamed = model.selected >= 0 && (model.entries.size() != before ||
                                                  !model.entries[size_t(model.selected)].text.equals(old_text));
    if (value < 0 || !model.select_by_value(value))
        model.select_position(-1);
    if (renamed)
        list_show();
    editor_to_controls();
}

int ContactListPane::contact_create(const String& name_w)
{
    controls_to_editor();
    const int index = model.create(name_w);
    list_show();
    editor_to_controls();
    return index;
}

bool ContactListPane::contact_find(bool continue_search)
{
    controls_to_editor();
    const String what = find_box.text_get_wide();
    const ContactFindHit hit = model.find(what, continue_search);
    if (hit.position < 0) {
        std::u16string text = u"No occurrences of \"";
        text.append(units(what), size_t(what.length / 2));
        text += u"\" were found in any contact field.";
        message_box_w(u"Find Contact", text.c_str(), MESSAGE_BOX_INFORMATION, parent_get(), nullptr);
        return false;
    }
    list_show();
    editor_to_controls();
    if (hit.page >= 0)
        (void)pages.item_select(hit.page, ITEM_SELECT_NO_SLIDE);
    if (Editbox* e = contact_field_is_text(hit.field) ? field_edit(hit.field) : nullptr)
        e->selection_set(hit.offset, hit.offset + hit.length);
    return true;
}

bool ContactListPane::map_open(bool home)
{
    controls_to_editor();
    const String address = model.map_address(home);
    if (address.length == 0)
        return false;
    const String url = contact_map_url(map_service.c_str(), address);
    return shell_open(url);
}

bool ContactListPane::command_run(int32_t command)
{
    switch (command) {
    case COMMAND_CONTACT_FAVORITES:
        controls_to_editor();
        (void)model.favorites_set(!model.favorites_only);
        list_show();
        editor_to_controls();
        return true;
    case COMMAND_CONTACT_DELETE: {
        controls_to_editor();
        KXAB_Contact* c = model.selected_contact();
        if (!c) {
            error_box(parent_get(), nullptr, CONTACT_DELETE_NONE_TEXT, CONTACT_DELETE_TITLE);
            return false;
        }
        // The question names the contact in UTF-16: "%s" split around it.
        const std::string ask = CONTACT_DELETE_ASK_TEXT;
        const size_t at = ask.find("%s");
        std::u16string text = ascii16(ask.substr(0, at));
        const String name = c->field_get_w(CONTACT_DISPLAY_NAME);
        text.append(units(name), size_t(name.length / 2));
        text += ascii16(ask.substr(at + 2));
        if (!message_box_ok_cancel_w(u"Delete Contact", text.c_str(), 0, parent_get(), nullptr))
            return true;
        if (!model.remove_selected())
            return false;
        list_show();
        editor_to_controls();
        return true;
    }
    case COMMAND_CONTACT_RENAME: {
        Editbox* e = field_edit(CONTACT_DISPLAY_NAME);
        if (!model.selected_contact() || !e)
            return false;
        (void)pages.item_select(CONTACT_PAGE_NAME, ITEM_SELECT_NO_SLIDE);
        (void)e->focus_set(true);
        e->selection_set(0, -1);
        return true;
    }
    case COMMAND_CONTACT_NAMES_SWAP:
        controls_to_editor();
        model.names_swap();
        editor_to_controls();
        return true;
    case COMMAND_PORTRAIT_PASTE:
    case COMMAND_PORTRAIT_BROWSE:
    case COMMAND_PORTRAIT_RESET:
        portrait_command(command);
        return true;
    case COMMAND_CONTACT_MAP_HOME:
    case COMMAND_CONTACT_MAP_WORK:
        return map_open(command == COMMAND_CONTACT_MAP_HOME);
    case COMMAND_CONTACT_FIND:
    case COMMAND_CONTACT_FIND_NEXT:
        // No hit is told in its own box.
        (void)contact_find(command == COMMAND_CONTACT_FIND_NEXT);
        return true;
    default: break;
    }
    // The window's dispatcher runs the others (add, compose, export, import).
    return command_post(command, 0);
}

} // namespace ostrel
