#include "window/kx_icon.h"

namespace kx {

void Icon::assign(const Icon& other)
{
    if (&other == this)
        return;
    picture.clear();
    picture.assign(other.picture);
    rendition_limit = other.rendition_limit;
    resource_id = other.resource_id;
    resource_kind = other.resource_kind;
}

void Icon::dib_assign(const DIB& dib)
{
    if (&dib != &picture)
        picture.assign(dib);
}

void Icon::load_if_needed()
{
    if (resource_id < 0 || picture.width() >= 1)
        return;
    // The program's picture resources load with the drawing of icons; until
    // then the one attempt finds nothing, as a missing resource does.
    resource_id = -1;
}

bool Icon::is_empty()
{
    load_if_needed();
    return picture.width() < 1;
}

} // namespace kx
