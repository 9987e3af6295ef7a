// Messages anchored at a control, and the help keyword test.

#include "window/kx_control_message.h"

#include "controls/base/kx_control.h"
#include "core/string/kx_cstr.h"
#include "core/text/kx_codepage.h"
#include "files/io/kx_delete_at_exit.h"
#include "files/io/kx_temp_file.h"
#include "window/kx_help_launch.h"
#include "window/kx_window_base.h"

#include <cstdarg>
#include <cstdio>

namespace kx {

namespace {

// Null means no hook is installed, and control_message_run then uses control_message_default.
ControlMessageHook g_hook = nullptr;

// Converts the text to UTF-8 and writes it to stderr with a line end; a text that fails to convert
// prints nothing.
void print_wide(const char16_t* text)
{
    String utf8;
    if (!wide_to_multibyte(text, KX_ALL, utf8, CP_UTF8_CODEPAGE, nullptr, 0))
        return;
    // The precision limits the print to the string's length, and a null buffer is replaced by "".
    std::fprintf(stderr, "%.*s\n", utf8.length, utf8.data ? utf8.data : "");
}

// A Windows-1252 text as UTF-16 (null: empty).
String wide_of(const char* text)
{
    String wide;
    if (text && *text)
        (void)multibyte_to_wide(text, KX_ALL, wide, CP_WINDOWS_1252); // 1252 maps every byte
    return wide;
}

// The result points into the string's own buffer, so the String must outlive every use of it.
const char16_t* units_of(const String& wide) { return wide.data ? wide.data_w() : u""; }

} // namespace

// Returns the hook it replaces, so a caller can put that one back later; setting null brings back
// the stderr output.
ControlMessageHook control_message_hook_set(ControlMessageHook hook)
{
    const ControlMessageHook before = g_hook;
    g_hook = hook;
    return before;
}

void control_message_default(const ControlMessageRequest& request)
{
    print_wide(request.text);
    if (request.detail && *request.detail)
        print_wide(request.detail);
}

void control_message_run(const ControlMessageRequest& request)
{
    if (g_hook)
        g_hook(request);
    else
        control_message_default(request);
}

// --- Messages at a control ---

void WindowBase::control_message_at(Control* c, const char16_t* text, const char16_t* detail, Icon* message_icon)
{
    if (!Control::is_valid(c))
        return;
    if (!text)
        text = u"";
    if (!detail)
        detail = u"";
    // The calls below can end the window or the control, so both are watched from here and tested
    // again before each later use.
    const WindowRef self(this);
    const ControlRef target(c);
    focus_restore(c);
    if (!self.alive())
        return;
    // A lost control only skips the highlight and the anchor; a lost window ends the whole call.
    if (target.alive())
        c->highlight_set(true, 0);
    if (self.alive() && is_minimized())
        minimized_set(false, 0);
    if (!self.alive())
        return;
    ControlMessageRequest request;
    request.parent = modal_topmost_get();
    if (target.alive())
        c->inner_rect_screen_get(request.anchor);
    request.text = text;
    request.detail = detail;
    // Any detail at all selects the long flags: a three-letter text with no detail is short if the
    // limit is above 3, but the same text with a one-letter detail is long.
    const bool short_text = !*detail && wcstr_length(text) < CONTROL_MESSAGE_LONG_UNITS;
    request.flags = short_text ? CONTROL_MESSAGE_FLAGS_SHORT : CONTROL_MESSAGE_FLAGS_LONG;
    request.icon = message_icon;
    control_message_run(request);
    // The message ran even if the control left meanwhile; only a control
    // still attached loses its highlight.
    if (self.alive() && target.alive() && contains(c))
        c->highlight_set(false, 0);
}

void WindowBase::control_message_at_a(Control* c, const char* text, const char* detail, Icon* message_icon)
{
    // These locals own the converted text and keep it in place until control_message_at returns.
    const String wide_text = wide_of(text);
    const String wide_detail = wide_of(detail);
    control_message_at(c, units_of(wide_text), units_of(wide_detail), message_icon);
}

void WindowBase::control_message_show_a(Control* c, const char* text, Icon* message_icon)
{
    control_message_at_a(c, text, nullptr, message_icon);
}

void WindowBase::control_message_show(Control* c, const char16_t* text, Icon* message_icon)
{
    control_message_at(c, text, nullptr, message_icon);
}

// Passes the window's own icon member where the other forms take one from the caller.
void WindowBase::control_message_show_own(Control* c, const char* text) { control_message_at_a(c, text, nullptr, icon); }

void WindowBase::control_message_printf(Icon* message_icon, Control* c, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // A null format counts as empty. The formatted bytes are then read as Windows-1252 by
    // control_message_at_a.
    const String text = String::from_vformat(format ? format : "", args);
    va_end(args);
    control_message_at_a(c, text.data ? text.data : "", nullptr, message_icon);
}

// --- The help keyword test ---

String WindowBase::help_keywords_file_write()
{
    String keywords;
    const WindowRef self(this);
    for (Control* c = first_control; c && self.alive();) {
        // The next control is read before the call, so the loop does not touch c afterwards; the
        // window is tested again before each further step.
        Control* next = c->next_control;
        c->help_topic_write(keywords);
        c = next;
    }
    if (!self.alive())
        return String();
    help_keywords_write(keywords);
    String path;
    // Made new and exclusively, readable by the user alone.
    if (!temp_file_write_string(keywords, &path))
        return String();
    // Reached only once the file is written; it stays on disk until exit, so the help viewer can
    // still read it after this returns.
    file_delete_at_exit(path);
    return path;
}

void WindowBase::help_keywords_test()
{
    // An empty path means the window went away during the collection or the file could not be
    // written.
    const String path = help_keywords_file_write();
    if (path.length == 0)
        return;
    (void)help_keywords_open(help_document, path); // no viewer: nothing more to show
}

} // namespace kx
