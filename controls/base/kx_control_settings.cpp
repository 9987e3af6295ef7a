// A control's value and options exchanged with settings through a
// Serializer: the record store, an INI file or a registry key. The value
// lives under the control's settings key, its font-size step under the key
// followed by "_FS".

#include "controls/base/kx_control.h"

#include "core/values/kx_serializer.h"
#include "system/config/kx_setting.h"

#include <algorithm>

namespace kx {

namespace {

constexpr int32_t k_step_min = -2;
constexpr int32_t k_step_max = 3;

bool holds_text(const Var& v) { return v.storage == VAR_STORE_TEXT && v.text.length > 0; }

} // namespace

void Control::setting_bind(const char* key, const Var& default_v)
{
    settings_key_set(key);
    default_value_set(default_v);
}

bool Control::value_exchange(Serializer& s)
{
    if (settings_key.length == 0)
        return false;
    // A copy: value_set below may change the key.
    const String key = settings_key;
    const bool escaped = flag_test(CONTROL_VALUE_ESCAPED);
    // A UTF-16 value: the INI file cannot take its bytes as they are.
    const bool utf16 = value_is_utf16();
    if (!s.saving) {
        Var v = default_value;
        const bool found = escaped ? s.exchange_escaped(control_cstr(key), v)
                           : utf16 ? s.value_utf16(control_cstr(key), v)
                                   : s.value(control_cstr(key), v);
        if (found && value_encrypted && holds_text(v)) {
            String t = v.text;
            config_decrypt(t, 0);
            v.set_string(t);
        }
        value_set(v);
        return found;
    }
    Var v;
    value_get(v);
    if (value_encrypted && holds_text(v)) {
        String t = v.text;
        // Without a configuration key the cipher refuses: a secret is then
        // not stored at all rather than stored in the clear.
        if (!config_encrypt(t, 0))
            return false;
        v.set_string(t);
    }
    if (escaped)
        return s.exchange_escaped(control_cstr(key), v);
    return utf16 ? s.value_utf16(control_cstr(key), v) : s.value(control_cstr(key), v);
}

bool Control::options_exchange(Serializer& s)
{
    if (settings_key.length == 0)
        return true;
    // A group's step is stored once, by its owner.
    if (!flag_test(CONTROL_FONT_SIZE_MENU) || link_owner)
        return true;
    String name = settings_key;
    name.append_cstr("_FS");
    if (!s.saving) {
        int step = 0;
        s.exchange_int(control_cstr(name), step);
        linked_group_font_size_set(std::clamp(step, k_step_min, k_step_max), true);
        return true;
    }
    Var v;
    v.set_character(int8_t(font_step));
    s.value(control_cstr(name), v);
    return true;
}

bool Control::value_exchange_keyed(const char* key, Serializer& s)
{
    settings_key_set(key);
    const bool r = value_exchange(s);
    settings_key_set("");
    return r;
}

bool Control::options_exchange_keyed(const char* key, Serializer& s)
{
    settings_key_set(key);
    const bool r = options_exchange(s);
    settings_key_set("");
    return r;
}

bool Control::exchange_keyed(const char* key, Serializer& s)
{
    settings_key_set(key);
    const bool value_done = value_exchange(s);
    const bool options_done = value_done && options_exchange(s);
    settings_key_set("");
    return value_done && options_done;
}

void Control::options_exchange_deep(Serializer& s)
{
    if (flag_test(CONTROL_NO_OPTIONS_BROADCAST))
        return;
    options_exchange(s);
    int pos = 0;
    for (Control* c = subcontrol_first(pos); c; c = subcontrol_next(pos))
        c->options_exchange_deep(s);
}

bool Control::in_settings_group(int group) const
{
    if (group == INT32_MIN)
        return true;
    for (int i = 0; i < groups.count; ++i) {
        if (*groups.get(i) == group)
            return true;
    }
    return false;
}

} // namespace kx
