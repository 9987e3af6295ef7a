#pragma once
// ClientComposeWindow: the compose window the client opens for every
// compose. To the general ComposeWindow it adds what only the e-mail client
// needs, each through one of the window's hooks:
// - "Add Group" buttons on the To, CC and BCC fields, which append the
//   addresses of the address book's groups the user checks;
// - the Send Immediately and Encrypt Message boxes on the Options item;
// - the contacts' addresses in the drop-down lists of the recipient fields;
// - with the setting "TrustedAutoAdd", the recipients added to the trusted
//   senders when a message is sent;
// - its settings kept in record 4 of client.dat;
// - Insert variable and Insert function (11009, 16451) with the mass
//   mailing's variables and the compose functions, and Load Default
//   (11154), which puts back the stock Mass Mail template (template mode).
//
// Add Groups compares addresses, not texts: an address already in the
// field (by its bare address, ASCII case ignored) is not added again, and
// an address that merely contains another one as text ("jimbob@x.com"
// holds "bob@x.com") does not hide it.
//
// GUI thread only.

#include "client/compose/compose_window.h"
#include "files/store/kx_globfile.h"

#include <cstdint>
#include <string>

namespace ostrel {

class AddressBook;
class SettingValue;

// The commands of the Add Group buttons.
enum : int32_t {
    COMPOSE_COMMAND_ADD_GROUP_TO = 16507,
    COMPOSE_COMMAND_ADD_GROUP_CC = 16508,
    COMPOSE_COMMAND_ADD_GROUP_BCC = 16509,
};

// client.dat's record of the client's compose window.
inline constexpr int CLIENT_COMPOSE_RECORD = 4;

// A picture on the clipboard pasted into the HTML editor: saved as a JPEG
// of quality 100 under a unique name in folder_w (made when missing) and
// inserted as a picture; false (the editor pastes as usual) when the
// clipboard holds none or it could not be saved.
bool compose_picture_paste(BrowserHost& host, const kx::String& folder_w);

class ClientComposeWindow : public ComposeWindow {
public:
    ClientComposeWindow();
    ~ClientComposeWindow() override;

    // ===== Data =====
    kx::GlobFile state_file;
    kx::CheckboxControl send_immediately;
    kx::CheckboxControl encrypt_message;
    // The Send Immediately box is laid out (Recompose and mass mail have
    // none); set before the window is made.
    uint8_t offers_send_immediately = 0;
    // True only while the constructor runs.
    uint8_t constructing = 0;

    // ===== Add Groups =====
    // Offers the address book's groups for the field (COMPOSE_COMMAND_ADD_
    // GROUP_*) and appends the checked groups' addresses; false when
    // nothing was added (no group, cancelled, every address present).
    bool add_groups(int32_t command);

    // ===== Hooks =====
    void command(int32_t id) override;
    void buttons_made() override;
    void settings_loaded() override;
    void options_add(kx::ControlPositions& list) override;
    void settings_commit() override;
    kx::Serializer* settings_serializer(bool save) override;
    void send_notify(const kx::String& to_header) override;
    // The compose functions' chooser (71) and the mass mailing's variables
    // (template 6).
    void insert_function(kx::Control* control) override;
    void insert_variable(kx::Control* control) override;

private:
    bool state_saving = false;
    bool state_open = false;
};

// The address book the window reads (client_dat().address_book; null:
// none).
AddressBook* client_compose_address_book();

// The check list Add Groups shows: groups holds the group names (UTF-16);
// on OK it keeps only the checked ones. False when cancelled. Tests put a
// stand-in; null puts the check-list window back. Answers the one it
// replaces.
using ClientComposeGroupsChoose = bool (*)(kx::WindowBase* owner, const char* prompt, kx::Vector<kx::String>& groups);
ClientComposeGroupsChoose client_compose_groups_choose_set(ClientComposeGroupsChoose choose);

// Appends each recipient text to the field text (UTF-16) unless its
// address is already there: the text loses its trailing blanks, commas and
// semicolons and gets ", " and the recipient. Answers how many were added.
int recipients_append(std::u16string& field, const kx::Vector<kx::String>& recipients_w);

// ===== The values every compose window shares =====
// Three process-wide values, saved with the client's global settings at
// the head of record 3 of client.dat, in this order: the attachment text
// editor's position ("EditAttachmentWindowPos", text), whether that editor
// uses a fixed-pitch font ("EditAttachmentFixed", boolean, on at start) and
// the image format last chosen for a pasted picture ("PasteImageFormat",
// integer: 0 BMP, 1 GIF, 2 PNG, 3 JPG; 0 at start). A stored value of
// another kind is passed over and the value kept.
enum : int {
    COMPOSE_SETTING_EDIT_ATTACHMENT_POSITION = 0,
    COMPOSE_SETTING_EDIT_ATTACHMENT_FIXED = 1,
    COMPOSE_SETTING_PASTE_IMAGE_FORMAT = 2,
    COMPOSE_SETTING_COUNT = 3,
};
// The value at index i (COMPOSE_SETTING_*; outside the range, the nearest).
SettingValue& compose_setting(int i);
// Loads or saves the three values with s; false when a save fails.
bool compose_settings_exchange(kx::Serializer& s);

// Told once the client's compose window is filled and before it runs (the
// display cases and tests act on it there). Answers the one it replaces.
using ClientComposeOpened = void (*)(ClientComposeWindow& window);
ClientComposeOpened client_compose_opened_set(ClientComposeOpened hook);
void client_compose_opened_tell(ClientComposeWindow& window);

} // namespace ostrel
