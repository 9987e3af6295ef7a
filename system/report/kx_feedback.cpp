/*
 * Carries out the buttons of a feedback dialog and builds the product and system texts that go
 * with a message. For a send, feedback_button_run checks the input and converts the message to
 * UTF-8, then feedback_send adds the system report, posts to the form address and, if that fails
 * without an abort, falls back to mail. Message boxes, the skin name and a last look at the mail
 * come through process-wide hooks held in atomics, while the two address overrides are plain
 * strings without a lock. The product summary line also serves the subject of crash mails.
 */
#include "system/report/kx_feedback.h"

#include "core/runtime/kx_product.h"
#include "core/text/kx_codepage.h"
#include "core/text/kx_text_codec.h"
#include "message/kx_email.h"
#include "message/kx_email_address.h"
#include "net/kx_http.h"
#include "net/kx_http_request.h"
#include "net/kx_mail_sender.h"
#include "net/kx_smtp.h"
#include "system/gdi/kx_screen.h"
#include "system/os/kx_os_version.h"
#include "system/registry/kx_registry_key.h"
#include "system/report/kx_update_check.h"
#include "system/shell/kx_shell.h"
#include "system/text/kx_locale_info.h"

#include <atomic>
#include <cstdio>

namespace kx {

namespace {

constexpr const char* k_title = "Contact Us";

// Null means no hook. Only the pointer is kept, so a FeedbackCalls table must outlive its
// installation; the setters return the previous value, which lets a caller put it back.
std::atomic<const FeedbackCalls*> g_calls{nullptr};
std::atomic<SkinNameFn> g_skin_name{nullptr};
std::atomic<FeedbackMailHook> g_mail_hook{nullptr};

// Built on first use, so the setter also works during the start-up of other static objects. Empty
// means that the product record's address applies.
String& form_url_setting()
{
    static String url;
    return url;
}

String& support_address_setting()
{
    static String address;
    return address;
}

const char* text_of(const char* s) { return s ? s : ""; }
// Tests the length rather than the pointer, so an empty string gives "" whatever its data holds
// and can go straight to a %s.
const char* text_of(const String& s) { return s.length > 0 ? s.data : ""; }

// An empty override brings the record's value back, so setting "" does not turn a path off; the
// result is empty only when the record has no text either.
String setting_or(const String& set, const char* record)
{
    if (set.length > 0)
        return set;
    String value;
    value.set(text_of(record), KX_ALL);
    return value;
}

void error_box(WindowBase* owner, const char* text)
{
    // Loaded once into a local, so the null test and the call see the same table even if another
    // thread swaps it in between.
    if (const FeedbackCalls* calls = g_calls.load()) {
        calls->error_box(owner, "Error", text);
        return;
    }
    std::fprintf(stderr, "Error: %s\n", text);
}

void message_window(WindowBase* owner, const String& text)
{
    if (const FeedbackCalls* calls = g_calls.load()) {
        calls->message_window(owner, k_title, text_of(text));
        return;
    }
    std::fprintf(stderr, "%s: %s\n", k_title, text_of(text));
}

String feedback_subject()
{
    String subject;
    subject.set("Feedback - ", KX_ALL);
    subject.append(product_summary_line());
    return subject;
}

// The typed address goes into a header (and the form's "from"): a control
// character in it is refused with the syntax error, so no line break ever
// reaches a header.
bool sender_is_acceptable(const String& sender)
{
    // The address is optional: without one, feedback_send says that no reply will come.
    if (sender.length == 0)
        return true;
    // The cast matters where char is signed: bytes from 0x80 up would be negative and count as
    // control characters.
    for (int i = 0; i < sender.length; ++i) {
        if (static_cast<unsigned char>(sender.data[i]) < 32 || sender.data[i] == 127)
            return false;
    }
    return email_address_is_valid(sender);
}

// The e-mail fallback: the text to the support address, delivered
// directly to the support domain's mail servers (the message asks for
// direct delivery, which the sender's mandatory-direct option needs). The
// result: whether the user aborted it.
bool feedback_mail(WindowBase* owner, const String& sender, const String& body, const String& subject,
                   const String& thanks, const String& support_address)
{
    Email* email = new Email();
    // A message without a typed address still needs a sender, so the support address stands on
    // both ends.
    email->from = sender.length > 0 ? sender : support_address;
    email->to = support_address;
    email->recipients.add(support_address);
    email->subject = subject;
    email->text = body;
    email->text_charset.set("utf-8", KX_ALL);
    email->extra_headers.set(text_of(product_info.feedback_header), KX_ALL);
    email->direct_delivery = true;

    MailSender mail;
    mail.options = DELIVER_DIRECT_ONLY;
    mail.parent = owner;
    mail.success_text = thanks;
    mail.message_set(email, true);
    // The hook runs after the options and the message are set and just before the send, so it can
    // still change them.
    if (FeedbackMailHook hook = g_mail_hook.load())
        hook(mail);
    mail.send();
    // True only for an abort; a delivery that failed for another reason gives false, like a
    // success.
    return mail.message() && mail.message()->aborted;
}

} // namespace

const FeedbackCalls* feedback_calls_set(const FeedbackCalls* calls) { return g_calls.exchange(calls); }

String feedback_form_url() { return setting_or(form_url_setting(), product_info.feedback_form_address); }
void feedback_form_url_set(const String& url) { form_url_setting() = url; }
String feedback_support_address() { return setting_or(support_address_setting(), product_info.support_address); }
void feedback_support_address_set(const String& address) { support_address_setting() = address; }

SkinNameFn system_report_skin_hook_set(SkinNameFn fn) { return g_skin_name.exchange(fn); }
FeedbackMailHook feedback_mail_hook_set(FeedbackMailHook fn) { return g_mail_hook.exchange(fn); }

String product_summary_line()
{
    const OsVersionInfo& os = os_version_info();
    const String windows = os_version_text();
    const String ie = ie_version();
    String line;
    line.format("%s %s %s, %s (%u.%u.%u)", text_of(product_info.product_name), text_of(product_info.version_text),
                text_of(product_info.edition_name), text_of(windows), os.major, os.minor, os.build);
    // Left out as a whole when no version is found, so the line never ends in a bare "IE".
    if (ie.length > 0)
        line.append_format(", IE %s", ie.data);
    return line;
}

// Gathers the lines apart and appends them in one go. Each ends in CR LF by itself, since
// feedback_send normalizes line breaks before this text is added.
void system_report_append(String& text)
{
    const String os = os_version_text();
    const String ie = ie_version();
    String line;
    line.format("OS: %s\r\nIE: %s\r\n", text_of(os), text_of(ie));
    String release;
    const String word = word_version(&release);
    // Unlike the IE line, which stays with an empty value, the Office line appears only when a
    // version was found.
    if (word.length > 0)
        line.append_format("Office: %s (%s)\r\n", word.data, text_of(release));
    const String language = locale_language_name();
    line.append_format("Language: %s\r\n", text_of(language));
    line.append_format("Locale: 0x%04X  Codepage: %d\r\n", static_cast<unsigned>(LOCALE_ID_EN_US),
                       locale_ansi_codepage(LOCALE_ID_USER_DEFAULT));
    line.append_format("Screen: %dx%dx%d\r\n", screen_width(), screen_height(), screen_colour_depth());
    line.append_format("DPI: %d %d\r\n", screen_dpi_x(), screen_dpi_y());
    for (int i = 0; i < monitor_count(); ++i) {
        const DisplayMonitor* m = monitor_entry(i);
        if (!m)
            continue;
        // Numbered by index from 1, so a skipped entry leaves a gap: with entry 1 null, the list
        // reads Monitor 1, Monitor 3.
        line.append_format("Monitor %d: position=%d,%d,%d,%d deskspace=%d,%d,%d,%d\r\n", i + 1, m->monitor.left,
                           m->monitor.top, m->monitor.right, m->monitor.bottom, m->work.left, m->work.top,
                           m->work.right, m->work.bottom);
    }
    String skin;
    // Without a hook the line is still written, with nothing after "Skin: ".
    if (SkinNameFn fn = g_skin_name.load())
        skin = fn();
    line.append_format("Skin: %s\r\n", text_of(skin));
    text.append(line);
}

// Returns true only when the user aborted the post or the mail. False covers a delivered message,
// but also a failed one and the case where neither address is set. The sender is not checked here;
// feedback_button_run does that first.
bool feedback_send(WindowBase* owner, const String& sender, const String& message, const String& form_url,
                   const String& support_address)
{
    // The text: the message without its trailing blanks, CR LF line
    // breaks, an empty line, the system report.
    String body = message;
    body.trim_right();
    body.crlf_normalize();
    body.append_cstr("\r\n\r\n");
    system_report_append(body);

    // Worded before either attempt because both use it: the form path shows it on a 200, the mail
    // path hands it to the MailSender as its success text.
    String thanks;
    if (sender.length > 0)
        thanks.format("Your message was successfully delivered to %s.  We will respond soon.  Thank you!",
                      text_of(product_info.company_name));
    else
        thanks.format(
            "Your message was successfully delivered to %s.  You will not receive a reply since no email address was entered.\r\n\r\nWe appreciate the use of your time to send this feedback.  Keep it coming!",
            text_of(product_info.company_name));
    const String subject = feedback_subject();

    if (form_url.length > 0) {
        String form;
        // Names and values alternate up to the closing null. The charset given under "headers"
        // must match the body, which feedback_button_run converted to UTF-8.
        http_form_data(&form, "from", text_of(sender), "body", text_of(body), "subject", text_of(subject), "headers",
                       "Content-Type: text/plain;charset=\"utf-8\"\r\n", nullptr);
        const int code =
            http_request_with_dialog(owner, text_of(form_url), nullptr, HTTP_POST | HTTP_NO_PROXY | HTTP_DIALOG_TOPMOST,
                                     k_title, "Sending Feedback...", nullptr, form.data, nullptr, nullptr);
        if (code == 200) {
            message_window(owner, thanks);
            return false;
        }
        // An abort ends the whole send, so that a user who cancelled the post does not see the
        // mail start. Other codes fall through to it.
        if (code == HTTP_ERROR_ABORTED)
            return true;
    }
    if (support_address.length == 0)
        return false;
    return feedback_mail(owner, sender, body, subject, thanks, support_address);
}

bool feedback_mail_link(const String& address)
{
    String to = address;
    // A blank address, not just an empty one, is replaced by the support address.
    if (to.is_blank())
        to = feedback_support_address();
    String encoded;
    // The subject holds spaces and commas from the summary line, so it is encoded before it joins
    // the link; the address goes in as it is.
    url_encode(encoded, feedback_subject(), 0);
    String link;
    link.set("mailto:", KX_ALL);
    link.append(to);
    link.append_cstr("?subject=");
    link.append(encoded);
    return shell_open(link);
}

// The result is true after the support site, a refused input or an aborted send, and false after a
// finished send, the mail client or an unknown button.
bool feedback_button_run(WindowBase* owner, int button, const String& sender, const String& message_w)
{
    switch (button) {
    case FEEDBACK_BUTTON_SUPPORT_SITE: {
        String page;
        page.set(text_of(product_info.support_page), KX_ALL);
        shell_open(page);
        return true;
    }
    case FEEDBACK_BUTTON_CHECK_UPDATE:
        // False only when the check ended with a download being offered.
        return check_for_update(owner, 0) != UPDATE_DOWNLOAD_OFFERED;
    case FEEDBACK_BUTTON_SEND: {
        if (message_w.length == 0) {
            error_box(owner, "Message body is empty.");
            return true;
        }
        // Has to come before feedback_send, which puts the address into the form and the mail's
        // From without another test.
        if (!sender_is_acceptable(sender)) {
            error_box(owner, "The email address is not legal syntax.");
            return true;
        }
        String message;
        // Both delivery paths declare utf-8, so the wide text is converted here, once, before
        // either is chosen.
        wide_string_to_multibyte(message_w, message, CP_UTF8_CODEPAGE, "?", 0);
        return feedback_send(owner, sender, message, feedback_form_url(), feedback_support_address());
    }
    case FEEDBACK_BUTTON_MAIL_CLIENT:
        // The result of opening the link is dropped: the answer is false even if no mail client
        // started.
        feedback_mail_link(feedback_support_address());
        return false;
    default:
        return false;
    }
}

} // namespace kx
