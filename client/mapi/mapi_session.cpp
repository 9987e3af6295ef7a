/*
 * Talks to the system's mail provider through entry points bound at run time and turns its results
 * into small codes with texts. mapi_load binds and initialises the library, whose state is shared
 * by the sessions; logon then makes the session from which a store, its folders and their
 * messages, or the address book, are opened. Most provider calls go through wrappers that turn a
 * throw into a code, and objects end in release. messages_read_all turns the open folder's
 * messages into MIME text for on_message, and message_fill goes the other way.
 */
#include "client/mapi/mapi_session.h"

#include "controls/base/kx_control.h"
#include "dialogs/kx_choice_windows.h"
#include "core/runtime/kx_dynamic_library.h"
#include "core/text/kx_codepage.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_narrow_path.h"
#include "message/kx_email_address.h"
#include "message/kx_email_header.h"
#include "platform/mapi/pf_mapi.h"
#include "platform/ole/pf_com.h"
#include "platform/ole/pf_stream.h"
#include "system/shell/kx_shell_folders.h"
#include "window/kx_message_box.h"
#include "window/kx_window_base.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace ostrel {

using namespace kx;

namespace {

// ---- codes ----

const char* const k_texts[32] = {
    "Success",
    "Unknown Error",
    "Timeout error.",
    "Failed to logon to the MAPI system.",
    "Failed to open the MAPI DLL.",
    "Failed to link to required functions in the MAPI DLL.",
    "MAPI initialization failed.",
    "Aborted by the user.",
    "Unsupported code page.",
    "Unsupported locale.",
    "No contacts were found.",
    "User does not have permission.",
    "No MAPI folder was open.",
    "Invalid Entry ID.",
    "Failed to open message store.",
    "Not found.",
    "The path was empty.",
    "Failed to create IConverterSession.",
    "Invalid function parameter.",
    "The property is read-only.",
    "The property data type is illegal.",
    "The property value is too large.",
    "Wrong data type.",
    "Message ID is missing.",
    "Message ID type is unrecognized.",
    "Object type is not a message.",
    "Invalid parameter to MAPIToMIMEStm().",
    "Invalid parameter to OpenEntry().",
    "The operation is not supported.",
    "Interface not supported.",
    "Unable to export the message.",
    "Crash in MAPI.",
};

// ---- the library ----

struct Entries {
    PfMapiInitialize initialize;
    PfMapiUninitialize uninitialize;
    PfMapiLogonEx logon_ex;
    PfMapiFreeBuffer free_buffer;
    PfFreeProws free_prows;
    PfHrQueryAllRows query_all_rows;
    PfHrGetOneProp get_one_prop;
    PfMapiAdminProfiles admin_profiles;
    // Our library's own.
    PfMapiFoldersSet folders_set;
    PfClassMake converter_make;
    PfMapiProfileChooserSet chooser_set;
};

// Filled through the addresses that the two tables below hold. The entries are null before the
// first load, and callers test the one they need before using it.
Entries api{};
DynamicLibrary library;
String library_name = String::from_cstr("mapi32.dll");
// Keeps the exit handler to a single registration, however often the library is unloaded and
// loaded again.
bool exit_registered = false;
bool converter_registered = false;

// A library that lacks one of these is refused by mapi_load. The @ numbers are 32-bit stdcall
// decoration, the bytes of arguments: 24 stands for the six four-byte arguments of HrQueryAllRows.
const ProcEntry k_required[] = {
    {"MAPIInitialize", &api.initialize, 0},
    {"MAPIUninitialize", &api.uninitialize, 0},
    {"MAPILogonEx", &api.logon_ex, 0},
    {"MAPIFreeBuffer", &api.free_buffer, 0},
    {"FreeProws@4", &api.free_prows, 0},
    {"HrQueryAllRows@24", &api.query_all_rows, 0},
    {"HrGetOneProp@12", &api.get_one_prop, 0},
    {"MAPIAdminProfiles", &api.admin_profiles, 0},
    {nullptr, nullptr, 0},
};

// The result of binding these is ignored, so a library without them still loads; each use tests
// its entry for null first.
const ProcEntry k_ours[] = {
    {"kx_mapi_folders_set", &api.folders_set, 1},
    {"kx_mapi_converter_make", &api.converter_make, 1},
    {"kx_mapi_profile_chooser_set", &api.chooser_set, 1},
    {nullptr, nullptr, 0},
};

void at_exit_unload() { mapi_unload(); }

// The profile choice of a logon that names none while there are several:
// a list of the names; Cancel answers -1.
int profile_choose_window(const char* const* names, int count, uintptr_t)
{
    OptionChoiceWindow w;
    Vector<String> texts;
    for (int i = 0; i < count; ++i)
        texts.add(String::from_cstr(names[i]));
    // List entry i is names[i], and the choice goes back to the caller as it stands.
    w.setup(nullptr, "Choose Profile", "Choose the MAPI profile to log on to.", texts);
    int32_t choice = 0;
    if (!w.run(choice))
        return -1;
    return choice;
}

MapiProfileChooser profile_chooser = profile_choose_window;

// The library is given this function rather than the chooser itself. It reads profile_chooser at
// the time of the call, so a chooser set after loading takes effect without being passed again.
int profile_choose(const char* const* names, int count, uintptr_t ui_param)
{
    return profile_chooser ? profile_chooser(names, count, ui_param) : -1;
}

bool ends_with_dll(const String& name)
{
    // More than four characters are needed, so a bare ".dll" does not count as a name.
    if (name.length <= 4)
        return false;
    const char* e = name.data + name.length - 4;
    // Setting bit 0x20 folds ASCII capitals: 'D' is 0x44 and becomes 0x64, 'd'. The dot is
    // compared as it is.
    return e[0] == '.' && (e[1] | 0x20) == 'd' && (e[2] | 0x20) == 'l' && (e[3] | 0x20) == 'l';
}

// Tells our library where the profiles file lies: the framework's per-user
// folder, read at each logon so that a changed folder counts.
void folders_pass()
{
    if (!api.folders_set)
        return;
    {
        // The profiles file lies in the framework's per-user folder.
        String folder;
        const String user = framework_user_folder();
        String wide;
        // The folder comes in the ANSI code page and the library is given UTF-8, so it passes
        // through UTF-16. When it is unset or cannot be converted, folder stays empty.
        if (user.length > 0 && path_to_wide(user, wide, CP_ANSI_CODEPAGE))
            (void)wide_to_multibyte(wide.data_w(), wide.length / 2, folder, CP_UTF8_CODEPAGE, nullptr, 0);
        try {
            // An empty folder goes as null. A throw is swallowed, and the logon or listing that
            // follows goes on regardless.
            api.folders_set(folder.length > 0 ? folder.data : nullptr, nullptr);
        } catch (...) {
        }
    }
}

// Drops one reference and nulls the caller's own pointer, so releasing the same variable twice
// does nothing the second time. A throw from the provider stops here, because this also runs in
// the session's destructor, which must not let one out.
template <class T>
void release(T*& p)
{
    if (!p)
        return;
    try {
        p->release();
    } catch (...) {
    }
    p = nullptr;
}

// Frees a row set with the provider's own function, as the provider allocated it. The pointer is
// nulled even when that function is not bound, so callers may call this on any path, with or
// without rows.
void rows_free(PfMapiRowSet*& rows)
{
    if (rows && api.free_prows) {
        try {
            api.free_prows(rows);
        } catch (...) {
        }
    }
    rows = nullptr;
}

// Takes the pointer by value, unlike release and rows_free: the caller's variable still holds the
// old address afterwards and must not be used again.
void buffer_free(void* block)
{
    if (block && api.free_buffer) {
        try {
            (void)api.free_buffer(block);
        } catch (...) {
        }
    }
}

// The top bit of an HRESULT marks failure. 0x80040111 has it set; 0x00040380, a warning, has not,
// so a call that succeeded with a warning passes as a success.
bool failed(uint32_t hr) { return (hr & 0x80000000u) != 0; }

// The mapped code, with 1 (and 0 where asked) replaced.
int mapped(uint32_t hr, int for_unknown, bool zero_too = false)
{
    // Results that mapi_result_code does not list come back as 1, which says nothing of the step
    // that failed, so the caller supplies a code for them. With MAPI_STORE_FAILED as for_unknown,
    // 0x80004005 is unlisted and gives MAPI_STORE_FAILED, while 0x80070005 is listed and stays 11.
    const int code = mapi_result_code(hr);
    if (code == MAPI_UNKNOWN || (zero_too && code == 0))
        return for_unknown;
    return code;
}

// One call into the provider, which may throw (a crash inside it): true
// with the call's result in hr, false when it threw.
template <class Call>
bool provider_call(Call&& call, uint32_t& hr)
{
    try {
        // hr is assigned only when the call returns; after a throw it still holds the caller's
        // starting value.
        hr = call();
    } catch (...) {
        return false;
    }
    return true;
}

// A provider call that hands an object back through out: 0 when it did;
// crash, with out null, when the call threw; else the call's code, with an
// unknown one (and, where zero_too, a success without the object) answered
// as for_none.
template <class T, class Call>
int object_call(Call&& call, T*& out, int for_none, bool zero_too = false, int crash = MAPI_CRASH)
{
    // The call must write its object into the same variable that is passed as out, and that
    // variable must be null beforehand, since a pointer left from an earlier call would be taken
    // for this call's result.
    uint32_t hr = 0;
    if (!provider_call(call, hr)) {
        out = nullptr;
        return crash;
    }
    // The object decides, not hr: with an object the answer is 0 even if hr is a warning. Without
    // one, an hr of 0 gives 0 unless zero_too is set, in which case it gives for_none. Callers
    // that leave zero_too off may therefore see 0 with a null pointer.
    return out ? 0 : mapped(hr, for_none, zero_too);
}

// Opens a store's entry by its id, for the best access: 0 with the object
// and its type; MAPI_CRASH when the call threw; MAPI_NOT_FOUND when it
// gave no object; else the failure's code, an unknown one as
// MAPI_NOT_FOUND and an invalid argument as for_invalid_argument where
// that is not 0.
int store_entry_open(IMsgStore* store, const String& entry_id, uint32_t& type, PfUnknown*& object,
                     int for_invalid_argument)
{
    uint32_t hr = 0;
    if (!provider_call(
            [&] {
                return store->OpenEntry(static_cast<uint32_t>(entry_id.length),
                                        reinterpret_cast<const uint8_t*>(entry_id.data), nullptr, PF_MAPI_BEST_ACCESS,
                                        &type, &object);
            },
            hr))
        return MAPI_CRASH;
    // Here the result is judged before the object, unlike in object_call. An object that came
    // along with a failure is released, so on this path the caller gets null and has nothing to
    // free.
    if (failed(hr)) {
        release(object);
        return hr == PF_E_INVALIDARG && for_invalid_argument != 0 ? for_invalid_argument
                                                                   : mapped(hr, MAPI_NOT_FOUND);
    }
    return object ? 0 : MAPI_NOT_FOUND;
}

// All the rows of a table (columns and restriction may be null), answered
// as object_call answers.
int all_rows_query(IMAPITable* table, const PfMapiPropTagArray* columns, const PfMapiRestriction* restriction,
                   PfMapiRowSet*& rows, int for_none, bool zero_too = false)
{
    // The null sort order keeps the table's own order, and the 0 sets no limit on the number of
    // rows. Callers test api.query_all_rows before they come here.
    return object_call([&] { return api.query_all_rows(table, columns, restriction, nullptr, 0, &rows); }, rows,
                       for_none, zero_too);
}

// Copies by length and not up to a zero byte, because entry IDs are binary and may hold zeros
// anywhere.
String bytes_of(const uint8_t* p, uint32_t n)
{
    String s;
    if (n > 0 && p)
        s.set(reinterpret_cast<const char*>(p), static_cast<int>(n));
    return s;
}

// Trims blanks, CR, LF and tab at both ends (8-bit).
String trimmed(const char* p, int n)
{
    // The text kept is the range from a up to but not including b. For the nine bytes of "
    // \tInbox\r\n", a stops at 2 and b at 7, which leaves five. Text made up of blanks alone ends
    // with a equal to b and gives an empty string.
    int a = 0, b = n;
    auto blank = [](char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; };
    while (a < b && blank(p[a]))
        ++a;
    while (b > a && blank(p[b - 1]))
        --b;
    String s;
    if (b > a)
        s.set(p + a, b - a);
    return s;
}

// The UTF-16 twin of trimmed. n counts units while String counts bytes, hence the doubling: five
// units kept are stored as ten bytes.
String trimmed_w(const char16_t* p, int n)
{
    int a = 0, b = n;
    auto blank = [](char16_t c) { return c == u' ' || c == u'\r' || c == u'\n' || c == u'\t'; };
    while (a < b && blank(p[a]))
        ++a;
    while (b > a && blank(p[b - 1]))
        --b;
    String s;
    if (b > a)
        s.set(reinterpret_cast<const char*>(p + a), (b - a) * 2);
    return s;
}

// Counts units up to the terminating zero, but stops at 1048576. The cap bounds the scan of a text
// without a terminator, and keeps the doubled byte count, at most 2097152, well inside an int.
int unicode_length(const char16_t* p)
{
    int n = 0;
    while (n < 1048576 && p[n])
        ++n;
    return n;
}

// Lets an empty text reach the logon as "not given" instead of as a name or password of no
// characters.
const char* c_or_null(const String& s) { return s.length > 0 ? s.data : nullptr; }

} // namespace

// ---- codes ----

int mapi_result_code(uint32_t hr)
{
    // The numbers returned are indexes into k_texts: 0x8004010F gives 15, whose text is "Not
    // found." A new case needs its text at the matching place there. Only the results listed are
    // told apart; the rest, warnings included, become 1.
    switch (hr) {
    case 0:
        return 0;
    case 0x80040401:
        return 2;
    case 0x80040111:
        return 3;
    case 0x80040113:
        return 7;
    case 0x8004011E:
        return 8;
    case 0x8004011F:
        return 9;
    case 0x80070005:
        return 11;
    case 0x80040107:
        return 13;
    case 0x8004010F:
        return 15;
    case 0x80070057:
        return 18;
    case 0x8004011A:
        return 19;
    case 0x80040302:
        return 20;
    case 0x8007000E:
        return 21;
    case 0x80040304:
        return 22;
    case 0x80040102:
        return 28;
    case 0x80004002:
        return 29;
    default:
        return 1;
    }
}

// Codes outside 0 to 31 share the text of code 1, so both -1 and 40 read "Unknown Error".
const char* mapi_error_text(int code) { return code >= 0 && code < 32 ? k_texts[code] : k_texts[1]; }

void mapi_error_box(Control* owner, int code)
{
    // Success shows nothing, so callers may pass on a result without testing it first.
    if (code == 0)
        return;
    char text[512];
    std::snprintf(text, sizeof text, "MAPI Error code %d\r\n\r\n%s", code, mapi_error_text(code));
    message_box("MAPI Error", text, 0x800000, owner ? owner->window_nearest() : nullptr, nullptr);
}

// ---- loading ----

MapiProfileChooser mapi_profile_chooser_set(MapiProfileChooser chooser)
{
    // The chooser replaced is handed back so that a caller can restore it later. Passing null puts
    // the built-in window back, so profile_chooser is never left null.
    const MapiProfileChooser old = profile_chooser;
    profile_chooser = chooser ? chooser : profile_choose_window;
    return old;
}

// Unloading comes first because mapi_load returns at once while a module is loaded; without it the
// new name would have no effect. The library is loaded again at the next call that needs it.
void mapi_library_name_set(const char* name)
{
    mapi_unload();
    library_name = String::from_cstr(name ? name : "mapi32.dll");
}

int mapi_load()
{
    // The module handle is the mark of being loaded, so this may be called before every operation
    // at little cost.
    if (library.module)
        return 0;
    // Our libraries lie in the installation's library folder, where the
    // loader takes them only by full path; a name found nowhere there is
    // asked of the loader as it stands (the program's and the system's
    // library folders).
    bool loaded = false;
    char folder[4096];
    const size_t n = pf_program_install_library_folder(folder, sizeof folder);
    if (n > 0 && library_name.length > 4 &&
        ends_with_dll(library_name)) {
        std::string path(folder, n);
        path += '/';
        // The last four characters, ".dll", give way to ".so": "mapi32.dll" has ten characters,
        // six are kept, and the path ends in "/mapi32.so".
        path.append(library_name.data, static_cast<size_t>(library_name.length - 4));
        path += ".so";
        // The existence test leaves loaded false when the file is absent, and the plain name is
        // then tried below.
        loaded = path_exists(path.c_str()) && library.load(path.c_str(), 0);
    }
    if (!loaded && !library.load(library_name.data, 0))
        return MAPI_DLL_OPEN_FAILED;
    // Binding may have filled part of the table before it failed. The table is cleared along with
    // the unload so that no entry goes on pointing into a library that is gone.
    if (!library.bind_table(k_required)) {
        proc_table_clear(k_required);
        (void)library.unload();
        return MAPI_DLL_LINK_FAILED;
    }
    (void)library.bind_table(k_ours);
    uint32_t hr = 0;
    if (!provider_call([] { return api.initialize(nullptr); }, hr))
        return MAPI_INIT_FAILED; // stays loaded; a later load gives 0
    // Any result but 0 counts as a failure here, warnings too, and the library is unloaded so that
    // the next call starts afresh.
    if (hr != 0) {
        mapi_unload();
        return MAPI_INIT_FAILED;
    }
    if (api.chooser_set)
        api.chooser_set(profile_choose);
    // message_export and message_fill create their converter by this class ID, so it has to be
    // registered before either can work. The flag records a registration that succeeded, for
    // mapi_unload to undo once.
    if (api.converter_make && !converter_registered)
        converter_registered = pf_com_class_register(PF_CLSID_ICONVERTERSESSION, api.converter_make);
    if (!exit_registered) {
        exit_registered = true;
        std::atexit(at_exit_unload);
    }
    return 0;
}

// The order matters: the converter class is withdrawn while the library that makes it is still
// there, then the library is told to finish, then it is unloaded, and last the entries are
// cleared. Calling this with nothing loaded is harmless, as the flag and the module test skip the
// first two steps.
void mapi_unload()
{
    if (converter_registered) {
        pf_com_class_unregister(PF_CLSID_ICONVERTERSESSION);
        converter_registered = false;
    }
    if (api.uninitialize && library.module) {
        try {
            api.uninitialize();
        } catch (...) {
        }
    }
    (void)library.unload();
    proc_table_clear(k_required);
    proc_table_clear(k_ours);
}

// ---- property texts ----

bool mapi_prop_to_text(const PfMapiPropValue& v, String& out)
{
    // A property tag holds its type in the low 16 bits and its id in the high 16: 0x3001001F is id
    // 0x3001 with type 0x001F, UTF-16 text. The type says which member of the Value union is
    // valid, so nothing may be read from it before this switch.
    switch (pf_prop_type(v.ulPropTag)) {
    case PF_PT_I2:
        out = String::from_int(v.Value.i);
        return true;
    case PF_PT_LONG:
        out = String::from_int(v.Value.l);
        return true;
    case PF_PT_R4:
        out = String::from_double(v.Value.flt);
        return true;
    case PF_PT_DOUBLE:
        out = String::from_double(v.Value.dbl);
        return true;
    case PF_PT_BOOLEAN:
        out = String::from_cstr(v.Value.b ? "1" : "0");
        return true;
    case PF_PT_STRING8:
        if (!v.Value.lpszA)
            return false;
        out = trimmed(v.Value.lpszA, static_cast<int>(std::strlen(v.Value.lpszA)));
        return true;
    case PF_PT_UNICODE: {
        if (!v.Value.lpszW)
            return false;
        const int n = unicode_length(v.Value.lpszW);
        String s;
        char* p = s.set_length(n);
        if (n > 0 && !p)
            return false;
        // One byte is written for each unit, its low half, which is why n units need n bytes;
        // U+00E9 becomes E9.
        for (int i = 0; i < n; ++i)
            p[i] = static_cast<char>(v.Value.lpszW[i] & 0xFF);
        out = s;
        return true;
    }
    case PF_PT_BINARY:
        // Binary is not trimmed as the 8-bit text is: a byte equal to a blank at either end
        // belongs to the value, and an entry ID without it would name nothing.
        out = bytes_of(v.Value.bin.lpb, v.Value.bin.cb);
        return true;
    default:
        // Other types leave out untouched, so a caller that ignores the result keeps whatever it
        // had put there, in this file an empty string.
        return false;
    }
}

bool mapi_prop_to_text_w(const PfMapiPropValue& v, String& out)
{
    switch (pf_prop_type(v.ulPropTag)) {
    case PF_PT_STRING8: {
        if (!v.Value.lpszA)
            return false;
        String w;
        if (!multibyte_to_wide(v.Value.lpszA, static_cast<int>(std::strlen(v.Value.lpszA)), w, CP_ANSI_CODEPAGE))
            return false;
        // Trimming happens after the conversion, and data_w with half the byte length gives the
        // count in units that trimmed_w expects.
        out = trimmed_w(w.data_w(), w.length / 2);
        return true;
    }
    case PF_PT_UNICODE:
        if (!v.Value.lpszW)
            return false;
        out = String();
        // The length found is in units and set takes bytes, so 5 units are copied as 10 bytes.
        // UTF-16 values are kept whole, without the trimming the 8-bit ones get.
        out.set(reinterpret_cast<const char*>(v.Value.lpszW), unicode_length(v.Value.lpszW) * 2);
        return true;
    case PF_PT_BINARY: {
        String w;
        // The bytes are read as text in the ANSI code page. An empty value skips the conversion
        // and gives an empty text with true.
        if (v.Value.bin.cb > 0 &&
            !multibyte_to_wide(reinterpret_cast<const char*>(v.Value.bin.lpb), static_cast<int>(v.Value.bin.cb), w,
                               CP_ANSI_CODEPAGE))
            return false;
        out = w;
        return true;
    }
    default: {
        // Numbers and flags: the narrow form's digits, widened.
        String narrow;
        if (!mapi_prop_to_text(v, narrow))
            return false;
        out = String();
        out.set_widened(narrow.data ? narrow.data : "");
        return true;
    }
    }
}

// ---- profiles ----

int mapi_profiles_list(Vector<MapiProfile>& out)
{
    const int loaded = mapi_load();
    if (loaded)
        return loaded;
    if (!api.admin_profiles || !api.query_all_rows)
        return MAPI_DLL_LINK_FAILED;
    folders_pass();
    IProfAdmin* admin = nullptr;
    int code = object_call([&] { return api.admin_profiles(0, &admin); }, admin, MAPI_NO_INTERFACE);
    if (code)
        return code;
    IMAPITable* table = nullptr;
    code = object_call([&] { return admin->GetProfileTable(0, &table); }, table, MAPI_NO_INTERFACE);
    if (code) {
        // From here on each early return releases what was opened before it, the newest first,
        // since nothing else owns these objects.
        release(admin);
        return code;
    }
    PfMapiTags<1> columns;
    columns.aulPropTag[0] = PF_PR_DISPLAY_NAME_A;
    PfMapiRowSet* rows = nullptr;
    code = all_rows_query(table, columns.get(), nullptr, rows, MAPI_NO_INTERFACE);
    if (code) {
        release(table);
        release(admin);
        return code;
    }
    for (uint32_t i = 0; i < rows->cRows; ++i) {
        MapiProfile p;
        const PfMapiRow& row = rows->aRow[i];
        // The tag is compared because a table puts an error-typed tag in the column of a row that
        // lacks the value, and the union then holds no text. Such a row is still added, with an
        // empty name.
        if (row.cValues > 0 && row.lpProps[0].ulPropTag == PF_PR_DISPLAY_NAME_A)
            (void)mapi_prop_to_text(row.lpProps[0], p.name);
        out.add(p);
    }
    rows_free(rows);
    release(table);
    release(admin);
    return 0;
}

// ---- the session ----

MapiSession::~MapiSession()
{
    // What was opened through the session goes before the session itself, and the folder before
    // its store.
    release(address_book_root);
    release(address_book);
    release(folder);
    release(store);
    release(session);
}

int MapiSession::on_message(String& mime_text, int index, int count)
{
    (void)mime_text;
    (void)index;
    (void)count;
    // No flag is set, so messages_read_all neither saves nor deletes the message and goes on to
    // the next one.
    return 0;
}

int MapiSession::logon()
{
    // A session already there is kept, which lets stores_list, store_open_default and
    // address_book_open each begin with a logon of their own. Changed profile names have no effect
    // until the session is gone.
    if (session)
        return 0;
    const int loaded = mapi_load();
    if (loaded)
        return loaded;
    if (!api.logon_ex)
        return MAPI_DLL_LINK_FAILED;
    folders_pass();
    return object_call(
        [&] {
            // An empty profile name or password goes as null. The new-session flag asks for a
            // session of our own instead of sharing one that another component opened, and
            // parent_window is the owner for windows shown during the logon.
            return api.logon_ex(parent_window, c_or_null(profile_name), c_or_null(password),
                                PF_MAPI_LOGON_UI | PF_MAPI_NEW_SESSION | PF_MAPI_EXTENDED | PF_MAPI_NO_MAIL |
                                    PF_MAPI_TIMEOUT_SHORT,
                                &session);
        },
        session, MAPI_LOGON_FAILED);
}

int MapiSession::stores_list(Vector<MapiMessageStore>& out)
{
    const int code = logon();
    if (code)
        return code;
    // logon can answer 0 without a session when the provider reports success but hands none over,
    // so the pointer is tested as well.
    if (!session)
        return MAPI_LOGON_FAILED;
    if (!api.query_all_rows)
        return MAPI_DLL_LINK_FAILED;
    IMAPITable* table = nullptr;
    int got = object_call([&] { return session->GetMsgStoresTable(0, &table); }, table, MAPI_STORE_FAILED, true);
    if (got)
        return got;
    PfMapiRowSet* rows = nullptr;
    // Null columns ask for the columns the table has by itself, so the loop below takes whatever
    // properties the provider offers and tells them apart by tag instead of by position.
    got = all_rows_query(table, nullptr, nullptr, rows, MAPI_STORE_FAILED);
    if (got) {
        release(table);
        return got;
    }
    for (uint32_t i = 0; i < rows->cRows; ++i) {
        MapiMessageStore s;
        const PfMapiRow& row = rows->aRow[i];
        for (uint32_t k = 0; k < row.cValues; ++k) {
            const PfMapiPropValue& v = row.lpProps[k];
            const uint32_t type = pf_prop_type(v.ulPropTag);
            // This type stands for a property without a value, so it is left out of props
            // altogether.
            if (type == PF_PT_NULL)
                continue;
            MessageStoreProp p;
            p.id = pf_prop_id(v.ulPropTag);
            switch (type) {
            case PF_PT_BOOLEAN:
                p.value = Var(v.Value.b != 0);
                break;
            case PF_PT_I2:
                p.value = Var(static_cast<int>(v.Value.i));
                break;
            case PF_PT_LONG:
                p.value = Var(static_cast<int>(v.Value.l));
                break;
            case PF_PT_R4:
                p.value = Var(v.Value.flt);
                break;
            case PF_PT_DOUBLE:
                p.value = Var(v.Value.dbl);
                break;
            case PF_PT_STRING8:
            case PF_PT_UNICODE:
            case PF_PT_BINARY: {
                String text;
                (void)mapi_prop_to_text(v, text);
                // Texts are stored in their narrow form and binary values as raw bytes, so the
                // entry ID picked out below can be passed to store_open as it is.
                p.value = Var(text);
                break;
            }
            default:
                break; // PT_SYSTIME: our stores give none
            }
            // The properties the client needs by name are picked from the value just converted,
            // and the same value also joins props. The display name is accepted under either its
            // 8-bit or its UTF-16 tag.
            if (v.ulPropTag == PF_PR_ENTRYID)
                s.entry_id = p.value.as_string();
            else if (v.ulPropTag == PF_PR_DISPLAY_NAME_A || v.ulPropTag == PF_PR_DISPLAY_NAME_W)
                s.name = p.value.as_string();
            else if (v.ulPropTag == PF_PR_DEFAULT_STORE)
                s.is_default = p.value.as_bool();
            s.props.add(p);
        }
        out.add(s);
    }
    rows_free(rows);
    release(table);
    return 0;
}

int MapiSession::default_store_entry_id(String& out)
{
    // Unlike stores_list this does not log on by itself; store_open_default does so before calling
    // it. out is cleared first so that its length alone tells at the end whether an ID was found.
    out = String();
    if (!session)
        return MAPI_LOGON_FAILED;
    if (!api.query_all_rows)
        return MAPI_DLL_LINK_FAILED;
    IMAPITable* table = nullptr;
    int code = object_call([&] { return session->GetMsgStoresTable(0, &table); }, table, MAPI_STORE_FAILED, false,
                           MAPI_STORE_FAILED);
    if (code)
        return code;
    PfMapiTags<1> columns;
    columns.aulPropTag[0] = PF_PR_ENTRYID;
    // The restriction has the provider return only rows whose default-store property equals true.
    // truth lives on the stack and is only pointed to, so it has to outlast the query.
    PfMapiPropValue truth{};
    truth.ulPropTag = PF_PR_DEFAULT_STORE;
    truth.Value.b = 1;
    const PfMapiRestriction restriction{PF_RES_PROPERTY, PF_RELOP_EQ, PF_PR_DEFAULT_STORE, &truth};
    PfMapiRowSet* rows = nullptr;
    code = all_rows_query(table, columns.get(), &restriction, rows, MAPI_NO_INTERFACE);
    if (code) {
        release(table);
        return code;
    }
    // Exactly one default is accepted. With no row, or with two, out stays empty and the answer is
    // MAPI_UNKNOWN.
    if (rows->cRows == 1 && rows->aRow[0].cValues > 0)
        (void)mapi_prop_to_text(rows->aRow[0].lpProps[0], out);
    rows_free(rows);
    release(table);
    return out.length > 0 ? 0 : MAPI_UNKNOWN;
}

int MapiSession::store_open_default()
{
    int code = logon();
    if (code)
        return code;
    String id;
    code = default_store_entry_id(id);
    if (code)
        return code;
    return store_open(id);
}

int MapiSession::store_open(const String& entry_id)
{
    if (!session)
        return MAPI_LOGON_FAILED;
    // Closing goes before opening for two reasons: an open folder belongs to the old store, and
    // object_call would take an old store pointer for the new result. A failed open therefore
    // leaves no store open.
    store_close();
    return object_call(
        [&] {
            return session->OpenMsgStore(parent_window, static_cast<uint32_t>(entry_id.length),
                                         reinterpret_cast<const uint8_t*>(entry_id.data), nullptr,
                                         PF_MAPI_BEST_ACCESS, &store);
        },
        store, MAPI_STORE_FAILED, false, MAPI_STORE_FAILED);
}

int MapiSession::store_open_by_name(const char* name)
{
    // No name means the default store, so callers need no case of their own for it.
    if (!name || !*name)
        return store_open_default();
    Vector<MapiMessageStore> stores;
    const int code = stores_list(stores);
    if (code)
        return code;
    const int n = static_cast<int>(std::strlen(name));
    // Names must match byte for byte, capitals included. The lengths are compared first, so memcmp
    // stays inside both texts; of two stores with the same name the first one listed is opened.
    for (int i = 0; i < stores.count; ++i)
        if ((*stores.at(i)).name.length == n && std::memcmp((*stores.at(i)).name.data, name, static_cast<size_t>(n)) == 0)
            return store_open((*stores.at(i)).entry_id);
    return MAPI_NOT_FOUND;
}

void MapiSession::store_close()
{
    // The folder was opened through the store, so it goes first.
    release(folder);
    release(store);
}

int MapiSession::folder_open(const String& entry_id)
{
    if (!store)
        return MAPI_STORE_FAILED;
    // The folder open so far is closed even if the new one then cannot be opened. entry_id must
    // therefore not depend on the folder, and it is looked up at the store.
    folder_close();
    uint32_t type = 0;
    PfUnknown* object = nullptr;
    const int code = store_entry_open(store, entry_id, type, object, 0);
    if (code)
        return code;
    folder = static_cast<IMAPIFolder*>(object);
    return type == PF_MAPI_FOLDER ? 0 : MAPI_UNEXPECTED_TYPE;
}

// An entry ID of no bytes asks the store for its root folder.
int MapiSession::folder_open_root() { return folder_open(String()); }

int MapiSession::folders_list(Vector<MessageStoreFolder>& out)
{
    if (!store)
        return MAPI_STORE_FAILED;
    if (!folder)
        return MAPI_NO_FOLDER;
    if (!api.query_all_rows)
        return MAPI_DLL_LINK_FAILED;
    IMAPITable* table = nullptr;
    int code = object_call([&] { return folder->GetHierarchyTable(PF_MAPI_DEFERRED_ERRORS, &table); }, table,
                           MAPI_NO_INTERFACE);
    if (code)
        return code;
    PfMapiTags<3> columns;
    columns.aulPropTag[0] = PF_PR_ENTRYID;
    columns.aulPropTag[1] = PF_PR_MESSAGE_CLASS_A;
    columns.aulPropTag[2] = PF_PR_DISPLAY_NAME_A;
    PfMapiRowSet* rows = nullptr;
    code = all_rows_query(table, columns.get(), nullptr, rows, MAPI_NO_INTERFACE);
    if (code) {
        release(table);
        return code;
    }
    for (uint32_t i = 0; i < rows->cRows; ++i) {
        MessageStoreFolder f;
        const PfMapiRow& row = rows->aRow[i];
        // The fields stand in the order of the columns set above, and k indexes both. Changing one
        // list without the other would put the values in the wrong places.
        String* fields[3] = {&f.entry_id, &f.message_class, &f.name};
        // Where a value is missing the tag comes back with an error type and does not match, so
        // that field stays empty while the folder is still listed.
        for (uint32_t k = 0; k < 3 && k < row.cValues; ++k)
            if (row.lpProps[k].ulPropTag == columns.aulPropTag[k])
                (void)mapi_prop_to_text(row.lpProps[k], *fields[k]);
        out.add(f);
    }
    rows_free(rows);
    release(table);
    return 0;
}

int MapiSession::folder_open_child(const char* name)
{
    // The children are copied into this vector first, because folder_open closes the parent they
    // were listed from. Only direct children are searched, by exact name.
    Vector<MessageStoreFolder> children;
    const int code = folders_list(children);
    if (code)
        return code;
    const int n = static_cast<int>(std::strlen(name));
    for (int i = 0; i < children.count; ++i)
        if ((*children.at(i)).name.length == n && std::memcmp((*children.at(i)).name.data, name, static_cast<size_t>(n)) == 0)
            return folder_open((*children.at(i)).entry_id);
    return MAPI_NOT_FOUND;
}

int MapiSession::folder_children_list(Vector<MessageStoreFolder>& out, const String& entry_id)
{
    // This takes the place of the current folder: whatever was open is closed, and afterwards no
    // folder is open, even after a failure.
    int code = folder_open(entry_id);
    if (code)
        return code;
    code = folders_list(out);
    folder_close();
    return code;
}

int MapiSession::folder_open_by_path(const String& path_in)
{
    String path = trimmed(path_in.data ? path_in.data : "", path_in.length);
    if (path.length == 0)
        return MAPI_EMPTY_PATH;
    int at = 0;
    // A leading backslash starts at the store's root; without it the path is taken from the folder
    // open now. A root that cannot be opened is not reported here but by the first
    // folder_open_child, which then finds no folder.
    if (path.data[0] == '\\') {
        at = 1;
        (void)folder_open_root();
    }
    // Each turn opens one name. For "\Inbox\Work", at is 1 and end 6, giving "Inbox"; at then
    // moves past the backslash to 7, end reaches 11, the length, and "Work" is the last. One
    // trailing backslash is ignored. When a name is not found, the last folder reached stays open.
    for (;;) {
        int end = at;
        while (end < path.length && path.data[end] != '\\')
            ++end;
        String name;
        if (end > at)
            name.set(path.data + at, end - at);
        const int code = folder_open_child(name.data ? name.data : "");
        if (code)
            return code;
        at = end;
        if (at < path.length && path.data[at] == '\\')
            ++at;
        if (at >= path.length)
            return 0;
    }
}

void MapiSession::folder_close() { release(folder); }

// ---- the address book ----

int MapiSession::address_book_open()
{
    if (address_book)
        return 0;
    const int code = logon();
    if (code)
        return code;
    if (!session)
        return MAPI_LOGON_FAILED;
    // zero_too is set here, so a success without an object becomes MAPI_NO_INTERFACE and
    // address_book_root_open can use address_book without testing it again.
    return object_call([&] { return session->OpenAddressBook(parent_window, nullptr, 0, &address_book); },
                       address_book, MAPI_NO_INTERFACE, true);
}

int MapiSession::address_book_root_open()
{
    if (address_book_root)
        return 0;
    const int code = address_book_open();
    if (code)
        return code;
    uint32_t type = 0;
    PfUnknown* object = nullptr;
    // With no entry ID the address book opens its root container, the starting point of
    // contacts_walk. It is kept in the session, so later reads skip this step.
    const int opened = object_call([&] { return address_book->OpenEntry(0, nullptr, nullptr, 0, &type, &object); },
                                   object, MAPI_NO_INTERFACE, true);
    if (opened)
        return opened;
    address_book_root = static_cast<IABContainer*>(object);
    return 0;
}

int MapiSession::contacts_read(Vector<MapiContact>& out, const char* list_name)
{
    const int code = address_book_root_open();
    if (code)
        return code;
    // With a null list_name the walk collects single users; with a name it collects only the
    // members of that distribution list. Finding nothing is no error: the result is 0 and out
    // gains no entry.
    contacts_walk(out, list_name, address_book_root);
    return 0;
}

namespace {

// The 39 tags asked of each messaging user, and the field each fills.
const uint32_t k_user_tags[39] = {
    0x3001001F, 0x3003001F, 0x3A16001F, 0x3A06001F, 0x3A11001F, 0x3A08001F, 0x3A09001F, 0x3A0A001F,
    0x3A15001F, 0x3A17001F, 0x3A1C001F, 0x3A25001F, 0x3A24001F, 0x3A46001F, 0x3A420040, 0x3A410040,
    0x3A48001F, 0x3A4E001F, 0x3A30001F, 0x3A4F001F, 0x3A2E001F, 0x3A05001F, 0x3A18001F, 0x3A19001F,
    0x3A1E001F, 0x3A5A001F, 0x3A26001F, 0x3A27001F, 0x3A5C001F, 0x3A5D001F, 0x3A5B001F, 0x3A44001F,
    0x3A50001F, 0x3A51001F, 0x3A58101F, 0x3A59001F, 0x3A28001F, 0x3A29001F, 0x3A2A001F,
};

// Entry k receives the value of k_user_tags[k], so both lists must keep the same length and order;
// entry 1 pairs 0x3003001F with email. The fortieth field, full_name, is absent because it is
// composed from the others.
String MapiContact::* const k_user_fields[39] = {
    &MapiContact::display_name,   &MapiContact::email,           &MapiContact::company,
    &MapiContact::first_name,     &MapiContact::last_name,       &MapiContact::work_phone,
    &MapiContact::home_phone,     &MapiContact::initials,        &MapiContact::address,
    &MapiContact::title,          &MapiContact::cell_phone,      &MapiContact::home_fax,
    &MapiContact::work_fax,       &MapiContact::profession,      &MapiContact::birthday,
    &MapiContact::anniversary,    &MapiContact::spouse_name,     &MapiContact::manager_name,
    &MapiContact::assistant_name, &MapiContact::nickname,        &MapiContact::assistant_phone,
    &MapiContact::generation,     &MapiContact::department,      &MapiContact::office,
    &MapiContact::car_phone,      &MapiContact::home_country,    &MapiContact::work_country,
    &MapiContact::work_city,      &MapiContact::home_state,      &MapiContact::home_street,
    &MapiContact::home_zip,       &MapiContact::middle_name,     &MapiContact::website,
    &MapiContact::company_website, &MapiContact::children,       &MapiContact::home_city,
    &MapiContact::work_state,     &MapiContact::work_street,     &MapiContact::work_zip,
};

// Only A to Z are folded. Other bytes, such as accented letters in an 8-bit code page, must be
// equal as they stand.
bool equals_ignoring_ascii_case(const String& a, const char* b)
{
    const int n = static_cast<int>(std::strlen(b));
    if (a.length != n)
        return false;
    for (int i = 0; i < n; ++i) {
        char x = a.data[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// Asks for the entry under one particular interface and answers null when the entry does not offer
// it. contacts_walk uses that to find out whether a row is a list, a container or a user. The
// caller releases the object.
PfUnknown* entry_open(IABContainer* container, const String& id, const PfGuid& iid)
{
    PfUnknown* object = nullptr;
    uint32_t type = 0;
    try {
        const uint32_t hr = container->OpenEntry(static_cast<uint32_t>(id.length),
                                                 reinterpret_cast<const uint8_t*>(id.data), &iid, PF_MAPI_BEST_ACCESS,
                                                 &type, &object);
        if (failed(hr)) {
            release(object);
            return nullptr;
        }
    } catch (...) {
        return nullptr;
    }
    return object;
}

} // namespace

// Calls itself for containers inside containers. Failures here are not reported: a container that
// cannot be read simply adds nothing.
void MapiSession::contacts_walk(Vector<MapiContact>& out, const char* list_name, IABContainer* container)
{
    if (!container || !api.query_all_rows)
        return;
    IMAPITable* table = nullptr;
    // The table of sub-containers is tried first, and the table of entries only when there is
    // none. A failed call may still leave a pointer behind, so it is released before the variable
    // is used again.
    try {
        if (failed(container->GetHierarchyTable(0, &table)) || !table) {
            release(table);
            if (failed(container->GetContentsTable(0, &table)))
                release(table);
        }
    } catch (...) {
        release(table);
    }
    if (!table)
        return;
    PfMapiRowSet* rows = nullptr;
    try {
        uint32_t count = 0;
        PfMapiTags<2> columns;
        columns.aulPropTag[0] = PF_PR_DISPLAY_NAME_A;
        columns.aulPropTag[1] = PF_PR_ENTRYID;
        // The columns are fixed before the rows are fetched, so that cell 0 is the name and cell 1
        // the entry ID. The count asks for the whole table in a single query.
        if (failed(table->GetRowCount(0, &count)) || failed(table->SetColumns(columns.get(), 0)) ||
            failed(table->QueryRows(static_cast<int32_t>(count), 0, &rows)) || !rows) {
            rows_free(rows);
            release(table);
            return;
        }
    } catch (...) {
        release(table);
        return;
    }
    for (uint32_t r = 0; r < rows->cRows; ++r) {
        const PfMapiRow& row = rows->aRow[r];
        String name, id;
        if (row.cValues > 0)
            (void)mapi_prop_to_text(row.lpProps[0], name);
        if (row.cValues > 1)
            (void)mapi_prop_to_text(row.lpProps[1], id);
        if (list_name) {
            PfUnknown* object = entry_open(container, id, PF_IID_IDISTLIST);
            if (object) {
                auto* list = static_cast<IDistList*>(object);
                // A list with another name is passed over at once, without being tried as a
                // container or a user.
                if (!equals_ignoring_ascii_case(name, list_name)) {
                    release(list);
                    continue;
                }
                IMAPITable* members = nullptr;
                PfMapiRowSet* member_rows = nullptr;
                try {
                    (void)list->GetContentsTable(0, &members);
                    if (members) {
                        PfMapiTags<4> columns;
                        columns.aulPropTag[0] = PF_PR_DISPLAY_NAME_A;
                        columns.aulPropTag[1] = PF_PR_EMAIL_ADDRESS_A;
                        columns.aulPropTag[2] = PF_PR_DISPLAY_TYPE;
                        columns.aulPropTag[3] = PF_PR_ADDRTYPE_A;
                        (void)api.query_all_rows(members, columns.get(), nullptr, nullptr, 0, &member_rows);
                    }
                } catch (...) {
                    member_rows = nullptr;
                }
                for (uint32_t m = 0; member_rows && m < member_rows->cRows; ++m) {
                    const PfMapiRow& mr = member_rows->aRow[m];
                    // Only members that are single mail users with an SMTP address are taken, so a
                    // list nested in this one is not expanded. The tags are checked before the
                    // values, because a missing value comes with a different tag and the union
                    // must not be read then.
                    if (mr.cValues < 4 || mr.lpProps[2].ulPropTag != PF_PR_DISPLAY_TYPE ||
                        mr.lpProps[2].Value.l != static_cast<int32_t>(PF_DT_MAILUSER) ||
                        mr.lpProps[3].ulPropTag != PF_PR_ADDRTYPE_A || !mr.lpProps[3].Value.lpszA ||
                        std::strcmp(mr.lpProps[3].Value.lpszA, "SMTP") != 0)
                        continue;
                    String member_name, address;
                    if (mr.lpProps[0].ulPropTag == PF_PR_DISPLAY_NAME_A)
                        (void)mapi_prop_to_text(mr.lpProps[0], member_name);
                    if (mr.lpProps[1].ulPropTag == PF_PR_EMAIL_ADDRESS_A)
                        (void)mapi_prop_to_text(mr.lpProps[1], address);
                    if (!email_address_is_valid(address))
                        continue;
                    // email receives the whole recipient form, name and address together, and not
                    // the bare address that the user branch below stores. Both texts are 8-bit
                    // here and are widened for the contact.
                    MapiContact c;
                    (void)string_to_wide(member_name, c.display_name, CP_ANSI_CODEPAGE);
                    (void)string_to_wide(email_address_format(member_name, address, String()), c.email,
                                         CP_ANSI_CODEPAGE);
                    out.add(c);
                }
                rows_free(member_rows);
                release(members);
                release(list);
                // This ends the walk of this container only. Where the walk was entered from an
                // outer container, that one goes on with its next row.
                break; // the rows after the matching list are not visited
            }
        }
        if (PfUnknown* object = entry_open(container, id, PF_IID_IABCONTAINER)) {
            auto* inner = static_cast<IABContainer*>(object);
            contacts_walk(out, list_name, inner);
            release(inner);
            continue;
        }
        // Single users count only when no list was asked for.
        if (list_name)
            continue;
        PfUnknown* object = entry_open(container, id, PF_IID_IMAILUSER);
        if (!object)
            continue;
        auto* user = static_cast<IMailUser*>(object);
        PfMapiTags<39> tags;
        std::memcpy(tags.aulPropTag, k_user_tags, sizeof k_user_tags);
        uint32_t count = 0;
        PfMapiPropValue* values = nullptr;
        try {
            // A user rarely has every property. GetProps then answers with a warning, which failed
            // lets through, and marks the missing ones with an error type; these find no
            // conversion below and leave their fields empty.
            if (failed(user->GetProps(tags.get(), PF_MAPI_UNICODE, &count, &values)))
                count = 0;
        } catch (...) {
            count = 0;
            values = nullptr;
        }
        if (!values || count == 0) {
            buffer_free(values);
            release(user);
            continue;
        }
        MapiContact c;
        // The values come back in the order of the tags asked for, so k serves the value and its
        // field alike. Fields beyond count are left empty.
        for (uint32_t k = 0; k < 39; ++k) {
            String& field = c.*k_user_fields[k];
            field = String();
            if (k < count)
                (void)mapi_prop_to_text_w(values[k], field);
        }
        // Has to follow the loop, since it reads the first, last and display names filled there.
        c.full_name_compose();
        out.add(c);
        buffer_free(values);
        release(user);
    }
    rows_free(rows);
    release(table);
}

// ---- messages ----

void MapiMessageCursor::reset()
{
    // The rows are freed before the table they came from. The cursor can be used again afterwards,
    // and resetting an empty one does nothing.
    rows_free(rows);
    release(table);
    entry_id = String();
    count = 0;
}

int MapiSession::contents_open(MapiMessageCursor& cursor)
{
    // Clears what an earlier use left behind; object_call would otherwise take the old table for a
    // new one.
    cursor.reset();
    if (!folder)
        return MAPI_NO_FOLDER;
    if (!api.query_all_rows)
        return MAPI_DLL_LINK_FAILED;
    int code = object_call([&] { return folder->GetContentsTable(0, &cursor.table); }, cursor.table,
                           MAPI_NO_INTERFACE, true);
    if (code)
        return code;
    PfMapiTags<1> columns;
    columns.aulPropTag[0] = PF_PR_ENTRYID;
    // The entry IDs are all fetched at once, so deleting messages during the walk does not shift
    // the rows still to come. On failure the table stays in the cursor until its next reset.
    code = all_rows_query(cursor.table, columns.get(), nullptr, cursor.rows, MAPI_NO_INTERFACE, true);
    if (code)
        return code;
    cursor.count = static_cast<int>(cursor.rows->cRows);
    return 0;
}

int MapiSession::message_open(const String& entry_id, IMessage** out)
{
    if (entry_id.length == 0)
        return MAPI_NO_MESSAGE_ID;
    if (!out)
        return MAPI_INVALID_PARAMETER;
    *out = nullptr;
    if (!store)
        return MAPI_STORE_FAILED;
    uint32_t type = 0;
    PfUnknown* object = nullptr;
    // An invalid argument gets a code of its own here, to set a bad open call apart from a message
    // that is not there.
    const int code = store_entry_open(store, entry_id, type, object, MAPI_BAD_OPEN_PARAMETER);
    if (code)
        return code;
    *out = static_cast<IMessage*>(object);
    // For an entry of another type the object has already been handed out along with the code, so
    // a caller must release it even when the result is not 0.
    return type == PF_MAPI_MESSAGE ? 0 : MAPI_NOT_A_MESSAGE;
}

int MapiSession::message_export(MapiMessageCursor& cursor, int row, String& text, IMessage** message_out)
{
    if (!cursor.rows || row < 0 || row >= static_cast<int>(cursor.rows->cRows))
        return MAPI_NOT_FOUND;
    const PfMapiRow& r = cursor.rows->aRow[row];
    // The ID is kept in the cursor so that messages_read_all can delete this same message after
    // the export.
    if (r.cValues == 0 || !mapi_prop_to_text(r.lpProps[0], cursor.entry_id))
        return MAPI_MESSAGE_ID_TYPE;
    IMessage* message = nullptr;
    int code = message_open(cursor.entry_id, &message);
    // The pointer decides whether to go on. Without it, 0 and the unknown code are replaced, so a
    // missing message is not reported as a success.
    if (!message)
        return code == 0 || code == MAPI_UNKNOWN ? MAPI_NO_INTERFACE : code;
    PfUnknown* object = nullptr;
    IConverterSession* converter = nullptr;
    try {
        if (failed(pf_co_create_instance(PF_CLSID_ICONVERTERSESSION, nullptr, PF_CLSCTX_ALL, PF_IID_IUNKNOWN,
                                         reinterpret_cast<void**>(&object))) ||
            !object ||
            failed(object->query(PF_IID_ICONVERTERSESSION, reinterpret_cast<void**>(&converter))) || !converter) {
            release(object);
            release(message);
            return MAPI_CONVERTER_FAILED;
        }
        release(object);
        PfStream* stream = nullptr;
        uint32_t hr = pf_create_stream_on_hglobal(nullptr, true, &stream);
        if (!stream) {
            // A missing stream has to end in failure even if the call that should have made it
            // claimed success.
            hr = failed(hr) ? hr : PF_E_FAIL;
        } else {
            hr = converter->MAPIToMIMEStm(message, stream, PF_CCSF_SMTP);
            // The plain SMTP conversion is preferred; only when it fails is the message converted
            // again with its MAPI properties packed as TNEF.
            if (failed(hr))
                hr = converter->MAPIToMIMEStm(message, stream, PF_CCSF_SMTP | PF_CCSF_USE_TNEF);
            PfStatStg st;
            text = String();
            // The converter leaves the stream positioned at its end, so it is rewound before
            // reading. The size has to fit the int length of a String, which rules out 0x7FFFFFFF
            // bytes and more.
            if (stream->stat(&st, PF_STATFLAG_NONAME) == PF_S_OK && st.size > 0 && st.size < 0x7FFFFFFF &&
                stream->seek(0, PF_STREAM_SEEK_SET, nullptr) == PF_S_OK) {
                char* p = text.set_length(static_cast<int>(st.size));
                uint32_t got = 0;
                if (p && stream->read(p, static_cast<uint32_t>(st.size), &got) == PF_S_OK) {
                    // The text is cut to the bytes actually read and then at the first zero byte,
                    // if there is one, since MIME text holds none.
                    text.set_length(static_cast<int>(got));
                    const void* zero = std::memchr(text.data, 0, got);
                    if (zero)
                        text.set_length(static_cast<int>(static_cast<const char*>(zero) - text.data));
                } else {
                    text = String();
                }
            }
            // Any text obtained counts as a success, even when the converter reported an error.
            if (text.length > 0)
                hr = 0;
            release(stream);
        }
        if (failed(hr) || text.length == 0) {
            release(converter);
            release(message);
            // zero_too turns a conversion that succeeded but gave no text into MAPI_EXPORT_FAILED,
            // so an empty text is not returned as a success.
            return hr == PF_E_INVALIDARG ? MAPI_BAD_MIME_PARAMETER : mapped(hr, MAPI_EXPORT_FAILED, true);
        }
    } catch (...) {
        text = String();
        return MAPI_CRASH;
    }
    release(converter);
    // The open message passes to the caller, who releases it; without a place to put it, it is
    // released here. The code returned is that of message_open.
    if (message_out)
        *message_out = message;
    else
        release(message);
    return code;
}

int MapiSession::messages_read_all()
{
    MapiMessageCursor cursor;
    const int code = contents_open(cursor);
    if (code)
        return code;
    for (int i = 0; i < cursor.count; ++i) {
        String text;
        IMessage* message = nullptr;
        if (message_export(cursor, i, text, &message) != 0) {
            // message_export can report a failure and still hand over an object, when the entry is
            // not a message, so it is released here too.
            release(message);
            continue;
        }
        const int flags = on_message(text, i, cursor.count);
        // The flags are separate bits and may be combined. Saving comes before deleting, as it
        // needs the message, and stopping is tested last so that the current message still gets
        // what was asked for it. Passing 0 to message_fill saves without sending.
        if (flags & MAPI_MESSAGE_SAVE)
            (void)message_fill(message, text, 0);
        if (flags & MAPI_MESSAGE_DELETE)
            (void)message_delete(cursor.entry_id);
        release(message);
        if (flags & MAPI_MESSAGE_STOP)
            break;
    }
    cursor.reset();
    return 0;
}

int MapiSession::message_delete(const String& entry_id)
{
    if (!folder)
        return MAPI_NO_FOLDER;
    if (entry_id.length == 0)
        return MAPI_NOT_FOUND;
    // bin only points into entry_id, so nothing is copied or freed here; the list holds this one
    // ID and lives until the call returns.
    PfMapiBinary bin{static_cast<uint32_t>(entry_id.length), reinterpret_cast<uint8_t*>(entry_id.data)};
    const PfMapiEntryList list{1, &bin};
    uint32_t hr = 0;
    if (!provider_call([&] { return folder->DeleteMessages(&list, 0, nullptr, 0); }, hr))
        return MAPI_CRASH;
    return failed(hr) ? mapi_result_code(hr) : 0;
}

int MapiSession::message_create(IMessage** out)
{
    if (!folder)
        return MAPI_NO_FOLDER;
    if (!out)
        return MAPI_INVALID_PARAMETER;
    *out = nullptr;
    // The call writes through out and the result is judged by *out, the same variable, which was
    // nulled above for that reason.
    return object_call([&] { return folder->CreateMessage(nullptr, 0, out); }, *out, MAPI_NO_INTERFACE, true);
}

int MapiSession::message_fill(IMessage* message, String& mime_text, int flags)
{
    if (!message)
        return MAPI_NOT_FOUND;
    try {
        pf_global* block = pf_global_alloc(static_cast<size_t>(mime_text.length));
        if (!block)
            return MAPI_UNKNOWN;
        if (mime_text.length > 0) {
            void* p = pf_global_lock(block);
            std::memcpy(p, mime_text.data, static_cast<size_t>(mime_text.length));
            (void)pf_global_unlock(block);
        }
        PfStream* stream = nullptr;
        // The true argument hands the block to the stream, which frees it at its own release. Only
        // when no stream was made does the block have to be freed here.
        if (pf_create_stream_on_hglobal(block, true, &stream) != PF_S_OK || !stream) {
            (void)pf_global_free(block);
            return MAPI_UNKNOWN;
        }
        PfUnknown* object = nullptr;
        IConverterSession* converter = nullptr;
        if (failed(pf_co_create_instance(PF_CLSID_ICONVERTERSESSION, nullptr, PF_CLSCTX_ALL, PF_IID_IUNKNOWN,
                                         reinterpret_cast<void**>(&object))) ||
            !object ||
            failed(object->query(PF_IID_ICONVERTERSESSION, reinterpret_cast<void**>(&converter))) || !converter) {
            release(object);
            release(stream);
            return MAPI_CONVERTER_FAILED;
        }
        release(object);
        (void)converter->SetEncoding(PF_IET_QP);
        // A message written back after an export already has recipients. They are removed first,
        // since those of the headers are added below and would otherwise appear twice.
        if (api.query_all_rows) {
            IMAPITable* table = nullptr;
            (void)message->GetRecipientTable(0, &table);
            if (table) {
                PfMapiTags<1> columns;
                columns.aulPropTag[0] = PF_PR_ROWID;
                PfMapiRowSet* rows = nullptr;
                (void)api.query_all_rows(table, columns.get(), nullptr, nullptr, 0, &rows);
                if (rows && rows->cRows > 0)
                    (void)message->ModifyRecipients(PF_MODRECIP_REMOVE, rows);
                rows_free(rows);
                release(table);
            }
        }
        const char* headers[3] = {"To", "CC", "BCC"};
        for (int h = 0; h < 3; ++h) {
            const String value = raw_header_value(mime_text, headers[h]);
            Vector<String> addresses;
            (void)address_list_parse(value, addresses, 0);
            for (int i = 0; i < addresses.count; ++i) {
                struct {
                    uint32_t cRows;
                    PfMapiRow aRow[1];
                } one{};
                PfMapiPropValue values[2]{};
                values[0].ulPropTag = PF_PR_RECIPIENT_TYPE;
                // MAPI numbers the recipient types To 1, CC 2 and BCC 3, which is the header's
                // index plus one, so the order of headers matters.
                values[0].Value.l = h + 1;
                values[1].ulPropTag = PF_PR_EMAIL_ADDRESS_A;
                // Points into the addresses vector without copying, which holds because the vector
                // outlives the ModifyRecipients call.
                values[1].Value.lpszA = (*addresses.at(i)).data;
                one.cRows = 1;
                one.aRow[0].cValues = 2;
                one.aRow[0].lpProps = values;
                (void)message->ModifyRecipients(PF_MODRECIP_ADD, reinterpret_cast<const PfMapiAdrList*>(&one));
            }
        }
        // Kept in a variable of its own because props points into it until SetProps has run.
        String from = raw_header_value(mime_text, "From");
        uint32_t hr = converter->MIMEToMAPI(stream, message, nullptr, PF_CCSF_SMTP);
        release(converter);
        release(stream);
        if (failed(hr))
            return mapi_result_code(hr);
        // Slot 0 says what becomes of the message once it is sent: by default it is deleted. If
        // the caller wants it kept and the store names its sent-mail folder, the slot is rewritten
        // to that folder's ID. If the lookup fails, the default stays.
        PfMapiPropValue props[2]{};
        props[0].ulPropTag = PF_PR_DELETE_AFTER_SUBMIT;
        props[0].Value.b = 1;
        props[1].ulPropTag = PF_PR_SENDER_EMAIL_ADDRESS_A;
        props[1].Value.lpszA = from.data ? from.data : const_cast<char*>("");
        PfMapiPropValue* sent = nullptr;
        if ((flags & MAPI_SEND_KEEP_SENT) && store) {
            PfMapiTags<1> tags;
            tags.aulPropTag[0] = PF_PR_IPM_SENTMAIL_ENTRYID;
            uint32_t count = 0;
            if (!failed(store->GetProps(tags.get(), 0, &count, &sent)) && sent && count == 1 &&
                sent[0].ulPropTag == PF_PR_IPM_SENTMAIL_ENTRYID) {
                props[0].ulPropTag = PF_PR_SENTMAIL_ENTRYID;
                // Borrows the provider's memory, so sent is freed only after SetProps, near the
                // end.
                props[0].Value.bin = sent[0].Value.bin;
            }
        }
        (void)message->SetProps(2, props);
        // Without the submit flag the message is only saved, and it stays open for writing so that
        // the caller can go on using it.
        if (flags & MAPI_SEND_SUBMIT)
            hr = message->SubmitMessage(0);
        else
            hr = message->SaveChanges(PF_KEEP_OPEN_READWRITE | PF_MAPI_DEFERRED_ERRORS);
        buffer_free(sent);
        return failed(hr) ? mapi_result_code(hr) : 0;
    } catch (...) {
        return MAPI_CRASH;
    }
}

// Creates the message in the open folder and fills it, so a folder must be open first. Whether it
// is sent or just saved depends on MAPI_SEND_SUBMIT in flags. The message is released on success
// and failure alike.
int MapiSession::message_send(String& mime_text, int flags)
{
    IMessage* message = nullptr;
    int code = message_create(&message);
    if (code == 0)
        code = message_fill(message, mime_text, flags);
    release(message);
    return code;
}

} // namespace ostrel
