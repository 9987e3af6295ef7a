#include "platform/ole/pf_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace kx;

namespace {

pf_global* block_of(const char* text)
{
    const size_t n = std::strlen(text);
    pf_global* block = pf_global_alloc(n);
    std::memcpy(pf_global_lock(block), text, n);
    (void)pf_global_unlock(block);
    return block;
}

std::string read_some(PfStream* s, uint32_t n)
{
    std::string buf(n, '\0');
    uint32_t done = 99;
    EXPECT_EQ(s->read(buf.data(), n, &done), PF_S_OK);
    buf.resize(done);
    return buf;
}

TEST(PfStream, ReadsSeeksAndStats)
{
    PfStream* s = nullptr;
    ASSERT_EQ(pf_create_stream_on_hglobal(block_of("hello"), true, &s), PF_S_OK);
    PfStatStg st;
    ASSERT_EQ(s->stat(&st, PF_STATFLAG_NONAME), PF_S_OK);
    EXPECT_EQ(st.size, 5u);
    EXPECT_EQ(st.type, PF_STGTY_STREAM);

    EXPECT_EQ(read_some(s, 3), "hel");
    EXPECT_EQ(read_some(s, 10), "lo"); // short at the end, still S_OK
    EXPECT_EQ(read_some(s, 10), "");

    uint64_t pos = 0;
    ASSERT_EQ(s->seek(-1, PF_STREAM_SEEK_END, &pos), PF_S_OK);
    EXPECT_EQ(pos, 4u);
    EXPECT_EQ(read_some(s, 10), "o");
    ASSERT_EQ(s->seek(-2, PF_STREAM_SEEK_CUR, &pos), PF_S_OK);
    EXPECT_EQ(pos, 3u);

    // Before the start: refused, and the position stays.
    EXPECT_EQ(s->seek(-4, PF_STREAM_SEEK_CUR, &pos), PF_STG_E_INVALIDFUNCTION);
    EXPECT_EQ(s->seek(INT64_MIN, PF_STREAM_SEEK_SET, nullptr), PF_STG_E_INVALIDFUNCTION);
    EXPECT_EQ(s->seek(0, 3, nullptr), PF_STG_E_INVALIDFUNCTION);
    EXPECT_EQ(read_some(s, 1), "l");

    // Past the end: allowed, and nothing to read there.
    ASSERT_EQ(s->seek(100, PF_STREAM_SEEK_SET, &pos), PF_S_OK);
    EXPECT_EQ(pos, 100u);
    EXPECT_EQ(read_some(s, 10), "");

    uint32_t done = 7;
    EXPECT_EQ(s->read(nullptr, 1, &done), PF_STG_E_INVALIDPOINTER);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(s->stat(nullptr, PF_STATFLAG_NONAME), PF_STG_E_INVALIDPOINTER);
    EXPECT_EQ(s->release(), 0u);
}

TEST(PfStream, AnswersTheStreamInterfaces)
{
    PfStream* s = nullptr;
    ASSERT_EQ(pf_create_stream_on_hglobal(nullptr, false, &s), PF_S_OK);
    for (const PfGuid& iid : {PF_IID_ISTREAM, PF_IID_ISEQUENTIALSTREAM}) {
        void* out = nullptr;
        ASSERT_EQ(s->query(iid, &out), PF_S_OK);
        EXPECT_EQ(out, s);
        static_cast<PfStream*>(out)->release();
    }
    void* unknown = nullptr;
    ASSERT_EQ(s->query(PF_IID_IUNKNOWN, &unknown), PF_S_OK);
    static_cast<PfUnknown*>(unknown)->release();
    // No block given: an empty one of the stream's own, freed with it (the
    // leak checker holds us to that).
    PfStatStg st;
    ASSERT_EQ(s->stat(&st, PF_STATFLAG_NONAME), PF_S_OK);
    EXPECT_EQ(st.size, 0u);
    EXPECT_EQ(s->release(), 0u);
}

TEST(PfStream, ACallersBlockOutlivesTheStream)
{
    pf_global* block = block_of("kept");
    PfStream* s = nullptr;
    ASSERT_EQ(pf_create_stream_on_hglobal(block, false, &s), PF_S_OK);
    s->release();
    EXPECT_EQ(std::memcmp(pf_global_lock(block), "kept", 4), 0);
    (void)pf_global_unlock(block);
    EXPECT_EQ(pf_global_free(block), nullptr);
    EXPECT_EQ(pf_create_stream_on_hglobal(nullptr, true, nullptr), PF_E_INVALIDARG);
}

} // namespace

namespace {

// Writes overwrite at the position and grow the stream; a block the caller
// kept is left as it was.
TEST(PfStream, WritesOverwriteAndGrow)
{
    PfStream* s = nullptr;
    ASSERT_EQ(pf_create_stream_on_hglobal(nullptr, true, &s), PF_S_OK);
    uint32_t done = 0;
    ASSERT_EQ(s->write("hello world", 11, &done), PF_S_OK);
    EXPECT_EQ(done, 11u);
    ASSERT_EQ(s->seek(6, PF_STREAM_SEEK_SET, nullptr), PF_S_OK);
    ASSERT_EQ(s->write("there, all", 10, &done), PF_S_OK);
    PfStatStg st;
    ASSERT_EQ(s->stat(&st, PF_STATFLAG_NONAME), PF_S_OK);
    EXPECT_EQ(st.size, 16u);
    ASSERT_EQ(s->seek(0, PF_STREAM_SEEK_SET, nullptr), PF_S_OK);
    EXPECT_EQ(read_some(s, 100), "hello there, all");
    EXPECT_EQ(s->write(nullptr, 1, &done), PF_STG_E_INVALIDPOINTER);
    EXPECT_EQ(done, 0u);
    s->release();

    pf_global* kept = block_of("abc");
    ASSERT_EQ(pf_create_stream_on_hglobal(kept, false, &s), PF_S_OK);
    ASSERT_EQ(s->seek(0, PF_STREAM_SEEK_END, nullptr), PF_S_OK);
    ASSERT_EQ(s->write("def", 3, &done), PF_S_OK);
    ASSERT_EQ(s->seek(0, PF_STREAM_SEEK_SET, nullptr), PF_S_OK);
    EXPECT_EQ(read_some(s, 10), "abcdef");
    s->release();
    EXPECT_EQ(pf_global_size(kept), 3u);
    EXPECT_EQ(std::string(static_cast<const char*>(pf_global_lock(kept)), 3), "abc");
    (void)pf_global_unlock(kept);
    EXPECT_EQ(pf_global_free(kept), nullptr);
}

} // namespace
