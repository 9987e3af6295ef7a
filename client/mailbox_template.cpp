#include "client/mailbox_template.h"

namespace ostrel {

const StockTemplate stock_templates[MAILBOX_STOCK_TEMPLATES] = {
    {"New", true, "Hello,\r\n\r\n[[setcp()]]\r\n\r\n[[raw signature()]]\r\n"},
    {"Forward", true,
     "This is a forwarded message\r\n\r\n   From: [[OriginalFrom]]\r\n     To: [[OriginalTo]]\r\nSubject: "
     "[[OriginalSubject]]\r\n   Date: [[OriginalDate]]\r\n\r\n[[setcp()]]\r\n\r\n[[raw signature()]]\r\n\r\n\r\n"
     "***** ORIGINAL MESSAGE FOLLOWS *****\r\n\r\n[[raw OriginalBody]]\r\n"},
    {"Reply", true,
     "In response to your message on [[date_format(OriginalDate, \"~@\")]]\r\n\r\n[[setcp()]]\r\n\r\n[[raw "
     "signature()]]\r\n\r\n\r\n***** ORIGINAL MESSAGE FOLLOWS *****\r\n\r\n[[raw OriginalBody]]\r\n"},
    {"Confirm", true,
     "Hello [[OriginalNameOrEmail]],\r\n\r\nThis confirms that your message to [[SignatureName]], dated "
     "[[date_format(OriginalDate, \"~@\")]], has been read.  If an answer is required, [[SignatureName]] will "
     "contact you soon.\r\n\r\nThanks and have a great day!\r\n\r\n\r\n***** ORIGINAL MESSAGE FOLLOWS "
     "*****\r\n\r\n[[raw OriginalBody]]\r\n"},
    {"Contact", true, "[[raw salutation()]]\r\n\r\n[[setcp()]]\r\n\r\n[[raw signature()]]\r\n"},
    {"Signature", true, "Sincerely,\r\n\r\n[[SignatureName]]\r\nmailto:[[FromEmail]]\r\n"},
    {"Mass Mail", true, "[[raw salutation()]]\r\n\r\n[[setcp()]]\r\n\r\n[[raw signature()]]\r\n"},
    {"Report Phishing", false,
     "Hello,\r\n\r\n[[setcp()]]I would like to report a phishing email.  The complete message and headers appear "
     "below.  Thanks!\r\n\r\n[[raw signature()]]\r\n\r\n\r\n***** ORIGINAL MESSAGE FOLLOWS "
     "*****\r\n\r\n[[OriginalMIME]]\r\n"},
};

MailboxTemplate stock_template_default(int i)
{
    MailboxTemplate t;
    if (i >= 0 && i < MAILBOX_STOCK_TEMPLATES && stock_templates[i].html)
        t.flags = TEMPLATE_FLAG_HTML;
    return t;
}

} // namespace ostrel
