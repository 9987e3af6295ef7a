#pragma once
// Simple forms of the control kinds a dialog form names before their full
// controls exist: they keep the form's numbering, results and dependencies.
//
// ComboStandIn (type code 6, or 23 for the glyph form) is a text field
// that holds a list of entries and steps through them with Up and Down;
// typing is allowed only while it is editable. Its value follows its
// storage kind as a combobox's does: 0 the entry's index, 1 its id, 2 its
// text, 3 its alias.
//
// IconImageControl is an image control that owns its picture.
//
// GUI thread only.

#include "controls/edit/kx_editbox.h"
#include "controls/kx_image_control.h"
#include "controls/list/kx_listbox.h"
#include "window/kx_icon.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

constexpr int32_t COMBO_STORAGE_INDEX = 0;
constexpr int32_t COMBO_STORAGE_ID = 1;
constexpr int32_t COMBO_STORAGE_TEXT = 2;
constexpr int32_t COMBO_STORAGE_ALIAS = 3;

class ComboStandIn : public Editbox {
public:
    ComboStandIn();

    // The entries, kept in a list that is never shown.
    Listbox list;
    int32_t storage = COMBO_STORAGE_TEXT;
    bool editable = true;
    // The drop-down-list flag 1 of the form's combobox.
    uint32_t combo_flags = 0;

    // Entries from one text: each part a name, "name[id]" gives the id.
    void entries_add(const std::vector<std::string>& parts, uint32_t add_flags);
    void sorted_set(bool on);
    bool sorted_get() const { return (list.list_flags & LIST_SORTED) != 0; }
    void editable_set(bool on);
    void storage_set(int32_t kind) { storage = kind; }
    // The glyph form: type code 23, its value the chosen glyph's number.
    void glyph_form_set() { type = CONTROL_TYPE_GLYPH_COMBOBOX; }
    int selected_get() const { return list.selected_index_get(); }
    // Shows the entry (nothing for an index outside the entries).
    bool select(int index);

    void value_get(Var& out) override;
    bool value_set(const Var& v) override;
    int32_t list_value_get() override;
    bool is_editable_combobox() const override { return editable; }
    bool key_down(uint32_t key, uint32_t modifiers) override;
};

class IconImageControl : public ImageControl {
public:
    IconImageControl();
    Icon own_icon;
};

// The installed font families, sorted, each once.
std::vector<std::string> font_family_names();

} // namespace kx
