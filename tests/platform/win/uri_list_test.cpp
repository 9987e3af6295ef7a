// The URI lists that other programs hand over: only files of this machine
// become paths; everything else is kept as text.

#include "platform/win/pf_win_uri_list.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

namespace kx {
namespace {

// Each row is one incoming list, read once into fresh outputs, so nothing carries over from the
// row before. SCOPED_TRACE adds the row's note to a failure.
TEST(UriList, GivesPathsOnlyForFilesOfThisMachine)
{
    // The size passed below is one less than the array, so the last byte stays zero and ends the
    // name even when gethostname fills the rest.
    char host[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    struct Row {
        std::string list;
        std::vector<std::string> paths;
        std::string others;
        const char* note;
    };
    // The first row splits its literal before "e#1.eml" because a hex escape swallows the hex
    // digits after it: \x9fe would be read as one escape.
    const Row rows[] = {
        {"file:///tmp/a%20b.txt\r\nfile:///home/u/gr%C3%BC%C3%9Fe%231.eml\r\n",
         {"/tmp/a b.txt", "/home/u/gr\xc3\xbc\xc3\x9f" "e#1.eml"}, "", "percent-decoded"},
        {"# a comment\r\nfile://localhost/srv/c\nFILE:///x\r\n", {"/srv/c", "/x"}, "", "localhost, LF ends, any case"},
        {"file://" + std::string(host) + "/here\r\n", {"/here"}, "", "this machine's name"},
        {"file://elsewhere.example/there\r\nhttp://example.org/x\r\n", {},
         "file://elsewhere.example/there\r\nhttp://example.org/x\r\n", "another host and another scheme are text"},
        {"file:///a%00b\r\nfile:///ok\r\n", {"/ok"}, "file:///a%00b\r\n", "a zero byte makes no path, only text"},
        {"file://\r\nfile:///%zz\r\n", {"/%zz"}, "file://\r\n", "no path at all; a bad escape stays as it is"},
        {"", {}, "", "empty"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        std::vector<std::string> paths;
        std::string others;
        // The answer is true exactly when a path came out, so leftover text alone gives false.
        EXPECT_EQ(pf_uri_list_read(r.list, &paths, &others), !r.paths.empty());
        EXPECT_EQ(paths, r.paths);
        EXPECT_EQ(others, r.others);
    }
}

} // namespace
} // namespace kx
