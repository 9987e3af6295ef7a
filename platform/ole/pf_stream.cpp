#include "platform/ole/pf_stream.h"

#include <cstring>
#include <new>

namespace kx {

namespace {

class GlobalStream final : public PfObject<PfStream> {
public:
    GlobalStream(pf_global* block, bool owns) : block_(block), owns_(owns) {}

    uint32_t read(void* buffer, uint32_t n, uint32_t* done) override
    {
        if (done)
            *done = 0;
        if (!buffer)
            return PF_STG_E_INVALIDPOINTER;
        const uint64_t size = pf_global_size(block_);
        const uint64_t left = position_ < size ? size - position_ : 0;
        const uint32_t count = left < n ? static_cast<uint32_t>(left) : n;
        if (count > 0) {
            const auto* data = static_cast<const char*>(pf_global_lock(block_));
            std::memcpy(buffer, data + position_, count);
            (void)pf_global_unlock(block_);
            position_ += count;
        }
        if (done)
            *done = count;
        return PF_S_OK;
    }

    uint32_t seek(int64_t move, uint32_t origin, uint64_t* position) override
    {
        uint64_t base;
        switch (origin) {
        case PF_STREAM_SEEK_SET:
            base = 0;
            break;
        case PF_STREAM_SEEK_CUR:
            base = position_;
            break;
        case PF_STREAM_SEEK_END:
            base = pf_global_size(block_);
            break;
        default:
            return PF_STG_E_INVALIDFUNCTION;
        }
        if (move < 0 && static_cast<uint64_t>(-(move + 1)) + 1 > base)
            return PF_STG_E_INVALIDFUNCTION;
        position_ = base + static_cast<uint64_t>(move);
        if (position)
            *position = position_;
        return PF_S_OK;
    }

    uint32_t stat(PfStatStg* out, uint32_t flags) override
    {
        (void)flags;
        if (!out)
            return PF_STG_E_INVALIDPOINTER;
        out->type = PF_STGTY_STREAM;
        out->size = pf_global_size(block_);
        return PF_S_OK;
    }

    uint32_t write(const void* buffer, uint32_t n, uint32_t* done) override
    {
        if (done)
            *done = 0;
        if (!buffer)
            return PF_STG_E_INVALIDPOINTER;
        if (n == 0)
            return PF_S_OK;
        const uint64_t size = pf_global_size(block_);
        const uint64_t end = position_ + n;
        if (end > size) {
            // A block does not grow in place: the bytes move to a larger one,
            // which the stream then owns. A block the caller kept is left
            // as it was.
            pf_global* bigger = pf_global_alloc(static_cast<size_t>(end));
            if (!bigger)
                return PF_E_OUTOFMEMORY;
            if (size > 0) {
                void* to = pf_global_lock(bigger);
                const void* from = pf_global_lock(block_);
                std::memcpy(to, from, static_cast<size_t>(size));
                (void)pf_global_unlock(block_);
                (void)pf_global_unlock(bigger);
            }
            if (owns_)
                (void)pf_global_free(block_);
            block_ = bigger;
            owns_ = true;
        }
        auto* data = static_cast<char*>(pf_global_lock(block_));
        std::memcpy(data + position_, buffer, n);
        (void)pf_global_unlock(block_);
        position_ = end;
        if (done)
            *done = n;
        return PF_S_OK;
    }

private:
    ~GlobalStream() override
    {
        if (owns_)
            (void)pf_global_free(block_);
    }

    void* interface_for(const PfGuid& iid) override
    {
        return iid == PF_IID_ISTREAM || iid == PF_IID_ISEQUENTIALSTREAM ? static_cast<PfStream*>(this)
                                                                         : nullptr;
    }

    pf_global* block_;
    bool owns_;
    uint64_t position_ = 0;
};

} // namespace

uint32_t pf_create_stream_on_hglobal(pf_global* block, bool delete_on_release, PfStream** out)
{
    if (!out)
        return PF_E_INVALIDARG;
    *out = nullptr;
    pf_global* own = nullptr;
    if (!block) {
        own = pf_global_alloc(0);
        if (!own)
            return PF_E_OUTOFMEMORY;
        block = own;
    }
    auto* stream = new (std::nothrow) GlobalStream(block, delete_on_release || own);
    if (!stream) {
        (void)pf_global_free(own);
        return PF_E_OUTOFMEMORY;
    }
    *out = stream;
    return PF_S_OK;
}

} // namespace kx
