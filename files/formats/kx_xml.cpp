// The XML document: a reader that stores every byte it passes over in the
// tree, and a writer that puts exactly those bytes back.

#include "files/formats/kx_xml.h"

#include "core/text/kx_codepage.h"
#include "core/string/kx_cstr.h"
#include "core/streams/kx_stream.h"
#include "core/text/kx_text_codec.h"
#include "core/values/kx_var.h"
#include "files/io/kx_file.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_narrow_path.h"
#include "core/text/kx_charset.h"

#include <cstring>

namespace kx {

namespace {

bool put(Writer& w, const String& s) { return s.length == 0 || w.write(s.data, s.length); }

bool put(Writer& w, const char* s) { return w.write(s, cstr_length(s)); }

bool put_byte(Writer& w, char c) { return w.write(&c, 1); }

bool name_is(const String& s, const char* name)
{
    const int n = name ? cstr_length(name) : 0;
    return s.length == n && (n == 0 || std::memcmp(s.data, name, static_cast<size_t>(n)) == 0);
}

bool holds_byte(const String& s, char c) { return s.length > 0 && std::memchr(s.data, c, static_cast<size_t>(s.length)); }

} // namespace

// ---------------------------------------------------------------------------
// Attributes

bool XML_Element::parse_attribute(XML_Attribute& a, Reader& r)
{
    a.blanks.clear();
    if (r.read_blanks(a.blanks) == 0)
        return false;
    uint8_t next = 0;
    if (!r.peek_u8_to(next) || next == '>' || next == '/' || next == '?')
        return false;
    a.name.clear();
    a.equals.clear();
    const char end = r.read_until_any_of("= \t\r\n>", a.name);
    if (a.name.length == 0 || end == 0 || end == '>')
        return false;
    // Blanks may stand on either side of the '=' (XML's Eq); they are kept
    // to be written back as they were.
    if (end != '=') {
        a.equals.append_bytes(&end, 1);
        r.read_blanks(a.equals);
        if (!r.skip_char('='))
            return false;
        a.equals.append_bytes("=", 1);
    }
    String after;
    if (r.read_blanks(after) > 0) {
        if (a.equals.length == 0)
            a.equals.set("=", 1);
        a.equals.append(after);
    }
    uint8_t q = 0;
    if (!r.read(&q, 1) || (q != '"' && q != '\'')) {
        a.quote = 0;
        return false;
    }
    a.quote = q;
    a.value.clear();
    return r.read_until_char(q, a.value);
}

bool XML_Element::write_attribute(XML_Attribute& a, Writer& w)
{
    if (a.name.length == 0)
        return false;
    if (a.quote != '"' && a.quote != '\'')
        a.quote = holds_byte(a.value, '"') ? '\'' : '"';
    if (holds_byte(a.value, static_cast<char>(a.quote)))
        a.quote = a.quote == '"' ? '\'' : '"';
    const char q = static_cast<char>(a.quote);
    if (!(a.blanks.length > 0 ? put(w, a.blanks) : put_byte(w, ' ')) || !put(w, a.name) ||
        !(a.equals.length > 0 ? put(w, a.equals) : put_byte(w, '=')) || !put_byte(w, q))
        return false;
    // A value that holds both quote characters cannot stand between either:
    // its copies of the chosen one go out as their entity, which reads back
    // as the same character.
    if (!holds_byte(a.value, q)) {
        if (!put(w, a.value))
            return false;
    } else {
        const char* entity = q == '"' ? "&quot;" : "&apos;";
        int from = 0;
        for (int i = 0; i <= a.value.length; ++i) {
            if (i < a.value.length && a.value.data[i] != q)
                continue;
            if (i > from && !w.write(a.value.data + from, i - from))
                return false;
            if (i < a.value.length && !put(w, entity))
                return false;
            from = i + 1;
        }
    }
    return put_byte(w, q);
}

bool XmlAttributeList::read(Reader& r)
{
    for (;;) {
        const int64_t here = r.tell();
        XML_Attribute* a = append_slot();
        if (!XML_Element::parse_attribute(*a, r)) {
            r.seek_to(here);
            remove_last();
            return true;
        }
    }
}

bool XmlAttributeList::write(Writer& w)
{
    for (ListNode* n = head; n; n = n->next)
        if (!XML_Element::write_attribute(*payload_of(n), w))
            return false;
    return true;
}

XML_Attribute* XML_Element::find_attribute_in(const XmlAttributeList& list, const char* attribute_name)
{
    for (ListNode* n = list.head; n; n = n->next) {
        XML_Attribute* a = XmlAttributeList::payload_of(n);
        if (name_is(a->name, attribute_name))
            return a;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Elements

XML_Element::XML_Element(const XML_Element& other)
    : kind(other.kind), leading(other.leading), name(other.name), attributes(other.attributes),
      start_tail(other.start_tail), text(other.text), children(other.children), end_tail(other.end_tail),
      empty(other.empty)
{
    adopt_children();
}

XML_Element& XML_Element::operator=(const XML_Element& other)
{
    if (this == &other)
        return *this;
    kind = other.kind;
    leading = other.leading;
    name = other.name;
    attributes = other.attributes;
    start_tail = other.start_tail;
    text = other.text;
    children = other.children;
    end_tail = other.end_tail;
    empty = other.empty;
    adopt_children();
    return *this;
}

void XML_Element::adopt_children()
{
    for (int i = 0; i < children.count; ++i)
        children.get(i)->parent = this;
}

void XML_Element::reset()
{
    kind = XML_KIND_ELEMENT;
    empty = 0;
    leading.set("\r\n", 2);
    name.clear();
    text.clear();
    children.clear();
    attributes.clear();
}

XML_Element* XML_Element::add_child()
{
    XML_Element* child = children.add_new();
    child->parent = this;
    return child;
}

XML_Element* XML_Element::add_child_named(const char* child_name)
{
    XML_Element* child = add_child();
    child->name.set(child_name, KX_ALL);
    return child;
}

int XML_Element::child_index(const char* child_name) const
{
    for (int i = 0; i < children.count; ++i)
        if (name_is(children.get(i)->name, child_name))
            return i;
    return -1;
}

XML_Element* XML_Element::find_child(const char* child_name) const
{
    const int i = child_index(child_name);
    return i < 0 ? nullptr : children.get(i);
}

String* XML_Element::child_text(const char* child_name) const
{
    XML_Element* child = find_child(child_name);
    return child ? &child->text : nullptr;
}

bool XML_Element::remove_child(const char* child_name)
{
    const int i = child_index(child_name);
    return i >= 0 && children.remove(i);
}

bool XML_Element::read(Reader& r) { return read_nested(r, 1); }

bool XML_Element::read_nested(Reader& r, int depth)
{
    leading.clear();
    if (!r.read_until_char('<', leading))
        return false;
    uint8_t next = 0;
    if (r.peek_u8_to(next) && next == '/') {
        r.seek_by(-1); // the parent's end tag
        return false;
    }
    if (r.match_cstr("!--")) {
        kind = XML_KIND_COMMENT;
        text.clear();
        return r.read_through_cstr("-->", text);
    }
    if (r.match_cstr("![CDATA[")) {
        kind = XML_KIND_CDATA;
        text.clear();
        return r.read_through_cstr("]]>", text);
    }
    if (r.skip_char('?')) {
        kind = XML_KIND_PI;
        text.clear();
        return r.read_through_cstr("?>", text);
    }
    if (depth > XML_MAX_DEPTH)
        return false;

    kind = XML_KIND_ELEMENT;
    name.clear();
    text.clear();
    end_tail.clear();
    children.clear();
    if (r.read_until_any_of(" \t\r\n/>", name) == 0 || name.length == 0)
        return false;
    r.seek_by(-1);
    attributes.clear();
    // A list that ends early leaves the rest of the tag to its tail, read next.
    (void)read_attributes(r);
    start_tail.clear();
    const char end = r.read_until_any_of("/>", start_tail);
    if (end == '/') {
        empty = 1;
        return r.skip_char('>');
    }
    if (end != '>')
        return false; // the data ended inside the start tag
    empty = 0;

    for (;;) {
        const int64_t start = r.tell();
        XML_Element* child = add_child();
        if (child->read_nested(r, depth + 1))
            continue;
        // Only a child that stopped at this element's end tag (the reader
        // put back on its '<') ends the content; one that failed inside
        // fails the element, or its bytes would be dropped.
        if (r.tell() != start + child->leading.length)
            return false;
        break;
    }
    // The child that stopped holds the text before the end tag.
    text.take(children.last()->leading);
    children.remove_last();

    if (!r.match_cstr("</"))
        return false;
    String end_name;
    const char after = r.read_until_any_of("> \t\r\n", end_name);
    if (after == 0 || !end_name.equals(name))
        return false;
    if (after != '>') {
        end_tail.append_bytes(&after, 1);
        String rest;
        if (!r.read_until_char('>', rest))
            return false;
        end_tail.append(rest);
    }
    return true;
}

bool XML_Element::write(Writer& w) { return write_nested(w, 1); }

bool XML_Element::write_nested(Writer& w, int depth)
{
    if (kind == XML_KIND_ELEMENT && (name.length == 0 || depth > XML_MAX_DEPTH))
        return false;
    if (!put(w, leading))
        return false;
    if (kind == XML_KIND_COMMENT)
        return put(w, "<!--") && put(w, text) && put(w, "-->");
    if (kind == XML_KIND_CDATA)
        return put(w, "<![CDATA[") && put(w, text) && put(w, "]]>");
    if (kind == XML_KIND_PI)
        return put(w, "<?") && put(w, text) && put(w, "?>");
    if (!put_byte(w, '<') || !put(w, name) || !write_attributes(w) || !put(w, start_tail))
        return false;
    // An element read as "<name/>" that has since been given content is
    // written with an end tag, or the content would be lost.
    if (empty && children.count == 0 && text.length == 0)
        return put(w, "/>");
    if (!put_byte(w, '>'))
        return false;
    for (int i = 0; i < children.count; ++i)
        if (!children.get(i)->write_nested(w, depth + 1))
            return false;
    return put(w, text) && put(w, "</") && put(w, name) && put(w, end_tail) && put_byte(w, '>');
}

// ---------------------------------------------------------------------------
// Prolog

bool XmlPrologItem::read(Reader& r)
{
    kind = 0;
    const int64_t here = r.tell();
    if (read_item(r))
        return true;
    // Nothing is passed over unstored: the reader goes back to where the
    // item began (kind 0: the root element starts there; else the item is
    // broken).
    r.seek_to(here);
    return false;
}

bool XmlPrologItem::read_item(Reader& r)
{
    leading.clear();
    if (!r.read_until_char('<', leading))
        return false;
    if (r.match_cstr("!--")) {
        kind = XML_PROLOG_COMMENT;
        text.clear();
        return r.read_through_cstr("-->", text);
    }
    if (r.skip_char('!')) {
        kind = XML_PROLOG_DECLARATION;
        text.clear();
        return r.read_until_gt_unquoted(text);
    }
    if (!r.skip_char('?'))
        return false; // the root element starts here
    kind = XML_PROLOG_PI;
    text.clear();
    if (r.read_until_any_of(" \t\r\n?", text) == 0 || text.length == 0)
        return false;
    r.seek_by(-1);
    attributes.clear();
    // A list that ends early leaves the rest of the item to its tail, read next.
    (void)attributes.read(r);
    tail.clear();
    return r.read_through_cstr("?>", tail);
}

bool XmlPrologItem::write(Writer& w)
{
    // A processing instruction needs its target; the other items are
    // written as read, empty ones ("<!---->") included.
    if (kind == XML_PROLOG_PI && text.length == 0)
        return false;
    if (!put(w, leading))
        return false;
    switch (kind) {
    case XML_PROLOG_COMMENT:
        return put(w, "<!--") && put(w, text) && put(w, "-->");
    case XML_PROLOG_DECLARATION:
        return put(w, "<!") && put(w, text) && put_byte(w, '>');
    case XML_PROLOG_PI:
        return put(w, "<?") && put(w, text) && attributes.write(w) && put(w, tail) && put(w, "?>");
    default:
        return true;
    }
}

// ---------------------------------------------------------------------------
// Document

XmlDocument::XmlDocument()
{
    path_separator = '\\';
    reset();
}

void XmlDocument::reset()
{
    error_position = 0;
    current = nullptr;
    root.reset();
    root.name.set("root", 4);
    root.text.set("\r\n", 2);
    root.leading.clear();
    prolog.clear();
    trailing.clear();
    version.clear();
    encoding.clear();
    code_page = -1;
}

bool XmlDocument::read(Reader& r)
{
    reset();
    for (;;) {
        XmlPrologItem* item = prolog.append_slot();
        if (!item->read(r)) {
            const bool broken = item->kind != 0;
            prolog.remove_last();
            if (broken) {
                error_position = r.tell();
                return false;
            }
            break;
        }
        if (item->kind == XML_PROLOG_PI && name_is(item->text, "xml")) {
            const XML_Attribute* v = XML_Element::find_attribute_in(item->attributes, "version");
            const XML_Attribute* e = XML_Element::find_attribute_in(item->attributes, "encoding");
            version.clear();
            encoding.clear();
            if (v)
                version = v->value;
            if (e)
                encoding = e->value;
            code_page = charset_codepage(encoding.data ? encoding.data : "");
            if (code_page == -1)
                code_page = CP_WINDOWS_1252; // the ANSI code page of this system
        }
    }
    if (root.read(r)) {
        r.read_rest(trailing);
        return true;
    }
    error_position = r.tell();
    return false;
}

bool XmlDocument::write(Writer& w)
{
    // Only the stored text: the line breaks between prolog items are the
    // leading texts of the items that follow, so nothing is added.
    for (ListNode* n = prolog.head; n; n = n->next)
        if (!List<XmlPrologItem>::payload_of(n)->write(w))
            return false;
    return root.write(w) && put(w, trailing);
}

int XmlDocument::load_path(const char* file_path)
{
    String content;
    const int code = file_read_string(file_path, content, 0);
    if (code != FILE_ERROR_SUCCESS)
        return code;
    MemoryStream in;
    in.set_data(content);
    return read(in) ? FILE_ERROR_SUCCESS : FILE_ERROR_CORRUPTED;
}

int XmlDocument::save_path(const char* file_path)
{
    // The document is written out whole first and then takes the file's
    // place in one atomic replacement: a full disk or a crash leaves the
    // old settings, never a part of the new ones.
    MemoryStream out;
    if (!write(out)) {
        // As when the file is opened first: its failure is reported before
        // the document's.
        const int code = file_replace_check(file_path);
        return code != FILE_ERROR_SUCCESS ? code : FILE_ERROR_CORRUPTED;
    }
    const int code = file_replace_atomic(file_path, out.data.data, out.data.length);
    return code == FILE_ERROR_WRITE ? FILE_ERROR_CORRUPTED : code;
}

// ---------------------------------------------------------------------------
// Serializer

bool XmlDocument::to_root()
{
    current = nullptr;
    return true;
}

bool XmlDocument::value(const char* value_name, Var& v)
{
    if (saving) {
        Var copy(v);
        return exchange(value_name, copy.to_string_in_place());
    }
    // An absent name leaves the caller's variable as it was.
    String text;
    if (!exchange(value_name, text))
        return false;
    v.take_string(text);
    return true;
}

bool XmlDocument::end_group()
{
    if (current)
        current = current->parent == &root ? nullptr : current->parent;
    return true;
}

bool XmlDocument::remove_value(const char* value_name) { return current_element()->remove_child(value_name); }

bool XmlDocument::begin_group(const char* group_name)
{
    XML_Element* child = current_element()->find_child(group_name);
    if (!child) {
        if (!saving)
            return false;
        child = current_element()->add_child_named(group_name);
        child->text.set("\r\n", 2);
    }
    current = child;
    return true;
}

void XmlDocument::clear_group()
{
    if (current)
        current->children.clear();
}

bool XmlDocument::exchange(const char* value_name, String& v)
{
    XML_Element* element = current_element();
    XML_Element* child = element->find_child(value_name);
    // Values are the program's 8-bit text. A UTF-8 document cannot hold
    // them byte by byte: they travel as Windows-1252, written as character
    // references and read back from UTF-8 text or references alike.
    const bool utf8 = code_page == CP_UTF8_CODEPAGE;
    const int value_code_page = utf8 ? CP_WINDOWS_1252 : code_page;
    if (!saving) {
        if (!child)
            return false;
        v = child->text;
        if (utf8) {
            String wide;
            if (string_to_wide(v, wide, CP_UTF8_CODEPAGE))
                wide_string_to_multibyte(wide, v, CP_WINDOWS_1252, "?", 0);
        }
        xml_unescape_codepage(v, value_code_page);
        return true;
    }
    if (!child)
        child = element->add_child_named(value_name);
    child->text = v;
    // Without a declaration the document is taken as UTF-8, which raw bytes
    // from 0x80 up are not: they go out as references of their own value,
    // which read back as the same bytes.
    xml_escape_codepage(child->text, value_code_page);
    return true;
}

} // namespace kx
