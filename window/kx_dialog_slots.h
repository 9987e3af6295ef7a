#pragma once
// The dialog kit's windows as the lower levels open them: one table of
// calls that the dialog kit installs at start-up. Until it does, every
// window answers cancelled at once, so nothing is chosen by accident.
//
// GUI thread only.

#include "core/string/kx_string.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

class WindowBase;
class DateTime;
struct SearchOptions;
class DIB;
class Icon;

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

// The "What" / "Where" question for files pasted or dropped on an
// editbox: the message is the window's title text (the icon is the
// caller's choice, not drawn by the form yet); what (0 "File contents", 1 "Filenames", 2 "Filepaths", 3
// "Hyperlinks") and where (0 at the caret or over the selection, 1 at the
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
    // The files question: true on OK with what and where chosen.
    bool (*files_paste_dialog)(FilesPasteRequest& request) = nullptr;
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
