#pragma once
// LocateWindow: the Locate Mail Server tool's window over a finished
// LocateThread. Every value is a read-only field with a copy button
// (the "Domain Name" field is editable: Refresh fetches what it holds), a
// group per mail server (its address with a Test button for the SMTP test
// without the relay probe, its PTR record with the verdict's icon and tip)
// and per name server (its address with a Test button for the DNS test),
// the failed look-ups under "Errors", and the buttons "Copy Report" (the
// report to the clipboard; the window stays) and "Refresh".
// GUI thread only.

#include "dialogs/kx_dialog_window.h"
#include "net/kx_ip_address.h"

#include <cstdint>
#include <vector>

namespace kx {

class Editbox;
class GroupboxControl;
class ImageControl;
class LocateThread;

// The Test buttons' commands: the mail server or name server by index.
constexpr int32_t LOCATE_COMMAND_TEST_SMTP = 12600;
constexpr int32_t LOCATE_COMMAND_TEST_DNS = 12700;
constexpr int32_t LOCATE_TEST_COMMANDS = 100;

class LocateWindow : public DialogWindow {
public:
    explicit LocateWindow(LocateThread& records);

    Editbox* domain_edit = nullptr;
    Editbox* errors_edit = nullptr;
    ButtonControl* copy_report_button = nullptr;
    ButtonControl* refresh_button = nullptr;
    // Per mail server: its address field (null when unresolved) and PTR
    // icon (null without a PTR record); per name server its address field.
    std::vector<Editbox*> mx_address_edits;
    std::vector<ImageControl*> mx_ptr_icons;
    std::vector<Editbox*> ns_address_edits;
    // The frameless group holding the servers' groups: it scrolls when
    // they do not fit on the screen (null without any server).
    GroupboxControl* servers_group = nullptr;
    // Whether Refresh closed the window.
    bool refresh_chosen = false;

    // Runs the Test button of the command; false for other commands.
    bool test_run(int32_t id);

    bool control_command(Control* button) override;
    // The Test buttons sit on their address fields: their commands come
    // here before the field's own.
    bool control_command_hook(Control* c, int32_t id) override;
    void command(int32_t id) override;
    void before_run() override;
    int32_t arrange() override;

    // Called once the window shows, before its loop runs (tests answer it
    // here); null: none. Returns the previous hook.
    using ShownHook = void (*)(LocateWindow& window);
    static ShownHook shown_hook_set(ShownHook hook);

private:
    Editbox* field_add(const char* label, const String& value, bool read_only);
    LocateThread& records_;
};

// The tool window's hook: runs the window modally; a LocateWindowResult,
// with the "Domain Name" field in domain on Refresh.
int locate_window_show(WindowBase* parent, LocateThread& records, String& domain);

} // namespace kx
