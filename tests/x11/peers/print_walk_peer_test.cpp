// Printing the compose body as a new user does, on the display: the text
// typed, the right-click menu's "Editbox tools" and "Print", Print in the
// options window, then in the print dialog either "Print to PDF File" with
// its path typed into the Save dialog (96 dots per inch), or the private
// CUPS queue the peers run, which is the default (144 dots per inch). The
// PDF file and the job the queue's recorder kept are read back with
// pdftotext. A message with inline pictures is printed from its view with
// Ctrl+P to the queue, its job read back with pdfimages and pdfinfo. With
// OSTREL_SCREENSHOT_DIR set, each window is left there as a screenshot.

#include "tests/support/peers_env.h"
#include "tests/x11/x11_support.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace {

using x11_test::run_tool;

std::string pdf_text(const std::string& path)
{
    return run_tool({"pdftotext", "-layout", path.c_str(), "-"});
}

// The recorder's finished jobs ("job-N.args" written last).
std::set<std::string> recorded_jobs(const std::string& dir)
{
    std::set<std::string> jobs;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() > 5 && name.compare(name.size() - 5, 5, ".args") == 0)
                jobs.insert(name.substr(0, name.size() - 5));
        }
        closedir(d);
    }
    return jobs;
}

// The job new since before whose printed text holds marker (the queue is
// shared by the cases that run at the same time); empty when none came
// within the bound.
std::string new_job_holding(const std::string& dir, const std::set<std::string>& before, const std::string& marker)
{
    std::string job;
    (void)x11_test::wait_until([&] {
        for (const std::string& j : recorded_jobs(dir))
            if (!before.count(j) && pdf_text(dir + "/" + j + ".data").find(marker) != std::string::npos)
                job = j;
        return !job.empty();
    });
    return job;
}

class PrintWalk : public x11_test::LogProgramTest {
protected:
    std::string saved_server;
    bool had_server = false;
    void SetUp() override
    {
        LogProgramTest::SetUp();
        input_release_all();
        const test_peers::PeersEnv& peers = test_peers::env();
        ASSERT_TRUE(peers.ok()) << peers.error;
        if (const char* s = std::getenv("CUPS_SERVER")) {
            had_server = true;
            saved_server = s;
        }
        // The program, a child, lists the private queue.
        setenv("CUPS_SERVER", ("127.0.0.1:" + peers.value("CUPS_PORT")).c_str(), 1);
    }
    void TearDown() override
    {
        if (had_server)
            setenv("CUPS_SERVER", saved_server.c_str(), 1);
        else
            unsetenv("CUPS_SERVER");
        input_release_all();
        LogProgramTest::TearDown();
    }
    void screenshot(const std::string& name)
    {
        const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR");
        if (dir && *dir)
            run_tool({"import", "-window", "root", (std::string(dir) + "/" + name).c_str()});
    }
    // (xdotool's mousemove --sync waits long for a pointer already there.)
    void click_at(const std::pair<int, int>& p, unsigned button = 1)
    {
        x11_test::move_to(p.first, p.second);
        ASSERT_TRUE(x11_test::click(button));
    }
    // A dialog of the kit, once its loop reads the keys.
    bool dialog_up(size_t from, const std::string& title)
    {
        return wait_line_is(from, "shown " + title);
    }
    // A window not among before shown, and the keyboard with it.
    bool focused_window(const std::set<::Window>& before)
    {
        const ::Window w = x11_test::wait_new_window(observer, before);
        return w != 0 && x11_test::wait_focused(observer, w);
    }

    // The body typed, printed through the menu, the options window and the
    // print dialog; to_file: the PDF printer and the path typed, else the
    // default (the queue).
    void walk(const std::string& dpi, const std::string& text, bool to_file, const std::string& pdf)
    {
        const std::string out = log + ".eml";
        x11_test::WindowProgram p({COMPOSE_WINDOW_PROGRAM, log.c_str(), out.c_str(), "print"}, "^New Message$");
        ASSERT_FALSE(p.id.empty()) << "the window did not appear";
        ASSERT_TRUE(wait_line_is(0, "ready"));
        ASSERT_TRUE(x11_test::focus_wait(observer, p.xid())) << "the window never had the keys";
        // A user who turned the print preview off: the job goes straight to
        // the printer (the preview has a walk of its own).
        const char* config = std::getenv("XDG_CONFIG_HOME");
        ASSERT_NE(config, nullptr);
        run_tool({"crudini", "--set", (std::string(config) + "/Korvex/globals.ini").c_str(), "PrintText", "Preview",
                  "0"});
        auto place = places();
        click_at(place["body"]);
        run_tool({"xdotool", "type", "--delay", "30", text.c_str()});

        // The menu, its "Editbox tools" (next to last) and "Print".
        size_t from = x11_test::lines_of(log).size();
        std::set<::Window> before = x11_test::viewable_windows(observer);
        click_at(place["body"], 3);
        ASSERT_TRUE(wait_line(from, [](const std::string& l) { return l.rfind("opened ", 0) == 0; }));
        ::Window menu = x11_test::wait_new_window(observer, before);
        ASSERT_NE(menu, 0u) << "no menu on the screen";
        ASSERT_TRUE(x11_test::wait_painted(observer, menu));
        screenshot("print-walk-menu-" + dpi + ".png");
        // The menu may open under the pointer, whose entry would take the
        // highlight from the keys: the pointer goes out of its way.
        x11_test::move_to(1, 1);
        before = x11_test::viewable_windows(observer);
        // End and Up reach it whichever entry the pointer lit on its way.
        run_tool({"xdotool", "key", "End", "Up", "Right"});
        ::Window tools = x11_test::wait_new_window(observer, before);
        ASSERT_NE(tools, 0u) << "no \"Editbox tools\" submenu";
        ASSERT_TRUE(x11_test::wait_painted(observer, tools));
        screenshot("print-walk-tools-" + dpi + ".png");
        from = x11_test::lines_of(log).size();
        before = x11_test::viewable_windows(observer);
        run_tool({"xdotool", "key", "p"});

        // The options window is titled with the document; Enter is Print.
        // Its program says so as it shows it, before the server has mapped
        // it and moved the keyboard there: keys wait for both.
        ASSERT_TRUE(dialog_up(from, "Editbox Contents")) << "no print options window";
        ASSERT_TRUE(focused_window(before)) << "the print options window never had the keys";
        screenshot("print-walk-options-" + dpi + ".png");
        from = x11_test::lines_of(log).size();
        before = x11_test::viewable_windows(observer);
        run_tool({"xdotool", "key", "Return"});
        ASSERT_TRUE(dialog_up(from, "Print")) << "no print dialog";
        ASSERT_TRUE(focused_window(before)) << "the print dialog never had the keys";
        std::string printers;
        ASSERT_TRUE(wait_line(from, [](const std::string& l) { return l.rfind("printers ", 0) == 0; }, &printers));
        // The queue first, and the default; the file printer after it.
        EXPECT_EQ(printers, "printers Recorder_Q|Print to PDF File selected 0");
        screenshot("print-walk-dialog-" + dpi + ".png");
        const std::string dir = test_peers::env().value("CUPS_RECORD_DIR");
        const std::set<std::string> jobs_before = recorded_jobs(dir);
        if (to_file) {
            // Down opens the printers' list; Down and Enter take the file
            // printer, and the list goes.
            before = x11_test::viewable_windows(observer);
            run_tool({"xdotool", "key", "Down"});
            const ::Window list = x11_test::wait_new_window(observer, before);
            ASSERT_NE(list, 0u) << "the printers' list did not open";
            ASSERT_TRUE(x11_test::wait_painted(observer, list));
            run_tool({"xdotool", "key", "Down"});
            run_tool({"xdotool", "key", "Return"});
            ASSERT_TRUE(x11_test::wait_until([&] { return !x11_test::viewable_windows(observer).count(list); }))
                << "the printers' list stayed";
            screenshot("print-walk-dialog-pdf-" + dpi + ".png");
        }
        from = x11_test::lines_of(log).size();
        before = x11_test::viewable_windows(observer);
        run_tool({"xdotool", "key", "Return"});

        if (to_file) {
            ASSERT_TRUE(dialog_up(from, "Print to PDF File")) << "no Save dialog";
            ASSERT_TRUE(wait_line(from, [](const std::string& l) { return l.rfind("place path ", 0) == 0; }));
            ASSERT_TRUE(focused_window(before)) << "the Save dialog never had the keys";
            screenshot("print-walk-save-" + dpi + ".png");
            click_at(places()["path"]);
            x11_test::keys({"ctrl+a"});
            run_tool({"xdotool", "type", "--delay", "30", pdf.c_str()});
            run_tool({"xdotool", "key", "Return"});
            std::string got;
            EXPECT_TRUE(x11_test::wait_until([&] { return (got = pdf_text(pdf)).find(text) != std::string::npos; }))
                << "the PDF file holds: " << got;
        } else {
            const std::string job = new_job_holding(dir, jobs_before, text);
            ASSERT_FALSE(job.empty()) << "the queue recorded no job with the text";
            const std::string data = dir + "/" + job + ".data";
            EXPECT_NE(pdf_text(data).find(text), std::string::npos) << pdf_text(data);
        }
        ASSERT_TRUE(x11_test::focus_wait(observer, p.xid())) << "the compose window never had the keys back";
        screenshot("print-walk-done-" + dpi + ".png");
        dump_log_on_failure();
        std::remove(out.c_str());
    }
};

TEST_F(PrintWalk, ComposeBodyToAPdfFileAt96Dpi)
{
    const std::string pdf = log + "-body.pdf";
    walk("96dpi", "Printed from the compose body to a file", true, pdf);
    std::remove(pdf.c_str());
}

TEST_F(PrintWalk, ComposeBodyToTheQueueAt144Dpi)
{
    const x11_test::ScreenDpi dpi(observer, 144);
    walk("144dpi", "Printed from the compose body to the queue", false, "");
}

// A message with two inline pictures (content ids of its own parts), as
// a user prints it from its view: Ctrl+P in the HTML view, Enter in the
// print dialog (the private queue is the default); then once more after
// F7 has trusted it. The job the queue kept
// holds both pictures (pdfimages lists them) and is titled with the
// message's subject, in the PDF (pdfinfo) and as the queue's job title.
TEST_F(PrintWalk, AMessagesInlinePicturesPrintUnderItsSubjectAt96Dpi)
{
    const std::string eml = log + "-pictures.eml";
    {
        FILE* f = std::fopen(eml.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(
            "From: Alice <alice@example.test>\r\nTo: bob@example.net\r\nSubject: Holiday pictures\r\n"
            "Date: Tue, 3 Mar 2026 14:05:00 +0000\r\n"
            "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"b1\"\r\n\r\n"
            "--b1\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
            "<html><body><p>Before the pictures</p><img src=\"cid:red@example.test\" width=160 height=120>"
            "<p>Between</p><img src=\"cid:blue@example.test\" width=120 height=160><p>After</p></body></html>\r\n"
            "--b1\r\nContent-Type: image/png; name=\"red.png\"\r\nContent-ID: <red@example.test>\r\n"
            "Content-Transfer-Encoding: base64\r\n\r\n"
            "iVBORw0KGgoAAAANSUhEUgAAAAgAAAAGCAIAAABxZ0isAAAAEUlEQVR4nGM4ISeHFTEMpAQAaYgwwWSFouIAAAAASUVORK5CYII=\r\n"
            "--b1\r\nContent-Type: image/png; name=\"blue.png\"\r\nContent-ID: <blue@example.test>\r\n"
            "Content-Transfer-Encoding: base64\r\n\r\n"
            "iVBORw0KGgoAAAANSUhEUgAAAAYAAAAICAIAAABVpBlvAAAAEUlEQVR4nGOQkzuBhhgGgxAAWoowwdlq48cAAAAASUVORK5CYII=\r\n"
            "--b1--\r\n",
            f);
        std::fclose(f);
    }
    x11_test::WindowProgram p({VIEW_EMAIL_PROGRAM, log.c_str(), eml.c_str(), "html", "print"},
                              "^Preview Test Email$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    ASSERT_TRUE(x11_test::focus_wait(observer, p.xid())) << "the window never had the keys";
    click_at(places()["html"]);
    screenshot("print-walk-message-96dpi.png");
    const std::string dir = test_peers::env().value("CUPS_RECORD_DIR");
    // Printed as it opens, then again after F7 (the trust button's key).
    for (const bool trusted : {false, true}) {
        SCOPED_TRACE(trusted ? "after Trust" : "as it opened");
        size_t from = x11_test::lines_of(log).size();
        std::set<::Window> before = x11_test::viewable_windows(observer);
        if (trusted) {
            // The message shown again, trusted: the HTML view takes the
            // keys again with a click.
            run_tool({"xdotool", "key", "F7"});
            click_at(places()["html"]);
        }
        run_tool({"xdotool", "key", "ctrl+p"});
        ASSERT_TRUE(dialog_up(from, "Print")) << (dump_log_on_failure(), "no print dialog");
        ASSERT_TRUE(focused_window(before)) << "the print dialog never had the keys";
        screenshot(std::string("print-walk-message-dialog") + (trusted ? "-trusted" : "") + "-96dpi.png");
        const std::set<std::string> jobs_before = recorded_jobs(dir);
        run_tool({"xdotool", "key", "Return"});
        const std::string job = new_job_holding(dir, jobs_before, "Before the pictures");
        ASSERT_FALSE(job.empty()) << "the queue recorded no job of the message";
        const std::string data = dir + "/" + job + ".data";
        EXPECT_NE(pdf_text(data).find("Between"), std::string::npos) << pdf_text(data);
        EXPECT_NE(pdf_text(data).find("Subject: Holiday pictures"), std::string::npos) << pdf_text(data);
        // Two heading lines, then one line a picture.
        const std::string images = run_tool({"pdfimages", "-list", data.c_str()});
        EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 4) << images;
        const std::string info = run_tool({"pdfinfo", data.c_str()});
        const size_t title_at = info.find("Title:");
        ASSERT_NE(title_at, std::string::npos) << info;
        const size_t title_from = info.find_first_not_of(' ', title_at + 6);
        EXPECT_EQ(info.substr(title_from, info.find('\n', title_from) - title_from), "Holiday pictures") << info;
        std::string args;
        {
            FILE* f = std::fopen((dir + "/" + job + ".args").c_str(), "rb");
            ASSERT_NE(f, nullptr);
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
                args.append(buf, n);
            std::fclose(f);
        }
        EXPECT_NE(("\n" + args).find("\nHoliday pictures\n"), std::string::npos) << args;
        ASSERT_TRUE(x11_test::focus_wait(observer, p.xid())) << "the message never had the keys back";
    }
    screenshot("print-walk-message-trusted-96dpi.png");
    dump_log_on_failure();
    std::remove(eml.c_str());
}

} // namespace
