#pragma once
// Style-sheet inlining: the rules of a document's style sheets carried
// into the style attributes of the body's start tags that they select, for
// mail readers that ignore sheets.
//
// html_styles_inline gathers the sheets of the head, parses them into a
// table of declarations keyed by selector and rewrites every start tag in
// the body that one or more rules match: its style attribute becomes the
// matched declarations followed by its own style. Nothing else changes: a
// document in which no tag matches is left byte for byte as it was.
//
// Matching is small: type, class and id selectors (".note", "p.note",
// "#top", "p#top"), and chains of them as descendant selectors in which
// each element named is the direct parent of the next ("table.grid tr
// td"). Every other selector is read and kept but never matches.
//
// Where sheets come from is the caller's word (sources):
// - CSS_SHEETS_OWN, for HTML that came in a message: only the document's
//   own style elements. Links and @import are passed over; nothing is read
//   from a file or fetched.
// - CSS_SHEETS_LINKED, for a document the user composed (a mailing): also
//   the sheets its link elements name, read from files or fetched with an
//   HTTP(S) GET (a sheet only from a successful answer), and the files
//   that style elements and file sheets import. A fetched sheet imports
//   nothing: its @import statements would name the user's own files.
// Imports are followed at most CSS_IMPORT_DEPTH_MAX deep, each file once
// per call and at most CSS_IMPORT_FILES_MAX files, so an import cycle ends.
//
// All state lives in the call; a fetch blocks the calling thread until the
// request ends. Any thread.

#include "core/containers/kx_hash_table.h"
#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"

#include <cstdint>
#include <vector>

namespace kx {

class MemoryStream;

// Where the sheets may come from.
enum : uint32_t {
    CSS_SHEETS_OWN = 0,
    CSS_SHEETS_LINKED = 1,
};

constexpr int CSS_RULE_TABLE_BUCKETS = 81;
constexpr int CSS_IMPORT_DEPTH_MAX = 8;
constexpr int CSS_IMPORT_FILES_MAX = 64;
// Candidate selectors an open element keeps.
constexpr int CSS_CANDIDATES_MAX = 10;

// Normalised selector -> the declarations of every rule for it, in the
// order the rules were read, joined by css_declarations_append.
using CssRuleTable = HashTable<String, String>;

// What @import may read while one call parses its sheets.
struct CssImports {
    bool follow = false;          // false: @import statements are read over
    int depth = 0;                // imports being read now, one inside the other
    HashTable<bool, String> read; // the paths read so far, as resolved
};

// A selector under which rules are looked up for an element. Its text is
// never built: the rule table's keys are kept sorted, and a candidate is
// the range of keys that begin with its text, and the text's length. A
// candidate no key begins with (an empty range) can never match, nor can
// any it extends; it still takes its place in the element's list, so the
// list holds what the plain list of texts would. This keeps the work per
// tag bounded by the tag's own names, however long the selectors and
// however deep the nesting.
struct CssCandidate {
    int32_t first = 0;  // the first key that begins with the text
    int32_t end = 0;    // after the last one
    int32_t length = 0; // bytes of the text
};

// One open element while the body is rewritten.
struct HTML_ContextTag {
    String name;       // lower case
    String class_name; // the whole class value, lower case
    String id;         // lower case
    // Oldest first; at most CSS_CANDIDATES_MAX.
    CssCandidate candidates[CSS_CANDIDATES_MAX];
    int candidate_count = 0;
};

// The open elements, innermost last, over one rule table.
class CssContextStack {
public:
    // Sorts the table's keys and finds the longest (which must not change
    // while the stack is used).
    explicit CssContextStack(const CssRuleTable& rules);
    CssContextStack(const CssContextStack&) = delete;
    CssContextStack& operator=(const CssContextStack&) = delete;

    Vector<HTML_ContextTag> entries;
    // Bytes of the longest key of the table.
    int32_t longest_selector = 0;
    const CssRuleTable* rules;

    // The candidate of the text: the whole table's keys, extended by the n
    // bytes; the extension of c by the n bytes (c itself changes). The
    // length grows even when no key fits any more.
    CssCandidate candidate_root() const;
    void candidate_extend(CssCandidate& c, const char* text, int n) const;
    // The declarations of the rule whose key is exactly the candidate's
    // text; null when there is none.
    const String* candidate_rules(const CssCandidate& c) const;

private:
    struct Key {
        const String* key;
        const String* value;
    };
    // The table's keys sorted bytewise.
    std::vector<Key> keys_;
};

// --- Collecting and parsing ---

// Appends the text of each style sheet of the head (up to the first
// "/head") to out, each followed by CR LF: style elements whose content
// holds no tag (character references decoded), and with
// CSS_SHEETS_LINKED the sheets of link rel="stylesheet" elements (an
// unreadable one as an empty text). base (a folder, a URL, empty or null)
// resolves relative links. True when out then holds at least one byte.
bool html_stylesheets_collect(const String& html, MemoryStream& out, const char* base, uint32_t sources);

// Adds every rule of the document's sheets to rules, each sheet parsed on
// its own (an unfinished rule at the end of one does not reach into the
// next). True when the document has a sheet.
bool css_rules_from_html(const String& html, const char* base, uint32_t sources, CssRuleTable& rules);

// Rewinds in and adds every rule read from it to rules: the selector group
// split at ',' and each part normalised (one leading '*' removed, ASCII
// letters lowered, tabs and runs of spaces one space); at-rules are
// dropped, but for "@import" with a bare or double-quoted path, which
// css_import reads when imports.follow is set.
void css_parse(MemoryStream& in, const char* base, CssRuleTable& rules, CssImports& imports);

// Reads the file path (made absolute against base when base is an absolute
// folder) and parses it into rules; nothing when imports may not be
// followed, the depth or file limit is reached, or the file was read
// before in this call.
void css_import(const char* base, CssRuleTable& rules, String path, CssImports& imports);

// --- Applying ---

// Opens an element: void elements left open are closed first, and a p, li
// or other element with an optional end tag closes an open one of its
// name; then the element's candidates are added: its own (name, ".class",
// "name.class", "#id", "name#id") and its parent's candidates extended by
// each of those after a blank. Nothing for an empty name.
void css_context_push(CssContextStack& stack, const String& name, const String& class_name, const String& id);
// Closes up to and including the innermost element of that name (ASCII
// case ignored); the whole stack when none has it.
void css_context_pop(CssContextStack& stack, const char* name);
// Appends the candidate unless it is longer than the longest selector;
// past CSS_CANDIDATES_MAX the oldest go.
void css_candidate_add(const CssContextStack& stack, HTML_ContextTag& entry, const CssCandidate& candidate);

// Rewrites the start tags of the body that rules match; an empty table, or
// a document without a body start tag, leaves html untouched.
void css_apply(String& html, const CssRuleTable& rules);

// The whole operation, in place.
void html_styles_inline(String& html, const char* base, uint32_t sources);

} // namespace kx
