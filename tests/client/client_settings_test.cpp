// The global settings: defaults, the exchange of record 3 in table order,
// the kinds a load accepts, the formats and the replied hue.

#include "client/client_settings.h"
#include "core/time/kx_locale.h"
#include "core/values/kx_var.h"
#include "files/store/kx_globfile.h"

#include "tests/client/support/client_world.h"
#include "tests/client/support/record_dump.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace kx;
using namespace ostrel;
using client_test::ClientWorld;
using client_test::record_dump;

// Goes through c_str, so a text holding a zero byte would end there.
String make(const std::string& s) { return String::from_cstr(s.c_str()); }
// A String without data gives an empty text; otherwise the length decides where it ends, not a
// closing zero.
std::string str(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }

// The tests talk to ClientSettings through a real file. write_record puts hand-made entries into
// record 3, load reads them, save writes the settings back, and record_dump then shows the record
// as text. The framework builds a new fixture object for each test.
class ClientSettingsTest : public ::testing::Test {
protected:
    ClientWorld world;
    std::string path;

    void SetUp() override
    {
        path = world.root + "/settings.dat";
        ClientWorld::forget();
    }

    // Record 3 written by fill (nothing: an empty record).
    void write_record(const std::function<void(GlobFile&)>& fill)
    {
        GlobFile g;
        // The second argument is false for writing and true for reading, as in load. A failed
        // ASSERT in these helpers leaves the helper alone; the test that called it goes on.
        ASSERT_TRUE(g.open_record(path.c_str(), false, 3));
        fill(g);
        ASSERT_TRUE(g.commit());
        ASSERT_TRUE(g.close());
    }
    // The result of exchange is dropped here on purpose: the tests judge a load by the values it
    // leaves behind. The caller's version is passed through, so a test can see whether the record
    // replaced it.
    void load(ClientSettings& s, String& version)
    {
        GlobFile g;
        ASSERT_TRUE(g.open_record(path.c_str(), true, 3));
        (void)s.exchange(g, version);
        (void)g.close();
    }
    void save(ClientSettings& s)
    {
        GlobFile g;
        ASSERT_TRUE(g.open_record(path.c_str(), false, 3));
        // Deliberately not the version that is written: exchange must put its own "21.0" into both
        // the record and this variable.
        String version = make("3.0");
        ASSERT_TRUE(s.exchange(g, version));
        EXPECT_EQ(str(version), "21.0");
        ASSERT_TRUE(g.commit());
        ASSERT_TRUE(g.close());
    }
};

// One more than the number of semicolons, and 0 for an empty list: "*.EXE;*.BAT" has one semicolon
// and gives 2. A closing semicolon would count as a further pattern.
int pattern_count(const std::string& list)
{
    int n = list.empty() ? 0 : 1;
    for (char c : list)
        n += c == ';';
    return n;
}

TEST_F(ClientSettingsTest, EmptyRecordLoadsEveryDefault)
{
    write_record([](GlobFile&) {});
    ClientSettings s;
    // Comes before the load in each test, as the entries that the load fills in are built here. No
    // window is needed, so null is passed.
    s.controls_build(nullptr);
    // A marker: a record without a "Version" entry must leave the caller's text alone.
    String version = make("kept");
    load(s, version);
    EXPECT_EQ(str(version), "kept");
    // The count and both ends pin the table. An entry added or removed changes this number, and
    // the last index with it.
    ASSERT_EQ(s.settings.count, 121);
    EXPECT_STREQ(s.settings.at(0)->key, "DefaultInbox");
    EXPECT_STREQ(s.settings.at(120)->key, "ScriptTest");

    struct Row {
        const char* key;
        std::string text; // the value as text
        const char* note;
    };
    // Numbers are compared as decimal text, since text() answers for choices and colours too:
    // 0x0029F5EF is expected as "2749935". The notes only appear in the trace of a failure.
    const Row rows[] = {
        {"DefaultInbox", "", "no mailbox chosen"},
        {"RestrictAttachments", "0", "Prompt"},
        {"RegisterClient", "1", "Prompt"},
        {"MarkAsRead", "1", "seconds as text"},
        {"RemindDays", "7,1,0", ""},
        {"AutoSwitch", "1", "HTML"},
        {"RepliedColor", std::to_string(0x0029F5EF), "yellow"},
        {"FormatDate", "(short)", ""},
        {"FormatDateRecent", "MMM. d", ""},
        {"FormatTime", "(default)", ""},
        {"LineLength", "72", ""},
        {"TextFont", "Consolas, \"Courier New\", Courier, Monospace, \"Arial Unicode MS\", \"Lucida Sans Unicode\"", ""},
        {"InboxLog", "Receive Errors.log", ""},
        {"OutboxLog", "Send Errors.log", ""},
        {"PortraitsUsed", "1", "If Exists"},
        {"SpamThreshold", "100", ""},
        {"QuarantinePeriod", "24", ""},
        {"DequarantinedColor", "0", "Default"},
        {"SymbolThreshold", "35", ""},
        {"ImageSpamPenalty", "95", ""},
        {"Friends", "", "no sender trusted by default"},
        {"TrustedDomains", "", "no domain trusted by default"},
        {"Curses", "", ""},
        {"CurseScore", "25,30,45", ""},
        {"IncomingScript", "", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.key) + " " + r.note);
        EXPECT_EQ(str(s.text(r.key)), r.text);
    }
    const char* on[] = {"MarkAsReadUsed", "MarkAsReadOnView", "Remind", "HyperlinkPopup", "CheckSpam",
                        "PenalizeOneLineHTML", "DKIM_Tested", "TrustedAutoAdd", "TrustMedia2"};
    const char* off[] = {"ExpiryObeyed", "Startup", "RepliedColorUsed", "ArrivalAudio", "TrustImage",
                         "PenalizeForeignCharset", "UseIncomingScript", "LogAllSend"};
    for (const char* k : on)
        EXPECT_TRUE(s.checked(k)) << k;
    for (const char* k : off)
        EXPECT_FALSE(s.checked(k)) << k;

    // The 44 Windows patterns and the six Linux ones.
    const std::string restricted = str(s.text("RestrictedAttachments2"));
    // 50 patterns mean 49 semicolons, 44 + 6 by origin.
    EXPECT_EQ(pattern_count(restricted), 50);
    // rfind with position 0 can match at the very start only, so this is a test for the prefix.
    EXPECT_EQ(restricted.rfind("*.ACE;*.ADE;", 0), 0u);
    // The search begins at the last Windows pattern, which shows that the Linux ones follow it
    // directly and in this order.
    EXPECT_NE(restricted.find(";*.WSH;*.DESKTOP;*.SH;*.APPIMAGE;*.JAR;*.RUN;*.PY"), std::string::npos);
    // The sample message.
    EXPECT_EQ(str(s.text("ScriptTest")), SCRIPT_TEST_DEFAULT);
    EXPECT_NE(std::string(SCRIPT_TEST_DEFAULT).find("multipart/alternative"), std::string::npos);
    // Relative log names lie in the data folder; the sound dialog starts
    // beside the program.
    EXPECT_EQ(str(s.log_file_path("InboxLog")), world.client + "/Receive Errors.log");
    // An absolute name must come back as it is, without the data folder in front.
    s.find("OutboxLog")->text_set(make("/var/log/mine.log"));
    EXPECT_EQ(str(s.log_file_path("OutboxLog")), "/var/log/mine.log");
    const std::string browse = str(s.sound_browse_location);
    ASSERT_GE(browse.size(), 12u);
    EXPECT_EQ(browse.substr(browse.size() - 12), "/Audio/*.WAV");
    // A load marks the trusted senders and the curses as changed even when the record held
    // neither. hyperlink_popup is a plain copy of the check box "HyperlinkPopup", which is on by
    // default.
    EXPECT_TRUE(s.trusted_changed);
    EXPECT_TRUE(s.curses_changed);
    EXPECT_TRUE(s.hyperlink_popup);
}

// A default save, entry by entry in the file's order: the compose window's
// three values are not written here (their caller does), "Version" first,
// then every key with its companions, the unchanged sample message empty.
TEST_F(ClientSettingsTest, SaveWritesTheTableInOrder)
{
    ClientSettings s;
    s.controls_build(nullptr);
    save(s);
    // The dump has one line per entry, made of key, kind and value, so the order of entries in the
    // record can be compared as text.
    const std::string dump = record_dump(path, 3);
    EXPECT_EQ(dump.rfind("Version text \"21.0\"\nDefaultInbox text \"\"\nRestrictAttachments i32 0\n", 0), 0u) << dump;
    // Each part is a run of neighbouring lines, so finding it proves the order inside it and that
    // no other entry stands between. A companion added to one of these keys changes its part.
    const char* in_order[] = {
        "MarkAsReadUsed i8 1\nMarkAsReadUsed_FS i8 0\nMarkAsRead text \"1\"\n",
        "RepliedColorUsed i8 0\nRepliedColorUsed_FS i8 0\nRepliedColor i32 2749935\n",
        "ArrivalAudio i8 0\nArrivalAudioFile text \"\"\nArrivalAudioVolumeUsed i8 0\nArrivalAudioVolume i32 100\n"
        "ArrivalAudioDeviceUsed i8 0\nArrivalAudioDevice text \"\"\nRCR i32 0\n",
        "Friends text \"\"\nFriendsWordBreak i8 1\nFriendsFixedPitch i8 0\nTrustedDomains text \"\"\n",
        "UseIncomingScript i8 0\nIncomingScript text \"\"\nIncomingScriptWordBreak i8 1\nIncomingScriptFixedPitch i8 "
        "0\nScriptTest text \"\"\nScriptTestWordBreak i8 1\nScriptTestFixedPitch i8 0\n",
    };
    for (const char* part : in_order)
        EXPECT_NE(dump.find(part), std::string::npos) << part << "\nin\n" << dump;
    // It ends with the tester.
    const std::string last = "ScriptTestFixedPitch i8 0\n";
    // Keeps the subtraction below from wrapping on a short dump.
    ASSERT_GE(dump.size(), last.size());
    EXPECT_EQ(dump.substr(dump.size() - last.size()), last);
}

// Every value and companion that a file holds comes back out unchanged.
TEST_F(ClientSettingsTest, StoredValuesRoundTrip)
{
    ClientSettings s;
    s.controls_build(nullptr);
    // Moves each value away from what it was, in the way its kind allows, so that a value lost on
    // the way cannot pass as a default. RepliedColor goes from 2749935 to 2749937,
    // RestrictAttachments from 0 to 2, and a text becomes "changed " with its key, which differs
    // from entry to entry.
    for (int i = 0; i < s.settings.count; ++i) {
        SettingValue& v = *s.settings.at(i);
        switch (v.kind) {
        case SettingKind::flag:
        case SettingKind::sound:
            v.checked_set(!v.checked());
            break;
        case SettingKind::choice:
        case SettingKind::colour:
            v.number_set(v.number() + 2);
            break;
        case SettingKind::text:
            v.text_set(make(std::string("changed ") + v.key));
            break;
        }
    }
    save(s);
    // Companions as another program version left them.
    std::string first = record_dump(path, 3);
    {
        GlobFile g;
        ASSERT_TRUE(g.open_record(path.c_str(), true, 3));
        // A second object that has seen nothing but defaults; whatever it has in common with the
        // changed one must have come from the file.
        ClientSettings loaded;
        loaded.controls_build(nullptr);
        String version;
        (void)loaded.exchange(g, version);
        (void)g.close();
        EXPECT_EQ(str(version), "21.0");
        for (int i = 0; i < s.settings.count; ++i) {
            SCOPED_TRACE(s.settings.at(i)->key);
            // text() serves as the common form for the different kinds, so one comparison covers
            // flags, numbers and texts.
            EXPECT_EQ(str(loaded.settings.at(i)->text()), str(s.settings.at(i)->text()));
        }
        GlobFile out;
        ASSERT_TRUE(out.open_record((path + "2").c_str(), false, 3));
        // Empty here, where save passed "3.0". The two dumps can only agree if the version written
        // does not depend on what the caller hands in.
        String v2;
        ASSERT_TRUE(loaded.exchange(out, v2));
        ASSERT_TRUE(out.commit());
        ASSERT_TRUE(out.close());
    }
    // Compares whole dumps, so companions, order and kinds must agree as well as the values.
    EXPECT_EQ(record_dump(path + "2", 3), first);

    // Companions: what the file holds is written back as it was.
    write_record([](GlobFile& g) {
        // Stored as a character because the dump must show the companion as an i8 entry. The
        // exchange calls below take a variable by reference; on a record opened for writing they
        // store what it holds.
        Var step;
        step.set_character(3);
        ASSERT_TRUE(g.value("Remind_FS", step));
        bool off = false;
        ASSERT_TRUE(g.exchange_bool("CursesWordBreak", off));
        int volume = 55;
        ASSERT_TRUE(g.exchange_int("ArrivalAudioVolume", volume));
        String device = make("hw:1");
        ASSERT_TRUE(g.exchange_string("ArrivalAudioDevice", device));
    });
    ClientSettings c;
    c.controls_build(nullptr);
    String version;
    load(c, version);
    // Writes to the same path that was just loaded, so the dump below shows what the object kept
    // in memory.
    save(c);
    const std::string dump = record_dump(path, 3);
    // 55 and "hw:1" differ from the defaults 100 and "", so a companion that was reset instead of
    // kept would show.
    for (const char* part : {"Remind_FS i8 3\n", "CursesWordBreak i8 0\n", "ArrivalAudioVolume i32 55\n",
                             "ArrivalAudioDevice text \"hw:1\"\n"})
        EXPECT_NE(dump.find(part), std::string::npos) << part;
}

TEST_F(ClientSettingsTest, LoadingTakesOnlyFittingValues)
{
    // Writes entries whose kind or content does not suit the key, next to some that do, to show
    // which ones a load takes.
    write_record([](GlobFile& g) {
        String no = make("no");
        ASSERT_TRUE(g.exchange_string("CheckSpam", no)); // text for a check box
        int n = 120;
        ASSERT_TRUE(g.exchange_int("LineLength", n)); // a number for a text
        String gone = make("Old Mailbox");
        ASSERT_TRUE(g.exchange_string("DefaultInbox", gone));
        // Used for two keys: both have a default that stands in for an empty text.
        String empty;
        ASSERT_TRUE(g.exchange_string("RestrictedAttachments2", empty));
        ASSERT_TRUE(g.exchange_string("ScriptTest", empty));
        int allow = 2;
        ASSERT_TRUE(g.exchange_int("RestrictAttachments", allow));
        bool off = false;
        ASSERT_TRUE(g.exchange_bool("HyperlinkPopup", off));
        // Fits by kind, as the field holds text, though it is no number. The load keeps it, and
        // number() has to cope.
        String threshold = make("lots");
        ASSERT_TRUE(g.exchange_string("SpamThreshold", threshold));
    });
    ClientSettings s;
    s.controls_build(nullptr);
    String version;
    load(s, version);
    struct Row {
        const char* key;
        std::string text;
        const char* note;
    };
    const Row rows[] = {
        {"CheckSpam", "1", "a text under a check box's key is passed over"},
        {"LineLength", "72", "a number under a text's key is passed over"},
        {"DefaultInbox", "Old Mailbox", "a mailbox that no longer exists keeps its text"},
        {"RestrictedAttachments2", RESTRICTED_ATTACHMENTS_DEFAULT, "an empty list gets the default back"},
        {"ScriptTest", SCRIPT_TEST_DEFAULT, "an empty tester text gets the sample back"},
        {"RestrictAttachments", "2", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.key) + ": " + r.note);
        EXPECT_EQ(str(s.text(r.key)), r.text);
    }
    // The copy follows the loaded value, not the default.
    EXPECT_FALSE(s.hyperlink_popup);
    // A number field without a number reads as 0.
    EXPECT_EQ(s.number("SpamThreshold"), 0);
    // number() also reads a text field: "72" gives 72.
    EXPECT_EQ(s.number("LineLength"), 72);
    // "Allow" disables the pattern field.
    EXPECT_FALSE(s.find("RestrictedAttachments2")->enabled);
}

TEST_F(ClientSettingsTest, RestrictedListOfEarlierVersions)
{
    // Cuts the default before the separator of the first Linux pattern. Should that pattern be
    // renamed, find fails, the whole list stays and the count of 44 below catches it.
    const std::string windows_only = std::string(RESTRICTED_ATTACHMENTS_DEFAULT).substr(0, std::string(RESTRICTED_ATTACHMENTS_DEFAULT).find(";*.DESKTOP"));
    ASSERT_EQ(pattern_count(windows_only), 44);
    struct Row {
        std::string stored;
        std::string loaded;
        const char* note;
    } rows[] = {
        {windows_only, RESTRICTED_ATTACHMENTS_DEFAULT, "the old default gains the Linux patterns"},
        {"*.EXE;*.BAT", "*.EXE;*.BAT", "a list of the user's own stays"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        // Each row writes the record anew and loads it into new settings, so the first list cannot
        // reach the second row.
        write_record([&](GlobFile& g) {
            String t = make(r.stored);
            ASSERT_TRUE(g.exchange_string("RestrictedAttachments2", t));
        });
        ClientSettings s;
        s.controls_build(nullptr);
        String version;
        load(s, version);
        EXPECT_EQ(str(s.text("RestrictedAttachments2")), r.loaded);
    }
}

TEST_F(ClientSettingsTest, ChangedTesterTextIsStored)
{
    ClientSettings s;
    s.controls_build(nullptr);
    // Differs from the sample, so it has to be written out; an unchanged sample is stored as an
    // empty text. The dump shows the line breaks as \x0D\x0A.
    s.find("ScriptTest")->text_set(make("Subject: mine\r\n\r\nbody"));
    save(s);
    EXPECT_NE(record_dump(path, 3).find("ScriptTest text \"Subject: mine\\x0D\\x0A\\x0D\\x0Abody\"\n"),
              std::string::npos);
}

TEST_F(ClientSettingsTest, FormatsGiveTheirFlags)
{
    ClientSettings s;
    s.controls_build(nullptr);
    // The flags are a sum: 1024 is in each value expected here, "(short)" adds 2, "(long)" adds 4
    // in its place and "(24 hour)" adds 192.
    EXPECT_EQ(s.formats.date_flags, 1024u + 2u);
    // A format given by name works through its flags and leaves the picture empty.
    EXPECT_EQ(s.formats.date_format.length, 0);
    // Returns whether something changed. controls_build has already worked out the formats, so a
    // call without an edit gives false.
    EXPECT_FALSE(s.formats_update());
    s.find("FormatTime")->text_set(make("(24 hour)"));
    EXPECT_TRUE(s.formats_update());
    EXPECT_EQ(s.formats.date_flags, 1024u + 2u + 192u);
    EXPECT_GT(s.formats.time_format.length, 0) << "the locale's time picture";
    // Two edits before one update: the texts have no effect until formats_update runs.
    s.find("FormatDate")->text_set(make("(long)"));
    s.find("FormatDateRecent")->text_set(make("d MMM"));
    EXPECT_TRUE(s.formats_update());
    EXPECT_EQ(s.formats.date_flags, 1024u + 4u + 192u);
    // A picture typed by the user adds no flag to 1024; it is passed on as UTF-16 text.
    EXPECT_EQ(s.formats.recent_flags, 1024u);
    EXPECT_TRUE(s.formats.recent_format.equals_cstr_w(u"d MMM"));
}

TEST_F(ClientSettingsTest, RepliedHue)
{
    ClientSettings s;
    s.controls_build(nullptr);
    // The hue runs over about 256 steps for the full circle: the default yellow lies near 62 of
    // 360 degrees, which gives 43, and blue at 240 degrees gives 170.
    EXPECT_EQ(s.replied_hue, 43);
    struct Row {
        bool used;
        int32_t colour;
        int hue;
        const char* note;
    } rows[] = {
        {false, 0x0000FF, 43, "unchecked: the icon's own colours"},
        {true, 0x0029F5EF, 43, "the default yellow"},
        {true, 0x0000FF, 0, "red"},
        {true, 0xFF0000, 170, "blue"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        s.find("RepliedColorUsed")->checked_set(r.used);
        s.find("RepliedColor")->number_set(r.colour);
        // The rows share one object, so their order counts. The update reports a change of hue,
        // not of the settings: 43 to 43 gives false twice, then 43 to 0 and 0 to 170 give true.
        const int before = s.replied_hue;
        EXPECT_EQ(s.replied_icon_update(), before != r.hue);
        EXPECT_EQ(s.replied_hue, r.hue);
        s.enable_states_update();
        EXPECT_EQ(s.find("RepliedColor")->enabled, r.used);
    }
}

TEST_F(ClientSettingsTest, SpamSwitchEnablesItsDependents)
{
    ClientSettings s;
    s.controls_build(nullptr);
    // Setting the value alone does not touch the other fields; enable_states_update carries the
    // switch over to them.
    s.find("CheckSpam")->checked_set(false);
    s.enable_states_update();
    for (const char* k : {"UseQuarantine", "PenalizeBadDate", "DKIM_Tested", "LinkBlacklisting", "Blacklists"})
        EXPECT_FALSE(s.find(k)->enabled) << k;
    // The threshold does not depend on the switch and stays open for editing.
    EXPECT_TRUE(s.find("SpamThreshold")->enabled);
    s.find("CheckSpam")->checked_set(true);
    s.enable_states_update();
    EXPECT_TRUE(s.find("PenalizeBadDate")->enabled);
}

TEST(MessageColours, TableByIndex)
{
    // Teal is green and blue at half strength, 0x808000 with red in the low byte. Index 0 stands
    // for no colour, and 16 and -1 must give the same, so a stored index has to be checked before
    // the table is read.
    EXPECT_STREQ(MESSAGE_COLOURS[14].name, "Teal");
    EXPECT_EQ(message_colour(14), 0x808000u);
    EXPECT_EQ(message_colour(0), MESSAGE_COLOUR_NONE);
    EXPECT_EQ(message_colour(4), 0x0000FFu);
    EXPECT_EQ(message_colour(16), MESSAGE_COLOUR_NONE);
    EXPECT_EQ(message_colour(-1), MESSAGE_COLOUR_NONE);
}

} // namespace
