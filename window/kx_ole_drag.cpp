/*
 * Packs data for a drag, runs the drag and unpacks the file lists that drops bring. A data object
 * gathers format/bytes parts; ole_drag_do holds a reference to it, hands its image to the
 * installed hooks and passes it with the shared drop source to pf_do_drag_drop. A target then
 * walks the formats through the built-in enumerator and fetches bytes through get_data, where
 * bytes_of_part adds the terminators or file-list header a format needs. The hooks and the
 * drag-in-progress flag are file-wide state, so hooks have to be set before a drag for its image
 * to appear.
 */
#include "window/kx_ole_drag.h"

#include "core/text/kx_codepage.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_bitmap.h"
#include "platform/win/pf_win_keys.h"
#include "system/clipboard/kx_data_object.h"
#include "system/ole/kx_ole.h"
#include "system/process/kx_memory.h"
#include "window/kx_window_input.h"

#include <cstring>

namespace kx {

namespace {

constexpr uint32_t k_any_effect = PF_DROPEFFECT_COPY | PF_DROPEFFECT_MOVE | PF_DROPEFFECT_LINK;

bool g_drag_in_progress = false;
DragImageHooks g_hooks;
// Kept apart from g_hooks because a table whose members are all null still counts as installed.
bool g_hooks_set = false;

// Little-endian read with no bounds check: the caller makes sure that at + 4 lies within the
// string.
uint32_t get32(const String& s, int at)
{
    // Unsigned bytes keep a value of 0x80 or more from being sign-extended into the higher bits.
    const auto* p = reinterpret_cast<const uint8_t*>(s.data) + at;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put32(char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = char(v >> (8 * i));
}

// The bytes GetData hands out for a part.
String bytes_of_part(const OleDataObjectPart& part)
{
    String out;
    const String& d = part.data;
    if (part.format == DROP_CF_TEXT) {
        out = d;
        if (d.length == 0 || d.data[d.length - 1] != 0)
            (void)out.append_bytes("", 1);
    } else if (part.format == DROP_CF_UNICODETEXT) {
        out = d;
        // Text already ended by a zero unit passes unchanged. An odd length is first padded to
        // whole units: 3 bytes become 4, then 6 with the terminator.
        if (d.length < 2 || d.data[d.length - 1] != 0 || d.data[d.length - 2] != 0 || (d.length & 1)) {
            if (out.length & 1)
                (void)out.append_bytes("", 1);
            (void)out.append_bytes("\0", 2);
        }
    } else if (part.format == DROP_CF_HDROP) {
        // The DROPFILES layout: offset of the names at 0, the point left zero at 4 and 8, the
        // flags at 12 and 16. The names follow as they were stored; no closing zeros are added, so
        // the part has to bring its own.
        char header[DROPFILES_HEADER_SIZE] = {};
        put32(header, DROPFILES_HEADER_SIZE);
        put32(header + 12, 1);
        put32(header + 16, part.wide_file_names ? 1 : 0);
        out.set(header, DROPFILES_HEADER_SIZE);
        (void)out.append(d);
    } else {
        out = d;
    }
    return out;
}

} // namespace

// --- The data object ---

OleDataObject::OleDataObject() : enumerator_(*this) {}

OleDataObject::~OleDataObject()
{
    // ole_drag_do sets bitmap to 0 when it hands an owned one over, which keeps it from being
    // deleted twice.
    if (bitmap && owns_bitmap)
        (void)pf_delete_object(bitmap);
}

uint32_t OleDataObject::query(const PfGuid& iid, void** out)
{
    if (!out)
        return PF_E_POINTER;
    if (iid == PF_IID_IUNKNOWN || iid == PF_IID_IDATAOBJECT)
        *out = static_cast<PfDataObject*>(this);
    else if (iid == PF_IID_IENUMFORMATETC)
        *out = static_cast<PfEnumFormatEtc*>(&enumerator_);
    else {
        *out = nullptr;
        return PF_E_NOINTERFACE;
    }
    // Both interfaces share one count, so a reference taken through either may be dropped through
    // the other.
    add_ref();
    return PF_S_OK;
}

uint32_t OleDataObject::add_ref() { return uint32_t(refs_.fetch_add(1) + 1); }

uint32_t OleDataObject::release()
{
    // The count is kept in a local, since no member may be touched after the delete.
    const int32_t left = refs_.fetch_sub(1) - 1;
    if (left == 0)
        delete this;
    return uint32_t(left);
}

uint32_t OleDataObject::query_get_data(const PfFormatEtc* format)
{
    if (!format)
        return PF_E_INVALIDARG;
    if (format->aspect != PF_DVASPECT_CONTENT)
        return DV_E_DVASPECT;
    // One acceptable medium among those asked for is enough.
    if (!(format->tymed & (PF_TYMED_HGLOBAL | PF_TYMED_ISTREAM)))
        return DV_E_TYMED;
    if (!part_find(format->format))
        return DV_E_FORMATETC;
    return PF_S_OK;
}

uint32_t OleDataObject::get_data_from(const PfFormatEtc* format, PfStgMedium* medium)
{
    if (medium)
        *medium = PfStgMedium();
    if (!format || !medium)
        return PF_E_INVALIDARG;
    const uint32_t checked = query_get_data(format);
    if (checked != PF_S_OK)
        return checked;
    // Built aside, so a failure leaves the caller's medium in the cleared state.
    PfStgMedium made;
    made.tymed = format->tymed & (PF_TYMED_HGLOBAL | PF_TYMED_ISTREAM);
    if (!stgmedium_from_string(made, bytes_of_part(*part_find(format->format))))
        return PF_E_FAIL;
    *medium = made;
    return PF_S_OK;
}

uint32_t OleDataObject::get_data(const PfFormatEtc& format, PfStgMedium* out) { return get_data_from(&format, out); }

uint32_t OleDataObject::get_data_here(const PfFormatEtc*, PfStgMedium*) { return COM_E_NOTIMPL; }

uint32_t OleDataObject::set_data(const PfFormatEtc* format, PfStgMedium* medium, bool release)
{
    if (!format || !medium)
        return PF_E_INVALIDARG;
    try {
        OleDataObjectPart part;
        part.format = format->format;
        bool read = false;
        if (medium->tymed == PF_TYMED_HGLOBAL && medium->hglobal)
            read = global_to_string(medium->hglobal, part.data);
        else if (medium->tymed == PF_TYMED_ISTREAM && medium->stream)
            read = stream_read_all(medium->stream, part.data);
        if (!read)
            return DV_E_TYMED;
        (void)parts.add(part);
        // The medium changes hands only on success; after any error answer before this point the
        // caller still owns it.
        if (release)
            pf_release_stg_medium(medium);
        return PF_S_OK;
    } catch (...) {
        return PF_E_UNEXPECTED;
    }
}

uint32_t OleDataObject::enum_format_etc(uint32_t direction, PfEnumFormatEtc** out)
{
    if (!out)
        return PF_E_INVALIDARG;
    *out = nullptr;
    if (direction != PF_DATADIR_GET)
        return COM_E_NOTIMPL;
    // Each asking starts a new walk over the formats, as a fresh
    // enumerator on Windows does: a target that looks twice (on entering,
    // then at every move) must see them all again.
    enum_index = 0;
    // The caller's reference, given back through the enumerator's own release. There is one
    // enumerator per object, so a new request also rewinds a walk still under way.
    add_ref();
    *out = &enumerator_;
    return PF_S_OK;
}

uint32_t OleDataObject::get_canonical_format_etc(const PfFormatEtc*, PfFormatEtc* out)
{
    if (out)
        out->target = nullptr;
    return COM_E_NOTIMPL;
}

uint32_t OleDataObject::d_advise() { return OLE_E_ADVISENOTSUPPORTED; }
uint32_t OleDataObject::d_unadvise() { return OLE_E_ADVISENOTSUPPORTED; }
uint32_t OleDataObject::enum_d_advise() { return OLE_E_ADVISENOTSUPPORTED; }

PfEnumFormatEtc* OleDataObject::enumerator() { return &enumerator_; }

// Continues from enum_index and answers S_OK for a short batch too, so callers go by fetched. With
// 3 parts and count 2, the calls give 2, then 1, then S_FALSE with 0.
uint32_t OleDataObject::enum_next(uint32_t count, PfFormatEtc* out, uint32_t* fetched)
{
    if (fetched)
        *fetched = 0;
    if (!out || count == 0)
        return PF_S_FALSE;
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const OleDataObjectPart* part = part_at(enum_index);
        if (!part)
            break;
        ++enum_index;
        out[n] = PfFormatEtc();
        out[n].format = uint16_t(part->format);
        out[n].target = nullptr;
        out[n].aspect = PF_DVASPECT_CONTENT;
        out[n].index = -1;
        out[n].tymed = PF_TYMED_HGLOBAL;
        ++n;
    }
    if (fetched)
        *fetched = n;
    return n > 0 ? PF_S_OK : PF_S_FALSE;
}

uint32_t OleDataObject::enum_skip(int32_t count)
{
    // The position moves even when the answer is S_FALSE; enum_reset brings it back.
    enum_index += count;
    return enum_index < 0 || enum_index >= parts.count ? PF_S_FALSE : PF_S_OK;
}

uint32_t OleDataObject::enum_reset()
{
    enum_index = 0;
    return PF_S_OK;
}

uint32_t OleDataObject::enum_clone(PfEnumFormatEtc** out)
{
    if (out)
        *out = nullptr;
    return COM_E_NOTIMPL;
}

void OleDataObject::part_add(uint32_t format, const String& data, bool wide_file_names)
{
    OleDataObjectPart part;
    part.format = format;
    part.data = data;
    part.wide_file_names = wide_file_names ? 1 : 0;
    (void)parts.add(part);
}

const OleDataObjectPart* OleDataObject::part_find(uint32_t format) const
{
    // Among parts of one format the earliest wins, although the enumerator lists each of them.
    for (int i = 0; i < parts.count; ++i) {
        if (parts.get(i)->format == format)
            return parts.get(i);
    }
    return nullptr;
}

const OleDataObjectPart* OleDataObject::part_at(int index) const { return parts.get(index); }

// --- The drop source ---

uint32_t OleDropSource::query(const PfGuid& iid, void** out)
{
    if (!out)
        return PF_E_POINTER;
    *out = iid == PF_IID_IUNKNOWN ? static_cast<void*>(this) : nullptr;
    return *out ? PF_S_OK : PF_E_NOINTERFACE;
}

uint32_t OleDropSource::query_continue_drag(bool escape, uint32_t key_state)
{
    // Escape is tested before the buttons, so it cancels even if they were let go at the same
    // moment.
    if (escape) {
        // The button has to be let go before the next drag.
        released_since_drag_set(false);
        cancelled = true;
        return PF_DRAGDROP_S_CANCEL;
    }
    if (!(key_state & (PF_MK_LBUTTON | PF_MK_RBUTTON)))
        return PF_DRAGDROP_S_DROP;
    return PF_S_OK;
}

uint32_t OleDropSource::give_feedback(uint32_t) { return PF_DRAGDROP_S_USEDEFAULTCURSORS; }

OleDropSource& ole_drop_source()
{
    static OleDropSource source;
    return source;
}

// --- The drag ---

bool ole_drag_in_progress() { return g_drag_in_progress; }

bool ole_drag_do(OleDataObject* data)
{
    if (!data || !(data->allowed_effects & k_any_effect) || g_drag_in_progress || !released_since_drag_get() ||
        data->part_count() == 0)
        return false;
    // Keeps the object alive through the drag, whatever others release meanwhile.
    data->add_ref();
    g_drag_in_progress = true;
    OleDropSource& source = ole_drop_source();
    source.cancelled = false;
    if (data->bitmap && drag_source_helper() && g_hooks.from_bitmap) {
        PfBitmapInfo info;
        if (pf_get_object_bitmap(data->bitmap, &info)) {
            const Size size(info.width, info.height);
            Point offset = data->image_offset;
            // One missing coordinate is enough to take both from the fractions: a 64 by 48 image
            // with the default 0.5 gives (32, 24).
            if (offset.x == DRAG_IMAGE_OFFSET_UNSET || offset.y == DRAG_IMAGE_OFFSET_UNSET)
                offset = Point(int(float(size.width) * data->offset_fraction_x),
                               int(float(size.height) * data->offset_fraction_y));
            HBITMAP image = 0;
            // The hook takes over what it is given. An owned bitmap is moved out, so a later drag
            // of this object has no image unless a new one is set; a borrowed one is copied and
            // stays with its owner.
            if (data->owns_bitmap) {
                image = data->bitmap;
                data->bitmap = 0;
            } else {
                image = HBITMAP(pf_copy_image(data->bitmap, PF_IMAGE_BITMAP, 0, 0, 0));
            }
            if (image)
                g_hooks.from_bitmap(image, size, offset, DRAG_IMAGE_COLOUR_KEY, data);
        }
    }
    bool dropped = false;
    try {
        uint32_t effect = PF_DROPEFFECT_NONE;
        const uint32_t r = pf_do_drag_drop(data, &source, data->allowed_effects, &effect);
        // Overwrites the allowed mask. If the effect is still none, another drag of this object is
        // refused until the mask is set again.
        data->allowed_effects = effect;
        dropped = r == PF_DRAGDROP_S_DROP;
    } catch (...) {
        // Swallowed so that the clean-up below still runs and later drags are not refused.
        dropped = false;
    }
    // Called even when no image was handed over, so the hook must cope with that.
    if (g_hooks_set && g_hooks.drag_end)
        g_hooks.drag_end();
    source.cancelled = false;
    g_drag_in_progress = false;
    // Comes last, as it may delete the object.
    data->release();
    return dropped;
}

// --- The drag image ---

void drag_image_hooks_set(const DragImageHooks* hooks)
{
    // Copied, so the caller's table need not outlive the call.
    g_hooks = hooks ? *hooks : DragImageHooks();
    g_hooks_set = hooks != nullptr;
}

bool drop_target_helper() { return g_hooks_set; }

bool drag_source_helper() { return g_hooks_set; }

const DragImageHooks* drag_image_hooks() { return g_hooks_set ? &g_hooks : nullptr; }

// --- File lists ---

bool drop_files_read(const String& block, Vector<String>& paths, int code_page)
{
    paths.clear();
    // Also guarantees that the header reads at 0 and 16 stay inside the block.
    if (block.length <= DROPFILES_HEADER_SIZE || !block.data)
        return false;
    const uint32_t first = get32(block, 0);
    const bool wide = get32(block, 16) != 0;
    // Compared unsigned, before the cast to int, so a huge offset cannot turn negative.
    if (first < uint32_t(DROPFILES_HEADER_SIZE) || first >= uint32_t(block.length))
        return false;
    const int end = block.length;
    int at = int(first);
    while (at < end) {
        String name;
        if (wide) {
            const int start = at;
            int units = 0;
            // A name ends only where both bytes of a unit are zero, as "A" is 41 00. For 41 00 00
            // 00 42 00 00 00 00 00 the loop yields "A" and "B", then stops at the empty name. A
            // lone last byte is ignored.
            while (at + 1 < end && (block.data[at] || block.data[at + 1])) {
                at += 2;
                ++units;
            }
            if (units == 0)
                break;
            name.set(block.data + start, units * 2);
            at += 2;
        } else {
            const int start = at;
            while (at < end && block.data[at])
                ++at;
            if (at == start)
                break;
            // Names converted before the failure stay in paths, so callers must go by the answer.
            if (!multibyte_to_wide(block.data + start, at - start, name, code_page))
                return false;
            ++at;
        }
        (void)paths.add(name);
    }
    // A valid header with an empty list also answers false.
    return paths.count > 0;
}

} // namespace kx
