// The picture object: an empty Icon, copies that never share a picture,
// and the one attempt at loading a resource.

#include "window/kx_icon.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(Icon, AnEmptyIcon)
{
    Icon icon;
    EXPECT_EQ(icon.rendition_limit, 5);
    EXPECT_EQ(icon.resource_id, -1);
    EXPECT_EQ(icon.resource_kind, 0u);
    EXPECT_TRUE(icon.picture.is_empty());
    EXPECT_TRUE(icon.is_empty());
}

TEST(Icon, ACopyHasAPictureOfItsOwnAndTheSameResource)
{
    Icon a;
    ASSERT_TRUE(a.picture.create(3, 3, 24));
    a.rendition_limit = 2;
    a.resource_kind = 1;
    Icon b(a);
    EXPECT_EQ(b.picture.width(), 3);
    EXPECT_NE(b.picture.data.data, a.picture.data.data);
    EXPECT_EQ(b.rendition_limit, 2);
    EXPECT_EQ(b.resource_kind, 1u);

    Icon unloaded;
    unloaded.resource_id = 2201;
    unloaded.resource_kind = 1;
    Icon copy;
    copy = unloaded;
    EXPECT_EQ(copy.resource_id, 2201) << "a copy of an unloaded Icon loads itself";
    EXPECT_TRUE(copy.picture.is_empty());
    copy = a;
    EXPECT_EQ(copy.resource_id, -1);
    EXPECT_EQ(copy.picture.width(), 3);
}

TEST(Icon, OneAttemptAtTheResource)
{
    struct Row {
        const char* note;
        uint32_t kind;
    };
    const Row rows[] = {{"a bitmap resource", 0}, {"an image resource", 1}, {"kind 2 loads as kind 1", 2},
                        {"kind 3 loads nothing", 3}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        Icon icon;
        icon.resource_id = 4242; // no such resource
        icon.resource_kind = row.kind;
        EXPECT_TRUE(icon.is_empty());
        EXPECT_EQ(icon.resource_id, -1) << "not tried again";
    }
    // A picture already there is never replaced by its resource.
    Icon loaded;
    ASSERT_TRUE(loaded.picture.create(2, 2, 32));
    loaded.resource_id = 4242;
    EXPECT_FALSE(loaded.is_empty());
    EXPECT_EQ(loaded.resource_id, 4242);
}

} // namespace
} // namespace kx
