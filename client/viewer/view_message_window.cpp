// The View Message window.

#include "client/viewer/view_message_window.h"

#include "client/client_settings.h"
#include "client/data_folder.h"
#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/message_commands.h"
#include "client/message_dates.h"
#include "client/message_delete.h"
#include "client/store/message_store.h"
#include "core/values/kx_serializer.h"
#include "core/values/kx_var.h"
#include "dialogs/kx_progress_dialog.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_path.h"
#include "files/store/kx_globfile.h"
#include "platform/text/pf_text_string.h"
#include "system/sound/kx_sound_thread.h"
#include "system/time/kx_ticks.h"
#include "window/kx_menu.h"
#include "window/kx_message_box.h"
#include "window/kx_window_input.h"

#include <algorithm>

namespace ostrel {

namespace {

// Shows the message that folder and index name, with a bar of command buttons and a table of
// related messages. view_message_window_open loads the saved state, prepares the window, shows the
// message and runs the loop, then returns the command id that hand_back stored in result. Buttons,
// shortcuts and table actions meet in command. Stepping, deleting, going back and opening a
// related row change folder or index and then call show, which reads the file again and renews
// shown_ids for the next search.
struct ButtonSpec {
    const char* caption;
    const char* key;
    const char* tip;
    int32_t command;
    uint32_t vkey;
};

// The order is the order on the bar: the constructor gives entry i to buttons[i] and layout places
// the buttons by index. key_hook walks the same table, so a new entry also needs the array sizes
// and the counts of 10 changed.
const ButtonSpec k_buttons[10] = {
    {"Previous", "Ctrl+Left", "Display the previous email.", VIEW_MESSAGE_PREVIOUS, kx::KEY_LEFT},
    {"Next", "Ctrl+Right", "Display the next email.", VIEW_MESSAGE_NEXT, kx::KEY_RIGHT},
    {"Reply", "Ctrl+R", "Reply to the email.", 16411, 'R'},
    {"Reply/All", "Ctrl+A", "Reply to all recipients of the email.", 16452, 'A'},
    {"Find Related", "Ctrl+E", "Find all emails that are related to this one, namely replies.",
     VIEW_MESSAGE_FIND_RELATED, 'E'},
    {"Forward", "Ctrl+F", "Forward the email.", 16412, 'F'},
    {"Redirect", "Ctrl+D", "Redirect the email, unchanged, to a different email address.", 16413, 'D'},
    {"Save", "Ctrl+S", "Save the email to a file.", 16414, 'S'},
    {"Delete", "Ctrl+Delete", "Delete the email.", 16416, kx::KEY_DELETE},
    {"Exit", "Ctrl+F4", "Close the window.", VIEW_MESSAGE_EXIT, kx::KEY_F4},
};

void box_default(kx::WindowBase* owner, const char* title, const char* text)
{
    kx::message_box(title, text, kx::MESSAGE_BOX_INFORMATION, owner, nullptr);
}
void beep_default() { (void)kx::system_sound_play_hand(); }
// Without loaded settings the answer is false and the message keeps its read state.
bool mark_default()
{
    const EmailClient& c = email_client();
    return c.settings && c.settings->checked("MarkAsReadOnView");
}

// None of the three pointers may be null, because the callers don't test them; view_message_ui_set
// keeps this true.
ViewMessageUi g_ui = {box_default, beep_default, mark_default};

std::string std_of(const kx::String& s)
{
    return s.length > 0 ? std::string(s.data, static_cast<size_t>(s.length)) : std::string();
}

// Commands that close the window and go back to the pane.
bool handed_back(int32_t id) { return id == 16411 || id == 16452 || id == 16412 || id == 16413 || id == 16414 || id == 16491; }

} // namespace

// A null member selects the default, so passing an empty ViewMessageUi restores all three. The
// previous set is returned so that a caller can put it back later.
ViewMessageUi view_message_ui_set(const ViewMessageUi& ui)
{
    const ViewMessageUi old = g_ui;
    g_ui.box = ui.box ? ui.box : box_default;
    g_ui.beep = ui.beep ? ui.beep : beep_default;
    g_ui.mark_as_read_on_view = ui.mark_as_read_on_view ? ui.mark_as_read_on_view : mark_default;
    return old;
}

int ViewMessageWindow::open_ = 0;

int ViewMessageWindow::open_count() { return open_; }

ViewMessageWindow::ViewMessageWindow()
{
    title_w.clear();
    title_w.append_cstr_w(u"View Message");
    size_fraction_set(0.8);
    help_document = kx::String::from_cstr("help37129.qdfc");
    help_topic = kx::String::from_cstr("view message");
    for (int i = 0; i < 10; i++) {
        buttons[i].setup(k_buttons[i].caption, nullptr, k_buttons[i].command, k_buttons[i].tip);
        buttons[i].shortcut_add(k_buttons[i].vkey, kx::KEY_MOD_CTRL, k_buttons[i].command);
    }
    // find_related fills the cells by these positions, 0 for From up to 5 for Folder, and layout
    // names columns by number too, so a change of order must be made in all three places.
    static const char* const columns[6] = {"From", "To", "Subject", "Date", "Relationship", "Folder"};
    for (const char* c : columns)
        related.column_add(c, kx::TABLE_COLUMN_READ_ONLY, 0, 1.0);
    related.single_select_enable();
    // A double click and the "View Message" button give the same command, which acts on the
    // table's current row.
    related.double_click_command = VIEW_MESSAGE_RELATED_VIEW;
    related.feature_button_add("View Message", VIEW_MESSAGE_RELATED_VIEW, "View the selected message.", nullptr, 0,
                               nullptr, nullptr);
    related.feature_button_add("View Original", VIEW_MESSAGE_ORIGINAL, "Return to the original message.", nullptr, 0,
                               nullptr, nullptr);
    related.feature_button_add("Close", VIEW_MESSAGE_RELATED_HIDE, "Hide the Related Email table.", nullptr, 0, nullptr,
                               nullptr);
    related_splitter.vertical_set(false);
    related_splitter.setting_bind("RelatedSplitter", kx::Var(0.3));
    related_splitter.position = 0.3;
    related_splitter.position_min = 0.1;
    related_splitter.position_max = 0.8;
}

// The controls are members and are destroyed after this body has run, so they are detached here
// while the window object is still whole.
ViewMessageWindow::~ViewMessageWindow()
{
    view.window_detach();
    related.window_detach();
    related_splitter.window_detach();
    for (kx::ButtonControl& b : buttons)
        b.window_detach();
    // A window that prepare refused was not counted and must not lower the count.
    if (counted_)
        --open_;
}

bool ViewMessageWindow::prepare(kx::WindowBase* owner, MailboxControl& f, int i)
{
    // The limit applies to a window that is not counted yet, so preparing the same window again
    // passes even when 20 are open.
    if (!counted_ && open_ >= VIEW_MESSAGE_WINDOWS_MAX)
        return false;
    folder = &f;
    index = i;
    kx::WindowBase* top = owner ? owner->modal_topmost_get() : nullptr;
    parent = top ? top : owner;
    if (!hwnd) {
        if (!style_set(2111))
            return false;
        const kx::Size area = work_area_size_get();
        if (area.width > 0 && area.height > 0) {
            const int w = area.width * 8 / 10, h = area.height * 8 / 10;
            const int x = (area.width - w) / 2, y = (area.height - h) / 2;
            rect_set(kx::Rect(x, y, x + w - 1, y + h - 1));
        }
    }
    // Counted once per object, however often prepare runs; the destructor takes it back, also when
    // prepare goes on to answer false below.
    if (!counted_) {
        counted_ = true;
        ++open_;
    }
    view.parent_set(this);
    view.shown_set(true);
    // The buttons get their parent even when the bar is hidden, so toolbar_position_set can show
    // them later with no further setup.
    for (kx::ButtonControl& b : buttons) {
        b.parent_set(this);
        b.shown_set(toolbar_position != 4);
    }
    related.parent_set(this);
    related.shown_set(false);
    related_splitter.parent_set(this);
    related_splitter.shown_set(false);
    shown_set(true);
    layout();
    return hwnd != 0;
}

bool ViewMessageWindow::show()
{
    // The index can come from a history entry or a related row's key, so it is checked against the
    // folder as it is now.
    if (!folder || index < 0 || index >= folder->message_count() || !folder->mailbox)
        return false;
    const kx::String path = folder->message_path(index);
    kx::String text;
    // A result of 0 means the file was read. On failure nothing has been changed yet: the view and
    // shown_ids still belong to the message shown before.
    if (path.length == 0 || folder->mailbox->message_file_read(path.data, text) != 0)
        return false;
    shown_ids = related_ids_of(text);
    // Set on each load and before the text is handed over, because a related row can take the same
    // view from an ordinary folder into the Trash.
    view.stored_results = true;
    // Nothing in the Trash, Spam or Quarantine loads the web's content.
    view.untrusted_folder = folder->kind == FOLDER_KIND_TRASH || folder->kind == FOLDER_KIND_SPAM ||
                            folder->kind == FOLDER_KIND_QUARANTINE;
    view.message_set(text);
    layout();
    invalidate();
    // The pointer may now rest over another part of the window: its cursor
    // is asked again.
    cursor_update_post();
    return true;
}

// Called after a successful show, so a message that could not be displayed is not marked as read.
void ViewMessageWindow::read_mark()
{
    if (folder && g_ui.mark_as_read_on_view())
        (void)read_state_set(*folder, index, READ_STATE_READ);
}

void ViewMessageWindow::step(int delta)
{
    if (!folder)
        return;
    const int count = folder->message_count();
    int next = -1;
    // Steps follow the rows as the folder displays them, not the storage order: from row 4, Next
    // asks for the message at row 5. A message that has no row falls back to its neighbour by
    // index.
    const int row = folder->row_of(index);
    if (row >= 0) {
        const int r = row + delta;
        next = r >= 0 ? folder->summary_at_row(r) : -1;
    } else {
        next = index + delta;
    }
    // Previous on row 0 gives -1 and ends here, leaving the current message in place.
    if (next < 0 || next >= count)
        return;
    const int old = index;
    index = next;
    if (!show()) {
        // The old message is still on screen, and delete and the next step work from index, so the
        // two must agree.
        index = old;
        return;
    }
    read_mark();
}

void ViewMessageWindow::history_push()
{
    if (folder)
        history.emplace_back(folder, index);
}

void ViewMessageWindow::history_back()
{
    if (history.empty()) {
        g_ui.beep();
        return;
    }
    // The pair is copied, not referenced, so f and i stay valid after pop_back.
    const auto [f, i] = history.back();
    history.pop_back();
    folder = f;
    index = i;
    (void)show();
}

bool ViewMessageWindow::find_related()
{
    // Relationships are worked out from ids, so the search needs the shown message's own id.
    if (shown_ids.message_id.empty()) {
        g_ui.box(this, "Find Related",
                 "This message does not have a Message-ID header.  Therefore no related emails can be found.");
        return false;
    }
    if (!folder || !folder->mailbox)
        return false;
    const Mailbox& mailbox = *folder->mailbox;
    // Each top folder's count includes its sub-folders, matching the way related_find walks them;
    // the sum is kept in to_search.
    int total = 0;
    for (int f = 0; f < mailbox.folders.count; f++)
        total += mailbox.folders.at(f)->message_count_tree();
    if (total == 0)
        return false;
    kx::ProgressDialog progress;
    // Without a window, or when the dialog fails to open, the search still runs, but shows no
    // progress and cannot be cancelled.
    const bool progress_open = hwnd && progress.open(this, "Find Related", "Working...", 0);
    related.row_count_set(0, 0, 0, 0);
    related_rows.clear();
    related_shown = true;
    related.shown_set(true);
    related_splitter.shown_set(true);
    // The message searched from goes on the history so that View Original can return to it.
    history_push();
    uint32_t last = kx::tick_count();
    to_search = total;
    (void)related_find(mailbox, shown_ids, related_rows, [&](int done, int all, const kx::String& name) {
        searched = done;
        if (!progress_open)
            return true;
        const uint32_t now = kx::tick_count();
        // The text changes at most once in 200 ms. The unsigned difference survives a wrap of the
        // counter: from 0xFFFFFFF0 to 0xC0 it is 208, and the text is renewed.
        if (now - last >= 200) {
            last = now;
            const std::string text = "Processing " + std::to_string(done) + "/" + std::to_string(all) + " in " +
                                     std_of(name);
            progress.text_set(text.c_str());
        }
        // tick runs on every call, not just when the text changes, so a cancel is noticed
        // promptly. Stopping keeps the rows found so far, and they are shown as a normal result.
        return !progress.tick();
    });
    if (progress_open)
        (void)progress.destroy(0);
    // Read and cleared at once, so it governs a single search; a later one that finds nothing
    // leaves the window open.
    const bool on_open = search_on_open;
    search_on_open = false;
    if (related_rows.empty()) {
        related_hide();
        // Asked for from the folder: the window goes with the answer.
        if (on_open)
            hand_back(0);
        // After hand_back this window is being destroyed and can't own the box, hence the null
        // owner.
        g_ui.box(on_open ? nullptr : this, "None Found", "No related emails were found.");
        return false;
    }
    related.row_count_set(static_cast<int>(related_rows.size()), 0, 0, 0);
    for (size_t i = 0; i < related_rows.size(); i++) {
        const RelatedRow& r = related_rows[i];
        const int row = static_cast<int>(i);
        related.cell_text_set_w(row, 0, r.from.c_str());
        related.cell_text_set_w(row, 1, r.to.c_str());
        related.cell_text_set_w(row, 2, r.subject.c_str());
        char16_t date[MESSAGE_DATE_TEXT_UNITS] = {};
        const EmailClient& c = email_client();
        static const MessageDateFormats defaults;
        (void)packed_date_time_text(c.settings ? c.settings->formats : defaults, date, r.sent);
        related.cell_text_set_w(row, 3, date);
        // The date cell also carries a number beside its text. The mask drops the top bit so that
        // the value is never negative as an int32_t.
        if (kx::TableCell* cell = related.cell_get(row, 3))
            cell->value = static_cast<int32_t>(packed_date_sort_key(r.sent) & 0x7FFFFFFFu);
        related.cell_text_set(row, 4, r.relationship.c_str());
        related.cell_text_set(row, 5, r.folder.c_str());
        (void)related.row_data_set(row, r.key);
    }
    (void)related.current_cell_set(0, 0, 0);
    layout();
    invalidate();
    return true;
}

bool ViewMessageWindow::related_view(int row)
{
    // The key comes from the row's own data, not from related_rows by position. A key "12,Inbox"
    // gives index 12 and path "Inbox".
    const std::string* key = related.row_data_ptr(row);
    int i = -1;
    std::string path;
    if (!key || !related_key_split(*key, i, path))
        return false;
    // The folder is looked up afresh by path, so one that can no longer be found answers null and
    // the window stays on its message.
    MailboxControl* f = folder_by_display_path(path);
    if (!f)
        return false;
    // Pushed before folder and index change, so that the history holds the message being left.
    history_push();
    folder = f;
    index = i;
    return show();
}

void ViewMessageWindow::related_hide()
{
    related_shown = false;
    related.shown_set(false);
    related_splitter.shown_set(false);
    layout();
    invalidate();
}

void ViewMessageWindow::toolbar_position_set(int32_t position)
{
    // A value outside 0 to 4 becomes 3, the bottom: both -1 and 7 end there.
    toolbar_position = position >= 0 && position <= 4 ? position : 3;
    for (kx::ButtonControl& b : buttons)
        b.shown_set(toolbar_position != 4);
    layout();
    invalidate();
}

bool ViewMessageWindow::state_exchange(kx::Serializer& s)
{
    const bool placed = position_exchange(&s, "WindowPos");
    (void)options_exchange(s);
    view.settings_exchange(s);
    // One path serves saving and loading: the Var starts with the current value, and what it holds
    // after the exchange is taken back. The range check matters for a value read from the file.
    kx::Var where(static_cast<int32_t>(toolbar_position));
    if (s.value("ToolbarLocation", where)) {
        const int32_t v = where.as_int();
        toolbar_position = v >= 0 && v <= 4 ? v : 3;
    }
    kx::Var split(related_splitter.position);
    if (s.value("RelatedSplitter", split))
        related_splitter.position_set(split.as_double());
    return placed;
}

bool ViewMessageWindow::state_file_exchange(bool save)
{
    const kx::String path = client_settings_path();
    // Loading with no file answers false and leaves the current values; saving goes on, since the
    // file may not exist yet.
    if (path.length == 0 || (!save && !kx::path_exists(path.data)))
        return false;
    kx::GlobFile g;
    g.backups = 0;
    if (!g.open_record(path.data, !save, VIEW_MESSAGE_RECORD)) {
        (void)g.close();
        return false;
    }
    (void)state_exchange(g);
    const bool ok = !save || g.commit();
    // close is called first so that the file is closed even when the commit failed.
    return g.close() && ok;
}

void ViewMessageWindow::hand_back(int32_t id)
{
    // Stored before the window is destroyed, because run returns result once the loop has ended.
    result = id;
    (void)destroy(0);
}

void ViewMessageWindow::command(int32_t id)
{
    // These commands are not carried out here. The window closes and the caller of run receives
    // the id.
    if (handed_back(id)) {
        hand_back(id);
        return;
    }
    switch (id) {
    // Closes with the value in command_result instead of its own id.
    case 16570: hand_back(static_cast<int32_t>(command_result)); return;
    case 16416: {
        if (!folder)
            return;
        MailboxControl* f = folder;
        if (!message_remove(*f, index, REMOVE_TO_TRASH, 0, nullptr))
            return;
        if (f->message_count() == 0) {
            hand_back(0);
            return;
        }
        // The message that followed now has the same index, so the window moves on to it. Deleting
        // the last of 5, index 4, leaves a count of 4 and gives index 3.
        index = std::min(index, f->message_count() - 1);
        if (!show())
            hand_back(0);
        return;
    }
    case VIEW_MESSAGE_NEXT: step(1); return;
    case VIEW_MESSAGE_PREVIOUS: step(-1); return;
    case VIEW_MESSAGE_FIND_RELATED: (void)find_related(); return;
    case VIEW_MESSAGE_RELATED_VIEW: {
        const int row = related.current_row_get();
        if (row >= 0)
            (void)related_view(row);
        return;
    }
    case VIEW_MESSAGE_ORIGINAL: history_back(); return;
    case VIEW_MESSAGE_RELATED_HIDE: related_hide(); return;
    case VIEW_MESSAGE_TOOLBAR_POSITION:
    case 11529: {
        // The choice the window menu set: the one flag that differs.
        int32_t chosen = toolbar_position;
        // With the bar at 3, choosing "Top" sets flag 1 beside flag 3, and 1 is taken. Choosing
        // the current position finds no other flag and keeps it.
        for (int32_t i = 0; i < 5; i++)
            if (position_flags_[i] && i != toolbar_position)
                chosen = i;
        toolbar_position_set(chosen);
        return;
    }
    case VIEW_MESSAGE_EXIT: hand_back(0); return;
    default: kx::WindowBase::command(id);
    }
}

bool ViewMessageWindow::key_hook(int32_t key, uint32_t modifiers)
{
    // Ctrl must be the one modifier of the three: Ctrl+Shift+R goes to the base class.
    if ((modifiers & (kx::KEY_MOD_CTRL | kx::KEY_MOD_SHIFT | kx::KEY_MOD_ALT)) == kx::KEY_MOD_CTRL) {
        for (const ButtonSpec& b : k_buttons) {
            const uint32_t k = static_cast<uint32_t>(key);
            // A letter matches in both cases, as 'R' is 82 and 'r' is 114; other keys must match
            // exactly. The bar need not be visible for this.
            if (k == b.vkey || (b.vkey >= 'A' && b.vkey <= 'Z' && k == b.vkey + 32)) {
                command(b.command);
                return true;
            }
        }
    }
    return kx::WindowBase::key_hook(key, modifiers);
}

void ViewMessageWindow::layout()
{
    kx::WindowBase::layout();
    if (!hwnd)
        return;
    const kx::Rect c = client_rect_logical_get();
    kx::Rect area = c;
    // The line height is at least 12, so the bar is at least 36 high. A line of 16 gives a bar of
    // 44, and at the side a width of 96, since 88 is below the minimum.
    const int line = std::max(view.line_height_get(), 12);
    const int bar = line * 2 + 12;
    const bool bar_shown = toolbar_position != 4;
    if (bar_shown) {
        const bool side = toolbar_position == 0 || toolbar_position == 2;
        const int n = 10;
        if (side) {
            const int w = std::max(bar * 2, 96);
            const int x = toolbar_position == 0 ? c.left : c.right - w + 1;
            const int h = std::max((c.bottom - c.top + 1) / n, 1);
            // For a client height of 500 from 0, h is 50: button 0 covers 1 to 48 and button 1
            // covers 51 to 98, two pixels apart. What the division by n leaves over stays empty at
            // the end.
            for (int i = 0; i < n; i++)
                buttons[i].rect_set(kx::Rect(x + 2, c.top + i * h + 1, x + w - 3, c.top + (i + 1) * h - 2));
            if (toolbar_position == 0)
                area.left += w;
            else
                area.right -= w;
        } else {
            const int y = toolbar_position == 1 ? c.top : c.bottom - bar + 1;
            const int w = std::max((c.right - c.left + 1) / n, 1);
            for (int i = 0; i < n; i++)
                buttons[i].rect_set(kx::Rect(c.left + i * w + 1, y + 2, c.left + (i + 1) * w - 2, y + bar - 3));
            if (toolbar_position == 1)
                area.top += bar;
            else
                area.bottom -= bar;
        }
    }
    if (related_shown) {
        // The table takes the splitter's share of the room, the splitter a
        // bar below it, the view the rest.
        const int room = area.bottom - area.top + 1;
        const int thick = 6;
        // With a room of 400 and a position of 0.25, h is 100: the table takes offsets 0 to 99,
        // the splitter 100 to 105, and the view starts at 106. The minimum of 1 keeps the
        // rectangle from turning inside out.
        const int h = std::max(int(room * related_splitter.position), 1);
        related.rect_set(kx::Rect(area.left, area.top, area.right, area.top + h - 1));
        related.layout_invalidate();
        related.layout();
        // Each column as wide as its widest text, the room left shared
        // out among them.
        (void)related.columns_fit(5, 0x2);
        (void)related.columns_fit(3, 0x1);
        related_splitter.rect_set(kx::Rect(area.left, area.top + h, area.right, area.top + h + thick - 1));
        // The extent is the whole room, the same length that position is a share of above.
        related_splitter.splitter_extent_set(std::max(room, 1));
        area.top += h + thick;
    }
    // Placed last, because area has by now lost the bar, the table and the splitter.
    view.rect_set(area);
    view.layout_invalidate();
    view.layout();
}

void ViewMessageWindow::window_menu_extend(kx::Menu* menu)
{
    kx::WindowBase::window_menu_extend(menu);
    kx::Menu* sub = menu->submenu_add("Toolbar position", nullptr, 0);
    if (!sub)
        return;
    static const char* const names[5] = {"Left", "Top", "Right", "Bottom", "Hide"};
    for (int i = 0; i < 5; i++) {
        // The flags are members because the menu item is given their address, and command reads
        // them after the choice. They are reset here so that just the current position is set.
        position_flags_[i] = i == toolbar_position ? 1 : 0;
        (void)sub->check_option_add(names[i], VIEW_MESSAGE_TOOLBAR_POSITION, &position_flags_[i], 0);
    }
}

int ViewMessageWindow::run()
{
    running_ = true;
    activate();
    (void)kx::WindowBase::run();
    // The loop ends with the window: a command handed back to the pane is
    // what the window closed with.
    return result;
}

// The state is written before the base class does its closing work; the next window opened reads
// it back.
void ViewMessageWindow::on_closing()
{
    (void)state_file_exchange(true);
    kx::WindowBase::on_closing();
}

int view_message_window_open(kx::WindowBase* owner, MailboxControl& folder, int index, bool find)
{
    // Tested here as well as in prepare so that the user hears a beep; prepare refuses silently.
    if (ViewMessageWindow::open_count() >= VIEW_MESSAGE_WINDOWS_MAX) {
        g_ui.beep();
        return 0;
    }
    auto window = std::make_unique<ViewMessageWindow>();
    (void)window->state_file_exchange(false);
    if (!window->prepare(owner, folder, index))
        return 0;
    // The opened message becomes the oldest history entry, the last that View Original returns to
    // before it beeps.
    window->history_push();
    if (!window->show())
        return 0;
    if (g_ui.mark_as_read_on_view())
        (void)read_state_set(folder, index, READ_STATE_READ);
    if (find) {
        // The command is posted, not called, so that the search starts once run is handling the
        // window's messages.
        window->search_on_open = true;
        (void)window->command_post(VIEW_MESSAGE_FIND_RELATED);
    }
    // The window object is released after run returns, which also lowers the open count.
    return window->run();
}

} // namespace ostrel
