#pragma once
// The "Clipboard Inspector" tool window: every format on the clipboard,
// in a list by name, and the contents of the selected one in a viewer
// that suits it (text, rich text, a picture with its size and average
// colour, a table for CSV and SYLK data, a hex view for anything else).
// It follows the clipboard by itself: a burst of changes gives one refresh,
// one second after the last. It only reads the clipboard.
//
// Formats the desktop's programs offer reach it as the clipboard maps
// their X11 targets (UTF8_STRING and text/plain as CF_UNICODETEXT,
// image/png and image/bmp as CF_DIB, text/html as "HTML Format",
// text/rtf as "Rich Text Format", text/csv as "Csv", text/uri-list as
// CF_HDROP, a name the program registered as that format).
//
// Pictures come from other programs: their bytes are kept only when the
// header agrees with them (size, depth, colour table, rows inside the
// bytes); anything else is an empty picture.
//
// GUI thread only.

#include "controls/edit/kx_editbox.h"
#include "controls/kx_button.h"
#include "controls/kx_clip_view.h"
#include "controls/kx_image_control.h"
#include "controls/kx_splitter.h"
#include "controls/kx_text_control.h"
#include "controls/list/kx_listbox.h"
#include "controls/table/kx_table.h"
#include "controls/windows/kx_rich_edit.h"
#include "draw/image/kx_dib.h"
#include "window/kx_window_base.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kx {

constexpr int32_t CLIPBOARD_INSPECTOR_REFRESH = 11138; // the command and the debounce timer
constexpr uint32_t CLIPBOARD_INSPECTOR_DELAY_MS = 1000;
constexpr double CLIPBOARD_ZOOM_MIN = 0.1;
constexpr double CLIPBOARD_ZOOM_MAX = 100.0;

// The viewers.
enum class ClipboardViewer { text, image, rich, table, raw };

// The format to select among those present: the remembered one (-1 none),
// CF_DIB, "Csv", CF_HDROP, "Rich Text Format", "HTML Format", "XML
// Spreadsheet", CF_UNICODETEXT, CF_TEXT, else the first; -1 for none.
int64_t clipboard_inspector_pick(const std::vector<uint32_t>& present, int64_t remembered);
// The CF_LOCALE lines of a locale id (8-bit, CR LF after each).
std::string clipboard_locale_text(uint32_t locale);
// A picture's bytes as the clipboard hands them over: kept when its header
// agrees with them, else the picture is emptied. True when kept.
bool clipboard_picture_take(DIB& picture, String& bytes);

class ClipboardPictureControl : public ImageControl {
public:
    DIB* dib = nullptr; // the window's
    DIB* picture_dib_get() override { return dib && !dib->is_empty() ? dib : nullptr; }
};

class ClipboardInspectorWindow : public WindowBase, public ListboxWindowHooks {
public:
    ClipboardInspectorWindow();
    ~ClipboardInspectorWindow() override;

    double zoom = 1.0;
    bool showing_guard = false;
    bool listing_guard = false;
    bool refreshing_guard = false;
    uint32_t format_rtf = 0, format_csv = 0, format_html = 0, format_xml_spreadsheet = 0;
    Listbox format_list;
    SplitterControl splitter;
    Editbox text_view;
    RichEditControl rich_view;
    ClipboardPictureControl image_view;
    std::unique_ptr<DIB> picture;
    ClipboardViewControl raw_view;
    TableControl table_view;
    // The picture's "Size:" and "Average color:" lines.
    TextControl size_text;
    TextControl colour_text;
    std::unique_ptr<ButtonControl> refresh_button; // only without a listener
    int32_t refreshes = 0;                         // tests: how often refresh ran

    // Sets the parent and the style, refreshes and runs the loop.
    using WindowBase::run;
    void run(WindowBase* parent);
    void refresh() override;
    void formats_list();
    void contents_show();
    // The selected format's id, -1 for none.
    int64_t selected_format() const;
    ClipboardViewer viewer_of(int64_t format) const;
    // One wheel step on the picture: up adds 0.1, down takes 0.1, within
    // [0.1, 100]; true when the zoom changed.
    bool zoom_step(bool up);
    // The text the text viewer holds (UTF-16 units) (tests).
    std::u16string text_shown();
    void state_exchange(bool load);

    // ===== Window operations =====
    using WindowBase::state_exchange;
    void on_clipboard_update() override;
    void command(int32_t id) override;
    void layout() override;
    void on_create() override;
    void on_closing() override;
    void wheel(Point screen, double lines) override;
    void on_timer(int32_t id) override;
    bool key_hook(int32_t key, uint32_t modifiers) override;
    bool list_changed(Listbox* list, int32_t code) override;

private:
    void selection_apply();
    void picture_info_update();
    void text_show_wide(const String& units);
    void text_show_narrow(const String& bytes);
    bool in_right_pane(Point screen);
};

void clipboard_inspector_show(WindowBase* parent);

} // namespace kx
