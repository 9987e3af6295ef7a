// Tables: the commands up to the matching \tend are collected into cells,
// the columns are given widths from their specifications, and each cell is
// laid out as a small page of its own at its row's top.

#include "core/values/kx_name_value_list.h"
#include "qdf/qdf_layout_handlers.h"

#include <vector>

namespace kx {

namespace {

// Turns one table of a compiled topic into laid-out cells. qdf_layout_table reads the properties
// and column defaults, walks the command stream once to split it into header, body and footer
// cells, and then settles the widths and draws from top to bottom. Width texts pass through
// qdf_width_spec_parse into a QDFWidthSpec, which qdf_table_resolve turns into a width and its
// limits. QDFTableLayout runs a cell's commands through the document itself, so it borrows the
// document's indents and layout width and puts them back afterwards.
constexpr int QDF_TABLE_COLUMNS_MAX = 1024;

int32_t qdf_table_clamp(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

// Reads a decimal number at p; false when there is none.
bool qdf_table_number(const String& s, int& p, int64_t& out)
{
    const int start = p;
    int64_t v = 0;
    while (p < s.length && s.data[p] >= '0' && s.data[p] <= '9') {
        // Digits past this bound are consumed but not counted. The value stays below
        // 1000000000000, so the product cannot overflow, and qdf_table_clamp saturates it later.
        if (v < 100000000000LL)
            v = v * 10 + (s.data[p] - '0');
        ++p;
    }
    out = v;
    return p > start;
}

void qdf_table_blanks(const String& s, int& p)
{
    while (p < s.length && (s.data[p] == ' ' || s.data[p] == '\t'))
        ++p;
}

int32_t qdf_table_percent(int64_t v) { return static_cast<int32_t>(v < 0 ? 0 : v > 100 ? 100 : v); }

// Skips one command record; false on bad bytes.
bool qdf_table_skip(MemoryStream& in, uint8_t& id)
{
    uint8_t head[2];
    if (!in.read(head, 2))
        return false;
    id = head[0];
    for (int i = 0; i < head[1]; ++i) {
        uint8_t first = 0;
        if (!in.peek_u8_to(first))
            return false;
        // A parameter that begins with 0xFF gives its length in the next byte and is stepped over
        // unread. Other parameters are serialized values, which must be read to find where they
        // end.
        if (first == 0xFF) {
            uint8_t mark[2];
            if (!in.read(mark, 2))
                return false;
            in.position += mark[1];
            if (in.position > in.data.length)
                return false;
            continue;
        }
        Var v;
        if (!v.read(in, static_cast<int>(in.data.length - in.position)))
            return false;
    }
    return true;
}

struct QDFWidthResult {
    int32_t width = 0;
    int32_t lowest = 0;
    int32_t highest = 0;
};

// Takes the percentage share of the available width, then applies the absolute limits and after
// them the character limits, so a later limit wins over an earlier one. With 10000 available, 50
// percent gives 5000; a minimum of 6000 raises it to 6000, and a maximum of 40 characters at 76
// each lowers it to 3040.
QDFWidthResult qdf_table_resolve(QDFWidthSpec& spec, int64_t available, double character)
{
    if (spec.current_percentage < spec.minimum_percentage)
        spec.current_percentage = spec.minimum_percentage;
    if (spec.current_percentage > spec.maximum_percentage)
        spec.current_percentage = spec.maximum_percentage;
    int64_t w = available * spec.current_percentage / 100;
    if (w < spec.minimum)
        w = spec.minimum;
    if (w > spec.maximum)
        w = spec.maximum;
    if (spec.minimum_characters > 0 && w < static_cast<int64_t>(spec.minimum_characters * character))
        w = static_cast<int64_t>(spec.minimum_characters * character);
    if (spec.maximum_characters > 0 && w > static_cast<int64_t>(spec.maximum_characters * character))
        w = static_cast<int64_t>(spec.maximum_characters * character);
    // The lowest and highest widths rest on the percentage bounds, not on the current percentage,
    // and each takes only the limits of its own side.
    int64_t low = available * spec.minimum_percentage / 100;
    if (low < spec.minimum)
        low = spec.minimum;
    if (spec.minimum_characters > 0 && low < static_cast<int64_t>(spec.minimum_characters * character))
        low = static_cast<int64_t>(spec.minimum_characters * character);
    int64_t high = available * spec.maximum_percentage / 100;
    if (high > spec.maximum)
        high = spec.maximum;
    if (spec.maximum_characters > 0 && high > static_cast<int64_t>(spec.maximum_characters * character))
        high = static_cast<int64_t>(spec.maximum_characters * character);
    QDFWidthResult r;
    r.width = qdf_table_clamp(w);
    r.lowest = qdf_table_clamp(low);
    r.highest = qdf_table_clamp(high);
    return r;
}

class QDFTableLayout {
public:
    QDFTableLayout(QDFDocument& doc, QDFTable& table) : doc_(doc), t_(table) {}

    int32_t cell(const MemoryStream* defaults, const MemoryStream* content, int32_t x, int32_t y, int32_t width,
                 bool last, int32_t& placeholder);
    // Edges are inclusive, so a line one unit high has y1 equal to y2. An inverted rectangle, a
    // gated document or a missing page adds nothing.
    void fill(int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint32_t colour)
    {
        if (x2 < x1 || y2 < y1 || doc_.gated() || !doc_.current_page)
            return;
        doc_.current_page->colour_fill_add(
            Rect(qdf_table_clamp(x1), qdf_table_clamp(y1), qdf_table_clamp(x2), qdf_table_clamp(y2)), colour);
    }

private:
    QDFDocument& doc_;
    QDFTable& t_;
};

// Runs the column's defaults and then the cell's own commands in the same document state. Returns
// the height with spacing and padding, never negative. The placeholder receives the index of the
// background artifact, or -1 when there is no background to stretch.
int32_t QDFTableLayout::cell(const MemoryStream* defaults, const MemoryStream* content, int32_t x, int32_t y,
                             int32_t width, bool last, int32_t& placeholder)
{
    QDFDocument& d = doc_;
    // These six values are put back at the end. CY is not among them: each cell sets it from its
    // own y, and the caller sets it below the table.
    const int64_t saved_ih = d.sv_int(QDF_SV_IH), saved_il = d.sv_int(QDF_SV_IL), saved_ir = d.sv_int(QDF_SV_IR);
    const int32_t saved_list = d.list_indent, saved_width = d.layout_width, saved_extra = d.extra_right_indent;
    d.sv_set_int(QDF_SV_IH, 0);
    d.sv_set_int(QDF_SV_IL, 0);
    d.sv_set_int(QDF_SV_IR, 0);
    // The list indent carries the cell's left edge while the three indents are zero, so an indent
    // set inside the cell counts from that edge.
    d.list_indent = qdf_table_clamp(int64_t(x) + t_.spacing.x1 + t_.padding.x1);
    d.extra_right_indent = 0;
    d.line_reset();
    d.sv_set_int(QDF_SV_PARALINE, 0);
    d.sv_set_int(QDF_SV_PARACHAR, 0);
    // The divider lies inside the width of each column but the last. A width of 2000 with a
    // divider of 20, paddings of 50 and spacings of 10 on both sides leaves 2000 - 20 - 100 - 20 =
    // 1860.
    const int64_t inner = int64_t(width) - (last ? 0 : t_.divider_x) - t_.padding.x1 - t_.padding.x2 -
                          t_.spacing.x1 - t_.spacing.x2;
    // The right limit lies at the cell's inner right edge.
    d.layout_width = qdf_table_clamp(d.list_indent + (inner > 1 ? inner : 1));
    d.sv_set_int(QDF_SV_CY, int64_t(y) + t_.spacing.y1 + t_.padding.y1);
    placeholder = -1;
    // The background's artifact is added before the content so that it precedes it in the page's
    // list; its colour and height are known only after the cell has run.
    if (d.current_page && !d.gated()) {
        d.current_page->add(0);
        placeholder = d.current_page->count - 1;
    }
    if (defaults && defaults->data.length > 0) {
        MemoryStream run;
        run.data = defaults->data;
        d.run_stream(run);
    }
    if (content && content->data.length > 0) {
        MemoryStream run;
        run.data = content->data;
        d.run_stream(run);
    }
    // Pending text must reach the line before LINECHAR is tested, and an unfinished last line must
    // be ended before CY gives the full height.
    d.text_flush();
    if (d.sv_int(QDF_SV_LINECHAR) > 0)
        d.line_end(false);
    const int64_t height = d.sv_int(QDF_SV_CY) - y + t_.padding.y2 + t_.spacing.y2;
    if (placeholder >= 0 && d.current_page) {
        // CELLB is read after the content has run, so a value set by the defaults or by the cell
        // itself counts.
        const int64_t colour = d.sv_int(QDF_SV_CELLB);
        Artifact* a = d.current_page->at(placeholder);
        if (colour >= 0 && (colour & 0xFF000000) == 0) {
            a->kind = ARTIFACT_COLOUR_FILL;
            a->value = static_cast<int32_t>(colour);
            a->rect = Rect(x, y, qdf_table_clamp(int64_t(x) + width - 1 - (last ? 0 : t_.divider_x)),
                           qdf_table_clamp(y + (height > 0 ? height : 1) - 1));
        } else {
            placeholder = -1;
        }
        if (!d.gated()) {
            if (last)
                d.current_page->line_break_add();
            else
                d.current_page->tab_add();
        }
    }
    d.sv_set_int(QDF_SV_IH, saved_ih);
    d.sv_set_int(QDF_SV_IL, saved_il);
    d.sv_set_int(QDF_SV_IR, saved_ir);
    d.list_indent = saved_list;
    d.layout_width = saved_width;
    d.extra_right_indent = saved_extra;
    return qdf_table_clamp(height > 0 ? height : 0);
}

} // namespace

// Items are separated by semicolons, and each sets only the limits it names. A plain 3000 fixes
// both limits, 2000- sets a minimum, -5000 a maximum, 20-50% both percentages and 30c both
// character limits. Reading stops at the first text that does not fit; what was set before stays
// set and still counts as success.
bool qdf_width_spec_parse(const String& text, QDFWidthSpec& spec)
{
    int p = 0;
    bool any = false;
    for (;;) {
        qdf_table_blanks(text, p);
        bool negative = false;
        if (p < text.length && text.data[p] == '-') {
            negative = true;
            ++p;
        }
        int64_t n = 0;
        if (!qdf_table_number(text, p, n))
            break;
        any = true;
        qdf_table_blanks(text, p);
        if (negative) {
            spec.maximum = qdf_table_clamp(n);
        } else if (p < text.length && text.data[p] == '-') {
            ++p;
            qdf_table_blanks(text, p);
            int64_t m = 0;
            const bool has_m = qdf_table_number(text, p, m);
            qdf_table_blanks(text, p);
            const char unit = p < text.length ? text.data[p] : 0;
            if (unit == '%') {
                ++p;
                spec.minimum_percentage = qdf_table_percent(n);
                if (has_m)
                    spec.maximum_percentage = qdf_table_percent(m);
            } else if (unit == 'c') {
                ++p;
                spec.minimum_characters = qdf_table_clamp(n);
                if (has_m)
                    spec.maximum_characters = qdf_table_clamp(m);
            } else {
                spec.minimum = qdf_table_clamp(n);
                if (has_m)
                    spec.maximum = qdf_table_clamp(m);
            }
        } else if (p < text.length && text.data[p] == '%') {
            ++p;
            spec.minimum_percentage = spec.maximum_percentage = qdf_table_percent(n);
        } else if (p < text.length && text.data[p] == 'c') {
            ++p;
            spec.minimum_characters = spec.maximum_characters = qdf_table_clamp(n);
        } else {
            spec.minimum = spec.maximum = qdf_table_clamp(n);
        }
        qdf_table_blanks(text, p);
        if (p < text.length && text.data[p] == ';') {
            ++p;
            continue;
        }
        break;
    }
    return any;
}

void qdf_table_width(QDFTable& t, const Var& v) { qdf_width_spec_parse(v.as_string(), t.width); }

void qdf_table_widths(QDFTable& t, const Var& v)
{
    const String text = v.as_string();
    int start = 0;
    int column = 0;
    // The index runs one past the text so that the end closes the last item as a comma would. An
    // empty item still takes its column: 1000,,30% sets limits for the first and third columns
    // only.
    for (int i = 0; i <= text.length && column < QDF_TABLE_COLUMNS_MAX; ++i) {
        if (i < text.length && text.data[i] != ',')
            continue;
        String item;
        item.set(text.data + start, i - start);
        while (t.columns.count <= column)
            t.columns.add_new();
        qdf_width_spec_parse(item, t.columns.at(column)->width_spec);
        ++column;
        start = i + 1;
    }
}

// A bad specification, a zero width or a missing end still returns true, so the topic goes on
// behind the commands taken here. Only nesting that is too deep stops it.
bool qdf_layout_table(QDFDocument& doc, QDFCommand& c)
{
    MemoryStream* in = doc.layout_stream;
    if (!in)
        return true;
    if (doc.layout_depth >= QDF_LAYOUT_DEPTH_MAX) {
        doc.layout_error_format("Layout nested too deeply (more than %d levels).", QDF_LAYOUT_DEPTH_MAX);
        return false;
    }
    QDFTable t;
    bool draw = true;
    const String properties = c.parameters.count ? c.parameters.at(0)->value.as_string() : String();
    if (properties.length > 0) {
        NameValueList values;
        values.table.init(52);
        MemoryStream text;
        text.data = properties;
        const int code = values.parse(text);
        if (code != NAME_VALUE_OK) {
            String marked = properties;
            String marker;
            marker.format(" <-- %s --> ", name_value_error_text(code));
            int at = static_cast<int>(text.position);
            if (at < 0 || at > marked.length)
                at = marked.length;
            marked.replace(at, 0, marker.data, marker.length);
            doc.layout_error_format("Illegal table specification \"%s\"", marked.data ? marked.data : "");
            // Drawing is given up, but the collection below still runs and takes the table's
            // commands out of the stream, so they are not laid out as plain text.
            draw = false;
        } else {
            const HashTable<const QDFTableProperty*, String>& names = qdf_table_property_names();
            for (auto* b = values.table.first_bucket(); b; b = b->next)
                if (const QDFTableProperty* const* row = names.find_value(b->key))
                    (*row)->set(t, b->value);
        }
    }
    // Parameter i belongs to column i - 1, since the first one holds the properties. It is
    // compiled once and run at the start of each cell of that column.
    for (int i = 1; i < c.parameters.count && i <= QDF_TABLE_COLUMNS_MAX; ++i) {
        while (t.columns.count < i)
            t.columns.add_new();
        MemoryStream source;
        source.data = c.parameters.at(i)->value.as_string();
        doc.compile_into(source, t.columns.at(i - 1)->default_content);
    }
    if (doc.pending_text.length > 0 || doc.sv_int(QDF_SV_LINECHAR) > 0)
        doc.line_end(false);
    doc.text_flush();

    // Collect up to the matching tend.
    std::vector<QDFRow> rows(1);
    // Counts tables nested in this one. Their delimiters stay inside the cell's content, and
    // running the cell meets the inner table command again.
    int depth = 0;
    int64_t start = in->position;
    uint8_t last_kind = 0;
    int header_column = 0, footer_column = 0;
    bool ended = false;
    while (in->position < in->data.length) {
        const int64_t at = in->position;
        uint8_t id = 0;
        if (!qdf_table_skip(*in, id))
            break;
        if (id == 36) {
            ++depth;
            continue;
        }
        if (id == 39 && depth > 0) {
            --depth;
            continue;
        }
        if (depth > 0 || (id != 37 && id != 38 && id != 77 && id != 78 && id != 39))
            continue;
        MemoryStream content;
        content.data.set(in->data.data + start, static_cast<int>(at - start));
        if (id != last_kind) {
            if (id == 77)
                header_column = 0;
            if (id == 78)
                footer_column = 0;
        }
        // Id 37 ends a body cell, 38 a row, 77 a header cell, 78 a footer cell and 39 the table.
        // Only cell ends keep the collected content; what stands directly before a row end or the
        // table end is dropped.
        if (id == 37) {
            QDFRow& row = rows.back();
            if (row.cells.count < QDF_TABLE_COLUMNS_MAX)
                row.cells.add_new()->content = content;
        } else if (id == 38) {
            rows.emplace_back();
        } else if (id == 77 || id == 78) {
            int& column = id == 77 ? header_column : footer_column;
            if (column < QDF_TABLE_COLUMNS_MAX) {
                while (t.columns.count <= column)
                    t.columns.add_new();
                (id == 77 ? t.columns.at(column)->header_cell : t.columns.at(column)->footer_cell) = content;
                (id == 77 ? t.has_header : t.has_footer) = 1;
                ++column;
            }
        } else if (id == 39) {
            ended = true;
            break;
        }
        last_kind = id;
        start = in->position;
    }
    if (!ended || !draw)
        return true;

    // A negative nc asks for as many columns as the widest row, header or footer has. Otherwise it
    // fixes the count, and cells beyond it are not drawn.
    int64_t columns = t.nc;
    if (columns < 0) {
        columns = header_column > footer_column ? header_column : footer_column;
        for (const QDFRow& r : rows)
            if (r.cells.count > columns)
                columns = r.cells.count;
    }
    if (columns > QDF_TABLE_COLUMNS_MAX)
        columns = QDF_TABLE_COLUMNS_MAX;
    if (columns <= 0) {
        doc.layout_error("Table cannot have 0 columns.");
        return true;
    }
    const int n = static_cast<int>(columns);
    while (t.columns.count < n)
        t.columns.add_new();

    // Widths.
    const int64_t available = int64_t(doc.right_limit()) - doc.sv_int(QDF_SV_IL) - doc.list_indent - t.margin.x1 -
                              t.margin.x2 - t.border.x1 - t.border.x2;
    // NaN is the one value unequal to itself; as 0 it stays out of the integer conversions in
    // qdf_table_resolve.
    double fs = doc.state[QDF_SV_FS]->as_double();
    if (!(fs == fs))
        fs = 0;
    const double character = fs * 0.38;
    const int64_t total = qdf_table_resolve(t.width, available, character).width;
    if (total <= 0)
        return true;
    std::vector<int64_t> width(n), lowest(n), highest(n);
    bool shrinkable = false, growable = false;
    for (int i = 0; i < n; ++i) {
        QDFColumn* col = t.columns.at(i);
        // Differences of the rounded running shares add up to exactly 100: three columns get 33,
        // 33 and 34.
        col->width_spec.current_percentage = static_cast<int32_t>(100 * (i + 1) / n - 100 * i / n);
        const QDFWidthResult r = qdf_table_resolve(col->width_spec, available, character);
        width[i] = r.width;
        lowest[i] = r.lowest;
        highest[i] = r.highest;
        shrinkable |= width[i] > lowest[i];
        growable |= width[i] < highest[i];
    }
    // Shares the difference between the table's width and the columns' sum among the columns that
    // still have room. With 1000 wanted and three columns of 300, the missing 100 splits into 33
    // each and 1 left over, giving 334, 333 and 333. A column that reaches its limit leaves a
    // remainder for the next pass.
    for (int pass = 0; pass < 10; ++pass) {
        int64_t sum = 0;
        for (int i = 0; i < n; ++i)
            sum += width[i];
        const int64_t d = total - sum;
        if (d == 0 || (d > 0 && !growable) || (d < 0 && !shrinkable))
            break;
        int64_t open = 0;
        for (int i = 0; i < n; ++i)
            open += d > 0 ? width[i] < highest[i] : width[i] > lowest[i];
        if (open == 0)
            break;
        const int64_t magnitude = d > 0 ? d : -d;
        const int64_t q = magnitude / open;
        int64_t extra = magnitude % open;
        for (int i = 0; i < n; ++i) {
            const int64_t room = d > 0 ? highest[i] - width[i] : width[i] - lowest[i];
            if (room <= 0)
                continue;
            int64_t step = q;
            if (extra > 0) {
                ++step;
                --extra;
            }
            if (step > room)
                step = room;
            width[i] += d > 0 ? step : -step;
        }
    }
    for (int i = 0; i < n; ++i)
        t.columns.at(i)->width = qdf_table_clamp(width[i]);

    // Geometry.
    const int64_t left = int64_t(doc.sv_int(QDF_SV_IL)) + doc.list_indent + t.margin.x1;
    const int64_t top = doc.sv_int(QDF_SV_CY) + t.margin.y1;
    // The columns' limits can keep their sum off the wanted width, so the frame is built on the
    // actual sum.
    int64_t inner_width = 0;
    for (int i = 0; i < n; ++i)
        inner_width += width[i];
    const int64_t right = left + t.border.x1 + inner_width + t.border.x2 - 1;
    QDFTableLayout layout(doc, t);
    if (t.border.y1 > 0)
        layout.fill(left, top, right, top + t.border.y1 - 1, t.border_colour[1]);
    int64_t y = top + (t.border.y1 > 0 ? t.border.y1 : 0);
    const int64_t body_top = y;
    // Draws one row at y and moves y below it. Kind 1 takes the header cells, 2 the footer cells
    // and 0 the given row; a row shorter than the table still runs the defaults of the columns it
    // lacks.
    auto row_run = [&](int kind, const QDFRow* row) {
        int64_t x = left + t.border.x1;
        int64_t tallest = 0;
        std::vector<int32_t> backgrounds;
        for (int i = 0; i < n; ++i) {
            QDFColumn* col = t.columns.at(i);
            const MemoryStream* content = kind == 1   ? &col->header_cell
                                          : kind == 2 ? &col->footer_cell
                                          : row && i < row->cells.count ? &row->cells.at(i)->content
                                                                        : nullptr;
            int32_t placeholder = -1;
            const int32_t h = layout.cell(&col->default_content, content, qdf_table_clamp(x),
                                          qdf_table_clamp(y), col->width, i == n - 1, placeholder);
            if (placeholder >= 0)
                backgrounds.push_back(placeholder);
            if (h > tallest)
                tallest = h;
            x += col->width;
        }
        // The tallest cell is known only now, so the row's backgrounds are stretched to a common
        // bottom.
        for (int32_t k : backgrounds)
            doc.current_page->at(k)->rect.bottom = qdf_table_clamp(y + tallest - 1);
        y += tallest;
    };
    // These point into rows, which must not grow from here on. Rows without cells are left out,
    // such as the one opened by a row end directly before the table end.
    std::vector<const QDFRow*> body;
    for (const QDFRow& r : rows)
        if (r.cells.count > 0)
            body.push_back(&r);
    const int bands = (t.has_header ? 1 : 0) + static_cast<int>(body.size()) + (t.has_footer ? 1 : 0);
    int band = 0;
    auto divider = [&]() {
        // Counting first leaves the last band without a divider: a header and two rows make three
        // bands and two dividers.
        if (++band < bands && t.divider_y > 0) {
            layout.fill(left + t.border.x1, y, right - t.border.x2, y + t.divider_y - 1, t.border_colour[1]);
            y += t.divider_y;
        }
    };
    if (t.has_header) {
        row_run(1, nullptr);
        divider();
    }
    for (const QDFRow* r : body) {
        row_run(0, r);
        divider();
    }
    if (t.has_footer) {
        row_run(2, nullptr);
        divider();
    }
    const int64_t body_bottom = y - 1;
    // Each vertical divider fills the last divider_x units of its column, the strip that cell()
    // kept free, from the first band to the last.
    if (t.divider_x > 0) {
        int64_t x = left + t.border.x1;
        for (int i = 0; i + 1 < n; ++i) {
            x += width[i];
            layout.fill(x - t.divider_x, body_top, x - 1, body_bottom, t.border_colour[0]);
        }
    }
    if (t.border.x1 > 0)
        layout.fill(left, top, left + t.border.x1 - 1, body_bottom, t.border_colour[0]);
    if (t.border.x2 > 0)
        layout.fill(right - t.border.x2 + 1, top, right, body_bottom, t.border_colour[2]);
    if (t.border.y2 > 0) {
        layout.fill(left, y, right, y + t.border.y2 - 1, t.border_colour[3]);
        y += t.border.y2;
    }
    doc.line_reset();
    doc.sv_set_int(QDF_SV_CY, y + t.margin.y2);
    doc.sv_set_int(QDF_SV_CX, 0);
    return true;
}

} // namespace kx
