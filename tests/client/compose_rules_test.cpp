// The compose command's window-free decisions: the recipient rules, the
// template format, a reply's preference for text and its References.

#include "client/compose/compose_rules.h"

#include "client/compose/compose_request.h"
#include "client/contacts/contact.h"
#include "message/kx_encoded_words.h"
#include "client/mailbox.h"
#include "client/mailbox_template.h"
#include "core/text/kx_codepage.h"

#include <gtest/gtest.h>

#include <string>

using namespace kx;
using namespace ostrel;

namespace {

// The copy goes by length, so a NUL inside the text survives, and a null data pointer becomes an
// empty string because std::string must not be built from null.
std::string str(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }
// Goes through c_str, so the text ends at the first NUL; the inputs in these tests contain none.
String s8(const std::string& s) { return String::from_cstr(s.c_str()); }
// The clipboard and the contact fields are handed over as wide text, so their UTF-8 literals pass
// through here. The conversion result is dropped: a bad literal would surface only as a failed
// expectation later.
String wide(const char* utf8)
{
    String w;
    (void)string_to_wide(String::from_cstr(utf8), w, CP_UTF8_CODEPAGE);
    return w;
}

TEST(ComposeRules, Recipients)
{
    // The inputs are to, cc and clipboard; sender and subject are the same for all rows. A
    // want_subject of "Subj" therefore means the addresses left the subject alone.
    struct Row {
        const char* note;
        const char* to;
        const char* cc;
        const char* clipboard;
        const char* want_to;
        const char* want_cc;
        const char* want_subject;
        bool body;
        const char* want_body;
        bool plain;
    };
    // A To of two blanks counts as empty, so the clipboard's first address fills it and carol goes
    // to CC. In the third row the literal is split after \xA9 because the following "e" is a hex
    // digit and would be read as part of the escape; the six UTF-8 bytes of that name give the
    // eight base64 characters UmVuw6ll. In the fourth row To is already filled, so the clipboard
    // address must not appear anywhere.
    const Row rows[] = {
        {"an empty To takes the clipboard; its further addresses go to CC", "  ", "", "  Bob Lee <bob@example.test>, carol@example.test\r\n",
         "\"Bob Lee\" <bob@example.test>", "carol@example.test", "Subj", false, "", false},
        {"clipboard text without an address leaves To empty", "", "", "call me maybe", "", "", "Subj", false, "", false},
        {"a non-ASCII name on the clipboard is encoded", "", "", "Ren\xC3\xA9" "e <renee@example.test>",
         "\"=?UTF-8?B?UmVuw6ll?=\" <renee@example.test>", "", "Subj", false, "", false},
        {"the second address moves to CC", "a@example.test, b@example.test", "", "x@example.test", "<a@example.test>",
         "b@example.test", "Subj", false, "", false},
        {"once, whatever its case", "a@example.test, B@Example.TEST", "b@example.test", "", "<a@example.test>",
         "b@example.test", "Subj", false, "", false},
        {"only a question mark with parameters", "?subject=Hello%20there&body=Line%201", "", "", "", "", "Hello there",
         true, "Line 1", false},
        {"a mailto address with force-plain-text", "mailto:x@example.test?subject=Hi&force-plain-text=y", "", "",
         "<x@example.test>", "", "Hi", false, "", true},
        {"invalid addresses are dropped", "not an address, y@example.test", "", "", "<y@example.test>", "", "Subj", false,
         "", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        ComposeRecipients out;
        // The true argument lets the text after "?" be read as mailto parameters. The next test
        // passes false for the same position and gets none of them.
        compose_recipients_apply(s8(r.to), s8(r.cc), s8("me@example.test"), s8("Subj"), wide(r.clipboard), true, out);
        EXPECT_EQ(str(out.to), r.want_to);
        EXPECT_EQ(str(out.cc), r.want_cc);
        EXPECT_EQ(str(out.subject), r.want_subject);
        EXPECT_EQ(str(out.from), "me@example.test");
        EXPECT_EQ(out.has_body, r.body);
        EXPECT_EQ(str(out.body), r.want_body);
        EXPECT_EQ(out.force_plain, r.plain);
    }
    // %40 turns into "@", but the "%4" at the end lacks its second digit and has to stay as it is.
    EXPECT_EQ(str(compose_address_text_unescape(s8("ann%40example.test%4"))), "ann@example.test%4");
}

// An address that came from a received message (a reply's Reply-To or
// From) is only an address: whatever follows its "?" changes neither
// From, Subject nor the body, and only the address is written out.
TEST(ComposeRules, AddressesOutsideMailtoCarryNoParameters)
{
    const struct {
        const char* note;
        const char* to;
        const char* want_to;
    } rows[] = {
        {"a sender's Reply-To with parameters",
         "mallory@evil.example?body=INJECTED&from=ceo@example.test&force-plain-text=Y&subject=Pay",
         "<mallory@evil.example>"},
        {"with a name and mailto:", "Mallory <mailto:mallory@evil.example?from=ceo@example.test&body=INJECTED>",
         "\"Mallory\" <mallory@evil.example>"},
        {"parameters alone", "?from=ceo@example.test&body=INJECTED&force-plain-text=Y", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.note);
        ComposeRecipients out;
        // With false, the parameters are cut off and the sender and subject passed in must come
        // back unchanged. The clipboard is empty, so the row that consists of parameters alone has
        // no address to fall back on and its To stays empty.
        compose_recipients_apply(s8(r.to), String(), s8("\"Ann\" <ann@example.test>"), s8("Re: Invoice"), String(),
                                 false, out);
        EXPECT_EQ(str(out.to), r.want_to);
        EXPECT_EQ(str(out.from), "\"Ann\" <ann@example.test>");
        EXPECT_EQ(str(out.subject), "Re: Invoice");
        EXPECT_FALSE(out.has_body);
        EXPECT_TRUE(out.body.length == 0);
        EXPECT_FALSE(out.force_plain);
        EXPECT_TRUE(out.cc.length == 0);

        // The same text as a mailto link is read with its parameters.
        ComposeRecipients link;
        // A fresh result object is used, so nothing from the first call can satisfy these checks.
        // The only difference in the arguments is the last flag, which shows that the flag alone
        // decides whether from replaces the sender and body is filled.
        compose_recipients_apply(s8(r.to), String(), s8("\"Ann\" <ann@example.test>"), s8("Re: Invoice"), String(),
                                 true, link);
        EXPECT_EQ(str(link.from), "ceo@example.test");
        EXPECT_TRUE(link.has_body);
        EXPECT_EQ(str(link.body), "INJECTED");
    }

    // A forward's recipient is an address too, whoever asked for it.
    ComposeRequest request;
    CrackedEmail source;
    ASSERT_TRUE(source.crack(s8("From: a@example.test\r\nSubject: s\r\n\r\nbody\r\n")));
    compose_forward_request_fill(request, nullptr, source, s8("ann@example.test"), s8("x@example.test?body=X"),
                                 COMPOSE_FLAG_NO_WINDOW | COMPOSE_FLAG_MAILTO, String());
    // Two flags go in and one comes out: the mailto flag is removed even though the caller set it,
    // and the no-window flag is kept.
    EXPECT_EQ(request.flags, COMPOSE_FLAG_NO_WINDOW);
}

TEST(ComposeRules, TemplateFormat)
{
    // format is cast to ComposeFormat: 0 is Auto, 1 is Text and 2 is HTML, while -1 skips the
    // choice altogether. prefers_text is the preference before the choice, contact_prefers_text
    // the one stored with the contact.
    struct Row {
        const char* note;
        int format; // -1: no template choice
        int index;
        uint32_t flags;
        bool prefers_text;
        bool contact_prefers_text;
        bool want_html;
    };
    // The two Auto rows for the contact template set the two preferences against each other: with
    // prefers_text true and the contact's false the result is HTML, so the contact wins. For
    // TEMPLATE_NEW the same conflict goes the other way and the contact is ignored.
    const Row rows[] = {
        {"an HTML template", -1, TEMPLATE_REPLY, TEMPLATE_FLAG_HTML, false, false, true},
        {"TextReply on a text-only message", -1, TEMPLATE_REPLY, TEMPLATE_FLAG_HTML, true, false, false},
        {"a plain template", -1, TEMPLATE_REPORT_PHISHING, 0, false, false, false},
        {"Text chosen for an HTML template", 1, TEMPLATE_CONTACT, TEMPLATE_FLAG_HTML, false, false, false},
        {"HTML chosen for a plain template, even when text is preferred", 2, TEMPLATE_NEW, 0, true, false, true},
        {"Auto with template 4 follows the contact: text", 0, TEMPLATE_CONTACT, TEMPLATE_FLAG_HTML, false, true, false},
        {"Auto with template 4 follows the contact: HTML", 0, TEMPLATE_CONTACT, TEMPLATE_FLAG_HTML, true, false, true},
        {"Auto with another template keeps the preference", 0, TEMPLATE_NEW, TEMPLATE_FLAG_HTML, false, true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        ComposeFormatChoice choice;
        // The rows are const, so the preference is copied to a local that the choice and the final
        // decision both work with.
        bool prefers_text = r.prefers_text;
        // Rows with -1 leave choice as constructed, so only the template's HTML flag and the text
        // preference decide.
        if (r.format >= 0)
            compose_format_choose(choice, static_cast<ComposeFormat>(r.format), r.index, r.contact_prefers_text,
                                  prefers_text);
        EXPECT_EQ(compose_body_is_html(choice, r.flags, prefers_text), r.want_html);
    }

    CrackedEmail text_only, with_html;
    ASSERT_TRUE(text_only.crack(s8("From: a@example.test\r\nContent-Type: text/plain\r\n\r\nhi\r\n")));
    ASSERT_TRUE(with_html.crack(s8("From: a@example.test\r\nContent-Type: text/html\r\n\r\n<p>hi</p>\r\n")));
    // Both conditions are needed: the caller asks for text and the message has no HTML. Each of
    // the next two lines breaks one of them.
    EXPECT_TRUE(compose_reply_prefers_text(true, text_only));
    EXPECT_FALSE(compose_reply_prefers_text(true, with_html));
    EXPECT_FALSE(compose_reply_prefers_text(false, text_only));
}

TEST(ComposeRules, ReplyReferences)
{
    // One message id of exactly n characters.
    const auto id_of_length = [](size_t n) { return "<" + std::string(n - 15, 'x') + "@example.test>"; };
    // The brackets, the "@" and the domain take 15 characters, so 900 means 885 times "x". A
    // length below 15 would wrap around in the unsigned subtraction.
    const std::string refs900 = id_of_length(900);
    const std::string refs899 = id_of_length(899);
    struct Row {
        const char* note;
        std::string references;
        const char* id;
        std::string want;
    };
    // The limit applies to the References already there, not to the result: 899 characters still
    // take a blank and the 16-character id and end at 916, while 900 are returned unchanged. An id
    // that is already listed keeps its place and is not moved to the end.
    const Row rows[] = {
        {"appended after the others", "<a@example.test>", "<m@example.test>", "<a@example.test> <m@example.test>"},
        {"none: the Message-ID alone", "", "<m@example.test>", "<m@example.test>"},
        {"already there: not doubled", "<m@example.test> <a@example.test>", "<m@example.test>",
         "<m@example.test> <a@example.test>"},
        {"900 characters: not appended", refs900, "<m@example.test>", refs900},
        {"899 characters: appended", refs899, "<m@example.test>", refs899 + " <m@example.test>"},
        {"no Message-ID", "<a@example.test>", "", "<a@example.test>"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        std::string message = "From: a@example.test\r\n";
        // An empty value leaves the whole header out, so these rows test a missing header and not
        // one with an empty value.
        if (!r.references.empty())
            message += "References: " + r.references + "\r\n";
        if (*r.id)
            message += std::string("Message-ID: ") + r.id + "\r\n";
        message += "\r\nbody\r\n";
        CrackedEmail source;
        ASSERT_TRUE(source.crack(s8(message)));
        EXPECT_EQ(str(compose_reply_references(source)), r.want);
    }
}

TEST(ComposeRules, ConfirmationAddressAndPhishingText)
{
    struct Row {
        const char* headers;
        bool found;
        const char* to;
    };
    // The order of preference is not the order in the message: Disposition-Notification-To wins
    // over an earlier Return-Receipt-To, and Read-Receipt-To over an earlier X-Confirm-Reading-To.
    // The Q-encoded name comes back in base64, so the address is decoded and encoded again.
    // Reply-To alone does not count as a request for confirmation.
    const Row rows[] = {
        {"Return-Receipt-To: <rr@example.test>\r\nDisposition-Notification-To: "
         "=?UTF-8?Q?J=C3=B6rg?= <dn@example.test>\r\n",
         true, "=?UTF-8?B?SsO2cmc=?= <dn@example.test>"},
        {"X-Confirm-Reading-To: xc@example.test\r\nRead-Receipt-To: rr@example.test\r\n", true, "rr@example.test"},
        {"X-Confirm-Reading-To: xc@example.test\r\n", true, "xc@example.test"},
        {"Reply-To: r@example.test\r\n", false, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.headers);
        CrackedEmail message;
        ASSERT_TRUE(message.crack(s8(std::string("From: a@example.test\r\n") + r.headers + "\r\nbody\r\n")));
        // Filled beforehand so that the last row proves the output is emptied when no address is
        // found.
        String to = s8("stale");
        EXPECT_EQ(compose_confirmation_address(message, to), r.found);
        EXPECT_EQ(str(to), r.to);
    }

    // X-Spam-Clause is folded over two lines, and its continuation has to go with it, or "\ttwo"
    // would become part of the header before it. The body repeats X-Date-Downloaded to show that
    // removal stops at the blank line.
    const std::string raw = "X-Spam-Result: 12\r\nFrom: a@example.test\r\nX-Date-Downloaded: today\r\n"
                            "X-Spam-Clause: one\r\n\ttwo\r\nSubject: s\r\n\r\nX-Date-Downloaded: body line\r\n";
    EXPECT_EQ(str(compose_phishing_mime(s8(raw))),
              "From: a@example.test\r\nSubject: s\r\n\r\nX-Date-Downloaded: body line\r\n");
}

// Lets a test compare what a header says without fixing how its words were encoded. Tests that
// care about the raw form check str() of the same header separately.
std::string decoded_utf8(const String& header)
{
    String w = header;
    // When the decoder returns false, the header is taken as plain UTF-8, so unencoded text passes
    // through unchanged.
    if (!rfc2047_decode(w, CP_UTF8_CODEPAGE, nullptr, 0))
        (void)string_to_wide(header, w, CP_UTF8_CODEPAGE);
    String out;
    (void)wide_string_to_multibyte(w, out, CP_UTF8_CODEPAGE, nullptr, 0);
    return str(out);
}

TEST(ComposeRules, ContactAddress)
{
    KXAB_Contact contact;
    contact.extend(CONTACT_FIELD_COUNT);
    // Works on the contact by reference, so the later calls in this test change the same contact
    // that is passed to compose_contact_address again.
    const auto set = [&](const char* key, const char* utf8) { contact.field_set(contact_field_find(key), wide(utf8)); };
    set("FirstName", "Ann");
    set("LastName", "Smith");
    set("Suffix", "Jr.");
    set("Company", "Caf\xC3\xA9 Acme");
    set("Email", " ann@example.test ");
    set("Email2", "Ann <ann2@example.test>");
    set("AssistantEmail", "not an address");
    set("Assistant", "Bo");
    set("PrefersText", "1");

    ComposeContactAddress out;
    // out is reused for all the calls below, so each one must overwrite what the one before left,
    // including error and prefers_text.
    compose_contact_address(&contact, COMPOSE_CONTACT_EMAIL, out);
    EXPECT_TRUE(out.compose);
    EXPECT_EQ(out.error, nullptr);
    EXPECT_EQ(out.mode, 16446);
    EXPECT_TRUE(out.prefers_text);
    // The blanks around the stored address are trimmed, first name, last name and suffix form the
    // quoted name, and the company follows in parentheses.
    EXPECT_EQ(decoded_utf8(out.to), "\"Ann Smith Jr.\" <ann@example.test> (Caf\xC3\xA9 Acme)") << str(out.to);
    // The first byte of the UTF-8 "é" must not appear in the raw header; the check above decodes
    // and could not notice it.
    EXPECT_EQ(str(out.to).find('\xC3'), std::string::npos) << "encoded for a header";

    compose_contact_address(&contact, COMPOSE_CONTACT_EMAIL2, out);
    // This field brings its own name, so neither the contact's name nor the company is added.
    EXPECT_EQ(str(out.to), "Ann <ann2@example.test>") << "an address with a name is kept";

    compose_contact_address(&contact, COMPOSE_CONTACT_ASSISTANT, out);
    EXPECT_FALSE(out.compose);
    EXPECT_STREQ(out.error, "The contact's email address is not legal syntax.");
    // Along with the message, field tells which contact field is at fault, here the assistant's
    // address and not the contact's own.
    EXPECT_EQ(out.field, contact_field_find("AssistantEmail"));
    set("AssistantEmail", "bo@example.test");
    compose_contact_address(&contact, COMPOSE_CONTACT_ASSISTANT, out);
    EXPECT_TRUE(out.compose);
    EXPECT_EQ(out.mode, 16410);
    // PrefersText is still "1" on the contact, but it does not carry over to the assistant.
    EXPECT_FALSE(out.prefers_text);
    EXPECT_EQ(decoded_utf8(out.to), "\"Bo\" <bo@example.test> (Caf\xC3\xA9 Acme)");

    set("Email", "  ");
    compose_contact_address(&contact, COMPOSE_CONTACT_EMAIL, out);
    EXPECT_FALSE(out.compose);
    // A field of blanks counts as missing, which gives a different message from an address with
    // bad syntax.
    EXPECT_STREQ(out.error, "The contact does not have an email address.");
    EXPECT_EQ(out.field, contact_field_find("Email"));

    // Without a contact, an ordinary address still opens an empty message, whereas the assistant
    // is refused with no error text to show.
    compose_contact_address(nullptr, COMPOSE_CONTACT_EMAIL2, out);
    EXPECT_TRUE(out.compose);
    EXPECT_EQ(str(out.to), "");
    EXPECT_EQ(out.mode, 16446);
    compose_contact_address(nullptr, COMPOSE_CONTACT_ASSISTANT, out);
    EXPECT_FALSE(out.compose);
    EXPECT_EQ(out.error, nullptr);
}

TEST(ComposeRules, MessageCommandRequests)
{
    // One message serves all four requests. Reply-To differs from From so that the reply's choice
    // is visible, the subject is encoded to follow it through each prefix, and the two X- headers
    // are there for the phishing report to remove.
    const std::string text = "X-Spam-Result: 3\r\nFrom: =?UTF-8?Q?J=C3=B6rg?= <jorg@example.test>\r\n"
                             "To: ann@example.test\r\nReply-To: desk@example.test\r\n"
                             "Disposition-Notification-To: jorg@example.test\r\n"
                             "Subject: =?UTF-8?Q?K=C3=B6ln?=\r\nX-Date-Downloaded: now\r\n"
                             "Content-Type: text/plain\r\n\r\nhi\r\n";
    CrackedEmail message;
    ASSERT_TRUE(message.crack(s8(text)));
    {
        ComposeRequest r;
        // The sender passed in is empty, which is why From is taken from the answered message's
        // To.
        compose_reply_request_fill(r, nullptr, message, String(), s8("cc@example.test"), s8(text), true);
        EXPECT_EQ(r.mode, 16411);
        EXPECT_EQ(str(r.from), "ann@example.test") << "the answered message's To";
        EXPECT_EQ(str(r.to), "desk@example.test");
        EXPECT_EQ(decoded_utf8(r.subject), "Re:K\xC3\xB6ln");
        EXPECT_EQ(str(r.subject).find('\xC3'), std::string::npos);
        EXPECT_EQ(str(r.cc), "cc@example.test");
        // The request holds the address of the message itself, so the message has to outlive the
        // request.
        EXPECT_EQ(r.source, &message);
        EXPECT_EQ(r.prefers_text, 1) << "TextReply and no HTML part";
        EXPECT_EQ(str(r.source_mime), text);
    }
    {
        ComposeRequest r;
        compose_forward_request_fill(r, nullptr, message, s8("me@example.test"), s8("x@example.test"), 1, s8(text));
        EXPECT_EQ(r.mode, 16412);
        EXPECT_EQ(str(r.from), "me@example.test");
        EXPECT_EQ(str(r.to), "x@example.test");
        // rfind with position 0 matches only at the very start, so this is a prefix test.
        EXPECT_EQ(decoded_utf8(r.subject).rfind("Fwd:", 0), 0u) << decoded_utf8(r.subject);
        EXPECT_EQ(r.flags, 1u);
    }
    {
        ComposeRequest r;
        EXPECT_TRUE(compose_confirmation_request_fill(r, nullptr, message, s8("me@example.test")));
        EXPECT_EQ(r.mode, 16401);
        EXPECT_EQ(str(r.to), "jorg@example.test");
        EXPECT_EQ(decoded_utf8(r.subject), "Confirm: K\xC3\xB6ln");
        CrackedEmail plain;
        ASSERT_TRUE(plain.crack(s8("From: a@example.test\r\n\r\nx\r\n")));
        ComposeRequest none;
        EXPECT_FALSE(compose_confirmation_request_fill(none, nullptr, plain, s8("me@example.test")));
        // A refused confirmation leaves the mode at its initial -1, so the request cannot be taken
        // for a filled one.
        EXPECT_EQ(none.mode, -1);
    }
    {
        ComposeRequest r;
        compose_phishing_request_fill(r, nullptr, message, s8(text), s8("me@example.test"), s8("phish@example.test"));
        EXPECT_EQ(r.mode, 16533);
        EXPECT_EQ(str(r.to), "phish@example.test");
        EXPECT_EQ(str(r.subject), "Phishing Attempt");
        EXPECT_EQ(str(r.source_mime).find("X-Spam-Result"), std::string::npos);
        EXPECT_EQ(str(r.source_mime).find("X-Date-Downloaded"), std::string::npos);
        // The report keeps the other headers byte for byte: the subject is still in its original Q
        // encoding and not encoded anew.
        EXPECT_NE(str(r.source_mime).find("Subject: =?UTF-8?Q?K=C3=B6ln?="), std::string::npos);
    }
}

TEST(ComposeRules, ModesAttachmentsRecomposeAndSentList)
{
    struct Row {
        int mode;
        int template_index;
        const char* title;
    };
    // A template_index of -1 marks the modes that have no template: recomposing and editing an
    // email file. Several modes share template 0 and the title "Compose".
    const Row rows[] = {
        {16401, 3, "Compose Reading Confirmation"}, {16410, 0, "Compose"}, {16489, 0, "Compose"},
        {16411, 2, "Compose Reply"}, {16412, 1, "Compose Forward"}, {16446, 4, "Compose"},
        {16457, 6, "Compose Mass Mail"}, {16493, -1, "Recompose"}, {16517, -1, "Edit Email File"},
        {16533, 7, "Compose Phishing Report"},
    };
    for (const Row& r : rows) {
        const ComposeModeInfo* info = compose_mode_find(r.mode);
        // ASSERT and not EXPECT, because the next lines dereference the pointer.
        ASSERT_NE(info, nullptr) << r.mode;
        EXPECT_EQ(info->template_index, r.template_index) << r.mode;
        EXPECT_STREQ(info->title, r.title);
    }
    // 16400 lies just below the lowest mode and 16462 between two known ones, so the lookup must
    // match exactly and not by range.
    for (const int mode : {-1, 0, 16400, 16462, 99999})
        EXPECT_EQ(compose_mode_find(mode), nullptr) << mode;

    Mailbox box;
    box.attachments_reply = 0;
    box.attachments_mass_mailed = 1;
    const ComposeModeInfo& reply = *compose_mode_find(COMPOSE_MODE_REPLY);
    const ComposeModeInfo& fresh = *compose_mode_find(COMPOSE_MODE_NEW);
    const ComposeModeInfo& confirm = *compose_mode_find(COMPOSE_MODE_READING_CONFIRMATION);
    EXPECT_FALSE(compose_standard_attachments_wanted(reply, TEMPLATE_REPLY, box));
    EXPECT_TRUE(compose_standard_attachments_wanted(fresh, TEMPLATE_NEW, box));
    // The chosen template counts, not the mode: a new message with the reply template follows
    // attachments_reply, which is 0 here, and one with the mass mail template follows
    // attachments_mass_mailed.
    EXPECT_FALSE(compose_standard_attachments_wanted(fresh, TEMPLATE_REPLY, box)) << "the reply template chosen";
    EXPECT_TRUE(compose_standard_attachments_wanted(fresh, TEMPLATE_MASS_MAIL, box));
    EXPECT_FALSE(compose_standard_attachments_wanted(confirm, TEMPLATE_CONFIRM, box));
    box.attachments_reply = 1;
    EXPECT_TRUE(compose_standard_attachments_wanted(reply, TEMPLATE_REPLY, box));

    EXPECT_TRUE(compose_recompose_queues_new(3));
    for (const int kind : {0, 1, 2, 4, 5, 6})
        EXPECT_FALSE(compose_recompose_queues_new(kind)) << kind;

    String list = s8("1.eml");
    compose_sent_list_add(list, s8("7.eml\r\n"));
    compose_sent_list_add(list, String());
    // The list began without a line break, so one is put between the entries; adding an empty
    // string changes nothing, not even by a blank line.
    EXPECT_EQ(str(list), "1.eml\r\n7.eml\r\n");
    ComposeRequest request;
    EXPECT_EQ(request.mode, -1);
    // No mass-mail engine: no mass mailing.
    request.mode = COMPOSE_MODE_MASS_MAIL;
    EXPECT_FALSE(compose_mass_mail(request));
    // Static, so the lambda below can count its calls without capturing anything.
    static int calls = 0;
    // The setter returns the hook that was in place. It is put back further down, because the hook
    // outlasts this test and would otherwise answer for later ones.
    const ComposeMassMailHook before = compose_mass_mail_hook_set([](ComposeRequest&) { return ++calls > 0; });
    EXPECT_TRUE(compose_mass_mail(request));
    request.mode = COMPOSE_MODE_NEW;
    EXPECT_FALSE(compose_mass_mail(request)) << "only mass mail goes to the hook";
    // The count shows that the request in new-message mode was turned away before the hook and not
    // refused by it.
    EXPECT_EQ(calls, 1);
    (void)compose_mass_mail_hook_set(before);
    request.mode = -1;
    // Nothing above has set these fields, so these are the values a request starts with.
    EXPECT_EQ(request.merge_template, 1);
    EXPECT_EQ(request.flags, 0u);
    EXPECT_EQ(request.source, nullptr);
}

} // namespace
