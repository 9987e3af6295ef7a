#pragma once
// LogFileEditControl: the file picker for a log file the program writes.
// The path may name one file or, with wildcards, a family of logs; the
// control views, copies and deletes a log, and when the path matches
// several files it lists them newest first with their modification times
// (the list choice, a dialog-kit window) and lets the user pick one.
// Deleting offers the desktop's Trash ("Put in Recycle Bin").
//
// GUI thread only.

#include "controls/pickers/kx_file_edit.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

// log_choose flags: always list the matches.
constexpr uint32_t LOG_CHOOSE_ALWAYS_LIST = 0x2;

// One log of a family: its modification time and its name.
struct LogFileEntry {
    std::u16string name;
    DateTime modified;
};

// The chooser's entries: "yy/mm/dd HH:ii:ss", two blanks and a tab, the
// name; sorted descending (ignoring case, then exactly) so the newest
// comes first.
std::vector<std::u16string> log_entries_sorted(const std::vector<LogFileEntry>& logs);

class LogFileEditControl : public FileEditControl {
public:
    LogFileEditControl();
    LogFileEditControl(const LogFileEditControl& other) = default;

    // ===== Operations =====
    // The trimmed text names a legal path; else a message at the control.
    bool path_check(Icon* icon);
    // The path (UTF-16, in and out) resolved to one log: Algorithms in the
    // header comment. recycle null: no Recycle Bin checkbox. An empty path
    // afterwards means nothing is to be done.
    void log_choose(String& path, const char* prompt, Icon* icon, uint32_t flags, bool* recycle);
    // The checked, trimmed text through log_choose (without a checkbox);
    // empty when the check fails.
    String log_path_choose(const char* prompt, Icon* icon, uint32_t flags);
    bool view();
    bool delete_log();
    bool copy_to_clipboard() override;

    // ===== Overrides =====
    bool context_menu_build(Menu& menu, uint32_t source, Point at) override;
    bool menu_command(int id) override;

protected:
    // The desktop's opener for a log (a test replaces it): false when it
    // could not open it.
    virtual bool log_open_external(const String& path);
};

Icon* picker_icon_log();

} // namespace kx
