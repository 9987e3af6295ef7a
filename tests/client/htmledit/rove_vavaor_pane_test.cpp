// The HTML editor pane without a display: the text steps as a table (the
// base tag put in and taken out, the DOCTYPE line, what Edit writes back),
// the three views switched as a user does (a DOCTYPE through Edit and
// back, relative pictures under a base, Edit to Preview showing the edit,
// Preview to Edit leaving the source alone, a disabled pane, a text set
// while Preview is open), the two toolbar resets as a table of item to
// shown and row break, and Undo and Redo by the source's undo position.

#include "client/htmledit/rove_vavaor_pane.h"

#include "core/values/kx_serializer.h"
#include "html/kx_html_links.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_bitmap.h"
#include "platform/text/pf_text_string.h"
#include "core/values/kx_var.h"
#include "system/process/kx_pump.h"
#include "tests/controls/controls_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace ostrel;

namespace {

std::string narrow(const kx::String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : ""; }
kx::String of(const std::string& s)
{
    kx::String out;
    out.set(s.data(), int(s.size()));
    return out;
}

// Values by group path and name, in memory.
class MemoryStore : public kx::Serializer {
public:
    std::map<std::string, kx::Var> values;
    std::vector<std::string> groups;
    std::string path() const
    {
        std::string p;
        for (const std::string& g : groups)
            p += g + "/";
        return p;
    }
    bool begin_group(const char* name) override
    {
        groups.push_back(name);
        return true;
    }
    bool end_group() override
    {
        if (groups.empty())
            return false;
        groups.pop_back();
        return true;
    }
    bool value(const char* name, kx::Var& v) override
    {
        const std::string key = path() + name;
        if (saving) {
            values[key] = v;
            return true;
        }
        auto it = values.find(key);
        if (it == values.end())
            return false;
        v = it->second;
        return true;
    }
};

class RoveVavaorPaneTest : public kx::controls_world::ControlsTest {
public:
    void open(RoveVavaorPane& pane)
    {
        put(pane, kx::Rect(0, 0, 799, 599));
        kx::messages_pump_no_input();
    }
    // The source's text with CR LF line ends.
    static std::string source_text(RoveVavaorPane& pane)
    {
        kx::String t = pane.source->text_raw_get();
        (void)t.crlf_normalize();
        return narrow(t);
    }
    static std::string editor_text(RoveVavaorPane& pane)
    {
        std::string html;
        pane.editor_get().html_get(html);
        return html;
    }
};

TEST(RoveVavaorText, ViewTextPreparedWrittenBackAndTheDoctypeLine)
{
    struct Row {
        const char* source;
        const char* base;
        const char* prepared;
        const char* tag;
    };
    const Row rows[] = {
        {"<html><head>\r\n<title>t</title></head><body>x</body></html>", "/tmp/pics/",
         "<html><head>\r\n<base href=\"/tmp/pics/\"><title>t</title></head><body>x</body></html>",
         "<base href=\"/tmp/pics/\">"},
        // No base, a base in the document already, a '|' base: nothing put in.
        {"<html><head></head><body>x</body></html>", "", "<html><head></head><body>x</body></html>", ""},
        {"<html><head><BASE href=\"http://a/\"></head></html>", "/tmp/",
         "<html><head><BASE href=\"http://a/\"></head></html>", ""},
        {"<html><head></head></html>", "|/tmp/", "<html><head></head></html>", ""},
        // A quote in the base cannot end the attribute.
        {"<html><head></head></html>", "/t\"x/", "<html><head><base href=\"/t&quot;x/\"></head></html>",
         "<base href=\"/t&quot;x/\">"},
    };
    for (const Row& r : rows) {
        kx::String out;
        kx::String tag;
        rove_view_text_prepare(of(r.source), of(r.base), out, tag);
        EXPECT_EQ(narrow(out), r.prepared) << r.source;
        EXPECT_EQ(narrow(tag), r.tag) << r.source;
    }

    EXPECT_EQ(narrow(rove_doctype_line(of("<!doctype html>\r\n<html></html>"))), "<!doctype html>\r\n\r\n");
    EXPECT_EQ(narrow(rove_doctype_line(of("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\"><html>"))),
              "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\"><html>\r\n\r\n");
    EXPECT_EQ(narrow(rove_doctype_line(of(" <!DOCTYPE html>"))), "");

    kx::String html = of("<html><head><base href=\"/tmp/pics/\"><title>t</title></head><body>x</body></html>");
    rove_write_back_text(html, true, of("<!DOCTYPE html>\r\n\r\n"), 0x7fffffff, false);
    EXPECT_EQ(narrow(html), "<!DOCTYPE html>\r\n\r\n<html><head><title>t</title></head><body>x</body></html>");
    // A base the user wrote stays when the pane put none in.
    html = of("<html><head><base href=\"x/\"></head><body>x</body></html>");
    rove_write_back_text(html, false, kx::String(), 0x7fffffff, false);
    EXPECT_EQ(narrow(html), "<html><head><base href=\"x/\"></head><body>x</body></html>");
    html = of("<html><head></head><body><p>one</p></body></html>");
    rove_write_back_text(html, false, kx::String(), 0x7fffffff, true);
    EXPECT_EQ(narrow(html), "<p>one</p>\r\n");
}

TEST_F(RoveVavaorPaneTest, ADoctypeLineIsKeptThroughEditAndBack)
{
    RoveVavaorPane pane;
    open(pane);
    const std::string doc = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\r\n<html><head></head>"
                            "<body><p>Hello</p></body></html>";
    pane.html_set(doc.c_str());
    ASSERT_TRUE(pane.view_open(ROVE_FOLDER_EDIT));
    EXPECT_EQ(pane.view_get(), ROVE_FOLDER_EDIT);
    EXPECT_EQ(narrow(pane.doctype_line), "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\r\n\r\n");
    // The editor drops the line; the edit makes the text differ.
    EXPECT_EQ(editor_text(pane).find("DOCTYPE"), std::string::npos);
    pane.editor_get().host().select_all();
    ASSERT_EQ(pane.editor_get().host().bold(), BH_S_OK);
    ASSERT_TRUE(pane.view_open(ROVE_FOLDER_RAW));
    const std::string back = source_text(pane);
    EXPECT_EQ(back.rfind("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\r\n\r\n<html", 0), 0u) << back;
    EXPECT_NE(back.find("Hello"), std::string::npos);
    EXPECT_NE(back.find("<b>Hello</b>"), std::string::npos) << back;
    kx::String through;
    pane.html_get(through);
    EXPECT_EQ(narrow(through), back);
    // The write-back is one undo step of the source; Edit and back with no
    // edit records none.
    ASSERT_TRUE(pane.source->undo());
    EXPECT_EQ(source_text(pane), doc);
    ASSERT_TRUE(pane.source->redo());
    const int32_t steps = pane.source->undo_list.count;
    ASSERT_TRUE(pane.view_open(ROVE_FOLDER_EDIT));
    ASSERT_TRUE(pane.view_open(ROVE_FOLDER_RAW));
    EXPECT_EQ(pane.source->undo_list.count, steps);
    EXPECT_EQ(source_text(pane), back);
}

TEST_F(RoveVavaorPaneTest, WithABaseRelativePicturesShowWhileTheSourceNeverGainsABaseTag)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp ? tmp : "/tmp") + "/rove_base_XXXXXX";
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    // A picture 300 pixels tall, written by Python's zlib.
    const std::string make = "/usr/bin/python3 -c \"import zlib,struct,sys\n"
                             "def c(t,d): return struct.pack('>I',len(d))+t+d+struct.pack('>I',zlib.crc32(t+d))\n"
                             "raw=b''.join(b'\\\\x00'+b'\\\\x80'*12 for _ in range(300))\n"
                             "open(sys.argv[1],'wb').write(b'\\\\x89PNG\\\\r\\\\n\\\\x1a\\\\n'+c(b'IHDR',struct.pack('>IIBBBBB',4,300,8,2,0,0,0))"
                             "+c(b'IDAT',zlib.compress(raw))+c(b'IEND',b''))\" " +
                             dir + "/pic.png";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const std::string doc = "<html><head></head><body><p>a</p><img src=\"pic.png\" alt=\"\"><p>b</p></body></html>";

    RoveVavaorPane bare;
    open(bare);
    bare.html_set(doc.c_str());
    ASSERT_TRUE(bare.view_open(ROVE_FOLDER_PREVIEW));
    const int without = bare.preview.host().view().height();

    RoveVavaorPane pane;
    open(pane);
    pane.view_base_set((dir + "/").c_str());
    pane.html_set(doc.c_str());
    ASSERT_TRUE(pane.view_open(ROVE_FOLDER_PREVIEW));
    EXPECT_GE(pane.preview.host().view().height(), without + 250) << "the 300-pixel picture shows in Preview"
        << pane.preview.host().view().engine_html() << " asked " << (pane.preview.host().view().images_asked().empty() ? "" : pane.preview.host().view().images_asked()[0]);
    EXPECT_NE(pane.preview.host().view().engine_html().find("pic.png"), std::string::npos);
    ASSERT_TRUE(pane.view_open(ROVE_FOLDER_EDIT));
    EXPECT_EQ(narrow(pane.base_tag), "<base href=\"" + dir + "/\">");
    EXPECT_GE(pane.editor_get().host().view().height(), without + 250) << "and in Edit";
    // An edit, so that Edit writes back: the picture keeps its relative
    // name and no base tag comes into the source.
    pane.editor_get().host().select_all();
    ASSERT_EQ(pane.editor_get().host().italic(), BH_S_OK);
    ASSERT_TRUE(pane.view_open(ROVE_FOLDER_RAW));
    const std::string back = source_text(pane);
    EXPECT_NE(back, doc);
    EXPECT_EQ(back.find("<base"), std::string::npos) << back;
    EXPECT_NE(back.find("src=\"pic.png\""), std::string::npos) << back;
    ASSERT_TRUE(pane.view_open(ROVE_FOLDER_PREVIEW));
    ASSERT_TRUE(pane.view_open(ROVE_FOLDER_RAW));
    EXPECT_EQ(source_text(pane), back);
    std::remove((dir + "/pic.png").c_str());
    ::rmdir(dir.c_str());
}

TEST_F(RoveVavaorPaneTest, EditToPreviewShowsTheEditAndPreviewToEditLeavesTheSourceAlone)
{
    RoveVavaorPane pane;
    open(pane);
    const std::string doc = "<html><head></head><body><p>first</p></body></html>";
    pane.html_set(doc.c_str());
    ASSERT_TRUE(pane.view_open(ROVE_FOLDER_PREVIEW));
    ASSERT_TRUE(pane.view_open(ROVE_FOLDER_EDIT));
    EXPECT_EQ(source_text(pane), doc) << "Preview to Edit changes nothing";
    EXPECT_FALSE(pane.source->undo()) << "and records no undo step";
    pane.editor_get().host().select_all();
    ASSERT_EQ(pane.editor_get().host().text_insert_w(u"second"), BH_S_OK);
    // The pane's text while Edit is open is the editor's.
    kx::String now;
    pane.html_get(now);
    EXPECT_NE(narrow(now).find("second"), std::string::npos);
    ASSERT_TRUE(pane.view_open(ROVE_FOLDER_PREVIEW));
    EXPECT_NE(source_text(pane).find("second"), std::string::npos);
    EXPECT_NE(pane.preview.host().view().engine_html().find("second"), std::string::npos);
    EXPECT_EQ(pane.preview.host().view().engine_html().find("first"), std::string::npos);
}

TEST_F(RoveVavaorPaneTest, ADisabledPaneStaysOnRawAndATextSetShowsAtOnceInPreview)
{
    RoveVavaorPane pane;
    open(pane);
    pane.html_set("<html><body><p>old</p></body></html>");
    ASSERT_TRUE(pane.view_open(ROVE_FOLDER_PREVIEW));
    pane.html_set("<html><body><p>new text</p></body></html>");
    EXPECT_EQ(pane.view_get(), ROVE_FOLDER_PREVIEW);
    EXPECT_NE(pane.preview.host().view().engine_html().find("new text"), std::string::npos);

    pane.enabled_set(false);
    EXPECT_EQ(pane.view_get(), ROVE_FOLDER_RAW);
    EXPECT_FALSE(pane.view_open(ROVE_FOLDER_PREVIEW));
    EXPECT_FALSE(pane.view_open(ROVE_FOLDER_EDIT));
    EXPECT_EQ(pane.view_get(), ROVE_FOLDER_RAW);
    pane.enabled_set(true);
    EXPECT_TRUE(pane.view_open(ROVE_FOLDER_EDIT));

    // Hidden: the open folder is remembered, Raw opens and takes the text;
    // shown again, the folder comes back.
    pane.shown_set(false);
    pane.html_set("<html><body><p>while hidden</p></body></html>");
    EXPECT_EQ(pane.view_get(), ROVE_FOLDER_RAW);
    EXPECT_EQ(pane.reopen_folder, ROVE_FOLDER_EDIT);
    EXPECT_EQ(source_text(pane), "<html><body><p>while hidden</p></body></html>");
}

TEST_F(RoveVavaorPaneTest, TheToolbarResetsShowAndBreakTheItemsAsTheTableSays)
{
    RoveVavaorPane pane;
    open(pane);
    pane.editor_toolbar_build();
    kx::ToolbarControl& tb = pane.editor_toolbar.toolbar;
    auto shown = [&](int32_t command) {
        const kx::ToolItem* item = tb.item_find(command);
        return item && !(item->flags & kx::TOOL_HIDDEN);
    };
    auto breaks = [&](int32_t command) {
        const kx::ToolItem* item = tb.item_find(command);
        return item && (item->flags & kx::TOOL_LAST_IN_GROUP) != 0;
    };
    struct Row {
        int32_t command;
        bool simplified_shown;
        bool extended_shown;
        bool simplified_break;
        bool extended_break;
    };
    const Row rows[] = {
        {16352, true, true, true, true},    // Editor Menu
        {11219, false, true, false, false}, // Copy
        {11184, false, false, false, false}, // Select All, hidden as built
        {11132, false, true, true, true},   // Redo ends its group
        {16318, true, true, false, false},  // Text Format
        {11314, true, false, false, false}, // the Font Face button
        {16355, false, true, false, false}, // the Font Face combobox
        {11366, true, true, false, false},  // Bold
        {16303, false, false, true, true},  // Strikeout
        {16360, true, false, false, false}, // the Alignment menu button
        {11205, false, true, false, false}, // Left Justify
        {11017, false, false, false, true}, // Float: its break goes
        {16361, true, false, false, false}, // the Insert menu button
        {11208, false, true, false, false}, // Unordered List
        {16347, true, false, false, false}, // the Table menu button
        {11257, true, true, false, false},  // Spell Check
        {11278, false, false, true, true},  // View in browser
        {16341, true, true, false, false},  // Stock Format
    };
    ASSERT_TRUE(pane.menu_command(ROVE_COMMAND_RESET_SIMPLIFIED));
    for (const Row& r : rows) {
        EXPECT_EQ(shown(r.command), r.simplified_shown) << "simplified " << r.command;
        EXPECT_EQ(breaks(r.command), r.simplified_break) << "simplified " << r.command;
    }
    ASSERT_TRUE(pane.menu_command(ROVE_COMMAND_RESET_EXTENDED));
    for (const Row& r : rows) {
        EXPECT_EQ(shown(r.command), r.extended_shown) << "extended " << r.command;
        EXPECT_EQ(breaks(r.command), r.extended_break) << "extended " << r.command;
    }
    // The two resets are offered in the editor toolbar's menu.
    kx::Menu menu;
    (void)pane.editor_toolbar.context_menu_build(menu, 1, kx::Point(0, 0));
    EXPECT_NE(menu.option_find(ROVE_COMMAND_RESET_SIMPLIFIED), nullptr);
    EXPECT_NE(menu.option_find(ROVE_COMMAND_RESET_EXTENDED), nullptr);
    // The source toolbar is table 1, with its hidden items.
    const kx::ToolbarControl& source = pane.source_toolbar.toolbar;
    ASSERT_NE(source.item_find(11269), nullptr);
    EXPECT_TRUE(source.item_find(11269)->flags & kx::TOOL_HIDDEN);
    EXPECT_EQ(source.item_find(11269)->label, "Insert Line-Breaks");
    EXPECT_EQ(source.item_find(11269)->name, "Insert Line-Breaks");
    EXPECT_EQ(source.item_find(11221)->label, "Cut");
    EXPECT_EQ(source.item_find(11516)->shortcut, "Ctrl+Shift+V");
    EXPECT_FALSE(source.item_find(11222)->flags & kx::TOOL_HIDDEN);
}

// The editor toolbar's two boxes show their whole texts ("Font Face",
// "Size") beside their drop buttons; a longer text shown later (the font
// face at the caret) is cut, and the toolbar stays as it was.
TEST_F(RoveVavaorPaneTest, TheFontBoxesShowTheirWholeTexts)
{
    RoveVavaorPane pane;
    open(pane);
    ASSERT_TRUE(pane.view_open(ROVE_FOLDER_EDIT));
    ASSERT_NE(pane.font_size, nullptr);
    ASSERT_NE(pane.font_face, nullptr);
    for (kx::ComboboxControl* box : {pane.font_face, pane.font_size}) {
        box->layout();
        kx::String text;
        box->text_get(text);
        const int room = box->text_rect.right - box->text_rect.left + 1;
        EXPECT_GE(room, box->layout_text.text_width_max()) << narrow(text);
    }
    // The face list filled (as its first opening fills it), then a long
    // face chosen.
    const char* face_name = "DejaVu Sans Mono Bold Oblique Condensed";
    ASSERT_NE(pane.font_face->entry_add(face_name, 0, nullptr, 0), nullptr);
    kx::ToolbarControl& tb = pane.editor_toolbar.toolbar;
    tb.buttons_layout();
    const kx::Rect face = pane.font_face->outer_rect(), size = pane.font_size->outer_rect();
    ASSERT_TRUE(pane.font_face->text_select(face_name));
    kx::String shown;
    pane.font_face->text_get(shown);
    ASSERT_EQ(narrow(shown), face_name);
    tb.buttons_layout();
    EXPECT_EQ(pane.font_face->outer_rect().right - pane.font_face->outer_rect().left, face.right - face.left);
    EXPECT_EQ(pane.font_size->outer_rect().left, size.left);
}

TEST_F(RoveVavaorPaneTest, UndoAndRedoFollowTheSourcesUndoPosition)
{
    struct Row {
        int32_t index;
        int32_t count;
        bool undo;
        bool redo;
    };
    const Row rows[] = {{-1, 0, false, false}, {0, 1, true, false}, {1, 2, true, false},
                        {-1, 3, false, true},  {0, 3, true, true},  {-2, 3, false, true}, {-3, 3, false, false}};
    for (const Row& r : rows) {
        EXPECT_EQ(rove_undo_enabled(r.index, r.count), r.undo) << r.index << "/" << r.count;
        EXPECT_EQ(rove_redo_enabled(r.index, r.count), r.redo) << r.index << "/" << r.count;
    }
    RoveVavaorPane pane;
    open(pane);
    kx::ToolbarControl& tb = pane.source_toolbar.toolbar;
    auto enabled = [&](int32_t command) { return !(tb.item_find(command)->flags & kx::TOOL_DISABLED); };
    pane.html_set("<p>a</p>");
    EXPECT_FALSE(enabled(ROVE_COMMAND_UNDO));
    EXPECT_FALSE(enabled(ROVE_COMMAND_REDO));
    ASSERT_TRUE(pane.source->text_set_undoable("<p>b</p>"));
    pane.source_toolbar_refresh();
    EXPECT_TRUE(enabled(ROVE_COMMAND_UNDO));
    EXPECT_FALSE(enabled(ROVE_COMMAND_REDO));
    ASSERT_TRUE(pane.source->undo());
    pane.source_toolbar_refresh();
    EXPECT_FALSE(enabled(ROVE_COMMAND_UNDO));
    EXPECT_TRUE(enabled(ROVE_COMMAND_REDO));
    pane.source->enabled_set(false);
    pane.source_toolbar_refresh();
    EXPECT_FALSE(enabled(11221));
}

TEST_F(RoveVavaorPaneTest, SettingsKeepBothToolbarsTheSourceToolbarsShowAndTheViews)
{
    MemoryStore store;
    {
        RoveVavaorPane pane;
        pane.settings_key_set("HTMLBody");
        open(pane);
        pane.menu_command(ROVE_COMMAND_RESET_SIMPLIFIED);
        pane.source_toolbar_show_set(false);
        store.saving = 1;
        ASSERT_TRUE(pane.value_exchange(store));
    }
    std::string keys;
    for (const auto& kv : store.values)
        keys += kv.first + " ";
    for (const char* key : {"HTMLBodyToolbar", "HTMLBodyToolbar2", "HTMLBodyToolbar2Show"})
        EXPECT_NE(keys.find(key), std::string::npos) << key << " in " << keys;
    EXPECT_NE(keys.find("HTMLBodyEditor"), std::string::npos) << keys;
    EXPECT_NE(keys.find("HTMLBodyPreview"), std::string::npos) << keys;
    // A stored order that does not follow the form stops where it breaks:
    // the toolbar's checked parser reads it.
    for (auto& kv : store.values)
        if (kv.first.find("HTMLBodyToolbar2") != std::string::npos && kv.first.find("Custm") != std::string::npos)
            kv.second = kx::Var(kx::String::from_cstr("0,1;garbage;;99999999999999999999,7"));

    RoveVavaorPane back;
    back.settings_key_set("HTMLBody");
    open(back);
    store.saving = 0;
    ASSERT_TRUE(back.value_exchange(store));
    EXPECT_FALSE(back.source_toolbar_shown());
    EXPECT_TRUE(back.source_toolbar.flag_test(kx::CONTROL_HIDDEN));
    const kx::ToolItem* copy = back.editor_toolbar.toolbar.item_find(11219);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->flags & kx::TOOL_HIDDEN) << "the simplified editor toolbar came back";
    EXPECT_FALSE(back.editor_toolbar.toolbar.item_find(11366)->flags & kx::TOOL_HIDDEN);
}

TEST_F(RoveVavaorPaneTest, TheFontSizeBoxFollowsTheEditorAndSetsItsSelection)
{
    RoveVavaorPane pane;
    open(pane);
    pane.html_set("<html><body><p><span style=\"font-size: 14pt\">big words</span> plain</p></body></html>");
    ASSERT_TRUE(pane.view_open(ROVE_FOLDER_EDIT));
    ASSERT_NE(pane.font_size, nullptr);
    BrowserHost& h = pane.editor_get().host();
    const int32_t span = [&] {
        std::vector<int32_t> spans;
        h.tags_get("span", spans);
        return spans.empty() ? -1 : spans[0];
    }();
    ASSERT_GE(span, 0);
    ASSERT_EQ(h.caret_to_element(span, 1), BH_S_OK);
    pane.combo_list_shown(pane.font_size, true);
    kx::String shown;
    pane.font_size->text_get(shown);
    EXPECT_EQ(narrow(shown), "14");
    // A choice sets the size on the selection's element.
    ASSERT_TRUE(pane.font_size->text_select("18"));
    pane.combo_changed(pane.font_size, 1);
    std::string html;
    h.html_get(html);
    EXPECT_NE(html.find("font-size: 18pt"), std::string::npos) << html;
}

TEST(RoveVavaorText, TheEditorsReferencesBecomeCharactersAgain)
{
    const std::pair<std::string, std::string> rows[] = {
        // Windows-1252 bytes read as such.
        {"<p>caf\xe9 \x80</p>", "<p>caf\xc3\xa9 \xe2\x82\xac</p>"},
        // The editor's decimal references of characters above 0x7F; others stay.
        {"<p>&#26085;&#x65E5;&#65;&amp;#26085;</p>", "<p>\xe6\x97\xa5&#x65E5;&#65;&amp;#26085;</p>"},
        {"<p>&#128512;&#1575;</p>", "<p>\xf0\x9f\x98\x80\xd8\xa7</p>"},
        // A lone surrogate, a reference without ';', one out of range.
        {"<p>&#55357;&#26085 &#9999999;</p>", "<p>&#55357;&#26085 &#9999999;</p>"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(rove_editor_html_utf8(r.first), r.second) << r.first;
}

TEST_F(RoveVavaorPaneTest, ALinkVerifyLinksReportsIsFoundInAUtf16Source)
{
    // The links are read from the source as UTF-8; a link holding Japanese
    // characters is then found again in the UTF-16 source and selected.
    RoveVavaorPane pane;
    open(pane);
    const std::u16string url = u"http://例え.jp/日本?q=語";
    pane.html_set_w(u"<html><body><p>前 <a href=\"" + url + u"\">日本語のリンク</a></p>"
                    u"</body></html>");
    ASSERT_TRUE(pane.source->wide());
    kx::Vector<kx::String> links;
    kx::html_links_collect(of(kx::pf_utf8_string(pane.source->units_get())), links);
    ASSERT_EQ(links.count, 1);
    EXPECT_EQ(narrow(*links.at(0)), kx::pf_utf8_string(url));
    pane.show_link_in_source(*links.at(0));
    int32_t a = 0, c = 0;
    ASSERT_TRUE(pane.source->selection_get(a, c)) << "the link is selected in Raw";
    const std::u16string raw = pane.source->units_get();
    const size_t at = raw.find(url);
    ASSERT_NE(at, std::u16string::npos);
    EXPECT_EQ(std::min(a, c), int32_t(at));
    EXPECT_EQ(std::max(a, c), int32_t(at + url.size()));
}

TEST_F(RoveVavaorPaneTest, AUtf16DocumentShowsAsItselfInEveryViewAndComesBackWhole)
{
    RoveVavaorPane pane;
    open(pane);
    const std::u16string doc =
        u"<html><head></head><body><p>\u65e5\u672c\u8a9e \u0627\u0644\u0639\u0631\u0628\u064a\u0629 \U0001F600</p>"
        u"</body></html>";
    const std::string doc8 = kx::pf_utf8_string(doc);
    pane.html_set_w(doc);
    // Raw shows the characters themselves.
    EXPECT_TRUE(pane.source->wide());
    EXPECT_EQ(pane.source->units_get(), doc);
    std::u16string back;
    pane.html_get_w(back);
    EXPECT_EQ(back, doc);
    // The 8-bit form loses nothing either: references.
    kx::String narrow_form;
    pane.html_get(narrow_form);
    EXPECT_NE(narrow(narrow_form).find("&#26085;&#26412;&#35486;"), std::string::npos) << narrow(narrow_form);
    EXPECT_NE(narrow(narrow_form).find("&#128512;"), std::string::npos);

    ASSERT_TRUE(pane.view_open(ROVE_FOLDER_PREVIEW));
    EXPECT_NE(pane.preview.host().view().engine_html().find(kx::pf_utf8_string(u"\u65e5\u672c\u8a9e")), std::string::npos)
        << pane.preview.host().view().engine_html();
    ASSERT_TRUE(pane.view_open(ROVE_FOLDER_EDIT));
    std::string edited;
    pane.editor_get().html_get(edited);
    EXPECT_NE(rove_editor_html_utf8(edited).find(doc8.substr(doc8.find("<p>") + 3, 20)), std::string::npos);
    // An edit in Edit comes back to Raw as characters, not references.
    pane.editor_get().host().select_all();
    ASSERT_EQ(pane.editor_get().host().bold(), BH_S_OK);
    ASSERT_TRUE(pane.view_open(ROVE_FOLDER_RAW));
    const std::u16string raw = pane.source->units_get();
    EXPECT_NE(raw.find(u"<b>"), std::u16string::npos) << kx::pf_utf8_string(raw);
    EXPECT_NE(raw.find(u"\u65e5\u672c\u8a9e \u0627\u0644\u0639\u0631\u0628\u064a\u0629 \U0001F600"), std::u16string::npos)
        << kx::pf_utf8_string(raw);
    EXPECT_EQ(raw.find(u"&#"), std::u16string::npos) << kx::pf_utf8_string(raw);
    // One undo step takes the edit back.
    ASSERT_TRUE(pane.source->undo());
    EXPECT_EQ(pane.source->units_get(), doc);
}

TEST_F(RoveVavaorPaneTest, ThePictureListAnswersTheDocumentsCidReferencesInPreviewAndEdit)
{
    // A 2x2 picture whose top left pixel is red.
    static const unsigned char png[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
        0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xfd, 0xd4, 0x9a, 0x73, 0x00, 0x00, 0x00, 0x12, 0x49,
        0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xc0, 0x00, 0xc2, 0x0c, 0xff, 0x81, 0x00, 0x00, 0x1f, 0xee,
        0x05, 0xfb, 0x0b, 0xd9, 0x68, 0x8b, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    kx::FileCache cache;
    auto ref = std::make_shared<kx::FileCacheRef>();
    kx::String bytes;
    bytes.set(reinterpret_cast<const char*>(png), int(sizeof png));
    cache.put_content("logo.png", bytes, *ref);

    RoveVavaorPane pane;
    open(pane);
    pane.image_cache = &cache;
    const std::string doc = "<html><head></head><body style=\"margin:0\"><img src=\"cid:LOGO.png\" width=200 "
                            "height=200><img src=\"cid:part7@0A1B\" width=200 height=200><p>x</p></body></html>";
    pane.html_set(doc.c_str());
    ASSERT_TRUE(pane.view_open(ROVE_FOLDER_PREVIEW));
    std::string got;
    EXPECT_FALSE(pane.image_bytes("logo.png", got));

    pane.image_add(kx::String::from_cstr("logo.png"), kx::String(), ref);
    pane.image_add(kx::String::from_cstr("second.png"), kx::String::from_cstr("part7"), ref);
    EXPECT_TRUE(pane.image_bytes("Logo.PNG", got));
    EXPECT_EQ(got.size(), sizeof png);
    EXPECT_TRUE(pane.image_bytes("part7", got)) << "by content id";
    pane.html_set(doc.c_str());

    // Painted: the picture's top left quarter is red, its other corner white.
    kx::PfBitmapInfoHeader header;
    header.width = 400;
    header.height = -220;
    header.bit_count = 32;
    void* bits = nullptr;
    const kx::HBITMAP bitmap = kx::pf_create_dib_section(0, &header, 0, &bits);
    const kx::HDC hdc = kx::pf_create_compatible_dc(0);
    kx::pf_select_object(hdc, bitmap);
    auto pixels = static_cast<uint32_t*>(bits);
    const auto paint = [&](RoveVavaControl& view) {
        std::fill(pixels, pixels + 400 * 220, 0x00123456u);
        view.draw_to(hdc, 0, 0, 400, 220);
    };
    paint(pane.preview);
    EXPECT_EQ(pixels[40 * 400 + 40] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(pixels[40 * 400 + 240] & 0xFFFFFF, 0xFF0000u) << "the one named by its content id";
    EXPECT_EQ(pixels[160 * 400 + 160] & 0xFFFFFF, 0xFFFFFFu);

    // Edit shows them too, and an edit keeps the references as they were.
    ASSERT_TRUE(pane.view_open(ROVE_FOLDER_EDIT));
    paint(pane.editor_get());
    EXPECT_EQ(pixels[40 * 400 + 40] & 0xFFFFFF, 0xFF0000u);
    pane.editor_get().host().select_all();
    ASSERT_EQ(pane.editor_get().host().italic(), BH_S_OK);
    ASSERT_TRUE(pane.view_open(ROVE_FOLDER_RAW));
    const std::string back = source_text(pane);
    EXPECT_NE(back, doc);
    EXPECT_NE(back.find("src=\"cid:LOGO.png\""), std::string::npos) << back;
    EXPECT_NE(back.find("src=\"cid:part7@0A1B\""), std::string::npos) << back;

    // An emptied list shows none.
    pane.images_clear();
    ASSERT_TRUE(pane.view_open(ROVE_FOLDER_PREVIEW));
    paint(pane.preview);
    EXPECT_NE(pixels[40 * 400 + 40] & 0xFFFFFF, 0xFF0000u);
    kx::pf_delete_dc(hdc);
    kx::pf_delete_object(bitmap);
}

TEST_F(RoveVavaorPaneTest, ATextSetWhileHiddenOpensItsViewAgainOnceThePaneShows)
{
    RoveVavaorPane pane;
    open(pane);
    pane.html_set("<html><body><p>first</p></body></html>");
    ASSERT_TRUE(pane.view_open(ROVE_FOLDER_PREVIEW));
    // Hidden (its drawer folder closed, or not yet shown): the text goes to
    // Raw and Preview is remembered.
    (void)pane.hidden_set(true);
    pane.html_set_w(u"<html><body><p>second \u65e5\u672c</p></body></html>");
    EXPECT_EQ(pane.view_get(), ROVE_FOLDER_RAW);
    EXPECT_EQ(pane.reopen_folder, ROVE_FOLDER_PREVIEW);
    (void)pane.hidden_set(false);
    EXPECT_EQ(pane.view_get(), ROVE_FOLDER_PREVIEW);
    EXPECT_EQ(pane.reopen_folder, -1);
    EXPECT_NE(pane.preview.host().view().engine_html().find("second " + kx::pf_utf8_string(u"\u65e5\u672c")),
              std::string::npos);
    // The same when the pane is first shown.
    (void)pane.shown_set(false);
    pane.html_set("<html><body><p>third</p></body></html>");
    EXPECT_EQ(pane.view_get(), ROVE_FOLDER_RAW);
    (void)pane.shown_set(true);
    EXPECT_EQ(pane.view_get(), ROVE_FOLDER_PREVIEW);
    EXPECT_NE(pane.preview.host().view().engine_html().find("third"), std::string::npos);
}

} // namespace
