// Tree data: the byte format against golden files and a python3 struct
// reader, the reader's refusals and limits (the tree left as it was), copy,
// cut and paste through the clipboard, drops and move-deletes tracked by the
// branch itself, the saved state and the option settings.

#include "tests/controls/controls_world.h"

#include "controls/tree/kx_tree.h"
#include "core/values/kx_name_value_list.h"
#include "core/values/kx_var.h"
#include "system/clipboard/kx_clipboard.h"
#include "window/kx_message_box.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace kx {
namespace {

using namespace controls_world;

// Names come out in code page 1252, which is why the expected trees below hold \xe9 for the
// accented e and \x80 for the euro sign.
std::string narrow(const std::u16string& s) { return tree_text_narrow(s); }

std::string data_dir()
{
    // The slash at the end is part of the result, so callers append a bare file name.
    return std::string(OSTREL_TESTS_SOURCE_DIR) + "/controls/tree/data/";
}

std::string file_bytes(const std::string& path)
{
    // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
    // so the comparison in the test fails instead of this function.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Little builders for hand-made data.
std::string u32(uint32_t v)
{
    // Lowest byte first, whatever the machine's own order: 0x4F9BC281 becomes 81 C2 9B 4F.
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[size_t(i)] = char((v >> (8 * i)) & 0xFF);
    return out;
}
// UTF-16 with the low byte first and no terminator, so u"a" becomes 61 00. Surrogates are written
// unit by unit.
std::string wide(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s) {
        out.push_back(char(c & 0xFF));
        out.push_back(char(c >> 8));
    }
    return out;
}
// A record's own fields up to and with its child count.
std::string rec(const std::u16string& name, const std::string& data, uint32_t children,
                uint32_t flags = TREE_BRANCH_WIDE_NAME)
{
    // The name length counts bytes, not units: u"a" gives 2. The child count is only a number
    // here, and the caller must append that many records itself, or leave them out to make damaged
    // data.
    const std::string n = wide(name);
    return u32(flags) + u32(uint32_t(n.size())) + n + u32(uint32_t(data.size())) + data + u32(children);
}
// A payload is the magic, a count of 1 and then the one top record with its offspring, so the
// first record starts at byte 8.
std::string payload(const std::string& records) { return u32(TREE_DATA_MAGIC) + u32(1) + records; }

// The tree as text: one line per branch, indented by depth, with its data
// size and whether it is unfurled.
std::string dump(const TreeBranchTable& t, int depth = 0, bool furling = true)
{
    std::string out;
    for (int i = 0; i < t.count(); ++i) {
        // Only the size of the data is shown, so tests that care about its bytes compare them
        // separately.
        const TreeControlBranch* b = t.at(i);
        out += std::string(size_t(depth) * 2, ' ') + narrow(b->name) + " [" + std::to_string(b->data.size()) +
               (furling && b->is_unfurled() ? " u" : "") + "]\n";
        // A branch may have no child table at all, so the pointer is checked before it is
        // followed.
        if (b->children_peek())
            out += dump(*b->children_peek(), depth + 1, furling);
    }
    return out;
}

struct Box {
    std::string title, text;
    uint32_t flags;
};
// Shared by the recorder and the tests. SetUp empties it, and a test that checks boxes row by row
// must empty it again before each row.
std::vector<Box> g_boxes;
// Stands in for the real message box: it keeps the request, shows nothing and answers 0. A null
// title or text is kept as an empty string, because std::string cannot be built from null.
int box_recorder(const MessageBoxRequest& r)
{
    g_boxes.push_back({r.title ? r.title : "", r.text ? r.text : "", r.flags});
    return 0;
}

// The names alone, indented by depth.
std::string names_of(const TreeBranchTable& t, int depth = 0)
{
    std::string out;
    for (int i = 0; i < t.count(); ++i) {
        out += std::string(size_t(depth) * 2, ' ') + narrow(t.at(i)->name) + "\n";
        if (t.at(i)->children_peek())
            out += names_of(*t.at(i)->children_peek(), depth + 1);
    }
    return out;
}

// Fixture with one empty tree and a hook that catches message boxes, so that a test can check
// whether the tree warned the user.
class TreeData : public ControlsTest {
public:
    TreeControl tree;
    MessageBoxHook previous_box = nullptr;
    void SetUp() override
    {
        ControlsTest::SetUp();
        g_boxes.clear();
        // The hook is global, so the one before it is kept for TearDown to put back.
        previous_box = message_box_hook_set(box_recorder);
    }
    void TearDown() override
    {
        message_box_hook_set(previous_box);
        ControlsTest::TearDown();
    }
    TreeControlBranch* add(TreeControl& t, const char16_t* path)
    {
        // The path is read from the main list and missing parents are made on the way: adding A\A1
        // to an empty tree gives both A and A1. The last branch of the path is returned.
        return t.branch_add_w(path, nullptr, TREE_ADD_PATH | TREE_ADD_FROM_MAIN);
    }
    // The tree the golden files were made from.
    void golden_tree(TreeControl& t)
    {
        t.collapsable = true;
        TreeControlBranch* inbox = add(t, u"Inbox");
        // The length is given because the data holds a zero byte; built from the bare literal, the
        // string would end after "abc".
        inbox->data = std::string("abc\0\xff", 5);
        inbox->flags |= TREE_BRANCH_UNFURLED;
        add(t, u"Inbox\\Work");
        TreeControlBranch* cafe = add(t, u"Inbox\\Caf\u00e9 \u20ac");
        cafe->data = "\x01";
        // The flag is set on this branch alone. Inbox does not get it, and its children are
        // expected in the order they were added, Work first.
        cafe->flags |= TREE_BRANCH_ALPHABETIZE;
        add(t, u"Inbox\\Caf\u00e9 \u20ac\\Deep")->data = "xy";
        add(t, u"Sent");
        t.alphabetize = true;
    }
    // The saved bytes of the whole tree, also used as a snapshot: tests compare it before and
    // after a call that must change nothing.
    std::string state_of(const TreeControl& t)
    {
        std::string s;
        t.state_write(s);
        return s;
    }
};

TEST_F(TreeData, WriterMatchesGoldenFilesAndReadsThemBack)
{
    golden_tree(tree);
    std::string p;
    // Writes the first main branch with its offspring. Sent is therefore in the state file but not
    // in the payload.
    tree.data_write(tree.main.at(0), p);
    EXPECT_EQ(p, file_bytes(data_dir() + "tree_payload.bin"));
    EXPECT_EQ(state_of(tree), file_bytes(data_dir() + "tree_state.bin"));

    // Read back: the payload pasted into an empty tree, the state loaded.
    TreeControl other;
    other.collapsable = true;
    // A null parent pastes into the main list.
    ASSERT_TRUE(other.data_paste(nullptr, file_bytes(data_dir() + "tree_payload.bin"), 0));
    EXPECT_EQ(dump(other.main), "Inbox [5 u]\n  Work [0]\n  Caf\xe9 \x80 [1]\n    Deep [2]\n");
    EXPECT_EQ(other.main.at(0)->data, std::string("abc\0\xff", 5));
    const TreeControlBranch* cafe = other.main.at(0)->children_peek()->at(1);
    EXPECT_TRUE(cafe->flags & TREE_BRANCH_ALPHABETIZE);
    // The setting belongs to a single branch and must not spread to its neighbour.
    EXPECT_FALSE(other.main.at(0)->children_peek()->at(0)->flags & TREE_BRANCH_ALPHABETIZE);

    TreeControl loaded;
    loaded.collapsable = true;
    NameValueList store;
    Var v;
    const std::string state = file_bytes(data_dir() + "tree_state.bin");
    // The size is passed along because the state holds zero bytes.
    v.set_string_n(state.data(), int(state.size()));
    store.set("Folders", v);
    loaded.settings_key_set("Folders");
    ASSERT_TRUE(loaded.value_exchange(store));
    EXPECT_TRUE(loaded.alphabetize);
    EXPECT_EQ(dump(loaded.main), "Inbox [5 u]\n  Work [0]\n  Caf\xe9 \x80 [1]\n    Deep [2]\nSent [0]\n");
    EXPECT_TRUE(g_boxes.empty());
    // Saved again, the same bytes.
    store.saving = 1;
    ASSERT_TRUE(loaded.value_exchange(store));
    String again;
    ASSERT_TRUE(store.find("Folders"));
    const String& t = store.find("Folders")->string_ref();
    EXPECT_EQ(std::string(t.data, size_t(t.length)), state);
}

// A small reader written with python3's struct module, independent of ours.
const char* k_python_reader = R"PY(
import struct, sys
b = open(sys.argv[1], 'rb').read()
magic, count = struct.unpack_from('<II', b, 0)
assert magic == 0x4F9BC281 and count == 1
pos = 8
def u32():
    global pos
    v, = struct.unpack_from('<I', b, pos); pos += 4; return v
def record(depth):
    global pos
    flags = u32(); n = u32(); name = b[pos:pos + n].decode('utf-16-le'); pos += n
    d = u32(); data = b[pos:pos + d]; pos += d
    kids = u32()
    print('%s%s %08x %s' % ('  ' * depth, name, flags, data.hex()))
    for _ in range(kids): record(depth + 1)
record(0)
assert pos == len(b)
)PY";

TEST_F(TreeData, PythonStructReaderAgreesWithTheWriter)
{
    // Without python3 the test is skipped, not failed.
    if (std::system("python3 -c 'import struct' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 not installed";
    golden_tree(tree);
    // A zero, 0x7F and 0x80 show that the data is written by length and not as text.
    tree.main.at(0)->children_peek()->at(0)->data = std::string("\0\x7f\x80", 3);
    std::string p;
    tree.data_write(tree.main.at(0), p);
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/tree_data_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string bin = std::string(dir) + "/p.bin", py = std::string(dir) + "/r.py";
    // Both unnamed streams close at the end of their statements, so the files are complete before
    // python3 starts.
    std::ofstream(bin, std::ios::binary) << p;
    std::ofstream(py) << k_python_reader;
    // The output encoding is fixed so that the names do not depend on the locale. Standard error
    // is joined in, so a traceback shows up in the failure message.
    FILE* f = popen(("PYTHONIOENCODING=utf-8 python3 " + py + " " + bin + " 2>&1").c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::string out;
    char buf[256];
    while (size_t n = fread(buf, 1, sizeof buf, f))
        out.append(buf, n);
    // The script's own assertions end it with a non-zero status, so this also covers the magic,
    // the count and leftover bytes at the end.
    EXPECT_EQ(pclose(f), 0) << out;
    // Names printed by python in UTF-8.
    EXPECT_EQ(out, "Inbox 40020000 61626300ff\n"
                   "  Work 40000000 007f80\n"
                   "  Caf\xc3\xa9 \xe2\x82\xac 40080000 01\n"
                   "    Deep 40000000 7879\n");
    // The files go first, since rmdir removes only an empty directory.
    std::remove(bin.c_str());
    std::remove(py.c_str());
    rmdir(dir);
}

// ----- The reader's refusals -----

// A chain of records, each the only child of the one before.
std::string chain(int depth)
{
    // Each record but the last announces one child, so chain(3) has the child counts 1, 1, 0. The
    // count of the top list is not included, and callers put u32(1) in front.
    std::string out;
    for (int i = 0; i < depth; ++i)
        out += rec(u"d", "", i + 1 < depth ? 1 : 0);
    return out;
}
// A list of n empty-named records.
std::string flat(uint32_t n)
{
    std::string out = u32(n);
    // An empty record is four 32-bit fields, 16 bytes, so the list of 100,001 takes about 1.6 MB.
    // That is why the space is reserved first.
    const std::string one = rec(u"", "", 0);
    out.reserve(out.size() + one.size() * n);
    for (uint32_t i = 0; i < n; ++i)
        out += one;
    return out;
}

TEST_F(TreeData, ReaderLimitsAndRefusals)
{
    const std::string ok_rec = rec(u"a", "xy", 0);
    // Data length equal to the bytes left: the child count cannot follow.
    const std::string data_eq = u32(1) + u32(TREE_BRANCH_WIDE_NAME) + u32(2) + wide(u"a") + u32(4) + "abcd";
    // The two data length rows share their bytes up to the length. With 4 bytes left, a length of
    // 4 is already too long, since no child count could follow; a length of 3 passes that check
    // and then finds one byte where the count needs four.
    struct Row {
        const char* note;
        std::string list; // from the count on
        TreeDataStatus want;
        // How many records are in the output afterwards, refused lists included: those read before
        // the damage stay there.
        size_t kept;
    } rows[] = {
        {"one record", u32(1) + ok_rec, TreeDataStatus::ok, 1},
        {"empty list", u32(0), TreeDataStatus::ok, 0},
        {"100,000 in one list are accepted", flat(100000), TreeDataStatus::ok, 100000},
        {"100,001 in one list are refused", flat(100001), TreeDataStatus::list_too_long, 0},
        {"100,001 children refused", u32(1) + rec(u"p", "", 100001), TreeDataStatus::list_too_long, 0},
        {"data length equal to the bytes left", data_eq, TreeDataStatus::data_too_long, 0},
        {"data length one short of it still needs the count",
         u32(1) + u32(TREE_BRANCH_WIDE_NAME) + u32(2) + wide(u"a") + u32(3) + "abcd", TreeDataStatus::truncated, 0},
        {"data length near 4 GiB", u32(1) + u32(TREE_BRANCH_WIDE_NAME) + u32(0) + u32(0xFFFFFFF0u) + "....",
         TreeDataStatus::data_too_long, 0},
        {"name longer than the bytes", u32(1) + u32(TREE_BRANCH_WIDE_NAME) + u32(1000) + "ab",
         TreeDataStatus::truncated, 0},
        {"odd UTF-16 name", u32(1) + u32(TREE_BRANCH_WIDE_NAME) + u32(3) + "abc" + u32(0) + u32(0),
         TreeDataStatus::bad_name, 0},
        {"huge child count with few bytes", u32(1) + rec(u"p", "", 90000) + ok_rec, TreeDataStatus::truncated, 0},
        {"second record cut off keeps the first", u32(2) + ok_rec + ok_rec.substr(0, 9), TreeDataStatus::truncated,
         1},
        {"256 deep accepted", u32(1) + chain(256), TreeDataStatus::ok, 256},
        {"257 deep refused", u32(1) + chain(257), TreeDataStatus::too_deep, 256},
        {"100,000 deep refused without recursion", u32(1) + chain(100000), TreeDataStatus::too_deep, 256},
        {"missing count", "", TreeDataStatus::truncated, 0},
    };
    // A record whose child count is refused is not kept, as the 90,000 and 100,001 children rows
    // show. At the depth limit the 256th record is kept and only its child is refused. The 90,000
    // is below the list limit, so that row fails for want of bytes.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        std::vector<TreeDataRecord> out;
        size_t pos = 0;
        EXPECT_EQ(tree_data_parse(reinterpret_cast<const uint8_t*>(r.list.data()), r.list.size(), pos, false, out),
                  r.want);
        EXPECT_EQ(out.size(), r.kept);
    }

    // 8-bit names are code page 1252.
    const std::string narrow_rec = u32(1) + u32(0) + u32(4) + "caf\xe9" + u32(0) + u32(0);
    // The record above has flags of 0, so its name is 8-bit and its length of 4 counts characters
    // as well as bytes.
    std::vector<TreeDataRecord> out;
    size_t pos = 0;
    ASSERT_EQ(tree_data_parse(reinterpret_cast<const uint8_t*>(narrow_rec.data()), narrow_rec.size(), pos, false,
                              out),
              TreeDataStatus::ok);
    EXPECT_EQ(out[0].name, u"caf\u00e9");
}

TEST_F(TreeData, DamagedPasteLeavesTheTreeAsItWas)
{
    golden_tree(tree);
    TreeControlBranch* inbox = tree.main.at(0);
    // A selection is made first so that the loop can show that a failed paste does not move it.
    tree.branch_select(inbox, 0, TREE_EVENT_PROGRAM);
    const std::string before = state_of(tree);
    const std::string good = file_bytes(data_dir() + "tree_payload.bin");
    // Each entry must be refused as a whole. The cuts added below start at 8 bytes, where the
    // header is complete, and the 7-byte entry covers a header that is not.
    std::vector<std::pair<std::string, std::string>> bad = {
        {"empty", ""},
        {"shorter than 8 bytes", good.substr(0, 7)},
        {"wrong magic", u32(0x4F9BC282) + good.substr(4)},
        {"huge count", u32(TREE_DATA_MAGIC) + u32(100001) + good.substr(8)},
        {"deep", payload(chain(300))},
    };
    // Every cut of the good payload.
    for (size_t n = 8; n < good.size(); ++n)
        bad.push_back({"cut at " + std::to_string(n), good.substr(0, n)});
    for (const auto& [note, bytes] : bad) {
        SCOPED_TRACE(note);
        // Both results start with values that the checks below reject, so a paste that returned
        // without setting them would be noticed.
        TreeControlBranch* out = inbox;
        TreeDataStatus status = TreeDataStatus::ok;
        EXPECT_FALSE(tree.data_paste(inbox, bytes, 0, &out, &status));
        EXPECT_NE(status, TreeDataStatus::ok);
        EXPECT_EQ(out, nullptr);
        // Equal bytes show that nothing was added even when the cut came after some complete
        // records.
        EXPECT_EQ(state_of(tree), before);
        EXPECT_EQ(tree.selected_get(), inbox);
    }
    EXPECT_TRUE(g_boxes.empty()) << "a paste reports nothing";
}

// ----- Copy, cut and paste -----

TEST_F(TreeData, CopyAndPasteThroughTheClipboard)
{
    golden_tree(tree);
    TreeControlBranch* inbox = tree.main.at(0);
    EXPECT_FALSE(tree.clipboard_copy(nullptr, false));
    ASSERT_TRUE(tree.clipboard_copy(inbox, false));
    const uint32_t format = tree.clipboard_format_get();
    EXPECT_NE(format, 0u);
    // The name is looked up from the number, so this checks what the format was registered as.
    const String format_name = clipboard_format_name(format);
    EXPECT_EQ(std::string(format_name.data, size_t(format_name.length)), "Tree Clipboard Format");
    String raw;
    ASSERT_TRUE(clipboard_get(raw, format));
    EXPECT_EQ(std::string(raw.data, size_t(raw.length)), file_bytes(data_dir() + "tree_payload.bin"));

    // Pasted among the main branches: the copy takes a trailing number, its
    // offspring keep their names; with no selection the paste goes under
    // the selection (none) and is selected.
    tree.selection_clear();
    ASSERT_TRUE(tree.clipboard_paste(0));
    EXPECT_EQ(narrow(tree.main.at(2)->name), "Inbox1");
    // Only the top branch had a name already taken in its new list. Its offspring arrive in a list
    // of their own, where nothing clashes.
    EXPECT_EQ(dump(*tree.main.at(2)->children_peek()), "Work [0]\nCaf\xe9 \x80 [1]\n  Deep [2]\n");
    EXPECT_EQ(tree.selected_get(), tree.main.at(2));

    // Elsewhere than the selection: returned, not selected, unless asked.
    TreeControlBranch* out = nullptr;
    ASSERT_TRUE(tree.data_paste(tree.main.at(1), std::string(raw.data, size_t(raw.length)), 0, &out));
    EXPECT_EQ(out->parent, tree.main.at(1));
    EXPECT_EQ(tree.selected_get(), tree.main.at(2));
    // The second paste under the same parent meets the Inbox from the first one, so it becomes
    // Inbox1. Names need to differ only within one list.
    ASSERT_TRUE(tree.data_paste(tree.main.at(1), std::string(raw.data, size_t(raw.length)), TREE_PASTE_SELECT, &out));
    EXPECT_EQ(narrow(out->name), "Inbox1");
    EXPECT_EQ(tree.selected_get(), out);
    // The later child is deleted first, so the index of the other still holds. Sent must be empty
    // again for the child count and the plain name Inbox below.
    tree.branch_delete(tree.main.at(1)->children_peek()->at(1));
    tree.branch_delete(tree.main.at(1)->children_peek()->at(0));

    // Under the selection: unfurled, and the pasted branch selected.
    TreeControlBranch* sent = tree.main.at(1);
    tree.branch_select(sent, 0, TREE_EVENT_PROGRAM);
    // Names, structure and the unfurled flag are pasted, but every data size in the dump is 0.
    ASSERT_TRUE(tree.clipboard_paste(TREE_PASTE_NO_DATA));
    ASSERT_EQ(sent->child_count(), 1);
    EXPECT_TRUE(sent->is_unfurled());
    EXPECT_EQ(tree.selected_get(), sent->children_peek()->at(0));
    EXPECT_EQ(dump(*sent->children_peek()), "Inbox [0 u]\n  Work [0]\n  Caf\xe9 \x80 [0]\n    Deep [0]\n")
        << "Paste empty branch structure";

    // Cut: on the clipboard, then gone.
    ASSERT_TRUE(tree.clipboard_copy(tree.main.at(2), true));
    EXPECT_EQ(tree.main.count(), 2);
    ASSERT_TRUE(clipboard_get(raw, format));
    // The name has grown by one UTF-16 unit, from Inbox to Inbox1, which is two bytes more than
    // the golden payload.
    EXPECT_EQ(raw.length, int(file_bytes(data_dir() + "tree_payload.bin").size()) + 2) << "named Inbox1";

    // Other data on the clipboard: nothing pasted.
    String text;
    text.set("Inbox", 5);
    // Setting text replaces what the clipboard held, so the tree format is no longer there to
    // paste.
    ASSERT_TRUE(clipboard_set_text(text));
    EXPECT_FALSE(tree.clipboard_paste(0));
    EXPECT_EQ(tree.main.count(), 2);
}

TEST_F(TreeData, AutoFurlLeavesPastedBranchesFurled)
{
    std::string p;
    golden_tree(tree);
    // Inbox is written as unfurled by a tree without AutoFurl, so a furled result below is the
    // work of the reading tree.
    tree.data_write(tree.main.at(0), p);
    for (bool auto_furl : {false, true}) {
        SCOPED_TRACE(auto_furl ? "AutoFurl" : "no AutoFurl");
        TreeControl t;
        t.collapsable = true;
        t.auto_furl = auto_furl;
        ASSERT_TRUE(t.data_paste(nullptr, p, 0));
        EXPECT_EQ(t.main.at(0)->is_unfurled(), !auto_furl);
        // A tree with AutoFurl writes no unfurled flag.
        std::string again;
        // The flag is set by hand so that both trees have it, and only the writer's choice can
        // make a difference.
        t.main.at(0)->flags |= TREE_BRANCH_UNFURLED;
        t.data_write(t.main.at(0), again);
        // The flags start at byte 8 after the magic and the count, lowest byte first. Byte 10
        // holds bits 16 to 23, where 0x02 is the unfurled bit 0x00020000.
        EXPECT_EQ((uint8_t(again[10]) & 0x02) != 0, !auto_furl);
    }
}

TEST_F(TreeData, PasteTracksThePastedBranchNotItsPath)
{
    // A branch whose name holds the separator, from another tree: looked up
    // by path it would name the existing Work\Old.
    TreeControlBranch* old = add(tree, u"Work\\Old");
    TreeControlBranch* work = old->parent;
    // Another branch is selected first, so that the selection check below can only pass if the
    // paste moved it.
    tree.branch_select(work, 0, TREE_EVENT_PROGRAM);
    const std::string p = payload(rec(u"Work\\Old", "new", 0));
    TreeControlBranch* out = nullptr;
    ASSERT_TRUE(tree.data_paste(nullptr, p, TREE_PASTE_SELECT, &out));
    ASSERT_NE(out, nullptr);
    EXPECT_NE(out, old);
    EXPECT_EQ(out->data, "new");
    EXPECT_EQ(out->parent, nullptr);
    EXPECT_EQ(tree.selected_get(), out);
    // The existing branch kept its empty data, so the paste did not write into it.
    EXPECT_EQ(old->data, "");
    EXPECT_EQ(tree.main.count(), 2);
}

// ----- Drops and move-deletes -----

TEST_F(TreeData, DropsAndMoveDeletes)
{
    struct Row {
        const char* note;
        // 1 moves and 2 copies; 0, used in the next test, turns drags off.
        uint32_t drag_mode;
        const char16_t* dragged;
        const char16_t* target; // null: empty space
        // What the end of the drag is told was done. With TREE_DROP_MOVE the dragged branch is
        // deleted then; a refused drop reports 0.
        uint32_t effect_done;
        bool dropped;
        const char* after;
    } rows[] = {
        {"move onto another branch", 1, u"A\\A1", u"B", TREE_DROP_MOVE, true, "A\nB\n  A1\n"},
        {"copy never deletes", 2, u"A\\A1", u"B", TREE_DROP_COPY, true,
         "A\n  A1\nB\n  A1\n"},
        {"onto itself", 1, u"A", u"A", 0, false, "A\n  A1\nB\n"},
        {"onto its offspring", 1, u"A", u"A\\A1", 0, false, "A\n  A1\nB\n"},
        {"onto its parent", 1, u"A\\A1", u"A", 0, false, "A\n  A1\nB\n"},
        {"a main branch onto empty space", 1, u"B", nullptr, 0, false, "A\n  A1\nB\n"},
        {"a child onto empty space moves it up", 1, u"A\\A1", nullptr, TREE_DROP_MOVE, true,
         "A\nB\nA1\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        TreeControl t;
        add(t, u"A\\A1");
        add(t, u"B");
        t.drag_mode = r.drag_mode;
        TreeDataObject object;
        ASSERT_TRUE(t.branch_drag_begin(t.branch_find_w(r.dragged), object));
        EXPECT_TRUE(t.dragging);
        EXPECT_TRUE(object.has_tree_data);
        // Each row offers TREE_DROP_MOVE here. The copy row differs in its drag mode and in the
        // effect reported at the end.
        EXPECT_EQ(t.branch_drop(r.target ? t.branch_find_w(r.target) : nullptr, object, TREE_DROP_MOVE), r.dropped);
        // The move-delete comes only after the drop went through.
        if (r.dropped && r.drag_mode == 1) {
            // A move is a copy followed by a delete: after the drop the dragged branch is still in
            // the tree, and branch_drag_end takes it out.
            EXPECT_NE(t.drag_branch_get(), nullptr);
        }
        EXPECT_TRUE(t.branch_drag_end(r.effect_done));
        EXPECT_FALSE(t.dragging);
        EXPECT_EQ(names_of(t.main), r.after);
        // A refused drop makes a sound and a successful one is silent. The last row expects
        // silence after four refused ones, so the record of sounds has to start empty for each
        // row.
        EXPECT_EQ(sounds().empty(), r.dropped);
    }
}

TEST_F(TreeData, MoveDeleteTakesTheDraggedBranchItself)
{
    // A look-alike takes the dragged branch's path during the drag: only
    // the dragged branch goes.
    TreeControl t;
    t.drag_mode = 1; // Move
    TreeControlBranch* dragged = add(t, u"A\\X");
    add(t, u"B");
    TreeDataObject object;
    ASSERT_TRUE(t.branch_drag_begin(dragged, object));
    TreeControlBranch* renamed = dragged;
    // The drag object was filled when the drag began, so it still carries the name X. That is why
    // the drop makes B\X although the branch is now called Y.
    ASSERT_TRUE(t.branch_rename(renamed, u"Y"));
    TreeControlBranch* look_alike = add(t, u"A\\X");
    ASSERT_TRUE(t.branch_drop(t.branch_find_w(u"B"), object, TREE_DROP_MOVE));
    t.branch_drag_end(TREE_DROP_MOVE);
    // A delete by path would have taken the look-alike and left A\Y, so these two checks tell the
    // cases apart.
    EXPECT_EQ(t.branch_find_w(u"A\\X"), look_alike);
    EXPECT_EQ(t.branch_find_w(u"A\\Y"), nullptr);
    EXPECT_NE(t.branch_find_w(u"B\\X"), nullptr);

    // A dragged branch deleted during the drag is not deleted again.
    TreeControlBranch* gone = add(t, u"C");
    ASSERT_TRUE(t.branch_drag_begin(gone, object));
    ASSERT_TRUE(t.branch_delete(gone));
    // Deleting the branch also clears the tree's note of what is dragged, so the end of the drag
    // has no stale pointer to follow.
    EXPECT_EQ(t.drag_branch_get(), nullptr);
    const std::string before = state_of(t);
    t.branch_drag_end(TREE_DROP_MOVE);
    // The end reports a move here, and still nothing may be deleted.
    EXPECT_EQ(state_of(t), before);

    // Disabled drags never start.
    t.drag_mode = 0;
    EXPECT_FALSE(t.branch_drag_begin(t.main.at(0), object));
}

// ----- Saved state and options -----

TEST_F(TreeData, StateExchange)
{
    golden_tree(tree);
    NameValueList store;
    EXPECT_FALSE(tree.value_exchange(store)) << "no settings key";
    tree.settings_key_set("Folders");
    store.saving = 1;
    ASSERT_TRUE(tree.value_exchange(store));
    const String& t = store.find("Folders")->string_ref();
    // A copy of the bytes, which the damaged rows below are cut and patched from.
    const std::string saved(t.data, size_t(t.length));
    store.saving = 0;

    // Puts the bytes under the key in a new list and lets the tree load them. It returns what
    // value_exchange returned, which tells whether something was stored and not whether it was
    // sound.
    auto load = [&](const std::string& bytes, TreeControl& into) {
        NameValueList s;
        Var v;
        v.set_string_n(bytes.data(), int(bytes.size()));
        s.set("Folders", v);
        into.settings_key_set("Folders");
        return into.value_exchange(s);
    };
    // Loading adds to what is there; a taken name gets a trailing number.
    {
        TreeControl into;
        add(into, u"Sent");
        ASSERT_TRUE(load(saved, into));
        EXPECT_EQ(narrow(into.main.at(0)->name), "Sent");
        EXPECT_EQ(narrow(into.main.at(1)->name), "Inbox");
        EXPECT_EQ(narrow(into.main.at(2)->name), "Sent1");
    }
    // The list offset is at byte 8 and the list's count at byte 12. A bad magic, a short header or
    // an offset outside the data empties the tree, Old included, without a box. Damage inside the
    // list keeps Old and the complete branches, and warns. Cutting 3 bytes hits the child count of
    // Sent, so only Inbox is added.
    struct Row {
        const char* note;
        std::string bytes;
        const char* after; // the main branches
        bool box;
    } rows[] = {
        {"list offset 11 resets", saved.substr(0, 8) + u32(11) + saved.substr(12), "", false},
        {"list offset at the length resets", saved.substr(0, 8) + u32(uint32_t(saved.size())) + saved.substr(12), "",
         false},
        {"shorter than 12 bytes resets", saved.substr(0, 11), "", false},
        {"wrong magic resets", u32(1) + saved.substr(4), "", false},
        {"cut in the second branch keeps the first", saved.substr(0, saved.size() - 3), "Old,Inbox", true},
        {"a main list of 100,001", saved.substr(0, 12) + u32(100001) + saved.substr(16), "Old", true},
        {"bytes after the list are not read", saved + u32(0), "Old,Inbox,Sent", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        g_boxes.clear();
        TreeControl into;
        add(into, u"Old");
        // True even for damaged bytes, since a value was found under the key.
        EXPECT_TRUE(load(r.bytes, into));
        std::string names;
        for (int i = 0; i < into.main.count(); ++i)
            names += (i ? "," : "") + narrow(into.main.at(i)->name);
        EXPECT_EQ(names, r.after);
        // An assertion that stops the test, because the lines below read the first box.
        ASSERT_EQ(g_boxes.size(), r.box ? 1u : 0u);
        if (r.box) {
            EXPECT_EQ(g_boxes[0].title, "Warning");
            EXPECT_EQ(g_boxes[0].text, "A corruption was detected.  The tree may have been cut off.");
            // The mask lets the box carry other flags beside the warning ones.
            EXPECT_EQ(g_boxes[0].flags & MESSAGE_BOX_WARNING, MESSAGE_BOX_WARNING);
        }
    }
    // Nothing stored: nothing changes.
    TreeControl into;
    add(into, u"Old");
    into.settings_key_set("Other");
    NameValueList empty;
    // The tree has a key but the list holds nothing under it, so the call returns false and Old
    // stays.
    EXPECT_FALSE(into.value_exchange(empty));
    EXPECT_EQ(into.main.count(), 1);
}

TEST_F(TreeData, OptionSettings)
{
    tree.settings_key_set("Folders");
    // These bits say which options the user is offered, and they decide which settings are
    // exchanged. The plain tree below lacks them and stores no drag mode or AutoFurl.
    tree.options |= TREE_DRAG_DROP | TREE_COLLAPSABLE_CHOICE;
    tree.alphabetize = true;
    tree.drag_mode = 2;
    tree.collapsable = true;
    tree.auto_furl = true;
    tree.auto_switch = 1;
    NameValueList store;
    store.saving = 1;
    ASSERT_TRUE(tree.options_exchange(store));
    // Each name is the settings key with a suffix. AutoUnfurl was never set above but is stored
    // too, so a setting is written even when it is off.
    for (const char* name : {"FoldersAlphabetize", "FoldersDragMode", "FoldersCollapsable", "FoldersAutoFurl",
                             "FoldersAutoUnfurl", "FoldersAutoSwitch"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(store.find(name), nullptr);
    }
    store.saving = 0;
    TreeControl other;
    other.settings_key_set("Folders");
    // Reading is bound to the offered options as well, so the second tree needs the same bits.
    other.options |= TREE_DRAG_DROP | TREE_COLLAPSABLE_CHOICE;
    ASSERT_TRUE(other.options_exchange(store));
    EXPECT_TRUE(other.alphabetize);
    EXPECT_EQ(other.drag_mode, 2u);
    EXPECT_TRUE(other.collapsable);
    EXPECT_TRUE(other.auto_furl);
    EXPECT_FALSE(other.auto_unfurl);
    EXPECT_EQ(other.auto_switch, 1u);

    // Options not offered are neither stored nor read; a drag mode out of
    // range is ignored.
    TreeControl plain;
    plain.settings_key_set("Plain");
    // Keeps AutoSwitch out of the stored settings, though Alphabetize is still written.
    plain.auto_switch_fixed = true;
    NameValueList s2;
    s2.saving = 1;
    plain.options_exchange(s2);
    EXPECT_NE(s2.find("PlainAlphabetize"), nullptr);
    EXPECT_EQ(s2.find("PlainDragMode"), nullptr);
    EXPECT_EQ(s2.find("PlainAutoFurl"), nullptr);
    EXPECT_EQ(s2.find("PlainAutoSwitch"), nullptr);
    Var v;
    v.set_int(7);
    store.set("FoldersDragMode", v);
    // Set to 1 and not left at the 2 loaded before, so the check shows that the 7 was ignored and
    // the current mode kept.
    other.drag_mode = 1;
    other.options_exchange(store);
    EXPECT_EQ(other.drag_mode, 1u);
}

} // namespace
} // namespace kx
