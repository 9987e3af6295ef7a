// The framework setting table.

#include "system/config/kx_setting.h"

#include "core/threads/kx_thread_lock.h"
#include "files/crypto/kx_blowfish.h"
#include "system/config/kx_config.h"
#include "system/config/kx_ini.h"

#include <deque>

namespace kx {
namespace {

// A deque, so that a record stays where it is while later ones are
// appended: callers keep the pointers setting_define hands out.
std::deque<Korvex_Setting>& table()
{
    static std::deque<Korvex_Setting>* t = new std::deque<Korvex_Setting>; // read up to the process's exit
    return *t;
}

// Guards every current value: the GUI thread replaces them while workers
// read them.
CriticalSection value_lock;

// The marker in front of an encrypted value's hexadecimal text.
constexpr char crypt_marker[2] = {char(0xFF), '0'};

constexpr int multiline_search_id = 120;

Var current_of(const Korvex_Setting& s)
{
    CriticalSectionGuard guard(value_lock);
    return s.current_value;
}

void current_set(Korvex_Setting& s, const Var& value)
{
    CriticalSectionGuard guard(value_lock);
    s.current_value = value;
}

// The default as a current value: a setting stored in thousandths holds
// the default's rational value times 1000.
Var default_of(const Korvex_Setting& s)
{
    if (s.flags & SETTING_THOUSANDTHS)
        return Var(s.default_value.as_double() * 1000.0);
    return s.default_value;
}

// A stored text read as the setting's type.
Var value_of_text(const Korvex_Setting& s, const String& text)
{
    Var v;
    v.set_string_as(text, s.default_value.tag);
    return v;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

int hex_value(char c)
{
    if (c <= '9')
        return c - '0';
    return (c | 0x20) - 'a' + 10;
}

// Backslashes doubled, bytes below 32 as a backslash and two upper-case
// hexadecimal digits.
void text_escape(String& text)
{
    static const char digits[] = "0123456789ABCDEF";
    String out;
    for (int i = 0; i < text.length; ++i) {
        const auto b = static_cast<unsigned char>(text.data[i]);
        if (b == '\\') {
            out.append_cstr("\\\\");
        } else if (b < 32) {
            const char e[3] = {'\\', digits[b >> 4], digits[b & 15]};
            out.append_bytes(e, 3);
        } else {
            out.append_bytes(&text.data[i], 1);
        }
    }
    text.take(out);
}

// The inverse: a backslash and two hexadecimal digits give that byte, a
// doubled backslash one backslash; any other backslash stays.
void text_unescape(String& text)
{
    String out;
    for (int i = 0; i < text.length; ++i) {
        const char c = text.data[i];
        if (c == '\\' && i + 2 < text.length && is_hex(text.data[i + 1]) && is_hex(text.data[i + 2])) {
            const char b = char(hex_value(text.data[i + 1]) << 4 | hex_value(text.data[i + 2]));
            out.append_bytes(&b, 1);
            i += 2;
        } else if (c == '\\' && i + 1 < text.length && text.data[i + 1] == '\\') {
            out.append_bytes("\\", 1);
            ++i;
        } else {
            out.append_bytes(&c, 1);
        }
    }
    text.take(out);
}

// A value's text turned into its stored form: escaped when the setting
// says so, then encrypted. False for a secret when there is no
// configuration key: it is then not stored at all.
bool stored_form(const Korvex_Setting& s, String& text)
{
    if (s.flags & SETTING_ESCAPED)
        text_escape(text);
    return !(s.flags & SETTING_ENCRYPTED) || config_encrypt(text, 0);
}

} // namespace

Korvex_Setting* setting_define(const char* key, const char* display_name, const Var& default_value,
                               const char* section, const char* layout, uint32_t flags)
{
    Korvex_Setting& s = table().emplace_back();
    s.key = key ? key : "";
    s.display_name = display_name ? display_name : "";
    s.default_value = default_value;
    s.section = section ? section : "";
    s.layout = layout ? layout : "";
    s.flags = flags;
    return &s;
}

Korvex_Setting* setting_define_range(const char* key, const char* display_name, const Var& default_value,
                                     const Var& minimum, const Var& maximum, const char* section,
                                     const char* layout, uint32_t flags)
{
    Korvex_Setting* s = setting_define(key, display_name, default_value, section, layout, flags);
    s->minimum = minimum;
    s->maximum = maximum;
    return s;
}

void setting_table_clear() { table().clear(); }

Korvex_Setting* setting_get(int id)
{
    if (id < 0 || size_t(id) >= table().size())
        return nullptr;
    return &table()[size_t(id)];
}

uint32_t setting_flags(int id)
{
    const Korvex_Setting* s = setting_get(id);
    return s ? s->flags : 0;
}

Var setting_value(int id)
{
    const Korvex_Setting* s = setting_get(id);
    return s ? current_of(*s) : Var();
}

bool setting_get_bool(int id) { return setting_value(id).as_bool(); }
int32_t setting_get_int(int id) { return setting_value(id).as_int(); }
double setting_get_double(int id) { return setting_value(id).as_double(); }
String setting_get_string(int id) { return setting_value(id).as_string(); }

Korvex_Setting* setting_iter_first(SettingIterator& it)
{
    it.next = 0;
    return setting_iter_next(it);
}

Korvex_Setting* setting_iter_next(SettingIterator& it)
{
    Korvex_Setting* s = setting_get(it.next);
    if (s)
        ++it.next;
    return s;
}

void setting_write(int id, uint32_t mode, Var value)
{
    Korvex_Setting* s = setting_get(id);
    if (!s || !s->key[0])
        return;
    if (!(mode & SETTING_WRITE_KEEP_VALUE))
        current_set(*s, value);
    if (!(mode & SETTING_WRITE_NO_STORE)) {
        const String path = settings_ini_path();
        if (path.length == 0)
            return;
        String text;
        value.to_text(text);
        // Without a configuration key a secret is not stored at all.
        if (!stored_form(*s, text))
            return;
        if (!(mode & SETTING_WRITE_NO_COMPARE)) {
            const String stored = ini_read_string(SETTINGS_SECTION, s->key, "", path.data);
            if (stored.equals(text))
                return;
        }
        (void)framework_user_folder_make();
        (void)ini_write_string(SETTINGS_SECTION, s->key, text.data ? text.data : "", path.data);
    }
    if (!(mode & SETTING_WRITE_NO_BROADCAST))
        framework_broadcast_post(BROADCAST_SETTING_CHANGED, id);
}

bool setting_load(int id)
{
    Korvex_Setting* s = setting_get(id);
    if (!s || !s->key[0])
        return false;
    const String path = settings_ini_path();
    String text;
    if (path.length == 0 || !ini_read_raw(&text, SETTINGS_SECTION, s->key, path.data))
        return false;
    setting_value_decode(s, text);
    const Var v = value_of_text(*s, text);
    CriticalSectionGuard guard(value_lock);
    if (v.equals(s->current_value))
        return false;
    s->current_value = v;
    return true;
}

void settings_load_all(const INI_File& ini, uint32_t mode)
{
    for (int id = 0; id < SETTING_COUNT; ++id) {
        Korvex_Setting* s = setting_get(id);
        if (!s)
            break;
        if (!s->key[0])
            continue;
        if ((mode & SETTINGS_LOAD_SKIN_ONLY) && !(s->flags & SETTING_SKIN_VALUE))
            continue;
        String text;
        if (!ini.get(SETTINGS_SECTION, s->key, &text)) {
            const uint32_t governing = (s->flags & SETTING_SKIN_VALUE) ? SETTINGS_LOAD_SKIN_DEFAULTS
                                                                       : SETTINGS_LOAD_DEFAULTS;
            if (mode & governing)
                current_set(*s, default_of(*s));
            continue;
        }
        setting_value_decode(s, text);
        const Var v = value_of_text(*s, text);
        current_set(*s, v);
        if (mode & SETTINGS_LOAD_IMPORT)
            setting_write(id, SETTING_WRITE_KEEP_VALUE, v);
    }
}

void settings_reset_all()
{
    for (Korvex_Setting& s : table())
        current_set(s, default_of(s));
}

void setting_store(const Korvex_Setting* setting, const char* ini_path)
{
    if (!setting || !setting->key[0] || !ini_path || !ini_path[0])
        return;
    String text;
    current_of(*setting).to_text(text);
    // In the stored form too: a file of exported settings is read back
    // through setting_value_decode (settings_load_all), which would unescape
    // a plain text (a backslash and two hexadecimal digits become a byte) and
    // could not carry a line break; and a secret never leaves in the clear.
    if (!stored_form(*setting, text))
        return;
    (void)ini_write_string(SETTINGS_SECTION, setting->key, text.data ? text.data : "", ini_path);
}

void setting_value_decode(const Korvex_Setting* setting, String& text)
{
    if (!setting)
        return;
    if (setting->flags & SETTING_ENCRYPTED)
        (void)config_decrypt(text, 0);
    if (setting->flags & SETTING_ESCAPED)
        text_unescape(text);
}

bool config_encrypt(String& text, uint32_t mode)
{
    const Blowfish* cipher = config_cipher();
    if (!cipher) {
        text.clear();
        return false;
    }
    (void)cipher->encrypt_string(text, text);
    if (!(mode & CONFIG_CRYPT_BINARY))
        text.hex_encode();
    if (!(mode & CONFIG_CRYPT_NO_MARKER))
        (void)text.replace(0, 0, crypt_marker, 2);
    return true;
}

bool config_decrypt(String& text, uint32_t mode)
{
    if (!(mode & CONFIG_CRYPT_NO_MARKER)) {
        if (text.length < 2 || text.data[0] != crypt_marker[0] || text.data[1] != crypt_marker[1])
            return false; // a plain value stays plain
        (void)text.remove_first(2);
    }
    const Blowfish* cipher = config_cipher();
    if (!cipher) {
        // Without the key the value cannot be had; it is never handed on
        // as if it were the plain text.
        text.clear();
        return false;
    }
    if (!(mode & CONFIG_CRYPT_BINARY) && text.hex_decode(" ") < 0)
        return false; // not hexadecimal: stays as it is
    return cipher->decrypt_string(text, text);
}

bool multiline_search_toggle()
{
    const bool on = !setting_get_bool(multiline_search_id);
    setting_write(multiline_search_id, 0, Var(on));
    return on;
}

} // namespace kx
