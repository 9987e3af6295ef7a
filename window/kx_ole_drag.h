#pragma once
// Drag and drop of the framework: its data object (IDataObject with its
// format enumerator), the one drop source of the process, the drag itself
// (ole_drag_do), the drag-image hooks and the readers of the file lists and
// URI lists that drops from other programs bring.

#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"
#include "core/values/kx_geometry.h"
#include "platform/gdi/pf_gdi_types.h"
#include "platform/ole/pf_data_object.h"
#include "platform/win/pf_win_drag_drop.h"

#include <atomic>
#include <cstdint>

namespace kx {

// Answers of the data object.
constexpr uint32_t DV_E_FORMATETC = 0x80040064u;
constexpr uint32_t DV_E_TYMED = 0x80040069u;
constexpr uint32_t DV_E_DVASPECT = 0x8004006Bu;
constexpr uint32_t OLE_E_ADVISENOTSUPPORTED = 0x80040003u;
constexpr uint32_t COM_E_NOTIMPL = 0x80004001u;

// The clipboard formats the drops are read in.
constexpr uint32_t DROP_CF_TEXT = 1;
constexpr uint32_t DROP_CF_UNICODETEXT = 13;
constexpr uint32_t DROP_CF_HDROP = 15;

// The size of a DROPFILES header.
constexpr int DROPFILES_HEADER_SIZE = 20;
// Text from another program is taken up to this many bytes; more is
// refused as no text at all.
constexpr int DROP_TEXT_MOST = 64 << 20;
// The colour key of drag images: pixels of this colour are transparent.
constexpr uint32_t DRAG_IMAGE_COLOUR_KEY = 0xCB16F2;
// An image offset not given.
constexpr int32_t DRAG_IMAGE_OFFSET_UNSET = INT32_MIN;

struct OleDataObjectPart {
    uint32_t format = 0;
    String data;
    uint8_t wide_file_names = 0;
};

// The framework's data object. Reference counted: it starts at 1 for its
// maker and goes with the last release; its enumerator is a second
// interface of the same object and shares the count.
class OleDataObject final : public PfDataObject {
public:
    OleDataObject();
    OleDataObject(const OleDataObject&) = delete;
    OleDataObject& operator=(const OleDataObject&) = delete;

    // IUnknown: IUnknown and IDataObject give the object, IEnumFORMATETC
    // the enumerator.
    uint32_t query(const PfGuid& iid, void** out) override;
    uint32_t add_ref() override;
    uint32_t release() override;

    // IDataObject.
    uint32_t get_data(const PfFormatEtc& format, PfStgMedium* out) override;
    uint32_t enum_format_etc(uint32_t direction, PfEnumFormatEtc** out) override;
    // GetData with null checks: E_INVALIDARG for either null (the medium
    // cleared first), then the checks of query_get_data; the bytes of the
    // format in the requested medium, E_FAIL when it cannot be made.
    uint32_t get_data_from(const PfFormatEtc* format, PfStgMedium* medium);
    // E_INVALIDARG for null; DV_E_DVASPECT, DV_E_TYMED, DV_E_FORMATETC;
    // else S_OK.
    uint32_t query_get_data(const PfFormatEtc* format);
    // A new part of the format with the medium's bytes, appended (a part of
    // the same format already there stays first); with release the medium
    // is released. E_INVALIDARG for null, DV_E_TYMED for a medium whose
    // bytes cannot be read, E_UNEXPECTED for a fault.
    uint32_t set_data(const PfFormatEtc* format, PfStgMedium* medium, bool release);
    uint32_t get_data_here(const PfFormatEtc* format, PfStgMedium* medium);
    // E_NOTIMPL with the output's target device cleared.
    uint32_t get_canonical_format_etc(const PfFormatEtc* in, PfFormatEtc* out);
    uint32_t d_advise();
    uint32_t d_unadvise();
    uint32_t enum_d_advise();

    // IEnumFORMATETC over the parts, through the enumerator.
    PfEnumFormatEtc* enumerator();
    uint32_t enum_next(uint32_t count, PfFormatEtc* out, uint32_t* fetched);
    uint32_t enum_skip(int32_t count);
    uint32_t enum_reset();
    uint32_t enum_clone(PfEnumFormatEtc** out);

    // A part with the data; a file list's names are UTF-16 with
    // wide_file_names.
    void part_add(uint32_t format, const String& data, bool wide_file_names = false);
    // The first part of the format, or null.
    const OleDataObjectPart* part_find(uint32_t format) const;
    int part_count() const { return parts.count; }
    // The part at the index (for stepping over the parts), or null.
    const OleDataObjectPart* part_at(int index) const;

    // The effects the drag allows (DROPEFFECT bits); after the drag, the one
    // the target chose.
    uint32_t allowed_effects = PF_DROPEFFECT_COPY;
    // The drag image: none by default; handed over to the drag with
    // owns_bitmap.
    HBITMAP bitmap = 0;
    bool owns_bitmap = true;
    Point image_offset{DRAG_IMAGE_OFFSET_UNSET, DRAG_IMAGE_OFFSET_UNSET};
    float offset_fraction_x = 0.5f;
    float offset_fraction_y = 0.5f;

private:
    ~OleDataObject();

    class Enumerator final : public PfEnumFormatEtc {
    public:
        explicit Enumerator(OleDataObject& owner) : owner_(owner) {}
        uint32_t query(const PfGuid& iid, void** out) override { return owner_.query(iid, out); }
        uint32_t add_ref() override { return owner_.add_ref(); }
        uint32_t release() override { return owner_.release(); }
        uint32_t next(uint32_t count, PfFormatEtc* out, uint32_t* fetched) override
        {
            return owner_.enum_next(count, out, fetched);
        }

    private:
        OleDataObject& owner_;
    };

    Vector<OleDataObjectPart> parts;
    int32_t enum_index = 0;
    Enumerator enumerator_;
    std::atomic<int32_t> refs_{1};
};

// The process's drop source: Escape cancels (and the button has to be let
// go before the next drag), letting go of both buttons drops.
class OleDropSource final : public PfDropSource {
public:
    uint32_t query(const PfGuid& iid, void** out) override;
    uint32_t add_ref() override { return 2; }
    uint32_t release() override { return 1; }
    uint32_t query_continue_drag(bool escape, uint32_t key_state) override;
    uint32_t give_feedback(uint32_t effect) override;

    bool cancelled = false;
};
OleDropSource& ole_drop_source();

// Drags the data: true when it was dropped. Refused (false) when the data
// allows none of copy, move and link, when a drag runs already, when the
// mouse has not moved with no button held since the previous drag, or when
// the data has no part. The effect the target took is left in the data's
// allowed_effects.
bool ole_drag_do(OleDataObject* data);
// Whether ole_drag_do runs.
bool ole_drag_in_progress();

// The drag image, shown by the display's drag-image window: the backend
// that has one sets these, and the helpers answer true from then on.
struct DragImageHooks {
    // Makes the image of the drag from the bitmap (taken over), with the
    // pointer at offset within it and the colour key transparent.
    void (*from_bitmap)(HBITMAP bitmap, Size size, Point offset, uint32_t colour_key, PfDataObject* data) = nullptr;
    // What the drop target under the pointer is told, for the image.
    void (*target_enter)(HWND window, PfDataObject* data, PfPoint point, uint32_t effect) = nullptr;
    void (*target_over)(PfPoint point, uint32_t effect) = nullptr;
    void (*target_leave)() = nullptr;
    void (*target_drop)(PfDataObject* data, PfPoint point, uint32_t effect) = nullptr;
    // The drag is over, dropped or not: the image goes.
    void (*drag_end)() = nullptr;
};
// null removes them.
void drag_image_hooks_set(const DragImageHooks* hooks);
// Whether the drag image helpers exist (the hooks are set).
bool drop_target_helper();
bool drag_source_helper();
const DragImageHooks* drag_image_hooks();

// The paths of a DROPFILES block as UTF-16 Strings: wide names, or 8-bit
// names in the code page, read within the block's bytes only (a list not
// ended by two zeros ends with the block). False for a block of 20 bytes or
// less, or a header pointing outside the block.
bool drop_files_read(const String& block, Vector<String>& paths, int code_page);

} // namespace kx
