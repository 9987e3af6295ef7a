// The layout engine: a topic's command stream run through the command
// rows' layout handlers into the topic's Rendition, with the formatting
// state kept in the built-in state variables so that documents can read
// and change it.
//
// Positions and sizes come from the document (setx, adjx, ls, shapes), so
// they are worked out in 64 bits and clamped to the 32-bit range.

#include "draw/kx_device_context.h"
#include "qdf/qdf_document.h"
#include "qdf/qdf_layout_handlers.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <vector>

namespace kx {

namespace {

// Lays out one topic at a time, turning commands into positioned artifacts on its page.
// topic_layout resets the run's state and drives stream_execute, whose handlers add text through
// text_append and place shapes through inline_shape. Text gathers in pending_text until text_flush
// measures it with the current font, breaks it into lines and emits runs, while line_finish aligns
// each finished line and moves cy down. The formatting state lives in the variables that state
// points to, so state_create must run before anything reads it. The names below are indexed by the
// QDF_SV_ constants, so both orders must agree.
const char* const qdf_state_names[QDF_SV_COUNT] = {
    "aligny",   "b",         "charset",   "cellb",     "colorb",    "colorf",   "cx",       "cy",
    "face",     "fs",        "hide",      "ih",        "il",        "ir",       "it",       "j",
    "linkcolor", "ls",       "printing",  "strike",    "tabd",      "tabi",     "ul",       "doctopic",
    "docpara",  "docline",   "docchar",   "topicpara", "topicline", "topicchar", "paraline", "parachar",
    "linechar", "tab0",      "tab1",      "tab2",      "tab3",      "tab4",     "tab5",     "tab6",
    "tab7",     "tab8",      "tab9",
};

int32_t qdf_layout_clamp(int64_t v)
{
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// A line may end right after one of these characters, and the character itself stays on the line
// that ends. text_emit and text_flush must share this test, since line_break_after is only useful
// when both agree on where a word begins.
bool qdf_layout_break_after(char c)
{
    return c == ' ' || c == '-' || c == ';' || c == '>' || c == '\t' || c == '/' || c == '\\';
}

// Pushes the document's current font on its measuring surface for the
// length of a scope.
class QDFFontScope {
public:
    // Without a device data stays null, and callers then work with zero widths and heights. The
    // FontData is used only while the scope lives, and the destructor pops only what was really
    // pushed, so the device's font stack stays balanced.
    QDFFontScope(DeviceContext* dc, const FontDescriptor& f) : dc_(dc)
    {
        data = dc_ ? dc_->font_push(f, true) : nullptr;
    }
    ~QDFFontScope()
    {
        if (data)
            dc_->font_pop();
    }
    QDFFontScope(const QDFFontScope&) = delete;
    QDFFontScope& operator=(const QDFFontScope&) = delete;
    FontData* data = nullptr;

private:
    DeviceContext* dc_;
};

} // namespace

const char* qdf_state_variable_name(int which)
{
    return which >= 0 && which < QDF_SV_COUNT ? qdf_state_names[which] : "";
}

// --- State ---

int64_t QDFDocument::sv_int(int which) const
{
    // A document can store a double in any of these variables. NaN reads as 0, and values at or
    // beyond 9.2e18 in size are pinned to the 64-bit limits, because casting a double that does
    // not fit is undefined in C++.
    const Var* v = state[which];
    if (!v)
        return 0;
    if (var_tag_is_rational(v->tag)) {
        const double d = v->as_double();
        if (!(d == d))
            return 0;
        return d >= 9.2e18 ? INT64_MAX : d <= -9.2e18 ? INT64_MIN : static_cast<int64_t>(d);
    }
    return v->as_int64();
}

// Writes into the existing variable in place, so the pointers in state keep pointing at the same
// value. The clamp means cx, cy and the counters stop at the 32-bit limits instead of wrapping
// round.
void QDFDocument::sv_set_int(int which, int64_t value)
{
    if (Var* v = state[which])
        v->set_int(qdf_layout_clamp(value));
}

// Gives each built-in its starting value again at the start of a layout. The table itself is only
// initialised when it has no buckets, so nothing here clears the variables a document added. With
// a factor of 20 the resolution is 20 * 72 = 1440 units an inch, and with 96 the tab distance is
// 48, which puts tab0 at 48, tab1 at 96 and tab9 at 480.
void QDFDocument::state_create(bool printing, int32_t topic)
{
    // Logical units per inch: the device's dots, or twips where the view
    // lays out in a twips mapping (its factor is then 20 units a point).
    int dpi = layout_device ? layout_device->dpi_y() : 0;
    if (layout_device && layout_device->factor_get() >= 19.99)
        dpi = int(layout_device->factor_get() * 72.0 + 0.5);
    if (dpi <= 1)
        dpi = 96; // a surface without a device: the screen's usual resolution
    const int32_t tabd = dpi / 2;
    if (variables.buckets.count < 1)
        variables.init(251);
    for (int i = 0; i < QDF_SV_COUNT; ++i) {
        Var v;
        switch (i) {
        case QDF_SV_B:
        case QDF_SV_HIDE:
        case QDF_SV_IT:
        case QDF_SV_STRIKE:
        case QDF_SV_UL:
            v.set_bool(0);
            break;
        case QDF_SV_PRINTING:
            v.set_bool(printing ? 1 : 0);
            break;
        case QDF_SV_CELLB:
        case QDF_SV_COLORB:
            v.set_int(-1);
            break;
        case QDF_SV_FACE:
            if (default_font.face.length > 0)
                v.set_string(default_font.face);
            else
                v.set_cstring("Arial");
            break;
        case QDF_SV_FS:
            // The size is kept in twentieths of a point, so 10 points are stored as 200;
            // font_current multiplies by 0.05 to get back.
            v.set_double(default_font.size * 20.0);
            break;
        case QDF_SV_IL:
            v.set_int(default_indent_left);
            break;
        case QDF_SV_IR:
            v.set_int(default_indent_right);
            break;
        case QDF_SV_LINKCOLOR:
            v.set_int(0x008000);
            break;
        case QDF_SV_LS:
            v.set_double(1.0);
            break;
        case QDF_SV_TABD:
            v.set_int(tabd);
            break;
        case QDF_SV_DOCTOPIC:
            v.set_int(topic);
            break;
        default:
            if (i >= QDF_SV_TAB0)
                v.set_int(qdf_layout_clamp(int64_t(i - QDF_SV_TAB0 + 1) * tabd));
            else
                v.set_int(0);
            break;
        }
        String name;
        name.set(qdf_state_names[i], static_cast<int>(std::strlen(qdf_state_names[i])));
        variables.set(name, v);
    }
    // The table keeps every value where it was made while it grows, so the
    // addresses hold until a variable is deleted (kill puts a built-in back).
    for (int i = 0; i < QDF_SV_COUNT; ++i) {
        String name;
        name.set(qdf_state_names[i], static_cast<int>(std::strlen(qdf_state_names[i])));
        state[i] = variables.find_value(name);
    }
}

// Tells whether output is suppressed at this point. Only the innermost condition is looked at, and
// it lets text through only with both flags set; one of the two alone still gates.
bool QDFDocument::gated() const
{
    if (state[QDF_SV_HIDE] && state[QDF_SV_HIDE]->as_bool())
        return true;
    if (const int32_t* top = condition_stack.last())
        return (*top & (QDF_COND_ACTIVE | QDF_COND_ENCLOSING)) != (QDF_COND_ACTIVE | QDF_COND_ENCLOSING);
    return false;
}

FontDescriptor QDFDocument::font_current() const
{
    FontDescriptor f;
    const Var* face = state[QDF_SV_FACE];
    if (face && face->tag != VAR_NULL)
        f.face = face->as_string();
    if (f.face.length == 0)
        f.face.set("Arial", 5);
    // A value of 240 gives 12 points. NaN fails the comparison with itself and takes the smallest
    // size, as do zero and negative values, so the font size ends up between FONT_SIZE_MIN and
    // FONT_SIZE_MAX.
    double points = state[QDF_SV_FS] ? state[QDF_SV_FS]->as_double() * 0.05 : 10.0;
    if (!(points == points) || points < FONT_SIZE_MIN)
        points = FONT_SIZE_MIN;
    if (points > FONT_SIZE_MAX)
        points = FONT_SIZE_MAX;
    f.size = points;
    uint32_t style = 0;
    if (state[QDF_SV_B] && state[QDF_SV_B]->as_bool())
        style |= FONT_BOLD;
    if (state[QDF_SV_IT] && state[QDF_SV_IT]->as_bool())
        style |= FONT_ITALIC;
    if (state[QDF_SV_UL] && state[QDF_SV_UL]->as_bool())
        style |= FONT_UNDERLINE;
    if (state[QDF_SV_STRIKE] && state[QDF_SV_STRIKE]->as_bool())
        style |= FONT_STRIKE_OUT;
    f.style = style;
    f.charset = static_cast<uint32_t>(sv_int(QDF_SV_CHARSET));
    return f;
}

// The last x a character may cover, not the first one beyond it, which matches the inclusive right
// edges of the rectangles. With a width of 600, ir at 10 and no extra indent the result is 589.
int32_t QDFDocument::right_limit() const
{
    return qdf_layout_clamp(int64_t(layout_width) - sv_int(QDF_SV_IR) - extra_right_indent - 1);
}

// The ih indent counts only on a paragraph's first line, while paraline is still 0. With il at 40
// and ih at -20 the first line starts at 20 and the following ones at 40, a hanging indent.
int32_t QDFDocument::left_edge() const
{
    int64_t x = sv_int(QDF_SV_IL) + list_indent;
    if (sv_int(QDF_SV_PARALINE) == 0)
        x += sv_int(QDF_SV_IH);
    return qdf_layout_clamp(x);
}

int32_t QDFDocument::font_height_current()
{
    QDFFontScope font(layout_device, font_current());
    return font.data ? font.data->height : 0;
}

// --- Errors ---

void QDFDocument::layout_error(const char* message)
{
    // The message is written into the topic's own text as well as into last_error_text. Since
    // text_append drops gated text, hide is switched off around it, with a flush on each side so
    // that earlier text and the message are emitted separately. A condition that gates still keeps
    // the message off the page, and then only last_error_text has it.
    last_error_text.clear();
    last_error_text.append_cstr(message);
    last_error_offset = source ? static_cast<int32_t>(layout_stream ? layout_stream->position : 0) : 0;
    Var* hide = state[QDF_SV_HIDE];
    const bool hidden = hide && hide->as_bool();
    if (hidden) {
        text_flush();
        hide->set_bool(0);
    }
    String shown("<--- QDF ERROR: ", last_error_text);
    shown.append_cstr(" --->");
    Var v(shown);
    text_append(v);
    if (hidden) {
        text_flush();
        hide->set_bool(1);
    }
}

void QDFDocument::layout_error_format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const String message = String::from_vformat(format, args);
    va_end(args);
    layout_error(message.data ? message.data : "");
}

// --- Text ---

void QDFDocument::text_append(const Var& value)
{
    if (gated())
        return;
    const String text = value.as_string();
    // The total is pushed past the limit before the error is raised, because layout_error calls
    // text_append again. That inner call finds the total already over the limit and returns at
    // once, which ends the recursion and raises the error a single time. From then on the topic
    // takes no more text.
    if (layout_text_total + text.length > QDF_LAYOUT_TEXT_MAX) {
        if (layout_text_total <= QDF_LAYOUT_TEXT_MAX) {
            layout_text_total = QDF_LAYOUT_TEXT_MAX + 1;
            layout_error("Topic text exceeds 64 MB.");
        }
        return;
    }
    layout_text_total += text.length;
    // Inside a link to "i" the text also spells the keyword it leads to.
    if (QDFLinkStart* link = link_stack.last())
        if (link->target.equals_cstr("i"))
            link->argument.append(text);
    if (pending_text.length == 0) {
        pending_text = text;
        return;
    }
    pending_text.append(text);
}

void QDFDocument::line_start()
{
    // Runs when the first text or shape reaches a line, so an empty line gets neither bullet nor
    // indent. The flag is cleared before the bullet is drawn, so a nested call returns at once.
    // The left edge is added to cx rather than assigned, which keeps any movement made since
    // line_reset set it to 0.
    if (!line_start_needed)
        return;
    line_start_needed = 0;
    if (item_begun && sv_int(QDF_SV_PARALINE) == 0 && list_stack.count > 0)
        qdf_list_bullet_draw(*this);
    sv_set_int(QDF_SV_CX, sv_int(QDF_SV_CX) + left_edge());
}

void QDFDocument::text_emit(const char* text, int n, const int32_t* advances, int32_t height)
{
    if (n < 1 || !current_page)
        return;
    // A run with a break opportunity inside is emitted in two, so that the
    // word after it can move to the next line on its own.
    for (int k = n - 1; k > 0; --k)
        if (qdf_layout_break_after(text[k - 1]) && !qdf_layout_break_after(text[k])) {
            // Searching from the end finds the last word start: "go to" splits at 3 into "go " and
            // "to". The first run ends in a break character, so text_run_emit sets
            // line_break_after just behind it, and a later run that overflows can take "to" along.
            text_run_emit(text, k, advances, height);
            text_run_emit(text + k, n - k, advances + k, height);
            return;
        }
    text_run_emit(text, n, advances, height);
}

void QDFDocument::text_run_emit(const char* text, int n, const int32_t* advances, int32_t height)
{
    int64_t width = 0;
    for (int i = 0; i < n; ++i)
        width += advances[i];
    const int32_t x = static_cast<int32_t>(sv_int(QDF_SV_CX));
    const int32_t y = static_cast<int32_t>(sv_int(QDF_SV_CY));
    // Rectangles include their last unit: at x 10 a run 30 wide covers 10 to 39, and cx moves on
    // to 40.
    const Rect r(x, y, qdf_layout_clamp(x + width - 1), qdf_layout_clamp(int64_t(y) + height - 1));
    if (current_page->text_add(r, text, n, advances, 0)) {
        if (position_recording == 1) {
            // An index is noted here instead of a pointer; topic_layout turns the indexes into
            // artifact pointers once the page has received its last artifact.
            tangible_indexes.add(current_page->count - 1);
            tangible_offsets.add(pending_source_offset);
        }
    }
    sv_set_int(QDF_SV_CX, x + width);
    for (int c : {QDF_SV_DOCCHAR, QDF_SV_TOPICCHAR, QDF_SV_PARACHAR, QDF_SV_LINECHAR})
        sv_set_int(c, sv_int(c) + n);
    if (qdf_layout_break_after(text[n - 1]))
        line_break_after = current_page->count;
}

void QDFDocument::text_flush()
{
    if (pending_text.length == 0)
        return;
    String text;
    text.take(pending_text);
    if (!current_page)
        return;
    const FontDescriptor f = font_current();
    // Font and colour artifacts go in ahead of the runs they apply to, and only when they differ
    // from the last ones emitted. They are not drawable, so the line code steps over them when it
    // measures and moves things.
    font_emit(f);
    const uint32_t colour = static_cast<uint32_t>(sv_int(QDF_SV_COLORF));
    if (colour != last_text_colour) {
        current_page->text_colour_add(colour);
        last_text_colour = colour;
    }
    const uint32_t background = static_cast<uint32_t>(sv_int(QDF_SV_COLORB));
    if (background != last_background) {
        current_page->background_colour_add(background);
        last_background = background;
    }
    QDFFontScope font(layout_device, f);
    const int n = text.length;
    std::vector<int32_t> widths(static_cast<size_t>(n));
    int32_t* adv = widths.data();
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data);
    const int32_t height = font.data ? font.data->height : 0;
    for (int i = 0; i < n; ++i) {
        if (!font.data) {
            adv[i] = 0;
            continue;
        }
        const AbcWidths& abc = font.data->abc[bytes[i]];
        // An advance is the glyph's body plus its side bearings and the kerning to the next
        // character. At the two ends of the text a negative bearing is left out, so the ends are
        // not pulled inwards. With a = -1, b = 7, c = -1 and no kerning, three such characters
        // advance by 6, 5 and 6.
        int64_t w = abc.b;
        if (i > 0 || abc.a > 0)
            w += abc.a;
        if (i + 1 < n || abc.c > 0)
            w += abc.c;
        if (i + 1 < n)
            w += font.data->kerning_get(bytes[i], bytes[i + 1]);
        adv[i] = qdf_layout_clamp(w);
    }
    line_start();
    // Read before the loop, because line_finish sets linechar back to 0. It tells whether the line
    // already held characters from an earlier run when this text arrived.
    const bool line_held = sv_int(QDF_SV_LINECHAR) > 0;
    bool wrapped_once = false;
    int emitted = 0;
    int64_t x = sv_int(QDF_SV_CX);
    for (int i = 0; i < n;) {
        const int64_t right = right_limit();
        // Spaces are let past the right limit, so a wrapped line does not start with the space
        // that ended the word before. The first character of each piece is not tested either,
        // which makes every line take at least one character and keeps the loop moving even when
        // the limit lies left of the line's start.
        if (bytes[i] != ' ' && i > 0 && i > emitted && x + adv[i] - 1 > right) {
            int opportunity = -1;
            for (int k = i; k > emitted; --k)
                if (qdf_layout_break_after(text.data[k - 1])) {
                    opportunity = k;
                    break;
                }
            // The normal wrap: the piece up to the last break opportunity stays, and scanning
            // restarts behind it. If "ab cd" overflows at the d, i is 4 and the opportunity 3, so
            // "ab " ends the line and "cd" is measured afresh on the next.
            if (opportunity > emitted) {
                text_emit(text.data + emitted, opportunity - emitted, adv + emitted, height);
                line_finish(current_page->count, true);
                line_start();
                emitted = i = opportunity;
                wrapped_once = true;
                x = sv_int(QDF_SV_CX);
                continue;
            }
            // No break opportunity in this piece. When the word began on this line with this text,
            // or a wrap has already happened, moving it would gain nothing, so it is cut in the
            // middle just before the character that overflowed.
            if (!line_held || wrapped_once || emitted > 0) {
                text_emit(text.data + emitted, i - emitted, adv + emitted, height);
                line_finish(current_page->count, true);
                line_start();
                emitted = i;
                wrapped_once = true;
                x = sv_int(QDF_SV_CX);
                continue;
            }
            // The word began in an earlier run: it moves to the new line
            // with what it already laid out.
            const int32_t moved = line_break_after > line_first ? line_break_after : current_page->count;
            const int32_t old_top = static_cast<int32_t>(sv_int(QDF_SV_CY));
            // The bounds of the artifacts being carried over, drawable ones only. INT64_MAX left
            // in place means that nothing drawable moves, and the new line then starts empty.
            int64_t moved_left = INT64_MAX;
            int64_t moved_right = INT64_MIN;
            int moved_chars = 0;
            for (int32_t k = moved; k < current_page->count; ++k) {
                const Artifact* a = current_page->at(k);
                if (!a->drawable())
                    continue;
                if (a->rect.left < moved_left)
                    moved_left = a->rect.left;
                if (a->rect.right > moved_right)
                    moved_right = a->rect.right;
                moved_chars += a->is_text() ? a->text.length : 1;
            }
            // Closes the line in front of the carried artifacts, so its alignment does not touch
            // them. Setting wrapped_once afterwards sends a further overflow to the mid-word cut,
            // so this branch runs at most once per flush.
            line_finish(moved, true);
            wrapped_once = true;
            if (moved_left != INT64_MAX) {
                line_start();
                // All carried artifacts shift by the same distance, which keeps their spacing: if
                // the word began at 300 and the new line starts at 40, each moves left by 260. cx
                // then continues behind their full width, and linechar is set again because
                // finishing the line had zeroed it.
                const int64_t dx = sv_int(QDF_SV_CX) - moved_left;
                const int64_t dy = sv_int(QDF_SV_CY) - old_top;
                for (int32_t k = moved; k < current_page->count; ++k) {
                    Artifact* a = current_page->at(k);
                    if (!a->drawable())
                        continue;
                    a->rect = Rect(qdf_layout_clamp(a->rect.left + dx), qdf_layout_clamp(a->rect.top + dy),
                                   qdf_layout_clamp(a->rect.right + dx), qdf_layout_clamp(a->rect.bottom + dy));
                    if (a->rect.bottom > current_page->content_bottom)
                        current_page->content_bottom = a->rect.bottom;
                }
                sv_set_int(QDF_SV_CX, sv_int(QDF_SV_CX) + (moved_right - moved_left + 1));
                sv_set_int(QDF_SV_LINECHAR, moved_chars);
            } else {
                line_start();
            }
            x = sv_int(QDF_SV_CX);
            continue;
        }
        x += adv[i];
        ++i;
    }
    text_emit(text.data + emitted, n - emitted, adv + emitted, height);
}

void QDFDocument::font_emit(const FontDescriptor& f)
{
    // Kept here rather than asked of the page, whose search for its last
    // font artifact walks back over every artifact since.
    if (last_font_emitted && last_font == f)
        return;
    if (current_page)
        current_page->font_set(f);
    last_font = f;
    last_font_emitted = 1;
}

// --- Lines ---

void QDFDocument::line_reset()
{
    // cx counts from 0 until line_start adds the left edge, which is why line_start_needed has to
    // be set together with it. A break position from the old line would be meaningless on the new
    // one, hence the -1.
    sv_set_int(QDF_SV_CX, 0);
    sv_set_int(QDF_SV_LINECHAR, 0);
    sv_set_int(QDF_SV_TABI, 0);
    line_start_needed = 1;
    line_break_after = -1;
    line_first = current_page ? current_page->count : 0;
}

void QDFDocument::line_end(bool wrapped)
{
    // The flush comes first, so that waiting text is counted in this line's height and alignment;
    // it may itself wrap and finish earlier lines.
    text_flush();
    line_finish(current_page ? current_page->count : 0, wrapped);
}

// Ends the line made of the artifacts from line_first up to end.
void QDFDocument::line_finish(int32_t end, bool wrapped)
{
    // The tallest drawable artifact sets the line height. A line without one takes the height of
    // the current font, so empty paragraphs still use up space.
    int64_t height = -1;
    int32_t last_drawn = -1;
    if (current_page) {
        for (int32_t k = line_first; k < end; ++k) {
            const Artifact* a = current_page->at(k);
            if (!a->drawable())
                continue;
            const int64_t h = int64_t(a->rect.bottom) - a->rect.top + 1;
            if (h > height)
                height = h;
            last_drawn = k;
        }
    }
    if (height < 0)
        height = font_height_current();
    if (last_drawn >= 0) {
        const int64_t free_space = int64_t(right_limit()) - current_page->at(last_drawn)->rect.right;
        const int64_t j = sv_int(QDF_SV_J);
        auto shift = [&](Artifact* a, int64_t dx, int64_t dy) {
            a->rect = Rect(qdf_layout_clamp(a->rect.left + dx), qdf_layout_clamp(a->rect.top + dy),
                           qdf_layout_clamp(a->rect.right + dx), qdf_layout_clamp(a->rect.bottom + dy));
            if (a->rect.bottom > current_page->content_bottom)
                current_page->content_bottom = a->rect.bottom;
        };
        // With j at 1 the line is centred and with 2 it is set against the right limit. With 3 or
        // 4 the space is spread inside the line, over all characters or over spaces only, and only
        // where the line was wrapped, so the last line of a paragraph keeps its natural width.
        if (free_space > 0 && (j == 1 || j == 2)) {
            const int64_t dx = j == 1 ? free_space / 2 : free_space;
            for (int32_t k = line_first; k < end; ++k)
                if (current_page->at(k)->drawable())
                    shift(current_page->at(k), dx, 0);
        } else if (free_space > 0 && wrapped && (j == 3 || j == 4)) {
            // The steps: the quotient, or the quotient plus one for the
            // first (free mod slots) slots, so that they sum to free_space.
            int64_t slots = 0;
            for (int32_t k = line_first; k < end; ++k) {
                const Artifact* a = current_page->at(k);
                if (!a->is_text())
                    continue;
                for (int c = 0; c < a->text.length; ++c)
                    if (j == 3 || a->text.data[c] == ' ')
                        ++slots;
            }
            if (slots > 0) {
                // With 10 units free and 4 slots q is 2 and extra is 2, giving steps of 3, 3, 2
                // and 2. moved carries the growth so far, so each artifact is shifted by what was
                // added before it; shapes shift too but do not grow.
                const int64_t q = free_space / slots;
                int64_t extra = free_space % slots;
                int64_t moved = 0;
                for (int32_t k = line_first; k < end; ++k) {
                    Artifact* a = current_page->at(k);
                    if (!a->drawable())
                        continue;
                    shift(a, moved, 0);
                    if (!a->is_text())
                        continue;
                    int64_t grown = 0;
                    for (int c = 0; c < a->text.length && c < a->advances.count; ++c) {
                        if (j == 4 && a->text.data[c] != ' ')
                            continue;
                        int64_t step = q;
                        if (extra > 0) {
                            ++step;
                            --extra;
                        }
                        *a->advances.at(c) = qdf_layout_clamp(*a->advances.at(c) + step);
                        grown += step;
                    }
                    a->rect.right = qdf_layout_clamp(a->rect.right + grown);
                    moved += grown;
                }
            }
        }
        const int64_t align = sv_int(QDF_SV_ALIGNY);
        if (align == 1 || align == 2) {
            for (int32_t k = line_first; k < end; ++k) {
                Artifact* a = current_page->at(k);
                if (!a->drawable())
                    continue;
                const int64_t diff = height - (int64_t(a->rect.bottom) - a->rect.top + 1);
                if (diff > 0)
                    shift(a, 0, align == 1 ? diff : diff / 2);
            }
        }
    }
    line_wrapped = wrapped ? 1 : 0;
    double factor = state[QDF_SV_LS] ? state[QDF_SV_LS]->as_double() : 1.0;
    // Written as a negated comparison so that NaN, like zero and negative spacing, falls back to
    // 1.0. The advance is rounded up, so a height of 15 at 1.5 gives 23. Capping it at 4.0e9 keeps
    // the cast to an integer defined even for an infinite factor.
    if (!(factor > 0))
        factor = 1.0;
    double advance = std::ceil(static_cast<double>(height) * factor);
    if (advance > 4.0e9)
        advance = 4.0e9;
    sv_set_int(QDF_SV_CY, sv_int(QDF_SV_CY) + static_cast<int64_t>(advance));
    for (int c : {QDF_SV_DOCLINE, QDF_SV_TOPICLINE, QDF_SV_PARALINE})
        sv_set_int(c, sv_int(c) + 1);
    line_reset();
    // Must follow line_reset, which puts line_first at the end of the page. When a word is carried
    // over, end lies before that, and its artifacts belong to the new line.
    line_first = end;
}

void QDFDocument::paragraph_end()
{
    // The line is ended as not wrapped, so it is not justified. paraline has to be zeroed after
    // this, because finishing the line has just increased it.
    line_end(false);
    sv_set_int(QDF_SV_DOCPARA, sv_int(QDF_SV_DOCPARA) + 1);
    sv_set_int(QDF_SV_TOPICPARA, sv_int(QDF_SV_TOPICPARA) + 1);
    sv_set_int(QDF_SV_PARALINE, 0);
    sv_set_int(QDF_SV_PARACHAR, 0);
    if (!gated() && current_page) {
        current_page->line_break_add();
        // Moves the start of the next line behind the line break artifact, so that the next line's
        // range leaves it out.
        line_first = current_page->count;
    }
}

// An inline shape or picture: placed at the current position like a
// character.
void QDFDocument::inline_shape(int kind, int64_t width, int64_t height)
{
    if (gated() || !current_page)
        return;
    // A width from -1 to -100 is a percentage of the space between the indents. With a right limit
    // of 589, il at 40 and no list indent the room is 550, so -50 gives 275. Widths below -100 and
    // sizes that come to zero or less place nothing.
    if (width < 0) {
        if (width < -100)
            return;
        const int64_t room = int64_t(right_limit()) + 1 - (sv_int(QDF_SV_IL) + list_indent);
        width = room * -width / 100;
    }
    if (width <= 0 || height <= 0)
        return;
    // Waiting text belongs in front of the shape, so it is flushed before the position is read.
    // line_start then covers the case where the shape is the first thing on its line.
    text_flush();
    line_start();
    const int64_t x = sv_int(QDF_SV_CX);
    const int64_t y = sv_int(QDF_SV_CY);
    const Rect r(qdf_layout_clamp(x), qdf_layout_clamp(y), qdf_layout_clamp(x + width - 1),
                 qdf_layout_clamp(y + height - 1));
    current_page->add_rect(kind, r);
    sv_set_int(QDF_SV_CX, x + width);
    for (int c : {QDF_SV_DOCCHAR, QDF_SV_TOPICCHAR, QDF_SV_PARACHAR, QDF_SV_LINECHAR})
        sv_set_int(c, sv_int(c) + 1);
}

// --- Running streams ---

bool QDFDocument::stream_command_read(QDFCommand& command)
{
    MemoryStream* in = layout_stream;
    if (!in)
        return false;
    // A command is an id byte, a parameter count and the parameters. Each parameter is either a
    // serialised value or, when it starts with 0xFF, a length byte and a variable name, which is
    // replaced by the variable's value at this moment, so a command run twice may see different
    // values.
    uint8_t head[2];
    if (!in->read(head, 2))
        return false;
    command.command_id = head[0];
    command.parameters.clear();
    // var and fontsel may name a new variable; kill reports a missing one
    // itself.
    const bool may_create = head[0] == 52 || head[0] == 86 || head[0] == 44;
    for (int i = 0; i < head[1]; ++i) {
        QDFParameter* p = command.parameters.add_new();
        uint8_t first = 0;
        if (!in->peek_u8_to(first))
            return false;
        if (first != 0xFF) {
            if (!p->value.read(*in, static_cast<int>(in->data.length - in->position)))
                return false;
            continue;
        }
        uint8_t mark[2];
        if (!in->read(mark, 2))
            return false;
        p->symbol.clear();
        if (mark[1] && !in->read_string_bytes(p->symbol, mark[1]))
            return false;
        if (const Var* v = variables.find_value(p->symbol)) {
            // The name stays in symbol beside the value. An unknown name is accepted only as the
            // first parameter of the three commands above; elsewhere it is reported and the false
            // result stops the stream.
            p->value = *v;
        } else if (!(may_create && i == 0)) {
            layout_error_format("Unknown variable: %s", p->symbol.data ? p->symbol.data : "");
            return false;
        }
    }
    return true;
}

bool QDFDocument::command_execute()
{
    QDFCommand command;
    if (!stream_command_read(command))
        return false;
    const QDFCommandInfo* info = qdf_command_by_id(command.command_id);
    // A command without a layout handler is skipped and counts as success. Its parameters have
    // already been read, so the stream stands at the next command.
    if (!info || !info->layout)
        return true;
    return info->layout(*this, command);
}

bool QDFDocument::stream_execute()
{
    if (!layout_stream)
        return false;
    layout_stream->position = 0;
    while (layout_stream->position < layout_stream->data.length)
        if (!command_execute())
            return false;
    return true;
}

bool QDFDocument::run_stream(MemoryStream& commands)
{
    // Bounds how deeply streams may run inside one another, since each level also uses the
    // program's own stack.
    if (layout_depth >= QDF_LAYOUT_DEPTH_MAX) {
        layout_error_format("Layout nested too deeply (more than %d levels).", QDF_LAYOUT_DEPTH_MAX);
        return false;
    }
    MemoryStream* saved = layout_stream;
    const int64_t saved_position = saved ? saved->position : 0;
    ++layout_depth;
    layout_stream = &commands;
    const bool ok = stream_execute();
    layout_stream = saved;
    // stream_execute rewinds the stream it runs, so the outer position is put back for the case
    // where both are the same stream. The outer run then goes on behind the command that started
    // this one.
    if (saved)
        saved->position = saved_position;
    --layout_depth;
    return ok;
}

bool QDFDocument::topic_layout(int32_t topic_index, bool printing)
{
    if (layout_width <= 0 || topic_index < 0 || topic_index >= topics.count)
        return false;
    // Has to be read before state_create, which fills the table. It also ends the recursion below:
    // the inner call for topic 0 finds variables already there and does not start another.
    const bool first_layout = variables.count == 0;
    state_create(printing, topic_index);
    if (first_layout) {
        constants.init(126);
        if (topic_index != 0) {
            if (!topic_layout(0, printing))
                return false;
            // The indents topic 0 ends with become the defaults for the document's topics.
            // Position and topic number are then set back for the topic that was asked for.
            default_indent_left = static_cast<int32_t>(sv_int(QDF_SV_IL));
            default_indent_right = static_cast<int32_t>(sv_int(QDF_SV_IR));
            sv_set_int(QDF_SV_CX, 0);
            sv_set_int(QDF_SV_CY, 0);
            sv_set_int(QDF_SV_DOCTOPIC, topic_index);
        }
    }
    QDFTopic* topic = topics.at(topic_index);
    topic->layout_reset();
    topic->anchors.init(63);
    current_page = &topic->page;
    line_first = 0;
    line_break_after = -1;
    line_start_needed = 1;
    line_wrapped = 0;
    item_begun = 0;
    list_indent = 0;
    extra_right_indent = 0;
    pending_text.clear();
    position_stack.clear();
    condition_stack.clear();
    link_stack.clear();
    list_stack.clear();
    table_stack.clear();
    last_font_emitted = 0;
    // These match the starting values of colorf and colorb, 0 and -1, so a topic that keeps them
    // emits no colour artifacts.
    last_text_colour = 0;
    last_background = 0xFFFFFFFF;
    pending_source_offset = -1;
    tangibles.clear();
    tangible_indexes.clear();
    tangible_offsets.clear();
    laid_out_topic = topic_index;
    layout_depth = 0;
    layout_text_total = 0;
    // Texts parsed at layout time are compiled under a fresh nested budget.
    nested_bytes = 0;
    MemoryStream commands;
    // A local stream gives this run its own read position over the topic's commands.
    commands.data = topic->commands.data;
    layout_stream = &commands;
    // The result is not needed: after a failed command the topic keeps what was laid out so far,
    // and the checks below still run.
    stream_execute();
    if (position_stack.count > 0)
        layout_error_format("The \"%s\" command was called more times than the \"%s\" command.", "pushxy", "popxy");
    if (condition_stack.count > 0) {
        // Cleared before the message is made, because a condition that is still gating would make
        // text_append drop it.
        condition_stack.clear();
        layout_error_format("Error: unclosed \\%s command.  There must be one \\%s tag for every \\%s tag.", "if",
                            "endif", "if");
    }
    if (link_stack.count > 0)
        layout_error_format("Unclosed \\%s command.", "link");
    if (list_stack.count > 0)
        layout_error_format("Unclosed \\%s command.", "list");
    // The messages above are only pending text so far, so this flush has to come before
    // current_page is released.
    text_flush();
    for (int i = 0; i < tangible_indexes.count; ++i) {
        Tangible* t = tangibles.add_new();
        t->source_offset = *tangible_offsets.at(i);
        t->artifact = current_page->at(*tangible_indexes.at(i));
    }
    layout_stream = nullptr;
    current_page = nullptr;
    laid_out_topic = -1;
    if (topic_index == 0) {
        // Noted on each layout of topic 0, so state_create starts later layouts with the indents
        // it ended on.
        default_indent_left = static_cast<int32_t>(sv_int(QDF_SV_IL));
        default_indent_right = static_cast<int32_t>(sv_int(QDF_SV_IR));
    }
    return true;
}

} // namespace kx
