// Fuzz target of the browser host in design mode: a document from outside
// loaded for editing (through its temporary file, its bytes read as UTF-8
// or as 8-bit text), then keys read from the input's last bytes (letters,
// blanks, a character in two halves, Backspace, Delete, Enter, Shift+Enter,
// the arrows with and without Shift and Ctrl, Home, End, overwrite, undo
// and redo; with bit 0x20 of a step, an editing command, a text search or a
// click that may select a picture or a table). Checks:
// - the text html_get writes loads back and reads out the same;
// - every step undone gives back the loaded document byte for byte, and
//   the same number redone the document the keys made.

#include "client/browser/html_design.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

using namespace ostrel;

namespace {

void key(BrowserHost& host, int32_t code, bool shift, bool ctrl)
{
    HtmlKeyEvent k;
    k.key_code = code;
    k.shift = shift ? 1 : 0;
    k.ctrl = ctrl ? 1 : 0;
    host.key_down(k);
}

void character(BrowserHost& host, int32_t c, bool shift)
{
    HtmlKeyEvent k;
    k.key_code = c;
    k.shift = shift ? 1 : 0;
    host.key_press(k);
}

// The commands a step may run, and the values they take.
void command(BrowserHost& host, uint8_t b)
{
    static const char* const NAMES[] = {"Bold", "Italic", "Underline", "StrikeThrough", "Subscript", "Superscript",
                                        "JustifyLeft", "JustifyCenter", "JustifyRight", "JustifyFull", "Indent",
                                        "Outdent", "Delete", "SelectAll", "Unselect", "Overwrite"};
    const int which = b & 0x1F;
    const int high = b >> 6;
    if (which < 16) {
        host.command_exec(NAMES[which], false, {});
        return;
    }
    switch (which) {
    case 16: host.command_exec("FontName", false, high ? "Arial" : "Courier New"); break;
    case 17: host.font_size_set(1 + high * 2); break;
    case 18: host.font_size_up(); break;
    case 19: host.font_size_down(); break;
    case 20: host.command_exec("ForeColor", false, high ? "#FF0000" : "#00ff00"); break;
    case 21: host.command_exec("BackColor", false, "#123456"); break;
    case 22: host.command_exec("CreateLink", false, "http://example.org/"); break;
    case 23: host.mshtml_exec_bool(2230, true); break;
    case 24: host.absolute_position_toggle(); break;
    case 25: host.alignment_set(96 + high); break;
    case 26: host.text_find(u"a", static_cast<uint32_t>(high * 3) | 8); break;
    case 27: host.text_find(u"e", 1); break;
    default: {
        // A click somewhere: on a picture or a table it selects it whole.
        HtmlMouseEvent e;
        e.button = 1;
        e.x = (which - 28) * 97 % 400;
        e.y = high * 70;
        host.mouse_down(e);
        host.mouse_up(e);
        break;
    }
    }
}

std::string serialized(BrowserHost& host)
{
    std::string out;
    host.tree().serialize(out);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 18))
        return 0;
    const size_t steps = std::min<size_t>(40, size / 4);
    const std::string html(reinterpret_cast<const char*>(data), size - steps);
    const uint8_t* op = data + size - steps;

    BrowserHost host;
    if (!host.create(nullptr))
        return 0;
    host.editable_set();
    host.rect_set(0, 0, 399, 299);
    host.url_autodetect_set(true);
    if (host.html_set(html) != BH_S_OK || !host.designer())
        return 0;

    // The 8-bit text loads back and reads out the same (from its second
    // reading on: the first may turn C1 controls into the Windows-1252
    // letters that any HTML reader makes of their references).
    std::string text;
    host.html_get(text);
    if (!text.empty() && host.html_set(text) == BH_S_OK)
        host.html_get(text);
    if (!text.empty()) {
        if (host.html_set(text) != BH_S_OK)
            __builtin_trap();
        std::string again;
        host.html_get(again);
        if (again != text)
            __builtin_trap();
    }

    const std::string loaded = serialized(host);
    for (size_t i = 0; i < steps; ++i) {
        const uint8_t b = op[i];
        const bool shift = b & 0x40;
        const bool ctrl = b & 0x80;
        if (b & 0x20) {
            command(host, b);
            continue;
        }
        switch (b & 0x1F) {
        case 0: key(host, HTML_VK_BACK, false, false); break;
        case 1: key(host, HTML_VK_DELETE, false, false); break;
        case 2: character(host, 13, shift); break;
        case 3: key(host, HTML_VK_LEFT, shift, ctrl); break;
        case 4: key(host, HTML_VK_RIGHT, shift, ctrl); break;
        case 5: key(host, HTML_VK_UP, shift, false); break;
        case 6: key(host, HTML_VK_DOWN, shift, false); break;
        case 7: key(host, HTML_VK_HOME, shift, ctrl); break;
        case 8: key(host, HTML_VK_END, shift, ctrl); break;
        case 9: key(host, HTML_VK_INSERT, false, false); break;
        case 10: character(host, ' ', false); break;
        case 11: character(host, 0xD83D, false); character(host, 0xDE00, false); break;
        case 12: character(host, 0x0301, false); break;
        case 13: host.undo(); break;
        case 14: host.redo(); break;
        case 15: key(host, HTML_VK_PRIOR, shift, false); break;
        case 16: key(host, HTML_VK_NEXT, shift, false); break;
        default: character(host, 'a' + (b & 0x1F), false); break;
        }
    }
    const std::string made = serialized(host);
    int undone = 0;
    while (host.undo() == BH_S_OK)
        ++undone;
    if (serialized(host) != loaded)
        __builtin_trap();
    for (int i = 0; i < undone; ++i)
        if (host.redo() != BH_S_OK)
            __builtin_trap();
    if (serialized(host) != made)
        __builtin_trap();
    return 0;
}
