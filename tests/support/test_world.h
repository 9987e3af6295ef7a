#pragma once
// The world a test program runs in.
//
// Every test program starts in a folder of its own (test_main.cpp): before
// any test runs, HOME, TMPDIR, XDG_RUNTIME_DIR, XDG_CONFIG_HOME,
// XDG_DATA_HOME, XDG_CACHE_HOME and XDG_STATE_HOME point into a fresh
// folder, which is removed when the program ends. The desktop is left
// behind as well: XDG_CONFIG_DIRS and XDG_DATA_DIRS are the world's own (the
// system's /usr/share without its desktop entries, no /etc/xdg), fontconfig
// reads the project's configuration (tests/support/fonts.conf.in), the
// desktop's variables (its name, display, session bus, input method, locale
// choices) are cleared, LANG is C.UTF-8 and TZ is UTC. Child processes
// (death tests, forks, programs the tests run) inherit it; a test program
// started inside a world uses that world. So nothing a test does lands in
// the user's own folders (lock files, temporary files, settings and mail),
// and nothing the desktop has installed or set changes a result: a case
// about the desktop's own state (a default mail client, installed fonts)
// builds that state inside its world.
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

// XDG_CONFIG_HOME pointed at a new folder of its own ("<prefix>XXXXXX")
// while the keeper lives, so settings and registry trees start empty; the
// world's folder comes back when it goes. path is empty when the folder
// could not be made (and nothing was changed).
class ConfigFolder {
public:
    explicit ConfigFolder(const char* prefix)
    {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        had_ = old != nullptr;
        if (old)
            saved_ = old;
        path = temp_folder(prefix);
        if (!path.empty())
            setenv("XDG_CONFIG_HOME", path.c_str(), 1);
    }
    ~ConfigFolder()
    {
        if (had_)
            setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    ConfigFolder(const ConfigFolder&) = delete;
    ConfigFolder& operator=(const ConfigFolder&) = delete;

    std::string path;

private:
    bool had_ = false;
    std::string saved_;
};

// An environment variable set (or, given no value, unset) while the
// keeper lives; its old value, or its absence, comes back when it goes.
class EnvSet {
public:
    EnvSet(const char* name, const char* value) : name_(name)
    {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (old)
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    EnvSet(const char* name, const std::string& value) : EnvSet(name, value.c_str()) {}
    ~EnvSet()
    {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }
    EnvSet(const EnvSet&) = delete;
    EnvSet& operator=(const EnvSet&) = delete;

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

} // namespace test_world
