// The About box's button row headless: which buttons the product's record
// adds, and what each button does.

#include "dialogs/kx_file_prompts.h"

#include "core/runtime/kx_product.h"
#include "dialogs/kx_about_window.h"
#include "system/process/kx_pump.h"
#include "tests/dialogs/long_operation_world.h"

#include <string>
#include <vector>

namespace kx {
namespace {

using long_operation_test::LongOperationTest;

// An About box that records its buttons and clicks the one named.
class AboutBox : public AboutWindow {
public:
    // Exact label of the button to press, set before about_buttons_run. With no match nothing is
    // clicked, and before_run just closes the window.
    std::string click;
    std::vector<std::string> buttons;
    // Runs parallel to buttons: tips[i] belongs to buttons[i], and a button without a tip still
    // adds an empty string so the indexes stay aligned.
    std::vector<std::string> tips;
    void before_run() override
    {
        ButtonControl* chosen = nullptr;
        for (int i = 0; i < form.count(); ++i) {
            Control* c = form.control_get(i);
            auto* b = dynamic_cast<ButtonControl*>(c);
            if (!b)
                continue;
            // The pointer may be null and the length is carried separately, so the copy relies on
            // the length and not on a terminator.
            const std::string t = b->text.data ? std::string(b->text.data, size_t(b->text.length)) : "";
            buttons.push_back(t);
            const String& tip = b->tip_text();
            tips.push_back(tip.data ? std::string(tip.data, size_t(tip.length)) : "");
            if (t == click)
                chosen = b;
        }
        // The click waits until the loop is over: it may close the window, and by then every
        // button has been recorded and the form is no longer being walked.
        if (chosen)
            chosen->click();
        // The click may already have ended the window, so validity is tested before hwnd is read.
        // A window still open is destroyed here so the run does not stay waiting on it.
        if (is_valid(this) && hwnd)
            destroy(CLOSE_FINAL);
    }
};

class CommandWindow : public controls_world::RecordingWindow {
public:
    // Only the two the About box may post: the window hears others
    // (the dialog's own comings and goings).
    std::vector<int32_t> commands;
    void command(int32_t id) override
    {
        if (id == int32_t(ABOUT_COMMAND_UPDATE_CHECK) || id == int32_t(ABOUT_COMMAND_CONTACT))
            commands.push_back(id);
    }
};

class AboutButtonsTest : public LongOperationTest {
public:
    // The global product record is saved before the assertion on the native window. TearDown also
    // runs after a fatal failure here, so it has a real copy to put back.
    void SetUp() override
    {
        LongOperationTest::SetUp();
        saved = product_info;
        ASSERT_NE(native_attach(parent), HWND(0));
    }
    // Undoes SetUp in reverse: the parent window goes before the base fixture takes down the world
    // it lives in.
    void TearDown() override
    {
        product_info = saved;
        parent.destroy(CLOSE_FINAL);
        LongOperationTest::TearDown();
    }
    ProductInfo saved;
    CommandWindow parent;
};

TEST_F(AboutButtonsTest, TheRowFollowsTheProductAndTheButtonsPostTheirCommands)
{
    struct Row {
        const char* update;
        const char* feedback;
        const char* click;
        std::vector<std::string> buttons;
        int32_t result;
        std::vector<int32_t> posted;
    };
    // Null and empty addresses both mean no button. OK comes first, then Update, then Contact Us,
    // each of the last two depending only on its own address.
    const std::vector<Row> rows = {
        {nullptr, nullptr, "OK", {"OK"}, DIALOG_RESULT_OK, {}},
        {"", "", "OK", {"OK"}, DIALOG_RESULT_OK, {}},
        {"https://example.org/info", nullptr, "Update", {"OK", "Update"}, 1, {11123}},
        {nullptr, "https://example.org/form", "Contact Us", {"OK", "Contact Us"}, 1, {11342}},
        {"https://example.org/info", "https://example.org/form", "Contact Us", {"OK", "Update", "Contact Us"}, 1,
         {11342}},
        {"https://example.org/info", "https://example.org/form", "OK", {"OK", "Update", "Contact Us"},
         DIALOG_RESULT_OK, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.click) + " of " + std::to_string(r.buttons.size()));
        product_info.product_info_file_address = r.update;
        product_info.feedback_form_address = r.feedback;
        product_info.maker_short_name = "Ostrel Works";
        // The parent outlives the rows, so commands from the previous row have to be dropped
        // before this one is compared.
        parent.commands.clear();
        AboutBox about;
        about.click = r.click;
        EXPECT_EQ(about_buttons_run(&parent, about), r.result);
        // The buttons post their command instead of calling the parent, so parent.commands is
        // filled only once the queue has been pumped.
        messages_pump_no_input();
        EXPECT_EQ(about.buttons, r.buttons);
        EXPECT_EQ(parent.commands, r.posted);
        // Only with all three buttons are the positions fixed: 1 is Update and 2 is Contact Us.
        // The second tip also shows that maker_short_name is worked into the text.
        if (r.buttons.size() == 3) {
            EXPECT_EQ(about.tips[1], "Check if a newer version is available.");
            EXPECT_EQ(about.tips[2], "Send a message to Ostrel Works.  Use this to obtain support or provide feedback.");
        }
    }
}

} // namespace
} // namespace kx
