#pragma once
// FolderTreeControl: the file system's folders as a tree, filled as the
// user opens its branches, optionally extended by the computers and shares
// of the local network.
//
// This system has no drive letters: the top branches are the file system's
// root ("/") and the user's home folder. Every folder branch keeps its
// real path (the file system's bytes) in its data, so that a name the tree
// cannot show as it is (a backslash, a tab or a line break shown as a
// blank, bytes that are not UTF-8 shown as replacement characters) still
// gives the exact folder. Network branches keep none and give the UNC path
// built from their branch path, as on Windows.
//
// GUI thread only.

#include "controls/tree/kx_tree.h"

#include <string>
#include <vector>

namespace kx {

class WindowBase;

// One entry of the network enumeration: its remote name, comment and the
// entries below it (a container's).
struct FolderNetEntry {
    std::string remote_name;
    std::string comment;
    std::vector<FolderNetEntry> children;
};

// The error the network search shows when it finds nothing.
constexpr const char* FOLDER_TREE_NO_NETWORK = "Sorry, no network computers could be found.";
// The flags a filled branch carries: no plus box without children, and its
// children in alphabetical order.
constexpr uint32_t FOLDER_TREE_FILLED = TREE_BRANCH_CHILDLESS | TREE_BRANCH_ALPHABETIZE;

class FolderTreeControl : public TreeControl {
public:
    FolderTreeControl();
    ~FolderTreeControl() override = default;

    // The enumerated network resources.
    std::vector<FolderNetEntry> network;
    // Opening a branch also opens its ancestors.
    bool reveal = false;
    // How many folders have been listed (for tests: a second opening lists
    // nothing).
    int listings = 0;

    // Removes every branch and adds the top branches again: the root and
    // the home folder (HOME, or the password database's entry).
    void roots_add();
    // A branch's folder path: its real path, or for a network branch the
    // UNC path made from its branch path. Empty for none.
    std::u16string folder_path_get_w(const TreeControlBranch* branch) const;
    // The same as 8-bit text: a folder's real bytes.
    std::string folder_path_get(const TreeControlBranch* branch) const;
    // The branch of a real folder path, the branches on the way listed;
    // null when the path is not absolute or a folder on the way is not
    // there.
    TreeControlBranch* folder_branch_find(const std::string& path);
    // Selects folder_branch_find's branch; false when there is none.
    bool folder_select(const std::string& path);

    // Enumerates the network under a busy window over owner and adds what
    // it found; false (with the error shown over owner) when nothing.
    bool network_search(WindowBase* owner);
    // Adds the entries of list (under parent, whose name is taken off the
    // start of theirs) as branches, and their children below them; whether
    // anything was added.
    bool network_branches_add(const std::vector<FolderNetEntry>& list, const FolderNetEntry* parent);
    // Fills a branch on its first opening: a folder's sub-folders.
    void branch_expand(TreeControlBranch* branch);

    void branch_toggle_before(TreeControlBranch* branch) override;

private:
    TreeControlBranch* folder_add(TreeControlBranch* parent, const std::string& name, const std::string& path);
    TreeControlBranch* add_one_folder(const std::u16string& shown, TreeControlBranch* parent);
};

// Bytes of a file name as UTF-16: UTF-8 where it is valid, each byte that
// is not a replacement character (U+FFFD).
std::u16string folder_name_wide(const std::string& bytes);

} // namespace kx
