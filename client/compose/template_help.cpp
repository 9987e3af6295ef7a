// Template help: the function and variable dialogs, tag insertion and the
// help for the function under the caret (see template_help.h).

#include "client/compose/template_help.h"

#include "client/browser/browser_host.h"
#include "client/client_images.h"
#include "client/browser/html_view_control.h"
#include "client/compose/template_insert.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_button.h"
#include "qdf/qdf_help_window.h"
#include "qmerge/qmerge_builtins.h"
#include "system/process/kx_pump.h"
#include "system/sound/kx_sound_thread.h"
#include "window/kx_menu.h"
#include "window/kx_stock_images.h"

#include <algorithm>

namespace ostrel {

using kx::String;

namespace {

// Helps the user write template code, in plain edit boxes and in the HTML editor. One half lets
// the user pick a function or variable from a sorted list and puts it at the caret, wrapped in [[
// ]] unless the caret already stands in code. The other half finds the function name around the
// caret and opens its help topic, which is the name followed by "()". Dialogs and menus run
// messages that can destroy the control, so a ControlRef is taken before them and asked before the
// control is touched again.
bool identifier_char(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// A word of the editor's walk: letters and digits; "_" parts words.
bool word_char(char16_t c) { return c != u'_' && identifier_char(c); }
// The no-break space counts as a blank too, since HTML text often holds it.
bool space_char(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0xA0; }

// Copies char by char without decoding, so it suits ASCII names; string_of is the way back under
// the same condition.
std::u16string widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::string string_of(const std::u16string& ascii) { return std::string(ascii.begin(), ascii.end()); }

kx::Editbox* editbox_of(kx::Control* c) { return c ? dynamic_cast<kx::Editbox*>(c) : nullptr; }

// The dialog over the control's window; the chosen entry's text, or empty.
std::u16string choose(kx::ListChoiceWindow& window, kx::WindowBase* parent, kx::Control* control, const char* title,
                      const char* prompt, std::vector<std::string> names, const char* help_document,
                      const char* help_topic, kx::Icon* icon)
{
    window.icon_set(icon);
    // Sorted before the texts are made, so that the index the dialog returns fits names as well as
    // texts. The list is a copy, so the caller's order stays.
    template_names_sort(names);
    const kx::ControlRef alive(control);
    kx::Vector<String> texts;
    for (const std::string& n : names)
        texts.add(String::from_cstr(n.c_str()));
    window.size_request_set(TEMPLATE_HELP_WIDTH, TEMPLATE_HELP_HEIGHT);
    if (help_document && *help_document)
        window.help_set(help_document, help_topic);
    int32_t index = -1;
    if (!window.run(parent ? parent : control->parent_get(), title, prompt, texts, index, TEMPLATE_HELP_LIST_FLAGS))
        return u"";
    // The control can be gone once the dialog has closed; an empty answer then keeps the callers
    // from inserting.
    if (index < 0 || index >= int32_t(names.size()) || !alive.alive())
        return u"";
    return widen(names[size_t(index)]);
}

} // namespace

// --- FunctionChoiceWindow ---

FunctionChoiceWindow::FunctionChoiceWindow() { flags2 |= kx::WINDOW2_ESCAPE_CLOSES; }

// The help topic of the selected entry: "Now" gives "Now()". Empty when no valid entry is
// selected.
std::u16string FunctionChoiceWindow::selected_topic() const
{
    if (!list.valid_index(list.selected))
        return u"";
    const std::u16string name = list.entry_text_get_wide(list.selected);
    return name.empty() ? name : name + u"()";
}

void FunctionChoiceWindow::help_show()
{
    const std::u16string topic = selected_topic();
    // Without a selected function or a help document there is no topic to open, so the dialog's
    // general help is shown.
    if (topic.empty() || help_document.length == 0) {
        ListChoiceWindow::help_show();
        return;
    }
    const std::string document(help_document.data ? help_document.data : "");
    (void)WindowBase::help_show(document.c_str(), string_of(topic).c_str());
}

bool FunctionChoiceWindow::list_changed(kx::Listbox* l, int32_t code)
{
    // With a help viewer attached, the viewer follows the selection. The base handles the change
    // in either case.
    if (help_holder) {
        const std::u16string topic = selected_topic();
        if (!topic.empty())
            (void)kx::viewer_keyword_show(help_holder, String::from_cstr(string_of(topic).c_str()));
    }
    return ListChoiceWindow::list_changed(l, code);
}

// --- The dialogs ---

bool qmerge_function_insert(kx::WindowBase* parent, kx::Control* control, const std::vector<std::string>& extra,
                            const char* help_document, const char* help_topic, kx::QDFHelpWindow* help_holder)
{
    if (!control)
        return false;
    std::vector<std::string> names = extra;
    // The table ends with an entry whose name is null.
    for (const QMergeFunctionEntry* e = qmerge_builtin_table(); e && e->name; ++e)
        names.emplace_back(e->name);
    FunctionChoiceWindow window;
    window.help_holder = help_holder;
    const std::u16string name =
        choose(window, parent, control, QMERGE_FUNCTION_INSERT_TITLE, QMERGE_FUNCTION_INSERT_PROMPT, names,
               help_document, help_topic, client_template_icon(CLIENT_FUNCTION_PICTURE));
    // The "()" marks a function and lets template_tag_insert place the caret between the
    // parentheses of an edit box.
    return !name.empty() && template_tag_insert(control, name + u"()", false);
}

bool predefined_variable_insert(kx::WindowBase* parent, kx::Control* control,
                                const std::vector<std::string>& variables, const char* help_document,
                                const char* help_topic)
{
    if (!control)
        return false;
    std::vector<std::string> names = variables;
    for (const char* n : {"CR", "NULL", "TRUE", "FALSE"})
        names.emplace_back(n);
    kx::ListChoiceWindow window;
    const std::u16string name =
        choose(window, parent, control, PREDEFINED_VARIABLE_TITLE, PREDEFINED_VARIABLE_PROMPT, names, help_document,
               help_topic, client_template_icon(CLIENT_VARIABLE_PICTURE));
    // Inserted without "()", so the caret is not moved back into the tag.
    return !name.empty() && template_tag_insert(control, name, false);
}

// --- Insertion ---

std::u16string tag_brace_if_needed(const std::u16string& tag)
{
    // A blank, "-" or "/" would split the name, so "First Name" becomes "{First Name}" while
    // "Name" stays as it is.
    if (tag.find_first_of(u" -/") == std::u16string::npos)
        return tag;
    return u"{" + tag + u"}";
}

bool template_tag_insert(kx::Control* control, const std::u16string& text, bool brace)
{
    if (!control || text.empty())
        return false;
    std::u16string tag = brace ? tag_brace_if_needed(text) : text;
    // Taken before the pump below, as a message handled there can destroy the control.
    const kx::ControlRef alive(control);
    // The dialog has just closed: its last clicks are not for the editor.
    (void)kx::messages_pump_no_input();
    if (!alive.alive())
        return false;
    if (auto* html = dynamic_cast<RoveVavaControl*>(control)) {
        std::u16string before;
        (void)html->host().text_before_caret_get(before);
        // The text ends at the caret, so its length is the position to test. Outside code "Now()"
        // becomes "[[Now()]]"; inside it goes in bare.
        if (!qmerge_position_in_code(before, int32_t(before.size())))
            tag = u"[[" + tag + u"]]";
        html->host().undo_unit_begin("Insert Tag");
        const int32_t hr = html->host().text_insert_w(tag);
        // Closed before the result is looked at, so a failed insertion leaves no undo unit open.
        html->host().undo_unit_end();
        if (hr < 0) {
            (void)kx::system_sound_play_hand();
            return false;
        }
        return true;
    }
    kx::Editbox* e = editbox_of(control);
    // The cast alone is not enough: a class derived from Editbox with another control type is
    // refused.
    if (!e || (control->type_get() != kx::CONTROL_TYPE_EDITBOX && control->type_get() != kx::CONTROL_TYPE_COMBOBOX))
        return false;
    // A selection is judged by its start, wherever the caret stands in it.
    const int32_t at = e->has_ordinary_selection() ? e->selection_start() : e->caret;
    if (!qmerge_position_in_code(e->units_get(), at))
        tag = u"[[" + tag + u"]]";
    if (!e->text_insert(tag.data(), int32_t(tag.size()), kx::INSERT_WIDE, 0))
        return false;
    // Puts the caret between the parentheses. For "[[Now()]]" the size is 9 and the pair is at 5,
    // so the caret goes back 9 - 5 - 1 = 3 units, to just before ")".
    const size_t pair = tag.rfind(u"()");
    if (pair != std::u16string::npos) {
        const int32_t back = int32_t(tag.size()) - int32_t(pair) - 1;
        (void)e->caret_move(e->caret - back, true);
    }
    return true;
}

// --- The function under the caret ---

std::u16string qmerge_word_at(const std::u16string& text, int32_t position)
{
    const int32_t n = int32_t(text.size());
    if (position < 0 || position > n)
        return u"";
    int32_t p = position;
    // Just behind "(" the step of two lands on the last character of the name: position 4 in
    // "Now()" becomes 2.
    if (p > 0 && text[size_t(p - 1)] == u'(')
        p -= 2;
    // At the end of a word the caret stands on the character after it, so the one before is tried.
    if (p < 0 || p >= n || !identifier_char(text[size_t(p)]))
        --p;
    if (p < 0 || p >= n || !identifier_char(text[size_t(p)]))
        return u"";
    int32_t from = p, to = p + 1;
    while (from > 0 && identifier_char(text[size_t(from - 1)]))
        --from;
    while (to < n && identifier_char(text[size_t(to)]))
        ++to;
    if (to >= n || text[size_t(to)] != u'(')
        return u"";
    return text.substr(size_t(from), size_t(to - from));
}

// Walks by words as the editor does, with "_" parting them, then joins the pieces. In "Get_Name("
// with the caret at 6 the start goes to 4, then over the "_" to 0; the end runs on to the "(" at
// 8, giving "Get_Name". Each walk is limited to ten steps.
std::u16string html_function_name_around(const std::u16string& text, int32_t caret)
{
    const int32_t n = int32_t(text.size());
    if (caret < 0 || caret > n)
        return u"";
    auto word_begin = [&](int32_t p) {
        while (p > 0 && word_char(text[size_t(p - 1)]))
            --p;
        return p;
    };
    int32_t start = word_begin(caret);
    for (int step = 0; step < 10 && start > 0 && text[size_t(start - 1)] == u'_'; ++step)
        start = word_begin(start - 1);
    // A caret before or inside the opening "[[" still finds the name behind it.
    for (int step = 0; step < 10 && start < n && text[size_t(start)] == u'['; ++step)
        ++start;
    // The skipped brackets can take start past the caret, and the search for "(" must not begin
    // before start.
    int32_t end = std::max(caret, start);
    for (int step = 0; step < 10 && !(end < n && text[size_t(end)] == u'('); ++step) {
        if (end >= n)
            break;
        // One word end further: over blanks, then over one run of word
        // characters or of other characters.
        while (end < n && space_char(text[size_t(end)]))
            ++end;
        const bool word = end < n && word_char(text[size_t(end)]);
        while (end < n && !space_char(text[size_t(end)]) && word_char(text[size_t(end)]) == word &&
               text[size_t(end)] != u'(')
            ++end;
    }
    if (end >= n || text[size_t(end)] != u'(' || end <= start)
        return u"";
    const std::u16string name = text.substr(size_t(start), size_t(end - start));
    // The walk may have crossed blanks or punctuation, as in "Get (", and such a stretch is no
    // function name.
    if (!std::all_of(name.begin(), name.end(), identifier_char))
        return u"";
    return name;
}

// Needs no surrounding [[ ]]: a name followed by "(" is enough. On failure name comes back empty.
bool html_editor_function_at_caret(RoveVavaControl* editor, std::u16string& name)
{
    name.clear();
    if (!editor)
        return false;
    BrowserHost& host = editor->host();
    name = html_function_name_around(host.view().layout_map().text, host.caret());
    return !name.empty();
}

std::u16string template_editbox_function_at(kx::Control* control)
{
    kx::Editbox* e = editbox_of(control);
    if (!e)
        return u"";
    const std::u16string text = e->units_get();
    const int32_t at = e->has_ordinary_selection() ? e->selection_start() : e->caret;
    // Outside code a word before "(" is ordinary text and gets no function help.
    if (!qmerge_position_in_code(text, at))
        return u"";
    const std::u16string name = qmerge_word_at(text, at);
    if (std::all_of(name.begin(), name.end(), space_char))
        return u"";
    return name;
}

void template_editbox_help_menu_add(kx::Editbox* editbox, kx::Menu& menu, const kx::Point& point, bool with_icon)
{
    if (!editbox)
        return;
    // Moves the caret to the click so that the function clicked on is the one looked up; a
    // selection is left alone.
    if (!editbox->has_ordinary_selection())
        (void)editbox->caret_to_point(point);
    const std::u16string name = template_editbox_function_at(editbox);
    if (name.empty()) {
        // The qualified call bypasses the override. QMergeEditbox's own version calls this
        // function during a click, so a virtual call would recurse without end.
        editbox->kx::Editbox::help_menu_option_add(menu, with_icon);
        return;
    }
    const std::string entry = "Help: " + string_of(name) + "()";
    (void)menu.option_add(entry.c_str(), int(kx::CONTROL_COMMAND_HELP),
                          with_icon ? kx::stock_image(kx::STOCK_IMAGE_HELP) : nullptr, 0);
}

bool template_editbox_function_help(kx::WindowBase* window, kx::Control* control)
{
    if (!window)
        return false;
    const std::u16string name = template_editbox_function_at(control);
    // False tells the caller to fall back to its ordinary help, as help_show_own does.
    if (name.empty())
        return false;
    const std::string document(window->help_document.data ? window->help_document.data : "");
    return window->help_show(document.c_str(), string_of(name + u"()").c_str());
}

// --- QMergeEditbox ---

bool QMergeEditbox::right_click(int x, int y, uint32_t flags)
{
    // The point is kept for help_menu_option_add, which uses it when called while the base handles
    // the click.
    clicked_ = true;
    click_x_ = x;
    click_y_ = y;
    const kx::ControlRef self(this);
    const bool done = kx::Editbox::right_click(x, y, flags);
    // The menu's command can destroy this control, so the member is written only if it is still
    // there. Clearing it makes a later menu from the keyboard leave the caret alone.
    if (self.alive())
        clicked_ = false;
    return done;
}

void QMergeEditbox::help_menu_option_add(kx::Menu& menu, bool with_icon)
{
    if (!clicked_) {
        // From the keyboard: the caret stays where it is.
        const std::u16string name = template_editbox_function_at(this);
        if (name.empty()) {
            kx::Editbox::help_menu_option_add(menu, with_icon);
            return;
        }
        const std::string entry = "Help: " + string_of(name) + "()";
        (void)menu.option_add(entry.c_str(), int(kx::CONTROL_COMMAND_HELP),
                              with_icon ? kx::stock_image(kx::STOCK_IMAGE_HELP) : nullptr, 0);
        return;
    }
    template_editbox_help_menu_add(this, menu, kx::Point(click_x_, click_y_), with_icon);
}

bool QMergeEditbox::help_show_own()
{
    if (template_editbox_function_help(parent_get(), this))
        return true;
    return kx::Editbox::help_show_own();
}

} // namespace ostrel
