#include "platform/runtime/pf_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

using namespace kx;

namespace {

// Whether the kernel's map of this process marks the mapping holding
// address as advised for huge pages (the "hg" of its VmFlags).
bool advised_for_huge_pages(uintptr_t address)
{
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        unsigned long long start = 0, end = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> start >> dash >> end && dash == '-' && line.find(':') > line.find(' ')) {
            inside = address >= start && address < end;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0)
            return (line + " ").find(" hg ") != std::string::npos;
    }
    return false;
}

bool kernel_has_huge_pages()
{
    struct stat st;
    return ::stat("/sys/kernel/mm/transparent_hugepage/enabled", &st) == 0;
}

TEST(PfMemory, HugePageSizeIsAPowerOfTwoOfSeveralPages)
{
    const size_t h = pf_memory_huge_page_size();
    EXPECT_GE(h, size_t{64} << 10);
    EXPECT_EQ(h & (h - 1), 0u);
    EXPECT_EQ(pf_memory_huge_page_size(), h);
}

TEST(PfMemory, HugePagesAreAdvisedOnlyForWholePagesInsideTheRange)
{
    const size_t h = pf_memory_huge_page_size();
    // Five huge pages, aligned, written before and checked after: the
    // advice never changes what the memory holds.
    const size_t block = 5 * h;
    auto* p = static_cast<unsigned char*>(std::aligned_alloc(h, block));
    ASSERT_NE(p, nullptr);
    for (size_t i = 0; i < block; ++i)
        p[i] = static_cast<unsigned char>(i * 7 + 3);
    const uintptr_t base = reinterpret_cast<uintptr_t>(p);

    EXPECT_FALSE(pf_memory_huge_pages_advise(nullptr, block));
    EXPECT_FALSE(pf_memory_huge_pages_advise(p, 0));
    EXPECT_FALSE(pf_memory_huge_pages_advise(p + 1, h)); // no whole page inside
    EXPECT_FALSE(pf_memory_huge_pages_advise(p + 1, SIZE_MAX)); // wraps

    if (!kernel_has_huge_pages()) {
        std::free(p);
        GTEST_SKIP() << "no transparent huge pages in this kernel";
    }
    // From one byte into the first page to one byte short of the end of the
    // fourth: only the second and third pages are whole inside.
    EXPECT_TRUE(pf_memory_huge_pages_advise(p + 1, 4 * h - 2));
    struct Row {
        const char* note;
        size_t page;
        bool advised;
    } rows[] = {
        {"the page the range starts inside", 0, false},
        {"the first whole page", 1, true},
        {"the second whole page", 2, true},
        {"the page the range ends inside", 3, false},
        {"the page after the range", 4, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        EXPECT_EQ(advised_for_huge_pages(base + r.page * h), r.advised);
        EXPECT_EQ(advised_for_huge_pages(base + r.page * h + h - 1), r.advised);
    }
    for (size_t i = 0; i < block; ++i)
        if (p[i] != static_cast<unsigned char>(i * 7 + 3)) {
            ADD_FAILURE() << "byte " << i << " changed";
            break;
        }
    std::free(p);
}

} // namespace
