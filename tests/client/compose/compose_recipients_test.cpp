// Add Recipient headless: a field without history beeps and opens nothing;
// the checked entries' addresses merged into the field (an address already
// there in another letter case adds nothing, a trailing "a;" or "a, "
// becomes "a, " and the new one); the chooser's search forward and
// backward, wrapping, and a text found nowhere leaving the selection.

#include "client/compose/compose_recipients.h"

#include "client/compose/client_compose_window.h"
#include "client/compose/compose_window.h"
#include "system/process/kx_pump.h"
#include "tests/controls/controls_world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ostrel;

namespace {

std::vector<std::u16string> g_offered;
std::string g_prompt;
std::vector<int> g_check; // the entries the user checks
int g_runs = 0;
bool scripted_choose(kx::WindowBase*, kx::HistoryComboboxControl&, const char* prompt, kx::Vector<kx::String>& entries)
{
    ++g_runs;
    g_prompt = prompt ? prompt : "";
    g_offered.clear();
    kx::Vector<kx::String> kept;
    for (int i = 0; i < entries.count; ++i) {
        const kx::String& w = *entries.get(i);
        g_offered.emplace_back(w.data_w(), size_t(w.length / 2));
        for (int c : g_check)
            if (c == i)
                kept.add(w);
    }
    entries = kept;
    return !g_check.empty();
}

class ComposeRecipientsTest : public kx::controls_world::ControlsTest {
public:
    void SetUp() override
    {
        ControlsTest::SetUp();
        g_offered.clear();
        g_check.clear();
        g_runs = 0;
        previous = recipient_choose_set(scripted_choose);
    }
    void TearDown() override
    {
        recipient_choose_set(previous);
        ControlsTest::TearDown();
    }
    RecipientChoose previous = nullptr;
};

TEST_F(ComposeRecipientsTest, CheckedHistoryEntriesAreMergedIntoTheField)
{
    ComposeWindow w;
    ASSERT_TRUE(w.window_setup(nullptr, "New Message"));
    // No history: nothing opens.
    w.command(COMPOSE_COMMAND_ADD_CC);
    EXPECT_EQ(g_runs, 0);

    for (const char16_t* e : {u"Bob <bob@example.net>", u"carol@example.org", u"Dan <dan@example.com>, eve@example.com"})
        (void)w.to_field.entry_add_wide(e, 0, nullptr, 0);
    struct Case {
        const char16_t* before;
        std::vector<int> checked;
        const char16_t* after;
    };
    const std::vector<Case> cases = {
        {u"", {0}, u"Bob <bob@example.net>"},
        {u"BOB@Example.NET", {0}, u"BOB@Example.NET"},
        {u"a@x.test;", {1}, u"a@x.test, carol@example.org"},
        {u"a@x.test, ", {1}, u"a@x.test, carol@example.org"},
        {u"carol@example.org", {0, 1, 2}, u"carol@example.org, Bob <bob@example.net>, Dan <dan@example.com>, eve@example.com"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before, c.before + std::char_traits<char16_t>::length(c.before)));
        w.to_field.text_set_w(c.before);
        g_check = c.checked;
        w.command(COMPOSE_COMMAND_ADD_TO);
        EXPECT_EQ(w.to_field.units_get(), c.after);
    }
    EXPECT_EQ(g_prompt, "Please choose which recipients should be added to the To: header.");
    ASSERT_EQ(g_offered.size(), 3u);
    // Cancelled: the field stays.
    w.to_field.text_set_w(u"x@y.test");
    g_check.clear();
    w.command(COMPOSE_COMMAND_ADD_TO);
    EXPECT_EQ(w.to_field.units_get(), u"x@y.test");
    w.destroy(0);
}

TEST_F(ComposeRecipientsTest, SearchWrapsBothWaysAndLeavesTheSelectionWhenNothingMatches)
{
    RecipientChooser chooser;
    for (const char16_t* e : {u"Ann <ann@example.test>", u"bob@example.net", u"Carol <CAROL@example.org>"})
        (void)chooser.list.entry_add_wide(e, 0, nullptr, 0);
    chooser.search_box.text_set_w(u"example");
    (void)chooser.list.select(0, 0);
    // Backward from the first entry: the last.
    EXPECT_TRUE(chooser.search(true));
    EXPECT_EQ(chooser.list.selected_index_get(), 2);
    // Forward from the last: the first again.
    EXPECT_TRUE(chooser.search(false));
    EXPECT_EQ(chooser.list.selected_index_get(), 0);
    chooser.search_box.text_set_w(u"carol@EXAMPLE");
    EXPECT_TRUE(chooser.search(false));
    EXPECT_EQ(chooser.list.selected_index_get(), 2);
    chooser.search_box.text_set_w(u"zed");
    EXPECT_FALSE(chooser.search(false));
    EXPECT_EQ(chooser.list.selected_index_get(), 2);
}

} // namespace

namespace {

TEST_F(ComposeRecipientsTest, TheFieldsAddRecipientButtonOpensTheChooser)
{
    ComposeWindow w;
    ASSERT_TRUE(w.window_setup(nullptr, "New Message"));
    (void)w.cc_field.entry_add_wide(u"carol@example.org", 0, nullptr, 0);
    kx::ButtonControl* button = nullptr;
    for (int i = 0; i < w.cc_field.feature_buttons.count; ++i)
        if (kx::ButtonControl* b = w.cc_field.feature_button_get(i); b && b->command == COMPOSE_COMMAND_ADD_CC)
            button = b;
    ASSERT_NE(button, nullptr);
    g_check = {0};
    // A press of the field's button reaches the window as the field's
    // command.
    (void)w.cc_field.command_send(button->command, 0);
    kx::messages_pump_no_input();
    EXPECT_EQ(g_runs, 1);
    EXPECT_EQ(w.cc_field.units_get(), u"carol@example.org");
    w.destroy(0);
}

} // namespace
