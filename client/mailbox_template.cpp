/*
 * Supplies the built-in texts of the stock message templates and picks the text that a compose
 * starts from. The HTML bodies are joined at compile time from shared macros, which are undefined
 * again after use, and sit beside their plain text counterparts in stock_templates. A new
 * mailbox's entry comes from stock_template_default with its texts left empty, and
 * template_version_text turns such an empty text back into the table's built-in one. The [[...]]
 * markers are handed on as they stand; no merging happens here.
 */
#include "client/mailbox_template.h"

namespace ostrel {

using namespace kx;

namespace {

// The frame every stock HTML document shares.
#define KX_HTML_HEAD                                                                                                 \
    "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n"                                                                    \
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n"                                  \
    "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">\r\n"                                                \
    "<style>\r\nbody { font-family: 'Segoe UI', Calibri, 'Lucida Sans', Verdana, Tahoma, sans-serif; "             \
    "font-size: 14pt; }\r\n</style>\r\n</head>\r\n<body>\r\n"
// Closes the body and html elements that KX_HTML_HEAD leaves open, so a document that uses one
// needs the other.
#define KX_HTML_TAIL "</body>\r\n</html>\r\n"
// The shaded box that quotes the answered message's headers.
#define KX_HTML_HEADER_BOX                                                                                           \
    "<div style=\"background-color: #F0F0F0; border: 1px solid #D0D0D0; padding: 6px; margin: 8px 0;\">\r\n"       \
    "<b>From:</b> [[header_to_html(OriginalFrom)]]<br>\r\n"                                                          \
    "<b>To:</b> [[header_to_html(OriginalTo)]]<br>\r\n"                                                              \
    "<b>Subject:</b> [[header_to_html(OriginalSubject)]]<br>\r\n"                                                    \
    "<b>Date:</b> [[date_format(OriginalDate, \"~@\")]]\r\n</div>\r\n"

const char k_new_html[] = KX_HTML_HEAD "<p>Hello,</p>\r\n<p>[[setcp()]]</p>\r\n[[signature()]]\r\n" KX_HTML_TAIL;
const char k_forward_html[] = KX_HTML_HEAD "<p>This is a forwarded message</p>\r\n" KX_HTML_HEADER_BOX
                              "<p>[[setcp()]]</p>\r\n[[signature()]]\r\n<hr>\r\n[[OriginalBody]]\r\n" KX_HTML_TAIL;
// The date phrase sits inside an if on date_valid, so an answer to a message without a valid date
// opens with "In response to your message" and no dangling "on".
const char k_reply_html[] =
    KX_HTML_HEAD "<p>In response to your message[[if date_valid(OriginalDate)]] on [[date_format(OriginalDate, "
                 "\"~@\")]][[endif]]</p>\r\n<p>[[setcp()]]</p>\r\n[[signature()]]\r\n<hr>\r\n" KX_HTML_HEADER_BOX
                 "[[OriginalBody]]\r\n" KX_HTML_TAIL;
// Names and addresses go through header_to_html or convert_to_html, because characters such as <
// in them would otherwise be read as markup. There is no [[setcp()]] and no [[signature()]] here:
// the text is complete as it stands.
const char k_confirm_html[] =
    KX_HTML_HEAD "<p>Hello [[header_to_html(OriginalNameOrEmail)]],</p>\r\n<p>This confirms that your message to "
                 "[[convert_to_html(SignatureName)]], dated [[date_format(OriginalDate, \"~@\")]], has been read.&nbsp; "
                 "If an answer is required, [[convert_to_html(SignatureName)]] will contact you soon.</p>\r\n"
                 "<p>Thanks and have a great day!</p>\r\n<hr>\r\n" KX_HTML_HEADER_BOX "[[OriginalBody]]\r\n" KX_HTML_TAIL;
const char k_contact_html[] =
    KX_HTML_HEAD "<p>[[salutation()]]</p>\r\n<p>[[setcp()]]</p>\r\n[[signature()]]\r\n" KX_HTML_TAIL;
// Has no head or tail, unlike its neighbours, since a signature is a fragment that goes inside
// another document; a second html element there would be malformed. The angle brackets around the
// address are written as entities so that they show as text.
const char k_signature_html[] =
    "Sincerely,<br>\r\n<br>\r\n"
    "<div style=\"font-size: 22pt; font-weight: bold; color: #0000C0; font-family: [[SignatureFont]]\">"
    "[[convert_to_html(SignatureName)]]</div>\r\n"
    "<div>&lt;[[convert_to_html(FromEmail)]]&gt;</div>\r\n";
// Differs from the contact body in having two blank paragraphs where that one has [[setcp()]].
const char k_mass_mail_html[] =
    KX_HTML_HEAD "<p>[[salutation()]]</p>\r\n<p><br></p>\r\n<p><br></p>\r\n[[signature()]]\r\n" KX_HTML_TAIL;
// The reported message is quoted as source: convert_to_html keeps its own tags from being
// rendered, and white-space: pre-wrap keeps its line breaks and header layout visible.
const char k_phishing_html[] =
    KX_HTML_HEAD "<p>Hello,</p>\r\n<p>[[setcp()]]I would like to report a phishing email.&nbsp; The complete message "
                 "and headers appear below.&nbsp; Thanks!</p>\r\n[[signature()]]\r\n<hr>\r\n"
                 "<div style=\"font-family: Consolas, 'Courier New', monospace; font-size: 10pt; white-space: pre-wrap; "
                 "border-left: 3px solid #C0C0C0; padding-left: 8px;\">[[convert_to_html(OriginalMIME)]]</div>\r\n"
                 KX_HTML_TAIL;

#undef KX_HTML_HEAD
#undef KX_HTML_TAIL
#undef KX_HTML_HEADER_BOX

} // namespace

// Entries are found by position, so their order has to match the TEMPLATE_ constants: index 2 must
// be Reply, index 7 Report Phishing. Adding or moving one means changing the constants and
// MAILBOX_STOCK_TEMPLATES with it. Report Phishing is the one entry that starts as plain text,
// though it has an HTML version too.
const StockTemplate stock_templates[MAILBOX_STOCK_TEMPLATES] = {
    {"New", true, "Hello,\r\n\r\n[[setcp()]]\r\n\r\n[[raw signature()]]\r\n", k_new_html},
    {"Forward", true,
     "This is a forwarded message\r\n\r\n   From: [[OriginalFrom]]\r\n     To: [[OriginalTo]]\r\nSubject: "
     "[[OriginalSubject]]\r\n   Date: [[OriginalDate]]\r\n\r\n[[setcp()]]\r\n\r\n[[raw signature()]]\r\n\r\n\r\n"
     "***** ORIGINAL MESSAGE FOLLOWS *****\r\n\r\n[[raw OriginalBody]]\r\n", k_forward_html},
    {"Reply", true,
     "In response to your message on [[date_format(OriginalDate, \"~@\")]]\r\n\r\n[[setcp()]]\r\n\r\n[[raw "
     "signature()]]\r\n\r\n\r\n***** ORIGINAL MESSAGE FOLLOWS *****\r\n\r\n[[raw OriginalBody]]\r\n", k_reply_html},
    {"Confirm", true,
     "Hello [[OriginalNameOrEmail]],\r\n\r\nThis confirms that your message to [[SignatureName]], dated "
     "[[date_format(OriginalDate, \"~@\")]], has been read.  If an answer is required, [[SignatureName]] will "
     "contact you soon.\r\n\r\nThanks and have a great day!\r\n\r\n\r\n***** ORIGINAL MESSAGE FOLLOWS "
     "*****\r\n\r\n[[raw OriginalBody]]\r\n", k_confirm_html},
    {"Contact", true, "[[raw salutation()]]\r\n\r\n[[setcp()]]\r\n\r\n[[raw signature()]]\r\n", k_contact_html},
    {"Signature", true, "Sincerely,\r\n\r\n[[SignatureName]]\r\nmailto:[[FromEmail]]\r\n", k_signature_html},
    {"Mass Mail", true, "[[raw salutation()]]\r\n\r\n[[setcp()]]\r\n\r\n[[raw signature()]]\r\n", k_mass_mail_html},
    {"Report Phishing", false,
     "Hello,\r\n\r\n[[setcp()]]I would like to report a phishing email.  The complete message and headers appear "
     "below.  Thanks!\r\n\r\n[[raw signature()]]\r\n\r\n\r\n***** ORIGINAL MESSAGE FOLLOWS "
     "*****\r\n\r\n[[OriginalMIME]]\r\n", k_phishing_html},
};

MailboxTemplate stock_template_default(int i)
{
    // Starts with flags 0, meaning plain text, and keeps that for a position outside the table.
    // Position 2 gets TEMPLATE_FLAG_HTML, while position 7 stays at 0 because its table entry says
    // false.
    MailboxTemplate t;
    if (i >= 0 && i < MAILBOX_STOCK_TEMPLATES && stock_templates[i].html)
        t.flags = TEMPLATE_FLAG_HTML;
    return t;
}

String template_version_text(const Vector<MailboxTemplate, false>& templates, int index, bool html)
{
    String text;
    // Tested against the list and not the table, so a list of five templates gives an empty text
    // for index 6, although a stock text exists at that position.
    if (index < 0 || index >= templates.count)
        return text;
    const MailboxTemplate* t = templates.at(index);
    text = html ? t->html : t->text;
    // The index test keeps custom templates out of the table: at index 8, the first custom one, an
    // empty text stays empty, and stock_templates[8] would lie past the end. The fallback stays
    // within the requested kind, so a Reply with plain text of its own but no HTML still gives the
    // built-in HTML when html is true.
    if (text.length == 0 && index < MAILBOX_STOCK_TEMPLATES)
        text = String::from_cstr(html ? stock_templates[index].html_text : stock_templates[index].text);
    return text;
}

} // namespace ostrel
