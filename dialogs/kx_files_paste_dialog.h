#pragma once
// The question asked when files are pasted or dropped on an editbox
// (the dialog slot files_paste_dialog): what to insert (the files'
// contents, their names, paths or links) and where (at the caret or over
// the selection, at the end, in place of everything). The editbox keeps
// the choice and does the work; this window only asks.
//
// GUI thread only.

#include "dialogs/kx_dialog_window.h"
#include "window/kx_dialog_slots.h"

namespace kx {

class RadioControl;

class FilesPasteDialog : public DialogWindow {
public:
    explicit FilesPasteDialog(const FilesPasteRequest& request);
    // The chosen buttons into the request.
    void collect(FilesPasteRequest& request) const;

    RadioControl* what[4] = {};
    RadioControl* where[3] = {};
};

// Shows the dialog; true on OK with the request's what and where chosen.
bool files_paste_dialog(FilesPasteRequest& request);

} // namespace kx
