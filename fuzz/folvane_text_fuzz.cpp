// Fuzz target of the text editor's encodings: the input is a document's
// bytes, read by its byte-order mark and in a code page the first byte
// picks, then written again in every document type. Reading and writing
// must never fail on the way back where the reading succeeded: UTF-16 of an
// even length and valid UTF-8 come back byte for byte, and every encoding
// of a code page counts what it cannot hold.

#include "folvane/folvane_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace kx;

namespace {

constexpr int k_fuzz_code_pages[] = {0, 1200, 1201, 12000, 12001, 65001, 65000, 1250, 1251, 1252, 437, 932, 936, 50220};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int code_page = k_fuzz_code_pages[data[0] % (sizeof k_fuzz_code_pages / sizeof k_fuzz_code_pages[0])];
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    int mark = 0;
    const int type = folvane_bom_detect(bytes, mark);
    if (type >= 0 && (mark < 2 || mark > 3))
        std::abort();

    std::u16string text;
    if (!folvane_decode(code_page, bytes, text)) {
        // Only UTF-8, UTF-7 and the unknown code pages refuse input.
        if (code_page == 1200 || code_page == 1201 || code_page == 1252)
            std::abort();
        return 0;
    }
    if (code_page == 1200 && bytes.size() % 2 == 0 && folvane_unicode_bytes(FOLVANE_TYPE_UTF16LE, text, false) != bytes)
        std::abort();
    if (code_page == 1201 && bytes.size() % 2 == 0 && folvane_unicode_bytes(FOLVANE_TYPE_UTF16BE, text, false) != bytes)
        std::abort();
    if (code_page == 65001 && folvane_unicode_bytes(FOLVANE_TYPE_UTF8, text, false) != bytes)
        std::abort();

    const std::u16string crlf = folvane_crlf_units(text);
    if (folvane_crlf_needed(text.data(), text.size()) != (crlf != text))
        std::abort();
    if (folvane_crlf_needed(crlf.data(), crlf.size()))
        std::abort();
    for (int t = FOLVANE_TYPE_UTF16LE; t <= FOLVANE_TYPE_UTF16BE; ++t)
        (void)folvane_unicode_bytes(t, crlf, (data[0] & 0x80) != 0);
    std::string out;
    int lost = 0;
    const int target = code_page == 1200 || code_page == 1201 || code_page == 12000 || code_page == 12001 ? 1252
                                                                                                            : code_page;
    if (folvane_encode(target, crlf, out, lost) && (lost < 0 || size_t(lost) > crlf.size()))
        std::abort();
    (void)folvane_crlf_bytes(bytes);
    return 0;
}
