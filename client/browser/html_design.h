#pragma once
// The editing engine of a browser host in design mode: the caret and the
// selection as places of the document tree, the keys and clicks of an
// editor, and the undo stack.
//
// The caret is kept as a tree place (kx_html_tree_edit.h) and shown
// through the view's selection (an index of its layout map). Left and
// Right move one caret place in the stored (logical) order, also in
// right-to-left text; Up and Down, Home and End, PgUp and PgDn go by the
// laid-out lines. Shift extends the selection.
//
// Undo: every change is one step that brings back the tree, the selection
// and the scroll position. Typed characters join one step until the caret
// moves otherwise or a command runs; a named unit (unit_begin / unit_end,
// nested units counting as one) makes everything done inside it one step.
//
// GUI thread only.

#include "client/browser/browser_host.h"
#include "draw/browser/kx_html_tree_edit.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {

// Virtual key codes the editor reads.
enum : int32_t {
    HTML_VK_BACK = 0x08,
    HTML_VK_RETURN = 0x0D,
    HTML_VK_PRIOR = 0x21,
    HTML_VK_NEXT = 0x22,
    HTML_VK_END = 0x23,
    HTML_VK_HOME = 0x24,
    HTML_VK_LEFT = 0x25,
    HTML_VK_UP = 0x26,
    HTML_VK_RIGHT = 0x27,
    HTML_VK_DOWN = 0x28,
    HTML_VK_INSERT = 0x2D,
    HTML_VK_DELETE = 0x2E,
};

// The edited document as 8-bit text: the root element's outer HTML with
// each character above 0xFF as a character reference; a blank document
// (under 50 bytes holding an empty body) reads as empty text.
bool design_html_text(const kx::HtmlDocTree& tree, std::string& out);
// A format command ("Bold", "FontName", ...) over the caret places from
// and to of a tree, as the command does it over a selection.
int32_t design_format_apply(kx::HtmlDocTree& tree, int32_t from, int32_t to, const std::string& command,
                            const BrowserHost::CommandValue& value);

// The bytes of an editable document as the tree reads them (UTF-8): text
// that is UTF-8 throughout stays; other text is read as Windows-1252.
std::string design_document_text(const std::string& bytes);

class HtmlDesigner {
public:
    explicit HtmlDesigner(BrowserHost& host);

    kx::HtmlTreeEditor& editor() { return editor_; }
    // The selection's ends as tree places.
    const kx::HtmlTreePointer& anchor() const { return editor_.anchor; }
    const kx::HtmlTreePointer& caret() const { return editor_.caret; }
    // Sets the selection and shows it; breaks a run of typing.
    void select(const kx::HtmlTreePointer& anchor, const kx::HtmlTreePointer& caret);
    // The caret's place among the caret places (kx::HtmlTreeUnits).
    int32_t caret_place() const;
    void select_places(int32_t anchor, int32_t caret);

    // Keys: a key pressed (navigation, deleting, Insert, Ctrl+Z / Ctrl+Y,
    // Ctrl+A) and a character typed (Enter included). True when the key was
    // the editor's.
    bool key_down(const HtmlKeyEvent& key);
    bool key_press(const HtmlKeyEvent& key);
    // Clicks in view pixels: count 1 puts the caret (Shift extends), 2
    // selects the word, 3 the block; a drag extends.
    void click(int x, int y, int count, bool shift);
    void drag(int x, int y);

    // Overwrite mode ("Overwrite"): a typed character replaces the one
    // after the caret.
    bool overwrite() const { return overwrite_; }
    void overwrite_set(bool on) { overwrite_ = on; }
    void url_autodetect_set(bool on) { autodetect_ = on; }

    // Typing, deleting and the Enter keys as the editor does them.
    bool type(const std::u16string& text);
    bool backspace();
    bool del();
    // Enter (false) or Shift+Enter (true) as the user pressed it.
    bool enter(bool shift);

    // Undo units and steps.
    void unit_begin(const char* title);
    void unit_end();
    bool undo();
    bool redo();
    bool can_undo() const { return !undo_.empty(); }
    bool can_redo() const { return !redo_.empty(); }
    // The name of the step that undo would take back ("" when none).
    std::string undo_title() const { return undo_.empty() ? std::string() : undo_.back().title; }
    // Ends a run of typing (the caret moved, a command ran).
    void typing_break() { run_ = RUN_NONE; }
    // The tree changed under the editor (a command of the host): the
    // selection is read back from the view.
    void selection_from_view();
    // True while the designer itself shows a change (the host then leaves
    // the selection to it).
    bool changing() const { return changing_ > 0; }
    // A command of the host changed the tree: the selection it leaves is
    // taken, and the change is shown with one layout.
    void command_done(const kx::HtmlTreePointer& anchor, const kx::HtmlTreePointer& caret);
    // The control selection: the picture or table a click selected whole;
    // -1 when the selection is text or a caret.
    int32_t control() const { return control_; }
    // Formats asked for at a caret outside a word: they go onto what is
    // typed next there, and are dropped when the caret moves. A toggle asked
    // twice drops out; a value replaces the one asked before.
    void format_pending_add(const std::string& command, const BrowserHost::CommandValue& value);
    bool format_pending(const std::string& command) const;

    // The caret: shown (caret_show), blinking (one phase per tick), and
    // where it stands in view pixels (false when it does not show now).
    void caret_visible_set(bool on);
    bool caret_visible() const { return visible_; }
    void blink();
    bool caret_rect(int& x, int& y, int& height);
    bool caret_drawn() const { return visible_ && phase_; }

    // The most undo steps kept; the oldest go first.
    static constexpr size_t UNDO_MAX = 100;

private:
    struct Step {
        std::vector<kx::HtmlDocNode> nodes;
        kx::HtmlTreePointer anchor, caret;
        int scroll_x = 0, scroll_y = 0;
        std::string title;
    };
    enum Run { RUN_NONE, RUN_TYPING, RUN_DELETING };

    Step step_now(const char* title) const;
    void step_restore(const Step& s);
    // After a change: the view shows it, the caret comes into view, the
    // host hears of it.
    void change_done();
    void show_selection();
    void scroll_to_caret();
    int32_t place_of_index(int32_t index) const;
    int32_t index_of_place(int32_t place) const;
    void move(int32_t place, bool extend);
    bool link_before(int32_t place);
    // Whether Enter and Shift+Enter swap at the caret (not at a heading's
    // end, nor in a list).
    bool enter_swaps() const;
    bool delete_step(bool before_caret);
    // Whether a view point stands in one of a table's cells.
    bool in_cell(int32_t table, int x, int y) const;

    BrowserHost& host_;
    kx::HtmlTreeEditor editor_;
    std::vector<Step> undo_;
    std::vector<Step> redo_;
    int unit_depth_ = 0;
    Step unit_before_;
    bool unit_changed_ = false;
    // The selection was placed (select) inside the open unit.
    bool unit_selected_ = false;
    Run run_ = RUN_NONE;
    bool overwrite_ = false;
    bool autodetect_ = false;
    bool visible_ = false;
    bool phase_ = true;
    // The x that Up and Down keep while they go from line to line.
    int32_t goal_x_ = -1;
    // The first half of a surrogate pair typed in two key presses.
    char16_t high_ = 0;
    int changing_ = 0;
    int32_t control_ = -1;
    std::vector<std::pair<std::string, BrowserHost::CommandValue>> pending_;
};

} // namespace ostrel
