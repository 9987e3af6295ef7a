// The client's main window ("Ostrel") over an address book of three
// contacts (Anna Apple, Mia Moss, Zed Zulu), started in the data folder the
// environment names with "Settings" selected. Once shown it logs
// "place contacts X Y" (the screen middle of the "Contacts" branch) and
// "ready"; while the contacts pane is on show, "contacts NAME|NAME" (the
// list's entries) and "place add X Y" (the Add Contact button's middle)
// whenever they change, and "selected NAME" (the selected branch's name).
// With the argument "locked" the address book has the password
// "open sesame". With "walk CSV FOLDER" the import wizard starts at the
// CSV file, a mailbox lives in FOLDER, and the program also logs
// "place import|tab0|tab1|phone|paste|entry:NAME X Y" (spaces in NAME as
// "_"), "phone TEXT" (the Home phone box), "portrait WxH" (or "portrait
// none") and, for a compose, "compose to=ADDRESS" (no window opens). CONTACTS_LOOK_PAGE (0 to 4) starts on "Contacts" instead, Anna Apple
// selected with every field filled, on that editor page (the look).

#include "client/client_dat.h"
#include "client/client_settings.h"
#include "client/compose/compose_command.h"
#include "client/compose/compose_open.h"
#include "client/email_client.h"
#include "client/mail_operations.h"
#include "client/mailbox.h"
#include "client/client_images.h"
#include "client/contacts/address_book.h"
#include "client/contacts/contact_list_pane.h"
#include "client/contacts/contacts_commands.h"
#include "client/main_window.h"
#include "client/product_info.h"
#include "controls/kx_controls.h"
#include "controls/windows/kx_menu_window.h"
#include "controls/windows/kx_message_window.h"
#include "core/runtime/kx_globals.h"
#include "core/string/kx_string.h"
#include "dialogs/kx_prompt_windows.h"
#include "dialogs/kx_crop_portrait.h"
#include "dialogs/kx_table_window.h"
#include "client/contacts/contacts_windows.h"
#include "core/text/kx_codepage.h"
#include "system/process/kx_main_window.h"
#include "system/process/kx_pump.h"
#include "tests/x11/program_start.h"

#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <tuple>
#include <string>

namespace {

using namespace kx;
using x11_program::log_line;

Point screen_of(const Control& c, Point p)
{
    Rect client;
    c.client_rect_get(client);
    return Point(p.x - c.outer_rect().left + client.left, p.y - c.outer_rect().top + client.top);
}

std::string ascii_of(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out.push_back(c < 128 ? char(c) : '?');
    return out;
}

std::string middle_of(const Control& c)
{
    const Rect r = c.outer_rect();
    const Point p = screen_of(c, Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    return std::to_string(p.x) + " " + std::to_string(p.y);
}

std::string std_text(const String& s) { return std::string(s.data ? s.data : "", size_t(s.length)); }

std::string narrow_of(const String& w)
{
    const std::u16string u(w.data ? reinterpret_cast<const char16_t*>(w.data) : u"", size_t(w.length / 2));
    return ascii_of(u);
}

// The field map window on show; its OK button is logged while it lives.
kx::TableWindow* g_field_map = nullptr;
kx::WindowRef g_field_map_ref;

void field_map_shown(kx::TableWindow& w)
{
    g_field_map = &w;
    g_field_map_ref = kx::WindowRef(&w);
}

// The crop window on show (the prompt windows' hook).
kx::WindowBase* g_crop = nullptr;
kx::WindowRef g_crop_ref;

void prompt_shown(kx::WindowBase& w)
{
    if (dynamic_cast<kx::CropPortraitWindow*>(&w)) {
        g_crop = &w;
        g_crop_ref = kx::WindowRef(&w);
    }
}

// "place TAG X Y": the OK button of a window that still lives, on the screen.
std::string ok_place(const std::string& tag, kx::WindowBase* w, const kx::WindowRef& ref)
{
    if (!w || !ref.alive())
        return std::string();
    for (Control* c = w->control_first_visible(); c; c = w->control_next_visible(c)) {
        auto* b = dynamic_cast<kx::ButtonControl*>(c);
        String t;
        if (!b || std_text(b->text_get(t)) != "OK")
            continue;
        const Rect r = b->outer_rect();
        Point at((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        w->point_client_to_screen(at);
        return "place " + tag + " " + std::to_string(at.x) + " " + std::to_string(at.y);
    }
    return std::string();
}

int compose_logged(ostrel::ComposeWindowSetup& setup)
{
    log_line("compose to=" + std::string(setup.fields.to.data ? setup.fields.to.data : ""));
    return ostrel::COMPOSE_OPEN_CANCEL;
}

class ContactsWindow : public ostrel::MainWindow {
public:
    std::string branch_logged, list_logged, add_logged, selected_logged;
    bool walk = false;
    std::map<std::string, std::string> walk_logged;

    void logged_once(const std::string& tag, const std::string& line)
    {
        std::string& last = walk_logged[tag];
        if (last != line) {
            last = line;
            log_line(line);
        }
    }
    void place_log(const std::string& tag, const Control* c)
    {
        if (c && c->is_visible())
            logged_once("place " + tag, "place " + tag + " " + middle_of(*c));
    }
    void walk_log()
    {
        ostrel::ContactListPane& p = *contacts_pane;
        int cursor = 0;
        Control* c = p.item_first(cursor);
        for (int i = 0; c && i < 5; ++i)
            c = p.item_next(cursor);
        place_log("import", c);
        for (int i = 0; i < 2; ++i)
            place_log("tab" + std::to_string(i), &(*p.pages.items.at(i))->button);
        Control* phone = p.field_controls[ostrel::contact_field_find("HomePhone")];
        place_log("phone", phone);
        place_log("paste", p.portrait_buttons[0]);
        for (int i = 0; i < p.list.count(); ++i) {
            std::string name = ascii_of(p.list.entry_text_get_wide(i));
            for (char& ch : name)
                if (ch == ' ')
                    ch = '_';
            const Rect r = p.list.entry_rect_get(i);
            const Point at = screen_of(p.list, Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
            logged_once("entry:" + name,
                        "place entry:" + name + " " + std::to_string(at.x) + " " + std::to_string(at.y));
        }
        for (const auto& [tag, w, ref] : {std::tuple<std::string, kx::WindowBase*, const kx::WindowRef*>{
                                              "map_ok", g_field_map, &g_field_map_ref},
                                          {"crop_ok", g_crop, &g_crop_ref}}) {
            const std::string ok = ok_place(tag, w, *ref);
            if (!ok.empty())
                logged_once(tag, ok);
        }
        logged_once("phone", "phone " + narrow_of(static_cast<Editbox*>(phone)->text_get_wide()));
        const DIB& pic = p.portrait.picture;
        logged_once("portrait", pic.is_empty() ? std::string("portrait none")
                                               : "portrait " + std::to_string(pic.width()) + "x" +
                                                     std::to_string(pic.height()));
    }

    void on_timer(int32_t id) override
    {
        ostrel::MainWindow::on_timer(id);
        if (id == int32_t(ostrel::MAIN_TIMER_ID))
            state_log();
    }

    void state_log()
    {
        for (int i = 0; i < tree.main.count(); ++i)
            if (tree.main.at(i)->name == u"Contacts") {
                const Rect r = tree.label_rect_get(tree.main.at(i));
                const Point p = screen_of(tree, Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
                const std::string where = std::to_string(p.x) + " " + std::to_string(p.y);
                if (where != branch_logged) {
                    branch_logged = where;
                    log_line("place contacts " + where);
                }
            }
        if (TreeControlBranch* b = tree.selected_get()) {
            const std::string name = ascii_of(b->name);
            if (name != selected_logged) {
                selected_logged = name;
                log_line("selected " + name);
            }
        }
        if (!contacts_pane || !contacts_pane->is_visible())
            return;
        std::string names;
        for (int i = 0; i < contacts_pane->list.count(); ++i)
            names += (i > 0 ? "|" : "") + ascii_of(contacts_pane->list.entry_text_get_wide(i));
        if (names != list_logged) {
            list_logged = names;
            log_line("contacts " + names);
        }
        // The first item of the pane is the command bar's Favorites button;
        // Add Contact follows it.
        int cursor = 0;
        Control* c = contacts_pane->item_first(cursor);
        c = c ? contacts_pane->item_next(cursor) : nullptr;
        if (c && c->is_visible()) {
            const std::string where = middle_of(*c);
            if (where != add_logged) {
                add_logged = where;
                log_line("place add " + where);
            }
        }
        if (walk)
            walk_log();
    }
};

int app_main(int argc, char** argv)
{
    ostrel::program_product_info_install();
    globals_init();
    if (!x11_program::start(argc >= 2, "contacts_pane: no X display, or no log file"))
        return 2;
    x11_program::log_path() = argv[1];
    controls_register();
    menu_window_install();
    message_windows_install();
    ostrel::client_icon_resources_assign();
    ostrel::AddressBook book;
    for (const char* n : {"Zed Zulu", "Anna Apple", "Mia Moss"}) {
        ostrel::KXAB_Contact* c = book.add_new();
        c->field_set(ostrel::CONTACT_DISPLAY_NAME, ostrel::wide_from(n));
    }
    // "locked": the address book has the password "open sesame".
    if (argc >= 3 && std::string(argv[2]) == "locked")
        (void)book.password_set(kx::String::from_cstr("open sesame"));
    ostrel::client_dat().address_book = &book;
    ostrel::contacts_commands_install();
    // "walk CSV FOLDER": the import starts at the file; a mailbox to compose from.
    const bool walk = argc >= 5 && std::string(argv[2]) == "walk";
    static ostrel::ClientSettings settings;
    if (walk) {
        dialog_windows_install();
        ostrel::contacts_import_state().import_path = String::from_cstr(argv[3]);
        ostrel::EmailClient& c = ostrel::email_client();
        if (!c.settings)
            c.settings = &settings;
        ostrel::Mailbox* m = c.mailbox_add_by_name(String::from_cstr("Home"));
        m->folder_set(String::from_cstr(argv[4]));
        m->email = String::from_cstr("\"Ann Smith\" <ann@example.test>");
        m->stock_folders_add();
        (void)m->mailbox_state_set(ostrel::MAILBOX_IDLE);
        for (int k = 0; k < m->folders.count; ++k) {
            const String dir = ostrel::folder_directory(m->folders.at(k));
            (void)::mkdir(dir.data ? dir.data : "", 0700);
        }
        ostrel::compose_commands_install();
        (void)ostrel::compose_open_set(compose_logged);
        (void)ostrel::field_map_shown_hook_set(field_map_shown);
        (void)prompt_shown_hook_set(prompt_shown);
    }
    auto* window = new ContactsWindow;
    window->walk = walk;
    main_window_set(window);
    if (!window->create())
        return 3;
    // The commands run only in a running client.
    if (walk)
        ostrel::email_client().running = 1;
    const char* look_page = std::getenv("CONTACTS_LOOK_PAGE");
    if (look_page) {
        for (int f = 1; f < ostrel::CONTACT_FIELD_COUNT; ++f)
            if (!ostrel::contact_field_is_check(f) && f != ostrel::CONTACT_CUSTOM_FIELDS)
                book.at(1)->field_set(f, ostrel::wide_from(ostrel::contact_field_label(f)));
        // The dates and the gender in the forms their editors show; a name
        // in another script among the list's entries.
        for (const char* key : {"Birthday", "Anniversary", "Deathday"})
            book.at(1)->field_set(ostrel::contact_field_find(key), ostrel::wide_from("05/09/1970"));
        book.at(1)->field_set(ostrel::CONTACT_GENDER, ostrel::wide_from("F"));
        book.at(1)->field_set(ostrel::CONTACT_CUSTOM_FIELDS,
                              ostrel::wide_from("Field,Value\r\nHobby,chess\r\n\"Shoe, size\",42\r\n"));
        book.add_new()->field_set(ostrel::CONTACT_DISPLAY_NAME,
                                  ostrel::wide_from("\xE5\xB1\xB1\xE7\x94\xB0 \xE5\xA4\xAA\xE9\x83\x8E",
                                                    kx::CP_UTF8_CODEPAGE));
        (void)window->tree.path_select("Contacts", 0);
        ostrel::ContactListPane& pane = *window->contacts_pane;
        (void)pane.list.select(0, kx::LIST_EVENT_PROGRAM);
        (void)pane.pages.item_select(std::atoi(look_page), kx::ITEM_SELECT_NO_SLIDE);
    } else {
        (void)window->tree.path_select("Settings", 0);
    }
    window->shown_set(true);
    window->activate();
    for (int round = 0; round < 100 && messages_pump() > 0; ++round) {
    }
    window->state_log();
    log_line("ready");
    const int code = x11_program::run(*window);
    main_window_set(nullptr);
    delete window;
    ostrel::client_dat().address_book = nullptr;
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
