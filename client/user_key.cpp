/*
 * Finds, makes and caches the user's key and derives other keys from it. client_user_key looks
 * first at the calling thread's override, then at the shared KeyState under its lock, and goes to
 * the file only while no key is loaded. key_make runs only when key_read finds no file and the
 * caller allows creation. A failure is not remembered, so the next call tries the file again.
 * client_derived_key gets its input through client_user_key, so an override governs derived keys
 * too.
 */
#include "client/user_key.h"

#include "client/data_folder.h"
#include "core/runtime/kx_product.h"
#include "core/text/kx_codepage.h"
#include "core/threads/kx_thread_lock.h"
#include "files/crypto/kx_aes_gcm.h"
#include "files/io/kx_file.h"
#include "files/io/kx_file_info.h"
#include "files/ops/kx_file_copy.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "files/paths/kx_places.h"
#include "platform/runtime/pf_random.h"

#include <cstring>

namespace ostrel {

using namespace kx;

namespace {

// The key bytes count only while loaded is true. Both fields are read and written with the lock
// held.
struct KeyState {
    CriticalSection lock;
    bool loaded = false;
    uint8_t key[USER_KEY_BYTES] = {};
};

KeyState& key_state()
{
    static KeyState* s = new KeyState; // used by workers up to the process's exit
    return *s;
}

// Reads the key file: 1 read, 0 there is no file, -1 a file that is not
// a key (or cannot be read).
int key_read(const String& path, uint8_t (&out)[USER_KEY_BYTES])
{
    File f;
    const int code = f.open(path.data, FILE_OPEN_EXISTING | FILE_NO_WRITE | FILE_SHARE_READ | FILE_NO_FOLLOW);
    // Only a missing file or folder gives 0, the one result that lets a new key be made. Other
    // errors give -1, so an existing file that cannot be opened does not lead to a new key.
    if (code == FILE_ERROR_NOT_FOUND || code == FILE_ERROR_NO_DIRECTORY)
        return 0;
    if (code != 0)
        return -1;
    // One byte more than a key, so that a longer file shows itself: a file of 33 bytes or more
    // reads as 33 and is refused, as is one of 31.
    uint8_t buf[USER_KEY_BYTES + 1];
    const int n = f.read_some(buf, sizeof buf);
    (void)f.close();
    if (n != USER_KEY_BYTES) {
        std::memset(buf, 0, sizeof buf);
        return -1;
    }
    std::memcpy(out, buf, USER_KEY_BYTES);
    std::memset(buf, 0, sizeof buf);
    return 1;
}

// Makes a new key at path unless one appears there first; then reads
// whatever key is there.
int key_make(const String& path, uint8_t (&out)[USER_KEY_BYTES])
{
    const String folder = path_parent(path);
    if (folder.length == 0 || (!folder_exists(folder.data) && !create_folders(folder.data)))
        return -1;
    uint8_t fresh[USER_KEY_BYTES];
    if (!pf_random_bytes(fresh, sizeof fresh))
        return -1;
    // The random tag keeps two processes that make a key at the same moment from writing to the
    // same temporary file.
    uint8_t tag[4];
    if (!pf_random_bytes(tag, sizeof tag))
        return -1;
    const String temp = String::from_format("%s.new-%02x%02x%02x%02x", path.data, tag[0], tag[1], tag[2], tag[3]);
    File f;
    bool written = f.open(temp.data, FILE_CREATE_NEW | FILE_NO_READ | FILE_NO_FOLLOW) == 0;
    written = written && f.write(fresh, USER_KEY_BYTES) && f.flush();
    // close stands before the && so that it runs even after a failed write; a failed close also
    // counts as not written.
    written = f.close() && written;
    std::memset(fresh, 0, sizeof fresh);
    // The key takes its name only when no other key holds it: one that a
    // second process made meanwhile wins, and this one goes.
    const bool moved = written && move_file(temp.data, MOVE_TARGET_MUST_NOT_EXIST, path);
    if (!moved)
        (void)file_remove(temp.data, 0);
    // Reads the file back instead of returning the fresh bytes: if another process came first, its
    // key is the one in force.
    return key_read(path, out);
}

thread_local bool t_override = false;
thread_local uint8_t t_override_key[USER_KEY_BYTES] = {};

} // namespace

void client_user_key_override_set(const uint8_t* key)
{
    t_override = key != nullptr;
    if (key)
        std::memcpy(t_override_key, key, USER_KEY_BYTES);
    else
        std::memset(t_override_key, 0, sizeof t_override_key);
}

String client_user_key_path()
{
    if (product_info.portable) {
        const String data = client_data_folder();
        return data.length > 0 ? path_join(data, USER_KEY_FILE) : String();
    }
    const String config = appdata_folder_w();
    if (config.length == 0)
        return String();
    String path;
    path_to_narrow(path_join_w(path_join_w(path_join_w(config, u"Quorvanta"), u"Email Client"), u"client.key"), path,
                   CP_ANSI_CODEPAGE);
    return path;
}

bool client_user_key(uint8_t (&out)[USER_KEY_BYTES], bool create)
{
    if (t_override) {
        std::memcpy(out, t_override_key, USER_KEY_BYTES);
        return true;
    }
    KeyState& s = key_state();
    // Held across the reading and making, so two threads of this process cannot both make a key.
    CriticalSectionGuard guard(s.lock);
    if (!s.loaded) {
        const String path = client_user_key_path();
        int found = path.length > 0 ? key_read(path, s.key) : -1;
        if (found == 0 && create)
            found = key_make(path, s.key);
        s.loaded = found == 1;
        if (!s.loaded)
            std::memset(s.key, 0, sizeof s.key);
    }
    if (!s.loaded) {
        std::memset(out, 0, USER_KEY_BYTES);
        return false;
    }
    std::memcpy(out, s.key, USER_KEY_BYTES);
    return true;
}

bool client_derived_key(const char* info, const void* salt, int salt_n, bool create, uint8_t (&out)[USER_KEY_BYTES])
{
    uint8_t key[USER_KEY_BYTES];
    bool ok = client_user_key(key, create);
    // Nothing is derived when client_user_key failed; a null info counts as an empty one.
    ok = ok && hkdf_sha256(key, USER_KEY_BYTES, salt, salt_n, info, info ? static_cast<int>(std::strlen(info)) : 0,
                           out, USER_KEY_BYTES);
    std::memset(key, 0, sizeof key);
    if (!ok)
        std::memset(out, 0, USER_KEY_BYTES);
    return ok;
}

void client_user_key_forget()
{
    KeyState& s = key_state();
    CriticalSectionGuard guard(s.lock);
    s.loaded = false;
    std::memset(s.key, 0, sizeof s.key);
}

} // namespace ostrel
