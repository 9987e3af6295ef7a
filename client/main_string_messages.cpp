// The main window's string messages.

#include "client/main_string_messages.h"

namespace ostrel {

namespace {

void string_message_ignored(uint32_t, const kx::String&) {}
StringMessageFn g_sink = string_message_ignored;

} // namespace

StringMessageFn main_string_message_set(StringMessageFn fn)
{
    StringMessageFn old = g_sink;
    g_sink = fn ? fn : string_message_ignored;
    return old;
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
