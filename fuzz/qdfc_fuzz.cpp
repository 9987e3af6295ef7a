// Fuzz target of the compiled help-document reader: the input is a
// ".qdfc" file. A file that reads is walked as plain text; one that does
// not must leave an empty document. No count may size memory beyond what
// the input can hold.

#include "qdf/qdf_document.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace kx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    MemoryStream in;
    in.data.set(data, static_cast<int>(size));
    QDFDocument doc;
    if (doc.compiled_load(in)) {
        for (int i = 0; i < doc.topics.count; ++i) {
            String text;
            QDFDocument::topic_plain_text(*doc.topics.at(i), text);
        }
    } else if (doc.topics.count != 0 || doc.index_keywords.count != 0) {
        std::abort();
    }
    return 0;
}
