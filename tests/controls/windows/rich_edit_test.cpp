// The rich-edit control on a headless window: no view and a white page
// until it is shown, RTF loaded into the view with its web addresses
// linked, a link opened once on the button's release and only for web and
// mail addresses, the view cut to what a scrolling group box leaves
// visible, the editable form taking typing, and the factory.

#include "tests/controls/display_world.h"
#include "tests/support/fake_opener.h"
#include "tests/support/pixel_golden.h"

#include "controls/edit/kx_editbox.h"
#include "controls/kx_group_box.h"
#include "controls/windows/kx_rich_edit.h"
#include "draw/browser/kx_html_doc_tree.h"
#include "draw/browser/kx_html_layout_map.h"
#include "draw/browser/kx_html_view.h"
#include "draw/kx_device_context.h"
#include "draw/kx_units.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_region.h"
#include "platform/text/pf_text_string.h"
#include "window/kx_window_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx {
namespace {

const char k_letter[] =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red200\\green0\\blue0;}"
    "\\f0\\fs24 Dear reader,\\par "
    "the page is at http://example.org/offer and www.example.com.\\par "
    "{\\cf1 Write to mailto:sales@example.org today.}\\par "
    "Not a link: ftp is plain text.\\par }";

class RichEditTest : public ControlsTest {
public:
    // A window point in the middle of the first character after the
    // first place where the text stands (a link's text); the test fails
    // when the text is not shown.
    Point point_at(RichEditControl& c, const std::u16string& text)
    {
        HtmlView* v = c.html_view();
        EXPECT_NE(v, nullptr);
        if (!v)
            return Point{-1, -1};
        const HtmlLayoutMap& map = v->layout_map();
        const size_t at = map.text.find(text);
        EXPECT_NE(at, std::u16string::npos) << pf_utf8_string(text);
        if (at == std::u16string::npos)
            return Point{-1, -1};
        int32_t dx = 0, dy = 0, height = 0;
        EXPECT_TRUE(map.point_of(int32_t(at + 1), dx, dy, &height));
        int x = 0, y = 0;
        v->document_to_view(dx, dy + height / 2, x, y);
        Rect r;
        c.rect_get(r);
        return Point{r.left + points_to_pixels(&w, c.margin_left) + x, r.top + y};
    }
    // The addresses of the document's links, in order.
    static std::vector<std::string> links_of(RichEditControl& c)
    {
        std::vector<std::string> out;
        const HtmlDocTree& t = c.html_view()->tree();
        for (const HtmlDocNode& node : t.nodes)
            if (node.name == "a" && node.parent >= 0)
                if (const std::string* href = node.attribute("href"))
                    out.push_back(*href);
        return out;
    }
};

TEST_F(RichEditTest, AttachedButNotShownHasNoViewPaintsWhiteAndRefusesText)
{
    RichEditControl c;
    EXPECT_EQ(c.type_get(), CONTROL_TYPE_RICH_EDIT);
    EXPECT_TRUE(c.flag_test(CONTROL_BORDERLESS));
    EXPECT_FALSE(c.window_create()) << "not attached";
    c.parent_set(&w);
    c.rect_set(Rect(0, 0, 99, 49));
    EXPECT_FALSE(c.has_view());
    EXPECT_FALSE(c.text_set(k_letter)) << "no view: the text is not kept";

    test_pixels::Surface surface(100, 50, 0x000000);
    DeviceContext dc;
    dc.hdc_set(surface.dc());
    c.paint(dc);
    EXPECT_EQ(surface.count(0xFFFFFF), 100 * 50) << "white while no view exists";

    // Shown, the view comes; a text loaded before it is still not there.
    c.shown_set(true);
    ASSERT_TRUE(c.has_view());
    EXPECT_TRUE(c.plain_text().empty());
    EXPECT_TRUE(c.text_set(k_letter));
    EXPECT_NE(c.plain_text().find(u"Dear reader"), std::u16string::npos);

    // Hidden, it goes with its text; shown again, it is empty.
    c.shown_set(false);
    EXPECT_FALSE(c.has_view());
    EXPECT_FALSE(c.text_set(k_letter));
    c.shown_set(true);
    ASSERT_TRUE(c.has_view());
    EXPECT_TRUE(c.plain_text().empty());

    // The window's native window going takes the view too.
    c.window_closing();
    EXPECT_FALSE(c.has_view());
}

TEST_F(RichEditTest, SizesFollowTheFontSizeUnits)
{
    RichEditControl c;
    c.parent_set(&w);
    EXPECT_EQ(c.min_height_get(100), points_to_pixels(&w, 4.5));
    c.min_height = 10;
    EXPECT_EQ(c.min_height_get(100), points_to_pixels(&w, 10));
    EXPECT_GT(points_to_pixels(&w, 0.3), 0);
}

TEST_F(RichEditTest, WebAndMailAddressesInTheTextBecomeLinks)
{
    RichEditControl c;
    put(c, Rect(0, 0, 399, 199));
    ASSERT_TRUE(c.text_set(k_letter));
    EXPECT_EQ(links_of(c), (std::vector<std::string>{"http://example.org/offer", "http://www.example.com",
                                                     "mailto:sales@example.org"}))
        << "the sentence's full stop stays out of the address";
    EXPECT_NE(c.plain_text().find(u"www.example.com."), std::u16string::npos) << "the text is unchanged";
}

TEST_F(RichEditTest, ALinkOpensOnceOnTheReleaseAndOnlyForWebAndMail)
{
    test_world::FakeOpener opener("richedit");
    ASSERT_FALSE(opener.folder.empty());
    RichEditControl c;
    put(c, Rect(0, 0, 399, 199));
    ASSERT_TRUE(c.text_set(k_letter));
    const Point p = point_at(c, u"example.org/offer");

    c.mouse_down(p.x, p.y, 0);
    EXPECT_FALSE(opener.ran()) << "nothing opens on the press";
    c.mouse_up(p.x, p.y, 0);
    EXPECT_EQ(opener.recorded(), std::vector<std::string>{"http://example.org/offer"});
    // A release without its press opens nothing.
    c.mouse_up(p.x, p.y, 0);
    EXPECT_FALSE(opener.ran());

    // The opener itself: only http, https and mailto, nothing with control
    // characters.
    struct Case {
        const char16_t* address;
        bool opens;
    };
    const Case cases[] = {
        {u"https://example.org/a?b=c", true},
        {u"HTTP://EXAMPLE.ORG/", true},
        {u"mailto:a@example.org", true},
        {u"file:///etc/passwd", false},
        {u"javascript:alert(1)", false},
        {u"ftp://example.org/x", false},
        {u"/usr/bin/xterm", false},
        {u"http://example.org/\nx", false},
        {u"", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(pf_utf8_string(k.address));
        EXPECT_EQ(rich_edit_link_open(k.address), k.opens);
        EXPECT_EQ(opener.ran(), k.opens);
        opener.recorded();
    }
}

TEST_F(RichEditTest, FileAndScriptLinksOfTheDocumentOpenNothing)
{
    test_world::FakeOpener opener("richedit");
    ASSERT_FALSE(opener.folder.empty());
    RichEditControl c;
    put(c, Rect(0, 0, 399, 199));
    ASSERT_TRUE(c.text_set("{\\rtf1\\ansi "
                           "{\\field{\\*\\fldinst HYPERLINK \"file:///etc/passwd\"}{\\fldrslt local file}}\\par "
                           "{\\field{\\*\\fldinst HYPERLINK \"javascript:alert(1)\"}{\\fldrslt a script}}\\par }"));
    // Whatever of the two links survives the document's cleaning, a click
    // on its text starts nothing.
    for (const char16_t* text : {u"local file", u"a script"}) {
        const Point p = point_at(c, text);
        c.mouse_down(p.x, p.y, 0);
        c.mouse_up(p.x, p.y, 0);
    }
    EXPECT_FALSE(opener.ran());
    // The same click on a web link does open it: the clicks above reached
    // their texts.
    ASSERT_TRUE(c.text_set("{\\rtf1\\ansi {\\field{\\*\\fldinst HYPERLINK \"https://example.org/\"}{\\fldrslt a web page}}\\par }"));
    const Point p = point_at(c, u"web page");
    c.mouse_down(p.x, p.y, 0);
    c.mouse_up(p.x, p.y, 0);
    EXPECT_EQ(opener.recorded(), std::vector<std::string>{"https://example.org/"});
}

TEST_F(RichEditTest, ReadOnlyStillSelectsAndADragIsNoClick)
{
    test_world::FakeOpener opener("richedit");
    ASSERT_FALSE(opener.folder.empty());
    RichEditControl c;
    put(c, Rect(0, 0, 399, 199));
    ASSERT_TRUE(c.text_set(k_letter));
    EXPECT_EQ(c.editbox(), nullptr) << "read-only: the view, no editbox";
    const Point link = point_at(c, u"example.org/offer");
    // From the left of the first line into the link.
    c.mouse_down(2, 4, 0);
    c.mouse_move(link.x, link.y, 0);
    c.mouse_up(link.x, link.y, 0);
    const std::u16string selected = c.selected_text();
    EXPECT_NE(selected.find(u"Dear reader"), std::u16string::npos);
    EXPECT_FALSE(opener.ran()) << "a drag that selected text opens nothing";

    // Ctrl+A selects the whole text.
    EXPECT_TRUE(c.key_down('A', KEY_MOD_CTRL));
    EXPECT_EQ(c.selected_text(), c.plain_text());
}

TEST_F(RichEditTest, AScrollingGroupBoxCutsAndHidesTheView)
{
    GroupboxControl g;
    g.frame_remove();
    g.scrollbar_gap_mode = 0;
    put(g, Rect(10, 10, 209, 109));
    Block above(150);
    RichEditControl c;
    // About 100 pixels high.
    c.min_height = 100 / points_to_pixels_f(&w, 1.0);
    g.item_add(&above, 0);
    g.item_add(&c, LAYOUT_NEW_ROW);
    g.layout();
    ASSERT_TRUE(g.scrollbar_needed);
    ASSERT_TRUE(c.has_view());

    // Below the group's bottom: nothing shows, and the window's painting
    // is not kept off it.
    EXPECT_FALSE(c.view_shown());
    EXPECT_TRUE(c.view_rect().is_empty());

    // Scrolled so that its top part shows: the view is that part.
    g.scroll_to(150 - 100 + 40);
    const Rect inner = g.inner_rect();
    Rect expected = c.outer_rect();
    expected.intersect(inner);
    ASSERT_FALSE(expected.is_empty());
    EXPECT_TRUE(c.view_shown());
    EXPECT_EQ(c.view_rect(), expected);
    EXPECT_LT(c.view_rect().bottom, c.outer_rect().bottom) << "cut, not the whole control";

    // The window's background region loses that part and no more.
    const HRGN region = pf_create_rect_rgn(0, 0, 400, 400);
    c.clip_exclude(region);
    EXPECT_FALSE(pf_pt_in_region(region, expected.left + 1, expected.top + 1));
    EXPECT_TRUE(pf_pt_in_region(region, expected.left + 1, expected.bottom + 2));
    pf_delete_object(region);

    // Scrolled back, it is hidden again.
    g.scroll_to(0);
    EXPECT_FALSE(c.view_shown());
    // Hiding the control hides the view; showing brings it back.
    g.scroll_to(150 - 100 + 40);
    c.hidden_set(true);
    EXPECT_FALSE(c.view_shown());
    c.hidden_set(false);
    EXPECT_TRUE(c.view_shown());
    g.items_remove_all();
}

TEST_F(RichEditTest, EditableTakesTypingWithoutFormatting)
{
    RichEditControl c;
    c.editable = true;
    put(c, Rect(0, 0, 299, 99));
    ASSERT_TRUE(c.has_view());
    Editbox* e = c.editbox();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(c.html_view(), nullptr);
    EXPECT_TRUE(e->wide());
    EXPECT_TRUE(e->multiline());
    ASSERT_TRUE(c.text_set("{\\rtf1\\ansi {\\b Bold} text\\par \\u1055?\\u1088?\\u1080?\\par }"));
    EXPECT_EQ(e->units_get(), u"Bold text\n\u041f\u0440\u0438\n");

    ASSERT_TRUE(e->focus_set(true));
    e->caret_to_start(0);
    EXPECT_TRUE(e->key_down('x', 0));
    EXPECT_EQ(e->units_get().substr(0, 5), u"xBold");
}

TEST_F(RichEditTest, TheFactoryMakesAndCopiesTheSettings)
{
    Control* made = control_create_by_type(CONTROL_TYPE_RICH_EDIT);
    ASSERT_NE(made, nullptr);
    auto* r = static_cast<RichEditControl*>(made);
    r->editable = true;
    r->min_height = 7;
    r->margin_left = 1.5f;
    Control* copy = control_clone(made);
    ASSERT_NE(copy, nullptr);
    auto* k = static_cast<RichEditControl*>(copy);
    EXPECT_TRUE(k->editable);
    EXPECT_EQ(k->min_height, 7);
    EXPECT_EQ(k->margin_left, 1.5f);
    EXPECT_FALSE(k->has_view());
    delete copy;
    delete made;
}

} // namespace
} // namespace kx
