// The spell check in the compose window on a real display, as a new user
// tries it with xdotool: "Teh quick brwon fox" typed into the text body,
// Ctrl+E, a suggestion double-clicked for the first misspelling, Ignore
// clicked for the next, and the report read. The spell-check window stands
// beside its word (its "Auto-position" on, a size stored). With
// OSTREL_SCREENSHOT_DIR set, screenshots of the spell-check window over the
// compose window at 96 and at 144 dots per inch are left there.

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/x11/x11_support.h"

namespace {

using x11_test::lines_of;
using x11_test::run_tool;

class ComposeSpellX11 : public x11_test::LogProgramTest {
protected:
    void SetUp() override
    {
        x11_test::LogProgramTest::SetUp();
        input_release_all();
        speller = std::string(folder) + "/korvex";
        mkdir(speller.c_str(), 0700);
        mkdir((speller + "/Speller").c_str(), 0700);
        mkdir((speller + "/user").c_str(), 0700);
        std::ofstream(speller + "/Speller/speller.ini")
            << "[Languages]\nNumLanguages=1\nLanguage0=English (United States):/usr/share/hunspell/en_US.aff;"
               "/usr/share/hunspell/en_US.dic\n[Window]\nAutoPos=1\nWidth=420\nHeight=300\n";
    }
    void TearDown() override
    {
        input_release_all();
        std::system(("rm -rf '" + speller + "'").c_str());
        x11_test::LogProgramTest::TearDown();
    }
    void click_at(const std::pair<int, int>& p, const char* times = "1")
    {
        x11_test::move_to(p.first, p.second);
        run_tool({"xdotool", "click", "--repeat", times, "--delay", "80", "1"});
    }
    void screenshot(const std::string& name)
    {
        const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR");
        if (!dir || !*dir)
            return;
        const std::string file = std::string(dir) + "/" + name;
        run_tool({"import", "-window", "root", file.c_str()});
    }
    // The latest line starting with the tag and a blank, less the tag.
    std::string last(const std::string& tag)
    {
        std::string found;
        for (const std::string& l : lines_of(log))
            if (l.rfind(tag + " ", 0) == 0)
                found = l.substr(tag.size() + 1);
        return found;
    }
    static std::vector<int> numbers(const std::string& s)
    {
        std::istringstream in(s);
        std::vector<int> v;
        for (int x; in >> x;)
            v.push_back(x);
        return v;
    }
    // The spell-check window stands beside the word, not over it.
    void expect_beside_word()
    {
        const std::vector<int> w = numbers(last("window"));
        const std::vector<int> word = numbers(last("word"));
        ASSERT_EQ(w.size(), 4u);
        ASSERT_EQ(word.size(), 4u);
        const bool apart = w[3] < word[1] || w[1] > word[3] || w[2] < word[0] || w[0] > word[2];
        EXPECT_TRUE(apart) << "window " << last("window") << " word " << last("word");
    }
    // Types the text into the body and starts the spell check; the first
    // spell-check window's id once it has painted and has the keys.
    std::string start(x11_test::WindowProgram& p)
    {
        if (p.id.empty() || !wait_line_is(0, "ready") || !x11_test::focus_wait(observer, p.xid()))
            return "";
        auto place = places();
        x11_test::move_to(place["body"].first, place["body"].second);
        run_tool({"xdotool", "click", "1"});
        run_tool({"xdotool", "type", "--delay", "30", "Teh quick brwon fox"});
        if (!wait_line(0, [](const std::string& l) { return l == "body Teh quick brwon fox"; }))
            return "";
        const size_t from = lines_of(log).size();
        x11_test::keys({"ctrl+e"});
        if (!wait_line(from, [](const std::string& l) { return l.rfind("spell Teh ", 0) == 0; }))
            return "";
        return spell_window();
    }
    std::string spell_window()
    {
        std::string id;
        x11_test::wait_until([&] {
            const std::string found = run_tool({"xdotool", "search", "--onlyvisible", "--name", "^Spell Check$"});
            id = found.substr(0, found.find_first_of("\r\n "));
            return !id.empty();
        });
        if (id.empty() || !x11_test::wait_painted(observer, ::Window(std::strtoul(id.c_str(), nullptr, 10))) ||
            !x11_test::focus_wait(observer, id))
            return "";
        return id;
    }
    std::string speller;
};

TEST_F(ComposeSpellX11, TypedMistakesAreFixedAndIgnoredAndReported)
{
    if (access("/usr/share/hunspell/en_US.dic", R_OK) != 0)
        GTEST_SKIP() << "the English dictionary is not installed";
    x11_test::WindowProgram p({COMPOSE_SPELL_PROGRAM, log.c_str(), speller.c_str()}, "^New Message$");
    const std::string first = start(p);
    ASSERT_FALSE(first.empty()) << "no spell-check window for \"Teh\"";
    const std::string shown = last("spell");
    EXPECT_EQ(shown.rfind("Teh ", 0), 0u) << shown;
    EXPECT_NE(shown.find("The"), std::string::npos) << shown;
    expect_beside_word();
    screenshot("spell-check-96dpi.png");

    // The first suggestion ("The" or what the dictionary offers first),
    // double-clicked, changes the word.
    const std::string suggestion = shown.substr(4, shown.find('|', 4) - 4);
    size_t from = lines_of(log).size();
    click_at(places()["suggestion0"], "2");
    ASSERT_TRUE(wait_line(from, [](const std::string& l) { return l.rfind("spell brwon ", 0) == 0; }))
        << "no window for \"brwon\"";
    EXPECT_EQ(last("body"), suggestion + " quick brwon fox");
    ASSERT_FALSE(spell_window().empty());
    expect_beside_word();

    // Ignore leaves "brwon"; the report follows.
    from = lines_of(log).size();
    click_at(places()["ignore"]);
    std::string report;
    ASSERT_TRUE(wait_line(from, [](const std::string& l) { return l.rfind("box ", 0) == 0; }, &report));
    EXPECT_EQ(report, "box Spell Check|Spell check completed on 4 words. / 1 misspelled words were fixed.");
    EXPECT_EQ(last("body"), suggestion + " quick brwon fox");
    run_tool({"xdotool", "key", "Return"});
    dump_log_on_failure();
}

TEST_F(ComposeSpellX11, TheWindowBesideItsWordAt144Dpi)
{
    if (access("/usr/share/hunspell/en_US.dic", R_OK) != 0)
        GTEST_SKIP() << "the English dictionary is not installed";
    const x11_test::ScreenDpi dpi(observer, 144);
    {
        x11_test::WindowProgram p({COMPOSE_SPELL_PROGRAM, log.c_str(), speller.c_str()}, "^New Message$");
        const std::string first = start(p);
        ASSERT_FALSE(first.empty()) << "no spell-check window for \"Teh\"";
        expect_beside_word();
        screenshot("spell-check-144dpi.png");
        // Escape is no answer of the window's; its close box is Stop: the
        // report still comes.
        const size_t from = lines_of(log).size();
        x11_test::keys({"alt+F4"});
        std::string report;
        ASSERT_TRUE(wait_line(from, [](const std::string& l) { return l.rfind("box ", 0) == 0; }, &report));
        EXPECT_EQ(report, "box Spell Check|Spell check completed on 1 words.");
        run_tool({"xdotool", "key", "Return"});
        dump_log_on_failure();
    }
}

} // namespace
