// The client's global image objects (see client_images.h).

#include "client/client_images.h"

#include "draw/image/kx_dib.h"
#include "platform/gdi/pf_gdi.h"
#include "system/gdi/kx_screen.h"
#include "window/kx_drag_image.h"
#include "window/kx_icon.h"

namespace ostrel {

using namespace kx;

// The run lengths add up to CLIENT_IMAGE_COUNT (6 + 8 + 1 + 14 and so on to 86). index_of and
// client_icon_resources_assign both number the objects by walking this table in its order, so a
// change here must change the count too: a longer table would spill into the slot kept for image
// 3088 and then past the array.
const ClientImageRun client_image_runs[] = {
    {3001, 3006, ICON_RESOURCE_IMAGE},  {3008, 3015, ICON_RESOURCE_IMAGE},  {3016, 3016, ICON_RESOURCE_IMAGE2},
    {3017, 3030, ICON_RESOURCE_IMAGE},  {3032, 3034, ICON_RESOURCE_IMAGE},  {3036, 3038, ICON_RESOURCE_IMAGE},
    {3040, 3040, ICON_RESOURCE_IMAGE},  {3041, 3041, ICON_RESOURCE_IMAGE2}, {3042, 3049, ICON_RESOURCE_IMAGE},
    {3051, 3051, ICON_RESOURCE_IMAGE},  {3054, 3059, ICON_RESOURCE_IMAGE},  {3062, 3063, ICON_RESOURCE_IMAGE},
    {3066, 3066, ICON_RESOURCE_IMAGE},  {3069, 3069, ICON_RESOURCE_IMAGE},  {3071, 3075, ICON_RESOURCE_IMAGE},
    {3076, 3086, ICON_RESOURCE_IMAGE2}, {3089, 3089, ICON_RESOURCE_IMAGE2}, {3102, 3109, ICON_RESOURCE_IMAGE2},
    {3250, 3254, ICON_RESOURCE_IMAGE},
};
const int client_image_run_count = static_cast<int>(sizeof client_image_runs / sizeof client_image_runs[0]);

namespace {

// The objects: the 86 bound ones in id order, then 3088. Made on first
// use, so that no other global's construction depends on their order.
Icon* icons()
{
    // The one slot beyond the count holds image 3088, which belongs to no run.
    static Icon all[CLIENT_IMAGE_COUNT + 1];
    return all;
}

// Turns an id into its slot by adding up the lengths of the runs before it. Id 3017 lies in the
// fourth run, after 6 + 8 + 1 objects, so it gets slot 15; 3007 falls in a gap between runs and
// gives -1.
int index_of(int32_t id)
{
    if (id == CLIENT_IMAGE_LOADED_AT_START)
        return CLIENT_IMAGE_COUNT;
    int base = 0;
    for (int r = 0; r < client_image_run_count; ++r) {
        const ClientImageRun& run = client_image_runs[r];
        if (id >= run.first && id <= run.last)
            return base + (id - run.first);
        base += run.last - run.first + 1;
    }
    return -1;
}

// These ids have a gap before 3210, so client_window_icon searches the list instead of subtracting
// a first id.
constexpr int32_t k_window_icon_ids[] = {3200, 3201, 3202, 3203, 3204, 3210};
constexpr int k_window_icon_count = int(sizeof k_window_icon_ids / sizeof k_window_icon_ids[0]);

Icon* window_icons()
{
    static Icon all[k_window_icon_count];
    return all;
}

Icon* toolbar_icons()
{
    // The extra slot is for the Starred Only button's second picture: id 3684, index 84, right
    // after the Help button's 3683.
    static Icon all[CLIENT_TOOLBAR_PICTURE_COUNT + 1];
    return all;
}

Icon* tree_icons()
{
    static Icon all[CLIENT_TREE_PICTURE_COUNT];
    return all;
}

Icon* template_icons()
{
    static Icon all[CLIENT_VARIABLE_PICTURE - CLIENT_FUNCTION_PICTURE + 1];
    return all;
}

} // namespace

Icon* client_toolbar_icon(int32_t resource_id)
{
    const int32_t i = resource_id - CLIENT_TOOLBAR_PICTURE_FIRST;
    if (i < 0 || i > CLIENT_TOOLBAR_STARRED_ON_PICTURE - CLIENT_TOOLBAR_PICTURE_FIRST)
        return nullptr;
    Icon& icon = toolbar_icons()[i];
    // A negative resource id marks an object that was not bound yet. Binding happens at the first
    // request, so these pictures need no call to client_icon_resources_assign.
    if (icon.resource_id < 0) {
        icon.resource_id = resource_id;
        icon.resource_kind = ICON_RESOURCE_IMAGE;
    }
    return &icon;
}

Icon* client_tree_icon(int32_t resource_id)
{
    const int32_t i = resource_id - CLIENT_TREE_PICTURE_FIRST;
    if (i < 0 || i >= CLIENT_TREE_PICTURE_COUNT)
        return nullptr;
    Icon& icon = tree_icons()[i];
    if (icon.resource_id < 0) {
        icon.resource_id = resource_id;
        icon.resource_kind = ICON_RESOURCE_IMAGE;
    }
    return &icon;
}

Icon* client_template_icon(int32_t resource_id)
{
    if (resource_id < CLIENT_FUNCTION_PICTURE || resource_id > CLIENT_VARIABLE_PICTURE)
        return nullptr;
    Icon& icon = template_icons()[resource_id - CLIENT_FUNCTION_PICTURE];
    if (icon.resource_id < 0) {
        icon.resource_id = resource_id;
        icon.resource_kind = ICON_RESOURCE_IMAGE;
    }
    return &icon;
}

Icon* client_window_icon(int32_t resource_id)
{
    for (int i = 0; i < k_window_icon_count; ++i)
        if (k_window_icon_ids[i] == resource_id)
            return &window_icons()[i];
    return nullptr;
}

Icon* client_icon(int32_t resource_id)
{
    const int i = index_of(resource_id);
    return i < 0 ? nullptr : &icons()[i];
}

namespace {

HBITMAP g_drag_image = 0;
bool g_drag_image_tried = false;

} // namespace

HBITMAP message_drag_image()
{
    if (g_drag_image_tried)
        return g_drag_image;
    // Set before the attempt, so that a failure is remembered as well: later drags get null at
    // once instead of loading the resource again, until message_drag_image_release clears the
    // flag.
    g_drag_image_tried = true;
    DIB picture;
    if (!picture.load_binary_resource(MESSAGE_DRAG_IMAGE_ID) || picture.rows() < 1)
        return 0;
    // 64 pixels at 96 dots per inch.
    const int dpi = screen_dpi_y();
    // Adding 48, half of 96, rounds to the nearest pixel: at 100 dots per inch (6400 + 48) / 96
    // gives 67. An unknown resolution falls back to 64.
    const int side = dpi > 0 ? (64 * dpi + 48) / 96 : 64;
    const int width = picture.width_for_height(side);
    if (width < 1 || !picture.resample_32(width, side, nullptr, 0, 1.0))
        return 0;
    // Filled in after the scaling, since resampling would mix the key colour into the pixels
    // around it.
    picture.transparent_fill(DRAG_IMAGE_KEY);
    g_drag_image = picture.to_dib_section();
    return g_drag_image;
}

// The bitmap handle is owned here, so nobody may keep it past this call. Clearing the flag along
// with the handle is what lets the next use try again.
void message_drag_image_release()
{
    if (g_drag_image)
        pf_delete_object(g_drag_image);
    g_drag_image = 0;
    g_drag_image_tried = false;
}

void client_icon_resources_assign()
{
    Icon* all = icons();
    // The slot counter runs on across the runs, which gives each id the same slot that index_of
    // computes for it.
    int i = 0;
    for (int r = 0; r < client_image_run_count; ++r)
        for (int32_t id = client_image_runs[r].first; id <= client_image_runs[r].last; ++id, ++i) {
            all[i].resource_id = id;
            all[i].resource_kind = client_image_runs[r].kind;
        }
    for (int k = 0; k < k_window_icon_count; ++k) {
        window_icons()[k].resource_id = k_window_icon_ids[k];
        window_icons()[k].resource_kind = ICON_RESOURCE_IMAGE;
    }
    Icon& start = all[CLIENT_IMAGE_COUNT];
    start.resource_id = CLIENT_IMAGE_LOADED_AT_START;
    start.resource_kind = ICON_RESOURCE_IMAGE;
    start.load_if_needed();
}

} // namespace ostrel
