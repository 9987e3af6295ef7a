#pragma once
// Search expressions: a small query language for finding texts by keywords.
//
//   apple orange        both words must occur (case is ignored)
//   apple or orange     either may occur; "or " joins the word before it
//                       to the next one ("and " may stand between words too)
//   apple -pie          a '-' excludes: apple, and no pie
//   +apple              '+' marks a word as wanted (it matches as a plain word)
//   "green apple"       a phrase; "" inside the quotes stands for one '"'
//   (red or green) apple   a group is one term
// Commas separate words like blanks. Joiners bind left to right without
// precedence: a or b c reads as (a or b) and c. "OR" in capitals is a word.
//
// An expression is parsed once into a tree of KeywordPhrase nodes and then
// evaluated against any number of texts in three-valued logic; a text
// matches when the result is TRISTATE_TRUE. An expression without words
// gives an empty root, which evaluates to TRISTATE_UNKNOWN: no match.

#include "core/string/kx_string.h"
#include "core/containers/kx_vector.h"

#include <cstdint>

namespace kx {

class MemoryStream;

// Truth values.
constexpr int TRISTATE_FALSE = 0;
constexpr int TRISTATE_UNKNOWN = 1;
constexpr int TRISTATE_TRUE = 2;

// 0 if either is 0; else 2 if both are 2; else 1.
int tristate_and(int a, int b);
// 2 if either is 2; else 1 if either is not 0; else 0.
int tristate_or(int a, int b);
// 2 becomes 0; 0 and negative values become 2; anything else 1.
int tristate_not(int a);
// 0 and 2 stay; anything else becomes 1.
int tristate_normalize(int a);

// Groups nested deeper than this make the parse fail.
constexpr int k_search_expr_max_depth = 64;

// One node: a group when it has children (the node is itself the vector of
// them, in the order of the expression), else a word or phrase.
class KeywordPhrase : public Vector<KeywordPhrase, false> {
public:
    String text;         // the word or phrase; empty for a group
    int32_t mode = 1;    // 1 plain, 2 after '+', 0 after '-' (negates the node)
    int32_t or_next = 0; // 1 when "or " follows: the next node is or-ed on
};

// Parses from the stream's position into group, whose children are cleared
// first. True when at least one child was made; false, with group empty,
// also when groups nest deeper than k_search_expr_max_depth.
bool search_terms_parse(KeywordPhrase& group, MemoryStream& in);

// The truth value of a group or of one node for text (len KX_ALL: up to
// its zero byte). An empty group gives TRISTATE_UNKNOWN.
int search_group_evaluate(const KeywordPhrase& group, const char* text, int len);
int search_term_evaluate(const KeywordPhrase& node, const char* text, int len);

} // namespace kx
