// The diagnostics report headless: Ctrl+Alt+G in a window whose focused
// control is an editbox shows that editbox's settings key; the standard
// sizes scale with the work area; "Show Korvex Greeting" runs the greeting
// installed, and is disabled without one; "Resize window" keeps the centre or,
// cancelled, changes nothing; and every choice of the fault test, made in
// a child process, ends in the crash handler's report file.

#include "dialogs/kx_diagnostics_report.h"

#include "controls/edit/kx_editbox.h"
#include "controls/windows/kx_message_window.h"
#include "dialogs/kx_dialog_window.h"
#include "dialogs/kx_prompt_windows.h"
#include "draw/kx_skin.h"
#include "files/io/kx_temp_file.h"
#include "system/config/kx_config.h"
#include "system/config/kx_globals_ini.h"
#include "system/config/kx_ini.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/process/kx_pump.h"
#include "system/report/kx_crash.h"
#include "system/report/kx_out_of_memory.h"
#include "tests/dialogs/long_operation_world.h"
#include "tests/dialogs/prompt_world.h"
#include "window/kx_window_input.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kx {
namespace {

using long_operation_test::g_answer;

// An empty or null-data String becomes "". Otherwise the length sets the copy's size, so no
// terminating zero is needed.
std::string text_of_string(const String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : ""; }

// The dialog tests share this set-up, which adds the shown hook and the dialog windows to the
// long-operation world. SetUp goes from the base outwards and TearDown undoes it in reverse, so
// the base still stands while the hooks are taken out.
class DiagnosticsReportTest : public long_operation_test::LongOperationTest {
public:
    void SetUp() override
    {
        LongOperationTest::SetUp();
        previous_shown = prompt_shown_hook_set(prompt_world::on_shown);
        dialog_windows_install();
    }
    void TearDown() override
    {
        dialog_windows_uninstall();
        prompt_shown_hook_set(previous_shown);
        // The callback set by a test captures that test's locals by reference, and these are gone
        // by now. Clearing it keeps a later prompt from calling into them.
        prompt_world::g_on_shown = nullptr;
        LongOperationTest::TearDown();
    }
    PromptShownHook previous_shown = nullptr;
};

TEST_F(DiagnosticsReportTest, CtrlAltGShowsTheFocusedEditboxsKey)
{
    Editbox edit;
    edit.settings_key_set("ServerName");
    put(edit);
    ASSERT_TRUE(w.control_focus(&edit, true));
    std::string title, detail;
    std::vector<std::string> buttons;
    int detail_height = 0, line_height = 0;
    // The lambda reads the box while it is open and stores what it finds in the locals above,
    // which are checked after it has closed.
    g_answer = [&](MessageWindow& m) {
        title = long_operation_test::title_of(m);
        if (auto* t = dynamic_cast<TextMessageWindow*>(&m)) {
            detail = long_operation_test::text_of(t->detail);
            // Rect edges are inclusive, hence the + 1: a top of 10 and a bottom of 89 make a
            // height of 80.
            detail_height = t->detail.outer_rect().bottom - t->detail.outer_rect().top + 1;
            line_height = t->detail.layout_text.line_height();
        }
        for (const auto& b : m.buttons)
            buttons.push_back(b->text.data ? std::string(b->text.data, size_t(b->text.length)) : "");
        return 0; // OK
    };
    // 0x47 is the virtual key code of the letter G.
    w.key_press(0x47, KEY_MOD_CTRL | KEY_MOD_ALT);
    messages_pump_no_input();
    EXPECT_EQ(title, "Korvex Debug Window");
    // The report's box opens several lines high, not one.
    EXPECT_GE(detail_height, 4 * line_height);
    EXPECT_NE(detail.find("Focus control: "), std::string::npos);
    const size_t at = detail.find("Focus control: ");
    // Without this stop a missing label would give npos + 23, which wraps to 22, and substr would
    // compare an unrelated place.
    ASSERT_NE(at, std::string::npos);
    // The label is 15 characters long, so at + 23 also skips the 8 characters behind it. The 11
    // compared are a space and the 10 letters of ServerName.
    EXPECT_EQ(detail.substr(at + 23, 11), " ServerName");
    for (const char* expected : {"App built: ", "App location: ", "Screen DPI: ", "CW_TINY/WCW_TINY: ", "OS: Linux",
                                 "Shell32.dll: 0.0.0", "SDK OS: 6.1", "SDK IE: 8.0", "Zlib version: ",
                                 "FreeImage version: ", "OpenSSL"})
        EXPECT_NE(detail.find(expected), std::string::npos) << expected;
    // The whole list is compared, so a button added, removed or moved in the report has to be
    // changed here too. The text is the raw one, with the backquote still in front of OK.
    EXPECT_EQ(buttons, (std::vector<std::string>{"`OK", "Test Help File", "Show Korvex Greeting", "Raise Exception",
                                                 "Spell check balloon help", "Resize window", "Compact heap",
                                                 "Reset dialogs", "Take screenshots", "Kill focus"}));
}

// "Show Korvex Greeting" is enabled only with a greeting installed, and
// runs it over the window.
WindowBase* g_greeted = nullptr;
// Keeps the owner it was given, so the test can tell both that the greeting ran and over which
// window.
void greeting_recorded(WindowBase* owner) { g_greeted = owner; }

TEST_F(DiagnosticsReportTest, GreetingButtonRunsTheInstalledGreeting)
{
    // The setter returns the greeting that was installed before. It is put back at the end so that
    // this test leaves no trace for the others.
    const DiagnosticsGreeting before = diagnostics_greeting_set(nullptr);
    for (bool installed : {false, true}) {
        SCOPED_TRACE(installed ? "installed" : "none");
        (void)diagnostics_greeting_set(installed ? greeting_recorded : nullptr);
        // Starts as the opposite of what is expected. If the box never opens or the button is not
        // found, the value stays wrong and the check below fails.
        bool enabled = !installed;
        g_answer = [&](MessageWindow& m) {
            for (const auto& b : m.buttons)
                if (b->text.data && std::string(b->text.data, size_t(b->text.length)) == "Show Korvex Greeting")
                    enabled = !b->flag_test(CONTROL_DISABLED);
            return 0;
        };
        w.key_press(0x47, KEY_MOD_CTRL | KEY_MOD_ALT);
        messages_pump_no_input();
        EXPECT_EQ(enabled, installed);
        g_greeted = nullptr;
        // This runs the tool directly, without the box. With no greeting installed the call must
        // do nothing, so g_greeted stays null.
        diagnostics_tool_run(w, DIAGNOSTICS_GREETING);
        EXPECT_EQ(g_greeted, installed ? &w : nullptr);
    }
    (void)diagnostics_greeting_set(before);
}

TEST_F(DiagnosticsReportTest, StandardSizesScaleWithTheWorkArea)
{
    // Each pair is printed unchanged after the slash, while the pixel size before it depends on
    // the work area passed in.
    const int32_t units[5][2] = {{700, 180}, {850, 228}, {1040, 288}, {1350, 372}, {1670, 456}};
    const String full = diagnostics_standard_sizes(1920, 1080, units);
    const std::string text(full.data, size_t(full.length));
    EXPECT_EQ(text, "CW_TINY/WCW_TINY: 639x359/700x180\r\n"
                    "CW_SMALL/WCW_SMALL: 787x442/850x228\r\n"
                    "CW_MEDIUM/WCW_MEDIUM: 960x540/1040x288\r\n"
                    "CW_LARGE/WCW_LARGE: 1248x702/1350x372\r\n"
                    "CW_HUGE/WCW_HUGE: 1536x864/1670x456\r\n");
}

TEST_F(DiagnosticsReportTest, ResizeWindowKeepsTheCentre)
{
    w.rect_set(Rect(100, 100, 499, 399));
    const Rect before = w.rect_get();
    // Cancel goes first, because it must leave the rectangle as it was; the second round then
    // starts from that same rectangle.
    for (bool proceed : {false, true}) {
        SCOPED_TRACE(proceed ? "Proceed" : "Cancel");
        // The prompt's controls are reached by number: 2 takes the width, 4 the height, 6 proceeds
        // and 7 cancels. A control inserted into that dialog shifts these numbers. The sizes are
        // typed in both rounds, so Cancel has real input to discard.
        prompt_world::g_on_shown = [&](WindowBase& win) {
            auto& d = static_cast<DialogWindow&>(win);
            static_cast<Editbox*>(d.form.control_get(2))->text_set("800");
            static_cast<Editbox*>(d.form.control_get(4))->text_set("600");
            static_cast<ButtonControl*>(d.form.control_get(proceed ? 6 : 7))->click();
        };
        EXPECT_EQ(window_resize_ask(w), proceed);
        const Rect r = w.rect_get();
        if (!proceed) {
            EXPECT_EQ(r, before);
            continue;
        }
        EXPECT_EQ(r.right - r.left + 1, 800);
        EXPECT_EQ(r.bottom - r.top + 1, 600);
        // The old horizontal centre is (100 + 499) / 2 = 299.5, which a width of 800 keeps at -100
        // to 699. The tolerance of one pixel leaves room for halving an odd difference.
        EXPECT_NEAR((r.left + r.right) / 2.0, (before.left + before.right) / 2.0, 1.0);
        EXPECT_NEAR((r.top + r.bottom) / 2.0, (before.top + before.bottom) / 2.0, 1.0);
    }
}

// A window whose screenshot operation changes what a real run may change:
// a framework setting, a skin element and the configured skin.
class ShotsWindow : public WindowBase {
public:
    std::function<void()> shots;
    int taken = 0;
    void screenshots_take() override
    {
        ++taken;
        // Calling an empty std::function throws, so a window without a callback only counts the
        // call.
        if (shots)
            shots();
    }
};

// Lists a folder's entries, "." and ".." included, or nothing if it cannot be opened. They are
// sorted because readdir promises no order, and two listings are compared as wholes.
std::vector<std::string> names_in(const std::string& folder)
{
    std::vector<std::string> out;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d))
            out.push_back(e->d_name);
        ::closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string globals_text()
{
    // Flushed first, so that values not yet written are in the file when it is read. A file that
    // cannot be opened gives an empty text.
    ini_flush(nullptr);
    std::ifstream in(globals_ini_path().data, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// "Take screenshots" puts the framework settings, the look and the
// configured skin back as they were before the tool ran, from a private
// copy that is gone afterwards.
TEST_F(DiagnosticsReportTest, TakeScreenshotsPutsTheSettingsAndTheSkinBack)
{
    ASSERT_TRUE(framework_user_folder_make());
    // Every value set here differs from the one the callback sets later, so anything the tool
    // fails to put back shows up in the checks.
    setting_write(SETTING_ID_BALLOON_HELP_ENABLED, 0, Var(false));
    skin_element_colour_set(SKIN_WINDOW_BACKGROUND, Color(0x123456));
    ASSERT_TRUE(skin_save_to_settings());
    skin_name_set(String::from_cstr("Mine.skin"));
    skin_version_set(3);
    const std::string temp = text_of_string(temp_folder());
    ASSERT_FALSE(temp.empty());
    const std::vector<std::string> temp_before = names_in(temp);
    const std::string globals_before = globals_text();

    ShotsWindow win;
    ASSERT_TRUE(win.style_set(0x1F));
    win.rect_set(Rect(50, 50, 449, 349));
    std::vector<std::string> copies; // the private copy, seen during the run
    // Runs from screenshots_take, in the middle of the tool, the one moment at which the private
    // copy can be seen. Names already in the folder before the run are left out.
    win.shots = [&] {
        for (const std::string& n : names_in(temp))
            if (std::find(temp_before.begin(), temp_before.end(), n) == temp_before.end()) {
                struct stat st {};
                // The name is appended directly, so temp has to end in a slash. The mode is cut to
                // its permission bits and written in decimal: 0600 is 6 * 64 = 384, giving an
                // entry such as "name 384".
                if (::stat((temp + n).c_str(), &st) == 0)
                    copies.push_back(n + " " + std::to_string(st.st_mode & 0777));
            }
        setting_write(SETTING_ID_BALLOON_HELP_ENABLED, 0, Var(true));
        skin_element_colour_set(SKIN_WINDOW_BACKGROUND, Color(0x654321));
        (void)skin_save_to_settings();
        skin_name_set(String::from_cstr("Other.skin"));
        skin_version_set(7);
    };
    diagnostics_tool_run(win, DIAGNOSTICS_SCREENSHOTS);
    messages_pump_no_input();
    EXPECT_EQ(win.taken, 1);
    // The copy, the user's own (the INI writer leaves no lock file beside it).
    ASSERT_EQ(copies.size(), 1u) << ::testing::PrintToString(copies);
    for (const std::string& c : copies)
        EXPECT_NE(c.find(" 384"), std::string::npos) << c; // 0600

    // These checks read the values held in memory; the same ones are repeated after the reload to
    // cover the file.
    EXPECT_FALSE(setting_get_bool(SETTING_ID_BALLOON_HELP_ENABLED));
    EXPECT_EQ(skin_color_get(SKIN_WINDOW_BACKGROUND).value, 0x123456u);
    EXPECT_EQ(text_of_string(skin_name_get()), "Mine.skin");
    EXPECT_EQ(skin_version_get(), 3);
    // What settings.ini holds came back too: a reload finds the same.
    ASSERT_TRUE(skin_settings_load());
    EXPECT_FALSE(setting_get_bool(SETTING_ID_BALLOON_HELP_ENABLED));
    EXPECT_EQ(skin_color_get(SKIN_WINDOW_BACKGROUND).value, 0x123456u);
    EXPECT_EQ(globals_text(), globals_before);
    EXPECT_EQ(names_in(temp), temp_before);
}

// Each failure in a child process with the crash handler installed: the
// child ends and a report file is written. A child that hangs is ended by
// its alarm and leaves no report.
TEST(FaultTest, EveryChoiceEndsInTheCrashReport)
{
    for (int32_t choice = 0; choice < FAULT_TEST_COUNT; ++choice) {
        SCOPED_TRACE(fault_test_name(choice));
        // mkdtemp writes the final name over the X characters, so each round needs a fresh
        // template.
        char tmpl[] = "/tmp/kx_fault_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        const std::string folder = std::string(tmpl) + "/reports";
        // Output still buffered at the fork would be copied into the child and could be printed
        // twice.
        std::fflush(nullptr);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const int null_fd = ::open("/dev/null", O_WRONLY);
            if (null_fd >= 0)
                dup2(null_fd, 2);
            alarm(30);
            // Folder and handlers have to be in place before the fault is raised, since nothing
            // after it is meant to run in the child.
            crash_report_folder_set(folder.c_str());
            crash_handler_install(crash_dialog);
            out_of_memory_report_install();
            fault_raise(choice);
        }
        int status = 0;
        // Waiting for the child's end also means its report is complete before the folder is read.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // Only the alarm's signal counts as a hang. Death by another signal is allowed, as a fault
        // may well end that way.
        EXPECT_FALSE(WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) << "the child hung";
        std::string report;
        int reports = 0;
        if (DIR* d = opendir(folder.c_str())) {
            while (dirent* e = readdir(d)) {
                if (e->d_name[0] == '.')
                    continue;
                ++reports;
                std::ifstream in(folder + "/" + e->d_name, std::ios::binary);
                std::stringstream text;
                text << in.rdbuf();
                report = text.str();
            }
            closedir(d);
        }
        // None means the handler did not get to write, and two would mean that one fault was
        // reported twice.
        EXPECT_EQ(reports, 1);
        EXPECT_FALSE(report.empty());
        if (choice == 4) {
            EXPECT_NE(report.find("Fatal error generated by user"), std::string::npos);
        }
        std::string cleanup = std::string("rm -rf ") + tmpl;
        (void)std::system(cleanup.c_str());
    }
}

} // namespace
} // namespace kx
