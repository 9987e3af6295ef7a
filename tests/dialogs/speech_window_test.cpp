// The speech window with the real voice (espeak-ng) and its samples
// dropped, as on a silent device: a short text opens the window, which
// closes by itself once the voice is done; a pause keeps it open and
// Escape purges the speech; skipping past the last sentence closes it at
// the next tick; with the voice's data missing the user is told the
// system cannot speak and no window opens. The voice lives as long as the
// process, so each case runs in a process of its own.

#include "dialogs/kx_speech_window.h"

#include "dialogs/kx_prompt_windows.h"
#include "platform/speech/pf_sp_voice.h"
#include "system/process/kx_pump.h"
#include "system/speech/kx_speech.h"
#include "tests/dialogs/prompt_world.h"
#include "tests/support/test_world.h"
#include "window/kx_dialog_slots.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace kx {
namespace {

using namespace prompt_world;
using controls_world::g_clock;

// A silent device that takes the samples' own time, as a sound card would.
void drop_samples(void*, const int16_t*, size_t count, uint32_t rate)
{
    if (rate > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(count * 1000000 / rate));
}

String wide_of(const char16_t* s)
{
    String out;
    out.set_w(s, int(std::char_traits<char16_t>::length(s)));
    return out;
}

// The poll timer's ticks on the test clock, until the window is gone or
// ten seconds of real time have passed.
bool ticks_until_closed(ButtonBusyWindow& b)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (b.hwnd && std::chrono::steady_clock::now() < end) {
        g_clock += SPEECH_POLL_MS;
        messages_pump_no_input();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return b.hwnd == 0;
}

class SpeechWindowTest : public PromptTest {
public:
    void in_own_process(void (*body)(SpeechWindowTest&))
    {
        if (std::getenv("KX_SPEECH_DIRECT")) {
            pf_sp_voice_output_hook_set(drop_samples, nullptr);
            body(*this);
            return;
        }
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        EXPECT_EXIT(
            {
                pf_sp_voice_output_hook_set(drop_samples, nullptr);
                body(*this);
                std::exit(::testing::Test::HasFailure() ? 1 : 0);
            },
            ::testing::ExitedWithCode(0), "");
    }
};

TEST_F(SpeechWindowTest, ShortTextClosesByItselfWhenDone)
{
    in_own_process([](SpeechWindowTest& t) {
        bool shown = false;
        g_on_shown = [&](WindowBase& win) {
            auto& b = static_cast<ButtonBusyWindow&>(win);
            shown = true;
            EXPECT_EQ(narrow(b.title), "Speak");
            String message;
            b.message.text_get(message);
            EXPECT_EQ(narrow(message), "Speaking...");
            EXPECT_EQ(b.pause_button.command, SPEECH_COMMAND_PAUSE);
            EXPECT_TRUE(ticks_until_closed(b));
        };
        EXPECT_TRUE(text_speak(&t.w, wide_of(u"Hello there.")));
        EXPECT_TRUE(shown);
        EXPECT_FALSE(speech_busy());
        EXPECT_TRUE(boxes().empty());
    });
}

TEST_F(SpeechWindowTest, PauseKeepsItOpenAndEscapePurges)
{
    in_own_process([](SpeechWindowTest& t) {
        g_on_shown = [&](WindowBase& win) {
            auto& b = static_cast<ButtonBusyWindow&>(win);
            key(b, uint32_t(SPEECH_KEY_PAUSE));
            EXPECT_TRUE(b.paused);
            // Paused, the voice still speaks: ticks for longer than the
            // text would take leave the window open.
            for (int i = 0; i < 20; ++i) {
                g_clock += SPEECH_POLL_MS;
                messages_pump_no_input();
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            EXPECT_NE(b.hwnd, HWND(0));
            EXPECT_TRUE(speech_busy());
            key(b, uint32_t(SPEECH_KEY_PAUSE));
            EXPECT_FALSE(b.paused);
            key(b, KEY_ESCAPE);
            EXPECT_EQ(b.hwnd, HWND(0));
            EXPECT_TRUE(b.aborted());
            // Purged: the voice ends the sentence it is in and speaks no more.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (speech_busy() && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_FALSE(speech_busy());
        };
        EXPECT_TRUE(text_speak(&t.w, wide_of(u"One. Two. Three. Four. Five. Six.")));
    });
}

TEST_F(SpeechWindowTest, SkippingPastTheLastSentenceClosesAtTheNextTick)
{
    in_own_process([](SpeechWindowTest& t) {
        g_on_shown = [&](WindowBase& win) {
            auto& b = static_cast<ButtonBusyWindow&>(win);
            b.command(SPEECH_COMMAND_NEXT);
            b.command(SPEECH_COMMAND_NEXT);
            b.command(SPEECH_COMMAND_NEXT);
            EXPECT_TRUE(ticks_until_closed(b));
        };
        EXPECT_TRUE(text_speak(&t.w, wide_of(u"The first sentence is a long one, to be skipped. The second too, "
                                             u"and it goes on for a while. The third.")));
    });
}

TEST_F(SpeechWindowTest, NoVoiceDataMeansNoWindow)
{
    in_own_process([](SpeechWindowTest& t) {
        const std::string empty = test_world::temp_folder("korvex-no-voice");
        pf_sp_voice_data_folder_set(empty.c_str());
        bool shown = false;
        g_on_shown = [&](WindowBase&) { shown = true; };
        EXPECT_FALSE(text_speak(&t.w, wide_of(u"Hello.")));
        EXPECT_FALSE(shown);
        EXPECT_EQ(boxes(), std::vector<std::string>{"Speak|The operating system is not capable of speaking."});
    });
}

TEST_F(SpeechWindowTest, InstalledBehindTheEditboxSlot)
{
    const DialogSlots before = dialog_slots();
    dialog_windows_install();
    EXPECT_EQ(dialog_slots().text_speak, &text_speak_slot);
    dialog_windows_uninstall();
    EXPECT_EQ(dialog_slots().text_speak, nullptr);
    dialog_slots_set(before);
}

} // namespace
} // namespace kx
