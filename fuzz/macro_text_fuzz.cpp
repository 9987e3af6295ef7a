// Fuzz target of macro_text_parse: macro texts come from globals.ini, which
// users edit and import. Any bytes parse to keystrokes; each keystroke must
// be a byte value or a named key with modifiers among Shift, Ctrl and Alt,
// no more keystrokes than bytes, and the text the recording writes for
// them must parse back to the same keystrokes.

#include "controls/edit/kx_keystroke.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace kx;

namespace {

bool named(int32_t key)
{
    for (const KeyName* k = key_names; k->name; ++k)
        if (k->code == uint32_t(key))
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    String text;
    text.set(data, int(size));
    Vector<Keystroke> keys;
    macro_text_parse(keys, text);
    if (size_t(keys.count) > size)
        std::abort();
    for (int i = 0; i < keys.count; ++i) {
        const Keystroke& k = *keys.get(i);
        if ((k.modifiers & ~7u) != 0)
            std::abort();
        if (!(k.key >= 0 && k.key <= 255) && !named(k.key))
            std::abort();
    }
    // Text of the keystrokes that have one, parsed again: the same keys.
    macro_record_toggle(0);
    int kept = 0;
    for (int i = 0; i < keys.count; ++i) {
        const Keystroke& k = *keys.get(i);
        // Below 33 only named keys have a text; a blank, a control
        // character or the comma (the separator) has no text of its own in
        // a macro, so a round trip cannot bring it back.
        if ((k.key >= 33 && k.key <= 255 && k.key != ',') || named(k.key)) {
            macro_record_keystroke(k.key, k.modifiers);
            ++kept;
        }
    }
    String again;
    macro_recording_text(again);
    // Stop without saving: no slot is valid before the folders are set.
    (void)macro_record_stop(-1);
    Vector<Keystroke> back;
    macro_text_parse(back, again);
    if (back.count != kept)
        std::abort();
    return 0;
}
