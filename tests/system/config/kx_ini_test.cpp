// INI files: the value operations over the profile functions, the escaping,
// the parsed INI text, and python3's configparser reading what we write and
// writing what we read.

#include "system/config/kx_ini.h"

#include "platform/registry/pf_profile.h"
#include "platform/runtime/pf_process.h"

#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <string>

using namespace kx;

namespace {

// Covers two routes to the same files: the profile-style calls, which take a path each time, and
// INI_File, which parses a whole text into sections and keys held in memory. The two differ on
// purpose, for instance INI_File keeps the blank after '=' and the profile calls drop it, and the
// tests fix both behaviours. Apart from the WIN.INI test, files lie in a fresh temporary folder,
// so tests share no state. Expected texts are compared byte for byte, through S and make, which go
// by length and not by a terminator. python3 serves as an independent reader and writer.
std::string S(const String& s) { return s.data ? std::string(s.data, static_cast<size_t>(s.length)) : std::string(); }

String make(const std::string& s)
{
    String out;
    out.set(s.data(), static_cast<int>(s.size()));
    return out;
}

// An EXPECT, because an ASSERT returns without a value and cannot be used in a function that
// returns one.
std::string folder()
{
    const std::string d = test_world::temp_folder("ini");
    EXPECT_FALSE(d.empty());
    return d;
}

TEST(IniValues, PresentEmptyAndAbsent)
{
    const std::string file = folder() + "/v.ini";
    const char* f = file.c_str();
    ASSERT_TRUE(ini_write_string("Main", "empty", "", f));
    // The stale text shows that a present but empty value is really copied out as empty.
    String out = make("stale");
    EXPECT_TRUE(ini_read_raw(&out, "Main", "empty", f));
    EXPECT_EQ(S(out), "");
    EXPECT_FALSE(ini_read_raw(&out, "Main", "missing", f));
    // An empty section or key name counts as absent. Passing nullptr asks only whether the value
    // is there.
    EXPECT_FALSE(ini_read_raw(nullptr, "", "empty", f));
    EXPECT_FALSE(ini_read_raw(nullptr, "Main", "", f));
    // An empty section gives an empty text, not the default; an empty key
    // gives the default.
    EXPECT_EQ(S(ini_read_string("", "empty", "dflt", f)), "");
    EXPECT_EQ(S(ini_read_string("Main", "", "dflt", f)), "dflt");
    EXPECT_EQ(S(ini_read_string("Main", "missing", "dflt", f)), "dflt");
    EXPECT_EQ(S(ini_read_string("Main", "empty", "dflt", f)), "");
    // A value written as the absence marker's own text still reads as
    // written when it is not exactly those eight characters.
    ASSERT_TRUE(ini_write_string("Main", "near", "\xC5\x9C\xE4\xF7\xB8\x87\xB1", f));
    // The value is seven bytes, one short of the marker; only an exact match may be taken for a
    // missing key.
    EXPECT_TRUE(ini_read_raw(&out, "Main", "near", f));
    EXPECT_EQ(S(out), "\xC5\x9C\xE4\xF7\xB8\x87\xB1");
    // Deleting.
    ASSERT_TRUE(ini_delete_key("Main", "empty", f));
    EXPECT_FALSE(ini_read_raw(nullptr, "Main", "empty", f));
    // Deleting a key that is not there succeeds, so callers need not look first.
    EXPECT_TRUE(ini_delete_key("Main", "never there", f));
}

TEST(IniValues, TypedReadsAndWrites)
{
    const std::string file = folder() + "/typed.ini";
    const char* f = file.c_str();
    ASSERT_TRUE(ini_write_int("n", "neg", -42, f));
    ASSERT_TRUE(ini_write_bool("n", "yes", true, f));
    ASSERT_TRUE(ini_write_bool("n", "no", false, f));
    ASSERT_TRUE(ini_write_string("n", "weight", "  about -12.5 kg", f));
    ASSERT_TRUE(ini_write_string("n", "blank", "", f));
    ASSERT_TRUE(ini_write_string("n", "word", "abc", f));
    ASSERT_TRUE(ini_write_string("n", "when", "12/9/2026 15:05:09", f));
    // Lines end in CR LF and stand in the order of writing, booleans are 1 and 0, and the leading
    // blanks of weight are kept in the file.
    EXPECT_EQ(test_world::read_all(file), "[n]\r\nneg=-42\r\nyes=1\r\nno=0\r\nweight=  about -12.5 kg\r\nblank=\r\n"
                                          "word=abc\r\nwhen=12/9/2026 15:05:09\r\n");
    EXPECT_EQ(ini_read_int("n", "neg", 7, f), -42);
    EXPECT_EQ(ini_read_int("n", "missing", 7, f), 7);
    EXPECT_EQ(ini_read_int("n", "", 7, f), 7);
    // The integer default covers a missing key, an empty key name and an empty value. A text
    // without a number, as in the next check, gives 0 and not the default.
    EXPECT_EQ(ini_read_int("n", "blank", 7, f), 7);
    EXPECT_EQ(ini_read_int("n", "word", 7, f), 0);
    EXPECT_TRUE(ini_read_bool("n", "yes", false, f));
    EXPECT_FALSE(ini_read_bool("n", "no", true, f));
    EXPECT_TRUE(ini_read_bool("n", "missing", true, f));
    // The same rule for booleans: a present word that is not a true value gives false, even with a
    // default of true.
    EXPECT_FALSE(ini_read_bool("n", "word", true, f));
    // The number reader skips the words before the first number and ignores what follows it, so "
    // about -12.5 kg" gives -12.5.
    EXPECT_DOUBLE_EQ(ini_read_number("n", "weight", 1.0, f), -12.5);
    EXPECT_DOUBLE_EQ(ini_read_number("n", "blank", 1.5, f), 1.5);
    EXPECT_DOUBLE_EQ(ini_read_number("n", "missing", 1.5, f), 1.5);
    EXPECT_DOUBLE_EQ(ini_read_number("n", "word", 1.5, f), 0.0);
    DateTime fallback;
    // A year that no stored value has, so that a returned fallback can be recognised.
    fallback.date.year = 1999;
    const DateTime when = ini_read_date("n", "when", fallback, f);
    EXPECT_EQ(when.date.year, 2026);
    // The month comes first in the stored date: 12/9/2026 is the 9th of December.
    EXPECT_EQ(when.date.day, 9);
    EXPECT_EQ(when.time.minute, 5);
    // Unlike the integer and number reads, a date that cannot be parsed gives the fallback.
    EXPECT_EQ(ini_read_date("n", "word", fallback, f).date.year, 1999);
    EXPECT_EQ(ini_read_date("n", "missing", fallback, f).date.year, 1999);

    // The key is missing, so the default 10 is the start: 10 + 5 = 15 is stored and returned. The
    // increment then finds 15 and gives 16, ignoring its own default, and the decrement of a
    // missing key goes from 0 to -1.
    EXPECT_EQ(ini_add_int(5, "c", "count", 10, f), 15);
    EXPECT_EQ(ini_increment_int("c", "count", 0, f), 16);
    EXPECT_EQ(ini_decrement_int("c", "fresh", 0, f), -1);
    EXPECT_EQ(ini_read_int("c", "count", 0, f), 16);
    EXPECT_EQ(ini_read_int("c", "fresh", 0, f), -1);
}

TEST(IniValues, TextsCrossTheAnsiCodePage)
{
    const std::string dir = folder();
    // A UTF-16 file may hold what the ANSI code page cannot: it comes back
    // as '?'. What it can hold comes back as its bytes.
    const std::u16string text = u"\uFEFF[s]\r\nk=caf\u00E9 \u4E2D \u20AC\r\n";
    // The units are written as they lie in memory, two bytes each; the leading U+FEFF lets the
    // reader recognise the encoding.
    test_world::write_file(dir + "/u.ini", std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2));
    EXPECT_EQ(S(ini_read_string("s", "k", "", (dir + "/u.ini").c_str())), "caf\xE9 ? \x80");
    // A value longer than the read buffer comes back cut to 4,095.
    const std::string long_value(5000, 'v');
    // This goes into the UTF-16 file made above, so the write must cope with a file of that
    // encoding too.
    ASSERT_TRUE(ini_write_string("s", "long", long_value.c_str(), (dir + "/u.ini").c_str()));
    EXPECT_EQ(ini_read_string("s", "long", "", (dir + "/u.ini").c_str()).length, 4095);
    // A path the code page cannot hold travels marked as UTF-8.
    const std::string marked = "|" + dir + "/\xE4\xB8\xAD.ini";
    ASSERT_TRUE(ini_write_string("s", "k", "v", marked.c_str()));
    // The '|' is taken off before the file is opened; on disk the name is the UTF-8 text alone.
    EXPECT_EQ(test_world::read_all(dir + "/\xE4\xB8\xAD.ini"), "[s]\r\nk=v\r\n");
    EXPECT_EQ(S(ini_read_string("s", "k", "", marked.c_str())), "v");
}

TEST(IniValues, EmptyFileNameIsWinIni)
{
    // An empty name and a null one must both lead to WIN.INI; the two keys end up in the same
    // section.
    ASSERT_TRUE(ini_write_string("ini test", "k", "win", ""));
    ASSERT_TRUE(ini_write_string("ini test", "n", "1", nullptr));
    char windows[PATH_MAX];
    ASSERT_GT(pf_profile_folder(windows, sizeof windows), 0u);
    const std::string win_ini = std::string(windows) + "/WIN.INI";
    // Searched for rather than compared whole, since WIN.INI is not this test's own file and may
    // hold other sections.
    EXPECT_NE(test_world::read_all(win_ini).find("[ini test]\r\nk=win\r\nn=1\r\n"), std::string::npos);
    EXPECT_EQ(S(ini_read_string("ini test", "k", "", "")), "win");
    INI_File ini;
    ASSERT_TRUE(ini.load(win_ini.c_str(), 0));
    // The names are given in capitals because INI_File ignores case in sections and, by default,
    // in keys.
    EXPECT_TRUE(ini.get("INI TEST", "K", nullptr));
}

TEST(IniEscape, Table)
{
    // Escaped are '%', both quotes and the control characters below 0x20; 0x7F and above pass
    // through. '%' has to be among them, or a text that already reads "%41" would come back as
    // "A".
    struct Case {
        const char* text;
        const char* escaped;
    } cases[] = {
        {"a%b\"c'd\td", "a%25b%22c%27d%09d"},
        {"line\r\nbreak", "line%0D%0Abreak"},
        {"\x01\x1F ok \x7F\x80\xFF", "%01%1F ok \x7F\x80\xFF"}, // 128 and above stay
        {"", ""},
        {"%%", "%25%25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.escaped);
        String s = make(c.text);
        ini_value_escape(s);
        EXPECT_EQ(S(s), c.escaped);
        ini_value_unescape(s);
        EXPECT_EQ(S(s), c.text);
    }
    // Every "%XX" decodes, in either case; anything else stays.
    struct Un {
        const char* text;
        const char* plain;
    } unescapes[] = {
        {"100%", "100%"},   {"%4G", "%4G"},   {"%4", "%4"},     {"%41%4a%4A", "AJJ"},
        {"%2541", "%41"},   {"%%41", "%A"},   {"%0", "%0"},     {"x%20y", "x y"},
    };
    // Decoding is a single pass whose output is not looked at again: "%2541" gives "%41" and not
    // "A". In "%%41" the first '%' has no two hex digits after it and stays, then "%41" becomes
    // "A".
    for (const Un& u : unescapes) {
        SCOPED_TRACE(u.text);
        String s = make(u.text);
        ini_value_unescape(s);
        EXPECT_EQ(S(s), u.plain);
    }
}

TEST(IniEscape, WrittenEscapedReadsBackWhole)
{
    const std::string file = folder() + "/esc.ini";
    const char* f = file.c_str();
    ASSERT_TRUE(ini_write_escaped("e", "spaced", " x ", f));
    ASSERT_TRUE(ini_write_escaped("e", "tabbed", "\tlead", f));
    ASSERT_TRUE(ini_write_escaped("e", "quotes", "'q\"", f));
    ASSERT_TRUE(ini_write_escaped("e", "plain", "x y", f));
    // The writer adds quotes when the text starts or ends with white space, judged before
    // escaping: "\tlead" is quoted although its escaped form starts with '%'. Quotes inside a
    // value are stored as %22 and %27, so they cannot be mistaken for the added pair.
    EXPECT_EQ(test_world::read_all(file),
              "[e]\r\nspaced=\" x \"\r\ntabbed=\"%09lead\"\r\nquotes=%27q%22\r\nplain=x y\r\n");
    const char* values[][2] = {{"spaced", " x "}, {"tabbed", "\tlead"}, {"quotes", "'q\""}, {"plain", "x y"}};
    for (const auto& v : values) {
        String out;
        // Reading undoes the steps in reverse order: the outer quotes go first, then the escapes
        // are decoded.
        ASSERT_TRUE(ini_read_escaped(&out, "e", v[0], f));
        EXPECT_EQ(S(out), v[1]);
    }
    EXPECT_FALSE(ini_read_escaped(nullptr, "e", "missing", f));
}

// String counts bytes, so the length is halved to get UTF-16 units; a string without data gives an
// empty text.
std::u16string units(const String& w) { return std::u16string(w.data_w() ? w.data_w() : u"", size_t(w.length / 2)); }

TEST(IniUtf16, Table)
{
    // Any UTF-16 text as printable ASCII and back, one value a line.
    struct Case {
        const char* name;
        std::u16string text;
        const char* stored;
    } cases[] = {
        {"empty", u"", ""},
        {"ascii", u"http://example.com/a?b=c", "http://example.com/a?b=c"},
        {"accented", u"caf\u00e9", "caf%C3%A9"},
        {"chinese", u"\u4e2d\u6587", "%E4%B8%AD%E6%96%87"},
        {"emoji", u"\U0001F600!", "%F0%9F%98%80!"},
        {"lines and separators", u"a=b;c\n  lead\r\ntrail ", "a=b;c%0A%20%20lead%0D%0Atrail%20"},
        {"escape and quotes", u"100%41 \"q\" 'r'", "100%2541%20%22q%22%20%27r%27"},
        {"lone surrogate", std::u16string(u"a") + char16_t(0xD800) + u"b", "a%EF%BF%BDb"},
    };
    // Text goes to UTF-8 first, and every byte that is not printable ASCII becomes %XX: U+00E9 is
    // C3 A9 and is stored as %C3%A9. Blanks are escaped here as well, which ini_value_escape does
    // not do, so leading and trailing ones survive without quotes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        String stored;
        ini_value_from_utf16(c.text.data(), int(c.text.size()), stored);
        EXPECT_EQ(S(stored), c.stored);
        String back;
        ini_value_to_utf16(stored, back);
        // A lone surrogate has no UTF-8 form. It is stored as U+FFFD, bytes EF BF BD, so this one
        // case does not return the text that went in.
        if (std::string(c.name) == "lone surrogate")
            EXPECT_TRUE(units(back) == u"a\ufffdb");
        else
            EXPECT_TRUE(units(back) == c.text);
    }
    // Values written by hand: bytes that are not UTF-8 are the ANSI code
    // page's; a broken escape stays as it is.
    struct Hand {
        const char* stored;
        std::u16string text;
    } hand[] = {
        {"caf\xE9", u"caf\u00e9"},
        {"caf\xC3\xA9", u"caf\u00e9"},
        {"%E9t%E9", u"\u00e9t\u00e9"},
        {"50%", u"50%"},
        {"%zz%4", u"%zz%4"},
    };
    // Escapes are decoded before the encoding is judged. "%E9t%E9" becomes the bytes E9 74 E9,
    // which are not valid UTF-8 and are therefore read as Windows-1252, while C3 A9 is valid and
    // gives a single character.
    for (const Hand& h : hand) {
        SCOPED_TRACE(h.stored);
        String back;
        ini_value_to_utf16(make(h.stored), back);
        EXPECT_TRUE(units(back) == h.text);
    }
}

TEST(IniUtf16, LongValuesReadBackWhole)
{
    const std::string file = folder() + "/long.ini";
    const char* f = file.c_str();
    std::string text;
    // Sixteen characters a round reach exactly 20,000, several times the plain read's limit.
    while (text.size() < 20000)
        text += "0123456789abcdef";
    ASSERT_TRUE(ini_write_string("s", "long", text.c_str(), f));
    ASSERT_TRUE(ini_write_string("s", "short", "x", f));
    String out;
    // The plain read keeps its cut; the whole read does not.
    ASSERT_TRUE(ini_read_raw(&out, "s", "long", f));
    EXPECT_EQ(out.length, 4095);
    ASSERT_TRUE(ini_read_raw_whole(&out, "s", "long", f));
    EXPECT_EQ(S(out), text);
    // Exactly one unit short of the first buffer, and exactly filling it.
    for (const int n : {4094, 4095, 4096, 8191}) {
        // A plain read returns 4,095 characters both for a value of that length and for a longer
        // one it has cut. The whole read must tell the two apart, so lengths on both sides of that
        // limit are tried.
        const std::string v(size_t(n), 'v');
        ASSERT_TRUE(ini_write_string("s", "edge", v.c_str(), f));
        ASSERT_TRUE(ini_read_raw_whole(&out, "s", "edge", f));
        EXPECT_EQ(out.length, n);
    }
    // The output still holds a long value here, and the short one must replace it completely.
    ASSERT_TRUE(ini_read_raw_whole(&out, "s", "short", f));
    EXPECT_EQ(S(out), "x");
    EXPECT_FALSE(ini_read_raw_whole(&out, "s", "missing", f));
    EXPECT_FALSE(ini_read_raw_whole(&out, "", "long", f));
}

TEST(IniFile, ParseEdgeCases)
{
    {
        // The byte-order mark is skipped, sections merge ignoring case, the
        // line is trimmed before the split and the value keeps its blanks.
        INI_File ini;
        // Trimming the line removes the blank after "Value" but not the one after '=', so the
        // value becomes " Value". [main] adds its key to [Main] and makes no second section.
        EXPECT_TRUE(ini.parse(make("\xEF\xBB\xBF[Main]\r\nName = Value \r\n[main]\r\nother=1\r\n"), 0));
        EXPECT_EQ(ini.count, 1);
        INI_Section* s = ini.section_find("MAIN");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->count, 2);
        String v;
        EXPECT_TRUE(s->get("name", &v));
        EXPECT_EQ(S(v), " Value");
        EXPECT_TRUE(ini.get("Main", "OTHER", &v));
        EXPECT_EQ(S(v), "1");
    }
    {
        INI_File ini;
        // A '[' counts as a header only at the start of the trimmed line, so none of these lines
        // opens a section, and a text without sections makes parse return false.
        EXPECT_FALSE(ini.parse(make("a=1\r\n b=[x]\r\n ; [not a header]\r\n"), 0));
        EXPECT_EQ(ini.count, 0);
    }
    {
        // '[' without a ']' anywhere after it ends the parse.
        INI_File ini;
        // The broken header loses itself and everything after it, but parse still returns true
        // because [one] was complete.
        EXPECT_TRUE(ini.parse(make("[one]\na=1\n[two\nb=2\nc=3\n"), 0));
        EXPECT_EQ(ini.count, 1);
        EXPECT_TRUE(ini.get("one", "a", nullptr));
        // b must not slip into the section that was open before the broken header.
        EXPECT_FALSE(ini.get("one", "b", nullptr));
        EXPECT_EQ(ini.section_find("two"), nullptr);
    }
    {
        // Every line break; comments, blank lines, empty names; a comment
        // that holds '=' is a key; the later of two keys wins; what
        // follows ']' is ignored; escapes decoded with flag 1.
        INI_File ini;
        // The header's name is trimmed to "S p" and "tail" is dropped. "lead" comes before any
        // section, "=nameless" has no name, and "; note" and "no equals" have no '=', so all four
        // leave nothing behind.
        EXPECT_TRUE(ini.parse(make("lead=ignored\n[ S p ]tail\r; note\n\r# x = y\n\r=nameless\r\n\t\r\nk=1\nK=2\n"
                                   "esc=%41%0A%zz\nno equals\n"),
                              INI_File::DECODE_ESCAPES));
        INI_Section* s = ini.section_find("s p");
        ASSERT_NE(s, nullptr);
        String v;
        EXPECT_TRUE(s->get("# x", &v));
        EXPECT_EQ(S(v), " y");
        EXPECT_TRUE(s->get("k", &v));
        EXPECT_EQ(S(v), "2");
        EXPECT_TRUE(s->get("esc", &v));
        // Lines are split before the escapes are decoded, so the newline from %0A becomes part of
        // the value. "%zz" is not a valid escape and stays.
        EXPECT_EQ(S(v), "A\n%zz");
        EXPECT_FALSE(s->get("", nullptr));
        EXPECT_FALSE(s->get("lead", nullptr));
        EXPECT_FALSE(s->get("no equals", nullptr));
        // The three are "# x", "k" and "esc"; K=2 replaced the value of k and did not add a key.
        EXPECT_EQ(s->count, 3);
    }
    {
        // Without flag 1 values stay escaped.
        INI_File ini;
        ASSERT_TRUE(ini.parse(make("[s]\nesc=%41\n"), 0));
        String v;
        ASSERT_TRUE(ini.get("s", "esc", &v));
        EXPECT_EQ(S(v), "%41");
    }
}

TEST(IniFile, KeepKeyCase)
{
    INI_File ini;
    // Set before parsing, since sections take the flag over when they are created.
    ini.keep_key_case = 1;
    ASSERT_TRUE(ini.parse(make("[Sec]\nKey=v\n"), 0));
    // The flag concerns keys only: the section is still found as "SEC", but the key must match
    // exactly.
    EXPECT_TRUE(ini.get("SEC", "Key", nullptr));
    EXPECT_FALSE(ini.get("sec", "key", nullptr));
    INI_Section* s = ini.section_add("NEW");
    ASSERT_NE(s, nullptr);
    // A section added by hand inherits the flag as well; otherwise the two lookups below would
    // ignore case.
    EXPECT_EQ(s->keep_key_case, 1);
    s->set(make("MiXed"), make("1"));
    EXPECT_TRUE(ini.get("new", "MiXed", nullptr));
    EXPECT_FALSE(ini.get("new", "mixed", nullptr));

    INI_File folded;
    INI_Section* f = folded.section_add("Sec");
    ASSERT_NE(f, nullptr);
    // Adding a name that exists in another case returns the existing section, so no duplicate
    // arises and earlier keys stay.
    EXPECT_EQ(f, folded.section_add("SEC"));
    f->set(make("MiXed"), make("1"));
    EXPECT_TRUE(folded.get("sec", "mixed", nullptr));
    EXPECT_TRUE(folded.get("sec", "MIXED", nullptr));
}

TEST(IniFile, TableSizes)
{
    INI_File ini;
    ini.section_add("a");
    EXPECT_EQ(ini.buckets.count, 26);
    // 51 x 1.25 is 63.75, and the fraction is dropped.
    EXPECT_EQ(ini.section_find("a")->buckets.count, 63); // (50 + 1) x 1.25
    // Parsing builds a new table in the larger size, where section_add alone had started with 26
    // buckets. Sections added before a parse are gone after it.
    ASSERT_TRUE(ini.parse(make("[x]\n"), 0));
    EXPECT_EQ(ini.buckets.count, 63);
    EXPECT_EQ(ini.section_find("a"), nullptr); // parsing starts afresh
}

TEST(IniFile, Loading)
{
    const std::string dir = folder();
    // ".ini" is added to a path without an extension, and what the profile
    // functions wrote is there to read.
    ASSERT_TRUE(ini_write_escaped("Korvex", "Text", "a\tb", (dir + "/conf.ini").c_str()));
    INI_File ini;
    // The file holds a%09b, so the flag is needed to get the tab back.
    ASSERT_TRUE(ini.load((dir + "/conf").c_str(), INI_File::DECODE_ESCAPES));
    String v;
    ASSERT_TRUE(ini.get("korvex", "text", &v));
    EXPECT_EQ(S(v), "a\tb");
    // A file that cannot be read empties the table.
    EXPECT_FALSE(ini.load((dir + "/missing.ini").c_str(), 0));
    // The table still held the [Korvex] section from the load above; a failed load must not leave
    // old values to be read.
    EXPECT_EQ(ini.count, 0);
    // An empty file: true (no sections), or false with flag 2.
    test_world::write_file(dir + "/empty.ini", "");
    EXPECT_TRUE(ini.load((dir + "/empty.ini").c_str(), 0));
    EXPECT_FALSE(ini.load((dir + "/empty.ini").c_str(), INI_File::EMPTY_FAILS));
    // A file without sections still loads.
    test_world::write_file(dir + "/flat.txt", "a=1\n");
    // load reports whether the file could be read, so this succeeds, whereas parse returns false
    // for a text without sections. The path has an extension of its own, so ".ini" is not added.
    EXPECT_TRUE(ini.load((dir + "/flat.txt").c_str(), 0));
    EXPECT_EQ(ini.count, 0);
}

// --- python3's configparser ---

const char k_python[] = "/usr/bin/python3";

// Runs python3 on a script with arguments; its exit code.
int run_python(const std::string& dir, const std::string& script, const std::string& arg)
{
    test_world::write_file(dir + "/check.py", script);
    const std::string path = dir + "/check.py";
    // The list ends with a null pointer, the usual form for starting a process.
    const char* argv[] = {k_python, path.c_str(), arg.c_str(), nullptr};
    // Stays -1 unless the process reports a code, so a failed start cannot pass for the 0 of a
    // successful script.
    int code = -1;
    if (!pf_process_spawn(argv, nullptr, 1, &code))
        return -1;
    return code;
}

// configparser in raw mode (no interpolation), names keeping their case,
// reading the file as Windows-1252 and dumping "section|key|value" lines.
const char k_dump[] =
    "import configparser, sys\n"
    "p = configparser.RawConfigParser(strict=False)\n"
    "p.optionxform = str\n"
    "p.read(sys.argv[1], encoding='cp1252')\n"
    "with open(sys.argv[1] + '.dump', 'w', encoding='cp1252', newline='\\n') as out:\n"
    "    for s in p.sections():\n"
    "        for k, v in p.items(s):\n"
    "            out.write(f'{s}|{k}|{v}\\n')\n";

TEST(IniConfigparser, ReadsWhatWeWrite)
{
    // python3 may be missing on a build machine; the test is then skipped rather than failed.
    if (!std::ifstream(k_python).good())
        GTEST_SKIP() << "no " << k_python;
    const std::string dir = folder();
    const std::string file = dir + "/ours.ini";
    const char* f = file.c_str();
    ASSERT_TRUE(ini_write_string("Korvex", "Plain", "text with spaces inside", f));
    ASSERT_TRUE(ini_write_string("Korvex", "Percent", "100% %(not)s", f));
    ASSERT_TRUE(ini_write_escaped("Korvex", "Escaped", "tab\there 'q'", f));
    ASSERT_TRUE(ini_write_int("Korvex", "Number", -3, f));
    ASSERT_TRUE(ini_write_string("Korvex", "Accent", "caf\xE9", f));
    ASSERT_TRUE(ini_write_string("Korvex", "Empty", "", f));
    ASSERT_TRUE(ini_write_string("Other Section", "Key", "v", f));
    // The section already exists further up, so the key must be inserted there and not after
    // [Other Section], and no second [Korvex] may be opened.
    ASSERT_TRUE(ini_write_string("Korvex", "Late", "added after another section", f));
    ASSERT_TRUE(ini_write_string("Korvex", "Plain", "changed", f));
    ASSERT_TRUE(ini_delete_key("Korvex", "Number", f));
    ASSERT_EQ(run_python(dir, k_dump, file), 0);
    // Plain keeps its first place with the changed value and Number is gone. configparser knows
    // nothing of the %XX escapes, so it shows them as stored.
    EXPECT_EQ(test_world::read_all(file + ".dump"), "Korvex|Plain|changed\n"
                                                    "Korvex|Percent|100% %(not)s\n"
                                                    "Korvex|Escaped|tab%09here %27q%27\n"
                                                    "Korvex|Accent|caf\xE9\n"
                                                    "Korvex|Empty|\n"
                                                    "Korvex|Late|added after another section\n"
                                                    "Other Section|Key|v\n");
}

TEST(IniConfigparser, WeReadWhatItWrites)
{
    if (!std::ifstream(k_python).good())
        GTEST_SKIP() << "no " << k_python;
    const std::string dir = folder();
    const std::string file = dir + "/theirs.ini";
    // configparser writes "name = value" with a blank on each side of '=', a layout our own writer
    // does not produce, and it encodes U+00EF as the single byte EF.
    const char script[] =
        "import configparser, sys\n"
        "p = configparser.RawConfigParser()\n"
        "p.optionxform = str\n"
        "p['Korvex'] = {'Window': '10,20,300,400', 'Path': '/home/u/x y', 'Empty': '', 'Pct': '50%'}\n"
        "p['Other'] = {'Accent': 'na\\u00efve', 'eq': 'a=b'}\n"
        "with open(sys.argv[1], 'w', encoding='cp1252') as f:\n"
        "    p.write(f)\n";
    ASSERT_EQ(run_python(dir, script, file), 0);
    const char* f = file.c_str();
    EXPECT_EQ(S(ini_read_string("Korvex", "Window", "", f)), "10,20,300,400");
    // Found although the file spells both names with capitals: the profile reads ignore case.
    EXPECT_EQ(S(ini_read_string("korvex", "path", "", f)), "/home/u/x y");
    String v;
    // The line is "Empty = " with nothing after the blank; it must count as present and empty.
    EXPECT_TRUE(ini_read_raw(&v, "Korvex", "Empty", f));
    EXPECT_EQ(S(v), "");
    EXPECT_EQ(S(ini_read_string("Korvex", "Pct", "", f)), "50%");
    EXPECT_EQ(S(ini_read_string("Other", "Accent", "", f)), "na\xEFve");
    // Split at the first '=' only; the second belongs to the value.
    EXPECT_EQ(S(ini_read_string("Other", "eq", "", f)), "a=b");
    INI_File ini;
    ASSERT_TRUE(ini.load(f, 0));
    ASSERT_TRUE(ini.get("other", "eq", &v));
    EXPECT_EQ(S(v), " a=b"); // the parsed text keeps the blank after '='
    // Our changes to its file, read back by it.
    ASSERT_TRUE(ini_write_string("Korvex", "Window", "1,2,3,4", f));
    ASSERT_TRUE(ini_write_string("Korvex", "New", "n", f));
    ASSERT_TRUE(ini_write_string("Third", "t", "3", f));
    ASSERT_EQ(run_python(dir, k_dump, file), 0);
    // Window changed in place, New joined the end of [Korvex] ahead of [Other], and Third became a
    // new section at the end; the other entries came through unchanged.
    EXPECT_EQ(test_world::read_all(file + ".dump"), "Korvex|Window|1,2,3,4\n"
                                                    "Korvex|Path|/home/u/x y\n"
                                                    "Korvex|Empty|\n"
                                                    "Korvex|Pct|50%\n"
                                                    "Korvex|New|n\n"
                                                    "Other|Accent|na\xEFve\n"
                                                    "Other|eq|a=b\n"
                                                    "Third|t|3\n");
}

} // namespace
