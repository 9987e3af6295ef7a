// Printing a help document to the PDF printer, read back with poppler's
// pdftotext and pdfinfo: page numbers in their formats, one topic printed
// alone and in reverse, hyperlinks followed by the page they lead to, the
// contents with its headings and dot leaders, the index's columns, and the
// refusals (no printable area, no topic checked, an abort).

#include "qdf/qdf_help_window.h"
#include "qdf/qdf_print_window.h"

#include "controls/combo/kx_combobox.h"
#include "controls/list/kx_listbox.h"
#include "dialogs/kx_progress_dialog.h"
#include "dialogs/kx_prompt_windows.h"
#include "platform/gdi/pf_gdi_print.h"
#include "tests/controls/controls_world.h"
#include "window/kx_message_box.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace kx {
namespace {

using namespace controls_world;

std::vector<std::string> g_boxes;
int box_recorder(const MessageBoxRequest& r)
{
    g_boxes.push_back(std::string(r.title ? r.title : "") + "|" + (r.text ? r.text : ""));
    return 0;
}

String str(const std::string& s) { return String::from_cstr(s.c_str()); }

std::string run(const std::string& command)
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

String wide(const std::string& ascii)
{
    String w;
    std::u16string u(ascii.begin(), ascii.end());
    w.set_w(u.c_str(), int(u.size()));
    return w;
}

// A topic of n numbered lines.
std::string lines(const char* name, int n)
{
    std::string s;
    for (int i = 1; i <= n; ++i)
        s += std::string(name) + " line " + std::to_string(i) + "\\para\n";
    return s;
}

int g_abort_at = -1;
int g_stages = 0;
void progress_watch(const char*, double)
{
    if (++g_stages == g_abort_at && progress_dialog_get())
        progress_dialog_get()->abort_request();
}

class QdfPrintTest : public ControlsTest {
public:
    void SetUp() override
    {
        ControlsTest::SetUp();
        g_boxes.clear();
        g_abort_at = -1;
        g_stages = 0;
        previous_box = message_box_hook_set(box_recorder);
        previous_hook = qdf_print_progress_hook_set(progress_watch);
        root = ::testing::TempDir() + "qdf_print_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root + "/program");
        viewer_folders_override(str(root + "/program"), str(root + "/data"));
        std::string doc = "\\topic \\toc\"Intro\" " + lines("Intro", 150);
        doc += "\\topic \\toc\"Guide\\Setup\" Setup first. \\link\"topic:4\" See printing\\link and "
               "\\link\"i:nowhere\" nothing\\link \\para\n";
        doc += "\\topic \\toc\"Guide\\Mail\" \\index\"mail\" Mail topic.\\para\n";
        doc += "\\topic \\toc\"Printing\" \\index\"printing\" " + lines("Printing", 100);
        std::ofstream(root + "/program/book.qdf") << doc;
        ASSERT_TRUE(win->open("Book"));
        ASSERT_TRUE(win->file_open(str("book")));
        ASSERT_TRUE(win->viewer.ensure_compiled());
        for (int i = 0; i < win->viewer.document.warnings.count; ++i)
            ADD_FAILURE() << std::string(win->viewer.document.warnings.at(i)->message.data, size_t(win->viewer.document.warnings.at(i)->message.length));
        ASSERT_EQ(win->viewer.document.topics.count, 5);
    }
    void TearDown() override
    {
        win.reset();
        viewer_folders_override(String(), String());
        qdf_print_progress_hook_set(previous_hook);
        message_box_hook_set(previous_box);
        ControlsTest::TearDown();
    }

    // Prints through a window built as the print command builds it, on a
    // Letter sheet, with the topics checked that `topics` names (empty:
    // as the window checks them).
    bool print(const std::string& name, const std::vector<int>& topics = {})
    {
        QDFViewer& v = win->viewer;
        QDFPrintWindow w(v.document);
        w.current_topic = topics.empty() ? -1 : topics.front();
        v.print_window_fill(w);
        if (!topics.empty() && w.topics) {
            for (int e = 0; e < w.topics->count(); ++e) {
                const int t = w.topics->entry_value_get(e);
                w.topics->entry_check_set(e, std::find(topics.begin(), topics.end(), t) != topics.end());
            }
        }
        PfDevMode mode = pf_printer_dev_mode(PF_PRINTER_FILE);
        mode.paper_size = PF_DMPAPER_LETTER;
        w.printer_dc = pf_create_printer_dc(PF_PRINTER_FILE, &mode);
        pdf = root + "/" + name + ".pdf";
        w.printer_output = wide(pdf);
        const bool printed = v.print_job(w);
        // A folder to keep the printed files in, to look at them.
        if (const char* keep = std::getenv("QDF_PRINT_KEEP"); keep && printed)
            std::filesystem::copy_file(pdf, std::string(keep) + "/" + name + ".pdf",
                                       std::filesystem::copy_options::overwrite_existing);
        return printed;
    }
    int pages() const
    {
        const std::string info = run("pdfinfo '" + pdf + "' 2>/dev/null");
        std::smatch m;
        return std::regex_search(info, m, std::regex("Pages:\\s+(\\d+)")) ? std::stoi(m[1]) : -1;
    }
    // The text of one page (1-based), laid out.
    std::string page(int n) const
    {
        return run("pdftotext -layout -f " + std::to_string(n) + " -l " + std::to_string(n) + " '" + pdf + "' -");
    }

    std::unique_ptr<QDFHelpWindow> win = std::make_unique<QDFHelpWindow>();
    std::string root, pdf;
    MessageBoxHook previous_box = nullptr;
    QDFPrintProgressHook previous_hook = nullptr;
};

TEST_F(QdfPrintTest, PagesCarryTheirNumbersInTheFormat)
{
    QDFPrintSettings& s = win->viewer.print_settings;
    s.hardlink_format = str("(p?)");
    s.numbering_format = str("Page ?");
    ASSERT_TRUE(print("all"));
    // Intro's 150 lines take three pages, the two short topics one each,
    // Printing's 100 lines two.
    ASSERT_EQ(pages(), 7);
    EXPECT_NE(page(3).find("Page 3"), std::string::npos) << page(3);
    EXPECT_NE(page(3).find("Intro line 150"), std::string::npos);
    EXPECT_EQ(page(3).find("Page 2"), std::string::npos);
    // The link to topic 4 names Printing's first page; the keyword that is
    // nowhere gets no number.
    const std::string setup = page(4);
    // The number fills the room the layout kept for "(p99)": its letters
    // stand apart.
    EXPECT_TRUE(std::regex_search(setup, std::regex("See printing \\(\\s*p\\s*6\\s*\\)"))) << setup;
    EXPECT_EQ(setup.find("nothing (p"), std::string::npos) << setup;
    EXPECT_NE(page(6).find("Printing line 1"), std::string::npos);
    // No line is cut in two: every line of every topic is on some page.
    std::string all;
    for (int n = 1; n <= 7; ++n)
        all += page(n);
    for (int i = 1; i <= 150; ++i)
        EXPECT_NE(all.find("Intro line " + std::to_string(i) + "\n"), std::string::npos) << i;
    // The screen's layout is back.
    EXPECT_EQ(win->viewer.document.hard_link_text.length, 0);
    EXPECT_TRUE(win->viewer.topic_layout());
    EXPECT_TRUE(g_boxes.empty()) << g_boxes.front();
}

TEST_F(QdfPrintTest, FormatsWithoutAQuestionMarkOrWithAPercent)
{
    QDFPrintSettings& s = win->viewer.print_settings;
    s.numbering_format = str("100% sure");
    s.hardlink_format = str("Disabled");
    ASSERT_TRUE(print("none"));
    ASSERT_EQ(pages(), 7);
    EXPECT_EQ(page(3).find("sure"), std::string::npos) << "no \"?\": no page numbers";
    EXPECT_EQ(page(4).find("(p"), std::string::npos) << page(4);
    s.numbering_format = str("50% of ?");
    ASSERT_TRUE(print("percent"));
    EXPECT_NE(page(2).find("50% of 2"), std::string::npos) << page(2);
}

TEST_F(QdfPrintTest, OneTopicAloneKeepsItsNumbersAlsoReversed)
{
    QDFPrintSettings& s = win->viewer.print_settings;
    s.numbering_format = str("Page ?");
    ASSERT_TRUE(print("four", {4}));
    ASSERT_EQ(pages(), 2);
    EXPECT_NE(page(1).find("Page 6"), std::string::npos) << page(1);
    EXPECT_NE(page(2).find("Page 7"), std::string::npos);
    s.reverse = true;
    ASSERT_TRUE(print("reversed", {4}));
    ASSERT_EQ(pages(), 2);
    EXPECT_NE(page(1).find("Page 7"), std::string::npos) << page(1);
    EXPECT_NE(page(1).find("Printing line 100"), std::string::npos);
    EXPECT_NE(page(2).find("Page 6"), std::string::npos);
}

TEST_F(QdfPrintTest, ContentsAndIndexFollowThePages)
{
    QDFPrintSettings& s = win->viewer.print_settings;
    s.print_toc = true;
    s.print_index = true;
    s.margin_left = s.margin_right = 1.0;
    ASSERT_TRUE(print("book"));
    ASSERT_EQ(pages(), 9);
    const std::string toc = page(8);
    EXPECT_NE(toc.find("Table Of Contents"), std::string::npos) << toc;
    // "Guide" once as a heading, then its two entries with dot leaders
    // and their first pages.
    EXPECT_TRUE(std::regex_search(toc, std::regex("Intro\\s*(\\. ?)+\\s*1\\n"))) << toc;
    EXPECT_TRUE(std::regex_search(toc, std::regex("Guide\\s*\\n\\s*Setup\\s*(\\. ?)+\\s*4\\n\\s*Mail\\s*(\\. ?)+\\s*5")))
        << toc;
    const std::string index = page(9);
    EXPECT_NE(index.find("Index"), std::string::npos);
    EXPECT_TRUE(std::regex_search(index, std::regex("mail\\s*(\\. ?)+\\s*5"))) << index;
    EXPECT_TRUE(std::regex_search(index, std::regex("printing\\s*(\\. ?)+\\s*6"))) << index;
}

TEST_F(QdfPrintTest, TheIndexOfASixAndAHalfInchAreaHasTwoColumns)
{
    // Enough keywords to fill the first column.
    std::string doc = "\\topic \\toc\"Words\" ";
    for (int i = 0; i < 90; ++i) {
        char k[32];
        std::snprintf(k, sizeof k, "word%02d", i);
        doc += std::string("\\index\"") + k + "\" " + k + "\\para\n";
    }
    std::ofstream(root + "/program/words.qdf") << doc;
    ASSERT_TRUE(win->file_open(str("words")));
    ASSERT_TRUE(win->viewer.ensure_compiled());
    QDFPrintSettings& s = win->viewer.print_settings;
    s.print_index = true;
    s.margin_left = s.margin_right = 1.0;
    s.numbering_position = 0;
    ASSERT_TRUE(print("words"));
    const int n = pages();
    ASSERT_GE(n, 3);
    // The words' left edges on the first index page, in points: columns
    // 4,536 twips wide with a gap of 288 twips start 4,824 twips (241.2
    // points) apart, the first at the 1-inch margin.
    const std::string bbox =
        run("pdftotext -bbox -f " + std::to_string(n - 0) + " -l " + std::to_string(n) + " '" + pdf + "' - 2>/dev/null");
    std::vector<double> lefts;
    const std::regex word("<word xMin=\"([0-9.]+)\"[^>]*>word[0-9]+</word>");
    for (auto it = std::sregex_iterator(bbox.begin(), bbox.end(), word); it != std::sregex_iterator(); ++it)
        lefts.push_back(std::stod((*it)[1]));
    ASSERT_FALSE(lefts.empty()) << bbox.substr(0, 2000);
    const double first = *std::min_element(lefts.begin(), lefts.end());
    const double second = *std::max_element(lefts.begin(), lefts.end());
    EXPECT_NEAR(first, 72.0, 1.0);
    EXPECT_NEAR(second - first, 241.2, 1.0);
}

// The print command's window, cancelled: what the user changed in it
// comes back into the viewer's print settings all the same, and they are
// kept in the document's settings file.
void cancel_after_edits(WindowBase& w)
{
    auto& window = static_cast<QDFPrintWindow&>(w);
    window.margin_left->text_set("1.50");
    window.number_format->text_set("- ? -");
    window.hardlink_format->text_set("(p?)");
    window.reverse->checked_set(true, 0);
    EXPECT_EQ(window.topics->selected_count(), 1) << "the current topic alone is checked";
    window.command_post(11022);
}

TEST_F(QdfPrintTest, TheCommandReadsTheWindowBackAlsoWhenCancelled)
{
    const PromptShownHook previous = prompt_shown_hook_set(cancel_after_edits);
    win->viewer.topic_show(2, 0);
    EXPECT_FALSE(win->viewer.print());
    prompt_shown_hook_set(previous);
    const QDFPrintSettings& s = win->viewer.print_settings;
    EXPECT_DOUBLE_EQ(s.margin_left, 1.5);
    EXPECT_EQ(std::string(s.numbering_format.data, size_t(s.numbering_format.length)), "- ? -");
    EXPECT_EQ(std::string(s.hardlink_format.data, size_t(s.hardlink_format.length)), "(p?)");
    EXPECT_TRUE(s.reverse);
    EXPECT_FALSE(win->viewer.printing);
    EXPECT_EQ(win->viewer.current_topic, 2);
    win->viewer.settings_exchange(false);
    std::ifstream in(root + "/data/book.qdfd");
    const std::string ini((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(ini.find("MarginLeft=1.5"), std::string::npos) << ini;
    EXPECT_NE(ini.find("HardlinkFormat=(p?)"), std::string::npos) << ini;
}

TEST_F(QdfPrintTest, RefusalsAndAnAbort)
{
    QDFPrintSettings& s = win->viewer.print_settings;
    s.margin_left = s.margin_right = 5.0;
    EXPECT_FALSE(print("empty"));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_NE(g_boxes[0].find("Error: invalid print area"), std::string::npos) << g_boxes[0];
    EXPECT_FALSE(std::filesystem::exists(pdf));
    s.margin_left = s.margin_right = 0.25;

    // An abort while pages are divided ends the job: nothing is written.
    g_abort_at = 12;
    EXPECT_FALSE(print("aborted"));
    EXPECT_FALSE(std::filesystem::exists(pdf));
    g_abort_at = -1;

    // OK without a checked topic: the message, and the window stays.
    g_boxes.clear();
    QDFPrintWindow w(win->viewer.document);
    win->viewer.print_window_fill(w);
    ASSERT_NE(w.topics, nullptr);
    EXPECT_EQ(w.topics->count(), 4);
    EXPECT_EQ(w.topics->selected_count(), 4) << "without a current topic every topic is checked";
    w.topics->select_all_set(false, 0);
    for (int e = 0; e < w.topics->count(); ++e)
        w.topics->entry_check_set(e, false);
    w.skip_printer_choice = true;
    EXPECT_TRUE(w.on_ok()) << "the window stays open";
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_NE(g_boxes[0].find("You must select at least one topic to print."), std::string::npos);
    w.topics->entry_check_set(1, true);
    EXPECT_FALSE(w.on_ok());
    EXPECT_TRUE(w.topic_selected(w.topics->entry_value_get(1)));
    EXPECT_FALSE(w.topic_selected(w.topics->entry_value_get(0)));
    // The hyperlink formats offered.
    std::vector<std::string> offered;
    for (int e = 0; e < w.hardlink_format->count(); ++e)
        offered.push_back(w.hardlink_format->list.entry_text_get(e));
    EXPECT_EQ(offered, (std::vector<std::string>{"Disabled", "(page ?)", "(pg. ?)", "(p. ?)", "(p ?)", "(p?)"}));
}

} // namespace
} // namespace kx

namespace kx {
namespace {

// One topic's artifacts as a text: "T top bottom" a text line, "P top
// bottom" a picture, "L top bottom" a drawn line (checked only inside a
// block), "{" and "}" a keep-together block.
void artifacts_add(Rendition& page, const std::string& spec)
{
    std::istringstream in(spec);
    std::string kind;
    while (in >> kind) {
        if (kind == "{" || kind == "}") {
            page.mark_add(kind == "{");
            continue;
        }
        int top = 0, bottom = 0;
        in >> top >> bottom;
        const Rect r(0, top, 100, bottom);
        if (kind == "T")
            page.text_add(r, "x", 1, nullptr, 0);
        else if (kind == "P")
            page.bitmap_add(r, String());
        else
            page.line_add(r);
    }
}

TEST(QdfPageDivision, LinesMoveOrAreCutAndBlocksKeepTogether)
{
    struct Case {
        const char* name;
        const char* artifacts;
        int height;
        std::vector<int> pages;
    } cases[] = {
        // Pages of 100 rows, cuts 3 rows above a moved line; the last page
        // keeps the whole page's height (the print clips it).
        {"lines that fit", "T 0 49 T 50 99 T 100 149", 150, {100, 100}},
        {"a line crossing the bottom in the lower half moves", "T 0 9 T 95 104", 105, {93, 100}},
        {"one starting in the upper half is cut", "P 40 140", 141, {100, 100}},
        {"a drawn line outside a block is not checked", "L 95 104", 105, {100, 100}},
        {"a block that starts on the page moves whole", "T 0 9 { T 60 69 L 90 104 }", 105, {58, 100}},
        {"a block taller than a page from the top is divided as if absent",
         "{ T 0 49 T 50 89 T 95 140 T 141 180 T 190 230 }", 231, {93, 95, 100}},
        {"an empty topic is one page", "", 1, {100}},
    };
    for (const Case& c : cases) {
        Rendition page;
        artifacts_add(page, c.artifacts);
        Vector<int> heights;
        qdf_pages_divide(page, c.height, 100, 3, heights);
        std::vector<int> got;
        for (int i = 0; i < heights.count; ++i)
            got.push_back(*heights.at(i));
        EXPECT_EQ(got, c.pages) << c.name;
    }
}

// A block that starts just below a page's top and is taller than a page:
// the page before it ends above it, the next is made without the block.
TEST(QdfPageDivision, ATallBlockBelowThePageTopIsRetriedWithoutIt)
{
    Rendition page;
    artifacts_add(page, "T 0 9 { T 20 69 T 70 119 T 120 169 }");
    Vector<int> heights;
    qdf_pages_divide(page, 170, 100, 3, heights);
    ASSERT_EQ(heights.count, 4);
    EXPECT_EQ(*heights.at(0), 18) << "ends 3 rows above the block";
    EXPECT_EQ(*heights.at(1), 50) << "the next page without the block: the line crossing its bottom moves";
    EXPECT_EQ(*heights.at(2), 50) << "the block no longer starts on this page";
    EXPECT_EQ(*heights.at(3), 100);
}

} // namespace
} // namespace kx
