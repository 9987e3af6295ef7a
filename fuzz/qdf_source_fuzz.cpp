// Fuzz target of the QDF tokenizer and compiler: the input is a help
// document's source. Loads and picture files reach only a fuzz folder of
// their own (a file that loads itself and one with a picture in it), the
// picture limit is small, and whatever compiles is walked as plain text and
// laid out with fonts of fixed metrics.

#include "draw/image/kx_dib.h"
#include "draw/kx_device_context.h"
#include "draw/kx_font.h"
#include "files/io/kx_file.h"
#include "files/io/kx_file_info.h"
#include "files/io/kx_temp_file.h"
#include "files/paths/kx_path.h"
#include "qdf/qdf_document.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace kx;

namespace {

String qdf_fuzz_folder()
{
    String folder = path_join(temp_folder(), "qdf_source_fuzz");
    (void)create_folders(folder.data);
    auto put = [&](const char* name, const char* text) {
        File f;
        const String path = path_join(folder, name);
        if (f.open(path.data, FILE_CREATE_ALWAYS) == 0) {
            String t;
            t.set(text, static_cast<int>(strlen(text)));
            (void)f.rewrite(t);
        }
        (void)f.close();
    };
    put("self.qdf", "again \\load\"self\" \\link\"x\" open");
    put("part.qdf", "\\topic\"jy=1\" \\toc\"Part\" \\index\"k\" text\n");
    return folder;
}

// Every character 7 units wide, a blank 3, kerned by one against "A",
// 13 high: layout without the platform's fonts.
class QDFFuzzFonts : public FontSource {
public:
    QDFFuzzFonts()
    {
        data.height = 13;
        data.average_char_width = 7;
        for (int i = 0; i < 256; ++i) {
            data.abc[i] = AbcWidths{i & 1 ? -1 : 0, 7, i & 2 ? -1 : 1};
            data.advance[i] = 7;
        }
        data.abc[uint8_t{' '}] = AbcWidths{0, 3, 0};
    }
    FontData* push(DeviceContext&, const FontDescriptor& f, bool) override
    {
        data.descriptor = f;
        data.loaded = true;
        return &data;
    }
    void pop(DeviceContext&) override {}
    FontData data;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    static const String folder = qdf_fuzz_folder();
    dib_pixel_limit_set(1 << 16);
    static DeviceContext dc;
    MemoryStream source;
    source.data.set(data, static_cast<int>(size));
    QDFDocument doc;
    doc.source = &source;
    doc.layout_device = &dc;
    doc.folder = folder;
    doc.load_confine = folder;
    doc.position_recording = size > 0 && (data[0] & 1);
    doc.compile_source();
    for (int i = 0; i < doc.topics.count; ++i) {
        String text;
        QDFDocument::topic_plain_text(*doc.topics.at(i), text);
    }
    static QDFFuzzFonts fonts;
    font_source_set(&fonts);
    doc.layout_width = size > 1 ? 40 + data[1] * 4 : 600;
    doc.hard_link_text.set("(p1)", 4);
    for (int i = 0; i < doc.topics.count; ++i)
        doc.topic_layout(i, size > 2 && (data[2] & 1));
    font_source_set(nullptr);
    return 0;
}
