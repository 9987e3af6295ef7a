#pragma once
// The send preview window of a mass mailing: one entry per merged message
// (its first delivery recipient), the selected message in four folders
// (plain text, HTML, headers, raw MIME) where its texts may be edited, and
// the commands that send, test-send, verify, discard or inspect messages.
// Edits are written back into the messages themselves before any command
// acts on them and before another message is shown, so that what is sent
// is what the user saw. The window answers 2 (send the messages) or 0
// (stop).
//
// The messages come through PreviewMessages: the mailing's list of
// prepared messages and what the mailing does with them. The raw MIME view
// is read-only: it is built from the other fields and never read back.
//
// Its state (position, splitter, the editors' settings, "DiscardOnSend",
// "ConfirmDiscard") is kept in "Preview.dat", written under a temporary
// name and then put in place; a damaged or missing file leaves the
// defaults.
//
// GUI thread only.

#include "controls/edit/kx_editbox.h"
#include "controls/kx_button.h"
#include "controls/pages/kx_bar_drawer.h"
#include "controls/kx_group_box.h"
#include "controls/kx_splitter.h"
#include "controls/kx_static.h"
#include "controls/kx_text_control.h"
#include "controls/list/kx_listbox.h"
#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"
#include "files/io/kx_file_cache.h"
#include "window/kx_menu.h"
#include "window/kx_window_base.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kx {
class Email;
class Serializer;
} // namespace kx

namespace ostrel {

class RoveVavaorPane;

// The prepared messages of a mailing and its operations on them.
class PreviewMessages {
public:
    virtual ~PreviewMessages() = default;
    virtual int count() const = 0;
    virtual kx::Email* at(int index) = 0;
    // The message leaves the mailing.
    virtual void remove(int index) = 0;
    // Sends the message now, alone (preview mode off, one worker, the
    // mailing's reports as for a whole run); answers the count of messages
    // sent.
    virtual int send_one(int index) = 0;
    // The mailing's test send of every message, one address each in turn.
    virtual void test_send_all(const std::vector<std::string>& addresses) = 0;
    virtual bool test_mode() const = 0;
    virtual void test_mode_set(bool on) = 0;
    // The mailing's own test addresses (not empty: a test mailing).
    virtual std::vector<std::string>& test_addresses() = 0;
    // The mailing will not send this message again.
    virtual void sent_alone_mark(int index) = 0;
    virtual void log_write(const char* text) = 0;
    // The mailing's log file.
    virtual std::string log_path() const = 0;
};

// Command ids of the window.
inline constexpr int32_t PREVIEW_COMMAND_DISCARD = 1001;
inline constexpr int32_t PREVIEW_COMMAND_SEND_ALL = 1002;
inline constexpr int32_t PREVIEW_COMMAND_TEST_SEND = 1003;
inline constexpr int32_t PREVIEW_COMMAND_TEST_SEND_ALL = 1004;
inline constexpr int32_t PREVIEW_COMMAND_VERIFY = 1005;
inline constexpr int32_t PREVIEW_COMMAND_SEND_ONE = 1006;
inline constexpr int32_t PREVIEW_COMMAND_VIEW_LOG = 1007;
inline constexpr int32_t PREVIEW_COMMAND_INFO = 1008;
inline constexpr int32_t PREVIEW_COMMAND_SPLITTER = 1010;
inline constexpr int32_t PREVIEW_COMMAND_HELP = 11377;
inline constexpr int32_t PREVIEW_COMMAND_CANCEL = 17000;
inline constexpr int32_t PREVIEW_RESULT_SEND = 2;
inline constexpr const char* PREVIEW_SETTINGS_FILE = "Preview.dat";
inline constexpr const char* PREVIEW_HELP_TOPIC = "send preview";

// The window's saved options.
struct PreviewOptions {
    uint8_t discard_on_send = 0;
    uint8_t display_before_sending = 1;
    uint8_t confirm_discard = 1;
};

class SendPreviewWindow : public kx::WindowBase, public kx::ListboxWindowHooks {
public:
    SendPreviewWindow();
    ~SendPreviewWindow() override;
    SendPreviewWindow(const SendPreviewWindow&) = delete;
    SendPreviewWindow& operator=(const SendPreviewWindow&) = delete;

    // ===== Members =====
    std::string settings_path; // "Preview.dat"; empty: nothing saved
    PreviewMessages* messages = nullptr;
    int text_folder = -1, html_folder = -1, headers_folder = -1, mime_folder = -1;
    bool html_loaded = false;
    bool first_show = true;
    bool showing = false;
    PreviewOptions options;
    kx::MenuBar menus;
    kx::Listbox recipients;
    kx::SplitterControl splitter;
    kx::BarDrawer drawer;
    kx::TextControl text_label;
    kx::Editbox text_body;
    kx::TextControl html_label;
    std::unique_ptr<RoveVavaorPane> html_pane;
    kx::TextControl header_title;
    kx::TextControl from_label, to_label, cc_label, bcc_label, reply_to_label, subject_label, custom_label;
    kx::Editbox from_field, to_field, cc_field, bcc_field, reply_to_field, subject_field;
    kx::Editbox custom_headers;
    kx::TextControl mime_label;
    kx::Editbox mime_view;
    kx::DividerControl divider;
    kx::GroupboxControl button_group;
    kx::ButtonControl send_button, cancel_button, help_button, log_button, test_all_button;
    // Indexes of the messages sent alone (shown as sent).
    std::vector<bool> sent_alone;
    // The cache the HTML pane's pictures held in memory are looked up in.
    kx::FileCache image_cache;

    // ===== Running =====
    // Runs the window modally over the parent; its result word is 2 after
    // "Send Emails", else 0.
    int run(kx::WindowBase* parent, PreviewMessages* list, const char* help_document);
    using kx::WindowBase::run;

    // ===== Building and showing =====
    void controls_build();
    // The selected message into the panes, and the panes' edits back.
    void message_show();
    // The selected message's pictures into the HTML pane's list.
    void html_images_list(const kx::Email& e);
    void edits_store();
    void mime_show();
    // The entry text of a message: its first recipient, decoded.
    std::u16string entry_text(int index);
    // Verifies every message's CC and BCC; false after the error box.
    bool messages_verify();
    // The information text of the selected message.
    std::u16string info_text(int index);

    // ===== State =====
    bool state_load();
    bool state_save();
    bool state_values_exchange(kx::Serializer& s);

    // ===== What asks the user (tests answer them) =====
    // The discard question; true to discard. May clear confirm_discard.
    virtual bool discard_confirm(const std::u16string& entry);
    // The test addresses, starting from the default; false: cancelled.
    virtual bool test_addresses_ask(bool all, std::u16string& text);
    virtual void info_show(const std::u16string& text);
    virtual void hand_sound();
    // The window ends with the result (2: send, 0: stop).
    virtual void finish(int code);
    // Opens the copy of the log with its default program.
    virtual bool log_show();

    // ===== Commands =====
    void discard_selected(bool ask);
    void send_selected();
    void test_send(bool all);

    // ===== Window operations =====
    void activate() override;
    void command(int32_t id) override;
    void layout() override;
    void on_create() override;
    void on_destroy() override;
    void control_change_after(kx::Control* c) override;
    void folder_changed(kx::Control* d, int old_index, int new_index, uint32_t flags) override;
    bool list_changed(kx::Listbox* l, int32_t code) override;
    void list_changing(kx::Listbox* l, int32_t code) override;
    void list_deleted(kx::Listbox* l, int32_t index) override;
    void list_menu_begin(kx::Listbox* l, kx::Menu& menu) override;
    // The buttons of the button group and the list's feature buttons run
    // their commands here (their owners pass the click on).
    bool button_clicked(kx::Control* c) override;

private:
    bool built_ = false;
    // The HTML as the pane gave it back when it was loaded: a body nobody
    // edited stays byte for byte as the mailing made it.
    std::u16string html_as_loaded_;
    void html_load(const kx::Email& e);
    int folder_seen_ = -1;
    void folder_follow();
};

// The addresses entered in earlier test sends (UTF-8, newest first, at
// most 40), offered by the test-send question's drop-down: the client's
// values, saved with the global settings ("TestSendList").
kx::Vector<kx::String, false>& preview_test_send_history();
// The default test address of a message: its Reply-To, else From, else
// Sender, decoded; the first that holds a non-blank character.
std::u16string preview_default_address(const kx::Email& email);
// A CC or BCC text as verification reads it: Q-Merge code ("[[") passes;
// else every address must be valid. The first invalid one goes to bad.
bool preview_recipients_valid(const kx::String& text, std::string& bad);
// A header text for its field (UTF-16): encoded words decoded; and back,
// encoded where it holds non-ASCII text.
std::u16string preview_header_decode(const kx::String& text);
kx::String preview_header_encode(const std::u16string& text);
// The code page of a message's HTML body: its charset, or with "(Auto)" the
// one the document declares (or its byte-order mark); Windows-1252 when
// neither names one the system knows.
int preview_html_codepage(const kx::Email& e);
// The HTML body as its code page reads it, and an edited one back in that
// code page: a character the code page lacks becomes a character
// reference, so that nothing is lost.
std::u16string preview_html_decode(const kx::Email& e);
kx::String preview_html_encode(const std::u16string& html, int codepage);

} // namespace ostrel
