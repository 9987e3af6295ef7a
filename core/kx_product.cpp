#include "core/kx_product.h"

// Constant-initialised, so it is valid before any global constructor runs.
constinit ProductInfo product_info;
