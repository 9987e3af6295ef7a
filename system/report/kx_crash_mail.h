#pragma once
// The steps of sending a crash report, one by one (crash_report_send runs
// them in order); apart so that each can be tried on its own.

#include "core/string/kx_string.h"
#include "system/report/kx_crash.h"

namespace kx {

// The product and system summary line that follows "Exception - " in the
// subject.
String crash_summary_line();
// Appends "\r\n\r\n" and the public address the echo page names, when it
// names one.
void crash_public_address_append(String& body);
// Posts the report to the form address; true when it answered 200.
bool crash_form_post(const CrashMail& mail);
// Delivers the report to the support address's mail servers directly;
// true when the delivery was accepted.
bool crash_mail_deliver(const CrashMail& mail);

} // namespace kx
