#pragma once
// The steps of sending a crash report, one by one (crash_report_send runs
// them in order); apart so that each can be tried on its own.

#include "core/string/kx_string.h"
#include "net/kx_smtp.h"
#include "system/report/kx_crash.h"

namespace kx {

// Appends "\r\n\r\n" and the public address the echo page names, when it
// names one.
void crash_public_address_append(String& body);
// Posts the report to the form address; true when it answered 200.
bool crash_form_post(const CrashMail& mail);
// The time-outs and local address of the report's SMTP connection.
void crash_mail_connection_prepare(SMTP_Connection& connection);
// Delivers the report to the support address's mail servers directly
// (their MX hosts), over connection; true when the delivery was accepted.
bool crash_mail_deliver(const CrashMail& mail, SMTP_Connection& connection);

} // namespace kx
