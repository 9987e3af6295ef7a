#include "client/script/incoming_script.h"

#include "client/bounce.h"
#include "client/mailbox.h"
#include "client/script/script_contacts.h"
#include "client/spam_lists.h"
#include "client/ui_queue.h"
#include "core/text/kx_codepage.h"
#include "message/kx_cracked_email.h"
#include "message/kx_email_address.h"
#include "message/kx_email_header.h"
#include "net/kx_imap_session.h"
#include "net/kx_mail_session.h"

#include <memory>
#include <utility>
#include <string>

namespace ostrel {

using namespace kx;

// The job that hands an automatic response to the GUI, which files it in
// the sender's mailbox's outbox and sends it.
inline constexpr uint32_t UI_AUTORESPONSE = 16532;

const char* const CLIENT_REMOVED_BUILTINS[66] = {
    "adapter_ip_get", "blacklist_check", "blowfish_decrypt", "blowfish_encrypt", "cs_enter", "cs_leave",
    "db2_close", "db2_execute", "db2_fetch", "db2_get", "db2_get_html", "db2_get_unicode", "db2_get_utf8",
    "db_acquire_last_row", "db_acquire_next_row", "db_acquire_row", "db_acquire_row_id", "db_add_row",
    "db_add_row_table", "db_call_func", "db_call_proc", "db_delete_recipient", "db_delete_row", "db_embed",
    "db_execute", "db_get", "db_get_date", "db_get_max", "db_get_number", "db_get_query", "db_get_string",
    "db_set_unicode", "db_used", "dbe_add_row", "dbe_call_func", "dbe_call_proc", "dbe_execute", "email_send",
    "get_recipient_filename", "get_recipient_list", "header_from_unicode", "is_aol", "log", "log_open",
    "log_close", "log_banner", "mailbox_count", "project_filepath", "project_name", "prompt", "promptify",
    "recipient", "send_delay_local", "send_delay_utc", "smtp_select", "sound_loop", "sound_play", "sound_stop",
    "sqlize", "sqlize_date", "str_censor", "unicode_to_header", "unicode_to_html", "unicode_to_utf8",
    "write_filepath", "regex_find",
};

namespace {

IncomingScriptInterpreter& host(QMergeInterpreter& interp) { return static_cast<IncomingScriptInterpreter&>(interp); }

// The message as the script has it now ("Message" may have been changed).
String current_text(QMergeInterpreter& interp)
{
    if (Var* v = interp.variable_find("Message"))
        return v->as_string();
    return host(interp).message;
}

bool parsed(QMergeInterpreter& interp, CrackedEmail& out)
{
    return out.crack(current_text(interp)) || out.cracked;
}

bool header_says_auto(const String& text)
{
    String value;
    if (!raw_header_get(text, "Auto-Submitted", value, 0))
        return false;
    value.trim_left();
    return !value.equals_cstr_i("no");
}

// RFC 3834: no automatic answer to automatic, bulk or list mail.
bool must_not_answer(const String& text)
{
    if (header_says_auto(text) || raw_header_exists(text, "List-Id") || raw_header_exists(text, "List-Unsubscribe"))
        return true;
    String precedence;
    if (raw_header_get(text, "Precedence", precedence, 0)) {
        precedence.trim_left();
        precedence.trim_right();
        if (precedence.equals_cstr_i("bulk") || precedence.equals_cstr_i("list") || precedence.equals_cstr_i("junk"))
            return true;
    }
    return false;
}

// The first valid address of the header's list; empty when none.
String first_address(const String& text, const char* header)
{
    Vector<String> valid;
    (void)address_list_split_valid(raw_header_value(text, header), valid);
    return valid.count > 0 ? *valid.at(0) : String();
}

// One automatic answer goes to one address: the first of Reply-To, else
// the first of From. A sender's list would make every received message a
// mailing to whoever the sender names.
int f_autorespond(Vector<Var>& args, Var&, QMergeInterpreter& interp)
{
    const String text = current_text(interp);
    String to = first_address(text, "Reply-To");
    if (to.length == 0)
        to = first_address(text, "From");
    if (to.length == 0 || must_not_answer(text))
        return QM_OK;
    const String from = args.count > 0 ? args.at(0)->as_string() : String();
    const String subject = args.count > 1 ? args.at(1)->as_string() : String();
    const String body = args.count > 2 ? args.at(2)->as_string() : String();
    // Built from the bottom up: each raw_header_set puts its line first, and
    // folds any line break in a value so that no value starts a header.
    String out = String::from_cstr("\r\n");
    out.append(body);
    raw_header_set(out, "Content-Transfer-Encoding", "8bit", RAW_SET_PREPEND);
    raw_header_set(out, "Content-Type", "text/plain; charset=utf-8", RAW_SET_PREPEND);
    raw_header_set(out, "MIME-Version", "1.0", RAW_SET_PREPEND);
    raw_header_set(out, "Auto-Submitted", "auto-replied", RAW_SET_PREPEND);
    const String message_id = raw_header_value(text, "Message-ID");
    if (message_id.length > 0)
        raw_header_set(out, "In-Reply-To", message_id, RAW_SET_PREPEND);
    raw_header_set(out, "Subject", subject, RAW_SET_PREPEND);
    raw_header_set(out, "To", to, RAW_SET_PREPEND);
    raw_header_set(out, "From", from, RAW_SET_PREPEND);
    GenericCommand job(UI_AUTORESPONSE);
    job.text = out;
    ui_queue.put_taking(job);
    return QM_OK;
}

// The book as it was when the receive was queued: the GUI thread may be
// changing the book itself meanwhile.
int f_group_check2(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    const String address = args.count > 0 ? args.at(0)->as_string() : String();
    String group_w;
    if (args.count > 1)
        (void)string_to_wide(args.at(1)->as_string(), group_w, interp.code_page);
    result.set_bool(script_contacts_group_check(address, group_w) ? 1 : 0);
    return QM_OK;
}

int f_imap_move(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    IncomingScriptInterpreter& h = host(interp);
    if (!h.session || h.session->protocol_kind() != 1)
        return interp.error(0, ">imap_move() was called but there is no IMAP4 session\r\n");
    auto& imap = static_cast<IMAP_Session&>(*h.session);
    const String folder = args.count > 0 ? args.at(0)->as_string() : String();
    String detail;
    const uint32_t code = imap.message_move(h.number, folder, &detail);
    if (code != MAIL_OK) {
        const String text = mail_session_error_text(code);
        String line = String::from_format(">imap_move() failed, code %d: %s\r\n", static_cast<int>(code), text.data);
        line.append(detail);
        interp.log.write_string(line);
        result.set_bool(0);
        return QM_OK;
    }
    interp.variable_set("IncomingDelete", Var(false));
    result.set_bool(1);
    return QM_OK;
}

int f_is_autoresponse(Vector<Var>&, Var& result, QMergeInterpreter& interp)
{
    result.set_bool(header_says_auto(current_text(interp)) ? 1 : 0);
    return QM_OK;
}

int f_is_hard_bounce(Vector<Var>&, Var& result, QMergeInterpreter& interp)
{
    CrackedEmail message;
    result.set_bool(parsed(interp, message) && message_is_hard_bounce(message) ? 1 : 0);
    return QM_OK;
}

int f_is_soft_bounce(Vector<Var>&, Var& result, QMergeInterpreter& interp)
{
    CrackedEmail message;
    result.set_bool(parsed(interp, message) && message_is_soft_bounce(message) ? 1 : 0);
    return QM_OK;
}

// The first bracketed dotted address of the "Received" lines.
int f_get_ip(Vector<Var>&, Var& result, QMergeInterpreter& interp)
{
    String received;
    result.set_string_empty();
    if (!raw_header_get(current_text(interp), "Received", received, 0))
        return QM_OK;
    const std::string r(received.data ? received.data : "", static_cast<size_t>(received.length));
    for (size_t at = r.find('['); at != std::string::npos; at = r.find('[', at + 1)) {
        const size_t end = r.find(']', at);
        if (end == std::string::npos)
            break;
        IP_Address address;
        const std::string inner = r.substr(at + 1, end - at - 1);
        if (address.parse(inner.c_str(), true) && !address.is_null()) {
            result.set_string(String::from_cstr(inner.c_str()));
            break;
        }
    }
    return QM_OK;
}

// The receive worker plays nothing: a sound asked for by the script is
// logged.
int f_sound(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    String line = String::from_format(">%s() ignored on the receive worker", interp.called_name());
    if (args.count > 0) {
        line.append_cstr(": ");
        line.append(args.at(0)->as_string());
    }
    line.append_cstr("\r\n");
    interp.log.write_string(line);
    result.set_string_empty();
    return QM_OK;
}

// The list changes only on the GUI thread: the address is posted to the
// main window, which adds it as "Add Trusted Address" would. A trusted()
// later in the same run does not see it yet.
int f_trust_address(Vector<Var>& args, Var&, QMergeInterpreter&)
{
    if (args.count > 0)
        trusted_address_post(args.at(0)->as_string());
    return QM_OK;
}

// The list is read as a copy taken under the settings lock, as the spam
// filter reads it, so a user's edit meanwhile is never half seen.
int f_trusted(Vector<Var>&, Var& result, QMergeInterpreter& interp)
{
    const String from = raw_header_value(current_text(interp), "From");
    result.set_bool(trusted_address_is(from) ? 1 : 0);
    return QM_OK;
}

// Refused whatever the built-in table holds: each would run text that a
// received message may have supplied.
int f_refused(Vector<Var>&, Var&, QMergeInterpreter& interp)
{
    static const char* const reasons[][2] = {
        {"qmerge", "it would run a value, perhaps text from a received message, as template source"},
        {"include", "it would run a file, perhaps one saved from a received message, as template source"},
        {"batch_run", "it would run a command line, perhaps one built from a received message"},
    };
    const std::string name = interp.called_name();
    const char* why = "it would run text from a received message";
    for (const auto& r : reasons)
        if (name == r[0])
            why = r[1];
    return interp.error(0, "%s() is not allowed in the incoming script: %s.", name.c_str(), why);
}

// Window and print built-ins open nothing from the worker: logged, Cancel.
int f_window_cancel(Vector<Var>&, Var& result, QMergeInterpreter& interp)
{
    String line = String::from_format(">%s() opens no window in the incoming script: Cancel\r\n", interp.called_name());
    interp.log.write_string(line);
    result.set_int(2);
    return QM_OK;
}

const QMergeFunctionEntry k_incoming_table[] = {
    {"autorespond", "sss", f_autorespond, QM_REACH_NETWORK},
    {"group_check2", "ss", f_group_check2, QM_REACH_FILES_READ},
    {"imap_move", "s", f_imap_move, QM_REACH_NETWORK},
    {"incoming_is_autoresponse", "", f_is_autoresponse, QM_REACH_PURE},
    {"incoming_is_hard_bounce", "", f_is_hard_bounce, QM_REACH_FILES_READ},
    {"incoming_is_soft_bounce", "", f_is_soft_bounce, QM_REACH_FILES_READ},
    {"incoming_get_ip", "", f_get_ip, QM_REACH_PURE},
    {"sound_play", "s", f_sound, QM_REACH_SOUND},
    {"sound_loop", "s", f_sound, QM_REACH_SOUND},
    {"sound_stop", "", f_sound, QM_REACH_SOUND},
    {"trust_address", "s", f_trust_address, QM_REACH_FILES_WRITE},
    {"trusted", "", f_trusted, QM_REACH_FILES_READ},
    {nullptr, nullptr, nullptr, 0},
};

// Added last, over the built-ins of their names, so that they stay
// refused whatever those built-ins come to do.
const QMergeFunctionEntry k_incoming_refused[] = {
    {"qmerge", "s", f_refused, QM_REACH_PURE},
    {"include", "s", f_refused, QM_REACH_PURE},
    {"batch_run", "s", f_refused, QM_REACH_PURE},
    {nullptr, nullptr, nullptr, 0},
};

bool limit_error(const String& message)
{
    static const char* const bounds[] = {"Time limit reached", "Loop limit reached", "Size limit reached",
                                         "Nesting limit reached", "Expression limit reached"};
    for (const char* b : bounds)
        if (message.data && std::string(message.data, static_cast<size_t>(message.length)).find(b) != std::string::npos)
            return true;
    return false;
}

void trim_end(String& s)
{
    while (s.length > 0) {
        const char c = s.data[s.length - 1];
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            break;
        s.set_length(s.length - 1);
    }
}

} // namespace

namespace {
std::function<uint32_t()> g_script_clock;
}

void incoming_script_clock_set(std::function<uint32_t()> clock) { g_script_clock = std::move(clock); }

IncomingScriptInterpreter::IncomingScriptInterpreter()
{
    policy.allowed = INCOMING_SCRIPT_REACH;
    // Command lines built from a received message never reach a shell.
    policy.shell_allowed = false;
    limits.time_ms = INCOMING_SCRIPT_TIME_MS;
    limits.clock = g_script_clock;
    limits.loop_turns = QMergeLimits::default_loop_turns;
    limits.nesting_depth = QMergeLimits::default_nesting_depth;
}

void IncomingScriptInterpreter::bounds_set(int64_t message_bytes)
{
    int64_t text = message_bytes * 8 + INCOMING_SCRIPT_SIZE_EXTRA;
    if (text > 0x7FFFFFFF)
        text = 0x7FFFFFFF;
    limits.text_bytes = static_cast<int>(text);
    limits.live_text_bytes = text * INCOMING_SCRIPT_TEXTS_HELD;
}

const QMergeFunctionEntry* incoming_script_functions() { return k_incoming_table; }

void IncomingScriptInterpreter::host_functions_add()
{
    for (const char* name : CLIENT_REMOVED_BUILTINS)
        (void)function_remove(name);
    // Every built-in that would open a window or print becomes a logged
    // Cancel.
    Vector<String> windowed;
    for (auto* b = functions.first_bucket(); b; b = b->next)
        if (b->value.handler && (b->value.reach & QM_REACH_WINDOWS))
            windowed.add(b->key);
    for (int i = 0; i < windowed.count; ++i) {
        QMergeFunction* f = function_find(windowed.at(i)->data);
        if (f) {
            f->handler = f_window_cancel;
            f->reach = QM_REACH_PURE;
        }
    }
    functions_add(k_incoming_table);
    functions_add(k_incoming_refused);
}

int receive_incoming_script(Mailbox* mailbox, const String& script, IncomingMessage& message, void* session)
{
    IncomingScriptInterpreter interp;
    interp.message = message.text;
    interp.session = static_cast<MailSession*>(session);
    interp.number = message.number;
    interp.bounds_set(message.text.length);
    interp.constants_define();
    interp.variable_set("Message", Var(message.text));
    interp.variable_set("IncomingDelete", Var(message.remove));
    interp.variable_set("IncomingSave", Var(message.save));
    interp.variable_set("Mailbox", Var(message.mailbox_value));
    interp.variable_set("Read", Var(message.read));
    interp.variable_set("SpamCheck", Var(message.spam_check));
    interp.variable_set("Color", Var(static_cast<int>(message.colour)));
    interp.variable_set("SpamScore", Var(static_cast<int>(message.spam_score)));
    interp.variable_set("From", Var(message.from));
    interp.recipient_parts_set(message.from.data ? message.from.data : "");
    // The sender's parts under the names the script knows.
    static const char* const parts[][2] = {{"ToFirstName", "FirstName"}, {"ToLastName", "LastName"},
                                           {"ToName", "FullName"},        {"ToCompany", "Company"},
                                           {"ToEmail", "Address"},        {"ToDomain", "Domain"},
                                           {"ToUser", "User"}};
    for (const auto& p : parts)
        interp.variable_set(p[1], Var(interp.variable_string(p[0])));
    String text = script;
    const int status = interp.merge_part(44, text, 0, 0);
    if (status != QM_OK && status != 2) {
        String error = interp.last_error_message;
        trim_end(error);
        if (limit_error(error)) {
            mailbox->error_text = error;
            return INCOMING_SCRIPT_LIMIT;
        }
        mailbox->error_text = String::from_cstr("*** Incoming Script Error ***\r\n\r\n");
        mailbox->error_text.append(error);
        if (interp.last_error_statement.length > 0) {
            mailbox->error_text.append_cstr("\r\n\r\nStatement:\r\n");
            mailbox->error_text.append(interp.last_error_statement);
        }
        return RECEIVE_SCRIPT_ERROR;
    }
    String back;
    if (interp.message_take(back))
        message.text = back;
    message.remove = interp.variable_bool("IncomingDelete");
    message.save = interp.variable_bool("IncomingSave");
    message.mailbox_value = interp.variable_string("Mailbox");
    message.read = interp.variable_bool("Read");
    message.spam_check = interp.variable_bool("SpamCheck");
    message.colour = interp.variable_int("Color");
    message.spam_score = interp.variable_int("SpamScore");
    return 0;
}

void incoming_script_install() { (void)incoming_script_set(receive_incoming_script); }

} // namespace ostrel
