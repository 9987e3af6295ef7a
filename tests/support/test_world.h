#pragma once
// The world a test program runs in.
//
// Every test program starts in a folder of its own (test_main.cpp): before
// any test runs, HOME, TMPDIR, XDG_RUNTIME_DIR, XDG_CONFIG_HOME,
// XDG_DATA_HOME, XDG_CACHE_HOME and XDG_STATE_HOME point into a fresh
// folder, which is removed when the program ends. Child processes (death
// tests, forks, programs the tests run) inherit it; a test program started
// inside a world uses that world. So nothing a test does lands in the
// user's own folders: lock files, temporary files, settings and mail.
//
// Tests make their own folders inside it with temp_folder, never by a
// fixed path such as /tmp.

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace test_world {

// The test program's temporary folder ($TMPDIR, which the world sets).
inline std::string temp_root()
{
    const char* t = std::getenv("TMPDIR");
    return t && t[0] == '/' ? t : "/tmp";
}

// A new folder "<prefix>XXXXXX" in the temporary folder, made with
// mkdtemp (mode 0700); its path, empty when it could not be made.
inline std::string temp_folder(const char* prefix)
{
    std::string path = temp_root() + "/" + prefix + "XXXXXX";
    return mkdtemp(path.data()) ? path : std::string();
}

// A new empty file "<prefix>XXXXXX" in the temporary folder, made with
// mkstemp and left open: its descriptor (-1 on failure) and, in path, its
// name.
inline int temp_file(const char* prefix, std::string& path)
{
    path = temp_root() + "/" + prefix + "XXXXXX";
    return mkstemp(path.data());
}

} // namespace test_world
