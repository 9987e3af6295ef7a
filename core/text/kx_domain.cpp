// Relations between domain names (see core/text/kx_domain.h).

#include "core/text/kx_domain.h"

#include <cstring>

namespace kx {

namespace {

unsigned char fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

// a is b or a subdomain of it: a ends with b (ignoring ASCII case) and is
// either as long as b or has a "." just before that ending.
bool is_subdomain_of(const char* a, size_t na, const char* b, size_t nb)
{
    if (na == 0 || nb == 0 || na < nb)
        return false;
    const char* tail = a + (na - nb);
    for (size_t i = 0; i < nb; ++i)
        if (fold(static_cast<unsigned char>(tail[i])) != fold(static_cast<unsigned char>(b[i])))
            return false;
    return na == nb || tail[-1] == '.';
}

} // namespace

bool domains_related(const char* a, const char* b)
{
    if (!a || !b)
        return false;
    const size_t na = std::strlen(a);
    const size_t nb = std::strlen(b);
    return is_subdomain_of(a, na, b, nb) || is_subdomain_of(b, nb, a, na);
}

} // namespace kx
