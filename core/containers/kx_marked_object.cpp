#include "core/containers/kx_marked_object.h"

namespace kx {

MarkedObject::MarkedObject() : mark(k_live), second(1) {}

// The clearing store must survive the optimiser, which may drop stores to
// an object that is about to die: the cleared mark is what tells a
// destroyed object from a live one.
MarkedObject::~MarkedObject() { *static_cast<volatile uint32_t*>(&mark) = 0; }

} // namespace kx
