// Sending a crash report that the user chose to send: the mail pieces, the
// public-address line, the form post and the mail to the support address.
// This runs in an ordinary process (the dialog's), never in a signal
// handler.

#include "core/runtime/kx_product.h"
#include "message/kx_email_address.h"
#include "net/kx_http_request.h"
#include "system/report/kx_feedback.h"
#include "system/report/kx_crash.h"
#include "system/report/kx_crash_mail.h"

namespace kx {

String crash_email_text;
String crash_comments_text;

namespace {

struct SendSettings {
    String support_address;
    String form_address;
    String echo_url;
    bool support_set = false;
    bool form_set = false;
    bool echo_set = false;
};

SendSettings& settings()
{
    static SendSettings s;
    return s;
}

String from_cstr(const char* s)
{
    String out;
    if (s)
        out.append_cstr(s);
    return out;
}

// The scheme and host of the maker's web site with "/whoami.php".
String echo_url_default()
{
    String site = from_cstr(product_info.maker_web_site);
    const int scheme = site.find("://");
    if (scheme < 0)
        return String();
    const int slash = site.find("/", scheme + 3);
    if (slash >= 0)
        site.keep_range(0, slash);
    site.append_cstr("/whoami.php");
    return site;
}

} // namespace

void crash_report_support_address_set(const String& address)
{
    settings().support_address = address;
    settings().support_set = true;
}

const String& crash_report_support_address()
{
    SendSettings& s = settings();
    if (!s.support_set) {
        s.support_address = from_cstr(product_info.technical_support_address);
        s.support_set = true;
    }
    return s.support_address;
}

void crash_report_form_address_set(const String& url)
{
    settings().form_address = url;
    settings().form_set = true;
}

const String& crash_report_form_address()
{
    SendSettings& s = settings();
    if (!s.form_set) {
        s.form_address = from_cstr(product_info.crash_report_form_address);
        s.form_set = true;
    }
    return s.form_address;
}

void crash_report_echo_url_set(const String& url)
{
    settings().echo_url = url;
    settings().echo_set = true;
}

const String& crash_report_echo_url()
{
    SendSettings& s = settings();
    if (!s.echo_set) {
        s.echo_url = echo_url_default();
        s.echo_set = true;
    }
    return s.echo_url;
}

bool crash_email_valid(const String& address)
{
    String a = address;
    a.trim_left();
    a.trim_right();
    // A control character (CR or LF above all) would end the header line
    // the address goes into and start another.
    for (int i = 0; i < a.length; ++i) {
        const unsigned char c = static_cast<unsigned char>(a.data[i]);
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    return is_bare_email_address(a);
}

bool crash_mail_build(const String& report, CrashMail& mail)
{
    String email = crash_email_text;
    email.trim_left();
    email.trim_right();
    if (email.length > 0 && !crash_email_valid(email))
        return false;
    mail.subject.clear();
    mail.subject.append_cstr("Exception - ");
    mail.subject.append(product_summary_line());
    mail.headers = from_cstr(product_info.crash_report_header);
    mail.headers.trim_right();
    if (mail.headers.length > 0)
        mail.headers.append_cstr("\r\n");
    mail.body = report;
    if (email.length > 0) {
        mail.headers.append_format("X-Exception-Email: %s\r\nReply-To: %s\r\n", email.data, email.data);
        mail.body.append_cstr("\r\nEmail: ");
        mail.body.append(email);
        mail.body.append_cstr("\r\n");
    }
    if (crash_comments_text.length > 0) {
        mail.body.append_cstr("\r\nComments:\r\n");
        mail.body.append(crash_comments_text);
    }
    return true;
}

void crash_public_address_append(String& body)
{
    const String& url = crash_report_echo_url();
    if (url.length == 0)
        return;
    try {
        String page;
        if (http_request(&page, 0, url, nullptr, nullptr) != 200)
            return;
        // From the line that names the address to its end: nothing else of
        // the page reaches the report.
        if (page.remove_before_cstr("Your IP address: ", true) < 0)
            return;
        page.cut_at_any_of("\r\n");
        body.append_cstr("\r\n\r\n");
        body.append(page);
    } catch (...) {
        // No address line.
    }
}

bool crash_form_post(const CrashMail& mail)
{
    const String& url = crash_report_form_address();
    if (url.length == 0)
        return false;
    const String& from = crash_report_support_address();
    String form;
    http_form_data(&form, "from", from.data ? from.data : "", "body", mail.body.data ? mail.body.data : "",
                   "subject", mail.subject.data ? mail.subject.data : "", "headers",
                   mail.headers.data ? mail.headers.data : "", nullptr, nullptr);
    return http_request(nullptr, HTTP_POST, url, form.data, nullptr) == 200;
}

} // namespace kx
