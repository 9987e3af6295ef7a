// The help window headless: the menu states with and without a document,
// opening a second document in the window (the first one's settings saved
// first, the second one's favourites back), and a keyword from another
// process.

#include "qdf/qdf_help_window.h"

#include "core/runtime/kx_dynamic_library.h"
#include "platform/win/pf_win.h"
#include "platform/win/pf_win_icon.h"
#include "tests/controls/controls_world.h"
#include "window/kx_icon.h"
#include "window/kx_message_box.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kx {
namespace {

using namespace controls_world;

int silent_box(const MessageBoxRequest&) { return 0; }

String str(const std::string& s)
{
    String out;
    out.set(s.data(), int(s.size()));
    return out;
}

std::string std_of(const String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : ""; }

void file_write(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string file_read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class QdfHelpWindowTest : public ControlsTest {
public:
    void SetUp() override
    {
        ControlsTest::SetUp();
        previous_box = message_box_hook_set(silent_box);
        root = ::testing::TempDir() + "qdf_window_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root + "/program");
        viewer_folders_override(str(root + "/program"), str(root + "/data"));
        file_write(root + "/program/one.qdf",
                   "\\topic \\toc\"First\" \\index\"mail\" one\\topic \\toc\"Second\" two\\topic \\toc\"Third\" three");
        file_write(root + "/program/two.qdf", "\\topic \\toc\"Other\" other\\topic \\toc\"More\" more");
    }
    void TearDown() override
    {
        win.reset();
        viewer_folders_override(String(), String());
        message_box_hook_set(previous_box);
        ControlsTest::TearDown();
    }
    bool enabled(int command)
    {
        MenuOption* o = win->menus.option_find(command);
        return o && !(o->flags & MENU_DISABLED);
    }
    std::string states()
    {
        win->menu_states_update();
        std::string out;
        const struct {
            int command;
            const char* name;
        } rows[] = {{QDF_COMMAND_PRINT, "print"},   {RENDITION_COMMAND_SELECT_ALL, "all"},
                    {RENDITION_COMMAND_COPY, "copy"}, {QDF_COMMAND_BACK, "back"},
                    {QDF_COMMAND_FORWARD, "forward"}, {QDF_COMMAND_PREVIOUS, "previous"},
                    {QDF_COMMAND_NEXT, "next"},      {QDF_COMMAND_FAVORITE_ADD, "fav"}};
        for (const auto& r : rows)
            if (enabled(r.command))
                out += std::string(out.empty() ? "" : " ") + r.name;
        return out;
    }

    std::unique_ptr<QDFHelpWindow> win = std::make_unique<QDFHelpWindow>();
    std::string root;
    MessageBoxHook previous_box = nullptr;
};

TEST_F(QdfHelpWindowTest, MenuStatesFollowTheDocumentAndTheHistory)
{
    ASSERT_TRUE(win->open("Help"));
    EXPECT_EQ(std_of(String(win->class_name)), "QDF Help Window");
    EXPECT_EQ(states(), "fav");
    ASSERT_TRUE(win->file_open(str("one")));
    EXPECT_EQ(win->viewer.current_topic, 1);
    // Previous is offered from topic 1 on (topic 0, the preamble, is then
    // refused).
    EXPECT_EQ(states(), "print all previous next fav");
    win->command(QDF_COMMAND_NEXT);
    EXPECT_EQ(states(), "print all back previous next fav");
    win->command(QDF_COMMAND_NEXT);
    win->command(QDF_COMMAND_BACK);
    EXPECT_EQ(states(), "print all back forward previous next fav");
    win->viewer.select_all();
    EXPECT_EQ(states(), "print all copy back forward previous next fav");
}

// The window carries the help icon, as its class's icon and as its small
// icon, not the framework's envelope.
TEST_F(QdfHelpWindowTest, TheWindowShowsTheHelpIcon)
{
    ASSERT_TRUE(win->open("Help"));
    const auto module = static_cast<HINSTANCE>(reinterpret_cast<uintptr_t>(app_module()));
    const HICON help = pf_load_icon_a(module, pf_make_int_resource_a(uint32_t(QDF_HELP_WINDOW_ICON)));
    ASSERT_NE(help, HICON(0)) << "the help icon is registered as an icon resource";
    EXPECT_EQ(HICON(pf_get_class_long_ptr(win->hwnd, PF_GCL_HICON)), help);
    EXPECT_EQ(HICON(pf_send_message(win->hwnd, PF_WM_GETICON, PF_ICON_SMALL, 0)), help);
    const HICON program = pf_load_icon_a(module, pf_make_int_resource_a(PROGRAM_ICON_ID));
    EXPECT_NE(help, program);
}

TEST_F(QdfHelpWindowTest, OpeningASecondDocumentSavesTheFirstsSettings)
{
    ASSERT_TRUE(win->open("Help"));
    ASSERT_TRUE(win->file_open(str("one")));
    win->command(QDF_COMMAND_FAVORITE_ADD);
    ASSERT_EQ(win->viewer.favorites.entry_texts_get(), (std::vector<std::string>{"First"}));
    ASSERT_TRUE(win->file_open(str("two")));
    EXPECT_NE(file_read(root + "/data/one.qdfd").find("[Window]"), std::string::npos);
    EXPECT_EQ(win->viewer.favorites.count(), 0);
    EXPECT_EQ(win->viewer.current_topic, 1);
    EXPECT_EQ(std_of(win->viewer.document.topics.at(1)->title), "Other");
    // Back to the first: its favourite comes back.
    ASSERT_TRUE(win->file_open(str("one")));
    EXPECT_EQ(win->viewer.favorites.entry_texts_get(), (std::vector<std::string>{"First"}));
    // A keyword from another process, and from a window that keeps a viewer.
    win->on_string_message(QDF_COMMAND_KEYWORD, "MAIL");
    EXPECT_EQ(win->viewer.current_topic, 1);
    win->viewer.topic_show(3, 0);
    EXPECT_TRUE(viewer_keyword_show(win.get(), str("mail")));
    EXPECT_EQ(win->viewer.current_topic, 1);
    EXPECT_FALSE(viewer_keyword_show(nullptr, str("mail")));
}

// The drawer pages' feature buttons take a mouse click through the window:
// " Search " runs the search on the Search page, "Add" adds the current
// topic on the Favorites page.
TEST_F(QdfHelpWindowTest, TheDrawerPagesButtonsTakeAClick)
{
    ASSERT_TRUE(win->open("Help"));
    ASSERT_TRUE(win->file_open(str("one")));
    QDFViewer& v = win->viewer;
    auto click = [&](ButtonControl* b) {
        ASSERT_NE(b, nullptr);
        win->layout();
        FrameworkWorld::drain();
        ASSERT_TRUE(b->is_visible());
        ASSERT_FALSE(b->flag_test(CONTROL_DISABLED));
        const Rect r = b->outer_rect();
        const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
        win->controls_mouse_button(x, y, 0);
        win->controls_mouse_button(x, y, MOUSE_RELEASE | MOUSE_CLICK);
        FrameworkWorld::drain();
    };
    v.drawer.folder_select(v.tab_search, 0);
    v.search_field.focus_set(true);
    for (const char* c = "two or three"; *c; ++c)
        ASSERT_TRUE(v.search_field.char_type(static_cast<unsigned char>(*c)));
    click(v.search_field.feature_button_get(1));
    EXPECT_EQ(v.search_results.count(), 2);

    v.drawer.folder_select(v.tab_favorites, 0);
    click(v.fav_topic.feature_button_get(0));
    EXPECT_EQ(v.favorites.entry_texts_get(), (std::vector<std::string>{"First"}));
}

} // namespace
} // namespace kx
