// Layout handlers of the control commands: conditions, the variable
// commands, links, anchors, QDF text run at layout time, and lists.

#include "core/values/kx_name_value_list.h"
#include "draw/kx_device_context.h"
#include "qdf/qdf_layout_handlers.h"

#include <cstring>
#include <vector>

namespace kx {

namespace {

// Steers layout through state kept on the document: stacks of conditions, open links and lists,
// and the table of variables. A condition command pushes, rewrites or pops a set of flags, and
// flushes first so that text falls under the branch it was written in. A link is opened and closed
// by the same command, and closing it records the range of page artifacts made in between. Opening
// a list or starting an item only notes that a bullet is due; qdf_list_bullet_draw later draws it
// and advances the item number. Layout text held in a parameter is compiled and run on the same
// document, so its effects on that state remain.
const char* qdf_ctl_cstr(const String& s) { return s.data ? s.data : ""; }

// --- Conditions ---

void qdf_ctl_push(QDFDocument& doc, bool condition)
{
    // A new level starts as PLAIN, meaning no elseif has been seen, and ENCLOSING, meaning the
    // levels around it are on.
    int32_t flags = QDF_COND_PLAIN | QDF_COND_ENCLOSING;
    if (const int32_t* top = doc.condition_stack.last()) {
        // Both bits are needed. Inside a level that is off, a plain else can still set ACTIVE, and
        // the missing ENCLOSING bit is what keeps that branch off.
        const bool outer_on = (*top & QDF_COND_ACTIVE) && (*top & QDF_COND_ENCLOSING);
        if (!outer_on) {
            condition = false;
            flags &= ~QDF_COND_ENCLOSING;
        }
    }
    // PENDING records that no branch has been taken yet, which a later elseif or else depends on.
    if (condition)
        flags |= QDF_COND_ACTIVE;
    else
        flags |= QDF_COND_PENDING;
    doc.text_flush();
    doc.condition_stack.add(flags);
}

// Returns the flags of the innermost level for changing in place, or null after reporting a stray
// tag. Callers then ignore the tag and layout goes on.
int32_t* qdf_ctl_top(QDFDocument& doc, const char* name)
{
    int32_t* top = doc.condition_stack.last();
    if (!top)
        doc.layout_error_format("Unexpected \\%s tag encountered.  No matching \\%s statement was found.", name, "if");
    return top;
}

bool qdf_ctl_compare(QDFDocument& doc, QDFCommand& c, int op)
{
    if (c.parameters.count < 2)
        return true; // a missing value pushes nothing
    qdf_ctl_push(doc, c.parameters.at(0)->value.compare(op, c.parameters.at(1)->value));
    return true;
}

// --- Variables ---

// The variable a command names in parameter 1 (the reader has checked
// that it exists).
Var* qdf_ctl_variable(QDFDocument& doc, QDFCommand& c)
{
    // The result points into the variable table, so it must not be kept across calls that may
    // change the table. It is null for a parameter without a symbol or an unknown name, and the
    // callers then do nothing.
    const QDFParameter* p = c.parameters.get(0);
    if (!p || p->symbol.length == 0)
        return nullptr;
    return doc.variables.find_value(p->symbol);
}

// Applies the operation to the variable in place. If the variable or the operand is missing,
// nothing changes and the command still succeeds.
template <class Op>
bool qdf_ctl_arith(QDFDocument& doc, QDFCommand& c, Op op)
{
    Var* v = qdf_ctl_variable(doc, c);
    const QDFParameter* operand = c.parameters.get(1);
    if (v && operand)
        op(*v, operand->value);
    return true;
}

} // namespace

// --- Conditions ---

bool qdf_layout_if(QDFDocument& doc, QDFCommand& c)
{
    const QDFParameter* p = c.parameters.get(0);
    qdf_ctl_push(doc, p && p->value.as_bool());
    return true;
}
bool qdf_layout_ifeq(QDFDocument& doc, QDFCommand& c) { return qdf_ctl_compare(doc, c, VAR_OP_EQ); }
bool qdf_layout_ifne(QDFDocument& doc, QDFCommand& c) { return qdf_ctl_compare(doc, c, VAR_OP_NE); }
bool qdf_layout_ifle(QDFDocument& doc, QDFCommand& c) { return qdf_ctl_compare(doc, c, VAR_OP_LE); }
bool qdf_layout_ifge(QDFDocument& doc, QDFCommand& c) { return qdf_ctl_compare(doc, c, VAR_OP_GE); }
bool qdf_layout_iflt(QDFDocument& doc, QDFCommand& c) { return qdf_ctl_compare(doc, c, VAR_OP_LT); }
bool qdf_layout_ifgt(QDFDocument& doc, QDFCommand& c) { return qdf_ctl_compare(doc, c, VAR_OP_GT); }

bool qdf_layout_elseif(QDFDocument& doc, QDFCommand& c)
{
    int32_t* top = qdf_ctl_top(doc, "elseif");
    if (!top)
        return true;
    // The pending text belongs to the branch now ending, so it is laid out before the flags
    // change.
    doc.text_flush();
    const QDFParameter* p = c.parameters.get(0);
    const bool condition = p && p->value.as_bool();
    // Dropping PLAIN makes a later else decide by PENDING instead of simply inverting the level.
    int32_t f = *top & ~QDF_COND_PLAIN;
    // A branch is taken when the outer levels are on, the branch before it was off, none has been
    // taken yet and its own condition holds. For conditions 0, 1, 1 the first leaves PENDING set,
    // the second takes the branch and clears it, and the third finds ACTIVE set and switches the
    // level off.
    const bool take = (f & QDF_COND_ENCLOSING) && !(f & QDF_COND_ACTIVE) && (f & QDF_COND_PENDING) && condition;
    f &= ~QDF_COND_ACTIVE;
    if (take)
        f = (f | QDF_COND_ACTIVE) & ~QDF_COND_PENDING;
    *top = f;
    return true;
}

bool qdf_layout_else(QDFDocument& doc, QDFCommand&)
{
    int32_t* top = qdf_ctl_top(doc, "else");
    if (!top)
        return true;
    doc.text_flush();
    int32_t f = *top;
    // Without an elseif there are just two branches, so inverting ACTIVE is enough, and a second
    // else inverts it again. After an elseif the else is taken only while PENDING is still set.
    if (f & QDF_COND_PLAIN) {
        f ^= QDF_COND_ACTIVE;
    } else if ((f & QDF_COND_ENCLOSING) && !(f & QDF_COND_ACTIVE) && (f & QDF_COND_PENDING)) {
        f = (f | QDF_COND_ACTIVE) & ~QDF_COND_PENDING;
    } else {
        f &= ~QDF_COND_ACTIVE;
    }
    *top = f;
    return true;
}

bool qdf_layout_endif(QDFDocument& doc, QDFCommand&)
{
    if (!qdf_ctl_top(doc, "endif"))
        return true;
    // Flushing before the pop lays out the branch's last text while its own condition still
    // applies.
    doc.text_flush();
    doc.condition_stack.remove_last();
    return true;
}

// --- Variables ---

bool qdf_layout_var(QDFDocument& doc, QDFCommand& c)
{
    const QDFParameter* name = c.parameters.get(0);
    if (!name || c.parameters.count < 2)
        return false;
    // Unlike qdf_layout_set, this compares no type tags, and an empty name is skipped quietly.
    if (name->symbol.length > 0)
        doc.variables.set(name->symbol, c.parameters.at(1)->value);
    return true;
}

bool qdf_layout_set(QDFDocument& doc, QDFCommand& c)
{
    Var* v = qdf_ctl_variable(doc, c);
    const QDFParameter* value = c.parameters.get(1);
    if (!v || !value)
        return true;
    // The report does not end the command: the assignment below follows for a mismatched value
    // too.
    if (v->tag != value->value.tag)
        doc.layout_error_format("Only %s values can be assigned to the variable \"%s\", not %s values.",
                                var_tag_name(v->tag), qdf_ctl_cstr(c.parameters.at(0)->symbol),
                                var_tag_name(value->value.tag));
    // The error may have laid text out; the variable is looked up again.
    if (Var* again = qdf_ctl_variable(doc, c))
        *again = value->value;
    return true;
}

bool qdf_layout_add(QDFDocument& doc, QDFCommand& c)
{
    Var* v = qdf_ctl_variable(doc, c);
    const QDFParameter* operand = c.parameters.get(1);
    if (!v || !operand)
        return true;
    // Lengths are added in 64 bits so that two large ones cannot wrap below the limit. The operand
    // is measured in its text form, and a refused addition leaves the variable unchanged.
    if (var_tag_is_string(v->tag) &&
        int64_t(v->as_string().length) + operand->value.as_string().length > QDF_VARIABLE_TEXT_MAX) {
        doc.layout_error_format("Text of the variable \"%s\" would exceed 16 MB.",
                                qdf_ctl_cstr(c.parameters.at(0)->symbol));
        return true;
    }
    v->add(operand->value);
    return true;
}
bool qdf_layout_sub(QDFDocument& doc, QDFCommand& c)
{
    return qdf_ctl_arith(doc, c, [](Var& v, const Var& o) { v.subtract(o); });
}
bool qdf_layout_mul(QDFDocument& doc, QDFCommand& c)
{
    return qdf_ctl_arith(doc, c, [](Var& v, const Var& o) { v.multiply(o); });
}
bool qdf_layout_div(QDFDocument& doc, QDFCommand& c)
{
    Var* v = qdf_ctl_variable(doc, c);
    const QDFParameter* operand = c.parameters.get(1);
    if (!v || !operand)
        return true;
    // An integer division by zero is refused; the variable keeps its value.
    if (var_tag_is_integer(v->tag) && operand->value.as_double() == 0 &&
        (var_tag_is_integer(operand->value.tag) || var_tag_is_boolean(operand->value.tag) ||
         var_tag_is_rational(operand->value.tag))) {
        doc.layout_error("Division by zero.");
        return true;
    }
    v->divide(operand->value);
    return true;
}
bool qdf_layout_and(QDFDocument& doc, QDFCommand& c)
{
    return qdf_ctl_arith(doc, c, [](Var& v, const Var& o) { v.logical_and(o); });
}
bool qdf_layout_or(QDFDocument& doc, QDFCommand& c)
{
    return qdf_ctl_arith(doc, c, [](Var& v, const Var& o) { v.logical_or(o); });
}
bool qdf_layout_xor(QDFDocument& doc, QDFCommand& c)
{
    return qdf_ctl_arith(doc, c, [](Var& v, const Var& o) { v.logical_xor(o); });
}
bool qdf_layout_neg(QDFDocument& doc, QDFCommand& c)
{
    if (Var* v = qdf_ctl_variable(doc, c))
        v->negate();
    return true;
}
bool qdf_layout_num(QDFDocument& doc, QDFCommand& c)
{
    if (Var* v = qdf_ctl_variable(doc, c))
        v->convert(VAR_RATIONAL);
    return true;
}
bool qdf_layout_str(QDFDocument& doc, QDFCommand& c)
{
    if (Var* v = qdf_ctl_variable(doc, c))
        v->convert(VAR_STRING);
    return true;
}

bool qdf_layout_kill(QDFDocument& doc, QDFCommand& c)
{
    const QDFParameter* p = c.parameters.get(0);
    if (!p)
        return true;
    auto* bucket = doc.variables.find(p->symbol);
    if (!bucket) {
        doc.layout_error_format("Unable to kill nonexistent variable \"%s\"", qdf_ctl_cstr(p->symbol));
        return true;
    }
    // The engine holds the built-ins by address: killing one puts its
    // initial value back instead of freeing what the engine still uses.
    for (int i = 0; i < QDF_SV_COUNT; ++i)
        if (doc.state[i] == &bucket->value) {
            // Rebuilding the state touches every built-in variable, so text pending under the old
            // values goes out first.
            doc.text_flush();
            const Var* printing = doc.state[QDF_SV_PRINTING];
            // state_create sets up all built-ins together, so their values are copied beforehand
            // and put back afterwards for all but the killed one. Killing the variable behind
            // QDF_SV_FS thus resets the font size and leaves face, colour and position alone.
            Var saved_cells[QDF_SV_COUNT];
            for (int k = 0; k < QDF_SV_COUNT; ++k)
                saved_cells[k] = *doc.state[k];
            doc.state_create(printing->as_bool(), static_cast<int32_t>(doc.sv_int(QDF_SV_DOCTOPIC)));
            for (int k = 0; k < QDF_SV_COUNT; ++k)
                if (k != i)
                    *doc.state[k] = saved_cells[k];
            return true;
        }
    doc.variables.remove_bucket(bucket);
    return true;
}

// --- Links and anchors ---

bool qdf_layout_link(QDFDocument& doc, QDFCommand& c)
{
    // A target that is not empty opens a link; an empty or missing one closes the innermost open
    // link.
    const QDFParameter* target = c.parameters.get(0);
    const String target_text = target ? target->value.as_string() : String();
    if (target_text.length > 0) {
        // Text before the link must become artifacts now, both to keep its own style and to stay
        // outside the range that starts at the current count.
        doc.text_flush();
        QDFLinkStart start;
        start.first_artifact = doc.current_page ? doc.current_page->count : 0;
        start.target = target_text;
        start.saved_underline = doc.state[QDF_SV_UL]->as_bool() ? 1 : 0;
        start.saved_colour = static_cast<uint32_t>(doc.sv_int(QDF_SV_COLORF));
        doc.link_stack.add(start);
        // In print the link keeps the style of the text around it. The close makes the same test
        // before it restores the saved style.
        if (!doc.state[QDF_SV_PRINTING]->as_bool()) {
            doc.state[QDF_SV_UL]->set_bool(1);
            doc.state[QDF_SV_COLORF]->set_int(static_cast<int32_t>(doc.sv_int(QDF_SV_LINKCOLOR)));
        }
        return true;
    }
    // The entry is used through this pointer until the end, so it is removed from the stack last.
    QDFLinkStart* open = doc.link_stack.last();
    if (!open) {
        doc.layout_error("Unexpected closing \\link command encountered.");
        return true;
    }
    doc.text_flush();
    if (!doc.gated() && doc.current_page) {
        QDFLink* link = doc.topics.at(doc.laid_out_topic)->links.add_new();
        link->target = open->target;
        link->argument = open->argument;
        link->first_artifact = open->first_artifact;
        // The range is inclusive: with 5 artifacts at opening and 8 at closing, the link covers 5
        // to 7. The flush above makes sure that the link's last words are counted.
        link->last_artifact = doc.current_page->count - 1;
        const String& t = open->target;
        // A page reference is added only for the target i itself and for targets prefixed i:, s:,
        // toc: or topic:.
        const bool referenced = t.equals_cstr("i") || (t.length >= 2 && qdf_key(t).starts_with_cstr("i:")) ||
                                (t.length >= 2 && qdf_key(t).starts_with_cstr("s:")) ||
                                qdf_key(t).starts_with_cstr("toc:") || qdf_key(t).starts_with_cstr("topic:");
        if (doc.hard_link_text.length > 0 && referenced) {
            // The page reference goes after the link text as ordinary text.
            Var space(" ");
            doc.text_append(space);
            // The space is flushed separately, so the reference begins an artifact of its own. As
            // last_artifact is already set, neither belongs to the link's range; the reference is
            // found through its own index.
            doc.text_flush();
            Var reference(doc.hard_link_text);
            doc.text_append(reference);
            doc.text_flush();
            link->page_reference_artifact = doc.current_page->count - 1;
        }
    }
    if (!doc.state[QDF_SV_PRINTING]->as_bool()) {
        doc.state[QDF_SV_UL]->set_bool(open->saved_underline);
        doc.state[QDF_SV_COLORF]->set_int(static_cast<int32_t>(open->saved_colour));
    }
    doc.link_stack.remove_last();
    return true;
}

namespace {

bool qdf_ctl_anchor(QDFDocument& doc, QDFCommand& c, bool index)
{
    // Hidden text leaves no anchor behind.
    if (doc.state[QDF_SV_HIDE]->as_bool())
        return true;
    // The earlier text is placed before y is read, so the anchor marks the height reached after
    // it.
    doc.text_flush();
    const String keyword = c.literal_text(0);
    const int32_t y = static_cast<int32_t>(doc.sv_int(QDF_SV_CY));
    if (index) {
        if (QDFIndexKeyword* k = doc.index_keyword_find(keyword))
            k->location.y = y;
    } else if (QDFTOCKeyword* k = doc.toc_keyword_find(keyword)) {
        k->location.y = y;
    }
    // The anchor is added even when no keyword entry was found. Its prefix matches the one that
    // link targets of the same sort carry.
    doc.topics.at(doc.laid_out_topic)->anchor_add(index ? "i:" : "toc:", keyword, y);
    return true;
}

} // namespace

bool qdf_layout_index(QDFDocument& doc, QDFCommand& c) { return qdf_ctl_anchor(doc, c, true); }
bool qdf_layout_toc(QDFDocument& doc, QDFCommand& c) { return qdf_ctl_anchor(doc, c, false); }

bool qdf_layout_section(QDFDocument& doc, QDFCommand& c)
{
    // A name opens a section; an empty one closes it.
    const String name = c.literal_text(0);
    if (name.length > 0)
        doc.section_open(name);
    else
        doc.section_close();
    return true;
}

bool qdf_layout_parse(QDFDocument& doc, QDFCommand& c)
{
    const QDFParameter* p = c.parameters.get(0);
    if (!p)
        return true;
    // Text may contain a parse command that runs the same text again, so nesting is cut off here
    // before it can exhaust the call stack.
    if (doc.layout_depth >= QDF_LAYOUT_DEPTH_MAX) {
        doc.layout_error_format("Layout nested too deeply (more than %d levels).", QDF_LAYOUT_DEPTH_MAX);
        return false;
    }
    MemoryStream text;
    text.data = p->value.as_string();
    MemoryStream commands;
    // The whole text is compiled before any of it runs, so text that fails to compile has no
    // effect on the layout.
    if (!doc.compile_into(text, commands))
        return false;
    return doc.run_stream(commands);
}

// --- Lists ---

namespace {

// Ends the paragraph only if it has text pending or characters already laid out. A list or item
// that follows directly after a paragraph end therefore adds no blank paragraph.
void qdf_ctl_paragraph_close(QDFDocument& doc)
{
    if (doc.pending_text.length > 0 || doc.sv_int(QDF_SV_PARACHAR) > 0)
        doc.paragraph_end();
    doc.text_flush();
}

} // namespace

bool qdf_layout_list(QDFDocument& doc, QDFCommand& c)
{
    const int64_t kind = c.parameters.count ? c.parameters.at(0)->value.as_int64() : 0;
    if (kind == 0) {
        const QDFList* top = doc.list_stack.last();
        if (!top) {
            doc.layout_error("Unexpected end of list");
            return true;
        }
        doc.text_flush();
        // The saved outer indent is put back instead of subtracting the bullet width, which stays
        // exact even if the sum was limited at opening.
        doc.list_indent = top->outer_indent;
        doc.list_stack.remove_last();
        return true;
    }
    // The paragraph before the list is finished first; the font height and left edge are read
    // after it.
    qdf_ctl_paragraph_close(doc);
    QDFList list;
    list.kind = static_cast<int32_t>(kind);
    list.font_height = doc.font_height_current();
    list.outer_indent = doc.list_indent;
    // Taken before the indent grows, so bullets stand at the outer edge and the item text begins
    // to their right.
    list.left_edge = doc.left_edge();
    // Literal text in the second parameter takes precedence; otherwise its evaluated value is
    // used.
    const String properties = c.literal_text(1).length ? c.literal_text(1) : c.parameters.count > 1
                                                                                 ? c.parameters.at(1)->value.as_string()
                                                                                 : String();
    if (properties.length > 0) {
        NameValueList values;
        values.table.init(3);
        MemoryStream in;
        in.data = properties;
        const int code = values.parse(in);
        if (code != NAME_VALUE_OK) {
            String marked = properties;
            String marker;
            marker.format(" <-- %s --> ", name_value_error_text(code));
            // The marker goes in where the parser stopped, to show the user the place. The
            // position is kept within the text, and returning here opens no list level.
            int at = static_cast<int>(in.position);
            if (at < 0 || at > marked.length)
                at = marked.length;
            marked.replace(at, 0, marker.data, marker.length);
            doc.layout_error_format("Illegal list specification \"%s\"", qdf_ctl_cstr(marked));
            return false;
        }
        const HashTable<const QDFListProperty*, String>& names = qdf_list_property_names();
        // Each known name writes its value into the new list; unknown names are skipped without a
        // message.
        for (auto* b = values.table.first_bucket(); b; b = b->next)
            if (const QDFListProperty* const* row = names.find_value(b->key))
                (*row)->set(list, b->value);
    }
    // INT32_MIN marks a width that no property has set. Numbered lists, kind 2, measure a sample
    // with three digits in the current font, so numbers up to 999 have room where digits are
    // equally wide. Other kinds use a box as wide as the font is high.
    if (list.bullet_width == INT32_MIN) {
        if (list.kind == 2) {
            FontData* f = doc.layout_device ? doc.layout_device->font_push(doc.font_current(), true) : nullptr;
            list.bullet_width = f ? f->text_width("123.  ", 6) : 0;
            if (f)
                doc.layout_device->font_pop();
        } else {
            list.bullet_width = list.font_height;
        }
    }
    doc.list_stack.add(list);
    // Added in 64 bits and then limited, since a width from the properties could push the sum past
    // the range of int32_t.
    const int64_t indent = int64_t(doc.list_indent) + list.bullet_width;
    doc.list_indent = indent > INT32_MAX ? INT32_MAX : indent < INT32_MIN ? INT32_MIN : static_cast<int32_t>(indent);
    // Asks for a bullet; qdf_list_bullet_draw clears the request.
    doc.item_begun = 1;
    doc.sv_set_int(QDF_SV_CY, doc.sv_int(QDF_SV_CY) + list.spacing);
    return true;
}

// Closes the previous item's paragraph before moving down by the list's spacing. Outside a list
// the request for a bullet is still made, but drawing finds no list and drops it.
bool qdf_layout_li(QDFDocument& doc, QDFCommand&)
{
    qdf_ctl_paragraph_close(doc);
    doc.item_begun = 1;
    if (const QDFList* top = doc.list_stack.last())
        doc.sv_set_int(QDF_SV_CY, doc.sv_int(QDF_SV_CY) + top->spacing);
    return true;
}

void qdf_list_bullet_draw(QDFDocument& doc)
{
    QDFList* list = doc.list_stack.last();
    // Cleared before the early return, so an item in a branch that is off does not leave its
    // bullet to a later line. Such an item is not counted either, because the number advances only
    // at the end.
    doc.item_begun = 0;
    if (!list || !doc.current_page || doc.gated())
        return;
    const int64_t left = list->left_edge;
    const int64_t top = doc.sv_int(QDF_SV_CY);
    const int64_t w = list->bullet_width;
    const int64_t h = list->font_height;
    if (list->kind == 2) {
        String number;
        number.format("%d.  ", list->item_number);
        FontData* f = doc.layout_device ? doc.layout_device->font_push(doc.font_current(), true) : nullptr;
        // Holds one width for each character, as the page's text artifact takes them, while x adds
        // them up to find the right edge. Without a layout device the widths are 0.
        std::vector<int32_t> advances(static_cast<size_t>(number.length));
        int64_t x = left;
        for (int i = 0; i < number.length; ++i) {
            advances[static_cast<size_t>(i)] = f ? f->advance[static_cast<uint8_t>(number.data[i])] : 0;
            x += advances[static_cast<size_t>(i)];
        }
        if (f)
            doc.layout_device->font_pop();
        // The font goes onto the page before the number that is drawn in it.
        doc.font_emit(doc.font_current());
        const Rect r(static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(x - 1),
                     static_cast<int32_t>(top + h - 1));
        doc.current_page->text_add(r, number.data, number.length, advances.data(), 0);
    } else {
        // Shrunk by 0.3 of the box on each side, then made square.
        const int64_t sx = static_cast<int64_t>(w * 0.3), sy = static_cast<int64_t>(h * 0.3);
        // With a box of 200 by 200 the margins are 60, the side is 80 and the centre lies at 100,
        // so the bullet covers 60 to 139 from the left edge. In a box that is not square the
        // smaller side decides and the bullet stays centred.
        int64_t bw = w - 2 * sx, bh = h - 2 * sy;
        const int64_t side = bw < bh ? bw : bh;
        const int64_t cx = left + w / 2, cy = top + h / 2;
        bw = bh = side;
        if (side > 0)
            doc.current_page->bullet_add(Rect(static_cast<int32_t>(cx - side / 2), static_cast<int32_t>(cy - side / 2),
                                              static_cast<int32_t>(cx - side / 2 + side - 1),
                                              static_cast<int32_t>(cy - side / 2 + side - 1)),
                                         static_cast<uint32_t>(doc.sv_int(QDF_SV_COLORF)));
    }
    // Bullets of all kinds advance the number, though only kind 2 prints it.
    ++list->item_number;
}

} // namespace kx
