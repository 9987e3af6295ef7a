// Our summaries against readers written by others: python3's struct module
// reads a summaries file the store wrote, field by field, as its layout
// says; python3's email package (default policy) decodes From, To, Subject
// and Date of a varied corpus (RFC 2047 in B and Q forms, several charsets,
// folded lines, several addresses, missing headers) as EmailSummary does.

#include "client/store/message_store.h"

#include "client/email_client.h"
#include "client/mailbox.h"

#include "tests/client/support/client_world.h"
#include "tests/message/python_pipe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using client_test::ClientWorld;

namespace {

String s8(const std::string& s) { return String::from_cstr(s.c_str()); }

// UTF-16 to UTF-8, for comparing with python's output.
std::string utf8(const String& w)
{
    std::string out;
    const char16_t* u = w.data_w();
    const int n = w.length / 2;
    for (int i = 0; i < n; ++i) {
        uint32_t c = u[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n) {
            c = 0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string packed_text(const PackedDateTime& p)
{
    if (p.date.month == 0)
        return "-";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.date.year, p.date.month, p.date.day, p.time.hour,
                  p.time.minute, p.time.second);
    return buf;
}

const char* k_corpus[] = {
    "From: Plain Sender <plain@example.test>\r\nTo: one@example.test\r\nSubject: Hello there\r\n"
    "Date: Tue, 01 Dec 2026 10:00:00 +0000\r\n",
    "From: =?UTF-8?B?SsO8cmdlbiBNw7xsbGVy?= <jm@example.test>\r\nTo: a@example.test, b@example.test\r\n"
    "Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe_aus_K=C3=B6ln?=\r\nDate: Wed, 02 Dec 2026 23:59:59 +0100\r\n",
    "From: =?ISO-8859-1?Q?Fran=E7ois?= <f@example.test>\r\nTo: Ann <ann@example.test>\r\n"
    "Subject: =?iso-8859-1?q?caf=E9?= and more\r\nDate: 3 Dec 2026 08:15:00 -0500\r\n",
    "From: sender@example.test\r\nTo: x@example.test\r\nSubject: A folded\r\n subject line\r\n"
    "Date: Fri, 04 Dec 2026 12:00:00 +0000\r\n",
    "From: =?utf-8?B?5byg5LiJ?= <zhang@example.test>\r\nTo: =?utf-8?B?5p2O5Zub?= <li@example.test>\r\n"
    "Subject: =?utf-8?B?5Lya6K6u6YCa55+l?=\r\nDate: Sat, 05 Dec 2026 06:30:00 +0800\r\n",
    "From: nobody@example.test\r\nSubject: No To and no Date\r\n",
    "To: only-to@example.test\r\nSubject: =?UTF-8?B?8J+Ymg==?= emoji\r\nDate: Sun, 06 Dec 2026 00:00:00 +0000\r\n",
    "From: =?windows-1252?Q?=93Quoted=94?= <q@example.test>\r\nTo: c@example.test\r\nSubject: Two =?UTF-8?Q?w=C3=B6rds?= "
    "=?UTF-8?Q?j=C3=B6ined?=\r\nDate: Mon, 07 Dec 2026 17:45:30 +0200\r\n",
};

TEST(SummaryOutsideReaders, PythonStructReadsTheSummariesFile)
{
    ClientWorld world;
    Mailbox box;
    MessageStore store;
    store.folder = s8(world.root + "/Inbox");
    store.mailbox = &box;
    int colour = 0;
    for (const char* headers : k_corpus) {
        String text = s8(std::string(headers) + "\r\nBody\r\n");
        ASSERT_EQ(store.message_add(text, SUMMARY_STARRED, nullptr, nullptr, static_cast<uint8_t>(colour++)), STORE_OK);
    }
    std::string args_out;
    // python_pipe gives the input file as argv[1]; the folder goes in its text.
    ASSERT_TRUE(python_pipe::run("import struct,sys\n"
                                 "folder=open(sys.argv[1]).read()\n"
                                 "d=open(folder+'/email summaries.dat','rb').read()\n"
                                 "(v,)=struct.unpack_from('<H',d,0)\n"
                                 "print(v,(len(d)-2)//432)\n"
                                 "for i in range((len(d)-2)//432):\n"
                                 "  r=struct.unpack_from('<IIhBBBBBBhBBBBBB140s120s128s16sB3x',d,2+432*i)\n"
                                 "  t=lambda b:b.decode('utf-16-le').split('\\0')[0]\n"
                                 "  sent='%04d-%02d-%02d %02d:%02d:%02d'%r[9:15] if r[10] else '-'\n"
                                 "  print(r[0],r[1],sent,t(r[16]),t(r[17]),t(r[18]),r[19].split(b'\\0')[0].decode(),r[20],"
                                 "sep='|')\n",
                                 world.root + "/Inbox", args_out))
        << args_out;
    std::string expected = "7 " + std::to_string(store.summaries.count) + "\n";
    for (int i = 0; i < store.summaries.count; ++i) {
        const EmailSummary& s = *store.summaries.at(i);
        expected += std::to_string(s.flags) + "|" + std::to_string(s.size) + "|" + packed_text(s.sent) + "|" +
                    utf8(s.from_text()) + "|" + utf8(s.to_text()) + "|" + utf8(s.subject_text()) + "|" +
                    std::string(s.file_name) + "|" + std::to_string(s.colour) + "\n";
    }
    EXPECT_EQ(args_out, expected);
}

TEST(SummaryOutsideReaders, PythonEmailDecodesHeadersAsTheSummaryDoes)
{
    for (const char* headers : k_corpus) {
        const std::string text = std::string(headers) + "\r\nBody\r\n";
        SCOPED_TRACE(text);
        EmailSummary s;
        s.fill(s8(text));
        std::string out;
        ASSERT_TRUE(python_pipe::run("import sys,email,email.policy,email.utils\n"
                                     "m=email.message_from_bytes(open(sys.argv[1],'rb').read(),"
                                     "policy=email.policy.default)\n"
                                     "for h in ('from','to','subject'):\n"
                                     "  print(str(m[h]) if m[h] is not None else '')\n"
                                     "d=m['date']\n"
                                     "print(email.utils.parsedate_to_datetime(str(d)).astimezone()"
                                     ".strftime('%Y-%m-%d %H:%M:%S') if d else '-')\n",
                                     text, out))
            << out;
        const std::string ours =
            utf8(s.from_text()) + "\n" + utf8(s.to_text()) + "\n" + utf8(s.subject_text()) + "\n" + packed_text(s.sent) + "\n";
        EXPECT_EQ(ours, out);
    }
}

} // namespace
