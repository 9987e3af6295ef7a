// The print preview headless on a 12-page text job printed by the PDF file
// printer: the page field and its ends, the zoom's ends that change and
// repaint nothing, Zoom In held down on the test clock, typing in the
// fields, dragging the page, the range dialog's three refusals, Print
// Page and a range read back with pdfinfo and pdftotext, the stored
// settings clamped; the picture's form without page items; the editbox's
// and the tree's print through the print window's "Print Preview", and
// the picture's preview left without printing bringing the options back.

#include "dialogs/kx_print_preview.h"

#include "controls/edit/kx_editbox.h"
#include "controls/kx_check_box.h"
#include "controls/bars/kx_toolbar.h"
#include "controls/tree/kx_tree.h"
#include "dialogs/kx_print_window.h"
#include "dialogs/kx_print_windows.h"
#include "draw/image/kx_dib.h"
#include "draw/kx_device_context.h"
#include "draw/kx_printing.h"
#include "draw/kx_text_layout.h"
#include "platform/gdi/pf_gdi_print.h"
#include "platform/win/pf_win_mouse.h"
#include "platform/shell/pf_shell_dialogs.h"
#include "system/config/kx_globals_ini.h"
#include "tests/dialogs/prompt_world.h"
#include "tests/support/pixel_golden.h"
#include "tests/support/test_world.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_icon.h"
#include "window/kx_window_input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <functional>
#include <string>

namespace kx {
namespace {

using namespace prompt_world;

// Works modal preview windows from inside: the shown hook runs once a window is up, uses its
// commands, keys and fields, and in some cases posts the command that ends it. The base fixture
// measures how many lines fit on a page and builds a text to match, so page checks hold for
// whatever font is in use. The derived fixture fills the dialog slots with the print windows and
// answers the file picker with a fixed path, so that whole print calls run unattended and leave a
// PDF. Poppler's command line tools then read that PDF back.
std::string command_output(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    char buf[4096];
    size_t n;
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    if (p)
        pclose(p);
    return out;
}

// Takes the number behind the six characters of "Pages:"; atoi skips the blanks between. Without
// such a line, as for a file that does not exist, the result is -1, which no expected count
// equals.
int pdf_pages(const std::string& pdf)
{
    const std::string info = command_output("pdfinfo '" + pdf + "' 2>/dev/null");
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// An unreadable PDF gives an empty text, so a check that some words are absent needs another
// beside it that finds words present.
std::string pdf_text(const std::string& pdf) { return command_output("pdftotext -layout '" + pdf + "' - 2>/dev/null"); }

// Widens char by char, which is right for ASCII only: a two-byte UTF-8 letter would come out as
// two wrong units.
String wide(const std::string& s)
{
    std::u16string u(s.begin(), s.end());
    String w;
    w.set_w(u.data(), int(u.size()));
    return w;
}

String bytes(const std::string& s)
{
    String b;
    b.set(s.data(), int(s.size()));
    return b;
}

std::string numbered_lines(int n)
{
    std::string s;
    char line[32];
    for (int i = 1; i <= n; ++i) {
        std::snprintf(line, sizeof line, "line %04d\r\n", i);
        s += line;
    }
    return s;
}

// The paper size goes into the mode before the context is created from it, so the lines per page
// do not depend on the printer's default paper. The output path is a separate field, which lets a
// test send two prints to two files.
void file_printer(PrinterDC& dc, const std::string& path)
{
    PfDevMode mode = pf_printer_dev_mode(PF_PRINTER_FILE);
    mode.paper_size = PF_DMPAPER_A4;
    dc.hdc_adopt(pf_create_printer_dc(PF_PRINTER_FILE, &mode));
    dc.output_path = wide(path);
}

// Takes the place of the platform's file picker: a request for files is answered at once with the
// path the test set, a request for a folder is declined, and notices are answered true.
class PickerAnswer : public PfShellPicker {
public:
    std::u16string path;
    bool pick_files(const PfFilePickRequest&, PfFilePickChoice& choice) override
    {
        choice.paths = {path};
        return true;
    }
    bool pick_folder(const PfFolderPickRequest&, PfFolderPickChoice&) override { return false; }
    bool notice(PfPickNotice, const std::u16string&) override { return true; }
};

class PrintPreviewTest : public PromptTest {
public:
    std::string folder;
    std::string text;
    PrintJob job;
    TextLayout layout;
    test_pixels::Surface surface{900, 700, 0xFFFFFF};
    DeviceContext dc;

    void SetUp() override
    {
        PromptTest::SetUp();
        folder = test_world::temp_folder("print_preview");
        ASSERT_FALSE(folder.empty());
        // A scale kept by an earlier preview would upset the cases that start from zoom 1, so both
        // settings are reset first.
        globals_ini_write_string("PrintPreview", "Scale", nullptr);
        globals_ini_write_string("PrintPreview", "Outline", nullptr);
        dc.hdc_set(surface.dc());
        // Twelve pages exactly: the lines of eleven pages and one more.
        file_printer(job.printer, folder + "/never.pdf");
        // The count is taken with the job's own printer, so the printer has to be set up before
        // this call.
        const int per_page = lines_per_page();
        ASSERT_GT(per_page, 1);
        // At 50 lines a page this makes 551 lines: eleven full pages and a single line on the
        // twelfth.
        text = numbered_lines(per_page * 11 + 1);
        text_print_layout_prepare(layout, bytes(text), job);
    }
    void TearDown() override
    {
        // The wrapper lets go of the surface's context before the members are destroyed.
        dc.hdc_set(0);
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        PromptTest::TearDown();
    }
    // The lines a page of the job holds: the fewest that make a second.
    int lines_per_page()
    {
        test_pixels::Surface scratch{50, 50, 0};
        DeviceContext s;
        s.hdc_set(scratch.dc());
        // The trial runs use the scratch surface as their preview context, and page_count is read
        // after each of them.
        job.preview_dc = &s;
        int n = 1;
        for (; n < 1000; ++n) {
            TextLayout l;
            text_print_layout_prepare(l, bytes(numbered_lines(n)), job);
            job.text_pages_print(l);
            // The first count that makes two pages is one line too many: if 51 lines give two
            // pages, a page holds 50. If no count up to 999 does, the loop runs out and the result
            // is 999.
            if (job.page_count == 2)
                break;
        }
        // The job outlives the scratch context, so the pointer to it must be cleared before this
        // function returns.
        job.preview_dc = nullptr;
        s.hdc_set(0);
        return n - 1;
    }
    // A form without the field gives a marker text instead of a crash, so a comparison fails with
    // something readable.
    static std::string field(ComboboxControl* f)
    {
        return f ? narrow(f->text_get_narrow()) : "<none>";
    }
    // Runs the preview; check runs while it shows, after one paint.
    bool preview(const std::function<void(PrintPreviewWindow&)>& check)
    {
        g_on_shown = [&](WindowBase& win) {
            auto& p = static_cast<PrintPreviewWindow&>(win);
            p.view_paint(dc);
            check(p);
        };
        PrintPreviewWindow p;
        return p.run(&w, job, layout);
    }
};

TEST_F(PrintPreviewTest, TheLastPageShowsTwelveOfTwelveAndNextDoesNothing)
{
    EXPECT_FALSE(preview([&](PrintPreviewWindow& p) {
        EXPECT_EQ(p.page_count, 12);
        EXPECT_EQ(field(p.page_field), "1/12");
        EXPECT_EQ(field(p.zoom_field), "1");
        p.command(PREVIEW_LAST_PAGE);
        EXPECT_EQ(p.page, 12);
        EXPECT_EQ(field(p.page_field), "12/12");
        // Read just before the command, so an equal count afterwards shows that Next on the last
        // page did not even repaint.
        const int repaints = p.repaints;
        p.command(PREVIEW_NEXT_PAGE);
        EXPECT_EQ(p.page, 12);
        EXPECT_EQ(field(p.page_field), "12/12");
        EXPECT_EQ(p.repaints, repaints);
        // PgUp and PgDn, First Page.
        key(p, KEY_PAGE_UP);
        EXPECT_EQ(p.page, 11);
        key(p, KEY_PAGE_DOWN);
        EXPECT_EQ(p.page, 12);
        p.command(PREVIEW_FIRST_PAGE);
        EXPECT_EQ(field(p.page_field), "1/12");
        p.command(PREVIEW_PREVIOUS_PAGE);
        EXPECT_EQ(p.page, 1);
        // A page typed in the field goes there, clamped, the field left as
        // typed.
        p.page_field->text_set("7");
        // Setting the text from code is followed by the change notice by hand, as typing would
        // give it; the page is expected to follow that notice.
        p.page_field->change_after(p.page_field);
        EXPECT_EQ(p.page, 7);
        p.page_field->text_set("99");
        p.page_field->change_after(p.page_field);
        EXPECT_EQ(p.page, 12);
        EXPECT_EQ(field(p.page_field), "99");
    })) << "left with Exit: nothing to print";
}

TEST_F(PrintPreviewTest, ZoomAtItsEndsChangesAndRepaintsNothing)
{
    preview([&](PrintPreviewWindow& p) {
        // A step is 0.1 and the scale is held between 0.1 and 10. From 9.95 a step in would give
        // 10.05 and is held at 10, which is still a change and so repaints; from 0.15 a step out
        // would give 0.05 and is held at 0.1. At 10 and at 0.1 the value stays the same, and no
        // repaint may follow.
        struct Row {
            double from;
            int32_t command;
            double to;
            bool repaint;
        } rows[] = {
            {10.0, PREVIEW_PAGE_ZOOM_IN, 10.0, false},
            {0.1, PREVIEW_PAGE_ZOOM_OUT, 0.1, false},
            {9.95, PREVIEW_PAGE_ZOOM_IN, 10.0, true},
            {1.0, PREVIEW_PAGE_ZOOM_IN, 1.1, true},
            {1.0, PREVIEW_PAGE_ZOOM_OUT, 0.9, true},
            {0.15, PREVIEW_PAGE_ZOOM_OUT, 0.1, true},
        };
        for (const Row& r : rows) {
            SCOPED_TRACE(std::to_string(r.from) + " by " + std::to_string(r.command));
            p.zoom_set(r.from);
            // Taken after zoom_set, so that a repaint caused by setting the start value is not
            // counted.
            const int repaints = p.repaints;
            p.command(r.command);
            EXPECT_DOUBLE_EQ(p.scale, r.to);
            EXPECT_EQ(p.repaints != repaints, r.repaint);
            EXPECT_EQ(field(p.zoom_field), print_preview_scale_text(r.to));
        }
        // "+" and "-" on the keyboard.
        p.zoom_set(1.0);
        key(p, '+');
        EXPECT_DOUBLE_EQ(p.scale, 1.1);
        key(p, '-');
        EXPECT_DOUBLE_EQ(p.scale, 1.0);
        // Typed in the zoom field: applied, clamped, the field left alone.
        p.zoom_field->text_set("2.5");
        p.zoom_field->change_after(p.zoom_field);
        EXPECT_DOUBLE_EQ(p.scale, 2.5);
        p.zoom_field->text_set("99");
        p.zoom_field->change_after(p.zoom_field);
        EXPECT_DOUBLE_EQ(p.scale, 10.0);
        EXPECT_EQ(field(p.zoom_field), "99");
        // Text that is not a number must leave the scale alone, here at the 10 reached by the step
        // before.
        p.zoom_field->text_set("x");
        p.zoom_field->change_after(p.zoom_field);
        EXPECT_DOUBLE_EQ(p.scale, 10.0);
    });
    EXPECT_EQ(print_preview_scale_text(1.1), "1.1");
    EXPECT_EQ(print_preview_scale_text(0.5), "0.5");
    EXPECT_EQ(print_preview_scale_text(2.0), "2");
    EXPECT_EQ(print_preview_page_text(3, 12), "3/12");
    // A page count of INT32_MAX is left out of the text, so the page number stands alone.
    EXPECT_EQ(print_preview_page_text(3, INT32_MAX), "3");
}

TEST_F(PrintPreviewTest, ZoomInHeldRepeatsEvery180MsAfter400)
{
    preview([&](PrintPreviewWindow& p) {
        ToolbarControl& bar = p.toolbar_window.toolbar;
        // The button's rectangle is read below, so the bar has to be laid out first.
        bar.layout_if_needed();
        ToolItem* zoom_in = bar.item_find(PREVIEW_PAGE_ZOOM_IN);
        ASSERT_NE(zoom_in, nullptr);
        EXPECT_EQ(zoom_in->repeat_interval, 180u);
        EXPECT_EQ(zoom_in->repeat_delay, 400u);
        // The stepping commands repeat while held. Going to the first or last page and printing
        // all have an interval of 0, as repeating them would gain nothing or start the same work
        // again.
        for (int32_t c : {PREVIEW_PAGE_ZOOM_OUT, PREVIEW_PREVIOUS_PAGE, PREVIEW_NEXT_PAGE})
            EXPECT_EQ(bar.item_find(c)->repeat_interval, 180u) << c;
        for (int32_t c : {PREVIEW_FIRST_PAGE, PREVIEW_LAST_PAGE, PREVIEW_PRINT_ALL})
            EXPECT_EQ(bar.item_find(c)->repeat_interval, 0u) << c;
        const Rect r = zoom_in->rect;
        ASSERT_FALSE(r.is_empty());
        const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
        // The pointer rests on the button, as the toolbar's timer looks.
        const Rect bar_screen = p.toolbar_window.client_rect_screen_get();
        // The platform wants screen coordinates, so the corner of the toolbar window's client area
        // is added to the point inside the bar.
        pf_input_mouse_move(bar_screen.left + x, bar_screen.top + y);
        messages_pump_no_input();
        // The press follows with the clock still at this value, so the times in the table count
        // from the press.
        const uint32_t t0 = controls_world::g_clock;
        bar.mouse_move(x, y);
        bar.mouse_down(x, y);
        // Repeats fall due at 400, 580, 760 and 940 ms and add 0.1 apiece. The pairs 399 and 400,
        // 579 and 580, 939 and 940 pin both sides of an edge. At 100 ms the scale is still 1.0, so
        // the press by itself does not zoom.
        struct Step {
            uint32_t at;
            double scale;
        } steps[] = {{100, 1.0}, {399, 1.0}, {400, 1.1}, {579, 1.1}, {580, 1.2}, {760, 1.3}, {939, 1.3}, {940, 1.4}};
        for (const Step& s : steps) {
            SCOPED_TRACE(s.at);
            controls_world::g_clock = t0 + s.at;
            // The scale is read after both the tick and the pump, because a repeat's command may
            // still be waiting in the queue when the tick returns.
            bar.idle_tick();
            messages_pump_no_input();
            EXPECT_DOUBLE_EQ(p.scale, s.scale);
        }
        bar.mouse_up(x, y);
        messages_pump_no_input();
        EXPECT_DOUBLE_EQ(p.scale, 1.4) << "the release after repeats adds nothing";
    });
}

TEST_F(PrintPreviewTest, DraggingMovesThePageWithThePointer)
{
    preview([&](PrintPreviewWindow& p) {
        p.zoom_set(3.0);
        // Painted again so that the scroll ranges checked next belong to the enlarged page.
        p.view_paint(dc);
        // Ranges above 500 leave room for the drag: the largest values reached below are 240 and
        // 325, so neither bar is stopped at its end.
        ASSERT_GT(p.horizontal.range_max, 500);
        ASSERT_GT(p.vertical.range_max, 500);
        const Point start((p.view.left + p.view.right) / 2, (p.view.top + p.view.bottom) / 2);
        p.horizontal.value_set(200, false);
        p.vertical.value_set(300, false);
        EXPECT_TRUE(p.on_left_down(start.x, start.y, INPUT_LEFT));
        // The page follows the pointer, so the bars move against it: 40 to the left takes 200 to
        // 240, and 25 up takes 300 to 325.
        p.on_mouse_move(start.x - 40, start.y - 25, INPUT_LEFT);
        EXPECT_EQ(p.horizontal.value, 240);
        EXPECT_EQ(p.vertical.value, 325);
        // The value depends on where the pointer is relative to the press and not on its path: 30
        // to the left gives 200 + 30 = 230.
        p.on_mouse_move(start.x - 30, start.y - 25, INPUT_LEFT);
        EXPECT_EQ(p.horizontal.value, 230) << "and back";
        // A move without the button ends the drag.
        p.on_mouse_move(start.x - 100, start.y - 100, 0);
        EXPECT_FALSE(p.dragging);
        // A drag still running would have taken the bar to 200 + 100 = 300.
        EXPECT_EQ(p.horizontal.value, 230);
        // A press outside the view drags nothing.
        EXPECT_FALSE(p.view.contains(Point(p.corner.left + 1, p.corner.top + 1)));
        p.on_left_down(p.corner.left + 1, p.corner.top + 1, INPUT_LEFT);
        EXPECT_FALSE(p.dragging);
    });
}

TEST_F(PrintPreviewTest, TheRangeDialogsThreeRefusals)
{
    // The refusal is the text the dialog keeps, the box what it shows as a message; of the three
    // refusals, the wrong order alone shows one. The rows also fix the order of the checks. With
    // twelve pages, 13 to 12 is refused for its first number and 2 to an empty field for its last,
    // though both could pass for a wrong order, so the numbers are judged one by one before they
    // are compared.
    struct Row {
        const char* first;
        const char* last;
        std::string refusal;
        std::string box;
    } rows[] = {
        {"5", "3", "The beginning page number cannot be greater than the ending page number.",
         "Error|The beginning page number cannot be greater than the ending page number."},
        {"0", "3", "The beginning page number is illegal.", ""},
        {"13", "12", "The beginning page number is illegal.", ""},
        {"2", "", "The ending page number is illegal.", ""},
        {"2", "13", "The ending page number is illegal.", ""},
        {"3", "5", "", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.first) + "-" + r.last);
        PageRangeDialog d(12);
        bool stayed = false;
        std::string start_first, start_last;
        g_on_shown = [&](WindowBase& win) {
            auto& dialog = static_cast<PageRangeDialog&>(win);
            start_first = narrow(dialog.first_field->text_get_narrow());
            start_last = narrow(dialog.last_field->text_get_narrow());
            dialog.first_field->text_set(r.first);
            dialog.last_field->text_set(r.last);
            // Run directly and not posted, so that the next line already sees whether the dialog
            // closed or stayed open.
            win.command(11021);
            stayed = open(win);
        };
        // Called for its effect: boxes noted before this row must not be taken for its own.
        boxes();
        const bool ok = d.run_over(&w);
        // The dialog was made for twelve pages and has to start with the whole range, 1 to 12,
        // before the row's numbers are typed in.
        EXPECT_EQ(start_first, "1");
        EXPECT_EQ(start_last, "12");
        EXPECT_EQ(d.refusal, r.refusal);
        EXPECT_EQ(stayed, !r.refusal.empty()) << "a refusal keeps the dialog open";
        EXPECT_EQ(ok, r.refusal.empty());
        const std::vector<std::string> shown = boxes();
        EXPECT_EQ(shown.empty() ? "" : shown[0], r.box);
        if (ok) {
            EXPECT_EQ(d.first, 3);
            EXPECT_EQ(d.last, 5);
        }
    }
}

TEST_F(PrintPreviewTest, PrintPageGivesOnePageAndARangeThree)
{
    // The shell's command -v prints nothing for a tool it cannot find, so the case is skipped
    // there and does not fail.
    if (command_output("command -v pdfinfo").empty())
        GTEST_SKIP() << "poppler's pdfinfo is missing";
    const std::string one = folder + "/one.pdf", three = folder + "/three.pdf";
    int shown = 0;
    g_on_shown = [&](WindowBase& win) {
        // The hook runs for two windows and tells them apart by their order: the preview first,
        // then the range dialog opened from it. The casts are unchecked and rely on that order.
        if (++shown == 1) {
            auto& p = static_cast<PrintPreviewWindow&>(win);
            p.view_paint(dc);
            p.page_go(4);
            job.printer.output_path = wide(one);
            p.command(PREVIEW_PRINT_PAGE);
            EXPECT_EQ(p.page, 4) << "the preview stays where it was";
            // The path is changed between the two commands so that the range does not overwrite
            // the single page.
            job.printer.output_path = wide(three);
            // The hook is entered a second time from within this call, and the range dialog is
            // over when it returns; the preview must still be open then.
            p.command(PREVIEW_PRINT_RANGE); // the dialog shows next
            EXPECT_TRUE(open(win));
            win.command_post(11021); // then Print All
        } else {
            auto& d = static_cast<PageRangeDialog&>(win);
            d.first_field->text_set("3");
            d.last_field->text_set("5");
            win.command_post(11021);
        }
    };
    PrintPreviewWindow p;
    EXPECT_TRUE(p.run(&w, job, layout)) << "ended with Print All";
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(pdf_pages(one), 1);
    // The output path still names this file when Print All ends the preview. Three pages, and not
    // twelve, show that Print All just makes run answer true and leaves the printing to the
    // caller.
    EXPECT_EQ(pdf_pages(three), 3);
    const int per_page = (std::count(text.begin(), text.end(), '\n') - 1) / 11;
    char first_of_4[32], first_of_3[32], first_of_6[32];
    std::snprintf(first_of_4, sizeof first_of_4, "line %04d", 3 * per_page + 1);
    std::snprintf(first_of_3, sizeof first_of_3, "line %04d", 2 * per_page + 1);
    std::snprintf(first_of_6, sizeof first_of_6, "line %04d", 5 * per_page + 1);
    EXPECT_NE(pdf_text(one).find(first_of_4), std::string::npos);
    EXPECT_NE(pdf_text(three).find(first_of_3), std::string::npos);
    // Page 6 is the first page past the range, so its opening line must not be in the file.
    EXPECT_EQ(pdf_text(three).find(first_of_6), std::string::npos);
    // The job outlives the preview, so no pointer to a preview context may stay behind in it.
    EXPECT_EQ(job.preview_dc, nullptr);
}

TEST_F(PrintPreviewTest, SettingsAreKeptAndStoredScalesClamped)
{
    // Above the upper end of the zoom, so it must be read back as 10; the 0.001 stored further
    // down must come back as 0.1.
    globals_ini_write_string("PrintPreview", "Scale", "99");
    globals_ini_write_string("PrintPreview", "Outline", "1");
    preview([&](PrintPreviewWindow& p) {
        EXPECT_DOUBLE_EQ(p.scale, 10.0);
        EXPECT_EQ(field(p.zoom_field), "10");
        EXPECT_EQ(p.outline, 1);
        p.zoom_set(2.5);
        p.outline = 0;
    });
    String s;
    ASSERT_TRUE(globals_ini_read_string("PrintPreview", "Scale", s));
    // Three characters are compared, because the stored number may carry more digits than the
    // field shows.
    EXPECT_EQ(narrow(s).substr(0, 3), "2.5");
    // The outline is not written again here, so the 0 found in the second preview must be what the
    // first one stored.
    globals_ini_write_string("PrintPreview", "Scale", "0.001");
    preview([&](PrintPreviewWindow& p) {
        EXPECT_DOUBLE_EQ(p.scale, 0.1);
        EXPECT_EQ(p.outline, 0);
    });
}

TEST_F(PrintPreviewTest, NothingToPrintShowsNothing)
{
    int shown = 0;
    g_on_shown = [&](WindowBase&) { ++shown; };
    TextLayout empty;
    // Blanks and a line end count as nothing to print: run answers false without showing a window,
    // so the hook never counts one.
    text_print_layout_prepare(empty, bytes("   \r\n"), job);
    PrintPreviewWindow p;
    EXPECT_FALSE(p.run(&w, job, empty));
    EXPECT_EQ(shown, 0);
}

TEST_F(PrintPreviewTest, ThePicturesFormHasNoPageItems)
{
    DIB dib;
    ASSERT_TRUE(dib.create(40, 20, 24));
    Icon icon;
    icon.dib_assign(dib);
    ImagePrintJob image;
    file_printer(image.printer, folder + "/picture.pdf");
    // The job holds a pointer, so the icon has to live until the preview is over.
    image.image = &icon;
    std::vector<int32_t> commands;
    // Starts as true, so the check after the run also fails if the hook was never called.
    bool page_field = true;
    g_on_shown = [&](WindowBase& win) {
        auto& p = static_cast<ImagePrintPreviewWindow&>(win);
        // The commands are copied out while the window exists; the counts are checked after it is
        // gone.
        for (const auto& item : p.toolbar_window.toolbar.items)
            commands.push_back(item->command);
        page_field = p.page_field != nullptr;
        p.view_paint(dc);
        EXPECT_EQ(surface.pixel(p.view.left + 100, p.view.top + 100) & 0xFFFFFF, 0xFFFFFFu) << "the sheet";
        p.command(PREVIEW_PRINT_PAGE); // nothing
        p.command(PREVIEW_NEXT_PAGE);
        EXPECT_EQ(p.page, 1);
        win.command_post(11021);
    };
    ImagePrintPreviewWindow p;
    EXPECT_TRUE(p.run(&w, image));
    EXPECT_FALSE(page_field);
    for (int32_t c : {PREVIEW_PRINT_PAGE, PREVIEW_PRINT_RANGE, PREVIEW_FIRST_PAGE, PREVIEW_PREVIOUS_PAGE,
                      PREVIEW_NEXT_PAGE, PREVIEW_LAST_PAGE})
        EXPECT_EQ(std::count(commands.begin(), commands.end(), c), 0) << c;
    for (int32_t c : {PREVIEW_PRINT_ALL, PREVIEW_EXIT, PREVIEW_PAGE_ZOOM_IN, PREVIEW_PAGE_ZOOM_OUT})
        EXPECT_EQ(std::count(commands.begin(), commands.end(), c), 1) << c;
    EXPECT_EQ(image.preview_dc, nullptr);
    EXPECT_FALSE(std::filesystem::exists(folder + "/picture.pdf")) << "the preview prints nothing itself";
}

// ----- Through the print windows -----

class PrintThroughPreview : public PrintPreviewTest {
public:
    // Installed by its address, so it is a member that lasts until TearDown puts the former picker
    // back.
    PickerAnswer picker;
    PfShellPicker* saved_picker = nullptr;
    DialogSlots saved;
    DialogSlots slots;
    std::string pdf;
    void SetUp() override
    {
        PrintPreviewTest::SetUp();
        pdf = folder + "/out.pdf";
        picker.path = std::u16string(pdf.begin(), pdf.end());
        saved_picker = pf_shell_picker_set(&picker);
        saved = dialog_slots();
        slots = saved;
        // Emptied before the install, so that a window found in one of these slots afterwards was
        // put there by it and not left from the saved set.
        slots.text_print_window = nullptr;
        slots.image_print = nullptr;
        slots.text_print_preview = nullptr;
        slots.pages_print_preview = nullptr;
        print_windows_install(slots);
        // The install fills a local copy, which takes effect with this call.
        dialog_slots_set(slots);
        // One case turns the preview off and the choice is kept, so both sections are reset to the
        // default before a case starts.
        for (const char* section : {"PrintText", "PrintImage"})
            globals_ini_write_string(section, "Preview", nullptr);
    }
    void TearDown() override
    {
        print_windows_uninstall(slots);
        dialog_slots_set(saved);
        pf_shell_picker_set(saved_picker);
        PrintPreviewTest::TearDown();
    }
    // The print dialog's PDF printer, then OK.
    static void pdf_printer_chosen(WindowBase& win)
    {
        // The index in the printer list is also the index in the combo box. If no entry prints to
        // a file the selection stays as it was, and if several do the last one wins.
        auto& d = static_cast<PrintDialog&>(win);
        for (size_t i = 0; i < d.printers.size(); ++i)
            if (d.printers[i].to_file)
                d.printer->select(int(i));
        win.command_post(11021);
    }
};

TEST_F(PrintThroughPreview, TheEditboxPrintsAfterThePreviewsPrintAll)
{
    if (command_output("command -v pdfinfo").empty())
        GTEST_SKIP() << "poppler's pdfinfo is missing";
    Editbox box;
    box.parent_set(&w);
    box.text_set(numbered_lines(40).c_str());
    std::vector<std::string> seen;
    bool checked = false;
    std::string answer = "print all";
    g_on_shown = [&](WindowBase& win) {
        // One hook serves the whole chain of windows: the type decides what to do, and the list of
        // names records the order in which they showed.
        if (auto* p = dynamic_cast<TextPrintWindow*>(&win)) {
            seen.push_back("options");
            checked = p->preview && p->preview->is_checked();
            win.command(11021);
        } else if (dynamic_cast<PrintDialog*>(&win)) {
            seen.push_back("printer");
            pdf_printer_chosen(win);
        } else if (auto* pv = dynamic_cast<PrintPreviewWindow*>(&win)) {
            seen.push_back("preview");
            pv->view_paint(dc);
            // The forty lines have to fit on one page; the PDF is checked for the same count.
            EXPECT_EQ(pv->page_count, 1);
            // In the preview 11021 is Print All and 11022 is Exit, so one hook serves both runs.
            win.command_post(answer == "print all" ? 11021 : 11022);
        }
    };
    box.print(u"notes");
    EXPECT_EQ(seen, (std::vector<std::string>{"options", "printer", "preview"}));
    EXPECT_TRUE(checked) << "Print Preview is on by default";
    EXPECT_EQ(pdf_pages(pdf), 1);
    EXPECT_NE(pdf_text(pdf).find("line 0040"), std::string::npos);

    // Left with Exit: nothing is printed.
    std::filesystem::remove(pdf);
    seen.clear();
    answer = "exit";
    box.print(u"notes");
    EXPECT_EQ(seen, (std::vector<std::string>{"options", "printer", "preview"}));
    // The first run's file was removed before this run, so its absence shows that nothing was
    // printed.
    EXPECT_FALSE(std::filesystem::exists(pdf));

    // Unchecked: straight from the options to the printer, and the choice
    // is kept.
    g_on_shown = [&](WindowBase& win) {
        if (auto* p = dynamic_cast<TextPrintWindow*>(&win)) {
            seen.push_back("options");
            p->preview->checked_set(false, 0);
            win.command(11021);
        } else if (dynamic_cast<PrintDialog*>(&win)) {
            seen.push_back("printer");
            pdf_printer_chosen(win);
        } else {
            // A preview that opened in spite of the cleared box would land here and spoil the
            // comparison of the list.
            seen.push_back("other");
        }
    };
    seen.clear();
    box.print(u"notes");
    EXPECT_EQ(seen, (std::vector<std::string>{"options", "printer"}));
    // The run before left no file, so this page can come from the direct print alone.
    EXPECT_EQ(pdf_pages(pdf), 1);
    String kept;
    ASSERT_TRUE(globals_ini_read_string("PrintText", "Preview", kept));
    EXPECT_EQ(narrow(kept), "0");
}

TEST_F(PrintThroughPreview, TheTreesPrintShowsItsPagesFirst)
{
    if (command_output("command -v pdftotext").empty())
        GTEST_SKIP() << "poppler's pdftotext is missing";
    TreeControl tree;
    tree.parent_set(&w);
    // The names run from "Branch 1000" to "Branch 1299", the one looked for at the end of the PDF.
    for (int i = 0; i < 300; ++i)
        tree.branch_add(("Branch " + std::to_string(1000 + i)).c_str(), nullptr, 0);
    // The control is far too small to show 300 branches, so finding the last one in the PDF proves
    // that the print covers more than the visible part.
    tree.rect_set(Rect(0, 0, 199, 199));
    tree.inner_rect_set(Rect(0, 0, 199, 199));
    tree.shown_set(true);
    ASSERT_TRUE(tree.layout_ensure());
    int pages = 0;
    std::string field_text;
    std::string title;
    g_on_shown = [&](WindowBase& win) {
        if (auto* p = dynamic_cast<TextPrintWindow*>(&win)) {
            title = narrow(p->title);
            win.command(11021);
        } else if (dynamic_cast<PrintDialog*>(&win)) {
            pdf_printer_chosen(win);
        } else if (auto* pv = dynamic_cast<PrintPreviewWindow*>(&win)) {
            pv->view_paint(dc);
            pages = pv->page_count;
            pv->command(PREVIEW_LAST_PAGE);
            // Read on the last page, so both numbers must be the page count, as in "5/5".
            field_text = field(pv->page_field);
            win.command_post(11021);
        }
    };
    EXPECT_TRUE(tree.print());
    EXPECT_EQ(title, "Print Tree");
    EXPECT_GT(pages, 2);
    EXPECT_EQ(field_text, std::to_string(pages) + "/" + std::to_string(pages));
    // The printed file must have as many pages as the preview announced, since both come from the
    // same print call.
    EXPECT_EQ(pdf_pages(pdf), pages);
    EXPECT_NE(pdf_text(pdf).find("Branch 1299"), std::string::npos);
}

TEST_F(PrintThroughPreview, ThePicturesPreviewLeftBringsTheOptionsBack)
{
    if (command_output("command -v pdfinfo").empty())
        GTEST_SKIP() << "poppler's pdfinfo is missing";
    std::vector<std::string> seen;
    g_on_shown = [&](WindowBase& win) {
        if (auto* p = dynamic_cast<ImagePrintWindow*>(&win)) {
            // The margin is noted before it is changed: 0.25 is the value at first showing, and
            // 1.5 at the second shows that the typed value outlived the preview.
            seen.push_back("options " + narrow(p->margin_left->text_get_narrow()));
            // Typed at the first showing only; typing it again would hide whether the value was
            // kept.
            if (seen.size() == 1)
                p->margin_left->text_set("1.5");
            win.command(11021);
        } else if (dynamic_cast<PrintDialog*>(&win)) {
            // This window is not noted, so the expected list names the options and the preview
            // alone.
            pdf_printer_chosen(win);
        } else if (dynamic_cast<ImagePrintPreviewWindow*>(&win)) {
            // Noted before the count below, which is therefore 1 for the first preview, left with
            // Exit, and 2 for the second, which prints.
            seen.push_back("preview");
            // Left without printing the first time, printed the second.
            win.command_post(std::count(seen.begin(), seen.end(), "preview") == 1 ? 11022 : 11021);
        }
    };
    DIB dib;
    ASSERT_TRUE(dib.create(40, 20, 24));
    // Goes through the slot the fixture installed. The call covers both rounds and answers true
    // once the second preview has printed.
    EXPECT_TRUE(dialog_slots().image_print(&w, dib, "Picture"));
    EXPECT_EQ(seen, (std::vector<std::string>{"options 0.25", "preview", "options 1.5", "preview"}));
    EXPECT_EQ(pdf_pages(pdf), 1);
}

} // namespace
} // namespace kx
