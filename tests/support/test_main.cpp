// The main of every test program: it makes the program's own world (see
// test_world.h), runs the tests and removes the world again.

#include "tests/support/test_world.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Set in the environment of a program that runs inside a world; its
// children find the world there and keep it.
constexpr const char* k_world_variable = "OSTREL_TEST_WORLD";

struct Place {
    const char* variable;
    const char* folder;
};

// Every variable that names one of the user's own places.
constexpr Place k_places[] = {
    {"HOME", "home"},
    {"TMPDIR", "tmp"},
    {"XDG_RUNTIME_DIR", "run"},
    {"XDG_CONFIG_HOME", "config"},
    {"XDG_DATA_HOME", "data"},
    {"XDG_CACHE_HOME", "cache"},
    {"XDG_STATE_HOME", "state"},
};

// Makes the world and points the places into it; its folder, empty when
// this program runs inside a world already.
std::string enter_world()
{
    if (const char* inherited = std::getenv(k_world_variable); inherited && *inherited)
        return std::string();
    const std::string root = test_world::temp_folder("ostrel-test-");
    if (root.empty()) {
        std::perror("cannot make the test world");
        std::exit(1);
    }
    for (const Place& p : k_places) {
        const std::string folder = root + "/" + p.folder;
        if (mkdir(folder.c_str(), 0700) != 0 || setenv(p.variable, folder.c_str(), 1) != 0) {
            std::perror(folder.c_str());
            std::exit(1);
        }
    }
    setenv(k_world_variable, root.c_str(), 1);
    return root;
}

void leave_world(const std::string& root)
{
    // Tests may leave folders without write permission behind.
    const std::string command = "chmod -R u+rwx '" + root + "' 2>/dev/null; rm -rf '" + root + "'";
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "cannot remove the test world %s\n", root.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleMock(&argc, argv);
    const pid_t self = getpid();
    const std::string world = enter_world();
    const int result = RUN_ALL_TESTS();
    // Only the program that made the world removes it, never a forked child.
    if (!world.empty() && getpid() == self)
        leave_world(world);
    return result;
}
