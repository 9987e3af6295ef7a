// The layout engine: small documents laid out with fixed metrics (every
// character 10 units wide, a blank 5, bold 12 and 6, 13 high; 20 high from
// 20 points), checked by the positions of what they draw.

#include "qdf_layout_world.h"

#include <gtest/gtest.h>

using namespace kx;

namespace {

// One row of a table test. In the expected text the corners are inclusive: two characters starting
// at 30 give T(30,0,49,12), which is 20 units wide and 13 high. A bar marks the end of a paragraph
// or table row and > marks a tab or the step to the next cell. A line broken by wrapping or by lb
// leaves no mark, so there only the change in y shows the break.
struct QDFLayoutCase {
    const char* name;
    const char* source;
    int width;
    const char* expected;
};

// Lays out topic 0 of each row in a document of its own, so no variable or indent carries over
// from one row to the next. With state set, the listing also holds the font, colour, pen and brush
// changes between the drawn items; without it a row checks positions and text alone.
void qdf_layout_cases(const QDFLayoutCase* cases, size_t n, bool state = false)
{
    // Not referred to again, but it has to be alive before the first layout and outlast the last
    // one, because the expected positions hold only for the fixed metrics.
    QDFFixedFonts fonts;
    for (size_t i = 0; i < n; ++i) {
        const QDFLayoutCase& c = cases[i];
        QDFLaidOut d(c.source, c.width);
        // A failed assertion returns from this helper, so the remaining rows are skipped while the
        // calling test carries on after the call. The two checks below let the loop continue.
        ASSERT_TRUE(d.ok) << c.name;
        EXPECT_TRUE(d.layout()) << c.name;
        EXPECT_EQ(d.listing(0, state), c.expected) << c.name << ": " << c.source;
    }
}

} // namespace

// The wrapping rows work by adding up widths. In 100 units 'aaaa ' and 'bbbb ' take 45 each, and
// 'cccc' would end at 130, so it moves to y 13. With a font change inside a word, 'xx ' (25),
// 'aaaa' (40) and bold 'bbbb' (48) make 113; the last blank lies before 'aaaa', so both runs of
// that word move together. Where no blank exists, 'aaaa' stays and just the bold run moves.
TEST(QdfLayout, LinesAndWrapping)
{
    // Spreading counts the trailing blank. In 90 units 'aaa bbb ' takes 70, leaving 20. j3 shares
    // that over 8 characters, 3 units for the first four and 2 for the others, so the runs grow
    // from 35 to 47 and 43; j4 gives each of the two blanks 10. Centring 45 units in 100 leaves
    // 55, halved down to 27. The last tab row sets tabi to 10, one past tab9 at 480, so the next
    // stop is 480 + 48 = 528.
    static const QDFLayoutCase cases[] = {
        {"default indents 30 each", "Hi", 100, "T(30,0,49,12)'Hi'"},
        {"mid-word break on an empty line", "\\il0\\ir0 aaaaaaaaaaaa", 100, "T(0,0,99,12)'aaaaaaaaaa' T(0,13,19,25)'aa'"},
        {"wrap at the last blank", "\\il0\\ir0 aaaa bbbb cccc", 100,
         "T(0,0,44,12)'aaaa ' T(45,0,89,12)'bbbb ' T(0,13,39,25)'cccc'"},
        {"a word begun in an earlier run moves with it", "\\il0\\ir0 xx aaaa\\b+ bbbb", 100,
         "T(0,0,24,12)'xx ' T(0,13,39,25)'aaaa' T(40,13,87,25)'bbbb'"},
        {"no break opportunity: only the new run moves", "\\il0\\ir0 aaaa\\b+ bbbbbb", 100,
         "T(0,0,39,12)'aaaa' T(0,13,71,25)'bbbbbb'"},
        {"blanks never break", "\\il0\\ir0 aaaaaaaaaa   b", 100, "T(0,0,114,12)'aaaaaaaaaa   ' T(0,13,9,25)'b'"},
        {"break after a hyphen", "\\il0\\ir0 aaaa-bbbbbbb", 100,
         "T(0,0,49,12)'aaaa-' T(0,13,69,25)'bbbbbbb'"},
        {"j3 spreads over every character of a wrapped line", "\\il0\\ir0\\j3 aaa bbb ccc\n", 90,
         "T(0,0,46,12)'aaa ' T(47,0,89,12)'bbb ' T(0,13,29,25)'ccc' |"},
        {"j4 spreads over the blanks only", "\\il0\\ir0\\j4 aaa bbb ccc\n", 90,
         "T(0,0,44,12)'aaa ' T(45,0,89,12)'bbb ' T(0,13,29,25)'ccc' |"},
        {"a line ended by para is not spread", "\\il0\\ir0\\j3 aa bb\n", 100, "T(0,0,24,12)'aa ' T(25,0,44,12)'bb' |"},
        {"j1 centres", "\\il0\\ir0\\j1 aa bb\n", 100, "T(27,0,51,12)'aa ' T(52,0,71,12)'bb' |"},
        {"j2 right", "\\il0\\ir0\\j2 aa bb\n", 100, "T(55,0,79,12)'aa ' T(80,0,99,12)'bb' |"},
        {"ls 1.5 with a 13-unit line advances 20", "\\il0\\ir0\\ls1.5 aa\\lb bb", 100,
         "T(0,0,19,12)'aa' T(0,20,19,32)'bb'"},
        {"aligny 1: bottom", "\\il0\\ir0\\aligny1 aa\\fs400 bb\\lb", 100, "T(0,7,19,19)'aa' T(20,0,39,19)'bb'"},
        {"aligny 2: middle, rounded down", "\\il0\\ir0\\aligny2 aa\\fs400 bb\\lb", 100,
         "T(0,3,19,15)'aa' T(20,0,39,19)'bb'"},
        {"setx before the first text from the left edge, then absolute", "\\il20\\ir0\\setx5 aa\\setx70 bb", 100,
         "T(25,0,44,12)'aa' T(70,0,89,12)'bb'"},
        {"tab stops tab0, tab1, then beyond tab9 by tabd", "\\il0 a\\tab b\\tab c\\set@tabi,10\\tab d", 1000,
         "T(0,0,9,12)'a' > T(48,0,57,12)'b' > T(96,0,105,12)'c' > T(528,0,537,12)'d'"},
        {"ih on the first line of a paragraph only", "\\il0\\ir0\\ih20 aaaaaaaaa", 100,
         "T(20,0,99,12)'aaaaaaaa' T(0,13,9,25)'a'"},
        {"cr returns to the left edge", "\\il10 aa\\cr b", 100, "T(10,0,29,12)'aa' T(10,0,19,12)'b'"},
        {"ff advances without a line end", "\\il0 aa\\ff b", 100, "T(0,0,19,12)'aa' T(20,13,29,25)'b'"},
        {"pushxy and popxy", "\\il0 a\\pushxy50,60 b\\popxy c", 200,
         "T(0,0,9,12)'a' T(50,60,59,72)'b' T(10,0,19,12)'c'"},
        {"para ends and counts", "\\il0 a\nb", 100, "T(0,0,9,12)'a' | T(0,13,9,25)'b'"},
    };
    qdf_layout_cases(cases, sizeof cases / sizeof cases[0]);
}

// Shapes with full coordinates are placed on the page and leave the text position alone; the
// shorter forms sit in the line and advance it. A negative inline width is a percentage of the
// text width, so -50 in 100 units covers 10 to 59 after one character. The two circle forms differ
// by a unit: radius 5 around 50 spans 45 to 55, 11 units, while an inline radius of 3 spans 0 to
// 5, 6 units.
TEST(QdfLayout, Shapes)
{
    // The listing letters name what is painted, not the command: ellipse and circle both give E,
    // oval and disk both give D. In the second row the refused blocks must not even split the
    // text, hence the single run 'xy'.
    static const QDFLayoutCase cases[] = {
        {"inline block -50 is half the text width", "\\il0\\ir0 x\\block-50,10 y", 100,
         "T(0,0,9,12)'x' B(10,0,59,9) T(60,0,69,12)'y'"},
        {"inline width below -100 and 0 draw nothing", "\\il0\\ir0 x\\block-150,10\\block0,10 y", 100,
         "T(0,0,19,12)'xy'"},
        {"absolute shapes do not move the position",
         "\\il0\\block10,20,30,40\\rect1,2,3,4\\line5,6,7,8\\ellipse1,1,9,9\\oval2,2,8,8\\circle50,50,5\\disk60,60,4 a",
         100, "B(10,20,30,40) O(1,2,3,4) L(5,6,7,8) E(1,1,9,9) D(2,2,8,8) E(45,45,55,55) D(56,56,64,64) T(0,0,9,12)'a'"},
        {"inline circle and disk of radius r are 2r wide", "\\il0\\disk3\\circle2", 100, "D(0,0,5,5) E(6,0,9,3)"},
        {"keep marks", "\\il0\\keep+ a\\keep", 100, "{ T(0,0,9,12)'a' }"},
    };
    qdf_layout_cases(cases, sizeof cases / sizeof cases[0]);
}

// State changes are drawn items of their own, emitted when text needs them and just when the value
// differs from the one in force. That lets neighbouring text join into one run: after red is set,
// a variable holding 255 names the same colour, so 'b' and 'c' become 'bc'.
TEST(QdfLayout, FontAndColourArtifacts)
{
    // Colours are listed in hexadecimal with red in the lowest byte, so "255,0,0" shows as 0000FF
    // and "0,255,0" as 00FF00. The last number of a font entry is a sum of style bits: bold and
    // underline give 5, underline alone 4.
    static const QDFLayoutCase cases[] = {
        {"the first run emits its font", "\\il0 a", 100, "font:Arial/10/0 T(0,0,9,12)'a'"},
        {"colorf of the current colour emits nothing", "\\il0 a\\colorf\"0,0,0\" b", 100,
         "font:Arial/10/0 T(0,0,19,12)'ab'"},
        {"a new colour, once", "\\il0 a\\colorf\"255,0,0\" b\\var@c,255\\colorf@c c", 100,
         "font:Arial/10/0 T(0,0,9,12)'a' fg:0000FF T(10,0,29,12)'bc'"},
        {"styles and background", "\\il0\\b+\\ul+ a\\b\\colorb\"255,0,0\" b", 100,
         "font:Arial/10/5 T(0,0,11,12)'a' font:Arial/10/4 bg:FF T(12,0,21,12)'b'"},
        {"fs 10 is 2 points", "\\il0\\fs10 a", 100, "font:Arial/2/0 T(0,0,9,12)'a'"},
        {"pen stores the third number, the colour, the first", "\\pen2,255,7\\brush1,\"0,255,0\"", 100,
         "pen:7/0000FF/2 brush:1/00FF00"},
    };
    qdf_layout_cases(cases, sizeof cases / sizeof cases[0], true);
}

// Reads built-in variables after the layout has ended, so each row shows the state its last
// command left behind. Out-of-range values are clamped or replaced: fs 10 rises to 40, fs 99999
// falls to 4000, and fsr 5000, which would be 50 times 200, also stops at 4000. A zero for fs, fsr
// or ls gives the default instead of the nearest limit.
TEST(QdfLayout, StateVariables)
{
    QDFFixedFonts fonts;
    struct Case {
        const char* source;
        const char* name;
        const char* expected;
    };
    // Colours appear as plain numbers: 32768 is 128 in the green byte and 16711680 is 255 in the
    // blue one. Counters start from zero and skip paragraph ends: twelve characters in 100 units
    // wrap after ten, leaving topicline 1 and linechar 2, and "ab\ncd" counts 4 for docchar but 2
    // for parachar.
    static const Case cases[] = {
        {"\\fs10", "fs", "40"},
        {"\\fs0", "fs", "200"},
        {"\\fs99999", "fs", "4000"},
        {"\\fsr150", "fs", "300"},
        {"\\fsr5000", "fs", "4000"},
        {"\\fsr0", "fs", "200"},
        {"\\face\" \"", "face", "Arial"},
        {"\\face\"ARIAL\"", "face", "Arial"},
        {"\\face\"Courier\"", "face", "Courier"},
        {"\\linkcolor", "linkcolor", "32768"},
        {"\\linkcolor\"\"", "linkcolor", "-1"},
        {"\\var@c,255\\linkcolor@c", "linkcolor", "255"},
        {"\\b+\\b", "b", "0"},
        {"\\colorf\"0,0,255\"", "colorf", "16711680"},
        {"\\colorf\"\"", "colorf", "-1"},
        {"\\ls0", "ls", "1"},
        {"\\ls-3", "ls", "1"},
        {"\\il", "il", "30"},
        {"\\il5\\il", "il", "30"},
        {"\\cellb\"255,0,0\"", "cellb", "255"},
        {"a\nb\nc", "topicpara", "2"},
        {"ab\ncd", "docchar", "4"},
        {"ab\ncd", "parachar", "2"},
        {"\\il0\\ir0 aaaaaaaaaaaa", "topicline", "1"},
        {"\\il0\\ir0 aaaaaaaaaaaa", "linechar", "2"},
        {"x", "tabd", "48"},
        {"x", "tab9", "480"},
        {"x", "printing", "0"},
        {"\\fontsel@f,\"NoSuchFaceAtAll\",\"Fallback\"", "f", "Fallback"},
        // Positions beyond the 32-bit range are held at its ends.
        {"\\setx2000000000\\adjx2000000000", "cx", "2147483647"},
        {"\\setxy0,-2000000000\\adjy-2000000000", "cy", "-2147483648"},
        {"\\ls999999999 a\\lb", "cy", "2147483647"},
    };
    for (const Case& c : cases) {
        QDFLaidOut d(c.source, 100);
        ASSERT_TRUE(d.ok) << c.source;
        // The result is not checked here; a layout that fails shows up through the variable read
        // next.
        d.layout();
        const Var* v = d.var(c.name);
        ASSERT_TRUE(v) << c.source << " " << c.name;
        // Comparing as text lets numbers and face names share one table, at the price of not
        // telling a number from a string that spells it.
        EXPECT_EQ(qdf_listing_text(v->as_string()), c.expected) << c.source;
    }
}

// Checks the address guarantee twice, first on a bare table and then through a layout, where a
// moved value would leave the engine writing to one place while commands change another.
TEST(QdfLayout, StateVariablesHeldByAddress)
{
    // The engine keeps the address of each built-in; the table must not
    // move a value while it grows.
    HashTable<Var, String> table;
    // Starting with so few buckets puts the table under pressure: 5000 further keys have to share
    // long chains or make it grow, and the held pointer must survive either.
    table.init(3);
    String first;
    first.set("cx", 2);
    table.set(first, Var(7));
    const Var* held = table.find_value(first);
    for (int i = 0; i < 5000; ++i) {
        String key;
        key.format("v%d", i);
        table.set(key, Var(i));
    }
    // Looks the key up afresh and compares addresses, not values, since a moved copy would hold
    // the same 7. The inserted keys all start with v, so none of them can overwrite cx.
    EXPECT_EQ(table.find_value(first), held);
    EXPECT_EQ(held->as_int(), 7);

    // Through the engine: many document variables, then the built-ins
    // still change what the layout does.
    QDFFixedFonts fonts;
    std::string source;
    for (int i = 0; i < 600; ++i)
        source += "\\var@v" + std::to_string(i) + "," + std::to_string(i);
    // The built-in is changed after 600 variables were added. The set puts 'a' at 50 to 59, and
    // without the kill 'b' would follow at 60.
    source += "\\il0\\set@cx,50 a\\kill@cx b";
    QDFLaidOut d(source, 400);
    ASSERT_TRUE(d.ok);
    d.layout();
    // kill of a built-in gives it its initial value back (cx 0 mid-line).
    EXPECT_EQ(d.listing(), "T(50,0,59,12)'a' T(0,0,9,12)'b'");
    EXPECT_EQ(d.num("v599"), 599);
}

// Topic 0 is the text before the first topic command, here the preamble that makes n and sets the
// indent. Laying out another topic runs it first if it has not run yet. Topic 3 then adds 1 to n
// and shows 2; topic 5 must show 2 as well, because a second run of the preamble would have put n
// back to 1.
TEST(QdfLayout, PreambleRunsOnce)
{
    QDFFixedFonts fonts;
    QDFLaidOut d("\\var@n,1\\il10\\ir0\\topic t1\\topic t2\\topic\\add@n,1 \\get@n\\topic t4\\topic\\get@n", 400);
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.doc.topics.count, 6);
    ASSERT_TRUE(d.layout(3));
    EXPECT_EQ(d.listing(3), "T(10,0,19,12)'2'");
    // The indent set in the preamble becomes the document's default, which is why text in the
    // later topics starts at 10 and not at 30.
    EXPECT_EQ(d.doc.default_indent_left, 10);
    EXPECT_EQ(d.num("doctopic"), 3);
    ASSERT_TRUE(d.layout(5));
    EXPECT_EQ(d.listing(5), "T(10,0,19,12)'2'");
    // A reset document runs it again.
    d.doc.variables.init(251);
    ASSERT_TRUE(d.layout(3));
    EXPECT_EQ(d.listing(3), "T(10,0,19,12)'2'");
}

// A layout is refused for a width of zero and for a topic index outside the document. The width is
// corrected before the index checks so that the index alone can cause those refusals, and the
// final call shows that a refused layout leaves the document usable.
TEST(QdfLayout, RefusedLayouts)
{
    QDFFixedFonts fonts;
    QDFLaidOut d("a", 0);
    EXPECT_FALSE(d.layout());
    d.doc.layout_width = 100;
    EXPECT_FALSE(d.layout(1));
    EXPECT_FALSE(d.layout(-1));
    EXPECT_TRUE(d.layout(0));
}

// Hidden text and false conditions suppress different things. Under hide, nothing is drawn but
// commands still take effect, and an error message breaks through. In a false branch the error is
// not drawn, yet it is still recorded on the document.
TEST(QdfLayout, GatingAndErrors)
{
    static const QDFLayoutCase cases[] = {
        {"hide gives nothing", "\\il0\\hide+ secret\\hide shown", 400, "T(0,0,49,12)'shown'"},
        {"an error under hide is shown", "\\il0\\hide+ \\popxy\\hide", 4000,
         "T(0,0,694,12)'<--- QDF ERROR: The \"popxy\" command was called more times than the \"pushxy\" ' "
         "T(695,0,819,12)'command. --->'"},
        {"an error in a false condition is not shown", "\\il0\\if- \\popxy\\endif ok", 400, "T(0,0,19,12)'ok'"},
    };
    qdf_layout_cases(cases, sizeof cases / sizeof cases[0]);

    QDFFixedFonts fonts;
    {
        // The assignment sits between hide+ and hide, so x would still be 1 if hidden commands
        // were skipped along with hidden text.
        QDFLaidOut d("\\var@x,1\\hide+ \\set@x,2\\hide", 400);
        d.layout();
        EXPECT_EQ(d.num("x"), 2);
    }
    {
        QDFLaidOut d("\\if- \\popxy\\endif ok", 400);
        d.layout();
        EXPECT_EQ(d.error(), "The \"popxy\" command was called more times than the \"pushxy\" command.");
    }
}

// Rows check the recorded message, and some also check how the topic went on. After an unknown
// variable in set, the last text is the tail of the message, so 'b' was not reached; after a
// failed kill, the last text is 'b', so the layout continued.
TEST(QdfLayout, ErrorTexts)
{
    QDFFixedFonts fonts;
    struct Case {
        const char* source;
        const char* error;
        const char* shown_after; // the last text laid out
    };
    // The parse row puts a variable whose content parses itself, so the nesting limit is what ends
    // it.
    static const Case cases[] = {
        {"\\popxy", "The \"popxy\" command was called more times than the \"pushxy\" command.", nullptr},
        {"\\pushxy", "The \"pushxy\" command was called more times than the \"popxy\" command.", nullptr},
        {"\\if+", "Error: unclosed \\if command.  There must be one \\endif tag for every \\if tag.", nullptr},
        {"\\else", "Unexpected \\else tag encountered.  No matching \\if statement was found.", nullptr},
        {"\\elseif+", "Unexpected \\elseif tag encountered.  No matching \\if statement was found.", nullptr},
        {"\\endif", "Unexpected \\endif tag encountered.  No matching \\if statement was found.", nullptr},
        {"\\link\"topic:1\" a", "Unclosed \\link command.", nullptr},
        {"\\list1", "Unclosed \\list command.", nullptr},
        {"\\list0", "Unexpected end of list", nullptr},
        {"\\list1,\"spacing=\" a", "Illegal list specification \"spacing= <-- Value expected after equal sign --> \"",
         nullptr},
        {"a\\set@nope,1 b", "Unknown variable: nope", "nope --->"},
        {"\\kill@nope b", "Unable to kill nonexistent variable \"nope\"", "b"},
        {"\\var@x,1\\set@x,\"a\"", "Only integer values can be assigned to the variable \"x\", not string values.",
         nullptr},
        {"\\var@x,5\\div@x,0", "Division by zero.", nullptr},
        {"\\var@p,\"\\parse@p\"\\parse@p", "Layout nested too deeply (more than 32 levels).", nullptr},
    };
    for (const Case& c : cases) {
        QDFLaidOut d(c.source, 4000);
        // Asks for a topic to lay out, not for a clean compile, so a row still reaches the layout
        // when its source was reported as faulty.
        ASSERT_GT(d.doc.topics.count, 0) << c.source;
        d.layout();
        EXPECT_EQ(d.error(), c.error) << c.source;
        if (c.shown_after) {
            const Rendition& page = d.doc.topics.at(0)->page;
            std::string last;
            // Keeps overwriting until the end of the page. A message can be spread over several
            // text runs, so this holds the final run and not the whole message.
            for (int i = 0; i < page.count; ++i)
                if (page.at(i)->kind == ARTIFACT_TEXT)
                    last = qdf_listing_text(page.at(i)->text);
            EXPECT_EQ(last, c.shown_after) << c.source;
        }
    }
    {
        // A closing link without an open one (the compiler drops it from
        // source; a compiled file can hold it).
        QDFLaidOut raw("a", 400);
        // Replaces the compiled commands of the topic that "a" produced. The length must be given
        // because the bytes include a zero, which would end an ordinary C string early.
        raw.doc.topics.at(0)->commands.data.set("\x20\x00", 2);
        raw.layout();
        EXPECT_EQ(raw.error(), "Unexpected closing \\link command encountered.");
    }
    // Two failing commands in one topic: y is made after the type error on x, so finding it at 5
    // shows that neither error stopped the layout from reaching the next command, and that a
    // division by zero keeps the old value.
    QDFLaidOut d("\\var@x,1\\set@x,\"a\"\\var@y,5\\div@y,0", 4000);
    d.layout();
    EXPECT_EQ(qdf_listing_text(d.var("x")->as_string()), "a"); // assigned all the same
    EXPECT_EQ(d.num("y"), 5);                                    // kept
}

// A branch is drawn when its own condition holds, no earlier branch of the same if was taken, and
// the surrounding if is on. In the third row both 'c' and 'd' have true conditions, but 'd' comes
// second and stays off.
TEST(QdfLayout, Conditions)
{
    // The last row depends on counting. The incomplete ifeq opens no level, so the single endif
    // closes the outer false if and 'b' is drawn. If it did open one, the outer if would stay open
    // and hide 'b'.
    static const QDFLayoutCase cases[] = {
        {"a true if inside a false one, and its else", "\\il0\\if- a\\if+ b\\else c\\endif d\\else e\\endif", 400,
         "T(0,0,9,12)'e'"},
        {"elseif after a true if stays off", "\\il0\\if+ a\\elseif+ b\\else c\\endif", 400, "T(0,0,9,12)'a'"},
        {"elseif after a false if", "\\il0\\if- a\\elseif- b\\elseif+ c\\elseif+ d\\else e\\endif", 400,
         "T(0,0,9,12)'c'"},
        {"comparisons", "\\il0\\var@n,3\\ifeq@n,3 a\\endif\\ifgt@n,5 b\\endif\\ifle@n,3 c\\endif\\ifne@n,3 d\\endif", 400,
         "T(0,0,9,12)'a' T(10,0,19,12)'c'"},
        {"a comparison with a missing value pushes nothing", "\\il0\\if- \\ifeq1 a\\endif b", 400,
         "T(0,0,9,12)'b'"},
    };
    qdf_layout_cases(cases, sizeof cases / sizeof cases[0]);
}

// Arithmetic keeps the variable's type: 7 divided by 2 as integers gives 3, while num first turns
// 2 into a real, so dividing by 4 gives 0.5. The logical commands show + as 1 and - as 0.
TEST(QdfLayout, Variables)
{
    QDFFixedFonts fonts;
    struct Case {
        const char* source;
        const char* name;
        const char* expected;
    };
    static const Case cases[] = {
        {"\\var@x,2\\add@x,3", "x", "5"},
        {"\\var@x,2\\sub@x,3", "x", "-1"},
        {"\\var@x,2\\mul@x,3", "x", "6"},
        {"\\var@x,7\\div@x,2", "x", "3"},
        {"\\var@x,2\\neg@x", "x", "-2"},
        {"\\var@x,+\\and@x,-", "x", "0"},
        {"\\var@x,-\\or@x,+", "x", "1"},
        {"\\var@x,+\\xor@x,+", "x", "0"},
        {"\\var@x,2\\num@x\\div@x,4", "x", "0.5"},
        {"\\var@x,2\\str@x", "x", "2"},
        {"\\var@x,2\\kill@x", "x", ""},
    };
    for (const Case& c : cases) {
        QDFLaidOut d(c.source, 100);
        ASSERT_TRUE(d.ok) << c.source;
        d.layout();
        const Var* v = d.var(c.name);
        // A killed variable is no longer found, and the null is turned into an empty string so
        // that the row can expect one.
        EXPECT_EQ(v ? qdf_listing_text(v->as_string()) : std::string(), c.expected) << c.source;
    }
    // The table above cannot tell the number 2 from the text "2", so the type tag is checked
    // separately.
    QDFLaidOut d("\\var@x,2\\str@x", 100);
    d.layout();
    EXPECT_EQ(d.var("x")->tag, VAR_STRING);
    // set of a variable never made stops the topic.
    QDFLaidOut stop("\\il0 a\\set@nope,1\\para b", 4000);
    stop.layout();
    EXPECT_EQ(stop.listing(), "T(0,0,324,12)'a<--- QDF ERROR: Unknown variable: ' T(325,0,409,12)'nope --->'");
}

// On screen a link adds underline and the link colour to its text and puts the former font and
// colour back at its end. Each link also remembers which items of the page it covers.
TEST(QdfLayout, Links)
{
    QDFFixedFonts fonts;
    {
        QDFLaidOut d("\\il0 a\\link\"topic:2\" go\\link b", 400);
        d.layout();
        EXPECT_EQ(d.listing(0, true), "font:Arial/10/0 T(0,0,9,12)'a' font:Arial/10/4 fg:008000 T(10,0,29,12)'go' "
                                      "font:Arial/10/0 fg:000000 T(30,0,39,12)'b'");
        ASSERT_EQ(d.doc.topics.at(0)->links.count, 1);
        const QDFLink* l = d.doc.topics.at(0)->links.at(0);
        EXPECT_EQ(qdf_listing_text(l->target), "topic:2");
        const Rendition& page = d.doc.topics.at(0)->page;
        // The range is inclusive at both ends, and both indexes are checked before they are used
        // to reach into the page.
        ASSERT_GE(l->first_artifact, 0);
        ASSERT_LT(l->last_artifact, page.count);
        EXPECT_EQ(qdf_listing_text(page.at(l->last_artifact)->text), "go");
        std::string inside;
        // The range may also cover font and colour changes, so the loop takes text from text items
        // alone.
        for (int i = l->first_artifact; i <= l->last_artifact; ++i)
            if (page.at(i)->is_text())
                inside += qdf_listing_text(page.at(i)->text);
        EXPECT_NE(inside.find("go"), std::string::npos);
        EXPECT_EQ(inside.find('a'), std::string::npos);
    }
    {
        // Printing keeps colour and underline.
        QDFLaidOut d("\\il0 a\\link\"topic:2\" go\\link b", 400);
        d.layout(0, true);
        EXPECT_EQ(d.listing(0, true), "font:Arial/10/0 T(0,0,9,12)'a' T(10,0,29,12)'go' T(30,0,39,12)'b'");
    }
    {
        // This link has no target text of its own, so its argument is gathered from what it
        // encloses. The font change splits that into two runs, which must be joined without a gap.
        QDFLaidOut d("\\link\"i\" Mail\\b+ box\\link", 400);
        d.layout();
        ASSERT_EQ(d.doc.topics.at(0)->links.count, 1);
        EXPECT_EQ(qdf_listing_text(d.doc.topics.at(0)->links.at(0)->argument), "Mailbox");
    }
    {
        // The hard-link text after a reference link, when set.
        QDFLaidOut d("\\il0\\link\"I:mail\" go\\link\\link\"http://x\" web\\link", 400);
        // Has to be set before the layout, which inserts it. After 'go' comes a blank of 5 units
        // and then four characters from 25 to 64. The link keeps the index of that inserted text;
        // the web link gets none and holds -1.
        d.doc.hard_link_text.set("(p3)", 4);
        d.layout(0, true);
        EXPECT_EQ(d.listing(), "T(0,0,19,12)'go' T(20,0,24,12)' ' T(25,0,64,12)'(p3)' T(65,0,94,12)'web'");
        const QDFLink* l = d.doc.topics.at(0)->links.at(0);
        EXPECT_EQ(qdf_listing_text(d.doc.topics.at(0)->page.at(l->page_reference_artifact)->text), "(p3)");
        EXPECT_EQ(d.doc.topics.at(0)->links.at(1)->page_reference_artifact, -1);
    }
}

// Positions are recorded while topic 1 is laid out. 'a' fills the first line, so the keyword and
// contents entries next to 'b' lie at 13; the para moves the section start to 26, and the line of
// 'c' puts its end at 39. Keys are lower case with a prefix for their kind, and the document's own
// keyword and section records receive the same positions.
TEST(QdfLayout, Anchors)
{
    QDFFixedFonts fonts;
    QDFLaidOut d("\\topic\\il0 a\nb\\index\"Mail\"\\toc\"Start\"\\para\\section\"Part\" c\n\\section", 400);
    ASSERT_TRUE(d.ok);
    ASSERT_TRUE(d.layout(1));
    const QDFTopic* t = d.doc.topics.at(1);
    auto anchor = [&](const char* name) {
        String key;
        key.set(name, static_cast<int>(std::strlen(name)));
        const int* y = t->anchors.find_value(key);
        // A missing anchor gives a value that no expectation here uses, so the check fails with a
        // readable number instead of following a null pointer.
        return y ? *y : -999;
    };
    EXPECT_EQ(t->anchors.buckets.count, 63);
    EXPECT_EQ(anchor("i:mail"), 13);
    EXPECT_EQ(anchor("toc:start"), 13);
    EXPECT_EQ(anchor("s:part"), 26);
    String mail, part;
    mail.set("Mail", 4);
    part.set("Part", 4);
    EXPECT_EQ(d.doc.index_keyword_find(mail)->location.y, 13);
    const QDFSection* s = d.doc.section_find(part);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->start.y, 26);
    EXPECT_EQ(s->end.y, 39);
}

// Numbers reserve room for "123.  ", four characters of 10 and two blanks of 5, so text starts at
// 30 + 50 = 80. The default spacing of 30 precedes each item: the first is at 30, the second at 30
// + 13 + 30 = 73. A bullet takes a box 13 wide unless bulletwidth says otherwise, shrunk by 3 on
// each side to 33 to 39. A nested list adds its own 13, moving text from 43 to 56.
TEST(QdfLayout, Lists)
{
    static const QDFLayoutCase cases[] = {
        {"numbers indent by the width of \"123.  \"", "\\list2 one\\li two\\list0", 400,
         "T(30,30,59,42)'1.  ' T(80,30,109,42)'one' | T(30,73,59,85)'2.  ' T(80,73,109,85)'two'"},
        {"bullets are a square in the shrunk box", "\\list1 a\\list0", 400, "*(33,33,39,39) T(43,30,52,42)'a'"},
        {"nested lists add their widths; ending the inner restores", "\\list1,\"spacing=0\" a\\list1,\"spacing=0\" b\\list0\\li c\\list0",
         400, "*(33,3,39,9) T(43,0,52,12)'a' | *(46,16,52,22) T(56,13,65,25)'b' | *(33,29,39,35) T(43,26,52,38)'c'"},
        {"bulletwidth", "\\list1,\"bulletwidth=40;spacing=0\" a\\list0", 400, "*(47,3,53,9) T(70,0,79,12)'a'"},
    };
    qdf_layout_cases(cases, sizeof cases / sizeof cases[0]);
}

// With recording on, each text run is tied to its place in the source. 'cd' is at offset 7 because
// the blank after the bold command belongs to the command; the command itself gets no entry.
TEST(QdfLayout, PositionRecording)
{
    QDFFixedFonts fonts;
    QDFCompiled c("ab \\b+ cd");
    ASSERT_TRUE(c.ok);
    QDFDocument& doc = c.doc;
    // Switched on before the source is compiled again below, since the offsets are those of the
    // source text and the compile is the step that reads it.
    doc.position_recording = 1;
    MemoryStream text;
    text.data.set("ab \\b+ cd", 9);
    doc.source = &text;
    ASSERT_TRUE(doc.compile_source());
    doc.layout_width = 400;
    ASSERT_TRUE(doc.topic_layout(0, false));
    ASSERT_EQ(doc.tangibles.count, 2);
    EXPECT_EQ(doc.tangibles.at(0)->source_offset, 0);
    EXPECT_EQ(qdf_listing_text(doc.tangibles.at(0)->artifact->text), "ab ");
    EXPECT_EQ(doc.tangibles.at(1)->source_offset, 7);
    EXPECT_EQ(qdf_listing_text(doc.tangibles.at(1)->artifact->text), "cd");
}

// A width of 301 gives the table 300 units. Two columns start at 0 and 150; three start at 0, 99
// and 198, which is 33 percent each and not an even 100. In the widths list a negative number is
// an upper limit: 30 percent of 500 is 150, but 30 percent of 1000 would be 300 and is held at
// 200.
TEST(QdfLayout, Tables)
{
    // In the border row the width adds up as border 0 to 1, cell 2 to 148, divider 149, cell 150
    // to 297 and border 298 to 299. The second cell has two lines, so both backgrounds reach down
    // to 27 although 'a' needs just 13 units. In the last row margin 5 and padding 3 put 'a' at 8,
    // and 'b' follows at 8 + 13 + 3 + 5 = 29.
    static const QDFLayoutCase cases[] = {
        {"three cells and no nc: three columns sharing the width", "\\il0\\ir0\\table\"\" a\\tc b\\tc c\\tc\\tend after",
         301, "T(0,0,9,12)'a' > T(99,0,108,12)'b' > T(198,0,207,12)'c' | T(0,13,49,25)'after'"},
        {"30%;-200 takes 30 percent", "\\il0\\ir0\\table\"widths='30%;-200'\" a\\tc b\\tc\\tend", 501,
         "T(0,0,9,12)'a' > T(150,0,159,12)'b' |"},
        {"30%;-200 but at most 200", "\\il0\\ir0\\table\"widths='30%;-200'\" a\\tc b\\tc\\tend", 1001,
         "T(0,0,9,12)'a' > T(200,0,209,12)'b' |"},
        {"fixed and character widths", "\\il0\\ir0\\table\"widths='50,3c'\" a\\tc b\\tc c\\tc\\tend", 1001,
         "T(0,0,9,12)'a' > T(50,0,59,12)'b' > T(278,0,287,12)'c' |"},
        {"text between the last tc and tr is dropped", "\\il0\\ir0\\table\"\" a\\tc dropped\\tr b\\tc\\tend", 301,
         "T(0,0,9,12)'a' | T(0,13,9,25)'b' |"},
        {"a table inside a cell", "\\il0\\ir0\\table\"\" \\table\"\" in\\tc\\tend\\tc out\\tc\\tend", 301,
         "T(0,0,19,12)'in' | > T(150,0,179,12)'out' |"},
        {"header and footer cells", "\\il0\\ir0\\table\"\" H1\\th H2\\th a\\tc b\\tc\\tr F1\\tf\\tend", 301,
         "T(0,0,19,12)'H1' > T(150,0,169,12)'H2' | T(0,13,9,25)'a' > T(150,13,159,25)'b' | T(0,26,19,38)'F1' > |"},
        {"a column's default content", "\\il0\\ir0\\table\"\",\"\\b+\" a\\tc b\\tc\\tend", 301,
         "T(0,0,11,12)'a' > T(150,0,161,12)'b' |"},
        {"borders, dividers and cell backgrounds stretched to the row",
         "\\il0\\ir0\\table\"border=2;bcolor=255;dividerx=1;dividery=1;nc=2\" \\cellb\"0,255,0\" a\\tc b\n"
         "c\\tc\\tr d\\tc e\\tc\\tend",
         301,
         "F(0,0,299,1) F(2,2,148,27) T(2,2,11,14)'a' > F(150,2,297,27) T(150,2,159,14)'b' | T(150,15,159,27)'c' | "
         "F(2,28,297,28) F(2,29,148,41) T(2,29,11,41)'d' > F(150,29,297,41) T(150,29,159,41)'e' | F(149,2,149,41) "
         "F(0,0,1,41) F(298,0,299,41) F(0,42,299,43)"},
        {"margins and padding", "\\il0\\ir0\\table\"margin=5;padding=3;nc=1\" a\\tc\\tend b", 301,
         "T(8,8,17,20)'a' | T(0,29,9,41)'b'"},
    };
    qdf_layout_cases(cases, sizeof cases / sizeof cases[0]);

    QDFFixedFonts fonts;
    {
        // Without nc the first row decides the number of columns. This one has 1100 cells, and
        // those past 1024 are dropped while the others are still drawn.
        std::string source = "\\il0\\ir0\\table\"\"";
        for (int i = 0; i < 1100; ++i)
            source += " x\\tc";
        source += "\\tend";
        QDFLaidOut d(source, 4000);
        ASSERT_TRUE(d.ok);
        d.layout();
        const Rendition& page = d.doc.topics.at(0)->page;
        int texts = 0;
        for (int i = 0; i < page.count; ++i)
            texts += page.at(i)->kind == ARTIFACT_TEXT;
        EXPECT_EQ(texts, 1024);
    }
    struct Failure {
        const char* source;
        const char* error;
    };
    // For a bad specification the message repeats the text with a marker at the point where
    // reading stopped, here just before "=3".
    static const Failure failures[] = {
        {"\\table\"\"\\tend", "Table cannot have 0 columns."},
        {"\\table\"nc=2;=3\" a\\tc\\tend", "Illegal table specification \"nc=2; <-- Value name expected --> =3\""},
    };
    for (const Failure& f : failures) {
        QDFLaidOut d(f.source, 400);
        ASSERT_TRUE(d.ok) << f.source;
        d.layout();
        EXPECT_EQ(d.error(), f.error) << f.source;
    }
    {
        // Unclosed: nothing is drawn.
        QDFLaidOut d("\\il0 a\\table\"\" b\\tc", 400);
        d.layout();
        EXPECT_EQ(d.listing(), "T(0,0,9,12)'a'");
    }
    {
        // Tables nested 40 deep stop at the depth limit.
        std::string source;
        // Each table sits in a cell of the one before, and laying out a cell's content goes one
        // level deeper. Forty levels pass the limit of 32. The closing loop balances the source,
        // so the depth is the one thing wrong with it.
        for (int i = 0; i < 40; ++i)
            source += "\\table\"\" ";
        source += "x";
        for (int i = 0; i < 40; ++i)
            source += "\\tc\\tend";
        QDFLaidOut d(source, 4000);
        ASSERT_TRUE(d.ok);
        d.layout();
        EXPECT_EQ(d.error(), "Layout nested too deeply (more than 32 levels).");
    }
}
