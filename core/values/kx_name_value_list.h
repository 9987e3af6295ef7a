#pragma once
// NameValueList: a table of named Vars read from, and written as, text of
// the form name=value;name=value. The document compiler reads the option
// lists of its commands with it, the skin code reads and writes such lists,
// and the SASL DIGEST-MD5 login reads a server challenge (comma-separated,
// double-quoted values) and writes its response with it. The list is also a
// Serializer whose values are the entries of the table (it has no groups).
//
// Syntax settings (constructor / set_defaults):
//   entry_separator  ";" / ","   between two entries
//   equals           "=" / "="   between a name and its value
//   coding_kind      8 / 13      text_codec_apply kind for text values
//   coding_flags     32 / 8      its flags (0x10 is added to decode)
//   false_word       "-" / "-"   a false boolean
//   true_word        "+" / "+"   a true boolean (a bare name is one too)
//   joiner           "" / " "    when set, a text set under a name that
//                                holds a value is appended to it
//   quote            '\'' / '"'  around text values
//   date_quote       '#' / '#'   around date/time values; 0 = none
//   line_breaks_separate  1 / 0  a line break stands for a separator; with
//                                unquoted values a value runs to its line's
//                                end
//   unquoted_values  0 / 1       a value that does not open with the quote
//                                is text up to the next separator
//   always_quote     1 / 1       texts are written quoted; else only those
//                                that hold the separator
//
// Reading, a value is in this order of trial: a quoted text (a backslash
// keeps the byte after it); a rational "o('+'|'-')#*'.'#+" (tag 11); an
// integer "o('+'|'-')#+" (tag 8); the true word; the false word; a date/time
// between date quotes, a doubled quote standing for one (tag 14). Texts are
// decoded by the coding. Writing, booleans are the words, other integers
// 64-bit decimal, rationals as String::from_double, texts encoded and
// quoted, date/times "m/d/yy h:ii:ssap" between date quotes; a null value
// ends the text.

#include "core/values/kx_serializer.h"
#include "core/string/kx_string.h"
#include "core/values/kx_var_containers.h"

namespace kx {

class MemoryStream;

// Results of NameValueList::parse.
enum : int {
    NAME_VALUE_OK = 0,
    NAME_VALUE_NAME_EXPECTED = 2,
    NAME_VALUE_VALUE_EXPECTED = 3,
    NAME_VALUE_SEPARATOR_EXPECTED = 4,
};

// "Success", "Value name expected", "Value expected after equal sign",
// "Separator expected after value"; "!ERROR!" for any other code.
const char* name_value_error_text(int code);

class NameValueList : public Serializer {
public:
    HashTable<Var, String> table; // case-sensitive names, in insertion order

    String entry_separator;
    String equals;
    int32_t coding_kind = 8;
    int32_t coding_flags = 32;
    String false_word;
    String true_word;
    String joiner;
    char quote = '\'';
    char date_quote = '#';
    uint8_t line_breaks_separate = 1;
    uint8_t unquoted_values = 0;
    uint8_t always_quote = 1;

    NameValueList();
    // The settings of the SASL DIGEST-MD5 lists.
    void set_defaults();

    // Adds the entries of the text from the stream's position, stopping at
    // the first error with the stream there; the entries read before it
    // stay. A NAME_VALUE_ result.
    int parse(MemoryStream& stream);
    // parse over the text, which is lent to a stream and handed back.
    int parse_text(String& text);

    // Adds or replaces the value: true when the name was new. With a joiner
    // and a text value under a name that holds a value, the texts are
    // joined (an empty new text replaces the old value) and the result is
    // false.
    bool set(const String& name, const Var& v);
    bool set(const char* name, const Var& v);
    // The text form of the named value; false when it is absent.
    bool get(const char* name, String& out) const;
    // The named value's own text (the text form built into it), or null.
    String* get_text(const char* name);
    // The named value, or null.
    Var* find(const char* name) const;

    // Appends the entries as text.
    void to_text(String& out) const;
    // The list's coding applied to one text; decodes when asked.
    bool value_code(String& text, bool decode) const;

    // Saving sets the value; loading copies it into v. False only when
    // loading a name that is absent (v unchanged).
    bool value(const char* name, Var& v) override;

private:
    bool read_value(MemoryStream& stream, Var& v);
    bool separator_at(const MemoryStream& stream) const;
    void append_text_value(String& out, const Var& v) const;
};

} // namespace kx
