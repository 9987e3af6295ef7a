#pragma once
// The windows behind the platform's Open, Save and folder dialogs: the
// file picker window, extended with the request's file types, its folder,
// name and title, several files or a name to save under; the folder choice
// for the folder browser; and the questions and notices the dialogs give
// before they send the user back. dialog_windows_install installs it.
//
// GUI thread only.

#include "platform/shell/pf_shell_dialogs.h"

namespace kx {

class DialogShellPicker final : public PfShellPicker {
public:
    bool pick_files(const PfFilePickRequest& request, PfFilePickChoice& choice) override;
    bool pick_folder(const PfFolderPickRequest& request, PfFolderPickChoice& choice) override;
    bool notice(PfPickNotice notice, const std::u16string& path) override;
};

// The one instance dialog_windows_install installs.
DialogShellPicker& dialog_shell_picker();

// Installs it (answers the picker before) and takes it out again when it
// is still installed.
PfShellPicker* dialog_shell_picker_install();
void dialog_shell_picker_uninstall();

} // namespace kx
