#pragma once
// COM streams (IStream) over movable global memory blocks: the form in which
// the clipboard, drag and drop and the rich-edit loader pass bytes around.
// Our streams are read (Read, Seek and Stat) and written (Write).

#include "platform/ole/pf_com.h"
#include "platform/runtime/pf_global.h"

#include <cstdint>

namespace kx {

// Seek origins (STREAM_SEEK_*).
constexpr uint32_t PF_STREAM_SEEK_SET = 0;
constexpr uint32_t PF_STREAM_SEEK_CUR = 1;
constexpr uint32_t PF_STREAM_SEEK_END = 2;

// Stat flags: our streams have no names, so both forms give none.
constexpr uint32_t PF_STATFLAG_DEFAULT = 0;
constexpr uint32_t PF_STATFLAG_NONAME = 1;
constexpr uint32_t PF_STGTY_STREAM = 2;

// The STATSTG fields a stream fills.
struct PfStatStg {
    uint32_t type = 0;
    uint64_t size = 0;
};

class PfStream : public PfUnknown {
public:
    // Up to n bytes from the position into buffer; *done (when not null) is
    // the count read, short at the end. PF_STG_E_INVALIDPOINTER for a null
    // buffer.
    virtual uint32_t read(void* buffer, uint32_t n, uint32_t* done) = 0;
    // Moves the position; *position (when not null) is the new one. A move
    // before the start fails with PF_STG_E_INVALIDFUNCTION and changes
    // nothing; a position past the end reads nothing.
    virtual uint32_t seek(int64_t move, uint32_t origin, uint64_t* position) = 0;
    virtual uint32_t stat(PfStatStg* out, uint32_t flags) = 0;
    // n bytes at the position, growing the stream as needed; *done (when not
    // null) is the count written. A stream that cannot be written gives
    // PF_STG_E_ACCESSDENIED and writes nothing.
    virtual uint32_t write(const void* buffer, uint32_t n, uint32_t* done)
    {
        (void)buffer;
        (void)n;
        if (done)
            *done = 0;
        return PF_STG_E_ACCESSDENIED;
    }

protected:
    ~PfStream() = default;
};

// CreateStreamOnHGlobal: a stream over block, at position 0, with one
// reference for the caller. With delete_on_release the last release frees
// the block; without it the block stays the caller's and must outlive the
// stream. A null block gives the stream a new empty block of its own, freed
// with it (Windows would leave that block to the caller, who has no handle
// to it).
uint32_t pf_create_stream_on_hglobal(pf_global* block, bool delete_on_release, PfStream** out);

} // namespace kx
