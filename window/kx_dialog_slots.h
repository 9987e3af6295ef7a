#pragma once
// The dialog kit's windows as the lower levels open them: one table of
// calls that the dialog kit installs at start-up. Until it does, every
// window answers cancelled at once, so nothing is chosen by accident.
//
// GUI thread only.

#include "core/string/kx_string.h"
#include "core/time/kx_date.h"
#include "core/values/kx_geometry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

class WindowBase;
class DateTime;
struct SearchOptions;
class DIB;
class Icon;
class PagePrinter;
class WindowAnimation;
class PrintJob;
class TextLayout;
template <class T, bool Plain>
class Vector;

// A one-line text prompt: the text comes in as the proposal and goes out
// as the answer.
struct TextPromptRequest {
    WindowBase* parent = nullptr;
    const char* title = nullptr;
    const char* prompt = nullptr;
    int32_t max_length = 0; // characters; 0 no limit
};

// The search window over an editbox: it edits the options (the program's
// shared ones) and ends with a search or without one.
struct SearchWindowRequest {
    WindowBase* parent = nullptr;
    SearchOptions* options = nullptr;
    // 0 search, 1 search and replace, 2 search only (a read-only text);
    // 0x80 the text searched is UTF-16.
    uint32_t flags = 0;
    bool replace_icon = false;
    // The search text may hold line breaks, and whether they count as such.
    bool multiline_text = false;
    bool line_breaks = false;
    std::u16string initial_text;
    // The window's title; null: its own.
    const char* title = nullptr;
};

// A report shown as a two-column table (name, value) in a modal window.
struct TableColumnSpec {
    const char16_t* heading = nullptr;
    uint32_t flags = 0;
    double width_factor = 0.0;
};
struct TableButtonSpec {
    const char16_t* text = nullptr;
    int32_t command = 0;
    const char16_t* tip = nullptr; // null: none
    const char* icon = nullptr;    // a stock icon's name
};
struct TableReportRequest {
    WindowBase* owner = nullptr;
    const char16_t* title = nullptr;
    int32_t frame_style = 0;
    int32_t icon_command = 0; // the window bears the icon of this command
    double width = 0.0;
    double height = 0.0;
    uint32_t window_flags = 0;
    String state_file;              // where the window keeps its state
    const char* state_key = nullptr;
    std::vector<TableColumnSpec> columns;
    int32_t sort_column = 0;
    int32_t sort_direction = 0;
    bool menu_button = false;
    std::vector<TableButtonSpec> buttons;
    // Row after row, one cell a column.
    std::vector<std::u16string> cells;
    int32_t row_count = 0;
    int32_t run_argument = 0;
};

// A whole-number prompt: the value comes in as the proposal and goes out
// as the answer. The range is the spin buttons' and the caller's to check:
// the prompt hands back whatever number was typed.
struct NumberPromptRequest {
    WindowBase* parent = nullptr;
    const char* title = nullptr;
    const char* prompt = nullptr;
    const char* label = nullptr; // beside the field; null none
    Icon* icon = nullptr;        // beside the prompt; null none
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t max_digits = 0; // characters the field takes; 0 no limit
    int32_t width = 0;      // the field's size in dialog units; 0 the default
    int32_t height = 0;
};

// The "Discard Paragraphs Containing" dialog's choices: they come in as
// the dialog's start and go out as the user left them. mode: 0 the content
// test, 1 longer than length_max, 2 shorter than length_min, -1 no radio
// button on; how: the content test's value (0 "Contains", 4 "Contains
// member", 1 "Doesn't contain", 2 "Has prefix", 3 "Has suffix"), -1 none
// chosen. search is UTF-16.
struct ParagraphsDiscardRequest {
    WindowBase* parent = nullptr;
    bool selection = false; // an ordinary selection limits the tool
    int32_t mode = 0;
    int32_t how = 0;
    bool case_sensitive = false;
    bool whole_word = false;
    int32_t length_max = 100;
    int32_t length_min = 100;
    String search;
};

// The calculator opened from an editbox: it starts from value and opens
// at rect (screen pixels, beside the editbox). Only with can_return may it
// hand a result back.
struct CalculatorRequest {
    WindowBase* owner = nullptr;
    Rect rect;
    bool can_return = false;
    double value = 0.0;
};

// The calendar opened from an editbox on date (today when the text held
// none); a read-only one shows the date but lets none be chosen.
struct CalendarRequest {
    WindowBase* owner = nullptr;
    Rect rect;
    bool read_only = false;
    Date date;
};

// A character map opened from an editbox: the Unicode map for UTF-16 text
// (its two character views in face), else the 8-bit map of charset opened
// with flags (its face from the settings). start is the character it
// starts on, 0 none. The characters the user confirms go to insert with
// target (UTF-16 for the Unicode map, bytes of the character set for the
// 8-bit map); a null insert takes none. The Unicode map then ends with
// result 1.
struct CharMapRequest {
    WindowBase* owner = nullptr;
    Rect rect;
    bool unicode = false;
    int32_t start = 0;
    uint32_t flags = 0;
    int32_t charset = 1;
    int32_t code_page = 0; // the code page shown with flag 0x40
    String face;
    void* target = nullptr;
    bool (*insert)(void* target, const char16_t* text, int32_t n) = nullptr;
    bool (*insert_narrow)(void* target, const char* text, int32_t n) = nullptr;
};

// The "Set Entire Column" dialog of a table column: how the column is to
// be filled. In: the column's form; out: the choices.
struct ColumnFillRequest {
    WindowBase* parent = nullptr;
    bool wide = false;        // the column holds UTF-16 text: so does text
    int32_t text_limit = 4096; // characters
    // The column editor's entries, offered in the text field; with
    // fixed_list they are the only texts and the other contents are off.
    std::vector<std::u16string> entries;
    bool fixed_list = false;
    bool clearable = false;
    int32_t mode = 0; // 0 text, 1 sequential numbers, 2 GUIDs
    String text;      // UTF-16 when wide, else 8-bit
    int64_t start = 1;
    int32_t scope = 0; // 0 all cells, 1 blank cells, 2 non-blank cells
};

// The "Trim Whitespace" dialog: the column (-1 none) and the three
// choices, in as the dialog starts and out as the user left them.
struct ColumnTrimRequest {
    WindowBase* parent = nullptr;
    std::vector<std::u16string> column_names;
    std::vector<int32_t> column_indexes;
    int32_t column = -1;
    int32_t leading = 1;  // 0 ignore, 1 each cell, 2 each line of each cell
    int32_t trailing = 1;
    bool reduce = false;
};

// The "What" / "Where" question for files pasted or dropped on an
// editbox: the message is the window's title text (the icon is the
// caller's choice, not drawn by the form yet); what (0 "File contents",
// 1 "Filenames", 2 "Filepaths", 3 "Hyperlinks") and where (0 at the caret or over the selection, 1 at the
// end, 2 replacing all) come in as the buttons to start from and go out as
// the user's choice.
struct FilesPasteRequest {
    WindowBase* parent = nullptr;
    const char* title = nullptr;
    const char* message = nullptr;
    Icon* icon = nullptr;
    bool selection = false; // "Overwrite selection" in place of "Insert at caret"
    bool empty = false;     // an empty editbox: the "Where" buttons are disabled
    int32_t what = 0;
    int32_t where = 0;
};


// The table's "Export To CSV File" dialog: a check list of the columns
// offered, and below it the choices that apply. In: what is offered and
// how each choice starts; out: the user's choices.
struct TableExportRequest {
    WindowBase* parent = nullptr;
    const char* title = nullptr;
    const char* prompt = nullptr;
    std::vector<std::u16string> columns;
    std::vector<uint8_t> checked; // one per column
    bool offer_selected_rows = false;
    bool selected_rows = false;
    bool offer_encoding = false;
    int32_t encoding = 0; // 0 8-bit, 1 UTF-8, 2 UTF-16 LE, 3 UTF-16 BE
    const char* help_url = nullptr; // the encoding help button's page
    bool offer_titles = false;
    bool titles = true; // "Export column names on first line"
    Icon* icon = nullptr; // the window's; null none
};

// The character-set question of a CSV import: the first choice keeps the
// system's code page (named by default_name), the second takes code_page
// from the character-set list.
struct CsvCharsetRequest {
    WindowBase* parent = nullptr;
    const char* title = nullptr;
    std::string default_name;
    bool alternate = false;
    int32_t code_page = 0;
    Icon* icon = nullptr; // the window's; null none
};

// A prompt above a column of radio options: choice comes in as the one
// selected at the start and goes out as the user's.
struct OptionChoiceRequest {
    WindowBase* parent = nullptr;
    const char* title = nullptr;
    const char* prompt = nullptr;
    std::vector<const char*> options;
    int32_t choice = 0;
    Icon* icon = nullptr; // the window's; null none
};

// The column-mapping window of a CSV import: one drop-down of the table's
// columns per file column. mapping holds, per file column, the index of
// the table column chosen (-1 none); table_indexes are the indexes of the
// columns offered, in the order of table_columns.
struct CsvColumnMapRequest {
    WindowBase* parent = nullptr;
    const char* title = nullptr;
    std::vector<std::u16string> file_columns;
    std::vector<std::u16string> table_columns;
    std::vector<int32_t> table_indexes;
    std::vector<int32_t> mapping;
    bool offer_delete = false; // the table has rows to delete
    bool delete_rows = false;
    Icon* icon = nullptr; // the window's; null none
};

// The colour picker at rect (screen pixels, the field's) over owner,
// starting from colour: true with the chosen colour in it.
struct ColorPickerRequest {
    WindowBase* owner = nullptr;
    Rect rect;
    uint32_t colour = 0;
};

// A list of UTF-16 entries under a prompt: chosen comes back as the
// position of the entry picked (-1 none). With a checkbox text the window
// has that checkbox, preset from checked and read back.
struct ListChoiceRequest {
    WindowBase* parent = nullptr;
    const char* title = nullptr;
    const char* prompt = nullptr;
    Icon* icon = nullptr;
    std::vector<std::u16string> entries;
    int32_t width = 0; // the window's size units; 0 its own
    int32_t height = 0;
    uint32_t flags = 0;
    const char* checkbox_text = nullptr;
    const char* checkbox_title = nullptr;
    const char* checkbox_tip = nullptr;
    bool checked = false;
    int32_t chosen = -1;
};

// The "Choose Files" window over parent, in folder (UTF-16, may be empty),
// titled title (null: its own): true with the chosen paths.
struct FilesChooseRequest {
    WindowBase* parent = nullptr;
    std::u16string folder;
    const char* title = nullptr;
    bool multiple = true;
    std::vector<std::u16string> paths;
};

struct DialogSlots {
    // True with the answer in text; false when cancelled.
    bool (*text_prompt)(const TextPromptRequest& request, String& text) = nullptr;
    // The Insert Date/Time chooser: true with the chosen pattern
    // (DateTime::format letters) for when; false when cancelled.
    bool (*datetime_format_choose)(WindowBase* parent, String& pattern, const DateTime& when) = nullptr;
    // The "Capture Window Image" dialog over the window.
    void (*capture_dialog)(WindowBase* window) = nullptr;
    // The image print window over the picture, run with the title: true
    // when it printed.
    bool (*image_print)(WindowBase* parent, const DIB& image, const char* title) = nullptr;
    // The report that a file was made (its name, folder and size, with
    // Open and Explore): title and message in UTF-16, the path 8-bit.
    void (*file_created)(WindowBase* parent, const String& path, const char16_t* title,
                         const char16_t* message) = nullptr;
    // True when the search window ends with a search to run.
    bool (*search_window)(const SearchWindowRequest& request) = nullptr;
    // The window's result (1 Copy, 0 Close or closed).
    int (*table_report)(const TableReportRequest& request) = nullptr;
    // True with the number in value; false when cancelled.
    bool (*number_prompt)(const NumberPromptRequest& request, int32_t& value) = nullptr;
    // The macro manager over the window: r > 0 plays macro r - 1, r < 0
    // records into slot -1 - r, 0 does nothing.
    int32_t (*macro_manager)(WindowBase* parent) = nullptr;
    // The discard-paragraphs dialog: true on OK with the request updated.
    bool (*paragraphs_discard_dialog)(ParagraphsDiscardRequest& request) = nullptr;
    // The busy window over parent while a long tool runs (title, text),
    // and its closing.
    void (*busy_open)(WindowBase* parent, const char* title, const char* text) = nullptr;
    void (*busy_close)() = nullptr;
    // A busy animation in a square of a window's client area (pixels)
    // while the window's own thread works and pumps now and then; its
    // stop takes the handle back (null: nothing ran).
    WindowAnimation* (*busy_animation_start)(WindowBase* window, const Rect& square) = nullptr;
    void (*busy_animation_stop)(WindowAnimation* animation) = nullptr;
    // An editbox's tools. The calculator: true when it was accepted, with
    // its value in result. The calendar: true when a date was chosen, with
    // it as the locale's date text (UTF-16) in text. The character map runs
    // until closed.
    bool (*calculator)(const CalculatorRequest& request, double& result) = nullptr;
    bool (*calendar)(const CalendarRequest& request, String& text) = nullptr;
    void (*character_map)(const CharMapRequest& request) = nullptr;
    // Speaks a text (UTF-16 when wide, else 8-bit) through the system's
    // speech service behind a busy window over owner.
    void (*text_speak)(WindowBase* owner, const String& text, bool wide) = nullptr;
    // The table's column dialogs: true on OK with the request updated.
    bool (*column_fill_dialog)(ColumnFillRequest& request) = nullptr;
    bool (*column_trim_dialog)(ColumnTrimRequest& request) = nullptr;
    // The files question: true on OK with what and where chosen.
    bool (*files_paste_dialog)(FilesPasteRequest& request) = nullptr;
    // A table's CSV export dialog: true on OK with the request updated.
    bool (*table_export_dialog)(TableExportRequest& request) = nullptr;
    // The character-set question of a CSV import: true on OK.
    bool (*csv_charset_dialog)(CsvCharsetRequest& request) = nullptr;
    // A choice among radio options: true on OK with the choice made.
    bool (*option_choice)(OptionChoiceRequest& request) = nullptr;
    // The column-mapping window of a CSV import: true on OK with the
    // mapping chosen. The caller checks it and may open it again.
    bool (*csv_column_map)(CsvColumnMapRequest& request) = nullptr;
    // A progress window over parent (title, text) with Cancel; its steps
    // answer false once the user cancelled. Without one nothing shows and
    // the work goes on.
    void (*progress_open)(WindowBase* parent, const char* title, const char* text, Icon* icon) = nullptr;
    bool (*progress_step)(int64_t done, int64_t total) = nullptr;
    void (*progress_close)() = nullptr;
    // The export report ("The export was successful." with the file's
    // name, folder and size, Open and Explore): the path UTF-16.
    void (*export_report)(WindowBase* parent, const String& path, const char16_t* title,
                          const char16_t* message, Icon* icon) = nullptr;
    // The picker controls' windows: the colour picker and the list
    // choice (true when the user confirmed) and the "Choose Files" window
    // (true with paths).
    bool (*color_picker)(ColorPickerRequest& request) = nullptr;
    bool (*list_choice)(ListChoiceRequest& request) = nullptr;
    bool (*files_choose)(FilesChooseRequest& request) = nullptr;
    // The Copy Files tool over files (UTF-16 paths, sorted and perhaps
    // shortened in place), with the problems met while the list was built
    // (UTF-16, may be null) and a destination to propose (UTF-16, may be
    // empty): the number of files copied, -1 when nothing was attempted.
    int32_t (*files_copy)(WindowBase* parent, Vector<String, false>& files, const String* problems,
                          const String& destination) = nullptr;
    // The text-printing window over parent, titled with the document's
    // title: its options go into the job and a printer is chosen. True when
    // the job is ready to print; false when cancelled.
    bool (*text_print_window)(WindowBase* parent, PrintJob& job, const char16_t* title) = nullptr;
    // The print preview the print window's "Print Preview" asks for, over
    // parent: of a text job's layout (the editbox's print), or of the pages
    // an engine draws (the tree's print). True when the user chose "Print
    // All", and the caller then prints every page; false when the preview
    // was left without printing, and while no preview is installed, so a
    // preview asked for never prints instead.
    bool (*text_print_preview)(WindowBase* parent, PrintJob& job, TextLayout& layout) = nullptr;
    bool (*pages_print_preview)(WindowBase* parent, PrintJob& job, PagePrinter& engine) = nullptr;
};

// Installs the table (an empty one: the defaults) and answers the old one.
DialogSlots dialog_slots_set(const DialogSlots& slots);
const DialogSlots& dialog_slots();

// The text prompt through the table: false (cancelled) while none is
// installed.
bool text_prompt_run(const TextPromptRequest& request, String& text);

// The framework's one remembered search text, shared by every list.
String& search_text_remembered();

} // namespace kx
