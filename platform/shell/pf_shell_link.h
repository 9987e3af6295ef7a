#pragma once
// ShellLink: the shell's shortcut object (IShellLinkW, IPersistFile), a
// COM class of ours.
//
// A shortcut here is a freedesktop.org desktop entry (Type=Application)
// that starts the link's target: the format the desktop's menus and the
// session's autostart folder read. Save writes it whole (a new file that
// replaces the old in one rename):
//   [Desktop Entry]
//   Type=Application
//   Name=<the link file's name without its extension>
//   Exec=<the target, quoted as the format asks>
//   Icon=<the icon file, when it is one the format takes: .png, .svg, .xpm>
// A program file holds no icons here, so a link whose icon is its target
// (Windows' "first icon of the program") carries none.
// Save refuses (PF_E_INVALIDARG) a link without a target, and a target or
// name holding a control character, which the format cannot carry.

#include "platform/ole/pf_com.h"

#include <cstdint>

namespace kx {

inline constexpr PfGuid PF_CLSID_SHELL_LINK{0x00021401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr PfGuid PF_IID_ISHELLLINKW{0x000214F9, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr PfGuid PF_IID_IPERSISTFILE{0x0000010B, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// The IShellLinkW calls the program makes.
class PfShellLinkW : public PfUnknown {
public:
    // The target path (UTF-16); PF_E_INVALIDARG for null.
    virtual uint32_t set_path(const char16_t* path) = 0;
    // The icon: a file and the index of the icon in it.
    virtual uint32_t set_icon_location(const char16_t* path, int32_t index) = 0;
    // The target path into buf (size units, always terminated when size >
    // 0); PF_S_FALSE when none is set.
    virtual uint32_t get_path(char16_t* buf, int32_t size) = 0;

protected:
    ~PfShellLinkW() = default;
};

// The IPersistFile call the program makes.
class PfPersistFile : public PfUnknown {
public:
    // Writes the object to file (UTF-16 path). remember has no meaning for
    // a link here. PF_S_OK, or a failure: PF_E_INVALIDARG (see above), PF_E_FAIL
    // with the last error set when the file cannot be written.
    virtual uint32_t save(const char16_t* file, bool remember) = 0;

protected:
    ~PfPersistFile() = default;
};

// Adds ShellLink to the classes pf_co_create_instance makes (done once;
// later calls change nothing).
void pf_shell_link_class_register();

} // namespace kx
