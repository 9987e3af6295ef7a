#pragma once
// XmlDocument: a small XML reader and writer that keeps the layout of what
// it read. The text between tags, the blanks before attributes, the quote
// characters, the prolog and the text after the root element are stored as
// read and written back as stored, so a document that is loaded and saved
// without changes comes back byte for byte. Values are kept raw: entities
// are decoded only for the values exchanged through the Serializer part.
//
// The parser knows elements, attributes in quotes, comments, CDATA
// sections and processing instructions (both kept opaque inside elements),
// and processing instructions and declarations before the root; it has no
// DTD handling and no namespaces. Nesting deeper than
// XML_MAX_DEPTH elements fails the parse, so hostile input cannot exhaust
// the stack.
//
// The document is also a Serializer: settings objects save and load named
// texts into nested elements, one element per group and one per value.

#include "core/containers/kx_list.h"
#include "core/values/kx_serializer.h"
#include "core/string/kx_string.h"
#include "core/containers/kx_vector.h"

#include <cstdint>

namespace kx {

class Reader;
class Writer;

// Elements nested deeper than this fail to read (and to write).
constexpr int XML_MAX_DEPTH = 256;

// Kinds of XML_Element.
enum : int32_t {
    XML_KIND_ELEMENT = 0,
    XML_KIND_COMMENT = 1,
    XML_KIND_CDATA = 2,
    XML_KIND_PI = 3, // a processing instruction inside an element: text is all between "<?" and "?>"
};

// Kinds of XmlPrologItem.
enum : int32_t {
    XML_PROLOG_COMMENT = 1,     // <!-- text -->
    XML_PROLOG_PI = 2,          // <?text attributes tail?>
    XML_PROLOG_DECLARATION = 3, // <!text>
};

// One attribute of a start tag or of a processing instruction.
struct XML_Attribute {
    String name;
    String value;    // between the quotes, exactly as read (no entity decoding)
    String blanks;   // the blanks before the name
    uint8_t quote = 0; // '"' or '\'', 0 when not yet chosen
    String equals;   // the '=' with the blanks that stood around it; empty for a lone '='
};

// The attributes of a tag in their order of appearance.
class XmlAttributeList : public List<XML_Attribute> {
public:
    // Appends attributes while they parse; the reader is left just after
    // the last one that did. True.
    [[nodiscard]] bool read(Reader& r);
    // Every attribute; false at the first that fails.
    [[nodiscard]] bool write(Writer& w);
};

class XML_Element {
public:
    int32_t kind = XML_KIND_ELEMENT;
    String leading;     // the text before the '<'
    String name;
    XmlAttributeList attributes;
    String start_tail;  // between the last attribute and "/" or ">"
    String text;        // after the last child (the whole content when none); a comment's, CDATA's or
                        // processing instruction's text
    Vector<XML_Element, false> children;
    String end_tail;    // between the end tag's name and '>'
    XML_Element* parent = nullptr;
    uint8_t empty = 0;  // written as "<name/>"

    XML_Element() = default;
    // A deep copy; the copy has no parent.
    XML_Element(const XML_Element& other);
    XML_Element& operator=(const XML_Element& other);
    virtual ~XML_Element() = default;

    // Reads the element (or comment) that follows, from the text before its
    // '<' to the end of its end tag. False at the first construct that does
    // not fit; at the parent's end tag the reader is put back on its '<'.
    [[nodiscard]] virtual bool read(Reader& r);
    // Writes what read stored. False for an element without a name or when
    // the writer fails.
    [[nodiscard]] virtual bool write(Writer& w);

    // kind 0, not empty, leading "\r\n", no name, text, attributes or children.
    void reset();

    XML_Element* add_child();
    XML_Element* add_child_named(const char* child_name);
    // The first child whose name equals child_name exactly; null or -1 when none.
    XML_Element* find_child(const char* child_name) const;
    int child_index(const char* child_name) const;
    String* child_text(const char* child_name) const;
    // Removes the first child of that name; false when there is none.
    [[nodiscard]] bool remove_child(const char* child_name);

    // One attribute: blanks (at least one), name, '=' (blanks may stand on
    // either side), a quoted value. False, with the reader wherever it
    // stopped, at the end of the attribute list.
    [[nodiscard]] static bool parse_attribute(XML_Attribute& a, Reader& r);
    // blanks (one space when none are stored), name, '=' with its stored
    // blanks, the quote, value, the quote. The quote is the remembered one
    // unless the value holds it.
    [[nodiscard]] static bool write_attribute(XML_Attribute& a, Writer& w);
    [[nodiscard]] bool read_attributes(Reader& r) { return attributes.read(r); }
    [[nodiscard]] bool write_attributes(Writer& w) { return attributes.write(w); }
    static XML_Attribute* find_attribute_in(const XmlAttributeList& list, const char* attribute_name);
    XML_Attribute* attribute(const char* attribute_name) const { return find_attribute_in(attributes, attribute_name); }

private:
    [[nodiscard]] bool read_nested(Reader& r, int depth);
    [[nodiscard]] bool write_nested(Writer& w, int depth);
    void adopt_children();
};

// One item before the root element.
class XmlPrologItem {
public:
    String leading;    // the text before its '<'
    String text;       // a comment's or declaration's text, a processing instruction's target
    XmlAttributeList attributes; // processing instructions only
    String tail;       // between a processing instruction's attributes and "?>"
    int32_t kind = 0;  // XML_PROLOG_*

    // False, with the reader put back where it was, when no whole prolog
    // item follows: kind 0 when the root element starts there, else the
    // kind of the broken item (which fails the document).
    [[nodiscard]] bool read(Reader& r);
    [[nodiscard]] bool write(Writer& w);

private:
    [[nodiscard]] bool read_item(Reader& r);
};

class XmlDocument : public Serializer {
public:
    List<XmlPrologItem> prolog;
    XML_Element root;
    int64_t error_position = 0; // where reading the root element (or a broken prolog item) stopped
    XML_Element* current = nullptr; // of the value exchange; null is the root
    char path_separator = '\\';
    String trailing;    // everything after the root element
    String version;     // of the "xml" processing instruction
    String encoding;
    int32_t code_page = -1; // of the encoding; -1 without an "xml" processing instruction

    XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;
    ~XmlDocument() override = default;

    [[nodiscard]] virtual bool read(Reader& r);
    [[nodiscard]] virtual bool write(Writer& w);

    // An empty document: a root element named "root" holding "\r\n".
    void reset();
    // File error code of the read, 14 when the text does not parse, else 0.
    [[nodiscard]] int load_path(const char* file_path);
    // Creates or empties the file and writes the document: the open's file
    // error code, 14 when writing fails, else 0.
    [[nodiscard]] int save_path(const char* file_path);

    // --- Serializer ---
    bool to_root() override;
    bool value(const char* value_name, Var& v) override;
    [[nodiscard]] bool end_group() override;
    bool remove_value(const char* value_name) override;
    bool begin_group(const char* group_name) override;
    void clear_group() override;

    // Saving: the named child of the current element (made when missing)
    // gets the escaped text. Loading: the child's text, unescaped; false
    // when there is no such child. A control byte other than TAB, LF and CR
    // has no place in XML, not even as a reference: it is saved as a
    // reference to its picture (U+2400 + the byte, "&#9217;" for 0x01),
    // which loads back as the byte, as the "&#1;" of older files still does.
    bool exchange(const char* value_name, String& v);

private:
    XML_Element* current_element() { return current ? current : &root; }
};

} // namespace kx
