// The editbox's text transforms checked against outside tools in both
// storages: coreutils base64 and basenc, sharutils uuencode, python3's
// quopri and urllib.parse, iconv for UTF-7 and UTF-8; decoding invalid
// input fails and leaves text and undo list as they were; upper-casing
// with nothing selected; a selection keeps its direction.

#include "tests/controls/edit/edit_world.h"

#include "core/text/kx_codepage.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace kx::edit_test {
namespace {

using EditTransforms = EditTest;

// Runs a shell command with the bytes on its standard input; its output.
std::string tool(const std::string& cmd, const std::string& input)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/edit_transform_in_XXXXXX";
    int fd = mkstemp(path.data());
    EXPECT_GE(fd, 0);
    if (fd < 0)
        return {};
    ssize_t written = write(fd, input.data(), input.size());
    close(fd);
    EXPECT_EQ(written, static_cast<ssize_t>(input.size()));
    std::string out;
    FILE* p = popen(("(" + cmd + ") < '" + path + "'").c_str(), "r");
    EXPECT_NE(p, nullptr);
    if (p) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        EXPECT_EQ(pclose(p), 0) << cmd;
    }
    unlink(path.c_str());
    return out;
}

std::string without_breaks(std::string s)
{
    std::string r;
    for (char c : s)
        if (c != '\r' && c != '\n')
            r.push_back(c);
    return r;
}

// The text as bytes: 8-bit storage as stored, UTF-16 storage through
// Windows-1252 (the tests' texts fit it).
std::string text_of(Editbox& e)
{
    std::string r;
    for (char16_t u : e.units_get()) {
        if (!e.wide()) {
            r.push_back(static_cast<char>(u));
        } else {
            char c = '?';
            wide_char_to_multibyte_char(u, c, 1252);
            r.push_back(c);
        }
    }
    return r;
}

void text_put(Editbox& e, const std::string& bytes)
{
    if (!e.wide()) {
        ASSERT_TRUE(e.text_set(bytes.c_str()));
        return;
    }
    std::u16string u;
    for (char c : bytes) {
        char16_t w = '?';
        multibyte_char_to_wide(c, w, 1252);
        u.push_back(w);
    }
    ASSERT_TRUE(e.text_set_w(u.c_str()));
}

TEST_F(EditTransforms, EncodersMatchOutsideToolsAndDecodeBack)
{
    struct Row {
        const char* note;
        int kind;
        const char* text;
        const char* command; // encodes standard input
        bool ignore_breaks;
    };
    const Row rows[] = {
        {"BASE64 over a long line, unwrapped", 1,
         "The quick brown fox jumps over the lazy dog, twice: the quick brown fox jumps over the lazy dog.",
         "base64 -w 0", false},
        {"BASE64 with padding", 1, "ab", "base64", true},
        {"hex", 10, "Hello, World", "basenc --base16 -w 0", true},
        {"Quoted-Printable with a high byte and '='", 2, "caf\xE9 = 1",
         "python3 -c \"import sys,quopri; sys.stdout.buffer.write(quopri.encodestring(sys.stdin.buffer.read()))\"",
         true},
        {"URL", 6, "a b&c=d/e?\xE9",
         "python3 -c \"import sys,urllib.parse; "
         "sys.stdout.write(urllib.parse.quote_from_bytes(sys.stdin.buffer.read(), safe=''))\"",
         true},
    };
    for (bool utf16 : {false, true}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.note) + (utf16 ? " (UTF-16)" : " (8-bit)"));
            Editbox& e = make(true, utf16);
            text_put(e, row.text);
            ASSERT_TRUE(e.encoding_convert(false, row.kind));
            std::string ours = text_of(e);
            // Hex works on the stored form: UTF-16 storage gives the
            // hex of its UTF-16LE units.
            const bool units = utf16 && row.kind == 10;
            std::string theirs =
                tool(units ? std::string("iconv -f CP1252 -t UTF-16LE | ") + row.command : row.command, row.text);
            std::string theirs_cmp = theirs;
            if (row.kind == 6 || row.kind == 10) {
                // Hex digits may be of either case.
                for (char& c : ours)
                    c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
                for (char& c : theirs_cmp)
                    c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
            }
            EXPECT_EQ(without_breaks(ours), without_breaks(theirs_cmp));
            // Our encoding decodes back, and the tool's too.
            ASSERT_TRUE(e.encoding_convert(true, row.kind));
            EXPECT_EQ(text_of(e), row.text);
            text_put(e, theirs);
            ASSERT_TRUE(e.encoding_convert(true, row.kind));
            EXPECT_EQ(without_breaks(text_of(e)), row.text);
        }
    }
}

TEST_F(EditTransforms, UuencodeAgainstSharutils)
{
    const std::string text = "Uuencoded lines hold 45 bytes each, so this one needs two of them.";
    for (bool utf16 : {false, true}) {
        SCOPED_TRACE(utf16 ? "UTF-16" : "8-bit");
        Editbox& e = make(true, utf16);
        text_put(e, text);
        ASSERT_TRUE(e.encoding_convert(false, 4));
        // uuencode adds the begin and end lines and the zero-length line.
        std::string theirs = tool("uuencode x | sed -e '1d' -e '$d' | sed -e '$d'", text);
        std::string ours = text_of(e);
        std::string a, b;
        for (char c : without_breaks(ours))
            a.push_back(c == ' ' ? '`' : c);
        for (char c : without_breaks(theirs))
            b.push_back(c == ' ' ? '`' : c);
        EXPECT_EQ(a, b);
        // The tool decodes our lines.
        std::string wrapped = "begin 644 x\n";
        for (char c : ours)
            if (c != '\r')
                wrapped.push_back(c);
        if (wrapped.back() != '\n')
            wrapped.push_back('\n');
        wrapped += "`\nend\n";
        EXPECT_EQ(tool("uudecode -o /dev/stdout", wrapped), text);
        ASSERT_TRUE(e.encoding_convert(true, 4));
        EXPECT_EQ(text_of(e), text);
    }
}

TEST_F(EditTransforms, Utf7AndUtf8AgainstIconv)
{
    const std::string cp1252 = "Gr\xFC\xDF" "e \x80 5 + caf\xE9";
    const std::string utf8 = tool("iconv -f CP1252 -t UTF-8", cp1252);
    const std::string utf7 = tool("iconv -f CP1252 -t UTF-7", cp1252);
    for (bool utf16 : {false, true}) {
        SCOPED_TRACE(utf16 ? "UTF-16" : "8-bit");
        Editbox& e = make(true, utf16);
        text_put(e, cp1252);
        ASSERT_TRUE(e.encoding_convert(false, 7));
        EXPECT_EQ(text_of(e), utf8);
        ASSERT_TRUE(e.encoding_convert(true, 7));
        EXPECT_EQ(text_of(e), cp1252);

        // iconv's UTF-7 decodes to our text, and ours to iconv's text.
        text_put(e, utf7);
        ASSERT_TRUE(e.encoding_convert(true, 3));
        EXPECT_EQ(text_of(e), cp1252);
        ASSERT_TRUE(e.encoding_convert(false, 3));
        EXPECT_EQ(tool("iconv -f UTF-7 -t CP1252", text_of(e)), cp1252);
    }
}

TEST_F(EditTransforms, InvalidInputLeavesTextAndUndoAlone)
{
    struct Row {
        const char* note;
        int kind;
        const char* text;
    };
    const Row rows[] = {
        {"hex with a letter past F", 10, "41 4G"},
        {"hex of an odd digit count", 10, "414"},
    };
    for (bool utf16 : {false, true}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.note) + (utf16 ? " (UTF-16)" : " (8-bit)"));
            Editbox& e = make(true, utf16);
            text_put(e, row.text);
            const std::string before = text_of(e);
            const int32_t steps = e.undo_list.count;
            const uint64_t beeps = edit_beep_count();
            EXPECT_FALSE(e.encoding_convert(true, row.kind));
            EXPECT_EQ(text_of(e), before);
            EXPECT_EQ(e.undo_list.count, steps);
            if (row.kind != 7) {
                EXPECT_EQ(edit_beep_count(), beeps + 1);
            }
        }
    }
}

TEST_F(EditTransforms, UpperCaseAndSelections)
{
    for (bool utf16 : {false, true}) {
        SCOPED_TRACE(utf16 ? "UTF-16" : "8-bit");
        // Nothing selected: the whole text, the caret at 0, one undo step.
        Editbox& e = make(true, utf16);
        text_put(e, "one two\nthr\xE9" "e");
        e.caret_move(5, true);
        ASSERT_TRUE(e.case_convert(1));
        EXPECT_EQ(text_of(e), "ONE TWO\nTHR\xC9" "E");
        EXPECT_EQ(e.caret, 0);
        ASSERT_TRUE(e.undo());
        EXPECT_EQ(text_of(e), "one two\nthr\xE9" "e");

        // A selection made backwards stays selected the same way.
        e.selection_set(7, 4);
        ASSERT_TRUE(e.case_convert(1));
        EXPECT_EQ(text_of(e), "one TWO\nthr\xE9" "e");
        int32_t a = 0, c = 0;
        ASSERT_TRUE(e.selection_get(a, c));
        EXPECT_EQ(a, 7);
        EXPECT_EQ(c, 4);

        // Reversing the selected characters.
        e.selection_set(0, 3);
        ASSERT_TRUE(e.characters_reverse());
        EXPECT_EQ(text_of(e), "eno TWO\nthr\xE9" "e");

        // Read-only refuses the case conversions.
        e.options |= EDIT_READ_ONLY;
        EXPECT_FALSE(e.case_convert(0));
    }
}

TEST_F(EditTransforms, RangeReplaceBounds)
{
    Editbox& e = make();
    ASSERT_TRUE(e.text_set("abcdef"));
    EXPECT_FALSE(e.range_replace("x", 1, 7, 0, false));
    EXPECT_FALSE(e.range_replace("x", 1, -1, 0, false));
    EXPECT_FALSE(e.range_replace("x", 1, 0, -1, false));
    ASSERT_TRUE(e.range_replace("XY", 2, 1, 3, true));
    EXPECT_EQ(text_of(e), "aXYef");
    ASSERT_TRUE(e.range_replace_w(u"\u00E9", 1, 5, 0, false));
    EXPECT_EQ(text_of(e), "aXYef\xE9");
    e.limit_set(4);
    ASSERT_TRUE(e.range_replace("123", 3, 0, 0, false));
    EXPECT_EQ(e.length(), 4);
}

} // namespace
} // namespace kx::edit_test
