#pragma once
// The MAPI layer: the library loaded at first use, one logon with its open
// store and folder and the address book (MapiSession), the result codes and
// their texts, the address-book reader and the message transfer.
//
// Every operation answers a MAPI result code: 0 for success, else a small
// number whose text mapi_error_text gives. The library is "mapi32.dll",
// which here is our mapi32.so over Maildir folders and vCard files
// (platform/mapi).

#include "client/mapi/mapi_contact.h"
#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"
#include "core/values/kx_var.h"

#include <cstdint>

namespace kx {
class Control;
class IMAPISession;
class IAddrBook;
class IMsgStore;
class IMAPIFolder;
class IABContainer;
class IMAPITable;
class IMessage;
struct PfMapiRowSet;
struct PfMapiPropValue;
} // namespace kx

namespace ostrel {

using kx::String;
using kx::Var;
using kx::Vector;

// The result codes.
enum MapiCode : int {
    MAPI_SUCCESS = 0,
    MAPI_UNKNOWN = 1,
    MAPI_TIMEOUT = 2,
    MAPI_LOGON_FAILED = 3,
    MAPI_DLL_OPEN_FAILED = 4,
    MAPI_DLL_LINK_FAILED = 5,
    MAPI_INIT_FAILED = 6,
    MAPI_USER_ABORT = 7,
    MAPI_UNKNOWN_CPID = 8,
    MAPI_UNKNOWN_LCID = 9,
    MAPI_NO_CONTACTS = 10,
    MAPI_NO_ACCESS = 11,
    MAPI_NO_FOLDER = 12,
    MAPI_INVALID_ENTRYID = 13,
    MAPI_STORE_FAILED = 14,
    MAPI_NOT_FOUND = 15,
    MAPI_EMPTY_PATH = 16,
    MAPI_CONVERTER_FAILED = 17,
    MAPI_INVALID_PARAMETER = 18,
    MAPI_COMPUTED = 19,
    MAPI_INVALID_TYPE = 20,
    MAPI_TOO_LARGE = 21,
    MAPI_UNEXPECTED_TYPE = 22,
    MAPI_NO_MESSAGE_ID = 23,
    MAPI_MESSAGE_ID_TYPE = 24,
    MAPI_NOT_A_MESSAGE = 25,
    MAPI_BAD_MIME_PARAMETER = 26,
    MAPI_BAD_OPEN_PARAMETER = 27,
    MAPI_NO_SUPPORT = 28,
    MAPI_NO_INTERFACE = 29,
    MAPI_EXPORT_FAILED = 30,
    MAPI_CRASH = 31,
};

// An HRESULT as a code: the table's translations, 0 for 0, 1 for the rest.
int mapi_result_code(uint32_t hresult);
// The code's text; "Unknown Error" outside 0 to 31.
const char* mapi_error_text(int code);
// "MAPI Error code %d\r\n\r\n%s" titled "MAPI Error" over the owner's
// window; nothing for 0.
void mapi_error_box(kx::Control* owner, int code);

// The library, process-wide: 0, 4, 5 or 6.
int mapi_load();
void mapi_unload();
// The library's name ("mapi32.dll"); tests name another (the same rules).
void mapi_library_name_set(const char* name);
// Who picks the profile when a logon names none and there are several:
// the names, their count and the parent window; the index chosen or -1 for
// Cancel (the logon then gives 7). The default shows a list of the names.
// Answers the one replaced.
using MapiProfileChooser = int (*)(const char* const* names, int count, uintptr_t parent_window);
MapiProfileChooser mapi_profile_chooser_set(MapiProfileChooser chooser);

struct MessageStoreFolder {
    String entry_id;
    String message_class;
    String name;
};

struct MessageStoreProp {
    uint32_t id = 0; // the tag's high 16 bits
    Var value;
};

// One message store of the profile (named apart from the client's own
// MessageStore, the folder's message files).
struct MapiMessageStore {
    Vector<MessageStoreProp> props;
    bool is_default = false;
    String name;
    String entry_id;
};

struct MapiProfile {
    String name;
};

int mapi_profiles_list(Vector<MapiProfile>& out);

// A property value as text (8-bit, or UTF-16); false for types without one.
bool mapi_prop_to_text(const kx::PfMapiPropValue& value, String& out);
bool mapi_prop_to_text_w(const kx::PfMapiPropValue& value, String& out);

// A folder's contents table while it is read.
struct MapiMessageCursor {
    kx::IMAPITable* table = nullptr;
    kx::PfMapiRowSet* rows = nullptr;
    String entry_id;
    int count = 0;
    void reset();
    ~MapiMessageCursor() { reset(); }
};

// on_message's answer bits.
constexpr int MAPI_MESSAGE_SAVE = 1;
constexpr int MAPI_MESSAGE_STOP = 4;
constexpr int MAPI_MESSAGE_DELETE = 8;
// message_fill and message_send flags.
constexpr int MAPI_SEND_SUBMIT = 1;
constexpr int MAPI_SEND_KEEP_SENT = 2;

class MapiSession {
public:
    MapiSession() = default;
    virtual ~MapiSession();
    MapiSession(const MapiSession&) = delete;
    MapiSession& operator=(const MapiSession&) = delete;

    // The callback of messages_read_all: the bits above.
    virtual int on_message(String& mime_text, int index, int count);

    int logon();
    int stores_list(Vector<MapiMessageStore>& out);
    int default_store_entry_id(String& out);
    int store_open_default();
    int store_open(const String& entry_id);
    int store_open_by_name(const char* name);
    void store_close();
    int folder_open(const String& entry_id);
    int folder_open_root();
    int folders_list(Vector<MessageStoreFolder>& out);
    int folder_open_child(const char* name);
    int folder_children_list(Vector<MessageStoreFolder>& out, const String& entry_id);
    int folder_open_by_path(const String& path);
    void folder_close();

    // Address book.
    int address_book_open();
    int address_book_root_open();
    int contacts_read(Vector<MapiContact>& out, const char* list_name);

    // Messages.
    int contents_open(MapiMessageCursor& cursor);
    int message_export(MapiMessageCursor& cursor, int row, String& text, kx::IMessage** message);
    int messages_read_all();
    int message_open(const String& entry_id, kx::IMessage** out);
    int message_delete(const String& entry_id);
    int message_create(kx::IMessage** out);
    int message_fill(kx::IMessage* message, String& mime_text, int flags);
    int message_send(String& mime_text, int flags);

    bool has_store() const { return store != nullptr; }
    bool has_folder() const { return folder != nullptr; }

    uint32_t parent_window = 0;
    String profile_name;
    String password;

private:
    void contacts_walk(Vector<MapiContact>& out, const char* list_name, kx::IABContainer* container);

    kx::IMAPISession* session = nullptr;
    kx::IAddrBook* address_book = nullptr;
    kx::IMsgStore* store = nullptr;
    kx::IMAPIFolder* folder = nullptr;
    kx::IABContainer* address_book_root = nullptr;
};

} // namespace ostrel
