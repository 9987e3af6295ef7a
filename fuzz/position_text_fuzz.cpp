// Fuzz target of the window position text, which settings files a user can
// edit hold: any bytes give either no change or a window that is well
// formed, lies inside the work area it was fitted into and is no larger
// than it; the text saved for it reads back to the same window.

#include "window/kx_position_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace kx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    const Rect areas[] = {{0, 0, 1919, 1079}, {1920, -200, 3199, 823}, {-1024, 0, -1, 767}};
    const Rect works[] = {{0, 0, 1919, 1039}, {1920, -200, 3199, 799}, {-1024, 0, -1, 767}};
    const char* text = reinterpret_cast<const char*>(data);
    const int length = int(size);

    Rect parsed;
    int state = -1;
    if (position_text_parse(text, length, &parsed, &state)) {
        if (parsed.left > parsed.right || parsed.top > parsed.bottom || state < 0 || state > 5)
            std::abort();
    } else if (state != 0) {
        std::abort();
    }

    Rect out;
    if (!position_text_fit(text, length, areas, works, 3, nullptr, &out, &state))
        return 0;
    bool inside = false;
    for (const Rect& w : works)
        inside = inside || w.contains_rect(out);
    if (!inside || out.left > out.right || out.top > out.bottom)
        std::abort();
    const String saved = position_text_format(out, state);
    Rect again;
    int again_state = -1;
    if (!position_text_fit(saved.data, saved.length, areas, works, 3, nullptr, &again, &again_state))
        std::abort();
    if (again != out || again_state != state)
        std::abort();
    return 0;
}
