#include "core/runtime/kx_product.h"

namespace kx {

constinit ProductInfo product_info;

} // namespace kx
