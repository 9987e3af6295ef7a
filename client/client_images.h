#pragma once
// The e-mail client's pictures: global image objects that exist for the
// life of the program, one per client image, which the menus, toolbars,
// lists and message boxes draw from.
//
// Before the main window is made, client_icon_resources_assign binds 86 of
// them to the client's images embedded in the program (BINARY resources
// 3001-3254, data/images/client); each picture is loaded from its resource
// the first time it is drawn. Image 3088 is loaded at once.

#include "platform/gdi/pf_gdi_types.h"

#include <cstdint>

namespace kx {
class Icon;
}

namespace ostrel {

inline constexpr int CLIENT_IMAGE_COUNT = 86;
inline constexpr int32_t CLIENT_IMAGE_LOADED_AT_START = 3088;

// A run of resource ids bound with one kind (an image in a BINARY
// resource: kx::ICON_RESOURCE_IMAGE or kx::ICON_RESOURCE_IMAGE2).
struct ClientImageRun {
    int32_t first;
    int32_t last;
    uint32_t kind;
};

extern const ClientImageRun client_image_runs[];
extern const int client_image_run_count;

// The image object of a client image id (one of the 86, or 3088); null for
// any other id. GUI thread only, like every Icon.
kx::Icon* client_icon(int32_t resource_id);

// The main window's icons (3200-3204 and 3210, see icon_animation.h),
// apart from the 86: bound like them, loaded on first use; null for any
// other id.
kx::Icon* client_window_icon(int32_t resource_id);

// The main toolbar's pictures: one per button of the toolbar's catalogue,
// BINARY resources CLIENT_TOOLBAR_PICTURE_FIRST onwards in the catalogue's
// order, the Help button's last (data/images/client,
// scripts/client_pictures.py). Bound like the 86, loaded on first use;
// null for any other id.
inline constexpr int32_t CLIENT_TOOLBAR_PICTURE_FIRST = 3600;
inline constexpr int CLIENT_TOOLBAR_PICTURE_COUNT = 84;
inline constexpr int32_t CLIENT_TOOLBAR_HELP_PICTURE = CLIENT_TOOLBAR_PICTURE_FIRST + CLIENT_TOOLBAR_PICTURE_COUNT - 1;
// After them: the Starred Only button's picture while the folder shown
// lists its starred messages only (the button's own is its normal one).
inline constexpr int32_t CLIENT_TOOLBAR_STARRED_PICTURE = 3612;
inline constexpr int32_t CLIENT_TOOLBAR_STARRED_ON_PICTURE = CLIENT_TOOLBAR_HELP_PICTURE + 1;
kx::Icon* client_toolbar_icon(int32_t resource_id);

// The navigation tree's folder pictures, BINARY resources
// CLIENT_TREE_PICTURE_FIRST onwards: Outbox, Trash, Sent, Spam,
// Quarantine, then the one user folders and subfolders share
// (scripts/client_pictures.py). Bound like the toolbar's, loaded on first
// use; null for any other id.
inline constexpr int32_t CLIENT_TREE_PICTURE_FIRST = 3700;
inline constexpr int CLIENT_TREE_PICTURE_COUNT = 6;
kx::Icon* client_tree_icon(int32_t resource_id);

// The template help's pictures, BINARY resources 3710 and 3711: the
// function icon (the function choice, "Insert function") and the variable
// icon (the variable choice, "Insert variable"), scripts/client_pictures.py.
// Bound like the toolbar's, loaded on first use; null for any other id.
inline constexpr int32_t CLIENT_FUNCTION_PICTURE = 3710;
inline constexpr int32_t CLIENT_VARIABLE_PICTURE = 3711;
kx::Icon* client_template_icon(int32_t resource_id);

// The picture a drag of messages shows beside the pointer: image 3087 (a
// BINARY resource, a 32-bit bitmap with alpha), a stack of envelopes 64
// pixels square at 96 dots per inch and in proportion to the screen's
// resolution elsewhere, its see-through pixels in the drag image's colour
// key, as a DIB section. Made on first use and shared by every drag (a drag
// draws from a copy of it); null when it cannot be made. GUI thread only.
inline constexpr uint32_t MESSAGE_DRAG_IMAGE_ID = 3087;
kx::HBITMAP message_drag_image();
// Frees it (the program's end); the next use makes it again.
void message_drag_image_release();

// Binds the 86 image objects to their resources without loading them, and
// loads image 3088.
void client_icon_resources_assign();

} // namespace ostrel
