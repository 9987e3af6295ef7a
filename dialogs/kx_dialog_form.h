#pragma once
// DialogForm: the builder behind most of the program's dialogs. It makes
// controls one call at a time (or from a text in the dialog-description
// language, kx_dialog_language.cpp), numbers them in the order they were
// added (nested ones included), hands the top-level ones with their layout
// flags to the window's automatic layout, nests the others into the open
// container (a checkbox's dependents, a drawer folder, a group box, an item
// bar), and at the end collects one result text per control.
//
// The form owns its controls. A control's number is its position in
// `controls`; every operation by number answers null, false, "" or
// 0x80000000 for a number outside them.
//
// GUI thread only.

#include "controls/base/kx_control.h"
#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"
#include "dialogs/kx_font_picker.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace kx {

class ButtonControl;
class CheckboxControl;
class CheckListControl;
class ColorEditControl;
class ComboboxControl;
class DividerControl;
class DrawerControl;
class Editbox;
class FileEditControl;
class FolderEditControl;
class FancyTextControl;
class GlyphComboboxControl;
class GroupboxControl;
class HistoryComboboxControl;
class Icon;
class IconImageControl;
class ImageControl;
class Listbox;
class RadioControl;
class ScrollbarControl;
class SpacerControl;
class TableControl;
class TextControl;
class WindowBase;

// --- Layout bits the kit sets or tests (the rest pass to the layout) ---
constexpr uint32_t FORM_NEW_ROW = 0x400000;
constexpr uint32_t FORM_INDENT = 0x8000000;
constexpr uint32_t FORM_WIDTH_GROUP_SHIFT = 16;
constexpr uint32_t FORM_FIXED_WIDTH = 0x1000000;
constexpr uint32_t FORM_CENTRED_BUTTON = 0x1100080;
constexpr uint32_t FORM_BUTTON_ROW = 0x80000000u;
constexpr uint32_t FORM_OK_ROW = 0x80400000u;
constexpr uint32_t FORM_GROUP_STRETCH = 0x4000000;
constexpr uint32_t FORM_NOT_IN_LAYOUT = 0x8000;
constexpr uint32_t FORM_ICON_IMAGE = 0x400080;

// --- Container kinds of the open-container stack ---
constexpr uint32_t FORM_CONTAINER_CHECKBOX = 2;
constexpr uint32_t FORM_CONTAINER_DRAWER = 10;
constexpr uint32_t FORM_CONTAINER_GROUP = 17;
constexpr uint32_t FORM_CONTAINER_ITEM_BAR = 28;

// --- Flags of standard_buttons_add ---
constexpr uint32_t FORM_BUTTONS_OK_DEFAULT = 0x1;
constexpr uint32_t FORM_BUTTONS_KEEP_WINDOW_FLAGS = 0x2; // the window's: no 0x180 bits
constexpr uint32_t FORM_BUTTONS_SPACER = 0x4;
constexpr uint32_t FORM_BUTTONS_NO_CANCEL = 0x8;
constexpr uint32_t FORM_BUTTONS_HELP = 0x10;
constexpr uint32_t FORM_BUTTONS_BEGIN = 0x20;
constexpr uint32_t FORM_BUTTONS_NO_DIVIDER = 0x40;
constexpr uint32_t FORM_BUTTONS_GROUPED = 0x80;
constexpr uint32_t FORM_BUTTONS_WINDOW_DEFAULT = 0x100; // the window's: OK is its default button

// Command ids of the kit's buttons.
constexpr int32_t FORM_COMMAND_NONE = 11000;
constexpr int32_t FORM_COMMAND_OK = 11021;
constexpr int32_t FORM_COMMAND_CANCEL = 11022;

// The text zoom of a button in the button row.
constexpr double FORM_BUTTON_ZOOM = 1.175;

// What control_int_get answers for a number outside the controls.
constexpr int32_t FORM_NO_CONTROL = INT32_MIN;

// Type codes of the control kinds the form knows beyond the base's.
constexpr uint32_t FORM_TYPE_COLOR_EDIT = 19;
constexpr uint32_t FORM_TYPE_TEXTURE = 34;

// One open container: its kind, the control and the folder or item that
// receives the controls.
struct FormContainer {
    uint32_t kind = 0;
    Control* container = nullptr;
    int32_t index = 0;
};

class DialogForm {
public:
    DialogForm();
    virtual ~DialogForm();
    DialogForm(const DialogForm&) = delete;
    DialogForm& operator=(const DialogForm&) = delete;

    // ===== Members =====
    Control* focus_control = nullptr;       // not owned
    std::vector<FormContainer> containers;  // the innermost last
    // Owned, in the order of addition. A slot may be null: a control kind
    // that has nothing to show still takes its number.
    Vector<Control*> controls;
    ControlPositions layout;                // ends with its terminating entry
    Vector<String> results;                 // grows on demand
    bool button_row = false;

    // ===== Virtual operations =====
    // The first control whose name equals the text byte for byte; null for
    // an empty name or none.
    virtual Control* control_find(const char* name);
    // A control was put into the layout (derived forms follow it).
    virtual void on_control_added(Control* control, uint32_t layout_flags);

    // ===== Adding (every add ends in control_add) =====
    // Records the control (null takes a number and nothing else), nests it
    // into the innermost open container or else puts it into the layout
    // (unless FORM_NOT_IN_LAYOUT). Answers the control.
    Control* control_add(Control* control, uint32_t layout_flags);
    // A new control of kind T, added with the layout flags.
    template <class T, class... Args> T* control_new(uint32_t layout_flags, Args&&... args)
    {
        T* c = new T(std::forward<Args>(args)...);
        control_add(c, layout_flags);
        return c;
    }

    IconImageControl* icon_image_add();
    ImageControl* icon_add(uint32_t flags, Icon* icon);
    ButtonControl* button_add(uint32_t flags, const char* text);
    ButtonControl* button_icon_add(uint32_t flags, const char* text, Icon* icon);
    ButtonControl* ok_button_add(uint32_t flags);
    ButtonControl* cancel_button_add(uint32_t flags);
    ButtonControl* help_button_add(uint32_t flags, const char* topic);
    ButtonControl* exit_button_add();
    ButtonControl* ok_default_add();
    ButtonControl* cancel_default_add();
    ButtonControl* small_button_add(uint32_t flags, const char* text, Icon* icon);
    CheckboxControl* checkbox_add(uint32_t flags, const char* text);
    RadioControl* radio_add(uint32_t flags, const char* text);
    CheckListControl* check_list_add();
    Listbox* list_add(uint32_t flags);
    ComboboxControl* combobox_add(uint32_t flags);
    ComboboxControl* dropdown_list_add(uint32_t flags);
    ComboboxControl* wide_dropdown_list_add();
    HistoryComboboxControl* history_combobox_add();
    // The installed families that pass filter (PF_FONT_FAMILIES_* bits; 0
    // all of them), with the font picker behind its browse button.
    FontComboboxControl* font_combobox_add(uint32_t flags, uint32_t filter = 0);
    GlyphComboboxControl* glyph_combobox_add(uint32_t flags);
    ColorEditControl* color_edit_add(uint32_t flags);
    Editbox* editbox_add(uint32_t flags);
    Editbox* editbox_mode2_add(uint32_t flags);
    FileEditControl* file_edit_add(uint32_t flags);
    FileEditControl* file_edit_add_w();
    Editbox* file_list_add(uint32_t flags);
    FolderEditControl* folder_edit_add(uint32_t flags);
    ScrollbarControl* scroll_add(uint32_t flags);
    TableControl* table_add();
    SpacerControl* spacer_add(double size);
    DividerControl* divider_add(uint32_t flags);
    DividerControl* button_divider_add();
    TextControl* text_add(uint32_t flags, const char* text);
    TextControl* text_add_w(const char16_t* text);
    TextControl* right_text_add(uint32_t flags, const char* text);
    TextControl* title_add(const char* text);
    FancyTextControl* fancy_text_add(uint32_t flags, const char* text);
    TextControl* column_overwrite_warning_add();
    TextControl* parent_elements_heading_add();
    // A stock-texture picker; its result is the texture's number.
    Control* texture_picker_add(uint32_t flags);

    // The standard row: spacer, divider, OK, Cancel, Help by the flags.
    ButtonControl* standard_buttons_add(uint32_t flags);

    // ===== Containers =====
    GroupboxControl* group_start(uint32_t flags, const char* caption);
    GroupboxControl* plain_group_start();
    // The last control when it is a checkbox (null otherwise).
    CheckboxControl* checkbox_group_start();
    DrawerControl* bar_start();
    // A folder of the innermost drawer; nothing without one.
    void folder_start(const char* caption);
    // Pops the innermost container only when it is a drawer.
    void bar_end();
    void container_end();

    // ===== Access by number =====
    int count() const { return controls.count; }
    Control* control_get(int n) const;
    Control* control_first();
    Control* control_next();
    Control* control_last() const;
    int control_index_of(const Control* control) const;
    bool control_enabled_set(int n, bool enabled);
    void control_value_set(int n, const Var& value);
    int32_t control_int_get(int n) const;
    void control_text_set(int n, const char* text);
    void controls_attach(WindowBase* window);
    // Empties the form: every control deleted, the last first.
    void clear();

    // ===== Results =====
    void result_set(int n, const char* text);
    void result_set_string(int n, const String& text);
    String result_get(int n) const;
    bool result_bool_get() const;
    void results_collect();

    // ===== The description language (kx_dialog_language.cpp) =====
    // Builds the controls of a description; false with the error position
    // (a byte offset) and the message (the message, "\r\n\r\n", the text
    // with " <!ERROR!> " at the position). Either output may be null.
    // The controls of the items before an error stay in the form.
    bool parse(const char* text, int32_t* error_position, String* error_message);
    bool parse(const String& text, int32_t* error_position, String* error_message);
    static void parse_error(const String& text, int32_t position, int32_t* error_position, String* error_message,
                            const char* message);

private:
    int cursor_ = -1;
    void button_zoom_apply(ButtonControl* b);
};

} // namespace kx
