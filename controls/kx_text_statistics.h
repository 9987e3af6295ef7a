#pragma once
// TextStatistics: the counts of one text, 8-bit or UTF-16, and the report
// the statistics command shows: UTF-16 lines of the form prefix, label,
// tab, value, CR LF. Counts of five digits or more are grouped by ","
// (1234 stays as it is, 12345 reads 12,345).

#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {

class TextStatistics {
public:
    TextStatistics();

    int32_t non_ascii = 0;
    int32_t characters = 0;                // bytes, or UTF-16 units
    int32_t characters_without_breaks = 0; // less CR and LF
    int32_t lines = 0;
    int32_t paragraphs = 0;
    int32_t longest_paragraph_characters = 0;
    int32_t longest_paragraph_words = 0;
    int32_t sentences = 0;
    int32_t longest_sentence = 0;
    int32_t shortest_sentence = 0x7FFFFFFF; // while no sentence was found
    int32_t words = 0;
    int32_t word_characters = 0;
    String present;             // UTF-16: each character from code 32 up, once, ascending
    bool skip_non_ascii = false; // no non-ASCII line in the report
    bool skip_present = true;    // present neither computed nor reported

    // The counts back to zero; present and the two flags stay.
    void reset();
    // From an 8-bit text (its bytes).
    void compute(const String& text);
    // From a UTF-16 text (its length in units is its byte length / 2).
    void compute_w(const String& text);
    // Appends the report lines to the UTF-16 text out, each label after
    // the prefix (a UTF-16 C string; null for none).
    void report(String& out, const char16_t* prefix) const;

private:
    void words_count(const String& text, bool wide);
};

} // namespace kx
