// The mailbox pane on the screen: the list viewer's rows, the preview and
// the splitter, placed by "Layout2".

#include "client/mailbox_pane.h"

#include "client/client_commands.h"
#include "client/client_settings.h"
#include "client/data_folder.h"
#include "client/email_client.h"
#include "client/folder_view/folder_rows.h"
#include "client/mailbox.h"
#include "client/message_commands.h"
#include "client/message_drag.h"
#include "client/viewer/email_display.h"
#include "client/viewer/view_message_window.h"
#include "draw/kx_font.h"
#include "platform/text/pf_text_string.h"
#include "draw/kx_skin.h"
#include "system/input/kx_input.h"

#include <algorithm>
#include <memory>

namespace ostrel {

using namespace kx;

namespace {

int units_length(const char16_t* s, int max)
{
    // A full field may have no terminator, so the count is tested against max before the unit is
    // read.
    int n = 0;
    while (n < max && s[n])
        ++n;
    return n;
}

// Drops the top byte and leaves the 24 colour bits that the drawing calls here are given.
uint32_t rgb(const Color& c) { return c.value & 0xFFFFFF; }

// Only the 26 ASCII letters are folded; an accented letter matches in its own case alone.
char16_t fold(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

bool holds_ignoring_case(const char16_t* s, int n, const char16_t* t, int m)
{
    // An empty search text matches nothing rather than everything. The start i below runs up to n
    // - m inclusive, so a match at the very end counts: n of 5 and m of 2 tries the starts 0 to 3.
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
    // No bracket, or one at the very start, leaves the whole field as the name.
    if (lt <= 0)
        return;
    // Spaces and quotes are trimmed at both ends of the part before the bracket. For Ann in
    // quotes, then a space and the bracket, lt is 6, a stops at 1 and b at 4, so the name starts
    // at 1 with a length of 3. If nothing is left, as with an empty pair of quotes, the whole
    // field stays.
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
    // Serves while the client has no settings object. It is static because the function returns a
    // reference, which must outlive the call.
    static const MessageDateFormats defaults;
    const EmailClient& c = email_client();
    return c.settings ? c.settings->formats : defaults;
}

void view_email_default(MailboxControl& folder, int index)
{
    if (!folder.mailbox)
        return;
    // The View Message window, modal over the pane's window; a command it
    // hands back (reply, forward, ...) runs on the pane's current message.
    WindowBase* owner = MailboxPane::active ? MailboxPane::active->host : nullptr;
    const int32_t handed = view_message_window_open(owner, folder, index, false);
    // The pane is looked up again after the modal window closes, since it may have gone or moved
    // to another folder in the meantime, and the command would then act on the wrong message.
    if (handed != 0 && MailboxPane::active && MailboxPane::active->folder == &folder)
        (void)message_command(*MailboxPane::active, handed, 0);
}

// Never null, because view_message_open_set() puts the default back when it is given null;
// view_message_open() therefore calls it without a test.
MessageOpenFn g_open = view_email_default;

void portrait_contact_none(const String&) {}

// Kept from being null in the same way, by portrait_contact_show_set().
PortraitContactFn g_portrait_contact = portrait_contact_none;

// Draws a text cut to a width: a text that does not fit ends with an
// ellipsis after the longest start that fits with it.
void text_out_fitted(DeviceContext& dc, int x, int y, int width, const char16_t* s, int n)
{
    if (n <= 0 || width <= 0)
        return;
    // Drawn as a line of its own: one whose first strong character is
    // Hebrew or Arabic reads right to left.
    auto line = [&](const char16_t* t, int count) {
        (void)dc.text_draw_w(Rect(x, y, x + width, y), t, TEXT_NO_CLIP, count);
    };
    if (dc.text_width_w(s, n) <= width) {
        line(s, n);
        return;
    }
    const char16_t dots = u'\u2026';
    // The ellipsis takes its own width off first. In a very narrow space room can be negative;
    // then no character fits and the ellipsis is drawn alone.
    const int room = width - dc.text_width_w(&dots, 1);
    // A binary search for the longest start that fits, where lo is a count known to fit. Rounding
    // mid up is what ends the loop: with lo 3 and hi 4, mid is 4, while rounding down would give 3
    // and lo would not move. The search relies on a longer start not being narrower than a shorter
    // one.
    int lo = 0, hi = n;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (dc.text_width_w(s, mid) <= room)
            lo = mid;
        else
            hi = mid - 1;
    }
    // A surrogate pair is never split.
    if (lo > 0 && s[lo - 1] >= 0xD800 && s[lo - 1] < 0xDC00)
        --lo;
    // Trailing spaces go, so that a cut just after a word leaves no gap before the ellipsis.
    while (lo > 0 && s[lo - 1] == u' ')
        --lo;
    std::u16string cut(s, size_t(lo));
    cut += dots;
    line(cut.data(), int(cut.size()));
}

// The correspondent's address of a summary: the recipient in the Sent
// folder, else the sender; the part inside the angle brackets when there
// is one.
String correspondent_address(const MailboxControl& f, const EmailSummary& s)
{
    const bool sent = f.is_sent();
    const char16_t* who = sent ? s.to : s.from;
    const int n = units_length(who, sent ? SUMMARY_TO_UNITS : SUMMARY_FROM_UNITS);
    // Without an opening bracket the whole field is the address. With an opening one but no
    // closing one, everything after it is taken. The search stops at the first opening bracket.
    int a = 0, b = n;
    for (int i = 0; i < n; ++i)
        if (who[i] == u'<') {
            a = i + 1;
            for (int k = a; k < n; ++k)
                if (who[k] == u'>') {
                    b = k;
                    break;
                }
            break;
        }
    String out;
    out.set_w(who + a, b - a);
    return out;
}

int32_t client_setting(const char* key, int32_t fallback)
{
    const EmailClient& c = email_client();
    // The fallback serves only while there is no settings object; for a key missing from existing
    // settings the answer is whatever number() gives.
    return c.settings ? c.settings->number(key) : fallback;
}

} // namespace

PortraitContactFn portrait_contact_show_set(PortraitContactFn fn)
{
    // The former handler is returned so that a caller can put it back later.
    const PortraitContactFn old = g_portrait_contact;
    g_portrait_contact = fn ? fn : portrait_contact_none;
    return old;
}

void portrait_contact_show(const String& address_w)
{
    // An empty address, such as that of a summary with no correspondent, does not reach the
    // handler.
    if (address_w.length > 0)
        g_portrait_contact(address_w);
}

// --- The toolbar ---

namespace {

// Button i of the toolbar is the bit 1 shifted left by i, which is how
// folder_toolbar_button_used() tests it. The order here must therefore stay the same as that of
// TOOLBAR_BUTTONS and of the pane's button array, which commands_update() walks with the same
// index.
enum : uint32_t {
    B_REPLY = 1u << 0, B_REPLY_ALL = 1u << 1, B_FORWARD = 1u << 2, B_DELETE = 1u << 3, B_REDIRECT = 1u << 4,
    B_RESEND = 1u << 5, B_RECOMPOSE = 1u << 6, B_SAVE = 1u << 7, B_SEARCH = 1u << 8, B_NEXT = 1u << 9,
    B_SEND = 1u << 10, B_SEND_ALL = 1u << 11, B_COMPOSE = 1u << 12, B_RECEIVE = 1u << 13, B_TRUST = 1u << 14,
    B_MENU = 1u << 15,
};

uint32_t toolbar_set(int32_t kind, bool top)
{
    const uint32_t reading = B_REPLY | B_REPLY_ALL | B_FORWARD | B_DELETE | B_REDIRECT | B_SAVE | B_SEARCH | B_NEXT |
                             B_COMPOSE | B_MENU;
    // A nested folder gets the reading set whatever its kind; only folders at the top level are
    // told apart by kind.
    if (!top)
        return reading;
    switch (kind) {
    case FOLDER_KIND_INBOX: return reading | B_RECEIVE;
    case FOLDER_KIND_OUTBOX:
        return B_DELETE | B_RECOMPOSE | B_SAVE | B_SEARCH | B_NEXT | B_SEND | B_SEND_ALL | B_COMPOSE | B_MENU;
    case FOLDER_KIND_SENT:
        return B_REPLY | B_REPLY_ALL | B_FORWARD | B_DELETE | B_RESEND | B_RECOMPOSE | B_SAVE | B_SEARCH | B_NEXT |
               B_COMPOSE | B_MENU;
    case FOLDER_KIND_SPAM:
    case FOLDER_KIND_QUARANTINE: return B_FORWARD | B_DELETE | B_SAVE | B_SEARCH | B_NEXT | B_TRUST | B_MENU;
    default: return reading;
    }
}

} // namespace

bool folder_toolbar_button_used(int32_t kind, bool top_level, int button)
{
    return button >= 0 && button < TOOLBAR_BUTTON_COUNT && (toolbar_set(kind, top_level) & (1u << button)) != 0;
}

int folder_toolbar_button_need(int button)
{
    // A button out of range becomes no bit at all and so falls to class 0. Class 1 needs a current
    // message, class 2 a selection, and class 0 neither, as folder_toolbar_button_enabled() reads
    // them.
    const uint32_t bit = button >= 0 && button < TOOLBAR_BUTTON_COUNT ? 1u << button : 0;
    if (bit & (B_REPLY | B_REPLY_ALL | B_FORWARD | B_REDIRECT | B_RESEND | B_RECOMPOSE | B_SAVE | B_TRUST))
        return 1;
    if (bit & (B_DELETE | B_SEND))
        return 2;
    return 0;
}

bool folder_toolbar_button_enabled(int button, const PaneCommandStates& states)
{
    if (button < 0 || button >= TOOLBAR_BUTTON_COUNT)
        return false;
    switch (folder_toolbar_button_need(button)) {
    case 1: return states.single;
    case 2: return states.selection;
    default: return states.compose;
    }
}

void folder_table_sort_methods_set(TableControl& table)
{
    // These columns sort by the cell value that table_rows_fill() stores and not by the text
    // shown: as text, a size of 900 would come after 1000. A column the table does not have yet is
    // skipped.
    for (int c : {TABLE_COLUMN_RECEIVED, TABLE_COLUMN_SENT, TABLE_COLUMN_SIZE})
        if (c < table.column_count())
            (void)table.column_sort_method_set(c, TABLE_SORT_VALUE);
}

MessageOpenFn view_message_open_set(MessageOpenFn fn)
{
    const MessageOpenFn old = g_open;
    g_open = fn ? fn : view_email_default;
    return old;
}

void view_message_open(MailboxControl& folder, int index)
{
    // The index is checked here, so an opener installed by view_message_open_set() is called only
    // for a message that exists.
    if (index >= 0 && index < folder.message_count())
        g_open(folder, index);
}

// --- Layout ---

PaneRects mailbox_pane_rects(const Rect& area, int32_t layout, double fraction, int thickness)
{
    PaneRects out;
    // Right and bottom edges are inclusive throughout the layout, so a right edge of -1 with a
    // left edge of 0 is an empty rectangle.
    const Rect none(0, 0, -1, -1);
    out.splitter = none;
    out.preview = none;
    if (layout == LAYOUT_HIDDEN || layout < 0 || layout > LAYOUT_HIDDEN) {
        out.viewer = area;
        // A value outside the known layouts is laid out as LAYOUT_RIGHT by one call to itself,
        // which passes a valid layout and so goes straight on to the split.
        if (layout != LAYOUT_HIDDEN)
            return mailbox_pane_rects(area, LAYOUT_RIGHT, fraction, thickness);
        return out;
    }
    fraction = std::clamp(fraction, SPLITTER_MIN, SPLITTER_MAX);
    const bool side = layout == LAYOUT_LEFT || layout == LAYOUT_RIGHT;
    const bool viewer_first = layout == LAYOUT_BELOW || layout == LAYOUT_RIGHT;
    const int start = side ? area.left : area.top;
    const int extent = side ? area.right - area.left + 1 : area.bottom - area.top + 1;
    // For a width of 100 from 0, a fraction of 0.5 and a thickness of 4, split is 50: the first
    // part ends at 47, the bar covers 48 to 51 and the second part starts at 52. The three
    // rectangles touch without overlapping, whichever direction is split.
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
    // The fraction is the share of the left or top part, whichever of the two views stands there.
    // With LAYOUT_LEFT that part is the preview, so a larger fraction makes the viewer smaller.
    out.viewer = viewer_first ? first : second;
    out.preview = viewer_first ? second : first;
    out.splitter = bar;
    return out;
}

PaneCommandStates mailbox_pane_command_states(const MailboxControl* folder, int current_index, int selected_rows)
{
    PaneCommandStates s;
    // With a locked mailbox the work stops before single and selection are worked out, so the
    // current message and the selected rows do not matter; compose then depends only on there
    // being a folder.
    if (!folder || folder->mailbox_locked()) {
        s.compose = folder != nullptr;
        return s;
    }
    // This asks for a current message, not for exactly one selected row, so with three rows
    // selected both single and selection can hold.
    s.single = current_index >= 0 && current_index < folder->message_count();
    s.selection = selected_rows > 0;
    return s;
}

std::vector<int> folder_search_rows(const MailboxControl& folder, const String& text_w)
{
    std::vector<int> out;
    // The String's length counts bytes while the text is made of 16-bit units, so 8 bytes are 4
    // units.
    const int m = text_w.length / 2;
    if (m == 0 || !folder.store)
        return out;
    const char16_t* t = text_w.data_w();
    // Walks the rows and not the summaries, so the hits come back in the order of the row map and
    // the first one is the topmost. The numbers returned are rows; search() turns them into
    // summary indices where it needs those.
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

String folder_list_row_date(const EmailSummary& summary)
{
    return folder_list_date_text(date_formats(), summary.received, folder_today());
}

// --- The list viewer ---

FolderListViewer::FolderListViewer()
{
    // A lone selected message moves with the arrow keys, as in Windows'
    // lists: a click, then Down, leaves one row selected, not two.
    list_flags |= LIST_MULTIPLE | LIST_NO_HOT | LIST_SINGLE_CHECK_MOVES;
    hot_tracking = 0;
    min_rows = 1;
    name_set(FOLDER_VIEWER_NAME);
}

// The gap grows with the font but is at least 4: a line height of 15 gives 30 + 5 = 35, and one of
// 9 gives 18 + 4 = 22.
int FolderListViewer::entry_height()
{
    // Two lines: the sender and the date above the subject.
    return 2 * line_height_get() + std::max(4, line_height_get() / 3);
}

void FolderListViewer::entry_paint(DeviceContext& dc, const Rect& row, int index)
{
    const MailboxControl* f = pane ? pane->folder : nullptr;
    const int si = valid_index(index) ? entries[size_t(index)].value : -1;
    // An entry's value is the index of its summary, not its row. An entry with no summary behind
    // it is left to the base class to paint.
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
    // An icon that is off is filled with the background of its own row, so only the outline shows;
    // that background is another colour on a highlighted row.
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
    // The two fields differ in size, so the bound has to change together with the field that is
    // read.
    const int who_n = units_length(who, sent ? SUMMARY_TO_UNITS : SUMMARY_FROM_UNITS);
    const String date = folder_list_row_date(s);
    // The date is measured before the sender is drawn, because it decides where the sender has to
    // stop: at row.right - date_w - 2 * pad. With a right edge of 300, a date 60 wide and a pad of
    // 5, that is 230. An empty date takes no width.
    const int date_w = date.length > 0 ? dc.text_width_w(date.data_w(), date.length / 2) : 0;
    const int pad = std::max(2, line / 4);
    const int top1 = row.top + pad / 2;
    const int top2 = top1 + line;
    dc.text_color_set(colour);
    // The date at the right of the first line, the sender before it.
    if (date_w > 0)
        (void)dc.text_out_at(row.right - date_w - pad, top1, date.data_w(), date.length / 2);
    // The clip and the bold font below are each pushed and popped within this method; one left
    // behind would carry on into whatever is painted next.
    dc.clip_push_rect(Rect(x, row.top, row.right - date_w - 2 * pad, row.bottom));
    const bool unread = !(s.flags & SUMMARY_READ);
    FontDescriptor bold = font_get();
    bold.style |= FONT_BOLD;
    if (unread)
        dc.font_push(bold, false);
    int name_at = 0, name_n = 0;
    display_name(who, who_n, name_at, name_n);
    text_out_fitted(dc, x, top1, row.right - date_w - 2 * pad - x, who + name_at, name_n);
    if (unread)
        dc.font_pop();
    dc.clip_pop();
    // The subject in the message's colour (1 to 15), else the text colour.
    if (!highlighted && s.colour > 0 && s.colour < 16)
        dc.text_color_set(message_colour(s.colour));
    dc.clip_push_rect(Rect(x, row.top, row.right - pad, row.bottom));
    text_out_fitted(dc, x, top2, row.right - pad - x, s.subject, units_length(s.subject, SUMMARY_SUBJECT_UNITS));
    dc.clip_pop();
    // Puts the text colour back, since the subject may have been drawn in the message's own
    // colour.
    dc.text_color_set(colour);
}

HotSpot FolderListViewer::spot_at(int x, int y, int& summary)
{
    // Set first, so that a caller reads -1 when the point is on no message. Over a row it holds
    // the summary index even if the answer is that no icon was hit.
    summary = -1;
    const MailboxControl* f = pane ? pane->folder : nullptr;
    const int index = entry_at(x, y);
    if (!f || !f->store || !valid_index(index))
        return HotSpot::none;
    const int si = entries[size_t(index)].value;
    if (si < 0 || si >= f->store->summaries.count)
        return HotSpot::none;
    summary = si;
    const Rect row = entry_rect_get(index);
    return folder_list_hot_spot_at(row.left, row.top, row.bottom - row.top + 1, x, y,
                                   f->store->summaries.at(si)->flags);
}

bool FolderListViewer::mouse_down(int x, int y, uint32_t flags)
{
    int si = -1;
    // With Shift or Ctrl held the icons are ignored, so that the click goes to the base class as a
    // selection click and changes no mark. A spot other than none also means that pane, folder and
    // store are set, since spot_at() tests them; the cases below rely on that.
    const HotSpot spot = flags & (MOUSE_SHIFT | MOUSE_CTRL) ? HotSpot::none : spot_at(x, y, si);
    switch (spot) {
    // An icon that is handled returns before the base class sees the press and before a drag is
    // armed, so toggling a mark does not move the selection.
    case HotSpot::read: pane->mark_toggle(si, SUMMARY_READ); return true;
    case HotSpot::star: pane->mark_toggle(si, SUMMARY_STARRED); return true;
    case HotSpot::replied: pane->mark_toggle(si, SUMMARY_REPLIED); return true;
    case HotSpot::attachment: pane->attachments_show(si); return true;
    case HotSpot::portrait:
        // "View contact on click".
        if (client_setting("PortraitsReaction", 1) == 1) {
            portrait_contact_show(correspondent_address(*pane->folder, *pane->folder->store->summaries.at(si)));
            return true;
        }
        break;
    case HotSpot::none: break;
    }
    drag_arm_at(x, y, 0);
    return Listbox::mouse_down(x, y, flags);
}

bool FolderListViewer::right_down(int x, int y, uint32_t flags)
{
    drag_arm_at(x, y, 1);
    return Listbox::right_down(x, y, flags);
}

void FolderListViewer::drag_arm_at(int x, int y, int32_t button)
{
    if (!pane || !pane->folder || flag_test(CONTROL_DISABLED))
        return;
    const int row = entry_at(x, y);
    // Without a row under the point no window is looked up, and so no drag is armed from the empty
    // part of the list.
    WindowBase* w = row >= 0 ? window_nearest() : nullptr;
    if (w)
        w->drag_arm(button, entry_rect_get(row), MESSAGE_DRAG_TAG);
}

bool FolderListViewer::drag_begin(int x, int y, intptr_t)
{
    return pane && message_drag_start(*pane, x, y);
}

bool FolderListViewer::hand_at(int x, int y)
{
    int si = -1;
    // Uses the same hit test as the clicks, so the hand and the clicks agree on where the icons
    // lie.
    return spot_at(x, y, si) != HotSpot::none;
}

bool FolderListViewer::cursor_apply(Point p)
{
    if (flag_test(CONTROL_DISABLED) || !hand_at(p.x, p.y))
        return Listbox::cursor_apply(p);
    // The system's hand cursor.
    constexpr uint32_t hand = 32649;
    // The hand is set only for the one call to the base class, and the former value is put back
    // after it; otherwise the hand would stay when the mouse moves off the icons.
    const uint32_t old = cursor_get();
    cursor_set(hand);
    const bool set = Listbox::cursor_apply(p);
    cursor_set(old);
    return set;
}

bool FolderListViewer::double_click(int x, int y, uint32_t flags)
{
    int si = -1;
    const HotSpot spot = flags & (MOUSE_SHIFT | MOUSE_CTRL) ? HotSpot::none : spot_at(x, y, si);
    if (spot == HotSpot::replied) {
        // The second press of the pair toggles the mark back.
        pane->mark_toggle(si, SUMMARY_REPLIED);
        return true;
    }
    // A setting of 1 is served by the single click in mouse_down() and 2 by the double click here;
    // with another value the portrait shows no contact in either.
    if (spot == HotSpot::portrait && client_setting("PortraitsReaction", 1) == 2) {
        // "View contact on double click".
        portrait_contact_show(correspondent_address(*pane->folder, *pane->folder->store->summaries.at(si)));
        return true;
    }
    // A double click on the read, star or attachment icon ends here, so it keeps the effect of its
    // first press and does not go on to open the message.
    if (spot != HotSpot::none && spot != HotSpot::portrait)
        return true;
    return Listbox::double_click(x, y, flags);
}

bool FolderListViewer::child_changed(Listbox* list, int32_t code)
{
    if (list != this || !pane)
        return false;
    // Both events are consumed even when there is no folder or no valid current row, in which case
    // nothing is opened. Other codes from this list go on to selection_changed() as possible
    // changes; one that leaves the current message as it was does not load it again, because
    // preview_update() compares the index.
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
    // The message commands are asked first, and the base class gets only what they do not take.
    if (pane && message_command(*pane, id, int32_t(value)))
        return true;
    return Listbox::command_send(id, flags, value);
}

bool FolderListViewer::key_down(uint32_t key, uint32_t modifiers)
{
    // Message keys come before the list's own, so a key that both know runs the message command.
    if (pane && message_key_input(*pane, key, modifiers))
        return true;
    return Listbox::key_down(key, modifiers);
}

// --- The table viewer ---

FolderTableViewer::FolderTableViewer()
{
    name_set(FOLDER_VIEWER_NAME);
    // Rows are selected as the list viewer's entries are: several at once,
    // so that the message commands and a drag take them all.
    multi_select_enable();
}

bool FolderTableViewer::mouse_down(int x, int y, uint32_t flags)
{
    drag_arm_at(x, y, 0);
    return TableControl::mouse_down(x, y, flags);
}

bool FolderTableViewer::right_down(int x, int y, uint32_t flags)
{
    drag_arm_at(x, y, 1);
    return TableControl::right_down(x, y, flags);
}

void FolderTableViewer::drag_arm_at(int x, int y, int32_t button)
{
    if (!pane || !pane->folder || flag_test(CONTROL_DISABLED) || row_height <= 0)
        return;
    int row = -1, part = -1;
    // A press on one of the four icons of the New column belongs to click() and arms no drag. A
    // press in that column with a part outside 0 to 3 counts as one on the plain row.
    if (new_part_at(x, y, row, part) && part >= 0 && part <= 3)
        return;
    // Two numbers are in play: at is the table's row, which is also the summary index, while
    // position is the place the sort order gives that row. The rectangle below needs the place.
    const int at = display_row_at_point(Point(x, y));
    const int position = at >= 0 ? row_position_get(at) : -1;
    WindowBase* w = position >= 0 ? window_nearest() : nullptr;
    if (!w)
        return;
    const Rect area = rows_area_get();
    // With position 7, top_row 5 and a row height of 20, the row starts 40 below the top of the
    // rows area.
    const int top = area.top + (position - top_row) * row_height;
    w->drag_arm(button, Rect(area.left, top, area.right, top + row_height - 1), MESSAGE_DRAG_TAG);
}

bool FolderTableViewer::drag_begin(int x, int y, intptr_t)
{
    return pane && message_drag_start(*pane, x, y);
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
    // Taken in the same order as in the list viewer, so a command acts alike in both.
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

bool FolderTableViewer::new_part_at(int x, int y, int& row, int& part)
{
    int position = -1, column = -1;
    if (!pane || !pane->folder || !cell_at_point(Point(x, y), position, column) || column != TABLE_COLUMN_NEW)
        return false;
    // cell_at_point() answers with a place in the sorted order, and this turns it into the table's
    // row, the number that the callers pass on as the summary index. Mixing the two up would mark
    // the wrong message as soon as the table is sorted.
    row = display_row_get(position);
    const TableColumn* c = column_get(column);
    part = c ? folder_table_new_part(x - column_x(column), c->width) : -1;
    // True says only that the point is in the New column over a row. The part can still be -1, and
    // click() then takes the click without changing anything.
    return row >= 0;
}

bool FolderTableViewer::click(int x, int y, uint32_t flags)
{
    int row = -1, part = -1;
    if (!new_part_at(x, y, row, part))
        return TableControl::click(x, y, flags);
    // With Shift, Ctrl or Alt held the column does nothing.
    if (flags & (MOUSE_SHIFT | MOUSE_CTRL | MOUSE_ALT))
        return true;
    // Row i shows summary i.
    switch (part) {
    case 0: pane->mark_toggle(row, SUMMARY_READ); break;
    case 1: pane->mark_toggle(row, SUMMARY_STARRED); break;
    case 2: pane->mark_toggle(row, SUMMARY_REPLIED); break;
    case 3: pane->attachments_show(row); break;
    default: break;
    }
    return true;
}

bool FolderTableViewer::double_click(int x, int y, uint32_t flags)
{
    int row = -1, part = -1;
    if (!new_part_at(x, y, row, part))
        return TableControl::double_click(x, y, flags);
    // The second press of the pair toggles the replied mark back; the
    // rest of the column takes no double click.
    if (part == 2 && !(flags & (MOUSE_SHIFT | MOUSE_CTRL | MOUSE_ALT)))
        pane->mark_toggle(row, SUMMARY_REPLIED);
    return true;
}

bool FolderTableViewer::check_cell_paint_hook(DeviceContext& dc, const Rect& r, int row, int column)
{
    const MailboxControl* f = pane ? pane->folder : nullptr;
    if (column != TABLE_COLUMN_NEW || !f || !f->store || row < 0 || row >= f->store->summaries.count)
        return false;
    const uint32_t fl = f->store->summaries.at(row)->flags;
    const int w = (r.right - r.left + 1) / 4;
    // Each icon gets a quarter of the column. A column 15 wide gives quarters of 3, and the hook
    // then reports the cell as not painted.
    if (w < 4)
        return false;
    const uint32_t ink = rgb(skin_color_get(SKIN_LISTBOX_TEXT));
    const uint32_t paper = rgb(skin_color_get(SKIN_LISTBOX_BACKGROUND));
    // The four parts: the check box (unread), the star, the replied mark,
    // the clip; hollow when off, the clip only with an attachment.
    const struct {
        bool shown, on;
        uint32_t fill;
    } parts[4] = {{true, !(fl & SUMMARY_READ), ink},
                  {true, (fl & SUMMARY_STARRED) != 0, 0x0000C0F0},
                  {true, (fl & SUMMARY_REPLIED) != 0, 0x0000D0F0},
                  {(fl & SUMMARY_ATTACHMENT) != 0, true, 0x00808080}};
    // Each icon is a square centred in its quarter: a cell 80 wide and 16 high has quarters of 20
    // and a side of 16, so the star's square starts 20 + 2 = 22 from the left edge, before it is
    // deflated.
    const int side = std::min(w, r.bottom - r.top + 1);
    // The parts must stand in the order of the part numbers that click() acts on, or a click would
    // change another mark than the one under the mouse.
    for (int k = 0; k < 4; ++k) {
        if (!parts[k].shown)
            continue;
        const int left = r.left + k * w + (w - side) / 2;
        const int top = r.top + (r.bottom - r.top + 1 - side) / 2;
        Rect box(left, top, left + side - 1, top + side - 1);
        box.deflate(std::max(2, side / 4));
        (void)dc.rect_fill_framed(box, parts[k].on ? parts[k].fill : paper, ink, 1);
    }
    return true;
}

void MailboxPane::table_rows_fill()
{
    const bool top = folder->parent == nullptr;
    // The columns depend both on the kind and on whether the folder is at the top level, so the
    // table remembers both and a change in either one rebuilds them. Between folders alike in
    // both, the columns are left as they are.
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
    // The table has one row for each summary, in the same order. The clicks, the selection and
    // current_index() rely on this, which is why the filter below hides rows instead of leaving
    // them out.
    const int n = folder->store ? folder->store->summaries.count : 0;
    (void)table.row_count_set(n, 0, 0, 0);
    // Repeated on each fill, because the columns may just have been rebuilt above.
    folder_table_sort_methods_set(table);
    FolderTableRow row;
    for (int i = 0; i < n; ++i) {
        const EmailSummary& s = *folder->store->summaries.at(i);
        folder_table_row(date_formats(), s, row);
        // Empty texts are written as well, so what a cell held before does not matter.
        for (int c = 1; c < TABLE_COLUMN_COUNT; ++c)
            (void)table.cell_text_set_w(i, c, row.cells[c].length > 0 ? row.cells[c].data_w() : u"");
        // The date and size columns sort by these values (the keys fit in
        // 31 bits).
        if (TableCell* c = table.cell_get(i, TABLE_COLUMN_RECEIVED))
            c->value = int32_t(row.received_key & 0x7FFFFFFFu);
        if (TableCell* c = table.cell_get(i, TABLE_COLUMN_SENT))
            c->value = int32_t(row.sent_key & 0x7FFFFFFFu);
        // The size is capped before the cast: 3000000000 becomes 2147483647 and not a negative
        // number, which would sort below the smallest messages.
        if (TableCell* c = table.cell_get(i, TABLE_COLUMN_SIZE))
            c->value = int32_t(std::min<uint32_t>(row.size, 0x7FFFFFFFu));
        (void)table.cell_checked_set(i, TABLE_COLUMN_NEW, row.unread);
        (void)table.row_bold_set(i, row.bold);
        // "Starred Only" hides the rows without a star.
        (void)table.row_hidden_set(i, folder->starred_only && !(s.flags & SUMMARY_STARRED));
    }
    // A large folder other than the Inbox skips the table's own sort on a
    // rebuild: its rows show in the summaries' order, and the headers say
    // so (a header click still sorts it).
    if (folder_table_sort_skipped(n, folder->parent ? FOLDER_KIND_NESTED : folder->kind)) {
        table_sort_skipped = true;
        table.sort_column = -1;
        table.secondary_sort_column = -1;
        table.display_order_rebuild();
        table.sort_glyphs_update();
    } else {
        table_sort_skipped = false;
        (void)table.sort_rows_by_column(0);
    }
}

void MailboxPane::table_selection_changed()
{
    // A table that is not the viewer in use does not speak for the folder, as when
    // viewer_type_set() clears its selection after a change to the list.
    if (table_active())
        selection_changed();
}

bool MailboxPane::table_double_clicked(int row)
{
    if (!table_active() || row < 0 || row >= table.row_count())
        return false;
    // The row only proves that the double click met a message; the action itself is given the pane
    // and not the row.
    double_click_action(*this);
    return true;
}

// --- The pane ---

MailboxPane* MailboxPane::active = nullptr;
// Optional; commands_update() tests it before the call.
void (*MailboxPane::commands_changed)() = nullptr;

MailboxPane::MailboxPane()
{
    list.pane = this;
    table.pane = this;
    splitter.position_min = SPLITTER_MIN;
    splitter.position_max = SPLITTER_MAX;
    // The folders' messages carry the results the receive's spam step
    // wrote: shown again, they are not verified again.
    preview.stored_results = true;
    // Installing empty hooks is how the present ones are read, since the call returns them. They
    // are kept for the destructor and put back with only load replaced, so the mark rule,
    // mark_read and tick go on as they were installed.
    PreviewHooks h = preview_hooks_set(PreviewHooks());
    old_hooks_ = h;
    h.load = preview_hook;
    (void)preview_hooks_set(h);
}

// Undoes what the constructor and attach() set up. The saved hooks go back over whatever is
// installed by then, so panes whose lives overlap must be destroyed in the reverse order of their
// making.
MailboxPane::~MailboxPane()
{
    // The store's pointer is cleared only if it still names this pane, as another one may have
    // taken the store over. Left in place, it would point to a pane that is gone the next time the
    // store has a notice to give.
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
    // The pane attached last is the active one, and so the one that preview_hook() loads into and
    // that the View Message window takes its owner from.
    active = this;
    list.parent_set(window);
    table.parent_set(window);
    splitter.parent_set(window);
    preview.parent_set(window);
    bars.controls_build();
    bars.toolbar.owner = this;
    bars.sort_bar.owner = this;
    bars.toolbar.parent_set(window);
    bars.sort_bar.parent_set(window);
    // The bars stay on the window; the hidden flag decides what shows.
    for (GroupboxControl* g : {static_cast<GroupboxControl*>(&bars.toolbar), static_cast<GroupboxControl*>(&bars.sort_bar)}) {
        (void)g->shown_set(true);
        int cursor = 0;
        for (Control* c = g->item_first(cursor); c; c = g->item_next(cursor))
            (void)c->shown_set(true);
    }
    // The bars stay hidden until buttons_update() runs with a folder to show.
    bars.toolbar_hide_all();
}

void MailboxPane::preview_hook(MailboxControl& f, int index)
{
    // The hooks serve the folders of the whole client, so a folder that the active pane does not
    // show is ignored here; loading it would put its message into another folder's preview.
    if (active && active->folder == &f)
        active->preview_load(index);
}

void MailboxPane::preview_load(int index)
{
    String text;
    const String path = folder ? folder->message_path(index) : String();
    // An index of -1 or past the end gives an empty path, so named is false and the preview is
    // cleared with no error text. A code other than 0 can arise only when a read was tried, and
    // that case shows the failure page with the file's name.
    const bool named = index >= 0 && path.length > 0 && folder->mailbox;
    const int code = named ? folder->mailbox->message_file_read(path.data, text) : 0;
    if (!named || code != 0) {
        preview.clear();
        // A message that cannot be read says so instead of an empty view.
        if (named) {
            // The summary is looked up again with its own range test, as it serves only to name
            // the file; the page is shown without a name if there is none.
            const EmailSummary* s = folder->store && index < folder->store->summaries.count
                                        ? folder->store->summaries.at(index)
                                        : nullptr;
            const String name = s ? s->file_name_text() : String();
            const std::string html =
                preview_failure_html(name.length > 0 ? std::string(name.data, size_t(name.length)) : std::string(), code);
            preview.text_tab_show(pf_utf16_string(html));
        }
        preview.invalidate();
        return;
    }
    preview.message_set(text);
    preview.invalidate();
}

void MailboxPane::folder_show(MailboxControl* f)
{
    // Released before the new store is taken. This also holds when f is the folder already shown:
    // its store loses the viewer here and gets it back below.
    if (folder && folder->store && folder->store->viewer == this)
        folder->store->viewer = nullptr;
    folder = f;
    shown = f != nullptr;
    if (!f) {
        list.shown_set(false);
        table.shown_set(false);
        splitter.shown_set(false);
        preview.shown_set(false);
        bars.toolbar_hide_all();
        return;
    }
    if (f->store)
        f->store->viewer = this;
    preview.show_bcc = f->parent == nullptr && (f->kind == FOLDER_KIND_OUTBOX || f->kind == FOLDER_KIND_SENT);
    // Nothing in the Trash, Spam or Quarantine loads the web's content,
    // whoever sent it.
    preview.untrusted_folder =
        f->kind == FOLDER_KIND_TRASH || f->kind == FOLDER_KIND_SPAM || f->kind == FOLDER_KIND_QUARANTINE;
    // Inline pictures and opened attachments go to the client's own
    // folder, known once the client has started.
    if (const String temp = client_temp_folder(); temp.length > 0)
        preview.temp_folder.assign(temp.data, size_t(temp.length));
    // The folder's "ShowHeaders": the header lines above the preview.
    preview.header_fields_show(f->show_headers != 0);
    // Reset ahead of rows_update(). With an old index still set, list_update() could close that
    // preview, and under the on_leave rule this would mark its message as read merely because the
    // folder was opened.
    f->preview_index = -1;
    f->preview_stale = false;
    // The sort list shows the folder's order.
    for (int i = 0; i < bars.sort_list.count(); ++i)
        if (bars.sort_list.list.entries[size_t(i)].value == f->viewer_sort) {
            (void)bars.sort_list.select(i);
            break;
        }
    rows_update(false);
    // Called directly, because preview_update(-1) would return at once with the index already at
    // -1, and the view would go on showing the former folder's message.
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
    // Until there is a folder, a window and an area nothing is placed. Both rect_set() and
    // folder_show() end up here, so they can come in either order and the later one does the work.
    if (!folder || !host || area.is_empty())
        return;
    // A drag of the splitter moved its position: the folder keeps it.
    if (splitter.is_visible())
        folder->splitter_position_set(splitter.position);
    const bool side = folder->splitter_side_by_side();
    if (splitter.vertical != side)
        splitter.vertical_set(side);
    const int thick = splitter.thickness > 0 ? splitter.thickness : 4;
    // Has to come before the loop, since it sets and clears the hidden flags that decide whether a
    // bar takes space.
    buttons_update();
    // The toolbar and the sort and search bar take rows at the top.
    Rect rest = area;
    for (GroupboxControl* g : {static_cast<GroupboxControl*>(&bars.toolbar), static_cast<GroupboxControl*>(&bars.sort_bar)}) {
        if (g->flag_test(CONTROL_HIDDEN))
            continue;
        const int width = rest.right - rest.left + 1;
        int h = g->min_height_get(width);
        // A bar may take up to a third of the height that is left. One that asks for more, or
        // gives no height, gets two text rows or that third, whichever is less: with 300 left and
        // a request of 120, the limit is 100 and rows of 18 give 36. The second bar is then
        // measured against the 264 that remain.
        const int most = (rest.bottom - rest.top + 1) / 3;
        if (h <= 0 || h > most)
            h = std::min(most, 2 * host->default_text_row_height());
        const Rect gr(rest.left, rest.top, rest.right, rest.top + h - 1);
        g->rect_set(gr);
        g->layout_invalidate();
        g->layout();
        g->invalidate();
        rest.top += h;
    }
    viewers = rest;
    const PaneRects r = mailbox_pane_rects(rest, folder->layout, folder->splitter_position, thick);
    // The splitter's value is the share of the part before it.
    splitter.position = std::clamp(folder->splitter_position, SPLITTER_MIN, SPLITTER_MAX);
    splitter.splitter_extent_set(side ? rest.right - rest.left + 1 : rest.bottom - rest.top + 1);
    // Only the viewer in use is placed. The other keeps its old rectangle, so a change of viewer
    // needs another layout(), which viewer_type_set() makes.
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
            // This loads even when the current message is the one last previewed, because the
            // stale mark overrides that test in preview_update(), which then clears the mark.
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
    // Any type other than VIEWER_TABLE becomes the list. The selection of both viewers is dropped
    // below because a row number cannot be carried across: in the list it is a place in the row
    // map, in the table the index of a summary.
    folder->viewer_type = type == VIEWER_TABLE ? VIEWER_TABLE : VIEWER_LIST;
    (void)list.selection_clear(0);
    (void)table.rows_select_all(false, false);
    table.current_row_clear();
    folder->preview_update(-1, shown);
    rows_update(false);
    // The new viewer starts at its first row, since the scroll position it had belongs to an
    // earlier use.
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
        // The count is raised so that selection_changed() ignores the events of the refill.
        // list_update() has to stay outside it: its call to preview_update() would return at once
        // while the count is above 0, and a preview that should close would stay.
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
    // Read from the entries before anything is rebuilt, since the entries are overwritten further
    // down.
    if (keep) {
        for (int r = 0; r < list.count(); ++r)
            if (list.entries[size_t(r)].selected())
                before.add(r);
        current_before = list.selected;
    }
    // list_update_keep() fills after with the new numbers of the selected rows and returns the new
    // current row. Without keep, the comma expression just rebuilds the rows and yields -1, and
    // after stays empty.
    const int current = keep ? folder->list_update_keep(summaries, before, current_before, after)
                             : (folder->list_update(summaries), -1);
    ++folder_list_updating;
    list.busy = 1;
    list.entry_count_set(folder->rows.rows.count);
    for (int r = 0; r < folder->rows.rows.count; ++r) {
        ListboxEntry& e = list.entries[size_t(r)];
        e.value = *folder->rows.rows.at(r);
        // Entry r may now stand for another message, so its old selected flag must go before the
        // flags from after are set; otherwise the selection would stick to the place and not to
        // the message.
        e.entry_flags &= ~LIST_ENTRY_SELECTED;
    }
    list.selected = -1;
    for (int k = 0; k < after.count; ++k)
        list.entries[size_t(*after.at(k))].entry_flags |= LIST_ENTRY_SELECTED;
    if (current >= 0)
        list.selected = current;
    list.busy = 0;
    --folder_list_updating;
    // A full rebuild starts at the top again, while an update that keeps the selection leaves the
    // scroll position alone.
    if (!keep)
        list.first_visible = 0;
    list.layout_invalidate();
    list.invalidate();
}

void MailboxPane::selection_changed()
{
    // While rows are being refilled the selection passes through states that the user did not
    // choose; they must neither load a preview nor mark a message as read.
    if (!folder || folder_list_updating > 0)
        return;
    // Both the pane and its preview part have to be showing. Otherwise preview_update() only notes
    // the request, and layout() loads the message once the preview is back.
    folder->preview_update(current_index(), shown && folder->preview_shown());
    commands_update();
}

int MailboxPane::current_row() const
{
    if (table_active()) {
        const int r = table.current_row_get();
        // A current row past the end of the table counts as none, so current_index() does not hand
        // it on as a summary.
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
    // The states are renewed before the callback runs, so that it can read them from the pane. It
    // is called even when there is no folder or the toolbar is hidden, as menus and other places
    // may depend on the same states.
    commands = mailbox_pane_command_states(folder, current_index(), selected_count());
    if (commands_changed)
        commands_changed();
    if (!folder || bars.toolbar.flag_test(CONTROL_HIDDEN))
        return;
    for (int i = 0; i < TOOLBAR_BUTTON_COUNT; ++i) {
        ButtonControl& b = bars.toolbar_buttons[i];
        // A command nothing answers yet stays disabled.
        const bool on = folder_toolbar_button_enabled(i, commands) && command_available(TOOLBAR_BUTTONS[i].command);
        // The disabled flag equals on just when the button is in the wrong state: disabled though
        // it should be on, or enabled though it should be off. Buttons already right are not
        // touched.
        if (b.flag_test(CONTROL_DISABLED) == on)
            (void)b.enabled_set(on);
    }
}

void MailboxPane::buttons_update()
{
    if (!folder || !host) {
        bars.toolbar_hide_all();
        return;
    }
    // The table viewer shows icons and texts whatever the setting.
    const int appearance = table_active() ? BUTTONS_ICON_TEXT : client_setting("MessagesListButtonAppearance", 0);
    bars.toolbar_appearance_set(appearance);
    if (appearance == BUTTONS_HIDDEN) {
        bars.toolbar_hide_all();
        return;
    }
    (void)bars.toolbar.hidden_set(false);
    const bool top = folder->parent == nullptr;
    for (int i = 0; i < TOOLBAR_BUTTON_COUNT; ++i) {
        // The group's layout shows or hides its items by their flags.
        const bool used = folder_toolbar_button_used(folder->kind, top, i);
        (void)bars.toolbar.item_flags_set(i, used ? 0u : LAYOUT_SKIP);
        (void)bars.toolbar_buttons[i].hidden_set(!used);
    }
    for (Control* c : {static_cast<Control*>(&bars.sort_bar), static_cast<Control*>(&bars.sort_label),
                       static_cast<Control*>(&bars.sort_list), static_cast<Control*>(&bars.search_label),
                       static_cast<Control*>(&bars.search_box)})
        (void)c->hidden_set(false);
    // The sort list orders the list viewer; the table sorts by its headers.
    (void)bars.sort_list.enabled_set(!table_active());
    // Comes after the toolbar is no longer hidden, since commands_update() skips the buttons of a
    // hidden one.
    commands_update();
}

void MailboxPane::sort_set(int32_t order)
{
    // Choosing the order already in force does nothing, so the rows are not rebuilt for it.
    if (!folder || order < 0 || order >= FOLDER_SORT_ENTRY_COUNT || order == folder->viewer_sort)
        return;
    folder->viewer_sort = order;
    // In the table this also changes the row map, and with it which hit search() makes the current
    // message.
    rows_update(true);
    // The current message stays in view.
    if (!table_active() && list.valid_index(list.selected))
        list.selection_show();
}

bool MailboxPane::search_command(int32_t id)
{
    if (id != COMMAND_FOLDER_SEARCH && id != COMMAND_FOLDER_SEARCH_ENTER)
        return false;
    search_text = bars.search_text_get();
    // An empty text is not remembered and selects nothing. The command still counts as handled,
    // whether or not something was found.
    if (search_text.length > 0)
        bars.search_box.text_remember();
    (void)search(search_text);
    return true;
}

// The id of a chosen sort entry is used as the sort order itself; sort_set() refuses a value out
// of range.
void MailboxPane::bars_sort_chosen(int32_t id) { sort_set(id); }

void MailboxPane::bars_search(int32_t command) { (void)search_command(command); }

void MailboxPane::mark_toggle(int index, uint32_t mask)
{
    if (!folder || !folder->store || index < 0 || index >= folder->store->summaries.count)
        return;
    // Through the message commands: the summaries file, the folder's label
    // and the table's row follow. The read icon toggles without the
    // reading-confirmation question.
    const uint32_t flags = folder->store->summaries.at(index)->flags;
    // unread_set() is given the present read state: a read message passes true and becomes unread,
    // an unread one passes false and becomes read. A mask of several bits matches none of the
    // branches and changes nothing.
    if (mask == SUMMARY_READ)
        (void)unread_set(*folder, index, (flags & SUMMARY_READ) != 0);
    else if (mask == SUMMARY_STARRED)
        (void)star_toggle(*folder, index);
    else if (mask == SUMMARY_REPLIED)
        (void)replied_toggle(*folder, index);
    list.invalidate();
    table.invalidate();
}

void MailboxPane::attachments_show(int index)
{
    if (!folder || !folder->store || index < 0 || index >= folder->store->summaries.count ||
        !(folder->store->summaries.at(index)->flags & SUMMARY_ATTACHMENT))
        return;
    // The message becomes the only selected one and is previewed.
    if (!message_select(index))
        return;
    // The preview's Attachments tab lists them.
    if (folder->preview_shown() && preview.is_visible())
        (void)preview.tab_open(EMAIL_TAB_ATTACHMENTS);
}

bool MailboxPane::message_select(int index)
{
    if (!folder || !folder->store || index < 0 || index >= folder->store->summaries.count)
        return false;
    if (table_active()) {
        (void)table.rows_select_all(false, false);
        (void)table.row_selected_set(index, true);
        (void)table.current_cell_set(index, TABLE_COLUMN_SUBJECT, 0);
        table.invalidate();
    } else {
        const int r = folder->row_of(index);
        // A message that the filter hides has no row in the list. The return comes before the old
        // selection is cleared, so a failed call changes nothing, and attachments_show() then
        // opens no tab.
        if (r < 0 || size_t(r) >= list.entries.size())
            return false;
        (void)list.selection_clear(0);
        (void)list.select(r, LIST_EVENT_PROGRAM);
        // selected_count() goes by this flag, so it is set here outright, whatever select() does
        // with it.
        list.entries[size_t(r)].entry_flags |= LIST_ENTRY_SELECTED;
        list.invalidate();
    }
    // Called here whether or not the control has reported the change itself. A second call does
    // not load the message twice, because preview_update() returns when the index is the same.
    selection_changed();
    return true;
}

// Selects all the hits at once and makes the first of them, in the order of the row map, the
// current and previewed message. Repeating the search therefore starts from the top again and does
// not move on to the next hit. Without a hit it returns false and leaves the selection as it was.
bool MailboxPane::search(const String& text_w)
{
    if (!folder)
        return false;
    const std::vector<int> rows = folder_search_rows(*folder, text_w);
    if (rows.empty())
        return false;
    if (table_active()) {
        (void)table.rows_select_all(false, false);
        // The hits are places in the row map, while the table's rows are summary indices: with the
        // map 2, 0, 1 a hit at row 0 selects table row 2.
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
    // When nothing was stored there are no new messages to show, so the rows are left as they are.
    if (stored)
        rows_update(true);
}

void MailboxPane::reset_view()
{
    (void)list.selection_clear(0);
    // The preview is closed before the rows are rebuilt, so that it does not go on holding an
    // index from the view being reset.
    if (folder)
        folder->preview_update(-1, shown);
    rows_update(false);
}

} // namespace ostrel
