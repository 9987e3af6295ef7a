#include "dialogs/kx_dialog_standins.h"

#include "platform/gdi/pf_gdi_font.h"
#include "window/kx_window_base.h"
#include "window/kx_window_input.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace kx {

ComboStandIn::ComboStandIn()
{
    type = CONTROL_TYPE_COMBOBOX;
    list.list_flags |= LIST_NO_SCROLLBAR;
}

void ComboStandIn::entries_add(const std::vector<std::string>& parts, uint32_t add_flags)
{
    list.entries_add_list(parts, add_flags);
}

void ComboStandIn::sorted_set(bool on) { list.sorted_set(on); }

void ComboStandIn::editable_set(bool on)
{
    editable = on;
    if (on)
        options &= ~EDIT_READ_ONLY;
    else
        options |= EDIT_READ_ONLY;
}

bool ComboStandIn::select(int index)
{
    if (!list.valid_index(index))
        return false;
    list.select(index, LIST_EVENT_PROGRAM);
    const std::string t = list.entry_text_get(index);
    Editbox::text_set(t.c_str());
    return true;
}

void ComboStandIn::value_get(Var& out)
{
    const int i = list.selected_index_get();
    switch (storage) {
    case COMBO_STORAGE_INDEX: out.set_int(i); return;
    case COMBO_STORAGE_ID: out.set_int(list.valid_index(i) ? list.entry_value_get(i) : -1); return;
    case COMBO_STORAGE_ALIAS: {
        const std::string a = list.entry_alias_get(i);
        out.set_string_n(a.data(), int(a.size()));
        return;
    }
    default: break;
    }
    // The text as it stands: an editable field may hold a text that is no
    // entry.
    Editbox::value_get(out);
}

bool ComboStandIn::value_set(const Var& v)
{
    switch (storage) {
    case COMBO_STORAGE_INDEX: return select(v.as_int());
    case COMBO_STORAGE_ID: return select(list.find_by_value(v.as_int()));
    case COMBO_STORAGE_ALIAS: {
        const String a = v.as_string();
        return select(list.find_by_alias(a.data ? a.data : ""));
    }
    default: break;
    }
    const String t = v.as_string();
    const char* s = t.data ? t.data : "";
    const int found = list.find_by_text(s);
    if (found >= 0)
        return select(found);
    if (!editable)
        return false;
    list.selection_clear(0);
    return Editbox::text_set(s);
}

int32_t ComboStandIn::list_value_get()
{
    const int i = list.selected_index_get();
    if (list.valid_index(i)) {
        // Typing into an editable field leaves the entry behind.
        const std::string t = list.entry_text_get(i);
        const String now = text_get_narrow();
        if (std::string(now.data ? now.data : "", size_t(now.length > 0 ? now.length : 0)) == t)
            return list.entry_value_get(i);
    }
    return INT32_MIN;
}

bool ComboStandIn::key_down(uint32_t key, uint32_t modifiers)
{
    if ((key == KEY_UP || key == KEY_DOWN) && (modifiers & 7) == 0 && list.count() > 0) {
        int i = list.selected_index_get();
        if (key == KEY_DOWN)
            i = i < 0 ? 0 : std::min(i + 1, list.count() - 1);
        else
            i = i < 0 ? 0 : std::max(i - 1, 0);
        select(i);
        if (WindowBase* w = parent_get())
            w->enable_states_update();
        return true;
    }
    const bool handled = Editbox::key_down(key, modifiers);
    if (handled && editable)
        if (WindowBase* w = parent_get())
            w->enable_states_update();
    return handled;
}

IconImageControl::IconImageControl() { icon = &own_icon; }

namespace {

int32_t family_collect(const PfLogFontA* font, const PfTextMetricA*, uint32_t, intptr_t data)
{
    auto* names = reinterpret_cast<std::set<std::string>*>(data);
    if (font && font->face_name[0] && font->face_name[0] != '@')
        names->insert(std::string(font->face_name, strnlen(font->face_name, sizeof font->face_name)));
    return 1;
}

} // namespace

std::vector<std::string> font_family_names()
{
    std::set<std::string> names;
    PfLogFontA filter;
    filter.char_set = PF_DEFAULT_CHARSET;
    pf_enum_font_families_ex_a(0, &filter, family_collect, intptr_t(&names), 0);
    return std::vector<std::string>(names.begin(), names.end());
}

} // namespace kx
