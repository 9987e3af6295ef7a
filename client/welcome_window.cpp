// The welcome window and the start-up shortcut.

#include "client/welcome_window.h"

#include "client/client_commands.h"
#include "client/client_images.h"
#include "client/client_settings.h"
#include "client/data_folder.h"
#include "client/default_client.h"
#include "client/email_client.h"
#include "client/main_window.h"
#include "client/product_info.h"
#include "core/runtime/kx_product.h"
#include "core/text/kx_codepage.h"
#include "draw/kx_device_context.h"
#include "draw/kx_font.h"
#include "files/ops/kx_file_copy.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_path.h"
#include "files/paths/kx_places.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/gdi/kx_screen.h"
#include "system/shell/kx_shell_folders.h"
#include "system/shell/kx_shortcut.h"
#include "platform/win/pf_win.h"
#include "window/kx_message_box.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace ostrel {

using namespace kx;

namespace {

// The import and create commands are sent to the main window by button_clicked; the help command
// is run by the welcome window itself.
constexpr int32_t COMMAND_IMPORT_CONTACTS = 16448;
constexpr int32_t COMMAND_CREATE_MAILBOX = 16400;
constexpr int32_t COMMAND_HELP = 11377;
// The build sizes the window for the first value; the first layout may then try 34, 36 and so on
// up to and including the last.
constexpr int32_t k_first_ems = 32;
constexpr int32_t k_last_ems = 46;

// Read afresh by picture_path for each build, so a change takes effect with the next window.
String g_picture_folder;

// May be null; welcome_window_show and button_clicked test it before they use the window.
WindowBase* main_window() { return static_cast<WindowBase*>(email_client().main_window); }

void run_modal(WelcomeWindow& window, WindowBase* owner)
{
    window.raise();
    (void)window.modal_run(owner);
}

bool yes_no_default(const char* title, const char* text, uint32_t flags)
{
    return message_box_yes_no(title, text, flags, main_window(), client_window_icon(3204));
}

void error_default(const char* text) { message_box("Error", text, MESSAGE_BOX_ERROR, main_window(), nullptr); }

// The steps call through this table without testing for null, so all three entries must stay
// filled; welcome_ui_set keeps that rule.
WelcomeUi g_ui{run_modal, yes_no_default, error_default};

String picture_path()
{
    if (g_picture_folder.length > 0)
        return path_join(g_picture_folder, WELCOME_PICTURE_FILE);
    return app_program_path(WELCOME_PICTURE_FILE);
}

// Gives null when the client has no settings object, so callers test the result before they read
// or write the value.
SettingValue* setting(const char* key)
{
    ClientSettings* s = email_client().settings;
    return s ? s->find(key) : nullptr;
}

void on_welcome(int32_t, int32_t) { welcome_window_show(); }
void on_startup_shortcut(int32_t, int32_t) { startup_shortcut_command(); }

// String lengths count bytes, so the UTF-16 length is halved into units before conversion to
// UTF-8. Empty input, or a conversion that leaves no data, gives an empty string rather than a
// string made from a null pointer.
std::string narrow(const String& w)
{
    String out;
    if (w.length > 0)
        (void)wide_to_multibyte(w.data_w(), w.length / 2, out, CP_UTF8_CODEPAGE, nullptr, 0);
    return out.data ? std::string(out.data, size_t(out.length)) : std::string();
}

} // namespace

// For example, 32 ems of a 9-point font at 96 dpi are 32 x 9 x 96 / 72 = 384 pixels high, and a
// 400 x 300 picture then becomes 512 wide. A picture height of zero or less would spoil the
// division, so the result is a square.
Size welcome_size_for_ems(double ems, int32_t picture_width, int32_t picture_height, double font_points, int32_t dpi)
{
    const double height = ems * font_points * double(dpi) / 72.0;
    const double width = picture_height > 0 ? double(picture_width) * height / double(picture_height) : height;
    return Size(int32_t(std::lround(width)), int32_t(std::lround(height)));
}

// For example, 1000 x 500 in a bound of 600 x 400 has the ratios 0.6 and 0.8; the smaller gives
// 600 x 300.
Size welcome_size_fit(Size size, Size bound)
{
    if (size.width <= bound.width && size.height <= bound.height)
        return size;
    // A side of zero counts as ratio 1, which avoids the division and lets the other side set the
    // scale.
    const double rx = size.width > 0 ? double(bound.width) / double(size.width) : 1.0;
    const double ry = size.height > 0 ? double(bound.height) / double(size.height) : 1.0;
    const double r = std::min(rx, ry);
    Size out(int32_t(std::lround(size.width * r)), int32_t(std::lround(size.height * r)));
    out.width = std::min(out.width, bound.width);
    out.height = std::min(out.height, bound.height);
    return out;
}

// --- The window ---

WelcomeWindow::WelcomeWindow()
{
    // Ties each button to its caption and command so that one loop can give all four the same
    // style. The order is that of the group, with Import Contacts first and Close last, which
    // buttons_in_one_row relies on.
    struct Row {
        ButtonControl* button;
        const char* text;
        int32_t command;
    };
    const Row rows[] = {
        {&import_button, "Import Contacts", COMMAND_IMPORT_CONTACTS},
        {&create_button, "Create Mailbox", COMMAND_CREATE_MAILBOX},
        {&help_button, "View Help File", COMMAND_HELP},
        {&close_button, "Close", COMMAND_CANCEL},
    };
    for (const Row& r : rows) {
        r.button->setup(r.text, nullptr, r.command, nullptr);
        r.button->small_style_apply();
        r.button->font_style_add(FONT_BOLD);
        r.button->text_zoom_set(1.0);
    }
    group.frame_remove();
    group.transparent_set(true);
    // A background without a colour is the window's own to paint: the
    // picture, under the controls and behind their transparent parts.
    background.colour1.value = 0xFF000000u;
    help_set("help37129.qdfc", "introduction");
    // Escape is Close, as in every dialog with a Close button.
    flags2 |= WINDOW2_ESCAPE_CLOSES;
}

WelcomeWindow::~WelcomeWindow() = default;

void WelcomeWindow::controls_place()
{
    // The buttons join the group on the first call only; later calls find them there and just
    // arrange the rows again. Without the test each layout would add them once more.
    if (group.items.count == 0) {
        group.item_add(&import_button, 0);
        group.item_add(&create_button, 0);
        group.item_add(&help_button, 0);
        group.item_add(&close_button, 0);
    }
    (void)controls_arrange_va(0, {{&spacer, LAYOUT_NEW_ROW}, {&group, LAYOUT_NEW_ROW | LAYOUT_NO_STRETCH}, {nullptr, 0}});
}

bool WelcomeWindow::build(WindowBase* owner)
{
    // The picture is loaded first because its proportions decide the window's size. A missing or
    // empty one ends the build before a parent is set or a native window is asked for.
    if (!picture.load_bmp_file(picture_path()) || picture.info.width <= 0 || picture.rows() <= 0)
        return false;
    title_set("Welcome");
    icon_set(client_window_icon(3204));
    // The parent is the window that modal_topmost_get names for the owner, which need not be the
    // owner itself. Without an owner the window stays parentless.
    WindowBase* target = owner ? owner->modal_topmost_get() : nullptr;
    if (target) {
        parent = target;
        target->children.add(this);
    }
    // The standard window's style word 0x3F: caption, system menu, both
    // boxes, a sizing border, modal.
    if (!style_set(0x3F))
        return false;
    // The native window takes an 8-bit title only when given it.
    pf_set_window_text_a(hwnd, "Welcome");
    const Size first = welcome_size_for_ems(k_first_ems, picture.info.width, picture.rows(), setting_control_font_size(),
                                            screen_dpi_y());
    const Rect area = monitor_work_area_get();
    // Right and bottom belong to the rectangle, hence the + 1: an area from 0 to 1919 is 1920
    // wide, and 0.7 of it is 1344.
    const Size bound(int32_t(std::lround((area.right - area.left + 1) * 0.7)),
                     int32_t(std::lround((area.bottom - area.top + 1) * 0.7)));
    const Size size = welcome_size_fit(first, bound);
    client_size_set(size.width, size.height);
    // Centred on the monitor's work area.
    const Rect frame = rect_get();
    const int32_t w = frame.right - frame.left + 1, h = frame.bottom - frame.top + 1;
    // The outer frame is centred, not the client area, so it is read after the client size is set.
    // In an area from 0 to 1919 a frame 600 wide gets left 660 and right 1259.
    const int32_t left = area.left + (area.right - area.left + 1 - w) / 2;
    const int32_t top = area.top + (area.bottom - area.top + 1 - h) / 2;
    rect_set(Rect(left, top, left + w - 1, top + h - 1));
    return true;
}

// Reads the positions left by the last controls_place, so the answer is only meaningful after one.
bool WelcomeWindow::buttons_in_one_row() const
{
    Rect first, last;
    return import_button.rect_get(first).top == close_button.rect_get(last).top;
}

// Places the controls on every call once the native window exists, but grows the window on the
// first such call only.
void WelcomeWindow::layout()
{
    if (!hwnd)
        return;
    controls_place();
    if (grown)
        return;
    // Set before any resizing, so that a layout called from within client_size_set places the
    // controls and returns instead of starting to grow again.
    grown = true;
    // Growing stops at the first size that brings the four buttons into
    // one row, or at 46 ems.
    const Rect area = monitor_work_area_get();
    // Growing may use the whole work area, whereas the build kept to 0.7 of it.
    const Size bound(area.right - area.left + 1, area.bottom - area.top + 1);
    // At most seven sizes are tried. Each pass must place the controls again after resizing,
    // because the loop's condition looks at their new positions.
    for (int32_t e = k_first_ems + 2; !buttons_in_one_row() && e <= k_last_ems; e += 2) {
        ems = e;
        const Size size = welcome_size_fit(
            welcome_size_for_ems(e, picture.info.width, picture.rows(), setting_control_font_size(), screen_dpi_y()),
            bound);
        client_size_set(size.width, size.height);
        controls_place();
    }
}

void WelcomeWindow::own_background_paint(DeviceContext& dc)
{
    Rect r = client_rect_get();
    // Shifts the client rectangle into the context's own coordinates, whose origin need not be the
    // window's corner.
    r.offset(dc.logical_origin_get());
    picture.draw(&dc, r);
}

void WelcomeWindow::buttons_enabled_set(bool on)
{
    for (ButtonControl* b : {&import_button, &create_button, &help_button, &close_button})
        b->enabled_set(on);
}

bool WelcomeWindow::button_clicked(Control* c)
{
    // The command may run for long and the window may be destroyed meanwhile; this reference tells
    // afterwards whether the members can still be touched.
    const WindowRef self(this);
    if (c == &import_button || c == &create_button) {
        auto* main = static_cast<MainWindow*>(main_window());
        // Disabled for as long as the command runs, so that a second click cannot start another
        // one on top of it.
        buttons_enabled_set(false);
        if (main) {
            // The result of the selection is ignored: the import command runs whether or not the
            // path was found.
            if (c == &import_button)
                (void)main->tree.path_select("Contacts", 0);
            (void)main->command_run(uint32_t(c == &import_button ? COMMAND_IMPORT_CONTACTS : COMMAND_CREATE_MAILBOX), 0);
        }
        if (self.alive())
            buttons_enabled_set(true);
        return true;
    }
    if (c == &help_button) {
        (void)command_run(COMMAND_HELP, 0);
        return true;
    }
    // Returns straight after destroy without touching a member, since the window may be gone by
    // then.
    if (c == &close_button) {
        (void)destroy(CLOSE_ASK);
        return true;
    }
    return WindowBase::button_clicked(c);
}

// --- The steps ---

void dnsbl_question()
{
    const bool yes = g_ui.yes_no("Enable DNSBL?",
                                 "Do you want to enable DNS blacklist checking?  This slows spam detection, but "
                                 "significantly improves the detection rate.",
                                 0x2200000);
    // Both settings get the same answer, and No is written as well as Yes. A setting that does not
    // exist is passed over without keeping the other from being set.
    for (const char* key : {"RoutingBlacklisting", "LinkBlacklisting"})
        if (SettingValue* v = setting(key))
            v->checked_set(yes);
}

void welcome_window_show()
{
    WindowBase* main = main_window();
    if (!main)
        return;
    {
        // The inner block ends the window's life before the question is asked, so the message box
        // does not appear together with the welcome window.
        WelcomeWindow window;
        if (window.build(main))
            g_ui.run(window, main);
    }
    dnsbl_question();
}

// Must build the same name as startup_shortcut_set, or the path given here would not be the file
// which that function removes.
String startup_shortcut_path_w()
{
    String name;
    multibyte_to_wide(program_product_info.product_name, KX_ALL, name, CP_UTF8_CODEPAGE);
    name.append_cstr_w(u".lnk");
    return shortcut_file_path_w(path_join_w(startup_folder_w(), name.data_w()));
}

// Creation takes the ".lnk" path as it is, while removal works on the file that
// shortcut_file_path_w derives from it.
void startup_shortcut_set(bool on)
{
    String name;
    multibyte_to_wide(program_product_info.product_name, KX_ALL, name, CP_UTF8_CODEPAGE);
    name.append_cstr_w(u".lnk");
    const String link = path_join_w(startup_folder_w(), name.data_w());
    if (on) {
        (void)shortcut_create(link, app_file_path_w());
        return;
    }
    const String file = shortcut_file_path_w(link);
    // A shortcut that is already absent counts as removed, with no message.
    if (!path_exists_w(file.data_w()))
        return;
    if (file_remove_w(file.data_w(), 0))
        return;
    const std::string text =
        "Failed to delete the shortcut in the Start Menu, Programs, StartUp directory:\r\n" + narrow(file);
    g_ui.error(text.c_str());
}

// A missing setting counts as off, so the shortcut is then removed.
void startup_shortcut_command()
{
    const SettingValue* v = setting("Startup");
    startup_shortcut_set(v && v->checked());
}

void client_start_steps()
{
    EmailClient& c = email_client();
    if (!c.running)
        return;
    // This switch excludes everything below: neither the first-run steps nor the default-client
    // question follow.
    if (c.register_after_startup) {
        default_client_register_command(false);
        return;
    }
    if (c.first_run) {
        (void)default_client_registration(4);
        // Modal by default, so the default-client question comes only after the welcome window and
        // its block-list question are done.
        welcome_window_show();
    }
    default_client_question();
}

// Returns the former table, which the caller can pass back to restore it. A null entry selects the
// default, so an empty WelcomeUi brings back all three.
WelcomeUi welcome_ui_set(const WelcomeUi& ui)
{
    const WelcomeUi old = g_ui;
    g_ui.run = ui.run ? ui.run : run_modal;
    g_ui.yes_no = ui.yes_no ? ui.yes_no : yes_no_default;
    g_ui.error = ui.error ? ui.error : error_default;
    return old;
}

void welcome_picture_folder_set(const String& folder) { g_picture_folder = folder; }

void welcome_install()
{
    (void)command_handler_set(COMMAND_WELCOME, on_welcome);
    (void)command_handler_set(COMMAND_STARTUP_SHORTCUT, on_startup_shortcut);
}

} // namespace ostrel
