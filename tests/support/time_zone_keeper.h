#pragma once
// Keeps the process's TZ for a test that changes it: the value found when
// the keeper is made (or its absence) comes back when it goes, and tzset
// runs each time the zone changes.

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
