// The container instances over Var, compiled once.

#include "core/values/kx_var_containers.h"

#include "core/containers/kx_containers.h"

namespace kx {

template class Vector<Var>;
template class List<Bucket<Var, String>>;
template class Array<List<Bucket<Var, String>>>;
template class HashTable<Var, String>;

} // namespace kx
