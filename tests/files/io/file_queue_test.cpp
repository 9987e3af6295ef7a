/*
 * Checks a read-ahead file queue and the temporary file helpers. Names go in through add, workers
 * begun by start read the files ahead, and get hands out the content, reading it at once if no
 * worker has done so. Finished entries stay until remove or shutdown, and their number limits how
 * far the workers read ahead. CountingQueue records each read, which lets the tests prove that a
 * file is not read twice.
 */
#include "files/io/kx_file_queue.h"

#include "files/io/kx_temp_file.h"
#include "tests/files/support/file_test_support.h"

#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>

using namespace kx;

using namespace file_test;

namespace {

// Counts the reads of each name.
class CountingQueue : public FileWorkQueue {
public:
    // Guards reads, since process runs on worker threads and also for a get with no worker
    // started.
    std::mutex m;
    std::map<std::string, int> reads;
    std::atomic<int> stored_calls{0};

    int process(const String& name, String& result) override
    {
        {
            // The lock covers the count only and is released before the file is read, so counting
            // does not force the workers to read one at a time.
            std::lock_guard<std::mutex> g(m);
            ++reads[std::string(name.data, static_cast<size_t>(name.length))];
        }
        return FileWorkQueue::process(name, result);
    }
    void stored(const String&, String*) override { ++stored_calls; }
    // Indexing the map adds a zero for an unknown name. That is a write, so the lock is needed
    // here too.
    int reads_of(const std::string& name)
    {
        std::lock_guard<std::mutex> g(m);
        return reads[name];
    }
};

// Shows a null pointer as "<null>", which keeps a missing value apart from an empty one.
std::string bytes(const String* s) { return s ? std::string(s->data ? s->data : "", static_cast<size_t>(s->length)) : "<null>"; }

// Lengths vary and the number at the end makes each content unique: 8 gives 100 letters and then
// "8". Mixed-up or cut results are noticed.
std::string content_of(int i)
{
    std::string s(static_cast<size_t>(i % 7) * 100, 'a');
    s += std::to_string(i);
    return s;
}

int done_count(FileWorkQueue& q)
{
    CriticalSectionGuard g(q.lock);
    return q.done.count;
}

// The workers take names off the list under the lock; read it the same way.
int pending_count(FileWorkQueue& q)
{
    CriticalSectionGuard g(q.lock);
    return q.pending.count;
}

class FileQueue : public testing::Test {
protected:
    std::string dir;
    void SetUp() override
    {
        dir = test_world::temp_folder("file_queue_test_");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string at(const std::string& name) const { return dir + "/" + name; }
    std::string at_n(const char* prefix, int i) const
    {
        std::string s = dir;
        s += '/';
        s += prefix;
        s += std::to_string(i);
        return s;
    }
};

} // namespace

TEST_F(FileQueue, NamesDifferingInCaseShareOneEntry)
{
    put(at("A.EML"), "message a"); // read under the first name queued
    CountingQueue q;
    q.add((" " + dir + "/A.EML\r\n").c_str());
    q.add((dir + "/a.eml").c_str());
    q.add("  \r\n"); // ignored
    // Spaces and line ends are trimmed and the blank name is dropped, but names differing in case
    // both stay queued; they meet only when worked through. No worker runs yet, so no lock is
    // taken.
    EXPECT_EQ(q.pending.count, 2);
    ASSERT_TRUE(q.start());
    // Bounded wait (5 s) for the worker to work through both names.
    for (int i = 0; i < 500 && pending_count(q) > 0; ++i)
        usleep(10000);
    const String* upper = q.get((dir + "/A.EML").c_str());
    const String* lower = q.get((dir + "/a.eml").c_str());
    // Equal pointers prove one shared entry, not two equal copies.
    EXPECT_EQ(upper, lower);
    EXPECT_EQ(bytes(upper), "message a");
    EXPECT_EQ(q.reads_of(dir + "/A.EML"), 1);
    EXPECT_EQ(q.get(""), nullptr);
    q.shutdown();
    // shutdown returns only after the workers have ended and the finished entries are gone.
    EXPECT_EQ(q.workers.load(), 0);
    EXPECT_EQ(q.done.count, 0);
}

TEST_F(FileQueue, GetReadsAtOnceAndOnlyOnce)
{
    put(at("x.txt"), "x");
    CountingQueue q;
    EXPECT_EQ(bytes(q.get(at("x.txt").c_str())), "x");
    // Found without regard to case, so the file is not read again.
    EXPECT_EQ(bytes(q.get(at("X.TXT").c_str())), "x");
    EXPECT_EQ(q.reads_of(at("x.txt")), 1);
    EXPECT_EQ(q.stored_calls.load(), 1);
    // A file that cannot be read gives an empty value.
    EXPECT_EQ(bytes(q.get(at("missing").c_str())), "");
    // Removing the entry forgets its content, so the next get reads the file a second time.
    q.remove(at("x.txt").c_str());
    EXPECT_EQ(bytes(q.get(at("x.txt").c_str())), "x");
    EXPECT_EQ(q.reads_of(at("x.txt")), 2);
    q.shutdown();
}

TEST_F(FileQueue, ReadAheadStopsAtTheLimit)
{
    CountingQueue q;
    for (int i = 0; i < 30; ++i) {
        put(at_n("f", i), "content");
        q.add(at_n("f", i).c_str());
    }
    ASSERT_TRUE(q.start());
    // Polls for up to 5 s, 500 times 10 ms, so a stuck worker fails the test instead of hanging
    // it.
    for (int i = 0; i < 500 && done_count(q) < 20; ++i)
        usleep(10000);
    ASSERT_EQ(done_count(q), 20);
    usleep(200000); // four of the worker's sleeps
    EXPECT_EQ(done_count(q), 20);
    EXPECT_EQ(pending_count(q), 10);
    // One finished entry less makes room for one more read: pending goes from 10 to 9 and done
    // returns to 20.
    q.remove(at("f0").c_str());
    for (int i = 0; i < 500 && pending_count(q) > 9; ++i)
        usleep(10000);
    EXPECT_EQ(pending_count(q), 9);
    EXPECT_EQ(done_count(q), 20);
    q.shutdown();
}

TEST_F(FileQueue, ManyWorkersUnderLoadReadEachFileOnce)
{
    constexpr int files = 300;
    CountingQueue q;
    for (int i = 0; i < files; ++i) {
        put(at_n("m", i), content_of(i));
        q.add(at_n("m", i).c_str());
    }
    // Many workers compete with the get calls below, which may meet a name still waiting, being
    // read or already finished. Each case must give the full content from a single read.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(q.start());
    for (int i = 0; i < files; ++i) {
        const std::string name = at_n("m", i);
        const String* v = q.get(name.c_str());
        ASSERT_EQ(bytes(v), content_of(i));
        // Makes room under the read-ahead limit so that the workers can go on.
        q.remove(name.c_str());
    }
    q.shutdown();
    EXPECT_EQ(q.workers.load(), 0);
    for (int i = 0; i < files; ++i)
        EXPECT_EQ(q.reads_of(at_n("m", i)), 1) << i;
}

TEST_F(FileQueue, TempFileNumbersATakenName)
{
    const String folder = temp_folder();
    ASSERT_GT(folder.length, 0);
    const std::string base = std::string(folder.data) + "kx_queue_photo.jpg";
    // The wanted name is taken, so TempFile must put a 2 before the extension and leave this file
    // alone.
    put(base, "old");
    TempFile t;
    t.content.append_cstr("jpeg bytes");
    const std::string first = t.path("kx_queue_photo.jpg");
    EXPECT_EQ(first, std::string(folder.data) + "kx_queue_photo2.jpg");
    EXPECT_EQ(get(first), "jpeg bytes");
    // Changing the file on disk shows that a later path call returns the stored path and neither
    // rewrites the file nor uses the new name.
    put(first, "changed");
    EXPECT_EQ(std::string(t.path("other.jpg")), first); // no second write
    EXPECT_EQ(get(first), "changed");
    t.remove();
    EXPECT_FALSE(there(first));
    // rfind with position 0 tests for a prefix: without a name the file still lands in the
    // temporary folder.
    EXPECT_EQ(std::string(t.path(nullptr)).rfind(folder.data, 0), 0u);
    t.remove();

    // An outside name cannot leave the temporary folder.
    TempFile evil;
    const std::string p = evil.path("../../etc/kx_queue_evil");
    EXPECT_EQ(p, std::string(folder.data) + "kx_queue_evil");
    evil.remove();
    // This file lies in the temporary folder, not in dir, so TearDown would not remove it.
    unlink(base.c_str());
}

TEST_F(FileQueue, NamedTemporaryFiles)
{
    String name;
    // An empty name means there is no file to delete, which counts as success.
    EXPECT_TRUE(file_remove_named(name));
    ASSERT_TRUE(temp_named_replace_string(name, [] { String s; s.append_cstr("one"); return s; }()));
    const std::string first(name.data);
    EXPECT_EQ(get(first), "one");
    ASSERT_TRUE(temp_named_replace(name, "two", 3));
    // Each replacement writes a file under a new name and deletes the one named before.
    EXPECT_FALSE(there(first));
    const std::string second(name.data);
    EXPECT_EQ(get(second), "two");
    ASSERT_TRUE(temp_named_replace_empty(name));
    EXPECT_FALSE(there(second));
    EXPECT_EQ(get(name.data), "");
    EXPECT_TRUE(file_remove_named(name));
    // After a successful delete the name is emptied, so it cannot point to a file that is gone.
    EXPECT_EQ(name.length, 0);

    // A name whose file is already gone stays as it is.
    name.append_cstr(at("gone").c_str());
    EXPECT_FALSE(file_remove_named(name));
    EXPECT_EQ(std::string(name.data), at("gone"));
}
