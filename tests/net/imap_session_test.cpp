// The IMAP session against scripted servers on loopback: the answers real
// servers give in awkward shapes (split literals, EXISTS in the same packet
// as the tagged answer) and hostile ones (literals that lie, endless lines,
// a disconnect in the middle of a message, a server that repeats the
// password). Each case must end with its result, never hang or crash.

#include "net/kx_imap_session.h"

#include "net/kx_imap_names.h"
#include "tests/net/loopback_peer.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <string>
#include <vector>

using namespace kx;
using test_net::LoopbackPeer;

namespace {

// Goes by the length and not by a terminator, so zero bytes inside a String survive the
// conversion. A null data pointer is swapped for "", because std::string may not be built from a
// null pointer, even with length 0.
std::string text_of(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }
String str(const std::string& s)
{
    String out;
    // The size is passed explicitly so that CR, LF and zero bytes in a test's input reach the
    // session unchanged. With a C-string copy, "pw\0x" would arrive as "pw" and the refusal cases
    // would test nothing.
    out.set(s.data(), static_cast<int>(s.size()));
    return out;
}

// The server's side of one conversation.
struct Wire {
    // Borrowed from the peer that runs the script; nothing in Wire closes it.
    int fd;
    // Points at a string of the test, which is declared before the peer and so outlives the script
    // that writes to it. The tests read it after an answer has come back, when the bytes of that
    // command are already in it.
    std::string* seen; // every byte the client sent

    // One client line without its CR LF; empty at the end or after 5 s.
    std::string line()
    {
        std::string out;
        char c;
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            // The 5 s limit holds for one byte and starts again with the next. Anything but 1 from
            // poll (0 for time-out, -1 for an error) and a recv of 0 at the client's close end the
            // line here, and what had come so far is returned.
            if (::poll(&p, 1, 5000) != 1 || ::recv(fd, &c, 1, 0) != 1)
                return out;
            // Recorded before the line end is looked at, so the transcript keeps CR and LF. The
            // tests rely on this when they search for several whole commands in a row, such as
            // "A999 NOOP\r\nA1000 SELECT".
            seen->push_back(c);
            if (c == '\n')
                break;
            out.push_back(c);
        }
        if (!out.empty() && out.back() == '\r')
            out.pop_back();
        return out;
    }
    // n raw bytes (a literal the client sends).
    std::string bytes(size_t n)
    {
        std::string out;
        char c;
        while (out.size() < n) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 5000) != 1 || ::recv(fd, &c, 1, 0) != 1)
                break;
            seen->push_back(c);
            out.push_back(c);
        }
        return out;
    }
    void say(const std::string& s) { LoopbackPeer::send_all(fd, s); }
    // The tag is the text before the first space: "A002 LOGIN ..." gives "A002". Scripts echo it
    // instead of assuming a number, so an extra command in front doesn't break their answers.
    // Without a space, find gives npos and the whole line is returned.
    static std::string tag(const std::string& command) { return command.substr(0, command.find(' ')); }
    // Answers OK to every command until LOGOUT or the client's close.
    void finish()
    {
        for (;;) {
            const std::string c = line();
            // An empty line stands for the client's close, for a time-out and for a blank line
            // alike, and ends the script in each case.
            if (c.empty())
                return;
            if (c.find(" LOGOUT") != std::string::npos) {
                // The untagged BYE goes before the tagged OK, the order RFC 3501 sets for LOGOUT.
                say("* BYE Logging out\r\n" + tag(c) + " OK Logout completed.\r\n");
                return;
            }
            say(tag(c) + " OK done\r\n");
        }
    }
};

// A session connected (not logged in) to the scripted server.
struct Client {
    IMAP_SSL_Session session;
    String transcript;
    // The result code of connect, to be compared with MAIL_OK; it isn't a true/false value.
    uint32_t connected;

    explicit Client(const LoopbackPeer& peer, uint32_t timeout_ms = 2000)
    {
        // The port and the time-out have to be in place before connect runs, since it opens the
        // connection and waits for the greeting with them.
        session.socket.remote_port = peer.port();
        session.socket.timeout_ms = timeout_ms;
        // With an empty user and password no command goes out after the greeting. The first
        // command a test gives is therefore tagged A001, which several scripts and expectations
        // below depend on.
        connected = session.connect(IP_Address(127, 0, 0, 1), String(), String(), &transcript, "localhost");
    }
};

// Carries no capability list, so a session that needs the capabilities has to ask for them.
const char* const k_greeting = "* OK IMAP4rev1 ready\r\n";

} // namespace

TEST(ImapStrings, QuotedLiteralOrRefused)
{
    // Plain text is quoted, with a backslash before quotes and backslashes. Bytes above 127 need a
    // literal, whose count is in bytes and not in letters: "Entw\xc3\xbcrfe" has 8 letters but 9
    // bytes, hence {9}, or {9+} when the server takes literals without a go-ahead. CR, LF and zero
    // bytes are refused, as a line break would start a second command.
    struct Case {
        std::string in;
        bool literal_plus;
        bool ok;
        std::string out;
    } cases[] = {
        {"INBOX", false, true, "\"INBOX\""},
        {"", false, true, "\"\""},
        {"a \"b\" c\\d", false, true, "\"a \\\"b\\\" c\\\\d\""},
        {"Entw\xc3\xbcrfe", false, true, "{9}\r\nEntw\xc3\xbcrfe"},
        {"Entw\xc3\xbcrfe", true, true, "{9+}\r\nEntw\xc3\xbcrfe"},
        {"x\r\nA5 DELETE INBOX", false, false, ""},
        {"x\nA5", false, false, ""},
        {std::string("pw\0x", 4), false, false, ""},
    };
    for (const Case& c : cases) {
        // Starts empty for each row, so a refused string must also leave nothing behind: the
        // expected output of those rows is "".
        String out;
        EXPECT_EQ(imap_string_append(out, str(c.in), c.literal_plus), c.ok) << c.in;
        EXPECT_EQ(text_of(out), c.out) << c.in;
    }
}

TEST(ImapStrings, TaggedStatus)
{
    // The status word must be whole: "A001 OK" with no text after it counts, "OKAY" doesn't. NO
    // and BAD are valid answers that mean failure, while PREAUTH belongs in a greeting and makes
    // the line no tagged answer.
    struct Case {
        const char* line;
        bool valid;
        bool ok;
    } cases[] = {
        {"A001 OK done\r\n", true, true},       {"A001 NO [NONEXISTENT] no\r\n", true, false},
        {"A001 BAD syntax\r\n", true, false},  {"A001 OK\r\n", true, true},
        {"A001 OKAY\r\n", false, false},       {"A001\r\n", false, false},
        {"A001 PREAUTH x\r\n", false, false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of what is expected, so a row passes only if tagged_status writes
        // the flag. This covers the invalid lines too, where it has to be set to false.
        bool ok = !c.ok;
        EXPECT_EQ(IMAP_Session::tagged_status(String::from_cstr(c.line), 0, ok), c.valid) << c.line;
        EXPECT_EQ(ok, c.ok) << c.line;
    }
}

TEST(ImapSession, TagsCountPastA999AndExistsCountsInTheSamePacket)
{
    std::string seen;
    LoopbackPeer peer([&](int fd) {
        Wire w{fd, &seen};
        w.say(k_greeting);
        std::string c = w.line(); // NOOP
        w.say(Wire::tag(c) + " OK NOOP\r\n");
        c = w.line(); // SELECT
        // One send carries the untagged lines and the tagged answer together. The count must be
        // taken from what was already read, and from EXISTS (5) and not from RECENT (0).
        w.say("* FLAGS (\\Seen)\r\n* 5 EXISTS\r\n* 0 RECENT\r\n" + Wire::tag(c) + " OK [READ-WRITE] Select\r\n");
        w.finish();
    });
    Client client(peer);
    ASSERT_EQ(client.connected, MAIL_OK) << text_of(client.transcript);
    // The counter holds the number for the next tag: NOOP goes out as A999 and SELECT as A1000.
    // The tag thus grows to five characters, and matching answers by a fixed width of four would
    // fail.
    client.session.tag_counter = 999;
    EXPECT_EQ(client.session.noop(), MAIL_OK);
    // Set to -1, which no mailbox can have, so that the check below shows the count was written.
    int32_t count = -1;
    EXPECT_EQ(client.session.inbox_open(count, &client.transcript), MAIL_OK);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(text_of(client.session.selected_folder), "INBOX");
    EXPECT_TRUE(client.session.logout(&client.transcript));
    // The three commands are sought as one string, which proves that nothing was sent between
    // them. In particular no CLOSE comes before LOGOUT, because nothing was deleted.
    EXPECT_NE(seen.find("A999 NOOP\r\nA1000 SELECT \"INBOX\"\r\nA1001 LOGOUT\r\n"), std::string::npos) << seen;
}

// A UID names a message only with the UIDVALIDITY of its folder: each
// SELECT gives its own, and one that does not say it leaves none.
TEST(ImapSession, SelectTakesTheFoldersUidValidity)
{
    // The script gives four answers to four SELECTs in a row: a value, no value, a lower-case one
    // and a refusal. The value left by one answer must not show through in the next.
    std::string seen;
    LoopbackPeer peer([&](int fd) {
        Wire w{fd, &seen};
        w.say(k_greeting);
        std::string c = w.line();
        // 3857529045 lies above 2147483647, so it would come out negative from a signed 32-bit
        // parse. UIDNEXT stands in the same kind of bracket and must not be taken for it.
        w.say("* 2 EXISTS\r\n* OK [UIDVALIDITY 3857529045] UIDs valid\r\n* OK [UIDNEXT 4392] Predicted next UID\r\n" +
              Wire::tag(c) + " OK [READ-WRITE] SELECT completed\r\n");
        c = w.line();
        w.say("* 2 EXISTS\r\n" + Wire::tag(c) + " OK SELECT completed\r\n");
        c = w.line();
        w.say("* ok [uidvalidity 7] lower case\r\n" + Wire::tag(c) + " OK SELECT completed\r\n");
        c = w.line();
        w.say(Wire::tag(c) + " NO [NONEXISTENT] Mailbox doesn't exist\r\n");
        w.finish();
    });
    Client client(peer);
    ASSERT_EQ(client.connected, MAIL_OK);
    int32_t count = -1;
    ASSERT_EQ(client.session.inbox_open(count, &client.transcript), MAIL_OK);
    EXPECT_EQ(client.session.uid_validity, 3857529045u);
    ASSERT_EQ(client.session.inbox_open(count, &client.transcript), MAIL_OK);
    // Zero stands for "not known". It can't clash with a real value, since RFC 3501 makes
    // UIDVALIDITY a nonzero number.
    EXPECT_EQ(client.session.uid_validity, 0u) << "the last SELECT named none";
    ASSERT_EQ(client.session.inbox_open(count, &client.transcript), MAIL_OK);
    EXPECT_EQ(client.session.uid_validity, 7u);
    EXPECT_EQ(client.session.folder_select(String::from_cstr("Nope"), &client.transcript, count), MAIL_NO_SUCH_FOLDER);
    EXPECT_EQ(client.session.uid_validity, 0u) << "a refused SELECT leaves no folder selected";
    EXPECT_TRUE(client.session.logout(&client.transcript));
}

TEST(ImapStrings, UidValidityOfASelectAnswer)
{
    // The value has to be 1 to 4294967295, closed by its bracket on the same line, and in an
    // untagged OK. One more than the maximum is refused and not wrapped to 0. The same word in a
    // FETCH line or in the tagged answer doesn't count, while a last line without CR LF does.
    const struct {
        const char* answer;
        bool found;
        uint32_t value;
    } rows[] = {
        {"* OK [UIDVALIDITY 1] x\r\nA001 OK done\r\n", true, 1},
        {"* FLAGS ()\r\n* OK [UIDVALIDITY 4294967295]\r\n", true, 4294967295u},
        {"* OK [UIDVALIDITY 4294967296] too large\r\n", false, 0},
        {"* OK [UIDVALIDITY 0] not a UIDVALIDITY\r\n", false, 0},
        {"* OK [UIDVALIDITY 12 no bracket\r\n", false, 0},
        {"* OK [UIDVALIDITY 12\r\n] on the next line\r\n", false, 0},
        {"* OK [UIDVALIDITY ]\r\n", false, 0},
        {"* OK [UIDNEXT 5]\r\n* 1 FETCH (UIDVALIDITY 9)\r\n", false, 0},
        {"A001 OK [UIDVALIDITY 9] tagged, not untagged\r\n", false, 0},
        {"* OK [UIDVALIDITY 99]", true, 99},
    };
    for (const auto& row : rows) {
        uint32_t value = 0;
        EXPECT_EQ(imap_uid_validity_find(str(row.answer), value), row.found) << row.answer;
        // The value is compared only after a hit; this test leaves open what the variable holds
        // after a miss.
        if (row.found) {
            EXPECT_EQ(value, row.value) << row.answer;
        }
    }
}

TEST(ImapSession, SelectOfAMissingFolderAndLogoutClosesOnlyAfterADeletion)
{
    std::string seen;
    LoopbackPeer peer([&](int fd) {
        Wire w{fd, &seen};
        w.say(k_greeting);
        std::string c = w.line();
        // The NONEXISTENT code is what turns this refusal into MAIL_NO_SUCH_FOLDER.
        w.say(Wire::tag(c) + " NO [NONEXISTENT] Mailbox doesn't exist: Nope\r\n");
        c = w.line();
        w.say(Wire::tag(c) + " OK Store completed.\r\n");
        w.finish(); // CLOSE, LOGOUT
    });
    Client client(peer);
    ASSERT_EQ(client.connected, MAIL_OK);
    int32_t count = -1;
    EXPECT_EQ(client.session.folder_select(String::from_cstr("Nope"), &client.transcript, count), MAIL_NO_SUCH_FOLDER);
    // Sends STORE with the \Deleted flag, which marks the message without removing it. The session
    // remembers that a deletion is pending, and logout then sends CLOSE first, the command that
    // makes the server expunge.
    EXPECT_TRUE(client.session.message_delete(2, &client.transcript));
    EXPECT_TRUE(client.session.logout(&client.transcript));
    EXPECT_NE(seen.find("A002 STORE 2 +FLAGS (\\Deleted)\r\nA003 CLOSE\r\nA004 LOGOUT\r\n"), std::string::npos)
        << seen;
    // Client lines stand in the transcript with a leading ">".
    EXPECT_NE(text_of(client.transcript).find(">A003 CLOSE\r\n"), std::string::npos);
}

TEST(ImapSession, LoginShowsNoPasswordAndQuotesItsStrings)
{
    std::string seen;
    LoopbackPeer peer([&](int fd) {
        Wire w{fd, &seen};
        w.say("* OK ready\r\n");
        std::string c = w.line();
        // The greeting named no capabilities, so the session asks with A001 and LOGIN becomes
        // A002. AUTH=PLAIN offers no challenge-response method, and the login goes out as a LOGIN
        // command.
        w.say("* CAPABILITY IMAP4rev1 AUTH=PLAIN\r\n" + Wire::tag(c) + " OK done\r\n");
        c = w.line(); // LOGIN
        // A server that repeats what it got.
        w.say(Wire::tag(c) + " OK Logged in as " + c + "\r\n");
        w.finish();
    });
    // Built by hand because Client passes empty credentials and so would not log in.
    IMAP_SSL_Session session;
    session.socket.remote_port = peer.port();
    session.socket.timeout_ms = 2000;
    String transcript;
    ASSERT_EQ(session.connect(IP_Address(127, 0, 0, 1), String::from_cstr("bob"),
                              str("se\"cr\\et pass"), &transcript, "localhost"),
              MAIL_OK)
        << text_of(transcript);
    EXPECT_EQ(session.auth_method, uint32_t(AUTH_METHOD_PLAIN_TEXT));
    session.logout(&transcript);
    // On the wire the password se"cr\et pass has its quote and its backslash escaped, which keeps
    // it one quoted string.
    EXPECT_NE(seen.find("A002 LOGIN \"bob\" \"se\\\"cr\\\\et pass\"\r\n"), std::string::npos) << seen;
    const std::string t = text_of(transcript);
    EXPECT_NE(t.find(">A002 LOGIN \"bob\" *\r\n"), std::string::npos) << t;
    // Two fragments cover both spellings of the password. The one ending in a backslash occurs in
    // the raw and in the escaped form, the one ending in a quote in the raw form. Both the
    // client's own line and the server's echo of it have to be masked for these checks to hold.
    EXPECT_EQ(t.find("cr\\"), std::string::npos) << t;
    EXPECT_EQ(t.find("se\""), std::string::npos) << t;
}

TEST(ImapSession, StringsThatCouldAddACommandAreRefused)
{
    std::string seen;
    LoopbackPeer peer([&](int fd) {
        Wire w{fd, &seen};
        w.say(k_greeting);
        w.finish();
    });
    Client client(peer);
    ASSERT_EQ(client.connected, MAIL_OK);
    // Set by hand so that the test needs no SELECT, which the search in the client's bytes below
    // could not tell from one that slipped through.
    client.session.selected_folder = String::from_cstr("INBOX");
    EXPECT_EQ(client.session.message_move(1, str("Junk\r\nA9 DELETE INBOX"), &client.transcript),
              MAIL_INVALID_PARAMETER);
    int32_t count = 0;
    EXPECT_EQ(client.session.folder_select(str("a\nb"), &client.transcript, count), MAIL_INVALID_PARAMETER);
    // A name of blanks alone counts as no name. It is refused like the names with line breaks, and
    // is the case that puts the "No folder name" text in the transcript.
    EXPECT_EQ(client.session.message_move(1, str("  "), &client.transcript), MAIL_INVALID_PARAMETER);
    EXPECT_EQ(client.session.login(str("bob"), str("pw\r\nA9 LOGOUT"), &client.transcript),
              MAIL_INVALID_PARAMETER);
    client.session.logout(nullptr);
    // The refusal must come before anything is sent: not even the harmless first half of a
    // command, SELECT or COPY, may have reached the server.
    EXPECT_EQ(seen.find("DELETE"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("SELECT"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("COPY"), std::string::npos) << seen;
    EXPECT_NE(text_of(client.transcript).find("No folder name was specified."), std::string::npos);
}

TEST(ImapSession, FolderNamesGoInModifiedUtf7OrInUtf8OnceTheServerEnabledIt)
{
    // Each name goes out in COPY, SELECT and STATUS; servers refuse raw
    // 8-bit bytes in a name, so they never go as they are.
    struct Case {
        const char* note;
        // The name as the caller gives it, in UTF-8 or, if it isn't valid UTF-8, read as
        // Windows-1252. Both spellings of the u-umlaut therefore lead to the same bytes on the
        // wire.
        std::string name;
        std::string wire;      // modified UTF-7, quoted
        std::string wire_utf8; // after "* ENABLED UTF8=ACCEPT"
    } cases[] = {
        {"UTF-8", "Entw\xc3\xbcrfe", "\"Entw&APw-rfe\"", "\"Entw\xc3\xbcrfe\""},
        {"Windows-1252 (no valid UTF-8)", "Entw\xfcrfe", "\"Entw&APw-rfe\"", "\"Entw\xc3\xbcrfe\""},
        {"CJK", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "\"&ZeVnLIqe-\"",
         "\"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\""},
        {"an ampersand", "R&D", "\"R&-D\"", "\"R&D\""},
        {"quotes and a backslash", "Say \"hi\" \\o/", "\"Say \\\"hi\\\" \\\\o/\"", "\"Say \\\"hi\\\" \\\\o/\""},
    };
    // A new server and session for each mode, since the accepted encoding is kept in the session.
    for (bool utf8 : {false, true}) {
        std::string seen;
        LoopbackPeer peer([&](int fd) {
            Wire w{fd, &seen};
            w.say(k_greeting);
            for (;;) {
                const std::string c = w.line();
                if (c.empty())
                    return;
                if (c.find(" LOGOUT") != std::string::npos) {
                    w.say("* BYE Logging out\r\n" + Wire::tag(c) + " OK Logout completed.\r\n");
                    return;
                }
                // The untagged ENABLED line comes before the tagged OK. It is this line that
                // switches the session over, so a script that sent the OK alone would leave the
                // names in modified UTF-7.
                if (c.find(" ENABLE ") != std::string::npos)
                    w.say("* ENABLED UTF8=ACCEPT\r\n");
                if (c.find(" STATUS ") != std::string::npos)
                    w.say("* STATUS x (UNSEEN 2)\r\n");
                w.say(Wire::tag(c) + " OK done\r\n");
            }
        });
        Client client(peer);
        ASSERT_EQ(client.connected, MAIL_OK);
        if (utf8) {
            bool ok = false;
            // Sent through the general command call, which shows that the session notices ENABLED
            // in an answer by itself.
            ASSERT_EQ(client.session.command(str("ENABLE UTF8=ACCEPT"), ok, nullptr, 0), MAIL_OK);
            EXPECT_EQ(client.session.utf8_accepted, 1);
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.note) + (utf8 ? ", UTF8=ACCEPT" : ""));
            // Done between commands, when the script is waiting for input and adds nothing. The
            // searches below then see this row's commands and not those of an earlier name.
            seen.clear();
            EXPECT_EQ(client.session.message_move(3, str(c.name), &client.transcript), MAIL_OK);
            int32_t count = -1;
            EXPECT_EQ(client.session.folder_select(str(c.name), &client.transcript, count), MAIL_OK);
            // The session keeps the name as given and not as sent. The STATUS below encodes it
            // afresh; from the wire form, the "&" of "&APw-" would be encoded a second time as
            // "&-".
            EXPECT_EQ(text_of(client.session.selected_folder), c.name);
            int32_t unseen = -1;
            EXPECT_EQ(client.session.unseen_status(unseen), MAIL_OK);
            EXPECT_EQ(unseen, 2);
            const std::string& wire = utf8 ? c.wire_utf8 : c.wire;
            EXPECT_NE(seen.find(" COPY 3 " + wire + "\r\n"), std::string::npos) << seen;
            EXPECT_NE(seen.find(" SELECT " + wire + "\r\n"), std::string::npos) << seen;
            EXPECT_NE(seen.find(" STATUS " + wire + " (UNSEEN)\r\n"), std::string::npos) << seen;
            // With UTF8=ACCEPT, 8-bit names go in quotes too. A literal would wait for a "+" line
            // from the server, which this script doesn't send.
            EXPECT_EQ(seen.find('{'), std::string::npos) << "no literal: " << seen;
        }
        client.session.logout(nullptr);
    }
}

TEST(ImapNames, ModifiedUtf7WithRfc3501sExamples)
{
    // RFC 3501 section 5.1.3's names and the forms it forbids, and the
    // corners of the code: surrogate pairs, control characters, "&" runs.
    struct Case {
        const char* note;
        std::string text; // UTF-8
        // Worked example: U+53F0 U+5317 is 53 F0 53 17 in UTF-16, in groups of six bits 20, 63, 1,
        // 19, 5 and 48, the last one filled up with four zero bits. That gives "U,BTFw", with ","
        // for 63 where plain base64 has "/". A lone "&" becomes "&-".
        std::string wire;
    } valid[] = {
        {"RFC 3501: English, Chinese and Japanese", "~peter/mail/\xe5\x8f\xb0\xe5\x8c\x97/\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e",
         "~peter/mail/&U,BTFw-/&ZeVnLIqe-"},
        {"RFC 3501: the one run in place of two", "\xe5\x8f\xb0\xe5\x8c\x97\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e",
         "&U,BTF2XlZyyKng-"},
        {"RFC 3501: a run ends before '!'", "\xe2\x98\xba!", "&Jjo-!"},
        {"'-' right after a run", "Hi Mom -\xe2\x98\xba-!", "Hi Mom -&Jjo--!"},
        {"ampersands", "a&b&-c", "a&-b&--c"},
        {"plain ASCII", "INBOX/Sent Items", "INBOX/Sent Items"},
        {"empty", "", ""},
        {"a character outside the BMP (a surrogate pair)", "\xf0\x9f\x98\x80", "&2D3eAA-"},
        {"a control character", "a\x7f", "a&AH8-"},
        {"runs between ASCII", "\xc3\x9cn\xc3\xaf" "c", "&ANw-n&AO8-c"},
    };
    // Each row is checked in both directions, so every name here has exactly this one wire form
    // and returns to the same text.
    for (const Case& c : valid) {
        SCOPED_TRACE(c.note);
        String wire;
        EXPECT_TRUE(imap_utf7_encode(str(c.text), wire));
        EXPECT_EQ(text_of(wire), c.wire);
        String back;
        EXPECT_TRUE(imap_utf7_decode(str(c.wire), back));
        EXPECT_EQ(text_of(back), c.text);
        EXPECT_EQ(text_of(imap_mailbox_name_decode(str(c.wire), false)), c.text);
        // Once UTF-8 is accepted, "&" is an ordinary character, and decoding would change names
        // that really contain such a run.
        EXPECT_EQ(text_of(imap_mailbox_name_decode(str(c.wire), true)), c.wire) << "UTF8=ACCEPT: as sent";
    }
    struct Bad {
        const char* note;
        // Example for the bit rules: "Jjo" is 18 bits, one 16-bit unit (U+263A) and two zero bits.
        // "Jjp" leaves the bits 01 over, and "Jj" has 12 bits, too few for a unit. "&AGE-" spells
        // the letter "a", which has to be written as itself; accepting it would give one folder
        // two names.
        std::string wire;
    } invalid[] = {
        {"RFC 3501: no shift back to ASCII", "&Jjo!"},
        {"RFC 3501: a superfluous shift", "&U,BTFw-&ZeVnLIqe-"},
        {"a run never closed", "&ZeVnLIqe"},
        {"printable ASCII written in base64", "&AGE-"},
        {"a raw 8-bit byte", "Entw\xc3\xbcrfe"},
        {"a raw control character", "a\tb"},
        {"bits that make no whole unit", "&Jj-"},
        {"left-over bits that are not zero", "&Jjp-"},
        {"a high surrogate alone", "&2D0-"},
        {"a low surrogate alone", "&3gA-"},
        {"a letter outside modified base64", "&Jj/-"},
        {"one letter: no whole unit", "x&A-"},
    };
    for (const Bad& b : invalid) {
        SCOPED_TRACE(b.note);
        // Filled beforehand to show that a failed decode empties the output and doesn't leave old
        // text or half a name in it.
        String out = str("left over");
        EXPECT_FALSE(imap_utf7_decode(str(b.wire), out));
        EXPECT_EQ(out.length, 0);
        EXPECT_EQ(text_of(imap_mailbox_name_decode(str(b.wire), false)), b.wire) << "shown as sent";
    }
    // A name in the ANSI code page (no valid UTF-8) is read as Windows-1252.
    String wire;
    // Byte 0x80 tells Windows-1252 from Latin-1: here it is the euro sign, U+20AC, which encodes
    // as "&IKw-", while in Latin-1 it would be a control character.
    EXPECT_TRUE(imap_utf7_encode(str("\x80 Entw\xfcrfe"), wire));
    EXPECT_EQ(text_of(wire), "&IKw- Entw&APw-rfe");
}

TEST(ImapSession, RefusedCopyLeavesTheMessageAlone)
{
    std::string seen;
    LoopbackPeer peer([&](int fd) {
        Wire w{fd, &seen};
        w.say(k_greeting);
        std::string c = w.line();
        // The code in brackets decides the result: TRYCREATE means that the target folder is
        // missing, while OVERQUOTA below is some other refusal and gives the general
        // MAIL_IMPROPER_RESPONSE.
        w.say(Wire::tag(c) + " NO [TRYCREATE] Mailbox doesn't exist: Gone\r\n");
        c = w.line();
        w.say(Wire::tag(c) + " NO [OVERQUOTA] Quota exceeded\r\n");
        w.finish();
    });
    Client client(peer);
    ASSERT_EQ(client.connected, MAIL_OK);
    EXPECT_EQ(client.session.message_move(1, str("Gone"), &client.transcript), MAIL_NO_SUCH_FOLDER);
    EXPECT_EQ(client.session.message_move(1, str("Full"), &client.transcript), MAIL_IMPROPER_RESPONSE);
    // A move is a COPY followed by marking the original as deleted. After a refused COPY the
    // second step would lose the message, so nothing may be marked, and logout has no reason to
    // send CLOSE.
    EXPECT_EQ(client.session.deleted_pending, 0);
    client.session.logout(nullptr);
    EXPECT_EQ(seen.find("STORE"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("CLOSE"), std::string::npos) << seen;
}

namespace {

// The message's bytes: lines that begin like the tagged answer, a line
// holding only ")", and a zero byte.
std::string tricky_body()
{
    std::string body = "Subject: tags\r\n\r\nA002 OK this line is part of the message\r\n)\r\n";
    // The length is needed because the text holds a zero byte: 4 + 1 + 4 + 2 = 11. Without it the
    // string would end after "zero".
    body += std::string("zero\0byte\r\n", 11);
    // Padded to at least 40000 bytes, so the literal can't arrive in one of the script's small
    // sends.
    while (body.size() < 40000)
        body += "A002 OK filler line to make the literal span many reads\r\n";
    return body;
}

} // namespace

TEST(ImapSession, FetchTrustsTheLiteralCountAcrossManyReads)
{
    const std::string body = tricky_body();
    std::string seen;
    LoopbackPeer peer([&](int fd) {
        Wire w{fd, &seen};
        w.say(k_greeting);
        std::string c = w.line(); // FETCH 1 RFC822
        const std::string t = Wire::tag(c);
        // The first FETCH line is about the same message but has no literal, as servers may send
        // flags at any time. The session must pass over it and take the size from the second.
        w.say("* 1 FETCH (FLAGS (\\Seen))\r\n* 1 FETCH (RFC822 {" + std::to_string(body.size()) + "}\r\n");
        // Pieces of 997 bytes don't line up with the lines, so reads can end in the middle of a
        // line or of a CR LF pair. Every tenth piece is followed by a short pause.
        for (size_t i = 0; i < body.size(); i += 997) {
            w.say(body.substr(i, 997));
            if (i % 9970 == 0)
                ::usleep(2000);
        }
        w.say(")\r\n" + t + " OK Fetch completed.\r\n");
        w.finish();
    });
    Client client(peer);
    ASSERT_EQ(client.connected, MAIL_OK);
    String message, response;
    EXPECT_EQ(client.session.message_retrieve(1, message, &response), MAIL_OK) << text_of(response);
    std::string expected = body;
    // The session hands a zero byte on as a space, one for one, so the length still equals the
    // announced size. The body holds a single zero byte, and one replacement is enough.
    expected[expected.find('\0')] = ' ';
    EXPECT_EQ(message.length, static_cast<int>(body.size()));
    // Compared inside EXPECT_TRUE so that a failure doesn't print both 40000-byte texts.
    EXPECT_TRUE(text_of(message) == expected);
    EXPECT_EQ(client.session.message_complete, 1);
    EXPECT_NE(text_of(response).find("A001 OK Fetch completed."), std::string::npos);
    // The conversation goes on in step.
    EXPECT_EQ(client.session.noop(), MAIL_OK);
}

TEST(ImapSession, LiteralThatClaimsMoreThanItSendsEndsEarlyAfterTheStall)
{
    std::string seen;
    LoopbackPeer peer([&](int fd) {
        Wire w{fd, &seen};
        w.say(k_greeting);
        std::string c = w.line();
        // The literal claims 5000 bytes, but 24 bytes of message, the 3 of the closing line and 26
        // of the tagged answer are all that comes: 53 in total. Going by the count alone, the
        // session would wait for 4947 more.
        w.say("* 1 FETCH (RFC822 {5000}\r\nSubject: short\r\n\r\nbody\r\n)\r\n" + Wire::tag(c) +
              " OK Fetch completed.\r\n");
        w.finish();
    });
    Client client(peer, 300);
    ASSERT_EQ(client.connected, MAIL_OK);
    String message, response;
    EXPECT_EQ(client.session.message_retrieve(1, message, &response), MAIL_OK) << text_of(response);
    // The ")" line and the tagged answer arrived inside the claimed literal, and both have to be
    // cut off from the message again.
    EXPECT_EQ(text_of(message), "Subject: short\r\n\r\nbody\r\n");
    EXPECT_EQ(client.session.message_complete, 1);
}

namespace {

// Waits up to 30 s for the client's next line, as a server waits for the
// next command; empty when none came.
std::string next_line_patiently(Wire& w)
{
    pollfd p{w.fd, POLLIN, 0};
    // A wait of its own, because line() gives up after 5 s without a byte. Once something has
    // come, line() reads the rest under its usual limit.
    if (::poll(&p, 1, 30000) != 1)
        return std::string();
    return w.line();
}

} // namespace

TEST(ImapSession, FetchEndsEarlyWithoutWaitingOutTheTimeOut)
{
    // The client's time-out is two minutes, as the receive worker's is; the
    // server waits half a minute for the next command and then hangs up, so
    // a client that waited out its time-out would find the line closed.
    // After the short answer the conversation goes on in step.
    struct Case {
        const char* note;
        std::string answer; // "T" stands for the FETCH command's tag
        std::string message;
    } cases[] = {
        {"the literal claims more and the tagged answer follows", "* 1 FETCH (RFC822 {5000}\r\nSubject: short\r\n\r\nbody\r\n)\r\nT OK Fetch completed.\r\n",
         "Subject: short\r\n\r\nbody\r\n"},
        {"without the closing parenthesis", "* 1 FETCH (RFC822 {900}\r\nSubject: x\r\n\r\nshort\r\nT OK done\r\n",
         "Subject: x\r\n\r\nshort\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        std::string seen;
        std::string after;
        LoopbackPeer peer([&](int fd) {
            Wire w{fd, &seen};
            w.say(k_greeting);
            const std::string fetch = w.line();
            std::string answer = c.answer;
            // Looks for "T " at the start of a line, so letters inside the answer stay as they
            // are. The loop ends because the inserted tag, such as A001, doesn't match the pattern
            // again.
            for (size_t at; (at = answer.find("\nT ")) != std::string::npos;)
                answer.replace(at + 1, 1, Wire::tag(fetch));
            w.say(answer);
            // Kept for the check at the end: it must hold the NOOP, which proves that the client
            // gave up on the literal within the server's 30 s.
            after = next_line_patiently(w);
            if (after.empty())
                return;
            w.say(Wire::tag(after) + " OK NOOP completed.\r\n");
            w.finish();
        });
        Client client(peer, 120000);
        ASSERT_EQ(client.connected, MAIL_OK);
        String message, response;
        EXPECT_EQ(client.session.message_retrieve(1, message, &response), MAIL_OK) << text_of(response);
        EXPECT_EQ(text_of(message), c.message);
        EXPECT_EQ(client.session.message_complete, 1);
        // Fails if bytes of the FETCH answer were left unread, since NOOP would then meet them in
        // place of its own answer.
        EXPECT_EQ(client.session.noop(), MAIL_OK);
        client.session.logout(nullptr);
        EXPECT_NE(after.find(" NOOP"), std::string::npos) << seen;
    }
}

TEST(ImapSession, ABodyLineShapedLikeTheTaggedAnswerDoesNotEndTheMessage)
{
    // The body holds the tagged answer as a line, a read ends right after
    // it and the server pauses briefly (far less than the time the client
    // gives a silent server) before it sends the rest.
    const std::string head = "Subject: tags\r\n\r\nA001 OK Fetch completed.\r\n";
    // Sent after the pause. If the session took the last line of the first part for the real end,
    // this text would be missing from the message and would stand in the way of the next command.
    const std::string tail = "the rest of the message\r\n";
    std::string seen;
    LoopbackPeer peer([&](int fd) {
        Wire w{fd, &seen};
        w.say(k_greeting);
        std::string c = w.line();
        // The size covers both parts, but just the first is sent. FETCH is the first command of
        // this session, so its tag is A001 and the line in the body is the same as the true tagged
        // answer to the last byte. What tells them apart is that more data follows.
        w.say("* 1 FETCH (RFC822 {" + std::to_string(head.size() + tail.size()) + "}\r\n" + head);
        ::usleep(200000);
        w.say(tail + ")\r\n" + Wire::tag(c) + " OK Fetch completed.\r\n");
        w.finish();
    });
    Client client(peer, 120000);
    ASSERT_EQ(client.connected, MAIL_OK);
    String message, response;
    EXPECT_EQ(client.session.message_retrieve(1, message, &response), MAIL_OK) << text_of(response);
    EXPECT_EQ(text_of(message), head + tail);
    EXPECT_EQ(client.session.message_complete, 1);
    EXPECT_EQ(client.session.noop(), MAIL_OK);
}

TEST(ImapSession, AMessageBufferReusedAcrossMessagesKeepsItsRoomAndOnlyTheNewText)
{
    // A large message, then a small one and a large one again into the same
    // String: each comes exactly, and the buffer is never cut down to a
    // smaller literal's size only to grow again for the next large one.
    const std::vector<std::string> bodies = {std::string(300000, 'a') + "\r\n", "small\r\n",
                                             std::string(200000, 'c') + "\r\n"};
    std::string seen;
    LoopbackPeer peer([&](int fd) {
        Wire w{fd, &seen};
        w.say(k_greeting);
        for (size_t i = 0; i < bodies.size(); ++i) {
            const std::string c = w.line();
            // The message number follows the loop, as the client asks for messages 1, 2 and 3 in
            // turn.
            w.say("* " + std::to_string(i + 1) + " FETCH (RFC822 {" + std::to_string(bodies[i].size()) + "}\r\n");
            for (size_t at = 0; at < bodies[i].size(); at += 7000)
                w.say(bodies[i].substr(at, 7000));
            w.say(")\r\n" + Wire::tag(c) + " OK Fetch completed.\r\n");
        }
        w.finish();
    });
    Client client(peer);
    ASSERT_EQ(client.connected, MAIL_OK);
    String message, response;
    int capacity = 0;
    for (size_t i = 0; i < bodies.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(client.session.message_retrieve(static_cast<int>(i + 1), message, &response), MAIL_OK)
            << text_of(response);
        EXPECT_TRUE(text_of(message) == bodies[i]);
        // The capacity may grow but not shrink from one message to the next. The small second
        // message is the case that matters: its text is 7 bytes long while the buffer keeps the
        // room of the 300002 before it.
        EXPECT_GE(message.capacity, capacity);
        capacity = message.capacity;
    }
    EXPECT_GE(capacity, static_cast<int>(bodies[0].size()));
    EXPECT_EQ(client.session.noop(), MAIL_OK);
}

TEST(ImapSession, AnEmptyMessageIsALiteralOfZeroBytes)
{
    // Dovecot's answer for a message file of 0 bytes, with other items
    // around the literal.
    struct Case {
        const char* note;
        // "T" at the start of a line stands for the FETCH command's tag. In the last row
        // RFC822.SIZE comes first, so a search for "RFC822" that takes the first hit would land on
        // the wrong item.
        std::string answer;
    } cases[] = {
        {"the literal alone", "* 1 FETCH (RFC822 {0}\r\n)\r\nT OK Fetch completed.\r\n"},
        {"with flags after it", "* 1 FETCH (RFC822 {0}\r\n FLAGS (\\Seen))\r\nT OK done\r\n"},
        {"with the size before it", "* 1 FETCH (RFC822.SIZE 0 RFC822 {0}\r\n)\r\nT OK done\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        std::string seen;
        LoopbackPeer peer([&](int fd) {
            Wire w{fd, &seen};
            w.say(k_greeting);
            const std::string fetch = w.line();
            std::string answer = c.answer;
            for (size_t at; (at = answer.find("\nT ")) != std::string::npos;)
                answer.replace(at + 1, 1, Wire::tag(fetch));
            w.say(answer);
            w.finish();
        });
        Client client(peer);
        ASSERT_EQ(client.connected, MAIL_OK);
        // Starts with old text, so an empty message must clear the String and not merely add
        // nothing to it.
        String message = str("left over"), response;
        EXPECT_EQ(client.session.message_retrieve(1, message, &response), MAIL_OK) << text_of(response);
        EXPECT_EQ(message.length, 0);
        // A length of 0 alone doesn't tell an empty message from a failed fetch; this flag does.
        EXPECT_EQ(client.session.message_complete, 1);
        EXPECT_EQ(client.session.noop(), MAIL_OK);
    }
}

TEST(ImapSession, HostileAnswersEndWithAnError)
{
    struct Case {
        const char* what;
        std::string answer; // after the FETCH command's tag is known: "T" stands for it
        // True lets the script return right after the answer; false keeps the line open, so that
        // the session has to end by its own limits or time-out.
        bool close;
        uint32_t expected;
    } cases[] = {
        {"disconnect in the middle of the literal", "* 1 FETCH (RFC822 {100000}\r\nSubject: cut\r\n\r\nhalf", true,
         MAIL_DATA_FETCH_FAILURE},
        {"literal that lies and no tagged answer", "* 1 FETCH (RFC822 {5000}\r\nSubject: x\r\n\r\nbody\r\n", false,
         MAIL_TIMEOUT},
        {"tagged answer before the FETCH line", "T NO Message gone\r\n", false, MAIL_IMPROPER_RESPONSE},
        {"no literal", "* 1 FETCH (RFC822 \"inline\")\r\nT OK done\r\n", false, MAIL_IMPROPER_RESPONSE},
        {"a size beyond memory", "* 1 FETCH (RFC822 {99999999999}\r\n", false, MAIL_OUT_OF_MEMORY},
        {"BYE before the answer", "* BYE Server shutting down\r\n", false, MAIL_SERVER_DISCONNECTED},
        {"an endless line", std::string(300000, 'x'), false, MAIL_IMPROPER_RESPONSE},
        {"untagged literal past the limit", "* 1 FETCH (BODY[] {900000}\r\n" + std::string(200000, 'y'), false,
         MAIL_IMPROPER_RESPONSE},
    };
    for (const Case& c : cases) {
        std::string seen;
        // Shared between the test and the script, which run at the same time, hence atomic.
        std::atomic<bool> done{false};
        LoopbackPeer peer([&](int fd) {
            Wire w{fd, &seen};
            w.say(k_greeting);
            const std::string cmd = w.line();
            std::string answer = c.answer;
            // The tag can stand at the very start of the answer or after a line feed, and the two
            // halves of the condition cover these cases. If the first finds nothing at position 0,
            // the second sets the position anew, and the replacement then starts one past the line
            // feed.
            for (size_t at; (at = answer.find("T ")) == 0 || (at = answer.find("\nT ")) != std::string::npos;)
                answer.replace(at == 0 ? 0 : at + 1, 1, Wire::tag(cmd));
            w.say(answer);
            if (!c.close) {
                // Hold the line open until the client gives up.
                pollfd p{fd, POLLIN, 0};
                // Looks at the flag every 50 ms. It also ends as soon as poll reports anything
                // else than a time-out, which includes the client closing its side.
                while (!done && ::poll(&p, 1, 50) == 0) {
                }
            }
        });
        Client client(peer, 400);
        // Lowered so that the two flooding rows exceed it: 300000 bytes without a line end and
        // 200000 bytes of an untagged literal. Both must be refused at the limit and not collected
        // until memory runs out.
        client.session.reply_limit = 65536;
        ASSERT_EQ(client.connected, MAIL_OK);
        String message, response;
        EXPECT_EQ(client.session.message_retrieve(1, message, &response), c.expected) << c.what;
        // A caller can tell from this flag that the text in the buffer, such as the half message
        // of the first row, is not the whole one.
        EXPECT_EQ(client.session.message_complete, 0) << c.what;
        // Set before the logout, as the script has no more answers to give and should stop holding
        // the line.
        done = true;
        client.session.logout(nullptr);
    }
}

TEST(ImapSession, ProgressCanStopADownload)
{
    const std::string body(200000, 'b');
    std::string seen;
    LoopbackPeer peer([&](int fd) {
        Wire w{fd, &seen};
        w.say(k_greeting);
        std::string c = w.line();
        w.say("* 1 FETCH (RFC822 {" + std::to_string(body.size()) + "}\r\n" + body + ")\r\n" + Wire::tag(c) +
              " OK done\r\n");
        w.finish();
    });
    Client client(peer);
    ASSERT_EQ(client.connected, MAIL_OK);
    int calls = 0;
    // The callback captures nothing and gets its counter through this pointer, which has to stay
    // valid until the download ends.
    client.session.progress_data = &calls;
    client.session.progress_callback = [](int64_t done, int64_t expected, int, void* data) {
        ++*static_cast<int*>(data);
        // Returning true asks the session to stop. The first call already has some bytes done and
        // the full size of 200000 as the expected total, so it stops there.
        return done > 0 && expected == 200000;
    };
    String message;
    EXPECT_EQ(client.session.message_retrieve(1, message, nullptr), MAIL_ABORTED);
    // After the request to stop, the callback must not be called again, even though the server
    // goes on sending.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(client.session.message_complete, 0);
}

TEST(ImapSession, SizeUidAndUnseenAnswers)
{
    std::string seen;
    LoopbackPeer peer([&](int fd) {
        Wire w{fd, &seen};
        w.say(k_greeting);
        std::string c = w.line();
        // The answer for message 12 comes first and contains the text "2 FETCH". A search that
        // doesn't compare the whole number would return 999 for message 2.
        w.say("* 12 FETCH (RFC822.SIZE 999)\r\n* 2 FETCH (RFC822.SIZE 4321)\r\n" + Wire::tag(c) + " OK done\r\n");
        c = w.line();
        w.say("* 2 FETCH (UID 77)\r\n" + Wire::tag(c) + " OK done\r\n");
        c = w.line();
        // An OK with a FETCH line that has no UID in it: the command succeeded, but there is no
        // UID to report, so the call returns false.
        w.say("* 3 FETCH (FLAGS ())\r\n" + Wire::tag(c) + " OK done\r\n");
        c = w.line();
        w.say("* STATUS \"INBOX\" (UNSEEN 4)\r\n" + Wire::tag(c) + " OK done\r\n");
        c = w.line();
        // A folder whose name looks like the answer: the count is the list's.
        w.say("* STATUS \"UNSEEN 9 (x\" (MESSAGES 12 UNSEEN 3)\r\n" + Wire::tag(c) + " OK done\r\n");
        c = w.line();
        w.say(Wire::tag(c) + " NO [NONEXISTENT] gone\r\n");
        w.finish();
    });
    Client client(peer);
    ASSERT_EQ(client.connected, MAIL_OK);
    EXPECT_EQ(client.session.message_size(2, nullptr), 4321);
    String uid;
    EXPECT_TRUE(client.session.message_uid(2, uid, nullptr));
    EXPECT_EQ(text_of(uid), "77");
    EXPECT_FALSE(client.session.message_uid(3, uid, nullptr));
    // unseen_status asks about the folder named here. Setting it directly saves a SELECT, for
    // which the script has no answer prepared.
    client.session.selected_folder = String::from_cstr("INBOX");
    int32_t unseen = -1;
    EXPECT_EQ(client.session.unseen_status(unseen), MAIL_OK);
    EXPECT_EQ(unseen, 4);
    client.session.selected_folder = String::from_cstr("UNSEEN 9 (x");
    EXPECT_EQ(client.session.unseen_status(unseen), MAIL_OK);
    EXPECT_EQ(unseen, 3);
    // The same folder as before, but now the script refuses: a count that was read earlier must
    // not turn the NO into a success.
    EXPECT_EQ(client.session.unseen_status(unseen), MAIL_NO_SUCH_FOLDER);
    client.session.logout(nullptr);
    EXPECT_NE(seen.find("STATUS \"INBOX\" (UNSEEN)\r\n"), std::string::npos) << seen;
}

TEST(ImapSession, RefusedStarttlsSendsNoCredentialWhenTlsIsRequired)
{
    // The same refusal of STARTTLS in both modes: Required has to end there, Optional goes on.
    for (uint32_t mode : {uint32_t(TLS_MODE_REQUIRED), uint32_t(TLS_MODE_OPTIONAL)}) {
        std::string seen;
        LoopbackPeer peer([&](int fd) {
            Wire w{fd, &seen};
            w.say(k_greeting);
            std::string c = w.line(); // STARTTLS
            w.say(Wire::tag(c) + " BAD TLS not available\r\n");
            c = w.line(); // CAPABILITY (Optional only)
            // In Required mode the client closes after the refusal, so no further line comes and
            // the script ends here.
            if (c.empty())
                return;
            w.say("* CAPABILITY IMAP4rev1 AUTH=CRAM-MD5\r\n" + Wire::tag(c) + " OK done\r\n");
            c = w.line(); // AUTHENTICATE CRAM-MD5
            w.say("+ PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+\r\n");
            // The client's reply is read but not stored, because the OK that follows must carry
            // the tag of the AUTHENTICATE command, still held in c.
            w.line();
            w.say(Wire::tag(c) + " OK Logged in\r\n");
            w.finish();
        });
        IMAP_SSL_Session session;
        // A server on the plain port: STARTTLS at once, in either mode.
        session.plain_port = peer.port();
        session.socket.remote_port = peer.port();
        session.socket.timeout_ms = 2000;
        session.tls_mode = mode;
        String transcript;
        const uint32_t r = session.connect(IP_Address(127, 0, 0, 1), str("tim"), str("tanstaaftanstaaf"),
                                           &transcript, "localhost");
        const uint32_t method = session.auth_method;
        session.logout(nullptr);
        if (mode == TLS_MODE_REQUIRED) {
            EXPECT_EQ(r, MAIL_TLS_FAILED);
            // Both ways of logging in are ruled out, since either would send credentials over a
            // connection that was required to be encrypted.
            EXPECT_EQ(seen.find("LOGIN"), std::string::npos) << seen;
            EXPECT_EQ(seen.find("AUTHENTICATE"), std::string::npos) << seen;
        } else {
            // Optional goes on in plain text, and there the offered
            // challenge-response login comes before LOGIN.
            EXPECT_EQ(r, MAIL_OK) << text_of(transcript);
            EXPECT_EQ(method, uint32_t(AUTH_METHOD_CRAM_MD5));
            EXPECT_EQ(seen.find("LOGIN"), std::string::npos) << seen;
            // RFC 2195's example answer.
            EXPECT_NE(seen.find("dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw\r\n"), std::string::npos) << seen;
        }
    }
}

TEST(ImapSession, LoginDisabledAndSecureOnlyNeverSendThePassword)
{
    // Pass 0 meets a server that forbids LOGIN with LOGINDISABLED; pass 1 sets secure_only against
    // a server that offers just AUTH=PLAIN. The results differ, MAIL_LOGIN_REJECTED and
    // MAIL_NO_SECURE_AUTH, so a caller can tell the server's rule from its own setting.
    for (int secure_only = 0; secure_only < 2; secure_only++) {
        std::string seen;
        LoopbackPeer peer([&](int fd) {
            Wire w{fd, &seen};
            w.say(k_greeting);
            std::string c = w.line();
            // The first piece is made a std::string because two C strings can't be joined with
            // "+".
            w.say(std::string("* CAPABILITY IMAP4rev1") + (secure_only ? " AUTH=PLAIN" : " LOGINDISABLED") +
                  "\r\n" + Wire::tag(c) + " OK done\r\n");
            w.finish();
        });
        IMAP_SSL_Session session;
        session.socket.remote_port = peer.port();
        session.socket.timeout_ms = 2000;
        session.secure_only = static_cast<uint8_t>(secure_only);
        String transcript;
        EXPECT_EQ(session.connect(IP_Address(127, 0, 0, 1), str("bob"), str("pw"), &transcript, "localhost"),
                  secure_only ? MAIL_NO_SECURE_AUTH : MAIL_LOGIN_REJECTED);
        session.logout(nullptr);
        // Searches for LOGIN with the opening quote of its first argument, the form in which the
        // session sends user name and password.
        EXPECT_EQ(seen.find("LOGIN \""), std::string::npos) << seen;
    }
}
