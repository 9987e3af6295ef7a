// The file and folder prompts headless: each box answered from its shown
// hook, the desktop's opener a fake that records its argument vector.

#include "dialogs/kx_file_prompts.h"

#include "tests/dialogs/long_operation_world.h"
#include "tests/support/fake_opener.h"
#include "tests/support/file_text.h"

#include "dialogs/kx_choice_windows.h"
#include "dialogs/kx_prompt_windows.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_framework.h"
#include "window/kx_window_input.h"

#include <cmath>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <utime.h>
#include <vector>

namespace kx {
namespace {

using long_operation_test::answer_with;
using long_operation_test::as_shown;
using long_operation_test::g_answer;
using long_operation_test::g_boxes;
using long_operation_test::LongOperationTest;

// Copies each byte into one UTF-16 unit without decoding, so it suits ASCII text only: the two
// bytes of a UTF-8 "ö" would become two units, not one character. set_w is given the count of
// units, not of bytes.
String wide(const std::string& s)
{
    std::u16string u(s.begin(), s.end());
    String out;
    out.set_w(u.data(), int(u.size()));
    return out;
}

// Gives each test a temporary folder of its own. The base SetUp runs first, and a fatal failure in
// SetUp keeps the test body from running, so no test builds paths on an empty folder name.
class FilePromptsTest : public LongOperationTest {
public:
    void SetUp() override
    {
        LongOperationTest::SetUp();
        folder = test_world::temp_folder("prompts");
        ASSERT_FALSE(folder.empty());
    }
    // Held without a trailing slash: the tests add "/" themselves, both to build file paths and to
    // state the folder form they expect back.
    std::string folder;
};

TEST_F(FilePromptsTest, AbortAskAbortsOnEveryAnswerButResume)
{
    struct Row {
        const char* note;
        // The button's index counted from 0, except in the last row, where it is the result for a
        // box closed without any button.
        int answer;
        bool aborts;
    };
    const Row rows[] = {
        {"Resume", 0, false},
        {"Abort", 1, true},
        {"closed through the close box", MESSAGE_RESULT_CLOSED, true},
    };
    for (const Row& r : rows) {
        g_boxes.clear();
        answer_with(r.answer);
        // A null message selects the default question. The recorder keeps a box as
        // "title|message", so the comparison below covers both parts.
        EXPECT_EQ(abort_ask(&w, nullptr), r.aborts) << r.note;
        EXPECT_EQ(g_boxes, std::vector<std::string>{"Abort?|Abort the operation?"}) << r.note;
    }
    g_boxes.clear();
    answer_with(0);
    // The caller's text replaces the message only; the title stays "Abort?".
    EXPECT_FALSE(abort_ask(&w, "Stop copying?"));
    EXPECT_EQ(g_boxes, std::vector<std::string>{"Abort?|Stop copying?"});
}

TEST_F(FilePromptsTest, AbortAskWhileTheSessionEndsAbortsWithoutAsking)
{
    session_ending_set(true);
    // The flag is global, so the result is kept in a local and the flag put back before anything
    // is checked. No answer is prepared, since no box may appear to use one.
    const bool aborted = abort_ask(&w, nullptr);
    session_ending_set(false);
    EXPECT_TRUE(aborted);
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(FilePromptsTest, ExploringBlanksPlaysTheErrorSoundAndShowsNothing)
{
    test_world::FakeOpener opener("prompts-open");
    ASSERT_FALSE(opener.folder.empty());
    for (const char* blank : {"", "   ", " \t\r\n "}) {
        EXPECT_FALSE(folder_explore(&w, wide(blank), 0)) << "[" << blank << "]";
        // The same single sound is expected for each of the three blanks with no reset in the
        // loop, so sounds must not pile up from one pass to the next.
        EXPECT_EQ(sounds(), "SystemHand");
    }
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_FALSE(opener.ran());
}

TEST_F(FilePromptsTest, ExploringHandsTheFolderToTheOpenerAsOneArgument)
{
    test_world::FakeOpener opener("prompts-open");
    ASSERT_FALSE(opener.folder.empty());
    // Characters a shell would read: the path stays one argument.
    const std::string odd = folder + "/a b $(touch x) `y` 'q' & -n";
    // The folder has to exist, or the call would take the path for missing folders and show a box
    // instead of running the opener.
    ASSERT_EQ(mkdir(odd.c_str(), 0700), 0);
    EXPECT_TRUE(folder_explore(&w, wide(odd), 0));
    // One element in the vector proves that the spaces, quotes and "$(...)" split nothing and were
    // not expanded. The slash at the end is added on the way to the opener.
    EXPECT_EQ(opener.recorded(), std::vector<std::string>{odd + "/"});
    EXPECT_TRUE(g_boxes.empty()) << (g_boxes.empty() ? "" : g_boxes[0]);
}

TEST_F(FilePromptsTest, AMissingFolderIsOfferedOrReported)
{
    test_world::FakeOpener opener("prompts-open");
    ASSERT_FALSE(opener.folder.empty());
    const std::string missing = folder + "/not here";
    // Without the flag: offered; OK declines, Create makes it and opens it.
    answer_with(0);
    EXPECT_FALSE(folder_explore(&w, wide(missing), 0));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], as_shown("Error|The folder does not exist:\r\n" + missing));
    g_boxes.clear();
    answer_with(1);
    // True here needs both steps to work: the folder is made and then opened. The record checked
    // next holds the new folder's path with the slash added.
    EXPECT_TRUE(folder_explore(&w, wide(missing), 0));
    EXPECT_EQ(opener.recorded(), std::vector<std::string>{missing + "/"});
    // With the flag: an error, nothing created.
    const std::string other = folder + "/other";
    g_boxes.clear();
    // The prepared answer is still 1, which meant Create above. If the flag were ignored, the
    // folder would be made and opened, and the last check would catch it.
    EXPECT_FALSE(folder_explore(&w, wide(other), EXPLORE_NO_CREATE));
    EXPECT_EQ(g_boxes, std::vector<std::string>{"Error|The folder \"" + other + "\" does not exist."});
    // This opener already ran earlier in the test, so the check relies on recorded() having
    // cleared the record when it was read.
    EXPECT_FALSE(opener.ran());
}

TEST_F(FilePromptsTest, AFailedOpenIsReportedUnlessAskedNotTo)
{
    test_world::FakeOpener opener("prompts-open");
    ASSERT_FALSE(opener.folder.empty());
    // The folder exists, so a non-zero status from the fake opener is what makes both calls below
    // fail.
    test_world::EnvSet status("FAKE_OPEN_STATUS", "4");
    // The flag silences the box only; the result is false with it and without it.
    EXPECT_FALSE(folder_explore(&w, wide(folder), EXPLORE_NO_FAILURE_BOX));
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_FALSE(folder_explore(&w, wide(folder), 0));
    ASSERT_EQ(g_boxes.size(), 1u);
    // rfind with position 0 can match only at the start, which makes this a prefix test. The
    // reason that follows the blank line is left unchecked.
    EXPECT_EQ(g_boxes[0].rfind(as_shown("Error|Failed to open the folder \"" + folder + "\".\r\n\r\n"), 0), 0u)
        << g_boxes[0];
}

TEST_F(FilePromptsTest, DeleteConfirmSaysKeepOnCancelAnIllegalPathAndAMissingFile)
{
    const std::string file = folder + "/letter.txt";
    test_world::write_file(file, "hello");
    struct Row {
        const char* note;
        std::string path;
        int answer;
        // The result is true when the file must be kept and false when the user agreed to delete
        // it, so a caller may delete only on false.
        bool keep;
        std::string box_start;
    };
    // The last two rows answer 0, the same as "OK deletes", and still expect keep: their boxes
    // only report a problem and cannot give consent. The second row uses the file again after the
    // first one agreed, which works because the function asks but does not delete.
    const std::vector<Row> rows = {
        {"OK deletes", file, 0, false, "Delete|Do you want to delete this file?\r\n\r\nFilename: letter.txt\r\nFolder: "},
        {"Cancel keeps", file, 1, true, "Delete|Do you want to delete this file?"},
        {"an illegal path", std::string("bad<name>.txt"), 0, true, "Delete|The filepath \"bad<name>.txt\" is not legal syntax."},
        {"a missing file", folder + "/gone.txt", 0, true, "Delete|The file \"" + folder + "/gone.txt\" does not exist."},
    };
    for (const Row& r : rows) {
        g_boxes.clear();
        answer_with(r.answer);
        EXPECT_EQ(file_delete_confirm(&w, wide(r.path), wide("Delete")), r.keep) << r.note;
        ASSERT_EQ(g_boxes.size(), 1u) << r.note;
        EXPECT_EQ(g_boxes[0].rfind(as_shown(r.box_start), 0), 0u) << r.note << ": " << g_boxes[0];
    }
    // The file's own entry: its time and size.
    g_boxes.clear();
    answer_with(1);
    file_delete_confirm(&w, wide(file), wide("Delete"));
    ASSERT_EQ(g_boxes.size(), 1u);
    // Looking for "\n" alone matches whether the recorded line break is "\n" or "\r\n". The size
    // below is that of "hello", 5 bytes.
    EXPECT_NE(g_boxes[0].find("\nDate modified: "), std::string::npos);
    EXPECT_NE(g_boxes[0].find("\nSize: 5 bytes"), std::string::npos) << g_boxes[0];
}

TEST_F(FilePromptsTest, TheExportReportShowsCompressionUnlessGivenTheMarker)
{
    const std::string file = folder + "/export.csv";
    test_world::write_file(file, "a,b\r\n");
    struct Row {
        double percent;
        const char* line; // null: no line
    };
    // 0.0 is a real figure and gets its line; only the marker leaves the line out. 42.25 is exact
    // in binary, so one decimal is a tie that goes to the even digit: 42.2, not 42.3. For NaN only
    // the label is checked, as its digits have no fixed text.
    const Row rows[] = {
        {EXPORT_NO_COMPRESSION, nullptr},
        {0.0, "\r\nCompression: 0.0%"},
        {42.25, "\r\nCompression: 42.2%"},
        {std::numeric_limits<double>::quiet_NaN(), "\r\nCompression: "},
    };
    for (const Row& r : rows) {
        g_boxes.clear();
        answer_with(0);
        // The null texts select the defaults, seen below as the title "Export" and the success
        // message.
        EXPECT_TRUE(export_result_show(&w, wide(file), nullptr, nullptr, nullptr, r.percent));
        ASSERT_EQ(g_boxes.size(), 1u);
        EXPECT_EQ(g_boxes[0].rfind(as_shown("Export|The export was successful.\r\n\r\nFilename:  export.csv\r\nFolder:  "), 0), 0u)
            << g_boxes[0];
        if (r.line) {
            EXPECT_NE(g_boxes[0].find(as_shown(r.line)), std::string::npos) << g_boxes[0];
        } else {
            EXPECT_EQ(g_boxes[0].find("Compression"), std::string::npos) << g_boxes[0];
        }
    }
    g_boxes.clear();
    // This file was never written, so the report is a failure in spite of the percentage given.
    // The title passed in replaces "Export", and no compression line follows.
    EXPECT_FALSE(export_result_show(&w, wide(folder + "/none.csv"), nullptr, u"Save", nullptr, 1.0));
    EXPECT_EQ(g_boxes, std::vector<std::string>{"Save|The export failed."});
}

TEST_F(FilePromptsTest, TheCreatedReportOpensTheFileOrItsFolder)
{
    test_world::FakeOpener opener("prompts-open");
    ASSERT_FALSE(opener.folder.empty());
    const std::string file = folder + "/shot.png";
    test_world::write_file(file, "png");
    // Answer 1 opens the file itself and answer 2, used further down, its folder, which reaches
    // the opener with a trailing slash.
    answer_with(1);
    file_created_message_show(&w, wide(file), u"Capture", nullptr);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], as_shown("Capture|The file was created successfully.\r\n\r\nFilename: shot.png\r\nPath: " +
                                   folder + "/\r\nSize: 3 bytes"));
    EXPECT_EQ(opener.recorded(), std::vector<std::string>{file});
    answer_with(2);
    file_created_message_show(&w, wide(file), u"Capture", u"Saved.");
    EXPECT_EQ(opener.recorded(), std::vector<std::string>{folder + "/"});

    // The dialog kit's slot takes the 8-bit path the captures save to
    // (here marked as UTF-8): the report names that file (its size found;
    // the recorder shows "ö" as "?"), not its bytes read as UTF-16.
    dialog_windows_install();
    // "\xC3\xB6" is "ö" in UTF-8, and the escape ends at "t" because that is no hex digit. The
    // name is kept as bytes, since wide() would spoil it.
    const std::string other = folder + "/sh\xC3\xB6t 2.png";
    test_world::write_file(other, "image");
    answer_with(0);
    g_boxes.clear();
    ASSERT_NE(dialog_slots().file_created, nullptr);
    // The leading "|" is the UTF-8 mark and no part of the path. The expected name below has a
    // single "?", which shows the two bytes were decoded as one character.
    dialog_slots().file_created(&w, String::from_cstr(("|" + other).c_str()), u"Capture", nullptr);
    dialog_windows_uninstall();
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], as_shown("Capture|The file was created successfully.\r\n\r\nFilename: sh?t 2.png\r\nPath: " +
                                   folder + "/\r\nSize: 5 bytes"));
}

// The wildcard chooser's list as shown (tabs as " | "), and the answer:
// the entry to take with the keys, or -1 to cancel.
std::vector<std::string> g_listed;
int g_pick = -1;
// Stands in for the user: it notes what the chooser lists, then answers by keys. Any other window
// is cancelled at once, so that it cannot wait for input that never comes.
void choice_shown(WindowBase& w)
{
    auto* lc = dynamic_cast<ListChoiceWindow*>(&w);
    if (!lc) {
        w.command_post(11022);
        return;
    }
    g_listed.clear();
    for (std::string t : lc->list.entry_texts_get()) {
        const size_t tab = t.find('\t');
        // Only the first tab is replaced, the one between the time and the name; an entry without
        // a tab is kept as it is.
        if (tab != std::string::npos)
            t.replace(tab, 1, " | ");
        g_listed.push_back(t);
    }
    // The list is recorded before this point, so a cancelled chooser can still be checked for its
    // number of entries.
    if (g_pick < 0) {
        w.command_post(11022);
        return;
    }
    // Home fixes the starting point whatever entry was selected at first. A g_pick of 2 then means
    // two Downs and takes the third entry.
    w.key_press(KEY_HOME, 0);
    for (int i = 0; i < g_pick; ++i)
        w.key_press(KEY_DOWN, 0);
    w.key_press(KEY_ENTER, 0);
}

// Adds three files with fixed times and the chooser hook. The base SetUp must come first because
// make() writes into its folder, and TearDown restores the old hook before the base cleans up.
class FileMatchTest : public FilePromptsTest {
public:
    void SetUp() override
    {
        FilePromptsTest::SetUp();
        g_listed.clear();
        g_pick = -1;
        previous_shown = prompt_shown_hook_set(choice_shown);
        // One file of 2020, two of 2021; "b1.txt" is the newest.
        make("a1.txt", 1577880000);  // 2020-01-01 12:00 UTC
        make("abc.txt", 1609502400);  // 2021-01-01 12:00 UTC
        make("b1.txt", 1612180800);  // 2021-02-01 12:00 UTC
    }
    void TearDown() override
    {
        prompt_shown_hook_set(previous_shown);
        FilePromptsTest::TearDown();
    }
    void make(const std::string& name, time_t when)
    {
        // Writing sets the modification time to now, so the wanted time has to be set afterwards.
        test_world::write_file(folder + "/" + name, name);
        utimbuf t{when, when};
        ASSERT_EQ(utime((folder + "/" + name).c_str(), &t), 0);
    }
    static std::string text_of(const String& s)
    {
        // The length counts bytes and is halved to get UTF-16 units: "a1.txt" has a length of 12
        // and gives 6 units.
        return s.length > 0 ? long_operation_test::ascii(std::u16string(s.data_w(), size_t(s.length / 2))) : "";
    }
    PromptShownHook previous_shown = nullptr;
};

TEST_F(FileMatchTest, WildcardsResolveToOneFileOrEmptyThePath)
{
    struct Row {
        const char* pattern;
        uint32_t flags;
        int pick;  // the chooser's answer, -1 cancel
        bool ok;
        const char* result;  // the file name kept, "" an emptied path, "=" left alone
        size_t listed;       // entries the chooser showed (0: none shown)
    };
    // A path without wildcards succeeds untouched, and a single match is taken without the
    // chooser, so the pick does not matter there. "a?.txt" fits "a1.txt" but not "abc.txt"; with
    // the "?" widened to "*" it fits both and the chooser opens.
    const Row rows[] = {
        {"a1.txt", 0, -1, true, "=", 0},
        {"a?.txt", 0, -1, true, "a1.txt", 0},                 // "?" matches one character only
        {"?.txt", 0, -1, false, "", 0},                       // nothing
        {"a?.txt", MATCH_QUESTION_STAR, -1, false, "", 2},    // "a*.txt": two, cancelled
        {"a?.txt", MATCH_QUESTION_STAR, 0, true, "abc.txt", 2},  // newest first
        {"a?.txt", MATCH_QUESTION_STAR, 1, true, "a1.txt", 2},
        {"*.txt", MATCH_TAKE_NEWEST, -1, true, "b1.txt", 0},
        {"a*.t?t", MATCH_QUESTION_STAR, 0, true, "abc.txt", 2},  // a "*" already: "?" stays
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.pattern) + " flags " + std::to_string(r.flags));
        g_boxes.clear();
        g_listed.clear();
        g_pick = r.pick;
        // The path goes in as the pattern and comes back as the answer. On failure or cancel it is
        // emptied, so the pattern cannot be mistaken for a file.
        String path = wide(folder + "/" + r.pattern);
        EXPECT_EQ(file_match_choose(&w, path, r.flags), r.ok);
        // "=" expects the pattern itself, a non-empty name the file in the folder, and "" an
        // emptied path.
        const std::string expected = std::string(r.result) == "=" ? folder + "/" + r.pattern
                                     : *r.result                  ? folder + "/" + r.result
                                                                  : "";
        EXPECT_EQ(text_of(path), expected);
        EXPECT_EQ(g_listed.size(), r.listed);
        // None of the three files has a one-character name before ".txt", so only this row reports
        // that nothing was found. A cancelled chooser shows no box.
        const bool none = std::string(r.pattern) == "?.txt";
        EXPECT_EQ(g_boxes, none ? std::vector<std::string>{"Error|No files were found."} : std::vector<std::string>{});
    }
}

TEST_F(FileMatchTest, TheChooserListsTheNewestFirstWithTheirTimes)
{
    String path = wide(folder + "/*.txt");
    g_pick = 2;
    EXPECT_TRUE(file_match_choose(&w, path, 0));
    ASSERT_EQ(g_listed.size(), 3u);
    EXPECT_NE(g_listed[0].find(" | b1.txt"), std::string::npos) << g_listed[0];
    EXPECT_NE(g_listed[1].find(" | abc.txt"), std::string::npos) << g_listed[1];
    EXPECT_NE(g_listed[2].find(" | a1.txt"), std::string::npos) << g_listed[2];
    // The entry starts with the year. Noon UTC on 1 February falls in 2021 in every time zone, so
    // the check does not depend on the local one.
    EXPECT_EQ(g_listed[0].substr(0, 5), "2021/") << g_listed[0];
    EXPECT_EQ(text_of(path), folder + "/a1.txt");
}

} // namespace
} // namespace kx
