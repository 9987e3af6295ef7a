// Template help headless: the function name under a position (editbox and
// HTML editor rules), a tag inserted at the caret of an editbox, a
// drop-down list and the HTML editor (wrapped outside code, the caret
// between the parentheses or after "]]"), F1 and the context menu on a
// function name, and the function dialog showing the picked function's
// help in the holder's viewer.

#include "client/compose/template_help.h"

#include "client/browser/browser_host.h"
#include "client/client_images.h"
#include "client/browser/html_view_control.h"
#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "qdf/qdf_help_window.h"
#include "qdf/qdf_viewer.h"
#include "window/kx_framework.h"
#include "window/kx_menu.h"
#include "window/kx_message_box.h"
#include "tests/dialogs/prompt_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace ostrel;

namespace {

std::string narrow(const std::u16string& u) { return std::string(u.begin(), u.end()); }

} // namespace

TEST(TemplateHelp, TheFunctionNameAtAPosition)
{
    struct Case {
        const char16_t* text;
        int32_t position;
        const char* editbox; // qmerge_word_at
        const char* html;    // the HTML editor's walk
    };
    const Case cases[] = {
        {u"[[ abs(3) ]]", 4, "abs", "abs"},        // on the name
        {u"[[ abs(3) ]]", 6, "abs", "abs"},        // right before "("
        {u"[[ abs(3) ]]", 7, "abs", ""},           // between the parentheses
        {u"[[ str_trim(x) ]]", 5, "str_trim", "str_trim"}, // names joined by "_"
        {u"[[ str_trim(x) ]]", 9, "str_trim", "str_trim"},
        {u"[[abs(1)]]", 2, "abs", "abs"},          // brackets before the name
        {u"[[ total ]]", 5, "", ""},               // a variable, no call
        {u"hello world", 3, "", ""},               // plain text
        {u"", 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.text) + " @ " + std::to_string(c.position));
        EXPECT_EQ(narrow(qmerge_word_at(c.text, c.position)), c.editbox);
        EXPECT_EQ(narrow(html_function_name_around(c.text, c.position)), c.html);
    }
    EXPECT_EQ(tag_brace_if_needed(u"First Name"), u"{First Name}");
    EXPECT_EQ(tag_brace_if_needed(u"a-b"), u"{a-b}");
    EXPECT_EQ(tag_brace_if_needed(u"a/b"), u"{a/b}");
    EXPECT_EQ(tag_brace_if_needed(u"FirstName"), u"FirstName");
}

class TemplateHelpTest : public kx::prompt_world::PromptTest {
public:
    void editbox_at(kx::Editbox& e, const char16_t* text, int32_t caret)
    {
        e.multiline_set(true);
        put(e, kx::Rect(10, 10, 300, 200));
        e.text_set_w(text);
        (void)e.caret_move(caret, true);
    }
};

TEST_F(TemplateHelpTest, ATagGoesInAtTheCaretOfAnEditbox)
{
    struct Case {
        const char* note;
        const char16_t* text;
        int32_t caret;
        const char16_t* tag;
        bool brace;
        const char16_t* want;
        int32_t want_caret;
    };
    const Case cases[] = {
        {"a function outside code", u"Hi ", 3, u"abs()", false, u"Hi [[abs()]]", 9},
        {"a function inside code", u"[[x = ]]", 6, u"abs()", false, u"[[x = abs()]]", 10},
        {"inside a quoted string of code", u"[[ \"]] \" ]]", 6, u"abs()", false, u"[[ \"]]abs() \" ]]", 10},
        {"three brackets open nothing", u"[[[ ", 4, u"abs()", false, u"[[[ [[abs()]]", 10},
        {"a variable, braced", u"Dear ", 5, u"First Name", true, u"Dear [[{First Name}]]", 21},
        {"a variable inside code", u"[[ ]]", 3, u"TRUE", false, u"[[ TRUE]]", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        kx::Editbox e;
        editbox_at(e, c.text, c.caret);
        EXPECT_TRUE(template_tag_insert(&e, c.tag, c.brace));
        EXPECT_EQ(e.units_get(), c.want);
        EXPECT_EQ(e.caret, c.want_caret);
    }
    // A drop-down list takes the tag too; other controls and empty tags do not.
    kx::ComboboxControl combo;
    put(combo, kx::Rect(10, 220, 300, 242));
    combo.text_set_w(u"x");
    (void)combo.caret_move(1, true);
    EXPECT_TRUE(template_tag_insert(&combo, u"abs()", false));
    EXPECT_EQ(combo.units_get(), u"x[[abs()]]");
    EXPECT_EQ(combo.caret, 7);
    kx::Editbox e;
    editbox_at(e, u"keep", 4);
    EXPECT_FALSE(template_tag_insert(&e, u"", false));
    EXPECT_FALSE(template_tag_insert(nullptr, u"abs()", false));
    EXPECT_EQ(e.units_get(), u"keep");
}

TEST_F(TemplateHelpTest, ATagGoesInAtTheCaretOfTheHtmlEditor)
{
    kx::AttachedWindow window;
    ASSERT_NE(kx::native_attach(window), kx::HWND(0));
    struct Case {
        const char* body;
        const char16_t* want; // the paragraph's text afterwards
    } cases[] = {
        {"<p id=\"p\">Hi </p>", u"Hi [[abs()]]"},
        {"<p id=\"p\">[[ x = </p>", u"[[ x = abs()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        RoveVavaControl html;
        html.parent_set(&window);
        html.relayout(0);
        html.rect_set(kx::Rect(0, 0, 599, 399));
        html.shown_set(true);
        html.layout();
        ASSERT_TRUE(html.ensure_created());
        html.host().editable_set();
        ASSERT_EQ(html.html_set(std::string("<html><body>") + c.body + "</body></html>"), BH_S_OK);
        // The caret at the end of the paragraph.
        int32_t p = -1;
        kx::HtmlDocTree& tree = html.host().tree();
        for (size_t i = 0; i < tree.nodes.size(); ++i)
            if (!tree.nodes[i].is_text() && tree.nodes[i].name == "p")
                p = int32_t(i);
        ASSERT_GE(p, 0);
        ASSERT_EQ(html.host().caret_to_element(p, 2), BH_S_OK);
        EXPECT_TRUE(template_tag_insert(&html, u"abs()", false));
        const std::u16string& text = html.host().view().layout_map().text;
        EXPECT_NE(text.find(c.want), std::u16string::npos) << narrow(text);
        // The caret stands after the inserted text ("]]" when wrapped).
        std::u16string before;
        (void)html.host().text_before_caret_get(before);
        const std::u16string want(c.want);
        ASSERT_GE(before.size(), want.size());
        EXPECT_EQ(before.substr(before.size() - want.size()), want);
        // The name left of the caret is found by the editor's walk.
        (void)html.host().caret_to_element(p, 2);
        html.window_detach();
    }
}

namespace {

// A window whose help opens are recorded.
class RecordingWindow : public kx::AttachedWindow {
public:
    std::vector<std::string> opened;
    bool help_show(const char* document, const char* keyword) override
    {
        opened.push_back(std::string(document ? document : "") + "#" + (keyword ? keyword : ""));
        return true;
    }
};

} // namespace

TEST_F(TemplateHelpTest, HelpOnAFunctionNameOpensItsTopic)
{
    RecordingWindow window;
    ASSERT_NE(kx::native_attach(window), kx::HWND(0));
    window.help_set("help37129.qdfc", "templates");
    struct Case {
        const char16_t* text;
        int32_t caret;
        const char* topic; // "" : the normal help
    } cases[] = {
        {u"Total: [[ abs(-3) ]]", 11, "abs()"},
        {u"Total: [[ str_trim( x ) ]]", 19, "str_trim()"},
        {u"abs(3) outside code", 1, ""},
        {u"plain text", 3, ""},
        {u"[[ total ]]", 5, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.text));
        window.opened.clear();
        kx::Editbox e;
        e.parent_set(&window);
        e.text_set_w(c.text);
        (void)e.caret_move(c.caret, true);
        const bool opened = template_editbox_function_help(&window, &e);
        EXPECT_EQ(opened, *c.topic != 0);
        if (*c.topic) {
            EXPECT_EQ(window.opened, (std::vector<std::string>{std::string("help37129.qdfc#") + c.topic}));
        } else {
            EXPECT_TRUE(window.opened.empty());
        }
        // The context menu: "Help: name()" in place of the standard entry.
        kx::Menu menu;
        const kx::Point at(0, 0);
        e.selection_set(c.caret, c.caret + 1); // a selection keeps the caret where it is
        template_editbox_help_menu_add(&e, menu, at, false);
        ASSERT_EQ(menu.count(), 1);
        kx::MenuOption* o = menu.at(0);
        EXPECT_EQ(o->command_id, int32_t(kx::CONTROL_COMMAND_HELP));
        EXPECT_EQ(kx::prompt_world::narrow(o->text),
                  *c.topic ? std::string("Help: ") + c.topic : std::string("Help\tF1"));
        e.parent_set(nullptr);

        // The template editbox's own help: the function's topic, else the
        // normal help (the window's topic).
        window.opened.clear();
        QMergeEditbox t;
        t.parent_set(&window);
        t.text_set_w(c.text);
        (void)t.caret_move(c.caret, true);
        EXPECT_TRUE(t.help_show_own());
        EXPECT_EQ(window.opened, (std::vector<std::string>{std::string("help37129.qdfc#") +
                                                           (*c.topic ? c.topic : "templates")}));
        kx::Menu own;
        t.help_menu_option_add(own, false);
        ASSERT_EQ(own.count(), 1);
        EXPECT_EQ(kx::prompt_world::narrow(own.at(0)->text),
                  *c.topic ? std::string("Help: ") + c.topic : std::string("Help\tF1"));
        t.parent_set(nullptr);
    }
}

TEST_F(TemplateHelpTest, TheFunctionDialogShowsThePickedFunctionsHelpAndInsertsIt)
{
    namespace fs = std::filesystem;
    const std::string root = ::testing::TempDir() + "template_help_viewer";
    fs::remove_all(root);
    fs::create_directories(root + "/program");
    kx::viewer_folders_override(kx::String::from_cstr((root + "/program").c_str()),
                                kx::String::from_cstr((root + "/data").c_str()));
    {
        std::ofstream(root + "/program/funcs.qdf", std::ios::binary)
            << "\\topic \\toc\"Start\" \\index\"functions\" start"
               "\\topic \\toc\"abs\" \\index\"abs()\" absolute value"
               "\\topic \\toc\"len\" \\index\"len()\" length";
    }
    auto previous_box = kx::message_box_hook_set([](const kx::MessageBoxRequest&) { return 0; });
    {
        auto holder = std::make_unique<kx::QDFHelpWindow>();
        ASSERT_TRUE(holder->open("Help"));
        ASSERT_TRUE(holder->file_open(kx::String::from_cstr("funcs")));
        holder->viewer.topic_show(1, 0); // "Start"

        kx::Editbox e;
        editbox_at(e, u"Value: ", 7);
        std::vector<std::string> shown;
        int32_t topic_seen = -1;
        std::string title, prompt;
        kx::Icon* icon = nullptr;
        kx::prompt_world::g_on_shown = [&](kx::WindowBase& win) {
            auto& choice = static_cast<FunctionChoiceWindow&>(win);
            icon = choice.icon;
            title = kx::prompt_world::narrow(choice.title);
            kx::String p;
            choice.prompt.text_get(p);
            prompt = kx::prompt_world::narrow(p);
            int found = -1;
            for (int i = 0; i < choice.list.count(); ++i) {
                shown.push_back(narrow(choice.list.entry_text_get_wide(i)));
                if (shown.back() == "abs")
                    found = i;
            }
            ASSERT_GE(found, 0);
            (void)choice.list.select(found, kx::LIST_EVENT_CLICK);
            EXPECT_EQ(narrow(choice.selected_topic()), "abs()");
            topic_seen = holder->viewer.current_topic;
            choice.ok_button.click();
        };
        EXPECT_TRUE(qmerge_function_insert(nullptr, &e, {"MyExtra"}, "help37129.qdfc", "functions", holder.get()));
        EXPECT_EQ(title, "Insert Q-Merge Function");
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon, client_template_icon(CLIENT_FUNCTION_PICTURE)) << "the function icon";
        EXPECT_FALSE(icon->is_empty());
        EXPECT_EQ(prompt, "Choose the Q-Merge function to insert.");
        EXPECT_EQ(topic_seen, 2) << "the holder's viewer shows abs()";
        EXPECT_NE(std::find(shown.begin(), shown.end(), "MyExtra"), shown.end());
        EXPECT_EQ(e.units_get(), u"Value: [[abs()]]");
        EXPECT_EQ(e.caret, 13);
    }
    kx::prompt_world::g_on_shown = nullptr;
    kx::message_box_hook_set(previous_box);
    kx::viewer_folders_override(kx::String(), kx::String());
}

TEST_F(TemplateHelpTest, TheVariableDialogHasTheVariableIconAndInsertsTheNameAsItIs)
{
    kx::Editbox e;
    editbox_at(e, u"Dear ", 5);
    std::vector<std::string> shown;
    std::string title;
    kx::Icon* icon = nullptr;
    kx::prompt_world::g_on_shown = [&](kx::WindowBase& win) {
        auto& choice = static_cast<kx::ListChoiceWindow&>(win);
        icon = choice.icon;
        title = kx::prompt_world::narrow(choice.title);
        int found = -1;
        for (int i = 0; i < choice.list.count(); ++i) {
            shown.push_back(narrow(choice.list.entry_text_get_wide(i)));
            if (shown.back() == "FirstName")
                found = i;
        }
        ASSERT_GE(found, 0);
        (void)choice.list.select(found, kx::LIST_EVENT_CLICK);
        choice.ok_button.click();
    };
    EXPECT_TRUE(predefined_variable_insert(nullptr, &e, {"FirstName", "Company"}, nullptr, nullptr));
    kx::prompt_world::g_on_shown = nullptr;
    EXPECT_EQ(title, "Insert Predefined Variable");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon, client_template_icon(CLIENT_VARIABLE_PICTURE)) << "the variable icon";
    EXPECT_NE(icon, client_template_icon(CLIENT_FUNCTION_PICTURE));
    EXPECT_FALSE(icon->is_empty());
    for (const char* n : {"CR", "NULL", "TRUE", "FALSE", "Company"})
        EXPECT_NE(std::find(shown.begin(), shown.end(), n), shown.end()) << n;
    EXPECT_EQ(e.units_get(), u"Dear [[FirstName]]");
}
