// The client end to end on a real display against the real peers, tried as
// a new user tries it. Dovecot holds, seeded with `doveadm save`, a plain
// message, an HTML message with an inline (cid) picture and a remote one on
// the HTTP peer, and one with a subject outside ASCII for an IMAP mailbox,
// and a plain message for a POP3 mailbox; both mailboxes send through the
// recording SMTP server and sign with the key the test zone publishes.
// Receive all (F5) files the messages (their files, "email summaries.dat").
// What the message list holds is read through its own commands (the Folder
// menu's Select all, then Copy): the clipboard's file list names each
// listed message, whose summary gives the subject its row shows. Each row
// is copied alone and opened in the View Message window by a double click,
// its text read back through the view's menu (Shift+F10, "Select all";
// Ctrl+A is the window's Reply/All) and Copy. The remote picture is not
// asked for while the message shows as it came; the view's trust button
// ("Click to trust >>>") fetches it, exactly once. A reply typed and sent arrives at the recorder with "Re: …", the
// quoted body and a DKIM signature the test zone verifies. A new message
// written from the toolbar's Compose button arrives the same way, and one
// the server refuses (RCPT 550, DATA 451) stays in the Outbox with the
// "Send Error" window shown.
//
// With OSTREL_LOOK_DIR set, screenshots are written there.

#include "tests/support/smtp_record.h"
#include "tests/x11/peers/peer_client.h"
#include "tests/x11/peers/peer_screen.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace peer_client;
using namespace peer_screen;

// A UTF-16 field of a summary record (units long, zero-ended) as UTF-8.
std::string utf8_of_field(const std::string& bytes, size_t at, size_t units_max)
{
    std::u16string units;
    for (size_t k = 0; k < units_max; ++k) {
        const char16_t u = char16_t(uint8_t(bytes[at + 2 * k]) | uint8_t(bytes[at + 1 + 2 * k]) << 8);
        if (u == 0)
            break;
        units += u;
    }
    std::string s;
    for (size_t k = 0; k < units.size(); ++k) {
        uint32_t c = units[k];
        if (c >= 0xD800 && c < 0xDC00 && k + 1 < units.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++k] - 0xDC00);
        if (c < 0x80) {
            s += char(c);
        } else if (c < 0x800) {
            s += char(0xC0 | c >> 6), s += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            s += char(0xE0 | c >> 12), s += char(0x80 | (c >> 6 & 0x3F)), s += char(0x80 | (c & 0x3F));
        } else {
            s += char(0xF0 | c >> 18), s += char(0x80 | (c >> 12 & 0x3F)), s += char(0x80 | (c >> 6 & 0x3F));
            s += char(0x80 | (c & 0x3F));
        }
    }
    return s;
}

// A folder's summaries file ("email summaries.dat": a 16-bit version
// word, then 432-byte records), each message's file name (16 bytes at
// 412) to its subject as the list shows it (64 UTF-16 units at 284).
std::map<std::string, std::string> summary_subjects_by_file(const std::string& folder)
{
    const std::string bytes = file_bytes(folder + "/email summaries.dat");
    std::map<std::string, std::string> out;
    for (size_t at = 2; at + 432 <= bytes.size(); at += 432) {
        const std::string name = bytes.substr(at + 412, 16);
        out[name.substr(0, name.find('\0'))] = utf8_of_field(bytes, at + 284, 64);
    }
    return out;
}

std::set<std::string> summary_subjects(const std::string& folder)
{
    std::set<std::string> out;
    for (const auto& [file, subject] : summary_subjects_by_file(folder))
        out.insert(subject);
    return out;
}

// What the clipboard holds as text; "" when nothing or no owner answers.
std::string clipboard_text()
{
    return run_tool({"timeout", "10", "xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING"});
}

// The paths of the file list on the clipboard (its file:// URIs), in the
// list's order; none when it holds no file list.
std::vector<std::string> clipboard_files()
{
    const std::string list =
        run_tool({"timeout", "10", "xclip", "-o", "-selection", "clipboard", "-t", "text/uri-list"});
    std::vector<std::string> out;
    size_t at = 0;
    while (at < list.size()) {
        size_t end = list.find('\n', at);
        if (end == std::string::npos)
            end = list.size();
        std::string uri = list.substr(at, end - at);
        at = end + 1;
        if (!uri.empty() && uri.back() == '\r')
            uri.pop_back();
        if (uri.compare(0, 7, "file://") != 0)
            continue;
        std::string path;
        for (size_t k = 7; k < uri.size(); ++k) {
            if (uri[k] == '%' && k + 2 < uri.size()) {
                path += char(std::stoi(uri.substr(k + 1, 2), nullptr, 16));
                k += 2;
            } else {
                path += uri[k];
            }
        }
        out.push_back(path);
    }
    return out;
}

std::string base_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// How many requests the HTTP peer has recorded whose line holds the text.
size_t http_requests(const std::string& text)
{
    const std::string record = file_bytes(peers().value("HTTP_RECORD"));
    size_t n = 0;
    for (size_t at = record.find(text); at != std::string::npos; at = record.find(text, at)) {
        ++n;
        at = record.find('\n', at);
    }
    return n;
}

// Saves a whole message into the user's Dovecot INBOX; what doveadm said.
std::string save(const std::string& user, const std::string& name, const std::string& message)
{
    const std::string file = peers().value("MAIL_DIR") + "/" + user + "-" + name + ".eml";
    std::ofstream(file, std::ios::binary) << message;
    return run("doveadm -c '" + peers().value("DOVECOT_CONF") + "' save -u " + user + " -m INBOX < '" + file + "' 2>&1");
}

// The names of every window shown, for a failure's message.
std::string shown_window_names()
{
    std::string names;
    const std::string list = run_tool({"xdotool", "search", "--onlyvisible", "--name", "."});
    size_t at = 0;
    while (at < list.size()) {
        const size_t end = list.find('\n', at);
        const std::string id = list.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? list.size() : end + 1;
        if (!id.empty())
            names += "[" + run_tool({"xdotool", "getwindowname", id.c_str()}) + "] ";
    }
    return names;
}

// The windows whose name matches the pattern, as xdotool lists them.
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

// Debian's python3 (with python3-dkim) reading a recorded message: the DKIM verdict with
// the selector's record asked of the test zone's DNS server, the headers and
// the text body.
std::string read_message(const std::string& path)
{
    const std::string script_path = path + ".py";
    std::ofstream(script_path) << "import sys, re, subprocess, dkim, email, email.policy\n"
                                  "raw = open(sys.argv[1], 'rb').read()\n"
                                  "def dns(name, timeout=5):\n"
                                  "    out = subprocess.run(['dig', '+short', '@127.0.0.1', '-p', sys.argv[2], 'TXT',\n"
                                  "                          name.decode().rstrip('.')], capture_output=True,\n"
                                  "                         text=True).stdout\n"
                                  "    parts = re.findall(r'\"((?:[^\"\\\\]|\\\\.)*)\"', out)\n"
                                  "    return ''.join(parts).encode() or None\n"
                                  "print('dkim', dkim.verify(raw, dnsfunc=dns))\n"
                                  "m = email.message_from_bytes(raw, policy=email.policy.default)\n"
                                  "print('to', m['to'])\n"
                                  "print('subject', m['subject'])\n"
                                  "print('body', repr(m.get_body(('plain',)).get_content()))\n";
    const std::string port = peers().value("DNS_PORT");
    const std::string out = run_tool({"/usr/bin/python3", script_path.c_str(), path.c_str(), port.c_str()});
    std::remove(script_path.c_str());
    return out;
}

class ClientEndToEndPeerTest : public PeerClientTest {
protected:
    std::string client_id;
    ::Window client_window = 0;

    void click(int x, int y, bool twice = false)
    {
        const std::string xs = std::to_string(x), ys = std::to_string(y);
        run_tool({"xdotool", "mousemove", "--sync", "--window", client_id.c_str(), xs.c_str(), ys.c_str()});
        if (twice)
            ASSERT_TRUE(x11_test::double_click()) << "no XTEST on the server";
        else
            run_tool({"xdotool", "click", "1"});
        x11_test::pointer_park();
    }
    // A key, once the server shows the window with the keys.
    void keys(const char* window, const char* key)
    {
        ASSERT_TRUE(x11_test::focus_wait(observer, ::Window(std::stoul(window)))) << "no keys for " << window;
        run_tool({"xdotool", "key", "--clearmodifiers", key});
    }
    // Waits for one window of that name to show; its id.
    std::string window_awaited(const std::string& pattern, std::chrono::seconds limit = std::chrono::seconds(30))
    {
        std::string id;
        (void)x11_test::wait_until([&] {
            const std::vector<std::string> found = windows_named(pattern);
            id = found.size() == 1 ? found[0] : std::string();
            return !id.empty();
        }, nullptr, limit);
        return id;
    }
    // Sends what waits in the Outbox folder with Send all (F6) when it is
    // not sent at once, until done says it has gone: F6 is pressed once the
    // compose window is gone (a key sent while it closes may reach no
    // window) and the main window has the keys.
    bool sent_through(const std::string& outbox, const std::function<bool()>& done)
    {
        bool pressed = false;
        return x11_test::wait_until([&] {
            if (done())
                return true;
            if (!pressed && !message_files(outbox).empty() && windows_named("^Compose( Reply)?$").empty()) {
                keys(client_id.c_str(), "F6");
                pressed = true;
            }
            return false;
        }, nullptr, std::chrono::seconds(120));
    }
    // Does what puts something on the clipboard, then waits until what it
    // holds passes the check.
    bool copied(const std::function<void()>& copy, const std::function<bool()>& check)
    {
        copy();
        return x11_test::wait_until(check, nullptr, std::chrono::seconds(60));
    }
    // The compose window's loop runs with its HTML editor ready: the caret
    // blinks twice. A blink changes a caret's few pixels of the window's
    // lower half; the page sliding in, or the document painted, many.
    bool editor_blinks(::Window w, const XWindowAttributes& a)
    {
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
    bool window_gone(const std::string& id)
    {
        return x11_test::wait_until([&] {
            const std::string name = run_tool({"xdotool", "getwindowname", id.c_str()});
            return name.empty();
        });
    }
};

TEST_F(ClientEndToEndPeerTest, ReceiveViewAndReplySignedThroughTheRecorder)
{
    const std::string imap_user = "x11-e2e-imap", pop_user = "x11-e2e-pop";
    const std::string sender = test_support::unique_address("e2e-sender");
    const std::string token = "e2e-" + std::to_string(::getpid()) + "-" + std::to_string(std::time(nullptr));
    const std::string remote = "http://localhost:" + peers().value("HTTP_PORT") + "/sized/64?" + token;
    (void)run("rm -rf '" + peers().value("MAIL_DIR") + "/" + imap_user + "' '" + peers().value("MAIL_DIR") + "/" +
              pop_user + "'");
    const std::string head = "Return-Path: <" + sender + ">\r\nFrom: Erin Sender <" + sender + ">\r\nTo: " + imap_user +
                             "@example.test\r\nDate: Tue, 15 Dec 2026 10:00:00 +0000\r\nMIME-Version: 1.0\r\n";
    const std::string plain_subject = "Plain hello", html_subject = "Pictures inside",
                      wide_subject = "Gr\xC3\xBC\xC3\x9F" "e aus Z\xC3\xBCrich";
    ASSERT_EQ(save(imap_user, "plain",
                   head + "Subject: " + plain_subject + "\r\nMessage-ID: <e2e-plain-" + token +
                       "@example.test>\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n"
                       "Hello there,\r\nthe plain words of the first message.\r\n"),
              "");
    // A 1x1 PNG as the inline picture.
    const std::string png = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
    ASSERT_EQ(save(imap_user, "html",
                   head + "Subject: " + html_subject + "\r\nMessage-ID: <e2e-html-" + token +
                       "@example.test>\r\nContent-Type: multipart/related; boundary=\"rel\"\r\n\r\n"
                       "--rel\r\nContent-Type: text/html; charset=us-ascii\r\n\r\n"
                       "<html><body>\r\n<p>The HTML words with pictures.</p>\r\n"
                       "<p>Here is the little dot we spoke about on Monday, and the chart from the\r\n"
                       "meeting below it. Tell me what you think of both before Friday.</p>\r\n"
                       "<p><img src=\"cid:dot@e2e\"></p>\r\n<p><img src=\"" + remote + "\"></p>\r\n"
                       "<p>Best wishes,<br>Erin</p>\r\n</body></html>\r\n"
                       "--rel\r\nContent-Type: image/png\r\nContent-ID: <dot@e2e>\r\n"
                       "Content-Transfer-Encoding: base64\r\n\r\n" + png + "\r\n--rel--\r\n"),
              "");
    ASSERT_EQ(save(imap_user, "wide",
                   head + "Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe_aus_Z=C3=BCrich?=\r\nMessage-ID: <e2e-wide-" + token +
                       "@example.test>\r\nContent-Type: text/plain; charset=utf-8\r\n"
                       "Content-Transfer-Encoding: 8bit\r\n\r\nViele Gr\xC3\xBC\xC3\x9F" "e.\r\n"),
              "");
    ASSERT_EQ(save(pop_user, "pop",
                   "Return-Path: <pat@example.test>\r\nFrom: Pat Post <pat@example.test>\r\nTo: " + pop_user +
                       "@example.test\r\nSubject: Over POP3\r\nDate: Tue, 15 Dec 2026 11:00:00 +0000\r\n"
                       "Message-ID: <e2e-pop-" + token + "@example.test>\r\nMIME-Version: 1.0\r\n"
                       "Content-Type: text/plain; charset=us-ascii\r\n\r\nFetched by POP3.\r\n"),
              "");
    dkim_signing = true;
    const std::string imap_box = mailbox_write("E2E IMAP", imap_user, 1);
    const std::string pop_box = mailbox_write("E2E POP3", pop_user, 0);

    x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[0\\] Ostrel$");
    ASSERT_FALSE(client.id.empty()) << "the main window did not appear";
    client_id = client.id;
    client_window = client.xid();
    int bx = 0, by = 0;
    ASSERT_TRUE(shown_with_keys(client_window, bx, by)) << "no toolbar painted";

    // Receive all by its key.
    keys(client.id.c_str(), "F5");
    std::string title;
    EXPECT_TRUE(x11_test::wait_until([&] {
        title = window_name(client.id);
        return title == "[4] Ostrel";
    }, nullptr, std::chrono::seconds(60)))
        << "title: " << title;
    const std::set<std::string> imap_subjects = {plain_subject, html_subject, wide_subject};
    EXPECT_TRUE(x11_test::wait_until([&] {
        return summary_subjects(imap_box) == imap_subjects &&
               summary_subjects(pop_box) == std::set<std::string>{"Over POP3"};
    })) << "the Inboxes' summaries";
    // The message files keep the messages as sent.
    std::map<std::string, std::string> file_of;
    for (const std::string& f : message_files(imap_box)) {
        const std::string text = file_bytes(f);
        for (const char* marker : {"the plain words of the first message.", "Content-ID: <dot@e2e>", "Viele Gr"})
            if (text.find(marker) != std::string::npos)
                file_of[marker] = f;
    }
    EXPECT_EQ(file_of.size(), 3u);
    EXPECT_EQ(message_files(pop_box).size(), 1u);

    // The IMAP mailbox's branch in the navigation tree (the third row:
    // Contacts, Mailboxes, then the first mailbox) shows its Inbox.
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(observer, client_window, &a));
    std::vector<std::pair<int, int>> tree;
    ASSERT_TRUE(x11_test::wait_until([&] {
        const Shot left = shot(observer, client_window, 0, 0, a.width / 4, a.height);
        tree.clear();
        if (left.pixels.empty())
            return false;
        for (const auto& b : ink_bands(left, 4, a.width / 4, by + 14, a.height - 4))
            if (b.second - b.first >= 6)
                tree.push_back(b);
        return tree.size() > 3;
    }));
    click(60, (tree[2].first + tree[2].second) / 2);
    // Where the list's rows show, to click them: between the tree's and
    // the preview's splitters, below the pane's bars, each message two
    // lines of text (sender, then subject); a row is clicked on its
    // subject. (What the list holds is read through its commands below.)
    std::vector<std::pair<int, int>> row_points;
    const bool shown = x11_test::wait_until([&] {
        const Shot full = shot(observer, client_window, 0, 0, a.width, a.height);
        if (full.pixels.empty())
            return false;
        const std::vector<int> cuts = splitter_columns(full, a.height - 30);
        if (cuts.size() < 2)
            return false;
        const int list_top = std::max(by + 14, splitter_top(full, cuts[1], a.height - 30) + 2);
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
        return row_points.size() >= imap_subjects.size();
    });
    look(client.id, "e2e_inbox.png");
    ASSERT_TRUE(shown) << row_points.size() << " row(s) show in the message list";
    // Two clicks at one place in quick succession make a double click
    // (the View Message window): each click lands 10 pixels from the last,
    // so that two single ones never make one.
    int row_clicks = 0;
    auto row_click = [&](size_t r, bool twice = false) {
        click(row_points[r].first + (row_clicks++ % 2 == 0 ? -5 : 5), row_points[r].second, twice);
    };

    // What the list holds, read through its own commands: the Folder
    // menu's "Select all" (its last entry) and Copy (Ctrl+C) put every
    // listed message's file on the clipboard; each names the summary the
    // list shows it by, whose subject is the row's.
    const std::map<std::string, std::string> file_subject = [&] {
        std::map<std::string, std::string> out;
        for (const auto& [name, subject] : summary_subjects_by_file(imap_box))
            out[name] = subject;
        return out;
    }();
    std::vector<std::string> listed;
    EXPECT_TRUE(copied([&] {
        row_click(0);
        keys(client.id.c_str(), "alt+d");
        keys(client.id.c_str(), "End");
        keys(client.id.c_str(), "Return");
        keys(client.id.c_str(), "ctrl+c");
    }, [&] {
        listed = clipboard_files();
        return listed.size() == imap_subjects.size();
    })) << listed.size() << " file(s) on the clipboard: " << clipboard_text();
    std::set<std::string> listed_subjects, listed_names, stored_names;
    for (const std::string& path : listed) {
        EXPECT_EQ(path.substr(0, path.rfind('/')), imap_box) << path;
        listed_names.insert(base_name(path));
        const auto found = file_subject.find(base_name(path));
        listed_subjects.insert(found == file_subject.end() ? "(no summary for " + path + ")" : found->second);
    }
    for (const std::string& f : message_files(imap_box))
        stored_names.insert(base_name(f));
    EXPECT_EQ(listed_subjects, imap_subjects);
    EXPECT_EQ(listed_names, stored_names);

    // Each row clicked, Copy on the list naming its message file, then
    // opened in the View Message window by a double click, its text read
    // back through the view's own Select all and Copy: the body of the
    // message the row's subject names.
    const std::map<std::string, std::string> body_of = {{plain_subject, "the plain words of the first message."},
                                                        {html_subject, "The HTML words with pictures."},
                                                        {wide_subject, "Viele Gr\xC3\xBC\xC3\x9F" "e."}};
    std::string last_row_file = listed.size() == 1 ? listed[0] : std::string();
    std::set<std::string> opened;
    for (size_t r = 0; r < imap_subjects.size(); ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        std::vector<std::string> row;
        const bool copied_row = copied([&] {
            row_click(r);
            keys(client.id.c_str(), "ctrl+c");
        }, [&] {
            row = clipboard_files();
            return row.size() == 1 && row[0] != last_row_file;
        });
        look(client.id, ("e2e_row_" + std::to_string(r) + ".png").c_str());
        ASSERT_TRUE(copied_row) << row.size() << " file(s) on the clipboard: " << clipboard_text();
        last_row_file = row[0];
        const auto found = file_subject.find(base_name(row[0]));
        ASSERT_NE(found, file_subject.end()) << row[0];
        const std::string subject = found->second;
        SCOPED_TRACE(subject);
        EXPECT_TRUE(opened.insert(subject).second) << "a row opened twice";
        ASSERT_EQ(body_of.count(subject), 1u);
        // A double click opens it.
        row_click(r, true);
        const std::string view = window_awaited("^View Message$", std::chrono::seconds(60));
        ASSERT_FALSE(view.empty()) << "the View Message window did not appear";
        // A click in the body (the window's lower half holds the message's
        // view, the button bar along its foot) once it shows the message's
        // text (a Select all given while the view still loads its document
        // selects nothing): ink in the body, the rows up from three
        // quarters of the window's height that keep the body's colour (the
        // tab strip and the header above it have another). Then the view's
        // menu from the keyboard (Shift+F10), "Select all" in it (the
        // second label that begins with S, after "Save as"), and Copy.
        const ::Window vw = ::Window(std::stoul(view));
        ASSERT_TRUE(x11_test::wait_viewable(observer, vw)) << "the View Message window never showed";
        XWindowAttributes va{};
        ASSERT_TRUE(XGetWindowAttributes(observer, vw, &va));
        const int body_y = va.height * 3 / 4;
        EXPECT_TRUE(x11_test::wait_until([&] {
            const Shot all = shot(observer, vw, 0, 0, va.width, va.height);
            if (all.pixels.empty())
                return false;
            const uint32_t paper = row_colour(all, 8, va.width - 8, body_y);
            int top = body_y;
            while (top > 30 && row_colour(all, 8, va.width - 8, top - 1) == paper)
                --top;
            return top > 30 && !ink_bands(all, 8, va.width - 8, top + 2, body_y).empty();
        }, nullptr, std::chrono::seconds(60))) << "the View Message window shows no text";
        const std::string vx = std::to_string(va.width / 2), vy = std::to_string(body_y);
        std::string body;
        EXPECT_TRUE(copied([&] {
            ASSERT_TRUE(x11_test::focus_wait(observer, vw)) << "the View Message window never had the keys";
            run_tool({"xdotool", "mousemove", "--sync", "--window", view.c_str(), vx.c_str(), vy.c_str()});
            run_tool({"xdotool", "click", "1"});
            const std::set<::Window> before = x11_test::viewable_windows(observer);
            keys(view.c_str(), "shift+F10");
            std::set<::Window> with_menu;
            ASSERT_TRUE(x11_test::wait_until([&] {
                with_menu = x11_test::viewable_windows(observer);
                return with_menu.size() > before.size();
            })) << "the view's menu did not open";
            keys(view.c_str(), "s");
            keys(view.c_str(), "s");
            keys(view.c_str(), "Return");
            ASSERT_TRUE(x11_test::wait_until([&] { return x11_test::viewable_windows(observer) == before; }))
                << "the view's menu stayed open";
            keys(view.c_str(), "ctrl+c");
        }, [&] {
            body = clipboard_text();
            return body.find(body_of.at(subject)) != std::string::npos;
        })) << "the View Message window's text: " << body;
        look(view, ("e2e_view_" + std::to_string(r) + ".png").c_str());
        if (subject == html_subject) {
            // The remote picture is not asked for while the message shows
            // as it came (the view and the preview before it have loaded
            // its document: its text was copied). The trust button ("Click
            // to trust >>>", at the right end of the tab strip: the lowest
            // text at the window's right edge above the body, below the
            // size) lets the same view fetch it: one request reaches the
            // HTTP peer.
            EXPECT_EQ(http_requests(token), 0u) << "the remote picture was requested before Trust All";
            int tx = 0, ty = 0;
            EXPECT_TRUE(x11_test::wait_until([&] {
                const Shot top = shot(observer, vw, va.width - 160, 0, 152, va.height / 4);
                if (top.pixels.empty())
                    return false;
                const std::vector<std::pair<int, int>> right =
                    ink_bands(top, va.width - 160, va.width - 8, 30, va.height / 4);
                if (right.size() < 2)
                    return false;
                const auto [tx0, tx1] =
                    ink_columns(top, va.width - 160, va.width - 8, right.back().first, right.back().second);
                tx = (tx0 + tx1) / 2;
                ty = (right.back().first + right.back().second) / 2;
                return true;
            })) << "no trust button shows";
            const std::string txs = std::to_string(tx), tys = std::to_string(ty);
            run_tool({"xdotool", "mousemove", "--sync", "--window", view.c_str(), txs.c_str(), tys.c_str()});
            run_tool({"xdotool", "click", "1"});
            EXPECT_TRUE(x11_test::wait_until([&] { return http_requests(token) >= 1; }, nullptr,
                                             std::chrono::seconds(60)))
                << "the trust button did not fetch the remote picture";
            look(view, "e2e_view_trusted.png");
        }
        x11_test::close_request(observer, ::Window(std::stoul(view)));
        ASSERT_TRUE(window_gone(view)) << "the View Message window stayed";
    }
    EXPECT_EQ(opened, imap_subjects);
    EXPECT_EQ(http_requests(token), 1u) << "the remote picture's requests";

    // The first row's message answered: the row clicked, Reply (Ctrl+R), a
    // line typed at the top of the body, sent with Ctrl+Enter ("Send on
    // Ctrl+Enter" is on for a new user).
    row_click(0);
    keys(client.id.c_str(), "ctrl+r");
    const std::string reply = window_awaited("^Compose Reply$");
    ASSERT_FALSE(reply.empty()) << "no reply window";
    look(reply, "e2e_reply.png");
    ASSERT_TRUE(x11_test::focus_wait(observer, ::Window(std::stoul(reply)))) << "the reply window never had the keys";
    run_tool({"xdotool", "type", "--delay", "30", "Thanks, the words arrived."});
    keys(reply.c_str(), "ctrl+Return");
    ASSERT_TRUE(window_gone(reply)) << "the reply window stayed open";
    // Queued in the Outbox unless sent at once: Send all (F6).
    std::vector<test_support::RecordedMessage> got;
    EXPECT_TRUE(sent_through(imap_box + "/Outbox", [&] {
        got = test_support::recorded_messages(peers().value("SMTP_DIR"), sender);
        return !got.empty();
    }));
    ASSERT_EQ(got.size(), 1u);
    const std::string path = log + ".reply.eml";
    std::ofstream(path, std::ios::binary) << got[0].data;
    const std::string verdict = read_message(path);
    EXPECT_NE(verdict.find("dkim True\n"), std::string::npos) << verdict;
    EXPECT_NE(verdict.find("to Erin Sender <" + sender + ">\n"), std::string::npos) << verdict;
    // Whichever message the row held: "Re:" put before its subject (the
    // reply subject has no blank after it), its text quoted below the
    // typed line (a text message's reply also carries the stock text
    // template's marker line; an HTML message's reply is its HTML template
    // turned into text, without it).
    const std::map<std::string, std::string> quoted = {{plain_subject, "the plain words of the first message."},
                                                       {html_subject, "The HTML words with pictures."},
                                                       {wide_subject, "Viele Gr\xC3\xBC\xC3\x9F" "e."}};
    size_t answered = 0;
    const size_t typed = verdict.find("Thanks, the words arrived.");
    for (const auto& [subject, line] : quoted)
        if (verdict.find("subject Re:" + subject + "\n") != std::string::npos) {
            ++answered;
            if (subject != html_subject) {
                EXPECT_NE(verdict.find("***** ORIGINAL MESSAGE FOLLOWS *****"), std::string::npos) << verdict;
            }
            EXPECT_NE(verdict.find(line, typed == std::string::npos ? 0 : typed), std::string::npos) << verdict;
        }
    EXPECT_EQ(answered, 1u) << verdict;
    EXPECT_NE(verdict.find("Thanks, the words arrived."), std::string::npos) << verdict;
    EXPECT_TRUE(x11_test::wait_until([&] { return message_files(imap_box + "/Outbox").empty(); }));
    // Nothing after Trust All asked for the remote picture again (the
    // preview and the reply show the message as it came).
    EXPECT_EQ(http_requests(token), 1u) << "the remote picture's requests";
    EXPECT_EQ(client.close(observer), 0);
    dump_log_on_failure();
}

// A new message written from the toolbar's Compose button: the To, the
// subject and the body typed into their fields, sent with Ctrl+Enter; it
// passes the Outbox and the send worker and arrives at the recorder signed.
// Sent to an address the server refuses at RCPT (550) or at DATA (451), the
// message stays in the Outbox and the "Send Error" window shows.
TEST_F(ClientEndToEndPeerTest, ComposeFromTheToolbarSendsAndARefusedMessageStaysInTheOutbox)
{
    dkim_signing = true;
    const std::string box = mailbox_write("E2E Compose", "x11-e2e-compose", 1);
    const std::string outbox = box + "/Outbox";
    x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[0\\] Ostrel$");
    ASSERT_FALSE(client.id.empty()) << "the main window did not appear";
    client_id = client.id;
    client_window = client.xid();
    int bx = 0, by = 0;
    ASSERT_TRUE(shown_with_keys(client_window, bx, by)) << "no toolbar painted";
    int cx = 0, cy = 0;
    ASSERT_TRUE(toolbar_button(observer, client_window, 0, cx, cy));

    // Compose clicked; the header rows found by their labels (caption,
    // menu bar, From, To, CC, BCC, Subject), each field clicked and typed.
    auto write = [&](const std::string& to, const std::string& subject, const std::string& body, const char* picture) {
        click(cx, cy);
        const std::string id = window_awaited("^Compose$");
        ASSERT_FALSE(id.empty()) << "no compose window";
        const ::Window w = ::Window(std::stoul(id));
        XWindowAttributes a{};
        ASSERT_TRUE(XGetWindowAttributes(observer, w, &a));
        std::vector<std::pair<int, int>> labels;
        ASSERT_TRUE(x11_test::wait_until([&] {
            const Shot left = shot(observer, w, 0, 0, a.width / 16, a.height / 3);
            labels.clear();
            if (left.pixels.empty())
                return false;
            for (const auto& b : ink_bands(left, 2, a.width / 16, 0, a.height / 3, 2))
                if (b.second - b.first >= 5)
                    labels.push_back(b);
            return labels.size() >= 7;
        })) << labels.size() << " label band(s)";
        // Typed into once the server gives the window the keys and its loop
        // runs (the HTML editor it opens on blinks its caret).
        ASSERT_TRUE(x11_test::focus_wait(observer, w)) << "the compose window never had the keys";
        ASSERT_TRUE(editor_blinks(w, a)) << "no caret blinks in the editor";
        auto field_type = [&](int row_y, const std::string& text) {
            const std::string xs = std::to_string(a.width / 2), ys = std::to_string(row_y);
            run_tool({"xdotool", "mousemove", "--sync", "--window", id.c_str(), xs.c_str(), ys.c_str()});
            run_tool({"xdotool", "click", "1"});
            run_tool({"xdotool", "type", "--delay", "30", text.c_str()});
        };
        field_type((labels[3].first + labels[3].second) / 2, to);
        field_type((labels[6].first + labels[6].second) / 2, subject);
        // The window opens on its HTML body: the editor fills the lower half.
        field_type(a.height * 5 / 8, body);
        look(id, picture);
        keys(id.c_str(), "ctrl+Return");
        ASSERT_TRUE(window_gone(id)) << "the compose window stayed open";
    };

    const std::string to = test_support::unique_address("e2e-compose");
    write(to, "Written on the screen", "Typed into the body.", "e2e_compose.png");
    std::vector<test_support::RecordedMessage> got;
    EXPECT_TRUE(sent_through(outbox, [&] {
        got = test_support::recorded_messages(peers().value("SMTP_DIR"), to);
        return !got.empty() && message_files(outbox).empty();
    }));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(message_files(box + "/Sent").size(), 1u);
    const std::string path = log + ".compose.eml";
    std::ofstream(path, std::ios::binary) << got[0].data;
    const std::string verdict = read_message(path);
    std::remove(path.c_str());
    EXPECT_NE(verdict.find("dkim True\n"), std::string::npos) << verdict;
    EXPECT_NE(verdict.find("to " + to + "\n"), std::string::npos) << verdict;
    EXPECT_NE(verdict.find("subject Written on the screen\n"), std::string::npos) << verdict;
    EXPECT_NE(verdict.find("Typed into the body."), std::string::npos) << verdict;

    EXPECT_EQ(client.close(observer), 0);

    // Refused at RCPT, then at DATA, each in a run of its own: the message
    // stays in the Outbox and the error shows in its window.
    for (const char* fault : {"rcpt-550", "data-451"}) {
        SCOPED_TRACE(fault);
        (void)run("rm -rf '" + outbox + "'");
        x11_test::WindowProgram again({OSTREL_PROGRAM}, "^\\[0\\] Ostrel$");
        ASSERT_FALSE(again.id.empty()) << "the main window did not appear";
        client_id = again.id;
        client_window = again.xid();
        ASSERT_TRUE(shown_with_keys(client_window, bx, by)) << "no toolbar painted";
        ASSERT_TRUE(toolbar_button(observer, client_window, 0, cx, cy));
        const std::string refused = test_support::unique_address(fault);
        write(refused, std::string("Refused by ") + fault, "Not taken.", (std::string("e2e_") + fault + ".png").c_str());
        std::string error;
        EXPECT_TRUE(sent_through(outbox, [&] {
            const std::vector<std::string> shown = windows_named("^Send Error$");
            error = shown.empty() ? std::string() : shown[0];
            return !error.empty();
        })) << "no Send Error window; the windows shown: " << shown_window_names();
        look(error, (std::string("e2e_") + fault + "_error.png").c_str());
        EXPECT_EQ(message_files(outbox).size(), 1u);
        EXPECT_TRUE(test_support::recorded_messages(peers().value("SMTP_DIR"), refused).empty());
        if (!error.empty()) {
            x11_test::close_request(observer, ::Window(std::stoul(error)));
            EXPECT_TRUE(window_gone(error)) << "the Send Error window stayed";
        }
        EXPECT_EQ(message_files(outbox).size(), 1u);
        EXPECT_EQ(again.close(observer), 0);
    }
}

// A new message written in the HTML editor: a line typed, a word made bold
// (Ctrl+B), a link put on two words (Ctrl+H), Raw and back with Ctrl+Tab,
// Send. The recorder holds a multipart/alternative message whose HTML part
// has the bold word and the link (Python's email parser and html5lib), whose
// text part has the line, and whose DKIM signature verifies.
TEST_F(ClientEndToEndPeerTest, AnHtmlMessageWrittenInTheEditorGoesOutWithItsHtmlPart)
{
    dkim_signing = true;
    const std::string box = mailbox_write("E2E HTML", "x11-e2e-html", 1);
    const std::string outbox = box + "/Outbox";
    x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[0\\] Ostrel$");
    ASSERT_FALSE(client.id.empty()) << "the main window did not appear";
    client_id = client.id;
    client_window = client.xid();
    int bx = 0, by = 0;
    ASSERT_TRUE(shown_with_keys(client_window, bx, by)) << "no toolbar painted";
    int cx = 0, cy = 0;
    ASSERT_TRUE(toolbar_button(observer, client_window, 0, cx, cy));
    click(cx, cy);
    const std::string id = window_awaited("^Compose$");
    ASSERT_FALSE(id.empty()) << "no compose window";
    const ::Window w = ::Window(std::stoul(id));
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(observer, w, &a));
    // The lower half of the window: the HTML body's view.
    const auto body = [&] { return shot(observer, w, 0, a.height / 3, a.width, a.height / 2).pixels; };
    // A key, then the body's pixels changed from what they were.
    const auto key_changes = [&](const char* key) {
        const std::vector<uint32_t> before = body();
        keys(id.c_str(), key);
        return x11_test::wait_until([&] { return body() != before; });
    };
    const auto type = [&](const char* text) {
        ASSERT_TRUE(x11_test::focus_wait(observer, w));
        const std::vector<uint32_t> before = body();
        run_tool({"xdotool", "type", "--delay", "30", text});
        ASSERT_TRUE(x11_test::wait_until([&] { return body() != before; })) << "nothing typed showed";
    };
    const auto select_back = [&](int n) {
        for (int i = 0; i < n; ++i)
            run_tool({"xdotool", "key", "--clearmodifiers", "shift+Left"});
    };
    // The editor has the keys, its caret at the new document's anchor, once
    // the window's loop runs: its caret blinks (the body's pixels change
    // with no key pressed).
    ASSERT_TRUE(x11_test::focus_wait(observer, w)) << "the compose window never had the keys";
    ASSERT_TRUE(editor_blinks(w, a)) << "no caret blinks in the editor";
    type("A line with bold and a link");
    const auto key = [&](const char* k, int times) {
        for (int i = 0; i < times; ++i)
            run_tool({"xdotool", "key", "--clearmodifiers", k});
    };
    select_back(4);
    keys(id.c_str(), "ctrl+h");
    const std::string link = window_awaited("^Insert Hyperlink$");
    ASSERT_FALSE(link.empty()) << "no Insert Hyperlink window; shown: " << shown_window_names();
    keys(link.c_str(), "ctrl+a");
    ASSERT_TRUE(x11_test::focus_wait(observer, ::Window(std::stoul(link))));
    run_tool({"xdotool", "type", "--delay", "30", "https://example.org/page"});
    look(link, "e2e_html_link.png");
    keys(link.c_str(), "Return");
    ASSERT_TRUE(window_gone(link)) << "the Insert Hyperlink window stayed";
    // "bold": eleven characters back from the end, four selected.
    ASSERT_TRUE(x11_test::focus_wait(observer, w));
    key("End", 1);
    key("Left", 11);
    select_back(4);
    ASSERT_TRUE(key_changes("ctrl+b")) << "Ctrl+B changed nothing";
    look(id, "e2e_html_edit.png");
    // Raw, Preview and back to Edit.
    ASSERT_TRUE(key_changes("ctrl+Tab")) << "Raw did not open";
    look(id, "e2e_html_raw.png");
    ASSERT_TRUE(key_changes("ctrl+Tab")) << "Preview did not open";
    ASSERT_TRUE(key_changes("ctrl+Tab")) << "Edit did not open again";

    // The header rows found by their labels, as a new user fills them.
    std::vector<std::pair<int, int>> labels;
    ASSERT_TRUE(x11_test::wait_until([&] {
        const Shot left = shot(observer, w, 0, 0, a.width / 16, a.height / 3);
        labels.clear();
        if (left.pixels.empty())
            return false;
        for (const auto& b : ink_bands(left, 2, a.width / 16, 0, a.height / 3, 2))
            if (b.second - b.first >= 5)
                labels.push_back(b);
        return labels.size() >= 7;
    })) << labels.size() << " label band(s)";
    const std::string to = test_support::unique_address("e2e-html");
    for (const auto& [row, text] : {std::pair<int, std::string>{3, to}, {6, "Written in HTML"}}) {
        const std::string xs = std::to_string(a.width / 2);
        const std::string ys = std::to_string((labels[size_t(row)].first + labels[size_t(row)].second) / 2);
        run_tool({"xdotool", "mousemove", "--sync", "--window", id.c_str(), xs.c_str(), ys.c_str()});
        run_tool({"xdotool", "click", "1"});
        x11_test::pointer_park();
        run_tool({"xdotool", "type", "--delay", "30", text.c_str()});
    }
    keys(id.c_str(), "ctrl+Return");
    if (!window_gone(id)) {
        const std::string path = log + ".stayed.png";
        (void)run_tool({"import", "-window", "root", path.c_str()});
        FAIL() << "the compose window stayed open; shown: " << shown_window_names() << "; the screen: " << path;
    }

    std::vector<test_support::RecordedMessage> got;
    EXPECT_TRUE(sent_through(outbox, [&] {
        got = test_support::recorded_messages(peers().value("SMTP_DIR"), to);
        return !got.empty() && message_files(outbox).empty();
    }));
    ASSERT_EQ(got.size(), 1u);
    const std::string path = log + ".html.eml";
    std::ofstream(path, std::ios::binary) << got[0].data;
    const std::string verdict = read_message(path);
    EXPECT_NE(verdict.find("dkim True\n"), std::string::npos) << verdict;
    EXPECT_NE(verdict.find("subject Written in HTML\n"), std::string::npos) << verdict;
    EXPECT_NE(verdict.find("A line with bold and a link"), std::string::npos) << verdict;
    // The HTML part through html5lib.
    const std::string script_path = path + ".py";
    std::ofstream(script_path) << "import sys, email, email.policy, html5lib\n"
                                  "m = email.message_from_bytes(open(sys.argv[1], 'rb').read(), policy=email.policy.default)\n"
                                  "print('type', m.get_content_type())\n"
                                  "doc = html5lib.parse(m.get_body(('html',)).get_content(), namespaceHTMLElements=False)\n"
                                  "print('bold', [b.text for b in doc.iter('b')])\n"
                                  "print('links', [(x.get('href'), ''.join(x.itertext())) for x in doc.iter('a') if x.get('href')])\n";
    const std::string html = run_tool({"/usr/bin/python3", script_path.c_str(), path.c_str()});
    std::remove(script_path.c_str());
    std::remove(path.c_str());
    EXPECT_NE(html.find("type multipart/alternative\n"), std::string::npos) << html;
    EXPECT_NE(html.find("bold ['bold']\n"), std::string::npos) << html;
    EXPECT_NE(html.find("links [('https://example.org/page', 'link')]\n"), std::string::npos) << html;
    EXPECT_EQ(client.close(observer), 0);
}

} // namespace

namespace {

// A PDF of one page with a filled square (0, 102, 204), written by hand.
std::string square_pdf()
{
    const std::string stream = "0 0.4 0.8 rg 20 20 160 160 re f";
    const std::string objects[4] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
        "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
    };
    std::string out = "%PDF-1.4\n";
    size_t offsets[4];
    for (int i = 0; i < 4; i++) {
        offsets[i] = out.size();
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 5\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        out += line;
    }
    return out + "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
}

// Whether a shot holds a pixel within a few steps of the colour.
bool holds_colour(const Shot& s, uint32_t rgb)
{
    for (uint32_t p : s.pixels) {
        const int dr = int((p >> 16) & 255) - int((rgb >> 16) & 255), dg = int((p >> 8) & 255) - int((rgb >> 8) & 255),
                  db = int(p & 255) - int(rgb & 255);
        if (std::abs(dr) < 12 && std::abs(dg) < 12 && std::abs(db) < 12)
            return true;
    }
    return false;
}

} // namespace

// A message from Dovecot holding a picture and a PDF, and a second one,
// received and opened from the list's top row by a double click in the
// View Message window: Next (Ctrl+Right) shows the row below it, Previous
// (Ctrl+Left) the first again, each read back through the view's menu;
// on the message with the attachments, the Attachments tab (Ctrl+3), its
// "Select all" and "View" open the attachment viewer with the picture
// (orange) and the PDF's page (its blue square) drawn.
TEST_F(ClientEndToEndPeerTest, ViewMessageStepsAndViewsADovecotMessagesAttachments)
{
    const std::string imap_user = "x11-vm-imap";
    (void)run("rm -rf '" + peers().value("MAIL_DIR") + "/" + imap_user + "'");
    const std::string png_path = log + ".chart.png";
    ASSERT_EQ(run("convert -size 160x100 xc:'#FF8000' '" + png_path + "' 2>&1"), "");
    const std::string png64 = run("base64 -w 76 '" + png_path + "'");
    const std::string pdf_path = log + ".report.pdf";
    std::ofstream(pdf_path, std::ios::binary) << square_pdf();
    const std::string pdf64 = run("base64 -w 76 '" + pdf_path + "'");
    ASSERT_FALSE(png64.empty());
    ASSERT_FALSE(pdf64.empty());
    const std::string sender = test_support::unique_address("vm-sender");
    const std::string head = "Return-Path: <" + sender + ">\r\nFrom: Dana Files <" + sender + ">\r\nTo: " +
                             imap_user + "@example.test\r\nMIME-Version: 1.0\r\n";
    const std::string with_files = "See the chart and the report attached.", second = "Only a second note.";
    ASSERT_EQ(save(imap_user, "files",
                   head + "Subject: Chart and report\r\nDate: Tue, 15 Dec 2026 10:00:00 +0000\r\n"
                          "Message-ID: <vm-files@example.test>\r\n"
                          "Content-Type: multipart/mixed; boundary=\"M\"\r\n\r\n"
                          "--M\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" + with_files + "\r\n"
                          "--M\r\nContent-Type: image/png\r\nContent-Disposition: attachment; filename=\"chart.png\"\r\n"
                          "Content-Transfer-Encoding: base64\r\n\r\n" + png64 + "\r\n"
                          "--M\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"report.pdf\"\r\n"
                          "Content-Transfer-Encoding: base64\r\n\r\n" + pdf64 + "\r\n--M--\r\n"),
              "");
    ASSERT_EQ(save(imap_user, "note",
                   head + "Subject: Second note\r\nDate: Tue, 15 Dec 2026 11:00:00 +0000\r\n"
                          "Message-ID: <vm-note@example.test>\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" +
                       second + "\r\n"),
              "");
    const std::string box = mailbox_write("VM IMAP", imap_user, 1);

    x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[0\\] Ostrel$");
    ASSERT_FALSE(client.id.empty()) << "the main window did not appear";
    client_id = client.id;
    client_window = client.xid();
    int bx = 0, by = 0;
    ASSERT_TRUE(shown_with_keys(client_window, bx, by)) << "no toolbar painted";
    keys(client.id.c_str(), "F5");
    std::string title;
    ASSERT_TRUE(x11_test::wait_until([&] {
        title = window_name(client.id);
        return title == "[2] Ostrel";
    }, nullptr, std::chrono::seconds(60)))
        << "title: " << title;

    // The mailbox's branch (the third row of the tree), then the list's top
    // row, found as the e2e case finds them: its subject line.
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(observer, client_window, &a));
    std::vector<std::pair<int, int>> tree;
    ASSERT_TRUE(x11_test::wait_until([&] {
        const Shot left = shot(observer, client_window, 0, 0, a.width / 4, a.height);
        tree.clear();
        if (left.pixels.empty())
            return false;
        for (const auto& b : ink_bands(left, 4, a.width / 4, by + 14, a.height - 4))
            if (b.second - b.first >= 6)
                tree.push_back(b);
        return tree.size() > 3;
    }));
    click(60, (tree[2].first + tree[2].second) / 2);
    std::vector<std::pair<int, int>> row_points;
    ASSERT_TRUE(x11_test::wait_until([&] {
        const Shot full = shot(observer, client_window, 0, 0, a.width, a.height);
        if (full.pixels.empty())
            return false;
        const std::vector<int> cuts = splitter_columns(full, a.height - 30);
        if (cuts.size() < 2)
            return false;
        const int list_top = std::max(by + 14, splitter_top(full, cuts[1], a.height - 30) + 2);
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
        return row_points.size() >= 2;
    })) << row_points.size() << " row(s) show in the message list";
    click(row_points[0].first, row_points[0].second, true);
    const std::string view = window_awaited("^View Message$", std::chrono::seconds(60));
    ASSERT_FALSE(view.empty()) << "the View Message window did not appear; shown: " << shown_window_names();
    const ::Window vw = ::Window(std::stoul(view));
    ASSERT_TRUE(x11_test::focus_wait(observer, vw)) << "the View Message window never had the keys";
    XWindowAttributes va{};
    ASSERT_TRUE(XGetWindowAttributes(observer, vw, &va));

    // The text the view shows, through its menu's "Select all" and Copy,
    // until it holds the expected words. Each click lands 10 pixels from
    // the last: a move to where the pointer already is never ends its wait.
    const std::string vy = std::to_string(va.height * 3 / 4);
    int body_clicks = 0;
    auto copy_text = [&] {
        const std::string vx = std::to_string(va.width / 2 + (body_clicks++ % 2 == 0 ? -5 : 5));
        run_tool({"xdotool", "mousemove", "--sync", "--window", view.c_str(), vx.c_str(), vy.c_str()});
        run_tool({"xdotool", "click", "1"});
        const std::set<::Window> before = x11_test::viewable_windows(observer);
        keys(view.c_str(), "shift+F10");
        ASSERT_TRUE(x11_test::wait_until([&] { return x11_test::viewable_windows(observer).size() > before.size(); }))
            << "the view's menu did not open";
        keys(view.c_str(), "s");
        keys(view.c_str(), "s");
        keys(view.c_str(), "Return");
        ASSERT_TRUE(x11_test::wait_until([&] { return x11_test::viewable_windows(observer) == before; }))
            << "the view's menu stayed open";
        keys(view.c_str(), "ctrl+c");
    };
    std::string body;
    auto reads = [&](const std::string& words) {
        const bool ok = copied(copy_text, [&] {
            body = clipboard_text();
            return body.find(words) != std::string::npos;
        });
        EXPECT_TRUE(ok) << "the view's text: " << body << " (expected " << words << ")";
        return ok;
    };
    // Which message the top row holds: the one whose words the view shows
    // once it has loaded.
    ASSERT_TRUE(copied(copy_text, [&] {
        body = clipboard_text();
        return body.find(with_files) != std::string::npos || body.find(second) != std::string::npos;
    })) << "the View Message window's text: " << body;
    const std::string first_words = body.find(with_files) != std::string::npos ? with_files : second;
    const std::string other_words = first_words == with_files ? second : with_files;
    look(view, "vm_first.png");
    // Next shows the row below; Previous the first again.
    keys(view.c_str(), "ctrl+Right");
    ASSERT_TRUE(reads(other_words)) << "Next";
    look(view, "vm_next.png");
    keys(view.c_str(), "ctrl+Left");
    ASSERT_TRUE(reads(first_words)) << "Previous";
    if (first_words != with_files) {
        keys(view.c_str(), "ctrl+Right");
        ASSERT_TRUE(reads(with_files)) << "Next to the message with the attachments";
    }

    // The Attachments tab; its table's buttons are the lowest text above
    // the window's button bar: "View" first, "Select all" last, in five
    // equal places.
    keys(view.c_str(), "ctrl+3");
    int feature_y = 0;
    ASSERT_TRUE(x11_test::wait_until([&] {
        const Shot lower = shot(observer, vw, 0, va.height / 2, va.width, va.height / 2);
        if (lower.pixels.empty())
            return false;
        std::vector<std::pair<int, int>> bands;
        for (const auto& b : ink_bands(lower, 8, va.width - 8, va.height / 2, va.height - 4))
            if (b.second - b.first >= 5)
                bands.push_back(b);
        // The table's buttons above the window's (the text tab shows
        // none in the window's lower half).
        if (bands.size() < 2)
            return false;
        feature_y = (bands[bands.size() - 2].first + bands[bands.size() - 2].second) / 2;
        return true;
    }, nullptr, std::chrono::seconds(30))) << "the Attachments tab shows no buttons";
    look(view, "vm_attachments.png");
    const std::string fy = std::to_string(feature_y), select_x = std::to_string(va.width * 9 / 10),
                      view_x = std::to_string(va.width / 10);
    run_tool({"xdotool", "mousemove", "--sync", "--window", view.c_str(), select_x.c_str(), fy.c_str()});
    run_tool({"xdotool", "click", "1"});
    run_tool({"xdotool", "mousemove", "--sync", "--window", view.c_str(), view_x.c_str(), fy.c_str()});
    run_tool({"xdotool", "click", "1"});
    const std::string viewer = window_awaited("^Korvex Attachment Viewer$", std::chrono::seconds(60));
    ASSERT_FALSE(viewer.empty()) << "no attachment viewer; shown: " << shown_window_names();
    const ::Window viewer_w = ::Window(std::stoul(viewer));
    ASSERT_TRUE(x11_test::wait_viewable(observer, viewer_w));
    XWindowAttributes wa{};
    ASSERT_TRUE(XGetWindowAttributes(observer, viewer_w, &wa));
    bool picture = false, page = false;
    EXPECT_TRUE(x11_test::wait_until([&] {
        const Shot all = shot(observer, viewer_w, 0, 0, wa.width, wa.height);
        picture = holds_colour(all, 0xFF8000);
        page = holds_colour(all, 0x0066CC);
        return picture && page;
    }, nullptr, std::chrono::seconds(60))) << "the picture drawn: " << picture << ", the PDF's page: " << page;
    look(viewer, "vm_viewer.png");
    x11_test::close_request(observer, viewer_w);
    EXPECT_TRUE(window_gone(viewer)) << "the viewer stayed";
    x11_test::close_request(observer, vw);
    EXPECT_TRUE(window_gone(view)) << "the View Message window stayed";
    EXPECT_EQ(client.close(observer), 0);
    dump_log_on_failure();
}

// Three messages received from Dovecot, all selected (click, shift-click), Redirect
// (Ctrl+D) to two addresses typed into its "To:" field, Send all: the
// recorder holds three messages for each address, each with that one
// address as its To and without the Received lines of the first delivery.
TEST_F(ClientEndToEndPeerTest, ThreeMessagesRedirectedToTwoAddressesArriveSixTimes)
{
    const std::string user = "x11-redirect";
    ASSERT_EQ(seed(user, {"First note", "Second note", "Third note"}), "");
    const std::string box = mailbox_write("Redirect Box", user, 1);
    const std::string outbox = box + "/Outbox";
    x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[0\\] Ostrel$");
    ASSERT_FALSE(client.id.empty()) << "the main window did not appear";
    client_id = client.id;
    client_window = client.xid();
    int bx = 0, by = 0;
    ASSERT_TRUE(shown_with_keys(client_window, bx, by)) << "no toolbar painted";
    keys(client.id.c_str(), "F5");
    std::string title;
    ASSERT_TRUE(x11_test::wait_until([&] {
        title = window_name(client.id);
        return title == "[3] Ostrel";
    }, nullptr, std::chrono::seconds(60)))
        << "title: " << title;

    // The mailbox's branch, then the list's top row, as the View Message
    // case finds them.
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(observer, client_window, &a));
    std::vector<std::pair<int, int>> tree;
    ASSERT_TRUE(x11_test::wait_until([&] {
        const Shot left = shot(observer, client_window, 0, 0, a.width / 4, a.height);
        tree.clear();
        if (left.pixels.empty())
            return false;
        for (const auto& b : ink_bands(left, 4, a.width / 4, by + 14, a.height - 4))
            if (b.second - b.first >= 6)
                tree.push_back(b);
        return tree.size() > 3;
    }));
    click(60, (tree[2].first + tree[2].second) / 2);
    std::vector<std::pair<int, int>> row_points;
    ASSERT_TRUE(x11_test::wait_until([&] {
        const Shot full = shot(observer, client_window, 0, 0, a.width, a.height);
        if (full.pixels.empty())
            return false;
        const std::vector<int> cuts = splitter_columns(full, a.height - 30);
        if (cuts.size() < 2)
            return false;
        const int list_top = std::max(by + 14, splitter_top(full, cuts[1], a.height - 30) + 2);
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
        return row_points.size() >= 3;
    })) << row_points.size() << " row(s) show in the message list";
    // The top row clicked, the third shift-clicked (Ctrl+A is Reply to all).
    click(row_points[0].first, row_points[0].second);
    run_tool({"xdotool", "keydown", "shift"});
    click(row_points[2].first, row_points[2].second);
    run_tool({"xdotool", "keyup", "shift"});
    keys(client.id.c_str(), "ctrl+d");
    const std::string redirect = window_awaited("^Redirect$", std::chrono::seconds(60));
    ASSERT_FALSE(redirect.empty()) << "no Redirect window; shown: " << shown_window_names();
    const std::string first = test_support::unique_address("redirect-a");
    const std::string second = test_support::unique_address("redirect-b");
    ASSERT_TRUE(x11_test::focus_wait(observer, ::Window(std::stoul(redirect)))) << "the Redirect window never had the keys";
    run_tool({"xdotool", "key", "--clearmodifiers", "ctrl+a"});
    const std::string typed = first + ", " + second;
    run_tool({"xdotool", "type", "--delay", "30", typed.c_str()});
    look(redirect, "e2e_redirect.png");
    keys(redirect.c_str(), "Return");
    ASSERT_TRUE(window_gone(redirect)) << "the Redirect window stayed open";

    std::vector<test_support::RecordedMessage> got_first, got_second;
    EXPECT_TRUE(sent_through(outbox, [&] {
        got_first = test_support::recorded_messages(peers().value("SMTP_DIR"), first);
        got_second = test_support::recorded_messages(peers().value("SMTP_DIR"), second);
        return got_first.size() == 3 && got_second.size() == 3 && message_files(outbox).empty();
    })) << got_first.size() << " + " << got_second.size() << " recorded";
    ASSERT_EQ(got_first.size(), 3u);
    ASSERT_EQ(got_second.size(), 3u);
    for (const auto* list : {&got_first, &got_second})
        for (const test_support::RecordedMessage& m : *list) {
            const std::string path = log + ".redirect.eml";
            std::ofstream(path, std::ios::binary) << m.data;
            const std::string verdict = read_message(path);
            std::remove(path.c_str());
            const std::string& to = list == &got_first ? first : second;
            EXPECT_NE(verdict.find("to " + to + "\n"), std::string::npos) << verdict;
            EXPECT_EQ(m.data.find("\nReceived:"), std::string::npos);
            EXPECT_EQ(m.data.find("Return-Path: <alice"), std::string::npos);
        }
    EXPECT_EQ(client.close(observer), 0);
}
