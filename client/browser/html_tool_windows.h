#pragma once
// The windows of the HTML editor's tools: Edit Style, the Attribute
// Editor, Insert Button with its live preview, Insert Groupbox, Insert
// Smiley, the spell check's and the date and time commands, View Source,
// View in Browser, the Browser window, Print HTML and the CSS validation.
// Their work on the document is html_tools.h's.
//
// GUI thread only.

#include "client/browser/html_tools.h"
#include "client/browser/html_view_control.h"
#include "controls/windows/kx_text_window.h"
#include "dialogs/kx_dialog_window.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kx {
class CheckboxControl;
class CheckListControl;
class ColorEditControl;
class ComboboxControl;
class Editbox;
class Listbox;
class RadioControl;
}

namespace ostrel {

// ===== Edit Style =====

class EditStyleWindow : public kx::DialogWindow {
public:
    // The folder "Scope" by the selection's kind: radios for a text
    // selection (1), the table of enclosing elements otherwise.
    explicit EditStyleWindow(int32_t selection_kind);
    ~EditStyleWindow() override;

    struct StyleField {
        kx::CheckboxControl* check = nullptr;
        kx::ComboboxControl* value = nullptr;
        kx::ColorEditControl* colour = nullptr;
    };
    std::vector<StyleField> fields;
    kx::RadioControl* scope_radios[3] = {nullptr, nullptr, nullptr};
    kx::CheckListControl* scope_table = nullptr;
    kx::String state_file;
    const int32_t kind;

    // The declaration list of the checked fields.
    void style_text(std::string& css) const;
    // 0 SPAN, 1 DIV, 2 each element.
    int32_t scope_choice() const;
    void scope_rows_fill(BrowserHost& host, const std::vector<int32_t>& elements);
    std::vector<size_t> scope_rows_checked() const;
    void settings_exchange(bool load) override;
};

// ===== Attribute Editor =====

class AttributeEditorWindow : public kx::DialogWindow {
public:
    AttributeEditorWindow();
    ~AttributeEditorWindow() override;

    std::vector<HtmlAttributeEditorTag> tags;
    kx::Listbox* tag_list = nullptr;
    kx::Listbox* table = nullptr;   // one row per attribute: "name = value", sorted
    kx::ComboboxControl* value = nullptr; // the chosen row's value, with its attribute's value list
    kx::String state_file;
    int32_t shown_tag = -1;
    int32_t shown_row = -1;

    void tags_set(std::vector<HtmlAttributeEditorTag> t);
    // The chosen tag's attributes into the table.
    void tag_show();
    // The table's values back into the tag shown (before another tag shows,
    // and on OK).
    void tag_store();
    void row_show(int32_t row);
    bool on_ok() override;
    bool list_changed(kx::Listbox* list, int32_t code) override;
    void settings_exchange(bool load) override;
};

// ===== Insert Button =====

class InsertButtonWindow : public kx::DialogWindow {
public:
    InsertButtonWindow();
    ~InsertButtonWindow() override;

    kx::Editbox* text = nullptr;
    kx::Editbox* link = nullptr;
    kx::ColorEditControl* text_colour = nullptr;
    kx::ColorEditControl* background = nullptr;
    kx::Editbox* padding = nullptr;
    kx::CheckboxControl* gradient = nullptr;
    kx::CheckboxControl* shadow = nullptr;
    kx::CheckboxControl* small_caps = nullptr;
    RoveVavaControl* preview = nullptr;
    // The preview's document as last built (for tests and the log).
    std::string preview_html;

    ButtonValues values() const;
    std::string button_style() const;
    std::string link_text() const;
    std::string button_text() const;
    void preview_update();

    void on_create() override;
    void command(int32_t id) override;
    void control_change_after(kx::Control* c) override;
    void checkbox_changed(kx::Control* c, bool checked) override;
};

// ===== View Source and the Browser window =====

class ViewSourceWindow : public kx::TextWindow {
public:
    ViewSourceWindow();
    ~ViewSourceWindow() override;
    void command(int32_t id) override;
    void on_create() override;

private:
    // The window's menu bar, which the window only points at.
    kx::MenuBar menus;
};

class BrowserWindow : public kx::WindowBase {
public:
    BrowserWindow();
    ~BrowserWindow() override;

    RoveVavaControl control;
    // flags: 1 no saved window state, 2 not brought to the front, 4 no
    // pictures downloaded.
    bool open(kx::WindowBase* parent, const char* title, const std::string& html, uint32_t flags);
    void layout() override;
    bool settings_exchange(bool load);
};

// The "Unsubscribe And Delete" page, until its window closes.
void browser_window_show(kx::WindowBase* parent, const std::string& html);
// Prints the HTML with a header; false for an empty text.
bool html_print(const std::string& html, const char16_t* header);

// ===== CSS validation =====

// The validation service's address: rovevava.ini, [CSSValidator] Address,
// by default https://jigsaw.w3.org/css-validator/validator.
std::string css_validator_address();
void css_validator_address_set(const std::string& address);
// Posts the style sheet (UTF-8) to the service and shows its answer, or
// the error box; nothing without a parent.
void css_validate(kx::WindowBase* parent, const char* css);
// What the answer is shown in (tests replace it); the default opens a
// BrowserWindow titled "Validate CSS" and waits for it to close.
using CssAnswerShow = void (*)(kx::WindowBase* parent, const std::string& html);
CssAnswerShow css_answer_show_set(CssAnswerShow show);
// The answer with the BASE element in its head.
std::string css_answer_with_base(const std::string& html, const std::string& address);

// ===== The commands =====

void style_edit(RoveVavaControl& control);
void attributes_edit(RoveVavaControl& control);
void button_insert_command(RoveVavaControl& control);
void groupbox_insert_command(RoveVavaControl& control);
void smiley_insert_command(RoveVavaControl& control);
int32_t spell_check_command(RoveVavaControl& control);
void date_time_insert_command(RoveVavaControl& control);
void view_source_command(RoveVavaControl& control, bool shift_held);
void view_in_browser_command(RoveVavaControl& control);
// Copy image and Save image as on the picture the last context menu was
// opened over (context_image): its bytes as the view read them, decoded
// onto the clipboard or written to the file chosen. E_FAIL without such a
// picture.
int32_t image_copy_command(RoveVavaControl& control);
int32_t image_save_command(RoveVavaControl& control);
// The name Save image as offers: the address's last part (none for a data
// URI: "picture"), with the extension when it has none.
std::string picture_save_name(const std::string& address, const char* extension);
// The smiley folder the client sets (the program's "Smilies" folder).
void smiley_folder_set(const std::string& folder);
const std::string& smiley_folder();

// The editor's tool commands of this file: false for another id.
bool html_tool_window_run(RoveVavaControl& control, int32_t id, int32_t& result);

} // namespace ostrel
