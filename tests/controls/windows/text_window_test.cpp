// The text viewer window: when it shows, how it sizes itself to its text,
// its UTF-16 marker, its buttons and result, its run operations (input
// typed ahead, a second run, WM_QUIT, Escape), Print and Save As, received text
// that is not well formed, and the external editor's private file.

#include "tests/controls/windows/windows_world.h"
#include "tests/support/fake_opener.h"
#include "tests/support/file_text.h"

#include "controls/windows/kx_text_window.h"
#include "platform/shell/pf_shell_dialogs.h"
#include "platform/win/pf_win_keyboard.h"
#include "platform/win/pf_win_keys.h"
#include "platform/win/pf_win_keystate.h"
#include "platform/win/pf_win_paint.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_menu.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <string>
#include <vector>

namespace kx::windows_test {
namespace {

using TextWindowTest = WindowsTest;

std::u16string units_of(TextWindow& w) { return w.text_part().units_get(); }

TEST_F(TextWindowTest, EmptyTextShowsNoWindow)
{
    const int before = top_level_windows().count;
    struct Row {
        const char* note;
        const char* text;
        uint32_t flags;
    } rows[] = {
        {"empty 8-bit text", "", 0},
        {"empty 8-bit text, modeless", "", TEXT_WINDOW_MODELESS},
        {"empty UTF-16 text", "\0\0", TEXT_WINDOW_UTF16 | TEXT_WINDOW_MODELESS},
        {"null text", nullptr, TEXT_WINDOW_MODELESS},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        EXPECT_EQ(text_window_show(nullptr, "Report", row.text, nullptr, row.flags), nullptr);
        EXPECT_EQ(top_level_windows().count, before);
    }
}

TEST_F(TextWindowTest, SizesFollowTheText)
{
    // 100 short lines: at least 70 average characters wide, at most 90% of
    // the work area high, and the text scrolls.
    TextWindow w;
    const std::string text = numbered_lines(100);
    ASSERT_TRUE(w.prepare(nullptr, "Report", text.c_str(), 0));
    const Rect work = w.monitor_work_area_get();
    const Rect r = w.rect_get();
    EXPECT_GE(width_of(r), int32_t(70 * w.text_width_unit()));
    EXPECT_LE(height_of(r), int32_t(0.9 * height_of(work)));
    EXPECT_EQ(w.text_part().layout_text.line_count(), 100);
    EXPECT_LT(w.text_part().layout_text.visible_line_count(), 100);
    // Centred on the work area.
    EXPECT_NEAR((r.left + r.right) / 2, (work.left + work.right) / 2, 1);

    // Two short lines: never under four lines high, and narrower than the
    // long report.
    TextWindow small;
    ASSERT_TRUE(small.prepare(nullptr, "Note", "a\r\nb", 0));
    const Size frame = small.frame_size_get();
    const int32_t line = small.text_part().layout_text.line_height();
    EXPECT_GE(height_of(small.rect_get()) - frame.height, 4 * line);
    EXPECT_LT(width_of(small.rect_get()), width_of(r));

    // Past 24 lines the window is at least 70 characters wide.
    TextWindow at25;
    ASSERT_TRUE(at25.prepare(nullptr, "25", numbered_lines(25).c_str(), 0));
    EXPECT_GE(width_of(at25.rect_get()), int32_t(70 * at25.text_width_unit()));
}

TEST_F(TextWindowTest, Utf16TextWithAndWithoutTheFlag)
{
    // "Hé€" as UTF-16LE, with a zero unit at the end.
    const char marked[] = "\xFF\xFE" "H\0\xE9\0\xAC\x20\0";
    const char plain[] = "H\0\xE9\0\xAC\x20\0";
    struct Row {
        const char* note;
        const char* text;
        uint32_t flags;
    } rows[] = {
        {"FF FE without the flag", marked, 0},
        {"FF FE with the flag", marked, TEXT_WINDOW_UTF16},
        {"the flag without FF FE", plain, TEXT_WINDOW_UTF16},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        TextWindow w;
        ASSERT_TRUE(w.prepare(nullptr, "Wide", row.text, row.flags));
        EXPECT_TRUE(w.text_part().wide());
        EXPECT_EQ(units_of(w), u"H\u00E9\u20AC");
    }
    // Without either, the bytes are 8-bit text up to the first zero.
    TextWindow narrow;
    ASSERT_TRUE(narrow.prepare(nullptr, "Narrow", plain, 0));
    EXPECT_FALSE(narrow.text_part().wide());
    EXPECT_EQ(units_of(narrow), u"H");
}

TEST_F(TextWindowTest, ButtonsAndTheirResults)
{
    // Print and Exit ask for the menu button too.
    TextWindow w;
    ASSERT_TRUE(w.prepare(nullptr, "Report", "text", TEXT_WINDOW_PRINT | TEXT_WINDOW_EXIT));
    std::vector<int32_t> commands;
    for (const auto& b : w.buttons())
        commands.push_back(b->command);
    EXPECT_EQ(commands, (std::vector<int32_t>{TEXT_COMMAND_PRINT, TEXT_COMMAND_EXIT, TEXT_COMMAND_MENU}));
    EXPECT_FALSE(w.button_find(TEXT_COMMAND_EXIT)->flag_test(CONTROL_DISABLED));
    // The buttons sit below the text, inside the client area.
    Rect text, exit;
    w.text_part().rect_get(text);
    w.button_find(TEXT_COMMAND_EXIT)->rect_get(exit);
    EXPECT_GT(exit.top, text.bottom);
    EXPECT_LE(exit.bottom, w.client_rect_get().bottom);

    // Exit closes with 11140.
    w.command_post(TEXT_COMMAND_EXIT);
    EXPECT_EQ(w.run_modal(), TEXT_COMMAND_EXIT);
    EXPECT_EQ(w.hwnd_get(), HWND(0));

    // Prepared and run again, closed by its close box: 0, not the earlier
    // button's command.
    ASSERT_TRUE(w.prepare(nullptr, "Report", "text", TEXT_WINDOW_EXIT));
    pf_post_message(w.hwnd_get(), PF_WM_CLOSE, 0, 0);
    EXPECT_EQ(w.run_modal(), 0);

    // Exit given while no Exit button is there closes without a result.
    TextWindow bare;
    ASSERT_TRUE(bare.prepare(nullptr, "Bare", "text", 0));
    bare.command_post(TEXT_COMMAND_EXIT);
    EXPECT_EQ(bare.run_modal(), 0);
    EXPECT_EQ(bare.hwnd_get(), HWND(0));

    // A window that has no native window returns at once with 0.
    EXPECT_EQ(bare.run_modal(), 0);
}

TEST_F(TextWindowTest, InputTypedAheadReachesNoWindow)
{
    TextWindow w;
    ASSERT_TRUE(w.prepare(nullptr, "Report", numbered_lines(300).c_str(), TEXT_WINDOW_EXIT));
    const HWND h = w.hwnd_get();
    // A click on Exit and keys that would scroll, all queued before the
    // run; a command (not input) queued among them still runs.
    Rect exit;
    w.button_find(TEXT_COMMAND_EXIT)->rect_get(exit);
    const LPARAM at = LPARAM(((exit.top + 2) << 16) | (exit.left + 2));
    pf_post_message(h, PF_WM_LBUTTONDOWN, 1, at);
    pf_post_message(h, PF_WM_LBUTTONUP, 0, at);
    for (int i = 0; i < 5; ++i)
        pf_post_message(h, PF_WM_KEYDOWN, PF_VK_NEXT, 0);
    w.command_post(TEXT_COMMAND_SELECT_ALL);
    pf_post_message(h, PF_WM_CLOSE, 0, 0);
    EXPECT_EQ(w.run_modal(), 0);
    EXPECT_EQ(w.text_part().layout_text.top_line, 0);
    EXPECT_TRUE(w.text_part().all_selected());
}

TEST_F(TextWindowTest, EscapeClosesTheWindow)
{
    // Escape pressed once the window shows closes it as its close box
    // does (result 0), wherever the focus is and whatever buttons it has.
    // The keys are dispatched as the window's loop would.
    struct Row {
        const char* note;
        uint32_t flags;
        bool focus_on_exit;
    } rows[] = {
        {"no buttons, focus on the text", 0, false},
        {"Exit button, focus on the text", TEXT_WINDOW_EXIT, false},
        {"focus on the Exit button", TEXT_WINDOW_EXIT | TEXT_WINDOW_COPY, true},
        {"editable text", TEXT_WINDOW_EDITABLE | TEXT_WINDOW_EXIT, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        // The last row's window closed as the program's only one: the quit
        // that its close asked for is not this row's.
        FrameworkWorld::drain();
        quit_request_clear();
        pf_key_state_reset();
        TextWindow w;
        ASSERT_TRUE(w.prepare(nullptr, "Report", numbered_lines(50).c_str(), row.flags));
        if (row.focus_on_exit) {
            ASSERT_TRUE(w.button_find(TEXT_COMMAND_EXIT)->focus_set(true));
        }
        const std::u16string before = units_of(w);
        pf_input_key(PF_VK_ESCAPE, 0, true, false);
        pf_input_key(PF_VK_ESCAPE, 0, false, false);
        messages_pump();
        EXPECT_EQ(w.hwnd_get(), HWND(0));
        // A window left standing is closed, so the run below ends.
        if (w.hwnd_get())
            pf_post_message(w.hwnd_get(), PF_WM_CLOSE, 0, 0);
        EXPECT_EQ(w.run_modal(), 0);
        EXPECT_EQ(units_of(w), before) << "the key typed nothing into the text";
    }
}

// An outer window whose command 1 runs a text window inside its own loop.
class OuterWindow : public AttachedWindow {
public:
    int inner_result = -1;
    bool post_quit_inside = true;
    void command(int32_t id) override
    {
        if (id != 1) {
            WindowBase::command(id);
            return;
        }
        TextWindow inner;
        inner.prepare(this, "Inner", "text", 0);
        if (post_quit_inside)
            pf_post_quit_message(7);
        inner_result = inner.run_modal();
    }
};

TEST_F(TextWindowTest, QuitDuringARunLeavesTheProgramQuitting)
{
    // The run is the outermost loop: the quit is posted again for the
    // program's loop, and the run answers the window's result.
    {
        TextWindow w;
        ASSERT_TRUE(w.prepare(nullptr, "Report", "text", 0));
        pf_post_quit_message(7);
        EXPECT_EQ(w.run_modal(), 0);
        EXPECT_EQ(quit_code_waiting(), 7);
        EXPECT_EQ(quit_code_waiting(), -1);
    }
    // Inside another loop: that loop ends on the same quit, and one quit is
    // left for the program, not two.
    {
        OuterWindow outer;
        ASSERT_NE(native_attach(outer), HWND(0));
        outer.command_post(1);
        EXPECT_EQ(outer.run(), 7);
        EXPECT_EQ(outer.inner_result, 0);
        EXPECT_EQ(quit_code_waiting(), -1);
    }
}

TEST_F(TextWindowTest, TextSetTakes8BitText)
{
    TextWindow w;
    ASSERT_TRUE(w.prepare(nullptr, "Report", "\xFF\xFE" "a\0\0", 0));
    ASSERT_TRUE(w.text_part().wide());
    EXPECT_TRUE(w.text_set("plain"));
    EXPECT_FALSE(w.text_part().wide());
    EXPECT_EQ(units_of(w), u"plain");
}

TEST_F(TextWindowTest, ReceivedTextThatIsNotWellFormed)
{
    // What reports and received messages may hold; each shows, sized, with
    // the units expected and nothing left out but a half unit.
    const std::string mb(1 << 20, 'x');
    struct Row {
        const char* note;
        std::string bytes;
        uint32_t flags;
        size_t units;
    } rows[] = {
        {"odd-length UTF-16", std::string("\xFF\xFE" "a\0b\0c", 7), 0, 2},
        {"UTF-16 zero units inside", std::string("a\0\0\0b\0", 6), TEXT_WINDOW_UTF16, 3},
        {"lone surrogates", std::string("\x00\xD8" "a\0\x00\xDC", 6), TEXT_WINDOW_UTF16, 3},
        {"8-bit zero bytes inside", std::string("one\0two\0", 8), 0, 8},
        {"invalid UTF-8", std::string("\xC3\x28\xA0\xA1\xE2\x28\xA1\xF0\x28\x8C\xBC\xFF", 12), 0, 12},
        {"a 1 MB line, wrapped", mb, 0, mb.size()},
        {"a 1 MB line, unwrapped", mb, TEXT_WINDOW_NO_WRAP, mb.size()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        TextWindow w;
        ASSERT_TRUE(w.prepare_bytes(nullptr, "Received", row.bytes.data(), row.bytes.size(), row.flags));
        EXPECT_EQ(units_of(w).size(), row.units);
        const Rect r = w.rect_get();
        EXPECT_GT(width_of(r), 0);
        EXPECT_LE(height_of(r), height_of(w.monitor_work_area_get()));
        // It paints and closes like any other.
        pf_update_window(w.hwnd_get());
        pf_post_message(w.hwnd_get(), PF_WM_CLOSE, 0, 0);
        EXPECT_EQ(w.run_modal(), 0);
    }
}

TEST_F(TextWindowTest, ExternalEditorGetsAPrivateFile)
{
    test_world::FakeOpener opener("kx_text_window_open");
    ASSERT_FALSE(opener.folder.empty());
    struct Row {
        const char* note;
        std::string bytes;
        uint32_t flags;
        std::string file;
    } rows[] = {
        {"8-bit text as it is", "report\r\nline two", 0, "report\r\nline two"},
        {"UTF-16 behind FF FE", std::string("\xFF\xFE" "o\0k\0", 6), 0, std::string("\xFF\xFE" "o\0k\0", 6)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        TextWindow w;
        ASSERT_TRUE(w.prepare_bytes(nullptr, "Report", row.bytes.data(), row.bytes.size(), row.flags));
        String path;
        ASSERT_TRUE(w.external_editor_open(&path));
        const std::string p(path.data, size_t(path.length));
        // Handed over as one argument, with no shell between.
        EXPECT_EQ(opener.recorded(), std::vector<std::string>{p});
        EXPECT_EQ(test_world::read_all(p), row.file);
        EXPECT_EQ(p.substr(p.size() - 4), ".txt");
        struct stat file_st{}, dir_st{};
        ASSERT_EQ(stat(p.c_str(), &file_st), 0);
        ASSERT_EQ(stat(p.substr(0, p.rfind('/')).c_str(), &dir_st), 0);
        EXPECT_EQ(dir_st.st_mode & 0777, 0700u);
        EXPECT_EQ(file_st.st_mode & 077, 0u);
    }
    // The text's context menu offers it first.
    TextWindow w;
    ASSERT_TRUE(w.prepare(nullptr, "Report", "text", 0));
    Menu menu;
    ASSERT_TRUE(w.text_part().context_menu_fill(menu, 0, 0));
    ASSERT_GT(menu.count(), 1);
    const String first = menu.at(0)->text_get();
    EXPECT_EQ(std::string(first.data, size_t(first.length)), "Open in external editor");
    EXPECT_EQ(menu.at(0)->command_id, TEXT_COMMAND_EXTERNAL_EDITOR);
    EXPECT_TRUE(menu.at(1)->is_separator());
}

std::string g_spoken;
void speak_record(WindowBase*, const String& text, bool wide)
{
    g_spoken = wide ? "(wide)" : std::string(text.data ? text.data : "", size_t(text.length));
}

TEST_F(TextWindowTest, AltShiftSReadsTheTextAloud)
{
    const DialogSlots old = dialog_slots();
    DialogSlots slots = old;
    slots.text_speak = speak_record;
    dialog_slots_set(slots);
    TextWindow w;
    ASSERT_TRUE(w.prepare(nullptr, "Report", "some text", TEXT_WINDOW_EXIT));
    g_spoken.clear();
    EXPECT_TRUE(w.key_down('S', 5));
    EXPECT_EQ(g_spoken, "some text");
    // Without a speech window the key still answers, and nothing is read.
    slots.text_speak = nullptr;
    dialog_slots_set(slots);
    g_spoken.clear();
    EXPECT_TRUE(w.key_down('S', 5));
    EXPECT_EQ(g_spoken, "");
    dialog_slots_set(old);
}

// The text-printing window's slot: the title it was given, and no printer.
std::u16string g_print_title;
int g_print_calls = 0;
bool print_record(WindowBase*, PrintJob&, const char16_t* title)
{
    ++g_print_calls;
    g_print_title = title ? title : u"";
    return false;
}

class SavePicker : public PfShellPicker {
public:
    std::u16string answer;
    int asked = 0;
    bool pick_files(const PfFilePickRequest& request, PfFilePickChoice& choice) override
    {
        ++asked;
        if (!request.save || answer.empty())
            return false;
        choice.paths = {answer};
        return true;
    }
    bool pick_folder(const PfFolderPickRequest&, PfFolderPickChoice&) override { return false; }
    bool notice(PfPickNotice, const std::u16string&) override { return true; }
};

TEST_F(TextWindowTest, PrintAndSaveAsReachTheText)
{
    // The buttons and their keys print the text under the window's title
    // and save it through the Save dialog; Ctrl+A selects the whole text
    // even while the focus is on a button.
    const DialogSlots old = dialog_slots();
    DialogSlots slots = old;
    slots.text_print_window = print_record;
    dialog_slots_set(slots);
    char folder[] = "/tmp/kx_text_window_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/report.txt";
    SavePicker picker;
    picker.answer = std::u16string(path.begin(), path.end());
    PfShellPicker* before = pf_shell_picker_set(&picker);

    TextWindow w;
    ASSERT_TRUE(w.prepare(nullptr, "Report", "line one\nline two", TEXT_WINDOW_PRINT | TEXT_WINDOW_SAVE | TEXT_WINDOW_EXIT));
    EXPECT_FALSE(w.button_find(TEXT_COMMAND_PRINT)->flag_test(CONTROL_DISABLED));
    EXPECT_FALSE(w.button_find(TEXT_COMMAND_SAVE)->flag_test(CONTROL_DISABLED));
    g_print_calls = 0;
    EXPECT_TRUE(w.key_down('P', 2));
    EXPECT_EQ(g_print_calls, 1);
    EXPECT_EQ(g_print_title, u"Report");
    w.command(w.button_find(TEXT_COMMAND_PRINT)->command);
    EXPECT_EQ(g_print_calls, 2);

    EXPECT_TRUE(w.key_down('S', 3));
    EXPECT_EQ(picker.asked, 1);
    EXPECT_EQ(test_world::read_all(path), "line one\r\nline two");
    std::remove(path.c_str());
    w.command(w.button_find(TEXT_COMMAND_SAVE)->command);
    EXPECT_EQ(picker.asked, 2);
    EXPECT_EQ(test_world::read_all(path), "line one\r\nline two");
    // Neither closed the window.
    EXPECT_NE(w.hwnd_get(), HWND(0));

    ASSERT_TRUE(w.button_find(TEXT_COMMAND_EXIT)->focus_set(true));
    EXPECT_TRUE(w.key_down('A', 2));
    EXPECT_TRUE(w.text_part().all_selected());
    pf_shell_picker_set(before);
    dialog_slots_set(old);
    std::remove(path.c_str());
    rmdir(folder);
}

} // namespace
} // namespace kx::windows_test
