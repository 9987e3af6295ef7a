// Table Properties, List Properties and CSV as a table, headless: the
// values a table or list opens with, OK's writing (a table of edits, one
// undo step each), and CSV written by Python's csv module pasted outside
// a table and into a row, read back from html_get by html5lib.

#include "client/browser/html_csv_table.h"
#include "client/browser/html_table_windows.h"

#include "client/browser/browser_document.h"
#include "client/browser/html_design.h"
#include "client/browser/html_view_control.h"
#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_check_box.h"
#include "controls/pickers/kx_color_edit.h"
#include "controls/pickers/kx_file_edit.h"
#include "core/containers/kx_vector.h"
#include "core/streams/kx_stream.h"
#include "core/text/kx_codepage.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/config/kx_config.h"

#include "tests/client/browser/design_marks.h"
#include "tests/dialogs/prompt_world.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace ostrel;
using ostrel::test::body_of;
using ostrel::test::marks_take;

namespace {

// The message boxes raised so far, oldest first, each as "title|text". SetUp empties the list, and
// a test that expects several boxes clears it in between to count each one alone.
std::vector<std::string> g_table_boxes;
// Takes the place of the message box, so that a test does not wait for an answer: it notes the
// request and returns -1.
int table_box_recorder(const kx::MessageBoxRequest& r)
{
    std::string line;
    // A request may carry its text narrow or wide, and a null pointer adds nothing. Characters
    // outside ASCII become '?', so expected boxes can be compared only by their ASCII part.
    auto add = [&line](const char* a, const char16_t* w) {
        if (a)
            line += a;
        for (; w && *w; ++w)
            line += *w < 0x80 ? static_cast<char>(*w) : '?';
    };
    add(r.title, r.title_w);
    line += "|";
    add(r.text, r.text_w);
    g_table_boxes.push_back(line);
    return -1;
}

// Runs the property windows without a user. A test sets edit, then calls the dialog function. When
// the window is shown the hook runs edit on it and posts OK, so the call returns with the changes
// written.
class HtmlTableWindowsTest : public kx::prompt_world::PromptTest {
public:
    kx::String ini;
    // Called while the dialog function is still running, so locals captured by reference are
    // alive. It stays set for the next dialog until a test replaces it. While it is empty the hook
    // does nothing, and no button is pressed for the window.
    std::function<void(kx::WindowBase&)> edit;
    kx::MessageBoxHook previous_hook = nullptr;

    void SetUp() override
    {
        PromptTest::SetUp();
        g_table_boxes.clear();
        // The hook is global, so the previous one is kept here and put back by TearDown.
        previous_hook = kx::message_box_hook_set(table_box_recorder);
        ini = kx::rovevava_ini_path();
        kx::prompt_world::g_on_shown = [this](kx::WindowBase& w) {
            if (!edit)
                return;
            edit(w);
            // Posted after edit has run. A test that wants to cancel posts Cancel from edit
            // itself, which puts it ahead of this OK, and the dialog then returns BH_E_ABORT.
            w.command_post(kx::FORM_COMMAND_OK);
        };
    }
    void TearDown() override
    {
        kx::message_box_hook_set(previous_hook);
        PromptTest::TearDown();
    }

    // Wraps the body into a document, loads it for editing in a view of 400 by 300 and turns the
    // '|' into the caret. Its ASSERTs leave only this helper, not the test.
    void open(BrowserHost& host, const std::string& body)
    {
        ASSERT_TRUE(host.create(nullptr));
        host.editable_set();
        host.rect_set(0, 0, 399, 299);
        ASSERT_EQ(host.html_set("<html><body>" + body + "</body></html>"), BH_S_OK);
        ASSERT_TRUE(host.design_mode());
        marks_take(host);
    }
    // The first element of a tag in document order, or -1. Node indexes are looked up afresh where
    // they are needed instead of being kept across edits.
    static int32_t first(BrowserHost& host, const char* tag)
    {
        std::vector<int32_t> found;
        EXPECT_EQ(host.tags_get(tag, found), BH_S_OK);
        return found.empty() ? -1 : found[0];
    }
};

// Removes the first '|' only, which is enough since each body holds one caret mark. It makes the
// expected text comparable with the tree, from which open() has taken the mark.
std::string unmarked(std::string s)
{
    const size_t at = s.find('|');
    if (at != std::string::npos)
        s.erase(at, 1);
    return s;
}

// ===== Table Properties =====

TEST_F(HtmlTableWindowsTest, TableOpeningValues)
{
    BrowserHost host;
    // Several values are spelled unlike the entries of the window's lists, so the test shows the
    // matching as well: "center" becomes Center, and "Cols" becomes cols.
    open(host, "<table align=\"center\" frame=\"BORDER\" rules=\"Cols\" width=\"50%\" height=\"20\" border=\"3\" "
               "bordercolor=\"red\" bgcolor=\"#102030\" background=\"bg.png\" cellpadding=\"4%\" cellspacing=\"2\" "
               "style=\"border-style: dashed\"><caption align=\"bottom\" style=\"text-align: right\">Sales</caption>"
               "<tr><td>a|</td></tr></table>");
    TablePropertiesValues shown;
    edit = [&shown](kx::WindowBase& w) {
        // The cast to a reference throws if some other window was shown, so a wrong dialog cannot
        // pass unnoticed.
        auto& d = dynamic_cast<TablePropertiesWindow&>(w);
        // Read while the window is open and copied out, because the dialog function returns only
        // after it has closed.
        shown = d.values_get();
        EXPECT_EQ(d.align->selected_index(), 3) << "\"center\" selects Center";
        EXPECT_EQ(d.frame->selected_index(), 2) << "frame \"border\" shows All";
        EXPECT_TRUE(d.border_color_on->checked_get());
        EXPECT_FALSE(d.border_color->flag_test(kx::CONTROL_DISABLED)) << "the picker follows its checkbox";
        w.command_post(kx::FORM_COMMAND_CANCEL);
    };
    EXPECT_EQ(table_properties_dialog(host, nullptr, first(host, "table")), BH_E_ABORT);
    EXPECT_EQ(shown.align, "Center");
    // In HTML "border" and "box" mean the same frame. The window knows the value as box, whatever
    // the letter case in the document.
    EXPECT_EQ(shown.frame, "box");
    EXPECT_EQ(shown.rules, "cols");
    EXPECT_EQ(shown.width, "50%");
    EXPECT_EQ(shown.height, "20");
    EXPECT_EQ(shown.border, "3");
    EXPECT_EQ(shown.border_colour, 0x0000FFu);
    EXPECT_TRUE(shown.background_color_on);
    // Colours are held with red in the lowest byte, the reverse of the HTML notation: #102030
    // reads as 0x302010, and red as 0x0000FF.
    EXPECT_EQ(shown.background_colour, 0x302010u);
    EXPECT_EQ(shown.background, u"bg.png");
    EXPECT_EQ(shown.cellpadding, "4%");
    EXPECT_EQ(shown.border_style, "dashed");
    EXPECT_EQ(shown.caption, u"Sales");
    // The two caption settings come from different places: the side to side alignment from the
    // text-align style, the position above or below the table from the align attribute.
    EXPECT_EQ(shown.caption_align, "Right");
    EXPECT_EQ(shown.caption_location, "bottom");

    // Without a colour the checkbox is clear and its picker disabled.
    BrowserHost plain;
    open(plain, "<table><tr><td>a|</td></tr></table>");
    edit = [](kx::WindowBase& w) {
        auto& d = dynamic_cast<TablePropertiesWindow&>(w);
        EXPECT_FALSE(d.border_color_on->checked_get());
        EXPECT_TRUE(d.border_color->flag_test(kx::CONTROL_DISABLED));
        w.command_post(kx::FORM_COMMAND_CANCEL);
    };
    EXPECT_EQ(table_properties_dialog(plain, nullptr, first(plain, "table")), BH_E_ABORT);
}

// Each row opens a fresh document, changes the fields named in its note, presses OK and compares
// the whole body. Then a single undo has to bring back the starting text.
TEST_F(HtmlTableWindowsTest, TableOkWrites)
{
    using Edit = std::function<void(TablePropertiesWindow&)>;
    // The frame is spelled "border", which the window reads as box. It has to come back as
    // "border" wherever the frame is not touched, which shows that only changed fields are
    // written.
    const char* const full = "<table align=\"center\" frame=\"border\" bordercolor=\"red\" background=\"bg.png\">"
                             "<caption>Old</caption><tbody><tr><td>a|</td></tr></tbody></table>";
    struct Row {
        const char* note;
        const char* body;
        Edit edit;
        // Compared as text, so the order of the attributes counts too: a changed attribute that
        // was missing before appears in the order in which the window writes it.
        const char* after;
    };
    // Emptying a field or choosing its default removes the attribute or the caption, and does not
    // leave an empty one. Typed text stays text: the tags in a caption and a quote in a width are
    // written as entities.
    const Row rows[] = {
        {"OK without changes writes nothing", full, [](TablePropertiesWindow&) {}, full},
        {"Default alignment removes align", full, [](TablePropertiesWindow& w) { (void)w.align->select(0); },
         "<table frame=\"border\" bordercolor=\"red\" background=\"bg.png\"><caption>Old</caption><tbody><tr><td>a|</td>"
         "</tr></tbody></table>"},
        {"unchecked border colour removes it", full,
         [](TablePropertiesWindow& w) { w.border_color_on->checked_set(false, 0); },
         "<table align=\"center\" frame=\"border\" background=\"bg.png\"><caption>Old</caption><tbody><tr><td>a|</td>"
         "</tr></tbody></table>"},
        {"an emptied caption is deleted", full, [](TablePropertiesWindow& w) { (void)w.caption->text_set_w(u""); },
         "<table align=\"center\" frame=\"border\" bordercolor=\"red\" background=\"bg.png\"><tbody><tr><td>a|</td>"
         "</tr></tbody></table>"},
        {"no caption and none typed stays without", "<table><tbody><tr><td>a|</td></tr></tbody></table>",
         [](TablePropertiesWindow& w) { (void)w.border->text_set("1"); },
         "<table border=\"1\"><tbody><tr><td>a|</td></tr></tbody></table>"},
        {"a typed caption is created", "<table><tbody><tr><td>a|</td></tr></tbody></table>",
         [](TablePropertiesWindow& w) {
             (void)w.caption->text_set_w(u"<b>Q1</b>");
             (void)w.caption_align->select(3);
             (void)w.caption_location->select(2);
         },
         "<table><caption style=\"text-align: Center\" align=\"bottom\">&lt;b&gt;Q1&lt;/b&gt;</caption><tbody><tr>"
         "<td>a|</td></tr></tbody></table>"},
        {"colours written as #RRGGBB, black too", "<table><tbody><tr><td>a|</td></tr></tbody></table>",
         [](TablePropertiesWindow& w) {
             w.background_color_on->checked_set(true, 0);
             // Zero is black and a real colour. Whether there is a colour at all is decided by the
             // checkbox, so this must be written as #000000 and not be taken for none.
             w.background_color->color_set(0, kx::COLOR_SET_QUIET);
             w.border_color_on->checked_set(true, 0);
             w.border_color->color_set(0x00FF00, kx::COLOR_SET_QUIET);
         },
         "<table bordercolor=\"#00FF00\" bgcolor=\"#000000\"><tbody><tr><td>a|</td></tr></tbody></table>"},
        {"lists by stored value; a typed width", "<table><tbody><tr><td>a|</td></tr></tbody></table>",
         [](TablePropertiesWindow& w) {
             (void)w.frame->select(7);
             (void)w.rules->select(3);
             (void)w.border_style->select(4);
             // The width and padding take free text, percent sign included, while the frame, rules
             // and style above are picked by their place in the list and written as the value
             // stored for it.
             w.width->text_set("100%");
             w.cellpadding->text_set("5%");
         },
         "<table width=\"100%\" rules=\"rows\" frame=\"hsides\" style=\"border-style: solid\" cellpadding=\"5%\">"
         "<tbody><tr><td>a|</td></tr></tbody></table>"},
        {"a typed value stays a value", "<table><tbody><tr><td>a|</td></tr></tbody></table>",
         [](TablePropertiesWindow& w) { w.width->text_set("\"><x"); },
         "<table width=\"&quot;><x\"><tbody><tr><td>a|</td></tr></tbody></table>"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        BrowserHost host;
        open(host, r.body);
        edit = [&r](kx::WindowBase& w) { r.edit(dynamic_cast<TablePropertiesWindow&>(w)); };
        // OK succeeds in the row without changes as well, where nothing is written.
        EXPECT_EQ(table_properties_dialog(host, nullptr, first(host, "table")), BH_S_OK);
        std::string expected = unmarked(r.after);
        // The writer's own quoting of the attribute value.
        EXPECT_EQ(body_of(host.tree()), expected);
        const std::string before = unmarked(r.body);
        // A row that changes nothing has no "Table Properties" step, so there is nothing to undo
        // there.
        if (expected != before) {
            EXPECT_EQ(host.designer()->undo_title(), "Table Properties");
            (void)host.undo();
            // One undo must take back the whole dialog: in the row with the typed caption, its
            // text, alignment and location go together.
            EXPECT_EQ(body_of(host.tree()), before) << "one undo step";
        }
    }
}

// Records the sources for which the document reports an inserted picture, which is how the test
// sees that a background set in the window is announced like any other picture.
class TableImageHost : public BrowserHost {
public:
    std::vector<std::u16string> inserted;
    void on_image_inserted_w(const std::u16string& src) override { inserted.push_back(src); }
};

TEST_F(HtmlTableWindowsTest, TableBackgroundIsWrittenAsItsFullPath)
{
    TableImageHost host;
    open(host, "<table><tbody><tr><td>a|</td></tr></tbody></table>");
    edit = [](kx::WindowBase& w) {
        auto& d = dynamic_cast<TablePropertiesWindow&>(w);
        kx::String base;
        // 13 is the length of the folder's text. There is no slash at its end, and the full path
        // must still come out with one before tile.png.
        base.set_w(u"/srv/pictures", 13);
        d.background->base_folder_set_w(base);
        (void)d.background->text_set_w(u"tile.png");
    };
    EXPECT_EQ(table_properties_dialog(host, nullptr, first(host, "table")), BH_S_OK);
    std::string bg;
    (void)element_attribute_get(host.tree(), first(host, "table"), "background", bg);
    EXPECT_EQ(bg, "/srv/pictures/tile.png");
    // Comparing with a list of one entry also shows that the picture is announced once and with
    // its full path, not with the short name that was typed.
    EXPECT_EQ(host.inserted, std::vector<std::u16string>{u"/srv/pictures/tile.png"})
        << "the picture goes with the message";

    // A web address is written as it is.
    edit = [](kx::WindowBase& w) {
        (void)dynamic_cast<TablePropertiesWindow&>(w).background->text_set_w(u"https://example.org/t.png");
    };
    EXPECT_EQ(table_properties_dialog(host, nullptr, first(host, "table")), BH_S_OK);
    // Emptied first, so that a lookup which finds nothing cannot pass on the value left from the
    // earlier step.
    bg.clear();
    (void)element_attribute_get(host.tree(), first(host, "table"), "background", bg);
    EXPECT_EQ(bg, "https://example.org/t.png");
}

// No element, an element of the wrong kind and a host without a document must each be refused
// before a window opens. The flag set by edit would show one that did.
TEST_F(HtmlTableWindowsTest, NothingHappensWithoutATable)
{
    BrowserHost host;
    open(host, "<p>a|</p><ul><li>x</li></ul>");
    bool shown = false;
    edit = [&shown](kx::WindowBase&) { shown = true; };
    EXPECT_EQ(table_properties_dialog(host, nullptr, -1), BH_E_FAIL);
    EXPECT_EQ(table_properties_dialog(host, nullptr, first(host, "p")), BH_E_FAIL);
    EXPECT_EQ(list_properties_dialog(host, nullptr, first(host, "p")), BH_E_FAIL);
    BrowserHost not_ready;
    EXPECT_EQ(list_properties_dialog(not_ready, nullptr, 0), BH_E_FAIL);
    EXPECT_FALSE(shown);
}

// ===== List Properties =====

TEST_F(HtmlTableWindowsTest, ListOpeningValues)
{
    // What the window shows for lists with and without the attributes. A missing start is shown as
    // 1, for a ul too, and the letter case of the type matters: "A" is entry 3 and "a" is entry 2.
    const struct {
        const char* body;
        int type_index;
        const char* start;
        int position_index;
        // The address alone: url() in either letter case and the quotes around the address are
        // taken off, while the doubled quote inside it's name stays as written.
        const char16_t* image;
    } rows[] = {
        {"<ol type=\"A\" start=\"5\"><li>x|</li></ol>", 3, "5", 0, u""},
        {"<ol type=\"a\"><li>x|</li></ol>", 2, "1", 0, u""},
        {"<ul style=\"list-style-position: inside; list-style-image: URL('it''s.png')\"><li>x|</li></ul>", 0, "1", 1,
         u"it''s.png"},
        {"<ul style=\"list-style-image: url(&quot;dot.gif&quot;)\"><li>x|</li></ul>", 0, "1", 0, u"dot.gif"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.body);
        BrowserHost host;
        open(host, r.body);
        // -2 equals none of the expected indexes, so the test fails if the window was never shown.
        int type_index = -2;
        int position_index = -2;
        ListPropertiesValues shown;
        edit = [&](kx::WindowBase& w) {
            auto& d = dynamic_cast<ListPropertiesWindow&>(w);
            type_index = d.type->selected_index();
            position_index = d.position->selected_index();
            shown = d.values_get();
            w.command_post(kx::FORM_COMMAND_CANCEL);
        };
        int32_t list = first(host, "ol");
        // Each body holds either an ol or a ul, so the second lookup runs only where the first
        // found nothing.
        if (list < 0)
            list = first(host, "ul");
        EXPECT_EQ(list_properties_dialog(host, nullptr, list), BH_E_ABORT);
        EXPECT_EQ(type_index, r.type_index);
        EXPECT_EQ(shown.start, r.start);
        EXPECT_EQ(position_index, r.position_index);
        EXPECT_EQ(shown.image, r.image);
    }
}

// Covers what OK writes for a list and what it removes or leaves alone. The ordered list's
// settings are attributes, the position and the image are style declarations.
TEST_F(HtmlTableWindowsTest, ListOkWrites)
{
    using Edit = std::function<void(ListPropertiesWindow&)>;
    struct Row {
        const char* note;
        const char* body;
        Edit edit;
        const char* after;
    };
    // A default value is stored by its absence: a start of 1 or the position outside removes the
    // entry, and a style left empty goes as a whole. In an image name ")" would close url( early,
    // so it is written as %29 while "(" stays. A name with ";" would end the declaration, and
    // nothing is written for it.
    const Row rows[] = {
        {"a start of 1 removes start", "<ol start=\"4\"><li>x|</li></ol>",
         [](ListPropertiesWindow& w) { w.start->text_set("1"); }, "<ol><li>x|</li></ol>"},
        {"upper case letters", "<ol><li>x|</li></ol>", [](ListPropertiesWindow& w) { (void)w.type->select(3); },
         "<ol type=\"A\"><li>x|</li></ol>"},
        {"(default) removes the type", "<ol type=\"i\"><li>x|</li></ol>",
         [](ListPropertiesWindow& w) { (void)w.type->select(0); }, "<ol><li>x|</li></ol>"},
        {"inside sets the position, outside removes it", "<ul><li>x|</li></ul>",
         [](ListPropertiesWindow& w) { (void)w.position->select(1); },
         "<ul style=\"list-style-position: inside\"><li>x|</li></ul>"},
        {"outside removes the position", "<ul style=\"list-style-position: inside\"><li>x|</li></ul>",
         [](ListPropertiesWindow& w) { (void)w.position->select(0); }, "<ul><li>x|</li></ul>"},
        {"a closing parenthesis as %29", "<ul><li>x|</li></ul>",
         [](ListPropertiesWindow& w) { (void)w.image->text_set_w(u"a(1).png"); },
         "<ul style=\"list-style-image: url(a(1%29.png)\"><li>x|</li></ul>"},
        {"an image that would end its declaration is not written", "<ul><li>x|</li></ul>",
         [](ListPropertiesWindow& w) { (void)w.image->text_set_w(u"a.png;color:red"); }, "<ul><li>x|</li></ul>"},
        {"an unchanged image is not rewritten", "<ul style=\"list-style-image: url('b.png')\"><li>x|</li></ul>",
         [](ListPropertiesWindow&) {}, "<ul style=\"list-style-image: url('b.png')\"><li>x|</li></ul>"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        BrowserHost host;
        open(host, r.body);
        edit = [&r](kx::WindowBase& w) { r.edit(dynamic_cast<ListPropertiesWindow&>(w)); };
        int32_t list = first(host, "ol");
        if (list < 0)
            list = first(host, "ul");
        // The refused image name counts as success too: the dialog returns BH_S_OK and the list is
        // left as it was.
        EXPECT_EQ(list_properties_dialog(host, nullptr, list), BH_S_OK);
        EXPECT_EQ(body_of(host.tree()), unmarked(r.after));
    }
}

// ===== CSV as a table =====

// The rows of every table of an HTML text as html5lib reads them: one
// line a row, cells joined by '|'; "" when html5lib is not there.
std::string html5lib_rows(const std::string& html)
{
    // mkstemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char path[] = "/tmp/csv_table_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return "";
    (void)!write(fd, html.data(), html.size());
    close(fd);
    // The HTML goes through a file because its quotes and line breaks would not survive the shell
    // command. Rows are found at any depth in a table, but only their direct td and th children
    // are joined. A table inside another would be listed twice, with the outer one and by itself.
    const std::string cmd = std::string("/usr/bin/python3 -c \"import html5lib,sys\n"
                                        "d=html5lib.parse(open(sys.argv[1],encoding='utf-8').read(),"
                                        "namespaceHTMLElements=False)\n"
                                        "for t in d.iter('table'):\n"
                                        " for r in t.iter('tr'):\n"
                                        "  print('|'.join(''.join(c.itertext()) for c in r if c.tag in('td','th')))\n"
                                        "\" ") +
                            path + " 2>/dev/null";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        // Waits for Python to end, so the file can be removed after it.
        pclose(p);
    }
    std::remove(path);
    return out;
}

bool html5lib_there() { return std::system("/usr/bin/python3 -c 'import html5lib' 2>/dev/null") == 0; }

// CSV written by Python's csv module from a literal list of records.
std::string python_csv(const char* records)
{
    const std::string cmd = std::string("/usr/bin/python3 -c \"import csv,io,sys\n"
                                        "b=io.StringIO()\n"
                                        "csv.writer(b).writerows(") +
                            records + ")\nsys.stdout.write(b.getvalue())\"";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

// The input is UTF-8, but the clipboard call takes a wide string, so the text is converted to
// UTF-16 first. The ASSERT ends only this helper, not the test.
void clipboard_text(const std::string& utf8)
{
    kx::String u;
    u.set(utf8.data(), static_cast<int>(utf8.size()));
    const std::u16string w = kx::utf16_of_utf8(u);
    kx::String s;
    s.set_w(w.data(), static_cast<int>(w.size()));
    ASSERT_TRUE(kx::clipboard_set_text_w(s));
}

// Stands in for the question which columns to import. The answer runs later, so keep is copied
// into it, while seen is only a pointer and its vector must outlive the import.
CsvColumnChoice csv_keep(std::vector<bool> keep, std::vector<std::u16string>* seen = nullptr)
{
    return [keep, seen](const std::vector<std::u16string>& fields, std::vector<bool>& checked) {
        if (seen)
            *seen = fields;
        // Stops at the shorter list: columns beyond keep retain the state they came with, and
        // surplus entries of keep are ignored.
        for (size_t i = 0; i < checked.size() && i < keep.size(); ++i)
            checked[i] = keep[i];
        // Returning true goes on with the import, while false cancels it, as the test of
        // cancelling shows.
        return true;
    };
}

TEST_F(HtmlTableWindowsTest, CsvPastedOutsideAndInsideATable)
{
    if (!html5lib_there())
        GTEST_SKIP() << "python3-html5lib is not installed";
    // The records bring the awkward cases together: quotes and a comma in a field, an empty
    // record, markup, a field more than the header has, Cyrillic letters and a line break inside a
    // field.
    const std::string csv = python_csv(
        "[['Name','Note','Qty'],['Ann','says \\\"hi\\\", twice','1'],[],['Bob','<b>x</b>','2','extra'],"
        "['\\u0418\\u0432\\u0430\\u043d','multi\\nline','3']]");
    // Makes sure the input really has the quoted form with doubled quotes, since otherwise the
    // reading of such fields would not be tested.
    ASSERT_NE(csv.find("\"says \"\"hi\"\", twice\""), std::string::npos) << csv;
    // Set once for the three cases, as pasting leaves the clipboard's content in place.
    clipboard_text(csv);

    struct Case {
        const char* note;
        const char* body;
        std::vector<bool> keep;
        const char* rows;
    };
    // The empty record gives no row in any case. With the columns 1 and 3 kept, Bob's record gives
    // Bob|2: the note is unchecked, and "extra" belongs to no column. In a table the caret's row
    // "here" ends up below the imported ones.
    const Case cases[] = {
        {"outside a table: a new one, the first record its first row", "<p>a|</p>", {true, true, true},
         "Name|Note|Qty\nAnn|says \"hi\", twice|1\nBob|<b>x</b>|2\n\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD|multi\nline|3\n"},
        {"only the checked columns; extra fields dropped", "<p>a|</p>", {true, false, true},
         "Name|Qty\nAnn|1\nBob|2\n\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD|3\n"},
        {"inside a row: the records above it, in order",
         "<table><tbody><tr><td>top</td></tr><tr><td>here|</td></tr></tbody></table>", {true, false, false},
         "top\nName\nAnn\nBob\n\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\nhere\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        BrowserHost host;
        open(host, c.body);
        std::vector<std::u16string> seen;
        EXPECT_EQ(csv_table_paste(host, nullptr, csv_keep(c.keep, &seen)), BH_S_OK);
        // The choice is offered the fields of the first record, so that record fixes the number of
        // columns at three.
        EXPECT_EQ(seen, (std::vector<std::u16string>{u"Name", u"Note", u"Qty"}));
        std::string html;
        ASSERT_TRUE(host.html_get(html));
        // Read back by a separate HTML parser, so the test depends on the meaning of the written
        // markup and not on its exact spelling.
        EXPECT_EQ(html5lib_rows(html), c.rows) << html;
        EXPECT_EQ(html.find("<b>"), std::string::npos) << "a field is text, never markup";
        EXPECT_TRUE(g_table_boxes.empty());
        // One undo step takes the import back.
        EXPECT_EQ(host.designer()->undo_title(), "Paste CSV as table");
        (void)host.undo();
        EXPECT_EQ(body_of(host.tree()), unmarked(c.body));
    }
}

TEST_F(HtmlTableWindowsTest, CsvNewTableAttributesAndFailures)
{
    BrowserHost host;
    open(host, "<p>a|</p>");
    kx::MemoryStream m;
    // The fields are separated by semicolons here and must still come out as two columns, although
    // no separator is given to the import.
    const std::string text = "x;y\r\n1;2\r\n";
    (void)m.write(text.data(), static_cast<int>(text.size()));
    // Writing leaves the position at the end of the stream, and the import reads from the current
    // position.
    m.position = 0;
    EXPECT_EQ(csv_table_import(host, nullptr, m, "Import CSV As Table", csv_keep({true, true})), BH_S_OK);
    EXPECT_EQ(body_of(host.tree()),
              "<p>a</p><table width=\"100%\" cellspacing=\"2\" cellpadding=\"0\" border=\"0\"><tbody><tr><td>x</td>"
              "<td>y</td></tr><tr><td>1</td><td>2</td></tr></tbody></table>");

    // Cancelled: nothing changes.
    BrowserHost other;
    open(other, "<p>a|</p>");
    // The first import has read the stream to its end, so it is rewound before being used again.
    m.position = 0;
    EXPECT_EQ(csv_table_import(other, nullptr, m, "Import CSV As Table",
                               [](const std::vector<std::u16string>&, std::vector<bool>&) { return false; }),
              BH_E_ABORT);
    EXPECT_EQ(body_of(other.tree()), "<p>a</p>");

    // A later record of which no field is kept stops the import with E_FAIL;
    // the rows before it stay.
    kx::MemoryStream short_stream;
    // Only the second column is kept. The header gives b and the next record 2, but the record "3"
    // has no second field, so nothing of it is left and the import stops. The record 4,5 is not
    // reached.
    const std::string short_rows = "a,b\r\n1,2\r\n3\r\n4,5\r\n";
    (void)short_stream.write(short_rows.data(), static_cast<int>(short_rows.size()));
    short_stream.position = 0;
    EXPECT_EQ(csv_table_import(other, nullptr, short_stream, "Import CSV As Table", csv_keep({false, true})), BH_E_FAIL);
    ASSERT_EQ(g_table_boxes.size(), 1u);
    // Searching backward from position 0 finds the text only at the very start, so this checks how
    // the box begins and leaves the rest open.
    EXPECT_EQ(g_table_boxes[0].rfind("Import CSV As Table|Import failed, code 0x80004005\r\n\r\n", 0), 0u)
        << g_table_boxes[0];
    EXPECT_NE(body_of(other.tree()).find("<td>b</td></tr><tr><td>2</td></tr>"), std::string::npos)
        << body_of(other.tree());
    // Cleared so that the missing file below can be counted as exactly one box again.
    g_table_boxes.clear();

    // A file that is not there.
    EXPECT_EQ(csv_table_import_file(other, nullptr, u"/nonexistent/x.csv", "Import CSV As Table", csv_keep({true})),
              BH_E_FAIL);
    ASSERT_EQ(g_table_boxes.size(), 1u);
    EXPECT_EQ(g_table_boxes[0].rfind("Import CSV As Table|Failed to open file \"/nonexistent/x.csv\".\r\n\r\n", 0), 0u)
        << g_table_boxes[0];
}

// With two files on the clipboard the paste must stop at their number: the columns are not asked
// for, one box explains the reason and the document stays unchanged.
TEST_F(HtmlTableWindowsTest, CsvTwoFilesOnTheClipboard)
{
    BrowserHost host;
    open(host, "<p>a|</p>");
    kx::Vector<kx::String> files;
    for (const char16_t* f : {u"/tmp/a.csv", u"/tmp/b.csv"}) {
        kx::String s;
        s.set_w(f, static_cast<int>(std::char_traits<char16_t>::length(f)));
        (void)files.add(s);
    }
    ASSERT_TRUE(kx::clipboard_set_files_w(files));
    bool asked = false;
    EXPECT_EQ(csv_table_paste(host, nullptr,
                              [&asked](const std::vector<std::u16string>&, std::vector<bool>&) {
                                  asked = true;
                                  return true;
                              }),
              BH_E_FAIL);
    EXPECT_FALSE(asked);
    EXPECT_EQ(g_table_boxes,
              std::vector<std::string>{
                  "Paste CSV as table|This tool only works if exactly one file is copied to the clipboard."});
    EXPECT_EQ(body_of(host.tree()), "<p>a</p>");
}

TEST_F(HtmlTableWindowsTest, TheEditorsCommandsAndTheHeldTable)
{
    RoveVavaControl c;
    c.parent_set(&w);
    c.relayout(0);
    c.rect_set(kx::Rect(0, 0, 399, 299));
    c.shown_set(true);
    c.layout();
    ASSERT_TRUE(c.ensure_created());
    // The control's host exists only after ensure_created, and it is made editable before the
    // document is loaded, the same order open() uses.
    c.host().editable_set();
    ASSERT_EQ(c.html_set("<html><body><p>out|</p><table><tbody><tr><td>in</td></tr></tbody></table>"
                         "<ol><li>x</li></ol></body></html>"),
              BH_S_OK);
    marks_take(c.host());
    EXPECT_FALSE(c.table_hold_enclosing()) << "the caret is in no table";

    // The caret into the cell: the table is held, and Table Properties
    // works on it even after the caret moved out again.
    const int32_t cell = first(c.host(), "td");
    // Both ends at the same place make a caret rather than a range, here at the start of the cell.
    c.host().designer()->select(kx::HtmlTreePointer{cell, 0}, kx::HtmlTreePointer{cell, 0});
    EXPECT_TRUE(c.table_hold_enclosing());
    EXPECT_EQ(c.context_table(), first(c.host(), "table"));
    const int32_t para = first(c.host(), "p");
    // The caret is now outside the table, so the command below can reach it only through the table
    // that was held.
    c.host().designer()->select(kx::HtmlTreePointer{para, 0}, kx::HtmlTreePointer{para, 0});
    edit = [](kx::WindowBase& win) { dynamic_cast<TablePropertiesWindow&>(win).border->text_set("1"); };
    int32_t result = 0;
    ASSERT_TRUE(c.command_run(16312, result));
    // command_run returns whether the command was handled, and the outcome of the dialog comes
    // back in result.
    EXPECT_EQ(result, BH_S_OK);
    std::string border;
    (void)element_attribute_get(c.host().tree(), first(c.host(), "table"), "border", border);
    EXPECT_EQ(border, "1");
    // A held table serves one command. Keeping it would let a later command work on a table the
    // caret has long left.
    EXPECT_EQ(c.context_table(), -1) << "the held table is given up";

    // List Properties from the caret's list; nothing without one.
    const int32_t item = first(c.host(), "li");
    // Unlike the table, the list is not held beforehand: the caret in the item is enough for the
    // command to find the ol around it.
    c.host().designer()->select(kx::HtmlTreePointer{item, 0}, kx::HtmlTreePointer{item, 0});
    edit = [](kx::WindowBase& win) { dynamic_cast<ListPropertiesWindow&>(win).start->text_set("3"); };
    ASSERT_TRUE(c.command_run(16328, result));
    std::string start;
    (void)element_attribute_get(c.host().tree(), first(c.host(), "ol"), "start", start);
    EXPECT_EQ(start, "3");
    c.window_detach();
}

} // namespace
