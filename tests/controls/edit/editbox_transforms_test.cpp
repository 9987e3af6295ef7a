// The editbox's text transforms checked against outside tools in both
// storages: coreutils base64 and basenc, sharutils uuencode, python3's
// quopri, urllib.parse, email.header (RFC 2047's own examples) and
// html.unescape, iconv for UTF-7 and UTF-8; decoding invalid input fails
// and leaves text and undo list as they were; upper-casing with nothing
// selected; a selection keeps its direction; paragraphs reversed and
// shuffled; trailing blanks trimmed with the count told.

#include "tests/controls/edit/edit_world.h"

#include "core/text/kx_codepage.h"
#include "window/kx_message_box.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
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
    // An empty TMPDIR is treated like a missing one.
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/edit_transform_in_XXXXXX";
    // mkstemp needs the six X at the very end and overwrites them in place with the name it chose,
    // so the string has to be writable and is used as the path from here on.
    int fd = mkstemp(path.data());
    EXPECT_GE(fd, 0);
    // A plain return, because the ASSERT macros work only in functions that return void.
    if (fd < 0)
        return {};
    // The input travels through a file because popen opens a pipe in one direction only, and here
    // that is the command's output.
    ssize_t written = write(fd, input.data(), input.size());
    close(fd);
    EXPECT_EQ(written, static_cast<ssize_t>(input.size()));
    std::string out;
    // The parentheses give the file to the first command of a pipeline. Without them "a | b <
    // file" would feed b and leave a without the input. The quotes allow a path with blanks.
    FILE* p = popen(("(" + cmd + ") < '" + path + "'").c_str(), "r");
    EXPECT_NE(p, nullptr);
    if (p) {
        char buf[4096];
        size_t n;
        // Reading by count keeps NUL bytes, which UTF-16LE output is full of.
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        // For a pipeline the shell reports the status of the last command, so a failure there
        // fails the test.
        EXPECT_EQ(pclose(p), 0) << cmd;
    }
    unlink(path.c_str());
    return out;
}

// Lets two encodings compare equal when they differ only in where the lines are wrapped.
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
    // There is one unit per stored byte in 8-bit storage, so narrowing it gives the byte back.
    for (char16_t u : e.units_get()) {
        if (!e.wide()) {
            r.push_back(static_cast<char>(u));
        } else {
            // The '?' remains if the conversion writes nothing.
            char c = '?';
            wide_char_to_multibyte_char(u, c, 1252);
            r.push_back(c);
        }
    }
    return r;
}

// The counterpart of text_of. A failed ASSERT in here ends only this helper, and the calling test
// goes on. The text is passed on as a C string, so it must not contain a NUL.
void text_put(Editbox& e, const std::string& bytes)
{
    if (!e.wide()) {
        ASSERT_TRUE(e.text_set(bytes.c_str()));
        return;
    }
    std::u16string u;
    // Windows-1252 uses one byte per character, so each byte can be converted by itself.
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
        // The number given to encoding_convert. In these tests 1 is BASE64, 2 Quoted-Printable, 3
        // UTF-7, 4 uuencode, 5 HTML, 6 URL, 7 UTF-8 and 10 hex; the flag before it is false to
        // encode and true to decode.
        int kind;
        const char* text;
        const char* command; // encodes standard input
        bool ignore_breaks;
    };
    // "ab" is two bytes and encodes to "YWI=" with one padding character. The URL command passes
    // an empty safe list because python would otherwise leave '/' unquoted.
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
            // The row's text is in Windows-1252, so for hex in UTF-16 storage iconv first widens
            // it: the 'H' gives 4800 there and 48 in 8-bit storage.
            std::string theirs =
                tool(units ? std::string("iconv -f CP1252 -t UTF-16LE | ") + row.command : row.command, row.text);
            // Only the copy is changed to upper case, because the tool's own output is decoded
            // further down. BASE64 is left out of this, as upper and lower case mean different
            // values in it.
            std::string theirs_cmp = theirs;
            if (row.kind == 6 || row.kind == 10) {
                // Hex digits may be of either case.
                for (char& c : ours)
                    c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
                // The cast to unsigned char matters because toupper is undefined for negative
                // values, which bytes above 0x7F can be.
                for (char& c : theirs_cmp)
                    c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
            }
            EXPECT_EQ(without_breaks(ours), without_breaks(theirs_cmp));
            // Our encoding decodes back, and the tool's too.
            ASSERT_TRUE(e.encoding_convert(true, row.kind));
            // Our own encoding must give back the exact text, while the tool's may carry line
            // breaks that come from its wrapping, so those are removed below.
            EXPECT_EQ(text_of(e), row.text);
            text_put(e, theirs);
            ASSERT_TRUE(e.encoding_convert(true, row.kind));
            EXPECT_EQ(without_breaks(text_of(e)), row.text);
        }
    }
}

TEST_F(EditTransforms, UuencodeAgainstSharutils)
{
    // The text has 66 bytes, so it fills one line of 45 and leaves 21 for the second.
    const std::string text = "Uuencoded lines hold 45 bytes each, so this one needs two of them.";
    for (bool utf16 : {false, true}) {
        SCOPED_TRACE(utf16 ? "UTF-16" : "8-bit");
        Editbox& e = make(true, utf16);
        text_put(e, text);
        ASSERT_TRUE(e.encoding_convert(false, 4));
        // uuencode adds the begin and end lines and the zero-length line.
        std::string theirs = tool("uuencode x | sed -e '1d' -e '$d' | sed -e '$d'", text);
        std::string ours = text_of(e);
        // A zero group may be written as a blank or as a backquote, and both decode alike. Mapping
        // both sides to the backquote keeps that choice out of the comparison.
        std::string a, b;
        for (char c : without_breaks(ours))
            a.push_back(c == ' ' ? '`' : c);
        for (char c : without_breaks(theirs))
            b.push_back(c == ' ' ? '`' : c);
        EXPECT_EQ(a, b);
        // The tool decodes our lines.
        std::string wrapped = "begin 644 x\n";
        // CR is dropped so that uudecode receives lines ending in LF alone.
        for (char c : ours)
            if (c != '\r')
                wrapped.push_back(c);
        // The closing lines must start on a line of their own. The string is never empty here,
        // since it starts with the begin line.
        if (wrapped.back() != '\n')
            wrapped.push_back('\n');
        // Puts back the zero-length line and the end line, which uudecode expects and our encoder
        // does not write.
        wrapped += "`\nend\n";
        EXPECT_EQ(tool("uudecode -o /dev/stdout", wrapped), text);
        ASSERT_TRUE(e.encoding_convert(true, 4));
        EXPECT_EQ(text_of(e), text);
    }
}

TEST_F(EditTransforms, Utf7AndUtf8AgainstIconv)
{
    // The literal is split after \xDF because the following 'e' is a hex digit and would be read
    // as part of the escape. \x80 is the euro sign, where Windows-1252 differs from Latin-1, and
    // '+' is the character UTF-7 uses to start a shift, so it needs escaping itself.
    const std::string cp1252 = "Gr\xFC\xDF" "e \x80 5 + caf\xE9";
    const std::string utf8 = tool("iconv -f CP1252 -t UTF-8", cp1252);
    const std::string utf7 = tool("iconv -f CP1252 -t UTF-7", cp1252);
    for (bool utf16 : {false, true}) {
        SCOPED_TRACE(utf16 ? "UTF-16" : "8-bit");
        Editbox& e = make(true, utf16);
        text_put(e, cp1252);
        ASSERT_TRUE(e.encoding_convert(false, 7));
        // In UTF-16 storage too the encoded text holds one character per UTF-8 byte, which text_of
        // turns back into that byte.
        EXPECT_EQ(text_of(e), utf8);
        ASSERT_TRUE(e.encoding_convert(true, 7));
        EXPECT_EQ(text_of(e), cp1252);

        // iconv's UTF-7 decodes to our text, and ours to iconv's text.
        text_put(e, utf7);
        ASSERT_TRUE(e.encoding_convert(true, 3));
        EXPECT_EQ(text_of(e), cp1252);
        ASSERT_TRUE(e.encoding_convert(false, 3));
        // UTF-7 allows several spellings of one text, so our encoding is judged by what iconv
        // reads from it and not compared with iconv's own.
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
    // Examples of input that stops too early: "414" leaves half a byte, and \xC3 opens a two-byte
    // UTF-8 sequence whose second byte never comes.
    const Row rows[] = {
        {"hex with a letter past F", 10, "41 4G"},
        {"hex of an odd digit count", 10, "414"},
        {"BASE64 with characters outside the alphabet", 1, "QU*J#Q0=="},
        {"Quoted-Printable with a bad escape", 2, "caf=ZZ"},
        {"uuencode with a line longer than its count says", 4, "M86)C\n"},
        {"UTF-7 with a shift that never closes on valid bits", 3, "a+2D3/"},
        {"URL with a broken escape", 6, "a%G1b"},
        {"HTML with no entity at all", 5, "plain & simple; &nosuch;"},
        {"UTF-8 cut inside a sequence", 7, "caf\xC3"},
    };
    for (bool utf16 : {false, true}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.note) + (utf16 ? " (UTF-16)" : " (8-bit)"));
            Editbox& e = make(true, utf16);
            text_put(e, row.text);
            const std::string before = text_of(e);
            // Taken after the text is put in, so that only the effect of the failed decoding is
            // measured.
            const int32_t steps = e.undo_list.count;
            // The count runs on over all rows, so the check below looks at the difference.
            const uint64_t beeps = edit_beep_count();
            EXPECT_FALSE(e.encoding_convert(true, row.kind));
            EXPECT_EQ(text_of(e), before);
            EXPECT_EQ(e.undo_list.count, steps);
            if (row.kind != 7 && row.kind != 3) { // UTF-7 and UTF-8 stay silent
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
        // Starting at 5 shows that the caret really moves to 0 and was not there already.
        e.caret_move(5, true);
        ASSERT_TRUE(e.case_convert(1));
        // \xE9 must become \xC9, so the conversion has to reach letters beyond ASCII in both
        // storages.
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
        // The end given first comes back first: 7 and then 4, not sorted.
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
    // The arguments are the new text, its length, the start and the number of characters replaced.
    // A start outside 0 to 6 or a negative count is refused for this text of 6.
    Editbox& e = make();
    ASSERT_TRUE(e.text_set("abcdef"));
    EXPECT_FALSE(e.range_replace("x", 1, 7, 0, false));
    EXPECT_FALSE(e.range_replace("x", 1, -1, 0, false));
    EXPECT_FALSE(e.range_replace("x", 1, 0, -1, false));
    // Replaces the 3 characters from 1, "bcd", by two.
    ASSERT_TRUE(e.range_replace("XY", 2, 1, 3, true));
    EXPECT_EQ(text_of(e), "aXYef");
    // A start equal to the length, here 5, is allowed and appends.
    ASSERT_TRUE(e.range_replace_w(u"\u00E9", 1, 5, 0, false));
    EXPECT_EQ(text_of(e), "aXYef\xE9");
    // The text is already 6 long when the limit becomes 4. The insertion still succeeds, and the
    // result is cut down to the limit.
    e.limit_set(4);
    ASSERT_TRUE(e.range_replace("123", 3, 0, 0, false));
    EXPECT_EQ(e.length(), 4);
}

// The message boxes shown while a test runs, as "title|text".
std::vector<std::string> g_boxes;

// Takes the place of the message box, so nothing is shown and the caller receives 0 as the answer.
// Null strings are stored as empty ones.
int box_capture(const MessageBoxRequest& r)
{
    g_boxes.push_back(std::string(r.title ? r.title : "") + "|" + (r.text ? r.text : ""));
    return 0;
}

// Installs the capture for the lifetime of the object. The destructor restores the earlier hook
// even when a failed ASSERT leaves the test early.
struct BoxCapture {
    BoxCapture() : previous(message_box_hook_set(box_capture)) { g_boxes.clear(); }
    ~BoxCapture() { message_box_hook_set(previous); }
    MessageBoxHook previous;
};

TEST_F(EditTransforms, TrailingSpacesTrimmed)
{
    BoxCapture boxes;
    struct Row {
        const char* note;
        const char* text;
        int32_t from, to; // selection; from == to: none
        const char* after;
        int32_t count;
    };
    // The count is of characters, not lines: the first text loses 2, 2 and 1, so 5. In the
    // selection from 2 to 10 the blank at its start stays because text follows it, 2 and 2
    // characters go, and the blank after "w" lies outside and is kept.
    const Row rows[] = {
        {"the whole text, the last line too, no line break added", "a  \nb\t \nc ", 0, 0, "a\nb\nc", 5},
        {"CR LF lines keep their breaks", "one \r\ntwo", 0, 0, "one\r\ntwo", 1},
        {"a selection starting inside a line gets no break before it", "xx y  \nz  \nw ", 2, 10, "xx y\nz\nw ", 4},
        {"nothing to trim", "clean\nlines", 0, 0, "clean\nlines", 0},
        {"blanks inside a line stay", "a  b\n  c", 0, 0, "a  b\n  c", 0},
    };
    for (bool utf16 : {false, true}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.note) + (utf16 ? " (UTF-16)" : " (8-bit)"));
            Editbox& e = make(true, utf16);
            e.options2 |= EDIT2_KEEP_LINE_BREAKS;
            text_put(e, row.text);
            if (row.from != row.to)
                e.selection_set(row.from, row.to);
            const int32_t steps = e.undo_list.count;
            // The capture lives through all rows, so each row empties the list before it counts
            // its one box.
            g_boxes.clear();
            EXPECT_EQ(e.trailing_spaces_trim(), row.count);
            EXPECT_EQ(text_of(e), row.after);
            ASSERT_EQ(g_boxes.size(), 1u);
            if (row.count == 0) {
                EXPECT_EQ(g_boxes[0], "Trim Trailing Spaces|No changes were made.");
                // A run that deletes nothing must not leave an undo step behind.
                EXPECT_EQ(e.undo_list.count, steps);
            } else {
                EXPECT_EQ(g_boxes[0],
                          "Trim Trailing Spaces|" + std::to_string(row.count) + " whitespace characters were deleted.");
                // One undo restores the blanks of all lines together.
                ASSERT_TRUE(e.undo());
                EXPECT_EQ(text_of(e), row.text);
            }
        }
    }
    // An empty editbox shows nothing.
    Editbox& empty = make(true);
    // The last row left its box in the list.
    g_boxes.clear();
    // The result -1 sets this case apart from 0, which means a text without trailing blanks.
    EXPECT_EQ(empty.trailing_spaces_trim(), -1);
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(EditTransforms, ParagraphsReversedAndShuffled)
{
    for (bool utf16 : {false, true}) {
        SCOPED_TRACE(utf16 ? "UTF-16" : "8-bit");
        // The whole text: the lines as whole lines, each with its break.
        Editbox& e = make(true, utf16);
        text_put(e, "one\ntwo\nthr\xE9" "e");
        ASSERT_TRUE(e.paragraphs_reverse());
        // The last line had no break of its own. It gains one when it moves up, and the new last
        // line goes without, so the length stays the same.
        EXPECT_EQ(text_of(e), "thr\xE9" "e\ntwo\none");
        ASSERT_TRUE(e.undo());
        EXPECT_EQ(text_of(e), "one\ntwo\nthr\xE9" "e");

        // A selection starting inside a line: a break before the result,
        // which stays selected; before a line break no empty line comes.
        text_put(e, "xx a\nb\nyy");
        // Selects "a\nb". The break goes in at 3, so the reversed lines "b\na" take 4 to 7, and
        // the break already before "yy" is used as it is.
        e.selection_set(3, 6);
        ASSERT_TRUE(e.paragraphs_reverse());
        EXPECT_EQ(text_of(e), "xx \nb\na\nyy");
        EXPECT_EQ(e.selection_start(), 4);
        EXPECT_EQ(e.selection_end(), 7);
        // A selection ending inside a line: the break keeps the last line
        // of the result apart from the rest of that line.
        text_put(e, "a\nb c");
        // Selects "a\nb" and leaves " c" as the rest of the second line.
        e.selection_set(0, 3);
        ASSERT_TRUE(e.paragraphs_reverse());
        EXPECT_EQ(text_of(e), "b\na\n c");
        // Without this a remaining selection could limit the following calls, which are meant for
        // the whole text.
        e.selection_clear();

        // Two different lines always change places; the lines of a longer
        // text are all kept.
        text_put(e, "one\ntwo");
        // With two lines there is only one other order, so even a random shuffle has a known
        // result.
        ASSERT_TRUE(e.paragraphs_shuffle());
        EXPECT_EQ(text_of(e), "two\none");
        const std::string many = "1\n2\n3\n4\n5\n6\n7\n8\n9";
        text_put(e, many);
        ASSERT_TRUE(e.paragraphs_shuffle());
        std::string shuffled = text_of(e);
        // The test counts on a shuffle never handing back the old order.
        EXPECT_NE(shuffled, many);
        // Each line is a different digit, so equal sorted characters mean that no line and no
        // break was lost or doubled.
        std::sort(shuffled.begin(), shuffled.end());
        std::string sorted = many;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(shuffled, sorted);

        // One line cannot be reordered: nothing changes, no undo step.
        text_put(e, "single\n");
        // The break at the end does not make a second line, so there is nothing to swap.
        e.selection_clear();
        const int32_t steps = e.undo_list.count;
        EXPECT_FALSE(e.paragraphs_shuffle());
        EXPECT_FALSE(e.paragraphs_reverse());
        EXPECT_EQ(text_of(e), "single\n");
        EXPECT_EQ(e.undo_list.count, steps);
    }
}

// Runs python3 code that reads the text from standard input and writes
// the result; the program text comes through an environment-free -c.
std::string python(const std::string& code, const std::string& input)
{
    // The code goes to the shell in single quotes. A single quote inside is written as '\'', which
    // closes the quotes, adds an escaped quote and opens them again.
    std::string quoted;
    for (char c : code) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted.push_back(c);
    }
    return tool("python3 -c '" + quoted + "'", input);
}

// Runs of blanks, CR and LF as one space (python's header joining and
// ours differ only there).
template <typename C> std::basic_string<C> blanks_collapsed(const std::basic_string<C>& s)
{
    std::basic_string<C> r;
    for (C c : s) {
        const bool blank = c == C(' ') || c == C('\t') || c == C('\r') || c == C('\n');
        // Every blank is stored as a space, so looking at the last character is enough: CR, LF and
        // four spaces give one space. A run at the start is shortened too but not removed.
        if (blank && !r.empty() && r.back() == C(' '))
            continue;
        r.push_back(blank ? C(' ') : c);
    }
    return r;
}

// Our stored text: UTF-16 units, or the bytes widened.
std::u16string stored_units(Editbox& e) { return e.units_get(); }

// A python result written as UTF-16LE (UTF-16 storage) or Windows-1252
// bytes with '?' (8-bit storage), as units.
std::u16string python_units(const std::string& bytes, bool utf16)
{
    std::u16string u;
    if (utf16) {
        // The low byte comes first: the bytes FC 00 make 0x00FC. The casts to uint8_t keep bytes
        // above 0x7F from being extended with their sign. An odd byte at the end would be ignored.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            u.push_back(char16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8)));
    } else {
        for (char c : bytes)
            u.push_back(char16_t(uint8_t(c)));
    }
    return u;
}

// A piece of python code to put behind code that has set r. It writes through the byte buffer, so
// python's own output encoding and line ends play no part.
std::string python_out_form(bool utf16)
{
    // With "replace" python writes '?' for characters Windows-1252 lacks, which is also what the
    // 8-bit editbox is expected to hold.
    return utf16 ? "sys.stdout.buffer.write(r.encode(\"utf-16-le\"))"
                 : "sys.stdout.buffer.write(r.encode(\"cp1252\", \"replace\"))";
}

TEST_F(EditTransforms, MimeHeaderDecodeMatchesPythonOnRfcExamples)
{
    // The examples of RFC 2047, section 8.
    const char* const examples[] = {
        "(=?ISO-8859-1?Q?a?=)",
        "(=?ISO-8859-1?Q?a?= b)",
        "(=?ISO-8859-1?Q?a?= =?ISO-8859-1?Q?b?=)",
        "(=?ISO-8859-1?Q?a?=  =?ISO-8859-1?Q?b?=)",
        "(=?ISO-8859-1?Q?a?=\r\n    =?ISO-8859-1?Q?b?=)",
        "(=?ISO-8859-1?Q?a_b?=)",
        "(=?ISO-8859-1?Q?a?= =?ISO-8859-2?Q?_b?=)",
        "=?US-ASCII?Q?Keith_Moore?= <moore@cs.utk.edu>",
        "=?ISO-8859-1?Q?Keld_J=F8rn_Simonsen?= <keld@dkuug.dk>",
        "=?ISO-8859-1?Q?Andr=E9?= Pirard <PIRARD@vm1.ulg.ac.be>",
        ("=?ISO-8859-1?B?SWYgeW91IGNhbiByZWFkIHRoaXMgeW8=?=\r\n    "
         "=?ISO-8859-2?B?dSB1bmRlcnN0YW5kIHRoZSBleGFtcGxlLg==?="),
        "Nathaniel Borenstein <nsb@thumper.bellcore.com>\r\n    (=?iso-8859-8?b?7eXs+SDv4SDp7Oj08A==?=)",
    };
    for (bool utf16 : {false, true}) {
        // Python decodes the whole header, joins the parts to one string r and writes it in the
        // form that python_units reads for this storage.
        const std::string code = "import sys\nfrom email.header import decode_header, make_header\n"
                                 "r = str(make_header(decode_header(sys.stdin.read())))\n" +
                                 python_out_form(utf16);
        for (const char* example : examples) {
            SCOPED_TRACE(std::string(example) + (utf16 ? " (UTF-16)" : " (8-bit)"));
            Editbox& e = make(true, utf16);
            text_put(e, example);
            ASSERT_TRUE(e.mime_header_decode());
            // The Hebrew example survives only in UTF-16 storage; in 8-bit storage both sides are
            // expected to hold '?' for its letters.
            EXPECT_EQ(blanks_collapsed(stored_units(e)), blanks_collapsed(python_units(python(code, example), utf16)));
            // One undo step brings the encoded words back.
            ASSERT_TRUE(e.undo());
            EXPECT_EQ(without_breaks(text_of(e)), without_breaks(example));
        }
    }
}

TEST_F(EditTransforms, MimeHeaderEncodeReadsBackInPython)
{
    struct Row {
        const char* note;
        std::u16string text;
        // Set where the text has characters that 8-bit storage cannot hold.
        bool utf16_only;
    };
    const Row rows[] = {
        {"Latin-1 letters", u"Gr\u00FC\u00DFe aus K\u00F6ln", false},
        {"two lines are encoded line by line", u"caf\u00E9\nna\u00EFve", false},
        {"CJK, Arabic and a surrogate pair, longer than one word holds",
         u"\u65E5\u672C\u8A9E\u306E\u4EF6\u540D \u0645\u0631\u062D\u0628\u0627 \U0001F600 "
         u"and a long tail of plain words",
         true},
    };
    // Splits at LF and decodes each line as a header of its own, since the encoder is expected to
    // work line by line too.
    const std::string back = "import sys\nfrom email.header import decode_header, make_header\n"
                             "r = \"\\n\".join(str(make_header(decode_header(l))) for l in "
                             "sys.stdin.read().split(\"\\n\"))\n"
                             "sys.stdout.buffer.write(r.encode(\"utf-16-le\"))";
    // Builds one header from UTF-16LE input, which is why the row with two lines is left out where
    // this is used.
    const std::string theirs = "import sys\nfrom email.header import Header\n"
                               "t = sys.stdin.buffer.read().decode(\"utf-16-le\")\n"
                               "sys.stdout.write(Header(t, \"utf-8\").encode())";
    for (bool utf16 : {false, true}) {
        for (const Row& row : rows) {
            if (row.utf16_only && !utf16)
                continue;
            SCOPED_TRACE(std::string(row.note) + (utf16 ? " (UTF-16)" : " (8-bit)"));
            Editbox& e = make(true, utf16);
            if (utf16) {
                ASSERT_TRUE(e.text_set_w(row.text.c_str()));
            } else {
                // The rows that get here have only units up to 0xFF, so narrowing keeps them
                // whole.
                std::string b;
                for (char16_t c : row.text)
                    b.push_back(char(c));
                ASSERT_TRUE(e.text_set(b.c_str()));
            }
            ASSERT_TRUE(e.mime_header_encode());
            const std::string encoded = text_of(e);
            // The encoded text must be pure ASCII. The list holds what encoded words and BASE64
            // use, plus the blank and LF between them.
            EXPECT_EQ(encoded.find_first_not_of(
                          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789=?-+/_ \n"),
                      std::string::npos)
                << encoded;
            // The flag is true in both storages because the python code above writes UTF-16LE in
            // either case.
            EXPECT_EQ(python_units(python(back, encoded), true), row.text);
            // Ours decodes what python encodes.
            if (row.text.find(u'\n') == std::u16string::npos) {
                // Built by hand as low byte and then high byte, so U+65E5 becomes E5 65. A
                // surrogate pair simply goes through as two units.
                std::string le;
                for (char16_t c : row.text) {
                    le.push_back(char(c & 0xFF));
                    le.push_back(char(c >> 8));
                }
                text_put(e, python(theirs, le));
                ASSERT_TRUE(e.mime_header_decode());
                // The 8-bit rows are Latin-1: their bytes are the code points.
                EXPECT_EQ(stored_units(e), row.text);
            }
        }
    }
}

TEST_F(EditTransforms, HtmlEntitiesMatchPythonUnescape)
{
    // Covers named, decimal and hex references, with either case of the x, and characters inside
    // and outside Windows-1252. "&amp;lt;" must end as "&lt;" and not be decoded a second time.
    const char* const texts[] = {
        "&lt;b&gt;bold&lt;/b&gt; &amp;amp; &quot;quoted&quot; &#39;single&#39;",
        "caf&eacute; &#233; &#xE9; &#XE9; na&iuml;ve &copy; &nbsp;x",
        "&euro; &#8364; &#x20AC; &hellip; &mdash; &trade;",
        "&#x65E5;&#26412; &#1605;&#1585;&#1581;&#1576;&#1575; &#128512; &#x1F600;",
        "unknown &nosuch; stays, a lone & too, &amp;lt; decodes once",
    };
    for (bool utf16 : {false, true}) {
        const std::string code = "import sys, html\nr = html.unescape(sys.stdin.read())\n" + python_out_form(utf16);
        for (const char* text : texts) {
            SCOPED_TRACE(std::string(text) + (utf16 ? " (UTF-16)" : " (8-bit)"));
            Editbox& e = make(true, utf16);
            text_put(e, text);
            ASSERT_TRUE(e.encoding_convert(true, 5));
            EXPECT_EQ(stored_units(e), python_units(python(code, text), utf16));
            // Encoding gives HTML that python reads back to the same text.
            const std::u16string decoded = stored_units(e);
            ASSERT_TRUE(e.encoding_convert(false, 5));
            const std::string encoded = text_of(e);
            // A raw angle bracket in the result would be read as markup.
            EXPECT_EQ(encoded.find_first_of("<>"), std::string::npos);
            // The comparison is with the decoded text and not the original one, because 8-bit
            // storage has already lost the characters it cannot hold.
            EXPECT_EQ(python_units(python(code, encoded), utf16), decoded);
        }
    }
}

} // namespace
} // namespace kx::edit_test
