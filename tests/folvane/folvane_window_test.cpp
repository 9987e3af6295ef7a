// The text editor window headless: files in each encoding opened and saved
// again (checked against iconv and file(1)), the nonstandard code pages and
// the remembered list, the unconvertible count and its warning, the safe
// save under injected write faults, the modified state across type
// changes, the reload, the backups and the settings.

#include "folvane/folvane_window.h"

#include "controls/edit/kx_keystroke.h"
#include "core/values/kx_serializer.h"
#include "core/values/kx_var.h"
#include "files/paths/kx_narrow_path.h"
#include "folvane/document_text.h"
#include "folvane/folvane_preferences.h"
#include "folvane/folvane_text.h"
#include "folvane/screenshots_output.h"
#include "controls/combo/kx_combobox.h"
#include "controls/kx_button.h"
#include "controls/pickers/kx_file_edit.h"
#include "controls/kx_radio_button.h"
#include "controls/kx_text_control.h"
#include "platform/fs/pf_fd.h"
#include "system/config/kx_config.h"
#include "system/config/kx_ini.h"
#include "system/config/kx_speller.h"
#include "system/shell/kx_shell_folders.h"
#include "platform/runtime/pf_process.h"
#include "platform/shell/pf_shell_dialogs.h"
#include "tests/dialogs/prompt_world.h"
#include "tests/support/test_world.h"
#include "window/kx_framework.h"
#include "window/kx_instance_sync.h"
#include "window/kx_live_objects.h"
#include "window/kx_message_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kx {
namespace {

namespace fs = std::filesystem;
using prompt_world::PromptTest;

// Takes the long way round through the framework's wide String. The result is built from pointer
// and length, so a NUL inside the converted text does not cut it short, and a String without data
// gives an empty string instead of constructing one from null.
std::string fv_utf8(const std::u16string& u)
{
    String w = wide_of_u16(u);
    String s = utf8_of_wide(w);
    return s.data ? std::string(s.data, size_t(s.length)) : std::string();
}

// One "title|text" entry for each message box, in the order they came. The fixture's boxes() hands
// the list out and empties it, so a later check sees only the boxes raised since the previous one.
std::vector<std::string> g_fv_boxes;
// Return values for the coming boxes, taken from the front. With the queue empty the hook answers
// 0, which the code under test takes as OK; the tests queue -1 for Cancel.
std::deque<int> g_fv_answers;
// Stands in for the real message box while the fixture has it installed: it records the request
// and answers from the queue, so no test waits for a user.
int fv_box_hook(const MessageBoxRequest& r)
{
    // A request carries its strings either wide or narrow, as its wide flag says. Null pointers
    // become empty strings here because std::string must not be constructed from a null pointer.
    const std::string title = r.wide ? fv_utf8(r.title_w ? r.title_w : u"") : (r.title ? r.title : "");
    const std::string text = r.wide ? fv_utf8(r.text_w ? r.text_w : u"") : (r.text ? r.text : "");
    g_fv_boxes.push_back(title + "|" + text);
    if (g_fv_answers.empty())
        return 0; // OK
    const int a = g_fv_answers.front();
    g_fv_answers.pop_front();
    return a;
}

// Reads in binary, so CR LF pairs and NUL bytes arrive as they are on the disk. A file that cannot
// be opened gives an empty string, the same as an empty file; tests that care about existence ask
// fs::exists.
std::string fv_read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void fv_write(const std::string& path, const std::string& bytes)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // next line of a test can already read the file. An existing file is cut to nothing first.
    std::ofstream(path, std::ios::binary) << bytes;
}

// A shell command's standard output.
std::string fv_run(const std::string& command)
{
    std::string out;
    // popen hands the command to the shell, which is why callers can use pipes, redirections and
    // exit status operators. Only standard output is collected, so a path in the command has to be
    // quoted by the caller.
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[4096];
    size_t n;
    // The count from fread decides how much is appended, so NUL bytes and a short last block are
    // both kept correctly.
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    pclose(p);
    return out;
}

// The file dialogs: each answers the next queued path (empty: cancelled).
class FvPicker : public PfShellPicker {
public:
    std::deque<std::u16string> answers;
    // Each request the window made, kept even when the answer was a cancel, so a test can check
    // how often a dialog was asked for.
    std::vector<PfFilePickRequest> requests;
    // Two ways lead to a cancelled dialog: an empty queue, and a queued empty path. The second
    // uses up its entry, so a cancel can be placed between two real answers.
    bool pick_files(const PfFilePickRequest& request, PfFilePickChoice& choice) override
    {
        requests.push_back(request);
        if (answers.empty())
            return false;
        const std::u16string a = answers.front();
        answers.pop_front();
        if (a.empty())
            return false;
        choice.paths = {a};
        return true;
    }
    bool pick_folder(const PfFolderPickRequest&, PfFolderPickChoice&) override { return false; }
    // Agrees to the replace notice alone; any other notice gets false.
    bool notice(PfPickNotice notice, const std::u16string&) override { return notice == PfPickNotice::replace; }
};

// A settings store in memory that works both ways. While saving is set, value() takes the caller's
// value; otherwise it looks the name up, and for an unknown name returns false with the caller's
// variable untouched, so whatever the caller does for a missing key is exercised too.
class FvSettings : public Serializer {
public:
    std::map<std::string, Var> values;
    // The map sorts its keys by name, so the order in which they were written has to be kept apart
    // from it. A name written twice appears twice here.
    std::vector<std::string> order;
    bool value(const char* name, Var& v) override
    {
        if (saving) {
            values[name] = v;
            order.push_back(name);
            return true;
        }
        auto it = values.find(name);
        if (it == values.end())
            return false;
        v = it->second;
        return true;
    }
};

// The common ground of the window tests: a fresh folder for the documents, a message box and a
// file picker that answer by themselves, and one window that make() builds and the fixture owns.
class FolvaneWindowTest : public PromptTest {
public:
    void SetUp() override
    {
        PromptTest::SetUp();
        g_fv_boxes.clear();
        g_fv_answers.clear();
        previous_box = message_box_hook_set(fv_box_hook);
        previous_picker = pf_shell_picker_set(&picker);
        dir = test_world::temp_folder("fvdocs");
        ASSERT_FALSE(dir.empty());
        backups = dir + "/backups";
    }
    // googletest runs this even after a failed assertion in the test or in SetUp. The write fault
    // goes first so that it cannot hit the work that follows; the window is destroyed while the
    // box hook and the picker are still installed, because its destruction could still reach them;
    // the folder goes after the window that uses it.
    void TearDown() override
    {
        pf_write_fault_clear();
        window.reset();
        pf_shell_picker_set(previous_picker);
        message_box_hook_set(previous_box);
        // The folder name is still empty when SetUp stopped before it was assigned or could not
        // get a folder.
        if (!dir.empty())
            fs::remove_all(dir);
        PromptTest::TearDown();
    }
    // Builds the window and returns a reference to the one the fixture owns. A second call in the
    // same test would destroy the first window, so references from before would no longer be
    // valid.
    FolvaneWindow& make(bool tabbed = true)
    {
        window = std::make_unique<FolvaneWindow>();
        window->tdi = tabbed ? 1 : 0;
        window->tdi_stored = 0;
        // The tests' backups go into a folder below the test's own one, set before the window is
        // created. The path is widened char by char, which is right for an ASCII path.
        window->backup_folder_override = wide_of_u16(std::u16string(backups.begin(), backups.end()));
        EXPECT_TRUE(window->style_set(0x1F));
        // Creates the tab bar only if creating the window has not already done so; tests such as
        // the tab tip and the close button need it to exist.
        if (tabbed && !window->tab_bar) {
            EXPECT_TRUE(window->tabs_create());
        }
        messages_pump_no_input();
        // Whatever creating the window put up is dropped, so the counts of boxes in the tests
        // start from zero.
        g_fv_boxes.clear();
        return *window;
    }
    // Puts a file into the test's folder and returns its full path. The same name given again
    // overwrites the earlier file.
    std::string file(const std::string& name, const std::string& bytes)
    {
        const std::string p = dir + "/" + name;
        fv_write(p, bytes);
        return p;
    }
    // The swap with an empty vector both returns the list and clears it. Calling it twice in a row
    // therefore gives an empty second result, which several tests use as a check that nothing new
    // was shown.
    static std::vector<std::string> boxes()
    {
        std::vector<std::string> out;
        out.swap(g_fv_boxes);
        return out;
    }
    std::u16string units() { return window->current_editbox_get()->units_get(); }
    std::string status() { return window->status_text.data ? window->status_text.data : ""; }

    std::unique_ptr<FolvaneWindow> window;
    std::string dir, backups;
    MessageBoxHook previous_box = nullptr;
    FvPicker picker;
    PfShellPicker* previous_picker = nullptr;
};

// --- The pure conversions ---

TEST(FolvaneText, MarksAreTestedInOrder)
{
    // The first literal is split before the letter a because a hex escape takes in as many hex
    // digits as follow it, and a is one.
    struct Case {
        std::string bytes;
        int type, length;
    } cases[] = {
        {"\xFE\xFF" "a", FOLVANE_TYPE_UTF16BE, 2},  {"\xFF\xFE", FOLVANE_TYPE_UTF16LE, 2},
        {"\xEF\xBB\xBF", FOLVANE_TYPE_UTF8, 3},       {"\xEF\xBB", -1, 0},
        {"\xFF", -1, 0},                              {"", -1, 0},
        {"\xFF\xFE\x00\x00", FOLVANE_TYPE_UTF16LE, 2}, // UTF-32 LE's mark reads as UTF-16 LE's
    };
    for (const Case& c : cases) {
        // Starts at a value no case expects, so the test also proves that the length is written,
        // as 0, when no mark is found.
        int length = -1;
        EXPECT_EQ(folvane_bom_detect(c.bytes, length), c.type);
        EXPECT_EQ(length, c.length);
    }
}

TEST(FolvaneText, Utf8ValidityAgreesWithIconv)
{
    // Valid samples of one to four bytes stand beside the classic invalid ones: the overlong C0
    // AF, the surrogate ED A0 80, F4 90 80 80 for U+110000 just past the last code point, a
    // sequence cut after two of three bytes, a lone continuation byte and FF. EF BF BF is valid
    // although U+FFFF is a noncharacter; F0 8F BF BF is the same value in overlong form.
    const std::string samples[] = {"plain", "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xC0\xAF",
                                   "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE4\xB8", "\x80", "a\xFF" "b",
                                   "\xEF\xBF\xBF", "\xF0\x8F\xBF\xBF"};
    const std::string dir = test_world::temp_folder("fvutf8");
    for (const std::string& s : samples) {
        const std::string p = dir + "/s";
        fv_write(p, s);
        // The shell turns iconv's exit status into a word on standard output, the one thing fv_run
        // returns. iconv's own output and messages are thrown away.
        const bool iconv_ok =
            fv_run("iconv -f UTF-8 -t UTF-16LE '" + p + "' >/dev/null 2>&1 && echo ok || echo bad") == "ok\n";
        EXPECT_EQ(folvane_utf8_valid(s.data(), s.size()), iconv_ok) << s;
    }
    fs::remove_all(dir);
}

TEST(FolvaneText, OddUtf16EndsInReplacementCharacter)
{
    // The length is passed because the bytes contain NULs. Little-endian, 61 00 makes the letter a
    // and the single byte left over becomes U+FFFD; in the next line the same happens with the
    // high byte first.
    EXPECT_EQ(folvane_utf16_of_bytes("a\0b", 3, false), std::u16string(u"a\uFFFD"));
    EXPECT_EQ(folvane_utf16_of_bytes("\0a\0", 3, true), std::u16string(u"a\uFFFD"));
    EXPECT_EQ(folvane_utf16_of_bytes("", 0, false), std::u16string());
}

TEST(FolvaneText, LineBreaksBecomeCrLf)
{
    // A CR directly after an LF belongs to the same break: d, LF, CR, e comes out with one CR LF
    // between d and e, not two. CR LF pairs pass through unchanged.
    EXPECT_EQ(folvane_crlf_bytes("a\nb\rc\r\nd\n\re"), "a\r\nb\r\nc\r\nd\r\ne");
    EXPECT_EQ(folvane_crlf_units(u"a\nb\rc\r\nd\n\re\n"), std::u16string(u"a\r\nb\r\nc\r\nd\r\ne\r\n"));
    // The check that lets a save skip the copy agrees with the conversion.
    for (const std::u16string t : {u"", u"a", u"a\r\n", u"\r", u"\n", u"a\r\nb\r", u"\n\r", u"\r\n\r\n", u"x\r\ny\nz"})
        EXPECT_EQ(folvane_crlf_needed(t.data(), t.size()), folvane_crlf_units(t) != t) << fv_utf8(t);
}

// --- Opening by the mark, saving again ---

TEST_F(FolvaneWindowTest, OrdinaryOpenByMarkAndSaveAgain)
{
    // Built with explicit lengths, since UTF-16 text is full of NUL bytes and a plain literal
    // would end at the first one: 2 bytes of mark and 4 units of 2 bytes each.
    const std::string le = std::string("\xFF\xFE", 2) + std::string("h\0i\0\r\0\n\0", 8);
    const std::string be = std::string("\xFE\xFF", 2) + std::string("\0h\0i\0\r\0\n", 8);
    const std::string u8 = "\xEF\xBB\xBF" "h\xC3\xA9\r\n";
    // Without a mark nothing is guessed. The bytes C3 A9 show as two characters and not as one
    // accented letter, and UTF-16 without a mark opens as ASCII with its NULs kept in the text.
    // The wide flag says whether the editbox holds 16-bit units.
    struct Case {
        const char* name;
        std::string bytes;
        const char* encoding;
        bool wide;
        std::u16string text;
        std::string status_label;
    } cases[] = {
        {"le.txt", le, "Unicode/LE", true, u"hi\r\n", " (Unicode/LE)"},
        {"be.txt", be, "Unicode/BE", true, u"hi\r\n", " (Unicode/BE)"},
        {"u8.txt", u8, "UTF-8", true, u"h\u00e9\r\n", " (UTF-8)"},
        {"plain8.txt", "h\xC3\xA9\r\n", "ASCII", false, u"h\u00c3\u00a9\r\n", " (ASCII)"},
        {"nomark16.txt", std::string("h\0i\0", 4), "ASCII", false, std::u16string(u"h\0i\0", 4), " (ASCII)"},
        {"nul.txt", std::string("a\0\r\nb", 5), "ASCII", false, std::u16string(u"a\0\r\nb", 5), " (ASCII)"},
        {"empty.txt", "", "ASCII", false, u"", " (ASCII)"},
    };
    FolvaneWindow& w = make();
    for (const Case& c : cases) {
        const std::string p = file(c.name, c.bytes);
        ASSERT_EQ(w.open(p.c_str(), 0), 0) << c.name;
        EXPECT_STREQ(w.encoding_name_get(), c.encoding) << c.name;
        EXPECT_EQ(w.current_editbox_get()->wide(), c.wide) << c.name;
        EXPECT_EQ(units(), c.text) << c.name;
        EXPECT_FALSE(w.current_is_modified()) << c.name;
        // Two blanks end the message and the label starts with another, so three stand between the
        // closing quote and the bracket.
        EXPECT_EQ(status(), "Opened document \"" + p + "\"  " + c.status_label) << c.name;
        // Saved unchanged, the file keeps every byte.
        const std::string again = dir + "/again-" + c.name;
        ASSERT_TRUE(w.write_to(again.c_str())) << c.name;
        EXPECT_EQ(fv_read(again), c.bytes) << c.name;
    }
    EXPECT_TRUE(boxes().empty());
    // file(1) names the saved UTF-16 file with its mark and line ends.
    const std::string described = fv_run("file -b '" + dir + "/again-le.txt'");
    EXPECT_NE(described.find("UTF-16, little-endian"), std::string::npos) << described;
    EXPECT_NE(described.find("CRLF line terminators"), std::string::npos) << described;
    const std::string described8 = fv_run("file -b '" + dir + "/again-u8.txt'");
    EXPECT_NE(described8.find("with BOM"), std::string::npos) << described8;
    EXPECT_NE(described8.find("CRLF line terminators"), std::string::npos) << described8;
}

TEST_F(FolvaneWindowTest, InvalidUtf8AfterMarkOpensAsAsciiWithoutMark)
{
    FolvaneWindow& w = make();
    // FF cannot occur anywhere in UTF-8, so the mark promises something the contents do not keep.
    const std::string p = file("bad.txt", "\xEF\xBB\xBF" "a\xFF" "b");
    ASSERT_EQ(w.open(p.c_str(), 0), 0);
    EXPECT_STREQ(w.encoding_name_get(), "ASCII");
    // Looks at the stored bytes rather than at units(), which would hand them out as 16-bit units.
    // The mark is gone and the FF byte is still there.
    const String& text = w.current_editbox_get()->layout_text.text;
    EXPECT_EQ(std::string(text.data, size_t(text.length)), "a\xFF" "b");
    const auto shown = boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Error|The document appears to be in UTF-8, but the contents are not valid UTF-8.  It will "
                        "be opened as plain text.");
}

TEST_F(FolvaneWindowTest, OpenFailuresLeaveTheWindowAsItWas)
{
    FolvaneWindow& w = make();
    const std::string missing = dir + "/missing.txt";
    EXPECT_NE(w.open(missing.c_str(), 0), 0);
    EXPECT_EQ(w.documents.count, 0);
    ASSERT_EQ(boxes().size(), 1u);
    // An entry of the recent list that cannot be opened fails with a return value only, whereas
    // the ordinary open above showed one box. That box was already taken out by boxes(), so the
    // empty check here is about this call.
    EXPECT_NE(w.open(missing.c_str(), DOCUMENT_OPEN_RECENT), 0);
    EXPECT_TRUE(boxes().empty());
    // A path of blanks and a null path both give 2, and neither is tried as a file name.
    EXPECT_EQ(w.open("  \t", 0), 2);
    EXPECT_EQ(w.open(nullptr, 0), 2);
}

// --- Nonstandard code pages ---

TEST_F(FolvaneWindowTest, NonstandardCodePagesDecodeAsIconvDoes)
{
    FolvaneWindow& w = make();
    // Holds letters of one, two, three and four UTF-8 bytes. The last, U+1F600, is a surrogate
    // pair in UTF-16, so the UTF-32 cases must join and split pairs properly to give the same
    // units back.
    const std::u16string text = u"Gr\u00fc\u00dfe \u4e2d\u6587 \u0627\u0644\U0001F600\r\n";
    // The third column is the document type the window settles on. UTF-32 takes the UTF-16 type of
    // its byte order, and UTF-7 keeps the ASCII type with its code page beside it.
    struct Case {
        int code_page;
        const char* iconv_name;
        const char* encoding;
    } cases[] = {
        {1200, "UTF-16LE", "Unicode/LE"}, {1201, "UTF-16BE", "Unicode/BE"}, {12000, "UTF-32LE", "Unicode/LE"},
        {12001, "UTF-32BE", "Unicode/BE"}, {65001, "UTF-8", "UTF-8"},       {65000, "UTF-7", "ASCII"},
    };
    const std::string source = file("source.txt", fv_utf8(text));
    for (const Case& c : cases) {
        const std::string p = dir + "/cp" + std::to_string(c.code_page) + ".txt";
        // With the byte order in its name, iconv writes no mark, so the files have nothing but the
        // code page argument to say how they are encoded.
        ASSERT_EQ(std::system(("iconv -f UTF-8 -t " + std::string(c.iconv_name) + " '" + source + "' > '" + p + "'").c_str()), 0);
        ASSERT_TRUE(w.open_nonstandard(String::from_cstr(p.c_str()), 0, c.code_page)) << c.code_page;
        EXPECT_STREQ(w.encoding_name_get(), c.encoding) << c.code_page;
        EXPECT_EQ(units(), text) << c.code_page;
        EXPECT_EQ(w.remembered_code_page(String::from_cstr(p.c_str())), c.code_page);
        // Saved again: no mark, the bytes iconv gives (UTF-32 comes back as
        // UTF-16; UTF-7 goes through iconv both ways).
        const std::string out = p + ".saved";
        ASSERT_TRUE(w.write_to(out.c_str())) << c.code_page;
        const std::string saved = fv_read(out);
        // UTF-7 allows several spellings of the same text, so the saved bytes need not match
        // iconv's. The text is decoded again and compared instead.
        if (c.code_page == 65000) {
            EXPECT_EQ(fv_run("iconv -f UTF-7 -t UTF-8 '" + out + "'"), fv_utf8(text));
        } else if (c.code_page == 12000 || c.code_page == 12001) {
            // A UTF-32 file is saved in 2-byte units of the same byte order, so it is read back
            // here as UTF-16LE for 12000 and UTF-16BE for 12001.
            EXPECT_EQ(fv_run("iconv -f " + std::string(c.code_page == 12000 ? "UTF-16LE" : "UTF-16BE") +
                             " -t UTF-8 '" + out + "'"),
                      fv_utf8(text));
        } else {
            EXPECT_EQ(saved, fv_read(p)) << c.code_page;
        }
        EXPECT_FALSE(w.current_is_modified());
    }
    EXPECT_TRUE(boxes().empty());
}

TEST_F(FolvaneWindowTest, NonstandardFailuresAndMarks)
{
    FolvaneWindow& w = make();
    // C0 AF is an overlong form and so invalid. The open still succeeds, as the next lines show:
    // the user gets the text as ASCII and a box that says so.
    const std::string bad8 = file("bad8.txt", "a\xC0\xAF");
    ASSERT_TRUE(w.open_nonstandard(String::from_cstr(bad8.c_str()), 0, 65001));
    EXPECT_STREQ(w.encoding_name_get(), "ASCII");
    EXPECT_EQ(boxes(), std::vector<std::string>{"Error|The document is not valid UTF-8.  It will be opened as plain text."});
    // UTF-7 is made of 7-bit bytes, so FF is invalid inside the shifted part between plus and
    // minus.
    const std::string bad7 = file("bad7.txt", "a+\xFF-");
    ASSERT_TRUE(w.open_nonstandard(String::from_cstr(bad7.c_str()), 0, 65000));
    EXPECT_EQ(boxes(), std::vector<std::string>{"Error|The document is not valid UTF-7.  It will be opened as plain text."});
    // An odd byte count in UTF-16: the half unit at the end shows as U+FFFD.
    const std::string odd = file("odd.txt", std::string("a\0b", 3));
    ASSERT_TRUE(w.open_nonstandard(String::from_cstr(odd.c_str()), 0, 1200));
    EXPECT_EQ(units(), std::u16string(u"a\uFFFD"));
    // A file with a mark is opened the ordinary way after the question.
    const std::string marked = file("marked.txt", "\xEF\xBB\xBF" "x");
    // Cancel for the first try, which opens nothing. The second try finds the queue empty, gets
    // OK, and the mark then decides: the document becomes UTF-8 although 1252 was asked for.
    g_fv_answers.push_back(-1);
    EXPECT_FALSE(w.open_nonstandard(String::from_cstr(marked.c_str()), 0, 1252));
    EXPECT_EQ(boxes().size(), 1u);
    ASSERT_TRUE(w.open_nonstandard(String::from_cstr(marked.c_str()), 0, 1252));
    EXPECT_STREQ(w.encoding_name_get(), "UTF-8");
}

TEST_F(FolvaneWindowTest, TwentySixthRememberedCodePagePushesTheOldestOut)
{
    FolvaneWindow& w = make();
    std::vector<std::string> paths;
    // The list holds 25 entries. The twenty-sixth file, n25, pushes out n0, the first one added,
    // while n1 is still known.
    for (int i = 0; i < 26; ++i) {
        paths.push_back(file("n" + std::to_string(i) + ".txt", "x"));
        ASSERT_TRUE(w.open_nonstandard(String::from_cstr(paths.back().c_str()), 0, 1250));
    }
    EXPECT_EQ(w.remembered_code_pages.count, 25);
    EXPECT_EQ(w.remembered_code_page(String::from_cstr(paths[0].c_str())), -1);
    EXPECT_EQ(w.remembered_code_page(String::from_cstr(paths[1].c_str())), 1250);
    EXPECT_EQ(w.remembered_code_page(String::from_cstr(paths[25].c_str())), 1250);
    // Letter case tells paths apart.
    std::string upper = paths[1];
    upper[upper.size() - 5] = 'X';
    EXPECT_EQ(w.remembered_code_page(String::from_cstr(upper.c_str())), -1);
}

// --- Saving in a code page ---

TEST_F(FolvaneWindowTest, UnconvertibleCharactersAreCountedAsIconvDrops)
{
    FolvaneWindow& w = make();
    const std::u16string text = u"caf\u00e9 \u20ac \u4e2d\u6587 \u0627 \u0005 end";
    const std::string p = file("w1252.txt", "x");
    // Opened in 1250 so that the document has a code page of its own and the path is remembered;
    // the last check of the test needs that entry to see it go.
    ASSERT_TRUE(w.open_nonstandard(String::from_cstr(p.c_str()), 0, 1250));
    ASSERT_TRUE(w.current_editbox_get()->text_set_w_n(text.data(), int32_t(text.size())));
    // Sets the code page straight in the instance, so the next save has to convert the 16-bit text
    // to 1252.
    w.current_instance_get()->code_page = 1252;
    // iconv -c drops what CP1252 lacks; U+0005 is counted as well.
    const std::string source = file("src.txt", fv_utf8(text));
    const std::string kept = fv_run("iconv -c -f UTF-8 -t CP1252 '" + source + "' 2>/dev/null");
    // Each character here is one UTF-16 unit, and each one kept is one byte in CP1252, so the
    // difference of the sizes is the number dropped. The text has 17 units, iconv keeps 14 bytes,
    // and one is added for U+0005, which iconv keeps: 17 - 14 + 1 = 4.
    const int dropped = int(text.size()) - int(kept.size()) + 1;
    g_fv_answers.push_back(-1); // Cancel: nothing written
    EXPECT_FALSE(w.write_to(p.c_str()));
    // The question comes before the file is touched, so Cancel leaves the old contents in place
    // and the document modified.
    EXPECT_EQ(fv_read(p), "x");
    auto shown = boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Warning|There are " + std::to_string(dropped) +
                            " characters that cannot be converted to code page 1252.\r\n\r\nConsider changing to "
                            "UTF-8 or unicode (File menu > Document Type).");
    EXPECT_TRUE(w.current_is_modified());
    ASSERT_TRUE(w.write_to(p.c_str())); // OK
    // After OK the four counted characters each become one question mark. The accented e and the
    // euro sign have places in 1252, E9 and 80, and survive.
    EXPECT_EQ(fv_read(p), "caf\xE9 \x80 ?? ? ? end");
    EXPECT_EQ(status(), "Document saved to \"" + p + "\"   (ASCII, code page 1252)");
    EXPECT_EQ(w.remembered_code_page(String::from_cstr(p.c_str())), -1); // the system's code page
}

TEST_F(FolvaneWindowTest, UnicodeInABatchFileIsWrittenWithAWarning)
{
    FolvaneWindow& w = make();
    ASSERT_TRUE(w.document_new());
    ASSERT_TRUE(w.current_editbox_get()->text_set_w(u"echo \u4e2d"));
    // The extension is in capitals, so the check for batch files has to ignore letter case to
    // pass.
    const std::string p = dir + "/run.BAT";
    ASSERT_TRUE(w.write_to(p.c_str()));
    EXPECT_EQ(fv_read(p), "\xEF\xBB\xBF" "echo \xE4\xB8\xAD");
    // The warning stands in the status line where the usual report of a save would be. No question
    // is asked, and the file is written with its mark.
    EXPECT_EQ(status(), "Document saved, but be warned that batch files only support ASCII.");
}

// --- Saving safely ---

TEST_F(FolvaneWindowTest, AFailedWriteLeavesTheOldFile)
{
    FolvaneWindow& w = make();
    // With backups off, the operations counted by the write fault belong to the save itself.
    w.backups_enabled = 0;
    const std::string old_text = "the old text\r\n";
    const std::string p = file("keep.txt", old_text);
    ASSERT_EQ(w.open(p.c_str(), 0), 0);
    for (PfFaultMode mode : {PF_FAULT_STOP, PF_FAULT_FULL}) {
        // The mode's number makes the text differ between the two rounds. A round normally ends
        // with a successful save, and the next one needs a changed document again.
        const std::string new_text = "a much longer new text that would be cut short " + std::to_string(int(mode));
        ASSERT_TRUE(w.current_editbox_get()->text_set(new_text.c_str()));
        // Lets one more operation succeed in each pass, so the failure moves step by step through
        // the whole save. The loop ends at the first save that gets through.
        for (int64_t allowed = 0; allowed < 8; ++allowed) {
            // Restores the starting point, since the previous pass may have failed after the new
            // text was already in place.
            fv_write(p, old_text);
            pf_write_fault_set(allowed, 28, mode);
            const bool saved = w.write_to(p.c_str());
            // Cleared before anything else is read or written, so the fault hits only the save.
            pf_write_fault_clear();
            if (saved)
                break; // the save needs fewer operations than allowed
            // The old text whole, or (a failure after the rename, when the
            // folder is synced) the new text whole; never a cut-off file.
            const std::string now = fv_read(p);
            EXPECT_TRUE(now == old_text || now == new_text) << allowed << " " << now;
            // When not even the first operation is allowed, nothing can have replaced the file, so
            // the new text is not accepted here.
            if (allowed == 0) {
                EXPECT_EQ(now, old_text);
            }
            // A failed save must not clear the modified state, or the editor could be closed
            // without a question while the text exists only in memory.
            EXPECT_TRUE(w.current_is_modified());
            auto shown = boxes();
            ASSERT_EQ(shown.size(), 1u);
            // rfind from position 0 tests only how the string starts. What follows the blank line
            // is left out of the comparison.
            EXPECT_EQ(shown[0].rfind("Save Error|Unable to save file \"" + p + "\".\r\n\r\n", 0), 0u) << shown[0];
        }
    }
    // Nothing is left beside it.
    int files = 0;
    // Counts plain files in the test's folder. The document is the only one expected, so a
    // temporary file left by any of the failed saves would raise the count.
    for (const auto& e : fs::directory_iterator(dir))
        files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);
}

TEST_F(FolvaneWindowTest, LockFileRewritesThroughTheHeldFile)
{
    FolvaneWindow& w = make();
    // Set before the open, because the file is taken hold of when the document is opened.
    w.lock_file = 1;
    w.backups_enabled = 0;
    const std::string p = file("held.txt", "a long first text\r\n");
    ASSERT_EQ(w.open(p.c_str(), 0), 0);
    FolvaneInstance* in = w.current_instance_get();
    ASSERT_TRUE(in->file && in->file->is_open() && in->file->can_write);
    const File* held = in->file.get();
    // Shorter than what is on the disk: 7 bytes over 19. If the save only wrote from the start and
    // did not cut the file, the last 12 bytes of the old text would remain.
    ASSERT_TRUE(w.current_editbox_get()->text_set("short\r\n"));
    ASSERT_TRUE(w.write_to(p.c_str()));
    EXPECT_EQ(in->file.get(), held); // the same handle, the file cut at the new end
    EXPECT_EQ(fv_read(p), "short\r\n");
    // Saved elsewhere, the new file is the one held.
    const std::string q = dir + "/elsewhere.txt";
    ASSERT_TRUE(w.write_to(q.c_str()));
    ASSERT_TRUE(in->file && in->file->is_open());
    EXPECT_EQ(std::string(in->file->path.data), q);
    EXPECT_EQ(fv_read(q), "short\r\n");
}

TEST_F(FolvaneWindowTest, NothingLandsInTheTemporaryFolder)
{
    // Lists the whole temporary root with its subfolders. The order of a directory iteration is
    // not specified, so the paths are sorted to make two listings comparable.
    const auto listing = [] {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(test_world::temp_root()))
            out.push_back(e.path().string());
        std::sort(out.begin(), out.end());
        return out;
    };
    FolvaneWindow& w = make();
    const std::string p = file("message.eml", "Subject: secret\r\n\r\nbody\r\n");
    // Taken after the window and the document file exist, so only what opening and saving leave
    // behind can make a difference.
    const auto before = listing();
    ASSERT_EQ(w.open(p.c_str(), 0), 0);
    ASSERT_TRUE(w.current_editbox_get()->text_set("Subject: secret\r\n\r\nedited\r\n"));
    ASSERT_TRUE(w.write_to(p.c_str()));
    std::vector<std::string> after = listing();
    // The backups folder is the test's own stand-in for the data folder.
    after.erase(std::remove_if(after.begin(), after.end(),
                               [&](const std::string& s) { return s.rfind(backups, 0) == 0; }),
                after.end());
    EXPECT_EQ(after, before);
}

// --- State ---

TEST_F(FolvaneWindowTest, TypeSwitchesMarkTheDocumentModified)
{
    FolvaneWindow& w = make();
    const std::string p = file("t.txt", "text");
    ASSERT_EQ(w.open(p.c_str(), 0), 0);
    EXPECT_FALSE(w.current_is_modified());
    // Changing the type changes the bytes a save would write, so a document with text counts as
    // modified although no character was edited.
    w.document_type_set(FOLVANE_TYPE_UTF8);
    EXPECT_TRUE(w.current_editbox_get()->wide());
    EXPECT_TRUE(w.current_is_modified());
    EXPECT_EQ(status(), "The document is now UTF-8.");
    w.document_type_set(FOLVANE_TYPE_ASCII);
    EXPECT_FALSE(w.current_editbox_get()->wide());
    // Going back to the first type does not take the modified state back. Only the save below
    // clears it.
    EXPECT_TRUE(w.current_is_modified());
    ASSERT_TRUE(w.write_to(p.c_str()));
    EXPECT_FALSE(w.current_is_modified());
    // An empty document stays unmodified.
    ASSERT_TRUE(w.document_new());
    w.document_type_set(FOLVANE_TYPE_UTF16BE);
    EXPECT_FALSE(w.current_is_modified());
    // The mark toggle counts as a change of the file.
    w.command(FOLVANE_USE_BOM_TOGGLE);
    EXPECT_EQ(w.current_instance_get()->use_bom, 0);
}

TEST_F(FolvaneWindowTest, NewDocumentsTakeTheNewType)
{
    FolvaneWindow& w = make();
    // The numbers are those stored in the NewType setting. The cases are in mixed order so that
    // each new document must take the value just set and not that of the document before it.
    struct Case {
        int new_type;
        bool wide;
        const char* name;
    } cases[] = {{2, true, "UTF-8"}, {0, false, "ASCII"}, {1, true, "Unicode/LE"}, {3, true, "Unicode/BE"}};
    for (const Case& c : cases) {
        w.new_type = c.new_type;
        ASSERT_TRUE(w.document_new());
        EXPECT_EQ(w.current_editbox_get()->wide(), c.wide) << c.new_type;
        EXPECT_STREQ(w.encoding_name_get(), c.name);
        EXPECT_FALSE(w.current_is_modified());
    }
    // Unicode pasted into an ASCII document of the system code page makes
    // the next save UTF-8.
    w.new_type = 0;
    ASSERT_TRUE(w.document_new());
    ASSERT_TRUE(w.current_editbox_get()->unicode_toggle());
    ASSERT_TRUE(w.current_editbox_get()->text_set_w(u"\u4e2d"));
    const std::string p = dir + "/pasted.txt";
    ASSERT_TRUE(w.write_to(p.c_str()));
    EXPECT_EQ(fv_read(p), "\xEF\xBB\xBF\xE4\xB8\xAD");
}

TEST_F(FolvaneWindowTest, ReloadKeepsCaretAndUndo)
{
    FolvaneWindow& w = make();
    const std::string p = file("r.txt", "line one\r\nline two\r\n");
    ASSERT_EQ(w.open(p.c_str(), 0), 0);
    // The first line with its CR LF takes 10 positions, so 12 is two characters into the second
    // line, a place that exists in both versions of the file.
    ASSERT_TRUE(w.current_editbox_get()->caret_to_position(12, 0));
    fv_write(p, "line one\r\nline two changed\r\n");
    w.current_reload();
    // Asked for again after the reload, and the checks go through this pointer instead of one
    // taken earlier.
    FolvaneEditbox* box = w.current_editbox_get();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->caret, 12);
    EXPECT_EQ(std::string(box->layout_text.text.data, size_t(box->layout_text.text.length)),
              "line one\r\nline two changed\r\n");
    EXPECT_FALSE(w.current_is_modified());
    // The reload is one step in the undo list. Undoing it brings the earlier text back, which no
    // longer matches the file, so the document is modified again.
    ASSERT_TRUE(box->undo());
    EXPECT_EQ(std::string(box->layout_text.text.data, size_t(box->layout_text.text.length)), "line one\r\nline two\r\n");
    EXPECT_TRUE(w.current_is_modified());
}

// --- Backups ---

TEST_F(FolvaneWindowTest, BackupsBeforeEachChangingSave)
{
    FolvaneWindow& w = make();
    const std::string p = file("b.txt", "first");
    ASSERT_EQ(w.open(p.c_str(), 0), 0);
    // Even this save of unchanged text makes a backup, as none exists yet. The second save finds
    // the same contents and adds none, which is why one name is expected below.
    ASSERT_TRUE(w.write_to(p.c_str()));
    ASSERT_TRUE(w.write_to(p.c_str()));
    // The backup's name is the full path written in hex, two digits for each byte, followed by
    // .bk0. A path starting with /tmp would give a name starting with 2f746d70.
    const std::string key = fv_run("printf %s '" + p + "' | xxd -p | tr -d '\\n'");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(backups))
        names.push_back(e.path().filename().string());
    ASSERT_EQ(names.size(), 1u);
    // Both sides are compared in small letters, so the test does not depend on the case of the hex
    // digits.
    EXPECT_EQ(fv_run("printf %s '" + names[0] + "' | tr A-Z a-z"), key + ".bk0");
    EXPECT_EQ(std::system(("cmp -s '" + p + "' '" + backups + "/" + names[0] + "'").c_str()), 0);
    ASSERT_TRUE(w.current_editbox_get()->text_set("second"));
    ASSERT_TRUE(w.write_to(p.c_str()));
    // The set still has the text from before the change. A backup taken after the write would read
    // "second" here.
    EXPECT_EQ(fv_read(backups + "/" + names[0]), "first");
    // Two files whose names differ only in case keep separate sets.
    const std::string q = file("B.txt", "other");
    ASSERT_EQ(w.open(q.c_str(), 0), 0);
    ASSERT_TRUE(w.write_to(q.c_str()));
    int sets = 0;
    for (const auto& e : fs::directory_iterator(backups))
        sets += e.path().extension() == ".bk0" ? 1 : 0;
    EXPECT_EQ(sets, 2);
    EXPECT_EQ(fv_read(backups + "/" + names[0]), "first");
}

TEST_F(FolvaneWindowTest, LongPathsGetNoBackupButAreSaved)
{
    FolvaneWindow& w = make();
    // One is taken off for the slash, so the full path has exactly 128 characters: a folder path
    // of 20 leaves 107 for the name. As a hex backup name that would be 256 digits and an
    // extension, more than the 255 bytes a Linux file name commonly may have.
    std::string name(128 - dir.size() - 1, 'l');
    const std::string p = file(name, "long");
    ASSERT_EQ(p.size(), 128u);
    ASSERT_EQ(w.open(p.c_str(), 0), 0);
    ASSERT_TRUE(w.current_editbox_get()->text_set("longer"));
    ASSERT_TRUE(w.write_to(p.c_str()));
    EXPECT_EQ(fv_read(p), "longer");
    // The folder may be missing or may exist and be empty; either is right, as long as no backup
    // is in it.
    EXPECT_FALSE(fs::exists(backups) && !fs::is_empty(backups));
}

TEST_F(FolvaneWindowTest, TheTabTipSummarisesTheFile)
{
    FolvaneWindow& w = make();
    const std::string p = file("summary.txt", std::string(2048, 'x'));
    ASSERT_EQ(w.open(p.c_str(), 0), 0);
    const std::u16string tip = u16_of_wide(w.tab_bar->folder_at(0)->tip);
    const std::string text = fv_utf8(tip);
    // The date varies from run to run, so the tip is compared up to that point and the size is
    // looked for separately. 2048 bytes are exactly 2.00 KB.
    EXPECT_EQ(text.rfind("Filename: summary.txt\r\nPath: " + p + "\r\nDate: ", 0), 0u) << text;
    EXPECT_NE(text.find("\r\nSize: 2.00 KB"), std::string::npos) << text;
}

// --- Preferences ---

TEST_F(FolvaneWindowTest, PreferencesCancelChangesNothingAndOkSetsEveryEditbox)
{
    FolvaneWindow& w = make();
    ASSERT_TRUE(w.document_new());
    FolvaneEditbox* first = w.current_editbox_get();
    ASSERT_TRUE(w.document_new());
    FolvaneEditbox* second = w.current_editbox_get();
    // Back to the first document, so that the current editbox is not the one created last. The
    // spacing checks at the end depend on which of the two is current.
    w.tab_select(0);
    ASSERT_EQ(w.current_editbox_get(), first);
    const double spacing_first = first->layout_text.line_spacing;
    const double spacing_second = second->layout_text.line_spacing;

    // The dialog shows the settings; Cancel leaves them.
    std::vector<std::string> seen;
    // Called while the dialog is up. It notes the fields as they were filled in, then changes
    // them, and does not press OK, so the changes must be lost when the dialog ends.
    prompt_world::g_on_shown = [&](WindowBase& win) {
        auto& d = static_cast<FolvanePreferencesDialog&>(win);
        String spacing;
        d.line_spacing->text_get(spacing);
        // A window has its title in either the narrow or the wide string. Adding both gives the
        // title whichever was used.
        seen.push_back(prompt_world::narrow(d.title) + fv_utf8(u16_of_wide(d.title_w)) + " " + std::string(spacing.data, size_t(spacing.length)) + " " +
                       std::to_string(d.new_type->list.selected_value_get()) + " " +
                       std::to_string(d.interface_font->is_checked()));
        (void)d.line_spacing->text_set("2.5");
        (void)d.new_type->value_select(3);
        (void)d.font_size->value_select(2);
        (void)d.override_font->checked_set(true, 0);
        (void)d.interface_font->checked_set(false, 0);
    };
    EXPECT_FALSE(w.preferences_command());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "Preferences 1.1 2 1");
    EXPECT_DOUBLE_EQ(w.line_spacing, 1.1);
    EXPECT_EQ(w.new_type, 2);
    EXPECT_EQ(w.font_overridden, 0);

    // OK: the settings, the fonts of every editbox, the spacing of the
    // current one only.
    auto previous = prompt_world::g_on_shown;
    // Makes the same changes as the first round by calling the earlier hook, then presses OK. The
    // earlier hook was stored in a variable first because this assignment replaces it.
    prompt_world::g_on_shown = [&](WindowBase& win) {
        previous(win);
        static_cast<FolvanePreferencesDialog&>(win).ok->click();
    };
    EXPECT_TRUE(w.preferences_command());
    prompt_world::g_on_shown = nullptr;
    EXPECT_DOUBLE_EQ(w.line_spacing, 2.5);
    EXPECT_EQ(w.new_type, 3);
    EXPECT_EQ(w.font_size, 2);
    EXPECT_EQ(w.font_overridden, 1);
    EXPECT_EQ(first->font_step_get(), 2);
    EXPECT_EQ(second->font_step_get(), 2);
    EXPECT_DOUBLE_EQ(first->layout_text.line_spacing, 2.5);
    EXPECT_NE(first->layout_text.line_spacing, spacing_first);
    // The second editbox was not current when OK was pressed. It takes the new font step but keeps
    // its own line spacing.
    EXPECT_DOUBLE_EQ(second->layout_text.line_spacing, spacing_second);
}

// Fonts this system does not have ("Consolas" and "Segoe UI" on a Linux
// without them) are shown by their names, and OK keeps them: the fields
// were empty and OK emptied both settings.
TEST_F(FolvaneWindowTest, PreferencesShowAndKeepFontsThisSystemLacks)
{
    FolvaneWindow& w = make();
    // A condition of the test: on a system that has one of these fonts it stops here, since the
    // case could not be shown. grep prints 0 but reports failure when nothing matches, which the
    // last part of the command turns into success.
    ASSERT_EQ(fv_run("fc-list | grep -ci 'consolas\\|segoe' || true"), "0\n");
    w.font_overridden = 1;
    w.font_fixed = String::from_cstr("Consolas");
    w.font_variable = String::from_cstr("Segoe UI");
    std::string shown;
    prompt_world::g_on_shown = [&](WindowBase& win) {
        auto& d = static_cast<FolvanePreferencesDialog&>(win);
        String fixed, variable;
        d.fixed_font->text_get(fixed);
        d.variable_font->text_get(variable);
        shown = prompt_world::narrow(fixed) + "|" + prompt_world::narrow(variable);
        d.ok->click();
    };
    EXPECT_TRUE(w.preferences_command());
    prompt_world::g_on_shown = nullptr;
    EXPECT_EQ(shown, "Consolas|Segoe UI");
    EXPECT_EQ(prompt_world::narrow(w.font_fixed), "Consolas");
    EXPECT_EQ(prompt_world::narrow(w.font_variable), "Segoe UI");
}

TEST_F(FolvaneWindowTest, OpenNonstandardDialogPreselectsTheRememberedCodePage)
{
    FolvaneWindow& w = make();
    const std::string p = file("guess.txt", "caf\xC3\xA9");
    w.remembered_code_page_set(String::from_cstr(p.c_str()), 1251);
    std::vector<int> preselected;
    // The hook reads this through its reference each time a dialog appears, so the one hook serves
    // both rounds. A negative value leaves the dialog without an OK.
    int choose = 65001;
    prompt_world::g_on_shown = [&](WindowBase& win) {
        auto& d = static_cast<FolvaneNonstandardDialog&>(win);
        preselected.push_back(d.encoding->code_page_selected());
        if (choose >= 0) {
            (void)d.encoding->value_select(choose);
            d.ok->click();
        }
    };
    choose = -1; // Cancel
    // The code page -1 means that the window has to ask by the dialog. Cancelled there, nothing is
    // opened.
    EXPECT_FALSE(w.open_nonstandard(String::from_cstr(p.c_str()), 0, -1));
    EXPECT_EQ(w.documents.count, 0);
    choose = 65001;
    ASSERT_TRUE(w.open_nonstandard(String::from_cstr(p.c_str()), 0, -1));
    prompt_world::g_on_shown = nullptr;
    // The dialog offered 1251 both times, so the cancelled round did not disturb the remembered
    // entry. Only the OK of the second round replaces it with 65001.
    EXPECT_EQ(preselected, (std::vector<int>{1251, 1251}));
    EXPECT_STREQ(w.encoding_name_get(), "UTF-8");
    EXPECT_EQ(units(), std::u16string(u"caf\u00e9"));
    EXPECT_EQ(w.remembered_code_page(String::from_cstr(p.c_str())), 65001);
    EXPECT_EQ(status(), "Opened document \"" + p + "\"  (code page 65001: 65001 (UTF-8))");
}

TEST_F(FolvaneWindowTest, ImportHtmlAsTextInTheDeclaredCharset)
{
    FolvaneWindow& w = make();
    const std::string p = file("page.html",
                               "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">"
                               "</head><body><p>\xcf\xf0\xe8\xe2\xe5\xf2 &amp; <b>world</b></p></body></html>");
    // The picker will answer the import's file dialog with this path. One request is expected, so
    // the command must ask exactly once.
    picker.answers.push_back(u16_of_wide(wide_of_u16(std::u16string(p.begin(), p.end()))));
    ASSERT_TRUE(w.import_html_command());
    ASSERT_EQ(picker.requests.size(), 1u);
    EXPECT_EQ(std::u16string(w.default_extension), u"txt"); // the window's own again
    EXPECT_STREQ(w.encoding_name_get(), "UTF-8");
    const std::string text = fv_utf8(units());
    // The word was written in windows-1251 bytes and is expected in UTF-8, which works only if the
    // charset in the meta tag was followed. The entity has become a plain ampersand and the tags
    // are gone.
    EXPECT_NE(text.find("\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 & world"), std::string::npos) << text;
    // The imported text has no path, so a plain save has no file name to fall back on and cannot
    // replace the HTML file with plain text.
    EXPECT_TRUE(w.current_path_is_empty());
    EXPECT_TRUE(w.current_is_modified());
    EXPECT_EQ(status(), "Opened document \"" + p + "\".");
    // A missing file: the box, nothing opened.
    const int before = w.documents.count;
    EXPECT_FALSE(w.import_html((dir + "/missing.html").c_str()));
    EXPECT_EQ(w.documents.count, before);
    EXPECT_EQ(boxes().size(), 1u);
}

TEST_F(FolvaneWindowTest, FileInformationShowsTheFile)
{
    FolvaneWindow& w = make();
    ASSERT_TRUE(w.document_new());
    w.file_information_command();
    EXPECT_EQ(boxes(), std::vector<std::string>{"File Information|The document has not been saved to a file."});
    // 123,456 divided by 1,024 is 120.5625, which the dialog shows rounded as 120.56 KB.
    const std::string p = file("info.txt", std::string(123456, 'x'));
    ASSERT_EQ(w.open(p.c_str(), 0), 0);
    std::vector<std::string> shown;
    prompt_world::g_on_shown = [&](WindowBase& win) {
        auto& d = static_cast<FolvaneInformationDialog&>(win);
        for (TextControl* t : {d.size, d.type}) {
            String text;
            t->text_get(text);
            shown.push_back(prompt_world::narrow(text));
        }
        String modified;
        d.modified->text_get(modified);
        // The time itself changes with each run, so only its presence is noted.
        shown.push_back(modified.length > 0 ? "time" : "none");
        // Enter closes it (the path field takes the keys first).
        shown.push_back(win.default_button_get() ? "default OK" : "no default");
        // The path's buttons: the history's drop-down, Browse, then Copy as
        // its picture alone, then the folder's explore button.
        for (int i = 0; ButtonControl* b = d.path->feature_button_get(i); ++i)
            shown.push_back(std::to_string(b->command) + (b->text.length == 0 ? " picture" : " text") +
                            (b->icon.pointer ? "+icon" : ""));
    };
    w.file_information_command();
    prompt_world::g_on_shown = nullptr;
    EXPECT_EQ(shown, (std::vector<std::string>{"123,456 bytes (120.56 KB)", "ASCII", "time", "default OK", "11000 picture",
                                               "11350 text+icon", "11219 picture+icon", "11102 picture+icon"}));
}

// Enter in any field of Preferences and Open Nonstandard Document presses
// OK: the focus starts in a drop-down or a path field, which leave Enter to
// the window.
TEST_F(FolvaneWindowTest, PreferencesAndNonstandardConfirmWithEnter)
{
    FolvaneWindow& w = make();
    FolvanePreferencesDialog prefs;
    // The dialogs are only built here, not run. The test looks at which button is marked as the
    // default one and sends no key.
    preferences_dialog_build(w, prefs);
    EXPECT_TRUE(prefs.ok->default_button_is());
    FolvaneNonstandardDialog nonstandard;
    nonstandard_dialog_build(nonstandard, String::from_cstr("/a/b.txt"), 1251);
    ASSERT_NE(nonstandard.ok, nullptr);
    EXPECT_TRUE(nonstandard.ok->default_button_is());
}

// --- Settings ---

TEST_F(FolvaneWindowTest, SettingsInTheirOrderAndBadCodePageLists)
{
    FolvaneWindow& w = make();
    FvSettings s;
    // Turns the exchange into a save, so the window writes its settings into the map and their
    // names into the order list.
    s.saving = 1;
    (void)w.remembered_code_pages.set(String::from_cstr("/a/X.txt"), 1251);
    w.folvane_settings_exchange(s, 0);
    // The toolbar's own keys follow "ToolbarShown", under its name.
    std::vector<std::string> head;
    for (const std::string& key : s.order)
        if (key.rfind("Toolbar", 0) != 0 || key == "ToolbarShown")
            head.push_back(key);
    // Cuts the list after the first remembered path: 17 settings, ToolbarShown, the count and
    // cc_key0. If fewer keys had been written, resize would add empty names and the comparison
    // would fail cleanly.
    head.resize(20);
    EXPECT_EQ(head, (std::vector<std::string>{"EditboxWordBreak", "EditboxFixedPitch", "Editbox_FS", "FullPath",
                                               "Charset", "NewType", "StatusbarShown", "OpenWithFolvane",
                                               "DetectChanges", "BackupsEnabled", "LineSpacing", "RulesShown",
                                               "SortRecentFiles", "DCOWSTS", "FontOverridden", "FontFixed",
                                               "FontVariable", "ToolbarShown", "ccCount", "cc_key0"}));
    const auto custm = std::find(s.order.begin(), s.order.end(), "ToolbarCustm");
    const auto count = std::find(s.order.begin(), s.order.end(), "ccCount");
    // The toolbar's own keys were filtered out above, so their place is checked here: before the
    // list of code pages starts.
    EXPECT_TRUE(custm != s.order.end() && custm < count);

    // A settings file that claims two billion entries: only the last 25
    // are read.
    FvSettings bad;
    bad.values["ccCount"] = Var(2000000000);
    // Numbers run from 0, so 1999999999 is the last entry of the claimed two billion, and reading
    // 25 of them starts at 1999999975. The 24 missing ones add nothing, hence a count of 1. The
    // entry for X.txt set earlier is gone too, since loading replaces the list.
    bad.values["cc_key1999999999"] = Var("/z.txt");
    bad.values["cc_data1999999999"] = Var(866);
    // A type outside 0 to 3 and a negative spacing are not taken over; the checks below find 2 and
    // 1.1 in their places.
    bad.values["NewType"] = Var(77);
    bad.values["LineSpacing"] = Var(-3.0);
    w.folvane_settings_exchange(bad, 0);
    EXPECT_EQ(w.remembered_code_pages.count, 1);
    EXPECT_EQ(w.remembered_code_page(String::from_cstr("/z.txt")), 866);
    EXPECT_EQ(w.new_type, 2);
    EXPECT_DOUBLE_EQ(w.line_spacing, 1.1);
}

TEST_F(FolvaneWindowTest, SavingSetsTheSavedFlagForTheMailClient)
{
    const std::string p = file("message.eml", "Subject: a\r\n\r\nbody\r\n");
    // The path is passed in quotes, as on a command line, and the window comes back with that one
    // document open.
    auto w = folvane_message_edit(nullptr, ("\"" + p + "\"").c_str());
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->documents.count, 1);
    // Opening alone must leave the flag clear. The caller reads it afterwards to learn whether the
    // message was saved.
    EXPECT_EQ(w->flags & FolvaneWindow::SAVED, 0u);
    ASSERT_TRUE(w->current_editbox_get()->text_set("Subject: a\r\n\r\nedited\r\n"));
    ASSERT_TRUE(w->save());
    EXPECT_NE(w->flags & FolvaneWindow::SAVED, 0u);
    EXPECT_EQ(fv_read(p), "Subject: a\r\n\r\nedited\r\n");
}

} // namespace
} // namespace kx

namespace kx {
namespace {

// What another instance's Preferences OK broadcasts: its settings are in
// globals.ini and the sync message comes from another process; this
// window loads them and applies them to its editboxes.
TEST_F(FolvaneWindowTest, AnotherInstancesSettingsArriveByTheSyncMessage)
{
    FolvaneWindow& w = make();
    ASSERT_TRUE(w.document_new());
    FolvaneEditbox* box = w.current_editbox_get();
    ASSERT_NE(box, nullptr);
    {
        // Plays the other instance within this process. The block ends before the message is sent,
        // so the window under test has only the stored settings to load from.
        FolvaneWindow other;
        other.tdi_stored = 0;
        ASSERT_TRUE(other.style_set(0x1F));
        other.line_spacing = 2.5;
        other.new_type = 0;
        ASSERT_TRUE(other.state_exchange(false, SYNC_STATE_SAVE));
    }
    // What this window had until then (an earlier case may have saved
    // settings of its own).
    w.line_spacing = 1.0;
    w.new_type = 2;
    // Registering the same name gives the same number to whoever asks, so the test gets the
    // message the window listens for.
    const uint32_t sync = pf_register_window_message_a(SYNC_MESSAGE_NAME);
    ASSERT_NE(sync, 0u);
    // The message carries the sender's process id. One more than the own id makes it look as if it
    // came from another process. It is posted, not sent, so it is handled only when the messages
    // are pumped.
    ASSERT_TRUE(pf_post_message(w.hwnd, sync, WPARAM(pf_current_process_id() + 1), 0));
    messages_pump_no_input();
    EXPECT_DOUBLE_EQ(w.line_spacing, 2.5);
    EXPECT_EQ(w.new_type, 0);
    EXPECT_DOUBLE_EQ(box->layout_text.line_spacing, 2.5);
}

// The editor's dialogs are on the screen while their loops run.
TEST_F(FolvaneWindowTest, TheDialogsAreShownWhileTheyRun)
{
    FolvaneWindow& w = make();
    const std::string path = file("n.txt", "n\r\n");
    ASSERT_EQ(w.open(path.c_str(), 0), 0);
    std::vector<std::string> seen;
    prompt_world::g_on_shown = [&](WindowBase& win) {
        // Asks for visibility during the hook, when the dialog's loop is running; afterwards the
        // window would be gone. As before, only one of the two titles is filled.
        seen.push_back(prompt_world::narrow(win.title) + fv_utf8(u16_of_wide(win.title_w)) +
                       (pf_is_window_visible(win.hwnd) ? " shown" : " hidden"));
    };
    (void)w.preferences_command();
    w.file_information_command();
    (void)w.nonstandard_code_page_choose(String::from_cstr(path.c_str()));
    prompt_world::g_on_shown = nullptr;
    EXPECT_EQ(seen, (std::vector<std::string>{"Preferences shown", "File Information shown",
                                              "Open Nonstandard Document shown"}));
}

// A click on the tab bar's close button closes the current document, as
// the window's Close Document command does.
TEST_F(FolvaneWindowTest, TheTabBarsCloseButtonClosesTheCurrentDocument)
{
    FolvaneWindow& w = make();
    ASSERT_EQ(w.open(file("one.txt", "one\r\n").c_str(), 0), 0);
    ASSERT_EQ(w.open(file("two.txt", "two\r\n").c_str(), 0), 0);
    // Places the tab bar and its close button for the two tabs, so that the rectangle read below
    // is the current one.
    w.layout();
    messages_pump_no_input();
    ASSERT_TRUE(w.tab_bar && w.tab_bar->close_button);
    const Rect r = w.tab_bar->close_button->outer_rect();
    const Point origin = w.window_origin_get();
    // The middle of the button, converted from the layout's coordinates to those of the window by
    // taking its origin off. A button from 300 to 316 with an origin of 100 is clicked at 616 / 2
    // - 100 = 208.
    const LPARAM at = pf_make_lparam((r.left + r.right) / 2 - origin.x, (r.top + r.bottom) / 2 - origin.y);
    // The pointer is moved onto the button first, then pressed and released at the same spot, the
    // sequence a real click produces.
    pf_send_message(w.hwnd, PF_WM_MOUSEMOVE, 0, at);
    pf_send_message(w.hwnd, PF_WM_LBUTTONDOWN, PF_MK_LBUTTON, at);
    pf_send_message(w.hwnd, PF_WM_LBUTTONUP, 0, at);
    messages_pump_no_input();
    EXPECT_EQ(w.documents.count, 1);
}

// "Take screenshots" in the editor: its window with the two prepared demo
// documents saved as website image 01 (a JPEG of quality 95, read back by
// ImageMagick's identify), the documents closed again afterwards.
// --- The documentation pictures ---

// The editor's pictures in the tool's order.
const char* const k_editor_shots[] = {"ss37126-01.jpg", "ss37126-02.jpg",         "ss37126-03.jpg",
                                      "ss37126-04.jpg", "37126/open_nonstandard.bmp", "ss37126-05.jpg",
                                      "ss37126-06.jpg", "ss37126-07.jpg",         "ss37126-08.jpg",
                                      "37126/popup.bmp"};

// One entry for each picture the tool tried to save, in order: a plus before the path if it was
// saved, a minus if not.
std::vector<std::string> g_fv_shots;
void fv_shot_seen(const char* path, bool saved) { g_fv_shots.push_back(std::string(saved ? "+" : "-") + path); }

// Every file of a folder with its bytes (sub-folders too), or the file
// alone.
std::map<std::string, std::string> fv_files_of(const std::string& path)
{
    // A path that does not exist gives an empty map. The calls take an error code so that a
    // missing file or folder does not throw.
    std::map<std::string, std::string> out;
    std::error_code e;
    if (fs::is_regular_file(path, e)) {
        out[path] = fv_read(path);
        return out;
    }
    if (!fs::is_directory(path, e))
        return out;
    for (const auto& entry : fs::recursive_directory_iterator(path, e))
        if (entry.is_regular_file())
            out[entry.path().string()] = fv_read(entry.path().string());
    return out;
}

std::vector<std::string> fv_history(FolvaneWindow& w)
{
    std::vector<std::string> out;
    for (int i = 0; i < w.dynamic_commands.count; ++i)
        out.push_back(prompt_world::narrow(*w.dynamic_commands.get(i)));
    return out;
}

// Adds to the window fixture what a run of the screenshot tool needs: the demo documents of the
// source tree, a hook that notes each picture, and a shared folder that may be written to.
class FolvaneScreenshotsTest : public FolvaneWindowTest {
public:
    void SetUp() override
    {
        FolvaneWindowTest::SetUp();
        screenshots_demo_folder_set(OSTREL_SOURCE_DIR "/data/korvex/screenshots");
        previous_seen = screenshot_saved_hook_set(fv_shot_seen);
        g_fv_shots.clear();
        out = dir + "/shots";
        shared_folder_own();
    }
    // The framework's folder is put back before the base class deletes the test's folder, because
    // the private shared folder lies inside it. An empty shared_before means that none was set up,
    // so there is nothing to put back.
    void TearDown() override
    {
        (void)screenshot_saved_hook_set(previous_seen);
        screenshots_demo_folder_set(nullptr);
        (void)screenshots_output_folder_set("");
        if (!shared_before.empty())
            framework_common_folder_set(String::from_cstr(shared_before.c_str()));
        FolvaneWindowTest::TearDown();
    }
    // The tool writes the spell check window's place into speller.ini in
    // the framework's shared folder and puts the file back afterwards: the
    // build tree's shared folder, which every test program running beside
    // this one reads and writes. The case gets a shared folder of its own,
    // links to the build's files with a copy of its Speller folder.
    void shared_folder_own()
    {
        const String current = framework_common_folder();
        if (current.length <= 0)
            return;
        shared_before = current.data;
        const std::string own = dir + "/shared";
        std::error_code e;
        fs::create_directory(own, e);
        // Writing through a symbolic link changes the file it points to. That is why Speller,
        // which the tool writes to, is copied, while a link is enough for what is only read.
        for (const auto& entry : fs::directory_iterator(shared_before, e)) {
            const std::string name = entry.path().filename().string();
            if (name == "Speller")
                fs::copy(entry.path(), own + "/" + name, fs::copy_options::recursive, e);
            else
                fs::create_symlink(entry.path(), own + "/" + name, e);
        }
        framework_common_folder_set(String::from_cstr(own.c_str()));
    }
    std::string shared_before;
    // The user's editor as it stands before the run: a document of theirs
    // open, their settings and recent list stored, and a macro.
    FolvaneWindow& user_editor()
    {
        FolvaneWindow& w = make();
        mine = file("mine.txt", "my own text\r\n");
        EXPECT_EQ(w.open(mine.c_str(), 0), 0);
        w.history_add(String::from_cstr((dir + "/earlier.txt").c_str()));
        w.font_fixed = String::from_cstr("DejaVu Sans Mono");
        w.settings_broadcast();
        EXPECT_TRUE(macro_write(0, String::from_cstr("Ctrl+s")));
        ini_flush(nullptr);
        return w;
    }
    // The files the run must leave as they are.
    std::map<std::string, std::string> users_files()
    {
        // Settings still held in memory are written out first; otherwise a later flush could look
        // like a change made by the tool.
        ini_flush(nullptr);
        std::map<std::string, std::string> all;
        for (const std::string& p : {std::string(globals_ini_path().data), std::string(speller_ini_path().data),
                                     backups, mine}) {
            const auto some = fv_files_of(p);
            all.insert(some.begin(), some.end());
        }
        return all;
    }
    ScreenshotSavedFn previous_seen = nullptr;
    std::string out, mine;
};

TEST_F(FolvaneScreenshotsTest, EveryPictureInOrderAndTheUsersEditorLeftAsItWas)
{
    FolvaneWindow& w = user_editor();
    ASSERT_TRUE(screenshots_output_folder_set(out.c_str()));
    // Taken after the output folder was set, so that this setting, if it is stored, belongs to the
    // state before the run.
    const std::map<std::string, std::string> before = users_files();
    // Makes sure the comparison at the end has the settings file in it. Without this, two empty
    // maps would compare as equal and prove nothing.
    ASSERT_TRUE(before.count(globals_ini_path().data));
    const int documents = w.documents.count;
    const std::vector<std::string> history = fv_history(w);
    const int windows = live_object_count(LIVE_WINDOW);

    w.screenshots_take();
    EXPECT_EQ(boxes(), std::vector<std::string>{});

    // Every picture, in the tool's order, saved and readable: the JPEGs at
    // quality 95, the help pictures as BMP.
    std::vector<std::string> expected;
    for (const char* name : k_editor_shots)
        expected.push_back("+" + out + "/" + name);
    EXPECT_EQ(g_fv_shots, expected);
    for (const char* name : k_editor_shots) {
        const std::string path = out + "/" + name;
        ASSERT_TRUE(fs::exists(path)) << name;
        const bool jpeg = std::string(name).find(".jpg") != std::string::npos;
        const std::string info = fv_run("identify -format '%m %Q %w %h' '" + path + "' 2>/dev/null");
        // The first 7 characters cover the format and quality of a JPEG, "JPEG 95". For a BMP only
        // the 3 letters of the format are compared, as its quality figure says nothing.
        EXPECT_EQ(info.substr(0, jpeg ? 7 : 3), jpeg ? "JPEG 95" : "BMP") << name << ": " << info;
        int width = 0, height = 0;
        // Size is read from the end of the line, so it does not matter how long format and quality
        // are. In "JPEG 95 900 645" the last two blanks are at 7 and 11, which gives 900 wide and
        // 645 high.
        const size_t last = info.rfind(' ');
        const size_t before_last = info.rfind(' ', last - 1);
        width = std::atoi(info.substr(before_last + 1, last - before_last - 1).c_str());
        height = std::atoi(info.substr(last + 1).c_str());
        EXPECT_GT(width, 100) << name;
        EXPECT_GT(height, 60) << name;
    }
    // The window picture is the tool's 1,200 by 860 at this display's scale,
    // reduced to 0.75 by the website option word.
    {
        const std::string info = fv_run("identify -format '%w' '" + out + "/ss37126-01.jpg'");
        // At a scale of 1 this is 1200 * 3 / 4 = 900, and 12 pixels either way are accepted. At
        // other scales the expected width grows along with the window.
        EXPECT_NEAR(std::atoi(info.c_str()), screenshots_scaled(1200) * 3 / 4, 12) << info;
    }

    // No window of the tool stands; the user's editor is as it was: their
    // document, their recent list, their files byte for byte.
    EXPECT_EQ(live_object_count(LIVE_WINDOW), windows);
    EXPECT_EQ(w.documents.count, documents);
    EXPECT_EQ(prompt_world::narrow(w.current_path_get()), mine);
    EXPECT_EQ(fv_history(w), history);
    EXPECT_EQ(prompt_world::narrow(w.font_fixed), "DejaVu Sans Mono");
    const std::map<std::string, std::string> after = users_files();
    // The first loop finds files the run added, the second those it removed or changed. One
    // direction alone would miss the other kind. The assertion comes before at(), which throws for
    // an unknown path.
    for (const auto& [path, bytes] : after)
        EXPECT_TRUE(before.count(path)) << "new: " << path;
    for (const auto& [path, bytes] : before) {
        ASSERT_TRUE(after.count(path)) << path;
        EXPECT_TRUE(after.at(path) == bytes) << path;
    }
}

TEST_F(FolvaneScreenshotsTest, AnUnwritableFolderAndAMissingDemoFileGiveTheirBoxesAndTheRunGoesOn)
{
    FolvaneWindow& w = user_editor();
    // The output folder under a plain file: no picture can be saved. The
    // demo folder without its documents and backups list.
    const std::string blocker = file("blocker", "x");
    ASSERT_TRUE(screenshots_output_folder_set((blocker + "/shots").c_str()));
    const std::string empty = dir + "/no-demo";
    fs::create_directories(empty);
    screenshots_demo_folder_set(empty.c_str());
    const std::map<std::string, std::string> before = users_files();
    const int windows = live_object_count(LIVE_WINDOW);

    w.screenshots_take();
    const std::vector<std::string> seen = boxes();
    int failed = 0;
    for (const std::string& b : seen)
        failed += b.rfind("Save Window Image|Failed to save window image to \"", 0) == 0 ? 1 : 0;
    // The two documents and the backups list are missing: pictures 01 and
    // 08 show the empty window, 06 is left out; each other picture's save
    // fails with its own box.
    EXPECT_EQ(failed, 9) << ::testing::PrintToString(seen);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "Error|Unable to load \"" + empty + "/editor/notes.txt\"."), 1);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "Error|Unable to load \"" + empty + "/editor/letter.txt\"."), 1);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "Error|Unable to load \"" + empty + "/editor/backups.csv\"."),
              1);
    // Nine failed saves and three files that could not be loaded make 12, so no other box came up.
    EXPECT_EQ(seen.size(), 12u);
    // The hook is called for failed pictures too, so the count shows that the run went on to the
    // end after the first failure.
    EXPECT_EQ(g_fv_shots.size(), 9u);
    EXPECT_FALSE(fs::exists(blocker + "/shots"));
    EXPECT_EQ(live_object_count(LIVE_WINDOW), windows);
    // Even a run in which everything fails has to leave the user's settings, backups and document
    // byte for byte as they were.
    EXPECT_TRUE(users_files() == before);
}

} // namespace
} // namespace kx
