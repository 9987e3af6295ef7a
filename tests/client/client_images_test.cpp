/*
 * Expands the table of image runs into a set of ids, then checks which ids have an icon and when
 * its picture is loaded. Once client_icon_resources_assign has run, a waiting icon keeps its id in
 * resource_id. Asking is_empty makes it load and sets resource_id back to -1. The checks therefore
 * read resource_id and the width before that call.
 */
#include "client/client_images.h"

#include "window/kx_icon.h"

#include <gtest/gtest.h>

#include <set>

using namespace kx;
using namespace ostrel;

namespace {

TEST(ClientImages, BindsEachImageAndLoadsOnFirstUse)
{
    // The runs name 86 ids, 64 of kind 1 and 22 of kind 2, none twice.
    std::set<int> ids;
    int kind1 = 0, kind2 = 0;
    for (int r = 0; r < client_image_run_count; ++r)
        for (int id = client_image_runs[r].first; id <= client_image_runs[r].last; ++id) {
            // The set drops a repeated id while the two counters still count it, so 64 + 22 = 86
            // equal to the set's size shows that no id occurs twice.
            ids.insert(id);
            (client_image_runs[r].kind == ICON_RESOURCE_IMAGE ? kind1 : kind2)++;
        }
    EXPECT_EQ(ids.size(), 86u);
    EXPECT_EQ(kind1, 64);
    EXPECT_EQ(kind2, 22);
    EXPECT_EQ(ids.count(CLIENT_IMAGE_LOADED_AT_START), 0u);

    EXPECT_EQ(client_icon(3007), nullptr) << "3007 is no client image";
    EXPECT_EQ(client_icon(3300), nullptr);
    ASSERT_NE(client_icon(3016), nullptr);
    EXPECT_NE(client_icon(3016), client_icon(3017));

    client_icon_resources_assign();
    Icon* start = client_icon(CLIENT_IMAGE_LOADED_AT_START);
    ASSERT_NE(start, nullptr);
    EXPECT_GE(start->picture.width(), 1) << "3088 is loaded at once";
    EXPECT_EQ(start->resource_id, -1);

    Icon* later = client_icon(3041);
    EXPECT_EQ(later->resource_id, 3041);
    EXPECT_EQ(later->resource_kind, uint32_t{ICON_RESOURCE_IMAGE2});
    EXPECT_LT(later->picture.width(), 1) << "the others wait for their first use";

    // Every bound image is embedded and decodes.
    for (int id : ids) {
        SCOPED_TRACE(id);
        Icon* icon = client_icon(id);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->resource_id, id);
        EXPECT_FALSE(icon->is_empty());
        EXPECT_EQ(icon->resource_id, -1) << "the resource is forgotten once loaded";
        // The toolbars' pictures are drawn at 48 pixels, the rest at 32;
        // each is square.
        EXPECT_TRUE(icon->picture.width() == 32 || icon->picture.width() == 48) << icon->picture.width();
        EXPECT_EQ(icon->picture.height(), icon->picture.width());
    }
}

} // namespace
