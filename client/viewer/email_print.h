#pragma once
// Printing a message from its HTML or Text view: the shown body with a
// short header block in front (From, To, Sent and Subject), printed
// through the HTML printing. An HTML view that lies in no message view
// prints as the HTML control does.
//
// Our HTML view loads no remote picture unless the message is trusted, and
// the printed document is laid out from the file in this process, so there
// is nothing to wait for before it prints.
//
// GUI thread only.

#include <cstdint>
#include <string>

namespace kx {
class PrintJob;
}

namespace ostrel {

class EmailHtmlViewControl;
class EmailViewerControl;

// The HTML views that lie in a message view (their constructor and
// destructor).
void email_html_view_listed(EmailHtmlViewControl* view, bool on);

inline constexpr int32_t EMAIL_PRINT_OK = 0;
inline constexpr int32_t EMAIL_PRINT_FAIL = int32_t(0x80004005u);
inline constexpr int32_t EMAIL_PRINT_ABORT = int32_t(0x80004004u);

// The header block (UTF-8 texts, escaped here); no Sent line without a
// date text.
std::string email_print_header_block(const std::string& from, const std::string& to, const std::string& sent,
                                     const std::string& subject);
// The block put at the start of the document's body (at its start when
// it has no body tag).
std::string email_print_document(const std::string& html, const std::string& block);
// The printed document of the viewer's HTML or Text view: its HTML with the block of its
// message's From, To, Date (in the user's date format, when the Date header
// reads) and Subject; empty when the view shows nothing. subject, when
// given, receives the decoded Subject.
std::string email_print_html(EmailViewerControl& viewer, EmailHtmlViewControl& view,
                             std::u16string* subject = nullptr);
// Prints the viewer's document: "Can't print an empty document." and
// EMAIL_PRINT_FAIL for an empty view; the document goes to a 0600
// temporary ".htm" file of the user's own temporary folder (removed after)
// and is printed from there, on job when given (else through the print
// window). Its pictures load as the view's do (the message's inline
// pictures, remote ones only when trusted); the job is named after the
// message's subject unless the caller named it.
int32_t email_view_print(EmailViewerControl& viewer, EmailHtmlViewControl& view, kx::PrintJob* job = nullptr);

// Routes the HTML views' print operation: a view inside a message view
// prints with the header block. The program's start-up, after the HTML
// printing.
void email_printing_install();

} // namespace ostrel
