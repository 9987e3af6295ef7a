#pragma once
// Viewing a log file: a copy named "TempLog.TXT" is made in the user's own
// temporary folder (mode 0700; the copy created exclusively, without
// following links, mode 0600, under a numbered name when one is taken),
// deleted when the program ends, and opened with its default program. The
// log itself stays as it is while the user reads the copy.
//
// GUI thread only.

#include <string>

namespace kx {
class WindowBase;
}

namespace ostrel {

inline constexpr const char* TEMP_LOG_NAME = "TempLog.TXT";

// Nothing for an empty path. A copy or an opening that fails shows "The
// log file "<copy>" failed to open." and the system's error text; false
// then. copy_out (may be null) receives the copy's path.
bool temp_log_show(kx::WindowBase* parent, const std::string& log_path, std::string* copy_out = nullptr);

} // namespace ostrel
