// Editing the document tree: each row is a document with its selection
// marked, the keys or changes made, and the document and selection that
// result; each change is also undone (the tree comes back byte for byte)
// and redone.

#include "draw/browser/kx_html_tree_edit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace kx;

namespace {

// The selection marks in a row's text: "|" a caret, "[" the anchor and
// "]" the caret of a selection.
constexpr char CARET = '|';
constexpr char ANCHOR = '[';
constexpr char FOCUS = ']';

// Takes the text between the end of the opening body tag and the last closing one. It relies on
// serialize writing both tags even for a bare fragment. The opening tag is searched to its closing
// bracket because it may carry attributes.
std::string body_of(const HtmlDocTree& tree)
{
    std::string out;
    tree.serialize(out);
    const size_t open = out.find("<body");
    const size_t start = out.find('>', open) + 1;
    const size_t end = out.rfind("</body>");
    return out.substr(start, end - start);
}

// Reads a document whose text holds the marks; the editor gets the
// selection they mark.
void load(HtmlDocTree& tree, HtmlTreeEditor& editor, const std::string& html)
{
    tree.parse(html);
    HtmlTreePointer anchor;
    HtmlTreePointer caret;
    // Only text nodes still attached to a parent are searched, so a mark has to stand where the
    // parser makes text. A row without marks leaves both pointers at their default value.
    for (size_t id = 0; id < tree.nodes.size(); ++id) {
        HtmlDocNode& n = tree.nodes[id];
        if (!n.is_text() || n.parent < 0)
            continue;
        for (size_t i = 0; i < n.text.size();) {
            const char c = n.text[i];
            if (c != CARET && c != ANCHOR && c != FOCUS) {
                ++i;
                continue;
            }
            // i stays put after the erase, since the next character has moved into its place. Each
            // offset is therefore counted in the text without the marks before it: in "a[bc]d" the
            // anchor is taken at 1, the text becomes "abc]d", and the caret is taken at 3.
            n.text.erase(i, 1);
            HtmlTreePointer p{static_cast<int32_t>(id), static_cast<int32_t>(i)};
            if (c == ANCHOR)
                anchor = p;
            else
                caret = p;
            // A caret mark sets both ends, which makes the selection collapsed. The other two
            // marks set one end each.
            if (c == CARET)
                anchor = p;
        }
    }
    // Marks that stood alone: the place in the element instead.
    for (size_t id = 0; id < tree.nodes.size(); ++id) {
        // A text node that held nothing but marks would not exist in the document the row means,
        // so it is taken out and pointers into it become a child index in its parent. For an empty
        // paragraph written as "<p>|</p>" the caret becomes the paragraph with offset 0.
        HtmlDocNode& n = tree.nodes[id];
        if (!n.is_text() || n.parent < 0 || !n.text.empty())
            continue;
        auto& kids = tree.nodes[static_cast<size_t>(n.parent)].children;
        const int32_t index = static_cast<int32_t>(std::find(kids.begin(), kids.end(), static_cast<int32_t>(id)) - kids.begin());
        for (HtmlTreePointer* p : {&anchor, &caret})
            if (p->node == static_cast<int32_t>(id))
                *p = HtmlTreePointer{n.parent, index};
        // The node is only detached and stays in the node list, because removing it there would
        // shift the ids that other nodes and both pointers use. The index was read before this
        // erase, so it names the gap the node leaves.
        kids.erase(kids.begin() + index);
        n.parent = -1;
    }
    // The selection is set last, once the pointers refer to the tree in its final shape.
    editor.select(anchor, caret);
}

// The body with the editor's selection marked.
std::string marked(const HtmlDocTree& tree, const HtmlTreeEditor& editor)
{
    // The marks go into a copy, so looking at the selection never alters the tree under test. The
    // places are still measured on the original tree, which has no marks in it.
    HtmlDocTree copy = tree;
    HtmlTreeUnits units(tree);
    // Places are compared and not pointers, because two different pointers can stand for the same
    // place, such as a spot in a text and one in its parent element. Such a selection is written
    // as a single caret.
    const bool collapsed = units.place_of(editor.anchor) == units.place_of(editor.caret);
    std::vector<std::pair<HtmlTreePointer, char>> marks;
    if (collapsed) {
        marks.push_back({editor.caret, CARET});
    } else {
        marks.push_back({editor.anchor, ANCHOR});
        marks.push_back({editor.caret, FOCUS});
    }
    // Within one node the later offset comes first, so that inserting one mark does not shift the
    // other. With offsets 1 and 3 in "abcd", the text becomes "abc]d" and then "a[bc]d".
    std::sort(marks.begin(), marks.end(), [](const auto& a, const auto& b) {
        return a.first.node != b.first.node ? a.first.node < b.first.node : a.first.offset > b.first.offset;
    });
    for (const auto& m : marks) {
        HtmlDocNode& n = copy.nodes[static_cast<size_t>(m.first.node)];
        if (n.is_text()) {
            n.text.insert(static_cast<size_t>(m.first.offset), 1, m.second);
            continue;
        }
        // An element has no text to insert into, so the mark becomes a new text child at the
        // pointer's child index. Adding a node may move the others in memory, so n must not be
        // used after this point and the parent is looked up again by its id.
        copy.nodes.emplace_back();
        copy.nodes.back().text = std::string(1, m.second);
        copy.nodes.back().parent = m.first.node;
        auto& kids = copy.nodes[static_cast<size_t>(m.first.node)].children;
        // The index is held to the number of children, so an offset past the last child puts the
        // mark at the end.
        kids.insert(kids.begin() + std::min<size_t>(static_cast<size_t>(m.first.offset), kids.size()),
                    static_cast<int32_t>(copy.nodes.size() - 1));
    }
    return body_of(copy);
}

// Keys in a row's steps: each other character (a whole UTF-8 sequence)
// is typed.
constexpr char BACKSPACE = '\b';
// These bytes are taken as commands, so a row can't type them as text. A hex escape in a C++
// literal takes in every hex digit after it: "\x01b" is one character, not BOLD and a "b". Split
// the literal when such a letter has to follow.
constexpr char DELETE = '\x7f';
constexpr char ENTER = '\r';
constexpr char SHIFT_ENTER = '\n';
constexpr char BOLD = '\x01';
constexpr char UNBOLD = '\x02';

// Runs the steps; after each, the change is undone (the tree and the
// selection come back exactly) and redone.
std::string run(const std::string& html, const std::string& steps, int* changes = nullptr)
{
    HtmlDocTree tree;
    HtmlTreeEditor editor(tree);
    load(tree, editor, html);
    int done = 0;
    for (size_t i = 0; i < steps.size();) {
        std::string before;
        tree.serialize(before);
        // The serialized text says nothing about the selection, so the marked form is kept beside
        // it. Undo has to bring back both.
        const std::string before_marked = marked(tree, editor);
        const char c = steps[i];
        bool changed;
        if (c == BACKSPACE) {
            // The assignment binds tighter than the comma, so changed holds what the editor
            // returned and the increment is a separate step.
            changed = editor.backspace(), ++i;
        } else if (c == DELETE) {
            changed = editor.del(), ++i;
        } else if (c == ENTER) {
            changed = editor.enter(), ++i;
        } else if (c == SHIFT_ENTER) {
            changed = editor.line_break(), ++i;
        } else if (c == BOLD) {
            changed = editor.wrap("b"), ++i;
        } else if (c == UNBOLD) {
            changed = editor.unwrap("b"), ++i;
        } else {
            // The lead byte gives the length of the UTF-8 sequence: from 0xC0 two bytes, from 0xE0
            // three, from 0xF0 four. The whole sequence goes to one type call and so counts as one
            // change.
            size_t len = 1;
            const unsigned char u = static_cast<unsigned char>(c);
            if (u >= 0xF0)
                len = 4;
            else if (u >= 0xE0)
                len = 3;
            else if (u >= 0xC0)
                len = 2;
            // Continuation bytes beyond the announced length stay with this character, so the next
            // step can't start in the middle of a sequence. A sequence cut short at the end of the
            // steps is clipped by substr, and the loop ends even when i passes the size.
            while (i + len < steps.size() && static_cast<unsigned char>(steps[i + len]) >= 0x80 &&
                   static_cast<unsigned char>(steps[i + len]) < 0xC0)
                ++len;
            changed = editor.type(steps.substr(i, len));
            i += len;
        }
        // A step that reports no change must not be undone here, since undo would take back an
        // earlier change instead. Only the document is compared in this case; the selection is
        // not.
        if (!changed) {
            std::string now;
            tree.serialize(now);
            EXPECT_EQ(now, before) << "a step that changed nothing left the tree changed";
            continue;
        }
        ++done;
        std::string after;
        tree.serialize(after);
        // Taken before the undo below, as the state that redo must reach again.
        const std::string after_marked = marked(tree, editor);
        EXPECT_TRUE(editor.undo());
        std::string undone;
        tree.serialize(undone);
        EXPECT_EQ(undone, before);
        EXPECT_EQ(marked(tree, editor), before_marked);
        EXPECT_TRUE(editor.redo());
        std::string redone;
        tree.serialize(redone);
        EXPECT_EQ(redone, after);
        EXPECT_EQ(marked(tree, editor), after_marked);
        // What is written reads back as the same tree.
        HtmlDocTree again;
        again.parse(after);
        std::string a;
        std::string b;
        // The dumps are compared because equal markup does not prove an equal tree. An edit could
        // leave a nesting, such as a paragraph within a paragraph, that an HTML parser reads back
        // in another shape.
        tree.dump(a);
        again.dump(b);
        EXPECT_EQ(a, b) << after;
    }
    // Counts the steps that reported a change, not the keys given. The caller may pass null.
    if (changes)
        *changes = done;
    return marked(tree, editor);
}

} // namespace

TEST(HtmlTreeEdit, TypingDeletingAndEnterChangeTheDocumentAndUndo)
{
    // The result is the body after all steps, with the selection marked. The bytes c2 a0 are a
    // no-break space in UTF-8: two spaces and a "b" typed after "a" are expected as "a", a
    // no-break space, a plain blank and "b", since two plain blanks would show as one.
    const struct {
        const char* note;
        const char* html;
        const char* steps;
        const char* result;
    } rows[] = {
        {"typing inside a bold run takes its formatting", "<p>x<b>ab|c</b></p>", "yz", "<p>x<b>abyz|c</b></p>"},
        {"typing after a bold run continues it", "<p><b>ab|</b> c</p>", "d", "<p><b>abd|</b> c</p>"},
        {"two typed spaces both show; the first turns back once a letter follows", "<p>a|</p>", "  b",
         "<p>a\xc2\xa0 b|</p>"},
        {"one typed space between words is a blank", "<p>a|</p>", " b", "<p>a b|</p>"},
        {"a space at a block's start shows", "<p>|a</p>", " ", "<p>\xc2\xa0|a</p>"},
        {"a space typed after a blank shows", "<p>a |b</p>", " ", "<p>a \xc2\xa0|b</p>"},
        {"words typed at a line's end before a break keep their blanks", "<p>Sincerely,|<br><br>Ann</p>",
         "Viele Gr b", "<p>Sincerely,Viele Gr b|<br><br>Ann</p>"},
        {"a blank typed before a break shows", "<p>a|<br>b</p>", " ", "<p>a\xc2\xa0|<br>b</p>"},
        {"words typed on an empty line between breaks keep their blanks", "<p>Sincerely,<br>\r\n|<br>\r\nAnn</p>",
         "Typed in", "<p>Sincerely,<br>Typed in|\n<br>\nAnn</p>"},
        {"text typed at a link's end goes after the link", "<p><a href=\"http://x.test/\">link|</a></p>", " more",
         "<p><a href=\"http://x.test/\">link</a> more|</p>"},
        {"text typed at a bold link's end goes after both", "<p><a href=\"http://x.test/\"><b>link|</b></a> c</p>",
         "d", "<p><a href=\"http://x.test/\"><b>link</b></a>d| c</p>"},
        {"text typed inside a link stays in it", "<p><a href=\"http://x.test/\">li|nk</a></p>", "o",
         "<p><a href=\"http://x.test/\">lio|nk</a></p>"},
        {"typing into an empty paragraph", "<p>a</p><p>|</p>", "b", "<p>a</p><p>b|</p>"},
        {"control characters are not typed", "<p>a|</p>", "\t", "<p>a|</p>"},
        {"Backspace at a paragraph's start joins it to the one before", "<p>ab</p><p>|cd</p>", "\b",
         "<p>ab|cd</p>"},
        {"Backspace keeps the formatting of the joined text", "<p>ab</p><h1><i>|cd</i></h1>", "\b",
         "<p>ab|<i>cd</i></p>"},
        {"Delete at a paragraph's end pulls a list item up", "<p>a|</p><ul><li>b</li><li>c</li></ul>", "\x7f",
         "<p>a|b</p><ul><li>c</li></ul>"},
        {"Delete at a cell's end does nothing", "<table><tbody><tr><td>a|</td><td>b</td></tr></tbody></table>",
         "\x7f", "<table><tbody><tr><td>a|</td><td>b</td></tr></tbody></table>"},
        {"Backspace at a cell's start does nothing", "<table><tbody><tr><td>a</td><td>|b</td></tr></tbody></table>",
         "\b", "<table><tbody><tr><td>a</td><td>|b</td></tr></tbody></table>"},
        {"Backspace at the document's start does nothing", "<p>|a</p>", "\b", "<p>|a</p>"},
        {"Backspace in an empty paragraph removes it", "<p>a</p><p>|</p>", "\b", "<p>a|</p>"},
        {"Enter splits a list item", "<ul><li>ab|cd</li></ul>", "\r", "<ul><li>ab</li><li>|cd</li></ul>"},
        {"Enter in an empty last item leaves the list", "<ul><li>a</li><li>|</li></ul>", "\r",
         "<ul><li>a</li></ul><p>|</p>"},
        {"Enter in an empty middle item splits the list", "<ol><li>a</li><li>|</li><li>c</li></ol>", "\r",
         "<ol><li>a</li></ol><p>|</p><ol><li>c</li></ol>"},
        {"Enter twice at an item's end ends the list", "<ul><li>a|</li></ul>", "\r\rb",
         "<ul><li>a</li></ul><p>b|</p>"},
        {"Enter splits a paragraph and its formatting", "<p><b>ab|cd</b></p>", "\r",
         "<p><b>ab</b></p><p><b>|cd</b></p>"},
        {"Enter at a heading's end gives a paragraph", "<h2>ab|</h2>", "\rc", "<h2>ab</h2><p>c|</p>"},
        {"Enter in a heading's middle keeps two headings", "<h2>a|b</h2>", "\r", "<h2>a</h2><h2>|b</h2>"},
        {"Enter in text directly in a cell makes paragraphs",
         "<table><tbody><tr><td>ab|cd</td></tr></tbody></table>", "\r",
         "<table><tbody><tr><td><p>ab</p><p>|cd</p></td></tr></tbody></table>"},
        {"Shift+Enter inserts a line break", "<p>ab|cd</p>", "\n", "<p>ab<br>|cd</p>"},
        {"the line after a trailing break holds the caret", "<p>ab|</p>", "\nc", "<p>ab<br>c|</p>"},
        {"a selection across two paragraphs replaced by a letter", "<p>a[b</p><p>c]d</p>", "x", "<p>ax|d</p>"},
        {"a selection across a list and a paragraph", "<ul><li>a[b</li></ul><p>c]d</p>", "\b",
         "<ul><li>a|d</li></ul>"},
        {"a selection over two cells empties them and keeps both",
         "<table><tbody><tr><td>a[b</td><td>c]d</td></tr></tbody></table>", "\x7f",
         "<table><tbody><tr><td>a|</td><td>d</td></tr></tbody></table>"},
        {"Backspace over a character beyond the BMP", "<p>a\xf0\x9f\x98\x80|b</p>", "\b", "<p>a|b</p>"},
        {"Backspace over a letter with a combining mark", "<p>xe\xcc\x81|y</p>", "\b", "<p>x|y</p>"},
        {"Delete over a picture", "<p>a|<img src=\"x.png\">b</p>", "\x7f", "<p>a|b</p>"},
        {"Delete over a rule joins what stands around it", "<p>a|</p><hr><p>b</p>", "\x7f\x7f", "<p>a|b</p>"},
        {"Backspace empties a bold run and the run goes", "<p>a<b>b|</b>c</p>", "\b", "<p>a|c</p>"},
        {"a selection wrapped in bold", "<p>a[bc]d</p>", "\x01", "<p>a[<b>bc]</b>d</p>"},
        {"a selection across two runs in one bold element", "<p>a[b<i>c</i>d]e</p>", "\x01",
         "<p>a[<b>b</b><i><b>c</b></i><b>d]</b>e</p>"},
        {"bold taken off the middle of a bold run", "<p><b>a[bc]d</b></p>", "\x02",
         "<p><b>a[</b>bc]<b>d</b></p>"},
        {"bold taken off around a caret", "<p><b>a|b</b></p>", "\x02", "<p>a|b</p>"},
    };
    // A failing row does not stop the ones after it, and its note is printed with the failure.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        EXPECT_EQ(run(row.html, row.steps), row.result);
    }
}

TEST(HtmlTreeEdit, RightToLeftTextCountsInLogicalOrder)
{
    // Hebrew "shalom": places follow the stored order, whatever the shown
    // direction.
    HtmlDocTree tree;
    // Four letters of two bytes each make five places, at byte offsets 0, 2, 4, 6 and 8.
    tree.parse("<p dir=\"rtl\">\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d</p>");
    HtmlTreeUnits units(tree);
    // Asserted, not just expected, because the loop below asks for the pointer of each of the five
    // places.
    ASSERT_EQ(units.place_count(), 5);
    for (int32_t place = 0; place < 5; ++place) {
        const HtmlTreePointer p = units.pointer_at(place);
        EXPECT_EQ(p.offset, 2 * place);
        EXPECT_EQ(units.place_of(p), place);
    }
    // Backspace after the second letter removes the second letter.
    EXPECT_EQ(run("<p dir=\"rtl\">\xd7\xa9\xd7\x9c|\xd7\x95\xd7\x9d</p>", "\b"),
              "<p dir=\"rtl\">\xd7\xa9|\xd7\x95\xd7\x9d</p>");
}

TEST(HtmlTreeEdit, EmptyBlocksAndTrailingBreaksHoldOnePlace)
{
    // A block with n units has n + 1 places and an empty block has one. So "a", an empty paragraph
    // and "b" give 2 + 1 + 2 = 5, and "a   b" gives 4, as its three blanks count once.
    const struct {
        const char* html;
        int32_t places;
    } rows[] = {
        {"", 1},
        {"<p></p>", 1},
        {"<p>a</p><p></p><p>b</p>", 5},         // a | empty | b
        {"<p>a<br></p>", 3},                     // before a, after a, the line after the break
        {"<ul><li></li><li></li></ul>", 2},      // one place per item, none for the list
        {"<p>a</p>\n<p>b</p>", 4},               // blanks between blocks show nothing
        {"<p>a   b</p>", 4},                     // a run of blanks is one unit
        {"<table><tbody><tr><td></td><td>x</td></tr></tbody></table>", 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.html);
        HtmlDocTree tree;
        tree.parse(row.html);
        HtmlTreeUnits units(tree);
        EXPECT_EQ(units.place_count(), row.places);
        // Many pointers may share a place, but the one chosen for a place must lead back to it.
        for (int32_t place = 0; place < units.place_count(); ++place)
            EXPECT_EQ(units.place_of(units.pointer_at(place)), place);
    }
}

TEST(HtmlTreeEdit, WordsAndBlocksForCtrlArrowsAndClicks)
{
    HtmlDocTree tree;
    // Places: o0 n1 e2 _3 t4 w5 o6 ,7 _8 t9 h10 r11 e12 e13 |14 f15 o16 u17 r18
    tree.parse("<p>one two, thr<b>ee</b></p><p>four</p>");
    // A number in the list above is the place before that character. The first block has 14
    // characters and so places 0 to 14, and the second starts at 15: the end of one block and the
    // start of the next are separate places.
    HtmlTreeUnits units(tree);
    // Going forward, the blank after a word is passed as well, so the move ends at the start of
    // "two".
    EXPECT_EQ(units.word_next(0), 4);
    EXPECT_EQ(units.word_next(4), 7);   // a word stops before the comma
    EXPECT_EQ(units.word_next(7), 9);   // the comma and the blank after it
    EXPECT_EQ(units.word_next(9), 14);  // across the bold run, to the block's end
    EXPECT_EQ(units.word_next(14), 15); // past the block boundary
    // Going back, the block boundary is a step of its own. The moves then stop at the start of a
    // word or of punctuation: 14 to 9 over "three", 9 to 7 over the blank and the comma, and 6 to
    // 4 from within "two".
    EXPECT_EQ(units.word_previous(15), 14);
    EXPECT_EQ(units.word_previous(14), 9);
    EXPECT_EQ(units.word_previous(9), 7);
    EXPECT_EQ(units.word_previous(6), 4);
    EXPECT_EQ(units.word_previous(0), 0);
    int32_t start = 0;
    int32_t end = 0;
    units.word_at(10, start, end);
    EXPECT_EQ(start, 9);
    EXPECT_EQ(end, 14);
    units.word_at(14, start, end); // a block's end: the word before
    EXPECT_EQ(start, 9);
    EXPECT_EQ(end, 14);
    // The end is the place after the block's last character, so the first block gives 0 to 14 and
    // not 15, which already belongs to the next one.
    units.block_range(5, start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 14);
    units.block_range(16, start, end);
    EXPECT_EQ(start, 15);
    EXPECT_EQ(end, 19);
}

TEST(HtmlTreeEdit, UndoKeepsAtMostTheLimitAndRedoEndsWithANewChange)
{
    HtmlDocTree tree;
    HtmlTreeEditor editor(tree);
    load(tree, editor, "<p>|</p>");
    // Each call makes its own undo step, and five more are made than are kept. The five oldest
    // steps are dropped, so undoing everything that is left still leaves five letters.
    for (size_t i = 0; i < HtmlTreeEditor::UNDO_MAX + 5; ++i)
        ASSERT_TRUE(editor.type("a"));
    size_t undone = 0;
    while (editor.undo())
        ++undone;
    EXPECT_EQ(undone, HtmlTreeEditor::UNDO_MAX);
    EXPECT_EQ(marked(tree, editor), "<p>aaaaa|</p>");
    EXPECT_TRUE(editor.redo());
    // A new change after a redo discards the undone steps that remain, as they no longer follow
    // from the document.
    EXPECT_TRUE(editor.type("b"));
    EXPECT_FALSE(editor.can_redo());
}

// An owner with its own undo stack turns the editor's history off: the
// changes are made alike and keep no steps.
TEST(HtmlTreeEdit, HistoryOffKeepsNoSteps)
{
    HtmlDocTree tree;
    HtmlTreeEditor editor(tree);
    load(tree, editor, "<p>ab|</p>");
    // Turned off after load, so the selection is already set and each change below is made without
    // a step being kept.
    editor.history_set(false);
    EXPECT_TRUE(editor.type("c"));
    EXPECT_TRUE(editor.backspace());
    EXPECT_TRUE(editor.type("d"));
    EXPECT_FALSE(editor.can_undo());
    // The refused undo must also leave the document alone: the check after it still finds the "d"
    // that was typed last.
    EXPECT_FALSE(editor.undo());
    EXPECT_EQ(marked(tree, editor), "<p>abd|</p>");
}
