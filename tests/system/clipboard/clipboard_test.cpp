// The clipboard wrappers: the terminating zero kept only on the clipboard,
// text with its locale, a busy clipboard given up after 150 ms, file lists,
// format names, and data objects.

#include "system/clipboard/kx_clipboard.h"
#include "system/clipboard/kx_data_object.h"

#include "platform/gdi/pf_gdi.h"
#include "platform/runtime/pf_global.h"
#include "platform/time/pf_time.h"
#include "system/ole/kx_ole.h"

#include "tests/support/string_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace kx;

namespace {

String str(const std::string& s)
{
    String out;
    out.set(s.data(), int(s.size()));
    return out;
}

String wide(const std::u16string& s)
{
    String out;
    out.set_w(s.data(), int(s.size()));
    return out;
}

std::string std_of(const String& s) { return std::string(s.data ? s.data : "", size_t(s.length)); }

using test_world::ustr;

// The raw block of a format, read with the clipboard open.
std::string raw(uint32_t format)
{
    EXPECT_TRUE(pf_open_clipboard(0));
    std::string out;
    if (pf_global* b = reinterpret_cast<pf_global*>(pf_get_clipboard_data(format))) {
        out.assign(static_cast<const char*>(pf_global_lock(b)), pf_global_size(b));
        (void)pf_global_unlock(b);
    }
    EXPECT_TRUE(pf_close_clipboard());
    return out;
}

struct Recorder final : ClipboardFormatHandler {
    std::vector<uint32_t> ids;
    void format(uint32_t id) override { ids.push_back(id); }
};

TEST(Clipboard, TheZeroIsKeptOnlyOnTheClipboard)
{
    // A 5-byte text makes a 6-byte block; 2 UTF-16 units make 6 bytes.
    ASSERT_TRUE(clipboard_set_text(str("hello")));
    EXPECT_EQ(raw(PF_CF_TEXT), std::string("hello\0", 6));
    String out;
    ASSERT_TRUE(clipboard_get_text(out));
    EXPECT_EQ(std_of(out), "hello");
    ASSERT_TRUE(clipboard_set_text_w(wide(u"h\u00E9")));
    EXPECT_EQ(raw(PF_CF_UNICODETEXT), std::string("h\0\xE9\0\0\0", 6));
    ASSERT_TRUE(clipboard_get_text_w(out));
    EXPECT_EQ(ustr(out), u"h\u00E9");
    // The other width is made from it.
    ASSERT_TRUE(clipboard_get_text(out));
    EXPECT_EQ(std_of(out), "h\xE9");

    // Text, a zero and garbage: only the text.
    ASSERT_TRUE(clipboard_set(str(std::string("abc\0garbage", 11)), PF_CF_TEXT, 0));
    ASSERT_TRUE(clipboard_get_text(out));
    EXPECT_EQ(std_of(out), "abc");
    ASSERT_TRUE(clipboard_set(str(std::string("a\0b\0\0\0zz", 8)), PF_CF_UNICODETEXT, 0));
    ASSERT_TRUE(clipboard_get_text_w(out));
    EXPECT_EQ(ustr(out), u"ab");
    // Other formats come back byte for byte.
    const uint32_t csv = clipboard_format_csv();
    ASSERT_TRUE(clipboard_set(str(std::string("a,b\0c", 5)), csv, 0));
    ASSERT_TRUE(clipboard_get(out, csv));
    EXPECT_EQ(std_of(out), std::string("a,b\0c", 5));
    EXPECT_FALSE(clipboard_get(out, 0));
    EXPECT_FALSE(clipboard_get(out, PF_CF_DIB));
    EXPECT_EQ(out.length, 0);
}

TEST(Clipboard, TextWithALocaleLeavesTextAndLocale)
{
    ASSERT_TRUE(clipboard_set_text(str("Gr\xFC\xDF"), 0x0407));
    Recorder r;
    ASSERT_TRUE(clipboard_enum_formats(r));
    // The two placed, then the text forms the clipboard makes from them.
    EXPECT_EQ(r.ids, (std::vector<uint32_t>{PF_CF_TEXT, PF_CF_LOCALE, PF_CF_OEMTEXT, PF_CF_UNICODETEXT}));
    EXPECT_EQ(clipboard_get_locale(), 0x0407u);
    EXPECT_TRUE(clipboard_has_text());
    EXPECT_TRUE(clipboard_has_unicode_text());
    EXPECT_FALSE(clipboard_has_files());
    // Without a locale the clipboard gives the user's.
    ASSERT_TRUE(clipboard_set_text(str("x")));
    EXPECT_EQ(clipboard_get_locale(), 0x0409u);
}

TEST(Clipboard, EmptyingAndEmptyText)
{
    ASSERT_TRUE(clipboard_set_text_w(String()));
    EXPECT_FALSE(clipboard_is_empty());
    EXPECT_FALSE(clipboard_has_unicode_text()); // offered, but empty
    ASSERT_TRUE(clipboard_clear());
    EXPECT_TRUE(clipboard_is_empty());
    EXPECT_EQ(clipboard_get_locale(), 0u);
    EXPECT_EQ(clipboard_get_bitmap_handle(), 0u);
    EXPECT_FALSE(clipboard_has_format(0));
}

TEST(Clipboard, SettingWithTheCallersOpening)
{
    // Flag 2 without an open clipboard: nothing is placed, and false says so.
    EXPECT_FALSE(clipboard_set(str("x"), PF_CF_TEXT, CLIPBOARD_ALREADY_OPEN));
    EXPECT_FALSE(clipboard_set(str("x"), 0, 0));
    // Flag 1 adds to what is there.
    ASSERT_TRUE(clipboard_set_text(str("one")));
    ASSERT_TRUE(clipboard_set(str("<b>"), clipboard_format_html(), CLIPBOARD_KEEP));
    String out;
    ASSERT_TRUE(clipboard_get_text(out));
    EXPECT_EQ(std_of(out), "one");
    ASSERT_TRUE(clipboard_set(str("<i>"), clipboard_format_html(), 0));
    EXPECT_FALSE(clipboard_has_text());
}

// Another thread holds the clipboard; the wrapper's pauses move a clock of
// the test's own.
uint32_t g_now = 0;
std::vector<uint32_t> g_pauses;
uint32_t fake_ticks() { return g_now; }
void fake_sleep(uint32_t ms)
{
    g_pauses.push_back(ms);
    g_now += ms;
}

TEST(Clipboard, ABusyClipboardIsGivenUpAfter150ms)
{
    ASSERT_TRUE(clipboard_set_text(str("kept")));
    std::atomic<int> step{0};
    std::thread holder([&] {
        ASSERT_TRUE(pf_open_clipboard(0));
        step = 1;
        while (step.load() != 2)
            std::this_thread::yield();
        EXPECT_TRUE(pf_close_clipboard());
    });
    while (step.load() != 1)
        std::this_thread::yield();
    g_now = 0xFFFFFFF0u; // across the wrap
    g_pauses.clear();
    const pf_tick_source ticks = pf_tick_source_set(fake_ticks);
    const pf_sleep_fn sleep = pf_sleep_hook_set(fake_sleep);
    String out;
    EXPECT_FALSE(clipboard_get(out, PF_CF_TEXT));
    EXPECT_EQ(g_pauses, std::vector<uint32_t>(15, 10));
    EXPECT_FALSE(clipboard_set_text(str("lost")));
    EXPECT_FALSE(clipboard_clear());
    pf_tick_source_set(ticks);
    pf_sleep_hook_set(sleep);
    step = 2;
    holder.join();
    // Nothing was changed meanwhile, and the clipboard was left closed.
    ASSERT_TRUE(clipboard_get_text(out));
    EXPECT_EQ(std_of(out), "kept");
}

TEST(Clipboard, FileListsAsDropFiles)
{
    Vector<String> names;
    EXPECT_FALSE(clipboard_set_files(names));
    EXPECT_FALSE(clipboard_set_file_w(String()));
    ASSERT_TRUE(clipboard_set_file_w(wide(u"a")));
    EXPECT_EQ(raw(PF_CF_HDROP), std::string("\x14\0\0\0"
                                            "\0\0\0\0\0\0\0\0"
                                            "\0\0\0\0"
                                            "\x01\0\0\0"
                                            "a\0\0\0\0\0", // 'a', its zero, the list's zero
                                            26));
    names.add(str("/tmp/x"));
    names.add(str("/tmp/caf\xE9"));
    ASSERT_TRUE(clipboard_set_files(names));
    EXPECT_EQ(raw(PF_CF_HDROP).substr(16), std::string("\0\0\0\0/tmp/x\0/tmp/caf\xE9\0\0", 22));
    Vector<String> out;
    ASSERT_TRUE(clipboard_get_files(out, 0));
    ASSERT_EQ(out.count, 2);
    EXPECT_EQ(std_of(*out.get(1)), "/tmp/caf\xE9");
    ASSERT_TRUE(clipboard_get_files(out, CLIPBOARD_FILES_WIDE));
    ASSERT_EQ(out.count, 2);
    EXPECT_EQ(ustr(*out.get(1)), u"/tmp/caf\u00E9");
    // A UTF-16 name Windows-1252 cannot hold comes out marked as UTF-8.
    ASSERT_TRUE(clipboard_set_file_w(wide(u"/tmp/\u03A9")));
    ASSERT_TRUE(clipboard_get_files(out, 0));
    ASSERT_EQ(out.count, 1);
    EXPECT_EQ(std_of(*out.get(0)), "|/tmp/\xCE\xA9");
    ASSERT_TRUE(clipboard_clear());
    EXPECT_FALSE(clipboard_get_files(out, 0));
}

TEST(Clipboard, FoldersInAFileListGiveTheirFiles)
{
    const std::string dir = test_world::temp_folder("clip_files_");
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir + "/sub/deeper").c_str(), 0700), 0);
    std::ofstream(dir + "/one.txt") << "1";
    std::ofstream(dir + "/sub/two.txt") << "2";
    std::ofstream(dir + "/sub/deeper/three.txt") << "3";
    Vector<String> names;
    names.add(str(dir + "/one.txt"));
    names.add(str(dir + "/sub"));
    ASSERT_TRUE(clipboard_set_files(names));
    Vector<String> out;
    ASSERT_TRUE(clipboard_get_files(out, CLIPBOARD_FILES_EXPAND));
    std::vector<std::string> got;
    for (int i = 0; i < out.count; ++i)
        got.push_back(std_of(*out.get(i)));
    std::sort(got.begin() + 1, got.end());
    EXPECT_EQ(got, (std::vector<std::string>{dir + "/one.txt", dir + "/sub/deeper/three.txt", dir + "/sub/two.txt"}));
    // Without the flag the folder stays itself.
    ASSERT_TRUE(clipboard_get_files(out, 0));
    EXPECT_EQ(out.count, 2);
}

TEST(Clipboard, FormatNames)
{
    static const char* const names[] = {"CF_TEXT",    "CF_BITMAP",  "CF_METAFILEPICT", "CF_SYLK",        "CF_DIF",
                                        "CF_TIFF",    "CF_OEMTEXT", "CF_DIB",          "CF_PALETTE",     "CF_PENDATA",
                                        "CF_RIFF",    "CF_WAVE",    "CF_UNICODETEXT",  "CF_ENHMETAFILE", "CF_HDROP",
                                        "CF_LOCALE",  "CF_DIBV5"};
    for (uint32_t f = 1; f <= 17; ++f)
        EXPECT_EQ(std_of(clipboard_format_name(f)), names[f - 1]);
    EXPECT_EQ(clipboard_format_name(0).length, 0);
    EXPECT_EQ(clipboard_format_name(18).length, 0);
    EXPECT_EQ(std_of(clipboard_format_name(clipboard_format_rtf())), "Rich Text Format");
    EXPECT_EQ(std_of(clipboard_format_name(clipboard_format_xml_spreadsheet())), "XML Spreadsheet");
    EXPECT_EQ(std_of(clipboard_format_name(clipboard_format_register("Internet Message (rfc822/rfc1522)"))),
              "Internet Message (rfc822/rfc1522)");
    EXPECT_EQ(clipboard_format_register(""), 0u);
    EXPECT_EQ(clipboard_format_register(nullptr), 0u);
    EXPECT_EQ(clipboard_format_register("Tree Clipboard Format"), clipboard_format_register("tree clipboard format"));
}

TEST(Clipboard, DibsAndTheBitmapMadeFromThem)
{
    EXPECT_FALSE(clipboard_set_dib(String()));
    std::string dib(40, '\0');
    const uint32_t header[] = {40, 1, 1, 0x00200001u, 0, 4};
    std::memcpy(dib.data(), header, sizeof header);
    dib.append("\x10\x20\x30\x00", 4);
    ASSERT_TRUE(clipboard_set_dib(str(dib)));
    EXPECT_TRUE(clipboard_has_bitmap());
    const HBITMAP bitmap = clipboard_get_bitmap_handle();
    EXPECT_EQ(pf_get_object_type(bitmap), PF_OBJ_BITMAP);
    String out;
    ASSERT_TRUE(clipboard_get_dib(out));
    EXPECT_EQ(std_of(out), dib);
    ASSERT_TRUE(clipboard_get_dibv5(out));
    EXPECT_EQ(out.length, 124 + 4);
    ASSERT_TRUE(clipboard_clear());
}

// A data object of the test's own: format 0xC100 in a global block, 0xC101
// in a stream, 0xC102 in a file only; 150 formats listed.
class TestDataObject final : public PfObject<PfDataObject> {
public:
    TestDataObject() = default;
    uint32_t get_data(const PfFormatEtc& f, PfStgMedium* out) override
    {
        const String bytes = str(std::string("data\0!", 6));
        PfStgMedium m;
        if (f.format == 0xC100 || f.format == 0xC101) {
            m.tymed = f.format == 0xC100 ? PF_TYMED_HGLOBAL : PF_TYMED_ISTREAM;
            if (!(f.tymed & m.tymed) || !stgmedium_from_string(m, bytes))
                return PF_E_FAIL;
            *out = m;
            return PF_S_OK;
        }
        if (f.format == 0xC102) {
            out->tymed = PF_TYMED_FILE;
            return PF_S_OK;
        }
        return PF_E_FAIL;
    }
    uint32_t enum_format_etc(uint32_t direction, PfEnumFormatEtc** out) override
    {
        if (direction != PF_DATADIR_GET)
            return PF_E_FAIL;
        *out = new Enum;
        return PF_S_OK;
    }

private:
    class Enum final : public PfObject<PfEnumFormatEtc> {
    public:
        uint32_t next(uint32_t count, PfFormatEtc* out, uint32_t* fetched) override
        {
            uint32_t n = 0;
            while (n < count && at_ < 150) {
                out[n].format = uint16_t(0xC000 + at_++);
                out[n].tymed = PF_TYMED_HGLOBAL;
                ++n;
            }
            if (fetched)
                *fetched = n;
            return n == count ? PF_S_OK : PF_S_FALSE;
        }

    private:
        int at_ = 0;
    };
};

TEST(DataObject, FormatsAndData)
{
    auto* object = new TestDataObject;
    EXPECT_TRUE(data_object_has_format(object, 0xC000));
    EXPECT_TRUE(data_object_has_format(object, 0xC063)); // the 100th
    EXPECT_FALSE(data_object_has_format(object, 0xC064));
    EXPECT_FALSE(data_object_has_format(nullptr, 0xC000));
    String out;
    ASSERT_TRUE(data_object_get(object, 0xC100, out));
    EXPECT_EQ(std_of(out), std::string("data\0!", 6));
    ASSERT_TRUE(data_object_get(object, 0xC101, out));
    EXPECT_EQ(std_of(out), std::string("data\0!", 6));
    EXPECT_FALSE(data_object_get(object, 0xC102, out)); // a file is not read
    EXPECT_FALSE(data_object_get(object, 0xC103, out));
    EXPECT_EQ(out.length, 0);
    object->release();

    PfStgMedium m;
    m.tymed = PF_TYMED_FILE;
    EXPECT_FALSE(stgmedium_from_string(m, str("x")));
    m.tymed = PF_TYMED_HGLOBAL | PF_TYMED_ISTREAM;
    ASSERT_TRUE(stgmedium_from_string(m, String()));
    EXPECT_EQ(m.tymed, PF_TYMED_HGLOBAL);
    EXPECT_EQ(pf_global_size(m.hglobal), 0u);
    pf_release_stg_medium(&m);
    EXPECT_EQ(m.hglobal, nullptr);
}

} // namespace
