// Messages anchored at a control, as the installed message window receives
// them: the flags by the text's length and the detail, the texts in
// UTF-16, the window they go over and the place they point at, the
// control's focus and highlight around them, a control that leaves
// meanwhile; and the help keyword test's file.

#include "tests/window/framework_world.h"

#include "controls/base/kx_control.h"
#include "files/io/kx_delete_at_exit.h"
#include "window/kx_control_message.h"
#include "window/kx_help_launch.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace kx {
namespace {

// Notes each highlight change in order before passing it on to Control, so a test can check both
// the sequence and that nothing was switched twice.
class Field : public Control {
public:
    std::vector<std::string> notes;
    void highlight_set(bool on, uint32_t flags) override
    {
        notes.push_back(on ? "lit" : "unlit");
        Control::highlight_set(on, flags);
    }
};

class NoteWindow : public WindowBase {
public:
    ~NoteWindow() override
    {
        if (hwnd) {
            // The user data is cleared first, so that messages sent while the native window is
            // destroyed find no pointer to this half-destroyed object. Setting hwnd to 0 then
            // marks the native window as gone for the base destructor.
            pf_set_window_long_ptr_w(hwnd, PF_GWLP_USERDATA, 0);
            pf_destroy_window(hwnd);
            hwnd = 0;
        }
    }
    // Adds a line of the window's own, which must come after those of its controls in the keyword
    // file.
    void help_keywords_write(String& out) override { out.append_line_cstr("window-keyword"); }
};

// What the installed message window saw.
struct Shown {
    WindowBase* parent = nullptr;
    Rect anchor;
    // The texts are copied into strings of their own, so they can be read after the message call
    // has returned.
    std::u16string text;
    std::u16string detail;
    uint32_t flags = 0;
    Icon* icon = nullptr;
    bool lit_while_shown = false;
};
std::vector<Shown> g_shown;
// Run by record while the message counts as shown, so a test can change things in the middle of
// the call.
std::function<void()> g_during;
Field* g_field = nullptr;

void record(const ControlMessageRequest& r)
{
    Shown s;
    s.parent = r.parent;
    s.anchor = r.anchor;
    s.text = r.text;
    s.detail = r.detail;
    s.flags = r.flags;
    s.icon = r.icon;
    // The last note tells the state at this moment: lit means the highlight went on before the
    // message and has not gone off yet.
    s.lit_while_shown = g_field && !g_field->notes.empty() && g_field->notes.back() == "lit";
    g_shown.push_back(s);
    // Called after the message is stored, so what it does to the control cannot alter what was
    // recorded.
    if (g_during)
        g_during();
}

class ControlMessageTest : public ::testing::Test {
public:
    void SetUp() override
    {
        g_shown.clear();
        // Cleared before the hook goes in, since record would run whatever is left here.
        g_during = nullptr;
        ASSERT_NE(native_attach(w), HWND(0));
        field.parent_set(&w);
        field.rect_set(Rect(10, 20, 109, 39));
        field.shown_set(true);
        g_field = &field;
        previous = control_message_hook_set(record);
    }
    void TearDown() override
    {
        control_message_hook_set(previous);
        g_field = nullptr;
        // The function may hold the fixture's this pointer, so it must not outlive the test.
        g_during = nullptr;
        FrameworkWorld::drain();
    }

    // Members are destroyed in reverse order: the field first, then its window, and the world they
    // live in last.
    FrameworkWorld world;
    NoteWindow w;
    Field field;
    ControlMessageHook previous = nullptr;
};

TEST_F(ControlMessageTest, FlagsFollowTheTextsLengthAndTheDetail)
{
    struct Row {
        const char* note;
        int length;
        const char* detail;
        uint32_t flags;
    };
    // The two flag values differ in the single bit 0x200000, which is set for a text under 500
    // characters without a detail. Length 499 and 500 pin the border, and a detail clears the bit
    // even for 10 characters.
    const Row rows[] = {
        {"499 characters without a detail: narrow", 499, nullptr, 0xA01014},
        {"500 characters: the message window's width", 500, nullptr, 0x801014},
        {"any detail: the message window's width", 10, "more", 0x801014},
        {"an empty text", 0, nullptr, 0xA01014},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        g_shown.clear();
        const std::string text(size_t(row.length), 'x');
        w.control_message_at_a(&field, text.c_str(), row.detail, nullptr);
        ASSERT_EQ(g_shown.size(), 1u);
        EXPECT_EQ(g_shown[0].flags, row.flags);
        EXPECT_EQ(g_shown[0].text.size(), size_t(row.length));
    }
}

TEST_F(ControlMessageTest, TheMessagePointsAtTheFocusedHighlightedControl)
{
    Field other;
    other.parent_set(&w);
    other.rect_set(Rect(10, 50, 109, 69));
    other.shown_set(true);
    // The focus starts on another control, so finding it on field afterwards proves that the
    // message moved it.
    ASSERT_TRUE(w.control_focus(&other, false));
    // A made-up address that the hook just carries along for comparison; it must not be
    // dereferenced.
    Icon* const icon = reinterpret_cast<Icon*>(uintptr_t(0x1234));
    w.control_message_at_a(&field, "caf\xe9 is wrong", "d\xe9tail", icon);
    ASSERT_EQ(g_shown.size(), 1u);
    const Shown& s = g_shown[0];
    EXPECT_EQ(s.text, u"café is wrong") << "Windows-1252 to UTF-16";
    EXPECT_EQ(s.detail, u"détail");
    EXPECT_EQ(s.parent, &w) << "no modal chain: the window itself";
    EXPECT_EQ(s.icon, icon);
    EXPECT_TRUE(s.lit_while_shown);
    EXPECT_EQ(w.focused_control_get(), &field);
    // Exactly one switch on and one off, around the message.
    EXPECT_EQ(field.notes, (std::vector<std::string>{"lit", "unlit"}));
    // The anchor must be the control's inner area in screen coordinates, not the window
    // coordinates given to rect_set.
    Rect expected;
    field.inner_rect_screen_get(expected);
    EXPECT_EQ(s.anchor, expected);
    EXPECT_FALSE(s.anchor.is_empty());
}

TEST_F(ControlMessageTest, TheShorterFormsAndTheModalChain)
{
    NoteWindow top;
    ASSERT_NE(native_attach(top), HWND(0));
    // With a modal child set, the message belongs over that child although it is asked for on w.
    w.modal_child = &top;
    Icon* const own = reinterpret_cast<Icon*>(uintptr_t(0x5678));
    w.icon = own;
    w.control_message_show(&field, u"wide", nullptr);
    w.control_message_show_a(&field, "narrow", nullptr);
    w.control_message_show_own(&field, "own icon");
    w.control_message_printf(nullptr, &field, "%d of %s", 3, "four");
    // Both fields are reset before the assertion, which would leave the function on failure. The
    // window w outlives the local top, and its pointer would be left dangling.
    w.icon = nullptr;
    w.modal_child = nullptr;
    ASSERT_EQ(g_shown.size(), 4u);
    EXPECT_EQ(g_shown[0].text, u"wide");
    EXPECT_EQ(g_shown[1].text, u"narrow");
    EXPECT_EQ(g_shown[2].icon, own);
    EXPECT_EQ(g_shown[3].text, u"3 of four");
    for (const Shown& s : g_shown) {
        EXPECT_EQ(s.parent, &top) << "over the topmost window of the modal chain";
        // A null detail reaches the hook as an empty text.
        EXPECT_EQ(s.detail, u"");
    }
}

TEST_F(ControlMessageTest, AControlThatLeavesMeanwhileKeepsItsHighlight)
{
    // The control leaves its window while the message is up, so the clean-up after the message has
    // to check that it is still attached.
    g_during = [this] { field.parent_set(nullptr); };
    w.control_message_show_a(&field, "gone", nullptr);
    EXPECT_EQ(g_shown.size(), 1u) << "the message still ran";
    EXPECT_EQ(field.notes, std::vector<std::string>{"lit"}) << "no highlight removal for a control not attached";
}

TEST_F(ControlMessageTest, WithoutAMessageWindowTheTextsGoToStandardError)
{
    // With no hook installed the texts are printed as UTF-8, one per line. TearDown puts back the
    // hook that was there before SetUp.
    control_message_hook_set(nullptr);
    testing::internal::CaptureStderr();
    w.control_message_at(&field, u"caf\u00e9", u"line two", nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "café\nline two\n");
}

TEST_F(ControlMessageTest, TheHelpKeywordFileIsPrivateAndGoesAtExit)
{
    Field second;
    second.parent_set(&w);
    field.help_topic_set("first-topic");
    second.help_topic_set("second-topic");
    // Writes the topics of the window's controls in the order they were attached, then the
    // window's own keyword, each ended by CR LF.
    const String path = w.help_keywords_file_write();
    ASSERT_GT(path.length, 0);
    const std::string p(path.data, size_t(path.length));
    // Opened in binary mode so that the line ends are compared as written.
    std::ifstream in(p, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "first-topic\r\nsecond-topic\r\nwindow-keyword\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    // Just the owner may read or write the file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    SCOPED_TRACE("no viewer: the test writes its file and starts nothing");
    w.help_set("sample.qdfc", "topic");
    w.help_keywords_test();
    // One file comes from help_keywords_file_write and one from help_keywords_test. The check
    // allows more, since the list may hold files from elsewhere in the program.
    EXPECT_GE(files_delete_at_exit_now(), 2) << "both files were listed for deletion at exit";
    EXPECT_NE(::access(p.c_str(), F_OK), 0);
}

} // namespace
} // namespace kx
