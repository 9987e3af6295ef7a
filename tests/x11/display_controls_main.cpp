// A program with one framework window ("Korvex display controls") that
// shows the display controls: an outlined title, a captioned group with an
// icon holding a progress bar, a group too small for its items (it
// scrolls), a group that slides its items in when the key O is pressed,
// and an image control. It writes "place <name> x y" (the screen middle of
// a control), "ready", then "scrolled <offset>" for each scroll of the
// small group and "slid <top>" (the first item's top against the group's
// inner top) after each slide, as lines of the file the first argument
// names (none: the lines are dropped). The screenshots of it at 96 and
// 144 dpi: tests/look/look_shot.sh <program> "Korvex display controls"
// display_controls <folder>.

#include "controls/kx_controls.h"
#include "controls/kx_fancy_text.h"
#include "controls/kx_group_box.h"
#include "controls/kx_image_control.h"
#include "controls/kx_progress.h"
#include "draw/image/kx_dib.h"
#include "draw/kx_device_context.h"
#include "draw/kx_skin.h"
#include "tests/x11/program_start.h"
#include "window/kx_icon.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace kx;

using x11_program::log_line;

// A line of text that can take the focus, framed while it has it.
class Label : public Control {
public:
    explicit Label(const std::string& t) : text(t) {}
    std::string text;
    int min_height_get(int) override { return 22; }
    void focus_changed(bool) override { invalidate(); }
    void paint(DeviceContext& dc) override
    {
        const Rect r = outer_rect();
        dc.rect_fill(r, flag_test(CONTROL_FOCUSED) ? 0xF0D8C0 : 0xFFFFFF);
        if (!dc.font_push(font_get(), true))
            return;
        dc.background_mode_set(true);
        dc.text_color_set(0x202020);
        dc.text_out_a(r.left + 4, r.top + 2, text.c_str(), int(text.size()));
        dc.font_pop();
    }
};

class LoggedGroup : public GroupboxControl {
public:
    void scrollbar_changed(Control* sb, int value) override
    {
        GroupboxControl::scrollbar_changed(sb, value);
        log_line("scrolled " + std::to_string(scroll_offset));
    }
};

class PictureControl : public ImageControl {
public:
    DIB dib;
    DIB* picture_dib_get() override { return &dib; }
};

// A small sky-to-sea picture with a sun, so a screenshot shows scaling.
void picture_make(DIB& dib, int w, int h)
{
    dib.create(w, h, 24);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool sea = y > h * 2 / 3;
            const int dx = x - w * 3 / 4, dy = y - h / 4;
            const bool sun = dx * dx + dy * dy < (h / 8) * (h / 8);
            uint32_t c = sea ? color_pack_rgb(20, 60 + y % 20, 140) : color_pack_rgb(120 + y, 170 + y / 2, 240);
            if (sun)
                c = color_pack_rgb(255, 210, 40);
            dib.pixel_set(x, y, c);
        }
    }
}

// A round 32-bit icon with alpha.
void icon_make(Icon& icon)
{
    DIB d;
    d.create(32, 32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const int dx = x - 16, dy = y - 16;
            const bool in = dx * dx + dy * dy < 15 * 15;
            d.pixel_set(x, y, in ? 0xFF2080E0u : 0);
        }
    icon.dib_assign(d);
}

class DisplayWindow : public WindowBase {
public:
    LoggedGroup* sliding = nullptr;
    Control* slide_item = nullptr;
    bool on_key(uint32_t code, uint32_t) override
    {
        if ((code == 'O' || code == 'o') && sliding) {
            sliding->expand_animate(1, true, nullptr);
            log_line("slid " + std::to_string(slide_item->outer_rect().top - sliding->inner_rect().top));
            return true;
        }
        return false;
    }
};

void log_place(const char* name, Control& c)
{
    Rect r;
    c.client_rect_get(r);
    log_line(std::string("place ") + name + " " + std::to_string((r.left + r.right) / 2) + " " +
             std::to_string((r.top + r.bottom) / 2));
}

int app_main(int argc, char** argv)
{
    if (!x11_program::start(true, "display_controls: no X display"))
        return 2;
    x11_program::log_path() = argc >= 2 ? argv[1] : "/dev/null";
    controls_register();
    DisplayWindow window;
    window.title_w.append_cstr_w(u"Korvex display controls");
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    window.rect_set(Rect(60, 60, 699, 579));
    window.shown_set(true);
    window.activate();

    const int line = window.default_text_row_height();
    int y = 10;

    FancyTextControl title;
    title.fancy_align = 97;
    title.text_set("Ostrel display controls");
    title.parent_set(&window);
    title.rect_set(Rect(10, y, 619, y + title.min_height_get(600) + 3));
    title.shown_set(true);
    y = title.outer_rect().bottom + 8;

    Icon icon;
    icon_make(icon);
    LoggedGroup connection;
    connection.caption_icon = &icon;
    connection.caption_set("Connection");
    connection.parent_set(&window);
    Label server("Server: mail.example.com");
    ProgressBarControl progress;
    progress.fraction_set(0.62);
    progress.marks.add(0.25);
    progress.marks.add(0.5);
    progress.marks.add(0.75);
    connection.items_add_va({{&server, LAYOUT_NEW_ROW}, {&progress, LAYOUT_NEW_ROW}, {nullptr, 0}});
    connection.rect_set(Rect(10, y, 309, y + connection.min_height_get(300) - 1));
    connection.shown_set(true);

    PictureControl picture;
    picture_make(picture.dib, 160, 100);
    picture.parent_set(&window);
    picture.height_set(connection.outer_rect().bottom - y + 1);
    picture.image_align = 97;
    picture.rect_set(Rect(320, y, 619, connection.outer_rect().bottom));
    picture.shown_set(true);
    y = connection.outer_rect().bottom + 8;

    LoggedGroup folders;
    folders.caption_set("Folders (scrolls)");
    folders.parent_set(&window);
    std::vector<Label*> names;
    for (int i = 1; i <= 12; ++i) {
        names.push_back(new Label("Folder " + std::to_string(i)));
        folders.item_add(names.back(), LAYOUT_NEW_ROW);
    }
    folders.rect_set(Rect(10, y, 309, y + 5 * line + 40));
    folders.shown_set(true);

    LoggedGroup details;
    details.caption_set("Details (O slides in)");
    details.parent_set(&window);
    Label a("Received: today"), b("Size: 12,345 bytes");
    details.items_add_va({{&a, LAYOUT_NEW_ROW}, {&b, LAYOUT_NEW_ROW}, {nullptr, 0}});
    details.rect_set(Rect(320, y, 619, folders.outer_rect().bottom));
    details.shown_set(true);
    window.sliding = &details;
    window.slide_item = &a;

    log_place("folders", folders);
    log_place("details", details);
    log_line("ready");
    const int code = x11_program::run(window);
    folders.items_delete();
    for (Control* c : std::initializer_list<Control*>{&title, &connection, &picture, &folders, &details})
        c->window_detach();
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
