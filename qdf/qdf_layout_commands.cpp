// Layout handlers of the formatting, position, paragraph, text, picture and
// shape commands.

#include "core/text/kx_transfer.h"
#include "core/values/kx_color.h"
#include "draw/image/kx_dib.h"
#include "draw/image/kx_image.h"
#include "draw/kx_device_context.h"
#include "draw/kx_packed_dib.h"
#include "files/archive/kx_archive.h"
#include "qdf/qdf_layout_handlers.h"
#include "system/gdi/kx_font_cache.h"

#include <cmath>

namespace kx {

namespace {

// Carries out parsed layout commands by changing the document's state variables or adding
// artifacts to its current page. The small helpers read parameters and turn a missing one into
// null, zero or false, so handlers need few checks of their own. Formatting and position handlers
// flush the pending text before they write a state variable, which keeps earlier text under the
// old values. Handlers that draw directly on the page first test that the document is not gated
// and that a page exists, and otherwise do nothing yet still return true. Inline pictures also
// advance the position and the character counters, as a character would.
const Var* qdf_cmd_param(const QDFCommand& c, int i)
{
    const QDFParameter* p = c.parameters.get(i);
    return p ? &p->value : nullptr;
}

// Fractional values go through double and lose their fraction, so 2.9 gives 2. NaN fails the test
// against itself and gives 0. The limits of 9.2e18 lie just inside the range of int64_t, because
// casting a double outside that range is undefined; 1e30 therefore gives INT64_MAX.
int64_t qdf_cmd_int(const QDFCommand& c, int i)
{
    const Var* v = qdf_cmd_param(c, i);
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

bool qdf_cmd_flag(const QDFCommand& c, int i)
{
    const Var* v = qdf_cmd_param(c, i);
    return v && v->as_bool();
}

// A flag state variable; the pending text is laid out in the old style.
bool qdf_cmd_style_flag(QDFDocument& doc, const QDFCommand& c, int which)
{
    doc.text_flush();
    doc.state[which]->set_bool(qdf_cmd_flag(c, 0) ? 1 : 0);
    return true;
}

bool qdf_cmd_set_int(QDFDocument& doc, int which, int64_t value)
{
    doc.text_flush();
    doc.sv_set_int(which, value);
    return true;
}

// Saturates instead of wrapping: 3000000000 becomes 2147483647, so an oversized coordinate stays
// on its own side of the page.
int32_t qdf_cmd_clamp(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

// Callers add and subtract in 64 bits and narrow only here, one edge at a time.
Rect qdf_cmd_rect(int64_t x1, int64_t y1, int64_t x2, int64_t y2)
{
    return Rect(qdf_cmd_clamp(x1), qdf_cmd_clamp(y1), qdf_cmd_clamp(x2), qdf_cmd_clamp(y2));
}

// Shapes with four numbers lie at absolute coordinates; with two they are
// placed inline like a character.
bool qdf_cmd_shape(QDFDocument& doc, const QDFCommand& c, int kind)
{
    if (c.parameters.count >= 4) {
        if (doc.gated() || !doc.current_page)
            return true;
        doc.current_page->add_rect(
            kind, qdf_cmd_rect(qdf_cmd_int(c, 0), qdf_cmd_int(c, 1), qdf_cmd_int(c, 2), qdf_cmd_int(c, 3)));
        return true;
    }
    // A single parameter, or none, draws nothing and is not an error.
    if (c.parameters.count >= 2)
        doc.inline_shape(kind, qdf_cmd_int(c, 0), qdf_cmd_int(c, 1));
    return true;
}

// Three numbers are a centre and a radius, turned into the enclosing square: 100, 200, 50 gives
// the box 50, 150 to 150, 250. With one or two numbers the first is the radius of an inline shape,
// and a second is ignored.
bool qdf_cmd_round(QDFDocument& doc, const QDFCommand& c, int kind)
{
    if (c.parameters.count >= 3) {
        if (doc.gated() || !doc.current_page)
            return true;
        const int64_t x = qdf_cmd_int(c, 0), y = qdf_cmd_int(c, 1), r = qdf_cmd_int(c, 2);
        doc.current_page->add_rect(kind, qdf_cmd_rect(x - r, y - r, x + r, y + r));
        return true;
    }
    if (c.parameters.count >= 1) {
        const int64_t d = qdf_cmd_int(c, 0) * 2;
        doc.inline_shape(kind, d, d);
    }
    return true;
}

// Scales the default font size to the unit of QDF_SV_FS: a size of 10 becomes 200.
double qdf_cmd_default_fs(const QDFDocument& doc) { return doc.default_font.size * 20.0; }

// Both size commands end here, so the stored size stays between 40 and 4000, which by the factor
// of 20 above means default sizes 2 to 200.
void qdf_cmd_fs_set(QDFDocument& doc, double fs)
{
    doc.text_flush();
    if (fs > 4000)
        fs = 4000;
    if (fs < 40)
        fs = 40;
    doc.state[QDF_SV_FS]->set_double(fs);
}

} // namespace

bool qdf_layout_b(QDFDocument& doc, QDFCommand& c) { return qdf_cmd_style_flag(doc, c, QDF_SV_B); }
bool qdf_layout_it(QDFDocument& doc, QDFCommand& c) { return qdf_cmd_style_flag(doc, c, QDF_SV_IT); }
bool qdf_layout_ul(QDFDocument& doc, QDFCommand& c) { return qdf_cmd_style_flag(doc, c, QDF_SV_UL); }
bool qdf_layout_strike(QDFDocument& doc, QDFCommand& c) { return qdf_cmd_style_flag(doc, c, QDF_SV_STRIKE); }
bool qdf_layout_hide(QDFDocument& doc, QDFCommand& c) { return qdf_cmd_style_flag(doc, c, QDF_SV_HIDE); }

bool qdf_layout_charset(QDFDocument& doc, QDFCommand& c) { return qdf_cmd_set_int(doc, QDF_SV_CHARSET, qdf_cmd_int(c, 0)); }

bool qdf_layout_colorb(QDFDocument& doc, QDFCommand& c)
{
    const Var* v = qdf_cmd_param(c, 0);
    // Without a parameter the colour is cleared to COLOR_NONE, whereas qdf_layout_colorf falls
    // back to colour 0.
    const uint32_t colour = v ? qdf_colour_of(*v) : COLOR_NONE;
    doc.text_flush();
    doc.state[QDF_SV_COLORB]->set_int(static_cast<int32_t>(colour));
    return true;
}

bool qdf_layout_colorf(QDFDocument& doc, QDFCommand& c)
{
    const Var* v = qdf_cmd_param(c, 0);
    const int32_t colour = static_cast<int32_t>(v ? qdf_colour_of(*v) : 0);
    // An unchanged colour causes no flush, so repeating the command does not split the pending
    // text.
    if (colour != doc.sv_int(QDF_SV_COLORF)) {
        doc.text_flush();
        doc.state[QDF_SV_COLORF]->set_int(colour);
    }
    return true;
}

bool qdf_layout_face(QDFDocument& doc, QDFCommand& c)
{
    const Var* v = qdf_cmd_param(c, 0);
    String face = v ? v->as_string() : String();
    int a = 0, b = face.length;
    while (a < b && (face.data[a] == ' ' || face.data[a] == '\t'))
        ++a;
    while (b > a && (face.data[b - 1] == ' ' || face.data[b - 1] == '\t'))
        --b;
    // The two scans meet when the name is empty or holds nothing but spaces and tabs; Arial then
    // stands in for it.
    if (a == b)
        face.set("Arial", 5);
    // As with the text colour, asking for the face already in use returns before the flush.
    const String current = doc.state[QDF_SV_FACE]->as_string();
    if (current.compare_case(face, false) == 0)
        return true;
    doc.text_flush();
    doc.state[QDF_SV_FACE]->set_string(face);
    return true;
}

// Zero or a missing parameter selects the default size. Other values are taken as they are and
// then limited, so 10 ends up as 40.
bool qdf_layout_fs(QDFDocument& doc, QDFCommand& c)
{
    const int64_t n = qdf_cmd_int(c, 0);
    qdf_cmd_fs_set(doc, n == 0 ? qdf_cmd_default_fs(doc) : static_cast<double>(n));
    return true;
}

// The percentage applies to the document's default size, not the current one, so repeated commands
// do not compound. With a default of 200, 150 gives 300. It is limited to 0 to 2000, and 0 means
// the plain default.
bool qdf_layout_fsr(QDFDocument& doc, QDFCommand& c)
{
    int64_t p = qdf_cmd_int(c, 0);
    if (p < 0)
        p = 0;
    if (p > 2000)
        p = 2000;
    const double base = qdf_cmd_default_fs(doc);
    qdf_cmd_fs_set(doc, p == 0 ? base : base * static_cast<double>(p) / 100.0);
    return true;
}

bool qdf_layout_adjx(QDFDocument& doc, QDFCommand& c)
{
    return qdf_cmd_set_int(doc, QDF_SV_CX, doc.sv_int(QDF_SV_CX) + qdf_cmd_int(c, 0));
}
bool qdf_layout_adjy(QDFDocument& doc, QDFCommand& c)
{
    return qdf_cmd_set_int(doc, QDF_SV_CY, doc.sv_int(QDF_SV_CY) + qdf_cmd_int(c, 0));
}
bool qdf_layout_adjxy(QDFDocument& doc, QDFCommand& c)
{
    qdf_cmd_set_int(doc, QDF_SV_CX, doc.sv_int(QDF_SV_CX) + qdf_cmd_int(c, 0));
    return qdf_cmd_set_int(doc, QDF_SV_CY, doc.sv_int(QDF_SV_CY) + qdf_cmd_int(c, 1));
}
bool qdf_layout_setx(QDFDocument& doc, QDFCommand& c) { return qdf_cmd_set_int(doc, QDF_SV_CX, qdf_cmd_int(c, 0)); }
bool qdf_layout_sety(QDFDocument& doc, QDFCommand& c) { return qdf_cmd_set_int(doc, QDF_SV_CY, qdf_cmd_int(c, 0)); }
bool qdf_layout_setxy(QDFDocument& doc, QDFCommand& c)
{
    qdf_cmd_set_int(doc, QDF_SV_CX, qdf_cmd_int(c, 0));
    return qdf_cmd_set_int(doc, QDF_SV_CY, qdf_cmd_int(c, 1));
}

bool qdf_layout_cr(QDFDocument& doc, QDFCommand&)
{
    doc.text_flush();
    doc.line_reset();
    return true;
}

// Moves down by one line height times the line spacing factor, rounded up, and leaves x alone: a
// height of 225 at factor 1.5 gives 337.5 and moves 338. The negated comparison also turns NaN
// into 1.0.
bool qdf_layout_ff(QDFDocument& doc, QDFCommand&)
{
    doc.text_flush();
    double factor = doc.state[QDF_SV_LS]->as_double();
    if (!(factor > 0))
        factor = 1.0;
    double advance = std::ceil(doc.font_height_current() * factor);
    doc.sv_set_int(QDF_SV_CY, doc.sv_int(QDF_SV_CY) + static_cast<int64_t>(advance));
    return true;
}

bool qdf_layout_lb(QDFDocument& doc, QDFCommand&)
{
    doc.line_end(false);
    return true;
}

bool qdf_layout_para(QDFDocument& doc, QDFCommand&)
{
    doc.paragraph_end();
    return true;
}

bool qdf_layout_pushxy(QDFDocument& doc, QDFCommand& c)
{
    // The pending text has to be placed before the position is read, or the saved point would not
    // be the one reached after it.
    doc.text_flush();
    QDFPosition p;
    p.x = static_cast<int32_t>(doc.sv_int(QDF_SV_CX));
    p.y = static_cast<int32_t>(doc.sv_int(QDF_SV_CY));
    doc.position_stack.add(p);
    // Without parameters the position is only saved; one parameter moves x, two move x and y.
    if (c.parameters.count >= 1)
        doc.sv_set_int(QDF_SV_CX, qdf_cmd_int(c, 0));
    if (c.parameters.count >= 2)
        doc.sv_set_int(QDF_SV_CY, qdf_cmd_int(c, 1));
    return true;
}

bool qdf_layout_popxy(QDFDocument& doc, QDFCommand&)
{
    const QDFPosition* top = doc.position_stack.last();
    if (!top) {
        doc.layout_error_format("The \"%s\" command was called more times than the \"%s\" command.", "popxy",
                                "pushxy");
        return true;
    }
    doc.text_flush();
    // The pointer aims into the stack, so both values are read before the entry is removed.
    doc.sv_set_int(QDF_SV_CX, top->x);
    doc.sv_set_int(QDF_SV_CY, top->y);
    doc.position_stack.remove_last();
    return true;
}

// Looks for the first stop to the right of x, starting at the index in QDF_SV_TABI, so that
// successive tabs do not reuse an earlier stop. The ten stored stops are tried first, then evenly
// spaced ones computed from the last.
bool qdf_layout_tab(QDFDocument& doc, QDFCommand&)
{
    doc.text_flush();
    const int64_t x = doc.sv_int(QDF_SV_CX);
    int64_t n = doc.sv_int(QDF_SV_TABI);
    if (n < 0)
        n = 0;
    const int64_t tabd = doc.sv_int(QDF_SV_TABD);
    const int64_t tab9 = doc.sv_int(QDF_SV_TAB0 + 9);
    int64_t found = -1;
    int64_t stop = 0;
    for (; n <= 9; ++n) {
        stop = doc.sv_int(QDF_SV_TAB0 + static_cast<int>(n));
        if (stop > x) {
            found = n;
            break;
        }
    }
    if (found < 0 && tabd > 0) {
        // Stops beyond the tenth are tab9 + (n - 9) x tabd.
        int64_t k = x >= tab9 ? (x - tab9) / tabd + 1 : 1;
        // After the loop n is at least 10. With tab9 7200, tabd 720 and x 8000, k is 800 / 720 + 1
        // = 2, giving stop 11 at 8640. If QDF_SV_TABI already stood at 13, k would be raised to 4
        // so that the search does not fall back.
        if (9 + k < n)
            k = n - 9;
        found = 9 + k;
        stop = tab9 + k * tabd;
    }
    // Without a positive tabd there is nothing past the stored stops, and the tab leaves the
    // position as it is.
    if (found < 0)
        return true;
    if (!doc.gated() && doc.current_page)
        doc.current_page->tab_add();
    doc.sv_set_int(QDF_SV_CX, stop);
    doc.sv_set_int(QDF_SV_TABI, found + 1);
    return true;
}

bool qdf_layout_ih(QDFDocument& doc, QDFCommand& c) { return qdf_cmd_set_int(doc, QDF_SV_IH, qdf_cmd_int(c, 0)); }
// A bare command restores the document's default indent, while an explicit 0 sets the indent to
// zero. The right indent works the same way.
bool qdf_layout_il(QDFDocument& doc, QDFCommand& c)
{
    return qdf_cmd_set_int(doc, QDF_SV_IL, c.parameters.count ? qdf_cmd_int(c, 0) : doc.default_indent_left);
}
bool qdf_layout_ir(QDFDocument& doc, QDFCommand& c)
{
    return qdf_cmd_set_int(doc, QDF_SV_IR, c.parameters.count ? qdf_cmd_int(c, 0) : doc.default_indent_right);
}
bool qdf_layout_j(QDFDocument& doc, QDFCommand& c) { return qdf_cmd_set_int(doc, QDF_SV_J, qdf_cmd_int(c, 0)); }
bool qdf_layout_aligny(QDFDocument& doc, QDFCommand& c)
{
    return qdf_cmd_set_int(doc, QDF_SV_ALIGNY, qdf_cmd_int(c, 0));
}

bool qdf_layout_ls(QDFDocument& doc, QDFCommand& c)
{
    const Var* v = qdf_cmd_param(c, 0);
    double factor = v ? v->as_double() : 0;
    // Missing, zero, negative and NaN factors all become single spacing.
    if (!(factor > 0))
        factor = 1.0;
    doc.text_flush();
    doc.state[QDF_SV_LS]->set_double(factor);
    return true;
}

bool qdf_layout_get(QDFDocument& doc, QDFCommand& c)
{
    const Var* v = qdf_cmd_param(c, 0);
    if (!v)
        return false;
    // There is no flush here, so the value joins the text around it and is laid out with it.
    doc.text_append(*v);
    return true;
}

bool qdf_layout_flush(QDFDocument& doc, QDFCommand&)
{
    doc.text_flush();
    return true;
}

bool qdf_layout_offset(QDFDocument& doc, QDFCommand& c)
{
    // Text already pending must be laid out before the offset changes, since it came from an
    // earlier place in the source.
    doc.text_flush();
    doc.pending_source_offset = static_cast<int32_t>(qdf_cmd_int(c, 0));
    return true;
}

// No flush is needed: qdf_layout_link reads this colour when a link opens, so a link already open
// keeps the colour it started with.
bool qdf_layout_linkcolor(QDFDocument& doc, QDFCommand& c)
{
    const Var* v = qdf_cmd_param(c, 0);
    doc.state[QDF_SV_LINKCOLOR]->set_int(static_cast<int32_t>(v ? qdf_colour_of(*v) : 0x008000));
    return true;
}

bool qdf_layout_cellb(QDFDocument& doc, QDFCommand& c)
{
    const Var* v = qdf_cmd_param(c, 0);
    doc.state[QDF_SV_CELLB]->set_int(static_cast<int32_t>(v ? qdf_colour_of(*v) : COLOR_NONE));
    return true;
}

bool qdf_layout_keep(QDFDocument& doc, QDFCommand& c)
{
    // The flush puts the pending text on the page ahead of the mark, keeping the artifacts in
    // source order.
    doc.text_flush();
    if (!doc.gated() && doc.current_page)
        doc.current_page->mark_add(qdf_cmd_flag(c, 0));
    return true;
}

bool qdf_layout_pen(QDFDocument& doc, QDFCommand& c)
{
    const Var* colour = qdf_cmd_param(c, 1);
    const uint32_t value = colour ? qdf_colour_of(*colour) : 0;
    // The page takes the parameters in reverse: the third comes first and the first comes last.
    // Missing ones count as 0.
    if (!doc.gated() && doc.current_page)
        doc.current_page->pen_add(qdf_cmd_clamp(qdf_cmd_int(c, 2)), value, qdf_cmd_clamp(qdf_cmd_int(c, 0)));
    return true;
}

bool qdf_layout_brush(QDFDocument& doc, QDFCommand& c)
{
    if (doc.gated() || !doc.current_page)
        return true;
    // Without parameters the page goes back to its base brush.
    if (c.parameters.count == 0) {
        doc.current_page->brush_add(doc.current_page->base_brush.kind, doc.current_page->base_brush.colour);
        return true;
    }
    const int64_t kind = qdf_cmd_int(c, 0);
    if (kind == 2) {
        String dib = c.parameters.count > 1 ? qdf_cmd_param(c, 1)->as_string() : String();
        base64_decode(dib);
        // A pattern that is not a drawable packed DIB is not used.
        if (packed_dib_check(dib))
            doc.current_page->brush_pattern_add(dib);
        return true;
    }
    const Var* colour = qdf_cmd_param(c, 1);
    doc.current_page->brush_add(qdf_cmd_clamp(kind), colour ? qdf_colour_of(*colour) : 0);
    return true;
}

bool qdf_layout_block(QDFDocument& doc, QDFCommand& c) { return qdf_cmd_shape(doc, c, ARTIFACT_RECT); }
bool qdf_layout_rect(QDFDocument& doc, QDFCommand& c) { return qdf_cmd_shape(doc, c, ARTIFACT_RECT_OUTLINE); }
bool qdf_layout_line(QDFDocument& doc, QDFCommand& c) { return qdf_cmd_shape(doc, c, ARTIFACT_LINE); }
bool qdf_layout_ellipse(QDFDocument& doc, QDFCommand& c) { return qdf_cmd_shape(doc, c, ARTIFACT_ELLIPSE_OUTLINE); }
bool qdf_layout_oval(QDFDocument& doc, QDFCommand& c) { return qdf_cmd_shape(doc, c, ARTIFACT_ELLIPSE); }
bool qdf_layout_circle(QDFDocument& doc, QDFCommand& c) { return qdf_cmd_round(doc, c, ARTIFACT_ELLIPSE_OUTLINE); }
bool qdf_layout_disk(QDFDocument& doc, QDFCommand& c) { return qdf_cmd_round(doc, c, ARTIFACT_ELLIPSE); }

// Takes width, height, kind and data. Kind 0 is a plain packed DIB, 1 is base64, 2 is compressed,
// 3 is compressed and then base64, and 6 is an image that image_load_memory decodes. Other kinds,
// and data that fails a check, draw nothing but still return true.
bool qdf_layout_bitmap(QDFDocument& doc, QDFCommand& c)
{
    if (c.parameters.count < 4)
        return false;
    if (doc.gated() || !doc.current_page)
        return true;
    const int64_t kind = qdf_cmd_int(c, 2);
    String data = qdf_cmd_param(c, 3)->as_string();
    // For kind 3 the base64 layer is the outer one, so it has to come off before inflating.
    if (kind == 1 || kind == 3)
        base64_decode(data);
    if ((kind == 2 || kind == 3) && !inflate_string(data, QDF_INFLATE_MAX))
        return true;
    if (kind == 6) {
        DIB dib;
        if (!image_load_memory(data, dib) || dib.is_empty())
            return true;
        data = dib.data;
    } else if (kind < 0 || kind > 3) {
        return true;
    }
    PackedDibInfo info;
    // The check fills in the width and height that the scaling below divides by. Their product is
    // formed in 64 bits so that it cannot wrap before it is compared with the limit.
    if (!packed_dib_check(data, &info) || int64_t(info.width) * info.height > dib_pixel_limit())
        return true;
    int64_t w = qdf_cmd_int(c, 0);
    int64_t h = qdf_cmd_int(c, 1);
    // Two negative sizes mean natural size at 7.8 units a pixel: 100 by 50 pixels gives 780 by
    // 390. A single negative size follows from the other by proportion: a 200 by 100 picture with
    // height 500 gets width 1000.
    if (w < 0 && h < 0) {
        w = static_cast<int64_t>(info.width * 7.8);
        h = static_cast<int64_t>(info.height * 7.8);
    } else if (w < 0) {
        w = int64_t(info.width) * h / info.height;
    } else if (h < 0) {
        h = int64_t(info.height) * w / info.width;
    }
    if (w < 0 || h <= 0)
        return true;
    // The position is read after these two calls, so that the earlier text is placed and the line
    // is begun before the picture gets its place.
    doc.text_flush();
    doc.line_start();
    const int64_t x = doc.sv_int(QDF_SV_CX), y = doc.sv_int(QDF_SV_CY);
    // Right and bottom edges are inclusive: a picture 780 wide at x 100 covers 100 to 879, and the
    // next item starts at 880.
    doc.current_page->bitmap_add(qdf_cmd_rect(x, y, x + w - 1, y + h - 1), data);
    doc.sv_set_int(QDF_SV_CX, x + w);
    // The picture counts as one character. qdf_ctl_paragraph_close relies on the paragraph counter
    // to see that a paragraph with just a picture is not empty.
    for (int k : {QDF_SV_DOCCHAR, QDF_SV_TOPICCHAR, QDF_SV_PARACHAR, QDF_SV_LINECHAR})
        doc.sv_set_int(k, doc.sv_int(k) + 1);
    return true;
}

bool qdf_layout_fontsel(QDFDocument& doc, QDFCommand& c)
{
    const QDFParameter* target = c.parameters.get(0);
    if (!target || target->symbol.length == 0 || c.parameters.count < 2)
        return true;
    // The first face that is installed; the last parameter when none is.
    String chosen = qdf_cmd_param(c, c.parameters.count - 1)->as_string();
    // The last face is not tested because it is the fallback: with a variable and three faces, i
    // runs over 1 and 2.
    for (int i = 1; i < c.parameters.count - 1; ++i) {
        const String face = qdf_cmd_param(c, i)->as_string();
        if (face.length > 0 && face.data && font_face_exists(face.data)) {
            chosen = face;
            break;
        }
    }
    Var v(chosen);
    // The choice is stored in the named variable; the current font does not change.
    doc.variables.set(target->symbol, v);
    return true;
}

} // namespace kx
