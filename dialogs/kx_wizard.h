#pragma once
// The settings wizard: a fixed sequence of dialog pages with Previous,
// Next, Finish and Cancel. A Wizard owns the pages; each page is a
// WizardWindow whose fields carry validation bits, checked in a fixed
// order before the wizard moves on, with a balloon at the first bad field.
// Pages may depend on the answers of earlier pages and are skipped when
// they do not apply.
//
// Stepping back when no earlier page applies keeps the user on the page
// shown: ending the run there would report a finished wizard whose later
// pages were never filled.
//
// GUI thread only.

#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_button.h"
#include "controls/kx_check_box.h"
#include "controls/kx_text_control.h"
#include "core/string/kx_string.h"
#include "dialogs/kx_dialog_window.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace kx {

class Icon;
class Wizard;
class WizardWindow;

// Validation bits of a field, checked in this order.
constexpr uint32_t WIZARD_REQUIRED = 0x400;
constexpr uint32_t WIZARD_NO_SPACES = 0x20000;
constexpr uint32_t WIZARD_EMAIL = 0x4000;
constexpr uint32_t WIZARD_DOMAIN = 0x40000;
constexpr uint32_t WIZARD_DOMAIN_LIST = 0x80000;
constexpr uint32_t WIZARD_DOMAIN_OR_IP = 0x100000;
constexpr uint32_t WIZARD_FILE_PATH = 0x800;
constexpr uint32_t WIZARD_FILE_NAME = 0x1000;
constexpr uint32_t WIZARD_PATH = 0x800000;
constexpr uint32_t WIZARD_FILE_EXISTS = 0x2000;
constexpr uint32_t WIZARD_FOLDER_EXISTS = 0x1000000;
constexpr uint32_t WIZARD_POSITIVE = 0x400000;
// Other bits: activating the field acts as Next; value transfer from a
// source control.
constexpr uint32_t WIZARD_AUTO_NEXT = 0x8000;
constexpr uint32_t WIZARD_SOURCE_VALUE_MASK = 0x7FF;
constexpr uint32_t WIZARD_SOURCE_CURRENT_ROW = 0x200;
constexpr uint32_t WIZARD_SOURCE_INVERT = 0x10000;
constexpr uint32_t WIZARD_SOURCE_EVEN_DISABLED = 0x200000;
constexpr uint32_t WIZARD_SOURCE_COMPARE = 0x2000000;

// Wizard::flags
constexpr uint32_t WIZARD_CANCELLED = 0x1;
constexpr uint32_t WIZARD_FINISH_ON_LAST_ONLY = 0x2;

// The message when no later page applies.
extern const char* const WIZARD_NO_MORE_PAGES;

struct WizardCallbackData {
    void (*function)(Wizard* wizard, WizardWindow* page, void* argument) = nullptr;
    void* argument = nullptr;
};

struct WizardControl {
    String description;       // dialog-description text, used without a control
    Control* source = nullptr; // a control whose value fills this field before the run
    Control* control = nullptr; // built by code; owned by the form once added
    uint32_t flags = 0;
    uint32_t form_flags = 0;
    int32_t form_index = -1; // where it stands in the form once built
};

class WizardWindow : public DialogWindow {
public:
    WizardWindow();

    int32_t index = 0;
    int32_t previous_button = -1;
    std::vector<WizardControl> controls;
    std::map<int32_t, WizardCallbackData> callbacks;
    int32_t if_checked_page = -1;
    int32_t if_checked_control = -1;
    int32_t if_any_page = -1;
    std::vector<int32_t> if_any_controls;
    int32_t if_selected_page = -1;
    int32_t if_selected_control = -1;
    Wizard* wizard = nullptr;
    WizardCallbackData create_callback;

    WizardControl* field_add(const char* description, uint32_t flags, uint32_t form_flags);
    WizardControl* control_add(Control* control, uint32_t form_flags, uint32_t flags);
    CheckboxControl* checkbox_add(const char* text);
    ComboboxControl* combobox_add();
    Editbox* editbox_add(uint32_t flags);
    TextControl* text_add(const char* text, uint32_t form_flags);
    TextControl* title_add(const char* text);
    // Builds the form: the fields, a spacer when nothing stretches, the
    // divider and the four buttons.
    void controls_build();
    void depends_on_checkbox_page(int32_t page);
    // By form index.
    bool checkbox_checked(int32_t index) const;
    void check_set(int32_t index, bool on);
    ButtonControl* next_button() const;
    ButtonControl* previous_button_get() const;
    ButtonControl* button_at(int32_t form_index) const;
    // The first bad field's message (null: all good) and its control.
    const char* validate(Control** bad) const;

    void on_create() override;
    bool key_hook(int32_t key, uint32_t modifiers) override;
    void control_event(Control* control, int32_t event) override;
    void checkbox_changed(Control* c, bool on) override;
    // A radio button chosen: the fields that depend on it follow at once.
    void radio_changed(Control* c, bool on) override;
    bool control_command(Control* button) override;
    // n: the form index of the pressed button.
    void button_pressed(int32_t n);
};

class Wizard {
public:
    Wizard() = default;
    virtual ~Wizard() = default;
    Wizard(const Wizard&) = delete;
    Wizard& operator=(const Wizard&) = delete;

    uint32_t flags = 0;
    WindowBase* parent = nullptr;
    String title;
    String name;
    std::vector<std::unique_ptr<WizardWindow>> pages;
    Icon* icon = nullptr;
    double width_units = 104.0;
    String help_document;
    String help_topic;
    int32_t current = -1;

    // Asked as the user works; the defaults do nothing.
    virtual void check_changed(Control*, bool) {}
    // True keeps the page open.
    virtual bool on_finish() { return false; }
    // True: do not run, report cancelled.
    virtual bool before_run() { return false; }
    // True keeps the page open.
    virtual bool on_next(WizardWindow*) { return false; }
    // Before a page shows: 1 ends the run, 2 returns to the page shown
    // before, anything else shows it.
    virtual int32_t on_page(int32_t) { return 0; }

    void init(WindowBase* parent_window, const char* title_text);
    WizardWindow* page_add();
    // page_add, then one described field per (description, flags, form
    // flags) up to a null description, then the form built.
    WizardWindow* page_add_fields(const std::vector<std::tuple<const char*, uint32_t, uint32_t>>& fields);
    // True when the wizard was cancelled.
    bool run();
    void values_copy();
    bool page_skipped(int32_t page) const;

private:
    void run_pages();
    void buttons_enable(WizardWindow& page);
};

} // namespace kx
