// Whole built messages against outside readers: every message the build
// makes (text, HTML and text, inline images, file and constructed
// attachments, UTF-16 names, zipped attachments) is parsed by python3's
// email package and by our CrackedEmail, which must see the same tree (media
// types, charsets, file names, Content-IDs and decoded bytes), with no
// defect python3 reports, attachments byte for byte as given, every line
// within 998 bytes and ended by CR LF. Zipped attachments are tested and
// extracted by Info-ZIP's unzip.

#include "core/text/kx_codepage.h"
#include "html/kx_html_edit.h"
#include "message/kx_cracked_email.h"
#include "message/kx_email.h"
#include "tests/message/python_pipe.h"
#include "tests/support/command_output.h"
#include "tests/support/string_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sys/stat.h>
#include <string>
#include <vector>

using namespace kx;
using test_world::s16;
using test_world::s8;
using test_world::str;

namespace {

// One line per part, depth-first: depth, media type, charset, file name
// (UTF-8, hexadecimal), Content-ID unchanged, decoded bytes (hexadecimal;
// "-" for a multipart). The last line names the defects python3 found.
const char* const k_tree_script = R"PY(
import sys, email, email.policy
with open(sys.argv[1], 'rb') as f:
    msg = email.message_from_binary_file(f, policy=email.policy.default)
defects = []
def raw(part, name):
    for k, v in part.raw_items():
        if k.lower() == name.lower():
            return ' '.join(str(v).replace('\r', '').replace('\n', '').split())
    return ''
def walk(part, depth):
    defects.extend(type(d).__name__ for d in part.defects)
    for k, v in part.items():
        defects.extend(k + ':' + type(d).__name__ for d in getattr(v, 'defects', ()))
    charset = part.get_param('charset') or ''
    name = part.get_filename() or ''
    if part.is_multipart():
        body = '-'
    else:
        body = (part.get_payload(decode=True) or b'').hex()
    print('\t'.join([str(depth), part.get_content_type(), str(charset).lower(), name.encode('utf-8').hex(),
                     raw(part, 'Content-ID'), body]))
    if part.is_multipart():
        for child in part.get_payload():
            walk(child, depth + 1)
walk(msg, 0)
print('defects', ' '.join(defects))
)PY";

// Hexadecimal keeps a tab, a line break or a byte outside ASCII in a file name from upsetting the
// one-line, tab-separated records that the two sides are compared by.
std::string hex_of(const String& s) { return python_pipe::hex(str(s)); }

// Writes one section and then its children, parent first, in the very format that k_tree_script
// prints. The two sides are compared as whole strings, so a change to the fields, their order or
// the separators here needs the same change in the script's print call.
void describe(const CrackedEmailSection& s, int depth, std::string& out)
{
    String name_utf8;
    wide_string_to_multibyte(s.filename_w, name_utf8, CP_UTF8_CODEPAGE, "?", 0);
    // The script's raw() squeezes blanks and removes line breaks in the Content-ID. Trimming both
    // ends here gives the same text as long as the ID has no run of blanks inside.
    String id = s.header_get("Content-ID");
    id.trim_left();
    id.trim_right();
    // Children decide this, not the media type. A section without children prints its decoded
    // bytes, just as the script does when is_multipart() is false.
    const bool multipart = s.children.count > 0;
    // python3 hands a text body that is not Base64 back with LF line ends.
    std::string decoded = str(s.decoded);
    String encoding = s.header_get("Content-Transfer-Encoding");
    encoding.trim_left();
    encoding.trim_right();
    // Only the CR of each pair is erased, and the search goes on from the same index, where the LF
    // now stands: "a\r\nb" is found at 1 and becomes "a\nb". Base64 parts skip this and are
    // compared byte for byte.
    if (!encoding.equals_cstr_i("base64"))
        for (size_t at = decoded.find("\r\n"); at != std::string::npos; at = decoded.find("\r\n", at))
            decoded.erase(at, 1);
    // A part without a Content-Type is text/plain (RFC 2045), as python3 says.
    const std::string type = s.type.length > 0 ? str(s.type) + "/" + str(s.subtype) : "text/plain";
    // The script lowercases its charset, while ours goes out as the section stores it, so a
    // charset kept in capitals would show up as a difference. The "-" of a multipart leaves
    // whatever stands around its parts out of the comparison.
    out += std::to_string(depth) + "\t" + type + "\t" + str(s.charset) + "\t" +
           hex_of(name_utf8) + "\t" + str(id) + "\t" + (multipart ? "-" : python_pipe::hex(decoded)) + "\n";
    for (int i = 0; i < s.children.count; ++i)
        describe(*s.children.at(i), depth + 1, out);
}

// Each line cut at 160 bytes, for failure messages.
std::string shortened(const std::string& text)
{
    // A last line without a break gets one, and an empty line stays as an empty line, so the two
    // shortened trees can still be compared line by line.
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        out += text.substr(start, end - start > 160 ? 160 : end - start) + "\n";
        start = end + 1;
    }
    return out;
}

// Builds the message and checks it against both parsers; the parsed tree
// is left in parsed for the caller's own checks.
void build_and_compare(Email& email, CrackedEmail& parsed)
{
    // A failed ASSERT returns from this function only, and the calling test runs on with whatever
    // parsed holds by then. Callers that index children or leaves therefore assert the count
    // first.
    ASSERT_TRUE(email.mime_build());
    const std::string mime = str(email.mime);

    // CR LF line ends only, and no line past 998 bytes.
    size_t start = 0;
    // start is the index of the current line's first byte. At an LF the length without CR LF is i
    // - 1 - start: for "ab\r\n" the LF is at 3, which gives 2. The i > 0 test comes first so that
    // an LF at the very start is reported and nothing before the string is read.
    for (size_t i = 0; i < mime.size(); ++i) {
        if (mime[i] == '\n') {
            ASSERT_TRUE(i > 0 && mime[i - 1] == '\r') << "a bare LF at " << i;
            EXPECT_LE(i - 1 - start, 998u) << mime.substr(start, 80);
            start = i + 1;
        } else if (mime[i] == '\r') {
            // Tested when the CR is met, with the bound first, so a CR as the last byte of the
            // message fails as well.
            ASSERT_TRUE(i + 1 < mime.size() && mime[i + 1] == '\n') << "a bare CR at " << i;
        }
    }

    // A message without a body has no blank line after its headers, which
    // our parser reports; the tree is compared all the same.
    parsed.crack(email.mime);
    std::string ours;
    describe(parsed, 0, ours);
    // The script prints 'defects' and the joined list as two arguments, so an empty list still
    // leaves one blank before the line break. This line holds that blank too; a single defect
    // named by python3 makes the strings differ.
    ours += "defects \n";
    std::string theirs;
    // The bytes given to python3 are those of email.mime that parsed.crack read above, so a
    // difference lies in the reading and not in the input.
    ASSERT_TRUE(python_pipe::run(k_tree_script, mime, theirs)) << "python3 did not run";
    EXPECT_TRUE(theirs == ours) << "python3:\n" << shortened(theirs) << "ours:\n" << shortened(ours) << "message:\n"
                                << mime.substr(0, 3000);
}

// The leaves of the tree, depth-first.
void leaves(CrackedEmailSection& s, std::vector<CrackedEmailSection*>& out)
{
    // A message that is not a multipart is its own single leaf. The pointers lead into the parsed
    // tree and hold only while that CrackedEmail lives and stays unchanged.
    if (s.children.count == 0)
        out.push_back(&s);
    for (int i = 0; i < s.children.count; ++i)
        leaves(*s.children.at(i), out);
}

// The standard fixes the output of mt19937, so the same size and seed give the same bytes on each
// call. The inline image test relies on this when it makes its expected data a second time instead
// of keeping it. Each byte is the low eight bits of one draw.
std::string random_bytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(rng());
    return s;
}

// Gives 372 bytes: the 256 values in order, then 116 more with bare LF and CR, a line holding only
// a dot, a line beginning with "From " and a long run of dashes that resembles a delimiter. An
// attachment treated as text somewhere on its way would come back changed.
std::string all_byte_values()
{
    std::string s;
    for (int i = 0; i < 256; ++i)
        s += static_cast<char>(i);
    return s + "\r\n\n\r.\r\nFrom \r\n--" + std::string(100, '-');
}

// The compared records leave out these three values, but the script still collects defects from
// each header, so they have to be well formed.
void headers_fill(Email& email)
{
    email.from = s8("Anna Example <anna@example.com>");
    email.to = s8("Bob <bob@example.org>");
    email.subject = s8("Build check");
}

// Written by the system's own calls: the path's bytes are the file's name.
void write_file(const std::string& path, const std::string& data)
{
    // Binary mode keeps the line ends as given. With an item size of 1, fwrite returns the number
    // of bytes, so empty data, as for empty.dat, compares 0 with 0 and passes.
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    EXPECT_EQ(std::fwrite(data.data(), 1, data.size(), f), data.size());
    std::fclose(f);
}

TEST(EmailBuildPython, TextOnly)
{
    Email email;
    headers_fill(email);
    // One text with several hard cases: UTF-8 letters, a "=", which quoted-printable uses as its
    // escape, a blank just before a line break, and 300 letters without a break. The literal is
    // split before the "e" because a hex escape would otherwise take that letter as one more
    // digit.
    email.text = s8("Gr\xC3\xBC\xC3\x9F" "e,\r\n\r\nA line with = and a trailing blank \r\n" + std::string(300, 'w'));
    email.text_charset = s8("UTF-8");
    CrackedEmail parsed;
    build_and_compare(email, parsed);
    // The message is a single part, so its body sits in the root section. describe drops CR from
    // text that is not Base64; this check is the one that holds CR LF and the trailing blank to
    // the exact bytes.
    EXPECT_EQ(str(parsed.decoded), str(email.text));
}

TEST(EmailBuildPython, HtmlAndTextInEveryTransferEncoding)
{
    for (uint32_t encoding : {1u, 2u, 3u, 4u}) {
        Email email;
        headers_fill(email);
        email.text = s8("plain text\r\nline two");
        // The run of 2000 letters is longer than the 998 bytes that build_and_compare allows for a
        // line, yet the decoded HTML must equal the source. Whatever encoding is asked for, the
        // build has to divide the line in a way that decoding undoes.
        email.html = s8("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></head>"
                        "<body><p>caf\xC3\xA9 " + std::string(2000, 'h') + "</p></body></html>");
        email.text_encoding = encoding;
        email.html_encoding = encoding == 1 ? 4 : encoding; // a 7bit label on UTF-8 HTML is no check of ours
        CrackedEmail parsed;
        build_and_compare(email, parsed);
        // The children are read by index below: the plain text comes first and the HTML second.
        ASSERT_EQ(parsed.children.count, 2) << encoding;
        EXPECT_EQ(str(parsed.children.at(0)->decoded), "plain text\r\nline two");
        EXPECT_EQ(str(parsed.children.at(1)->decoded), str(email.html));
    }
}

TEST(EmailBuildPython, InlineImagesTheUserInserted)
{
    const std::string folder = test_world::temp_folder("ostrel-build-");
    const std::string inserted = folder + "/sky photo.png";
    const std::string quoted = folder + "/quoted.png";
    const std::string second_folder = folder + "/b";
    // A second folder lets two different images have the same file name, "sky photo.png". A build
    // that told images apart by bare name would mix them up.
    ASSERT_EQ(mkdir(second_folder.c_str(), 0700), 0);
    const std::string same_name = second_folder + "/sky photo.png";
    // Sizes and seeds differ for each file, so a swapped, shortened or repeated image cannot pass
    // for the right one.
    write_file(inserted, random_bytes(5000, 1));
    write_file(quoted, random_bytes(100, 2));
    write_file(same_name, random_bytes(700, 3));

    // The HTML refers to three local files; the user inserted two of them.
    // The third came in quoted mail and must not be attached.
    String document = s8("<html><body><p>Look:</p><img src=\"file://" + folder + "/sky%20photo.png\">"
                         "<img src=\"file://" + second_folder + "/sky%20photo.png\">"
                         "<img src=\"file://" + quoted + "\"><img src=\"cid:mem.gif\"></body></html>");
    String list;
    // The document is rewritten in place and list is filled here, so this must run before either
    // is copied into the email. The HTML writes the blank as %20 while the list of inserted files
    // has a plain blank, so a match needs the address decoded. The result of 2 leaves out
    // quoted.png.
    ASSERT_EQ(html_local_images_to_cid(document, s8(inserted + "\r\n" + same_name), list), 2);

    Email email;
    headers_fill(email);
    email.text = s8("Look.");
    email.html = document;
    email.embedded_files = list;
    email.embedded_names_safe = true;
    // The HTML already refers to this image as cid:mem.gif, so the ID given here has to come out
    // unchanged; the last Content-ID check below expects <mem.gif>.
    EmbeddedImage& memory = email.embedded_image_add(s8("mem.gif"));
    memory.data = new String(s8("GIF89a" + random_bytes(40, 4)));
    CrackedEmail parsed;
    build_and_compare(email, parsed);

    // related(alternative(text, html), image, image, image)
    ASSERT_EQ(parsed.children.count, 4);
    EXPECT_EQ(str(parsed.subtype), "related");
    EXPECT_EQ(str(parsed.children.at(0)->subtype), "alternative");
    const std::string html = str(document);
    // Made again from the sizes and seeds used for the files above, in the order in which the
    // images stand in the document.
    const std::string expected[] = {random_bytes(5000, 1), random_bytes(700, 3)};
    for (int i = 0; i < 2; ++i) {
        const CrackedEmailSection& image = *parsed.children.at(1 + i);
        EXPECT_EQ(str(image.decoded), expected[i]);
        const std::string id = str(image.header_get("Content-ID"));
        // The header has the ID in angle brackets and a cid: address has none. Taking size - 2
        // characters from index 1 removes both: "<x@y>" gives "x@y". Finding the result in the
        // rewritten HTML shows that the link leads to this part.
        EXPECT_NE(html.find("cid:" + id.substr(1, id.size() - 2)), std::string::npos) << id;
    }
    // Both files are called "sky photo.png", so an ID made from the name alone would be the same
    // twice and both links would show one picture.
    EXPECT_NE(str(parsed.children.at(1)->header_get("Content-ID")),
              str(parsed.children.at(2)->header_get("Content-ID")));
    EXPECT_EQ(str(parsed.children.at(3)->header_get("Content-ID")), "<mem.gif>");
    EXPECT_NE(html.find("file://" + quoted), std::string::npos); // left as it was, not attached
}

TEST(EmailBuildPython, FileAndConstructedAttachmentsWithUtf16Names)
{
    const std::string folder = test_world::temp_folder("ostrel-build-");
    // 300007 is 3 x 100002 + 1, so the length is not a multiple of three and Base64 would have to
    // pad its last group.
    const std::string big = random_bytes(300 * 1000 + 7, 5);
    write_file(folder + "/report.pdf", big);
    write_file(folder + "/empty.dat", "");
    // A Latin name, a Japanese one, and one with a character that takes two UTF-16 units. The
    // apostrophe and the percent sign in the last have a meaning of their own in RFC 2231
    // parameters, so they must be escaped to survive.
    const std::u16string wide_names[] = {u"Zpr\u00E1vy 2024.txt", u"\u65E5\u672C\u8A9E.bin",
                                         u"emoji \U0001F600 it's 100%.dat"};
    std::vector<std::string> wide_data;
    String wide_list;
    for (int i = 0; i < 3; ++i) {
        String name_utf8;
        wide_string_to_multibyte(s16(wide_names[i]), name_utf8, CP_UTF8_CODEPAGE, nullptr, 0);
        // The lengths 1000, 1001 and 1002 leave 1, 2 and 0 bytes over when divided by three, which
        // covers each way a Base64 text can end.
        wide_data.push_back(random_bytes(1000 + static_cast<size_t>(i), 10 + static_cast<unsigned>(i)));
        write_file(folder + "/" + str(name_utf8), wide_data.back());
        // append_bytes counts bytes: CR and LF in UTF-16 are two units, so 4. The break goes
        // between names only, with none after the last.
        if (i > 0)
            wide_list.append_bytes(u"\r\n", 4);
        wide_list.append(s16(wide_names[i]));
    }

    Email email;
    headers_fill(email);
    email.text = s8("See the attachments.");
    email.html = s8("<p>See the attachments.</p>");
    email.attachment_folder = s8(folder);
    // This list is separated by semicolons and the wide one by CR LF. Both are set on the same
    // email, and the leaf count below expects the files of both.
    email.attachment_files = s8("report.pdf;empty.dat");
    String folder_w;
    multibyte_to_wide(folder.data(), static_cast<int>(folder.size()), folder_w, CP_UTF8_CODEPAGE);
    email.attachment_folder_w = folder_w;
    email.attachment_files_w = wide_list;
    // The transcript is printed if the number of leaves is wrong, which helps to find the
    // attachment that was left out.
    email.transcript_on = true;
    const std::string all = all_byte_values();
    ConstructedAttachment a;
    // The bar at the front does not belong to the name: the expected name below is the rest,
    // quotation marks included. No charset is set on this attachment, yet its part must say utf-8
    // at the end of the test.
    a.name = s8("|\xD0\x97\xD0\xB0\xD0\xBC\xD0\xB5\xD1\x82\xD0\xBA\xD0\xB8 \"1\".txt");
    a.data = s8("\xEF\xBB\xBF\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\r\n");
    a.mime_type = s8("text/plain");
    email.constructed_attachments.add(a);
    ConstructedAttachment b;
    b.name = s8("bytes.bin");
    b.data = s8(all);
    b.content_id = s8("<bytes@example.com>");
    email.constructed_attachments.add(b);

    CrackedEmail parsed;
    build_and_compare(email, parsed);
    std::vector<CrackedEmailSection*> parts;
    leaves(parsed, parts);
    // Two bodies, two files from the narrow list, three from the wide list and two constructed
    // attachments make nine leaves.
    ASSERT_EQ(parts.size(), 2u + 2u + 3u + 2u) << str(email.transcript);
    struct Expect {
        std::string name_utf8;
        std::string data;
    };
    // The order matters, because parts are matched by index: narrow list, wide list, then
    // constructed attachments.
    std::vector<Expect> expect = {{"report.pdf", big}, {"empty.dat", ""}};
    for (int i = 0; i < 3; ++i) {
        String n;
        wide_string_to_multibyte(s16(wide_names[i]), n, CP_UTF8_CODEPAGE, nullptr, 0);
        expect.push_back({str(n), wide_data[static_cast<size_t>(i)]});
    }
    expect.push_back({"\xD0\x97\xD0\xB0\xD0\xBC\xD0\xB5\xD1\x82\xD0\xBA\xD0\xB8 \"1\".txt", str(a.data)});
    expect.push_back({"bytes.bin", all});
    for (size_t i = 0; i < expect.size(); ++i) {
        // The first two leaves are the text and the HTML body, so attachment i is leaf 2 + i.
        const CrackedEmailSection& part = *parts[2 + i];
        String name;
        wide_string_to_multibyte(part.filename_w, name, CP_UTF8_CODEPAGE, nullptr, 0);
        EXPECT_EQ(str(name), expect[i].name_utf8) << i;
        EXPECT_EQ(str(part.decoded), expect[i].data) << expect[i].name_utf8;
    }
    // Leaf 7 is the first constructed attachment: two bodies and five files come before it.
    EXPECT_EQ(str(parts[7]->charset), "utf-8");
}

// The zipped attachment taken out of the parsed message, then tested and
// extracted by unzip; the extracted files equal what was attached.
void check_zip(const String& zip_bytes, const std::string& password,
               const std::vector<std::pair<std::string, std::string>>& files)
{
    const std::string folder = test_world::temp_folder("ostrel-unzip-");
    const std::string zip = folder + "/Attachments.zip";
    write_file(zip, str(zip_bytes));
    // The password stands in single quotes for the shell, and further down in a Python literal, so
    // a blank in it is fine but a single quote or a backslash must not be used.
    const std::string pass = password.empty() ? "" : " -P '" + password + "'";
    // The command's text is all that comes back, so the exit code is echoed into it as rc=N and
    // looked for there. The UTF-8 locale lets unzip handle names outside ASCII.
    const std::string test = test_support::command_output("LC_ALL=C.UTF-8 unzip -t" + pass + " '" + zip + "' 2>&1; echo rc=$?");
    EXPECT_NE(test.find("No errors detected"), std::string::npos) << test;
    EXPECT_NE(test.find("rc=0"), std::string::npos) << test;
    for (const auto& [name, data] : files) {
        // Error output is not merged here, since stdout has to be exactly the file's bytes. unzip
        // reads the name as a pattern, so names given to this function should have no *, ? or [.
        const std::string out =
            test_support::command_output("LC_ALL=C.UTF-8 unzip -p" + pass + " '" + zip + "' '" + name + "'");
        EXPECT_EQ(python_pipe::hex(out), python_pipe::hex(data)) << name << "\n" << test;
    }
    // python3's zipfile: the same names (UTF-8) and contents.
    std::string listing;
    // An empty password makes the expression b'' or None, which is None, so the plain archive is
    // read without a password.
    ASSERT_TRUE(python_pipe::run("import sys, zipfile\n"
                                 "z = zipfile.ZipFile(sys.argv[1])\n"
                                 "for i in z.infolist():\n"
                                 "    print(i.filename.encode('utf-8').hex(), z.read(i, pwd=b'" +
                                     password + "' or None).hex())\n",
                                 str(zip_bytes), listing));
    // infolist() follows the archive's directory, so this comparison fixes the order of the
    // entries as well as their names and contents.
    std::string expected;
    for (const auto& [name, data] : files)
        expected += python_pipe::hex(name) + " " + python_pipe::hex(data) + "\n";
    EXPECT_EQ(listing, expected);
    // Only an encrypted archive can refuse a wrong password; unzip would test a plain one
    // successfully whatever -P says.
    if (!password.empty()) {
        const std::string wrong = test_support::command_output("LC_ALL=C.UTF-8 unzip -t -P wrong '" + zip + "' 2>&1; echo rc=$?");
        EXPECT_EQ(wrong.find("rc=0"), std::string::npos) << wrong;
    }
}

TEST(EmailBuildPython, ZippedAttachmentsReadByInfoZip)
{
    // The first round makes a plain archive and the second an encrypted one. The blank in the
    // password also tries the quoting in check_zip.
    for (const char* password : {"", "s3cret pass"}) {
        const std::string folder = test_world::temp_folder("ostrel-build-");
        const std::string report = random_bytes(200 * 1000, 6);
        write_file(folder + "/report.pdf", report);
        Email email;
        headers_fill(email);
        email.text = s8("Zipped.");
        email.attachment_folder = s8(folder);
        email.attachment_files = s8("report.pdf");
        ConstructedAttachment a;
        a.name = s8("notes.txt");
        a.data = s8("Notes\r\n");
        // With this charset the zipped file starts with a byte-order mark that the data does not
        // have: the 7 bytes of "Notes\r\n" are expected as 10.
        a.charset = s8("UTF-8");
        email.constructed_attachments.add(a);
        // A text that has its byte-order mark already gets no second one.
        ConstructedAttachment marked;
        marked.name = s8("|\xC3\xBC" "ber.txt");
        marked.data = s8("\xEF\xBB\xBF\xC3\xBC\r\n");
        marked.charset = s8("utf-8");
        email.constructed_attachments.add(marked);
        email.zip_name = s8("Attachments.zip");
        email.zip_password = s8(password);
        CrackedEmail parsed;
        build_and_compare(email, parsed);
        // The text body and one zip. A larger count would mean that the files were also attached
        // singly.
        ASSERT_EQ(parsed.children.count, 2);
        const CrackedEmailSection& zip = *parsed.children.at(1);
        EXPECT_EQ(str(zip.name), "Attachments.zip");
        check_zip(zip.decoded, password,
                  {{"report.pdf", report},
                   {"notes.txt", "\xEF\xBB\xBFNotes\r\n"},
                   {"\xC3\xBC" "ber.txt", "\xEF\xBB\xBF\xC3\xBC\r\n"}});
    }
}

TEST(EmailBuildPython, EveryShapeOfTheBodyTree)
{
    // Attachments, no text or HTML; HTML alone; forced entities; only an
    // image in memory with HTML.
    struct Shape {
        // The first four say what the message contains; the last two ask for a multipart level
        // that the contents alone might not call for.
        bool text, html, attachment, image, force_alternative, force_related;
    };
    const Shape shapes[] = {
        {false, false, true, false, false, false}, {false, true, false, false, false, false},
        {false, true, false, false, true, false},  {true, false, false, false, true, false},
        {false, true, false, true, false, false},  {true, true, true, true, false, false},
        {false, true, true, false, false, true},   {false, false, false, false, false, false},
    };
    // No tree is written down for the shapes. What is checked is that both parsers read the same
    // tree and that the line rules hold, so a new shape needs only another row.
    for (const Shape& shape : shapes) {
        Email email;
        headers_fill(email);
        if (shape.text)
            email.text = s8("text");
        // The HTML refers to cid:i.png in every shape that has HTML, even where no such image is
        // added, so a link that leads nowhere must not disturb the build.
        if (shape.html)
            email.html = s8("<p>html <img src=\"cid:i.png\"></p>");
        if (shape.attachment) {
            ConstructedAttachment a;
            a.name = s8("a.dat");
            a.data = s8(random_bytes(100, 7));
            email.constructed_attachments.add(a);
        }
        if (shape.image)
            email.embedded_image_add(s8("i.png")).data = new String(s8(random_bytes(64, 8)));
        email.force_alternative = shape.force_alternative;
        email.force_related = shape.force_related;
        CrackedEmail parsed;
        build_and_compare(email, parsed);
    }
}

} // namespace
