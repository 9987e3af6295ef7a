#pragma once
// Keeps the process's locale for a test that runs part of itself under
// another one, as on a desktop whose user picked it: set(name) puts the
// name in LC_ALL (which the programs a case starts read) and makes it the
// process's own C locale as well (as a setlocale(LC_ALL, "") made by a
// library would). LC_ALL's value (or its absence) and the C locale found
// when the keeper is made come back when it goes.
//
// A locale is there only when the machine has generated it: set is false,
// and changes nothing, when it is missing (a case then skips what needs it,
// naming the locale).

#include <clocale>
#include <cstdlib>
#include <initializer_list>
#include <locale.h>
#include <string>

namespace kx::test_support {

class LocaleKeeper {
public:
    LocaleKeeper()
    {
        const char* all = std::getenv("LC_ALL");
        had_ = all != nullptr;
        if (all)
            saved_ = all;
        const char* now = std::setlocale(LC_ALL, nullptr);
        locale_ = now ? now : "C";
    }
    ~LocaleKeeper()
    {
        if (had_)
            setenv("LC_ALL", saved_.c_str(), 1);
        else
            unsetenv("LC_ALL");
        (void)std::setlocale(LC_ALL, locale_.c_str());
    }
    LocaleKeeper(const LocaleKeeper&) = delete;
    LocaleKeeper& operator=(const LocaleKeeper&) = delete;

    // True when the machine has the locale.
    static bool installed(const char* name)
    {
        const locale_t l = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
        if (l == static_cast<locale_t>(nullptr))
            return false;
        freelocale(l);
        return true;
    }

    bool set(const char* name)
    {
        if (!installed(name))
            return false;
        setenv("LC_ALL", name, 1);
        return std::setlocale(LC_ALL, name) != nullptr;
    }

private:
    bool had_ = false;
    std::string saved_;
    std::string locale_;
};

// Runs body("the world's locale"), then body(name) under each named
// locale the machine has; answers the rows left out (" the locale X is not
// installed;" each), empty when every one ran.
template <class Body>
std::string under_locales(std::initializer_list<const char*> names, Body body)
{
    body("the world's locale");
    std::string skipped;
    for (const char* name : names) {
        LocaleKeeper locale;
        if (!locale.set(name)) {
            skipped += std::string(" the locale ") + name + " is not installed;";
            continue;
        }
        body(name);
    }
    return skipped;
}

} // namespace kx::test_support
