// Fonts may be made and deleted on any thread while the GUI thread measures
// with others of the same faces: the files they share are opened once.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_font.h"

namespace kx {
namespace {

TEST(GdiFontThreads, FontsAreMadeOnAnyThreadWhileOneIsMeasured) {
    const char* faces[] = {"Arial", "Times New Roman", "Tahoma", "Courier New"};
    std::atomic<int> made{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                HFONT font = pf_create_font_a(-(10 + i), 0, 0, 0, (i & 1) ? 700 : 400, 0, 0, 0, 1, 0, 0, 0, 0,
                                              faces[(t + i) % 4]);
                PfLogFontA lf;
                if (font != 0 && pf_get_object_font(font, &lf) && lf.height == -(10 + i)) made.fetch_add(1);
                pf_delete_object(font);
            }
        });
    // Measures with each face, its kerning pairs found while the other
    // threads open the same files.
    auto measure = [&faces](int i, PfSize& size, uint32_t& pairs) {
        HDC dc = pf_create_compatible_dc(0);
        HFONT font = pf_create_font_a(-12 - i, 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 0, 0, faces[i % 4]);
        HGDIOBJ old = pf_select_object(dc, font);
        EXPECT_TRUE(pf_get_text_extent_point32_w(dc, u"Measured", 8, &size));
        pairs = pf_get_kerning_pairs_w(dc, 0, nullptr);
        pf_select_object(dc, old);
        pf_delete_object(font);
        pf_delete_dc(dc);
    };
    PfSize sizes[20];
    uint32_t pairs[20];
    for (int i = 0; i < 20; ++i) measure(i, sizes[i], pairs[i]);
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(made.load(), 80);
    // The same answers once the other threads are gone.
    for (int i = 0; i < 20; ++i) {
        PfSize size;
        uint32_t count = 0;
        measure(i, size, count);
        EXPECT_EQ(size.cx, sizes[i].cx) << i;
        EXPECT_EQ(size.cy, sizes[i].cy) << i;
        EXPECT_EQ(count, pairs[i]) << i;
    }
}

}  // namespace
}  // namespace kx
