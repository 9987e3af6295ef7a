#pragma once
// The network tools' own windows behind the network hooks: the result
// window of the server tests (the transcript with its tally banner and the
// repeat command) and the input window that asks the Locate Mail Server
// tool for its domain.
//
// net_tool_windows_install fills these calls into whatever network calls
// are installed (the long-operation windows' or none), in either order of
// installation; uninstall takes them out again. GUI thread only.

#include "controls/kx_result_banner.h"
#include "controls/windows/kx_text_window.h"

#include <cstdint>

namespace kx {

// The result window's repeat command: closes it with the repeat flag
// (TEXT_WINDOW_CLOSED_BY_TIMER) in text_window_flags.
constexpr int32_t SERVER_RESULT_COMMAND_REPEAT = TEXT_WINDOW_CLOSE_TIMER;
// The window flags of the result window: Print, Save, Copy and Exit.
constexpr uint32_t SERVER_RESULT_FLAGS = TEXT_WINDOW_BUTTONS;

// A server test's transcript with the tally banner above it.
class ServerResultWindow : public TextWindow {
public:
    ServerResultWindow();

    ResultBannerControl tally;

    // The tally text in the colouring of its NetTallyKind.
    void tally_set(const char* text, int kind);
    // Whether the window was closed by its repeat command.
    bool repeated() const { return (text_window_flags & TEXT_WINDOW_CLOSED_BY_TIMER) != 0; }

    void on_create() override;
    void command(int32_t id) override;

    // Called once the window shows, before its loop runs (tests answer it
    // here); null: none. Returns the previous hook.
    using ShownHook = void (*)(ServerResultWindow& window);
    static ShownHook shown_hook_set(ShownHook hook);
    static ShownHook shown_hook();

protected:
    void size_hook(Size& size) override;
    void layout_hook(Rect& text_area) override;

private:
    int32_t tally_height();
};

void net_tool_windows_install();
void net_tool_windows_uninstall();

} // namespace kx
