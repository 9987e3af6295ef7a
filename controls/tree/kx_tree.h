#pragma once
// TreeControl: a hierarchy of named branches on screen.
//
// Every branch has a name; siblings are kept in a table in insertion order,
// keyed by the lower-cased name (the exact name with TREE_CASE_SENSITIVE).
// A branch is addressed by the object or by its path: the names from a main
// branch down, joined by the tree's separator (a backslash by default).
//
// Branch objects are owned by their sibling table. The API hands out plain
// pointers; a caller must not keep one across a rename, a delete or a paste
// other than the pointer the operation returns (rename sets the caller's
// pointer), and nothing inside the tree does: the selection, the hot branch
// and the mouse tracking are cleared or re-pointed by each of them.
//
// Layout is lazy: every change clears the layout-valid option bit, and the
// next paint, hit test or scroll lays the rows out again, visiting every
// branch once. It never runs while the tree is not shown.
//
// Rectangles are inclusive; rows are in content coordinates, which paint
// and hit tests turn into window coordinates through the scroll origin.

#include "controls/base/kx_control.h"
#include "controls/kx_scrollbar.h"
#include "controls/kx_button.h"
#include "draw/kx_margins.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kx {

class DeviceContext;
class Editbox;
class Icon;
class Menu;
class PrintJob;
class TreeControl;
class TreeRenameEditbox;
class TreeControlBranch;

// --- Branch flags ---
constexpr uint32_t TREE_BRANCH_FIXED = 0x80;
constexpr uint32_t TREE_BRANCH_FILTERABLE = 0x1000;
constexpr uint32_t TREE_BRANCH_ENCRYPTED_NAME = 0x2000;
constexpr uint32_t TREE_BRANCH_CHILDLESS = 0x10000;
constexpr uint32_t TREE_BRANCH_UNFURLED = 0x20000;
constexpr uint32_t TREE_BRANCH_SHOWN = 0x40000;
constexpr uint32_t TREE_BRANCH_ALPHABETIZE = 0x80000;
constexpr uint32_t TREE_BRANCH_WIDE_NAME = 0x40000000;

// --- Tree options ---
constexpr uint32_t TREE_ALL_FURLERS = 0x1;
constexpr uint32_t TREE_INSERT_MAIN = 0x2;
constexpr uint32_t TREE_INSERT_CHILD = 0x4;
constexpr uint32_t TREE_RENAME_MAIN = 0x8;
constexpr uint32_t TREE_RENAME_OTHER = 0x10;
constexpr uint32_t TREE_DELETE_MAIN = 0x20;
constexpr uint32_t TREE_DELETE_OTHER = 0x40;
constexpr uint32_t TREE_NO_BRANCH_OPTIONS = 0x100;
constexpr uint32_t TREE_CLICK_KEEPS_FOCUS = 0x200;
constexpr uint32_t TREE_DOUBLE_CLICK_NO_TOGGLE = 0x400;
constexpr uint32_t TREE_LAYOUT_VALID = 0x800;
constexpr uint32_t TREE_ENCRYPT_NAMES = 0x2000;
constexpr uint32_t TREE_SLOW_CLICK_RENAME = 0x4000;
constexpr uint32_t TREE_DROP_ONTO_BRANCH = 0x8000;
constexpr uint32_t TREE_CASE_SENSITIVE = 0x100000;
constexpr uint32_t TREE_CLIPBOARD = 0x200000;
constexpr uint32_t TREE_MOVE_MAIN = 0x400000;
constexpr uint32_t TREE_MOVE_OTHER = 0x800000;
constexpr uint32_t TREE_PRINT = 0x2000000;
constexpr uint32_t TREE_DRAG_DROP = 0x4000000;
constexpr uint32_t TREE_COLLAPSABLE_CHOICE = 0x8000000;
constexpr uint32_t TREE_NO_CTRL_A = 0x10000000;
constexpr uint32_t TREE_TOOLS_FLAT = 0x20000000;
constexpr uint32_t TREE_SCROLLBARS_ALWAYS = 0x80000000u;

// --- Add flags ---
constexpr uint32_t TREE_ADD_NUMBER = 0x1;
constexpr uint32_t TREE_ADD_PATH = 0x2;
constexpr uint32_t TREE_ADD_FROM_MAIN = 0x4;
constexpr uint32_t TREE_ADD_NEW_ONLY = 0x8;
constexpr uint32_t TREE_ADD_UNFURLED = 0x10;
constexpr uint32_t TREE_ADD_FIRST = 0x20;
constexpr uint32_t TREE_ADD_ANNOUNCE = 0x40;
// branch_find_w: start at the selected branch.
constexpr uint32_t TREE_FIND_FROM_SELECTION = 0x400;

// layout_update: do not scroll to the selection.
constexpr uint32_t TREE_LAYOUT_NO_SCROLL = 0x200000;

// scroll_to_branch flags.
constexpr uint32_t TREE_SCROLL_KEEP_H = 0x1;
constexpr uint32_t TREE_SCROLL_KEEP_V = 0x2;
constexpr uint32_t TREE_SCROLL_NO_REPAINT = 0x4;

// Fade states and the window requests of the fade.
constexpr uint32_t TREE_FADE_HIDDEN = 0;
constexpr uint32_t TREE_FADE_SHOWN = 1;
constexpr uint32_t TREE_FADE_IN = 2;
constexpr uint32_t TREE_FADE_OUT = 3;
constexpr uint32_t TREE_FADE_IN_MS = 250;
constexpr uint32_t TREE_FADE_OUT_MS = 750;
constexpr uint32_t TREE_REQUEST_FADE = 8;
constexpr uint32_t TREE_REQUEST_MOUSE_WATCH = 16;

// Selection event codes.
constexpr int TREE_EVENT_PROGRAM = 0;
constexpr int TREE_EVENT_TYPE_AHEAD = 1;
constexpr int TREE_EVENT_MOUSE = 2;
constexpr int TREE_EVENT_DOUBLE_CLICK = 3;
constexpr int TREE_EVENT_CLEARED = 4;
constexpr int TREE_EVENT_COPY = 5;
constexpr int TREE_EVENT_RENAME = 6;
constexpr int TREE_EVENT_RENAMED = 7;
constexpr int TREE_EVENT_INSERTED = 8;
constexpr int TREE_EVENT_PARENT = 9; // "Go to parent branch"

// --- Options 2 ---
constexpr uint32_t TREE2_NO_CTRL_S = 0x1;        // Ctrl+S opens no statistics (and no "\tCtrl+S")
constexpr uint32_t TREE2_STATISTICS_TOP = 0x2;   // "Statistics" is a top entry, not a tree tool

// --- The context menu's commands ---
constexpr int32_t TREE_COMMAND_RENAME_END = 11080;
constexpr int32_t TREE_COMMAND_PARENT = 11110;
constexpr int32_t TREE_COMMAND_DELETE = 11153;
constexpr int32_t TREE_COMMAND_INSERT_CHILD = 11165;
constexpr int32_t TREE_COMMAND_INSERT_MAIN = 11167;
constexpr int32_t TREE_COMMAND_COLLAPSE_ALL = 11187;
constexpr int32_t TREE_COMMAND_EXPAND_ALL = 11189;
constexpr int32_t TREE_COMMAND_MOVE_UP = 11190;
constexpr int32_t TREE_COMMAND_MOVE_DOWN = 11192;
constexpr int32_t TREE_COMMAND_RENAME = 11193;
constexpr int32_t TREE_COMMAND_PASTE_EMPTY = 11194;
constexpr int32_t TREE_COMMAND_NETWORK = 11235;
constexpr int32_t TREE_COMMAND_ALPHABETIZE = 11245;
constexpr int32_t TREE_COMMAND_ALPHABETIZE_MAIN = 11255;
constexpr int32_t TREE_COMMAND_COLLAPSABLE = 11273;
constexpr int32_t TREE_COMMAND_BRANCH_HELP = 11301;
constexpr int32_t TREE_COMMAND_STATISTICS = 11308;
constexpr int32_t TREE_COMMAND_PRINT = 11309;
constexpr int32_t TREE_COMMAND_INSERT_SIBLING = 11352;
constexpr int32_t TREE_COMMAND_COLLAPSE_CHILDREN = 11396;
constexpr int32_t TREE_COMMAND_EXPAND_CHILDREN = 11397;
constexpr int32_t TREE_COMMAND_COPY_NAME = 11404;
constexpr int32_t TREE_COMMAND_TOGGLE = 11405;
constexpr int32_t TREE_COMMAND_COPY = 11429;
constexpr int32_t TREE_COMMAND_CUT = 11430;
constexpr int32_t TREE_COMMAND_PASTE = 11431;
constexpr int32_t TREE_COMMAND_AUTO_COLLAPSE = 11432;
constexpr int32_t TREE_COMMAND_AUTO_EXPAND = 11433;
constexpr int32_t TREE_COMMAND_AUTO_SWITCH = 11434;
constexpr int32_t TREE_COMMAND_DRAG_MODE = 11435;
constexpr int32_t TREE_COMMAND_TREE_OPTIONS = 11455;

// Enable rules of a feature button (0: left as it is).
constexpr uint32_t TREE_BUTTON_NEEDS_FOCUS = 1;
constexpr uint32_t TREE_BUTTON_NEEDS_BRANCHES = 2;
constexpr uint32_t TREE_BUTTON_NEEDS_SELECTION = 4;

// --- Select flags ---
constexpr uint32_t TREE_SELECT_UNFURL = 0x1;          // also unfurl the branch
constexpr uint32_t TREE_SELECT_NAV_WRAP = 0x2;        // navigation: past the first/last sibling to the parent
constexpr uint32_t TREE_SELECT_NOT_PARENT = 0x4;      // refuse the parent of the selection
constexpr uint32_t TREE_SELECT_PATH_CLEAR = 0x20;     // by path: a missing branch clears the selection
constexpr uint32_t TREE_SELECT_QUIET = 0x40;          // no before and after events
constexpr uint32_t TREE_SELECT_PATH_ANNOUNCE = 0x200; // by path: announce the steps on the way
constexpr uint32_t TREE_SELECT_FROM_SELECTION = 0x400;
constexpr uint32_t TREE_SELECT_PATH_UNFURL = 0x800;
constexpr uint32_t TREE_SELECT_SCROLL_LEFT = 0x1000;
constexpr uint32_t TREE_SELECT_SAME_OK = 0x2000;      // the branch already selected is a success
constexpr uint32_t TREE_SELECT_FIND_FIRST = 0x4000;   // by path: find, then select once
constexpr uint32_t TREE_SELECT_MIDDLE = 0x100000;
constexpr uint32_t TREE_SELECT_NO_SCROLL = 0x200000;

// --- Navigation codes ---
enum TreeNav : int {
    TREE_NAV_FIRST_ROW = 0,
    TREE_NAV_FIRST_SIBLING = 1,
    TREE_NAV_PAGE_UP = 2,
    TREE_NAV_MAIN_BRANCH = 3,
    TREE_NAV_PARENT = 4,
    TREE_NAV_PREVIOUS_ROW = 5,
    TREE_NAV_NEXT_ROW = 6,
    TREE_NAV_INTO = 7,
    TREE_NAV_PAGE_DOWN = 8,
    TREE_NAV_LAST_SIBLING = 9,
    TREE_NAV_LAST_ROW = 10,
    TREE_NAV_PREVIOUS_SIBLING = 11,
    TREE_NAV_NEXT_SIBLING = 12,
};

// The tree's own window requests besides the fade's.
constexpr uint32_t TREE_REQUEST_RENAME = 1;      // a slow click waits to rename
constexpr uint32_t TREE_REQUEST_HOVER = 2;       // the hot row's marching dots
constexpr uint32_t TREE_REQUEST_DRAG_SCROLL = 4; // scrolling while dragging
// A click held still this long on the selected branch renames it.
constexpr uint32_t TREE_SLOW_CLICK_MS = 1500;
constexpr uint32_t TREE_HOVER_STEP_MS = 150;
constexpr uint32_t TREE_DRAG_SCROLL_MS = 250;

// Rename flags.
constexpr uint32_t TREE_RENAME_REMOVE_IF_CANCELLED = 0x1;
constexpr uint32_t TREE_RENAME_ANNOUNCE = 0x2;

// What a tree asks and tells the window it is on. A window class that
// wants to hear inherits this beside its base; every question answers
// "no refusal" and every notice does nothing by default.
// What the controls that own a tree hear of its selection, nearest owner
// first, before the window. Only selections (by program, typing, mouse,
// or clearing) are told.
class TreeOwnerHooks {
public:
    virtual ~TreeOwnerHooks() = default;
    // The selection is about to become next (none when it is cleared):
    // false refuses.
    virtual bool tree_selection_changing(TreeControl*, int /*code*/, TreeControlBranch* /*next*/, uint32_t /*flags*/)
    {
        return true;
    }
    // The selection changed; old is the one before.
    virtual void tree_selection_changed(TreeControl*, int /*code*/, TreeControlBranch* /*old*/, uint32_t /*flags*/) {}
    // The context menu being built: entries for the selected branch.
    virtual void tree_menu_entries_add(TreeControl*, Menu&, TreeControlBranch* /*selected*/) {}
};

class TreeWindowHooks {
public:
    virtual ~TreeWindowHooks() = default;
    // Before a selection: true refuses; the flags may be changed.
    virtual bool tree_selection_refused(TreeControl*, TreeControlBranch*, uint32_t& /*flags*/) { return false; }
    // The "before" event of a selection (and of copy and rename): true
    // refuses where the tree consults it.
    virtual bool tree_event_before(TreeControl*, int /*code*/, TreeControlBranch*, uint32_t /*flags*/)
    {
        return false;
    }
    // The "after" event: the branch now selected (or acted on) and the one
    // before; true when the window handled it.
    virtual bool tree_event_after(TreeControl*, int /*code*/, TreeControlBranch* /*branch*/,
                                  TreeControlBranch* /*old*/, uint32_t /*flags*/)
    {
        return false;
    }
    virtual void tree_rename_opened(TreeControl*, Editbox*) {}
    // The new name is about to be taken: true refuses (the field stays).
    virtual bool tree_rename_refused(TreeControl*, TreeControlBranch*, const std::u16string&) { return false; }
    virtual void tree_renamed(TreeControl*, TreeControlBranch*, const std::u16string& /*old_name*/) {}
    virtual void tree_branch_inserted(TreeControl*, TreeControlBranch*) {}
    virtual void tree_branch_named(TreeControl*, TreeControlBranch*) {}
    // A branch is about to be dragged out: true refuses the drag.
    virtual bool tree_drag_refused(TreeControl*, TreeControlBranch*) { return false; }
    // Tree data is about to be dropped (the drop, its effect, the dragged
    // path with two leading separators, empty for data from elsewhere, and
    // the new path): true refuses the drop.
    virtual bool tree_drop_refused(TreeControl*, const DropDescription&, uint32_t /*effect*/,
                                   const std::u16string& /*dragged_path*/, const std::u16string& /*new_path*/)
    {
        return false;
    }
    // A drop was pasted into the tree.
    virtual void tree_drop_made(TreeControl*) {}

    // The context menu, in the order the tree asks. True
    // from take-over: the tree adds nothing to the menu.
    virtual bool tree_menu_take_over(TreeControl*, Menu&) { return false; }
    // Entries for the selected branch, after the tree's and its owners'.
    virtual void tree_menu_entries_add(TreeControl*, Menu&, TreeControlBranch* /*selected*/) {}
    // The four submenus: "Branch options", "Branch tools", "Tree options"
    // and "Tree tools" (or the menu itself when the tree tools go there).
    virtual void tree_branch_options_extend(TreeControl*, Menu&) {}
    virtual void tree_branch_tools_extend(TreeControl*, Menu&) {}
    virtual void tree_options_extend(TreeControl*, Menu&) {}
    virtual void tree_tools_extend(TreeControl*, Menu&) {}
    // After the tree built its part: false clears the hot branch and lets
    // the owners and the control base add theirs.
    virtual bool tree_menu_after(TreeControl*, Menu&) { return false; }
    // The tree is about to lay itself out for the printer.
    virtual void tree_print_prepare(TreeControl*) {}
};

// The statistics record (slot 228): -1 visible branches for a tree that
// is not collapsable; depth is the number of levels.
struct TreeStatistics {
    int32_t branches = 0;
    int32_t visible = -1;
    int32_t childless = 0;
    int32_t depth = 0;
    int32_t children = 0;
    int32_t descendants = 0;
};

// A button placed on a tree, enabled by its rule.
struct TreeFeatureButton {
    uint32_t rule = 0;
    ButtonControl button;
};

// The metrics a layout derives from the text height (pixels).
struct TreeMetrics {
    int text_height = 0;
    int level_width = 0;
    int line_width = 0;
    int furler_size = 0;
    int furler_margin = 0;
    int icon_gap = 0;
};
// Pure: the metrics for a text height, collapsable or not, with the icon
// gap factor.
TreeMetrics tree_metrics_compute(int text_height, bool collapsable, double icon_gap_factor = 0.125);

// Sanitising a name: characters below 32, and 8-bit characters listed in
// illegal, become spaces.
std::u16string tree_name_sanitise(const std::u16string& name, const std::string& illegal);

// 8-bit text (code page 1252) and UTF-16; "?" for what does not convert.
std::u16string tree_text_wide(const char* text);
std::string tree_text_narrow(const std::u16string& text);

// A branch name for stored data: through the configuration cipher, so a
// name marked encrypted is never written in the clear. False (the text
// emptied) when there is no configuration key.
bool tree_name_encrypt(const std::u16string& name, std::string& out);
bool tree_name_decrypt(const std::string& stored, std::u16string& out);

// ----- Tree data (kx_tree_data.cpp) -----
// One byte format carries branches with their offspring: on the clipboard,
// in drag data and as a tree's saved state. Every integer is a u32 in
// little-endian order, whatever the build; a string is a u32 byte count and
// the bytes. A record: flags, name, data, child count, the children.
constexpr uint32_t TREE_DATA_MAGIC = 0x4F9BC281u;
constexpr uint32_t TREE_STATE_LIST_OFFSET = 12;
// The reader's limits: branches in one list, nesting depth, and what a
// whole payload may hold, so data from another program cannot exhaust
// the stack or the memory.
constexpr uint32_t TREE_DATA_MAX_LIST = 100000;
constexpr int TREE_DATA_MAX_DEPTH = 256;
constexpr uint32_t TREE_DATA_MAX_BRANCHES = 1000000;
constexpr size_t TREE_DATA_MAX_BYTES = size_t(256) << 20;
// Paste flags.
constexpr uint32_t TREE_PASTE_NO_DATA = 0x80;   // "Paste empty branch structure"
constexpr uint32_t TREE_PASTE_SELECT = 0x100;   // select the pasted branch wherever it is

enum class TreeDataStatus {
    ok,
    truncated,     // the bytes ended inside a field
    list_too_long, // a list of more than TREE_DATA_MAX_LIST branches
    data_too_long, // a data length not smaller than the bytes left
    too_deep,      // nesting beyond TREE_DATA_MAX_DEPTH
    over_budget,   // more branches or bytes than a payload may hold
    bad_magic,     // shorter than 8 bytes or not tree data
    bad_name,      // a UTF-16 name of odd length, or one that does not decrypt
};
const char* tree_data_status_text(TreeDataStatus s);

// One record as read, in reading order; parent is the index of the record
// it lies under, -1 for the list read.
struct TreeDataRecord {
    uint32_t flags = 0;
    std::u16string name;
    std::string data;
    int parent = -1;
};
// Reads a record list (its count first) from bytes[pos..size), without
// recursion. The records read whole before a refusal stay in out; pos
// ends after the last byte read. With skip_data the data bytes are
// passed over.
TreeDataStatus tree_data_parse(const uint8_t* bytes, size_t size, size_t& pos, bool skip_data,
                               std::vector<TreeDataRecord>& out);

// A drag's data as the tree sees it while the framework's drag and drop
// service is not there: the payload in the tree's format, if any.
struct TreeDataObject {
    bool has_tree_data = false;
    std::string tree_data;
};
constexpr uint32_t TREE_DROP_COPY = 1;
constexpr uint32_t TREE_DROP_MOVE = 2;
constexpr uint32_t TREE_DROP_LINK = 4;

class TreeControlBranch;

// The siblings under one parent: insertion order plus a key index.
class TreeBranchTable {
public:
    int count() const { return int(order.size()); }
    bool empty() const { return order.empty(); }
    TreeControlBranch* at(int i) const { return order[size_t(i)].get(); }
    TreeControlBranch* find(const std::u16string& key) const;
    int index_of(const TreeControlBranch* b) const;
    // Inserted at position (clamped to 0..count).
    TreeControlBranch* insert(const std::u16string& key, int position);
    // Re-keys keeping the place; false when the new key is taken.
    bool rekey(TreeControlBranch* b, const std::u16string& new_key);
    // Frees the branch with its offspring.
    bool remove(TreeControlBranch* b);
    void swap(int i, int j);
    void clear();

    // Numbering a taken name tries the numbers after its own in turn. For
    // each name and starting number this keeps the number the last such
    // search took, every one before it being taken, so that adding many
    // siblings of one name (a pasted payload) does not try them all again
    // each time. Any removal or rename forgets it, as a number may be free.
    std::unordered_map<std::u16string, int> numbered;

private:
    std::vector<std::unique_ptr<TreeControlBranch>> order;
    std::unordered_map<std::u16string, TreeControlBranch*> index;
};

class TreeControlBranch {
public:
    TreeControlBranch() = default;
    // Frees the offspring without recursion, whatever their depth.
    ~TreeControlBranch();
    TreeControlBranch(const TreeControlBranch&) = delete;
    TreeControlBranch& operator=(const TreeControlBranch&) = delete;

    std::string data;
    int32_t owner_a = 0;
    int32_t owner_b = INT32_MIN;
    int32_t owner_c = 0;
    Margins owner_margins{1.0, 1.0, 1.0, 1.0};
    uint32_t flags = 0;
    double size_factor = 1.0;
    std::u16string name;
    std::string label_suffix;  // code page 1252
    std::string help_topic;
    Icon* icon = nullptr;      // borrowed
    float icon_scale = 1.0f;
    uint32_t colour = 0xFFFFFFFFu;
    uint32_t font_style = 0;
    uint32_t reserved = 1;
    double space_above = 0.0;
    int32_t row_height = 0;
    int32_t text_height = 0;
    int32_t depth = 0;
    int32_t offspring_height = 0;
    int32_t space_above_px = 0;
    Rect row_rect{-1, -1, -1, -1};
    Rect label_rect{-1, -1, -1, -1};
    TreeControlBranch* next_visible = nullptr;
    TreeControlBranch* next = nullptr;
    TreeControlBranch* next_sibling = nullptr;
    TreeControlBranch* parent = nullptr;
    TreeControlBranch* previous_visible = nullptr;
    TreeControlBranch* previous = nullptr;
    TreeControlBranch* previous_sibling = nullptr;

    // Made on first use, so never absent when read.
    TreeBranchTable& children_get();
    bool has_children() const { return children && !children->empty(); }
    int child_count() const { return children ? children->count() : 0; }
    const TreeBranchTable* children_peek() const { return children.get(); }

    bool is_unfurled() const { return (flags & TREE_BRANCH_UNFURLED) != 0; }
    bool is_shown() const { return (flags & TREE_BRANCH_SHOWN) != 0; }
    // The main branch above (itself for a main branch).
    TreeControlBranch* root_get();
    // Whether other lies in this branch's offspring (never itself).
    bool contains(const TreeControlBranch* other) const;
    // Names from the main branch down joined by backslashes, whatever the
    // tree's separator.
    std::u16string path_build_w() const;
    std::string path_build() const;
    TreeControlBranch* child_find_key(const char* key);
    // An icon with no image is stored as none: false.
    bool icon_set(Icon* i);
    // Name and suffix, as UTF-16.
    std::u16string label_get() const;
    int descendants_count() const;

private:
    friend class TreeControl;
    std::unique_ptr<TreeBranchTable> children;
};

// A label tip: the whole text of a label the tree cuts off.
struct TreeLabelTip {
    std::u16string text;
    Rect rect;          // window coordinates, over the label
    int height = 0;     // the label's height for a tall icon, else 0
};

class TreeControl : public Control, public ControlCaption {
public:
    TreeControl();
    ~TreeControl() override;
    TreeControl(const TreeControl&) = delete;
    TreeControl& operator=(const TreeControl&) = delete;

    // ----- The store (kx_tree_store.cpp) -----
    TreeControlBranch* branch_add_w(const char16_t* path, TreeControlBranch* parent, uint32_t add_flags,
                                    TreeControlBranch* after = nullptr);
    TreeControlBranch* branch_add(const char* path, TreeControlBranch* parent, uint32_t add_flags);
    TreeControlBranch* branch_add_missing(TreeControlBranch* parent, const char* name);
    TreeControlBranch* branch_find_w(const char16_t* path, uint32_t flags = 0);
    TreeControlBranch* branch_find(const char* path);
    TreeControlBranch* child_find(const char* name, TreeControlBranch* branch);
    // The caller's pointer is set to the renamed branch.
    bool branch_rename(TreeControlBranch*& branch, const char16_t* new_name);
    bool branch_rename(TreeControlBranch*& branch, const char* new_name);
    bool branch_delete(TreeControlBranch* branch);
    bool branch_delete_by_path(const char16_t* path);
    void branch_children_clear(TreeControlBranch* branch);
    // Mode 0 no leading separator, 1 one, 2 two.
    std::u16string path_get(const TreeControlBranch* branch, int mode) const;
    std::u16string selection_path_get() const { return path_get(selected, 0); }
    std::string selection_path_get(int mode) const;
    bool branch_text_set(TreeControlBranch* branch, const char* suffix);
    bool branch_help_set_by_path(const char* path, const char* topic);
    bool branch_may_move(const TreeControlBranch* b) const;
    bool branch_may_move_up(const TreeControlBranch* b) const;
    bool branch_may_move_down(const TreeControlBranch* b) const;
    bool branch_may_rename(const TreeControlBranch* b) const;
    bool branch_may_delete(const TreeControlBranch* b) const;
    bool branch_may_insert_under(const TreeControlBranch* b) const;
    bool branch_move_up(TreeControlBranch* b);
    bool branch_move_down(TreeControlBranch* b);
    void alphabetize_toggle(TreeControlBranch* b);
    // The table holding the branch (the main branches for none or a main
    // branch).
    TreeBranchTable& siblings_of(TreeControlBranch* parent);
    std::u16string key_of(const std::u16string& name) const;
    // Sanitised, and the separator made a space.
    std::u16string name_clean(const std::u16string& name) const;
    TreeControlBranch* selection_root_get() { return selected ? selected->root_get() : nullptr; }
    TreeControlBranch* first_shown_child(TreeControlBranch* b) const;
    TreeControlBranch* last_shown_child(TreeControlBranch* b) const;
    // -1 when b follows a in the visible list, 1 otherwise, 0 same/missing.
    int visible_order(const TreeControlBranch* a, const TreeControlBranch* b) const;

    // ----- Selection, navigation and furling (kx_tree_select.cpp) -----
    // False while a selection of any tree runs: one guard for all trees.
    bool branch_select(TreeControlBranch* b, uint32_t select_flags, int event_code);
    bool selection_clear();
    bool path_select_w(const char16_t* path, uint32_t flags);
    bool path_select(const char* path, uint32_t flags);
    bool main_branch_select(const char16_t* name);
    bool skin_branch_select() { return main_branch_select(u"Skin"); }
    TreeControlBranch* nav_target(int code, uint32_t flags);
    bool nav_select(int code, uint32_t select_flags, int event_code);
    bool type_ahead(char16_t c);
    bool branch_furl_toggle(TreeControlBranch* b);
    // Told before a branch is opened or closed, before the tree looks for
    // children: a derived tree may fill the branch here (a folder listed on
    // its first opening), so that a branch still empty can open.
    virtual void branch_toggle_before(TreeControlBranch*) {}
    bool branch_reveal(TreeControlBranch* b);
    bool branch_furl_if_unfurled(TreeControlBranch* b);
    bool all_furl_set(bool furl);
    bool branch_offspring_furl_set(bool furl, TreeControlBranch* b);
    TreeControlBranch* selected_get() const { return selected; }
    TreeControlBranch* hot_get() const { return hot; }
    void hot_set_branch(TreeControlBranch* b);
    // Whether some tree's selection is running now.
    static bool selection_running();

    // ----- Keyboard and mouse (kx_tree_input.cpp) -----
    bool key_down(uint32_t key, uint32_t modifiers) override;
    // The tree's points less those of its shown scrollbars, which come
    // after it among the window's controls and answer for their own.
    bool hit_test(int x, int y) override;
    bool mouse_down(int x, int y, uint32_t flags) override;
    bool click(int x, int y, uint32_t flags) override;
    bool double_click(int x, int y, uint32_t flags) override;
    bool right_down(int x, int y, uint32_t flags) override;
    bool subcontrol_key(Control* from, uint32_t key, uint32_t modifiers) override;
    void focus_changed(bool gained) override;
    void subcontrols_hidden_set(bool hide) override;
    // The slow click waiting to rename, if any.
    bool slow_click_pending() const { return slow_click != nullptr; }

    // ----- Renaming in place, inserting, deleting (kx_tree_rename.cpp) -----
    bool rename_begin(TreeControlBranch* b, uint32_t flags);
    bool rename_begin_selection();
    bool rename_end(bool cancel);
    bool renaming() const { return rename_editor != nullptr; }
    Editbox* rename_editor_get() const;
    TreeControlBranch* branch_insert(TreeControlBranch* parent, TreeControlBranch* after, uint32_t add_flags);
    bool child_insert();
    bool main_insert();
    bool sibling_insert();
    bool selection_delete();
    bool selection_delete_ask();
    // The window's hooks, when it has them.
    TreeWindowHooks* window_hooks() const;

    // ----- Layout, scrolling and hit tests (kx_tree_layout.cpp) -----
    bool layout_update(DeviceContext* dc, uint32_t flags);
    // Lays out when stale, on the window's DC or the measuring one.
    bool layout_ensure();
    void layout_invalidate() override;
    bool layout_valid() const { return (options & TREE_LAYOUT_VALID) != 0; }
    bool scroll_h_set(int x);
    bool scroll_v_set(int y);
    int scroll_h_max() const;
    int scroll_v_max() const;
    void scroll_reset();
    void scroll_v_to_end();
    bool scroll_to_branch(TreeControlBranch* b, int vertical_mode, uint32_t flags);
    bool scroll_to_selection(int vertical_mode, uint32_t flags) { return scroll_to_branch(selected, vertical_mode, flags); }
    void scroll_v_show_span(int top, int height);
    void branch_scroll_into_view(TreeControlBranch* b);
    void selection_scroll_into_view() { branch_scroll_into_view(selected); }
    void selection_scroll_by_flags(uint32_t select_flags);
    TreeControlBranch* branch_at(Point p, bool exact, bool* on_furler = nullptr);
    TreeControlBranch* ancestor_at(Point p);
    Rect branch_rect_get(TreeControlBranch* b);
    Rect label_rect_get(TreeControlBranch* b);
    int preferred_width();
    // The area rows are shown in (window coordinates, scrollbars taken off).
    Rect view_rect_get() const { return view; }
    Point origin_get() const;
    TreeControlBranch* first_visible_row() const;
    TreeControlBranch* last_visible_row() const;
    bool branch_fully_visible(const TreeControlBranch* b) const;

    // ----- Painting, fade and tips (kx_tree_paint.cpp) -----
    void paint(DeviceContext& dc) override;
    // Paints the rows into dc with content point (0, 0) at origin, only
    // rows meeting the band [band_top, band_bottom] (device y).
    void branches_paint(DeviceContext& dc, Point origin, int band_top, int band_bottom);
    void linkage_fade_mode_set(uint32_t mode);
    bool fade_possible() const;
    // The factor at now, and the colour drawn for it.
    double fade_factor_now();
    void mouse_enter(int x, int y, uint32_t flags) override;
    void mouse_leave() override;
    void timer_tick() override;
    // The tip for a cut-off label under the point (window coordinates).
    bool label_tip_get(Point p, TreeLabelTip& out);
    bool balloon_tip_hook(BalloonTip& tip) override;
    bool linkage_lines_on() const;

    // ----- Control overrides -----
    bool is_default() override { return main.empty(); }
    int min_height_get(int width) override;
    void shown_changing(bool showing) override;
    void shown_changed(bool shown) override;
    void relayout(uint32_t flags) override;
    void scrollbar_changed(Control* bar, int value) override;
    bool mouse_wheel_own(int x, int y, double notches) override;
    bool right_click_own(int x, int y, uint32_t flags) override;
    bool mouse_move(int x, int y, uint32_t flags) override;
    void window_attached() override;
    void clear() override { reset(); }
    void reset();
    bool text_color_get(Color& out) override;
    // Hooks of a tree's owner class: refuse a delete, hear of one (with the
    // branch's former path in mode 1).
    virtual bool branch_delete_refused(TreeControlBranch*) { return false; }
    virtual void branch_deleted(const std::u16string&) {}
    int background_element_get() override;

    // ----- The context menu and its commands (kx_tree_menu.cpp) -----
    // Slot 67: the tree's entries, in the menu's order; false with
    // nothing added while disabled, renaming or off a window.
    bool context_menu_build(Menu& menu, uint32_t source, Point at) override;
    // Slot 68: the tree's commands; others go to the control base.
    bool menu_command(int id) override;
    // A derived tree's own entries for the selected branch (before the
    // owners' and the window's).
    virtual void branch_menu_entries_add(Menu&, TreeControlBranch* /*selected*/) {}
    // The selection's help topic (else the control's own) through the
    // window's help file; false without a topic.
    bool branch_help_show();
    // The selection's name on the clipboard as UTF-16 text.
    bool branch_name_copy();

    // ----- Statistics, diagnostics, printing, feature buttons (kx_tree_tools.cpp) -----
    // Slot 229: collects, writes and shows the report ("Tree Statistics").
    bool statistics_show();
    // Slot 228.
    virtual void statistics_collect(TreeStatistics& record);
    // The report's text (UTF-16, CR LF lines), hooks 226 and 227 around
    // the tree's lines.
    void statistics_text(const TreeStatistics& record, std::u16string& text);
    // Slot 230: the message window showing the text.
    virtual void statistics_window(const std::u16string& text);
    // Hooks 225 (before collecting), 226 (text before the lines) and 227
    // (text after them); nothing in the tree.
    virtual void statistics_collect_before(TreeStatistics&) {}
    virtual void statistics_text_before(const TreeStatistics&, std::u16string&) {}
    virtual void statistics_text_after(const TreeStatistics&, std::u16string&) {}
    // Slot 69: the tree's lines of the control diagnostics (8-bit, CR LF).
    void diagnostic_text_append(String& out) override;
    // The Ctrl+Alt+G report's lines of the focused control: slot 69's.
    void diagnostics_lines_add(String& report) override;
    // "Print tree": the text-printing window titled "Print Tree", the
    // preview when chosen, then every page. False when nothing printed.
    bool print();
    // Prints the job's range of pages of the visible rows (or draws them
    // into the job's preview context), the job's page count set; the tree
    // on screen is left as it was.
    bool pages_print(PrintJob& job);
    // The "Network" button (command 11235, to the window).
    ButtonControl* network_button_add();
    // A button on the tree with its enable rule (TREE_BUTTON_*).
    ButtonControl* feature_button_add(uint32_t rule, const char* text, int32_t command);
    void feature_buttons_enable();
    // Removes the first feature button; false without one.
    bool feature_button_remove_first();
    // The inner rectangle less the feature buttons' strip, which they are
    // arranged in.
    void layout() override;
    std::vector<std::unique_ptr<TreeFeatureButton>> feature_buttons;
    // The font the rows are laid out and painted in: the print font while
    // printing, else the control's.
    const FontDescriptor& tree_font() const { return print_font ? *print_font : font_get(); }
    const FontDescriptor* print_font = nullptr;
    // Menu bytes of the two options that are not bytes themselves.
    uint8_t menu_auto_switch = 0;
    int menu_drag_mode = 1;


    // ----- Tree data, clipboard, drops, saved state (kx_tree_data.cpp) -----
    // Registers the clipboard format on first use.
    uint32_t clipboard_format_get();
    // The payload of one branch with its offspring (magic, 1, the record).
    void data_write(const TreeControlBranch* branch, std::string& out) const;
    // One record with its offspring, without recursion.
    void branch_write(std::string& out, const TreeControlBranch* branch) const;
    // A count and the records of a table in kept order.
    void branch_list_write(std::string& out, const TreeBranchTable& table) const;
    // The saved state: magic, tree flags, list offset 12, the main branches.
    void state_write(std::string& out) const;
    // Adds parsed records under parent (the main branches for none) with
    // the paste add flags; the first branch added at the top level, if any.
    TreeControlBranch* records_add(const std::vector<TreeDataRecord>& records, TreeControlBranch* parent);
    // Pastes a payload under parent. Damaged data is refused whole and the
    // tree stays as it was; the pasted branch is the one added, never one
    // looked up again by name.
    bool data_paste(TreeControlBranch* parent, const std::string& bytes, uint32_t flags,
                    TreeControlBranch** out_branch = nullptr, TreeDataStatus* status = nullptr);
    bool clipboard_copy(TreeControlBranch* branch, bool cut);
    bool clipboard_copy_selection(bool cut) { return clipboard_copy(selected, cut); }
    bool clipboard_paste(uint32_t flags);
    // Drags. No drag starts while there is no drag and drop service; these
    // are the halves a drag runs through. The dragged branch is kept as
    // the branch itself and forgotten when it is deleted.
    void drag_data_write(TreeControlBranch* branch, TreeDataObject& object) const;
    // Begins tracking a drag of branch (the data is written into object).
    bool branch_drag_begin(TreeControlBranch* branch, TreeDataObject& object);
    // After the system drag: a completed move deletes the dragged branch
    // if it still exists. The dragging mark is cleared.
    bool branch_drag_end(uint32_t effect_done);
    TreeControlBranch* drag_branch_get() const { return drag_branch; }
    // A drop of the object onto target (none: among the main branches).
    bool branch_drop(TreeControlBranch* target, const TreeDataObject& object, uint32_t effect);
    // The framework's drag and drop: a press on the selected branch that
    // became a drag drags it out in the tree's format; tree data dragged
    // over a branch is taken (the drop under the point, with the drop
    // choice menu after a secondary-button drag).
    bool drag_begin(int x, int y, intptr_t button) override;
    bool drop_accepts(PfDataObject* data) override;
    bool drop(const DropDescription& drop) override;
    // The state and option settings under the settings key.
    bool value_exchange(Serializer& s) override;
    bool options_exchange(Serializer& s) override;
    // How many records the last state load kept, and how it ended.
    TreeDataStatus last_load_status = TreeDataStatus::ok;
    TreeControlBranch* drag_branch = nullptr;

    // ----- Members -----
    Margins label_padding{0.2, 0.05, 0.25, 0.05};
    Margins content_margins{0.1, 0.1, 0.1, 0.1};
    uint32_t options = 0;
    uint32_t options2 = 0;
    uint32_t rename_flags = 0;
    TreeBranchTable main;
    TreeControlBranch* selected = nullptr;
    TreeControlBranch* hot = nullptr;
    TreeControlBranch* first_visible = nullptr;
    TreeControlBranch* first = nullptr;
    TreeControlBranch* last_visible = nullptr;
    TreeControlBranch* last = nullptr;
    TreeControlBranch* pressed = nullptr;
    TreeControlBranch* first_click = nullptr;
    int32_t visible_count = 0;
    int32_t offset_h = 0;
    int32_t offset_v = 0;
    double row_gap = 0.0;
    std::string illegal_chars;
    Point paint_origin;
    int32_t saved_offset_h = 0;
    char separator = '\\';
    bool alphabetize = false;
    bool auto_furl = false;
    bool auto_unfurl = false;
    uint32_t auto_switch = 0;
    bool auto_switch_fixed = false;
    bool dragging = false;
    bool collapsable = false;
    bool printing = false;
    bool show_icons = true;
    bool rename_guard = false;
    bool hover_highlight = true;
    std::string clipboard_format_name = "Tree Clipboard Format";
    std::u16string dragged_path;
    uint32_t drag_mode = 1;
    uint32_t clipboard_format = 0;
    uint32_t ignored_modifiers = 7;
    double icon_gap_factor = 0.125;
    uint32_t child_insert_position = 0;
    uint32_t sibling_insert_position = 2;
    uint32_t last_drag_scroll = 0;
    uint32_t linkage_fade_mode = 2;
    uint32_t linkage_mode = 1;
    uint32_t paste_add_flags = TREE_ADD_NUMBER;
    float main_branch_gap = 0.0f;
    float new_icon_scale = 1.0f;
    Icon* rename_icon = nullptr;
    // Layout metrics (pixels).
    int32_t m_row_height = 0, m_text_height = 0, m_icon_gap = 0, content_height = 0, branch_count = 0,
            greatest_depth = 0, m_furler_size = 0, m_line_width = 0, m_furler_margin = 0, content_width = 0,
            m_level_width = 0, m_row_gap = 0, m_main_gap = 0;
    Rect m_content_margins, m_label_padding;
    uint32_t text_colour = 0, background_colour = 0xFFFFFF, linkage_colour = 0;
    bool linkage_shown = false;
    uint32_t fade_state = TREE_FADE_SHOWN;
    uint32_t fade_start = 0;
    float fade = 1.0f;
    TreeControlBranch* slow_click = nullptr;
    ScrollbarControl hbar, vbar;
    bool h_needed = false, v_needed = false;
    // How many times a layout ran (for tests of laziness and benches).
    uint64_t layouts_run = 0;
    // The last paint's linkage factor (0..1).
    double painted_factor = 1.0;

private:
    TreeControlBranch* add_one(const std::u16string& name, TreeControlBranch* parent, uint32_t add_flags,
                               TreeControlBranch* after);
    // The children of a table in display order (sorted when the parent,
    // or the tree for the main branches, alphabetizes).
    std::vector<TreeControlBranch*> children_in_order(TreeBranchTable* table, TreeControlBranch* parent) const;
    // Lays out the branches of a table with all their shown offspring,
    // depth first without recursion.
    void layout_siblings(DeviceContext& dc, TreeBranchTable* table, TreeControlBranch* parent, int depth,
                         bool shown);
    // One branch's own row; its offspring are not visited.
    void layout_branch(DeviceContext& dc, TreeControlBranch* b, bool shown);
    void scrollbars_place();
    void bar_place(ScrollbarControl& bar, bool needed, const Rect& r, int content, int view_size, int offset);
    // Paints a branch's row with its shown offspring, depth first without
    // recursion; the height of the rows it covered.
    int paint_branch(DeviceContext& dc, TreeControlBranch* b, int parent_line_x, int band_top, int band_bottom);
    // One branch's own row: linkage to the parent's line, furler, highlight,
    // icon and label; where its own vertical line runs (x, first y).
    void paint_row(DeviceContext& dc, TreeControlBranch* b, int parent_line_x, int band_top, int band_bottom,
                   int& line_x, int& line_top);
    void mouse_tracking_clear() { pressed = first_click = slow_click = nullptr; }
    // The requests of the slow click, the hover and the drag scrolling.
    void input_tick(uint32_t requests);
    // The tree's own keys, after the rename field had its chance.
    bool key_own(uint32_t key, uint32_t modifiers);
    bool event_before(int code, TreeControlBranch* b, uint32_t flags);
    bool event_after(int code, TreeControlBranch* b, TreeControlBranch* old, uint32_t flags);
    void rename_editor_close();
    std::unique_ptr<TreeRenameEditbox> rename_editor;
    // An editor closed from inside its own focus handling is freed later.
    std::unique_ptr<TreeRenameEditbox> rename_retired;
    bool rename_ending = false;
    Point slow_click_point;
    uint32_t slow_click_time = 0;
    uint32_t slow_click_input = 0;
    uint32_t hover_step = 0;
    Rect view;        // inner area less caption, border and scrollbars (window coordinates)
    Rect available;   // before the scrollbars were taken off
    std::vector<TreeControlBranch*> sort_buffer;
};

} // namespace kx
