// The incoming script's host without a server: the variables it reads and
// writes back, the automatic response (job 16532, RFC 3834, one address),
// the message tests, the window built-ins that answer Cancel, the refusals
// and the classes it may reach, and the bound on the text a run holds. The
// functions that reach the client's lists are in
// incoming_script_lists_test.cpp.

#include "client/script/incoming_script.h"

#include "client/mailbox.h"
#include "client/ui_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;

namespace {

// Runs short scripts over a hand-built Mailbox and IncomingMessage and reads the outcome from
// three places: the message's fields, the mailbox's error text and the global ui_queue, where
// automatic answers wait as jobs. The fixture keeps one mailbox and one message for a whole test,
// so state carries over from run to run unless a test resets it. The last two tests also drive the
// interpreter directly, to read its limits, its peak of held text and its policy, and to add
// functions of their own through a derived host.
String s8(const std::string& s) { return String::from_cstr(s.c_str()); }
// Goes by the stored length, not by a terminator, and turns null data into an empty string.
std::string str(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }

// Empties the queue as it reads: jobs with another command are dropped, and a second call finds
// nothing until a script queues more. Call it once after a run and keep the result.
std::vector<std::string> autoresponses()
{
    std::vector<std::string> out;
    GenericCommand job;
    while (ui_queue.get(job))
        if (job.command == 16532)
            out.push_back(str(job.text));
    return out;
}

class IncomingScriptTest : public ::testing::Test {
protected:
    Mailbox box;
    IncomingMessage message;
    // The queue outlives a test, so it is emptied here and again in TearDown. Otherwise an answer
    // left by one test would be counted in another.
    void SetUp() override
    {
        (void)autoresponses();
        box.name = s8("Box");
        message.mailbox_value = box.name;
        message.from = s8("Ann Smith <ann@example.test>");
    }
    void TearDown() override { (void)autoresponses(); }
    // Replaces the message's text and nothing else, so the other fields keep what an earlier run
    // left in them. The script may write to the same message, which is how results come back. The
    // return value is 0 when the script ran through; the tests below expect 16 for a refused call
    // and INCOMING_SCRIPT_LIMIT for too much text.
    int run(const std::string& text, const std::string& script)
    {
        message.text = s8(text);
        return receive_incoming_script(&box, s8(script), message, nullptr);
    }
};

// Starts with a header line and not a blank one, so a test can put further headers in front by
// plain concatenation.
const char k_plain[] = "From: Ann Smith <ann@example.test>\r\nSubject: Hi\r\nMessage-ID: <m@example.test>\r\n\r\nBody\r\n";

TEST_F(IncomingScriptTest, VariablesGoInAndComeBack)
{
    // Once C++ has read the literal, the script holds "\" as a string of one backslash. CR stands
    // for a whole line end: CR + CR gives the "\r\n\r\n" expected in the text below.
    ASSERT_EQ(run(k_plain, "[[let Mailbox = Domain + \"\\\" + FirstName]][[let Read = TRUE]][[let Color = 5]]"
                           "[[let SpamScore = 7]][[let SpamCheck = FALSE]][[let IncomingSave = FALSE]]"
                           "[[let IncomingDelete = TRUE]][[let Message = \"X: y\" + CR + CR + \"new\"]]"),
              0)
        << str(box.error_text);
    EXPECT_EQ(str(message.mailbox_value), "example.test\\Ann");
    EXPECT_TRUE(message.read);
    EXPECT_EQ(message.colour, 5);
    EXPECT_EQ(message.spam_score, 7);
    EXPECT_FALSE(message.spam_check);
    EXPECT_FALSE(message.save);
    EXPECT_TRUE(message.remove);
    EXPECT_EQ(str(message.text), "X: y\r\n\r\nnew");
}

TEST_F(IncomingScriptTest, AutorespondFollowsRfc3834)
{
    const std::string script = "[[autorespond(\"Me <me@example.test>\", \"Away\\r\\nBcc: evil@example.test\", \"Back soon\")]]";
    struct Row {
        const char* note;
        std::string message;
        bool answered;
    };
    // The last row has no From header, yet message.from still holds Ann's address from SetUp. No
    // answer is expected, so the recipient has to come from the headers in the text, not from that
    // field.
    const Row rows[] = {
        {"an ordinary message is answered", k_plain, true},
        {"Reply-To wins", std::string("Reply-To: other@example.test\r\n") + k_plain, true},
        {"auto-generated mail is not", std::string("Auto-Submitted: auto-generated\r\n") + k_plain, false},
        {"Auto-Submitted: no is answered", std::string("Auto-Submitted:  No\r\n") + k_plain, true},
        {"bulk mail is not", std::string("Precedence: bulk\r\n") + k_plain, false},
        {"list mail is not", std::string("List-Id: <list.example.test>\r\n") + k_plain, false},
        {"no sender: nothing", "Subject: x\r\n\r\nbody\r\n", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        // A message that gets no answer is no error: the script still ends with 0.
        ASSERT_EQ(run(r.message, script), 0) << str(box.error_text);
        // Read in each round, before any check can skip the rest, so the count belongs to this row
        // alone.
        const std::vector<std::string> sent = autoresponses();
        ASSERT_EQ(sent.size(), r.answered ? 1u : 0u);
        if (!r.answered)
            continue;
        const std::string& m = sent[0];
        EXPECT_NE(m.find("Auto-Submitted: auto-replied\r\n"), std::string::npos) << m;
        // Looks for Bcc at the start of a line; the same letters inside the Subject value would be
        // harmless to this check.
        EXPECT_EQ(m.find("\r\nBcc:"), std::string::npos) << "a line break in a value starts no header";
        // The row's own text picks the expected recipient: a message that begins with Reply-To
        // must be answered there, the others at the From address.
        EXPECT_NE(m.find(r.message.find("Reply-To") == 0 ? "To: other@example.test\r\n" : "To: Ann Smith"),
                  std::string::npos)
            << m;
        EXPECT_NE(m.find("\r\n\r\nBack soon"), std::string::npos);
    }
}

TEST_F(IncomingScriptTest, HostFunctionsAndRefusals)
{
    struct Row {
        const char* note;
        std::string message;
        const char* script;
        int code;
        const char* mailbox; // the Mailbox value afterwards, or a part of the error
    };
    // Two wordings of refusal are told apart. qmerge, include and batch_run are refused by name,
    // with a reason after the colon; file_run is refused for its class, with the shorter sentence.
    const Row rows[] = {
        {"incoming_is_autoresponse", std::string("Auto-Submitted: auto-replied\r\n") + k_plain,
         "[[let Mailbox = incoming_is_autoresponse()]]", 0, "1"},
        {"not an autoresponse", k_plain, "[[let Mailbox = incoming_is_autoresponse()]]", 0, "0"},
        {"trusted() without the client's settings", k_plain, "[[let Mailbox = trusted()]]", 0, "0"},
        {"trust_address is accepted", k_plain, "[[trust_address(\"ann@example.test\")]][[let Mailbox = \"ok\"]]", 0,
         "ok"},
        {"a window answers Cancel", k_plain, "[[let Mailbox = mw_ok(\"t\", 0)]]", 0, "2"},
        {"incoming_get_ip", std::string("Received: from x ([203.0.113.9]) by y\r\n") + k_plain,
         "[[let Mailbox = incoming_get_ip()]]", 0, "203.0.113.9"},
        {"qmerge is refused", k_plain, "[[qmerge(\"[[let Read = TRUE]]\")]]", 16, "qmerge() is not allowed"},
        {"include is refused", k_plain, "[[include(\"/tmp/x.txt\")]]", 16,
         "include() is not allowed in the incoming script: it would run a file"},
        {"batch_run is refused", k_plain, "[[batch_run(\"true\")]]", 16,
         "batch_run() is not allowed in the incoming script: it would run a command line"},
        {"a built-in of a class it may not reach", k_plain, "[[file_run(\"true\")]]", 16,
         "file_run() is not allowed in the Incoming Script."},
        {"imap_move without a session", k_plain, "[[imap_move(\"x\")]]", 16,
         "imap_move() was called but there is no IMAP4 session"},
        {"a removed built-in", k_plain, "[[email_send(\"a\")]]", 16, "*** Incoming Script Error ***"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        // A new message per row, since run() would keep a Mailbox value set by the script before.
        // The sender field stays at its default here.
        message = IncomingMessage();
        message.mailbox_value = box.name;
        // Errors are searched for a part of the text, so a leftover from the previous row could
        // make a wrong row pass.
        box.error_text.clear();
        const int code = run(r.message, r.script);
        EXPECT_EQ(code, r.code) << str(box.error_text);
        if (r.code == 0)
            EXPECT_EQ(str(message.mailbox_value), r.mailbox);
        else
            EXPECT_NE(str(box.error_text).find(r.mailbox), std::string::npos) << str(box.error_text);
    }
}

// One automatic answer, to one address: Reply-To's first, else From's
// first, never every address a sender lists.
TEST_F(IncomingScriptTest, AutorespondAnswersOneAddress)
{
    std::string fifty;
    for (int i = 1; i <= 50; ++i)
        fifty += (i > 1 ? ", " : "") + std::string("r") + std::to_string(i) + "@example.test";
    const std::string body = "Subject: Hi\r\nMessage-ID: <m@example.test>\r\n\r\nBody\r\n";
    const struct {
        const char* note;
        std::string headers;
        const char* to;
    } rows[] = {
        {"fifty addresses in Reply-To", "From: ann@example.test\r\nReply-To: " + fifty + "\r\n", "r1@example.test"},
        {"the first valid one of Reply-To",
         "From: ann@example.test\r\nReply-To: not an address, Bob <bob@example.test>, carol@example.test\r\n",
         "Bob <bob@example.test>"},
        {"Reply-To without a valid address: From",
         "From: Ann <ann@example.test>\r\nReply-To: nobody at all\r\n", "Ann <ann@example.test>"},
        {"From's first of several", "From: ann@example.test, dan@example.test\r\n", "ann@example.test"},
    };
    const std::string script = "[[autorespond(\"Me <me@example.test>\", \"Away\", \"Back soon\")]]";
    for (const auto& r : rows) {
        SCOPED_TRACE(r.note);
        ASSERT_EQ(run(r.headers + body, script), 0) << str(box.error_text);
        const std::vector<std::string> sent = autoresponses();
        ASSERT_EQ(sent.size(), 1u);
        const std::string& m = sent[0];
        // The leading line break keeps "Reply-To: " from matching. The search for the end starts 2
        // further on, past that same break, and the value starts at to + 6, the length of "\r\nTo:
        // ".
        const size_t to = m.find("\r\nTo: ");
        ASSERT_NE(to, std::string::npos) << m;
        const size_t end = m.find("\r\n", to + 2);
        EXPECT_EQ(m.substr(to + 6, end - to - 6), r.to) << m;
        // Searched in the whole answer, so a further address may not turn up in another header
        // either.
        EXPECT_EQ(m.find("r2@example.test"), std::string::npos);
        EXPECT_EQ(m.find("dan@example.test"), std::string::npos);
    }
}

// A 4 MB text, then a function that keeps a copy at every level of its
// calls (its argument, its parameter and its own variable): each text is
// within the bound on one text, the run as a whole would not be.
const char k_recursive[] =
    "[[var s = \"xxxxxxxx\"]][[var i = 0]][[WHILE i < 19]][[let s = s + s]][[let i += 1]][[ENDW]]"
    "[[function Void f(Number n, String s)]][[var t = s + \".\"]][[IF n > 0]][[f(n - 1, t)]][[ENDIF]][[endf]]"
    "[[f(10, s)]][[let Mailbox = \"done\"]]";

// The loop doubles 8 characters 19 times: 8 * 2^19 = 4,194,304. f then calls itself with n from 10
// down to 0, and the outer calls still hold their copies while the inner ones add theirs, each
// level's text one "." longer.
TEST_F(IncomingScriptTest, ARecursiveScriptStopsAtTheTextHeldInAll)
{
    const std::string text = std::string(k_plain) + std::string(1024, 'b') + "\r\n";
    ASSERT_EQ(run(text, k_recursive), INCOMING_SCRIPT_LIMIT) << str(box.error_text);
    // rfind() with position 0 can match at the very start and nowhere else, so this tests a
    // prefix. The number that follows in the message is left open.
    EXPECT_EQ(str(box.error_text).rfind("Size limit reached: the texts held at once grew beyond ", 0), 0u)
        << str(box.error_text);
    EXPECT_EQ(str(message.text), text) << "the message as if no script ran";
    EXPECT_EQ(str(message.mailbox_value), "Box");

    // The interpreter's own count stayed within the bound: the text of one
    // message's size bound, twice.
    IncomingScriptInterpreter interp;
    // The bounds grow with the message. This text has 87 + 1024 + 2 = 1113 bytes, so one text may
    // hold 8904 bytes plus INCOMING_SCRIPT_SIZE_EXTRA, and all texts together twice that.
    interp.bounds_set(static_cast<int64_t>(text.size()));
    const int64_t one = static_cast<int64_t>(text.size()) * 8 + INCOMING_SCRIPT_SIZE_EXTRA;
    EXPECT_EQ(interp.limits.text_bytes, one);
    EXPECT_EQ(interp.limits.live_text_bytes, 2 * one);
    interp.constants_define();
    interp.variable_set("Message", Var(s8(text)));
    String script = s8(k_recursive);
    // The interpreter itself reports a plain QM_ERROR here; receive_incoming_script() gave the
    // same script its own code for the limit.
    EXPECT_EQ(interp.merge_part(44, script, 0, 0), QM_ERROR);
    EXPECT_LE(interp.live_text_peak(), 2 * one);
    // The slack is one level's three copies of 4 MB, plus 64 bytes for the added dots. A peak
    // below that would mean the run was stopped well before the bound.
    EXPECT_GT(interp.live_text_peak(), 2 * one - 3 * (4 << 20) - 64) << "held up to the bound";
}

// The classes are named, and the refusals stand over whatever the
// built-ins of those names come to do.
class RealBuiltinsHost : public IncomingScriptInterpreter {
public:
    // Ignores its arguments and leaves a fixed word, so "ran" in the merged text proves that the
    // call got through.
    static int runs(Vector<Var>&, Var& result, QMergeInterpreter&)
    {
        result.set_cstring("ran");
        return 0;
    }
    void host_functions_add() override
    {
        // As if the built-ins were real, before the host's own table.
        static const QMergeFunctionEntry real[] = {
            {"qmerge", "s", runs, QM_REACH_PURE},
            {"include", "s", runs, QM_REACH_FILES_READ},
            {"batch_run", "s", runs, QM_REACH_PROCESSES},
            {nullptr, nullptr, nullptr, 0},
        };
        // These entries go in ahead of the base class's table, which then has to win for the same
        // three names. The test expects its refusals, not "ran".
        functions_add(real);
        IncomingScriptInterpreter::host_functions_add();
        static const QMergeFunctionEntry extra[] = {
            {"spawn", "s", runs, QM_REACH_PROCESSES},
            {"ask", "s", runs, QM_REACH_WINDOWS},
            {"query", "s", runs, QM_REACH_DATABASE},
            {"mailing", "s", runs, QM_REACH_MASS_MAILING},
            {"fetch", "s", runs, QM_REACH_NETWORK},
            {"save", "s", runs, QM_REACH_FILES_WRITE},
            {nullptr, nullptr, nullptr, 0},
        };
        functions_add(extra);
    }
};

TEST(IncomingScriptReach, ClassesNamedAndRefusalsKept)
{
    EXPECT_EQ(IncomingScriptInterpreter().policy.allowed, INCOMING_SCRIPT_REACH);
    EXPECT_FALSE(IncomingScriptInterpreter().policy.shell_allowed) << "no command line reaches a shell";
    // Spells the set out, so a class added to the constant fails here until this list is changed
    // too. Processes, windows, the database and mass mailing are not in it.
    EXPECT_EQ(INCOMING_SCRIPT_REACH,
              QM_REACH_PURE | QM_REACH_FILES_READ | QM_REACH_FILES_WRITE | QM_REACH_NETWORK | QM_REACH_SOUND);
    // batch_run and spawn are both registered under QM_REACH_PROCESSES, but batch_run must still
    // give the refusal made for its name. fetch and save show that an allowed class does run.
    const struct {
        const char* call;
        const char* error; // null: it runs
    } rows[] = {
        {"qmerge", "qmerge() is not allowed in the incoming script: it would run a value"},
        {"include", "include() is not allowed in the incoming script: it would run a file"},
        {"batch_run", "batch_run() is not allowed in the incoming script: it would run a command line"},
        {"spawn", "spawn() is not allowed in the Incoming Script."},
        {"ask", "ask() is not allowed in the Incoming Script."},
        {"query", "query() is not allowed in the Incoming Script."},
        {"mailing", "mailing() is not allowed in the Incoming Script."},
        {"fetch", nullptr},
        {"save", nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.call);
        // A new host per row, so last_error_message can't come from an earlier call.
        RealBuiltinsHost host;
        host.constants_define();
        String script = s8(std::string("[[") + r.call + "(\"x\")]]");
        // The merge works in place: on success the script's text is replaced by its output, so
        // [[fetch("x")]] becomes "ran".
        const int status = host.merge_part(44, script, 0, 0);
        if (!r.error) {
            EXPECT_EQ(status, QM_OK) << str(host.last_error_message);
            EXPECT_EQ(str(script), "ran");
            continue;
        }
        EXPECT_EQ(status, QM_ERROR);
        EXPECT_EQ(str(host.last_error_message).rfind(r.error, 0), 0u) << str(host.last_error_message);
    }
}

} // namespace
