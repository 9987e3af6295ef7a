// Colours through the clipboard as text: what the colour fields copy and
// paste.

#include "core/string/kx_string.h"
#include "core/values/kx_color.h"
#include "system/clipboard/kx_clipboard.h"

namespace kx {

uint32_t Color::from_clipboard()
{
    String text;
    Color c;
    if (!clipboard_get_text(text) || !c.parse(text))
        return COLOR_NONE;
    return c.value;
}

bool Color::to_clipboard(Color colour) { return clipboard_set_text(colour.hex_text()); }

} // namespace kx
