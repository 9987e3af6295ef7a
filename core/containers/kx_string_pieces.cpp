/*
 * Gathers a text as a list of separate pieces and joins them into one string at the end, so adding
 * never moves earlier text. Adding a line looks back at the last byte held to decide whether a
 * break is due. The join sizes the target once from the summed lengths and then copies the pieces
 * in order.
 */
#include "core/containers/kx_string_pieces.h"

#include "core/runtime/kx_memory.h"

#include <climits>
#include <cstring>

namespace kx {

String* StringPieces::new_piece() { return pieces.append_slot(); }

String* StringPieces::add_bytes(const void* p, int n)
{
    if (!p || n < 1)
        return nullptr;
    String* piece = new_piece();
    piece->set(p, n);
    return piece;
}

String* StringPieces::add(const String& s) { return add_bytes(s.data, s.length); }

String* StringPieces::add_w(const char16_t* p, int n)
{
    if (!p || n < 1)
        return nullptr;
    String* piece = new_piece();
    piece->set_w(p, n);
    return piece;
}

String* StringPieces::add_take(String& s)
{
    if (s.length < 1)
        return nullptr;
    String* piece = new_piece();
    piece->take(s);
    return piece;
}

String* StringPieces::add_line(const String& s)
{
    if (ends_with_line_break())
        return add(s);
    // The break goes before the text, not after it: adding the lines "ab" and "cd" to an empty
    // list gives the pieces "ab" and "\r\ncd".
    String* piece = new_piece();
    char* p = piece->set_length(s.length + 2);
    p[0] = '\r';
    p[1] = '\n';
    if (s.length > 0)
        std::memcpy(p + 2, s.data, static_cast<size_t>(s.length));
    return piece;
}

bool StringPieces::ends_with_line_break() const
{
    // Empty pieces have no last byte, so the walk goes back past them. With no bytes at all the
    // text counts as ended, and a first line gets no break.
    for (ListNode* n = pieces.tail; n; n = n->prev) {
        const String& piece = *List<String>::payload_of(n);
        if (piece.length > 0) {
            const char c = piece.end_ptr()[-1];
            return c == '\r' || c == '\n' || c == 0;
        }
    }
    return true;
}

int StringPieces::total_length() const
{
    int64_t total = 0;
    for (ListNode* n = pieces.head; n; n = n->next)
        total += List<String>::payload_of(n)->length;
    return total > INT_MAX ? INT_MAX : static_cast<int>(total);
}

void StringPieces::join_into(String& target)
{
    if (pieces.count == 0) {
        target.free();
        return;
    }
    if (pieces.count == 1) {
        target.take(*pieces.first());
        pieces.clear();
        return;
    }
    const int total = total_length();
    // total_length caps its 64-bit sum at INT_MAX, so this test also catches sums too large for an
    // int.
    if (total > INT_MAX - 2)
        out_of_memory_raise(INT_MAX);
    char* out = target.set_length_exact(total);
    for (ListNode* n = pieces.head; n; n = n->next) {
        const String& piece = *List<String>::payload_of(n);
        if (piece.length > 0) {
            std::memcpy(out, piece.data, static_cast<size_t>(piece.length));
            out += piece.length;
        }
    }
}

} // namespace kx
