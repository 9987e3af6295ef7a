// The tree's branch store: sibling tables, adding by name and by path,
// finding, paths, renaming, moving among siblings and deleting.

#include "controls/tree/kx_tree.h"

#include "core/string/kx_string.h"
#include "core/text/kx_char.h"
#include "core/text/kx_codepage.h"
#include "system/config/kx_setting.h"
#include "window/kx_icon.h"

#include <algorithm>

namespace kx {

// ----- Text helpers -----

std::u16string tree_text_wide(const char* text)
{
    // Null and empty text both give an empty string, so callers may pass a null pointer straight
    // through.
    if (!text || !*text)
        return {};
    String w;
    multibyte_to_wide(text, KX_ALL, w, CP_WINDOWS_1252);
    // String counts its length in bytes, so a wide text of five characters has length 10 and
    // yields 5 here.
    return std::u16string(w.data_w() ? w.data_w() : u"", size_t(w.length / 2));
}

std::string tree_text_narrow(const std::u16string& text)
{
    if (text.empty())
        return {};
    String out;
    wide_to_multibyte(text.data(), int(text.size()), out, CP_WINDOWS_1252, "?", 0);
    return std::string(out.data ? out.data : "", size_t(out.length));
}

// Bad characters are replaced in place by spaces, not dropped, so the result keeps the length of
// the name.
std::u16string tree_name_sanitise(const std::u16string& name, const std::string& illegal)
{
    std::u16string out = name;
    for (char16_t& c : out) {
        // The test against 256 must come before the cast to char: U+012F cut to one byte is 0x2F,
        // a slash, and the letter would be taken for an illegal character.
        if (c < 32)
            c = u' ';
        else if (c < 256 && !illegal.empty() && illegal.find(char(c)) != std::string::npos)
            c = u' ';
    }
    return out;
}

bool tree_name_encrypt(const std::u16string& name, std::string& out)
{
    // The name's UTF-16 bytes go through the configuration cipher; without
    // a configuration key nothing is produced, never the clear name.
    String s;
    // The cipher works on bytes, two for each UTF-16 unit: a name of 5 units goes in as 10 bytes.
    s.set(reinterpret_cast<const char*>(name.data()), int(name.size() * 2));
    const bool ok = config_encrypt(s, 0);
    out.assign(s.data ? s.data : "", size_t(ok ? s.length : 0));
    return ok;
}

// Reverses tree_name_encrypt. On failure out is emptied, so an earlier value in it cannot be
// mistaken for the result.
bool tree_name_decrypt(const std::string& stored, std::u16string& out)
{
    String s;
    s.set(stored.data(), int(stored.size()));
    if (!config_decrypt(s, 0)) {
        out.clear();
        return false;
    }
    // Halving turns bytes back into UTF-16 units; an odd last byte is dropped by the integer
    // division.
    out.assign(reinterpret_cast<const char16_t*>(s.data ? s.data : ""), size_t(s.length / 2));
    return true;
}

// ----- TreeBranchTable -----

TreeControlBranch* TreeBranchTable::find(const std::u16string& key) const
{
    // The key must already be in the form key_of gives, because the comparison here is exact.
    auto it = index.find(key);
    return it == index.end() ? nullptr : it->second;
}

// A linear search by address through the sibling order. Null, or a branch of another table, gives
// -1, which callers use as the test for membership.
int TreeBranchTable::index_of(const TreeControlBranch* b) const
{
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i].get() == b)
            return int(i);
    return -1;
}

// The order vector owns the new branch and the index holds a plain pointer to it. The key must not
// be in the table yet: emplace would keep the older entry, and the new branch would have a place
// in the order but could not be found. add_one looks the key up first.
TreeControlBranch* TreeBranchTable::insert(const std::u16string& key, int position)
{
    if (index.empty())
        index.reserve(63);
    // An out-of-range position is pulled in: with 3 siblings, -1 becomes 0 and 9 becomes 3, which
    // appends.
    position = std::clamp(position, 0, count());
    auto* b = new TreeControlBranch();
    order.insert(order.begin() + position, std::unique_ptr<TreeControlBranch>(b));
    index.emplace(key, b);
    return b;
}

// Moves the branch to another key and leaves its place in the order alone. The duplicate test
// comes before anything is erased, so a refusal leaves the table as it was.
bool TreeBranchTable::rekey(TreeControlBranch* b, const std::u16string& new_key)
{
    if (index.count(new_key))
        return false;
    // The entry is sought by its pointer, so the old key need not be known.
    for (auto it = index.begin(); it != index.end(); ++it)
        if (it->second == b) {
            index.erase(it);
            break;
        }
    index.emplace(new_key, b);
    // The numbering hints say how far the numbers are taken. A key has just become free, so they
    // are forgotten and the next numbering searches again from its start.
    numbered.clear();
    return true;
}

// Destroys the branch with all below it; the caller's pointer is dead after a true return.
bool TreeBranchTable::remove(TreeControlBranch* b)
{
    const int i = index_of(b);
    if (i < 0)
        return false;
    // The index entry goes first, while the branch still exists, so that the index does not keep a
    // pointer to a destroyed branch.
    for (auto it = index.begin(); it != index.end(); ++it)
        if (it->second == b) {
            index.erase(it);
            break;
        }
    order.erase(order.begin() + i);
    numbered.clear();
    return true;
}

// Both positions must be in range, as nothing is tested here. The index maps keys to addresses,
// not positions, so it needs no update.
void TreeBranchTable::swap(int i, int j) { std::swap(order[size_t(i)], order[size_t(j)]); }

void TreeBranchTable::clear()
{
    index.clear();
    order.clear();
    numbered.clear();
}

// ----- TreeControlBranch -----

TreeBranchTable& TreeControlBranch::children_get()
{
    // The table is made on first demand, so leaves carry none. Code that merely reads uses
    // children_peek and must cope with null.
    if (!children)
        children = std::make_unique<TreeBranchTable>();
    return *children;
}

TreeControlBranch* TreeControlBranch::root_get()
{
    TreeControlBranch* b = this;
    while (b->parent)
        b = b->parent;
    return b;
}

// Climbs from the other branch through its parents, so the cost is its depth and not the size of
// this subtree. A branch does not contain itself, and null is contained nowhere; callers that mean
// "this or below" test equality as well.
bool TreeControlBranch::contains(const TreeControlBranch* other) const
{
    for (const TreeControlBranch* p = other ? other->parent : nullptr; p; p = p->parent)
        if (p == this)
            return true;
    return false;
}

// Joins the names from the root down with a fixed backslash, whereas TreeControl::path_get uses
// the control's own separator.
std::u16string TreeControlBranch::path_build_w() const
{
    std::vector<const TreeControlBranch*> chain;
    for (const TreeControlBranch* b = this; b; b = b->parent)
        chain.push_back(b);
    std::u16string out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        // The position is tested as well as the text, so a root with an empty name is still
        // followed by its separator.
        if (!out.empty() || it != chain.rbegin())
            out += u'\\';
        out += (*it)->name;
    }
    return out;
}

std::string TreeControlBranch::path_build() const { return tree_text_narrow(path_build_w()); }

// The key is looked up as given, without the lowering of key_of: in a case-blind tree it has to be
// in lower case already. No child table is created by asking.
TreeControlBranch* TreeControlBranch::child_find_key(const char* key)
{
    if (!children || !key)
        return nullptr;
    return children->find(tree_text_wide(key));
}

// An empty icon clears the old one and reports false; null clears it too but counts as success.
bool TreeControlBranch::icon_set(Icon* i)
{
    if (i && i->is_empty()) {
        icon = nullptr;
        return false;
    }
    icon = i;
    return true;
}

// The suffix belongs to the shown label alone. The name, and with it the key and the path, stays
// free of it.
std::u16string TreeControlBranch::label_get() const
{
    return label_suffix.empty() ? name : name + tree_text_wide(label_suffix.c_str());
}

int TreeControlBranch::descendants_count() const
{
    // A stack of tables in place of recursion: any depth counts.
    int n = 0;
    std::vector<const TreeBranchTable*> pending;
    if (children)
        pending.push_back(children.get());
    while (!pending.empty()) {
        const TreeBranchTable* t = pending.back();
        pending.pop_back();
        // A whole table is counted at once, then the tables below it are queued. Two children, one
        // of them with three of its own, give 2 + 3 = 5; the starting branch is not counted.
        n += t->count();
        for (int i = 0; i < t->count(); ++i)
            if (const TreeBranchTable* kids = t->at(i)->children_peek())
                pending.push_back(kids);
    }
    return n;
}

TreeControlBranch::~TreeControlBranch()
{
    // The offspring are taken apart level by level before they go, so no
    // destructor runs inside another and a deep chain frees without
    // recursion.
    std::vector<std::unique_ptr<TreeBranchTable>> pending;
    if (children)
        pending.push_back(std::move(children));
    while (!pending.empty()) {
        std::unique_ptr<TreeBranchTable> t = std::move(pending.back());
        pending.pop_back();
        // The child tables are moved out before t ends its life at the close of this pass. Its
        // branches then have no children left, and their destructors find nothing to do.
        for (int i = 0; i < t->count(); ++i)
            if (t->at(i)->children)
                pending.push_back(std::move(t->at(i)->children));
    }
}

// ----- TreeControl: the store -----

std::u16string TreeControl::key_of(const std::u16string& name) const
{
    // In a case-sensitive tree the name is its own key. Otherwise the lowered copy is the key and
    // the branch keeps the spelling it was given, so "Docs" and "docs" collide but display as
    // first added.
    if (options & TREE_CASE_SENSITIVE)
        return name;
    std::u16string key = name;
    for (char16_t& c : key)
        c = wchar_lower(c);
    return key;
}

std::u16string TreeControl::name_clean(const std::u16string& name) const
{
    // A separator inside a name would make the branch's path name another
    // branch (or none): it becomes a space like the illegal characters.
    std::u16string out = tree_name_sanitise(name, illegal_chars);
    // Going through unsigned char avoids sign extension: a separator byte of 0xA7 must become
    // U+00A7, not U+FFA7, where char is signed.
    const char16_t sep = char16_t(static_cast<unsigned char>(separator));
    std::replace(out.begin(), out.end(), sep, u' ');
    return out;
}

// Null stands for the main level. For a real parent this creates the child table if there is none
// yet, so read-only queries use children_peek instead.
TreeBranchTable& TreeControl::siblings_of(TreeControlBranch* parent)
{
    return parent ? parent->children_get() : main;
}

// Adds one name, not a path, among the children of parent. If the name is taken, TREE_ADD_NUMBER
// seeks a free number, otherwise TREE_ADD_NEW_ONLY gives null, and with neither flag the existing
// branch comes back unchanged, its position included. The numbering flag wins when both are set.
TreeControlBranch* TreeControl::add_one(const std::u16string& given, TreeControlBranch* parent, uint32_t add_flags,
                                        TreeControlBranch* after)
{
    TreeBranchTable& table = siblings_of(parent);
    std::u16string name = name_clean(given);
    int number = 0;
    std::u16string search; // the name and starting number of a numbering
    // Each pass tests the current name; a numbering pass changes it and tests again. If "Item" and
    // "Item1" exist, adding "Item" tries "Item", "Item1" and "Item2", and keeps the last.
    for (;;) {
        TreeControlBranch* existing = table.find(key_of(name));
        if (!existing)
            break;
        if (add_flags & TREE_ADD_NUMBER) {
            // Adds or increments the trailing number.
            size_t digits = name.size();
            while (digits > 0 && name[digits - 1] >= u'0' && name[digits - 1] <= u'9')
                --digits;
            // The starting number and the hint are read on the first collision only; later passes
            // just count on from number.
            if (search.empty()) {
                if (digits < name.size()) {
                    std::string n;
                    for (size_t i = digits; i < name.size(); ++i)
                        n += char(name[i]);
                    // At most eight digits are converted, which fits an int. A longer run of
                    // digits counts as 0, so the numbering starts over at 1. "Item007" is read as
                    // 7 and continues with "Item8".
                    number = n.size() < 9 ? std::atoi(n.c_str()) : 0;
                }
                // The hint's key is the stem, a NUL and the starting number. Cleaning turned
                // control characters into spaces, so the NUL cannot be part of a name, and it
                // keeps search non-empty even when the name is all digits.
                search = key_of(name.substr(0, digits));
                search += u'\0';
                for (char c : std::to_string(number))
                    search += char16_t(c);
                // A hint jumps over numbers already found taken. After "Item3" was reached from
                // "Item", the next "Item" goes straight to "Item4" instead of trying 1 to 3 again.
                const auto hint = table.numbered.find(search);
                if (hint != table.numbered.end() && hint->second > number)
                    number = hint->second;
            }
            ++number;
            name.resize(digits);
            for (char c : std::to_string(number))
                name += char16_t(c);
            continue;
        }
        if (add_flags & TREE_ADD_NEW_ONLY)
            return nullptr;
        return existing;
    }
    // Only a name that collided has a search text; a name free at once leaves no hint.
    if (!search.empty())
        table.numbered[search] = number;
    int position = table.count();
    // A given neighbour overrides TREE_ADD_FIRST. One that is not in this table is ignored and the
    // branch goes to the end.
    if (after) {
        const int i = table.index_of(after);
        if (i >= 0)
            position = i + 1;
    } else if (add_flags & TREE_ADD_FIRST) {
        position = 0;
    }
    TreeControlBranch* b = table.insert(key_of(name), position);
    b->parent = parent;
    b->name = name;
    b->depth = parent ? parent->depth + 1 : 0;
    // The flag concerns the order of the new branch's own children; the tree's setting is what it
    // starts with.
    if (alphabetize)
        b->flags |= TREE_BRANCH_ALPHABETIZE;
    b->icon_scale = new_icon_scale;
    // In a tree that cannot collapse, new branches have to start open, or their children would
    // stay out of view.
    if (!collapsable || (add_flags & TREE_ADD_UNFURLED))
        b->flags |= TREE_BRANCH_UNFURLED;
    layout_invalidate();
    return b;
}

TreeControlBranch* TreeControl::branch_add_w(const char16_t* path, TreeControlBranch* parent, uint32_t add_flags,
                                             TreeControlBranch* after)
{
    if (!path)
        return nullptr;
    std::u16string text(path);
    // Without TREE_ADD_PATH the whole text is one name, and separators in it become spaces in
    // name_clean.
    if (!(add_flags & TREE_ADD_PATH))
        return add_one(text, parent, add_flags, after);

    const char16_t sep = char16_t(static_cast<unsigned char>(separator));
    size_t pos = 0;
    bool from_main = (add_flags & TREE_ADD_FROM_MAIN) != 0;
    // One or two leading separators both mean the main level, whatever parent says. These are the
    // prefixes path_get writes for modes 1 and 2.
    if (!text.empty() && text[0] == sep) {
        from_main = true;
        pos = (text.size() > 1 && text[1] == sep) ? 2 : 1;
    }
    // A relative path without a parent starts at the selection, or at the main level if nothing is
    // selected.
    TreeControlBranch* under = from_main ? nullptr : (parent ? parent : selected);
    TreeControlBranch* result = nullptr;
    const uint32_t one_flags = add_flags & ~(TREE_ADD_PATH | TREE_ADD_FROM_MAIN);
    while (pos < text.size()) {
        size_t end = text.find(sep, pos);
        if (end == std::u16string::npos)
            end = text.size();
        const std::u16string component = text.substr(pos, end - pos);
        pos = end + 1;
        // The position already stands behind the separator, so a trailing one adds no empty
        // branch: in "a\b\" with a backslash separator, b ends at 3, pos becomes 4, the size, and
        // b is the last component.
        const bool last_component = pos >= text.size();
        // Components on the way are reused; the add flags decide only for
        // the last one.
        result = add_one(component, under, last_component ? one_flags : 0, last_component ? after : nullptr);
        // Only the last component can be refused, since the others are added without flags. It is
        // refused when it exists, and then the branches above it existed too, so no half-made path
        // is left behind.
        if (!result)
            return nullptr;
        under = result;
    }
    return result;
}

TreeControlBranch* TreeControl::branch_add(const char* path, TreeControlBranch* parent, uint32_t add_flags)
{
    const std::u16string w = tree_text_wide(path);
    return branch_add_w(w.c_str(), parent, add_flags);
}

TreeControlBranch* TreeControl::branch_add_missing(TreeControlBranch* parent, const char* name)
{
    if (TreeControlBranch* b = child_find(name, parent))
        return b;
    // With no flags the add reuses a sibling. That matters for a name the search misses because it
    // is not cleaned: "a/b" with an illegal slash is stored as "a b", and the add returns that
    // branch.
    return branch_add(name, parent, 0);
}

// Follows the path one table at a time and gives null at the first component that is missing.
// Components are lowered like keys but not cleaned, so they must be spelled as stored. An empty
// path, or separators alone, finds nothing.
TreeControlBranch* TreeControl::branch_find_w(const char16_t* path, uint32_t flags)
{
    if (!path)
        return nullptr;
    const std::u16string text(path);
    const char16_t sep = char16_t(static_cast<unsigned char>(separator));
    size_t pos = 0;
    TreeControlBranch* at = nullptr;
    // A leading separator overrides TREE_FIND_FROM_SELECTION. Unlike branch_add_w, a relative path
    // starts at the main level unless that flag is set.
    if (!text.empty() && text[0] == sep)
        pos = (text.size() > 1 && text[1] == sep) ? 2 : 1;
    else if (flags & TREE_FIND_FROM_SELECTION)
        at = selected;
    TreeControlBranch* found = nullptr;
    while (pos < text.size()) {
        size_t end = text.find(sep, pos);
        if (end == std::u16string::npos)
            end = text.size();
        const TreeBranchTable* table = at ? at->children_peek() : &main;
        found = table ? table->find(key_of(text.substr(pos, end - pos))) : nullptr;
        if (!found)
            return nullptr;
        at = found;
        pos = end + 1;
    }
    return found;
}

TreeControlBranch* TreeControl::branch_find(const char* path)
{
    const std::u16string w = tree_text_wide(path);
    return branch_find_w(w.c_str(), 0);
}

// Looks among direct children, or on the main level for a null branch. The name is not split at
// separators.
TreeControlBranch* TreeControl::child_find(const char* name, TreeControlBranch* branch)
{
    const TreeBranchTable* table = branch ? branch->children_peek() : &main;
    return table ? table->find(key_of(tree_text_wide(name))) : nullptr;
}

std::u16string TreeControl::path_get(const TreeControlBranch* branch, int mode) const
{
    const char16_t sep = char16_t(static_cast<unsigned char>(separator));
    // The mode is the number of leading separators, held to 0 to 2. With a backslash, branch b
    // under a gives "a\b", "\a\b" or "\\a\b". A null branch gives the prefix alone.
    std::u16string out(size_t(std::clamp(mode, 0, 2)), sep);
    std::vector<const TreeControlBranch*> chain;
    for (const TreeControlBranch* b = branch; b; b = b->parent)
        chain.push_back(b);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (it != chain.rbegin())
            out += sep;
        out += (*it)->name;
    }
    return out;
}

std::string TreeControl::selection_path_get(int mode) const { return tree_text_narrow(path_get(selected, mode)); }

// Gives the branch a new name and key under the same parent and selects it, even if another branch
// was selected before. False means nothing was changed.
bool TreeControl::branch_rename(TreeControlBranch*& branch, const char16_t* new_name)
{
    if (!branch || !new_name)
        return false;
    const std::u16string name = name_clean(new_name);
    if (name.empty())
        return false;
    TreeBranchTable& table = siblings_of(branch->parent);
    const std::u16string key = key_of(name);
    // Any branch of that key refuses, the branch itself too: a case-only
    // change in a tree of case-blind names is refused like a duplicate.
    if (table.find(key) || !table.rekey(branch, key))
        return false;
    // The branch leaves the selection and hover before its name changes; the branch_select below
    // then starts from a state that does not already hold it.
    if (selected == branch)
        selected = nullptr;
    if (hot == branch)
        hot = nullptr;
    mouse_tracking_clear();
    branch->name = name;
    if (TreeBranchTable* kids = branch->children.get())
        for (int i = 0; i < kids->count(); ++i)
            kids->at(i)->parent = branch;
    layout_invalidate();
    branch_select(branch, 0, TREE_EVENT_PROGRAM);
    return true;
}

bool TreeControl::branch_rename(TreeControlBranch*& branch, const char* new_name)
{
    // A null name arrives as an empty string and is refused there for that reason.
    const std::u16string w = tree_text_wide(new_name);
    return branch_rename(branch, w.c_str());
}

// Moves the selection out of the doomed subtree, drops the other pointers into it, and then
// destroys it. The refusal is asked for before anything but the mouse tracking has changed.
bool TreeControl::branch_delete(TreeControlBranch* branch)
{
    mouse_tracking_clear();
    if (!branch)
        return false;
    if (branch_delete_refused(branch))
        return false;
    // Taken now because branch_deleted needs the path after the branch is gone; mode 1 puts one
    // separator in front.
    const std::u16string former = path_get(branch, 1);
    // The selection climbs one parent per round until it is the branch itself, then goes to the
    // next sibling, the previous one or the parent. A selected grandchild thus takes three rounds.
    // The bound ends the loop even if the selection keeps landing inside, and the test after it
    // drops what is left.
    for (int round = 0; round < 255 && selected && (selected == branch || branch->contains(selected)); ++round) {
        TreeControlBranch* next_choice = nullptr;
        if (selected == branch) {
            TreeBranchTable& table = siblings_of(branch->parent);
            const int i = table.index_of(branch);
            if (i >= 0 && i + 1 < table.count())
                next_choice = table.at(i + 1);
            else if (i > 0)
                next_choice = table.at(i - 1);
        }
        if (!next_choice)
            next_choice = selected->parent;
        // With nowhere to go, or when the new choice is not accepted, the tree is left without a
        // selection.
        if (!next_choice || !branch_select(next_choice, 0, TREE_EVENT_PROGRAM))
            selection_clear();
    }
    if (hot == branch || (hot && branch->contains(hot)))
        hot = nullptr;
    if (drag_branch == branch || (drag_branch && branch->contains(drag_branch)))
        drag_branch = nullptr;
    if (selected == branch || (selected && branch->contains(selected)))
        selected = nullptr;
    // The lists of the last layout may still lead through the branch.
    first = last = first_visible = last_visible = nullptr;
    // From here on the branch pointer is dead, so all uses of it stand above.
    siblings_of(branch->parent).remove(branch);
    // The selection may be the parent that has just lost its last child; without children it must
    // not count as unfurled.
    if (selected && !selected->has_children())
        selected->flags &= ~TREE_BRANCH_UNFURLED;
    layout_invalidate();
    branch_deleted(former);
    return true;
}

bool TreeControl::branch_delete_by_path(const char16_t* path) { return branch_delete(branch_find_w(path, 0)); }

// Empties a branch, or the whole tree for null. Unlike branch_delete, it asks no refusal and
// reports no deletion.
void TreeControl::branch_children_clear(TreeControlBranch* branch)
{
    mouse_tracking_clear();
    TreeBranchTable& table = siblings_of(branch);
    // The test climbs parent links, so it must run before the table is cleared. The branch itself
    // is not inside and may stay hovered or dragged.
    auto inside = [&](TreeControlBranch* b) { return b && (branch ? branch->contains(b) : true); };
    if (inside(selected))
        selected = branch;
    if (inside(hot))
        hot = nullptr;
    if (inside(drag_branch))
        drag_branch = nullptr;
    first = last = first_visible = last_visible = nullptr;
    table.clear();
    layout_invalidate();
}

bool TreeControl::branch_text_set(TreeControlBranch* branch, const char* suffix)
{
    if (!branch)
        return false;
    const std::string s = suffix ? suffix : "";
    // An unchanged suffix returns false too, which spares the tree a new layout.
    if (branch->label_suffix == s)
        return false;
    branch->label_suffix = s;
    layout_invalidate();
    return true;
}

bool TreeControl::branch_help_set_by_path(const char* path, const char* topic)
{
    TreeControlBranch* b = branch_find(path);
    if (!b)
        return false;
    b->help_topic = topic ? topic : "";
    return true;
}

bool TreeControl::branch_may_move(const TreeControlBranch* b) const
{
    if (!b)
        return false;
    // The parent's flag decides, since it governs the order of its children; a sorted level cannot
    // be arranged by hand. Main branches follow the tree's own setting and option.
    if (b->parent)
        return !(b->parent->flags & TREE_BRANCH_ALPHABETIZE) && (options & TREE_MOVE_OTHER);
    return !alphabetize && (options & TREE_MOVE_MAIN);
}

bool TreeControl::branch_may_move_up(const TreeControlBranch* b) const
{
    if (!branch_may_move(b))
        return false;
    const TreeBranchTable* t = b->parent ? b->parent->children_peek() : &main;
    return t && t->index_of(b) > 0;
}

bool TreeControl::branch_may_move_down(const TreeControlBranch* b) const
{
    if (!branch_may_move(b))
        return false;
    const TreeBranchTable* t = b->parent ? b->parent->children_peek() : &main;
    const int i = t ? t->index_of(b) : -1;
    // The last sibling cannot go further: with three of them, index 2 gives 3 < 3, which fails. A
    // branch not found has index -1 and is refused as well.
    return i >= 0 && i + 1 < t->count();
}

bool TreeControl::branch_may_rename(const TreeControlBranch* b) const
{
    // Reports the option for the branch's level and nothing more; branch_rename does not ask it,
    // so that is up to the caller.
    return b && (options & (b->parent ? TREE_RENAME_OTHER : TREE_RENAME_MAIN));
}

bool TreeControl::branch_may_delete(const TreeControlBranch* b) const
{
    return b && (options & (b->parent ? TREE_DELETE_OTHER : TREE_DELETE_MAIN));
}

bool TreeControl::branch_may_insert_under(const TreeControlBranch* b) const
{
    return b ? (options & TREE_INSERT_CHILD) != 0 : (options & TREE_INSERT_MAIN) != 0;
}

bool TreeControl::branch_move_up(TreeControlBranch* b)
{
    if (!branch_may_move_up(b))
        return false;
    TreeBranchTable& t = siblings_of(b->parent);
    const int i = t.index_of(b);
    // The check above guarantees an index of at least 1, which swap relies on.
    t.swap(i, i - 1);
    layout_invalidate();
    return true;
}

bool TreeControl::branch_move_down(TreeControlBranch* b)
{
    if (!branch_may_move_down(b))
        return false;
    TreeBranchTable& t = siblings_of(b->parent);
    const int i = t.index_of(b);
    t.swap(i, i + 1);
    layout_invalidate();
    return true;
}

// Flips the setting for a branch's children, or for the main level when null. The branches are not
// reordered here; the layout is merely marked stale.
void TreeControl::alphabetize_toggle(TreeControlBranch* b)
{
    if (b)
        b->flags ^= TREE_BRANCH_ALPHABETIZE;
    else
        alphabetize = !alphabetize;
    layout_invalidate();
}

// Null means furled, childless, or with all children hidden, so the caller need not tell these
// apart.
TreeControlBranch* TreeControl::first_shown_child(TreeControlBranch* b) const
{
    if (!b || !b->is_unfurled() || !b->children)
        return nullptr;
    for (int i = 0; i < b->children->count(); ++i)
        if (b->children->at(i)->is_shown())
            return b->children->at(i);
    return nullptr;
}

TreeControlBranch* TreeControl::last_shown_child(TreeControlBranch* b) const
{
    if (!b || !b->is_unfurled() || !b->children)
        return nullptr;
    for (int i = b->children->count() - 1; i >= 0; --i)
        if (b->children->at(i)->is_shown())
            return b->children->at(i);
    return nullptr;
}

// Gives -1 when a stands above b and 1 otherwise, by following the chain of visible rows from a.
// The chain comes from the layout, and a b that is not on it also gives 1.
int TreeControl::visible_order(const TreeControlBranch* a, const TreeControlBranch* b) const
{
    if (!a || !b || a == b)
        return 0;
    for (const TreeControlBranch* x = a->next_visible; x; x = x->next_visible)
        if (x == b)
            return -1;
    return 1;
}

void TreeControl::reset()
{
    // An open rename is ended while its branch still exists.
    rename_end(true);
    selected = hot = drag_branch = nullptr;
    mouse_tracking_clear();
    first = last = first_visible = last_visible = nullptr;
    content_height = branch_count = greatest_depth = 0;
    main.clear();
    layout_invalidate();
}

} // namespace kx
