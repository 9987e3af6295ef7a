#pragma once
// The HTML tag scanner and the tag record.
//
// Every routine that looks into HTML walks the document with this scanner:
// it cuts the document into alternating runs of text and tags, and parses
// one tag's text into an HtmlTag (lower-cased name, attributes in the order
// they came). It builds no tree, decodes no character references and never
// fails: malformed input gives some text and some tags.
//
// A tag ends at the first '>' after its '<', even inside a quoted value.
// That is enough for converting and editing text, and wrong for deciding
// what a browser will see: this scanner is no sanitiser.
//
// Reentrant: no state lives between calls; the caller owns the position and
// the record.

#include "core/containers/kx_hash_table.h"
#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {

// One parsed tag; a plain value object that callers reuse for each tag.
class HtmlTag {
public:
    // The name in lower case ("p", "/p", "br", "!doctype"); for a comment,
    // the whole comment text from "!--" on, unchanged.
    String name;
    // Values keyed by name: lower-cased when the parser set them, as passed
    // when attribute_set did; walked in insertion order.
    HashTable<String, String> attributes;
    // Index of the tag's '<' in the document; -1 when the record holds no tag.
    int32_t position = -1;
    // 1 when a quoted value was followed directly, without a blank, by a
    // character other than '>' (the validator reports it); junk_char holds
    // that character.
    int32_t junk_after_quoted = 0;
    // Set when the tag text ends with '/' ("br/", "img src=x /").
    uint8_t self_closing = 0;
    uint8_t junk_char = 0;

    // Fills the record from the text between '<' and '>', discarding what
    // it held.
    void parse(const String& text);
    void parse_bytes(const char* text, int n);

    // The value under the (lowered) name, or null.
    String* attribute_get(const char* name) const;
    // The attribute that names this tag's picture: "src" for img,
    // "background" for td and table; null for other tags.
    const char* image_attribute() const;
    // A copy of the value; empty when absent.
    String attribute_value(const char* name) const;
    // The "href" value with its character references decoded to the ANSI
    // code page; empty when absent.
    String href_decoded() const;
    // The value with its character references decoded, as UTF-16; codepage
    // tells how the raw value reads (1200 UTF-16, else 8-bit text in that
    // code page); empty when absent.
    String attribute_decoded(const char* name, int codepage) const;
    // True when an attribute of the (lowered) name was there and is gone.
    bool attribute_remove(const char* name);
    // Sets the value under the name exactly as passed (no lowering): a new
    // name goes last, an existing one keeps its place.
    void attribute_set(const char* name, const String& value);
    void attribute_set(const String& name, const String& value);
    // The 8-bit text escaped as HTML (named references where one exists,
    // numeric ones for other control and high bytes) before it is set.
    void attribute_set_escaped(const char* name, const String& text);
    // The UTF-16 text turned into 8-bit HTML (ASCII other than '<', '>',
    // '&' and '"' passes, everything else becomes a reference) before it is
    // set.
    void attribute_set_wide(const char* name, const String& wide);
    // Sets "style" and makes it the last attribute.
    void style_set(const String& value);

    // Appends the tag as HTML, every value quoted (in single quotes when it
    // holds a double quote). Nothing for an empty name.
    void to_text(String& out) const;
    // Appends the tag as short HTML: values unquoted where that is safe,
    // the bare key for an empty value in a "!" tag (the doctype).
    void to_text_compact(String& out) const;

private:
    void clear_for_parse();
};

// Cuts the next text run and tag from position. text receives the bytes up
// to the next '<'; tag_text the text between '<' and '>' (for a comment,
// "!--" + content + "--"); tag_start, when given, the index of the '<', or
// -1 when the run ended without a tag (tag_text is then left untouched).
// False when position is negative or at or beyond the end.
bool html_tag_scan(const String& document, int& position, String& text, String& tag_text,
                   int* tag_start = nullptr);

// html_tag_scan, then HtmlTag::parse of the tag text; the record's position
// is the tag's start (-1 when the run ended without a tag, and then the
// record is left empty). False, position -1, at the end.
bool html_tag_next(const String& document, int& position, String& text, HtmlTag& tag);

// The first tag whose name equals name ignoring case, walking from start:
// start becomes the index of its '<' (when the walk began at a tag boundary
// or a text run) and end the index after its '>'; true. Else false, start
// past the last tag passed.
bool html_tag_find(const String& document, const char* name, int& start, int& end);

// Index just after the "head" start tag, or -1.
int html_head_start(const String& document);
// Index of the '<' of the "/head" tag, or -1.
int html_head_end(const String& document);
// Index just after the next '>' from the position, or the document's length
// when there is none.
int html_tag_end(const String& document, int from);

} // namespace kx
