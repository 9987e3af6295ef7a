// Viewing a log through its copy: the copy lies in the user's own
// temporary folder (0700), is the file's bytes, mode 0600, and goes to the
// desktop's opener (a recording one); a link planted at "TempLog.TXT"
// leads nowhere (the copy takes a numbered name, the link's target stays);
// a log that cannot be read shows the error box and opens nothing.

#include "client/temp_log.h"

#include "files/io/kx_temp_file.h"
#include "tests/dialogs/prompt_world.h"
#include "tests/support/fake_opener.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace ostrel;

namespace {

std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

mode_t mode_of(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

class TempLogTest : public kx::prompt_world::PromptTest {};

} // namespace

TEST_F(TempLogTest, TheCopyIsPrivateAndOpened)
{
    test_world::FakeOpener opener("ostrel-templog-");
    ASSERT_FALSE(opener.folder.empty());
    const std::string log = opener.folder + "/massmail.log";
    {
        std::ofstream(log, std::ios::binary) << "Sent to a@example.com\r\nSent to b@example.com\r\n";
    }
    const kx::String temp = kx::temp_folder();
    const std::string folder(temp.data, size_t(temp.length));
    // Someone planted a link at the name.
    const std::string planted_target = opener.folder + "/victim";
    {
        std::ofstream(planted_target) << "keep";
    }
    const std::string planted = folder + TEMP_LOG_NAME;
    ::unlink(planted.c_str());
    ASSERT_EQ(::symlink(planted_target.c_str(), planted.c_str()), 0);

    std::string copy;
    EXPECT_TRUE(temp_log_show(nullptr, log, &copy));
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(copy.rfind(folder, 0), 0u) << copy;
    EXPECT_NE(copy, planted);
    EXPECT_EQ(read_all(copy), read_all(log));
    EXPECT_EQ(mode_of(copy), 0600u);
    EXPECT_EQ(mode_of(folder.substr(0, folder.size() - 1)), 0700u);
    EXPECT_EQ(read_all(planted_target), "keep");
    const std::vector<std::string> args = opener.recorded();
    ASSERT_EQ(args.size(), 1u);
    EXPECT_EQ(args[0], copy);
    EXPECT_TRUE(kx::prompt_world::g_boxes.empty());
    ::unlink(planted.c_str());
    ::unlink(copy.c_str());

    // A log that is not there: the box, nothing opened.
    EXPECT_FALSE(temp_log_show(nullptr, opener.folder + "/missing.log"));
    ASSERT_EQ(kx::prompt_world::g_boxes.size(), 1u);
    EXPECT_NE(kx::prompt_world::g_boxes[0].find("The log file \""), std::string::npos);
    EXPECT_NE(kx::prompt_world::g_boxes[0].find("TempLog.TXT\" failed to open.\r\n\r\n"), std::string::npos)
        << kx::prompt_world::g_boxes[0];
    EXPECT_TRUE(opener.recorded().empty()) << "nothing more opened";
    // An empty path does nothing.
    EXPECT_FALSE(temp_log_show(nullptr, ""));
    EXPECT_EQ(kx::prompt_world::g_boxes.size(), 1u);
}
