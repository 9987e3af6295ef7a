// The main of every test program: it makes the program's own world (see
// test_world.h), runs the tests and removes the world again.

#include "tests/support/test_world.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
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

// Where worlds are made: OSTREL_TEST_WORLD_BASE when it names a folder,
// else /dev/shm when it is a memory file system that may hold programs,
// else the temporary folder. The framework writes its settings files
// through a synced replace (two fsyncs each), and a fresh world writes
// them dozens of times while it starts: on a disk that is most of a short
// case's time, and far more while other builds and cases write beside it.
std::string world_base()
{
    if (const char* base = std::getenv("OSTREL_TEST_WORLD_BASE"); base && base[0] == '/')
        return base;
    constexpr long k_tmpfs_magic = 0x01021994;
    struct statfs fs {};
    struct statvfs vfs {};
    if (statfs("/dev/shm", &fs) == 0 && static_cast<long>(fs.f_type) == k_tmpfs_magic &&
        statvfs("/dev/shm", &vfs) == 0 && (vfs.f_flag & (ST_NOEXEC | ST_RDONLY)) == 0 &&
        access("/dev/shm", W_OK | X_OK) == 0)
        return "/dev/shm";
    return test_world::temp_root();
}

// What a user's desktop hands its programs through the environment: the
// desktop's name (xdg-mime and xdg-open ask it which tool to call), its
// display, session bus and input method, locale choices and font settings.
// A case sees none of them, as on a machine with no desktop.
constexpr const char* k_desktop_variables[] = {
    "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "XDG_SESSION_TYPE", "DESKTOP_SESSION", "XDG_MENU_PREFIX",
    "KDE_FULL_SESSION", "KDE_SESSION_VERSION", "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID",
    "DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "BROWSER", "MAILER", "EDITOR", "VISUAL",
    "XMODIFIERS", "GTK_IM_MODULE", "QT_IM_MODULE", "GTK_THEME", "GDK_SCALE", "GDK_DPI_SCALE",
    "XCURSOR_THEME", "XCURSOR_SIZE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT",
    "LANGUAGE", "LC_ALL", "LC_CTYPE", "LC_NUMERIC", "LC_TIME", "LC_COLLATE", "LC_MONETARY", "LC_MESSAGES",
    "LC_PAPER", "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION",
};

// The system's shared data (/usr/share) as the world's only data folder,
// less what a desktop adds to it: its desktop entries and their defaults
// (another mail client installed there would answer for mailto:). The
// world's "share" holds a link to every other entry and an empty
// "applications" of its own; /usr/local/share is left out.
void data_dirs_make(const std::string& root)
{
    const std::string share = root + "/share";
    if (mkdir(share.c_str(), 0700) != 0 || mkdir((share + "/applications").c_str(), 0700) != 0) {
        std::perror(share.c_str());
        std::exit(1);
    }
    if (DIR* dir = opendir("/usr/share")) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == ".." || name == "applications")
                continue;
            if (symlink(("/usr/share/" + name).c_str(), (share + "/" + name).c_str()) != 0) {
                std::perror(name.c_str());
                std::exit(1);
            }
        }
        closedir(dir);
    }
    setenv("XDG_DATA_DIRS", share.c_str(), 1);
}

// The desktop left behind: its variables cleared, the system's data and
// configuration folders replaced by the world's own (an empty "xdg" for
// /etc/xdg, whose mimeapps.list a desktop may write), fontconfig reading
// the project's configuration (its font folders and rules only, never the
// machine's local ones), the locale and the time zone fixed.
void desktop_leave(const std::string& root)
{
    for (const char* name : k_desktop_variables)
        unsetenv(name);
    const std::string xdg = root + "/xdg";
    if (mkdir(xdg.c_str(), 0700) != 0) {
        std::perror(xdg.c_str());
        std::exit(1);
    }
    setenv("XDG_CONFIG_DIRS", xdg.c_str(), 1);
    data_dirs_make(root);
#ifdef OSTREL_TEST_FONTS_CONF
    setenv("FONTCONFIG_FILE", OSTREL_TEST_FONTS_CONF, 1);
#endif
    setenv("LANG", "C.UTF-8", 1);
    setenv("TZ", "UTC", 1);
    tzset();
}

// Makes the world and points the places into it; its folder, empty when
// this program runs inside a world already.
std::string enter_world()
{
    if (const char* inherited = std::getenv(k_world_variable); inherited && *inherited)
        return std::string();
    std::string root = world_base() + "/ostrel-test-XXXXXX";
    if (!mkdtemp(root.data()))
        root.clear();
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
    desktop_leave(root);
    setenv(k_world_variable, root.c_str(), 1);
    return root;
}

// Removes a folder and everything in it, links as links. Tests may leave
// folders without read or write permission behind: each folder is opened
// up before it is read.
bool tree_remove(const std::string& path)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode))
        return unlink(path.c_str()) == 0;
    if ((st.st_mode & S_IRWXU) != S_IRWXU)
        chmod(path.c_str(), st.st_mode | S_IRWXU);
    bool ok = true;
    if (DIR* dir = opendir(path.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                ok = tree_remove(path + "/" + name) && ok;
        }
        closedir(dir);
    } else {
        ok = false;
    }
    return rmdir(path.c_str()) == 0 && ok;
}

void leave_world(const std::string& root)
{
    if (tree_remove(root))
        return;
    // What the walk could not take (a folder whose owner changed, say) the
    // tools try once more.
    const std::string command = "chmod -R u+rwx '" + root + "' 2>/dev/null; rm -rf '" + root + "'";
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "cannot remove the test world %s\n", root.c_str());
}

} // namespace

// The sanitizer trees' test programs keep scripts/dev.sh's setting when run
// without its environment (a bare ctest): clang 14's runtime misreads a
// library's dynamic thread-local block that starts 16 bytes into a page,
// and the leak checker's tracer dies scanning the range it made up.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif
#endif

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
