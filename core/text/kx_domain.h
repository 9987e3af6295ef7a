#pragma once
// Relations between domain names.

namespace kx {

// True when either name is the other or ends with "." followed by the
// other, comparing ASCII letters without case; false when either is null
// or empty.
bool domains_related(const char* a, const char* b);

} // namespace kx
