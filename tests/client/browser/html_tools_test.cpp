// The HTML editor tools' work on the document, headless, in a design-mode
// control: Edit Style's SPAN, DIV and each-element ways and its scope rows
// in a table cell; the Attribute Editor's tags (a table cell's parents, an
// IMG's attributes) and what OK writes; the source text with and without
// Shift; the spell check's words against hunspell -l, Stop, Change keeping
// the blanks, the run's single wrap; the automatic smiley; the button
// insert with a hostile link.

#include "client/browser/html_tools.h"

#include "client/browser/browser_document.h"
#include "client/browser/html_tool_values.h"
#include "client/browser/html_tool_windows.h"
#include "client/browser/html_view_control.h"
#include "controls/windows/kx_spell_check_window.h"
#include "core/runtime/kx_product.h"
#include "draw/browser/kx_html_view.h"
#include "draw/kx_memory_dc.h"
#include "system/config/kx_speller.h"
#include "system/shell/kx_shell_folders.h"
#include "window/kx_framework.h"

#include "tests/client/browser/design_marks.h"
#include "tests/dialogs/prompt_world.h"
#include "tests/support/command_output.h"
#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <dlfcn.h>

#include <sys/stat.h>

using namespace ostrel;
using ostrel::test::marked;
using ostrel::test::marks_take;

namespace {

class HtmlToolsTest : public kx::prompt_world::PromptTest {
public:
    kx::AttachedWindow window;

    void SetUp() override
    {
        PromptTest::SetUp();
        ASSERT_NE(kx::native_attach(window), kx::HWND(0));
    }
    void open(RoveVavaControl& c, const std::string& body, bool editable = true)
    {
        c.parent_set(&window);
        c.relayout(0);
        c.rect_set(kx::Rect(0, 0, 599, 399));
        c.shown_set(true);
        c.layout();
        ASSERT_TRUE(c.ensure_created());
        if (editable)
            c.host().editable_set();
        ASSERT_EQ(c.html_set("<html><body style=\"margin:0\">" + body + "</body></html>"), BH_S_OK);
        if (editable) {
            ASSERT_TRUE(c.host().design_mode());
            marks_take(c.host());
        }
    }
    std::vector<std::string> names(BrowserHost& h, const std::vector<int32_t>& elements)
    {
        std::vector<std::string> out;
        for (const int32_t e : elements)
            out.push_back(h.tree().nodes[static_cast<size_t>(e)].name);
        return out;
    }
};

std::string u8(const std::u16string& w)
{
    std::string s;
    for (const char16_t c : w)
        s += static_cast<char>(c);
    return s;
}

} // namespace

TEST_F(HtmlToolsTest, EditStyleOnATextSelection)
{
    struct Row {
        const char* note;
        const char* body;
        const char* css;
        int32_t scope;
        const char* after;
    };
    const Row rows[] = {
        {"a SPAN", "<p>one [two] three</p>", "Color:#FF0000;Font-Size:12pt;", STYLE_SCOPE_SPAN,
         "<p>one <span style=\"Color:#FF0000;Font-Size:12pt;\">"},
        {"a DIV", "<p>[two]</p>", "Color:#FF0000;", STYLE_SCOPE_DIV, "<div style=\"Color:#FF0000;\">"},
        {"no field: an empty style", "<p>one [two] three</p>", "", STYLE_SCOPE_SPAN, "<p>one <span style=\"\">"},
        // A typed quote stays inside the value.
        {"a quote in a value", "<p>[two]</p>", "Font-Family:a\" onclick=\"x;", STYLE_SCOPE_SPAN,
         "style=\"Font-Family:a&quot; onclick=&quot;x;\""},
        {"each element, after an older colour", "<p style=\"color: blue\">o[ne <b>two</b> thr]ee</p>", "Color:#FF0000;",
         STYLE_SCOPE_EACH, "<p style=\"color: blue; Color:#FF0000;\">"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        RoveVavaControl c;
        open(c, r.body);
        EXPECT_EQ(style_apply_selection(c.host(), r.css, r.scope), BH_S_OK);
        std::string html;
        ASSERT_TRUE(c.host().html_get(html));
        EXPECT_NE(html.find(r.after), std::string::npos) << html;
        if (r.scope == STYLE_SCOPE_EACH) {
            EXPECT_NE(html.find("<b style=\"Color:#FF0000;\">"), std::string::npos) << html;
        }
        c.window_detach();
    }
}

TEST_F(HtmlToolsTest, EditStyleScopeInATableCell)
{
    RoveVavaControl c;
    open(c, "<table><tr><td>a|b</td><td>c</td></tr></table>");
    const std::vector<int32_t> rows = style_scope_elements(c.host());
    EXPECT_EQ(names(c.host(), rows), (std::vector<std::string>{"td", "tr", "tbody", "table", "body"}));
    // Only the checked rows change: the cell and the table.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(style_apply_elements(c.host(), "Color:#FF0000;", {rows[0], rows[3]}), BH_S_OK);
    std::string html;
    ASSERT_TRUE(c.host().html_get(html));
    EXPECT_NE(html.find("<table style=\"Color:#FF0000;\"><tbody><tr><td style=\"Color:#FF0000;\">ab</td><td>c</td>"),
              std::string::npos)
        << html;
}

TEST_F(HtmlToolsTest, AttributeEditorTags)
{
    {
        RoveVavaControl c;
        open(c, "<table border=1><tr><td>a|b</td></tr></table>");
        const std::vector<HtmlAttributeEditorTag> tags = attribute_editor_tags_read(c.host());
        std::vector<std::string> n;
        for (const HtmlAttributeEditorTag& t : tags)
            n.push_back(t.name);
        EXPECT_EQ(n, (std::vector<std::string>{"td", "tr", "tbody", "table", "body"}));
        // The table's border is listed with its value, first.
        ASSERT_FALSE(tags[3].attributes.empty());
        EXPECT_EQ(tags[3].attributes[0].name, "border");
        EXPECT_EQ(tags[3].attributes[0].value, "1");
        c.window_detach();
    }
    RoveVavaControl c;
    open(c, "<p>x<img src=\"pic.png\" width=\"20\">|y</p>");
    // The caret's element is the paragraph; the picture is its child: its
    // tag comes from a walk that starts at it.
    std::vector<HtmlAttributeEditorTag> tags = attribute_editor_tags_read(c.host());
    ASSERT_FALSE(tags.empty());
    EXPECT_EQ(tags[0].name, "p");
    // Typed values stay per tag until applied; a cleared present
    // attribute goes, an untouched row writes nothing.
    RoveVavaControl d;
    open(d, "<p id=\"first\" title=\"tip\">te|xt</p>");
    tags = attribute_editor_tags_read(d.host());
    ASSERT_EQ(tags[0].name, "p");
    bool saw_id = false;
    for (HtmlAttributeEditorAttrib& a : tags[0].attributes) {
        if (a.name == "id") {
            saw_id = true;
            EXPECT_EQ(a.value, "first");
            a.value.clear();
            a.changed = 1;
        }
        if (a.name == "lang") {
            EXPECT_EQ(a.value, "");
            a.value = "en\"><script>";
            a.changed = 1;
        }
    }
    EXPECT_TRUE(saw_id);
    EXPECT_EQ(attribute_editor_apply(d.host(), tags), 2);
    std::string html;
    ASSERT_TRUE(d.host().html_get(html));
    EXPECT_EQ(html.find("id="), std::string::npos) << html;
    EXPECT_NE(html.find("title=\"tip\""), std::string::npos) << html;
    // The typed value stays the attribute's: no element comes of it.
    EXPECT_NE(html.find("lang=\"en&quot;><script>\">text</p>"), std::string::npos) << html;
    for (const kx::HtmlDocNode& n : d.host().tree().nodes)
        EXPECT_NE(n.name, "script");
    c.window_detach();
    d.window_detach();
}

TEST_F(HtmlToolsTest, AttributeEditorListsAnImagesAttributes)
{
    RoveVavaControl c;
    open(c, "<p>x|<img src=\"pic.png\" width=\"40\" height=\"40\">y</p>");
    int32_t img = -1;
    for (size_t i = 0; i < c.host().tree().nodes.size(); ++i)
        if (c.host().tree().nodes[i].name == "img")
            img = static_cast<int32_t>(i);
    ASSERT_GE(img, 0);
    // A click on the picture selects it whole: the walk starts at it.
    int32_t x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(c.host().view().element_box(img, x, y, w, h));
    int vx = 0, vy = 0;
    c.host().view().document_to_view(x + w / 2, y + h / 2, vx, vy);
    HtmlMouseEvent e;
    e.x = vx;
    e.y = vy;
    e.button = 1;
    (void)c.host().mouse_down(e);
    (void)c.host().mouse_up(e);
    const std::vector<HtmlAttributeEditorTag> tags = attribute_editor_tags_read(c.host());
    ASSERT_EQ(tags.size(), 3u);
    EXPECT_EQ(tags[0].name, "img");
    ASSERT_GE(tags[0].attributes.size(), 5u);
    EXPECT_EQ(tags[0].attributes[0].name, "src");
    EXPECT_EQ(tags[0].attributes[0].value, "pic.png");
    std::set<std::string> empty;
    for (const HtmlAttributeEditorAttrib& a : tags[0].attributes)
        if (a.value.empty())
            empty.insert(a.name);
    EXPECT_TRUE(empty.count("alt"));
    EXPECT_TRUE(empty.count("border"));
    EXPECT_FALSE(empty.count("src"));
    EXPECT_FALSE(empty.count("onclick"));
    c.window_detach();
}

TEST_F(HtmlToolsTest, SourceTextWithAndWithoutShift)
{
    RoveVavaControl view;
    open(view, "<p>Stored &amp; shown</p>", false);
    std::string text;
    ASSERT_TRUE(source_text_get(view, text, false));
    EXPECT_EQ(text, "<html><body style=\"margin:0\"><p>Stored &amp; shown</p></body></html>");
    ASSERT_TRUE(source_text_get(view, text, true));
    EXPECT_NE(text, "<html><body style=\"margin:0\"><p>Stored &amp; shown</p></body></html>");
    EXPECT_NE(text.find("Stored &amp; shown"), std::string::npos);
    view.window_detach();
    RoveVavaControl empty;
    ASSERT_TRUE(empty.ensure_created());
    EXPECT_FALSE(source_text_get(empty, text, false));
    EXPECT_TRUE(text.empty());
}

class HtmlSpellTest : public HtmlToolsTest {
public:
    void SetUp() override
    {
        HtmlToolsTest::SetUp();
        root = test_world::temp_folder("htmlspell");
        ASSERT_EQ(::mkdir((root + "/shared").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir((root + "/shared/Speller").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir((root + "/user").c_str(), 0700), 0);
        kx::framework_common_folder_set(kx::String::from_cstr((root + "/shared").c_str()));
        kx::framework_user_folder_set(kx::String::from_cstr((root + "/user").c_str()));
        test_world::write_file(root + "/shared/Speller/speller.ini",
                               "[Languages]\nNumLanguages=1\nLanguage0=English (United States):"
                               "/usr/share/hunspell/en_US.aff;/usr/share/hunspell/en_US.dic\n");
        // Hunspell keeps thread-local data, and the leak checker of the
        // sanitizer build cannot read a thread-local block of a library
        // unloaded since (it stops at exit with a fatal error): the library
        // stays loaded for the process, whatever the speller's unload does.
        static void* const hunspell_kept = ::dlopen("libhunspell-1.7.so.0", RTLD_NOW | RTLD_NODELETE);
        (void)hunspell_kept;
        kx::speller_dll_path_set(kx::String::from_cstr(KX_SPELLER_LIBRARY));
        loaded = kx::speller_load();
        const int code = loaded ? kx::speller_load_language(1) : -100;
        loaded = loaded && code == 0;
    }
    void TearDown() override
    {
        kx::speller_unload();
        kx::speller_dll_path_set(kx::String());
        kx::framework_common_folder_set(kx::String());
        kx::framework_user_folder_set(kx::String());
        HtmlToolsTest::TearDown();
    }
    bool loaded = false;
    std::string root;
};

TEST_F(HtmlSpellTest, WordsMatchHunspell)
{
    if (!loaded)
        GTEST_SKIP() << "no speller";
    const std::string text = "The quick brwon fox jumpd over the lazzy dog. It's 42 apples, "
                             "and teh don't-mispell word.";
    RoveVavaControl c;
    open(c, "<p>|" + text + "</p>");
    std::vector<std::string> asked;
    const SpellRun run = spell_check_walk(c.host(), [&](const std::u16string& w) {
        asked.push_back(u8(w));
        return SpellAnswer{12912, w};
    });
    const std::string folder = test_world::temp_folder("spell");
    std::ofstream(folder + "/t.txt") << text << "\n";
    const std::vector<std::string> reference =
        test_support::text_lines(test_support::command_output("hunspell -l -d en_US " + folder + "/t.txt"));
    EXPECT_EQ(asked, reference);
    EXPECT_FALSE(reference.empty());
    EXPECT_EQ(run.misspelled, static_cast<int32_t>(reference.size()));
    c.window_detach();
}

TEST_F(HtmlSpellTest, StopChangeAndOneWrap)
{
    if (!loaded)
        GTEST_SKIP() << "no speller";
    {
        RoveVavaControl c;
        open(c, "<p>good wrod  here</p><p>more| textt</p>");
        std::vector<std::string> asked;
        SpellRun run = spell_check_walk(c.host(), [&](const std::u16string& w) {
            asked.push_back(u8(w));
            // A walk that came back to a word would ask again: stop it.
            if (asked.size() > 4)
                return SpellAnswer{12914, u""};
            return SpellAnswer{12913, u"word"};
        });
        // From the caret to the end, then once from the start: each word once.
        EXPECT_EQ(asked, (std::vector<std::string>{"textt", "wrod"}));
        EXPECT_FALSE(run.stopped);
        std::string html;
        ASSERT_TRUE(c.host().html_get(html));
        EXPECT_NE(html.find("good word  here"), std::string::npos) << html;
        EXPECT_NE(html.find("more word"), std::string::npos) << html;
        c.window_detach();
    }
    RoveVavaControl c;
    open(c, "<p>|wrod textt</p>");
    int calls = 0;
    const SpellRun run = spell_check_walk(c.host(), [&](const std::u16string&) {
        ++calls;
        return SpellAnswer{12914, u""};
    });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(run.stopped);
    c.window_detach();
}

TEST_F(HtmlToolsTest, AutoSmiley)
{
    const std::string folder = test_world::temp_folder("smilies");
    smiley_list_reset();
    EXPECT_FALSE(smiley_list_load(folder));
    // Seven small pictures made by ImageMagick.
    for (const char* name : {"smilie", "wink", "sad", "confused", "lol", "mad", "wait"})
        (void)test_support::command_output(std::string("convert -size 8x8 xc:yellow ") + folder + "/" + name + ".png");
    std::ofstream(folder + "/broken.png") << "not a picture";
    ASSERT_TRUE(smiley_list_load(folder));
    EXPECT_EQ(smiley_list().size(), 7u);
    struct Row {
        const char* body;
        bool replaced;
        const char* picture;
    };
    for (const Row r : {Row{"<p>hi :)|</p>", true, "smilie.png"}, Row{"<p>so:D|</p>", true, "lol.png"},
                        Row{"<p>:S|</p>", true, "confused.png"}, Row{"<p>a:b|</p>", false, ""},
                        Row{"<p>>:(|</p>", true, "mad.png"}}) {
        SCOPED_TRACE(r.body);
        RoveVavaControl c;
        open(c, r.body);
        EXPECT_EQ(auto_smiley_replace(c.host()), r.replaced);
        std::string html;
        ASSERT_TRUE(c.host().html_get(html));
        if (r.replaced) {
            EXPECT_NE(html.find(r.picture), std::string::npos) << html;
            EXPECT_NE(html.find("height: 1em; vertical-align: middle"), std::string::npos) << html;
            EXPECT_EQ(html.find(":)"), std::string::npos) << html;
        } else {
            EXPECT_EQ(html.find("<img"), std::string::npos) << html;
        }
        c.window_detach();
    }
    smiley_list_reset();
}

TEST_F(HtmlToolsTest, ButtonInsertEscapesTheLink)
{
    RoveVavaControl c;
    open(c, "<p>before |after</p>");
    ASSERT_GE(button_insert(c.host(), "http://x/\" onclick=\"alert(1)", "Go <now>", "color: #000000; "), 0);
    std::string html;
    ASSERT_TRUE(c.host().html_get(html));
    EXPECT_NE(html.find("href=\"http://x/&quot; onclick=&quot;alert(1)\""), std::string::npos) << html;
    EXPECT_EQ(html.find(" onclick=\""), std::string::npos) << html;
    EXPECT_NE(html.find("Go &lt;now&gt;"), std::string::npos) << html;
    EXPECT_NE(html.find("text-decoration: none"), std::string::npos) << html;
    c.window_detach();
}

// What is typed after an inserted button follows it, outside its link and
// span.
TEST_F(HtmlToolsTest, TypingAfterAnInsertedButtonGoesAfterIt)
{
    RoveVavaControl c;
    open(c, "<p>before |after</p>");
    ASSERT_GE(button_insert(c.host(), "http://x/", "Go", "color: #000000; "), 0);
    for (char ch : std::string("xy"))
        (void)c.key_down(static_cast<uint32_t>(static_cast<unsigned char>(ch)), 0);
    std::string html;
    ASSERT_TRUE(c.host().html_get(html));
    EXPECT_NE(html.find(">Go</span></a>xyafter"), std::string::npos) << html;
    c.window_detach();
}

// A button inserted with its gradient keeps it through the document's CSS
// cleaning and shows it in the pane: its top in the chosen colour, its
// bottom in the darker end.
TEST_F(HtmlToolsTest, AnInsertedButtonShowsItsGradient)
{
    RoveVavaControl c;
    open(c, "<p>before |after</p>");
    ButtonValues v;
    v.background = 0xCC6633; // #3366CC
    v.shadow = false;
    ASSERT_GE(button_insert(c.host(), "http://x/", "Go", button_style(v)), 0);
    const uint32_t dark = button_dark_colour(v.background);
    char stops[64];
    std::snprintf(stops, sizeof stops, "linear-gradient(to bottom, #3366CC 0%%, #%02X%02X%02X 100%%)", dark & 0xFF,
                  (dark >> 8) & 0xFF, (dark >> 16) & 0xFF);
    std::string html;
    ASSERT_TRUE(c.host().html_get(html));
    EXPECT_NE(html.find(stops), std::string::npos) << html;
    // The older forms still become a colour.
    EXPECT_EQ(html.find("-webkit-gradient("), std::string::npos) << html;

    kx::HtmlView& view = c.host().view();
    kx::MemoryDC dc;
    ASSERT_NE(dc.dib_create(kx::Size(600, 400), 32), kx::HBITMAP(0));
    dc.rect_fill(kx::Rect(0, 0, 599, 399), 0xFFFFFF);
    kx::PfRect clip;
    clip.right = 600;
    clip.bottom = 400;
    view.draw(dc.hdc_get(), 0, 0, clip);
    // 0x00BBGGRR both sides.
    const auto near = [](uint32_t got, uint32_t want) {
        for (int shift : {0, 8, 16}) {
            const int a = static_cast<int>((got >> shift) & 0xFF);
            const int b = static_cast<int>((want >> shift) & 0xFF);
            if (std::abs(a - b) > 6)
                return false;
        }
        return true;
    };
    // Rows holding the light end and rows holding the dark end: the light
    // ones above, and colours between them (a flat button has one colour).
    int light_top = -1, dark_bottom = -1, between = 0;
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 600; ++x) {
            const uint32_t p = kx::pf_get_pixel(dc.hdc_get(), x, y) & 0xFFFFFF;
            if (near(p, v.background) && light_top < 0)
                light_top = y;
            if (near(p, dark))
                dark_bottom = y;
            const int blue = static_cast<int>((p >> 16) & 0xFF);
            if (blue > static_cast<int>((dark >> 16) & 0xFF) + 10 && blue < 0xCC - 10 && (p & 0xFF) < 0x40)
                ++between;
        }
    }
    EXPECT_GE(light_top, 0);
    EXPECT_GT(dark_bottom, light_top + 10);
    EXPECT_GT(between, 50);
    c.window_detach();
}

// Typed ":)" becomes the smiley once typing pauses, on the control's
// ticks; not before the pause, not with Auto-Smiley off, and an undone
// smiley is not put back by the next check.
TEST_F(HtmlToolsTest, AutoSmileyAfterThePauseInTyping)
{
    const std::string folder = test_world::temp_folder("smiliestyped");
    smiley_list_reset();
    for (const char* name : {"smilie", "wink"})
        (void)test_support::command_output(std::string("convert -size 8x8 xc:yellow ") + folder + "/" + name + ".png");
    smiley_folder_set(folder);
    auto typed = [&](RoveVavaControl& c) {
        for (char ch : std::string(":)"))
            (void)c.key_down(static_cast<uint32_t>(static_cast<unsigned char>(ch)), 0);
    };
    auto body = [](RoveVavaControl& c) {
        std::string html;
        (void)c.host().html_get(html);
        return html;
    };
    RoveVavaControl c;
    c.auto_smiley_available_set(true);
    open(c, "<p>hi |</p>");
    typed(c);
    ASSERT_NE(body(c).find("hi :)"), std::string::npos) << body(c);
    c.timer_tick();
    EXPECT_EQ(body(c).find("<img"), std::string::npos) << "replaced before the pause";
    kx::controls_world::clock_sleep(RoveVavaControl::SMILEY_PAUSE_MS + 10);
    c.timer_tick();
    EXPECT_NE(body(c).find("smilie.png"), std::string::npos) << body(c);
    EXPECT_EQ(body(c).find(":)"), std::string::npos) << body(c);
    // Undo brings the text back, and the check right after leaves it.
    int32_t result = 0;
    ASSERT_TRUE(c.command_run(11222, result));
    EXPECT_NE(body(c).find("hi :)"), std::string::npos) << body(c);
    EXPECT_FALSE(c.auto_smiley_check());
    EXPECT_NE(body(c).find("hi :)"), std::string::npos) << body(c);
    c.window_detach();

    RoveVavaControl off;
    off.auto_smiley_available_set(true);
    off.auto_smiley_set(false);
    open(off, "<p>hi |</p>");
    typed(off);
    kx::controls_world::clock_sleep(RoveVavaControl::SMILEY_PAUSE_MS + 10);
    off.timer_tick();
    EXPECT_EQ(body(off).find("<img"), std::string::npos) << body(off);
    off.window_detach();
    smiley_list_reset();
    smiley_folder_set("");
}

namespace {
kx::Rect g_spell_anchor;
std::string g_spell_word;
void spell_window_answer(kx::SpellCheckWindow& w)
{
    g_spell_anchor = w.placement.rect;
    kx::String t;
    w.word_field.text_get(t);
    g_spell_word = t.data ? std::string(t.data, static_cast<size_t>(t.length)) : "";
    w.command(12914);
}
} // namespace

// The spell-check window of the editor's command is given the misspelled
// word's box on the screen as its anchor; Stop there reports nothing.
TEST_F(HtmlSpellTest, TheWindowIsPlacedAtTheWord)
{
    if (!loaded)
        GTEST_SKIP() << "no speller";
    // The command opens the speller as an editbox does: the program names
    // where it is downloaded.
    const char* old_page = kx::product_info.speller_download_page;
    kx::product_info.speller_download_page = "https://www.quorvanta.example/spellers/";
    RoveVavaControl c;
    open(c, "<p>|Some good words and then a wrod at the end.</p>");
    kx::Rect word;
    const auto previous = kx::SpellCheckWindow::shown_hook_set(spell_window_answer);
    g_spell_anchor = kx::Rect();
    int32_t result = 0;
    ASSERT_TRUE(c.command_run(11257, result));
    kx::SpellCheckWindow::shown_hook_set(previous);
    kx::product_info.speller_download_page = old_page;
    EXPECT_EQ(result, 12914);
    EXPECT_EQ(g_spell_word, "wrod");
    // The anchor the window was given (it stands beside it when its
    // automatic position is on and it has a size kept).
    ASSERT_TRUE(c.selection_rect_window_get(word));
    window.rect_to_screen_scaled(word);
    EXPECT_LE(g_spell_anchor.left, word.left);
    EXPECT_GE(g_spell_anchor.right, word.right);
    EXPECT_LE(g_spell_anchor.top, word.top);
    EXPECT_GE(g_spell_anchor.bottom, word.bottom);
    EXPECT_LT(g_spell_anchor.right - g_spell_anchor.left, 200) << "the anchor is more than the word";
    EXPECT_TRUE(boxes().empty());
    c.window_detach();
}
