// The outgoing message's header block: order and omissions, the value
// writer (encoded words, folding, nothing a value or a name holds can start
// a header line), References, the Message-ID and its random source, the
// small operations, and the block read back by python3's email parser.

#include "message/kx_email.h"
#include "message/kx_mime_random.h"

#include "core/streams/kx_stream.h"
#include "tests/message/python_pipe.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace kx;

using test_world::s16;
using test_world::s8;
using test_world::str;

namespace {

// Takes Email by non-const reference because writing the block can change the message: a
// Message-ID made during the write stays with the Email and is reused by later calls.
std::string header_block(Email& email)
{
    MemoryStream stream;
    email.header_block_write(stream);
    return str(stream.data);
}

// The defaults are the plainest case (no forced encoding, no 8-bit bytes), so a call names just
// what it varies. The value is a std::string so that it can carry raw bytes from 128 up.
std::string line_write(const char* name, const std::string& value, const char* charset = "windows-1252",
                       bool force = false, bool allow_8bit = false)
{
    MemoryStream stream;
    Email::header_line_write(stream, name, s8(value), charset, force, allow_8bit);
    return str(stream.data);
}

// The physical lines of a header block, CR LF removed.
std::vector<std::string> lines_of(const std::string& block)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < block.size()) {
        size_t end = block.find("\r\n", start);
        // A last line without CR LF is still returned. start then becomes size + 2, which ends the
        // loop. A block that does end in CR LF yields no extra empty entry: "A: 1\r\n b\r\n" gives
        // "A: 1" and " b".
        if (end == std::string::npos)
            end = block.size();
        lines.push_back(block.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The names of the header fields, in order (continuation lines skipped).
std::vector<std::string> names_of(const std::string& block)
{
    std::vector<std::string> names;
    // A line without a colon is returned whole, because find gives npos and substr then takes
    // everything. A stray line therefore shows up in a comparison of names instead of vanishing.
    for (const std::string& line : lines_of(block))
        if (!line.empty() && line[0] != ' ' && line[0] != '\t')
            names.push_back(line.substr(0, line.find(':')));
    return names;
}

// Every line ends in CR LF, none passes 998 bytes, and no CR or LF stands
// alone.
void expect_sound_lines(const std::string& block)
{
    // Both directions are checked, since a CR without its LF and an LF without its CR are separate
    // failures. A CR as the very last byte fails too.
    for (size_t i = 0; i < block.size(); ++i) {
        if (block[i] == '\r') {
            EXPECT_TRUE(i + 1 < block.size() && block[i + 1] == '\n') << "bare CR at " << i;
        }
        if (block[i] == '\n') {
            EXPECT_TRUE(i > 0 && block[i - 1] == '\r') << "bare LF at " << i;
        }
    }
    // lines_of has already removed CR LF, so the 998 bytes are counted without the line ending.
    for (const std::string& line : lines_of(block))
        EXPECT_LE(line.size(), 998u) << line.substr(0, 60);
}

// The encoded words of a text.
std::vector<std::string> encoded_words(const std::string& text)
{
    std::vector<std::string> words;
    // Matches =?charset?B or Q?payload?=. Neither charset nor payload may hold a question mark or
    // white space, so two neighbouring words can't merge into one match.
    const std::regex word("=\\?[^?\\s]+\\?[BbQq]\\?[^?\\s]*\\?=");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator(); ++it)
        words.push_back(it->str());
    return words;
}

} // namespace

TEST(EmailHeaderBlock, StandardHeadersInOrderAndEmptyOnesLeftOut)
{
    Email email;
    email.from = s8("Ann <ann@example.com>");
    email.to = s8("bob@example.org");
    // Three blanks rather than an empty string: a value of white space must be left out like an
    // empty one, so CC is missing from the expected names.
    email.cc = s8("   ");
    email.subject = s8("Hello");
    email.disposition_notification_to = s8("ann@example.com");
    email.list_unsubscribe = s8("https://example.com/u");
    email.extra_headers = s8("X-Mailer: Ostrel\r\nImportance: High");
    const std::string block = header_block(email);
    // The extra headers come after the generated ones and keep their own order. The comparison is
    // exact, so a missing, added or moved field fails.
    const std::vector<std::string> expected = {"From", "To", "Subject", "Date", "Message-ID", "MIME-Version",
                                               "Disposition-Notification-To", "List-Unsubscribe", "X-Mailer",
                                               "Importance"};
    EXPECT_EQ(names_of(block), expected) << block;
    EXPECT_NE(block.find("MIME-Version: 1.0\r\n"), std::string::npos);
    EXPECT_NE(block.find("List-Unsubscribe: <https://example.com/u>\r\n"), std::string::npos);
    expect_sound_lines(block);

    // The To line goes with omit_to; a Date among the extra headers replaces
    // the generated one, in the extra headers' place.
    email.omit_to = true;
    // This assignment replaces the earlier extra headers, so Date is now the last field of the
    // block. A count of one shows that the generated Date was dropped, and the last place shows
    // which of the two was kept.
    email.extra_headers = s8("Date: 1 Jan 2026 10:00:00 +0000");
    const std::vector<std::string> names = names_of(header_block(email));
    EXPECT_EQ(std::count(names.begin(), names.end(), "To"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Date"), 1);
    EXPECT_EQ(names.back(), "Date");
}

TEST(EmailHeaderBlock, ExpiresWithoutTimeOfDayIsMidnight)
{
    Email email;
    // Only the calendar date is set, so the time has to come out as 00:00:00. The zone offset is
    // matched by its shape alone, because its value is not fixed by the test.
    email.expires.date.set_ymd(2027, 3, 5);
    const std::string block = header_block(email);
    const std::regex expires("Expires: 05 Mar 2027 00:00:00 [+-][0-9]{4}\r\n");
    EXPECT_TRUE(std::regex_search(block, expires)) << block;
}

TEST(EmailHeaderLine, ValuesAndNames)
{
    // One call of the line writer and its exact output. The note is shown with a failing row, so
    // it should state the rule that the row checks.
    struct Row {
        const char* name;
        std::string value;
        const char* charset;
        bool force;
        std::string expected;
        const char* note;
    };
    // Exact bytes matter here. CR and LF each become a blank, so "Hi\r\nBcc" comes out with two.
    // Sm8MZQ== is the four bytes "Jo", form feed, "e"; the base64 for Doe, Jane includes her
    // quotation marks. In the charset row, CR, LF, colon and blank are dropped from the charset
    // name, which leaves utf-8Bcce.
    const Row rows[] = {
        {"Subject", "", "windows-1252", false, "", "an empty value writes nothing"},
        {"Subject", " \t\r\n", "windows-1252", false, "", "a blank value writes nothing"},
        {"X Bad", "v", "windows-1252", false, "", "a name with a blank writes nothing"},
        {"X-Bad\r\nBcc", "evil@example.com", "windows-1252", false, "", "a name with a line break writes nothing"},
        {"X:Bad", "v", "windows-1252", false, "", "a name with a colon writes nothing"},
        {"", "v", "windows-1252", false, "", "an empty name writes nothing"},
        {"Subject", "Plain text", "windows-1252", false, "Subject: Plain text\r\n", "ASCII needs no encoding"},
        {"To", "Jo\fe <jo@example.com>", "windows-1252", false, "To: =?windows-1252?B?Sm8MZQ==?= <jo@example.com>\r\n",
         "a control byte encodes the name; the address stays readable"},
        {"To", "a@example.com, b@example.org", "utf-8", true, "To: a@example.com, b@example.org\r\n",
         "with a header charset the separators stay outside encoded words"},
        {"To", "\"Doe, Jane\" <jane@example.com>; bob@example.org", "utf-8", true,
         "To: =?utf-8?B?IkRvZSwgSmFuZSI=?= <jane@example.com>; bob@example.org\r\n",
         "an at sign or comma inside a quoted name is part of the name"},
        {"Priority", "urgent", "utf-8", true, "Priority: urgent\r\n", "Priority is never encoded"},
        {"Subject", "caf\xe9", "windows-1252", false, "Subject: =?windows-1252?B?Y2Fm6Q==?=\r\n",
         "a byte from 128 up forces encoding"},
        {"Subject", "Hi\r\nBcc: evil@example.com", "windows-1252", false, "Subject: Hi  Bcc: evil@example.com\r\n",
         "a line break in a value becomes a blank"},
        {"Subject", "a\tb", "windows-1252", false, "Subject: a b\r\n", "a tab becomes a blank"},
        {"Subject", "x", "utf-8\r\nBcc: e", true, "Subject: =?utf-8Bcce?B?eA==?=\r\n",
         "a charset setting cannot break the word or the line"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        EXPECT_EQ(line_write(row.name, row.value, row.charset, row.force), row.expected);
    }
    // With 8-bit headers allowed, bytes from 128 up are written as they are.
    EXPECT_EQ(line_write("Subject", "caf\xe9", "windows-1252", false, true), "Subject: caf\xe9\r\n");
}

TEST(EmailHeaderLine, EncodedWordsStayWithin75Characters)
{
    // Each repeat is 18 bytes in UTF-8 (three letters take two bytes), so the value has 720 bytes.
    // A word of 75 characters spends 12 on "=?utf-8?B?" and "?=", leaving room for 60 base64
    // characters or 45 bytes. That makes at least 16 words.
    std::string subject;
    for (int i = 0; i < 40; ++i)
        subject += "Größenänderung ";
    const std::string line = line_write("Subject", subject, "utf-8", true);
    const std::vector<std::string> words = encoded_words(line);
    // Stops the test if few or no words were found; otherwise the length check below could pass
    // without having looked at anything.
    ASSERT_GT(words.size(), 5u);
    for (const std::string& word : words)
        EXPECT_LE(word.size(), 75u) << word;
    expect_sound_lines(line);

    std::string decoded;
    // Decoding the raw line as ASCII raises an error if a byte from 128 up was left unencoded.
    // Splitting at the first colon removes the field name, and end='' keeps Python from adding a
    // line feed that would spoil the exact comparison.
    ASSERT_TRUE(python_pipe::run("import sys, email.header\n"
                                 "raw = open(sys.argv[1], 'rb').read().decode('ascii')\n"
                                 "value = raw.split(':', 1)[1].strip()\n"
                                 "print(str(email.header.make_header(email.header.decode_header(value))), end='')\n",
                                 line, decoded));
    subject.pop_back(); // the trailing blank is outside every word
    EXPECT_EQ(decoded, subject);
}

TEST(EmailHeaderLine, FoldsOnlyWhereALinePassesTheLimit)
{
    // 998 bytes of line: one line, however long it looks.
    std::string medium(989, 'a');
    // "Subject: " takes 9 bytes, and 9 + 989 is exactly 998. The blank offers a place to fold, so
    // a writer that folds too early would be caught here.
    medium[500] = ' ';
    EXPECT_EQ(line_write("Subject", medium), "Subject: " + medium + "\r\n");

    // The 600 words with their blanks come to about 4,700 bytes, several times the limit, so more
    // than one fold is needed.
    std::string words;
    for (int i = 0; i < 600; ++i)
        words += "word" + std::to_string(i) + " ";
    // Without this the value would end in a blank, and the exact comparison after unfolding would
    // also depend on how trailing blanks are treated.
    words.pop_back();
    const std::string line = line_write("Subject", words);
    expect_sound_lines(line);
    EXPECT_GT(lines_of(line).size(), 2u);
    // Unfolding (RFC 5322 §2.2.3: remove CR LF before the blank) gives the
    // value back.
    std::string unfolded = line.substr(0, line.size() - 2);
    // Removes the line breaks alone and leaves the blank after each one. The result equals the
    // input just when the writer folds at a blank that is already in the value and adds none.
    for (size_t at; (at = unfolded.find("\r\n")) != std::string::npos;)
        unfolded.erase(at, 2);
    EXPECT_EQ(unfolded, "Subject: " + words);
}

TEST(EmailHeaderBlock, ReferencesKeepEveryId)
{
    Email email;
    // The ids are separated by a blank, by CR LF and by a bare LF. All three must end up as a
    // single blank in the written line.
    email.references_set(s8("<a1@example.com> <a2@example.com>\r\n<a3@example.com>\n<a4@example.com>"));
    // References has no field of its own: it is stored as the first line of extra_headers and
    // reaches the block along that path.
    EXPECT_EQ(str(email.extra_headers).find("References: <a1"), 0u);
    const std::string block = header_block(email);
    EXPECT_NE(block.find("References: <a1@example.com> <a2@example.com> <a3@example.com> <a4@example.com>\r\n"),
              std::string::npos)
        << block;
}

TEST(EmailHeaderBlock, ExtraHeadersCannotAddLinesOfTheirOwn)
{
    Email email;
    email.header_add("X-Note", s8("one\r\nBcc: evil1@example.com"));
    email.header_add("X-Other", s8("two\r\n\r\nBcc: evil2@example.com\nCc: evil3@example.com"));
    // Goes past header_add and puts raw text at the end of extra_headers, so the block writer
    // itself has to sort the lines. A blank before the colon or a missing colon drops the line,
    // while two blanks after the colon shrink to one.
    email.extra_headers.append_cstr("\r\nX-Spaced : dropped\r\nno colon here\r\nX-Last:  kept");
    const std::string block = header_block(email);
    const std::vector<std::string> names = names_of(block);
    const std::vector<std::string> expected = {"Date", "Message-ID", "MIME-Version", "X-Note", "X-Other", "X-Last"};
    EXPECT_EQ(names, expected) << block;
    // On this path the CR LF inside the value leaves one blank, whereas header_line_write called
    // directly leaves two.
    EXPECT_NE(block.find("X-Note: one Bcc: evil1@example.com\r\n"), std::string::npos) << block;
    EXPECT_NE(block.find("X-Last: kept\r\n"), std::string::npos);
    expect_sound_lines(block);
}

TEST(EmailMessageId, FormKeptAcrossBuildsAndPlaceholder)
{
    Email email;
    email.from = s8("Ann <ann@mail.example.com>");
    // The first call makes the id and the Email keeps it. The calls below have to return the same
    // text, even after the header block has been written.
    const std::string id = str(email.message_id_get());
    // The domain is taken from the address in From, without the display name or the angle
    // brackets.
    EXPECT_TRUE(std::regex_match(id, std::regex("<[0-9]{14}\\.[0-9A-F]{16}@mail\\.example\\.com>"))) << id;
    header_block(email);
    EXPECT_EQ(str(email.message_id_get()), id);
    EXPECT_NE(header_block(email).find("Message-ID: " + id + "\r\n"), std::string::npos);

    Email anonymous;
    const std::string placeholder = str(anonymous.message_id_get());
    // With no From address there is no domain to take, so the placeholder domain stands after the
    // at sign.
    EXPECT_NE(placeholder.find(std::string("@") + message_id_placeholder_domain + ">"), std::string::npos);

    Email off;
    off.message_id_on = false;
    // Switched off, the getter returns an empty string instead of making an id, and the block has
    // no Message-ID line.
    EXPECT_EQ(off.message_id_get().length, 0);
    const std::vector<std::string> names = names_of(header_block(off));
    EXPECT_EQ(std::count(names.begin(), names.end(), "Message-ID"), 0);

    // The Message-ID stays readable with a header charset.
    Email charset;
    charset.header_charset = s8("utf-8");
    charset.from = s8("ann@example.com");
    // It doesn't matter which of the two calls runs first: one makes the id and the other finds it
    // already kept.
    EXPECT_NE(header_block(charset).find("Message-ID: " + str(charset.message_id_get()) + "\r\n"), std::string::npos);
}

TEST(EmailMessageId, RawMessageGetsANewIdInItsDomain)
{
    // Two domains are on offer. The one in the existing Message-ID must win over the one in From,
    // and the old line is replaced rather than joined by a second.
    String raw = s8("From: x@from.example\r\nMessage-ID: <old@id.example>\r\n\r\nbody");
    message_id_add(raw);
    EXPECT_TRUE(std::regex_search(str(raw), std::regex("Message-ID: <[0-9]{14}\\.[0-9A-F]{16}@id\\.example>\r\n")));
    EXPECT_EQ(str(raw).find("old@"), std::string::npos);

    String bare = s8("From: x@from.example\r\n\r\nbody");
    message_id_add(bare);
    // The From line has no closing angle bracket after its address, so this text can come only
    // from the new Message-ID, which falls back to the From domain.
    EXPECT_NE(str(bare).find("@from.example>"), std::string::npos);
}

TEST(EmailMessageId, NeverRepeatsAcrossThreads)
{
    constexpr int k_threads = 8;
    constexpr int k_each = 5000;
    // Sized before the threads start, so the outer vector never moves. Each thread appends to its
    // own ids[t], which is why no lock is needed.
    std::vector<std::vector<std::string>> ids(k_threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < k_threads; ++t)
        threads.emplace_back([&ids, t] {
            for (int i = 0; i < k_each; ++i)
                ids[t].push_back(str(message_id_make("example.com")));
        });
    for (std::thread& thread : threads)
        thread.join();
    // A set stores equal ids once, so a single repeat among the 40,000 makes the size fall short.
    std::set<std::string> all;
    for (const auto& list : ids)
        all.insert(list.begin(), list.end());
    EXPECT_EQ(all.size(), static_cast<size_t>(k_threads * k_each));
}

TEST(EmailMessageId, ForkedChildDrawsItsOwnSequence)
{
    // fork copies the parent's memory, including a generator that has already been seeded. Without
    // this draw the child might seed itself afresh, and the test would not reach the case it is
    // about.
    mime_random_next(); // seeded in the parent before the fork
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        uint64_t draws[64];
        for (uint64_t& d : draws)
            d = mime_random_next();
        // 64 draws of 8 bytes are 512 bytes, which a pipe takes without waiting for the reader.
        const ssize_t wrote = write(fds[1], draws, sizeof draws);
        // _exit leaves at once, without exit handlers or flushing copied output buffers, so the
        // child doesn't go on to run the rest of the test program.
        _exit(wrote == static_cast<ssize_t>(sizeof draws) ? 0 : 1);
    }
    // While the parent holds a write end open, read can't report end of file. If the child died
    // early, the loop below would then wait for ever.
    close(fds[1]);
    uint64_t theirs[64] = {};
    size_t got = 0;
    // A read on a pipe may return fewer bytes than asked for, so the parts are gathered until all
    // 512 are in. End of file or an error ends the loop early.
    while (got < sizeof theirs) {
        const ssize_t k = read(fds[0], reinterpret_cast<char*>(theirs) + got, sizeof theirs - got);
        if (k <= 0)
            break;
        got += static_cast<size_t>(k);
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // Must stop the test: after a short read the rest of theirs is still zero, and the comparison
    // would say nothing about the child.
    ASSERT_EQ(got, sizeof theirs);
    std::set<uint64_t> mine;
    // These are the parent's next draws after the fork. Had the child gone on from the copied
    // state, it would have drawn these same values.
    for (int i = 0; i < 64; ++i)
        mine.insert(mime_random_next());
    for (uint64_t v : theirs)
        EXPECT_EQ(mine.count(v), 0u);
}

TEST(EmailState, ListUnsubscribeValue)
{
    struct Row {
        const char* setting;
        const char* envelope_sender;
        const char* expected;
    };
    // "<sender>" in either case stands for the address of envelope_sender, without its display
    // name. Other settings are trimmed and put in one pair of angle brackets, and a bare address
    // also gets mailto: in front. A blank setting gives an empty value.
    const Row rows[] = {
        {"<sender>", "list@example.com", "<mailto:list@example.com>"},
        {"<SENDER>", "List <list@example.com>", "<mailto:list@example.com>"},
        {"https://example.com/unsub?id=1", "", "<https://example.com/unsub?id=1>"},
        {"  <mailto:a@example.com>\r\n", "", "<mailto:a@example.com>"},
        {"mailto:a@example.com", "", "<mailto:a@example.com>"},
        {"a@example.com", "", "<mailto:a@example.com>"},
        {" \t", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.setting);
        Email email;
        email.list_unsubscribe = s8(row.setting);
        email.envelope_sender = s8(row.envelope_sender);
        EXPECT_EQ(str(email.list_unsubscribe_value()), row.expected);
    }
}

TEST(EmailState, SmallOperations)
{
    EXPECT_STREQ(dsn_mode_name(1), "Failures");
    EXPECT_STREQ(dsn_mode_name(3), "Never");
    EXPECT_EQ(dsn_mode_name(4), nullptr);

    Email email;
    email.raw_mime_set(s8("X-DSN: 2\r\nSubject: a\r\n\r\nb"), 1);
    EXPECT_EQ(email.dsn_mode, 2u);
    // A value of 7 is not accepted, so the 2 read from the previous raw text stays.
    email.raw_mime_set(s8("X-DSN: 7\r\n\r\nb"), 1);
    EXPECT_EQ(email.dsn_mode, 2u);
    email.mime = s8("old");
    ASSERT_TRUE(email.mime_get());
    // A text already in mime is handed back as it is, although raw_mime is set as well.
    EXPECT_EQ(str(email.mime), "old");
    email.raw_mime_set(String(), 0);
    EXPECT_EQ(email.raw_mime.length, 0);
    EXPECT_EQ(email.mime.length, 0);

    email.cc = s8("c1@example.com; \"Doe, J\" <c2@example.com>");
    email.bcc = s8("b@example.com");
    Vector<String> list;
    email.copy_recipients_collect(list);
    // The comma inside the quotation marks does not separate, so cc gives two entries and bcc the
    // third, with the cc entries first.
    ASSERT_EQ(list.count, 3);
    EXPECT_EQ(str(*list.at(1)), "\"Doe, J\" <c2@example.com>");
    email.copy_recipients_hide();
    EXPECT_EQ(email.cc.length, 0);
    email.copy_recipients_restore();
    EXPECT_EQ(str(email.bcc), "b@example.com");

    // The empty item between the two commas is skipped and does not become a recipient.
    email.recipients_add_text(s8("x@example.com, , y@example.com"));
    EXPECT_EQ(email.recipients.count, 2);
    EXPECT_EQ(str(email.first_recipient_address()), "x@example.com");
    // There are two recipients, yet index 4 can be set, and reading an index that was not set
    // gives 0. Setting all flags afterwards brings the list back to one flag for each recipient.
    email.recipient_flag_set(4, 7);
    EXPECT_EQ(email.recipient_flag_get(4), 7);
    EXPECT_EQ(email.recipient_flag_get(9), 0);
    email.recipient_flags_set_all(1);
    EXPECT_EQ(email.recipient_flags.count, 2);

    email.smtp_error_set(550, s8(">No such user\r\nhere"), nullptr);
    // The brief form drops the leading ">" and turns the line break into one blank, while the
    // transcript puts a line with the code in front and keeps the reply as given.
    EXPECT_EQ(str(email.error_brief), "No such user here");
    EXPECT_EQ(str(email.error_transcript), ">SMTP Error 550:\r\n>No such user\r\nhere");
    email.smtp_error_set(0, String(), nullptr);
    EXPECT_EQ(email.error_transcript.length, 0);
    email.smtp_reply_set(451, s8("later"));
    // 451 belongs to the 4xx replies, which SMTP defines as temporary failures.
    EXPECT_FALSE(email.smtp_code_is_permanent());
    // The highest byte comes first: C0 is 192, A8 is 168, then 00 and 01.
    email.server_address = 0xC0A80001;
    EXPECT_EQ(str(email.server_address_text()), "192.168.0.1");

    EmbeddedImage& image = email.embedded_image_add(s8("Logo.PNG"));
    image.data = new String(s8("bytes"));
    // Names are compared without regard to case, so the second call returns the existing entry. As
    // nothing is added, the reference taken above stays valid.
    EXPECT_EQ(&email.embedded_image_add(s8("logo.png")), &image);
    EXPECT_EQ(email.embedded_images.count, 1);

    EXPECT_TRUE(Email::is_valid(&email));
    Email* gone = new Email;
    delete gone;
    EXPECT_FALSE(Email::is_valid(gone));
}

TEST(EmailState, WideTextAndDecodedFields)
{
    Email email;
    email.to_set_w(s16(u"Zoë <zoe@example.com>"));
    EXPECT_EQ(str(email.to).find("=?UTF-8?B?"), 0u);
    EXPECT_NE(str(email.to).find("<zoe@example.com>"), std::string::npos);
    email.from = email.to;
    EXPECT_EQ(test_world::ustr(email.from_decoded()), u"Zoë <zoe@example.com>");

    // ISO-8859-1 has no euro sign, so it is stored as a question mark. The loss is final:
    // text_to_w reads the stored bytes and returns the question mark.
    email.text_charset = s8("iso-8859-1");
    email.text_set_w(s16(u"déjà €"));
    EXPECT_EQ(str(email.text), "d\xe9j\xe0 ?");
    EXPECT_EQ(test_world::ustr(email.text_to_w()), u"déjà ?");
}

// The header block read by python3's email parser: the same fields, the
// same decoded texts, the same addresses, and nothing injected.
TEST(EmailHeaderBlockPython, ParsedBackWithTheSameFields)
{
    Email email;
    email.from = s8("\"Ann Example\" <ann@example.com>");
    email.to = s8("Zo\xc3\xab <zoe@example.org>, bob@example.net");
    email.cc = s8("carl@example.com");
    // The literal is split before the "e" because a hex escape takes in every hex digit that
    // follows; unsplit, \x9fe would be read as one escape.
    email.subject = s8("Gr\xc3\xbc\xc3\x9f" "e\r\nBcc: evil@example.com");
    std::string long_subject;
    for (int i = 0; i < 30; ++i)
        long_subject += " \xc3\xa9t\xc3\xa9";
    email.subject.append_cstr(long_subject.c_str());
    email.header_charset = s8("utf-8");
    email.references_set(s8("<r1@example.com>\r\n<r2@example.com> <r3@example.com>"));
    email.header_add("X-Injected", s8("v\r\nBcc: evil@example.com"));
    const std::string block = header_block(email);
    expect_sound_lines(block);

    std::string out;
    ASSERT_TRUE(python_pipe::run(
        "import sys, email, email.policy\n"
        "msg = email.message_from_bytes(open(sys.argv[1], 'rb').read(), policy=email.policy.default)\n"
        "print('|'.join(msg.keys()))\n"
        "print(msg['Subject'])\n"
        "print(';'.join(a.addr_spec for a in msg['To'].addresses))\n"
        "print(';'.join(a.display_name for a in msg['To'].addresses))\n"
        "print(msg['From'].addresses[0].addr_spec)\n"
        "print(msg['References'])\n"
        "print(len(msg.defects), sum(len(msg[k].defects) for k in msg.keys()))\n",
        block + "\r\nbody\r\n", out));
    // Python ends its lines with LF, while lines_of splits at CR LF, so the output is converted
    // first.
    const std::vector<std::string> lines = lines_of(std::regex_replace(out, std::regex("\n"), "\r\n"));
    ASSERT_GE(lines.size(), 7u) << out;
    // An exact list of keys: had either line break in the values above started a new field, Bcc
    // would appear here.
    EXPECT_EQ(lines[0], "From|To|CC|Subject|Date|Message-ID|MIME-Version|References|X-Injected");
    EXPECT_EQ(lines[1], "Gr\xc3\xbc\xc3\x9f" "e  Bcc: evil@example.com" + long_subject);
    EXPECT_EQ(lines[2], "zoe@example.org;bob@example.net");
    // The second address has no display name, so nothing follows the semicolon.
    EXPECT_EQ(lines[3], "Zo\xc3\xab;");
    EXPECT_EQ(lines[4], "ann@example.com");
    EXPECT_EQ(lines[5], "<r1@example.com> <r2@example.com> <r3@example.com>");
    // The parser found no defects, neither in the message as a whole nor in any single field.
    EXPECT_EQ(lines[6], "0 0");
}

TEST(EmailBuild, RebuildKeepsTheMessageIdAndDrawsNewBoundaries)
{
    Email email;
    email.from = s8("ann@example.com");
    email.to = s8("bob@example.org");
    email.subject = s8("Report");
    // One bare LF and one bare CR: the build has to turn both into CR LF.
    email.text = s8("line one\nline two\rline three");
    email.text_encoding = 2;
    // add returns a pointer to the entry stored in the list, so the attachment is filled in place
    // after it has been added.
    ConstructedAttachment* attachment = email.constructed_attachments.add(ConstructedAttachment());
    attachment->name = s8("a.txt");
    attachment->data = s8("abc");
    ASSERT_TRUE(email.mime_build());
    const std::string first = str(email.mime);
    expect_sound_lines(first);
    EXPECT_NE(first.find("line one\r\nline two\r\nline three"), std::string::npos);
    const std::string id = str(email.message_id);

    email.copy_recipients_hide(); // empties mime
    EXPECT_EQ(email.mime.length, 0);
    // mime is empty at this point, so mime_get has to build the message again rather than return a
    // stored text.
    ASSERT_TRUE(email.mime_get());
    const std::string second = str(email.mime);
    EXPECT_NE(second.find("Message-ID: " + id + "\r\n"), std::string::npos);
    const std::regex boundary("----=_NextPart_000_0012_[0-9A-F]{8}\\.[0-9A-F]{8}");
    // The matches hold iterators into the searched strings, so first and second must be named
    // variables that outlive them.
    std::smatch a, b;
    ASSERT_TRUE(std::regex_search(first, a, boundary));
    ASSERT_TRUE(std::regex_search(second, b, boundary));
    EXPECT_NE(a.str(), b.str());

    // A ready-made text is taken as it is.
    Email raw;
    raw.raw_mime = s8("Subject: x\r\n\r\nready");
    ASSERT_TRUE(raw.mime_build());
    EXPECT_EQ(str(raw.mime), "Subject: x\r\n\r\nready");

    // Without any body the message ends after its header block.
    Email empty;
    empty.from = s8("ann@example.com");
    ASSERT_TRUE(empty.mime_build());
    // The Message-ID made by the build is kept, so writing the header block again gives the same
    // id to compare with.
    EXPECT_EQ(str(empty.mime), header_block(empty));
}

TEST(EmailCopy, DeepCopyOfEveryPartWhileEachStaysItsOwnLiveMessage)
{
    // Held by pointer so that the source can be destroyed halfway through while the copy lives on.
    auto original = std::make_unique<Email>();
    original->from = s8("Sender <sender@example.test>");
    original->cc = s8("copy@example.test");
    original->bcc = s8("hidden@example.test");
    original->subject = s8("Copied");
    original->text = s8("Body\r\n");
    original->recipients.add(s8("first@example.test"));
    original->recipients.add(s8("second@example.test"));
    ConstructedAttachment* a = original->constructed_attachments.add(ConstructedAttachment());
    a->name = s8("notes.txt");
    a->data = s8("attached");
    EmbeddedImage& image = original->embedded_image_add(s8("logo.png"));
    image.data = new String(s8("PNGDATA"));
    // Marks the buffer as belonging to this message, so the copy needs a buffer of its own. A
    // shared pointer would dangle once the source is gone.
    image.owns_data = true;

    Email copy;
    copy.copy_from(*original);
    EXPECT_TRUE(Email::is_valid(&copy));
    EXPECT_EQ(copy.tag, EMAIL_TAG);
    EXPECT_EQ(str(copy.subject), "Copied");
    EXPECT_EQ(str(copy.bcc), "hidden@example.test");
    ASSERT_EQ(copy.recipients.count, 2);
    EXPECT_EQ(str(*copy.recipients.at(1)), "second@example.test");
    ASSERT_EQ(copy.constructed_attachments.count, 1);
    EXPECT_EQ(str(copy.constructed_attachments.at(0)->data), "attached");
    ASSERT_EQ(copy.embedded_images.count, 1);
    ASSERT_NE(copy.embedded_images.first()->data, nullptr);
    EXPECT_NE(copy.embedded_images.first()->data, image.data); // owned data is copied

    // Changing or destroying the source message leaves the copy whole.
    original->recipients.clear();
    original->subject = s8("Changed");
    // The address is saved before reset so that is_valid can be asked about it after the message
    // has been destroyed.
    Email* gone = original.get();
    original.reset();
    EXPECT_FALSE(Email::is_valid(gone));
    EXPECT_TRUE(Email::is_valid(&copy));
    EXPECT_EQ(str(copy.subject), "Copied");
    // Reads the image after its source was destroyed, which works because the bytes were
    // duplicated and not just the pointer.
    EXPECT_EQ(str(*copy.embedded_images.first()->data), "PNGDATA");
    EXPECT_EQ(copy.recipients.count, 2);
    ASSERT_TRUE(copy.mime_build());
    EXPECT_NE(str(copy.mime).find("Subject: Copied"), std::string::npos);
    // A copy that cleared its target before reading the source would lose the recipients here.
    copy.copy_from(copy); // a copy onto itself changes nothing
    EXPECT_EQ(copy.recipients.count, 2);
}
