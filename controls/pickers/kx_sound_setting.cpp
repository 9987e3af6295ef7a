/*
 * Builds the sound rows, keeps their enabled states in step with the check boxes, and plays the
 * chosen file. The button, the menu command and play_path all end in play, which hands the path,
 * device index and volume to the player; without an output the default beep goes to the player
 * directly. The device list is filled on first need, tracked by devices_filled, and again whenever
 * it is opened. Settings are exchanged under names that begin with the control's settings key.
 */
#include "controls/pickers/kx_sound_setting.h"

#include "core/values/kx_serializer.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "files/paths/kx_places.h"
#include "system/sound/kx_sounds.h"
#include "window/kx_message_box.h"
#include "window/kx_window_base.h"

#include <string>

namespace kx {

namespace {

// A String may hold a null pointer, which std::u16string must not be given, so it is replaced by
// an empty literal. The byte length is halved to count UTF-16 units.
std::u16string u16(const String& w)
{
    return std::u16string(w.data_w() ? w.data_w() : u"", size_t(w.length / 2));
}

void missing_file_box(WindowBase* w, const String& path_w)
{
    std::u16string text = u"The file \"" + u16(path_w) + u"\" does not exist.";
    message_box_w(u"Play", text.c_str(), MESSAGE_BOX_ERROR, w, nullptr);
}

// The name is appended directly to the settings key: with the key "Alarm", "Volume" is stored as
// "AlarmVolume".
std::string key_of(const Control& c, const char* name)
{
    const String& k = c.settings_key_get();
    return std::string(k.data ? k.data : "", size_t(k.length)) + name;
}

} // namespace

// ===== WAV field =====

WavFileEditControl::WavFileEditControl() { filter_set("WAV Files (*.wav)", "wav"); }

bool WavFileEditControl::play()
{
    const String path = path_resolve();
    // An empty path is caught before the disk is asked, and gets the same error box as a missing
    // file.
    if (path.length == 0 || !path_exists_w(path.data_w())) {
        missing_file_box(window_nearest(), path);
        return false;
    }
    return sound_play_file_w(path.data_w());
}

bool WavFileEditControl::menu_command(int id)
{
    if (id == WAV_COMMAND_PLAY) {
        (void)play();
        // The command counts as handled even when playing failed, so the base class does not see
        // it.
        return true;
    }
    return FileEditControl::menu_command(id);
}

// ===== Sound-setting control =====

SoundSettingControl::SoundSettingControl()
{
    // The program's own path is cut down to its folder, which the file field receives and
    // play_current uses to complete relative paths.
    base_folder_w = app_file_path_w();
    if (base_folder_w.length > 0)
        path_remove_filename_w(base_folder_w);
    base_folder = picker_narrow_path(base_folder_w, 0);
    file.base_folder_set_w(base_folder_w);
    file.label.set("File:", 5);
    play_button.setup("Play", nullptr, SOUND_COMMAND_PLAY, "Play the audio file.");
    volume_check.text_set("Volume:");
    volume_check.tip_text_set("If checked, the volume of the audio is altered.  If unchecked, the device's current "
                              "volume is used.");
    volume_bar.vertical_set(false);
    volume_bar.range_set(0, SOUND_VOLUME_POSITION_MAX);
    volume_bar.line_distance = SOUND_VOLUME_LINE_STEP;
    volume_bar.page_distance = SOUND_VOLUME_PAGE_STEP;
    volume_bar.value = SOUND_VOLUME_POSITION_MAX;
    volume_bar.tip_text_set("Choose the playback volume (left=quiet, right=loud).");
    device_check.text_set("Device:");
    device_check.tip_text_set("If checked, a specific audio device may be chosen.  If unchecked, the default audio "
                              "device is used.");
    device_list.list_mode_set();
    device_list.tip_text_set("Choose the audio device on which the sound is played.");
    // The button and the check boxes keep their own width (the check boxes
    // one shared width, so the bar and the list line up); the file field,
    // the bar and the list take the rest.
    const uint32_t column = 1u << LAYOUT_GROUP_SHIFT;
    // The entry with the null control ends the list. LAYOUT_NEW_ROW marks where each of the three
    // rows begins.
    dependents_add({{&file, LAYOUT_NEW_ROW},
                    {&play_button, LAYOUT_KEEP_MIN},
                    {&volume_check, LAYOUT_NEW_ROW | LAYOUT_KEEP_MIN | column},
                    {&volume_bar, 0},
                    {&device_check, LAYOUT_NEW_ROW | LAYOUT_KEEP_MIN | column},
                    {&device_list, 0},
                    {nullptr, 0}});
    enable_states_update();
}

// The destructor's body runs before the members are destroyed, so the player still exists when it
// is stopped.
SoundSettingControl::~SoundSettingControl() { player.stop(); }

void SoundSettingControl::no_file_set(bool on)
{
    no_file = on;
    file.flag_put(CONTROL_HIDDEN, on);
    enable_states_update();
}

void SoundSettingControl::enable_states_update()
{
    const bool on = is_checked();
    file.enabled_set(on);
    // With no_file the button stays usable while the control is unchecked, so the beep can still
    // be heard.
    play_button.enabled_set(on || no_file);
    volume_check.enabled_set(on);
    device_check.enabled_set(on);
    // The bar and the list each need two checks, the control's own and their row's. Unchecking the
    // control disables them without changing the row's check box.
    volume_bar.enabled_set(on && volume_check.is_checked());
    device_list.enabled_set(on && device_check.is_checked());
}

bool SoundSettingControl::checked_set(bool checked, uint32_t flags)
{
    // The base goes first because enable_states_update reads the new checked state.
    const bool r = CheckboxControl::checked_set(checked, flags);
    enable_states_update();
    return r;
}

void SoundSettingControl::subcontrol_checked(Control* c, bool on)
{
    CheckboxControl::subcontrol_checked(c, on);
    if (c == &volume_check || c == &device_check) {
        // Checking Device fills the list once, so there are entries to choose from as soon as it
        // is enabled.
        if (c == &device_check && on && !devices_filled)
            devices_fill();
        enable_states_update();
    }
}

bool SoundSettingControl::subcontrol_clicked(Control* c)
{
    if (c == &play_button) {
        play_current(true);
        return true;
    }
    return CheckboxControl::subcontrol_clicked(c);
}

bool SoundSettingControl::menu_command(int id)
{
    if (id == SOUND_COMMAND_PLAY) {
        play_current(true);
        return true;
    }
    return CheckboxControl::menu_command(id);
}

void SoundSettingControl::combo_list_shown(ComboboxControl* c, bool open)
{
    // Each opening enumerates again, so devices added or removed since the last fill are
    // reflected.
    if (c == &device_list && open)
        devices_fill();
}

void SoundSettingControl::devices_fill()
{
    // The selection is read before the entries are cleared. It is set again only if the index
    // still fits: index 3 is not reselected when just two devices remain.
    const int selected = device_list.selected_index();
    Vector<DSDevice> devices;
    (void)ds_devices_enumerate(devices);
    device_list.entries_clear();
    for (int i = 0; i < devices.count; ++i) {
        const String& d = devices.get(i)->description;
        device_list.entry_add(std::string(d.data ? d.data : "", size_t(d.length)).c_str(), i, nullptr, 0);
    }
    // Set even when no device was found, so later calls that test the flag do not enumerate again;
    // opening the list still does.
    devices_filled = true;
    if (selected >= 0 && selected < device_list.count())
        device_list.select(selected);
}

void SoundSettingControl::device_select(const String& description)
{
    // A description can only be matched against filled entries, and settings may be loaded before
    // the list was ever opened.
    if (!devices_filled)
        devices_fill();
    // The texts are collected in list order, so the index picked from them is also the index in
    // the list.
    Vector<String> texts;
    for (int i = 0; i < device_list.count(); ++i)
    {
        const std::string& t = device_list.list.entries[size_t(i)].text;
        String item;
        item.set(t.data(), int(t.size()));
        texts.add(item);
    }
    const int index = sound_device_pick(texts, description);
    if (index >= 0)
        device_list.select(index);
    else
        device_list.selection_clear();
}

String SoundSettingControl::device_description()
{
    const int i = device_list.selected_index();
    // Without a valid selection the description is empty, and that is what gets saved.
    if (i < 0 || i >= device_list.count())
        return String();
    const std::string& t = device_list.list.entries[size_t(i)].text;
    String out;
    out.set(t.data(), int(t.size()));
    return out;
}

int SoundSettingControl::device_index()
{
    if (!device_check.is_checked())
        return -1;
    // The player needs an index into the enumerated devices, so the list must be filled even if
    // the user never opened it.
    if (!devices_filled)
        devices_fill();
    return device_list.selected_index();
}

void SoundSettingControl::play(const String& path_w, uint32_t play_flags, bool check_exists)
{
    // Without an output nothing plays and no message appears, even for a missing file.
    if (!player.output)
        return;
    // The existence test applies only while the control has a parent; otherwise the path goes to
    // the player as it is.
    if (check_exists && parent_get() && (path_w.length == 0 || !path_exists_w(path_w.data_w()))) {
        missing_file_box(window_nearest(), path_w);
        return;
    }
    player.play(path_w, play_flags, device_index(), volume_check.is_checked(), volume_bar.value);
}

void SoundSettingControl::play_path(const String& path, uint32_t play_flags)
{
    String w;
    // An empty path skips the conversion and reaches play as an empty wide string; a path that
    // cannot be converted ends the call silently.
    if (path.length > 0 && !path_to_wide(path, w, 0))
        return;
    play(w, play_flags, false);
}

void SoundSettingControl::play_current(bool check_exists)
{
    if (no_file) {
        // The system's default beep: its file on the chosen device, or
        // without an output the framework's ".Default" sound.
        if (!player.output)
            player.play_current(String(), true, -1, false, 0);
        else
            play(default_beep_file(), 0, check_exists);
        return;
    }
    // The text is trimmed before it is made absolute, so " ding.wav" is looked up as "ding.wav" in
    // the program's folder. An empty field stays empty, and play can then report it as missing.
    String path = picker_trim_w(file.text_wide_get());
    if (path.length > 0)
        (void)path_make_absolute_w(path, base_folder_w);
    play(path, 0, check_exists);
}

bool SoundSettingControl::value_exchange(Serializer& s)
{
    const bool r = CheckboxControl::value_exchange(s);
    // Without a settings key the names would be bare, such as "File", and shared by every such
    // control, so nothing beyond the base's value is exchanged.
    if (settings_key_get().length == 0)
        return r;
    if (!no_file) {
        // The variable starts with the field's present text: saving writes it, and loading
        // replaces the field only when the exchange succeeds.
        String f = file.text_wide_get();
        if (s.exchange_wide_string(key_of(*this, "File").c_str(), f) && !s.saving)
            file.text_set_w(f.data_w() ? f.data_w() : u"");
    }
    int volume = volume_bar.value;
    // A stored volume outside the bar's range is clamped: 1500 becomes 1000 on a bar of 0 to 1000.
    if (s.exchange_int(key_of(*this, "Volume").c_str(), volume) && !s.saving)
        (void)volume_bar.value_set(volume_bar.value_clamp(volume), false);
    // The device is stored by its description, because an index could mean another device after
    // the next enumeration.
    String device = device_description();
    if (s.exchange_string(key_of(*this, "Device").c_str(), device) && !s.saving)
        device_select(device);
    return r;
}

bool SoundSettingControl::state_exchange(Serializer& s)
{
    const bool r = CheckboxControl::state_exchange(s);
    if (settings_key_get().length == 0)
        return r;
    if (!no_file) {
        String f = file.text_wide_get();
        if (s.exchange_wide_string(key_of(*this, "File").c_str(), f) && !s.saving)
            file.text_set_w(f.data_w() ? f.data_w() : u"");
    }
    // Unlike value_exchange, the state also carries the check boxes of the Volume and Device rows.
    bool volume_used = volume_check.is_checked();
    if (s.exchange_bool(key_of(*this, "VolumeUsed").c_str(), volume_used) && !s.saving)
        volume_check.checked_set(volume_used, CHECKED_SET_QUIET);
    int volume = volume_bar.value;
    if (s.exchange_int(key_of(*this, "Volume").c_str(), volume) && !s.saving)
        (void)volume_bar.value_set(volume_bar.value_clamp(volume), false);
    bool device_used = device_check.is_checked();
    if (s.exchange_bool(key_of(*this, "DeviceUsed").c_str(), device_used) && !s.saving)
        device_check.checked_set(device_used, CHECKED_SET_QUIET);
    String device = device_description();
    if (s.exchange_string(key_of(*this, "Device").c_str(), device) && !s.saving)
        device_select(device);
    // Runs after both check boxes have their loaded states, which decide whether the bar and the
    // list are enabled.
    enable_states_update();
    return r;
}

} // namespace kx
