// The container instances of the core library, compiled once.

#include "core/containers/kx_containers.h"

namespace kx {

// Emits the member code of these container instances in one translation unit, matching the extern
// template declarations that keep other units from generating it again. An instance declared
// extern but not defined here would leave its users with unresolved symbols, so both lists change
// together.
template class Vector<String>;
template class Vector<void*>;
template class Vector<int>;
template class Vector<Deque<String>>;
template class Deque<String>;
template class Array<bool>;
template class List<String>;
template class List<int>;
template class TailList<int>;
template class List<unsigned int>;
template class TailList<unsigned int>;
template class List<void*>;
template class TailList<void*>;
template class List<int64_t>;
template class TailList<int64_t>;
template class List<Bucket<String, String>>;
template class Array<List<Bucket<String, String>>>;
template class HashTable<String, String>;
template class List<Bucket<bool, void*>>;
template class Array<List<Bucket<bool, void*>>>;
template class HashTable<bool, void*>;
template class List<Bucket<bool, unsigned int>>;
template class Array<List<Bucket<bool, unsigned int>>>;
template class HashTable<bool, unsigned int>;
template class List<Bucket<List<String>, String>>;
// These two have their extern declarations in kx_string_search.h.
template class Vector<WildcardA_Portion>;
template class Vector<WildcardA_Occurrence>;

} // namespace kx
