// A settings form with a colour field and a "fontspec" face combo, built
// from a description ("Korvex pickers test"), for the colour picker and
// the font picker walked as a user would: pickers LOG.
// Its log: "place colour X Y" (the colour field's button) and "place face
// X Y" (the face combo's browse button), "ready"; while a colour picker is
// open, "picker open", then its places ("place map X Y" the map's top-left
// corner and "map W H" its size, "place swatch X Y" a point inside the
// swatch's frame, "place html X Y", "place accept X Y"), "picker live"
// once presses on it count, and "picker RRGGBB" whenever its colour
// changes; "picker closed" when it goes; "place fontaccept X Y" (the font
// picker's Accept button) when the font picker opens. "colour RRGGBB" and "face TEXT"
// whenever the form's fields change; when the form ends, "result R".

#include "controls/kx_controls.h"
#include "controls/pickers/kx_color_edit.h"
#include "dialogs/kx_color_picker.h"
#include "dialogs/kx_dialog_window.h"
#include "dialogs/kx_font_picker.h"
#include "dialogs/kx_prompt_windows.h"
#include "platform/time/pf_time.h"
#include "tests/x11/program_start.h"

#include <cstdio>
#include <string>

namespace {

using namespace kx;
using x11_program::log_line;

constexpr uint32_t k_watch_timer = 9201;

constexpr const char* k_form = "text { text='Highlight colour:'; widthgroup=1 }; "
                               "color { samerow; name='colour'; color='000000'; widthgroup=2 }; "
                               "text { text='Message font:'; widthgroup=1 }; "
                               "combo { samerow; fontspec='truetype'; name='face'; text='DejaVu Sans'; "
                               "widthgroup=2 }";

std::string rgb_of(uint32_t colour)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X%02X%02X", colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    return buf;
}

std::string point_of(const Rect& r)
{
    return std::to_string((r.left + r.right) / 2) + " " + std::to_string((r.top + r.bottom) / 2);
}

Rect screen_rect(Control& c)
{
    Rect r;
    c.client_rect_get(r);
    return r;
}

// The font picker's Accept button, once its loop is about to run.
void font_picker_shown(WindowBase& window)
{
    if (auto* f = dynamic_cast<FontPickerWindow*>(&window))
        log_line("place fontaccept " + point_of(screen_rect(f->accept)));
}

class PickersForm : public DialogWindow {
public:
    ColorPickerWindow* seen = nullptr;
    bool live = false;
    uint32_t picker_colour = 0xFFFFFFFF;
    std::string colour_logged = "-", face_logged = "-";

    ColorEditControl* colour_field() { return dynamic_cast<ColorEditControl*>(form.control_find("colour")); }
    FontComboboxControl* face_field() { return dynamic_cast<FontComboboxControl*>(form.control_find("face")); }

    void before_run() override
    {
        if (ColorEditControl* c = colour_field())
            log_line("place colour " + point_of(screen_rect(c->button)));
        if (FontComboboxControl* f = face_field(); f && f->browse_button)
            log_line("place face " + point_of(screen_rect(*f->browse_button)));
        fields_log();
        timer_set(20, k_watch_timer);
        log_line("ready");
    }
    void fields_log()
    {
        if (ColorEditControl* c = colour_field()) {
            const std::string v = rgb_of(c->color);
            if (v != colour_logged)
                log_line("colour " + (colour_logged = v));
        }
        if (FontComboboxControl* f = face_field()) {
            String t;
            f->text_get(t);
            const std::string v(t.data ? t.data : "", size_t(std::max(0, t.length)));
            if (v != face_logged)
                log_line("face " + (face_logged = v));
        }
    }
    void picker_log(ColorPickerWindow& p)
    {
        if (&p != seen) {
            seen = &p;
            live = false;
            picker_colour = 0xFFFFFFFF;
            log_line("picker open");
            const Rect map = screen_rect(*color_map_control());
            log_line("place map " + std::to_string(map.left) + " " + std::to_string(map.top));
            log_line("map " + std::to_string(map.right - map.left + 1) + " " +
                     std::to_string(map.bottom - map.top + 1));
            // Inside the frame, clear of the centred caption.
            const Rect swatch = screen_rect(p.preview);
            log_line("place swatch " + std::to_string(swatch.left + 4) + " " + std::to_string(swatch.top + 4));
            log_line("place html " + point_of(screen_rect(p.html)));
            log_line("place accept " + point_of(screen_rect(p.accept)));
        }
        if (!live && pf_tick_count() - p.open_tick > COLOR_PICKER_PRESS_DELAY_MS) {
            live = true;
            log_line("picker live");
        }
        if (p.color != picker_colour)
            log_line("picker " + rgb_of(picker_colour = p.color));
    }
    void on_timer(int32_t id) override
    {
        if (id != k_watch_timer)
            return DialogWindow::on_timer(id);
        ColorMapControl* map = color_map_control();
        if (map && map->picker && map->picker->hwnd)
            picker_log(*map->picker);
        else if (seen) {
            seen = nullptr;
            log_line("picker closed");
        }
        fields_log();
    }
};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 2, "pickers: usage: pickers LOG"))
        return 2;
    x11_program::log_path() = argv[1];
    controls_register();
    dialog_windows_install();
    (void)prompt_shown_hook_set(font_picker_shown);
    PickersForm d;
    String error;
    if (!d.description_parse(k_form, nullptr, &error)) {
        log_line("error " + std::string(error.data ? error.data : ""));
        return 3;
    }
    d.standard_buttons_add(FORM_BUTTONS_OK_DEFAULT);
    d.size_request_set(60, 10);
    const int32_t result = d.run(nullptr, "Korvex pickers test");
    d.fields_log();
    log_line("result " + std::to_string(result));
    return result + 10;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
