// The windows behind the platform's Open, Save and folder dialogs.

#include "dialogs/kx_shell_picker.h"

#include "dialogs/kx_file_picker.h"
#include "dialogs/kx_folder_choice_window.h"
#include "window/kx_message_box.h"
#include "window/kx_window_proc.h"
#include "platform/text/pf_text_string.h"

#include <memory>

namespace kx {

namespace {

// Translates the platform's pick requests into the program's own picker windows and message boxes,
// and their results back into the platform's structures. Each pick method fills a window from its
// request, runs it, and leaves the choice untouched when the user cancels. An owner handle that
// does not belong to a valid window of this program yields null, and the picker then gets no
// owner. One shared instance is registered through pf_shell_picker_set.
WindowBase* owner_window(HWND owner)
{
    if (!owner)
        return nullptr;
    WindowBase* w = window_from_handle(owner);
    return w && WindowBase::is_valid(w) ? w : nullptr;
}

} // namespace

bool DialogShellPicker::pick_files(const PfFilePickRequest& request, PfFilePickChoice& choice)
{
    auto window = std::make_unique<FilePickerWindow>();
    FilePickExtras extras;
    extras.save = request.save;
    for (const PfFileFilter& f : request.filters)
        extras.filters.emplace_back(f.description, f.patterns);
    extras.filter_index = request.filter_index;
    extras.name = request.name;
    window->extras_set(extras);
    String path;
    path.set_w(request.folder.data(), int(request.folder.size()));
    const std::u16string title = !request.title.empty() ? request.title
                                 : request.save         ? std::u16string(u"Save")
                                                        : std::u16string(u"Open");
    // Several files apply to opening only; a save request with multiple set still runs without
    // that flag.
    const uint32_t flags = request.multiple && !request.save ? FILE_PICK_SEVERAL : 0;
    window->setup_w(owner_window(request.owner), &path, title.c_str(), flags, nullptr);
    if (!window->run_picker())
        return false;
    choice.paths = window->chosen;
    // Taken from the window's extras and not from the request, so a file type changed in the
    // window reaches the caller.
    choice.filter_index = window->extras.filter_index;
    return !choice.paths.empty();
}

bool DialogShellPicker::pick_folder(const PfFolderPickRequest& request, PfFolderPickChoice& choice)
{
    auto window = std::make_unique<FolderChoiceWindow>();
    // The browser's title is the text above its folders.
    if (!request.title.empty())
        window->caption.text_set_w(request.title.c_str());
    // The selection wins over the root as the starting folder; with both empty the window is given
    // an empty start.
    const std::u16string& start = !request.selection.empty() ? request.selection : request.root;
    if (!window->run(owner_window(request.owner), pf_utf8_string(start)))
        return false;
    const std::string chosen = window->folder_get();
    if (chosen.empty())
        return false;
    choice.path = folder_name_wide(chosen);
    return true;
}

// True lets the dialog go on, and only the replace question can give it. The other kinds show
// their message and answer false.
bool DialogShellPicker::notice(PfPickNotice kind, const std::u16string& path)
{
    switch (kind) {
    case PfPickNotice::replace: {
        const std::u16string text = path + u" already exists.\r\nDo you want to replace it?";
        // Only the answer 1 agrees to replacing; every other answer counts as a refusal.
        return message_box_yes_no_cancel_w(u"Confirm Save As", text.c_str(), MESSAGE_BOX_WARNING, nullptr, nullptr) ==
               1;
    }
    case PfPickNotice::file_not_found: {
        const std::u16string text = path + u"\r\nFile not found.\r\nCheck the file name and try again.";
        message_box_w(u"Open", text.c_str(), MESSAGE_BOX_WARNING, nullptr, nullptr);
        return false;
    }
    case PfPickNotice::path_not_found: {
        const std::u16string text = path + u"\r\nPath does not exist.\r\nCheck the path and try again.";
        message_box_w(u"Open", text.c_str(), MESSAGE_BOX_WARNING, nullptr, nullptr);
        return false;
    }
    case PfPickNotice::invalid_name: {
        const std::u16string text = path + u"\r\nThe file name is not valid.";
        message_box_w(u"Open", text.c_str(), MESSAGE_BOX_WARNING, nullptr, nullptr);
        return false;
    }
    }
    return false;
}

DialogShellPicker& dialog_shell_picker()
{
    static DialogShellPicker picker;
    return picker;
}

// The return value is the picker that was set before, for a caller that wants to put it back.
PfShellPicker* dialog_shell_picker_install() { return pf_shell_picker_set(&dialog_shell_picker()); }

void dialog_shell_picker_uninstall()
{
    // Setting null is how the current picker is learned here. If another one was installed after
    // this one, the exchange returns it and it is put straight back; if this one was current, the
    // slot stays null.
    PfShellPicker* before = pf_shell_picker_set(nullptr);
    if (before != &dialog_shell_picker())
        pf_shell_picker_set(before);
}

} // namespace kx
