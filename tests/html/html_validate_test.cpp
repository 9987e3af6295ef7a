// The HTML validator, headless: one table of documents with every finding
// each gives (message, position, kind), the title's counts and plurals,
// hostile input (NULs, unterminated tags and comments, deep nesting, many
// stray end tags) and the received-mail corpus without a crash, and the
// map from the 7-bit copy of UTF-16 text back to the text's own units.

#include "html/kx_html_validate.h"

#include "html/kx_html_edit.h"
#include "tests/support/file_text.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <string>
#include <vector>

using namespace kx;

using test_world::s8;
using test_world::str;

namespace {

constexpr const char* k_head = "<html><head><title>t</title></head><body>";
constexpr const char* k_tail = "</body></html>";

struct Expected {
    std::string text;
    std::string at; // the finding is at the first occurrence of this text; "" for 0
    bool warning;
};

struct Case {
    const char* note;
    std::string body;
    bool wrapped; // inside a clean html/head/body document
    std::vector<Expected> found;
};

std::vector<HTML_SyntaxProblem> validated(const std::string& html)
{
    Vector<HTML_SyntaxProblem> v;
    html_validate(s8(html), v);
    std::vector<HTML_SyntaxProblem> out;
    for (int i = 0; i < v.count; ++i)
        out.push_back(*v.at(i));
    return out;
}

TEST(HtmlValidate, FindingsByCase)
{
    const std::string bytes_e9 = std::string("caf") + char(0xE9);
    const std::string byte_1 = std::string("a") + char(1) + "b\tc\r\nd";
    const Case cases[] = {
        {"a clean document gives nothing", "<p>Hello</p>", true, {}},
        {"no head, html or body: three errors at 0",
         "<p>x</p>",
         false,
         {{"There must be a <head> element.", "", false},
          {"There must be a <html> element.", "", false},
          {"There must be a <body> element.", "", false}}},
        {"two of each: the second one's position",
         "<html><head></head><head></head><body></body><body></body></html>",
         false,
         {{"There cannot be more then one <head> element.", "<head></head><body>", false},
          {"There cannot be more then one <body> element.", "<body></body></html>", false}}},
        {"an open p is not reported, an open div is", "<div><p>x", true, {{"Unclosed element <div>", "<div>", false}}},
        {"b left open inside a div: one error at the b",
         "<div>a <b>bold</div>",
         true,
         {{"Unclosed element <b>", "<b>", false}}},
        {"a stray end tag", "x</span>", true, {{"Unexpected closing tag </span>", "</span>", false}}},
        {"br and img need no end tag", "a<br>b<img src=\"x.png\" alt=\"x\"><br/>", true, {}},
        {"a DOCTYPE is no illegal name", "", false, {}},
        {"byte 0xE9 is a warning with its code",
         bytes_e9,
         true,
         {{std::string("Character '") + char(0xE9) + "' (code 233) should be encoded", std::string(1, char(0xE9)),
           true}}},
        {"'>' in text should be encoded", "a > b", true, {{"Character '>' (code 62) should be encoded", "> b", true}}},
        {"byte 1 is an illegal control code; tab, CR, LF are not",
         byte_1,
         true,
         {{"Illegal control code 1", std::string(1, char(1)), false}}},
        {"&amp; and &#65; are accepted", "a &amp; b &#65; &#x41;", true, {}},
        {"&foo; and a lone & are illegal encodings",
         "a &foo; b & c",
         true,
         {{"Illegal character encoding \"&foo;\"", "&foo;", false},
          {"Illegal character encoding \"&\"", "& c", false}}},
        {"script and style contents give nothing",
         "<script>if (a < b && c) x = '&';</script><style>p > b { content: '&' }</style>",
         true,
         {}},
        {"script content up to an end tag in another case",
         "<SCRIPT>a<b&c</Script>d&e;",
         true,
         {{"Illegal character encoding \"&e;\"", "&e;", false}}},
        {"<> is an illegal empty name and stays open",
         "a<>b",
         true,
         {{"Illegal tag name <>", "<>", false}, {"Unclosed element <>", "<>", false}}},
        {"a blank after < names the tag by the word", "< div>x</div>", true, {}},
        {"an unknown name", "<blink>x</blink>", true, {{"Illegal tag name <blink>", "<blink>", false}}},
        {"inside svg no name is illegal and no attribute is checked",
         "<svg viewBox=\"0 0 1 1\"><circle cx=\"1\" foo=\"2\"/><g><path d=\"M0\"></path></g></svg><b zz=1>x</b>",
         true,
         {{"Element <b> has invalid attribute \"zz\"", "<b zz", true}}},
        {"data- and aria- attributes pass, another is invalid",
         "<div data-id=\"1\" ARIA-label=\"x\" bogus=\"y\" role=\"note\">x</div>",
         true,
         {{"Element <div> has invalid attribute \"bogus\"", "<div data", true}}},
        {"an end tag with attributes", "<b>x</b class=\"y\">", true,
         {{"Closing tag </b> should not have attributes", "</b", true}}},
        {"a character glued to a quoted value",
         "<a href=\"x\"y>z</a>",
         true,
         {{"An illegal character 'y' is present after an attribute value.", "<a href", false},
          {"Element <a> has invalid attribute \"y\"", "<a href", true}}},
        {"a comment is skipped, even with tags inside", "<!-- <blink> & -->x", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        std::string doc = c.wrapped ? k_head + c.body + k_tail : c.body;
        if (std::string(c.note).find("DOCTYPE") != std::string::npos)
            doc = "<!DOCTYPE html>" + std::string(k_head) + "x" + k_tail;
        const std::vector<HTML_SyntaxProblem> got = validated(doc);
        ASSERT_EQ(got.size(), c.found.size());
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(c.found[i].text);
            EXPECT_EQ(str(got[i].text), c.found[i].text);
            const size_t at = c.found[i].at.empty() ? 0 : doc.find(c.found[i].at);
            ASSERT_NE(at, std::string::npos);
            EXPECT_EQ(got[i].position, int32_t(at));
            EXPECT_EQ(got[i].is_warning, c.found[i].warning);
        }
    }
}

TEST(HtmlValidate, InvalidAttributeValue)
{
    // A width of letters is no length; the finding is at the tag.
    const std::string doc = std::string(k_head) + "<table width=\"wide\"><tr><td>x</td></tr></table>" + k_tail;
    const std::vector<HTML_SyntaxProblem> got = validated(doc);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(str(got[0].text), "Tag <table> has an invalid value \"wide\" for attribute \"width\"");
    EXPECT_EQ(got[0].position, int32_t(doc.find("<table")));
    EXPECT_TRUE(got[0].is_warning);
}

TEST(HtmlValidate, TitleCountsWithPlurals)
{
    struct Row {
        int errors, warnings;
        const char* title;
    };
    const Row rows[] = {
        {1, 2, "Validate HTML - 1 error, 2 warnings"},
        {2, 1, "Validate HTML - 2 errors, 1 warning"},
        {0, 0, "Validate HTML - 0 errors, 0 warnings"},
    };
    for (const Row& r : rows) {
        Vector<HTML_SyntaxProblem> v;
        for (int i = 0; i < r.errors + r.warnings; ++i) {
            HTML_SyntaxProblem p;
            p.is_warning = i >= r.errors;
            v.add(p);
        }
        EXPECT_EQ(str(html_validate_title(v)), r.title);
    }
    // From a real check: one error and two warnings.
    const std::string doc = std::string(k_head) + "x</i>" + char(0xE9) + "<b q=1>y</b>" + k_tail;
    Vector<HTML_SyntaxProblem> v;
    html_validate(s8(doc), v);
    EXPECT_EQ(str(html_validate_title(v)), "Validate HTML - 1 error, 2 warnings");
}

TEST(HtmlValidate, HostileInputEndsWithFindings)
{
    struct Row {
        const char* note;
        std::string html;
        size_t at_least;
    };
    static const char k_nuls[] = "<p\0>a\0b<b\0 x=\0>";
    std::string nested;
    for (int i = 0; i < 100000; ++i)
        nested += "<div>";
    std::string strays = nested;
    for (int i = 0; i < 100000; ++i)
        strays += "</span>";
    const Row rows[] = {
        {"NULs", std::string(k_nuls, sizeof k_nuls - 1), 1},
        {"an unterminated tag", "<html><body><a href=\"x", 1},
        {"an unterminated comment", "<!-- never closed <b>", 3},
        {"an unterminated script", "<script> a < b", 3},
        {"100,000 nested divs", nested, 100000},
        {"100,000 stray end tags over 100,000 open divs", strays, 200000},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        Vector<HTML_SyntaxProblem> v;
        html_validate(s8(r.html), v);
        EXPECT_GE(size_t(v.count), r.at_least);
        for (int i = 0; i < v.count; ++i) {
            ASSERT_GE(v.at(i)->position, 0);
            ASSERT_LE(v.at(i)->position, int32_t(r.html.size()));
        }
    }
}

TEST(HtmlValidate, ReceivedMailCorpusRuns)
{
    const std::string dir = std::string(OSTREL_SOURCE_DIR) + "/tests/html/data/corpus/";
    DIR* d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr);
    int files = 0;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() < 5 || name.substr(name.size() - 5) != ".html")
            continue;
        const std::string html = test_world::read_all(dir + name);
        Vector<HTML_SyntaxProblem> v;
        html_validate(s8(html), v);
        for (int i = 0; i < v.count; ++i)
            ASSERT_LE(v.at(i)->position, int32_t(html.size())) << name;
        ++files;
    }
    closedir(d);
    EXPECT_GT(files, 0);
}

TEST(HtmlValidate, SevenBitOffsetsMapBackToUnits)
{
    // "é" becomes "&#233;" (6 bytes), an emoji pair "&#128512;" (9 bytes).
    const std::u16string text = u"\uFEFFa\u00E9<x>\U0001F600<y>";
    String wide;
    wide.set_w(text.data(), int(text.size()));
    String copy;
    html_from_wide_7bit(wide, copy);
    ASSERT_EQ(str(copy), "a&#233;<x>&#128512;<y>");
    std::vector<int32_t> starts;
    html_7bit_unit_offsets(text.data(), int(text.size()), starts);
    struct Row {
        const char* at;
        int32_t unit;
    };
    const Row rows[] = {{"a", 1}, {"&#233;", 2}, {"<x>", 3}, {"&#128512;", 6}, {"<y>", 8}};
    const std::string c = str(copy);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.at);
        EXPECT_EQ(html_7bit_offset_to_unit(starts, int32_t(c.find(r.at))), r.unit);
    }
    // An offset inside a reference stands for its character.
    EXPECT_EQ(html_7bit_offset_to_unit(starts, int32_t(c.find("&#233;") + 3)), 2);
    EXPECT_EQ(html_7bit_offset_to_unit(starts, int32_t(c.find("&#128512;") + 4)), 6);
    EXPECT_EQ(html_7bit_offset_to_unit(starts, int32_t(c.size())), int32_t(text.size()));
}

} // namespace
