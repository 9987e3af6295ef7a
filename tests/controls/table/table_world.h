#pragma once
// The table model's tests: a window and owning controls that write down
// what a table asks and tells them, each able to refuse or to end a chain.

#include "tests/controls/controls_world.h"
#include "tests/window/framework_world.h"

#include "controls/table/kx_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace kx {
namespace table_world {

using controls_world::note;

// Writes "<tag>.<what> row,column,arg" and answers as told.
class RecordingTableOwner : public TableOwner {
public:
    explicit RecordingTableOwner(std::string t) : tag(std::move(t)) {}
    std::string tag;
    bool refuses_change = false;
    bool ends_changed = false;
    bool ends_selection = false;
    bool refuses_delete = false;
    bool refuses_count = false;
    bool refuses_add = false;

    void say(const char* what, int a, int b, int c)
    {
        note(tag + "." + what + " " + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c));
    }
    bool table_cell_change_refused(TableControl*, int row, int column, int entering) override
    {
        say("refused?", row, column, entering);
        return refuses_change;
    }
    void table_cell_focus_changed(TableControl*, int row, int column, int entered) override
    {
        say("focus", row, column, entered);
    }
    bool table_cell_changed(TableControl*, Control*, int row, int column) override
    {
        say("changed", row, column, 0);
        return ends_changed;
    }
    bool table_selection_changed(TableControl*, int row, int column, int selected) override
    {
        say("selection", row, column, selected);
        return ends_selection;
    }
    bool table_rows_delete_refused(TableControl*, int first, int last) override
    {
        say("delete?", first, last, 0);
        return refuses_delete;
    }
    void table_rows_deleted(TableControl*, int first, int last) override { say("deleted", first, last, 0); }
    bool table_row_count_refused(TableControl*, int count, int notify_value) override
    {
        say("count?", count, notify_value, 0);
        return refuses_count;
    }
    void table_row_count_changed(TableControl*, int count, int notify_value) override
    {
        say("count", count, notify_value, 0);
    }
    bool table_row_add_refused(TableControl*) override
    {
        say("add?", 0, 0, 0);
        return refuses_add;
    }
    void table_row_added(TableControl*, int row) override { say("added", row, 0, 0); }
    void table_relayout(TableControl*) override { say("relayout", 0, 0, 0); }
    void table_subcontrol_changing(TableControl*, Control*) override { say("changing", 0, 0, 0); }
    void table_subcontrol_changed(TableControl*, Control*) override { say("subchanged", 0, 0, 0); }
    void table_header_clicked(TableControl*, int column) override { say("header", column, 0, 0); }
};

class TableWindow : public AttachedWindow, public RecordingTableOwner {
public:
    TableWindow() : RecordingTableOwner("window") {}
    void enable_states_update() override { note("window.enabling"); }
};

class OwningControl : public Control, public RecordingTableOwner {
public:
    explicit OwningControl(std::string t) : RecordingTableOwner(std::move(t)) {}
};

// Appends the number to a list of words.
inline void word_add(std::string& out, long number)
{
    if (!out.empty())
        out += ' ';
    out += std::to_string(number);
}

// A table on its own window, held by two owning controls (inner nearest).
class TableTest : public controls_world::ControlsTest {
public:
    TableWindow tw;
    OwningControl outer{"outer"};
    OwningControl inner{"inner"};
    TableControl t;

    void SetUp() override
    {
        ControlsTest::SetUp();
        ASSERT_NE(native_attach(tw), HWND(0));
    }
    // On the window, inside both owners.
    void attach()
    {
        t.parent_set(&tw);
        outer.subcontrol_add(&inner);
        inner.subcontrol_add(&t);
    }
    // Three text columns "A", "B", "C" and n rows whose cells read
    // "<row>:<column>" and whose ids are 100 + row.
    void fill(int n, int columns = 3)
    {
        static const char* const titles[] = {"A", "B", "C", "D", "E"};
        for (int c = 0; c < columns; ++c)
            t.column_add(titles[c], 0, 0);
        t.rows_append(n, 0, 0);
        for (int r = 0; r < n; ++r) {
            t.row_id_set(r, uint32_t(100 + r));
            for (int c = 0; c < columns; ++c) {
                char cell[32];
                std::snprintf(cell, sizeof cell, "%d:%d", r, c);
                t.cell_text_set(r, c, cell);
            }
        }
        joined();
    }
    std::string text(int row, int column)
    {
        std::string s;
        return t.cell_text_get(s, row, column);
    }
    // The row ids in display order.
    std::string order()
    {
        std::string out;
        for (int p = 0; p < t.row_count(); ++p)
            word_add(out, t.row_id_get(t.display_row_get(p)));
        return out;
    }
    // The id of the row a kept index names, -1 for none.
    long id_of(int row) { return row < 0 ? -1 : long(t.row_id_get(row)); }
};

} // namespace table_world
} // namespace kx
