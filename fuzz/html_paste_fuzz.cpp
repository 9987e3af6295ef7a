// Fuzz target of pasting into the browser host in design mode: a document
// from outside loaded for editing, then the operations the input names,
// each with its own bytes: an HTML fragment inserted, the same handed over
// as the clipboard's "HTML Format" and pasted (or pasted as plain text),
// text inserted as UTF-16 and as 8-bit text, Cut, the no-break dash and
// space, caret moves and selections, undo and redo.
//
// Input: the document, then operations, each a zero byte, its code and its
// bytes (up to the next zero byte).
//
// Checks:
// - nothing active stands in the document html_get writes (read back as a
//   tree of its own): no script, frame, object, embed, form or field, no
//   on... attribute, no script address, no CSS expression;
// - every step undone gives back the loaded document byte for byte, and
//   the same number redone the document the operations made.

#include "client/browser/html_design.h"
#include "platform/text/pf_text_string.h"
#include "system/clipboard/kx_clipboard.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace ostrel;

namespace {

std::string serialized(BrowserHost& host)
{
    std::string out;
    host.tree().serialize(out);
    return out;
}

void key(BrowserHost& host, int32_t code, bool shift)
{
    HtmlKeyEvent k;
    k.key_code = code;
    k.shift = shift ? 1 : 0;
    host.key_down(k);
}

kx::String bytes(const std::string& s)
{
    kx::String out;
    out.set(s.data(), static_cast<int>(s.size()));
    return out;
}

// Ten digits, as the clipboard's HTML header writes its offsets.
std::string offset_text(size_t v)
{
    const std::string s = std::to_string(v);
    return std::string(s.size() < 10 ? 10 - s.size() : 0, '0') + s;
}

// A fragment as Windows' programs put HTML on the clipboard (the header
// is 105 bytes long).
std::string cf_html(const std::string& fragment)
{
    const std::string pre = "<html><body>\r\n<!--StartFragment-->";
    const std::string post = "<!--EndFragment-->\r\n</body></html>";
    const size_t head = 105;
    const size_t start = head + pre.size();
    const size_t end = start + fragment.size();
    return "Version:0.9\r\nStartHTML:" + offset_text(head) + "\r\nEndHTML:" + offset_text(end + post.size()) +
           "\r\nStartFragment:" + offset_text(start) + "\r\nEndFragment:" + offset_text(end) + "\r\n" + pre +
           fragment + post;
}

bool lower_starts(const std::string& s, const char* prefix)
{
    size_t i = 0;
    while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ')
        ++i;
    for (const char* p = prefix; *p; ++p, ++i) {
        if (i >= s.size())
            return false;
        char c = s[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != *p)
            return false;
    }
    return true;
}

bool lower_holds(std::string s, const char* word)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s.find(word) != std::string::npos;
}

// Something that could run, in the document as any reader builds it.
bool active(const std::string& html)
{
    kx::HtmlDocTree tree;
    tree.parse(html);
    for (const kx::HtmlDocNode& n : tree.nodes) {
        for (const char* name : {"script", "iframe", "frame", "frameset", "object", "embed", "applet", "form",
                                 "input", "button", "select", "textarea", "svg", "math", "base", "meta", "link"})
            if (n.name == name)
                return true;
        for (const auto& a : n.attributes) {
            if (a.first.size() > 2 && a.first[0] == 'o' && a.first[1] == 'n')
                return true;
            if ((a.first == "href" || a.first == "src" || a.first == "background" || a.first == "cite") &&
                (lower_starts(a.second, "javascript:") || lower_starts(a.second, "vbscript:")))
                return true;
            if (a.first == "style" && lower_holds(a.second, "expression("))
                return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 17))
        return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t zero = input.find('\0', from);
        parts.push_back(input.substr(from, zero == std::string::npos ? std::string::npos : zero - from));
        if (zero == std::string::npos)
            break;
        from = zero + 1;
    }
    if (parts.size() > 41)
        parts.resize(41);

    BrowserHost host;
    if (!host.create(nullptr))
        return 0;
    host.editable_set();
    host.rect_set(0, 0, 399, 299);
    if (host.html_set(parts[0]) != BH_S_OK || !host.designer())
        return 0;
    const std::string loaded = serialized(host);

    for (size_t i = 1; i < parts.size(); ++i) {
        if (parts[i].empty())
            continue;
        const uint8_t code = static_cast<uint8_t>(parts[i][0]);
        const std::string arg = parts[i].substr(1);
        switch (code % 12) {
        case 0:
            host.undo_unit_begin("Insert HTML");
            host.html_fragment_insert(arg.c_str());
            host.undo_unit_end();
            break;
        case 1:
            kx::clipboard_set(bytes(cf_html(arg)), kx::clipboard_format_html(), 0);
            host.paste();
            break;
        case 2:
            kx::clipboard_set(bytes(arg), kx::clipboard_format_html(), 0);
            host.paste_command();
            break;
        case 3:
            host.text_insert_w(kx::pf_utf16_string(arg));
            break;
        case 4:
            host.text_insert(arg);
            break;
        case 5:
            kx::clipboard_set_text(bytes(arg));
            host.paste_plain();
            break;
        case 6:
            host.cut_command();
            break;
        case 7:
            (code & 0x80) ? host.nb_dash_insert() : host.nb_space_insert();
            break;
        case 8:
            for (unsigned char b : arg)
                key(host, b & 1 ? HTML_VK_RIGHT : (b & 2 ? HTML_VK_LEFT : (b & 4 ? HTML_VK_DOWN : HTML_VK_UP)),
                    (b & 8) != 0);
            break;
        case 9:
            host.undo();
            break;
        case 10:
            host.redo();
            break;
        default:
            host.select_all();
            if (host.designer())
                host.designer()->selection_from_view();
            break;
        }
    }
    kx::clipboard_clear();

    std::string text;
    host.html_get(text);
    if (active(text))
        __builtin_trap();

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
