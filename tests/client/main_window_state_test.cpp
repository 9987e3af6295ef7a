/*
 * Saves the main window's position text and toolbar flag to a file and loads them back. The tests
 * first write a good file through main_window_state_save, then reload it, cut its bytes, or lock
 * the folder before a second save. get and put move raw bytes without the state code, so the file
 * can be compared and damaged exactly.
 */
#include "client/main_window_state.h"

#include "tests/core/support/string_test_support.h"
#include "tests/support/folder_lock.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

using namespace kx;
using namespace ostrel;
using string_test::make;
using string_test::text;

namespace {

// A file that cannot be opened reads as an empty string, which the "missing" case below relies on
// when it compares against its empty bytes.
std::string get(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}
void put(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

class MainWindowStateFile : public ::testing::Test {
protected:
    std::string root = test_world::temp_folder("ostrel-state-");
    std::string path = root + "/tovranag.dat";
    void TearDown() override { (void)std::system(("rm -rf '" + root + "'").c_str()); }
};

TEST_F(MainWindowStateFile, RoundTrip)
{
    struct Case {
        const char* position;
        bool shown;
    };
    const Case cases[] = {{"max 10,20,810,620", false}, {"left 0,0,400,300", true}, {"", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        MainWindowState out;
        out.position = make(c.position);
        out.toolbar_shown = c.shown;
        ASSERT_TRUE(main_window_state_save(path.c_str(), out));
        MainWindowState in;
        // Both fields start out different from what was saved, so a load that reports success
        // without filling them fails here, also for the empty position.
        in.position = make("unchanged");
        in.toolbar_shown = !c.shown;
        ASSERT_TRUE(main_window_state_load(path.c_str(), in));
        EXPECT_EQ(text(in.position), c.position);
        EXPECT_EQ(in.toolbar_shown, c.shown);
    }
}

TEST_F(MainWindowStateFile, MissingOrDamagedLeavesTheDefaults)
{
    MainWindowState good;
    good.position = make("10,20,300,200");
    good.toolbar_shown = false;
    ASSERT_TRUE(main_window_state_save(path.c_str(), good));
    const std::string whole = get(path);
    // With more than 16 bytes, the half cut keeps at least 8 bytes and the 8-byte cut really loses
    // data.
    ASSERT_GT(whole.size(), 16u);
    struct Case {
        const char* name;
        std::string bytes; // empty: no file
    };
    const Case cases[] = {
        {"missing", ""},
        {"not a store", "this is not a record store at all"},
        {"cut short", whole.substr(0, whole.size() / 2)},
        {"header only", whole.substr(0, 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (void)std::remove(path.c_str());
        if (!c.bytes.empty())
            put(path, c.bytes);
        MainWindowState in;
        (void)main_window_state_load(path.c_str(), in);
        // Whatever could not be read keeps its default.
        EXPECT_TRUE(in.toolbar_shown);
        EXPECT_EQ(text(in.position), "");
        // A damaged file is never changed by reading it.
        EXPECT_EQ(get(path), c.bytes);
    }
}

TEST_F(MainWindowStateFile, FailedSaveKeepsTheOldFile)
{
    MainWindowState old;
    old.toolbar_shown = false;
    ASSERT_TRUE(main_window_state_save(path.c_str(), old));
    const std::string before = get(path);
    // Taken only after the first save, which needs a writable folder.
    test_world::FolderLock lock(root);
    if (!lock.locked())
        GTEST_SKIP() << "this file system cannot lock a folder against root";
    MainWindowState now;
    now.toolbar_shown = true;
    EXPECT_FALSE(main_window_state_save(path.c_str(), now));
    EXPECT_EQ(get(path), before);
}

} // namespace
