#pragma once
// The field a tree renames a branch in: a single-line editbox of UTF-16
// text laid over the branch's row. Losing the keyboard focus commits the
// rename, as a click elsewhere does.

#include "controls/edit/kx_editbox.h"

namespace kx {

class TreeControl;

class TreeRenameEditbox : public Editbox {
public:
    explicit TreeRenameEditbox(TreeControl* owner) : tree(owner) {}
    void focus_changed(bool gained) override;
    // The tree whose rename this is; none once the rename has ended.
    TreeControl* tree;
};

} // namespace kx
