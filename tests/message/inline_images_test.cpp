// Inline images: the image table, the HTML's cid: references pointed at
// private files, the parts taken out of the tree, and which image parts
// count as inline.

#include "message/kx_inline_images.h"

#include "core/text/kx_transfer.h"
#include "files/io/kx_delete_at_exit.h"
#include "files/io/kx_temp_file.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_narrow_path.h"
#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

using namespace kx;

using test_world::s8;
using test_world::str;

namespace {

// base64_encode() works on a String in place, so the bytes are put into one first and the encoded
// text is read back out of it.
std::string base64_of(const std::string& bytes)
{
    String s = s8(bytes);
    base64_encode(s, true);
    return str(s);
}

// The headers must come without a final line break, because the line end and the blank line are
// both added here. An empty body leaves the text right after the blank line, which is how the
// callers open a multipart before writing its first delimiter.
std::string part(const std::string& headers, const std::string& body)
{
    return headers + "\r\n\r\n" + body;
}

// An HTML message whose images are referred to every way mail does it.
std::string related_message()
{
    // The seven references stand in the order in which references() returns them, and the rows of
    // the first test address them by that position, 0 for logo@x up to 6 for plain.gif. A
    // reference added or moved here shifts those indexes.
    const std::string html =
        "<html><body>"
        "<img src=\"cid:logo@x\" alt=\"Logo\">"            // by Content-ID
        "<IMG SRC=\"CID:photo%40x\">"                       // prefix in capitals, id percent-encoded
        "<table background=\"cid:bg@x\"><tr>"              // a table's background
        "<td background=\"cid:dup@x\">a</td></tr></table>" // the second logo.png
        "<img src=\"cid:Logo@x\">"                          // the id in other case: no match
        "<img src=\"cid:att@x\">"                           // an attachment: never taken
        "<img src=\"plain.gif\">"                           // by file name only
        "</body></html>";
    // The tree is a multipart/mixed holding a multipart/related (the HTML and four images), then
    // att.png and plain.gif. The CR LF written before each delimiter belongs to the delimiter and
    // not to the body above it, so an image holds exactly the bytes given, such as LOGO-TWO
    // without a line break.
    return "From: a@example.com\r\n"
           "Subject: pictures\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"outer\"\r\n\r\n"
           "--outer\r\n" +
           part("Content-Type: multipart/related; boundary=\"rel\"", "") + "\r\n--rel\r\n" +
           part("Content-Type: text/html; charset=us-ascii", html) + "\r\n--rel\r\n" +
           part("Content-Type: image/png; name=\"logo.png\"\r\nContent-Transfer-Encoding: base64\r\n"
                "Content-ID: <logo@x>",
                base64_of("LOGO-ONE")) +
           "\r\n--rel\r\n" +
           part("Content-Type: image/jpeg\r\nContent-Transfer-Encoding: base64\r\nContent-ID: <photo@x>",
                base64_of("PHOTO")) +
           "\r\n--rel\r\n" + part("Content-Type: image/gif; name=\"bg.gif\"\r\nContent-ID: <bg@x>", "BACKGROUND") +
           "\r\n--rel\r\n" +
           part("Content-Type: image/png; name=\"logo.png\"\r\nContent-ID: <dup@x>", "LOGO-TWO") +
           "\r\n--rel--\r\n"
           "\r\n--outer\r\n" +
           part("Content-Type: image/png; name=\"att.png\"\r\nContent-Disposition: attachment; "
                "filename=\"att.png\"\r\nContent-ID: <att@x>",
                "ATTACHED") +
           "\r\n--outer\r\n" + part("Content-Type: image/gif; name=\"plain.gif\"", "PLAIN") + "\r\n--outer--\r\n";
}

// The src/background values of the HTML, in order.
std::vector<std::string> references(const std::string& html)
{
    // A small scan that is enough for the HTML of these tests: attribute names are matched only in
    // the three spellings listed, the values must be in double quotes, and a tag gives at most one
    // value for each spelling.
    std::vector<std::string> out;
    size_t i = 0;
    while ((i = html.find('<', i)) != std::string::npos) {
        // For a last tag that is never closed, end is npos: substr() then takes the rest of the
        // text, and the next find(), starting at npos, ends the loop.
        const size_t end = html.find('>', i);
        const std::string tag = html.substr(i, end - i);
        for (const char* attribute : {"src=\"", "SRC=\"", "background=\""}) {
            const size_t at = tag.find(attribute);
            if (at != std::string::npos) {
                // The value runs from behind the opening quote to the next quote. In <img
                // src="plain.gif"> the attribute is found at 5 and is 5 long, so the value starts
                // at 10 and the quote at 19 makes it 9 characters.
                const size_t start = at + std::string(attribute).size();
                out.push_back(tag.substr(start, tag.find('"', start) - start));
            }
        }
        i = end;
    }
    return out;
}

// The path of a file:// URL: percent escapes decoded.
std::string path_of_url(const std::string& url)
{
    std::string path;
    const std::string rest = url.substr(7);
    for (size_t i = 0; i < rest.size(); ++i) {
        // An escape needs two more characters after the percent sign; a '%' nearer the end is
        // copied as it stands.
        if (rest[i] == '%' && i + 2 < rest.size()) {
            // For %23 the digits "23" are read as hexadecimal, giving 35, the character '#'.
            // Stepping over the two digits here and the loop's own increment together pass the
            // whole escape.
            path += static_cast<char>(std::stoi(rest.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            path += rest[i];
        }
    }
    return path;
}

// A failed read gives a text that equals none of the expected contents, so the comparison in the
// test fails and shows the reason instead of an empty string.
std::string file_text(const std::string& path)
{
    String content;
    if (file_read_string(path.c_str(), content, 0) != 0)
        return "(unreadable)";
    return str(content);
}

// The table holds pointers to sections, so at(i) is dereferenced twice. A part without a name
// gives an empty string and still takes its place in the list.
std::vector<std::string> attachment_names(const CrackedEmail& email)
{
    std::vector<std::string> names;
    for (int i = 0; i < email.attachments.count; ++i)
        names.push_back(str((*email.attachments.at(i))->name));
    return names;
}

TEST(InlineImages, CidReferencesPointAtPrivateFilesAndThePartsLeaveTheTree)
{
    CrackedEmail email;
    email.crack(s8(related_message()));
    ASSERT_NE(email.html_part, nullptr);
    // The table follows the order of the message across both multiparts. The JPEG has no name,
    // hence the empty second entry, and the HTML body is not listed.
    ASSERT_EQ(attachment_names(email),
              (std::vector<std::string>{"logo.png", "", "bg.gif", "logo.png", "att.png", "plain.gif"}));

    // This one call rewrites the HTML, writes the files and takes parts out of the tree. The
    // checks below all look at the state it leaves.
    email.images_collect();

    EXPECT_TRUE(email.html_part->modified);
    const std::vector<std::string> refs = references(str(email.html_part->decoded));
    // The rows index refs up to 6, so a different count has to stop the test here.
    ASSERT_EQ(refs.size(), 7u);
    struct Row {
        int index;
        const char* content; // the file's bytes; null: the reference stays as it was
        const char* note;
    } rows[] = {
        {0, "LOGO-ONE", "img by Content-ID"},
        {1, "PHOTO", "CID: prefix in capitals, %40 decoded"},
        {2, "BACKGROUND", "table background"},
        {3, "LOGO-TWO", "a second logo.png gets a file of its own"},
        {4, nullptr, "an id differing in case does not match"},
        {5, nullptr, "an attachment is never taken"},
        {6, nullptr, "a file-name reference stays"},
    };
    // Indexed by the same position as refs. The empty entries belong to rows with a content, which
    // are checked through their file and never read this array.
    const std::string original[] = {"", "", "", "", "cid:Logo@x", "cid:att@x", "plain.gif"};
    std::vector<std::string> paths;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        const std::string& ref = refs[static_cast<size_t>(row.index)];
        if (!row.content) {
            EXPECT_EQ(ref, original[row.index]);
            continue;
        }
        // rfind() with position 0 can match only at the very start, so this is a test for the
        // prefix. It must stop the test on failure, since path_of_url() cuts the prefix off
        // without looking at it.
        ASSERT_EQ(ref.rfind("file:///", 0), 0u) << ref;
        const std::string path = path_of_url(ref);
        EXPECT_EQ(file_text(path), row.content);
        paths.push_back(path);
    }
    // Only the first four rows add a path, in row order, so 0 and 3 are the two images that are
    // both named logo.png.
    EXPECT_NE(paths[0], paths[3]);

    // In the user's own temporary folder, which no one else may enter, and
    // readable by the user only.
    const std::string folder = str(temp_folder());
    for (const std::string& path : paths) {
        EXPECT_EQ(path.rfind(folder, 0), 0u) << path;
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
        // The mask 0077 covers all rights of group and others: mode 0600 gives 0, while 0644 would
        // give 044.
        EXPECT_EQ(st.st_mode & 0077, 0u) << path;
    }
    struct stat folder_st {};
    ASSERT_EQ(stat(folder.c_str(), &folder_st), 0);
    EXPECT_EQ(folder_st.st_mode & 0077, 0u);

    // The referenced images left the tree; the attachment and the image
    // named only by file name stay.
    EXPECT_EQ(attachment_names(email), (std::vector<std::string>{"att.png", "plain.gif"}));
    EXPECT_EQ(email.children.at(0)->children.count, 1); // only the HTML under multipart/related

    // Every file written goes when the program ends (or when asked).
    EXPECT_GE(files_delete_at_exit_now(), 5); // the four referenced and plain.gif
    for (const std::string& path : paths) {
        struct stat st {};
        EXPECT_NE(stat(path.c_str(), &st), 0) << path;
    }
}

TEST(InlineImages, NamesFromTheMessageStayInsideTheFolder)
{
    // A file name that climbs out of the folder, a '#' that would end a URL's
    // path, and the same name twice.
    const std::string message =
        "Content-Type: multipart/related; boundary=\"b\"\r\n\r\n"
        "--b\r\n" +
        part("Content-Type: text/html",
             "<body><img src=\"cid:a\"><img src=\"cid:b\"><img src=\"cid:c\"></body>") +
        "\r\n--b\r\n" + part("Content-Type: image/png; name=\"../../evil.png\"\r\nContent-ID: <a>", "ONE") +
        "\r\n--b\r\n" + part("Content-Type: image/png; name=\"x #1.png\"\r\nContent-ID: <b>", "TWO") +
        "\r\n--b\r\n" + part("Content-Type: image/png; name=\"x #1.png\"\r\nContent-ID: <c>", "THREE") +
        "\r\n--b--\r\n";
    CrackedEmail email;
    email.crack(s8(message));
    email.images_collect();
    const std::vector<std::string> refs = references(str(email.html_part->decoded));
    // The three ids are referenced in the order of their parts, so refs and contents run in step.
    ASSERT_EQ(refs.size(), 3u);
    const std::string folder = str(temp_folder());
    const char* contents[] = {"ONE", "TWO", "THREE"};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(refs[i]);
        // A '#' from the name must be escaped in the URL, where a bare one would start the
        // fragment.
        EXPECT_EQ(refs[i].find('#'), std::string::npos);
        const std::string path = path_of_url(refs[i]);
        EXPECT_EQ(path.rfind(folder, 0), 0u);
        // The search starts right behind the folder's own text, so that text has to end with the
        // separator. Any later slash would mean a folder below it, as "../" in the name could
        // bring about.
        EXPECT_EQ(path.find('/', folder.size()), std::string::npos);
        // TWO and THREE come from parts with the same name, so a shared file would fail one of
        // these comparisons.
        EXPECT_EQ(file_text(path), contents[i]);
    }
    EXPECT_EQ(email.attachments.count, 0);
    (void)files_delete_at_exit_now();
}

TEST(InlineImages, WithoutHtmlNothingIsWritten)
{
    CrackedEmail email;
    email.crack(s8("Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n" +
                   part("Content-Type: text/plain", "hi") + "\r\n--b\r\n" +
                   part("Content-Type: image/png; name=\"a.png\"\r\nContent-ID: <a>", "A") + "\r\n--b--\r\n"));
    email.images_collect();
    // An exact zero is possible because the tests above empty the list of files at their end; a
    // file left registered by them would be counted here.
    EXPECT_EQ(files_delete_at_exit_now(), 0);
    // The image has a Content-ID, but with no HTML to refer to it the part stays in the tree.
    EXPECT_EQ(email.attachments.count, 1);
}

TEST(InlineImages, WhichImagePartsAreInline)
{
    // An image beside HTML in multipart/related, the same directly in
    // multipart/mixed, and the dispositions.
    const std::string message =
        "Content-Type: multipart/mixed; boundary=\"m\"\r\n\r\n"
        "--m\r\n" +
        part("Content-Type: multipart/related; boundary=\"r\"", "") + "\r\n--r\r\n" +
        part("Content-Type: text/html", "<p>x</p>") + "\r\n--r\r\n" +
        part("Content-Type: image/png; name=\"related.png\"", "R") + "\r\n--r--\r\n" + "\r\n--m\r\n" +
        part("Content-Type: image/png; name=\"mixed.png\"", "M") + "\r\n--m\r\n" +
        part("Content-Type: image/png; name=\"inline.png\"\r\nContent-Disposition: inline", "I") + "\r\n--m\r\n" +
        part("Content-Type: image/png; name=\"attached.png\"\r\nContent-Disposition: attachment", "A") +
        "\r\n--m\r\n" + part("Content-Type: application/pdf; name=\"doc.pdf\"\r\nContent-Disposition: inline", "P") +
        "\r\n--m--\r\n";
    CrackedEmail email;
    email.crack(s8(message));
    // The rows follow the order of the message. Without a disposition, the place decides:
    // related.png counts inside multipart/related and mixed.png does not in multipart/mixed. An
    // explicit "inline" makes inline.png count even there, but does nothing for the PDF, which is
    // not an image.
    struct Row {
        const char* name;
        bool is_inline;
    } rows[] = {
        {"related.png", true}, {"mixed.png", false}, {"inline.png", true}, {"attached.png", false}, {"doc.pdf", false},
    };
    // The loop reads five entries and pairs them with the rows by position, so the count must be
    // right before it starts.
    ASSERT_EQ(email.attachments.count, 5);
    for (int i = 0; i < 5; ++i) {
        const CrackedEmailSection* s = *email.attachments.at(i);
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(str(s->name), rows[i].name);
        EXPECT_EQ(email.is_inline_image(s), rows[i].is_inline);
    }
    // A null section is allowed and is not inline. Neither is the HTML body, although it too sits
    // inside the multipart/related.
    EXPECT_FALSE(email.is_inline_image(nullptr));
    EXPECT_FALSE(email.is_inline_image(email.html_part));

    // The two removed are related.png and inline.png, the same ones the rows mark as inline. A
    // second run finds none left and returns 0.
    EXPECT_EQ(email.inline_images_remove(), 2);
    EXPECT_EQ(attachment_names(email), (std::vector<std::string>{"mixed.png", "attached.png", "doc.pdf"}));
    EXPECT_EQ(email.inline_images_remove(), 0);
    EXPECT_NE(email.html_part, nullptr);
}

TEST(InlineImages, AnImageInsideAnotherImageIsRemovedWithIt)
{
    // An image part carrying a boundary is split like a multipart: its
    // inline child goes with it, and is not touched again after.
    const std::string message =
        "Content-Type: multipart/related; boundary=\"r\"\r\n\r\n"
        "--r\r\n" +
        part("Content-Type: text/html", "<p>x</p>") + "\r\n--r\r\n" +
        part("Content-Type: image/png; name=\"outer.png\"; boundary=\"in\"\r\nContent-Disposition: inline",
             "pre") +
        "\r\n--in\r\n" + part("Content-Type: image/png; name=\"inner.png\"\r\nContent-Disposition: inline", "I") +
        "\r\n--in--\r\n\r\n--r--\r\n";
    CrackedEmail email;
    email.crack(s8(message));
    // The outer image is listed as an attachment of its own although it also holds a part.
    ASSERT_EQ(email.attachments.count, 2);
    // The result counts the outer image alone; the inner one leaves the table with it, without
    // being counted.
    EXPECT_EQ(email.inline_images_remove(), 1);
    EXPECT_EQ(email.attachments.count, 0);
}

} // namespace
