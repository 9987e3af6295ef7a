// Full-text search over a document's topics: each topic's text is read
// straight from its command stream (every get command's text and a line
// feed), so nothing is laid out, and a search expression is evaluated
// against it.

#include "qdf/qdf_document.h"

#include "core/search/kx_search_expr.h"

namespace kx {

void QDFDocument::topic_search_text(const QDFTopic& topic, String& out)
{
    MemoryStream in;
    in.data = topic.commands.data;
    while (in.position + 2 <= in.data.length) {
        uint8_t head[2];
        if (!in.read(head, 2))
            return;
        for (int i = 0; i < head[1]; ++i) {
            uint8_t first = 0;
            if (!in.peek_u8_to(first))
                return;
            if (first == 0xFF) {
                uint8_t mark[2];
                if (!in.read(mark, 2) || !in.seek_by(mark[1]))
                    return;
                continue;
            }
            Var v;
            if (!v.read(in))
                return;
            if (head[0] == QDF_CMD_GET && i == 0) {
                out.append(v.as_string());
                out.append_bytes("\n", 1);
            }
        }
    }
}

bool QDFDocument::search(const String& expression, Vector<String>& links)
{
    if (!compile_if_needed())
        return false;
    KeywordPhrase root;
    MemoryStream parse_in;
    parse_in.data = expression;
    if (!search_terms_parse(root, parse_in))
        return false;
    const int before = links.count;
    String text;
    for (int i = 0; i < topics.count; ++i) {
        const QDFTopic& topic = *topics.at(i);
        if (topic.title.length == 0)
            continue;
        text.clear();
        topic_search_text(topic, text);
        if (search_group_evaluate(root, text.data ? text.data : "", text.length) != TRISTATE_TRUE)
            continue;
        String link;
        link.append_cstr("toc:");
        link.append(topic.title);
        links.add(link);
    }
    return links.count > before;
}

} // namespace kx
