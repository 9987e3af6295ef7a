// The browser host in design mode without a display: loading through the
// private temporary file and reading back as 8-bit text, the caret
// operations, the keys of the editor (each row's document and selection
// after the keys; every step undone to the byte and redone), the undo
// stack's units and typing runs, links made while typing, and the caret
// painted and blinking.

#include "client/browser/browser_document.h"
#include "client/browser/html_design.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_bitmap.h"

#include "tests/draw/draw_world.h"
#include "tests/support/command_output.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace ostrel;
using kx::HtmlTreePointer;

namespace {

class DesignHost : public BrowserHost {
public:
    int changes = 0;
    int undo_changes = 0;
    int invalidated = 0;
    std::vector<int32_t> edit_presses;
    bool eat_presses = false;
    void on_change_notify() override
    {
        ++changes;
        if (undo_issued()) {
            ++undo_changes;
            undo_issued_clear();
        }
    }
    void on_invalidate() override { ++invalidated; }
    bool on_edit_keypress(const HtmlKeyEvent& key) override
    {
        edit_presses.push_back(key.shift ? -key.key_code : key.key_code);
        return eat_presses;
    }
};

class HtmlDesignTest : public ::testing::Test {
protected:
    kx::DrawWorld world;

    void open(DesignHost& host, int width = 400, int height = 300)
    {
        ASSERT_TRUE(host.create(nullptr));
        host.editable_set();
        host.rect_set(0, 0, width - 1, height - 1);
    }
};

// The selection marks in a row's text: "|" a caret, "[" the anchor and
// "]" the caret of a selection.
void marks_take(DesignHost& host)
{
    kx::HtmlDocTree& tree = host.tree();
    HtmlTreePointer anchor{-1, 0};
    HtmlTreePointer caret{-1, 0};
    for (size_t id = 0; id < tree.nodes.size(); ++id) {
        kx::HtmlDocNode& n = tree.nodes[id];
        if (!n.is_text() || n.parent < 0)
            continue;
        for (size_t i = 0; i < n.text.size();) {
            const char c = n.text[i];
            if (c != '|' && c != '[' && c != ']') {
                ++i;
                continue;
            }
            n.text.erase(i, 1);
            const HtmlTreePointer p{static_cast<int32_t>(id), static_cast<int32_t>(i)};
            if (c == '[')
                anchor = p;
            else
                caret = p;
            if (c == '|')
                anchor = p;
        }
    }
    // A mark that stood alone: the place in its element.
    for (size_t id = 0; id < tree.nodes.size(); ++id) {
        kx::HtmlDocNode& n = tree.nodes[id];
        if (!n.is_text() || n.parent < 0 || !n.text.empty())
            continue;
        auto& kids = tree.nodes[static_cast<size_t>(n.parent)].children;
        const auto index = static_cast<int32_t>(std::find(kids.begin(), kids.end(), static_cast<int32_t>(id)) - kids.begin());
        for (HtmlTreePointer* p : {&anchor, &caret})
            if (p->node == static_cast<int32_t>(id))
                *p = HtmlTreePointer{n.parent, index};
        kids.erase(kids.begin() + index);
        n.parent = -1;
    }
    host.tree_changed();
    ASSERT_NE(caret.node, -1);
    host.designer()->select(anchor, caret);
}

std::string body_of(const kx::HtmlDocTree& tree)
{
    std::string out;
    tree.serialize(out);
    const size_t start = out.find('>', out.find("<body")) + 1;
    return out.substr(start, out.rfind("</body>") - start);
}

// The body with the designer's selection marked.
std::string marked(DesignHost& host)
{
    kx::HtmlDocTree copy = host.tree();
    HtmlDesigner& d = *host.designer();
    kx::HtmlTreeUnits units(host.tree());
    std::vector<std::pair<HtmlTreePointer, char>> marks;
    if (units.place_of(d.anchor()) == units.place_of(d.caret())) {
        marks.push_back({d.caret(), '|'});
    } else {
        marks.push_back({d.anchor(), '['});
        marks.push_back({d.caret(), ']'});
    }
    std::sort(marks.begin(), marks.end(), [](const auto& a, const auto& b) {
        return a.first.node != b.first.node ? a.first.node < b.first.node : a.first.offset > b.first.offset;
    });
    for (const auto& m : marks) {
        kx::HtmlDocNode& n = copy.nodes[static_cast<size_t>(m.first.node)];
        if (n.is_text()) {
            n.text.insert(static_cast<size_t>(m.first.offset), 1, m.second);
            continue;
        }
        copy.nodes.emplace_back();
        copy.nodes.back().text = std::string(1, m.second);
        copy.nodes.back().parent = m.first.node;
        auto& kids = copy.nodes[static_cast<size_t>(m.first.node)].children;
        kids.insert(kids.begin() + std::min<size_t>(static_cast<size_t>(m.first.offset), kids.size()),
                    static_cast<int32_t>(copy.nodes.size() - 1));
    }
    return body_of(copy);
}

// Keys of a row: these control characters stand for keys, every other
// character is typed (a character beyond the BMP as its two halves).
constexpr char K_BACK = '\b';
constexpr char K_DELETE = '\x7f';
constexpr char K_ENTER = '\r';
constexpr char K_SHIFT_ENTER = '\n';
constexpr char K_LEFT = '\x11';
constexpr char K_RIGHT = '\x12';
constexpr char K_SHIFT_LEFT = '\x13';
constexpr char K_SHIFT_RIGHT = '\x14';
constexpr char K_CTRL_LEFT = '\x15';
constexpr char K_CTRL_RIGHT = '\x16';
constexpr char K_HOME = '\x17';
constexpr char K_END = '\x18';
constexpr char K_CTRL_HOME = '\x19';
constexpr char K_CTRL_END = '\x1a';
constexpr char K_INSERT = '\x1b';
constexpr char K_SHIFT_END = '\x1c';

void key(DesignHost& host, int32_t code, bool shift = false, bool ctrl = false)
{
    HtmlKeyEvent k;
    k.key_code = code;
    k.shift = shift ? 1 : 0;
    k.ctrl = ctrl ? 1 : 0;
    host.key_down(k);
}

// A key as a window gives it: the key down, the character (when it makes
// one), the key up.
void press(DesignHost& host, int32_t code, int32_t character, bool shift = false)
{
    HtmlKeyEvent k;
    k.key_code = code;
    k.shift = shift ? 1 : 0;
    host.key_down(k);
    if (character) {
        k.key_code = character;
        host.key_press(k);
    }
    k.key_code = code;
    host.key_up(k);
}

void keys(DesignHost& host, const std::string& steps)
{
    for (size_t i = 0; i < steps.size();) {
        const unsigned char c = static_cast<unsigned char>(steps[i]);
        switch (c) {
        case K_BACK: press(host, HTML_VK_BACK, 8); ++i; continue;
        case K_DELETE: press(host, HTML_VK_DELETE, 0); ++i; continue;
        case K_ENTER: press(host, HTML_VK_RETURN, 13); ++i; continue;
        case K_SHIFT_ENTER: press(host, HTML_VK_RETURN, 13, true); ++i; continue;
        case K_LEFT: key(host, HTML_VK_LEFT); ++i; continue;
        case K_RIGHT: key(host, HTML_VK_RIGHT); ++i; continue;
        case K_SHIFT_LEFT: key(host, HTML_VK_LEFT, true); ++i; continue;
        case K_SHIFT_RIGHT: key(host, HTML_VK_RIGHT, true); ++i; continue;
        case K_CTRL_LEFT: key(host, HTML_VK_LEFT, false, true); ++i; continue;
        case K_CTRL_RIGHT: key(host, HTML_VK_RIGHT, false, true); ++i; continue;
        case K_HOME: key(host, HTML_VK_HOME); ++i; continue;
        case K_END: key(host, HTML_VK_END); ++i; continue;
        case K_SHIFT_END: key(host, HTML_VK_END, true); ++i; continue;
        case K_CTRL_HOME: key(host, HTML_VK_HOME, false, true); ++i; continue;
        case K_CTRL_END: key(host, HTML_VK_END, false, true); ++i; continue;
        case K_INSERT: key(host, HTML_VK_INSERT); ++i; continue;
        default: break;
        }
        // One UTF-8 sequence, typed as its UTF-16 units.
        uint32_t cp = c;
        size_t len = 1;
        if (c >= 0xF0) {
            cp = c & 0x07;
            len = 4;
        } else if (c >= 0xE0) {
            cp = c & 0x0F;
            len = 3;
        } else if (c >= 0xC0) {
            cp = c & 0x1F;
            len = 2;
        }
        for (size_t k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(steps[i + k]) & 0x3F);
        i += len;
        if (cp >= 0x10000) {
            press(host, 0, static_cast<int32_t>(0xD800 + ((cp - 0x10000) >> 10)));
            press(host, 0, static_cast<int32_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            press(host, 0, static_cast<int32_t>(cp));
        }
    }
}

std::string serialized(DesignHost& host)
{
    std::string out;
    host.tree().serialize(out);
    return out;
}

} // namespace

// Each row: the document with its selection, the keys, and the document
// with the selection afterwards. Then every step is undone (the document
// comes back byte for byte, selection and all) and redone.
TEST_F(HtmlDesignTest, KeysChangeTheDocumentAndEveryStepUndoesAndRedoes)
{
    const struct {
        const char* note;
        const char* html;
        const char* keys;
        const char* expected;
        int steps;
    } rows[] = {
        {"typing inside bold keeps the bold", "<p>a<b>b|c</b>d</p>", "XY", "<p>a<b>bXY|c</b>d</p>", 1},
        {"two spaces both show", "<p>ab|</p>", "  ", "<p>ab\xC2\xA0\xC2\xA0|</p>", 1},
        {"two spaces then a letter", "<p>ab|</p>", "  c", "<p>ab\xC2\xA0 c|</p>", 1},
        {"Backspace at a paragraph's start joins it to the one before", "<p>ab</p><p>|cd</p>", "\b",
         "<p>ab|cd</p>", 1},
        {"Delete at a cell's end does nothing", "<table><tbody><tr><td>a|</td><td>b</td></tr></tbody></table>",
         "\x7f", "<table><tbody><tr><td>a|</td><td>b</td></tr></tbody></table>", 0},
        {"Enter in a list item makes a new item", "<ul><li>ab|cd</li></ul>", "\r", "<ul><li>ab</li><li>|cd</li></ul>",
         1},
        {"Enter in an empty list item leaves the list", "<ul><li>a</li><li>|</li></ul>", "\r",
         "<ul><li>a</li></ul><p>|</p>", 1},
        {"Enter in a paragraph is a line break", "<p>ab|cd</p>", "\r", "<p>ab<br>|cd</p>", 1},
        {"Shift+Enter in a paragraph is a new paragraph", "<p>ab|cd</p>", "\n", "<p>ab</p><p>|cd</p>", 1},
        {"Shift+Enter in a list item is a line break", "<ul><li>ab|cd</li></ul>", "\n",
         "<ul><li>ab<br>|cd</li></ul>", 1},
        {"Enter at a heading's end starts a paragraph", "<h1>ab|</h1>", "\r", "<h1>ab</h1><p>|</p>", 1},
        {"a selection over two paragraphs replaced by a letter", "<p>a[b</p><p>c]d</p>", "X", "<p>aX|d</p>", 1},
        {"Backspace takes a surrogate pair whole", "<p>a\xF0\x9F\x98\x80|b</p>", "\b", "<p>a|b</p>", 1},
        {"Backspace takes a letter with its combining mark", "<p>xe\xCC\x81|y</p>", "\b", "<p>x|y</p>", 1},
        {"a character beyond the BMP typed in two halves", "<p>a|</p>", "\xF0\x9F\x98\x80",
         "<p>a\xF0\x9F\x98\x80|</p>", 1},
        {"right arrows in right-to-left text go in logical order", "<p dir=\"rtl\">|\xD7\x90\xD7\x91\xD7\x92</p>",
         "\x12\x12", "<p dir=\"rtl\">\xD7\x90\xD7\x91|\xD7\x92</p>", 0},
        {"Shift+Left extends by one character", "<p>abc|</p>", "\x13\x13", "<p>a]bc[</p>", 0},
        {"Left collapses a selection to its start", "<p>a[bc]</p>", "\x11", "<p>a|bc</p>", 0},
        {"Ctrl+Left and Ctrl+Right go by words", "<p>one two| three</p>", "\x15\x15\x16", "<p>one |two three</p>", 0},
        {"Ctrl+Home and Ctrl+End", "<p>ab</p><p>c|d</p>", "\x19X\x1aY", "<p>Xab</p><p>cdY|</p>", 2},
        {"Home and End on one line", "<p>ab|cd</p>", "\x17X\x18Y", "<p>XabcdY|</p>", 2},
        {"Shift+End selects to the line's end", "<p>ab|cd</p>", "\x1c", "<p>ab[cd]</p>", 0},
        {"overwrite replaces the characters after the caret", "<p>a|bcd</p>", "\x1bXY", "<p>aXY|d</p>", 1},
        {"overwrite at a paragraph's end adds", "<p>a|</p><p>b</p>", "\x1bXY", "<p>aXY|</p><p>b</p>", 1},
        {"typing then deleting are two steps", "<p>a|</p>", "bc\b\b\b", "<p>|</p>", 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        DesignHost host;
        open(host);
        ASSERT_EQ(host.html_set(std::string("<html><body>") + row.html + "</body></html>"), BH_S_OK);
        ASSERT_TRUE(host.design_mode());
        marks_take(host);
        const std::string before = serialized(host);
        const std::string before_marked = marked(host);
        keys(host, row.keys);
        EXPECT_EQ(marked(host), row.expected);
        EXPECT_GE(host.changes, row.steps);
        EXPECT_EQ(host.changes > 0, row.steps > 0);
        const int typed = host.changes;
        const std::string after = serialized(host);
        const std::string after_marked = marked(host);
        int steps = 0;
        while (host.undo() == BH_S_OK)
            ++steps;
        EXPECT_EQ(steps, row.steps);
        EXPECT_EQ(host.changes - typed, row.steps);
        EXPECT_EQ(host.undo_changes, row.steps);
        host.undo_issued_clear();
        EXPECT_EQ(serialized(host), before);
        // (A row that moves the caret first gets that selection back.)
        const unsigned char first = static_cast<unsigned char>(row.keys[0]);
        if (row.steps > 0 && !(first >= 0x11 && first <= 0x1c)) {
            EXPECT_EQ(marked(host), before_marked);
        }
        while (host.redo() == BH_S_OK) {
        }
        EXPECT_EQ(serialized(host), after);
        if (row.steps > 0) {
            EXPECT_EQ(marked(host), after_marked);
        }
        EXPECT_EQ(host.changes - typed, 2 * row.steps);
        EXPECT_EQ(host.undo_changes, row.steps);
    }
}

// Typing a word is one step; moving the caret or a command ends the run.
TEST_F(HtmlDesignTest, TypingIsOneStepUntilTheCaretMovesOrACommandRuns)
{
    DesignHost host;
    open(host);
    host.html_set("<p>x</p>");
    ASSERT_TRUE(host.is_ready());
    key(host, HTML_VK_END, false, true);
    keys(host, " hello");
    EXPECT_EQ(body_of(host.tree()), "<p>x hello</p>");
    EXPECT_EQ(host.designer()->undo_title(), "Typing");
    EXPECT_EQ(host.undo(), BH_S_OK);
    EXPECT_EQ(body_of(host.tree()), "<p>x</p>");
    EXPECT_EQ(host.undo_changes, 1);
    EXPECT_EQ(host.undo(), BH_E_FAIL);
    EXPECT_EQ(host.redo(), BH_S_OK);
    EXPECT_EQ(body_of(host.tree()), "<p>x hello</p>");

    // The caret moved: the next letters are a step of their own.
    key(host, HTML_VK_LEFT);
    keys(host, "AB");
    key(host, HTML_VK_END);
    keys(host, "C");
    EXPECT_EQ(body_of(host.tree()), "<p>x hellABoC</p>");
    EXPECT_EQ(host.undo(), BH_S_OK);
    EXPECT_EQ(body_of(host.tree()), "<p>x hellABo</p>");

    // A command (a named unit) ends the run, and nested units are one step.
    keys(host, "D");
    host.undo_unit_begin("Format Text");
    host.undo_unit_begin("Inner");
    host.tree().nodes[static_cast<size_t>(host.tree().nodes[kx::HtmlDocTree::BODY].children[0])].attributes.push_back(
        {"class", "q"});
    host.tree_changed();
    host.undo_unit_end();
    keys(host, "E"); // typed inside the open unit: part of it
    host.undo_unit_end();
    keys(host, "F");
    EXPECT_EQ(body_of(host.tree()), "<p class=\"q\">x hellABoDEF</p>");
    EXPECT_EQ(host.designer()->undo_title(), "Typing");
    EXPECT_EQ(host.undo(), BH_S_OK);
    EXPECT_EQ(host.designer()->undo_title(), "Format Text");
    EXPECT_EQ(host.undo(), BH_S_OK);
    EXPECT_EQ(body_of(host.tree()), "<p>x hellABoD</p>");
    // A unit that changed nothing leaves no step.
    host.undo_unit_begin("Nothing");
    host.undo_unit_end();
    EXPECT_EQ(host.designer()->undo_title(), "Typing");
}

// An undo step brings the scroll position back with the tree.
TEST_F(HtmlDesignTest, UndoRestoresTheScrollPosition)
{
    DesignHost host;
    open(host, 300, 100);
    std::string html = "<body style=\"margin:0\">";
    for (int i = 0; i < 40; ++i)
        html += "<p style=\"margin:0\">line " + std::to_string(i) + "</p>";
    host.html_set(html);
    ASSERT_EQ(host.view().scroll_y(), 0);
    keys(host, "A");
    key(host, HTML_VK_END, false, true);
    const int bottom = host.view().scroll_y();
    EXPECT_GT(bottom, 100); // the caret was brought into view
    keys(host, "Z");
    host.view().scroll_to(0, 0);
    keys(host, "Y"); // the run goes on; the caret comes into view again
    EXPECT_EQ(host.undo(), BH_S_OK);
    EXPECT_EQ(host.view().scroll_y(), bottom);
    EXPECT_EQ(host.undo(), BH_S_OK);
    EXPECT_EQ(host.view().scroll_y(), 0);
}

// With URL detection on, a typed address followed by a blank or Enter
// becomes a link; a word that is no address stays text.
TEST_F(HtmlDesignTest, TypedAddressesBecomeLinks)
{
    const struct {
        const char* keys;
        const char* expected;
    } rows[] = {
        {"see http://x.test/a ", "<p>see <a href=\"http://x.test/a\">http://x.test/a</a>\xC2\xA0|</p>"},
        {"www.x.test\r", "<p><a href=\"http://www.x.test\">www.x.test</a><br>|</p>"},
        {"mailto:a@x.test ok", "<p><a href=\"mailto:a@x.test\">mailto:a@x.test</a>\xC2\xA0ok|</p>"},
        {"http: plain ", "<p>http: plain\xC2\xA0|</p>"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.keys);
        DesignHost host;
        open(host);
        host.url_autodetect_set(true);
        host.html_set("<p>|</p>");
        marks_take(host);
        keys(host, row.keys);
        EXPECT_EQ(marked(host), row.expected);
    }
    // Off: nothing becomes a link.
    DesignHost host;
    open(host);
    host.html_set("<p>|</p>");
    marks_take(host);
    keys(host, "http://x.test ");
    EXPECT_EQ(body_of(host.tree()), "<p>http://x.test\xC2\xA0</p>");
}

// The designer asks the host first: a handled key press does nothing more,
// and Enter reaches it with Shift swapped where the editor swaps it.
TEST_F(HtmlDesignTest, TheHostIsAskedFirstWithEnterSwapped)
{
    DesignHost host;
    open(host);
    host.html_set("<p>ab</p><ul><li>c</li></ul>");
    host.eat_presses = true;
    kx::HtmlTreeUnits u(host.tree());
    host.designer()->select_places(2, 2);
    press(host, HTML_VK_RETURN, 13);
    press(host, 0, 'x');
    host.designer()->select_places(u.place_count() - 1, u.place_count() - 1);
    press(host, HTML_VK_RETURN, 13);
    EXPECT_EQ(host.edit_presses, (std::vector<int32_t>{-13, 'x', 13}));
    const std::string before = "<p>ab</p><ul><li>c</li></ul>";
    EXPECT_EQ(body_of(host.tree()), before);
    EXPECT_FALSE(host.designer()->can_undo());
}

// Caret operations: to an element's sides, the character after it, the
// text before it.
TEST_F(HtmlDesignTest, CaretGoesNextToElementsAndReadsAround)
{
    DesignHost host;
    EXPECT_FALSE(host.is_ready());
    EXPECT_EQ(host.design_mode_on(), BH_E_FAIL); // not created
    EXPECT_EQ(host.caret_to_element(kx::HtmlDocTree::BODY, 1), BH_E_NOINTERFACE);
    open(host);
    host.html_set("<p>ab<b>cd</b>e\xF0\x9F\x98\x80</p>");
    ASSERT_TRUE(host.is_ready());
    kx::HtmlDocTree& t = host.tree();
    int32_t b = -1;
    for (size_t i = 0; i < t.nodes.size(); ++i)
        if (t.nodes[i].name == "b")
            b = static_cast<int32_t>(i);
    ASSERT_GE(b, 0);
    const struct {
        int32_t adjacency;
        char16_t after;
        const char16_t* before;
    } rows[] = {
        {0, u'c', u"ab"},
        {1, u'c', u"ab"},
        {2, u'e', u"abcd"},
        {3, u'e', u"abcd"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.adjacency);
        EXPECT_EQ(host.caret_to_element(b, row.adjacency), BH_S_OK);
        EXPECT_EQ(host.char_after_caret(), row.after);
        std::u16string text;
        EXPECT_EQ(host.text_before_caret_get(text), BH_S_OK);
        EXPECT_EQ(text, row.before);
    }
    EXPECT_EQ(host.caret_to_element(-1, 0), BH_E_INVALIDARG);
    key(host, HTML_VK_RIGHT);
    EXPECT_EQ(host.char_after_caret(), 0xD83D); // the first half of a pair
    key(host, HTML_VK_END, false, true);
    EXPECT_EQ(host.char_after_caret(), 0);
}

// Design-mode loads go through a fresh private ".htm" file each time, the
// one before removed; the text reads back as 8-bit with references above
// 0xFF; a blank document reads as empty.
TEST_F(HtmlDesignTest, LoadsGoThroughOnePrivateTemporaryFile)
{
    DesignHost host;
    open(host);
    ASSERT_EQ(host.html_set("<p>one</p>"), BH_S_OK);
    const std::string first = host.temp_document_path();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.substr(first.size() - 4), ".htm");
    ASSERT_EQ(host.html_set("<p>two</p>"), BH_S_OK);
    const std::string second = host.temp_document_path();
    EXPECT_NE(second, first);
    struct stat st {};
    EXPECT_NE(::stat(first.c_str(), &st), 0);
    ASSERT_EQ(::stat(second.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Exactly one ".htm" of ours left in the folder.
    const std::string folder = second.substr(0, second.rfind('/'));
    int htm = 0;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() > 4 && name.substr(name.size() - 4) == ".htm")
                ++htm;
        }
        ::closedir(d);
    }
    EXPECT_EQ(htm, 1);
    ::stat(folder.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0077, 0u);

    // The text, 8-bit: Latin-1 characters as bytes, the rest as references.
    ASSERT_EQ(host.html_set("<p>caf\xC3\xA9 \xE2\x82\xAC \xE6\x97\xA5 \xF0\x9F\x98\x80</p>"), BH_S_OK);
    std::string html;
    ASSERT_TRUE(host.html_get(html));
    EXPECT_EQ(html, "<html><head></head><body><p>caf\xE9 &#8364; &#26085; &#128512;</p></body></html>");
    // It loads back to the same document.
    ASSERT_EQ(host.html_set(html), BH_S_OK);
    std::string again;
    host.html_get(again);
    EXPECT_EQ(again, html);
    // Text whose bytes would read as UTF-8 comes back unchanged.
    for (const char* doc : {"<p>\xC3\x83\xC2\xA9</p>", "<p>\xC3\xA9 \xE2\x82\xAC</p>"}) {
        SCOPED_TRACE(doc);
        ASSERT_EQ(host.html_set(doc), BH_S_OK);
        const std::string tree_before = body_of(host.tree());
        ASSERT_TRUE(host.html_get(html));
        ASSERT_EQ(host.html_set(html), BH_S_OK);
        EXPECT_EQ(body_of(host.tree()), tree_before) << html;
        host.html_get(again);
        EXPECT_EQ(again, html);
    }
    // C1 controls are written as references, which every HTML reader
    // takes for Windows-1252's letters.
    ASSERT_EQ(host.html_set("<p>a\xC2\x80" "b \xC2\x9F</p>"), BH_S_OK);
    host.html_get(html);
    EXPECT_EQ(html, "<html><head></head><body><p>a&#128;b &#159;</p></body></html>");
    ASSERT_EQ(host.html_set(html), BH_S_OK);
    EXPECT_EQ(body_of(host.tree()), "<p>a\xE2\x82\xAC" "b \xC5\xB8</p>");
    // Blank documents read as empty; a longer one with an empty body not.
    host.html_set("");
    EXPECT_TRUE(host.html_get(html));
    EXPECT_EQ(html, "");
    EXPECT_TRUE(host.is_empty());
    host.html_set("<html><head><title>A title</title></head><body></body></html>");
    host.html_get(html);
    EXPECT_EQ(html, "<html><head><title>A title</title></head><body></body></html>");
    host.html_set("<body bgcolor=\"#ffffff\"></body>");
    host.html_get(html);
    EXPECT_EQ(html, "<html><head></head><body bgcolor=\"#ffffff\"></body></html>");

    // The file goes with the host.
    auto other = std::make_unique<DesignHost>();
    open(*other);
    other->html_set("<p>x</p>");
    const std::string path = other->temp_document_path();
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    other.reset();
    EXPECT_NE(::stat(path.c_str(), &st), 0);
}

// What html_get writes, read by html5lib (with the bytes read as
// Windows-1252 and the references decoded), is the tree the editor holds.
TEST_F(HtmlDesignTest, Html5libReadsTheTextBackAsTheSameTree)
{
    if (test_support::command_output("/usr/bin/python3 -c 'import html5lib; print(1)' 2>/dev/null") != "1\n")
        GTEST_SKIP() << "python3-html5lib is not installed (scripts/setup.sh --test)";
    const char* docs[] = {
        "<p>caf\xC3\xA9 <b>b\xE2\x82\xAC</b> &lt;tag&gt; &amp; \xE6\x97\xA5\xE6\x9C\xAC</p>",
        "<table><tr><td title=\"\xE2\x80\x9Cq\xE2\x80\x9D &quot;\">cell \xF0\x9F\x98\x80</td></tr></table>",
        "<ul><li>one<li>two</ul><p dir=rtl>\xD7\x90\xD7\x91</p><pre>  a\n b</pre>",
        "<h1>T\xC3\xADtulo</h1><p>x<br>y&nbsp;z</p>",
    };
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp ? tmp : "/tmp") + "/html_design_reparse.html";
    const std::string script = std::string(OSTREL_CLIENT_TEST_DATA) + "/../../draw/browser/html5lib_tree.py";
    for (const char* doc : docs) {
        SCOPED_TRACE(doc);
        DesignHost host;
        open(host);
        host.html_set(doc);
        std::string html;
        ASSERT_TRUE(host.html_get(html));
        for (unsigned char c : html)
            ASSERT_TRUE(c < 0x80 || c >= 0xA0) << "not 8-bit Latin text";
        // The 8-bit text as UTF-8 for the script.
        std::string utf8;
        for (unsigned char c : html) {
            if (c < 0x80) {
                utf8 += static_cast<char>(c);
            } else {
                utf8 += static_cast<char>(0xC0 | (c >> 6));
                utf8 += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        {
            std::ofstream f(path, std::ios::binary);
            f << utf8;
        }
        std::string ours;
        host.tree().dump(ours);
        EXPECT_EQ(test_support::command_output("/usr/bin/python3 '" + script + "' '" + path + "'"), ours) << html;
    }
}

// Clicks: one puts the caret, two select a word, three the block; Shift
// extends.
TEST_F(HtmlDesignTest, ClicksPutTheCaretAndSelectWordsAndBlocks)
{
    DesignHost host;
    open(host);
    host.html_set("<body style=\"margin:0\"><p style=\"margin:0\">alpha beta gamma</p><p>next</p></body>");
    // The middle of "beta", found through the layout.
    const kx::HtmlLayoutMap& map = host.view().layout_map();
    int32_t x = 0;
    int32_t y = 0;
    int32_t h = 0;
    ASSERT_TRUE(map.point_of(8, x, y, &h));
    HtmlMouseEvent e;
    e.x = x;
    e.y = y + h / 2;
    e.button = 1;
    host.mouse_down(e);
    host.mouse_up(e);
    EXPECT_EQ(marked(host), "<p style=\"margin:0\">alpha be|ta gamma</p><p>next</p>");
    e.clicks = 2;
    host.mouse_down(e);
    host.mouse_up(e);
    EXPECT_EQ(marked(host), "<p style=\"margin:0\">alpha [beta] gamma</p><p>next</p>");
    e.clicks = 3;
    host.mouse_down(e);
    host.mouse_up(e);
    EXPECT_EQ(marked(host), "<p style=\"margin:0\">[alpha beta gamma]</p><p>next</p>");
    ASSERT_TRUE(map.point_of(2, x, y, &h));
    e.clicks = 1;
    e.x = x;
    host.mouse_down(e);
    host.mouse_up(e);
    ASSERT_TRUE(map.point_of(13, x, y, &h));
    e.x = x;
    e.shift = 1;
    host.mouse_down(e);
    host.mouse_up(e);
    EXPECT_EQ(marked(host), "<p style=\"margin:0\">al[pha beta ga]mma</p><p>next</p>");
    // Typing replaces the selection.
    keys(host, "Q");
    EXPECT_EQ(marked(host), "<p style=\"margin:0\">alQ|mma</p><p>next</p>");
    // Down goes to the next line.
    key(host, HTML_VK_DOWN);
    EXPECT_EQ(host.designer()->caret().node, host.tree().nodes[host.tree().nodes[kx::HtmlDocTree::BODY].children[1]].children[0]);
}

// The caret is painted inverted where it stands, blinks with the timer,
// and leaves no pixels behind where it stood.
TEST_F(HtmlDesignTest, TheCaretIsPaintedBlinksAndLeavesNothingBehind)
{
    DesignHost host;
    open(host, 200, 50);
    host.html_set("<body style=\"margin:0\"><p style=\"margin:0\">abc</p></body>");
    host.focus_restore(true, true);
    ASSERT_TRUE(host.has_focus());
    kx::PfBitmapInfoHeader header;
    header.width = 200;
    header.height = -50;
    header.bit_count = 32;
    void* bits = nullptr;
    const kx::HBITMAP bitmap = kx::pf_create_dib_section(0, &header, 0, &bits);
    const kx::HDC dc = kx::pf_create_compatible_dc(0);
    kx::pf_select_object(dc, bitmap);
    auto paint = [&]() {
        std::fill(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + 200 * 50, 0x00FFFFFFu);
        host.paint(dc, 0, 0, kx::PfRect{0, 0, 200, 50});
    };
    // The pixels of a column that differ from the document painted
    // without a caret.
    // The same document in a host without the focus: no caret.
    DesignHost bare;
    open(bare, 200, 50);
    bare.html_set("<body style=\"margin:0\"><p style=\"margin:0\">abc</p></body>");
    std::fill(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + 200 * 50, 0x00FFFFFFu);
    bare.paint(dc, 0, 0, kx::PfRect{0, 0, 200, 50});
    const std::vector<uint32_t> plain(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + 200 * 50);
    auto column_dark = [&](int x, int y0, int y1) {
        int dark = 0;
        for (int y = y0; y < y1; ++y)
            dark += static_cast<uint32_t*>(bits)[y * 200 + x] != plain[static_cast<size_t>(y * 200 + x)] ? 1 : 0;
        return dark;
    };
    int cx = 0;
    int cy = 0;
    int ch = 0;
    ASSERT_TRUE(host.designer()->caret_rect(cx, cy, ch));
    EXPECT_EQ(cx, 0);
    paint();
    EXPECT_GE(column_dark(cx, cy, cy + ch), ch - 1);
    const int invalidated = host.invalidated;
    host.caret_blink();
    EXPECT_GT(host.invalidated, invalidated);
    paint();
    EXPECT_EQ(column_dark(cx, cy, cy + ch), 0);
    host.caret_blink();
    key(host, HTML_VK_END);
    int nx = 0;
    ASSERT_TRUE(host.designer()->caret_rect(nx, cy, ch));
    EXPECT_GT(nx, cx + 5);
    paint();
    EXPECT_GE(column_dark(nx, cy, cy + ch), ch - 1);
    // Moving shows the caret at once (a new blink phase).
    host.caret_blink();
    key(host, HTML_VK_HOME);
    paint();
    EXPECT_GE(column_dark(0, cy, cy + ch), ch - 1);
    // Hidden, or without the focus: no caret.
    host.caret_show(false);
    paint();
    EXPECT_EQ(column_dark(0, cy, cy + ch), 0);
    host.caret_show(true);
    host.focus_restore(false, false);
    paint();
    EXPECT_EQ(column_dark(0, cy, cy + ch), 0);
    kx::pf_delete_dc(dc);
    kx::pf_delete_object(bitmap);
}

// A command of the host in design mode is one named step; the caret
// follows the places the view kept, so typing goes on where it was.
TEST_F(HtmlDesignTest, HostCommandsAreNamedStepsAndTheCaretFollows)
{
    DesignHost host;
    open(host);
    host.html_set("<p>abc</p>");
    host.designer()->select_places(1, 2);
    ASSERT_EQ(host.selection_wrap("b", {}, "Bold"), BH_S_OK);
    EXPECT_EQ(body_of(host.tree()), "<p>a<b>b</b>c</p>");
    EXPECT_EQ(host.designer()->undo_title(), "Bold");
    EXPECT_EQ(host.changes, 1);
    key(host, HTML_VK_RIGHT);
    keys(host, "X");
    EXPECT_EQ(marked(host), "<p>a<b>bX|</b>c</p>"); // the run it follows
    EXPECT_EQ(host.undo(), BH_S_OK);
    EXPECT_EQ(host.undo(), BH_S_OK);
    EXPECT_EQ(body_of(host.tree()), "<p>abc</p>");
    EXPECT_EQ(marked(host), "<p>a[b]c</p>");
}

// The caret shows while the document has the focus.
TEST_F(HtmlDesignTest, TheCaretComesAndGoesWithTheFocus)
{
    DesignHost host;
    open(host);
    host.html_set("<p>a</p>");
    EXPECT_FALSE(host.designer()->caret_visible());
    host.focus_changed(true);
    EXPECT_TRUE(host.designer()->caret_visible());
    host.focus_changed(false);
    EXPECT_FALSE(host.designer()->caret_visible());
}
