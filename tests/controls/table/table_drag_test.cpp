// Rows dragged out of a table and files and text dropped on it, headless:
// the data of a row drag as text lines or a file list, the rows a move
// deletes, dropped names becoming rows (desktop.ini and thumbs.db skipped,
// folders expanded, UTF-16 names in 8-bit columns), and which cells take
// dropped text.

#include "tests/controls/table/table_csv_world.h"

#include "controls/combo/kx_combobox.h"
#include "platform/win/pf_win.h"
#include "window/kx_drag_image.h"
#include "window/kx_ole_drag.h"

#include <gtest/gtest.h>

#include <string>

namespace kx {
namespace {

using namespace table_csv_world;

// A table whose rows drag as their first cell.
class RowTextTable : public TableControl {
public:
    bool drag_text_get(int row, int column, String& text) override
    {
        return TableControl::drag_text_get(row, column < 0 ? 0 : column, text);
    }
};

Vector<String> names_w(std::initializer_list<const char16_t*> list)
{
    Vector<String> out;
    for (const char16_t* n : list) {
        String s;
        s.set_w(n, KX_ALL);
        out.add(s);
    }
    return out;
}

Vector<String> names_8(std::initializer_list<const char*> list)
{
    Vector<String> out;
    for (const char* n : list)
        out.add(String::from_cstr(n));
    return out;
}

TEST_F(CsvTest, DragDataAsLinesOrFileList)
{
    RowTextTable r;
    r.column_add("Path", 0, 0);
    r.rows_append(3, 0, 0);
    r.cell_text_set(0, 0, "a");
    r.cell_text_set(1, 0, "b");
    r.cell_text_set(2, 0, "c");
    r.multi_select_enable();
    r.row_selected_set(0, true);
    r.row_selected_set(2, true);
    String part;
    ASSERT_TRUE(r.drag_data_get(DROP_CF_TEXT, part));
    EXPECT_EQ(std::string(part.data, size_t(part.length)), "a\r\nc\r\n");
    ASSERT_TRUE(r.drag_data_get(DROP_CF_HDROP, part));
    EXPECT_EQ(std::string(part.data, size_t(part.length)), std::string("a\0c\0\0", 5));
    r.copy_text_wide = 1;
    ASSERT_TRUE(r.drag_data_get(DROP_CF_HDROP, part));
    EXPECT_EQ(std::u16string(part.data_w(), size_t(part.length / 2)), std::u16string(u"a\0c\0\0", 5));
    // The table's own has no text for a whole row: nothing to drag.
    t.column_add("A", 0, 0);
    t.rows_append(1, 0, 0);
    t.multi_select_enable();
    t.row_selected_set(0, true);
    EXPECT_FALSE(t.drag_data_get(DROP_CF_HDROP, part));
}

// A press on a row of a read-only column arms the window's drag detection
// for the table itself (either button), so that the window's detection
// starts the table's drag; a press on an editable cell edits instead.
TEST_F(CsvTest, APressOnARowArmsTheDragForTheTable)
{
    t.column_add("Name", TABLE_COLUMN_READ_ONLY, 0);
    t.column_add("Note", 0, 0);
    t.rows_append(3, 0, 0);
    t.multi_select_enable();
    t.drag_format = DROP_CF_TEXT;
    t.relayout(0);
    const Rect area = t.rows_area_get();
    const int y = area.top + t.row_height + t.row_height / 2;
    for (uint32_t button : {0u, uint32_t(MOUSE_RIGHT)}) {
        SCOPED_TRACE(button);
        tw.drag_disarm();
        (void)t.mouse_down(t.column_x(0) + 4, y, button);
        EXPECT_EQ(tw.drag_control, &t);
        EXPECT_EQ(tw.drag_button, button ? 1 : 0);
        EXPECT_EQ(t.drag_row, 1);
    }
    tw.drag_disarm();
    (void)t.mouse_down(t.column_x(1) + 4, y, 0);
    EXPECT_EQ(tw.drag_button, -1) << "an editable cell is edited, not dragged";
}

// The drag's image comes from its resource number on first use (the stock
// drag picture here), the same handle each time; a number without a
// picture gives none; an image set directly is used as it is.
TEST_F(CsvTest, TheDragImageIsLoadedFromItsResource)
{
    t.drag_image_id = int32_t(DRAG_IMAGE_DEFAULT_ID);
    OleDataObject* first = new OleDataObject;
    t.drag_image_get(*first);
    ASSERT_NE(first->bitmap, HBITMAP(0));
    EXPECT_EQ(first->bitmap, t.drag_image);
    EXPECT_FALSE(first->owns_bitmap) << "the table keeps its image";
    PfBitmapInfo info;
    ASSERT_TRUE(pf_get_object_bitmap(first->bitmap, &info));
    EXPECT_GT(info.width, 0);
    first->release();

    TableControl other;
    other.drag_image_id = int32_t(DRAG_IMAGE_DEFAULT_ID);
    OleDataObject* second = new OleDataObject;
    other.drag_image_get(*second);
    EXPECT_EQ(second->bitmap, t.drag_image) << "loaded once";
    second->release();

    TableControl none;
    none.drag_image_id = 99999;
    OleDataObject* third = new OleDataObject;
    none.drag_image_get(*third);
    EXPECT_EQ(third->bitmap, HBITMAP(0));
    none.drag_image = t.drag_image;
    none.drag_image_get(*third);
    EXPECT_EQ(third->bitmap, t.drag_image);
    third->release();
}

TEST_F(CsvTest, MoveDeletesTheDraggedRows)
{
    fill(4, 1);
    t.multi_select_enable();
    t.row_selected_set(1, true);
    t.row_selected_set(2, true);
    for (int r = 0; r < t.row_count(); ++r)
        if (t.row_is_selected(r, -1))
            t.dragged_rows.push_back(t.rows[size_t(r)].get());
    // A copy keeps them; a move deletes both, even when the selection
    // changed during the drag.
    t.drag_end(PF_DROPEFFECT_COPY);
    EXPECT_EQ(t.row_count(), 4);
    for (int r = 0; r < t.row_count(); ++r)
        if (t.row_is_selected(r, -1))
            t.dragged_rows.push_back(t.rows[size_t(r)].get());
    t.row_selected_set(1, false);
    t.row_selected_set(3, true);
    t.drag_end(PF_DROPEFFECT_MOVE);
    EXPECT_EQ(order(), "100 103");
}

TEST_F(CsvTest, DroppedNamesBecomeRows)
{
    t.column_add("File", 0, 0);
    t.column_add("Wide", TABLE_COLUMN_WIDE, 0);
    t.file_drop_column = 0;
    const DropDescription d;
    EXPECT_TRUE(t.files_dropped(d, names_8({"/x/a.txt", "/x/desktop.ini", "/y/Thumbs.DB"})));
    EXPECT_EQ(cells(), "/x/a.txt,");
    t.table_flags |= TableControl::DROP_NAMES_ONLY;
    EXPECT_TRUE(t.files_dropped_w(d, names_w({u"/x/b.txt", u"/x/DESKTOP.INI"})));
    EXPECT_EQ(cells(), "/x/a.txt,;b.txt,");
    // Every name skipped: the row count stays.
    EXPECT_TRUE(t.files_dropped_w(d, names_w({u"/x/thumbs.db"})));
    EXPECT_EQ(t.row_count(), 2);
    // A UTF-16 name in an 8-bit column: the narrow path form.
    t.files_dropped_w(d, names_w({u"/x/\u0416.txt"}));
    std::string s;
    EXPECT_EQ(t.cell_text_get(s, 2, 0), "|\xd0\x96.txt");
    // A UTF-16 column keeps it.
    t.file_drop_column = 1;
    t.files_dropped_w(d, names_w({u"/x/\u0416.txt"}));
    std::u16string w;
    EXPECT_EQ(t.cell_text_get_wide(w, 3, 1), u"\u0416.txt");
    // Without a drop column nothing happens.
    t.file_drop_column = -1;
    EXPECT_FALSE(t.files_dropped(d, names_8({"/x/c.txt"})));
}

TEST_F(CsvTest, DroppedFoldersGiveTheirFiles)
{
    t.column_add("File", 0, 0);
    t.file_drop_column = 0;
    t.table_flags |= TableControl::DROP_FOLDERS_EXPANDED | TableControl::DROP_NAMES_ONLY;
    file_write(path("one.txt"), "1");
    file_write(path("two.txt"), "2");
    file_write(path("desktop.ini"), "x");
    const DropDescription d;
    EXPECT_TRUE(t.files_dropped(d, names_8({folder.c_str()})));
    std::string all = cells();
    EXPECT_EQ(t.row_count(), 2) << all;
    EXPECT_NE(all.find("one.txt"), std::string::npos);
    EXPECT_NE(all.find("two.txt"), std::string::npos);
}

TEST_F(CsvTest, TextDropsOnlyOnEditableTextCells)
{
    t.table_flags &= ~0x10000000u; // editors open over cells here
    t.column_add("Text", 0, 0);
    t.column_add("Read-only", TABLE_COLUMN_READ_ONLY, 0);
    t.check_column_add("Check", 0, 0);
    t.column_add("List", 0, 0);
    auto* list = new ComboboxControl();
    list->list_mode_set();
    list->entries_add_va("one", "two", nullptr);
    t.columns[3].editor.reset(list);
    t.rows_append(2, 0, 0);
    t.relayout(0);
    t.layout();
    OleDataObject* data = new OleDataObject;
    data->part_add(DROP_CF_TEXT, String::from_cstr("dropped"));
    const Rect client = tw.client_rect_screen_get();
    const struct {
        int column;
        bool accepted;
    } cases[] = {{0, true}, {1, false}, {2, false}, {3, false}};
    for (const auto& c : cases) {
        const int x = t.column_x(c.column) + 4;
        const int y = t.rows_top() + t.row_height / 2;
        ASSERT_TRUE(pf_set_cursor_pos(client.left + x, client.top + y));
        EXPECT_EQ(t.drop_accepts(data), c.accepted) << c.column;
        t.cell_edit_end(true);
    }
    data->release();
}

} // namespace
} // namespace kx
