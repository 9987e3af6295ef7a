// The window's file history.

#include "window/kx_file_history.h"

#include "core/string/kx_cstr.h"
#include "core/text/kx_codepage.h"
#include "core/values/kx_serializer.h"
#include "window/kx_menu.h"
#include "window/kx_window_base.h"

namespace kx {

namespace {

// The key the list is both saved and loaded under; a changed name would no longer find lists
// already saved.
const char k_history_name[] = "FileHistory";

bool blank(const char* s)
{
    if (!s)
        return true;
    for (; *s; ++s)
        if (*s != ' ' && *s != '\t' && *s != '\r' && *s != '\n')
            return false;
    return true;
}

// Drops entries from the end, which is the oldest end when entries are added at the front: with 32
// entries, index 31 goes, then 30.
void cut(Vector<String>& history)
{
    while (history.count > FILE_HISTORY_MOST)
        history.remove(history.count - 1);
}

} // namespace

String file_history_menu_text(int n, const String& path)
{
    // The path's text as UTF-16 (a leading '|' marks a UTF-8 path; every
    // path here is UTF-8).
    const char* p = path.data ? path.data : "";
    if (*p == '|')
        ++p;
    String wide;
    (void)multibyte_to_wide(p, KX_ALL, wide, CP_UTF8_CODEPAGE);
    // The length is in bytes and a UTF-16 unit takes two.
    const int units = wide.length / 2;
    // 60 units are shown whole; 61 become three dots and the last 57, 60 again, which keeps the
    // file name's end visible.
    if (units > FILE_HISTORY_SHOWN_MOST) {
        String tail;
        tail.append_cstr_w(u"...");
        tail.append_cstr_w(wide.data_w() + (units - FILE_HISTORY_SHOWN_TAIL), FILE_HISTORY_SHOWN_TAIL);
        wide = tail;
    }
    return String::from_format_w(u"&%d  %s", n, wide.data_w() ? wide.data_w() : u"");
}

bool file_history_entry_loadable(const String& path)
{
    if (blank(path.data))
        return false;
    // Goes by length rather than to the terminator, so a zero byte inside the text is found and
    // refused too.
    for (int i = 0; i < path.length; ++i) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and UTF-8
        // paths would be refused.
        const unsigned char c = static_cast<unsigned char>(path.data[i]);
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

void WindowBase::file_history_add(const char* path, uint32_t add_flags)
{
    if (blank(path))
        return;
    if (String* present = file_history_find(path)) {
        // Moves to the front with the letter case it was stored with.
        const String kept = *present;
        // The search gave a pointer into the list but removal needs an index, so the entry is
        // matched by address. After the removal present must not be used.
        for (int i = 0; i < dynamic_commands.count; ++i) {
            if (dynamic_commands.get(i) == present) {
                dynamic_commands.remove(i);
                break;
            }
        }
        dynamic_commands.add_front(kept);
        // The count is the same as before, so no cut is needed.
        return;
    }
    const String entry = String::from_cstr(path);
    if (add_flags & FILE_HISTORY_APPEND)
        dynamic_commands.add(entry);
    else
        dynamic_commands.add_front(entry);
    cut(dynamic_commands);
    file_history_not_in_menu = false;
    // Either the caller's flag or the window's own setting holds the save back. It comes last so
    // that the saved list has the new entry and is already cut.
    if (!(add_flags & FILE_HISTORY_NO_SYNC) && !file_history_no_sync)
        state_save_and_sync();
}


// The result points into the list and holds only until the list changes.
String* WindowBase::file_history_find(const char* path)
{
    if (!path)
        return nullptr;
    for (int i = 0; i < dynamic_commands.count; ++i) {
        String* entry = dynamic_commands.get(i);
        if (cstr_equals_i(entry->data ? entry->data : "", path))
            return entry;
    }
    return nullptr;
}

void WindowBase::file_history_remove(int32_t index)
{
    if (index >= 0 && index < dynamic_commands.count) {
        dynamic_commands.remove(index);
        file_history_not_in_menu = false;
    }
}

void WindowBase::file_history_clear()
{
    dynamic_commands.clear();
    file_history_not_in_menu = false;
}

void WindowBase::file_history_menu_build(Menu& menu)
{
    // Each id is removed until none is left, so a rebuild does not double the entries.
    for (int id = COMMAND_HISTORY_FIRST; id < COMMAND_HISTORY_FIRST + FILE_HISTORY_MENU_MOST; ++id)
        while (menu.option_remove(id)) {
        }
    if (dynamic_commands.count == 0) {
        file_history_not_in_menu = true;
        return;
    }
    // A separator left at the end by an earlier build is used again, and an empty menu gets none
    // at its top.
    if (menu.count() > 0 && !menu.is_separator_at(menu.count() - 1))
        menu.separator_add();
    // Position, digit and command run together: index 0 shows as 1 with command 11023, index 8 as
    // 9 with 11031. A command less COMMAND_HISTORY_FIRST is therefore the list index.
    for (int i = 0; i < dynamic_commands.count && i < FILE_HISTORY_MENU_MOST; ++i) {
        const String text = file_history_menu_text(i + 1, *dynamic_commands.get(i));
        menu.option_add_w(text.data_w(), COMMAND_HISTORY_FIRST + i, nullptr, FILE_HISTORY_OPTION_FLAGS);
    }
}

bool WindowBase::file_history_exchange(Serializer& s)
{
    const bool ok = s.exchange_string_vector(k_history_name, dynamic_commands);
    if (!s.saving) {
        // Entries a user edited into the file that no menu or open can use
        // are left out.
        for (int i = dynamic_commands.count - 1; i >= 0; --i)
            if (!file_history_entry_loadable(*dynamic_commands.get(i)))
                dynamic_commands.remove(i);
        // Cut after the filter, so that refused entries do not use up any of the 30 places.
        cut(dynamic_commands);
        file_history_not_in_menu = false;
    }
    // Tells only how the exchange went; entries left out do not make it false.
    return ok;
}

} // namespace kx
