// The browser host: creation, the user agent, links and where they may go,
// URL resolution inside the local folder and the caches, content trust,
// zoom, element access and the document operations over the tree.

#include "client/browser/browser_document.h"
#include "client/browser/browser_host.h"
#include "window/kx_message_box.h"

#include "tests/draw/draw_world.h"
#include "tests/support/fake_opener.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>
#include <mutex>
#include <string>
#include <vector>

using namespace ostrel;

namespace {

// Runs the browser host and its document helpers on small pieces of markup. Markup goes in through
// html_set() and is read back through html_get(), the view's layout map or the engine's markup,
// while navigation, zoom and edits are judged by their result codes and by the tree they leave.
// RecordingHost replaces the opener, the question to the user, the status query and the poster
// with recorders, so effects outside the host become lists to compare. Answers to status checks
// arrive as posted jobs, so a trusted test has to run those jobs before it reads the tree.
std::string u8(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// Widens byte by byte, which is right for ASCII only; a UTF-8 sequence would become one unit per
// byte.
std::u16string w(const std::string& s) { return std::u16string(s.begin(), s.end()); }

void write_file(const std::string& path, const std::string& bytes)
{
    // The stream closes when the function returns, so the file is complete before a host looks for
    // it.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

// A host whose opener, asker and status checks are recorders.
class RecordingHost : public BrowserHost {
public:
    std::vector<std::string> opened;
    std::vector<std::string> asked;
    // The answer given to the host's question; false plays a user who declines.
    bool agree = true;
    std::vector<std::string> status_asked;
    // Guards status_asked and posted, which the status query and the poster may touch from a
    // worker thread. The opener and the asker write their lists without it.
    std::mutex lock;
    // Read at the moment a check runs, so a test has to set it before html_set() starts the
    // checks.
    int status_answer = 404;
    std::vector<std::function<void()>> posted;

    RecordingHost()
    {
        // The recorders capture this, so a host must stay where it was built: a copy would go on
        // writing into the first object.
        opener_set([this](const std::u16string& a) {
            opened.push_back(u8(a));
            return true;
        });
        asker_set([this](const std::u16string& f) {
            asked.push_back(u8(f));
            return agree;
        });
        status_query_set([this](const std::u16string& url) {
            std::lock_guard<std::mutex> guard(lock);
            status_asked.push_back(u8(url));
            return status_answer;
        });
        // Jobs are only stored here. Nothing runs until run_posted(), so the test decides when an
        // answer reaches the tree.
        poster_set([this](std::function<void()> job) {
            std::lock_guard<std::mutex> guard(lock);
            posted.push_back(std::move(job));
        });
    }

    // Runs what is posted (the status checks' answers, and the view's own
    // picture fetches under trust) until no status check waits.
    bool run_posted()
    {
        // At most 4000 rounds with a 5 ms pause, so it gives up after 20 seconds or a little more
        // and answers false instead of hanging.
        for (int i = 0; i < 4000; ++i) {
            std::vector<std::function<void()>> now;
            {
                // The jobs are taken out under the lock and run without it. A job that posts again
                // would otherwise lock the same mutex twice, and its push could invalidate the
                // loop's iterators; now it waits for the next round.
                std::lock_guard<std::mutex> guard(lock);
                now.swap(posted);
            }
            for (auto& j : now)
                j();
            // Tested after the jobs, so a host with no check waiting still gets one round of its
            // posted work.
            if (status_checks_pending() == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
};

class BrowserHostTest : public ::testing::Test {
protected:
    // A fixture member, so it is built before the test body and outlives the hosts created there.
    kx::DrawWorld world;
};

int g_boxes = 0;
std::string g_box_text;
// Takes the place of the real message box, so a failed creation neither waits for a user nor goes
// uncounted. A null text is recorded as empty.
int box_recorder(const kx::MessageBoxRequest& r)
{
    ++g_boxes;
    g_box_text = r.text ? r.text : "";
    return 1;
}

} // namespace

TEST_F(BrowserHostTest, UserAgentExpandsItsStarOnce)
{
    // The engine's own text is asked for at run time and the expected answers are built from it,
    // so the cases hold whatever it is.
    const std::u16string own = BrowserHost::browser_user_agent_get();
    ASSERT_FALSE(own.empty());
    const struct {
        const char* note;
        std::u16string set;
        std::u16string answer;
    } cases[] = {
        {"the product after the engine's own", u"* Ostrel/21.0", own + u" Ostrel/21.0"},
        {"a lone star is the engine's own", u"*", own},
        {"a plain text stays", u"Agent/1", u"Agent/1"},
        {"empty: none", u"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        BrowserHost host;
        host.user_agent_set(c.set);
        // This call does the expansion and stores it: "* Ostrel/21.0" becomes the engine's text
        // followed by " Ostrel/21.0". Until it is made, user_agent() still gives the text with its
        // star, as the product case below shows.
        EXPECT_EQ(host.user_agent_answer(), c.answer);
        // The second query answers the stored, expanded text.
        EXPECT_EQ(host.user_agent(), c.answer);
        EXPECT_EQ(host.user_agent_answer(), c.answer);
    }
    BrowserHost product;
    product.user_agent_product_set();
    EXPECT_EQ(product.user_agent(), u"* Ostrel/21.0");
    // Trusted fetches send it.
    product.create(nullptr);
    // The refresh brings the agent into the view's policy, where the star must already be
    // replaced.
    product.download_flags_refresh();
    EXPECT_EQ(product.view().policy().user_agent, u8(own) + " Ostrel/21.0");
}

TEST_F(BrowserHostTest, TwoFailedCreationsShowOneBox)
{
    // The hook is shared by the whole process, so the former one is kept and put back at the end.
    const kx::MessageBoxHook old = kx::message_box_hook_set(box_recorder);
    g_boxes = 0;
    // Whether the box was shown is remembered across hosts. Clearing it lets the count start
    // afresh even if an earlier test had a failed creation.
    BrowserHost::creation_box_reset();
    BrowserHost::creation_fail_set(true);
    BrowserHost a;
    BrowserHost b;
    EXPECT_FALSE(a.create(nullptr));
    EXPECT_FALSE(b.create(nullptr));
    // A third failure, on a host that has failed before, still adds no box.
    EXPECT_FALSE(a.create(nullptr));
    BrowserHost::creation_fail_set(false);
    EXPECT_EQ(g_boxes, 1);
    EXPECT_EQ(g_box_text, BROWSER_CREATE_FAILED_TEXT);
    // Retryable: it works once the cause is gone, without a box.
    EXPECT_TRUE(a.create(nullptr));
    // Creating a host that already exists also answers true.
    EXPECT_TRUE(a.create(nullptr));
    EXPECT_EQ(g_boxes, 1);
    kx::message_box_hook_set(old);
}

TEST_F(BrowserHostTest, LinksReachTheOpenerOnlyAsWebOrMail)
{
    // Only http, https and mailto addresses get through. "httpx:" shows that the scheme is matched
    // whole and not by its beginning, and the line feed row shows that a good scheme does not save
    // an address with control characters in it.
    const struct {
        const char* note;
        const char* address;
        // A web or mail address meant for a new window opens even when the outside setting is off;
        // without a new window, that setting decides.
        bool new_window;
        bool outside;     // links open outside
        const char* opened; // null: nothing
    } cases[] = {
        {"web, outside on", "https://x.test/a", false, true, "https://x.test/a"},
        {"plain http", "http://x.test/", false, true, "http://x.test/"},
        {"web, outside off: nothing", "https://x.test/a", false, false, nullptr},
        {"new window web", "http://x.test/n", true, false, "http://x.test/n"},
        {"new window mail", "mailto:a@x.test", true, false, "mailto:a@x.test"},
        {"new window file", "file:///etc/passwd", true, true, nullptr},
        {"new window script", "javascript:alert(1)", true, true, nullptr},
        {"new window data", "data:text/html,<b>x</b>", true, true, nullptr},
        {"new window program", "C:\\Windows\\calc.exe", true, true, nullptr},
        {"http-like scheme", "httpx://x.test/", false, true, nullptr},
        {"control characters", "http://x.test/\n--flag", true, true, nullptr},
        {"a place in the page", "#top", false, true, nullptr},
        {"button", "button:Send", false, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        RecordingHost host;
        ASSERT_TRUE(host.create(nullptr));
        host.links_open_outside_set(c.outside);
        // The answer is true for refused addresses as well, so only the opened list tells a
        // refusal from a launch.
        EXPECT_TRUE(host.navigate_request(c.address, c.new_window));
        if (c.opened) {
            ASSERT_EQ(host.opened.size(), 1u);
            EXPECT_EQ(host.opened[0], c.opened);
        } else {
            // The text after << is evaluated only when the expectation fails, so opened[0] is not
            // read from an empty list.
            EXPECT_TRUE(host.opened.empty()) << host.opened[0];
        }
    }
}

TEST_F(BrowserHostTest, ClickedLinksGoToTheFakeLauncher)
{
    test_world::FakeOpener fake("opener");
    ASSERT_FALSE(fake.folder.empty());
    BrowserHost host; // the real opener, through the fake xdg-open
    ASSERT_TRUE(host.create(nullptr));
    host.links_open_outside_set(true);
    host.rect_set(0, 0, 299, 199);
    host.html_set("<body style=\"margin:0\">"
                  "<div style=\"height:20px\"><a href=\"https://x.test/page\">web</a></div>"
                  "<div style=\"height:20px\"><a href=\"javascript:alert(1)\">script</a></div>"
                  "<div style=\"height:20px\"><a href=\"file:///etc/passwd\">file</a></div>"
                  "<div style=\"height:20px\"><a href=\"data:text/html,x\">data</a></div>"
                  "<div style=\"height:20px\"><a href=\"https://x.test/new\" target=\"_blank\">new</a></div>"
                  "</body>");
    // With no body margin and rows 20 pixels high, the links start at 0, 20, 40, 60 and 80; each
    // click lands 8 pixels into its row, on the text at the left edge.
    const int ys[] = {8, 28, 48, 68, 88};
    for (int y : ys) {
        HtmlMouseEvent e;
        e.x = 5;
        e.y = y;
        e.button = 1;
        host.mouse_down(e);
        // A click is a press and a release at the same point, so both events are sent with the
        // same coordinates.
        host.mouse_up(e);
    }
    const std::vector<std::string> got = fake.recorded();
    // Five clicks, two launches: the script, file and data links must leave no record even with
    // outside opening on.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "https://x.test/page");
    EXPECT_EQ(got[1], "https://x.test/new");
}

TEST_F(BrowserHostTest, PlaceholdersOpenOnlyTheMessagesOwnFilesAfterAsking)
{
    const std::string folder = test_world::temp_folder("msg");
    write_file(folder + "/report.pdf", "%PDF");
    write_file(folder + "/tool.exe", "MZ");
    write_file(folder + "/run.sh", "#!/bin/sh");
    write_file(folder + "/noext", "x");
    const std::string base = BROWSER_PLACEHOLDER_BASE;
    // The rows for tool.exe, run.sh and noext name files that exist and have the user's consent,
    // so it is the kind of file alone that stops them. For report.pdf the consent decides.
    const struct {
        const char* note;
        std::string rest;
        bool agree;
        bool opened;
    } cases[] = {
        {"a document, agreed", "report.pdf", true, true},
        {"a document, declined", "report.pdf", false, false},
        {"escaped name", "report%2Epdf", true, true},
        {"a program", "tool.exe", true, false},
        {"a script", "run.sh", true, false},
        {"no kind", "noext", true, false},
        {"out of the folder", "..%2F..%2Fetc%2Fpasswd", true, false},
        {"a path", "sub/report.pdf", true, false},
        {"missing", "gone.pdf", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        RecordingHost host;
        ASSERT_TRUE(host.create(nullptr));
        host.local_folder_set(w(folder));
        host.local_placeholder_set(true);
        host.agree = c.agree;
        EXPECT_TRUE(host.navigate_request(base + c.rest, false));
        EXPECT_EQ(host.opened.size(), c.opened ? 1u : 0u);
        if (c.opened) {
            // Both rows that open mean report.pdf, one of them written report%2Epdf, so the name
            // is unescaped before it is joined to the folder.
            EXPECT_EQ(host.opened[0], folder + "/report.pdf");
        }
    }
    // Without the flag a placeholder is only a web address (open outside
    // is off): nothing.
    RecordingHost off;
    off.create(nullptr);
    off.local_folder_set(w(folder));
    EXPECT_TRUE(off.navigate_request(base + "report.pdf", false));
    EXPECT_TRUE(off.opened.empty());
    // The user is not even asked: without the flag the address never gets as far as the question.
    EXPECT_TRUE(off.asked.empty());
}

TEST_F(BrowserHostTest, AddressesResolveOnlyInsideTheFolderAndCaches)
{
    const std::string folder = test_world::temp_folder("res");
    write_file(folder + "/pic.png", "x");
    write_file(folder + "/a b.png", "x");
    // This folder holds a real file, so the rows that point here fail because of where the file
    // lies and not because it is missing.
    const std::string outside = test_world::temp_folder("out");
    write_file(outside + "/secret.png", "x");
    // A cid name loses its tail after the @ only when the tail looks like hex digits and dots.
    // "@01D2A3B4.5C6D7E80" is cut off and leaves pic.png; "@example.com" stays, and no file has
    // that whole name.
    const struct {
        const char* note;
        std::string url;
        bool resolved;
        std::string out;
    } cases[] = {
        {"about:blank and a name", "about:blankpic.png", true, "file://" + folder + "/pic.png"},
        {"about: and a name", "about:pic.png", true, "file://" + folder + "/pic.png"},
        {"cid with a hex tail", "cid:pic.png@01D2A3B4.5C6D7E80", true, "file://" + folder + "/pic.png"},
        {"cid with a host tail stays whole", "cid:pic.png@example.com", false, ""},
        {"bare name", "pic.png", true, "file://" + folder + "/pic.png"},
        {"escaped name", "a%20b.png", true, "file://" + folder + "/a b.png"},
        {"data untouched", "data:image/png;base64,AAAA", false, ""},
        {"empty", "", false, ""},
        {"file inside the folder", "file://" + folder + "/pic.png", true, "file://" + folder + "/pic.png"},
        {"file escaped inside", "file://" + folder + "/a%20b.png", true, "file://" + folder + "/a b.png"},
        {"file outside the folder", "file://" + outside + "/secret.png", false, ""},
        {"file escaped outside", "file://" + outside + "/secret%2Epng", false, ""},
        {"climbing out", "../" + outside.substr(outside.rfind('/') + 1) + "/secret.png", false, ""},
        {"missing", "none.png", false, ""},
        {"web without a local copy", "https://x.test/none.png", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        BrowserHost host;
        host.create(nullptr);
        host.local_folder_set(w(folder));
        std::u16string out;
        EXPECT_EQ(host.url_resolve(w(c.url), out), c.resolved);
        // The output is compared only on success; after a miss the test asks nothing of it.
        if (c.resolved) {
            EXPECT_EQ(u8(out), c.out);
        }
    }

    // The caches come before the folder; web addresses never.
    BrowserHost host;
    // This host gets no local folder, so an address can only come from the cache lookup below.
    host.create(nullptr);
    std::vector<std::string> looked;
    // A lookup answers true and fills in the path on a hit. The second lookup is left null, which
    // the host has to accept.
    host.file_caches_set(
        [&](const std::string& name, std::string& path) {
            looked.push_back(name);
            if (name != "part.gif")
                return false;
            path = "/cache/part.gif";
            return true;
        },
        nullptr);
    std::u16string out;
    // Either spelling may hit. If the cid form resolves, || skips the bare name.
    EXPECT_TRUE(host.url_resolve(u"cid:part.gif", out) || host.url_resolve(u"part.gif", out));
    EXPECT_EQ(u8(out), "file:///cache/part.gif");
    // Cleared so that the check below sees only what the web address caused.
    looked.clear();
    EXPECT_FALSE(host.url_from_file_caches(u"http://x.test/part.gif", out));
    // An empty list proves more than a miss: the web address is turned away before the lookup is
    // called at all.
    EXPECT_TRUE(looked.empty());
}

TEST_F(BrowserHostTest, ImageFixupRunsOnceBeforeThePaintAndImageModeOneEmptiesEverything)
{
    const std::string folder = test_world::temp_folder("fix");
    write_file(folder + "/logo.png", "x");
    const std::string html = "<body background=\"cid:logo.png@AB12\"><table background=\"logo.png\"><tr>"
                             "<td background=\"cid:logo.png\">x</td></tr></table>"
                             "<img src=\"cid:logo.png@ab.12\"><img src=\"data:image/gif;base64,R0lG\">"
                             "<img src=\"https://x.test/remote.png\"></body>";
    {
        RecordingHost host;
        host.create(nullptr);
        host.local_folder_set(w(folder));
        host.html_set(html);
        // True straight after html_set(), with no paint asked for in between.
        EXPECT_TRUE(host.image_fixup_done());
        std::string out;
        host.html_get(out);
        const std::string local = "file://" + folder + "/logo.png";
        size_t count = 0;
        for (size_t at = out.find(local); at != std::string::npos; at = out.find(local, at + 1))
            ++count;
        // The four are the backgrounds of body, table and cell and the first picture. Both cid
        // tails, @AB12 and @ab.12, are cut off, so all of them end at the same file.
        EXPECT_EQ(count, 4u) << out;
        EXPECT_NE(out.find("data:image/gif;base64,R0lG"), std::string::npos);
        EXPECT_NE(out.find("https://x.test/remote.png"), std::string::npos);
        // The engine was given the fixed tree.
        EXPECT_NE(host.view().engine_html().find(local), std::string::npos);
    }
    {
        RecordingHost host;
        host.create(nullptr);
        host.local_folder_set(w(folder));
        // Has to come before html_set(), because the pictures are dealt with inside that call.
        host.image_mode_set(1);
        host.html_set(html);
        std::string out;
        host.html_get(out);
        // A resolved file address would also end in logo.png, so this rules out both the original
        // and the replaced form.
        EXPECT_EQ(out.find("logo.png"), std::string::npos) << out;
        EXPECT_EQ(out.find("data:image"), std::string::npos) << out;
        EXPECT_EQ(out.find("remote.png"), std::string::npos) << out;
    }
}

TEST_F(BrowserHostTest, StatusChecksOnlyWhenTrustedAndOffTheGuiThread)
{
    const std::string folder = test_world::temp_folder("st");
    write_file(folder + "/remote.png", "x");
    const std::string html = "<p><img src=\"http://x.test/img/remote.png\"></p>";
    {
        SCOPED_TRACE("untrusted: no request, the local copy");
        RecordingHost host;
        host.create(nullptr);
        host.local_folder_set(w(folder));
        // run_posted() is not needed here: for untrusted content the local copy is put in before
        // html_set() returns.
        host.html_set(html);
        EXPECT_TRUE(host.status_asked.empty());
        std::string out;
        host.html_get(out);
        EXPECT_NE(out.find("file://" + folder + "/remote.png"), std::string::npos) << out;
    }
    // Only a 200 keeps the web address. Both 404 and 0, which stands for no answer, bring in the
    // local file.
    const struct {
        const char* note;
        int status;
        bool local;
    } cases[] = {
        {"the web copy is missing: the local one", 404, true},
        {"the web copy is there: kept", 200, false},
        {"no answer: the local one", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        RecordingHost host;
        host.create(nullptr);
        host.local_folder_set(w(folder));
        // Trust decides whether a web picture leads to a request, so it is set before the markup
        // arrives.
        host.content_trust_set(true);
        host.status_answer = c.status;
        host.html_set(html);
        // The answer changes the tree from a posted job, so the markup is final only after this
        // returns.
        ASSERT_TRUE(host.run_posted());
        EXPECT_EQ(host.status_checks_pending(), 0);
        ASSERT_EQ(host.status_asked.size(), 1u);
        // The query gets the web address as written in the markup, not the local file it may be
        // replaced with.
        EXPECT_EQ(host.status_asked[0], "http://x.test/img/remote.png");
        std::string out;
        host.html_get(out);
        EXPECT_EQ(out.find("file://" + folder + "/remote.png") != std::string::npos, c.local) << out;
    }
}

TEST_F(BrowserHostTest, TrustMovesTheEightFlagsTogether)
{
    BrowserHost host;
    // A new host counts as untrusted but starts without bit 0x1000, so its value differs from the
    // one left by taking trust away later.
    EXPECT_EQ(host.download_flags(), 0x780u);
    EXPECT_FALSE(host.content_trusted());
    host.content_trust_set(true);
    EXPECT_TRUE(host.content_trusted());
    // Granting trust sets the three bits of 0x70 and clears the four of 0x780.
    EXPECT_EQ(host.download_flags(), 0x70u);
    host.content_trust_set(false);
    EXPECT_FALSE(host.content_trusted());
    // Taking trust away clears 0x70 and sets the five bits of 0x1780. The two sets share no bit,
    // and three plus five make the eight flags that move together.
    EXPECT_EQ(host.download_flags(), 0x1780u);
    host.create(nullptr);
    host.download_flags_refresh();
    EXPECT_FALSE(host.view().policy().images_trusted);
    host.content_trust_set(true);
    // The view works from its policy, so the flags are carried over with a refresh before it is
    // read; the policy is checked in both states.
    host.download_flags_refresh();
    EXPECT_TRUE(host.view().policy().images_trusted);
}

TEST_F(BrowserHostTest, ZoomByStyleByFontSizeAndOptical)
{
    const struct {
        const char* note;
        // Method 0 writes the style property zoom, method 1 writes font-size as a percentage, and
        // method 2 writes no style at all. Another number is refused.
        int method;
        double factor;
        int32_t result;
        const char* property;
        const char* value;
        // The factor after clamping, not the one asked for: 20.0 by style is kept as 10.0, and 0.1
        // by font size as 0.2, written 20%. The refused method leaves the factor at 1.0.
        double stored;
    } cases[] = {
        {"style zoom clamps high", 0, 20.0, BH_S_OK, "zoom", "10.0", 10.0},
        {"style zoom clamps low", 0, 0.01, BH_S_OK, "zoom", "0.2", 0.2},
        {"font size clamps low", 1, 0.1, BH_S_OK, "font-size", "20%", 0.2},
        {"font size", 1, 1.5, BH_S_OK, "font-size", "150%", 1.5},
        {"optical", 2, 1.5, BH_S_OK, nullptr, nullptr, 1.5},
        {"optical clamps to 1000 %", 2, 50.0, BH_S_OK, nullptr, nullptr, 10.0},
        {"optical clamps to 10 %", 2, 0.01, BH_S_OK, nullptr, nullptr, 0.1},
        {"no such method", 7, 1.5, BH_E_INVALIDARG, nullptr, nullptr, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        BrowserHost host;
        host.create(nullptr);
        host.html_set("<p>text</p>");
        host.zoom_method_set(c.method);
        EXPECT_EQ(host.zoom_set(c.factor), c.result);
        EXPECT_DOUBLE_EQ(host.zoom_factor(), c.stored);
        if (c.property) {
            std::string v;
            // The style is written on the body element, so it takes in the whole document.
            EXPECT_EQ(element_style_property_get(host.tree(), kx::HtmlDocTree::BODY, c.property, v), BH_S_OK);
            EXPECT_EQ(v, c.value);
        }
    }
    BrowserHost none;
    // Before create() there is nothing to zoom, and the call says so with an error code.
    EXPECT_EQ(none.zoom_set(1.0), BH_E_NOINTERFACE);
    BrowserHost host;
    host.create(nullptr);
    host.html_set("<p>text</p>");
    // zoom_add() adds to the current factor and answers the sum: 1.0 + 0.25 = 1.25.
    EXPECT_DOUBLE_EQ(host.zoom_add(0.25), 1.25);
    EXPECT_NEAR(host.view().zoom(), 1.25, 0.01);
}

TEST_F(BrowserHostTest, ElementAttributesAndStyle)
{
    kx::HtmlDocTree tree;
    tree.parse("<p title=\"a b\" id=\"x\" style=\"color: red; margin: 0\">t</p><table><tr><td nowrap>c</td></tr></table>");
    // The element functions take a node's index in the tree. It starts at -1, so a paragraph that
    // is not found stops the test below instead of being used as an index.
    int32_t p = -1;
    for (size_t i = 0; i < tree.nodes.size(); ++i)
        if (tree.nodes[i].name == "p")
            p = static_cast<int32_t>(i);
    ASSERT_GE(p, 0);
    std::string text;
    ASSERT_EQ(element_attributes_text(tree, p, text), BH_S_OK);
    // A value with a blank is quoted and a plain one is not. The 24 characters end at the quote
    // that opens the style value, so the form of the style text is left open here.
    EXPECT_EQ(text.substr(0, 24), "title=\"a b\" id=x style=\"");

    const struct {
        const char* note;
        const char* property;
        int32_t result;
        const char* value;
    } gets[] = {
        {"present", "color", BH_S_OK, "red"},
        {"case does not matter", "MARGIN", BH_S_OK, "0"},
        {"absent", "padding", BH_DISP_E_MEMBERNOTFOUND, ""},
    };
    for (const auto& g : gets) {
        SCOPED_TRACE(g.note);
        // Filled beforehand so that the "absent" row proves a failed get empties the output
        // instead of leaving the old text.
        std::string v = "junk";
        EXPECT_EQ(element_style_property_get(tree, p, g.property, v), g.result);
        EXPECT_EQ(v, g.value);
    }
    // An index beyond the last node gets an error code; callers may hold an index the tree does
    // not have.
    EXPECT_EQ(element_style_property_get(tree, 9999, "color", text), BH_E_NOINTERFACE);
    EXPECT_EQ(element_style_property_remove(tree, p, "padding"), BH_DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(element_style_property_set(tree, p, "color", "blue"), BH_S_OK);
    EXPECT_EQ(element_style_property_remove(tree, p, "margin"), BH_S_OK);
    element_style_text_get(tree, p, text);
    // Setting color replaced red where it stood, and removing margin took its separator along, so
    // one declaration is left with no semicolon after it.
    EXPECT_EQ(text, "color: blue");
    // Written styles are cleaned like the document's own.
    element_style_text_set(tree, p, "width: expression(alert(1)); color: red");
    element_style_text_get(tree, p, text);
    EXPECT_EQ(text.find("expression"), std::string::npos) << text;

    int32_t td = -1;
    for (size_t i = 0; i < tree.nodes.size(); ++i)
        if (tree.nodes[i].name == "td")
            td = static_cast<int32_t>(i);
    ASSERT_GE(td, 0);
    // For a boolean attribute being present is the value: "false" takes it off the element and
    // "true" puts it back.
    const HtmlAttributeDescriptor nowrap{"nowrap", HTML_ATTRIBUTE_BOOLEAN};
    EXPECT_NE(tree.nodes[static_cast<size_t>(td)].attribute("nowrap"), nullptr);
    EXPECT_EQ(element_attribute_set(tree, td, &nowrap, "false"), BH_S_OK);
    EXPECT_EQ(tree.nodes[static_cast<size_t>(td)].attribute("nowrap"), nullptr);
    EXPECT_EQ(element_attribute_set(tree, td, &nowrap, "true"), BH_S_OK);
    EXPECT_NE(tree.nodes[static_cast<size_t>(td)].attribute("nowrap"), nullptr);
    // A null descriptor is refused, since there is no attribute name to write.
    EXPECT_EQ(element_attribute_set(tree, p, nullptr, "x"), BH_E_INVALIDARG);
    const HtmlAttributeDescriptor width{"width", 0};
    element_attribute_set_int(tree, p, &width, 40);
    element_attribute_get(tree, p, "width", text);
    EXPECT_EQ(text, "40");
    // For a plain attribute an empty value means removal, so no width="" stays behind.
    element_attribute_set(tree, p, &width, "");
    EXPECT_EQ(tree.nodes[static_cast<size_t>(p)].attribute("width"), nullptr);

    // Body colours: 0x00BBGGRR as #RRGGBB; no colour is empty.
    body_bgcolor_set(tree, 0x00336699);
    body_bgcolor_get(tree, text);
    // In 0x00336699 the low byte 0x99 is red, 0x66 is green and 0x33 is blue, so the bytes come
    // out in reverse order.
    EXPECT_EQ(text, "#996633");
    // A value with its top byte set is no colour, and it must also clear the colour written just
    // before.
    body_bgcolor_set(tree, 0xFF000000);
    body_bgcolor_get(tree, text);
    EXPECT_EQ(text, "");
    body_text_color_set(tree, 0x000000FF);
    body_text_color_get(tree, text);
    EXPECT_EQ(text, "#FF0000");

    element_inner_text_get(tree, p, text);
    EXPECT_EQ(text, "t");
    element_inner_text_set(tree, p, "new");
    element_inner_text_get(tree, p, text);
    EXPECT_EQ(text, "new");
    element_tag_get(tree, p, text);
    // The tree holds the name in lower case, as the search above relies on; this getter answers in
    // capitals.
    EXPECT_EQ(text, "P");
}

TEST_F(BrowserHostTest, RowMoveWrapsAndStockFormatUnwraps)
{
    const struct {
        const char* note;
        // Counts only the rows that hold a letter, so 1 is the row of B although an empty row
        // stands before it.
        int caret_row; // the row the caret stands in (0 based)
        int step;
        const char* order;
    } cases[] = {
        {"first row up goes to the end", 0, -1, "BCA"},
        {"last row down goes to the start", 2, 1, "CAB"},
        {"middle row up", 1, -1, "BAC"},
        {"middle row down", 1, 1, "ACB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        BrowserHost host;
        host.create(nullptr);
        // The empty row between A and B must not count as a place. If it did, moving B up would
        // only swap it with the empty row, and the order would stay ABC.
        host.html_set("<table><tr><td>A</td></tr><tr></tr><tr><td>B</td></tr><tr><td>C</td></tr></table>");
        const kx::HtmlLayoutMap& map = host.view().layout_map();
        const std::u16string letters = u"ABC";
        const size_t at = map.text.find(letters[static_cast<size_t>(c.caret_row)]);
        ASSERT_NE(at, std::u16string::npos);
        // Equal start and end make a caret, which is all row_move() needs to find its row.
        host.view().selection_set(static_cast<int32_t>(at), static_cast<int32_t>(at));
        ASSERT_EQ(host.row_move(c.step), BH_S_OK);
        std::u16string order;
        // The layout text is fetched again after the move and filtered to the three letters, so
        // the separators between cells and rows don't matter.
        for (char16_t ch : host.view().layout_map().text)
            if (ch >= u'A' && ch <= u'C')
                order += ch;
        EXPECT_EQ(u8(order), c.order);
        // The caret stands at the start of the moved row.
        const char16_t moved = letters[static_cast<size_t>(c.caret_row)];
        EXPECT_EQ(host.view().layout_map().text[static_cast<size_t>(host.caret())], moved);
    }
    BrowserHost one;
    one.create(nullptr);
    one.html_set("<table><tr><td>A</td></tr></table><p>out</p>");
    one.view().selection_set(0, 0);
    // A single row has no other place to go, which is a failure and not a silent success.
    EXPECT_EQ(one.row_move(1), BH_E_FAIL);
    one.view().selection_set(2, 2);
    // Position 2 lies in the paragraph after the table, so there is no row to move, and the code
    // differs from the one above.
    EXPECT_EQ(one.row_move(1), BH_E_NOINTERFACE);

    BrowserHost host;
    host.create(nullptr);
    std::vector<std::string> undo;
    // A begin call is recorded by its title and an end call as "end", which makes the pairing
    // visible in one list.
    host.undo_hook_set([&](bool begin, const char* title) { undo.push_back(begin ? title : "end"); });
    host.html_set("<h1><b>bold heading</b></h1><p>after</p>");
    // Only a caret inside the heading, not a selection: the command works on the whole block
    // around it.
    host.view().selection_set(3, 3);
    EXPECT_EQ(host.stock_format_normal(), BH_S_OK);
    std::string out;
    host.html_get(out);
    EXPECT_EQ(out.find("<h1"), std::string::npos) << out;
    EXPECT_EQ(out.find("<b>"), std::string::npos) << out;
    EXPECT_NE(out.find("bold heading"), std::string::npos);
    // The edit removes two kinds of tag but is bracketed once, so a single undo takes back all of
    // it.
    EXPECT_EQ(undo, (std::vector<std::string>{"Stock Format: Normal", "end"}));
}

TEST_F(BrowserHostTest, NamedCommandsAndElementRectangles)
{
    BrowserHost host;
    host.create(nullptr);
    host.html_set("<body style=\"margin:0\"><p style=\"margin:0\">one</p>"
                  "<div id=\"box\" style=\"margin:10px 0 0 20px;width:50px;height:30px\">two</div></body>");
    // The caret stands in "one", so the alignment commands below act on that paragraph.
    host.view().selection_set(1, 1);
    // The rows share one host and their order matters: JustifyLeft runs before the two commands
    // that fail, which must leave "left" in place.
    const struct {
        const char* name;
        int32_t result;
        const char* align;
    } cases[] = {
        {"JustifyCenter", BH_S_OK, "center"}, {"JustifyFull", BH_S_OK, "justify"},
        {"JustifyRight", BH_S_OK, "right"},   {"JustifyLeft", BH_S_OK, "left"},
        {"Bold", BH_E_FAIL, "left"}, // formatting needs design mode
        {"NoSuchCommand", BH_DISP_E_MEMBERNOTFOUND, "left"},
    };
    int32_t p = -1;
    int32_t box = -1;
    for (size_t i = 0; i < host.tree().nodes.size(); ++i) {
        if (host.tree().nodes[i].name == "p")
            p = static_cast<int32_t>(i);
        if (host.tree().nodes[i].name == "div")
            box = static_cast<int32_t>(i);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(host.command_exec(c.name), c.result);
        std::string v;
        element_text_align_get(host.tree(), p, v);
        EXPECT_EQ(v, c.align);
    }
    kx::PfRect r;
    ASSERT_TRUE(host.element_rect_get(box, r));
    // The edges are inclusive. A left margin of 20 and a width of 50 give 20 to 69, and the height
    // is bottom - top + 1 = 30.
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.right, 20 + 50 - 1);
    EXPECT_EQ(r.bottom - r.top + 1, 30);
    // An index outside the tree answers false.
    EXPECT_FALSE(host.element_rect_get(99999, r));
}

TEST_F(BrowserHostTest, SelectionWrapAndTextRanges)
{
    BrowserHost host;
    host.create(nullptr);
    host.html_set("<p>one two three</p>");
    // Nothing is selected yet, so there is nothing to wrap.
    EXPECT_EQ(host.selection_wrap("b", {}, nullptr), BH_E_FAIL);
    // Start 4 and end 7, with the end not included, cover exactly "two" in "one two three".
    host.view().selection_set(4, 7);
    ASSERT_EQ(host.selection_wrap("b", {{"class", "x"}}, "Bold"), BH_S_OK);
    std::string out;
    host.html_get(out);
    EXPECT_NE(out.find("<p>one <b class=\"x\">two</b> three</p>"), std::string::npos) << out;

    // Offsets count text and not tags, so "two" is still at 4 after the wrap.
    const kx::HtmlLayoutMap& map = host.view().layout_map();
    HtmlTextRange r;
    // The start can't move back past the beginning of the text, and this is reported as a failure.
    EXPECT_EQ(range_move_start(map, r, -1), BH_E_FAIL);
    r = HtmlTextRange{4, 4};
    EXPECT_EQ(range_expand_word(map, r), BH_S_OK);
    std::u16string text;
    range_text_get_w(map, r, text);
    // Expanding to a word takes the blank after it as well: the empty range at 4 grows to "two "
    // and not just "two".
    EXPECT_EQ(text, u"two ");
    r = HtmlTextRange{0, 0};
    EXPECT_EQ(range_expand_char(map, r), BH_S_OK);
    EXPECT_EQ(r.end, 1);
    kx::HtmlLayoutMap::Box box;
    EXPECT_EQ(range_rect_get(map, HtmlTextRange{0, 3}, box), BH_S_OK);
    EXPECT_GT(box.width, 0);

    // Keys: Ctrl+A selects everything; Ctrl+D drops the selection.
    HtmlKeyEvent key;
    key.ctrl = 1;
    key.key_code = 'A';
    EXPECT_TRUE(host.key_down(key));
    std::u16string sel;
    EXPECT_TRUE(host.selection_text_get_w(sel));
    EXPECT_EQ(sel, u"one two three");
    key.key_code = 'D';
    EXPECT_TRUE(host.key_down(key));
    // 0 is the kind for no selection.
    EXPECT_EQ(host.selection_kind(), 0);
    key.ctrl = 0;
    // The key is still D, but without Ctrl the host doesn't handle it and answers false.
    EXPECT_FALSE(host.key_down(key));
}
