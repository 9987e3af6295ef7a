// A program that runs the editor's Disassociate command on a display
// (LOG). Its registry store (where XDG_CONFIG_HOME says) is given many
// extensions of the editor's class first; then the command runs from the
// main window's loop. It logs:
//   "ready" once the main window is shown,
//   "list N" when the check list is about to run with N entries, and
//   "place TAG X Y" (screen points: checkall, ok) for its buttons,
//   "class EXT VALUE" for each extension (the class it names now) when
//   the command returned, then "result R" (R 1 or 0).

#include "controls/kx_controls.h"
#include "controls/windows/kx_balloon.h"
#include "controls/windows/kx_menu_window.h"
#include "controls/windows/kx_message_window.h"
#include "core/runtime/kx_product.h"
#include "dialogs/kx_choice_windows.h"
#include "dialogs/kx_prompt_windows.h"
#include "folvane/folvane_associations.h"
#include "platform/text/pf_text_string.h"
#include "system/registry/kx_registry_key.h"
#include "tests/x11/program_start.h"

#include <string>
#include <vector>

namespace {

using namespace kx;

using x11_program::log_line;

constexpr uint32_t k_start_timer = 9148;

// Many rows, one of them long; every other one kept a previous class.
const std::vector<std::string> k_extensions = {
    ".alpha", ".beta", ".gamma", ".delta", ".epsilon", ".zeta", ".eta", ".theta", ".iota",
    ".kappa", ".lambda", ".mu", ".a-very-long-extension-name-for-notes-kept-by-the-editor", ".txt"};

// A control's point on screen.
Point screen_of(const Control& c, const Rect& r)
{
    Rect client;
    c.client_rect_get(client);
    const Point p((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    return Point(p.x - c.outer_rect().left + client.left, p.y - c.outer_rect().top + client.top);
}

void place(const std::string& tag, const Control& c)
{
    const Point p = screen_of(c, c.outer_rect());
    log_line("place " + tag + " " + std::to_string(p.x) + " " + std::to_string(p.y));
}

void list_shown(WindowBase& w)
{
    auto* list = dynamic_cast<ListChoiceWindow*>(&w);
    if (!list)
        return;
    log_line("list " + std::to_string(list->list.count()));
    if (!list->list.feature_buttons.empty())
        place("checkall", list->list.feature_buttons.front()->button);
    place("ok", list->ok_button);
}

class WalkWindow : public WindowBase {
public:
    void on_timer(int32_t id) override
    {
        if (id != k_start_timer) {
            WindowBase::on_timer(id);
            return;
        }
        timer_kill(k_start_timer);
        const bool done = folvane_disassociate(this);
        RegistryKey key;
        for (const std::string& ext : k_extensions) {
            String value;
            (void)key.read(PF_HKEY_CLASSES_ROOT, ext.c_str(), "", 0, value);
            log_line("class " + ext + " " + (value.data ? std::string(value.data, size_t(value.length)) : ""));
        }
        log_line(std::string("result ") + (done ? "1" : "0"));
    }
};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc == 2, "folvane_assoc_walk: usage: folvane_assoc_walk LOG"))
        return 2;
    x11_program::log_path() = argv[1];
    if (!product_info.product_name)
        product_info.product_name = "Ostrel";
    controls_register();
    menu_window_install();
    balloon_help_install();
    message_windows_install();
    dialog_windows_install();
    (void)prompt_shown_hook_set(list_shown);

    RegistryKey key;
    for (size_t i = 0; i < k_extensions.size(); ++i) {
        if (key.open(PF_HKEY_CLASSES_ROOT, k_extensions[i].c_str(), 0, REGKEY_ACCESS_WRITE) == 0)
            return 4;
        (void)key.set_default_string_w(u"Quorvanta Folvane");
        if (i % 2 == 0)
            (void)key.set_string("Folvane Backup", ("previous" + std::to_string(i)).c_str());
        key.close();
    }

    WalkWindow window;
    window.title_set("Folvane Associations");
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    window.caption_text_set("Folvane Associations");
    window.rect_set(Rect(120, 80, 719, 479));
    main_window_handle_set(window.hwnd);
    main_window_set(&window);
    window.shown_set(true);
    window.activate();
    log_line("ready");
    (void)window.timer_set(50, k_start_timer);
    return x11_program::run(window);
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
