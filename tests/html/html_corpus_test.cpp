// The scanner and HTML to text over a corpus of generated HTML mail
// (data/html_corpus_make.py), and HTML to text beside Debian's lynx.

#include "core/text/kx_charset.h"
#include "core/text/kx_codepage.h"
#include "html/kx_html_tag.h"
#include "html/kx_html_text.h"
#include "tests/support/file_text.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace kx;

using test_world::s8;
using test_world::str;

namespace {

std::string data_dir()
{
    return std::string(OSTREL_SOURCE_DIR) + "/tests/html/data/corpus/";
}

struct Part {
    std::string file;
    std::string charset;
};

std::vector<Part> manifest()
{
    std::vector<Part> parts;
    std::istringstream in(test_world::read_all(data_dir() + "manifest.txt"));
    std::string line;
    while (std::getline(in, line)) {
        Part p;
        const size_t space = line.find(' ');
        p.file = line.substr(0, space);
        p.charset = space == std::string::npos ? "" : line.substr(space + 1);
        if (!p.file.empty())
            parts.push_back(p);
    }
    return parts;
}

// The tag walk covers the document: each tag stands where its text run ends,
// and each record writes back as a tag that parses the same.
void check_walk(const String& doc)
{
    int pos = 0;
    String text;
    HtmlTag tag;
    HtmlTag again;
    while (true) {
        const int before = pos;
        if (!html_tag_next(doc, pos, text, tag))
            break;
        ASSERT_GT(pos, before);
        ASSERT_LE(pos, doc.length);
        if (tag.position < 0) {
            ASSERT_EQ(pos, doc.length);
            ASSERT_EQ(before + text.length, doc.length);
            continue;
        }
        ASSERT_EQ(tag.position, before + text.length);
        ASSERT_EQ(doc.data[tag.position], '<');
        if (tag.name.length < 1 || tag.name.data[0] == '!')
            continue;
        String written;
        tag.to_text(written);
        again.parse_bytes(written.data + 1, written.length - 2);
        ASSERT_TRUE(again.name.equals(tag.name)) << str(written);
        ASSERT_EQ(again.attributes.count, tag.attributes.count) << str(written);
        for (auto* b = tag.attributes.first_bucket(); b; b = b->next) {
            const String* v = again.attributes.find_value(b->key);
            ASSERT_NE(v, nullptr) << str(written);
        }
        written.clear();
        tag.to_text_compact(written);
        again.parse_bytes(written.data + 1, written.length - 2);
        ASSERT_TRUE(again.name.equals(tag.name)) << str(written);
    }
}

// The converter's routes over one document: each source and result code
// page, wrapping and link flag at least once.
void convert_every_way(const String& doc)
{
    struct Route {
        int source_cp, result_cp, width, flags;
    } routes[] = {
        {-1, 65001, HTML_TO_TEXT_NO_WRAP, 1}, {-1, 0, HTML_TO_TEXT_NO_WRAP, 1}, {0, 1200, 72, 0},
        {65001, 65001, HTML_TO_TEXT_NO_WRAP, 0}, {1200, 1252, 20, 0}, {1201, 20127, 1, 1},
        {932, 65001, 40, 0}, {1252, 28591, 100, 0},
    };
    String out;
    for (const Route& r : routes) {
        html_to_text(doc, out, r.source_cp, r.result_cp, r.width, r.flags);
        if (r.result_cp == 1200) {
            ASSERT_EQ(out.length % 2, 0);
        }
    }
    int start = 0;
    int end = 0;
    html_tag_find(doc, "a", start, end);
    html_head_start(doc);
    html_head_end(doc);
}

std::vector<std::string> debian_html_samples(size_t limit)
{
    // Real-world HTML that Debian installs, when it is there.
    std::vector<std::string> files;
    std::vector<std::string> dirs = {"/usr/share/doc"};
    while (!dirs.empty() && files.size() < limit) {
        const std::string dir = dirs.back();
        dirs.pop_back();
        DIR* d = opendir(dir.c_str());
        if (!d)
            continue;
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..")
                continue;
            const std::string path = dir + "/" + name;
            if (e->d_type == DT_DIR)
                dirs.push_back(path);
            else if (e->d_type == DT_REG && name.size() > 5 && name.compare(name.size() - 5, 5, ".html") == 0 &&
                     files.size() < limit)
                files.push_back(path);
        }
        closedir(d);
    }
    return files;
}

// Words: runs of letters and digits (ASCII, or any character from U+00C0
// up outside the general punctuation block), from UTF-8 text.
std::map<std::u16string, int> words_of(const std::string& text)
{
    // The numbers of ordered list items are left out: this converter
    // shares one counter among nested lists, browsers keep one a list.
    std::string utf8;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        size_t i = line.find_first_not_of(" \t");
        size_t j = i == std::string::npos ? i : line.find_first_not_of("0123456789", i);
        if (j != std::string::npos && j > i && j < line.size() && line[j] == '.')
            line.erase(0, j + 1);
        utf8 += line + "\n";
    }
    String wide;
    multibyte_to_wide(utf8.data(), static_cast<int>(utf8.size()), wide, CP_UTF8_CODEPAGE);
    std::map<std::u16string, int> words;
    std::u16string word;
    const auto flush = [&] {
        // Script code shows only here, image alt texts only in lynx: the
        // corpus writes their words with "zz" in front.
        if (!word.empty() && word.compare(0, 2, u"zz") != 0)
            ++words[word];
        word.clear();
    };
    for (int i = 0; i < wide.length / 2; ++i) {
        const char16_t c = wide.data_w()[i];
        // A soft hyphen shows only where a line breaks: the word goes on.
        if (c == 0xAD)
            continue;
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                            (c >= 0xC0 && c != 0xD7 && c != 0xF7 && !(c >= 0x2000 && c <= 0x206F) && c != 0xFFFD);
        if (letter)
            word += c;
        else
            flush();
    }
    flush();
    return words;
}

std::string describe(const std::map<std::u16string, int>& words)
{
    std::string out;
    for (const auto& [w, n] : words) {
        String narrow;
        String wide;
        wide.set(w.data(), static_cast<int>(w.size() * 2));
        wide_string_to_multibyte(wide, narrow, CP_UTF8_CODEPAGE, nullptr, 0);
        out += str(narrow) + (n > 1 ? "x" + std::to_string(n) : "") + " ";
    }
    return out;
}

std::u16string wide_of(const char* utf8)
{
    String wide;
    multibyte_to_wide(utf8, static_cast<int>(std::strlen(utf8)), wide, CP_UTF8_CODEPAGE);
    return std::u16string(wide.data_w(), static_cast<size_t>(wide.length / 2));
}

// Where this converter and lynx differ by design, per message: the message's
// name (after its number; a name ending in '-' names all that begin so),
// the words lynx shows that may be missing here and those that may show
// here only (blank-separated), or no words at all to leave the message out.
struct KnownDifference {
    const char* message;
    const char* lost;
    const char* extra;
    const char* reason;
};

const KnownDifference KNOWN_DIFFERENCES[] = {
    {"attributes_odd", nullptr, nullptr,
     "a tag ends here at the first '>', quoted or not; lynx reads quoted values whole, and an unterminated one on "
     "to the next quote"},
    {"center_misc", nullptr, nullptr,
     "lynx marks del and ins text ([DEL: :DEL]) and shows xmp's tags; center, nobr, marquee, address and xmp are "
     "no blocks here, so their words join"},
    {"entities_named", "\u02bc", "apos", "&apos; is no reference here (HTML 4 has none); lynx writes U+02BC"},
    {"charset-", "\u02bc", "apos", "the same references as entities_named"},
    {"charset-euc-jp", "Gr e", "Gr\u00fc\u00dfe", "lynx does not read EUC-JP's JIS X 0212 characters (\u00fc, \u00df)"},
    {"entities_numeric", "0", nullptr, "lynx writes &#0; as it stands; here it is decoded (to U+0000)"},
    {"events", "x", nullptr, "lynx labels an image without alt text by its file name"},
    {"images", "42 gif id passwd pixel", nullptr, "lynx labels an image without alt text by its file name"},
    {"form", nullptr, nullptr,
     "lynx draws the controls ([BUTTON], field values); here the words of labels, options, text areas and buttons "
     "join"},
    {"frames", "EMBED IFRAME com example frame https", nullptr, "lynx shows frames and embedded objects as links"},
    {"inline", "DEL sub sup", "subsup", "lynx marks struck text ([DEL: :DEL]) and sets sub and sup apart"},
    {"lists", "iii iv", nullptr,
     "lynx numbers a type=i list in roman numerals; the comparison drops only item numbers in digits"},
    {"malformed", nullptr, nullptr,
     "a '<' begins a tag here whatever follows, up to the next '>'; rows and cells outside a table do not "
     "break"},
    {"many_tags", nullptr, nullptr, "lynx cuts a line of 4000 characters without a blank into pieces"},
    {"table", "A CAPTION Caption Head a1 b1 span", "AHead CaptionHead a1b1span",
     "only \"/td\" ends a cell here: captions, header cells and cells whose end tag is left out join the next"},
    {"unclosed_comment_like", "4 a and", nullptr,
     "a '<' begins a tag here whatever follows (\"<4 and a<b, arrow ->\" is one); browsers read \"<4\" as text"},
    {"truncated-2", nullptr, "eac", "a reference cut off at the end stays text here; lynx drops it"},
    {"truncated-7", nullptr, "\u020a", "a numeric reference cut off at the end is decoded here; lynx drops it"},
    {"everything-", nullptr, nullptr, "every construct at once, those above among them"},
    {"mixture-", nullptr, nullptr, "random mixtures of constructs, those above among them"},
    {"fragment", nullptr, nullptr, "holds the malformed markup"},
};

// The known differences that apply to a part ("NNN-name.html"); false when
// the message is left out of the comparison.
bool known_words(const std::string& file, std::map<std::u16string, int>& lost, std::map<std::u16string, int>& extra)
{
    const size_t dash = file.find('-');
    const std::string name = file.substr(dash + 1, file.size() - dash - 1 - 5);
    for (const KnownDifference& k : KNOWN_DIFFERENCES) {
        const std::string m = k.message;
        const bool applies = m.back() == '-' ? name.compare(0, m.size(), m) == 0 : name == m;
        if (!applies)
            continue;
        if (!k.lost && !k.extra)
            return false;
        for (const auto& [list, into] : {std::pair{k.lost, &lost}, std::pair{k.extra, &extra}}) {
            std::istringstream in(list ? list : "");
            std::string w;
            while (in >> w)
                (*into)[wide_of(w.c_str())] = 1;
        }
    }
    return true;
}

} // namespace

TEST(HtmlCorpus, ScanAndConvertEveryMessage)
{
    const auto parts = manifest();
    ASSERT_GE(parts.size(), 30u);
    for (const Part& p : parts) {
        SCOPED_TRACE(p.file);
        const std::string base = data_dir() + p.file.substr(0, p.file.size() - 5);
        for (const std::string& path : {base + ".html", base + ".eml"}) {
            const String doc = s8(test_world::read_all(path));
            ASSERT_GT(doc.length, 100);
            check_walk(doc);
            convert_every_way(doc);
        }
    }
}

TEST(HtmlCorpus, ScanAndConvertDebianSamples)
{
    const auto files = debian_html_samples(25);
    if (files.empty())
        GTEST_SKIP() << "no HTML under /usr/share/doc";
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        const String doc = s8(test_world::read_all(path));
        check_walk(doc);
        convert_every_way(doc);
    }
}

TEST(HtmlCorpus, SameWordsAsLynx)
{
    if (std::system("command -v lynx >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "lynx is not installed (scripts/setup.sh installs it)";
    const char* tmp = std::getenv("TMPDIR");
    const std::string input = std::string(tmp ? tmp : "/tmp") + "/lynx_input.html";
    const std::string output = input + ".txt";
    int compared = 0;
    for (const Part& p : manifest()) {
        SCOPED_TRACE(p.file + " " + p.charset);
        std::map<std::u16string, int> known_lost;
        std::map<std::u16string, int> known_extra;
        if (!known_words(p.file, known_lost, known_extra))
            continue;
        ++compared;
        const String doc = s8(test_world::read_all(data_dir() + p.file));
        const int cp = p.charset.empty() ? -1 : charset_codepage(p.charset.c_str());

        String ours;
        html_to_text(doc, ours, cp, CP_UTF8_CODEPAGE, HTML_TO_TEXT_NO_WRAP, HTML_TO_TEXT_NO_LINK_TARGETS);

        // lynx reads the part in its charset; UTF-16, which it does not
        // read, is given to it as UTF-8.
        std::string charset = p.charset;
        if (cp == CP_UTF16LE || cp == CP_UTF16BE || p.charset == "utf-16") {
            String wide;
            String utf8;
            ASSERT_TRUE(text_to_wide_bom(doc.data, doc.length, wide, cp));
            wide_string_to_multibyte(wide, utf8, CP_UTF8_CODEPAGE, nullptr, 0);
            test_world::write_file(input, str(utf8));
            charset = "utf-8";
        } else {
            test_world::write_file(input, str(doc));
        }
        const std::string command = "lynx -dump -nolist -force_html -width=10000 -assume_charset=" +
                                    (charset.empty() ? std::string("windows-1252") : charset) +
                                    " -display_charset=utf-8 '" + input + "' >'" + output + "' 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        const auto expected = words_of(test_world::read_all(output));
        const auto got = words_of(str(ours));

        // Gross differences only: a word lynx shows that is missing
        // here, or one that shows here more often.
        std::map<std::u16string, int> lost;
        std::map<std::u16string, int> extra;
        for (const auto& [w, n] : expected) {
            const auto it = got.find(w);
            const int have = it == got.end() ? 0 : it->second;
            if (have < n && !known_lost.count(w))
                lost[w] = n - have;
        }
        for (const auto& [w, n] : got) {
            const auto it = expected.find(w);
            const int want = it == expected.end() ? 0 : it->second;
            if (n > want && !known_extra.count(w))
                extra[w] = n - want;
        }
        EXPECT_TRUE(lost.empty()) << "lost: " << describe(lost);
        EXPECT_TRUE(extra.empty()) << "extra: " << describe(extra);
    }
    EXPECT_GE(compared, 60);
}
