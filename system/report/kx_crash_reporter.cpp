// The reports the reporter process shows: reading one for the dialog, and
// the ones no reporter has shown yet, which the next start offers.

#include "system/report/kx_crash.h"

#include "platform/runtime/pf_crash.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace kx {

namespace {

// Once this is appended the name no longer ends in ".txt", so report_name refuses it and
// crash_reports_unshown passes the file by.
constexpr const char* k_shown_suffix = ".shown";

std::string text_of(const String& s) { return s.data && s.length > 0 ? std::string(s.data, size_t(s.length)) : ""; }

// "crash-<digits>-<digits>.txt"
bool report_name(const std::string& name)
{
    const std::string head = "crash-", tail = ".txt";
    // The length test comes first so that the subtractions below cannot wrap; "crash-.txt", with
    // nothing between head and tail, is refused.
    if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    const std::string middle = name.substr(head.size(), name.size() - head.size() - tail.size());
    const size_t dash = middle.find('-');
    // Both sides of the first dash must be filled: "1700-42" passes, "1700-" does not, and a
    // second dash fails the digit test below.
    if (dash == 0 || dash == std::string::npos || dash + 1 == middle.size())
        return false;
    for (size_t i = 0; i < middle.size(); ++i)
        if (i != dash && (middle[i] < '0' || middle[i] > '9'))
            return false;
    return true;
}

// The path when it names a report directly in the crash-report folder.
bool report_path(const std::string& path)
{
    const std::string folder = crash_report_folder();
    // The slash test after the prefix keeps a sibling folder such as "reports2" from passing for
    // "reports".
    if (folder.empty() || path.size() <= folder.size() + 1 || path.compare(0, folder.size(), folder) != 0 ||
        path[folder.size()] != '/')
        return false;
    const std::string name = path.substr(folder.size() + 1);
    return name.find('/') == std::string::npos && report_name(name);
}

} // namespace

bool crash_report_read(const String& path, String& text, bool& cut)
{
    // Cleared before the checks, so a failing return leaves the text empty and cut false.
    text.clear();
    cut = false;
    const std::string p = text_of(path);
    if (!report_path(p))
        return false;
    const int fd = pf_raw_open_own(p.c_str());
    if (fd < 0)
        return false;
    std::string data;
    char buffer[65536];
    for (;;) {
        const long n = pf_raw_read(fd, buffer, sizeof buffer);
        if (n < 0) {
            pf_raw_close(fd);
            return false;
        }
        if (n == 0)
            break;
        // data never exceeds the limit, so room cannot wrap. A file of exactly 1048576 bytes ends
        // with room 0 and cut still false, as the next read returns 0; one byte more sets cut.
        const size_t room = CRASH_REPORT_SHOW_MAX - data.size();
        if (size_t(n) > room) {
            data.append(buffer, room);
            cut = true;
            break;
        }
        data.append(buffer, size_t(n));
    }
    pf_raw_close(fd);
    // A NUL would end the text early wherever it is shown.
    std::replace(data.begin(), data.end(), '\0', ' ');
    text.set(data.data(), int(data.size()));
    return true;
}

void crash_reports_unshown(Vector<String>& out)
{
    out.clear();
    const std::string folder = crash_report_folder();
    if (folder.empty())
        return;
    std::vector<std::pair<std::string, std::string>> found; // sort key, path
    std::error_code e;
    for (std::filesystem::directory_iterator it(folder, e), end; !e && it != end; it.increment(e)) {
        const std::string name = it->path().filename().string();
        // symlink_status does not follow links, so a link with a report's name is skipped.
        if (!report_name(name) || it->symlink_status(e).type() != std::filesystem::file_type::regular)
            continue;
        // By the seconds in the name, then the name: oldest first.
        const std::string seconds = name.substr(6, name.find('-', 6) - 6);
        // Padding to 20 digits makes text order match number order: 999 sorts before 1000. The min
        // stops the count from wrapping for longer runs of digits, and the name settles equal
        // seconds.
        found.emplace_back(std::string(20 - std::min<size_t>(20, seconds.size()), '0') + seconds + name,
                           folder + "/" + name);
    }
    std::sort(found.begin(), found.end());
    for (const auto& f : found)
        out.add(String::from_cstr(f.second.c_str()));
}

bool crash_report_mark_shown(const String& path)
{
    const std::string p = text_of(path);
    // A path already marked fails this check, so a second call returns false without renaming
    // again.
    if (!report_path(p))
        return false;
    return pf_raw_rename(p.c_str(), (p + k_shown_suffix).c_str());
}

} // namespace kx
