#pragma once
// EmailViewerControl (control type 22): shows one e-mail message. A header
// area (From, Reply-To, To, CC, Subject with the message size, BCC), the
// security line, and a drawer of five views of the message: "HTML",
// "Text", "Attachments", "MIME" and "Raw HTML". It is handed the raw text
// of a message and does the rest itself (email_display.h): parsing,
// cleaning, trust, inline images, the views and the tab to open.
//
// The HTML views never run a script, an object or a frame; pictures from
// the web load only when the content is trusted (or the owner allows
// images), and "Trust All" (command 16322) reloads the HTML view in its
// permissive mode without bringing back what the cleaner removed. While
// pictures may not load the cleaner also takes them out of the document;
// "Trust All" brings those back, and only those.
//
// The Attachments tab lists one row per attachment in an
// AttachmentTableControl; its commands (view, copy, open, open with, save,
// drag out) write the attachment to a file of its own first
// (attachment_files.h) and go through AttachmentUi for every box, dialog,
// opener and clipboard, so that tests answer them.
//
// GUI thread only: a display asked for on another thread, or before the
// control is on a window, does nothing.

#include "client/browser/html_save_trust.h"
#include "client/viewer/email_display.h"
#include "controls/base/kx_control.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_button.h"
#include "controls/kx_image_control.h"
#include "controls/kx_text_control.h"
#include "controls/pages/kx_drawer.h"
#include "controls/table/kx_table.h"
#include "window/kx_icon.h"
#include "message/kx_cracked_email.h"
#include "system/assoc/kx_assoc.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kx {
class Serializer;
struct SearchOptions;
}

namespace ostrel {

constexpr uint32_t CONTROL_TYPE_EMAIL_VIEWER = 22;

// Commands of the view.
constexpr int32_t EMAIL_COMMAND_TRUST_ALL = 16322;
constexpr int32_t EMAIL_COMMAND_VALIDATE_HTML = 16317;
constexpr int32_t EMAIL_COMMAND_ATTACHMENT_VIEW = 11213;
constexpr int32_t EMAIL_COMMAND_ATTACHMENT_COPY = 11502;
constexpr int32_t EMAIL_COMMAND_ATTACHMENT_OPEN = 16417;
constexpr int32_t EMAIL_COMMAND_ATTACHMENT_SAVE = 16418;
constexpr int32_t EMAIL_COMMAND_SELECT_ALL = 11351;
constexpr int32_t EMAIL_COMMAND_OPEN_WITH_MENU = 16559;
constexpr int32_t EMAIL_COMMAND_OPEN_WITH_FIRST = 16900;
constexpr int32_t EMAIL_COMMAND_OPEN_WITH_LAST = 16999;

// Where search_hit_select found the text.
enum SearchHitPlace : int {
    SEARCH_HIT_NONE = 0,
    SEARCH_HIT_BODY = 1,
    SEARCH_HIT_HEADER = 2,
    SEARCH_HIT_ATTACHMENT = 3,
    SEARCH_HIT_SOURCE = 4,
};

// attachment_save_temp flags.
constexpr uint32_t ATTACHMENT_QUIET = 1;
constexpr uint32_t ATTACHMENT_NEED_EXTENSION = 2;

class EmailViewerControl;

// What the attachment commands show and start; the defaults are the
// program's windows, the desktop's opener and the clipboard. Tests install
// recorders.
struct AttachmentUi {
    // A box: icon flags (MESSAGE_BOX_ERROR, ...), question: OK and Cancel;
    // extra: buttons (text, tip) before OK. Answers 1 for OK of a
    // question, else the number (from 1) of the extra button pressed, 0
    // for OK or a box closed otherwise.
    int (*box)(kx::WindowBase* owner, const char* title, const std::u16string& text, uint32_t flags, bool question,
               const std::vector<std::pair<std::string, std::string>>& extra) = nullptr;
    // The save dialog: path in and out (UTF-16).
    bool (*save_dialog)(kx::WindowBase* owner, std::u16string& path, const std::u16string& filter,
                        const std::u16string& default_extension, const char* title) = nullptr;
    // Opens a file with its program (the shell's default action); false
    // with the system's error text.
    bool (*open)(const std::string& path, std::u16string& error) = nullptr;
    // Opens a folder in the file manager.
    bool (*explore)(const std::string& folder) = nullptr;
    // Puts files on the clipboard.
    bool (*clipboard_files)(const std::vector<std::string>& paths) = nullptr;
    // Shows the rows in the attachment viewer.
    void (*view)(EmailViewerControl& view, const std::vector<int>& rows) = nullptr;
    // The system's warning sound.
    void (*beep)() = nullptr;
};
AttachmentUi attachment_ui_set(const AttachmentUi& ui);
const AttachmentUi& attachment_ui();

// The picture of the security line: the stock warning or success image.
class SecurityIconControl : public kx::ImageControl {
public:
    kx::Icon* picture_icon_get() override { return icon; }
    // The picture's size places it.
    kx::DIB* picture_dib_get() override { return icon ? &icon->picture : nullptr; }
};

class EmailViewerControl;

// The Attachments tab's table: the context menu with its "Open with"
// submenu (the programs of the row under the menu) and dragging rows out
// as files.
class AttachmentTableControl : public kx::TableControl {
public:
    EmailViewerControl* viewer = nullptr;
    // The programs of the row under the context menu.
    kx::Vector<kx::OpenWithEntry> open_with;
    int32_t menu_row = -1;
    int32_t mime_column = -1;

    bool context_menu_build(kx::Menu& menu, uint32_t source, kx::Point at) override;
    bool drag_begin(int x, int y, intptr_t argument) override;
    // Ctrl+C copies the selected attachments as files.
    bool key_down(uint32_t key, uint32_t modifiers) override;
    // Fills the "Open with" list of a row: its extension's programs.
    void open_with_fill(int row);
};

// The HTML and Text views: read-only HTML views of a message, with the
// content trust entries. In the viewer's HTML view "Trust images" and
// "Trust all" go through the viewer's Trust All, so that the pictures the
// cleaner left out come back and nothing else it removed does.
class EmailHtmlViewControl : public HtmlViewControl {
public:
    EmailHtmlViewControl();
    ~EmailHtmlViewControl() override;
    EmailHtmlViewControl(const EmailHtmlViewControl&) = delete;
    EmailHtmlViewControl& operator=(const EmailHtmlViewControl&) = delete;
    EmailViewerControl* viewer = nullptr; // the viewer whose HTML view this is
    bool trust_command(int32_t id) override;
};

class EmailViewerControl : public kx::Control, public EmailViewerHooks {
public:
    EmailViewerControl();
    ~EmailViewerControl() override;
    EmailViewerControl(const EmailViewerControl&) = delete;
    EmailViewerControl& operator=(const EmailViewerControl&) = delete;

    // --- Fields ---
    kx::String raw_text;
    bool mime_pending = true;
    bool message_loaded = false;
    bool show_header_fields = true;
    bool show_bcc = false;
    bool has_html = false;
    int32_t default_tab_mode_value = 1;
    // Read the DKIM and DomainKeys results our spam step stored on top of
    // the message (header_summary.h) instead of verifying it at every
    // display. The client's views of stored mail set it; a view of a
    // message that never went through the receive leaves it off.
    bool stored_results = false;
    // Ask the owning control to lay out again when the header fields are
    // shown or hidden.
    bool owner_relayout = false;
    kx::String attachment_save_folder;
    std::string temp_folder; // empty: the user's temporary folder + "Temporary Attachments"
    EmailDisplay shown;      // what the last display computed
    kx::CrackedEmail message;

    // --- Operations ---
    void message_set(const kx::String& raw);
    void refresh();
    void clear() override;
    void display();
    void header_fields_show(bool show);
    void body_tab_select();
    void text_tab_show(const std::u16string& text);
    std::u16string selection_text_get();
    void user_agent_set();
    void settings_exchange(kx::Serializer& serializer);
    int32_t open_tab() const { return drawer.folder_get(); }
    bool tab_open(int32_t tab);
    // The trust button shows while the message has HTML with content from
    // the web held back and the HTML view is restricted.
    bool trust_button_shown() const;
    // Whether Trust All was given to the shown message in this session:
    // shown again, in this view or another, it shows trusted.
    bool message_trust_remembered() const;
    // Forgets every message's remembered trust (a new session's state).
    static void trusted_messages_forget();
    bool html_view_restricted() const { return restricted_; }
    // The temporary folder as it is used (made on first use).
    std::string temp_folder_path();
    // A search hit shown (email_viewer_search.cpp): the first occurrence
    // of the options' text in the body view (the one the message opens in,
    // then the other), else in the header fields that show and the
    // attachments' names, else in the message source; the tab that holds
    // it opened and the occurrence selected there. Nothing is said when the
    // text is in none of them: the view stays as it was.
    int search_hit_select(const kx::SearchOptions& options);
    // A header field's hit mark taken away (a new search, another message).
    void search_marks_clear();

    // --- Attachments ---
    // The ";"-separated file patterns that may not be opened freely, and
    // the open restriction mode (0 ask, 1 refuse, 2 allow).
    kx::String blocked_patterns;
    int32_t open_restriction = 0;
    // The selected rows of the table.
    std::vector<int> attachment_rows_selected();
    // The section of a row (its place in the message's attachment list);
    // null for none.
    const kx::CrackedEmailSection* attachment_section(int row);
    // The table row's file name.
    std::u16string attachment_row_name(int row);
    // The temporary folder made (mode 0700); a box unless quiet.
    bool temp_folder_get(std::string& path, bool quiet);
    // Writes a row's attachment to a new file of the temporary folder.
    bool attachment_save_temp(int row, std::string& path, uint32_t flags, const char* title);
    bool attachment_extension_require(std::u16string& name, const std::string& mime_type, const char* title);
    bool attachment_open_allowed(const std::string& path);
    void attachments_copy();
    void attachments_open();
    void attachments_save();
    bool attachment_open_with(int index);
    // Writes the row and drags its file out.
    bool attachment_drag_out(int row);

    // --- The hooks a derived view answers (slot 222) ---
    virtual void trust_button_update();

    // --- The subcontrols ---
    kx::TextControl labels[6];
    kx::TextControl values[6]; // From, Reply-To, To, CC, Subject, BCC
    kx::TextControl size_label;
    kx::TextControl security_line;
    SecurityIconControl security_icon;
    bool security_warning = false;
    kx::DrawerControl drawer;
    kx::ButtonControl trust_button;
    EmailHtmlViewControl html_view;
    EmailHtmlViewControl text_view;
    AttachmentTableControl attachment_table;
    kx::Editbox mime_edit;
    kx::Editbox raw_html_edit;

    // --- Control overrides ---
    void layout() override;
    int min_height_get(int width) override;
    bool hit_test(int x, int y) override;
    // F7 is Trust All while the trust button shows, and Ctrl+1..5 open the
    // tabs, whichever part of the view holds the focus.
    bool key_down(uint32_t key, uint32_t modifiers) override;
    bool subcontrol_key(kx::Control* from, uint32_t key, uint32_t modifiers) override;
    bool menu_command(int id) override;
    void folder_changed(kx::Control* drawer, int old_index, int new_index, uint32_t flags) override;
    void window_attached() override;
    void subcontrols_register() override;
    void shown_changed(bool shown) override;
    void paint(kx::DeviceContext& dc) override;

private:
    void views_show();
    void enabled_update();
    void mime_fill();
    bool gui_ready() const;
    // The Text view's document that breaks each line once: the one
    // wrapped at the line length while the view holds that many
    // characters, else the unwrapped one (its edge breaks the lines).
    void text_document_fit();
    bool text_unwrapped_ = false;
    // The shown message's trusted document in the permissive view.
    void trusted_show();
    // What the shown message is known by for the remembered trust.
    std::string trust_key() const;

    InlineImageFiles images_;
    kx::Icon warning_icon_;
    kx::Icon verified_icon_;
    bool restricted_ = true;
    bool built_ = false;
    kx::Rect views_rect_; // where the five views lie over the drawer's page
};

} // namespace ostrel
