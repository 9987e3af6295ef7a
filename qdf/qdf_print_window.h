#pragma once
// QDFPrintWindow: the print window of a help document. Beside the print
// window's margins, base font size, page-number position and format and
// the three options (contents, index, reverse order) it offers the text
// printed after each hyperlink ("Hardlink format:") and, for a document of
// more than one topic, the "Topics" check list of what to print. OK needs
// at least one checked topic.
//
// GUI thread only.

#include "dialogs/kx_print_window.h"
#include "qdf/qdf_document.h"

#include <cstdint>

namespace kx {

class CheckListControl;
class ComboboxControl;
class SpacerControl;

// The texts the hyperlink-format combobox offers.
extern const char* const QDF_HARDLINK_FORMATS[6];

// Where the print job says how far it is: each stage's text and fraction,
// also those the progress dialog's 200 ms spacing leaves unshown (tests
// watch it; null: none).
using QDFPrintProgressHook = void (*)(const char* text, double fraction);
QDFPrintProgressHook qdf_print_progress_hook_set(QDFPrintProgressHook hook);

// Divides a laid-out topic of the height (layout units) into pages of
// page_height: a line that would cross a page's last row in its lower half
// moves to the next page (cut p units above it), one that starts in the
// upper half is cut; a keep-together block (artifacts 6 and 7) that
// starts on the page moves whole to the next one, and a page that cannot
// be made so is divided once more as if there were no blocks. Each page
// walks only the artifacts that can reach its last row.
void qdf_pages_divide(const Rendition& page, int32_t height, int32_t page_height, int32_t p, Vector<int>& out);

class QDFPrintWindow : public PrintWindow {
public:
    explicit QDFPrintWindow(QDFDocument& document);

    QDFDocument* document;
    bool has_topic_list = false;
    int32_t current_topic = -1;
    String settings_path; // the viewer's settings file (8-bit path form)

    ComboboxControl* hardlink_format = nullptr;
    CheckListControl* topics = nullptr;
    SpacerControl* topics_spacer = nullptr;

    // The hyperlink row, then the topic list (or a spacer in its place).
    void layout_extra() override;
    // True when the topic's entry is checked; every topic without a list.
    bool topic_selected(int32_t topic) const;
    // The position under "Print", "WindowPosition" in the settings file.
    void position_file_exchange(bool load);
    // OK (11021) needs a checked topic: else the message, and the window
    // stays.
    bool on_ok() override;
};

} // namespace kx
