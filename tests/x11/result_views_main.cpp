// A program with one framework window ("Korvex result views") that shows
// the small display controls together: three result banners (yellow,
// green, red; the last one multi-line), a clipboard data view of the
// banners' bytes, a row of surface swatches and an animated image whose
// three frames are built in memory. The second argument picks the banner
// texts: plain (default), long, chinese or arabic. It writes "ready" as a
// line of the file the first argument names (none: dropped). Screenshots
// of it at 96 and 144 dpi: tests/look/result_views_look.sh <program>.

#include "controls/kx_animated_image.h"
#include "controls/kx_clip_view.h"
#include "controls/kx_controls.h"
#include "controls/kx_result_banner.h"
#include "controls/kx_swatch.h"
#include "draw/image/kx_dib.h"
#include "tests/x11/program_start.h"

#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

// Starts the display, builds one window and fills it from top to bottom, with a running y
// coordinate carrying each row's end to the next. Texts flow from the second argument through
// texts_for into the banners, while the clipboard bytes, gradients and frames are generated in
// place. The controls are locals of app_main, so they live through the event loop and are detached
// from the window once it ends. Exit code 2 means the display did not start, 3 that the window
// style was refused; otherwise the loop's own code is returned.
struct Texts {
    const char16_t* pending;
    const char16_t* clean;
    const char16_t* verdict;
};

// An unknown kind falls through to the plain texts instead of failing. The pointers refer to
// string literals, so they stay valid after the return.
Texts texts_for(const std::string& kind)
{
    if (kind == "long")
        return {u"Checking the message against every rule of the filter, one after another",
                u"Clean: no rule of the filter matched this message, which stays in the inbox",
                u"Result: Spam\r\nScore: 87 (the sender is on the block list, the links point elsewhere)"};
    if (kind == "chinese")
        return {u"正在检查", u"干净的邮件", u"结果: 垃圾邮件\r\n分数: 87"};
    if (kind == "arabic")
        return {u"جارٍ الفحص", u"رسالة نظيفة", u"النتيجة: بريد مزعج\r\nالنقاط: 87"};
    return {u"Checking", u"Clean", u"Result: Spam\r\nScore: 87"};
}

// Fills the picture with one colour and draws a white disc whose centre moves 16 pixels per step:
// dot 0, 1 and 2 put it at x = 8, 24 and 40. The strict test against 36 lets it reach 5 pixels
// either side of the centre.
DIB frame_picture(uint32_t colour, int dot)
{
    DIB d;
    d.create(48, 32, 24);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x) {
            const int dx = x - (8 + dot * 16), dy = y - 16;
            d.pixel_set(x, y, dx * dx + dy * dy < 36 ? 0xFFFFFF : colour);
        }
    return d;
}

int app_main(int argc, char** argv)
{
    if (!x11_program::start(true, "result_views: no X display"))
        return 2;
    x11_program::log_path() = argc >= 2 ? argv[1] : "/dev/null";
    const Texts t = texts_for(argc >= 3 ? argv[2] : "plain");
    controls_register();
    WindowBase window;
    window.title_w.append_cstr_w(u"Korvex result views");
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    window.rect_set(Rect(60, 60, 699, 619));
    window.shown_set(true);
    window.activate();
    const int width = 620;
    int y = 10;

    ResultBannerControl pending, clean, verdict;
    clean.green_set();
    verdict.red_set();
    verdict.multiline_set();
    pending.text_set_w(t.pending);
    clean.text_set_w(t.clean);
    verdict.text_set_w(t.verdict);
    const int line = window.default_text_row_height();
    for (ResultBannerControl* b : {&pending, &clean, &verdict}) {
        b->parent_set(&window);
        // The verdict holds a line break, so it gets twice the height. Rectangles name their last
        // pixel, hence the -1: with line = 16 the first banner covers y 10 to 41 and the next
        // starts at 48.
        const int h = b == &verdict ? 4 * line : 2 * line;
        b->rect_set(Rect(10, y, 10 + width - 1, y + h - 1));
        b->shown_set(true);
        y += h + 6;
    }

    ClipboardViewControl view;
    view.parent_set(&window);
    view.rect_set(Rect(10, y, 10 + width - 1, y + 8 * line));
    view.shown_set(true);
    String bytes;
    bytes.append_cstr("Korvex clipboard view\r\n");
    for (int i = 0; i < 256; ++i) {
        // Zero is among the 256 values, so each byte is appended with an explicit length; a C
        // string append would lose it.
        const char c = char(i);
        bytes.append_bytes(&c, 1);
    }
    view.data_set_string(bytes);
    // Read back from the view, so the next row follows its actual bottom edge.
    y = view.outer_rect().bottom + 8;

    SurfaceControl swatches[4];
    const uint32_t colours[4][2] = {{0x3080E0, 0x1040A0}, {0x40A040, 0x206020}, {0xC0C0C0, 0x606060},
                                    {0x2020C0, 0x101060}};
    for (int i = 0; i < 4; ++i) {
        Surface s;
        s.gradient4_set(Color(colours[i][0]), Color(colours[i][1]), Color(colours[i][0]), Color(colours[i][1]));
        swatches[i].surface_set(s);
        swatches[i].fixed_height = 2 * line;
        swatches[i].parent_set(&window);
        // Swatches are 90 wide at a pitch of 100, so the last ends at x = 399, clear of the image
        // at 420.
        swatches[i].rect_set(Rect(10 + i * 100, y, 10 + i * 100 + 89, y + 2 * line - 1));
        swatches[i].shown_set(true);
    }

    AnimatedImageControl anim;
    AnimatedPicture p;
    p.picture = frame_picture(0x804020, 0);
    for (int i = 0; i < 3; ++i) {
        BitmapAnimatedFrame f;
        f.display_ms = 300;
        f.image = frame_picture(0x804020, i);
        p.frames.push_back(std::move(f));
    }
    anim.image_set(std::move(p));
    anim.parent_set(&window);
    anim.rect_set(Rect(420, y, 10 + width - 1, y + 2 * line - 1));
    anim.shown_set(true);

    log_line("ready");
    const int code = x11_program::run(window);
    // Any control added to the window above belongs in this list too.
    for (Control* c : std::initializer_list<Control*>{&pending, &clean, &verdict, &view, &swatches[0], &swatches[1],
                                                      &swatches[2], &swatches[3], &anim})
        c->window_detach();
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
