// The client's documentation pictures ("Take screenshots" in the
// diagnostics window): the main window fills itself with demo data, opens
// its windows one after another, saves each picture under its fixed name
// and puts itself back as it was.
//
// Everything runs on a throw-away copy of the data folder
// (client/screenshots_data.h): the demo mailboxes, the contacts and the
// settings the tool changes are written there and never into the user's
// files. Every window the tool opens is closed again; a picture that cannot
// be saved shows the capture's own box and the tool goes on.

#include "client/main_window.h"

#include "client/client_dat.h"
#include "client/compose/client_compose_window.h"
#include "client/compose/compose_request.h"
#include "client/contacts/address_book.h"
#include "client/contacts/contact.h"
#include "client/contacts/contact_list_pane.h"
#include "client/contacts/contacts_windows.h"
#include "client/contacts/portraits.h"
#include "client/email_client.h"
#include "client/folder_import.h"
#include "client/folder_properties.h"
#include "client/folder_stores.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/mailbox_pane.h"
#include "client/mailbox_properties.h"
#include "client/mailbox_properties_window.h"
#include "client/mapi/mapi_import.h"
#include "client/mapi/mapi_session.h"
#include "client/mapi/mapi_settings_box.h"
#include "client/screenshots_data.h"
#include "client/screenshots_mass_mail.h"
#include "client/send_preview_window.h"
#include "client/setup_transfer.h"
#include "client/settings_panes.h"
#include "client/store/email_summary.h"
#include "client/store/message_store.h"
#include "controls/pages/kx_bar_drawer.h"
#include "controls/pickers/kx_folder_edit.h"
#include "dialogs/kx_input_window.h"
#include "dialogs/kx_table_window.h"
#include "core/text/kx_codepage.h"
#include "draw/image/kx_dib.h"
#include "files/io/kx_file.h"
#include "files/io/kx_file_info.h"
#include "files/ops/kx_file_copy.h"
#include "files/ops/kx_file_ops.h"
#include "files/ops/kx_folder_tree.h"
#include "files/paths/kx_path.h"
#include "folvane/screenshots_output.h"
#include "message/kx_email.h"
#include "system/process/kx_pump.h"
#include "system/shell/kx_shell_folders.h"
#include "window/kx_message_box.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace ostrel {

using namespace kx;

namespace {

inline constexpr int CLIENT_CATALOGUE = SCREENSHOTS_CLIENT_CATALOGUE;

// The demo texts. Every name, address and host is under the reserved
// example domains; passwords and the key are placeholders.
inline constexpr const char* DEMO_PASSWORD = "demo-password";
inline constexpr const char* DEMO_KEY_TEXT =
    "-----BEGIN PRIVATE KEY-----\r\nDEMO KEY TEXT - NOT A REAL KEY\r\n-----END PRIVATE KEY-----\r\n";

struct DemoContact {
    const char* display;
    const char* first;
    const char* last;
    const char* email;
    const char* company;
    const char* groups;
};

const DemoContact k_contacts[] = {
    {"Ana Lindqvist", "Ana", "Lindqvist", "ana@example.com", "Example Corp", "Customers,Newsletter"},
    {"Bruno Okafor", "Bruno", "Okafor", "bruno@example.org", "Example Works", "Customers"},
    {"Chen Wei", "Wei", "Chen", "chen.wei@example.net", "", "Newsletter"},
    {"Dana Ruiz", "Dana", "Ruiz", "dana@example.com", "Example Corp", "Customers,Team"},
    {"Emil Novak", "Emil", "Novak", "emil@example.net", "Novak Example Ltd", "Customers"},
    {"Fatima Haddad", "Fatima", "Haddad", "fatima@example.com", "Example Corp", "Customers,Newsletter"},
    {"Georg Brandt", "Georg", "Brandt", "georg@example.org", "", "Team"},
    {"Hana Sato", "Hana", "Sato", "hana.sato@example.net", "Example Design", "Customers"},
    {"Ivan Petrov", "Ivan", "Petrov", "ivan@example.com", "", "Newsletter"},
    {"Julia Costa", "Julia", "Costa", "julia@example.org", "Example Travel", "Customers"},
    {"Kofi Mensah", "Kofi", "Mensah", "kofi@example.net", "", "Team"},
    {"Lena Fischer", "Lena", "Fischer", "lena@example.com", "Example Corp", "Customers,Newsletter"},
    {"Marco Bianchi", "Marco", "Bianchi", "marco@example.org", "Example Foods", "Newsletter"},
};

// Lets pending painting and layout happen, without the user's input.
void settle() { messages_pump_no_input(); }

bool website(WindowBase& w, int number)
{
    w.layout();
    w.redraw_all();
    settle();
    return screenshot_window_save(w, CLIENT_CATALOGUE, number, nullptr);
}

bool help(WindowBase& w, const char* name) { return screenshots_help_save(w, name); }

String text(const char* s) { return String::from_cstr(s); }

// A demo mailbox under the throw-away folder with the six stock folders
// and the given user folders; its Inbox holds copies of the prepared demo
// messages when inbox_demo is set.
Mailbox* demo_mailbox(ScreenshotsData& data, const char* name, const char* email,
                      std::initializer_list<const char*> user_folders, bool inbox_demo)
{
    EmailClient& c = email_client();
    Mailbox* m = c.mailbox_add_by_name(text(name));
    if (!m)
        return nullptr;
    const String dir = data.path(name);
    (void)create_folders(dir.data);
    m->folder_set(dir);
    m->email = text(email);
    m->sig_name = text(name);
    m->server = text("pop.example.com");
    m->user = text(email);
    m->password = text(DEMO_PASSWORD);
    m->smtp_name = text("smtp.example.com");
    m->smtp_auth_user = text(email);
    m->smtp_auth_pass = text(DEMO_PASSWORD);
    m->check_at_startup = 0;
    m->use_periodic = 0;
    m->stock_folders_add();
    for (const char* f : user_folders) {
        String n = text(f);
        (void)m->folder_add(n);
    }
    for (int i = 0; i < m->folders.count; ++i)
        (void)create_folders(m->folders.at(i)->folder_absolute().data);
    if (inbox_demo) {
        const String source = path_join(screenshots_demo_folder(), "messages");
        Vector<String> files;
        (void)folder_files(source.data, files, 0);
        const String inbox = m->folders.at(0)->folder_absolute();
        for (int i = 0; i < files.count; ++i) {
            const String& f = *files.at(i);
            if (file_pattern_list_match(path_filename(f), text("*.eml")))
                (void)copy_file(f.data, path_join(inbox, path_filename(f)).data, 0);
        }
    }
    (void)m->mailbox_state_set(MAILBOX_IDLE);
    // The per-mailbox set-up: its settings file, in the throw-away folder.
    (void)m->mailbox_settings_exchange(false, MAILBOX_SAVE_NO_BOX);
    return m;
}

// Read states: the first four read, the rest unread; the third starred,
// the fifth replied to.
void demo_marks(MailboxControl& inbox)
{
    MessageStore* s = inbox.store;
    if (!s)
        return;
    for (int i = 0; i < s->summaries.count; ++i) {
        uint32_t set = i < 4 ? SUMMARY_READ : 0;
        if (i == 2)
            set |= SUMMARY_STARRED;
        if (i == 4)
            set |= SUMMARY_REPLIED;
        const uint32_t mask = SUMMARY_READ | SUMMARY_STARRED | SUMMARY_REPLIED;
        EmailSummary& e = *s->summaries.at(i);
        e.flags = (e.flags & ~mask) | set;
        s->summary_flags_update(i, mask, false);
        s->summary_flags_update(i, set, true);
    }
}

void demo_contacts(AddressBook& book)
{
    for (const DemoContact& d : k_contacts) {
        KXAB_Contact* k = book.add_new();
        if (!k)
            continue;
        k->extend(CONTACT_FIELD_COUNT);
        k->field_text_set(CONTACT_DISPLAY_NAME, text(d.display));
        k->field_text_set(CONTACT_FIRST_NAME, text(d.first));
        k->field_text_set(CONTACT_LAST_NAME, text(d.last));
        k->field_text_set(CONTACT_EMAIL, text(d.email));
        k->field_text_set(CONTACT_COMPANY, text(d.company));
        k->field_text_set(CONTACT_GROUPS, text(d.groups));
    }
    // One with the full name details.
    if (book.count > 0) {
        KXAB_Contact* k = book.at(0);
        k->field_text_set(CONTACT_TITLE, text("Dr."));
        k->field_text_set(CONTACT_MIDDLE_NAME, text("Maria"));
        k->field_text_set(CONTACT_SUFFIX, text("PhD"));
    }
}

// The portraits of the first two demo contacts, from the prepared
// pictures, stored where the (throw-away) address book keeps them.
void demo_portraits(AddressBook& book)
{
    const char* const files[2] = {"ana.png", "bruno.png"};
    for (int i = 0; i < 2 && i < book.count; ++i) {
        const String path = path_join(path_join(screenshots_demo_folder(), "portraits"), files[i]);
        File f;
        String bytes;
        if (f.open(path.data, FILE_OPEN_EXISTING) != 0 || !f.read_all(bytes))
            continue;
        String name_w;
        (void)string_to_wide(book.at(i)->field_text(CONTACT_DISPLAY_NAME), name_w, 65001);
        DIB picture;
        String error;
        (void)portrait_store(bytes, book.portrait_path(name_w), PortraitCropFn(), picture, error);
    }
}

// The demo mailbox the properties window shows, every field filled.
void demo_properties_mailbox(Mailbox& m)
{
    m.use_reply = 1;
    m.reply = text("replies@example.com");
    m.attachments = text("/home/demo/Documents/terms.pdf");
    m.dkim_used = 1;
    m.dkim_domain = text("example.com");
    m.dkim_selector = text("demo");
    m.dkim_key = text(DEMO_KEY_TEXT);
    m.smime_used = 1;
    m.smime_location = 0;
    m.smime_fp = text("/home/demo/Documents/demo-certificate.pfx");
    m.smime_pwd = text(DEMO_PASSWORD);
}

// The mailbox properties window at the tool's size: its help picture,
// then one website picture per tab, then closed without saving. The storage field
// shows a demo path in place of the throw-away folder's.
void properties_shots(MailboxPropertiesWindow& w)
{
    if (w.location)
        w.location->text_set("/home/demo/Mail/Demo Mailbox");
    screenshots_size_to(w, 1600, 1240);
    settle();
    (void)help(w, "mailbox_props.bmp");
    for (int page = 0; page < MAILBOX_PAGE_COUNT && w.hwnd; ++page) {
        w.page_open(page);
        // The templates page places its list and editors itself.
        if (page == MAILBOX_PAGE_TEMPLATES)
            w.editors_arrange();
        (void)website(w, 8 + page);
    }
    if (w.hwnd)
        w.destroy(CLOSE_FINAL);
}

// The folder properties window, photographed once it shows and closed
// without a change; the storage field shows a demo path in place of the
// throw-away folder's.
class FolderPropertiesShot : public FolderPropertiesWindow {
public:
    void before_run() override
    {
        if (storage_field)
            storage_field->text_set("/home/demo/Mail/Demo Mailbox/Projects");
        (void)help(*this, "folder_props.bmp");
        (void)website(*this, 15);
        if (hwnd)
            destroy(CLOSE_FINAL);
    }
};

// The compose window on the prepared draft: its website and help
// pictures once it is filled, then closed without sending.
bool g_compose_seen = false;
void compose_shots(ClientComposeWindow& w)
{
    g_compose_seen = true;
    if (!w.hwnd)
        return;
    screenshots_size_to(w, 1600, 1200);
    w.shown_set(true);
    // The draft is plain text: its page shows.
    if (w.text_item >= 0)
        (void)w.item_bar.item_select(w.text_item, 0);
    (void)website(w, 3);
    (void)help(w, "compose.bmp");
    if (w.hwnd)
        w.destroy(CLOSE_FINAL);
}

// A demo mailing for the send preview: three prepared messages.
class DemoMailing : public PreviewMessages {
public:
    std::vector<std::unique_ptr<Email>> list;
    std::vector<std::string> tests;
    void add(const char* to, const char* subject, const char* body)
    {
        list.push_back(std::make_unique<Email>());
        Email& e = *list.back();
        e.recipient_add(text(to));
        e.to = text(to);
        e.from = text("Demo User <demo@example.com>");
        e.subject = text(subject);
        e.text = text(body);
        e.text_charset = text("utf-8");
    }
    int count() const override { return int(list.size()); }
    Email* at(int i) override { return i >= 0 && i < count() ? list[size_t(i)].get() : nullptr; }
    void remove(int) override {}
    int send_one(int) override { return 0; }
    void test_send_all(const std::vector<std::string>&) override {}
    bool test_mode() const override { return false; }
    void test_mode_set(bool) override {}
    std::vector<std::string>& test_addresses() override { return tests; }
    void sent_alone_mark(int) override {}
    void log_write(const char*) override {}
    std::string log_path() const override { return std::string(); }
};

void send_preview_shot(WindowBase* owner)
{
    DemoMailing mailing;
    mailing.add("Ana Lindqvist <ana@example.com>", "Our winter offers", "Dear Ana,\r\n\r\nOur winter offers are here.");
    mailing.add("Bruno Okafor <bruno@example.org>", "Our winter offers", "Dear Bruno,\r\n\r\nOur winter offers are here.");
    mailing.add("Chen Wei <chen.wei@example.net>", "Our winter offers", "Dear Chen,\r\n\r\nOur winter offers are here.");
    SendPreviewWindow w;
    w.settings_path.clear(); // its options are not saved from here
    w.messages = &mailing;
    w.parent = owner;
    w.title_w.clear();
    w.title_w.append_cstr_w(u"Preview");
    if (!w.style_set(WINDOW_STYLE_DEFAULT))
        return;
    screenshots_size_to(w, 1600, 1120);
    w.shown_set(true);
    (void)help(w, "massmail_preview.bmp");
    if (w.hwnd)
        w.destroy(CLOSE_FINAL);
}

// The demo MAPI profile of the Import Messages wizard's MAPI page: a
// profiles file and a store of empty Maildir folders in the throw-away
// folder. MAPI reads the profiles file from the framework's per-user folder,
// which points there only from the window's opening until it has opened
// its folder on the demo store (the check that the names it shows are a
// real profile's), back at the user's before the picture is saved; the
// user's own profiles are never read.
constexpr const char* DEMO_MAPI_PROFILE = "Demo Profile";
constexpr const char* DEMO_MAPI_STORE = "Personal Folders";
constexpr const char* DEMO_MAPI_FOLDER = "\\Projects\\Newsletters";

bool demo_mapi_store_write(ScreenshotsData& data, String& profiles_folder)
{
    profiles_folder = data.path("MAPI");
    const String store = path_join(profiles_folder, "Personal Folders");
    const String archive = path_join(profiles_folder, "Archive");
    for (const String& dir : {store, path_join(store, ".Archive"), path_join(store, ".Projects"),
                              path_join(store, ".Projects.Newsletters"), path_join(store, ".Receipts"), archive}) {
        for (const char* part : {"cur", "new", "tmp"})
            if (!create_folders(path_join(dir, part).data))
                return false;
    }
    const String ini = String::from_format("[%s]\nStore=%s|%s\nStore=Archive|%s\n", DEMO_MAPI_PROFILE,
                                           DEMO_MAPI_STORE, store.data, archive.data);
    return file_write_string_safe(path_join(profiles_folder, "mapi profiles.ini").data, ini, nullptr);
}

// The framework's per-user folder pointed elsewhere for as long as it lives.
class UserFolderPointed {
public:
    explicit UserFolderPointed(const String& folder) : old_(framework_user_folder())
    {
        framework_user_folder_set(folder);
    }
    ~UserFolderPointed() { back(); }
    UserFolderPointed(const UserFolderPointed&) = delete;
    UserFolderPointed& operator=(const UserFolderPointed&) = delete;
    void back()
    {
        if (!done_)
            framework_user_folder_set(old_);
        done_ = true;
    }

private:
    String old_;
    bool done_ = false;
};

void mapi_page_shot(ScreenshotsData& data, ImportUi& ui)
{
    String profiles;
    if (!demo_mapi_store_write(data, profiles))
        return;
    MapiImportSettings settings;
    settings.profile_used = true;
    settings.profile_name = text(DEMO_MAPI_PROFILE);
    settings.profile_password = text(DEMO_PASSWORD);
    settings.store_used = true;
    settings.store_name = text(DEMO_MAPI_STORE);
    settings.folder_path = text(DEMO_MAPI_FOLDER);
    UserFolderPointed pointed(profiles);
    screenshots_modal_run([&] { (void)ui.mapi_choose(settings); },
                          [&](WindowBase& w) {
                              if (auto* mapi = dynamic_cast<ImportMapiWindow*>(&w)) {
                                  MapiSession session;
                                  const int code = mapi->box.folder_open(session);
                                  if (code != MAPI_SUCCESS)
                                      std::fprintf(stderr, "screenshots: the demo MAPI folder did not open: %s\n",
                                                   mapi_error_text(code));
                              }
                              pointed.back();
                              (void)help(w, "import_msg2.bmp");
                          });
}

ScreenshotsMassMailFn g_mass_mail_shots = nullptr;

} // namespace

ScreenshotsMassMailFn screenshots_mass_mail_hook_set(ScreenshotsMassMailFn fn)
{
    const ScreenshotsMassMailFn old = g_mass_mail_shots;
    g_mass_mail_shots = fn;
    return old;
}

bool screenshots_mass_mail_installed() { return g_mass_mail_shots != nullptr; }

bool screenshots_mass_mail(MassMailShot shot, WindowBase& owner, Mailbox& mailbox)
{
    return g_mass_mail_shots && g_mass_mail_shots(shot, owner, mailbox);
}

bool screenshots_help_save(WindowBase& w, const char* name)
{
    w.layout();
    w.redraw_all();
    settle();
    return screenshot_window_save(w, CLIENT_CATALOGUE, 0, name);
}

bool MainWindow::settings_page_capture(int page, int number)
{
    if (!tree.path_select("\\Settings", TREE_SELECT_UNFURL))
        return false;
    settle();
    SettingsPane* pane = settings_drawer_pane.get();
    if (!pane || !pane->drawer)
        return false;
    (void)pane->drawer->folder_select(page, 0);
    client_size_set(screenshots_scaled(1560), screenshots_scaled(1400));
    layout();
    // Taller when the page needs more than that.
    const Rect area = pane->outer_rect();
    const int width = area.right - area.left + 1;
    const int need = pane->drawer->min_height_get(width);
    const Size client = client_size_get();
    const int others = client.height - (area.bottom - area.top + 1);
    if (others + need > client.height)
        client_size_set(screenshots_scaled(1560), others + need);
    layout();
    activate();
    return website(*this, number);
}

void MainWindow::screenshots_take()
{
    if (!hwnd)
        return;
    const WindowRef self(this);
    ScreenshotsData data;
    String error;
    if (!data.begin(error)) {
        kx::message_box("Error", error.data, MESSAGE_BOX_ERROR, this, nullptr);
        return;
    }
    EmailClient& c = email_client();

    // 1. The window at its size; the settings branches open.
    if (is_maximized())
        (void)maximized_set(false, 0);
    screenshots_size_to(*this, 1960, 1200);

    // 2. The demo mailboxes and their messages.
    Mailbox* first = demo_mailbox(data, "Demo Mailbox", "demo@example.com", {"Projects", "Receipts", "Travel"}, true);
    (void)demo_mailbox(data, "Work", "demo.work@example.org", {}, false);
    folder_stores_open();
    if (first && first->folders.count > 0)
        demo_marks(*first->folders.at(0));
    navigation_tree_build();
    mailboxes_changed();
    labels_update(true);
    (void)tree.path_select("\\Settings\\Incoming Script", TREE_SELECT_UNFURL);
    settle();
    if (!self.alive())
        return;

    // 3. Contacts.
    if (AddressBook* book = client_dat().address_book) {
        demo_contacts(*book);
        demo_portraits(*book);
        (void)tree.path_select("\\Contacts", 0);
        if (ContactListPane* pane = contact_list_pane(); pane && &pane->model.book() == book) {
            pane->list_fill();
            pane->list_select(0);
        }
        screenshots_size_to(*this, 1860, 1320);
        (void)website(*this, 4);
    }

    // 4. The messages: the list with the sixth message previewed, then
    // the table.
    screenshots_size_to(*this, 1960, 1200);
    if (first && first->folders.count > 0 && folder_branch_select(*first->folders.at(0))) {
        settle();
        if (mailbox_pane && mailbox_pane->folder) {
            MailboxPane& p = *mailbox_pane;
            p.viewer_type_set(VIEWER_LIST);
            (void)p.list.select(5, 0);
            p.selection_changed();
            (void)website(*this, 1);
            p.viewer_type_set(VIEWER_TABLE);
            (void)website(*this, 2);
            (void)screenshot_control_save(p.table, CLIENT_CATALOGUE, "messages.bmp");
            p.viewer_type_set(VIEWER_LIST);
            (void)p.list.select(5, 0);
            p.selection_changed();
            settle();
            (void)screenshot_control_save(p.list, CLIENT_CATALOGUE, "messages2.bmp");
            (void)screenshot_control_save(p.preview, CLIENT_CATALOGUE, "email.bmp");
        }
    }
    if (!self.alive())
        return;

    // 5. The settings pages, the spam settings and the clauses.
    static const int k_page_images[6] = {5, 16, 17, 18, 19, 20};
    for (int page = 0; page < 6 && self.alive(); ++page)
        (void)settings_page_capture(page, k_page_images[page]);
    if (!self.alive())
        return;
    screenshots_size_to(*this, 1960, 1200);
    if (tree.path_select("\\Settings\\Spam", TREE_SELECT_UNFURL))
        (void)website(*this, 6);
    if (tree.path_select("\\Settings\\Spam\\Clauses", TREE_SELECT_UNFURL))
        (void)website(*this, 7);

    // 6. The compose window on the prepared draft (a copy of it, in the
    // throw-away folder).
    {
        const String draft = data.path("compose.eml");
        const String source = path_join(screenshots_demo_folder(), "compose.eml");
        g_compose_seen = false;
        if (path_exists(source.data) && copy_file(source.data, draft.data, 0)) {
            ComposeRequest request;
            request.mode = COMPOSE_MODE_EDIT_FILE;
            request.from = draft;
            request.folder = first && first->folders.count > 0 ? first->folders.at(0) : nullptr;
            const ClientComposeOpened old = client_compose_opened_set(compose_shots);
            (void)c.compose(request);
            (void)client_compose_opened_set(old);
        }
        if (!self.alive())
            return;
        if (!g_compose_seen)
            kx::message_box("Error", "Unable to load compose screenshot", MESSAGE_BOX_ERROR, this, nullptr);
        if (!self.alive())
            return;
        // The mass-mail compose window on the prepared demo mailing.
        if (first && screenshots_mass_mail_installed() &&
            !screenshots_mass_mail(MassMailShot::compose, *this, *first) && self.alive())
            kx::message_box("Error", "Unable to load compose screenshot", MESSAGE_BOX_ERROR, this, nullptr);
    }
    if (!self.alive())
        return;

    // 7. The mailbox properties of a fully filled demo mailbox.
    if (first) {
        demo_properties_mailbox(*first);
        const MailboxPropertiesWindow::ShownHook old = MailboxPropertiesWindow::shown_hook_set(properties_shots);
        (void)mailbox_properties_run(*first, this, MAILBOX_PAGE_INFO, MBP_COMMAND_NONE);
        (void)MailboxPropertiesWindow::shown_hook_set(old);
    }
    if (!self.alive())
        return;

    // 8. The properties of a demo folder, and the create-folder window.
    if (first && first->folders.count > 6) {
        FolderPropertiesShot w;
        (void)w.run_values(this, *first->folders.at(6), nullptr);
    }
    screenshots_modal_run(
        [this] {
            InputWindow w;
            w.label.text_set("Folder name: ");
            String initial;
            initial.append_cstr_w(u"Invoices");
            (void)w.run(this, "Create Folder", "This will create a new Mail Folder where you can store emails.", 0,
                        INPUT_UTF16, &initial);
        },
        [](WindowBase& w) { (void)help(w, "create_folder.bmp"); });
    if (!self.alive())
        return;

    // 10. The settings export and import windows over the demo entries.
    {
        const std::vector<std::string> entries = {"Global settings",
                                                  "Address book",
                                                  "Mailbox settings: Demo Mailbox",
                                                  "Mailbox messages: Demo Mailbox",
                                                  "Mailbox settings: Work",
                                                  "Mailbox messages: Work"};
        SetupTransferUi ui;
        screenshots_modal_run(
            [&] {
                ExportChoice choice;
                choice.entries = entries;
                choice.checked.assign(entries.size(), true);
                (void)ui.export_ask(choice);
            },
            [](WindowBase& w) { (void)help(w, "export.bmp"); });
        if (!self.alive())
            return;
        // The contact import: the wizard, then the field map over the
        // seven demo columns.
        if (AddressBook* book = client_dat().address_book) {
            ContactImportState state;
            state.import_path = text("/home/demo/Documents/contacts.csv");
            screenshots_modal_run([&] { (void)contacts_import_run(*book, state, this); },
                                  [](WindowBase& w) { (void)help(w, "import_contacts_1.bmp"); });
            if (!self.alive())
                return;
            Vector<String, false> columns;
            for (const char* c : {"E-mail Display Name", "First Name", "Middle Name", "Last Name", "Title",
                                  "Name Suffix", "Initials"})
                (void)columns.add(text(c));
            // Each column mapped to its field (the initials have none of
            // their own among the named fields).
            Vector<int, true> map;
            for (const int f : {int(CONTACT_DISPLAY_NAME), int(CONTACT_FIRST_NAME), int(CONTACT_MIDDLE_NAME),
                                int(CONTACT_LAST_NAME), int(CONTACT_TITLE), int(CONTACT_SUFFIX), -1})
                (void)map.add(f);
            const FieldMapShownHook old = field_map_shown_hook_set([](TableWindow& w) {
                // Laid out and the columns fitted as the window's own run
                // does before its loop.
                w.layout();
                w.table.columns_fit(1, 2);
                w.table.relayout(0);
                (void)help(w, "import_contacts_2.bmp");
                if (w.hwnd)
                    w.destroy(CLOSE_FINAL);
            });
            (void)field_map_edit(map, columns, this, 0);
            (void)field_map_shown_hook_set(old);
            if (!self.alive())
                return;
        }
        screenshots_modal_run(
            [&] {
                std::vector<bool> checked(entries.size(), true);
                (void)ui.import_ask(entries, checked);
            },
            [](WindowBase& w) { (void)help(w, "import.bmp"); });
        if (!self.alive())
            return;
    }

    // The Import Messages wizard: its source choice and its destination
    // over the demo folders.
    {
        ImportUi ui;
        screenshots_modal_run([&] { (void)ui.source_choose(); },
                              [](WindowBase& w) { (void)help(w, "import_msg1.bmp"); });
        if (!self.alive())
            return;
        mapi_page_shot(data, ui);
        if (!self.alive())
            return;
        String chosen;
        screenshots_modal_run([&] { (void)ui.destination_choose(text("\\Mailboxes\\Demo Mailbox"), chosen); },
                              [](WindowBase& w) {
                                  screenshots_size_to(w, 1000, 1100);
                                  (void)help(w, "import_msg3.bmp");
                              });
        if (!self.alive())
            return;
    }

    // 11. The mass-mail windows: the server and the recipients dialogs, the
    // send preview, a run's progress and its report.
    for (const MassMailShot shot : {MassMailShot::server, MassMailShot::recipients}) {
        if (first)
            (void)screenshots_mass_mail(shot, *this, *first);
        if (!self.alive())
            return;
    }
    send_preview_shot(this);
    if (!self.alive())
        return;
    for (const MassMailShot shot : {MassMailShot::progress, MassMailShot::summary}) {
        if (first)
            (void)screenshots_mass_mail(shot, *this, *first);
        if (!self.alive())
            return;
    }

    // 12. Everything back: the user's mailboxes, contacts and settings.
    data.end();
    navigation_tree_build();
    mailboxes_changed();
    labels_update(true);
    (void)tree.path_select("\\Mailboxes", 0);
    (void)maximized_set(true, 0);
    settle();
}

} // namespace ostrel
