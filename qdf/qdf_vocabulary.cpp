// The QDF vocabulary: the command rows the tokenizer checks against and the
// layout dispatches through, and the property rows of topic, list and
// table. The name tables are made once per process.

#include "core/values/kx_color.h"
#include "qdf/qdf_document.h"
#include "qdf/qdf_layout_handlers.h"

#include <cstring>
#include <mutex>

namespace kx {

namespace {

// Ids are the row's place (1 to 87). A row without a layout handler is
// skipped during layout (compile-time commands, and the separators the
// table layout reads).
QDFCommandInfo qdf_command_rows[] = {
    {"b", 1, qdf_layout_b, "b"},
    {"it", 2, qdf_layout_it, "b"},
    {"ul", 3, qdf_layout_ul, "b"},
    {"charset", 4, qdf_layout_charset, "n"},
    {"colorb", 5, qdf_layout_colorb, "s"},
    {"colorf", 6, qdf_layout_colorf, "s"},
    {"face", 7, qdf_layout_face, "s"},
    {"fs", 8, qdf_layout_fs, "n"},
    {"fsp", 9, qdf_layout_fs, "n"},
    {"fsr", 10, qdf_layout_fsr, "n"},
    {"strike", 11, qdf_layout_strike, "b"},
    {"hide", 12, qdf_layout_hide, "b"},
    {"adjx", 13, qdf_layout_adjx, "rn"},
    {"adjxy", 14, qdf_layout_adjxy, "rnrn"},
    {"adjy", 15, qdf_layout_adjy, "rn"},
    {"cr", 16, qdf_layout_cr, ""},
    {"ff", 17, qdf_layout_ff, ""},
    {"lb", 18, qdf_layout_lb, ""},
    {"popxy", 19, qdf_layout_popxy, ""},
    {"pushxy", 20, qdf_layout_pushxy, "nn"},
    {"setx", 21, qdf_layout_setx, "rn"},
    {"setxy", 22, qdf_layout_setxy, "rnrn"},
    {"sety", 23, qdf_layout_sety, "rn"},
    {"tab", 24, qdf_layout_tab, ""},
    {"ih", 25, qdf_layout_ih, "n"},
    {"il", 26, qdf_layout_il, "n"},
    {"ir", 27, qdf_layout_ir, "n"},
    {"j", 28, qdf_layout_j, "n"},
    {"ls", 29, qdf_layout_ls, "n"},
    {"para", 30, qdf_layout_para, ""},
    {"index", 31, qdf_layout_index, "rs"},
    {"link", 32, qdf_layout_link, "s"},
    {"topic", 33, nullptr, "s"},
    {"section", 34, qdf_layout_section, "s"},
    {"toc", 35, qdf_layout_toc, "rs"},
    {"table", 36, qdf_layout_table, "s*"},
    {"tc", 37, nullptr, ""},
    {"tr", 38, nullptr, ""},
    {"tend", 39, nullptr, ""},
    {"add", 40, qdf_layout_add, "v?"},
    {"and", 41, qdf_layout_and, "vb"},
    {"div", 42, qdf_layout_div, "v?"},
    {"get", 43, qdf_layout_get, "?"},
    {"kill", 44, qdf_layout_kill, "v"},
    {"mul", 45, qdf_layout_mul, "v?"},
    {"neg", 46, qdf_layout_neg, "v"},
    {"or", 47, qdf_layout_or, "vb"},
    {"set", 48, qdf_layout_set, "v?"},
    {"str", 49, qdf_layout_str, "v"},
    {"sub", 50, qdf_layout_sub, "v?"},
    {"xor", 51, qdf_layout_xor, "vb"},
    {"var", 52, qdf_layout_var, "v?"},
    {"else", 53, qdf_layout_else, ""},
    {"elseif", 54, qdf_layout_elseif, "b"},
    {"endif", 55, qdf_layout_endif, ""},
    {"if", 56, qdf_layout_if, "b"},
    {"ifeq", 57, qdf_layout_ifeq, "??"},
    {"ifge", 58, qdf_layout_ifge, "??"},
    {"ifgt", 59, qdf_layout_ifgt, "??"},
    {"ifle", 60, qdf_layout_ifle, "??"},
    {"iflt", 61, qdf_layout_iflt, "??"},
    {"ifne", 62, qdf_layout_ifne, "??"},
    {"flush", 63, qdf_layout_flush, ""},
    {"parse", 64, qdf_layout_parse, "rs"},
    {"bitmap", 65, qdf_layout_bitmap, "rnrnrnrs"},
    {"brush", 66, qdf_layout_brush, "ns"},
    {"block", 67, qdf_layout_block, "rnrnnn"},
    {"circle", 68, qdf_layout_circle, "rnnn"},
    {"disk", 69, qdf_layout_disk, "rnnn"},
    {"ellipse", 70, qdf_layout_ellipse, "rnrnnn"},
    {"line", 71, qdf_layout_line, "rnrnnn"},
    {"oval", 72, qdf_layout_oval, "rnrnnn"},
    {"pen", 73, qdf_layout_pen, "n?n"},
    {"rect", 74, qdf_layout_rect, "rnrnnn"},
    {"list", 75, qdf_layout_list, "ns"},
    {"li", 76, qdf_layout_li, ""},
    {"th", 77, nullptr, ""},
    {"tf", 78, nullptr, ""},
    {"num", 79, qdf_layout_num, "v"},
    {"const", 80, nullptr, "v?"},
    {"load", 81, nullptr, "s"},
    {"linkcolor", 82, qdf_layout_linkcolor, "s"},
    {"keep", 83, qdf_layout_keep, "b"},
    {"cellb", 84, qdf_layout_cellb, "s"},
    {"", 85, qdf_layout_offset, "n"},
    {"fontsel", 86, qdf_layout_fontsel, "vs*"},
    {"aligny", 87, qdf_layout_aligny, "n"},
};
// Lookup by id takes row id - 1 without searching, and its upper bound is QDF_CMD_COUNT, so the
// array must have exactly that many rows. The assertion compares only the number of rows. That
// each id equals its row's place has to be kept by hand when rows are added or moved.
static_assert(sizeof(qdf_command_rows) / sizeof(qdf_command_rows[0]) == QDF_CMD_COUNT);

} // namespace

// Turns a property value into a colour: a number is taken as the colour itself, anything else is
// read as text, trimmed and parsed. COLOR_NONE is the answer for whatever gives no colour, so
// callers must decide whether that means "leave alone" or "store none".
uint32_t qdf_colour_of(const Var& v)
{
    if (var_tag_is_number(v.tag)) {
        // The range is tested on the 64-bit value before narrowing. 16777215 (0xFFFFFF) passes,
        // while 16777216 and -1 give COLOR_NONE; narrowed first, 0x100000001 would pass as colour
        // 1.
        const int64_t n = v.as_int64();
        return n >= 0 && n <= 0xFFFFFF ? static_cast<uint32_t>(n) : COLOR_NONE;
    }
    // The text is held in a local because the trimming below works on positions in its buffer.
    const String text = v.as_string();
    int a = 0, b = text.length;
    auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; };
    // Positions a and b close in on the text from both ends. For " red " (length 5) a stops at 1
    // and b at 4, leaving the 3 characters "red". The a < b tests keep an all-blank text from
    // running past its ends.
    while (a < b && blank(text.data[a]))
        ++a;
    while (b > a && blank(text.data[b - 1]))
        --b;
    // Empty or all-blank text ends with a equal to b and never reaches the parser.
    if (a == b)
        return COLOR_NONE;
    String trimmed;
    trimmed.set(text.data + a, b - a);
    Color c;
    return c.parse(trimmed) ? c.value : COLOR_NONE;
}

namespace {

// A value that yields no colour leaves the topic's earlier background as it was, unlike the
// table's border colours, where COLOR_NONE is stored.
void qdf_topic_bgcolor(QDFTopic& t, const Var& v)
{
    const uint32_t c = qdf_colour_of(v);
    if (c != COLOR_NONE)
        t.bgcolor = c;
}
void qdf_topic_jy(QDFTopic& t, const Var& v) { t.justify_y = v.as_int(); }
// The three flag setters store exactly 0 or 1, whatever value the boolean was made from.
void qdf_topic_noprint(QDFTopic& t, const Var& v) { t.noprint = v.as_bool() ? 1 : 0; }
void qdf_topic_ofptoc(QDFTopic& t, const Var& v) { t.ofptoc = v.as_bool() ? 1 : 0; }
void qdf_topic_suppress(QDFTopic& t, const Var& v) { t.suppress = v.as_bool() ? 1 : 0; }

const QDFTopicProperty qdf_topic_property_rows[] = {
    {"bgcolor", qdf_topic_bgcolor}, {"jy", qdf_topic_jy},         {"noprint", qdf_topic_noprint},
    {"ofptoc", qdf_topic_ofptoc},   {"suppress", qdf_topic_suppress},
};

void qdf_list_bulletwidth(QDFList& l, const Var& v) { l.bullet_width = v.as_int(); }
void qdf_list_spacing(QDFList& l, const Var& v) { l.spacing = v.as_int(); }

const QDFListProperty qdf_list_property_rows[] = {
    {"bulletwidth", qdf_list_bulletwidth},
    {"spacing", qdf_list_spacing},
};

// Sides chosen by a name's suffix: "" all four, "x" left and right, "x1"
// left, "x2" right, "y" top and bottom, "y1" top, "y2" bottom.
enum : int { QDF_SIDE_X1 = 1, QDF_SIDE_Y1 = 2, QDF_SIDE_X2 = 4, QDF_SIDE_Y2 = 8 };
// Writes v to the sides whose bits are set in which and leaves the others untouched. Properties
// therefore build on each other in the order they are applied: a setter for all sides followed by
// one for x1 changes only the left side, while the reverse order loses the x1 value.
void qdf_sides_set(QDFSides& s, int which, int32_t v)
{
    if (which & QDF_SIDE_X1)
        s.x1 = v;
    if (which & QDF_SIDE_Y1)
        s.y1 = v;
    if (which & QDF_SIDE_X2)
        s.x2 = v;
    if (which & QDF_SIDE_Y2)
        s.y2 = v;
}
// Bit i of the mask selects c[i], so the four colours must lie in the order x1, y1, x2, y2, the
// same as the QDF_SIDE bits. Mask 10 (2 + 8) writes c[1] and c[3], the top and bottom. The array
// must have at least four entries.
void qdf_colours_set(uint32_t* c, int which, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        if (which & (1 << i))
            c[i] = v;
}

// Makes seven setters for one QDFSides member of the table. The masks are sums of the QDF_SIDE
// bits: 15 is all four, 5 is 1 + 4 for left and right, 10 is 2 + 8 for top and bottom. The
// function names pasted here must agree with those QDF_SIDE_ROWS builds.
#define QDF_SIDE_SETTERS(member)                                                                                       \
    void qdf_table_##member(QDFTable& t, const Var& v) { qdf_sides_set(t.member, 15, v.as_int()); }                   \
    void qdf_table_##member##x(QDFTable& t, const Var& v) { qdf_sides_set(t.member, 5, v.as_int()); }                 \
    void qdf_table_##member##x1(QDFTable& t, const Var& v) { qdf_sides_set(t.member, 1, v.as_int()); }                \
    void qdf_table_##member##x2(QDFTable& t, const Var& v) { qdf_sides_set(t.member, 4, v.as_int()); }                \
    void qdf_table_##member##y(QDFTable& t, const Var& v) { qdf_sides_set(t.member, 10, v.as_int()); }                \
    void qdf_table_##member##y1(QDFTable& t, const Var& v) { qdf_sides_set(t.member, 2, v.as_int()); }                \
    void qdf_table_##member##y2(QDFTable& t, const Var& v) { qdf_sides_set(t.member, 8, v.as_int()); }
// The argument serves as the QDFTable member, as part of the setters' names and, in QDF_SIDE_ROWS,
// as the property name documents use. Renaming the member here and there would change the
// vocabulary too.
QDF_SIDE_SETTERS(border)
QDF_SIDE_SETTERS(margin)
QDF_SIDE_SETTERS(padding)
QDF_SIDE_SETTERS(spacing)
#undef QDF_SIDE_SETTERS

void qdf_table_bcolor(QDFTable& t, const Var& v) { qdf_colours_set(t.border_colour, 15, qdf_colour_of(v)); }
// The border colour setters use the same masks as the side setters. They store the result
// unchecked, so a value that is no colour replaces an earlier colour with COLOR_NONE.
void qdf_table_bcolorx(QDFTable& t, const Var& v) { qdf_colours_set(t.border_colour, 5, qdf_colour_of(v)); }
void qdf_table_bcolorx1(QDFTable& t, const Var& v) { qdf_colours_set(t.border_colour, 1, qdf_colour_of(v)); }
void qdf_table_bcolorx2(QDFTable& t, const Var& v) { qdf_colours_set(t.border_colour, 4, qdf_colour_of(v)); }
void qdf_table_bcolory(QDFTable& t, const Var& v) { qdf_colours_set(t.border_colour, 10, qdf_colour_of(v)); }
void qdf_table_bcolory1(QDFTable& t, const Var& v) { qdf_colours_set(t.border_colour, 2, qdf_colour_of(v)); }
void qdf_table_bcolory2(QDFTable& t, const Var& v) { qdf_colours_set(t.border_colour, 8, qdf_colour_of(v)); }
// Sets both directions at once; a dividerx or dividery applied later overrides its own direction
// only.
void qdf_table_divider(QDFTable& t, const Var& v) { t.divider_x = t.divider_y = v.as_int(); }
void qdf_table_dividerx(QDFTable& t, const Var& v) { t.divider_x = v.as_int(); }
void qdf_table_dividery(QDFTable& t, const Var& v) { t.divider_y = v.as_int(); }
void qdf_table_nc(QDFTable& t, const Var& v) { t.nc = v.as_int(); }

// Makes the seven rows that match QDF_SIDE_SETTERS. Adjacent literals join, so border with "x1"
// becomes "borderx1". There is no comma after the last row; the place of use supplies it.
#define QDF_SIDE_ROWS(member)                                                                                          \
    {#member, qdf_table_##member}, {#member "x", qdf_table_##member##x}, {#member "x1", qdf_table_##member##x1},       \
        {#member "x2", qdf_table_##member##x2}, {#member "y", qdf_table_##member##y},                                  \
        {#member "y1", qdf_table_##member##y1}, {#member "y2", qdf_table_##member##y2}

const QDFTableProperty qdf_table_property_rows[] = {
    {"bcolor", qdf_table_bcolor},     {"bcolorx", qdf_table_bcolorx},   {"bcolorx1", qdf_table_bcolorx1},
    {"bcolorx2", qdf_table_bcolorx2}, {"bcolory", qdf_table_bcolory},   {"bcolory1", qdf_table_bcolory1},
    {"bcolory2", qdf_table_bcolory2}, QDF_SIDE_ROWS(border),            {"divider", qdf_table_divider},
    {"dividerx", qdf_table_dividerx}, {"dividery", qdf_table_dividery}, QDF_SIDE_ROWS(margin),
    QDF_SIDE_ROWS(padding),           QDF_SIDE_ROWS(spacing),           {"nc", qdf_table_nc},
    {"width", qdf_table_width},       {"widths", qdf_table_widths},
};
#undef QDF_SIDE_ROWS

// The tables map names to pointers into the static row arrays above and do not own the rows.
struct QDFNameTables {
    HashTable<const QDFCommandInfo*, String> commands;
    HashTable<const QDFTopicProperty*, String> topic_properties;
    HashTable<const QDFListProperty*, String> list_properties;
    HashTable<const QDFTableProperty*, String> table_properties;
};

// N is deduced from the array, so a new row is picked up without a count to update. The table must
// be initialised before the first key is set.
template <class Row, size_t N>
void qdf_names_fill(HashTable<const Row*, String>& table, int chains, const Row (&rows)[N])
{
    table.init(chains);
    // The loop variable has to be a reference: its address is stored, and a copy's address would
    // be dangling after the iteration.
    for (const Row& row : rows) {
        // A row with an empty name stays out of the table. This concerns command 85, which can
        // therefore be reached by its id but not by name.
        if (!row.name[0])
            continue;
        String key;
        key.set(row.name, static_cast<int>(std::strlen(row.name)));
        table.set(key, &row);
    }
}

// The first caller fills all four tables, and callers on other threads wait in call_once until the
// filling is done. The tables are never deleted, so references handed out stay valid to the end of
// the process, even while static objects are being destroyed.
QDFNameTables& qdf_name_tables()
{
    static QDFNameTables* tables = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        tables = new QDFNameTables;
        qdf_names_fill(tables->commands, 110, qdf_command_rows);
        qdf_names_fill(tables->table_properties, 52, qdf_table_property_rows);
        qdf_names_fill(tables->list_properties, 3, qdf_list_property_rows);
        qdf_names_fill(tables->topic_properties, 7, qdf_topic_property_rows);
    });
    return *tables;
}

} // namespace

// These four accessors give const access only, so the tables keep their contents once filled.
const HashTable<const QDFCommandInfo*, String>& qdf_command_names() { return qdf_name_tables().commands; }
const HashTable<const QDFTopicProperty*, String>& qdf_topic_property_names()
{
    return qdf_name_tables().topic_properties;
}
const HashTable<const QDFListProperty*, String>& qdf_list_property_names()
{
    return qdf_name_tables().list_properties;
}
const HashTable<const QDFTableProperty*, String>& qdf_table_property_names()
{
    return qdf_name_tables().table_properties;
}

// Ids start at 1 and the array at 0, hence the shift: id 1 gives the first row, while 0, negative
// ids and those above QDF_CMD_COUNT give null.
const QDFCommandInfo* qdf_command_by_id(int id)
{
    return id >= 1 && id <= QDF_CMD_COUNT ? &qdf_command_rows[id - 1] : nullptr;
}

const QDFCommandInfo* qdf_command_by_name(const String& name)
{
    // The table's values are themselves pointers, so the lookup yields a pointer to a pointer. It
    // is null for an unknown name and must be tested before the row is taken from it.
    const QDFCommandInfo* const* row = qdf_command_names().find_value(name);
    return row ? *row : nullptr;
}

} // namespace kx
