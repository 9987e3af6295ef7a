// The MAPI layer over our mapi32.so: codes, loading, stores and folders of
// real Maildirs (python3's mailbox module and Dovecot's doveadm write them),
// message transfer, and the address book over vCard files.
#include "client/contacts/address_book.h"
#include "client/contacts/contact.h"
#include "client/contacts/contacts_system_import.h"
#include "client/mapi/mapi_session.h"
#include "core/text/kx_codepage.h"
#include "platform/mapi/pf_mapi.h"
#include "platform/mapi/pf_vcard.h"
#include "platform/ole/pf_com.h"
#include "system/shell/kx_shell_folders.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace ostrel;
using namespace kx;

namespace {

// Returns the raw status from system(), so callers should only test it for zero or nonzero.
int run(const std::string& command) { return std::system(command.c_str()); }

// A missing file reads as an empty string; the tests use this to try a message name in one folder
// and then in another.
std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Collects standard output only and drops the exit status. A command that cannot be started gives
// an empty string, so callers must compare against the text they expect.
std::string capture(const std::string& command)
{
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    char buffer[4096];
    size_t n;
    while (p && (n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    if (p)
        ::pclose(p);
    return out;
}

std::string str(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }

// The length of a wide String counts bytes, so it is halved to get the number of UTF-16 units that
// the conversion expects.
std::string utf8(const String& w)
{
    String out;
    (void)wide_to_multibyte(w.data_w(), w.length / 2, out, CP_UTF8_CODEPAGE, nullptr, 0);
    return str(out);
}

String cstr(const std::string& s)
{
    String out;
    out.set(s.data(), static_cast<int>(s.size()));
    return out;
}

// Builds a small mail world for a test in its own temporary folder: a Maildir tree written by
// Python, an empty cards folder and a profile file that points at both. The tests then add cards
// or replace the profile as they need.
class MapiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char t[] = "/tmp/ostrel-mapi-XXXXXX";
        ASSERT_NE(::mkdtemp(t), nullptr);
        dir = t;
        // The library name is a process-wide setting that one test changes, so it is set anew
        // before each test.
        mapi_library_name_set("mapi32.dll");
        (void)pf_ole_initialize(); // as the framework's start does: the converter is a COM class
        // Makes the test's folder the user folder, which is where the profile file written below
        // is looked up.
        framework_user_folder_set(cstr(dir));
        // python3's mailbox module makes the Maildir++ tree and its messages.
        const std::string script = "import mailbox,sys\n"
                                   "md=mailbox.Maildir(sys.argv[1]+'/Maildir',create=True)\n"
                                   "def msg(s): return ('From: a@example.org\\nTo: b@example.org\\nSubject: '+s+'\\n\\nBody of '+s+'\\n').encode()\n"
                                   "md.add(msg('one')); md.add(msg('two'))\n"
                                   "r=md.add_folder('Reports'); r.add(msg('report'))\n"
                                   "md.add_folder('Reports.2026').add(msg('year'))\n"
                                   "md.add_folder('INBOX.Lists').add(msg('list'))\n";
        write_file(dir + "/make.py", script);
        ASSERT_EQ(run("python3 '" + dir + "/make.py' '" + dir + "'"), 0);
        ASSERT_EQ(::mkdir((dir + "/cards").c_str(), 0700), 0);
        // One profile with two stores. The first one listed is the default, and "Other" points at
        // a folder that is not created, so listing stores must not depend on their being readable.
        write_file(dir + "/mapi profiles.ini", "[Local Mail]\nStore=Personal|" + dir + "/Maildir\nStore=Other|" + dir +
                                                   "/Other\nAddressBook=" + dir + "/cards\n");
    }
    void TearDown() override
    {
        pf_ole_uninitialize();
        (void)run("rm -rf '" + dir + "'");
    }

    // Lists the names in cur and new together. With two folders ls prints headings such as "cur:"
    // and a blank line; the two greps take those out again.
    std::vector<std::string> files(const std::string& folder)
    {
        std::vector<std::string> out;
        std::istringstream in(capture("cd '" + folder + "' && ls cur new 2>/dev/null | grep -v ':$' | grep . | sort"));
        std::string line;
        while (std::getline(in, line))
            out.push_back(line);
        return out;
    }

    std::string dir;
};

// A session that keeps each message text it is given and returns a chosen answer, so a test can
// steer messages_read_all from outside. The index must lie within the count at each call.
struct Collect : MapiSession {
    std::vector<std::string> texts;
    int answer = 0;
    int stop_after = -1;
    int on_message(String& text, int index, int count) override
    {
        EXPECT_GE(index, 0);
        EXPECT_LT(index, count);
        texts.push_back(str(text));
        // Takes precedence over answer: with stop_after at 0 the first message is still recorded,
        // then the reading ends.
        if (stop_after >= 0 && index == stop_after)
            return MAPI_MESSAGE_STOP;
        return answer;
    }
};

} // namespace

TEST(MapiCodes, TextsAndTranslations)
{
    EXPECT_STREQ(mapi_error_text(0), "Success");
    // The texts cover 0 to 31. The cases 32 and -1 lie just outside the two ends and must not read
    // past the table.
    for (int code : {32, -1, 1, 1000})
        EXPECT_STREQ(mapi_error_text(code), "Unknown Error") << code;
    EXPECT_STREQ(mapi_error_text(31), "Crash in MAPI.");
    EXPECT_STREQ(mapi_error_text(16), "The path was empty.");
    // Several results fold into the same small code; 1 is the general failure that 0x80004005 ends
    // up as. The values 1 and 0x00040380 lack the high bit that marks an error in a COM result,
    // and still must not count as success.
    const struct {
        uint32_t hr;
        int code;
    } table[] = {{0, 0},           {1, 1},           {0x00040380, 1},  {0x80040401, 2},  {0x80040111, 3},
                 {0x80040113, 7},  {0x8004011E, 8},  {0x8004011F, 9},  {0x80070005, 11}, {0x80040107, 13},
                 {0x8004010F, 15}, {0x80070057, 18}, {0x8004011A, 19}, {0x80040302, 20}, {0x8007000E, 21},
                 {0x80040304, 22}, {0x80040102, 28}, {0x80004002, 29}, {0x80004005, 1}};
    for (const auto& row : table)
        EXPECT_EQ(mapi_result_code(row.hr), row.code) << std::hex << row.hr;
}

TEST_F(MapiTest, LoadingAMissingOrIncompleteLibraryAndTryingAgain)
{
    mapi_library_name_set("mapi32_none.dll");
    // A library that cannot be opened and one that lacks functions give different codes, so the
    // user can be told which it is.
    EXPECT_EQ(mapi_load(), MAPI_DLL_OPEN_FAILED);
    {
        MapiSession s;
        // The session and the profile list load the library themselves and pass the loader's code
        // on, so callers need not call mapi_load first.
        EXPECT_EQ(s.logon(), MAPI_DLL_OPEN_FAILED);
        Vector<MapiProfile> profiles;
        EXPECT_EQ(mapi_profiles_list(profiles), MAPI_DLL_OPEN_FAILED);
    }
    mapi_library_name_set("mapi32_partial.dll");
    EXPECT_EQ(mapi_load(), MAPI_DLL_LINK_FAILED);
    // Asked again on purpose: a half-loaded library must not count as loaded the second time.
    EXPECT_EQ(mapi_load(), MAPI_DLL_LINK_FAILED);
    mapi_library_name_set("mapi32.dll");
    // An earlier failure is not final. Once the name points at a complete library, the same
    // process can load it.
    EXPECT_EQ(mapi_load(), 0);
    Vector<MapiProfile> profiles;
    ASSERT_EQ(mapi_profiles_list(profiles), 0);
    ASSERT_EQ(profiles.count, 1);
    EXPECT_EQ(str(profiles.at(0)->name), "Local Mail");
}

TEST_F(MapiTest, StoresFoldersAndPaths)
{
    MapiSession s;
    s.profile_name = String::from_cstr("No Such Profile");
    // An unknown profile fails the logon but leaves the session usable, as the second logon on the
    // same object shows.
    EXPECT_EQ(s.logon(), MAPI_LOGON_FAILED);
    s.profile_name = String::from_cstr("Local Mail");
    // These profiles do not check a password; any text will do.
    s.password = String::from_cstr("anything");
    ASSERT_EQ(s.logon(), 0);
    Vector<MapiMessageStore> stores;
    ASSERT_EQ(s.stores_list(stores), 0);
    ASSERT_EQ(stores.count, 2);
    EXPECT_EQ(str(stores.at(0)->name), "Personal");
    EXPECT_TRUE(stores.at(0)->is_default);
    EXPECT_EQ(str(stores.at(1)->name), "Other");
    EXPECT_FALSE(stores.at(1)->is_default);
    EXPECT_GE(stores.at(0)->props.count, 3);

    // A fresh session: no folder is open for a path without the backslash.
    EXPECT_EQ(s.folder_open_by_path(String::from_cstr("Inbox")), MAPI_STORE_FAILED);
    ASSERT_EQ(s.store_open_by_name("Personal"), 0);
    // A path without a leading backslash starts at the open folder. The earlier call failed for
    // want of a store; now that there is one, the missing folder is what is reported.
    EXPECT_EQ(s.folder_open_by_path(String::from_cstr("Inbox")), MAPI_NO_FOLDER);
    // A store that is not a Maildir cannot be opened; the open one stays.
    EXPECT_EQ(s.store_open_by_name("Nobody"), MAPI_NOT_FOUND);
    // The failed open must not have closed "Personal", because the path checks below go on using
    // it.
    EXPECT_TRUE(s.has_store());
    // Blank paths give 16 and unknown ones 15. White space around a path is cut off, but names are
    // case-sensitive, so "\\inbox" is not found. A doubled backslash makes an empty name in the
    // middle, which no folder has, and a lone one names nothing.
    const struct {
        const char* path;
        int code;
    } paths[] = {{"", 16},          {" \t\r\n", 16},          {"\\", 15},      {"\\inbox", 15},
                 {"\\Inbox", 0},    {" \\Reports\\2026 ", 0}, {"\\Reports", 0}, {"\\Reports\\\\2026", 15},
                 {"\\Inbox\\Lists", 0}, {"\\Reports\\2027", 15}};
    for (const auto& p : paths)
        EXPECT_EQ(s.folder_open_by_path(String::from_cstr(p.path)), p.code) << p.path;

    // The root's folders, then one level down by entry ID.
    ASSERT_EQ(s.folder_open_root(), 0);
    Vector<MessageStoreFolder> top;
    ASSERT_EQ(s.folders_list(top), 0);
    // Only the first level is listed: "Lists" and "2026" belong to their parents and must not show
    // up here.
    ASSERT_EQ(top.count, 2);
    EXPECT_EQ(str(top.at(0)->name), "Inbox");
    EXPECT_EQ(str(top.at(1)->name), "Reports");
    Vector<MessageStoreFolder> inner;
    ASSERT_EQ(s.folder_children_list(inner, top.at(1)->entry_id), 0);
    ASSERT_EQ(inner.count, 1);
    EXPECT_EQ(str(inner.at(0)->name), "2026");
    // After listing by entry ID the session holds no open folder, so code that wants to go on with
    // one has to open it again.
    EXPECT_FALSE(s.has_folder());
    // A made-up entry ID that climbs out of the store is refused.
    EXPECT_NE(s.folder_open(String::from_cstr("F./../..")), 0);
    EXPECT_NE(s.folder_open(String::from_cstr("F../x")), 0);
    String default_id;
    EXPECT_EQ(s.default_store_entry_id(default_id), 0);
    // The default store is the first in the list, the one marked is_default above.
    EXPECT_EQ(str(default_id), str(stores.at(0)->entry_id));
}

TEST_F(MapiTest, ReadAllGivesEveryMessageByteForByteAndHonoursTheAnswerBits)
{
    const std::string inbox = dir + "/Maildir";
    std::vector<std::string> names = files(inbox);
    ASSERT_EQ(names.size(), 2u);
    {
        Collect s;
        ASSERT_EQ(s.store_open_default(), 0);
        ASSERT_EQ(s.folder_open_by_path(String::from_cstr("\\Inbox")), 0);
        ASSERT_EQ(s.messages_read_all(), 0);
        ASSERT_EQ(s.texts.size(), 2u);
        std::vector<std::string> want;
        for (const std::string& n : names) {
            // A message lies in either cur or new. If cur gives nothing, the file is read from new
            // instead.
            const std::string cur = read_all(inbox + "/cur/" + n);
            want.push_back(cur.empty() ? read_all(inbox + "/new/" + n) : cur);
        }
        // The session's order need not be the order of the names, so both sides are sorted and
        // only the contents are compared.
        std::sort(want.begin(), want.end());
        std::sort(s.texts.begin(), s.texts.end());
        EXPECT_EQ(s.texts, want);
        // 4: stop after the first.
        s.texts.clear();
        s.stop_after = 0;
        ASSERT_EQ(s.messages_read_all(), 0);
        EXPECT_EQ(s.texts.size(), 1u);
        // 1 and 8: rewritten, then deleted.
        s.stop_after = -1;
        s.texts.clear();
        // With both bits set, each message is saved and then removed. Two texts and an empty
        // folder show that deleting during the run does not make it skip the next message.
        s.answer = MAPI_MESSAGE_SAVE | MAPI_MESSAGE_DELETE;
        ASSERT_EQ(s.messages_read_all(), 0);
        EXPECT_EQ(s.texts.size(), 2u);
        EXPECT_TRUE(files(inbox).empty());
        // An empty folder never calls back.
        s.texts.clear();
        s.answer = 0;
        ASSERT_EQ(s.messages_read_all(), 0);
        EXPECT_TRUE(s.texts.empty());
    }
}

// Sends one message without flags, which just saves it in the open folder, and one with both
// flags, which goes to Outbox with a copy in Sent. An independent reader then checks the result on
// disk.
TEST_F(MapiTest, SendSavesSubmitsAndKeepsTheSentCopyReadByPythonsMailbox)
{
    MapiSession s;
    ASSERT_EQ(s.store_open_default(), 0);
    ASSERT_EQ(s.folder_open_by_path(String::from_cstr("\\Reports")), 0);
    // One recipient, "nobody", is no complete address; saving must succeed all the same.
    String mime = String::from_cstr("From: \"Kim\" <kim@example.org>\r\nTo: a@example.org, nobody\r\nCC: b@example.org\r\n"
                                    "Subject: saved\r\n\r\nSaved body\r\n");
    ASSERT_EQ(s.message_send(mime, 0), 0);
    String submitted =
        String::from_cstr("From: kim@example.org\r\nTo: c@example.org\r\nSubject: submitted\r\n\r\nGone\r\n");
    // The open folder is still "Reports", yet the submitted message must not appear there, as the
    // listing below shows.
    ASSERT_EQ(s.message_send(submitted, MAPI_SEND_SUBMIT | MAPI_SEND_KEEP_SENT), 0);
    // The fixture made neither Outbox nor Sent, and get_folder fails for a folder that does not
    // exist, so this also checks that sending created them as proper Maildir folders.
    const std::string script = "import mailbox,sys\n"
                               "md=mailbox.Maildir(sys.argv[1],create=False)\n"
                               "for f in ('Reports','Outbox','Sent'):\n"
                               "  print(f, sorted(m['subject'] for m in md.get_folder(f)))\n"
                               "print(sorted(m.get_payload() for m in md.get_folder('Outbox')))\n";
    write_file(dir + "/read.py", script);
    // "report" comes from the fixture. The body was sent with \r\n and is printed with \n, so this
    // output says nothing about line ends; the byte comparison below covers those.
    EXPECT_EQ(capture("python3 '" + dir + "/read.py' '" + dir + "/Maildir'"),
              "Reports ['report', 'saved']\nOutbox ['submitted']\nSent ['submitted']\n['Gone\\n']\n");
    // The saved file holds the text byte for byte.
    bool found = false;
    // Only cur is searched, so a saved message is expected there and not in new. The fixture's own
    // message reads as empty under this path and cannot match.
    for (const std::string& n : files(dir + "/Maildir/.Reports"))
        found |= read_all(dir + "/Maildir/.Reports/cur/" + n) == str(mime);
    EXPECT_TRUE(found);
    // Nothing is written into the root, which holds no messages.
    ASSERT_EQ(s.folder_open_root(), 0);
    EXPECT_NE(s.message_send(mime, 0), 0);
}

// Puts things into the Maildir that are not plain message files or folders and checks that only
// the two real messages come back.
TEST_F(MapiTest, LinksFifosAndStrangeEntriesAreSkipped)
{
    const std::string inbox = dir + "/Maildir";
    write_file(dir + "/secret", "From: x@example.org\n\nsecret\n");
    // The link has a valid message name and points at a readable file outside the store, so
    // neither its name nor a failed read would exclude it; the file type has to.
    ASSERT_EQ(::symlink((dir + "/secret").c_str(), (inbox + "/cur/link:2,").c_str()), 0);
    // Opening a FIFO for reading waits until someone writes to it, so an entry that is not skipped
    // would show up here as a hang.
    ASSERT_EQ(::mkfifo((inbox + "/new/fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(dir.c_str(), (inbox + "/.Linked").c_str()), 0);
    Collect s;
    ASSERT_EQ(s.store_open_default(), 0);
    ASSERT_EQ(s.folder_open_by_path(String::from_cstr("\\Inbox")), 0);
    ASSERT_EQ(s.messages_read_all(), 0);
    EXPECT_EQ(s.texts.size(), 2u);
    for (const std::string& t : s.texts)
        EXPECT_EQ(t.find("secret"), std::string::npos);
    EXPECT_EQ(s.folder_open_by_path(String::from_cstr("\\Linked")), MAPI_NOT_FOUND);
    IMessage* m = nullptr;
    // The ID has the right form but climbs out of the Maildir to the file written above. The open
    // must fail and leave the pointer null.
    EXPECT_NE(s.message_open(String::from_cstr("M./cur/../../secret"), &m), 0);
    EXPECT_EQ(m, nullptr);
    // An empty ID is answered differently by the two calls: opening says that the ID is missing,
    // deleting that nothing was found.
    EXPECT_EQ(s.message_open(String(), &m), MAPI_NO_MESSAGE_ID);
    EXPECT_EQ(s.message_delete(String()), MAPI_NOT_FOUND);
}

TEST_F(MapiTest, DovecotMaildirWithNestedFolders)
{
    if (run("command -v doveadm >/dev/null") != 0)
        GTEST_SKIP() << "doveadm is not installed";
    char t[] = "/tmp/ostrel-dovecot-XXXXXX";
    ASSERT_NE(::mkdtemp(t), nullptr);
    const std::string dv = t;
    // A failed assertion returns from the test at once, so the folder is removed by a destructor
    // and not by a last line that might not be reached.
    struct Remove {
        std::string dir;
        ~Remove() { (void)run("rm -rf '" + dir + "'"); }
    } remove{dv};
    // A minimal configuration that keeps the run folder, state and log inside the temporary
    // folder, so an installed Dovecot is neither read nor changed.
    ASSERT_EQ(run("mkdir -p '" + dv + "/home' && printf 'base_dir = " + dv + "/run\\nstate_dir = " + dv +
                  "/state\\nlog_path = " + dv + "/log\\n' > '" + dv + "/dovecot.conf'"),
              0);
    // When the tests run as root, doveadm works as user 65534 instead, which is why the folder's
    // owner is changed below. Otherwise it works as the current user.
    const std::string who = ::geteuid() == 0 ? "65534" : std::to_string(::geteuid());
    if (::geteuid() == 0) {
        ASSERT_EQ(run("chown -R 65534:65534 '" + dv + "'"), 0);
    }
    // The common start of the doveadm commands; a subcommand is added after it. It begins with
    // variable assignments, so it can also stand after a pipe. The first_valid settings of 0 lower
    // the limit that would otherwise refuse low user and group IDs.
    const std::string dove = "HOME='" + dv + "/home' USER=$(id -un " + who + " 2>/dev/null || echo nobody) doveadm -c '" +
                             dv + "/dovecot.conf' -o mail_location=maildir:'" + dv + "/Maildir' -o mail_uid=" + who +
                             " -o mail_gid=" + who + " -o first_valid_uid=0 -o first_valid_gid=0 ";
    ASSERT_EQ(run(dove + "mailbox create Projects Projects.Ostrel 2>'" + dv + "/err'"), 0) << read_all(dv + "/err");
    for (const char* box : {"INBOX", "Projects", "Projects.Ostrel"}) {
        ASSERT_EQ(run("printf 'From: d@example.org\\nTo: e@example.org\\nSubject: in " + std::string(box) +
                      "\\n\\nHello\\n' | " + dove + "save -m " + box + " 2>'" + dv + "/err'"),
                  0)
            << read_all(dv + "/err");
    }
    // Replaces the fixture's profile file, so the default store of the sessions below is the
    // Maildir that Dovecot wrote.
    write_file(dir + "/mapi profiles.ini", "[Dovecot]\nStore=Mail|" + dv + "/Maildir\n");
    for (const char* path : {"\\Inbox", "\\Projects", "\\Projects\\Ostrel"}) {
        // A new session for each path, so no folder or text is carried over from the one before.
        Collect s;
        ASSERT_EQ(s.store_open_default(), 0);
        ASSERT_EQ(s.folder_open_by_path(String::from_cstr(path)), 0) << path;
        ASSERT_EQ(s.messages_read_all(), 0);
        ASSERT_EQ(s.texts.size(), 1u) << path;
        EXPECT_NE(s.texts[0].find("Subject: in "), std::string::npos);
        EXPECT_EQ(s.texts[0].find("\r\n"), std::string::npos); // as Dovecot stored it
    }
}

namespace {

// RFC 6350's example (section 8), RFC 2426's (section 7), a 2.1 card with
// quoted-printable Latin-1, a 4.0 group and an Apple-style 3.0 group.
const char k_cards[] =
    "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Simon Perreault\r\nN:Perreault;Simon;;;ing. jr,M.Sc.\r\n"
    "BDAY:--0203\r\nANNIVERSARY:20090808T1430-0500\r\nGENDER:M\r\nLANG;PREF=1:fr\r\n"
    "ORG:Viagenie;Research\r\nADR;TYPE=work:;Suite D2-630;2875 Laurier;\r\n Quebec;QC;G1V 2M2;Canada\r\n"
    "TEL;VALUE=uri;TYPE=\"work,voice\";PREF=1:tel:+1-418-656-9254;ext=102\r\n"
    "TEL;VALUE=uri;TYPE=\"work,cell,voice,video,text\":tel:+1-418-262-6501\r\n"
    "EMAIL;TYPE=work:simon.perreault@viagenie.ca\r\nTITLE:Research Scientist\r\n"
    "URL;TYPE=home:http://nomis80.org\r\nUID:urn:uuid:4fbe8971-0bc3-424c-9c26-36c3e1eff6b1\r\nEND:VCARD\r\n"
    "BEGIN:vCard\r\nVERSION:3.0\r\nFN:Frank Dawson\r\nORG:Lotus Development Corporation\r\n"
    "ADR;TYPE=WORK,POSTAL,PARCEL:;;6544 Battleford Drive\r\n ;Raleigh;NC;27613-3502;U.S.A.\r\n"
    "TEL;TYPE=VOICE,MSG,WORK:+1-919-676-9515\r\nTEL;TYPE=FAX,WORK:+1-919-676-9564\r\n"
    "EMAIL;TYPE=INTERNET,PREF:Frank_Dawson@Lotus.com\r\nEMAIL;TYPE=INTERNET:fdawson@earthlink.net\r\n"
    "URL:http://home.earthlink.net/~fdawson\r\nEND:vCard\r\n"
    "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:M=FCller;J=FCrgen\r\n"
    "FN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:J=FCrgen M=FCller, Stra=\r\n=DFe\r\n"
    "TEL;HOME;VOICE:+49 30 1234\r\nTEL;CELL:+49 170 1\r\nEMAIL;INTERNET:juergen@example.de\r\n"
    "NOTE:Notiz mit \\, Komma\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:4.0\r\nKIND:group\r\nFN:Friends\r\n"
    "MEMBER:urn:uuid:4fbe8971-0bc3-424c-9c26-36c3e1eff6b1\r\nMEMBER:mailto:jane@example.com\r\n"
    "MEMBER:urn:uuid:no-such-card\r\nMEMBER:mailto:not an address\r\nEND:VCARD\r\n";

} // namespace

TEST(VcardReader, RfcExamplesAndTheOlderForms)
{
    // One less than the array's size, to leave out the terminating zero.
    const std::vector<PfVcard> cards = pf_vcard_parse(k_cards, sizeof k_cards - 1);
    ASSERT_EQ(cards.size(), 4u);
    EXPECT_EQ(cards[0].formatted_name, "Simon Perreault");
    EXPECT_EQ(cards[0].suffix, "ing. jr,M.Sc.");
    // The address puts the suite before the street; the result gives the street first and the
    // suite on the next line. The card also breaks the line before "Quebec", so the city below is
    // right only if folded lines are joined.
    EXPECT_EQ(cards[0].work.street, "2875 Laurier\nSuite D2-630");
    EXPECT_EQ(cards[0].work.city, "Quebec");
    EXPECT_EQ(cards[0].work.country, "Canada");
    // This number is marked both work and cell. Cell wins, and the work number below is still the
    // one from the other line.
    EXPECT_EQ(cards[0].phone_cell, "tel:+1-418-262-6501");
    EXPECT_EQ(cards[0].phone_work, "tel:+1-418-656-9254;ext=102");
    EXPECT_EQ(cards[0].department, "Research");
    // The addresses keep the order of the card, so the first one can serve as the main address.
    EXPECT_EQ(cards[1].emails, (std::vector<std::string>{"Frank_Dawson@Lotus.com", "fdawson@earthlink.net"}));
    EXPECT_EQ(cards[1].work.postal_code, "27613-3502");
    EXPECT_EQ(cards[1].phone_work_fax, "+1-919-676-9564");
    // The name is cut by a soft line break after "Stra=", and the Latin-1 byte DF becomes C3 9F in
    // UTF-8. The literal is split before the final "e", which would otherwise be read as another
    // hex digit.
    EXPECT_EQ(cards[2].formatted_name, "J\xC3\xBCrgen M\xC3\xBCller, Stra\xC3\x9F" "e");
    EXPECT_EQ(cards[2].family, "M\xC3\xBCller");
    EXPECT_EQ(cards[2].phone_home, "+49 30 1234");
    EXPECT_EQ(cards[2].phone_cell, "+49 170 1");
    EXPECT_TRUE(cards[3].group);
    // The parser keeps all four members as written, even those that lead nowhere; contacts_read
    // sorts them out later.
    EXPECT_EQ(cards[3].members.size(), 4u);
    // Broken input: no END, a nested BEGIN, a line without a colon, a huge line.
    std::string broken = "BEGIN:VCARD\nFN:A\nBEGIN:VCARD\nFN:inner\nEND:VCARD\nno colon\nEMAIL:a@b.c\n";
    // The long line holds 5 × 1048576 characters. The TEL after it must still be read, so one
    // oversized line may not end the card.
    broken += "NOTE:" + std::string(5u << 20, 'x') + "\nTEL:1\n";
    const auto b = pf_vcard_parse(broken.data(), broken.size());
    // The only END closes the inner card, so the outer one is never closed. It still counts, keeps
    // its own name "A" and takes nothing from the inner one.
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].formatted_name, "A");
    EXPECT_EQ(b[0].emails.size(), 1u);
    // A number without a type goes to the home phone.
    EXPECT_EQ(b[0].phone_home, "1");
}

TEST_F(MapiTest, AddressBookContactsAndListMembers)
{
    // more.vcf comes before people.vcf by name, so Kim Lee is contact 0 although her file is
    // written second.
    write_file(dir + "/cards/people.vcf", k_cards);
    write_file(dir + "/cards/more.vcf", "BEGIN:VCARD\nVERSION:3.0\nN:Lee;Kim\nFN:Kim Lee\nEMAIL:kim@lee.example\n"
                                        "TEL;TYPE=HOME,FAX:555\nEND:VCARD\n");
    MapiSession s;
    Vector<MapiContact> all;
    ASSERT_EQ(s.contacts_read(all, nullptr), 0);
    // The files in name order; each card that is no group is a contact.
    ASSERT_EQ(all.count, 4);
    const MapiContact& kim = *all.at(0);
    EXPECT_EQ(utf8(kim.full_name), "Kim Lee");
    EXPECT_EQ(utf8(kim.email), "kim@lee.example");
    EXPECT_EQ(utf8(kim.home_fax), "555");
    const MapiContact& simon = *all.at(1);
    EXPECT_EQ(utf8(simon.display_name), "Simon Perreault");
    EXPECT_EQ(utf8(simon.full_name), "Simon Perreault");
    EXPECT_EQ(utf8(simon.company), "Viagenie");
    EXPECT_EQ(utf8(simon.title), "Research Scientist");
    EXPECT_EQ(utf8(simon.work_city), "Quebec");
    EXPECT_EQ(utf8(simon.website), "http://nomis80.org");
    EXPECT_EQ(utf8(simon.generation), "ing. jr,M.Sc.");
    const MapiContact& frank = *all.at(2);
    EXPECT_EQ(utf8(frank.email), "Frank_Dawson@Lotus.com");
    EXPECT_EQ(utf8(frank.full_name), "Frank Dawson"); // no N: the display name
    EXPECT_EQ(utf8(frank.work_fax), "+1-919-676-9564");
    EXPECT_EQ(utf8(all.at(3)->last_name), "M\xC3\xBCller");
    EXPECT_EQ(utf8(all.at(3)->cell_phone), "+49 170 1");

    Vector<MapiContact> friends;
    // The group is called "Friends" in the file, so its name is found without regard to case.
    ASSERT_EQ(s.contacts_read(friends, "FRIENDS"), 0);
    // Two of the four members remain. The first UID belongs to Simon's card and the address of
    // jane is usable, while the unknown UID and the text that is no address are dropped.
    ASSERT_EQ(friends.count, 2);
    EXPECT_EQ(utf8(friends.at(0)->display_name), "Simon Perreault");
    // List members carry the name together with the address, unlike the plain address of a
    // contact. A member without a card uses its address as the name too.
    EXPECT_EQ(utf8(friends.at(0)->email), "\"Simon Perreault\" <simon.perreault@viagenie.ca>");
    EXPECT_EQ(utf8(friends.at(1)->email), "\"jane@example.com\" <jane@example.com>");
    Vector<MapiContact> none;
    // An unknown group is no error: the call succeeds and the list stays empty.
    ASSERT_EQ(s.contacts_read(none, "Nobody"), 0);
    EXPECT_EQ(none.count, 0);
}

TEST(MapiContactText, AddressTextForms)
{
    auto w = [](const char* s) {
        String out;
        (void)multibyte_to_wide(s, static_cast<int>(std::strlen(s)), out, CP_UTF8_CODEPAGE);
        return out;
    };
    // Without an address the result is empty, whatever else is set. A blank name is left out, and
    // with no company either the address stands alone without brackets. In a name, double quotes
    // become single ones and line breaks are removed, so "Lee\r\nBcc:" ends up as "LeeBcc:" and
    // the text stays on one line.
    const struct {
        const char* full_name;
        const char* email;
        const char* company;
        const char* text;
    } table[] = {
        {"Kim Lee", "kim@lee.example", "Acme", "\"Kim Lee\" <kim@lee.example> (Acme)"},
        {"", "kim@lee.example", "", "kim@lee.example"},
        {" \t", "kim@lee.example", "Acme", "<kim@lee.example> (Acme)"},
        {"Kim", "", "Acme", ""},
        {"Kim \"Boss\" Lee\r\nBcc: x@y", "kim@lee.example", "", "\"Kim 'Boss' LeeBcc: x@y\" <kim@lee.example>"},
    };
    for (const auto& row : table) {
        MapiContact c;
        c.full_name = w(row.full_name);
        c.email = w(row.email);
        c.company = w(row.company);
        EXPECT_EQ(utf8(c.address_text()), row.text) << row.full_name;
    }
}

// The contact import's system-address-book path over the same vCards: fax
// entries left out, Update twice gives one contact each, all updated the
// second time; Duplicate doubles them; Reset replaces them without asking.
TEST_F(MapiTest, ContactImportFromTheSystemAddressBook)
{
    write_file(dir + "/cards/people.vcf", k_cards);
    write_file(dir + "/cards/fax.vcf", "BEGIN:VCARD\nVERSION:3.0\nFN:Kim Lee (Business Fax)\nTEL;TYPE=WORK,FAX:1\n"
                                       "END:VCARD\n");
    AddressBook book;
    MapiSession s;
    SystemImportCounts c = contacts_import_system(book, CONTACT_MERGE_DUPLICATE, s);
    EXPECT_EQ(c.code, 0);
    // read counts the fax card as well, total does not: three people plus the fax entry are read,
    // and three are left to import.
    EXPECT_EQ(c.read, 4);
    EXPECT_EQ(c.total, 3);
    EXPECT_EQ(c.added, 3);
    ASSERT_EQ(book.count, 3);
    // Looks the field number up by its key, so the checks name fields the way the contact stores
    // them.
    auto field = [&](int i, const char* key) { return utf8(book.at(i)->field_get_w(contact_field_find(key))); };
    EXPECT_EQ(field(0, "DisplayName"), "Simon Perreault");
    // The import puts name, address and company together, in the form that address_text gives.
    EXPECT_EQ(field(0, "Email"), "\"Simon Perreault\" <simon.perreault@viagenie.ca> (Viagenie)");
    EXPECT_EQ(field(0, "CompanyCity"), "Quebec");
    EXPECT_EQ(field(0, "JobTitle"), "Research Scientist");
    EXPECT_EQ(field(1, "CompanyFax"), "+1-919-676-9564");
    EXPECT_EQ(field(2, "LastName"), "M\xC3\xBCller");
    c = contacts_import_system(book, CONTACT_MERGE_UPDATE, s);
    EXPECT_EQ(c.total, 3);
    // Updating matches the contacts already in the book, so the count stays at 3. The second run
    // below shows that an updated contact is still recognised.
    EXPECT_EQ(c.updated, 3);
    EXPECT_EQ(book.count, 3);
    c = contacts_import_system(book, CONTACT_MERGE_UPDATE, s);
    EXPECT_EQ(c.updated, 3);
    EXPECT_EQ(book.count, 3);
    c = contacts_import_system(book, CONTACT_MERGE_DUPLICATE, s);
    EXPECT_EQ(c.added, 3);
    EXPECT_EQ(book.count, 6);
    c = contacts_import_system(book, CONTACT_MERGE_RESET, s);
    // Reset drops the six contacts gathered so far and leaves only the three just read.
    EXPECT_EQ(book.count, 3);
    // An empty address book changes nothing, even with Reset.
    (void)run("rm -f '" + dir + "'/cards/*.vcf");
    MapiSession again;
    c = contacts_import_system(book, CONTACT_MERGE_RESET, again);
    EXPECT_EQ(c.code, 0);
    EXPECT_EQ(c.read, 0);
    // If Reset cleared the book before reading, this import would have emptied it; with nothing to
    // import, the old contacts stay.
    EXPECT_EQ(book.count, 3);
}

// A logon without a profile name over several profiles asks; Cancel is 7.
TEST_F(MapiTest, LogonWithoutAProfileNameAsksWhichOne)
{
    // The first profile's store points at a folder that does not exist, so opening the default
    // store below only works if the second profile was really used.
    write_file(dir + "/mapi profiles.ini", "[First]\nStore=A|" + dir + "/Nowhere\n[Second]\nStore=B|" + dir + "/Maildir\n");
    // Static because the chooser is a plain function pointer: its lambda may capture nothing, but
    // it can still reach these.
    static int answer;
    static int asked;
    const MapiProfileChooser old = mapi_profile_chooser_set([](const char* const* names, int count, uintptr_t) {
        ++asked;
        EXPECT_EQ(count, 2);
        EXPECT_STREQ(names[1], "Second");
        return answer;
    });
    // A negative answer stands for Cancel.
    answer = -1;
    asked = 0;
    {
        MapiSession s;
        EXPECT_EQ(s.logon(), MAPI_USER_ABORT);
        EXPECT_STREQ(mapi_error_text(MAPI_USER_ABORT), "Aborted by the user.");
    }
    // The answer is an index into the names, so 1 picks "Second".
    answer = 1;
    {
        MapiSession s;
        ASSERT_EQ(s.logon(), 0);
        ASSERT_EQ(s.store_open_default(), 0);
        EXPECT_EQ(s.folder_open_by_path(String::from_cstr("\\Reports")), 0);
    }
    // One question for each logon. Opening the store and the folder afterwards must not ask again.
    EXPECT_EQ(asked, 2);
    (void)mapi_profile_chooser_set(old);
}
