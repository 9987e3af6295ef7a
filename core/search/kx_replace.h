#pragma once
// Search and replace: the record that drives every replace-all of String
// (String::search_replace_run and its convenience forms in kx_string.h).
//
// Flags are those of the search core (kx_text_find.h), all passed on to it;
// the engine itself acts on these:
//   FIND_QUESTION_WILD  each '?' of the replacement takes the character that
//                       the corresponding '?' of the find text met;
//   REPLACE_FIRST_ONLY  one replacement; the result is its position;
//   FIND_BACKWARDS      matches are taken from start towards the beginning;
//   FIND_RETURN_END     cleared before searching;
//   FIND_STAR_PIECES    '*' in the find text matches any run of characters,
//                       and each '*' of the replacement puts back the text
//                       that the same '*' of the find text matched.

#include "core/containers/kx_containers.h"
#include "core/search/kx_text_find.h"

namespace kx {

constexpr uint32_t REPLACE_FIRST_ONLY = 0x8;

struct ReplaceOptions {
    // Asked before each replacement with the text being edited, the
    // options, and the match's position and length; true leaves the match
    // as it is.
    using Confirm = bool (*)(String& text, ReplaceOptions& options, int position, int length);

    uint32_t flags = 0;
    int start = 0;          // where the search begins (bytes; units in the wide engine)
    int range_count = KX_ALL; // kept for callers; the engine does not read it
    int skip = 0;           // leading matches left unreplaced
    int max_count = KX_ALL; // most replacements; KX_ALL: all
    Confirm confirm = nullptr;
    uint32_t confirm_value = 0; // the caller's value for confirm
    String find;
    String replacement;
    String current;         // the replacement prepared for the match in hand
    uint8_t stop = 0;       // set: every further match is left as it is
    int last_position = -1; // where the engine last wrote a replacement
    Vector<int> occurrences; // kept for callers; the engine keeps its own list

    ReplaceOptions() = default;
    ReplaceOptions(const ReplaceOptions&) = delete;
    ReplaceOptions& operator=(const ReplaceOptions&) = delete;
    ~ReplaceOptions();

    // True when the match at position (length long) must stay: the stop
    // field is set, or the confirm callback declines it.
    bool ask(String& text, int position, int length);
};

} // namespace kx
