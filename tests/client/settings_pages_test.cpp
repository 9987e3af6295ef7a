// The settings pages of the main window without a display: the drawer of
// six folders under "Settings", the "Spam" pane and the incoming script's
// two panes. Every key has one control, each edit writes its setting and
// survives a client.dat save and load, and the enable rules grey what
// their boxes turn off.

#include "client/settings_panes.h"

#include "client/client_commands.h"
#include "client/client_dat.h"
#include "client/client_images.h"
#include "client/data_folder.h"
#include "client/client_settings.h"
#include "client/client_startup.h"
#include "client/email_client.h"
#include "client/spam_clauses.h"
#include "client/main_window.h"
#include "controls/kx_controls.h"
#include "core/values/kx_var.h"
#include "system/process/kx_pump.h"
#include "window/kx_menu.h"
#include "window/kx_message_box.h"

#include "tests/client/support/client_world.h"
#include "tests/core/support/string_test_support.h"
#include "tests/window/framework_world.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using namespace client_test;
using string_test::text;

namespace {

int quiet_box(const MessageBoxRequest&) { return 0; }

TreeControlBranch* branch_named(TreeControlBranch* under, const std::u16string& name)
{
    for (int i = 0; under && i < under->children_get().count(); ++i) {
        TreeControlBranch* b = under->children_get().at(i);
        if (b->name == name)
            return b;
        if (TreeControlBranch* found = branch_named(b, name))
            return found;
    }
    return nullptr;
}

TreeControlBranch* fixed_branch(MainWindow& w, const std::u16string& name)
{
    for (int i = 0; i < w.tree.main.count(); ++i)
        if (TreeControlBranch* b = w.tree.main.at(i); b->name == name)
            return b;
    for (int i = 0; i < w.tree.main.count(); ++i)
        if (TreeControlBranch* found = branch_named(w.tree.main.at(i), name))
            return found;
    return nullptr;
}

std::string setting_text(const char* key) { return text(email_client().settings->text(key)); }

class SettingsPagesTest : public ::testing::Test {
protected:
    ClientWorld world;
    FrameworkWorld framework;
    MessageBoxHook saved_box = nullptr;

    void SetUp() override
    {
        controls_register();
        client_startup_forget();
        client_dat_reset();
        saved_box = message_box_hook_set(quiet_box);
    }
    void TearDown() override
    {
        EmailClient& c = email_client();
        while (c.mailboxes.count > 0)
            c.mailbox_remove_at(0);
        client_startup_forget();
        client_dat_reset();
        message_box_hook_set(saved_box);
    }

    static void select(MainWindow& w, const char16_t* name)
    {
        TreeControlBranch* b = fixed_branch(w, name);
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(w.tree.branch_select(b, 0, TREE_EVENT_PROGRAM));
    }
};


// Every pane the settings branches show, built by selecting its branch.
std::vector<SettingsPane*> all_panes(MainWindow& w)
{
    for (const char16_t* name : {u"Settings", u"Spam", u"Curses", u"Trusted", u"Incoming Script", u"Test"}) {
        TreeControlBranch* b = fixed_branch(w, name);
        if (b)
            (void)w.tree.branch_select(b, 0, TREE_EVENT_PROGRAM);
    }
    return {w.settings_drawer_pane.get(), w.spam_pane.get(),   w.curses_pane.get(),
            w.trusted_pane.get(),         w.script_pane.get(), w.script_test_pane.get()};
}

bool enabled(const Control* c) { return c && !c->flag_test(CONTROL_DISABLED); }

void replace_text(Editbox* e, const char* s)
{
    (void)e->select_all(true);
    ASSERT_TRUE(e->selection_replace(s));
}

TEST_F(SettingsPagesTest, EverySettingHasOneControlOnOnePage)
{
    MainWindow w;
    ASSERT_TRUE(w.create());
    const std::vector<SettingsPane*> panes = all_panes(w);
    std::map<std::string, int> seen;
    for (SettingsPane* p : panes) {
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p->built);
        for (SettingEdit* e : p->edits)
            ++seen[e->key];
        for (SettingCheck* c : p->checks)
            ++seen[c->key];
        for (SettingChoice* c : p->choices)
            ++seen[c->key];
        for (SettingColour* c : p->colours)
            ++seen[c->key];
        for (SettingBound* c : p->pickers)
            ++seen[c->key];
    }
    const ClientSettings& s = *email_client().settings;
    for (int i = 0; i < s.settings.count; ++i) {
        const char* key = s.settings.at(i)->key;
        SCOPED_TRACE(key);
        EXPECT_EQ(seen[key], 1);
    }
    EXPECT_EQ(int(seen.size()), s.settings.count) << "no control for a key that is not a setting";
    // The drawer's six folders in their order.
    BarDrawer* d = w.settings_drawer_pane->drawer.get();
    ASSERT_NE(d, nullptr);
    std::vector<std::string> captions;
    for (int i = 0; i < d->folder_count_get(); ++i)
        captions.push_back(text(d->folder_at(i)->caption_a));
    EXPECT_EQ(captions, (std::vector<std::string>{"App", "Mailbox", "Folder Viewer", "Email Viewer", "Contacts",
                                                  "Compose"}));
}

// Each kind of control edited as a user would, the setting written at
// once, then the same values after a client.dat save and a fresh start.
TEST_F(SettingsPagesTest, EditsWriteTheirSettingsAndSurviveASaveAndLoad)
{
    struct Expect {
        const char* key;
        std::string text; // the setting as text (a choice's id in decimal)
    };
    std::vector<Expect> expected;
    {
        MainWindow w;
        ASSERT_TRUE(w.create());
        (void)all_panes(w);
        SettingsPane& d = *w.settings_drawer_pane;
        SettingsPane& spam = *w.spam_pane;
        // Check boxes.
        ASSERT_TRUE(d.check_of("AnimateIcon"));
        (void)d.check_of("AnimateIcon")->checked_set(false, CHECKED_SET_USER);
        expected.push_back({"AnimateIcon", "0"});
        (void)d.check_of("TrustImage")->checked_set(true, CHECKED_SET_USER);
        expected.push_back({"TrustImage", "1"});
        // Lists that store the chosen entry's id, in the Parts' id order.
        struct Choose {
            SettingsPane* pane;
            const char* key;
            const char* entry;
            const char* id;
        };
        for (const Choose& c : {Choose{&d, "InitialBranch", "Contacts", "2"},
                                Choose{&d, "MessagesListButtonAppearance", "Icon", "2"},
                                Choose{&d, "RegisterClient", "Never", "0"}, Choose{&d, "DClick", "Shred", "8"},
                                Choose{&d, "PortraitsUsed", "Always", "2"},
                                Choose{&d, "RCR", "Remember last choice", "1"},
                                Choose{&spam, "DequarantinedColor", "Teal", "14"}}) {
            SCOPED_TRACE(c.key);
            SettingChoice* list = c.pane->choice_of(c.key);
            ASSERT_NE(list, nullptr);
            const int index = list->list.find_by_text(c.entry);
            ASSERT_GE(index, 0);
            ASSERT_TRUE(list->select_notify(index, COMBO_REASON_CHOICE));
            EXPECT_EQ(setting_text(c.key), c.id);
            expected.push_back({c.key, c.id});
        }
        // Editable lists store their text: an entry chosen, a text typed.
        SettingChoice* mark = d.choice_of("MarkAsRead");
        ASSERT_TRUE(mark->select_notify(mark->list.find_by_text("(on leave)"), COMBO_REASON_CHOICE));
        EXPECT_EQ(setting_text("MarkAsRead"), "(on leave)");
        expected.push_back({"MarkAsRead", "(on leave)"});
        replace_text(d.choice_of("FormatDate"), "yy.MM.dd");
        EXPECT_EQ(setting_text("FormatDate"), "yy.MM.dd");
        expected.push_back({"FormatDate", "yy.MM.dd"});
        // Text and number fields; a non-Latin text keeps its UTF-8.
        (void)d.edit_of("PhishAddress")->select_all(true);
    ASSERT_TRUE(d.edit_of("PhishAddress")->selection_replace_w(u"\u5831\u544A@example.jp"));
        expected.push_back({"PhishAddress", "\xE5\xA0\xB1\xE5\x91\x8A@example.jp"});
        replace_text(spam.edit_of("SpamThreshold"), "250");
        EXPECT_EQ(setting_text("SpamThreshold"), "250");
        expected.push_back({"SpamThreshold", "250"});
        replace_text(d.edit_of("LineLength"), "80");
        expected.push_back({"LineLength", "80"});
        replace_text(w.script_test_pane->edit_of("ScriptTest"), "Subject: hi\r\n\r\nbody");
        expected.push_back({"ScriptTest", "Subject: hi\r\n\r\nbody"});
        // The colour field.
        d.colour_of("RepliedColor")->color_set(0x00FF0000u, 0);
        EXPECT_EQ(email_client().settings->number("RepliedColor"), 0x00FF0000);
        expected.push_back({"RepliedColor", std::to_string(0x00FF0000)});
        for (const Expect& e : expected)
            EXPECT_EQ(setting_text(e.key), e.text) << e.key;
        ASSERT_TRUE(client_settings_exchange(false, 0));
        EXPECT_TRUE(w.close_request(true));
    }
    client_startup_forget();
    client_dat_reset();
    MainWindow w;
    ASSERT_TRUE(w.create());
    for (const Expect& e : expected)
        EXPECT_EQ(setting_text(e.key), e.text) << e.key;
    // The fresh pages show what was loaded.
    (void)all_panes(w);
    EXPECT_EQ(w.spam_pane->choice_of("DequarantinedColor")->selected_index(), 14);
    Var v;
    w.settings_drawer_pane->choice_of("MarkAsRead")->value_get(v);
    EXPECT_EQ(text(v.as_string()), "(on leave)");
    EXPECT_EQ(w.settings_drawer_pane->colour_of("RepliedColor")->color, 0x00FF0000u);
}

TEST_F(SettingsPagesTest, UncheckingABoxGreysWhatItRules)
{
    MainWindow w;
    ASSERT_TRUE(w.create());
    (void)all_panes(w);
    SettingsPane& spam = *w.spam_pane;
    SettingsPane& d = *w.settings_drawer_pane;
    const std::vector<const char*> ruled = {"UseQuarantine",   "PenalizeBadDate", "BadDatePenalty",
                                            "PenalizeOneLineHTML", "SymbolThreshold", "DKIM_Tested",
                                            "DKIM_Award",      "LinkBlacklisting", "RouteBlacklistPenalty",
                                            "Blacklists",      "QuarantinePeriod"};
    auto control = [&](const char* key) -> Control* {
        if (Control* c = spam.check_of(key))
            return c;
        if (Control* c = spam.edit_of(key))
            return c;
        return spam.choice_of(key);
    };
    for (const char* key : ruled)
        EXPECT_TRUE(enabled(control(key))) << key;
    (void)spam.check_of("CheckSpam")->checked_set(false, CHECKED_SET_USER);
    for (const char* key : ruled)
        EXPECT_FALSE(enabled(control(key))) << key;
    EXPECT_TRUE(enabled(control("SpamThreshold"))) << "the spam threshold is not ruled by the box";
    (void)spam.check_of("CheckSpam")->checked_set(true, CHECKED_SET_USER);
    EXPECT_TRUE(enabled(control("BadDatePenalty")));
    // "Quarantine suspects" rules its threshold, period, "hours", the
    // colorize box and the colour list.
    ASSERT_TRUE(spam.check_of("ColorizeDequarantined")->checked_set(true, CHECKED_SET_USER) || true);
    EXPECT_TRUE(enabled(control("DequarantinedColor")));
    (void)spam.check_of("UseQuarantine")->checked_set(false, CHECKED_SET_USER);
    for (const char* key : {"QuarantineThreshold", "QuarantinePeriod", "ColorizeDequarantined", "DequarantinedColor"})
        EXPECT_FALSE(enabled(control(key))) << key;
    bool hours_found = false;
    for (const auto& [box, dependent] : spam.dependents)
        if (auto* t = dynamic_cast<TextControl*>(dependent); t && !dynamic_cast<SettingEdit*>(dependent)) {
            hours_found = true;
            EXPECT_FALSE(enabled(t));
        }
    EXPECT_TRUE(hours_found);
    // "Allow (not recommended)" greys the pattern field, which keeps its
    // text; the replied colour follows its box.
    SettingChoice* restrict_list = d.choice_of("RestrictAttachments");
    const std::string patterns = setting_text("RestrictedAttachments2");
    ASSERT_TRUE(restrict_list->select_notify(restrict_list->list.find_by_text("Allow (not recommended)"),
                                             COMBO_REASON_CHOICE));
    EXPECT_FALSE(enabled(d.edit_of("RestrictedAttachments2")));
    EXPECT_EQ(setting_text("RestrictedAttachments2"), patterns);
    EXPECT_FALSE(enabled(d.colour_of("RepliedColor")));
    (void)d.check_of("RepliedColorUsed")->checked_set(true, CHECKED_SET_USER);
    EXPECT_TRUE(enabled(d.colour_of("RepliedColor")));
    // "Display toolbar" is the main toolbar's visibility, not a setting.
    ASSERT_NE(d.toolbar, nullptr);
    EXPECT_EQ(d.toolbar->checked_get(), w.toolbar_shown != 0);
    (void)d.toolbar->checked_set(!d.toolbar->checked_get(), CHECKED_SET_USER);
    EXPECT_EQ(d.toolbar->checked_get(), w.toolbar_shown != 0);
}

// The date and time formats are compiled again after a change on the page.
// The penalties whose defaults file a kind of ordinary mail away say in
// their tips which mail that is and where it goes; the symbol test's tip
// says what a symbol is.
TEST_F(SettingsPagesTest, SpamPenaltyTipsSayWhichOrdinaryMailTheDefaultsFile)
{
    MainWindow w;
    ASSERT_TRUE(w.create());
    (void)all_panes(w);
    SettingsPane& spam = *w.spam_pane;
    const struct {
        const char* key;
        const char* says;
    } rows[] = {
        {"PenalizeFromEqualsTo", "A note that you send to yourself is such an email: with the default penalty of 100 it "
                                 "goes to the 'Spam' folder, even from a trusted address."},
        {"UseToDifferentPenalty", "Mail to another address of yours (an alias) and mailing-list mail, whose To: and CC: "
                                  "headers do not name this mailbox's address, are such emails: with the default "
                                  "penalty of 25 they go to the 'Quarantine' folder."},
        {"PenalizeLeadingImage", "A newsletter that opens with its banner is such an email: with the default penalty "
                                 "of 20 it goes to the 'Quarantine' folder."},
        {"PenalizeOneLineHTML", "Short machine-made notices (a sign-in code, a one-sentence alert) are such emails"},
        {"PenalizeIPHyperlink", "A picture whose address is an IP address counts as such a hyperlink"},
        {"PenalizeImageSpam", "A photo sent with a short note in HTML is such an email"},
        {"PenalizeSymbols", "percentage of symbols (non-letters)."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        SettingCheck* box = spam.check_of(row.key);
        ASSERT_NE(box, nullptr);
        EXPECT_NE(text(box->tip_text()).find(row.says), std::string::npos) << text(box->tip_text());
    }
}

TEST_F(SettingsPagesTest, ADateFormatChosenIsCompiledAtOnce)
{
    MainWindow w;
    ASSERT_TRUE(w.create());
    (void)all_panes(w);
    SettingChoice* date = w.settings_drawer_pane->choice_of("FormatDate");
    ASSERT_TRUE(date->select_notify(date->list.find_by_text("(long)"), COMBO_REASON_CHOICE));
    const MessageDateFormats& f = email_client().settings->formats;
    EXPECT_EQ(f.date_flags & 0x4u, 0x4u);
    EXPECT_EQ(f.date_format.length, 0);
    replace_text(date, "yyyy-MM-dd");
    EXPECT_EQ(f.date_flags & 0x6u, 0u);
    EXPECT_GT(f.date_format.length, 0);
}

// "Load Default" puts the sample message back; the pane shows it at its
// next sync.
TEST_F(SettingsPagesTest, LoadDefaultRestoresTheSampleTestMessage)
{
    MainWindow w;
    ASSERT_TRUE(w.create());
    select(w, u"Test");
    ASSERT_NE(w.script_test_pane, nullptr);
    SettingEdit* message = w.script_test_pane->edit_of("ScriptTest");
    replace_text(message, "Subject: mine");
    EXPECT_EQ(setting_text("ScriptTest"), "Subject: mine");
    settings_pages_install();
    // The pane's "Load Default" button sends its command to the window.
    ButtonControl* load = nullptr;
    for (const auto& c : w.script_test_pane->owned)
        if (auto* b = dynamic_cast<ButtonControl*>(c.get()); b && b->command == 16581)
            load = b;
    ASSERT_NE(load, nullptr);
    EXPECT_TRUE(w.script_test_pane->subcontrol_clicked(load));
    (void)messages_pump_no_input();
    EXPECT_EQ(setting_text("ScriptTest"), std::string(SCRIPT_TEST_DEFAULT));
    w.script_test_pane->sync();
    Var v;
    message->value_get(v);
    EXPECT_NE(text(v.as_string()).find(std::string(SCRIPT_TEST_DEFAULT).substr(0, 20)), std::string::npos);
}

// The incoming script's field: its two insert entries while enabled only,
// F1 on a function's name asks for that function's topic.
TEST_F(SettingsPagesTest, TheScriptFieldOffersInsertsAndFunctionHelp)
{
    MainWindow w;
    ASSERT_TRUE(w.create());
    select(w, u"Incoming Script");
    ASSERT_NE(w.script_pane, nullptr);
    auto* field = dynamic_cast<TemplateEditbox*>(w.script_pane->edit_of("IncomingScript"));
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->multiline());
    EXPECT_EQ(field->options & 0x420005u, 0x420004u);
    {
        Menu menu;
        (void)field->context_menu_build(menu, 0, Point(0, 0));
        const MenuOption* variable = menu.option_find(11009);
        const MenuOption* function = menu.option_find(16451);
        ASSERT_NE(variable, nullptr);
        ASSERT_NE(function, nullptr);
        EXPECT_EQ(text(variable->text), "Insert variable\tShift+Alt+Ins");
        EXPECT_EQ(text(function->text), "Insert function\tCtrl+Alt+Ins");
        EXPECT_EQ(variable->icon, client_template_icon(CLIENT_VARIABLE_PICTURE));
        EXPECT_EQ(function->icon, client_template_icon(CLIENT_FUNCTION_PICTURE));
    }
    field->enabled_set(false);
    {
        Menu menu;
        (void)field->context_menu_build(menu, 0, Point(0, 0));
        EXPECT_EQ(menu.option_find(11009), nullptr);
        EXPECT_EQ(menu.option_find(16451), nullptr);
    }
    field->enabled_set(true);
    ASSERT_TRUE(field->value_set(Var(String::from_cstr("[[date_format(d, \"x\")]]"))));
    // Typing reaches the setting.
    field->caret = field->length();
    ASSERT_TRUE(field->text_insert("\n[[x]]", 6, 0, EDIT_SELECT_NONE));
    EXPECT_EQ(setting_text("IncomingScript"), "[[date_format(d, \"x\")]]\r\n[[x]]");
    struct Case {
        int32_t caret;
        const char* topic;
    };
    for (const Case& c : {Case{2, "date_format()"}, Case{7, "date_format()"}, Case{0, "incoming script"},
                         Case{28, "incoming script"} /* a variable, not a call */}) {
        SCOPED_TRACE(c.caret);
        field->selection_clear();
        field->caret = c.caret;
        String topic, document;
        (void)field->help_topic_fill(topic, document);
        EXPECT_EQ(text(topic), c.topic);
    }
}

// The "Clauses" pane shows the clause table's rows, writes a cell's edit
// into its row (marking the table for the scorer), and takes the
// program's counts and the rows added elsewhere at its next sync.
TEST_F(SettingsPagesTest, TheClausesPaneShowsAndEditsTheClauseTable)
{
    MainWindow w;
    ASSERT_TRUE(w.create());
    SpamClauseTable& model = spam_clause_table();
    model.rows.clear();
    SpamClause c;
    c.where = 4;
    c.how = 2;
    c.text = String::from_cstr("viagra");
    c.score = 150;
    ASSERT_GE(model.add(c, email_client().settings), 0);
    select(w, u"Clauses");
    ASSERT_NE(w.clauses_pane, nullptr);
    ClauseTableControl* t = w.clauses_pane->clauses.get();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->row_count(), 1);
    std::string cell;
    EXPECT_EQ(t->cell_text_get(cell, 0, 0), "Subject: header");
    EXPECT_EQ(t->cell_text_get(cell, 0, 1), "contains text");
    EXPECT_EQ(t->cell_text_get(cell, 0, 3), "150");
    // The lists offer their entries sorted by text.
    auto* where = dynamic_cast<ComboboxControl*>(t->column_get(0)->editor.get());
    ASSERT_NE(where, nullptr);
    EXPECT_EQ(where->count(), 15);
    EXPECT_TRUE(where->list_mode());
    // Edits reach the row: a place, a non-Latin text, a score, the check.
    model.changed = false;
    ASSERT_TRUE(t->cell_text_set(0, 0, "Body"));
    t->cell_changed_notify(0, 0, nullptr);
    ASSERT_TRUE(t->cell_text_set_w(0, 2, u"\u5F69\u7968"));
    t->cell_changed_notify(0, 2, nullptr);
    ASSERT_TRUE(t->cell_text_set(0, 3, "-20"));
    t->cell_changed_notify(0, 3, nullptr);
    ASSERT_TRUE(t->cell_checked_set(0, 4, true));
    t->cell_changed_notify(0, 4, nullptr);
    EXPECT_TRUE(model.changed);
    EXPECT_EQ(model.rows[0].clause.where, 1);
    EXPECT_EQ(text(model.rows[0].clause.text), "\xE5\xBD\xA9\xE7\xA5\xA8");
    EXPECT_EQ(model.rows[0].clause.score, -20);
    EXPECT_TRUE(model.rows[0].clause.case_sensitive);
    // A hit and a row added elsewhere show at the next sync.
    model.hit_record(0, "1/2/2026");
    SpamClause more = c;
    more.text = String::from_cstr("lottery");
    ASSERT_GE(model.add(more, email_client().settings), 0);
    w.clauses_pane->sync();
    ASSERT_EQ(t->row_count(), 2);
    bool counted = false;
    for (int r = 0; r < 2; ++r)
        if (t->cell_text_get(cell, r, 5) == "1")
            counted = t->cell_text_get(cell, r, 6) == "1/2/2026";
    EXPECT_TRUE(counted);
    model.rows.clear();
}


// The first widths share a narrow table out down to each column's floor
// (its header; for Where, How and What their widest text), so the clauses
// stay readable without scrolling sideways; only where the floors alone
// are wider than the table do the columns keep their shares and scroll.
TEST_F(SettingsPagesTest, TheClauseColumnsShrinkToTheirFloorsBeforeTheTableScrolls)
{
    MainWindow w;
    ASSERT_TRUE(w.create());
    SpamClauseTable& model = spam_clause_table();
    model.rows.clear();
    SpamClause c;
    c.where = 4;
    c.how = 2;
    c.text = String::from_cstr("a rather long clause text");
    ASSERT_GE(model.add(c, email_client().settings), 0);
    select(w, u"Clauses");
    ClauseTableControl* t = w.clauses_pane->clauses.get();
    ASSERT_NE(t, nullptr);
    const int n = t->column_count();
    std::vector<int> floors(static_cast<size_t>(n));
    int floors_total = 0;
    for (int i = 0; i < n; ++i) {
        floors[size_t(i)] = t->column_content_width(i, 0);
        if (i <= 2)
            floors[size_t(i)] = std::max(floors[size_t(i)], t->column_widest_text(i) + 2 * t->text_indent_px());
        floors_total += floors[size_t(i)];
    }
    const Rect at = t->outer_rect();
    const int frame = (at.right - at.left) - (t->inner_rect().right - t->inner_rect().left);
    const auto fit_at = [&](int available) {
        const int width = available + t->cell_padding_get() * n + frame;
        t->rect_set(Rect(at.left, at.top, at.left + width - 1, at.bottom));
        t->widths_fit();
        const Rect in = t->inner_rect();
        return (in.right - in.left + 1) - t->cell_padding_get() * n;
    };
    // A little room over the floors: every column fits, none below its floor.
    const int available = fit_at(floors_total + 12);
    EXPECT_LE(t->columns_total_width(), available + t->cell_padding_get() * n);
    int total = 0;
    for (int i = 0; i < n; ++i) {
        EXPECT_GE(t->columns[size_t(i)].width, floors[size_t(i)]) << "column " << i;
        total += t->columns[size_t(i)].width;
    }
    EXPECT_LE(total, available);
    // Narrower than the floors: the shares stay, wider than the table.
    const int narrow = fit_at(floors_total - 40);
    total = 0;
    for (int i = 0; i < n; ++i)
        total += t->columns[size_t(i)].width;
    EXPECT_GT(total, narrow);
    EXPECT_GE(t->columns[2].width, floors[2]);
    model.rows.clear();
}

// Record 6 keeps the clause table's view: the sort and the column widths
// the user gave come back on the next run's pane, after the rows.
TEST_F(SettingsPagesTest, TheClauseTablesSortAndWidthsComeBackFromRecord6)
{
    SpamClauseTable& model = spam_clause_table();
    model.rows.clear();
    model.view_options.table.clear();
    std::vector<int> widths;
    {
        MainWindow w;
        ASSERT_TRUE(w.create());
        for (const char* t : {"alpha", "beta", "gamma"}) {
            SpamClause c;
            c.text = String::from_cstr(t);
            c.score = int32_t(std::strlen(t)) * 10;
            ASSERT_EQ(model.add(c, email_client().settings), CLAUSE_OK);
        }
        select(w, u"Clauses");
        ClauseTableControl* t = w.clauses_pane->clauses.get();
        ASSERT_NE(t, nullptr);
        ASSERT_TRUE(t->sort_by(3, false));
        ASSERT_TRUE(t->column_width_set(2, 333));
        ASSERT_TRUE(t->column_width_set(6, 77));
        for (const TableColumn& c : t->columns)
            widths.push_back(c.width);
        ASSERT_TRUE(client_settings_exchange(false, 0));
        EXPECT_TRUE(w.close_request(true));
    }
    // Nothing of the old run's view is left but what the file holds.
    model.rows.clear();
    model.view_options.table.clear();
    client_startup_forget();
    client_dat_reset();
    MainWindow w;
    ASSERT_TRUE(w.create());
    ASSERT_EQ(model.rows.size(), 3u);
    // The names formed from "SpamTable" are in the record, beside the rows.
    EXPECT_NE(model.view_options.find("SpamTableSort"), nullptr);
    EXPECT_NE(model.view_options.find("SpamTableWidths"), nullptr);
    select(w, u"Clauses");
    ClauseTableControl* t = w.clauses_pane->clauses.get();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->sort_state_get(), -4);
    std::vector<int> shown;
    for (const TableColumn& c : t->columns)
        shown.push_back(c.width);
    EXPECT_EQ(shown, widths);
    // Highest score first: "gamma" (50), "alpha" (50), "beta" (40) keep
    // their storage order where the scores tie.
    std::string cell;
    EXPECT_EQ(t->cell_text_get(cell, t->display_order[2], 2), "beta");
    // The settings key is the table's only while it exchanges.
    EXPECT_EQ(t->settings_key_get().length, 0);
    model.rows.clear();
    model.view_options.table.clear();
}

// The reset to the default table: asked in "Reset Table" unless silent;
// the rows of clauses.csv then replace the table's. A missing or malformed
// file leaves the table as it was, said only when not silent. The table
// shipped with the program loads.
TEST_F(SettingsPagesTest, ResetTableReloadsClausesCsvAndRefusesABadFile)
{
    static std::vector<std::string> boxes;
    static int answer = 0;
    boxes.clear();
    message_box_hook_set([](const MessageBoxRequest& rq) {
        boxes.push_back(std::string(rq.title ? rq.title : "") + "|" + (rq.text ? rq.text : ""));
        return answer;
    });
    const std::string folder = world.root + "/program";
    ::mkdir(folder.c_str(), 0700);
    client_program_folder_set(folder.c_str());
    SpamClauseTable& model = spam_clause_table();
    model.rows.clear();
    SpamClause kept;
    kept.text = String::from_cstr("kept");
    ASSERT_EQ(model.add(kept, nullptr), CLAUSE_OK);
    auto write = [&](const std::string& bytes) {
        std::ofstream f(folder + "/clauses.csv", std::ios::binary | std::ios::trunc);
        f << bytes;
    };
    const std::string question = "Reset Table|Are you sure that you want to reset the Spam Clauses table to its "
                                 "default?  Any changes will be lost!";
    struct Case {
        const char* name;
        bool present;
        std::string bytes;
        int answer;
        bool silent;
        bool replaced;
        std::vector<std::string> boxes;
    };
    const std::string good = "\xEF\xBB\xBFWhere,How,What,Score,CS\r\n"
                             "\"Subject: header\",\"contains text\",\"\xE5\xBD\xA9\xE7\xA5\xA8\",120,1\r\n"
                             "Body,has prefix,ADV:,-5,0\r\n"
                             "Nowhere,contains text,skipped,10,0\r\n"
                             "Body,contains text,short line\r\n"
                             "4,5,example.com,30,0\r\n";
    const Case cases[] = {
        {"cancelled", true, good, 1, false, false, {question}},
        {"missing, silent", false, "", 0, true, false, {}},
        {"missing, asked", false, "", 0, false, false,
         {question, "Import From CSV File|Failed to open import file \"" + folder + "/clauses.csv\"."}},
        {"empty", true, "", 0, false, false,
         {question, "Import From CSV File|The CSV data does not contain column names on the first line."}},
        {"no column named", true, "a,b\r\n1,2\r\n", 0, true, false, {}},
        // Without a mark: UTF-8 as it reads, tab-separated.
        {"no mark", true,
         "Where\tHow\tWhat\tScore\tCS\r\nSubject: header\tcontains text\t\xE5\xBD\xA9\xE7\xA5\xA8\t120\t1\r\n"
         "Body\thas prefix\tADV:\t-5\t0\r\n4\t5\texample.com\t30\t0\r\n",
         0, false, true, {question}},
        {"good", true, good, 0, false, true, {question}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (void)std::remove((folder + "/clauses.csv").c_str());
        if (c.present)
            write(c.bytes);
        boxes.clear();
        answer = c.answer;
        model.rows.clear();
        ASSERT_EQ(model.add(kept, nullptr), CLAUSE_OK);
        model.changed = false;
        EXPECT_EQ(spam_clause_table_reset(c.silent), c.replaced);
        ASSERT_EQ(boxes.size(), c.boxes.size());
        for (size_t i = 0; i < boxes.size(); ++i)
            EXPECT_EQ(boxes[i].substr(0, c.boxes[i].size()), c.boxes[i]);
        if (!c.replaced) {
            ASSERT_EQ(model.rows.size(), 1u);
            EXPECT_EQ(text(model.rows[0].clause.text), "kept");
            EXPECT_FALSE(model.changed);
            continue;
        }
        // Sorted by text; the unknown place and the short line passed over.
        ASSERT_EQ(model.rows.size(), 3u);
        EXPECT_TRUE(model.changed);
        EXPECT_EQ(text(model.rows[0].clause.text), "ADV:");
        EXPECT_EQ(model.rows[0].clause.where, 1);
        EXPECT_EQ(model.rows[0].clause.how, 3);
        EXPECT_EQ(model.rows[0].clause.score, -5);
        EXPECT_EQ(text(model.rows[1].clause.text), "example.com");
        EXPECT_EQ(model.rows[1].clause.how, CLAUSE_HOW_DOMAIN);
        EXPECT_EQ(text(model.rows[2].clause.text), "\xE5\xBD\xA9\xE7\xA5\xA8");
        EXPECT_EQ(model.rows[2].clause.where, CLAUSE_WHERE_SUBJECT);
        EXPECT_TRUE(model.rows[2].clause.case_sensitive);
    }
    // An empty table after a load is filled silently; a full one is not.
    boxes.clear();
    model.rows.clear();
    spam_clause_table_fill_if_empty();
    EXPECT_EQ(model.rows.size(), 3u);
    EXPECT_TRUE(boxes.empty());
    model.rows.resize(1);
    spam_clause_table_fill_if_empty();
    EXPECT_EQ(model.rows.size(), 1u);
    // The shipped table: every line a clause the table can hold.
    std::string error;
    ASSERT_TRUE(model.csv_load(OSTREL_SOURCE_DATA "/clauses.csv", &error)) << error;
    EXPECT_GE(model.rows.size(), 20u);
    for (const SpamClauseRow& r : model.rows)
        EXPECT_EQ(spam_clause_check(r.clause, nullptr, nullptr), CLAUSE_OK) << text(r.clause.text);
    model.rows.clear();
}

// The pane's table resets through its menu's "Load default value", and
// the table never counts as at its default.
TEST_F(SettingsPagesTest, TheClauseTablesMenuResetsIt)
{
    const std::string folder = world.root + "/program";
    ::mkdir(folder.c_str(), 0700);
    client_program_folder_set(folder.c_str());
    {
        std::ofstream f(folder + "/clauses.csv", std::ios::binary);
        f << "Where,How,What,Score\r\nBody,contains text,lottery,90\r\n";
    }
    SpamClauseTable& model = spam_clause_table();
    model.rows.clear();
    MainWindow w;
    ASSERT_TRUE(w.create());
    select(w, u"Clauses");
    ClauseTableControl* t = w.clauses_pane->clauses.get();
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(t->is_default());
    EXPECT_TRUE(t->flag_test(CONTROL_HAS_DEFAULT));
    ASSERT_TRUE(t->menu_command(CONTROL_COMMAND_LOAD_DEFAULT));
    ASSERT_EQ(t->row_count(), 1);
    std::string cell;
    EXPECT_EQ(t->cell_text_get(cell, 0, 2), "lottery");
    EXPECT_EQ(t->cell_text_get(cell, 0, 3), "90");
    model.rows.clear();
}


// The sound picker, the two log-file pickers and the font list stand for
// their settings: an edit of each part writes the setting (the sound's
// file, volume and device as its companion entries), and a save and a
// fresh start show the same values in fresh pickers.
TEST_F(SettingsPagesTest, ThePickersWriteTheirSettingsAndSurviveASaveAndLoad)
{
    const std::u16string log_w = u"\u53D7\u4FE1/receive.log";
    const std::string log_utf8 = "\xE5\x8F\x97\xE4\xBF\xA1/receive.log";
    auto companion = [](const char* suffix) -> std::string {
        const SettingValue* v = email_client().settings->find("ArrivalAudio");
        for (int i = 0; v && i < v->companions.count; ++i)
            if (std::strcmp(v->companions.at(i)->suffix, suffix) == 0)
                return text(v->companions.at(i)->value.as_string());
        return "?";
    };
    {
        MainWindow w;
        ASSERT_TRUE(w.create());
        (void)all_panes(w);
        SettingsPane& d = *w.settings_drawer_pane;
        auto* log = dynamic_cast<SettingLogFile*>(d.picker_of("InboxLog"));
        auto* send_log = dynamic_cast<SettingLogFile*>(d.picker_of("OutboxLog"));
        auto* font = dynamic_cast<SettingFontList*>(d.picker_of("TextFont"));
        auto* sound = dynamic_cast<SettingSound*>(d.picker_of("ArrivalAudio"));
        ASSERT_NE(log, nullptr);
        ASSERT_NE(send_log, nullptr);
        ASSERT_NE(font, nullptr);
        ASSERT_NE(sound, nullptr);
        // The pickers start from the settings' defaults.
        Var v;
        log->value_get(v);
        EXPECT_EQ(text(v.as_string()), "Receive Errors.log");
        // A relative log name is the data folder's.
        EXPECT_EQ(text(log->base_folder), text(client_data_folder()));
        (void)log->select_all(true);
        ASSERT_TRUE(log->selection_replace_w(log_w.c_str()));
        EXPECT_EQ(setting_text("InboxLog"), log_utf8);
        replace_text(send_log, "/var/tmp/send.log");
        EXPECT_EQ(setting_text("OutboxLog"), "/var/tmp/send.log");
        replace_text(font, "DejaVu Sans, Noto Sans CJK JP");
        EXPECT_EQ(setting_text("TextFont"), "DejaVu Sans, Noto Sans CJK JP");
        // The sound: the box, the file, the volume box and its bar.
        (void)sound->checked_set(true, CHECKED_SET_USER);
        EXPECT_TRUE(email_client().settings->checked("ArrivalAudio"));
        // The field starts empty: the name is typed in.
        ASSERT_TRUE(sound->file.text_insert("chime.wav", 9, 0, EDIT_SELECT_NONE));
        EXPECT_EQ(companion("File"), "chime.wav");
        (void)sound->volume_check.checked_set(true, CHECKED_SET_USER);
        EXPECT_EQ(companion("VolumeUsed"), "1");
        (void)sound->volume_bar.value_set(400, true);
        EXPECT_EQ(companion("Volume"), "400");
        ASSERT_TRUE(client_settings_exchange(false, 0));
        EXPECT_TRUE(w.close_request(true));
    }
    client_startup_forget();
    client_dat_reset();
    MainWindow w;
    ASSERT_TRUE(w.create());
    EXPECT_EQ(setting_text("InboxLog"), log_utf8);
    EXPECT_EQ(setting_text("TextFont"), "DejaVu Sans, Noto Sans CJK JP");
    EXPECT_EQ(companion("File"), "chime.wav");
    EXPECT_EQ(companion("Volume"), "400");
    EXPECT_EQ(companion("VolumeUsed"), "1");
    (void)all_panes(w);
    SettingsPane& d = *w.settings_drawer_pane;
    auto* log = dynamic_cast<SettingLogFile*>(d.picker_of("InboxLog"));
    auto* sound = dynamic_cast<SettingSound*>(d.picker_of("ArrivalAudio"));
    ASSERT_NE(log, nullptr);
    ASSERT_NE(sound, nullptr);
    Var v;
    log->value_get(v);
    EXPECT_EQ(text(v.as_string()), log_utf8);
    EXPECT_TRUE(sound->checked_get());
    const String file_w = sound->file.text_wide_get();
    EXPECT_EQ(std::u16string(file_w.data_w() ? file_w.data_w() : u"", size_t(file_w.length / 2)), u"chime.wav");
    EXPECT_TRUE(sound->volume_check.checked_get());
    EXPECT_EQ(sound->volume_bar.value, 400);
    // A change made elsewhere reaches the picker at the pane's sync.
    email_client().settings->find("TextFont")->text_set(String::from_cstr("Liberation Serif"));
    d.sync();
    dynamic_cast<SettingFontList*>(d.picker_of("TextFont"))->value_get(v);
    EXPECT_EQ(text(v.as_string()), "Liberation Serif");
}


// The script field's "Load Default" button puts the setting's default (no
// script) in place of the text, writing the setting as typing does, and
// the user can take it back with undo.
TEST_F(SettingsPagesTest, TheScriptFieldsLoadDefaultPutsTheDefaultBack)
{
    MainWindow w;
    ASSERT_TRUE(w.create());
    select(w, u"Incoming Script");
    auto* field = dynamic_cast<TemplateEditbox*>(w.script_pane->edit_of("IncomingScript"));
    ASSERT_NE(field, nullptr);
    ButtonControl* button = nullptr;
    for (int i = 0; i < field->feature_buttons.count; ++i)
        if (ButtonControl* b = field->feature_button_get(i); b && b->command == 11154)
            button = b;
    ASSERT_NE(button, nullptr);
    String caption;
    EXPECT_EQ(text(button->text_get(caption)), "Load Default");
    field->caret = field->length();
    const char* script = "[[Read = TRUE]]\r\n[[Color = 3]]";
    ASSERT_TRUE(field->text_insert(script, int32_t(std::strlen(script)), 0, EDIT_SELECT_NONE));
    EXPECT_EQ(setting_text("IncomingScript"), script);
    button->click();
    messages_pump_no_input();
    EXPECT_EQ(setting_text("IncomingScript"), "");
    EXPECT_EQ(field->length(), 0);
    ASSERT_TRUE(field->undo());
    EXPECT_EQ(setting_text("IncomingScript"), script);
    // A disabled field keeps its text.
    field->enabled_set(false);
    EXPECT_FALSE(field->default_load());
    EXPECT_EQ(setting_text("IncomingScript"), script);
}


// The script field's word ranges skip the template tags: a range is moved
// past every tag that begins at or before it and cut before the next one,
// so the spell check leaves the words inside tags alone and checks those
// between them.
TEST(TemplateEditboxWords, RangesSkipTheTags)
{
    TemplateEditbox e;
    const char16_t* text = u"Hello [[raw signature()]] dear [[FirstName]] bye [[open";
    e.text_set_w(text);
    struct Case {
        int32_t start, end;
        bool remains;
        int32_t start_after, end_after;
    };
    // Positions: "Hello " 0-5, tag 6-24, " dear " 25-30, tag 31-43, " bye "
    // 44-48, an unclosed tag from 49 to the end (55).
    const Case cases[] = {
        {0, 55, true, 0, 6},    // cut before the first tag
        {6, 55, true, 25, 31},  // at a tag: past it, cut before the next
        {10, 20, false, 25, 20}, // wholly inside a tag: nothing remains
        {27, 29, true, 27, 29},  // between tags: as it was
        {40, 55, true, 44, 49},  // inside the second tag
        {50, 55, false, 55, 55}, // an unclosed tag runs to the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        int32_t start = c.start, end = c.end;
        EXPECT_EQ(e.word_range_filter(start, end), c.remains);
        EXPECT_EQ(start, c.start_after);
        EXPECT_EQ(end, c.end_after);
    }
    // Without tags the range stays whole.
    e.text_set_w(u"plain words only");
    int32_t start = 3, end = 10;
    EXPECT_TRUE(e.word_range_filter(start, end));
    EXPECT_EQ(start, 3);
    EXPECT_EQ(end, 10);
}

} // namespace
