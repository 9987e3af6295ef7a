// The expression layer: one operation per level of precedence, evaluating
// while it parses, left to right, straight from the code block; and the
// call of built-in, host and user-defined functions.

#include "qmerge/qmerge_interpreter.h"
#include "qmerge/qmerge_scan.h"

#include "core/numbers/kx_number_parse.h"
#include "core/values/kx_var_containers.h"

#include <cmath>
#include <cstring>

namespace ostrel {

using namespace kx;
using namespace qm;

namespace {

// Every open level of an expression holds a few frames of the stack, and
// levels open inside a called function add to its caller's. This bounds
// them all together, whatever the code: parentheses, "!", "-" and calls.
constexpr int k_expression_depth_max = 200;

bool holds_number(const Var& v) { return v.storage == VAR_STORE_INTEGER || v.storage == VAR_STORE_RATIONAL; }

void set_boolean(Var& v, bool b)
{
    v.clear();
    v.set_bool(b ? 1 : 0);
}

void set_rational(Var& v, double d)
{
    v.clear();
    v.set_double(d);
}

// Days to move a date by: the number truncated toward zero, kept inside
// the int range (a date cannot move further than that anyway).
int whole_days(double d)
{
    if (std::isnan(d))
        return 0;
    if (d >= 2147483647.0)
        return INT32_MAX;
    if (d <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int>(d);
}

// The required parameters of a signature: the letters before the first "o"
// or "*", without "v".
int required_count(const String& signature)
{
    int n = 0;
    for (int i = 0; i < signature.length; ++i) {
        const char c = signature.data[i];
        if (c == 'o' || c == '*')
            break;
        if (c != 'v')
            ++n;
    }
    return n;
}

const char* type_word(char letter)
{
    switch (letter) {
    case 'n': return "number";
    case 's': return "string";
    case 'd': return "date";
    case 'b': return "boolean";
    default: return nullptr;
    }
}

// Null passes every test; "?" and unknown letters take anything.
bool type_passes(char letter, const Var& v)
{
    if (v.tag == VAR_NULL)
        return true;
    switch (letter) {
    case 'n': return var_tag_is_number(v.tag);
    case 's': return var_tag_is_string(v.tag);
    case 'd': return var_tag_is_date(v.tag);
    case 'b': return v.tag == VAR_BOOLEAN;
    default: return true;
    }
}

// Counts one open expression level for as long as it lives.
class DepthGuard {
public:
    explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    bool over() const { return depth_ > k_expression_depth_max; }

private:
    int& depth_;
};

} // namespace

// ---------------------------------------------------------------------------
// The levels
//
// Each level keeps only what the descent through it needs: the right
// operand of an operator and the reading of literals are in steps of their
// own, outside the frames that every open level of an expression stacks.

int QMergeInterpreter::expression_depth_error(const MemoryStream& code)
{
    return error(offset(code), "Nesting limit reached: an expression nested more than %d levels deep.",
                 k_expression_depth_max);
}

int QMergeInterpreter::expr_or(MemoryStream& code, Var& result)
{
    const DepthGuard guard(expr_depth_);
    if (guard.over())
        return expression_depth_error(code);
    if (const int status = expr_and(code, result))
        return status;
    for (;;) {
        code.skip_blanks();
        const int at = offset(code);
        if (!match_word(code, "or"))
            return QM_OK;
        if (const int status = logic_step(code, result, at, false))
            return status;
    }
}

int QMergeInterpreter::expr_and(MemoryStream& code, Var& result)
{
    if (const int status = expr_compare(code, result))
        return status;
    for (;;) {
        code.skip_blanks();
        const int at = offset(code);
        if (!match_word(code, "and"))
            return QM_OK;
        if (const int status = logic_step(code, result, at, true))
            return status;
    }
}

// Both sides are always evaluated: the right one may call functions.
__attribute__((noinline)) int QMergeInterpreter::logic_step(MemoryStream& code, Var& result, int at, bool is_and)
{
    if (result.tag != VAR_BOOLEAN)
        return error(at, "%s",
                     is_and ? "The \"and\" keyword can only follow a Boolean value."
                            : "The \"or\" keyword can only follow a Boolean value.");
    Var right;
    if (const int status = is_and ? expr_compare(code, right) : expr_and(code, right))
        return status;
    if (right.tag != VAR_BOOLEAN)
        return error(offset(code), "%s",
                     is_and ? "The \"and\" keyword must be followed by a Boolean value."
                            : "The \"or\" keyword must be followed by a Boolean value.");
    set_boolean(result, is_and ? result.integer != 0 && right.integer != 0 : result.integer != 0 || right.integer != 0);
    return QM_OK;
}

// Comparison: at most one operator; the left value's kind decides how the
// right one is read.
int QMergeInterpreter::expr_compare(MemoryStream& code, Var& result)
{
    if (const int status = expr_additive(code, result))
        return status;
    code.skip_blanks();
    const int c = at_end(code) ? 0 : peek(code);
    const int next = peek(code, 1);
    int op;
    int length = 2;
    if (c == '!' && next == '=') {
        op = VAR_OP_NE;
    } else if ((c == '<' && next == '=') || (c == '=' && next == '<')) {
        op = VAR_OP_LE;
    } else if ((c == '>' && next == '=') || (c == '=' && next == '>')) {
        op = VAR_OP_GE;
    } else {
        length = 1;
        op = c == '<' ? VAR_OP_LT : c == '>' ? VAR_OP_GT : c == '=' ? VAR_OP_EQ : 0;
        if (op == 0)
            return QM_OK;
    }
    code.position += length;
    return compare_step(code, result, op);
}

__attribute__((noinline)) int QMergeInterpreter::compare_step(MemoryStream& code, Var& result, int op)
{
    Var right;
    // The left side is held while the right one is worked out: it may
    // call a function that runs a template.
    const int64_t left = result.text.length;
    live_held_ += left;
    const int status = expr_additive(code, right);
    live_held_ -= left;
    if (status)
        return status;
    set_boolean(result, result.compare(op, right));
    return QM_OK;
}

// "+" and "-": numbers add as rationals, texts append, dates move by days.
int QMergeInterpreter::expr_additive(MemoryStream& code, Var& result)
{
    if (const int status = expr_multiplicative(code, result))
        return status;
    for (;;) {
        code.skip_blanks();
        const int op = peek(code);
        if ((op != '+' && op != '-') || at_end(code))
            return QM_OK;
        ++code.position;
        if (const int status = additive_step(code, result, op))
            return status;
    }
}

__attribute__((noinline)) int QMergeInterpreter::additive_step(MemoryStream& code, Var& result, int op)
{
    if (result.tag == VAR_BOOLEAN)
        return error(offset(code), "The \"%c\" operator cannot follow a Boolean value.", op);
    if (op == '-' && result.storage == VAR_STORE_TEXT)
        return error(offset(code), "The \"-\" operator cannot follow a string value.");
    Var right;
    const int64_t left = result.text.length;
    live_held_ += left;
    const int status = expr_multiplicative(code, right);
    live_held_ -= left;
    if (status)
        return status;
    if (right.tag == VAR_NULL)
        return QM_OK;
    if (right.tag == VAR_BOOLEAN)
        return error(offset(code), "A Boolean value cannot follow the %c operator.", op);
    switch (result.storage) {
    case VAR_STORE_NONE:
        if (right.storage == VAR_STORE_TEXT || right.storage == VAR_STORE_DATETIME)
            result = std::move(right);
        return QM_OK;
    case VAR_STORE_TEXT: {
        String more;
        right.to_text(more);
        if (const int status = text_size_check(static_cast<int64_t>(result.text.length) + more.length, offset(code)))
            return status;
        result.text.append(more);
        return QM_OK;
    }
    case VAR_STORE_DATETIME:
        if (holds_number(right)) {
            const int days = whole_days(op == '-' ? -right.as_double() : right.as_double());
            if (result.tag == VAR_TIME)
                return QM_OK;
            result.datetime.date.add_days(days);
            // A date/time moved by days is a date: its time is dropped.
            result.set_date(result.datetime.date);
            return QM_OK;
        }
        if (right.storage == VAR_STORE_DATETIME) {
            if (op == '+')
                return error(offset(code), "Dates cannot be added together.");
            const int days = result.datetime.date.days_between(right.datetime.date);
            result.clear();
            result.set_int(days);
            return QM_OK;
        }
        return error(offset(code), "The \"%c\" operator must be followed by a numeric value or another date.", op);
    default: // a number
        if (!holds_number(right))
            return error(offset(code), "The \"%c\" operator must be followed by a numeric value, not a %s.", op,
                         var_tag_name(right.tag));
        set_rational(result, op == '+' ? result.as_double() + right.as_double() : result.as_double() - right.as_double());
        return QM_OK;
    }
}

// "*", "^", "%", "/": numbers only, booleans counting as 1 and 0; a zero
// divisor gives 0.
int QMergeInterpreter::expr_multiplicative(MemoryStream& code, Var& result)
{
    if (const int status = expr_primary(code, result))
        return status;
    for (;;) {
        code.skip_blanks();
        const int c = peek(code);
        if (c == '/' && peek(code, 1) == '/') {
            skip_line_comment(code);
            continue;
        }
        if (c == '/' && peek(code, 1) == '*') {
            const int close = find_text(code.data, code.position + 2, "*/");
            code.position = close < 0 ? code.data.length : close + 2;
            continue;
        }
        if ((c != '*' && c != '^' && c != '%' && c != '/') || at_end(code))
            return QM_OK;
        ++code.position;
        if (const int status = multiplicative_step(code, result, c))
            return status;
    }
}

__attribute__((noinline)) int QMergeInterpreter::multiplicative_step(MemoryStream& code, Var& result, int op)
{
    if (result.tag == VAR_NULL)
        result.set_int(0);
    if (!holds_number(result))
        return error(offset(code), "The \"%c\" operator can only follow a numeric value.", op);
    Var right;
    if (const int status = expr_primary(code, right))
        return status;
    if (right.tag == VAR_NULL)
        right.set_int(0);
    if (!holds_number(right))
        return error(offset(code), "The \"%c\" operator must be followed by a numeric value.", op);
    const double l = result.as_double();
    const double r = right.as_double();
    double value = 0;
    switch (op) {
    case '*':
        value = l * r;
        break;
    case '^':
        value = std::pow(l, r);
        break;
    case '/':
        value = r == 0 ? 0 : l / r;
        break;
    default: {
        // The remainder of 32-bit integers with the sign of the left one.
        // INT_MIN % -1 overflows the quotient: its remainder is 0.
        const int32_t divisor = right.as_int();
        if (divisor != 0 && divisor != -1)
            value = result.as_int() % divisor;
        break;
    }
    }
    set_rational(result, value);
    return QM_OK;
}

// ---------------------------------------------------------------------------
// Primaries

int QMergeInterpreter::expr_primary(MemoryStream& code, Var& result)
{
    result.clear();
    code.skip_blanks();
    if (at_end(code))
        return error(offset(code), "Expression expected.");
    const int c = peek(code);
    switch (c) {
    case '(':
        ++code.position;
        if (const int status = expr_or(code, result))
            return status;
        code.skip_blanks();
        if (!code.match_char(')'))
            return error(offset(code), "Right parenthesis expected.");
        return QM_OK;
    case '!': {
        // "!" binds to the next primary alone.
        ++code.position;
        const DepthGuard guard(expr_depth_);
        if (guard.over())
            return expression_depth_error(code);
        if (const int status = expr_primary(code, result))
            return status;
        if (result.tag != VAR_BOOLEAN)
            return error(offset(code), "Boolean expected after exclamation point.");
        set_boolean(result, result.integer == 0);
        return QM_OK;
    }
    case '-': {
        const int next = peek(code, 1);
        if (is_digit(next) || next == '.') {
            ++code.position;
            return primary_number(code, result, true);
        }
        int status;
        if (primary_dash_name(code, result, status))
            return status;
        // Otherwise the whole rest of the expression is negated: -a + b is
        // the negation of a + b.
        ++code.position;
        if ((status = expr_or(code, result)))
            return status;
        if (!result.negate())
            return error(offset(code), "Numeric value expected after minus sign.");
        return QM_OK;
    }
    case '"':
        return primary_string(code, result);
    case '{':
        return primary_braced(code, result);
    case '#':
        return primary_date(code, result);
    default:
        break;
    }
    if (is_name_start(c))
        return primary_name(code, result);
    if (is_digit(c) || c == '.' || c == '+') {
        if (c == '+')
            ++code.position;
        return primary_number(code, result, false);
    }
    return error(offset(code), "Syntax error in tag.");
}

// A decimal number: digits with at most one point; ".5" reads.
__attribute__((noinline)) int QMergeInterpreter::primary_number(MemoryStream& code, Var& result, bool negative)
{
    const int64_t start = code.position;
    while (!at_end(code) && is_digit(peek(code)))
        ++code.position;
    if (peek(code) == '.' && !at_end(code)) {
        ++code.position;
        while (!at_end(code) && is_digit(peek(code)))
            ++code.position;
    }
    const int n = static_cast<int>(code.position - start);
    const char* p = code.data.data + start;
    if (n == 0 || (n == 1 && p[0] == '.')) {
        code.position = start;
        return error(offset(code), "Syntax error in tag.");
    }
    // Read from a copy ended by a zero: the code goes on behind the digits.
    char small[64];
    String large;
    const char* digits = small;
    if (n < static_cast<int>(sizeof small)) {
        std::memcpy(small, p, static_cast<size_t>(n));
        small[n] = 0;
    } else {
        large.set(p, n);
        digits = large.data;
    }
    const double v = text_to_double(digits, 0);
    result.set_double(negative ? -v : v);
    return QM_OK;
}

// A string literal; a doubled double quote stands for one.
__attribute__((noinline)) int QMergeInterpreter::primary_string(MemoryStream& code, Var& result)
{
    String& text = result.set_string_empty();
    ++code.position;
    for (;;) {
        if (at_end(code))
            return error(offset(code), "Syntax error in tag.");
        const char* from = code.data.data + code.position;
        const void* q = std::memchr(from, '"', static_cast<size_t>(code.data.length - code.position));
        if (!q) {
            code.position = code.data.length;
            return error(offset(code), "Syntax error in tag.");
        }
        const int n = static_cast<int>(static_cast<const char*>(q) - from);
        text.append_bytes(from, n);
        code.position += n + 1;
        if (peek(code) != '"' || at_end(code))
            return QM_OK;
        text.append_bytes("\"", 1);
        ++code.position;
    }
}

// "{" name "}": any text but "}", as column names with blanks.
__attribute__((noinline)) int QMergeInterpreter::primary_braced(MemoryStream& code, Var& result)
{
    const int close = find_text(code.data, code.position + 1, "}");
    if (close < 0)
        return error(offset(code), "Syntax error in tag.");
    String name;
    name.set(code.data.data + code.position + 1, close - offset(code) - 1);
    code.position = close + 1;
    return value_lookup(text_of(name), result, offset(code)) ? QM_OK : QM_ERROR;
}

// "-" name "-" (a host's predefined value such as "-Now-"): false, and
// nothing read, when no such name stands at the "-".
__attribute__((noinline)) bool QMergeInterpreter::primary_dash_name(MemoryStream& code, Var& result, int& status)
{
    const int64_t start = code.position;
    String name;
    ++code.position;
    if (!read_name(code, name) || peek(code) != '-' || at_end(code)) {
        code.position = start;
        return false;
    }
    ++code.position;
    name.set(code.data.data + start, static_cast<int>(code.position - start));
    status = value_lookup(text_of(name), result, offset(code)) ? QM_OK : QM_ERROR;
    return true;
}

// "#" date and/or time "#": without a time it is a date, without a date a
// time.
__attribute__((noinline)) int QMergeInterpreter::primary_date(MemoryStream& code, Var& result)
{
    const int close = find_text(code.data, code.position + 1, "#");
    if (close < 0)
        return error(offset(code), "Syntax error:  no closing '#' for date literal.");
    String literal;
    literal.set(code.data.data + code.position + 1, close - offset(code) - 1);
    code.position = close + 1;
    DateTime& dt = result.set_datetime_empty();
    dt.parse(text_of(literal), 0);
    result.normalize_datetime();
    return QM_OK;
}

// A name, or a call when "(" follows it.
// The name is read into a buffer the interpreter keeps: it serves only
// until the name is looked up, before any argument of a call is read.
__attribute__((noinline)) int QMergeInterpreter::primary_name(MemoryStream& code, Var& result)
{
    read_name(code, name_);
    const int64_t behind = code.position;
    code.skip_blanks();
    if (code.match_char('('))
        return function_call(code, result, text_of(name_));
    code.position = behind;
    return value_lookup(text_of(name_), result, offset(code)) ? QM_OK : QM_ERROR;
}

// ---------------------------------------------------------------------------
// Calls

int QMergeInterpreter::function_call(MemoryStream& code, Var& result, const char* name)
{
    const QMergeFunction* found = function_find(name);
    if (!found)
        return error(offset(code), "Unknown function: %s", name);
    // The entry is copied: a call may define functions, which replaces
    // entries of the table while this one runs.
    const QMergeFunction function = *found;
    TextHold body(*this);
    body.add(function.body.length);
    return function_invoke(code, result, function);
}

int QMergeInterpreter::function_invoke(MemoryStream& code, Var& result, const QMergeFunction& function)
{
    result.clear();
    const String& signature = function.signature;
    const char* name = text_of(function.name);
    const int required = required_count(signature);
    Vector<Var> args;
    int i = 0;
    int parameter = 0;
    bool optional = false;
    char last_letter = '?';
    bool last_by_name = false;
    bool closed = false;
    // The arguments are held from their evaluation until the call is over.
    TextHold held(*this);
    for (;;) {
        while (i < signature.length && signature.data[i] == 'o') {
            optional = true;
            ++i;
        }
        if (i >= signature.length)
            break;
        const bool repeat = signature.data[i] == '*';
        char letter = last_letter;
        bool by_name = last_by_name;
        if (!repeat) {
            by_name = signature.data[i] == 'v';
            if (by_name)
                ++i;
            letter = i < signature.length ? signature.data[i] : '?';
        }
        code.skip_blanks();
        if (peek(code) == ')' && !at_end(code)) {
            if (!optional && !repeat && required > 0)
                return error(offset(code), "The %s() function expects %d parameters.", name, required);
            ++code.position;
            closed = true;
            break;
        }
        ++parameter;
        if (parameter >= 2) {
            if (!code.match_char(','))
                return error(offset(code), "Syntax error - comma expected.  The %s() function expects %d parameters.",
                             name, required);
            code.skip_blanks();
        }
        Var* arg = args.add_new();
        const Var* tested = arg;
        if (by_name) {
            tested = argument_by_name(code, *arg, parameter, name);
            if (!tested)
                return QM_ERROR;
        } else if (const int status = expr_or(code, *arg)) {
            return status;
        }
        held.add(arg->text.length);
        if (!type_passes(letter, *tested))
            return error(offset(code), "Parameter #%d of the function %s() must be a %s.", parameter, name,
                         type_word(letter));
        if (!repeat) {
            last_letter = letter;
            last_by_name = by_name;
            ++i;
        }
    }
    if (!closed) {
        code.skip_blanks();
        if (!code.match_char(')'))
            return error(offset(code),
                         "Closing parenthesis ')' expected at end of function %s().  This function expects %d parameters.",
                         name, required);
    }
    int status;
    if (function.handler) {
        // Checked once the call is read whole: a call that could never run
        // is told apart from one the host refuses.
        if (!reach_allowed(function.reach)) {
            String who;
            who.set_strs(name, "()", nullptr);
            return reach_refused(text_of(who), offset(code));
        }
        const String* outer = called_name_;
        called_name_ = &function.name;
        status = function.handler(args, result, *this);
        called_name_ = outer;
        // A variable passed by name may have been changed in place.
        for (int k = 0; k < signature.length; ++k)
            if (signature.data[k] == 'v') {
                variables_recount();
                break;
            }
    } else {
        status = user_function_run(function, args, result, offset(code));
    }
    if (status != QM_OK) {
        error_position = block_start + 2 + offset(code);
        return status;
    }
    if (result.storage == VAR_STORE_TEXT) {
        if (const int size = text_size_check(result.text.length, offset(code)))
            return size;
    }
    return time_check(offset(code));
}

// A variable passed by name: arg becomes the name; the variable, whose
// value the type test reads, is returned (null after an error).
__attribute__((noinline)) const Var* QMergeInterpreter::argument_by_name(MemoryStream& code, Var& arg, int parameter,
                                                                         const char* name)
{
    String variable;
    if (!read_dash_name(code, variable)) {
        error(offset(code), "Syntax error - variable name expected for parameter #%d of function %s().", parameter, name);
        return nullptr;
    }
    const Var* v = variable_find(text_of(variable));
    if (!v) {
        error(offset(code), "Unknown variable '%s' used in parameter #%d to function %s().", text_of(variable), parameter,
              name);
        return nullptr;
    }
    arg.set_string(variable);
    return v;
}

// A user-defined function: its parameters in a scope of their own, its body
// merged, and the merged text as its value in the return type.
int QMergeInterpreter::user_function_run(const QMergeFunction& function, Vector<Var>& args, Var& result, int at)
{
    scope_push();
    const int count = args.count < function.parameter_names.count ? args.count : function.parameter_names.count;
    for (int k = 0; k < count; ++k) {
        const String& parameter = *function.parameter_names.at(k);
        if (scopes.at(scopes.count - 1)->find_value(parameter)) {
            scope_pop();
            return error(at, "Function %s() has more than one parameter named '%s'.", text_of(function.name),
                         text_of(parameter));
        }
        variable_define(text_of(parameter), *args.at(k));
    }
    if (const int status = live_check(0, at)) {
        scope_pop();
        return status;
    }
    String body = function.body;
    const int status = text_run(body, true, QM_TEMPLATE_PLAIN, QM_OUTPUT_NONE);
    scope_pop();
    if (status != QM_OK)
        return status;
    switch (function.return_tag) {
    case QM_RETURN_VOID:
        break;
    case QM_RETURN_STRING:
        result.take_string(body);
        break;
    default:
        body.trim_left();
        result.take_string(body);
        result.convert(function.return_tag == QM_RETURN_NUMBER ? VAR_RATIONAL
                       : function.return_tag == QM_RETURN_DATE ? VAR_DATETIME
                                                               : VAR_BOOLEAN);
        break;
    }
    return QM_OK;
}

} // namespace ostrel
