// The client's main window ("Ostrel") over an address book of three
// contacts (Anna Apple, Mia Moss, Zed Zulu), started in the data folder the
// environment names with "Settings" selected. Once shown it logs
// "place contacts X Y" (the screen middle of the "Contacts" branch) and
// "ready"; while the contacts pane is on show, "contacts NAME|NAME" (the
// list's entries) and "place add X Y" (the Add Contact button's middle)
// whenever they change, and "selected NAME" (the selected branch's name).
// With the argument "locked" the address book has the password
// "open sesame". CONTACTS_LOOK_PAGE (0 to 4) starts on "Contacts" instead, Anna Apple
// selected with every field filled, on that editor page (the look).

#include "client/client_dat.h"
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
#include "core/text/kx_codepage.h"
#include "system/process/kx_main_window.h"
#include "system/process/kx_pump.h"
#include "tests/x11/program_start.h"

#include <cstdlib>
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

class ContactsWindow : public ostrel::MainWindow {
public:
    std::string branch_logged, list_logged, add_logged, selected_logged;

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
    auto* window = new ContactsWindow;
    main_window_set(window);
    if (!window->create())
        return 3;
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
