#include "system/shell/kx_shortcut.h"

#include "system/ole/kx_ole.h"

#include "files/io/kx_file_info.h"

namespace kx {

namespace {

const char16_t* units(const String& s) { return s.length > 0 ? s.data_w() : u""; }

} // namespace

void shortcut_extension_ensure(String& path)
{
    if (!path.contains_cstr_i_w(u".lnk"))
        path.append_bytes(u".LNK", 8);
}

String shortcut_file_path_w(const String& link_path)
{
    String file = link_path;
    shortcut_extension_ensure(file);
    if (file.ends_with_cstr_i_w(u".lnk"))
        file.set_length(file.length - 8);
    file.append_bytes(u".desktop", 16);
    return file;
}

PfShellLinkW* shortcut_link_create(const String& target)
{
    pf_shell_link_class_register();
    (void)ole_initialize();
    void* object = nullptr;
    if (pf_hr_failed(pf_co_create_instance(PF_CLSID_SHELL_LINK, nullptr, PF_CLSCTX_INPROC_SERVER,
                                           PF_IID_ISHELLLINKW, &object)))
        return nullptr;
    auto* link = static_cast<PfShellLinkW*>(object);
    (void)link->set_path(units(target));
    (void)link->set_icon_location(units(target), 0);
    return link;
}

bool shortcut_create(const String& link_path, const String& target)
{
    PfShellLinkW* link = nullptr;
    PfPersistFile* file = nullptr;
    bool saved = false;
    try {
        link = shortcut_link_create(target);
        void* persist = nullptr;
        if (link && !pf_hr_failed(link->query(PF_IID_IPERSISTFILE, &persist))) {
            file = static_cast<PfPersistFile*>(persist);
            const String path = shortcut_file_path_w(link_path);
            (void)create_parent_folders_w(units(path));
            saved = file->save(units(path), false) == PF_S_OK;
        }
    } catch (...) {
        saved = false;
    }
    if (file)
        file->release();
    if (link)
        link->release();
    return saved;
}

} // namespace kx
