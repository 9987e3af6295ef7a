// The client's message view: its answers from the client settings (the
// tab, wrapping, the font, media), the trust of a sender and of its
// content (never in the Trash, Spam or Quarantine folder, never without
// "TrustMedia2"), the domains a message mentions, and the menus whose
// commands stay disabled.

#include "client/viewer/client_email_viewer.h"

#include "client/client_settings.h"
#include "client/email_client.h"
#include "client/spam_clauses.h"
#include "client/spam_lists.h"
#include "controls/kx_controls.h"
#include "message/kx_cracked_email.h"
#include "tests/client/support/client_world.h"
#include "tests/support/string_text.h"
#include "tests/window/framework_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

using namespace ostrel;
using test_world::s8;
using test_world::str;

namespace {

// Matches exactly and by case, one full address and one bare domain, so the same callback serves a
// sender check and the filtering of names found in a body.
bool trusted_list(const kx::String& address)
{
    const std::string a = str(address);
    return a == "alice@bank.test" || a == "trusted.test";
}

class ClientViewer : public ::testing::Test {
protected:
    // The tests change settings by writing to the controls that find() returns, so the control
    // classes are registered and the settings' controls built before a test body runs.
    void SetUp() override
    {
        kx::controls_register();
        settings.controls_build(nullptr);
    }
    // Members are built in this order and destroyed in reverse, so the settings go away before the
    // framework and the client world.
    client_test::ClientWorld world;
    kx::FrameworkWorld framework;
    ClientSettings settings;
};

TEST_F(ClientViewer, TrustOfSenderAndContent)
{
    // Sender and content are separate answers. Content needs three things at once: a trusted
    // sender, TrustMedia2 on and an ordinary folder. Rows two and three each take away one of the
    // last two and the sender stays trusted; the last row takes away the sender, and content falls
    // with it.
    static const struct {
        const char* from;
        bool media, untrusted_folder;
        bool sender, content;
        const char* why;
    } rows[] = {
        {"Alice <alice@bank.test>", true, false, true, true, "trusted sender in the Inbox"},
        {"Alice <alice@bank.test>", true, true, true, false, "the same message in Spam"},
        {"Alice <alice@bank.test>", false, false, true, false, "TrustMedia2 off"},
        {"Mallory <mallory@evil.test>", true, false, false, false, "unknown sender"},
    };
    for (const auto& row : rows) {
        // The settings object is shared by the rows, so each row writes its own value and does not
        // inherit the one before it.
        settings.find("TrustMedia2")->checked_set(row.media);
        ClientEmailViewer view(&settings, trusted_list);
        view.untrusted_folder = row.untrusted_folder;
        kx::CrackedEmail message;
        ASSERT_TRUE(message.crack(s8(std::string("From: ") + row.from + "\r\n\r\nhi\r\n")));
        bool sender = false, content = false;
        view.trust_flags_get(message, sender, content);
        EXPECT_EQ(sender, row.sender) << row.why;
        EXPECT_EQ(content, row.content) << row.why;
        // What the display does with them: pictures load only for trusted
        // content (TrustImage is off).
        InlineImageFiles images;
        EmailDisplay d;
        email_display_compute(s8(std::string("From: ") + row.from + "\r\nContent-Type: text/html\r\n\r\n<p>x</p>"),
                              view, false, images, message, d);
        // Only the 0x10 bit is compared, because the other download flags do not depend on this
        // table. The view itself is passed as the hooks, so the display asks the same
        // trust_flags_get that was checked above.
        EXPECT_EQ((d.download_flags & 0x10) != 0, row.content) << row.why;
    }
}

TEST_F(ClientViewer, SettingsAnswers)
{
    ClientEmailViewer view(&settings, trusted_list);
    EXPECT_EQ(view.text_wrap_width(), 72);
    settings.find("WordWrap")->checked_set(false);
    // The largest 32-bit signed value stands for no wrapping: no real line reaches that width, so
    // code that compares lengths with it needs no special case.
    EXPECT_EQ(view.text_wrap_width(), 0x7FFFFFFF);
    EXPECT_TRUE(view.strip_objects());
    EXPECT_TRUE(view.strip_scripts());
    EXPECT_FALSE(view.allow_images());
    EXPECT_FALSE(view.text_font().empty());
    EXPECT_EQ(view.temp_folder, world.client + "/Temporary Files");
    EXPECT_TRUE(view.stored_results) << "stored mail carries the receive's signature results";
}

// The folders' and View Message windows' view asks the client's own
// settings and Trusted list at each message: a change made in the settings
// reaches the next message shown, and a client not started yet answers the
// view's defaults.
TEST_F(ClientViewer, ClientsViewFollowsTheClientsSettingsAndTrustedList)
{
    // Built without settings or a trust callback, the view looks up the client's settings when it
    // is asked. That is why one object can give the different answers below.
    ClientEmailViewer view;
    // The client is shared by the whole process, while the settings put into it here belong to
    // this fixture. The old pointer has to go back before the fixture is destroyed, or the client
    // would point at a dead object.
    ClientSettings* const before = email_client().settings;
    email_client().settings = nullptr;
    EXPECT_EQ(view.text_wrap_width(), 80);
    email_client().settings = &settings;
    EXPECT_EQ(view.text_wrap_width(), 72);
    // The same view gave 72 a moment ago; an answer of 40 after this write shows that the width is
    // read again and not kept from the first call.
    settings.find("LineLength")->text_set(s8("40"));
    settings.find("TextFont")->text_set(s8("Liberation Mono"));
    settings.find("AutoSwitch")->number_set(2);
    EXPECT_EQ(view.text_wrap_width(), 40);
    EXPECT_EQ(view.text_font(), "Liberation Mono");
    EXPECT_EQ(view.default_tab_mode(), 2);
    kx::CrackedEmail message;
    ASSERT_TRUE(message.crack(s8("From: News <news@example.test>\r\n\r\nhi\r\n")));
    // Both start as true, so the false expected for the sender can only come from a write by
    // trust_flags_get, not from a leftover initial value.
    bool sender = true, content = true;
    view.trust_flags_get(message, sender, content);
    EXPECT_FALSE(sender);
    settings.find("Friends")->text_set(s8("news@example.test"));
    view.trust_flags_get(message, sender, content);
    EXPECT_TRUE(sender);
    EXPECT_TRUE(content);
    // The sender is still listed under Friends, so only the folder changes between this call and
    // the previous one: sender stays true and content drops to false.
    view.untrusted_folder = true;
    view.trust_flags_get(message, sender, content);
    EXPECT_TRUE(sender);
    EXPECT_FALSE(content) << "content loads from no Trash, Spam or Quarantine";
    email_client().settings = before;
}

TEST_F(ClientViewer, DomainsOfTheMessage)
{
    const std::vector<std::string> got = view_domains_collect(
        s8("See http://www.a.example.co.uk/page and write to bob@shop.example.org or trusted.test\r\n"),
        s8("<a href=\"https://Mail.Example.NET/x\">x</a>"), trusted_list);
    for (const char* d : {"www.a.example.co.uk", "a.example.co.uk", "example.co.uk", "shop.example.org", "example.org",
                          "mail.example.net", "example.net"})
        EXPECT_NE(std::find(got.begin(), got.end(), d), got.end()) << d;
    // The walk up the parents stops before a public suffix. An entry for co.uk would let one click
    // ban or trust a huge number of unrelated domains.
    EXPECT_EQ(std::find(got.begin(), got.end(), "co.uk"), got.end());
    EXPECT_EQ(std::find(got.begin(), got.end(), "trusted.test"), got.end());
    // The order matters to the next check too: adjacent_find sees only equal neighbours, so it
    // proves that there are no duplicates only in a sorted list.
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
    EXPECT_EQ(std::adjacent_find(got.begin(), got.end()), got.end());
    EXPECT_TRUE(view_domains_collect(s8("no names here"), kx::String(), trusted_list).empty());
}

TEST_F(ClientViewer, MenusWithTheSpamListCommandsEnabled)
{
    ClientEmailViewer view(&settings, trusted_list);
    // The menu is built from the domains of the last bodies given, so bodies_adjust has to run
    // before body_menu_entries. The second call below replaces this text and brings the submenus
    // in.
    view.bodies_adjust(s8("plain words"), kx::String());
    std::vector<ViewMenuEntry> body = view.body_menu_entries();
    // Looks at the top level only; the texts inside submenus are not searched.
    const auto has = [](const std::vector<ViewMenuEntry>& m, const std::string& t) {
        return std::any_of(m.begin(), m.end(), [&](const ViewMenuEntry& e) { return e.text == t; });
    };
    EXPECT_FALSE(has(body, "Ban domain")) << "no domain, no submenu";
    view.bodies_adjust(s8("visit http://shop.example.org"), kx::String());
    body = view.body_menu_entries();
    EXPECT_TRUE(has(body, "Ban domain"));
    EXPECT_TRUE(has(body, "Trust domain"));
    // The spam-list entries, the contact entries and the domain submenus
    // work; only separators are off.
    for (const auto& menu : {body, view.from_menu_entries(), view.subject_menu_entries()})
        for (const ViewMenuEntry& e : menu)
            EXPECT_EQ(e.enabled, !(e.command == 0 && e.submenu.empty())) << e.text;
    EXPECT_EQ(view.subject_menu_entries()[1].text, "Ban subject");
    // Without an address book the find is taken and finds nothing.
    EXPECT_TRUE(view.menu_command(CLIENT_VIEW_FIND_CONTACT));
}

namespace {

std::vector<std::string> g_viewer_boxes;
void box_recorder(const char* title, const char* text, bool) { g_viewer_boxes.push_back(std::string(title) + ": " + text); }
// Accepts the clause form as it was filled in and leaves the check function uncalled, so the
// clause stored later is just what the menu command prepared.
bool editor_ok(SpamClauseForm&, int (*)(const SpamClauseForm&, std::string*)) { return true; }

} // namespace

// The "Ban domain" and "Trust domain" submenus: one item per domain with
// its index; the ban list leaves out the trusted domains; an item bans
// the domain as a "contains domain" clause or trusts it.
TEST_F(ClientViewer, DomainSubmenusBanAndTrustTheirDomain)
{
    EmailClient& c = email_client();
    ClientSettings* saved_settings = c.settings;
    c.settings = &settings;
    SpamListsUi ui;
    ui.box = box_recorder;
    // Both setters return what was installed before; the values are kept so that the end of the
    // test can put them back for later tests in the process.
    const SpamListsUi saved_ui = spam_lists_ui_set(ui);
    const ClauseEditFn saved_edit = clause_edit_set(editor_ok);
    // The clause table is shared as well. It starts empty so that exactly one row after the ban
    // proves that the command added it.
    spam_clause_table() = SpamClauseTable();
    g_viewer_boxes.clear();
    settings.find("TrustedDomains")->text_set(s8("friends.org"));
    settings.find("Friends")->text_set(kx::String());

    // This callback trusts nothing, so the friends.org names stay in view.domains. Leaving them
    // out of the ban list is then the work of the TrustedDomains setting.
    ClientEmailViewer view(&settings, [](const kx::String&) { return false; });
    view.bodies_adjust(s8("see http://spam.example.com and http://www.friends.org"), kx::String());
    const std::vector<ViewMenuEntry> body = view.body_menu_entries();
    const auto submenu = [&](const char* name) {
        for (const ViewMenuEntry& e : body)
            if (e.text == name)
                return e.submenu;
        return std::vector<ViewMenuEntry>();
    };
    const std::vector<ViewMenuEntry> ban = submenu("Ban domain"), trust = submenu("Trust domain");
    ASSERT_EQ(trust.size(), view.domains.size());
    for (size_t i = 0; i < trust.size(); ++i) {
        EXPECT_EQ(trust[i].text, view.domains[i]);
        EXPECT_EQ(trust[i].command, CLIENT_VIEW_TRUST_DOMAIN);
        EXPECT_EQ(trust[i].value, int32_t(i));
    }
    std::vector<std::string> banned;
    // The ban list can be shorter than view.domains, so an item's value is the index in
    // view.domains and not its place in the submenu. With example.com, friends.org and
    // spam.example.com in that order, the last keeps value 2 although it would be the second item
    // shown.
    for (const ViewMenuEntry& e : ban) {
        EXPECT_EQ(e.command, CLIENT_VIEW_BAN_DOMAIN);
        EXPECT_EQ(e.text, view.domains[size_t(e.value)]);
        banned.push_back(e.text);
    }
    EXPECT_NE(std::find(banned.begin(), banned.end(), "spam.example.com"), banned.end());
    EXPECT_EQ(std::find(banned.begin(), banned.end(), "www.friends.org"), banned.end()) << "a trusted domain";

    const ViewMenuEntry& spam = *std::find_if(ban.begin(), ban.end(),
                                              [](const ViewMenuEntry& e) { return e.text == "spam.example.com"; });
    EXPECT_TRUE(view.domain_command(CLIENT_VIEW_BAN_DOMAIN, spam.value));
    ASSERT_EQ(spam_clause_table().rows.size(), 1u);
    EXPECT_EQ(str(spam_clause_table().rows[0].clause.text), "spam.example.com");
    EXPECT_EQ(spam_clause_table().rows[0].clause.how, CLAUSE_HOW_DOMAIN);
    // An index equal to the size is one past the last domain and is refused with false.
    EXPECT_FALSE(view.domain_command(CLIENT_VIEW_BAN_DOMAIN, int32_t(view.domains.size())));

    // Trusting writes in two places: a "*@" wildcard for senders under Friends and the bare name
    // under TrustedDomains. The checks search for a part of the text because friends.org is
    // already there.
    EXPECT_TRUE(view.domain_command(CLIENT_VIEW_TRUST_DOMAIN, spam.value));
    EXPECT_NE(str(settings.text("Friends")).find("*@spam.example.com"), std::string::npos);
    EXPECT_NE(str(settings.text("TrustedDomains")).find("spam.example.com"), std::string::npos);

    spam_clause_table() = SpamClauseTable();
    (void)clause_edit_set(saved_edit);
    (void)spam_lists_ui_set(saved_ui);
    c.settings = saved_settings;
}

// "Trust sender" tells how it went, in boxes titled "Trust Sender".
TEST_F(ClientViewer, TrustSenderTellsTheResult)
{
    EmailClient& c = email_client();
    ClientSettings* saved_settings = c.settings;
    c.settings = &settings;
    SpamListsUi ui;
    ui.box = box_recorder;
    const SpamListsUi saved_ui = spam_lists_ui_set(ui);
    settings.find("Friends")->text_set(s8("*@family.example"));
    const struct {
        const char* from;
        const char* told;
    } rows[] = {
        {"Ann <Ann@Shop.Example>", "Trust Sender: The sender \"ann@shop.example\" is now whitelisted.  Messages from "
                                   "this sender will not be tested for spam in the future."},
        {"ann@shop.example", "Trust Sender: The sender is already trusted."},
        {"Mum <mum@family.example>", "Trust Sender: The entire domain \"family.example\" is already trusted.  Emails "
                                     "from this domain are not tested for spam."},
        {"not an address", "Trust Sender: The sender is not a valid email address."},
    };
    for (const auto& row : rows) {
        g_viewer_boxes.clear();
        ClientEmailViewer view(&settings, trusted_list);
        // Widens byte by byte, which is right only for ASCII text such as these addresses.
        view.shown.headers.from = std::u16string(row.from, row.from + std::strlen(row.from));
        // True means that the command was taken, not that the sender was added: the invalid
        // address returns true as well, and only the box tells the outcome.
        EXPECT_TRUE(view.menu_command(CLIENT_VIEW_TRUST_SENDER));
        EXPECT_EQ(g_viewer_boxes, std::vector<std::string>{row.told}) << row.from;
    }
    (void)spam_lists_ui_set(saved_ui);
    c.settings = saved_settings;
}

} // namespace
