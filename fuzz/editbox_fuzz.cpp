// Fuzz target of the editbox: random inserts, pastes of outside clipboard
// text (invalid UTF-8, lone surrogates, NUL, CR-only breaks), typing,
// deletes, caret moves and random selections, ordinary and rectangular, in
// 8-bit and UTF-16 storage, single-line, multi-line and masked; outside
// bytes set by their byte-order mark or opened as a file, the context
// menu's own commands and the menu built for each state. After each step
// the field's invariants must hold: the caret inside the text and never
// between the two units of a surrogate pair, no line break in a
// single-line field, no CR in a multi-line field that converts breaks, the
// limit held, a masked text as long as its mask, an anchor inside the text.

#include "controls/edit/kx_editbox.h"
#include "fuzz/controls_world.h"
#include "controls/kx_controls.h"
#include "core/text/kx_char.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_clipboard.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/report/kx_crash.h"
#include "window/kx_framework.h"
#include "window/kx_menu.h"
#include "window/kx_window_base.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

using namespace kx;

namespace {

WindowBase* g_window = nullptr;

struct FuzzBytes {
    const uint8_t* p;
    size_t n;
    size_t i = 0;
    bool more() const { return i < n; }
    uint8_t byte() { return i < n ? p[i++] : 0; }
    uint16_t unit() { return uint16_t(byte() | (byte() << 8)); }
};

const uint8_t* g_input = nullptr;
size_t g_input_size = 0;

// A broken invariant: the reason and the input (the program's fault
// handling stands between a trap and libFuzzer, so the input is written
// here), then the trap.
[[noreturn]] void fail(const char* why)
{
    std::fprintf(stderr, "editbox invariant broken: %s\n", why);
    if (FILE* f = std::fopen("editbox_fuzz-failure.bin", "wb")) {
        std::fwrite(g_input, 1, g_input_size, f);
        std::fclose(f);
    }
    __builtin_trap();
}

bool high(int32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool low(int32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

void check(Editbox& e, bool keep_breaks)
{
    const int32_t len = e.length();
    if (e.caret < 0 || e.caret > len)
        fail("caret outside the text");
    if (e.wide() && e.caret > 0 && e.caret < len && high(e.unit_at(e.caret - 1)) && low(e.unit_at(e.caret)))
        fail("caret inside a surrogate pair");
    if (len > e.limit)
        fail("text beyond the limit");
    if (e.masked() && len != e.format.count())
        fail("masked text of another length than its mask");
    if ((e.select_mode == 1 || e.select_mode == 2) && (e.anchor < -1 || e.anchor > len))
        fail("anchor outside the text");
    if (!e.multiline() || !keep_breaks) {
        for (int32_t i = 0; i < len; ++i) {
            const int32_t u = e.unit_at(i);
            if (u == '\r' || (u == '\n' && !e.multiline()))
                fail("a line break the field does not hold");
        }
    }
}

EditboxFormat number_mask()
{
    EditboxFormat f;
    f.add_sign();
    for (int i = 0; i < 6; ++i) {
        f.add_placeholder('#');
        if (i == 2)
            f.add_literal(',', true);
    }
    f.decimal_index = f.count();
    f.add_literal('.', false);
    for (int i = 0; i < 3; ++i)
        f.add_placeholder('0');
    return f;
}

} // namespace

// The world starts once, before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_window = fuzz_controls::world_start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    g_input = data;
    g_input_size = size;
    FuzzBytes r{data, size};
    const uint8_t setup = r.byte();
    Editbox e;
    const bool wide = setup & 1;
    const bool multi = setup & 2;
    const bool masked = (setup & 0x30) == 0x30;
    const bool keep_breaks = setup & 4;
    if (wide)
        e.wide_set();
    e.multiline_set(multi);
    if (keep_breaks)
        e.options2 |= EDIT2_KEEP_LINE_BREAKS;
    if (setup & 8)
        e.options |= EDIT_LOWER;
    // A mask's text is as long as the mask: a shorter limit would be a
    // field built wrong, not an input.
    if ((setup & 0x40) && !masked)
        e.limit_set(r.byte());
    if (setup & 0x80)
        e.number_mode_set(1 + r.byte() % 7);
    if (masked)
        e.format_set(number_mask());
    e.parent_set(g_window);
    e.rect_set(Rect(0, 0, 299, 99));
    e.shown_set(true);
    check(e, keep_breaks);

    while (r.more()) {
        const uint8_t op = r.byte();
        switch (op % 16) {
        case 0:
        case 1: { // an insert of random units or bytes
            const size_t n = r.byte() % 24;
            if (op & 0x10) {
                std::u16string u;
                for (size_t k = 0; k < n && r.more(); ++k)
                    u.push_back(char16_t(r.unit()));
                e.text_insert(u.data(), int32_t(u.size()), INSERT_WIDE, r.byte() % 3);
            } else {
                std::string b;
                for (size_t k = 0; k < n && r.more(); ++k)
                    b.push_back(char(r.byte()));
                e.text_insert(b.data(), int32_t(b.size()), 0, r.byte() % 3);
            }
            break;
        }
        case 2: { // outside text through the clipboard
            const size_t n = r.byte() % 32;
            String s;
            if (op & 0x10) {
                std::u16string u;
                for (size_t k = 0; k < n && r.more(); ++k)
                    u.push_back(char16_t(r.unit()));
                s.set_w(u.data(), int(u.size()));
                clipboard_set_text_w(s);
            } else {
                std::string b;
                for (size_t k = 0; k < n && r.more(); ++k)
                    b.push_back(char(r.byte()));
                s.set(b.data(), int(b.size()));
                clipboard_set_text(s);
            }
            e.paste();
            break;
        }
        case 3:
            e.char_type(r.unit());
            break;
        case 4:
            e.char_type(r.byte());
            break;
        case 5:
            e.char_delete(op & 0x10);
            break;
        case 6:
            e.selection_set(int32_t(r.byte()) - 8, int32_t(r.byte()) - 8);
            break;
        case 7: {
            const int32_t lh = 1 + r.byte() % 40;
            e.block_select(Point{r.byte(), r.byte() * lh / 16}, Point{r.byte(), r.byte() * lh / 16});
            break;
        }
        case 8: {
            const uint32_t flags = r.byte() & 0x7;
            switch (r.byte() % 10) {
            case 0: e.caret_left(flags); break;
            case 1: e.caret_right(flags); break;
            case 2: e.caret_up(flags); break;
            case 3: e.caret_down(flags); break;
            case 4: e.caret_home(flags); break;
            case 5: e.caret_end(flags); break;
            case 6: e.word_left(flags); break;
            case 7: e.word_right(flags); break;
            case 8: e.caret_to_start(flags); break;
            default: e.caret_to_text_end(flags); break;
            }
            break;
        }
        case 9:
            e.range_delete(int32_t(r.byte()) - 4, int32_t(r.byte()) - 4);
            break;
        case 10:
            e.selection_delete();
            break;
        case 11:
            e.clipboard_copy(r.byte() & 0x3F);
            break;
        case 12:
            e.cut();
            break;
        case 13:
            if (op & 0x10)
                e.line_delete();
            else if (op & 0x20)
                e.word_delete_left();
            else
                e.word_delete_right();
            break;
        case 14: {
            e.caret_move(int32_t(r.byte()) - 4, op & 0x10);
            // The link around the caret or in the selection, the cursor
            // report and the bookmark read the outside text too.
            String found;
            (void)e.hyperlink_get(found, 0);
            (void)e.cursor_report(found);
            if (op & 0x20)
                (void)e.bookmark_set();
            else
                (void)e.bookmark_return();
            break;
        }
        default:
            if ((op & 0xC0) == 0xC0 && !masked) {
                // Outside bytes by their byte-order mark (a file's text),
                // or in place of the selection.
                const size_t n = r.byte() % 48;
                std::string b;
                for (size_t k = 0; k < n && r.more(); ++k)
                    b.push_back(char(r.byte()));
                String s;
                s.set(b.data(), int(b.size()));
                // A program's whole-text set is not held to the typing limit.
                if ((op & 0x20) && e.limit == 0x7FFFFFFF) {
                    e.text_set_from_string(s);
                    // The field's rules may have changed it: only compared.
                    (void)e.text_equals_string(s);
                    // UTF-16 text leaves the caret for the editbox's check.
                    e.caret_revalidate();
                } else {
                    e.selection_replace(b.c_str());
                }
            } else if ((op & 0xC0) == 0x80 && !masked) {
                // The menu's own commands, and the menu built for the state.
                static const int commands[] = {11006, 11132, 11184, 11222, 11227, 11343, 11346, 11447, 16018};
                e.menu_command(commands[r.byte() % (sizeof commands / sizeof commands[0])]);
                Menu m;
                e.context_menu_build(m, 1, Point{0, 0});
            } else if ((op & 0xF0) == 0x70 && !masked) {
                // A dropped or opened file's bytes, by their byte-order mark,
                // in the stored form: at the caret, or as the whole text.
                const size_t n = r.byte() % 48;
                static const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                                                "/editbox_fuzz_file." + std::to_string(getpid());
                if (FILE* f = std::fopen(path.c_str(), "wb")) {
                    for (size_t k = 0; k < n && r.more(); ++k)
                        std::fputc(r.byte(), f);
                    std::fclose(f);
                    String w;
                    w.set_widened(path.c_str());
                    (void)e.file_open(w, Editbox::FILE_OPEN_SILENT | (op & 0x6));
                    e.caret_revalidate();
                }
            } else if (op & 0x10) {
                e.select_all(op & 0x20);
            } else {
                e.text_append("x\r\ny", op & 0x3);
            }
            break;
        }
        check(e, keep_breaks);
    }
    e.parent_set(nullptr);
    return 0;
}
