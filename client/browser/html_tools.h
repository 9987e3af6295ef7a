#pragma once
// The HTML editor tools' work on the document, apart from their windows
// (html_tool_windows.cpp): Edit Style's three ways to apply a declaration
// list and its scope rows, the Attribute Editor's tags and their writing
// back, the source text, the spell check's walk over the words, the
// automatic smiley, and the inserts of a button and a groupbox.
//
// GUI thread only.

#include "client/browser/browser_host.h"
#include "client/browser/html_tool_values.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ostrel {

class RoveVavaControl;

// Selects the view's text from index a to b (the caret at b); false when
// either is not a place in the document.
bool text_range_select(BrowserHost& host, int32_t a, int32_t b);

// ===== Edit Style =====

enum StyleScope : int32_t {
    STYLE_SCOPE_SPAN = 0, // "Insert <SPAN> tags"
    STYLE_SCOPE_DIV = 1,  // "Insert <DIV> tags"
    STYLE_SCOPE_EACH = 2, // "Apply to each element"
};
// A text selection: a SPAN or DIV whose style is the declarations around
// it, or the declarations appended to the element holding the selection's
// start and to every element met up to its end; in the undo unit "Edit
// Style". The declarations go in as the style attribute's value.
int32_t style_apply_selection(BrowserHost& host, const std::string& css, int32_t scope);
// The elements from the selection's element upward, the HTML element left
// out (the scope table's rows, innermost first).
std::vector<int32_t> style_scope_elements(BrowserHost& host);
// The declarations appended to each element, in the undo unit "Edit Style".
int32_t style_apply_elements(BrowserHost& host, const std::string& css, const std::vector<int32_t>& elements);

// ===== Attribute Editor =====

struct HtmlAttributeEditorAttrib {
    int32_t index = -1; // the attribute's row in the attribute table
    std::string name;
    std::string value;
    uint8_t changed = 0;
};
struct HtmlAttributeEditorTag {
    std::string name;
    std::vector<HtmlAttributeEditorAttrib> attributes;
};
// The elements the editor lists: from the selection's element upward,
// skipping unnamed ones, stopping at HTML.
std::vector<int32_t> attribute_editor_elements(BrowserHost& host);
// Their tags: the present attributes the table knows (a true Boolean
// "-1" shown as "1"), then the others the table allows for the tag, empty.
std::vector<HtmlAttributeEditorTag> attribute_editor_tags_read(BrowserHost& host);
// The changed attributes written back in the undo unit "Edit Attributes":
// "style" replaces the inline style, an empty value removes the attribute,
// a Boolean one is set or removed. The count of attributes written.
int32_t attribute_editor_apply(BrowserHost& host, const std::vector<HtmlAttributeEditorTag>& tags);

// ===== Source =====

// The text to show or save as the document's source: the kept text unless
// fresh HTML is wanted (Shift held, or the document is edited); then a
// viewed local file as stored; else the document's HTML. False (and the
// "hand" sound) when there is none.
bool source_text_get(RoveVavaControl& control, std::string& out, bool shift_held);

// ===== Spell check =====

// What the spell-check window answered for a word: its result (12910 Add,
// 12911 Ignore All, 12912 Ignore, 12913 Change, 12914 Stop) and the edited
// text.
struct SpellAnswer {
    int32_t result = 12912;
    std::u16string edited;
};
using SpellAsk = std::function<SpellAnswer(const std::u16string& word)>;
// What a run met.
struct SpellRun {
    int32_t result = 12916; // the last answer; 12916 when no word was asked about
    int32_t words = 0;      // words checked
    int32_t misspelled = 0; // words asked about
    bool stopped = false;
};
// Walks the words from the selection's end to the end of the document and
// once from its start back to where it began, asking about each word the
// speller reports (once per run for a word ignored with Ignore); Change
// replaces the word, keeping the blanks after it.
SpellRun spell_check_walk(BrowserHost& host, const SpellAsk& ask);

// ===== Smileys =====

// The smiley pictures of a folder ("*.gif;*.jpg;*.png" in the folder
// listing's order) that load; the process-wide list, filled once.
const std::vector<std::string>& smiley_list();
bool smiley_list_load(const std::string& folder);
// For tests: forgets the list.
void smiley_list_reset();
// The word before the caret read as an emoticon: when it is one, it is
// replaced by its picture in the undo unit "Auto-smiley"; true then.
bool auto_smiley_replace(BrowserHost& host);

// ===== Inserts =====

// The A element with the link and the SPAN with the button's style and
// text, in the undo unit "Insert Button".
int32_t button_insert(BrowserHost& host, const std::string& link, const std::string& text, const std::string& style);

} // namespace ostrel
