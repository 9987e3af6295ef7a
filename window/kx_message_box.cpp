/*
 * Turns the various message box calls into one MessageBoxRequest and hands it to whichever
 * presenter is installed. The public wrappers pick a button set and flags, go through show or
 * show_w to message_box_show, and translate the integer result for their caller. With no hook set,
 * the request is printed to stderr and answered with -1, which the yes/no style wrappers report as
 * false. Two globals hold the shared state: the installed hook and whether the low resources
 * warning has already been raised.
 */
#include "window/kx_message_box.h"

#include "core/text/kx_utf8.h"

#include <cstdio>
#include <string>

namespace kx {

namespace {

MessageBoxHook g_hook = nullptr;
bool g_low_resources_shown = false;

// The flags every plain box adds to its caller's: cancellable, the first
// button the default.
constexpr uint32_t k_plain_box_flags = 0x1014;

const char k_low_resources_title[] = "Potential Problem";
const char k_low_resources_text[] =
    "Warning:  system resources are low.\r\n\r\nThis can be caused by not enough memory, not enough hard drive "
    "space, the computer has not been rebooted in a long time, or a faulty program is leaking resources.  Your "
    "machine may behave strangely until it is rebooted.";

// Converts null-terminated UTF-16 to UTF-8; a null pointer gives an empty string.
std::string utf8_of(const char16_t* s)
{
    std::string out;
    if (!s)
        return out;
    for (size_t i = 0; s[i]; ++i) {
        uint32_t c = s[i];
        // Looking one unit ahead stays within the string: s[i] is non-zero here, so s[i + 1] is at
        // worst the terminator, which fails the range test. For example D83D DE00 gives 0x10000 +
        // 0xF400 + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A surrogate without its partner has no valid UTF-8 form, so the replacement
            // character stands in for it.
            c = 0xFFFD;
        }
        utf8_append(out, c);
    }
    return out;
}

int show(MessageBoxButtons buttons, uint32_t flags, WindowBase* parent, Icon* icon, const char* title,
         const char* text)
{
    MessageBoxRequest r;
    r.parent = parent;
    r.title = title;
    r.text = text;
    r.flags = flags;
    r.buttons = buttons;
    r.icon = icon;
    return message_box_show(r);
}

int show_w(MessageBoxButtons buttons, uint32_t flags, WindowBase* parent, Icon* icon, const char16_t* title,
           const char16_t* text)
{
    MessageBoxRequest r;
    r.parent = parent;
    r.title_w = title;
    r.text_w = text;
    // Tells the presenter to read the _w strings; without it message_box_default would print the
    // unset 8-bit ones.
    r.wide = true;
    r.flags = flags;
    r.buttons = buttons;
    r.icon = icon;
    return message_box_show(r);
}

} // namespace

// Returns the earlier hook so a caller can put it back later; passing null restores the stderr
// output.
MessageBoxHook message_box_hook_set(MessageBoxHook hook)
{
    MessageBoxHook previous = g_hook;
    g_hook = hook;
    return previous;
}

int message_box_default(const MessageBoxRequest& request)
{
    // No window can be shown yet: the box goes where a headless run's
    // messages go.
    const std::string title = request.wide ? utf8_of(request.title_w) : std::string(request.title ? request.title : "");
    const std::string text = request.wide ? utf8_of(request.text_w) : std::string(request.text ? request.text : "");
    const std::string detail =
        request.wide ? utf8_of(request.detail_w) : std::string(request.detail ? request.detail : "");
    std::fprintf(stderr, "%s\n%s\n", title.c_str(), text.c_str());
    if (!detail.empty())
        std::fprintf(stderr, "%s\n", detail.c_str());
    std::fflush(stderr);
    // Not 0, because 0 is the result the wrappers take as consent: an unattended run never
    // confirms a question.
    return -1;
}

int message_box_show(const MessageBoxRequest& request)
{
    return g_hook ? g_hook(request) : message_box_default(request);
}

void message_box(const char* title, const char* text, uint32_t flags, WindowBase* parent, Icon* icon)
{
    show(MessageBoxButtons::OK, flags | k_plain_box_flags, parent, icon, title, text);
}

void message_box_w(const char16_t* title, const char16_t* text, uint32_t flags, WindowBase* parent, Icon* icon)
{
    show_w(MessageBoxButtons::OK, flags | k_plain_box_flags, parent, icon, title, text);
}

bool message_box_ok_cancel(const char* title, const char* text, uint32_t flags, WindowBase* parent, Icon* icon)
{
    // Any result other than 0, including the -1 of the stderr path, counts as a refusal.
    return show(MessageBoxButtons::OK_CANCEL, flags | MESSAGE_BOX_DEFAULT_FIRST, parent, icon, title, text) == 0;
}

bool message_box_ok_cancel_w(const char16_t* title, const char16_t* text, uint32_t flags, WindowBase* parent,
                             Icon* icon)
{
    return show_w(MessageBoxButtons::OK_CANCEL, flags | MESSAGE_BOX_DEFAULT_FIRST, parent, icon, title, text) == 0;
}

bool message_box_yes_no(const char* title, const char* text, uint32_t flags, WindowBase* parent, Icon* icon)
{
    return show(MessageBoxButtons::YES_NO, flags | MESSAGE_BOX_DEFAULT_FIRST, parent, icon, title, text) == 0;
}

// Returns 1 for result 0 and 0 for result 1, so the numbers are swapped against message_box_show.
// A -2 passes through unchanged, and anything else becomes -1.
int message_box_yes_no_cancel_w(const char16_t* title, const char16_t* text, uint32_t flags, WindowBase* parent,
                                Icon* icon)
{
    const int r =
        show_w(MessageBoxButtons::YES_NO_CANCEL, flags | MESSAGE_BOX_DEFAULT_FIRST, parent, icon, title, text);
    if (r == 0)
        return 1;
    if (r == 1)
        return 0;
    return r == -2 ? -2 : -1;
}

bool message_box_retry_abort(const char* title, const char* text, WindowBase* parent, Icon* icon)
{
    return show(MessageBoxButtons::RETRY_ABORT, MESSAGE_BOX_WARNING, parent, icon, title, text) == 0;
}

void low_resources_warning()
{
    if (g_low_resources_shown)
        return;
    // Marked first: the box may itself need drawing resources that fail.
    g_low_resources_shown = true;
    MessageBoxRequest r;
    r.title = k_low_resources_title;
    r.text = k_low_resources_text;
    r.system_modal = true;
    message_box_show(r);
}

bool low_resources_warning_shown() { return g_low_resources_shown; }

// Lets the next low_resources_warning call show its box again.
void low_resources_warning_rearm() { g_low_resources_shown = false; }

} // namespace kx
