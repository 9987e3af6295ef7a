// The QDF tokenizer: one backslash command with its parameters, read from
// the current source, checked against the command's signature. Every
// syntax error becomes a warning; all but code 13 end the text's compile.

#include "qdf/qdf_document.h"

namespace kx {

namespace {

// Bytes are returned as 0 to 255, so -1 can never be mistaken for one, and as neither a letter nor
// a digit it also stops the scanning loops.
constexpr int QDF_END = -1;

bool qdf_is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool qdf_is_digit(int c) { return c >= '0' && c <= '9'; }

// The byte at the position, moving past it; QDF_END at the end.
int qdf_get(MemoryStream& s)
{
    if (s.position < 0 || s.position >= s.data.length)
        return QDF_END;
    return static_cast<unsigned char>(s.data.data[s.position++]);
}

int qdf_peek(const MemoryStream& s)
{
    if (s.position < 0 || s.position >= s.data.length)
        return QDF_END;
    return static_cast<unsigned char>(s.data.data[s.position]);
}

} // namespace

// Expects the position on the sign or first digit, which is why parameter_read steps back before
// calling. Digits without a point give an integer; a point, even with no digit before it, gives a
// double, so "-.5" becomes -0.5.
bool QDFDocument::number_read(Var& out)
{
    MemoryStream& s = *current_source;
    bool negative = false;
    int c = qdf_peek(s);
    if (c == '+' || c == '-') {
        negative = c == '-';
        ++s.position;
    }
    uint32_t whole = 0; // wraps at 32 bits, as the format's integers do
    while (qdf_is_digit(qdf_peek(s)))
        whole = whole * 10u + static_cast<uint32_t>(qdf_get(s) - '0');
    if (qdf_peek(s) != '.') {
        const int32_t v = static_cast<int32_t>(whole);
        // Negating as unsigned avoids signed overflow at the lowest value: "-2147483648" reads as
        // 0x80000000, and subtracting that from 0 gives the same bits, the right result.
        out.set_int(negative ? static_cast<int32_t>(0u - static_cast<uint32_t>(v)) : v);
        return true;
    }
    ++s.position;
    double value = static_cast<int32_t>(whole);
    double scale = 0.1;
    while (qdf_is_digit(qdf_peek(s))) {
        // Each further digit counts a tenth of the one before: "1.25" is 1, then 1 + 2 * 0.1, then
        // plus 5 * 0.01.
        value += (qdf_get(s) - '0') * scale;
        scale /= 10;
    }
    out.set_double(negative ? -value : value);
    return true;
}

// The caller has already consumed c, the parameter's first character, and it alone selects the
// kind. On success the position is just past the parameter. The entry is added before parsing, so
// a failed read leaves an unfinished one in the list.
bool QDFDocument::parameter_read(QDFCommand& command, int c)
{
    MemoryStream& s = *current_source;
    QDFParameter* p = command.parameters.add_new();
    if (c == '@') {
        const int64_t start = s.position;
        int k = qdf_peek(s);
        if (!(qdf_is_letter(k) || k == '_')) {
            warning_add(QDF_WARN_SYMBOL_EXPECTED, "Symbol name expected after '@' symbol.");
            return false;
        }
        while (qdf_is_letter(k) || qdf_is_digit(k) || k == '_') {
            ++s.position;
            k = qdf_peek(s);
        }
        String name;
        name.set(s.data.data + start, static_cast<int>(s.position - start));
        // A name found among the constants is replaced by its value here and type-checked like a
        // literal. Any other name stays in symbol, which marks the parameter as unresolved for
        // signature_check.
        if (const Var* constant = constants.find_value(name))
            p->value = *constant;
        else
            p->symbol.take(name);
        return true;
    }
    // A sign followed by a digit or point starts a number, and the step back lets number_read see
    // the sign. Standing alone, "+" is true and "-" is false.
    if (c == '+' || c == '-') {
        const int next = qdf_peek(s);
        if (qdf_is_digit(next) || next == '.') {
            --s.position;
            return number_read(p->value);
        }
        p->value.set_bool(c == '+' ? 1 : 0);
        return true;
    }
    if (qdf_is_digit(c)) {
        --s.position;
        return number_read(p->value);
    }
    if (c == '"') {
        const int64_t opened = s.position;
        String text;
        // A doubled quote stands for one quote inside the string: for "a""b" the first pass
        // appends a, the second quote adds a single one, and the next pass appends b and ends.
        for (;;) {
            const int64_t from = s.position;
            const char* d = s.data.data;
            int64_t at = from;
            while (at < s.data.length && d[at] != '"')
                ++at;
            if (at >= s.data.length) {
                s.position = s.data.length;
                // The position is already at the end of the text, so the place just after the
                // opening quote is recorded instead.
                last_error_offset = static_cast<int32_t>(opened);
                warning_add(QDF_WARN_UNTERMINATED_STRING, "Unterminated string literal.");
                return false;
            }
            text.append_bytes(d + from, static_cast<int>(at - from));
            s.position = at + 1;
            if (qdf_peek(s) != '"')
                break;
            text.append_bytes("\"", 1);
            ++s.position;
        }
        p->value.take_string(text);
        return true;
    }
    // The code is printed as a signed byte, so 0xE9 shows as -23.
    const int8_t code = static_cast<int8_t>(c);
    warning_add(QDF_WARN_ILLEGAL_CHARACTER,
                "Illegal character '%c' (ASCII code %d), expecting a whitepsace or command parameter.", c, code);
    return false;
}

// The signature has one letter per parameter, and "r" before a letter makes that parameter
// required. "rsn" thus takes a string and an optional number: no parameters fails with "requires 1
// parameter", three fail the count at the end.
bool QDFDocument::signature_check(QDFCommand& command, const char* signature)
{
    const char* name = command.name.data ? command.name.data : "";
    const int count = command.parameters.count;
    int position = 0;
    int allowed = 0;
    bool unlimited = false;
    for (const char* s = signature; *s && !unlimited; ++s, ++position) {
        char letter = *s;
        if (letter == 'r') {
            letter = *++s;
            if (!letter)
                break;
            if (position >= count) {
                warning_add(QDF_WARN_PARAMETER_COUNT, "The command \"%s\" requires %d parameter%s.", name,
                            position + 1, position == 0 ? "" : "s");
                return false;
            }
        }
        // From here on parameters are accepted without a type check. The test for "r" comes first,
        // so "r*" still demands one at this position.
        if (letter == '*') {
            unlimited = true;
            break;
        }
        ++allowed;
        const QDFParameter* p = command.parameters.get(position);
        // An omitted optional parameter has nothing to check, and an unresolved symbol has no
        // value yet whose type could be tested.
        if (!p || p->symbol.length > 0)
            continue;
        const int tag = p->value.tag;
        switch (letter) {
        case 'n':
            if (!var_tag_is_number(tag)) {
                warning_add(QDF_WARN_NOT_NUMERIC, "Parameter #%d of command \"%s\" must be numeric.", position + 1,
                            name);
                return false;
            }
            break;
        case 's':
            if (tag != VAR_STRING) {
                warning_add(QDF_WARN_NOT_STRING, "Parameter #%d of command \"%s\" must be a string.", position + 1,
                            name);
                return false;
            }
            break;
        case 'b':
            if (!var_tag_is_boolean(tag)) {
                warning_add(QDF_WARN_NOT_BOOLEAN, "Parameter #%d of command \"%s\" must be Boolean.", position + 1,
                            name);
                return false;
            }
            break;
        case 'd':
            if (!var_tag_is_date(tag)) {
                warning_add(QDF_WARN_NOT_DATE, "Parameter #%d of command \"%s\" must be a date/time.", position + 1,
                            name);
                return false;
            }
            break;
        // Unresolved symbols were passed over above, so whatever arrives here is a literal or a
        // constant and cannot serve as a variable.
        case 'v':
            warning_add(QDF_WARN_NOT_VARIABLE, "Parameter #%d of command \"%s\" must be a variable.", position + 1,
                        name);
            return false;
        case '?':
            break;
        default:
            warning_add(QDF_WARN_BAD_SIGNATURE, "Illegal parameter control code: %c (%d)", letter, letter);
            break;
        }
    }
    // A command record holds at most 255 parameters (its count is a byte),
    // so a longer list of a repeating command is refused like any other
    // surplus.
    if (unlimited || allowed > QDF_PARAMETERS_MAX)
        allowed = QDF_PARAMETERS_MAX;
    if (count > allowed) {
        warning_add(QDF_WARN_PARAMETER_COUNT, "The command \"%s\" received %d parameters, but only %d are allowed.",
                    name, count, allowed);
        return false;
    }
    return true;
}

// Starts just after the backslash and clears the command first, so one object can be reused. On
// success the position is past the single blank or line end that closed the command.
bool QDFDocument::command_read(QDFCommand& command)
{
    command.name.clear();
    command.command_id = 0;
    command.parameters.clear();
    if (!current_source)
        return false;
    MemoryStream& s = *current_source;
    int c;
    // "\@name" is short for the parse command: the "@" is kept in c and becomes the start of its
    // first parameter.
    if (qdf_peek(s) == '@') {
        command.name.set("parse", 5);
        c = qdf_get(s);
    } else {
        const int64_t start = s.position;
        while (qdf_is_letter(qdf_peek(s)))
            ++s.position;
        command.name.set(s.data.data + start, static_cast<int>(s.position - start));
        c = qdf_get(s);
        // The end of the text acts as a blank, so a command without parameters may be the last
        // thing in it.
        if (c == QDF_END)
            c = ' ';
    }
    if (command.name.length == 0) {
        warning_add(QDF_WARN_COMMAND_EXPECTED, "Command expected after backslash.");
        return false;
    }
    const QDFCommandInfo* info = qdf_command_by_name(command.name);
    if (!info) {
        warning_add(QDF_WARN_UNKNOWN_COMMAND, "Unknown command: %s", command.name.data);
        return false;
    }
    command.command_id = static_cast<uint8_t>(info->id);
    // Names hold only letters, so the first parameter may follow directly. Later ones need a comma
    // with no blank after it, since parameter_read rejects a blank as an illegal character.
    for (;;) {
        if (c == ' ' || c == '\t')
            break;
        if (c == '\\') {
            // The backslash belongs to the next command, so it is put back.
            --s.position;
            break;
        }
        if (c == '\r') {
            // CR LF, like LF CR below, counts as one line end; otherwise its second half would
            // remain in the text.
            if (qdf_peek(s) == '\n')
                ++s.position;
            break;
        }
        if (c == '\n') {
            if (qdf_peek(s) == '\r')
                ++s.position;
            break;
        }
        if (command.parameters.count > 0) {
            if (c != ',') {
                warning_add(QDF_WARN_COMMA_EXPECTED, "Comma or whitespace expected after parameter.");
                return false;
            }
            c = qdf_get(s);
            if (c == QDF_END)
                break;
        }
        if (!parameter_read(command, c))
            return false;
        c = qdf_get(s);
        if (c == QDF_END || c == ' ')
            break;
    }
    return signature_check(command, info->signature);
}

} // namespace kx
