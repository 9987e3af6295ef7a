// A program showing a mailbox's Inbox in the mailbox pane ("Mailbox Pane
// Test"): the mailbox is made in the folder the second argument names, and
// the Inbox gets the messages of the remaining arguments (message files)
// through the message store. Once shown it logs "place rowN X Y" (the
// screen middle of each row), "rows N", "layout L preview=0|1 viewer=l,t,r,b
// preview_at=l,t,r,b" after each placing, "preview I SUBJECT" when the preview
// loads a message (I -1: cleared), and "ready". F3 and F4 set "Layout2" 3
// and 4; F2 switches between the list and the table viewer ("viewer
// table" or "viewer list"; switched to the table, "place trowN X Y" and
// "place headerN X Y" first). The toolbar's Reply button and the search box
// log their places ("place reply", "place search"); "reply 0|1" tells the
// Reply button's enabled state whenever it changes; "command N" each
// command the window receives; "sorted C asc|desc first=SUBJECT" each
// sort of the table by a header.

#include "client/client_commands.h"
#include "client/email_client.h"
#include "client/folder_stores.h"
#include "client/folder_view/folder_rows.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/mailbox_pane.h"
#include "client/store/message_store.h"
#include "controls/kx_controls.h"
#include "core/string/kx_string.h"
#include "platform/text/pf_text_string.h"
#include "window/kx_window_input.h"
#include "tests/x11/program_start.h"

#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace kx;
using ostrel::MailboxPane;

using x11_program::log_line;

// Gives "left,top,right,bottom" with no spaces, so a rectangle stays one word in the log line that
// log_state writes.
std::string rect_text(const Rect& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// Moves a window point by the distance between the control's two rectangles, its place in the
// window (outer_rect) and its place on the screen (client_rect_get). With an outer left of 10 and
// a screen left of 70, x 15 becomes 75.
Point screen_of(const Control& c, Point p)
{
    Rect client;
    c.client_rect_get(client);
    return Point(p.x - c.outer_rect().left + client.left, p.y - c.outer_rect().top + client.top);
}

// Answers true whatever the command and its arguments, and does nothing else; app_main installs it
// as the folder command handler.
bool folder_commands_any(ostrel::MailboxControl*, int32_t, int32_t) { return true; }

constexpr uint32_t k_state_timer = 77;

class PaneWindow : public WindowBase, public TableOwner {
public:
    MailboxPane pane;
    // Starts at -1, which is neither state, so the first tick of the timer logs the button's state
    // even though nothing has changed yet.
    int reply_logged = -1;

    // Polls the first toolbar button and writes a line only when its state differs from the last
    // one logged. Timers with another id go on to WindowBase.
    void on_timer(int32_t id) override
    {
        if (id != int32_t(k_state_timer)) {
            WindowBase::on_timer(id);
            return;
        }
        const int on = pane.bars.toolbar_buttons[0].flag_test(CONTROL_DISABLED) ? 0 : 1;
        if (on != reply_logged) {
            reply_logged = on;
            log_line("reply " + std::to_string(on));
        }
    }
    void command(int32_t id) override
    {
        // Only the 256 ids from 16384 to 16639 are logged. This comes before the search gets the
        // command, so one that search_command takes, and WindowBase never sees, is logged too.
        if (id >= 16384 && id < 16640)
            log_line("command " + std::to_string(id));
        if (pane.search_command(id))
            return;
        WindowBase::command(id);
    }
    // The row shown first is turned into its index among the store's summaries by display_row_get,
    // since after a sort the two orders differ. An empty table logs nothing after "first=".
    void table_sort_changed(TableControl* t) override
    {
        std::string first;
        if (t->row_count() > 0) {
            const String s = pane.folder->store->summaries.at(t->display_row_get(0))->subject_text();
            // The length counts bytes and the constructor wants UTF-16 units: 10 bytes are 5
            // units.
            first = pf_utf8_string(std::u16string(s.data_w(), size_t(s.length / 2)));
        }
        log_line("sorted " + std::to_string(t->sort_column) + (t->sort_ascending ? " asc" : " desc") +
                 " first=" + first);
    }
    void place_log(const char* name, const Control& c)
    {
        const Rect& r = c.outer_rect();
        const Point p = screen_of(c, Point((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        log_line(std::string("place ") + name + " " + std::to_string(p.x) + " " + std::to_string(p.y));
    }

    void layout() override
    {
        WindowBase::layout();
        // Without a native window there is no client area to fill, so the pane is neither placed
        // nor logged.
        if (!hwnd)
            return;
        // Right and bottom are inclusive: a client width of 900 gives a right edge of 899.
        pane.rect_set(Rect(0, 0, client_width() - 1, client_height() - 1));
        log_state();
    }
    bool key_press(uint32_t code, uint32_t modifiers) override
    {
        // The function keys have consecutive codes, so KEY_F1 + 1 is F2 and KEY_F1 + 2 is F3. The
        // places are written before the "viewer table" line, so whoever waits for that line finds
        // them already in the log.
        if (code == KEY_F1 + 1) {
            pane.viewer_type_set(pane.table_active() ? ostrel::VIEWER_LIST : ostrel::VIEWER_TABLE);
            if (pane.table_active()) {
                TableControl& t = pane.table;
                const Rect area = t.rows_area_get();
                // Each row takes its height and one divider. With a height of 20 and a divider of
                // 1 the step is 21, and row 2 is pointed at 2 * 21 + 10 = 52 below the top of the
                // rows area.
                const int step = t.row_height + t.divider_height;
                for (int r = 0; r < t.row_count(); ++r) {
                    const Point p = screen_of(t, Point(t.column_x(ostrel::TABLE_COLUMN_FROM) + 8,
                                                       area.top + r * step + step / 2));
                    log_line("place trow" + std::to_string(r) + " " + std::to_string(p.x) + " " +
                             std::to_string(p.y));
                }
                // The number in the tag is the column's own, so a column without a visible header
                // button leaves a gap in the numbering.
                for (int c = 0; c < t.column_count(); ++c)
                    if (ButtonControl* b = t.header_button_get(c); b && b->is_visible())
                        place_log(("header" + std::to_string(c)).c_str(), *b);
            }
            log_line(std::string("viewer ") + (pane.table_active() ? "table" : "list"));
            return true;
        }
        if (code == KEY_F1 + 2 || code == KEY_F4) {
            pane.layout_set(code == KEY_F1 + 2 ? ostrel::LAYOUT_RIGHT : ostrel::LAYOUT_HIDDEN);
            log_state();
            return true;
        }
        return WindowBase::key_press(code, modifiers);
    }
    bool table_selection_changed(TableControl*, int, int, int) override
    {
        pane.table_selection_changed();
        return true;
    }
    // Focus entering a cell is passed on like a selection change; focus leaving one is ignored.
    void table_cell_focus_changed(TableControl*, int, int, int entered) override
    {
        if (entered)
            pane.table_selection_changed();
    }
    bool table_cell_double_clicked(TableControl*, int row, int) override { return pane.table_double_clicked(row); }
    void log_state()
    {
        // A layout that runs before folder_show has given the pane a folder has no layout number
        // to tell. When the preview is hidden, its rectangle is written as "none".
        if (!pane.folder)
            return;
        const bool shown = pane.preview.is_visible();
        log_line("layout " + std::to_string(pane.folder->layout) + " preview=" + (shown ? "1" : "0") +
                 " viewer=" + rect_text(pane.list.outer_rect()) + " preview_at=" +
                 (shown ? rect_text(pane.preview.outer_rect()) : std::string("none")));
    }
    // Reads the rectangles as they stand, so it must run after layout has placed the pane. The
    // "rows" line comes last, once every row's place is written.
    void places()
    {
        for (int r = 0; r < pane.list.count(); ++r) {
            const Rect e = pane.list.entry_rect_get(r);
            const Point p = screen_of(pane.list, Point((e.left + e.right) / 2, (e.top + e.bottom) / 2));
            log_line("place row" + std::to_string(r) + " " + std::to_string(p.x) + " " + std::to_string(p.y));
        }
        place_log("reply", pane.bars.toolbar_buttons[0]);
        place_log("search", pane.bars.search_box);
        log_line("rows " + std::to_string(pane.list.count()));
    }
};

// The hooks that were in force before app_main put its own in; logged_load passes each load on to
// them.
ostrel::PreviewHooks g_pane_hooks;

// Stands in for the load hook: the former hook runs first, so the line is written once it has
// returned. An index of -1, or one past the summaries, logs an empty subject.
void logged_load(ostrel::MailboxControl& folder, int index)
{
    if (g_pane_hooks.load)
        g_pane_hooks.load(folder, index);
    std::string subject;
    if (index >= 0 && folder.store && index < folder.store->summaries.count) {
        const String s = folder.store->summaries.at(index)->subject_text();
        subject = pf_utf8_string(std::u16string(s.data_w(), size_t(s.length / 2)));
    }
    log_line("preview " + std::to_string(index) + " " + subject);
}

// The exit code tells which step failed: 2 for the display or the arguments, 4 for an Inbox
// without a store, 5 for a message the store did not take, 3 for the window. Otherwise it is the
// code of the window's run.
int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 3, "mailbox_pane: no X display, or no log file and folder"))
        return 2;
    x11_program::log_path() = argv[1];
    controls_register();
    ostrel::EmailClient& c = ostrel::email_client();
    c.running = 1;
    ostrel::Mailbox* box = c.mailbox_add_by_name(String::from_cstr("Test"));
    // The mailbox gets its folder path and its stock folders before folder_stores_open, after
    // which the Inbox is expected to have its store.
    box->folder_set(String::from_cstr(argv[2]));
    box->stock_folders_add();
    (void)box->mailbox_state_set(ostrel::MAILBOX_IDLE);
    ostrel::folder_stores_open();
    ostrel::MailboxControl* inbox = box->folders.at(ostrel::FOLDER_KIND_INBOX);
    if (!inbox->store)
        return 4;
    for (int i = 3; i < argc; ++i) {
        // Binary mode keeps the message's line ends and other bytes as they are in the file.
        std::ifstream in(argv[i], std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        const std::string raw = ss.str();
        String text;
        text.set(raw.data(), int(raw.size()));
        if (inbox->store->message_add(text, 0, nullptr, nullptr, 0) != ostrel::STORE_OK)
            return 5;
    }
    (void)ostrel::folder_command_handler_set(folder_commands_any);
    PaneWindow window;
    if (!x11_program::main_window_make(window, u"Mailbox Pane Test",
                                       PF_WS_OVERLAPPEDWINDOW | PF_WS_VISIBLE))
        return 3;
    window.pane.attach(&window);
    // Setting empty hooks hands back the ones in force. A copy of these with only load replaced is
    // then installed, so the other hooks keep working. This is done before folder_show, so that a
    // preview loaded while the folder is first shown is logged too.
    g_pane_hooks = ostrel::preview_hooks_set(ostrel::PreviewHooks());
    ostrel::PreviewHooks logged = g_pane_hooks;
    logged.load = logged_load;
    (void)ostrel::preview_hooks_set(logged);
    window.pane.folder_show(inbox);
    // Inclusive edges again: 60 to 959 and 60 to 619 make a window of 900 by 560.
    window.rect_set(Rect(60, 60, 60 + 900 - 1, 60 + 560 - 1));
    window.layout();
    window.places();
    (void)window.timer_set(50, k_state_timer);
    log_line("ready");
    const int code = x11_program::run(window);
    // The preview is detached while the window still exists; both are destroyed when app_main
    // returns.
    window.pane.preview.window_detach();
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
