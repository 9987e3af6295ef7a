#pragma once
// The containers of Vars that the core library compiles once
// (kx_var_containers.cpp): lists of values, and tables of named values
// (name=value lists, variable scopes).

#include "core/kx_hash_table.h"
#include "core/kx_var.h"
#include "core/kx_vector.h"

extern template class Vector<Var>;
extern template class List<Bucket<Var, String>>;
extern template class Array<List<Bucket<Var, String>>>;
extern template class HashTable<Var, String>;
