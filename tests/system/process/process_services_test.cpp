#include "system/process/kx_process.h"

#include "core/runtime/kx_dynamic_library.h"
#include "platform/runtime/pf_error.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace kx;

namespace {

String wide(const std::string& s)
{
    std::u16string u(s.begin(), s.end()); // ASCII
    String t;
    t.set_w(u.data(), static_cast<int>(u.size()));
    return t;
}

std::string narrow(const String& w)
{
    std::string s;
    for (int i = 0; i < w.length / 2; ++i)
        s += static_cast<char>(w.data_w()[i]);
    return s;
}

} // namespace

TEST(ProcessTimes, StartIsBeforeNowAndTimesGrowWithWork)
{
    ProcessTimes first;
    ASSERT_TRUE(process_times(first));
    EXPECT_FALSE(first.creation.is_invalid());
    EXPECT_TRUE(first.exit.is_invalid()) << "the process is running";
    const int64_t age = first.creation.age_seconds_utc();
    EXPECT_GE(age, 0);
    EXPECT_LT(age, 24 * 3600) << "the creation time is UTC and this process's own";
    // Work in the program until the clock's next tick shows it.
    ProcessTimes later;
    volatile uint64_t sink = 0;
    do {
        for (int i = 0; i < 1000000; ++i)
            sink = sink + static_cast<uint64_t>(i) * 7;
        ASSERT_TRUE(process_times(later));
    } while (later.user_ms == first.user_ms);
    EXPECT_GT(later.user_ms, first.user_ms);
    EXPECT_GE(later.kernel_ms, first.kernel_ms);
    EXPECT_EQ(later.creation.compare(first.creation), 0);
}

TEST(ProcessTerminateSelf, EndsAtOnceWithCodeZero)
{
    EXPECT_EXIT(
        {
            std::atexit([] { std::fputs("exit handler ran", stderr); });
            std::fputs("unflushed", stdout);
            process_terminate_self();
        },
        testing::ExitedWithCode(0), testing::Not(testing::HasSubstr("exit handler ran")));
}

TEST(KeepAwake, EveryLevelFailsAsAMissingEntryPoint)
{
    for (int level : {0, 1, 2, 3}) {
        pf_last_error_set(0);
        EXPECT_FALSE(keep_awake(level)) << level;
        EXPECT_EQ(pf_last_error(), PF_ERROR_CALL_NOT_IMPLEMENTED) << level;
    }
}

TEST(Session, IdIsTheKernelsLoginSessionOrZero)
{
    std::ifstream in("/proc/self/sessionid");
    unsigned long long id = 0;
    const bool known = static_cast<bool>(in >> id);
    EXPECT_EQ(session_id(), known && id < 0xFFFFFFFFull ? static_cast<uint32_t>(id) : 0u);
}

TEST(UserName, IsThePasswordDatabasesNameOfTheUser)
{
    const passwd* pw = getpwuid(geteuid());
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(narrow(user_name_w()), pw->pw_name);
}

TEST(ModuleFileName, ProgramLoadedLibraryAndBuiltInModule)
{
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = 0;
    String out;
    ASSERT_TRUE(module_file_name_w(nullptr, out));
    EXPECT_EQ(narrow(out), exe);
    ASSERT_TRUE(module_file_name_w(app_module(), out));
    EXPECT_EQ(narrow(out), exe);

    // The system's own libraries are the platform layer: no file holds them.
    EXPECT_FALSE(module_file_name_w(kernel32_module(), out));
    EXPECT_EQ(out.length, 0);

    ModuleHandle z = library_load("libz.so.1", library_from_system_folder);
    ASSERT_NE(z, nullptr);
    ASSERT_TRUE(module_file_name_w(z, out));
    const std::string path = narrow(out);
    EXPECT_EQ(path.front(), '/');
    EXPECT_NE(path.find("libz.so.1"), std::string::npos) << path;
    EXPECT_TRUE(library_free(z));
}

TEST(EnvironmentVariable, ValuesNamesAndLimits)
{
    ASSERT_EQ(setenv("KX_TEST_VALUE", "caf\xc3\xa9 %X%", 1), 0);
    ASSERT_EQ(setenv("KX_TEST_EMPTY", "", 1), 0);
    unsetenv("KX_TEST_UNSET");
    const std::string longest(65535, 'v');
    ASSERT_EQ(setenv("KX_TEST_LONGEST", longest.c_str(), 1), 0);
    ASSERT_EQ(setenv("KX_TEST_TOO_LONG", (longest + "v").c_str(), 1), 0);

    struct Case {
        const char* name;
        bool found;
        int units;
        uint32_t error; // when not found
    };
    const Case cases[] = {
        {"KX_TEST_VALUE", true, 8, 0},
        {"KX_TEST_EMPTY", true, 0, 0},
        {"KX_TEST_UNSET", false, 0, PF_ERROR_ENVVAR_NOT_FOUND},
        {"", false, 0, PF_ERROR_INVALID_PARAMETER},
        {"KX_TEST=VALUE", false, 0, PF_ERROR_INVALID_PARAMETER},
        {"KX_TEST_LONGEST", true, 65535, 0},
        {"KX_TEST_TOO_LONG", false, 0, PF_ERROR_INSUFFICIENT_BUFFER},
    };
    for (const Case& c : cases) {
        String out;
        out.set("stale", 5);
        EXPECT_EQ(environment_variable_w(wide(c.name), out), c.found) << c.name;
        EXPECT_EQ(out.length / 2, c.units) << c.name;
        if (!c.found) {
            EXPECT_EQ(pf_last_error(), c.error) << c.name;
        }
    }
    String out;
    ASSERT_TRUE(environment_variable_w(wide("KX_TEST_VALUE"), out));
    EXPECT_EQ(out.data_w()[3], u'\u00e9');
    EXPECT_EQ(out.data_w()[7], u'%') << "the value is not expanded";
}
