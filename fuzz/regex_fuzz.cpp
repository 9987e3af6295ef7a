// Fuzz target of Regex: the input is a pattern, a subject and a replacement
// (separated by zero bytes; the first two bytes pick compile and substitute
// options), compiled and run in both widths under the limits every match
// has, so PCRE2 sees hostile patterns and subjects the way user filters and
// messages would hand them over. Every call must return: a runaway pattern
// ends with a limit error.

#include "core/string/kx_string.h"
#include "system/regex/kx_regex.h"

#define PCRE2_CODE_UNIT_WIDTH 0
#include <pcre2.h>

#include <cstddef>
#include <cstdint>
#include <string>

using namespace kx;

namespace {

// The compile options a caller may pass; PCRE2_NO_UTF_CHECK is left out, as
// it promises PCRE2 a valid pattern that fuzzed bytes are not.
const uint32_t k_compile_options[] = {PCRE2_CASELESS, PCRE2_MULTILINE, PCRE2_DOTALL, PCRE2_EXTENDED,
                                      PCRE2_UTF,      PCRE2_UCP,       PCRE2_UNGREEDY, PCRE2_ANCHORED};
const uint32_t k_substitute_options[] = {PCRE2_SUBSTITUTE_GLOBAL,      PCRE2_SUBSTITUTE_EXTENDED,
                                         PCRE2_SUBSTITUTE_UNSET_EMPTY, PCRE2_SUBSTITUTE_UNKNOWN_UNSET,
                                         PCRE2_SUBSTITUTE_LITERAL,     PCRE2_SUBSTITUTE_REPLACEMENT_ONLY,
                                         PCRE2_SUBSTITUTE_MATCHED,     PCRE2_NOTEMPTY};

uint32_t options_of(uint8_t bits, const uint32_t* table)
{
    uint32_t options = 0;
    for (int i = 0; i < 8; ++i)
        if (bits & (1u << i))
            options |= table[i];
    return options;
}

void run_narrow(const std::string& pattern, const std::string& subject, const std::string& replacement,
                uint32_t compile_options, uint32_t substitute_options)
{
    Regex re;
    if (!re.compile(pattern.c_str(), compile_options)) {
        (void)re.error_text();
        return;
    }
    RegexMatch m;
    const int n = static_cast<int>(subject.size());
    if (re.match(m, subject.data(), n, 0) > 0)
        for (int g = -1; g <= static_cast<int>(m.pairs); ++g)
            (void)(m.start(g) + m.length(g));
    int offset = 0;
    int length = 0;
    for (int steps = 0; steps < 64 && offset <= n && re.find(subject.data(), n, offset, &length); ++steps)
        offset += length > 0 ? length : 1;
    String out;
    (void)re.replace(&m, subject.data(), n, replacement.data(), static_cast<int>(replacement.size()), out, 0,
                     substitute_options);
}

void run_wide(const std::u16string& pattern, const std::u16string& subject, const std::u16string& replacement,
              uint32_t compile_options, uint32_t substitute_options)
{
    Regex re;
    if (!re.compile_w(pattern.c_str(), compile_options)) {
        (void)re.error_text();
        return;
    }
    RegexMatch m;
    const int n = static_cast<int>(subject.size());
    if (re.match_w(m, subject.data(), n, 0) > 0)
        for (int g = -1; g <= static_cast<int>(m.pairs); ++g)
            (void)(m.start(g) + m.length(g));
    int offset = 0;
    int length = 0;
    for (int steps = 0; steps < 64 && offset <= n && re.find_w(subject.data(), n, offset, &length); ++steps)
        offset += length > 0 ? length : 1;
    String out;
    (void)re.replace_w(nullptr, subject.data(), n, replacement.data(), static_cast<int>(replacement.size()), out,
                       0, substitute_options);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 4096)
        return 0;
    const uint32_t compile_options = options_of(data[0], k_compile_options);
    const uint32_t substitute_options = options_of(data[1], k_substitute_options);
    std::string parts[3];
    int part = 0;
    for (size_t i = 2; i < size; ++i) {
        if (data[i] == 0 && part < 2)
            ++part;
        else
            parts[part] += static_cast<char>(data[i]);
    }
    // The pattern is zero-terminated: a zero left in it ends it there.
    run_narrow(parts[0], parts[1], parts[2], compile_options, substitute_options);

    // The same bytes read as UTF-16 units, two by two.
    std::u16string wide[3];
    for (int p = 0; p < 3; ++p)
        for (size_t i = 0; i + 1 < parts[p].size(); i += 2)
            wide[p] += static_cast<char16_t>(static_cast<uint8_t>(parts[p][i]) |
                                             (static_cast<uint8_t>(parts[p][i + 1]) << 8));
    run_wide(wide[0], wide[1], wide[2], compile_options, substitute_options);
    return 0;
}
