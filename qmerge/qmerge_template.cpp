// The template layer: literal text and code blocks, statements, control
// blocks, user-defined functions and what output statements write.

#include "qmerge/qmerge_code_text.h"
#include "qmerge/qmerge_interpreter.h"
#include "qmerge/qmerge_scan.h"

#include "core/text/kx_codepage.h"
#include "core/values/kx_var_containers.h"
#include "files/io/kx_file.h"
#include "html/kx_html_entity.h"
#include "message/kx_encoded_words.h"
#include "system/text/kx_locale_info.h"

#include <cstring>
#include <string_view>

namespace ostrel {

using namespace kx;
using namespace qm;

namespace {

constexpr char k_unclosed_statement[] = "Unclosed statement error.  Every occurrence of the string \"[[\" must be followed by \"]]\".";
constexpr char k_function_end[] = "[[endf]]";
// Must stay the exact length of k_function_end, because function_define adds it to the tag's
// position to go on behind the tag.
constexpr int k_function_end_length = 8;

// Looking at the innermost block is enough: block_open stores the result of this test as
// parent_active, so a block that does not run passes that on to blocks nested in it at any depth.
// An empty stack means top-level text, which runs.
bool block_runs(const std::vector<QMergeBlock>& stack)
{
    return stack.empty() || (stack.back().active && stack.back().parent_active);
}

// The "]]" that closes a block whose code starts at `from`: double-quoted
// sections are passed over whole, so a "]]" inside a string literal does
// not close the block. -1 when none does.
int find_block_close(const String& text, int from)
{
    const char* t = text.data;
    const int n = text.length;
    for (int i = from; i + 1 < n; ++i) {
        if (t[i] == '"') {
            const void* q = std::memchr(t + i + 1, '"', static_cast<size_t>(n - i - 1));
            // An open quote without its partner hides the rest of the text, so a "]]" further on
            // is not accepted and the block counts as unclosed.
            if (!q)
                return -1;
            // Leaves i on the closing quote; the loop's ++i then steps past it.
            i = static_cast<int>(static_cast<const char*>(q) - t);
        } else if (t[i] == ']' && t[i + 1] == ']') {
            return i;
        }
    }
    return -1;
}

// The first `c` at or after `from` outside double-quoted sections, or -1.
int find_unquoted(const String& text, int from, char c)
{
    bool quoted = false;
    for (int i = from; i < text.length; ++i) {
        const char b = text.data[i];
        if (b == '"')
            quoted = !quoted;
        else if (b == c && !quoted)
            return i;
    }
    return -1;
}

// The words a statement may begin with.
enum class Keyword {
    // The word is no keyword; the statement is then read as an expression to output.
    none,
    if_,
    elseif,
    else_,
    endif,
    while_,
    endw,
    do_,
    rem,
    var,
    let,
    disregard,
    nixbody,
    abort_operation,
    inject,
    raw,
    contact,
};

// Reads a word of letters, digits and "_" and gives the keyword it is, in
// any case. Apart from the statement's own frame: it runs for every
// statement, nested runs included.
__attribute__((noinline)) Keyword keyword_read(MemoryStream& code)
{
    // Sixteen bytes hold the longest keyword, "abort_operation", which has 15. Longer words are
    // still counted in n and passed over whole, but only their first 16 bytes are stored.
    char word[16];
    int n = 0;
    while (!at_end(code) && is_var_char(peek(code))) {
        if (n < static_cast<int>(sizeof word)) {
            const int c = peek(code);
            word[n] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        }
        ++n;
        ++code.position;
    }
    // Has to come before the view below is built: n may exceed the buffer here, and the view would
    // then reach past its end.
    if (n > static_cast<int>(sizeof word))
        return Keyword::none;
    static const struct {
        std::string_view word;
        Keyword keyword;
    } words[] = {
        {"if", Keyword::if_},           {"elseif", Keyword::elseif},
        {"else", Keyword::else_},       {"endif", Keyword::endif},
        {"while", Keyword::while_},     {"endw", Keyword::endw},
        {"do", Keyword::do_},           {"rem", Keyword::rem},
        {"var", Keyword::var},          {"let", Keyword::let},
        {"disregard", Keyword::disregard}, {"nixbody", Keyword::nixbody},
        {"abort_operation", Keyword::abort_operation}, {"inject", Keyword::inject},
        {"raw", Keyword::raw},          {"contact", Keyword::contact},
    };
    const std::string_view read(word, static_cast<size_t>(n));
    for (const auto& w : words) {
        if (w.word == read)
            return w.keyword;
    }
    return Keyword::none;
}

// The match is exact in case, unlike that of the statement keywords: "String" is a type, "string"
// gives -1, which function_define reports as an invalid type.
int return_tag_of(const String& type)
{
    const std::string_view t = view_of(type);
    if (t == "Number")
        return QM_RETURN_NUMBER;
    if (t == "String")
        return QM_RETURN_STRING;
    if (t == "Date")
        return QM_RETURN_DATE;
    if (t == "Boolean")
        return QM_RETURN_BOOLEAN;
    if (t == "Void")
        return QM_RETURN_VOID;
    return -1;
}

// One letter per parameter type, which function_define strings together into the signature. Zero
// means that the name is no parameter type.
char parameter_letter(const String& type)
{
    const std::string_view t = view_of(type);
    if (t == "Number")
        return 'n';
    if (t == "String")
        return 's';
    if (t == "Date")
        return 'd';
    if (t == "Boolean")
        return 'b';
    if (t == "AnyType")
        return '?';
    return 0;
}

// "~" is the locale's date pattern, "@" its time pattern, "~@" both.
String pattern_resolve(const String& pattern)
{
    // Only a pattern that consists wholly of the mark is replaced; a mark inside a longer pattern
    // stays as it is.
    const std::string_view p = view_of(pattern);
    if (p == "~")
        return locale_date_pattern();
    if (p == "@")
        return locale_time_pattern();
    if (p == "~@")
        return locale_datetime_pattern();
    return pattern;
}

// A choice list "key|value|key|value...|default": the value after the first
// key equal to text, else the default (empty when the list has none).
void choose(String& text, const String& list)
{
    const std::string_view all = view_of(list);
    std::string_view elements[2];
    size_t start = 0;
    int n = 0;
    for (;;) {
        const size_t bar = all.find('|', start);
        const std::string_view element = all.substr(start, bar == std::string_view::npos ? all.npos : bar - start);
        // Keys land in slot 0 and values in slot 1, each pair overwriting the last. With
        // "1|one|2|two|other", the text "2" matches at n = 4 and becomes "two". The text "3"
        // reaches the end with n = 5, an odd count, so slot 0 holds the default "other". With
        // "1|one" the count ends even and an unmatched text becomes empty.
        elements[n % 2] = element;
        ++n;
        // Tested only once a pair is complete, so a lone last element is never taken for a key.
        // The comparison is exact, case and blanks included.
        if (n % 2 == 0 && view_of(text) == elements[0]) {
            text.set(elements[1].data(), static_cast<int>(elements[1].size()));
            return;
        }
        if (bar == std::string_view::npos)
            break;
        start = bar + 1;
    }
    if (n % 2 == 1)
        text.set(elements[0].data(), static_cast<int>(elements[0].size()));
    else
        text.free();
}

} // namespace

// ---------------------------------------------------------------------------
// Template execution

int QMergeInterpreter::template_execute(String& text)
{
    // The result is gathered in output while text is only read. text is replaced at the successful
    // end or emptied by nixbody, so a run that ends in an error, disregard or abort leaves it
    // unchanged.
    output.reset();
    if (text.length == 0)
        return QM_OK;
    // This member is the run's program counter: loop ends and function definitions move it, and
    // the loop below goes on from wherever it then stands.
    scan_position = 0;
    // The stack belongs to this run alone, so a block has to be closed in the same text that
    // opened it.
    std::vector<QMergeBlock> stack;
    // One stream for every block of this run, so that its buffer is reused.
    MemoryStream code;
    // The code of the block whose "[[" stands at `open`, as the block ran it:
    // for the notes of a failed run.
    const auto code_at = [&](int open) {
        // Rebuilt from text, since the stream's copy may have lost its format or choice list in
        // statement_output, and the tag of an unclosed block lies further back than the block read
        // last.
        String code;
        const int close = find_block_close(text, open + 2);
        // With "[[" at 5 and "]]" at 12 this takes the 5 bytes from 7 on. Without a close it takes
        // everything to the end of the text.
        code.set(text.data + open + 2, (close < 0 ? text.length : close) - open - 2);
        if (html_code && part_id == QM_PART_HTML_BODY) {
            String decoded;
            html_entities_decode_ansi(decoded, code.data, code.length);
            code.take(decoded);
        }
        return code;
    };
    for (;;) {
        const int from = scan_position;
        const int open = find_text(text, from, "[[");
        const int literal_end = open < 0 ? text.length : open;
        // Kept for the statements of the block: block_open records it as the tag's place, and
        // output positions are counted from it.
        block_start = literal_end;
        // Literal text of a block that does not run is dropped, but the code blocks after it are
        // still visited, because one of them may be the ELSE or the end tag.
        if (block_runs(stack)) {
            if (const int status = output_write(text.data + from, literal_end - from, from))
                return status;
        }
        if (open < 0) {
            // Blocks left open at the end of the text are an error; the innermost one is reported,
            // at its opening tag.
            if (!stack.empty()) {
                const QMergeBlock& b = stack.back();
                static const char* const unclosed[] = {
                    "Error: unclosed IF statement.  There must be one [[ENDIF]] tag to close every [[IF]] tag.",
                    "Error: unclosed WHILE statement.  There must be one [[ENDW]] tag to close every [[WHILE]] tag.",
                    "Error: unclosed DO statement.  There must be one [[WHILE]] tag to close every [[DO]] tag.",
                };
                error_at(b.tag_position, "%s", unclosed[b.kind == QM_BLOCK_WHILE ? 1 : b.kind == QM_BLOCK_DO ? 2 : 0]);
                return run_fail(code_at(b.tag_position));
            }
            text.take(output.data);
            output.reset();
            return QM_OK;
        }
        // "[[[" escapes: a run of n brackets writes n - 1 of them.
        if (open + 2 < text.length && text.data[open + 2] == '[') {
            // The scan goes on behind the whole run, so none of its brackets can open a block:
            // "[[[x]]" writes "[[" here and then "x]]" as literal text.
            int end = open + 2;
            while (end < text.length && text.data[end] == '[')
                ++end;
            if (block_runs(stack)) {
                if (const int status = output_write(text.data + open, end - open - 1, open))
                    return status;
            }
            scan_position = end;
            continue;
        }
        const int close = find_block_close(text, open + 2);
        if (close < 0)
            return error(0, "%s", k_unclosed_statement);
        // Set before the statements run, because block_open stores it as the place to resume and a
        // loop end overwrites it. Setting it afterwards would undo the jump.
        scan_position = close + 2;
        qm::set_reusing(code.data, text.data + open + 2, close - open - 2);
        code.position = 0;
        // An HTML editor stores quotes and ampersands inside code as
        // character references.
        if (html_code && part_id == QM_PART_HTML_BODY) {
            // Decoded only after the end of the block was found, so the search for "]]" works on
            // the raw text, and offsets in the code count decoded characters.
            String decoded;
            html_entities_decode_ansi(decoded, code.data.data, code.data.length);
            code.data.take(decoded);
        }
        code.skip_blanks();
        // A definition is recognized only at the start of a block. function_define moves
        // scan_position behind the body, so the body is not written out or run at this point.
        if (code.match_keyword_function()) {
            if (const int status = function_define(code, text))
                return status;
            continue;
        }
        const int status = statements_run(code, stack);
        switch (status) {
        case QM_OK:
        case QM_COMMENT:
            break;
        case QM_ERROR:
            return run_fail(code_at(open));
        case QM_NIXBODY:
            text.free();
            output.reset();
            return QM_OK;
        default: // disregard, abort: the text stays as it was
            return status;
        }
    }
}

// Notes the code of the failed block in the log and keeps it for the host.
int QMergeInterpreter::run_fail(const String& code)
{
    // Blank code leaves nothing worth showing, so the log is left alone and the statement of an
    // earlier failure is cleared. The result is QM_ERROR either way, so callers can return it
    // directly.
    if (code.is_blank()) {
        last_error_statement.free();
        return QM_ERROR;
    }
    log.write("[[");
    log.write_string(code);
    log.write("]]\r\n\r\n");
    last_error_statement.set_strs("[[", text_of(code), "]]", nullptr);
    return QM_ERROR;
}

// ---------------------------------------------------------------------------
// Function definitions

// "function" Type name "(" [Type parameter {"," Type parameter}] ")", then
// the body up to "[[endf]]". Made whether or not the enclosing block runs.
int QMergeInterpreter::function_define(MemoryStream& code, String& text)
{
    // scan_position still stands just behind the "]]" of the definition, so that is where these
    // errors are placed.
    const auto fail = [&](const char* message) {
        error_at(scan_position, "%s", message);
        return run_fail(code.data);
    };
    QMergeFunction f;
    String type;
    String name;
    code.skip_blanks();
    if (!read_var_name(code, type))
        return fail("Function return type expected.");
    f.return_tag = return_tag_of(type);
    if (f.return_tag < 0)
        return fail("Invalid function return type.  Must be 'String', 'Number', 'Date', 'Boolean', or 'Void'.");
    code.skip_blanks();
    if (!read_var_name(code, name))
        return fail("Function name expected.");
    code.skip_blanks();
    if (!code.match_char('('))
        return fail("Function name must be followed by a left parenthesis.");
    code.skip_blanks();
    // "function Number Add(Number a, String b)" gives the signature "ns" and the names a and b, in
    // the same order. An empty pair of parentheses leaves both empty.
    if (!code.match_char(')')) {
        for (;;) {
            String parameter;
            code.skip_blanks();
            if (!read_var_name(code, type))
                return fail("Parameter type name expected.");
            const char letter = parameter_letter(type);
            if (!letter)
                return fail("Invalid parameter type.  Must be 'String', 'Number', 'Date', or 'Boolean'.");
            code.skip_blanks();
            if (!read_var_name(code, parameter))
                return fail("Parameter variable name expected.");
            f.signature.append_bytes(&letter, 1);
            f.parameter_names.add(parameter);
            code.skip_blanks();
            // After a comma the loop expects another type, so a comma right before the ")" is an
            // error.
            if (code.match_char(','))
                continue;
            if (code.match_char(')'))
                break;
            return fail("Comma or right parenthesis expected.");
        }
    }
    // The first end tag behind the header closes the body, so a definition cannot hold another
    // one. The body is kept as raw template text, blocks included.
    const int end = find_text(text, scan_position, k_function_end);
    if (end < 0)
        return fail("Function was not terminated by a [[endf]] statement.");
    f.body.set(text.data + scan_position, end - scan_position);
    f.name = name;
    builtins_ensure();
    functions.set(name, f);
    // Without this step the body would be read as part of the surrounding template. A definition
    // inside a loop is made anew on each turn.
    scan_position = end + k_function_end_length;
    return QM_OK;
}

// ---------------------------------------------------------------------------
// Statements

int QMergeInterpreter::statements_run(MemoryStream& code, std::vector<QMergeBlock>& stack)
{
    if (code.data.is_blank())
        return QM_OK;
    // Done once per block, before parsing, since the stream is refilled for each block. Values are
    // then in code_page, the encoding output_encode expects.
    if (template_mode == QM_TEMPLATE_UTF8)
        utf8_to_codepage_in_place(code.data, code_page);
    for (;;) {
        code.skip_blanks();
        if (at_end(code))
            return QM_OK;
        const int status = statement_run(code, stack);
        // A comment needs no ";" behind it; the next statement may follow at once.
        if (status == QM_COMMENT)
            continue;
        if (status != QM_OK)
            return status;
        code.skip_blanks();
        if (at_end(code))
            return QM_OK;
        // A ";" at the end is allowed, because the next turn finds the code used up and returns.
        if (!code.match_char(';'))
            break;
    }
    return error(offset(code), "Syntax error:  no more characters were expected.");
}

// Runs one statement and leaves the stream behind it; statements_run deals with the ";" that
// follows. Control words are handled before the test whether the block runs, everything else after
// it.
int QMergeInterpreter::statement_run(MemoryStream& code, std::vector<QMergeBlock>& stack)
{
    // Stands before every statement, tags of blocks that do not run included, so even a loop with
    // an empty body passes it on each turn.
    if (const int status = time_check(offset(code)))
        return status;
    code.skip_blanks();
    // Taken after the blanks, so that the stream can go back here when the word read as a keyword
    // turns out to begin an expression.
    const int64_t start = code.position;
    // Comments: "//" to the end of the line, "/*" ... "*/" in nested pairs.
    if (peek(code) == '/' && peek(code, 1) == '/') {
        skip_line_comment(code);
        return QM_COMMENT;
    }
    if (peek(code) == '/' && peek(code, 1) == '*') {
        int depth = 0;
        while (!at_end(code)) {
            if (peek(code) == '/' && peek(code, 1) == '*') {
                ++depth;
                code.position += 2;
            } else if (peek(code) == '*' && peek(code, 1) == '/') {
                code.position += 2;
                if (--depth == 0)
                    break;
            } else {
                ++code.position;
            }
        }
        return QM_COMMENT;
    }
    const Keyword keyword = keyword_read(code);
    // These words count even where the block does not run: the stack must follow the nesting there
    // too, or an inner ENDIF would close an outer IF.
    switch (keyword) {
    case Keyword::if_:
        return block_open(code, stack, QM_BLOCK_IF);
    case Keyword::elseif:
        return block_elseif(code, stack);
    case Keyword::else_:
        return block_else(code, stack);
    case Keyword::endif:
        return block_endif(code, stack);
    case Keyword::while_:
        // Directly inside a DO the word ends that DO; it cannot open a loop there. With an IF in
        // between, the innermost block is the IF, and WHILE opens a loop as usual.
        if (!stack.empty() && stack.back().kind == QM_BLOCK_DO)
            return block_close_do(code, stack);
        return block_open(code, stack, QM_BLOCK_WHILE);
    case Keyword::endw:
        return block_endw(code, stack);
    case Keyword::do_:
        return block_open(code, stack, QM_BLOCK_DO);
    case Keyword::rem:
        // Takes the rest of the block's code, any ";" and what follows it included.
        code.position = code.data.length;
        return QM_OK;
    default:
        break;
    }
    // The statement is not parsed, so its end is unknown and the whole rest of the code is passed
    // over. A control word behind a ";" after such a statement is therefore not seen.
    if (!block_runs(stack)) {
        code.position = code.data.length;
        return QM_OK;
    }
    switch (keyword) {
    case Keyword::var:
        return statement_var(code);
    case Keyword::let:
        return statement_let(code);
    case Keyword::disregard:
        // Goes up unchanged through statements_run and template_execute, which leaves the text as
        // it was; nixbody instead becomes an empty text with QM_OK.
        return QM_DISREGARD;
    case Keyword::nixbody:
        return QM_NIXBODY;
    case Keyword::abort_operation:
        return statement_abort();
    case Keyword::inject:
        return statement_inject(code);
    case Keyword::raw:
        // The word is a command only with a space directly behind it. Otherwise it is read again
        // below as part of an expression, so a name spelled this way still works.
        if (peek(code) == ' ' && !at_end(code)) {
            ++code.position;
            return statement_output(code, true);
        }
        break;
    case Keyword::contact:
        // In the text body a call of contact() is written as it comes.
        if (part_id == QM_PART_TEXT_BODY) {
            code.skip_blanks();
            if (peek(code) == '(') {
                // Back to the name, so that the expression parser sees the whole call; raw output
                // then skips formats, choices, HTML escaping and encoding.
                code.position = start;
                return statement_output(code, true);
            }
        }
        break;
    default:
        break;
    }
    // Gives back the word keyword_read consumed, since it belongs to the expression.
    code.position = start;
    return statement_output(code, false);
}

// The flag outlives this statement, while the status ends the run at once. A part without a name
// is left out of the log line.
int QMergeInterpreter::statement_abort()
{
    log.write("\r\nThe [[abort_operation]] tag was encountered");
    if (const char* part = part_name(part_id))
        log.printf(" in the %s", part);
    log.write(".  The operation will abort.\r\n\r\n");
    aborted = true;
    return QM_ABORT;
}

// ---------------------------------------------------------------------------
// Control blocks

int QMergeInterpreter::condition_eval(MemoryStream& code, bool& value, int kind)
{
    Var v;
    if (const int status = expr_or(code, v))
        return status;
    // Nothing is converted to a Boolean: a number or a text as condition is an error, whatever its
    // value.
    if (v.tag != VAR_BOOLEAN) {
        const char* name = kind == QM_CONDITION_IF ? "IF" : kind == QM_CONDITION_WHILE ? "WHILE" : "ELSEIF";
        return error(offset(code), "%s-statement expects a Boolean condition.", name);
    }
    value = v.integer != 0;
    return QM_OK;
}

// IF, WHILE and DO. A condition inside a block that does not run is not
// evaluated, so the functions it calls are not called; it counts as false.
int QMergeInterpreter::block_open(MemoryStream& code, std::vector<QMergeBlock>& stack, int kind)
{
    const bool runs = block_runs(stack);
    // A DO has no condition at its top, so its body is entered once before the closing WHILE tests
    // anything.
    bool value = true;
    if (kind != QM_BLOCK_DO) {
        if (runs) {
            if (const int status = condition_eval(code, value, kind == QM_BLOCK_IF ? QM_CONDITION_IF : QM_CONDITION_WHILE))
                return status;
        } else {
            code.position = code.data.length;
            value = false;
        }
    }
    QMergeBlock b;
    b.active = value;
    // Still looking for a branch to run: true after a false IF, cleared when an ELSEIF or ELSE
    // takes over.
    b.searching = !value;
    b.kind = kind;
    // The "[[" of the block, not the keyword: block_endw goes back here, so statements written
    // before WHILE in the same block run again on each turn.
    b.tag_position = block_start;
    // Just behind the block's "]]". A DO resumes here, so statements after the DO in its own block
    // are not repeated.
    b.resume_position = scan_position;
    b.parent_active = runs;
    // True until an ELSEIF is met; it tells block_else whether simply inverting the condition is
    // enough.
    b.plain = true;
    stack.push_back(b);
    return QM_OK;
}

// A WHILE whose innermost block is a DO closes it: back to the DO's body
// while the DO runs and the condition holds.
int QMergeInterpreter::block_close_do(MemoryStream& code, std::vector<QMergeBlock>& stack)
{
    const QMergeBlock& b = stack.back();
    const bool runs = b.active && b.parent_active;
    bool value = false;
    if (runs) {
        if (const int status = condition_eval(code, value, QM_CONDITION_WHILE))
            return status;
    } else {
        code.position = code.data.length;
    }
    if (runs && value) {
        if (const int status = loop_turn(offset(code)))
            return status;
        // The DO stays on the stack for the next turn. The jump takes effect only when
        // template_execute looks for the next block, so statements behind this WHILE in the same
        // block still run first.
        scan_position = b.resume_position;
        return QM_OK;
    }
    stack.pop_back();
    return QM_OK;
}

// At most one branch of an IF runs. After a false IF and a true ELSEIF, searching is false, so
// later ELSEIF tags switch the block off without evaluating their conditions or calling their
// functions.
int QMergeInterpreter::block_elseif(MemoryStream& code, std::vector<QMergeBlock>& stack)
{
    if (stack.empty())
        return error(offset(code), "Unexpected [[ELSEIF]] tag encountered.  No matching [[IF]] statement could be found.");
    QMergeBlock& b = stack.back();
    if (b.kind != QM_BLOCK_IF)
        return error_at(b.tag_position, "[[ELSEIF]] statement not allowed inside [[%s]] statement.", qmerge_block_keyword(b.kind));
    // Set even when the condition is not read, because ELSE can no longer rely on inverting
    // active: after IF true and ELSEIF, active is false although a branch has run.
    b.plain = false;
    if (b.parent_active && !b.active && b.searching) {
        bool value = false;
        if (const int status = condition_eval(code, value, QM_CONDITION_ELSEIF))
            return status;
        b.active = value;
        if (value)
            b.searching = false;
    } else {
        b.active = false;
        code.position = code.data.length;
    }
    return QM_OK;
}

// ELSE belongs to an IF. Inside a WHILE or DO it would invert the loop's
// own condition: a WHILE that did not run would then run its rest and
// jump back to a condition that is still false, for ever.
int QMergeInterpreter::block_else(MemoryStream& code, std::vector<QMergeBlock>& stack)
{
    if (stack.empty())
        return error(offset(code), "Unexpected [[ELSE]] tag encountered.  No matching [[IF]] statement could be found.");
    QMergeBlock& b = stack.back();
    if (b.kind != QM_BLOCK_IF)
        return error_at(b.tag_position, "[[ELSE]] statement not allowed inside [[%s]] statement.", qmerge_block_keyword(b.kind));
    if (b.plain) {
        // In a block whose surroundings do not run this turns active on, but parent_active stays
        // false, so nothing is written.
        b.active = !b.active;
    } else if (b.parent_active && !b.active && b.searching) {
        b.active = true;
        b.searching = false;
    } else {
        b.active = false;
    }
    return QM_OK;
}

// Removing the entry is all it takes to return to the outer block, whose own state was not touched
// meanwhile.
int QMergeInterpreter::block_endif(MemoryStream& code, std::vector<QMergeBlock>& stack)
{
    if (stack.empty())
        return error(offset(code), "Unexpected [[ENDIF]] tag encountered.  No matching [[IF]] statement was found.");
    const QMergeBlock& b = stack.back();
    if (b.kind == QM_BLOCK_WHILE)
        return error_at(b.tag_position, "WHILE-statement must close with [[ENDW]] tag, not [[ENDIF]].");
    if (b.kind == QM_BLOCK_DO)
        return error_at(b.tag_position, "DO-statement must close with [[WHILE]] tag, not [[ENDIF]].");
    stack.pop_back();
    return QM_OK;
}

// Back to the WHILE tag, whose condition is read again, while the loop runs.
int QMergeInterpreter::block_endw(MemoryStream& code, std::vector<QMergeBlock>& stack)
{
    if (stack.empty())
        return error(offset(code), "Unexpected [[ENDW]] tag encountered.  No matching [[WHILE]] statement was found.");
    const QMergeBlock& b = stack.back();
    if (b.kind == QM_BLOCK_IF)
        return error_at(b.tag_position, "IF-statement must close with [[ENDIF]] tag, not [[ENDW]].");
    if (b.kind == QM_BLOCK_DO)
        return error_at(b.tag_position, "DO-statement must close with [[WHILE]] tag, not [[ENDW]].");
    if (b.active && b.parent_active) {
        if (const int status = loop_turn(offset(code)))
            return status;
        // Must precede pop_back, since b refers to the entry removed there.
        scan_position = b.tag_position;
    }
    // Popped also when jumping back, because the WHILE tag pushes a new entry when it is read
    // again; otherwise the stack would grow with each turn. A loop that makes 3 turns reads its
    // condition 4 times, and the last, false one leads here without a jump.
    stack.pop_back();
    return QM_OK;
}

// ---------------------------------------------------------------------------
// var, let, inject

int QMergeInterpreter::statement_var(MemoryStream& code)
{
    for (;;) {
        String name;
        code.skip_blanks();
        if (!read_var_name(code, name))
            return error(offset(code), "Variable name must follow the 'var' keyword.");
        code.skip_blanks();
        if (!code.match_char('='))
            return error(offset(code), "Variable name must be followed by the \"=\" sign.");
        Var value;
        if (const int status = expr_or(code, value))
            return status;
        // Defined before the next name in the list is read, so in "var a = 1, b = a + 1" the
        // second value can use the first.
        variable_define(name.data, value);
        if (const int status = live_check(0, offset(code)))
            return status;
        code.skip_blanks();
        if (!code.match_char(','))
            return QM_OK;
    }
}

// Handles a comma-separated list of assignments in order, each finished before the next is read.
// The forms "+=" and "-=" are turned into a plain assignment of the combined value.
int QMergeInterpreter::statement_let(MemoryStream& code)
{
    for (;;) {
        String name;
        code.skip_blanks();
        if (peek(code) == '{') {
            // A braced name may hold blanks, as column names do.
            const int close = find_text(code.data, offset(code) + 1, "}");
            if (close < 0)
                return error(offset(code), "Variable or column name must follow the 'let' keyword.");
            // For "{a b}" at offset 0 the brace closes at 4, which leaves the 3 bytes between the
            // braces.
            name.set(code.data.data + code.position + 1, close - offset(code) - 1);
            code.position = close + 1;
        } else if (!read_dash_name(code, name)) {
            return error(offset(code), "Variable or column name must follow the 'let' keyword.");
        }
        code.skip_blanks();
        char op = '=';
        if (code.match_text("+="))
            op = '+';
        else if (code.match_text("-="))
            op = '-';
        else if (!code.match_char('='))
            return error(offset(code), "Column/variable name \"%s\" must be followed by \"=\", \"+=\", or \"-=\".",
                         text_of(name));
        // Evaluated before the current value is looked up, so a change the expression makes to the
        // same variable is part of what "+=" and "-=" work on.
        Var value;
        if (const int status = expr_or(code, value))
            return status;
        if (op != '=') {
            Var current;
            if (!value_lookup(text_of(name), current, offset(code)))
                return QM_ERROR;
            bool combined;
            // Adding to a text appends the other value's text, whatever kind it is. The sum of the
            // lengths is formed in 64 bits, as two int lengths could overflow, and checked before
            // the text grows.
            if (op == '+' && current.storage == VAR_STORE_TEXT) {
                const String more = value.as_string();
                if (const int status = text_size_check(static_cast<int64_t>(current.text.length) + more.length, offset(code)))
                    return status;
                combined = current.text.append(more);
            } else {
                combined = op == '+' ? current.add(value) : current.subtract(value);
            }
            if (!combined) {
                // Both messages name the right-hand value's type first and the current one's
                // second, so they can share the arguments.
                return error(offset(code),
                             op == '+' ? "Cannot add %s values to %s values." : "Cannot subtract %s values from %s values.",
                             var_tag_name(value.tag), var_tag_name(current.tag));
            }
            value = std::move(current);
        }
        if (!assign(text_of(name), value, offset(code)))
            return QM_ERROR;
        if (const int status = live_check(0, offset(code)))
            return status;
        code.skip_blanks();
        if (!code.match_char(','))
            return QM_OK;
    }
}

// The file's content goes to output, not into the text being scanned, so "[[" blocks in it are not
// run by this template. It is encoded like other output but not HTML-escaped.
int QMergeInterpreter::statement_inject(MemoryStream& code)
{
    Var path;
    if (const int status = expr_or(code, path))
        return status;
    if (path.storage != VAR_STORE_TEXT)
        return error(offset(code), "Filename must follow the 'INJECT' command.  The supplied parameter was not a string.");
    // Checked here, not in inject_file_read, so that no host that reads
    // files its own way leaves the check out.
    if (const int status = path_check("[[INJECT]]", path.text, QM_REACH_FILES_READ, offset(code)))
        return status;
    String content;
    if (!inject_file_read(path.text, content, limits.text_bytes))
        return error(offset(code), "[[INJECT]] file does not exist:\r\n%s", text_of(path.text));
    // Needed after the read as well: inject_file_read returns true for a file over the bound, with
    // more than the allowed bytes in content, and this check turns that into an error.
    if (const int status = text_size_check(content.length, offset(code)))
        return status;
    output_encode(content);
    return output_write(content.data, content.length, block_start + 2 + offset(code));
}

// False means an empty path, a failed open or a failed read; in the last case out may already hold
// part of the file. An empty file is a success with empty output.
bool QMergeInterpreter::inject_file_read(const String& path, String& out, int max_bytes)
{
    out.free();
    File file;
    if (path.length == 0 || file.open(path.data, FILE_OPEN_EXISTING | FILE_NO_WRITE) != 0)
        return false;
    // Read in pieces up to one byte past the bound, so that a device or a
    // file that grows never makes the read endless.
    String piece;
    char* buffer = piece.set_length(65536);
    for (;;) {
        const int n = file.read_some(buffer, piece.length);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        out.append_bytes(buffer, n);
        // Tested after a piece is added, so out can end up longer than max_bytes by up to one
        // piece of 65536 bytes. That excess length is how the caller learns that the file was too
        // large.
        if (out.length > max_bytes)
            break;
    }
    (void)file.close();
    return true;
}

// ---------------------------------------------------------------------------
// Output statements

// A date kind is written with its pattern; any other value as its text, or
// the format text when that is empty (Company:none writes none for an empty
// Company).
void QMergeInterpreter::value_format(Var& value, const String& format, bool has_format, String& out)
{
    out.free();
    if (!var_tag_is_date(value.tag)) {
        // Moves the text out, so value should not be read for its text afterwards.
        value.move_text_to(out);
        if (out.length == 0 && has_format)
            out = format;
        return;
    }
    // A format given in the statement governs the whole output; the default date and time patterns
    // are then not used.
    if (has_format) {
        const String pattern = pattern_resolve(format);
        value.format_date(out, text_of(pattern));
        return;
    }
    // Without a format, each valid part is written with its default pattern, joined by a blank
    // when both are there. A date with time whose date is invalid gives the time alone, and with
    // both parts invalid the result is empty.
    const bool has_date = value.tag != VAR_TIME && !value.datetime.date.is_invalid();
    if (has_date) {
        const String pattern = pattern_resolve(date_format);
        value.format_date(out, text_of(pattern));
    }
    if (value.tag != VAR_DATE && !value.datetime.time.is_invalid()) {
        const String pattern = pattern_resolve(time_format);
        String time;
        value.format_date(time, text_of(pattern));
        if (has_date)
            out.append_cstr(" ");
        out.append(time);
    }
}

// An expression followed by an optional choice list ("|" outside double
// quotes) or else a format (a ":" after the last double quote or "#", so
// that string and date literals keep theirs).
int QMergeInterpreter::statement_output(MemoryStream& code, bool raw)
{
    const int start = offset(code);
    String format;
    String choices;
    bool has_format = false;
    bool has_choices = false;
    if (!raw) {
        // The search covers the rest of the block's code, past any ";", and the list takes all
        // that follows the bar. For "Code|A|one|other" the list is "A|one|other" and the
        // expression left is "Code". With a list present, no format is looked for.
        const int bar = find_unquoted(code.data, start, '|');
        if (bar >= 0) {
            choices.set(code.data.data + bar + 1, code.data.length - bar - 1);
            has_choices = true;
            code.data.replace(bar, KX_ALL, nullptr, 0);
        } else {
            // In "10:30" written with its quotes, the last quote is at offset 6, so the inner
            // colon is not considered; a ":x" behind it, at offset 7, is taken as the format.
            int from = start;
            for (int i = code.data.length - 1; i >= start; --i) {
                if (code.data.data[i] == '"' || code.data.data[i] == '#') {
                    from = i;
                    break;
                }
            }
            const int colon = find_text(code.data, from, ":");
            // A colon at the very start has no expression before it and is left in the code.
            if (colon > start) {
                format.set(code.data.data + colon + 1, code.data.length - colon - 1);
                has_format = true;
                code.data.replace(colon, KX_ALL, nullptr, 0);
            }
        }
    }
    Var value;
    if (const int status = expr_or(code, value))
        return status;
    String text;
    if (raw) {
        value.to_text(text);
    } else {
        value_format(value, format, has_format, text);
        // Keys are compared with the formatted text, so a date is matched in its default pattern.
        // This comes before escaping, so keys are written plainly and the chosen value is escaped
        // too.
        if (has_choices)
            choose(text, choices);
        if (html_output) {
            String html;
            text_to_html_escape_string(html, text, 0, code_page);
            text.take(html);
        }
        // Last, because the choice and the escaping work on text in code_page, which the encoding
        // replaces.
        output_encode(text);
    }
    return output_write(text.data, text.length, block_start + 2 + offset(code));
}

// Other encodings leave the text in code_page. The two handled here go through a separate wide
// string, so text can be overwritten while its content is read from there.
void QMergeInterpreter::output_encode(String& text)
{
    if (output_encoding != QM_OUTPUT_HEADER && output_encoding != QM_OUTPUT_UTF8)
        return;
    String wide;
    string_to_wide(text, wide, code_page);
    if (output_encoding == QM_OUTPUT_HEADER)
        rfc2047_encode(wide, text);
    else
        wide_string_to_multibyte(wide, text, CP_UTF8_CODEPAGE, nullptr, 0);
}

} // namespace ostrel
