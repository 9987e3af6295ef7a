// A program with one framework window ("Korvex table test") that holds two
// tables side by side: 10,000 rows of Latin, Chinese and Arabic texts,
// numbers, checks and a long text, with feature buttons under it; and an
// empty table showing its empty text. Once shown it writes the screen
// points a user would point at ("place rows x y" over the long table's
// rows, "place header x y" over its first column's header, "place grip x
// y" on the resize grip after its first column, "place page x y" on the
// vertical scrollbar's track near its bottom), then every change as lines
// of the file the first argument names: "top N" when the top row changes,
// "header C" when a column's header is clicked, "sort C A" with the sort
// state after it, "width W" when the first column's width changes;
// "ready" when it is up.

#include "controls/kx_controls.h"
#include "controls/table/kx_table.h"
#include "tests/x11/program_start.h"

#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

class LongTable : public TableControl {
public:
    int logged_top = -1, logged_width = -1;
    void refresh(uint32_t flags) override
    {
        TableControl::refresh(flags);
        if (top_row != logged_top) {
            logged_top = top_row;
            log_line("top " + std::to_string(top_row));
        }
        if (!columns.empty() && columns[0].width != logged_width) {
            logged_width = columns[0].width;
            log_line("width " + std::to_string(logged_width));
        }
    }
};

class TableWindow : public WindowBase, public TableOwner {
public:
    LongTable rows;
    TableControl empty;

    void table_header_clicked(TableControl* t, int /*button*/, int column) override
    {
        log_line("header " + std::to_string(column));
        log_line("sort " + std::to_string(t->sort_column) + " " + std::to_string(int(t->sort_ascending)));
    }
    void layout() override
    {
        WindowBase::layout();
        if (!hwnd)
            return;
        const int w = client_width(), h = client_height();
        const int split = (w - 12) * 3 / 4;
        rows.rect_set(Rect(4, 4, 4 + split - 1, h - 5));
        empty.rect_set(Rect(8 + split, 4, w - 5, h / 2));
    }
};

const char16_t* const k_texts[] = {u"Inbox",   u"收件箱",         u"البريد الوارد", u"Archive 2026",
                                   u"草稿",    u"الرسائل المرسلة", u"Projects",      u"邮件列表",
                                   u"Family",  u"A rather long subject text that runs well past the column's right edge"};

// The screen point of a window point of a control.
Point screen_of(const Control& c, Point p)
{
    Rect client;
    c.client_rect_get(client);
    return Point(p.x - c.outer_rect().left + client.left, p.y - c.outer_rect().top + client.top);
}

void place(const char* tag, Point p)
{
    log_line(std::string("place ") + tag + " " + std::to_string(p.x) + " " + std::to_string(p.y));
}

int app_main(int argc, char** argv)
{
    if (!x11_program::start(true, "table_scroll: no X display"))
        return 2;
    x11_program::log_path() = argc >= 2 ? argv[1] : "";
    controls_register();
    TableWindow window;
    window.title_w.append_cstr_w(u"Korvex table test");
    if (!window.style_set(WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_SIZING_BORDER))
        return 3;
    window.rect_set(Rect(100, 100, 1099, 699));

    TableControl& t = window.rows;
    t.column_add("Subject", 0, 0);
    t.column_add("From", 0, 0);
    t.line_column_add();
    t.check_column_add("Read", 0, 0);
    t.column_add("Password", TABLE_COLUMN_PASSWORD, 0);
    t.alt_rows = 2;
    t.rows_append(10000, 0, 0);
    for (int r = 0; r < 10000; ++r) {
        t.cell_text_set_w(r, 0, (std::u16string(k_texts[r % 10]) + u" " + char16_t(u'0' + r / 1000) +
                                 char16_t(u'0' + r / 100 % 10) + char16_t(u'0' + r / 10 % 10) + char16_t(u'0' + r % 10))
                                    .c_str());
        t.cell_text_set(r, 1, r % 4 ? "someone@example.org" : "");
        t.cell_int_set(r, 2, r);
        t.cell_checked_set(r, 3, r % 3 == 0);
        if (r % 2)
            t.cell_text_set(r, 4, "hunter2");
        else
            t.cell_text_set_w(r, 4, u"密码");
    }
    t.add_delete_buttons_add();
    t.help_button_add("Tables");
    t.menu_button_add();
    window.empty.column_add("Name", 0, 0);
    window.empty.column_add("Value", 0, 0);
    window.empty.empty_text_w = u"No rows yet — 还没有 — لا توجد صفوف";
    window.empty.empty_text_wide = 1;
    // Columns made before the window have no text to measure: their
    // default widths are taken again on it.
    for (TableControl* c : {static_cast<TableControl*>(&window.rows), &window.empty}) {
        c->parent_set(&window);
        c->shown_set(true);
        c->column_widths_default(0);
    }
    t.selection_mode = 1;
    t.row_focus(3);

    window.shown_set(true);
    window.activate();
    window.layout();
    t.relayout(0);
    window.empty.relayout(0);
    window.layout();

    const Rect area = t.rows_area_get();
    place("rows", screen_of(t, Point(t.column_x(0) + 20, area.top + 5 * t.row_height + t.row_height / 2)));
    const Rect in = t.inner_rect();
    place("header", screen_of(t, Point(t.column_x(0) + t.columns[0].width / 3, in.top + t.header_height / 2)));
    const int gap = t.cell_padding_get();
    place("grip", screen_of(t, Point(t.column_x(0) + t.columns[0].width + gap / 2, in.top + t.header_height / 2)));
    const Rect bar = t.scrollbar_v->outer_rect();
    place("page", screen_of(t, Point((bar.left + bar.right) / 2, bar.bottom - 3 * (bar.right - bar.left + 1))));
    log_line("ready");
    const int code = x11_program::run(window);
    window.rows.window_detach();
    window.empty.window_detach();
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
