#pragma once
// "Contact Us": feedback to the maker's technical support, and the short
// product and system summary that goes with it (and with the crash report).
//
// A message goes out as an HTTP form post (fields "from", "body", "subject"
// and "headers") to the feedback endpoint; when that fails, as an e-mail to
// the support address, delivered directly to the support domain's mail
// servers. Either way the system report follows the text.
//
// The feedback endpoint and the support address are settings: what the
// user set, else the product record's values, whose defaults lie in the
// reserved ".example" domain, so nothing reaches an outside host until the
// user names one.
//
// The dialog itself (its controls, tips, the "Feedback" section of its
// saved state) belongs to the dialog kit, which runs it and hands each
// closing button to feedback_button_run; its windows (boxes, the success
// window) come through feedback_calls_set. Until they are installed, boxes
// and the success text go to standard error.
//
// Everything here runs on the GUI thread.

#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {

class MailSender;
class WindowBase;

// The buttons that close the "Contact Us" dialog.
constexpr int FEEDBACK_BUTTON_CANCEL = 0; // Cancel, or the dialog closed
constexpr int FEEDBACK_BUTTON_SEND = 1;
constexpr int FEEDBACK_BUTTON_MAIL_CLIENT = 2;
constexpr int FEEDBACK_BUTTON_CHECK_UPDATE = 3;
constexpr int FEEDBACK_BUTTON_SUPPORT_SITE = 4;

// The windows of the feedback form, which the dialog kit provides. Every
// member must be set.
struct FeedbackCalls {
    // An error box.
    void (*error_box)(WindowBase* owner, const char* title, const char* text);
    // A text message window (the thanks after a post).
    void (*message_window)(WindowBase* owner, const char* title, const char* text);
};
// Installs the calls (null: none); the previous ones.
const FeedbackCalls* feedback_calls_set(const FeedbackCalls* calls);

// The feedback endpoint (an http or https address): the one set, else the
// product record's. An empty text goes back to the record's.
String feedback_form_url();
void feedback_form_url_set(const String& url);
// The support address: the one set, else the product record's.
String feedback_support_address();
void feedback_support_address_set(const String& address);

// The configured skin's name without its extension, for the report: the
// drawing layer installs it; until then the line is empty.
using SkinNameFn = String (*)();
SkinNameFn system_report_skin_hook_set(SkinNameFn fn);

// Called with the e-mail fallback's sender, its message and options set,
// just before it delivers; none by default. Tests point its connection at
// their own servers with it.
using FeedbackMailHook = void (*)(MailSender& sender);
FeedbackMailHook feedback_mail_hook_set(FeedbackMailHook fn);

// "<product> <version> <edition>, <Windows version text> (<major>.<minor>.
// <build>)", then ", IE <version>" when Internet Explorer's version is known.
String product_summary_line();

// Appends the system report, one CR LF-ended line each: "OS: ", "IE: ",
// "Office: " (only with Word installed), "Language: ", "Locale: 0x....
// Codepage: ...", "Screen: WxHxD", "DPI: X Y", one "Monitor N: ..." line per
// monitor and "Skin: ".
void system_report_append(String& text);

// Sends message (UTF-8) from sender (may be empty: anonymous) to form_url,
// else, when that fails or is empty, by e-mail to support_address. The
// result: true when the dialog is to be shown again (the user aborted the
// sending), false when it is to close.
bool feedback_send(WindowBase* owner, const String& sender, const String& message, const String& form_url,
                   const String& support_address);

// Opens a new e-mail in the default mail client to address (blank: the
// support address) with the subject "Feedback - " and the summary line;
// true when the mail client was started.
bool feedback_mail_link(const String& address);

// What the dialog does after button closed it, with the e-mail box's text
// (8-bit) and the message box's text (UTF-16): visits the support site,
// runs the update check, checks and sends the message, or opens the mail
// client. True when the dialog is to be shown again.
bool feedback_button_run(WindowBase* owner, int button, const String& sender, const String& message_w);

} // namespace kx
