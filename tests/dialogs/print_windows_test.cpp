// The print dialog: its defaults from the printers CUPS names (a stand-in
// lpstat of the test's own), the choices it turns into the printer DC's
// device mode, the range it hands back, its refusals, the PDF printer's
// file through the Save dialog, and a text job run through it end to end.

#include "dialogs/kx_print_windows.h"

#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "draw/kx_printing.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_print.h"
#include "platform/shell/pf_shell_dialogs.h"
#include "tests/dialogs/prompt_world.h"
#include "tests/support/test_world.h"
#include "window/kx_dialog_slots.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace kx {
namespace {

using namespace prompt_world;

// The tests steer print_dialog_window from inside: a lambda in g_on_shown gets the live
// PrintDialog, sets its controls and may post 11021 to accept, and the checks then read the
// PrintDialogAnswer. on_shown posts the cancelling 11022 after the lambda, so an accept posted
// there runs first, and a lambda that posts nothing ends in a cancel. The fixture supplies the
// surroundings: script commands in a folder put first on PATH answer for CUPS, and FakePicker
// answers for the Save dialog. A DC handed back belongs to the test, which deletes it or gives it
// to a job.
std::string command_output(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    char buf[4096];
    size_t n;
    // A failed popen leaves p null, so the loop and the pclose are both skipped and the caller
    // gets an empty string.
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    if (p)
        pclose(p);
    return out;
}

// Widens char by char without decoding UTF-8, so the input has to be ASCII.
std::u16string u16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// The length of a String counts bytes, so a wide text of 6 bytes holds 3 units. The high half of a
// unit is dropped, which suits ASCII paths.
std::string narrow_w(const String& w)
{
    std::string out;
    for (int i = 0; i < w.length / 2; ++i)
        out.push_back(char(w.data_w()[i]));
    return out;
}

// Answers come off the front of a queue, one path a call; an empty queue acts as the user
// cancelling.
class FakePicker : public PfShellPicker {
public:
    std::vector<std::u16string> answers;
    std::vector<PfFilePickRequest> requests;
    bool pick_files(const PfFilePickRequest& request, PfFilePickChoice& choice) override
    {
        // Recorded before the queue is looked at, so that a cancelled request counts too.
        requests.push_back(request);
        if (answers.empty())
            return false;
        choice.paths = {answers.front()};
        answers.erase(answers.begin());
        return true;
    }
    bool pick_folder(const PfFolderPickRequest&, PfFolderPickChoice&) override { return false; }
    bool notice(PfPickNotice, const std::u16string&) override { return true; }
};

// PATH and the shell picker are shared by the whole process, so SetUp keeps the old values and
// TearDown puts them back.
class PrintWindowsTest : public PromptTest {
public:
    std::string root, bin, saved_path;
    FakePicker picker;
    PfShellPicker* saved_picker = nullptr;

    void SetUp() override
    {
        PromptTest::SetUp();
        root = test_world::temp_folder("print_windows_");
        ASSERT_FALSE(root.empty());
        bin = root + "/bin";
        ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
        // The script answers -e with the queue names and -d with the default one. The stream is a
        // temporary, closed at the end of the statement, so the script is complete before it is
        // run.
        std::ofstream(bin + "/lpstat") << "#!/bin/sh\ncase \"$1\" in\n-e) printf 'Draft\\nOffice_Laser\\n' ;;\n"
                                          "-d) echo 'system default destination: Office_Laser' ;;\nesac\n";
        chmod((bin + "/lpstat").c_str(), 0755);
        // Copied into a string, because the setenv below may invalidate the pointer that getenv
        // returns.
        saved_path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
        // The old PATH stays behind the new folder, so the shell and the PDF tools are still
        // found.
        setenv("PATH", (bin + ":" + saved_path).c_str(), 1);
        saved_picker = pf_shell_picker_set(&picker);
    }
    void TearDown() override
    {
        // The picker is a member of the fixture, so its address must be withdrawn before the
        // fixture is destroyed.
        pf_shell_picker_set(saved_picker);
        setenv("PATH", saved_path.c_str(), 1);
        std::system(("rm -rf '" + root + "'").c_str());
        PromptTest::TearDown();
    }
};

TEST_F(PrintWindowsTest, DefaultsComeFromThePrintersAndTheRequest)
{
    PrintDialogRequest rq;
    rq.owner = w.hwnd;
    rq.options = PRINT_DIALOG_LANDSCAPE;
    rq.has_range = true;
    rq.min_page = 1;
    rq.max_page = 12;
    // Filled while the window is up, because the checks run after print_dialog_window has
    // returned.
    std::vector<std::string> names;
    std::string chosen, copies, from, to;
    int orientation = -1;
    g_on_shown = [&](WindowBase& win) {
        auto& d = static_cast<PrintDialog&>(win);
        for (const PfPrinter& p : d.printers)
            names.push_back(p.name);
        const int i = d.printer->selected_index();
        chosen = i >= 0 ? d.printers[size_t(i)].name : "";
        copies = narrow(d.copies->text_get_narrow());
        orientation = d.orientation->selected_index();
        from = narrow(d.first_page->text_get_narrow());
        to = narrow(d.last_page->text_get_narrow());
    };
    PrintDialogAnswer answer;
    // The lambda posts nothing, so the dialog is cancelled: false, and no DC.
    EXPECT_FALSE(print_dialog_window(rq, answer));
    EXPECT_EQ(answer.dc, HDC(0));
    // The file printer follows the two queues, which is why other tests pick it with index 2.
    EXPECT_EQ(names, (std::vector<std::string>{"Draft", "Office_Laser", PF_PRINTER_FILE}));
    // Second in the list, so the choice follows the default that lpstat -d names and not the
    // order.
    EXPECT_EQ(chosen, "Office_Laser");
    EXPECT_EQ(copies, "1");
    EXPECT_EQ(orientation, 1);
    EXPECT_EQ(from, "1");
    EXPECT_EQ(to, "12");

    // Without bounds there is no range to choose.
    rq.has_range = false;
    // Starts as true, so that a lambda that never ran would fail the check below.
    bool range_shown = true;
    g_on_shown = [&](WindowBase& win) { range_shown = static_cast<PrintDialog&>(win).first_page != nullptr; };
    EXPECT_FALSE(print_dialog_window(rq, answer));
    EXPECT_FALSE(range_shown);
}

TEST_F(PrintWindowsTest, TheChoicesBecomeTheDeviceModeAndTheRange)
{
    PrintDialogRequest rq;
    rq.owner = w.hwnd;
    rq.has_range = true;
    rq.min_page = 1;
    rq.max_page = 12;
    g_on_shown = [&](WindowBase& win) {
        auto& d = static_cast<PrintDialog&>(win);
        // Draft is not the default queue, so finding it in the device mode proves that the choice
        // was used.
        d.printer->select(0);
        d.copies->text_set("3");
        d.orientation->select(1);
        d.paper->value_select(PF_DMPAPER_LETTER);
        d.first_page->text_set("2");
        d.last_page->text_set("5");
        // Posted, not sent, so the dialog closes from its own loop after the lambda has returned.
        win.command_post(11021);
    };
    PrintDialogAnswer answer;
    ASSERT_TRUE(print_dialog_window(rq, answer));
    ASSERT_NE(answer.dc, HDC(0));
    PfDevMode mode;
    ASSERT_TRUE(pf_printer_dc_dev_mode(answer.dc, &mode));
    EXPECT_EQ(mode.device_name, "Draft");
    EXPECT_EQ(mode.copies, 3);
    EXPECT_EQ(mode.orientation, PF_DMORIENT_LANDSCAPE);
    EXPECT_EQ(mode.paper_size, PF_DMPAPER_LETTER);
    EXPECT_EQ(answer.first_page, 2);
    EXPECT_EQ(answer.last_page, 5);
    EXPECT_EQ(answer.output_path.length, 0);
    pf_delete_dc(answer.dc);
}

TEST_F(PrintWindowsTest, BadChoicesAreRefusedAndTheDialogStays)
{
    struct Row {
        const char* note;
        const char* copies;
        const char* from;
        const char* to;
        std::string refusal;
    };
    // Zero copies falls below the lower limit. In the second row 4 and 2 both lie within 1 to 4,
    // so just their order is wrong.
    const Row rows[] = {
        {"no copies", "0", "1", "4", "The number of copies must be between 1 and 999."},
        {"the first page after the last", "1", "4", "2", "Choose pages from 1 to 4, the first not after the last."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        PrintDialogRequest rq;
        rq.owner = w.hwnd;
        rq.has_range = true;
        rq.min_page = 1;
        rq.max_page = 4;
        std::string refusal;
        bool stayed = false;
        g_on_shown = [&](WindowBase& win) {
            auto& d = static_cast<PrintDialog&>(win);
            d.copies->text_set(row.copies);
            d.first_page->text_set(row.from);
            d.last_page->text_set(row.to);
            // Sent directly, so the refusal and the still open window can be read on the next
            // lines, before the posted cancel arrives.
            win.command(11021);
            refusal = d.refusal;
            stayed = PromptTest::open(win);
        };
        PrintDialogAnswer answer;
        EXPECT_FALSE(print_dialog_window(rq, answer));
        EXPECT_EQ(refusal, row.refusal);
        EXPECT_TRUE(stayed);
        EXPECT_EQ(answer.dc, HDC(0));
    }
}

TEST_F(PrintWindowsTest, ThePdfPrinterAsksForItsFile)
{
    const std::string pdf = root + "/out.pdf";
    PrintDialogRequest rq;
    rq.owner = w.hwnd;
    // The Save dialog cancelled: the print dialog stays; then a file.
    bool stayed = false;
    g_on_shown = [&](WindowBase& win) {
        auto& d = static_cast<PrintDialog&>(win);
        d.printer->select(2);
        // With no answer queued the picker returns false, as for a cancelled Save dialog.
        picker.answers.clear();
        win.command(11021);
        stayed = PromptTest::open(win);
        // Queued before the posted command runs, so the second attempt finds its file.
        picker.answers = {u16(pdf)};
        win.command_post(11021);
    };
    PrintDialogAnswer answer;
    ASSERT_TRUE(print_dialog_window(rq, answer));
    EXPECT_TRUE(stayed);
    // One request from the cancelled attempt and one from the accepted attempt.
    ASSERT_EQ(picker.requests.size(), 2u);
    EXPECT_TRUE(picker.requests[0].save);
    EXPECT_EQ(picker.requests[0].title, u"Print to PDF File");
    EXPECT_EQ(narrow_w(answer.output_path), pdf);
    pf_delete_dc(answer.dc);
}

TEST_F(PrintWindowsTest, ATextJobAsksTheInstalledDialog)
{
    DialogSlots slots = dialog_slots();
    print_windows_install(slots);
    const std::string pdf = root + "/job.pdf";
    g_on_shown = [&](WindowBase& win) {
        auto& d = static_cast<PrintDialog&>(win);
        d.printer->select(2);
        d.paper->value_select(PF_DMPAPER_A5);
        picker.answers = {u16(pdf)};
        win.command_post(11021);
    };
    PrintJob job;
    String text;
    // 26 is the length of the text in bytes.
    text.set("printed through the dialog", 26);
    EXPECT_TRUE(text_print(text, job));
    EXPECT_NE(command_output("pdftotext -layout '" + pdf + "' -").find("printed through the dialog"),
              std::string::npos);
    // A5: 148 x 210 mm.
    EXPECT_NE(command_output("pdfinfo '" + pdf + "'").find("419.528 x 595.276"), std::string::npos);
    print_windows_uninstall(slots);

    // Uninstalled: the dialog is cancelled, nothing prints.
    int shown = 0;
    g_on_shown = [&](WindowBase&) { ++shown; };
    PrintJob again;
    EXPECT_FALSE(text_print(text, again));
    EXPECT_EQ(shown, 0);
}

TEST_F(PrintWindowsTest, ANonAsciiQueueNameReachesLpAsOneArgument)
{
    // Truncating the existing script keeps the execute bit set in SetUp. The shell's printf
    // expands the first pair of octal escapes and the C++ compiler the second; both give the UTF-8
    // bytes C3 BC.
    std::ofstream(bin + "/lpstat") << "#!/bin/sh\ncase \"$1\" in\n-e) printf 'B\\303\\274ro_Laser\\n' ;;\n"
                                      "-d) echo 'system default destination: B\303\274ro_Laser' ;;\nesac\n";
    const std::string args = root + "/lp-args";
    // printf repeats its format for each argument, so the file has one argument a line and a name
    // split in two would show as two lines.
    std::ofstream(bin + "/lp") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << args << "'\n";
    chmod((bin + "/lp").c_str(), 0755);
    std::string chosen;
    g_on_shown = [&](WindowBase& win) {
        auto& d = static_cast<PrintDialog&>(win);
        const int i = d.printer->selected_index();
        chosen = i >= 0 ? d.printers[size_t(i)].name : "";
        win.command_post(11021);
    };
    PrintDialogRequest rq;
    rq.owner = w.hwnd;
    PrintDialogAnswer answer;
    ASSERT_TRUE(print_dialog_window(rq, answer));
    EXPECT_EQ(chosen, "B\xC3\xBCro_Laser");
    PrintJob job;
    // The job takes the DC over, so there is no pf_delete_dc here.
    job.printer.hdc_adopt(answer.dc);
    String text;
    text.set("queued", 6);
    EXPECT_TRUE(text_print(text, job));
    std::ifstream in(args);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // Stops the test before the indexing below when lp was not run or got too few arguments.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "-d");
    EXPECT_EQ(lines[1], "B\xC3\xBCro_Laser");
}

} // namespace
} // namespace kx
