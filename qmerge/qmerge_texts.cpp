// The text built-ins between code pages, UTF-8, UTF-16 and HTML, and the
// digests of a text's bytes. None of them fails but the two that read a
// merge field, whose lookup may.

#include "qmerge/qmerge_handlers.h"

#include "core/text/kx_codepage.h"
#include "files/crypto/kx_digest.h"
#include "html/kx_html_entity.h"
#include "html/kx_text_to_html.h"
#include "qmerge/qmerge_interpreter.h"

namespace ostrel::QMerge {

using namespace kx;

namespace {

const Var& arg(const Vector<Var>& args, int i)
{
    static const Var k_null;
    return i < args.count ? *args.at(i) : k_null;
}

// A value as UTF-16: wide text as it is, other text read in the code page.
String wide_of(const Var& v, int code_page)
{
    String wide;
    if (v.tag == VAR_WIDE_STRING)
        wide = v.text;
    else
        (void)string_to_wide(v.as_string(), wide, code_page);
    return wide;
}

// The code page argument: 0 (or none) the interpreter's own.
int code_page_of(const Var& v, int own)
{
    const int n = v.is_empty() ? 0 : int(v.as_int());
    return n == 0 ? own : n;
}

// A UTF-16 result, tagged as wide text so that the built-in it is handed to
// reads it as UTF-16.
void wide_result(Var& result, const String& wide)
{
    result.set_wide_string_n(wide.data_w(), wide.length / 2);
    result.tag = VAR_WIDE_STRING;
}

// unicode_to_html's literal test: ASCII but the three markup characters.
bool markup_safe(int c) { return c < 128 && c != '<' && c != '>' && c != '&'; }
// html_from_unicode's: every ASCII character as it is.
bool ascii(int c) { return c < 128; }

using HexDigest = void (*)(String&, const String&);

int digest(Vector<Var>& args, Var& result, HexDigest hex)
{
    const String text = arg(args, 0).as_string();
    String out;
    hex(out, text);
    out.to_lower_ascii();
    result.set_string_empty().take(out);
    return 0;
}

} // namespace

int convert_from_unicode(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    String out;
    (void)wide_string_to_multibyte(wide_of(arg(args, 0), interp.code_page), out,
                                   code_page_of(arg(args, 1), interp.code_page), "?", 0);
    result.set_string_empty().take(out);
    return 0;
}

int convert_to_unicode(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    String wide;
    (void)string_to_wide(arg(args, 0).as_string(), wide, code_page_of(arg(args, 1), interp.code_page));
    wide_result(result, wide);
    return 0;
}

int utf8_from_unicode(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    String out;
    (void)wide_string_to_multibyte(wide_of(arg(args, 0), interp.code_page), out, CP_UTF8_CODEPAGE, nullptr, 0);
    result.set_string_empty().take(out);
    return 0;
}

int utf8_to_unicode(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    String wide;
    (void)string_to_wide(arg(args, 0).as_string(), wide, CP_UTF8_CODEPAGE);
    wide_result(result, wide);
    return 0;
}

int unicode_to_utf8(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    if (!interp.host)
        return interp.error(0, "Cannot fetch UTF-8 without a database or Vavezi-Dizez mailing list.");
    String utf8, why;
    if (!interp.host->utf8_field_get(arg(args, 0).as_string().data, utf8, why))
        return interp.error(0, "%s", why.data ? why.data : "");
    result.set_string_empty().take(utf8);
    return 0;
}

int unicode_to_html(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    if (!interp.host)
        return interp.error(0, "Cannot fetch unicode without a database or Vavezi-Dizez mailing list.");
    String wide, why;
    if (!interp.host->unicode_field_get(arg(args, 0).as_string().data, wide, why))
        return interp.error(0, "%s", why.data ? why.data : "");
    String html;
    html_from_wide(html, wide.data_w(), wide.length / 2, markup_safe);
    result.set_string_empty().take(html);
    return 0;
}

int html_from_unicode(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    const String wide = wide_of(arg(args, 0), interp.code_page);
    String html;
    html_from_wide(html, wide.data_w(), wide.length / 2, ascii);
    result.set_string_empty().take(html);
    return 0;
}

int html_from_text(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    String& text = result.set_text_of(arg(args, 0));
    text_to_html(text, 3);
    return 0;
}

int hash_md5(Vector<Var>& args, Var& result, QMergeInterpreter&) { return digest(args, result, md5_hex); }
int hash_sha1(Vector<Var>& args, Var& result, QMergeInterpreter&) { return digest(args, result, sha1_hex); }
int hash_sha256(Vector<Var>& args, Var& result, QMergeInterpreter&) { return digest(args, result, sha256_hex); }

} // namespace ostrel::QMerge

namespace ostrel {

bool QMergeHost::utf8_field_get(const char* name, kx::String& out, kx::String& error)
{
    kx::String wide;
    if (!unicode_field_get(name, wide, error)) {
        if (error.equals(kx::String::from_cstr("Cannot fetch unicode without a database or Vavezi-Dizez mailing list.")))
            error = kx::String::from_cstr("Cannot fetch UTF-8 without a database or Vavezi-Dizez mailing list.");
        return false;
    }
    return kx::wide_string_to_multibyte(wide, out, kx::CP_UTF8_CODEPAGE, nullptr, 0);
}

} // namespace ostrel
