// Filing messages into a pickup folder: the numbering kept in QMFW.INI,
// files of other writers skipped, the envelope lines, periods doubled at
// line starts, many workers never sharing a number.

#include "massmail_test_support.h"

#include "massmail/massmail_records.h"
#include "message/kx_email.h"
#include "system/config/kx_ini.h"
#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <dirent.h>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace massmail_test;
using test_world::read_all;
using test_world::write_file;

namespace {

std::string fresh_folder(const char* prefix) { return test_world::temp_folder(prefix); }

// Fills in one address each for To, Cc and Bcc but lists only the first as a recipient. The
// envelope test can therefore tell whether the X-Receiver lines come from the address fields or
// from the recipient list.
void message_fill(kx::Email& m, const char* body)
{
    m.from = mm_string("Sender <sender@example.test>");
    m.to = mm_string("First <first@example.test>");
    m.cc = mm_string("copy@example.test");
    m.bcc = mm_string("hidden@example.test");
    m.subject = mm_string("Filed message");
    m.text = mm_string(body);
    m.recipients.add(mm_string("First <first@example.test>"));
    // The missing folder test reads its error from the transcript, so it has to be on.
    m.transcript_on = true;
}

// Ties one operation, message and job together so that file_to_directory can be called without a
// queue or workers. The job points at its sibling members, so a Filing must stay where it was
// built; a copy's job would still point into the first object.
struct Filing {
    CountingOperation op;
    kx::Email message;
    EmailJob job;
    explicit Filing(const std::string& folder, const char* body = "Hello.\r\n")
    {
        op.write_to_directory = mm_string(folder);
        message_fill(message, body);
        job.operation = &op;
        job.email = &message;
    }
};

std::string ini_path(const std::string& folder) { return folder + "/QMFW.INI"; }

// The file as python3's email package reads it after the envelope lines.
std::string python_subject(const std::string& path)
{
    // The envelope lines are taken out before parsing, so the parser sees the message's own header
    // alone.
    const std::string command = "python3 -c \"import email,sys;"
                                "d=open(sys.argv[1],'rb').read().split(b'\\r\\n');"
                                "d=[l for l in d if not l.startswith((b'X-Sender:',b'X-Receiver:'))];"
                                "print(email.message_from_bytes(b'\\r\\n'.join(d))['Subject'])\" " +
                                path;
    FILE* p = popen(command.c_str(), "r");
    // An empty answer differs from the expected subject, so a command that cannot start still
    // fails the test.
    if (!p)
        return "";
    char buf[256] = {};
    // One read of at most 255 bytes is enough for the short subject; the buffer's last byte stays
    // zero.
    const size_t n = fread(buf, 1, sizeof buf - 1, p);
    pclose(p);
    std::string out(buf, n);
    // Python's print ends its line with a newline, which is not part of the subject.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

} // namespace

TEST(FolderDelivery, NumberedPastExistingFilesWithTheEnvelopeFirst)
{
    const std::string folder = fresh_folder("mm_pickup");
    write_file(folder + "/00000001.EML", "somebody else's\r\n");
    // NextFile names a number that is already taken. The filing has to step over it to 2, leave
    // the other writer's file as it was and store 3 for the next message.
    write_file(ini_path(folder), "[QMFW]\r\nNextFile=1\r\n");
    Filing f(folder);
    kx::String path;
    ASSERT_TRUE(f.job.file_to_directory("first@example.test", false, path));
    EXPECT_EQ(mm_text(path), folder + "/00000002.EML");
    EXPECT_EQ(kx::ini_read_int("QMFW", "NextFile", 0, ini_path(folder).c_str()), 3);
    EXPECT_EQ(read_all(folder + "/00000001.EML"), "somebody else's\r\n");
    const std::string text = read_all(folder + "/00000002.EML");
    // Searching from position 0 and expecting 0 checks that the file begins with these lines.
    // Display names are gone, and the receivers come in the order To, Cc, Bcc.
    EXPECT_EQ(text.rfind("X-Sender: <sender@example.test>\r\n"
                         "X-Receiver: <first@example.test>\r\n"
                         "X-Receiver: <copy@example.test>\r\n"
                         "X-Receiver: <hidden@example.test>\r\n",
                         0),
              0u)
        << text;
    EXPECT_EQ(python_subject(folder + "/00000002.EML"), "Filed message");
    EXPECT_EQ(f.message.recipient_flag_get(0), 1);
    // The count covers the whole file, envelope lines included.
    EXPECT_EQ(f.message.bytes_sent, text.size());
    EXPECT_NE(mm_text(f.message.log_line).find("FILING first@example.test:"), std::string::npos);
    // The recipients were not changed by the envelope lines.
    EXPECT_EQ(f.message.recipients.count, 1);

    // A test copy goes to its test addresses; no INI value means 1.
    const std::string other = fresh_folder("mm_pickup");
    Filing t(other);
    // The true passed below marks a test copy. Its envelope names this address alone, and the
    // message's own From header follows at once, so none of the To, Cc or Bcc addresses gets an
    // X-Receiver line.
    t.message.alt_recipients.add(mm_string("Tester <tester@example.test>"));
    ASSERT_TRUE(t.job.file_to_directory("tester@example.test", true, path));
    EXPECT_EQ(mm_text(path), other + "/00000001.EML");
    const std::string copy = read_all(other + "/00000001.EML");
    EXPECT_EQ(copy.rfind("X-Sender: <sender@example.test>\r\nX-Receiver: <tester@example.test>\r\nFrom", 0), 0u)
        << copy;
    EXPECT_EQ(mm_text(t.message.log_line).rfind("TEST FILING", 0), 0u);
}

TEST(FolderDelivery, CanonicalPeriodsAndNoEnvelope)
{
    const std::string folder = fresh_folder("mm_pickup");
    // Each key shows in the result: no X- lines, doubled periods, a closing line with a single
    // period, the extension "msg", and 7 padded to eight digits as 00000007.msg.
    write_file(ini_path(folder),
               "[QMFW]\r\nAddHeaders=0\r\nCanonPeriod=1\r\nAddPeriod=1\r\nExtension=msg\r\nNextFile=7\r\n");
    // Only a period at the start of a line is doubled: ".first" becomes "..first" and "." becomes
    // "..", while "middle . dot" stays. The last line has no line end of its own, so one must be
    // added before the closing period.
    Filing f(folder, ".first\r\nmiddle . dot\r\n.\r\nlast.");
    f.message.text_encoding = 2; // 8bit: the periods reach the file unchanged
    kx::String path;
    ASSERT_TRUE(f.job.file_to_directory("first@example.test", false, path));
    EXPECT_EQ(mm_text(path), folder + "/00000007.msg");
    const std::string text = read_all(mm_text(path));
    EXPECT_EQ(text.find("X-Sender"), std::string::npos);
    // Without the envelope the header has to start at the first byte, with either From or
    // Reply-To.
    EXPECT_NE(text.rfind("From: ", 0) == 0 || text.rfind("Reply-To", 0) == 0, false) << text.substr(0, 40);
    EXPECT_NE(text.find("\r\n..first\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nmiddle . dot\r\n..\r\nlast.\r\n.\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 3), ".\r\n");
    EXPECT_EQ(kx::ini_read_int("QMFW", "NextFile", 0, ini_path(folder).c_str()), 8);
}

TEST(FolderDelivery, MissingFolderFailsWithTheTranscript)
{
    const std::string folder = fresh_folder("mm_pickup") + "/absent";
    Filing f(folder);
    // The numbering is kept in a folder that does exist, so creating the message file is the step
    // that fails. The INI holds no number, hence 00000001 in the expected path.
    f.op.write_to_directory_ini = mm_string(fresh_folder("mm_pickup") + "/QMFW.INI");
    kx::String path;
    EXPECT_FALSE(f.job.file_to_directory("first@example.test", false, path));
    EXPECT_NE(mm_text(f.message.transcript).find("Failed to create file \"" + folder + "/00000001.EML\""),
              std::string::npos)
        << mm_text(f.message.transcript);
    // A failed filing leaves the recipient's flag at 0; the successful one above set it to 1.
    EXPECT_EQ(f.message.recipient_flag_get(0), 0);
}

TEST(FolderDelivery, EightWorkersNeverShareANumber)
{
    const std::string folder = fresh_folder("mm_pickup");
    constexpr int workers = 8, each = 200;
    // The workers share no operation, message or job, only the folder with its INI. Numbers must
    // stay apart even between separate operations.
    std::vector<std::unique_ptr<Filing>> filings;
    for (int w = 0; w < workers; ++w)
        filings.push_back(std::make_unique<Filing>(folder));
    std::vector<std::thread> threads;
    // Each thread writes only its own element, so the counts need no lock, and they are read after
    // the joins.
    std::vector<int> failures(workers, 0);
    for (int w = 0; w < workers; ++w) {
        // The worker number is captured by value because the loop goes on changing it; everything
        // else captured outlives the joins.
        threads.emplace_back([&, w] {
            Filing& f = *filings[size_t(w)];
            kx::String path;
            for (int i = 0; i < each; ++i) {
                if (!f.job.file_to_directory("first@example.test", false, path))
                    ++failures[size_t(w)];
            }
        });
    }
    for (auto& t : threads)
        t.join();
    for (int w = 0; w < workers; ++w)
        EXPECT_EQ(failures[size_t(w)], 0) << w;
    std::set<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            // Eight digits and ".EML" make 12 characters, which leaves out QMFW.INI and the
            // directory's dot entries.
            if (n.size() == 12 && n.substr(8) == ".EML")
                names.insert(n);
        }
        closedir(d);
    }
    // Two workers with the same number would leave fewer than 8 x 200 = 1600 names. The stored
    // next number must then be 1601, with no gaps.
    EXPECT_EQ(names.size(), size_t(workers * each));
    EXPECT_EQ(kx::ini_read_int("QMFW", "NextFile", 0, ini_path(folder).c_str()), workers * each + 1);
}
