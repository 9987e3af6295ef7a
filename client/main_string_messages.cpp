// The main window's string messages.

#include "client/main_string_messages.h"

#include "client/client_startup.h"
#include "window/kx_string_message.h"

#include <cstring>

namespace ostrel {

namespace {

void string_message_ignored(uint32_t, const kx::String&) {}
// Never null, as it starts with the do-nothing function and the setter swaps null for it, so the
// dispatch calls it untested.
StringMessageFn g_sink = string_message_ignored;

} // namespace

StringMessageFn main_string_message_set(StringMessageFn fn)
{
    StringMessageFn old = g_sink;
    g_sink = fn ? fn : string_message_ignored;
    // The first call answers the do-nothing default, not null; handing the answer back to this
    // function restores the earlier state.
    return old;
}

bool instance_command_allowed(const char* window_class, uint32_t command)
{
    if (!window_class || std::strcmp(window_class, CLIENT_MAIN_WINDOW_CLASS) != 0)
        return true;
    // For the main window's class, 16410 passes while 16437 gives false.
    return command == STRING_MESSAGE_COMPOSE_TO || command == STRING_MESSAGE_EMAIL_OPEN ||
           command == kx::STRING_MESSAGE_ACTIVATE_ONLY;
}

bool main_string_message_dispatch(uint32_t command, const kx::String& text)
{
    switch (command) {
    case STRING_MESSAGE_COMPOSE_TO:
    case STRING_MESSAGE_TRUSTED_ADD:
    case STRING_MESSAGE_EMAIL_OPEN:
        g_sink(command, text);
        return true;
    default:
        return false;
    }
}

} // namespace ostrel
