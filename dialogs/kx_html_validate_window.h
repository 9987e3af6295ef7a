#pragma once
// Validate HTML: the command that checks an editor's HTML source and the
// window listing what it found. Each row is an error or a warning with its
// line; Jump or a double click brings the editor back with its caret at
// the finding. At most one problems window is open; it closes itself when
// its editor goes (a 333 ms timer watches). Its table's state is kept under
// "Validate" in rovevava.ini.
//
// GUI thread only.

#include "controls/base/kx_control.h"
#include "dialogs/kx_table_window.h"
#include "html/kx_html_validate.h"

#include <cstdint>
#include <vector>

namespace kx {

class Editbox;

constexpr int32_t VALIDATE_COMMAND_JUMP = 16317;
constexpr int32_t VALIDATE_TIMER_ID = 16317;
constexpr uint32_t VALIDATE_TIMER_MS = 333;

class ValidationProblemsWindow : public TableWindow {
public:
    explicit ValidationProblemsWindow(Editbox& editor);

    // One row per finding, in the order found; positions are the editor's
    // own (units of its text). The title counts errors and warnings.
    void fill(const Vector<HTML_SyntaxProblem>& found);
    // Row -1: the table's current row. Nothing when the editor or its
    // window is gone or the row is out of range.
    void jump(int32_t row);

    void on_create() override;
    void command(int32_t id) override;
    bool table_cell_double_clicked(TableControl* t, int row, int column) override;
    void on_timer(int32_t id) override;

    // The findings, positions in the editor's text.
    Vector<HTML_SyntaxProblem> problems;

private:
    bool editor_live() const;

    ControlRef editor_;
    WindowRef editor_window_;
};

// The command: closes a problems window still open, checks a copy of the
// editor's text (UTF-16 text as 7-bit HTML, the findings mapped back to the
// editor's positions) and shows "No problems detected!" or the window.
void html_validate_show(Editbox& editor);

// The open problems window, or null (tests).
ValidationProblemsWindow* validation_problems_window();

} // namespace kx
