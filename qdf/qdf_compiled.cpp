// The compiled document file (".qdfc"): read, never written. Its counts
// and lengths come from outside, so each is checked against the bytes that
// are left before anything is sized by it.

#include "qdf/qdf_document.h"

namespace kx {

namespace {

constexpr uint32_t QDFC_TOPICS_MAX = 1000000;
constexpr uint32_t QDFC_KEYWORDS_MAX = 100000;

struct QDFCReader {
    MemoryStream& in;

    int64_t left() const { return in.data.length - in.position; }
    bool u8(uint32_t& v)
    {
        uint8_t b[1];
        if (left() < 1 || !in.read(b, 1))
            return false;
        v = b[0];
        return true;
    }
    bool u16(uint32_t& v)
    {
        uint8_t b[2];
        if (left() < 2 || !in.read(b, 2))
            return false;
        v = b[0] | uint32_t(b[1]) << 8;
        return true;
    }
    bool u32(uint32_t& v)
    {
        uint8_t b[4];
        if (left() < 4 || !in.read(b, 4))
            return false;
        v = b[0] | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        return true;
    }
    bool bytes(String& out, uint32_t n)
    {
        out.clear();
        if (n == 0)
            return true;
        if (int64_t(n) > left())
            return false;
        out.set(in.data.data + in.position, static_cast<int>(n));
        in.position += n;
        return true;
    }
};

// Keyword entries: a count, then per entry a topic index and a u16 text.
// Each entry takes at least six bytes.
template <class Add>
bool qdfc_keywords_read(QDFCReader& r, int32_t topic_count, Add add)
{
    uint32_t count = 0;
    if (!r.u32(count) || count > QDFC_KEYWORDS_MAX || int64_t(count) * 6 > r.left())
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t topic = 0, length = 0;
        String text;
        if (!r.u32(topic) || !r.u16(length) || !r.bytes(text, length))
            return false;
        if (topic >= uint32_t(topic_count))
            return false;
        add(text, static_cast<int32_t>(topic));
    }
    return true;
}

} // namespace

bool QDFDocument::compiled_load(MemoryStream& stream)
{
    reset();
    stream.position = 0;
    QDFCReader r{stream};
    uint32_t version = 1, topic_count = 0;
    bool ok = r.u32(version) && version == 0 && r.u32(topic_count) && topic_count <= QDFC_TOPICS_MAX;
    // A topic takes at least seven bytes (its three lengths).
    ok = ok && int64_t(topic_count) * 7 <= r.left();
    if (ok) {
        // Topics are added as they are read, so a file that claims more than
        // it holds never has them all made.
        for (uint32_t i = 0; ok && i < topic_count; ++i) {
            QDFTopic* t = topics.add_new();
            uint32_t length = 0;
            ok = r.u8(length) && r.bytes(t->title, length);
            ok = ok && r.u16(length) && r.bytes(t->property_text.data, length);
            ok = ok && r.u32(length) && r.bytes(t->commands.data, length);
            if (ok)
                t->properties_apply(nullptr);
        }
    }
    const int32_t n = static_cast<int32_t>(topic_count);
    ok = ok && qdfc_keywords_read(r, n, [this](const String& text, int32_t topic) { toc_keyword_set(text, topic); });
    ok = ok && qdfc_keywords_read(r, n, [this](const String& text, int32_t topic) { index_keyword_set(text, topic); });
    ok = ok && qdfc_keywords_read(r, n, [this](const String& text, int32_t topic) {
        if (QDFSection* s = section_get(text)) {
            s->name = text;
            s->start.topic = topic;
            s->end.topic = topic;
        }
    });
    if (!ok) {
        reset();
        return false;
    }
    not_loaded = 0;
    compiled_form = 1;
    return true;
}

} // namespace kx
