// Hyperlinks of the HTML editor headless: the address check and its
// normalisation as tables, then Insert Hyperlink and Hyperlink Properties
// over a document in design mode, the window answered from the moment its
// loop runs (its title, its field and its history read, a text typed in,
// OK pressed), and the window's remembered state in rovevava.ini.

#include "client/browser/html_link_window.h"

#include "client/browser/browser_document.h"
#include "client/browser/html_design.h"
#include "controls/combo/kx_combobox.h"
#include "system/config/kx_config.h"

#include "tests/client/browser/design_marks.h"
#include "tests/dialogs/prompt_world.h"
#include "tests/support/fake_opener.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace ostrel;
using ostrel::test::marks_take;

namespace {

std::string ascii(const std::u16string& w)
{
    std::string out;
    for (char16_t c : w)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// Widens byte by byte without decoding UTF-8, which is enough for the ASCII addresses the tests
// pass.
std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// What the window showed when its loop began, and what the test typed.
struct Shown {
    // Counts any window the hook is called for, not just the hyperlink window, so 0 means that
    // none came up.
    int times = 0;
    std::string title;
    std::string text;
    std::vector<std::string> history;
    // The same entries as history at the same indexes, but unreduced, for addresses outside ASCII.
    std::vector<std::u16string> history_w;
};

// A test sets answer and press_ok first and then calls the host. The call runs the window's loop,
// the hook set in SetUp fills shown and perhaps presses OK, and once the call is back the test
// compares shown, the boxes and the document.
class HtmlLinkWindowTest : public kx::prompt_world::PromptTest {
public:
    Shown shown;
    // The field's text before OK; none: the window is cancelled.
    std::u16string answer;
    // Stays true once type() has set it, so a test that wants a later window cancelled has to put
    // it back to false.
    bool press_ok = false;

    void SetUp() override
    {
        PromptTest::SetUp();
        ini = kx::rovevava_ini_path();
        ASSERT_GT(ini.length, 0);
        // The window remembers its list in this file, so it goes before and after each test;
        // otherwise addresses used in one test would show up in the history of the next.
        std::remove(ini_path().c_str());
        kx::prompt_world::g_on_shown = [this](kx::WindowBase& w) {
            auto* d = dynamic_cast<InsertHyperlinkWindow*>(&w);
            // Count and title are taken before the cast is judged, so they are recorded for a
            // window of another class too.
            ++shown.times;
            shown.title = w.title.data ? std::string(w.title.data, size_t(w.title.length)) : "";
            if (!d)
                return;
            shown.text = ascii(d->url_text());
            // The hook may run several times on one Shown, so the lists start empty and describe
            // the latest window.
            shown.history.clear();
            shown.history_w.clear();
            // An entry holds either wide or narrow text. Both lists grow in step, so index i names
            // the same entry in each.
            for (const kx::ListboxEntry& e : d->url->list.entries) {
                shown.history.push_back(e.is_wide() ? ascii(e.text_wide) : e.text);
                shown.history_w.push_back(e.is_wide() ? e.text_wide : kx::list_text_wide(e.text));
            }
            // With no command posted the window is left to the test world, which cancels it.
            if (!press_ok)
                return;
            (void)d->url->text_set_w(answer.c_str());
            // The text is in the field before OK is posted, so OK judges the typed address and not
            // the one the window opened with.
            w.command_post(kx::FORM_COMMAND_OK);
        };
    }
    void TearDown() override
    {
        std::remove(ini_path().c_str());
        PromptTest::TearDown();
    }

    std::string ini_path() const { return std::string(ini.data, size_t(ini.length)); }

    // Makes the host editable, loads the body and lastly lets marks_take turn "[...]" or "|" in
    // the text into the selection or caret. A failed ASSERT here leaves just this helper and the
    // calling test goes on, so the first failure reported is the one to read.
    void open(BrowserHost& host, const std::string& body)
    {
        ASSERT_TRUE(host.create(nullptr));
        host.editable_set();
        host.rect_set(0, 0, 399, 299);
        ASSERT_EQ(host.html_set("<html><body>" + body + "</body></html>"), BH_S_OK);
        ASSERT_TRUE(host.design_mode());
        marks_take(host);
    }
    void type(const std::string& text) { type_w(wide(text)); }
    // Types nothing by itself: the text waits in answer until the hook puts it into the field of
    // the next window.
    void type_w(const std::u16string& text)
    {
        answer = text;
        press_ok = true;
    }

    kx::String ini;
};

// The body's inner HTML, for a body tag without attributes. In "<html><body>x</body></html>" the
// tag is found at 6 and its end tag at 13, so 13 - 6 - 6 = 1 character is taken from 12. If either
// tag is missing the whole text comes back, and the failed comparison then shows it.
std::string body_text(BrowserHost& host)
{
    std::string out;
    host.html_get(out);
    const size_t a = out.find("<body>");
    const size_t b = out.find("</body>");
    if (a == std::string::npos || b == std::string::npos)
        return out;
    return out.substr(a + 6, b - a - 6);
}

TEST(HyperlinkUrlTest, CheckAndNormalise)
{
    struct Case {
        const char* typed;
        bool accepted;
        const char* link; // after the normalisation
    };
    const Case cases[] = {
        {"http://example.com/a?b=c", true, "http://example.com/a?b=c"},
        {"https://example.com", true, "https://example.com"},
        {"www.example.com", true, "http://www.example.com"},
        {"user@example.com", true, "mailto:user@example.com"},
        {"mailto:user@example.com", true, "mailto:user@example.com"},
        {"WWW.EXAMPLE.COM", true, "WWW.EXAMPLE.COM"}, // the prefix is compared with regard to case
        {"word", false, nullptr},
        {"", false, nullptr},
        {"javascript:alert(1)", false, nullptr},
        {"file:///etc/passwd", false, nullptr},
        {"c:\\windows\\notepad.exe", false, nullptr},
        {"http://exa\x01mple.com/", false, nullptr},
        {"http://example.com/\n\"onclick=x", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::u16string url = wide(c.typed);
        EXPECT_EQ(hyperlink_url_acceptable(url), c.accepted);
        // A refused row has no normalised form to compare, as its null link says.
        if (!c.link)
            continue;
        std::u16string n = url;
        url_normalize_w(n);
        EXPECT_EQ(ascii(n), c.link);
    }
    // Any length: past the field's limit the check refuses.
    std::u16string long_url = u"http://example.com/";
    // The prefix already has 19 characters, so the text is 19 over the limit whatever the limit's
    // value, and since the rest is plain letters the length alone can be the reason for the
    // refusal.
    long_url.append(size_t(HYPERLINK_TEXT_LIMIT), u'a');
    EXPECT_FALSE(hyperlink_url_acceptable(long_url));
    EXPECT_EQ(ascii(hyperlink_trim(u" \t http://x.example/ \r\n")), "http://x.example/");
}

TEST_F(HtmlLinkWindowTest, InsertAroundSelectedText)
{
    struct Case {
        const char* typed;
        const char* href;
    };
    const Case cases[] = {
        {"  www.example.com ", "http://www.example.com"},
        {"user@example.com", "mailto:user@example.com"},
        {"mailto:me@example.org", "mailto:me@example.org"},
        {"http://example.net/x", "http://example.net/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        BrowserHost host;
        open(host, "<p>a [link] here</p>");
        // Cleared for each row, or times would add up over the rows and the check for 1 would fail
        // from the second row on.
        shown = Shown();
        type(c.typed);
        EXPECT_EQ(host.link_create(), BH_S_OK);
        EXPECT_EQ(shown.times, 1);
        EXPECT_EQ(shown.title, "Insert Hyperlink");
        EXPECT_EQ(shown.text, "http://");
        EXPECT_EQ(body_text(host), std::string("<p>a <a href=\"") + c.href + "\">link</a> here</p>");
        EXPECT_TRUE(boxes().empty());
    }
}

// A picture selected whole becomes the link's content; "www." gets its
// scheme there too.
TEST_F(HtmlLinkWindowTest, InsertAroundSelectedPicture)
{
    BrowserHost host;
    // The size stands in the markup, so the picture has a box of 40 by 30 to click although no
    // x.png is provided.
    open(host, "<p style=\"margin:0\">a|<img src=\"x.png\" width=\"40\" height=\"30\">b</p>");
    std::vector<int32_t> imgs;
    host.tags_get("img", imgs);
    ASSERT_EQ(imgs.size(), 1u);
    kx::PfRect r{};
    ASSERT_TRUE(host.element_rect_get(imgs[0], r));
    HtmlMouseEvent e;
    e.button = 1;
    // Half of 40 and half of 30: the click lands in the middle of the picture, well away from its
    // edges.
    e.x = r.left + 20;
    e.y = r.top + 15;
    // Button down and up at one point make a plain click with no drag between them.
    host.mouse_down(e);
    host.mouse_up(e);
    // Checked before the link is made, so that a click that failed to select the picture is not
    // reported as a failure of the link.
    ASSERT_EQ(host.selection_kind(), 2);
    type("www.example.com");
    EXPECT_EQ(host.link_create(), BH_S_OK);
    const std::string body = body_text(host);
    EXPECT_NE(body.find("<a href=\"http://www.example.com\"><img"), std::string::npos) << body;
    std::vector<int32_t> links;
    host.tags_get("a", links);
    // One link in all: the letters beside the picture got none of their own.
    EXPECT_EQ(links.size(), 1u);
}

TEST_F(HtmlLinkWindowTest, RefusedAddressesLeaveTheDocument)
{
    // One text with no address form, one with a scheme that is not accepted, and one that starts
    // well but holds a control character.
    const char* refused[] = {"word", "javascript:alert(1)", "http://a.example/\x01x"};
    for (const char* typed : refused) {
        SCOPED_TRACE(typed);
        BrowserHost host;
        open(host, "<p>a [link] here</p>");
        const std::string before = body_text(host);
        shown = Shown();
        type(typed);
        // The OK is refused with the box; the window stays until the
        // test's Cancel ends it.
        EXPECT_EQ(host.link_create(), BH_E_ABORT);
        // Reading boxes() also empties it, which is why each round of the loop finds exactly one
        // entry.
        EXPECT_EQ(boxes(), std::vector<std::string>{"Error|The URL is not legal syntax."});
        EXPECT_EQ(body_text(host), before);
    }
}

// With a mere caret outside a link there is nothing to wrap, so the message comes instead of the
// window. An answer is prepared all the same: a window opened by mistake would insert a link and
// be noticed.
TEST_F(HtmlLinkWindowTest, WithoutSelectionNoWindow)
{
    BrowserHost host;
    open(host, "<p>te|xt</p>");
    type("http://example.com/");
    EXPECT_EQ(host.link_create(), BH_E_FAIL);
    EXPECT_EQ(shown.times, 0);
    EXPECT_EQ(boxes(), std::vector<std::string>{"Insert Hyperlink|Before you create a hyperlink, you must select the "
                                                "text or image that is to be hyperlinked."});
    // Not ready: nothing at all.
    BrowserHost idle;
    // This host was never created, and it fails without a box, unlike the ready editor above.
    EXPECT_EQ(idle.link_create(), BH_E_FAIL);
    EXPECT_TRUE(boxes().empty());
    // An address given runs the command as before, without the window.
    BrowserHost given;
    open(given, "<p>[go]</p>");
    EXPECT_EQ(given.link_create("http://given.example/"), BH_S_OK);
    EXPECT_EQ(shown.times, 0);
    EXPECT_EQ(body_text(given), "<p><a href=\"http://given.example/\">go</a></p>");
}

TEST_F(HtmlLinkWindowTest, InsideALinkEditsIt)
{
    BrowserHost host;
    // The caret stands in the middle of the link's text with nothing selected, and still the whole
    // link is edited: its address changes while its text stays in one piece.
    open(host, "<p><a href=\"http://old.example/\">li|nk</a></p>");
    type("someone@example.com");
    EXPECT_EQ(host.link_create(), BH_S_OK);
    EXPECT_EQ(shown.title, "Hyperlink Properties");
    EXPECT_EQ(shown.text, "http://old.example/");
    EXPECT_EQ(body_text(host), "<p><a href=\"mailto:someone@example.com\">link</a></p>");
    // One undo step brings the old address back.
    EXPECT_EQ(host.undo(), BH_S_OK);
    EXPECT_EQ(body_text(host), "<p><a href=\"http://old.example/\">link</a></p>");

    // Cancelled: nothing changes.
    press_ok = false;
    // Cancelling the edit of an existing link gives BH_S_OK, while a cancelled insert gives
    // BH_E_ABORT. The result therefore doesn't tell whether the address changed.
    EXPECT_EQ(host.link_create(), BH_S_OK);
    EXPECT_EQ(body_text(host), "<p><a href=\"http://old.example/\">link</a></p>");

    // Hyperlink Properties on anything but a link says so.
    std::vector<int32_t> ps;
    host.tags_get("p", ps);
    ASSERT_EQ(ps.size(), 1u);
    shown = Shown();
    hyperlink_properties(host, ps[0], nullptr);
    EXPECT_EQ(shown.times, 0);
    EXPECT_EQ(boxes(), std::vector<std::string>{"Hyperlink Properties|There is no hyperlink at the caret."});
    // With no element at all (-1) the call ends without window or box; the message is for an
    // element that is not a link.
    hyperlink_properties(host, -1, nullptr);
    EXPECT_TRUE(boxes().empty());

    // Command 16350: the context menu's link first, else the element at
    // the selection's start (here the link the caret stands in).
    std::vector<int32_t> links;
    host.tags_get("a", links);
    ASSERT_EQ(links.size(), 1u);
    type("http://third.example/");
    hyperlink_properties_command(host, links[0], nullptr);
    EXPECT_EQ(body_text(host), "<p><a href=\"http://third.example/\">link</a></p>");
    type("http://fourth.example/");
    // No element is passed, so the caret decides. That the address goes from third to fourth shows
    // that it found the same link.
    hyperlink_properties_command(host, -1, nullptr);
    EXPECT_EQ(body_text(host), "<p><a href=\"http://fourth.example/\">link</a></p>");
}

// The field's Visit button (11228) opens the address in the field through
// the desktop's opener, and the window stays for the link.
TEST_F(HtmlLinkWindowTest, VisitOpensTheFieldsAddress)
{
    test_world::FakeOpener opener("ostrel-link-visit");
    ASSERT_FALSE(opener.folder.empty());
    bool visited = false;
    // The fixture's hook is kept and put back after the call, because the replacement refers to
    // locals of this test by reference and must not outlive them.
    const auto before = kx::prompt_world::g_on_shown;
    kx::prompt_world::g_on_shown = [&](kx::WindowBase& w) {
        auto* d = dynamic_cast<InsertHyperlinkWindow*>(&w);
        if (!d)
            return;
        // As typed: the caret after the address.
        (void)d->url->text_set_w(u"https://www.example.test/page");
        d->url->selection_clear();
        d->url->caret_move(d->url->length(), true);
        visited = d->url->menu_command(HYPERLINK_COMMAND_VISIT);
    };
    BrowserHost host;
    open(host, "<p>[x]</p>");
    // Visiting is not accepting: OK is never pressed, so the window ends by cancel and the insert
    // reports BH_E_ABORT.
    EXPECT_EQ(host.link_create(), BH_E_ABORT);
    kx::prompt_world::g_on_shown = before;
    EXPECT_TRUE(visited);
    EXPECT_EQ(opener.recorded(), std::vector<std::string>{"https://www.example.test/page"});
}

// All four addresses make links, but the two that needed a scheme added are not remembered. The
// other two come back newest first.
TEST_F(HtmlLinkWindowTest, HistoryKeepsCompleteUrlsOnly)
{
    const char* typed[] = {"http://first.example/", "www.example.com", "user@example.com", "http://second.example/"};
    for (const char* t : typed) {
        // A new host each time, so the list can't be carried from one window to the next by the
        // host object.
        BrowserHost host;
        open(host, "<p>[x]</p>");
        type(t);
        ASSERT_EQ(host.link_create(), BH_S_OK) << t;
    }
    BrowserHost host;
    open(host, "<p>[x]</p>");
    shown = Shown();
    press_ok = false;
    EXPECT_EQ(host.link_create(), BH_E_ABORT);
    ASSERT_EQ(shown.times, 1);
    // The field starts with the bare scheme even though remembered addresses exist; they are
    // offered in the list alone.
    EXPECT_EQ(shown.text, "http://");
    std::vector<std::string> kept;
    // The bare scheme may stand in the list as an entry of its own and is left out of the
    // comparison.
    for (const std::string& h : shown.history)
        if (h != "http://")
            kept.push_back(h);
    EXPECT_EQ(kept, (std::vector<std::string>{"http://second.example/", "http://first.example/"}));
}

// The history is the field's own remembered list under "Link" in
// rovevava.ini: an address outside ASCII (a host with an umlaut, a path with
// an accent, a query in Chinese) comes back whole, in the order used.
TEST_F(HtmlLinkWindowTest, HistoryKeepsAddressesOutsideAsciiWhole)
{
    // The third address holds '=' and ';', which could be taken for ini syntax when the line is
    // read back.
    const std::u16string typed[] = {u"http://b\u00fccher.example/caf\u00e9", u"http://example.com/?q=\u4e2d\u6587",
                                    u"http://example.com/a=b;c"};
    for (const std::u16string& t : typed) {
        BrowserHost host;
        open(host, "<p>[x]</p>");
        type_w(t);
        ASSERT_EQ(host.link_create(), BH_S_OK);
    }
    std::string file;
    {
        // Read in binary, so that the "\r\n" before the key is compared as the bytes on disk.
        std::ifstream in(ini_path(), std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Newest first, with %0A between the entries. Characters outside ASCII are stored as escaped
    // UTF-8 bytes, so U+4E2D becomes %E4%B8%AD and U+00E9 becomes %C3%A9, while '=' and ';' stay
    // as they are.
    EXPECT_NE(file.find("\r\nLinkList=http://example.com/a=b;c%0Ahttp://example.com/?q=%E4%B8%AD%E6%96%87%0A"
                        "http://b%C3%BCcher.example/caf%C3%A9"),
              std::string::npos)
        << file;
    EXPECT_EQ(file.find("LinkCount"), std::string::npos) << file;

    BrowserHost host;
    open(host, "<p>[x]</p>");
    shown = Shown();
    press_ok = false;
    EXPECT_EQ(host.link_create(), BH_E_ABORT);
    ASSERT_EQ(shown.times, 1);
    std::vector<std::u16string> kept;
    for (const std::u16string& h : shown.history_w)
        if (h != u"http://")
            kept.push_back(h);
    ASSERT_EQ(kept.size(), 3u);
    // The list is newest first and typed is oldest first, so entry 0 is compared with typed[2] and
    // entry 2 with typed[0].
    for (size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(kept[i] == typed[2 - i]) << i;
}

TEST_F(HtmlLinkWindowTest, UnreadableStateFallsBack)
{
    {
        // The block closes the file, so its content is on disk before a window reads it.
        std::ofstream f(ini_path(), std::ios::binary);
        // Split at %0A the list holds stray bytes, a script address, one without a scheme, one
        // complete address, empty entries and a broken escape. Just the complete one is to come
        // back.
        f << "[InsertLink]\r\nWindowPosition=\x01\xff garbage,,,-99999999999\r\n"
             "LinkList=\xff\xfe%01%0Ajavascript:alert(1)%0Awww.example.com%0Ahttp://kept.example/%0A%0A%ZZ%0A\r\n"
             "Link=\x01\x02\r\n";
    }
    BrowserHost host;
    open(host, "<p>[x]</p>");
    type("http://fine.example/");
    EXPECT_EQ(host.link_create(), BH_S_OK);
    EXPECT_EQ(shown.text, "http://");
    // The list was read when the window began, so the address typed afterwards is not in it.
    EXPECT_EQ(shown.history, std::vector<std::string>{"http://kept.example/"});
    EXPECT_EQ(body_text(host), "<p><a href=\"http://fine.example/\">x</a></p>");
}

} // namespace
