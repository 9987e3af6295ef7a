// The concrete controls' library: its start.

#include "controls/kx_controls.h"

#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_button.h"
#include "controls/kx_check_box.h"
#include "controls/kx_radio_button.h"
#include "controls/kx_scrollbar.h"
#include "controls/kx_text_control.h"
#include "controls/list/kx_listbox.h"
#include "controls/pickers/kx_color_edit.h"
#include "controls/table/kx_table.h"
#include "controls/tree/kx_tree_page.h"
#include "controls/windows/kx_rich_edit.h"

namespace kx {

namespace {

template <class T>
Control* make()
{
    return new T();
}

template <class T>
Control* copy_of(const Control& source)
{
    return new T(static_cast<const T&>(source));
}

} // namespace

void controls_register()
{
    // Each class with a type code adds its registration here, one line each.
    control_type_register(CONTROL_TYPE_EDITBOX, editbox_create, editbox_copy);
    control_type_register(CONTROL_TYPE_BUTTON, make<ButtonControl>, copy_of<ButtonControl>);
    control_type_register(CONTROL_TYPE_CHECKBOX, make<CheckboxControl>, copy_of<CheckboxControl>);
    control_type_register(CONTROL_TYPE_RADIO, make<RadioControl>, copy_of<RadioControl>);
    control_type_register(CONTROL_TYPE_TEXT, make<TextControl>, copy_of<TextControl>);
    control_type_register(CONTROL_TYPE_TABLE, table_create, table_copy);
    scrollbar_register();
    listbox_register();
    control_type_register(CONTROL_TYPE_COMBOBOX, make<ComboboxControl>, copy_of<ComboboxControl>);
    control_type_register(CONTROL_TYPE_GLYPH_COMBOBOX, make<GlyphComboboxControl>, copy_of<GlyphComboboxControl>);
    control_type_register(CONTROL_TYPE_RICH_EDIT, make<RichEditControl>, copy_of<RichEditControl>);
    control_type_register(CONTROL_TYPE_COLOR_EDIT, make<ColorEditControl>, copy_of<ColorEditControl>);
    // A tree page holds pages of the window's own controls: it is made,
    // never copied.
    control_type_register(CONTROL_TYPE_TREE_PAGE, make<TreePageControl>, nullptr);
}

} // namespace kx
