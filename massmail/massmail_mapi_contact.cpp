#include "massmail/massmail_mapi_contact.h"

#include "core/text/kx_codepage.h"
#include "message/kx_email_address.h"

namespace ostrel {

using namespace kx;

const char mapi_recipient_header[] =
    "email,full_name,first_name,last_name,display_name,company,work_phone,home_phone,address,title,cell_phone,"
    "work_fax,spouse_name,assistant_name,initials,nickname,assistant_phone,generation,department,office,car_phone,"
    "home_street,home_city,home_state,home_zip,work_street,work_city,work_state,work_zip,middle_name,website,"
    "company_website,children,home_fax";

namespace {

// The fields in the order of the header line.
constexpr String MapiContact::* mapi_recipient_columns[] = {
    &MapiContact::email,          &MapiContact::full_name,       &MapiContact::first_name,
    &MapiContact::last_name,      &MapiContact::display_name,    &MapiContact::company,
    &MapiContact::work_phone,     &MapiContact::home_phone,      &MapiContact::address,
    &MapiContact::title,          &MapiContact::cell_phone,      &MapiContact::work_fax,
    &MapiContact::spouse_name,    &MapiContact::assistant_name,  &MapiContact::initials,
    &MapiContact::nickname,       &MapiContact::assistant_phone, &MapiContact::generation,
    &MapiContact::department,     &MapiContact::office,          &MapiContact::car_phone,
    &MapiContact::home_street,    &MapiContact::home_city,       &MapiContact::home_state,
    &MapiContact::home_zip,       &MapiContact::work_street,     &MapiContact::work_city,
    &MapiContact::work_state,     &MapiContact::work_zip,        &MapiContact::middle_name,
    &MapiContact::website,        &MapiContact::company_website, &MapiContact::children,
    &MapiContact::home_fax,
};

} // namespace

void csv_cell_append(MemoryStream& line, const String& wide_text)
{
    const String& data = line.data;
    if (data.length > 0) {
        const char last = data.data[data.length - 1];
        if (last != 0 && last != '\r' && last != '\n')
            (void)line.write(",", 1);
    }
    String utf8;
    (void)wide_string_to_multibyte(wide_text, utf8, CP_UTF8_CODEPAGE, nullptr, 0);
    bool quote = false;
    for (int i = 0; i < utf8.length && !quote; ++i) {
        const char c = utf8.data[i];
        quote = c == ',' || c == '"' || c == '\t' || c == '\r' || c == '\n';
    }
    if (!quote) {
        (void)line.write(utf8.data, utf8.length);
        return;
    }
    String cell;
    cell.append_bytes("\"", 1);
    for (int i = 0; i < utf8.length; ++i) {
        if (utf8.data[i] == '"')
            cell.append_bytes("\"", 1);
        cell.append_bytes(utf8.data + i, 1);
    }
    cell.append_bytes("\"", 1);
    (void)line.write(cell.data, cell.length);
}

int mapi_contacts_to_recipients(const Vector<MapiContact>& contacts, MemoryStream& out)
{
    (void)out.write(mapi_recipient_header, static_cast<int>(sizeof mapi_recipient_header) - 1);
    (void)out.write("\r\n", 2);
    int written = 0;
    for (int i = 0; i < contacts.count; ++i) {
        const MapiContact& c = *contacts.at(i);
        if (!email_address_is_valid_w(c.email))
            continue;
        for (auto field : mapi_recipient_columns)
            csv_cell_append(out, c.*field);
        (void)out.write("\r\n", 2);
        ++written;
    }
    return written;
}

namespace {

const char* text_of(const String& s) { return s.data ? s.data : ""; }

void session_identity_set(MapiSession& session, uint32_t parent_window, const String& profile, const String& password)
{
    session.parent_window = parent_window;
    session.profile_name = profile;
    session.password = password;
}

} // namespace

int32_t mapi_contacts_read(const String& profile, const String& password, const String& list_name,
                           uint32_t parent_window, Vector<MapiContact>& out)
{
    MapiSession session;
    session_identity_set(session, parent_window, profile, password);
    return session.contacts_read(out, list_name.length > 0 ? text_of(list_name) : nullptr);
}

MapiAccess::MapiAccess() = default;

MapiAccess::~MapiAccess() { close(); }

int MapiAccess::open(uint32_t parent_window, const String& profile, const String& password, const String& store,
                     const String& folder, Step& failed)
{
    failed = STEP_LOGON;
    opened = false;
    if (!session) {
        session = std::make_unique<MapiSession>();
        session_identity_set(*session, parent_window, profile, password);
    }
    int code = session->logon();
    if (code != 0) {
        // A logon that failed is tried afresh the next time.
        close();
        return code;
    }
    failed = STEP_STORE;
    code = session->store_open_by_name(text_of(store));
    if (code != 0)
        return code;
    failed = STEP_FOLDER;
    code = session->folder_open_by_path(folder);
    if (code != 0)
        return code;
    failed = STEP_NONE;
    opened = true;
    return 0;
}

bool MapiAccess::is_open() const { return opened && session && session->has_folder(); }

int MapiAccess::message_write(String& mime_text, int flags)
{
    if (!is_open())
        return MAPI_NO_FOLDER;
    return session->message_send(mime_text, flags);
}

void MapiAccess::close()
{
    opened = false;
    session.reset();
}

} // namespace ostrel
