#pragma once
// Data from OLE data objects (drag and drop), and media made from bytes.

#include "core/string/kx_string.h"
#include "platform/ole/pf_data_object.h"

#include <cstdint>

namespace kx {

// Whether the object offers the format among its first 100 formats.
bool data_object_has_format(PfDataObject* object, uint32_t format);
// The format's bytes in a global block or a stream, copied into out (the
// medium released after); false for other media or when the object has no
// such data.
bool data_object_get(PfDataObject* object, uint32_t format, String& out);
// Fills the medium for the media its tymed asks for: a copy of the bytes
// in a new movable block first, else a stream over such a copy. False when
// neither could be made.
bool stgmedium_from_string(PfStgMedium& medium, const String& data);

} // namespace kx
