#pragma once
// The layout handlers of the command rows (qdf_vocabulary.cpp) and what
// they share. Each returns true to go on, false to stop the topic.

#include "qdf/qdf_document.h"

namespace kx {

// A colour parameter: an integer or rational that fits 24 bits, or a
// colour text (blank: none); COLOR_NONE otherwise.
uint32_t qdf_colour_of(const Var& v);

// Reads a width specification text into spec; false when it has no item.
bool qdf_width_spec_parse(const String& text, QDFWidthSpec& spec);
// The "width" and "widths" table properties.
void qdf_table_width(QDFTable& t, const Var& v);
void qdf_table_widths(QDFTable& t, const Var& v);

// Draws the bullet or number of the innermost list at the line's start.
void qdf_list_bullet_draw(QDFDocument& doc);

#define QDF_LAYOUT_HANDLERS(X)                                                                                         \
    X(b) X(it) X(ul) X(charset) X(colorb) X(colorf) X(face) X(fs) X(fsr) X(strike) X(hide) X(adjx) X(adjxy) X(adjy)  \
    X(cr) X(ff) X(lb) X(popxy) X(pushxy) X(setx) X(setxy) X(sety) X(tab) X(ih) X(il) X(ir) X(j) X(ls) X(para)       \
    X(index) X(link) X(section) X(toc) X(add) X(and) X(div) X(get) X(kill) X(mul) X(neg) X(or) X(set) X(str)        \
    X(sub) X(xor) X(var) X(else) X(elseif) X(endif) X(if) X(ifeq) X(ifge) X(ifgt) X(ifle) X(iflt) X(ifne) X(flush)  \
    X(parse) X(bitmap) X(brush) X(block) X(circle) X(disk) X(ellipse) X(line) X(oval) X(pen) X(rect) X(list) X(li)   \
    X(num) X(linkcolor) X(keep) X(cellb) X(offset) X(fontsel) X(aligny) X(table)

#define QDF_LAYOUT_DECLARE(name) bool qdf_layout_##name(QDFDocument& doc, QDFCommand& command);
QDF_LAYOUT_HANDLERS(QDF_LAYOUT_DECLARE)
#undef QDF_LAYOUT_DECLARE

} // namespace kx
