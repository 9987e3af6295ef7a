#pragma once
// Paint and change notices of a table held off for the length of a bulk
// change (an import, a value set as a whole); whatever way the change
// ends, both come back.

#include "controls/table/kx_table.h"

namespace kx {

class TableBulkChange {
public:
    explicit TableBulkChange(TableControl& t) : table(t)
    {
        table.paint_suspended = 1;
        table.notify_enabled = 0;
    }
    ~TableBulkChange()
    {
        table.notify_enabled = 1;
        table.paint_suspended = 0;
    }
    TableBulkChange(const TableBulkChange&) = delete;
    TableBulkChange& operator=(const TableBulkChange&) = delete;

private:
    TableControl& table;
};

} // namespace kx
