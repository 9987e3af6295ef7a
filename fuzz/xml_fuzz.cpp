// Reads XML documents from arbitrary bytes: every parse must succeed or
// fail cleanly (hostile nesting included), and a document that parses must
// write back exactly the bytes it was read from.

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
