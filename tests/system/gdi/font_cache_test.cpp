// The font cache: one entry per distinct LOGFONT with its uses counted,
// fonts freed only after 10 s unused; installed faces asked once and
// remembered; the first available face of a list; the family walk and its
// filters; text output and measuring around the drawing layer.

#include "system/gdi/kx_font_cache.h"

#include "core/string/kx_string.h"
#include "platform/gdi/pf_gdi.h"
#include "system/gdi/kx_gdi.h"
#include "tests/system/support/fake_ticks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace kx {
namespace {

PfLogFontA logfont(const char* face, int height, int weight = 400)
{
    PfLogFontA lf;
    lf.height = height;
    lf.weight = weight;
    std::strncpy(lf.face_name, face, sizeof lf.face_name - 1);
    return lf;
}

class FontCache : public fake_ticks::Fixture {
protected:
    void TearDown() override
    {
        // Whatever a test left unused goes, so the next starts clean.
        fake_ticks::now += 20000;
        font_cache_purge();
        fake_ticks::Fixture::TearDown();
    }
};

TEST_F(FontCache, EqualLogfontsShareOneEntry)
{
    PfLogFontA a = logfont("Arial", -13);
    PfLogFontA b = a;
    // Bytes after the face's terminator are no part of the font.
    std::memset(b.face_name + 6, 'x', sizeof b.face_name - 7);
    FontResource* first = font_cache_get(a);
    FontResource* second = font_cache_get(b);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->use_count, 2);
    EXPECT_NE(first->handle, 0u);
    EXPECT_EQ(pf_get_object_type(first->handle), PF_OBJ_FONT);
    // Any field that differs makes another font.
    FontResource* bold = font_cache_get(logfont("Arial", -13, 700));
    EXPECT_NE(bold, first);
    EXPECT_EQ(bold->use_count, 1);
    font_cache_touch(first);
    font_cache_touch(first);
    font_cache_touch(bold);
    EXPECT_EQ(first->use_count, 0);
}

TEST_F(FontCache, PurgeFreesOnlyFontsUnusedForTenSeconds)
{
    FontResource* old = font_cache_get(logfont("Arial", -20));
    FontResource* recent = font_cache_get(logfont("Arial", -21));
    FontResource* held = font_cache_get(logfont("Arial", -22));
    const HFONT old_font = old->handle;
    const HFONT recent_font = recent->handle;
    font_cache_touch(old);
    fake_ticks::now += 6000;
    font_cache_touch(recent); // released 5 s before the purge
    fake_ticks::now += 5000;  // old: released 11 s before it
    EXPECT_TRUE(font_cache_purge());
    EXPECT_EQ(pf_get_object_type(old_font), 0u);
    EXPECT_EQ(pf_get_object_type(recent_font), PF_OBJ_FONT);
    EXPECT_EQ(recent->use_count, 0);
    // Held fonts stay however old they are.
    fake_ticks::now += 60000;
    font_cache_touch(recent);
    ++recent->use_count; // back to 0 uses, released just now
    EXPECT_FALSE(font_cache_purge());
    EXPECT_EQ(held->use_count, 1);
    EXPECT_EQ(pf_get_object_type(held->handle), PF_OBJ_FONT);
    font_cache_touch(held);
    // The same request after a purge makes a fresh entry.
    FontResource* again = font_cache_get(logfont("Arial", -20));
    EXPECT_EQ(again->use_count, 1);
    EXPECT_EQ(pf_get_object_type(again->handle), PF_OBJ_FONT);
    font_cache_touch(again);
}

TEST_F(FontCache, PurgeCountsAcrossTheTickWrap)
{
    fake_ticks::now = 0xFFFFF000u;
    FontResource* entry = font_cache_get(logfont("Courier New", -12));
    const HFONT font = entry->handle;
    font_cache_touch(entry);
    fake_ticks::now += 0x2000; // wrapped: 8 s later
    EXPECT_FALSE(font_cache_purge());
    fake_ticks::now += 3000;
    EXPECT_TRUE(font_cache_purge());
    EXPECT_EQ(pf_get_object_type(font), 0u);
}

// A font that could not be made (the system out of drawing objects) is
// made when it is asked for again once it can be: its entry is tried
// anew, not handed out empty until it has been idle for 10 s.
TEST_F(FontCache, AFontThatFailedIsMadeOnTheNextRequest)
{
    // Nothing idle is left for the failure's purge to free.
    fake_ticks::now += 20000;
    font_cache_purge();
    const PfLogFontA lf = logfont("Arial", -31);
    std::vector<HBRUSH> held;
    for (int i = 0; i < 70000; ++i) {
        const HBRUSH b = pf_create_solid_brush(0x102030);
        if (!b)
            break;
        held.push_back(b);
    }
    FontResource* failed = font_cache_get(lf);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->handle, 0u) << "made although the system had no objects left";
    // Still none to be had: the request fails again and counts its use.
    FontResource* again = font_cache_get(lf);
    EXPECT_EQ(again, failed);
    EXPECT_EQ(again->handle, 0u);
    EXPECT_EQ(again->use_count, 2);
    font_cache_touch(again);
    font_cache_touch(failed);
    for (HBRUSH b : held)
        pf_delete_object(b);

    FontResource* made = font_cache_get(lf);
    EXPECT_EQ(made, failed) << "one entry per LOGFONT";
    EXPECT_EQ(made->use_count, 1);
    ASSERT_NE(made->handle, 0u);
    EXPECT_EQ(pf_get_object_type(made->handle), PF_OBJ_FONT);
    font_cache_touch(made);
}

TEST(FontQueries, FacesInstalledAndTheFirstAvailable)
{
    struct Case {
        const char* name;
        bool installed;
    } cases[] = {
        {"Arial", true},           {"Times New Roman", true}, {"Courier New", true}, {"Calibri", true},
        {"Liberation Sans", true}, {"DejaVu Sans", true},     {"No Such Face", false}, {"", false},
        {"   ", false},            {nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(font_face_exists(c.name), c.installed) << (c.name ? c.name : "(null)");
    // A name is cut to 31 characters before it is looked up.
    EXPECT_FALSE(font_face_exists("Arial                                    x"));

    String out;
    EXPECT_STREQ(font_first_available(" Segoe UI , Calibri ,Verdana", out).data, "Calibri");
    EXPECT_STREQ(font_first_available("Consolas,Lucida Console,Courier New,Courier", out).data, "Courier New");
    EXPECT_STREQ(font_first_available("Segoe UI,Tahoma,No Such Face", out).data, "Arial");
    EXPECT_STREQ(font_first_available("", out).data, "Arial");
}

TEST(FontQueries, FamiliesWalkedThroughTheFilters)
{
    auto walk = [](uint32_t filter) {
        std::set<std::string> names;
        font_families_enum([](const char* face, void* context) { static_cast<std::set<std::string>*>(context)->insert(face); },
                           &names, filter);
        return names;
    };
    const auto all = walk(0);
    EXPECT_TRUE(all.count("Arial"));
    EXPECT_TRUE(all.count("Carlito"));
    // Every TrueType face is among all faces; the machine may carry other
    // outline faces (OpenType with PostScript outlines) that are not.
    const auto truetype = walk(FONT_FAMILIES_TRUETYPE);
    EXPECT_TRUE(std::includes(all.begin(), all.end(), truetype.begin(), truetype.end()));
    for (const char* face : {"Arial", "Carlito", "Courier New", "DejaVu Sans Mono", "Liberation Serif"})
        EXPECT_TRUE(truetype.count(face)) << face;
    const auto fixed = walk(FONT_FAMILIES_FIXED_PITCH);
    EXPECT_TRUE(fixed.count("Courier New"));
    EXPECT_TRUE(fixed.count("DejaVu Sans Mono"));
    EXPECT_FALSE(fixed.count("Arial"));
    const auto variable = walk(FONT_FAMILIES_VARIABLE_PITCH);
    EXPECT_TRUE(variable.count("Arial"));
    EXPECT_FALSE(variable.count("Courier New"));
    // Every face here is an outline font: no raster or device fonts.
    EXPECT_TRUE(walk(FONT_FAMILIES_RASTER).empty());
    EXPECT_TRUE(walk(FONT_FAMILIES_DEVICE).empty());
}

TEST(FontQueries, TheFixedFont)
{
    const HFONT font = font_fixed_create(-13);
    PfLogFontA lf;
    ASSERT_TRUE(pf_get_object_font(font, &lf));
    EXPECT_STREQ(lf.face_name, "Courier New");
    EXPECT_EQ(lf.height, -13);
    EXPECT_EQ(lf.weight, 400);
    EXPECT_EQ(lf.char_set, PF_DEFAULT_CHARSET);
    EXPECT_EQ(lf.out_precision, PF_OUT_TT_PRECIS);
    EXPECT_EQ(lf.quality, PF_ANTIALIASED_QUALITY);
    EXPECT_EQ(lf.pitch_and_family, PF_FIXED_PITCH);
    pf_delete_object(font);
}

// A memory DC with an Arial font of 16 pixels selected.
struct TextDc {
    HDC dc = pf_create_compatible_dc(0);
    HFONT font = 0;
    HGDIOBJ old = 0;
    TextDc()
    {
        PfLogFontA lf = logfont("Arial", -16);
        font = pf_create_font_indirect_a(&lf);
        old = pf_select_object(dc, font);
    }
    ~TextDc()
    {
        pf_select_object(dc, old);
        pf_delete_object(font);
        pf_delete_dc(dc);
    }
};

TEST(Text, MeasuringResetsJustificationAndHandlesPairs)
{
    TextDc t;
    const Size plain = text_extent(t.dc, "Hello", 5);
    EXPECT_GT(plain.width, 0);
    EXPECT_EQ(text_extent(t.dc, "Hello", KX_ALL), plain);
    EXPECT_EQ(text_extent_w(t.dc, u"Hello", 5), plain);
    // Justification left on the DC is reset before measuring.
    PfSize justified, unjustified;
    pf_set_text_justification(t.dc, 40, 1);
    pf_get_text_extent_point32_a(t.dc, "He llo", 6, &justified);
    const Size ours = text_extent(t.dc, "He llo", 6);
    pf_get_text_extent_point32_a(t.dc, "He llo", 6, &unjustified);
    EXPECT_GT(justified.cx, unjustified.cx);
    EXPECT_EQ(ours.width, unjustified.cx);
    // Arial shapes without kerning: a text is the sum of its characters.
    int sum = 0;
    for (char16_t c : std::u16string(u"Hello"))
        sum += text_char_width_w(t.dc, c);
    EXPECT_EQ(sum, plain.width);
    // A surrogate pair is one character; a lone high surrogate is one unit.
    const char16_t grin[] = {0xD83D, 0xDE00, 0};
    EXPECT_EQ(text_char_pair_width_w(t.dc, grin), text_extent_w(t.dc, grin, 2).width);
    const char16_t lone[] = {0xD83D, u'a', 0};
    EXPECT_EQ(text_char_pair_width_w(t.dc, lone), text_extent_w(t.dc, lone, 1).width);
    EXPECT_EQ(text_char_pair_width_w(t.dc, u"W"), text_char_width_w(t.dc, u'W'));
    // Neutral answers.
    EXPECT_EQ(text_extent(0, "Hello", 5), Size());
    EXPECT_EQ(text_extent(t.dc, nullptr, 5), Size());
    EXPECT_EQ(text_extent(t.dc, "Hello", -1), Size());
    EXPECT_EQ(text_char_width_w(0, u'a'), 0);
}

TEST(Text, OutputRefusesWhatTheWindowsCallWould)
{
    TextDc t;
    EXPECT_TRUE(text_out(t.dc, 0, 0, "abc", KX_ALL));
    EXPECT_TRUE(text_out_w(t.dc, 0, 0, u"abc", 3));
    EXPECT_FALSE(text_out(0, 0, 0, "abc", 3));
    EXPECT_FALSE(text_out(t.dc, 0, 0, nullptr, 3));
    EXPECT_FALSE(text_out(t.dc, 0, 0, "abc", 0));
    EXPECT_FALSE(text_out_w(t.dc, 0, 0, u"", KX_ALL));
    // A text past 8,192 characters is drawn up to there: with TA_UPDATECP
    // the current position moves by the width of what was drawn.
    std::string long_text(9000, 'i');
    gdi_set_text_align(t.dc, PF_TA_UPDATECP);
    pf_move_to_ex(t.dc, 0, 0, nullptr);
    EXPECT_TRUE(text_out(t.dc, 0, 0, long_text.c_str(), KX_ALL));
    PfPoint at;
    pf_get_current_position_ex(t.dc, &at);
    EXPECT_EQ(at.x, text_extent(t.dc, long_text.c_str(), 8192).width);
}

} // namespace
} // namespace kx
