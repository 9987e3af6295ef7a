// The help viewer headless, on a framework window: opening compiled files
// (made by tests/qdf/qdfc_write.py) and source files, the ".qdfd" settings
// file, full-text search and highlighting, every link kind, the look-ups
// and their messages, and the back/forward history.

#include "qdf/qdf_viewer.h"

#include "core/runtime/kx_product.h"
#include "tests/controls/controls_world.h"
#include "window/kx_message_box.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kx {
namespace {

using namespace controls_world;

// The hooks are plain functions with no context argument, so what they record lives in globals.
// SetUp clears both lists, which keeps one test's records out of the next.
std::vector<std::string> g_boxes;
std::vector<std::string> g_opened;

// Records a message box as "title|text" instead of showing it, and answers 0 at once so that no
// test waits for a user.
int record_box(const MessageBoxRequest& r)
{
    std::string s = r.title ? r.title : "";
    s += "|";
    s += r.text ? r.text : "";
    g_boxes.push_back(s);
    return 0;
}

// Returning true reports the address as opened, which is why the accepted https and mailto rows in
// LinkKinds expect a true result.
bool record_open(const String& address)
{
    g_opened.emplace_back(address.data ? address.data : "", size_t(address.length));
    return true;
}

String str(const std::string& s)
{
    String out;
    out.set(s.data(), int(s.size()));
    return out;
}

std::string std_of(const String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : ""; }

// Creates the folders above the path first, and writes in binary so that line ends and control
// bytes reach the disk unchanged.
void file_write(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string file_read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes a compiled document from the independent writer's description.
void qdfc_make(const std::string& json, const std::string& out)
{
    // The description stays beside the output, so help.qdfc is made from help.qdfc.json in the
    // same folder.
    const std::string json_path = out + ".json";
    file_write(json_path, json);
    // The single quotes keep a path with blanks together as one shell argument.
    std::string command = std::string("python3 '") + QDF_TEST_FOLDER + "/qdfc_write.py' '" + json_path + "' '" + out;
    command += "'";
    // ASSERT_EQ returns from the function it stands in, so this helper has to return void, and a
    // failure here ends the helper but not the test that called it.
    ASSERT_EQ(std::system(command.c_str()), 0);
}

// Four topics, A B C D, with contents entries, index keywords and a section.
const char* const k_compiled = R"({
  "topics": [
    {"title": "", "properties": "", "commands": []},
    {"title": "Intro", "properties": "", "commands": [[43, [{"s": "Welcome to the mail program"}]], [30, []]]},
    {"title": "Sending", "properties": "", "commands": [[43, [{"s": "Send mail by post"}]], [30, []]]},
    {"title": "Folders", "properties": "", "commands": [[43, [{"s": "Helpful folders"}]], [30, []]]},
    {"title": "Dates", "properties": "", "commands": [[43, [{"s": "Caf\u00e9 dates"}]], [30, []]]}
  ],
  "toc": [[1, "Intro"], [2, "Sending"], [3, "Folders"], [4, "Dates"]],
  "index": [[2, "send"], [3, "folder"], [1, "welcome"]],
  "sections": [[3, "Trays"]]
})";

// Gives each test a viewer on the base fixture's window, a program folder and a data folder of its
// own, and recording hooks in place of message boxes and the external opener. Tests write their
// files below the program folder, drive the viewer, and compare its state through title(),
// history() and boxes().
class QdfViewerTest : public ControlsTest {
public:
    void SetUp() override
    {
        ControlsTest::SetUp();
        g_boxes.clear();
        g_opened.clear();
        // The previous hooks are kept because they are global to the process; TearDown puts them
        // back.
        previous_box = message_box_hook_set(record_box);
        previous_opener = qdf_external_opener_set(record_open);
        // The test's name is part of the folder, so tests do not share files, and the folder is
        // removed first because files left by an earlier run, a settings file above all, would
        // change the result.
        root = ::testing::TempDir() + "qdf_viewer_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(root);
        program = root + "/program";
        data = root + "/data";
        std::filesystem::create_directories(program);
        viewer_folders_override(str(program), str(data));
        put(v, Rect(0, 0, 599, 399));
    }
    void TearDown() override
    {
        // The viewer is a member and is destroyed only after TearDown, so it is detached from its
        // parent here, before the base fixture takes its own things down.
        v.rendition = nullptr;
        v.parent_set(nullptr);
        viewer_folders_override(String(), String());
        qdf_external_opener_set(previous_opener);
        message_box_hook_set(previous_box);
        // product_info is global and the portable test sets this flag; left at 1 it would carry
        // over into the tests that follow.
        product_info.portable = 0;
        ControlsTest::TearDown();
    }
    // Reading the boxes also clears them, so each check sees only what was raised since the last
    // one. Several boxes are joined by line breaks, and "" means that there were none.
    std::string boxes()
    {
        std::string out;
        for (const std::string& b : g_boxes)
            out += (out.empty() ? "" : "\n") + b;
        g_boxes.clear();
        return out;
    }
    std::string title() const
    {
        if (v.current_topic < 0 || v.current_topic >= v.document.topics.count)
            return "<none>";
        return std_of(v.document.topics.at(v.current_topic)->title);
    }
    // The history as "topic@y" entries, the position marked with '*'.
    std::string history() const
    {
        std::string out;
        for (int i = 0; i < v.history.count; ++i) {
            const QDFHistoryItem& h = *v.history.at(i);
            out += (i ? " " : "") + std::string(i == v.history_position ? "*" : "");
            out += std::to_string(h.location.topic);
        }
        // A position equal to the count means that the shown view is not in the list itself. Two
        // entries with the position past them read "1 2 *"; after one step back from topic 3 the
        // same history reads "1 *2 3".
        if (v.history_position >= v.history.count)
            out += " *";
        return out;
    }
    // Writes the four-topic document into the program folder and returns its path; opening it is
    // left to the test.
    std::string compiled(const std::string& name = "help.qdfc")
    {
        const std::string path = program + "/" + name;
        qdfc_make(k_compiled, path);
        return path;
    }

    QDFViewer v;
    std::string root, program, data;
    MessageBoxHook previous_box = nullptr;
    QDFExternalOpener previous_opener = nullptr;
};

// The rectangle of a link's first text.
Rect link_text_rect(const QDFTopic& t, int link)
{
    // A link covers the artifacts from first to last inclusive. Those without text are passed
    // over, and a link with no text at all gives an empty rectangle. Both callers show the topic
    // before they ask.
    for (int a = t.links.at(link)->first_artifact; a <= t.links.at(link)->last_artifact; ++a)
        if (t.page.at(a)->is_text())
            return t.page.at(a)->rect;
    return Rect();
}

// ===== Opening =====

TEST_F(QdfViewerTest, CompiledOpensAtTopicOneAndTheSamePathChangesNothing)
{
    const std::string path = compiled();
    ASSERT_TRUE(v.document_open(str(path)));
    EXPECT_EQ(v.current_topic, 1);
    EXPECT_EQ(title(), "Intro");
    // The description lists send, folder, welcome; the index list shows them sorted.
    EXPECT_EQ(v.index_list.entry_texts_get(), (std::vector<std::string>{"folder", "send", "welcome"}));
    EXPECT_TRUE(v.toc.branch_find("Dates") != nullptr);
    ASSERT_TRUE(v.topic_show(3, 0));
    // Opening it again keeps the topic and the history.
    EXPECT_TRUE(v.document_open(str(path)));
    // A real reopening would go back to topic 1, so topic 3 and the single history entry show that
    // the second open did nothing.
    EXPECT_EQ(v.current_topic, 3);
    EXPECT_EQ(v.history.count, 1);
    // Another letter case names another file here.
    EXPECT_FALSE(v.document_open(str(program + "/HELP.qdfc")));
    // rfind from position 0 is a prefix test: the message goes on after the quoted path, and that
    // part is not compared.
    EXPECT_EQ(boxes().rfind("Open Failed|Error:  failed to open document \"", 0), 0u);
    EXPECT_EQ(v.current_topic, 3);
    EXPECT_EQ(boxes(), "");
}

TEST_F(QdfViewerTest, ANameWithoutExtensionFindsTheSourceBesideTheProgram)
{
    // The text before the first \topic is a topic of its own, number 0, so two \topic commands
    // give three topics and "First" is number 1.
    file_write(program + "/help.qdf", "Preamble\\topic \\toc\"First\" one\\topic \\toc\"Second\" two");
    ASSERT_TRUE(v.document_open(str("help")));
    EXPECT_EQ(std_of(v.document_path), program + "/help.qdf");
    // A source opens at topic 0, compiled as it is first shown.
    EXPECT_EQ(v.current_topic, 0);
    EXPECT_EQ(v.document.topics.count, 3);
    EXPECT_TRUE(v.toc.branch_find("Second") != nullptr);
    EXPECT_TRUE(v.topic_show(1, QDF_NAV_NO_HISTORY));
    EXPECT_EQ(title(), "First");
    // The settings file takes the document's name with its extension replaced by .qdfd, and lies
    // in the data folder rather than beside the source.
    EXPECT_EQ(std_of(v.settings_path), data + "/help.qdfd");
}

TEST_F(QdfViewerTest, ASourceWithASyntaxErrorOpensAndShowsItsErrorInTheTopic)
{
    // \link with a target opens a link and a bare \link closes it. Here the second target comes
    // while the first link is still open, and that is the syntax error.
    file_write(program + "/broken.qdf", "Before \\link\"x\" \\link\"y\" after");
    ASSERT_TRUE(v.document_open(str("broken.qdf")));
    // The error raises no box: the document opens and the message is part of the topic's own text,
    // which the loop below collects.
    EXPECT_EQ(boxes(), "");
    ASSERT_EQ(v.current_topic, 0);
    ASSERT_TRUE(v.rendition != nullptr);
    std::string shown;
    for (int i = 0; i < v.rendition->count; ++i)
        if (v.rendition->at(i)->is_text())
            shown += std_of(v.rendition->at(i)->text) + " ";
    EXPECT_NE(shown.find("<--- QDF ERROR: Unexpected \\link command. --->"), std::string::npos) << shown;
}

TEST_F(QdfViewerTest, BadFilesGiveTheirBoxesAndKeepTheOpenDocument)
{
    const std::string good = compiled();
    ASSERT_TRUE(v.document_open(str(good)));
    // The length is given because the literal holds zero bytes; converted as a plain C string it
    // would stop after five bytes. The 16 are four letters, four bytes after them, "garbage" and
    // the closing zero.
    file_write(program + "/bad.qdfc", std::string("QDFC\x07\x00\x00\x00garbage", 16));
    EXPECT_FALSE(v.document_open(str(program + "/bad.qdfc")));
    EXPECT_EQ(boxes(), "File Error|Error:  the file \"" + program + "/bad.qdfc\" is corrupt.");
    EXPECT_EQ(std_of(v.document_path), "");
    EXPECT_FALSE(v.document_open(str(program + "/missing.qdfc")));
    EXPECT_EQ(boxes().rfind("Open Failed|Error:  failed to open document \"" + program + "/missing.qdfc\".\r\n\r\n", 0),
              0u);
}

// ===== Settings =====

TEST_F(QdfViewerTest, SettingsAreKeyedByFileNameAndBringBackFavourites)
{
    // Two documents with one file name in different folders: the second open must arrive at the
    // same settings path, because the folder takes no part in it.
    const std::string a = program + "/a/help.qdfc", b = program + "/b/help.qdfc";
    std::filesystem::create_directories(program + "/a");
    std::filesystem::create_directories(program + "/b");
    qdfc_make(k_compiled, a);
    qdfc_make(k_compiled, b);
    ASSERT_TRUE(v.document_open(str(a)));
    const std::string first = std_of(v.settings_path);
    ASSERT_TRUE(v.document_open(str(b)));
    EXPECT_EQ(std_of(v.settings_path), first);
    EXPECT_EQ(first, data + "/help.qdfd");

    v.favorite_add();
    v.favorite_add(); // the same topic twice stays one entry, and beeps
    EXPECT_EQ(v.favorites.entry_texts_get(), (std::vector<std::string>{"Intro"}));
    EXPECT_EQ(sounds(), "SystemHand");
    v.doc_font_step = 2;
    // settings_exchange works in both directions: false writes the viewer's state to the file,
    // true reads it back, as the second viewer does below.
    ASSERT_TRUE(v.settings_exchange(false));
    const std::string ini = file_read(first);
    EXPECT_NE(ini.find("[General]"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Doc_FS=2"), std::string::npos) << ini;
    EXPECT_NE(ini.find("HardlinkFormat=(page ?)"), std::string::npos) << ini;

    // A fresh viewer starts without favourites and at font step 0, so what it shows after the
    // exchange can only have come from the file.
    QDFViewer other;
    put(other, Rect(0, 0, 599, 399));
    ASSERT_TRUE(other.document_open(str(a)));
    ASSERT_TRUE(other.settings_exchange(true));
    EXPECT_EQ(other.favorites.entry_texts_get(), (std::vector<std::string>{"Intro"}));
    EXPECT_EQ(other.doc_font_step, 2);
    // The index comes from the document, whatever the file held.
    EXPECT_EQ(other.index_list.entry_texts_get(), (std::vector<std::string>{"folder", "send", "welcome"}));
    // This viewer is a local and is destroyed when the test returns, so it needs the same
    // detaching that TearDown does for v.
    other.rendition = nullptr;
    other.parent_set(nullptr);
}

TEST_F(QdfViewerTest, PortableModeKeepsSettingsBesideTheProgram)
{
    viewer_folders_override(str(program), String());
    // Set before the document is opened, because the settings path is already expected right after
    // the open. The data folder is left empty, so the program folder is the one that remains.
    product_info.portable = 1;
    const std::string path = compiled("guide.qdfc");
    ASSERT_TRUE(v.document_open(str(path)));
    EXPECT_EQ(std_of(v.settings_path), program + "/guide.qdfd");
    ASSERT_TRUE(v.settings_exchange(false));
    EXPECT_TRUE(std::filesystem::exists(program + "/guide.qdfd"));
}

TEST_F(QdfViewerTest, AGarbageSettingsFileLeavesTheDefaults)
{
    const std::string path = compiled();
    ASSERT_TRUE(v.document_open(str(path)));
    // Each row gives a settings text and the state expected after reading it. The font step is
    // held within -2 to 3, so 9 becomes 3 and -40 becomes -2, while text that is no number reads
    // as 0. SearchHilited stays on unless the file turns it off.
    const struct {
        const char* text;
        int step;
        bool hilited;
    } rows[] = {
        {"\x01\x02garbage\n[[[\n=\n", 0, true},
        {"[General]\nDoc_FS=9\nSearchHilited=0\n", 3, false},
        {"[General]\nDoc_FS=-40\n", -2, true},
        {"[General]\nDoc_FS=abc\n[Printer]\nNumberingPosition=99\n", 0, true},
    };
    for (const auto& row : rows) {
        // One viewer serves all the rows, so both values are put back first; otherwise the box
        // unchecked by the second row would still be unchecked in the third.
        v.doc_font_step = 0;
        v.hilite_check.checked_set(true, 0);
        file_write(data + "/help.qdfd", row.text);
        ASSERT_TRUE(v.settings_exchange(true));
        EXPECT_EQ(v.doc_font_step, row.step) << row.text;
        EXPECT_EQ(v.hilite_check.is_checked(), row.hilited) << row.text;
        // The last row asks for position 99, and the value must still end within 0 to 6.
        EXPECT_GE(v.print_settings.numbering_position, 0);
        EXPECT_LE(v.print_settings.numbering_position, 6);
    }
}

// ===== Search =====

TEST_F(QdfViewerTest, SearchExpressions)
{
    // The titles are chosen so that one list of results tells which topics matched. Two topics
    // share the title "Mail", and the source starts with \topic, so topic 0 is empty.
    file_write(program + "/s.qdf",
               "\\topic \\toc\"Mail\" The mail arrives\\topic \\toc\"Post\" A post office\\topic "
               "\\toc\"Both\" mail and post\\topic \\toc\"Beta\" beta release, a and c\\topic "
               "\\toc\"Helpful\" Helpful hints\\topic \\toc\"Mail\" more mail here");
    ASSERT_TRUE(v.document_open(str("s.qdf")));
    // Words side by side must all occur: "mail post" finds only Both, while "mail or post" finds
    // four topics. A leading minus excludes, and "-beta" does not list the empty topic 0 although
    // that lacks the word too. "help" finds "Helpful", so case is ignored and part of a word is
    // enough. Titles come back sorted, whatever the order of the topics.
    const struct {
        const char* expression;
        std::vector<std::string> titles;
    } rows[] = {
        {"mail or post", {"Both", "Mail", "Mail", "Post"}},
        {"mail post", {"Both"}},
        {"-beta", {"Both", "Helpful", "Mail", "Mail", "Post"}},
        // ((a or b) and c): "a" occurs nearly everywhere, "c" only in Beta
        // and Post ("office").
        {"a or b and c", {"Beta", "Post"}},
        {"help", {"Helpful"}},
        {"\"post office\"", {"Post"}},
    };
    for (const auto& row : rows) {
        v.search_field.text_set(row.expression);
        v.search();
        EXPECT_EQ(v.search_results.entry_texts_get(), row.titles) << row.expression;
        EXPECT_EQ(boxes(), "") << row.expression;
    }
    // Two topics with one title both list and both open the contents entry.
    v.search_field.text_set("mail or post");
    v.search();
    // The results are Both, Mail, Mail, Post, so entries 1 and 2 are the two topics with the same
    // title.
    EXPECT_EQ(v.search_results.entry_alias_get(1), "toc:Mail");
    EXPECT_EQ(v.search_results.entry_alias_get(2), "toc:Mail");

    // Blanks alone count as no text and get a different message from a search that finds nothing.
    v.search_field.text_set("   ");
    v.search();
    EXPECT_EQ(boxes(), "Error|No search text was entered.");
    v.search_field.text_set("nowhere");
    v.search();
    EXPECT_EQ(boxes(), "Error|No matches found.");
    // A search without matches also empties the list, so the four results of the earlier search
    // are gone.
    EXPECT_EQ(v.search_results.count(), 0);
}

TEST_F(QdfViewerTest, HighlightMarksOnlyTheWordsNotExcluded)
{
    file_write(program + "/h.qdf", "\\topic \\toc\"One\" mail or post by mail\\topic \\toc\"Two\" other");
    ASSERT_TRUE(v.document_open(str("h.qdf")));
    // Topic One qualifies through "mail" although it contains "post". An excluded word can then
    // stand in a shown topic, and it must not be marked.
    v.search_field.text_set("mail or -post");
    v.search();
    // "other" lacks post, so the second topic matches too.
    ASSERT_EQ(v.search_results.entry_texts_get(), (std::vector<std::string>{"One", "Two"}));
    v.search_result_open(0);
    EXPECT_EQ(title(), "One");
    ASSERT_TRUE(v.highlight_active);
    for (const RenditionHilite& h : v.hilites) {
        // A highlight is a span within one artifact's text, from first up to but not including
        // end, so end minus first is its length.
        const Artifact& a = *v.rendition->at(h.index);
        EXPECT_EQ(std::string(a.text.data + h.first, size_t(h.end - h.first)), "mail");
    }
    // Unchecked: cleared; showing another topic clears it too.
    v.hilite_check.checked_set(false, 0);
    v.highlight_apply();
    EXPECT_FALSE(v.highlight_active);
    v.hilite_check.checked_set(true, 0);
    v.highlight_apply();
    EXPECT_TRUE(v.highlight_active);
    ASSERT_TRUE(v.topic_show(2, 0));
    EXPECT_FALSE(v.highlight_active);
    EXPECT_TRUE(v.hilites.empty());
}

// ===== Links and history =====

TEST_F(QdfViewerTest, LinkKinds)
{
    const std::string path = compiled();
    // The target of the last row, which leaves the first document for this one.
    qdfc_make(k_compiled, program + "/other.qdfc");
    ASSERT_TRUE(v.document_open(str(path)));
    // The rows run in order on one viewer, and each starts from the topic and history the row
    // before it left, so moving or inserting a row changes what the later ones expect. The history
    // column is a running count, not the change made by the row.
    const struct {
        const char* target;
        // With 1 the move is not recorded: "s:Trays" goes from Intro to Folders while the count
        // stays at 3. With 2 a failed look-up raises its box: "i:nothing" is silent with 0 and
        // reports with 2. A bad topic number stays silent even with 2.
        uint32_t flags;
        bool result;
        const char* shown;
        const char* box;
        int history;
    } rows[] = {
        {"topic:0", 2, false, "Intro", "", 0},
        {"topic:3", 0, true, "Folders", "", 1},
        {"topic:3", 0, true, "Folders", "", 1}, // the shown topic: nothing recorded
        {"topic:999", 2, false, "Folders", "", 1},
        {"topic:x", 2, false, "Folders", "", 1},
        {"toc:Sending", 0, true, "Sending", "", 2},
        {"toc:sending", 1, true, "Sending", "", 2},
        {"i:WELCOME", 0, true, "Intro", "", 3},
        {"s:Trays", 1, true, "Folders", "", 3},
        {"i:nothing", 0, false, "Folders", "", 3},
        {"i:nothing", 2, false, "Folders", "Error|The keyword \"nothing\" does not appear in the index.", 3},
        {"s:nothing", 2, false, "Folders", "Error|There is no section named \"nothing\".", 3},
        {"toc:Nothing", 2, false, "Folders", "Error|There is no Table of Contents entry for \"Nothing\".", 3},
        {"HTTP://example.org/", 2, false, "Folders", "Error|The hyperlink \"HTTP://example.org/\" is invalid.", 3},
        {"ftp://example.org/", 0, false, "Folders", "", 3},
        {"https://example.org/a b", 2, true, "Folders", "", 3},
        {"mailto:help@example.org", 2, true, "Folders", "", 3},
        {"file:other.qdfc;toc:Dates", 0, true, "Dates", "", 4},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(v.link_follow(str(row.target), row.flags), row.result) << row.target;
        EXPECT_EQ(title(), row.shown) << row.target;
        EXPECT_EQ(boxes(), row.box) << row.target;
        EXPECT_EQ(v.history.count, row.history) << row.target;
    }
    // Only the two accepted addresses reach the opener, and the blank in the first is passed on
    // unchanged. The refused HTTP and ftp rows leave no trace here.
    EXPECT_EQ(g_opened, (std::vector<std::string>{"https://example.org/a b", "mailto:help@example.org"}));
    EXPECT_EQ(std_of(v.document_path), program + "/other.qdfc");
    // The entry before the jump names the first document.
    EXPECT_EQ(std_of(v.history.at(3)->document), path);
    // Going back across the jump reopens the first document and then shows the topic that was
    // left.
    v.history_back();
    EXPECT_EQ(std_of(v.document_path), path);
    EXPECT_EQ(title(), "Folders");
}

TEST_F(QdfViewerTest, BackAndForwardOverABCThenDDropsC)
{
    ASSERT_TRUE(v.document_open(str(compiled())));
    ASSERT_TRUE(v.topic_show(2, 0)); // A=Intro, B=Sending
    ASSERT_TRUE(v.topic_show(3, 0)); // C=Folders
    // The history holds the views that were left, so topic 3, now shown, is not in it yet.
    EXPECT_EQ(history(), "1 2 *");
    EXPECT_TRUE(v.back_button.flag_test(CONTROL_DISABLED) == false);
    v.history_back();
    EXPECT_EQ(title(), "Sending");
    // Stepping back from the end adds the view being left, topic 3, so that there is something to
    // go forward to.
    EXPECT_EQ(history(), "1 *2 3");
    v.history_forward();
    EXPECT_EQ(title(), "Folders");
    v.history_back();
    v.history_back();
    EXPECT_EQ(title(), "Intro");
    EXPECT_EQ(history(), "*1 2 3");
    // At position 0 nothing lies before the view, so the back button is disabled.
    EXPECT_TRUE(v.back_button.flag_test(CONTROL_DISABLED));
    v.history_forward();
    EXPECT_EQ(title(), "Sending");
    ASSERT_TRUE(v.topic_show(4, 0)); // D drops C
    // From "1 *2 3" a new move keeps the entries up to the present one and drops those after it:
    // topic 3 goes, topic 2 stays, and the position is past the end again.
    EXPECT_EQ(history(), "1 2 *");
    v.history_back();
    v.history_forward();
    EXPECT_EQ(title(), "Dates");

    // Two pushes of the same view leave one entry.
    v.history_clear();
    v.history_push();
    v.history_push();
    EXPECT_EQ(v.history.count, 1);

    // Previous and next step through the topics and record them.
    v.history_clear();
    // Dates is the last topic, number 4, so one step back gives Folders, and the move is recorded
    // like any other.
    v.topic_step(-1);
    EXPECT_EQ(title(), "Folders");
    EXPECT_EQ(v.history.count, 1);
    EXPECT_FALSE(v.next_button.flag_test(CONTROL_DISABLED));
    v.topic_step(1);
    // The first step reaches topic 4 again; the second finds no topic after it and leaves the view
    // where it is.
    v.topic_step(1);
    EXPECT_EQ(title(), "Dates");
    EXPECT_TRUE(v.next_button.flag_test(CONTROL_DISABLED));
}

TEST_F(QdfViewerTest, IndexActivationIsSilentAndAClickOnALinkReports)
{
    file_write(program + "/l.qdf",
               "\\topic \\toc\"Start\" \\link\"i:missing\" broken\\link  \\link\"topic:2\" next\\link\\topic "
               "\\toc\"Two\" \\index\"here\" two");
    ASSERT_TRUE(v.document_open(str("l.qdf")));
    ASSERT_TRUE(v.topic_show(1, 0));
    ASSERT_EQ(v.document.topics.at(1)->links.count, 2);
    // A keyword that is missing, from the index list: no message.
    EXPECT_FALSE(v.keyword_show(str("missing"), 0));
    EXPECT_EQ(boxes(), "");
    // Clicked in the topic: the message.
    const QDFTopic& t = *v.document.topics.at(1);
    const Rect r = link_text_rect(t, 0);
    // The link's rectangle is in page units: its centre is divided by the view's scale and moved
    // by the inner rectangle's corner to get a mouse position. No scroll offset is added, so this
    // holds for a topic shown from its top.
    const int x = v.inner_rect().left + int((r.left + r.right) / 2 / v.scale_x);
    const int y = v.inner_rect().top + int((r.top + r.bottom) / 2 / v.scale_y);
    Rect u;
    ASSERT_TRUE(v.link_at(x, y, &u) != nullptr);
    v.mouse_move(x, y, 0);
    // The title is set for any link under the mouse, while the text stays empty here because
    // "i:missing" is not an address.
    EXPECT_EQ(std_of(v.hover_title), "External Hyperlink");
    EXPECT_EQ(std_of(v.hover_text), "");
    // The press alone follows the link. It reports the same missing keyword that was silent above.
    v.mouse_down(x, y, 0);
    EXPECT_EQ(boxes(), "Error|The keyword \"missing\" does not appear in the index.");
    // The second link goes on and selects its topic in the contents tree.
    const Rect r2 = link_text_rect(t, 1);
    const int x2 = v.inner_rect().left + int((r2.left + r2.right) / 2 / v.scale_x);
    const int y2 = v.inner_rect().top + int((r2.top + r2.bottom) / 2 / v.scale_y);
    v.mouse_down(x2, y2, 0);
    EXPECT_EQ(boxes(), "");
    EXPECT_EQ(title(), "Two");
    // Following the link also moves the selection in the contents tree, so the tree and the view
    // agree.
    EXPECT_EQ(v.toc.selection_path_get(0), "Two");
}

std::vector<BalloonTip> g_balloons;
// Keeps a copy of the tip and returns true, so the balloon counts as shown.
bool record_balloon(const BalloonTip& tip)
{
    g_balloons.push_back(tip);
    return true;
}

// Over a link to an address the balloon "External Hyperlink" shows the
// address, once per link entered, pointing at the link; a link inside the
// document has no address to show, and the topic area away from links none.
TEST_F(QdfViewerTest, TheBalloonOverALinkShowsItsAddress)
{
    file_write(program + "/b.qdf",
               "\\topic \\toc\"Start\" \\link\"https://example.org/\" the web\\link  and \\link\"topic:1\" "
               "here\\link");
    ASSERT_TRUE(v.document_open(str("b.qdf")));
    ASSERT_TRUE(v.topic_show(1, 0));
    // The balloon hooks are global, so the previous ones are kept and put back at the end of the
    // test.
    const ControlBalloonHooks previous = control_balloon_hooks();
    ControlBalloonHooks hooks;
    hooks.show = record_balloon;
    control_balloon_hooks_set(hooks);
    g_balloons.clear();
    v.painted_set(true);
    const QDFTopic& t = *v.document.topics.at(1);
    // Gives the middle of a link's first text as a mouse position, from page units to view
    // coordinates.
    auto centre = [&](int link) {
        const Rect r = link_text_rect(t, link);
        return Point(v.inner_rect().left + int((r.left + r.right) / 2 / v.scale_x),
                     v.inner_rect().top + int((r.top + r.bottom) / 2 / v.scale_y));
    };
    const Point web = centre(0);
    v.mouse_move(web.x, web.y, 0);
    // One pixel further on is still the same link, so this move must not bring a second balloon.
    v.mouse_move(web.x + 1, web.y, 0);
    ASSERT_EQ(g_balloons.size(), 1u) << "one balloon for the link entered";
    EXPECT_EQ(std_of(g_balloons[0].title), "External Hyperlink");
    EXPECT_EQ(std_of(g_balloons[0].text), "https://example.org/");
    const Rect& at = g_balloons[0].control_rect;
    // In the window's client area, as the view's own balloon rectangle is.
    Rect whole;
    v.client_rect_get(whole);
    // The mouse position is relative to the same origin as outer_rect, the balloon's rectangle to
    // the client area, so the point is moved by the difference between the two corners before the
    // comparison.
    const Point shifted(web.x + whole.left - v.outer_rect().left, web.y + whole.top - v.outer_rect().top);
    EXPECT_TRUE(at.contains(shifted)) << "points at the link " << at.left << "," << at.top << " " << at.right << ","
                                      << at.bottom << " / " << shifted.x << "," << shifted.y;
    // The whole view would contain the point as well; the width limit tells the link's own
    // rectangle from it.
    EXPECT_LT(at.right - at.left, (v.inner_rect().right - v.inner_rect().left) / 2) << "the link, not the view";
    const Point here = centre(1);
    v.mouse_move(here.x, here.y, 0);
    EXPECT_EQ(std_of(v.hover_title), "External Hyperlink");
    EXPECT_EQ(g_balloons.size(), 1u) << "no address, no balloon";
    // Two pixels inside the lower right corner there is no link, so the hover title must be
    // cleared again.
    v.mouse_move(v.inner_rect().right - 2, v.inner_rect().bottom - 2, 0);
    EXPECT_EQ(std_of(v.hover_title), "");
    EXPECT_TRUE(v.balloon_tip_hook(g_balloons[0])) << "away from links the view has no balloon";
    control_balloon_hooks_set(previous);
}

TEST_F(QdfViewerTest, LocateSelectionInIndexWithoutAKeywordBeeps)
{
    ASSERT_TRUE(v.document_open(str(compiled())));
    // The whole topic is selected, and that text is no index keyword, so nothing gets selected in
    // the list.
    v.select_all();
    EXPECT_FALSE(v.locate_in_index());
    EXPECT_EQ(v.index_list.selected_index_get(), -1);
    EXPECT_EQ(sounds(), "SystemHand");
    v.index_search.text_set("FOL");
    // The typed prefix matches without regard to case: "FOL" selects "folder".
    v.index_prefix_select();
    EXPECT_EQ(v.index_list.selected_text_get(), "folder");
}

TEST_F(QdfViewerTest, ACentredTopicTallerThanTheViewStartsAtTheTop)
{
    // A topic's properties are given where it ends.
    std::string tall = "\\topic \\toc\"Tall\" ";
    // Two hundred lines make the topic far taller than the view.
    for (int i = 0; i < 200; ++i)
        tall += "line " + std::to_string(i) + "\\para ";
    // The first "jy=1" ends Tall and so belongs to it; the last \topic is there to give Short the
    // same property.
    tall += "\\topic\"jy=1\" \\toc\"Short\" short\\topic\"jy=1\"";
    file_write(program + "/t.qdf", tall);
    ASSERT_TRUE(v.document_open(str("t.qdf")));
    ASSERT_TRUE(v.topic_show(1, 0));
    // Centring a topic taller than the view would put its first lines above the top edge, so the
    // offset stays 0. The short topic is moved down instead.
    EXPECT_EQ(v.justify_offset, 0);
    ASSERT_TRUE(v.topic_show(2, 0));
    EXPECT_GT(v.justify_offset, 0);
    String diag;
    v.diagnostic_text_append(diag);
    EXPECT_NE(std_of(diag).find("Topic justify_y: 1\r\n"), std::string::npos);
    EXPECT_NE(std_of(diag).find("Viewport width: "), std::string::npos);
}

} // namespace
} // namespace kx

namespace kx {
namespace {

TEST_F(QdfViewerTest, ClosingForgetsTheDocumentAndItsHistory)
{
    ASSERT_TRUE(v.document_open(str(compiled())));
    ASSERT_TRUE(v.topic_show(3, 0));
    // Any size other than the default 10 will do: it makes the reset by document_close visible.
    v.print_settings.font_size = 14.0;
    v.document_close();
    EXPECT_FALSE(v.loaded());
    EXPECT_EQ(v.history.count, 0);
    EXPECT_EQ(v.history_position, 0);
    EXPECT_EQ(std_of(v.document_path), "");
    EXPECT_EQ(std_of(v.settings_path), "");
    EXPECT_EQ(v.print_settings.font_size, 10.0);
    EXPECT_TRUE(v.rendition == nullptr);
    // Without a document topic_show fails quietly instead of reaching for a topic.
    EXPECT_FALSE(v.topic_show(1, 0));
    // Settings without a file touch nothing and succeed.
    EXPECT_TRUE(v.settings_exchange(false));
    // The same path opens again afterwards.
    EXPECT_TRUE(v.document_open(str(program + "/help.qdfc")));
    EXPECT_EQ(title(), "Intro");
}

} // namespace
} // namespace kx
