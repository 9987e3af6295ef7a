#pragma once
// Keeps the process's TZ for a test that changes it: the value found when
// the keeper is made (or its absence) comes back when it goes, and tzset
// runs each time the zone changes.

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace kx::test_support {

class TimeZoneKeeper {
public:
    TimeZoneKeeper()
    {
        const char* tz = std::getenv("TZ");
        had_ = tz != nullptr;
        if (tz)
            saved_ = tz;
    }
    ~TimeZoneKeeper()
    {
        if (had_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    TimeZoneKeeper(const TimeZoneKeeper&) = delete;
    TimeZoneKeeper& operator=(const TimeZoneKeeper&) = delete;

    // True when the zone database has the zone (a name such as
    // "Pacific/Chatham"): the C library takes a name it does not find as
    // UTC, without a word. "UTC" is always there.
    static bool installed(const char* tz)
    {
        if (std::string(tz) == "UTC")
            return true;
        const char* dir = std::getenv("TZDIR");
        const std::string path = std::string(dir && *dir ? dir : "/usr/share/zoneinfo") + "/" + tz;
        return access(path.c_str(), R_OK) == 0;
    }

    void set(const char* tz)
    {
        setenv("TZ", tz, 1);
        tzset();
    }

private:
    bool had_ = false;
    std::string saved_;
};

} // namespace kx::test_support
