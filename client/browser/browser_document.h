#pragma once
// Element access over the view's document tree: attributes, inline style
// (read and written through the CSS text operations of the HTML toolkit),
// the body's colours, inner text, tags, unwrapping, and text ranges over
// the layout map's text. Each operation answers a result code with
// Windows' values (browser_host.h) where a caller may need the reason.
//
// An element is a node number of the tree; text is UTF-8 unless the name
// ends in _w (UTF-16).

#include "draw/browser/kx_html_doc_tree.h"
#include "draw/browser/kx_html_layout_map.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {

struct HTML_Attribute {
    std::string name;
    std::string value;
};

// A row of the attribute table: the name and its type; type 55 is an
// attribute whose presence alone is its value.
struct HtmlAttributeDescriptor {
    const char* name = nullptr;
    int32_t type = 0;
};
constexpr int32_t HTML_ATTRIBUTE_BOOLEAN = 55;

bool element_is(const kx::HtmlDocTree& tree, int32_t element);

// Attributes in the document's order; "style" as the inline style text.
int32_t element_attributes_get(const kx::HtmlDocTree& tree, int32_t element, std::vector<HTML_Attribute>& out);
// name=value entries joined by blanks; values holding a blank quoted;
// entries without a name or a value left out.
int32_t element_attributes_text(const kx::HtmlDocTree& tree, int32_t element, std::string& out);
int32_t element_attribute_get(const kx::HtmlDocTree& tree, int32_t element, const char* name, std::string& out);
int32_t element_attribute_set(kx::HtmlDocTree& tree, int32_t element, const HtmlAttributeDescriptor* descriptor,
                              const std::string& value);
int32_t element_attribute_set_int(kx::HtmlDocTree& tree, int32_t element, const HtmlAttributeDescriptor* descriptor,
                                  int32_t number);

// Inline style.
int32_t element_style_text_get(const kx::HtmlDocTree& tree, int32_t element, std::string& out);
int32_t element_style_text_set(kx::HtmlDocTree& tree, int32_t element, const std::string& text);
int32_t element_style_text_clear(kx::HtmlDocTree& tree, int32_t element);
int32_t element_style_text_append(kx::HtmlDocTree& tree, int32_t element, const std::string& text);
int32_t element_style_property_get(const kx::HtmlDocTree& tree, int32_t element, const char* property,
                                   std::string& value);
int32_t element_style_property_set(kx::HtmlDocTree& tree, int32_t element, const char* property,
                                   const std::string& value);
int32_t element_style_property_remove(kx::HtmlDocTree& tree, int32_t element, const char* property);
int32_t element_text_align_get(const kx::HtmlDocTree& tree, int32_t element, std::string& value);
int32_t element_text_align_set(kx::HtmlDocTree& tree, int32_t element, const std::string& value);

// The body's colours and picture. A colour with any bit above the 24th set
// is "no colour": the attribute becomes empty.
int32_t body_bgcolor_get(const kx::HtmlDocTree& tree, std::string& out);
int32_t body_bgcolor_set(kx::HtmlDocTree& tree, uint32_t colour);
int32_t body_text_color_get(const kx::HtmlDocTree& tree, std::string& out);
int32_t body_text_color_set(kx::HtmlDocTree& tree, uint32_t colour);
int32_t body_background_get(const kx::HtmlDocTree& tree, std::string& out);
int32_t body_background_set(kx::HtmlDocTree& tree, const std::string& address);
// 0x00BBGGRR as "#RRGGBB"; empty for no colour.
std::string colour_html_text(uint32_t colour);
// A table's colours (bgcolor, bordercolor) and picture (background).
int32_t table_attribute_get(const kx::HtmlDocTree& tree, int32_t table, const char* name, std::string& out);

// Text.
int32_t element_inner_text_get(const kx::HtmlDocTree& tree, int32_t element, std::string& out);
int32_t element_inner_text_set(kx::HtmlDocTree& tree, int32_t element, const std::string& text);
int32_t element_tag_get(const kx::HtmlDocTree& tree, int32_t element, std::string& out);
// The element goes, its content stays where it stood.
int32_t element_unwrap(kx::HtmlDocTree& tree, int32_t element);
// The nearest element up from a node (itself included) with one of the
// names; -1 when none.
int32_t element_enclosing(const kx::HtmlDocTree& tree, int32_t node, const std::vector<const char*>& names);
// A new node at a place among a parent's children (an element when name
// is given, else a text node).
int32_t tree_node_insert(kx::HtmlDocTree& tree, int32_t parent, size_t position, const std::string& name,
                         const std::string& text);
// The node leaves its parent (it stays in the table, unreachable).
void tree_node_detach(kx::HtmlDocTree& tree, int32_t node);

// Text ranges: indexes of the layout map's text, from start to end.
struct HtmlTextRange {
    int32_t start = 0;
    int32_t end = 0;
};
int32_t range_move_start(const kx::HtmlLayoutMap& map, HtmlTextRange& range, int32_t count);
int32_t range_to_text_start(HtmlTextRange& range);
int32_t range_expand_char(const kx::HtmlLayoutMap& map, HtmlTextRange& range);
int32_t range_expand_word(const kx::HtmlLayoutMap& map, HtmlTextRange& range);
int32_t range_word(const kx::HtmlLayoutMap& map, HtmlTextRange& range);
int32_t range_text_get_w(const kx::HtmlLayoutMap& map, const HtmlTextRange& range, std::u16string& out);
// The bounding box of a range (document units).
int32_t range_rect_get(const kx::HtmlLayoutMap& map, const HtmlTextRange& range, kx::HtmlLayoutMap::Box& out);

} // namespace ostrel
