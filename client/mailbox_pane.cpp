// The mailbox pane on the screen: the list viewer's rows, the preview and
// the splitter, placed by "Layout2".

#include "client/mailbox_pane.h"

#include "client/client_settings.h"
#include "client/email_client.h"
#include "client/folder_view/folder_rows.h"
#include "client/mailbox.h"
#include "client/message_commands.h"
#include "client/viewer/view_email_window.h"
#include "draw/kx_font.h"
#include "draw/kx_skin.h"
#include "system/input/kx_input.h"

#include <algorithm>
#include <memory>

namespace ostrel {

using namespace kx;

namespace {

int units_length(const char16_t* s, int max)
{
    int n = 0;
    while (n < max && s[n])
        ++n;
    return n;
}

uint32_t rgb(const Color& c) { return c.value & 0xFFFFFF; }

char16_t fold(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

bool holds_ignoring_case(const char16_t* s, int n, const char16_t* t, int m)
{
    if (m == 0 || m > n)
        return false;
    for (int i = 0; i + m <= n; ++i) {
        int k = 0;
        while (k < m && fold(s[i + k]) == fold(t[k]))
            ++k;
        if (k == m)
            return true;
    }
    return false;
}

// The display name of an address field ("Name <address>"): the name
// without its quotes; the field itself when it has no name.
void display_name(const char16_t* s, int n, int& start, int& length)
{
    start = 0;
    length = n;
    int lt = -1;
    for (int i = 0; i < n; ++i)
        if (s[i] == u'<') {
            lt = i;
            break;
        }
    if (lt <= 0)
        return;
    int a = 0, b = lt;
    while (a < b && (s[a] == u' ' || s[a] == u'"'))
        ++a;
    while (b > a && (s[b - 1] == u' ' || s[b - 1] == u'"'))
        --b;
    if (b > a) {
        start = a;
        length = b - a;
    }
}

const MessageDateFormats& date_formats()
{
    static const MessageDateFormats defaults;
    const EmailClient& c = email_client();
    return c.settings ? c.settings->formats : defaults;
}

void view_email_default(MailboxControl& folder, int index)
{
    if (!folder.mailbox)
        return;
    const String path = folder.message_path(index);
    String text;
    if (path.length == 0 || folder.mailbox->message_file_read(path.data, text) != 0)
        return;
    // The View Email window shows the message until the View Message
    // window comes; it is modal over the pane's window.
    auto window = std::make_unique<ViewEmailWindow>();
    WindowBase* owner = MailboxPane::active ? MailboxPane::active->host : nullptr;
    if (!window->prepare(owner))
        return;
    // The window names itself for its test message; a folder's message
    // takes the window's own name.
    window->title_set_w(u"View Email");
    window->caption_text_set_w(u"View Email");
    window->view.message_set(text);
    (void)window->run();
}

MessageOpenFn g_open = view_email_default;

} // namespace

MessageOpenFn view_message_open_set(MessageOpenFn fn)
{
    const MessageOpenFn old = g_open;
    g_open = fn ? fn : view_email_default;
    return old;
}

void view_message_open(MailboxControl& folder, int index)
{
    if (index >= 0 && index < folder.message_count())
        g_open(folder, index);
}

// --- Layout ---

PaneRects mailbox_pane_rects(const Rect& area, int32_t layout, double fraction, int thickness)
{
    PaneRects out;
    const Rect none(0, 0, -1, -1);
    out.splitter = none;
    out.preview = none;
    if (layout == LAYOUT_HIDDEN || layout < 0 || layout > LAYOUT_HIDDEN) {
        out.viewer = area;
        if (layout != LAYOUT_HIDDEN)
            return mailbox_pane_rects(area, LAYOUT_RIGHT, fraction, thickness);
        return out;
    }
    fraction = std::clamp(fraction, SPLITTER_MIN, SPLITTER_MAX);
    const bool side = layout == LAYOUT_LEFT || layout == LAYOUT_RIGHT;
    const bool viewer_first = layout == LAYOUT_BELOW || layout == LAYOUT_RIGHT;
    const int start = side ? area.left : area.top;
    const int extent = side ? area.right - area.left + 1 : area.bottom - area.top + 1;
    const int split = start + int(extent * fraction);
    const int a_end = split - thickness / 2 - 1;
    const int s_start = a_end + 1, s_end = s_start + thickness - 1;
    Rect first = area, bar = area, second = area;
    if (side) {
        first.right = a_end;
        bar.left = s_start;
        bar.right = s_end;
        second.left = s_end + 1;
    } else {
        first.bottom = a_end;
        bar.top = s_start;
        bar.bottom = s_end;
        second.top = s_end + 1;
    }
    out.viewer = viewer_first ? first : second;
    out.preview = viewer_first ? second : first;
    out.splitter = bar;
    return out;
}

PaneCommandStates mailbox_pane_command_states(const MailboxControl* folder, int current_index, int selected_rows)
{
    PaneCommandStates s;
    if (!folder || folder->mailbox_locked()) {
        s.compose = folder != nullptr;
        return s;
    }
    s.single = current_index >= 0 && current_index < folder->message_count();
    s.selection = selected_rows > 0;
    return s;
}

std::vector<int> folder_search_rows(const MailboxControl& folder, const String& text_w)
{
    std::vector<int> out;
    const int m = text_w.length / 2;
    if (m == 0 || !folder.store)
        return out;
    const char16_t* t = text_w.data_w();
    for (int r = 0; r < folder.rows.rows.count; ++r) {
        const int i = *folder.rows.rows.at(r);
        if (i < 0 || i >= folder.store->summaries.count)
            continue;
        const EmailSummary& s = *folder.store->summaries.at(i);
        if (holds_ignoring_case(s.from, units_length(s.from, SUMMARY_FROM_UNITS), t, m) ||
            holds_ignoring_case(s.subject, units_length(s.subject, SUMMARY_SUBJECT_UNITS), t, m))
            out.push_back(r);
    }
    return out;
}

// --- The list viewer ---

FolderListViewer::FolderListViewer()
{
    list_flags |= LIST_MULTIPLE | LIST_NO_HOT;
    hot_tracking = 0;
    min_rows = 1;
    name_set(FOLDER_VIEWER_NAME);
}

int FolderListViewer::entry_height()
{
    // Two lines: the sender and the date above the subject.
    return 2 * line_height_get() + std::max(4, line_height_get() / 3);
}

void FolderListViewer::entry_paint(DeviceContext& dc, const Rect& row, int index)
{
    const MailboxControl* f = pane ? pane->folder : nullptr;
    const int si = valid_index(index) ? entries[size_t(index)].value : -1;
    if (!f || !f->store || si < 0 || si >= f->store->summaries.count) {
        Listbox::entry_paint(dc, row, index);
        return;
    }
    const EmailSummary& s = *f->store->summaries.at(si);
    const bool highlighted = entries[size_t(index)].selected() || index == selected;
    uint32_t colour = rgb(skin_color_get(SKIN_LISTBOX_TEXT));
    if (highlighted) {
        if (const Surface* sf = skin_element_get(SKIN_HIGHLIGHT2_BACKGROUND))
            dc.surface_paint(row, *sf, 0, 1.0);
        else
            dc.rect_fill(row, rgb(skin_color_get(SKIN_HIGHLIGHT2_BACKGROUND)));
        colour = rgb(skin_color_get(SKIN_HIGHLIGHT2_TEXT));
    }
    const int h = row.bottom - row.top + 1;
    const int line = line_height_get();
    SpotRect spots[HOT_SPOT_COUNT];
    folder_list_hot_spots(row.left, row.top, h, spots);
    // The icons: a dot for unread, a clip for an attachment, a star, a
    // replied mark; hollow when off.
    const uint32_t ink = colour;
    auto square = [&](const SpotRect& sp, bool on, uint32_t fill) {
        Rect r(sp.left, sp.top, sp.right - 1, sp.bottom - 1);
        r.deflate(std::max(2, (sp.right - sp.left) / 4));
        if (on)
            (void)dc.rect_fill_framed(r, fill, ink, 1);
        else
            (void)dc.rect_fill_framed(r, highlighted ? rgb(skin_color_get(SKIN_HIGHLIGHT2_BACKGROUND)) : rgb(skin_color_get(SKIN_LISTBOX_BACKGROUND)), ink, 1);
    };
    square(spots[int(HotSpot::read)], !(s.flags & SUMMARY_READ), 0x00D07020);
    if (s.flags & SUMMARY_ATTACHMENT)
        square(spots[int(HotSpot::attachment)], true, 0x00808080);
    square(spots[int(HotSpot::star)], (s.flags & SUMMARY_STARRED) != 0, 0x0000C0F0);
    square(spots[int(HotSpot::replied)], (s.flags & SUMMARY_REPLIED) != 0, 0x0000D0F0);
    const int x = spots[int(HotSpot::portrait)].left + std::max(2, line / 3);
    const bool sent = f->is_sent();
    const char16_t* who = sent ? s.to : s.from;
    const int who_n = units_length(who, sent ? SUMMARY_TO_UNITS : SUMMARY_FROM_UNITS);
    const String date = folder_list_date_text(date_formats(), s.received, folder_today());
    const int date_w = date.length > 0 ? dc.text_width_w(date.data_w(), date.length / 2) : 0;
    const int pad = std::max(2, line / 4);
    const int top1 = row.top + pad / 2;
    const int top2 = top1 + line;
    dc.text_color_set(colour);
    // The date at the right of the first line, the sender before it.
    if (date_w > 0)
        (void)dc.text_out_at(row.right - date_w - pad, top1, date.data_w(), date.length / 2);
    dc.clip_push_rect(Rect(x, row.top, row.right - date_w - 2 * pad, row.bottom));
    const bool unread = !(s.flags & SUMMARY_READ);
    FontDescriptor bold = font_get();
    bold.style |= FONT_BOLD;
    if (unread)
        dc.font_push(bold, false);
    int name_at = 0, name_n = 0;
    display_name(who, who_n, name_at, name_n);
    (void)dc.text_out_at(x, top1, who + name_at, name_n);
    if (unread)
        dc.font_pop();
    dc.clip_pop();
    // The subject in the message's colour (1 to 15), else the text colour.
    if (!highlighted && s.colour > 0 && s.colour < 16)
        dc.text_color_set(message_colour(s.colour));
    dc.clip_push_rect(Rect(x, row.top, row.right - pad, row.bottom));
    (void)dc.text_out_at(x, top2, s.subject, units_length(s.subject, SUMMARY_SUBJECT_UNITS));
    dc.clip_pop();
    dc.text_color_set(colour);
}

bool FolderListViewer::mouse_down(int x, int y, uint32_t flags)
{
    MailboxControl* f = pane ? pane->folder : nullptr;
    const int index = entry_at(x, y);
    if (f && f->store && valid_index(index) && !(flags & (MOUSE_SHIFT | MOUSE_CTRL))) {
        const int si = entries[size_t(index)].value;
        const Rect row = entry_rect_get(index);
        if (si >= 0 && si < f->store->summaries.count) {
            const uint32_t fl = f->store->summaries.at(si)->flags;
            const HotSpot spot = folder_list_hot_spot_at(row.left, row.top, row.bottom - row.top + 1, x, y, fl);
            uint32_t mask = 0;
            if (spot == HotSpot::read)
                mask = SUMMARY_READ;
            else if (spot == HotSpot::star)
                mask = SUMMARY_STARRED;
            else if (spot == HotSpot::replied)
                mask = SUMMARY_REPLIED;
            if (mask == SUMMARY_READ) {
                // The read icon toggles without the reading-confirmation
                // question.
                (void)unread_set(*f, si, (fl & SUMMARY_READ) != 0);
                invalidate();
                return true;
            }
            if (mask) {
                (void)(mask == SUMMARY_STARRED ? star_toggle(*f, si) : replied_toggle(*f, si));
                invalidate();
                return true;
            }
        }
    }
    return Listbox::mouse_down(x, y, flags);
}

bool FolderListViewer::child_changed(Listbox* list, int32_t code)
{
    if (list != this || !pane)
        return false;
    if (code == LIST_EVENT_DOUBLE_CLICK || code == LIST_EVENT_ENTER) {
        if (pane->folder && valid_index(selected))
            double_click_action(*pane);
        return true;
    }
    pane->selection_changed();
    return false;
}

bool FolderListViewer::context_menu_build(Menu& menu, uint32_t source, Point at)
{
    (void)source;
    (void)at;
    if (!pane || !pane->folder)
        return false;
    message_menu_fill(menu, message_menu_items(message_menu_state(*pane, true)));
    return true;
}

bool FolderListViewer::command_send(int32_t id, uint32_t flags, intptr_t value)
{
    if (pane && message_command(*pane, id, int32_t(value)))
        return true;
    return Listbox::command_send(id, flags, value);
}

bool FolderListViewer::key_down(uint32_t key, uint32_t modifiers)
{
    if (pane && message_key_input(*pane, key, modifiers))
        return true;
    return Listbox::key_down(key, modifiers);
}

// --- The table viewer ---

FolderTableViewer::FolderTableViewer()
{
    name_set(FOLDER_VIEWER_NAME);
    selection_mode = 1;
}

bool FolderTableViewer::context_menu_build(Menu& menu, uint32_t source, Point at)
{
    (void)source;
    (void)at;
    if (!pane || !pane->folder)
        return false;
    message_menu_fill(menu, message_menu_items(message_menu_state(*pane, false)));
    return true;
}

bool FolderTableViewer::command_send(int32_t id, uint32_t flags, intptr_t value)
{
    if (pane && message_command(*pane, id, int32_t(value)))
        return true;
    return TableControl::command_send(id, flags, value);
}

bool FolderTableViewer::key_down(uint32_t key, uint32_t modifiers)
{
    if (pane && message_key_input(*pane, key, modifiers))
        return true;
    return TableControl::key_down(key, modifiers);
}

void MailboxPane::table_rows_fill()
{
    const bool top = folder->parent == nullptr;
    if (table.columns_kind != folder->kind || table.columns_top != top) {
        // The columns follow the folder's kind.
        table.columns.clear();
        FolderTableColumn cols[TABLE_COLUMN_COUNT];
        folder_table_columns(folder->kind, top, cols);
        for (int c = 0; c < TABLE_COLUMN_COUNT; ++c) {
            if (c == TABLE_COLUMN_NEW)
                (void)table.check_column_add(cols[c].title, 0, 0);
            else
                // The viewer shows the summaries; nothing in it is edited.
                (void)table.column_add(cols[c].title,
                                       TABLE_COLUMN_READ_ONLY | (cols[c].sort == ColumnSort::number ? TABLE_COLUMN_RIGHT : 0u), 0);
            (void)table.column_hidden_set(c, cols[c].hidden);
        }
        table.columns_kind = folder->kind;
        table.columns_top = top;
        if (table.parent_get())
            table.column_widths_default(0);
    }
    const int n = folder->store ? folder->store->summaries.count : 0;
    (void)table.row_count_set(n, 0, 0, 0);
    FolderTableRow row;
    for (int i = 0; i < n; ++i) {
        const EmailSummary& s = *folder->store->summaries.at(i);
        folder_table_row(date_formats(), s, row);
        for (int c = 1; c < TABLE_COLUMN_COUNT; ++c)
            (void)table.cell_text_set_w(i, c, row.cells[c].length > 0 ? row.cells[c].data_w() : u"");
        (void)table.cell_checked_set(i, TABLE_COLUMN_NEW, row.unread);
        (void)table.row_bold_set(i, row.bold);
        // "Starred Only" hides the rows without a star.
        (void)table.row_hidden_set(i, folder->starred_only && !(s.flags & SUMMARY_STARRED));
    }
}

void MailboxPane::table_selection_changed()
{
    if (table_active())
        selection_changed();
}

bool MailboxPane::table_double_clicked(int row)
{
    if (!table_active() || row < 0 || row >= table.row_count())
        return false;
    double_click_action(*this);
    return true;
}

// --- The pane ---

MailboxPane* MailboxPane::active = nullptr;

MailboxPane::MailboxPane()
{
    list.pane = this;
    table.pane = this;
    splitter.position_min = SPLITTER_MIN;
    splitter.position_max = SPLITTER_MAX;
    PreviewHooks h = preview_hooks_set(PreviewHooks());
    old_hooks_ = h;
    h.load = preview_hook;
    (void)preview_hooks_set(h);
}

MailboxPane::~MailboxPane()
{
    if (folder && folder->store && folder->store->viewer == this)
        folder->store->viewer = nullptr;
    (void)preview_hooks_set(old_hooks_);
    // The views inside the preview leave the window before they go.
    preview.window_detach();
    list.window_detach();
    table.window_detach();
    splitter.window_detach();
    if (active == this)
        active = nullptr;
}

void MailboxPane::attach(WindowBase* window)
{
    host = window;
    active = this;
    list.parent_set(window);
    table.parent_set(window);
    splitter.parent_set(window);
    preview.parent_set(window);
}

void MailboxPane::preview_hook(MailboxControl& f, int index)
{
    if (active && active->folder == &f)
        active->preview_load(index);
}

void MailboxPane::preview_load(int index)
{
    String text;
    const String path = folder ? folder->message_path(index) : String();
    if (index < 0 || path.length == 0 || !folder->mailbox || folder->mailbox->message_file_read(path.data, text) != 0) {
        preview.clear();
        preview.invalidate();
        return;
    }
    preview.message_set(text);
    preview.invalidate();
}

void MailboxPane::folder_show(MailboxControl* f)
{
    if (folder && folder->store && folder->store->viewer == this)
        folder->store->viewer = nullptr;
    folder = f;
    shown = f != nullptr;
    if (!f) {
        list.shown_set(false);
        table.shown_set(false);
        splitter.shown_set(false);
        preview.shown_set(false);
        return;
    }
    if (f->store)
        f->store->viewer = this;
    preview.show_bcc = f->parent == nullptr && (f->kind == FOLDER_KIND_OUTBOX || f->kind == FOLDER_KIND_SENT);
    f->preview_index = -1;
    f->preview_stale = false;
    rows_update(false);
    preview_load(-1);
    // The splitter takes this folder's position before the layout reads
    // it back.
    splitter.position = std::clamp(f->splitter_position, SPLITTER_MIN, SPLITTER_MAX);
    list.shown_set(!table_active());
    table.shown_set(table_active());
    layout();
    commands_update();
}

void MailboxPane::rect_set(const Rect& r)
{
    area = r;
    layout();
}

void MailboxPane::layout()
{
    if (!folder || !host || area.is_empty())
        return;
    // A drag of the splitter moved its position: the folder keeps it.
    if (splitter.is_visible())
        folder->splitter_position_set(splitter.position);
    const bool side = folder->splitter_side_by_side();
    if (splitter.vertical != side)
        splitter.vertical_set(side);
    const int thick = splitter.thickness > 0 ? splitter.thickness : 4;
    const PaneRects r = mailbox_pane_rects(area, folder->layout, folder->splitter_position, thick);
    // The splitter's value is the share of the part before it.
    splitter.position = std::clamp(folder->splitter_position, SPLITTER_MIN, SPLITTER_MAX);
    splitter.splitter_extent_set(side ? area.right - area.left + 1 : area.bottom - area.top + 1);
    Control& viewer = table_active() ? static_cast<Control&>(table) : static_cast<Control&>(list);
    list.shown_set(!table_active());
    table.shown_set(table_active());
    viewer.rect_set(r.viewer);
    viewer.inner_rect_set(r.viewer);
    viewer.layout_invalidate();
    viewer.layout();
    const bool preview_on = folder->preview_shown();
    splitter.shown_set(preview_on);
    preview.shown_set(preview_on);
    if (preview_on) {
        splitter.rect_set(r.splitter);
        splitter.inner_rect_set(r.splitter);
        preview.rect_set(r.preview);
        preview.layout_invalidate();
        preview.layout();
        // A preview asked for while it was hidden is loaded now.
        if (folder->preview_stale) {
            folder->preview_update(current_index(), true);
        }
    }
    viewer.invalidate();
    preview.invalidate();
}

void MailboxPane::layout_set(int32_t value)
{
    if (!folder)
        return;
    folder->layout_set(value);
    layout();
    if (host)
        host->invalidate();
}

void MailboxPane::viewer_type_set(int32_t type)
{
    if (!folder)
        return;
    folder->viewer_type = type == VIEWER_TABLE ? VIEWER_TABLE : VIEWER_LIST;
    (void)list.selection_clear(0);
    (void)table.rows_select_all(false, false);
    table.current_row_clear();
    folder->preview_update(-1, shown);
    rows_update(false);
    list.first_visible = 0;
    if (table.row_count() > 0)
        (void)table.row_show(0, 0);
    layout();
    list.invalidate();
    table.invalidate();
    commands_update();
}

void MailboxPane::rows_update(bool keep)
{
    if (!folder)
        return;
    if (!folder->store) {
        list.delete_all();
        (void)table.row_count_set(0, 0, 0, 0);
        return;
    }
    if (table_active()) {
        // The row map still serves the search's order.
        folder->list_update(folder->store->summaries);
        ++folder_list_updating;
        table_rows_fill();
        --folder_list_updating;
        // A previewed message the filter hides closes the preview.
        if (folder->preview_index >= 0 && (folder->preview_index >= table.row_count() ||
                                           table.row_hidden_get(folder->preview_index)))
            folder->preview_update(-1, shown);
        table.invalidate();
        return;
    }
    SummaryList& summaries = folder->store->summaries;
    Vector<int> before, after;
    int current_before = -1;
    if (keep) {
        for (int r = 0; r < list.count(); ++r)
            if (list.entries[size_t(r)].selected())
                before.add(r);
        current_before = list.selected;
    }
    const int current = keep ? folder->list_update_keep(summaries, before, current_before, after)
                             : (folder->list_update(summaries), -1);
    ++folder_list_updating;
    list.busy = 1;
    list.entry_count_set(folder->rows.rows.count);
    for (int r = 0; r < folder->rows.rows.count; ++r) {
        ListboxEntry& e = list.entries[size_t(r)];
        e.value = *folder->rows.rows.at(r);
        e.entry_flags &= ~LIST_ENTRY_SELECTED;
    }
    list.selected = -1;
    for (int k = 0; k < after.count; ++k)
        list.entries[size_t(*after.at(k))].entry_flags |= LIST_ENTRY_SELECTED;
    if (current >= 0)
        list.selected = current;
    list.busy = 0;
    --folder_list_updating;
    if (!keep)
        list.first_visible = 0;
    list.layout_invalidate();
    list.invalidate();
}

void MailboxPane::selection_changed()
{
    if (!folder || folder_list_updating > 0)
        return;
    folder->preview_update(current_index(), shown && folder->preview_shown());
    commands_update();
}

int MailboxPane::current_row() const
{
    if (table_active()) {
        const int r = table.current_row_get();
        return r >= 0 && r < table.row_count() ? r : -1;
    }
    return list.valid_index(list.selected) ? list.selected : -1;
}

int MailboxPane::current_index() const
{
    if (!folder)
        return -1;
    // The table's row i shows summary i.
    return table_active() ? current_row() : folder->summary_at_row(current_row());
}

int MailboxPane::selected_count() const
{
    int n = 0;
    if (table_active()) {
        for (int r = 0; r < table.row_count(); ++r)
            n += table.row_selected_get(r) ? 1 : 0;
        return n;
    }
    for (const ListboxEntry& e : list.entries)
        n += e.selected() ? 1 : 0;
    return n;
}

void MailboxPane::commands_update()
{
    commands = mailbox_pane_command_states(folder, current_index(), selected_count());
}

bool MailboxPane::search(const String& text_w)
{
    if (!folder)
        return false;
    const std::vector<int> rows = folder_search_rows(*folder, text_w);
    if (rows.empty())
        return false;
    if (table_active()) {
        (void)table.rows_select_all(false, false);
        for (int r : rows)
            (void)table.row_selected_set(folder->summary_at_row(r), true);
        table.current_row_clear();
        (void)table.current_cell_set(folder->summary_at_row(rows.front()), TABLE_COLUMN_SUBJECT, 0);
        table.invalidate();
        selection_changed();
        return true;
    }
    (void)list.selection_clear(0);
    for (size_t k = rows.size(); k-- > 0;)
        list.entries[size_t(rows[k])].entry_flags |= LIST_ENTRY_SELECTED;
    (void)list.select(rows.front(), LIST_EVENT_PROGRAM);
    list.entries[size_t(rows.front())].entry_flags |= LIST_ENTRY_SELECTED;
    list.invalidate();
    selection_changed();
    return true;
}

// --- The store's notices ---

void MailboxPane::row_appended(int index)
{
    if (!folder || !folder->store)
        return;
    folder->row_appended(folder->store->summaries, index);
    rows_update(true);
}

void MailboxPane::rows_rebuild() { rows_update(false); }

void MailboxPane::marks_save() {}

void MailboxPane::drained(bool stored)
{
    if (stored)
        rows_update(true);
}

void MailboxPane::reset_view()
{
    (void)list.selection_clear(0);
    if (folder)
        folder->preview_update(-1, shown);
    rows_update(false);
}

} // namespace ostrel
