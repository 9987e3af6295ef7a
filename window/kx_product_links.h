#pragma once
// The product's own links and files, opened by the framework's commands:
// the revision history in the program's folder, the home page, the
// speller's information page and the product's page. Each is a value of the
// product record; a missing one opens nothing and answers false.

#include "core/runtime/kx_product.h"

namespace kx {

// The revision-history file in the program's folder, opened with that
// folder as the working folder; when that fails, the system's "SystemHand"
// sound.
bool revision_history_open();
// The maker's web site.
bool home_page_open(const ProductInfo& product);
// Where the speller's languages are to be had.
bool speller_info_page_open();
// The maker's page for the product.
bool product_page_open(const ProductInfo& product);

} // namespace kx
