// The "Regex Tester" tool window.

#include "dialogs/kx_regex_tester.h"

#include "controls/kx_check_box.h"
#include "controls/windows/kx_balloon.h"
#include "dialogs/kx_prompt_windows.h"
#include "dialogs/kx_search_replace_window.h"
#include "system/config/kx_config.h"
#include "system/config/kx_globals_ini.h"
#include "system/regex/kx_regex.h"
#include "system/shell/kx_shell.h"
#include "window/kx_stock_images.h"
#include "window/kx_window_input.h"

#include <cstdio>

namespace kx {

namespace {

// Lets the user try a regular expression on a subject text and read the matches. The window
// gathers both fields as 16-bit units, hands them to regex_tester_evaluate, and turns the returned
// look, banner and report into a coloured banner and a read-only text. The button, the command
// number and Ctrl+Enter all end in evaluate(), so they behave alike. regex_tester_run keeps the
// window on its own stack while the loop runs, and settings_exchange carries the fields to and
// from globals.ini.
constexpr const char* k_title = "Regex Tester";
constexpr const char* k_state_group = "RegexTester";
constexpr const char* k_search_group = "Search";
// The regular-expression library's option bits, handed through unchanged.
constexpr uint32_t k_option_caseless = 0x00000008;
constexpr uint32_t k_option_multiline = 0x00000400;

void append_ascii(std::u16string& out, const char* text)
{
    // The cast to unsigned char prevents sign extension: where char is signed, byte 0xE9 would
    // otherwise become 0xFFE9.
    for (const char* p = text; *p; ++p)
        out.push_back(char16_t(static_cast<unsigned char>(*p)));
}

void append_quoted(std::u16string& out, const char16_t* s, int start, int length)
{
    out.push_back(u'"');
    // A length of zero or less must not reach size_t, where a negative one would become huge; such
    // a match shows as an empty pair of quotes.
    if (length > 0)
        out.append(s + start, size_t(length));
    out.append(u"\"\r\n");
}

std::u16string units_of(const String& wide)
{
    // String counts bytes here, so the length is halved: 6 bytes give 3 units.
    return wide.length > 0 && wide.data ? std::u16string(wide.data_w(), size_t(wide.length / 2)) : std::u16string();
}

std::u16string editbox_units(Editbox* e)
{
    if (!e)
        return {};
    if (e->wide())
        return units_of(e->text_get_wide());
    String narrow;
    e->text_get(narrow);
    std::u16string out;
    // A narrow field is widened byte by byte with no code page conversion, so offsets stay equal
    // to byte positions.
    for (int i = 0; i < narrow.length; ++i)
        out.push_back(char16_t(static_cast<unsigned char>(narrow.data[i])));
    return out;
}

} // namespace

uint32_t regex_tester_compile_options(bool case_sensitive)
{
    // Multi-line is set in both cases: true gives 0x400, false gives 0x408.
    return k_option_multiline | (case_sensitive ? 0u : k_option_caseless);
}

RegexTesterReport regex_tester_evaluate(const std::u16string& pattern, const std::u16string& subject,
                                        bool case_sensitive)
{
    RegexTesterReport r;
    // The look stays neutral and the banner empty; a caller tells this from a test without matches
    // by empty_pattern.
    if (pattern.empty()) {
        r.empty_pattern = true;
        return r;
    }
    Regex re;
    if (!re.compile_w(pattern.c_str(), regex_tester_compile_options(case_sensitive))) {
        r.invalid = true;
        r.look = RegexTesterLook::bad;
        r.banner = "Invalid Regular Expression";
        r.report = units_of(re.error_text());
        return r;
    }
    const char16_t* s = subject.c_str();
    const int n = int(subject.size());
    int offset = 0;
    RegexMatch m;
    char line[64];
    for (;;) {
        if (re.match_w(m, s, n, offset) < 1)
            break;
        ++r.matches;
        const int start = m.start(0), length = m.length(0);
        std::snprintf(line, sizeof line, "Match at offset %d: ", start);
        append_ascii(r.report, line);
        append_quoted(r.report, s, start, length);
        // Groups are listed up to the first one that took no part.
        for (int g = 1; m.start(g) >= 0; ++g) {
            // No group count is consulted: the loop ends at the first negative start. With (a)|(b)
            // on "b", group 1 is unset, so group 2 is not listed either.
            std::snprintf(line, sizeof line, "   Subpattern %d: ", g);
            append_ascii(r.report, line);
            append_quoted(r.report, s, m.start(g), m.length(g));
        }
        const int end = start + length;
        // Moving on by at least one unit keeps empty matches from looping forever. Searching "aab"
        // for (?=b) from 0 finds an empty match at 2, so offset becomes 2; the same match is found
        // again, and then offset becomes 3.
        offset = end > offset + 1 ? end : offset + 1;
    }
    if (r.matches > 0) {
        r.look = RegexTesterLook::good;
        r.banner = std::to_string(r.matches) + (r.matches == 1 ? " Match" : " Matches");
    } else {
        r.banner = "No Matches";
    }
    return r;
}

std::string regex_tester_help_url()
{
    String url;
    // A setting that is missing and one that is empty both lead to the default page.
    if (!globals_ini_read_string(k_search_group, SEARCH_SYNTAX_URL_KEY, url) || url.length <= 0)
        return SEARCH_SYNTAX_URL_DEFAULT;
    return std::string(url.data, size_t(url.length));
}

RegexTesterWindow::RegexTesterWindow()
{
    form.text_add(FORM_NEW_ROW, "Regular expression:");
    // The two fields share the spare height with the report: a field one
    // line high would cut its text in half.
    regex_edit = form.editbox_add(LAYOUT_NEW_ROW);
    form.text_add(FORM_NEW_ROW, "Subject:");
    case_check = form.checkbox_add(0x1100000, "Case sensitive");
    subject_edit = form.editbox_add(LAYOUT_NEW_ROW);
    // Both fields hold 16-bit text, so editbox_units reads them through its wide branch and report
    // offsets count those units.
    for (Editbox* e : {regex_edit, subject_edit}) {
        e->wide_set();
        e->multiline_set(true);
    }
    // These keys name the stored values in the settings group; changing one loses touch with what
    // was saved under it.
    regex_edit->settings_key_set("Regex");
    case_check->settings_key_set("CS");
    subject_edit->settings_key_set("Subject");
    evaluate_button = form.button_add(0x500080, "Evaluate");
    evaluate_button->command = REGEX_TESTER_COMMAND_EVALUATE;
    evaluate_button->title_set("Evaluate");
    evaluate_button->tip_text_set("Determine if the Regular Expression can find a match in the Subject.");
    evaluate_button->text_zoom_set(1.175);
    result_banner = form.control_new<ResultBannerControl>(0x400008);
    // Its large text needs the room of two lines of the dialog's font.
    result_banner->multiline_set();
    result_banner->yellow_set();
    result_banner->text_set("Result");
    result_edit = form.editbox_add(0x400020);
    result_edit->wide_set();
    result_edit->multiline_set(true);
    result_edit->options |= EDIT_READ_ONLY;
    form.button_divider_add();
    form.exit_button_add();
    help_button = form.help_button_add(0, "regex tester");
    form.focus_control = regex_edit;
    placement.text_units_set(135, 31);
}

void RegexTesterWindow::evaluate()
{
    const std::u16string pattern = editbox_units(regex_edit);
    // Refused before anything is tested, so the banner and report of the previous test stay on
    // screen.
    if (pattern.empty()) {
        refusal = "You must specify the Regular Expression.";
        BalloonTip b;
        b.window = this;
        b.control = regex_edit;
        b.text = String::from_cstr(refusal.c_str());
        regex_edit->tip_anchor_rect_get(b.anchor);
        regex_edit->tip_rect_get(b.control_rect);
        b.force = true;
        balloon_help_show(b);
        return;
    }
    const RegexTesterReport r =
        regex_tester_evaluate(pattern, editbox_units(subject_edit), case_check && case_check->is_checked());
    switch (r.look) {
    case RegexTesterLook::good: result_banner->green_set(); break;
    case RegexTesterLook::bad: result_banner->red_set(); break;
    // Neutral covers a valid pattern that found nothing, which is shown in yellow and not as an
    // error.
    default: result_banner->yellow_set(); break;
    }
    result_banner->text_set(r.banner.c_str());
    result_banner->invalidate();
    result_edit->text_set_w_n(r.report.c_str(), int32_t(r.report.size()));
}

void RegexTesterWindow::help_show()
{
    help_opened = regex_tester_help_url();
    (void)shell_open(String::from_cstr(help_opened.c_str()));
}

void RegexTesterWindow::settings_exchange(bool load)
{
    IniSerializer ini;
    ini.file = globals_ini_path();
    // Without a settings path nothing is loaded or saved and the fields keep their contents.
    if (ini.file.length <= 0)
        return;
    ini.saving = load ? 0 : 1;
    if (!ini.begin_group(k_state_group))
        return;
    WindowBase::options_exchange(ini);
    position_exchange(&ini, "WindowPosition");
    (void)regex_edit->value_exchange(ini);
    (void)case_check->value_exchange(ini);
    // The limit applies only when saving: 1023 units are written, 1024 are not. Loading reads the
    // subject whatever the field holds at the time.
    const bool long_subject =
        !load && editbox_units(subject_edit).size() >= size_t(REGEX_TESTER_SUBJECT_SAVE_LIMIT);
    if (!long_subject)
        (void)subject_edit->value_exchange(ini);
    // The loaded pattern is selected whole, so that typing replaces it at once.
    if (load)
        regex_edit->selection_set(0, regex_edit->text_length_get());
}

bool RegexTesterWindow::control_command(Control* button)
{
    if (button == evaluate_button) {
        evaluate();
        return true;
    }
    if (button == help_button) {
        help_show();
        return true;
    }
    return DialogWindow::control_command(button);
}

void RegexTesterWindow::command(int32_t id)
{
    if (id == REGEX_TESTER_COMMAND_EVALUATE) {
        evaluate();
        return;
    }
    DialogWindow::command(id);
}

bool RegexTesterWindow::key_hook(int32_t key, uint32_t modifiers)
{
    // The modifiers must be exactly Ctrl: plain Enter and Ctrl+Shift+Enter go on to the base
    // class.
    if (key == int32_t(KEY_ENTER) && modifiers == KEY_MOD_CTRL) {
        evaluate();
        return true;
    }
    if (key == int32_t(KEY_F1) && modifiers == 0) {
        help_show();
        return true;
    }
    return DialogWindow::key_hook(key, modifiers);
}

void regex_tester_run(WindowBase* parent)
{
    RegexTesterWindow w;
    w.flags2 |= WINDOW2_ESCAPE_CLOSES;
    if (!w.create(parent, k_title))
        return;
    // The loop can end with the window already gone, so this reference and hwnd are checked before
    // closing; otherwise it could be closed twice.
    const WindowRef self(&w);
    w.show();
    (void)prompt_window_loop(w);
    if (self.alive() && w.hwnd)
        w.close_and_clear();
}

} // namespace kx
