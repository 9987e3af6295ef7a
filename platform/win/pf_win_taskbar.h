#pragma once
// The taskbar button's progress: the shell's TaskbarList object and its
// ITaskbarList3 interface (HrInit, SetProgressState, SetProgressValue), as
// a COM class of ours.
//
// Headless there is no taskbar: the object records each window's progress
// state and value, process-wide as the shell keeps them, for the display
// backend to show and for tests to read (pf_taskbar_progress_get). A
// window's record goes when its progress is cleared or the window is gone.
//
// Safe from any thread.

#include <cstdint>

#include "platform/ole/pf_com.h"
#include "platform/win/pf_win_types.h"

namespace kx {

inline constexpr PfGuid PF_CLSID_TASKBARLIST{
    0x56FDF344, 0xFD6D, 0x11D0, {0x95, 0x8A, 0x00, 0x60, 0x97, 0xC9, 0xA0, 0x90}};
inline constexpr PfGuid PF_IID_ITASKBARLIST{
    0x56FDF342, 0xFD6D, 0x11D0, {0x95, 0x8A, 0x00, 0x60, 0x97, 0xC9, 0xA0, 0x90}};
inline constexpr PfGuid PF_IID_ITASKBARLIST2{
    0x602D4995, 0xB13A, 0x429B, {0xA6, 0x6E, 0x19, 0x35, 0xE4, 0x4F, 0x43, 0x17}};
inline constexpr PfGuid PF_IID_ITASKBARLIST3{
    0xEA1AFB91, 0x9E28, 0x4B86, {0x90, 0xE9, 0x9E, 0x9F, 0x8A, 0x5E, 0xEF, 0xAF}};

// Progress states (TBPFLAG).
constexpr uint32_t PF_TBPF_NOPROGRESS = 0;
constexpr uint32_t PF_TBPF_INDETERMINATE = 0x1;
constexpr uint32_t PF_TBPF_NORMAL = 0x2;
constexpr uint32_t PF_TBPF_ERROR = 0x4;
constexpr uint32_t PF_TBPF_PAUSED = 0x8;

// The part of ITaskbarList3 the program calls. Results are COM results:
// E_INVALIDARG for a window that does not exist, a state that is none of
// the TBPF values, or a value above its total.
class PfTaskbarList3 : public PfUnknown {
public:
    virtual uint32_t hr_init() = 0;
    virtual uint32_t set_progress_state(HWND hwnd, uint32_t state) = 0;
    // Shows completed out of total; a window without progress, or with the
    // indeterminate state, goes to TBPF_NORMAL, as on Windows.
    virtual uint32_t set_progress_value(HWND hwnd, uint64_t completed, uint64_t total) = 0;

protected:
    ~PfTaskbarList3() = default;
};

// Puts TaskbarList in the class table CoCreateInstance reads (true when it
// was not there yet).
bool pf_taskbar_list_class_register();

struct PfTaskbarProgress {
    uint32_t state = PF_TBPF_NOPROGRESS;
    uint64_t completed = 0;
    uint64_t total = 0;
};
// The window's progress as the taskbar shows it; TBPF_NOPROGRESS for a
// window without any (or a dead one).
PfTaskbarProgress pf_taskbar_progress_get(HWND hwnd);

}  // namespace kx
