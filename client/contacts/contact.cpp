// The contact schema and the operations on one contact.

#include "client/contacts/contact.h"

#include "core/streams/kx_stream.h"
#include "core/text/kx_codepage.h"
#include "files/formats/kx_csv.h"
#include "core/values/kx_var.h"
#include "message/kx_email_address.h"
#include "message/kx_encoded_words.h"
#include "system/config/kx_settings_catalogue.h"

#include <cstring>

namespace ostrel {

using namespace kx;

// Keeps a contact's UTF-16 values by field number and gives each number its key, label and column
// names. A row's position in this table is its field number, so moving or inserting a row breaks
// the ContactField numbers and the values already held by index. Writes end in field_set, which
// extends the vector first; the 8-bit readers and writers convert through the control font's code
// page on the way. CustomFields and Groups hold a small text format inside one value: it is parsed
// again at each use, and a changed custom field puts the whole text back. Composed names and
// recipient texts are worked out from the stored fields on each call.
const ContactFieldDef contact_fields[CONTACT_FIELD_COUNT] = {
    {"E-mail Display Name", "DisplayName", "Display Name", "Name", "Display Name", "Name", VAR_STRING},
    {"First Name", "FirstName", "First Name", nullptr, nullptr, "Given Name", VAR_STRING},
    {"Middle Name", "MiddleName", "Middle Name", nullptr, nullptr, "Additional Name", VAR_STRING},
    {"Last Name", "LastName", "Last Name", nullptr, nullptr, "Family Name", VAR_STRING},
    {"Title", "Title", "Title", "Prefix", nullptr, "Name Prefix", VAR_STRING},
    {"Suffix", "Suffix", "Name Suffix", "Suffix", nullptr, "Name Suffix", VAR_STRING},
    {"Initials", "Initials", "Initials", nullptr, nullptr, "Initials", VAR_STRING},
    {"Home Street", "HomeStreet1", "Home Address 1", "Address", "Home Address", "Address 1 - Street", VAR_STRING},
    {"Home Street 2", "HomeStreet2", "Home Address 2", nullptr, "Home Address 2", "Address 1 - Extended Address",
     VAR_STRING},
    {"Home City", "HomeCity", "Home City", "City", nullptr, "Address 1 - City", VAR_STRING},
    {"Home State", "HomeState", "Home State", "State", nullptr, "Address 1 - Region", VAR_STRING},
    {"Home Postal Code", "HomeZip", "Home Zip", "ZIP", "Home ZipCode", "Address 1 - Postal Code", VAR_STRING},
    {"Home Country", "HomeCountry", "Home Country", "Country", nullptr, "Address 1 - Country", VAR_STRING},
    {"Home Phone", "HomePhone", "Home Phone", "Phone", nullptr, "Phone 2 - Value", VAR_STRING},
    {"Mobile Phone", "CellPhone", "Cell Phone", "Mobile", "Mobile Number", "Phone 1 - Value", VAR_STRING},
    {"Car Phone", "CarPhone", "Car Phone", nullptr, nullptr, nullptr, VAR_STRING},
    {"Home Fax", "HomeFax", "Home Fax", "Fax", "Fax Number", nullptr, VAR_STRING},
    {"E-mail Address", "Email", "Email Address", "E-mail", "Primary Email", "E-mail 1 - Value", VAR_STRING},
    {"Web Page", "Website", "Website", "Homepage", "Web Page 1", nullptr, VAR_STRING},
    {"IM Address", "IMAddress", "IM Address", nullptr, "Screen Name", nullptr, VAR_STRING},
    {"Company", "Company", "Company Name", "Company", "Organization", nullptr, VAR_STRING},
    {"Job Title", "JobTitle", "Job Title", "Job title", nullptr, nullptr, VAR_STRING},
    {"Profession", "Profession", "Profession", nullptr, nullptr, "Occupation", VAR_STRING},
    {"Department", "Department", "Department", nullptr, nullptr, nullptr, VAR_STRING},
    {"Office Location", "Office", "Office", "Office", nullptr, nullptr, VAR_STRING},
    {"Business Street", "CompanyStreet1", "Company Address 1", "B/Address", "Work Address", nullptr, VAR_STRING},
    {"Business Street 2", "CompanyStreet2", "Company Address 2", nullptr, "Work Address 2", nullptr, VAR_STRING},
    {"Business City", "CompanyCity", "Company City", "B/City", "Work City", nullptr, VAR_STRING},
    {"Business State", "CompanyState", "Company State", "B/State", "Work State", nullptr, VAR_STRING},
    {"Business Postal Code", "CompanyZip", "Company Zip", "B/ZIP", "Work ZipCode", nullptr, VAR_STRING},
    {"Business Country", "CompanyCountry", "Company Country", "B/Country", "Work Country", nullptr, VAR_STRING},
    {"Business Phone", "CompanyPhone", "Company Phone", "B/Phone", "Work Phone", nullptr, VAR_STRING},
    {"Business Fax", "CompanyFax", "Company Fax", "B/Fax", nullptr, nullptr, VAR_STRING},
    {"Manager's Name", "Manager", "Manager Name", nullptr, nullptr, nullptr, VAR_STRING},
    {"Assistant's Name", "Assistant", "Assistant Name", nullptr, nullptr, nullptr, VAR_STRING},
    {"Assistant's Phone", "AssistantPhone", "Assistant Phone", nullptr, nullptr, nullptr, VAR_STRING},
    {"Gender", "Gender", "Gender", nullptr, nullptr, "Gender", VAR_STRING},
    {"Spouse", "Spouse", "Spouse", nullptr, nullptr, nullptr, VAR_STRING},
    {"Birthday", "Birthday", "Birthday", "Birthday", nullptr, nullptr, VAR_STRING},
    {"Anniversary", "Anniversary", "Anniversary", nullptr, nullptr, nullptr, VAR_STRING},
    {"Nickname", "Nickname", "Nickname", nullptr, nullptr, "Nickname", VAR_STRING},
    {"Children", "Children", "Children", nullptr, nullptr, nullptr, VAR_STRING},
    {"Notes", "Notes", "Notes", "Notes", nullptr, nullptr, VAR_STRING},
    {"Company Web Page", "CompanyWebsite", "Company Website", "B/Homepage", nullptr, nullptr, VAR_STRING},
    {"Custom", "CustomFields", "Custom Fields", nullptr, nullptr, nullptr, VAR_STRING},
    {"Groups", "Groups", "Groups", nullptr, nullptr, nullptr, VAR_STRING},
    {"Email2", "Email2", "Email Address #2", nullptr, "Secondary Email", "E-mail 2 - Value", VAR_STRING},
    {"PrefersText", "PrefersText", "Prefers Text Email", nullptr, nullptr, nullptr, VAR_BOOLEAN},
    {"Siblings", "Siblings", "Siblings", nullptr, nullptr, nullptr, VAR_STRING},
    {"Assistant's Email", "AssistantEmail", "Assistant Email", nullptr, nullptr, nullptr, VAR_STRING},
    {"Mother", "Mother", "Mother", nullptr, nullptr, nullptr, VAR_STRING},
    {"Father", "Father", "Father", nullptr, nullptr, nullptr, VAR_STRING},
    {"Deathday", "Deathday", "Deathday", nullptr, nullptr, nullptr, VAR_STRING},
    {"Salutation", "Salutation", "Salutation", nullptr, nullptr, nullptr, VAR_STRING},
    {"Favorite", "Favorite", "Favorite", nullptr, nullptr, nullptr, VAR_BOOLEAN},
};

namespace {

bool blank_unit(char16_t u) { return u == u' ' || u == u'\t' || u == u'\r' || u == u'\n'; }

// Blanks (spaces, tabs, CR, LF) cut from both ends.
void trim_blanks_w(String& s)
{
    s.trim_left_w();
    s.trim_right_w();
}

void trim_blanks(String& s)
{
    s.trim_left();
    s.trim_right();
}

// Counterpart of the conversion in field_text_set: both use control_font_codepage, so the 8-bit
// reads and writes of a field must stay on the same code page.
String to_control_codepage(const String& w)
{
    String out;
    (void)wide_string_to_multibyte(w, out, control_font_codepage(), nullptr, 0);
    return out;
}

// One UTF-16 field as CSV (text kind 2, in the machine's order), quoted by
// the CSV rules.
void append_csv_field_w(String& out, const String& w)
{
    // csv_write_record writes to a stream, so the field passes through a memory stream before its
    // bytes join out. Callers add the comma and the CR LF themselves.
    MemoryStream field;
    (void)csv_write_record(field, 2, w, 0, nullptr);
    out.append(field.data);
}

// A record of UTF-16 CSV text: where its units begin and end (the line
// break excluded) and its fields, unquoted.
struct CsvSpan {
    // Counted in UTF-16 units, not bytes, as replace_w and mid_w expect. The struct is reused from
    // one next_record_w call to the next.
    int start = 0;
    int end = 0;
    Vector<String, false> fields;
};

// Reads the record that begins at or after pos (empty lines skipped):
// fields split at ',' outside double quotes; a quoted field may span lines.
// False when only line breaks remain.
bool next_record_w(const String& text, int& pos, CsvSpan& span)
{
    const char16_t* p = text.data_w();
    // length counts bytes; half of it is the number of UTF-16 units.
    const int n = text.length / 2;
    // Also steps over the line break at which the previous call stopped, since pos is left on it
    // and not after it.
    while (pos < n && (p[pos] == u'\r' || p[pos] == u'\n'))
        ++pos;
    if (pos >= n)
        return false;
    span.fields.clear();
    span.start = pos;
    bool quoted = false;
    int field_start = pos;
    int i = pos;
    for (; i < n; ++i) {
        const char16_t u = p[i];
        if (u == u'"') {
            // A doubled quote inside a quoted field flips the state twice and so leaves it as it
            // was. In "a""b,c",d the first comma is still inside quotes, and the record splits at
            // the second comma, before d.
            quoted = !quoted;
        } else if (!quoted && (u == u'\r' || u == u'\n')) {
            break;
        } else if (!quoted && u == u',') {
            String f = text.mid_w(field_start, i - field_start);
            // The quotes were kept while looking for the end of the field and come off here, once
            // its bounds are known.
            csv_field_unquote_w(f, 0);
            span.fields.add(f);
            field_start = i + 1;
        }
    }
    // The last field has no comma after it and is added here, so a record holds at least one
    // field, which custom_fields_parse relies on. After a trailing comma this field is empty; with
    // an unclosed quote it runs to the end of the text.
    String f = text.mid_w(field_start, i - field_start);
    csv_field_unquote_w(f, 0);
    span.fields.add(f);
    span.end = i;
    pos = i;
    return true;
}

} // namespace

// --- Schema ---

const ContactFieldDef* contact_field_def(int index)
{
    // The range check that contact_field_label and contact_field_key rest on: they turn its null
    // into their own.
    return index >= 0 && index < CONTACT_FIELD_COUNT ? &contact_fields[index] : nullptr;
}

const char* contact_field_label(int index)
{
    const ContactFieldDef* d = contact_field_def(index);
    return d ? d->label : nullptr;
}

const char* contact_field_key(int index)
{
    const ContactFieldDef* d = contact_field_def(index);
    return d ? d->key : nullptr;
}

const char* contact_email_key() { return contact_fields[CONTACT_EMAIL].key; }

int contact_field_find(const char* key)
{
    if (!key)
        return -1;
    // A linear walk over the 55 keys; the row found is itself the field number.
    for (int i = 0; i < CONTACT_FIELD_COUNT; ++i)
        if (std::strcmp(contact_fields[i].key, key) == 0)
            return i;
    return -1;
}

bool text_is_blank_w(const String& text_w)
{
    const char16_t* p = text_w.data_w();
    for (int i = 0; i < text_w.length / 2; ++i)
        if (!blank_unit(p[i]))
            return false;
    return true;
}

String wide_from(const char* text, int codepage)
{
    String out;
    // Null gives empty text and is not passed to the conversion.
    if (text)
        (void)multibyte_to_wide(text, KX_ALL, out, codepage);
    return out;
}

// --- Fields ---

void KXAB_Contact::extend(int n)
{
    // Only grows the vector: with n at or below the present count nothing happens, and no value is
    // cut off.
    while (fields.count < n)
        fields.add_new();
}

String KXAB_Contact::field_get_w(int index) const
{
    // get gives null for an index the vector does not hold, so a contact with fewer values reads
    // as empty text. The result is a copy: a change to it reaches the contact only through
    // field_set.
    const String* v = fields.get(index);
    return v ? *v : String();
}

String KXAB_Contact::field_text(int index) const
{
    const String* v = fields.get(index);
    return v ? to_control_codepage(*v) : String();
}

void KXAB_Contact::field_set(int index, const String& text_w)
{
    if (index < 0 || index >= CONTACT_FIELD_COUNT)
        return;
    // The element must exist before at() is used to assign it. Writing field 17 to a contact with
    // 5 values first adds 13 empty ones, for fields 5 to 17.
    extend(index + 1);
    *fields.at(index) = text_w;
}

void KXAB_Contact::field_text_set(int index, const String& text)
{
    if (index < 0 || index >= CONTACT_FIELD_COUNT)
        return;
    // Fields hold UTF-16 alone, so the 8-bit text is converted before it goes through field_set
    // like other writes.
    String w;
    (void)string_to_wide(text, w, control_font_codepage());
    field_set(index, w);
}

void KXAB_Contact::field_store(int index, const char* name, const String& value_w, int merge_mode)
{
    if (index >= 0 && index < CONTACT_FIELD_COUNT) {
        // In an update, a blank column leaves the stored value alone: an empty phone cell does not
        // wipe the number already there. In the other modes the blank value is written.
        if (merge_mode == CONTACT_MERGE_UPDATE && text_is_blank_w(value_w))
            return;
        field_set(index, value_w);
        return;
    }
    // From here on the column has no field number and becomes a custom field, in whichever merge
    // mode. Only a value of zero length is dropped; one made of spaces is kept.
    if (!name || !*name || value_w.length == 0)
        return;
    String n;
    n.set(name, KX_ALL);
    // Compared with case ignored, so a column headed "BIRTH YEAR" is left out of the custom fields
    // as well.
    if (n.equals_cstr_i("Birth Year") || n.equals_cstr_i("Birth Month") || n.equals_cstr_i("Birth Day"))
        return;
    custom_field_store(wide_from(name), value_w);
}

// Stores one name and value in the CustomFields text: the first record of that name is replaced
// where it stands, and a new name is added at the end. The other records keep their text and
// order.
void KXAB_Contact::custom_field_store(const String& name_w, const String& value_w)
{
    // A working copy; both ways out below must hand it back through field_set or the change is
    // lost.
    String text = field_get_w(CONTACT_CUSTOM_FIELDS);
    String record;
    append_csv_field_w(record, name_w);
    record.append_char_w(u',');
    append_csv_field_w(record, value_w);

    int pos = 0;
    CsvSpan span;
    bool header = true;
    while (next_record_w(text, pos, span)) {
        if (header) {
            header = false; // the first record names the columns, whatever it holds
            continue;
        }
        // The name must match exactly, case included, and the record must have exactly two fields;
        // a record with another count is stepped over and kept.
        if (span.fields.count == 2 && span.fields.at(0)->equals_w(name_w)) {
            (void)text.replace_w(span.start, span.end - span.start, record.data_w(), record.length / 2);
            // The span leaves out the line break, so the CR LF after the old record still ends the
            // new one. pos and span belong to the text before the replacement, so the search must
            // not go on after it.
            field_set(CONTACT_CUSTOM_FIELDS, text);
            return;
        }
    }
    // A new text needs the header line first, because readers skip the first record and would
    // otherwise lose this field. An existing text that does not end in a line break gets one, so
    // that the new record does not run into the last.
    if (text.length == 0)
        text.append_cstr_w(u"Field,Value\r\n");
    else if (!text.ends_with_any_of_w(u"\r\n"))
        text.append_cstr_w(u"\r\n");
    text.append(record);
    text.append_cstr_w(u"\r\n");
    field_set(CONTACT_CUSTOM_FIELDS, text);
}

void custom_fields_parse(const String& text_w, std::vector<ContactCustomField>& out)
{
    // Earlier contents of out are dropped, so empty text yields an empty list and not the former
    // one.
    out.clear();
    int pos = 0;
    CsvSpan span;
    bool header = true;
    while (next_record_w(text_w, pos, span)) {
        if (header) {
            header = false;
            continue;
        }
        ContactCustomField f;
        // Element 0 exists in whatever record next_record_w returns, as it adds the last field
        // unconditionally.
        f.name = *span.fields.at(0);
        // A record with a name alone gives an empty value; fields after the second are ignored and
        // do not return when custom_fields_text writes the list.
        if (span.fields.count > 1)
            f.value = *span.fields.at(1);
        out.push_back(f);
    }
}

String custom_fields_text(const std::vector<ContactCustomField>& fields)
{
    String text;
    for (const ContactCustomField& f : fields) {
        // Drops a pair with neither name nor value, such as an unfilled row; a pair with just one
        // of them is kept.
        if (f.name.length == 0 && f.value.length == 0)
            continue;
        // The header is written with the first pair that is kept, so a list of empty pairs gives
        // empty text and not a lone header line.
        if (text.length == 0)
            text.append_cstr_w(u"Field,Value\r\n");
        append_csv_field_w(text, f.name);
        text.append_char_w(u',');
        append_csv_field_w(text, f.value);
        text.append_cstr_w(u"\r\n");
    }
    return text;
}

// --- Groups ---

void groups_split(const String& text, Container<String>& list)
{
    // The list is added to, not cleared. "Friends, ,Work" adds "Friends" and "Work". There is no
    // quoting here, so a group name cannot contain a comma.
    int a = 0;
    while (a <= text.length) {
        int b = text.find_char(',', a);
        if (b < 0)
            b = text.length;
        String part = text.mid(a, b - a);
        trim_blanks(part);
        if (part.length > 0)
            list.add(part);
        // Without a further comma b is the text length, so a becomes length + 1 and the loop ends.
        a = b + 1;
    }
}

void groups_split_w(const String& text_w, Container<String>& list)
{
    // Works like groups_split, but positions are in UTF-16 units, hence half the byte length.
    const int n = text_w.length / 2;
    int a = 0;
    while (a <= n) {
        int b = text_w.find_char_w(u',', a);
        if (b < 0)
            b = n;
        String part = text_w.mid_w(a, b - a);
        trim_blanks_w(part);
        if (part.length > 0)
            list.add(part);
        a = b + 1;
    }
}

// Compares whole parts, not substrings: "Work" is not found in "Workshop, Home", but is found in
// "home, work".
bool groups_text_has(const char* name, const String& text)
{
    if (!name)
        return false;
    Vector<String, false> parts;
    groups_split(text, parts);
    for (int i = 0; i < parts.count; ++i)
        if (parts.at(i)->equals_cstr_i(name))
            return true;
    return false;
}

bool groups_text_has_w(const String& name_w, const String& text_w)
{
    Vector<String, false> parts;
    groups_split_w(text_w, parts);
    for (int i = 0; i < parts.count; ++i)
        if (parts.at(i)->equals_i_w(name_w))
            return true;
    return false;
}

bool groups_text_intersects_w(const Container<String>& list, const String& text_w)
{
    // The text is split once, before the walk over the list. An empty list or a text without names
    // gives false.
    Vector<String, false> parts;
    groups_split_w(text_w, parts);
    IterState s;
    list.iter_start(s);
    while (const String* name = list.iter_next(s))
        for (int i = 0; i < parts.count; ++i)
            if (parts.at(i)->equals_i_w(*name))
                return true;
    return false;
}

// Works in place in three steps that depend on their order: equal spelling, then sorting, then
// removal of neighbours that are equal.
void group_names_normalize(Vector<String, false>& list)
{
    for (int i = 0; i < list.count; ++i) {
        // A reference into the vector, so the case changes reach the list itself: "old FRIENDS"
        // becomes "Old Friends". Names that differed in case alone are identical afterwards, which
        // lets the exact comparison below find them.
        String& name = *list.at(i);
        // Title case: the first letter of each word raised, the rest lowered.
        (void)name.to_lower_w();
        (void)name.title_case_w();
    }
    // Brings equal names next to each other; the pass below compares neighbours only.
    list.sort_text_w(false);
    // Runs from the end, so a removal shifts only entries already checked. With A, A, B it
    // compares B with A, then A with A, and leaves A, B. It stops at 1 because entry 0 has no
    // predecessor.
    for (int i = list.count - 1; i > 0; --i)
        if (list.at(i)->equals_w(*list.at(i - 1)))
            (void)list.remove(i);
}

bool KXAB_Contact::in_group(const char* name) const
{
    // Compares 8-bit text, so name must be in the control font's code page; in_group_w avoids that
    // conversion.
    return groups_text_has(name, field_text(CONTACT_GROUPS));
}

bool KXAB_Contact::in_group_w(const String& name_w) const
{
    return groups_text_has_w(name_w, field_get_w(CONTACT_GROUPS));
}

// --- Composed names ---

String KXAB_Contact::full_name_w(const int* parts, int n) const
{
    String out;
    // Missing parts still bring their space, which the trimming and collapsing below take out.
    // First name "Ann", no middle name and last name "Lee" give two spaces in the middle, then
    // one.
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            out.append_char_w(u' ');
        out.append(field_get_w(parts[i]));
    }
    trim_blanks_w(out);
    (void)out.collapse_spaces_w();
    return out;
}

String KXAB_Contact::full_name1_w() const
{
    static const int parts[] = {CONTACT_FIRST_NAME, CONTACT_LAST_NAME};
    return full_name_w(parts, 2);
}

String KXAB_Contact::full_name2_w() const
{
    static const int parts[] = {CONTACT_FIRST_NAME, CONTACT_LAST_NAME, CONTACT_SUFFIX};
    return full_name_w(parts, 3);
}

String KXAB_Contact::full_name3_w() const
{
    static const int parts[] = {CONTACT_TITLE, CONTACT_FIRST_NAME, CONTACT_LAST_NAME, CONTACT_SUFFIX};
    return full_name_w(parts, 4);
}

String KXAB_Contact::full_name4_w() const
{
    static const int parts[] = {CONTACT_TITLE, CONTACT_FIRST_NAME, CONTACT_MIDDLE_NAME, CONTACT_LAST_NAME,
                                CONTACT_SUFFIX};
    return full_name_w(parts, 5);
}

String KXAB_Contact::full_name1() const { return to_control_codepage(full_name1_w()); }
String KXAB_Contact::full_name2() const { return to_control_codepage(full_name2_w()); }
String KXAB_Contact::full_name3() const { return to_control_codepage(full_name3_w()); }
String KXAB_Contact::full_name4() const { return to_control_codepage(full_name4_w()); }

// --- Recipient texts ---

String KXAB_Contact::recipient_text() const
{
    const String email = field_text(CONTACT_EMAIL);
    EmailAddress parsed;
    if (!parsed.parse(email))
        return String();
    // An Email that already carries a name or a comment is used as it stands, so that the
    // contact's own name and company are not put on top of it.
    if (parsed.display_name.length > 0 || parsed.comment.length > 0)
        return email;
    return email_address_format(full_name4(), email, field_text(CONTACT_COMPANY));
}

String KXAB_Contact::recipient_text_w() const
{
    String email = field_get_w(CONTACT_EMAIL);
    // Trims the local copy; the stored Email keeps its blanks.
    trim_blanks_w(email);
    EmailAddress parsed;
    if (!parsed.parse_w(email))
        return String();
    if (parsed.display_name.length > 0 || parsed.comment.length > 0)
        return email;
    return email_address_format_w(full_name2_w(), email, field_get_w(CONTACT_COMPANY));
}

String KXAB_Contact::recipient_text_unquoted_w() const
{
    // Takes out each double quote in the finished text, those that were part of Email included, so
    // the result is for showing rather than for parsing again.
    String text = recipient_text_w();
    (void)text.remove_char_w(u'"');
    return text;
}

String KXAB_Contact::header_of(int index) const
{
    // Reads the field without the parse check of recipient_text, so a value that is no address is
    // encoded as it is.
    String w = field_get_w(index);
    trim_blanks_w(w);
    String out;
    rfc2047_encode(w, out);
    return out;
}

String KXAB_Contact::email_header() const { return header_of(CONTACT_EMAIL); }
String KXAB_Contact::email2_header() const { return header_of(CONTACT_EMAIL2); }
String KXAB_Contact::assistant_email_header() const { return header_of(CONTACT_ASSISTANT_EMAIL); }

} // namespace ostrel
