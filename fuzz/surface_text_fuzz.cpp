// Fuzz target of the skin element text: any bytes, as a shared skin file's
// "Colors" line may hold them, are parsed into a surface. The surface is
// written back and read again: once the writer has brought a text to its
// own form (numbers printed to six places settle after one more round), a
// further round must give the same text, so what the parser fills is what
// the writer can say. Every image size the fields give is computed for a
// few areas, the far ends of the int range among them.

#include "draw/kx_surface.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace kx;

namespace {

String written(const Surface& s)
{
    String out;
    s.text_write(out);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    String text;
    text.set(data, static_cast<int>(size));
    Surface s;
    s.text_parse(text);

    const Size areas[] = {{0, 0}, {300, 200}, {INT_MAX, INT_MAX}, {INT_MIN, -1}};
    for (const Size& area : areas)
        (void)s.image_size(area);
    DIB picture;
    picture.create(33, 7, 24);
    s.image_set(&picture);
    for (const Size& area : areas)
        (void)s.image_size(area);

    Surface once;
    once.text_parse(written(s));
    const String settled = written(once);
    Surface twice;
    twice.text_parse(settled);
    const String again = written(twice);
    if (!again.equals(settled))
        std::abort();
    return 0;
}
