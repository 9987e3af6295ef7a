// Drag and drop of the framework, headless: the data object's answers and
// its enumerator, the drop-target calls of a window (files, then text, the
// missing text form made), the routing of drops to the controls under the
// point, the drop choice menu, the refusals of a drag, and whole drags
// between two windows of the process through the in-process drag loop.

#include "tests/window/framework_world.h"

#include "controls/base/kx_control.h"
#include "core/text/kx_codepage.h"
#include "platform/win/pf_win_focus.h"
#include "platform/win/pf_win_keyboard.h"
#include "platform/win/pf_win_keys.h"
#include "platform/win/pf_win_mouse.h"
#include "system/clipboard/kx_data_object.h"
#include "system/ole/kx_ole.h"
#include "system/process/kx_memory.h"
#include "window/kx_menu.h"
#include "window/kx_ole_drag.h"
#include "window/kx_window_input.h"
#include "window/kx_window_menu.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kx {
namespace {

// Passes the length along with the pointer, so zero bytes inside the data count as data. The
// terminator tests rely on this: std::string("ends\0", 5) has to arrive as five bytes, not four.
String bytes(const std::string& s)
{
    String out;
    out.set(s.data(), int(s.size()));
    return out;
}

// Reads by length rather than up to a zero, so trailing terminators show up in comparisons. An
// empty String gives "" without its data pointer being used.
std::string text_of(const String& s) { return s.length > 0 ? std::string(s.data, size_t(s.length)) : ""; }

// The length of a String is in bytes also when it holds UTF-16, hence the doubling: u"w" is stored
// with length 2. u16_of halves it again.
String wide(const std::u16string& s)
{
    String out;
    out.set(s.data(), int(s.size() * 2));
    return out;
}

std::u16string u16_of(const String& s) { return std::u16string(s.data_w(), size_t(s.length / 2)); }

// A DROPFILES block: the header, then the names as given.
String hdrop(bool wide_names, const std::string& names)
{
    // Byte 0 is the low byte of the little-endian offset of the names, 20 because they follow the
    // header directly. Byte 16 is the low byte of the wide flag. Nothing is added after the names,
    // so a caller supplies the terminators, or leaves them out to get a cut list.
    std::string h(20, '\0');
    h[0] = 20;
    h[16] = wide_names ? 1 : 0;
    return bytes(h + names);
}

// Writes each unit low byte first: U+00FC becomes FC 00 and U+20AC becomes AC 20. No terminator is
// added.
std::string utf16le(const std::u16string& s)
{
    std::string out;
    for (char16_t u : s) {
        out.push_back(char(u & 0xFF));
        out.push_back(char(u >> 8));
    }
    return out;
}

// What GetData hands out for the format, through HGLOBAL.
std::string got(OleDataObject& d, uint32_t format)
{
    // Terminators and headers that the data object adds are part of the result. A failed read is
    // recorded as a test failure, and the calling test goes on with whatever is in out.
    String out;
    EXPECT_TRUE(data_object_get(&d, format, out));
    return text_of(out);
}

// The caller owns the one reference the new object starts with and gives it back with release().
// Parts keep the order of the list, which is the order the enumerator later reports. A file list
// added this way has its wide flag off.
OleDataObject* made(std::initializer_list<std::pair<uint32_t, std::string>> parts)
{
    auto* d = new OleDataObject;
    for (const auto& p : parts)
        d->part_add(p.first, bytes(p.second));
    return d;
}

// --- The data object ---

TEST(OleDataObject, AnswersEveryQueryWithItsCode)
{
    OleDataObject* d = made({{DROP_CF_TEXT, "abc"}, {49000, "raw"}});
    struct Row {
        uint16_t format;
        uint32_t aspect;
        uint32_t tymed;
        uint32_t answer;
        const char* note;
    };
    // The rows with one wrong field tie each refusal to its code. The last row has a wrong aspect,
    // a medium that is refused and a format that is not held, and the aspect's code wins.
    const Row rows[] = {
        {DROP_CF_TEXT, PF_DVASPECT_CONTENT, PF_TYMED_HGLOBAL, PF_S_OK, "text in a global block"},
        {DROP_CF_TEXT, PF_DVASPECT_CONTENT, PF_TYMED_ISTREAM, PF_S_OK, "text in a stream"},
        {DROP_CF_TEXT, 2, PF_TYMED_HGLOBAL, DV_E_DVASPECT, "a thumbnail aspect"},
        {DROP_CF_TEXT, 4, PF_TYMED_HGLOBAL, DV_E_DVASPECT, "an icon aspect"},
        {DROP_CF_TEXT, PF_DVASPECT_CONTENT, PF_TYMED_FILE, DV_E_TYMED, "a file medium"},
        {DROP_CF_TEXT, PF_DVASPECT_CONTENT, PF_TYMED_NULL, DV_E_TYMED, "no medium"},
        {DROP_CF_UNICODETEXT, PF_DVASPECT_CONTENT, PF_TYMED_HGLOBAL, DV_E_FORMATETC, "a format not held"},
        {DROP_CF_UNICODETEXT, 2, PF_TYMED_FILE, DV_E_DVASPECT, "the aspect is checked first"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        PfFormatEtc f;
        f.format = r.format;
        f.aspect = r.aspect;
        f.tymed = r.tymed;
        EXPECT_EQ(d->query_get_data(&f), r.answer);
        PfStgMedium m;
        // A junk value, so that a refused call passes only if it writes PF_TYMED_NULL itself. On
        // success the medium holds the type asked for: the stream row masks to PF_TYMED_ISTREAM.
        m.tymed = 77;
        EXPECT_EQ(d->get_data_from(&f, &m), r.answer);
        EXPECT_EQ(m.tymed, r.answer == PF_S_OK ? (r.tymed & (PF_TYMED_HGLOBAL | PF_TYMED_ISTREAM)) : PF_TYMED_NULL);
        pf_release_stg_medium(&m);
    }
    PfFormatEtc f;
    f.format = DROP_CF_TEXT;
    f.tymed = PF_TYMED_HGLOBAL;
    PfStgMedium m;
    m.tymed = 5;
    EXPECT_EQ(d->query_get_data(nullptr), PF_E_INVALIDARG);
    EXPECT_EQ(d->get_data_from(nullptr, &m), PF_E_INVALIDARG);
    EXPECT_EQ(m.tymed, PF_TYMED_NULL) << "the medium is cleared first";
    EXPECT_EQ(d->get_data_from(&f, nullptr), PF_E_INVALIDARG);

    PfEnumFormatEtc* e = nullptr;
    EXPECT_EQ(d->enum_format_etc(2, &e), COM_E_NOTIMPL) << "DATADIR_SET";
    EXPECT_EQ(e, nullptr);
    PfFormatEtc canonical;
    // Points at something to begin with, so the null check below proves that the call clears the
    // field even though it reports COM_E_NOTIMPL.
    canonical.target = &canonical;
    EXPECT_EQ(d->get_canonical_format_etc(&f, &canonical), COM_E_NOTIMPL);
    EXPECT_EQ(canonical.target, nullptr);
    EXPECT_EQ(d->d_advise(), OLE_E_ADVISENOTSUPPORTED);
    EXPECT_EQ(d->d_unadvise(), OLE_E_ADVISENOTSUPPORTED);
    EXPECT_EQ(d->enum_d_advise(), OLE_E_ADVISENOTSUPPORTED);

    // The enumerator is the same object and shares its count.
    void* as_enum = nullptr;
    // The count runs 1 from new, 2 after this query, 3 after add_ref, then 2 and 1 after the two
    // releases. The release through the enumerator pointer lowers the same count as the one
    // through d, so either interface keeps the whole object alive.
    ASSERT_EQ(d->query(PF_IID_IENUMFORMATETC, &as_enum), PF_S_OK);
    EXPECT_EQ(as_enum, static_cast<void*>(d->enumerator()));
    EXPECT_EQ(d->add_ref(), 3u);
    EXPECT_EQ(static_cast<PfEnumFormatEtc*>(as_enum)->release(), 2u);
    EXPECT_EQ(d->release(), 1u);
    void* other = nullptr;
    EXPECT_EQ(d->query(PF_IID_IDROPTARGET, &other), PF_E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    d->release();
}

TEST(OleDataObject, HandsOutTextWithOneTerminatorAndFileListsWithTheHeader)
{
    // The three parts cover the three cases: text that already ends in a zero stays at 5 bytes,
    // the 2 bytes of u"w" grow to 4 by a two-byte zero, and a format that is not text comes back
    // unchanged.
    OleDataObject* d = made({{DROP_CF_TEXT, std::string("ends\0", 5)},
                             {DROP_CF_UNICODETEXT, utf16le(u"w")},
                             {49001, "as is"}});
    EXPECT_EQ(got(*d, DROP_CF_TEXT), std::string("ends\0", 5)) << "no second zero";
    EXPECT_EQ(got(*d, DROP_CF_UNICODETEXT), utf16le(u"w") + std::string(2, '\0'));
    EXPECT_EQ(got(*d, 49001), "as is");
    d->release();

    d = made({{DROP_CF_TEXT, "plain"}});
    EXPECT_EQ(got(*d, DROP_CF_TEXT), std::string("plain\0", 6));
    d->release();

    d = new OleDataObject;
    // The first pair of zeros ends the name and the second ends the list. The part holds names
    // alone, 12 bytes of text and 4 of zeros, and the object puts the 20-byte header in front when
    // asked, which makes a block of 36.
    const std::string names = utf16le(u"/tmp/a") + std::string(2, '\0') + std::string(2, '\0');
    d->part_add(DROP_CF_HDROP, bytes(names));
    const std::string block = got(*d, DROP_CF_HDROP);
    ASSERT_EQ(block.size(), 20 + names.size());
    EXPECT_EQ(block[0], 20) << "pFiles";
    EXPECT_EQ(block[12], 1) << "fNC";
    EXPECT_EQ(block[16], 0) << "fWide is the part's flag, off by part_add";
    EXPECT_EQ(block.substr(20), names);
    d->release();
}

TEST(OleDataObject, SetDataAppendsAndTheFirstPartOfAFormatCounts)
{
    OleDataObject* d = made({{DROP_CF_TEXT, "first"}});
    PfFormatEtc f;
    f.format = DROP_CF_TEXT;
    f.tymed = PF_TYMED_HGLOBAL;
    PfStgMedium m;
    m.tymed = PF_TYMED_HGLOBAL;
    ASSERT_TRUE(stgmedium_from_string(m, bytes("second")));
    // The true hands the medium over to set_data, which releases it, seen by its type going to
    // PF_TYMED_NULL. The data is added as a further part and replaces nothing: the count becomes
    // 2, while a read by format stops at the first match and still gives "first".
    EXPECT_EQ(d->set_data(&f, &m, true), PF_S_OK);
    EXPECT_EQ(m.tymed, PF_TYMED_NULL) << "released";
    EXPECT_EQ(d->part_count(), 2);
    EXPECT_EQ(got(*d, DROP_CF_TEXT), std::string("first\0", 6));

    // Neither an unsupported medium nor a null argument may add a part, so the count below has to
    // stay at 2.
    PfStgMedium unreadable;
    unreadable.tymed = PF_TYMED_FILE;
    EXPECT_EQ(d->set_data(&f, &unreadable, false), DV_E_TYMED);
    EXPECT_EQ(d->set_data(nullptr, &m, false), PF_E_INVALIDARG);
    EXPECT_EQ(d->set_data(&f, nullptr, false), PF_E_INVALIDARG);
    EXPECT_EQ(d->part_count(), 2);
    d->release();
}

TEST(OleDataObject, EveryAskingForTheEnumeratorWalksTheFormatsAgain)
{
    OleDataObject* d = made({{1, "a"}, {13, "b"}});
    // The enumerator is the data object itself and keeps one position. Looking for 15 walks past
    // the last format, so without a fresh start at each asking the next round would no longer find
    // 13.
    for (int look = 0; look < 3; ++look) {
        SCOPED_TRACE(look);
        EXPECT_TRUE(data_object_has_format(d, 13));
        EXPECT_FALSE(data_object_has_format(d, 15));
    }
    d->release();
}

TEST(OleDataObject, TheEnumeratorStepsOverThreeFormats)
{
    OleDataObject* d = made({{1, "a"}, {13, "b"}, {15, "c"}});
    PfEnumFormatEtc* e = nullptr;
    ASSERT_EQ(d->enum_format_etc(PF_DATADIR_GET, &e), PF_S_OK);
    PfFormatEtc out[4];
    uint32_t fetched = 9;
    // The position moves across calls: two asked gives 1 and 13, two more gives just 15 with a
    // fetched count of 1, and after that nothing is left. PF_S_FALSE therefore means that no
    // element was delivered, and a caller has to read fetched to know how many came.
    EXPECT_EQ(e->next(2, out, &fetched), PF_S_OK);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(out[0].format, 1);
    EXPECT_EQ(out[1].format, 13);
    EXPECT_EQ(out[1].aspect, PF_DVASPECT_CONTENT);
    EXPECT_EQ(out[1].index, -1);
    EXPECT_EQ(out[1].tymed, PF_TYMED_HGLOBAL);
    EXPECT_EQ(e->next(2, out, &fetched), PF_S_OK) << "one element is enough for S_OK";
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(out[0].format, 15);
    EXPECT_EQ(e->next(1, out, &fetched), PF_S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(e->next(1, nullptr, &fetched), PF_S_FALSE);
    EXPECT_EQ(e->next(0, out, &fetched), PF_S_FALSE);

    struct Row {
        int32_t skip;
        uint32_t answer;
        int next_format; // what Next gives after it, 0 none
    };
    // A skip succeeds when an element is left to read after it. With three formats, skipping 2
    // leaves 15 as the next one, while skipping 3 lands on the end and gives PF_S_FALSE, as a
    // negative count does.
    const Row rows[] = {{0, PF_S_OK, 1}, {1, PF_S_OK, 13}, {2, PF_S_OK, 15}, {3, PF_S_FALSE, 0}, {-1, PF_S_FALSE, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.skip);
        // Puts the shared position back to the first format, so each row counts its skip from
        // there and not from where the row before stopped.
        EXPECT_EQ(d->enum_reset(), PF_S_OK);
        EXPECT_EQ(d->enum_skip(r.skip), r.answer);
        if (r.skip < 0)
            continue;
        EXPECT_EQ(e->next(1, out, &fetched), r.next_format ? PF_S_OK : PF_S_FALSE);
        if (r.next_format) {
            EXPECT_EQ(out[0].format, r.next_format);
        }
    }
    // Starts as a live pointer so that the clearing by the failed call can be seen. It takes no
    // reference, so e is still released once.
    PfEnumFormatEtc* clone = e;
    EXPECT_EQ(d->enum_clone(&clone), COM_E_NOTIMPL);
    EXPECT_EQ(clone, nullptr);
    // enum_format_etc handed out a reference of its own, so the enumerator and the data object are
    // released separately although they are one object.
    e->release();
    d->release();
}

// --- File lists ---

TEST(DropFiles, AreReadWithinTheirBytes)
{
    struct Row {
        String block;
        std::vector<std::u16string> paths;
        const char* note;
    };
    // Three malformed blocks. odd is a wide list with a single byte after the header, which is
    // less than one UTF-16 unit. far names an offset of 40 in a block of 24 bytes. low names
    // offset 4, inside the header, even though a name byte stands at 20.
    std::string odd(21, '\0');
    odd[0] = 20;
    odd[16] = 1;
    odd[20] = 'x';
    std::string far(24, '\0');
    far[0] = 40;
    std::string low(24, '\0');
    low[0] = 4;
    low[20] = 'a';
    // A list without its closing zeros still yields the name up to the end of the block, but a
    // start offset outside the valid range yields nothing. In the 8-bit row the length 14 takes in
    // the literal's own closing zero, and the byte FC becomes U+00FC through code page 1252.
    const Row rows[] = {
        {hdrop(true, utf16le(u"/tmp/a b") + std::string(2, '\0') + utf16le(u"/tmp/\u00fc") + std::string(4, '\0')),
         {u"/tmp/a b", u"/tmp/\u00fc"},
         "wide names"},
        {hdrop(false, std::string("C:\\x\0/tmp/\xfc\0\0", 14)), {u"C:\\x", u"/tmp/\u00fc"}, "8-bit names in 1252"},
        {hdrop(false, "/no/end"), {u"/no/end"}, "a list the block cuts ends with it"},
        {hdrop(true, utf16le(u"/w")), {u"/w"}, "so does a wide one"},
        {hdrop(true, std::string(4, '\0')), {}, "an empty wide list"},
        {hdrop(false, ""), {}, "a header alone"},
        {bytes(odd), {}, "half a wide unit"},
        {bytes(far), {}, "the list starts outside the block"},
        {bytes(low), {}, "the list starts inside the header"},
        {bytes(std::string(8, '\0')), {}, "shorter than a header"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        Vector<String> paths;
        // The result is true exactly when at least one path was read, so an empty but well-formed
        // list reports false just like a damaged one.
        EXPECT_EQ(drop_files_read(r.block, paths, 1252), !r.paths.empty());
        ASSERT_EQ(paths.count, int(r.paths.size()));
        for (int i = 0; i < paths.count; ++i)
            EXPECT_EQ(u16_of(*paths.get(i)), r.paths[size_t(i)]);
    }
}

// --- The window's drop target ---

// A window that writes down the drops offered to it and takes the kinds a
// test names.
class DropWindow : public WindowBase {
public:
    std::vector<std::string> calls;
    // These three answers decide how far a drop travels: a refused wide file list is offered again
    // as 8-bit paths, and if those are refused as well the text is offered.
    bool takes_files_w = false;
    bool takes_files = false;
    bool takes_text = false;
    bool accepts = true;
    // Runs inside drag_accept, which means in the middle of a running drag. Tests use it to
    // attempt a nested drag or to send a drop at that moment.
    std::function<void()> on_over;
    std::vector<std::string> paths;
    std::string text;
    std::u16string text_w;
    int32_t button = -1;

    void on_drag_enter(const DropDescription& d) override
    {
        calls.push_back("enter");
        button = d.button;
    }
    void on_drag_leave() override { calls.push_back("leave"); }
    bool drag_accept(const DropDescription&) override
    {
        calls.push_back("over");
        if (on_over)
            on_over();
        return accepts;
    }
    // Returning false leaves the drop unhandled at this general stage, so the more specific file
    // and text calls follow. That is why "drop" stands first in the logs of delivered drops.
    bool on_drop(const DropDescription&) override
    {
        calls.push_back("drop");
        return false;
    }
    bool on_drop_files_w(const DropDescription&, const Vector<String>& p) override
    {
        calls.push_back("files_w");
        paths.clear();
        for (int i = 0; i < p.count; ++i) {
            // Despite the name this is not UTF-8: each unit is cut to its low byte. For U+00E9
            // that is E9, the same byte code page 1252 uses, so one expected string fits both the
            // wide and the 8-bit call. Characters above U+00FF would not survive.
            std::string utf8;
            for (char16_t u : u16_of(*p.get(i)))
                utf8.push_back(char(u));
            paths.push_back(utf8);
        }
        return takes_files_w;
    }
    // Replaces the paths that the wide call recorded, so after both calls paths shows the 8-bit
    // version.
    bool on_drop_files(const DropDescription&, const Vector<String>& p) override
    {
        calls.push_back("files");
        paths.clear();
        for (int i = 0; i < p.count; ++i)
            paths.push_back(text_of(*p.get(i)));
        return takes_files;
    }
    bool on_drop_text(const DropDescription&, const String& t, const String& w) override
    {
        calls.push_back("text");
        text = text_of(t);
        text_w = u16_of(w);
        return takes_text;
    }
    std::string joined() const
    {
        std::string out;
        for (const std::string& s : calls)
            out += (out.empty() ? "" : " ") + s;
        return out;
    }
};

class DropTest : public ::testing::Test {
protected:
    FrameworkWorld world;
};

TEST_F(DropTest, TheCallsCheckTheirArgumentsAndKeepTheDragButton)
{
    DropWindow w;
    WindowDropTarget& t = w.drop_target();
    uint32_t effect = PF_DROPEFFECT_COPY;
    EXPECT_EQ(t.drag_over(0, PfPoint{1, 1}, &effect), PF_E_NOINTERFACE) << "no drag entered";
    EXPECT_EQ(t.drag_enter(nullptr, 0, PfPoint{1, 1}, nullptr), PF_E_INVALIDARG);
    OleDataObject* d = made({{DROP_CF_TEXT, "x"}});
    struct Row {
        uint32_t keys;
        int32_t button;
    };
    // The button comes from the key state at entry: right wins over middle when both are down, and
    // 0, the left button, is also the answer when no button is down at all.
    for (const Row& r : {Row{PF_MK_LBUTTON, 0}, Row{PF_MK_RBUTTON | PF_MK_MBUTTON, 1}, Row{PF_MK_MBUTTON, 2},
                         Row{PF_MK_SHIFT, 0}}) {
        EXPECT_EQ(t.drag_enter(d, r.keys, PfPoint{1, 1}, &effect), PF_S_OK);
        EXPECT_EQ(w.button, r.button);
        EXPECT_EQ(t.drag_over(r.keys, PfPoint{2, 2}, nullptr), PF_E_INVALIDARG);
        w.accepts = false;
        // Two bits are offered, so the check after the refusal shows that the whole effect is
        // cleared. When the window accepts, the offered effect passes through unchanged.
        effect = PF_DROPEFFECT_COPY | PF_DROPEFFECT_MOVE;
        EXPECT_EQ(t.drag_over(r.keys, PfPoint{2, 2}, &effect), PF_S_OK);
        EXPECT_EQ(effect, PF_DROPEFFECT_NONE) << "refused where the window does not take it";
        w.accepts = true;
        effect = PF_DROPEFFECT_COPY;
        EXPECT_EQ(t.drag_over(r.keys, PfPoint{2, 2}, &effect), PF_S_OK);
        EXPECT_EQ(effect, PF_DROPEFFECT_COPY);
        EXPECT_EQ(t.description().point, Point(2, 2));
        // Leaving drops the stored data pointer and its reference, which lets the loop enter again
        // with the same object. After four rounds the test's own reference has to be the last one,
        // so the release below gives 0.
        EXPECT_EQ(t.drag_leave(), PF_S_OK);
        EXPECT_EQ(t.description().data, nullptr);
    }
    EXPECT_EQ(d->release(), 0u) << "the target let go of every reference it took";
}

TEST_F(DropTest, FilesComeFirstWideThenEightBitThenText)
{
    struct Row {
        std::string hdrop_names; // empty: no file list
        bool wide_names;
        bool takes_files_w;
        bool takes_files;
        const char* calls;
        uint32_t effect;
        const char* note;
    };
    const std::string wide_list = utf16le(u"/tmp/\u00e9t\u00e9") + std::string(4, '\0');
    // takes_text is on in every row, so text catches whatever the file calls refuse. The calls
    // column shows each stage being tried once, in order, and stopping at the first taker. The
    // last row's block is a bare header with no names, so neither file call happens.
    const Row rows[] = {
        {wide_list, true, true, false, "drop files_w", PF_DROPEFFECT_COPY, "the wide paths are taken"},
        {wide_list, true, false, true, "drop files_w files", PF_DROPEFFECT_COPY, "then as 8-bit paths"},
        {wide_list, true, false, false, "drop files_w files text", PF_DROPEFFECT_COPY, "then the text"},
        {"", false, true, true, "drop text", PF_DROPEFFECT_COPY, "a 20-byte list is no file list"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        DropWindow w;
        w.takes_files_w = r.takes_files_w;
        w.takes_files = r.takes_files;
        w.takes_text = true;
        OleDataObject* d = made({{DROP_CF_TEXT, "words"}});
        // Every drop goes through a data object answering with the block.
        class Fixed final : public PfDataObject {
        public:
            // Needed because a list added with part_add has its wide flag off, and these rows need
            // it on. Counting is forwarded to the inner object, so a reference the window takes
            // through the wrapper shows in the final d->release(). The wrapper lives on the stack
            // and takes no reference itself, so d has to stay alive while it is in use.
            Fixed(OleDataObject* inner, String block) : inner_(inner), block_(std::move(block)) {}
            uint32_t query(const PfGuid& iid, void** out) override { return inner_->query(iid, out); }
            uint32_t add_ref() override { return inner_->add_ref(); }
            uint32_t release() override { return inner_->release(); }
            uint32_t get_data(const PfFormatEtc& f, PfStgMedium* out) override
            {
                // The file list is answered here although the inner object's enumerator names just
                // the text, so the window finds it by asking for the data directly.
                if (f.format != DROP_CF_HDROP)
                    return inner_->get_data(f, out);
                out->tymed = PF_TYMED_HGLOBAL;
                return stgmedium_from_string(*out, block_) ? PF_S_OK : PF_E_FAIL;
            }
            uint32_t enum_format_etc(uint32_t dir, PfEnumFormatEtc** out) override
            {
                return inner_->enum_format_etc(dir, out);
            }

        private:
            OleDataObject* inner_;
            String block_;
        };
        Fixed data(d, r.wide_names ? hdrop(true, r.hdrop_names) : hdrop(false, ""));
        uint32_t effect = PF_DROPEFFECT_COPY;
        EXPECT_EQ(w.drop_target().drop(&data, 0, PfPoint{5, 5}, &effect), PF_S_OK);
        EXPECT_EQ(w.joined(), r.calls);
        EXPECT_EQ(effect, r.effect);
        if (r.wide_names) {
            ASSERT_EQ(w.paths.size(), 1u);
            EXPECT_EQ(w.paths[0], "/tmp/\xe9t\xe9") << "the same path, wide or in 1252";
        }
        // A drop ends the drag for the target just as leaving does: the stored data is let go, and
        // the release below therefore reaches 0.
        EXPECT_EQ(w.drop_target().description().data, nullptr);
        EXPECT_EQ(d->release(), 0u);
    }
}

TEST_F(DropTest, EachTextFormIsMadeFromTheOther)
{
    struct Row {
        std::string text;     // CF_TEXT part, "-" none
        std::u16string wide;  // CF_UNICODETEXT part, u"-" none
        std::string got_text;
        std::u16string got_wide;
        const char* note;
    };
    // In the second row the euro sign has the 1252 byte 80, the space stays, and U+4E00 has no
    // counterpart and turns into '?'. In the third row the two forms differ on purpose, which
    // would expose a conversion overwriting a form that was offered. In the last row the 8 bytes
    // shrink to the 3 before the zero, in both forms.
    const Row rows[] = {
        {"caf\xe9", u"-", "caf\xe9", u"caf\u00e9", "8-bit text only gives both forms"},
        {"-", u"\u20ac \u4e00", "\x80 ?", u"\u20ac \u4e00", "the 8-bit form has '?' for what 1252 lacks"},
        {"mine", u"theirs", "mine", u"theirs", "both offered: each as it came"},
        {std::string("cut\0here", 8), u"-", "cut", u"cut", "text ends at its first zero"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        DropWindow w;
        w.takes_text = true;
        auto* d = new OleDataObject;
        // "-" means the part is left out altogether, so the window has to make that form from the
        // other one.
        if (r.text != "-")
            d->part_add(DROP_CF_TEXT, bytes(r.text));
        if (r.wide != u"-")
            d->part_add(DROP_CF_UNICODETEXT, wide(r.wide));
        // Move instead of copy, to show that a taken drop leaves the caller's effect as it was and
        // does not put a fixed value in its place.
        uint32_t effect = PF_DROPEFFECT_MOVE;
        EXPECT_EQ(w.drop_target().drop(d, 0, PfPoint{0, 0}, &effect), PF_S_OK);
        EXPECT_EQ(w.joined(), "drop text");
        EXPECT_EQ(w.text, r.got_text);
        EXPECT_EQ(w.text_w, r.got_wide);
        EXPECT_EQ(effect, PF_DROPEFFECT_MOVE);
        d->release();
    }
    // Nothing to take: no effect.
    DropWindow w;
    // A format that is neither text nor files gets no further than the general drop call, and the
    // effect is cleared so that the source learns nothing was taken.
    OleDataObject* d = made({{49002, "other"}});
    uint32_t effect = PF_DROPEFFECT_COPY;
    EXPECT_EQ(w.drop_target().drop(d, 0, PfPoint{0, 0}, &effect), PF_S_OK);
    EXPECT_EQ(w.joined(), "drop");
    EXPECT_EQ(effect, PF_DROPEFFECT_NONE);
    d->release();
}

// --- Routing to controls ---

class Spot : public Control {
public:
    // The log belongs to the window and is borrowed by pointer, so the window has to outlive its
    // spots. The tests declare the window first, and locals are destroyed in reverse order.
    Spot(std::string t, std::vector<std::string>* log) : tag(std::move(t)), log_(log) {}
    std::string tag;
    bool takes = false;
    bool accepts = false;
    bool drop_accepts(PfDataObject*) override
    {
        log_->push_back(tag + ".accepts");
        return accepts;
    }
    // Records the point exactly as delivered. It is in the window's drawing coordinates and not
    // relative to the control: b starts at 10,10 and is still told 15,15.
    bool text_dropped(const DropDescription& d, const String& t, const String&) override
    {
        log_->push_back(tag + ".text " + text_of(t) + " @" + std::to_string(d.point.x) + "," + std::to_string(d.point.y));
        return takes;
    }
    bool files_dropped_w(const DropDescription&, const Vector<String>&) override
    {
        log_->push_back(tag + ".files_w");
        return takes;
    }

private:
    std::vector<std::string>* log_;
};

class RoutingWindow : public WindowBase {
public:
    std::vector<std::string> log;
    // An empty string matches no control here, since the spots all have a tag, so by default the
    // hooks log and let the delivery go on.
    std::string before_takes; // a control tag whose delivery the window takes first
    std::string after_takes;
    int updates = 0;

    bool drop_before(Control* c, const DropDelivery&) override
    {
        // The cast holds because the tests put nothing but Spot controls into this window.
        const std::string& tag = static_cast<Spot*>(c)->tag;
        log.push_back("before " + tag);
        return tag == before_takes;
    }
    bool drop_after(Control* c, const DropDelivery&) override
    {
        const std::string& tag = static_cast<Spot*>(c)->tag;
        log.push_back("after " + tag);
        return tag == after_takes;
    }
    void enable_states_update() override { ++updates; }
    std::string joined() const
    {
        std::string out;
        for (const std::string& s : log)
            out += (out.empty() ? "" : "; ") + s;
        return out;
    }
};

TEST_F(DropTest, DropsGoToTheControlsUnderThePointInOrder)
{
    struct Row {
        bool a_takes;
        bool b_takes;
        std::string before_takes;
        std::string after_takes;
        bool handled;
        const char* log;
        const char* note;
    };
    // The point 15,15 lies in a (0 to 99) and in b (10 to 59), but not in away, whose name must
    // therefore never appear in a log. For each control the order is before-hook, the control
    // itself, after-hook, and the first true ends the walk: when the before-hook takes a, not even
    // a.text is logged.
    const Row rows[] = {
        {true, true, "", "", true, "before a; a.text t @15,15", "the first control in order takes it"},
        {false, true, "", "", true, "before a; a.text t @15,15; after a; before b; b.text t @15,15",
         "the second of two overlapping controls"},
        {true, true, "a", "", true, "before a", "the window's before-hook takes it from the control"},
        {false, false, "", "b", true,
         "before a; a.text t @15,15; after a; before b; b.text t @15,15; after b", "the after-hook takes it"},
        {false, false, "", "", false,
         "before a; a.text t @15,15; after a; before b; b.text t @15,15; after b", "nobody takes it"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        RoutingWindow w;
        ASSERT_NE(native_attach(w), HWND(0));
        Spot a("a", &w.log), b("b", &w.log), away("away", &w.log);
        for (Spot* s : {&a, &b, &away}) {
            s->parent_set(&w);
            s->shown_set(true);
        }
        a.rect_set(Rect(0, 0, 99, 99));
        b.rect_set(Rect(10, 10, 59, 59));
        away.rect_set(Rect(200, 200, 219, 219));
        a.takes = r.a_takes;
        b.takes = r.b_takes;
        w.before_takes = r.before_takes;
        w.after_takes = r.after_takes;
        // on_drop_text expects a screen point, so the drawing point is converted first. The window
        // has to turn it back into 15,15 for the controls without changing the description it was
        // given, which is checked below.
        Point screen(15, 15);
        w.point_drawing_to_screen(screen);
        DropDescription d;
        d.point = screen;
        EXPECT_EQ(w.on_drop_text(d, bytes("t"), String()), r.handled);
        EXPECT_EQ(w.joined(), r.log);
        EXPECT_EQ(w.updates, r.handled ? 1 : 0) << "the enabling rules follow a handled drop only";
        EXPECT_EQ(d.point, screen) << "the caller's point is untouched";
        // The spots are detached while they and the window both still exist, before the end of the
        // row destroys them.
        for (Spot* s : {&a, &b, &away})
            s->parent_set(nullptr);
    }
}

TEST_F(DropTest, ADragIsAllowedWhereAControlUnderItTakesIt)
{
    RoutingWindow w;
    ASSERT_NE(native_attach(w), HWND(0));
    Spot a("a", &w.log), b("b", &w.log);
    for (Spot* s : {&a, &b}) {
        s->parent_set(&w);
        s->shown_set(true);
    }
    a.rect_set(Rect(0, 0, 49, 49));
    b.rect_set(Rect(0, 0, 49, 49));
    b.accepts = true;
    DropDescription d;
    Point p(5, 5);
    w.point_drawing_to_screen(p);
    d.point = p;
    // The two spots share one rectangle. The refusal of a does not settle the matter: b is asked
    // next and its yes allows the drag.
    EXPECT_TRUE(w.drop_allowed_at(d));
    EXPECT_EQ(w.joined(), "a.accepts; b.accepts");
    w.log.clear();
    // Outside both rectangles (0 to 49), so no control is asked and the log stays empty. With
    // nobody to accept, the drag is not allowed.
    p = Point(80, 80);
    w.point_drawing_to_screen(p);
    d.point = p;
    EXPECT_FALSE(w.drop_allowed_at(d)) << "no control there";
    EXPECT_EQ(w.joined(), "");
    for (Spot* s : {&a, &b})
        s->parent_set(nullptr);
}

// --- The drop choice menu ---

struct Choice {
    // The command id the probe picks; 0 makes it return no option, as when a menu is dismissed.
    // This sits in a global because the probe's parameters have no room for test data.
    int choose = 0;
    std::vector<std::string> labels;
    std::vector<int> ids;
} g_choice;

// Takes the place of opening the popup, so no user is needed: it notes the command ids in menu
// order and returns the chosen option at once.
MenuOption* choice_probe(WindowBase*, const Point*, const Rect*, Menu* menu, uint32_t, Control*)
{
    g_choice.ids.clear();
    for (int i = 0; i < menu->count(); ++i)
        g_choice.ids.push_back(menu->at(i)->command_id);
    return g_choice.choose ? menu->option_find(g_choice.choose) : nullptr;
}

TEST_F(DropTest, TheChoiceMenuChangesOnlyTheLowThreeBits)
{
    WindowBase w;
    ASSERT_NE(native_attach(w), HWND(0));
    popup_menu_open_set(choice_probe);
    struct Row {
        int choose;
        uint32_t effect;
        bool cancelled;
        uint32_t after;
    };
    // A choice clears the low three bits and sets one of them: 11231 turns 0x80000007 into
    // 0x80000002, with the top bit kept. 11230 turns 0x2 into 0x1, so the result need not be among
    // the effects passed in. The cancel entry 11022 and a menu without a choice both return true
    // and leave the effect alone.
    const Row rows[] = {
        {11231, 0x80000007, false, 0x80000002},
        {11230, 0x80000007, false, 0x80000001},
        {11230, 0x2, false, 0x1},
        {11022, 0x80000007, true, 0x80000007},
        {0, 0x3, true, 0x3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.choose);
        g_choice = Choice();
        g_choice.choose = r.choose;
        uint32_t effect = r.effect;
        EXPECT_EQ(w.drop_choice_menu(&effect, 4, 4), r.cancelled);
        EXPECT_EQ(effect, r.after);
        // Stops the test when the menu has another size, since the checks below index into ids.
        ASSERT_EQ(g_choice.ids.size(), 4u);
        EXPECT_EQ(g_choice.ids[0], 11230);
        EXPECT_EQ(g_choice.ids[1], 11231);
        EXPECT_EQ(g_choice.ids[3], 11022);
    }
    // The probe is installed process-wide, so it is taken out again to keep it from answering
    // menus in later tests.
    popup_menu_open_set(nullptr);
}

// --- Whole drags between two windows ---

class DragTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(native_attach(source), HWND(0));
        ASSERT_NE(native_attach(target), HWND(0));
        // The source covers x from 0 to 199 and the target from 400 to 599, with a gap between
        // them. So 50,50 and 120,60 lie over the source, and 450,60 and 460,70 over the target.
        ASSERT_TRUE(pf_move_window(source.hwnd, 0, 0, 200, 200, false));
        ASSERT_TRUE(pf_move_window(target.hwnd, 400, 0, 200, 200, false));
        pf_show_window(source.hwnd, PF_SW_SHOW);
        pf_show_window(target.hwnd, PF_SW_SHOW);
        (void)pf_set_foreground_window(source.hwnd);
        // The source is not registered here, so moves over it leave no entries in a log. Only the
        // target's calls are compared.
        ASSERT_TRUE(target.drop_target_register());
        target.takes_text = true;
        // This flag outlives a single drag and a false value refuses the next one, so it is set
        // both here and in TearDown to keep tests independent of their order.
        released_since_drag_set(true);
    }
    void TearDown() override
    {
        (void)pf_input_mouse_button(PF_VK_LBUTTON, false);
        (void)pf_input_key(PF_VK_ESCAPE, 1, false, false);
        // Handles the button and key releases queued just above, so that no held state or waiting
        // input reaches the next test.
        FrameworkWorld::drain();
        released_since_drag_set(true);
    }
    // The button goes down over the source and the press is taken, so that
    // the drag starts with it held; then what the user does next is queued.
    void press_then(const std::function<void()>& next)
    {
        (void)pf_input_mouse_move(50, 50);
        (void)pf_input_mouse_button(PF_VK_LBUTTON, true);
        FrameworkWorld::drain();
        next();
    }

    // Members are built in this order and destroyed in reverse, so the world exists before the two
    // windows and is still there when they go.
    FrameworkWorld world;
    DropWindow source;
    DropWindow target;
};

TEST_F(DragTest, ReleasingOverAWindowDropsThere)
{
    OleDataObject* d = made({{DROP_CF_TEXT, "moved"}});
    d->allowed_effects = PF_DROPEFFECT_COPY | PF_DROPEFFECT_MOVE;
    press_then([] {
        (void)pf_input_mouse_move(120, 60);
        (void)pf_input_mouse_move(450, 60);
        (void)pf_input_mouse_move(460, 70);
        (void)pf_input_mouse_button(PF_VK_LBUTTON, false);
    });
    // The moves are read by the loop inside this call. The one over the source leaves no trace,
    // the first over the target gives "enter over", the second another "over", and the release
    // gives "drop text".
    EXPECT_TRUE(ole_drag_do(d));
    EXPECT_EQ(target.joined(), "enter over over drop text");
    EXPECT_EQ(target.text, "moved");
    // allowed_effects goes in as what the source permits and comes back as the outcome of the
    // drag, so it has to be set again before the object is reused.
    EXPECT_EQ(d->allowed_effects, PF_DROPEFFECT_COPY | PF_DROPEFFECT_MOVE) << "the effect the target left";
    EXPECT_FALSE(ole_drag_in_progress());
    EXPECT_EQ(d->release(), 0u);
}

TEST_F(DragTest, ReleasingOverNoTakerCancels)
{
    // Refusing in drag_accept makes the effect none, so the release leads to a leave call and not
    // to a drop, and the source gets false and PF_DROPEFFECT_NONE.
    target.accepts = false;
    OleDataObject* d = made({{DROP_CF_TEXT, "kept"}});
    press_then([] {
        (void)pf_input_mouse_move(450, 60);
        (void)pf_input_mouse_button(PF_VK_LBUTTON, false);
    });
    EXPECT_FALSE(ole_drag_do(d));
    EXPECT_EQ(target.joined(), "enter over leave");
    EXPECT_EQ(d->allowed_effects, PF_DROPEFFECT_NONE);
    d->release();
}

TEST_F(DragTest, EscapeCancelsAndTheNextDragWaitsForTheButtonToBeLetGo)
{
    OleDataObject* d = made({{DROP_CF_TEXT, "never"}});
    press_then([] {
        (void)pf_input_mouse_move(450, 60);
        (void)pf_input_key(PF_VK_ESCAPE, 1, true, false);
        (void)pf_input_mouse_button(PF_VK_LBUTTON, false);
    });
    EXPECT_FALSE(ole_drag_do(d));
    EXPECT_EQ(target.joined(), "enter over leave") << "nothing dropped";
    // The button release queued after Escape does not set the flag: it takes a mouse move with no
    // button held. That is why the next attempt is refused even though the button is up by then.
    EXPECT_FALSE(released_since_drag_get());
    (void)pf_input_key(PF_VK_ESCAPE, 1, false, false);
    FrameworkWorld::drain();
    EXPECT_FALSE(ole_drag_do(d)) << "no new drag before a move with no button held";
    released_since_drag_set(true);
    EXPECT_EQ(d->allowed_effects, PF_DROPEFFECT_NONE) << "the cancelled drag's effect";
    // The cancelled drag wrote PF_DROPEFFECT_NONE here, and a drag that permits none of copy, move
    // and link is refused, so the permission has to be restored first.
    d->allowed_effects = PF_DROPEFFECT_COPY;
    // No input is queued this time. The pointer still rests at 450,60 over the target and no
    // button is held, so the loop goes from entering to dropping straight away.
    EXPECT_TRUE(ole_drag_do(d)) << "with the button up the drag drops where the pointer is";
    EXPECT_EQ(target.joined(), "enter over leave enter over drop text");
    EXPECT_EQ(target.text, "never");
    d->release();
}

TEST_F(DragTest, ADropArrivingAfterEscapeIsIgnored)
{
    OleDataObject* d = made({{DROP_CF_TEXT, "late"}});
    uint32_t late_effect = 99;
    bool once = false;
    // The guard is set before the drop is sent, so a further over call during the same drag cannot
    // send it a second time.
    target.on_over = [&] {
        if (once)
            return;
        once = true;
        // The source sees Escape, yet the target is sent the drop anyway.
        EXPECT_EQ(ole_drop_source().query_continue_drag(true, PF_MK_LBUTTON), PF_DRAGDROP_S_CANCEL);
        // Starts as a real effect so that the PF_DROPEFFECT_NONE expected later must have been
        // written by the drop call. The call itself still reports PF_S_OK: the cancel shows in the
        // effect and in the text that never arrives.
        late_effect = PF_DROPEFFECT_COPY;
        EXPECT_EQ(target.drop_target().drop(d, 0, PfPoint{450, 60}, &late_effect), PF_S_OK);
    };
    press_then([] {
        (void)pf_input_mouse_move(450, 60);
        (void)pf_input_mouse_button(PF_VK_LBUTTON, false);
    });
    (void)ole_drag_do(d);
    EXPECT_EQ(late_effect, PF_DROPEFFECT_NONE);
    EXPECT_EQ(target.text, "") << "nothing was delivered";
    d->release();
}

TEST_F(DragTest, ADragIsRefusedWhenItCannotStart)
{
    OleDataObject* empty = new OleDataObject;
    EXPECT_FALSE(ole_drag_do(empty)) << "no part";
    empty->release();
    OleDataObject* d = made({{DROP_CF_TEXT, "x"}});
    // Has a bit set but none of the three that name an action, so a plain test for non-zero would
    // wrongly let it start.
    d->allowed_effects = 0x80000000;
    EXPECT_FALSE(ole_drag_do(d)) << "none of copy, move and link";
    // Link is a valid action, so the refusal that follows can come from the release flag alone.
    // The value stays in place and is what permits the outer drag further down.
    d->allowed_effects = PF_DROPEFFECT_LINK;
    released_since_drag_set(false);
    EXPECT_FALSE(ole_drag_do(d)) << "the button was not let go since the last drag";
    released_since_drag_set(true);
    // A second drag from inside the first.
    bool nested = true;
    int32_t nested_start = -1;
    // Both ways of starting a drag are tried from inside the running one. nested begins as true
    // and nested_start as -1, so neither can look refused unless the calls really ran. The address
    // of nested merely serves as a source pointer.
    target.on_over = [&] {
        OleDataObject* again = made({{DROP_CF_TEXT, "y"}});
        nested = ole_drag_do(again);
        nested_start = WindowBase::ole_drag_start(&nested, again);
        again->release();
    };
    press_then([] {
        (void)pf_input_mouse_move(450, 60);
        (void)pf_input_mouse_button(PF_VK_LBUTTON, false);
    });
    int source_tag = 0;
    // Non-zero means that the drag was started, in contrast to the 0 the nested attempt gets. The
    // source pointer is held for the length of the drag and is null again afterwards.
    EXPECT_NE(WindowBase::ole_drag_start(&source_tag, d), 0);
    EXPECT_FALSE(nested) << "a second drag is refused";
    EXPECT_EQ(nested_start, 0);
    EXPECT_EQ(WindowBase::ole_drag_source(), nullptr);
    d->release();
}

TEST_F(DragTest, TheWindowsTargetIsRegisteredWithItsNativeWindowAndRevokedAtTheClose)
{
    class Plain : public WindowBase {};
    Plain w;
    ASSERT_TRUE(w.style_set(WINDOW_STYLE_POPUP));
    const HWND h = w.hwnd;
    // Returns a counted reference, so t has to be released before the count is checked at the end.
    // The handle is read after style_set, and the target is found on it without an explicit
    // registration by the test.
    PfUnknown* t = pf_drop_target_get(h);
    ASSERT_NE(t, nullptr);
    // The cast goes through PfDropTarget to reach the same PfUnknown base that was registered,
    // since comparing pointers to different bases of one object could fail.
    EXPECT_EQ(t, static_cast<PfUnknown*>(static_cast<PfDropTarget*>(&w.drop_target())));
    t->release();
    EXPECT_TRUE(w.drop_target_register()) << "registered already counts as success";
    w.destroy(CLOSE_FINAL);
    // A count of 1 is the target's own. A second reference here would mean that the repeated
    // registration or the close had left one behind.
    EXPECT_EQ(w.drop_target().count(), 1) << "the registration's reference was given back";

    Plain none;
    // With the no-drop style the window gets its native handle but no target is registered on it,
    // so the lookup gives null and there is nothing to release.
    ASSERT_TRUE(none.style_set(WINDOW_STYLE_POPUP | WINDOW_STYLE_NO_DROP));
    EXPECT_EQ(pf_drop_target_get(none.hwnd), nullptr);
    none.destroy(CLOSE_FINAL);
}

} // namespace
} // namespace kx
