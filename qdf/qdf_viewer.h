#pragma once
// QDFViewer: reads one help document. It owns the document, takes it in
// from a file (".qdfc" compiled, ".qdf" source), from source text or from
// a compiled stream, shows one topic at a time in its rendition view, and
// carries the drawer with the contents tree, the index, the search page and
// the favourites, the navigation buttons and the history. The per-document
// reader's settings live in a ".qdfd" file named after the document.
//
// GUI thread only.

#include "controls/edit/kx_editbox.h"
#include "controls/combo/kx_combobox.h"
#include "controls/kx_button.h"
#include "controls/kx_check_box.h"
#include "controls/kx_splitter.h"
#include "controls/kx_text_control.h"
#include "controls/list/kx_listbox.h"
#include "controls/pages/kx_bar_drawer.h"
#include "controls/tree/kx_tree.h"
#include "dialogs/kx_rendition_control.h"
#include "qdf/qdf_document.h"

#include <cstdint>

namespace kx {

class PrinterDC;
class QDFPrintWindow;
class Serializer;

// Navigation flags.
constexpr uint32_t QDF_NAV_NO_HISTORY = 1;
constexpr uint32_t QDF_NAV_MESSAGES = 2;

// Commands of the viewer and its window.
enum : int32_t {
    QDF_COMMAND_FORWARD = 11170,
    QDF_COMMAND_BACK = 11172,
    QDF_COMMAND_PREVIOUS = 11179,
    QDF_COMMAND_NEXT = 11180,
    QDF_COMMAND_KEYWORD = 11198,
    QDF_COMMAND_LOCATE_CONTENTS = 11218,
    QDF_COMMAND_FAVORITE_ADD = 11252,
    QDF_COMMAND_SEARCH = 11365,
    QDF_COMMAND_OPEN = 11374,
    QDF_COMMAND_ABOUT = 11378,
    QDF_COMMAND_FONT_SIZE = 11403,
    QDF_COMMAND_SPEAK = 11407,
    QDF_COMMAND_LOCATE_INDEX = 11463,
    QDF_COMMAND_PRINT = 11467,
    QDF_COMMAND_CONTEXT_MENU = 11548,
    QDF_COMMAND_INDEX_PREFIX = 11557,
    QDF_COMMAND_LINE_DOWN = 11558,
};

// The product number that names the folder of the settings files.
constexpr uint32_t QDF_VIEWER_PRODUCT = 37129;

struct QDFPrintSettings {
    double font_size = 10.0;
    double margin_left = 0.25;
    double margin_right = 0.25;
    double margin_top = 0.5;
    double margin_bottom = 0.5;
    String hardlink_format;
    int numbering_position = 5;
    String numbering_format;
    bool print_index = false;
    bool print_toc = false;
    bool reverse = false;

    QDFPrintSettings();
};

// Where the settings files go: beside the program when it runs portable,
// else the per-user data folder joined with the product number. Made when
// missing; empty when it cannot be.
String viewer_data_folder();
// The program's folder, against which relative document paths are read.
String viewer_program_folder();
// Tests point these elsewhere (empty: back to the real ones).
void viewer_folders_override(const String& program_folder, const String& data_folder);

// How external addresses are opened (the desktop's default program);
// replaceable for tests. Answers what it replaced.
using QDFExternalOpener = bool (*)(const String& address);
QDFExternalOpener qdf_external_opener_set(QDFExternalOpener opener);

class QDFViewer : public RenditionControl, public TreeOwnerHooks, public ListboxOwnerHooks {
public:
    QDFViewer();
    ~QDFViewer() override;
    QDFViewer(const QDFViewer&) = delete;
    QDFViewer& operator=(const QDFViewer&) = delete;

    // --- The document (paths in the 8-bit path form) ---
    QDFDocument document;
    String document_path;
    String settings_path;
    MemoryStream source_stream;
    int32_t current_topic = -1;
    QDFPrintSettings print_settings;

    // --- The view ---
    double scale_x = 1.0, scale_y = 1.0;
    int32_t viewport_width = 0;
    int32_t justify_offset = 0;
    int32_t laid_out_width = -1; // the viewport the current topic was laid out for
    int32_t laid_out_topic = -1;
    bool in_layout = false;
    String highlight_text;
    bool highlight_active = false;
    Rect hover_rect;
    String hover_title, hover_text;
    int32_t tab_contents = 0, tab_index = 1, tab_search = 2, tab_favorites = 3;
    bool tree_selecting = false;
    bool printing = false;
    Vector<QDFHistoryItem> history;
    int32_t history_position = 0;
    // The text size step of the topic view (-2..3) and the text size.
    int32_t doc_font_step = 0;
    double text_scale = 1.0;

    // --- The child controls ---
    BarDrawer drawer;
    SplitterControl splitter;
    TextControl toc_heading;
    TreeControl toc;
    HistoryComboboxControl index_search;
    Listbox index_list;
    HistoryComboboxControl search_field;
    Listbox search_results;
    CheckboxControl hilite_check;
    Listbox favorites;
    Editbox fav_topic;
    ButtonControl back_button, forward_button, previous_button, next_button, menu_button;

    // --- Loading and settings ---
    bool document_open(const String& path);
    bool source_set(const String& text);
    bool compiled_load(MemoryStream& stream);
    bool ensure_compiled();
    void lists_fill();
    bool settings_file_set(const String& path);
    bool settings_exchange(bool load);
    virtual void view_reset();
    virtual void document_close();
    bool loaded() const { return document.not_loaded == 0; }

    // --- Showing topics ---
    virtual bool topic_layout();
    bool topic_show(int32_t index, uint32_t flags);
    bool position_show(const QDFLocation& location, uint32_t flags);
    void relayout_all();
    void text_scale_update();

    // --- Links and history ---
    bool link_follow(const String& target, uint32_t flags);
    bool keyword_show(const String& text, uint32_t flags);
    bool section_show(const String& text, uint32_t flags);
    bool contents_show(const String& text, uint32_t flags);
    bool document_jump(const String& target, uint32_t flags);
    void history_push();
    void history_back();
    void history_forward();
    void history_clear();
    void history_go(const QDFHistoryItem& item);
    void topic_step(int32_t delta);
    bool contents_locate();
    void enable_states_update();
    // The link under a topic-area point (control coordinates); null if none.
    const QDFLink* link_at(int x, int y, Rect* union_rect = nullptr);
    // A link's effective target ("i" + argument becomes "i:" + argument).
    static String link_target(const QDFLink& link);

    // --- Search, highlight, favourites and the other commands ---
    void search();
    void search_result_open(int index);
    // The words a search found, marked in the topics shown; the control's
    // own highlight (on, flags) stays callable beside it.
    using Control::highlight_set;
    void highlight_set(const String& text);
    void highlight_apply();
    void favorite_add();
    bool locate_in_index();
    void index_prefix_select();
    void speak();
    bool command(int32_t id);

    // --- Printing (qdf_print.cpp) ---
    // The print command: the print window over the viewer's print
    // settings, then the job; afterwards the topic is shown again as on
    // the screen. False when nothing was printed.
    bool print();
    // The job: the topics laid out for the printer, divided into pages
    // and printed with the contents and the index as the settings ask;
    // the screen's layout is restored whatever happened.
    bool print_job(QDFPrintWindow& window);
    void print_window_fill(QDFPrintWindow& window);
    void print_settings_read(QDFPrintWindow& window);
    // Every topic to be laid out again for the screen.
    void screen_layout_restore();

    // --- Control slots ---
    bool menu_command(int id) override;
    void diagnostic_text_append(String& out) override;
    bool mouse_down(int x, int y, uint32_t flags) override;
    bool mouse_move(int x, int y, uint32_t flags) override;
    // The balloon over a hovered link: its title and address, pointing at
    // the link's rectangle.
    bool balloon_tip_hook(BalloonTip& tip) override;
    Rect& tip_rect_get(Rect& out) override;
    void scrollbar_changed(Control* bar, int value) override;
    bool rendition_prepare(bool painting) override;
    bool child_changed(Listbox* list, int32_t code) override;
    void tree_selection_changed(TreeControl* tree, int code, TreeControlBranch* old, uint32_t flags) override;
    bool context_menu_build(Menu& menu, uint32_t source, Point at) override;
    void font_step_changed() override;
    void framework_setting_changed(uint32_t code, int value) override;
    bool subcontrol_key(Control* c, uint32_t key, uint32_t modifiers) override;
    void subcontrol_checked(Control* c, bool on) override;

    // Adds the drawer's pages with their controls and the buttons (on the
    // viewer's window).
    void tabs_create();

private:
    bool print_job_run(QDFPrintWindow& window);
    bool print_contents_pages(PrinterDC& printer, const Rect& area, double px, Point offset);
    bool print_index_pages(PrinterDC& printer, const Rect& area, double px, Point offset,
                           const HashTable<int, String>& pages);
    bool read_file(const String& path, MemoryStream& out, String& error);
    void hover_clear();
};

} // namespace kx
