// Fuzz target of a control's value and font-size step as they load from a
// settings file a user may edit: any stored texts load without harm, the
// step always ends within -2..3, and an escaped value that loaded saves and
// loads back to the same text.

#include "controls/base/kx_control.h"
#include "core/values/kx_serializer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace kx;

namespace {

// The stored value and step, as texts.
class TwoValues : public Serializer {
public:
    std::string value_text;
    std::string step_text;
    bool has_value = true;
    bool has_step = true;

    bool value(const char* name, Var& v) override
    {
        const bool is_step = std::string(name) == "Field_FS";
        std::string& slot = is_step ? step_text : value_text;
        bool& present = is_step ? has_step : has_value;
        if (saving) {
            String t;
            v.to_text(t);
            slot.assign(t.data ? t.data : "", size_t(t.length));
            present = true;
            return true;
        }
        if (!present)
            return false;
        v.set_string_n(slot.data(), int(slot.size()));
        return true;
    }
};

class Field : public Control {
public:
    std::string text;
    String& text_get(String& out) override
    {
        out = String::from_cstr(text.c_str());
        return out;
    }
    bool text_set(const char* t) override
    {
        text = t ? t : "";
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    const uint8_t mode = data[0];
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t cut = rest.find('\n');
    TwoValues store;
    store.value_text = rest.substr(0, cut);
    store.step_text = cut == std::string::npos ? std::string() : rest.substr(cut + 1);
    store.has_value = (mode & 4) == 0;
    store.has_step = (mode & 8) == 0;

    Field f;
    f.setting_bind("Field", Var("default"));
    f.flag_put(CONTROL_VALUE_ESCAPED, (mode & 1) != 0);
    f.flag_put(CONTROL_FONT_SIZE_MENU, (mode & 2) != 0);
    f.value_exchange(store);
    f.options_exchange(store);
    if (f.font_step_get() < -2 || f.font_step_get() > 3)
        std::abort();

    // What loaded saves and loads back unchanged.
    const std::string loaded = f.text;
    const int32_t step = f.font_step_get();
    store.saving = 1;
    f.value_exchange(store);
    f.options_exchange(store);
    store.saving = 0;
    f.text = "changed";
    f.value_exchange(store);
    f.options_exchange(store);
    if (f.text != loaded || f.font_step_get() != step)
        std::abort();
    return 0;
}
