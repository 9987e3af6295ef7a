// The compiled document reader against files made by the independent
// writer (tests/qdf/qdfc_write.py): what it reads back, and every way a
// damaged file resets the document.

#include "qdf_listing.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

using namespace kx;

namespace {

// Runs the writer once over all the descriptions; the files' bytes.
std::vector<std::string> qdfc_test_write_all(const std::vector<std::string>& descriptions)
{
    static int serial = 0;
    std::string command = std::string("python3 '") + QDF_TEST_FOLDER + "/qdfc_write.py'";
    std::vector<std::string> bases;
    for (const std::string& d : descriptions) {
        bases.push_back(::testing::TempDir() + "qdfc_" + std::to_string(++serial));
        std::ofstream out(bases.back() + ".json");
        out << d;
        command += " '" + bases.back() + ".json' '" + bases.back() + ".qdfc'";
    }
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::vector<std::string> files;
    for (const std::string& base : bases) {
        std::ifstream in(base + ".qdfc", std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        files.push_back(bytes.str());
    }
    return files;
}

std::string qdfc_test_write(const std::string& description)
{
    return qdfc_test_write_all({description})[0];
}

bool qdfc_test_load(QDFDocument& doc, const std::string& bytes)
{
    MemoryStream in;
    in.data.set(bytes.data(), static_cast<int>(bytes.size()));
    return doc.compiled_load(in);
}

bool qdfc_test_empty(const QDFDocument& doc)
{
    return doc.topics.count == 0 && doc.toc_keywords.count == 0 && doc.index_keywords.count == 0 &&
           doc.sections.count == 0 && doc.not_loaded == 1;
}

const char* const qdfc_test_document = R"({
  "topics": [
    {"title": "", "properties": "", "commands": [[8, [{"i": 240}]]]},
    {"title": "Welcome", "properties": "bgcolor=255;jy=2;noprint=+",
     "commands": [[43, [{"s": "Hello "}]], [1, [{"b": true}]], [43, [{"s": "world"}]], [30, []],
                  [29, [{"r": 1.5}]], [43, [{"v": "name"}]]]},
    {"title": "Guide\\Sub", "properties": "jy=1;=x", "commands": [[32, [{"s": "topic:1"}]], [32, []]]}
  ],
  "toc": [[1, "Welcome"], [2, "Guide\\Sub"]],
  "index": [[1, "Mail"], [2, "MAIL"], [2, "Setup"]],
  "sections": [[1, "Intro"]]
})";

} // namespace

TEST(QdfCompiled, ReadsTheWritersFile)
{
    QDFDocument doc;
    ASSERT_TRUE(qdfc_test_load(doc, qdfc_test_write(qdfc_test_document)));
    EXPECT_EQ(doc.not_loaded, 0u);
    EXPECT_EQ(doc.compiled_form, 1);
    EXPECT_EQ(qdf_listing_document(doc),
              "topic 0 \"\" bg=FFFFFF jy=0 np=0 of=0 su=0\n"
              "  fs(240)\n"
              "topic 1 \"Welcome\" bg=0000FF jy=2 np=1 of=0 su=0 {bgcolor=255;jy=2;noprint=+}\n"
              "  get(\"Hello \") b(+) get(\"world\") para ls(r1.5) get(@name)\n"
              "topic 2 \"Guide\\Sub\" bg=FFFFFF jy=1 np=0 of=0 su=0 {jy=1;=x}\n"
              "  link(\"topic:1\") link\n"
              "toc welcome = \"Welcome\" -> 1\n"
              "toc guide\\sub = \"Guide\\Sub\" -> 2\n"
              "index mail = \"MAIL\" -> 2\n"
              "index setup = \"Setup\" -> 2\n"
              "section intro = \"Intro\" 1..1\n");
}

// The same document compiled from source and read from the writer's file
// gives the same model.
TEST(QdfCompiled, MatchesTheCompiledSource)
{
    QDFCompiled source("\\fs240\\topic \\toc\"Welcome\" Hello \\b+ world\n\\ls1.5\\get@name\\index\"Mail\" "
                       "\\section\"Intro\" \\topic\"bgcolor=255;jy=2;noprint=+\"");
    ASSERT_TRUE(source.ok);
    QDFDocument doc;
    ASSERT_TRUE(qdfc_test_load(doc, qdfc_test_write(R"({
      "topics": [
        {"title": "", "commands": [[8, [{"i": 240}]]]},
        {"title": "Welcome", "properties": "bgcolor=255;jy=2;noprint=+",
         "commands": [[35, [{"s": "Welcome"}]], [43, [{"s": "Hello "}]], [1, [{"b": true}]],
                      [43, [{"s": "world"}]], [30, []], [29, [{"r": 1.5}]], [43, [{"v": "name"}]],
                      [31, [{"s": "Mail"}]], [34, [{"s": "Intro"}]]]}],
      "toc": [[1, "Welcome"]], "index": [[1, "Mail"]], "sections": [[1, "Intro"]]})")));
    // A compiled file stores a section's one topic as its start and end.
    QDFSection* s = source.doc.section_find(String("intro", String()));
    ASSERT_NE(s, nullptr);
    s->end.topic = s->start.topic;
    EXPECT_EQ(qdf_listing_document(doc), qdf_listing_document(source.doc));
}

TEST(QdfCompiled, DamagedFilesResetTheDocument)
{
    const char* const rows[] = {
        R"({"version": 1, "topics": [{"title": "A"}]})",
        R"({"topic_count": 1000001, "topics": [{"title": "A"}]})",
        // Claims far more topics than its bytes can hold.
        R"({"topic_count": 1000000, "topics": [{"title": "A"}]})",
        R"({"topics": [{"title": "A"}, {"title": "B"}], "index": [[2, "k"]]})",
        R"({"topics": [{"title": "A"}], "toc": [[1, "k"]]})",
        R"({"topics": [{"title": "A"}], "sections": [[4294967295, "s"]]})",
    };
    const std::vector<std::string> files = qdfc_test_write_all(std::vector<std::string>(std::begin(rows), std::end(rows)));
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(rows[i]);
        QDFDocument doc;
        EXPECT_FALSE(qdfc_test_load(doc, files[i]));
        EXPECT_TRUE(qdfc_test_empty(doc));
    }
}

TEST(QdfCompiled, EveryCutResetsTheDocument)
{
    const std::string whole = qdfc_test_write(qdfc_test_document);
    QDFDocument doc;
    ASSERT_TRUE(qdfc_test_load(doc, whole));
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(qdfc_test_load(doc, whole.substr(0, cut)));
        EXPECT_TRUE(qdfc_test_empty(doc));
    }
}

TEST(QdfCompiled, LongTitlesKeep255Bytes)
{
    const std::string title(300, 'T');
    QDFDocument doc;
    ASSERT_TRUE(qdfc_test_load(doc, qdfc_test_write("{\"topics\": [{\"title\": \"" + title + "\"}]}")));
    EXPECT_EQ(doc.topics.at(0)->title.length, 255);
}
