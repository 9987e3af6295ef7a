#pragma once
// SearchOptions: one search or search-and-replace with its texts, switches
// and results, and the program-wide record (search_global) that every
// editbox shares, so that F3 in one editbox repeats the last search made
// in any other.
//
// The matching itself is the core's search engine (text_find, the String
// replace engine) and PCRE2 through Regex; this record turns its switches
// into engine flags and runs them over a String or inside an editbox, where
// it selects each occurrence, asks before replacing, wraps around the end
// once and reports the outcome.
//
// GUI thread only; search_global is not locked.

#include "core/string/kx_string.h"
#include "core/values/kx_serializer.h"
#include "system/regex/kx_regex.h"

#include <cstdint>
#include <string>

namespace kx {

class Editbox;

// Advanced modes.
constexpr uint32_t SEARCH_MODE_PLAIN = 0;
constexpr uint32_t SEARCH_MODE_QUESTION = 1;
constexpr uint32_t SEARCH_MODE_ASTERISK = 2;
constexpr uint32_t SEARCH_MODE_QUESTION_ASTERISK = 3;
constexpr uint32_t SEARCH_MODE_REGEX = 4;

// Directions: 1 and 3 search backwards.
constexpr uint32_t SEARCH_FORWARD = 0;
constexpr uint32_t SEARCH_BACKWARD = 1;
constexpr uint32_t SEARCH_FROM_BEGINNING = 2;
constexpr uint32_t SEARCH_FROM_END = 3;

// Results of an editbox run.
enum : uint32_t {
    SEARCH_FOUND = 0,
    SEARCH_REFUSED = 1,
    SEARCH_NOT_FOUND = 2,
    SEARCH_NONE_REPLACED = 3,
    SEARCH_STOPPED = 4,
    SEARCH_STOPPED_EARLY = 5,
    SEARCH_UNDONE = 6,
    SEARCH_REVISE = 7,
};

struct SearchOptions {
    SearchOptions() = default;
    SearchOptions(const SearchOptions&) = delete;
    SearchOptions& operator=(const SearchOptions&) = delete;

    // Both texts 8-bit, or UTF-16 as is_wide says.
    String replacement;
    String pattern;
    uint8_t case_sensitive = 0;
    uint8_t whole_word = 0;
    uint32_t advanced_mode = SEARCH_MODE_PLAIN;
    uint8_t prompt_on_replace = 1;
    uint8_t replace_all = 0;
    uint8_t is_replace = 0;
    uint8_t report_results = 1;
    uint8_t offer_undo_all = 1;
    uint8_t option1 = 0;
    uint8_t option2 = 0;
    uint8_t wrap_around = 1;
    uint8_t unused = 0;
    uint8_t offer_revise = 0;
    uint8_t is_wide = 0;
    // The search text came from a multi-line field: Search Again first
    // brings the editbox's line breaks to one form.
    uint8_t pattern_multiline = 0;
    uint32_t direction = SEARCH_FORWARD;
    // Compiled on first use; freed whenever the search text changes.
    Regex regex_narrow;
    Regex regex_wide;
    int32_t replaced_count = 0;
    int32_t ignored_count = 0;

    // The switches back to their defaults; the texts and the compiled
    // expressions stay.
    void clear();
    void pattern_set(const char* text);
    void pattern_assign(const String& text);
    // Sets is_wide too.
    void pattern_set_w(const char16_t* text, int32_t n = -1);
    void replacement_clear();
    // The search text as UTF-16, converted with the code page when held
    // as 8-bit text.
    std::u16string pattern_get_w(int code_page) const;
    // The search text as 8-bit text ('?' for what the code page cannot
    // hold), and the replacement in either form likewise.
    std::string pattern_get(int code_page) const;
    std::u16string replacement_get_w(int code_page) const;
    std::string replacement_get(int code_page) const;
    uint32_t engine_flags() const;
    uint32_t replace_flags() const;
    bool backward() const { return direction == SEARCH_BACKWARD || direction == SEARCH_FROM_END; }

    // The settings under their keys ("SearchString" ... "Option2"); a mode
    // or direction out of range loads as 0, a text over 4,096 characters
    // is cut. settings_exchange does it on globals.ini, group "Search".
    void values_exchange(Serializer& s);
    void settings_exchange(bool saving);

    // Runs the options over a UTF-16 text (find_in) or an 8-bit one
    // (find_in_narrow, which goes through UTF-16 when the options hold
    // UTF-16 texts). position (may be null) gives the start (null: the end
    // for a backward search, else 0) and receives where the occurrence or
    // the single replacement is (-1 none); a replace-all leaves it alone.
    // length receives the occurrence's length, or the length of the
    // replacement inserted. Replacing changes text. Results: SEARCH_FOUND
    // (found or replaced), SEARCH_NOT_FOUND, SEARCH_REFUSED (a backward
    // regular expression, or one that does not compile: its error text is
    // in regex_wide / regex_narrow).
    uint32_t find_in(String& text, int32_t* position, int code_page, int32_t* length);
    uint32_t find_in_narrow(String& text, int32_t* position, int code_page, int32_t* length);

    // Runs the options inside an editbox (null: refused). Finding stops at
    // the first occurrence and leaves it selected; length receives its
    // length. Replacing without prompts is one undo step (none when
    // nothing was found). Results: the SEARCH_* codes above.
    uint32_t run_in_editbox(Editbox* box, bool reverse, int32_t* length);
    uint32_t search_in_editbox(Editbox& box, bool reverse, int32_t* length);

private:
    void expressions_free();
};

// The program's one shared record.
SearchOptions& search_global();
// The shared record's search text as UTF-16 (is_wide set).
void search_global_pattern_set(const char16_t* text);
// Converts both shared texts to UTF-16 or to 8-bit with the code page when
// the record's form changes.
void search_global_wide_set(bool wide, int code_page);

// The longest search text or replacement the settings keep (characters).
constexpr int32_t SEARCH_TEXT_LIMIT = 4096;

// Every line break of units as one LF, or as CR LF; CR LF, LF CR and a
// lone CR or LF each count as one break.
std::u16string search_line_breaks_normalize(const std::u16string& units, bool crlf);

} // namespace kx
