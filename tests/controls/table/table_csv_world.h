#pragma once
// The CSV cases' world: a table on its window with fake dialog windows that
// write down what they were asked and answer as the case says, message
// boxes caught, files in a folder of the case's own and python3's csv
// module as the outside reader and writer.

#include "tests/controls/table/table_world.h"
#include "tests/message/python_pipe.h"
#include "tests/support/test_world.h"

#include "core/text/kx_codepage.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_message_box.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace kx {
namespace table_csv_world {

struct Fakes {
    std::vector<std::string> boxes; // "title|text"
    // The export dialog: how it answers.
    bool export_ok = true;
    int export_encoding = 0;
    bool export_titles = true;
    bool export_selected = false;
    std::vector<int> export_unchecked; // positions in the list left unchecked
    TableExportRequest last_export;
    int export_asked = 0;
    // The character-set question.
    int charset_asked = 0;
    bool charset_ok = true;
    int charset_code_page = 0; // 0: the default character set
    // The mode question.
    int mode_asked = 0;
    bool mode_ok = true;
    int mode_choice = 0;
    // The mapping window: one answer a call, cancelled when none is left.
    std::vector<std::vector<int32_t>> map_answers;
    std::vector<bool> map_delete;
    int map_asked = 0;
    CsvColumnMapRequest last_map;
    // The progress: cancelled at step cancel_at (0 never).
    int progress_opened = 0, progress_closed = 0, steps = 0, cancel_at = 0;
    // The report.
    std::string report;
    // The icon each window and box was given, in the order they came:
    // "export dialog", "charset", "mode", "map", "progress", "report" and
    // "box" with the icon.
    std::vector<std::pair<std::string, const Icon*>> icons;
    // The busy animations started (their squares) and stopped.
    std::vector<Rect> busy_squares;
    int busy_stopped = 0;
};

inline Fakes* g_fakes = nullptr;

inline bool export_fake(TableExportRequest& rq)
{
    Fakes& f = *g_fakes;
    ++f.export_asked;
    f.last_export = rq;
    f.icons.emplace_back("export dialog", rq.icon);
    if (!f.export_ok)
        return false;
    for (int i : f.export_unchecked)
        if (i >= 0 && size_t(i) < rq.checked.size())
            rq.checked[size_t(i)] = 0;
    rq.encoding = f.export_encoding;
    rq.titles = f.export_titles;
    rq.selected_rows = f.export_selected;
    return true;
}

inline bool charset_fake(CsvCharsetRequest& rq)
{
    Fakes& f = *g_fakes;
    ++f.charset_asked;
    f.icons.emplace_back("charset", rq.icon);
    if (!f.charset_ok)
        return false;
    rq.alternate = f.charset_code_page != 0;
    rq.code_page = f.charset_code_page;
    return true;
}

inline bool mode_fake(OptionChoiceRequest& rq)
{
    Fakes& f = *g_fakes;
    ++f.mode_asked;
    f.icons.emplace_back("mode", rq.icon);
    rq.choice = f.mode_choice;
    return f.mode_ok;
}

inline bool map_fake(CsvColumnMapRequest& rq)
{
    Fakes& f = *g_fakes;
    ++f.map_asked;
    f.last_map = rq;
    f.icons.emplace_back("map", rq.icon);
    if (f.map_answers.empty())
        return false;
    rq.mapping = f.map_answers.front();
    f.map_answers.erase(f.map_answers.begin());
    rq.delete_rows = !f.map_delete.empty() && f.map_delete.front();
    if (!f.map_delete.empty())
        f.map_delete.erase(f.map_delete.begin());
    return true;
}

inline void progress_open_fake(WindowBase*, const char*, const char*, Icon* icon)
{
    ++g_fakes->progress_opened;
    g_fakes->icons.emplace_back("progress", icon);
}
inline bool progress_step_fake(int64_t, int64_t)
{
    ++g_fakes->steps;
    return g_fakes->cancel_at == 0 || g_fakes->steps < g_fakes->cancel_at;
}
inline void progress_close_fake() { ++g_fakes->progress_closed; }

inline void report_fake(WindowBase*, const String&, const char16_t* title, const char16_t* message, Icon* icon)
{
    g_fakes->icons.emplace_back("report", icon);
    std::string t, m;
    for (const char16_t* p = title; p && *p; ++p)
        t += char(*p);
    for (const char16_t* p = message; p && *p; ++p)
        m += char(*p);
    g_fakes->report = t + "|" + m;
}

// A stand-in animation: the table only hands it back.
inline WindowAnimation* g_busy_handle = reinterpret_cast<WindowAnimation*>(uintptr_t(0x1000));
inline WindowAnimation* busy_start_fake(WindowBase*, const Rect& square)
{
    g_fakes->busy_squares.push_back(square);
    return g_busy_handle;
}
inline void busy_stop_fake(WindowAnimation* a)
{
    if (a == g_busy_handle)
        ++g_fakes->busy_stopped;
}

inline int box_fake(const MessageBoxRequest& rq)
{
    g_fakes->boxes.push_back(std::string(rq.title ? rq.title : "") + "|" + (rq.text ? rq.text : ""));
    g_fakes->icons.emplace_back("box", rq.icon);
    return 1;
}

inline std::string file_read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void file_write(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

inline std::u16string u16(const std::string& utf8)
{
    String in, out;
    in.set(utf8.data(), int(utf8.size()));
    string_to_wide(in, out, CP_UTF8_CODEPAGE);
    return std::u16string(out.data_w() ? out.data_w() : u"", size_t(out.length / 2));
}

inline std::string utf8(const std::u16string& w)
{
    String out;
    wide_to_multibyte(w.data(), int(w.size()), out, CP_UTF8_CODEPAGE, nullptr, 0);
    return std::string(out.data ? out.data : "", size_t(out.length));
}

class CsvTest : public table_world::TableTest {
public:
    Fakes fakes;
    DialogSlots previous_slots;
    MessageBoxHook previous_box = nullptr;
    std::string folder;

    void SetUp() override
    {
        TableTest::SetUp();
        g_fakes = &fakes;
        DialogSlots slots;
        slots.table_export_dialog = export_fake;
        slots.csv_charset_dialog = charset_fake;
        slots.option_choice = mode_fake;
        slots.csv_column_map = map_fake;
        slots.progress_open = progress_open_fake;
        slots.progress_step = progress_step_fake;
        slots.progress_close = progress_close_fake;
        slots.export_report = report_fake;
        slots.busy_animation_start = busy_start_fake;
        slots.busy_animation_stop = busy_stop_fake;
        previous_slots = dialog_slots_set(slots);
        previous_box = message_box_hook_set(box_fake);
        folder = test_world::temp_folder("csv-");
        attach();
        t.table_flags |= 0x10000000; // no editor opens over a cell
        t.relayout(0);
        t.rect_set(Rect(0, 0, 499, 799));
        t.shown_set(true);
        t.layout();
    }
    void TearDown() override
    {
        dialog_slots_set(previous_slots);
        message_box_hook_set(previous_box);
        g_fakes = nullptr;
        TableTest::TearDown();
    }
    std::string path(const char* name) { return folder + "/" + name; }
    std::u16string wpath(const char* name) { return u16(path(name)); }
    // The table's text cells as "a,b;c,d" (UTF-8), in storage order.
    std::string cells()
    {
        std::string out;
        for (int r = 0; r < t.row_count(); ++r) {
            if (r)
                out += ';';
            for (int c = 0; c < t.column_count(); ++c) {
                std::u16string s;
                out += (c ? "," : "") + utf8(t.cell_text_get_wide(s, r, c));
            }
        }
        return out;
    }
    // Balanced on every way out of an import.
    void expect_balanced()
    {
        EXPECT_EQ(t.paint_suspended, 0);
        EXPECT_EQ(t.notify_enabled, 1);
    }
};

} // namespace table_csv_world
} // namespace kx
