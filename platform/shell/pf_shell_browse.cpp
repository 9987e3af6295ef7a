// SHBrowseForFolderW: the browser's own window, its callback and the
// picker.

#include "platform/shell/pf_shell_dialogs.h"

#include "platform/ole/pf_com.h"
#include "platform/shell/pf_shell.h"
#include "platform/shell/pf_shell_dialogs_internal.h"
#include "platform/win/pf_win.h"

#include <cstring>
#include <mutex>
#include <string>

namespace kx {

namespace {

constexpr char16_t k_class[] = u"BrowseForFolder";

// What the browser's window holds while it lives.
struct BrowseState {
    std::u16string selection;
};

BrowseState* state_of(HWND hwnd)
{
    return reinterpret_cast<BrowseState*>(pf_get_window_long_ptr_w(hwnd, PF_GWLP_USERDATA));
}

LRESULT browse_proc(HWND hwnd, uint32_t message, WPARAM wparam, LPARAM lparam)
{
    if (message == PF_BFFM_SETSELECTIONW) {
        BrowseState* state = state_of(hwnd);
        if (state && lparam) {
            if (wparam)
                state->selection = dialog_path(reinterpret_cast<const char16_t*>(lparam));
            else
                (void)item_path_of(reinterpret_cast<const PfItemIdList*>(lparam), state->selection);
        }
        return 0;
    }
    return pf_def_window_proc_w(hwnd, message, wparam, lparam);
}

bool class_ready()
{
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] {
        PfWndClassW wc;
        wc.proc = browse_proc;
        wc.class_name = k_class;
        wc.style = 0;
        ready = pf_register_class_w(wc) != 0;
    });
    return ready;
}

} // namespace

PfItemIdList* pf_sh_browse_for_folder_w(PfBrowseInfoW* info)
{
    if (!info)
        return nullptr;
    info->image = 0;
    PfShellPicker* picker = shell_picker();
    if (!picker || !class_ready())
        return nullptr;

    BrowseState state;
    const HWND owner = info->owner && pf_is_window(info->owner) ? info->owner : 0;
    const HWND window = pf_create_window_ex_w(PF_WS_EX_CONTEXTHELP | PF_WS_EX_DLGMODALFRAME, k_class,
                                              u"Browse For Folder", PF_WS_POPUP | PF_WS_CAPTION | PF_WS_SYSMENU,
                                              0, 0, 0, 0, owner, 0, 0, nullptr);
    if (!window)
        return nullptr;
    (void)pf_set_window_long_ptr_w(window, PF_GWLP_USERDATA, reinterpret_cast<intptr_t>(&state));

    PfFolderPickRequest request;
    request.owner = window;
    if (!item_is_desktop(info->root))
        (void)item_path_of(info->root, request.root);
    request.title = info->title ? info->title : u"";
    request.flags = info->flags;

    if (info->callback)
        (void)info->callback(window, PF_BFFM_INITIALIZED, 0, info->data);

    request.selection = state.selection;
    PfItemIdList* result = nullptr;
    std::u16string chosen;
    for (;;) {
        PfFolderPickChoice choice;
        if (!picker->pick_folder(request, choice))
            break;
        if (choice.path.empty()) {
            // The root item itself, which may have no path (My Computer).
            if (info->root)
                result = pf_il_clone(info->root);
            else
                (void)pf_sh_get_special_folder_location(0, PF_CSIDL_DESKTOP, &result);
            (void)item_path_of(result, chosen);
            break;
        }
        std::u16string base = request.selection.empty() ? request.root : request.selection;
        if (base.empty())
            base = dialog_current_folder();
        const std::u16string path = dialog_absolute(dialog_path(choice.path), base);
        if ((info->flags & PF_BIF_RETURNONLYFSDIRS) && !dialog_is_folder(path)) {
            (void)picker->notice(PfPickNotice::path_not_found, path);
            continue;
        }
        result = item_from_path(path);
        chosen = path;
        break;
    }
    (void)pf_destroy_window(window);

    if (result && info->display_name) {
        std::u16string name = chosen == u"/" ? chosen : dialog_name(chosen);
        if (name.size() >= PF_MAX_PATH)
            name.resize(PF_MAX_PATH - 1);
        std::memcpy(info->display_name, name.c_str(), 2 * (name.size() + 1));
    }
    return result;
}

} // namespace kx
