// The content trust entries of the HTML display control and Save As of an
// HTML control, headless: the entries and the flags each command leaves as
// tables; which commands load the document again (a reload drops the
// selection, a redisplay keeps it); Save As answered by a test picker, its
// remembered path in globals.ini, the report after a save and the error
// box over a file that cannot be written.

#include "client/browser/html_save_trust.h"

#include "files/paths/kx_narrow_path.h"
#include "platform/shell/pf_shell_dialogs.h"
#include "system/config/kx_config.h"
#include "system/config/kx_globals_ini.h"
#include "window/kx_menu.h"

#include "tests/dialogs/long_operation_world.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace ostrel;

namespace {

constexpr uint32_t k_default_flags = 0x780;

class FakePicker : public kx::PfShellPicker {
public:
    std::vector<std::u16string> answers;
    std::vector<kx::PfFilePickRequest> requests;
    bool pick_files(const kx::PfFilePickRequest& request, kx::PfFilePickChoice& choice) override
    {
        requests.push_back(request);
        if (answers.empty())
            return false;
        choice.paths = {answers.front()};
        answers.erase(answers.begin());
        return true;
    }
    bool pick_folder(const kx::PfFolderPickRequest&, kx::PfFolderPickChoice&) override { return false; }
    bool notice(kx::PfPickNotice, const std::u16string&) override { return true; }
};

std::u16string u16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::string remembered()
{
    kx::String w;
    if (!kx::globals_ini_read_string_w(HTML_SAVE_AS_SECTION, HTML_SAVE_AS_KEY, w) || w.length < 2)
        return "";
    std::string out;
    for (int i = 0; i < w.length / 2; ++i)
        out += static_cast<char>(w.data_w()[i]);
    return out;
}

std::string file_text(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(HtmlTrustTest, EntriesAndFlags)
{
    using V = std::vector<int32_t>;
    // The default flags: everything but frames is blocked.
    EXPECT_EQ(trust_entries_for(k_default_flags),
              (V{HTML_COMMAND_TRUST_ALL, HTML_COMMAND_TRUST_AUDIO, HTML_COMMAND_TRUST_IMAGES,
                 HTML_COMMAND_TRUST_OBJECTS, HTML_COMMAND_TRUST_SCRIPTS, HTML_COMMAND_TRUST_VIDEO}));
    EXPECT_EQ(trust_entries_for(k_default_flags | DLCTL_NO_FRAMEDOWNLOAD).size(), 7u);
    // One bit of a pair is enough to leave the kind untrusted.
    EXPECT_EQ(trust_entries_for(0x70 | DLCTL_NO_JAVA), (V{HTML_COMMAND_TRUST_ALL, HTML_COMMAND_TRUST_SCRIPTS}));
    EXPECT_TRUE(trust_entries_for(0x70).empty());

    struct Case {
        int32_t command;
        uint32_t after;
        bool reload;
    };
    const Case cases[] = {
        {HTML_COMMAND_TRUST_IMAGES, k_default_flags | 0x10, true},
        {HTML_COMMAND_TRUST_ALL, 0x70, true},
        {HTML_COMMAND_TRUST_AUDIO, k_default_flags | 0x40, false},
        {HTML_COMMAND_TRUST_VIDEO, k_default_flags | 0x20, false},
        {HTML_COMMAND_TRUST_FRAMES, k_default_flags, false},
        {HTML_COMMAND_TRUST_SCRIPTS, 0x600, true},
        {HTML_COMMAND_TRUST_OBJECTS, 0x180, true},
        {11000, k_default_flags, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        bool reload = !c.reload;
        EXPECT_EQ(trust_flags_after(k_default_flags, c.command, reload), c.after);
        EXPECT_EQ(reload, c.reload);
    }
    bool reload = false;
    EXPECT_EQ(trust_flags_after(k_default_flags | DLCTL_NO_FRAMEDOWNLOAD, HTML_COMMAND_TRUST_ALL, reload), 0x70u);
    EXPECT_EQ(trust_flags_after(k_default_flags | DLCTL_NO_FRAMEDOWNLOAD, HTML_COMMAND_TRUST_FRAMES, reload),
              k_default_flags);
}

class HtmlSaveTrustTest : public kx::long_operation_test::LongOperationTest {
public:
    FakePicker picker;
    kx::PfShellPicker* previous_picker = nullptr;
    std::string folder;

    void SetUp() override
    {
        LongOperationTest::SetUp();
        previous_picker = kx::pf_shell_picker_set(&picker);
        const char* tmp = std::getenv("TMPDIR");
        folder = std::string(tmp ? tmp : "/tmp") + "/html_save_trust_test";
        ASSERT_EQ(std::system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "'").c_str()), 0);
        (void)kx::globals_ini_write_string_w(HTML_SAVE_AS_SECTION, HTML_SAVE_AS_KEY, kx::String());
    }
    void TearDown() override
    {
        kx::pf_shell_picker_set(previous_picker);
        (void)std::system(("chattr -i '" + folder + "/locked.htm' 2>/dev/null; rm -rf '" + folder + "'").c_str());
        LongOperationTest::TearDown();
    }
    std::vector<std::string> boxes()
    {
        std::vector<std::string> out;
        out.swap(kx::long_operation_test::g_boxes);
        return out;
    }
};

TEST_F(HtmlSaveTrustTest, MenuAndReloads)
{
    HtmlViewControl view;
    put(view, kx::Rect(0, 0, 399, 299));
    ASSERT_TRUE(view.ensure_created());
    // Empty: no entry, and the menu is what the base builds (the read-only
    // view's entries).
    auto texts_of = [](const kx::Menu& m) {
        std::vector<std::string> out;
        for (int i = 0; i < m.count(); ++i) {
            const kx::String t = m.options.at(i)->text_get();
            out.push_back(t.length > 0 ? std::string(t.data, size_t(t.length)) : "-");
        }
        return out;
    };
    const std::vector<std::string> view_entries = {
        "Find\tCtrl+F", "Find next\tCtrl+N", "Find previous\tCtrl+B", "Print\tCtrl+P", "Save as\tCtrl+S",
        "Select all\tCtrl+A", "Speak\tCtrl+Shift+Z", "View in browser", "View source"};
    EXPECT_TRUE(view.trust_entries().empty());
    kx::Menu empty_menu;
    (void)view.context_menu_build(empty_menu, 0, kx::Point{0, 0});
    EXPECT_EQ(texts_of(empty_menu), view_entries);

    ASSERT_EQ(view.html_set("<body><p>Some text</p></body>"), BH_S_OK);
    kx::Menu menu;
    (void)view.context_menu_build(menu, 0, kx::Point{0, 0});
    std::vector<std::string> expected = {"Trust all",     "Trust audio",   "Trust images", "Trust objects",
                                         "Trust scripts", "Trust video",   "-"};
    expected.insert(expected.end(), view_entries.begin(), view_entries.end());
    EXPECT_EQ(texts_of(menu), expected);

    // Audio and video: the flags change, the document is not loaded again
    // (the selection stays).
    EXPECT_TRUE(view.key_down('A', 2));
    ASSERT_FALSE(view.selected_text().empty());
    ASSERT_TRUE(view.menu_command(HTML_COMMAND_TRUST_AUDIO));
    ASSERT_TRUE(view.menu_command(HTML_COMMAND_TRUST_VIDEO));
    EXPECT_EQ(view.host().download_flags(), k_default_flags | 0x60);
    EXPECT_FALSE(view.selected_text().empty());
    EXPECT_FALSE(view.host().view().policy().images_trusted);
    // Images: loaded again, pictures allowed.
    ASSERT_TRUE(view.menu_command(HTML_COMMAND_TRUST_IMAGES));
    EXPECT_TRUE(view.host().view().policy().images_trusted);
    EXPECT_TRUE(view.selected_text().empty());
    std::string html;
    ASSERT_TRUE(view.html_get(html));
    EXPECT_NE(html.find("Some text"), std::string::npos);
    // All: nothing left to offer.
    ASSERT_TRUE(view.menu_command(HTML_COMMAND_TRUST_ALL));
    EXPECT_TRUE(view.host().content_trusted());
    EXPECT_TRUE(view.trust_entries().empty());
    kx::Menu after;
    (void)view.context_menu_build(after, 0, kx::Point{0, 0});
    EXPECT_EQ(texts_of(after), view_entries);
    view.window_detach();
}

TEST_F(HtmlSaveTrustTest, SaveAs)
{
    RoveVavaControl view;
    put(view, kx::Rect(0, 0, 399, 299));
    ASSERT_TRUE(view.ensure_created());
    // Empty: nothing is asked.
    view.save_as();
    EXPECT_TRUE(picker.requests.empty());
    ASSERT_EQ(view.html_set("<body><p>Saved text</p></body>"), BH_S_OK);
    std::string html;
    ASSERT_TRUE(view.html_get(html));

    // Cancelled: nothing written or remembered.
    view.save_as();
    ASSERT_EQ(picker.requests.size(), 1u);
    EXPECT_TRUE(picker.requests[0].save);
    EXPECT_EQ(picker.requests[0].title, u"Save As");
    EXPECT_EQ(picker.requests[0].default_extension, u"htm");
    ASSERT_FALSE(picker.requests[0].filters.empty());
    EXPECT_EQ(remembered(), "");
    EXPECT_TRUE(boxes().empty());

    // Saved: the whole document, the path remembered, the report shown.
    const std::string first = folder + "/first.htm";
    picker.answers = {u16(first)};
    view.save_as();
    EXPECT_EQ(file_text(first), html);
    EXPECT_EQ(remembered(), first);
    const std::vector<std::string> shown = boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind("Save As|The document was saved successfully.", 0), 0u) << shown[0];
    // The next dialog opens at the remembered file.
    picker.answers.clear();
    view.save_as();
    EXPECT_EQ(picker.requests.back().name, u"first.htm");

    // A file that cannot be written: the error box with the file error's
    // sentence; the path is remembered all the same.
    const std::string locked = folder + "/locked.htm";
    {
        std::ofstream f(locked);
        f << "old";
    }
    const bool is_locked = std::system(("chattr +i '" + locked + "' 2>/dev/null").c_str()) == 0 ||
                           std::system(("chmod 0444 '" + locked + "'").c_str()) != 0;
    if (!is_locked)
        GTEST_SKIP() << "the file system cannot make a file read-only for this user";
    picker.answers = {u16(locked)};
    view.save_as();
    EXPECT_EQ(file_text(locked), "old");
    EXPECT_EQ(remembered(), locked);
    const std::vector<std::string> failed = boxes();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].rfind("Error|Failed to save file \"" + locked + "\": ", 0), 0u) << failed[0];
    EXPECT_GT(failed[0].size(), ("Error|Failed to save file \"" + locked + "\": ").size());

    // Hidden: nothing happens.
    picker.answers = {u16(first)};
    const size_t asked = picker.requests.size();
    view.hidden_set(true);
    view.save_as();
    EXPECT_EQ(picker.requests.size(), asked);
    view.window_detach();
}

} // namespace
