// The conversion built-ins: mail encodings, HTML and plain text, letter
// case, and texts read as numbers or dates. Each is one of the shared
// encoders and decoders applied to its argument's text; none of them
// fails: input a decoder cannot read gives whatever the decoder leaves.

#include "qmerge/qmerge_handlers.h"

#include "core/text/kx_codepage.h"
#include "core/text/kx_text_codec.h"
#include "core/text/kx_transfer.h"
#include "html/kx_html_entity.h"
#include "html/kx_html_text.h"
#include "message/kx_transfer_coding.h"

namespace ostrel::QMerge {

using namespace kx;

namespace {

// Argument i, or null when the call gave fewer (optional parameters).
const Var& arg(const Vector<Var>& args, int i)
{
    static const Var k_null;
    return i < args.count ? *args.at(i) : k_null;
}

// The result set to the text of the first argument (numbers in their text form,
// dates "m/d/yy", null empty), for the caller to convert in place.
String& first_text(Vector<Var>& args, Var& result) { return result.set_text_of(arg(args, 0)); }

// A number, boolean or text read as a rational; dates and null are 0.
double number_of(const Var& v, bool from_first_digit)
{
    switch (v.storage) {
    case VAR_STORE_INTEGER:
    case VAR_STORE_RATIONAL:
        return v.as_double();
    case VAR_STORE_TEXT:
        return from_first_digit ? v.text.parse_number_at(0) : v.text.to_double();
    default:
        return 0;
    }
}

} // namespace

int convert_from_base64(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    base64_decode(first_text(args, result));
    return 0;
}

int convert_to_base64(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    const bool wrap = arg(args, 1).as_bool();
    base64_encode(first_text(args, result), wrap);
    return 0;
}

// An odd number of digits or a byte that is none leaves the text as it is.
int convert_from_hex(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    (void)first_text(args, result).hex_decode("");
    return 0;
}

int convert_to_hex(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    first_text(args, result).hex_encode();
    return 0;
}

int convert_from_qp(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    qp_decode(first_text(args, result));
    return 0;
}

int convert_to_qp(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    qp_encode(first_text(args, result));
    return 0;
}

int convert_from_url(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    url_decode(first_text(args, result), 0);
    return 0;
}

int convert_to_url(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    url_encode_in_place(first_text(args, result), 0);
    return 0;
}

// Lines that do not decode leave the text as it is.
int convert_from_uuencode(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    (void)uudecode(first_text(args, result));
    return 0;
}

// An empty text stays empty: the encoder writes one blank for it, which
// would make NULL come out as a text that is not empty.
int convert_to_uuencode(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    String& text = first_text(args, result);
    if (text.length > 0)
        uuencode(text);
    return 0;
}

int convert_from_utf7(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    utf7_to_codepage(first_text(args, result), interp.code_page);
    return 0;
}

int convert_from_utf8(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    utf8_to_codepage_in_place(first_text(args, result), interp.code_page);
    return 0;
}

int convert_to_utf8(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    (void)text_to_utf8(first_text(args, result), interp.code_page);
    return 0;
}

int convert_from_html(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    html_entities_decode_in_place(first_text(args, result));
    return 0;
}

int convert_to_html(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    text_to_html_escape_in_place(first_text(args, result), HTML_TEXT_LINE_BREAKS, interp.code_page);
    return 0;
}

int convert_html_to_text(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    String& text = first_text(args, result);
    html_to_text(text, text, interp.code_page, interp.code_page, HTML_TO_TEXT_NO_WRAP, 0);
    return 0;
}

int convert_lower_case(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    first_text(args, result).to_lower_ascii();
    return 0;
}

int convert_upper_case(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    first_text(args, result).to_upper_ascii();
    return 0;
}

int convert_title_case(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    (void)first_text(args, result).title_case();
    return 0;
}

int convert_to_string(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    (void)first_text(args, result);
    return 0;
}

// A text is read from its start ("12abc" gives 12, "abc12" 0).
int convert_to_number(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    result.set_double(number_of(arg(args, 0), false));
    return 0;
}

// A text is read from its first digit, sign or point, so that a currency
// sign in front does not make it 0.
int convert_to_number2(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    result.set_double(number_of(arg(args, 0), true));
    return 0;
}

// A text is read month first, or day first when the second argument is
// true (31/12/2019).
int convert_to_date(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    const Var& value = arg(args, 0);
    if (!arg(args, 1).as_bool()) {
        result.set_datetime(value.as_datetime());
        return 0;
    }
    DateTime& dt = result.set_datetime_empty();
    if (value.storage == VAR_STORE_TEXT && value.text.data)
        dt.parse(value.text.data, 1);
    return 0;
}

} // namespace ostrel::QMerge
