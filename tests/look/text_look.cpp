// Looking at laid-out text: a window on a real display with a TextLayout
// block (a long wrapped paragraph with an ordinary selection, lines in CJK,
// Arabic, Hebrew and emoji, an Arabic line with a selection and a block
// selection over the script lines) beside an HtmlView of a small mail (a
// heading, a long unbroken word, a table, a list, CJK, right-to-left Arabic
// and emoji), at the display's resolution (Xft.dpi). text_look.sh runs it
// under Xvfb at 96 and 144 dpi and takes screenshots; nothing here checks
// pixels (the text layout and HTML view tests do).

#include <string>

#include "draw/browser/kx_html_view.h"
#include "draw/kx_device_context.h"
#include "draw/kx_text_layout.h"
#include "platform/gdi/pf_gdi.h"
#include "tests/look/look_window.h"

namespace kx {
namespace {

int g_scale = 2; // twice the scale of the display to 96 dpi

int px(int n) { return n * g_scale / 2; }

// Both halves are this wide at 96 dpi, the window this high.
const int kColumn = 420;
const int kHeight = 640;

HtmlView* g_view = nullptr;

const char16_t* kParagraph =
    u"Dear team, this paragraph is long enough to wrap over several lines of the layout, so that the "
    u"breaking at spaces, the line height and the right edge can all be seen at once. It carries "
    u"punctuation (commas, semicolons; quotes \u201Clike these\u201D), digits 0123456789, accented "
    u"letters such as \u00E9t\u00E9, na\u00EFve, \u00FCber and \u0141\u00F3d\u017A, and a few longer "
    u"words like internationalisation and counterrevolutionaries near the end of a line, where a "
    u"careless breaker would clip them. The selection below starts in the first line and ends several "
    u"lines further on, so that its first, middle and last rectangles all show. Regards, Ostrel.";

const char16_t* kScripts =
    u"CJK: \u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8\u3002\u4E2D\u6587\u6587\u672C\u6D4B\u8BD5\u3002\n"
    u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 \u0647\u0630\u0627 \u0646\u0635 "
    u"\u0639\u0631\u0628\u064A (Arabic)\n"
    u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD \u05D6\u05D4 \u05D8\u05E7\u05E1\u05D8 abc 123\n"
    u"Emoji: \U0001F600 \U0001F389 \U0001F44D\U0001F3FD \U0001F1EB\U0001F1F7 "
    u"\U0001F468\u200D\U0001F469\u200D\U0001F467 end";

const char16_t* kArabic = u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 "
                          u"\u0647\u0630\u0627 \u0646\u0635";

const char* kMail = R"(<html><head><title>Look</title></head><body>
<h1>Quarterly figures</h1>
<p>Hello all, the figures are below. The file is named
Supercalifragilisticexpialidocious_quarterly_report_final_v2_really_final.pdf and it is attached.</p>
<table border="1" cellpadding="4">
<tr><th>Region</th><th>Sales</th><th>Change</th></tr>
<tr><td>North</td><td>1,204</td><td>+4 %</td></tr>
<tr><td>South</td><td>987</td><td>&minus;2 %</td></tr>
</table>
<ul><li>First point</li><li>Second point, a little longer</li><li>Third</li></ul>
<p>&#x65E5;&#x672C;&#x8A9E;&#x306E;&#x30C6;&#x30AD;&#x30B9;&#x30C8;&#x3002;&#x4E2D;&#x6587;&#x3002;</p>
<p dir="rtl">&#x645;&#x631;&#x62D;&#x628;&#x627; &#x628;&#x627;&#x644;&#x639;&#x627;&#x644;&#x645; &#x647;&#x630;&#x627; &#x646;&#x635;</p>
<p>Thanks &#x1F44D;&#x1F3FD; &#x1F600; &#x1F389;</p>
</body></html>)";

void text_setup(TextLayout& t, DeviceContext& dc, const char16_t* text, int width)
{
    t.char_size = 2;
    t.font_face_set("Liberation Sans");
    t.font_size_set(11);
    t.dc_set(&dc);
    t.width_set(width);
    t.text_set_w(text);
}

void paint(DeviceContext& dc, const Rect& client)
{
    dc.rect_fill(client, 0xFFFFFF);
    const int x = px(8);
    const int width = px(kColumn - 16);
    int y = px(8);

    TextLayout paragraph;
    text_setup(paragraph, dc, kParagraph, width);
    paragraph.selection_set(40, 260, -1, -1);
    paragraph.draw(&dc, x, y);
    y += paragraph.lines_height_total() + px(12);

    TextLayout scripts;
    text_setup(scripts, dc, kScripts, width);
    // A block from the middle of the first line down into the last.
    const int lh = scripts.line_height();
    scripts.block_selection_set(Point(px(60), lh / 2), Point(px(160), 3 * lh + lh / 2));
    scripts.draw(&dc, x, y);
    y += scripts.lines_height_total() + px(12);

    // A right-to-left line plain, then with its two middle words selected:
    // the words should stay where they are.
    TextLayout arabic;
    text_setup(arabic, dc, kArabic, width);
    arabic.draw(&dc, x, y);
    y += arabic.lines_height_total() + px(4);
    arabic.selection_set(6, 16, -1, -1);
    arabic.draw(&dc, x, y);

    if (g_view) {
        const int hx = px(kColumn);
        const int hw = px(kColumn - 8);
        g_view->layout(hw);
        PfRect clip;
        clip.left = hx;
        clip.top = px(8);
        clip.right = hx + hw;
        clip.bottom = client.bottom + 1;
        g_view->draw(dc.hdc_get(), hx, px(8), clip);
    }
}

} // namespace
} // namespace kx

int main()
{
    using namespace kx;
    if (!look::display_open("text_look"))
        return 1;
    g_scale = 2 * measure_dc_get().dpi_y() / 96;
    HtmlView view;
    view.load(kMail);
    g_view = &view;
    HWND hwnd = look::window_make(u"TextLook", u"Text layout and HTML", 2 * px(kColumn), px(kHeight), paint);
    const int result = look::run(hwnd);
    g_view = nullptr;
    return result;
}
