#pragma once
// Streams for tests of code that reads a Reader and writes a Writer piece by
// piece: a reader that hands out its bytes in short pieces of chosen sizes
// (so that every cut a real file or socket could make gets tried) and can
// fail part of the way, and a writer that takes a given number of bytes and
// then refuses.

#include "core/streams/kx_stream.h"

#include <cstring>
#include <random>
#include <string>

namespace stream_test {

class PieceReader : public kx::Reader {
public:
    // Pieces of 1 to max_piece bytes (chosen by seed); with fail_at >= 0,
    // reading stops there as a failed read would, with bytes still left.
    PieceReader(std::string bytes, int max_piece, unsigned seed, int64_t fail_at = -1)
        : bytes_(std::move(bytes)), max_piece_(max_piece), rng_(seed), fail_at_(fail_at)
    {
    }
    bool read(void* buf, int n) override { return read_some(buf, n) == n; }
    int read_some(void* buf, int n) override
    {
        const int64_t end = fail_at_ >= 0 ? fail_at_ : static_cast<int64_t>(bytes_.size());
        int64_t k = static_cast<int64_t>(1 + rng_() % static_cast<unsigned>(max_piece_));
        if (k > n)
            k = n;
        if (k > end - position_)
            k = end - position_;
        if (k <= 0)
            return 0;
        std::memcpy(buf, bytes_.data() + position_, static_cast<size_t>(k));
        position_ += k;
        return static_cast<int>(k);
    }
    int64_t tell() override { return position_; }
    bool seek_to(int64_t n) override
    {
        if (n < 0 || n > static_cast<int64_t>(bytes_.size()))
            return false;
        position_ = n;
        return true;
    }
    bool seek_from_end(int64_t n) override { return seek_to(static_cast<int64_t>(bytes_.size()) + n); }
    bool more() override { return position_ < static_cast<int64_t>(bytes_.size()); }

private:
    std::string bytes_;
    int max_piece_;
    std::mt19937 rng_;
    int64_t fail_at_;
    int64_t position_ = 0;
};

// Takes up to limit bytes in all; the write that would pass it fails.
class LimitedWriter : public kx::Writer {
public:
    explicit LimitedWriter(size_t limit) : limit_(limit) {}
    bool write(const void* p, int n) override
    {
        if (n < 0 || taken.size() + static_cast<size_t>(n) > limit_)
            return false;
        taken.append(static_cast<const char*>(p), static_cast<size_t>(n));
        return true;
    }
    std::string taken;

private:
    size_t limit_;
};

} // namespace stream_test
