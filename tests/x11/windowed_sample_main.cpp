// A program with one dialog ("Korvex windowed sample") that shows a whole
// sample window inside a windowed control: the sample's caption and frame
// drawn by the framework, a button, a line of text and a blue box. The key
// H hides the windowed control and shows it again; M shows a message
// against the introduction's text. It writes "place box x
// y" (the box's middle on the screen), "embedded 1" or "embedded 0"
// (whether the sample's native window exists) after each change, and
// "ready", as lines of the file the first argument names (none: the lines
// are dropped). The screenshots of it at 96 and 144 dpi:
// tests/look/look_shot.sh <program> "Korvex windowed sample" windowed_sample
// <folder>.

#include "controls/kx_button.h"
#include "controls/kx_controls.h"
#include "controls/kx_text_control.h"
#include "controls/kx_windowed_control.h"
#include "controls/windows/kx_message_window.h"
#include "draw/kx_device_context.h"
#include "tests/x11/program_start.h"

#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

constexpr uint32_t k_box_colour = 0xCC6633; // 0x3366CC on the screen (BGR)

class ColourBox : public Control {
public:
    void paint(DeviceContext& dc) override { dc.rect_fill(outer_rect(), k_box_colour); }
};

// The sample window's contents, made again each time it is shown.
class Sample : public WindowedControl {
public:
    ButtonControl button;
    TextControl text;
    ColourBox box;
    void embedded_create(WindowBase& w) override
    {
        // Lengths in rows of text, so that the sample grows with the
        // screen's DPI as its fonts do.
        const int line = w.default_text_row_height();
        const int gap = line / 2;
        text.text_set("A sample window with its own controls");
        text.parent_set(&w);
        text.rect_set(Rect(gap, gap, gap + 16 * line, gap + line));
        text.shown_set(true);
        button.text_set("Sample `button");
        button.parent_set(&w);
        button.rect_set(Rect(gap, 2 * gap + line, gap + 7 * line, 2 * gap + 2 * line + gap / 2));
        button.shown_set(true);
        box.parent_set(&w);
        box.rect_set(Rect(2 * gap + 7 * line, 2 * gap + line, 2 * gap + 13 * line, 2 * gap + 4 * line));
        box.shown_set(true);
    }
};

void log_box(Sample& sample)
{
    WindowBase& e = sample.embedded_get();
    if (!e.hwnd)
        return;
    Rect r;
    sample.box.client_rect_get(r);
    log_line("place box " + std::to_string((r.left + r.right) / 2) + " " + std::to_string((r.top + r.bottom) / 2));
}

class Dialog : public WindowBase {
public:
    Sample* sample = nullptr;
    Control* intro = nullptr;
    bool on_key(uint32_t code, uint32_t) override
    {
        // M points the introduction out with a message against it.
        if ((code == 'M' || code == 'm') && intro) {
            log_line("message");
            control_message_show_a(intro, "This text is only an example of a wrong entry.", nullptr);
            log_line("message answered");
            return true;
        }
        if ((code == 'H' || code == 'h') && sample) {
            sample->shown_set(!sample->is_visible());
            log_line(std::string("embedded ") + (sample->embedded_get().hwnd ? "1" : "0"));
            log_box(*sample);
            return true;
        }
        return false;
    }
};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(true, "windowed_sample: no X display"))
        return 2;
    x11_program::log_path() = argc >= 2 ? argv[1] : "/dev/null";
    controls_register();
    message_windows_install();
    Dialog dialog;
    dialog.title_w.append_cstr_w(u"Korvex windowed sample");
    if (!dialog.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    // Lengths in rows of text, as in the sample.
    const int line = dialog.default_text_row_height();
    const int gap = line / 2;
    dialog.rect_set(Rect(60, 60, 60 + 36 * line, 60 + 19 * line));
    dialog.shown_set(true);
    dialog.activate();

    TextControl intro;
    intro.text_set("The window below is a sample window inside this dialog (H hides and shows it):");
    intro.parent_set(&dialog);
    intro.rect_set(Rect(gap, gap, 34 * line, gap + line));
    intro.shown_set(true);
    dialog.intro = &intro;

    Sample sample;
    dialog.sample = &sample;
    // A whole window: caption and frame drawn by the framework.
    sample.native_style = WINDOW_STYLE_CHILD | WINDOW_STYLE_CAPTION | WINDOW_STYLE_BORDER;
    sample.embedded_get().frame_mode = 1;
    sample.embedded_get().title_w.append_cstr_w(u"Sample window");
    sample.parent_set(&dialog);
    sample.rect_set(Rect(3 * gap, 3 * gap + line, 33 * line, 3 * gap + 15 * line));
    sample.shown_set(true);

    log_line(std::string("embedded ") + (sample.embedded_get().hwnd ? "1" : "0"));
    log_box(sample);
    log_line("ready");
    const int code = x11_program::run(dialog);
    sample.window_detach();
    intro.window_detach();
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
