// Fuzz target of the tar header reader: the input is walked as a tar
// stream, entry by entry, so the ustar fields, GNU long names and PAX
// records ('x' and global 'g') see hostile bytes; each entry's name, sizes
// and next header position are taken as a reader of the archive takes
// them.

#include "core/streams/kx_stream.h"
#include "core/time/kx_date.h"
#include "files/archive/kx_archive.h"

#include <cstddef>
#include <cstdint>

using namespace kx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 21))
        return 0;
    MemoryStream in;
    in.data.set(data, static_cast<int>(size));
    TarEntry entry;
    TarEntry::Info info;
    int entries = 0;
    for (int code = entry.read_first(in, info); code == 0 && entries < 100000; code = entry.read_next(in, info)) {
        ++entries;
        DateTime t;
        entry.mtime(t);
        entry.size();
        entry.next_header_offset();
        (void)archive_entry_name_is_safe(info.name.data);
    }
    return 0;
}
