#pragma once
// FileListEditControl: the multi-line editbox in which the user lists
// files, one file specification a line (wildcards, relative paths and
// "a;b" items allowed; files/paths/kx_file_spec.h reads them). Files come
// in through the open dialog (several at once) or the "Choose Files"
// window, by dropping or pasting, or by typing. The control can copy the
// listed files elsewhere (the Copy Files tool, a dialog-kit window), open
// each in its editor, and show the expanded list with sizes ("Preview
// List", kx_file_list_preview.cpp). Twelve hooks let a derived control
// take part in each step.
//
// GUI thread only.

#include "controls/edit/kx_editbox.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

class FileListEditControl;

// --- options ---
constexpr uint32_t FILE_LIST_EDIT = 0x2;
constexpr uint32_t FILE_LIST_PREVIEW = 0x8;
constexpr uint32_t FILE_LIST_NO_COPY = 0x10;
constexpr uint32_t FILE_LIST_CREATE = 0x100;
constexpr uint32_t FILE_LIST_RELATIVE = 0x200;

constexpr uint32_t FILE_LIST_RESOLVER_DEFAULT = 0x40080;
// The "Choose Files" window in place of the system's open dialog.
constexpr int32_t FILE_LIST_BROWSER_OWN = 3;

constexpr int32_t FILE_LIST_COMMAND_PREVIEW = 11008;
// The edit kind the file list reports.
constexpr int32_t EDIT_KIND_FILE_LIST = 7;

// What a window hears of its file lists: a window class that wants it
// derives from this beside WindowBase.
class FileListWindowHooks {
public:
    virtual ~FileListWindowHooks() = default;
    // Before anything reads the list (browse, copy, edit, preview, paste).
    virtual void file_list_prepare(FileListEditControl*) {}
    // May take the browse over (true ends it).
    virtual bool file_list_browse(FileListEditControl*, const String& /*folder*/, const String& /*filter*/,
                                  const String& /*extension*/)
    {
        return false;
    }
};

// One resolved file of the preview: its path, its size from the directory
// entry (-1 when gone) and its line count (-1 when it cannot be read).
struct FileListReportItem {
    std::u16string path;
    int64_t size = -1;
    int64_t lines = 0;
};

// The preview report as the control shows it.
std::u16string file_list_report(const std::u16string& warnings, const std::vector<FileListReportItem>& files,
                                int64_t total_size, bool count_lines);
// Each file's size from its directory entry (-1 when it is gone); each
// folder is read once, however many of its files the list names.
std::vector<int64_t> file_list_sizes(const std::vector<std::u16string>& paths);
// n with "," between groups of three digits.
std::u16string file_list_grouped(int64_t n);

class FileListEditControl : public Editbox {
public:
    FileListEditControl();
    FileListEditControl(const FileListEditControl& other) = default;
    using Editbox::files_dropped_w;
    using Editbox::menu_command;

    // ===== Members =====
    uint32_t list_options = 0;
    uint32_t resolver_options = FILE_LIST_RESOLVER_DEFAULT;
    String title;   // 8-bit; empty: "Choose File"
    String title_w;
    String base_folder; // 8-bit path
    String base_folder_w;
    bool count_lines = false;
    int32_t browser = 0;
    const char* filter = nullptr;       // not owned
    const char16_t* filter_w = nullptr; // not owned

    // ===== Set-up =====
    void title_set(const char* text);
    void base_folder_set(const char* folder);
    ButtonControl* copy_button_add();
    ButtonControl* edit_button_add();
    ButtonControl* preview_button_add();
    void browse_button_setup();
    void feature_buttons_add();

    // ===== Operations =====
    // The text expanded into existing files (UTF-16 paths), the warnings
    // and the total size.
    void resolve(std::vector<std::u16string>& list, std::u16string& warnings, uint64_t* total_size);
    bool browse();
    bool copy_files();
    bool edit_files();
    void preview();

    // ===== Hooks (true ends the step where said) =====
    virtual bool browse_before(String& /*folder*/) { return false; }
    virtual bool browse_after(std::vector<std::u16string>& /*paths*/) { return false; }
    virtual bool copy_before() { return false; }
    virtual bool copy_run(const std::vector<std::u16string>& /*list*/) { return false; }
    virtual void prepare();
    virtual bool edit_before() { return false; }
    virtual bool edit_run(const std::vector<std::u16string>& /*list*/) { return false; }
    virtual void resolve_before() { prepare(); }
    virtual void resolve_after(std::vector<std::u16string>& /*list*/) {}
    virtual bool preview_before() { return false; }
    virtual bool preview_run(const std::vector<std::u16string>& /*list*/) { return false; }
    virtual void report_ready(const std::u16string& /*report*/) {}

    // ===== Overrides =====
    bool context_menu_build(Menu& menu, uint32_t source, Point at) override;
    bool menu_command(int id) override;
    bool key_down(uint32_t key, uint32_t modifiers) override;
    bool files_dropped_w(const DropDescription& drop, const Vector<String>& paths) override;
    bool files_paste() override;
    // Files on the clipboard can be pasted as well as text.
    bool paste_available() override;
    // The balloon shows the file icon.
    bool balloon_tip_hook(BalloonTip& tip) override;
    int32_t edit_kind_get() const { return EDIT_KIND_FILE_LIST; }

protected:
    // The editing entry point of one file: the shell's edit verb, else its
    // default action. A derived control or a test may replace it.
    virtual bool file_open_for_edit(const std::u16string& path);
    // The question that offers to create a missing file: true for Create.
    virtual bool create_offer(const std::u16string& text);
    void message(const char16_t* title, const std::u16string& text);
};

} // namespace kx
