// The Insert Date/Time chooser headless: the chooser answered from its
// shown hook, the remembered choice in the test's globals.ini.

#include "dialogs/kx_file_prompts.h"

#include "controls/edit/kx_editbox.h"
#include "controls/kx_check_box.h"
#include "controls/list/kx_listbox.h"
#include "core/time/kx_date.h"
#include "core/values/kx_var.h"
#include "dialogs/kx_dialog_window.h"
#include "dialogs/kx_prompt_windows.h"
#include "system/config/kx_config.h"
#include "system/config/kx_globals_ini.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "tests/dialogs/long_operation_world.h"
#include "window/kx_dialog_slots.h"

#include <string>
#include <vector>

namespace kx {
namespace {

using long_operation_test::LongOperationTest;

// What the chooser showed, and how it is answered: the entry to select
// (-1 cancels) and whether "Always ask for the format" is unchecked.
struct Shown {
    // Counts the hook's calls since g_shown was last replaced, so 0 proves that no chooser opened.
    int times = 0;
    std::vector<std::string> entries;
    std::vector<std::string> patterns;
    // Starts at -2, which is neither an index nor the -1 of an empty selection, so a chooser
    // without a list box can't pass for one with nothing selected.
    int preselected = -2;
    std::string title;
};
// The hook is a plain function without captures, so the tests pass their answer in, and read what
// was seen, through these three globals.
Shown g_shown;
int g_pick = -1;
bool g_uncheck = false;

// Records the shown window, sets the answer in its controls and posts the command that closes it.
// Every path posts a command, because the call that opened the window waits for an answer.
void chooser_shown(WindowBase& w)
{
    auto* d = dynamic_cast<DialogWindow*>(&w);
    ++g_shown.times;
    g_shown.title = long_operation_test::title_of(w);
    if (!d) {
        w.command_post(FORM_COMMAND_CANCEL);
        return;
    }
    for (int i = 0; i < d->form.count(); ++i) {
        Control* c = d->form.control_get(i);
        if (c && c->type_get() == CONTROL_TYPE_LISTBOX) {
            auto* list = static_cast<Listbox*>(c);
            g_shown.entries = list->entry_texts_get();
            // The patterns are appended one at a time, so leftovers must go first; the entries are
            // replaced whole by the assignment above.
            g_shown.patterns.clear();
            for (int e = 0; e < list->count(); ++e)
                g_shown.patterns.push_back(list->entries[size_t(e)].alias);
            // Must be read before the select below, which would overwrite the selection the
            // chooser opened with.
            g_shown.preselected = list->selected_index_get();
            if (g_pick >= 0)
                list->select(g_pick, 0);
        }
        if (c && c->type_get() == CONTROL_TYPE_CHECKBOX && g_uncheck)
            static_cast<CheckboxControl*>(c)->checked_set(false);
    }
    // Posted after the loop, when the list and the check box already hold the answer that OK will
    // read.
    w.command_post(g_pick >= 0 ? FORM_COMMAND_OK : FORM_COMMAND_CANCEL);
}

// Gives each test an empty record, a cancelling answer, no remembered choice and prompting
// switched on. A test then changes only what it is about.
class DateTimeChooseTest : public LongOperationTest {
public:
    void SetUp() override
    {
        // The base comes first: the globals.ini path checked next and the window w are its work.
        LongOperationTest::SetUp();
        ASSERT_GT(globals_ini_path().length, 0);
        g_shown = Shown();
        g_pick = -1;
        g_uncheck = false;
        // The hook in place before is kept, so that TearDown can put it back and later tests don't
        // run chooser_shown.
        previous_shown = prompt_shown_hook_set(chooser_shown);
        ASSERT_TRUE(globals_ini_write_int("Editbox", "InsertDT", -1));
        prompt_set(true);
    }
    void TearDown() override
    {
        prompt_shown_hook_set(previous_shown);
        LongOperationTest::TearDown();
    }
    static void prompt_set(bool on)
    {
        setting_write(SETTING_ID_PROMPT_DATE_FORMAT, SETTING_WRITE_NO_STORE | SETTING_WRITE_NO_BROADCAST, Var(on));
    }
    // Null data and a length of 0 both read as "", so an untouched pattern compares equal to an
    // empty one.
    static std::string text(const String& s) { return s.data && s.length > 0 ? std::string(s.data, size_t(s.length)) : ""; }
    // Month, day, minute and second are below ten, so a pattern that loses a leading zero shows
    // up: 2024-03-05T14:07:09.
    static DateTime when()
    {
        DateTime t;
        t.parse("2024-03-05 14:07:09");
        return t;
    }
    PromptShownHook previous_shown = nullptr;
};

// The valid indexes run from 0 to 25. With g_pick left at -1 an opened chooser is cancelled, so
// the return value is true just where the chooser was skipped.
TEST_F(DateTimeChooseTest, OnlyAValidRememberedChoiceSkipsTheChooserWhenPromptingIsOff)
{
    struct Row {
        int stored;
        bool prompt;
        bool shown;
        const char* pattern;  // the answer without a choice
    };
    const Row rows[] = {
        {-1, false, true, nullptr},      // none remembered
        {26, false, true, nullptr},      // past the table
        {1000, false, true, nullptr},
        {0, false, false, "m/d/y"},
        {25, false, false, "yy-mm-dd"},
        {25, true, true, nullptr},       // prompting on always asks
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("stored " + std::to_string(r.stored) + (r.prompt ? " prompting" : ""));
        // Cleared for each row, or the count of the previous row would be added to this one.
        g_shown = Shown();
        ASSERT_TRUE(globals_ini_write_int("Editbox", "InsertDT", r.stored));
        prompt_set(r.prompt);
        String pattern;
        EXPECT_EQ(datetime_format_choose(&w, pattern, when()), !r.shown);
        EXPECT_EQ(g_shown.times, r.shown ? 1 : 0);
        EXPECT_EQ(text(pattern), r.pattern ? r.pattern : "");
        // A cancelled chooser changes nothing.
        EXPECT_EQ(globals_ini_read_int("Editbox", "InsertDT", -7), r.stored);
        // The setting is compared too, since cancelling must leave prompting as the row set it.
        EXPECT_EQ(setting_get_bool(SETTING_ID_PROMPT_DATE_FORMAT), r.prompt);
    }
}

// Three calls in a row on the same stored state: a choice with the box unchecked, a silent repeat,
// and a cancelled chooser that opens on the remembered entry.
TEST_F(DateTimeChooseTest, TheChooserShowsTheDateInEveryPatternAndRemembersTheChoice)
{
    g_pick = 24;
    g_uncheck = true;
    String pattern;
    ASSERT_TRUE(datetime_format_choose(&w, pattern, when()));
    EXPECT_EQ(g_shown.title, "Insert Date/Time");
    ASSERT_EQ(g_shown.entries.size(), size_t(DATETIME_PATTERN_COUNT));
    // SetUp stored -1, so nothing may be selected yet.
    EXPECT_EQ(g_shown.preselected, -1);
    for (int i = 0; i < DATETIME_PATTERN_COUNT; ++i) {
        EXPECT_EQ(g_shown.patterns[size_t(i)], datetime_pattern(i));
        String shown;
        when().format(shown, datetime_pattern(i));
        EXPECT_EQ(g_shown.entries[size_t(i)], text(shown)) << datetime_pattern(i);
    }
    EXPECT_EQ(g_shown.entries[24], "2024-03-05T14:07:09");
    EXPECT_EQ(text(pattern), "yy-mm-ddTHH:ii:ss");
    EXPECT_EQ(globals_ini_read_int("Editbox", "InsertDT", -1), 24);
    EXPECT_FALSE(setting_get_bool(SETTING_ID_PROMPT_DATE_FORMAT));

    // Unchecked: the next call answers the same pattern without asking.
    g_shown = Shown();
    // A fresh string, so the pattern can't be left over from the first call.
    String again;
    EXPECT_TRUE(datetime_format_choose(&w, again, when()));
    EXPECT_EQ(g_shown.times, 0);
    EXPECT_EQ(text(again), "yy-mm-ddTHH:ii:ss");

    // Asked again, the remembered entry is selected at the start.
    prompt_set(true);
    g_pick = -1;
    EXPECT_FALSE(datetime_format_choose(&w, again, when()));
    EXPECT_EQ(g_shown.preselected, 24);
}

TEST_F(DateTimeChooseTest, CtrlShiftDInsertsTheDateInTheChosenForm)
{
    // The edit box reaches the chooser through the installed dialog slots, so without this call
    // date_time_insert_ask has nothing to ask.
    dialog_windows_install();
    Editbox e;
    put(e);
    g_pick = 25;
    e.date_time_insert_ask();
    const std::string inserted = long_operation_test::text_of(e);
    // "yy-mm-dd": today as a four-digit year, month and day.
    ASSERT_EQ(inserted.size(), 10u) << inserted;
    EXPECT_EQ(inserted[4], '-');
    EXPECT_EQ(inserted[7], '-');

    // Cancelled, or with no chooser installed, nothing is inserted.
    g_pick = -1;
    e.date_time_insert_ask();
    dialog_windows_uninstall();
    g_pick = 25;
    e.date_time_insert_ask();
    EXPECT_EQ(long_operation_test::text_of(e), inserted);
}

} // namespace
} // namespace kx
