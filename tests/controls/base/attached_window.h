#pragma once
// What the controls' test worlds share: their framework window, which
// native_attach gives its native window and which takes that window down
// with it (unlinked first, so that nothing the destruction sends reaches
// the going object), and the notes written down joined in one line.

#include "platform/win/pf_win.h"
#include "window/kx_window_base.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

class AttachedWindow : public WindowBase {
public:
    ~AttachedWindow() override
    {
        if (hwnd) {
            pf_set_window_long_ptr_w(hwnd, PF_GWLP_USERDATA, 0);
            pf_destroy_window(hwnd);
            hwnd = 0;
        }
    }
    // The commands posted to the window, in order, taken off the queue.
    std::vector<uint32_t> posted_commands()
    {
        std::vector<uint32_t> out;
        PfMsg m;
        while (pf_peek_message(&m, hwnd, PF_WM_COMMAND, PF_WM_COMMAND, PF_PM_REMOVE))
            out.push_back(uint32_t(m.wparam));
        return out;
    }
};

// The notes a test wrote down, one line with a space between them.
inline std::string notes_joined(const std::vector<std::string>& notes)
{
    std::string out;
    for (const std::string& s : notes)
        out += (out.empty() ? "" : " ") + s;
    return out;
}

} // namespace kx
