#pragma once
// A fresh table for each case of a table-driven test: held by one owning
// control on a recording window, shown and laid out tall enough for every
// row. Its owner may call back into the table when told of a new current
// cell.

#include "tests/controls/table/table_world.h"

#include <memory>
#include <string>

namespace kx {
namespace table_world {

// Cells are never edited in place here: a cell that would open an editor
// becomes current all the same, and no editor stands in the way.
constexpr uint32_t k_table_no_edit_in_place = 0x10000000;

class NestingOwner : public OwningControl {
public:
    NestingOwner() : OwningControl("owner") {}
    TableControl* table = nullptr;
    int nested_answer = -1;
    void table_cell_focus_changed(TableControl* t, int row, int column, int entered) override
    {
        OwningControl::table_cell_focus_changed(t, row, column, entered);
        if (entered && table)
            nested_answer = table->current_cell_set(0, 0, 0) ? 1 : 0;
    }
};

// The recording window, hearing of duplicated rows as well.
class HeldWindow : public TableWindow {
public:
    bool refuses_duplicate = false;
    bool table_row_duplicate_refused(TableControl*, int row) override
    {
        say("duplicate?", row, 0, 0);
        return refuses_duplicate;
    }
    void table_row_duplicated(TableControl*, int row, int new_row) override { say("duplicated", row, new_row, 0); }
    bool takes_clicks = false, takes_double_clicks = false;
    bool table_cell_clicked(TableControl*, int row, int column, uint32_t modifiers) override
    {
        say("clicked", row, column, int(modifiers));
        return takes_clicks;
    }
    void table_check_icon_clicked(TableControl*, int row, int column) override { say("icon", row, column, 0); }
    bool table_cell_double_clicked(TableControl*, int row, int column) override
    {
        say("double", row, column, 0);
        return takes_double_clicks;
    }
};

class HeldTableTest : public controls_world::ControlsTest {
public:
    HeldWindow tw;
    NestingOwner owner;
    std::unique_ptr<TableControl> held;
    TableControl* t = nullptr;

    void SetUp() override
    {
        ControlsTest::SetUp();
        ASSERT_NE(native_attach(tw), HWND(0));
    }
    void TearDown() override
    {
        drop();
        ControlsTest::TearDown();
    }
    void drop()
    {
        if (held)
            held->subcontrol_detach();
        held.reset();
        t = nullptr;
    }
    // n rows of three text columns ("<row>:<column>", ids 100 + row).
    void table(int n, int mode, uint32_t table_flags = 0)
    {
        drop();
        held = std::make_unique<TableControl>();
        t = held.get();
        for (const char* title : {"A", "B", "C"})
            t->column_add(title, 0, 0);
        t->rows_append(n, 0, 0);
        for (int r = 0; r < n; ++r) {
            t->row_id_set(r, uint32_t(100 + r));
            for (int c = 0; c < 3; ++c)
                t->cell_text_set(r, c, (std::to_string(r) + ":" + std::to_string(c)).c_str());
        }
        t->selection_mode = mode;
        t->table_flags |= table_flags | k_table_no_edit_in_place;
        t->parent_set(&tw);
        owner.subcontrol_add(t);
        t->relayout(0);
        t->rect_set(Rect(0, 0, 499, 799));
        t->shown_set(true);
        t->layout();
        joined();
    }
    std::string text(int row, int column)
    {
        std::string s;
        return t->cell_text_get(s, row, column);
    }
    // The row ids in display order.
    std::string order()
    {
        std::string out;
        for (int p = 0; p < t->visible_row_count; ++p)
            word_add(out, t->row_id_get(t->display_row_get(p)));
        return out;
    }
    // The first column's texts in display order.
    std::string firsts()
    {
        std::string out;
        for (int p = 0; p < t->visible_row_count; ++p)
            out += (out.empty() ? "" : " ") + text(t->display_row_get(p), 0);
        return out;
    }
    Point cell_point(int position, int column)
    {
        return Point(t->column_x(column) + t->columns[size_t(column)].width / 2,
                     t->rows_top() + (position - t->top_row) * t->row_height + t->row_height / 2);
    }
};

} // namespace table_world
} // namespace kx
