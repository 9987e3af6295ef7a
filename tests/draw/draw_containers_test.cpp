// The drawing framework's containers: how the wide width cache of a font
// grows, how many pictures a recoloured-image cache keeps and which it
// drops, the device context's stacks popped when empty, and the font-cache
// stack's bottom level; one table of growth and eviction cases.

#include "draw/kx_image_caches.h"

#include "draw/kx_device_context.h"
#include "draw/kx_font.h"
#include "platform/gdi/pf_gdi.h"
#include "tests/draw/font_world.h"

#include <gtest/gtest.h>

#include <functional>

namespace kx {
namespace {

struct Row {
    const char* note;
    std::function<void()> check;
};

TEST(DrawContainers, GrowthAndEviction)
{
    const Row rows[] = {
        {"the wide width cache: 63 chains for 50, first rebuilt by the 253rd entry, for 633 entries (792 chains)",
         [] {
             FontWorld w;
             FontData* f = w.dc.font_push(FontDescriptor("Arial", 0, 10.0), true);
             ASSERT_TRUE(f);
             EXPECT_EQ(f->wide_widths.buckets.count, 0) << "no chains before the first look-up";
             for (int i = 0; i < 252; ++i) {
                 f->abc_widths_get(static_cast<char16_t>(0x100 + i), w.hdc());
                 ASSERT_EQ(f->wide_widths.buckets.count, 63) << "entry " << i + 1;
             }
             EXPECT_EQ(f->wide_widths.count, 252);
             f->abc_widths_get(0x100 + 252, w.hdc());
             EXPECT_EQ(f->wide_widths.count, 253);
             EXPECT_EQ(f->wide_widths.buckets.count, 792);
             // Rebuilding relinked the entries: their order is the order of
             // first use.
             int code = 0x100;
             for (auto* b = f->wide_widths.first_bucket(); b; b = b->next)
                 ASSERT_EQ(b->key, code++);
             w.dc.font_pop();
         }},
        {"a second look-up of a code point adds nothing and answers the same slot",
         [] {
             FontWorld w;
             FontData* f = w.dc.font_push(FontDescriptor("Arial", 0, 10.0), true);
             const AbcWidths first = f->abc_widths_get(0x4E2D, w.hdc());
             int* slot = f->wide_widths.find_value(0x4E2D);
             ASSERT_NE(slot, nullptr);
             *slot = 77; // measured again it would come back as it was
             const AbcWidths again = f->abc_widths_get(0x4E2D, w.hdc());
             EXPECT_EQ(f->wide_widths.count, 1);
             EXPECT_EQ(f->wide_widths.find_value(0x4E2D), slot);
             EXPECT_EQ(again.b, 77);
             EXPECT_GT(first.b, 0);
             w.dc.font_pop();
         }},
        {"a character that cannot be measured keeps its 0; without an HDC nothing is kept",
         [] {
             FontData f;
             EXPECT_EQ(f.abc_widths_get(0x4E2D, 0).b, 0);
             EXPECT_EQ(f.wide_widths.count, 0);
         }},
        {"a recoloured-image cache keeps five; the sixth new colour drops the first added, even when used last",
         [] {
             RecolouredImageCache<uint32_t> cache;
             EXPECT_EQ(cache.table.buckets.count, 7);
             bool added = false;
             for (uint32_t colour = 1; colour <= 5; ++colour) {
                 ASSERT_NE(cache.get_or_add(colour, added), nullptr);
                 EXPECT_TRUE(added);
             }
             Samplex* first = cache.get_or_add(1, added);
             EXPECT_FALSE(added) << "used again, not added";
             EXPECT_EQ(first, cache.find(1));
             cache.get_or_add(6, added);
             EXPECT_TRUE(added);
             EXPECT_EQ(cache.count(), 5);
             EXPECT_EQ(cache.find(1), nullptr);
             EXPECT_NE(cache.find(2), nullptr);
             EXPECT_NE(cache.find(6), nullptr);
             for (uint32_t colour = 10; colour < 30; ++colour) {
                 cache.get_or_add(colour, added);
                 ASSERT_LE(cache.count(), 5);
             }
             EXPECT_EQ(cache.table.buckets.count, 7) << "never more than fits its chains";
         }},
        {"the pair caches are keyed by both colours",
         [] {
             RecolouredImageCache<uint64_t>& pairs = recoloured_image_pairs(0);
             bool added = false;
             pairs.get_or_add(colour_pair_key(0x112233, 0x445566), added);
             EXPECT_TRUE(added);
             EXPECT_EQ(colour_pair_key(0x112233, 0x445566), 0x0044556600112233ull);
             pairs.get_or_add(colour_pair_key(0x445566, 0x112233), added);
             EXPECT_TRUE(added) << "the order of the colours counts";
             EXPECT_EQ(&recoloured_images(4), &recoloured_images(4));
         }},
        {"low memory: each of the eight stock-image caches keeps only its newest picture, and says so once",
         [] {
             bool added = false;
             for (int i = 0; i < 5; ++i)
                 for (uint32_t colour = 0x100; colour < 0x103; ++colour)
                     recoloured_images(i).get_or_add(colour + i, added);
             for (int i = 0; i < 3; ++i)
                 for (uint32_t colour = 1; colour <= 4; ++colour)
                     recoloured_image_pairs(i).get_or_add(colour_pair_key(colour, i), added);
             recoloured_images(4).get_or_add(0x102 + 4, added);
             ASSERT_FALSE(added) << "used again: not the newest";
             StockImageCacheReleaser releaser;
             EXPECT_TRUE(releaser.release());
             for (int i = 0; i < 5; ++i) {
                 EXPECT_EQ(recoloured_images(i).count(), 1) << i;
                 EXPECT_NE(recoloured_images(i).find(0x102 + i), nullptr) << i;
             }
             for (int i = 0; i < 3; ++i) {
                 EXPECT_EQ(recoloured_image_pairs(i).count(), 1) << i;
                 EXPECT_NE(recoloured_image_pairs(i).find(colour_pair_key(4, i)), nullptr) << i;
             }
             EXPECT_FALSE(releaser.release()) << "nothing more to drop";
             // The global one answers a pass of its own.
             recoloured_image_pairs(1).get_or_add(colour_pair_key(9, 9), added);
             low_memory_release();
             EXPECT_EQ(recoloured_image_pairs(1).count(), 1);
             EXPECT_NE(recoloured_image_pairs(1).find(colour_pair_key(9, 9)), nullptr);
         }},
        {"popping empty pen, brush and clip stacks gives 0 and leaves them empty",
         [] {
             Vector<HPEN> pens;
             EXPECT_EQ(value_stack_pop(pens), 0u);
             EXPECT_EQ(pens.count, 0);
             FontWorld w;
             w.dc.pen_pop();
             w.dc.brush_pop();
             w.dc.clip_pop();
             EXPECT_EQ(w.dc.pen_depth(), 0);
             EXPECT_EQ(w.dc.brush_depth(), 0);
             EXPECT_EQ(w.dc.clip_depth(), 0);
         }},
        {"a mapping-mode pop on a context with one font cache leaves that cache",
         [] {
             FontWorld w;
             FontData* f = w.dc.font_push(FontDescriptor("Arial", 0, 10.0), true);
             w.dc.font_pop();
             w.dc.mapping_mode_pop();
             w.dc.font_cache_pop();
             EXPECT_EQ(w.dc.font_cache_level_count(), 1);
             EXPECT_EQ(w.dc.font_data_get(), f);
             EXPECT_EQ(w.dc.font_cache_top().buckets.count, 63) << "the font cache's chains before its first font";
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        row.check();
    }
}

TEST(DrawContainers, AnImageCacheOutsideTheRangeEndsTheProgram)
{
    EXPECT_DEATH(recoloured_images(5), "");
    EXPECT_DEATH(recoloured_image_pairs(-1), "");
}

} // namespace
} // namespace kx
