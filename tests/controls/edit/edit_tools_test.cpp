// The editbox's tool windows as the editbox drives them, with fake windows
// in the dialog slots: the calculator's start value and result (six
// decimals, 2.5, 3, minus zero as 0; the whole text of a single-line
// field, the selection of a multi-line one), the calendar's date (today
// when the text holds none), the character maps' start character (none in
// a password field, the low 8 bits for the 8-bit map) and insertion; the
// text spoken; and the text opened as a web address through a fake desktop
// opener. While a tool's window is missing its entry is disabled and its
// key passes on.

#include "tests/controls/edit/edit_world.h"
#include "tests/support/fake_opener.h"

#include "core/time/kx_date.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_menu.h"
#include "window/kx_window_input.h"
#include "window/kx_window_menu.h"

#include <cmath>
#include <map>

namespace kx::edit_test {
namespace {

// What the fakes were asked, and what they answer.
struct Fakes {
    int calls = 0;
    CalculatorRequest calculator;
    bool calculator_accepts = true;
    double calculator_result = 0.0;
    CalendarRequest calendar;
    const char16_t* calendar_text = nullptr; // null: cancelled
    CharMapRequest map;
    // The map's user confirms these characters (UTF-16 map) or bytes (8-bit).
    std::u16string map_confirms;
    std::string map_confirms_narrow;
    bool map_inserted = false;
    WindowBase* speech_owner = nullptr;
    String spoken;
    bool spoken_wide = false;
};

Fakes g;

bool calculator_fake(const CalculatorRequest& r, double& result)
{
    ++g.calls;
    g.calculator = r;
    result = g.calculator_result;
    return g.calculator_accepts;
}

bool calendar_fake(const CalendarRequest& r, String& text)
{
    ++g.calls;
    g.calendar = r;
    if (!g.calendar_text)
        return false;
    text.set_w(g.calendar_text, int(std::char_traits<char16_t>::length(g.calendar_text)));
    return true;
}

void map_fake(const CharMapRequest& r)
{
    ++g.calls;
    g.map = r;
    if (r.unicode && r.insert && !g.map_confirms.empty())
        g.map_inserted = r.insert(r.target, g.map_confirms.data(), int32_t(g.map_confirms.size()));
    if (!r.unicode && r.insert_narrow && !g.map_confirms_narrow.empty())
        g.map_inserted =
            r.insert_narrow(r.target, g.map_confirms_narrow.data(), int32_t(g.map_confirms_narrow.size()));
}

void speak_fake(WindowBase* owner, const String& text, bool wide)
{
    ++g.calls;
    g.speech_owner = owner;
    g.spoken = text;
    g.spoken_wide = wide;
}

// Text of code points below 0x100 as bytes.
std::string narrow(const char16_t* text)
{
    std::string bytes;
    for (const char16_t* p = text; *p; ++p)
        bytes.push_back(char(*p));
    return bytes;
}

// The search window: its initial text written down, cancelled.
std::u16string g_search_initial = u"<none>";

bool search_fake(const SearchWindowRequest& r)
{
    g_search_initial = r.initial_text;
    return false;
}

std::u16string spoken_units() { return edit_units_of(g.spoken, g.spoken_wide); }

// The menu as shown: each entry's text with its disabled state.
std::map<std::string, bool> g_enabled;

void record_tree(Menu& menu)
{
    for (int i = 0; i < menu.count(); ++i) {
        MenuOption* o = menu.at(i);
        if (o->submenu) {
            record_tree(*o->submenu);
        } else if (!o->is_separator()) {
            const String t = o->text_get();
            g_enabled[std::string(t.data, size_t(t.length))] = !(o->flags & MENU_DISABLED);
        }
    }
}

MenuOption* record_popup(WindowBase*, const Point*, const Rect*, Menu* menu, uint32_t, Control*)
{
    g_enabled.clear();
    record_tree(*menu);
    return nullptr;
}

class EditTools : public EditTest {
public:
    void SetUp() override
    {
        EditTest::SetUp();
        g = Fakes();
        previous = dialog_slots();
        install(true);
    }
    void TearDown() override
    {
        dialog_slots_set(previous);
        popup_menu_open_set(nullptr);
        EditTest::TearDown();
    }
    void install(bool on)
    {
        DialogSlots slots = previous;
        slots.calculator = on ? calculator_fake : nullptr;
        slots.calendar = on ? calendar_fake : nullptr;
        slots.character_map = on ? map_fake : nullptr;
        slots.text_speak = on ? speak_fake : nullptr;
        dialog_slots_set(slots);
    }
    DialogSlots previous;
};

TEST_F(EditTools, CalculatorResultWrittenAndPlaced)
{
    struct Row {
        const char* note;
        bool multi;
        const char* text;
        int32_t anchor, caret; // anchor -1: nothing selected
        double start;          // the value the calculator starts from
        double result;
        const char16_t* after;
    };
    const Row rows[] = {
        {"two and a half", false, "7", -1, 1, 7, 2.5, u"2.5"},
        {"three, no point", false, "7", -1, 1, 7, 3.0, u"3"},
        {"minus zero as 0", false, "7", -1, 1, 7, -0.0, u"0"},
        {"a tiny negative rounds to 0, not -0", false, "7", -1, 1, 7, -1e-9, u"0"},
        {"six decimals at most", false, "7", -1, 1, 7, 1.0 / 3.0, u"0.333333"},
        {"a single-line field is replaced whole", false, "price 12.5 each", 6, 10, 12.5, 25, u"25"},
        {"a multi-line field replaces the selection", true, "price 12.5 each", 6, 10, 12.5, 25,
         u"price 25 each"},
        {"a multi-line field inserts at the caret", true, "ab", -1, 1, 0, 1.25, u"a1.25b"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        Editbox& e = make(r.multi);
        ASSERT_TRUE(e.text_set(r.text));
        if (r.anchor >= 0)
            e.selection_set(r.anchor, r.caret);
        else
            e.caret_move(r.caret, true);
        g.calculator_result = r.result;
        EXPECT_TRUE(e.calculator_open());
        EXPECT_EQ(g.calculator.value, r.start);
        EXPECT_TRUE(g.calculator.can_return);
        EXPECT_EQ(g.calculator.owner, &w);
        Rect tip;
        e.tip_rect_with_shadow_get(tip);
        EXPECT_EQ(g.calculator.rect.left, tip.left);
        EXPECT_EQ(g.calculator.rect.bottom, tip.bottom);
        EXPECT_EQ(units(e), r.after);
        EXPECT_FALSE(e.has_selection());
        EXPECT_TRUE(e.focus_in_chain());
        // One undo brings the text back.
        EXPECT_TRUE(e.undo());
        EXPECT_EQ(units(e), widen(r.text));
    }

    // A UTF-16 single-line field keeps its storage.
    Editbox& u = make(false, true);
    ASSERT_TRUE(u.text_set_w(u"\u20AC 4"));
    g.calculator_result = 4.5;
    EXPECT_TRUE(u.calculator_open());
    EXPECT_TRUE(u.wide());
    EXPECT_EQ(units(u), u"4.5");
}

TEST_F(EditTools, CalculatorRefusalsAndCancel)
{
    Editbox& e = make();
    ASSERT_TRUE(e.text_set("5"));

    // Cancelled: nothing changes, and the tool still reports true.
    g.calculator_accepts = false;
    g.calculator_result = 9;
    EXPECT_TRUE(e.calculator_open());
    EXPECT_EQ(units(e), u"5");

    // Read-only: the calculator may not hand a result back, and one handed
    // back anyway is not taken.
    g.calculator_accepts = true;
    e.options |= EDIT_READ_ONLY;
    EXPECT_TRUE(e.calculator_open());
    EXPECT_FALSE(g.calculator.can_return);
    EXPECT_EQ(units(e), u"5");
    e.options &= ~EDIT_READ_ONLY;

    // No calculator for this field, a hidden or a disabled field: false,
    // no window.
    const int calls = g.calls;
    e.options2 |= EDIT2_NO_CALCULATOR;
    EXPECT_FALSE(e.calculator_open());
    EXPECT_FALSE(e.key_down('L', KEY_MOD_CTRL));
    e.options2 &= ~EDIT2_NO_CALCULATOR;
    e.shown_set(false);
    EXPECT_FALSE(e.calculator_open());
    e.shown_set(true);
    e.enabled_set(false);
    EXPECT_FALSE(e.calculator_open());
    EXPECT_EQ(g.calls, calls);

    // Ctrl+L runs it.
    e.enabled_set(true);
    g.calculator_result = 6;
    EXPECT_TRUE(e.key_down('L', KEY_MOD_CTRL));
    EXPECT_EQ(units(e), u"6");
}

TEST_F(EditTools, CalendarStartsOnTheTextsDateOrToday)
{
    struct Row {
        const char* note;
        bool wide;
        const char16_t* text;
        int32_t anchor, caret;
        int year, month, day; // 0: today
    };
    const Row rows[] = {
        {"the whole text", false, u"10/19/2019", -1, 0, 2019, 10, 19},
        {"the selection", false, u"due 2021-03-04 noon", 4, 14, 2021, 3, 4},
        {"no date: today", false, u"no date here", -1, 0, 0, 0, 0},
        {"an empty field: today", false, u"", -1, 0, 0, 0, 0},
        {"UTF-16 text read in 8-bit form", true, u"\u20AC 19 Oct 2019", 2, 13, 2019, 10, 19},
    };
    const Date today = Date::today();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        Editbox& e = make(false, r.wide);
        ASSERT_TRUE(r.wide ? e.text_set_w(r.text) : e.text_set(narrow(r.text).c_str()));
        if (r.anchor >= 0)
            e.selection_set(r.anchor, r.caret);
        g.calendar_text = nullptr;
        EXPECT_TRUE(e.calendar_insert_date());
        const Date& d = g.calendar.date;
        EXPECT_EQ(d.year, r.year ? r.year : today.year);
        EXPECT_EQ(d.month, r.year ? r.month : today.month);
        EXPECT_EQ(d.day, r.year ? r.day : today.day);
        EXPECT_FALSE(g.calendar.read_only);
        EXPECT_EQ(g.calendar.owner, &w);
    }
}

TEST_F(EditTools, CalendarInsertsTheChosenDate)
{
    Editbox& e = make(true);
    ASSERT_TRUE(e.text_set("from 1/2/2020 on"));
    e.selection_set(5, 13);
    g.calendar_text = u"12/24/2026";
    EXPECT_TRUE(e.calendar_insert_date());
    EXPECT_EQ(units(e), u"from 12/24/2026 on");
    EXPECT_FALSE(e.has_selection());
    EXPECT_TRUE(e.undo());
    EXPECT_EQ(units(e), u"from 1/2/2020 on");

    // Ctrl+D, and the "Calendar" feature button, run it too.
    e.selection_clear();
    e.caret_move(0, true);
    g.calendar_text = u"x";
    EXPECT_TRUE(e.key_down('D', KEY_MOD_CTRL));
    EXPECT_EQ(units(e), u"xfrom 1/2/2020 on");
    EXPECT_TRUE(e.feature_command(Editbox::EDIT_COMMAND_CALENDAR));
    EXPECT_EQ(units(e), u"xxfrom 1/2/2020 on");

    // Cancelled: nothing; read-only: the calendar is told, and a date it
    // hands back anyway is not taken.
    g.calendar_text = nullptr;
    EXPECT_TRUE(e.calendar_insert_date());
    EXPECT_EQ(units(e), u"xxfrom 1/2/2020 on");
    e.options |= EDIT_READ_ONLY;
    g.calendar_text = u"y";
    EXPECT_TRUE(e.calendar_insert_date());
    EXPECT_TRUE(g.calendar.read_only);
    EXPECT_EQ(units(e), u"xxfrom 1/2/2020 on");
    e.shown_set(false);
    EXPECT_FALSE(e.calendar_insert_date());
}

TEST_F(EditTools, CharacterMapStartAndInsertion)
{
    struct Row {
        const char* note;
        bool wide;
        const char16_t* text;
        int32_t anchor, caret;
        bool password;
        bool unicode;
        int32_t start;
    };
    const Row rows[] = {
        {"the selected character", false, u"abc", 1, 2, false, false, 'b'},
        {"the character after the caret", false, u"abc", -1, 2, false, false, 'c'},
        {"at the end: none", false, u"abc", -1, 3, false, false, 0},
        {"the 8-bit map gets the low 8 bits", false, u"caf\u00E9", -1, 3, false, false, 0xE9},
        {"a password field starts with none", false, u"secret", 0, 1, true, false, 0},
        {"the Unicode map for UTF-16 text", true, u"a\u20ACb", -1, 1, false, true, 0x20AC},
        {"a surrogate pair is one character", true, u"a\U0001F600", -1, 1, false, true, 0x1F600},
        {"a selected surrogate pair", true, u"\U0001F600b", 0, 2, false, true, 0x1F600},
        {"a UTF-16 password field starts with none", true, u"s\u20AC", -1, 1, true, true, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        Editbox& e = make(false, r.wide);
        ASSERT_TRUE(r.wide ? e.text_set_w(r.text) : e.text_set(narrow(r.text).c_str()));
        if (r.password)
            e.password_set();
        if (r.anchor >= 0)
            e.selection_set(r.anchor, r.caret);
        else
            e.caret_move(r.caret, true);
        EXPECT_TRUE(e.character_map_open());
        EXPECT_EQ(g.map.unicode, r.unicode);
        EXPECT_EQ(g.map.start, r.start);
        EXPECT_EQ(g.map.owner, &w);
        if (!r.unicode) {
            EXPECT_EQ(g.map.flags, 32u);
            EXPECT_EQ(g.map.charset, e.charset_get());
            EXPECT_EQ(g.map.face.length, 0);
        }
    }
}

TEST_F(EditTools, CharacterMapsInsertInPlaceOfTheSelection)
{
    // The Unicode map: the confirmed characters in place of the selection.
    Editbox& u = make(true, true);
    ASSERT_TRUE(u.text_set_w(u"one two"));
    u.font_face_set("DejaVu Sans");
    u.font_update();
    u.selection_set(4, 7);
    g.map_confirms = u"\u00BD\U0001F600";
    EXPECT_TRUE(u.key_down('M', KEY_MOD_CTRL));
    EXPECT_TRUE(g.map_inserted);
    EXPECT_EQ(units(u), u"one \u00BD\U0001F600");
    EXPECT_FALSE(u.has_selection());
    EXPECT_EQ(std::string(g.map.face.data ? g.map.face.data : "", size_t(g.map.face.length)),
              std::string(u.font_get().face.data ? u.font_get().face.data : "", size_t(u.font_get().face.length)));
    // Read-only: the Unicode map opens with its target, but the insertion
    // refuses.
    u.options |= EDIT_READ_ONLY;
    g.map_inserted = true;
    EXPECT_TRUE(u.character_map_open());
    EXPECT_NE(g.map.insert, nullptr);
    EXPECT_FALSE(g.map_inserted);
    EXPECT_EQ(units(u), u"one \u00BD\U0001F600");

    // The 8-bit map: bytes of the character set; none for a read-only field.
    Editbox& n = make();
    ASSERT_TRUE(n.text_set("ab"));
    n.caret_move(1, true);
    g.map_confirms_narrow = "\xE9";
    EXPECT_TRUE(n.character_map_open());
    EXPECT_EQ(units(n), u"a\u00E9b");
    n.options |= EDIT_READ_ONLY;
    EXPECT_TRUE(n.character_map_open());
    EXPECT_EQ(g.map.insert_narrow, nullptr);
    EXPECT_EQ(units(n), u"a\u00E9b");

    // No map for this field (Ctrl+M passes on), hidden: false.
    const int calls = g.calls;
    n.options |= EDIT_NO_CHARACTER_MAP;
    EXPECT_FALSE(n.key_down('M', KEY_MOD_CTRL));
    n.shown_set(false);
    EXPECT_FALSE(n.character_map_open());
    EXPECT_EQ(g.calls, calls);
}

TEST_F(EditTools, SpeechReadsFromTheCaretOrTheSelection)
{
    struct Row {
        const char* note;
        bool wide;
        int32_t anchor, caret;
        std::u16string spoken;
    };
    const Row rows[] = {
        {"caret at the end: the whole text", false, -1, 11, u"hello world"},
        {"caret in the middle: from the caret on", false, -1, 6, u"world"},
        {"caret at the start: the whole text", false, -1, 0, u"hello world"},
        {"a selection", false, 0, 5, u"hello"},
        {"UTF-16 from the caret on", true, -1, 6, u"world"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        Editbox& e = make(false, r.wide);
        ASSERT_TRUE(r.wide ? e.text_set_w(u"hello world") : e.text_set("hello world"));
        if (r.anchor >= 0)
            e.selection_set(r.anchor, r.caret);
        else
            e.caret_move(r.caret, true);
        g.spoken = String();
        EXPECT_TRUE(e.key_down('S', KEY_MOD_ALT | KEY_MOD_SHIFT));
        EXPECT_EQ(spoken_units(), r.spoken);
        EXPECT_EQ(g.spoken_wide, r.wide);
        EXPECT_EQ(g.speech_owner, &w);
    }

    // Never a password, nor with speech refused or an empty text.
    const int calls = g.calls;
    Editbox& p = make();
    ASSERT_TRUE(p.text_set("secret"));
    p.password_set();
    EXPECT_FALSE(p.speak_text());
    EXPECT_FALSE(p.key_down('S', KEY_MOD_ALT | KEY_MOD_SHIFT));
    EXPECT_TRUE(p.menu_command(11407));
    Editbox& q = make();
    ASSERT_TRUE(q.text_set("quiet"));
    q.options2 |= EDIT2_NO_SPEAK;
    EXPECT_FALSE(q.speak_text());
    Editbox& empty = make();
    EXPECT_FALSE(empty.speak_text());
    EXPECT_EQ(g.calls, calls);
}

TEST_F(EditTools, WebsiteOpensWithItsSchemeOrHttp)
{
    test_world::FakeOpener opener("korvex-edit-website");
    ASSERT_FALSE(opener.folder.empty());
    struct Row {
        const char* note;
        const char16_t* text;
        const char* opened; // null: refused
    };
    const Row rows[] = {
        {"a bare host name gets http://", u"example.com", "http://example.com"},
        {"an upper-case HTTPS scheme is kept", u"HTTPS://Example.com/Path", "HTTPS://Example.com/Path"},
        {"mailto: is kept", u"mailto:bob@example.com", "mailto:bob@example.com"},
        {"ftp:// is kept", u"ftp://files.example/f", "ftp://files.example/f"},
        {"a host with a path", u"example.com/a?b=1", "http://example.com/a?b=1"},
        {"another scheme is made a host name, never run", u"javascript:alert(1)", "http://javascript:alert(1)"},
        {"non-ASCII goes out as UTF-8", u"b\u00FCcher.example", "http://b\xC3\xBC" "cher.example"},
        {"a program named by a file link is refused", u"file:///bin/sh", nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        Editbox& e = make(false, true);
        e.open_website_button_add();
        ASSERT_TRUE(e.text_set_w(r.text));
        // The "Open" feature button's command.
        EXPECT_TRUE(e.feature_command(Editbox::EDIT_COMMAND_OPEN_WEBSITE));
        if (r.opened) {
            EXPECT_EQ(opener.recorded(), std::vector<std::string>{r.opened});
        } else {
            EXPECT_FALSE(opener.ran());
        }
    }

    // A password never goes out, nor an empty field.
    Editbox& p = make();
    ASSERT_TRUE(p.text_set("example.com"));
    p.password_set();
    EXPECT_FALSE(p.website_open());
    Editbox& empty = make();
    EXPECT_FALSE(empty.website_open());
    EXPECT_FALSE(opener.ran());
}

TEST_F(EditTools, EntriesDisabledAndKeysPassedOnWithoutTheirWindows)
{
    popup_menu_open_set(record_popup);
    Editbox& e = make(true);
    ASSERT_TRUE(e.text_set("12 and more"));
    e.options2 |= EDIT2_CALENDAR_OFFERED;
    const char* const tools[] = {"Calcu&lator\tCtrl+L", "Calen&dar\tCtrl+D", "Character map\tCtrl+M",
                                 "Speak\tAlt+Shift+S"};

    e.context_menu_show(20, 20, int32_t(0x80000000), int32_t(0x80000000), 0);
    for (const char* t : tools) {
        SCOPED_TRACE(t);
        ASSERT_EQ(g_enabled.count(t), 1u);
        EXPECT_TRUE(g_enabled[t]);
    }

    install(false);
    e.context_menu_show(20, 20, int32_t(0x80000000), int32_t(0x80000000), 0);
    for (const char* t : tools) {
        SCOPED_TRACE(t);
        ASSERT_EQ(g_enabled.count(t), 1u);
        EXPECT_FALSE(g_enabled[t]);
    }
    EXPECT_FALSE(e.key_down('L', KEY_MOD_CTRL));
    EXPECT_FALSE(e.key_down('D', KEY_MOD_CTRL));
    EXPECT_FALSE(e.key_down('M', KEY_MOD_CTRL));
    EXPECT_FALSE(e.key_down('S', KEY_MOD_ALT | KEY_MOD_SHIFT));
    EXPECT_EQ(g.calls, 0);
    EXPECT_EQ(units(e), u"12 and more");

    // Read-only: no calculator nor calendar, the map and speech stay.
    install(true);
    e.options |= EDIT_READ_ONLY;
    e.context_menu_show(20, 20, int32_t(0x80000000), int32_t(0x80000000), 0);
    EXPECT_EQ(g_enabled.count(tools[0]), 0u);
    EXPECT_EQ(g_enabled.count(tools[1]), 0u);
    EXPECT_EQ(g_enabled.count(tools[2]), 1u);
    EXPECT_EQ(g_enabled.count(tools[3]), 1u);
}

// However a command reaches a password field, its text does not leave it:
// not as a link, not as the search window's text, not in the cursor
// report, not spoken, not opened, not copied.
TEST_F(EditTools, PasswordNeverLeavesByAnyCommand)
{
    test_world::FakeOpener opener("korvex-edit-password");
    ASSERT_FALSE(opener.folder.empty());
    DialogSlots slots = dialog_slots();
    slots.search_window = search_fake;
    dialog_slots_set(slots);
    Editbox& p = make();
    ASSERT_TRUE(p.text_set("www.example.com"));
    p.password_set();
    p.options2 &= ~(EDIT2_NO_CTRL_S | EDIT2_NO_SEARCH);
    p.selection_set(0, 7);

    EXPECT_FALSE(p.hyperlink_visit(Editbox::LINK_SILENT));
    EXPECT_TRUE(p.menu_command(11228));
    EXPECT_FALSE(p.website_open());
    EXPECT_TRUE(p.menu_command(11091));
    EXPECT_FALSE(opener.ran());

    g_search_initial = u"<none>";
    p.search_window_open(false);
    EXPECT_EQ(g_search_initial, u"");

    p.selection_clear();
    p.caret_move(0, true);
    String report;
    ASSERT_TRUE(p.cursor_report(report));
    const std::u16string r(report.data_w(), size_t(report.length / 2));
    EXPECT_EQ(r.find(u"Character after"), std::u16string::npos);
    EXPECT_NE(r.find(u"Cursor/Column"), std::u16string::npos);

    const int calls = g.calls;
    EXPECT_TRUE(p.menu_command(11407));
    EXPECT_EQ(g.calls, calls);
    clipboard_empty();
    EXPECT_TRUE(p.menu_command(11219));
    EXPECT_EQ(clipboard_text_w(), u"<none>");
}

} // namespace
} // namespace kx::edit_test
