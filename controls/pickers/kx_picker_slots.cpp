/*
 * Sends each prompt of the picker controls through a function pointer in one shared table,
 * g_slots, and answers with a built-in default while that pointer is null. The defaults lean to
 * the cautious side: a choice counts as cancelled and a deletion as refused. Folders and pictures
 * go to the desktop's shell instead.
 */
#include "controls/pickers/kx_picker_slots.h"

#include "core/text/kx_codepage.h"
#include "platform/shell/pf_shell.h"
#include "system/shell/kx_shell.h"

#include <string>

namespace kx {

namespace {

PickerSlots g_slots;

bool has_wildcard(const String& path)
{
    // String length counts bytes, two per UTF-16 unit, so "a*" has length 4 and the loop looks at
    // two characters.
    const char16_t* p = path.data_w();
    for (int i = 0; p && i < path.length / 2; ++i)
        if (p[i] == u'*' || p[i] == u'?')
            return true;
    return false;
}

} // namespace

PickerSlots picker_slots_set(const PickerSlots& slots)
{
    const PickerSlots old = g_slots;
    // The whole table is replaced, so an entry left null in the new one returns to its default.
    g_slots = slots;
    return old;
}

const PickerSlots& picker_slots() { return g_slots; }

bool picker_file_match_choose(WindowBase* parent, String& path, uint32_t flags)
{
    if (g_slots.file_match_choose)
        return g_slots.file_match_choose(parent, path, flags);
    if (!has_wildcard(path))
        return true;
    // A path such as "*.log" comes back empty as well as answered with false.
    path.clear();
    return false;
}

bool picker_file_delete_refused(WindowBase* parent, const String& file, const String& title)
{
    if (g_slots.file_delete_confirm)
        return g_slots.file_delete_confirm(parent, file, title);
    return true;
}

bool picker_folder_explore(WindowBase* parent, const String& folder, uint32_t flags)
{
    if (g_slots.folder_explore)
        return g_slots.folder_explore(parent, folder, flags);
    return explore_folder_w(folder);
}

bool picker_image_preview(WindowBase* owner, const String& path, Icon* icon)
{
    if (g_slots.image_preview)
        return g_slots.image_preview(owner, path, icon);
    // No preview window yet: the desktop's own viewer shows the picture,
    // provided it is a plain document that the opener cannot start as a
    // program.
    String utf8;
    // The document test takes 8-bit text, so a path that cannot be converted is never opened.
    if (!wide_to_multibyte(path.data_w(), path.length / 2, utf8, 65001, nullptr, 0) || utf8.length == 0 ||
        !pf_shell_plain_document(std::string(utf8.data, size_t(utf8.length)).c_str()))
        return false;
    return shell_open_w(path);
}

bool picker_folder_choose(WindowBase* parent, const String& caption, String& folder)
{
    if (g_slots.folder_choose)
        return g_slots.folder_choose(parent, caption, folder);
    return false;
}

} // namespace kx
