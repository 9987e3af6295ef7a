#pragma once
// Lists of texts: duplicate removal ignoring case. Sorting a Vector<String>
// is its sort_text / sort_text_w.

#include "core/containers/kx_containers.h"

namespace kx {

// Removes every entry equal, ignoring ASCII case, to an earlier entry (the
// first of each group stays); returns how many were removed.
int string_list_remove_duplicates_i(Container<String>& list);
// Removes every entry equal, ignoring ASCII case, to the entry kept just
// before it; returns how many were removed.
int string_list_remove_adjacent_duplicates_i(Container<String>& list);

} // namespace kx
