#pragma once
// Icon: the framework's picture object. The pictures of buttons, menu
// options, message windows, list entries and skin surfaces are Icons.
//
// An Icon holds one device-independent picture (a DIB) and may name a
// resource of the program from which that picture is loaded the first time
// it is needed, once: a load that fails is not tried again. The drawing
// code keeps renditions of the picture beside it at the sizes it draws;
// those, and the loaders of the program's picture resources, come with the
// drawing of icons, and until then an Icon bound to a resource stays empty
// after its one attempt.
//
// Shared Icons (the program's fixed pictures) are lent to their users
// through RDynamo<Icon> holders in borrowing mode; a user that needs a
// private picture owns an Icon of its own. GUI thread only.

#include "draw/image/kx_dib.h"

#include <cstdint>

namespace kx {

class Icon {
public:
    DIB picture;
    int32_t rendition_limit = 5;  // the most renditions kept at once
    int32_t resource_id = -1;     // the resource to load the picture from; -1 none
    // 0 a bitmap resource; 1 or 2 an image in a "BINARY" resource; other
    // values load nothing.
    uint32_t resource_kind = 0;

    Icon() = default;
    // An empty Icon, then assign: a copy of an Icon that was never loaded
    // loads itself on first use, and never shares renditions.
    Icon(const Icon& other) { assign(other); }
    Icon& operator=(const Icon& other)
    {
        assign(other);
        return *this;
    }

    // The picture with both its buffers, the rendition limit, the resource
    // id and kind.
    void assign(const Icon& other);
    // The picture becomes a copy of the given one.
    void dib_assign(const DIB& dib);
    // Loads the picture from its resource unless it has one or is bound to
    // none; the resource is forgotten whatever the outcome.
    void load_if_needed();
    // load_if_needed, then whether the picture is less than a pixel wide.
    bool is_empty();
};

} // namespace kx
