// The contact list pane's list and editor values (see contact_list.h).

#include "client/contacts/contact_list.h"

#include "client/contacts/contact_editing.h"
#include "draw/image/kx_dib.h"
#include "draw/image/kx_image.h"
#include "files/io/kx_file_location.h"
#include "files/ops/kx_file_ops.h"
#include "platform/text/pf_unicode.h"

#include <algorithm>

namespace ostrel {

using namespace kx;

namespace {

// The page of each field number.
constexpr signed char k_pages[CONTACT_FIELD_COUNT] = {
    0, 0, 0, 0, 0, 0, 0,       // 0-6: the name
    1, 1, 1, 1, 1, 1,          // 7-12: home address
    1, 1, 1, 1, 1, 1, 1,       // 13-19: phones, e-mail, website, IM
    2, 2, 2, 2, 2,             // 20-24: company, job
    2, 2, 2, 2, 2, 2, 2, 2,    // 25-32: company address, phone, fax
    2, 2, 2,                   // 33-35: manager, assistant
    0,                         // 36: Gender
    3, 3, 3,                   // 37-39: spouse, birthday, anniversary
    0,                         // 40: Nickname
    3, 3,                      // 41-42: children, notes
    2,                         // 43: company website
    4,                         // 44: custom fields
    3,                         // 45: groups
    1,                         // 46: Email2
    3, 3,                      // 47-48: prefers text, siblings
    2,                         // 49: assistant email
    3, 3, 3,                   // 50-52: mother, father, deathday
    0,                         // 53: salutation
    3,                         // 54: favorite
};

bool text_true(const String& w) { return contact_check_text_true(w); }

int compare_names(const String& a, const String& b)
{
    const int c = pf_compare_i_w(a.data_w(), a.length / 2, b.data_w(), b.length / 2);
    if (c != 0)
        return c;
    return a.compare_w(b);
}

// The first occurrence of needle in hay, case ignored; -1 when none.
int find_i(const String& hay, const String& needle)
{
    const int n = hay.length / 2, m = needle.length / 2;
    if (m == 0 || m > n)
        return -1;
    for (int i = 0; i + m <= n; ++i)
        if (pf_compare_i_w(hay.data_w() + i, m, needle.data_w(), m) == 0)
            return i;
    return -1;
}

} // namespace

bool contact_check_text_true(const String& w)
{
    if (text_is_blank_w(w))
        return false;
    return !w.equals_cstr_w(u"0") && !w.equals_cstr_i_w(u"false");
}

int contact_field_page(int field)
{
    return field >= 0 && field < CONTACT_FIELD_COUNT ? k_pages[field] : -1;
}

bool contact_field_is_check(int field) { return field == 47 || field == 54; }

bool contact_field_is_text(int field)
{
    if (field < 0 || field >= CONTACT_FIELD_COUNT || contact_field_is_check(field))
        return false;
    return field != CONTACT_GENDER && field != CONTACT_BIRTHDAY && field != 39 && field != 52 &&
           field != CONTACT_CUSTOM_FIELDS;
}

KXAB_Contact* ContactList::selected_contact() const
{
    const int v = selected_value();
    return v >= 0 && v < book_.count ? book_.at(v) : nullptr;
}

void ContactList::sort_keeping_selection()
{
    const int value = selected_value();
    std::stable_sort(entries.begin(), entries.end(), [](const ContactListEntry& a, const ContactListEntry& b) {
        return compare_names(a.text, b.text) < 0;
    });
    selected = -1;
    for (size_t i = 0; i < entries.size() && value >= 0; ++i)
        if (entries[i].value == value)
            selected = int(i);
}

void ContactList::fill()
{
    selected = -1;
    entries.clear();
    for (int i = 0; i < book_.count; ++i) {
        const KXAB_Contact& c = *book_.at(i);
        if (favorites_only && !text_true(c.field_get_w(54)))
            continue;
        entries.push_back({c.field_get_w(CONTACT_DISPLAY_NAME), i});
    }
    sort_keeping_selection();
    editor_sync(true);
}

void ContactList::editor_sync(bool load)
{
    KXAB_Contact* c = selected_contact();
    if (!c) {
        if (load) {
            for (String& v : editor)
                v.free();
            editor_enabled = false;
        }
        return;
    }
    if (load) {
        for (int i = 0; i < CONTACT_FIELD_COUNT; ++i) {
            editor[i] = c->field_get_w(i);
            if (contact_field_is_check(i))
                editor[i] = wide_from(text_true(editor[i]) ? "1" : "0");
        }
        editor_enabled = true;
        return;
    }
    const String old_name = c->field_get_w(CONTACT_DISPLAY_NAME);
    const String& new_name = editor[CONTACT_DISPLAY_NAME];
    last_portrait_move = PortraitMove::none;
    if (!old_name.equals(new_name)) {
        entries[size_t(selected)].text = new_name;
        sort_keeping_selection();
        // A portrait that cannot be moved (one of the new name exists) is
        // left where it is rather than deleted.
        last_portrait_move = portrait_move(book_.portrait_path(old_name), book_.portrait_path(new_name));
    }
    bool differs = false;
    for (int i = 0; i < CONTACT_FIELD_COUNT; ++i) {
        const String value = contact_field_is_check(i) ? wide_from(text_true(editor[i]) ? "1" : "0") : editor[i];
        differs = differs || !c->field_get_w(i).equals(value);
        c->field_set(i, value);
    }
    if (differs)
        book_.changed();
}

void ContactList::select_position(int position)
{
    editor_sync(false);
    selected = position >= 0 && position < int(entries.size()) ? position : -1;
    editor_sync(true);
}

bool ContactList::select_by_value(int index)
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].value == index) {
            select_position(int(i));
            return true;
        }
    return false;
}

bool ContactList::select_by_name(const String& name_w)
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].text.equals(name_w)) {
            select_position(int(i));
            return true;
        }
    return false;
}

bool ContactList::listed(const String& name_w) const
{
    for (const ContactListEntry& e : entries)
        if (e.text.equals(name_w))
            return true;
    return false;
}

int ContactList::create(const String& name_w)
{
    editor_sync(false);
    const int index = contact_create(book_, name_w);
    entries.push_back({name_w, index});
    selected = int(entries.size()) - 1;
    sort_keeping_selection();
    editor_sync(true);
    return index;
}

bool ContactList::remove_selected()
{
    KXAB_Contact* c = selected_contact();
    if (!c)
        return false;
    const int position = selected;
    const int index = selected_value();
    const String name = c->field_get_w(CONTACT_DISPLAY_NAME);
    if (!book_.remove(index))
        return false;
    book_.changed();
    (void)portrait_delete(book_.portrait_path(name));
    selected = -1;
    entries.erase(entries.begin() + position);
    for (ContactListEntry& e : entries)
        if (e.value > index)
            --e.value;
    if (!entries.empty())
        selected = position < int(entries.size()) ? position : int(entries.size()) - 1;
    editor_sync(true);
    return true;
}

bool ContactList::favorites_set(bool on)
{
    if (favorites_only == on)
        return false;
    editor_sync(false);
    const int value = selected_value();
    favorites_only = on;
    fill();
    if (value >= 0)
        (void)select_by_value(value);
    return true;
}

ContactFindHit ContactList::find(const String& text_w, bool continue_search)
{
    ContactFindHit hit;
    const int n = int(entries.size());
    if (n == 0 || text_w.length < 2)
        return hit;
    editor_sync(false);
    const int start = continue_search && selected >= 0 ? (selected + 1) % n : 0;
    for (int k = 0; k < n; ++k) {
        const int position = (start + k) % n;
        const KXAB_Contact& c = *book_.at(entries[size_t(position)].value);
        for (int f = 0; f < c.fields.count && f < CONTACT_FIELD_COUNT; ++f) {
            const int at = find_i(c.field_get_w(f), text_w);
            if (at < 0)
                continue;
            hit.position = position;
            hit.field = f;
            hit.page = contact_field_page(f);
            hit.offset = at;
            hit.length = text_w.length / 2;
            selected = position;
            editor_sync(true);
            return hit;
        }
    }
    return hit;
}

void ContactList::names_swap() { std::swap(editor[CONTACT_FIRST_NAME], editor[CONTACT_LAST_NAME]); }

String ContactList::map_address(bool home) const
{
    const int* fields = home ? CONTACT_HOME_ADDRESS_FIELDS : CONTACT_COMPANY_ADDRESS_FIELDS;
    String parts[CONTACT_ADDRESS_PARTS];
    for (int i = 0; i < CONTACT_ADDRESS_PARTS; ++i)
        parts[i] = editor[fields[i]];
    return contact_map_address(parts);
}

bool ContactList::portrait_load(DIB& picture) const
{
    const String path = book_.portrait_path(editor[CONTACT_DISPLAY_NAME]);
    String bytes;
    if (path.length < 2 || file_read_string_w(path.data_w(), bytes) != 0 || !image_load_memory(bytes, picture) ||
        picture.is_empty()) {
        picture.reset();
        return false;
    }
    return true;
}

PortraitStore ContactList::portrait_take(const String& bytes, const PortraitCropFn& crop, DIB& picture, String& error)
{
    error.free();
    if (!selected_contact())
        return PortraitStore::cancelled;
    const String path = book_.portrait_path(editor[CONTACT_DISPLAY_NAME]);
    if (path.length < 2)
        return PortraitStore::cancelled;
    return portrait_store(bytes, path, crop, picture, error);
}

PortraitStore ContactList::portrait_take_file(const String& path_w, const PortraitCropFn& crop, DIB& picture,
                                              String& error)
{
    error.free();
    if (!selected_contact())
        return PortraitStore::cancelled;
    String bytes;
    if (file_read_string_w(path_w.data_w(), bytes) != 0) {
        error.append_cstr(PORTRAIT_FILE_FAILED_TEXT);
        error.append(file_system_error_text());
        return PortraitStore::unreadable;
    }
    return portrait_take(bytes, crop, picture, error);
}

bool ContactList::portrait_reset()
{
    if (!selected_contact())
        return false;
    return portrait_delete(book_.portrait_path(editor[CONTACT_DISPLAY_NAME]));
}

} // namespace ostrel
