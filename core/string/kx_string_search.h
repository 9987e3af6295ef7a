#pragma once
// Wildcard pieces: a '*' pattern split into the literal texts between its
// stars, each with the position where it matched in the searched text.
//
// String::wildcard_split fills a Vector<WildcardA_Portion> from a pattern;
// the search core (text_find with FIND_STAR_PIECES) sets the positions; the
// replace engine reads a match's extent from them.

#include "core/string/kx_string.h"
#include "core/containers/kx_vector.h"

namespace kx {

// One piece of a '*' pattern.
struct WildcardA_Portion {
    String text;      // the piece, "**" already turned into '*'
    int position = 0; // where the piece matched (set by the search)
};

// One '*' match: the find pattern's pieces with their matched positions.
using WildcardA_Occurrence = Vector<WildcardA_Portion>;

extern template class Vector<WildcardA_Portion>;
extern template class Vector<WildcardA_Occurrence>;

// The position of the first piece; 0 for an empty list.
int wildcard_pieces_start(const Vector<WildcardA_Portion>& list);
// The position of the last piece plus its length in bytes (_w: in UTF-16
// units); 0 for an empty list.
int wildcard_pieces_end(const Vector<WildcardA_Portion>& list);
int wildcard_pieces_end_w(const Vector<WildcardA_Portion>& list);
// End less start: the extent of a wildcard match.
int wildcard_match_length(const Vector<WildcardA_Portion>& list);
int wildcard_match_length_w(const Vector<WildcardA_Portion>& list);

} // namespace kx
