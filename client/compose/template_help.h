#pragma once
// Template help for the Q-Merge editors: the "Insert Q-Merge Function" and
// "Insert Predefined Variable" dialogs (a function's help shown beside the
// list while the user picks), inserting a tag at the caret of an editbox,
// a drop-down list or the HTML editor (wrapped in "[[" and "]]" when the
// caret stands outside code), and the help for the function whose name is
// under the caret (F1 and the editbox's context menu).
//
// GUI thread only.

#include "controls/edit/kx_editbox.h"
#include "dialogs/kx_choice_windows.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kx {
class Control;
class Editbox;
class Menu;
class QDFHelpWindow;
class WindowBase;
struct Point;
} // namespace kx

namespace ostrel {

class RoveVavaControl;

inline constexpr const char* QMERGE_FUNCTION_INSERT_TITLE = "Insert Q-Merge Function";
inline constexpr const char* QMERGE_FUNCTION_INSERT_PROMPT = "Choose the Q-Merge function to insert.";
inline constexpr const char* PREDEFINED_VARIABLE_TITLE = "Insert Predefined Variable";
inline constexpr const char* PREDEFINED_VARIABLE_PROMPT = "Choose the predefined variable to insert.";
inline constexpr uint32_t TEMPLATE_HELP_LIST_FLAGS = 0x7000000;
inline constexpr double TEMPLATE_HELP_WIDTH = 76.5;
inline constexpr double TEMPLATE_HELP_HEIGHT = 31;

// A list chooser of function names. Its Help opens the help document at
// the selected name followed by "()"; with a holder, every list event
// first shows that topic in the holder's viewer.
class FunctionChoiceWindow : public kx::ListChoiceWindow {
public:
    FunctionChoiceWindow();
    kx::QDFHelpWindow* help_holder = nullptr;

    // "name()" of the selected entry; empty with nothing selected.
    std::u16string selected_topic() const;
    void help_show() override;
    bool list_changed(kx::Listbox* l, int32_t code) override;
};

// The dialogs. The function list is the extra names and every built-in
// function of the interpreter, sorted; the variables are the given ones
// and "CR", "NULL", "TRUE", "FALSE", sorted. The choice goes in through
// template_tag_insert. False when nothing was inserted.
bool qmerge_function_insert(kx::WindowBase* parent, kx::Control* control, const std::vector<std::string>& extra,
                            const char* help_document, const char* help_topic,
                            kx::QDFHelpWindow* help_holder = nullptr);
bool predefined_variable_insert(kx::WindowBase* parent, kx::Control* control,
                                const std::vector<std::string>& variables, const char* help_document,
                                const char* help_topic);

// The tag in "{" and "}" when it holds a blank, "-" or "/".
std::u16string tag_brace_if_needed(const std::u16string& tag);
// Inserts the tag at the caret of an editbox or drop-down list (replacing
// the selection; a "()" in it leaves the caret between the last pair) or of
// the HTML editor (one undo step "Insert Tag", the caret after the tag;
// a failure plays the "hand" sound). Outside code the tag is wrapped in
// "[[" and "]]". False for other controls, a missing text or a failure.
bool template_tag_insert(kx::Control* control, const std::u16string& text, bool brace);

// The function name at a position of a template's text (the name must be
// followed by "("); empty when there is none.
std::u16string qmerge_word_at(const std::u16string& text, int32_t position);
// The same around a caret for the HTML editor's walk by words: names joined
// by "_" are taken whole, "[" brackets before the name are passed over,
// and the name must be followed by "(" within ten words.
std::u16string html_function_name_around(const std::u16string& text, int32_t caret);
bool html_editor_function_at_caret(RoveVavaControl* editor, std::u16string& name);

// The function named at the selection start of an editbox or drop-down
// list when that lies inside code; empty otherwise.
std::u16string template_editbox_function_at(kx::Control* control);
// The editbox's context menu: "Help: name()" (the help command, with the
// help icon when asked) when the caret, moved to the clicked point unless
// there is a selection, stands in code on a function name; else the
// standard help entry.
void template_editbox_help_menu_add(kx::Editbox* editbox, kx::Menu& menu, const kx::Point& point, bool with_icon);
// F1: the window's help document at "name()"; true when a topic opened,
// false and nothing done when there is no function name there.
bool template_editbox_function_help(kx::WindowBase* window, kx::Control* control);

// An editbox that holds a template: its context menu and its help (F1, the
// menu's help entry) name the function under the caret when there is one.
class QMergeEditbox : public kx::Editbox {
public:
    bool right_click(int x, int y, uint32_t flags) override;
    void help_menu_option_add(kx::Menu& menu, bool with_icon) override;
    bool help_show_own() override;

private:
    // The point of the click that opens the menu; none for the keyboard's.
    bool clicked_ = false;
    int click_x_ = 0, click_y_ = 0;
};

} // namespace ostrel
