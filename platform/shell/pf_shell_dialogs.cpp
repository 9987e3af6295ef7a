#include "platform/shell/pf_shell_dialogs.h"

#include "platform/fs/pf_file.h"
#include "platform/fs/pf_path.h"
#include "platform/shell/pf_shell_dialogs_internal.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace kx {

namespace {

std::atomic<PfShellPicker*> installed_picker{nullptr};

thread_local uint32_t extended_error = 0;

std::string native_of(const std::u16string& path)
{
    std::string out(3 * path.size() + 1, '\0');
    out.resize(pf_path_to_native(path.data(), path.size(), out.data(), out.size()));
    return out;
}

bool stat_of(const std::u16string& path, struct stat& st)
{
    return !path.empty() && stat(native_of(path).c_str(), &st) == 0;
}

} // namespace

PfShellPicker* shell_picker() { return installed_picker.load(std::memory_order_acquire); }

PfShellPicker* pf_shell_picker_set(PfShellPicker* picker) { return installed_picker.exchange(picker); }

uint32_t pf_comm_dlg_extended_error() { return extended_error; }

std::u16string dialog_path(const std::u16string& path)
{
    std::u16string out = path;
    std::replace(out.begin(), out.end(), u'\\', u'/');
    while (out.size() > 1 && out.back() == u'/')
        out.pop_back();
    return out;
}

std::u16string dialog_path(const char16_t* path) { return dialog_path(std::u16string(path ? path : u"")); }

std::u16string dialog_current_folder()
{
    char buf[4096];
    const size_t n = pf_path_current_folder(buf, sizeof buf);
    std::u16string out(n + 1, u'\0');
    out.resize(pf_path_from_native(buf, n, out.data(), out.size()));
    return out;
}

std::u16string dialog_absolute(const std::u16string& path, const std::u16string& folder)
{
    if (path.empty() || path[0] == u'/' || folder.empty())
        return path;
    return folder.back() == u'/' ? folder + path : folder + u'/' + path;
}

std::u16string dialog_parent(const std::u16string& path)
{
    const size_t slash = path.rfind(u'/');
    if (slash == std::u16string::npos)
        return std::u16string();
    return slash == 0 ? std::u16string(u"/") : path.substr(0, slash);
}

std::u16string dialog_name(const std::u16string& path)
{
    const size_t slash = path.rfind(u'/');
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

bool dialog_exists(const std::u16string& path)
{
    struct stat st;
    return stat_of(path, st);
}

bool dialog_is_folder(const std::u16string& path)
{
    struct stat st;
    return stat_of(path, st) && S_ISDIR(st.st_mode);
}

namespace {

std::vector<PfFileFilter> filters_of(const char16_t* list)
{
    std::vector<PfFileFilter> out;
    if (!list)
        return out;
    const char16_t* p = list;
    while (*p) {
        PfFileFilter f;
        f.description = p;
        p += f.description.size() + 1;
        // A description without its patterns ends the list, as Windows reads it.
        if (!*p)
            break;
        f.patterns = p;
        p += f.patterns.size() + 1;
        out.push_back(std::move(f));
    }
    return out;
}

// The text in the caller's buffer up to its first zero.
std::u16string buffer_text(const char16_t* buf, uint32_t units)
{
    uint32_t n = 0;
    while (n < units && buf[n])
        ++n;
    return std::u16string(buf, n);
}

bool has_extension(const std::u16string& path) { return dialog_name(path).find(u'.') != std::u16string::npos; }

uint16_t offset16(size_t n) { return static_cast<uint16_t>(std::min<size_t>(n, 0xFFFF)); }

bool fail(uint32_t error)
{
    extended_error = error;
    return false;
}

// Where a check sends the user back to: the folder and name of the choice.
void back_to(PfFilePickRequest& request, const std::u16string& path)
{
    const std::u16string folder = dialog_parent(path);
    if (dialog_is_folder(folder))
        request.folder = folder;
    request.name = dialog_name(path);
}

// The choice as full paths, checked as the flags ask; false sends the
// user back (request updated).
bool accept(PfShellPicker& picker, PfFilePickRequest& request, std::vector<std::u16string>& paths)
{
    for (std::u16string& p : paths)
        p = dialog_absolute(dialog_path(p), request.folder);

    // A folder named alone is opened, as Windows' dialog does with a folder
    // typed into its name field.
    if (paths.size() == 1 && dialog_is_folder(paths[0])) {
        request.folder = paths[0];
        request.name.clear();
        return false;
    }
    const std::u16string folder = dialog_parent(paths[0]);
    for (const std::u16string& p : paths) {
        if (dialog_parent(p) != folder) {
            (void)picker.notice(PfPickNotice::invalid_name, p);
            back_to(request, paths[0]);
            return false;
        }
    }
    const uint32_t flags = request.flags;
    if (!request.default_extension.empty()) {
        for (std::u16string& p : paths) {
            // Open keeps a name that exists as it is; Save always adds the
            // extension to a name without one.
            if (!has_extension(p) && (request.save || !dialog_exists(p)))
                p += u'.' + request.default_extension;
        }
    }
    for (const std::u16string& p : paths) {
        if ((flags & (PF_OFN_PATHMUSTEXIST | PF_OFN_FILEMUSTEXIST)) && !dialog_is_folder(dialog_parent(p))) {
            (void)picker.notice(PfPickNotice::path_not_found, p);
            back_to(request, p);
            return false;
        }
        if ((flags & PF_OFN_FILEMUSTEXIST) && !dialog_exists(p)) {
            (void)picker.notice(PfPickNotice::file_not_found, p);
            back_to(request, p);
            return false;
        }
        if (request.save && (flags & PF_OFN_OVERWRITEPROMPT) && dialog_exists(p) &&
            !picker.notice(PfPickNotice::replace, p)) {
            back_to(request, p);
            return false;
        }
    }
    return true;
}

// Puts the choice into the caller's buffer in Windows' layout.
bool write_choice(PfOpenFileNameW& ofn, const std::vector<std::u16string>& paths, bool multiple)
{
    std::u16string text;
    if (paths.size() == 1) {
        const std::u16string& p = paths[0];
        text = p;
        text += u'\0';
        if (multiple)
            text += u'\0'; // no second string: one file
        const size_t name = p.rfind(u'/') + 1;
        const size_t dot = p.rfind(u'.');
        ofn.file_offset = offset16(name);
        ofn.file_extension = offset16(dot != std::u16string::npos && dot >= name ? dot + 1 : p.size());
    } else {
        const std::u16string folder = dialog_parent(paths[0]);
        text = folder;
        text += u'\0';
        for (const std::u16string& p : paths) {
            text += dialog_name(p);
            text += u'\0';
        }
        text += u'\0';
        ofn.file_offset = offset16(folder.size() + 1);
        ofn.file_extension = 0;
    }
    if (text.size() > ofn.max_file) {
        // Windows puts the units needed in the buffer's first two bytes.
        ofn.file[0] = static_cast<char16_t>(std::min<size_t>(text.size(), 0xFFFF));
        return fail(PF_FNERR_BUFFERTOOSMALL);
    }
    std::memcpy(ofn.file, text.data(), 2 * text.size());
    return true;
}

bool run_file_dialog(PfOpenFileNameW* ofn, bool save)
{
    extended_error = 0;
    if (!ofn)
        return fail(PF_CDERR_INITIALIZATION);
    if (ofn->struct_size != PF_OPENFILENAME_SIZE_VERSION_400)
        return fail(PF_CDERR_STRUCTSIZE);
    if (!ofn->file || ofn->max_file == 0)
        return fail(PF_CDERR_INITIALIZATION);
    PfShellPicker* picker = shell_picker();
    if (!picker)
        return false;

    const std::u16string start_folder = dialog_current_folder();
    PfFilePickRequest request;
    request.owner = ofn->owner;
    request.save = save;
    request.multiple = !save && (ofn->flags & PF_OFN_ALLOWMULTISELECT);
    request.flags = ofn->flags;
    request.filters = filters_of(ofn->filter);
    request.filter_index = ofn->filter_index;
    if (request.filter_index == 0 || request.filter_index > request.filters.size())
        request.filter_index = 1;
    request.title = ofn->title ? ofn->title : u"";
    request.default_extension = ofn->default_extension ? ofn->default_extension : u"";
    // A path in the name field names the folder to open in; else the
    // initial folder, else the current one.
    const std::u16string initial = dialog_path(buffer_text(ofn->file, ofn->max_file));
    if (initial.find(u'/') != std::u16string::npos) {
        request.folder = dialog_absolute(dialog_parent(initial), start_folder);
        request.name = dialog_name(initial);
    } else {
        request.folder = ofn->initial_dir && ofn->initial_dir[0]
                             ? dialog_absolute(dialog_path(ofn->initial_dir), start_folder)
                             : start_folder;
        request.name = initial;
    }

    std::vector<std::u16string> paths;
    for (;;) {
        PfFilePickChoice choice;
        choice.filter_index = request.filter_index;
        if (!picker->pick_files(request, choice))
            break;
        // A picker that answers nothing, or several files where one was
        // asked for, has failed.
        if (choice.paths.empty() || (!request.multiple && choice.paths.size() > 1)) {
            extended_error = PF_CDERR_DIALOGFAILURE;
            break;
        }
        request.filter_index = choice.filter_index;
        if (accept(*picker, request, choice.paths)) {
            paths = std::move(choice.paths);
            break;
        }
    }

    bool chosen = false;
    if (!paths.empty() && write_choice(*ofn, paths, request.multiple)) {
        ofn->filter_index = request.filter_index;
        chosen = true;
    }
    // The current folder: kept with OFN_NOCHANGEDIR, else where the user
    // chose, as on Windows.
    const std::u16string folder =
        chosen && !(ofn->flags & PF_OFN_NOCHANGEDIR) ? dialog_parent(paths[0]) : start_folder;
    if (!folder.empty() && folder != dialog_current_folder())
        (void)pf_current_folder_set(native_of(folder).c_str());
    return chosen;
}

} // namespace

bool pf_get_open_file_name_w(PfOpenFileNameW* ofn) { return run_file_dialog(ofn, false); }

bool pf_get_save_file_name_w(PfOpenFileNameW* ofn) { return run_file_dialog(ofn, true); }

} // namespace kx
