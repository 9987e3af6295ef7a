// The concrete controls' library: its start.
#pragma once

namespace kx {

// Tells the control base's factory how to make and copy every class of
// this library that has a type code. The framework's start calls it once;
// test programs call it in their set-up. Calling it again does no harm.
void controls_register();

} // namespace kx
