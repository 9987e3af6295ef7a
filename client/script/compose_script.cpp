/*
 * Implements the functions a compose template can call and the context they draw on. Before a
 * merge the context is filled with the mailbox, contact values and custom fields;
 * ComposeInterpreter then registers the function table, and the handlers run as the template calls
 * them. Contact values are encoded for the part being merged, so one template function suits plain
 * text, HTML and header lines. The context and the signature flag are single process-wide objects
 * without locking, so merges must stay on one thread and must not overlap.
 */
#include "client/script/compose_script.h"

#include "client/client_dat.h"
#include "client/contacts/address_book.h"
#include "client/contacts/contact.h"
#include "client/mailbox.h"
#include "client/mailbox_template.h"
#include "client/script/incoming_script.h"
#include "client/script/script_contacts.h"
#include "core/text/kx_codepage.h"
#include "html/kx_html_entity.h"
#include "html/kx_html_strip.h"
#include "message/kx_encoded_words.h"
#include "qmerge/qmerge_handlers.h"

#include <string>
#include <vector>

namespace ostrel {

using namespace kx;

namespace {

// Set while a signature template is being merged. A signature that itself calls signature() then
// gets an empty string instead of recursing without end.
bool signature_running = false;

bool header_part(int id) { return id == 4 || id == 6 || id == 8 || id == 10 || id == 11 || id == 12; }

// A UTF-16 value converted for the part being merged.
String for_part(const String& wide, int part_id)
{
    // String lengths count bytes, also for UTF-16 data, hence the division by 2 where a char16_t
    // count is needed.
    String out;
    if (part_id == COMPOSE_PART_TEXT) {
        (void)wide_string_to_multibyte(wide, out, 65001, nullptr, 0);
    } else if (part_id == COMPOSE_PART_HTML) {
        // Characters beyond ASCII as references: right whatever the
        // document's charset turns out to be.
        html_from_wide(out, reinterpret_cast<const char16_t*>(wide.data), wide.length / 2, html_pass_keep_quotes);
    } else if (header_part(part_id)) {
        rfc2047_encode(wide, out);
    } else {
        (void)wide_string_to_multibyte(wide, out, 0, "?", 0);
    }
    return out;
}

// An unknown field name yields a visible message in the merged text rather than an error, so the
// merge carries on.
String contact_value(const String& name, int part_id)
{
    const int field = contact_field_find(name.data ? name.data : "");
    if (field < 0) {
        String missing = String::from_cstr("[contact field \"");
        missing.append(name);
        missing.append_cstr("\" does not exist]");
        return missing;
    }
    const ComposeMergeContext& c = compose_context();
    // The schema can know more fields than the context holds, for instance after a clear; such a
    // field reads as empty.
    const String wide = field < c.contact.count ? *c.contact.at(field) : String();
    return for_part(wide, part_id);
}

String arg_text(Vector<Var>& args, int i) { return i < args.count ? args.at(i)->as_string() : String(); }

int f_custom_field(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    const String* v = compose_context().custom.find_value(arg_text(args, 0));
    result.set_string(v ? *v : String());
    return QM_OK;
}

// Compares without regard to case and trims blanks around each listed group, but not around the
// argument. With Groups "Friends, Work;;VIP", the argument "vip" matches the last item. Empty
// items are passed over, so an empty argument gives false.
int f_group_check(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    const std::string want = [&] {
        const String s = arg_text(args, 0);
        return std::string(s.data ? s.data : "", static_cast<size_t>(s.length));
    }();
    const String groups = interp.variable_string("Groups");
    const std::string g(groups.data ? groups.data : "", static_cast<size_t>(groups.length));
    bool found = false;
    size_t start = 0;
    // The last item sets end to g.size(), which moves start one past it and ends the loop. For
    // "a,b" start goes 0, 2, 4, and 4 > 3 stops.
    while (!found && start <= g.size()) {
        size_t end = g.find_first_of(",;\r\n", start);
        if (end == std::string::npos)
            end = g.size();
        std::string item = g.substr(start, end - start);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t'))
            item.erase(0, 1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t'))
            item.pop_back();
        found = !item.empty() && String::from_cstr(item.c_str()).equals_cstr_i(want.c_str());
        start = end + 1;
    }
    result.set_bool(found ? 1 : 0);
    return QM_OK;
}

// The merge runs on the GUI thread, which owns the address book.
int f_group_check2(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    const AddressBook* book = client_dat().address_book;
    String group_w;
    (void)string_to_wide(arg_text(args, 1), group_w, interp.code_page);
    result.set_bool(book && contact_group_check(*book, arg_text(args, 0), group_w) ? 1 : 0);
    return QM_OK;
}

// The result is emptied first, so each early return leaves an empty string. A mailbox template
// without text falls back to the stock signature for the same part type.
int f_signature(Vector<Var>&, Var& result, QMergeInterpreter& interp)
{
    result.set_string_empty();
    ComposeMergeContext& c = compose_context();
    if (!c.mailbox || c.mailbox->templates.count < 6 || signature_running)
        return QM_OK;
    const bool html = interp.part_id == COMPOSE_PART_HTML;
    const MailboxTemplate* t = c.mailbox->templates.at(TEMPLATE_SIGNATURE);
    String text = html ? t->html : t->text;
    if (text.length == 0)
        text = String::from_cstr(html ? stock_templates[TEMPLATE_SIGNATURE].html_text
                                           : stock_templates[TEMPLATE_SIGNATURE].text);
    signature_running = true;
    const int status = interp.text_run(text, true, interp.template_mode, interp.output_encoding);
    // Cleared before the status is examined, so a failed merge does not suppress later signatures.
    signature_running = false;
    if (status != QM_OK)
        return status == 3 ? QM_OK : QM_ERROR;
    // Stripping comes after the merge so that it also covers markup brought in by merged values.
    if (html)
        (void)html_active_content_strip(text, 0x3800);
    result.set_string(text);
    return QM_OK;
}

// HTML gets an anchor in the output itself. Other parts record the output length so far: after 120
// bytes the caret is 120, and a later call overwrites it.
int f_setcp(Vector<Var>&, Var& result, QMergeInterpreter& interp)
{
    if (interp.part_id == COMPOSE_PART_HTML) {
        result.set_string(String::from_cstr("<a name=CARET></a>"));
        return QM_OK;
    }
    compose_context().caret = static_cast<int32_t>(interp.output.data.length);
    result.set_string_empty();
    return QM_OK;
}

// Serves all three sound names and only writes a log line, such as ">sound_play(): ding.wav"; no
// sound is played here.
int f_sound(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    String line = String::from_format(">%s()", interp.called_name());
    if (args.count > 0) {
        line.append_cstr(": ");
        line.append(args.at(0)->as_string());
    }
    line.append_cstr("\r\n");
    interp.log.write_string(line);
    result.set_string_empty();
    return QM_OK;
}

int f_contact(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    result.set_string(contact_value(arg_text(args, 0), interp.part_id));
    return QM_OK;
}

// A contact's own Salutation wins; if it is empty, the first name "Anna" gives "Dear Anna,".
int f_salutation(Vector<Var>&, Var& result, QMergeInterpreter& interp)
{
    String s = contact_value(String::from_cstr("Salutation"), interp.part_id);
    if (s.length == 0) {
        s = String::from_cstr("Dear ");
        s.append(contact_value(String::from_cstr("FirstName"), interp.part_id));
        s.append_cstr(",");
    }
    result.set_string(s);
    return QM_OK;
}

// Readers of the table stop at the null name, so new rows go above it.
const QMergeFunctionEntry k_compose_table[] = {
    {"custom_field", "s", f_custom_field, QM_REACH_PURE},
    {"group_check", "s", f_group_check, QM_REACH_PURE},
    {"group_check2", "ss", f_group_check2, QM_REACH_FILES_READ},
    {"signature", "", f_signature, QM_REACH_PURE},
    {"setcp", "", f_setcp, QM_REACH_PURE},
    {"sound_play", "s", f_sound, QM_REACH_SOUND},
    {"sound_loop", "s", f_sound, QM_REACH_SOUND},
    {"sound_stop", "", f_sound, QM_REACH_SOUND},
    {"contact", "s", f_contact, QM_REACH_PURE},
    {"convert_to_html", "?", QMerge::convert_to_html, QM_REACH_PURE},
    {"date_format", "dos", QMerge::date_format, QM_REACH_PURE},
    {"date_valid", "?", QMerge::date_valid, QM_REACH_PURE},
    {"header_to_html", "s", QMerge::header_to_html, QM_REACH_PURE},
    {"salutation", "", f_salutation, QM_REACH_PURE},
    {nullptr, nullptr, nullptr, 0},
};

} // namespace

// Created on first use and never destroyed, so it stays valid during shutdown.
ComposeMergeContext& compose_context()
{
    static ComposeMergeContext* c = new ComposeMergeContext;
    return *c;
}

// The mailbox is only forgotten, not deleted: the context does not own it.
void compose_context_clear()
{
    ComposeMergeContext& c = compose_context();
    c.caret = 0;
    c.mailbox = nullptr;
    c.custom.clear();
    c.contact.clear();
}

void compose_custom_fields_load(const String& text)
{
    ComposeMergeContext& c = compose_context();
    c.custom.clear();
    // Sizes the table by a guess of one entry per 64 bytes plus a quarter: 640 bytes give 11 *
    // 1.25, cut to 13. Empty text still gives 1.
    c.custom.init(static_cast<int>((text.length / 64 + 1) * 1.25));
    std::vector<std::string> lines;
    const std::string t(text.data ? text.data : "", static_cast<size_t>(text.length));
    size_t start = 0;
    while (start < t.size()) {
        size_t end = t.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = t.size();
        lines.push_back(t.substr(start, end - start));
        // CR, LF and CR LF each count as one line break.
        start = end;
        if (start < t.size() && t[start] == '\r')
            ++start;
        if (start < t.size() && t[start] == '\n')
            ++start;
    }
    // Later lines first, so that an earlier line of the same name wins.
    for (size_t i = lines.size(); i-- > 1;) {
        const std::string& line = lines[i];
        const size_t sep = line.find_first_of(",\t");
        // "Color,blue" is accepted; "Color" and "Color,blue,dark" are skipped.
        if (sep == std::string::npos || line.find_first_of(",\t", sep + 1) != std::string::npos)
            continue;
        c.custom.set(String::from_cstr(line.substr(0, sep).c_str()), String::from_cstr(line.substr(sep + 1).c_str()));
    }
}

const QMergeFunctionEntry* compose_functions() { return k_compose_table; }

// Removal precedes adding, so a name on both lists ends up with the compose handler.
void ComposeInterpreter::host_functions_add()
{
    for (const char* name : CLIENT_REMOVED_BUILTINS)
        (void)function_remove(name);
    functions_add(k_compose_table);
}

} // namespace ostrel
