// A program with one framework window ("Korvex combo drop test") near the
// bottom of the screen that holds an editable combobox with auto-complete
// ("edit", 25 fruit names) and a fixed drop-down list ("fixed", colours).
// Its log: "place TAG X Y" (the screen point over each field and over an
// empty part of the window, "away"), "window L T R B" (the client area on
// the screen), "ready"; then "open TAG 1|0" as a list opens and closes,
// "list TAG L T R B" (the open list on the screen) and "row TAG I X Y" (the
// screen point over its first rows) once it shows, and "text TAG VALUE
// sel=A-C" (the field as UTF-8 and its selection) after every change.

#include "controls/combo/kx_combobox.h"
#include "controls/kx_controls.h"
#include "tests/x11/program_start.h"

#include <algorithm>
#include <functional>
#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

constexpr int32_t k_edit_shown = 9001;
constexpr int32_t k_fixed_shown = 9002;

std::string rect_text(const Rect& r)
{
    return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
           std::to_string(r.bottom);
}

// Writes its field after auto-complete has had its turn on a typed key.
class TypedCombo : public ComboboxControl {
public:
    std::function<void()> typed;
    void character_typed(int32_t c, uint32_t modifiers) override
    {
        ComboboxControl::character_typed(c, modifiers);
        if (typed)
            typed();
    }
};

class ComboWindow : public WindowBase, public ComboboxWindowHooks {
public:
    TypedCombo edit;
    ComboboxControl fixed;

    const char* tag_of(const Control* c) const { return c == &edit ? "edit" : "fixed"; }

    void text_log(ComboboxControl& c)
    {
        int32_t a = 0, b = 0;
        const bool sel = c.selection_get(a, b);
        log_line(std::string("text ") + tag_of(&c) + " " + list_text_utf8(c.units_get()) +
                 " sel=" + (sel ? std::to_string(a) + "-" + std::to_string(b) : std::string("none")));
    }
    void combobox_list_shown(ComboboxControl* c, bool open) override
    {
        log_line(std::string("open ") + tag_of(c) + (open ? " 1" : " 0"));
        // The list shows after this notice: its place is written then.
        if (open)
            c->command_post(c == &edit ? k_edit_shown : k_fixed_shown, 0);
    }
    void combobox_changed(ComboboxControl* c, int32_t) override { text_log(*c); }
    void control_change_after(Control* c) override
    {
        if (c == &edit || c == &fixed)
            text_log(*static_cast<ComboboxControl*>(c));
    }
    void command(int32_t id) override
    {
        if (id == k_edit_shown || id == k_fixed_shown) {
            ComboboxControl& c = id == k_edit_shown ? edit : fixed;
            if (!c.list_is_open())
                return;
            Rect screen;
            c.list.client_rect_get(screen);
            log_line(std::string("list ") + tag_of(&c) + " " + rect_text(screen));
            for (int i = 0; i < std::min(4, c.count()); ++i) {
                const Rect r = c.list.entry_rect_get(i);
                const int x = (r.left + r.right) / 2 - c.list.outer_rect().left + screen.left;
                const int y = (r.top + r.bottom) / 2 - c.list.outer_rect().top + screen.top;
                log_line(std::string("row ") + tag_of(&c) + " " + std::to_string(i) + " " + std::to_string(x) + " " +
                         std::to_string(y));
            }
            return;
        }
        WindowBase::command(id);
    }
};

void place_log(const char* tag, Control& c)
{
    Rect r;
    c.client_rect_get(r);
    log_line(std::string("place ") + tag + " " + std::to_string((r.left + r.right) / 2) + " " +
             std::to_string((r.top + r.bottom) / 2));
}

int app_main(int argc, char** argv)
{
    if (!x11_program::start(true, "combo_drop: no X display"))
        return 2;
    x11_program::log_path() = argc >= 2 ? argv[1] : "";
    controls_register();
    ComboWindow window;
    window.title_w.append_cstr_w(u"Korvex combo drop test");
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    // Near the bottom of a 1080-row screen: an open list reaches past the
    // window and close to the screen's edge.
    window.rect_set(Rect(100, 880, 559, 1039));

    TypedCombo& e = window.edit;
    e.typed = [&window] { window.text_log(window.edit); };
    e.auto_complete = 1;
    e.combo_flags |= COMBO_AUTO_COMPLETE_OFFERED;
    for (const char* t : {"apple",  "apricot", "banana", "blackberry", "blueberry", "cherry",    "cranberry",
                          "date",   "fig",     "grape",  "guava",      "kiwi",      "lemon",     "lime",
                          "mango",  "melon",   "nectarine", "orange",  "papaya",    "peach",     "pear",
                          "plum",   "quince",  "raspberry", "strawberry"})
        e.entry_add(t, e.count(), nullptr, 0);
    ComboboxControl& f = window.fixed;
    f.construct_list();
    f.entry_add("Red", 1, nullptr, 0);
    f.entry_add("Green", 2, nullptr, 0);
    f.entry_add("Blue", 3, nullptr, 0);
    f.entry_add_wide(u"\u7d2b (purple)", 4, nullptr, 0);
    f.select(0);

    for (ComboboxControl* c : {static_cast<ComboboxControl*>(&e), &f}) {
        c->parent_set(&window);
        c->shown_set(true);
    }
    window.shown_set(true);
    window.activate();
    // As tall as the fields need at the display's resolution.
    const int h = std::max(24, std::max(e.min_height_get(220), f.min_height_get(200)));
    e.rect_set(Rect(10, 10, 229, 10 + h - 1));
    f.rect_set(Rect(240, 10, 439, 10 + h - 1));
    e.layout();
    f.layout();
    e.focus_set(true);

    place_log("edit", e);
    place_log("fixed", f);
    Rect client;
    e.client_rect_get(client);
    // Right of the editable field's list, below the fixed one's field.
    log_line("place away " + std::to_string(client.left + 300) + " " + std::to_string(client.top + 60));
    Rect whole = client;
    whole.offset_xy(-e.outer_rect().left, -e.outer_rect().top);
    whole.right = whole.left + window.client_width() - 1;
    whole.bottom = whole.top + window.client_height() - 1;
    log_line("window " + rect_text(whole));
    log_line("ready");
    const int code = x11_program::run(window);
    window.edit.window_detach();
    window.fixed.window_detach();
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
