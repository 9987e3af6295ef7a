// The mass-mail windows of the screenshot tool, each built as the Mass Mail
// command builds it and photographed once it shows.

#include "client/mass_mail/mass_mail_screenshots.h"

#include "client/client_dat.h"
#include "client/compose/client_compose_window.h"
#include "client/compose/compose_request.h"
#include "client/contacts/address_book.h"
#include "client/htmledit/rove_vavaor_pane.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/mass_mail/mass_mail_command.h"
#include "client/mass_mail/mass_mail_compose.h"
#include "client/mass_mail/mass_mail_operation.h"
#include "client/screenshots_mass_mail.h"
#include "client/script/compose_script.h"
#include "controls/combo/kx_combobox.h"
#include "controls/kx_radio_button.h"
#include "dialogs/kx_dialog_window.h"
#include "files/io/kx_file.h"
#include "files/paths/kx_path.h"
#include "folvane/screenshots_output.h"
#include "platform/time/pf_time.h"

#include <functional>
#include <string>

namespace ostrel {

using namespace kx;

namespace {

constexpr const char* k_title = "Mass Mail";

// The demo run: the "Customers" group of the demo address book (eight
// contacts), the sixth message under way with five sent and no failure, and
// a finished run at a fixed date.
constexpr const char* DEMO_GROUP = "Customers";
constexpr int DEMO_RECIPIENTS = 8;
constexpr int DEMO_MESSAGE = 6;
constexpr const char* DEMO_SIXTH_ADDRESS = "hana.sato@example.net";
constexpr int64_t DEMO_MESSAGE_BYTES = 24576;
constexpr uint32_t DEMO_ELAPSED_MS = 12000;
constexpr int DEMO_RUN_SECONDS = 19;

const char* cstr(const String& s) { return s.data ? s.data : ""; }

// A dialog photographed once it is on the screen, then closed without an
// answer (its loop never runs).
template <class Dialog> class Shot : public Dialog {
public:
    using Dialog::Dialog;
    const char* picture = "";
    std::function<void()> prepare;
    void before_run() override
    {
        const WindowRef self(this);
        if (prepare)
            prepare();
        if (!self.alive() || !this->hwnd)
            return;
        (void)screenshots_help_save(*this, picture);
        if (self.alive() && this->hwnd)
            this->destroy(CLOSE_FINAL);
    }
};

bool server_shot(WindowBase& owner, Mailbox& mailbox)
{
    Shot<MassMailServerDialog> d(mailbox, cstr(mailbox.smtp_name), mailbox.smtp_port);
    d.picture = "massmail1.bmp";
    (void)d.run(&owner, k_title);
    return true;
}

bool recipients_shot(WindowBase& owner)
{
    AddressBook* book = client_dat().address_book;
    Vector<String, false> groups;
    if (book)
        book->all_groups(groups);
    Shot<MassMailRecipientsDialog> d(groups);
    d.picture = "massmail2.bmp";
    // The demo list chosen: "Contacts in group:" with its group.
    d.prepare = [&] {
        (void)d.in_group->checked_set(true, 0);
        const std::u16string wanted(DEMO_GROUP, DEMO_GROUP + std::char_traits<char>::length(DEMO_GROUP));
        for (int i = 0; i < groups.count; ++i) {
            const String& g = *groups.at(i);
            const std::u16string name(reinterpret_cast<const char16_t*>(g.data), size_t(g.length / 2));
            if (name == wanted)
                (void)d.groups->select(i);
        }
    };
    (void)d.run(&owner, k_title);
    return true;
}

// The compose window on the prepared mailing: photographed once it is
// filled, then closed without starting the mailing.
bool g_compose_seen = false;
void compose_opened(ClientComposeWindow& w)
{
    g_compose_seen = true;
    if (!w.hwnd)
        return;
    screenshots_size_to(w, 1600, 1200);
    w.shown_set(true);
    // The HTML body as it will look.
    if (w.html_item >= 0)
        (void)w.item_bar.item_select(w.html_item, 0);
    (void)w.html_body.view_open(ROVE_FOLDER_PREVIEW);
    (void)screenshots_help_save(w, "massmail_compose.bmp");
    if (w.hwnd)
        w.destroy(CLOSE_FINAL);
}

bool compose_shot(Mailbox& mailbox)
{
    if (mailbox.folders.count == 0)
        return false;
    // The prepared demo mailing: its HTML body is a file of the demo data.
    String body;
    {
        File f;
        const String path = path_join(screenshots_demo_folder(), "massmail.html");
        if (f.open(path.data, FILE_OPEN_EXISTING) != 0 || !f.read_all(body) || body.length == 0)
            return false;
    }
    MassMailOperation op;
    op.from = mailbox.email;
    op.subject = String::from_cstr("Our winter offers, [[FirstName]]");
    op.html_body = body;
    op.text_body = String::from_cstr("Dear [[FirstName]],\r\n\r\nOur winter offers are here.\r\n");
    ComposeRequest request;
    request.folder = mailbox.folders.at(0);
    request.mode = COMPOSE_MODE_MASS_MAIL;
    request.from = mailbox.email;
    request.mailing = &op;
    request.merge_template = 0; // the mailing as the engine holds it
    request.html = 1;
    request.html_body = body;
    compose_context_clear();
    compose_context().mailbox = &mailbox;
    g_compose_seen = false;
    const ClientComposeOpened old = client_compose_opened_set(compose_opened);
    (void)mass_mail_compose(request);
    (void)client_compose_opened_set(old);
    compose_context_clear();
    return g_compose_seen;
}

bool progress_shot()
{
    MassMailOperation op;
    op.recipient_count = DEMO_RECIPIENTS;
    op.message_number = DEMO_MESSAGE;
    op.message_successes = DEMO_MESSAGE - 1;
    op.recipient_successes = DEMO_MESSAGE - 1;
    op.message_failures = 0;
    op.progress_open();
    if (!op.progress_dialog.is_open())
        return false;
    MassMailProgressDialog& d = op.progress_dialog;
    // A fixed time under way; the dialog's clock counts on from there.
    d.start_ticks = pf_tick_count() - DEMO_ELAPSED_MS;
    d.flags |= PROGRESS_NO_THROTTLE;
    (void)op.ready_status();
    (void)op.progress_show(DEMO_MESSAGE - 1, DEMO_RECIPIENTS, ("Sending to " + std::string(DEMO_SIXTH_ADDRESS)).c_str());
    if (d.is_open())
        (void)screenshots_help_save(d, "massmail_progress.bmp");
    op.progress_close();
    return true;
}

// "Operation Complete" over the finished demo run, photographed once it
// shows and closed.
bool g_summary_seen = false;
void summary_shown(MessageWindow& w)
{
    if (g_summary_seen)
        return;
    g_summary_seen = true;
    (void)screenshots_help_save(w, "massmail_summary.bmp");
    if (w.hwnd)
        w.destroy(CLOSE_FINAL);
}

bool summary_shot()
{
    MassMailOperation op;
    op.recipients_processed = DEMO_RECIPIENTS;
    op.recipient_count = DEMO_RECIPIENTS;
    op.message_successes = DEMO_RECIPIENTS;
    op.recipient_successes = DEMO_RECIPIENTS;
    op.message_failures = 0;
    op.bytes_sent = DEMO_RECIPIENTS * DEMO_MESSAGE_BYTES;
    op.start_tick = 0;
    op.timing_ms = int64_t(DEMO_RUN_SECONDS) * 1000;
    op.start_date.date.set_ymd(2026, 12, 1);
    op.start_date.time.hour = 10;
    op.start_date.time.minute = 30;
    op.start_date.time.second = 0;
    op.completion_date = op.start_date;
    op.completion_date.add_seconds(DEMO_RUN_SECONDS);
    g_summary_seen = false;
    const MessageWindow::ShownHook old = MessageWindow::shown_hook_set(summary_shown);
    op.report_show();
    (void)MessageWindow::shown_hook_set(old);
    return g_summary_seen;
}

bool shot_take(MassMailShot shot, WindowBase& owner, Mailbox& mailbox)
{
    switch (shot) {
    case MassMailShot::compose: return compose_shot(mailbox);
    case MassMailShot::server: return server_shot(owner, mailbox);
    case MassMailShot::recipients: return recipients_shot(owner);
    case MassMailShot::progress: return progress_shot();
    case MassMailShot::summary: return summary_shot();
    }
    return false;
}

} // namespace

void mass_mail_screenshots_install() { (void)screenshots_mass_mail_hook_set(shot_take); }

} // namespace ostrel
