// Full-text search over a document's topics: each topic's text is read
// straight from its command stream (topic_search_text), so nothing is laid
// out, and a search expression is evaluated against it.

#include "qdf/qdf_document.h"

#include "core/search/kx_search_expr.h"

namespace kx {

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
