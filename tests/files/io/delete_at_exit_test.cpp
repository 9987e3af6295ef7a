// The list of files deleted when the program ends.

#include "files/io/kx_delete_at_exit.h"

#include "tests/files/support/file_test_support.h"
#include "tests/files/support/path_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace kx;

using namespace path_test;
using namespace file_test;

namespace {

String s8(const std::string& text)
{
    String s;
    s.set(text.data(), static_cast<int>(text.size()));
    return s;
}

class DeleteAtExit : public TempWork {};

TEST_F(DeleteAtExit, ListedFilesGoOnceEach)
{
    put(at("a.tmp"), "a");
    put(at("b.tmp"), "b");
    put(at("kept.tmp"), "k");
    file_delete_at_exit(s8(at("a.tmp")));
    file_delete_at_exit(s8(at("a.tmp"))); // listed once
    file_delete_at_exit(s8(at("b.tmp")));
    file_delete_at_exit(s8(at("gone-already.tmp")));
    file_delete_at_exit(String()); // ignored
    EXPECT_EQ(files_delete_at_exit_now(), 2);
    EXPECT_FALSE(there(at("a.tmp")));
    EXPECT_FALSE(there(at("b.tmp")));
    EXPECT_TRUE(there(at("kept.tmp")));
    EXPECT_EQ(files_delete_at_exit_now(), 0); // the list is empty now
}

TEST_F(DeleteAtExit, FilesGoWhenTheProgramEnds)
{
    put(at("exit.tmp"), "x");
    EXPECT_EXIT(
        {
            file_delete_at_exit(s8(at("exit.tmp")));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(there(at("exit.tmp")));
}

} // namespace
