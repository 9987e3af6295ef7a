// "Spam check" of the previewed message: the scorer on a worker of its own,
// a busy window with Abort meanwhile, and the verdict's window.

#include "client/spam_check.h"

#include "client/browser/html_save_trust.h"
#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/spam_pass.h"
#include "controls/kx_result_banner.h"
#include "core/text/kx_codepage.h"
#include "core/threads/kx_thread.h"
#include "dialogs/kx_busy_window.h"
#include "dialogs/kx_dialog_window.h"
#include "message/kx_email_address.h"
#include "message/kx_smime.h"
#include "message/kx_spam.h"
#include "system/process/kx_pump.h"
#include "window/kx_stock_images.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

namespace ostrel {

using namespace kx;

namespace {

// The picture of the command's menu entry and toolbar button.
constexpr int k_spam_check_image = 3653;

bool starts_with(const std::string& s, const char* prefix)
{
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

bool has_signature_line(const String& result)
{
    const std::string r(result.data ? result.data : "", size_t(result.length > 0 ? result.length : 0));
    return r.compare(0, 16, "X-Spam-Signature") == 0 || r.find("\nX-Spam-Signature") != std::string::npos;
}

// A line's kind: 0 black, 1 olive, 2 green, 3 red.
int line_kind(const std::string& line)
{
    if (starts_with(line, "X-Spam-Result:") && line.find("is trusted") != std::string::npos)
        return 2;
    if (starts_with(line, "X-Spam-Clause: ")) {
        const std::string v = line.substr(15);
        if (!v.empty() && v[0] == '-')
            return 2;
        if (starts_with(v, "0;"))
            return 1;
        if (!v.empty() && v[0] >= '0' && v[0] <= '9')
            return 3;
        if (v.find("not blacklisted") != std::string::npos)
            return 2;
        return 0;
    }
    if (starts_with(line, "X-Spam-Signature"))
        return line.find("code 0,") != std::string::npos ? 2 : 3;
    if (starts_with(line, "X-Spam-Result: Score of ")) {
        const char* p = line.c_str() + 24;
        long n = std::strtol(p, nullptr, 10);
        return n == 0 ? 1 : n < 0 ? 2 : 3;
    }
    if (starts_with(line, "X-Spam-Quarantine"))
        return 1;
    return 0;
}

// One line escaped for HTML; characters beyond ASCII (the text is in the
// program's code page) as numeric references, controls but tab left out.
void escaped_append(std::string& out, const std::string& line)
{
    for (unsigned char c : line) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default:
            if (c >= 0x80) {
                char16_t u = 0;
                if (!multibyte_char_to_wide(char(c), u, CP_ANSI_CODEPAGE) || u == 0)
                    u = 0xFFFD;
                out += "&#" + std::to_string(unsigned(u)) + ";";
            } else if (c >= 0x20 || c == '\t') {
                out += char(c);
            }
        }
    }
}

void show_dialog(WindowBase* parent, const SpamCheckOutcome& outcome);

SpamCheckShowFn g_show = show_dialog;
SpamCheckAbortFn g_abort = nullptr;
// Set on the GUI thread, read by the worker.
std::atomic<SpamCheckVerdictFn> g_verdict_hook{nullptr};

// One check's worker: its own copies of the text and the parsed message.
class SpamCheckThread : public Thread {
public:
    SpamCheckThread(const String& text, const CrackedEmail& parsed) : raw(text), message(parsed) {}
    String raw;
    CrackedEmail message;
    SpamCheckOutcome outcome;

protected:
    ~SpamCheckThread() override = default;
    void run() override
    {
        outcome = spam_check_score(spam_scorer(), raw, message);
        if (const SpamCheckVerdictFn hook = g_verdict_hook.load())
            hook();
    }
};

void show_dialog(WindowBase* parent, const SpamCheckOutcome& outcome)
{
    DialogWindow d;
    d.defaults_set();
    if (Icon* icon = stock_image(k_spam_check_image))
        d.icon_set(icon);
    ResultBannerControl* banner = d.form.control_new<ResultBannerControl>(0x400008);
    banner->multiline_set();
    char text[96];
    std::snprintf(text, sizeof text, "Result: %s\r\nScore: %d", spam_verdict_name(outcome.verdict), outcome.score);
    banner->text_set(text);
    if (outcome.verdict == 1)
        banner->red_set();
    else if (outcome.verdict == 2)
        banner->yellow_set();
    else
        banner->green_set();
    HtmlViewControl* view = d.form.control_new<HtmlViewControl>(0x400020);
    const String html = spam_result_html(outcome.result);
    (void)view->html_set(std::string(html.data ? html.data : "", size_t(html.length > 0 ? html.length : 0)));
    d.standard_buttons_add(0);
    // It only shows a result: Escape closes it, as its Cancel does.
    d.flags2 |= WINDOW2_ESCAPE_CLOSES;
    d.placement.text_units_set(114.4, 27.9);
    (void)d.run(parent, "Spam Check Message");
}

} // namespace

const char* spam_verdict_name(int verdict)
{
    return verdict == 1 ? "Spam" : verdict == 2 ? "Quarantine" : "Clean";
}

SpamCheckOutcome spam_check_score(SpamFilter& scorer, String raw_text, const CrackedEmail& message)
{
    SpamCheckOutcome o;
    spam_headers_remove(raw_text);
    String inner;
    const uint32_t code = smime_process_text(raw_text, inner, nullptr, nullptr);
    CrackedEmail copy(message);
    o.verdict = spam_score(scorer, raw_text, copy, o.result, 0, 0, &o.score);
    // The scorer writes the signature line itself for a message it could
    // read; a text it could not parse still gets one.
    if (code != SMIME_NOT_SIGNED && !has_signature_line(o.result)) {
        char line[64];
        std::snprintf(line, sizeof line, "X-Spam-Signature: 0; code %u, ", code);
        o.result.append_cstr(line);
        o.result.append_cstr(smime_status_text(code));
        o.result.append_cstr("\r\n");
    }
    return o;
}

String spam_result_html(const String& result)
{
    const std::string r(result.data ? result.data : "", size_t(result.length > 0 ? result.length : 0));
    std::string out;
    size_t i = 0;
    while (i < r.size()) {
        size_t end = i;
        while (end < r.size() && r[end] != '\r' && r[end] != '\n')
            ++end;
        const std::string line = r.substr(i, end - i);
        // CR LF, LF CR, CR or LF end a line.
        if (end < r.size()) {
            const char first = r[end++];
            if (end < r.size() && (r[end] == '\r' || r[end] == '\n') && r[end] != first)
                ++end;
        }
        i = end;
        static const char* const colours[] = {"000000", "909000", "008000", "800000"};
        out += "<div style=\"color: #";
        out += colours[line_kind(line)];
        out += "\">";
        escaped_append(out, line);
        out += "</div>\r\n";
    }
    String html;
    html.set(out.data(), int(out.size()));
    return html;
}

SpamCheckShowFn spam_check_show_set(SpamCheckShowFn fn)
{
    const SpamCheckShowFn old = g_show;
    g_show = fn ? fn : show_dialog;
    return old == show_dialog ? nullptr : old;
}

SpamCheckAbortFn spam_check_abort_set(SpamCheckAbortFn fn)
{
    const SpamCheckAbortFn old = g_abort;
    g_abort = fn;
    return old;
}

SpamCheckVerdictFn spam_check_verdict_hook_set(SpamCheckVerdictFn fn) { return g_verdict_hook.exchange(fn); }

void spam_check_run(WindowBase* parent, const CrackedEmail& message, const String& raw_text, Mailbox* mailbox)
{
    BusyWindow busy;
    busy.open(parent, "Spam Check Message", "Performing spam check...", BUSY_ABORT_BUTTON | BUSY_ABORT_AT_ONCE);
    if (Icon* icon = stock_image(k_spam_check_image))
        busy.icon_set(icon);
    (void)messages_pump_no_input();

    spam_scorer_configure(email_client().settings);
    String own;
    if (mailbox) {
        EmailAddress parsed;
        own = parsed.parse(mailbox->email) ? parsed.address : mailbox->email;
    }
    // The scorer is shared with the spam-filter pass, which sets the address
    // of the mailbox it files once for the pass: it gets its own back when
    // the check is over.
    const String pass_address = spam_scorer().settings_get().own_address;
    spam_scorer().own_address_set(own);

    // The first reference is the GUI's; a started run holds one of its own,
    // so an aborted check's worker finishes on its own.
    auto* worker = new SpamCheckThread(raw_text, message);
    bool aborted = false;
    if (!worker->start(3)) {
        worker->release();
        busy.close();
        spam_scorer().own_address_set(pass_address);
        return;
    }
    // The abort is taken only while waiting, after each pump, and stops the
    // waiting for good: once taken nothing is shown, also when the verdict
    // came in during that pump, and the worker's result goes with its last
    // reference. A verdict that is in before the wait begins was never
    // aborted and is shown. Either way the outcome is read once, here on the
    // GUI thread after the finished flag, so one check shows at most once.
    while (!worker->finished.load()) {
        (void)messages_pump_for(50);
        if (busy.aborted() || (g_abort && g_abort())) {
            aborted = true;
            break;
        }
    }
    busy.close();
    spam_scorer().own_address_set(pass_address);
    if (!aborted) {
        SpamCheckOutcome outcome = worker->outcome;
        (void)outcome.result.trim_right_of(" \r\n\t");
        g_show(parent, outcome);
    }
    worker->release();
}

} // namespace ostrel
