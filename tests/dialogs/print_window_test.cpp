// The print options windows: the options shown and their defaults, the
// stored values read back (out-of-range ones as defaults), the options
// saved after Cancel too, the greyed fields, the title's place derived
// from the page number's, the variable chooser, and a text printed through
// the text-printing window and the print dialog to a PDF read back with
// pdftotext.

#include "dialogs/kx_print_window.h"

#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_check_box.h"
#include "dialogs/kx_print_windows.h"
#include "draw/image/kx_dib.h"
#include "draw/kx_printing.h"
#include "platform/gdi/pf_gdi_print.h"
#include "platform/runtime/pf_error.h"
#include "platform/shell/pf_shell_dialogs.h"
#include "system/config/kx_globals_ini.h"
#include "tests/dialogs/prompt_world.h"
#include "tests/support/test_world.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_error_box.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kx {
namespace {

using namespace prompt_world;

// Runs the command through the shell and returns what it writes to standard output. A command that
// can't be started gives an empty string, so a caller's search in the result fails instead of
// crashing.
std::string command_output(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    char buf[4096];
    size_t n;
    // The null test comes first, so a failed popen never reaches fread. The loop ends when fread
    // returns 0, at end of output or on a read error.
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    if (p)
        pclose(p);
    return out;
}

std::string text_of(const Editbox* e) { return narrow(e->text_get_narrow()); }

std::string ini(const char* section, const char* key)
{
    String s;
    return globals_ini_read_string(section, key, s) ? narrow(s) : "<none>";
}

// Stands in for the system's file picker and answers each file request with the path set
// beforehand. It is registered by address, so the tests put the former picker back before this
// local object goes out of scope.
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

class PrintWindowTest : public PromptTest {
public:
    void SetUp() override
    {
        PromptTest::SetUp();
        // The tests expect default values, so options an earlier test saved in either section must
        // not be left here. WindowPosition is not among these keys.
        for (const char* section : {"PrintText", "PrintImage"})
            for (const char* key : {"MarginY1", "MarginY2", "MarginX1", "MarginX2", "FontSize", "LineSpacing",
                                    "FontFace", "NumberPos", "NumberFormat", "TitlePos", "TitleText"})
                globals_ini_write_string(section, key, nullptr);
    }
};

TEST_F(PrintWindowTest, TheTextWindowsDefaultsAndItsOptionsSavedAfterCancel)
{
    std::string top, bottom, left, right, size, spacing;
    bool has_number = true, has_title = true;
    // The handler runs while the window is open inside text_print_window_run. The texts are copied
    // into strings there because the window's controls can't be relied on once the run has
    // returned.
    g_on_shown = [&](WindowBase& win) {
        auto& p = static_cast<TextPrintWindow&>(win);
        top = text_of(p.margin_top);
        bottom = text_of(p.margin_bottom);
        left = text_of(p.margin_left);
        right = text_of(p.margin_right);
        size = text_of(p.font_size);
        spacing = text_of(p.line_spacing);
        // A field the window does not show has a null pointer. Both flags start as true, so the
        // expectations below also fail if the handler never ran.
        has_number = p.number_position || p.number_format;
        has_title = p.title_position || p.title_text;
        // These edits are made just before the cancel, so finding them in the ini afterwards shows
        // that closing the window saves them.
        p.margin_left->text_set("1.25");
        p.font_size->text_set("12");
        win.command_post(11022);
    };
    PrintJob job;
    // A cancelled run returns false and leaves the job without a printer DC, which the last
    // expectation of this test checks.
    EXPECT_FALSE(text_print_window_run(&w, job, u"a.txt"));
    EXPECT_EQ(top, "0.50");
    EXPECT_EQ(bottom, "0.50");
    EXPECT_EQ(left, "0.25");
    EXPECT_EQ(right, "0.25");
    EXPECT_EQ(size, "10.0");
    EXPECT_EQ(spacing, "1.0");
    EXPECT_FALSE(has_number);
    EXPECT_FALSE(has_title);
    // Cancelled, and the options kept all the same.
    EXPECT_EQ(ini("PrintText", "MarginX1"), "1.25");
    EXPECT_EQ(ini("PrintText", "FontSize"), "12");
    EXPECT_EQ(job.printer.hdc_get(), HDC(0));
}

TEST_F(PrintWindowTest, StoredValuesOutOfRangeReadAsDefaults)
{
    struct Row {
        const char* key;
        const char* stored;
        std::string shown;
    };
    // Each row stores one value and names the text the field must then show. MarginX2 "99" falls
    // back to "0.25", and "abc" to the font size default "10.0". The in-range "1.5" is shown as
    // stored, not rewritten as "1.50".
    const Row rows[] = {
        {"MarginY1", "-1", "0.50"}, {"MarginX2", "99", "0.25"},   {"MarginX1", "1.5", "1.5"},
        {"FontSize", "0", "10.0"},  {"FontSize", "abc", "10.0"},  {"LineSpacing", "30", "1.0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.key) + "=" + row.stored);
        globals_ini_write_string("PrintText", row.key, row.stored);
        // A fresh window for each row, so nothing loaded for the previous row can satisfy this
        // one. build comes before options_load because it makes the controls that the loading
        // fills.
        TextPrintWindow p;
        p.build();
        p.options_load("PrintText");
        const std::string key = row.key;
        // Any key not named here falls through to line_spacing, so a row for another option needs
        // its own branch.
        const Editbox* e = key == "MarginY1"   ? p.margin_top
                           : key == "MarginX2" ? p.margin_right
                           : key == "MarginX1" ? p.margin_left
                           : key == "FontSize" ? p.font_size
                                               : p.line_spacing;
        EXPECT_EQ(text_of(e), row.shown);
        // Removes the key again so that each row is tested with just its own value stored.
        globals_ini_write_string("PrintText", row.key, nullptr);
    }
}

TEST_F(PrintWindowTest, PositionsGreyTheirTextsAndPlaceTheTitle)
{
    PrintWindow p;
    // The show flags are set before build, which uses them to decide which controls exist.
    p.show_number_position = p.show_number_format = p.show_title_position = p.show_title_text = true;
    p.build();
    p.options_load("PrintText");
    EXPECT_EQ(p.number_position_get(), PRINT_POSITION_TOP_RIGHT);
    EXPECT_EQ(p.title_position_get(), PRINT_POSITION_TOP_LEFT);
    EXPECT_EQ(text_of(p.number_format), "-?-");
    EXPECT_EQ(narrow(p.title_text->text_get_narrow()), "{filename}");
    // Index 0 means no position. With both at 0 there is nothing to print, so the format and title
    // texts are expected to be disabled after the update.
    p.number_position->select(0);
    p.title_position->select(0);
    p.enabled_states_update();
    EXPECT_TRUE(p.number_format->flag_test(CONTROL_DISABLED));
    EXPECT_TRUE(p.title_text->flag_test(CONTROL_DISABLED));
    // Any real position must enable the format field again, which shows that the greying is not a
    // one-way change.
    p.number_position->select(2);
    p.enabled_states_update();
    EXPECT_FALSE(p.number_format->flag_test(CONTROL_DISABLED));

    // Without a title position the title goes where the number is not.
    struct Row {
        int32_t number, title;
    };
    // The title takes the place opposite the number: 1 and 3 swap, 4 and 6 swap, and 2 and 5 swap.
    // So number 4 gives title 6. With no number, 0, the title goes to 5, the same place as for
    // number 2.
    const Row rows[] = {{1, 3}, {3, 1}, {4, 6}, {5, 2}, {6, 4}, {0, 5}, {2, 5}};
    for (const Row& row : rows) {
        PrintWindow q;
        // The title text is shown but its position is not, which is the case where
        // title_position_get has to derive the place from the number's.
        q.show_number_position = q.show_title_text = true;
        q.build();
        q.number_position->select(row.number);
        EXPECT_EQ(q.title_position_get(), row.title) << row.number;
    }
    // Only the format shown: the number at the top right; neither: none.
    PrintWindow only_format;
    only_format.show_number_format = true;
    only_format.build();
    EXPECT_EQ(only_format.number_position_get(), PRINT_POSITION_TOP_RIGHT);
    EXPECT_EQ(only_format.title_position_get(), PRINT_POSITION_NOWHERE);
}

// The slot takes a plain function that can't capture locals, so the request is kept in a global
// for the test to examine.
ListChoiceRequest g_choice;
bool choose_first(ListChoiceRequest& rq)
{
    g_choice = rq;
    // Index 0 is the first entry, "{date}" in the list expected below, and returning true accepts
    // the choice.
    rq.chosen = 0;
    return true;
}

TEST_F(PrintWindowTest, TheVariableChooserInsertsAtTheCaret)
{
    // The slots are shared by the whole program, so the original set is kept and put back at the
    // end.
    DialogSlots saved = dialog_slots();
    DialogSlots slots = saved;
    slots.list_choice = choose_first;
    dialog_slots_set(slots);
    PrintWindow p;
    p.show_title_text = true;
    p.build();
    std::string title;
    g_on_shown = [&](WindowBase& win) {
        auto& pw = static_cast<PrintWindow&>(win);
        pw.title_text->text_set_w(u"Printed ");
        // "Printed " is 8 characters long, so the caret stands at its end and the variable must
        // land after the space.
        pw.title_text->caret_move(8, true);
        // The command runs the chooser before it returns, so the text read on the next line
        // already holds the inserted variable.
        pw.title_text->menu_command(11009);
        title = narrow(pw.title_text->text_get_narrow());
        win.command_post(11022);
    };
    EXPECT_FALSE(p.run(&w, nullptr));
    EXPECT_EQ(title, "Printed {date}");
    EXPECT_EQ(std::string(g_choice.title), "Insert Variable");
    EXPECT_EQ(std::string(g_choice.prompt), "Choose the variable that should be inserted.");
    EXPECT_EQ(g_choice.entries, (std::vector<std::u16string>{u"{date}", u"{datetime}", u"{filename}", u"{filepath}",
                                                            u"{page}", u"{time}"}));
    dialog_slots_set(saved);
}

// Filled by record_dialog, which replaces the print dialog through the hook and answers with
// g_dialog_answers. False means the user got no printer.
PrintDialogRequest g_request;
bool g_dialog_answers = false;
bool record_dialog(const PrintDialogRequest& rq, PrintDialogAnswer&)
{
    g_request = rq;
    return g_dialog_answers;
}

TEST_F(PrintWindowTest, PrintWithoutAPrinterKeepsTheWindowAndNoRangeGoesToTheDialog)
{
    const PrintDialogHook saved = print_dialog_hook_set(record_dialog);
    g_dialog_answers = false;
    g_request = PrintDialogRequest();
    // Set to true beforehand, so the check for false below passes only if the hook ran and
    // overwrote it with the window's own request.
    g_request.has_range = true;
    bool stayed = false;
    g_on_shown = [&](WindowBase& win) {
        // Sent directly rather than posted: the print attempt is over when the call returns, and
        // the next line can test whether the window is still open.
        win.command(11021);
        stayed = PromptTest::open(win);
        // The window stayed open after the failed print, so it has to be closed here or run_for
        // would not return.
        win.command_post(11022);
    };
    TextPrintWindow p;
    // First and last page both 0 stand for no range, and the dialog request must then carry
    // has_range as false.
    p.first_page = 0;
    p.last_page = 0;
    EXPECT_FALSE(p.run_for(&w, u"x"));
    EXPECT_TRUE(stayed);
    EXPECT_FALSE(g_request.has_range);
    print_dialog_hook_set(saved);
}

// The print dialog's answer for the printer-only path: a failure with or
// without a system error, or the PDF printer.
int g_only_mode = 0;
int g_only_dialogs = 0;
// Modes 0 and 1 both return false and differ only in the last error, which is how a plain cancel
// is told from a failure. Mode 2 hands over a DC for the PDF printer in the answer.
bool printer_only_dialog(const PrintDialogRequest&, PrintDialogAnswer& answer)
{
    ++g_only_dialogs;
    if (g_only_mode == 1)
        pf_last_error_set(PF_ERROR_INVALID_PRINTER_NAME);
    if (g_only_mode != 2)
        return false;
    answer.dc = pf_create_printer_dc(PF_PRINTER_FILE, nullptr);
    return answer.dc != 0;
}

TEST_F(PrintWindowTest, ThePrinterOnlyPathShowsNoOptionsAndReportsFailures)
{
    const PrintDialogHook saved = print_dialog_hook_set(printer_only_dialog);
    int options_shown = 0;
    g_on_shown = [&](WindowBase& win) {
        ++options_shown;
        // Should an options window open after all, this closes it, so the test fails on the count
        // instead of hanging.
        win.command_post(11022);
    };
    struct Row {
        const char* note;
        int mode;
        bool result;
        // The start of the expected error box, with the system's own text to follow it.
        const char* box; // "" none
    } rows[] = {
        {"cancelled: nothing shown", 0, false, ""},
        {"a failure the system names", 1, false, "Unable To Print|"},
        {"a printer chosen", 2, true, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        // The error count and the recorded boxes are cleared for each row, so that a box from the
        // row before can't be counted for this one.
        print_error_count_reset();
        g_boxes.clear();
        g_only_mode = row.mode;
        g_only_dialogs = 0;
        PrintJob job;
        // This option leads straight to the print dialog: the row expects one dialog call and no
        // options window.
        job.dialog_options = 0x2;
        EXPECT_EQ(text_print_window_run(&w, job, u"notes"), row.result);
        EXPECT_EQ(g_only_dialogs, 1);
        EXPECT_EQ(options_shown, 0);
        if (*row.box) {
            ASSERT_EQ(g_boxes.size(), 1u);
            // rfind with position 0 tests for a prefix. "Unable To Print|" has 16 characters, so
            // the size check on the next line asks for at least one more after it.
            EXPECT_EQ(g_boxes[0].rfind(row.box, 0), 0u) << g_boxes[0];
            EXPECT_GT(g_boxes[0].size(), std::strlen(row.box)) << "no system text";
        } else {
            // The streamed part is evaluated only when the expectation fails, and then the vector
            // has an element 0.
            EXPECT_TRUE(g_boxes.empty()) << g_boxes[0];
        }
        EXPECT_EQ(job.printer.hdc_get() != HDC(0), row.result);
    }
    print_dialog_hook_set(saved);
}

TEST_F(PrintWindowTest, TheWindowKeepsItsPosition)
{
    // Moved, then cancelled: the next window opens where this one was.
    Rect first, second;
    int shown = 0;
    g_on_shown = [&](WindowBase& win) {
        if (++shown == 1) {
            Rect r = win.rect_get();
            // An uneven shift from the opening place, so a second window that merely opened at its
            // default place would not match.
            r.offset_xy(37, 23);
            win.rect_set(r, 0);
            // Read back after the move, so the comparison uses the place the window really took.
            first = win.rect_get();
        } else {
            second = win.rect_get();
        }
        win.command_post(11022);
    };
    // Each run has its own job and opens its own window, so the place has to travel through the
    // stored WindowPosition.
    for (int i = 0; i < 2; ++i) {
        PrintJob job;
        EXPECT_FALSE(text_print_window_run(&w, job, u"a.txt"));
    }
    EXPECT_EQ(shown, 2);
    EXPECT_NE(ini("PrintText", "WindowPosition"), "<none>");
    EXPECT_EQ(second.left, first.left);
    EXPECT_EQ(second.top, first.top);
}

TEST_F(PrintWindowTest, ATextPrintedThroughBothWindows)
{
    const std::string root = test_world::temp_folder("print_window_");
    ASSERT_FALSE(root.empty());
    const std::string pdf = root + "/text.pdf";
    PickerAnswer picker;
    // Widens the path one byte at a time, which is right for plain ASCII paths.
    picker.path = std::u16string(pdf.begin(), pdf.end());
    PfShellPicker* saved_picker = pf_shell_picker_set(&picker);
    DialogSlots slots = dialog_slots();
    print_windows_install(slots);
    int shown = 0;
    g_on_shown = [&](WindowBase& win) {
        // The handler is entered again for the print dialog while its first call is still inside
        // command. The count is raised before that, so it tells the two windows apart, and the
        // casts depend on this order.
        if (++shown == 1) {
            auto& p = static_cast<TextPrintWindow&>(win);
            p.font_size->text_set("14");
            // Print runs the print dialog inside it.
            win.command(11021);
        } else {
            auto& d = static_cast<PrintDialog&>(win);
            // Selects the printer that writes to a file. The file's path then comes from the
            // picker set above.
            for (size_t i = 0; i < d.printers.size(); ++i)
                if (d.printers[i].to_file)
                    d.printer->select(int(i));
            win.command_post(11021);
        }
    };
    PrintJob job;
    ASSERT_TRUE(text_print_window_run(&w, job, u"notes"));
    EXPECT_EQ(shown, 2);
    // The "14" typed into the options window arrives in the job as a number.
    EXPECT_EQ(job.font_size, 14.0);
    ASSERT_NE(job.printer.hdc_get(), HDC(0));
    String text;
    // 27 is the length of the text without its terminating null, and must change along with the
    // text.
    text.set("a text through both windows", 27);
    EXPECT_TRUE(text_print(text, job));
    // The closing "-" makes pdftotext write to standard output, where command_output reads it.
    // text_print has to come first, as it writes the PDF.
    EXPECT_NE(command_output("pdftotext -layout '" + pdf + "' -").find("a text through both windows"),
              std::string::npos);
    EXPECT_EQ(ini("PrintText", "FontSize"), "14");
    print_windows_uninstall(slots);
    pf_shell_picker_set(saved_picker);
    std::system(("rm -rf '" + root + "'").c_str());
}

TEST_F(PrintWindowTest, APictureFromTheImageSlotOnOnePage)
{
    const std::string root = test_world::temp_folder("print_image_");
    ASSERT_FALSE(root.empty());
    const std::string pdf = root + "/image.pdf";
    PickerAnswer picker;
    picker.path = std::u16string(pdf.begin(), pdf.end());
    PfShellPicker* saved_picker = pf_shell_picker_set(&picker);
    DialogSlots saved = dialog_slots();
    DialogSlots slots = saved;
    // Cleared first, so the two assertions after the install show that it filled these entries
    // itself.
    slots.image_print = nullptr;
    slots.text_print_window = nullptr;
    print_windows_install(slots);
    ASSERT_TRUE(slots.image_print);
    ASSERT_TRUE(slots.text_print_window);
    int shown = 0;
    bool margins_only = false;
    g_on_shown = [&](WindowBase& win) {
        if (++shown == 1) {
            auto& p = static_cast<ImagePrintWindow&>(win);
            // Fields that the picture window leaves out are null pointers, as in the text window.
            margins_only = p.margin_top && !p.font_face && !p.font_size && !p.number_position && !p.title_text;
            // Straight to the printer: the preview's own cases are in
            // print_preview_test.
            ASSERT_NE(p.preview, nullptr);
            p.preview->checked_set(false, 0);
            win.command(11021);
        } else {
            auto& d = static_cast<PrintDialog&>(win);
            for (size_t i = 0; i < d.printers.size(); ++i)
                if (d.printers[i].to_file)
                    d.printer->select(int(i));
            win.command_post(11021);
        }
    };
    DIB dib;
    ASSERT_TRUE(dib.create(40, 20, 24));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            dib.pixel_set(x, y, 0x0000FF);
    // Called through the slot, the way other code reaches it, and it returns after both windows
    // have closed.
    EXPECT_TRUE(slots.image_print(&w, dib, "Print Control"));
    EXPECT_TRUE(margins_only);
    EXPECT_TRUE(g_boxes.empty()) << (g_boxes.empty() ? "" : g_boxes[0]);
    EXPECT_EQ(shown, 2);
    const std::string info = command_output("pdfinfo '" + pdf + "'");
    const size_t pages = info.find("Pages:");
    ASSERT_NE(pages, std::string::npos) << info;
    // "Pages:" is 6 characters long, and atoi skips the blanks after it, so "Pages:   1" gives 1.
    EXPECT_EQ(std::atoi(info.c_str() + pages + 6), 1);
    print_windows_uninstall(slots);
    EXPECT_FALSE(slots.image_print);
    pf_shell_picker_set(saved_picker);
    std::system(("rm -rf '" + root + "'").c_str());
}

} // namespace
} // namespace kx
