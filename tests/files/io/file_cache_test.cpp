#include "files/io/kx_file_cache.h"

#include "tests/files/support/file_test_support.h"

#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

using namespace kx;

using namespace file_test;

namespace {

constexpr int64_t mib = 1024 * 1024;

String text(const char* s)
{
    String out;
    out.append_cstr(s);
    return out;
}

std::string bytes(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }

class SharedFileCache : public testing::Test {
protected:
    std::string dir;
    void SetUp() override
    {
        dir = test_world::temp_folder("file_cache_test_");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override
    {
        file_cache_destroy();
        file_cache_entry_clear();
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    std::string at(const std::string& name) const { return dir + "/" + name; }
    // A sparse file of the size: big on paper, nothing on disk or in memory.
    std::string sparse(const std::string& name, int64_t size)
    {
        const std::string p = at(name);
        put(p, "");
        EXPECT_EQ(truncate(p.c_str(), size), 0);
        return p;
    }
};

TEST(FileCacheDeathTest, AWorkerStillRunningAtExitKeepsTheCaches)
{
    // The process exits while a worker (the mass-mail engine, the message
    // builder) still uses both caches: they must not be torn down under it
    // (the sanitizer tree reports any use of a destroyed one).
    EXPECT_EXIT(
        {
            static std::atomic<int> rounds{0};
            std::thread([] {
                const String content = text("picture");
                for (;;) {
                    {
                        FileCacheRef ref;
                        file_cache_put_content("image1", content, ref);
                        FileCacheRef found;
                        if (!file_cache_find("IMAGE1", found))
                            std::_Exit(2);
                    }
                    (void)file_cache_remove("image1");
                    if (!file_cache_entry_set_path("note", content) || !file_cache_entry_find("note"))
                        std::_Exit(3);
                    ++rounds;
                }
            }).detach();
            while (rounds.load() < 100)
                std::this_thread::yield();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace

TEST_F(SharedFileCache, TrimToSizeDropsTheOldestUnreferenced)
{
    FileCacheRef ref;
    file_cache_put_path("one", sparse("1", 30 * mib).c_str(), ref);
    file_cache_put_path("two", sparse("2", 30 * mib).c_str(), ref);
    file_cache_put_path("three", sparse("3", 30 * mib).c_str(), ref);
    ref.reset();
    EXPECT_EQ(file_cache_total_size(), 90 * mib);
    EXPECT_EQ(file_cache_trim_to_size(), 2);
    EXPECT_EQ(file_cache_total_size(), 30 * mib);
    FileCacheRef found;
    EXPECT_TRUE(file_cache_find("THREE", found));
    EXPECT_FALSE(file_cache_find("one", found));
    EXPECT_TRUE(found); // a failed find leaves the held reference alone
}

TEST_F(SharedFileCache, LimitsAndReferences)
{
    // Exactly at the limit nothing goes; one byte over, the oldest
    // unreferenced entry goes, passing over a referenced older one.
    FileCacheRef held;
    FileCacheRef tmp;
    file_cache_put_path("held", sparse("h", 20 * mib).c_str(), held);
    file_cache_put_path("a", sparse("a", 10 * mib).c_str(), tmp);
    file_cache_put_path("b", sparse("b", 10 * mib).c_str(), tmp);
    tmp.reset();
    EXPECT_EQ(file_cache_total_size(), file_cache_limit);
    EXPECT_EQ(file_cache_trim_to_size(), 0);
    file_cache_put_content("c", text("x"), tmp);
    tmp.reset();
    EXPECT_EQ(file_cache_trim_to_size(), 1);
    EXPECT_FALSE(file_cache_find("a", tmp));
    EXPECT_TRUE(file_cache_find("held", tmp));
    tmp.reset();

    // Recency: a looked-up entry becomes the newest.
    EXPECT_TRUE(file_cache_find("b", tmp));
    tmp.reset();
    // A referenced entry survives remove and trim; trim keeps the last one.
    EXPECT_FALSE(file_cache_remove("held"));
    EXPECT_EQ(file_cache_trim(), 2); // c and b; held is passed over
    EXPECT_EQ(file_cache_count(), 1);
    held.reset();
    EXPECT_EQ(file_cache_trim(), 0); // the last entry stays
    EXPECT_TRUE(file_cache_remove("held"));
    EXPECT_FALSE(file_cache_remove("held"));
}

TEST_F(SharedFileCache, GetLoadsAndDropsFailures)
{
    put(at("img.png"), "png data");
    FileCacheRef ref;
    int error = -1;
    bool found = true;
    ASSERT_TRUE(file_cache_get(at("img.png").c_str(), ref, nullptr, &error, &found));
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(found);
    EXPECT_EQ(bytes(ref->content), "png data");
    EXPECT_TRUE(ref->loaded);
    // Found and loaded: no second read.
    put(at("img.png"), "changed");
    ASSERT_TRUE(file_cache_get(at("img.png").c_str(), ref, nullptr, &error, &found));
    EXPECT_TRUE(found);
    EXPECT_EQ(bytes(ref->content), "png data");

    EXPECT_FALSE(file_cache_get(at("missing").c_str(), ref, "key", &error, nullptr));
    EXPECT_NE(error, 0);
    EXPECT_FALSE(ref);
    EXPECT_EQ(file_cache_count(), 1);
}

TEST_F(SharedFileCache, EntriesWriteAndReleaseTheirTemporaryFile)
{
    FileCacheRef ref;
    String content = text("inline image");
    file_cache_take_content("cid:1", content, ref);
    EXPECT_EQ(content.length, 0);
    const std::string temp = ref->path_get();
    ASSERT_FALSE(temp.empty());
    EXPECT_TRUE(ref->owns_temp);
    EXPECT_EQ(get(temp), "inline image");
    EXPECT_EQ(std::string(ref->path_get()), temp);
    EXPECT_EQ(ref->size(), 12);

    // A new path deletes the owned file.
    ref->set_path(at("real.png").c_str());
    EXPECT_FALSE(there(temp));
    EXPECT_FALSE(ref->owns_temp);
    EXPECT_FALSE(ref->release_temp());

    // Letting go of the cache deletes a file an entry still owns, once
    // nobody holds the entry.
    FileCacheRef other;
    file_cache_put_content("cid:2", text("second"), other);
    const std::string temp2 = other->path_get();
    file_cache_destroy();
    EXPECT_TRUE(there(temp2));
    EXPECT_EQ(bytes(other->content), "second");
    other.reset();
    EXPECT_FALSE(there(temp2));

    // An unloaded entry without a file: size 0; get_content fails.
    FileCacheExFile e;
    e.path = text(at("none").c_str());
    EXPECT_EQ(e.size(), 0);
    String out;
    EXPECT_FALSE(e.get_content(out));
    EXPECT_EQ(e.content_get(), nullptr);
    put(at("none"), "now");
    EXPECT_EQ(e.size(), 3);
    EXPECT_TRUE(e.get_content(out));
    EXPECT_EQ(bytes(out), "now");
}

TEST_F(SharedFileCache, PlainCache)
{
    FileCacheExFile* a = file_cache_entry_set_path("Photo.JPG", text("/x/photo.jpg"));
    ASSERT_NE(a, nullptr);
    a->user_value1 = 7;
    EXPECT_TRUE(a->user_flag);
    EXPECT_EQ(file_cache_entry_find("photo.jpg"), a);
    EXPECT_EQ(file_cache_entry_set_path("PHOTO.jpg", text("/y")), a);
    EXPECT_EQ(bytes(a->path), "/y");
    EXPECT_EQ(a->user_value1, 7);
    EXPECT_EQ(file_cache_entry_find("other"), nullptr);
    // Many entries: the table grows and earlier pointers stay valid.
    for (int i = 0; i < 500; ++i)
        file_cache_entry_set_path(std::to_string(i).c_str(), text("p"));
    EXPECT_EQ(file_cache_entry_find("photo.jpg"), a);
}
