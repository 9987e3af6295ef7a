// The container instances over Var, compiled once.

#include "core/kx_var_containers.h"

#include "core/kx_containers.h"

template class Vector<Var>;
template class List<Bucket<Var, String>>;
template class Array<List<Bucket<Var, String>>>;
template class HashTable<Var, String>;
