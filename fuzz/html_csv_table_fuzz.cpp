// Fuzz target of CSV as a table: outside bytes (any text kind, any
// separator, quotes, line breaks) written as rows into an edited document,
// with the caret outside any table or in a row of one, and the columns
// kept by a mask from the input's first byte.
// Checks:
// - an import that ends without failure leaves a document whose html_get
//   loads back and reads out the same;
// - no field becomes markup: the document holds no element the loaded
//   one did not, beside tables, rows, cells and a split paragraph;
// - one undo gives back the loaded document byte for byte.

#include "client/browser/html_csv_table.h"
#include "client/browser/html_design.h"
#include "core/streams/kx_stream.h"
#include "window/kx_message_box.h"

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace ostrel;

namespace {

const char* const CSV_FUZZ_DOCUMENTS[] = {
    "<html><body><p>a</p></body></html>",
    "<html><body><table><tbody><tr><td>x</td></tr><tr><td>y</td></tr></tbody></table></body></html>",
    ("<html><body><table><caption>c</caption><tr><td><table><tr><td>in</td></tr></table></td></tr></table>"
     "</body></html>"),
};

std::string csv_fuzz_serialized(BrowserHost& host)
{
    std::string out;
    host.tree().serialize(out);
    return out;
}

size_t csv_fuzz_elements(const kx::HtmlDocTree& tree)
{
    size_t n = 0;
    for (const kx::HtmlDocNode& node : tree.nodes)
        if (node.parent >= 0 && !node.is_text() && node.name != "table" && node.name != "tbody" &&
            node.name != "tr" && node.name != "td" && node.name != "p")
            ++n;
    return n;
}

// The failure message is answered at once.
int csv_fuzz_box(const kx::MessageBoxRequest&) { return -1; }

[[noreturn]] void csv_fuzz_fail(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "%s\n%s\n", what, detail.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > (1u << 16))
        return 0;
    const uint8_t mask = data[0];
    const size_t doc = data[1] % (sizeof CSV_FUZZ_DOCUMENTS / sizeof CSV_FUZZ_DOCUMENTS[0]);

    static const bool boxes_answered = (kx::message_box_hook_set(csv_fuzz_box), true);
    (void)boxes_answered;
    BrowserHost host;
    if (!host.create(nullptr))
        return 0;
    host.editable_set();
    host.rect_set(0, 0, 399, 299);
    if (host.html_set(CSV_FUZZ_DOCUMENTS[doc]) != BH_S_OK || !host.designer())
        return 0;
    // The caret into the last cell (or the paragraph).
    int32_t place = -1;
    for (size_t i = 0; i < host.tree().nodes.size(); ++i)
        if ((host.tree().nodes[i].name == "td" || host.tree().nodes[i].name == "p") && host.tree().nodes[i].parent >= 0)
            place = static_cast<int32_t>(i);
    if (place >= 0)
        host.designer()->select(kx::HtmlTreePointer{place, 0}, kx::HtmlTreePointer{place, 0});
    const std::string loaded = csv_fuzz_serialized(host);
    const size_t elements = csv_fuzz_elements(host.tree());

    kx::MemoryStream in;
    (void)in.write(data + 2, static_cast<int>(size - 2));
    in.position = 0;
    const int32_t hr = csv_table_import(host, nullptr, in, "Import CSV As Table",
                                        [mask](const std::vector<std::u16string>&, std::vector<bool>& checked) {
                                            for (size_t i = 0; i < checked.size(); ++i)
                                                checked[i] = ((mask >> (i % 8)) & 1) != 0;
                                            return true;
                                        });
    if (csv_fuzz_elements(host.tree()) != elements)
        csv_fuzz_fail("a field became markup", csv_fuzz_serialized(host));
    if (hr == BH_S_OK) {
        std::string text;
        if (!host.html_get(text))
            csv_fuzz_fail("no html_get", std::string());
        BrowserHost again;
        if (!again.create(nullptr))
            return 0;
        again.editable_set();
        again.rect_set(0, 0, 399, 299);
        if (again.html_set(text) != BH_S_OK)
            csv_fuzz_fail("does not load back", text);
        std::string twice;
        if (!again.html_get(twice) || twice != text)
            csv_fuzz_fail("reads back otherwise", text + "\n----\n" + twice);
    }
    if (csv_fuzz_serialized(host) != loaded) {
        (void)host.undo();
        if (csv_fuzz_serialized(host) != loaded)
            csv_fuzz_fail("undo does not give back the document", loaded + "\n----\n" + csv_fuzz_serialized(host));
    }
    return 0;
}
