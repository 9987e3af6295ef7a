// Dragging messages out of the folder's list with the mouse, through the
// framework's drag between the windows of this process: onto another
// folder of the navigation tree (moved, copied with Ctrl or by the
// right-button choice, nothing onto their own folder), and out to another
// program's window (an encrypted message handed on as its decrypted copy).

#include "client/main_window.h"

#include "client/client_dat.h"
#include "client/client_images.h"
#include "client/client_startup.h"
#include "client/email_client.h"
#include "client/folder_view/folder_drag.h"
#include "client/mailbox.h"
#include "client/mailbox_pane.h"
#include "client/message_clipboard.h"
#include "client/message_commands.h"
#include "client/message_drag.h"
#include "client/navigation_tree.h"
#include "client/store/message_store.h"
#include "controls/kx_controls.h"
#include "files/paths/kx_narrow_path.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/win/pf_win_focus.h"
#include "platform/win/pf_win_keyboard.h"
#include "platform/win/pf_win_keys.h"
#include "platform/win/pf_win_mouse.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/gdi/kx_screen.h"
#include "system/process/kx_pump.h"
#include "window/kx_drag_image.h"
#include "window/kx_message_box.h"
#include "window/kx_ole_drag.h"
#include "window/kx_window_input.h"

#include "tests/client/support/client_world.h"
#include "tests/core/support/string_test_support.h"
#include "tests/window/framework_world.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using namespace client_test;
using string_test::make;
using string_test::text;

namespace {

int quiet_box(const MessageBoxRequest&) { return 0; }
bool close_answer() { return true; }
uint32_t g_choice = DROP_EFFECT_NONE;
int g_choices = 0;
uint32_t answer_choice()
{
    ++g_choices;
    return g_choice;
}

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::string utf8_of(const String& w)
{
    std::string out;
    for (int i = 0; i < w.length / 2; ++i) {
        const char16_t u = reinterpret_cast<const char16_t*>(w.data)[i];
        out.push_back(u < 128 ? char(u) : '?');
    }
    return out;
}

// The subjects of a folder's summaries in order, and the same read back
// from its summaries file.
std::vector<std::string> subjects(const MessageStore& store)
{
    std::vector<std::string> out;
    for (int i = 0; i < store.summaries.count; ++i)
        out.push_back(utf8_of(store.summaries.at(i)->subject_text()));
    std::sort(out.begin(), out.end());
    return out;
}
std::vector<std::string> subjects_on_disk(const MailboxControl& folder)
{
    MessageStore reread;
    folder.store_bind(reread);
    (void)reread.folder_refresh(false);
    return subjects(reread);
}

// Another program's window: takes file lists and keeps the paths.
class FilesWindow : public WindowBase {
public:
    std::vector<std::string> paths;
    // The drag image window's size while the drag was over the window (0
    // when none showed).
    int image_width = 0, image_height = 0;
    bool drag_accept(const DropDescription&) override
    {
        PfRect r{};
        if (drag_image_window() && pf_get_window_rect(drag_image_window(), &r)) {
            image_width = r.right - r.left;
            image_height = r.bottom - r.top;
        }
        return true;
    }
    bool on_drop_files_w(const DropDescription& drop, const Vector<String>& p) override
    {
        for (int i = 0; i < p.count; ++i) {
            String narrow;
            path_to_narrow(*p.get(i), narrow, PATH_NARROW_ASCII_OR_UTF8);
            paths.push_back(text(narrow));
        }
        if (drop.effect)
            *drop.effect = PF_DROPEFFECT_COPY;
        return true;
    }
};

enum class How { plain, ctrl, right };

class MessageDragTest : public ::testing::Test {
protected:
    ClientWorld world;
    FrameworkWorld framework;
    MessageBoxHook saved_box = nullptr;
    CloseAskFn saved_close = nullptr;
    DropChoiceFn saved_choice = nullptr;
    Mailbox* home = nullptr;
    std::unique_ptr<MainWindow> w;

    void SetUp() override
    {
        controls_register();
        client_startup_forget();
        client_dat_reset();
        saved_box = message_box_hook_set(quiet_box);
        saved_close = client_close_ask_set(close_answer);
        saved_choice = drop_choice_set(answer_choice);
        g_choices = 0;
        EmailClient& c = email_client();
        home = c.mailbox_add_by_name(make("Home"));
        home->folder_set(make((world.root + "/home").c_str()));
        home->stock_folders_add();
        home->ek = 0x5A17C0DE;
        (void)home->mailbox_state_set(MAILBOX_IDLE);
        w = std::make_unique<MainWindow>();
        ASSERT_TRUE(w->create());
        for (int i = 0; i < home->folders.count; ++i)
            ASSERT_EQ(std::system(("mkdir -p '" + text(home->folders.at(i)->store->folder) + "'").c_str()), 0);
        (void)w->rect_set(Rect(0, 0, 999, 699));
        w->shown_set(true);
        w->layout();
        (void)pf_set_foreground_window(w->hwnd);
        FrameworkWorld::drain();
        released_since_drag_set(true);
    }
    void TearDown() override
    {
        (void)pf_input_mouse_button(PF_VK_LBUTTON, false);
        (void)pf_input_mouse_button(PF_VK_RBUTTON, false);
        (void)pf_input_key(PF_VK_CONTROL, 0, false, false);
        FrameworkWorld::drain();
        released_since_drag_set(true);
        w.reset();
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        client_startup_forget();
        client_dat_reset();
        message_box_hook_set(saved_box);
        client_close_ask_set(saved_close);
        (void)drop_choice_set(saved_choice);
    }

    MailboxControl& folder(int kind) { return *home->folders.at(kind); }
    void add(int kind, const char* subject)
    {
        String t = make((std::string("From: Ann <ann@example.test>\r\nSubject: ") + subject + "\r\n\r\nBody\r\n").c_str());
        ASSERT_EQ(folder(kind).store->message_add(t, 0, nullptr, nullptr, 0), STORE_OK);
    }
    // A point of a control in screen coordinates.
    Point screen(Point p) const
    {
        w->point_drawing_to_screen(p);
        return p;
    }
    Point centre(const Rect& r) const { return Point((r.left + r.right) / 2, (r.top + r.bottom) / 2); }
    // The middle of the folder's branch in the tree (window units).
    Point branch_point(MailboxControl& target)
    {
        TreeControlBranch* own = static_cast<TreeControlBranch*>(home->branch);
        if (w->folder_for_branch(own) == &target)
            return centre(w->tree.branch_rect_get(own));
        for (int i = 0; i < own->children_get().count(); ++i) {
            TreeControlBranch* b = own->children_get().at(i);
            if (w->folder_for_branch(b) == &target)
                return centre(w->tree.branch_rect_get(b));
        }
        ADD_FAILURE() << "no branch";
        return Point(0, 0);
    }
    // The middle of a row of the active viewer (window units): a list
    // entry, or a table row by its display position.
    Point row_point(int row)
    {
        MailboxPane& pane = *w->mailbox_pane;
        if (!pane.table_active())
            return centre(pane.list.entry_rect_get(row));
        const Rect area = pane.table.rows_area_get();
        const int top = area.top + (pane.table.row_position_get(row) - pane.table.top_row) * pane.table.row_height;
        // Right of the "New" column's parts, which take their own presses.
        return Point((area.left + area.right) / 2, top + pane.table.row_height / 2);
    }
    // The row the active viewer shows the message at.
    int row_of(MailboxControl& f, int index) { return w->mailbox_pane->table_active() ? index : f.row_of(index); }
    // The Inbox of the given subjects shown in the viewer, nothing selected.
    void inbox_shown(const std::vector<const char*>& subjects, int32_t viewer)
    {
        w->mailbox_pane->folder_show(nullptr);
        for (int kind : {FOLDER_KIND_INBOX, FOLDER_KIND_SPAM, FOLDER_KIND_TRASH})
            while (folder(kind).store->summaries.count > 0)
                ASSERT_TRUE(folder(kind).store->message_remove_at(0, false));
        for (const char* s : subjects)
            add(FOLDER_KIND_INBOX, s);
        MailboxControl& inbox = folder(FOLDER_KIND_INBOX);
        (void)inbox.store->summaries_write();
        inbox.viewer_type = viewer;
        (void)w->folder_branch_select(inbox);
        w->mailbox_pane->folder_show(&inbox);
        w->layout();
        MailboxPane& pane = *w->mailbox_pane;
        ASSERT_EQ(pane.folder, &inbox);
        ASSERT_EQ(pane.table_active(), viewer == VIEWER_TABLE);
        pane.rows_update(false);
        pane_selection_clear(pane);
    }

    // Presses on the row (which arms the window's drag), then drags to the
    // screen point and lets go there, the way How says.
    void drag_row_to(int row, Point to_screen, How how)
    {
        const int32_t button = how == How::right ? PF_VK_RBUTTON : PF_VK_LBUTTON;
        const Point from = row_point(row);
        const Point at = screen(from);
        (void)pf_input_mouse_move(at.x, at.y);
        (void)pf_input_mouse_button(button, true);
        (void)messages_pump();
        EXPECT_EQ(w->drag_button, how == How::right ? 1 : 0) << "the press on a row arms the drag";
        EXPECT_EQ(w->drag_tag, MESSAGE_DRAG_TAG);
        // What the user does while the drag runs.
        (void)pf_input_mouse_move(at.x + 30, at.y + 5);
        (void)pf_input_mouse_move(to_screen.x, to_screen.y);
        if (how == How::ctrl)
            (void)pf_input_key(PF_VK_CONTROL, 0, true, false);
        (void)pf_input_mouse_move(to_screen.x + 1, to_screen.y);
        (void)pf_input_mouse_button(button, false);
        // The window's drag detection fires for the armed row.
        const int32_t armed = w->drag_button;
        w->drag_disarm();
        w->on_drag_start(from.x, from.y, armed, MESSAGE_DRAG_TAG);
        if (how == How::ctrl)
            (void)pf_input_key(PF_VK_CONTROL, 0, false, false);
        (void)messages_pump();
        released_since_drag_set(true);
    }
};

// Two messages dragged onto another folder of the tree: moved, copied with
// Ctrl, or as the right-button choice says; onto their own folder nothing.
TEST_F(MessageDragTest, MessagesDraggedOntoAFolderMoveOrCopy)
{
    struct Row {
        const char* note;
        How how;
        uint32_t choice; // the right-button drop's answer
        int target;
        std::vector<std::string> inbox_after;
        std::vector<std::string> target_after;
    };
    const Row rows[] = {
        {"plain drag moves", How::plain, 0, FOLDER_KIND_SPAM, {"three"}, {"one", "two"}},
        {"Ctrl copies", How::ctrl, 0, FOLDER_KIND_SPAM, {"one", "three", "two"}, {"one", "two"}},
        {"right button, Move here", How::right, DROP_EFFECT_MOVE, FOLDER_KIND_TRASH, {"three"}, {"one", "two"}},
        {"right button, Copy here", How::right, DROP_EFFECT_COPY, FOLDER_KIND_TRASH, {"one", "three", "two"},
         {"one", "two"}},
        {"right button, Cancel", How::right, DROP_EFFECT_NONE, FOLDER_KIND_TRASH, {"one", "three", "two"}, {}},
        {"onto its own folder", How::plain, 0, FOLDER_KIND_INBOX, {"one", "three", "two"}, {"one", "three", "two"}},
    };
    for (int32_t viewer : {VIEWER_LIST, VIEWER_TABLE})
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        SCOPED_TRACE(viewer == VIEWER_TABLE ? "from the table" : "from the list");
        // A fresh Inbox of three, the first two selected; the pane shows
        // nothing while the stores are filled behind its back.
        ASSERT_NO_FATAL_FAILURE(inbox_shown({"one", "two", "three"}, viewer));
        MailboxControl& inbox = folder(FOLDER_KIND_INBOX);
        MailboxPane& pane = *w->mailbox_pane;
        std::vector<std::string> before_files;
        std::vector<int> rows_of;
        for (int i = 0; i < 3; ++i) {
            const std::string subject = utf8_of(inbox.store->summaries.at(i)->subject_text());
            if (subject == "one" || subject == "two") {
                pane_select_set(pane, i, true);
                before_files.push_back(text(inbox.message_path(i)));
                rows_of.push_back(row_of(inbox, i));
            }
        }
        ASSERT_EQ(pane.selected_count(), 2);
        g_choice = r.choice;
        g_choices = 0;
        MailboxControl& target = folder(r.target);
        const Point to = screen(branch_point(target));
        drag_row_to(rows_of[0], to, r.how);

        EXPECT_EQ(subjects(*inbox.store), r.inbox_after);
        EXPECT_EQ(subjects_on_disk(inbox), r.inbox_after) << "the Inbox's summaries file";
        if (r.target != FOLDER_KIND_INBOX) {
            EXPECT_EQ(subjects(*target.store), r.target_after);
            EXPECT_EQ(subjects_on_disk(target), r.target_after) << "the target's summaries file";
        }
        const bool moved = r.inbox_after.size() == 1;
        for (const std::string& f : before_files)
            EXPECT_EQ(exists(f), !moved) << f;
        EXPECT_EQ(g_choices, r.how == How::right ? 1 : 0) << "the choice menu only after a right-button drop";
        EXPECT_EQ(drag_source(), nullptr) << "the drag's source is forgotten";
        EXPECT_EQ(pane.folder, &inbox) << "the source folder stays shown";
        if (r.how != How::right) {
            const Point at = branch_point(target);
            EXPECT_EQ(w->tree.hot_get(), w->tree.branch_at(at, true)) << "the branch under the drag shows hot";
        }
    }
}

// The table view selects several rows as the list does (a click, then
// Ctrl and a click), the message commands see them all, and a drag takes
// them all.
TEST_F(MessageDragTest, TheTableSelectsSeveralRowsAndDragsThemAll)
{
    ASSERT_NO_FATAL_FAILURE(inbox_shown({"one", "two", "three"}, VIEWER_TABLE));
    MailboxControl& inbox = folder(FOLDER_KIND_INBOX);
    MailboxPane& pane = *w->mailbox_pane;
    auto click = [&](int index, bool ctrl) {
        const Point p = screen(row_point(row_of(inbox, index)));
        (void)pf_input_mouse_move(p.x, p.y);
        if (ctrl)
            (void)pf_input_key(PF_VK_CONTROL, 0, true, false);
        (void)pf_input_mouse_button(PF_VK_LBUTTON, true);
        (void)pf_input_mouse_button(PF_VK_LBUTTON, false);
        if (ctrl)
            (void)pf_input_key(PF_VK_CONTROL, 0, false, false);
        (void)messages_pump();
        w->drag_disarm();
    };
    click(0, false);
    click(2, true);
    EXPECT_EQ(pane.selected_count(), 2);
    EXPECT_TRUE(pane_is_selected(pane, 0));
    EXPECT_TRUE(pane_is_selected(pane, 2));
    EXPECT_TRUE(pane.commands.selection) << "the commands on the selection are enabled";
    const std::string a = utf8_of(inbox.store->summaries.at(0)->subject_text());
    const std::string b = utf8_of(inbox.store->summaries.at(2)->subject_text());
    drag_row_to(row_of(inbox, 2), screen(branch_point(folder(FOLDER_KIND_SPAM))), How::plain);
    std::vector<std::string> moved = {a, b};
    std::sort(moved.begin(), moved.end());
    EXPECT_EQ(subjects(*folder(FOLDER_KIND_SPAM).store), moved);
    EXPECT_EQ(inbox.store->summaries.count, 1);
}

// A message dragged out to another program: an encrypted one arrives as its
// decrypted copy (0600), a plain one as its own file; both stay here.
TEST_F(MessageDragTest, DraggedOutEncryptedMessagesArriveDecrypted)
{
    FilesWindow other;
    ASSERT_NE(native_attach(other), HWND(0));
    ASSERT_TRUE(pf_move_window(other.hwnd, 1100, 0, 300, 300, false));
    pf_show_window(other.hwnd, PF_SW_SHOW);
    ASSERT_TRUE(other.drop_target_register());

    add(FOLDER_KIND_INBOX, "plain");
    home->use_encryption = 1;
    add(FOLDER_KIND_INBOX, "secret");
    home->use_encryption = 0;
    MailboxControl& inbox = folder(FOLDER_KIND_INBOX);
    (void)inbox.store->summaries_write();
    const std::string encrypted = text(inbox.message_path(1));
    ASSERT_EQ(slurp(encrypted).find("Subject: secret"), std::string::npos) << "the fixture's file is encrypted";
    ASSERT_TRUE(w->folder_branch_select(inbox));
    w->layout();
    MailboxPane& pane = *w->mailbox_pane;
    pane_selection_clear(pane);
    pane_select_set(pane, 0, true);
    pane_select_set(pane, 1, true);

    // The other window lies at (1100, 0) on the screen.
    drag_row_to(inbox.row_of(1), Point(1200, 100), How::plain);
    ASSERT_EQ(other.paths.size(), 2u);
    // The stack of envelopes followed the pointer.
    const int side = (64 * screen_dpi_y() + 48) / 96;
    EXPECT_EQ(other.image_width, side);
    EXPECT_EQ(other.image_height, side);
    // In row order; find each by its content.
    std::string copy, plain;
    for (const std::string& p : other.paths)
        (slurp(p).find("Subject: secret") != std::string::npos ? copy : plain) = p;
    EXPECT_EQ(plain, text(inbox.message_path(0))) << "a plain message is handed on as its own file";
    ASSERT_FALSE(copy.empty());
    EXPECT_NE(copy, encrypted);
    EXPECT_NE(slurp(copy).find("secret"), std::string::npos);
    struct stat st;
    ASSERT_EQ(::stat(copy.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the decrypted copy is the user's alone";
    EXPECT_EQ(inbox.store->summaries.count, 2) << "copied out: both stay";
    EXPECT_TRUE(exists(encrypted));
}

// Files dragged from another program onto the message list or the table
// join the folder shown there: copied (their own files stay) or, when only
// a move is offered, moved; a file that is not a message is left out. A
// message text in the client's own format becomes a message too. Messages
// dragged from the list onto their own list stay where they are.
TEST_F(MessageDragTest, FilesDroppedOnTheMessageListJoinTheShownFolder)
{
    FilesWindow other;
    ASSERT_NE(native_attach(other), HWND(0));
    ASSERT_TRUE(pf_move_window(other.hwnd, 1100, 0, 300, 300, false));
    pf_show_window(other.hwnd, PF_SW_SHOW);
    const std::string outside = world.root + "/dropped.eml", junk = world.root + "/notes.txt";
    struct Row {
        const char* note;
        int32_t viewer;
        uint32_t allowed;
        bool outside_kept;
    };
    const Row rows[] = {
        {"onto the list, copied", VIEWER_LIST, DROP_EFFECT_COPY | DROP_EFFECT_MOVE, true},
        {"onto the list, only a move offered", VIEWER_LIST, DROP_EFFECT_MOVE, false},
        {"onto the table, copied", VIEWER_TABLE, DROP_EFFECT_COPY | DROP_EFFECT_MOVE, true},
        {"onto the table, only a move offered", VIEWER_TABLE, DROP_EFFECT_MOVE, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        std::ofstream(outside, std::ios::binary) << "From: Bob <bob@example.test>\r\nSubject: dropped\r\n\r\nHi\r\n";
        std::ofstream(junk, std::ios::binary) << "not a message at all";
        ASSERT_NO_FATAL_FAILURE(inbox_shown({"one", "two"}, r.viewer));
        MailboxControl& inbox = folder(FOLDER_KIND_INBOX);
        Vector<String, false> paths;
        paths.add(make(outside.c_str()));
        paths.add(make(junk.c_str()));
        String list;
        ASSERT_TRUE(folder_drag_list_build(*home, paths, list));
        OleDataObject* data = new OleDataObject();
        data->part_add(DROP_CF_HDROP, list, true);
        data->allowed_effects = r.allowed;
        // Pressed in the other program's window, let go over the second
        // row of the message list.
        (void)pf_input_mouse_move(1200, 100);
        (void)pf_input_mouse_button(PF_VK_LBUTTON, true);
        FrameworkWorld::drain();
        const Point to = screen(row_point(row_of(inbox, 1)));
        (void)pf_input_mouse_move(to.x, to.y);
        (void)pf_input_mouse_move(to.x + 1, to.y);
        (void)pf_input_mouse_button(PF_VK_LBUTTON, false);
        EXPECT_TRUE(ole_drag_do(data)) << "the list took the drop";
        data->release();
        (void)messages_pump();
        released_since_drag_set(true);

        const std::vector<std::string> want = {"dropped", "one", "two"};
        EXPECT_EQ(subjects(*inbox.store), want);
        EXPECT_EQ(subjects_on_disk(inbox), want) << "the Inbox's summaries file";
        EXPECT_EQ(exists(outside), r.outside_kept) << "a moved file is the store's now";
        EXPECT_TRUE(exists(junk)) << "what was left out stays";
        EXPECT_EQ(w->mailbox_pane->folder, &inbox);
    }

    // A message text in the client's own format dropped on the list: a new
    // message of the folder.
    {
        SCOPED_TRACE("a message text");
        ASSERT_NO_FATAL_FAILURE(inbox_shown({"one"}, VIEWER_LIST));
        MailboxControl& inbox = folder(FOLDER_KIND_INBOX);
        const uint32_t format = clipboard_format_register(MESSAGE_CLIPBOARD_FORMAT_NAME);
        ASSERT_NE(format, 0u);
        OleDataObject* data = new OleDataObject();
        data->part_add(format, make("From: Cy <cy@example.test>\r\nSubject: as text\r\n\r\nHi\r\n"));
        data->allowed_effects = DROP_EFFECT_COPY;
        (void)pf_input_mouse_move(1200, 100);
        (void)pf_input_mouse_button(PF_VK_LBUTTON, true);
        FrameworkWorld::drain();
        const Point to = screen(row_point(row_of(inbox, 0)));
        (void)pf_input_mouse_move(to.x, to.y);
        (void)pf_input_mouse_move(to.x + 1, to.y);
        (void)pf_input_mouse_button(PF_VK_LBUTTON, false);
        EXPECT_TRUE(ole_drag_do(data));
        data->release();
        (void)messages_pump();
        released_since_drag_set(true);
        const std::vector<std::string> want = {"as text", "one"};
        EXPECT_EQ(subjects(*inbox.store), want);
        EXPECT_EQ(subjects_on_disk(inbox), want);
    }

    // Messages of the list dragged onto the list itself: nothing changes.
    for (int32_t viewer : {VIEWER_LIST, VIEWER_TABLE}) {
        SCOPED_TRACE(viewer == VIEWER_TABLE ? "own table" : "own list");
        ASSERT_NO_FATAL_FAILURE(inbox_shown({"one", "two", "three"}, viewer));
        MailboxControl& inbox = folder(FOLDER_KIND_INBOX);
        const std::string file = text(inbox.message_path(0));
        pane_select_set(*w->mailbox_pane, 0, true);
        const int from = row_of(inbox, 0);
        drag_row_to(from, screen(row_point(from == 2 ? 0 : 2)), How::plain);
        const std::vector<std::string> all = {"one", "three", "two"};
        EXPECT_EQ(subjects(*inbox.store), all);
        EXPECT_EQ(subjects_on_disk(inbox), all);
        EXPECT_TRUE(exists(file));
        EXPECT_EQ(drag_source(), nullptr);
    }
}

// The picture of a message drag: the stack of envelopes, 64 pixels square
// at 96 dots per inch, see-through around the envelopes in the drag
// image's colour key; made once and shared.
TEST(MessageDragImage, IsTheStackOfEnvelopesWithItsCornersKeyed)
{
    FrameworkWorld framework;
    const HBITMAP image = message_drag_image();
    ASSERT_NE(image, HBITMAP(0));
    EXPECT_EQ(message_drag_image(), image) << "shared by every drag";
    PfBitmapInfo info;
    ASSERT_TRUE(pf_get_object_bitmap(image, &info));
    const int side = (64 * screen_dpi_y() + 48) / 96;
    EXPECT_EQ(info.width, side);
    EXPECT_EQ(info.height < 0 ? -info.height : info.height, side);
    ASSERT_EQ(info.bits_pixel, 32);
    ASSERT_NE(info.bits, nullptr);
    const int rows = info.height < 0 ? -info.height : info.height;
    auto pixel = [&](int x, int y) {
        return static_cast<const uint32_t*>(info.bits)[size_t(y) * size_t(info.width_bytes / 4) + size_t(x)] &
               0xFFFFFFu;
    };
    const uint32_t corner = pixel(0, 0);
    EXPECT_TRUE(corner == DRAG_IMAGE_KEY || corner == (((DRAG_IMAGE_KEY & 0xFF) << 16) | (DRAG_IMAGE_KEY & 0xFF00) |
                                                       (DRAG_IMAGE_KEY >> 16)))
        << std::hex << corner;
    EXPECT_EQ(pixel(0, rows - 1), corner);
    EXPECT_EQ(pixel(info.width - 1, 0), corner);
    EXPECT_EQ(pixel(info.width - 1, rows - 1), corner);
    EXPECT_NE(pixel(info.width / 2, rows / 2), corner) << "an envelope in the middle";
    message_drag_image_release();
}

// The drop effect a folder takes.
TEST(FolderDropEffect, MovesOwnMessagesCopiesOutsideFiles)
{
    struct Row {
        uint32_t allowed;
        bool from_folder;
        bool ctrl;
        uint32_t want;
    };
    const Row rows[] = {
        {3, true, false, DROP_EFFECT_MOVE},  {3, true, true, DROP_EFFECT_COPY},   {1, true, false, DROP_EFFECT_COPY},
        {3, false, false, DROP_EFFECT_COPY}, {2, false, false, DROP_EFFECT_MOVE}, {4, true, false, DROP_EFFECT_NONE},
        {7, false, true, DROP_EFFECT_COPY},
    };
    for (const Row& r : rows)
        EXPECT_EQ(folder_drop_effect(r.allowed, r.from_folder, r.ctrl), r.want)
            << r.allowed << " " << r.from_folder << " " << r.ctrl;
}

} // namespace
