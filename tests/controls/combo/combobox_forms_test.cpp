// The combobox's forms: the remembering combobox, the glyph list, the
// character-set and code-page lists and the TLS mode list.

#include "tests/controls/combo/combo_world.h"

#include "controls/kx_button.h"
#include "files/store/kx_globfile.h"
#include "net/kx_tls.h"
#include "system/config/kx_globals_ini.h"

#include "tests/support/test_world.h"

#include <fstream>
#include <memory>
#include <sstream>

namespace kx {
namespace {

using namespace combo_world;

// Follows texts from the field into the remembered list, out through a serializer and back into a
// second combobox, and checks the ready-made lists for glyphs, character sets, code pages and TLS
// modes. The settings key comes before value_exchange, since it starts the stored names, as in
// "FindList" and "FindSorted"; the serializer's saving flag decides the direction. Round trips
// load into a fresh control, so what it holds can only come from the store.
class HistoryTest : public ComboboxTest {
public:
    // The field set to a text, then remembered.
    static void remember(HistoryComboboxControl& h, const char* text)
    {
        // text_remember takes what the field holds, so the text has to be set first.
        h.text_set(text);
        h.text_remember();
    }
};

TEST_F(HistoryTest, AnUnsortedHistoryMovesAnEqualTextToTheFrontKeepingItsSpelling)
{
    HistoryComboboxControl h;
    // The sorting choice is kept both in the history and as a flag of its list; the test sets the
    // two together so that they agree.
    h.history_sorted = 0;
    h.list.sorted_set(false);
    remember(h, "Alpha");
    remember(h, "beta");
    remember(h, "gamma");
    EXPECT_EQ(texts(h), "gamma,beta,Alpha");
    // Equality ignores case. The entry found moves to the front as "Alpha", the new spelling is
    // dropped, and the two others move down by one.
    remember(h, "ALPHA");
    EXPECT_EQ(texts(h), "Alpha,gamma,beta");
}

TEST_F(HistoryTest, BlankTextsAreNotRemembered)
{
    for (bool sorted : {true, false}) {
        SCOPED_TRACE(sorted);
        HistoryComboboxControl h;
        h.history_sorted = sorted ? 1 : 0;
        h.list.sorted_set(sorted);
        remember(h, "   ");
        remember(h, "");
        EXPECT_EQ(h.count(), 0);
        remember(h, "zeta");
        remember(h, "eta");
        // "Zeta" equals "zeta", so no third entry appears. The sorted list stays as it was, while
        // the unsorted one changes from "eta,zeta" to "zeta,eta".
        remember(h, "Zeta");
        EXPECT_EQ(texts(h), sorted ? "eta,zeta" : "zeta,eta");
    }
}

TEST_F(HistoryTest, LimitsPushTheOldestOutAtTheNextSaveAndHideSorting)
{
    HistoryComboboxControl h;
    h.history_limits_set(260, 20);
    EXPECT_EQ(h.limit, 260);
    put_combo(h);
    for (int i = 1; i <= 21; ++i)
        remember(h, ("text " + std::to_string(i)).c_str());
    // One text over the limit of 20 is tolerated while the control is in use; remembering does not
    // trim.
    EXPECT_EQ(h.count(), 21);
    // Newest first; in alphabetical order "text 1" would stand here.
    EXPECT_EQ(h.list.entries.front().text, "text 21");
    h.settings_key_set("Search");
    MemorySerializer s;
    s.saving = 1;
    // Saving is what trims the list: of the 21 texts the oldest, "text 1", goes, and "text 2"
    // becomes the last.
    h.value_exchange(s);
    EXPECT_EQ(h.count(), 20);
    EXPECT_EQ(h.list.entries.back().text, "text 2");
    // With limits in force no sorting choice is stored, just as the menu offers none; the switch
    // for not remembering is still saved.
    EXPECT_EQ(s.values.count("SearchSorted"), 0u);
    EXPECT_EQ(s.values.count("SearchDisabled"), 1u);
    EXPECT_FALSE(menu_has(h, "Sort list"));
    EXPECT_TRUE(menu_has(h, "Don't remember"));
    h.history_limits_reset();
    EXPECT_TRUE(menu_has(h, "Sort list"));
}

TEST_F(HistoryTest, ALoadedListKeepsTheFirstOfEqualTexts)
{
    MemorySerializer s;
    // The stored form is UTF-16 text with a line feed between entries. The second "one" is dropped
    // on loading and the order of the rest is kept.
    const std::u16string stored = u"one\ntwo\none\nThree";
    s.values["FindList"].set_wide_string_n(stored.data(), int(stored.size()));
    s.values["FindSorted"] = Var(false);
    HistoryComboboxControl h;
    h.settings_key_set("Find");
    h.value_exchange(s);
    EXPECT_EQ(texts(h), "one,two,Three");
    EXPECT_FALSE(h.list.list_flags & LIST_SORTED);

    HistoryComboboxControl keeps;
    // Set before the exchange, because equal texts are filtered while the list is loaded.
    keeps.keep_duplicates = 1;
    keeps.settings_key_set("Find");
    keeps.value_exchange(s);
    EXPECT_EQ(texts(keeps), "one,two,one,Three");
}

TEST_F(HistoryTest, TheHistoryRoundTripsThroughTheSettings)
{
    MemorySerializer s;
    {
        HistoryComboboxControl h;
        h.wide_set(true);
        h.settings_key_set("Find");
        h.text_set_w(u"\u00e9t\u00e9");
        h.text_remember();
        // Set but not remembered by hand: the save adds the field's text to the history itself,
        // which is why two entries come back below.
        h.text_set_w(u"\u65e5\u672c");
        s.saving = 1;
        h.value_exchange(s);
    }
    s.saving = 0;
    HistoryComboboxControl back;
    back.wide_set(true);
    back.settings_key_set("Find");
    back.value_exchange(s);
    ASSERT_EQ(back.count(), 2);
    String all;
    back.history_text_get(all);
    // The length counts bytes, so half of it is the number of UTF-16 units. The history text ends
    // its entries with CR LF, unlike the stored list.
    const std::u16string text(all.data_w(), size_t(all.length / 2));
    EXPECT_NE(text.find(u"\u00e9t\u00e9\r\n"), std::u16string::npos);
    EXPECT_NE(text.find(u"\u65e5\u672c\r\n"), std::u16string::npos);
}

// A remembered history saved and loaded through the INI file and through
// the record store: every text comes back whole, in its order. The record
// store keeps the list's UTF-16 value byte for byte, as it always stored it;
// the INI file holds the list as one line of printable ASCII.
TEST_F(HistoryTest, AHistoryComesBackWholeFromTheIniFileAndTheRecordStore)
{
    // Fifty texts of 222 units. The fill letter repeats after 26, so texts 0 and 26 both use "a";
    // the two digits at the end keep them apart, or equal ones would be merged.
    std::vector<std::u16string> long_history;
    for (int i = 0; i < 50; ++i)
        long_history.push_back(u"http://example.com/" + std::u16string(200, char16_t(u'a' + i % 26)) + u"\u00e9" +
                               std::u16string(1, char16_t(u'0' + i / 10)) + std::u16string(1, char16_t(u'0' + i % 10)));
    // The separators case collects characters that have a meaning in an INI file, along with
    // blanks at either end, which a simple reader would trim.
    const struct Case {
        const char* name;
        std::vector<std::u16string> texts;
    } cases[] = {
        {"ascii", {u"alpha", u"beta gamma", u"http://example.com/?q=1&r=2"}},
        {"accented", {u"caf\u00e9", u"\u00e9"}},
        {"chinese", {u"\u4e2d\u6587", u"mixed \u4e2d x"}},
        {"emoji", {u"\U0001F600", u"smile \U0001F642 end"}},
        {"empty", {}},
        {"separators and blanks", {u"key=value;more", u"   leading blanks", u"trailing blanks  ", u"\"quoted\" 'single' %41",
                                   u"; like a comment", u"[like a section]", u"tab\there"}},
        {"longer than one INI read", long_history},
    };
    const std::string folder = test_world::temp_folder("history-stores-");
    ASSERT_FALSE(folder.empty());
    // Gives each case and store a file of its own, so nothing is read back from an earlier one.
    int n = 0;
    for (const Case& c : cases) {
        for (const bool ini : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (ini ? " / INI file" : " / record store"));
            const std::string path = folder + "/" + std::to_string(++n) + (ini ? ".ini" : ".dat");
            // A serializer over the case's file, in one direction.
            std::unique_ptr<IniSerializer> ini_s;
            // Both live outside the lambdas because open returns a reference to the object held
            // here. It stays valid until close resets the pointer.
            std::unique_ptr<GlobFile> glob;
            const auto open = [&](bool saving) -> Serializer& {
                if (ini) {
                    ini_s = std::make_unique<IniSerializer>();
                    ini_s->file = String::from_cstr(path.c_str());
                    ini_s->saving = saving ? 1 : 0;
                    EXPECT_TRUE(ini_s->begin_group("Controls"));
                    return *ini_s;
                }
                glob = std::make_unique<GlobFile>();
                EXPECT_TRUE(glob->open_record(path.c_str(), !saving, 0));
                return *glob;
            };
            // The INI serializer is finished by destroying it. The record store needs a commit
            // when it was saving, and then a close, before it is released.
            const auto close = [&] {
                if (ini) {
                    ini_s.reset();
                    return;
                }
                if (glob->saving) {
                    EXPECT_TRUE(glob->commit());
                }
                EXPECT_TRUE(glob->close());
                glob.reset();
            };
            {
                HistoryComboboxControl h;
                h.wide_set(true);
                h.history_sorted = 0;
                h.list.sorted_set(false);
                h.settings_key_set("Find");
                // Remembered oldest first, so that the list reads in the
                // table's order; the last text stays in the field.
                for (auto it = c.texts.rbegin(); it != c.texts.rend(); ++it) {
                    h.text_set_w(it->c_str());
                    h.text_remember();
                }
                ASSERT_EQ(h.count(), int(c.texts.size()));
                // The save would add the field's text as well, but that text already stands at the
                // front, or is blank in the empty case, so the count does not change.
                EXPECT_TRUE(h.value_exchange(open(true)));
                close();
            }
            if (ini) {
                std::ifstream in(path, std::ios::binary);
                std::stringstream file;
                file << in.rdbuf();
                const std::string all = file.str();
                // The line break in front makes sure that a whole key at the start of a line is
                // found; the + 2 below skips it again.
                const size_t at = all.find("\r\nFindList=");
                ASSERT_NE(at, std::string::npos) << all;
                const std::string line = all.substr(at + 2, all.find("\r\n", at + 2) - at - 2);
                // Blanks are excluded too, so even the one in "beta gamma" must be stored in an
                // encoded form.
                for (const char ch : line)
                    EXPECT_TRUE(ch > 32 && ch < 127) << int(static_cast<unsigned char>(ch));
            } else {
                // The list's value as the record store has always held it:
                // the UTF-16 texts, each ended by a line feed but the last.
                std::u16string joined;
                for (size_t i = 0; i < c.texts.size(); ++i)
                    joined += (i ? u"\n" : u"") + c.texts[i];
                Var v;
                ASSERT_TRUE(open(false).value("FindList", v));
                close();
                // Bytes again, two for each unit. The empty list may come back with a null
                // pointer, which the next comparison replaces with an empty text.
                EXPECT_EQ(v.text.length, int(joined.size() * 2));
                EXPECT_TRUE(std::u16string(v.text.data_w() ? v.text.data_w() : u"", size_t(v.text.length / 2)) ==
                            joined);
            }
            // No sorting choice is made on this control, so the cleared LIST_SORTED flag must come
            // from the store.
            HistoryComboboxControl back;
            back.wide_set(true);
            back.settings_key_set("Find");
            EXPECT_TRUE(back.value_exchange(open(false)));
            close();
            EXPECT_FALSE(back.list.list_flags & LIST_SORTED);
            ASSERT_EQ(back.count(), int(c.texts.size()));
            for (size_t i = 0; i < c.texts.size(); ++i) {
                // An entry holds its text either wide or narrow, so the narrow form is widened
                // before comparing.
                const ListboxEntry& e = back.list.entries[i];
                EXPECT_TRUE((e.is_wide() ? e.text_wide : list_text_wide(e.text)) == c.texts[i]) << i;
            }
            // The field's own text came back too.
            if (!c.texts.empty()) {
                EXPECT_TRUE(back.units_get() == c.texts.front());
            }
        }
    }
}

TEST_F(HistoryTest, DontRememberClearsAndKeepsTheListEmpty)
{
    HistoryComboboxControl h;
    put_combo(h);
    remember(h, "kept");
    EXPECT_EQ(h.count(), 1);
    h.remember_off = 1; // the menu toggles the bound flag before the command
    // Switching remembering off also empties the list, and the later remember call adds nothing.
    EXPECT_TRUE(h.menu_command(COMBO_COMMAND_DONT_REMEMBER));
    EXPECT_EQ(h.count(), 0);
    remember(h, "again");
    EXPECT_EQ(h.count(), 0);
    String all;
    h.history_text_get(all);
    EXPECT_EQ(all.length, 0);
    // Remembering answers to the window's pass.
    EXPECT_TRUE(h.text_remembers());
    ComboboxControl plain;
    EXPECT_FALSE(plain.text_remembers());
}

TEST_F(HistoryTest, ACloneIsAPlainCombobox)
{
    controls_register();
    HistoryComboboxControl h;
    remember(h, "x");
    Control* copy = control_clone(&h);
    ASSERT_NE(copy, nullptr);
    // The copy keeps the entries but not the history behaviour. It belongs to the caller, who
    // releases it with control_delete.
    EXPECT_EQ(dynamic_cast<HistoryComboboxControl*>(copy), nullptr);
    ASSERT_NE(dynamic_cast<ComboboxControl*>(copy), nullptr);
    EXPECT_EQ(static_cast<ComboboxControl*>(copy)->count(), 1);
    control_delete(copy);
}

TEST_F(ComboboxTest, TheGlyphListHoldsTheGlyphsAndRefusesNone)
{
    GlyphComboboxControl g;
    EXPECT_EQ(g.type_get(), CONTROL_TYPE_GLYPH_COMBOBOX);
    ASSERT_EQ(g.count(), GlyphComboboxControl::GLYPH_COUNT);
    // Index, glyph number and value are the same for an entry, as shown here for 78.
    EXPECT_EQ(g.list.entries[78].glyph, 78u);
    EXPECT_EQ(g.list.entries[78].value, 78);
    EXPECT_TRUE(g.list_mode());
    Var v;
    g.value_get(v);
    // Nothing is chosen at first, and -1 says so because 0 is a glyph of its own, as the end of
    // the test shows.
    EXPECT_EQ(v.as_int(), -1);
    EXPECT_TRUE(g.value_set(Var(12)));
    EXPECT_EQ(g.glyph_get(), 12);
    EXPECT_EQ(g.left_glyph, 12);
    // A value without an entry is accepted with true but changes nothing: the glyph stays 12.
    EXPECT_TRUE(g.value_set(Var(200)));
    EXPECT_EQ(g.glyph_get(), 12);
    EXPECT_TRUE(g.glyph_set(0));
    g.value_get(v);
    EXPECT_EQ(v.as_int(), 0);
}

TEST_F(ComboboxTest, TheCharsetListOffersTheSystemSetsAndDefaultsToOne)
{
    CharsetComboboxControl c;
    EXPECT_TRUE(c.list_mode());
    EXPECT_EQ(c.count(), 15);
    EXPECT_TRUE(c.list.list_flags & LIST_SORTED);
    EXPECT_EQ(c.charset_get(), 1);
    EXPECT_EQ(text_of(c), "System Default");
    const std::pair<const char*, int32_t> some[] = {
        {"European, Western", 0}, {"Greek", 161}, {"Korean, Johab", 130}, {"Thai", 222}, {"Arabic", 178}};
    for (const auto& [name, value] : some)
        EXPECT_EQ(c.list.value_by_text(name), value) << name;
    // With no entry selected the control still answers with a usable set, the default 1, rather
    // than with a mark for none.
    c.selection_clear();
    EXPECT_EQ(c.charset_get(), 1);
    c.value_select(161);
    EXPECT_EQ(c.charset_get(), 161);
    EXPECT_TRUE(c.default_value_get().as_int() == 1);
    // The character map waits for the dialog kit: the button cannot act.
    ButtonControl* b = c.charmap_button_add();
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->flag_test(CONTROL_DISABLED));
    // The command counts as handled even though its button is disabled.
    EXPECT_TRUE(c.menu_command(COMBO_COMMAND_CHARMAP));
}

TEST_F(ComboboxTest, TheCodePageListPreviewsUnicodePagesInTheUnicodeMap)
{
    // 1200 and 1201 are the two byte orders of UTF-16, 65001 is UTF-8 and 65000 UTF-7. The
    // function is static and needs no control.
    const std::pair<int32_t, bool> cases[] = {{1201, true}, {1200, true},  {65001, true},
                                              {65000, true}, {1250, false}, {932, false}};
    for (const auto& [cp, unicode] : cases)
        EXPECT_EQ(CodePageComboboxControl::unicode_preview(cp), unicode) << cp;
    CodePageComboboxControl c;
    EXPECT_TRUE(c.list_mode());
    EXPECT_EQ(c.storage, COMBO_STORE_ID);
    // Nothing is selected yet; the two pages the test needs are added by hand below.
    EXPECT_EQ(c.code_page_selected(), -1);
    c.entry_add("Central European", 1250, nullptr, 0);
    c.entry_add("Unicode BE", 1201, nullptr, 0);
    ASSERT_TRUE(c.value_set(Var(1201)));
    EXPECT_EQ(c.code_page_selected(), 1201);
    // The preview button: "Preview", disabled while no character map is
    // installed.
    ButtonControl* preview = c.feature_button_get(1);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->command, COMBO_COMMAND_CHARMAP);
    EXPECT_EQ(std::string(control_cstr(preview->title_get())), "Preview");
    EXPECT_TRUE(preview->flag_test(CONTROL_DISABLED));
    // The menu command is reported as handled, while preview itself answers false because there is
    // nothing to open.
    EXPECT_TRUE(c.menu_command(COMBO_COMMAND_CHARMAP));
    EXPECT_FALSE(c.preview());
}

TEST_F(ComboboxTest, TheTlsModeListHoldsTheFourModes)
{
    TlsModeDropDown d;
    EXPECT_TRUE(d.list_mode());
    ASSERT_EQ(d.count(), 4);
    // The index of an entry is also its mode number and its value, so the order of the list must
    // follow the modes.
    for (uint32_t mode = 0; mode < 4; ++mode) {
        EXPECT_EQ(d.list.entries[mode].text, tls_mode_name(mode));
        EXPECT_EQ(d.list.entries[mode].value, int32_t(mode));
    }
    put_combo(d);
    ASSERT_TRUE(d.value_set(Var(int(TLS_MODE_REQUIRED))));
    EXPECT_EQ(text_of(d), "Required");
    Var v;
    d.value_get(v);
    EXPECT_EQ(v.as_int(), 2);
    // Unlike the glyph list, this one answers false to an unknown value and drops the selection,
    // which leaves the shown text empty.
    EXPECT_FALSE(d.value_set(Var(7)));
    EXPECT_EQ(text_of(d), "");
}

} // namespace
} // namespace kx
