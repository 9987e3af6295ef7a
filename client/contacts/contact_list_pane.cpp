// The contact list pane.

#include "client/contacts/contact_list_pane.h"

#include "client/client_commands.h"
#include "client/contacts/contact.h"
#include "client/contacts/contacts_commands.h"
#include "core/text/kx_codepage.h"
#include "core/values/kx_var.h"
#include "net/kx_country_domains.h"
#include "window/kx_menu.h"
#include "window/kx_window_input.h"
#include "dialogs/kx_tree_choice_window.h"
#include "system/shell/kx_file_dialog.h"
#include "system/shell/kx_shell.h"
#include "window/kx_error_box.h"
#include "window/kx_message_box.h"
#include "window/kx_window_base.h"

#include <algorithm>
#include <ctime>
#include <string>
#include <type_traits>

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
    {CONTACT_PAGE_CONTACT, "Email2", "Email #2:", true},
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
    {CONTACT_PAGE_OTHER, "Birthday", "Birthday:", true},
    {CONTACT_PAGE_OTHER, "Anniversary", "Anniversary:", true},
    {CONTACT_PAGE_OTHER, "Deathday", "Deceased:", true},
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

void ContactNameList::child_changing(Listbox* l, int32_t code)
{
    if (pane && l == this && code != LIST_EVENT_DOUBLE_CLICK)
        pane->controls_to_editor();
}

bool ContactNameList::child_changed(Listbox* l, int32_t code)
{
    // A double click is left to the list, which runs its command (compose).
    if (!pane || l != this || code == LIST_EVENT_DOUBLE_CLICK)
        return false;
    pane->list_select(selected_index_get());
    return true;
}

bool ContactNameList::context_menu_build(Menu& menu, uint32_t source, Point at)
{
    if (pane) {
        (void)menu.option_add("Add contact", COMMAND_CONTACT_ADD, nullptr, 0);
        if (selected_index_get() >= 0) {
            (void)menu.option_add("Delete contact\tDel", COMMAND_CONTACT_DELETE, nullptr, 0);
            (void)menu.option_add("Rename contact", COMMAND_CONTACT_RENAME, nullptr, 0);
            (void)menu.option_add("Compose\tDbl click", COMMAND_CONTACT_COMPOSE, nullptr, 0);
        }
        menu.separator_add();
    }
    return Listbox::context_menu_build(menu, source, at) || pane != nullptr;
}

bool ContactNameList::menu_command(int id)
{
    if (pane && (id == COMMAND_CONTACT_ADD || id == COMMAND_CONTACT_DELETE || id == COMMAND_CONTACT_RENAME ||
                 id == COMMAND_CONTACT_COMPOSE)) {
        if (!pane->command_run(id))
            contacts_error_sound();
        return true;
    }
    return Listbox::menu_command(id);
}

bool ContactNameList::key_down(uint32_t key, uint32_t modifiers)
{
    if (pane && key == KEY_DELETE && (modifiers & (KEY_MOD_SHIFT | KEY_MOD_CTRL | KEY_MOD_ALT)) == 0) {
        if (!pane->command_run(COMMAND_CONTACT_DELETE))
            contacts_error_sound();
        return true;
    }
    return Listbox::key_down(key, modifiers);
}

bool ContactFindBox::command_dispatch(int32_t command)
{
    if (pane && (command == COMMAND_CONTACT_FIND || command == COMMAND_CONTACT_FIND_NEXT))
        return pane->command_run(command) || true;
    return HistoryComboboxControl::command_dispatch(command);
}

void CustomFieldsTable::layout()
{
    TableControl::layout();
    const Rect in = inner_rect();
    const int width = in.right - in.left + 1;
    if (fitting_ || width < 1 || width == fitted_width_)
        return;
    fitting_ = true;
    fitted_width_ = width;
    if (columns_fit(1, 2))
        TableControl::layout();
    fitting_ = false;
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
    values_take(contact_pane_values());
}

void ContactListPane::values_take(const ContactPaneValues& values)
{
    portrait_browse_path = values.portrait_browse_path;
    map_service = values.map_service;
    splitter.position = std::clamp(values.splitter, splitter.position_min, splitter.position_max);
    find_box.entries_clear();
    for (int i = 0; i < values.find_history.count; ++i) {
        const String w = wide_from(values.find_history.at(i)->data ? values.find_history.at(i)->data : "",
                                   CP_UTF8_CODEPAGE);
        const std::u16string t(units(w), size_t(w.length / 2));
        if (!t.empty())
            (void)find_box.entry_add_wide(t.c_str(), i, nullptr, 0);
    }
    if (parent_get())
        relayout(0);
}

void ContactListPane::values_give(ContactPaneValues& values)
{
    values.portrait_browse_path = portrait_browse_path;
    values.map_service = map_service;
    values.splitter = splitter.position;
    values.find_history.clear();
    for (int i = 0; i < find_box.count(); ++i) {
        const ListboxEntry& e = find_box.list.entries[size_t(i)];
        String utf8;
        if (e.is_wide())
            (void)wide_to_multibyte(e.text_wide.c_str(), int(e.text_wide.size()), utf8, CP_UTF8_CODEPAGE, nullptr, 0);
        else
            utf8 = String::from_cstr(e.text.c_str());
        values.find_history.add(utf8);
    }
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
    find_box.wide_set(true);
    find_box.label.set(" Find: ", 7);
    find_box.history_limits_set(4096, 50);
    find_box.pane = this;
    (void)find_box.feature_button_add("Find", COMMAND_CONTACT_FIND, "Search all contact data for the specified text.",
                                      0, nullptr, nullptr);
    (void)find_box.feature_button_add("Next", COMMAND_CONTACT_FIND_NEXT, "Continue the search.", 0, nullptr,
                                      nullptr);
    list_group.item_add(&list, LAYOUT_NEW_ROW | LAYOUT_STRETCH | LAYOUT_ROW_STRETCH);
    list_group.item_add(&find_box, LAYOUT_NEW_ROW);
    item_add(&list_group, LAYOUT_NEW_ROW | LAYOUT_STRETCH | LAYOUT_ROW_STRETCH);

    splitter.vertical_set(true);
    splitter.setting_bind("ContactSplitter", Var(0.3));
    splitter.position = 0.3;
    splitter.position_min = 0.1;
    splitter.position_max = 0.7;
    item_add(&splitter, 0);

    static const char* const k_pages[] = {"Name", "Contact", "Work", "Other", "Custom"};
    for (const char* p : k_pages)
        (void)pages.item_add(p, "address book", nullptr, nullptr);
    int date_at = 0;
    for (const FieldRow& r : k_rows) {
        const int f = contact_field_find(r.key);
        if (f < 0)
            continue;
        // Dividers before the phones and the addresses, the company's
        // address, the job and the notes.
        const std::string key = r.key;
        if (key == "HomePhone" || key == "HomeStreet1" || key == "CompanyStreet1" || key == "JobTitle" ||
            key == "Notes") {
            auto* d = new DividerControl();
            owned.emplace_back(d);
            (void)pages.item_control_add(r.page, d, LAYOUT_NEW_ROW);
        }
        field_control_add(r.page, f, r.key, r.label, r.new_row ? LAYOUT_NEW_ROW : 0);
        if (f == CONTACT_BIRTHDAY || f == 39 || f == 52) {
            auto* t = new TextControl();
            owned.emplace_back(t);
            t->text_flags |= TEXT_ONE_LINE_HEIGHT;
            date_texts[date_at++] = t;
            (void)pages.item_control_add(r.page, t, LAYOUT_KEEP_MIN);
        }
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
    custom_table.column_add("Field", 0, 0, 1.0);
    custom_table.column_add("Value", 0, 0, 2.0);
    custom_table.help_topic_set("custom fields");
    custom_table.add_delete_buttons_add();
    (void)custom_table.menu_feature_button_add();
    field_controls[CONTACT_CUSTOM_FIELDS] = &custom_table;
    (void)pages.item_control_add(CONTACT_PAGE_CUSTOM, &custom_table, LAYOUT_STRETCH | LAYOUT_ROW_STRETCH);
    portrait.square_size_set(120);
    portrait.no_save = true;
    portrait.tips_set("Portrait", "The contact's picture.", nullptr, 0);
    (void)pages.item_control_add(CONTACT_PAGE_NAME, &portrait, LAYOUT_NEW_ROW);
    static const ButtonDef k_portrait[] = {
        {"Paste", "Replace the portrait with the one in the clipboard.", COMMAND_PORTRAIT_PASTE},
        {"Browse", "Browse for an image file that contains the portrait.", COMMAND_PORTRAIT_BROWSE},
        {"Reset", "Delete the portrait.", COMMAND_PORTRAIT_RESET},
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
        (void)pages.item_control_add(CONTACT_PAGE_NAME, b, (i == 0 ? LAYOUT_NEW_ROW : 0) | LAYOUT_NO_STRETCH);
    }
    item_add(&pages, LAYOUT_STRETCH | LAYOUT_ROW_STRETCH);
    (void)pages.item_select(CONTACT_PAGE_NAME, ITEM_SELECT_NO_SLIDE);
}

namespace {

// The tips of the fields that have one: title (empty: none), text, help topic.
struct FieldTip {
    const char* key;
    const char* title;
    const char* tip;
    const char* topic;
};

const FieldTip k_tips[] = {
    {"Salutation", "Salutation",
     "This appears at the top of a composed email.  It can be something like \"Hey Mom!\".  If left blank, it "
     "defaults to \"Dear (FirstName),\".",
     "salutation"},
    {"Groups", "Groups",
     "Enter a list of groups that the contact belongs to, separated by commas.  When sending a Mass Mail, you can "
     "filter the recipient list using these groups.",
     "groups"},
    {"Favorite", "",
     "If you click on the \"Favorites\" icon above the Contact List, only contacts with a checkmark in this box will "
     "be shown.",
     nullptr},
    {"PrefersText", "Prefers Text Email",
     "If checked, when composing an email to this contact, the message will be in plain text instead of HTML.",
     nullptr},
};

// The commands of the editor's buttons and menus that the pane runs.
bool pane_field_command(int id)
{
    switch (id) {
    case COMMAND_CONTACT_COMPOSE:
    case COMMAND_CONTACT_COMPOSE_TEMPLATE:
    case COMMAND_CONTACT_COMPOSE_EMAIL2:
    case COMMAND_CONTACT_COMPOSE_EMAIL2_TEMPLATE:
    case COMMAND_CONTACT_COMPOSE_ASSISTANT:
    case COMMAND_CONTACT_NAMES_SWAP: return true;
    default: return false;
    }
}

// The countries of the country table, sorted by name (UTF-16).
const std::vector<std::u16string>& country_names()
{
    static const std::vector<std::u16string> names = [] {
        std::vector<std::u16string> v;
        const CountryDomain* t = country_domain_table();
        for (int i = 0; i < COUNTRY_DOMAIN_COUNT; ++i) {
            const String w = wide_from(t[i].name, CP_UTF8_CODEPAGE);
            v.emplace_back(units(w), size_t(w.length / 2));
        }
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
        return v;
    }();
    return names;
}

} // namespace

template <class Base>
bool ContactFieldControl<Base>::context_menu_build(Menu& menu, uint32_t source, Point at)
{
    const bool taken = Base::context_menu_build(menu, source, at);
    if (swap_entry) {
        menu.separator_add();
        (void)menu.option_add("Swap first/last name", COMMAND_CONTACT_NAMES_SWAP, nullptr, 0);
    }
    return taken;
}

template <class Base>
bool ContactFieldControl<Base>::menu_command(int id)
{
    if (pane && pane_field_command(id)) {
        if (!pane->command_run(id))
            contacts_error_sound();
        return true;
    }
    return Base::menu_command(id);
}

template <class Base>
void ContactFieldControl<Base>::change_end()
{
    Base::change_end();
    if (pane && std::is_base_of_v<DateEditControl, Base>)
        pane->date_texts_update();
}

void ContactFieldCombo::combo_list_shown(ComboboxControl* combo, bool open)
{
    if (!groups || combo != this || !open || !pane)
        return;
    Vector<String, false> choices;
    pane->model.book().group_choices(choices);
    entries_clear();
    for (int i = 0; i < choices.count; ++i) {
        const String& g = *choices.at(i);
        const std::u16string t(units(g), size_t(g.length / 2));
        (void)entry_add_wide(t.c_str(), i, nullptr, 0);
    }
}

void ContactListPane::field_control_add(int page, int f, const char* key_c, const char* label, uint32_t flags)
{
    const std::string key = key_c;
    Control* made = nullptr;
    Editbox* edit = nullptr;
    if (contact_field_is_check(f)) {
        auto* c = new CheckboxControl();
        owned.emplace_back(c);
        (void)c->text_set(label);
        made = c;
    } else if (f == CONTACT_BIRTHDAY || f == 39 || f == 52) {
        auto* d = new ContactFieldDate();
        owned.emplace_back(d);
        d->pane = this;
        made = edit = d;
    } else if (key == "Title" || key == "Suffix" || key == "Salutation" || key == "Groups" || key == "Gender" ||
               key == "HomeCountry" || key == "CompanyCountry") {
        auto* c = new ContactFieldCombo();
        owned.emplace_back(c);
        c->pane = this;
        c->wide_set(true);
        if (key == "Title")
            c->entries_add({"Doctor", "Father", "Judge", "Mr.", "Mrs.", "Ms.", "Officer", "Professor"}, 0);
        else if (key == "Suffix")
            c->entries_add({"II", "III", "IV", "Jr.", "Sr.", "Ph.D.", "Esq.", "D.D.", "M.D.", "M.S.", "J.D.", "R.N.",
                            "CPA"},
                           0);
        else if (key == "Groups") {
            c->groups = true;
            (void)c->append_button_add(1);
        } else if (key == "Gender") {
            c->list_mode_set();
            c->combo_flags |= COMBO_CLEARABLE;
            (void)c->entry_add("Male", 0, "M", 0);
            (void)c->entry_add("Female", 1, "F", 0);
        } else if (key != "Salutation") {
            int n = 0;
            for (const std::u16string& name : country_names())
                (void)c->entry_add_wide(name.c_str(), n++, nullptr, 0);
        }
        made = edit = c;
    } else {
        auto* e = new ContactFieldEdit();
        owned.emplace_back(e);
        e->pane = this;
        e->swap_entry = f == CONTACT_FIRST_NAME || f == CONTACT_LAST_NAME;
        static constexpr const char k_compose_tip[] =
            "Compose a new message addressed to the contact.  Hold down the shift key to choose a specific template.";
        if (f == CONTACT_EMAIL || key == "Email2") {
            (void)e->copy_button_add(0);
            (void)e->feature_button_add("Compose", f == CONTACT_EMAIL ? COMMAND_CONTACT_COMPOSE
                                                                     : COMMAND_CONTACT_COMPOSE_EMAIL2,
                                        k_compose_tip, Editbox::FEATURE_NEEDS_TEXT, nullptr, nullptr);
        } else if (f == CONTACT_ASSISTANT_EMAIL) {
            (void)e->feature_button_add("Compose", COMMAND_CONTACT_COMPOSE_ASSISTANT,
                                        "Compose a new message addressed to the assistant.",
                                        Editbox::FEATURE_NEEDS_TEXT, nullptr, nullptr);
        } else if (key == "Website" || key == "CompanyWebsite") {
            (void)e->open_website_button_add();
        }
        made = edit = e;
    }
    if (edit) {
        if (!dynamic_cast<ComboboxControl*>(edit))
            edit->wide_set();
        edit->label.set(label, int(std::char_traits<char>::length(label)));
        if (f == CONTACT_NOTES) {
            edit->multiline_set(true);
            flags |= LAYOUT_STRETCH | LAYOUT_ROW_STRETCH;
        }
    }
    for (const FieldTip& t : k_tips)
        if (key == t.key) {
            made->tips_set(*t.title ? t.title : label, t.tip, nullptr, 0);
            if (t.topic)
                made->help_topic_set(t.topic);
        }
    field_controls[f] = made;
    (void)pages.item_control_add(page, made, flags);
}

Editbox* ContactListPane::field_edit(int field) const
{
    if (field < 0 || field >= CONTACT_FIELD_COUNT || contact_field_is_check(field) || field == CONTACT_CUSTOM_FIELDS)
        return nullptr;
    return static_cast<Editbox*>(field_controls[field]);
}

namespace {

// A control's shown text as the contact holds it: the Gender entry's
// letter, a date in month/day/year order (empty for the blank mask).
String field_control_value(Control* c, int f)
{
    if (f == CONTACT_CUSTOM_FIELDS) {
        auto* t = static_cast<TableControl*>(c);
        std::vector<ContactCustomField> fields;
        for (int r = 0; r < t->row_count(); ++r) {
            std::u16string name, value;
            (void)t->cell_text_get_wide(name, r, 0);
            (void)t->cell_text_get_wide(value, r, 1);
            ContactCustomField cf;
            cf.name.set_w(name.data(), int(name.size()));
            cf.value.set_w(value.data(), int(value.size()));
            fields.push_back(cf);
        }
        return custom_fields_text(fields);
    }
    if (contact_field_is_check(f))
        return wide_from(c->checked_get() ? "1" : "0");
    if (f == CONTACT_GENDER) {
        auto* combo = static_cast<ComboboxControl*>(c);
        const int i = combo->selected_index();
        return i >= 0 ? wide_from(combo->list.entries[size_t(i)].alias.c_str()) : String();
    }
    if (auto* d = dynamic_cast<DateEditControl*>(c)) {
        Var v;
        d->value_get(v);
        String t;
        if (v.tag != VAR_NULL)
            v.to_text(t);
        return wide_from(t.data ? t.data : "");
    }
    return static_cast<Editbox*>(c)->text_get_wide();
}

// ASCII and the code page's characters of a UTF-16 value.
std::string narrow_of(const String& v)
{
    String out;
    if (v.length > 0)
        (void)wide_to_multibyte(units(v), v.length / 2, out, 0, nullptr, 0);
    return out.data ? std::string(out.data, size_t(out.length)) : std::string();
}

bool keeps_loaded_value(int f) { return f == CONTACT_GENDER || f == CONTACT_BIRTHDAY || f == 39 || f == 52; }

std::u16string shown_text(Control* c)
{
    const String t = static_cast<Editbox*>(c)->text_get_wide();
    return std::u16string(units(t), size_t(t.length / 2));
}

} // namespace

void ContactListPane::controls_to_editor()
{
    if (syncing_ || !model.selected_contact())
        return;
    for (int f = 0; f < CONTACT_FIELD_COUNT; ++f) {
        Control* c = field_controls[f];
        if (!c)
            continue;
        if (keeps_loaded_value(f) && shown_text(c) == loaded_text_[f])
            continue;
        model.editor[f] = field_control_value(c, f);
    }
}

void ContactListPane::editor_to_controls()
{
    syncing_ = true;
    for (int f = 0; f < CONTACT_FIELD_COUNT; ++f) {
        Control* c = field_controls[f];
        if (!c)
            continue;
        const String& v = model.editor[f];
        if (f == CONTACT_CUSTOM_FIELDS) {
            std::vector<ContactCustomField> fields;
            custom_fields_parse(v, fields);
            (void)custom_table.rows_delete_all(0);
            for (const ContactCustomField& cf : fields) {
                const std::u16string name(units(cf.name), size_t(cf.name.length / 2));
                const std::u16string value(units(cf.value), size_t(cf.value.length / 2));
                (void)custom_table.row_add_values({name.c_str(), value.c_str()});
            }
            c->enabled_set(model.editor_enabled);
            continue;
        }
        if (contact_field_is_check(f)) {
            c->checked_set(v.equals_cstr_w(u"1"));
        } else if (f == CONTACT_GENDER) {
            auto* combo = static_cast<ComboboxControl*>(c);
            const std::string letter = narrow_of(v);
            if (letter.empty() || !combo->alias_select(letter.c_str())) {
                combo->selection_clear();
                (void)combo->Editbox::text_set("");
            }
        } else if (auto* d = dynamic_cast<DateEditControl*>(c)) {
            Var value;
            value.set_string(String::from_cstr(narrow_of(v).c_str()));
            (void)d->value_set(value);
        } else {
            (void)static_cast<Editbox*>(c)->text_set_w_n(units(v), v.length / 2);
        }
        if (keeps_loaded_value(f))
            loaded_text_[f] = shown_text(c);
        c->enabled_set(model.editor_enabled);
        if (!contact_field_is_check(f))
            static_cast<Editbox*>(c)->feature_buttons_update();
    }
    syncing_ = false;
    date_texts_update();
    portrait_show();
}

void ContactListPane::date_texts_update()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    (void)localtime_r(&now, &local);
    date_texts_for(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

void ContactListPane::date_texts_for(int year, int month, int day)
{
    if (!date_texts[0])
        return;
    Control* birth = field_controls[CONTACT_BIRTHDAY];
    Control* wedding = field_controls[39];
    Control* death = field_controls[52];
    const String birth_v = model.selected_contact() ? field_control_value(birth, CONTACT_BIRTHDAY) : String();
    const String wedding_v = model.selected_contact() ? field_control_value(wedding, 39) : String();
    const String death_v = model.selected_contact() ? field_control_value(death, 52) : String();
    int years = 0;
    const std::string texts[3] = {
        contact_years_between(birth_v, year, month, day, years) ? " Age: " + std::to_string(years) : "",
        contact_years_between(wedding_v, year, month, day, years) ? " Years: " + std::to_string(years) : "",
        contact_years_between_texts(birth_v, death_v, years) ? " Age: " + std::to_string(years) : "",
    };
    bool changed = false;
    for (int i = 0; i < 3; ++i) {
        const String shown = date_texts[i]->text_get_narrow();
        if (std::string(shown.data ? shown.data : "", size_t(shown.length)) == texts[i])
            continue;
        (void)date_texts[i]->text_set(texts[i].c_str());
        changed = true;
    }
    if (changed && pages.current == CONTACT_PAGE_OTHER)
        pages.relayout(0);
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

void ContactListPane::editor_store()
{
    if (syncing_ || !model.selected_contact())
        return;
    controls_to_editor();
    const String old_text = model.entries[size_t(model.selected)].text;
    model.editor_sync(false);
    if (model.selected >= 0 && !model.entries[size_t(model.selected)].text.equals(old_text))
        list_show();
}

uint64_t ContactListPane::editor_unstored_digest()
{
    const KXAB_Contact* c = model.selected_contact();
    if (syncing_ || !c)
        return 0;
    uint64_t h = 14695981039346656037ull;
    bool any = false;
    const auto fold = [&h](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i)
            h = (h ^ b[i]) * 1099511628211ull;
    };
    for (int f = 0; f < CONTACT_FIELD_COUNT; ++f) {
        Control* control = field_controls[f];
        // A Gender or date control left as it was loaded keeps the
        // contact's value (controls_to_editor).
        if (!control || (keeps_loaded_value(f) && shown_text(control) == loaded_text_[f]))
            continue;
        const String shown = field_control_value(control, f);
        String held = c->field_get_w(f);
        if (contact_field_is_check(f))
            held = wide_from(contact_check_text_true(held) ? "1" : "0");
        if (shown.equals(held))
            continue;
        any = true;
        fold(&f, sizeof f);
        fold(shown.data ? shown.data : "", size_t(shown.length));
    }
    return any ? (h ? h : 1) : 0;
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
    find_box.text_remember();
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
    case COMMAND_CONTACT_COMPOSE:
    case COMMAND_CONTACT_COMPOSE_EMAIL2:
        // With Shift held the compose asks for a template.
        if (command_shift_held())
            command = command == COMMAND_CONTACT_COMPOSE ? COMMAND_CONTACT_COMPOSE_TEMPLATE
                                                         : COMMAND_CONTACT_COMPOSE_EMAIL2_TEMPLATE;
        break;
    default: break;
    }
    // The window's dispatcher runs the others (add, compose, export, import).
    return command_post(command, 0);
}

} // namespace ostrel
