#pragma once
// The Copy Files tool: a list of files copied into one destination folder,
// flat or keeping their folders below the list's common root, with a rule
// for existing targets, a progress dialog that can be aborted and a report.
//
// Whether a target is its own source is the file system's answer (device
// and inode): a name that differs only in letter case is another file here,
// and a link to the source is the source. Every copy goes to a new file
// beside the target and is renamed over it once complete, with the source's
// times, so a target that is the source under another name is never
// emptied and an abort never leaves half a file.
//
// GUI thread only.

#include "controls/kx_check_box.h"
#include "controls/pickers/kx_folder_edit.h"
#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"
#include "dialogs/kx_dialog_window.h"

#include <cstdint>

namespace kx {

struct DialogSlots;

// The replacement modes, the values of the dialog's drop-down list.
constexpr int32_t COPY_MODE_NEVER = 0;
constexpr int32_t COPY_MODE_IF_NEWER = 1;
constexpr int32_t COPY_MODE_ALWAYS = 2;

class CopyFilesWindow : public DialogWindow {
public:
    CopyFilesWindow();

    // Where the choices are kept (an empty file: nowhere).
    String settings_file;
    String settings_section;
    String settings_key;
    FolderEditControl* destination = nullptr;
    ComboboxControl* mode = nullptr;
    CheckboxControl* keep_structure = nullptr;
    // The form index of "Edit File List".
    int32_t edit_list_index = -1;

    // Saves (true) or loads the choices; always true.
    using DialogWindow::state_exchange;
    bool state_exchange(bool saving);
    void settings_exchange(bool load) override { (void)state_exchange(!load); }
};

// One copy run without its windows: the sorted list, where it goes and how.
struct CopyFilesJob {
    Vector<String> files; // UTF-16 paths, in the order copied
    String destination;   // UTF-16
    String root;          // UTF-16; used when keep_structure
    int32_t mode = COPY_MODE_IF_NEWER;
    bool keep_structure = false;
    // Asked before each file with its path and the fraction done: true
    // stops the run there. Null: never stopped.
    bool (*abort)(void* context, const String& path, double fraction) = nullptr;
    void* context = nullptr;
};

struct CopyFilesCounts {
    int32_t copied = 0;
    int32_t errors = 0;
    int32_t unchanged = 0;
    int32_t target_newer = 0;
    bool aborted = false;
};

// Runs the job and writes its report (UTF-16, without the operation's
// header and footer) into report; answers the counters.
CopyFilesCounts files_copy_execute(const CopyFilesJob& job, String& report);

// The tool: files (UTF-16 paths, sorted and perhaps shortened in place),
// the problems met while the caller built the list (UTF-16, may be null or
// empty) and a destination to propose (UTF-16, may be empty). Answers the
// number of files copied, -1 when nothing was attempted.
int32_t files_copy_run(WindowBase* parent, Vector<String>& files, const String* problems,
                       const String& default_destination);
// The same over 8-bit paths ("|" and UTF-8, or the ANSI code page); the
// list and the problems are given back in their 8-bit form.
int32_t files_copy_run_narrow(WindowBase* parent, Vector<String>& files, String* problems);

// Puts the tool into the dialog kit's slots (files_copy) and takes it out.
void copy_files_install(DialogSlots& slots);
void copy_files_uninstall(DialogSlots& slots);

} // namespace kx
