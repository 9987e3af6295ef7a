// The built-ins of the table's first letters that belong to no larger
// family: numbers, characters and colours, an address built from its
// parts, Blowfish under a key the template gives, system actions (a batch
// script, a mutex between processes, the mailing's adapter, a block-list
// look-up) and rows appended to CSV files.
//
// Only csv_append2 reports errors; the others answer null, false or an
// empty text for what they cannot use, and csv_append writes its failure
// to the log.

#include "qmerge/qmerge_handlers.h"

#include "core/string/kx_cstr.h"
#include "core/text/kx_codepage.h"
#include "core/values/kx_color.h"
#include "files/crypto/kx_blowfish.h"
#include "files/formats/kx_csv.h"
#include "files/io/kx_file.h"
#include "files/ops/kx_batch.h"
#include "files/paths/kx_drive.h"
#include "files/paths/kx_path.h"
#include "message/kx_email_address.h"
#include "net/kx_dns_lookup.h"
#include "net/kx_ip_address.h"

#include <cmath>
#include <cstring>

namespace ostrel::QMerge {

using namespace kx;

namespace {

const Var& arg(const Vector<Var>& args, int i)
{
    static const Var k_null;
    return i < args.count ? *args.at(i) : k_null;
}

String text_arg(const Vector<Var>& args, int i) { return arg(args, i).as_string(); }

const char* cstr(const String& s) { return s.data ? s.data : ""; }

int sign(int64_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// Six hexadecimal digits, '#' allowed in front.
Color color_arg(const Vector<Var>& args)
{
    Color c;
    const String text = text_arg(args, 0);
    c.parse_html(cstr(text));
    return c;
}

} // namespace

// --- Numbers, characters and colours ---

int abs_(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    result.set_double(std::fabs(arg(args, 0).as_double()));
    return 0;
}

int char_(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    const int code = arg(args, 0).as_int();
    if (code >= 0 && code <= 255) {
        const char byte = static_cast<char>(code);
        result.set_string_n(&byte, 1);
    }
    return 0;
}

// One UTF-16 unit, low byte first.
int charw(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    const uint16_t unit = static_cast<uint16_t>(arg(args, 0).as_int());
    const char bytes[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    result.set_string_n(bytes, 2);
    return 0;
}

// Ordered by the first argument's class.
int compare(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    const Var& a = arg(args, 0);
    const Var& b = arg(args, 1);
    int order = 0;
    switch (a.storage) {
    case VAR_STORE_NONE:
        order = b.storage == VAR_STORE_NONE ? 0 : -1;
        break;
    case VAR_STORE_INTEGER: {
        const int64_t x = a.as_int64();
        const int64_t y = b.as_int64();
        order = x < y ? -1 : x > y ? 1 : 0;
        break;
    }
    case VAR_STORE_RATIONAL: {
        const double x = a.as_double();
        const double y = b.as_double();
        order = x < y ? -1 : x > y ? 1 : 0;
        break;
    }
    case VAR_STORE_DATETIME:
        order = a.datetime.compare(b.as_datetime());
        break;
    default: {
        const String x = a.as_string();
        const String y = b.as_string();
        const int n = (x.length < y.length ? x.length : y.length) + 1;
        order = sign(cstr_compare_n_i(cstr(x), cstr(y), n));
        break;
    }
    }
    result.set_int(order);
    return 0;
}

int color_scale(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    result.set_string(color_arg(args).lightened(arg(args, 1).as_double()).hex_text());
    return 0;
}

int color_saturation_scale(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    result.set_string(color_arg(args).saturation_shifted(arg(args, 1).as_double()).hex_text());
    return 0;
}

int build_email_address(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    result.set_string(email_address_format(text_arg(args, 0), text_arg(args, 1), text_arg(args, 2)));
    return 0;
}

// --- Blowfish under the template's key ---

int blowfish_encrypt(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    String& out = result.set_string_empty();
    Blowfish cipher;
    if (!cipher.set_key_string(text_arg(args, 1)))
        return 0;
    String text = text_arg(args, 0);
    String encrypted;
    if (cipher.encrypt_string(text, encrypted))
        out.take(encrypted);
    return 0;
}

int blowfish_decrypt(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    String& out = result.set_string_empty();
    Blowfish cipher;
    const String text = text_arg(args, 0);
    if (text.length < 8 || text.length % 8 != 0 || !cipher.set_key_string(text_arg(args, 1)))
        return 0;
    String plain;
    if (cipher.decrypt_string(text, plain))
        out.take(plain);
    return 0;
}

// --- System actions ---

// The script goes through the batch runner: a file of its own in the
// user's private temporary folder, run by /bin/sh, removed when it ends.
int batch_run(Vector<Var>& args, Var&, QMergeInterpreter&)
{
    String script = text_arg(args, 0);
    if (script.length == 0)
        return 0;
    script.crlf_normalize();
    (void)kx::batch_run(cstr(app_folder()), BATCH_WAIT | BATCH_HIDDEN | BATCH_PUMP, script);
    return 0;
}

// Never waits: true only when this call created the mutex and owns it.
int cs_enter(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    const String name = text_arg(args, 0);
    bool owned = false;
    if (!name.is_blank()) {
        interp.critical_section.close();
        owned = interp.critical_section.create(cstr(name), true) && interp.critical_section.is_owned();
    }
    result.set_bool(owned ? 1 : 0);
    return 0;
}

int cs_leave(Vector<Var>&, Var&, QMergeInterpreter& interp)
{
    if (interp.critical_section.is_owned())
        (void)interp.critical_section.release();
    return 0;
}

int adapter_ip_get(Vector<Var>&, Var& result, QMergeInterpreter& interp)
{
    if (!interp.host)
        return 0;
    const uint32_t a = interp.host->adapter_address();
    String& out = result.set_string_empty();
    if (a != 0)
        out.format("%u.%u.%u.%u", (a >> 24) & 255u, (a >> 16) & 255u, (a >> 8) & 255u, a & 255u);
    return 0;
}

// Only dotted IPv4 text is looked up; anything else is not listed and no
// question is asked.
int blacklist_check(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    result.set_bool(0);
    IP_Address address;
    if (!address.parse(text_arg(args, 0), true) || address.is_null())
        return 0;
    String zone = text_arg(args, 1);
    if (zone.is_blank())
        zone = interp.blocklist_zone.is_blank() ? String::from_cstr(DNS_DEFAULT_BLOCKLIST_ZONE) : interp.blocklist_zone;
    IP_Address local;
    if (interp.host) {
        const uint32_t a = interp.host->adapter_address();
        local = IP_Address(static_cast<int>(a >> 24), static_cast<int>((a >> 16) & 255), static_cast<int>((a >> 8) & 255),
                           static_cast<int>(a & 255));
    }
    result.set_bool(dns_blocklist_check(cstr(zone), address, local) == 0 ? 1 : 0);
    return 0;
}

// --- Rows appended to CSV files ---

namespace {

// A relative path is taken from the program's folder.
String csv_path(const Vector<Var>& args)
{
    String path = text_arg(args, 0);
    path_absolute_from_app(path);
    return path;
}

bool needs_quotes(const String& field)
{
    for (int i = 0; i < field.length; ++i)
        if (std::strchr(",\"\t\r\n;|", field.data[i]) && field.data[i] != '\0')
            return true;
    return false;
}

} // namespace

int csv_append(Vector<Var>& args, Var&, QMergeInterpreter& interp)
{
    const String path = csv_path(args);
    if (interp.path_check("csv_append()", path, QM_REACH_FILES_WRITE, 0) != QM_OK)
        return QM_ERROR;
    String line;
    for (int i = 1; i < args.count; ++i) {
        if (i > 1)
            line.append_cstr(",");
        String field = text_arg(args, i);
        if (needs_quotes(field)) {
            String quoted = String::from_cstr("\"");
            for (int k = 0; k < field.length; ++k) {
                if (field.data[k] == '"')
                    quoted.append_bytes("\"", 1);
                quoted.append_bytes(field.data + k, 1);
            }
            quoted.append_bytes("\"", 1);
            field.take(quoted);
        }
        line.append(field);
    }
    line.append_cstr("\r\n");
    File file;
    bool ok = file.open(cstr(path), FILE_OPEN_ALWAYS | FILE_APPEND | FILE_NO_READ) == 0;
    ok = ok && file.write(line.data, line.length);
    String why = file.error_text;
    ok = file.close() && ok;
    if (!ok) {
        if (why.length == 0)
            why = file.error_text;
        interp.log.printf("\r\n>Failed to append to file \"%s\": %s\r\n\r\n", cstr(path), cstr(why));
    }
    return 0;
}

// The file's own text kind, separator and column count hold for the row.
int csv_append2(Vector<Var>& args, Var&, QMergeInterpreter& interp)
{
    const String path = csv_path(args);
    if (interp.path_check("csv_append2()", path, QM_REACH_FILES_READ | QM_REACH_FILES_WRITE, 0) != QM_OK)
        return QM_ERROR;
    File file;
    if (file.open(cstr(path), FILE_OPEN_EXISTING) != 0)
        return interp.error(0, "csv_append(): failed to open file \"%s\"\r\n%s", cstr(path), cstr(file.error_text));
    Vector<String, false> columns;
    int kind = 0;
    char separator = ',';
    if (!csv_read_first_record(file, columns, kind, separator)) {
        (void)file.close();
        return interp.error(0, "csv_append(): failed to fetch column names from file \"%s\"\r\n", cstr(path));
    }
    const int values = args.count - 1;
    if (values != columns.count) {
        (void)file.close();
        return interp.error(0, "csv_append(): the file \"%s\" contains %d columns but csv_append() specified %d.\r\n",
                            cstr(path), columns.count, values);
    }
    Vector<String, false> fields;
    for (int i = 1; i < args.count; ++i) {
        String field = text_arg(args, i);
        if (kind != 0) {
            String wide;
            string_to_wide(field, wide, interp.code_page);
            if (kind == 1)
                wide_string_to_multibyte(wide, field, CP_UTF8_CODEPAGE, nullptr, 0);
            else
                field.take(wide);
        }
        fields.add(field);
    }
    bool ok = file.seek_from_end(0);
    String line_end;
    (void)csv_line_end_of(file, kind, line_end);
    ok = ok && csv_end_line(file, kind, line_end) && csv_write_line(file, kind, 0, fields, separator, line_end.data);
    String why = file.error_text;
    ok = file.close() && ok;
    if (!ok) {
        if (why.length == 0)
            why = file.error_text;
        return interp.error(0, "csv_append(): failed to write to file \"%s\"\r\n%s\r\n", cstr(path), cstr(why));
    }
    return 0;
}

} // namespace ostrel::QMerge
