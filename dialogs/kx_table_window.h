#pragma once
// TableWindow: the framework's general window for showing a table. An
// optional caption above a TableControl, optionally an extra control and
// a "Reset table contents" checkbox below it, and a row of buttons. The
// caller fills the table, opens the window (show or prepare) and runs it;
// run answers the window's result. The window keeps its position and the
// table's widths, sort and hidden columns in an INI file, one group per
// window kind, loaded by run and saved when it closes.
//
// table_report_slot is the dialog kit's table_report slot (the editbox
// statistics, "EditboxStats").
//
// GUI thread only.

#include "controls/kx_button.h"
#include "controls/kx_check_box.h"
#include "controls/kx_group_box.h"
#include "controls/kx_spacer.h"
#include "controls/kx_text_control.h"
#include "controls/table/kx_table.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_window_base.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kx {

class Icon;

// Button row modes.
constexpr uint32_t TABLE_WINDOW_DIVIDER = 0;   // below a divider
constexpr uint32_t TABLE_WINDOW_GROUP = 1;     // inside a group box
constexpr uint32_t TABLE_WINDOW_PLAIN = 2;     // a plain row; the window paints its own background
// No result for an activated row.
constexpr int32_t TABLE_WINDOW_NO_ACTIVATION = INT32_MIN;

class TableWindow : public WindowBase, public TableOwner {
public:
    using WindowBase::run;
    TableWindow();
    ~TableWindow() override;
    TableWindow(const TableWindow&) = delete;
    TableWindow& operator=(const TableWindow&) = delete;

    // ===== Members =====
    TableControl table; // settings key "Table"
    // Where the state is kept: the INI file (empty: none) and its group.
    String state_file;
    String state_group;
    uint32_t reset_checkbox_hidden = 0;
    uint32_t mode = TABLE_WINDOW_DIVIDER;
    std::unique_ptr<TextControl> caption;
    std::unique_ptr<Control> extra;
    std::unique_ptr<CheckboxControl> reset_checkbox;
    std::vector<std::unique_ptr<ButtonControl>> buttons;
    DividerControl divider;
    std::unique_ptr<GroupboxControl> button_group;
    int32_t activation_result = TABLE_WINDOW_NO_ACTIVATION;

    // ===== Building =====
    ButtonControl* button_add(const char* text, int32_t command, const char* tip, Icon* icon);
    ButtonControl* button_add_w(const char16_t* text, int32_t command, const char16_t* tip, Icon* icon);
    ButtonControl* help_button_add();
    ButtonControl* ok_button_add();
    ButtonControl* cancel_button_add();
    void mode_set(uint32_t new_mode);
    void caption_text_set(const char* text);
    void caption_text_set_w(const char16_t* text);
    // The caption as a title (larger, centred); mode 0.
    void caption_set(const char* text);
    CheckboxControl* reset_checkbox_add();

    // ===== Running =====
    // Owner, title (null: kept) and style word; the native window made and
    // the table shown; result -1.
    bool prepare(WindowBase* owner, const char* title, uint32_t style_word);
    bool prepare_w(WindowBase* owner, const char16_t* title, uint32_t style_word);
    // prepare with 0x2003F, or 0x3F with the second flag word's bit 0x2.
    bool show(WindowBase* owner, const char* title);
    // -1 without a native window; else the state loaded, the columns fitted
    // by the mode (unless the table keeps restored widths), the loop run:
    // the window's result.
    int32_t run(int fit_mode);
    void feature_buttons_refresh();

    // ===== Virtual operations =====
    void on_closing() override;
    virtual void buttons_arrange();
    // The table's row was activated: with an activation result the window
    // closes with it; true then.
    virtual bool row_activated(TableControl* from, int row, int column);
    // The window's own settings exchange beside the base's overloads.
    using WindowBase::state_exchange;
    virtual void state_exchange(bool load);
    virtual void position_exchange_all(Serializer& s);
    // Where a derived window adds controls: before the caption, between
    // caption and table, after the table, after the reset checkbox, after
    // the buttons.
    virtual void layout_hook_top(ControlPositions&) {}
    virtual void layout_hook_caption(ControlPositions&) {}
    virtual void layout_hook_table(ControlPositions&) {}
    virtual void layout_hook_reset(ControlPositions&) {}
    virtual void layout_hook_buttons(ControlPositions&) {}

    // ===== Window operations =====
    void layout() override { buttons_arrange(); }
    void on_create() override;
    void command(int32_t id) override;
    bool table_cell_double_clicked(TableControl* t, int row, int column) override;

    // The rows of the last layout (tests): the controls in the order laid
    // out.
    std::vector<Control*> laid_out;

private:
    bool buttons_grouped_ = false;
};

// The table_report slot: the report's rows in a table window; the
// command of the button that ended it when that is the first button (1),
// else 0.
int table_report_slot(const TableReportRequest& request);

} // namespace kx
