#pragma once
// Regex: a pattern compiled once by PCRE2 and matched or substituted in
// 8-bit or UTF-16 text.
//
// The 8-bit operations use PCRE2's 8-bit library, the _w ones its 16-bit
// library; a Regex holds the code of the one its last compile used, and an
// operation of the other width answers PCRE2_ERROR_BADMODE (-32) without
// calling the library. Options are PCRE2's own flags (PCRE2_CASELESS,
// PCRE2_UTF, PCRE2_SUBSTITUTE_GLOBAL, ...), handed through unchanged; the
// one refused is PCRE2_SUBSTITUTE_MATCHED (PCRE2_ERROR_NULL), since a
// substitution here never starts from a match the caller already has.
//
// Patterns and subjects come from users and messages, so every match and
// substitution runs under fixed limits: at most 1,000,000 backtracking steps
// and a backtracking depth of 100,000 at each start position, and 64 MB of
// backtracking memory. A pattern that would run away (say (a+)+$ over a
// long run of "a" ending in "b") ends with PCRE2_ERROR_MATCHLIMIT (-47),
// PCRE2_ERROR_DEPTHLIMIT (-53) or PCRE2_ERROR_HEAPLIMIT (-63), returned
// like any other match error. PCRE2 counts those steps afresh at each start
// position, so one call (a match, a find, a whole global substitution) also
// has a time budget over all the positions it tries: one second, plus one
// millisecond for each 1,000 units of subject. A call that spends it (say
// (a|aa)*c over 64 KB of short runs of "a", seconds of backtracking at
// one position after another) ends with PCRE2_ERROR_MATCHLIMIT too. The
// budget is kept by a callout that every compiled pattern starts with (after
// its leading "(*...)" settings; not in a PCRE2_LITERAL pattern, whose search
// has nothing to run away with), so callouts a pattern holds itself are
// taken and go on; error offsets are those in the pattern as given. A
// substitution whose output must grow is done again, with a budget of its
// own.
//
// Lengths of KX_ALL (0x7fffffff) measure a text up to its terminating zero;
// a null text or a negative length is the empty text. Offsets and lengths
// are bytes for the 8-bit forms and UTF-16 units for the _w forms. A
// compiled Regex may be matched from several threads at once; a Regex or a
// RegexMatch being changed belongs to one thread.

#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {

// The result of one match.
class RegexMatch {
public:
    int32_t result = 0;              // PCRE2's result: 1 + the highest group set
    void* match_data = nullptr;      // owned pcre2_match_data_8 or _16
    const size_t* ovector = nullptr; // inside match_data: start, end of each group
    uint32_t pairs = 0;              // pairs in ovector
    uint8_t wide = 0;                // 1 when match_data is a 16-bit one

    RegexMatch() = default;
    RegexMatch(const RegexMatch&) = delete;
    RegexMatch& operator=(const RegexMatch&) = delete;
    ~RegexMatch() { free(); }

    // Start offset of a group (0: the whole match); -1 for an index that is
    // negative or beyond the vector, with no vector, or for a group that
    // took no part in the match.
    int start(int group) const;
    // End minus start of the group; -1 where start says -1 for the index.
    int length(int group) const;
    // Frees the match data and zeroes every field.
    void free();
};

class Regex {
public:
    void* code = nullptr;     // pcre2_code_8 or _16; null when nothing is compiled
    int32_t error_code = 0;   // the last compile's PCRE2 error code
    int32_t error_offset = 0; // where in the pattern the compiler stopped
    uint8_t wide = 0;         // 1 when code is a 16-bit one
    String pattern;           // the pattern as 8-bit (ANSI code page) text
    String pattern_w;         // the pattern as UTF-16 text

    Regex() = default;
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;
    ~Regex() { free(); }

    // No code, error 0, offset 0, narrow, empty patterns.
    void init();
    // Frees the code and empties both pattern texts.
    void free();

    // Frees the old code and compiles a zero-terminated pattern. An empty
    // (or null) pattern gives error 0, offset 0 and false. Otherwise both
    // pattern texts are kept, the other one converted through the ANSI code
    // page ('?' for what it cannot hold), the compiler's error code and
    // offset are stored, and the result says whether code was made.
    bool compile(const char* pattern_text, uint32_t options);
    bool compile_w(const char16_t* pattern_text, uint32_t options);

    // Matches from start_offset with no options and fills out (emptied when
    // the result is below 1); returns PCRE2's result. Without code: out
    // emptied, 0.
    int match(RegexMatch& out, const char* text, int length, int start_offset) const;
    int match_w(RegexMatch& out, const char16_t* text, int length, int start_offset) const;

    // Matches from offset; on a match sets offset to the match's start and
    // *match_length (when given) to its length and returns true. Otherwise
    // false, offset and *match_length untouched.
    bool find(const char* text, int length, int& offset, int* match_length) const;
    bool find_w(const char16_t* text, int length, int& offset, int* match_length) const;

    // pcre2_substitute from start_offset with the options into out; returns
    // PCRE2's result: the number of substitutions (0: none, out a copy of the
    // subject), or a negative error (out empty). out starts at the subject's
    // length and a sixteenth and grows while PCRE2 reports
    // PCRE2_ERROR_NOMEMORY (-48), which is returned only when out can grow no
    // further. m (may be null) receives the match data of the last match.
    int replace(RegexMatch* m, const char* subject, int subject_length, const char* replacement,
                int replacement_length, String& out, int start_offset, uint32_t options) const;
    int replace_w(RegexMatch* m, const char16_t* subject, int subject_length, const char16_t* replacement,
                  int replacement_length, String& out, int start_offset, uint32_t options) const;

    // The replacement text of the one match m holds (m from match or
    // match_w over this same subject), without the rest of the subject:
    // PCRE2's result (1) with out filled, or a negative error with out
    // empty (PCRE2_ERROR_NULL when m holds no match).
    int expand(const RegexMatch& m, const char* subject, int subject_length, const char* replacement,
               int replacement_length, String& out) const;
    int expand_w(const RegexMatch& m, const char16_t* subject, int subject_length, const char16_t* replacement,
                 int replacement_length, String& out) const;

    // The last compile error as UTF-16: "Code %d: " and the library's
    // message, an empty line, then the pattern with " <HERE> " where the
    // compiler stopped.
    String error_text() const;
};

// The library's message for a PCRE2 error code (compile or match); empty for
// a code it does not know.
String regex_error_message(int error);
String regex_error_message_w(int error);

} // namespace kx
