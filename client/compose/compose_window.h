#pragma once
// ComposeWindow: the window in which one e-mail message is written. Five
// header rows (From, To, CC, BCC, Subject), an item bar with the text
// body, the attachments and the message options, a button row (Send,
// Cancel, Help) and a menu bar.
//
// The HTML Body item holds the HTML editor pane (source, preview and
// editor); the Text Body item the plain text. HTML handed to the window
// stays HTML, and the message goes out with its HTML part beside a text
// part (the text body, or text made from the HTML). The attachments
// table takes files from the Add dialog (F2), from drops and from a file
// specification, deletes rows and shows them in the attachment viewer;
// every row goes out as a part. Add Recipient picks from a field's
// history. The File menu saves the message to an e-mail file, loads one
// into the window and shows the MIME text Send would build. A text
// attachment is edited in place, a picture resized; Paste takes files, a
// picture or text from the clipboard.
//
// Send runs the send checks, then builds the message before the window
// closes: a build that fails (an attachment file vanished) shows the error
// and the window stays open with everything the user wrote. A built
// message is handed over (by default stored in the Outbox of the sending
// mailbox, which queues it for the send worker); only then does the window
// close as sent.
//
// Every open compose window is in one process-wide registry, newest last,
// so that the client's closing can ask the newest what to do with its
// message.
//
// GUI thread only.

#include "client/compose/compose_attachments.h"
#include "client/compose/compose_fields.h"
#include "client/compose/template_help.h"
#include "client/htmledit/rove_vavaor_pane.h"
#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_button.h"
#include "controls/kx_check_box.h"
#include "controls/kx_static.h"
#include "controls/kx_text_control.h"
#include "controls/pages/kx_item_bar.h"
#include "core/containers/kx_containers.h"
#include "core/containers/kx_hash_table.h"
#include "core/string/kx_string.h"
#include "window/kx_menu.h"
#include "window/kx_window_base.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kx {
class BusyWindow;
class CrackedEmail;
class Email;
class Serializer;
} // namespace kx

namespace ostrel {

struct ComposeRequest;

// The commands of the compose window.
enum : int32_t {
    COMPOSE_COMMAND_SEND = 11021,
    COMPOSE_COMMAND_CANCEL = 11140,
    COMPOSE_COMMAND_EXPORT = 11158,
    COMPOSE_COMMAND_VIEW_ATTACHMENT = 11213,
    COMPOSE_COMMAND_IMPORT = 11374,
    COMPOSE_COMMAND_HELP = 11377,
    COMPOSE_COMMAND_RESIZE = 11446,
    COMPOSE_COMMAND_VIEW_MIME = 11515,
    COMPOSE_COMMAND_ADD_ATTACHMENTS = 16425,
    COMPOSE_COMMAND_DELETE_ATTACHMENTS = 16426,
    COMPOSE_COMMAND_EDIT_ATTACHMENT = 16427,
    COMPOSE_COMMAND_PASTE_ATTACHMENT = 16456,
    COMPOSE_COMMAND_ADD_TO = 16480,
    COMPOSE_COMMAND_ADD_CC = 16481,
    COMPOSE_COMMAND_ADD_BCC = 16482,
    COMPOSE_COMMAND_SEND_ON_CTRL_ENTER = 11000,
};

extern const char COMPOSE_WINDOW_CLASS[]; // "Korvex Compose Window"

class ComposeWindow;

// The compose window's HTML body: the editor pane, which notes the folder
// of the pictures the editor inserts.
class ComposeBodyPane : public RoveVavaorPane {
public:
    explicit ComposeBodyPane(ComposeWindow& window);
    void picture_inserted(const std::string& url) override;
    void picture_inserted_w(const std::u16string& url) override;

private:
    ComposeWindow& window_;
};

class ComposeWindow : public kx::WindowBase {
public:
    using kx::WindowBase::run;
    ComposeWindow();
    ~ComposeWindow() override;
    ComposeWindow(const ComposeWindow&) = delete;
    ComposeWindow& operator=(const ComposeWindow&) = delete;

    // ===== Data =====
    int32_t text_item = -1, html_item = -1, attachments_item = -1, options_item = -1;
    int32_t text_caret = 0;
    kx::String attachment_folder;
    kx::String message_file_path;
    // The attachments' bytes (or the file to read them from), one element
    // for each row of the attachment table, at the row's index; the row's
    // cells hold the name, the media type and the charset.
    kx::Vector<ComposeAttachment> attachments;
    // The folder of the first picture file the HTML body inserted (8-bit
    // path), and every picture file it inserted, one a line: only these
    // local files are ever attached to the message as its pictures.
    kx::String image_folder;
    kx::String inserted_pictures;
    // The picture files a loaded message brought (each value a temporary
    // file of ours), under every lower-case reference the HTML body may
    // name them by: file name, Content-Location, Content-ID. Deleted with
    // the window and before another message is loaded.
    kx::HashTable<kx::String, kx::String> temp_files;
    // The same pictures held for the HTML body's views, which ask for a
    // "cid:" picture by name or Content-ID: the document keeps its
    // references through an edit. Emptied with temp_files.
    kx::FileCache picture_cache;
    int32_t jpg_quality = 100;
    int32_t initial_view = 0;

    uint8_t to_enabled = 1;
    uint8_t embedded_column_shown = 0;
    uint8_t send_on_ctrl_enter = 1;
    uint8_t export_path_saved = 1;
    uint8_t sending = 0;
    uint8_t settings_disabled = 0;
    uint8_t receipt_option_shown = 1;
    uint8_t dsn_option_shown = 1;
    uint8_t validate_on_send = 1;

    kx::MenuBar menu_bar_menus;

    kx::TextControl from_label, to_label, cc_label, bcc_label, subject_label;
    kx::HistoryComboboxControl from_field, to_field, cc_field, bcc_field, subject_field;
    kx::ItemBarControl item_bar;
    // A template's body in a mass mailing: F1 and the menu's help name the
    // function under the caret.
    QMergeEditbox text_body;
    ComposeBodyPane html_body;
    // The Attachments item's table.
    ComposeAttachmentTable attachment_table;
    kx::CheckboxControl zip_check, encrypt_check;
    kx::Editbox zip_password;
    kx::CheckboxControl receipt_check, dsn_check, wrap_check;
    kx::Editbox line_length;
    kx::CheckboxControl reply_to_check;
    kx::HistoryComboboxControl reply_to_field;
    kx::CheckboxControl importance_check;
    kx::ComboboxControl importance_list;
    kx::CheckboxControl sensitivity_check;
    kx::ComboboxControl sensitivity_list;
    kx::DividerControl divider;
    kx::ButtonControl send_button, cancel_button, help_button;

    // The MIME text of the message that was sent (valid once run answered 1).
    kx::String sent_mime;
    // The help topic; empty: the Help button and menu are left out.
    kx::String help_topic;

    // ===== Opening and running =====
    // The owner (may be null), the title and the native window.
    bool window_setup(kx::WindowBase* owner, const char* title);
    // Shows the body and runs the window's loop; 1 when it closed as sent.
    int run() override;
    void show_initial();

    // ===== Fields =====
    // A field's header text: trimmed, words outside ASCII as encoded words.
    void from_get(kx::String& out);
    void to_get(kx::String& out);
    void cc_get(kx::String& out);
    void bcc_get(kx::String& out);
    void subject_get(kx::String& out);
    void reply_to_get(kx::String& out);
    // Sets a field from header text (encoded words decoded).
    void from_set(const char* header);
    void to_set(const char* header);
    void cc_set(const char* header);
    void bcc_set(const char* header);
    void subject_set(const char* header);
    void reply_to_set(const char* header);
    // The text body, line ends CR LF: UTF-16 units, and UTF-8.
    void text_body_get(kx::String& out);
    void text_body_utf8(kx::String& out);
    void text_body_set(const char16_t* text);
    // HTML for the body pane (its text setter); html_body_load opens the
    // source folder first.
    void html_body_set(const char* html);
    void html_body_load(const char* html);
    // The pane's HTML text (the editor's while it is open).
    void html_body_get(kx::String& out);
    void text_caret_set(int position) { text_caret = position; }
    // The attachments listed (and built into the message).
    void attachments_set(const kx::Vector<ComposeAttachment>& list);

    // ===== Attachments (compose_attachments.cpp) =====
    // Appends a row and its element (ATTACHMENT_ADD_* flags); the row, -1
    // when the table refused it.
    int attachment_add_w(const char16_t* name, const kx::String& data, const char* content_id, uint32_t flags,
                         const char* charset);
    // Reads the file and adds it under its file name; a file that cannot be
    // read is reported in a message box and not added (false).
    bool attachment_add_file_w(const std::u16string& path, uint32_t flags);
    // Adds every existing file the file specification names; how many.
    int attachments_add_spec(const char* spec);
    // Command 16425: the Open dialog; each chosen file added and selected.
    void attachments_add_dialog();
    // Files dropped on the table or the Attachments item.
    void attachments_drop(const std::vector<std::u16string>& paths);
    // Command 16426: the selected rows (or the current one) deleted, their
    // elements with them.
    void attachments_delete();
    // Command 11213: the selected rows (or the current one) in the
    // attachment viewer, over this window; nothing of them is run.
    void attachments_view();
    // The selected rows, or the current row when none is selected.
    std::vector<int> attachment_rows();
    // Exactly one row chosen: true with it in rows. None: the box with the
    // title and text; more: a window saying the tool takes one, whose
    // "Deselect All" clears the selection; false.
    bool attachment_single_selected(std::vector<int>& rows, const char* title, const char* text);
    // Command 16427: the chosen row's text in the editor; OK writes it back
    // in the form (8-bit, UTF-16 either way round, UTF-8) its byte-order
    // mark gave, mark kept. Binary data is refused.
    void attachment_edit_command();
    bool attachment_edit(int row);
    // Command 11446: the chosen picture at a new width (or height), the
    // other side in proportion; JPEG at the quality asked for.
    void attachment_resize();
    // Command 16456: the clipboard's file list added as files, its picture
    // as BMP, GIF, PNG or JPG under the name asked for, or its text (8-bit,
    // or UTF-16 with FF FE when the code page cannot hold it).
    void attachment_paste();
    // The row's Size cell from its element's data.
    void attachment_size_show(int row);
    std::u16string attachment_filename_w(int row);
    void attachments_item_select();
    // The attachment commands; false for any other.
    bool attachment_command(int32_t id);
    // The rows as the build reads them: each element with its row's name,
    // media type, charset and embedded mark.
    void attachments_collect(kx::Vector<ComposeAttachment>& out);

    // The window's values as the send checks and the build read them.
    void fields_collect(ComposeFields& out);
    // Fills message and builds its MIME text; false with error when an
    // attachment cannot be read.
    bool email_build(kx::Email& message, uint32_t flags, kx::String& error);

    // ===== Files (compose_file.cpp) =====
    // Command 11374: the Open dialog, then import_file.
    void import_dialog();
    // Loads a message file (8-bit path); 0, or the file error code after
    // the error box (the window then stays as it was).
    int import_file(const char* path);
    // Fills the window from a message text; a text that does not parse
    // fills what was found.
    void load_message_text(const kx::String& text);
    // The filling step alone.
    void load_cracked(kx::CrackedEmail& message);
    // Command 11158 and the shutdown question's Save: the Save dialog, then
    // the message as built (no text part made from HTML) written whole;
    // true when the file was written.
    bool export_dialog();
    // Command 11515: the MIME text Send would build, read-only.
    void mime_view();
    // That text; false with error when the build failed.
    bool mime_view_text(kx::String& out, kx::String& error);
    // The temporary picture files deleted and the table emptied.
    void temp_files_delete();
    // Gives the HTML body's views one picture of the message (bytes held in
    // picture_cache), found by its name or Content-ID.
    void body_picture_add(const kx::String& name, const kx::String& content_id, const kx::String& data);
    // The picture references of the HTML that name a key of temp_files
    // pointed at its file; how many were changed.
    int html_pictures_resolve(kx::String& html);

    // ===== Recipients (compose_recipients.cpp) =====
    // Commands 16480-16482: the field's history in the recipient chooser;
    // the checked entries' addresses the field lacks are appended. A field
    // without history beeps. True when something was added.
    bool recipients_add(kx::HistoryComboboxControl& field, const char* header_label);

    // ===== Sending =====
    // Refused (false) while a send is being handed over.
    bool send();
    bool send_checked();

    // ===== Settings =====
    void settings_exchange(bool save);

    // ===== Operations for derived windows =====
    virtual void settings_loaded() {}
    virtual bool shutdown_ask();
    virtual void buttons_made() {}
    virtual void options_add(kx::ControlPositions&) {}
    virtual void settings_exchange_extra(kx::Serializer&) {}
    virtual void settings_commit() {}
    virtual kx::Serializer* settings_serializer(bool /*save*/) { return nullptr; }
    virtual void send_notify(const kx::String& /*to_header*/) {}
    // Where a message that passed Send goes: the hand-over in place
    // (compose_hand_over_set); false with error when nothing took it.
    virtual bool message_hand_over(kx::String& mime, kx::String& error);
    // Insert variable (11009) and Insert function (16451) for a control of
    // the window (the focused one, or the editor whose button was pressed);
    // nothing here.
    virtual void insert_variable(kx::Control* /*control*/) {}
    virtual void insert_function(kx::Control* /*control*/) {}

    // ===== Template mode =====
    // The body's editor gets the "Insert Variable" and "Insert Function"
    // buttons (once), and the context menus of the Subject and the body
    // begin with "Insert function" and "Insert variable" while it is on;
    // the commands reach the hooks above in either mode.
    //
    // With a default template (template_default_set) the body also gets
    // "Load Default" (11154, once) and its context menu "Load default
    // value": either puts the default template in place of the body's text
    // while template mode is on, and does nothing outside it, so that an
    // ordinary message is never replaced by a template.
    void template_mode_set(bool on);
    bool template_mode = false;
    // The template "Load Default" puts back (UTF-16; null or empty: none).
    void template_default_set(const char16_t* text);
    const std::u16string& template_default_get() const { return template_default; }
    // Command 11154 for the body: the default template replaces its text;
    // false (nothing done) outside template mode or without a default.
    bool template_default_load();

    // ===== Closing with unsent work =====
    // The fields and the body as they are now count as untouched (run
    // marks them when the window opens, after its opener filled them).
    void content_mark();
    // Whether anything was typed or changed since content_mark.
    bool content_changed();

    // ===== Window operations =====
    void on_create() override;
    // The close box, Alt+F4 and the window menu's Close: with unsent
    // changes the shutdown question decides (Send, Save, Discard,
    // Cancel); Cancel and a send close without it.
    bool may_close(uint32_t reason) override;
    void on_closing() override;
    void command(int32_t id) override;
    bool control_command_hook(kx::Control* c, int32_t id) override;
    bool control_menu_hook(kx::Control* c, kx::Menu& menu, uint32_t source, uint32_t info) override;
    // "&Text" and "&HTML" open only on their item and hold the context
    // menu of the control they stand for.
    bool menu_bar_open(int32_t index) override;
    void menu_bar_menu_prepare(kx::Menu* menu) override;
    // The HTML Body item opening on the editor focuses it.
    void item_changed(kx::Control* bar, int old_index, int new_index) override;
    bool key_hook(int32_t key, uint32_t modifiers) override;
    void layout() override;
    void enable_states_update() override;
    void checkbox_changed(kx::Control* c, bool on) override;
    void control_change_after(kx::Control* c) override;
    void window_menu_extend(kx::Menu* menu) override;

    // The balloon a failed check shows at its field (tests read it).
    kx::String check_message;

private:
    // The close question (the shutdown's when shutting_down), the window
    // restored and in front; its
    // answer (COMPOSE_SHUTDOWN_*, or another value when closed without
    // one). Nothing shown and -1 when the window went.
    int shutdown_question(bool shutting_down);
    std::u16string content_text();
    std::u16string content_marked;
    bool content_was_marked = false;
    // The Cancel command closes without asking.
    bool cancel_chosen = false;
    void controls_make();
    void menus_make();
    kx::Menu* text_menu = nullptr;
    kx::Menu* html_menu = nullptr;
    // The control whose context menu the open "&Text" or "&HTML" menu
    // holds: its commands go to it.
    kx::Control* bar_menu_control = nullptr;
    void fail_at(kx::Control* field, const char* text);
    bool controls_made = false;
    bool registered = false;
    bool template_buttons_added = false;
    bool template_default_button_added = false;
    std::u16string template_default;
    // Adds the buttons template mode asks for that are not there yet, and
    // offers the body's "Load default value" while a default applies.
    void template_controls_update();
};

// ===== The registry of open compose windows =====
const kx::Vector<ComposeWindow*>& compose_windows();
// Removes the window's entry; false when it is not there.
bool compose_windows_registry_remove(ComposeWindow* window);
// Asks the newest window what to do with its message at shutdown: 0 none
// (or no live window, or a fault), 1 it closed, 2 the shutdown is to stop.
int compose_window_shutdown_ask();
// Connects compose_window_shutdown_ask to the client's closing.
void compose_window_install();

// While the field's history holds more than 500 entries, deletes one at a
// random position.
void compose_history_trim(kx::HistoryComboboxControl& field);

// Where a sent message goes: the hand-over answers false with error when
// nothing took it (the window then stays open). The default stores it in
// the Outbox of the sending mailbox (outbox_message_store). Null puts the
// default back; answers the one it replaces.
using ComposeHandOver = bool (*)(ComposeWindow& window, kx::String& mime, kx::String& error);
ComposeHandOver compose_hand_over_set(ComposeHandOver hand_over);

// The Import and Export dialogs: path (8-bit, in and out) starts in the
// folder the window last used; false when the user cancelled. Replaceable
// so that a scripted run answers for the user; null puts the system's
// dialogs back. Answers the one it replaces.
using ComposeFileDialog = bool (*)(ComposeWindow& window, bool save, kx::String& path);
ComposeFileDialog compose_file_dialog_set(ComposeFileDialog dialog);
// The attachment text editor: the note above the text and the text (in
// and out); false when cancelled. Replaceable like the dialogs.
using ComposeTextEditor = bool (*)(ComposeWindow& window, const std::u16string& note, std::u16string& text);
ComposeTextEditor compose_text_editor_set(ComposeTextEditor editor);

// The resize question's answer: by width (else height), the new length
// and the JPEG quality.
struct ComposeResizeChoice {
    bool by_width = true;
    int number = 0;
    int quality = 100;
};
// The question over the picture's size (jpeg: the quality is asked too);
// false when cancelled. Replaceable like the dialogs.
using ComposeResizeAsk = bool (*)(ComposeWindow& window, int width, int height, bool jpeg, ComposeResizeChoice& choice);
ComposeResizeAsk compose_resize_ask_set(ComposeResizeAsk ask);
// Called with the busy window of a file-list paste or a resize whenever
// its text changes (a test follows the work and may press its Abort);
// null for none. Answers the one it replaces.
using ComposeBusySeen = void (*)(kx::BusyWindow& busy);
ComposeBusySeen compose_busy_seen_set(ComposeBusySeen seen);
// Tells the hook the busy window's text (the compose code's own).
void compose_busy_seen(kx::BusyWindow& busy);
// The new size: the chosen side as given, the other in proportion (whole
// numbers, toward zero); false for a length below 1.
bool compose_resize_size(int width, int height, const ComposeResizeChoice& choice, int& new_width, int& new_height);

// The paste's questions: the name of a picture or a text (name in and
// out), the picture format (number: 0 BMP, 1 GIF, 2 PNG, 3 JPG, in and
// out) and the JPEG quality (number, in and out; bmp is the picture, for
// the size shown); false when cancelled. Replaceable like the dialogs.
enum class ComposePasteQuestion { picture_name, text_name, format, jpg_quality };
using ComposePasteAsk = bool (*)(ComposeWindow& window, ComposePasteQuestion question, const kx::String& bmp,
                                 std::u16string& name, int& number);
ComposePasteAsk compose_paste_ask_set(ComposePasteAsk ask);
// The charset a pasted text's byte-order mark gives; null without one.
const char* compose_paste_charset(const kx::String& data);

// The View MIME window: title and text; replaceable like the dialogs.
using ComposeTextShow = void (*)(ComposeWindow& window, const char* title, const kx::String& text);
ComposeTextShow compose_text_show_set(ComposeTextShow show);

// The shutdown question's answers, in button order.
enum : int { COMPOSE_SHUTDOWN_SEND = 0, COMPOSE_SHUTDOWN_SAVE, COMPOSE_SHUTDOWN_DISCARD, COMPOSE_SHUTDOWN_CANCEL };

// A compose window for the request, filled and shown over owner: From, To,
// CC and Subject from the request's header texts, the body from the
// source message's text (or its HTML turned into text). The caller runs
// it (run answers 1 when the message was sent and handed over) and then
// deletes it. Null when the native window could not be made.
ComposeWindow* compose_window_open(const ComposeRequest& request, kx::WindowBase* owner);
// The same for a window the caller made (a derived one); false when the
// native window could not be made.
bool compose_window_fill(ComposeWindow& window, const ComposeRequest& request, kx::WindowBase* owner);

// The merge's caret (a byte offset into the UTF-8 body with CR LF line
// ends) as a position of the body editbox holding that body.
int32_t compose_caret_units(const kx::String& body_utf8, int32_t caret, kx::Editbox& body);

struct ComposeWindowSetup;
// The compose command's window (compose_open_set): the prepared fields
// shown over the main window; COMPOSE_OPEN_SEND with the fields as sent,
// else COMPOSE_OPEN_CANCEL.
int compose_window_run(ComposeWindowSetup& setup);

} // namespace ostrel
