#pragma once
// Linear gradients in a document's backgrounds (CSS's linear-gradient()).
//
// The document tree keeps a gradient only as a background or
// background-image value whose arguments are all a gradient may hold: an
// optional direction ("to" and one or two sides, or an angle), then two or
// more colour stops, each a colour (#hex, rgb(), rgba(), hsl(), hsla() of
// plain numbers, or a colour name) with at most two positions (percentages
// or lengths). Nothing else passes: no url(), var(), expression() or any
// other function, no quotes, escapes or comments; a gradient that fails
// becomes its first colour, as every other gradient form does.
//
// The layout engine draws no gradients: the view hands it each kept one as
// a background picture whose address (html_gradient_address) spells the
// gradient out, and draws that picture itself. Such an address names no
// file and is never fetched.
//
// Pure functions of their arguments; any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kx {

struct HtmlGradient {
    struct Stop {
        uint32_t rgb = 0;  // 0xRRGGBB
        // Where the stop stands along the gradient line: a fraction of its
        // length (percent / 100) or, for a length, CSS pixels; none: spread
        // evenly between its neighbours, as CSS places it.
        enum Kind { none, fraction, pixels } kind = none;
        double at = 0;
    };
    // CSS's angle: 0 points up, 90 right, 180 (the default) down.
    double angle = 180;
    std::vector<Stop> stops;
};

// The arguments of linear-gradient( ... ) (without the brackets) read;
// false when they hold anything the rules above refuse.
bool html_gradient_read(const std::string& args, HtmlGradient& out);

// The background address the engine is given for a gradient, and back
// (false for an address that is not one, or is malformed).
std::string html_gradient_address(const HtmlGradient& gradient);
bool html_gradient_from_address(const std::string& address, HtmlGradient& out);

// Whether css holds at `at` a linear-gradient( ... ) that the rules allow,
// standing in a background or background-image value outside any other
// bracket; end receives the index past its ')'.
bool html_gradient_allowed_at(const std::string& css, size_t at, size_t& end);

// Every linear-gradient( ... ) in a style's text that reads turned into
// url(its address), for the engine; the rest unchanged.
std::string html_gradients_for_engine(const std::string& css);

} // namespace kx
