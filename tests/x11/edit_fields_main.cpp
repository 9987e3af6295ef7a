// A program with one framework window ("Korvex edit fields test") holding
// the kinds of editbox a form shows: a title (a text control), a number
// field with spin buttons, a date field with its calendar button, a field
// with a number in its text, a password field and a multi-line UTF-16 field
// with a caption band, a menu button, a clear and a copy button. Arguments:
// a log file and the kind of texts ("plain", "long", "chinese" or
// "arabic"). Each line of the log: "place <tag> <x> <y> <line>" (the screen
// point of a field's text start and its line height), "button <tag> <n>
// <x> <y>" (the screen centre of a feature button), and after every change
// "<tag> units=<hex,...>" (a password field writes only "length=<n>" and
// the characters its layout draws, "drawn=<hex,...>"); "released N" once
// the window has handled the release of mouse button N (0 the left).

#include "controls/edit/kx_editbox.h"
#include "controls/kx_button.h"
#include "controls/kx_controls.h"
#include "controls/kx_text_control.h"
#include "tests/x11/program_start.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

constexpr int FIELDS = 5;
Editbox* g_fields[FIELDS] = {};
const char* const g_tags[FIELDS] = {"spin", "date", "count", "pass", "multi"};

const char* tag_of(Control* c)
{
    for (int i = 0; i < FIELDS; ++i)
        if (g_fields[i] == c)
            return g_tags[i];
    return nullptr;
}

std::string hex_of(const std::u16string& u)
{
    std::string out;
    for (char16_t c : u) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%x", unsigned(c));
        if (!out.empty())
            out.push_back(',');
        out.append(hex);
    }
    return out;
}

void log_state(Control* c)
{
    const char* tag = tag_of(c);
    if (!tag)
        return;
    auto* e = static_cast<Editbox*>(c);
    std::string line = tag;
    if (e->password()) {
        // What the field draws: the layout's characters as it measures and
        // paints them.
        std::u16string drawn;
        for (int32_t i = 0; i < e->length(); ++i)
            drawn.push_back(e->layout_text.password ? u'*' : char16_t(e->unit_at(i)));
        line += " length=" + std::to_string(e->length()) + " drawn=" + hex_of(drawn);
    } else {
        line += " units=" + hex_of(e->units_get());
    }
    log_line(line);
}

class FieldsWindow : public WindowBase {
public:
    void control_change_after(Control* c) override { log_state(c); }
    void mouse_button(int32_t button, bool down, WPARAM wparam, LPARAM lparam) override
    {
        WindowBase::mouse_button(button, down, wparam, lparam);
        if (!down)
            log_line("released " + std::to_string(button));
    }
};

struct Texts {
    const char16_t* title;
    const char* caption; // the band's text is 8-bit
    const char16_t* notes;
};

Texts texts_of(const char* kind)
{
    if (std::strcmp(kind, "long") == 0)
        return {u"Edit fields of a form whose title is far longer than the window is wide, so it wraps",
                "Notes kept with the message, a caption longer than the field is wide",
                u"A line of notes that runs on and on past the right edge of the field without a break in "
                u"it\nsecond line\nthird line\nfourth line\nfifth line\nsixth line\nseventh line"};
    if (std::strcmp(kind, "chinese") == 0)
        return {u"\u7f16\u8f91\u5b57\u6bb5\u6d4b\u8bd5", "Notes",
                u"\u8fd9\u662f\u4e00\u6bb5\u4e2d\u6587\u5907\u6ce8\u3002\n\u7b2c\u4e8c\u884c\u6587\u5b57\u3002"};
    if (std::strcmp(kind, "arabic") == 0)
        return {u"\u062d\u0642\u0648\u0644 \u0627\u0644\u062a\u062d\u0631\u064a\u0631", "Notes",
                u"\u0647\u0630\u0647 \u0645\u0644\u0627\u062d\u0638\u0629 \u0628\u0627\u0644\u0639\u0631\u0628\u064a\u0629.\n"
                u"\u0633\u0637\u0631 \u062b\u0627\u0646."};
    return {u"Edit fields", "Notes", u"Some notes\non two lines"};
}

// A client rectangle of the window on the screen.
Rect screen_of(WindowBase& w, const Rect& r)
{
    Rect c = r;
    w.rect_client_to_screen(c);
    return c;
}

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 2, "edit_fields: no X display or no log file"))
        return 2;
    x11_program::log_path() = argv[1];
    const Texts texts = texts_of(argc >= 3 ? argv[2] : "plain");
    controls_register();
    FieldsWindow window;
    window.title_w.append_cstr_w(u"Korvex edit fields test");
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    // 520 by 600 at 96 dpi, larger with the screen's dpi.
    window.rect_set(Rect(100, 100, 100 + window.y_scale(520) - 1, 100 + window.y_scale(600) - 1));
    window.shown_set(true);
    window.activate();

    // Places in 96-dpi units, scaled to the window's pixels.
    const auto place = [&](Control& c, int l, int t, int r, int b) {
        c.parent_set(&window);
        c.rect_set_device(l, t, r, b);
        c.shown_set(true);
    };

    TextControl title;
    title.title_style_set();
    title.text_set_w(texts.title);
    // The title as tall as its text and margins want.
    place(title, 10, 4, 479, 55);
    const int title_h = title.min_height_get(title.outer_rect().right - title.outer_rect().left + 1) +
                        title.layout_text.margins.height_px(title.layout_text.dc);
    title.rect_set(Rect(title.outer_rect().left, title.outer_rect().top, title.outer_rect().right,
                        title.outer_rect().top + title_h - 1));

    Editbox spin, date, count, pass, multi;
    g_fields[0] = &spin;
    g_fields[1] = &date;
    g_fields[2] = &count;
    g_fields[3] = &pass;
    g_fields[4] = &multi;

    spin.spin_buttons_add();
    spin.range_set(0, 1000);
    spin.text_set("5");
    date.value_kind = EDIT_VALUE_DATE;
    date.calendar_button_add();
    date.text_set("12/31/19");
    count.text_set("Invoice 99");
    pass.password_set();
    multi.wide_set();
    multi.multiline_set(true);
    multi.caption.text_set(texts.caption);
    multi.button_placement = 1;
    multi.menu_button_add_first();
    multi.clear_button_add();
    multi.copy_button_add(1);
    multi.text_set_w(texts.notes);

    int top = 6 + title_h * 96 / std::max(1, window.y_scale(96));
    for (int i = 0; i < 4; ++i) {
        place(*g_fields[i], 10, top, 259, top + 27);
        top += 36;
    }
    place(multi, 10, top, 479, top + 249);

    for (int i = 0; i < FIELDS; ++i) {
        Editbox* e = g_fields[i];
        const Rect t = screen_of(window, e->text_rect);
        log_line("place " + std::string(g_tags[i]) + " " + std::to_string(t.left) + " " + std::to_string(t.top) +
                 " " + std::to_string(e->layout_text.line_height()));
        for (int32_t n = 0; n < e->feature_buttons.count; ++n) {
            const Rect b = screen_of(window, e->feature_button_get(n)->outer_rect());
            log_line("button " + std::string(g_tags[i]) + " " + std::to_string(n) + " " +
                     std::to_string((b.left + b.right) / 2) + " " + std::to_string((b.top + b.bottom) / 2));
        }
        log_state(e);
    }
    log_line("ready");
    const int code = x11_program::run(window);
    title.window_detach();
    for (Editbox* e : g_fields)
        e->window_detach();
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
