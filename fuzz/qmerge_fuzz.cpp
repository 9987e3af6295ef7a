// Merges arbitrary bytes as a Q-Merge template, as a user's template or an
// incoming script fed with received mail reaches the interpreter, with the
// built-ins that compute (the conversions and the string family among them:
// searching, cutting, variables edited in place, the choosers, boxes, the
// censor, regex_find under its time budget, qmerge's nested runs) and a few
// functions of its own. The first
// byte picks the part, the flags, the template mode and the output
// encoding. A zero byte ends the template: what follows is the received
// message, held in "Message" for the mime_ built-ins to read and edit. Every run must end with a status, never read outside its text,
// recurse without bound or trap; a failed run leaves its text as it was,
// and the interpreter merges the next text as usual.

#include "qmerge/qmerge_interpreter.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace ostrel;
using kx::String;
using kx::Var;
using kx::Vector;

namespace {

int echo(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    if (args.count > 0)
        result = *args.at(0);
    return 0;
}

int join(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    String& out = result.set_string_empty();
    for (int i = 0; i < args.count; ++i)
        out.append(args.at(i)->as_string());
    return 0;
}

int bump(Vector<Var>& args, Var&, QMergeInterpreter& interp)
{
    if (Var* v = interp.variable_find(args.at(0)->text.data))
        v->set_double(v->as_double() + 1);
    return 0;
}

int fail(Vector<Var>&, Var&, QMergeInterpreter& interp) { return interp.error(0, "fail() went wrong."); }

const QMergeFunctionEntry k_functions[] = {
    {"echo", "?", echo, QM_REACH_PURE}, {"join", "s*", join, QM_REACH_PURE}, {"pair", "nso?", join, QM_REACH_PURE},
    {"bump", "vn", bump, QM_REACH_PURE}, {"fail", "", fail, QM_REACH_PURE},  {nullptr, nullptr, nullptr},
};

class FuzzHost : public QMergeInterpreter {
public:
    FuzzHost()
    {
        constants_define();
        Var v;
        v.set_cstring("Ann Smith <ann@example.com>");
        variable_define("Name", v);
        v.set_double(3);
        variable_define("Count", v);
        v.set_date_ymd(2020, 1, 31);
        variable_define("When", v);
        v.set_datetime_fields(2020, 2, 29, 23, 59, 59);
        variable_define("-Now-", v);
        v.set_cstring("");
        variable_define("Company Name", v);
        // Texts for the string family's searches and edits in place.
        v.set_cstring("Name: Ann\r\nkey=value\r\na1b22 (aaa)");
        variable_define("Text", v);
        v.set_int(0);
        variable_define("Pos", v);
        // The built-ins that compute are tried; those that would reach
        // files, processes or the network are refused, as on received mail.
        policy.allowed = QM_REACH_PURE;
        // Small bounds keep each input quick; the nesting stays at its
        // default, so that the deepest stack is what is tried.
        limits.loop_turns = 2000;
        limits.text_bytes = 1 << 16;
        limits.time_ms = 2000;
    }
    void host_functions_add() override { functions_add(k_functions); }

protected:
    bool inject_file_read(const String&, String&, int) override { return false; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 1 << 16)
        return 0;
    const uint8_t flags = data[0];
    FuzzHost host;
    host.html_code = (flags & 2) != 0;
    host.html_output = (flags & 4) != 0;
    const int part = (flags & 1) ? QM_PART_HTML_BODY : QM_PART_TEXT_BODY;
    const int mode = (flags & 8) ? QM_TEMPLATE_UTF8 : QM_TEMPLATE_PLAIN;
    const int encoding = (flags >> 4) % 3;
    const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data + 1, 0, size - 1));
    const size_t tmpl_size = end ? static_cast<size_t>(end - (data + 1)) : size - 1;
    if (end) {
        Var message;
        message.set_string_n(reinterpret_cast<const char*>(end + 1), static_cast<int>(size - 2 - tmpl_size));
        host.variable_define("Message", message);
    }
    String text;
    text.set(data + 1, static_cast<int>(tmpl_size));
    const int status = host.merge_part(part, text, mode, encoding);
    if (status != QM_OK && status != QM_ERROR && status != QM_DISREGARD && status != QM_ABORT)
        __builtin_trap();
    if (status != QM_OK && (text.length != static_cast<int>(tmpl_size) ||
                            (text.length > 0 && std::memcmp(text.data, data + 1, tmpl_size) != 0)))
        __builtin_trap();
    if (host.scopes.count != 1)
        __builtin_trap();
    String again;
    again.set("a[[1 + 1]]b", 11);
    host.stopped = false;
    if (host.merge_part(QM_PART_TEXT_BODY, again, QM_TEMPLATE_PLAIN, QM_OUTPUT_NONE) != QM_OK ||
        !again.equals_bytes("a2b", 3))
        __builtin_trap();
    return 0;
}
