#pragma once
// DocumentWindow: the framework window that edits a list of documents,
// one tab per document when the tabbed interface is on. It owns the list,
// the tab bar, the caption, the settings every document editor shares,
// the commands New, Open, Save, Save As, Close and the next and previous
// file of a folder, and the coordination with the other document windows
// (in this process and in the user's other instances) and with changes
// other programs make to the open files.
//
// How a document is read, written and shown is the derived window's: open
// and write_to have no body here.
//
// Paths are 8-bit paths (files/paths/kx_narrow_path.h): ASCII, or '|'
// and UTF-8. File names on this system tell letter case apart, so every
// comparison of two paths here is exact; only the order of a folder's
// files ignores case, as `ls | sort -f` lists them.
//
// GUI thread only.

#include "controls/pages/kx_bar_drawer.h"
#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"
#include "core/time/kx_date.h"
#include "window/kx_window_base.h"

#include <cstdint>
#include <memory>

namespace kx {

class Serializer;
class WelcomePanel;

// Commands of a document window.
constexpr int32_t DOCUMENT_SAVE_AS = 11158;
constexpr int32_t DOCUMENT_SETTINGS_SAVE = 11171;
constexpr int32_t DOCUMENT_LAST_REOPEN = 11178;
constexpr int32_t DOCUMENT_NEXT_FILE = 11277;
constexpr int32_t DOCUMENT_PREVIOUS_FILE = 11330;
constexpr int32_t DOCUMENT_NEW = 11373;
constexpr int32_t DOCUMENT_OPEN = 11374;
constexpr int32_t DOCUMENT_SAVE = 11375;
constexpr int32_t DOCUMENT_CLOSE = 11376;
constexpr int32_t DOCUMENT_CLOSE_NO_ASK = 11559;
constexpr int32_t DOCUMENT_TABBED_TOGGLE = 11570;
constexpr int32_t DOCUMENT_WELCOME_TOGGLE = 12945;
constexpr int32_t DOCUMENT_WELCOME_ALPHABETIZE = 12948;
constexpr int32_t DOCUMENT_DETECT_CHANGES = 16008;
constexpr int32_t DOCUMENT_CHANGE_CHECK = 16010;

// The string-message codes the document windows answer each other.
constexpr uint32_t DOCUMENT_ASK_HAS = 16026;
constexpr uint32_t DOCUMENT_ASK_SELECT = 16027;
constexpr uint32_t DOCUMENT_ASK_OPEN = 16028;
constexpr uint32_t DOCUMENT_ASK_OPEN_IF_EMPTY = 16029;
constexpr uint32_t DOCUMENT_ASK_EMPTY = 16030;
constexpr uint32_t DOCUMENT_ASK_REUSABLE = 16031;

// open's flags and results.
constexpr int DOCUMENT_OPEN_ORDINARY = 0;
constexpr int DOCUMENT_OPEN_RECENT = 1;
constexpr int DOCUMENT_OPEN_MESSAGE = 2;
constexpr int DOCUMENT_OPEN_CANCELLED = 17;

// The most windows of the class asked whether they hold a file.
constexpr int DOCUMENT_INSTANCES_MOST = 512;
// The time difference (seconds) an outside change must exceed.
constexpr int64_t DOCUMENT_CHANGE_TOLERANCE = 1;

// One open document.
struct DocumentInstance {
    String path;        // empty while never saved
    DateTime file_time; // null: no outside-change check
    uint8_t modified_mark = 0;
};

// The tab bar: one tab per document, in the order of the documents, and a
// small button that closes the current one.
class DocumentTabBar : public BarDrawer {
public:
    DocumentTabBar();
    ButtonControl* close_button = nullptr;
};

// A narrow path as UTF-16 (empty when it does not convert).
String path_wide_get(const String& path);

class DocumentWindow : public WindowBase {
public:
    DocumentWindow();
    ~DocumentWindow() override;
    DocumentWindow(const DocumentWindow&) = delete;
    DocumentWindow& operator=(const DocumentWindow&) = delete;

    // ===== Fields =====
    String last_directory;   // with a trailing separator
    String last_document;
    String application_name; // UTF-16
    const char16_t* file_filter = nullptr;
    const char16_t* default_extension = nullptr;
    int32_t usage_mode = 0;
    uint8_t change_question_open = 0;
    uint8_t stores_detect_changes = 0;
    uint8_t stores_full_path = 0;
    uint8_t stores_show_welcome = 0;
    uint8_t stores_lock_file = 0;
    uint8_t keep_one_open = 0;
    uint8_t open_at_last_document = 1;
    uint8_t no_settings_save_on_close = 0;
    uint8_t destroy_when_empty = 0;
    String document_noun; // UTF-16
    uint8_t welcome_suppressed = 0;
    uint8_t paste_any_extension = 0;
    std::unique_ptr<WelcomePanel> welcome_panel;
    Vector<DocumentInstance> documents;
    std::unique_ptr<DocumentTabBar> tab_bar;
    uint8_t auto_open = 0;
    uint8_t record_history = 1;
    uint8_t full_path = 1;
    uint8_t detect_changes = 1;
    uint8_t show_welcome = 1;
    uint8_t lock_file = 0;

    // ===== Overridden window operations =====
    void on_activate(bool active) override;
    bool may_close(uint32_t reason) override;
    void on_closing() override;
    void command(int32_t id) override;
    void on_create() override;
    void file_history_open(const String& path) override;
    bool on_key(uint32_t code, uint32_t modifiers) override;
    void layout() override;
    void enable_states_update() override;
    LRESULT on_string_message_w(uint32_t code, const char16_t* text) override;
    bool query_end_session() override;
    bool folder_changing(Control* drawer, int old_index, int new_index, uint32_t flags) override;
    void folder_changed(Control* drawer, int old_index, int new_index, uint32_t flags) override;
    bool drag_accept(const DropDescription& drop) override;
    bool on_drop_files_w(const DropDescription& drop, const Vector<String>& paths) override;

    // The close question (the framework asks it with 8 added).
    virtual bool close_query(int flags);
    // A file list dropped on the caption: true when handled.
    virtual bool caption_drop(Point screen, const Vector<String>& paths);

    // ===== New virtual operations =====
    virtual void title_update();
    virtual bool current_is_modified();
    virtual bool open_file_choose(String& path, const char16_t* title);
    virtual void document_close_current();
    virtual DocumentInstance* document_add(String caption);
    virtual bool document_new();
    virtual bool document_is_reusable(int index);
    virtual int open(const char* path, int flags) = 0;
    virtual int open_command();
    virtual void open_from_message(const char16_t* path);
    virtual bool write_to(const char* path) = 0;
    virtual bool save_as();
    virtual void title_updated() {}
    virtual void before_close() {}
    virtual void after_close() {}
    virtual void document_added(int, DocumentInstance*, DocumentTabBar*) {}
    virtual void document_remove(int index, DocumentInstance* doc);
    virtual bool new_refused() { return false; }
    virtual void after_new() {}
    virtual void document_opened(const char* path);
    virtual int reopen(const char* path);
    virtual bool path_prepare(const char* path);
    virtual void after_write(const char*) {}
    virtual bool tab_change_allowed(Control*, int, int, uint32_t) { return false; }
    virtual void tab_switched(Control*, int, int, uint32_t) {}
    virtual void history_loaded_empty() {}
    virtual void reload_prepare() {}
    virtual void reload_finish() {}

    // ===== Other operations =====
    DocumentInstance* current_get();
    int current_index_get() const;
    DocumentInstance* document_get(int i);
    int document_find(const String& path) const;
    void tab_select(int i);
    bool is_tabbed() const { return tab_bar != nullptr; }
    bool tabs_create();
    void tabbed_toggle();
    void tab_caption_set(int i, const String& text_w);
    String current_path_get();
    String current_path_get_w();
    String current_name_get_w();
    String current_name_no_extension_get_w();
    String document_path_get(int i);
    String document_path_get_w(int i);
    bool current_path_is_empty();
    void current_path_set(const char* path);
    String last_directory_get_w() const;
    void application_name_set(const char* text);
    String application_name_get_w() const { return application_name; }
    String noun_title_get() const;
    bool save();
    bool save_to(const char* path);
    bool sibling_open(int step);
    void last_folder_explore();
    int open_path_w(const char16_t* path, int flags);
    void document_close_command(int flags);
    bool documents_close_all(int flags);
    void settings_exchange(Serializer& s, int flags);
    bool clipboard_file_open();
    // A path at the front of the file history (duplicates compared
    // exactly); an empty path is ignored.
    void history_add(const String& path);

    // Instances and outside changes.
    bool open_elsewhere_check(const char* path);
    bool last_document_reopen();
    void current_change_check();
    void outside_change_check(int index);
    void current_reload();

    // The welcome panel's side in the window (welcome_panel.cpp).
    WelcomePanel* welcome_panel_create(int picture_resource);
    void welcome_panel_update();
    bool welcome_panel_show_update();
    bool welcome_panel_in_use() const;
    bool welcome_panel_shown() const;
    uint8_t* welcome_alphabetize_flag();
    int welcome_selected_open();

protected:
    // A tab's caption for a path: its file name, shortened for display.
    String tab_caption_of(const String& path) const;
    // The last-write time of a narrow path; null when unreadable.
    static DateTime file_time_of(const String& path);
    // The noun as UTF-8 text for the messages.
    String noun_8bit() const;
};

// The windows of the class in this process and in the user's other
// instances (excluded skipped) asked whether they hold the path (16026,
// 2,500 ms each, at most 512): the first that answers non-zero, else 0.
HWND other_instance_find(const String& window_class, const String& path, HWND excluded);
HWND other_instance_find_w(const String& window_class, const String& path_w, HWND excluded);

} // namespace kx
