#pragma once
// The MAPI-shaped interface between the program and our "mapi32.dll"
// (mapi32.so, platform/mapi/mapi32.cpp), which serves local mail stores:
// Maildir++ folder trees for messages and vCard files for addresses.
//
// The program loads the library at run time through pf_library and binds its
// eight entry points by name; the objects it hands out are reference-counted
// interfaces of platform/ole. Property tags, results and flags carry MAPI's
// values; entry IDs are opaque bytes.

#include "platform/ole/pf_com.h"
#include "platform/ole/pf_stream.h"

#include <cstdint>

namespace kx {

// Property types (the low 16 bits of a tag).
constexpr uint32_t PF_PT_UNSPECIFIED = 0;
constexpr uint32_t PF_PT_NULL = 1;
constexpr uint32_t PF_PT_I2 = 2;
constexpr uint32_t PF_PT_LONG = 3;
constexpr uint32_t PF_PT_R4 = 4;
constexpr uint32_t PF_PT_DOUBLE = 5;
constexpr uint32_t PF_PT_ERROR = 10;
constexpr uint32_t PF_PT_BOOLEAN = 11;
constexpr uint32_t PF_PT_STRING8 = 30;
constexpr uint32_t PF_PT_UNICODE = 31;
constexpr uint32_t PF_PT_SYSTIME = 64;
constexpr uint32_t PF_PT_BINARY = 258;
constexpr uint32_t PF_MV_FLAG = 0x1000;

constexpr uint32_t pf_prop_type(uint32_t tag) { return tag & 0xFFFF; }
constexpr uint32_t pf_prop_id(uint32_t tag) { return tag >> 16; }
constexpr uint32_t pf_prop_tag(uint32_t id, uint32_t type) { return (id << 16) | type; }

// The tags the layer speaks of.
constexpr uint32_t PF_PR_ENTRYID = 0x0FFF0102;
constexpr uint32_t PF_PR_OBJECT_TYPE = 0x0FFE0003;
constexpr uint32_t PF_PR_MESSAGE_CLASS_A = 0x001A001E;
constexpr uint32_t PF_PR_DISPLAY_NAME_A = 0x3001001E;
constexpr uint32_t PF_PR_DISPLAY_NAME_W = 0x3001001F;
constexpr uint32_t PF_PR_ADDRTYPE_A = 0x3002001E;
constexpr uint32_t PF_PR_EMAIL_ADDRESS_A = 0x3003001E;
constexpr uint32_t PF_PR_EMAIL_ADDRESS_W = 0x3003001F;
constexpr uint32_t PF_PR_DISPLAY_TYPE = 0x39000003;
constexpr uint32_t PF_PR_DEFAULT_STORE = 0x3400000B;
constexpr uint32_t PF_PR_IPM_SENTMAIL_ENTRYID = 0x35E40102;
constexpr uint32_t PF_PR_SENTMAIL_ENTRYID = 0x0E0A0102;
constexpr uint32_t PF_PR_DELETE_AFTER_SUBMIT = 0x0E01000B;
constexpr uint32_t PF_PR_SENDER_EMAIL_ADDRESS_A = 0x0C1F001E;
constexpr uint32_t PF_PR_RECIPIENT_TYPE = 0x0C150003;
constexpr uint32_t PF_PR_ROWID = 0x30000003;

// Object types (PR_OBJECT_TYPE, OpenEntry's answer) and display types.
constexpr uint32_t PF_MAPI_STORE = 1;
constexpr uint32_t PF_MAPI_ADDRBOOK = 2;
constexpr uint32_t PF_MAPI_FOLDER = 3;
constexpr uint32_t PF_MAPI_ABCONT = 4;
constexpr uint32_t PF_MAPI_MESSAGE = 5;
constexpr uint32_t PF_MAPI_MAILUSER = 6;
constexpr uint32_t PF_MAPI_DISTLIST = 8;
constexpr uint32_t PF_DT_MAILUSER = 0;
constexpr uint32_t PF_DT_DISTLIST = 1;

// Flags.
constexpr uint32_t PF_MAPI_LOGON_UI = 0x1;
constexpr uint32_t PF_MAPI_NEW_SESSION = 0x2;
constexpr uint32_t PF_MAPI_BEST_ACCESS = 0x10;
constexpr uint32_t PF_MAPI_UNICODE = 0x80000000;
constexpr uint32_t PF_MAPI_DEFERRED_ERRORS = 0x8;
constexpr uint32_t PF_MAPI_EXTENDED = 0x20;
constexpr uint32_t PF_MAPI_NO_MAIL = 0x8000;
constexpr uint32_t PF_MAPI_TIMEOUT_SHORT = 0x100000;
constexpr uint32_t PF_KEEP_OPEN_READWRITE = 0x2;
constexpr uint32_t PF_MODRECIP_ADD = 0x2;
constexpr uint32_t PF_MODRECIP_REMOVE = 0x4;
constexpr uint32_t PF_CCSF_SMTP = 0x2;
constexpr uint32_t PF_CCSF_USE_TNEF = 0x10;
constexpr uint32_t PF_RES_PROPERTY = 4;
constexpr uint32_t PF_RELOP_EQ = 4;
constexpr int PF_IET_QP = 3;

// MAPI's results.
constexpr uint32_t PF_MAPI_E_NO_SUPPORT = 0x80040102;
constexpr uint32_t PF_MAPI_E_INVALID_ENTRYID = 0x80040107;
constexpr uint32_t PF_MAPI_E_NOT_FOUND = 0x8004010F;
constexpr uint32_t PF_MAPI_E_LOGON_FAILED = 0x80040111;
constexpr uint32_t PF_MAPI_E_USER_CANCEL = 0x80040113;
constexpr uint32_t PF_MAPI_E_NO_ACCESS = 0x80070005;
constexpr uint32_t PF_MAPI_E_NOT_INITIALIZED = 0x80040605;
constexpr uint32_t PF_MAPI_E_UNEXPECTED_TYPE = 0x80040304;
constexpr uint32_t PF_MAPI_E_CALL_FAILED = 0x80004005;

struct PfMapiBinary {
    uint32_t cb;
    uint8_t* lpb;
};

struct PfMapiStrings {
    uint32_t count;
    char16_t** values;
};

union PfMapiPropUnion {
    int16_t i;
    int32_t l;
    float flt;
    double dbl;
    uint16_t b;
    char* lpszA;
    char16_t* lpszW;
    PfMapiBinary bin;
    uint64_t ft; // a FILETIME: 100 ns ticks since 1601
    int32_t err;
    PfMapiStrings MVszW;
};

struct PfMapiPropValue {
    uint32_t ulPropTag;
    uint32_t dwAlignPad;
    PfMapiPropUnion Value;
};

struct PfMapiRow {
    uint32_t ulAdrEntryPad;
    uint32_t cValues;
    PfMapiPropValue* lpProps; // one MAPIFreeBuffer block
};

// A row set: cRows rows, freed by FreeProws.
struct PfMapiRowSet {
    uint32_t cRows;
    PfMapiRow aRow[1];
};

// An address list (ModifyRecipients) has the same shape.
using PfMapiAdrList = PfMapiRowSet;

struct PfMapiPropTagArray {
    uint32_t cValues;
    uint32_t aulPropTag[1];
};

// A property tag array of n tags on the stack.
template <uint32_t N>
struct PfMapiTags {
    uint32_t cValues = N;
    uint32_t aulPropTag[N];
    const PfMapiPropTagArray* get() const { return reinterpret_cast<const PfMapiPropTagArray*>(this); }
};

struct PfMapiRestriction {
    uint32_t rt;    // PF_RES_PROPERTY only
    uint32_t relop; // PF_RELOP_EQ only
    uint32_t ulPropTag;
    const PfMapiPropValue* lpProp;
};

struct PfMapiEntryList {
    uint32_t cValues;
    PfMapiBinary* lpbin;
};

// The interface ids.
inline constexpr PfGuid PF_IID_IMAPITABLE{0x00020301, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr PfGuid PF_IID_IMAPIPROP{0x00020303, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr PfGuid PF_IID_IMESSAGE{0x00020307, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr PfGuid PF_IID_IMSGSTORE{0x00020306, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr PfGuid PF_IID_IMAPIFOLDER{0x0002030C, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr PfGuid PF_IID_IABCONTAINER{0x0002030D, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr PfGuid PF_IID_IMAILUSER{0x0002030A, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr PfGuid PF_IID_IDISTLIST{0x0002030E, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr PfGuid PF_CLSID_ICONVERTERSESSION{
    0x4E3A7680, 0xB77A, 0x11D0, {0x9D, 0xA5, 0x00, 0xC0, 0x4F, 0xD6, 0x56, 0x85}};
inline constexpr PfGuid PF_IID_ICONVERTERSESSION{
    0x4B401570, 0xB77B, 0x11D0, {0x9D, 0xA5, 0x00, 0xC0, 0x4F, 0xD6, 0x56, 0x85}};

class IMAPITable : public PfUnknown {
public:
    virtual uint32_t GetRowCount(uint32_t flags, uint32_t* count) = 0;
    virtual uint32_t SetColumns(const PfMapiPropTagArray* columns, uint32_t flags) = 0;
    virtual uint32_t Restrict(const PfMapiRestriction* restriction, uint32_t flags) = 0;
    // Up to count rows from the cursor on, which moves past them.
    virtual uint32_t QueryRows(int32_t count, uint32_t flags, PfMapiRowSet** rows) = 0;

protected:
    ~IMAPITable() = default;
};

class IMAPIProp : public PfUnknown {
public:
    // The values of the tags (every property when tags is null) in one
    // MAPIFreeBuffer block; a property the object lacks comes back as
    // PT_ERROR with MAPI_E_NOT_FOUND.
    virtual uint32_t GetProps(const PfMapiPropTagArray* tags, uint32_t flags, uint32_t* count,
                              PfMapiPropValue** values) = 0;
    virtual uint32_t SetProps(uint32_t count, const PfMapiPropValue* values) = 0;
    virtual uint32_t SaveChanges(uint32_t flags) = 0;

protected:
    ~IMAPIProp() = default;
};

class IMAPIContainer : public IMAPIProp {
public:
    virtual uint32_t GetContentsTable(uint32_t flags, IMAPITable** table) = 0;
    virtual uint32_t GetHierarchyTable(uint32_t flags, IMAPITable** table) = 0;
    virtual uint32_t OpenEntry(uint32_t cb, const uint8_t* entry_id, const PfGuid* iid, uint32_t flags,
                               uint32_t* object_type, PfUnknown** out) = 0;

protected:
    ~IMAPIContainer() = default;
};

class IMessage : public IMAPIProp {
public:
    virtual uint32_t GetRecipientTable(uint32_t flags, IMAPITable** table) = 0;
    virtual uint32_t ModifyRecipients(uint32_t flags, const PfMapiAdrList* list) = 0;
    virtual uint32_t SubmitMessage(uint32_t flags) = 0;

protected:
    ~IMessage() = default;
};

class IMAPIFolder : public IMAPIContainer {
public:
    virtual uint32_t CreateMessage(const PfGuid* iid, uint32_t flags, IMessage** out) = 0;
    virtual uint32_t DeleteMessages(const PfMapiEntryList* list, uintptr_t ui_param, PfUnknown* progress,
                                    uint32_t flags) = 0;

protected:
    ~IMAPIFolder() = default;
};

class IMsgStore : public IMAPIProp {
public:
    virtual uint32_t OpenEntry(uint32_t cb, const uint8_t* entry_id, const PfGuid* iid, uint32_t flags,
                               uint32_t* object_type, PfUnknown** out) = 0;

protected:
    ~IMsgStore() = default;
};

class IABContainer : public IMAPIContainer {
protected:
    ~IABContainer() = default;
};

class IDistList : public IMAPIContainer {
protected:
    ~IDistList() = default;
};

class IMailUser : public IMAPIProp {
protected:
    ~IMailUser() = default;
};

class IAddrBook : public PfUnknown {
public:
    // No entry ID: the root container.
    virtual uint32_t OpenEntry(uint32_t cb, const uint8_t* entry_id, const PfGuid* iid, uint32_t flags,
                               uint32_t* object_type, PfUnknown** out) = 0;

protected:
    ~IAddrBook() = default;
};

class IMAPISession : public PfUnknown {
public:
    virtual uint32_t GetMsgStoresTable(uint32_t flags, IMAPITable** table) = 0;
    virtual uint32_t OpenMsgStore(uintptr_t ui_param, uint32_t cb, const uint8_t* entry_id, const PfGuid* iid,
                                  uint32_t flags, IMsgStore** out) = 0;
    virtual uint32_t OpenAddressBook(uintptr_t ui_param, const PfGuid* iid, uint32_t flags, IAddrBook** out) = 0;

protected:
    ~IMAPISession() = default;
};

class IProfAdmin : public PfUnknown {
public:
    virtual uint32_t GetProfileTable(uint32_t flags, IMAPITable** table) = 0;

protected:
    ~IProfAdmin() = default;
};

class IConverterSession : public PfUnknown {
public:
    virtual uint32_t SetEncoding(int encoding) = 0;
    // The MIME text of the stream (from its start) becomes the message's.
    virtual uint32_t MIMEToMAPI(PfStream* stream, IMessage* message, const char* source_server,
                                uint32_t flags) = 0;
    // The message's MIME text is written into the stream.
    virtual uint32_t MAPIToMIMEStm(IMessage* message, PfStream* stream, uint32_t flags) = 0;

protected:
    ~IConverterSession() = default;
};

// The entry points, by the names the program binds.
using PfMapiInitialize = uint32_t (*)(void* options);
using PfMapiUninitialize = void (*)();
using PfMapiLogonEx = uint32_t (*)(uintptr_t ui_param, const char* profile, const char* password,
                                   uint32_t flags, IMAPISession** out);
using PfMapiFreeBuffer = uint32_t (*)(void* block);
using PfFreeProws = void (*)(PfMapiRowSet* rows);
using PfHrQueryAllRows = uint32_t (*)(IMAPITable* table, const PfMapiPropTagArray* columns,
                                      const PfMapiRestriction* restriction, const void* sort, int32_t max_rows,
                                      PfMapiRowSet** rows);
using PfHrGetOneProp = uint32_t (*)(IMAPIProp* object, uint32_t tag, PfMapiPropValue** value);
using PfMapiAdminProfiles = uint32_t (*)(uint32_t flags, IProfAdmin** out);

// Our library's own additions, beside the eight:
// - "kx_mapi_folders_set": the folder whose "mapi profiles.ini" lists the
//   profiles (UTF-8) and the home folder for the default profile;
// - "kx_mapi_profile_chooser_set": who asks the user for a profile when a
//   logon names none and there are several (null: the logon fails with
//   MAPI_E_USER_CANCEL). The chooser gets the names and gives the index
//   chosen, or -1 for Cancel.
// - "kx_mapi_converter_make": makes the converter class (PfClassMake), which
//   the program registers under PF_CLSID_ICONVERTERSESSION.
using PfMapiFoldersSet = void (*)(const char* config_folder, const char* home_folder);
using PfMapiProfileChooser = int (*)(const char* const* names, int count, uintptr_t ui_param);
using PfMapiProfileChooserSet = void (*)(PfMapiProfileChooser chooser);

// The profiles file's name in the configuration folder.
inline constexpr char pf_mapi_profiles_file[] = "mapi profiles.ini";

} // namespace kx
