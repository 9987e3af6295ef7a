// A new user writes a message with two attachments in the client itself
// and sends it through the Outbox to the recording SMTP server of the
// peers (tests/peers). The user has sent to Carol before: the To field
// remembers her, as client.dat's compose record keeps what earlier sends
// typed. Compose is clicked on the toolbar; the To field's "Add Recipient"
// opens the chooser, where Carol is checked; the subject is typed; F2 opens
// "Add Attachments", where a CSV file's path is typed; a PNG another program
// put on the clipboard (xclip -t image/png) is pasted through the
// Attachments menu, under the offered name "image" and the format PNG
// chosen from the list; both rows are selected (Shift and a click) and
// viewed together (the picture's colour shows on the viewer's second
// page); Send puts the
// message into the Outbox and Send all (F6) hands it to the recorder.
// Python's email parser finds both attachments there with their names,
// types and charsets, and their bytes. At 96 and at 144 dots per inch; with
// OSTREL_LOOK_DIR set, the new message, the Attachments item, the chooser,
// the picker, the paste's two questions and the viewer are photographed
// there.

#include "client/compose/client_compose_window.h"
#include "controls/combo/kx_combobox.h"

#include "tests/support/smtp_record.h"
#include "tests/x11/peers/peer_client.h"
#include "tests/x11/peers/peer_walk.h"
#include "tests/x11/peers/peer_screen.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace peer_client;
using namespace peer_screen;

std::u16string utf16_of(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

class ComposeAttachmentsWalk : public PeerWalkTest {
protected:
    // The bands of rows holding ink in the window's left strip (the
    // caption, the menu bar, the header labels, ...).
    std::vector<std::pair<int, int>> left_bands(::Window w, int width, int height, int min_rows)
    {
        std::vector<std::pair<int, int>> out;
        const Shot left = shot(observer, w, 0, 0, width, height);
        if (left.pixels.empty())
            return out;
        for (const auto& b : ink_bands(left, 2, width, 0, height, 2))
            if (b.second - b.first >= min_rows)
                out.push_back(b);
        return out;
    }
    // The attachment table's rows as the Attachments item shows them: the
    // bands of ink in its Filename column below top (the Subject row),
    // after the item bar's and the column headers'.
    std::vector<std::pair<int, int>> table_rows(::Window w, const XWindowAttributes& a, int top)
    {
        std::vector<std::pair<int, int>> out;
        const Shot s = shot(observer, w, 0, top, a.width / 3, a.height * 3 / 4 - top);
        if (s.pixels.empty())
            return out;
        for (const auto& b : ink_bands(s, a.width / 40, a.width / 3, top, a.height * 3 / 4, 2))
            if (b.second - b.first >= 3)
                out.push_back(b);
        if (out.size() < 2)
            return {};
        out.erase(out.begin(), out.begin() + 2);
        return out;
    }
    // The remembered recipients of the compose window's To field, as the
    // window saves them when a send is done: its settings record in
    // client.dat, written by a field of the same kind.
    void to_history_write(const std::u16string& entry)
    {
        kx::HistoryComboboxControl field;
        field.wide_set(true);
        field.settings_key_set("To2");
        field.history_limits_set(50000, 256);
        field.history_sorted = 0;
        ASSERT_NE(field.entry_add_wide(entry.c_str(), 0, nullptr, 0), nullptr);
        GlobFile g;
        ASSERT_TRUE(g.open_record((world.client + "/client.dat").c_str(), false, CLIENT_COMPOSE_RECORD));
        (void)field.value_exchange(g);
        ASSERT_TRUE(g.commit());
        ASSERT_TRUE(g.close());
    }
    void walk(const std::string& dpi);
};

void ComposeAttachmentsWalk::walk(const std::string& dpi)
{
    const double scale = dpi == "144dpi" ? 1.5 : 1.0;
    const std::string box = mailbox_write("Attach Walk", "x11-attach-walk", 1);
    const std::string outbox = box + "/Outbox";
    const std::string to = test_support::unique_address("attach-walk");
    to_history_write(u"Carol Jones <" + utf16_of(to) + u">");
    if (HasFatalFailure())
        return;
    const std::string files = world.root + "/files";
    ASSERT_EQ(::mkdir(files.c_str(), 0700), 0);
    const std::string csv = files + "/quarterly figures.csv";
    std::ofstream(csv, std::ios::binary) << "quarter,total\r\nQ3,1200\r\nQ4,1350\r\n";
    // An orange picture with a blue band, as another program copies it.
    const std::string png = files + "/copied.png";
    ASSERT_EQ(std::system(("convert -size 60x40 xc:'#ff8000' -fill '#0040c0' -draw 'rectangle 0,30 59,39' png:'" +
                           png + "'")
                              .c_str()),
              0);

    x11_test::WindowProgram client({OSTREL_PROGRAM}, "^\\[0\\] Ostrel$");
    ASSERT_FALSE(client.id.empty()) << "the main window did not appear";
    int bx = 0, by = 0;
    ASSERT_TRUE(shown_with_keys(client.xid(), bx, by)) << "no toolbar painted";
    int cx = 0, cy = 0;
    ASSERT_TRUE(toolbar_button(observer, client.xid(), 0, cx, cy));
    click(client.xid(), cx, cy);
    const ::Window compose = awaited("^Compose$");
    ASSERT_NE(compose, 0u) << "no compose window";
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(observer, compose, &a));
    ASSERT_TRUE(editor_blinks(compose, a)) << "no caret blinks in the editor";
    look(compose, "attach-walk-compose-" + dpi + ".png");
    // The header rows by their labels: caption, menu bar, From, To, CC,
    // BCC, Subject.
    std::vector<std::pair<int, int>> labels;
    ASSERT_TRUE(x11_test::wait_until([&] {
        labels = left_bands(compose, a.width / 16, a.height / 3, 5);
        return labels.size() >= 7;
    })) << labels.size() << " label band(s)";
    const auto middle = [](const std::pair<int, int>& b) { return (b.first + b.second) / 2; };

    // "Add Recipient" is the first of the two buttons at the To field's
    // right end ("Add Recipient", "Add Group"): the row's ink in clusters
    // of words, the gap between two buttons wider than a word's.
    const std::pair<int, int> to_row = labels[3];
    std::vector<std::pair<int, int>> words;
    const auto width_of = [](const std::pair<int, int>& c) { return c.second - c.first + 1; };
    ASSERT_TRUE(x11_test::wait_until([&] {
        words.clear();
        const Shot row = shot(observer, compose, 0, to_row.first, a.width, to_row.second - to_row.first + 1);
        if (row.pixels.empty())
            return false;
        const int gap = int(7 * scale);
        for (int x = a.width / 2; x < a.width - 4; ++x) {
            bool ink = false;
            for (int y = to_row.first; y <= to_row.second && !ink; ++y)
                ink = inked(row, a.width / 2, x, y);
            if (!ink)
                continue;
            if (!words.empty() && x - words.back().second <= gap)
                words.back().second = x;
            else
                words.emplace_back(x, x);
        }
        // "Add Recipient" is the wider of the two.
        return words.size() >= 2 && width_of(words[words.size() - 2]) > width_of(words.back());
    })) << "no buttons at the To field's end: " << words.size() << " cluster(s)";
    const std::pair<int, int> add_recipient = words[words.size() - 2];
    click(compose, (add_recipient.first + add_recipient.second) / 2, middle(to_row));
    const ::Window chooser = awaited("^Add Recipient$");
    ASSERT_NE(chooser, 0u) << "no \"Add Recipient\" window";
    // Carol, the only remembered recipient, checked.
    key(chooser, "Down");
    key(chooser, "space");
    look(chooser, "attach-walk-chooser-" + dpi + ".png");
    key(chooser, "Return");
    ASSERT_TRUE(gone(chooser)) << "the chooser stayed";
    // The To field shows her.
    const auto to_shown = [&] {
        const Shot row = shot(observer, compose, 0, to_row.first, a.width / 2, to_row.second - to_row.first + 1);
        const auto ink = ink_columns(row, a.width / 8, a.width / 2, to_row.first, to_row.second);
        return ink.first >= 0 && ink.second - ink.first > int(60 * scale);
    };
    ASSERT_TRUE(x11_test::wait_until(to_shown)) << "the To field stayed empty";
    click(compose, a.width / 2, middle(labels[6]));
    type(compose, "Figures and a picture");
    x11_test::pointer_park();

    // F2: "Add Attachments"; the CSV file's path typed into its "Current
    // filepath:" field (the row under its caption).
    key(compose, "F2");
    const ::Window picker = awaited("^Add Attachments$");
    ASSERT_NE(picker, 0u) << "F2 opened no \"Add Attachments\"";
    XWindowAttributes pa{};
    ASSERT_TRUE(XGetWindowAttributes(observer, picker, &pa));
    std::vector<std::pair<int, int>> picker_rows;
    ASSERT_TRUE(x11_test::wait_until([&] {
        picker_rows = left_bands(picker, pa.width / 8, pa.height / 4, 5);
        return picker_rows.size() >= 3;
    })) << "the picker's rows did not show";
    click(picker, pa.width / 3, middle(picker_rows[1]));
    key(picker, "ctrl+a");
    type(picker, csv);
    look(picker, "attach-walk-picker-" + dpi + ".png");
    key(picker, "Return");
    ASSERT_TRUE(gone(picker)) << "the picker stayed";
    // The Attachments item shows the file's row.
    const int table_top = labels[6].second + 2;
    EXPECT_TRUE(x11_test::wait_until([&] { return table_rows(compose, a, table_top).size() == 1; }))
        << "the file's row did not show";
    look(compose, "attach-walk-added-" + dpi + ".png");

    // Paste: the picture on the clipboard, offered by xclip until the
    // client's request for it; the client sees it as an image once the
    // clipboard lists the type.
    ASSERT_TRUE(x11_test::xclip_offer(observer, png, "image/png"));
    ASSERT_TRUE(x11_test::wait_until([&] {
        const std::string targets =
            run_tool({"timeout", "10", "xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"});
        return targets.find("image/png") != std::string::npos;
    })) << "the clipboard does not offer the picture";
    auto before = x11_test::viewable_windows(observer);
    key(compose, "alt+a");
    const ::Window menu = x11_test::wait_new_window(observer, before);
    ASSERT_NE(menu, 0u) << "no Attachments menu";
    ASSERT_TRUE(x11_test::wait_painted(observer, menu));
    run_tool({"xdotool", "key", "p"});
    const ::Window naming = awaited("^Paste Attachment$");
    ASSERT_NE(naming, 0u) << "no \"Paste Attachment\" question";
    look(naming, "attach-walk-paste-name-" + dpi + ".png");
    // The offered name "image" has no extension: the format list follows,
    // in a window of the same title.
    before = x11_test::viewable_windows(observer);
    key(naming, "Return");
    ASSERT_TRUE(gone(naming));
    const ::Window formats = awaited("^Paste Attachment$", before);
    ASSERT_NE(formats, 0u) << "no format list";
    // BMP, GIF, PNG, JPG: the list starts on BMP.
    key(formats, "Down");
    key(formats, "Down");
    look(formats, "attach-walk-paste-format-" + dpi + ".png");
    key(formats, "Return");
    ASSERT_TRUE(gone(formats));
    ASSERT_TRUE(x11_test::focus_wait(observer, compose));
    // The rows as the window settles: a loaded program lays the window out
    // again after the list closed (the table moving by a row), so the rows
    // count once the same two are read on several shots running, and are
    // read again before the click.
    std::vector<std::pair<int, int>> rows;
    const auto rows_settled = [&] {
        std::vector<std::pair<int, int>> last;
        int same = 0;
        return x11_test::wait_until([&] {
            rows = table_rows(compose, a, table_top);
            same = rows.size() == 2 && rows == last ? same + 1 : 0;
            last = rows;
            if (same < 5)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return same >= 5;
        });
    };
    ASSERT_TRUE(rows_settled()) << "the picture's row did not show";

    // The picture's row is the selected one; Shift and a click on the
    // file's row (its Size cell, which takes no edit) select both. Each
    // row's fill is then the selection's.
    const auto fill = [&](const std::pair<int, int>& row) {
        const Shot s = shot(observer, compose, 0, row.first, a.width / 2, row.second - row.first + 1);
        return s.pixels.empty() ? 0u : row_colour(s, a.width / 40, a.width / 2, row.first);
    };
    const uint32_t selected = fill(rows[1]);
    ASSERT_NE(fill(rows[0]), selected) << "the file's row shows selected already";
    look(compose, "attach-walk-pasted-" + dpi + ".png");
    ASSERT_TRUE(rows_settled()) << "the rows moved";
    run_tool({"xdotool", "mousemove", "--sync", "--window", std::to_string(compose).c_str(),
              std::to_string(a.width * 9 / 20).c_str(), std::to_string(middle(rows[0])).c_str()});
    ASSERT_TRUE(x11_test::focus_wait(observer, compose));
    run_tool({"xdotool", "keydown", "shift", "click", "1", "keyup", "shift"});
    EXPECT_TRUE(x11_test::wait_until([&] { return fill(rows[0]) == selected && fill(rows[1]) == selected; }))
        << "Shift and a click did not select both rows";
    look(compose, "attach-walk-selected-" + dpi + ".png");
    x11_test::pointer_park();
    before = x11_test::viewable_windows(observer);
    key(compose, "alt+a");
    const ::Window menu2 = x11_test::wait_new_window(observer, before);
    ASSERT_NE(menu2, 0u) << "no Attachments menu";
    ASSERT_TRUE(x11_test::wait_painted(observer, menu2));
    run_tool({"xdotool", "key", "v"});
    const ::Window viewer = awaited("^Korvex Attachment Viewer$");
    ASSERT_NE(viewer, 0u) << "no attachment viewer";
    // Two pages, the table's then the picture's: the picture's orange
    // shows in the viewer's lower half.
    XWindowAttributes va{};
    ASSERT_TRUE(XGetWindowAttributes(observer, viewer, &va));
    EXPECT_TRUE(x11_test::wait_until([&] {
        const Shot lower = shot(observer, viewer, 0, va.height / 2, va.width, va.height / 2);
        for (uint32_t p : lower.pixels)
            if (p == 0xff8000)
                return true;
        return false;
    })) << "the picture did not show as the second page";
    look(viewer, "attach-walk-viewer-" + dpi + ".png");
    key(viewer, "alt+F4");
    ASSERT_TRUE(gone(viewer)) << "the viewer stayed";

    // Send: into the Outbox, where it waits; Send all (F6) hands it to the
    // recorder, and the Sent folder keeps it.
    key(compose, "ctrl+Return");
    ASSERT_TRUE(gone(compose)) << "the compose window stayed open";
    ASSERT_TRUE(x11_test::wait_until([&] { return message_files(outbox).size() == 1; }))
        << "the message did not wait in the Outbox";
    EXPECT_TRUE(test_support::recorded_messages(peers().value("SMTP_DIR"), to).empty()) << "sent before Send all";
    key(client.xid(), "F6");
    std::vector<test_support::RecordedMessage> got;
    EXPECT_TRUE(x11_test::wait_until([&] {
        got = test_support::recorded_messages(peers().value("SMTP_DIR"), to);
        return !got.empty() && message_files(outbox).empty();
    }, nullptr, std::chrono::seconds(120))) << "Send all did not hand the message to the recorder";
    EXPECT_TRUE(x11_test::wait_until([&] { return message_files(box + "/Sent").size() == 1; }))
        << "the Sent folder does not keep the message";
    ASSERT_EQ(got.size(), 1u);
    const std::string path = log + ".sent.eml";
    std::ofstream(path, std::ios::binary) << got[0].data;
    const std::string script = path + ".py";
    // The picture's top left and bottom left pixels as ImageMagick reads
    // them: the orange and the blue band, the right way up.
    std::ofstream(script) << "import sys, struct, subprocess, email, email.policy\n"
                             "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)\n"
                             "print('to', m['to'])\n"
                             "print('subject', m['subject'])\n"
                             "for a in m.iter_attachments():\n"
                             "    d = a.get_payload(decode=True)\n"
                             "    if a.get_content_maintype() == 'text':\n"
                             "        print('att', a.get_filename(), a.get_content_type(), a.get_param('charset'), repr(d))\n"
                             "        continue\n"
                             "    shown = subprocess.run(['convert', 'png:-', '-format', '%[pixel:p{0,0}] %[pixel:p{0,39}]',\n"
                             "                            'info:'], input=d, capture_output=True).stdout.decode()\n"
                             "    print('att', a.get_filename(), a.get_content_type(), a.get_param('charset'), d[:4],\n"
                             "          '%dx%d' % struct.unpack('>II', d[16:24]), shown)\n";
    const std::string parsed = run_tool({"/usr/bin/python3", script.c_str(), path.c_str()});
    std::remove(script.c_str());
    std::remove(path.c_str());
    EXPECT_EQ(parsed, "to Carol Jones <" + to + ">\nsubject Figures and a picture\n"
                      "att quarterly figures.csv text/csv windows-1252 b'quarter,total\\r\\nQ3,1200\\r\\nQ4,1350\\r\\n'\n"
                      "att image.png image/png None b'\\x89PNG' 60x40 srgb(255,128,0) srgb(0,64,192)\n");
    EXPECT_EQ(client.close(observer), 0);
}

TEST_F(ComposeAttachmentsWalk, TwoAttachmentsAndARememberedRecipientGoOutThroughTheOutboxAt96Dpi) { walk("96dpi"); }

TEST_F(ComposeAttachmentsWalk, TwoAttachmentsAndARememberedRecipientGoOutThroughTheOutboxAt144Dpi)
{
    const x11_test::ScreenDpi dpi(observer, 144);
    walk("144dpi");
}

} // namespace
