#pragma once
// Lists of Strings seen through the container interface: joining them into
// one text, filling them from C strings, and finding entries ignoring case.
// A list may be any container of Strings (Vector, List, Deque, ...); new
// entries come from its add-from-pointer operation.

#include "core/containers/kx_container.h"
#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {

// out becomes the Strings in order (last to first for the _reverse form),
// with nothing between them. out may itself be in the list.
void string_list_join(String& out, const Container<String>& list);
void string_list_join_reverse(String& out, const Container<String>& list);
// Appends the Strings to s, growing it once by their total length.
void string_list_append_all(const Container<String>& list, String& s);
// Appends the Strings to s, each followed by a UTF-16 CR LF (after s's
// whole units), growing it once.
void string_list_join_crlf_w(const Container<String>& list, String& s);
// The sum of the byte lengths.
int64_t string_list_total_length(const Container<String>& list);
// A String for each C string of a null-terminated array or argument list;
// how many were added.
int string_list_add_cstrs(Container<String>& list, const char* const* texts);
int string_list_add_cstrs_va(Container<String>& list, const char* first, ...) __attribute__((sentinel));
// The index of the first String equal to text ignoring case (ASCII, or the
// UTF-16 comparison); -1 when none.
int string_list_find_i(const Container<String>& list, const char* text);
int string_list_find_i_w(const Container<String>& list, const char16_t* text);
// Removes the first String equal to text ignoring ASCII case; true when
// one was removed.
bool string_list_remove_i(Container<String>& list, const char* text);

} // namespace kx
