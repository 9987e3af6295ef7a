// The editbox's statistics window: a report of "name:<tab>value" lines
// shown as a two-column table, and the whole report copied to the
// clipboard when the window ends through "Copy".

#include "controls/edit/kx_editbox.h"

#include "system/clipboard/kx_clipboard.h"
#include "system/config/kx_config.h"
#include "window/kx_dialog_slots.h"

#include <string>
#include <vector>

namespace kx {

namespace {

constexpr int32_t COMMAND_STATISTICS = 11380;
constexpr int32_t COMMAND_COPY_REPORT = 11021;
constexpr int32_t COMMAND_CLOSE_REPORT = 11022;
// The window's result when it ends through "Copy".
constexpr int WINDOW_RESULT_COPY = 1;

// The report's lines (a break is CR, LF or CR LF) split at their first tab
// into a name, less one trailing ':', and a value; a line without a tab is
// a heading or blank and gives no row.
void report_rows(const char16_t* text, size_t n, std::vector<std::u16string>& cells, int32_t& rows)
{
    rows = 0;
    size_t i = 0;
    while (i <= n) {
        size_t end = i;
        while (end < n && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        const std::u16string line(text + i, end - i);
        const size_t tab = line.find(u'\t');
        if (tab != std::u16string::npos) {
            std::u16string name = line.substr(0, tab);
            if (!name.empty() && name.back() == u':')
                name.pop_back();
            cells.push_back(std::move(name));
            cells.push_back(line.substr(tab + 1));
            ++rows;
        }
        if (end >= n)
            break;
        i = end + (text[end] == u'\r' && end + 1 < n && text[end + 1] == u'\n' ? 2 : 1);
    }
}

} // namespace

void Editbox::statistics_show(const String& report, const char16_t* title)
{
    const size_t units = report.length > 0 && report.data ? size_t(report.length / 2) : 0;
    if (units == 0)
        return;
    TableReportRequest request;
    request.owner = parent_get();
    request.title = title ? title : u"Editbox Statistics";
    request.frame_style = 1;
    request.icon_command = COMMAND_STATISTICS;
    request.width = 104.0;
    request.height = 31.0;
    // Opens with window style 63 rather than 0x2003F.
    request.window_flags = 0x2;
    request.state_file = globals_ini_path();
    request.state_key = "EditboxStats";
    request.columns = {{u"Statistic", 0x100, 3.5}, {u"Value", 0x20100, 3.5}};
    request.sort_column = 0;
    request.sort_direction = 1;
    request.menu_button = true;
    request.buttons = {{u"Copy", COMMAND_COPY_REPORT, u"Copy the report text to the clipboard.", "copy"},
                       {u"Close", COMMAND_CLOSE_REPORT, nullptr, "close"}};
    report_rows(report.data_w(), units, request.cells, request.row_count);
    request.run_argument = 4;
    const auto window = dialog_slots().table_report;
    if (!window)
        return;
    if (window(request) != WINDOW_RESULT_COPY)
        return;
    // The report as it was given, headings and line breaks with it.
    String copy;
    copy.set_w(report.data_w(), int(units));
    (void)clipboard_set_text_w(copy);
}

void Editbox::cursor_report_show()
{
    String report;
    (void)cursor_report(report);
    statistics_show(report, nullptr);
}

} // namespace kx
