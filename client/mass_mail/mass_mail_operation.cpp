// The client's mass mailing over the engine: options, functions, the group
// filter, the progress dialog, the preview and the report.

#include "client/mass_mail/mass_mail_operation.h"
#include "client/mass_mail/mass_mail_record.h"

#include "client/contacts/contact.h"
#include "client/data_folder.h"
#include "client/script/compose_script.h"
#include "client/script/incoming_script.h"
#include "client/temp_log.h"
#include "core/text/kx_codepage.h"
#include "dialogs/kx_busy_window.h"
#include "files/paths/kx_path.h"
#include "message/kx_email.h"
#include "message/kx_encoded_words.h"
#include "platform/time/pf_time.h"
#include "system/process/kx_pump.h"
#include "system/time/kx_ticks.h"
#include "window/kx_framework.h"
#include "window/kx_menu.h"
#include "window/kx_message_box.h"
#include "window/kx_window_input.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace ostrel {

using namespace kx;

namespace {

// Connects the sending engine to the user: callbacks update the progress dialog, keep window
// messages flowing and mostly answer whether the user has aborted. Pausing works by holding the
// engine inside wait, so a callback that pumps may not return until the user resumes or aborts.
// When the preview is due, the dialog closes and a MailingPreview lends the operation's own
// message list to the preview window; a send from there changes the operation's options for a
// moment and puts them back. Messages already sent alone must leave that list before the rest goes
// out. Screen and clock access goes through the small virtual methods at the end.
const char* cstr(const String& s) { return s.data ? s.data : ""; }

// Where the dialog stood when it last closed, for as long as the program runs.
String& progress_position()
{
    // Never deleted, so the reference stays valid even for a dialog that closes while static
    // objects are being destroyed.
    static String* position = new String;
    return *position;
}

std::string narrow_of(const String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : ""; }

} // namespace

// ---------------------------------------------------------------------------
// The progress dialog

MassMailProgressDialog::MassMailProgressDialog()
{
    status_line.text_set("\n ");
    flags |= PROGRESS_ASK_ABORT;
    pause_button_add();
}

bool MassMailProgressDialog::open(WindowBase* parent_in, MassMailOperation* op)
{
    operation = op;
    if (!pause_tip_set && !extra_buttons.empty()) {
        extra_buttons.front()->tip_text_set(
            "Pause/unpause the operation.  Note:  the current email will finish before the pause takes effect.");
        pause_tip_set = true;
    }
    // The position is applied before the window is created; on the first run it is empty and the
    // base class places the dialog.
    if (progress_position().length > 0)
        (void)position_text_apply(cstr(progress_position()));
    return ProgressDialog::open(parent_in, "Sending", "", 0);
}

void MassMailProgressDialog::close()
{
    // The handle test lets close be called repeatedly, as progress_close and the operation's
    // destructor may both do.
    if (hwnd)
        destroy(CLOSE_FINAL);
}

void MassMailProgressDialog::command(int32_t id)
{
    // Comparing the flag before and after the base handler tells a fresh abort from a declined
    // question or a second press, so the workers are told once.
    const bool before = aborted();
    ProgressDialog::command(id);
    // Confirmed (the dialog asks first): the workers stop too.
    if (id == PROGRESS_COMMAND_ABORT && operation && aborted() && !before)
        operation->abort_all_post();
}

void MassMailProgressDialog::window_menu_extend(Menu* menu)
{
    ProgressDialog::window_menu_extend(menu);
    menu->option_add("Abort Mass Mailing Operation", MASS_MAIL_COMMAND_ABORT, nullptr, 0);
}

void MassMailProgressDialog::on_closing()
{
    // The position is read before the base class goes on closing; if it cannot be read, the
    // previous one is kept.
    String text;
    if (position_text(&text))
        progress_position() = text;
    ProgressDialog::on_closing();
}

// ---------------------------------------------------------------------------
// The report

OperationCompleteWindow::OperationCompleteWindow()
{
    ok_button_add();
    view_log = button_add("View Log", "Display the Send Log.", nullptr, "F6");
}

bool OperationCompleteWindow::log_open() { return temp_log_show(this, log_path); }

bool OperationCompleteWindow::button_pressed(ButtonControl* button)
{
    if (button && button == view_log) {
        (void)log_open();
        return false; // the report stays
    }
    return MessageWindow::button_pressed(button);
}

bool OperationCompleteWindow::key_hook(int32_t key, uint32_t modifiers)
{
    // Only a plain F6 opens the log; with a modifier held, the key goes on to the base class.
    if (key == int32_t(KEY_F6) && modifiers == 0 && view_log) {
        (void)log_open();
        return true;
    }
    return MessageWindow::key_hook(key, modifiers);
}

void email_progress_forward(int64_t done, int64_t total, void* record)
{
    // The pointer arrives untyped, so null and records of another kind are ignored. The hook's
    // abort answer is dropped because this callback returns nothing.
    const auto* r = static_cast<const MassMailProgressRecord*>(record);
    if (r && r->kind == 1 && r->operation)
        (void)r->operation->progress(done, total, nullptr, 0);
}

// ---------------------------------------------------------------------------
// The previewed messages

MailingPreview::MailingPreview(MassMailOperation& op) : op_(op)
{
    // The addresses are copied once. Changes made through test_addresses stay in this object, and
    // send_one lends them to the operation for the length of one send.
    for (int i = 0; i < op.test_addresses.count; ++i)
        tests_.push_back(narrow_of(*op.test_addresses.at(i)));
}

int MailingPreview::count() const { return int(op_.messages.size()); }

namespace {

// A merged header holds UTF-8 text that the message's build encodes later;
// the preview reads a header as encoded words (or 8-bit Windows text) and
// writes what it shows back encoded, so a value outside ASCII is handed to
// it as encoded words: shown right, and stored back unchanged.
void header_words_for_preview(String& value)
{
    // Encoded words are plain ASCII, so a header converted once passes this test the next time; at
    // can therefore run on the same message repeatedly without encoding it twice.
    bool ascii = true;
    for (int i = 0; i < value.length && ascii; ++i)
        ascii = static_cast<unsigned char>(value.data[i]) < 0x80;
    if (ascii)
        return;
    String wide;
    // If the text cannot be converted, the header keeps its bytes as they are.
    if (!string_to_wide(value, wide, CP_UTF8_CODEPAGE))
        return;
    rfc2047_encode(wide, value);
}

} // namespace

Email* MailingPreview::at(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    // The operation still owns the message, and the header conversion below changes the stored
    // message itself, not a copy for display.
    Email* email = op_.messages[size_t(index)].get();
    if (email && email->header_charset.equals_cstr_i("UTF-8"))
        for (String* header : {&email->from, &email->to, &email->cc, &email->bcc, &email->reply_to, &email->subject})
            header_words_for_preview(*header);
    return email;
}

void MailingPreview::remove(int index)
{
    Email* email = at(index);
    if (!email)
        return;
    // The pointer leaves the set before the release, so sent_alone_drop cannot meet a message that
    // is already gone.
    sent_.erase(email);
    (void)op_.email_release(email);
}

int MailingPreview::send_one(int index)
{
    Email* email = at(index);
    if (!email)
        return 0;
    // The others wait aside while this one goes alone, with one worker and
    // preview off; it stays held so that the window still shows it.
    std::vector<std::unique_ptr<Email>> all;
    // The swap empties the operation's list, and the move leaves a null slot that marks the
    // message's place. With A, B, C and index 1, the engine sees only B while A, null, C wait
    // here.
    all.swap(op_.messages);
    op_.messages.push_back(std::move(all[size_t(index)]));
    const bool preview = op_.preview_mode, hold = op_.hold_messages;
    const int threads = op_.threads;
    // These are copies to be restored after the send; the operation's own test addresses give way
    // to those edited in the window.
    Vector<String> own_tests = op_.test_addresses;
    op_.test_addresses.clear();
    for (const std::string& t : tests_)
        op_.test_addresses.add(String::from_cstr(t.c_str()));
    op_.preview_mode = false;
    op_.hold_messages = true;
    op_.threads = 1;
    // A test send gives the message its test addresses as its recipients;
    // the engine delivers a test copy to the alternative recipients.
    Email& alone = *op_.messages.front();
    // Saved because a test send overwrites the list on the message itself, which goes back to the
    // preview afterwards.
    Vector<String> alternatives = alone.alt_recipients;
    if (op_.test_mode)
        alone.alt_recipients = alone.recipients;
    (void)op_.messages_send();
    op_.preview_mode = preview;
    op_.hold_messages = hold;
    op_.threads = threads;
    op_.test_addresses = own_tests;
    // The message may no longer be in the list after the send, so both the move and the restoring
    // of its alternative recipients depend on finding it.
    std::unique_ptr<Email> kept;
    if (!op_.messages.empty())
        kept = std::move(op_.messages.front());
    if (kept)
        kept->alt_recipients = alternatives;
    op_.messages.clear();
    // Back in its old slot, the message keeps its index in the window. If it did not survive, the
    // slot stays null, the loop skips it, and the list becomes one shorter.
    all[size_t(index)] = std::move(kept);
    for (auto& m : all)
        if (m)
            op_.messages.push_back(std::move(m));
    return op_.message_successes;
}

void MailingPreview::test_send_all(const std::vector<std::string>& addresses)
{
    Vector<String> list;
    for (const std::string& a : addresses)
        list.add(String::from_cstr(a.c_str()));
    const bool hold = op_.hold_messages;
    // Holding keeps the messages in the list after the test, so the window can go on showing them
    // and the real send still has them.
    op_.hold_messages = true;
    (void)op_.preview_send(list);
    op_.hold_messages = hold;
}

bool MailingPreview::test_mode() const { return op_.test_mode; }
void MailingPreview::test_mode_set(bool on) { op_.test_mode = on; }
std::vector<std::string>& MailingPreview::test_addresses() { return tests_; }

void MailingPreview::sent_alone_mark(int index)
{
    // The set stores the message's address, not its index, because removing an earlier message
    // shifts the indexes.
    if (Email* email = at(index))
        sent_.insert(email);
}

void MailingPreview::log_write(const char* text) { op_.log.write(text); }
std::string MailingPreview::log_path() const { return narrow_of(op_.log.path); }

void MailingPreview::sent_alone_drop()
{
    // Walks a copy, so the loop does not depend on the set staying unchanged during the releases.
    for (Email* email : std::vector<Email*>(sent_.begin(), sent_.end()))
        (void)op_.email_release(email);
    sent_.clear();
}

// ---------------------------------------------------------------------------
// The operation

MassMailOperation::MassMailOperation()
{
    operation_type = 1;
    preview_mode = true;
    preview_limit = MASS_MAIL_PREVIEW_LIMIT;
    threads = 1;
    keep_duplicates = false; // "Eliminate Duplicates"
    direct_delivery = false;
    immediate_retries = 0;
    delayed_retry = false;
    recycle_connection = false;
    // 600000 ms is ten minutes.
    smtp_timeout_ms = 600000;
    canonicalize_output = false;
    auto_image_dimensions = true;
    log_parameters = false;
    // The address book is Unicode and the compose window writes UTF-8: the
    // merge works in UTF-8 and the headers are labelled so, where the
    // ANSI code page would turn CJK and Arabic names into "?".
    code_page = CP_UTF8_CODEPAGE;
    header_charset = String::from_cstr("UTF-8");
    // The log holds recipients and transcripts: in the user's own data
    // folder, where the log creates it 0600.
    log.set_path(cstr(path_join(client_data_folder(), String::from_cstr(MASS_MAIL_LOG_NAME))));
    // The transfer callback is a plain function without an object, so this record carries the
    // operation's address to it. It is a member and thus lives as long as the operation.
    progress_record.kind = 1;
    progress_record.operation = this;
    transfer_progress = email_progress_forward;
    progress_dialog.operation = this;
}

// The dialog holds a pointer to this operation, so its window is closed while the operation still
// exists.
MassMailOperation::~MassMailOperation() { progress_dialog.close(); }

void MassMailOperation::groups_choose(const String& text_w)
{
    chosen_groups_text = text_w;
    // Choosing again replaces the earlier groups. If no part results, the list stays empty and
    // recipient_prepare skips its group test.
    chosen_groups.clear();
    Vector<String> parts;
    groups_split_w(text_w, parts);
    for (int i = 0; i < parts.count; ++i)
        chosen_groups.add(*parts.at(i));
}

void MassMailOperation::interpreter_functions_adjust()
{
    functions_add(compose_functions());
    for (const char* name : CLIENT_REMOVED_BUILTINS)
        (void)function_remove(name);
}

bool MassMailOperation::abort_flag() const { return progress_dialog.aborted(); }

bool MassMailOperation::pump_abort_test()
{
    // Pumps before reading the flag, so a click on Abort that is still queued counts at once.
    // While the dialog is paused, this call does not return.
    wait(0);
    return abort_flag();
}

bool MassMailOperation::pump_abort_test_busy()
{
    wait(0);
    // Between repetitions the busy window's Cancel counts as well.
    if (repetition > 0 && busy_cancelled())
        return true;
    return abort_flag();
}

bool MassMailOperation::recipient_field_w(const char* name, String& out_w)
{
    out_w.clear();
    // The column's own UTF-8 text first, as the recipient source held it.
    for (int i = 0; i < simple_merge_columns.count; ++i) {
        // An empty column does not end the search: the variable of the same name is tried next.
        // Names match without regard to case.
        const SimpleMergeColumn& column = *simple_merge_columns.at(i);
        if (column.value_utf8.length > 0 && column.name.equals_cstr_i(name))
            return string_to_wide(column.value_utf8, out_w, CP_UTF8_CODEPAGE);
    }
    // Otherwise the variable: the engine sets recipients' values as 8-bit
    // text (a number or a date in its text form) in the merge's code page.
    Var* v = variable_find(name);
    if (!v)
        return false;
    // The constructor sets code_page to UTF-8, so that is how the variable's text is read unless
    // the page is changed later.
    String narrow;
    v->to_text(narrow);
    return string_to_wide(narrow, out_w, code_page);
}

bool MassMailOperation::recipient_prepare(const String& recipient)
{
    // Returning true drops the recipient and false keeps it. With no groups chosen, the test is
    // skipped and nobody is rejected here.
    if (chosen_groups.count > 0) {
        String groups_w;
        (void)recipient_field_w("Groups", groups_w);
        // A recipient without a Groups field is compared with an empty text, since
        // recipient_field_w clears its output first.
        if (!groups_text_intersects_w(chosen_groups, groups_w)) {
            rejection_record(recipient, "GROUP");
            return true;
        }
    }
    String custom_w;
    if (!recipient_field_w("CustomFields", custom_w))
        return false;
    compose_custom_fields_load(custom_w);
    ComposeMergeContext& context = compose_context();
    context.contact.clear();
    // An entry is added for each field number even when the recipient lacks that field, so the
    // position in the list always equals the field number.
    for (int i = 0; i < CONTACT_FIELD_COUNT; ++i) {
        String value_w;
        (void)recipient_field_w(contact_field_key(i), value_w);
        context.contact.add(value_w);
    }
    return false;
}

bool MassMailOperation::building_status()
{
    // The text is redrawn at most once per 250 ms, but the abort test still runs for each message.
    // After a status at tick 1000, a call at 1200 only polls, and one at 1250 redraws.
    const uint32_t now = ticks();
    if (status_timer != 0 && ticks_between(status_timer, now) < MASS_MAIL_STATUS_INTERVAL_MS)
        return pump_abort_test();
    // Zero means that no status was shown yet, so a clock reading of 0 is stored as 1.
    status_timer = now ? now : 1;
    // A range start shifts the number shown: with 5 built and a range from 100 it reads #105. max
    // keeps the number from going below zero.
    const int number = std::max(0, built_count + (range_low == SEND_RANGE_LOW_NONE ? 0 : range_low));
    char of[32] = "";
    if (recipient_count >= 1)
        std::snprintf(of, sizeof of, " of %d", recipient_count);
    char text[256];
    std::snprintf(text, sizeof text, "Building %smessage #%d%s\r\n%s", preview_mode ? "preview " : "", number, of,
                  counts_text().c_str());
    main_text_set(text);
    return pump_abort_test();
}

void MassMailOperation::progress_reset()
{
    if (preview_mode && !identical_mode)
        progress_open();
    // With the timer at zero, the next building status appears without waiting for the interval.
    status_timer = 0;
}

void MassMailOperation::parameters_log()
{
    // The log gets the groups in the ANSI code page, with "?" for characters it lacks; the UTF-16
    // text used for the mailing is not changed.
    String groups;
    (void)wide_string_to_multibyte(chosen_groups_text, groups, CP_ANSI_CODEPAGE, "?", 0);
    log_setting("Groups", cstr(groups));
}

int MassMailOperation::preview_decide()
{
    progress_close();
    // Past the limit no preview is offered: the user sees the limit message and the engine gets 3,
    // distinct from both stop (0) and send.
    if (preview_limit_reached) {
        limit_box_show();
        return 3;
    }
    MailingPreview preview(*this);
    const int answer = preview_window_run(preview);
    if (answer == PREVIEW_RESULT_SEND) {
        // Must happen before the send answer is returned, because the engine then goes on with
        // what is left in the list.
        preview.sent_alone_drop();
        return PREVIEW_RESULT_SEND;
    }
    return 0;
}

void MassMailOperation::single_send_finished()
{
    progress_close();
    // The report appears only when something failed and the run was not stopped; a clean or a
    // stopped run ends with the dialog closing.
    if (message_failures > 0 && !run_stopped)
        report_show();
}

void MassMailOperation::wait(int ms)
{
    if (ms > 0)
        messages_dispatch(uint32_t(ms));
    messages_dispatch(0);
    if (progress_dialog.is_open())
        (void)progress_dialog.tick();
    // A pause holds the engine here. Each round sleeps 50 ms and then dispatches messages, so
    // Resume, Abort or closing the dialog can still get through and end the loop.
    while (progress_dialog.is_open() && progress_dialog.paused()) {
        if (abort_flag())
            break;
        sleep_step(50);
        messages_dispatch(0);
    }
}

bool MassMailOperation::progress_show(int64_t done, int64_t total, const char* text)
{
    if (abort_flag())
        return true;
    // An unknown total (0) leaves the bar alone and avoids dividing by zero; 50 of 200 sets it to
    // 0.25.
    if (total > 0)
        (void)progress_dialog.progress_update(double(done) / double(total));
    if (text)
        status_set(text);
    return abort_flag();
}

void MassMailOperation::finished()
{
    progress_close();
    messages_dispatch(0);
}

bool MassMailOperation::starting_status(const char* text)
{
    std::string s = "Starting ";
    s += text ? text : "";
    status_set(s.c_str());
    return abort_flag();
}

bool MassMailOperation::sending_begin(int value)
{
    (void)SendOperation::on_send_start(value);
    // Until the run ends, a start finds this mailing cut short.
    if (!record_begun && sending_file.length > 0) {
        // Set before the record is written, so later sends in the same run, such as single sends
        // from the preview, do not begin it again. A mailing without a sending file gets no
        // record.
        record_begun = true;
        mass_mail_record_begin(subject.length > 0 && subject.data ? std::string(subject.data, size_t(subject.length))
                                                                  : std::string());
    }
    progress_open();
    if (preview_mode)
        main_text_set("Sending\n");
    messages_dispatch(0);
    // Zero makes the next building status show immediately instead of waiting out an interval
    // begun before the sending.
    status_timer = 0;
    return false;
}

bool MassMailOperation::throttling_status(double fraction)
{
    // During throttling the bar shows the fraction of the wait, not of a transfer.
    status_set("Throttling...");
    (void)progress_dialog.progress_update(fraction);
    return abort_flag();
}

bool MassMailOperation::status_line(const char* text)
{
    // A null text blanks the line, and the bar returns to zero for the step now starting.
    status_set(text ? text : "");
    (void)progress_dialog.progress_update(0.0);
    return abort_flag();
}

bool MassMailOperation::waiting_status()
{
    const std::string s = "Waiting for completion\r\n" + counts_text();
    main_text_set(s.c_str());
    wait(0);
    return abort_flag();
}

bool MassMailOperation::ready_status()
{
    std::string s;
    if (preview_mode) {
        s = "Sending messages...";
    } else {
        s = "Ready to send #" + std::to_string(message_number);
        // The total is added only when the recipient count is known, so "Ready to send #7 of 40"
        // shortens to "Ready to send #7".
        if (recipient_count > 0)
            s += " of " + std::to_string(recipient_count);
    }
    s += "\r\n" + counts_text();
    main_text_set(s.c_str());
    wait(0);
    return abort_flag();
}

void MassMailOperation::progress_open()
{
    // Several callbacks ask for the dialog; one already open is kept, together with its pause
    // state.
    if (!progress_dialog.is_open())
        (void)progress_dialog.open(main_window_get(), this);
    wait(0);
}

void MassMailOperation::progress_close()
{
    // Closing comes before the pump: wait holds only while the dialog is open, so a paused dialog
    // cannot block here.
    progress_dialog.close();
    wait(0);
}

std::string MassMailOperation::counts_text() const
{
    return "Messages sent: " + std::to_string(message_successes) + "   Failures: " + std::to_string(message_failures);
}

std::string MassMailOperation::report_text()
{
    std::string text = narrow_of(operation_summary_text());
    text += "\r\n";
    text += narrow_of(timing_text());
    // Makes one blank line stand before the statistics whatever the timing text ends with: no line
    // break gains two, one gains another, two gain none. The size test keeps the subtraction from
    // wrapping on a short text.
    const auto ends = [&text](const char* tail) {
        const size_t n = std::char_traits<char>::length(tail);
        return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
    };
    if (!ends("\r\n"))
        text += "\r\n";
    if (!ends("\r\n\r\n"))
        text += "\r\n";
    text += narrow_of(performance_statistics_text(true));
    return text;
}

void MassMailOperation::report_show()
{
    // The log is closed before the report opens, since View Log may read the file from there.
    log.close();
    report_window_show(report_text());
}

// ---------------------------------------------------------------------------
// The screen and the clock

uint32_t MassMailOperation::ticks() { return tick_count(); }
void MassMailOperation::main_text_set(const char* text) { progress_dialog.text_set(text); }
void MassMailOperation::status_set(const char* text) { progress_dialog.status_text_set(text); }

void MassMailOperation::messages_dispatch(uint32_t ms)
{
    // With 0 only the messages already waiting are handled; a positive value keeps pumping for
    // that time.
    if (ms > 0)
        (void)messages_pump_for(ms);
    else
        (void)messages_pump();
}

void MassMailOperation::sleep_step(uint32_t ms) { pf_sleep_ms(ms); }

bool MassMailOperation::busy_cancelled() { return busy_window_cancelled(0); }

int MassMailOperation::preview_window_run(MailingPreview& preview)
{
    auto window = std::make_unique<SendPreviewWindow>();
    window->settings_path =
        narrow_of(path_join(client_data_folder(), String::from_cstr(PREVIEW_SETTINGS_FILE)));
    const int answer = window->run(main_window_get(), &preview, "help37129.qdfc");
    window.reset();
    // Any answer other than send becomes 0, so closing the window in another way counts as stop.
    return answer == PREVIEW_RESULT_SEND ? PREVIEW_RESULT_SEND : 0;
}

void MassMailOperation::limit_box_show()
{
    char text[96];
    std::snprintf(text, sizeof text, "The limit of %d recipients was exceeded.", MASS_MAIL_PREVIEW_LIMIT);
    message_box("Mass Mail", text, 0, main_window_get(), nullptr);
}

void MassMailOperation::report_window_show(const std::string& text)
{
    const std::string path = narrow_of(log.path);
    // Without a log there is nothing for View Log to open, so a plain message box shows the same
    // text.
    if (path.empty()) {
        message_box("Operation Complete", text.c_str(), 0, main_window_get(), nullptr);
        return;
    }
    OperationCompleteWindow window;
    window.log_path = path;
    (void)window.run(main_window_get(), "Operation Complete", text.c_str(), 0);
}

} // namespace ostrel
