// The dialog kit's slot table and the remembered search text.

#include "window/kx_dialog_slots.h"

namespace kx {

namespace {

DialogSlots g_slots;
String g_search_text;

} // namespace

DialogSlots dialog_slots_set(const DialogSlots& slots)
{
    const DialogSlots old = g_slots;
    g_slots = slots;
    return old;
}

const DialogSlots& dialog_slots() { return g_slots; }

bool text_prompt_run(const TextPromptRequest& request, String& text)
{
    if (!g_slots.text_prompt)
        return false;
    return g_slots.text_prompt(request, text);
}

String& search_text_remembered() { return g_search_text; }

} // namespace kx
