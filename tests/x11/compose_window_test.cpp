// The compose window on a real display, used as a new user would: the To,
// the subject and the body typed with xdotool, Send clicked; the message
// handed over is read back by Python's email parser with the typed
// subject, recipient and body, as text/plain.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <vector>

namespace {

using x11_test::run_tool;

class ComposeWindowX11 : public x11_test::LogProgramTest {
protected:
    void click_at(const std::pair<int, int>& p)
    {
        x11_test::move_to(p.first, p.second);
        run_tool({"xdotool", "click", "1"});
    }
    std::string log_text()
    {
        std::string all;
        for (const std::string& l : x11_test::lines_of(log))
            all += l + "\n";
        return all;
    }
    void type(const char* text) { run_tool({"xdotool", "type", "--delay", "30", text}); }
};

TEST_F(ComposeWindowX11, TypedMessageIsHandedOverWhenSendIsClicked)
{
    const std::string out = log + ".eml";
    x11_test::WindowProgram p({COMPOSE_WINDOW_PROGRAM, log.c_str(), out.c_str()}, "^New Message$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    // Clicks and keys once the server shows the window and gives it the
    // keys.
    ASSERT_TRUE(x11_test::focus_wait(observer, p.xid())) << "the window never had the keys";
    auto place = places();
    ASSERT_EQ(place.count("to"), 1u);
    ASSERT_EQ(place.count("send"), 1u);
    click_at(place["to"]);
    type("bob@example.net");
    click_at(place["subject"]);
    type("Quarterly figures");
    click_at(place["body"]);
    type("Hello Bob, the figures are ready.");
    click_at(place["send"]);
    ASSERT_TRUE(wait_line(0, [](const std::string& l) { return l.rfind("handed ", 0) == 0; }))
        << "nothing was handed over: " << log_text();
    EXPECT_EQ(p.wait_exit(), 0);

    const std::string script = "import email,sys\n"
                               "m=email.message_from_binary_file(open(sys.argv[1],'rb'))\n"
                               "print('to='+str(m['To']))\n"
                               "print('subject='+str(m['Subject']))\n"
                               "print('type='+m.get_content_type())\n"
                               "p=m if not m.is_multipart() else next(x for x in m.walk() "
                               "if x.get_content_type()=='text/plain')\n"
                               "print('body='+p.get_payload(decode=True).decode('utf-8').strip())\n";
    const std::string py = log + ".py";
    std::ofstream(py) << script;
    const std::string parsed = run_tool({"python3", py.c_str(), out.c_str()});
    EXPECT_NE(parsed.find("to=bob@example.net\n"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("subject=Quarterly figures\n"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("type=text/plain\n"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("body=Hello Bob, the figures are ready."), std::string::npos) << parsed;
    std::remove(py.c_str());
    std::remove(out.c_str());
}

TEST_F(ComposeWindowX11, TheBodysInsertVariableButtonOpensTheChooser)
{
    const std::string out = log + ".eml";
    x11_test::WindowProgram p({COMPOSE_WINDOW_PROGRAM, log.c_str(), out.c_str(), "template"}, "^New Message$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    ASSERT_TRUE(x11_test::focus_wait(observer, p.xid())) << "the window never had the keys";
    auto place = places();
    ASSERT_EQ(place.count("insert_variable"), 1u) << log_text();
    click_at(place["insert_variable"]);
    const auto chooser = [] {
        const std::string ids = run_tool({"xdotool", "search", "--onlyvisible", "--name", "^Insert Variable$"});
        return ::Window(std::strtoul(ids.c_str(), nullptr, 10));
    };
    ::Window shown = 0;
    ASSERT_TRUE(x11_test::wait_until([&] { return (shown = chooser()) != 0; })) << "no \"Insert Variable\" window";
    // Escape cancels it, pressed once, as a user does, to the window with
    // the keys once the chooser has painted and has them (the chooser
    // keeps what is typed from the moment it shows).
    ASSERT_TRUE(x11_test::wait_painted(observer, shown)) << "the chooser never painted";
    ASSERT_TRUE(x11_test::focus_wait(observer, shown)) << "the chooser never had the keys";
    run_tool({"xdotool", "key", "Escape"});
    EXPECT_TRUE(x11_test::wait_until([&] { return !chooser(); })) << "Escape left the chooser";
    EXPECT_EQ(count_of("handed"), 0);
    std::remove(out.c_str());
}

// A new user picks a remembered recipient with Add Recipient, attaches two files through the Add dialog (F2), removes the
// second (the one selected), pastes a PNG another program put on the clipboard, turns it in the viewer (Rotate Right),
// pastes a file list offered as text/uri-list, views the pasted text and table and sends: the handed-over message
// holds the file, the turned picture and the pasted files, byte for byte. At 96 and 144 dots per inch, the
// Attachments item, the picker, the paste's question and the viewers looked at when OSTREL_SCREENSHOT_DIR names a
// folder.
class ComposeAttachmentsX11 : public ComposeWindowX11 {
protected:
    static ::Window window_titled(const char* pattern)
    {
        const std::string ids = run_tool({"xdotool", "search", "--onlyvisible", "--name", pattern});
        return ::Window(std::strtoul(ids.c_str(), nullptr, 10));
    }
    // The window's pixels as the server shows them; none when it cannot
    // be read.
    std::vector<unsigned long> pixels_of(::Window w)
    {
        std::vector<unsigned long> out;
        XWindowAttributes a{};
        if (!XGetWindowAttributes(observer, w, &a))
            return out;
        XImage* image = XGetImage(observer, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
        if (!image)
            return out;
        for (int y = 0; y < a.height; y += 2)
            for (int x = 0; x < a.width; x += 2)
                out.push_back(XGetPixel(image, x, y));
        XDestroyImage(image);
        return out;
    }
    static void look(::Window w, const std::string& name)
    {
        if (const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR"); dir && *dir)
            run_tool({"import", "-window", std::to_string(w).c_str(), (std::string(dir) + "/" + name).c_str()});
    }
    void walk(const std::string& dpi)
    {
        const std::string folder = log + ".files";
        ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
        std::ofstream(folder + "/figures.csv", std::ios::binary) << "quarter,total\r\nQ3,1200\r\n";
        std::ofstream(folder + "/notes.txt", std::ios::binary) << "Inhalt\r\n";
        const std::string out = log + ".eml";
        x11_test::WindowProgram p({COMPOSE_WINDOW_PROGRAM, log.c_str(), out.c_str(), "attach"}, "^New Message$");
        ASSERT_FALSE(p.id.empty()) << "the window did not appear";
        ASSERT_TRUE(wait_line_is(0, "ready"));
        ASSERT_TRUE(x11_test::focus_wait(observer, p.xid())) << "the window never had the keys";
        auto place = places();
        click_at(place["to"]);
        type("bob@example.net");
        click_at(place["subject"]);
        type("Figures");
        click_at(place["body"]);
        type("The figures are attached.");
        // Add Recipient: the first remembered recipient chosen with Down and
        // the space bar, then OK.
        ASSERT_EQ(place.count("add_to"), 1u) << log_text();
        click_at(place["add_to"]);
        ::Window chooser = 0;
        ASSERT_TRUE(x11_test::wait_until([&] { return (chooser = window_titled("^Add Recipient$")) != 0; }))
            << "no \"Add Recipient\" window";
        ASSERT_TRUE(x11_test::wait_painted(observer, chooser));
        ASSERT_TRUE(x11_test::focus_wait(observer, chooser)) << "the chooser never had the keys";
        run_tool({"xdotool", "key", "Down", "space"});
        look(chooser, "compose-add-recipient-" + dpi + ".png");
        run_tool({"xdotool", "key", "Return"});
        ASSERT_TRUE(x11_test::wait_until([&] { return !window_titled("^Add Recipient$"); })) << "the chooser stayed";
        ASSERT_TRUE(x11_test::focus_wait(observer, p.xid()));
        // F2: the Add dialog, a file's path typed into its path field;
        // twice.
        const std::pair<const char*, const char*> adds[2] = {{"figures.csv", "attachments 1 figures.csv"},
                                                             {"notes.txt", "attachments 2 figures.csv|notes.txt"}};
        for (const auto& [name, logged] : adds) {
            const size_t shown = count_tagged("shown");
            run_tool({"xdotool", "key", "F2"});
            ASSERT_TRUE(wait_line(0, [&](const std::string&) { return count_tagged("shown") > shown; })) << log_text();
            ::Window picker = 0;
            ASSERT_TRUE(x11_test::wait_until([&] { return (picker = window_titled("^Add Attachments$")) != 0; }));
            ASSERT_TRUE(x11_test::focus_wait(observer, picker)) << "the picker never had the keys";
            place = places();
            ASSERT_EQ(place.count("path"), 1u) << log_text();
            click_at(place["path"]);
            run_tool({"xdotool", "key", "ctrl+a"});
            type((folder + "/" + name).c_str());
            look(picker, "compose-attach-picker-" + dpi + ".png");
            run_tool({"xdotool", "key", "Return"});
            ASSERT_TRUE(wait_line_is(0, logged)) << log_text();
            ASSERT_TRUE(x11_test::focus_wait(observer, p.xid()));
        }
        ASSERT_TRUE(x11_test::focus_wait(observer, p.xid()));
        ASSERT_TRUE(x11_test::wait_painted(observer, p.xid()));
        look(p.xid(), "compose-attach-table-" + dpi + ".png");
        // The file added last is the selected one: Delete takes it away.
        place = places();
        click_at(place["delete"]);
        ASSERT_TRUE(wait_line_is(0, "attachments 1 figures.csv")) << log_text();
        look(p.xid(), "compose-attach-deleted-" + dpi + ".png");
        // Paste: a PNG another program put on the clipboard, through the
        // Attachments menu, named in the paste's question.
        const std::string png = folder + "/shot-source.png";
        ASSERT_EQ(std::system(("convert -size 40x30 gradient:green-white png:'" + png + "'").c_str()), 0);
        ASSERT_TRUE(x11_test::xclip_offer(observer, png, "image/png"));
        const size_t opened = count_tagged("opened");
        run_tool({"xdotool", "key", "alt+a"});
        ASSERT_TRUE(wait_line(0, [&](const std::string&) { return count_tagged("opened") > opened; })) << log_text();
        run_tool({"xdotool", "key", "p"});
        ::Window naming = 0;
        ASSERT_TRUE(x11_test::wait_until([&] { return (naming = window_titled("^Paste Attachment$")) != 0; }))
            << "no \"Paste Attachment\" window";
        ASSERT_TRUE(x11_test::focus_wait(observer, naming)) << "the paste's question never had the keys";
        run_tool({"xdotool", "key", "ctrl+a"});
        type("shot.png");
        look(naming, "compose-paste-name-" + dpi + ".png");
        run_tool({"xdotool", "key", "Return"});
        ASSERT_TRUE(wait_line_is(0, "attachments 2 figures.csv|shot.png")) << log_text();
        ASSERT_TRUE(x11_test::focus_wait(observer, p.xid()));
        // View the picture: the viewer over the window, the picture turned
        // with Rotate Right, the viewer closed with Alt+F4; the attachment
        // is the turned picture from then on.
        const auto viewed = [&](const std::string& kinds, const char* shot, bool turn) {
            const size_t views = count_tagged("viewed");
            const std::set<::Window> before = x11_test::viewable_windows(observer);
            click_at(place["view"]);
            ASSERT_TRUE(wait_line_is(0, "viewer " + kinds)) << log_text();
            const ::Window viewer = x11_test::wait_new_window(observer, before);
            ASSERT_NE(viewer, 0u) << "the viewer did not open";
            ASSERT_TRUE(x11_test::wait_painted(observer, viewer));
            ASSERT_TRUE(x11_test::focus_wait(observer, viewer)) << "the viewer never had the keys";
            if (turn) {
                const auto at = places();
                ASSERT_EQ(at.count("rotate"), 1u) << log_text();
                const std::vector<unsigned long> was = pixels_of(viewer);
                look(viewer, std::string(shot) + "-unturned-" + dpi + ".png");
                click_at(at.at("rotate"));
                ASSERT_TRUE(x11_test::wait_until([&] { return pixels_of(viewer) != was; }))
                    << "the picture did not turn";
            }
            look(viewer, std::string(shot) + "-" + dpi + ".png");
            run_tool({"xdotool", "key", "alt+F4"});
            ASSERT_TRUE(x11_test::wait_until([&] { return x11_test::viewable_windows(observer).count(viewer) == 0; }))
                << "the viewer stayed";
            ASSERT_TRUE(wait_line(0, [&](const std::string&) { return count_tagged("viewed") > views; })) << log_text();
            ASSERT_TRUE(x11_test::focus_wait(observer, p.xid()));
        };
        viewed("3", "compose-attach-viewer", true);
        // Paste: a file list another program put on the clipboard as
        // text/uri-list (a name with a blank and letters outside ASCII
        // escaped), each file added and selected.
        std::ofstream(folder + "/plan.txt", std::ios::binary) << "Plan\r\n";
        // "Übersicht 報告.csv"
        const std::string csv_name = "\xc3\x9c" "bersicht \xe5\xa0\xb1\xe5\x91\x8a.csv";
        std::ofstream(folder + "/" + csv_name, std::ios::binary)
            << "a,b\r\n1,2\r\n";
        const std::string uris = folder + "/files.uri";
        std::ofstream(uris, std::ios::binary) << "file://" << folder << "/plan.txt\r\nfile://" << folder
                                              << "/%C3%9Cbersicht%20%E5%A0%B1%E5%91%8A.csv\r\n";
        ASSERT_TRUE(x11_test::xclip_offer(observer, uris, "text/uri-list"));
        const size_t menus = count_tagged("opened");
        run_tool({"xdotool", "key", "alt+a"});
        ASSERT_TRUE(wait_line(0, [&](const std::string&) { return count_tagged("opened") > menus; })) << log_text();
        run_tool({"xdotool", "key", "p"});
        ASSERT_TRUE(wait_line_is(0, "attachments 4 figures.csv|shot.png|plan.txt|" + csv_name))
            << log_text();
        ASSERT_TRUE(x11_test::focus_wait(observer, p.xid()));
        look(p.xid(), "compose-attach-pasted-" + dpi + ".png");
        // View the two pasted files: a text page and a table.
        place = places();
        viewed("1|6", "compose-attach-viewer-files", false);
        click_at(place["send"]);
        ASSERT_TRUE(wait_line(0, [](const std::string& l) { return l.rfind("handed ", 0) == 0; })) << log_text();
        EXPECT_EQ(p.wait_exit(), 0);
        const std::string script = "import email,sys,email.policy\n"
                                   "m=email.message_from_binary_file(open(sys.argv[1],'rb'),policy=email.policy.default)\n"
                                   "print('to=%s' % m['To'])\n"
                                   "import struct\n"
                                   "for a in m.iter_attachments():\n"
                                   "    d = a.get_payload(decode=True)\n"
                                   "    print('att=%s %r' % (a.get_filename(), d) if a.get_content_maintype() == 'text'"
                                   " else 'att=%s %s %s %dx%d' % ((a.get_filename(), a.get_content_type(), d[:4]) +"
                                   " struct.unpack('>II', d[16:24])))\n";
        const std::string py = log + ".py";
        std::ofstream(py) << script;
        const std::string parsed = run_tool({"python3", py.c_str(), out.c_str()});
        // The picture went out as turned: 30 wide, 40 high.
        EXPECT_EQ(parsed, "to=bob@example.net, Carol Jones <carol@example.org>\n"
                          "att=figures.csv b'quarter,total\\r\\nQ3,1200\\r\\n'\n"
                          "att=shot.png image/png b'\\x89PNG' 30x40\n"
                          "att=plan.txt b'Plan\\r\\n'\n"
                          "att=" + csv_name + " b'a,b\\r\\n1,2\\r\\n'\n");
        std::remove(py.c_str());
        std::remove(out.c_str());
        (void)std::system(("rm -rf '" + folder + "'").c_str());
    }
};

TEST_F(ComposeAttachmentsX11, TwoFilesAddedOneRemovedTheOtherSent) { walk("96dpi"); }

TEST_F(ComposeAttachmentsX11, TwoFilesAddedOneRemovedTheOtherSentAt144Dpi)
{
    const x11_test::ScreenDpi dpi(observer, 144);
    walk("144dpi");
}

} // namespace
