#pragma once
// RoveVavaorPane (control type 25): one HTML document edited three ways in
// a bar drawer. "Raw" is the HTML source editor under the source toolbar,
// "Preview" a read-only HTML view, "Edit" the visual editor (RoveVavaor,
// the HTML control in design mode) under the editor toolbar.
//
// The source text is the document of record: Preview and Edit are loaded
// from it when they open, and Edit writes its HTML back into it when it is
// left (as one undo step of the source, only when the text changed). The
// pane keeps the DOCTYPE line the editor drops, puts a base tag into the
// text it hands to the views when a base location is set (and takes it
// out of what comes back, so the source never gains one), and runs Verify
// Links over the document.
//
// The pure steps (preparing a view's text, the DOCTYPE line, the text
// written back, the toolbar tables) are free functions, tested without a
// window. GUI thread only.

#include "client/browser/html_view_control.h"
#include "client/htmledit/html_source_editbox.h"
#include "controls/bars/kx_toolbar_hosts.h"
#include "controls/combo/kx_combobox.h"
#include "controls/pages/kx_bar_drawer.h"
#include "core/string/kx_string.h"
#include "files/io/kx_file_cache.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ostrel {

constexpr uint32_t CONTROL_TYPE_ROVE_VAVAOR_PANE = 25;

// The pane's folders.
constexpr int ROVE_FOLDER_RAW = 0;
constexpr int ROVE_FOLDER_PREVIEW = 1;
constexpr int ROVE_FOLDER_EDIT = 2;

// The pane's own commands.
constexpr int32_t ROVE_COMMAND_STOCK_FORMAT = 16341;
constexpr int32_t ROVE_COMMAND_EDITOR_MENU = 16352;
constexpr int32_t ROVE_COMMAND_FONT_FACE = 16355;
constexpr int32_t ROVE_COMMAND_FONT_SIZE = 16362;
constexpr int32_t ROVE_COMMAND_RESET_SIMPLIFIED = 16358;
constexpr int32_t ROVE_COMMAND_RESET_EXTENDED = 16359;
constexpr int32_t ROVE_COMMAND_ALIGN_MENU = 16360;
constexpr int32_t ROVE_COMMAND_INSERT_MENU = 16361;
constexpr int32_t ROVE_COMMAND_TABLE_MENU = 16347;
constexpr int32_t ROVE_COMMAND_UNDO = 11222;
constexpr int32_t ROVE_COMMAND_REDO = 11132;

// The X-UA-Compatible meta tag put at the head's start for the preview.
extern const char ROVE_COMPATIBILITY_META[];
// The document empty_document_load gives the source.
extern const char ROVE_EMPTY_DOCUMENT[];

// ===== The text steps =====

// A view's text: the source text with "<base href=\"BASE\">" put at the
// start of its head when base is not empty, does not begin with '|' and
// the text holds no "<base" (ASCII case ignored); base_tag is the tag put
// in, or empty when none was.
void rove_view_text_prepare(const kx::String& source, const kx::String& base, kx::String& out,
                            kx::String& base_tag);
// The DOCTYPE line of a text that begins with "<!DOCTYPE" (ASCII case
// ignored), followed by "\r\n\r\n"; empty otherwise.
kx::String rove_doctype_line(const kx::String& text);
// The text the Edit view writes back, from the editor's HTML: the base tag
// the pane put in taken out (when base_tag_put), the DOCTYPE line put in
// front, lines broken at line_length, and with body_only the body's
// content alone.
void rove_write_back_text(kx::String& html, bool base_tag_put, const kx::String& doctype_line, int32_t line_length,
                          bool body_only);
// The editor's HTML (8-bit text: Windows-1252 bytes, or ASCII with every
// character above 0x7F as a decimal reference) as UTF-8, those references
// made characters again, so that a UTF-16 source gets back the text it
// gave.
std::string rove_editor_html_utf8(const std::string& html);

// ===== The toolbar tables =====

// One row of a toolbar table. Kinds: a button, a group end, a group
// caption (a text item), a menu button, a combobox, a menu entry of the
// menu button above it, a combobox entry of the combobox above it.
enum class RoveToolKind { button, group_end, caption, menu_button, combobox, menu_entry, combo_entry };
struct RoveToolRow {
    RoveToolKind kind;
    const char* text;
    const char* label;
    int32_t command;
    const char* shortcut;
    bool hidden;
    const char* tip;
};
const std::vector<RoveToolRow>& rove_source_toolbar_table();
const std::vector<RoveToolRow>& rove_editor_toolbar_table();
// Fills a toolbar from a table. The editor toolbar's "Insert Smiley" only
// with smileys; the comboboxes' controls are given back (null when absent).
struct RoveToolbarCombos {
    kx::ComboboxControl* font_face = nullptr;
    kx::ComboboxControl* font_size = nullptr;
    kx::ComboboxControl* stock_format = nullptr;
};
RoveToolbarCombos rove_toolbar_fill(kx::ToolbarHostControl& host, const std::vector<RoveToolRow>& table,
                                    bool smileys);
// "Reset toolbar: simplified": every item hidden, then the short list shown;
// the row breaks after Float and Unordered List taken away, one put after
// View in browser. "Reset toolbar: extended": every item as it was built.
void rove_toolbar_reset_simplified(kx::ToolbarControl& toolbar);
void rove_toolbar_reset_extended(kx::ToolbarControl& toolbar);
// Undo and Redo of the source toolbar by the source's undo position.
bool rove_undo_enabled(int32_t undo_index, int32_t undo_count);
bool rove_redo_enabled(int32_t undo_index, int32_t undo_count);

class RoveVavaorPane;

// One picture of the document's own, which its "cid:" references name: the
// name and content id it answers to (ASCII case ignored) and its entry of
// the file-content cache.
struct RovePicture {
    kx::String name;
    kx::String content_id;
    std::shared_ptr<kx::FileCacheRef> file;
};

// The visual editor: the HTML control in design mode, whose picture
// notifications go to the pane that owns it.
class RoveVavaor : public RoveVavaControl {
public:
    RoveVavaor();
    // The owner, or the owner's owner, when it is a pane (type 25).
    RoveVavaorPane* pane_get() const;
    void picture_inserted_notify(const std::string& url) override;
    void picture_inserted_notify_w(const std::u16string& url) override;
};

// The editor toolbar's host: its context menu adds the two resets.
class RoveEditorToolbarHost : public kx::ToolbarHostControl {
public:
    bool context_menu_build(kx::Menu& menu, uint32_t source, kx::Point at) override;
};

class RoveVavaorPane : public kx::BarDrawer, public HtmlSourcePane, public kx::ComboboxOwnerHooks {
public:
    RoveVavaorPane();
    ~RoveVavaorPane() override;
    RoveVavaorPane(const RoveVavaorPane&) = delete;
    RoveVavaorPane& operator=(const RoveVavaorPane&) = delete;

    // ===== Fields =====
    std::unique_ptr<HtmlSourceEditbox> source;
    RoveVavaControl preview;
    std::unique_ptr<RoveVavaor> editor;
    RoveEditorToolbarHost editor_toolbar;
    kx::ToolbarHostControl source_toolbar;
    kx::ComboboxControl* stock_format = nullptr;
    kx::ComboboxControl* font_face = nullptr;
    kx::ComboboxControl* font_size = nullptr;
    kx::String base;
    kx::String base_tag;
    kx::String doctype_line;
    int32_t output_line_length = 0x7fffffff;
    bool body_only = false;
    bool edit_compatibility_meta = true;
    bool preview_compatibility_meta = false;
    double minimum_height = 8.0;
    int32_t reopen_folder = -1;
    uint8_t show_source_toolbar = 1;
    // The file-content cache the pictures are looked up in (null: the
    // process's shared one), and the document's own pictures, which
    // Preview and Edit show for its "cid:" references.
    kx::FileCache* image_cache = nullptr;
    std::vector<RovePicture> images;

    // ===== Operations =====
    // The editor, made on first use.
    RoveVavaor& editor_get();
    // The document as the pane holds it (Edit's HTML while it is open and
    // complete), CR LF line ends.
    void html_get(kx::String& out);
    // A new document: the source takes it (undo and selection forgotten);
    // an open Preview or Edit shows it at once.
    void html_set(const char* text);
    // The same in UTF-16: the source stores UTF-16, so that text of any
    // script shows as itself in Raw; the views get it as UTF-8. html_get
    // then gives 7-bit HTML (characters above 0x7F as references).
    void html_set_w(const std::u16string& text);
    // The document as UTF-16, CR LF line ends.
    void html_get_w(std::u16string& out);
    // The pictures: the list emptied; a picture whose bytes are in a cache
    // entry; a file looked up in the cache by its path (added when not yet
    // cached) and listed under its file name, false when it cannot be read.
    void images_clear() { images.clear(); }
    void image_add(const kx::String& name, const kx::String& content_id, std::shared_ptr<kx::FileCacheRef> file);
    bool image_file_add(const kx::String& path);
    // The bytes of the listed picture a reference names; false when none.
    bool image_bytes(const std::string& name, std::string& bytes);
    void view_base_set(const char* text);
    void empty_document_load();
    void verify_links();
    void show_link_in_source(const kx::String& text);
    // Writes the Edit view's HTML back into the source; true when the
    // source changed.
    bool write_back();
    void source_toolbar_refresh();
    void editor_toolbar_build();
    // Switching: the pane's own folder change (Algorithms B).
    bool view_open(int folder) { return folder_select(folder, 0); }
    int view_get() const { return folder_get(); }

    // ===== Hooks for derived panes =====
    // Each switch may be vetoed (false) before the pane's own steps.
    virtual bool raw_switch_allowed() { return true; }
    virtual bool preview_switch_allowed() { return true; }
    virtual bool edit_switch_allowed() { return true; }
    // The preview's load of the prepared text.
    virtual void preview_load(kx::String& html);
    // The editor inserted or changed a picture.
    virtual void picture_inserted(const std::string&) {}
    virtual void picture_inserted_w(const std::u16string&) {}

    // ===== HtmlSourcePane =====
    void pasted_text_to_html(kx::String& text, bool wide) override;
    bool source_toolbar_shown() const override { return show_source_toolbar != 0; }
    void source_toolbar_show_set(bool shown) override;

    // ===== Control operations =====
    void default_value_set(const kx::Var& v) override;
    void settings_key_set(const char* key) override;
    void value_get(kx::Var& out) override;
    bool is_default() override;
    void default_restore() override;
    int min_height_get(int width) override;
    void shown_changing(bool showing) override;
    // Once shown (or no longer hidden), the view a text set while hidden
    // left opens again.
    void shown_changed(bool shown) override;
    void hidden_changed(bool hidden) override;
    bool menu_command(int id) override;
    bool folder_changing(Control* drawer, int old_index, int new_index, uint32_t flags) override;
    bool folder_opened(int index) override;
    void change_after(Control* changed) override;
    void enabled_changed(bool enabled) override;
    bool value_exchange(kx::Serializer& s) override;
    bool state_exchange(kx::Serializer& s) override;
    void window_attached() override;
    // Ctrl+Tab inside the pane steps its views, as in any drawer.
    bool subcontrol_key(Control* c, uint32_t key, uint32_t modifiers) override;
    kx::String& text_get(kx::String& out) override;
    bool text_set(const char* s) override;

    // ===== Combobox notifications =====
    void combo_list_shown(kx::ComboboxControl* box, bool open) override;
    void combo_changed(kx::ComboboxControl* box, int32_t reason) override;

private:
    // The source's text as the views take it: UTF-8 for a UTF-16 source.
    kx::String view_source_text() const;
    void view_pictures_attach(RoveVavaControl& view);
    void reopen_when_visible();
    void preview_show();
    void edit_show();
    bool editor_toolbar_built = false;
    bool switching = false;
};

} // namespace ostrel
