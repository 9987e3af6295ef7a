/*
 * Keeps one owned slot per id in the range, fills the slots in a single pass and hands them out as
 * borrowed pointers. Binding has to come before lookup, which answers null for an empty slot.
 * Releasing destroys the images, so pointers handed out earlier must no longer be used.
 */
#include "window/kx_stock_images.h"

#include "core/runtime/kx_resource.h"

#include <memory>

namespace kx {

namespace {

constexpr int k_count = STOCK_IMAGE_LAST - STOCK_IMAGE_FIRST + 1;

// Ids in the range that the glyph caches recolour, or that hold no picture.
bool is_stock_picture_id(int id)
{
    switch (id) {
    case 2127: // check mark
    case 2134: // cross
    case 2146: // radio button
    case 2148: // the built-in skin's text
    case 2174:
    case 2175:
    case 2176:
    case 2177: // arrows
        return false;
    default:
        return true;
    }
}

std::unique_ptr<Icon> g_images[k_count];
bool g_bound = false;

} // namespace

int stock_images_bind()
{
    int bound = 0;
    // A repeated call only counts the filled slots; an id that failed to load is not tried again
    // until after a release.
    if (g_bound) {
        for (const auto& image : g_images)
            bound += image ? 1 : 0;
        return bound;
    }
    g_bound = true;
    for (int id = STOCK_IMAGE_FIRST; id <= STOCK_IMAGE_LAST; ++id) {
        if (!is_stock_picture_id(id) || !resource_find_id(nullptr, static_cast<uint32_t>(id), "BINARY"))
            continue;
        auto image = std::make_unique<Icon>();
        if (id == STOCK_IMAGE_LOADED_AT_START) {
            if (!image->picture.load_binary_resource(static_cast<uint32_t>(id)))
                continue;
        } else {
            image->resource_id = id;
            image->resource_kind = ICON_RESOURCE_IMAGE;
        }
        // The slot is the id's distance from the first one: 2039 goes into slot 39.
        g_images[id - STOCK_IMAGE_FIRST] = std::move(image);
        ++bound;
    }
    return bound;
}

Icon* stock_image(int id)
{
    if (id < STOCK_IMAGE_FIRST || id > STOCK_IMAGE_LAST)
        return nullptr;
    return g_images[id - STOCK_IMAGE_FIRST].get();
}

void stock_images_release()
{
    for (auto& image : g_images)
        image.reset();
    g_bound = false;
}

} // namespace kx
