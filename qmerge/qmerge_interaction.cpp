// The built-ins that talk to the person running a template: the prompt
// dialog built from a description, the message windows, the pause that
// keeps the windows painted, and printing a message.

#include "qmerge/qmerge_handlers.h"
#include "qmerge/qmerge_interaction.h"
#include "qmerge/qmerge_interpreter.h"

#include "controls/kx_button.h"
#include "controls/kx_check_box.h"
#include "controls/windows/kx_text_window.h"
#include "core/text/kx_codepage.h"
#include "dialogs/kx_dialog_window.h"
#include "dialogs/kx_prompt_windows.h"
#include "draw/kx_printing.h"
#include "html/kx_html_text.h"
#include "message/kx_cracked_email.h"
#include "message/kx_message_edit.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/process/kx_pump.h"
#include "system/time/kx_ticks.h"
#include "window/kx_message_box.h"
#include "window/kx_window_base.h"

#include <atomic>
#include <cstdio>

namespace ostrel {

namespace {

std::atomic<bool> g_dialog_switch{false};

} // namespace

void qmerge_dialog_switch_set(bool on) { g_dialog_switch.store(on); }
bool qmerge_dialog_switch() { return g_dialog_switch.load(); }

namespace QMerge {

using namespace kx;

namespace {

const Var& arg(const Vector<Var>& args, int i)
{
    static const Var k_null;
    return i < args.count ? *args.at(i) : k_null;
}

// The window shown modally on top of the interpreter's owner; null without
// an owner.
WindowBase* dialog_owner(QMergeInterpreter& interp)
{
    if (!interp.owner_window || !WindowBase::is_valid(interp.owner_window))
        return nullptr;
    WindowBase* top = interp.owner_window->modal_topmost_get();
    return top ? top : interp.owner_window;
}

// A message window: wide texts as UTF-16, the rest in the code page.
int box(QMergeInterpreter& interp, const Vector<Var>& args, MessageBoxButtons buttons, const Var* detail)
{
    MessageBoxRequest r;
    r.parent = dialog_owner(interp);
    r.buttons = buttons;
    r.flags = MESSAGE_BOX_DEFAULT_FIRST | (buttons == MessageBoxButtons::OK ? 0 : MESSAGE_BOX_CANCELLABLE);
    const String title = arg(args, 0).as_string();
    const String text = arg(args, 1).as_string();
    String detail_text;
    r.title = title.data ? title.data : "";
    r.text = text.data ? text.data : "";
    if (detail) {
        detail_text = detail->as_string();
        r.detail = detail_text.data ? detail_text.data : "";
        r.detail_lines = 8;
    }
    return message_box_show(r);
}

} // namespace

int mw_ok(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    result.clear();
    if (!qmerge_dialog_switch())
        (void)box(interp, args, MessageBoxButtons::OK, nullptr);
    return 0;
}

int mw_ok_long(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    result.clear();
    if (!qmerge_dialog_switch())
        (void)box(interp, args, MessageBoxButtons::OK, &arg(args, 2));
    return 0;
}

int mw_ok_cancel(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    result.set_bool(qmerge_dialog_switch() || box(interp, args, MessageBoxButtons::OK_CANCEL, nullptr) == 0);
    return 0;
}

int mw_retry_cancel(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    result.set_bool(!qmerge_dialog_switch() && box(interp, args, MessageBoxButtons::RETRY_CANCEL, nullptr) == 0);
    return 0;
}

// The variable report in a text window of its own, run as the prompt
// windows are (the tests answer it through the same shown hook).
int report_variables(Vector<Var>&, Var& result, QMergeInterpreter& interp)
{
    result.clear();
    if (qmerge_dialog_switch())
        return 0;
    const String report = interp.variables_report();
    TextWindow w;
    if (!w.prepare(dialog_owner(interp), "Variables", report.data ? report.data : "",
                   TEXT_WINDOW_COPY | TEXT_WINDOW_SAVE | TEXT_WINDOW_EXIT))
        return 0;
    prompt_window_main_unmark(w);
    (void)prompt_window_loop(w);
    return 0;
}

int sleep_(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    result.clear();
    const int32_t ms = arg(args, 0).as_int();
    if (ms > 0)
        (void)messages_pump_for(uint32_t(ms));
    return 0;
}

int prompt(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    if (qmerge_dialog_switch()) {
        result.set_int(0);
        return 0;
    }
    const int32_t flags = arg(args, 2).as_int();
    DialogWindow d;
    d.defaults_set();
    if (flags & 2)
        d.form.button_row = true;
    const String description = arg(args, 1).as_string();
    int32_t at = -1;
    String why;
    if (!d.description_parse(description.data ? description.data : "", &at, &why))
        return interp.error(0, "Error in prompt() function's control list:\r\n%s", why.data ? why.data : "");
    const String title = arg(args, 0).as_string();
    if (!d.create(dialog_owner(interp), title.data ? title.data : ""))
        return interp.error(0, "Error in prompt() function's control list:\r\n%s", "the dialog could not be made.");
    if (flags & 1)
        (void)d.maximized_set(true, 0);
    d.show();
    if (flags & 4)
        d.restore_to_front();
    const int32_t code = prompt_window_loop(d);
    result.set_int(code);
    // The result texts as Prompt1, Prompt2, ...
    for (int i = 0; i < d.form.results.count; ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "Prompt%d", i + 1);
        Var v;
        v.set_string(*d.form.results.at(i));
        interp.variable_set(name, v);
    }
    // The named controls: a button "X" when it ended the dialog, a check
    // box or radio button "X" when checked, any other its value.
    Control* ender = code > 0 && code - 1 < d.form.controls.count ? *d.form.controls.at(code - 1) : nullptr;
    for (int i = 0; i < d.form.controls.count; ++i) {
        Control* c = *d.form.controls.at(i);
        if (!c || c->name_get().length == 0)
            continue;
        Var v;
        if (dynamic_cast<ButtonControl*>(c))
            v.set_string(String::from_cstr(c == ender ? "X" : ""));
        else if (dynamic_cast<CheckboxControl*>(c))
            v.set_string(String::from_cstr(checkbox_checked_get(c) ? "X" : ""));
        else
            c->value_get(v);
        interp.variable_set(c->name_get().data, v);
    }
    return 0;
}

} // namespace QMerge

} // namespace ostrel

// --- Printing a message ---

namespace ostrel::QMerge {

using namespace kx;

namespace {

// The header summary in UTF-16: From, To, Date and Subject lines (an empty
// value leaves its line out), then an empty line when there was any.
String header_summary(const CrackedEmail& m, QMergeInterpreter& interp)
{
    String summary;
    // The decoded header values come as UTF-16.
    auto line = [&](const char* label, const String& value) {
        if (value.length == 0)
            return;
        String wide;
        (void)string_to_wide(String::from_cstr(label), wide, CP_ANSI_CODEPAGE);
        summary.append(wide);
        summary.append(value);
        summary.append_bytes(u"\r\n", 4);
    };
    line("From: ", m.header_get_decoded("From"));
    line("To: ", m.header_get_decoded("To"));
    const DateTime when = m.date_get();
    if (!when.date.is_invalid() && !when.time.is_invalid()) {
        String pattern = interp.date_format;
        pattern.append_cstr(" ");
        pattern.append(interp.time_format);
        String text, wide;
        when.format(text, pattern.data ? pattern.data : "");
        (void)string_to_wide(text, wide, interp.code_page);
        line("Date: ", wide);
    }
    line("Subject: ", m.header_get_decoded("Subject"));
    if (summary.length > 0)
        summary.append_bytes(u"\r\n", 4);
    return summary;
}

} // namespace

// The message printed as plain text through a text print job (the print
// dialog first), in the fixed-pitch font of the interface settings, the
// summary in front. An HTML body prints as its text until the HTML
// editor's printing window is there.
int mime_print(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    result.clear();
    const String message = arg(args, 0).as_string();
    const int32_t flags = arg(args, 1).as_int();
    CrackedEmail m;
    if (!m.crack(message))
        return 0;
    String summary;
    if (flags & 1)
        summary = header_summary(m, interp);
    String body;
    String html;
    if (message_html_get(message, html) && html.length > 0) {
        String text;
        html_to_text(html, text, CP_UTF8_CODEPAGE, CP_UTF8_CODEPAGE, HTML_TO_TEXT_NO_WRAP, 0);
        (void)string_to_wide(text, body, CP_UTF8_CODEPAGE);
    } else {
        String utf8;
        if (message_text_get_utf8(message, utf8))
            (void)string_to_wide(utf8, body, CP_UTF8_CODEPAGE);
    }
    if (body.length == 0)
        return 0;
    String text = summary;
    text.append(body);
    PrintJob job;
    job.char_size = 2;
    job.font_face = setting_get_string(SETTING_ID_FIXED_CONTROL_FONT_FACE);
    if (WindowBase* owner = dialog_owner(interp))
        job.owner_window = owner->hwnd;
    if (args.count > 2) {
        String title;
        const Var& t = arg(args, 2);
        if (t.tag == VAR_WIDE_STRING)
            title = t.text;
        else
            (void)string_to_wide(t.as_string(), title, interp.code_page);
        job.document_name = title;
    }
    (void)text_print(text, job);
    return 0;
}

} // namespace ostrel::QMerge
