#pragma once
// The mailbox pane on the screen: the folder selected in the navigation
// tree shown as its list viewer (two-line rows with clickable icons), the
// email viewer previewing the current message, and the splitter between
// them, placed by the folder's "Layout2".
//
// The pane's parts sit on the window that hosts it (the main window, or a
// test window); the host gives the pane its rectangle from its own layout.
// One pane shows one folder at a time: folder_show switches it.
//
// GUI thread only.

#include "client/folder_view/client_bars.h"
#include "client/folder_view/folder_rows.h"
#include "client/mailbox_control.h"
#include "client/store/message_store.h"
#include "client/viewer/client_email_viewer.h"
#include "controls/kx_splitter.h"
#include "controls/list/kx_listbox.h"
#include "controls/table/kx_table.h"
#include "draw/kx_device_context.h"
#include "window/kx_window_base.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {

class MailboxPane;

// The settings and caption name of both folder viewers.
inline constexpr const char* FOLDER_VIEWER_NAME = "Folder Viewer";

// The commands of the sort and search bar's search box: its button, and
// Enter in its text.
inline constexpr int32_t COMMAND_FOLDER_SEARCH = 16550;
inline constexpr int32_t COMMAND_FOLDER_SEARCH_ENTER = 16551;

// The list viewer: every entry's value is a summary index; rows are drawn
// from the folder's summaries.
class FolderListViewer : public kx::Listbox {
public:
    MailboxPane* pane = nullptr;

    FolderListViewer();

    int entry_height() override;
    void entry_paint(kx::DeviceContext& dc, const kx::Rect& row, int index) override;
    // A press on a row (elsewhere than on its icons) arms the window's drag
    // detection: moved out of the row with the button held, the selected
    // messages are dragged (message_drag.h). The right button too, whose
    // drop asks what to do.
    bool mouse_down(int x, int y, uint32_t flags) override;
    bool right_down(int x, int y, uint32_t flags) override;
    bool drag_begin(int x, int y, intptr_t button) override;
    bool double_click(int x, int y, uint32_t flags) override;
    bool child_changed(kx::Listbox* list, int32_t code) override;
    // The message commands: the context menu, its chosen entries and the
    // list's keys.
    bool context_menu_build(kx::Menu& menu, uint32_t source, kx::Point at) override;
    bool command_send(int32_t id, uint32_t flags, intptr_t value = 0) override;
    bool key_down(uint32_t key, uint32_t modifiers) override;
    // Over a hot spot, the hand cursor (over the attachment square only
    // with an attachment).
    bool cursor_apply(kx::Point p) override;
    bool hand_at(int x, int y);

private:
    // The hot spot under (x, y) and the row's summary index (-1 none).
    HotSpot spot_at(int x, int y, int& summary);
    // Arms the window's drag detection for the button over the row at
    // (x, y); nothing off the rows.
    void drag_arm_at(int x, int y, int32_t button);
};

// The table viewer: row i shows summary i, one column per field. Its
// notices reach the window (a TableOwner), which hands them to the pane
// (table_selection_changed, table_double_clicked).
class FolderTableViewer : public kx::TableControl {
public:
    MailboxPane* pane = nullptr;
    // The folder kind and level the columns were made for (-1: none yet).
    int32_t columns_kind = -1;
    bool columns_top = true;

    FolderTableViewer();
    bool context_menu_build(kx::Menu& menu, uint32_t source, kx::Point at) override;
    bool command_send(int32_t id, uint32_t flags, intptr_t value = 0) override;
    bool key_down(uint32_t key, uint32_t modifiers) override;

    // A press on a row (elsewhere than on the "New" column's parts) arms
    // the window's drag detection as the list viewer does: the selected
    // messages are dragged (message_drag.h). The right button too.
    bool mouse_down(int x, int y, uint32_t flags) override;
    bool right_down(int x, int y, uint32_t flags) override;
    bool drag_begin(int x, int y, intptr_t button) override;
    // The "New" column's parts (the check box, the star, the replied mark,
    // the attachment clip) take their own presses.
    bool click(int x, int y, uint32_t flags) override;
    bool double_click(int x, int y, uint32_t flags) override;
    bool check_cell_paint_hook(kx::DeviceContext& dc, const kx::Rect& r, int row, int column) override;

private:
    // The row and the "New" column's part under (x, y); false elsewhere.
    bool new_part_at(int x, int y, int& row, int& part);
    // Arms the window's drag detection for the button over the row at
    // (x, y); nothing off the rows or on the "New" column's parts.
    void drag_arm_at(int x, int y, int32_t button);
};

// The rectangles of the pane's parts for a layout ("Layout2"), the
// splitter's fraction (the viewer's share, or the email viewer's when it
// comes first) and the splitter's thickness. A hidden part gets an empty
// rectangle (right < left).
struct PaneRects {
    kx::Rect viewer;
    kx::Rect splitter;
    kx::Rect preview;
};
PaneRects mailbox_pane_rects(const kx::Rect& area, int32_t layout, double fraction, int thickness);

// The message commands' enabled states for a folder, the summary index of
// its current message (-1 none) and the number of selected rows.
struct PaneCommandStates {
    bool single = false;   // a current message: reply, forward, view ...
    bool selection = false; // any row is selected: delete, move, mark ...
    bool compose = true;
};
PaneCommandStates mailbox_pane_command_states(const MailboxControl* folder, int current_index, int selected_rows);

// The rows whose sender or subject holds text, ignoring case, in row
// order; an empty text finds nothing.
std::vector<int> folder_search_rows(const MailboxControl& folder, const kx::String& text_w);

// The date text a list row shows: the message's received date (the time it
// reached the mailbox), by the list's rules for today, this week and this
// year; not the "Date" header's, which the table's sent column shows.
kx::String folder_list_row_date(const EmailSummary& summary);

// Which of the toolbar's buttons (TOOLBAR_BUTTONS order) a folder shows:
// the Inbox, the Outbox, the Sent folder, and the Spam and Quarantine
// folders each their own set; the Trash, user folders and sub-folders the
// Inbox's without "Receive".
bool folder_toolbar_button_used(int32_t kind, bool top_level, int button);
// What a toolbar button needs to be enabled: 0 nothing, 1 a current
// message, 2 a selected row.
int folder_toolbar_button_need(int button);
bool folder_toolbar_button_enabled(int button, const PaneCommandStates& states);

// The table viewer's sort keys: the date columns sort by the dates' keys,
// "Size" by the size, both through the cells' values.
void folder_table_sort_methods_set(kx::TableControl& table);

// The correspondent of a portrait shown in the contacts; the default does
// nothing until the contacts can show one. Tests install a recorder.
using PortraitContactFn = void (*)(const kx::String& address_w);
PortraitContactFn portrait_contact_show_set(PortraitContactFn fn);
void portrait_contact_show(const kx::String& address_w);

// How a message opens from the list (a double click or Enter); the
// default opens the View Email window on the message's text. Tests install
// one that records the path.
using MessageOpenFn = void (*)(MailboxControl& folder, int index);
MessageOpenFn view_message_open_set(MessageOpenFn fn);
void view_message_open(MailboxControl& folder, int index);

class MailboxPane : public FolderViewer, public ClientBarsOwner {
public:
    // The message-list toolbar and the sort and search bar, above the
    // viewers.
    ClientBars bars;
    FolderListViewer list;
    FolderTableViewer table;
    kx::SplitterControl splitter;
    // The client's view: its settings and trusted senders decide the
    // tab, the wrapping, the font and what may load.
    ClientEmailViewer preview;
    MailboxControl* folder = nullptr; // the folder shown; none: the parts are hidden
    kx::WindowBase* host = nullptr;
    kx::Rect area;
    kx::Rect viewers; // what the bars leave of the area: the viewers, splitter and preview
    bool shown = false;
    PaneCommandStates commands;
    // The search box's text (UTF-16), searched by its button and Enter.
    kx::String search_text;
    // The last rebuild of the table skipped the table's own sort (a folder
    // other than the Inbox with 2,500 rows or more).
    bool table_sort_skipped = false;

    MailboxPane();
    ~MailboxPane() override;
    MailboxPane(const MailboxPane&) = delete;
    MailboxPane& operator=(const MailboxPane&) = delete;

    // Puts the parts on the window (hidden until a folder shows).
    void attach(kx::WindowBase* window);
    // Shows the folder (null hides the pane): its rows, its layout, the
    // preview of its current message.
    void folder_show(MailboxControl* f);
    // The pane's rectangle in the host's client area.
    void rect_set(const kx::Rect& r);
    // Places the parts by the folder's "Layout2".
    void layout();
    // "Layout2": changes the folder's value and places the parts again.
    void layout_set(int32_t value);
    // "FolderViewerType2": shows the one viewer and hides the other, clears
    // both selections, closes the preview, rebuilds the rows and scrolls
    // both to the top.
    void viewer_type_set(int32_t type);
    bool table_active() const { return folder && folder->viewer_type == VIEWER_TABLE; }
    // The table's notices, from the window.
    void table_selection_changed();
    bool table_double_clicked(int row);
    // Rebuilds the rows from the folder's summaries, keeping the selection.
    void rows_update(bool keep);
    // The selection changed: the preview follows, the commands update.
    void selection_changed();
    // Recomputes the message commands' states (commands).
    void commands_update();
    // The search box: selects the rows whose sender or subject holds the
    // text; the first becomes current. False when none does.
    bool search(const kx::String& text_w);
    // Commands 16550 and 16551: the search box's text becomes search_text,
    // is remembered by the box and searched.
    bool search_command(int32_t id);
    // Shows the toolbar buttons the folder uses with their states and
    // appearance, and the sort and search bar; hides them all for the
    // "Hidden" appearance or no folder.
    void buttons_update();
    // "FolderViewerSort" from the sort list: the rows sorted again.
    void sort_set(int32_t order);
    // The table viewer's "New" column, and the list's icons: the mark
    // toggled in the list, the summary and its record.
    void mark_toggle(int index, uint32_t mask);
    // The attachment icon of a message with attachments: the message
    // selected and its attachments shown in the preview.
    void attachments_show(int index);
    // The message (a summary index) becomes the only selected one and is
    // previewed; false when the folder shown has no such message.
    bool message_select(int index);

    // --- ClientBarsOwner ---
    void bars_sort_chosen(int32_t id) override;
    void bars_search(int32_t command) override;

    // The active viewer's current row (-1 none), the summary it shows, and
    // how many rows are selected.
    int current_row() const;
    int current_index() const;
    int selected_count() const;

    // --- FolderViewer ---
    void row_appended(int index) override;
    void rows_rebuild() override;
    void marks_save() override;
    void drained(bool stored) override;
    void reset_view() override;

    // The pane the preview hooks load into (the last one attached).
    static MailboxPane* active;
    // Told after every commands_update (the main window's toolbar follows
    // the selection); null: nobody.
    static void (*commands_changed)();

private:
    void preview_load(int index);
    void table_rows_fill();
    static void preview_hook(MailboxControl& folder, int index);
    PreviewHooks old_hooks_;
};

} // namespace ostrel
