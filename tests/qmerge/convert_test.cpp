// The conversion built-ins, merged as templates call them, checked against
// the outside tools that read and write the same encodings: coreutils
// base64, python3's quopri, urllib.parse and html modules, sharutils'
// uuencode and uudecode, and glibc's iconv for UTF-7, UTF-8 and
// Windows-1252. Then the value conversions and NULL.

#include "qmerge_test_host.h"

#include "tests/support/command_output.h"
#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

using namespace qmerge_test;
using test_support::command_output;

namespace {

// What a tool prints for input: the input goes to a file whose path
// stands in for every "{}" of the command.
std::string tool(const std::string& command, const std::string& input)
{
    static const std::string folder = test_world::temp_folder("qm_convert");
    const std::string path = folder + "/input";
    test_world::write_file(path, input);
    std::string line = command;
    for (size_t at = line.find("{}"); at != std::string::npos; at = line.find("{}", at + path.size()))
        line.replace(at, 2, path);
    return command_output(line);
}

bool have(const char* program) { return command_output(std::string("command -v ") + program).size() > 0; }

// python3 on the input file as sys.argv[1], its bytes in `data`.
std::string python(const std::string& body, const std::string& input)
{
    const std::string py = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    return tool(py + " -c 'import sys\ndata = open(sys.argv[1], \"rb\").read()\n" + body + "' {}", input);
}

// The built-in applied to v (the input), as [[raw ...]] writes it.
std::string ours(const std::string& function, const std::string& input, const std::string& more = "")
{
    TestHost host;
    Var v;
    v.set_string(string_of(input));
    host.variable_define("v", v);
    const Merged m = merge(host, "[[raw " + function + "(v" + more + ")]]");
    EXPECT_EQ(m.status, QM_OK) << m.message;
    return m.text;
}

std::string crlf(std::string s)
{
    for (size_t at = s.find('\n'); at != std::string::npos; at = s.find('\n', at + 2))
        s.insert(at, "\r");
    return s;
}

std::string lf(std::string s)
{
    for (size_t at = s.find("\r\n"); at != std::string::npos; at = s.find("\r\n", at))
        s.erase(at, 1);
    return s;
}

std::string all_bytes()
{
    std::string s;
    for (int i = 0; i < 256; ++i)
        s.push_back(static_cast<char>(i));
    return s;
}

struct Row {
    const char* note;
    std::string input;
    // The reference output from the tool for this input, or the input the
    // tool's output must give back.
    std::function<std::string(const std::string&)> reference;
    std::string function;
    std::string more = "";
};

void run_rows(const std::vector<Row>& rows)
{
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        EXPECT_EQ(ours(r.function, r.input, r.more), r.reference(r.input));
    }
}

TEST(QMergeConvert, Base64AgainstCoreutils)
{
    if (!have("base64"))
        GTEST_SKIP() << "coreutils base64 is not installed";
    EXPECT_EQ(ours("convert_to_base64", "abc", ", FALSE"), "YWJj");
    EXPECT_EQ(ours("convert_from_base64", "YWJj"), "abc");
    const auto encode = [](const std::string& in) { return tool("base64 -w0 {}", in); };
    // Wrapped at 72 with CR LF; the last line has no break unless it is
    // full (coreutils ends every line with LF).
    const auto wrapped = [](const std::string& in) {
        std::string out = tool("base64 -w72 {}", in);
        if (!out.empty() && out.back() == '\n' && (out.size() - 1) % 73 != 72)
            out.pop_back();
        return crlf(out);
    };
    const auto decode = [](const std::string& in) { return tool("base64 -d -i {}", in); };
    run_rows({
        {"three bytes make four characters", "abc", encode, "convert_to_base64", ", FALSE"},
        {"one and two bytes are padded", "a", encode, "convert_to_base64", ", FALSE"},
        {"FALSE keeps one line", all_bytes(), encode, "convert_to_base64", ", FALSE"},
        {"NULL keeps one line", all_bytes(), encode, "convert_to_base64", ", NULL"},
        {"TRUE breaks lines of 72", all_bytes(), wrapped, "convert_to_base64", ", TRUE"},
        {"54 bytes fill one line exactly", std::string(54, 'x'), wrapped, "convert_to_base64", ", TRUE"},
        {"decoding", "SGVsbG8sIHdvcmxkIQ==", decode, "convert_from_base64"},
        {"line breaks are skipped", "SGVs\r\nbG8s\r\nIHdv\r\ncmxk", decode, "convert_from_base64"},
        {"bytes outside the alphabet are skipped", "SG*Vs bG8", decode, "convert_from_base64"},
        {"every byte value back", encode(all_bytes()), decode, "convert_from_base64"},
    });
}

TEST(QMergeConvert, HexAgainstPython)
{
    EXPECT_EQ(ours("convert_to_hex", "AB"), "4142");
    EXPECT_EQ(ours("convert_from_hex", "4142"), "AB");
    if (python("sys.stdout.write(\"ok\")", "") != "ok")
        GTEST_SKIP() << "python3 is not available";
    const auto upper = [](const std::string& in) { return python("sys.stdout.write(data.hex().upper())", in); };
    const auto bytes = [](const std::string& in) {
        return python("sys.stdout.buffer.write(bytes.fromhex(data.decode()))", in);
    };
    run_rows({
        {"every byte value, upper-case digits", all_bytes(), upper, "convert_to_hex"},
        {"both cases of digits read", "4a4B00ff", bytes, "convert_from_hex"},
    });
    EXPECT_EQ(ours("convert_from_hex", "414"), "414") << "an odd count leaves the text";
    EXPECT_EQ(ours("convert_from_hex", "41zz"), "41zz") << "a byte that is no digit leaves the text";
    EXPECT_EQ(ours("convert_from_hex", "41 42"), "41 42") << "separators are not removed";
}

TEST(QMergeConvert, QuotedPrintableAgainstPythonQuopri)
{
    if (python("import quopri\nsys.stdout.write(\"ok\")", "") != "ok")
        GTEST_SKIP() << "python3 is not available";
    // Ours encoded must decode to the input with quopri, and quopri's
    // encoding must decode to the input with ours.
    const auto quopri_decode = [](const std::string& in) {
        return python("import quopri\nsys.stdout.buffer.write(quopri.decodestring(data))", in);
    };
    const auto quopri_encode = [](const std::string& in) {
        return python("import quopri\nsys.stdout.buffer.write(quopri.encodestring(data))", in);
    };
    const std::vector<std::string> inputs = {
        "plain text",
        "equals = sign and caf\xE9 \x80",
        "a blank at the end ",
        std::string(200, 'y') + " a line longer than 76 characters " + std::string(90, 'z'),
        std::string("\x01\x7F\xFF=\t", 5) + "x",
    };
    for (const std::string& in : inputs) {
        SCOPED_TRACE(in.substr(0, 30));
        const std::string encoded = ours("convert_to_qp", in);
        EXPECT_EQ(quopri_decode(encoded), in);
        for (const std::string& line : test_support::text_lines(encoded))
            EXPECT_LE(line.size(), 76u);
        EXPECT_EQ(ours("convert_from_qp", quopri_encode(in)), in);
    }
    EXPECT_EQ(ours("convert_from_qp", "caf=E9=\r\n au lait=3D"), "caf\xE9 au lait=");
    EXPECT_EQ(ours("convert_from_qp", "=4a=zz"), "J=zz") << "an escape that is not one stays";
}

TEST(QMergeConvert, UrlCodingAgainstPythonUrllib)
{
    EXPECT_EQ(ours("convert_from_url", "a%20b+c"), "a b c");
    if (python("import urllib.parse\nsys.stdout.write(\"ok\")", "") != "ok")
        GTEST_SKIP() << "python3 is not available";
    const auto unquote_plus = [](const std::string& in) {
        return python("import urllib.parse\n"
                      "sys.stdout.buffer.write(urllib.parse.unquote_plus(data.decode(\"latin-1\"), "
                      "encoding=\"latin-1\").encode(\"latin-1\"))",
                      in);
    };
    run_rows({
        {"escapes and plus signs", "a%20b+c%2Fd%3f%E9", unquote_plus, "convert_from_url"},
        {"a lone percent sign stays", "100% sure %4", unquote_plus, "convert_from_url"},
    });
    // Encoding: python reads ours back to the input, and every byte that
    // is kept is one the rule keeps.
    const std::string in = std::string("a b/c?d=e&f~g\"h#i<j>k(l)m[n]o;p:q@r+s\\t|u^v'w*x!y%z\xE9\x7F\x01.-_,$");
    const std::string encoded = ours("convert_to_url", in);
    EXPECT_EQ(python("import urllib.parse\n"
                     "sys.stdout.buffer.write(urllib.parse.unquote(data.decode(), encoding=\"latin-1\")"
                     ".encode(\"latin-1\"))",
                     encoded),
              in);
    const std::string escaped = "/%?&\"#<>()[];:@=+\\|~^'*!";
    for (size_t i = 0; i < encoded.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(encoded[i]);
        if (c == '%') {
            ASSERT_LE(i + 2, encoded.size());
            EXPECT_TRUE(isxdigit(encoded[i + 1]) && !islower(encoded[i + 1]) && !islower(encoded[i + 2]));
            i += 2;
            continue;
        }
        EXPECT_TRUE(c >= 33 && c < 128 && escaped.find(static_cast<char>(c)) == std::string::npos) << c;
    }
    EXPECT_EQ(encoded.find("~"), std::string::npos);
    EXPECT_NE(encoded.find("%7E"), std::string::npos) << "the tilde is escaped";
    EXPECT_NE(encoded.find("%20"), std::string::npos) << "a blank becomes %20, not +";
    EXPECT_NE(encoded.find("x%21y"), std::string::npos);
    EXPECT_NE(encoded.find(",$"), std::string::npos);
}

TEST(QMergeConvert, UuencodeAgainstSharutils)
{
    if (!have("uuencode") || !have("uudecode"))
        GTEST_SKIP() << "sharutils is not installed";
    // Ours has no begin and end lines: sharutils gets them around it, and
    // ours gets sharutils' lines without them.
    const auto sharutils_decode = [](const std::string& encoded) {
        return tool("uudecode -o /dev/stdout {}", "begin 644 f\n" + lf(encoded) + "\n`\nend\n");
    };
    const auto sharutils_lines = [](const std::string& in) {
        std::vector<std::string> lines = test_support::text_lines(tool("uuencode {} f", in));
        std::string body;
        for (size_t i = 1; i + 2 < lines.size(); ++i)
            body += (body.empty() ? "" : "\r\n") + lines[i];
        return body;
    };
    const std::vector<std::string> inputs = {"Cat", "a", all_bytes(), std::string(45, 'q'), std::string(46, '\0')};
    for (const std::string& in : inputs) {
        SCOPED_TRACE(in.size());
        EXPECT_EQ(sharutils_decode(ours("convert_to_uuencode", in)), in);
        EXPECT_EQ(ours("convert_from_uuencode", sharutils_lines(in)), in) << "a back quote counts as 0";
    }
    EXPECT_EQ(ours("convert_to_uuencode", "Cat"), "#0V%T");
    EXPECT_EQ(ours("convert_from_uuencode", "#0V%T"), "Cat");
    EXPECT_EQ(ours("convert_from_uuencode", "#0V%TXX\r\n"), "#0V%TXX\r\n") << "a line longer than its count stays";
    EXPECT_EQ(ours("convert_from_uuencode", "M0V%T"), "Cat") << "a text that ends inside a line gives what it holds";
}

TEST(QMergeConvert, Utf7AndUtf8AgainstIconv)
{
    if (!have("iconv"))
        GTEST_SKIP() << "iconv is not installed";
    const auto from_utf7 = [](const std::string& in) { return tool("iconv -f UTF-7 -t CP1252 {}", in); };
    const auto from_utf8 = [](const std::string& in) { return tool("iconv -f UTF-8 -t CP1252 {}", in); };
    const auto to_utf8 = [](const std::string& in) { return tool("iconv -f CP1252 -t UTF-8 {}", in); };
    run_rows({
        {"UTF-7 with Windows-1252 letters", "caf+AOk- au lait +IKw-5", from_utf7, "convert_from_utf7"},
        {"UTF-7 plain ASCII", "Hi Mom -+-", from_utf7, "convert_from_utf7"},
        {"UTF-7 base64 runs ended by their end", "+AMQAxADk-", from_utf7, "convert_from_utf7"},
        {"UTF-8 to Windows-1252", "caf\xC3\xA9 \xE2\x82\xAC \xC5\x93", from_utf8, "convert_from_utf8"},
        {"Windows-1252 to UTF-8", "caf\xE9 \x80 \x9C \xFF", to_utf8, "convert_to_utf8"},
    });
    // What the code page lacks becomes '?'.
    EXPECT_EQ(ours("convert_from_utf8", "a\xE2\x98\xBA"), "a?");
    EXPECT_EQ(ours("convert_from_utf7", "a+Jjo-"), "a?");
}

TEST(QMergeConvert, HtmlAgainstPythonHtml)
{
    EXPECT_EQ(ours("convert_to_html", "a\r\nb"), "a<br>\r\nb");
    EXPECT_EQ(ours("convert_to_html", "a\nb\rc"), "a<br>\r\nb<br>\r\nc") << "every kind of line break";
    EXPECT_EQ(ours("convert_to_html", "<b> & \"q\""), "&lt;b&gt; &amp; &quot;q&quot;");
    EXPECT_EQ(ours("convert_to_html", "\xE9\x80\x01\t"), "&eacute;&#8364;&#1;\t")
        << "names for the characters below 256, numbers for the others";
    if (python("import html\nsys.stdout.write(\"ok\")", "") != "ok")
        GTEST_SKIP() << "python3 is not available";
    const auto unescape = [](const std::string& in) {
        return python("import html\n"
                      "sys.stdout.buffer.write(html.unescape(data.decode(\"cp1252\")).encode(\"cp1252\", \"replace\"))",
                      in);
    };
    run_rows({
        {"named, decimal and hexadecimal references", "&lt;a&gt; &amp; &eacute;&#233;&#x20AC;&quot;", unescape,
         "convert_from_html"},
        {"what Windows-1252 cannot show becomes ?", "&#9786; &hearts;", unescape, "convert_from_html"},
        {"text without references", "plain \xE9", unescape, "convert_from_html"},
    });
    // python reads ours back to the input.
    const std::string in = "<a href=\"x\">Tom & Jerry</a>\r\n\xE9\x80";
    std::string html = ours("convert_to_html", in);
    for (size_t at = html.find("<br>"); at != std::string::npos; at = html.find("<br>"))
        html.erase(at, 4);
    EXPECT_EQ(unescape(html), in);
}

TEST(QMergeConvert, CaseAndText)
{
    EXPECT_EQ(ours("convert_title_case", "o'neil smith"), "O'neil Smith");
    EXPECT_EQ(ours("convert_title_case", "mIXED case-words"), "Mixed Case-Words");
    EXPECT_EQ(ours("convert_lower_case", "AbC \xC4"), "abc \xC4") << "only A to Z";
    EXPECT_EQ(ours("convert_upper_case", "aBc \xE4"), "ABC \xE4") << "only a to z";
    EXPECT_EQ(ours("convert_html_to_text", "<p>one</p><p>two &amp; three</p>"), "one\r\n\r\ntwo & three");
    TestHost host;
    EXPECT_EQ(merge(host, "[[convert_to_string(2.5)]]|[[convert_to_string(TRUE)]]|[[convert_to_string(3)]]").text,
              "2.5|1|3");
    // The text conversions take texts: a number is refused by the call.
    EXPECT_EQ(merge(host, "[[convert_to_hex(10)]]").message,
              "Parameter #1 of the function convert_to_hex() must be a string.");
    EXPECT_EQ(merge(host, "[[convert_to_hex(\"\" + 10)]]").text, "3130");
}

TEST(QMergeConvert, Numbers)
{
    const std::vector<Case> cases = {
        {"number2 reads from the first digit", "[[convert_to_number2(\"abc12\")]]", "12"},
        {"number reads from the start", "[[convert_to_number(\"abc12\")]]", "0"},
        {"a currency sign", "[[convert_to_number2(\"$12.50\")]]", "12.5"},
        {"a leading number", "[[convert_to_number(\"12abc\")]]", "12"},
        {"a sign and a point", "[[convert_to_number(\"-.5\")]]", "-0.5"},
        {"a boolean", "[[convert_to_number(TRUE) + convert_to_number2(FALSE)]]", "1"},
        {"null", "[[convert_to_number(NULL)]]|[[convert_to_number2(NULL)]]", "0|0"},
        {"a date is no number", "[[convert_to_number(#3/4/2020#)]]|[[convert_to_number2(#3/4/2020#)]]", "0|0"},
        {"the result is a number", "[[convert_to_number(\"7\") / 2]]", "3.5"},
    };
    run_cases(cases);
}

TEST(QMergeConvert, Dates)
{
    TestHost host;
    host.bind({{"d", date(2020, 3, 4)}});
    EXPECT_EQ(merge(host, "[[convert_to_date(\"3/4/2020\"):mm-dd-yy]]").text, "03-04-2020") << "month first";
    EXPECT_EQ(merge(host, "[[convert_to_date(\"3/4/2020\", FALSE):mm-dd-yy]]").text, "03-04-2020");
    EXPECT_EQ(merge(host, "[[convert_to_date(\"3/4/2020\", TRUE):mm-dd-yy]]").text, "04-03-2020") << "day first";
    EXPECT_EQ(merge(host, "[[convert_to_date(\"31/12/2019\", TRUE):mm-dd-yy]]").text, "12-31-2019");
    EXPECT_EQ(merge(host, "[[convert_to_date(\"3/4/2020 13:05:00\", TRUE):mm-dd-yy HH:ii]]").text,
              "04-03-2020 13:05");
    EXPECT_EQ(merge(host, "[[convert_to_date(d)]]").message,
              "Parameter #1 of the function convert_to_date() must be a string.");
    EXPECT_EQ(merge(host, "[[convert_to_date(\"3/4/2020\") - #3/1/2020#]]").text, "3") << "a date to count with";
    EXPECT_EQ(merge(host, "[[convert_to_date(\"nothing\")]]|[[convert_to_date(NULL)]]").text, "|");
}

TEST(QMergeConvert, EveryTextConversionOfNullIsEmpty)
{
    const char* const text_conversions[] = {
        "convert_from_base64", "convert_from_hex",   "convert_from_html",     "convert_from_qp",
        "convert_from_url",    "convert_from_utf7",  "convert_from_utf8",     "convert_from_uuencode",
        "convert_html_to_text", "convert_lower_case", "convert_title_case",   "convert_to_base64",
        "convert_to_hex",      "convert_to_html",    "convert_to_qp",         "convert_to_string",
        "convert_to_url",      "convert_to_utf8",    "convert_to_uuencode",   "convert_upper_case",
    };
    for (const char* f : text_conversions) {
        SCOPED_TRACE(f);
        TestHost host;
        const std::string more = std::string(f) == "convert_to_base64" ? ", FALSE" : "";
        const Merged m = merge(host, std::string("[[var x = ") + f + "(NULL" + more + ")]][[x = \"\"]]");
        EXPECT_EQ(m.status, QM_OK) << m.message;
        EXPECT_EQ(m.text, "1");
        EXPECT_EQ(host.variable_find("x")->tag, kx::VAR_STRING) << "a text, not null";
    }
}

} // namespace
