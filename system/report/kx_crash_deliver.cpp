// Delivering a crash report that the user chose to send: the form post
// first, then the mail straight to the support domain's mail servers.

#include "message/kx_email.h"
#include "net/kx_smtp.h"
#include "system/report/kx_crash.h"
#include "system/report/kx_crash_mail.h"

namespace kx {

void crash_mail_connection_prepare(SMTP_Connection& connection)
{
    // Short time-outs: the user waits with the program already dead.
    connection.socket.timeout_ms = 10000;
    connection.resolver.timeout_ms = 8000;
    connection.adapter_address = IP_Address(0, 0, 0, 0);
}

bool crash_mail_deliver(const CrashMail& mail, SMTP_Connection& connection)
{
    const String& support = crash_report_support_address();
    if (support.length == 0)
        return false;
    Email email;
    email.recipients.add(support);
    email.to = support;
    email.from = support;
    email.subject = mail.subject;
    email.text = mail.body;
    email.extra_headers = mail.headers;
    // Straight to the support domain's mail servers: the user's own
    // outgoing server and its password play no part.
    email.direct_delivery = true;
    return connection.email_deliver(email, DELIVER_DIRECT_ONLY);
}

bool crash_report_send(const String& report)
{
    CrashMail mail;
    if (!crash_mail_build(report, mail))
        return false;
    crash_public_address_append(mail.body);
    if (crash_form_post(mail))
        return true;
    if (crash_report_support_address().length == 0)
        return false;
    SMTP_Connection connection;
    crash_mail_connection_prepare(connection);
    return crash_mail_deliver(mail, connection);
}

} // namespace kx
