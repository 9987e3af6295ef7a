// The "Add Spam Clause" window itself, headless: its OK runs the two checks
// and keeps the window open with the error shown; an accepted clause goes
// into the table with the preset How, Where and the score 100.

#include "client/spam_clauses.h"

#include "client/client_settings.h"
#include "client/email_client.h"
#include "dialogs/kx_input_window.h"

#include "tests/client/support/client_world.h"
#include "tests/dialogs/prompt_world.h"

#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;

namespace {

class ClauseEditorTest : public prompt_world::PromptTest {
public:
    client_test::ClientWorld world;
    ClientSettings settings;

    void SetUp() override
    {
        PromptTest::SetUp();
        settings.controls_build(nullptr);
        settings.find("TrustedDomains")->text_set(String::from_cstr("friends.org\r\n"));
        email_client().settings = &settings;
        (void)clause_edit_set(nullptr);
        spam_clause_table() = SpamClauseTable();
    }
    void TearDown() override
    {
        email_client().settings = nullptr;
        spam_clause_table() = SpamClauseTable();
        PromptTest::TearDown();
    }
};

TEST_F(ClauseEditorTest, OkChecksTheDomainAndKeepsTheWindowOpen)
{
    prompt_world::g_on_shown = [](WindowBase& win) { static_cast<InputWindow&>(win).ok_button.click(); };
    struct Case {
        const char* what;
        bool added;
        std::vector<std::string> boxes;
    } cases[] = {
        {"friends.org", false, {"Error|A trusted domain cannot be banned."}},
        {"mail.friends.org", false, {"Error|A trusted domain cannot be banned."}},
        {"not a domain", false, {"Error|The domain \"not a domain\" is not valid syntax."}},
        {"spammer.biz", true, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(spam_clause_add_dialog(String::from_cstr(c.what), CLAUSE_HOW_DOMAIN, CLAUSE_WHERE_FROM), c.added)
            << c.what;
        EXPECT_EQ(boxes(), c.boxes) << c.what;
    }
    const SpamClauseTable& table = spam_clause_table();
    ASSERT_EQ(table.rows.size(), 1u);
    EXPECT_EQ(prompt_world::narrow(table.rows[0].clause.text), "spammer.biz");
    EXPECT_EQ(table.rows[0].clause.how, CLAUSE_HOW_DOMAIN);
    EXPECT_EQ(table.rows[0].clause.where, CLAUSE_WHERE_FROM);
    EXPECT_EQ(table.rows[0].clause.score, 100);
    EXPECT_FALSE(table.rows[0].clause.case_sensitive);
}

TEST_F(ClauseEditorTest, TheTypedTextIsTheClause)
{
    prompt_world::g_on_shown = [](WindowBase& win) {
        type(win, "cheap watches");
        static_cast<InputWindow&>(win).ok_button.click();
    };
    EXPECT_TRUE(spam_clause_add_dialog(String(), CLAUSE_HOW_TEXT, CLAUSE_WHERE_ANYWHERE));
    const SpamClauseTable& table = spam_clause_table();
    ASSERT_EQ(table.rows.size(), 1u);
    EXPECT_EQ(prompt_world::narrow(table.rows[0].clause.text), "cheap watches");
    EXPECT_EQ(table.rows[0].clause.how, CLAUSE_HOW_TEXT);
    EXPECT_EQ(table.rows[0].clause.where, CLAUSE_WHERE_ANYWHERE);
}

} // namespace
