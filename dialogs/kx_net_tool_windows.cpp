// The server tests' result window and the Locate Mail Server tool's input
// window behind the network hooks.

#include "dialogs/kx_net_tool_windows.h"

#include "dialogs/kx_input_window.h"
#include "dialogs/kx_locate_window.h"
#include "net/kx_net_windows.h"

#include <algorithm>

namespace kx {

namespace {

// Shows a server test's transcript in a modal text window under a coloured tally banner, and plugs
// that window, an input prompt and the locate window into the network code's table of calls.
// Install copies the table already in place, overwrites three entries and makes the copy current;
// uninstall puts the earlier table back. A call to result_show builds the window on the stack,
// runs its loop and returns whether the user asked for a repeat.
ServerResultWindow::ShownHook g_shown_hook = nullptr;

} // namespace

// --- The result window ----------------------------------------------------------

ServerResultWindow::ServerResultWindow()
{
    // A click on the tally runs the test again, as the Repeat button does.
    tally.click_command = SERVER_RESULT_COMMAND_REPEAT;
}

void ServerResultWindow::tally_set(const char* text, int kind)
{
    // A kind other than success or failure gets the yellow colouring.
    switch (kind) {
    case NET_TALLY_SUCCESS: tally.green_set(); break;
    case NET_TALLY_FAILURE: tally.red_set(); break;
    default: tally.yellow_set(); break;
    }
    tally.text_set(text ? text : "");
}

ServerResultWindow::ShownHook ServerResultWindow::shown_hook_set(ShownHook hook)
{
    const ShownHook old = g_shown_hook;
    g_shown_hook = hook;
    return old;
}

ServerResultWindow::ShownHook ServerResultWindow::shown_hook() { return g_shown_hook; }

void ServerResultWindow::on_create()
{
    TextWindow::on_create();
    tally.parent_set(this);
}

int32_t ServerResultWindow::tally_height()
{
    // Two lines of the banner's own enlarged text, as the banner measures
    // them.
    return std::max(24, tally.min_height_get(0));
}

void ServerResultWindow::size_hook(Size& size)
{
    // The added height is what layout_hook takes from the text area, so both must compute the gap
    // alike. With a font height of 15 the gap is max(2, 5) = 5, and a tally height of 40 adds 45.
    size.height += tally_height() + std::max(2, default_font_height() / 3);
    size.width = std::max(size.width, int32_t(24 * text_width_unit()));
}

void ServerResultWindow::layout_hook(Rect& text_area)
{
    const int32_t gap = std::max(2, default_font_height() / 3);
    const int32_t h = tally_height();
    // With gap 5, h 40 and the area's top at 0 the banner runs from 5 to 39, and the text then
    // starts at 45.
    tally.rect_set(Rect(text_area.left + gap, text_area.top + gap, text_area.right - gap, text_area.top + h - 1));
    text_area.top += h + gap;
}

void ServerResultWindow::command(int32_t id)
{
    if (id == SERVER_RESULT_COMMAND_REPEAT) {
        // The flag is set before the window goes, because result_show reads it through repeated()
        // after the loop has ended.
        text_window_flags |= TEXT_WINDOW_CLOSED_BY_TIMER;
        result = id;
        destroy(CLOSE_NO_ASK);
        return;
    }
    TextWindow::command(id);
}

namespace {

const NetWindowCalls* g_previous = nullptr;
NetWindowCalls g_calls{};
bool g_installed = false;

bool result_show(WindowBase* owner, const char* title, const Icon* icon, const char* help_document,
                 const char* help_topic, const char* transcript, const char* tally, int tally_kind)
{
    ServerResultWindow w;
    if (icon)
        w.icon_set(const_cast<Icon*>(icon));
    if (help_document && *help_document)
        w.help_set(help_document, help_topic ? help_topic : "");
    w.tally_set(tally, tally_kind);
    // A window that could not be prepared gives the caller the same false as one closed without a
    // repeat.
    if (!w.prepare(owner, title ? title : "", transcript ? transcript : "", SERVER_RESULT_FLAGS))
        return false;
    w.button_add("Repeat", SERVER_RESULT_COMMAND_REPEAT, "Run the test again.");
    w.tally.shown_set(true);
    w.relayout_mark();
    w.relayout_now();
    if (g_shown_hook)
        g_shown_hook(w);
    w.run_modal();
    return w.repeated();
}

bool input_ask(WindowBase* parent, const char* title, const char* label, const char* prompt, const Icon* icon,
               String& answer)
{
    InputWindow w;
    if (icon)
        w.icon_set(const_cast<Icon*>(icon));
    if (label && *label)
        w.label.text_set(label);
    // The prompt starts from a copy; answer is written after run succeeds, so a cancelled prompt
    // leaves it unchanged.
    const String initial = answer;
    if (!w.run(parent, title ? title : "", prompt ? prompt : "", 0, INPUT_SELECT_ALL, &initial))
        return false;
    answer = w.value_get();
    return true;
}

} // namespace

void net_tool_windows_install()
{
    if (g_installed)
        return;
    g_installed = true;
    g_previous = net_window_calls();
    // Entries other than the three set below keep the earlier calls.
    if (g_previous)
        g_calls = *g_previous;
    g_calls.result_show = result_show;
    g_calls.input_ask = input_ask;
    g_calls.locate_window_show = locate_window_show;
    net_window_calls_set(&g_calls);
}

void net_tool_windows_uninstall()
{
    if (!g_installed)
        return;
    g_installed = false;
    // Another table may have been installed since; it is then left in place.
    if (net_window_calls() == &g_calls)
        net_window_calls_set(g_previous);
    g_previous = nullptr;
}

} // namespace kx
