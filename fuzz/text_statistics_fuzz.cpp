// Fuzz target of the text statistics, which count whatever text an editbox
// holds (a message's body among them): any bytes, read as 8-bit text and as
// UTF-16, give counts within the text's length, a present list in strictly
// ascending order (for UTF-16 text without lone surrogates: two of them side
// by side in the list read as a pair; 8-bit text is listed in the order of
// its bytes, which the code page maps anywhere), and a report that ends
// with a line break.

#include "controls/kx_text_statistics.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace kx;

namespace {

void check(const TextStatistics& st, int units, bool ascending)
{
    if (st.characters != units || st.characters_without_breaks < 0 || st.characters_without_breaks > units ||
        st.non_ascii < 0 || st.non_ascii > units || st.words < 0 || st.words > units || st.word_characters < 0 ||
        st.word_characters > units || st.lines < 0 || st.lines > units || st.paragraphs < 0 ||
        st.paragraphs > units + 1 || st.longest_paragraph_characters > units || st.sentences < 0 ||
        st.longest_sentence > units)
        std::abort();
    if (st.sentences > 0 && st.shortest_sentence > st.longest_sentence)
        std::abort();
    // Present: code points ascending, each once.
    const char16_t* u = st.present.data_w();
    const int n = st.present.length / 2;
    uint32_t previous = 0;
    for (int i = 0; i < n; ++i) {
        uint32_t cp = u[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
            cp = ((cp & 0x3FF) << 10) + (u[i + 1] & 0x3FF) + 0x10000;
            ++i;
        }
        if (ascending && (cp < 32 || (previous && cp <= previous)))
            std::abort();
        previous = cp;
    }
    String report;
    st.report(report, u"All/");
    const int r = report.length / 2;
    if (r < 2 || report.data_w()[r - 1] != u'\n' || report.data_w()[r - 2] != u'\r')
        std::abort();
}

// A surrogate without its partner.
bool has_lone_surrogate(const char16_t* u, int n)
{
    for (int i = 0; i < n; ++i) {
        if (u[i] >= 0xD800 && u[i] <= 0xDBFF && i + 1 < n && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF)
            ++i;
        else if (u[i] >= 0xD800 && u[i] <= 0xDFFF)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    String text;
    text.set(reinterpret_cast<const char*>(data), int(size));
    TextStatistics narrow;
    narrow.skip_present = false;
    narrow.compute(text);
    check(narrow, int(size), false);
    TextStatistics wide;
    wide.skip_present = false;
    wide.compute_w(text);
    check(wide, int(size / 2), !has_lone_surrogate(text.data_w(), int(size / 2)));
    return 0;
}
