#pragma once
// Helpers shared by the container tests.

#include "core/containers/kx_containers.h"
#include "platform/runtime/pf_fatal.h"

#include <cstdio>
#include <string>
#include <vector>

namespace kx {

namespace container_test {

// Fatal reports go to standard error between markers, for death tests.
inline void print_report(const char* message) { std::fprintf(stderr, "[report]%s[/report]", message); }

// The elements of any container in its forward walk.
template <class T>
std::vector<T> walk(Container<T>& c)
{
    std::vector<T> out;
    Iterator<T> it;
    it.begin(c);
    while (it.next())
        out.push_back(*it.current);
    return out;
}

// The elements of any container in its backward walk.
template <class T>
std::vector<T> walk_back(Container<T>& c)
{
    std::vector<T> out;
    Iterator<T> it;
    it.begin_back(c);
    while (it.prev())
        out.push_back(*it.current);
    return out;
}

inline String text(const char* s)
{
    String t;
    t.set(s, KX_ALL);
    return t;
}

inline std::string str(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }

inline std::vector<std::string> strs(Container<String>& c)
{
    std::vector<std::string> out;
    for (const String& s : walk(c))
        out.push_back(str(s));
    return out;
}

} // namespace container_test

} // namespace kx
