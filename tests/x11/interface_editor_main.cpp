// The interface editor on a real display, opened from the "&Interface"
// menu of a plain framework window (the framework command hook installed
// as the client installs it). Argument: the log file. The program logs
//   ready                      the test window is up;
//   shown <title>              a stock window (the editor, the export's
//                              list, a file picker) is up, with the points
//                              it offers as "place <name> X Y" before it;
//   box <title>                a message window is up;
//   selected <element>         the editor's selected skin element changed;
//   font <points>              the control font when the editor opened;
//   checked <rows>             the rows checked in a list of choices
//                              (its first row's place is "row0");
//   combo <height>             the first preview's combobox got a new
//                              height (the previews follow the font);
//   sample <l t r b> <l t r b> the element sample's outer and inner
//                              rectangles on the screen changed;
//   setting <key>              the test window heard a setting change;
//   painted <n>                the test window painted again after one;
//   picker path <text>         a settled file picker's path field;
//   picker files <a|b|...>     the files it lists;
//   pane <name> L T R B        a preview pane's window on the screen,
//                              with "place <name>_caption X Y" and
//                              "place <name>_menu X Y" (once the editor
//                              is shown);
//   menu open, menu closed     a popup menu opened or closed;
//   closed surface editor      the surface editor went;
//   place edit X Y             the element list's Edit button;
//   closed                     the editor is gone.
// GUI thread only.

#include "controls/kx_controls.h"
#include "controls/windows/kx_balloon.h"
#include "controls/windows/kx_menu_window.h"
#include "controls/windows/kx_message_window.h"
#include "dialogs/interface/kx_framework_hook.h"
#include "dialogs/interface/kx_interface_editor.h"
#include "dialogs/interface/kx_surface_editor.h"
#include "dialogs/kx_choice_windows.h"
#include "dialogs/kx_file_picker.h"
#include "dialogs/kx_prompt_windows.h"
#include "draw/kx_interface_menu.h"
#include "system/config/kx_config.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "tests/x11/program_start.h"
#include "window/kx_window_base.h"

#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

constexpr uint32_t k_watch_timer = 7001;

// The list of choices on the screen and its checked rows as last logged.
kx::ListChoiceWindow* g_choice = nullptr;
std::string g_checked;
bool g_checked_logged = false;

// The surface editor on the screen.
kx::SurfaceEditorWindow* g_surface = nullptr;

// The file picker on the screen, and how often its place was seen
// unchanged.
kx::FilePickerWindow* g_picker = nullptr;
kx::Rect g_picker_rect;
int g_picker_still = 0;

void place(const std::string& name, int x, int y)
{
    log_line("place " + name + " " + std::to_string(x) + " " + std::to_string(y));
}

void place_control(const std::string& name, Control* c)
{
    if (!c)
        return;
    Rect r;
    c->client_rect_get(r);
    place(name, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// A point of a window's frame part (its caption, its menu bar), on the
// screen: the first found from a third of the way in, a little below its
// top.
void place_part(const std::string& name, WindowBase& w, int32_t part, int32_t from_x)
{
    const Rect at = w.rect_get();
    for (int32_t y = 0; y < at.bottom - at.top; ++y)
        for (int32_t x = from_x; x < at.right - at.left; x += 3)
            if (w.hit_test(x, y) == part) {
                place(name, at.left + x + 4, at.top + y + 4);
                return;
            }
}

// The window's title (its 8-bit or its UTF-16 form; the tests' titles are
// ASCII).
std::string title_of(WindowBase& w)
{
    if (w.title.data && w.title.length > 0)
        return std::string(w.title.data, size_t(w.title.length));
    std::string out;
    if (w.title_w.data)
        for (const char16_t* p = w.title_w.data_w(); *p; ++p)
            out += *p < 0x80 ? char(*p) : '?';
    return out;
}

void shown(WindowBase& w)
{
    if (auto* ed = dynamic_cast<InterfaceEditorWindow*>(&w)) {
        WindowBase& pane = ed->preview_active.embedded_get();
        place_part("caption", pane, FRAME_PART_CAPTION, (pane.rect_get().right - pane.rect_get().left) / 3);
        place_control("sample", &ed->element_sample);
        if (!ed->element_list.feature_buttons.empty())
            place_control("edit", &ed->element_list.feature_buttons.front()->button);
        for (auto [name, window] : {std::pair<const char*, WindowBase*>{"active", &pane},
                                    std::pair<const char*, WindowBase*>{"inactive", &ed->preview_inactive.embedded_get()}}) {
            const Rect r = window->rect_get();
            log_line(std::string("pane ") + name + " " + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
                     std::to_string(r.right) + " " + std::to_string(r.bottom));
            place_part(std::string(name) + "_caption", *window, FRAME_PART_CAPTION, 0);
            if (window->menu_bar)
                place_part(std::string(name) + "_menu", *window, FRAME_PART_MENU_BAR, 0);
        }
    }
    if (auto* list = dynamic_cast<ListChoiceWindow*>(&w)) {
        if (!list->list.feature_buttons.empty())
            place_control("check_all", &list->list.feature_buttons.front()->button);
        place_control("ok", &list->ok_button);
        // The first row's middle, on the screen.
        Rect screen;
        list->list.inner_rect_screen_get(screen);
        const Rect& inner = list->list.inner_rect();
        const Rect row = list->list.entry_rect_get(list->list.first_visible);
        place("row0", screen.left - inner.left + (row.left + row.right) / 2,
              screen.top - inner.top + (row.top + row.bottom) / 2);
        g_choice = list;
        g_checked_logged = false;
    }
    if (dynamic_cast<InterfaceEditorWindow*>(&w))
        log_line("font " + std::to_string(int(setting_control_font_size())));
    // A file picker's places are logged by the watch once the window has
    // stopped moving (the window manager may still place it).
    if (auto* picker = dynamic_cast<FilePickerWindow*>(&w)) {
        // A new picker is watched from the start, even when the last one
        // (of the same size, at the same place) went between two ticks.
        g_picker = picker;
        g_picker_still = 0;
        g_picker_rect = Rect();
    }
    if (auto* surface = dynamic_cast<SurfaceEditorWindow*>(&w))
        g_surface = surface;
    log_line("shown " + title_of(w));
}

// A message window's buttons by their texts ("button_No"), then its title.
void message_shown(MessageWindow& m)
{
    for (const auto& b : m.buttons) {
        std::string text;
        for (const char* p = b->text.data; p && *p; ++p)
            if (*p != '`' && *p != '&')
                text += *p;
        place_control("button_" + text, b.get());
    }
    log_line("box " + std::string(m.title.data ? m.title.data : ""));
}

// The test window: the Interface menu, a sample control, and the log of
// what it hears and of the editor's state while one is open.
class TestWindow : public WindowBase {
public:
    MenuBar bar;
    ButtonControl button;
    int paints = 0;
    bool heard = false;
    int selected = -2;
    int combo_height = -1;
    std::string sample_at;
    bool editor_seen = false;
    bool menu_placed = false;
    bool menu_open = false;

    void on_create() override
    {
        WindowBase::on_create();
        (void)interface_menu_add(&bar);
        menu_bar_set(&bar);
        button.text_set("Another framework window");
        button.parent_set(this);
        (void)timer_set(50, k_watch_timer);
    }
    void layout() override
    {
        Vector<ControlPosition> list;
        control_positions_new(list);
        control_position_add(list, &button, LAYOUT_NEW_ROW);
        (void)controls_arrange(0, list);
    }
    void client_paint(DeviceContext& dc, const Rect& r) override
    {
        WindowBase::client_paint(dc, r);
        // Where the menu bar is once the window is on the screen.
        if (!menu_placed) {
            menu_placed = true;
            place_part("menu", *this, FRAME_PART_MENU_BAR, 0);
        }
        if (heard) {
            heard = false;
            log_line("painted " + std::to_string(++paints));
        }
    }
    void on_broadcast(WPARAM code, LPARAM value) override
    {
        if (code == BROADCAST_SETTING_CHANGED) {
            if (const Korvex_Setting* s = setting_get(int(value)))
                log_line(std::string("setting ") + s->key);
            heard = true;
        }
        WindowBase::on_broadcast(code, value);
    }
    // Logs the picker's places once its rectangle held for three ticks.
    static void picker_watch()
    {
        if (!g_picker)
            return;
        if (!WindowBase::is_valid(g_picker) || !g_picker->hwnd) {
            g_picker = nullptr;
            g_picker_still = 0;
            return;
        }
        Rect r;
        g_picker->accept_button.client_rect_get(r);
        if (r != g_picker_rect) {
            g_picker_rect = r;
            g_picker_still = 0;
            return;
        }
        if (++g_picker_still == 3) {
            place_control("accept", &g_picker->accept_button);
            place_control("path", &g_picker->path_field);
            // What it proposes and which files it lists.
            const String path = g_picker->path_field.text_get_narrow();
            log_line("picker path " + std::string(path.data ? path.data : ""));
            std::string files;
            for (const FilePickEntry& e : g_picker->entries)
                files += (files.empty() ? "" : "|") + e.raw_name;
            log_line("picker files " + files);
            log_line("picker settled");
        }
    }
    // Logs the checked rows of the list of choices when they change.
    static void choice_watch()
    {
        if (!g_choice)
            return;
        if (!WindowBase::is_valid(g_choice) || !g_choice->hwnd) {
            g_choice = nullptr;
            return;
        }
        std::string rows;
        for (int i = 0; i < g_choice->list.count(); ++i)
            if (g_choice->list.entry_is_selected(i)) {
                if (!rows.empty())
                    rows += ',';
                rows += g_choice->list.entry_text_get(i);
            }
        if (!g_checked_logged || rows != g_checked) {
            g_checked_logged = true;
            g_checked = rows;
            log_line("checked " + rows);
        }
    }
    void on_timer(int32_t id) override
    {
        if (uint32_t(id) != k_watch_timer) {
            WindowBase::on_timer(id);
            return;
        }
        picker_watch();
        choice_watch();
        if (g_surface && (!WindowBase::is_valid(g_surface) || !g_surface->hwnd)) {
            g_surface = nullptr;
            log_line("closed surface editor");
        }
        // A popup menu opening or closing.
        const MenuWindow* popup = menu_window_open_get();
        const bool open = popup && popup->hwnd;
        if (open != menu_open) {
            menu_open = open;
            log_line(open ? "menu open" : "menu closed");
        }
        InterfaceEditorWindow* ed = interface_editor_get();
        if (!ed || !ed->hwnd) {
            if (editor_seen) {
                editor_seen = false;
                selected = -2;
                log_line("closed");
            }
            return;
        }
        editor_seen = true;
        const int now = ed->selected_element();
        if (now != selected) {
            selected = now;
            log_line("selected " + std::to_string(now));
        }
        Rect r;
        ed->preview_active.dynamic_combo.rect_get(r);
        const int h = r.bottom - r.top + 1;
        if (ed->preview_active.dynamic_combo.is_visible() && h != combo_height) {
            combo_height = h;
            log_line("combo " + std::to_string(h));
        }
        Rect outer = ed->element_sample.outer_rect(), inner;
        ed->rect_to_screen_scaled(outer);
        ed->element_sample.inner_rect_screen_get(inner);
        std::string at;
        for (const Rect& q : {outer, inner})
            for (int32_t v : {q.left, q.top, q.right, q.bottom}) {
                at += ' ';
                at += std::to_string(v);
            }
        if (ed->element_sample.is_visible() && at != sample_at) {
            sample_at = at;
            log_line("sample" + at);
        }
    }
};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 2, "interface_editor: no X display or no log file"))
        return 2;
    x11_program::log_path() = argv[1];
    controls_register();
    // The windows the client installs before its own.
    menu_window_install();
    balloon_help_install();
    message_windows_install();
    dialog_windows_install();
    framework_command_hook_install();
    prompt_shown_hook_set(shown);
    MessageWindow::shown_hook_set(message_shown);
    TestWindow window;
    window.title_w.append_cstr_w(u"Interface Test");
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    window.rect_set(Rect(40, 40, 439, 239));
    window.shown_set(true);
    window.activate();
    log_line("ready");
    const int code = x11_program::run(window);
    interface_editor_close();
    framework_command_hook_uninstall();
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
