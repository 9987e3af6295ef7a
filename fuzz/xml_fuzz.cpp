// Reads XML documents from arbitrary bytes: every parse must succeed or
// fail cleanly (hostile nesting included), and a document that parses must
// write back exactly the bytes it was read from. The same bytes saved as a
// value must be written with no byte that XML cannot hold (the control
// bytes but TAB, LF and CR) and load back unchanged.

#include "core/streams/kx_stream.h"
#include "core/values/kx_var.h"
#include "files/formats/kx_xml.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace kx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    {
        XmlDocument saved;
        saved.saving = 1;
        String value;
        value.set(data, static_cast<int>(size < 4096 ? size : 4096));
        String copy(value);
        MemoryStream text;
        if (!saved.exchange("v", copy) || !saved.write(text))
            __builtin_trap();
        for (int i = 0; i < text.data.length; ++i) {
            const auto c = static_cast<unsigned char>(text.data.data[i]);
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                __builtin_trap();
        }
        MemoryStream reread;
        reread.data = text.data;
        XmlDocument back;
        String got;
        if (!back.read(reread) || !back.exchange("v", got) || !(got == value))
            __builtin_trap();
    }
    MemoryStream in;
    in.data.set(data, static_cast<int>(size));
    XmlDocument doc;
    if (!doc.read(in))
        return 0;
    MemoryStream out;
    if (!doc.write(out) || out.data.length != static_cast<int>(size) ||
        (size > 0 && std::memcmp(out.data.data, data, size) != 0))
        __builtin_trap();

    // Walk the first children through the value exchange, as a settings
    // object would.
    Var v;
    const XML_Element* e = &doc.root;
    for (int depth = 0; depth < 8 && e->children.count > 0; ++depth) {
        const XML_Element* child = e->children.get(0);
        String name(child->name);
        doc.value(name.data ? name.data : "", v);
        if (!doc.begin_group(name.data ? name.data : ""))
            break;
        e = child;
    }
    XML_Element copy(doc.root);
    MemoryStream again;
    (void)copy.write(again); // any result: the copy is written without a crash
    return 0;
}
