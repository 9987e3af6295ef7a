/*
 * Turns failure texts and questions into message-box requests. The printf-style forms format into
 * a local String and end in error_box or error_box_w, which pick the owner window and choose by
 * length between a plain message and a detail box. print_error_box fills its own request from the
 * system's last error and keeps a count between calls. The WindowBase methods pass the window
 * itself as parent, and close_question also turns the pressed button into a number.
 */
#include "window/kx_error_box.h"

#include "core/string/kx_string.h"
#include "system/errors/kx_errors.h"
#include "window/kx_framework.h"
#include "window/kx_message_box.h"
#include "window/kx_window_base.h"

namespace kx {

namespace {

const char k_error_title[] = "Error";
const char16_t k_error_title_w[] = u"Error";
const char k_long_message[] = "An error has occurred.";
const char16_t k_long_message_w[] = u"An error has occurred.";
const char k_print_title[] = "Unable To Print";
// The detail box's height in lines.
constexpr int32_t k_detail_lines = 8;

// Counts the print_error_box calls that had a text to report, including those past the limit that
// showed nothing.
int g_print_errors = 0;

// Counts UTF-16 units, not characters. Null counts as 0, so a null text takes the short branch of
// error_box_w.
int length_w(const char16_t* s)
{
    int n = 0;
    while (s && s[n])
        ++n;
    return n;
}

int length_a(const char* s)
{
    int n = 0;
    while (s && s[n])
        ++n;
    return n;
}

// Restores a minimised parent, and answers the box's owner.
WindowBase* box_owner(WindowBase* parent)
{
    if (!parent || !WindowBase::is_valid(parent))
        return nullptr;
    if (parent->minimized_get())
        parent->minimized_set(false, 1);
    // Checked a second time because parent is used again after the restore, which may have run
    // window code in between.
    if (!WindowBase::is_valid(parent))
        return nullptr;
    return parent->modal_topmost_get();
}

// The pointer borrows the String's own buffer, so s must outlive its use.
const char* text_of(const String& s) { return s.data ? s.data : ""; }

const char16_t* text_of_w(const String& s) { return s.data ? s.data_w() : u""; }

} // namespace

void error_box(WindowBase* parent, Icon* icon, const char* text, const char* title)
{
    MessageBoxRequest r;
    r.parent = box_owner(parent);
    r.title = title ? title : k_error_title;
    r.icon = icon;
    // A text of exactly 1024 bytes is still the message itself; 1025 bytes go to the detail box.
    if (length_a(text) <= ERROR_BOX_TEXT_MOST) {
        r.text = text ? text : "";
        r.flags = ERROR_BOX_FLAGS;
    } else {
        r.text = k_long_message;
        // Cannot be null here, since a null text measures 0 and took the other branch.
        r.detail = text;
        r.detail_lines = k_detail_lines;
        r.flags = ERROR_BOX_LONG_FLAGS;
    }
    message_box_show(r);
}

void error_box_w(WindowBase* parent, Icon* icon, const char16_t* text, const char16_t* title)
{
    MessageBoxRequest r;
    // Goes with the _w fields, which are the ones filled below.
    r.wide = true;
    r.parent = box_owner(parent);
    r.title_w = title ? title : k_error_title_w;
    r.icon = icon;
    if (length_w(text) <= ERROR_BOX_TEXT_MOST) {
        r.text_w = text ? text : u"";
        r.flags = ERROR_BOX_FLAGS;
    } else {
        r.text_w = k_long_message_w;
        r.detail_w = text;
        r.detail_lines = k_detail_lines;
        r.flags = ERROR_BOX_LONG_FLAGS;
    }
    message_box_show(r);
}

void error_box_text(WindowBase* parent, const char* text) { error_box(parent, nullptr, text, nullptr); }

void error_box_text_w(WindowBase* parent, const char16_t* text) { error_box_w(parent, nullptr, text, nullptr); }

void error_box_format_va(WindowBase* parent, Icon* icon, const char* format, va_list args)
{
    // Lives until the function returns, so the buffer handed to the box stays valid during the
    // call. The caller still has to end args.
    const String text = String::from_vformat(format, args);
    if (icon)
        error_box(parent, icon, text_of(text), nullptr);
    else
        error_box_text(parent, text_of(text));
}

void error_box_format(WindowBase* parent, Icon* icon, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    error_box_format_va(parent, icon, format, args);
    va_end(args);
}

// The wide format functions all come through here, so the length limit applies to the formatted
// text, not to the format.
void error_box_format_icon_va_w(WindowBase* parent, Icon* icon, const char16_t* format, va_list args)
{
    const String text = String::from_vformat_w(format, args);
    error_box_w(parent, icon, text_of_w(text), nullptr);
}

void error_box_format_va_w(WindowBase* parent, const char16_t* format, va_list args)
{
    error_box_format_icon_va_w(parent, nullptr, format, args);
}

void error_box_format_w(WindowBase* parent, const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    error_box_format_icon_va_w(parent, nullptr, format, args);
    va_end(args);
}

void error_box_format_icon_w(WindowBase* parent, Icon* icon, const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    error_box_format_icon_va_w(parent, icon, format, args);
    va_end(args);
}

bool print_error_box(WindowBase* parent)
{
    // Read before anything else, as a later system call could replace the thread's last error.
    const String text = last_error_text();
    if (text.length == 0)
        return false;
    // Raised before the comparison: the 15th call gives 15 > 15 and still shows, the 16th gives 16
    // and stops. Calls without a text returned earlier and do not count.
    if (++g_print_errors > PRINT_ERROR_BOXES_MOST)
        return true;
    MessageBoxRequest r;
    r.title = k_print_title;
    r.text = text_of(text);
    if (framework_initialised()) {
        // Unlike box_owner, this neither restores a minimised parent nor follows its modal chain.
        r.parent = parent && WindowBase::is_valid(parent) ? parent : nullptr;
        r.flags = PRINT_ERROR_BOX_FLAGS;
    } else {
        // Outside the framework's running time the parent is not looked at.
        r.system_modal = true;
        r.flags = MESSAGE_BOX_ERROR;
    }
    message_box_show(r);
    return true;
}

void print_error_count_reset() { g_print_errors = 0; }

// --- The window's boxes ---

void WindowBase::message_box(const char* title, const char* text, uint32_t flags, Icon* icon)
{
    // The kx:: is needed: inside the class the bare name finds this member and hides the free
    // function.
    kx::message_box(title, text, flags, this, icon);
}

void WindowBase::message_box_w(const char16_t* title, const char16_t* text, uint32_t flags, Icon* icon)
{
    kx::message_box_w(title, text, flags, this, icon);
}

bool WindowBase::message_box_ok_cancel(const char* title, const char* text, uint32_t flags, Icon* icon)
{
    return kx::message_box_ok_cancel(title, text, flags, this, icon);
}

bool WindowBase::message_box_yes_no(const char* title, const char* text, uint32_t flags, Icon* icon)
{
    return kx::message_box_yes_no(title, text, flags, this, icon);
}

int WindowBase::close_question(const char16_t* text)
{
    MessageBoxRequest r;
    r.wide = true;
    r.parent = this;
    r.title_w = u"Close";
    r.text_w = text;
    r.flags = CLOSE_QUESTION_FLAGS;
    r.buttons = MessageBoxButtons::YES_NO_CANCEL;
    // The buttons in their order: Yes, No, Cancel; anything else closed
    // the box without an answer.
    switch (message_box_show(r)) {
    // Button index 0 becomes 1, 1 becomes 0 and 2 becomes -1, so a caller must test for 1 and not
    // merely for non-zero.
    case 0: return 1;
    case 1: return 0;
    case 2: return -1;
    default: return -2;
    }
}

} // namespace kx
