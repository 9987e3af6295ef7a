/*
 * Carries a pane's selected messages out as dragged files, and decides how a folder takes what is
 * dropped on it. message_drag_run publishes the source folder with drag_source_set for the length
 * of the drag; the drop side reads drag_source to tell the client's own messages from foreign
 * files. Offer and delivery both get their effect from folder_drop_effect, so they follow one
 * rule. When the drag ends, its effect and the drag_dropped_take mark decide what is removed from
 * the source.
 */
#include "client/message_drag.h"

#include "client/client_images.h"
#include "client/client_startup.h"
#include "client/folder_view/folder_drag.h"
#include "client/mailbox_control.h"
#include "client/mailbox_pane.h"
#include "client/message_clipboard.h"
#include "client/message_commands.h"
#include "client/message_delete.h"
#include "client/store/message_store.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "platform/win/pf_win_keys.h"
#include "platform/win/pf_win_keystate.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/clipboard/kx_data_object.h"
#include "window/kx_drag_image.h"
#include "window/kx_ole_drag.h"
#include "window/kx_window_base.h"

#include <algorithm>
#include <vector>

namespace ostrel {

using namespace kx;

namespace {

bool ctrl_held() { return (pf_get_key_state(PF_VK_CONTROL) & 0x8000) != 0; }

uint32_t message_format()
{
    return clipboard_format_register(MESSAGE_CLIPBOARD_FORMAT_NAME);
}

// The folder's messages in the pane's row order that are selected.
std::vector<int> selected_in_row_order(MailboxPane& pane)
{
    std::vector<int> out;
    MailboxControl* folder = pane.folder;
    if (!folder)
        return out;
    if (pane.table_active()) {
        // The table's row i shows summary i; its rows stand in display
        // order.
        for (int position = 0; position < pane.table.visible_row_count; ++position) {
            const int index = pane.table.display_row_get(position);
            if (pane_is_selected(pane, index))
                out.push_back(index);
        }
        return out;
    }
    for (int row = 0; row < int(pane.list.entries.size()); ++row) {
        const int index = folder->summary_at_row(row);
        if (index >= 0 && pane_is_selected(pane, index))
            out.push_back(index);
    }
    return out;
}

} // namespace

bool message_drag_start(MailboxPane& pane, int x, int y)
{
    if (!pane.folder || !pane.shown)
        return false;
    (void)message_drag_run(pane, x, y);
    return true;
}

uint32_t message_drag_run(MailboxPane& pane, int x, int y)
{
    MailboxControl* folder = pane.folder;
    // One drag at a time: the source folder and the dropped mark are shared by all panes, so a
    // drag started inside another would overwrite them.
    if (!folder || !folder->store || !folder->store->mailbox || ole_drag_in_progress())
        return DROP_EFFECT_NONE;
    // A press on a row that is not selected drags that row alone.
    {
        int index = -1;
        if (pane.table_active()) {
            index = pane.table.display_row_at_point(Point(x, y));
        } else {
            const int row = pane.list.entry_at(x, y);
            index = row >= 0 ? folder->summary_at_row(row) : -1;
        }
        if (index >= 0 && !pane_is_selected(pane, index))
            (void)pane_select_only(pane, index);
    }
    const std::vector<int> dragged = selected_in_row_order(pane);
    if (dragged.empty())
        return DROP_EFFECT_NONE;
    // Names are kept beside the paths because indexes shift once messages are removed; the loop
    // after the drag finds each message again by its file name.
    Vector<String, false> paths;
    std::vector<String> names;
    for (int index : dragged) {
        paths.add(folder->message_path(index));
        names.push_back(folder->store->summaries.at(index)->file_name_text());
    }
    // Set before the drag so that drop targets in the client recognise it, and cleared again on
    // each way out below. Taking the mark now discards one left by an earlier drag, which would
    // otherwise turn this effect into a move.
    drag_source_set(folder);
    (void)drag_dropped_take();
    String list;
    if (!folder_drag_list_build(*folder->store->mailbox, paths, list) || list.length == 0) {
        drag_source_set(nullptr);
        return DROP_EFFECT_NONE;
    }
    // The selection as it was, for removing what went elsewhere.
    PaneSelection selection(pane);

    OleDataObject* data = new OleDataObject();
    data->part_add(DROP_CF_HDROP, list, true);
    data->allowed_effects = DROP_EFFECT_COPY | DROP_EFFECT_MOVE;
    // The stack of envelopes, shared by every drag: the drag takes a copy.
    const HBITMAP picture = message_drag_image();
    data->bitmap = picture ? picture : drag_image_default();
    data->owns_bitmap = false;
    Control* viewer = pane.table_active() ? static_cast<Control*>(&pane.table) : &pane.list;
    uint32_t effect = uint32_t(WindowBase::ole_drag_start(viewer, data));
    data->release();
    // Moved into another folder of the client.
    if (drag_dropped_take())
        effect = DROP_EFFECT_MOVE;
    drag_source_set(nullptr);
    // Messages are handled while the drag runs, so the pane may show another folder by now. The
    // rows in selection would then belong to a different list, and nothing is removed.
    if (pane.folder != folder || !folder->store)
        return effect;

    // What went elsewhere goes here, from the last to the first; the row
    // of the old current message follows the rows removed above it.
    const int current = selection.current_index();
    int row = current >= 0 ? std::max(selection.row_of(current), 0) : 0;
    int removed = 0;
    delete_guard_set(*folder, true);
    // Counting down keeps the rows still to come where they were. With row 5 current and rows 2, 5
    // and 7 dragged away, 7 and 5 leave row alone and 2 lowers it to 4, where the old row 6 now
    // stands.
    for (size_t k = names.size(); k-- > 0;) {
        const int index = folder->summary_index_by_file(names[k]);
        if (index < 0)
            continue;
        const int at = selection.row_of(index);
        if (drag_finished(*folder, index, effect, &selection)) {
            ++removed;
            if (at >= 0 && at < row)
                --row;
        }
    }
    delete_guard_set(*folder, false);
    if (removed > 0) {
        after_delete(*folder, REMOVE_FOR_GOOD);
        // Past the end the last row is taken: if row 9 was current in a list of rows 0 to 9 and
        // went, last is 8 and row 8 is selected. An emptied list gives -1, no row.
        const int last = selection.row_count() - 1;
        selection.row_select(last < 0 ? -1 : std::clamp(row, 0, last));
    } else if (pane.selected_count() == 0) {
        selection.preview_clear();
    }
    return effect;
}

// With both effects allowed, a drag from a folder gives move, the same with Ctrl gives copy, and
// files from outside give copy. If just one is allowed it is taken whatever the origin or Ctrl.
uint32_t folder_drop_effect(uint32_t allowed, bool from_folder, bool ctrl)
{
    const uint32_t copy = allowed & DROP_EFFECT_COPY, move = allowed & DROP_EFFECT_MOVE;
    if (from_folder && !ctrl && move)
        return move;
    if (copy)
        return copy;
    // Only a move is offered: from outside the client too, the user's own
    // program asked for it.
    return move;
}

bool folder_drop_accepts(MailboxControl* folder, const DropDescription& drop)
{
    if (!folder || !folder->store || !drop.data)
        return false;
    const bool files = data_object_has_format(drop.data, DROP_CF_HDROP);
    const uint32_t format = message_format();
    if (!files && !(format != 0 && data_object_has_format(drop.data, format)))
        return false;
    if (drop.effect) {
        // A message text without a file list counts as coming from outside and is copied where
        // allowed. Of the drag's effect just the low three bits (copy, move, link) are replaced;
        // the higher ones are kept.
        const uint32_t e = folder_drop_effect(*drop.effect, files && drag_source() != nullptr, ctrl_held());
        if (e == DROP_EFFECT_NONE)
            return false;
        *drop.effect = (*drop.effect & ~uint32_t(7)) | e;
    }
    return true;
}

bool folder_drop_deliver(MailboxControl* folder, const DropDelivery& delivery)
{
    if (!folder || !folder->store || !delivery.drop)
        return false;
    const DropDescription& drop = *delivery.drop;
    uint32_t spare = DROP_EFFECT_COPY | DROP_EFFECT_MOVE;
    uint32_t* effect = drop.effect ? drop.effect : &spare;
    if (delivery.kind == DropKind::files_w && delivery.paths) {
        Vector<String> files;
        for (int i = 0; i < delivery.paths->count; ++i) {
            String narrow;
            path_to_narrow(*delivery.paths->at(i), narrow, 0);
            if (narrow.length > 0)
                files.add(narrow);
        }
        DropInfo info;
        info.effect = folder_drop_effect(*effect, drag_source() != nullptr, ctrl_held());
        info.right_button = drop.button == 1;
        // Starts as none, so a delivery from which files_drop takes nothing tells the source to
        // keep its messages. The drop still counts as handled.
        uint32_t taken = DROP_EFFECT_NONE;
        (void)files_drop(*folder, files, info, &taken);
        *effect = taken;
        return true;
    }
    // A message text alone, in the client's own format.
    if (delivery.kind == DropKind::data && drop.data && !data_object_has_format(drop.data, DROP_CF_HDROP)) {
        if (!message_text_drop(*folder, *drop.data))
            return false;
        *effect = DROP_EFFECT_COPY;
        return true;
    }
    return false;
}

MailboxControl* viewer_drop_folder(MailboxPane& pane, const Control* c)
{
    MailboxControl* folder = pane.folder;
    // A locked mailbox takes no drops, and neither does the viewer that is not active: the list is
    // refused while the table is active, and the reverse.
    if (!c || !folder || !folder->store || !pane.shown || folder->mailbox_locked())
        return nullptr;
    const Control* viewer = pane.table_active() ? static_cast<const Control*>(&pane.table) : &pane.list;
    return c == viewer && viewer->is_visible() ? folder : nullptr;
}

bool drop_files_notice(MailboxPane& pane, const Control* c, const DropDelivery& delivery)
{
    MailboxControl* folder = viewer_drop_folder(pane, c);
    return folder && folder_drop_deliver(folder, delivery);
}

} // namespace ostrel
