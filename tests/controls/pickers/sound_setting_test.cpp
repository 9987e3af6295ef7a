// The sound-setting control: the enabling rules, the volume the buffer
// gets, the device list as the platform enumerates it and the nearest
// stored description, the buffer reused for the same file, looping until
// stopped, the stored values, and the WAV field's own play command. Sounds
// play on ALSA's null device, or on the silent one where a case reads what
// was played.

#include "tests/controls/pickers/picker_world.h"
#include "tests/platform/sound/sound_fixtures.h"

#include "controls/pickers/kx_sound_setting.h"
#include "platform/sound/pf_dsound.h"
#include "platform/sound/pf_sound.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

using namespace picker_world;

// These tests run the sound-setting control against a real SoundOutput on a test device and read
// the results from the player's buffer, the output and the check boxes. The fixture writes a small
// WAV file and creates the output; a test passes that output to its control before playing, and
// play_current or play_path then loads the buffer that volume_of and the status checks look at.
// The default device and the silent device's timing are process-wide settings, so TearDown puts
// them back for later tests.
class SoundSettingTest : public PickerTest {
public:
    void SetUp() override
    {
        PickerTest::SetUp();
        pf_sound_default_device_set("silent");
        pf_sound_silent_real_time_set(false);
        wav = dir + "/tone.wav";
        const std::vector<uint8_t> bytes = simple_wave_bytes(800);
        std::ofstream(wav, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // A failed assertion in SetUp makes the test body be skipped, so the tests can count on a
        // working output.
        ASSERT_EQ(output.create_with_level(1, PF_DSSCL_PRIORITY), PF_S_OK);
    }
    void TearDown() override
    {
        pf_sound_default_device_set(nullptr);
        pf_sound_silent_real_time_set(true);
        PickerTest::TearDown();
    }
    static std::vector<uint8_t> simple_wave_bytes(uint32_t data_bytes)
    {
        using namespace sound_fixtures;
        return simple_wave(data_bytes);
    }
    void put_sound(SoundSettingControl& s)
    {
        s.parent_set(&cw);
        s.relayout(0);
        s.rect_set(Rect(10, 10, 400, 200));
        s.shown_set(true);
        // Layout runs last, once the parent, rectangle and visibility it works from are in place.
        s.layout();
    }
    static int32_t volume_of(SoundSettingControl& s)
    {
        // The start value 1 matches none of the expected volumes, which are zero or below, so a
        // read that leaves it untouched cannot pass. A buffer must already be loaded, since the
        // pointer is used unchecked.
        int32_t v = 1;
        EXPECT_EQ(s.player.buffer.buffer->volume_get(&v), PF_S_OK);
        return v;
    }
    std::string wav;
    SoundOutput output;
};

TEST_F(SoundSettingTest, TheRowsAreEnabledByTheControlAndTheirCheckBoxes)
{
    SoundSettingControl s;
    put_sound(s);
    struct Case {
        bool on, volume, device;
        bool file, bar, list;
    };
    // The file row follows the control's own check box; the bar and the list need that box and
    // their own. In the first case both inner boxes are ticked, yet everything is disabled because
    // the control is off.
    const Case cases[] = {
        {false, true, true, false, false, false},
        {true, false, false, true, false, false},
        {true, true, false, true, true, false},
        {true, false, true, true, false, true},
    };
    for (const Case& c : cases) {
        s.volume_check.checked_set(c.volume, 0);
        s.device_check.checked_set(c.device, 0);
        s.checked_set(c.on, 0);
        EXPECT_EQ(!s.file.flag_test(CONTROL_DISABLED), c.file);
        EXPECT_EQ(!s.volume_check.flag_test(CONTROL_DISABLED), c.on);
        EXPECT_EQ(!s.device_check.flag_test(CONTROL_DISABLED), c.on);
        EXPECT_EQ(!s.volume_bar.flag_test(CONTROL_DISABLED), c.bar);
        EXPECT_EQ(!s.device_list.flag_test(CONTROL_DISABLED), c.list);
    }
}

TEST_F(SoundSettingTest, TheVolumePositionSetsTheBufferVolumeAndTheSameFileReusesItsBuffer)
{
    SoundSettingControl s;
    put_sound(s);
    s.output_set(&output);
    s.checked_set(true, 0);
    s.file.text_set(wav.c_str());
    s.volume_check.checked_set(true, 0);
    struct Case {
        int position;
        int32_t volume;
    };
    // The volume is five times the position's distance below 1000: 500 gives (500 - 1000) * 5 =
    // -2500. DirectSound counts in hundredths of a decibel, so position 0 is 50 dB down.
    const Case cases[] = {{500, -2500}, {0, -5000}, {1000, 0}};
    PfDirectSoundBuffer8* first = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        (void)s.volume_bar.value_set(c.position, false);
        s.play_current(true);
        ASSERT_NE(s.player.buffer.buffer, nullptr);
        // The first pass remembers the buffer, and later passes must find the same pointer
        // although the volume changed.
        if (!first)
            first = s.player.buffer.buffer;
        EXPECT_EQ(s.player.buffer.buffer, first) << "the same file keeps its buffer";
        EXPECT_EQ(volume_of(s), c.volume);
    }
    // Position 0 would give -5000 if it were still used, so reading 0 shows that the unticked box
    // makes the bar irrelevant.
    s.volume_check.checked_set(false, 0);
    (void)s.volume_bar.value_set(0, false);
    s.play_current(true);
    EXPECT_EQ(volume_of(s), 0) << "unchecked: the device's own volume";
}

TEST_F(SoundSettingTest, AMissingFileIsToldAndNothingPlays)
{
    SoundSettingControl s;
    put_sound(s);
    s.output_set(&output);
    s.file.text_set((dir + "/gone.wav").c_str());
    s.play_current(true);
    EXPECT_EQ(s.player.buffer.buffer, nullptr);
    EXPECT_EQ(combo_world::g_boxes.size(), 1u);
    // The template language's path plays without the check, silently.
    combo_world::g_boxes.clear();
    String narrow;
    // The 9 is the length of "/gone.wav", added to that of the folder.
    narrow.set((dir + "/gone.wav").c_str(), int(dir.size() + 9));
    s.play_path(narrow, 0);
    EXPECT_TRUE(combo_world::g_boxes.empty());
}

TEST_F(SoundSettingTest, SoundLoopPlaysUntilSoundStop)
{
    SoundSettingControl s;
    // The control is never placed in a window here: play_path needs only the output and a path.
    s.output_set(&output);
    String narrow;
    narrow.set(wav.data(), int(wav.size()));
    s.play_path(narrow, PF_DSBPLAY_LOOPING);
    ASSERT_NE(s.player.buffer.buffer, nullptr);
    uint32_t status = 0;
    ASSERT_EQ(s.player.buffer.buffer->status_get(&status), PF_S_OK);
    // Other status bits, such as the one for playing, may be set too, so the looping bit is masked
    // out. After stop the whole word must be zero.
    EXPECT_EQ(status & PF_DSBSTATUS_LOOPING, PF_DSBSTATUS_LOOPING);
    s.stop();
    ASSERT_EQ(s.player.buffer.buffer->status_get(&status), PF_S_OK);
    EXPECT_EQ(status, 0u);
}

TEST_F(SoundSettingTest, TheDeviceListIsTheEnumerationAndAChangedDeviceLoadsAgain)
{
    Vector<DSDevice> devices;
    ASSERT_EQ(ds_devices_enumerate(devices), PF_S_OK);
    // With no devices the comparison loop below would pass without checking anything.
    ASSERT_GT(devices.count, 0);
    SoundSettingControl s;
    put_sound(s);
    s.output_set(&output);
    s.checked_set(true, 0);
    EXPECT_FALSE(s.devices_filled) << "filled when first needed";
    s.device_check.checked_set(true, 0);
    s.devices_fill();
    ASSERT_EQ(s.device_list.count(), devices.count);
    for (int i = 0; i < devices.count; ++i) {
        const String& d = devices.get(i)->description;
        EXPECT_EQ(s.device_list.list.entries[size_t(i)].text, std::string(d.data, size_t(d.length)));
    }
    s.file.text_set(wav.c_str());
    // The first play leaves the device box unticked, so a device is already open when the list's
    // choice takes over.
    s.device_check.checked_set(false, 0);
    s.play_current(true);
    PfDirectSound8* before = output.device;
    ASSERT_NE(before, nullptr);
    s.device_check.checked_set(true, 0);
    s.device_list.select(0);
    s.play_current(true);
    EXPECT_EQ(output.device_index, 0);
    // The buffer belongs to the device it was created on, so after the switch it must have been
    // loaded again, even though the file is the same.
    EXPECT_EQ(s.player.buffer.device, output.device) << "loaded again on the new device";
}

TEST_F(SoundSettingTest, AStoredDescriptionSelectsTheNearestDevice)
{
    SoundSettingControl s;
    // The list is marked as filled so that the two made-up entries serve as the devices, whatever
    // the machine has.
    s.devices_filled = true;
    s.device_list.entry_add("Headphones (USB Audio)", 0, nullptr, 0);
    s.device_list.entry_add("Speakers (3- Realtek High Definition Audio)", 1, nullptr, 0);
    struct Case {
        const char* stored;
        int expected;
    };
    const Case cases[] = {
        {"Headphones (USB Audio)", 0},
        {"Speakers (Realtek High Definition Audio)", 1}, // gained a digit and a hyphen
        {"", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        String v;
        v.set(c.stored, int(std::strlen(c.stored)));
        s.device_select(v);
        EXPECT_EQ(s.device_list.selected_index(), c.expected);
    }
}

TEST_F(SoundSettingTest, TheStateKeepsEveryRowUnderTheControlsKey)
{
    // The store outlives the first control, so what the second one loads can only come from the
    // stored values.
    combo_world::MemorySerializer store;
    {
        SoundSettingControl s;
        s.settings_key_set("Notify");
        s.file.text_set(wav.c_str());
        s.volume_check.checked_set(true, 0);
        (void)s.volume_bar.value_set(250, false);
        store.saving = 1;
        s.state_exchange(store);
    }
    // Each stored name is the settings key followed by the row's own name, which lets several
    // controls share one store.
    for (const char* name : {"NotifyFile", "NotifyVolumeUsed", "NotifyVolume", "NotifyDeviceUsed", "NotifyDevice"})
        EXPECT_EQ(store.values.count(name), 1u) << name;
    SoundSettingControl t;
    t.settings_key_set("Notify");
    // The same exchange call works both ways: saving at 1 writes the rows, and at 0 reads them
    // back.
    store.saving = 0;
    t.state_exchange(store);
    EXPECT_EQ(text_u8(t.file), wav);
    EXPECT_TRUE(t.volume_check.is_checked());
    EXPECT_EQ(t.volume_bar.value, 250);
    SoundSettingControl beep;
    beep.no_file_set(true);
    beep.settings_key_set("Beep");
    combo_world::MemorySerializer values;
    values.saving = 1;
    beep.value_exchange(values);
    EXPECT_EQ(values.values.count("BeepFile"), 0u) << "no File in no-file mode";
    EXPECT_EQ(values.values.count("BeepVolume"), 1u);
    EXPECT_EQ(values.values.count("BeepDevice"), 1u);
}

TEST_F(SoundSettingTest, ASoxWaveFilePlaysOnTheNullDevice)
{
    if (!sound_fixtures::sox_present())
        GTEST_SKIP() << "sox is not installed";
    pf_sound_default_device_set("null");
    const std::string tone = sound_fixtures::sox_tone(dir, "tone sox.wav", "-b 16 -c 1");
    SoundSettingControl s;
    put_sound(s);
    s.output_set(&output);
    s.file.text_set(tone.c_str());
    s.play_current(true);
    ASSERT_NE(s.player.buffer.buffer, nullptr);
    // The loaded size is compared with the data size soxi gives for the file, so header bytes
    // counted as sound would show up.
    EXPECT_EQ(s.player.buffer.data_size, int(sound_fixtures::soxi_data_bytes(tone)));
    EXPECT_TRUE(combo_world::g_boxes.empty());
}

TEST_F(SoundSettingTest, TheWavFieldPlaysThroughTheSystemPlayerAndTellsAMissingFile)
{
    WavFileEditControl w;
    put_combo(w);
    // The explicit length of 24 keeps the embedded nulls: 17 characters and a null, then 5 and a
    // null. Without it the string would end at the first null.
    EXPECT_EQ(utf8(w.browse_filter()), std::string("WAV Files (*.wav)\0*.wav\0", 24));
    EXPECT_EQ(std::string(w.default_ext.data, size_t(w.default_ext.length)), "wav");
    w.text_set((dir + "/gone.wav").c_str());
    EXPECT_FALSE(w.play());
    // The box about the missing file is dropped before the same field is tried with a file that
    // exists.
    combo_world::g_boxes.clear();
    w.text_set(wav.c_str());
    EXPECT_TRUE(w.play());
}

} // namespace
} // namespace kx
