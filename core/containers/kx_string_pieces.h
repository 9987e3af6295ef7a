#pragma once
// StringPieces: a text built as a list of pieces and joined once at the end,
// so a text made of k pieces costs one allocation of its exact size instead
// of a growing buffer.

#include "core/containers/kx_containers.h"

namespace kx {

class StringPieces {
public:
    List<String> pieces;

    StringPieces() = default;

    // Appends an empty piece and returns it.
    String* new_piece();
    // A copy of n bytes as a piece; nothing (null) for n < 1.
    String* add_bytes(const void* p, int n);
    String* add(const String& s);
    // n UTF-16 units (2n bytes) as a piece.
    String* add_w(const char16_t* p, int n);
    // A piece that takes over s's buffer (s is left empty); nothing for an
    // empty s.
    String* add_take(String& s);
    // s as a line: preceded by CR LF unless the text so far ends with a
    // line break.
    String* add_line(const String& s);
    // True when no piece holds text, or the last one that does ends with
    // CR, LF or a zero byte.
    bool ends_with_line_break() const;
    int total_length() const;
    // No piece: target is freed. One piece: target takes over its buffer and
    // the list is emptied. More: target is sized to exactly the total and
    // the pieces are copied in order.
    void join_into(String& target);
};

} // namespace kx
