// The URL parser, the validity test, relative links, joins and the file
// extractions. The parser is also run beside python3's urllib.parse over
// one table: the fields where the two agree by design must agree; where
// they part on purpose the table says which fields and why.

#include "net/kx_url_parser.h"

#include "net/kx_domain_syntax.h"
#include "tests/support/file_text.h"
#include "tests/support/string_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using namespace kx;

using test_world::s16;
using test_world::s8;
using test_world::str;
using test_world::ustr;

namespace {

// The parsed fields in one line: scheme, user, password, host, port,
// path, the parameters as name=value joined by '&' in their order, and the
// fragment, separated by '|'.
std::string fields_of(const ParsedUrl& url)
{
    std::string params;
    for (auto* b = url.params.oldest; b; b = b->next) {
        if (!params.empty())
            params += '&';
        params += str(b->key) + "=" + str(b->value);
    }
    return str(url.scheme) + "|" + str(url.user) + "|" + str(url.password) + "|" + str(url.host) + "|" +
           std::to_string(url.port) + "|" + str(url.path) + "|" + params + "|" + str(url.fragment);
}

struct ParseRow {
    const char* text;
    const char* fields; // fields_of the parse
    // Fields where urllib.parse reads the URL otherwise, by design: s scheme,
    // u user, w password, h host, p port, a path, q query, f fragment.
    const char* python_differs;
    const char* why;
};

const ParseRow k_parse_rows[] = {
    {"http://example.com/", "http|||example.com|0|||", "", ""},
    {"HTTP://User:Pa%40ss@Example.COM:8080/a/b%20c.html?Q=1&r=a+b%26c&Empty=#frag",
     "http|User|Pa@ss|Example.COM|8080|a/b c.html|q=1&r=a b&c&empty=#frag|", "qf",
     "a '#' after the query stays in the last value"},
    {"https://example.com/p/a%2Bb+c.txt#sec-2", "https|||example.com|0|p/a+b c.txt||sec-2", "", ""},
    {"http://example.com:8080", "http|||example.com|8080|||", "", ""},
    {"http://user@example.com/x", "http|user||example.com|0|x||", "", ""},
    {"ftp://anonymous:guest@ftp.example.org/pub/README", "ftp|anonymous|guest|ftp.example.org|0|pub/README||", "",
     ""},
    {"http://example.com/search?q=caf%C3%A9&lang=fr", "http|||example.com|0|search|q=caf\xC3\xA9&lang=fr|", "",
     ""},
    {"http://example.com?only=query", "http|||example.com|0||only=query|", "", ""},
    {"http://example.com/#top", "http|||example.com|0|||top", "", ""},
    {"http://example.com#top", "http|||example.com|0|||top", "", ""},
    {"http://example.com/?flag&x=1", "http|||example.com|0||flag=&x=1|", "", ""},
    {"  http://example.com/trimmed\r\n", "http|||example.com|0|trimmed||", "", ""},
    {"example.com", "|||example.com|0|||", "ha", "no scheme: urllib reads a path"},
    {"www.example.com/index.html", "|||www.example.com|0|index.html||", "ha", "no scheme: urllib reads a path"},
    {"host:8080/path", "|||host|8080|path||", "shpa", "urllib reads \"host\" as a scheme"},
    {"example.com?x=1", "|||example.com|0||x=1|", "ha", "urllib reads the host as a path"},
    {"dir/page.html?x=1", "||||0|dir/page.html|x=1|", "", ""},
    {"/abs/page.html", "||||0|/abs/page.html||", "a", "the leading '/' of a relative path stays"},
    {"user@example.com", "|user||example.com|0|||", "uha", "urllib reads a path"},
    {"mailto:someone@example.com", "mailto|someone||example.com|0|||", "uha", "urllib keeps a mailto as a path"},
    {"mailto:<someone@example.com>", "mailto|someone||example.com|0|||", "uha",
     "the angle brackets are removed; urllib keeps a path"},
    {"file:///C:/dir/a%20b.txt?x=1", "file||||0|C:/dir/a b.txt?x=1||", "aq",
     "everything after the slashes is the path, a '?' too"},
    {"file:///home/user/doc.txt", "file||||0|home/user/doc.txt||", "", ""},
    {"news:comp.lang.c", "news|||comp.lang.c|0|||", "ha", "urllib keeps the text as a path"},
    {"http://[::1]:80/", "http|||[|0|||", "p", "IPv6 literals are not read: the port is lost"},
    // The authority ends at the first '/', '?' or '#', the user information
    // at the authority's last '@': the host is the one a browser visits.
    {"http://evil.example#@good.example/", "http|||evil.example|0|||@good.example/", "", ""},
    {"http://evil.example?@good.example/", "http|||evil.example|0||@good.example/=|", "", ""},
    {"http://a@good.example@evil.example/", "http|a@good.example||evil.example|0|||", "", ""},
    {"https://u:p:q@good.example@evil.example:81/x?y=1", "https|u|p:q@good.example|evil.example|81|x|y=1|", "", ""},
    {"http://evil.example:80#@good.example:8080/", "http|||evil.example|80|||@good.example:8080/", "", ""},
    {"ftp://evil.example/@good.example/", "ftp|||evil.example|0|@good.example/||", "", ""},
    {"a@good.example@evil.example/x", "|a@good.example||evil.example|0|x||", "uha", "no scheme: urllib reads a path"},
    {"evil.example#@good.example", "|||evil.example|0|||@good.example", "ha", "no scheme: urllib reads a path"},
    {"http://example.com:99999/", "http|||example.com|99999|||", "p", "urllib refuses ports above 65535"},
    // After a special scheme (http, https, ftp, ws, wss) a '\' ends the
    // authority as '/' does, as browsers read it; urllib keeps it inside, so
    // for urllib the '@' after it still ends a user name.
    {"http://evil.example\\@good.example/", "http|||evil.example|0|@good.example/||", "uha",
     "a '\\' ends a special scheme's authority for browsers, not for urllib"},
    {"https:\\\\evil.example\\a\\b?x=1", "https|||evil.example|0|a\\b|x=1|", "ha",
     "'\\' stands for '/' after a special scheme's ':' too; urllib reads a path"},
    {"HTTP://evil.example:8080\\@good.example:81/x", "http|||evil.example|8080|@good.example:81/x||", "uwhpa",
     "the port ends at the '\\' as well"},
    {"ws://u@evil.example\\@good.example/chat", "ws|u||evil.example|0|@good.example/chat||", "uha",
     "the user information ends at the authority's last '@' before the '\\'"},
    {"ftp:/\\evil.example\\@good.example", "ftp|||evil.example|0|@good.example||", "ha",
     "'/' and '\\' mixed after the ':'; urllib reads a path"},
    {"gopher://evil.example\\@good.example/", "gopher|evil.example\\||good.example|0|||", "", 
     "no special scheme: the '\\' is a character of the user name, for browsers too"},
};

TEST(UrlParser, Fields)
{
    for (const ParseRow& row : k_parse_rows) {
        SCOPED_TRACE(row.text);
        ParsedUrl url;
        EXPECT_TRUE(url.parse(row.text));
        EXPECT_EQ(fields_of(url), row.fields);
        ParsedUrl again;
        EXPECT_TRUE(again.parse(s8(row.text)));
        EXPECT_EQ(fields_of(again), row.fields);
    }
    ParsedUrl url;
    EXPECT_FALSE(url.parse(" \t\r\n "));
    EXPECT_FALSE(url.parse(""));
    EXPECT_FALSE(url.parse(static_cast<const char*>(nullptr)));
    // A parse resets what an earlier one left.
    ASSERT_TRUE(url.parse("http://u:p@h.example:81/x?a=1#f"));
    ASSERT_TRUE(url.parse("other.example"));
    EXPECT_EQ(fields_of(url), "|||other.example|0|||");
}

TEST(UrlParser, ParametersAndExtension)
{
    ParsedUrl url;
    ASSERT_TRUE(url.parse("http://example.com/dir/report.final.PDF?Name=A%20B&NAME=second&x=%ZZ"));
    // A later name replaces an earlier one, lower-cased; a bad escape stays.
    ASSERT_NE(url.params.find_value(s8("name")), nullptr);
    EXPECT_EQ(str(*url.params.find_value(s8("name"))), "second");
    EXPECT_EQ(str(*url.params.find_value(s8("x"))), "%ZZ");
    EXPECT_EQ(url.params.find_value(s8("Name")), nullptr);
    String ext;
    url.extension(ext);
    EXPECT_EQ(str(ext), ".PDF");
    url.param_set(s8("NEW"), s8("v"));
    EXPECT_EQ(str(*url.params.find_value(s8("new"))), "v");
    url.reset();
    EXPECT_EQ(fields_of(url), "||||0|||");
    EXPECT_EQ(url.params.count, 0);
    url.param_set(s8("Fresh"), s8("1")); // a reset table takes parameters again
    EXPECT_EQ(url.params.count, 1);
    ASSERT_TRUE(url.parse("http://example.com/noext"));
    url.extension(ext);
    EXPECT_EQ(ext.length, 0);
}

std::string hex(const std::string& bytes)
{
    static const char k_digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += k_digits[c >> 4];
        out += k_digits[c & 15];
    }
    return out;
}

std::string unhex(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    return out;
}

std::vector<std::string> split_fields(const std::string& line)
{
    std::vector<std::string> out(1);
    for (char c : line) {
        if (c == '|')
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

// Runs python3 with a function one(text) -> str over the texts (Latin-1);
// its answers come back one per text, in order.
std::vector<std::string> python_over(const char* function, const std::vector<std::string>& texts)
{
    std::vector<std::string> lines;
    const std::string dir = test_world::temp_folder("url_python");
    EXPECT_FALSE(dir.empty());
    if (dir.empty())
        return lines;
    std::string in;
    for (const std::string& text : texts)
        in += hex(text) + "\n";
    test_world::write_file(dir + "/in.txt", in);
    test_world::write_file(dir + "/run.py", std::string("import sys\n") + function +
                                                "with open(sys.argv[1] + '/out.txt', 'w') as f:\n"
                                                "    for line in open(sys.argv[1] + '/in.txt'):\n"
                                                "        text = bytes.fromhex(line.strip()).decode('latin-1')\n"
                                                "        f.write(one(text).encode('latin-1').hex() + '\\n')\n");
    const std::string command = "/usr/bin/python3 " + dir + "/run.py " + dir;
    EXPECT_EQ(std::system(command.c_str()), 0) << "python3 (Debian's /usr/bin/python3) must run the comparison";
    std::istringstream out(test_world::read_all(dir + "/out.txt"));
    for (std::string line; std::getline(out, line);)
        lines.push_back(unhex(line));
    return lines;
}

TEST(UrlParser, AgreesWithPythonUrllib)
{
    // urllib's reading, brought to our record's form: the path without its
    // first '/', user, password, host and path through unquote_plus (our
    // url_decode), the query's pairs with lower-cased names.
    std::vector<std::string> texts;
    for (const ParseRow& row : k_parse_rows)
        texts.push_back(row.text);
    const std::vector<std::string> lines =
        python_over("from urllib.parse import urlsplit, unquote_plus, parse_qsl\n"
                    "def one(text):\n"
                    "    r = urlsplit(text.strip(' \\t\\r\\n'))\n"
                    "    userinfo, _, hostport = r.netloc.rpartition('@')\n"
                    "    user, _, password = userinfo.partition(':')\n"
                    "    host = hostport.partition(':')[0]\n"
                    "    try:\n"
                    "        port = r.port or 0\n"
                    "    except ValueError:\n"
                    "        port = -1\n"
                    "    path = r.path[1:] if r.path.startswith('/') else r.path\n"
                    "    q = '&'.join(k.lower() + '=' + v for k, v in\n"
                    "                 parse_qsl(r.query, keep_blank_values=True, encoding='latin-1'))\n"
                    "    d = lambda s: unquote_plus(s, encoding='latin-1')\n"
                    "    return '|'.join([r.scheme, d(user), d(password), d(host), str(port), d(path), q,\n"
                    "                     r.fragment])\n",
                    texts);
    ASSERT_EQ(lines.size(), std::size(k_parse_rows));

    static const char k_letters[] = "suwhpaqf";
    for (size_t i = 0; i < lines.size(); ++i) {
        const ParseRow& row = k_parse_rows[i];
        SCOPED_TRACE(testing::Message() << row.text << " / python: " << lines[i]);
        ParsedUrl url;
        url.parse(row.text);
        const std::vector<std::string> ours = split_fields(fields_of(url));
        const std::vector<std::string> theirs = split_fields(lines[i]);
        ASSERT_EQ(ours.size(), 8u);
        ASSERT_EQ(theirs.size(), 8u);
        for (int f = 0; f < 8; ++f) {
            const bool differs = std::string(row.python_differs).find(k_letters[f]) != std::string::npos;
            if (differs)
                EXPECT_NE(ours[static_cast<size_t>(f)], theirs[static_cast<size_t>(f)])
                    << "field " << k_letters[f] << " is listed as a difference (" << row.why << ")";
            else
                EXPECT_EQ(ours[static_cast<size_t>(f)], theirs[static_cast<size_t>(f)]) << "field " << k_letters[f];
        }
    }
}

TEST(UrlParser, LinkHostsAreTheHostsABrowserVisits)
{
    // The host a link leads to, as the parser and host_from_url read it
    // (the spam filter's link tests use both), against urllib's hostname:
    // the authority ends at the first '/', '?' or '#' and the user
    // information at its last '@' (RFC 3986, 3.2). Where browsers and
    // urllib part (a '\' after a special scheme, which browsers read as
    // '/'), the row names the browser's host and urllib must differ.
    const struct {
        std::string link;
        const char* browser; // null: urllib's hostname is the browser's
    } rows[] = {
        {"http://evil.example#@good.example/", nullptr},
        {"http://evil.example?@good.example/", nullptr},
        {"http://evil.example/@good.example/", nullptr},
        {"http://a@good.example@evil.example/", nullptr},
        {"http://a@b@host/", nullptr},
        {"http://a:b@c@d:e@evil.example:81/", nullptr},
        {"http://good.example%40x@evil.example/", nullptr},
        {"https://user:pw@evil.example:8443#@good.example", nullptr},
        {"http://evil.example:80?q=@good.example:8080/", nullptr},
        {"ftp://u@evil.example/#@good.example", nullptr},
        {"HTTP://Evil.Example#@good.example", nullptr},
        {"http://good.example/path?next=http://evil.example/", nullptr},
        {"http://evil.example", nullptr},
        {"http://evil.example\\@good.example/", "evil.example"},
        {"https://evil.example\\.good.example@x/", "evil.example"},
        {"HTTPS://u:p@evil.example:443\\@good.example/", "evil.example"},
        {"wss://evil.example\\@good.example/", "evil.example"},
        {"http:\\\\evil.example\\@good.example/", "evil.example"},
    };
    std::vector<std::string> links;
    for (const auto& row : rows)
        links.push_back(row.link);
    const std::vector<std::string> theirs =
        python_over("from urllib.parse import urlsplit\n"
                    "def one(text):\n"
                    "    return urlsplit(text).hostname or ''\n",
                    links);
    ASSERT_EQ(theirs.size(), links.size());
    for (size_t i = 0; i < links.size(); ++i) {
        SCOPED_TRACE(links[i]);
        const std::string expected = rows[i].browser ? rows[i].browser : theirs[i];
        if (rows[i].browser) {
            EXPECT_NE(theirs[i], expected) << "listed as a difference from urllib";
        }
        ParsedUrl url;
        ASSERT_TRUE(url.parse(links[i].c_str()));
        String host = url.host;
        host.to_lower_ascii();
        EXPECT_EQ(str(host), expected);
        String scanned;
        host_from_url(links[i].c_str(), scanned);
        scanned.to_lower_ascii();
        EXPECT_EQ(str(scanned), expected);
    }
}

struct ValidRow {
    const char* text;
    int flags;
    bool valid;
};

TEST(UrlParser, Validity)
{
    static const ValidRow k_rows[] = {
        {"http://www.example.com/page", 0, true},
        {"https://example.com", 0, true},
        {"http://example.c0m/", 0, false}, // a numeric last label
        {"http://example/", 0, false},
        {"http://localhost/", 0, true},
        {"http://10.0.0.1/", 0, true},
        {"HTTP://example.com/", 0, false}, // the scheme must be written in lower case
        {"ftp://ftp.example.org/", 0, true},
        {"ftp://ftp.example.org/", URL_NO_FTP, false},
        {"gopher://example.com/", 0, false}, // no link start
        {"gopher://example.com/", URL_ANY_HOST, true},
        {"joe@example.com", URL_BARE_ADDRESS, true},
        {"joe@example.com", URL_MAILTO, false},
        {"mailto:joe@example.com", URL_MAILTO, true},
        {"mailto:joe@example.com", URL_BARE_ADDRESS, false},
        {"mailto:joe@example.com?subject=hi", URL_MAILTO, true},
        {"mailto:not an address", URL_MAILTO | URL_ANY_HOST, false},
        {"mailto:joe@example.com", URL_BARE_ADDRESS | URL_ANY_HOST, false},
        {"joe@example.com", URL_ANY_HOST, true}, // read as user and host
        {"www.example.com", 0, false},
        {"www.example.com", URL_WWW, true},
        {"www.example.c0m", URL_WWW, false},
        {"example.com/x", URL_WWW, false},
        {"example.com/x", URL_ANY_HOST, true},
        {"dir/page.html?x=1", 0, false},
        {"dir/page.html?x=1", URL_RELATIVE, true},
        {"../up.html", URL_RELATIVE, true},
        {"dir/page.html", URL_ANY_HOST, false},
        {"file:///tmp/report.txt", URL_FILE, true},
        {"FILE:///tmp/report.txt", URL_FILE, true},
        {"file:///tmp/rep<ort.txt", URL_FILE, false},
        {"file:///tmp/report.txt", 0, false},
        {"", URL_ANY_HOST | URL_RELATIVE, false},
        {" \t", URL_RELATIVE, false},
    };
    for (const ValidRow& row : k_rows) {
        SCOPED_TRACE(testing::Message() << row.text << " flags " << row.flags);
        EXPECT_EQ(url_is_valid(row.text, row.flags), row.valid);
        const std::string t = row.text;
        const std::u16string wide(t.begin(), t.end());
        EXPECT_EQ(url_is_valid_w(wide.c_str(), row.flags), row.valid);
    }
    EXPECT_FALSE(url_is_valid(nullptr, URL_ANY_HOST));
    EXPECT_FALSE(url_is_valid_w(nullptr, URL_ANY_HOST));
    // The UTF-16 form judges the ANSI text: an e acute passes as a domain character.
    EXPECT_TRUE(url_is_valid_w(u"http://caf\u00E9.example.com/", 0));
}

TEST(UrlParser, RelativeLinks)
{
    EXPECT_TRUE(url_is_relative("page.html"));
    EXPECT_TRUE(url_is_relative("/abs/page.html?x=1"));
    EXPECT_TRUE(url_is_relative("../x/y.png"));
    EXPECT_TRUE(url_is_relative("a-b:c")); // the first non-alphanumeric character is '-'
    EXPECT_FALSE(url_is_relative("http://example.com/"));
    EXPECT_FALSE(url_is_relative("mailto:x@example.com"));
    EXPECT_FALSE(url_is_relative(":x"));
    EXPECT_FALSE(url_is_relative("joe@example.com"));
    EXPECT_FALSE(url_is_relative(nullptr));
    EXPECT_TRUE(text_has_no_colon("dir/x.html"));
    EXPECT_FALSE(text_has_no_colon("c:x"));
    EXPECT_TRUE(text_has_no_colon(nullptr));
    EXPECT_TRUE(text_has_no_colon_w(u"dir/x.html"));
    EXPECT_FALSE(text_has_no_colon_w(u"http://x"));
}

TEST(UrlParser, Joins)
{
    struct Row {
        const char* base;
        const char* relative;
        const char* joined;
    };
    static const Row k_rows[] = {
        {"http://example.com/dir", "page.html", "http://example.com/dir/page.html"},
        {"http://example.com/dir/", "page.html", "http://example.com/dir/page.html"},
        {"http://example.com", "/page.html", "http://example.com/page.html"},
        {"C:\\Docs", "file.txt", "C:\\Docs\\file.txt"},
        {"C:\\Docs\\", "file.txt", "C:\\Docs\\file.txt"},
        {"docs\\sub", "file.txt", "docs\\sub\\file.txt"},
        {"docs/sub", "file.txt", "docs/sub/file.txt"},
        {"/home/user", "file.txt", "/home/user/file.txt"},
        {"C:", "file.txt", "C:/file.txt"}, // neither separator nor an absolute path
        {"file:///C:\\dir", "x.txt", "file:///C:\\dir/x.txt"},
        {"", "file.txt", "file.txt"},
        {"base", "", "base"},
    };
    for (const Row& row : k_rows) {
        SCOPED_TRACE(testing::Message() << row.base << " + " << row.relative);
        EXPECT_EQ(str(url_path_join(s8(row.base), s8(row.relative))), row.joined);
        const std::string b = row.base;
        const std::string r = row.relative;
        const std::string j = row.joined;
        EXPECT_EQ(ustr(url_path_join_w(s16(std::u16string(b.begin(), b.end())), s16(std::u16string(r.begin(), r.end())))),
                  std::u16string(j.begin(), j.end()));
    }
}

TEST(UrlParser, PathsAndFileNames)
{
    EXPECT_EQ(str(url_path("http://example.com/dir/a%20b.html?x=1")), "dir/a b.html");
    EXPECT_EQ(str(url_file_name("http://example.com/dir/a%20b.html?x=1")), "a b.html");
    EXPECT_EQ(str(url_file_name("http://example.com/")), "");
    EXPECT_EQ(str(url_file_name("file:///C:\\dir\\name.txt")), "name.txt");

    struct Row {
        const char16_t* text;
        const char16_t* path;
        const char16_t* name;
    };
    static const Row k_rows[] = {
        {u"file:///C:/dir/a%20b.txt", u"C:/dir/a b.txt", u"a b.txt"},
        {u"file:C:\\dir\\x.txt", u"C:\\dir\\x.txt", u"x.txt"},
        {u"http://example.com/dir/r\u00E9sum\u00E9.pdf?x=1", u"dir/r\u00E9sum\u00E9.pdf", u"r\u00E9sum\u00E9.pdf"},
        {u"http://example.com", u"", u""},
        {u"no-scheme/dir/x.txt", u"", u""},
        {u"", u"", u""},
    };
    for (const Row& row : k_rows) {
        SCOPED_TRACE(testing::Message() << std::u16string(row.text).size() << " units");
        EXPECT_EQ(ustr(url_to_file_path_w(row.text)), row.path);
        EXPECT_EQ(ustr(url_file_name_w(row.text)), row.name);
    }
    EXPECT_EQ(url_to_file_path_w(nullptr).length, 0);
}

} // namespace
