// A user answers one of two messages Dovecot holds and sends the reply
// (its Text Body holds the quoted message), then writes a new HTML message
// to someone else (F4), typing German, the euro sign and Japanese into the
// editor, and forwards the other message (Ctrl+F, its "Forward" question
// answered with a third address). The recorder's bytes, read by Python's
// email parser: the new message and the forward carry nothing of the
// reply (each starts from its own source: nothing for New, the forwarded
// message for Forward); every text part names its charset and its bytes
// decode in it; the HTML's meta charset says the same; what was typed
// reads back as typed in both parts. With OSTREL_LOOK_DIR set, the three
// compose windows are photographed there.

#include "tests/support/smtp_record.h"
#include "tests/x11/peers/peer_client.h"
#include "tests/x11/peers/peer_screen.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace peer_client;
using namespace peer_screen;

std::vector<std::string> windows_named(const std::string& pattern)
{
    std::vector<std::string> out;
    const std::string list = run_tool({"xdotool", "search", "--onlyvisible", "--name", pattern.c_str()});
    size_t at = 0;
    while (at < list.size()) {
        size_t end = list.find('\n', at);
        if (end == std::string::npos)
            end = list.size();
        if (end > at)
            out.push_back(list.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// What Python's email parser reads in a recorded message: its headers, and
// for each text part its type, its charset, whether its bytes decode in
// it, the meta charsets of an HTML part, and its words.
std::string parsed(const std::string& bytes, const std::string& log)
{
    const std::string path = log + ".walk.eml";
    std::ofstream(path, std::ios::binary) << bytes;
    const std::string script = path + ".py";
    std::ofstream(script) << "import sys, re, email, email.policy\n"
                             "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)\n"
                             "print('from', m['from'])\n"
                             "print('to', m['to'])\n"
                             "print('subject', m['subject'])\n"
                             "for p in m.walk():\n"
                             "    if p.get_content_maintype() != 'text': continue\n"
                             "    cs = p.get_param('charset')\n"
                             "    raw = p.get_payload(decode=True)\n"
                             "    try:\n"
                             "        t = raw.decode(cs or 'us-ascii')\n"
                             "        ok = True\n"
                             "    except (UnicodeDecodeError, LookupError):\n"
                             "        t = raw.decode('latin-1')\n"
                             "        ok = False\n"
                             "    print('part', p.get_content_type(), cs, 'decodes' if ok else 'does not decode')\n"
                             "    if p.get_content_subtype() == 'html':\n"
                             "        print('meta', re.findall(r'charset=[\"\\']?([-\\w]+)', t, re.I))\n"
                             "        t = re.sub(r'<[^>]*>|&nbsp;', ' ', t)\n"
                             "    print('words', re.sub(r'\\s+', ' ', t).strip())\n";
    const std::string out = run_tool({"/usr/bin/python3", script.c_str(), path.c_str()});
    std::remove(script.c_str());
    std::remove(path.c_str());
    return out;
}

class ComposeOwnBodyWalk : public PeerClientTest {
protected:
    std::string client_id;

    void click(::Window w, int x, int y)
    {
        const std::string id = std::to_string(w), xs = std::to_string(x), ys = std::to_string(y);
        run_tool({"xdotool", "mousemove", "--sync", "--window", id.c_str(), xs.c_str(), ys.c_str()});
        run_tool({"xdotool", "click", "1"});
        x11_test::pointer_park();
    }
    void keys(::Window w, const char* key)
    {
        ASSERT_TRUE(x11_test::focus_wait(observer, w)) << "no keys for " << w;
        run_tool({"xdotool", "key", "--clearmodifiers", key});
    }
    void type(::Window w, const std::string& text)
    {
        ASSERT_TRUE(x11_test::focus_wait(observer, w)) << "no keys for " << w;
        run_tool({"xdotool", "type", "--delay", "30", text.c_str()});
    }
    ::Window awaited(const std::string& pattern)
    {
        std::string id;
        (void)x11_test::wait_until([&] {
            const std::vector<std::string> found = windows_named(pattern);
            id = found.size() == 1 ? found[0] : std::string();
            return !id.empty();
        }, nullptr, std::chrono::seconds(60));
        if (id.empty())
            return 0;
        const ::Window w = ::Window(std::stoul(id));
        return x11_test::wait_painted(observer, w) && x11_test::focus_wait(observer, w) ? w : 0;
    }
    bool gone(::Window w)
    {
        return x11_test::wait_until([&] { return x11_test::viewable_windows(observer).count(w) == 0; });
    }
    // The compose window's loop runs with its editor ready: its caret
    // blinks twice (a few pixels of the lower half change, no more).
    bool editor_blinks(::Window w)
    {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(observer, w, &a))
            return false;
        for (int blink = 0; blink < 2; ++blink) {
            std::vector<uint32_t> before = shot(observer, w, 0, a.height / 3, a.width, a.height / 2).pixels;
            if (!x11_test::wait_until([&] {
                    const std::vector<uint32_t> now = shot(observer, w, 0, a.height / 3, a.width, a.height / 2).pixels;
                    size_t changed = 0;
                    for (size_t i = 0; i < now.size() && i < before.size(); ++i)
                        changed += now[i] != before[i] ? 1 : 0;
                    const bool caret = changed > 0 && changed < 400 && now.size() == before.size();
                    before = now;
                    return caret;
                }))
                return false;
        }
        return true;
    }
    // The header rows by their labels: caption, menu bar, From, To, CC,
    // BCC, Subject.
    std::vector<std::pair<int, int>> label_rows(::Window w)
    {
        XWindowAttributes a{};
        std::vector<std::pair<int, int>> labels;
        if (!XGetWindowAttributes(observer, w, &a))
            return labels;
        (void)x11_test::wait_until([&] {
            const Shot left = shot(observer, w, 0, 0, a.width / 16, a.height / 3);
            labels.clear();
            if (left.pixels.empty())
                return false;
            for (const auto& b : ink_bands(left, 2, a.width / 16, 0, a.height / 3, 2))
                if (b.second - b.first >= 5)
                    labels.push_back(b);
            return labels.size() >= 7;
        });
        return labels;
    }
    // What waits in the Outbox sent with Send all (F6), until done.
    bool sent_through(::Window main, const std::string& outbox, const std::function<bool()>& done)
    {
        bool pressed = false;
        return x11_test::wait_until([&] {
            if (done())
                return true;
            if (!pressed && !message_files(outbox).empty() && windows_named("^Compose").empty()) {
                keys(main, "F6");
                pressed = true;
            }
            return false;
        }, nullptr, std::chrono::seconds(120));
    }
    // The rows of the message list, as the Redirect case finds them.
    std::vector<std::pair<int, int>> list_rows(::Window main, int toolbar_y, size_t wanted)
    {
        XWindowAttributes a{};
        std::vector<std::pair<int, int>> row_points;
        if (!XGetWindowAttributes(observer, main, &a))
            return row_points;
        std::vector<std::pair<int, int>> tree;
        if (!x11_test::wait_until([&] {
                const Shot left = shot(observer, main, 0, 0, a.width / 4, a.height);
                tree.clear();
                if (left.pixels.empty())
                    return false;
                for (const auto& b : ink_bands(left, 4, a.width / 4, toolbar_y + 14, a.height - 4))
                    if (b.second - b.first >= 6)
                        tree.push_back(b);
                return tree.size() > 3;
            }))
            return row_points;
        click(main, 60, (tree[2].first + tree[2].second) / 2);
        (void)x11_test::wait_until([&] {
            const Shot full = shot(observer, main, 0, 0, a.width, a.height);
            if (full.pixels.empty())
                return false;
            const std::vector<int> cuts = splitter_columns(full, a.height - 30);
            if (cuts.size() < 2)
                return false;
            const int list_top = std::max(toolbar_y + 14, splitter_top(full, cuts[1], a.height - 30) + 2);
            std::vector<std::pair<int, int>> lines;
            for (const auto& b : ink_bands(full, cuts[0] + 4, cuts[1] - 4, list_top, a.height - 8))
                if (b.second - b.first >= 6)
                    lines.push_back(b);
            row_points.clear();
            for (size_t k = 1; k < lines.size(); k += 2) {
                const auto [x0, x1] = ink_columns(full, cuts[0] + 4, cuts[1] - 4, lines[k].first, lines[k].second);
                if (x1 > x0)
                    row_points.emplace_back((x0 + x1) / 2, (lines[k].first + lines[k].second) / 2);
            }
            return row_points.size() >= wanted;
        });
        return row_points;
    }
    // Dovecot's INBOX holds a plain message from the sender per subject.
    std::string seed_from(const std::string& sender, const std::vector<std::string>& subjects)
    {
        (void)run("rm -rf '" + peers().value("MAIL_DIR") + "/" + user + "'");
        std::string said;
        for (size_t i = 0; i < subjects.size(); ++i) {
            const std::string file = peers().value("MAIL_DIR") + "/" + user + "-own-" + std::to_string(i) + ".eml";
            std::ofstream(file, std::ios::binary)
                << "Return-Path: <" << sender << ">\r\nFrom: Alice Example <" << sender << ">\r\nTo: " << user
                << "@example.test\r\nSubject: " << subjects[i] << "\r\nDate: Tue, 15 Dec 2026 10:0" << i
                << ":00 +0000\r\nMessage-ID: <own-body-" << i
                << "@example.test>\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n"
                << "Hello,\r\nthis is message " << i + 1 << " from Dovecot.\r\n";
            said += run("doveadm -c '" + peers().value("DOVECOT_CONF") + "' save -u " + user + " -m INBOX < '" +
                        file + "' 2>&1");
        }
        return said;
    }
    // Two messages from Alice in Dovecot, received by Receive all (F5) into
    // a new mailbox's Inbox, the list's rows found.
    std::string alice = test_support::unique_address("own-body-alice");
    std::string box, outbox;
    std::unique_ptr<x11_test::WindowProgram> client;
    ::Window main = 0;
    std::vector<std::pair<int, int>> rows;
    void received()
    {
        ASSERT_EQ(seed_from(alice, {"Plans", "Minutes"}), "");
        const std::string held = run("doveadm -c '" + peers().value("DOVECOT_CONF") + "' search -u " + user +
                                     " mailbox INBOX ALL 2>&1");
        ASSERT_NE(held.find(" 2\n"), std::string::npos) << user << " holds: " << held;
        box = mailbox_write("Own Body", user, 1);
        outbox = box + "/Outbox";
        client = std::make_unique<x11_test::WindowProgram>(std::initializer_list<const char*>{OSTREL_PROGRAM},
                                                            "^\\[0\\] Ostrel$");
        ASSERT_FALSE(client->id.empty()) << "the main window did not appear";
        main = client->xid();
        int bx = 0, by = 0;
        ASSERT_TRUE(shown_with_keys(main, bx, by)) << "no toolbar painted";
        look(client->id, "own-body-main.png");
        keys(main, "F5");
        std::string title;
        ASSERT_TRUE(x11_test::wait_until([&] {
            title = window_name(client->id);
            return title == "[2] Ostrel";
        }, nullptr, std::chrono::seconds(60))) << "title: " << title << "; receive errors: "
                                               << file_bytes(world.client + "/Receive Errors.log") << "; inbox "
                                               << message_files(box + "/Inbox").size() << "; spam "
                                               << message_files(box + "/Spam").size() << "; server: "
                                               << run("doveadm -c '" + peers().value("DOVECOT_CONF") + "' search -u " +
                                                      user + " mailbox INBOX ALL 2>&1");
        rows = list_rows(main, by, 2);
        ASSERT_GE(rows.size(), 2u) << "the two messages do not show in the list";
    }
};

TEST_F(ComposeOwnBodyWalk, NewAndForwardAfterAReplyCarryNothingOfItAndSayTheirCharset)
{
    received();
    if (HasFatalFailure())
        return;

    // The reply: its Text Body holds the quoted message; a line typed.
    click(main, rows[0].first, rows[0].second);
    keys(main, "ctrl+r");
    const ::Window reply = awaited("^Compose Reply$");
    ASSERT_NE(reply, 0u) << "no reply window";
    type(reply, "Reply line for Alice only.");
    look(std::to_string(reply), "own-body-reply.png");
    keys(reply, "ctrl+Return");
    ASSERT_TRUE(gone(reply)) << "the reply window stayed open";
    std::vector<test_support::RecordedMessage> replies;
    ASSERT_TRUE(sent_through(main, outbox, [&] {
        replies = test_support::recorded_messages(peers().value("SMTP_DIR"), alice);
        return !replies.empty() && message_files(outbox).empty();
    })) << "the reply did not reach the recorder";
    const std::string reply_read = parsed(replies[0].data, log);
    ASSERT_NE(reply_read.find("Reply line for Alice only."), std::string::npos) << reply_read;

    // New (F4) to someone else, typed into the HTML editor.
    const std::string bob = test_support::unique_address("own-body-bob");
    keys(main, "F4");
    const ::Window fresh = awaited("^Compose$");
    ASSERT_NE(fresh, 0u) << "F4 opened no compose window";
    // A compose whose Text Body holds text opens on it, not on the editor.
    ASSERT_TRUE(editor_blinks(fresh)) << "no caret blinks in the editor: the new message opened on a Text Body";
    const std::vector<std::pair<int, int>> labels = label_rows(fresh);
    ASSERT_GE(labels.size(), 7u) << "the header rows did not show";
    XWindowAttributes fa{};
    ASSERT_TRUE(XGetWindowAttributes(observer, fresh, &fa));
    click(fresh, fa.width / 2, (labels[3].first + labels[3].second) / 2);
    type(fresh, bob);
    click(fresh, fa.width / 2, (labels[6].first + labels[6].second) / 2);
    type(fresh, "A new note");
    click(fresh, fa.width / 2, fa.height * 5 / 8);
    {
        // The letters outside ASCII on keys of their own while typed: a
        // key mapped only for its press may reach the program after the
        // mapping went.
        const std::string typed = "Viele Grüße, 5 € und 日本語";
        const x11_test::SpareKeys spare(observer, typed);
        type(fresh, typed);
    }
    look(std::to_string(fresh), "own-body-new.png");
    keys(fresh, "ctrl+Return");
    ASSERT_TRUE(gone(fresh)) << "the new message's window stayed open";
    std::vector<test_support::RecordedMessage> news;
    ASSERT_TRUE(sent_through(main, outbox, [&] {
        news = test_support::recorded_messages(peers().value("SMTP_DIR"), bob);
        return !news.empty() && message_files(outbox).empty();
    })) << "the new message did not reach the recorder";
    const std::string new_read = parsed(news[0].data, log);
    EXPECT_NE(new_read.find("subject A new note\n"), std::string::npos) << new_read;
    // What was typed reads back in both parts, below the template's words.
    const size_t plain_at = new_read.find("part text/plain utf-8 decodes\nwords ");
    const size_t html_at = new_read.find("part text/html utf-8 decodes\nmeta ['utf-8']\nwords ");
    ASSERT_NE(plain_at, std::string::npos) << new_read;
    ASSERT_NE(html_at, std::string::npos) << new_read;
    EXPECT_NE(new_read.substr(plain_at, new_read.find('\n', plain_at + 31) - plain_at).find("Viele Grüße, 5 € und 日本語"),
              std::string::npos)
        << new_read;
    EXPECT_NE(new_read.find("Viele Grüße, 5 € und 日本語", html_at), std::string::npos) << new_read;

    // Forward of the other message to a third address, typed into its To.
    const std::string carol = test_support::unique_address("own-body-carol");
    click(main, rows[1].first, rows[1].second);
    keys(main, "ctrl+f");
    const ::Window forward = awaited("^Compose Forward$");
    ASSERT_NE(forward, 0u) << "no forward window";
    ASSERT_TRUE(editor_blinks(forward)) << "no caret blinks in the forward's editor";
    const std::vector<std::pair<int, int>> forward_labels = label_rows(forward);
    ASSERT_GE(forward_labels.size(), 7u) << "the forward's header rows did not show";
    XWindowAttributes wa{};
    ASSERT_TRUE(XGetWindowAttributes(observer, forward, &wa));
    click(forward, wa.width / 2, (forward_labels[3].first + forward_labels[3].second) / 2);
    type(forward, carol);
    look(std::to_string(forward), "own-body-forward.png");
    keys(forward, "ctrl+Return");
    ASSERT_TRUE(gone(forward)) << "the forward window stayed open";
    std::vector<test_support::RecordedMessage> forwards;
    ASSERT_TRUE(sent_through(main, outbox, [&] {
        forwards = test_support::recorded_messages(peers().value("SMTP_DIR"), carol);
        return !forwards.empty() && message_files(outbox).empty();
    })) << "the forward did not reach the recorder";
    const std::string forward_read = parsed(forwards[0].data, log);

    // Whichever row held which message, the forward carries the other
    // one's words and neither carries the reply's.
    const bool first_answered = reply_read.find("this is message 1 from Dovecot.") != std::string::npos;
    EXPECT_NE(forward_read.find(first_answered ? "this is message 2 from Dovecot." : "this is message 1 from Dovecot."), std::string::npos)
        << forward_read;
    for (const std::string* read : {&new_read, &forward_read}) {
        EXPECT_EQ(read->find("Reply line for Alice only."), std::string::npos) << *read;
        EXPECT_EQ(read->find(first_answered ? "this is message 1 from Dovecot." : "this is message 2 from Dovecot."), std::string::npos)
            << *read;
        EXPECT_EQ(read->find("does not decode"), std::string::npos) << *read;
        EXPECT_EQ(read->find("part text/plain None"), std::string::npos) << *read;
        EXPECT_EQ(read->find("part text/html None"), std::string::npos) << *read;
        // Each HTML part's meta names the part's own charset.
        for (size_t at = read->find("part text/html "); at != std::string::npos;
             at = read->find("part text/html ", at + 1)) {
            const size_t cs = at + 15, cs_end = read->find(' ', cs);
            const std::string charset = read->substr(cs, cs_end - cs);
            const size_t meta = read->find("\nmeta ", at);
            ASSERT_NE(meta, std::string::npos) << *read;
            const std::string metas = read->substr(meta + 6, read->find('\n', meta + 1) - meta - 6);
            EXPECT_EQ(metas, "['" + charset + "']") << *read;
        }
    }
    EXPECT_EQ(client->close(observer), 0);
    // "Auto-add trusted addresses" is on for a new user: everyone written
    // to is a trusted sender now, in the Trusted list the close saved.
    GlobFile g;
    ASSERT_TRUE(g.open((world.client + "/client.dat").c_str(), true));
    ASSERT_TRUE(g.record_select(3));
    String friends;
    ASSERT_TRUE(g.exchange_string("Friends", friends));
    const std::string trusted = friends.length > 0 ? std::string(friends.data, size_t(friends.length)) : std::string();
    for (const std::string* to : {static_cast<const std::string*>(&alice), &bob, &carol})
        EXPECT_NE(trusted.find(*to), std::string::npos) << *to << " is not trusted: [" << trusted << "]";
}

// The reply discarded: its window closed (Alt+F4) and the question that
// asks what to do with the message, which says nothing of a shutdown,
// answered Discard. The next compose (F4) opens on its editor, as a new
// message does, and sends nothing of the reply.
TEST_F(ComposeOwnBodyWalk, NewAfterADiscardedReplyCarriesNothingOfIt)
{
    received();
    if (HasFatalFailure())
        return;
    click(main, rows[0].first, rows[0].second);
    keys(main, "ctrl+r");
    const ::Window reply = awaited("^Compose Reply$");
    ASSERT_NE(reply, 0u) << "no reply window";
    type(reply, "Reply line for Alice only.");
    keys(reply, "alt+F4");
    const ::Window question = awaited("^Shutdown$");
    ASSERT_NE(question, 0u) << "no question when the reply closed";
    look(std::to_string(question), "own-body-discard-question.png");
    // Send, Save, Discard, Cancel: the third.
    run_tool({"xdotool", "key", "Right", "Right", "Return"});
    ASSERT_TRUE(gone(question)) << "the question stayed";
    ASSERT_TRUE(gone(reply)) << "the reply window stayed open";
    EXPECT_TRUE(test_support::recorded_messages(peers().value("SMTP_DIR"), alice).empty()) << "the reply was sent";

    const std::string bob = test_support::unique_address("own-body-bob");
    keys(main, "F4");
    const ::Window fresh = awaited("^Compose$");
    ASSERT_NE(fresh, 0u) << "F4 opened no compose window";
    // A compose whose Text Body holds text opens on it, not on the editor.
    ASSERT_TRUE(editor_blinks(fresh)) << "no caret blinks in the editor: the new message opened on a Text Body";
    const std::vector<std::pair<int, int>> labels = label_rows(fresh);
    ASSERT_GE(labels.size(), 7u) << "the header rows did not show";
    XWindowAttributes fa{};
    ASSERT_TRUE(XGetWindowAttributes(observer, fresh, &fa));
    click(fresh, fa.width / 2, (labels[3].first + labels[3].second) / 2);
    type(fresh, bob);
    keys(fresh, "ctrl+Return");
    ASSERT_TRUE(gone(fresh)) << "the new message's window stayed open";
    std::vector<test_support::RecordedMessage> news;
    ASSERT_TRUE(sent_through(main, outbox, [&] {
        news = test_support::recorded_messages(peers().value("SMTP_DIR"), bob);
        return !news.empty() && message_files(outbox).empty();
    })) << "the new message did not reach the recorder";
    const std::string read = parsed(news[0].data, log);
    EXPECT_EQ(read.find("Reply line for Alice only."), std::string::npos) << read;
    EXPECT_EQ(read.find("from Dovecot."), std::string::npos) << read;
    EXPECT_EQ(read.find("does not decode"), std::string::npos) << read;
    EXPECT_NE(read.find("part text/plain utf-8 decodes\n"), std::string::npos) << read;
    EXPECT_NE(read.find("part text/html utf-8 decodes\nmeta ['utf-8']\n"), std::string::npos) << read;
    EXPECT_EQ(client->close(observer), 0);
}

} // namespace
