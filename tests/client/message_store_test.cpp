// The message store of one folder, headless: file numbering across the two
// extensions, the summary record filled from a message (text limits, the To
// brackets, the S/MIME parts, the date fallbacks), the summaries file (its
// record count, its version, damaged files), the remembering reload, the
// rebuild that keeps files it cannot read, and the folder queue's drain,
// which keeps a message it could not write. Summaries files that name
// files outside their folder (a restored or imported folder) are rebuilt,
// and no removal or shred reaches outside the folder.

#include "client/store/message_store.h"

#include "client/email_client.h"
#include "client/mailbox.h"

#include "tests/client/support/client_world.h"
#include "tests/support/time_zone_keeper.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using client_test::ClientWorld;

namespace {

String s8(const std::string& s) { return String::from_cstr(s.c_str()); }
std::string str(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }

std::u16string u16(const String& w) { return std::u16string(w.data_w() ? w.data_w() : u"", static_cast<size_t>(w.length / 2)); }

void write_file(const std::string& path, const std::string& data)
{
    std::ofstream out(path, std::ios::binary);
    out << data;
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::string message(const std::string& headers, const std::string& body = "Body\r\n")
{
    return headers + "\r\n" + body;
}

EmailSummary filled(const std::string& text)
{
    EmailSummary s;
    s.fill(s8(text));
    return s;
}

class StoreTest : public ::testing::Test {
protected:
    ClientWorld world;
    Mailbox box;
    MessageStore store;
    std::string dir;

    void SetUp() override
    {
        ASSERT_TRUE(box.mailbox_state_set(MAILBOX_IDLE));
        dir = world.root + "/Inbox";
        store.folder = s8(dir);
        store.mailbox = &box;
        email_client().running = 1;
    }
    void TearDown() override { email_client().running = 0; }

    int add(const std::string& text, uint32_t flags = 0, uint8_t colour = 0)
    {
        String t = s8(text);
        return store.message_add(t, flags, nullptr, nullptr, colour);
    }
    std::string summaries() { return read_file(dir + "/email summaries.dat"); }
};

TEST_F(StoreTest, UncheckedAndStoredFilesShareOneNumberSpace)
{
    ::mkdir(dir.c_str(), 0700);
    write_file(dir + "/EM000007.EML.UNC", message("Subject: waiting\r\n"));
    store.next_message = 7;
    String path;
    String text = s8(message("Subject: new\r\n"));
    ASSERT_EQ(store.message_file_write(text, false, &path), STORE_OK);
    EXPECT_EQ(str(path), dir + "/EM000008.eml");
    EXPECT_EQ(store.next_message, 9);
    EXPECT_EQ(str(store.message_file_name(42, true)), "EM000042.EML.UNC");
    EXPECT_EQ(str(store.message_file_name(1234567, false)), "EM1234567.eml");
}

TEST_F(StoreTest, TextFieldsKeepTheirLimitsWithAnEllipsis)
{
    struct Row {
        const char* note;
        const char* header;
        int length;
        int units; // what the field keeps
        bool ellipsis;
    } rows[] = {
        {"From of 69 units is whole", "From", 69, 69, false},
        {"From of 70 units is cut to 66 and ...", "From", 70, 69, true},
        {"To of 59 units is whole", "To", 59, 59, false},
        {"To of 60 units is cut", "To", 60, 59, true},
        {"Subject of 63 units is whole", "Subject", 63, 63, false},
        {"Subject of 64 units is cut", "Subject", 64, 63, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        const std::string value(static_cast<size_t>(r.length), 'x');
        const EmailSummary s = filled(message(std::string(r.header) + ": " + value + "\r\n"));
        const String field = std::string(r.header) == "From" ? s.from_text()
                             : std::string(r.header) == "To" ? s.to_text()
                                                               : s.subject_text();
        const std::u16string got = u16(field);
        ASSERT_EQ(static_cast<int>(got.size()), r.units);
        if (r.ellipsis)
            EXPECT_EQ(got, std::u16string(static_cast<size_t>(r.units - 3), u'x') + u"...");
        else
            EXPECT_EQ(got, std::u16string(static_cast<size_t>(r.units), u'x'));
    }
}

TEST_F(StoreTest, ToLosesTheBracketsOfASingleAddressOnly)
{
    EXPECT_EQ(u16(filled(message("To: <a@example.test>\r\n")).to_text()), u"a@example.test");
    EXPECT_EQ(u16(filled(message("To: <a@example.test>, <b@example.test>\r\n")).to_text()),
              u"<a@example.test>, <b@example.test>");
    EXPECT_EQ(u16(filled(message("To: Ann <a@example.test>\r\n")).to_text()), u"Ann <a@example.test>");
    EXPECT_EQ(u16(filled(message("Subject: =?utf-8?B?w6TDtsO8?=\r\n")).subject_text()), u"\u00e4\u00f6\u00fc");
}

std::string multipart(const std::vector<std::string>& names)
{
    std::string m = "Subject: parts\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                    "--b\r\nContent-Type: text/plain\r\n\r\ntext\r\n";
    for (const std::string& n : names)
        m += "--b\r\nContent-Type: application/octet-stream; name=\"" + n +
             "\"\r\nContent-Disposition: attachment; filename=\"" + n + "\"\r\n\r\nAAAA\r\n";
    return m + "--b--\r\n";
}

TEST_F(StoreTest, SmimePartsAreNoAttachment)
{
    struct Row {
        const char* note;
        std::vector<std::string> names;
        bool attachment;
    } rows[] = {
        {"no parts", {}, false},
        {"a signature", {"smime.p7s"}, false},
        {"an envelope in capitals", {"SMIME.P7M"}, false},
        {"both", {"smime.p7s", "Smime.P7m"}, false},
        {"a real file", {"report.pdf"}, true},
        {"a signature and a real file", {"smime.p7s", "report.pdf"}, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        EXPECT_EQ((filled(multipart(r.names)).flags & SUMMARY_ATTACHMENT) != 0, r.attachment);
    }
}

// A packed date as "2026-12-02 11:00:00", "none" without one.
std::string packed_text(const PackedDateTime& d)
{
    if (d.date.month == 0)
        return "none";
    char out[40];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d", d.date.year, d.date.month, d.date.day, d.time.hour,
                  d.time.minute, d.time.second);
    return out;
}

// The local time now by the C library, whole seconds.
PackedDateTime local_now()
{
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    (void)localtime_r(&now, &t);
    PackedDateTime d;
    d.date.year = static_cast<int16_t>(t.tm_year + 1900);
    d.date.month = static_cast<uint8_t>(t.tm_mon + 1);
    d.date.day = static_cast<uint8_t>(t.tm_mday);
    d.time.hour = static_cast<uint8_t>(t.tm_hour);
    d.time.minute = static_cast<uint8_t>(t.tm_min);
    d.time.second = static_cast<uint8_t>(t.tm_sec > 59 ? 59 : t.tm_sec);
    return d;
}

// The summary keeps both dates in local time (the message fields read a
// mail date with the parser's mode 0), and an
// undated message stored gets the local time now: each row names its zone,
// UTC, Pacific/Chatham (+13:45 in December) and America/New_York (-5:00).
TEST_F(StoreTest, ReceivedDateFallbacks)
{
    const std::string date = "Date: Tue, 01 Dec 2026 10:00:00 +0000\r\n";
    const std::string received = "Received: from a by b; Wed, 02 Dec 2026 11:00:00 +0000\r\n";
    const std::string downloaded = "X-Date-Downloaded: Thu, 03 Dec 2026 12:00:00 +0000\r\n";
    // Written in New York's own zone: 04:30 on the 3rd in UTC.
    const std::string received_west = "Received: from a by b; Wed, 02 Dec 2026 23:30:00 -0500\r\n";
    struct Row {
        const char* note;
        std::string headers;
    };
    constexpr size_t k_rows = 7;
    const Row rows[k_rows] = {
        {"Received wins", received + downloaded + date},
        {"Date before X-Date-Downloaded without Received", downloaded + date},
        {"X-Date-Downloaded alone gives both", downloaded},
        {"Date alone gives both", date},
        {"Received alone gives both", received},
        {"Received written in another zone", received_west + date},
        {"no date at all", "Subject: none\r\n"},
    };
    struct Zone {
        const char* name;
        const char* dates[k_rows][2]; // received, sent
    };
    const Zone zones[] = {
        {"UTC",
         {{"2026-12-02 11:00:00", "2026-12-01 10:00:00"},
          {"2026-12-01 10:00:00", "2026-12-01 10:00:00"},
          {"2026-12-03 12:00:00", "2026-12-03 12:00:00"},
          {"2026-12-01 10:00:00", "2026-12-01 10:00:00"},
          {"2026-12-02 11:00:00", "2026-12-02 11:00:00"},
          {"2026-12-03 04:30:00", "2026-12-01 10:00:00"},
          {"none", "none"}}},
        {"Pacific/Chatham",
         {{"2026-12-03 00:45:00", "2026-12-01 23:45:00"},
          {"2026-12-01 23:45:00", "2026-12-01 23:45:00"},
          {"2026-12-04 01:45:00", "2026-12-04 01:45:00"},
          {"2026-12-01 23:45:00", "2026-12-01 23:45:00"},
          {"2026-12-03 00:45:00", "2026-12-03 00:45:00"},
          {"2026-12-03 18:15:00", "2026-12-01 23:45:00"},
          {"none", "none"}}},
        {"America/New_York",
         {{"2026-12-02 06:00:00", "2026-12-01 05:00:00"},
          {"2026-12-01 05:00:00", "2026-12-01 05:00:00"},
          {"2026-12-03 07:00:00", "2026-12-03 07:00:00"},
          {"2026-12-01 05:00:00", "2026-12-01 05:00:00"},
          {"2026-12-02 06:00:00", "2026-12-02 06:00:00"},
          {"2026-12-02 23:30:00", "2026-12-01 05:00:00"},
          {"none", "none"}}},
    };
    std::string skipped;
    for (const Zone& z : zones) {
        SCOPED_TRACE(z.name);
        if (!test_support::TimeZoneKeeper::installed(z.name)) {
            skipped += std::string(" the zone ") + z.name + " is not installed;";
            continue;
        }
        test_support::TimeZoneKeeper zone;
        zone.set(z.name);
        for (size_t i = 0; i < k_rows; ++i) {
            SCOPED_TRACE(rows[i].note);
            const EmailSummary s = filled(message(rows[i].headers));
            EXPECT_EQ(packed_text(s.received), z.dates[i][0]);
            EXPECT_EQ(packed_text(s.sent), z.dates[i][1]);
        }
        // Stored with no date: the local time it was stored.
        const PackedDateTime before = local_now();
        ASSERT_EQ(add(message("Subject: undated\r\n")), STORE_OK);
        const PackedDateTime after = local_now();
        const EmailSummary& stored = *store.summaries.at(store.summaries.count - 1);
        EXPECT_LE(before.compare(stored.received), 0) << packed_text(before) << " " << packed_text(stored.received);
        EXPECT_LE(stored.received.compare(after), 0) << packed_text(stored.received) << " " << packed_text(after);
        EXPECT_EQ(stored.sent.date.month, 0);
    }
    if (!skipped.empty())
        GTEST_SKIP() << "rows left out:" << skipped;
}

TEST_F(StoreTest, RecordBytesAreLittleEndianFieldByField)
{
    ASSERT_EQ(add(message("From: F\r\nTo: T\r\nSubject: S\r\nDate: Tue, 01 Dec 2026 10:00:00 +0000\r\n"),
                  SUMMARY_STARRED, 12),
              STORE_OK);
    const std::string file = summaries();
    ASSERT_EQ(file.size(), 2u + SUMMARY_BYTES);
    EXPECT_EQ(file.substr(0, 2), std::string("\x07\x00", 2));
    const std::string r = file.substr(2);
    EXPECT_EQ(static_cast<uint8_t>(r[0]), SUMMARY_STARRED);
    EXPECT_EQ(r.substr(24, 4), std::string("F\0\0\0", 4));
    EXPECT_EQ(r.substr(164, 4), std::string("T\0\0\0", 4));
    EXPECT_EQ(r.substr(284, 4), std::string("S\0\0\0", 4));
    EXPECT_EQ(r.substr(412, 13), std::string("EM000000.eml\0", 13));
    EXPECT_EQ(static_cast<uint8_t>(r[428]), 12);
    EXPECT_EQ(r.substr(16, 4), std::string("\xea\x07\x0c\x01", 4)); // 2026-12-01
}

TEST_F(StoreTest, ATrailingPartialRecordIsIgnored)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(add(message("Subject: m" + std::to_string(i) + "\r\n")), STORE_OK);
    std::string file = summaries();
    ASSERT_EQ(file.size(), 2u + 3 * SUMMARY_BYTES);
    write_file(dir + "/email summaries.dat", file + std::string(100, '\x5a'));
    // A file that is read, not rebuilt: mark the records so a rebuild would show.
    MessageStore again;
    again.folder = store.folder;
    again.mailbox = &box;
    EXPECT_FALSE(again.folder_refresh(false));
    ASSERT_EQ(again.summaries.count, 3);
    EXPECT_EQ(u16(again.summaries.at(2)->subject_text()), u"m2");
    EXPECT_EQ(summaries().size(), 2u + 3 * SUMMARY_BYTES + 100); // not rewritten
}

TEST_F(StoreTest, ALoadHoldsExactlyTheFilesRecordsWhateverTheListHeld)
{
    // The list is read over in place (not zeroed first): a load into a list
    // that already held records, fewer or more, or a block large enough to
    // be laid out differently, must leave nothing but the file's records.
    ASSERT_EQ(add(message("Subject: seed\r\n")), STORE_OK);
    std::string record = summaries().substr(2);
    ASSERT_EQ(record.size(), size_t{SUMMARY_BYTES});
    // Records that differ in every byte position's neighbourhood: the size
    // field numbers them and the spare bytes at 429 are not zero.
    auto file_of = [&](int n) {
        std::string f("\x07\x00", 2);
        for (int i = 0; i < n; ++i) {
            std::string r = record;
            for (int k = 0; k < 4; ++k)
                r[4 + k] = static_cast<char>((i + 1) >> (8 * k));
            r[429] = static_cast<char>(0xa0 + i % 16);
            f += r;
        }
        return f;
    };
    struct Row {
        const char* note;
        int records;
    } rows[] = {
        {"three into an empty list", 3},
        {"one into a list of three", 1},
        {"five into a list of one", 5},
        {"none into a list of five", 0},
        {"12,000 (a block of over 5 MB)", 12000},
        {"two after the large one", 2},
        {"12,000 again into a list of two", 12000},
    };
    MessageStore again;
    again.folder = store.folder;
    again.mailbox = &box;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        const std::string file = file_of(r.records);
        write_file(dir + "/email summaries.dat", file);
        EXPECT_FALSE(again.folder_refresh(false));
        ASSERT_EQ(again.summaries.count, r.records);
        for (int i = 0; i < r.records; ++i) {
            uint8_t bytes[SUMMARY_BYTES];
            again.summaries.at(i)->to_bytes(bytes);
            if (std::string(reinterpret_cast<const char*>(bytes), SUMMARY_BYTES - 3) !=
                file.substr(2 + size_t{SUMMARY_BYTES} * i, SUMMARY_BYTES - 3)) {
                ADD_FAILURE() << "record " << i << " differs from the file's";
                break;
            }
        }
        EXPECT_EQ(summaries(), file); // read, not rebuilt
    }
}

TEST_F(StoreTest, DamagedSummariesFilesAreRebuilt)
{
    ASSERT_EQ(add(message("Subject: one\r\n")), STORE_OK);
    ASSERT_EQ(add(message("Subject: two\r\n")), STORE_OK);
    const std::string good = summaries();
    struct Row {
        const char* note;
        std::string bytes;
    } rows[] = {
        {"version 6", std::string("\x06\x00", 2) + good.substr(2)},
        {"truncated to one byte", good.substr(0, 1)},
        {"empty", ""},
        {"garbage", std::string(5000, '\xff')},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        write_file(dir + "/email summaries.dat", r.bytes);
        MessageStore again;
        again.folder = store.folder;
        again.mailbox = &box;
        EXPECT_FALSE(again.folder_refresh(false));
        ASSERT_EQ(again.summaries.count, 2);
        // A rebuild marks every message read, and the file is version 7 again.
        EXPECT_TRUE(again.summaries.at(0)->flags & SUMMARY_READ);
        const std::string file = summaries();
        ASSERT_EQ(file.size(), 2u + 2 * SUMMARY_BYTES);
        EXPECT_EQ(file.substr(0, 2), std::string("\x07\x00", 2));
    }
}

TEST_F(StoreTest, RememberingReloadKeepsTheUsersMarks)
{
    ASSERT_EQ(add(message("Subject: a\r\n")), STORE_OK);
    ASSERT_EQ(add(message("Subject: b\r\n")), STORE_OK);
    ASSERT_EQ(add(message("Subject: c\r\n")), STORE_OK);
    // a: replied and starred, unread; b: read, red; c is deleted behind the store's back.
    store.summaries.at(0)->flags = SUMMARY_REPLIED | SUMMARY_STARRED;
    store.summaries.at(1)->flags = SUMMARY_READ | SUMMARY_SELECTED;
    store.summaries.at(1)->colour = 4;
    ASSERT_EQ(std::remove((dir + "/EM000002.eml").c_str()), 0);
    write_file(dir + "/EM000009.eml", message("Subject: new\r\n"));
    int32_t found = 0;
    EXPECT_FALSE(store.populate(true, &found));
    ASSERT_EQ(store.summaries.count, 3);
    EXPECT_EQ(found, 0);
    for (int i = 0; i < store.summaries.count; ++i) {
        const EmailSummary& s = *store.summaries.at(i);
        const std::string name = str(s.file_name_text());
        SCOPED_TRACE(name);
        if (name == "EM000000.eml") {
            EXPECT_EQ(s.flags & (SUMMARY_READ | SUMMARY_REPLIED | SUMMARY_STARRED), SUMMARY_REPLIED | SUMMARY_STARRED);
        } else if (name == "EM000001.eml") {
            EXPECT_EQ(s.flags & (SUMMARY_READ | SUMMARY_REPLIED | SUMMARY_STARRED), SUMMARY_READ);
            EXPECT_EQ(s.flags & SUMMARY_SELECTED, 0u); // not a remembered bit
            EXPECT_EQ(s.colour, 4);
        } else {
            EXPECT_EQ(name, "EM000009.eml");
            EXPECT_EQ(s.flags, SUMMARY_READ);
            EXPECT_EQ(s.colour, 0);
        }
    }
}

TEST_F(StoreTest, FlagUpdatesWriteTheFlagWordOnly)
{
    ASSERT_EQ(add(message("Subject: a\r\n")), STORE_OK);
    ASSERT_EQ(add(message("Subject: b\r\n")), STORE_OK);
    const std::string before = summaries();
    store.summary_flags_update(1, SUMMARY_STARRED | SUMMARY_READ, true);
    std::string after = summaries();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(static_cast<uint8_t>(after[2 + SUMMARY_BYTES]), SUMMARY_STARRED | SUMMARY_READ);
    after[2 + SUMMARY_BYTES] = before[2 + SUMMARY_BYTES];
    EXPECT_EQ(after, before);
    store.summary_flags_update(1, SUMMARY_READ, false);
    EXPECT_EQ(static_cast<uint8_t>(summaries()[2 + SUMMARY_BYTES]), SUMMARY_STARRED);
    store.summary_flags_update(2, SUMMARY_READ, true); // past the end: nothing
    EXPECT_EQ(summaries().size(), before.size());
}

TEST_F(StoreTest, RebuildDeletesOnlyEmptyFilesAndNamesTheUnreadable)
{
    ::mkdir(dir.c_str(), 0700);
    write_file(dir + "/EM000001.eml", message("Subject: fine\r\n"));
    write_file(dir + "/EM000002.eml", "");
    // An encrypted file that does not decrypt (a lost key, a damaged file).
    write_file(dir + "/EM000003.eml", std::string("\x6e\xad\x02\xf3\x0c\x00\x00\x00\x02\x00\x00\x00", 12) +
                                          std::string(64, '\x11'));
    write_file(dir + "/EM000004.EML.UNC", message("Subject: unchecked\r\n"));
    EXPECT_FALSE(store.folder_refresh(true));
    ASSERT_EQ(store.summaries.count, 1);
    EXPECT_EQ(str(store.summaries.at(0)->file_name_text()), "EM000001.eml");
    EXPECT_FALSE(exists(dir + "/EM000002.eml"));
    EXPECT_TRUE(exists(dir + "/EM000003.eml"));
    EXPECT_TRUE(exists(dir + "/EM000004.EML.UNC"));
    EXPECT_NE(str(store.error_text).find("EM000003.eml"), std::string::npos) << str(store.error_text);
}

TEST_F(StoreTest, HeaderCheckAndMissingMailbox)
{
    struct Row {
        const char* note;
        std::string text;
        int result;
    } rows[] = {
        {"a header line", "Subject: x\r\n\r\nbody", STORE_OK},
        {"an empty name before the colon", ": odd\r\n\r\n", STORE_OK},
        {"a blank in the name", "Not a header: x\r\n", STORE_NOT_A_MESSAGE},
        {"no colon on the first line", "hello\r\nSubject: x\r\n", STORE_NOT_A_MESSAGE},
        {"empty", "", STORE_NOT_A_MESSAGE},
        {"binary", std::string("\x89PNG\r\n\x1a\n", 8), STORE_NOT_A_MESSAGE},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        EXPECT_EQ(add(r.text, STORE_CHECK_HEADER), r.result);
    }
    MessageStore orphan;
    orphan.folder = store.folder;
    String text = s8(message("Subject: x\r\n"));
    EXPECT_EQ(orphan.message_add(text, 0, nullptr, nullptr, 0), STORE_NO_MAILBOX);
}

TEST_F(StoreTest, DrainStoresPostedMessagesAndRemovesByName)
{
    String a = s8("no header line at all");
    store.message_post(a, true, 3);
    EXPECT_EQ(a.length, 0);
    String b = s8(message("Subject: b\r\n"));
    store.message_post(b, false, 0);
    store.queue_process();
    ASSERT_EQ(store.summaries.count, 2);
    EXPECT_EQ(store.summaries.at(0)->flags & SUMMARY_READ, SUMMARY_READ);
    EXPECT_EQ(store.summaries.at(0)->colour, 3);
    EXPECT_EQ(store.summaries.at(1)->flags & SUMMARY_READ, 0u);
    EXPECT_EQ(box.mailbox_state(), MAILBOX_IDLE);

    store.message_remove_post(s8("em000000.EML"));
    store.message_remove_post(s8("EM999999.eml")); // no such message: nothing
    store.queue_process();
    ASSERT_EQ(store.summaries.count, 1);
    EXPECT_FALSE(exists(dir + "/EM000000.eml"));
    EXPECT_EQ(summaries().size(), 2u + SUMMARY_BYTES);
}

TEST_F(StoreTest, DrainWaitsForABusyMailboxAndKeepsALockedOneLocked)
{
    String a = s8(message("Subject: a\r\n"));
    store.message_post(a, false, 0);
    ASSERT_TRUE(box.mailbox_state_set(MAILBOX_BUSY));
    store.queue_process();
    EXPECT_EQ(store.summaries.count, 0);
    ASSERT_TRUE(box.mailbox_state_set(MAILBOX_IDLE));
    ASSERT_TRUE(box.mailbox_state_set(MAILBOX_LOCKED));
    store.queue_process();
    EXPECT_EQ(store.summaries.count, 1);
    EXPECT_EQ(box.mailbox_state(), MAILBOX_LOCKED);
}

TEST_F(StoreTest, AFailingWriteKeepsTheMessageQueued)
{
    // The folder lies below a plain file: no directory, no message file.
    write_file(world.root + "/blocker", "x");
    store.folder = s8(world.root + "/blocker/Inbox");
    String a = s8(message("Subject: first\r\n"));
    String b = s8(message("Subject: second\r\n"));
    store.message_post(a, false, 0);
    store.message_post(b, false, 0);
    store.queue_process();
    EXPECT_EQ(store.summaries.count, 0);
    EXPECT_EQ(store.next_message, 0);
    EXPECT_NE(str(store.error_text).find("Failed to save email to file"), std::string::npos);
    EXPECT_EQ(box.mailbox_state(), MAILBOX_IDLE);
    // The next drain, once the folder can be written, stores both in order.
    store.folder = s8(dir);
    store.queue_process();
    ASSERT_EQ(store.summaries.count, 2);
    EXPECT_EQ(u16(store.summaries.at(0)->subject_text()), u"first");
    EXPECT_EQ(u16(store.summaries.at(1)->subject_text()), u"second");
}

TEST_F(StoreTest, EncryptedMailboxesWriteFilesTheStoreReadsBack)
{
    box.use_encryption = 1;
    ASSERT_EQ(add(message("Subject: secret\r\n")), STORE_OK);
    const std::string raw = read_file(dir + "/EM000000.eml");
    EXPECT_EQ(raw.find("secret"), std::string::npos);
    EXPECT_EQ(store.summaries.at(0)->size, message("Subject: secret\r\n").size());
    EXPECT_FALSE(store.folder_refresh(true));
    ASSERT_EQ(store.summaries.count, 1);
    EXPECT_EQ(u16(store.summaries.at(0)->subject_text()), u"secret");
}

// A record naming name, as a summaries file from outside may hold it.
EmailSummary named(const std::string& name, const std::string& subject = "s")
{
    EmailSummary s = filled(message("Subject: " + subject + "\r\n"));
    std::memset(s.file_name, 0, sizeof s.file_name);
    std::memcpy(s.file_name, name.data(), std::min(name.size(), sizeof s.file_name));
    return s;
}

std::string summaries_file_of(const std::vector<EmailSummary>& records)
{
    std::string f("\x07\x00", 2);
    for (const EmailSummary& r : records) {
        uint8_t b[SUMMARY_BYTES];
        r.to_bytes(b);
        f.append(reinterpret_cast<const char*>(b), SUMMARY_BYTES);
    }
    return f;
}

TEST(SummaryFilePath, JoinsOnlyPlainMessageFileNames)
{
    const String folder = s8("/data/Mail/Inbox");
    struct Row {
        const char* note;
        std::string name;
        const char* path; // "" when it names no file of the folder
    } rows[] = {
        {"the store's own name", "EM000042.eml", "/data/Mail/Inbox/EM000042.eml"},
        {"a number past six digits", "EM1234567.eml", "/data/Mail/Inbox/EM1234567.eml"},
        {"a file a rebuild found", "note.MSG", "/data/Mail/Inbox/note.MSG"},
        {"dots inside a name", "re..fwd.eml", "/data/Mail/Inbox/re..fwd.eml"},
        {"fifteen bytes", "abcdefghijk.eml", "/data/Mail/Inbox/abcdefghijk.eml"},
        {"up with a slash", "../victim.txt", ""},
        {"up with a backslash", "..\\victim.eml", ""},
        {"two up", "../../x.eml", ""},
        {"absolute", "/etc/x.eml", ""},
        {"down into a folder", "sub/EM000001.eml", ""},
        {"the parent itself", "..", ""},
        {"the folder itself", ".", ""},
        {"empty", "", ""},
        {"not a message file", "EM000042.txt", ""},
        {"the summaries file", "email summaries.dat", ""},
        {"a control byte", "a\x01.eml", ""},
        {"sixteen bytes, no end", "abcdefghijkl.eml", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        const EmailSummary s = named(r.name);
        EXPECT_EQ(str(summary_file_path(folder, s)), r.path);
        EXPECT_EQ(summary_file_name_valid(s), *r.path != 0);
    }
    EXPECT_EQ(str(summary_file_path(String(), named("EM000042.eml"))), "");
}

TEST_F(StoreTest, SummariesNamingFilesOutsideTheFolderAreRebuilt)
{
    // The folder two levels down, a victim beside it and one above that.
    const std::string top = world.root + "/top";
    const std::string near = top + "/victim.txt";
    const std::string far = world.root + "/victim.txt";
    dir = top + "/Inbox";
    store.folder = s8(dir);
    ASSERT_EQ(add(message("Subject: one\r\n")), STORE_OK);
    ASSERT_EQ(add(message("Subject: two\r\n")), STORE_OK);
    write_file(near, "near");
    write_file(far, "far");
    struct Row {
        const char* note;
        std::string name;
    } rows[] = {
        {"up with a slash", "../victim.txt"},
        {"up with a backslash", "..\\victim.txt"},
        {"two up", "../../victim.txt"},
        {"not the store's form", "victim.txt"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        write_file(dir + "/email summaries.dat",
                   summaries_file_of({named("EM000000.eml", "one"), named(r.name, "outside")}));
        MessageStore again;
        again.folder = store.folder;
        again.mailbox = &box;
        EXPECT_FALSE(again.folder_refresh(false));
        // Rebuilt from the folder's own files.
        ASSERT_EQ(again.summaries.count, 2);
        std::vector<std::string> names{str(again.summaries.at(0)->file_name_text()),
                                       str(again.summaries.at(1)->file_name_text())};
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"EM000000.eml", "EM000001.eml"}));
        EXPECT_EQ(summaries().size(), 2u + 2 * SUMMARY_BYTES);
        // A record naming the outside, however it came into the list,
        // removes nothing outside the folder, shredded or not.
        for (bool shred : {false, true}) {
            const EmailSummary outside = named(r.name);
            EXPECT_TRUE(again.message_file_remove(&outside, shred));
            again.summaries.add(outside);
            EXPECT_TRUE(again.message_remove_at(again.summaries.count - 1, shred));
        }
        EXPECT_EQ(read_file(near), "near");
        EXPECT_EQ(read_file(far), "far");
        EXPECT_EQ(again.summaries.count, 2);
    }
    // A good file of the folder's own names, a rebuild-found one among
    // them, reads as it stands.
    write_file(dir + "/note.msg", message("Subject: dropped in\r\n"));
    const std::string good =
        summaries_file_of({named("EM000000.eml", "one"), named("EM000001.eml", "two"), named("note.msg", "x")});
    write_file(dir + "/email summaries.dat", good);
    MessageStore again;
    again.folder = store.folder;
    again.mailbox = &box;
    EXPECT_FALSE(again.folder_refresh(false));
    ASSERT_EQ(again.summaries.count, 3);
    EXPECT_EQ(summaries(), good);
}

TEST_F(StoreTest, ShreddingALinkLeavesItsTarget)
{
    ::mkdir(dir.c_str(), 0700);
    const std::string target = world.root + "/victim.txt";
    write_file(target, "keep me");
    ASSERT_EQ(::symlink(target.c_str(), (dir + "/EM000005.eml").c_str()), 0);
    const EmailSummary link = named("EM000005.eml");
    EXPECT_TRUE(store.message_file_remove(&link, true));
    EXPECT_FALSE(exists(dir + "/EM000005.eml"));
    EXPECT_EQ(read_file(target), "keep me");
}

TEST_F(StoreTest, RebuildLeavesFilesNoSummaryCanName)
{
    ::mkdir(dir.c_str(), 0700);
    write_file(dir + "/EM000001.eml", message("Subject: fine\r\n"));
    // Cut to the record's 15 bytes, its name would be another file's.
    write_file(dir + "/a-very-long-name.eml", message("Subject: long\r\n"));
    EXPECT_FALSE(store.folder_refresh(true));
    ASSERT_EQ(store.summaries.count, 1);
    EXPECT_EQ(str(store.summaries.at(0)->file_name_text()), "EM000001.eml");
    EXPECT_TRUE(exists(dir + "/a-very-long-name.eml"));
    EXPECT_NE(str(store.error_text).find("a-very-long-name.eml"), std::string::npos) << str(store.error_text);
    // What it wrote loads again as it stands: no rebuild on every load.
    const std::string file = summaries();
    MessageStore again;
    again.folder = store.folder;
    again.mailbox = &box;
    write_file(dir + "/EM000002.eml", message("Subject: unlisted\r\n"));
    EXPECT_FALSE(again.folder_refresh(false));
    EXPECT_EQ(again.summaries.count, 1);
    EXPECT_EQ(summaries(), file);
}

} // namespace

namespace {

// A store for one message, as a worker filing into a folder makes it.
int add_unlisted(const std::string& folder, Mailbox& box, const std::string& text, uint32_t flags, uint8_t colour)
{
    MessageStore one;
    one.folder = String::from_cstr(folder.c_str());
    one.mailbox = &box;
    String t = String::from_cstr(text.c_str());
    return one.message_add_unlisted(t, flags, colour);
}

} // namespace

// Filing one message at a time without the list: each summary goes after
// the records already in the file, names its own new file and keeps the
// flags and colour it was given; a folder without a summaries file is
// listed from its files first, so none of them is lost from the list.
TEST_F(StoreTest, FilingWithoutTheListAppendsAfterTheFilesRecords)
{
    struct Case {
        const char* note;
        bool listed_first; // the folder's summaries file exists
    } cases[] = {{"summaries file present", true}, {"no summaries file yet", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        std::system(("rm -rf '" + dir + "'").c_str());
        store.summaries.clear();
        store.next_message = 0;
        ASSERT_EQ(add(message("Subject: one\r\n")), STORE_OK);
        ASSERT_EQ(add(message("Subject: two\r\n")), STORE_OK);
        if (!c.listed_first) {
            ASSERT_EQ(std::remove((dir + "/email summaries.dat").c_str()), 0);
        }
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(add_unlisted(dir, box, message("Subject: later " + std::to_string(i) + "\r\n"),
                                   i == 1 ? SUMMARY_READ : 0, static_cast<uint8_t>(i + 3)),
                      STORE_OK);
        EXPECT_EQ(summaries().size(), 2u + 5 * SUMMARY_BYTES);
        MessageStore again;
        again.folder = store.folder;
        again.mailbox = &box;
        EXPECT_FALSE(again.folder_refresh(false));
        ASSERT_EQ(again.summaries.count, 5);
        std::set<std::string> names;
        for (int i = 0; i < 5; ++i) {
            const EmailSummary& s = *again.summaries.at(i);
            names.insert(str(s.file_name_text()));
            EXPECT_TRUE(exists(dir + "/" + str(s.file_name_text()))) << i;
        }
        EXPECT_EQ(names.size(), 5u) << "every summary names a file of its own";
        for (int i = 0; i < 3; ++i) {
            const EmailSummary& s = *again.summaries.at(2 + i);
            EXPECT_EQ(u16(s.subject_text()), std::u16string(u"later ") + char16_t(u'0' + i));
            EXPECT_EQ(s.colour, i + 3);
            EXPECT_EQ((s.flags & SUMMARY_READ) != 0, i == 1);
        }
    }
}

// A store made for one message goes on numbering after the last file
// written into its folder, instead of probing from the first number (a gap
// left by a deleted message is not filled again); a folder emptied
// meanwhile starts from its store's first number again.
TEST_F(StoreTest, AFreshStoreGoesOnAfterTheLastFileWritten)
{
    ASSERT_EQ(add(message("Subject: one\r\n")), STORE_OK);
    ASSERT_EQ(add(message("Subject: two\r\n")), STORE_OK);
    ASSERT_EQ(add(message("Subject: three\r\n")), STORE_OK);
    ASSERT_EQ(std::remove((dir + "/EM000000.eml").c_str()), 0);
    {
        MessageStore one;
        one.folder = store.folder;
        one.mailbox = &box;
        String path;
        String text = s8(message("Subject: four\r\n"));
        ASSERT_EQ(one.message_file_write(text, false, &path), STORE_OK);
        EXPECT_EQ(str(path), dir + "/EM000003.eml");
    }
    std::system(("rm -rf '" + dir + "'").c_str());
    {
        MessageStore one;
        one.folder = store.folder;
        one.mailbox = &box;
        String path;
        String text = s8(message("Subject: five\r\n"));
        ASSERT_EQ(one.message_file_write(text, true, &path), STORE_OK);
        EXPECT_EQ(str(path), dir + "/EM000000.EML.UNC");
    }
}

// A batch written under reserved numbers: the numbering goes on after the
// highest number a file of either extension bears, a name already taken
// fails the write and leaves that file as it was, and the batch's summaries
// are listed after the records already there in one go, keeping the marks
// given; a folder without a summaries file is listed from its files first
// and the batch's files keep their marks there too.
TEST_F(StoreTest, ReservedNumbersAndBatchListing)
{
    for (const bool listed_first : {true, false}) {
        SCOPED_TRACE(listed_first ? "summaries file present" : "no summaries file yet");
        std::system(("rm -rf '" + dir + "'").c_str());
        store.summaries.clear();
        store.next_message = 0;
        ASSERT_EQ(add(message("Subject: first\r\n")), STORE_OK);
        write_file(dir + "/EM000041.EML.UNC", message("Subject: waiting\r\n"));
        write_file(dir + "/em000007.EML", message("Subject: lower case\r\n"));
        write_file(dir + "/EM12.eml.kxnew-0", "a leftover");
        if (!listed_first) {
            ASSERT_EQ(std::remove((dir + "/email summaries.dat").c_str()), 0);
        }
        MessageStore batch;
        batch.folder = store.folder;
        batch.mailbox = &box;
        ASSERT_EQ(batch.number_after_files(), 42);

        Vector<EmailSummary> records;
        for (int i = 0; i < 2; ++i) {
            EmailSummary s;
            String path;
            String t = s8(message("Subject: batch " + std::to_string(i) + "\r\n"));
            ASSERT_EQ(batch.message_file_put(t, 42 + i, i == 0 ? SUMMARY_READ : 0, static_cast<uint8_t>(5 + i), s,
                                             path),
                      STORE_OK);
            EXPECT_EQ(str(path), dir + "/EM0000" + std::to_string(42 + i) + ".eml");
            records.add(s);
        }
        EXPECT_EQ(batch.unsynced_count(), 2);
        EXPECT_TRUE(batch.files_sync());
        EXPECT_EQ(batch.unsynced_count(), 0);
        // Taken: the file there stays as it was.
        EmailSummary taken;
        String path;
        String t = s8(message("Subject: late\r\n"));
        EXPECT_EQ(batch.message_file_put(t, 0, 0, 0, taken, path), STORE_WRITE_FAILED);
        EXPECT_NE(read_file(dir + "/EM000000.eml").find("Subject: first"), std::string::npos);
        EXPECT_FALSE(exists(dir + "/EM000000.eml.kxnew-0"));

        EXPECT_TRUE(batch.summaries_append_unlisted(records));
        MessageStore again;
        again.folder = store.folder;
        again.mailbox = &box;
        EXPECT_FALSE(again.folder_refresh(false));
        // The first file, the lower-case one when rebuilt, and the batch.
        ASSERT_EQ(again.summaries.count, listed_first ? 3 : 4);
        const int b = again.summaries.count - 2;
        for (int i = 0; i < 2; ++i) {
            const int k = again.summary_find(s8("EM0000" + std::to_string(42 + i) + ".eml"));
            ASSERT_GE(k, 0);
            if (listed_first) {
                EXPECT_EQ(k, b + i) << "after the records already there";
            }
            const EmailSummary& s = *again.summaries.at(k);
            EXPECT_EQ(u16(s.subject_text()), std::u16string(u"batch ") + char16_t(u'0' + i));
            EXPECT_EQ(s.colour, 5 + i);
            EXPECT_EQ((s.flags & SUMMARY_READ) != 0, i == 0);
        }
    }
}

// Summaries posted whole are listed by the drain without the files being
// read again, each name once (a start-up may list the same file again), and
// written to the summaries file together with the other listings.
TEST_F(StoreTest, DrainListsPostedSummariesOnceEach)
{
    ASSERT_EQ(add(message("Subject: there\r\n")), STORE_OK);
    std::vector<EmailSummary> posted;
    for (int i = 1; i <= 3; ++i) {
        const std::string text = message("Subject: posted " + std::to_string(i) + "\r\n");
        write_file(dir + "/EM00000" + std::to_string(i) + ".eml", text);
        EmailSummary s = filled(text);
        s.file_name_set(s8(dir + "/EM00000" + std::to_string(i) + ".eml"));
        s.colour = static_cast<uint8_t>(i);
        posted.push_back(s);
    }
    store.message_listed_post(&posted[0], 1);
    store.message_list_post(s8("EM000002.eml"), true, 9);
    // Several in one job: one listed already, one naming no file of the folder.
    EmailSummary outside = posted[1];
    std::memset(outside.file_name, 0, sizeof outside.file_name);
    std::memcpy(outside.file_name, "..\\x.eml", 8);
    const EmailSummary several[] = {posted[2], posted[0], outside};
    store.message_listed_post(several, 3);
    store.queue_process();
    ASSERT_EQ(store.summaries.count, 4);
    EXPECT_EQ(str(store.summaries.at(1)->file_name_text()), "EM000001.eml");
    EXPECT_EQ(store.summaries.at(1)->colour, 1);
    EXPECT_EQ(store.summaries.at(2)->colour, 9);
    EXPECT_EQ(store.summaries.at(3)->colour, 3);
    EXPECT_EQ(summaries().size(), 2u + 4 * SUMMARY_BYTES);
    MessageStore again;
    again.folder = store.folder;
    again.mailbox = &box;
    EXPECT_FALSE(again.folder_refresh(false));
    ASSERT_EQ(again.summaries.count, 4);
    for (int i = 0; i < 4; ++i) {
        uint8_t loaded[SUMMARY_BYTES];
        uint8_t drained[SUMMARY_BYTES];
        again.summaries.at(i)->to_bytes(loaded);
        store.summaries.at(i)->to_bytes(drained);
        EXPECT_EQ(std::memcmp(loaded, drained, SUMMARY_BYTES), 0) << i;
    }
}
