// TableControl: "Export to HTML file", the table as one HTML table element
// (no document around it) with its column widths, a bold header row and a
// row per visible row, written through a buffer of 25,000 bytes.

#include "controls/table/kx_table.h"

#include "core/string/kx_string.h"
#include "files/io/kx_file.h"
#include "files/ops/kx_file_copy.h"
#include "files/paths/kx_narrow_path.h"
#include "html/kx_html_entity.h"
#include "html/kx_text_to_html.h"
#include "system/config/kx_globals_ini.h"
#include "system/input/kx_input.h"
#include "system/process/kx_pump.h"
#include "system/shell/kx_file_dialog.h"
#include "system/time/kx_ticks.h"
#include "controls/windows/kx_message_window.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_message_box.h"
#include "window/kx_window_base.h"

#include <algorithm>
#include <string>

namespace kx {

namespace {

constexpr int k_flush_at = 25000;
constexpr uint32_t k_pump_every_ms = 25;

// The plain-text conversion's options: UTF-16 in, no document elements,
// no links made from the cells' addresses.
constexpr uint32_t k_cell_options = TEXT_TO_HTML_WIDE | TEXT_TO_HTML_NO_BODY | TEXT_TO_HTML_NO_HTML |
                                    TEXT_TO_HTML_NO_WEB_LINKS | TEXT_TO_HTML_NO_MAIL_LINKS;

bool put(MemoryStream& m, const char* text) { return m.write(text, int(std::char_traits<char>::length(text))); }

bool put(MemoryStream& m, const String& text) { return text.length <= 0 || m.write(text.data, text.length); }

std::u16string units_of(const String& s)
{
    return s.length > 1 && s.data_w() ? std::u16string(s.data_w(), size_t(s.length / 2)) : std::u16string();
}

} // namespace

bool TableControl::html_export_command()
{
    WindowBase* w = parent_get();
    if (!w)
        return false;
    String path;
    globals_ini_read_string_w("Table", "ExportHTMLFP", path);
    static const char16_t k_filter[] = u"HTML Files (*.htm;*.html)\0*.htm;*.html\0";
    String filter, extension, title;
    filter.set_w(k_filter, int(sizeof(k_filter) / 2 - 1));
    extension.set_w(u"htm", 3);
    title.set_w(u"Export To HTML File", 19);
    if (!file_dialog_w(w->hwnd, FILE_DIALOG_SAVE, path, filter, extension, title))
        return false;
    html_export_file(units_of(path));
    globals_ini_write_string_w("Table", "ExportHTMLFP", path);
    return true;
}

bool TableControl::html_export_file(const std::u16string& path)
{
    File f;
    if (f.open_w(path.c_str(), FILE_CREATE_ALWAYS | FILE_NO_READ) != 0) {
        const std::string text = std::string("Failed to create file.\r\n\r\n") + control_cstr(f.error_text);
        message_box("Export Table To HTML", text.c_str(), MESSAGE_BOX_ERROR, parent_get(), message_stock_icon("Export"));
        return false;
    }
    bool written = html_write(f);
    std::string error = control_cstr(f.error_text);
    if (!f.close())
        written = false;
    if (error.empty())
        error = control_cstr(f.error_text);
    if (!written) {
        // A full disk or a lost device: the half file goes and the user
        // hears that the export failed.
        (void)file_remove_w(path.c_str(), 0);
        const std::string text = "The export failed.\r\n\r\n" + error;
        message_box("Export Table To HTML", text.c_str(), MESSAGE_BOX_ERROR, parent_get(), message_stock_icon("Export"));
        return false;
    }
    if (const auto report = dialog_slots().export_report) {
        String wide;
        wide.set_w(path.data(), int(path.size()));
        report(parent_get(), wide, u"Export Table To HTML", u"The export was successful.", message_stock_icon("Export"));
    }
    return true;
}

bool TableControl::html_write(Writer& w)
{
    WindowBase* window = parent_get();
    // A window the user can still reach shows that it works: a busy
    // animation in a square in the middle of its content area.
    WindowAnimation* busy = nullptr;
    const DialogSlots& slots = dialog_slots();
    if (window && window->hwnd && window->modal_topmost_get() == window && slots.busy_animation_start) {
        const Rect area = window->content_rect_get();
        const int side = std::min(area.right - area.left, area.bottom - area.top) / 3;
        if (side > 0) {
            const int x = (area.left + area.right - side) / 2;
            const int y = (area.top + area.bottom - side) / 2;
            busy = slots.busy_animation_start(window, Rect(x, y, x + side, y + side));
        }
    }
    wait_cursor_push();
    if (cell_editor)
        cell_edit_commit();
    MemoryStream m;
    bool ok = true;
    auto flush = [&]() {
        if (m.data.length > 0 && !w.write(m.data.data, m.data.length))
            ok = false;
        m.reset();
    };
    char line[160];
    std::snprintf(line, sizeof line,
                  "<table width=\"100%%\" cellpadding=%d cellspacing=0 rules=%s border=2 frame=box align=center", 2,
                  "all");
    put(m, line);
    put(m, ">\r\n");
    for (int c = 0; c < column_count(); ++c) {
        std::snprintf(line, sizeof line, "<col width=\"%d*\">\r\n", int(columns[size_t(c)].width));
        put(m, line);
    }
    put(m, "<thead style=\"font-weight: bold; font-size: 1.1em\"><tr>\r\n");
    String html;
    for (int c = 0; c < column_count(); ++c) {
        // Titles may come from an imported file: every markup character is
        // escaped, not only those beyond the 8-bit range.
        const std::u16string title = column_title_wide(c);
        html.clear();
        text_to_html_basic(html, title.c_str(), int(title.size()), 0);
        put(m, "<td>");
        put(m, html);
        put(m, "</td>\r\n");
    }
    put(m, "</tr></thead>\r\n");
    uint32_t last_pump = tick_count();
    std::u16string cell;
    for (int r = 0; r < row_count() && ok; ++r) {
        if (rows[size_t(r)]->hidden)
            continue;
        put(m, "<tr>\r\n");
        for (int c = 0; c < column_count(); ++c) {
            // A password never leaves the table in the clear.
            if (columns[size_t(c)].flags & TABLE_COLUMN_PASSWORD)
                cell.clear();
            else
                cell_text_get_wide(cell, r, c);
            html.clear();
            if (!cell.empty()) {
                html.set_w(cell.data(), int(cell.size()));
                text_to_html(html, k_cell_options);
            }
            put(m, "<td>");
            put(m, html);
            put(m, "</td>\r\n");
        }
        put(m, "</tr>\r\n");
        if (m.data.length >= k_flush_at)
            flush();
        if (window && tick_count() - last_pump > k_pump_every_ms) {
            messages_pump();
            last_pump = tick_count();
        }
    }
    put(m, "</table>\r\n");
    flush();
    if (busy && slots.busy_animation_stop)
        slots.busy_animation_stop(busy);
    wait_cursor_pop();
    return ok;
}

} // namespace kx
