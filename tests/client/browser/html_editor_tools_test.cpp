// The HTML editor's search and replace, colours and font face, headless:
// a control in design mode on a window, the Search and Replace window, the
// pickers and the replace question answered from the moment they show.
// Tables of searches (find, next and previous from the current hit,
// whole words, case, directions, a Cyrillic hit), of replacements (all
// with and without prompting, Stop, the reports) and of colour choices
// (cancelled, black, a read-only document).

#include "client/browser/html_editor_tools.h"

#include "client/browser/html_image_window.h"
#include "client/browser/html_view_control.h"
#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_search_options.h"
#include "controls/kx_check_box.h"
#include "controls/windows/kx_message_window.h"
#include "dialogs/kx_color_picker.h"
#include "dialogs/kx_font_picker.h"
#include "dialogs/kx_search_replace_window.h"
#include "window/kx_framework.h"
#include "window/kx_menu.h"

#include "tests/client/browser/design_marks.h"
#include "tests/dialogs/prompt_world.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

using namespace ostrel;
using ostrel::test::marked;
using ostrel::test::marks_take;

namespace {

// The replace questions' answers in order (0 Yes, 1 No, 2 Stop, -1 the
// box closed), and the questions asked.
std::deque<int> g_tools_answers;
// Counts the questions since SetUp or since the test last cleared it; the Replace table clears it
// for each row, so a row's count is its own.
int g_tools_questions = 0;
// The rectangle the last question was told to keep clear of, copied while its window was still at
// hand so that a test can compare it after the run has ended.
kx::Rect g_tools_avoid;

// Installed as the message window's shown hook, so the question is answered from inside the run
// that asked it. Answers are taken from the front of the queue; with the queue empty the answer is
// -1, the closed box, so a question the test did not expect ends the run and still raises the
// count.
void tools_question_answer(kx::MessageWindow& w)
{
    ++g_tools_questions;
    g_tools_avoid = w.avoid;
    int a = -1;
    if (!g_tools_answers.empty()) {
        a = g_tools_answers.front();
        g_tools_answers.pop_front();
    }
    w.answer(a);
}

// Puts the question hook and a native window around each test. Tests open their controls on that
// window and detach them again before the control goes out of scope.
class HtmlEditorToolsTest : public kx::prompt_world::PromptTest {
public:
    kx::AttachedWindow window;
    // The hook that was in place before SetUp. It belongs to the whole process, so TearDown has to
    // put it back or later tests would have their questions answered from this queue.
    kx::MessageWindow::ShownHook previous_question = nullptr;

    void SetUp() override
    {
        PromptTest::SetUp();
        ASSERT_NE(kx::native_attach(window), kx::HWND(0));
        // The queue and the count are globals that outlive a test, so leftovers from an earlier
        // one must go before the hook can use them.
        g_tools_answers.clear();
        g_tools_questions = 0;
        previous_question = kx::MessageWindow::shown_hook_set(tools_question_answer);
    }
    void TearDown() override
    {
        kx::MessageWindow::shown_hook_set(previous_question);
        PromptTest::TearDown();
    }
    // Loads body into the control and, when editable, turns its marks into the caret or selection:
    // | is a caret, [ and ] enclose a selection. A read-only control skips that step, so its body
    // must be written without marks.
    void open(RoveVavaControl& c, const std::string& body, bool editable = true)
    {
        c.parent_set(&window);
        c.relayout(0);
        c.rect_set(kx::Rect(0, 0, 399, 299));
        c.shown_set(true);
        c.layout();
        ASSERT_TRUE(c.ensure_created());
        // Design mode is asked for before the HTML is loaded and checked again afterwards, because
        // the marks can only be taken from a document that is being edited.
        if (editable)
            c.host().editable_set();
        ASSERT_EQ(c.html_set("<html><body style=\"margin:0\">" + body + "</body></html>"), BH_S_OK);
        if (editable) {
            ASSERT_TRUE(c.host().design_mode());
            marks_take(c.host());
        }
    }
};

// ===== Search =====

TEST_F(HtmlEditorToolsTest, NextAndPreviousFromTheCurrentHit)
{
    // One search without the window: mode 2 is next and 3 is previous, direction 0 runs forward
    // and 1 backward. whole and exact go into whole_word and case_sensitive.
    struct Row {
        const char* note;
        const char* body;
        const char16_t* text;
        uint32_t direction;
        uint8_t whole, exact;
        int32_t mode;
        int32_t result;
        const char* after;
    };
    // A hit is expected as ]cat[, with the brackets the other way round from the [cat] a body
    // starts with, whichever way the search ran. In the whole words row the cat inside concat is
    // passed over and the separate word is hit; in the case row Cat is passed over for cat.
    const Row rows[] = {
        {"next from the caret", "<p>cat |cat cat</p>", u"cat", 0, 0, 0, 2, BH_S_OK, "<p>cat ]cat[ cat</p>"},
        {"next from a hit", "<p>cat [cat] cat</p>", u"cat", 0, 0, 0, 2, BH_S_OK, "<p>cat cat ]cat[</p>"},
        {"previous from a hit", "<p>cat [cat] cat</p>", u"cat", 0, 0, 0, 3, BH_S_OK, "<p>]cat[ cat cat</p>"},
        // Previous runs against the window's direction, whatever it is.
        {"previous of a backward search", "<p>cat [cat] cat</p>", u"cat", 1, 0, 0, 3, BH_S_OK,
         "<p>cat cat ]cat[</p>"},
        {"next of a backward search", "<p>cat [cat] cat</p>", u"cat", 1, 0, 0, 2, BH_S_OK, "<p>]cat[ cat cat</p>"},
        {"whole words", "<p>|concat cat</p>", u"cat", 0, 1, 0, 2, BH_S_OK, "<p>concat ]cat[</p>"},
        {"case", "<p>|Cat cat</p>", u"cat", 0, 0, 1, 2, BH_S_OK, "<p>Cat ]cat[</p>"},
        {"without case", "<p>|Cat cat</p>", u"cat", 0, 0, 0, 2, BH_S_OK, "<p>]Cat[ cat</p>"},
        {"Cyrillic", "<p>|\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 \xd0\x9c\xd0\xb8\xd1\x80</p>",
         u"\u043c\u0438\u0440", 0, 0, 0, 2, BH_S_OK,
         "<p>\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 ]\xd0\x9c\xd0\xb8\xd1\x80[</p>"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        // A new control for each row, so that a hit in one row cannot decide where the next row
        // starts or whether it reports.
        RoveVavaControl c;
        open(c, r.body);
        kx::SearchOptions& o = c.search_options();
        o.pattern_set_w(r.text);
        o.direction = r.direction;
        o.whole_word = r.whole;
        o.case_sensitive = r.exact;
        o.is_replace = 0;
        EXPECT_EQ(html_search_run(c, r.mode, o), r.result);
        EXPECT_EQ(marked(c.host()), r.after);
        EXPECT_EQ(boxes(), std::vector<std::string>{});
        c.window_detach();
    }
    // A "next" that runs off the end after hits reports nothing; one that
    // never found anything does.
    RoveVavaControl c;
    open(c, "<p>|cat cat</p>");
    c.search_options().pattern_set_w(u"cat");
    // Two hits for three calls: the first call takes the first cat, the second the other one, and
    // the third fails, leaving a bare caret behind the last hit instead of a selection.
    EXPECT_EQ(html_search_run(c, 2, c.search_options()), BH_S_OK);
    EXPECT_EQ(html_search_run(c, 2, c.search_options()), BH_S_OK);
    EXPECT_EQ(html_search_run(c, 2, c.search_options()), BH_E_FAIL);
    EXPECT_EQ(marked(c.host()), "<p>cat cat|</p>");
    EXPECT_EQ(boxes(), std::vector<std::string>{});
    c.search_options().pattern_set_w(u"bird");
    // A second control is needed here: c has already had hits, and the message is expected only
    // from a search that found none.
    RoveVavaControl fresh;
    open(fresh, "<p>|cat</p>");
    fresh.search_options().pattern_set_w(u"bird");
    EXPECT_EQ(html_search_run(fresh, 3, fresh.search_options()), BH_E_FAIL);
    EXPECT_EQ(boxes(), std::vector<std::string>{"Search and Replace|No occurrences were found."});
    fresh.window_detach();
    // The pattern is filled in, so it is the mode that gets refused. The neighbours 0, 2 and 3 are
    // the modes the tests here use with success.
    EXPECT_EQ(html_search_run(c, 1, c.search_options()), BH_E_INVALIDARG);
    EXPECT_EQ(html_search_run(c, 4, c.search_options()), BH_E_INVALIDARG);
    c.window_detach();
}

TEST_F(HtmlEditorToolsTest, FindThroughTheWindow)
{
    // One search through the window, which mode 0 opens. direction_row is the row picked in its
    // direction list: 0 goes on from the selection, 2 starts at the top, 3 runs backward from the
    // end.
    struct Row {
        const char* note;
        bool editable;
        const char* body;
        const char16_t* typed;
        int direction_row;
        uint32_t expect_flags; // of the window
        const char* after;     // empty: not read (read-only view)
        std::vector<std::string> boxes;
    };
    // The bodies hold dog twice, so that the starting point shows in the result: from [cat] in the
    // middle row 0 reaches the second dog, while row 2 goes back to the first dog although the
    // second is selected.
    const Row rows[] = {
        {"forward from the selection", true, "<p>dog [cat] dog cat</p>", u"dog", 0, kx::SEARCH_WINDOW_WIDE,
         "<p>dog cat ]dog[ cat</p>", {}},
        {"from the start", true, "<p>dog cat [dog] cat</p>", u"dog", 2, kx::SEARCH_WINDOW_WIDE,
         "<p>]dog[ cat dog cat</p>", {}},
        {"backward from the end", true, "<p>[dog] cat dog cat</p>", u"dog", 3, kx::SEARCH_WINDOW_WIDE,
         "<p>dog cat ]dog[ cat</p>", {}},
        {"nothing found", true, "<p>|dog</p>", u"bird", 0, kx::SEARCH_WINDOW_WIDE, "<p>|dog</p>",
         {"Search and Replace|No occurrences were found."}},
        {"a read-only view", false, "<p>dog cat</p>", u"cat", 0,
         kx::SEARCH_WINDOW_WIDE | kx::SEARCH_WINDOW_SEARCH_ONLY, "", {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        RoveVavaControl c;
        open(c, r.body, r.editable);
        std::u16string proposed;
        uint32_t flags = 0;
        // Starts as true so that the read-only check fails if the hook never ran.
        bool replace_checked = true;
        // Runs when the window shows, inside html_search_run. It holds this row's locals by
        // reference, so it must be replaced before a window is shown once they are gone; each pass
        // of the loop sets a new one.
        kx::prompt_world::g_on_shown = [&](kx::WindowBase& w) {
            auto* s = dynamic_cast<kx::SearchReplaceWindow*>(&w);
            ASSERT_NE(s, nullptr);
            // The window's own state is read before the lines below overwrite it; read later, the
            // replace box would only show the value the test had put there.
            proposed = s->search_field->units_get();
            flags = s->flags;
            replace_checked = s->replace_box->is_checked();
            s->search_field->text_set_w(r.typed);
            s->replace_box->checked_set(false, kx::CHECKED_SET_QUIET);
            if (s->direction_list)
                s->direction_list->select(r.direction_row);
            w.command_post(kx::FORM_COMMAND_OK);
        };
        const int32_t hr = html_search_run(c, 0, c.search_options());
        EXPECT_EQ(flags, r.expect_flags);
        // No marks were taken in a read-only view, so the hit is checked through the selected text
        // instead.
        if (!r.editable) {
            EXPECT_FALSE(replace_checked);
            EXPECT_EQ(hr, BH_S_OK);
            EXPECT_EQ(c.selected_text(), u"cat");
        } else {
            EXPECT_EQ(marked(c.host()), r.after);
            // The result follows from the boxes column: a row that expects the message also
            // expects the search to have failed.
            EXPECT_EQ(hr, r.boxes.empty() ? BH_S_OK : BH_E_FAIL);
        }
        EXPECT_EQ(boxes(), r.boxes);
        c.window_detach();
    }
    // The selection is the proposed text; Cancel ends with 0 and changes
    // nothing.
    RoveVavaControl c;
    open(c, "<p>a [word] b</p>");
    std::u16string proposed;
    kx::prompt_world::g_on_shown = [&](kx::WindowBase& w) {
        // Nothing is typed this time, so the field still holds what the window proposed from the
        // selection.
        proposed = static_cast<kx::SearchReplaceWindow&>(w).search_field->units_get();
        w.command_post(11022);
    };
    EXPECT_EQ(html_search_run(c, 0, c.search_options()), BH_S_OK);
    EXPECT_EQ(proposed, u"word");
    EXPECT_EQ(marked(c.host()), "<p>a [word] b</p>");
    c.window_detach();
}

TEST_F(HtmlEditorToolsTest, Replace)
{
    // One replace run. answers feeds the question hook in order, and questions is how many of them
    // the run should ask for.
    struct Row {
        const char* note;
        const char* body;
        const char16_t* find;
        const char16_t* with;
        bool prompt, all;
        uint32_t direction;
        std::vector<int> answers;
        int questions;
        int32_t result;
        const char* after;
        std::vector<std::string> boxes;
    };
    // A run that goes on until no hit is left ends in BH_E_FAIL even when it replaced something;
    // BH_S_OK means it ended earlier, after a single replacement, on Stop or on a closed box. The
    // count is reported only for runs without prompting. With answers 0, 1, 0 the three cats
    // become cow cat cow. Replacing cat with cats gives 2, not an endless run, since the search
    // goes on behind the inserted text.
    const Row rows[] = {
        {"all without prompting", "<p>|cat dog cat cat</p>", u"cat", u"cow", false, true, 0, {}, 0, BH_E_FAIL,
         "<p>cow dog cow cow|</p>", {"Search and Replace|3 replacements were made."}},
        {"all from the caret on", "<p>cat dog |cat cat</p>", u"cat", u"cow", false, true, 0, {}, 0, BH_E_FAIL,
         "<p>cat dog cow cow|</p>", {"Search and Replace|2 replacements were made."}},
        {"all backward", "<p>cat dog cat|</p>", u"cat", u"kitten", false, true, 1, {}, 0, BH_E_FAIL,
         "<p>|kitten dog kitten</p>", {"Search and Replace|2 replacements were made."}},
        {"the replacement holds the text", "<p>|cat cat</p>", u"cat", u"cats", false, true, 0, {}, 0, BH_E_FAIL,
         "<p>cats cats|</p>", {"Search and Replace|2 replacements were made."}},
        {"one without all", "<p>|cat cat</p>", u"cat", u"cow", false, false, 0, {}, 0, BH_S_OK, "<p>cow| cat</p>",
         {}},
        {"prompted yes, no, yes", "<p>|cat cat cat</p>", u"cat", u"cow", true, true, 0, {0, 1, 0}, 3, BH_E_FAIL,
         "<p>cow cat cow|</p>", {}},
        {"Stop ends at once", "<p>|cat cat cat</p>", u"cat", u"cow", true, true, 0, {0, 2}, 2, BH_S_OK,
         "<p>cow ]cat[ cat</p>", {}},
        {"the box closed", "<p>|cat cat</p>", u"cat", u"cow", true, true, 0, {-1}, 1, BH_S_OK, "<p>]cat[ cat</p>",
         {}},
        {"Cyrillic replaced", "<p>|\xd0\xbc\xd0\xb8\xd1\x80 x</p>", u"\u041c\u0418\u0420", u"\u0434\u043e\u043c",
         false, true, 0, {}, 0, BH_E_FAIL, "<p>\xd0\xb4\xd0\xbe\xd0\xbc| x</p>",
         {"Search and Replace|1 replacements were made."}},
        {"nothing to replace", "<p>|dog</p>", u"cat", u"cow", true, true, 0, {}, 0, BH_E_FAIL, "<p>|dog</p>",
         {"Search and Replace|No occurrences were found."}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        RoveVavaControl c;
        open(c, r.body);
        kx::SearchOptions& o = c.search_options();
        o.pattern_set_w(r.find);
        // The replacement takes an explicit length, counted in char16_t units.
        o.replacement.set_w(r.with, static_cast<int>(std::char_traits<char16_t>::length(r.with)));
        o.is_replace = 1;
        o.prompt_on_replace = r.prompt ? 1 : 0;
        o.replace_all = r.all ? 1 : 0;
        o.direction = r.direction;
        // assign drops any answers an earlier row left unused, so they cannot answer this row's
        // questions.
        g_tools_answers.assign(r.answers.begin(), r.answers.end());
        g_tools_questions = 0;
        EXPECT_EQ(html_search_run(c, 2, o), r.result);
        EXPECT_EQ(g_tools_questions, r.questions);
        EXPECT_EQ(marked(c.host()), r.after);
        // Each row lists only its own messages, so the table relies on boxes() handing over what
        // was gathered and starting afresh.
        EXPECT_EQ(boxes(), r.boxes);
        c.window_detach();
    }
}

// Compares the rectangle given to the question with the place of the hit on the screen.
TEST_F(HtmlEditorToolsTest, TheQuestionKeepsTheHitClear)
{
    RoveVavaControl c;
    open(c, "<p>|one cat</p>");
    kx::SearchOptions& o = c.search_options();
    o.pattern_set_w(u"cat");
    o.replacement.set_w(u"cow", 3);
    o.is_replace = 1;
    o.prompt_on_replace = 1;
    // Without replace all the run ends after this one question, so the rectangle kept by the hook
    // belongs to the hit that is measured below.
    o.replace_all = 0;
    // No leaves the text alone and the hit selected, so its rectangle can still be read after the
    // run.
    g_tools_answers = {1};
    (void)html_search_run(c, 2, o);
    ASSERT_EQ(g_tools_questions, 1);
    kx::Rect hit;
    ASSERT_TRUE(c.selection_rect_window_get(hit));
    // The selection's rectangle is in window coordinates and the question's in screen coordinates,
    // so it is converted in place before the two are compared.
    c.window_nearest()->rect_to_screen_scaled(hit);
    // The area to keep clear begins 3 above the hit, while its bottom and left edges match the hit
    // exactly.
    EXPECT_EQ(g_tools_avoid.top, hit.top - 3);
    EXPECT_EQ(g_tools_avoid.bottom, hit.bottom);
    EXPECT_EQ(g_tools_avoid.left, hit.left);
    c.window_detach();
}

// ===== Colours and the font face =====

TEST_F(HtmlEditorToolsTest, ColourTools)
{
    // One colour command. chosen is 64 bits wide so that -1 can mean cancelled next to the full
    // range of colours, 0 being a real choice, black. after is null where the document is not read
    // back.
    struct Row {
        const char* note;
        int32_t command;
        bool editable;
        int64_t chosen; // -1: the picker cancelled
        const char* body;
        const char* title; // the picker's; empty: no picker
        uint32_t initial;
        const char* after;
    };
    // Picker colours hold red in the lowest byte, HTML colours in the first pair: #102030 opens
    // the picker at 0x302010, and choosing 0x0000FF writes #ff0000. Text without a colour starts
    // at 0, a document without a background at 0xFFFFFF. The read-only row shows no picker, yet
    // the command still counts as run and gives BH_S_OK.
    const Row rows[] = {
        {"foreground cancelled", 11466, true, -1, "<p><font color=\"#102030\">a[b]c</font></p>", "Foreground Color",
         0x302010, "<p><font color=\"#102030\">a[b]c</font></p>"},
        {"foreground black", 11466, true, 0, "<p>a[b]c</p>", "Foreground Color", 0,
         "<p>a[<font color=\"#000000\">b]</font>c</p>"},
        {"background red", 11495, true, 0x0000FF, "<p>a[b]c</p>", "Background Color", 0,
         "<p>a[<span style=\"background-color: #ff0000\">b]</span>c</p>"},
        {"read-only: nothing", 11466, false, 0, "<p>abc</p>", "", 0, nullptr},
        {"document colour", 16310, true, 0x00FF00, "<p>a|b</p>", "Document Color", 0xFFFFFF, "<p>a|b</p>"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        RoveVavaControl c;
        open(c, r.body, r.editable);
        std::string title;
        uint32_t initial = 0xDEADBEEF;
        kx::prompt_world::g_on_shown = [&](kx::WindowBase& w) {
            auto* p = dynamic_cast<kx::ColorPickerWindow*>(&w);
            ASSERT_NE(p, nullptr);
            title = kx::prompt_world::narrow(p->title);
            initial = p->color;
            // Cancelling has to branch off first: -1 cast to uint32_t below would become a colour.
            if (r.chosen < 0) {
                w.command_post(kx::COLOR_PICKER_COMMAND_CANCEL);
                return;
            }
            p->color_set(static_cast<uint32_t>(r.chosen), 0);
            p->color_apply(static_cast<uint32_t>(r.chosen), 0);
            w.command_post(kx::COLOR_PICKER_COMMAND_ACCEPT);
        };
        // Starts at a value other than the expected one, so the check shows that the command wrote
        // its result.
        int32_t result = 1;
        ASSERT_TRUE(c.command_run(r.command, result));
        EXPECT_EQ(result, BH_S_OK);
        EXPECT_EQ(title, r.title);
        // Without a picker the hook never ran and initial was not filled in.
        if (*r.title) {
            EXPECT_EQ(initial, r.initial);
        }
        if (r.after) {
            EXPECT_EQ(marked(c.host()), r.after);
        }
        // The document colour does not show in the marked text, which stays a|b, so it is read
        // from the body's style. After one undo it must be back at white, the value the picker
        // opened with.
        if (r.command == 16310) {
            EXPECT_EQ(c.host().body_background_style_get(), 0x00FF00u);
            // One undo step takes it back.
            (void)c.host().undo();
            EXPECT_EQ(c.host().body_background_style_get(), 0xFFFFFFu);
        }
        c.window_detach();
    }
}

// The picker must open with the face at the selection, and the new face must reach only the
// selected b: the single font element is split in three, and a and c keep Courier New.
TEST_F(HtmlEditorToolsTest, FontFace)
{
    RoveVavaControl c;
    open(c, "<p><font face=\"Courier New\">a[b]c</font></p>");
    std::string shown;
    kx::prompt_world::g_on_shown = [&](kx::WindowBase& w) {
        auto* p = dynamic_cast<kx::FontPickerWindow*>(&w);
        ASSERT_NE(p, nullptr);
        // The descriptor is read from the picker, changed in its face alone and set again, so its
        // other values go back as they came.
        kx::FontDescriptor f;
        p->font_get(f);
        shown = kx::prompt_world::narrow(f.face);
        f.face.set("Georgia", 7);
        p->font_set(f);
        w.command_post(kx::FORM_COMMAND_OK);
    };
    int32_t result = 1;
    ASSERT_TRUE(c.command_run(11314, result));
    EXPECT_EQ(shown, "Courier New");
    EXPECT_EQ(marked(c.host()), "<p><font face=\"Courier New\">a[</font><font face=\"Georgia\">b]</font>"
                                "<font face=\"Courier New\">c</font></p>");
    c.window_detach();
}

} // namespace

namespace {

// "Image properties" of a menu the mouse opened over a picture edits that
// picture; Ctrl+M without a selected picture inserts a new one.
TEST_F(HtmlEditorToolsTest, ImagePropertiesFromTheMenuAndTheKey)
{
    // The caret stands between a and b, away from the picture, so the first window can only have
    // got the picture from the menu's source point.
    RoveVavaControl c;
    open(c, "<p>a|b<img src=\"x.png\" width=\"40\" height=\"30\"></p>");
    std::vector<int32_t> images;
    ASSERT_EQ(c.host().images_get(images), BH_S_OK);
    kx::PfRect r{};
    ASSERT_TRUE(c.host().element_rect_get(images[0], r));
    std::u16string shown = u"<none>";
    // The hook only reads the source and posts no command, so nothing is accepted and the command
    // is expected to end in BH_E_ABORT.
    kx::prompt_world::g_on_shown = [&](kx::WindowBase& w) {
        auto* d = dynamic_cast<ImagePropertiesWindow*>(&w);
        ASSERT_NE(d, nullptr);
        shown = d->values_get().src;
    };
    // The middle of the picture's rectangle stands in for the mouse position; building the menu
    // then makes the picture under it the context image.
    c.context_menu_source_set(true, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    kx::Menu menu;
    (void)c.context_menu_build(menu, 1, kx::Point{0, 0});
    ASSERT_EQ(c.context_image(), images[0]);
    int32_t result = 0;
    ASSERT_TRUE(c.command_run(11215, result));
    EXPECT_EQ(result, BH_E_ABORT);
    EXPECT_EQ(shown, u"x.png");
    // With the mouse source taken back, the same command must no longer edit x.png but offer an
    // empty source for a new picture.
    c.context_menu_source_set(false, 0, 0);
    // Reset so that an empty source proves the window was shown again; the old value would hide a
    // hook that never ran.
    shown = u"<none>";
    ASSERT_TRUE(c.command_run(11215, result));
    EXPECT_EQ(shown, u"");
    c.window_detach();
}

} // namespace
