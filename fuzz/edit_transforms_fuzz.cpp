// Fuzz target of the editbox's text transforms: outside text (whatever was
// pasted or received) in 8-bit or UTF-16 storage, optionally with a
// selection, run through a decoding or encoding command of every kind
// and the MIME header commands.
// After each command the field must hold: the caret and anchor inside the
// text, and a failed command must leave the text and the undo list exactly
// as they were.

#include "controls/edit/kx_editbox.h"
#include "fuzz/controls_world.h"
#include "controls/kx_controls.h"
#include "core/text/kx_char.h"
#include "platform/win/pf_win.h"
#include "system/report/kx_crash.h"
#include "window/kx_framework.h"
#include "window/kx_window_base.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace kx;

namespace {

WindowBase* g_window = nullptr;

[[noreturn]] void fail(const char* why)
{
    std::fprintf(stderr, "edit_transforms_fuzz: %s\n", why);
    std::abort();
}

} // namespace

// The world starts once, before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_window = fuzz_controls::world_start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > 4096)
        return 0;
    const uint8_t setup = data[0];
    const uint8_t sel = data[1];
    const uint8_t cmd = data[2];
    data += 3;
    size -= 3;
    Editbox e;
    const bool wide = setup & 1;
    if (wide)
        e.wide_set();
    e.multiline_set(setup & 2);
    e.parent_set(g_window);
    e.rect_set(Rect(0, 0, 299, 99));
    e.shown_set(true);
    if (wide) {
        std::u16string u;
        for (size_t i = 0; i + 1 < size; i += 2)
            u.push_back(char16_t(data[i] | (data[i + 1] << 8)));
        e.text_set_w_n(u.data(), int32_t(u.size()));
    } else {
        std::string b(reinterpret_cast<const char*>(data), size);
        e.text_set(b.c_str());
    }
    if ((setup & 4) && e.length() > 0) {
        const int32_t a = sel % (e.length() + 1);
        const int32_t c = (sel * 7 + setup) % (e.length() + 1);
        e.selection_set(a, c);
    }
    static const int32_t kinds[] = {1, 2, 3, 4, 5, 6, 7, 10};
    for (int round = 0; round < 2; ++round) {
        const std::u16string before = e.units_get();
        const int32_t steps = e.undo_list.count;
        const int32_t kind = kinds[(cmd >> (round * 4)) % 8];
        const bool decode = ((cmd >> (round * 4 + 3)) & 1) == 0;
        bool changed;
        if ((setup & 0x80) && round == 1)
            changed = e.case_convert((cmd >> 4) % 5);
        else if ((setup & 0x40) && round == 0)
            changed = decode ? e.mime_header_decode() : e.mime_header_encode();
        else
            changed = e.encoding_convert(decode, kind);
        if (!changed && (e.units_get() != before || e.undo_list.count != steps))
            fail("a failed transform changed the text or the undo list");
        if (e.caret < 0 || e.caret > e.length())
            fail("caret outside the text");
        if (e.anchor > e.length())
            fail("anchor outside the text");
    }
    return 0;
}
