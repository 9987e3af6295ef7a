/*
 * Flattens a compiled document into plain text that a test can compare with a literal. A command
 * stream is decoded from its bytes, record by record: an id byte, a parameter count byte, then the
 * parameters, whose values go to the value printer. The document listing prints the topics with
 * their streams, then the keyed tables in the order of their bucket chains, then the warnings.
 * QDFCompiled owns the source stream and the layout device its document points at, and it compiles
 * in the constructor, so the result can be listed straight away.
 */
#pragma once
// Readable listings of compiled QDF documents for the tests: a command
// stream as "name(parameters)" items, and a whole document (topics, titles,
// properties, keywords, sections, constants, warnings) as lines.

#include "draw/kx_device_context.h"
#include "qdf/qdf_document.h"

#include <string>

namespace kx {

// The value's type shows in its form: the integer 7 lists as 7, the rational 7 as r7, and a
// Boolean as a bare sign. Quotes and backslashes inside a string are copied as they are, so the
// listing is for comparing, not for parsing back.
inline std::string qdf_listing_var(const Var& v)
{
    switch (v.tag) {
    case VAR_NULL:
        return "null";
    case VAR_BOOLEAN:
        return v.as_bool() ? "+" : "-";
    case VAR_INT:
        return std::to_string(v.as_int());
    case VAR_RATIONAL: {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%g", v.as_double());
        return std::string("r") + buf;
    }
    case VAR_STRING: {
        std::string s = "\"";
        for (int i = 0; i < v.text.length; ++i) {
            // As a signed char the byte E9 would be negative and print as FFFFFFE9 instead of
            // \xE9.
            const unsigned char c = static_cast<unsigned char>(v.text.data[i]);
            if (c == '\r')
                s += "\\r";
            else if (c == '\n')
                s += "\\n";
            else if (c < 32 || c >= 127) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02X", c);
                s += buf;
            } else
                s += static_cast<char>(c);
        }
        return s + "\"";
    }
    default:
        return "tag" + std::to_string(v.tag);
    }
}

// Every command of the stream; "<bad>" where the bytes stop making sense.
inline std::string qdf_listing_stream(const String& bytes)
{
    MemoryStream in;
    in.data = bytes;
    std::string out;
    while (in.position < in.data.length) {
        uint8_t head[2];
        // After a failed read the start of the next record is unknown, so the listing ends with
        // what was decoded so far and the mark.
        if (!in.read(head, 2))
            return out + " <bad>";
        const QDFCommandInfo* info = qdf_command_by_id(head[0]);
        if (!out.empty())
            out += ' ';
        // An id without a name still shows: id 85 has an empty name in the command table and lists
        // as #85.
        out += info && info->name[0] ? info->name : "#" + std::to_string(head[0]);
        if (head[1] == 0)
            continue;
        out += '(';
        for (int i = 0; i < head[1]; ++i) {
            if (i)
                out += ',';
            uint8_t first = 0;
            if (!in.peek_u8_to(first))
                return out + " <bad>";
            // FF stands where a value's first byte would be and marks a variable reference: a
            // length byte and the name follow, so FF 04 "size" lists as @size. The byte was only
            // peeked at, because a plain value needs it again in Var::read.
            if (first == 0xFF) {
                uint8_t mark[2];
                if (!in.read(mark, 2))
                    return out + " <bad>";
                String name;
                if (mark[1] && !in.read_string_bytes(name, mark[1]))
                    return out + " <bad>";
                out += "@" + std::string(name.data ? name.data : "", static_cast<size_t>(name.length));
                continue;
            }
            Var v;
            if (!v.read(in))
                return out + " <bad>";
            out += qdf_listing_var(v);
        }
        out += ')';
    }
    return out;
}

inline std::string qdf_listing_text(const String& s)
{
    return std::string(s.data ? s.data : "", static_cast<size_t>(s.length));
}

inline std::string qdf_listing_warnings(const QDFDocument& doc)
{
    std::string out;
    for (int i = 0; i < doc.warnings.count; ++i) {
        const QDFCompilerWarning* w = doc.warnings.at(i);
        out += "W" + std::to_string(w->code) + " t" + std::to_string(w->topic) + " @" +
               std::to_string(w->source_offset) + ": " + qdf_listing_text(w->message) + "\n";
    }
    return out;
}

inline std::string qdf_listing_location(const QDFLocation& l)
{
    // A keyword or section end without a topic reads "none" rather than as a number that could
    // pass for a topic.
    return l.topic == QDF_NO_TOPIC ? std::string("none") : std::to_string(l.topic);
}

// The whole document, a line per item.
inline std::string qdf_listing_document(const QDFDocument& doc)
{
    std::string out;
    for (int i = 0; i < doc.topics.count; ++i) {
        const QDFTopic* t = doc.topics.at(i);
        out += "topic " + std::to_string(i) + " \"" + qdf_listing_text(t->title) + "\"";
        char props[96];
        std::snprintf(props, sizeof props, " bg=%06X jy=%d np=%d of=%d su=%d", t->bgcolor, t->justify_y, t->noprint,
                      t->ofptoc, t->suppress);
        out += props;
        // The braces appear only for a topic that has property text.
        if (t->property_text.data.length)
            out += " {" + qdf_listing_text(t->property_text.data) + "}";
        out += "\n  " + qdf_listing_stream(t->commands.data) + "\n";
    }
    for (auto* b = doc.toc_keywords.first_bucket(); b; b = b->next)
        out += "toc " + qdf_listing_text(b->key) + " = \"" + qdf_listing_text(b->value.title) + "\" -> " +
               qdf_listing_location(b->value.location) + "\n";
    for (auto* b = doc.index_keywords.first_bucket(); b; b = b->next)
        out += "index " + qdf_listing_text(b->key) + " = \"" + qdf_listing_text(b->value.keyword) + "\" -> " +
               qdf_listing_location(b->value.location) + "\n";
    for (auto* b = doc.sections.first_bucket(); b; b = b->next)
        out += "section " + qdf_listing_text(b->key) + " = \"" + qdf_listing_text(b->value.name) + "\" " +
               qdf_listing_location(b->value.start) + ".." + qdf_listing_location(b->value.end) + "\n";
    for (auto* b = doc.constants.first_bucket(); b; b = b->next)
        out += "const " + qdf_listing_text(b->key) + " = " + qdf_listing_var(b->value) + "\n";
    return out + qdf_listing_warnings(doc);
}

// A document compiled from the text, with a measuring surface of its own.
struct QDFCompiled {
    // Declared before doc, so these two are destroyed after the document that points at them.
    DeviceContext dc;
    MemoryStream text;
    QDFDocument doc;
    bool ok = false;

    explicit QDFCompiled(const std::string& source, const std::string& folder = std::string())
    {
        text.data.set(source.data(), static_cast<int>(source.size()));
        doc.source = &text;
        doc.layout_device = &dc;
        doc.folder.set(folder.data(), static_cast<int>(folder.size()));
        ok = doc.compile_source();
    }
    // The first topic's stream (empty when there is none).
    std::string stream(int topic = 0) const
    {
        // A topic number with no topic gives an empty string, so a failed compile can be compared
        // with "" without a check first.
        const QDFTopic* t = doc.topics.get(topic);
        return t ? qdf_listing_stream(t->commands.data) : std::string();
    }
};

} // namespace kx
