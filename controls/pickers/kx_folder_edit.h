#pragma once
// FolderEditControl: the single-line field that asks for one folder. A
// remembering combobox with a "Browse" feature button that runs the
// platform's folder browser (browser 2) or the dialog kit's "Choose
// Directory" window (browser 3, through the picker slots). A dropped or
// pasted file or folder sets the text to the nearest existing folder of its
// path; Ctrl+E opens the folder in the file manager.
//
// Linux paths: '/' and '\' both separate, the root "/" keeps its slash
// (as a drive's "C:\" does), %variables% are expanded from the environment.
//
// GUI thread only.

#include "controls/combo/kx_combobox.h"

#include <cstdint>

namespace kx {

constexpr int32_t EDIT_KIND_FOLDER = 8;
constexpr int32_t FOLDER_BROWSER_SYSTEM = 2;
constexpr int32_t FOLDER_BROWSER_CHOICE_WINDOW = 3;

class FolderEditControl : public HistoryComboboxControl {
public:
    FolderEditControl();
    FolderEditControl(const FolderEditControl& other) = default;

    // ===== Members =====
    String prompt;   // 8-bit; empty: "Please select a folder."
    String prompt_w; // UTF-16
    int32_t browser = FOLDER_BROWSER_SYSTEM;
    uint32_t browser_flags = 0;

    int32_t edit_kind_get() const { return EDIT_KIND_FOLDER; }

    // The text trimmed of blanks with %variables% expanded: 8-bit (a path,
    // '|' marks UTF-8) and UTF-16.
    String folder_get();
    String folder_get_w();
    // The text replaced by an 8-bit path as one edit with an undo step.
    void path_set(const char* path);
    void folder_text_set(const char* path);
    void folder_text_set_w(const String& path_w);
    void prompt_set(const char* text);
    void browse_prompt_copy_set();
    ButtonControl* explore_button_add();
    bool browse();
    bool explore();
    // The nearest existing folder of a path (UTF-16): the path itself, else
    // each parent in turn; empty when none exists.
    static String nearest_folder(const String& path_w);

    // ===== Overrides =====
    bool context_menu_build(Menu& menu, uint32_t source, Point at) override;
    bool menu_command(int id) override;
    bool key_down(uint32_t key, uint32_t modifiers) override;
    bool files_dropped_w(const DropDescription& drop, const Vector<String>& paths) override;
    bool files_dropped(const DropDescription&, const Vector<String>&) override { return false; }
    bool files_paste() override;
};

} // namespace kx
