#pragma once
// The sound-setting control and its WAV field.
//
// SoundSettingControl is a check box whose text its owner sets; it holds
// three rows: File (a WAV field with "Play"), Volume (a check box and a
// scroll bar of 0 to 1000) and Device (a check box and a drop-down list of
// the output devices). It remembers the user's choice and plays with it
// through its player (system/sound/kx_direct_sound.h) on the SoundOutput
// its owner sets. The template language's sound built-ins reach it:
// sound_play calls play_path with play flags 0, sound_loop with 1
// (looping), and sound_stop calls stop.
//
// WavFileEditControl is the file field for WAV files; its own play command
// plays the file through the system's sound player.
//
// GUI thread only.

#include "controls/kx_button.h"
#include "controls/kx_check_box.h"
#include "controls/kx_scrollbar.h"
#include "controls/pickers/kx_file_edit.h"
#include "system/sound/kx_direct_sound.h"

#include <cstdint>

namespace kx {

constexpr int32_t SOUND_COMMAND_PLAY = 11074;
constexpr int32_t WAV_COMMAND_PLAY = 11093;

class WavFileEditControl : public FileEditControl {
public:
    WavFileEditControl();
    WavFileEditControl(const WavFileEditControl& other) = default;

    // Plays the resolved path through the system's sound player; a missing
    // file gives an error box. True when it was handed to the player.
    bool play();
    bool menu_command(int id) override;
};

class SoundSettingControl : public CheckboxControl, public ComboboxOwnerHooks {
public:
    SoundSettingControl();
    SoundSettingControl(const SoundSettingControl&) = delete;
    SoundSettingControl& operator=(const SoundSettingControl&) = delete;
    ~SoundSettingControl() override;

    // ===== Members =====
    SoundSettingPlayer player;    // the buffer, the output and the loaded path
    String base_folder_w;         // the program's folder
    String base_folder;           // 8-bit
    bool no_file = false;         // the control stands for the system's default beep
    WavFileEditControl file;
    ButtonControl play_button;
    CheckboxControl volume_check;
    ScrollbarControl volume_bar;
    CheckboxControl device_check;
    ComboboxControl device_list;
    bool devices_filled = false;

    // ===== Setup =====
    void output_set(SoundOutput* output) { player.output = output; }
    void no_file_set(bool on);

    // ===== Playing =====
    // Plays the UTF-16 path with the play flags (0, or 1 looping); with
    // check_exists a missing file, in a window, gives an error box.
    void play(const String& path_w, uint32_t play_flags, bool check_exists);
    // The template language's sound_play (flags 0) and sound_loop (1): an
    // 8-bit path ('|' marks UTF-8), without the existence check.
    void play_path(const String& path, uint32_t play_flags);
    // The "Play" button and the notification sound.
    void play_current(bool check_exists);
    // The template language's sound_stop.
    void stop() { player.stop(); }

    // ===== Rows =====
    // The selected device when Device is checked, else -1 (the default).
    int device_index();
    int volume_position() const { return volume_bar.value; }
    // Fills the device list from the enumeration, keeping the selection.
    void devices_fill();
    // Selects the device of that description, else the nearest one.
    void device_select(const String& description);
    String device_description();
    void enable_states_update();

    // ===== Overrides =====
    bool checked_set(bool checked, uint32_t flags) override;
    using CheckboxControl::checked_set;
    void subcontrol_checked(Control* c, bool on) override;
    bool subcontrol_clicked(Control* c) override;
    void combo_list_shown(ComboboxControl* c, bool open) override;
    bool value_exchange(Serializer& s) override;
    bool state_exchange(Serializer& s) override;
    bool menu_command(int id) override;
};

} // namespace kx
