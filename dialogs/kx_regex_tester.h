#pragma once
// The "Regex Tester" tool window: a regular expression and a subject text,
// and every match of the one in the other with its offset and capture
// groups, found by the program's own regular-expression service with
// exactly the options the user chose (multi-line always, caseless unless
// "Case sensitive" is checked). The test itself (regex_tester_evaluate) is
// a plain function: the window only shows what it answers.
//
// The window keeps its pattern, the case choice and the subject in
// globals.ini, section "RegexTester"; a subject of 1,024 characters or
// more is not saved (whatever was stored before stays).
//
// GUI thread only.

#include "controls/kx_result_banner.h"
#include "dialogs/kx_dialog_window.h"

#include <cstdint>
#include <string>

namespace kx {

class CheckboxControl;

constexpr int32_t REGEX_TESTER_COMMAND_EVALUATE = 11127;
// Subjects this long or longer stay out of the settings.
constexpr int32_t REGEX_TESTER_SUBJECT_SAVE_LIMIT = 1024;

// The banner's look after a test.
enum class RegexTesterLook { neutral, good, bad };

struct RegexTesterReport {
    bool empty_pattern = false; // nothing was tested
    bool invalid = false;       // the pattern did not compile
    int32_t matches = 0;
    RegexTesterLook look = RegexTesterLook::neutral;
    std::string banner;         // "3 Matches", "No Matches", "Invalid Regular Expression"
    std::u16string report;      // one CR LF line per match and group; the error text when invalid
};

// PCRE2_MULTILINE, and PCRE2_CASELESS unless case_sensitive.
uint32_t regex_tester_compile_options(bool case_sensitive);
// The whole test. Each search starts at least one unit after the one
// before, so the loop always ends; an empty match after a search's start
// can be reported twice.
RegexTesterReport regex_tester_evaluate(const std::u16string& pattern, const std::u16string& subject,
                                        bool case_sensitive);

// Where Help leads: the same setting as the Search and Replace window's
// syntax help.
std::string regex_tester_help_url();

class RegexTesterWindow : public DialogWindow {
public:
    RegexTesterWindow();

    Editbox* regex_edit = nullptr;
    CheckboxControl* case_check = nullptr;
    Editbox* subject_edit = nullptr;
    ButtonControl* evaluate_button = nullptr;
    ResultBannerControl* result_banner = nullptr;
    Editbox* result_edit = nullptr;
    ButtonControl* help_button = nullptr;
    // The last refusal shown, and the last page Help opened (tests).
    std::string refusal;
    std::string help_opened;

    void evaluate();
    using DialogWindow::help_show;
    virtual void help_show();

    // ===== Dialog operations =====
    void settings_exchange(bool load) override;
    bool control_command(Control* button) override;
    void command(int32_t id) override;
    bool key_hook(int32_t key, uint32_t modifiers) override;
};

void regex_tester_run(WindowBase* parent);

} // namespace kx
