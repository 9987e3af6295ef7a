// The folder tree: top branches, listing on first opening, real paths and
// the network search.

#include "dialogs/kx_folder_tree.h"

#include "core/text/kx_utf8.h"
#include "dialogs/kx_busy_window.h"
#include "system/input/kx_input.h"
#include "system/shell/kx_network.h"
#include "window/kx_error_box.h"
#include "window/kx_window_base.h"

#include "platform/fs/pf_folders.h"
#include "platform/fs/pf_subfolders.h"

#include <algorithm>
#include <cctype>
#include <memory>

namespace kx {

namespace {

// Fills a tree with the file system's folders as branches are opened and, on request, with network
// resources. A folder branch keeps its exact byte path in data, while the UTF-16 name is for
// display, so lookups compare data. branch_expand lists one folder; branch_toggle_before calls it
// when a branch is toggled, and folder_branch_find calls it for each unlisted level on the way
// down a path. Network branches have empty data, which is how the code tells the two kinds apart,
// and their folder paths are rebuilt from the branch path.
std::string narrow_of(const String& s) { return s.data && s.length > 0 ? std::string(s.data, size_t(s.length)) : ""; }

// The user's home folder: HOME, else the password database's entry.
std::string home_folder()
{
    char buffer[4096];
    const size_t n = pf_folder_home(buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, n) : std::string();
}

// A path without repeated or trailing slashes ("/" stays).
std::string path_tidy(const std::string& path)
{
    // "/srv//data/" becomes "/srv/data". "." and ".." parts are left in; folder_branch_find deals
    // with them.
    std::string out;
    for (char c : path)
        if (!(c == '/' && !out.empty() && out.back() == '/'))
            out.push_back(c);
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

std::string path_join(const std::string& folder, const std::string& name)
{
    // The root already ends in a slash: "/" and "usr" give "/usr", "/usr" and "lib" give
    // "/usr/lib". Both branch_expand and folder_branch_find build paths here, and they must agree
    // byte for byte for a lookup to succeed.
    return folder == "/" ? "/" + name : folder + "/" + name;
}

void net_entries_from(Vector<NetResource, false>& found, std::vector<FolderNetEntry>& out, int depth)
{
    for (int i = 0; i < found.count; ++i) {
        NetResource* r = found.get(i);
        FolderNetEntry entry;
        entry.remote_name = narrow_of(r->remote_name);
        entry.comment = narrow_of(r->comment);
        // Containers are searched to the shares; a bound keeps a looping
        // neighbourhood finite.
        if (r->is_container() && depth < 8) {
            Vector<NetResource, false> below;
            // The entry is completed with its children before it is moved into out. If expand
            // fails, the entry is kept without children.
            if (r->expand(below))
                net_entries_from(below, entry.children, depth + 1);
        }
        out.push_back(std::move(entry));
    }
}

bool starts_with_nocase(const std::u16string& s, const std::u16string& prefix)
{
    if (prefix.size() > s.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char16_t a = s[i], b = prefix[i];
        // Case is ignored only below 128, which also keeps the argument of tolower in its valid
        // range; other characters must match exactly.
        if (a < 128)
            a = char16_t(std::tolower(int(a)));
        if (b < 128)
            b = char16_t(std::tolower(int(b)));
        if (a != b)
            return false;
    }
    return true;
}

} // namespace

std::u16string folder_name_wide(const std::string& bytes)
{
    std::u16string out;
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        uint32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else {
            // The lead byte gives the expected length. 0x80 to 0xC1 cannot start a sequence and
            // give 0; 0xF5 and above fall into the 3-byte case and are left to utf8_valid to
            // reject. The bounds test comes first so that a name cut off in mid-sequence is not
            // read past its end.
            size_t need = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
            if (need > 0 && i + need <= n && utf8_valid(bytes.data() + i, need)) {
                len = need;
                // The lead byte's payload bits, then six bits from each following byte: C3 A9
                // gives 3, then (3 << 6) | 0x29 = U+00E9.
                cp = need == 2 ? (c & 0x1Fu) : need == 3 ? (c & 0x0Fu) : (c & 0x07u);
                for (size_t k = 1; k < need; ++k)
                    cp = (cp << 6) | (s[i + k] & 0x3Fu);
            }
        }
        if (cp >= 0x10000) {
            // Split into a surrogate pair: U+1F600 leaves 0xF600, whose upper part 0x3D gives D83D
            // and lower part 0x200 gives DE00.
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
        // A bad byte advances by one only, so decoding picks up again at the very next byte.
        i += len;
    }
    return out;
}

FolderTreeControl::FolderTreeControl()
{
    // Every folder shows a plus box until it has been listed; names differ
    // by case on this system.
    collapsable = true;
    options |= TREE_ALL_FURLERS | TREE_CASE_SENSITIVE;
    roots_add();
}

void FolderTreeControl::roots_add()
{
    reset();
    folder_add(nullptr, "/", "/");
    // Tidied because folder_branch_find expects a slash right after a top branch's path; a
    // trailing slash in data would break that match. No home branch is added when the folder is
    // unknown, is the root itself or does not exist.
    const std::string home = path_tidy(home_folder());
    if (!home.empty() && home != "/" && pf_is_folder(home.c_str()))
        folder_add(nullptr, home, home);
}

TreeControlBranch* FolderTreeControl::folder_add(TreeControlBranch* parent, const std::string& name,
                                                  const std::string& path)
{
    const std::u16string shown = folder_name_wide(name);
    // A name the tree shows alike to a sibling's (a line break shown as a
    // blank) is numbered rather than lost; the path stays exact.
    TreeControlBranch* b = add_one_folder(shown, parent);
    if (b)
        b->data = path;
    return b;
}

TreeControlBranch* FolderTreeControl::add_one_folder(const std::u16string& shown, TreeControlBranch* parent)
{
    return branch_add_w(shown.c_str(), parent, TREE_ADD_NUMBER);
}

std::u16string FolderTreeControl::folder_path_get_w(const TreeControlBranch* branch) const
{
    if (!branch)
        return u"";
    if (!branch->data.empty())
        return folder_name_wide(branch->data);
    std::u16string path = branch->path_build_w();
    // "C:" becomes "C:\". Otherwise, three backslashes in a row mark where a UNC name was joined
    // below another branch: in "X\\\srv\pub" everything up to the first of the three is cut, which
    // leaves "\\srv\pub".
    if (!path.empty() && path.back() == u':') {
        path += u'\\';
    } else if (const size_t run = path.find(u"\\\\\\"); run != std::u16string::npos) {
        path.erase(0, run + 1);
    }
    return path;
}

std::string FolderTreeControl::folder_path_get(const TreeControlBranch* branch) const
{
    if (!branch)
        return "";
    if (!branch->data.empty())
        return branch->data;
    return tree_text_narrow(folder_path_get_w(branch));
}

TreeControlBranch* FolderTreeControl::folder_branch_find(const std::string& given)
{
    if (given.empty() || given[0] != '/')
        return nullptr;
    const std::string path = path_tidy(given);
    // The deepest top branch holding the path: the home folder before the
    // root.
    TreeControlBranch* best = nullptr;
    for (int i = 0; i < main.count(); ++i) {
        TreeControlBranch* top = main.at(i);
        const std::string& p = top->data;
        // The slash test ends the match at a whole name, so "/srv/a" does not hold "/srv/ab". A
        // network branch's empty data passes as well, but the size comparison below prefers the
        // root or any longer path to it.
        const bool holds = p == "/" || path == p || (path.size() > p.size() && path.compare(0, p.size(), p) == 0 &&
                                                     path[p.size()] == '/');
        if (holds && (!best || p.size() > best->data.size()))
            best = top;
    }
    if (!best)
        return nullptr;
    TreeControlBranch* at = best;
    size_t pos = best->data.size();
    // Takes one name per round. With best at "/srv/u" and path "/srv/u/a/b", pos starts at 6,
    // steps over the slash, and name is "a"; the next round gives "b". For the last name find
    // returns npos, which min turns into the end of the path.
    while (pos < path.size()) {
        if (path[pos] == '/')
            ++pos;
        const size_t end = std::min(path.find('/', pos), path.size());
        const std::string name = path.substr(pos, end - pos);
        pos = end;
        if (name.empty() || name == ".")
            continue;
        // The walk only goes down, so a path with ".." is refused rather than resolved.
        if (name == "..")
            return nullptr;
        // The flag is set once a folder has been listed, so a level already opened is not read
        // from the disk again.
        if (!(at->flags & TREE_BRANCH_CHILDLESS))
            branch_expand(at);
        // Compared with data and not with the shown name, which may be numbered or hold
        // replacement characters.
        const std::string want = path_join(at->data, name);
        TreeControlBranch* next = nullptr;
        for (int i = 0; at->has_children() && i < at->children_get().count(); ++i)
            if (at->children_get().at(i)->data == want)
                next = at->children_get().at(i);
        if (!next)
            return nullptr;
        at = next;
    }
    return at;
}

bool FolderTreeControl::folder_select(const std::string& path)
{
    TreeControlBranch* b = folder_branch_find(path);
    return b && branch_select(b, 0, TREE_EVENT_PROGRAM);
}

bool FolderTreeControl::network_search(WindowBase* owner)
{
    auto busy = std::make_unique<BusyWindow>();
    busy->open(owner, "Network", "Searching Network...", 0);
    bool added = false;
    {
        WaitCursor wait;
        // Entries of an earlier search are dropped first, so that the list holds one search's
        // results.
        network.clear();
        Vector<NetResource, false> found;
        if (network_children_enum(found, nullptr))
            net_entries_from(found, network, 0);
        added = network_branches_add(network, nullptr);
        busy->close();
    }
    // The busy window and the wait cursor are both gone before the error box asks for the user's
    // attention.
    busy.reset();
    if (!added) {
        network.clear();
        error_box(owner, nullptr, FOLDER_TREE_NO_NETWORK, "Error");
        return false;
    }
    return true;
}

bool FolderTreeControl::network_branches_add(const std::vector<FolderNetEntry>& list, const FolderNetEntry* parent)
{
    // Each list is added under its parent's path (from the network's top).
    struct Frame {
        // Points into the caller's vectors, so the entries must not be changed or moved while
        // frames are on the stack.
        const std::vector<FolderNetEntry>* list;
        const FolderNetEntry* parent;
        std::u16string prefix;
    };
    bool added = false;
    std::vector<Frame> stack{{&list, parent, u""}};
    while (!stack.empty()) {
        // The newest list is taken first. A list is pushed only after its parent entry was added,
        // so parents come before their children whatever the order among siblings.
        Frame f = std::move(stack.back());
        stack.pop_back();
        const std::u16string parent_name = f.parent ? tree_text_wide(f.parent->remote_name.c_str()) : u"";
        for (const FolderNetEntry& e : *f.list) {
            if (e.remote_name.empty())
                continue;
            std::u16string name = tree_text_wide(e.remote_name.c_str());
            // Remote names repeat the parent's: below "\\srv", "\\srv\pub" is cut to "\pub", then
            // to "pub", and path becomes "\\srv\pub" again. Without the cut the server would
            // appear twice in the branch path.
            if (f.parent && starts_with_nocase(name, parent_name)) {
                name.erase(0, parent_name.size());
                if (!name.empty() && name[0] == u'\\')
                    name.erase(0, 1);
            }
            // An entry with nothing left after the cut is skipped together with its children.
            if (name.find_first_not_of(u" \t\r\n") == std::u16string::npos)
                continue;
            const std::u16string path = f.prefix.empty() ? name : f.prefix + u'\\' + name;
            if (branch_add_w(path.c_str(), nullptr, TREE_ADD_PATH | TREE_ADD_FROM_MAIN))
                added = true;
            if (!e.children.empty())
                stack.push_back({&e.children, &e, path});
        }
    }
    return added;
}

void FolderTreeControl::branch_expand(TreeControlBranch* branch)
{
    if (!branch || (branch->flags & TREE_BRANCH_CHILDLESS))
        return;
    WaitCursor wait;
    // Network branches got their children when they were added.
    if (!branch->data.empty()) {
        ++listings;
        const std::string folder = branch->data;
        // A folder that cannot be listed (no permission, gone meanwhile)
        // simply gets no children.
        std::vector<std::string> names;
        (void)pf_subfolders_list(folder.c_str(), names);
        for (const std::string& n : names)
            folder_add(branch, n, path_join(folder, n));
    }
    // Set even when nothing was found, so an empty or unreadable folder loses its plus box. The
    // childless bit in it is also the mark that makes the test at the top return on a second
    // opening.
    branch->flags |= FOLDER_TREE_FILLED;
    layout_invalidate();
    // Its ancestors open so that it can be seen; the branch itself is
    // being opened by the caller.
    if (reveal && branch->parent)
        branch_reveal(branch->parent);
}

void FolderTreeControl::branch_toggle_before(TreeControlBranch* branch)
{
    // The children are added before the toggle goes on, so an opened branch already has something
    // to show.
    if (branch && !(branch->flags & TREE_BRANCH_CHILDLESS))
        branch_expand(branch);
}

} // namespace kx
