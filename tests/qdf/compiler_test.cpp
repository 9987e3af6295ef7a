// The compiler: topics, titles and properties, keywords, sections,
// constants, nested compiles and their warnings, as a golden listing.

#include "qdf_listing.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace kx;

namespace {

std::string qdf_compiler_folder(const char* name)
{
    std::string folder = ::testing::TempDir() + "qdf_" + name;
    std::string command = "mkdir -p '" + folder + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return folder;
}

void qdf_compiler_write(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

} // namespace

TEST(QdfCompiler, GoldenDocument)
{
    const std::string folder = qdf_compiler_folder("golden");
    // Nested links left open in a loaded file: warning 16 at the innermost.
    qdf_compiler_write(folder + "/part.qdf", "Loaded \\link\"s:Intro\" a \\link\"i:mail\" b");
    const std::string source =
        "Preamble\n"
        "\\topic\"bgcolor=255;jy=1;shade=3\"\n"
        "\\toc\"Getting started\" \\toc\"Second title\" Welcome\\index\"Mail\"\n"
        "\\section\"Intro\" Text\\section \\section\"Open\"\n"
        "\\topic\"jy=2;=bad\"\n"
        "\\index\"MAIL\"\\toc\"Guide\\Sub\" \\link\"topic:1\" here\\link \\load\"part\" after\n"
        "\\const@who,\"world\"\\get@who \\get@other \\*note*\\\n"
        "\\topic\n";
    QDFCompiled c(source, folder);
    EXPECT_TRUE(c.ok);
    EXPECT_EQ(qdf_listing_document(c.doc),
              "topic 0 \"\" bg=0000FF jy=1 np=0 of=0 su=0 {bgcolor=255;jy=1;shade=3}\n"
              "  get(\"Preamble\") para\n"
              "topic 1 \"Getting started\" bg=FFFFFF jy=2 np=0 of=0 su=0 {jy=2;=bad}\n"
              "  toc(\"Getting started\") toc(\"Second title\") get(\"Welcome\") index(\"Mail\") section(\"Intro\") "
              "get(\"Text\") section section(\"Open\")\n"
              "topic 2 \"Guide\\Sub\" bg=FFFFFF jy=0 np=0 of=0 su=0\n"
              "  index(\"MAIL\") toc(\"Guide\\Sub\") link(\"topic:1\") get(\"here\") link get(\"Loaded \") "
              "link(\"s:Intro\") get(\"a \") link(\"i:mail\") get(\"after\") para get(\"world\") "
              "get(@other) para\n"
              "toc getting started = \"Getting started\" -> 1\n"
              "toc second title = \"Second title\" -> 1\n"
              "toc guide\\sub = \"Guide\\Sub\" -> 2\n"
              "index mail = \"MAIL\" -> 2\n"
              "section intro = \"Intro\" 1..1\n"
              "section open = \"Open\" 1..none\n"
              "const who = \"world\"\n"
              "W14 t1 @165: Illegal property specification for the \\topic command:\r\n\r\n"
              "jy=2; <-- Value name expected --> =bad\n"
              "W16 t2 @24: Unexpected \\link command.\n");
}

TEST(QdfCompiler, SectionsCloseTheLastAdded)
{
    QDFCompiled c("\\section\"A\" \\topic \\section\"B\" \\topic x\\section \\topic");
    EXPECT_TRUE(c.ok);
    EXPECT_EQ(c.doc.topics.count, 3);
    EXPECT_EQ(c.doc.section_find(String("a", String()))->end.topic, QDF_NO_TOPIC);
    const QDFSection* b = c.doc.section_find(String("B", String()));
    EXPECT_EQ(b->start.topic, 1);
    EXPECT_EQ(b->end.topic, 2);
}

TEST(QdfCompiler, TopicsAndStops)
{
    struct Row {
        const char* source;
        bool ok;
        int topics;
        const char* warnings;
    };
    const Row rows[] = {
        {"", true, 0, ""},
        {"\\topic", true, 1, ""},
        {"a\\topic b\\topic", true, 2, ""},
        {"a\\topic b\\topic c", true, 3, ""},
        {"a\\link \\topic b", false, 1, "W15 t0 @7: Unexpected \\link termination.\n"},
        {"\\link\"x\" \\link\"y\" y\\link", false, 1, "W16 t0 @0: Unexpected \\link command.\n"},
        // A load of a missing file compiles nothing and says nothing.
        {"\\load\"no such file\" x", true, 1, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.source);
        QDFCompiled c(row.source, ::testing::TempDir());
        EXPECT_EQ(c.ok, row.ok);
        EXPECT_EQ(c.doc.topics.count, row.topics);
        EXPECT_EQ(qdf_listing_warnings(c.doc), row.warnings);
    }
}

// A text that includes itself stops at the nesting limit with one warning;
// the outer text compiles on.
TEST(QdfCompiler, SelfNestingStopsAtTheLimit)
{
    const std::string folder = qdf_compiler_folder("self");
    qdf_compiler_write(folder + "/self.qdf", "x\\load\"self\"");
    QDFCompiled loaded("\\load\"self.qdf\" end", folder);
    EXPECT_TRUE(loaded.ok);
    std::string expected;
    for (int i = 0; i < QDF_NESTING_MAX; ++i)
        expected += "get(\"x\") ";
    EXPECT_EQ(loaded.stream(), expected + "get(\"end\")");
    EXPECT_EQ(qdf_listing_warnings(loaded.doc),
              "W19 t0 @12: Loaded or parsed text nested too deeply (more than 32 levels).\n");

    QDFCompiled parsed("\\const@p,\"y\\@p\"\\@p end");
    EXPECT_TRUE(parsed.ok);
    EXPECT_EQ(parsed.doc.warnings.count, 1);
    EXPECT_EQ(parsed.doc.warnings.at(0)->code, QDF_WARN_NESTING);
    EXPECT_EQ(parsed.stream().substr(parsed.stream().size() - 10), "get(\"end\")");
}

// A text that includes itself twice over would make 2^32 copies: the total
// of nested text is bounded, so it stops with one warning of each kind.
TEST(QdfCompiler, DoublingTextStopsAtTheBudget)
{
    QDFCompiled parsed("\\const@p,\"\\@p\\@p\"\\@p end");
    EXPECT_TRUE(parsed.ok);
    ASSERT_EQ(parsed.doc.warnings.count, 2);
    EXPECT_EQ(parsed.doc.warnings.at(0)->code, QDF_WARN_NESTING);
    EXPECT_EQ(qdf_listing_text(parsed.doc.warnings.at(0)->message),
              "Loaded or parsed text nested too deeply (more than 32 levels).");
    EXPECT_EQ(parsed.doc.warnings.at(1)->code, QDF_WARN_NESTING);
    EXPECT_EQ(qdf_listing_text(parsed.doc.warnings.at(1)->message), "Loaded or parsed text exceeds 64 MB in all.");
    EXPECT_EQ(parsed.stream(), "get(\"end\")");

    // A FIFO is not waited on; it reads as nothing.
    const std::string folder = qdf_compiler_folder("fifo");
    ASSERT_EQ(std::system(("rm -f '" + folder + "/pipe.qdf' && mkfifo '" + folder + "/pipe.qdf'").c_str()), 0);
    QDFCompiled fifo("\\load\"pipe\" x", folder);
    EXPECT_TRUE(fifo.ok);
    EXPECT_EQ(fifo.stream(), "get(\"x\")");
}

TEST(QdfCompiler, PlainTextAndPositions)
{
    QDFCompiled c("ab\tc\\lb d\\cr\\b+ e\nf");
    ASSERT_EQ(c.doc.topics.count, 1);
    String text;
    QDFDocument::topic_plain_text(*c.doc.topics.at(0), text);
    EXPECT_EQ(qdf_listing_text(text), "ab\r\nc\r\nd\r\ne\r\nf");

    DeviceContext dc;
    MemoryStream source;
    source.data = String("ab\\b+ cd", String());
    QDFDocument doc;
    doc.source = &source;
    doc.layout_device = &dc;
    doc.position_recording = 1;
    ASSERT_TRUE(doc.compile_source());
    EXPECT_EQ(qdf_listing_stream(doc.topics.at(0)->commands.data), "#85(0) get(\"ab\") b(+) #85(6) get(\"cd\")");
}

TEST(QdfCompiler, NeedsSourceAndDevice)
{
    QDFDocument doc;
    EXPECT_FALSE(doc.compile_source());
    MemoryStream source;
    doc.source = &source;
    EXPECT_FALSE(doc.compile_source());
}
