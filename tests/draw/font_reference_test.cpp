// The measurements of FontData against outside references: the advances
// and kerning of Liberation Sans (the face that serves "Arial") against
// HarfBuzz's hb-shape at the same pixels per em, with kerning off and on;
// and the face a name is served by against fontconfig's fc-match.

#include "draw/kx_font.h"

#include "platform/gdi/pf_gdi_font.h"
#include "tests/draw/font_world.h"
#include "tests/support/command_output.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace kx {
namespace {

using test_support::command_output;

std::string font_file(const std::string& family)
{
    return command_output("fc-match -f '%{file}' '" + family + "'");
}

// hb-shape's advances of the text at that many pixels per em, one per
// glyph, with the features given ("-kern,-liga": neither).
std::vector<int> hb_advances(const std::string& file, const std::string& text, int ppem, const std::string& features)
{
    const std::string out = command_output("hb-shape --no-glyph-names --font-size=" + std::to_string(ppem) +
                                           " --features='" + features + "' '" + file + "' '" + text + "'");
    std::vector<int> advances;
    size_t at = 0;
    while ((at = out.find('+', at)) != std::string::npos)
        advances.push_back(std::atoi(out.c_str() + ++at));
    return advances;
}

int sum(const std::vector<int>& v)
{
    int s = 0;
    for (int x : v)
        s += x;
    return s;
}

bool tools_present()
{
    return !command_output("command -v hb-shape").empty() && !command_output("command -v fc-match").empty();
}

TEST(FontReference, AdvancesAndKerningOfLiberationSansAgreeWithHbShape)
{
    if (!tools_present())
        GTEST_SKIP() << "hb-shape or fc-match missing (scripts/setup.sh --test)";
    const std::string file = font_file("Liberation Sans");
    ASSERT_FALSE(file.empty());
    const std::string letters = "AVWTYLPafiorstuvwyz0123456789.,;:-";
    const char* pairs[] = {"AV", "AW", "AY", "Av", "LT", "LV", "LY", "P.", "P,", "Te", "To", "Ta", "Va", "Vo",
                           "Wa", "Wo", "Ya", "Yo", "ff", "r.", "y,", "AT", "T.", "Y."};
    for (double size : {8.0, 10.0, 14.0, 24.0}) {
        SCOPED_TRACE(std::to_string(size) + " points");
        FontWorld w;
        FontData* f = w.dc.font_push(FontDescriptor("Arial", 0, size), true);
        ASSERT_TRUE(f && f->loaded);
        const int ppem = f->height - f->internal_leading;

        const std::vector<int> plain = hb_advances(file, letters, ppem, "-kern,-liga");
        ASSERT_EQ(plain.size(), letters.size());
        for (size_t i = 0; i < letters.size(); ++i)
            EXPECT_EQ(f->advance[static_cast<uint8_t>(letters[i])], plain[i]) << "'" << letters[i] << "'";

        int kerned_pairs = 0;
        for (const char* pair : pairs) {
            const int off = sum(hb_advances(file, pair, ppem, "-kern,-liga"));
            const int on = sum(hb_advances(file, pair, ppem, "-liga"));
            EXPECT_EQ(f->kerning_get(static_cast<uint8_t>(pair[0]), static_cast<uint8_t>(pair[1])), on - off) << pair;
            kerned_pairs += on != off ? 1 : 0;
        }
        if (size >= 14.0) {
            EXPECT_GT(kerned_pairs, 5) << "the pairs are kerned at this size";
        }

        // A whole line: its pairs add up to what shaping with kerning gives.
        const std::string line = "AVAWAY To Tomorrow, Wave: LT P.";
        EXPECT_EQ(f->text_width(line.c_str(), static_cast<int>(line.size())),
                  sum(hb_advances(file, line, ppem, "-liga")));
        w.dc.font_pop();
    }
}

TEST(FontReference, FacesAreTheOnesFcMatchChooses)
{
    if (!tools_present())
        GTEST_SKIP() << "hb-shape or fc-match missing (scripts/setup.sh --test)";
    FontWorld w;
    // Names that are not Windows faces go to fontconfig as they are.
    for (const char* name : {"DejaVu Sans", "DejaVu Serif", "Liberation Mono", "Liberation Serif", "Carlito",
                             "Noto Sans", "No Such Face Anywhere"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(w.dc.font_push(FontDescriptor(name, 0, 10.0), true));
        char face[64] = {};
        pf_get_text_face_a(w.hdc(), sizeof face, face);
        EXPECT_EQ(std::string(face), command_output(std::string("fc-match -f '%{family[0]}' '") + name + "'"));
        w.dc.font_pop();
    }
    // Windows faces keep their name and take the metrics of the face
    // fontconfig serves them by.
    const std::pair<const char*, const char*> served[] = {
        {"Arial", "Liberation Sans"}, {"Times New Roman", "Liberation Serif"}, {"Courier New", "Liberation Mono"}};
    for (const auto& [windows, family] : served) {
        SCOPED_TRACE(windows);
        EXPECT_EQ(command_output(std::string("fc-match -f '%{family[0]}' '") + windows + "'"), family);
        FontData* a = w.dc.font_push(FontDescriptor(windows, 0, 12.0), true);
        FontData* b = w.dc.font_push(FontDescriptor(family, 0, 12.0), true);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->height, b->height);
        EXPECT_EQ(a->ascent, b->ascent);
        for (int c = 32; c < 127; ++c)
            EXPECT_EQ(a->advance[c], b->advance[c]) << static_cast<char>(c);
        w.dc.font_pop();
        w.dc.font_pop();
    }
}

} // namespace
} // namespace kx
