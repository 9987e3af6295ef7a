// The document model: keyed look-ups, sections, topic properties,
// justification and deep copies.

#include "qdf_listing.h"

#include <gtest/gtest.h>

using namespace kx;

namespace {

// The length comes from strlen, so the String ends before the first zero byte: "\x1e\x00" further
// down becomes a text of length 1.
String qdf_model_text(const char* s)
{
    String t;
    t.set(s, static_cast<int>(strlen(s)));
    return t;
}

} // namespace

TEST(QdfModel, KeysFoldAToZOnly)
{
    QDFDocument doc;
    doc.index_keyword_set(qdf_model_text("Mail SETUP"), 3);
    QDFIndexKeyword* k = doc.index_keyword_find(qdf_model_text("mail setup"));
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->location.topic, 3);
    EXPECT_EQ(qdf_listing_text(k->keyword), "Mail SETUP");
    // 0xC9 and 0xE9 (E acute in both cases) are different keys.
    doc.toc_keyword_set(qdf_model_text("\xC9t\xE9"), 1);
    // 0xC9 and 0xE9 lie 0x20 apart, just as 'A' and 'a' do, so a fold that flipped that bit on
    // every byte would match here. The next line changes only the plain letter in the middle, and
    // that one must match.
    EXPECT_EQ(doc.toc_keyword_find(qdf_model_text("\xE9t\xE9")), nullptr);
    EXPECT_NE(doc.toc_keyword_find(qdf_model_text("\xC9T\xE9")), nullptr);
    doc.section_get(qdf_model_text("Part[A]"));
    EXPECT_NE(doc.section_find(qdf_model_text("part[a]")), nullptr);
    // '[' (0x5B) and '{' (0x7B) also lie 0x20 apart and sit just outside the letter ranges, which
    // catches a fold whose bounds are too wide.
    EXPECT_EQ(doc.section_find(qdf_model_text("part{a}")), nullptr);
}

TEST(QdfModel, FindNeverAddsGetAddsUnset)
{
    QDFDocument doc;
    EXPECT_EQ(doc.index_keyword_find(qdf_model_text("x")), nullptr);
    EXPECT_EQ(doc.index_keywords.count, 0);
    QDFIndexKeyword* k = doc.index_keyword_get(qdf_model_text("X"));
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(doc.index_keywords.count, 1);
    EXPECT_EQ(k->location.y, 0);
    EXPECT_EQ(k->location.topic, QDF_NO_TOPIC);
    // Getting the key in the other case must return the same entry, with the count still 1; a
    // second entry would split one keyword in two.
    EXPECT_EQ(doc.index_keyword_get(qdf_model_text("x")), k);
    EXPECT_EQ(doc.index_keywords.count, 1);
}

TEST(QdfModel, Sections)
{
    QDFDocument doc;
    doc.section_close(); // none open: nothing happens
    EXPECT_EQ(doc.sections.count, 0);
    // The variable cy is where a section takes its y from: 120 at the open becomes start.y, 300 at
    // the close becomes end.y.
    doc.variables.set(qdf_model_text("cy"), Var(120));
    doc.section_open(qdf_model_text("First"));
    doc.variables.set(qdf_model_text("cy"), Var(300));
    doc.section_close();
    QDFSection* s = doc.section_find(qdf_model_text("FIRST"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(qdf_listing_text(s->name), "First");
    EXPECT_EQ(s->start.y, 120);
    EXPECT_EQ(s->end.y, 300);
    // An end whose topic was set by the compiler keeps its y.
    s->end.topic = 2;
    // cy still holds 300, so a close that overwrote the end would show as 300 instead of 5.
    s->end.y = 5;
    doc.section_close();
    EXPECT_EQ(s->end.y, 5);
    EXPECT_EQ(doc.location_set(nullptr), nullptr);
}

TEST(QdfModel, PropertiesApply)
{
    struct Row {
        const char* text;
        bool ok;
        uint32_t bgcolor;
        int jy;
        int noprint;
        const char* marked;
    };
    // A colour triple is stored with its first number in the lowest byte: 10,20,30 is 0x0A, 0x14,
    // 0x1E and gives 0x1E140A. A bare name counts as switched on. In the row with the error, jy=2
    // from before the error stays applied, while the noprint after it does not.
    const Row rows[] = {
        {"", true, 0xFFFFFF, 0, 0, ""},
        {"bgcolor=255;jy=1;shade=3", true, 255, 1, 0, ""},
        {"bgcolor='10,20,30';noprint=+", true, 0x1E140A, 0, 1, ""},
        {"jy=2;noprint", true, 0xFFFFFF, 2, 1, ""},
        {"jy=2;=5;noprint=+", false, 0xFFFFFF, 2, 0, "jy=2; <-- Value name expected --> =5;noprint=+"},
        // Names compare exactly.
        {"JY=2", true, 0xFFFFFF, 0, 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // A new topic for each row, so that values a row does not name show their defaults and not
        // those of the row before.
        QDFTopic t;
        t.property_text.data = qdf_model_text(row.text);
        String marked;
        EXPECT_EQ(t.properties_apply(&marked), row.ok);
        EXPECT_EQ(t.bgcolor, row.bgcolor);
        EXPECT_EQ(t.justify_y, row.jy);
        EXPECT_EQ(t.noprint, row.noprint);
        EXPECT_EQ(qdf_listing_text(marked), row.marked);
    }
}

TEST(QdfModel, JustifyOffset)
{
    QDFTopic t;
    t.page.content_bottom = 500;
    // Each case is justify_y, the available height and the expected offset. With content ending at
    // 500, a height of 800 leaves 300: mode 1 takes half, 150, and mode 2 all of it. A height of
    // 300 would give a negative offset and yields 0, as does the unlisted mode 7.
    const int cases[][3] = {{0, 800, 0}, {1, 800, 150}, {2, 800, 300}, {1, 300, 0}, {2, 300, 0}, {7, 800, 0}};
    for (const auto& c : cases) {
        t.justify_y = c[0];
        EXPECT_EQ(t.justify_offset(c[1]), c[2]) << c[0] << " " << c[1];
    }
}

TEST(QdfModel, TopicCopiesDeeply)
{
    QDFTopic a;
    a.title = qdf_model_text("T");
    a.commands.data = qdf_model_text("\x1e\x00");
    a.anchors.init(63);
    a.anchor_add("i:", qdf_model_text("Key"), 40);
    a.links.add_new()->target = qdf_model_text("topic:1");
    QDFTopic b = a;
    a.title.append_cstr("x");
    a.commands.data.append_cstr("y");
    // The key differs from the first only in case, so it replaces the 40 in a by 41. Had the copy
    // shared its table with a, b would now read 41 as well.
    a.anchor_add("i:", qdf_model_text("KEY"), 41);
    EXPECT_EQ(qdf_listing_text(b.title), "T");
    EXPECT_EQ(b.commands.data.length, 1);
    ASSERT_NE(b.anchors.find_value(qdf_model_text("i:key")), nullptr);
    EXPECT_EQ(*b.anchors.find_value(qdf_model_text("i:key")), 40);
    EXPECT_EQ(*a.anchors.find_value(qdf_model_text("i:key")), 41);
    EXPECT_EQ(qdf_listing_text(b.links.at(0)->target), "topic:1");
}
