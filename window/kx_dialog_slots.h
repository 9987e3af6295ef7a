#pragma once
// The dialog kit's windows as the lower levels open them: one table of
// calls that the dialog kit installs at start-up. Until it does, every
// window answers cancelled at once, so nothing is chosen by accident.
//
// GUI thread only.

#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {

class WindowBase;
class DateTime;

// A one-line text prompt: the text comes in as the proposal and goes out
// as the answer.
struct TextPromptRequest {
    WindowBase* parent = nullptr;
    const char* title = nullptr;
    const char* prompt = nullptr;
    int32_t max_length = 0; // characters; 0 no limit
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

struct DialogSlots {
    // True with the answer in text; false when cancelled.
    bool (*text_prompt)(const TextPromptRequest& request, String& text) = nullptr;
    // The Insert Date/Time chooser: true with the chosen pattern
    // (DateTime::format letters) for when; false when cancelled.
    bool (*datetime_format_choose)(WindowBase* parent, String& pattern, const DateTime& when) = nullptr;
    // The "Capture Window Image" dialog over the window.
    void (*capture_dialog)(WindowBase* window) = nullptr;
    // The report that a file was made (its name, folder and size, with
    // Open and Explore): title and message in UTF-16, the path 8-bit.
    void (*file_created)(WindowBase* parent, const String& path, const char16_t* title,
                         const char16_t* message) = nullptr;
    // The discard-paragraphs dialog: true on OK with the request updated.
    bool (*paragraphs_discard_dialog)(ParagraphsDiscardRequest& request) = nullptr;
    // The busy window over parent while a long tool runs (title, text),
    // and its closing.
    void (*busy_open)(WindowBase* parent, const char* title, const char* text) = nullptr;
    void (*busy_close)() = nullptr;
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
