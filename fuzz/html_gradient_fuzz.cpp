// Fuzz target of the linear-gradient reader: the input is a gradient's
// arguments, an engine address and a style's text. A gradient that reads
// must spell itself out as an address that reads back to the same stops;
// the engine's form of a style holds no gradient left to turn; and the
// document tree's cleaning of the text as a style and as a sheet must keep
// only gradients that read, where a gradient may stand.

#include "draw/browser/kx_html_doc_tree.h"
#include "draw/browser/kx_html_gradient.h"

#include <cmath>
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace kx;

namespace {

void check_same(const HtmlGradient& a, const HtmlGradient& b)
{
    if (a.stops.size() != b.stops.size() || std::fabs(a.angle - b.angle) > 0.001)
        std::abort();
    for (size_t i = 0; i < a.stops.size(); ++i) {
        if (a.stops[i].rgb != b.stops[i].rgb || a.stops[i].kind != b.stops[i].kind ||
            std::fabs(a.stops[i].at - b.stops[i].at) > 0.01)
            std::abort();
    }
}

// Every linear-gradient( in the cleaned text stands where it is allowed.
void check_kept(const std::string& css)
{
    std::string low = css;
    for (char& c : low)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (size_t at = low.find("linear-gradient("); at != std::string::npos; at = low.find("linear-gradient(", at + 1)) {
        size_t end = 0;
        const bool prefixed = at > 0 && (std::isalnum(static_cast<unsigned char>(low[at - 1])) || low[at - 1] == '-' ||
                                         low[at - 1] == '_');
        if (!prefixed && !html_gradient_allowed_at(css, at, end)) {
            std::fprintf(stderr, "kept where no gradient may stand: %s\n", css.c_str());
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);

    HtmlGradient g;
    if (html_gradient_read(text, g)) {
        const std::string address = html_gradient_address(g);
        HtmlGradient back;
        if (!html_gradient_from_address(address, back))
            std::abort();
        check_same(g, back);
    }
    HtmlGradient from;
    if (html_gradient_from_address(text, from)) {
        HtmlGradient again;
        if (!html_gradient_from_address(html_gradient_address(from), again))
            std::abort();
        check_same(from, again);
    }

    // The engine's form has no gradient left to turn.
    const std::string engine = html_gradients_for_engine(text);
    if (html_gradients_for_engine(engine) != engine)
        std::abort();

    std::string style = text;
    html_tree_css_clean(style, false);
    check_kept(style);
    std::string sheet = text;
    html_tree_css_clean(sheet, true);
    check_kept(sheet);
    return 0;
}
