// String messages between windows, of this process and of the other
// instances.

#include "window/kx_string_message.h"

#include "core/string/kx_string.h"
#include "files/io/kx_temp_file.h"
#include "files/ops/kx_file_copy.h"
#include "files/ops/kx_file_ops.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_instances.h"
#include "system/os/kx_os_version.h"
#include "system/process/kx_pump.h"
#include "window/kx_window_base.h"
#include "window/kx_window_proc.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

namespace kx {

namespace {

// Held for each use of g_files and while the ids are registered. It is not recursive, so
// file_claim and file_note must not be called with it held.
std::mutex g_lock;
// Both ids stay 0 until their registration succeeds, and 0 is what makes string_messages_register
// try again.
uint32_t g_id = 0;
uint32_t g_id_w = 0;
// The files this process made for texts too long for an atom, until their
// receiver has read them: the only paths a receiver reads and deletes.
std::set<std::u16string> g_files;
// Atomic rather than under g_lock: the listener's thread reads it while another thread may replace
// it.
std::atomic<InstanceTextFilter> g_filter{nullptr};

std::u16string key_of(const char16_t* path)
{
    return path ? std::u16string(path) : std::u16string();
}

// Widens byte by byte without decoding a code page. The cast to uint8_t keeps byte 0xE9 at 0x00E9
// instead of a sign-extended 0xFFE9. Noting and claiming a narrow path both go through here, so
// their keys match.
std::u16string key_of(const char* path)
{
    std::u16string k;
    for (const char* p = path; p && *p; ++p)
        k.push_back(char16_t(uint8_t(*p)));
    return k;
}

// Only one caller gets true for a noted path, and that caller has to delete the file; a second
// claim of the same path gets false.
bool file_claim(const std::u16string& key)
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_files.erase(key) > 0;
}

// Called before the atom is made, so that the path is already known when a receiver on another
// thread looks for it.
void file_note(const std::u16string& key)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_files.insert(key);
}

size_t length_of(const char16_t* t)
{
    size_t n = 0;
    while (t && t[n])
        ++n;
    return n;
}

// Deletes what a failed post leaves behind: the atom and its file.
void atom_discard_a(ATOM atom)
{
    // An atom name has at most 255 characters, so 256 holds the longest one and its terminator.
    // The name is read before the atom is deleted, since the path is known here only through it.
    char name[256] = {};
    if (pf_global_get_atom_name_a(atom, name, 256) > 0 && name[0] == ':' && file_claim(key_of(name + 1)))
        (void)file_remove(name + 1, 0);
    (void)pf_global_delete_atom(atom);
}

void atom_discard_w(ATOM atom)
{
    char16_t name[256] = {};
    if (pf_global_get_atom_name_w(atom, name, 256) > 0 && name[0] == u':' && file_claim(key_of(name + 1)))
        (void)file_remove_w(name + 1, 0);
    (void)pf_global_delete_atom(atom);
}

// The units as UTF-16LE bytes, as they travel between instances.
std::string le_bytes_of(const char16_t* text)
{
    std::string bytes;
    for (size_t i = 0, n = length_of(text); i < n; ++i) {
        // Low byte first: the unit 0x0416 travels as 0x16, 0x04. string_message_receive_w puts
        // file bytes together in the same order.
        bytes.push_back(char(text[i] & 0xFF));
        bytes.push_back(char(text[i] >> 8));
    }
    return bytes;
}

// Once the post succeeds, the atom and its file belong to the receiver; only a failed post cleans
// up here.
bool post_a(HWND window, uint32_t message, uint32_t command, const char* text)
{
    ATOM atom = 0;
    if (!string_message_atom_make(&atom, text))
        return false;
    if (pf_post_message_a(window, message, WPARAM(command), LPARAM(atom)))
        return true;
    atom_discard_a(atom);
    return false;
}

bool post_w(HWND window, uint32_t message, uint32_t command, const char16_t* text)
{
    ATOM atom = 0;
    if (!string_message_atom_make_w(&atom, text))
        return false;
    // The 8-bit post call serves wide texts too: the message carries only numbers, and the text
    // stays in the wide atom.
    if (pf_post_message_a(window, message, WPARAM(command), LPARAM(atom)))
        return true;
    atom_discard_w(atom);
    return false;
}

// A text another instance sent to one of this process's windows: made into
// an atom here and posted or sent to the window as a string message of this
// process (the listener's thread; the window takes it on its own).
bool instance_text_receive(HWND window, const PfInstancesText& text, LRESULT* result)
{
    // Loaded once, so the pointer tested is the pointer called even if the filter is replaced in
    // between.
    const InstanceTextFilter filter = g_filter.load();
    if (filter && !filter(window, text.command))
        return false;
    // Activation alone: the window is brought forward by the caller.
    if (text.command == STRING_MESSAGE_ACTIVATE_ONLY && !(text.flags & PF_INSTANCES_TEXT_SEND)) {
        *result = 0;
        return true;
    }
    uint32_t id = 0, id_w = 0;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        id = g_id;
        id_w = g_id_w;
    }
    const bool wide = text.flags & PF_INSTANCES_TEXT_WIDE;
    const uint32_t message = wide ? id_w : id;
    if (!message)
        return false;
    // For a posted text, true means only that the message was queued; the result is left as it
    // was, since no answer exists yet.
    if (!(text.flags & PF_INSTANCES_TEXT_SEND))
        return wide ? post_w(window, message, text.command, text.text_w) : post_a(window, message, text.command, text.text);
    ATOM atom = 0;
    if (!(wide ? string_message_atom_make_w(&atom, text.text_w) : string_message_atom_make(&atom, text.text)))
        return false;
    // Windows before 6.0 lacks SMTO_ERRORONEXIT.
    const uint32_t flags = os_version_info().major >= 6 ? PF_SMTO_ERRORONEXIT : PF_SMTO_NORMAL;
    uintptr_t answer = 0;
    if (pf_send_message_timeout_a(window, message, WPARAM(text.command), LPARAM(atom), flags, text.timeout_ms,
                                  &answer)) {
        *result = LRESULT(answer);
        return true;
    }
    // A message that timed out is still the window's to take; one that
    // never reached it leaves nothing behind.
    if (!pf_is_window(window))
        wide ? atom_discard_w(atom) : atom_discard_a(atom);
    return false;
}

} // namespace

// Can be called before every post: an id already registered is kept, and a receiver is added to
// the map only where the map does not hold it.
bool string_messages_register()
{
    uint32_t id = 0, id_w = 0;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (!g_id)
            g_id = pf_register_window_message_a(STRING_MESSAGE_NAME);
        if (!g_id_w)
            g_id_w = pf_register_window_message_a(STRING_MESSAGE_NAME_W);
        // Copied out so that the calls below run without the lock, which instance_text_receive
        // takes itself.
        id = g_id;
        id_w = g_id_w;
    }
    if (!id || !id_w)
        return false;
    // Texts from the other instances are taken from now on.
    (void)pf_instances_text_receiver_set(instance_text_receive);
    // The map is rebuilt at every framework start.
    if (message_map_find(id) != string_message_receive)
        (void)message_map_add(id, string_message_receive);
    if (message_map_find(id_w) != string_message_receive_w)
        (void)message_map_add(id_w, string_message_receive_w);
    return true;
}

uint32_t string_message_id() { return g_id; }

uint32_t string_message_id_w() { return g_id_w; }

// Makes the name first, then the atom. A text of 253 characters becomes a name of 254 with its
// "!", within the 255 an atom name may have; one of 254 goes to a file and the name holds ":" and
// the path.
bool string_message_atom_make(ATOM* atom, const char* text)
{
    const size_t n = text ? std::strlen(text) : 0;
    std::string name;
    if (n >= size_t(STRING_MESSAGE_INLINE_LIMIT)) {
        String path;
        if (!temp_file_write(text, int(n), &path) || !path.data)
            return *atom = 0, false;
        name.push_back(':');
        name.append(path.data);
        file_note(key_of(path.data));
    } else {
        name.push_back('!');
        name.append(text ? text : "");
    }
    *atom = pf_global_add_atom_a(name.c_str());
    // Without an atom no receiver will ever learn of the file, so it is claimed back and removed
    // here.
    if (!*atom && name[0] == ':' && file_claim(key_of(name.c_str() + 1)))
        (void)file_remove(name.c_str() + 1, 0);
    return *atom != 0;
}

bool string_message_atom_make_w(ATOM* atom, const char16_t* text)
{
    const size_t n = length_of(text);
    std::u16string name;
    if (n >= size_t(STRING_MESSAGE_INLINE_LIMIT)) {
        String path;
        // The writer takes bytes, two for each unit: 300 units are written as 600 bytes.
        if (!temp_file_write_w(text, int(n * 2), &path) || !path.data)
            return *atom = 0, false;
        // The path's length counts bytes as well, so it is halved to get units.
        const std::u16string wide_path(path.data_w(), size_t(path.length / 2));
        name.push_back(u':');
        name.append(wide_path);
        file_note(wide_path);
    } else {
        name.push_back(u'!');
        name.append(text ? text : u"");
    }
    *atom = pf_global_add_atom_w(name.c_str());
    if (!*atom && name[0] == u':' && file_claim(name.substr(1)))
        (void)file_remove_w(name.c_str() + 1, 0);
    return *atom != 0;
}

bool hwnd_message_post_string(HWND window, uint32_t command, const char* text)
{
    // The order matters: g_id is read only after the registration has succeeded, and a null window
    // stops before it.
    return window && string_messages_register() && post_a(window, g_id, command, text);
}

bool hwnd_message_post_string_w(HWND window, uint32_t command, const char16_t* text)
{
    return window && string_messages_register() && post_w(window, g_id_w, command, text);
}

LRESULT hwnd_message_send_string_w(HWND window, const char16_t* text)
{
    if (!window || !string_messages_register())
        return 0;
    ATOM atom = 0;
    if (!string_message_atom_make_w(&atom, text))
        return 0;
    // A time-out or a failure leaves the atom to the receiver.
    uintptr_t answer = 0;
    // A 0 may also be the window's own answer, so callers cannot tell it from a failure.
    return string_message_send_timeout(window, atom, &answer) ? LRESULT(answer) : 0;
}

bool instance_message_post_string(const char16_t* class_name, const char16_t* title, uint32_t command,
                                  const char* text)
{
    LRESULT result = 0;
    // The length leaves out the terminator, and flags of 0 ask for an 8-bit text that is posted.
    // The result is required by the call but not used.
    return pf_instances_text(class_name, title, command, text, text ? std::strlen(text) : 0, 0,
                             STRING_MESSAGE_SEND_TIMEOUT_MS, &result);
}

bool instance_message_post_string_w(const char16_t* class_name, const char16_t* title, uint32_t command,
                                    const char16_t* text)
{
    const std::string bytes = le_bytes_of(text);
    LRESULT result = 0;
    // The size is in bytes, twice the number of units: "abc" is handed over as 6.
    return pf_instances_text(class_name, title, command, bytes.data(), bytes.size(), PF_INSTANCES_TEXT_WIDE,
                             STRING_MESSAGE_SEND_TIMEOUT_MS, &result);
}

bool instance_message_post_string_foreground_w(const char16_t* class_name, const char16_t* title, uint32_t command,
                                               const char16_t* text)
{
    const std::string bytes = le_bytes_of(text);
    LRESULT result = 0;
    return pf_instances_text(class_name, title, command, bytes.data(), bytes.size(),
                             PF_INSTANCES_TEXT_WIDE | PF_INSTANCES_TEXT_ACTIVATE, STRING_MESSAGE_SEND_TIMEOUT_MS,
                             &result);
}

bool instance_window_activate(const char16_t* class_name, const char16_t* title)
{
    LRESULT result = 0;
    // Without the send flag, command 0 makes instance_text_receive answer true before it creates
    // an atom.
    return pf_instances_text(class_name, title, STRING_MESSAGE_ACTIVATE_ONLY, "", 0, PF_INSTANCES_TEXT_ACTIVATE,
                             STRING_MESSAGE_SEND_TIMEOUT_MS, &result);
}

// The exchange is one step, so the caller gets exactly the filter it replaced and can put it back
// later.
InstanceTextFilter instance_text_filter_set(InstanceTextFilter filter) { return g_filter.exchange(filter); }

LRESULT instance_message_send_string_w(const char16_t* class_name, const char16_t* title, const char16_t* text)
{
    const std::string bytes = le_bytes_of(text);
    LRESULT result = 0;
    if (!pf_instances_text(class_name, title, STRING_MESSAGE_SEND_COMMAND, bytes.data(), bytes.size(),
                           PF_INSTANCES_TEXT_WIDE | PF_INSTANCES_TEXT_SEND, STRING_MESSAGE_SEND_TIMEOUT_MS, &result))
        return 0;
    return result;
}

// Takes the atom's name, deletes the atom, then hands on either the inline text or the content of
// the file. The text lives in local storage, so on_string_message must copy what it wants to keep.
LRESULT string_message_receive(WindowBase* window, WPARAM wparam, LPARAM lparam)
{
    if (!window)
        return 0;
    const uint32_t command = uint32_t(wparam);
    const ATOM atom = ATOM(lparam & 0xFFFF);
    if (atom == 0)
        return window->on_string_message(command, "");
    char name[256] = {};
    // An atom that cannot be read ends the message here, with nothing deleted and the window not
    // called.
    if (pf_global_get_atom_name_a(atom, name, 256) == 0)
        return 0;
    (void)pf_global_delete_atom(atom);
    name[255] = 0;
    if (name[0] == '!')
        return window->on_string_message(command, name + 1);
    // The claim comes before the file is touched: a path not in g_files is neither read nor
    // deleted, and a message repeated with the same path finds its claim gone.
    if (name[0] != ':' || !file_claim(key_of(name + 1)))
        return 0;
    String text;
    // The file is removed before the code is looked at, so a failed read leaves no file behind
    // either.
    const int code = file_read_string(name + 1, text, 0);
    (void)file_remove(name + 1, 0);
    if (code != 0)
        return 0;
    return window->on_string_message(command, text.data ? text.data : "");
}

LRESULT string_message_receive_w(WindowBase* window, WPARAM wparam, LPARAM lparam)
{
    if (!window)
        return 0;
    const uint32_t command = uint32_t(wparam);
    const ATOM atom = ATOM(lparam & 0xFFFF);
    if (atom == 0)
        return window->on_string_message_w(command, u"");
    char16_t name[256] = {};
    if (pf_global_get_atom_name_w(atom, name, 256) == 0)
        return 0;
    (void)pf_global_delete_atom(atom);
    name[255] = 0;
    if (name[0] == u'!')
        return window->on_string_message_w(command, name + 1);
    if (name[0] != u':' || !file_claim(key_of(name + 1)))
        return 0;
    String bytes;
    const int code = file_read_string_w(name + 1, bytes);
    (void)file_remove_w(name + 1, 0);
    if (code != 0)
        return 0;
    std::u16string text;
    // Pairs the bytes into units, so 0x16, 0x04 gives 0x0416 again. The test on i + 1 drops an odd
    // last byte: 5 bytes give 2 units.
    for (int i = 0; i + 1 < bytes.length; i += 2)
        text.push_back(char16_t(uint8_t(bytes.data[i]) | (uint8_t(bytes.data[i + 1]) << 8)));
    return window->on_string_message_w(command, text.c_str());
}

} // namespace kx
