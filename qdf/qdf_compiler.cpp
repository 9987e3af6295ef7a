// The QDF compiler: source text to one binary command stream per topic,
// with the document's keywords, contents entries, sections and constants.

#include "files/io/kx_file.h"
#include "files/paths/kx_path.h"
#include "platform/fs/pf_file.h"
#include "qdf/qdf_document.h"

#include <cstdarg>
#include <cstring>

namespace kx {

namespace {

// Turns source text into binary command records, one stream per topic, and enters keywords,
// contents titles, sections and constants in the document as their commands go by. compile_source
// sets up the first topic, runs compile over the text and closes the last stream. compile splits
// plain text from commands, writes the text as get records and hands each command to command_act,
// which writes it, consumes it or starts a nested compile. They share current_source,
// current_commands and run_start, so a compile of another text must put the outer text's place
// back afterwards. topic_text walks the finished records to give the text back.
void qdf_warning_format(String& out, const char* format, va_list args) { out.vformat(format, args); }

} // namespace

// Files the warning under the topic being filled, at the point the current source has been read
// to, or -1 with no source. warning_add_at serves places already passed, such as a link left open.
void QDFDocument::warning_add(int32_t code, const char* format, ...)
{
    QDFCompilerWarning* w = warnings.add_new();
    w->topic = topics.count - 1;
    w->code = code;
    w->source_offset = current_source ? static_cast<int32_t>(current_source->position) : -1;
    va_list args;
    va_start(args, format);
    qdf_warning_format(w->message, format, args);
    va_end(args);
}

void QDFDocument::warning_add_at(int32_t offset, int32_t code, const char* format, ...)
{
    QDFCompilerWarning* w = warnings.add_new();
    w->topic = topics.count - 1;
    w->code = code;
    w->source_offset = offset;
    va_list args;
    va_start(args, format);
    qdf_warning_format(w->message, format, args);
    va_end(args);
}

void QDFDocument::command_write(const QDFCommand& command)
{
    if (!current_commands)
        return;
    MemoryStream& out = *current_commands;
    // The count is one byte in the record, so parameters past the 255th are dropped rather than
    // letting the count wrap and put readers out of step.
    const int n = command.parameters.count < QDF_PARAMETERS_MAX ? command.parameters.count : QDF_PARAMETERS_MAX;
    const uint8_t head[2] = {command.command_id, static_cast<uint8_t>(n)};
    out.write(head, 2);
    for (int i = 0; i < n; ++i) {
        QDFParameter* p = command.parameters.at(i);
        // A variable reference is stored by name behind the byte 0xFF, which is how a reader tells
        // it from a value record. The length is one byte too, so a name is cut at 255 bytes.
        if (p->symbol.length > 0) {
            const int len = p->symbol.length < 255 ? p->symbol.length : 255;
            const uint8_t mark[2] = {0xFF, static_cast<uint8_t>(len)};
            out.write(mark, 2);
            out.write(p->symbol.data, len);
        } else {
            p->value.write(out);
        }
    }
}

void QDFDocument::command_write_bare(uint8_t id)
{
    if (!current_commands)
        return;
    const uint8_t head[2] = {id, 0};
    current_commands->write(head, 2);
}

void QDFDocument::command_write_text(const char* bytes, int n)
{
    if (!current_commands || n <= 0)
        return;
    MemoryStream& out = *current_commands;
    // In recording mode each text is preceded by a record of its source offset. It is taken from
    // run_start, so the run must still be pending when this is called.
    if (position_recording == 1) {
        const uint8_t head[2] = {QDF_CMD_SOURCE_OFFSET, 1};
        out.write(head, 2);
        Var offset;
        offset.set_int(run_start);
        offset.write(out);
    }
    // get with one text: the Var text record (code 1, 2 or 3 by length).
    const uint8_t head[2] = {QDF_CMD_GET, 1};
    out.write(head, 2);
    // The shortest length form that fits is used, low byte first. A text of 300 bytes gets the
    // record 2, 44, 1, since 300 = 1 * 256 + 44.
    if (n < 256) {
        const uint8_t rec[2] = {1, static_cast<uint8_t>(n)};
        out.write(rec, 2);
    } else if (n < 65536) {
        const uint8_t rec[3] = {2, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)};
        out.write(rec, 3);
    } else {
        const uint8_t rec[5] = {3, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                                static_cast<uint8_t>(n >> 24)};
        out.write(rec, 5);
    }
    out.write(bytes, n);
}

// Writes the pending text from run_start up to, but not including, end. A negative run_start means
// no run is pending, and an empty run writes no record. run_start is not moved, so the caller sets
// it past whatever it skips.
void QDFDocument::run_flush(int32_t end)
{
    if (run_start >= 0 && end > run_start)
        command_write_text(current_source->data.data + run_start, end - run_start);
}

void QDFDocument::compile_prepare()
{
    topics.clear();
    QDFTopic* first = topics.add_new();
    current_commands = &first->commands;
    // Records are written straight after this, so room for the whole source is set aside first;
    // this is why current_source must be set before compile_prepare is called.
    current_commands->data.reserve(current_source ? current_source->data.length : 0);
    current_commands->position = 0;
    constants.init(126);
    index_keywords.init(251);
    toc_keywords.init(251);
    sections.init(251);
    warnings.clear();
    // The nesting budget and its once-only warning bits belong to one whole compile, so they start
    // afresh here and not in compile, which also runs for nested texts.
    nesting = 0;
    nested_bytes = 0;
    nesting_reported = 0;
}

void QDFDocument::compile_finish()
{
    current_source = nullptr;
    if (current_commands) {
        // Cuts the last topic's stream where writing stopped, then rewinds it for its readers. The
        // earlier topics had the same done when their topic command was met.
        current_commands->truncate();
        current_commands->position = 0;
    }
    current_commands = nullptr;
    // A topic command opens the next topic at once, so a source that ends with one leaves an empty
    // topic behind; it is dropped here.
    if (topics.count > 0 && topics.last()->commands.data.length == 0)
        topics.remove_last();
    for (int i = 0; i < topics.count; ++i)
        topics.at(i)->layout_reset();
}

bool QDFDocument::compile_source()
{
    if (!layout_device || !source)
        return false;
    not_loaded = 0;
    compiled_form = 0;
    current_source = source;
    compile_prepare();
    const bool ok = compile();
    // Runs after a failed compile as well, so the working pointers are cleared and the topics
    // compiled up to the error are left in a readable state.
    compile_finish();
    return ok;
}

bool QDFDocument::compile_if_needed()
{
    return topics.count > 0 ? true : compile_source();
}

// Compiles a text into a stream of the caller's choosing, outside the topics' own streams. All
// three working fields are restored, so it can be called while another compile is under way.
bool QDFDocument::compile_into(MemoryStream& stream, MemoryStream& commands)
{
    MemoryStream* saved_source = current_source;
    MemoryStream* saved_commands = current_commands;
    const int32_t saved_run = run_start;
    current_source = &stream;
    current_commands = &commands;
    const bool ok = compile();
    current_source = saved_source;
    current_commands = saved_commands;
    run_start = saved_run;
    return ok;
}

bool QDFDocument::nested_allowed(int64_t length)
{
    // A text that loads or parses itself would nest without end, or (twice
    // over) multiply without end: depth and total size are bounded, and a
    // text past either bound compiles to nothing.
    if (nesting >= QDF_NESTING_MAX) {
        if (!(nesting_reported & 1))
            warning_add(QDF_WARN_NESTING, "Loaded or parsed text nested too deeply (more than %d levels).",
                        QDF_NESTING_MAX);
        nesting_reported |= 1;
        return false;
    }
    // Small texts are charged 4096 bytes each, so the 64 MB budget also limits their number: at
    // most 16384 nested compiles, even of empty texts.
    const int64_t charge = length > QDF_NESTED_CHARGE_MIN ? length : QDF_NESTED_CHARGE_MIN;
    // Compared by subtraction, so a huge length cannot overflow the sum. nested_bytes never passes
    // the maximum, which keeps the right side at zero or more.
    if (charge > QDF_NESTED_BYTES_MAX - nested_bytes) {
        if (!(nesting_reported & 2))
            warning_add(QDF_WARN_NESTING, "Loaded or parsed text exceeds %d MB in all.",
                        static_cast<int>(QDF_NESTED_BYTES_MAX >> 20));
        nesting_reported |= 2;
        return false;
    }
    nested_bytes += charge;
    return true;
}

// Compiles a text in place, its records going into the stream being written. current_commands is
// deliberately not restored: a topic command inside the text moves it to a new topic, and the
// outer text must go on there. The result of compile is ignored, so an error ends the nested text
// but not the outer one.
void QDFDocument::compile_nested(MemoryStream& stream)
{
    if (!nested_allowed(stream.data.length))
        return;
    MemoryStream* saved_source = current_source;
    const int32_t saved_run = run_start;
    ++nesting;
    current_source = &stream;
    compile();
    --nesting;
    current_source = saved_source;
    run_start = saved_run;
}

// Scans from run_start and copies nothing until a line end, tab or backslash breaks the run. Each
// branch flushes the run, acts, and sets pos and run_start just past what it used. False stops at
// the first error, with the records already written left in place.
bool QDFDocument::compile()
{
    if (!current_commands)
        return false;
    if (!current_source)
        return false;
    MemoryStream& src = *current_source;
    const int32_t n = src.data.length;
    if (n == 0)
        return true;
    src.position = 0;
    run_start = 0;
    // Offsets of the links still open in this text. The list is local, so a link must be closed in
    // the same text that opened it.
    Vector<int32_t> links;
    int32_t pos = 0;
    for (;;) {
        const char* d = src.data.data;
        // The pending run: every byte up to the next one the loop acts on.
        while (pos < n) {
            const char c = d[pos];
            if (c == '\r' || c == '\n' || c == '\t' || c == '\\')
                break;
            ++pos;
        }
        if (pos >= n) {
            // Checked before the flush, so with a link still open the last run of text is not
            // written. The warning points at the innermost open link.
            if (links.count > 0) {
                src.position = n;
                warning_add_at(*links.last(), QDF_WARN_LINK_OPEN, "Unexpected \\%s command.", "link");
                return false;
            }
            run_flush(n);
            src.position = n;
            return true;
        }
        const char c = d[pos];
        if (c == '\r' || c == '\n') {
            run_flush(pos);
            command_write_bare(QDF_CMD_PARA);
            const char other = c == '\r' ? '\n' : '\r';
            // CR LF and LF CR count as one paragraph end, but two equal characters as two: "\r\n"
            // gives one para record, "\n\n" gives two.
            pos += pos + 1 < n && d[pos + 1] == other ? 2 : 1;
            run_start = pos;
            continue;
        }
        if (c == '\t') {
            run_flush(pos);
            command_write_bare(QDF_CMD_TAB);
            run_start = ++pos;
            continue;
        }
        // A backslash.
        if (pos + 1 < n && d[pos + 1] == '\\') {
            // A doubled backslash stands for one. The run is flushed with the first backslash in
            // it and the second is skipped, so a\\b gives the texts "a\" and "b".
            run_flush(pos + 1);
            pos += 2;
            run_start = pos;
            continue;
        }
        if (pos + 1 < n && d[pos + 1] == '*') {
            run_flush(pos);
            const void* close = nullptr;
            // The search starts after the opening star, so that star cannot also serve as the
            // closing one. With no close found, only the two opening characters are skipped and
            // the rest is compiled as usual.
            for (int32_t k = pos + 2; k + 1 < n; ++k)
                if (d[k] == '*' && d[k + 1] == '\\') {
                    close = d + k;
                    break;
                }
            pos = close ? static_cast<int32_t>(static_cast<const char*>(close) - d) + 2 : pos + 2;
            run_start = pos;
            continue;
        }
        run_flush(pos);
        // No text is pending while a command is read and acted on. The scan resumes wherever
        // command_read left the source position.
        run_start = -1;
        const int32_t command_offset = pos;
        src.position = pos + 1;
        QDFCommand command;
        if (!command_read(command))
            return false;
        if (!command_act(command, command_offset, links))
            return false;
        pos = static_cast<int32_t>(src.position);
        run_start = pos;
    }
}

void QDFDocument::load_file(const String& name)
{
    String path = name;
    if (!path_is_absolute(path))
        path_make_absolute(path, folder);
    if (path_extension_index(path.data) < 0)
        path_add_extension(path, "qdf");
    // With a confining folder set, both paths are compared in their resolved form. A name that
    // does not resolve or lies outside is dropped without a warning, and nothing is compiled for
    // it.
    if (load_confine.length > 0) {
        const String native = path_real_native(path);
        if (native.length == 0 || !path_native_within(native, path_real_native(load_confine)))
            return;
    }
    // Only a plain file: a FIFO would wait for ever, a device never end.
    MemoryStream text;
    File file;
    if (file.open(path.data, FILE_OPEN_EXISTING | FILE_NO_WRITE | FILE_SHARE_READ,
                  FILE_ATTRIBUTE_NORMAL_VALUE | PF_ATTR_PLAIN_ONLY) == 0) {
        const int64_t size = file.size64();
        // The size is tested before reading, so an oversized file is never brought into memory.
        // The call to nested_allowed is made only for its warning; it refuses here in every case.
        if (size > QDF_NESTED_BYTES_MAX - nested_bytes) {
            (void)file.close();
            nested_allowed(size);
            return;
        }
        // A failed read leaves an empty text rather than part of a file. An empty or unopened file
        // still goes through compile_nested and uses up its minimum charge.
        if (!file.read_all(text.data))
            text.data.clear();
    }
    (void)file.close();
    compile_nested(text);
}

// Leaving the switch by break writes the command to the stream for layout; returning true means it
// was dealt with here and leaves no record. False ends the compile of the current text.
bool QDFDocument::command_act(QDFCommand& command, int32_t command_offset, Vector<int32_t>& links)
{
    const int32_t topic = topics.count - 1;
    QDFTopic* current = topics.last();
    switch (command.command_id) {
    case QDF_CMD_INDEX:
        if (command.is_literal(0))
            index_keyword_set(command.literal_text(0), topic);
        break;
    case QDF_CMD_LINK:
        // A link command with parameters opens a link and one without closes the latest. Both
        // forms are also written, as layout needs them.
        if (command.parameters.count > 0) {
            links.add(command_offset);
        } else if (links.count > 0) {
            links.remove_last();
        } else {
            warning_add(QDF_WARN_LINK_TERMINATION, "Unexpected \\%s termination.", "link");
            return false;
        }
        break;
    case QDF_CMD_TOPIC: {
        // Text parsed while a topic is laid out cannot end it.
        if (laid_out_topic >= 0)
            return true;
        // The topic command ends a topic, so its properties apply to the text before it, not to
        // the topic it opens. A syntax error in them only warns.
        current->property_text.data = command.literal_text(0);
        current->property_text.position = 0;
        String marked;
        if (!current->properties_apply(&marked))
            warning_add(QDF_WARN_PROPERTIES, "Illegal property specification for the \\%s command:\r\n\r\n%s",
                        "topic", marked.data ? marked.data : "");
        current_commands->truncate();
        current_commands->position = 0;
        QDFTopic* next = topics.add_new();
        // Output must be pointed at the new topic's stream before anything more is written. An
        // enclosing compile picks the change up as well.
        current_commands = &next->commands;
        return true;
    }
    case QDF_CMD_SECTION: {
        const String name = command.literal_text(0);
        if (name.length > 0) {
            // A named section command records the start topic, while one without a name closes the
            // newest section. Only topics are known at this stage; the y values come from layout.
            if (QDFSection* s = section_get(name)) {
                s->name = name;
                s->start.topic = topic;
            }
        } else if (sections.newest) {
            sections.newest->value.end.topic = topic;
        }
        break;
    }
    case QDF_CMD_TOC:
        if (command.is_literal(0)) {
            const String title = command.literal_text(0);
            toc_keyword_set(title, topic);
            // The first contents entry names a topic that has no title yet; later entries only add
            // keywords.
            if (current->title.length == 0)
                current->title = title;
        }
        break;
    case QDF_CMD_PARSE:
        // Literal text can be compiled now. A variable's text is known only at layout, so that
        // form is written to the stream instead.
        if (command.is_literal(0)) {
            MemoryStream text;
            text.data = command.literal_text(0);
            compile_nested(text);
            return true;
        }
        break;
    case QDF_CMD_BITMAP:
        bitmap_normalize(command);
        break;
    case QDF_CMD_CONST: {
        const QDFParameter* name = command.parameters.get(0);
        // The name must be given as a symbol, not as a literal. A missing value defines the
        // constant as an empty Var, and no record is written in any case.
        if (name && name->symbol.length > 0) {
            const QDFParameter* value = command.parameters.get(1);
            constants.set(name->symbol, value ? value->value : Var());
        }
        return true;
    }
    case QDF_CMD_LOAD:
        if (command.is_literal(0)) {
            load_file(command.literal_text(0));
            return true;
        }
        break;
    default:
        break;
    }
    command_write(command);
    return true;
}

namespace {

// A topic's text read straight from its command stream: every get
// command's text, then a line feed (the search's form) or nothing; in the
// plain form CR LF for each line-ending command. Ends at the first
// command that does not read.
void topic_text(const QDFTopic& topic, String& out, bool search_form)
{
    MemoryStream in;
    in.data = topic.commands.data;
    while (in.position + 2 <= in.data.length) {
        uint8_t head[2];
        if (!in.read(head, 2))
            return;
        // Records carry no total length, so the parameters of every command have to be stepped
        // through to find the next one, even where their values are not wanted.
        for (int i = 0; i < head[1]; ++i) {
            uint8_t first = 0;
            if (!in.peek_u8_to(first))
                return;
            // A variable reference has no text outside layout; its name is skipped by the length
            // byte.
            if (first == 0xFF) {
                uint8_t mark[2];
                if (!in.read(mark, 2) || !in.seek_by(mark[1]))
                    return;
                continue;
            }
            Var v;
            if (!v.read(in))
                return;
            if (head[0] == QDF_CMD_GET && i == 0) {
                out.append(v.as_string());
                if (search_form)
                    out.append_bytes("\n", 1);
            }
        }
        if (search_form)
            continue;
        switch (head[0]) {
        case QDF_CMD_CR:
        case QDF_CMD_FF:
        case QDF_CMD_LB:
        case QDF_CMD_TAB:
        case QDF_CMD_PARA:
        case QDF_CMD_TC:
        case QDF_CMD_LI:
            out.append_bytes("\r\n", 2);
            break;
        default:
            break;
        }
    }
}

} // namespace

void QDFDocument::topic_plain_text(const QDFTopic& topic, String& out) { topic_text(topic, out, false); }

void QDFDocument::topic_search_text(const QDFTopic& topic, String& out) { topic_text(topic, out, true); }

} // namespace kx
