#pragma once
// The containers of Vars that the core library compiles once
// (kx_var_containers.cpp): lists of values, and tables of named values
// (name=value lists, variable scopes).

#include "core/containers/kx_hash_table.h"
#include "core/values/kx_var.h"
#include "core/containers/kx_vector.h"

namespace kx {

extern template class Vector<Var>;
extern template class List<Bucket<Var, String>>;
extern template class Array<List<Bucket<Var, String>>>;
extern template class HashTable<Var, String>;

} // namespace kx
