// Tree data: the byte format of branches with their offspring, the
// clipboard, the drop half of dragging, and the saved state and options.
//
// Reading never recurses: a stack of the lists still open bounds the
// nesting, and the counts are checked against what the bytes left could
// hold, so hostile data costs no more than its own size.

#include "controls/tree/kx_tree.h"

#include "core/values/kx_serializer.h"
#include "core/values/kx_var.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/clipboard/kx_data_object.h"
#include "system/sound/kx_sound_thread.h"
#include "system/time/kx_ticks.h"
#include "window/kx_drag_image.h"
#include "window/kx_framework.h"
#include "window/kx_message_box.h"
#include "window/kx_ole_drag.h"
#include "window/kx_window_base.h"

#include <cstring>

namespace kx {

namespace {

// Writes the lowest byte first whatever the machine's own byte order, so 0x00012345 becomes 45 23
// 01 00. get_u32_at is the exact inverse.
void put_u32(std::string& out, uint32_t v)
{
    const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
    out.append(b, 4);
}

// The length goes first and the bytes follow unchanged, so zero bytes inside them survive and no
// terminator is needed.
void put_bytes(std::string& out, const void* p, size_t n)
{
    put_u32(out, uint32_t(n));
    out.append(static_cast<const char*>(p), n);
}

// Takes no size: the caller must already know that four bytes are there. Building the value byte
// by byte also means p needs no alignment.
uint32_t get_u32_at(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The smallest record: flags, name length, data length, child count.
constexpr size_t k_min_record = 16;

} // namespace

// The limit in the list_too_long text is a literal, so a change to TREE_DATA_MAX_LIST has to be
// made here as well. A value outside the enumerators falls through to the question mark.
const char* tree_data_status_text(TreeDataStatus s)
{
    switch (s) {
    case TreeDataStatus::ok: return "ok";
    case TreeDataStatus::truncated: return "the data ends inside a branch";
    case TreeDataStatus::list_too_long: return "a list holds more than 100,000 branches";
    case TreeDataStatus::data_too_long: return "a data length runs past the end";
    case TreeDataStatus::too_deep: return "the branches nest too deep";
    case TreeDataStatus::over_budget: return "the data holds too many branches or bytes";
    case TreeDataStatus::bad_magic: return "not tree data";
    case TreeDataStatus::bad_name: return "a branch name cannot be read";
    }
    return "?";
}

// Reads one list, a count and then its records, starting at pos, and appends the records to out in
// depth-first order. A parent therefore stands before its children: A with children B and C gives
// parents -1, 0, 0. On failure out keeps the records completed so far and pos stays where reading
// stopped, so the caller decides whether a partial result is used.
TreeDataStatus tree_data_parse(const uint8_t* bytes, size_t size, size_t& pos, bool skip_data,
                               std::vector<TreeDataRecord>& out)
{
    if (size > TREE_DATA_MAX_BYTES)
        return TreeDataStatus::over_budget;
    // A pos beyond the end counts as nothing left; the plain subtraction would wrap to a huge
    // unsigned number and let every length check pass.
    auto left = [&]() { return pos <= size ? size - pos : 0; };
    auto read_u32 = [&](uint32_t& v) {
        if (left() < 4)
            return false;
        v = get_u32_at(bytes + pos);
        pos += 4;
        return true;
    };
    // A list still being read: how many records remain and the record it
    // lies under.
    struct Open {
        uint32_t remaining;
        int parent;
    };
    // The top entry is the list being read. Opening a child list on top of it makes the children
    // come before the remaining siblings, the same order branch_write produces.
    std::vector<Open> open;
    uint32_t count = 0;
    if (!read_u32(count))
        return TreeDataStatus::truncated;
    if (count > TREE_DATA_MAX_LIST)
        return TreeDataStatus::list_too_long;
    open.push_back({count, -1});
    // Starts from what out already holds, so the limit covers the whole vector and not just this
    // call.
    size_t branches = out.size();
    while (!open.empty()) {
        if (open.back().remaining == 0) {
            open.pop_back();
            continue;
        }
        // The record is counted off before it is read, so once its children are done the list
        // below resumes at the next sibling.
        --open.back().remaining;
        const int parent = open.back().parent;
        TreeDataRecord rec;
        rec.parent = parent;
        uint32_t name_len = 0;
        // The order matters: name_len is compared with the bytes left after both words have been
        // consumed, which is what makes the copy below stay inside the buffer.
        if (!read_u32(rec.flags) || !read_u32(name_len) || name_len > left())
            return TreeDataStatus::truncated;
        std::string name_bytes(reinterpret_cast<const char*>(bytes + pos), name_len);
        pos += name_len;
        // Tested before the wide flag because branch_write sets both on an encrypted name; the
        // other order would take the sealed bytes for UTF-16.
        if (rec.flags & TREE_BRANCH_ENCRYPTED_NAME) {
            if (!tree_name_decrypt(name_bytes, rec.name))
                return TreeDataStatus::bad_name;
        } else if (rec.flags & TREE_BRANCH_WIDE_NAME) {
            // Two bytes make one character, so an odd length cannot be a wide name.
            if (name_len % 2)
                return TreeDataStatus::bad_name;
            rec.name.resize(name_len / 2);
            // The casts to uint8_t prevent sign extension: a low byte of E9 in a signed char would
            // otherwise turn 00E9 into FFE9.
            for (size_t i = 0; i < rec.name.size(); ++i)
                rec.name[i] = char16_t(uint8_t(name_bytes[2 * i]) | uint8_t(name_bytes[2 * i + 1]) << 8);
        } else {
            // A name with neither flag is handed over as a C string, so it ends at its first zero
            // byte.
            rec.name = tree_text_wide(name_bytes.c_str());
        }
        uint32_t data_len = 0;
        if (!read_u32(data_len))
            return TreeDataStatus::truncated;
        // At least the child count must follow the data.
        if (data_len >= left())
            return TreeDataStatus::data_too_long;
        // Skipping leaves rec.data empty, but pos still moves past the bytes, so the structure is
        // read and checked the same way in both modes.
        if (!skip_data)
            rec.data.assign(reinterpret_cast<const char*>(bytes + pos), data_len);
        pos += data_len;
        uint32_t children = 0;
        if (!read_u32(children))
            return TreeDataStatus::truncated;
        if (children > TREE_DATA_MAX_LIST)
            return TreeDataStatus::list_too_long;
        if (++branches > TREE_DATA_MAX_BRANCHES)
            return TreeDataStatus::over_budget;
        // Each child needs at least a minimal record: a count the bytes
        // left cannot hold is damage, found before anything is reserved.
        if (uint64_t(children) * k_min_record > left())
            return TreeDataStatus::truncated;
        // Stored only once every field has been read, so out never holds half a record. The depth
        // check comes later, which means a branch whose children nest too deep is itself kept.
        out.push_back(std::move(rec));
        if (children) {
            // The outermost list is an entry too, so at most TREE_DATA_MAX_DEPTH lists are open at
            // once, that one included.
            if (open.size() >= size_t(TREE_DATA_MAX_DEPTH))
                return TreeDataStatus::too_deep;
            // The parent is an index into out and not a pointer, because out may reallocate as it
            // grows.
            open.push_back({children, int(out.size() - 1)});
        }
    }
    // Bytes after the list are not an error; pos is left on the first of them.
    return TreeDataStatus::ok;
}

// ----- Writing -----

uint32_t TreeControl::clipboard_format_get()
{
    // Registered on first use and kept. Zero means not registered yet, so a registration that gave
    // zero is tried again at the next call.
    if (!clipboard_format)
        clipboard_format = clipboard_format_register(clipboard_format_name.c_str());
    return clipboard_format;
}

// Appends the branch and everything under it, each record as flags, name, data and child count,
// with the children's records following. tree_data_parse reads the same layout, so the two must
// change together.
void TreeControl::branch_write(std::string& out, const TreeControlBranch* root) const
{
    if (!root)
        return;
    // Depth first without recursion: each entry is a branch whose record
    // is due, in kept order.
    std::vector<const TreeControlBranch*> due{root};
    while (!due.empty()) {
        const TreeControlBranch* b = due.back();
        due.pop_back();
        uint32_t flags = TREE_BRANCH_WIDE_NAME | (b->flags & TREE_BRANCH_ALPHABETIZE);
        // With auto_furl on, the open state is left out here and records_add ignores it likewise.
        if (!auto_furl)
            flags |= b->flags & TREE_BRANCH_UNFURLED;
        if (options & TREE_ENCRYPT_NAMES) {
            flags |= TREE_BRANCH_ENCRYPTED_NAME;
            // Without a configuration key the name is left empty, never
            // written in the clear.
            std::string sealed;
            tree_name_encrypt(b->name, sealed);
            put_u32(out, flags);
            put_bytes(out, sealed.data(), sealed.size());
        } else {
            put_u32(out, flags);
            // The length is in bytes, not characters: a name of four characters is written as 8.
            put_u32(out, uint32_t(b->name.size() * 2));
            for (char16_t c : b->name) {
                out.push_back(char(c & 0xFF));
                out.push_back(char(c >> 8));
            }
        }
        put_bytes(out, b->data.data(), b->data.size());
        const int n = b->child_count();
        put_u32(out, uint32_t(n));
        // Pushed last to first, since the stack hands back the newest entry first. For A with
        // children B and C, C is pushed and then B, and the output runs A, B, C.
        for (int i = n - 1; i >= 0; --i)
            due.push_back(b->children_peek()->at(i));
    }
}

// A count followed by whole branches is also how children are stored inside a record, so one
// parser reads both.
void TreeControl::branch_list_write(std::string& out, const TreeBranchTable& table) const
{
    put_u32(out, uint32_t(table.count()));
    for (int i = 0; i < table.count(); ++i)
        branch_write(out, table.at(i));
}

// Wraps a single branch as a list of one behind the magic number, the form data_paste expects. The
// count is written regardless, so branch must not be null.
void TreeControl::data_write(const TreeControlBranch* branch, std::string& out) const
{
    put_u32(out, TREE_DATA_MAGIC);
    put_u32(out, 1);
    branch_write(out, branch);
}

// The list follows directly after three words, at byte 12, and the reader finds it through the
// third word. That offset counts from the start of the string, so out must be empty on entry, and
// a field added here has to move TREE_STATE_LIST_OFFSET with it.
void TreeControl::state_write(std::string& out) const
{
    put_u32(out, TREE_DATA_MAGIC);
    put_u32(out, alphabetize ? TREE_BRANCH_ALPHABETIZE : 0);
    put_u32(out, TREE_STATE_LIST_OFFSET);
    branch_list_write(out, main);
}

// ----- Adding what was read -----

TreeControlBranch* TreeControl::records_add(const std::vector<TreeDataRecord>& records, TreeControlBranch* parent)
{
    // Relies on each record standing after its parent, as tree_data_parse leaves them:
    // made[r.parent] is then filled before any child looks it up.
    layout_invalidate();
    // The branch each record became (or the one its children go under
    // when it was not added).
    std::vector<TreeControlBranch*> made(records.size(), nullptr);
    TreeControlBranch* first_added = nullptr;
    for (size_t i = 0; i < records.size(); ++i) {
        const TreeDataRecord& r = records[i];
        TreeControlBranch* under = r.parent < 0 ? parent : made[size_t(r.parent)];
        TreeControlBranch* b = add_one(r.name, under, paste_add_flags, nullptr);
        // If add_one gives no branch, the children move up to the nearest ancestor that was added,
        // or to the given parent, instead of being lost.
        made[i] = b ? b : under;
        if (!b)
            continue;
        if (r.parent < 0 && !first_added)
            first_added = b;
        b->data = r.data;
        // Only the alphabetize and unfurled bits are taken from the record. The name flags
        // describe how the bytes were encoded and have no meaning for the branch in memory.
        b->flags = (b->flags & ~TREE_BRANCH_ALPHABETIZE) | (r.flags & TREE_BRANCH_ALPHABETIZE);
        if (!auto_furl)
            b->flags = (b->flags & ~TREE_BRANCH_UNFURLED) | (r.flags & TREE_BRANCH_UNFURLED);
    }
    return first_added;
}

// ----- Clipboard -----

bool TreeControl::data_paste(TreeControlBranch* parent, const std::string& bytes, uint32_t flags,
                             TreeControlBranch** out_branch, TreeDataStatus* status)
{
    // Cleared first, so the caller sees null on every failure and also when nothing was added.
    if (out_branch)
        *out_branch = nullptr;
    auto fail = [&](TreeDataStatus s) {
        if (status)
            *status = s;
        return false;
    };
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    // Eight bytes are the magic number and the list count, the least that even an empty list
    // takes.
    if (bytes.size() < 8 || get_u32_at(p) != TREE_DATA_MAGIC)
        return fail(TreeDataStatus::bad_magic);
    // Everything is read before anything is added: damaged data changes
    // nothing.
    std::vector<TreeDataRecord> records;
    size_t pos = 4;
    const TreeDataStatus s = tree_data_parse(p, bytes.size(), pos, (flags & TREE_PASTE_NO_DATA) != 0, records);
    if (s != TreeDataStatus::ok)
        return fail(s);
    if (status)
        *status = s;
    TreeControlBranch* pasted = records_add(records, parent);
    if (parent)
        parent->flags |= TREE_BRANCH_UNFURLED;
    // Readable data that adds no branch still counts as success, with out_branch left null.
    if (!pasted)
        return true;
    // Pasting under the selected branch moves the selection to the new one even without the flag.
    // This includes a paste at the top level while nothing is selected, where both pointers are
    // null.
    if (selected == parent || (flags & TREE_PASTE_SELECT))
        branch_select(pasted, 0, TREE_EVENT_PROGRAM);
    if (out_branch)
        *out_branch = pasted;
    return true;
}

bool TreeControl::clipboard_copy(TreeControlBranch* branch, bool cut)
{
    if (!branch)
        return false;
    std::string payload;
    data_write(branch, payload);
    String s;
    // Set by length because the payload contains zero bytes: the count of one alone is 01 00 00
    // 00.
    s.set(payload.data(), int(payload.size()));
    if (!clipboard_set(s, clipboard_format_get(), 0))
        return false;
    // The branch goes only after the clipboard has accepted the copy, so a failed cut loses
    // nothing.
    if (cut)
        branch_delete(branch);
    return true;
}

// Pastes under the selected branch, or at the top level when none is selected.
bool TreeControl::clipboard_paste(uint32_t flags)
{
    String s;
    if (!clipboard_get(s, clipboard_format_get()) || s.length <= 0)
        return false;
    const std::string bytes(s.data, size_t(s.length));
    return data_paste(selected, bytes, flags);
}

// ----- Drags -----

void TreeControl::drag_data_write(TreeControlBranch* branch, TreeDataObject& object) const
{
    // data_write appends, so bytes from an earlier use of the object have to go first.
    object.tree_data.clear();
    data_write(branch, object.tree_data);
    object.has_tree_data = true;
}

// Records the source side of a drag: the branch for the deletion in branch_drag_end, and its path
// for the window hook in drop. The data is written out now, so the drop does not need the branch
// to exist any longer.
bool TreeControl::branch_drag_begin(TreeControlBranch* branch, TreeDataObject& object)
{
    if (drag_mode == 0 || !branch)
        return false;
    hot = nullptr;
    drag_branch = branch;
    dragged_path = path_get(branch, 2);
    drag_data_write(branch, object);
    dragging = true;
    return true;
}

bool TreeControl::branch_drag_end(uint32_t effect_done)
{
    const bool was = dragging;
    // Cleared before the deletion, so whatever branch_delete sets off finds no drag in progress.
    dragging = false;
    // The branch itself, not its path: a path can name another branch by
    // now, and the branch may be gone (drag_branch is cleared then).
    // Drag mode 1 moves, 2 copies: a copy never deletes.
    if (was && (effect_done & 7) == TREE_DROP_MOVE && drag_mode == 1 && drag_branch)
        branch_delete(drag_branch);
    drag_branch = nullptr;
    dragged_path.clear();
    return was;
}

bool TreeControl::branch_drop(TreeControlBranch* target, const TreeDataObject& object, uint32_t effect)
{
    if (!object.has_tree_data)
        return false;
    // These checks matter only when the drag began in this tree. Refused are a drop onto the
    // branch itself, onto something inside it, or onto the parent it already has; for a top-level
    // branch the last case is a drop with no target. If the dragged branch has been deleted
    // meanwhile, its written data can still be pasted.
    if (dragging) {
        TreeControlBranch* dragged = drag_branch;
        const bool refused = !dragged ? false
                             : !target ? dragged->parent == nullptr
                                       : (target == dragged || dragged->contains(target) || dragged->parent == target);
        if (refused) {
            system_sound_play_exclamation();
            return false;
        }
    }
    (void)effect; // a link is taken as a copy; the source deletes after a move
    return data_paste(target, object.tree_data, TREE_PASTE_SELECT);
}

// Runs the whole drag, from picking the branch to deleting it after a move. Once the drag has
// started it returns true whatever the outcome, a cancelled drag included.
bool TreeControl::drag_begin(int x, int y, intptr_t)
{
    WindowBase* w = window_nearest();
    if (drag_mode == 0 || !w || dragging)
        return false;
    TreeControlBranch* branch = branch_at(Point(x, y), true);
    if (!branch)
        return false;
    // The hook runs the window's code, which may destroy this control or replace its contents.
    // Either would leave branch dangling, so both are checked before it is used again.
    const ControlRef self(this);
    const uint64_t serial_before = serial_get();
    if (TreeWindowHooks* hooks = window_hooks(); hooks && hooks->tree_drag_refused(this, branch))
        return false;
    if (!self.alive() || serial_get() != serial_before)
        return false;
    balloon_help_hide();
    TreeDataObject object;
    if (!branch_drag_begin(branch, object))
        return false;
    hot_set_branch(nullptr);
    OleDataObject* data = new OleDataObject;
    // Mode 1 offers only a move and mode 2 only a copy, matching the test in branch_drag_end.
    data->allowed_effects = drag_mode == 2 ? TREE_DROP_COPY : TREE_DROP_MOVE;
    String part;
    part.set(object.tree_data.data(), int(object.tree_data.size()));
    data->part_add(clipboard_format_get(), part);
    if (const HBITMAP image = drag_image_default()) {
        data->bitmap = image;
        data->owns_bitmap = false; // the default image stays with the process
    }
    last_drag_scroll = tick_count();
    window_requests_add(TREE_REQUEST_DRAG_SCROLL);
    const int32_t effect = WindowBase::ole_drag_start(this, data);
    data->release();
    // A tree gone or replaced during the drag is not touched again.
    if (self.alive() && serial_get() == serial_before)
        (void)branch_drag_end(uint32_t(effect));
    return true;
}

// Does more than answer: while the drag hovers, it selects the branch under it when auto_switch is
// on, and otherwise passes the position to mouse_move.
bool TreeControl::drop_accepts(PfDataObject* data)
{
    if (!is_visible_enabled() || !data)
        return false;
    WindowBase* w = window_nearest();
    // The drag's own point: the pointer's position does not follow a drag
    // that holds the pointer.
    Point p;
    const bool dragged_over = w && w->drop_target().description().data;
    const bool inside = w && (dragged_over ? w->drag_position_get(p) : w->cursor_position_get(p));
    TreeControlBranch* b = inside ? branch_at(p, true) : nullptr;
    if (!b && (options & TREE_DROP_ONTO_BRANCH))
        return false;
    const ControlRef self(this);
    if (auto_switch) {
        if (b && b != selected)
            (void)branch_select(b, 1, 0);
    } else if (inside) {
        (void)mouse_move(p.x, p.y, 0);
    }
    // Selecting a branch can run outside code that destroys the control, so no member is touched
    // before this test.
    if (!self.alive())
        return false;
    if (data_object_has_format(data, clipboard_format_get()))
        return true;
    return Control::drop_accepts(data);
}

// Reads the data, settles the effect, lets the user choose from a menu if needed, asks the window,
// and only then pastes through branch_drop. The control and its serial are checked after each step
// that can run other code, because target is a bare pointer into the tree.
bool TreeControl::drop(const DropDescription& drop)
{
    String bytes;
    if (!drop.data || !data_object_get(drop.data, clipboard_format_get(), bytes) || bytes.length <= 0)
        return false;
    TreeDataObject object;
    object.has_tree_data = true;
    object.tree_data.assign(bytes.data, size_t(bytes.length));
    TreeControlBranch* target = branch_at(drop.point, true);
    // Stands in when the caller gives no effect, so the code below can read and write through the
    // pointer without testing it.
    uint32_t spare = TREE_DROP_COPY;
    uint32_t* effect = drop.effect ? drop.effect : &spare;
    // A link is taken as a copy.
    if ((*effect & 7) == TREE_DROP_LINK)
        *effect = (*effect & ~uint32_t(7)) | TREE_DROP_COPY;
    const ControlRef self(this);
    const uint64_t serial_before = serial_get();
    if (drop.button == 1) {
        WindowBase* w = window_nearest();
        if (!w)
            return false;
        if (w->drop_choice_menu(effect, drop.point.x, drop.point.y)) {
            // Cancelled: nothing was pasted, so the source must not delete
            // what it dragged either.
            *effect = (*effect & ~uint32_t(7));
            return true;
        }
        if (!self.alive() || serial_get() != serial_before)
            return false;
        target = branch_at(drop.point, true); // the menu may have changed the tree
    }
    std::u16string name;
    if (dragging) {
        // Keeps the last part of the path. Dragging Old\Note onto Box\In gives the hook the new
        // path Box\In\Note. For a drag from elsewhere the name is empty and the path ends in the
        // backslash.
        const size_t cut = dragged_path.find_last_of(u'\\');
        name = cut == std::u16string::npos ? dragged_path : dragged_path.substr(cut + 1);
    }
    std::u16string new_path = target ? path_get(target, 1) : std::u16string();
    new_path += u"\\" + name;
    if (TreeWindowHooks* hooks = window_hooks();
        hooks && hooks->tree_drop_refused(this, drop, *effect, dragging ? dragged_path : std::u16string(), new_path))
        return false;
    if (!self.alive() || serial_get() != serial_before)
        return false;
    if (!branch_drop(target, object, *effect))
        return false;
    if (TreeWindowHooks* hooks = window_hooks())
        hooks->tree_drop_made(this);
    return true;
}

// ----- Settings -----

bool TreeControl::value_exchange(Serializer& s)
{
    // Without a settings key there is nothing to store the tree under.
    if (settings_key_get().length == 0)
        return false;
    const char* key = control_cstr(settings_key_get());
    if (s.saving) {
        std::string state;
        state_write(state);
        Var v;
        v.set_string_n(state.data(), int(state.size()));
        return s.value(key, v);
    }
    Var v;
    if (!s.value(key, v))
        return false;
    const String& t = v.string_ref();
    // p points into the string of v, so v must stay unchanged until parsing is over.
    const auto* p = reinterpret_cast<const uint8_t*>(t.data ? t.data : "");
    const size_t n = t.length > 0 ? size_t(t.length) : 0;
    last_load_status = TreeDataStatus::ok;
    // The three header words must be present, and the offset must lie past the header but inside
    // the data. Anything else resets the tree and still returns true, because a value was found.
    if (n < 12 || get_u32_at(p) != TREE_DATA_MAGIC || get_u32_at(p + 8) < TREE_STATE_LIST_OFFSET ||
        get_u32_at(p + 8) >= n) {
        last_load_status = TreeDataStatus::bad_magic;
        reset();
        return true;
    }
    alphabetize = (get_u32_at(p + 4) & TREE_BRANCH_ALPHABETIZE) != 0;
    std::vector<TreeDataRecord> records;
    size_t pos = get_u32_at(p + 8);
    // The records before any damage still form a proper tree, as each is complete and follows its
    // parent. That is why this load can keep them, where data_paste rejects the lot.
    const TreeDataStatus st = tree_data_parse(p, n, pos, false, records);
    // What was read before the damage is kept.
    records_add(records, nullptr);
    last_load_status = st;
    if (st != TreeDataStatus::ok)
        message_box("Warning", "A corruption was detected.  The tree may have been cut off.", MESSAGE_BOX_WARNING,
                    window_nearest(), nullptr);
    layout_invalidate();
    return true;
}

namespace {

// Works in both directions: saving writes b, and loading changes b only if the key is found, so a
// missing setting leaves the current value.
void exchange_flag(Serializer& s, const std::string& key, bool& b)
{
    Var v;
    v.set_bool(b ? 1 : 0);
    if (s.value(key.c_str(), v) && !s.saving)
        b = v.as_bool();
}

} // namespace

bool TreeControl::options_exchange(Serializer& s)
{
    if (settings_key_get().length == 0)
        return Control::options_exchange(s);
    const std::string base = control_cstr(settings_key_get());
    exchange_flag(s, base + "Alphabetize", alphabetize);
    if (options & TREE_DRAG_DROP) {
        Var v;
        v.set_int(int32_t(drag_mode));
        if (s.value((base + "DragMode").c_str(), v) && !s.saving) {
            // A stored number outside 0 to 2 is ignored and the present mode stays. Mode 0 turns
            // dragging off, 1 moves and 2 copies.
            const int m = v.as_int();
            if (m >= 0 && m <= 2)
                drag_mode = uint32_t(m);
        }
    }
    // Has to come before the test of collapsable below, which on loading must see the value just
    // read.
    if (options & TREE_COLLAPSABLE_CHOICE)
        exchange_flag(s, base + "Collapsable", collapsable);
    if (collapsable) {
        exchange_flag(s, base + "AutoFurl", auto_furl);
        exchange_flag(s, base + "AutoUnfurl", auto_unfurl);
    }
    if (!auto_switch_fixed) {
        // Exchanged as a yes or no, so auto_switch is 0 or 1 afterwards, whether saving or
        // loading.
        bool on = auto_switch != 0;
        exchange_flag(s, base + "AutoSwitch", on);
        auto_switch = on ? 1 : 0;
    }
    layout_invalidate();
    return Control::options_exchange(s);
}

} // namespace kx
