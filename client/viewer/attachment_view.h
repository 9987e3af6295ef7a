#pragma once
// What the attachment viewer shows of one attachment, without a window:
// its kind, its group's caption (with the picture's facts and the warning
// when the bytes are another kind of picture than the name says), the
// zoom steps, the HTML of its content, and the pages of a PDF rendered to
// pictures.
//
// Nothing of an attachment is ever run. A PDF is drawn by poppler's
// pdftoppm in a child process started from an argument array, under a
// time limit that ends it when it hangs; its pages are written into the
// private temporary folder.
//
// GUI-thread code, but nothing here touches a window.

#include "core/string/kx_string.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {

enum AttachmentViewKind : int32_t {
    ATTACHMENT_VIEW_OTHER = 1,
    ATTACHMENT_VIEW_HTML = 2,
    ATTACHMENT_VIEW_IMAGE = 3,
    ATTACHMENT_VIEW_MESSAGE = 4,
    ATTACHMENT_VIEW_RTF = 5,
    ATTACHMENT_VIEW_CSV = 6,
};

// The kind by the type ("image"), subtype and the name's extension
// (lower-case, without its dot).
int32_t attachment_view_kind(const std::string& type, const std::string& subtype, const std::string& extension);

// "Attachment #%d\r\nFilename: %s\r\nSize: %s".
std::u16string attachment_view_caption(int row, const std::u16string& name, int64_t size);

// The facts of a picture: its size and depth, its frames (a GIF), the kind
// its bytes show and whether that differs from the extension's.
struct PictureFacts {
    bool known = false;
    int width = 0, height = 0, bits = 0;
    int frames = 0;
    int detected_kind = 0;
    bool mismatch = false;
};
PictureFacts picture_facts(const kx::String& bytes, const std::string& extension);
// The caption's additions: dimensions, bits, frames and the warning.
std::u16string picture_caption_extra(const PictureFacts& facts);

// The zoom step: the width times 1.16 (enlarge) or 0.862, rounded, kept
// between 10 and the largest width.
int attachment_zoom_width(int width, bool enlarge, int largest);
// The first width of a picture: its own, at most 3 x the monitor's width x
// width / (4 x height).
int attachment_initial_width(int width, int height, int monitor_width);

// A CSV or TSV attachment's rows, its text read in the section's charset.
std::vector<std::vector<std::u16string>> attachment_csv_rows(const kx::String& bytes, const std::string& charset,
                                                             bool tabs);

// The pages of a PDF drawn by pdftoppm: at most max_pages PNG files in the
// folder (UTF-8 paths), or an empty list when the program failed, was not
// there or ran past timeout_ms (then it is ended).
std::vector<std::string> pdf_pages_render(const kx::String& bytes, const std::string& folder, int max_pages,
                                          uint32_t timeout_ms);
// The HTML that shows rendered pages (file names relative to their
// folder), or the failure text when there are none.
std::string pdf_pages_html(const std::vector<std::string>& pages);

} // namespace ostrel
