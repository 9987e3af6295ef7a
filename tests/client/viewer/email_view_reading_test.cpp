// Reading a message in the message view on a headless window, as a person
// does: a message taller than the view gets a scrollbar and scrolls by the
// keys once the view has the focus, by the wheel under the pointer without
// a click first, and by its scrollbar; a short one has none.

#include "client/viewer/email_viewer_control.h"

#include "controls/kx_controls.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_bitmap.h"
#include "platform/text/pf_text_string.h"
#include "system/process/kx_pump.h"
#include "window/kx_window_input.h"
#include "tests/controls/base/attached_window.h"
#include "tests/support/string_text.h"
#include "tests/support/test_world.h"
#include "tests/window/framework_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

using namespace ostrel;
using test_world::s8;

namespace {

std::string tall_html_message(int paragraphs)
{
    std::string m = "From: Alice <alice@example.test>\r\n"
                    "To: bob@example.net\r\n"
                    "Subject: Long letter\r\n"
                    "Content-Type: text/html; charset=utf-8\r\n\r\n<html><body>";
    for (int i = 0; i < paragraphs; i++)
        m += "<p>Paragraph " + std::to_string(i) + " of the long letter, with a few words.</p>";
    m += "<p>THE LAST LINE</p></body></html>\r\n";
    return m;
}

class ReadingWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        kx::controls_register();
        // Each case starts a session of its own: no message trusted yet.
        EmailViewerControl::trusted_messages_forget();
        ASSERT_TRUE(window.style_set(kx::WINDOW_STYLE_CAPTION | kx::WINDOW_STYLE_SIZING_BORDER));
        window.rect_set(kx::Rect(0, 0, 799, 599));
        window.shown_set(true);
        view.parent_set(&window);
        view.rect_set(kx::Rect(0, 0, 780, 560));
        view.shown_set(true);
    }
    void TearDown() override
    {
        (void)kx::messages_pump();
        view.window_detach();
    }
    kx::Point view_centre_on_screen(RoveVavaControl& v)
    {
        kx::Rect r;
        v.inner_rect_screen_get(r);
        return kx::Point((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }

    kx::FrameworkWorld framework;
    kx::AttachedWindow window;
    EmailViewerControl view;
};

TEST_F(ReadingWorld, ATallMessageScrollsByTheKeysOnceTheViewHasTheFocus)
{
    view.message_set(s8(tall_html_message(300).c_str()));
    RoveVavaControl& v = view.html_view;
    ASSERT_TRUE(v.is_visible());
    ASSERT_GT(v.scroll_y_max(), 2000);
    EXPECT_TRUE(v.vertical_scrollbar().is_visible());
    // The document lies beside the scrollbar, not under it.
    EXPECT_LE(v.host().view().width() + v.vertical_scrollbar().thickness_get(),
              v.inner_rect().right - v.inner_rect().left + 1);
    ASSERT_TRUE(v.focus_set(true));
    (void)kx::messages_pump();
    const int max = v.scroll_y_max();
    const int page_min = (v.inner_rect().bottom - v.inner_rect().top) / 2;
    struct Step {
        uint32_t key;
        uint32_t modifiers;
        int low;  // the position after the key lies in low..high
        int high;
    };
    const Step steps[] = {
        {kx::KEY_PAGE_DOWN, 0, page_min, max - 1},
        {kx::KEY_HOME, 0, 0, 0},
        {kx::KEY_DOWN, 0, 1, page_min - 1},
        {kx::KEY_UP, 0, 0, 0},
        {kx::KEY_SPACE, 0, page_min, max - 1},
        {kx::KEY_SPACE, kx::KEY_MOD_SHIFT, 0, 0},
        {kx::KEY_END, 0, max, max},
        {kx::KEY_PAGE_DOWN, 0, max, max},
        {kx::KEY_PAGE_UP, 0, 1, max - page_min},
    };
    for (const Step& s : steps) {
        window.key_press(s.key, s.modifiers);
        EXPECT_GE(v.scroll_y(), s.low) << "key " << std::hex << s.key;
        EXPECT_LE(v.scroll_y(), s.high) << "key " << std::hex << s.key;
        EXPECT_EQ(v.vertical_scrollbar().value, v.scroll_y()) << "the scrollbar follows";
    }
}

TEST_F(ReadingWorld, TheWheelScrollsTheViewUnderThePointerWithoutAClick)
{
    view.message_set(s8(tall_html_message(300).c_str()));
    RoveVavaControl& v = view.html_view;
    ASSERT_GT(v.scroll_y_max(), 0);
    // The focus is elsewhere (a header value), as after reading the list.
    ASSERT_TRUE(view.values[0].focus_set(true));
    ASSERT_FALSE(v.flag_test(kx::CONTROL_FOCUSED));
    // The window's wheel lines count down the page, as a turn of the
    // wheel towards the user gives them.
    window.wheel(view_centre_on_screen(v), 2);
    EXPECT_GT(v.scroll_y(), 0);
    const int down = v.scroll_y();
    window.wheel(view_centre_on_screen(v), -1);
    EXPECT_LT(v.scroll_y(), down);
    EXPECT_EQ(v.vertical_scrollbar().value, v.scroll_y());
}

// Ctrl with the wheel over the message zooms it by 5 % a notch (in as the
// wheel turns away from the user), through the window's own wheel
// message: the layout narrows in document pixels and the text grows; the
// same message without Ctrl, or with Shift as well, scrolls instead.
TEST_F(ReadingWorld, CtrlWheelZoomsTheMessageAndThePlainWheelScrollsIt)
{
    view.message_set(s8(tall_html_message(300).c_str()));
    RoveVavaControl& v = view.html_view;
    ASSERT_TRUE(window.hwnd_get());
    ASSERT_GT(v.scroll_y_max(), 0);
    const kx::Point at = view_centre_on_screen(v);
    auto wheel = [&](int16_t delta, uint32_t keys) {
        const kx::WPARAM wp = keys | (uint32_t(uint16_t(delta)) << 16);
        kx::pf_send_message(window.hwnd_get(), kx::PF_WM_MOUSEWHEEL, wp, kx::pf_make_lparam(at.x, at.y));
    };
    // The document's height in device pixels: its text laid out again.
    auto text_height = [&] { return v.host().view().height(); };
    const double zoom0 = v.host().view().zoom();
    const int height0 = text_height();
    ASSERT_DOUBLE_EQ(zoom0, 1.0);

    struct Step {
        int16_t delta;     // the message's wheel delta (away from the user > 0)
        uint32_t keys;     // its MK_ bits
        double zoom;       // the view's zoom after it
        bool scrolls;      // the page moved instead
    };
    const Step steps[] = {
        {120, kx::PF_MK_CONTROL, 1.05, false},
        {240, kx::PF_MK_CONTROL, 1.10, false},  // one step a message
        {-120, kx::PF_MK_CONTROL, 1.05, false},
        {-120, kx::PF_MK_CONTROL, 1.00, false},
        {-120, kx::PF_MK_CONTROL, 0.95, false},
        {120, kx::PF_MK_CONTROL, 1.00, false},
        {-240, 0, 1.00, true},
        {-120, kx::PF_MK_CONTROL | kx::PF_MK_SHIFT, 1.00, false},  // not Ctrl alone: no zoom
    };
    for (const Step& s : steps) {
        const int before = v.scroll_y();
        wheel(s.delta, s.keys);
        EXPECT_NEAR(v.host().view().zoom(), s.zoom, 1e-9) << s.delta << " keys " << s.keys;
        if (s.scrolls) {
            EXPECT_GT(v.scroll_y(), before) << s.delta << " keys " << s.keys;
        } else if (s.keys == kx::PF_MK_CONTROL) {
            EXPECT_EQ(v.scroll_y(), before) << "a zoom does not scroll";
        }
    }

    // Zoomed in, the text is larger and the lines narrower in document
    // pixels: the same paragraphs take more device pixels.
    wheel(120, kx::PF_MK_CONTROL);
    wheel(120, kx::PF_MK_CONTROL);
    ASSERT_NEAR(v.host().view().zoom(), 1.10, 1e-9);
    EXPECT_GT(text_height(), height0 * 105 / 100);
    EXPECT_EQ(v.vertical_scrollbar().value, v.scroll_y());
    EXPECT_EQ(v.scroll_y_max(), std::max(0, text_height() - (v.host().rect().bottom - v.host().rect().top)))
        << "the scrollbar follows the zoomed height";
    // The window's wheel without a message behind it carries no keys.
    window.wheel(at, 1);
    EXPECT_NEAR(v.host().view().zoom(), 1.10, 1e-9);
}

TEST_F(ReadingWorld, TheScrollbarMovesTheDocumentAndAShortMessageHasNone)
{
    view.message_set(s8(tall_html_message(300).c_str()));
    RoveVavaControl& v = view.html_view;
    kx::ScrollbarControl& bar = v.vertical_scrollbar();
    ASSERT_TRUE(bar.is_visible());
    bar.value_set(1000, true);
    EXPECT_EQ(v.scroll_y(), 1000);
    // A click on its arrows, through the window, reaches the scrollbar
    // standing over the view's edge.
    for (const kx::Rect& arrow : {bar.arrow_forward_rect, bar.arrow_back_rect}) {
        const int before = v.scroll_y();
        const kx::Point p((arrow.left + arrow.right) / 2, (arrow.top + arrow.bottom) / 2);
        window.controls_mouse_button(p.x, p.y, 0);
        window.controls_mouse_button(p.x, p.y, kx::MOUSE_RELEASE | kx::MOUSE_CLICK);
        EXPECT_NE(v.scroll_y(), before) << "arrow at " << p.x << "," << p.y;
        EXPECT_EQ(bar.value, v.scroll_y());
    }
    bar.action_run(kx::SCROLL_TO_MAX);
    EXPECT_EQ(v.scroll_y(), v.scroll_y_max());
    // The view grows taller: less to scroll, the scrollbar told.
    view.rect_set(kx::Rect(0, 0, 780, 590));
    view.layout();
    EXPECT_EQ(bar.value, v.scroll_y());
    EXPECT_LE(v.scroll_y(), v.scroll_y_max());

    view.message_set(s8(tall_html_message(2).c_str()));
    EXPECT_EQ(v.scroll_y_max(), 0);
    EXPECT_FALSE(bar.is_visible());
    EXPECT_EQ(v.host().view().width(), v.inner_rect().right - v.inner_rect().left + 1)
        << "the whole width is the document's";
}

} // namespace

namespace {

// The right edge of the widest text of the Text view, in view pixels, and
// the number of its lines.
void text_extent(RoveVavaControl& v, int& right, int& lines)
{
    kx::HtmlView& html = v.host().view();
    const kx::HtmlLayoutMap& map = html.layout_map();
    right = 0;
    for (const kx::HtmlMapRun& run : map.runs) {
        if (run.space || run.width <= 0)
            continue;
        int x = 0, y = 0;
        html.document_to_view(run.x + run.width, run.y, x, y);
        right = std::max(right, x + html.scroll_x());
    }
    lines = static_cast<int>(map.lines.size());
}

TEST_F(ReadingWorld, PlainTextIsWrappedToTheViewsWidthAndAgainWhenItChanges)
{
    std::string body;
    for (int i = 0; i < 12; i++)
        body += "The quick brown fox jumps over the lazy dog and keeps running far away " + std::to_string(i) + "\r\n";
    std::string paragraph;
    for (int i = 0; i < 40; i++)
        paragraph += "word" + std::to_string(i) + " ";
    body += paragraph + "\r\n";
    view.message_set(s8(("From: a@example.test\r\nTo: b@example.test\r\nSubject: Plain\r\n\r\n" + body).c_str()));
    ASSERT_EQ(view.open_tab(), EMAIL_TAB_TEXT);
    RoveVavaControl& v = view.text_view;
    int lines_wide = 0;
    for (int width : {780, 300, 180}) {
        view.rect_set(kx::Rect(0, 0, width, 560));
        view.layout();
        const int room = v.host().view().width();
        int right = 0, lines = 0;
        text_extent(v, right, lines);
        EXPECT_LE(right, room) << "a line runs past the right edge at " << width;
        if (width == 780)
            lines_wide = lines;
        else
            EXPECT_GT(lines, lines_wide) << "the text is wrapped again at " << width;
    }
}

} // namespace

namespace {

const char* const k_both_bodies = "From: Alice <alice@example.test>\r\n"
                                  "To: bob@example.net\r\n"
                                  "Subject: Both\r\n"
                                  "MIME-Version: 1.0\r\n"
                                  "Content-Type: multipart/mixed; boundary=\"mix\"\r\n\r\n"
                                  "--mix\r\nContent-Type: multipart/alternative; boundary=\"alt\"\r\n\r\n"
                                  "--alt\r\nContent-Type: text/plain\r\n\r\nHello Bob\r\n"
                                  "--alt\r\nContent-Type: text/html\r\n\r\n<p>Hello <b>Bob</b></p><img src=\"http://127.0.0.1:9/a.gif\">\r\n"
                                  "--alt--\r\n"
                                  "--mix\r\nContent-Type: application/pdf; name=\"plan.pdf\"\r\n"
                                  "Content-Disposition: attachment; filename=\"plan.pdf\"\r\n"
                                  "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQK\r\n"
                                  "--mix--\r\n";

kx::Point middle_of(const kx::Rect& r) { return kx::Point((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

TEST_F(ReadingWorld, TheTabsAndTheTrustButtonAnswerClicksAndKeys)
{
    view.message_set(s8(k_both_bodies));
    ASSERT_EQ(view.open_tab(), EMAIL_TAB_HTML);
    kx::Control* const views[5] = {&view.html_view, &view.text_view, &view.attachment_table, &view.mime_edit,
                                   &view.raw_html_edit};
    auto click = [&](kx::Point p) {
        window.controls_mouse_button(p.x, p.y, 0);
        window.controls_mouse_button(p.x, p.y, kx::MOUSE_RELEASE | kx::MOUSE_CLICK);
        (void)kx::messages_pump();
    };
    auto shows = [&](int tab) {
        for (int i = 0; i < 5; i++)
            if (views[i]->is_visible() != (i == tab))
                return false;
        return view.open_tab() == tab;
    };
    // A click on each tab opens it, in any order.
    for (int tab : {EMAIL_TAB_TEXT, EMAIL_TAB_ATTACHMENTS, EMAIL_TAB_MIME, EMAIL_TAB_RAW_HTML, EMAIL_TAB_HTML,
                    EMAIL_TAB_ATTACHMENTS}) {
        click(middle_of(view.drawer.folder_at(tab)->tab_rect));
        EXPECT_TRUE(shows(tab)) << "click on tab " << tab << " shows " << view.open_tab();
    }
    // The attachment list is there, with its row.
    EXPECT_EQ(view.attachment_table.row_count(), 1);
    EXPECT_GT(view.mime_edit.text_length_get(), 0) << "the MIME tab was filled when opened";

    // Ctrl+1..5 while a view of the message holds the focus.
    click(middle_of(view.drawer.folder_at(EMAIL_TAB_HTML)->tab_rect));
    ASSERT_TRUE(view.html_view.focus_set(true));
    const struct {
        uint32_t key;
        int tab;
    } keys[] = {{'2', EMAIL_TAB_TEXT}, {'3', EMAIL_TAB_ATTACHMENTS}, {'4', EMAIL_TAB_MIME},
                {'5', EMAIL_TAB_RAW_HTML}, {'1', EMAIL_TAB_HTML}};
    for (const auto& k : keys) {
        window.key_press(k.key, kx::KEY_MOD_CTRL);
        EXPECT_TRUE(shows(k.tab)) << "Ctrl+" << char(k.key) << " shows " << view.open_tab();
    }

    // F7 trusts the message; a click on the button does the same for the
    // next (another message: the trusted one stays trusted).
    ASSERT_TRUE(view.trust_button.is_visible());
    ASSERT_TRUE(view.html_view.focus_set(true));
    window.key_press(kx::KEY_F7, 0);
    (void)kx::messages_pump();
    EXPECT_FALSE(view.trust_button.is_visible()) << "F7";
    EXPECT_TRUE(view.html_view.host().content_trusted());
    view.message_set(s8(std::string(k_both_bodies) + "\r\n"));
    ASSERT_TRUE(view.trust_button.is_visible());
    click(middle_of(view.trust_button.outer_rect()));
    EXPECT_FALSE(view.trust_button.is_visible()) << "click";
    EXPECT_TRUE(view.html_view.host().content_trusted());
}

} // namespace

namespace {

// A 2 x 2 PNG: red, green / blue, white, in Base64.
const char* const k_png_2x2_base64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEklEQVR4nGP4z8DAAMIM/4EAAB/uBfsL2WiLAAAAAElFTkSuQmCC";

// A memory surface the view draws into (top-down rows of 0x00RRGGBB).
class PixelSurface {
public:
    PixelSurface(int width, int height) : width_(width), height_(height)
    {
        kx::PfBitmapInfoHeader header;
        header.width = width;
        header.height = -height;
        header.bit_count = 32;
        void* bits = nullptr;
        dc_ = kx::pf_create_compatible_dc(0);
        bitmap_ = kx::pf_create_dib_section(dc_, &header, kx::PF_DIB_RGB_COLORS, &bits);
        bits_ = static_cast<uint32_t*>(bits);
        old_ = kx::pf_select_object(dc_, bitmap_);
        for (int i = 0; bits_ && i < width * height; ++i)
            bits_[i] = 0xFFFFFF;
    }
    ~PixelSurface()
    {
        kx::pf_select_object(dc_, old_);
        kx::pf_delete_object(bitmap_);
        kx::pf_delete_dc(dc_);
    }
    PixelSurface(const PixelSurface&) = delete;
    PixelSurface& operator=(const PixelSurface&) = delete;
    kx::HDC dc() const { return dc_; }
    uint32_t pixel(int x, int y) const
    {
        return bits_ && x >= 0 && y >= 0 && x < width_ && y < height_ ? bits_[y * width_ + x] & 0xFFFFFF : 0;
    }

private:
    int width_, height_;
    kx::HDC dc_ = 0;
    kx::HGDIOBJ bitmap_ = 0, old_ = 0;
    uint32_t* bits_ = nullptr;
};

TEST_F(ReadingWorld, InlinePicturesByContentIdAreDrawnInPlaceFromTheWrittenFiles)
{
    view.temp_folder = test_world::temp_folder("viewer-cid-") + "/Temporary Attachments";
    // Content ids as mail programs write them: dotted hex with a host, a
    // plain word, bare hex; and one referenced by its Content-Location.
    const char* const ids[] = {"part1.06090408.01090707@example.com", "logo", "0123abcd", "Banner.PNG"};
    std::string m = "From: Alice <alice@example.test>\r\nTo: bob@example.net\r\nSubject: Pictures\r\n"
                    "MIME-Version: 1.0\r\n"
                    "Content-Type: multipart/related; boundary=\"rel\"\r\n\r\n"
                    "--rel\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
                    "<html><body style=\"margin:0\">"
                    "<img src=\"cid:part1.06090408.01090707@example.com\" width=20 height=20>"
                    "<img src=\"cid:logo\" width=20 height=20>"
                    "<img src=\"CID:0123ABCD\" width=20 height=20>"
                    "<img src=\"banner.png\" width=20 height=20>"
                    "</body></html>\r\n";
    for (int i = 0; i < 4; i++) {
        m += "--rel\r\nContent-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n";
        m += i < 3 ? std::string("Content-ID: <") + ids[i] + ">\r\n"
                   : std::string("Content-Location: ") + ids[i] + "\r\n";
        m += std::string("\r\n") + k_png_2x2_base64 + "\r\n";
    }
    m += "--rel--\r\n";
    view.message_set(s8(m.c_str()));
    ASSERT_EQ(view.open_tab(), EMAIL_TAB_HTML);
    // Every picture of the document names a file the view wrote.
    std::string html;
    ASSERT_TRUE(view.html_view.html_get(html));
    EXPECT_EQ(html.find("cid:"), std::string::npos) << html;
    EXPECT_EQ(html.find("CID:"), std::string::npos) << html;
    size_t at = 0;
    int named = 0;
    while ((at = html.find("src=\"file://", at)) != std::string::npos) {
        at += 12;
        const std::string path = html.substr(at, html.find('"', at) - at);
        EXPECT_EQ(path.rfind(view.temp_folder + "/", 0), 0u) << path;
        EXPECT_TRUE(std::ifstream(path).good()) << path;
        named++;
    }
    EXPECT_EQ(named, 4) << html << "\n" << view.shown.html;
    // And each is drawn where it stands: its top left quarter red, its
    // bottom right white.
    ASSERT_TRUE(view.html_view.wait_ready(5000));
    PixelSurface s(200, 40);
    view.html_view.draw_to(s.dc(), 0, 0, 200, 40);
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(ids[i]);
        EXPECT_EQ(s.pixel(20 * i + 2, 2), 0xFF0000u);
        EXPECT_EQ(s.pixel(20 * i + 3, 3), 0xFF0000u);
        EXPECT_EQ(s.pixel(20 * i + 14, 14), 0xFFFFFFu);
    }
}

} // namespace

namespace {

// A wide view shows a long line at most the line length wide (the base
// view's 80 characters), each line but the last as long as the words allow.
TEST_F(ReadingWorld, PlainTextStopsAtTheLineLengthInAWideView)
{
    std::string body;
    for (int w = 0; w < 60; w++)
        body += "abcde ";
    // Shown in a narrow view first: widened, the view wraps it anew.
    view.message_set(s8(("From: a@example.test\r\nTo: b@example.test\r\nSubject: Plain\r\n\r\n" + body + "\r\n").c_str()));
    view.rect_set(kx::Rect(0, 0, 300, 560));
    view.layout();
    window.rect_set(kx::Rect(0, 0, 1419, 599));
    view.rect_set(kx::Rect(0, 0, 1400, 560));
    view.layout();
    ASSERT_EQ(view.open_tab(), EMAIL_TAB_TEXT);
    RoveVavaControl& v = view.text_view;
    int right = 0, lines = 0;
    text_extent(v, right, lines);
    // 360 characters at 13 words (78 characters) a line: five lines, and
    // the empty one after the body's last line break.
    EXPECT_EQ(lines, 6) << view.shown.text_html;
    EXPECT_LT(right, v.host().view().width() * 3 / 4);
}

} // namespace
