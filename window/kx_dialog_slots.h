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
class Icon;

// A one-line text prompt: the text comes in as the proposal and goes out
// as the answer.
struct TextPromptRequest {
    WindowBase* parent = nullptr;
    const char* title = nullptr;
    const char* prompt = nullptr;
    int32_t max_length = 0; // characters; 0 no limit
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
    // True with the number in value; false when cancelled.
    bool (*number_prompt)(const NumberPromptRequest& request, int32_t& value) = nullptr;
    // The macro manager over the window: r > 0 plays macro r - 1, r < 0
    // records into slot -1 - r, 0 does nothing.
    int32_t (*macro_manager)(WindowBase* parent) = nullptr;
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
