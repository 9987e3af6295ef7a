#pragma once
// What the HTML toolkit knows of HTML: constant tables in place of a
// grammar.
//
// One row per element (its allowed attributes, its user-agent style, a
// description for the Attribute Editor and its layout flags), one row per
// attribute (its value type and whether it is an event handler), the values
// the Attribute Editor suggests for each value type, and three fixed
// element classes. The validator, the attribute checker, the active-content
// stripper, the formatter and style-sheet inlining read them.
//
// Every table and every index is built at compile time, so any thread may
// look up from the first instruction on. Element and attribute names are
// stored in lower case; the look-ups lower the asked name (A-Z only) unless
// a function says it compares exactly.

#include <cstdint>

namespace kx {

class String;

// Element flags. The formatting bits say where the formatter puts line
// breaks; the combinations that occur are 0x00 inline, 0x01 empty inline,
// 0x02 inline with optional end tag, 0x24 block whose content stays on the
// tag lines, 0x25 empty block, 0x26 block with optional end tag, 0x3C block
// container, 0x3D empty block container, 0x3E block container with optional
// end tag and 0x7C block container with verbatim content.
enum : uint32_t {
    HTML_ELEMENT_EMPTY = 0x01,               // no end tag
    HTML_ELEMENT_END_OPTIONAL = 0x02,        // a new start tag of the element closes the open one
    HTML_ELEMENT_BREAK_BEFORE_START = 0x04,
    HTML_ELEMENT_BREAK_AFTER_START = 0x08,
    HTML_ELEMENT_BREAK_BEFORE_END = 0x10,
    HTML_ELEMENT_BREAK_AFTER_END = 0x20,     // for an empty or self-closed element: after the tag
    HTML_ELEMENT_VERBATIM = 0x40,            // content left untouched (script, style)
};

struct HTMLElementInfo {
    const char* name;       // lower case
    const int32_t* attribs; // attribute rows allowed, ended by -1; several elements share one list
    const char* style;      // CSS declarations of the user-agent style, "" for none
    const char* description;
    uint32_t flags;         // HTML_ELEMENT_*
};

struct HTMLAttrib {
    int32_t row;      // equal to the row's position
    const char* name; // lower case; a name may have several rows, one per value type
    int32_t type;     // value type 0 to 82
    int32_t event;    // 1 for the 18 event-handler attributes
};

constexpr int HTML_ELEMENT_COUNT = 139;
constexpr int HTML_ATTRIB_COUNT = 264;
constexpr int HTML_VALUE_TYPE_COUNT = 83;

// The tables in their fixed order: elements as the Attribute Editor lists
// them, attributes by row number.
extern const HTMLElementInfo html_element_infos[HTML_ELEMENT_COUNT];
extern const HTMLAttrib html_attribs[HTML_ATTRIB_COUNT];

int html_element_count(); // 139
int html_attrib_count();  // 264

// The element row of a name, lowered; null for a name not in the table (a
// name with its end-tag slash, "/td", is none: callers strip the slash) and
// for a null name. A String holding a zero byte names no element.
const HTMLElementInfo* html_element_info_find(const char* name);
const HTMLElementInfo* html_element_info_find(const String& name);

// The attribute row of a row number; null outside 0 to 263.
const HTMLAttrib* html_attrib_at(int row);
// The attribute row of a name, lowered; for a name with several rows the
// last of them ("align": row 12, "type": row 235, "width": row 251).
const HTMLAttrib* html_attrib_find(const char* name);
// The row of an attribute as the element allows it: the first row of the
// element's list whose name equals the attribute's ignoring ASCII case. -1
// when the element is not in the table or does not allow the attribute.
// This is how the value type that fits the element is found.
int html_element_attrib_find(const char* element, const char* attrib);
// True when html_attrib_find gives an event-handler row.
bool html_attrib_is_event(const char* name);

// The suggested values of a value type, as a list ended by null; null for a
// type outside 0 to 82 or one without suggestions.
const char* const* html_value_type_suggestions(int type);
// The same for the value type of an attribute row; null outside 0 to 263.
const char* const* html_attrib_suggestions(int row);

// The element classes. Optional end tag: p li td tr colgroup thead th tfoot
// tbody option dd dt; void: br img area base link meta hr input param frame
// col wbr embed source; both ignoring ASCII case. Block: 43 names compared
// exactly (callers pass lower case). Link: "a" and "area", ignoring ASCII
// case. A null name belongs to none.
bool html_is_optional_end_tag_element(const char* name);
bool html_is_void_element(const char* name);
bool html_is_block_element(const char* name);
bool html_is_link_element(const char* name);

} // namespace kx
