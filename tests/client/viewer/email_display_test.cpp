// The display steps of the message view without a window: the edge cases of
// an empty message, a bare HTML body, the charsets of the Text view, the tab
// kept or chosen, the trust levels' strip and download flags (remote
// pictures out of the document unless they may load), inline images
// written as private files with their references rewritten, and the
// attachment rows.

#include "client/viewer/email_display.h"

#include "message/kx_cracked_email.h"
#include "tests/support/string_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

using namespace ostrel;
using test_world::s8;

namespace {

// Keeps the cracked message beside the display computed from it, so both are still there after
// show() returns.
struct Shown {
    EmailDisplay d;
    kx::CrackedEmail message;
};

// Without hooks the base class answers, which gives the defaults. Without images a local holder is
// used that ends with this call, so a test that looks at the written files has to pass its own.
void show(const std::string& raw, Shown& out, EmailViewerHooks* hooks = nullptr, InlineImageFiles* images = nullptr)
{
    EmailViewerHooks base;
    InlineImageFiles own;
    email_display_compute(s8(raw), hooks ? *hooks : base, false, images ? *images : own, out.message, out.d);
}

// Ends after a header line and without the blank line, so a test can add more headers and then has
// to end the header block itself.
const char* const k_head = "From: Alice <alice@example.test>\r\nTo: bob@example.net\r\nSubject: s\r\n";

TEST(EmailDisplay, BlankMessagesShowNothing)
{
    // White space alone counts as blank, not just zero length. None of these has a header or a
    // body, so the sender is empty too and no security line is shown.
    for (const char* raw : {"", "   ", " \r\n\t\r\n  \n"}) {
        Shown s;
        show(raw, s);
        EXPECT_TRUE(s.d.blank);
        EXPECT_FALSE(s.d.has_html);
        EXPECT_TRUE(s.d.html.empty());
        EXPECT_TRUE(s.d.text_html.empty());
        EXPECT_TRUE(s.d.attachments.empty());
        EXPECT_FALSE(s.d.security.shown);
        EXPECT_TRUE(s.d.headers.from.empty());
    }
}

TEST(EmailDisplay, BareHtmlBodyIsWrapped)
{
    Shown s;
    show(std::string(k_head) + "Content-Type: text/html; charset=utf-8\r\n\r\n<p>Hello <b>Bob</b></p>", s);
    ASSERT_TRUE(s.d.has_html);
    const std::string& h = s.d.html;
    // rfind with position 0 can match only at the start, so this checks a prefix without searching
    // the rest of the document.
    EXPECT_EQ(h.rfind("<html>", 0), 0u) << h;
    const size_t head = h.find("<head>");
    const size_t meta = h.find("<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">");
    const size_t body = h.find("<body>\r\n<p>Hello <b>Bob</b></p>");
    ASSERT_NE(head, std::string::npos) << h;
    ASSERT_NE(meta, std::string::npos) << h;
    ASSERT_NE(body, std::string::npos) << h;
    // The meta tag has to stand inside the head and before the body, so the positions are compared
    // as well as the presence.
    EXPECT_LT(head, meta);
    EXPECT_LT(meta, body);
    // The closing text is 18 characters long: two line ends of 2 and two tags of 7.
    EXPECT_EQ(h.substr(h.size() - 18), "\r\n</body>\r\n</html>") << h;
    // The Text view has the HTML's text.
    EXPECT_NE(s.d.text_html.find("Hello"), std::string::npos);
    // The raw HTML stays as the message had it, without the wrapper that was added for the
    // display.
    EXPECT_EQ(s.d.raw_html, u"<p>Hello <b>Bob</b></p>");
}

// The code point a Text view document shows for a character reference or
// the bytes as they are.
bool shows(const std::string& doc, char32_t c)
{
    // Builds the spellings a reference can have. For 0x201C they are &#8220; and &#x201c; and
    // &#x201C;, and one of them in the document is enough.
    const std::string dec = "&#" + std::to_string(static_cast<unsigned>(c)) + ";";
    std::ostringstream hex;
    hex << "&#x" << std::hex << static_cast<unsigned>(c) << ";";
    std::string hex_lower = hex.str();
    std::string hex_upper = hex_lower;
    // Starts at 3 to step over "&#x", so that only the digits are put in upper case and the x
    // keeps its form.
    for (size_t i = 3; i < hex_upper.size(); i++)
        hex_upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(hex_upper[i])));
    return doc.find(dec) != std::string::npos || doc.find(hex_lower) != std::string::npos ||
           doc.find(hex_upper) != std::string::npos;
}

TEST(EmailDisplay, TextCharsets)
{
    // Each row names a character that must appear and one that would betray a wrong reading. Byte
    // 0x93 is a left quotation mark (0x201C) in windows-1252 but a control character in Latin-1.
    // The bytes D0 9F are 0x41F in UTF-8. In the last row 0xFFFD would mean that the unknown
    // charset was decoded with replacement characters. The space after \x80 also ends the escape,
    // which would otherwise take in the 5.
    static const struct {
        const char* charset;
        std::string body;
        char32_t expected;
        char32_t absent;
        const char* why;
    } rows[] = {
        {"us-ascii", "Say \x93hi\x94", 0x201C, 0x93, "us-ascii read as windows-1252"},
        {"US-ASCII", "\x80 5", 0x20AC, 0x80, "any case"},
        {"utf-8", "\xEF\xBB\xBF\xD0\x9F\xD1\x80\xD0\xB8", 0x41F, 0xFEFF, "the byte-order mark goes"},
        {"nonsense-charset", "caf\xE9 \x80", 0x20AC, 0xFFFD, "an unknown charset reads as 1252"},
    };
    for (const auto& row : rows) {
        Shown s;
        show(std::string(k_head) + "Content-Type: text/plain; charset=" + row.charset + "\r\n\r\n" + row.body, s);
        EXPECT_TRUE(shows(s.d.text_html, row.expected)) << row.why << "\n" << s.d.text_html;
        EXPECT_FALSE(shows(s.d.text_html, row.absent)) << row.why;
        // The byte-order mark is looked for as raw bytes too, since shows() finds only character
        // references.
        EXPECT_EQ(s.d.text_html.find("\xEF\xBB\xBF"), std::string::npos) << row.why;
        EXPECT_FALSE(s.d.has_html);
        EXPECT_TRUE(s.d.has_text);
    }
}

TEST(EmailDisplay, TabChoice)
{
    // The attachments, MIME and raw HTML tabs stay open whatever the mode is. Between HTML and
    // Text, mode 1 prefers HTML and mode 2 prefers Text, and each falls back to the other when the
    // message lacks the preferred one: an open HTML tab with mode 1 and no HTML gives Text. Mode
    // 7, which is neither, keeps the open tab.
    static const struct {
        int32_t open, mode;
        bool html, text;
        int32_t chosen;
    } rows[] = {
        {EMAIL_TAB_ATTACHMENTS, 1, true, true, EMAIL_TAB_ATTACHMENTS},
        {EMAIL_TAB_MIME, 1, false, true, EMAIL_TAB_MIME},
        {EMAIL_TAB_MIME, 2, true, false, EMAIL_TAB_MIME},
        {EMAIL_TAB_TEXT, 1, true, true, EMAIL_TAB_HTML},
        {EMAIL_TAB_HTML, 1, false, true, EMAIL_TAB_TEXT},
        {EMAIL_TAB_HTML, 2, true, true, EMAIL_TAB_TEXT},
        {EMAIL_TAB_TEXT, 2, true, false, EMAIL_TAB_HTML},
        {EMAIL_TAB_RAW_HTML, 0, true, true, EMAIL_TAB_RAW_HTML},
        {EMAIL_TAB_TEXT, 7, true, true, EMAIL_TAB_TEXT},
    };
    for (const auto& row : rows)
        EXPECT_EQ(email_tab_choose(row.open, row.mode, row.html, row.text), row.chosen)
            << row.open << " " << row.mode;
}

// Gives fixed answers that a row can set one by one. The hooks not overridden here keep the base
// class's behaviour.
class TrustHooks : public EmailViewerHooks {
public:
    bool sender = false, content = false, scripts = true, images = false;
    void trust_flags_get(const kx::CrackedEmail&, bool& s, bool& c) override
    {
        s = sender;
        c = content;
    }
    bool strip_scripts() override { return scripts; }
    bool allow_images() override { return images; }
};

TEST(EmailDisplay, TrustLevelsStripAndDownloadFlags)
{
    const std::string raw = std::string(k_head) +
                            "Content-Type: text/html\r\n\r\n<html><body><script>alert(1)</script>"
                            "<img src=\"http://127.0.0.1:9/pixel.gif\"><p>x</p></body></html>";
    // Where pictures may not load, the cleaner takes them out as well
    // (0x20000): the document holds no remote picture for any later load.
    static const struct {
        // The strip values can be read as differences. Turning script stripping off clears 0x10
        // (0x2073A to 0x2072A), and allowing images clears 0x20000 (0x2073A to 0x73A). A trusted
        // sender clears 0x402 (0x2073A to 0x20338), and trusted content clears 0x20200 more
        // (0x20338 to 0x138).
        bool sender, content, scripts, images;
        // The download value keeps the same base in all rows. Allowed images add only 0x10, while
        // trusted content adds 0x20 and 0x40 as well.
        uint32_t strip, dl;
        bool picture; // the remote img is in the HTML view's document
    } rows[] = {
        {false, false, true, false, 0x2073A, 0x20009780, false},
        {true, false, true, false, 0x20338, 0x20009780, false},
        {true, true, true, false, 0x138, 0x20009780 | 0x10 | 0x20 | 0x40, true},
        {false, false, false, false, 0x2072A, 0x20009780, false},
        {false, false, true, true, 0x73A, 0x20009780 | 0x10, true},
        {true, false, false, true, 0x328, 0x20009780 | 0x10, true},
    };
    for (const auto& row : rows) {
        TrustHooks hooks;
        hooks.sender = row.sender;
        hooks.content = row.content;
        hooks.scripts = row.scripts;
        hooks.images = row.images;
        Shown s;
        show(raw, s, &hooks);
        EXPECT_EQ(s.d.strip_flags, row.strip);
        EXPECT_EQ(s.d.download_flags, row.dl);
        EXPECT_EQ(s.d.sender_trusted, row.sender);
        EXPECT_EQ(s.d.content_trusted, row.content);
        // Checked only where scripts are stripped; for the other rows the test makes no statement
        // about the script text.
        if (row.scripts) {
            EXPECT_EQ(s.d.html.find("alert"), std::string::npos) << s.d.html;
        }
        // Compares two truth values, so a picture left in where it must go fails just as one
        // removed where it may load.
        EXPECT_EQ(s.d.html.find("http://127.0.0.1:9/pixel.gif") != std::string::npos, row.picture)
            << s.d.html;
        EXPECT_NE(s.d.html.find("<p>x</p>"), std::string::npos) << "the rest stays: " << s.d.html;
    }
}

// The references and the Content-IDs differ on purpose. The logo has mixed case, "Back@x" has to
// find the ID "back", and the GIF part has no name at all. Two names end in evil.png, one of them
// with steps to parent folders, and the last img is no cid reference.
const char* const k_related = "From: Alice <alice@example.test>\r\n"
                              "Subject: logo\r\n"
                              "Content-Type: multipart/related; boundary=\"b1\"\r\n"
                              "\r\n"
                              "--b1\r\n"
                              "Content-Type: text/html; charset=utf-8\r\n"
                              "\r\n"
                              "<html><body background=\"cid:Back@x\"><img src=\"cid:Logo@Example.Test\">"
                              "<img src=\"cid:other\"><img src=\"../../etc/passwd\"></body></html>\r\n"
                              "--b1\r\n"
                              "Content-Type: image/png; name=\"../../evil.png\"\r\n"
                              "Content-ID: <Logo@Example.Test>\r\n"
                              "Content-Transfer-Encoding: base64\r\n"
                              "\r\n"
                              "iVBORw0KGgo=\r\n"
                              "--b1\r\n"
                              "Content-Type: image/gif\r\n"
                              "Content-ID: <back>\r\n"
                              "Content-Transfer-Encoding: base64\r\n"
                              "\r\n"
                              "R0lGODlh\r\n"
                              "--b1\r\n"
                              "Content-Type: image/png; name=\"evil.png\"\r\n"
                              "Content-ID: <other>\r\n"
                              "Content-Transfer-Encoding: base64\r\n"
                              "\r\n"
                              "iVBORw0KGgo=\r\n"
                              "--b1--\r\n";

TEST(EmailDisplay, InlineImagesArePrivateFilesAndReferencesPointAtThem)
{
    // The space in the folder's name makes sure that paths containing one are handled.
    const std::string folder = test_world::temp_folder("viewer-img-") + "/Temporary Files";
    InlineImageFiles images;
    images.folder_set(folder);
    Shown s;
    show(k_related, s, nullptr, &images);
    // One file for each image part, in the order of the message: 0 is the logo, 1 the GIF and 2
    // the second evil.png. The comparison of 0 and 2 below relies on this order.
    ASSERT_EQ(images.files().size(), 3u);
    for (const std::string& path : images.files()) {
        EXPECT_EQ(path.rfind(folder + "/", 0), 0u) << path;
        // The search starts behind the folder's own path, so only the part made from the message
        // is tested. A name such as "../../evil.png" must not lead out of the folder.
        EXPECT_EQ(path.find("..", folder.size()), std::string::npos) << path;
        struct stat st{};
        ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
        // The mask drops the file type bits from the mode; what remains must let only the owner
        // read and write.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << path;
    }
    // Two images named evil.png get two files.
    EXPECT_NE(images.files()[0], images.files()[2]);
    const std::map<std::string, std::string>& map = images.map();
    // The keys are the Content-IDs in lower case and without angle brackets. These are assertions
    // because at() below throws for a key that is missing.
    ASSERT_TRUE(map.count("logo@example.test"));
    ASSERT_TRUE(map.count("back"));
    ASSERT_TRUE(map.count("other"));
    // The file's name relative to the folder, which is the HTML view's
    // local folder (the view keeps no "file:" address).
    const auto url = [&](const std::string& p) {
        // The + 1 in the substr below steps over the slash, which is right only if the path begins
        // with the folder and a slash; hence this check first.
        EXPECT_EQ(p.rfind(folder + "/", 0), 0u) << p;
        std::string u;
        for (char c : p.substr(folder.size() + 1))
            u += c == ' ' ? std::string("%20") : std::string(1, c);
        return u;
    };
    EXPECT_NE(s.d.html.find("src=\"" + url(map.at("logo@example.test")) + "\""), std::string::npos) << s.d.html;
    EXPECT_NE(s.d.html.find("src=\"" + url(map.at("other")) + "\""), std::string::npos) << s.d.html;
    // "Back@x" is found under the part before its at sign.
    EXPECT_NE(s.d.html.find("background=\"" + url(map.at("back")) + "\""), std::string::npos) << s.d.html;
    // No cid reference may remain, since each of the three in the message had a matching part.
    EXPECT_EQ(s.d.html.find("cid:"), std::string::npos) << s.d.html;

    // The next message deletes the files.
    const std::vector<std::string> before = images.files();
    Shown next;
    // The same holder has to be passed for this. The new message has no images, which shows that
    // the old files go even when nothing replaces them.
    show(std::string(k_head) + "\r\nplain\r\n", next, nullptr, &images);
    EXPECT_TRUE(images.files().empty());
    for (const std::string& path : before) {
        struct stat st{};
        EXPECT_NE(stat(path.c_str(), &st), 0) << path;
    }
}

TEST(EmailDisplay, AttachmentRowsSortedByName)
{
    // The message has zeta before alpha, so the order expected below can only come from sorting.
    const std::string raw = "From: a@example.test\r\n"
                            "Content-Type: multipart/mixed; boundary=\"m\"\r\n\r\n"
                            "--m\r\nContent-Type: text/plain\r\n\r\nsee attached\r\n"
                            "--m\r\nContent-Type: application/pdf; name=\"zeta.pdf\"\r\n"
                            "Content-Disposition: attachment; filename=\"zeta.pdf\"\r\n"
                            "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQK\r\n"
                            "--m\r\nContent-Type: text/csv; name=\"alpha.csv\"\r\n"
                            "Content-Disposition: attachment; filename=\"alpha.csv\"\r\n\r\n" +
                            std::string(1500, 'x') + "\r\n--m--\r\n";
    Shown s;
    show(raw, s);
    ASSERT_EQ(s.d.attachments.size(), 2u);
    EXPECT_EQ(s.d.attachments[0].filename, u"alpha.csv");
    // The CSV part is not encoded and holds 1500 characters; the line end before the boundary
    // belongs to the boundary and is not counted. The size is text with a thousands separator.
    EXPECT_EQ(s.d.attachments[0].size, u"1,500");
    EXPECT_EQ(s.d.attachments[0].type, "text/csv");
    EXPECT_EQ(s.d.attachments[1].filename, u"zeta.pdf");
    EXPECT_EQ(s.d.attachments[1].type, "application/pdf");
    EXPECT_EQ(s.d.attachments[1].encoding, "base64");
    // The plain text part is the body: it is shown in the Text view and makes no row, so two rows
    // come from three parts.
    EXPECT_NE(s.d.text_html.find("see attached"), std::string::npos);
}

} // namespace

namespace {

// The Text view's documents of a line longer than the wrap width (the base
// view's 80) holding a web address longer than the width: wrapped, the
// address stays one piece and one link; the unwrapped document keeps the
// line whole, and a text that wrapping leaves alone has none.
TEST(EmailDisplay, TextWrapKeepsAWebAddressWholeAndComesUnwrappedToo)
{
    // The address is 102 characters long, more than the width of 80, so a wrapper that cuts at the
    // width would have to split it.
    const std::string url = "https://www.example.test/newsletters/2026/december/issue-12/articles/"
                            "the-long-read-about-wrapping.html";
    Shown s;
    show(std::string(k_head) + "\r\nRead it here, in the long version: " + url + " and tell me.\r\n", s);
    EXPECT_EQ(s.d.text_columns, 80);
    // The address is checked twice, as the link's target and as its visible text, because a break
    // could damage either one alone.
    EXPECT_NE(s.d.text_html.find("href=\"" + url + "\""), std::string::npos) << s.d.text_html;
    EXPECT_NE(s.d.text_html.find(">" + url + "<"), std::string::npos) << s.d.text_html;
    // The line breaks before the address, and only in the wrapped one.
    for (const std::string* doc : {&s.d.text_html, &s.d.text_html_unwrapped}) {
        // The link is searched for from "version:" onwards, so the text between the two is just
        // the place where the wrapped document has its break.
        const size_t words = doc->find("version:"), link = doc->find("<a href", words);
        ASSERT_NE(link, std::string::npos) << *doc;
        const bool broken = doc->substr(words, link - words).find('\n') != std::string::npos;
        // The pointer tells which document this is: a line end is required in the wrapped one and
        // forbidden in the unwrapped one.
        EXPECT_EQ(broken, doc == &s.d.text_html) << *doc;
    }
    Shown short_text;
    show(std::string(k_head) + "\r\nJust a short line.\r\n", short_text);
    EXPECT_TRUE(short_text.d.text_html_unwrapped.empty());
}

} // namespace
