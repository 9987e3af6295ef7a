// The compose window's "Load Default" headless: in template mode the
// body's button and its "Load default value" menu option put the default
// template in place of whatever the body holds (the client's window: the
// stock Mass Mail template); outside template mode, or in a window without
// a default, neither is offered and the command leaves the body alone.

#include "client/compose/client_compose_window.h"

#include "client/client_dat.h"
#include "client/client_settings.h"
#include "client/compose/template_insert.h"
#include "client/email_client.h"
#include "client/mailbox_template.h"
#include "core/text/kx_codepage.h"
#include "system/process/kx_pump.h"
#include "tests/client/support/client_world.h"
#include "tests/controls/controls_world.h"
#include "window/kx_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ostrel;

namespace {

std::string narrow(const kx::String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : ""; }

// The body's text, line ends CR LF, as UTF-8.
std::string body_of(ComposeWindow& w)
{
    kx::String out;
    w.text_body_utf8(out);
    return narrow(out);
}

std::vector<std::string> menu_texts(kx::Control& c)
{
    kx::Menu menu;
    (void)c.context_menu_fill(menu, 0, 0);
    std::vector<std::string> out;
    for (int i = 0; i < menu.count(); ++i)
        if (!menu.at(i)->is_separator())
            out.push_back(narrow(menu.at(i)->text_get()));
    return out;
}

bool offers_load_default(kx::Control& c)
{
    for (const std::string& t : menu_texts(c))
        if (t == "Load default value")
            return true;
    return false;
}

// The body's "Load Default" button; null when there is none.
kx::ButtonControl* load_default_button(ComposeWindow& w)
{
    for (int i = 0; i < w.text_body.feature_buttons.count; ++i) {
        kx::ButtonControl* b = w.text_body.feature_button_get(i);
        if (b->command == TEMPLATE_COMMAND_LOAD_DEFAULT)
            return b;
    }
    return nullptr;
}

class ComposeTemplateDefaultTest : public kx::controls_world::ControlsTest {
public:
    client_test::ClientWorld client;
    ClientSettings settings;
    void SetUp() override
    {
        ControlsTest::SetUp();
        settings.controls_build(nullptr);
        email_client().settings = &settings;
        client_dat_reset();
    }
    void TearDown() override
    {
        email_client().settings = nullptr;
        client_dat_reset();
        ControlsTest::TearDown();
    }
    static void open(ComposeWindow& w)
    {
        ASSERT_TRUE(w.window_setup(nullptr, "Compose Mass Mail"));
        kx::messages_pump_no_input();
    }
};

TEST_F(ComposeTemplateDefaultTest, TheMassMailingsLoadDefaultPutsBackTheStockTemplate)
{
    const std::string stock = stock_templates[TEMPLATE_MASS_MAIL].text;
    ClientComposeWindow w;
    open(w);
    w.template_mode_set(true);
    // The three buttons of a template editor, in their order.
    ASSERT_EQ(w.text_body.feature_buttons.count, 3);
    const int32_t commands[3] = {TEMPLATE_COMMAND_INSERT_VARIABLE, TEMPLATE_COMMAND_INSERT_FUNCTION,
                                 TEMPLATE_COMMAND_LOAD_DEFAULT};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(w.text_body.feature_button_get(i)->command, commands[i]);
    kx::ButtonControl* button = load_default_button(w);
    ASSERT_NE(button, nullptr);
    kx::String text, tip;
    button->text_get(text);
    button->tip_text_get(tip);
    EXPECT_EQ(narrow(text), "Load Default");
    EXPECT_NE(narrow(tip).find("Replace the current template with the default template."), std::string::npos);

    // Pressing it replaces the whole body, whatever it held.
    w.text_body_set(u"Dear [[FirstName]],\r\nmy own words, in \u00e9t\u00e9 and \u65e5\u672c.");
    button->click();
    kx::messages_pump_no_input();
    EXPECT_EQ(body_of(w), stock);
    EXPECT_EQ(w.text_body.caret, 0) << "the caret at the template's start";

    // The body's menu option does the same.
    EXPECT_TRUE(offers_load_default(w.text_body));
    EXPECT_FALSE(offers_load_default(w.subject_field)) << "only the body has a default";
    w.text_body_set(u"");
    EXPECT_TRUE(w.text_body.command_send(TEMPLATE_COMMAND_LOAD_DEFAULT, 0));
    EXPECT_EQ(body_of(w), stock);
    // Another template kind's text is never what comes back.
    EXPECT_NE(body_of(w), std::string(stock_templates[TEMPLATE_NEW].text));
}

TEST_F(ComposeTemplateDefaultTest, OutsideTemplateModeTheBodyIsNeverReplaced)
{
    ClientComposeWindow w;
    open(w);
    // An ordinary message: no button, no menu option, the command ignored.
    EXPECT_EQ(load_default_button(w), nullptr);
    EXPECT_FALSE(offers_load_default(w.text_body));
    w.text_body_set(u"A letter to Bob");
    EXPECT_TRUE(w.text_body.command_send(TEMPLATE_COMMAND_LOAD_DEFAULT, 0)) << "taken, so no one else acts on it";
    EXPECT_FALSE(w.template_default_load());
    EXPECT_EQ(body_of(w), "A letter to Bob");

    // Template mode on, then off again: the button stays (buttons come
    // once) but does nothing, and the menu no longer offers it.
    w.template_mode_set(true);
    w.template_mode_set(false);
    kx::ButtonControl* button = load_default_button(w);
    ASSERT_NE(button, nullptr);
    button->click();
    kx::messages_pump_no_input();
    EXPECT_EQ(body_of(w), "A letter to Bob");
    EXPECT_FALSE(offers_load_default(w.text_body));
    // And on again: it works once more, and is still there only once.
    w.template_mode_set(true);
    EXPECT_EQ(w.text_body.feature_buttons.count, 3);
    button->click();
    kx::messages_pump_no_input();
    EXPECT_EQ(body_of(w), std::string(stock_templates[TEMPLATE_MASS_MAIL].text));

    // A disabled body is left as it is.
    w.text_body_set(u"kept");
    w.text_body.enabled_set(false);
    EXPECT_FALSE(w.template_default_load());
    EXPECT_EQ(body_of(w), "kept");
}

TEST_F(ComposeTemplateDefaultTest, AWindowWithoutADefaultOffersNoLoadDefault)
{
    // The general compose window names no default template of its own.
    ComposeWindow w;
    open(w);
    w.template_mode_set(true);
    EXPECT_EQ(w.text_body.feature_buttons.count, 2);
    EXPECT_EQ(load_default_button(w), nullptr);
    EXPECT_FALSE(offers_load_default(w.text_body));
    w.text_body_set(u"typed");
    EXPECT_TRUE(w.text_body.command_send(TEMPLATE_COMMAND_LOAD_DEFAULT, 0));
    EXPECT_EQ(body_of(w), "typed");
    // A default given later brings its button, third and once.
    w.template_default_set(u"Hello [[FirstName]]");
    w.template_default_set(u"Hello [[FullName1]]");
    ASSERT_EQ(w.text_body.feature_buttons.count, 3);
    EXPECT_EQ(w.text_body.feature_button_get(2)->command, TEMPLATE_COMMAND_LOAD_DEFAULT);
    w.text_body.feature_button_get(2)->click();
    kx::messages_pump_no_input();
    EXPECT_EQ(body_of(w), "Hello [[FullName1]]");
    // An empty default takes the offer away again.
    w.template_default_set(nullptr);
    EXPECT_FALSE(offers_load_default(w.text_body));
    w.text_body_set(u"typed");
    EXPECT_FALSE(w.template_default_load());
    EXPECT_EQ(body_of(w), "typed");
}

} // namespace
