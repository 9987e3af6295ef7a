// Strict iconv conversions (see pf_iconv_strict.h).

#include "platform/text/pf_iconv_strict.h"

#include <iconv.h>

#include <cerrno>

namespace kx {

bool pf_iconv_strict(const char* to, const char* from, const char* in, size_t n, std::string& out)
{
    out.clear();
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    char* src = const_cast<char*>(in);
    size_t left = n;
    std::string buffer(n * 4 + 64, '\0');
    size_t used = 0;
    bool flushing = false;
    bool ok = true;
    for (;;) {
        char* dst = buffer.data() + used;
        size_t room = buffer.size() - used;
        const size_t r = flushing ? iconv(cd, nullptr, nullptr, &dst, &room) : iconv(cd, &src, &left, &dst, &room);
        used = size_t(dst - buffer.data());
        if (r != size_t(-1)) {
            if (flushing)
                break;
            // The input is used up: the shift state (an open UTF-7 base64
            // run) is closed next.
            flushing = true;
            continue;
        }
        if (errno == E2BIG) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        ok = false; // EILSEQ or EINVAL: not in this encoding
        break;
    }
    iconv_close(cd);
    if (ok)
        out.assign(buffer.data(), used);
    return ok;
}

} // namespace kx
