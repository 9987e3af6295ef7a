// A program showing a folder's messages in the View Message window, for
// stepping through them and viewing attachments as a person does.
// Arguments: the log file, a folder for the mailbox, a PNG file and a PDF
// file. Three messages go into the Inbox ("First", "Attachments" with the
// picture and the PDF, "Last"); the window opens on the first. It logs
// "place TAG X Y" for the Next and Previous buttons, the Attachments tab
// and the table's "Select all" and "View" buttons, then "ready"; "shown
// SUBJECT" whenever another message shows, "tab N" for the open tab, and
// "viewer N kinds=K,K pages=P" once the attachment viewer is open, and
// "related N" (or "related none") for the rows Find Related shows: "Last"
// replies to "Attachments", "First" references it.

#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/store/message_store.h"
#include "client/viewer/attachment_viewer_window.h"
#include "client/viewer/view_message_window.h"
#include "controls/kx_controls.h"
#include "core/string/kx_string.h"
#include "system/process/kx_main_window.h"
#include "tests/x11/program_start.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kx;
using x11_program::log_line;

// on_timer handles this id itself and does not pass it on, so it must differ from the ids the base
// window uses.
constexpr uint32_t k_state_timer = 77;

// The bytes come back unchanged, with no line-end translation. A path that can't be opened gives
// an empty string, not an error.
std::string file_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Three bytes become four characters, six bits each: "Man" is 0x4D616E, giving indices 19, 22, 5,
// 46 and so "TWFu".
std::string base64(const std::string& in)
{
    static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Adding to i, not subtracting from size(), keeps empty input from wrapping the unsigned size.
    // One or two bytes may be left over for the tail.
    for (; i + 2 < in.size(); i += 3) {
        // The casts keep a byte of 0x80 or more from being sign-extended where char is signed; the
        // extra high bits would push v >> 18 past the table.
        const uint32_t v = uint8_t(in[i]) << 16 | uint8_t(in[i + 1]) << 8 | uint8_t(in[i + 2]);
        out += t[v >> 18];
        out += t[(v >> 12) & 63];
        out += t[(v >> 6) & 63];
        out += t[v & 63];
        // out also counts the line ends, so a full line is 76 + 2 = 78 characters: breaks fall at
        // sizes 76, 154, 232, that is after each 57 input bytes.
        if (out.size() % 78 == 76)
            out += "\r\n";
    }
    // The tail is padded to four characters: "M" gives "TQ==" and "Ma" gives "TWE=". Nothing is
    // added when the length divides by three.
    if (i < in.size()) {
        uint32_t v = uint8_t(in[i]) << 16;
        if (i + 1 < in.size())
            v |= uint8_t(in[i + 1]) << 8;
        out += t[v >> 18];
        out += t[(v >> 12) & 63];
        out += i + 1 < in.size() ? t[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// The middle of r is taken relative to the control's outer rectangle, then moved to where its
// client area lies, so r must be in the coordinates of outer_rect(). With r and the outer
// rectangle both 100 to 180 across and client.left 500, x is 140 - 100 + 500 = 540.
std::string place_text(const std::string& name, const Control& c, const Rect& r)
{
    Rect client;
    c.client_rect_get(client);
    const int x = (r.left + r.right) / 2 - c.outer_rect().left + client.left;
    const int y = (r.top + r.bottom) / 2 - c.outer_rect().top + client.top;
    return "place " + name + " " + std::to_string(x) + " " + std::to_string(y);
}

// Polls the window on a timer and logs only what differs from the last logged value. The
// remembered strings start empty, so the first state_log() always writes the tab and related
// lines.
class LoggedWindow : public ostrel::ViewMessageWindow {
public:
    std::string logged_subject, logged_tab, logged_related;
    std::vector<std::string> logged_places;

    void on_timer(int32_t id) override
    {
        // Other timers belong to the base window and must still reach it.
        if (id != int32_t(k_state_timer)) {
            ostrel::ViewMessageWindow::on_timer(id);
            return;
        }
        // Positions go first, so whoever waits for a "shown" or "tab" line finds that tick's
        // places already logged.
        places();
        state_log();
    }
    void state_log()
    {
        // Each UTF-16 unit outside ASCII becomes '?'. The comparison uses this text, so stepping
        // between messages whose subjects come out the same logs nothing.
        const std::u16string& s = view.shown.headers.subject;
        std::string subject;
        for (char16_t c : s)
            subject += c < 128 ? char(c) : '?';
        if (subject != logged_subject) {
            logged_subject = subject;
            log_line("shown " + subject);
        }
        const std::string tab = std::to_string(view.open_tab());
        if (tab != logged_tab) {
            logged_tab = tab;
            log_line("tab " + tab);
        }
        // "none" means the list is not shown; a shown but empty list gives "related 0".
        const std::string found = related_shown ? std::to_string(related_rows.size()) : "none";
        if (found != logged_related) {
            logged_related = found;
            log_line("related " + found);
        }
    }
    void places()
    {
        std::vector<std::string> lines;
        lines.push_back(place_text("previous", buttons[0], buttons[0].outer_rect()));
        lines.push_back(place_text("next", buttons[1], buttons[1].outer_rect()));
        lines.push_back(place_text("findrelated", buttons[4], buttons[4].outer_rect()));
        // Index 2 is the Attachments tab, the same number open_tab() reports for it as "tab 2".
        lines.push_back(place_text("attachments", view.drawer, view.drawer.folder_at(2)->tab_rect));
        // Hidden buttons are left out, so a "place view" line tells the test that the button can
        // be clicked.
        for (auto& f : view.attachment_table.feature_buttons) {
            const ButtonControl& b = f->button;
            if (!b.is_visible())
                continue;
            const std::string text(b.text.data ? b.text.data : "", size_t(b.text.length));
            if (text == "View")
                lines.push_back(place_text("view", b, b.outer_rect()));
            if (text == "Select all")
                lines.push_back(place_text("selectall", b, b.outer_rect()));
        }
        // One changed position logs the whole list again.
        if (lines == logged_places)
            return;
        logged_places = lines;
        for (const std::string& line : lines)
            log_line(line);
    }
};

// The attachment viewer reports what it shows once it is there.
struct ViewerReport {
    // For the picture and the one-page PDF this gives "viewer 2 kinds=1,3 pages=1", with the kinds
    // in the order of w.attachments.
    static void report(ostrel::AttachmentViewerWindow& w)
    {
        std::string kinds;
        size_t pages = 0;
        for (const auto& a : w.attachments) {
            if (!kinds.empty())
                kinds.push_back(',');
            kinds.append(std::to_string(a->kind));
            pages += a->pdf_pages.size();
        }
        log_line("viewer " + std::to_string(w.attachments.size()) + " kinds=" + kinds + " pages=" + std::to_string(pages));
    }
};

std::string message(const std::string& subject, const std::string& body_parts)
{
    return "From: Alice Example <alice@example.test>\r\nTo: Bob <bob@example.net>\r\nSubject: " + subject +
           "\r\nMessage-ID: <" + subject + "@example.test>\r\nMIME-Version: 1.0\r\n" + body_parts;
}

// Returns 2 for a failed start or missing arguments, 4 when a message can't be stored, 3 when the
// window can't open, and otherwise the code from run().
int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 5, "view_message: no X display, or no log, folder, picture and PDF"))
        return 2;
    x11_program::log_path() = argv[1];
    controls_register();
    ostrel::EmailClient& c = ostrel::email_client();
    ostrel::Mailbox* box = c.mailbox_add_by_name(String::from_cstr("Mail"));
    box->folder_set(String::from_cstr(argv[2]));
    box->stock_folders_add();
    (void)box->mailbox_state_set(ostrel::MAILBOX_IDLE);
    // Owns the stores, while the folders hold bare pointers to them. Being declared before the
    // window, it is destroyed after it.
    std::vector<std::unique_ptr<ostrel::MessageStore>> stores;
    for (int i = 0; i < box->folders.count; ++i) {
        ostrel::MailboxControl* f = box->folders.at(i);
        auto store = std::make_unique<ostrel::MessageStore>();
        f->store_bind(*store);
        const std::string dir(store->folder.data, size_t(store->folder.length));
        (void)std::system(("mkdir -p '" + dir + "'").c_str());
        (void)store->folder_refresh(false);
        f->store = store.get();
        stores.push_back(std::move(store));
    }
    // The folder kind serves as an index, which relies on the order stock_folders_add() gives the
    // folders.
    ostrel::MailboxControl& inbox = *box->folders.at(ostrel::FOLDER_KIND_INBOX);
    const std::string png = file_text(argv[3]), pdf = file_text(argv[4]);
    // The array order is the order of adding, which Next and Previous are expected to follow. The
    // picture's name is percent-encoded UTF-8 and the PDF's is plain ASCII.
    const std::string texts[3] = {
        message("First", "References: <Attachments@example.test>\r\nContent-Type: text/plain\r\n\r\nThe first message.\r\n"),
        message("Attachments", "Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
                               "--B\r\nContent-Type: text/plain\r\n\r\nA picture and a report.\r\n"
                               "--B\r\nContent-Type: image/png\r\nContent-Disposition: attachment; filename*=UTF-8''%E5%9B%BE%E8%A1%A8%20%D9%85%D8%AE%D8%B7%D8%B7.png\r\n"
                               "Content-Transfer-Encoding: base64\r\n\r\n" + base64(png) + "\r\n"
                               "--B\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"report.pdf\"\r\n"
                               "Content-Transfer-Encoding: base64\r\n\r\n" + base64(pdf) + "\r\n--B--\r\n"),
        message("Last", "In-Reply-To: <Attachments@example.test>\r\nContent-Type: text/plain\r\n\r\nThe last message.\r\n"),
    };
    for (const std::string& t : texts) {
        String s;
        s.set(t.data(), static_cast<int>(t.size()));
        if (inbox.store->message_add(s, 0, nullptr, nullptr, 0) != ostrel::STORE_OK)
            return 4;
    }
    // Set before the window can open a viewer, so the first one is reported too.
    ostrel::attachment_viewer_shown_hook_set(ViewerReport::report);
    LoggedWindow window;
    // Position 0 opens the window on "First"; show() is tried only if prepare() succeeded.
    if (!window.prepare(nullptr, inbox, 0) || !window.show())
        return 3;
    main_window_handle_set(window.hwnd);
    main_window_set(&window);
    window.places();
    window.state_log();
    (void)window.timer_set(50, k_state_timer);
    // Comes after the first places and state, so they are already in the log when a reader sees
    // it.
    log_line("ready");
    const int code = x11_program::run(window);
    // The mailbox belongs to the client, not to this function, so its folders must drop their
    // pointers before the stores are destroyed on return.
    for (int i = 0; i < box->folders.count; ++i)
        box->folders.at(i)->store = nullptr;
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
