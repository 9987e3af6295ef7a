#pragma once
// FolvaneWindow: the text editor, a document window whose documents are
// plain text files, each in its own editbox. It keeps per document the
// encoding the file had (byte-order marks, code pages), writes it back in
// that encoding, backs the old file up before a save, and keeps the
// editor's settings in globals.ini, section "Folvane".
//
// A document counts as modified when its text differs from the text last
// loaded or saved. That text is kept in memory: it is never written to a
// temporary file, since the documents are often mail messages.
//
// Saving replaces the file through a new file beside it that is synced and
// renamed over it, so a full disk or a crash leaves the old text or the new
// one. With "Lock file" the open handle rewrites the file: the new text is
// written first and the file cut at its end last.
//
// The commands, menus, toolbar, hot keys, status bar and About box are in
// folvane_commands.cpp; their tables in folvane_commands.h.
//
// GUI thread only.

#include "controls/bars/kx_status_bar.h"
#include "controls/bars/kx_toolbar_hosts.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_button.h"
#include "window/kx_menu.h"
#include "core/containers/kx_hash_table.h"
#include "folvane/document_window.h"
#include "files/io/kx_file.h"

#include <memory>
#include <string>
#include <vector>

namespace kx {

class FolvaneWindow;

// Commands of the editor window that this part answers.
constexpr int32_t FOLVANE_OPEN_NONSTANDARD = 16001;
constexpr int32_t FOLVANE_PREFERENCES = 16002;
constexpr int32_t FOLVANE_TYPE_CHANGED = 16013; // the editbox switched its character mode
constexpr int32_t FOLVANE_USE_BOM_TOGGLE = 16021;
constexpr int32_t FOLVANE_TYPE_ASCII_SET = 16022; // to 16025: types 0, 1, 2, 3
constexpr int32_t FOLVANE_FILE_SUMMARY = 104;
constexpr int32_t FOLVANE_FILE_INFORMATION = 102;
constexpr int32_t FOLVANE_IMPORT_HTML = 16014;
constexpr int32_t FOLVANE_WELCOME_NONSTANDARD = 12947;
constexpr int32_t FOLVANE_WORD_BREAK_TOGGLE = 11227;
constexpr int32_t FOLVANE_FIXED_PITCH_TOGGLE = 11346;
constexpr int32_t FOLVANE_PRINT = 16003;
constexpr int32_t FOLVANE_RESTORE_BACKUP = 11464;

// The most remembered code pages.
constexpr int FOLVANE_CODE_PAGES_KEPT = 25;

// The editbox of one document.
class FolvaneEditbox : public Editbox {
public:
    explicit FolvaneEditbox(FolvaneWindow* owner);
    FolvaneWindow* owner;
    bool menu_command(int id) override;
    // 8-bit text is stored as it was read or typed: no line-break or case
    // filter.
    void text_normalize(String&) override {}
    // The status bar's line and column and the toolbar's states follow
    // the caret and the text.
    bool key_down(uint32_t key, uint32_t modifiers) override;
    bool mouse_up(int x, int y, uint32_t flags) override;
    void change_end() override;
};

// One open document.
struct FolvaneInstance {
    std::unique_ptr<File> file; // open while "Lock file" holds the document's file
    int32_t document_type = 0;
    int32_t code_page = 0;
    uint8_t use_bom = 1;
    uint8_t prefer_utf8 = 1;
    // The text as last loaded or saved, in the editbox's stored form (bytes
    // of 8-bit text or of UTF-16 units), and whether there is one.
    String snapshot;
    uint8_t snapshot_char_size = 1;
    uint8_t has_snapshot = 0;
    std::unique_ptr<FolvaneEditbox> editbox;
};

class FolvaneWindow : public DocumentWindow {
public:
    FolvaneWindow();
    ~FolvaneWindow() override;

    // ===== Fields =====
    uint32_t flags = 0;
    static constexpr uint32_t SAVED = 0x10; // a document was saved (the mail client reads it)
    int32_t charset = 1;
    uint8_t word_break = 1;
    uint8_t fixed_pitch = 1;
    uint8_t toolbar_shown = 1;
    uint8_t statusbar_shown = 1;
    uint8_t open_with_folvane = 0;
    uint8_t backups_enabled = 1;
    uint8_t rules_shown = 0;
    uint8_t double_click_selects_spaces = 0;
    uint8_t tdi_stored = 1;
    int32_t font_size = 0;
    double line_spacing = 1.1;
    // Full path (exact, letter case kept) -> code page.
    HashTable<int, String> remembered_code_pages;
    uint8_t font_overridden = 0;
    String font_variable;
    String font_fixed;
    int32_t new_type = 2;
    Vector<FolvaneInstance*> instances; // owned, one per document in order
    int32_t reload_first_line = 0;
    int32_t reload_caret = 0;
    int32_t reload_code_page = -1;
    Vector<EditboxUndo> reload_undo;
    int32_t reload_undo_index = 0;
    uint8_t tdi = 1;
    // The status bar's first field: what was done last (UTF-8).
    String status_text; // UTF-8
    // Where the backups go (UTF-16); empty: the per-user data folder's
    // "Document Backups/Folvane".
    String backup_folder_override;
    // The menu bar, the toolbar docked at the top and, while shown with a
    // document, the status bar.
    MenuBar menus;
    ToolbarWindow toolbar;
    std::unique_ptr<StatusBarControl> status_bar;
    // The eight buttons of the welcome panel.
    std::vector<std::unique_ptr<ButtonControl>> welcome_buttons;

    // ===== Overridden operations =====
    using WindowBase::state_exchange;
    void on_create() override;
    void command(int32_t id) override;
    void layout() override;
    bool state_exchange(bool load, uint32_t what) override;
    bool current_is_modified() override;
    bool document_is_reusable(int index) override;
    int open(const char* path, int flags) override;
    // The report's "Take screenshots": the editor's documentation
    // pictures ("ss37126-nn.jpg"), with the window put back afterwards.
    void screenshots_take() override;
    bool write_to(const char* path) override;
    void title_updated() override;
    void document_added(int index, DocumentInstance* doc, DocumentTabBar* tabs) override;
    void document_remove(int index, DocumentInstance* doc) override;
    void after_new() override;
    int reopen(const char* path) override;
    void tab_switched(Control* drawer, int from, int to, uint32_t how) override;
    void reload_prepare() override;
    void reload_finish() override;
    void enable_states_update() override;
    void menu_bar_menu_prepare(Menu* menu) override;
    bool on_key_unhandled(uint32_t code, uint32_t modifiers) override;
    void on_size(int32_t width, int32_t height) override;
    void on_timer(int32_t id) override;

    // ===== Commands, menus, toolbar, status bar (folvane_commands.cpp) =====
    // The window's own commands: false for an id the table does not hold.
    bool folvane_command(int32_t id);
    void menus_build();
    void menu_popup(Menu& menu);
    void command_states_update(Menu& menu);
    void file_menu_build(Menu& menu);
    void edit_menu_build(Menu& menu);
    void tools_menu_build(Menu& menu);
    void more_menu_build(Menu& menu);
    void options_menu_build(Menu& menu);
    void document_type_submenu_fill(Menu& menu);
    void toolbar_build();
    void welcome_buttons_build();
    void welcome_buttons_update();
    void toolbar_images_update();
    bool hotkey_unhandled(int key, int modifiers);
    void status_bar_apply();
    void status_position_update();
    void status_encoding_update();
    // Writes one part while the bar shows; false otherwise.
    bool status_part_set(int part, const std::u16string& text);
    void document_type_menu_show();
    // The document-type pop-up's entries; false without a document.
    bool document_type_popup_build(Menu& menu);
    void about_show();
    void print(int print_flags);
    void backup_restore_command();
    void lock_apply();
    void rules_apply();

    // ===== Settings =====
    void folvane_settings_exchange(Serializer& s, int flags);
    void settings_broadcast();
    void editbox_settings_apply();
    void line_spacing_apply();
    void word_break_set(bool on);
    void fixed_pitch_set(bool on);

    // ===== Documents =====
    FolvaneInstance* current_instance_get();
    FolvaneInstance* instance_get(int i);
    FolvaneEditbox* current_editbox_get();
    int open_document(const char* path);
    bool editbox_text_replace(const char* text);
    void snapshot_write(FolvaneInstance& in);
    void snapshot_delete(FolvaneInstance& in);
    void status_text_set(const std::string& utf8);

    // ===== Encodings (folvane_encoding.cpp) =====
    bool open_nonstandard(const String& path, int flags, int code_page);
    // Commands 16001 (false) and 12947 (true): a file chosen (or the
    // welcome panel's selected one) and opened in a chosen code page.
    bool open_nonstandard_command(bool welcome);
    // The Open Nonstandard Document dialog: the chosen code page, -1 when
    // cancelled.
    int nonstandard_code_page_choose(const String& path);
    // Import HTML As Text (command 16014): an HTML file's text as a new,
    // unsaved UTF-8 document.
    bool import_html_command();
    bool import_html(const char* path);
    // File Information (command 102).
    void file_information_command();
    bool text_load(const String& path, const String& utf8);
    void document_type_set(int type);
    void type_change_announce();
    void type_apply();
    void type_sync();
    void use_bom_toggle();
    const char* encoding_name_get();
    // The remembered code page of a path; -1 when none.
    int remembered_code_page(const String& path);
    void remembered_code_page_set(const String& path, int code_page);

    // ===== Preferences (folvane_preferences.cpp) =====
    // The Preferences dialog (command 16002): true when OK changed the
    // settings.
    bool preferences_command();

    // ===== Backups and the tab's summary (folvane_encoding.cpp) =====
    String backup_folder_get();
    void tab_summary_set(int index);

private:
    // The document's file read whole (UTF-16 path) and held open with
    // "Lock file"; a file error code, lock_failed when only a shared open
    // worked.
    int file_read(const char* path, std::unique_ptr<File>& file, std::string& bytes, bool& lock_failed);
    // A new document for path with the decoded text.
    void document_take(const char* path, std::unique_ptr<File> file, int type, int code_page, uint8_t use_bom,
                       uint8_t prefer_utf8, bool wide, const std::u16string& units, const std::string& bytes);
    bool bytes_write(FolvaneInstance& in, const char* path, const std::string& bytes, String& error);
};

// The mail client's "Edit Message": a window over the message file (the
// caller runs it until it closes, then re-reads the file when the window's
// flags hold FolvaneWindow::SAVED).
std::unique_ptr<FolvaneWindow> folvane_message_edit(WindowBase* owner, const char* path);

} // namespace kx
