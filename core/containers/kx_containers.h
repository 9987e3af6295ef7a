#pragma once
// Every container kind, and the instances the core library compiles once
// (kx_container_instances.cpp) so that their users do not compile them
// again. Instances over the types of later subsystems come with those
// subsystems.

#include "core/containers/kx_array.h"
#include "core/containers/kx_deque.h"
#include "core/containers/kx_hash_table.h"
#include "core/containers/kx_list.h"
#include "core/string/kx_string.h"
#include "core/string/kx_string_search.h"
#include "core/containers/kx_vector.h"

namespace kx {

extern template class Vector<String>;
extern template class Vector<void*>;
extern template class Vector<int>;
extern template class Vector<Deque<String>>;
extern template class Deque<String>;
extern template class Array<bool>;
extern template class List<String>;
extern template class List<int>;
extern template class TailList<int>;
extern template class List<unsigned int>;
extern template class TailList<unsigned int>;
extern template class List<void*>;
extern template class TailList<void*>;
extern template class List<int64_t>;
extern template class TailList<int64_t>;
extern template class List<Bucket<String, String>>;
extern template class Array<List<Bucket<String, String>>>;
extern template class HashTable<String, String>;
extern template class List<Bucket<bool, void*>>;
extern template class Array<List<Bucket<bool, void*>>>;
extern template class HashTable<bool, void*>;
extern template class List<Bucket<bool, unsigned int>>;
extern template class Array<List<Bucket<bool, unsigned int>>>;
extern template class HashTable<bool, unsigned int>;
extern template class List<Bucket<List<String>, String>>;
// Vector<WildcardA_Portion> and Vector<WildcardA_Occurrence>: kx_string_search.h.

} // namespace kx
