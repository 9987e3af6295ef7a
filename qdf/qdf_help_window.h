#pragma once
// QDFHelpWindow: the top-level window in which a help document is read.
// It holds one QDFViewer beside its drawer and buttons, carries the menu
// bar and the shortcuts, opens other documents in place and keeps its own
// position and options in the open document's ".qdfd" file.
//
// GUI thread only.

#include "qdf/qdf_viewer.h"
#include "window/kx_menu.h"
#include "window/kx_window_base.h"

#include <cstdint>

namespace kx {

constexpr const char* QDF_HELP_WINDOW_CLASS = "QDF Help Window";
constexpr int32_t QDF_HELP_WINDOW_ICON = 2099;
constexpr int32_t QDF_COMMAND_CONTACT = 11348;
constexpr int32_t QDF_COMMAND_EXIT = 11140;

class QDFHelpWindow : public WindowBase, public TreeWindowHooks, public ListboxWindowHooks {
public:
    QDFHelpWindow();
    ~QDFHelpWindow() override;
    QDFHelpWindow(const QDFHelpWindow&) = delete;
    QDFHelpWindow& operator=(const QDFHelpWindow&) = delete;

    QDFViewer viewer;
    MenuBar menus;
    String last_open_path; // 8-bit path form

    // Title, style (63 with an owner, else 2079), shown, activated and
    // pending messages pumped.
    bool open(const char* caption);
    bool open_source(const char* caption, const String& text);
    // "Window" section (options, "WindowPosition", "OpenFilepath"), then
    // the viewer's settings, all in the document's settings file.
    void settings_exchange(bool load);
    // Opens another document in this window: the old one's settings are
    // saved first, the new one's loaded after.
    bool file_open(const String& path);
    // The open command: the system's open dialog, then file_open.
    void open_dialog();
    void about();
    // Enables the menu bar's entries for the document and its history.
    void menu_states_update();

    // --- Window operations ---
    void on_create() override;
    void on_destroy() override;
    void layout() override;
    void command(int32_t id) override;
    bool key_hook(int32_t key, uint32_t modifiers) override;
    LRESULT on_string_message(uint32_t command, const char* text) override;
    void menu_bar_menu_prepare(Menu* menu) override;
    // The drawer's controls report to the window: passed on to the viewer.
    bool tree_event_after(TreeControl* tree, int code, TreeControlBranch* branch, TreeControlBranch* old,
                          uint32_t flags) override;
    bool list_changed(Listbox* list, int32_t code) override;
    void control_change_after(Control* c) override;
    // Commands the drawer's fields and buttons send (Enter in a search
    // field, the feature buttons) go to the viewer.
    bool control_command_hook(Control* c, int32_t id) override;
};

// Shows the index keyword in the holder's viewer without messages, while
// the holder is open.
bool viewer_keyword_show(QDFHelpWindow* holder, const String& keyword);

} // namespace kx
