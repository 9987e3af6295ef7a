// The editbox's spell check and its window, headless, against our speller
// library over Hunspell with Debian's en_US dictionary: the words shown are
// those the hunspell tool lists for the same text, the suggestions those
// it offers; each window is answered from the moment it is on the screen
// by what a user does there (a button, Enter, a click in the list, the
// close box); each message box is written down.

#include "tests/controls/edit/edit_world.h"
#include "tests/support/fake_opener.h"
#include "tests/support/test_world.h"

#include "controls/windows/kx_spell_check_window.h"
#include "core/runtime/kx_product.h"
#include "core/text/kx_codepage.h"
#include "system/config/kx_ini.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_speller.h"
#include "system/shell/kx_shell_folders.h"
#include "window/kx_message_box.h"
#include "window/kx_window_input.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kx {
namespace {

using edit_test::EditTest;

// The String's length counts bytes, also for wide text, so it is halved to get units. Setting wide
// text, on the other hand, takes a count of units. A conversion that leaves no data gives an empty
// string.
std::string utf8_of(const std::u16string& u)
{
    String w;
    w.set_w(u.data(), int(u.size()));
    String out;
    (void)wide_to_multibyte(w.data_w(), w.length / 2, out, CP_UTF8_CODEPAGE, nullptr, 0);
    return out.data ? std::string(out.data, size_t(out.length)) : "";
}

// The opposite of utf8_of. A length of zero or less gives an empty string, so the data pointer is
// not touched then.
std::u16string u16_of(const std::string& utf8)
{
    String w;
    (void)multibyte_to_wide(utf8.data(), int(utf8.size()), w, CP_UTF8_CODEPAGE);
    return w.length > 0 ? std::u16string(w.data_w(), size_t(w.length / 2)) : std::u16string();
}

std::string field_text(SpellCheckWindow& w)
{
    const String t = w.word_field.text_get_wide();
    return utf8_of(t.length > 0 ? std::u16string(t.data_w(), size_t(t.length / 2)) : std::u16string());
}

// What one window showed.
struct Shown {
    std::string word;
    std::vector<std::string> suggestions;
    bool change_enabled = false;
    int32_t selection_from = -1;
    int32_t selection_to = -1;
};

// The state shared between a test and the hooks. One entry is added for each window shown, and the
// number of entries also tells g_answer which window it is dealing with. A test that runs the
// check several times therefore clears it before each run.
std::vector<Shown> g_shown;
std::vector<std::string> g_boxes; // "<title>|<text>"
// What box_recorder gives back for each box. The download question takes 0 as Yes and 1 as No; -1
// stands for neither and is the value each test starts with.
int g_box_answer = -1;
// Answers each window; the default presses Ignore.
std::function<void(SpellCheckWindow&, int)> g_answer;
// The editbox whose selection is read while a window is up. The fixture's box() sets it. The tests
// that run a window of their own leave it null, and their entries keep -1 for both ends.
Editbox* g_box = nullptr;

void press(SpellCheckWindow& w, int32_t command) { w.command(command); }

// Runs while the window is up. Everything is read before the answer is given, because the answer
// may edit the word, change the text or close the window.
void on_shown(SpellCheckWindow& w)
{
    Shown s;
    s.word = utf8_of(u16_of(field_text(w)));
    for (int i = 0; i < w.suggestions.count(); ++i)
        s.suggestions.push_back(w.suggestions.entry_text_get(i));
    s.change_enabled = w.change_button.flag_test(CONTROL_DISABLED) == false;
    if (g_box)
        g_box->selection_get(s.selection_from, s.selection_to);
    g_shown.push_back(s);
    const int n = int(g_shown.size()) - 1;
    // The count runs from 0, so the window with number 201 is the first to be stopped. Without
    // this limit a run that keeps showing the same word would hang the test instead of failing it.
    if (n > 200) { // a loop that never ends
        press(w, SPELL_RESULT_STOP);
        return;
    }
    if (g_answer)
        g_answer(w, n);
    else
        press(w, SPELL_RESULT_IGNORE);
}

int box_recorder(const MessageBoxRequest& r)
{
    // A request carries either wide or 8-bit strings, and r.wide says which pair to read. Both end
    // up as UTF-8, so the expected texts need only one form.
    std::string title = r.wide ? utf8_of(r.title_w ? r.title_w : u"") : (r.title ? r.title : "");
    std::string text = r.wide ? utf8_of(r.text_w ? r.text_w : u"") : (r.text ? r.text : "");
    g_boxes.push_back(title + "|" + text);
    return g_box_answer;
}

std::vector<std::string> words_of(const std::vector<Shown>& shown)
{
    std::vector<std::string> out;
    for (const Shown& s : shown)
        out.push_back(s.word);
    return out;
}

// Runs a command and reads its output.
std::string run_output(const std::string& command)
{
    // A command that cannot be started gives an empty string, the same as one that prints nothing.
    // Callers that compare with the output have to rule the empty case out themselves.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "";
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
        out.append(buf, n);
    pclose(pipe);
    return out;
}

// Empty lines are dropped: in its -a mode hunspell prints one after the results for each line of
// input.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (!l.empty())
            out.push_back(l);
    return out;
}

// One language entry of speller.ini: the name shown, a colon, then the affix file and the
// dictionary with a semicolon between them. Without the colon the language does not load.
const char k_english[] = "English (United States):/usr/share/hunspell/en_US.aff;/usr/share/hunspell/en_US.dic";

// Gives each test folders of its own: shared/Speller holds speller.ini, and user receives the
// added words. The folders, the library path, the download page and the two hooks are all
// process-wide, so everything is in place before the first check can load the speller, and
// TearDown takes it back.
class SpellCheck : public EditTest {
public:
    void SetUp() override
    {
        EditTest::SetUp();
        root = test_world::temp_folder("spellcheck");
        ASSERT_FALSE(root.empty());
        ASSERT_EQ(mkdir((root + "/shared").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((root + "/shared/Speller").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((root + "/user").c_str(), 0700), 0);
        framework_common_folder_set(String::from_cstr((root + "/shared").c_str()));
        framework_user_folder_set(String::from_cstr((root + "/user").c_str()));
        ini_write(std::string("[Languages]\nNumLanguages=1\nLanguage0=") + k_english + "\n");
        speller_dll_path_set(String::from_cstr(KX_SPELLER_LIBRARY));
        old_page = product_info.speller_download_page;
        // The command does nothing at all while this pointer is null, so even the tests that never
        // open the page need one. Only the pointer is kept, which a literal allows.
        product_info.speller_download_page = "https://www.quorvanta.example/spellers/";
        old_box = message_box_hook_set(box_recorder);
        old_hook = SpellCheckWindow::shown_hook_set(on_shown);
        g_shown.clear();
        g_boxes.clear();
        g_box_answer = -1;
        g_answer = nullptr;
        g_box = nullptr;
    }
    void TearDown() override
    {
        SpellCheckWindow::shown_hook_set(old_hook);
        message_box_hook_set(old_box);
        product_info.speller_download_page = old_page;
        g_answer = nullptr;
        g_box = nullptr;
        // Unloaded while its folders still exist and before the paths are reset, so the next test
        // loads the speller anew with its own ini file and word list.
        speller_unload();
        speller_dll_path_set(String());
        framework_common_folder_set(String());
        framework_user_folder_set(String());
        EditTest::TearDown();
        EXPECT_EQ(std::system(("rm -rf '" + root + "'").c_str()), 0);
    }

    void ini_write(const std::string& text) { test_world::write_file(ini_path(), text); }
    std::string ini_path() const { return root + "/shared/Speller/speller.ini"; }

    // A multi-line UTF-16 editbox with the text and the caret.
    Editbox& box(const std::string& text, int32_t caret = 0, bool utf16 = true)
    {
        // For an 8-bit field the bytes of the text go in as they are, so callers pass plain ASCII
        // there. The UTF-16 branch converts first and passes the count of units.
        Editbox& e = make(true, utf16);
        if (utf16) {
            const std::u16string u = u16_of(text);
            e.text_set_w_n(u.data(), int32_t(u.size()));
        } else {
            e.text_set(text.c_str());
        }
        e.caret_move(caret, true);
        g_box = &e;
        return e;
    }
    std::string text_of(Editbox& e) { return utf8_of(e.units_get()); }

    std::string root;
    const char* old_page = nullptr;
    MessageBoxHook old_box = nullptr;
    SpellCheckWindow::ShownHook old_hook = nullptr;
};

// --- Against the hunspell tool ---

TEST_F(SpellCheck, ShowsTheWordsAndSuggestionsOfTheHunspellTool)
{
    if (access("/usr/bin/hunspell", X_OK) != 0)
        GTEST_SKIP() << "the hunspell tool is not installed";
    const std::string text = "Teh quick brwon fox jumps ovr the lazy dgo.\n"
                             "It's a wonderfull day, isn't it? Recieve the pacakge tomorow,\n"
                             "and don't forget the adress of the libary - a well-known plase.\n";
    // The two storage forms must show the same words and the same suggestions, so both are held
    // against the same output of the tool.
    for (bool utf16 : {true, false}) {
        SCOPED_TRACE(utf16 ? "UTF-16" : "8-bit");
        g_shown.clear();
        g_boxes.clear();
        Editbox& e = box(text, 0, utf16);
        EXPECT_EQ(e.spell_check_command(11257), SPELL_RUN_COMPLETED);

        const std::string file = root + "/text.txt";
        test_world::write_file(file, text);
        const std::vector<std::string> listed =
            lines_of(run_output("/usr/bin/hunspell -l -d /usr/share/hunspell/en_US -i utf-8 < '" + file + "'"));
        EXPECT_EQ(words_of(g_shown), listed);
        // Two empty lists would be equal as well. This makes sure that the tool really ran and had
        // something to say.
        ASSERT_FALSE(listed.empty());

        // "& word count offset: s1, s2" for each misspelled word.
        std::map<std::string, std::vector<std::string>> offered;
        // Lines starting with "&" carry a word with suggestions, those with "#" a word without
        // any. The banner and the lines for correct words start differently and are passed over.
        for (const std::string& line :
             lines_of(run_output("/usr/bin/hunspell -a -d /usr/share/hunspell/en_US -i utf-8 < '" + file + "'"))) {
            if (line[0] != '&' && line[0] != '#')
                continue;
            std::istringstream in(line.substr(2));
            std::string word;
            in >> word;
            // Looking the word up creates its entry, so a "#" word gets an empty list and can
            // still be compared below. Suggestions are added to what is there, which works because
            // each misspelled word occurs once in the text.
            std::vector<std::string>& list = offered[word];
            const size_t colon = line.find(": ");
            if (line[0] == '&' && colon != std::string::npos) {
                std::string rest = line.substr(colon + 2);
                // Cuts the list at ", ". With "ab, cd" the first piece is 0 to 2 and pos becomes
                // 4; the second is 4 to 6, the end, and pos becomes 8, past the size of 6, which
                // ends the loop.
                for (size_t pos = 0; pos <= rest.size();) {
                    size_t end = rest.find(", ", pos);
                    if (end == std::string::npos)
                        end = rest.size();
                    list.push_back(rest.substr(pos, end - pos));
                    pos = end + 2;
                }
            }
        }
        for (const Shown& s : g_shown) {
            // Checked before the lookup with [], which would add an empty entry for an unknown
            // word and hide that the tool never listed it.
            ASSERT_EQ(offered.count(s.word), 1u) << s.word;
            EXPECT_EQ(s.suggestions, offered[s.word]) << s.word;
            EXPECT_FALSE(s.change_enabled) << s.word;
        }
        // Each word selected in the text while its window stands.
        for (const Shown& s : g_shown) {
            ASSERT_GE(s.selection_from, 0);
            // The offsets noted while each window was up still fit the text now, because ignoring
            // a word changes nothing.
            const std::u16string u = e.units_get();
            EXPECT_EQ(utf8_of(u.substr(size_t(s.selection_from), size_t(s.selection_to - s.selection_from))),
                      s.word);
        }
        // The lines hold 9, 10 and 11 words. "isn't" and "well-known" count as one word each, and
        // the dash standing alone counts as none.
        ASSERT_EQ(g_boxes.size(), 1u);
        EXPECT_EQ(g_boxes[0], "Spell Check|Spell check completed on 30 words.");
        EXPECT_EQ(text_of(e), text); // ignoring changes nothing
    }
}

TEST_F(SpellCheck, TextBeyondTheCodePageIsSearchedAsItIs)
{
    // Greek has no Windows-1252 form: the wide search takes it as a word
    // of its own (not "?"), and the words after it keep their places. The
    // hunspell tool lists the same three ("cafe" is the dictionary's).
    const std::string greek = "\xCE\xBA\xCF\x8C\xCF\x83\xCE\xBC\xCE\xBF\xCF\x82";
    box("caf\xC3\xA9 " + greek + " brwon");
    g_answer = [](SpellCheckWindow& w, int n) {
        // The third window is the one for "brwon". Changing a word that stands after the Greek one
        // shows that the offsets are still right: a wrong one would put "brown" in the wrong
        // place.
        if (n == 2) {
            w.word_field.text_set_w(u"brown");
            press(w, SPELL_RESULT_CHANGE);
        } else {
            press(w, SPELL_RESULT_IGNORE);
        }
    };
    EXPECT_EQ(g_box->spell_check_command(11257), SPELL_RUN_COMPLETED);
    EXPECT_EQ(words_of(g_shown), (std::vector<std::string>{"caf\xC3\xA9", greek, "brwon"}));
    EXPECT_EQ(text_of(*g_box), "caf\xC3\xA9 " + greek + " brown");
    if (access("/usr/bin/hunspell", X_OK) == 0) {
        const std::string file = root + "/text.txt";
        test_world::write_file(file, "caf\xC3\xA9 " + greek + " brwon\n");
        EXPECT_EQ(lines_of(run_output("/usr/bin/hunspell -l -d /usr/share/hunspell/en_US -i utf-8 < '" + file + "'")),
                  words_of(g_shown));
    }
}

// --- Where the run starts and ends ---

TEST_F(SpellCheck, StartsAtTheCaretOrTheWordItStandsIn)
{
    //               0         1         2
    //               0123456789012345678901234
    const char* t = "xlpha bravo chrlie dleta";
    // The words stand at 0, 6, 12 and 19, and the text is 24 long. "bravo" is correct and never
    // shown, so a caret at 11, right behind it, gives the same order as one at 12. At 24 the caret
    // also touches a word, yet "dleta" comes last, not first.
    struct Case {
        int32_t caret;
        std::vector<std::string> order;
    } cases[] = {
        {0, {"xlpha", "chrlie", "dleta"}},  // one pass from the top
        {14, {"chrlie", "dleta", "xlpha"}}, // inside a word: from its start
        {12, {"chrlie", "dleta", "xlpha"}}, // at a word's first character
        {11, {"chrlie", "dleta", "xlpha"}}, // right after a word
        {3, {"xlpha", "chrlie", "dleta"}},  // inside the first word
        {24, {"xlpha", "chrlie", "dleta"}}, // at the end: all in the second pass
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caret);
        g_shown.clear();
        g_boxes.clear();
        Editbox& e = box(t, c.caret);
        EXPECT_EQ(e.spell_check_command(11257), SPELL_RUN_COMPLETED);
        EXPECT_EQ(words_of(g_shown), c.order);
        // The total is 4 for each caret, so a run split into two passes counts no word twice.
        EXPECT_EQ(g_boxes, std::vector<std::string>{"Spell Check|Spell check completed on 4 words."});
    }
}

TEST_F(SpellCheck, TheSecondPassEndsWhereTheRunBeganAfterChanges)
{
    // From "chrlie" (offset 12) to the end, then from the top to offset 12.
    // The change in the second pass lengthens the text, so that "chrlie"
    // now lies past 12: it is not shown again.
    Editbox& e = box("xlpha bravo chrlie", 12);
    // Window 1 is "xlpha", met in the second pass. Its 5 characters become 17, which moves
    // "chrlie" from 12 to 24, while the end of the pass stays at 12. The search then stands at 17,
    // already past that end, so "bravo" is not looked at either and the report counts two words.
    g_answer = [](SpellCheckWindow& w, int n) {
        if (n == 1) {
            w.word_field.text_set_w(u"alpha alpha alpha");
            press(w, SPELL_RESULT_CHANGE);
        } else {
            press(w, SPELL_RESULT_IGNORE);
        }
    };
    EXPECT_EQ(e.spell_check_command(11257), SPELL_RUN_COMPLETED);
    EXPECT_EQ(words_of(g_shown), (std::vector<std::string>{"chrlie", "xlpha"}));
    EXPECT_EQ(text_of(e), "alpha alpha alpha bravo chrlie");
    // "chrlie" in the first pass, "xlpha" in the second; the search ends
    // after the change, which lies past where the run began.
    EXPECT_EQ(g_boxes, std::vector<std::string>{
                           "Spell Check|Spell check completed on 2 words.\r\n1 misspelled words were fixed."});
    // The change is one undo step.
    EXPECT_TRUE(e.undo());
    EXPECT_EQ(text_of(e), "xlpha bravo chrlie");
}

// --- The answers ---

TEST_F(SpellCheck, StopStillReports)
{
    // The run is stopped at "brwon", the third word. The report counts the words looked at up to
    // there, including the one on which it was stopped, and leaves out "fox".
    Editbox& e = box("Teh quick brwon fox");
    g_answer = [](SpellCheckWindow& w, int n) { press(w, n == 0 ? SPELL_RESULT_IGNORE : SPELL_RESULT_STOP); };
    EXPECT_EQ(e.spell_check_command(11257), SPELL_RUN_STOPPED);
    EXPECT_EQ(words_of(g_shown), (std::vector<std::string>{"Teh", "brwon"}));
    EXPECT_EQ(g_boxes, std::vector<std::string>{"Spell Check|Spell check completed on 3 words."});
}

// The second line of the report has two forms: one when no word was misspelled, one when words
// were changed. If words were found but only ignored or added, there is no second line.
TEST_F(SpellCheck, TheReportSaysWhatWasFound)
{
    struct Case {
        const char* text;
        int32_t answer;
        const char* report;
    } cases[] = {
        {"The quick brown fox", SPELL_RESULT_IGNORE, "Spell check completed on 4 words.\r\nNo misspelled words found."},
        {"Teh quick brwon fox", SPELL_RESULT_IGNORE, "Spell check completed on 4 words."},
        {"Teh quick brwon fox", SPELL_RESULT_ADD, "Spell check completed on 4 words."},
        {"Teh quick brwon fox", SPELL_RESULT_CHANGE, "Spell check completed on 4 words.\r\n2 misspelled words were fixed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + std::string(" ") + std::to_string(c.answer));
        g_boxes.clear();
        // Captured by value, because g_answer is global and lives on after this turn of the loop.
        const int32_t answer = c.answer;
        g_answer = [answer](SpellCheckWindow& w, int) {
            if (answer == SPELL_RESULT_CHANGE)
                w.word_field.text_set_w(u"word");
            press(w, answer);
        };
        Editbox& e = box(c.text);
        EXPECT_EQ(e.spell_check_command(11257), SPELL_RUN_COMPLETED);
        EXPECT_EQ(g_boxes, std::vector<std::string>{std::string("Spell Check|") + c.report});
        // Both steps are needed, the words in memory and those in the file. If "Teh" stayed known
        // after the row that adds it, the next row would have only one word left to change and
        // would report 1 instead of 2.
        speller_unload(); // words added to this run's dictionary are forgotten
        std::remove((root + "/user/speller_words.txt").c_str());
    }
}

TEST_F(SpellCheck, AddingAKnownWordShowsTheMessageAndTheSameWordAgain)
{
    // The refused word does not end the matter: after the error box the run comes back to "Teh" in
    // the text. It is counted each time it is looked at, so three words give a total of 4.
    Editbox& e = box("Teh quick fox");
    g_answer = [](SpellCheckWindow& w, int n) {
        if (n == 0) {
            w.word_field.text_set_w(u"the"); // the user's edit: a known word
            press(w, SPELL_RESULT_ADD);
        } else {
            press(w, SPELL_RESULT_ADD); // "Teh" itself goes in
        }
    };
    EXPECT_EQ(e.spell_check_command(11257), SPELL_RUN_COMPLETED);
    EXPECT_EQ(words_of(g_shown), (std::vector<std::string>{"Teh", "Teh"}));
    EXPECT_EQ(g_boxes, (std::vector<std::string>{"Error|The word \"the\" is already in the dictionary.",
                                                 "Spell Check|Spell check completed on 4 words."}));
    // The added word is the user's now: a new run finds nothing.
    g_shown.clear();
    // The word is now known in memory and written to the user's file. No window opens in this run,
    // so g_answer is not called again.
    g_boxes.clear();
    EXPECT_EQ(e.spell_check_command(11257), SPELL_RUN_COMPLETED);
    EXPECT_TRUE(g_shown.empty());
    EXPECT_NE(test_world::read_all(root + "/user/speller_words.txt").find("Teh"), std::string::npos);
}

TEST_F(SpellCheck, IgnoreAllPassesTheWordForTheRestOfTheRun)
{
    // Ignore All holds for the later places of "xlpha" too, so three occurrences give one window.
    // "chrlie" is still shown, since only that one word is passed over.
    Editbox& e = box("xlpha bravo xlpha chrlie xlpha");
    g_answer = [](SpellCheckWindow& w, int n) { press(w, n == 0 ? SPELL_RESULT_IGNORE_ALL : SPELL_RESULT_IGNORE); };
    EXPECT_EQ(e.spell_check_command(11257), SPELL_RUN_COMPLETED);
    EXPECT_EQ(words_of(g_shown), (std::vector<std::string>{"xlpha", "chrlie"}));
}

TEST_F(SpellCheck, WithWordWrapTheCaretStaysUntilTheWordIsSelected)
{
    for (bool wrap : {false, true}) {
        SCOPED_TRACE(wrap);
        g_shown.clear();
        // The caret starts inside "alpha", so the run begins with a correct word and has to move
        // on to "brwon" at 6 to 11. Ignoring the word leaves it selected after the run, which the
        // last two checks look at.
        Editbox& e = box("alpha brwon", 2);
        e.word_wrap_set(wrap);
        // The caret as the window sees the word selected: at the word's end
        // either way, the anchor at its start.
        EXPECT_EQ(e.spell_check_command(11257), SPELL_RUN_COMPLETED);
        ASSERT_EQ(g_shown.size(), 1u);
        EXPECT_EQ(g_shown[0].selection_from, 6);
        EXPECT_EQ(g_shown[0].selection_to, 11);
        EXPECT_EQ(e.caret, 11);
        EXPECT_EQ(e.anchor, 6);
    }
}

// --- When nothing runs ---

TEST_F(SpellCheck, WithoutTheLibraryTheDownloadPageIsOffered)
{
    // Stands in for the program that opens web pages and writes down the address it is given, so
    // no browser starts.
    test_world::FakeOpener opener("korvex-spell-open");
    ASSERT_FALSE(opener.folder.empty());
    // The library is looked for only when the check runs, so pointing to a file that does not
    // exist is enough to make it missing.
    speller_dll_path_set(String::from_cstr((root + "/no_such_speller.so").c_str()));
    Editbox& e = box("Teh quick brwon fox");
    const std::string question = "Spell Checker|The spell checker module is not installed.  Would you like to "
                                 "open the website where it can be downloaded?";
    g_box_answer = 1; // No
    EXPECT_EQ(e.spell_check_command(11257), SPELL_RUN_NOT_RUN);
    EXPECT_EQ(g_boxes, std::vector<std::string>{question});
    EXPECT_FALSE(opener.ran());
    g_boxes.clear();
    g_box_answer = 0; // Yes
    EXPECT_EQ(e.spell_check_command(11257), SPELL_RUN_NOT_RUN);
    EXPECT_EQ(g_boxes, std::vector<std::string>{question});
    EXPECT_EQ(opener.recorded(), std::vector<std::string>{"https://www.quorvanta.example/spellers/"});
    EXPECT_TRUE(g_shown.empty());

    // A page that is not an https address is never handed to the opener.
    g_boxes.clear();
    // g_box_answer is still Yes here. The question is asked as before, and it is the form of the
    // address that stops the opener, not the user's answer.
    product_info.speller_download_page = "file:///usr/bin/xterm";
    EXPECT_EQ(e.spell_check_command(11257), SPELL_RUN_NOT_RUN);
    EXPECT_EQ(g_boxes.size(), 1u);
    EXPECT_FALSE(opener.ran());
}

TEST_F(SpellCheck, ALanguageThatDoesNotLoadIsReported)
{
    // The entry has no colon, so the library loads but its language does not. The user gets one
    // error box with the reason on its second line, and neither a window nor a report follows.
    ini_write("[Languages]\nNumLanguages=1\nLanguage0=Broken\n");
    Editbox& e = box("Teh");
    EXPECT_EQ(e.spell_check_command(11257), SPELL_RUN_NOT_RUN);
    EXPECT_EQ(g_boxes, std::vector<std::string>{"Error|Failed to load the spell checker language.\r\n"
                                                "The language configuration string must contain a colon."});
    EXPECT_TRUE(g_shown.empty());
}

// In these cases the command stays silent, with no box at all, unlike a missing library or a
// broken language, which are reported. The text has a misspelled word, so a check that did run
// would show a window.
TEST_F(SpellCheck, TheCommandDoesNothingWhereItCannotAct)
{
    struct Case {
        const char* name;
        std::function<void(Editbox&)> set;
    } cases[] = {
        {"no download page", [](Editbox&) { product_info.speller_download_page = nullptr; }},
        {"password", [](Editbox& e) { e.password_set(); }},
        {"read-only", [](Editbox& e) { e.options |= EDIT_READ_ONLY; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editbox& e = box("Teh quick");
        c.set(e);
        EXPECT_EQ(e.spell_check_command(11257), SPELL_RUN_NOT_RUN);
        EXPECT_TRUE(g_shown.empty());
        EXPECT_TRUE(g_boxes.empty());
        // Put back after each case, because the first one sets it to null and the following ones
        // would then be refused for that reason instead of their own.
        product_info.speller_download_page = "https://www.quorvanta.example/spellers/";
    }
    // Ctrl+E is the command.
    Editbox& e = box("Teh quick");
    EXPECT_TRUE(e.key_down('E', KEY_MOD_CTRL));
    EXPECT_EQ(words_of(g_shown), std::vector<std::string>{"Teh"});
}

// --- The window ---

class SpellWindow : public SpellCheck {
public:
    // A window for "brwon" with two suggestions, run over the test window;
    // act answers it.
    int32_t run_window(const std::function<void(SpellCheckWindow&)>& act)
    {
        // Static, so that the lambda given to g_answer can reach it without capturing anything. It
        // is set anew for each call.
        static std::function<void(SpellCheckWindow&)> g_act;
        g_act = act;
        SpellCheckWindow w;
        w.word_set_w(wide(u"brwon"));
        // The suggestions are strings one after another, each with its own NUL, and an empty
        // string ends the block. The second NUL at the end is the one the compiler adds to the
        // literal.
        const char block[] = "brown\0brow\0";
        w.suggestions_set(block);
        g_answer = [](SpellCheckWindow& win, int) { g_act(win); };
        // The local w hides the fixture's window of the same name, hence this->w for the parent.
        // The call returns once act has answered, through the hook for shown windows.
        const int32_t r = w.run(&this->w);
        // An answer may leave the window in existence, and then it has to be destroyed before the
        // object goes away. After a close by the user there may be no handle left.
        if (w.hwnd)
            w.destroy(CLOSE_FINAL);
        return r;
    }
    static String wide(const char16_t* s)
    {
        String out;
        out.set_w(s, int(std::char_traits<char16_t>::length(s)));
        return out;
    }
};

// The button follows a comparison with the word first shown, not whether something was typed:
// "brwon" off, "brwons" on, back to "brwon" off, "brwo" on.
TEST_F(SpellWindow, ChangeIsEnabledOnlyWhileTheWordIsEdited)
{
    std::vector<bool> states;
    const int32_t r = run_window([&states](SpellCheckWindow& w) {
        states.push_back(w.change_button.flag_test(CONTROL_DISABLED) == false);
        w.word_field.key_down(KEY_END, 0);
        w.word_field.char_type('s');
        states.push_back(w.change_button.flag_test(CONTROL_DISABLED) == false);
        w.word_field.char_delete(true); // back to the word
        states.push_back(w.change_button.flag_test(CONTROL_DISABLED) == false);
        w.word_field.char_delete(true);
        states.push_back(w.change_button.flag_test(CONTROL_DISABLED) == false);
        press(w, SPELL_RESULT_IGNORE);
    });
    EXPECT_EQ(r, SPELL_RESULT_IGNORE);
    EXPECT_EQ(states, (std::vector<bool>{false, true, false, true}));
}

TEST_F(SpellWindow, EnterInTheWordFieldIsChange)
{
    std::string word;
    const int32_t r = run_window([&word](SpellCheckWindow& w) {
        w.word_field.key_down(KEY_END, 0);
        w.word_field.char_type('x');
        w.word_field.key_down(KEY_ENTER, 0);
        // Read after Enter, still inside the hook: the edited word must survive the answer,
        // because the caller takes the replacement from this field.
        word = field_text(w);
    });
    EXPECT_EQ(r, SPELL_RESULT_CHANGE);
    EXPECT_EQ(word, "brwonx");
}

TEST_F(SpellWindow, ASuggestionClickedIsTakenAndDoubleClickedIsChange)
{
    std::string after_click;
    bool enabled = false;
    bool still_open = false;
    const int32_t r = run_window([&](SpellCheckWindow& w) {
        // The entries need their places before their rectangles are asked for; the clicks are
        // aimed at the middle of those.
        w.layout();
        ASSERT_EQ(w.suggestions.count(), 2);
        const Rect e = w.suggestions.entry_rect_get(1);
        const int x = (e.left + e.right) / 2;
        const int y = (e.top + e.bottom) / 2;
        // Entry 1 is "brow" because the list keeps the order of the block; sorted by letters it
        // would stand first. One click copies the entry into the word field, which makes it differ
        // from "brwon" and so enables Change, but the window stays open.
        w.suggestions.click(x, y, 0);
        after_click = field_text(w);
        enabled = w.change_button.flag_test(CONTROL_DISABLED) == false;
        still_open = w.hwnd != 0;
        const Rect f = w.suggestions.entry_rect_get(0);
        const int fx = (f.left + f.right) / 2;
        const int fy = (f.top + f.bottom) / 2;
        // The double click is sent as a click followed by a double click on the same entry, and
        // only that ends the window.
        w.suggestions.click(fx, fy, 0);
        w.suggestions.double_click(fx, fy, 0);
    });
    EXPECT_EQ(after_click, "brow");
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(still_open);
    EXPECT_EQ(r, SPELL_RESULT_CHANGE);
}

TEST_F(SpellWindow, ClosingTheWindowIsStopAndKeepsItsSize)
{
    Rect outer;
    const int32_t r = run_window([&outer](SpellCheckWindow& w) {
        // Taken before the close, as there is no window to measure afterwards.
        outer = w.rect_get();
        w.destroy(0); // the close box
    });
    EXPECT_EQ(r, SPELL_RESULT_STOP);
    const std::string path = ini_path();
    // The edges of a Rect are inclusive, so a width is right minus left plus 1: from 100 to 159 is
    // 60. The AutoPos check reads with a default of -1, so a missing key is not taken for the
    // stored 0.
    EXPECT_EQ(ini_read_int("Window", "Width", 0, path.c_str()), outer.right - outer.left + 1);
    EXPECT_EQ(ini_read_int("Window", "Height", 0, path.c_str()), outer.bottom - outer.top + 1);
    EXPECT_EQ(ini_read_int("Window", "AutoPos", -1, path.c_str()), 0);
    // Without auto-position the position is kept, and read back next time.
    const String position = ini_read_string("Window", "Position", "", path.c_str());
    EXPECT_GT(position.length, 0);
}

// Both limits are exclusive and both must be passed: 51 by 41 is the smallest size accepted, and
// 50 wide or 40 high falls back to the default request of 70 by 10 text units. A width that is not
// a number counts as no stored size.
TEST_F(SpellWindow, AStoredSizeIsUsedBesideTheWordOnlyAbove50By40)
{
    struct Case {
        const char* stored;
        bool anchored; // else the default size request
    } cases[] = {
        {"Width=51\nHeight=41\n", true},
        {"Width=50\nHeight=41\n", false},
        {"Width=51\nHeight=40\n", false},
        {"Width=abc\nHeight=41\n", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        ini_write(std::string("[Languages]\nNumLanguages=1\nLanguage0=") + k_english + "\n[Window]\nAutoPos=1\n" +
                  c.stored);
        SpellCheckWindow w;
        // Stands for the place of the word in the text, beside which the window is anchored. It is
        // set before prepare, which creates the window and settles its placement without running
        // it.
        w.rect_request_set(Rect(100, 100, 160, 120));
        w.prepare(&this->w);
        ASSERT_NE(w.hwnd, HWND(0));
        if (c.anchored) {
            EXPECT_EQ(w.placement.mode, PLACEMENT_ANCHOR);
            EXPECT_EQ(w.placement.width, 51);
            EXPECT_EQ(w.placement.height, 41);
        } else {
            EXPECT_EQ(w.placement.mode, PLACEMENT_TEXT_UNITS);
            EXPECT_EQ(w.placement.fx, 70);
            EXPECT_EQ(w.placement.fy, 10);
        }
        // Nothing was run, so nothing else closes the window; each turn of the loop destroys its
        // own.
        w.destroy(CLOSE_FINAL);
    }
    // A stored position the window system cannot read is no position.
    ini_write(std::string("[Languages]\nNumLanguages=1\nLanguage0=") + k_english +
              "\n[Window]\nAutoPos=0\nPosition=Spell Check\n");
    SpellCheckWindow w;
    w.prepare(&this->w);
    EXPECT_EQ(w.placement.mode, PLACEMENT_TEXT_UNITS);
    w.destroy(CLOSE_FINAL);
}

TEST_F(SpellWindow, AnEmptyBlockLeavesTheListEmpty)
{
    SpellCheckWindow w;
    // A block that starts with its ending NUL and a null pointer both mean no suggestions. The
    // list can be filled before the window has been created.
    w.suggestions_set("\0");
    EXPECT_EQ(w.suggestions.count(), 0);
    w.suggestions_set(nullptr);
    EXPECT_EQ(w.suggestions.count(), 0);
    // The entries stay in the order given, and sorting is only offered in the menu. The result
    // starts out as Stop, so a window that ends without an answer stops the run.
    EXPECT_NE(w.suggestions.list_flags & LIST_ALPHABETIZE_MENU, 0u);
    EXPECT_EQ(w.suggestions.list_flags & LIST_SORTED, 0u);
    EXPECT_EQ(w.result, SPELL_RESULT_STOP);
}

} // namespace
} // namespace kx
