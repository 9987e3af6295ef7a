// The Search and Replace window: the options' editor, its checks at Begin
// and its slot.

#include "dialogs/kx_search_replace_window.h"

#include "controls/combo/kx_combobox.h"
#include "controls/kx_button.h"
#include "controls/kx_check_box.h"
#include "controls/kx_text_control.h"
#include "controls/windows/kx_balloon.h"
#include "controls/windows/kx_message_window.h"
#include "dialogs/kx_prompt_windows.h"
#include "core/text/kx_codepage.h"
#include "system/config/kx_config.h"
#include "system/config/kx_globals_ini.h"
#include "system/shell/kx_shell.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace kx {

namespace {

// Edits the caller's SearchOptions in a dialog and reports whether the user chose to begin. run()
// fixes the order: setup() takes the options and flags, controls_build() creates the controls and
// fills them from the options, then the window is created, shown and looped. While it is open,
// changes lead to enable_states_update(), which keeps dependent controls in step. accept() checks
// the entries and copies them into the options only when none is refused. Histories and the window
// position pass through state_exchange(), once when building and once when closing. The window
// holds only a pointer to the options, so they must outlive its use.
constexpr const char* k_default_title = "Search and Replace";
constexpr const char* k_state_group = "Search";
constexpr const char* k_help_topic = "search and replace";
// The regular expression's message: an error picture, OK the default, Esc
// closes it.
constexpr uint32_t k_regex_message_flags = 0x801014;
constexpr int32_t k_history_entries = 25;

std::u16string field_units(const ComboboxControl* c) { return c ? c->units_get() : std::u16string(); }

// A missing box counts as unchecked, and check() ignores one. The advanced box, for instance, does
// not exist when no_advanced is set.
bool checked(const CheckboxControl* c) { return c && c->is_checked(); }

void check(CheckboxControl* c, bool on)
{
    if (c)
        c->checked_set(on, CHECKED_SET_QUIET);
}

void tip(Control* c, const char* title, const char* text)
{
    c->title_set(title);
    c->tip_text_set(text);
}

// The field's text in the options' form: UTF-16 with the flag 0x80, else
// 8-bit with the field's code page.
String field_text(const ComboboxControl* c, bool wide)
{
    // There are four cases, by the field's kind and the form wanted. Text is converted through the
    // field's code page only when the two differ.
    const std::u16string u = field_units(c);
    String s;
    if (c && c->wide()) {
        if (wide) {
            s.set_w(u.data(), int(u.size()));
        } else if (!u.empty()) {
            wide_to_multibyte(u.data(), int(u.size()), s, c->code_page(), "?", 0);
        }
        return s;
    }
    // An 8-bit field: its units are its bytes.
    std::string bytes(u.begin(), u.end());
    if (!wide) {
        s.set(bytes.data(), int(bytes.size()));
    } else if (!bytes.empty()) {
        multibyte_to_wide(bytes.data(), int(bytes.size()), s, c ? c->code_page() : 0);
    } else {
        // Empty input skips the conversion, yet the result is still set as UTF-16 text.
        s.set_w(u"", 0);
    }
    return s;
}

bool same_text(const String& a, const String& b)
{
    // The length test comes first, so memcmp never reads past the shorter text, and two empty
    // strings match without their data pointers being used.
    return a.length == b.length && (a.length <= 0 || std::memcmp(a.data, b.data, size_t(a.length)) == 0);
}

bool single_line(const std::u16string& t)
{
    return std::none_of(t.begin(), t.end(), [](char16_t c) { return c == u'\r' || c == u'\n'; });
}

// A history field: 4,096 characters at most, 25 entries in the order used.
HistoryComboboxControl* history_field_add(DialogForm& form, uint32_t layout_flags, bool wide)
{
    auto* f = form.control_new<HistoryComboboxControl>(layout_flags);
    if (wide)
        f->wide_set(true);
    f->history_sorted = 0;
    f->history_limits_set(SEARCH_TEXT_LIMIT, k_history_entries);
    f->limit_set(SEARCH_TEXT_LIMIT);
    return f;
}

} // namespace

SearchReplaceWindow::SearchReplaceWindow()
{
    help_topic = String::from_cstr(k_help_topic);
    // The position is exchanged in state_exchange(), together with the histories.
    no_position_memory = true;
    flags2 |= WINDOW2_ESCAPE_CLOSES;
}

SearchReplaceWindow::~SearchReplaceWindow() = default;

void SearchReplaceWindow::setup(WindowBase* owner, SearchOptions& o, uint32_t new_flags, const char* title,
                                const std::u16string& initial_text)
{
    options = &o;
    if (owner && is_valid(owner))
        parent_set(owner->modal_topmost_get());
    if (new_flags & SEARCH_WINDOW_REPLACE)
        o.is_replace = 1;
    if (new_flags & SEARCH_WINDOW_WIDE)
        o.is_wide = 1;
    // Any compiled expression belongs to an earlier pattern, so both forms are dropped before the
    // new edit.
    o.regex_narrow.free();
    o.regex_wide.free();
    // The two option flags survive from before the call, so they can be set ahead of run(); every
    // other flag is replaced by the caller's.
    flags = (flags & (SEARCH_WINDOW_OPTION1 | SEARCH_WINDOW_OPTION2)) | new_flags;
    if (!(flags & SEARCH_WINDOW_NO_SETTINGS))
        o.settings_exchange(false);
    // Set again because loading the settings may have overwritten the value from above. The
    // direction reset follows the load for the same reason.
    if (flags & SEARCH_WINDOW_REPLACE)
        o.is_replace = 1;
    if (flags & SEARCH_WINDOW_DIRECTION_RESET)
        o.direction = SEARCH_FORWARD;
    initial_.clear();
    // An initial text with a line break is ignored, and controls_build() falls back on the
    // options' pattern.
    if (!initial_text.empty() && single_line(initial_text))
        initial_ = initial_text;
    title_ = title ? title : k_default_title;
}

void SearchReplaceWindow::multiline_fields_set(bool lf)
{
    // Call this before run(), since controls_build() reads these values just once. Both fields
    // then start empty, except that an initial text still fills the search field.
    multiline = 1;
    lf_only = lf ? 1 : 0;
    search_not_restored = 1;
    replace_not_restored = 1;
}

bool SearchReplaceWindow::replacing() const
{
    // False until controls_build() has made the box, and always false in a search-only window,
    // whatever the box shows.
    return replace_box && !(flags & SEARCH_WINDOW_SEARCH_ONLY) && replace_box->is_checked();
}

// One routine serves both directions, with ini.saving choosing between them, so loading and saving
// use the same keys. Without a file path or the group it does nothing, and the window works
// without stored state.
void SearchReplaceWindow::state_exchange(bool saving)
{
    if (no_state)
        return;
    IniSerializer ini;
    ini.file = globals_ini_path();
    if (ini.file.length <= 0)
        return;
    ini.saving = saving ? 1 : 0;
    if (!ini.begin_group(k_state_group))
        return;
    position_exchange(&ini, "WindowPosition");
    const bool wide = (flags & SEARCH_WINDOW_WIDE) != 0;
    // Wide and 8-bit windows keep their histories under separate keys, so entries of one form are
    // not read as the other.
    if (search_field)
        search_field->history_exchange(ini, wide ? "Search2" : "Search");
    if (replace_field)
        replace_field->history_exchange(ini, wide ? "Replace2" : "Replace");
}

void SearchReplaceWindow::controls_build()
{
    // A second call would add every control again.
    if (built_)
        return;
    built_ = true;
    SearchOptions& o = *options;
    const bool wide = (flags & SEARCH_WINDOW_WIDE) != 0;
    // Both text fields get the same width group, number 1, so the form can size them alike.
    const uint32_t field_group = 1u << FORM_WIDTH_GROUP_SHIFT;

    form.group_start(FORM_NEW_ROW | FORM_GROUP_STRETCH, "Search");
    form.text_add(FORM_NEW_ROW, "Search text:");
    search_field = history_field_add(form, FORM_NEW_ROW | field_group, wide);
    tip(search_field, "Search Text", "The string to search for.");
    case_box = form.checkbox_add(FORM_NEW_ROW, "Case sensitive");
    tip(case_box, "Case Sensitive", "If checked, upper and lower case letters are treated as different characters.");
    word_box = form.checkbox_add(0, "Whole word");
    tip(word_box, "Whole Word",
        "If checked, matches within a word are ignored.  In other words, a match is ignored if it occurs before or "
        "after a letter, number, or underscore.");
    // With no_advanced set, the box and the list stay null, and later code has to test for that.
    // The direction list below follows the same rule.
    if (!no_advanced) {
        advanced_box = form.checkbox_add(0, "Advanced mode:");
        tip(advanced_box, "Advanced Mode", "If checked, you may choose an advanced method for searching.");
        advanced_list = form.dropdown_list_add(0);
        advanced_list->entry_add("Question Mark", SEARCH_MODE_QUESTION, nullptr, 0);
        advanced_list->entry_add("Asterisk", SEARCH_MODE_ASTERISK, nullptr, 0);
        advanced_list->entry_add("Question Mark + Asterisk", SEARCH_MODE_QUESTION_ASTERISK, nullptr, 0);
        if (!no_regex)
            advanced_list->entry_add("Regular Expressions", SEARCH_MODE_REGEX, nullptr, 0);
        advanced_list->name_set("advanced mode");
        tip(advanced_list, "Advanced Mode",
            "An advanced method for searching.  A question mark (?) matches any one character.  An asterisk (*) "
            "matches any zero or more characters.");
    }
    if (!(flags & SEARCH_WINDOW_NO_DIRECTION)) {
        direction_list = form.dropdown_list_add(FORM_NEW_ROW);
        direction_list->label = String::from_cstr("Direction: ");
        direction_list->label_width_cache = -1;
        direction_list->entry_add("Forward from here", SEARCH_FORWARD, nullptr, 0);
        direction_list->entry_add("Forward from beginning", SEARCH_FROM_BEGINNING, nullptr, 0);
        direction_list->entry_add("Backward from here", SEARCH_BACKWARD, nullptr, 0);
        direction_list->entry_add("Backward from end", SEARCH_FROM_END, nullptr, 0);
        tip(direction_list, "Direction", "Determines where the search starts and which direction it goes.");
    }
    form.container_end();

    form.group_start(FORM_NEW_ROW | FORM_GROUP_STRETCH, "Replace");
    replace_box = form.checkbox_add(FORM_NEW_ROW, "Replace occurrences with:");
    tip(replace_box, "Replace Occurrences With",
        "If checked, this will be a search and replace operation instead of just a search operation.");
    replace_field = history_field_add(form, FORM_NEW_ROW | field_group, wide);
    tip(replace_field, "Replace Text", "The string to replace the search string with.");
    prompt_box = form.checkbox_add(FORM_NEW_ROW, "Prompt on replace");
    tip(prompt_box, "Prompt on Replace",
        "If checked, the user is prompted before replacing each occurrence of the search string.");
    all_box = form.checkbox_add(0, "Replace all");
    tip(all_box, "Replace All",
        "If checked, all occurrences of the search string are replaced.  If unchecked, only the first occurrence "
        "is replaced.");
    form.container_end();

    const bool show1 = (flags & SEARCH_WINDOW_OPTION1) != 0, show2 = (flags & SEARCH_WINDOW_OPTION2) != 0;
    option1_box = form.checkbox_add(show1 ? FORM_NEW_ROW : FORM_NOT_IN_LAYOUT, option1_text.c_str());
    // The second option starts a row only if the first is not shown; with both shown it gets 0 and
    // shares the first one's row. Boxes that are not shown are still created, so the rest of the
    // class can use them without null tests, and their values pass through accept() unchanged.
    option2_box = form.checkbox_add(show2 ? (show1 ? 0u : FORM_NEW_ROW) : FORM_NOT_IN_LAYOUT, option2_text.c_str());
    if (!show1)
        option1_box->hidden_set(true);
    if (!show2)
        option2_box->hidden_set(true);
    // Runs before the standard buttons are added, so extra controls come ahead of them in the
    // form.
    controls_extra_add(form);

    begin_button = standard_buttons_add(FORM_BUTTONS_BEGIN | FORM_BUTTONS_HELP | FORM_BUTTONS_WINDOW_DEFAULT);
    tip(begin_button, "Begin", "Begin the operation.");
    begin_button->text_zoom_set(1.175);
    // The standard buttons are told apart by elimination: one that is neither Begin nor marked as
    // help is taken for Cancel.
    for (Control* c = control_first(); c; c = control_next(c)) {
        auto* b = dynamic_cast<ButtonControl*>(c);
        if (!b || b == begin_button)
            continue;
        if (b->button_flags & BUTTON_HELP) {
            b->help_topic_set(k_help_topic);
            tip(b, "Help", "Display the help file.");
        } else {
            tip(b, "Cancel", "Abort the operation.");
        }
    }

    if (multiline) {
        for (HistoryComboboxControl* f : {search_field, replace_field}) {
            f->multiline_set(true);
            if (!lf_only)
                f->options2 |= EDIT2_KEEP_LINE_BREAKS;
        }
    }

    // The stored state first: the histories fill the fields' lists (and,
    // for the multi-line fields, are not to bring back a text).
    state_exchange(false);
    const int cp = search_field->code_page();
    // An initial text wins over the options' pattern. The search field's code page serves for the
    // replacement too, as both fields are built with the same wide setting.
    const std::u16string pattern = initial_.empty() ? o.pattern_get_w(cp) : initial_;
    const std::u16string with = o.replacement_get_w(cp);
    // A multi-line window opened with "foo" shows "foo"; opened without an initial text it shows
    // an empty field, even if the options hold a pattern.
    if (!search_not_restored || !initial_.empty())
        search_field->text_set_w_n(pattern.data(), int32_t(pattern.size()));
    else
        search_field->text_set_w_n(u"", 0);
    if (!replace_not_restored)
        replace_field->text_set_w_n(with.data(), int32_t(with.size()));
    else
        replace_field->text_set_w_n(u"", 0);
    // With the old text selected, typing replaces it at once.
    search_field->select_all(false);

    check(case_box, o.case_sensitive);
    check(word_box, o.whole_word);
    if (advanced_list) {
        // A stored regular expression mode leaves the box unticked when the window does not offer
        // that mode.
        const bool on = o.advanced_mode != SEARCH_MODE_PLAIN && !(no_regex && o.advanced_mode == SEARCH_MODE_REGEX);
        check(advanced_box, on);
        // A mode that is not in the list, such as plain, selects the first entry. With the box
        // unticked that choice has no effect, because accept() then uses plain mode.
        if (!advanced_list->value_select(int32_t(o.advanced_mode)))
            advanced_list->select(0);
    }
    if (direction_list && !direction_list->value_select(int32_t(o.direction)))
        direction_list->select(0);
    const bool search_only = (flags & SEARCH_WINDOW_SEARCH_ONLY) != 0;
    // A search-only window never starts with the box ticked, even if the options or the flags ask
    // for replacing.
    check(replace_box, !search_only && (o.is_replace || (flags & SEARCH_WINDOW_REPLACE)));
    check(prompt_box, o.prompt_on_replace);
    check(all_box, o.replace_all);
    check(option1_box, o.option1);
    check(option2_box, o.option2);
    form.focus_control = search_field;
}

void SearchReplaceWindow::enable_states_update()
{
    DialogWindow::enable_states_update();
    // A change can be reported before the controls exist, and most pointers below are used without
    // a null test.
    if (!built_ || !is_valid(this))
        return;
    if (advanced_list)
        advanced_list->enabled_set(checked(advanced_box));
    const bool replace_on = !(flags & SEARCH_WINDOW_SEARCH_ONLY);
    replace_box->enabled_set(replace_on);
    // Unticked before r is worked out, so that everything depending on replacing is disabled as
    // well.
    if (!replace_on)
        check(replace_box, false);
    const bool r = replace_on && replace_box->is_checked();
    replace_field->enabled_set(r);
    all_box->enabled_set(r);
    prompt_box->enabled_set(r && !(flags & SEARCH_WINDOW_NO_PROMPT));
    // With neither flag set, both boxes keep the state they have. If both flags are set, the
    // searching one decides.
    for (CheckboxControl* c : {option1_box, option2_box}) {
        if (flags & SEARCH_WINDOW_OPTIONS_SEARCHING)
            c->enabled_set(!r);
        else if (flags & SEARCH_WINDOW_OPTIONS_REPLACING)
            c->enabled_set(r);
    }
    // An empty search text cannot be begun. This is why each edit of the search field has to lead
    // here.
    begin_button->enabled_set(!field_units(search_field).empty());
}

void SearchReplaceWindow::balloon_at(Control* c, const char* text)
{
    // The text is also kept in a member, so the reason for the last refusal can be read after the
    // balloon has gone.
    refusal = text;
    balloon_refuse(c, text);
}

// Runs all checks on local values first and returns false at the first refusal, so a refused entry
// changes nothing in the options. Only after the last check are the options written, the settings
// saved and the texts remembered.
bool SearchReplaceWindow::accept()
{
    SearchOptions& o = *options;
    refusal.clear();
    const bool wide = (flags & SEARCH_WINDOW_WIDE) != 0;
    // Without a direction list, or with no entry selected, the search goes forward.
    uint32_t direction = SEARCH_FORWARD;
    if (direction_list && !(flags & SEARCH_WINDOW_NO_DIRECTION)) {
        const int i = direction_list->selected_index();
        if (i >= 0 && i < direction_list->count())
            direction = uint32_t(direction_list->list.entries[size_t(i)].value);
    }
    uint32_t mode = SEARCH_MODE_PLAIN;
    // The list's choice counts only while its box is ticked; otherwise the mode stays plain.
    if (advanced_list && checked(advanced_box)) {
        const int i = advanced_list->selected_index();
        if (i >= 0 && i < advanced_list->count())
            mode = uint32_t(advanced_list->list.entries[size_t(i)].value);
    }
    const bool backward = direction == SEARCH_BACKWARD || direction == SEARCH_FROM_END;
    const std::u16string text = field_units(search_field);
    if (mode == SEARCH_MODE_ASTERISK || mode == SEARCH_MODE_QUESTION_ASTERISK) {
        if (backward) {
            // The direction list exists here: without it the direction would still be forward and
            // this branch could not be reached.
            balloon_at(direction_list, "The asterisk wildcard can only be used in the forward direction.");
            return false;
        }
        const auto starts = [&](const char16_t* p) { return text.compare(0, std::char_traits<char16_t>::length(p), p) == 0; };
        const auto ends = [&](const char16_t* p) {
            // The size is tested first, because text.size() - n would wrap around for a text
            // shorter than p.
            const size_t n = std::char_traits<char16_t>::length(p);
            return text.size() >= n && text.compare(text.size() - n, n, p) == 0;
        };
        // A single asterisk at either end is refused, a double one is not: "*abc" and "abc*" fail,
        // while "**abc" and "a*b" pass. A lone "*" fails too.
        if ((starts(u"*") && !starts(u"**")) || (ends(u"*") && !ends(u"**"))) {
            balloon_at(search_field, "The search string cannot begin or end with an asterisk wildcard.");
            return false;
        }
    }
    if (mode == SEARCH_MODE_REGEX) {
        if (backward) {
            balloon_at(direction_list ? static_cast<Control*>(direction_list) : search_field,
                       "Regular expressions are only supported in the forward direction.");
            return false;
        }
        // Compiled only to check the syntax and then discarded; the options' own compiled forms
        // are dropped further down.
        Regex probe;
        if (!probe.compile_w(text.c_str(), 0)) {
            refusal = "The regular expression is not legal syntax.";
            const String library = regex_error_message(probe.error_code);
            const std::string detail = "Code " + std::to_string(probe.error_code) + ": " +
                                       std::string(library.data ? library.data : "", size_t(std::max(library.length, 0)));
            TextMessageWindow m;
            m.ok_button_add();
            m.button_add("`Syntax help", "Open a web page that describes the regular expression syntax.", nullptr,
                         nullptr);
            // Gives the message the field's screen rectangle to avoid, so the faulty expression
            // can stay in view.
            search_field->inner_rect_screen_get(m.avoid);
            const WindowRef self(this);
            const int answer =
                m.run(this, "Search and Replace", refusal.c_str(), detail.c_str(), k_regex_message_flags);
            // The answer 1 stands for the syntax help button added above.
            if (answer == 1) {
                String url;
                // A non-empty setting takes the place of the default address.
                if (!globals_ini_read_string(k_state_group, SEARCH_SYNTAX_URL_KEY, url) || url.length <= 0)
                    url = String::from_cstr(SEARCH_SYNTAX_URL_DEFAULT);
                // Only a web address is opened: the setting never runs a file.
                const std::string u(url.data, size_t(url.length));
                if (u.rfind("https://", 0) == 0 || u.rfind("http://", 0) == 0)
                    shell_open(url);
            }
            // The message ran its own loop, during which this window may have been destroyed, so
            // no member is touched before the test.
            if (self.alive() && search_field)
                control_focus(search_field, true);
            return false;
        }
    }

    // Every check passed: the entries go into the options.
    const String pattern = field_text(search_field, wide);
    const String with = field_text(replace_field, wide);
    o.is_wide = wide ? 1 : 0;
    o.pattern_assign(pattern);
    // An unchanged replacement is left as it stands.
    if (!same_text(o.replacement, with))
        o.replacement = with;
    o.is_replace = replacing() ? 1 : 0;
    o.prompt_on_replace = checked(prompt_box) ? 1 : 0;
    o.case_sensitive = checked(case_box) ? 1 : 0;
    o.whole_word = checked(word_box) ? 1 : 0;
    o.advanced_mode = mode;
    o.replace_all = checked(all_box) ? 1 : 0;
    o.option1 = checked(option1_box) ? 1 : 0;
    o.option2 = checked(option2_box) ? 1 : 0;
    o.direction = direction;
    o.pattern_multiline = multiline;
    // These were compiled from an earlier pattern or other settings and must not serve the new
    // search.
    o.regex_narrow.free();
    o.regex_wide.free();
    // Saved last, so the settings receive the values just assigned.
    if (!(flags & SEARCH_WINDOW_NO_SETTINGS))
        o.settings_exchange(true);
    // Texts enter the histories only when accepted, and the replacement only when it will be used.
    // They reach the file later, when on_closing() saves the state.
    search_field->text_remember();
    if (replacing())
        replace_field->text_remember();
    return true;
}

void SearchReplaceWindow::on_closing()
{
    // Saved on every close, cancelled or not, and before the base class closes, while the fields
    // can still be read.
    state_exchange(true);
    DialogWindow::on_closing();
}

void SearchReplaceWindow::checkbox_changed(Control* c, bool on)
{
    DialogWindow::checkbox_changed(c, on);
    enable_states_update();
}

void SearchReplaceWindow::combobox_changed(ComboboxControl* combo, int32_t reason)
{
    DialogWindow::combobox_changed(combo, reason);
    enable_states_update();
}

void SearchReplaceWindow::control_change_after(Control* c)
{
    DialogWindow::control_change_after(c);
    // The search field is the one text that other controls depend on, as Begin is enabled by it.
    if (c == search_field)
        enable_states_update();
}

bool SearchReplaceWindow::run(WindowBase* owner, SearchOptions& o, uint32_t new_flags, const char* title,
                              const std::u16string& initial_text)
{
    setup(owner, o, new_flags, title, initial_text);
    placement.text_units_set(85, 19);
    // The controls are built before the window is created, so the form already has its contents by
    // then.
    controls_build();
    if (!create(parent, title_.c_str()))
        return false;
    const WindowRef self(this);
    show();
    // Showing the window can already end it, in which case the loop is skipped.
    const int32_t r = self.alive() ? prompt_window_loop(*this) : 0;
    // A window destroyed during the loop counts as cancelled, and its members are not touched
    // again.
    if (!self.alive())
        return false;
    // The result is worked out first, then the window is closed and cleared.
    const bool begun = r == DIALOG_RESULT_OK;
    close_and_clear();
    return begun;
}

// Runs a window that lives only for this call and returns true if the user began the search. A
// request without options is refused.
bool search_window_slot(const SearchWindowRequest& request)
{
    if (!request.options)
        return false;
    SearchReplaceWindow w;
    // This has to come before run(), which builds the fields from these settings.
    if (request.multiline_text)
        w.multiline_fields_set(request.line_breaks);
    return w.run(request.parent, *request.options, request.flags, request.title, request.initial_text);
}

} // namespace kx
