// Text statistics: the counts and the report.

#include "controls/kx_text_statistics.h"

#include "core/text/kx_codepage.h"
#include "system/time/kx_duration.h"

#include <vector>

namespace kx {

namespace {

// The largest int32_t, so no sentence length can exceed it. The header gives shortest_sentence the
// same number as its initial value, and the two must stay equal for "no sentence" to read the same
// everywhere.
constexpr int32_t k_no_sentence = 0x7FFFFFFF;
// Reading speed: 200 words a minute.
constexpr int64_t k_ms_per_word = 60000 / 200;
// What separates words.
constexpr char k_word_breaks[] = " \t\r\n,.";
constexpr char16_t k_word_breaks_w[] = u" \t\r\n,.";

// A null prefix is allowed by report, but both the %s formats and append_cstr_w are handed a
// pointer, so null becomes an empty string once, here.
const char16_t* prefix_or_empty(const char16_t* p) { return p ? p : u""; }

} // namespace

TextStatistics::TextStatistics() { reset(); }

void TextStatistics::reset()
{
    non_ascii = 0;
    characters = 0;
    characters_without_breaks = 0;
    lines = 0;
    paragraphs = 0;
    longest_paragraph_characters = 0;
    longest_paragraph_words = 0;
    sentences = 0;
    longest_sentence = 0;
    shortest_sentence = k_no_sentence;
    words = 0;
    word_characters = 0;
}

// Counts runs of characters between separators, and relies on characters having been set from the
// same text by the caller. For "ab, c" (5 characters) the search from 0 finds the comma at 2,
// giving one word of 2; the blank at 3 adds nothing; from 4 no separator is left, so the last word
// adds 5 - 4 = 1. The result is 2 words and 3 word characters. As "." separates too, "3.14" counts
// as two words.
void TextStatistics::words_count(const String& text, bool wide)
{
    words = 0;
    word_characters = 0;
    int i = 0;
    while (i < characters) {
        const int j = wide ? text.find_any_of_w(k_word_breaks_w, i) : text.find_any_of(k_word_breaks, i);
        if (j != i) {
            ++words;
            // No separator follows, so the rest of the text is the last word. A text that ends in
            // a separator leaves through the loop condition instead, without an empty word.
            if (j < 0) {
                word_characters += characters - i;
                return;
            }
            word_characters += j - i;
            i = j;
        }
        // Here i stands on a separator in both cases, the one just found or one that directly
        // followed another, so one step passes it.
        ++i;
    }
}

void TextStatistics::compute(const String& text)
{
    characters = text.length < 0 ? 0 : text.length;
    characters_without_breaks = characters - text.count_line_break_chars();
    // Cleared even when skip_present is set, so that the characters of an earlier text do not stay
    // behind.
    present.clear();
    if (!skip_present) {
        bool seen[256] = {};
        // Read as unsigned, since a byte above 127 taken from a signed char would give a negative
        // index into seen.
        const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data);
        for (int i = 0; i < characters; ++i)
            seen[p[i]] = true;
        String bytes;
        // Going through the codes in ascending order both sorts the result and removes duplicates;
        // control codes below 32 are left out.
        for (int c = 32; c < 256; ++c) {
            if (seen[c]) {
                const char b = char(c);
                bytes.append_bytes(&b, 1);
            }
        }
        string_to_wide(bytes, present, CP_ANSI_CODEPAGE);
    }
    // Must come after characters is set, because words_count uses it as the end of the text.
    words_count(text, false);
    non_ascii = text.count_high_bytes();
    lines = text.count_lines();
    paragraphs = text.count_text_lines();
    int longest = 0, shortest = k_no_sentence;
    sentences = text.word_stats(&longest, &shortest);
    longest_sentence = longest;
    shortest_sentence = sentences > 0 ? shortest : k_no_sentence;
    longest_paragraph_characters = text.longest_line_length();
    longest_paragraph_words = text.max_words_per_line();
}

void TextStatistics::compute_w(const String& text)
{
    // The length is in bytes, so half of it is the number of UTF-16 units; an odd last byte is
    // dropped. A negative length counts as empty.
    characters = text.length < 0 ? 0 : text.length / 2;
    characters_without_breaks = characters - text.count_line_break_chars_w();
    present.clear();
    if (!skip_present) {
        // One bit for each code point.
        std::vector<uint64_t> seen((0x110000 + 63) / 64, 0);
        const char16_t* u = text.data_w();
        for (int i = 0; i < characters; ++i) {
            uint32_t cp = u[i];
            // Only a high surrogate directly followed by a low one is joined. A lone surrogate
            // keeps its own value and is recorded like any other unit.
            if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < characters && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
                // For D83D DE00: 0x3D shifted left by 10 is 0xF400, plus 0x200 and 0x10000 gives
                // 0x1F600.
                cp = ((cp & 0x3FF) << 10) + (u[i + 1] & 0x3FF) + 0x10000;
                ++i;
            }
            seen[cp >> 6] |= uint64_t(1) << (cp & 63);
        }
        // Ascending: word by word, the set bits of each from the lowest.
        for (size_t word = 0; word < seen.size(); ++word) {
            // Clearing the lowest set bit on each round visits only the bits that are set. The
            // condition also keeps zero away from __builtin_ctzll, whose result is undefined for
            // it.
            for (uint64_t bits = seen[word]; bits; bits &= bits - 1) {
                const uint32_t cp = uint32_t(word * 64) + uint32_t(__builtin_ctzll(bits));
                if (cp < 32)
                    continue;
                if (cp <= 0xFFFF) {
                    present.append_char_w(char16_t(cp));
                } else {
                    // The reverse of the joining above: 0x1F600 less 0x10000 is 0xF600, whose
                    // upper ten bits 0x3D give D83D and whose lower ten bits 0x200 give DE00.
                    present.append_char_w(char16_t(0xD800 + (((cp - 0x10000) >> 10) & 0x3FF)));
                    present.append_char_w(char16_t(0xDC00 + (cp & 0x3FF)));
                }
            }
        }
    }
    words_count(text, true);
    non_ascii = text.count_non_ascii_w();
    lines = text.count_lines_w();
    paragraphs = text.count_text_lines_w();
    int longest = 0, shortest = k_no_sentence;
    sentences = text.word_stats_w(&longest, &shortest);
    longest_sentence = longest;
    shortest_sentence = sentences > 0 ? shortest : k_no_sentence;
    longest_paragraph_characters = text.longest_line_length_w();
    longest_paragraph_words = text.max_words_per_line_w();
}

void TextStatistics::report(String& out, const char16_t* prefix_in) const
{
    const char16_t* p = prefix_or_empty(prefix_in);
    auto count_line = [&](const char16_t* label, int64_t v) {
        const String n = String::from_int64_grouped_w(v);
        out.append_format_w(u"%s%s:\t%s\r\n", p, label, n.data_w());
    };
    auto average_line = [&](const char16_t* label, double v) { out.append_format_w(u"%s%s:\t%.2f\r\n", p, label, v); };
    count_line(u"Characters", characters);
    count_line(u"Characters/Minus line-breaks", characters_without_breaks);
    if (!skip_non_ascii && characters_without_breaks > 0 && characters_without_breaks < characters) {
        const String n = String::from_int64_grouped_w(non_ascii);
        out.append_format_w(u"%sCharacters/Non-ASCII:\t%s", p, n.data_w());
        // The share is taken of the characters without line breaks: 5 of 200 shows as (2.5%). The
        // condition above keeps the divisor over zero.
        if (non_ascii != 0)
            out.append_format_w(u" (%.1f%%)", non_ascii * 100.0 / characters_without_breaks);
        out.append_cstr_w(u"\r\n");
    }
    if (!skip_present && present.length > 0) {
        out.append_cstr_w(p);
        out.append_cstr_w(u"Characters/Present:\t");
        // Appended as raw bytes, not through a format, since the characters found may include "%".
        // The mask keeps whole UTF-16 units.
        out.append_bytes(present.data, present.length & ~1);
        out.append_cstr_w(u"\r\n");
    }
    count_line(u"Lines", lines);
    if (paragraphs > 0) {
        count_line(u"Paragraphs", paragraphs);
        // With a single paragraph the averages and longest values would only repeat the totals.
        if (paragraphs > 1) {
            average_line(u"Paragraphs/Average length", double(characters_without_breaks) / paragraphs);
            if (sentences > 0)
                average_line(u"Paragraphs/Average sentences", double(sentences) / paragraphs);
            average_line(u"Paragraphs/Average words", double(words) / paragraphs);
            count_line(u"Paragraphs/Longest/Characters", longest_paragraph_characters);
            count_line(u"Paragraphs/Longest/Words", longest_paragraph_words);
        }
    }
    if (words > 100) {
        String duration;
        // The factor is 300 ms a word, so the line starts at 101 words, or 30300 ms. The product
        // is formed in 64 bits, because 32 would overflow beyond about 7.1 million words.
        duration_text_w(duration, int64_t(words) * k_ms_per_word);
        // Whole seconds: the first "." goes with the digits after it.
        const int dot = duration.find_any_of_w(u".", 0);
        if (dot >= 0) {
            const char16_t* u = duration.data_w();
            const int units = duration.length / 2;
            int end = dot + 1;
            while (end < units && u[end] >= u'0' && u[end] <= u'9')
                ++end;
            String cut;
            // Positions in the text are units and append_bytes takes bytes, hence the doubling. A
            // duration reading "30.3 s" would become "30 s".
            cut.append_bytes(duration.data, dot * 2);
            cut.append_bytes(duration.data + end * 2, (units - end) * 2);
            duration = cut;
        }
        out.append_format_w(u"%sReading Time:\t%s\r\n", p, duration.length > 0 ? duration.data_w() : u"");
    }
    if (sentences > 0) {
        count_line(u"Sentences", sentences);
        if (sentences > 1) {
            average_line(u"Sentences/Average length", double(characters_without_breaks) / sentences);
            average_line(u"Sentences/Average words", double(words) / sentences);
        }
        count_line(u"Sentences/Longest", longest_sentence);
        count_line(u"Sentences/Shortest", shortest_sentence);
    }
    if (words > 1) {
        count_line(u"Words", words);
        average_line(u"Words/Average length", double(word_characters) / words);
    }
}

} // namespace kx
