// The HTML editor and the real clipboard, checked with xclip: what Cut
// places as text/html reads in python3-html5lib as the text that was cut;
// a text/html fragment with a script, an onclick, a javascript: link and a
// CSS expression() pasted leaves none of them; a text/uri-list of one PNG
// pastes a picture, of two files the ordinary Paste (nothing to paste).

#include <X11/Xlib.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

// The program is built with the client library.
#ifdef HTML_PASTE_PROGRAM

namespace {

std::string run(const std::string& command, int* status = nullptr)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    const int s = pclose(p);
    if (status)
        *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return out;
}

// A 1 x 1 PNG.
const unsigned char k_png[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00,
    0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53, 0xDE, 0x00,
    0x00, 0x00, 0x0C, 0x49, 0x44, 0x41, 0x54, 0x08, 0xD7, 0x63, 0xF8, 0xCF, 0xC0, 0x00, 0x00, 0x03, 0x01,
    0x01, 0x00, 0x18, 0xDD, 0x8D, 0xB0, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60,
    0x82};

// python3-html5lib's reading of a file: the text of its body.
const char* k_html5_text = R"PY(
import html5lib, sys
doc = html5lib.parse(open(sys.argv[1], "rb").read().decode("utf-8"), namespaceHTMLElements=False)
print("".join(doc.find("body").itertext()), end="")
)PY";

class HtmlPasteDisplay : public x11_test::LogProgramTest {
protected:
    void TearDown() override
    {
        // Taking the selection ends an xclip still serving it.
        const Atom clipboard = XInternAtom(observer, "CLIPBOARD", False);
        const ::Window w = XCreateSimpleWindow(observer, DefaultRootWindow(observer), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(observer, clipboard, w, CurrentTime);
        XSync(observer, False);
        XDestroyWindow(observer, w);
        XSync(observer, False);
        for (const std::string& f : files_)
            std::remove(f.c_str());
        x11_test::LogProgramTest::TearDown();
    }
    std::string write(const std::string& name, const std::string& content)
    {
        const std::string path = std::string(folder) + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        files_.push_back(path);
        return path;
    }
    // xclip offering a file's bytes as a target, until another owner
    // takes the selection.
    void offer(const std::string& target, const std::string& bytes)
    {
        const std::string path = write("offered", bytes);
        ASSERT_TRUE(x11_test::xclip_offer(observer, path, target));
        ASSERT_TRUE(x11_test::wait_until(
            [&] { return run("xclip -selection clipboard -o -t '" + target + "' 2>/dev/null") == bytes; }));
    }
    // The program in a mode, and its log's value of a tag once "ready".
    std::string paste_run(const char* mode, std::string* loaded = nullptr, std::string* result = nullptr)
    {
        x11_test::WindowProgram p({HTML_PASTE_PROGRAM, log.c_str(), mode}, "^Korvex HTML paste test$");
        EXPECT_FALSE(p.id.empty()) << "the window did not appear";
        EXPECT_TRUE(wait_line_is(0, "ready"));
        const std::string html = last_state("html");
        if (loaded)
            *loaded = last_state("loaded");
        if (result)
            *result = last_state(mode == std::string("cut") ? "cut" : "pasted");
        EXPECT_EQ(p.close(observer), 0);
        return html;
    }

private:
    std::vector<std::string> files_;
};

TEST_F(HtmlPasteDisplay, ACutReadsInAnHtml5ParserAsTheTextCut)
{
    const Atom clipboard = XInternAtom(observer, "CLIPBOARD", False);
    const ::Window before = XGetSelectionOwner(observer, clipboard);
    x11_test::WindowProgram p({HTML_PASTE_PROGRAM, log.c_str(), "cut"}, "^Korvex HTML paste test$");
    ASSERT_FALSE(p.id.empty()) << "the window did not appear";
    ASSERT_TRUE(wait_line_is(0, "ready"));
    EXPECT_EQ(last_state("cut"), "0");
    EXPECT_EQ(last_state("html").find("three"), std::string::npos) << "the text went";
    // The program's display thread takes the selection after the cut.
    ASSERT_TRUE(x11_test::wait_until([&] {
        const ::Window owner = XGetSelectionOwner(observer, clipboard);
        return owner != None && owner != before;
    })) << "the program took the clipboard";
    const std::string html = run("xclip -o -selection clipboard -t text/html 2>/dev/null");
    ASSERT_FALSE(html.empty());
    const std::string copied = write("copied.html", html);
    const std::string script = write("text.py", k_html5_text);
    int status = -1;
    const std::string text = run("/usr/bin/python3 '" + script + "' '" + copied + "'", &status);
    ASSERT_EQ(status, 0) << "python3-html5lib read " << html;
    EXPECT_EQ(text, "one two & three");
    EXPECT_EQ(p.close(observer), 0);
}

TEST_F(HtmlPasteDisplay, NothingActiveSurvivesAPastedFragment)
{
    offer("text/html", "<script>alert(1)</script><p onclick=\"steal()\" style=\"color:red;"
                       "width:expression(alert(2))\">kept <a href=\"javascript:alert(3)\">link</a></p>");
    std::string result;
    std::string html = paste_run("paste", nullptr, &result);
    EXPECT_EQ(result, "0");
    for (char& c : html)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* word : {"script", "onclick", "javascript", "expression", "alert"})
        EXPECT_EQ(html.find(word), std::string::npos) << word << " in " << html;
    EXPECT_NE(html.find("kept"), std::string::npos) << html;
    EXPECT_NE(html.find("<a>link</a>"), std::string::npos) << html;
}

TEST_F(HtmlPasteDisplay, AUriListOfOnePngPastesAPicture)
{
    const std::string png = write("one.png", std::string(reinterpret_cast<const char*>(k_png), sizeof k_png));
    offer("text/uri-list", "file://" + png + "\r\n");
    std::string result;
    const std::string html = paste_run("paste", nullptr, &result);
    EXPECT_EQ(result, "0");
    EXPECT_NE(html.find("<img src=\"" + png + "\">"), std::string::npos) << html;
}

TEST_F(HtmlPasteDisplay, AUriListOfTwoFilesIsTheOrdinaryPaste)
{
    const std::string one = write("one.png", std::string(reinterpret_cast<const char*>(k_png), sizeof k_png));
    const std::string two = write("two.png", std::string(reinterpret_cast<const char*>(k_png), sizeof k_png));
    offer("text/uri-list", "file://" + one + "\r\nfile://" + two + "\r\n");
    std::string loaded;
    std::string result;
    const std::string html = paste_run("paste", &loaded, &result);
    // The ordinary Paste finds neither HTML nor text: nothing goes in.
    EXPECT_EQ(result, "80004005");
    EXPECT_EQ(html, loaded);
    EXPECT_EQ(html.find("<img"), std::string::npos);
}

} // namespace

#endif
