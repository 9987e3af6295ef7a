// Fuzz target of the HTML validator (received-mail HTML is checked as it
// came): any bytes give findings whose positions lie inside the text, and
// a second check of the same text gives the same number of findings.

#include "core/string/kx_string.h"
#include "html/kx_html_validate.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace kx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    String input;
    input.set(data, static_cast<int>(size));
    Vector<HTML_SyntaxProblem> problems;
    html_validate(input, problems);
    for (int i = 0; i < problems.count; ++i) {
        const int32_t p = problems.at(i)->position;
        if (p < 0 || p > input.length)
            std::abort();
    }
    Vector<HTML_SyntaxProblem> again;
    html_validate(input, again);
    if (again.count != problems.count)
        std::abort();
    (void)html_validate_title(problems);
    return 0;
}
