#pragma once
// ClientSettings: the e-mail client's one global settings object.
//
// Each setting is the value of a control on the settings pages: reading a
// setting reads that control, saving lets each control write its value
// under its key with its companion entries (key + "_FS", "WordBreak",
// "FixedPitch", "AutoComplete"; a sound picker's "File", "VolumeUsed",
// "Volume", "DeviceUsed", "Device"). The controls are built elsewhere; until
// they are, each setting is held by a SettingValue with the control's key,
// kind, default and companion entries, so that what a file stores comes
// back out unchanged and the readers already ask the final questions
// (checked, chosen id, text, number).
//
// Record 3 of client.dat holds, in this order: the compose window's three
// process-wide values (compose_settings_exchange, which the compose window
// keeps: client/compose/client_compose_window.h), "Version", keys 2 to 122
// in table order, then the entries of the parts whose exchange is their own
// (the folder viewer's search box, the contact pane), which the caller keeps
// as it read them.
//
// Threads: only the GUI thread builds, loads and saves. Workers read single
// values; the trusted-address and curse lists are handed to them as copies
// taken under the settings lock.

#include "client/message_dates.h"
#include "client/store/email_summary.h" // MESSAGE_COLOUR_COUNT
#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"
#include "core/threads/kx_thread_lock.h"
#include "core/values/kx_var.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kx {
class Serializer;
class SpamFilter;
class TreeControlBranch;
} // namespace kx

namespace ostrel {

class SettingsPane;

// What a setting's control stores.
enum class SettingKind : uint8_t {
    flag,   // check box: a boolean
    choice, // drop-down list: the chosen entry's id (32-bit integer)
    text,   // editbox, combo box, font list, file picker: UTF-8 text
    colour, // colour edit: 0x00BBGGRR
    sound,  // sound picker: a boolean plus its sound entries
};

// Companion entries a setting writes after its value.
inline constexpr uint8_t SETTING_FONT_STEP = 1; // heads its row: key + "_FS"
inline constexpr uint8_t SETTING_MULTILINE = 2; // multi-line editbox: key + "WordBreak", "FixedPitch"
inline constexpr uint8_t SETTING_HISTORY = 4;   // remembering combo box: key + "AutoComplete"

// One setting's value, held until its control exists.
class SettingValue {
public:
    struct Companion {
        const char* suffix = nullptr;
        kx::Var value;
    };

    const char* key = nullptr;
    SettingKind kind = SettingKind::text;
    kx::Var default_value;
    kx::Var value;
    kx::Vector<Companion, false> companions;
    bool enabled = true;

    SettingValue() = default;
    SettingValue(const char* key, SettingKind kind, const kx::Var& default_value, uint8_t companion_flags);

    // Loads or saves the value, then its companions. Loading takes a stored
    // value only of the setting's kind (any other is skipped: the setting
    // keeps its value); a companion found is kept as it was stored. Saving:
    // false when a write fails.
    bool exchange(kx::Serializer& s);

    bool checked() const;
    int32_t number() const;       // a choice's id or a colour; a text's leading number (0 without one)
    kx::String text() const;      // UTF-8
    kx::String text_wide() const; // UTF-16
    void checked_set(bool on);
    void number_set(int32_t n);
    void text_set(const kx::String& utf8);
    bool is_default() const;
    void default_restore() { value = default_value; }
    // The names this setting writes: its key and its companions' keys.
    void names_add(kx::Vector<kx::String, false>& names) const;
};

// The message colour table: the colour list of "DequarantinedColor" and the
// colour a message is given, by index.
inline constexpr uint32_t MESSAGE_COLOUR_NONE = 0xFFFFFFFFu;
struct MessageColour {
    const char* name;
    uint32_t colour; // 0x00BBGGRR; MESSAGE_COLOUR_NONE for "Default"
};
extern const MessageColour MESSAGE_COLOURS[MESSAGE_COLOUR_COUNT];
// The colour of an index; an index outside the table has none.
uint32_t message_colour(int index);

// The built-in values.
extern const char* const RESTRICTED_ATTACHMENTS_DEFAULT;
extern const char* const SCRIPT_TEST_DEFAULT; // the sample message of the script tester
inline constexpr const char* CLIENT_SETTINGS_VERSION = "21.0";
inline constexpr int REPLIED_HUE_DEFAULT = 43;

class ClientSettings {
public:
    void* owner = nullptr; // the main window, parent of message boxes

    // Compiled from "FormatDate", "FormatDateRecent", "FormatTime".
    MessageDateFormats formats;
    int32_t replied_hue = REPLIED_HUE_DEFAULT;
    // The next scorer configuration reads these lists again.
    bool trusted_changed = false;
    bool curses_changed = false;
    // Link balloons of the message view, from "HyperlinkPopup".
    bool hyperlink_popup = true;
    // Where the arrival sound's file dialog starts: the program's "Audio"
    // folder with the pattern "*.WAV" (set on load when there is none).
    kx::String sound_browse_location;
    // The "Default mailbox:" list: the mailboxes' names.
    kx::Vector<kx::String, false> default_mailbox_entries;
    // Guards the trusted-address list while it is appended to and copied.
    kx::CriticalSection lock;

    ClientSettings();
    ClientSettings(const ClientSettings&) = delete;
    ClientSettings& operator=(const ClientSettings&) = delete;

    // Gives every setting its default and entries; once, before the first
    // load.
    void controls_build(void* owner_window);
    // Loads or saves keys "Version" to "ScriptTest" (the direction is the
    // serializer's). On load, version receives the stored text. False when
    // a save could not write everything.
    bool exchange(kx::Serializer& s, kx::String& version);
    // Recompiles the three date and time formats; true when one of them or
    // a flag word changed.
    bool formats_update();
    // The hue the "Replied" icon is wanted in: that of "RepliedColor" when
    // "RepliedColorUsed" is on, else 43.
    int replied_hue_wanted() const;
    // Stores the wanted hue; true when it differs from the one the icon
    // has (the icon is then tinted again by its owner).
    bool replied_icon_update();
    void enable_states_update();
    // Refills the "Default mailbox:" list from the client's mailboxes,
    // keeping the chosen text.
    void default_mailbox_list_refresh();

    // The setting of a key; null for a key that is not one.
    SettingValue* find(const char* key);
    const SettingValue* find(const char* key) const;
    // Readers by key; a key that is not a setting reads false, 0, empty.
    bool checked(const char* key) const;
    int32_t number(const char* key) const;
    kx::String text(const char* key) const;

    // A log file setting ("InboxLog", "OutboxLog") as a path: a relative
    // name is taken from the client's data folder.
    kx::String log_file_path(const char* key) const;

    // Copies of the lists workers use, taken under the lock.
    kx::String trusted_addresses_copy();
    kx::String curses_copy();

    // Every name the exchange writes (for keeping the record's other
    // entries as they were).
    void names_add(kx::Vector<kx::String, false>& names) const;

    // --- The spam lists (client/spam_lists.cpp) ---
    // Appends the address found in text, lower-cased, to the trusted
    // addresses, keeping the list's changed mark; nothing when text holds
    // no address.
    void trusted_address_add(const kx::String& text);
    // Appends the domain to the trusted domains; false when it already
    // counts as trusted.
    bool trusted_domain_add(const char* domain);
    // True (the domain may not be banned) for an empty name, a name not
    // beginning with a domain character, one without a dot, a short
    // two-label name (first label under 4, last under 3 characters), and a
    // name equal to a listed domain or ending with "." and one.
    bool domain_is_trusted(const char* domain);
    // Removes every candidate domain_is_trusted is true for; false.
    bool trusted_domains_remove(std::vector<std::string>& domains);
    // When the trusted addresses are marked changed: the mark cleared and
    // the scorer's trusted set rebuilt from the list, under the lock.
    void trusted_set_refresh(kx::SpamFilter& scorer);

    // --- The panes of the "Curses" and "Trusted" branches
    // (client/settings_panes.cpp): rows of fields bound to the lists and
    // their settings; the branch gets the pane's icon. ---
    void curses_pane_build(SettingsPane& pane, kx::TreeControlBranch* branch);
    void trusted_pane_build(SettingsPane& pane, kx::TreeControlBranch* branch);
    // The "Settings" branch's drawer with its six folders, the "Spam"
    // branch's scorer settings, the "Incoming Script" branch's script and
    // its "Test" branch's test message (client/settings_pages.cpp).
    void settings_pane_build(SettingsPane& pane, kx::TreeControlBranch* branch);
    void spam_pane_build(SettingsPane& pane, kx::TreeControlBranch* branch);
    void script_pane_build(SettingsPane& pane, kx::TreeControlBranch* branch);
    void script_test_pane_build(SettingsPane& pane, kx::TreeControlBranch* branch);
    // The "Clauses" branch's table of spam clauses (client/settings_pages.cpp).
    void clauses_pane_build(SettingsPane& pane, kx::TreeControlBranch* branch);

    // The settings of keys 2 to 122, in table order.
    kx::Vector<SettingValue, false> settings;
};

} // namespace ostrel
