// Fuzz target of the dialog-description reader, which reads texts that
// template authors write (the Q-Merge prompt): any bytes parsed into a
// form. A failed parse gives one of the reader's messages, its position
// lies inside the text and the message marks the text there; whatever was
// built attaches to a window, collects its results and is deleted again.

#include "fuzz/controls_world.h"

#include "dialogs/kx_dialog_form.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace kx;

namespace {

WindowBase* g_window = nullptr;

bool known_message(const std::string& line)
{
    static const char* const k_messages[] = {
        "Type name expected",
        "'{' or ';' expected after type name.",
        "Property name expected",
        "Expected a property value inside tick marks.",
        "Expected a semi-colon or closing brace.",
        "Expected a semi-colon.",
    };
    for (const char* m : k_messages)
        if (line == m)
            return true;
    return line.rfind("Invalid type: ", 0) == 0 && line.size() > 14;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_window = fuzz_controls::world_start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192)
        return 0;
    String text;
    text.set(data, int(size));
    DialogForm form;
    int32_t position = -1;
    String message;
    const bool ok = form.parse(text, &position, &message);
    if (!ok) {
        if (position < 0 || size_t(position) > size)
            std::abort();
        const std::string all(message.data ? message.data : "", size_t(message.length));
        const std::string source(reinterpret_cast<const char*>(data), size);
        const size_t cut = all.find("\r\n\r\n");
        if (cut == std::string::npos || !known_message(all.substr(0, cut)))
            std::abort();
        if (all.substr(cut + 4) != source.substr(0, size_t(position)) + " <!ERROR!> " + source.substr(size_t(position)))
            std::abort();
    }
    form.controls_attach(g_window);
    g_window->enable_states_update();
    form.results_collect();
    g_window->controls_remove_all();
    return 0;
}
