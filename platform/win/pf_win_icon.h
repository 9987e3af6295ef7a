#pragma once
// Icons by name: LoadIconA / LoadIconW, for the system's stock icons and
// for the icons of a module.
//
// Stock icons (instance 0 with an IDI_* id) are made once each, at the size
// SM_CXICON x SM_CYICON has when first asked for, and drawn by this layer
// in a plain flat style. They are shared: the same handle every time, and
// DestroyIcon leaves them alone (it answers true and does nothing, as
// Windows does for a shared icon).
//
// A Linux program carries no resource section, so a module's icon
// resources (Windows' RT_GROUP_ICON directory with its RT_ICON images) are
// a table the program fills at start-up with pf_icon_resource_add: the
// bytes of an .ico file under a number. LoadIcon of that number picks the
// directory's image that best fits SM_CXICON x SM_CYICON (by
// LookupIconIdFromDirectoryEx's rule: that size, else the nearest larger,
// else the largest; among equal sizes the deepest colour), decodes it and
// stretches it to that size when it differs. The icon is loaded once and
// shared like a stock icon.
//
// Images in BMP form (a BITMAPINFOHEADER of twice the image's height, the
// colour rows at 1, 4, 8, 24 or 32 bits, then the 1-bit AND mask) and in
// PNG form (a whole PNG file as the image) are read. Every offset and size
// the file states is checked against its bytes: a file that does not hold
// together gives 0 with last error 1813 (ERROR_RESOURCE_TYPE_NOT_FOUND).
//
// Every call is safe from any thread.

#include <cstddef>
#include <cstdint>

#include "platform/gdi/pf_gdi_types.h"
#include "platform/win/pf_win_types.h"

namespace kx {

// Stock icon ids.
constexpr uint32_t PF_IDI_APPLICATION = 32512;
constexpr uint32_t PF_IDI_HAND = 32513;
constexpr uint32_t PF_IDI_QUESTION = 32514;
constexpr uint32_t PF_IDI_EXCLAMATION = 32515;
constexpr uint32_t PF_IDI_ASTERISK = 32516;
constexpr uint32_t PF_IDI_WINLOGO = 32517;
constexpr uint32_t PF_IDI_SHIELD = 32518;
constexpr uint32_t PF_IDI_ERROR = PF_IDI_HAND;
constexpr uint32_t PF_IDI_WARNING = PF_IDI_EXCLAMATION;
constexpr uint32_t PF_IDI_INFORMATION = PF_IDI_ASTERISK;

// A resource number given as a name: a pointer value below 0x10000, as
// Windows' MAKEINTRESOURCE.
inline const char* pf_make_int_resource_a(uint32_t id) { return reinterpret_cast<const char*>(uintptr_t(id & 0xFFFF)); }
inline const char16_t* pf_make_int_resource_w(uint32_t id) {
    return reinterpret_cast<const char16_t*>(uintptr_t(id & 0xFFFF));
}

// LoadIcon. `name` is a resource number (pf_make_int_resource_*) or a text;
// a text "#123" stands for number 123. Instance 0 loads the stock icons.
// Fails with 0 and last error:
// - 1814 (ERROR_RESOURCE_NAME_NOT_FOUND): no icon of that name, or a name
//   that is not a stock id with instance 0;
// - 1812 (ERROR_RESOURCE_DATA_NOT_FOUND): an instance that holds no icons;
// - 1813 (ERROR_RESOURCE_TYPE_NOT_FOUND): the icon's file is damaged or
//   holds no image this layer reads.
HICON pf_load_icon_a(HINSTANCE instance, const char* name);
HICON pf_load_icon_w(HINSTANCE instance, const char16_t* name);

// Adds an icon resource to a module: the bytes of an .ico file (copied)
// under number `id`, 1 to 65,535, of `instance` (not 0). False with 87 for
// a bad argument, 183 when the instance has that number already. The file
// is read when the icon is first loaded.
bool pf_icon_resource_add(HINSTANCE instance, uint32_t id, const void* bytes, size_t size);

}  // namespace kx
