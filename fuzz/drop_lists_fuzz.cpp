// Fuzz target of the file lists that drops from other programs bring: a
// DROPFILES block (wide or 8-bit names) and a text/uri-list. Any bytes give
// paths that are not empty and hold no zero, read from within the block.

#include "platform/win/pf_win_uri_list.h"
#include "window/kx_ole_drag.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace kx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    String block;
    block.set(data, int(size));
    Vector<String> paths;
    const bool read = drop_files_read(block, paths, 1252);
    if (read != (paths.count > 0) || (read && size <= 20))
        std::abort();
    for (int i = 0; i < paths.count; ++i) {
        const String& p = *paths.get(i);
        if (p.length < 2 || (p.length & 1))
            std::abort();
        for (int u = 0; u < p.length / 2; ++u)
            if (p.data_w()[u] == 0)
                std::abort();
    }

    const std::string list(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> files;
    std::string others;
    if (pf_uri_list_read(list, &files, &others) != !files.empty())
        std::abort();
    for (const std::string& f : files)
        if (f.empty() || f[0] != '/' || f.find('\0') != std::string::npos)
            std::abort();
    if (others.find('\0') != std::string::npos)
        std::abort();
    return 0;
}
