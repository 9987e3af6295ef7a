// Fuzz target of the editbox's search and statistics: outside text (lone
// CR, LF, NUL, lone surrogates, whatever was pasted or received) in 8-bit
// or UTF-16 storage, searched for an outside pattern in every mode and
// direction, with and without the search across lines, through Search
// Again and find; then the same text handed to the statistics window as a
// report.
// After each search the field must hold: the caret and anchor inside the
// text; a found occurrence selected inside it; the text changed only by
// the line-break form. The report must give at most one row a line.

#include "controls/edit/kx_editbox.h"
#include "controls/edit/kx_search_options.h"
#include "fuzz/controls_world.h"
#include "controls/windows/kx_message_window.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_message_box.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace kx;

namespace {

WindowBase* g_window = nullptr;
int32_t g_lines = 0;

[[noreturn]] void fail(const char* why)
{
    std::fprintf(stderr, "edit_search_fuzz: %s\n", why);
    std::abort();
}

int quiet_box(const MessageBoxRequest&) { return 0; }

int table_check(const TableReportRequest& r)
{
    if (r.row_count < 0 || r.row_count > g_lines || r.cells.size() != size_t(r.row_count) * 2)
        fail("report rows");
    return 0;
}

void check_field(Editbox& e)
{
    if (e.caret < 0 || e.caret > e.length())
        fail("caret outside the text");
    if (e.selection_anchor_get() > e.length())
        fail("anchor outside the text");
}

// Without its line breaks the text must be the same.
std::u16string breakless(const std::u16string& u)
{
    std::u16string out;
    for (char16_t c : u)
        if (c != u'\r' && c != u'\n')
            out.push_back(c);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_window = fuzz_controls::world_start();
    message_box_hook_set(quiet_box);
    // The search's questions and closing notices are message windows:
    // each is answered as it shows, as no one sits at a fuzz run.
    MessageWindow::shown_hook_set([](MessageWindow& m) {
        if (m.hwnd)
            m.answer(-1);
    });
    DialogSlots slots;
    slots.table_report = table_check;
    dialog_slots_set(slots);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > 4096)
        return 0;
    const uint8_t setup = data[0];
    const uint8_t mode = data[1];
    const size_t pattern_bytes = data[2] % 24;
    const uint8_t at = data[3];
    data += 4;
    size -= 4;
    if (pattern_bytes > size)
        return 0;
    const bool wide = setup & 1;
    Editbox e;
    if (wide)
        e.wide_set();
    e.multiline_set(setup & 2);
    if (setup & 4)
        e.options2 |= EDIT2_KEEP_LINE_BREAKS;
    e.parent_set(g_window);
    e.rect_set(Rect(0, 0, 299, 99));
    e.shown_set(true);
    std::u16string text;
    for (size_t i = pattern_bytes; i + (wide ? 1 : 0) < size; i += wide ? 2 : 1)
        text.push_back(wide ? char16_t(data[i] | (data[i + 1] << 8)) : char16_t(data[i]));
    if (wide) {
        e.text_set_w_n(text.data(), int32_t(text.size()));
    } else {
        std::string b(text.begin(), text.end());
        e.text_set(b.c_str());
    }
    e.caret_move(at % (e.length() + 1), true);

    SearchOptions& shared = search_global();
    shared.clear();
    shared.advanced_mode = mode % 5;
    shared.direction = (mode >> 3) % 4;
    shared.case_sensitive = (mode >> 5) & 1;
    shared.whole_word = (mode >> 6) & 1;
    shared.pattern_multiline = (setup >> 3) & 1;
    std::u16string pattern;
    for (size_t i = 0; i < pattern_bytes; ++i)
        pattern.push_back(char16_t(data[i] | ((setup & 0x10) ? 0xD800 : 0)));
    if (setup & 0x20) {
        shared.pattern_set_w(pattern.data(), int32_t(pattern.size()));
    } else {
        shared.is_wide = 0;
        std::string b(pattern.begin(), pattern.end());
        String s;
        s.set(b.data(), int(b.size()));
        shared.pattern_assign(s);
    }
    const std::u16string before = breakless(e.units_get());
    for (int round = 0; round < 3; ++round) {
        e.search_again(round == 1);
        check_field(e);
        if (breakless(e.units_get()) != before)
            fail("the search changed more than the line breaks");
    }
    if (!pattern.empty()) {
        std::u16string w = pattern;
        w.push_back(0);
        const bool found = e.find_w(w.c_str());
        check_field(e);
        if (found && (!e.has_ordinary_selection() || e.selection_end() > e.length()))
            fail("a found text is not selected");
    }

    // The text as a report: one row a line at most.
    String report;
    report.set_w(text.data(), int(text.size()));
    g_lines = 1;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == u'\r' || text[i] == u'\n')
            ++g_lines;
    e.statistics_show(report, nullptr);
    e.window_detach();
    return 0;
}
