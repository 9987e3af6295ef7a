// The help viewer's command line as the program receives it (both switch
// forms, the fatal cases, quotes, empty and very long switches, binary
// bytes), and test mode's keyword report (a list without a final line
// break, blank lines, trimmed keywords).

#include "qdf/qdf_help_viewer.h"
#include "qdf/qdf_help_window.h"

#include "files/io/kx_file_info.h"
#include "tests/controls/controls_world.h"
#include "window/kx_message_box.h"

#include <gtest/gtest.h>

#include <string>

namespace kx {
namespace {

using namespace controls_world;

std::string std_of(const String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : ""; }

String line_w(const std::u16string& text)
{
    String w;
    w.set_w(text.data(), int(text.size()));
    return w;
}

std::u16string u16_of(const String& w)
{
    return w.length > 0 && w.data ? std::u16string(w.data_w(), size_t(w.length / 2)) : std::u16string();
}

TEST(HelpViewerCommandLine, SwitchesInBothFormsAndTheDocument)
{
    struct Case {
        const char16_t* line;
        const char* caption;
        const char* keyword;
        const char16_t* test_file;
        const char* document; // relative to the current folder; "" none
        int error;
        const char16_t* refused;
    } cases[] = {
        // The help launcher's form: each switch one argument, unquoted.
        {u"/help /home/u/doc.qdfc \"/cKorvex Help\" /kinterface", "Korvex Help", "interface", u"", "/home/u/doc.qdfc", 0,
         u""},
        // An absolute path that is no help document is a switch.
        {u"/help /home/u/doc.txt", "QHelp", "", u"", "", 1, u"/home/u/doc.txt"},
        {u"/help doc.qdfc \"/cKorvex Help\" \"/kinterface menu\"", "Korvex Help", "interface menu", u"", "doc.qdfc", 0,
         u""},
        // The quoted form.
        {u"-HELP /c\"Manual\" /k\"printing\" doc.qdfc", "Manual", "printing", u"", "doc.qdfc", 0, u""},
        {u"/Help /C\"Two words\"", "Two words", "", u"", "", 0, u""},
        // No caption, an empty one: "QHelp".
        {u"/help", "QHelp", "", u"", "", 0, u""},
        {u"/help /c /k", "QHelp", "", u"", "", 0, u""},
        // A later caption replaces an earlier one; the keyword and the test
        // file are separate values.
        {u"/help /cOne /cTwo /t\"/tmp/k.txt\" /kafter", "Two", "after", u"/tmp/k.txt", "", 0, u""},
        // A character the code page lacks becomes "?".
        {u"/help /cHelp\u4E2D", "Help?", "", u"", "", 0, u""},
        // Refusals: an unknown switch, a second test file, a second document.
        {u"/help /x", "QHelp", "", u"", "", 1, u"/x"},
        {u"/help /", "QHelp", "", u"", "", 1, u"/"},
        {u"/help /ta /tb", "QHelp", "", u"a", "", 1, u"/tb"},
        {u"/help a.qdf b.qdf", "QHelp", "", u"", "a.qdf", 2, u"b.qdf"},
    };
    const std::string here = std_of(current_folder());
    for (const Case& c : cases) {
        const QDFViewerCommandLine l = help_viewer_command_line(line_w(c.line));
        const std::string label(c.line, c.line + std::char_traits<char16_t>::length(c.line));
        EXPECT_EQ(l.error, c.error) << label;
        if (c.error) {
            EXPECT_EQ(u16_of(l.error_token), std::u16string(c.refused)) << label;
            continue;
        }
        EXPECT_EQ(std_of(l.caption), c.caption) << label;
        EXPECT_EQ(std_of(l.keyword), c.keyword) << label;
        EXPECT_EQ(u16_of(l.test_file), std::u16string(c.test_file)) << label;
        EXPECT_EQ(l.test_mode, *c.test_file != 0) << label;
        std::string want = c.document;
        if (!want.empty() && want[0] != '/')
            want = here + (here.back() == '/' ? "" : "/") + want;
        EXPECT_EQ(std_of(l.document), want) << label;
    }
}

TEST(HelpViewerCommandLine, TheHelpSwitchIsFoundInAnyCase)
{
    EXPECT_TRUE(help_switch_present_in(line_w(u"doc.qdfc /HELP")));
    EXPECT_TRUE(help_switch_present_in(line_w(u"-help")));
    EXPECT_FALSE(help_switch_present_in(line_w(u"/helpme doc")));
    EXPECT_FALSE(help_switch_present_in(line_w(u"help")));
    EXPECT_FALSE(help_switch_present_in(line_w(u"")));
}

TEST(HelpViewerCommandLine, OutsideBytesNeverBreakTheReader)
{
    // A very long switch, binary characters, an unclosed quote.
    std::u16string long_caption = u"/help /c" + std::u16string(100000, u'x');
    QDFViewerCommandLine l = help_viewer_command_line(line_w(long_caption));
    EXPECT_EQ(l.error, 0);
    EXPECT_EQ(l.caption.length, 100000);
    std::u16string binary = u"/help /k";
    for (char16_t c = 1; c < 0x120; ++c)
        binary.push_back(c == u' ' || c == u'"' || (c >= 9 && c <= 13) ? u'x' : c);
    l = help_viewer_command_line(line_w(binary));
    EXPECT_EQ(l.error, 0);
    l = help_viewer_command_line(line_w(u"/help /c\"never closed"));
    EXPECT_EQ(std_of(l.caption), "never closed");
}

class HelpKeywordsTest : public ControlsTest {};

TEST_F(HelpKeywordsTest, TheReportNamesTheMissingKeywords)
{
    QDFHelpWindow win;
    ASSERT_TRUE(win.open_source("Keywords", String::from_cstr("\\topic \\toc\"A\" \\index\"mail\" \\index\"Sending, "
                                                               "first\" a\\topic \\toc\"B\" \\index\"print\" b")));
    ASSERT_TRUE(win.viewer.ensure_compiled());
    EXPECT_EQ(std_of(help_keywords_report(win.viewer, String::from_cstr("mail\r\n  PRINT \n\nnowhere"))),
              "Invalid keywords:\r\nnowhere\r\n")
        << "a list without a final line break, keywords trimmed, case ignored";
    EXPECT_EQ(std_of(help_keywords_report(win.viewer, String::from_cstr("mail\nsending, first\nprint\n"))),
              "3 keywords are all valid");
    EXPECT_EQ(std_of(help_keywords_report(win.viewer, String::from_cstr(std::string("ma\0il\n\xff\xfe", 8).c_str()))),
              "Invalid keywords:\r\nma\r\n");
    EXPECT_EQ(std_of(help_keywords_report(win.viewer, String())), "0 keywords are all valid");
}

} // namespace
} // namespace kx
