#include "platform/ole/pf_data_object.h"

namespace kx {

void pf_release_stg_medium(PfStgMedium* medium)
{
    if (!medium)
        return;
    if (medium->release_owner) {
        medium->release_owner->release();
    } else if (medium->tymed == PF_TYMED_HGLOBAL && medium->hglobal) {
        (void)pf_global_free(medium->hglobal);
    }
    // A stream is a reference of its own either way.
    if (medium->tymed == PF_TYMED_ISTREAM && medium->stream)
        medium->stream->release();
    *medium = PfStgMedium();
}

} // namespace kx
