#pragma once
// Ostrel's product record: its names, version and catalogue number, and the
// maker's names, addresses and header lines.

#include "core/runtime/kx_product.h"

namespace ostrel {

// Constant-initialised, so it is whole before any constructor runs.
extern const kx::ProductInfo program_product_info;

// Copies the record into the framework's product_info. The program's one
// static initialiser calls it first, before the framework's start-up, so
// that a report raised at any point names the product.
void program_product_info_install();

} // namespace ostrel
