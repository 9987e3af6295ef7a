#include "files/formats/kx_xml.h"

#include "core/streams/kx_stream.h"
#include "core/text/kx_text_codec.h"
#include "core/values/kx_var.h"
#include "files/paths/kx_narrow_path.h"

#include "tests/files/support/file_test_support.h"
#include "tests/files/support/write_fault_support.h"

#include "tests/support/command_output.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

using namespace kx;

namespace {

std::string str(const String& s) { return s.length ? std::string(s.data, static_cast<size_t>(s.length)) : ""; }

bool parse(XmlDocument& doc, const std::string& text)
{
    MemoryStream in;
    in.data.set(text.data(), static_cast<int>(text.size()));
    return doc.read(in);
}

std::string written(XmlDocument& doc)
{
    MemoryStream out;
    EXPECT_TRUE(doc.write(out));
    return str(out.data);
}

// ---------------------------------------------------------------------------
// Reading and writing back unchanged

struct RoundTripRow {
    const char* what;
    const char* text;
};

const RoundTripRow k_round_trips[] = {
    {"declaration, comment, doctype, element with everything",
     "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n<!-- settings -->\r\n<!DOCTYPE root SYSTEM \"a>b.dtd\">\r\n"
     "<root a=\"1\"  b='2'>\r\n  <child x=\"y\">text</child>\r\n  <!-- inner -->\r\n  <empty/>\r\n  <e2 />\r\n"
     "  tail text\r\n</root>\r\n"},
    {"no prolog, LF only", "<a><b>1</b>\n<c>2</c></a>"},
    {"CDATA", "<a>x<![CDATA[ <not> & a ]] tag ]]>y</a>"},
    {"entities stay raw", "<a t=\"&lt;&amp;&quot;&#65;\">&lt;b&gt; &amp; &#x41;&#233;</a>"},
    {"both quote kinds", "<a one='say \"hi\"' two=\"it's\"/>"},
    {"blanks around '='", "<a x=\"1\" y = \"2\" z\t=\r\n'</>'>v</a>"},
    {"blanks around '=' in the declaration", "<?xml version = \"1.0\" encoding= 'windows-1252' ?>\r\n<a/>"},
    {"processing instructions inside elements", "<a><?pi data?>x<b><?php echo \"?\" ?></b><?empty?></a>"},
    {"tabs and line breaks before attributes", "<a\tx=\"1\"\r\n\ty='2'\n>v</a>"},
    {"blanks in the end tag", "<a><b>1</b   ></a\r\n>"},
    {"text and comments after the root", "<a/>\r\n<!-- end -->\r\njunk"},
    {"leading text before the prolog", "  \r\n<?xml version='1.0'?><a/>"},
    {"processing instruction with a tail", "<?xml-stylesheet href=\"s.css\" type=\"text/css\" ?>\n<a/>"},
    {"empty comments", "<!----><a><!----></a>"},
    {"doctype with an internal subset", "<!DOCTYPE a [\n<!ENTITY e \"x\">\n<!ENTITY f \"y\">\n]>\n<a>&e;</a>"},
    {"UTF-8 bytes", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a n=\"caf\xC3\xA9\">\xE2\x82\xAC</a>"},
};

TEST(XmlDocument, LoadAndSaveUnchangedGivesTheSameBytes)
{
    for (const RoundTripRow& row : k_round_trips) {
        SCOPED_TRACE(row.what);
        XmlDocument doc;
        ASSERT_TRUE(parse(doc, row.text));
        const std::string once = written(doc);
        EXPECT_EQ(once, row.text);
        // Nothing grows on further rounds.
        XmlDocument again;
        ASSERT_TRUE(parse(again, once));
        EXPECT_EQ(written(again), row.text);
    }
}

TEST(XmlDocument, ReadKeepsTheLayoutInItsParts)
{
    XmlDocument doc;
    ASSERT_TRUE(parse(doc, k_round_trips[0].text));
    ASSERT_EQ(doc.prolog.count, 3);
    const XmlPrologItem* decl = doc.prolog.first();
    EXPECT_EQ(decl->kind, XML_PROLOG_PI);
    EXPECT_EQ(str(decl->text), "xml");
    EXPECT_EQ(str(doc.version), "1.0");
    EXPECT_EQ(str(doc.encoding), "windows-1252");
    EXPECT_EQ(doc.code_page, 1252);
    const XmlPrologItem* doctype = doc.prolog.last();
    EXPECT_EQ(doctype->kind, XML_PROLOG_DECLARATION);
    EXPECT_EQ(str(doctype->text), "DOCTYPE root SYSTEM \"a>b.dtd\"");
    EXPECT_EQ(str(doctype->leading), "\r\n");

    EXPECT_EQ(str(doc.root.name), "root");
    EXPECT_EQ(str(doc.root.leading), "\r\n");
    ASSERT_EQ(doc.root.attributes.count, 2);
    const XML_Attribute* b = doc.root.attribute("b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(str(b->blanks), "  ");
    EXPECT_EQ(b->quote, '\'');
    EXPECT_EQ(str(b->value), "2");
    EXPECT_EQ(doc.root.attribute("B"), nullptr);

    ASSERT_EQ(doc.root.children.count, 4);
    EXPECT_EQ(str(doc.root.children.get(0)->leading), "\r\n  ");
    EXPECT_EQ(*doc.root.child_text("child"), String::from_cstr("text"));
    EXPECT_EQ(doc.root.children.get(1)->kind, XML_KIND_COMMENT);
    EXPECT_EQ(str(doc.root.children.get(1)->text), " inner ");
    EXPECT_EQ(doc.root.find_child("empty")->empty, 1);
    EXPECT_EQ(str(doc.root.find_child("e2")->start_tail), " ");
    EXPECT_EQ(doc.root.child_index("e2"), 3);
    EXPECT_EQ(doc.root.child_index("none"), -1);
    EXPECT_EQ(doc.root.find_child("child")->parent, &doc.root);
    EXPECT_EQ(str(doc.root.text), "\r\n  tail text\r\n");
    EXPECT_EQ(str(doc.trailing), "\r\n");
}

TEST(XmlDocument, BlanksAroundEqualsAreKeptWithTheAttribute)
{
    XmlDocument doc;
    ASSERT_TRUE(parse(doc, "<a x=\"1\" y = \"2\" href\t=\r\n\"http://h/p?a>b\">v</a>"));
    ASSERT_EQ(doc.root.attributes.count, 3);
    EXPECT_EQ(str(doc.root.attribute("x")->equals), "");
    EXPECT_EQ(str(doc.root.attribute("y")->equals), " = ");
    EXPECT_EQ(str(doc.root.attribute("y")->value), "2");
    EXPECT_EQ(str(doc.root.attribute("href")->equals), "\t=\r\n");
    EXPECT_EQ(str(doc.root.attribute("href")->value), "http://h/p?a>b");
    EXPECT_EQ(str(doc.root.start_tail), "");
    EXPECT_EQ(str(doc.root.text), "v");

    ASSERT_TRUE(parse(doc, "<?xml version = \"1.0\" encoding =\"windows-1252\"?><a/>"));
    EXPECT_EQ(str(doc.version), "1.0");
    EXPECT_EQ(doc.code_page, 1252);

    // What is not an attribute still ends the list and stays in the tail.
    ASSERT_TRUE(parse(doc, "<a x = y z>v</a>"));
    EXPECT_EQ(doc.root.attributes.count, 0);
    EXPECT_EQ(str(doc.root.start_tail), " x = y z");
}

TEST(XmlDocument, ProcessingInstructionsInsideElementsAreKept)
{
    XmlDocument doc;
    ASSERT_TRUE(parse(doc, "<a>\n<?pi some data?>\n<b>1</b><?x?></a>"));
    ASSERT_EQ(doc.root.children.count, 3);
    const XML_Element* pi = doc.root.children.get(0);
    EXPECT_EQ(pi->kind, XML_KIND_PI);
    EXPECT_EQ(str(pi->leading), "\n");
    EXPECT_EQ(str(pi->text), "pi some data");
    EXPECT_EQ(doc.root.child_index("b"), 1);
    EXPECT_EQ(doc.root.children.get(2)->kind, XML_KIND_PI);
    EXPECT_EQ(str(doc.root.children.get(2)->text), "x");
    EXPECT_EQ(*doc.root.child_text("b"), String::from_cstr("1"));
}

TEST(XmlDocument, NoXmlDeclarationKeepsNoCodePage)
{
    XmlDocument doc;
    ASSERT_TRUE(parse(doc, "<!-- c --><a/>"));
    EXPECT_EQ(doc.code_page, -1);
    ASSERT_TRUE(parse(doc, "<?xml version=\"1.0\" encoding=\"no-such-set\"?><a/>"));
    EXPECT_EQ(doc.code_page, 1252);
    ASSERT_TRUE(parse(doc, "<?xml version=\"1.0\" encoding=\"utf-8\"?><a/>"));
    EXPECT_EQ(doc.code_page, 65001);
}

// ---------------------------------------------------------------------------
// Failures

struct FailRow {
    const char* what;
    std::string text;
};

std::string nested(int depth)
{
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += "<e>";
    for (int i = 0; i < depth; ++i)
        s += "</e>";
    return s;
}

TEST(XmlDocument, ParseFailures)
{
    const FailRow rows[] = {
        {"empty text", ""},
        {"text without a tag", "hello"},
        {"end tag differs in case", "<a></A>"},
        {"end tag differs", "<a><b></c></a>"},
        {"no end tag", "<a><b></b>"},
        {"data ends in the start tag", "<a x=\"1\""},
        {"data ends in an attribute value", "<a x=\"1>"},
        {"'/' not followed by '>'", "<a/ >"},
        {"unterminated comment", "<a><!-- x</a>"},
        {"unterminated CDATA", "<a><![CDATA[x</a>"},
        {"unterminated processing instruction inside", "<a><?pi x</a>"},
        {"unterminated declaration", "<!DOCTYPE a"},
        {"unterminated processing instruction", "<?xml version=\"1.0\"<a/>"},
        {"processing instruction without a target", "<? x?><a/>"},
        {"element without a name", "<a><></></a>"},
        {"nesting deeper than the limit", nested(XML_MAX_DEPTH + 1)},
        {"hostile nesting", std::string(200000, '<').replace(0, 0, "<a>")},
    };
    for (const FailRow& row : rows) {
        SCOPED_TRACE(row.what);
        XmlDocument doc;
        EXPECT_FALSE(parse(doc, row.text));
    }
}

TEST(XmlDocument, DepthLimitAllowsItsOwnDepthAndRefusesToWriteDeeper)
{
    XmlDocument doc;
    const std::string deepest = nested(XML_MAX_DEPTH);
    ASSERT_TRUE(parse(doc, deepest));
    EXPECT_EQ(written(doc), deepest);
    XML_Element* e = &doc.root;
    while (e->children.count)
        e = e->children.get(0);
    e->add_child_named("one_more");
    MemoryStream out;
    EXPECT_FALSE(doc.write(out));
}

TEST(XmlDocument, ErrorPositionTellsWhereTheRootFailed)
{
    XmlDocument doc;
    EXPECT_FALSE(parse(doc, "<?xml version='1.0'?>\n<a><b></c></a>"));
    EXPECT_EQ(doc.error_position, 32); // just past the "</c>" that does not close <b>
    ASSERT_TRUE(parse(doc, "<a/>"));
    EXPECT_EQ(doc.error_position, 0);
}

// ---------------------------------------------------------------------------
// Writing what code built or changed

TEST(XmlDocument, WriterChoosesQuotesThatTheValueDoesNotHold)
{
    struct Row {
        const char* value;
        uint8_t quote;
        const char* out;
    } const rows[] = {
        {"plain", 0, " a=\"plain\""},
        {"say \"hi\"", 0, " a='say \"hi\"'"},
        {"say \"hi\"", '"', " a='say \"hi\"'"},
        {"it's", '\'', " a=\"it's\""},
        {"\"it's\"", 0, " a=\"&quot;it's&quot;\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        XML_Attribute a;
        a.name.set("a", 1);
        a.value.set(row.value, KX_ALL);
        a.quote = row.quote;
        MemoryStream out;
        ASSERT_TRUE(XML_Element::write_attribute(a, out));
        EXPECT_EQ(str(out.data), row.out);
    }
    XML_Attribute nameless;
    MemoryStream out;
    EXPECT_FALSE(XML_Element::write_attribute(nameless, out));
}

TEST(XmlDocument, BuiltElementsAreWellFormed)
{
    XmlDocument doc;
    XML_Element* item = doc.root.add_child_named("item");
    XML_Attribute* a = item->attributes.append_slot();
    a->name.set("id", 2);
    a->value.set("7", 1);
    XML_Attribute* b = item->attributes.append_slot();
    b->name.set("q", 1);
    b->value.set("x\"y", 3);
    EXPECT_EQ(written(doc), "<root><item id=\"7\" q='x\"y'></item>\r\n</root>");
    doc.root.add_child(); // no name: cannot be written
    MemoryStream out;
    EXPECT_FALSE(doc.write(out));
}

TEST(XmlDocument, EmptyElementGivenContentGetsAnEndTag)
{
    XmlDocument doc;
    ASSERT_TRUE(parse(doc, "<root><g /><v/></root>"));
    doc.saving = 1;
    ASSERT_TRUE(doc.begin_group("g"));
    String five = String::from_cstr("5");
    ASSERT_TRUE(doc.exchange("n", five));
    doc.to_root();
    ASSERT_TRUE(doc.exchange("v", five));
    EXPECT_EQ(written(doc), "<root><g ><n>5</n></g><v>5</v></root>");
}

TEST(XmlDocument, CopiedElementsPointAtTheirNewParents)
{
    XmlDocument doc;
    ASSERT_TRUE(parse(doc, "<a><b><c/></b></a>"));
    XML_Element copy(doc.root);
    EXPECT_EQ(copy.parent, nullptr);
    XML_Element* b = copy.find_child("b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->parent, &copy);
    EXPECT_EQ(b->find_child("c")->parent, b);
    doc.reset();
    MemoryStream out;
    ASSERT_TRUE(copy.write(out));
    EXPECT_EQ(str(out.data), "<a><b><c/></b></a>");
}

// ---------------------------------------------------------------------------
// The Serializer part

TEST(XmlDocument, ValuesAreEscapedWhenSavedAndUnescapedWhenLoaded)
{
    XmlDocument doc;
    doc.saving = 1;
    Var v;
    v.set_cstring("a<b&c");
    ASSERT_TRUE(doc.value("text", v));
    Var n;
    n.set_int(42);
    ASSERT_TRUE(doc.value("number", n));
    EXPECT_EQ(n.tag, VAR_INT) << "the caller's variable keeps its kind";
    ASSERT_TRUE(doc.begin_group("Group"));
    String tab = String::from_cstr("x\ty\"\xE9");
    ASSERT_TRUE(doc.exchange_string("inner", tab));
    EXPECT_TRUE(doc.end_group());
    EXPECT_EQ(doc.current, nullptr);
    const std::string saved = written(doc);
    EXPECT_EQ(saved, "<root><text>a&lt;b&amp;c</text><number>42</number><Group><inner>x&#9;y&quot;&#233;</inner>\r\n"
                     "</Group>\r\n</root>");

    XmlDocument back;
    ASSERT_TRUE(parse(back, saved));
    back.saving = 0;
    String s;
    ASSERT_TRUE(back.exchange_string("text", s));
    EXPECT_EQ(str(s), "a<b&c");
    int i = 0;
    ASSERT_TRUE(back.exchange_int("number", i));
    EXPECT_EQ(i, 42);
    ASSERT_TRUE(back.path_enter("Group\\"));
    ASSERT_TRUE(back.exchange_string("inner", s));
    EXPECT_EQ(str(s), "x\ty\"\xE9");
    Var kept;
    kept.set_int(9);
    EXPECT_FALSE(back.value("absent", kept));
    EXPECT_EQ(kept.tag, VAR_INT);
    EXPECT_EQ(kept.as_int(), 9);
}

// A document without a declaration is UTF-8 to other readers: bytes from
// 0x80 up go out as references of their own value and read back the same.
TEST(XmlDocument, NoCodePageWritesHighBytesAsReferences)
{
    XmlDocument doc;
    ASSERT_TRUE(parse(doc, "<root/>"));
    doc.saving = 1;
    std::string all;
    for (int c = 0x80; c <= 0xFF; ++c)
        all += static_cast<char>(c);
    String value;
    value.set(all.data(), static_cast<int>(all.size()));
    ASSERT_TRUE(doc.exchange_string("v", value));
    const std::string saved = written(doc);
    EXPECT_EQ(saved.substr(0, 30), "<root><v>&#128;&#129;&#130;&#1");
    EXPECT_TRUE(std::all_of(saved.begin(), saved.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        << saved;

    XmlDocument back;
    ASSERT_TRUE(parse(back, saved));
    String s;
    ASSERT_TRUE(back.exchange_string("v", s));
    EXPECT_EQ(str(s), all);
}

TEST(XmlDocument, KnownCodePageWritesHighBytesAsReferences)
{
    XmlDocument doc;
    ASSERT_TRUE(parse(doc, "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n<root/>"));
    doc.saving = 1;
    String euro = String::from_cstr("\x80 \xE9");
    ASSERT_TRUE(doc.exchange_string("v", euro));
    const std::string saved = written(doc);
    EXPECT_EQ(saved, "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n<root><v>&#8364; &#233;</v></root>");
    XmlDocument back;
    ASSERT_TRUE(parse(back, saved));
    String s;
    ASSERT_TRUE(back.exchange_string("v", s));
    EXPECT_EQ(str(s), "\x80 \xE9");
}

// The program's values are 8-bit Windows-1252 text; a UTF-8 document holds
// them as references and reads raw UTF-8 text back into the same bytes.
TEST(XmlDocument, Utf8DocumentsKeepEightBitValues)
{
    XmlDocument doc;
    ASSERT_TRUE(parse(doc, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<root/>"));
    doc.saving = 1;
    String value = String::from_cstr("caf\xE9 \x80");
    ASSERT_TRUE(doc.exchange_string("v", value));
    const std::string saved = written(doc);
    EXPECT_EQ(saved, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<root><v>caf&#233; &#8364;</v></root>");
    XmlDocument back;
    ASSERT_TRUE(parse(back, saved));
    String s;
    ASSERT_TRUE(back.exchange_string("v", s));
    EXPECT_EQ(str(s), "caf\xE9 \x80");

    XmlDocument raw;
    ASSERT_TRUE(parse(raw, "<?xml version=\"1.0\" encoding=\"utf-8\"?><root><v>caf\xC3\xA9 \xE2\x82\xAC \xD0\x96</v></root>"));
    ASSERT_TRUE(raw.exchange_string("v", s));
    EXPECT_EQ(str(s), "caf\xE9 \x80 ?");
}

TEST(XmlDocument, GroupsWhileLoadingAndSaving)
{
    XmlDocument doc;
    ASSERT_TRUE(parse(doc, "<root><a><b>1</b><c>2</c></a></root>"));
    ASSERT_TRUE(doc.begin_group("a"));
    XML_Element* a = doc.current;
    EXPECT_FALSE(doc.begin_group("missing"));
    EXPECT_EQ(doc.current, a);
    EXPECT_TRUE(doc.remove_value("b"));
    EXPECT_FALSE(doc.remove_value("b"));
    EXPECT_EQ(a->children.count, 1);
    doc.clear_group();
    EXPECT_EQ(a->children.count, 0);
    EXPECT_TRUE(doc.end_group());
    EXPECT_EQ(doc.current, nullptr);
    EXPECT_TRUE(doc.end_group()); // above the root stays at the root
    EXPECT_EQ(doc.current, nullptr);
    doc.clear_group(); // nothing at the root
    EXPECT_EQ(doc.root.children.count, 1);

    doc.saving = 1;
    ASSERT_TRUE(doc.begin_group("new"));
    EXPECT_EQ(str(doc.current->text), "\r\n");
    EXPECT_TRUE(doc.to_root());
    EXPECT_EQ(doc.current, nullptr);
}

// ---------------------------------------------------------------------------
// Files

class XmlFiles : public testing::Test {
protected:
    std::string dir;
    void SetUp() override
    {
        dir = test_world::temp_folder("xml_test_");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
};

TEST_F(XmlFiles, LoadAndSavePaths)
{
    const std::string in = dir + "/in.xml", out = dir + "/out.xml";
    file_test::put(in, k_round_trips[0].text);
    XmlDocument doc;
    ASSERT_EQ(doc.load_path(in.c_str()), 0);
    ASSERT_EQ(doc.save_path(out.c_str()), 0);
    EXPECT_EQ(file_test::get(out), k_round_trips[0].text);

    EXPECT_EQ(doc.load_path((dir + "/none.xml").c_str()), FILE_ERROR_NOT_FOUND);
    file_test::put(in, "<a><b></a>");
    EXPECT_EQ(doc.load_path(in.c_str()), FILE_ERROR_CORRUPTED);
    EXPECT_NE(doc.save_path((dir + "/no/such/folder/x.xml").c_str()), 0);

    XmlDocument nameless;
    nameless.root.name.clear();
    EXPECT_EQ(nameless.save_path(out.c_str()), FILE_ERROR_CORRUPTED);
    // A document that cannot be written leaves the file as it was.
    EXPECT_EQ(file_test::get(out), k_round_trips[0].text);
}

// Settings saved on a full disk, or by a process that dies while saving:
// the file holds the old settings or the new, whole.
TEST_F(XmlFiles, SaveUnderFailingWrites)
{
    write_fault::Disarm disarm;
    const std::string path = dir + "/settings.xml";
    XmlDocument doc;
    doc.saving = 1;
    String s = String::from_cstr("new value");
    doc.exchange_string("Text", s);
    ASSERT_EQ(doc.save_path(path.c_str()), 0);
    const std::string new_text = file_test::get(path);
    const std::string old_text = "<?xml version=\"1.0\"?>\r\n<Settings><Text>old</Text></Settings>";
    write_fault::each_failure([&] { file_test::put(path, old_text); },
                              [&] {
                                  const int code = doc.save_path(path.c_str());
                                  EXPECT_TRUE(code == 0 || code == FILE_ERROR_CORRUPTED) << code;
                              },
                              [&](const std::string&) {
                                  const std::string now = file_test::get(path);
                                  EXPECT_TRUE(now == old_text || now == new_text) << now;
                                  EXPECT_EQ(file_test::listing(dir), "settings.xml\n");
                              });
}

// ---------------------------------------------------------------------------
// Against other readers: xmllint (when installed) and python's
// xml.etree.ElementTree, whose parses of these documents were recorded.

// The documents the checks read: one built through the Serializer, one read
// and then changed by code.
std::string generated_settings()
{
    XmlDocument doc;
    doc.saving = 1;
    String s = String::from_cstr("a<b&c>\"d\"'e'\ttab");
    doc.exchange_string("Text", s);
    int n = -17;
    doc.exchange_int("Number", n);
    doc.begin_group("Window");
    s = String::from_cstr("caf\xC3\xA9 \xE2\x82\xAC");
    doc.exchange_string("Title", s);
    doc.begin_group("Pos");
    int x = 10, y = 20;
    doc.exchange_int("X", x);
    doc.exchange_int("Y", y);
    EXPECT_TRUE(doc.end_group());
    EXPECT_TRUE(doc.end_group());
    return written(doc);
}

std::string generated_edit()
{
    XmlDocument doc;
    parse(doc, "<?xml version=\"1.0\"?>\r\n<!-- list -->\r\n<list kind='a \"b\"'>\r\n"
               "  <item n=\"1\">one &amp; <![CDATA[<two>]]></item>\r\n  <item n=\"2\" />\r\n</list>\r\n");
    XML_Element* item = doc.root.add_child_named("item");
    item->leading.set("\r\n  ", 4);
    XML_Attribute* a = item->attributes.append_slot();
    a->name.set("n", 1);
    a->value.set("it's \"3\"", KX_ALL);
    item->text.set("x &lt; y", KX_ALL);
    doc.root.find_child("item")->attributes.first()->value.set("1'", 2);
    return written(doc);
}

// Element trees in the form the recording script printed them: tag,
// {attributes}, [text], (children), <tail>, with text that XML readers
// would deliver (line ends normalised, entities and CDATA resolved).
std::string normalised(const String& raw, bool attribute)
{
    std::string s;
    for (int i = 0; i < raw.length; ++i) {
        char c = raw.data[i];
        if (c == '\r') {
            if (i + 1 < raw.length && raw.data[i + 1] == '\n')
                ++i;
            c = '\n';
        }
        if (attribute && (c == '\n' || c == '\t'))
            c = ' ';
        s += c;
    }
    String t;
    t.set(s.data(), static_cast<int>(s.size()));
    xml_unescape(t, 0);
    return str(t);
}

std::string tree_of(const XML_Element& e, const std::string& tail)
{
    std::string out = str(e.name) + "{";
    bool first = true;
    for (ListNode* n = e.attributes.head; n; n = n->next) {
        const XML_Attribute* a = XmlAttributeList::payload_of(n);
        if (!first)
            out += ',';
        out += str(a->name);
        out += '=';
        out += normalised(a->value, true);
        first = false;
    }
    // The text before the first child element, then each child element
    // with the text after it; comments vanish, CDATA joins the text.
    std::string text;
    std::vector<const XML_Element*> kids;
    std::vector<std::string> tails;
    auto segment = [&]() -> std::string& { return kids.empty() ? text : tails.back(); };
    for (int i = 0; i < e.children.count; ++i) {
        const XML_Element* c = e.children.get(i);
        segment() += normalised(c->leading, false);
        if (c->kind == XML_KIND_CDATA) {
            segment() += str(c->text);
        } else if (c->kind == XML_KIND_ELEMENT) {
            kids.push_back(c);
            tails.emplace_back();
        }
    }
    segment() += normalised(e.text, false);
    out += "}[";
    out += text;
    out += "](";
    for (size_t i = 0; i < kids.size(); ++i)
        out += tree_of(*kids[i], tails[i]);
    out += ")<";
    out += tail;
    out += '>';
    return out;
}

TEST(XmlDocument, GeneratedDocumentsReadAsOtherReadersReadThem)
{
    struct Row {
        const char* what;
        std::string text;
        const char* etree; // xml.etree.ElementTree's parse, recorded
    } const rows[] = {
        {"settings", generated_settings(),
         "root{}[](Text{}[a<b&c>\"d\"'e'\ttab]()<>Number{}[-17]()<>Window{}[](Title{}[caf\xC3\xA9 "
         "\xE2\x82\xAC]()<>Pos{}[](X{}[10]()<>Y{}[20]()<\n>)<\n>)<\n>)<>"},
        {"edited", generated_edit(),
         "list{kind=a \"b\"}[\n  ](item{n=1'}[one & <two>]()<\n  >item{n=2}[]()<\n  >item{n=it's "
         "\"3\"}[x < y]()<\n>)<>"},
    };
    const bool lint = std::system("command -v xmllint >/dev/null 2>&1") == 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        XmlDocument doc;
        ASSERT_TRUE(parse(doc, row.text)) << row.text;
        EXPECT_EQ(tree_of(doc.root, ""), row.etree);
        if (lint) {
            std::string path;
            const int fd = test_world::temp_file("xml_lint_", path);
            ASSERT_GE(fd, 0);
            close(fd);
            file_test::put(path, row.text);
            EXPECT_EQ(std::system(("xmllint --noout '" + std::string(path) + "'").c_str()), 0) << row.text;
            unlink(path.c_str());
        }
    }
}

// A value may hold any byte, but XML 1.0 has no character for the control
// bytes other than TAB, LF and CR, not even as a reference. Saved values
// write them as references to their pictures (U+2400 + the byte), so
// xmllint reads every document the serializer writes, sees the pictures,
// and the document loads back into the same bytes. The "&#1;" that older
// files hold is refused by xmllint and still read by us.
TEST(XmlDocument, ControlBytesInValuesStayReadableToOtherReaders)
{
    if (std::system("command -v xmllint >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xmllint is not installed";
    std::string every_byte;
    for (int c = 0; c < 256; ++c)
        every_byte += static_cast<char>(c);
    const std::string controls("a\x01" "b\x1F" "c\td\0e\x0B" "f", 11);
    // What xmllint reads for `controls`: the pictures in UTF-8.
    const std::string seen("a\xE2\x90\x81" "b\xE2\x90\x9F" "c\td\xE2\x90\x80" "e\xE2\x90\x8B" "f");
    struct Row {
        const char* note;
        const char* start; // the document the values are saved into
    } const rows[] = {
        {"no declaration", "<root/>"},
        {"windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n<root/>"},
        {"UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<root/>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        XmlDocument doc;
        ASSERT_TRUE(parse(doc, row.start));
        doc.saving = 1;
        String all, few;
        all.set(every_byte.data(), static_cast<int>(every_byte.size()));
        few.set(controls.data(), static_cast<int>(controls.size()));
        ASSERT_TRUE(doc.exchange_string("all", all));
        ASSERT_TRUE(doc.exchange_string("few", few));
        const std::string saved = written(doc);

        std::string path;
        const int fd = test_world::temp_file("xml_controls_", path);
        ASSERT_GE(fd, 0);
        close(fd);
        file_test::put(path, saved);
        EXPECT_EQ(std::system(("xmllint --noout '" + path + "' 2>/dev/null").c_str()), 0) << saved;
        std::string read = test_support::command_output("xmllint --xpath 'string(/root/few)' '" + path + "'");
        if (!read.empty() && read.back() == '\n')
            read.pop_back(); // the line break xmllint ends its output with
        EXPECT_EQ(read, seen);
        unlink(path.c_str());

        XmlDocument back;
        ASSERT_TRUE(parse(back, saved));
        String s;
        ASSERT_TRUE(back.exchange_string("all", s));
        EXPECT_EQ(str(s), every_byte);
        ASSERT_TRUE(back.exchange_string("few", s));
        EXPECT_EQ(str(s), controls);
    }

    const std::string older = "<root><v>a&#1;b&#x1F;c</v></root>";
    std::string path;
    const int fd = test_world::temp_file("xml_controls_", path);
    ASSERT_GE(fd, 0);
    close(fd);
    file_test::put(path, older);
    EXPECT_NE(std::system(("xmllint --noout '" + path + "' 2>/dev/null").c_str()), 0);
    unlink(path.c_str());
    XmlDocument doc;
    ASSERT_TRUE(parse(doc, older));
    String s;
    ASSERT_TRUE(doc.exchange_string("v", s));
    EXPECT_EQ(str(s), "a\x01" "b\x1F" "c");
}

} // namespace
