/*
 * Holds a fixed table from mail domain to POP3, IMAP and SMTP servers and looks a domain up in it
 * by a linear scan. The scan reads the table through one atomic pointer, which starts at the
 * built-in rows and can be swapped for another array. Nothing is copied or allocated: the look-up
 * hands out pointers into whichever array was in force, so that array must outlive its users. Each
 * array must end in a row with a null domain, because no row count is kept.
 */
#include "client/mail_provider.h"

#include <atomic>

namespace ostrel {

using namespace kx;

namespace {

// Microsoft's, Yahoo's and GMX's servers serve several domains each.
#define OSTREL_MICROSOFT "outlook.office365.com", 995, "outlook.office365.com", 993, "smtp-mail.outlook.com", 587
// Each of these macros expands to the six values after the domain, in the field order of
// MailProvider: POP3 host and port, IMAP host and port, SMTP host and port. {"ymail.com",
// OSTREL_YAHOO} thus fills a whole row; reordering the struct's fields means reordering every
// macro and every literal row.
#define OSTREL_YAHOO "pop.mail.yahoo.com", 995, "imap.mail.yahoo.com", 993, "smtp.mail.yahoo.com", 465
// The SMTP port also implies how TLS begins: by convention 465 speaks TLS from the first byte,
// while 587 starts in plain text and upgrades with STARTTLS.
#define OSTREL_AOL "pop.aol.com", 995, "imap.aol.com", 993, "smtp.aol.com", 465
// The POP3 host is an empty string, not null, so code can read it as text; the 995 beside it only
// keeps the field positions right.
#define OSTREL_APPLE "", 995, "imap.mail.me.com", 993, "smtp.mail.me.com", 587
// Used for the .net, .de, .at and .ch domains; gmx.com has different hosts and therefore a literal
// row of its own.
#define OSTREL_GMX_NET "pop.gmx.net", 995, "imap.gmx.net", 993, "mail.gmx.net", 587
#define OSTREL_MAIL_RU "pop.mail.ru", 995, "imap.mail.ru", 993, "smtp.mail.ru", 465
#define OSTREL_GOOGLE "pop.gmail.com", 995, "imap.gmail.com", 993, "smtp.gmail.com", 465

// Rows may stand in any order as long as the null row stays last: a row placed after it would
// never be reached, and a second row for the same domain would be hidden by the first. Country
// variants such as yahoo.co.uk need their own rows because the whole domain is compared, not its
// ending.
const MailProvider k_providers[] = {
    {"gmail.com", OSTREL_GOOGLE},
    {"googlemail.com", OSTREL_GOOGLE},
    {"outlook.com", OSTREL_MICROSOFT},
    {"hotmail.com", OSTREL_MICROSOFT},
    {"live.com", OSTREL_MICROSOFT},
    {"msn.com", OSTREL_MICROSOFT},
    {"hotmail.co.uk", OSTREL_MICROSOFT},
    {"hotmail.fr", OSTREL_MICROSOFT},
    {"hotmail.de", OSTREL_MICROSOFT},
    {"hotmail.it", OSTREL_MICROSOFT},
    {"hotmail.es", OSTREL_MICROSOFT},
    {"live.co.uk", OSTREL_MICROSOFT},
    {"live.fr", OSTREL_MICROSOFT},
    {"live.de", OSTREL_MICROSOFT},
    {"outlook.de", OSTREL_MICROSOFT},
    {"outlook.fr", OSTREL_MICROSOFT},
    {"outlook.es", OSTREL_MICROSOFT},
    {"yahoo.com", OSTREL_YAHOO},
    {"ymail.com", OSTREL_YAHOO},
    {"rocketmail.com", OSTREL_YAHOO},
    {"yahoo.co.uk", OSTREL_YAHOO},
    {"yahoo.fr", OSTREL_YAHOO},
    {"yahoo.de", OSTREL_YAHOO},
    {"yahoo.it", OSTREL_YAHOO},
    {"yahoo.es", OSTREL_YAHOO},
    {"yahoo.ca", OSTREL_YAHOO},
    {"yahoo.com.au", OSTREL_YAHOO},
    {"yahoo.co.in", OSTREL_YAHOO},
    {"aol.com", OSTREL_AOL},
    {"aim.com", OSTREL_AOL},
    {"icloud.com", OSTREL_APPLE},
    {"me.com", OSTREL_APPLE},
    {"mac.com", OSTREL_APPLE},
    {"gmx.net", OSTREL_GMX_NET},
    {"gmx.de", OSTREL_GMX_NET},
    {"gmx.at", OSTREL_GMX_NET},
    {"gmx.ch", OSTREL_GMX_NET},
    {"gmx.com", "pop.gmx.com", 995, "imap.gmx.com", 993, "mail.gmx.com", 587},
    {"web.de", "pop3.web.de", 995, "imap.web.de", 993, "smtp.web.de", 587},
    {"mail.com", "pop.mail.com", 995, "imap.mail.com", 993, "smtp.mail.com", 587},
    {"t-online.de", "securepop.t-online.de", 995, "secureimap.t-online.de", 993, "securesmtp.t-online.de", 465},
    {"freenet.de", "mx.freenet.de", 995, "mx.freenet.de", 993, "mx.freenet.de", 587},
    {"posteo.de", "posteo.de", 995, "posteo.de", 993, "posteo.de", 465},
    {"mailbox.org", "pop3.mailbox.org", 995, "imap.mailbox.org", 993, "smtp.mailbox.org", 465},
    {"zoho.com", "pop.zoho.com", 995, "imap.zoho.com", 993, "smtp.zoho.com", 465},
    {"fastmail.com", "pop.fastmail.com", 995, "imap.fastmail.com", 993, "smtp.fastmail.com", 465},
    {"fastmail.fm", "pop.fastmail.com", 995, "imap.fastmail.com", 993, "smtp.fastmail.com", 465},
    {"yandex.ru", "pop.yandex.ru", 995, "imap.yandex.ru", 993, "smtp.yandex.ru", 465},
    {"yandex.com", "pop.yandex.com", 995, "imap.yandex.com", 993, "smtp.yandex.com", 465},
    {"ya.ru", "pop.yandex.ru", 995, "imap.yandex.ru", 993, "smtp.yandex.ru", 465},
    {"mail.ru", OSTREL_MAIL_RU},
    {"inbox.ru", OSTREL_MAIL_RU},
    {"list.ru", OSTREL_MAIL_RU},
    {"bk.ru", OSTREL_MAIL_RU},
    {"rambler.ru", "pop.rambler.ru", 995, "imap.rambler.ru", 993, "smtp.rambler.ru", 465},
    {"ukr.net", "pop3.ukr.net", 995, "imap.ukr.net", 993, "smtp.ukr.net", 465},
    {"abv.bg", "pop3.abv.bg", 995, "imap.abv.bg", 993, "smtp.abv.bg", 465},
    {"seznam.cz", "pop3.seznam.cz", 995, "imap.seznam.cz", 993, "smtp.seznam.cz", 465},
    {"wp.pl", "pop3.wp.pl", 995, "imap.wp.pl", 993, "smtp.wp.pl", 465},
    {"o2.pl", "poczta.o2.pl", 995, "poczta.o2.pl", 993, "poczta.o2.pl", 465},
    {"onet.pl", "pop3.poczta.onet.pl", 995, "imap.poczta.onet.pl", 993, "smtp.poczta.onet.pl", 465},
    {"interia.pl", "poczta.interia.pl", 995, "poczta.interia.pl", 993, "poczta.interia.pl", 465},
    {"orange.fr", "pop.orange.fr", 995, "imap.orange.fr", 993, "smtp.orange.fr", 465},
    {"wanadoo.fr", "pop.orange.fr", 995, "imap.orange.fr", 993, "smtp.orange.fr", 465},
    {"free.fr", "pop.free.fr", 995, "imap.free.fr", 993, "smtp.free.fr", 465},
    {"laposte.net", "pop.laposte.net", 995, "imap.laposte.net", 993, "smtp.laposte.net", 465},
    {"sfr.fr", "pop.sfr.fr", 995, "imap.sfr.fr", 993, "smtp.sfr.fr", 465},
    {"libero.it", "popmail.libero.it", 995, "imapmail.libero.it", 993, "smtp.libero.it", 465},
    {"virgilio.it", "in.virgilio.it", 995, "in.virgilio.it", 993, "out.virgilio.it", 465},
    {"tiscali.it", "pop.tiscali.it", 995, "imap.tiscali.it", 993, "smtp.tiscali.it", 465},
    {"bluewin.ch", "pop.bluewin.ch", 995, "imaps.bluewin.ch", 993, "smtpauths.bluewin.ch", 465},
    {"xs4all.nl", "pops.xs4all.nl", 995, "imaps.xs4all.nl", 993, "smtps.xs4all.nl", 465},
    {"ziggo.nl", "pop.ziggo.nl", 995, "imap.ziggo.nl", 993, "smtp.ziggo.nl", 587},
    {"kpnmail.nl", "pop.kpnmail.nl", 995, "imap.kpnmail.nl", 993, "smtp.kpnmail.nl", 587},
    {"btinternet.com", "mail.btinternet.com", 995, "mail.btinternet.com", 993, "mail.btinternet.com", 465},
    {"sky.com", "pop.tools.sky.com", 995, "imap.tools.sky.com", 993, "smtp.tools.sky.com", 465},
    {"comcast.net", "mail.comcast.net", 995, "imap.comcast.net", 993, "smtp.comcast.net", 587},
    {"att.net", "inbound.att.net", 995, "imap.mail.att.net", 993, "smtp.mail.att.net", 465},
    {"sbcglobal.net", "inbound.att.net", 995, "imap.mail.att.net", 993, "smtp.mail.att.net", 465},
    {"earthlink.net", "pop.earthlink.net", 995, "imap.earthlink.net", 993, "smtpauth.earthlink.net", 587},
    {"shaw.ca", "pop.shaw.ca", 995, "imap.shaw.ca", 993, "mail.shaw.ca", 587},
    {"rogers.com", "pop.broadband.rogers.com", 995, "imap.broadband.rogers.com", 993, "smtp.broadband.rogers.com", 465},
    {"optusnet.com.au", "mail.optusnet.com.au", 995, "mail.optusnet.com.au", 993, "mail.optusnet.com.au", 587},
    {"naver.com", "pop.naver.com", 995, "imap.naver.com", 993, "smtp.naver.com", 587},
    {"daum.net", "pop.daum.net", 995, "imap.daum.net", 993, "smtp.daum.net", 465},
    {"qq.com", "pop.qq.com", 995, "imap.qq.com", 993, "smtp.qq.com", 465},
    {"163.com", "pop.163.com", 995, "imap.163.com", 993, "smtp.163.com", 465},
    {"126.com", "pop.126.com", 995, "imap.126.com", 993, "smtp.126.com", 465},
    {"sina.com", "pop.sina.com", 995, "imap.sina.com", 993, "smtp.sina.com", 465},
    {"rediffmail.com", "pop.rediffmail.com", 995, "imap.rediffmail.com", 993, "smtp.rediffmail.com", 465},
    {nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};

#undef OSTREL_MICROSOFT
#undef OSTREL_YAHOO
#undef OSTREL_AOL
#undef OSTREL_APPLE
#undef OSTREL_GMX_NET
#undef OSTREL_MAIL_RU
#undef OSTREL_GOOGLE

// Atomic so that a look-up on one thread reads either the old or the new pointer whole while
// another thread replaces it. It protects the pointer only, not the contents of the rows behind
// it.
std::atomic<const MailProvider*> g_rows{k_providers};

} // namespace

// Gives the built-in rows even while another table is in force; provider_table_current follows the
// replacement.
const MailProvider* provider_table() { return k_providers; }

// Stores the pointer without copying the rows, so the array must stay alive and unchanged until
// another call replaces it and no row found in it is still in use.
void provider_table_set(const MailProvider* rows) { g_rows.store(rows ? rows : k_providers); }

// A snapshot: a later provider_table_set does not change the pointer already returned.
const MailProvider* provider_table_current() { return g_rows.load(); }

const MailProvider* provider_find(const String& domain)
{
    // An address without a domain ends here, before the table is read, so it cannot match even a
    // row whose domain is an empty string.
    if (domain.length == 0)
        return nullptr;
    // The pointer is loaded once, in the loop's start, so a table swapped in meanwhile cannot make
    // the walk jump between arrays. The null domain is tested before the comparison, which
    // therefore never receives null.
    for (const MailProvider* row = g_rows.load(); row->domain; ++row)
        if (domain.equals_cstr_i(row->domain))
            return row;
    // An unlisted domain and an empty one give the same null, so a caller that must tell them
    // apart has to check the text itself.
    return nullptr;
}

} // namespace ostrel
