// The font picker headless: the face-only run, the size clamp and the
// preview's size, the character map handing back face and set; the font
// lists against fontconfig's own fc-list; the font combobox of a "fontspec"
// combo browsing for a face (first face, list mode, Ctrl+B, Cancel).

#include "dialogs/kx_font_picker.h"

#include "dialogs/kx_charmap_window.h"
#include "dialogs/kx_dialog_form.h"
#include "dialogs/kx_prompt_windows.h"
#include "platform/gdi/pf_font_families.h"
#include "system/config/kx_globals_ini.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "tests/dialogs/prompt_world.h"
#include "tests/support/command_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kx {
namespace {

using namespace prompt_world;

// Drives the font picker and the font combobox as a user would, without a screen. A test stores a
// callback with on_picker and then calls run() or browse(); the shown hook calls it back while
// that call is still running, and the callback reads fields, types a face and sends commands.
// Command 11021 accepts, so the call returns true; a callback that sends no command ends in false,
// as on Cancel. Other tests use an unopened picker, the family lists or a parsed form directly.
// The family and combobox checks expect the DejaVu fonts to be installed.
std::string text_of(Control& c)
{
    String s;
    c.text_get(s);
    return narrow(s);
}

std::string face_of(const FontDescriptor& f) { return narrow(f.face); }

class FontPickerTest : public PromptTest {
public:
    void SetUp() override
    {
        // The base world comes up before the dialog windows are installed, and TearDown undoes the
        // two in reverse order.
        PromptTest::SetUp();
        dialog_windows_install();
    }
    void TearDown() override
    {
        dialog_windows_uninstall();
        PromptTest::TearDown();
    }
    // The picker's part of the shown hook; the character map closes at once
    // unless map is given.
    void on_picker(std::function<void(FontPickerWindow&)> picker, std::function<void(CharMapWindow&)> map = nullptr)
    {
        // The hook keeps its own copies of both functions, but what they capture by reference
        // stays in the test, so those locals must outlive the run. A later on_picker replaces the
        // hook.
        g_on_shown = [picker, map](WindowBase& win) {
            if (auto* p = dynamic_cast<FontPickerWindow*>(&win))
                picker(*p);
            else if (auto* m = dynamic_cast<CharMapWindow*>(&win); m && map)
                map(*m);
        };
    }
};

TEST_F(FontPickerTest, FaceOnlyRunAndCharacterMap)
{
    // In a face-only run the size and set handed back come from these two settings and not from
    // the font passed in, so they are read first for the comparison below.
    const double control_size = setting_get_double(SETTING_ID_CONTROL_FONT_SIZE);
    const int32_t control_charset = setting_get_int(SETTING_ID_CONTROL_FONT_CHARSET);
    FontDescriptor font("DejaVu Sans", FONT_BOLD, 31.5);
    font.charset = 0;
    bool hidden = false;
    std::string face_shown;
    on_picker([&](FontPickerWindow& p) {
        EXPECT_EQ(p.flags, FONT_PICKER_FACE_ONLY | FONT_PICKER_SET);
        hidden = !p.size.is_visible() && !p.charset.is_visible() && !p.bold.is_visible() &&
                 !p.underline.is_visible() && !p.italics.is_visible() && p.face.is_visible();
        face_shown = text_of(p.face);
        // The hidden size field is still filled from the given font, although its 31.5 is not what
        // comes back.
        EXPECT_EQ(text_of(p.size), "31.5");
        p.face.text_set("Liberation Serif");
        // Accepts the picker; without this run() would return false.
        p.command(11021);
    });
    FontPickerWindow picker;
    EXPECT_TRUE(picker.run(&w, font));
    EXPECT_TRUE(hidden) << "only the face is offered";
    EXPECT_EQ(face_shown, "DejaVu Sans");
    EXPECT_EQ(face_of(font), "Liberation Serif");
    EXPECT_EQ(font.style, FONT_BOLD) << "the style kept as given";
    // The given 31.5 is replaced by the control font's size, held within 2 to 200 points.
    EXPECT_DOUBLE_EQ(font.size, std::clamp(control_size, 2.0, 200.0));
    EXPECT_EQ(int32_t(font.charset), control_charset);

    // The character map hands back its face and, with the set shown, its set.
    FontDescriptor f2("DejaVu Sans", 0, 10);
    std::string map_face, back_face;
    // No set handed back leaves -1, which fails the comparison with 204.
    int32_t back_set = -1;
    uint32_t map_flags = 0;
    on_picker(
        [&](FontPickerWindow& p) {
            // Assigning SET alone drops the face-only bit while the window is already open, so the
            // map's set is taken over as well as its face.
            p.flags = FONT_PICKER_SET; // everything shown
            // The map opens and closes inside this call: the same hook runs again for it, nested,
            // and its choices are in the picker's fields when the call returns.
            p.command(FONT_PICKER_COMMAND_CHARMAP);
            back_face = text_of(p.face);
            back_set = p.charset.charset_get();
        },
        [&](CharMapWindow& m) {
            map_flags = m.open_flags;
            map_face = text_of(m.face_list);
            m.face_list.text_set("Liberation Mono");
            m.charset_list.value_select(204);
        });
    FontPickerWindow p2;
    // Nothing accepts the picker, hence false; the map's choices were read from the picker's
    // fields, not from f2.
    EXPECT_FALSE(p2.run(&w, f2));
    // 0xA is 8 + 2: both bits must be set, the others are free.
    EXPECT_EQ(map_flags & 0xA, 0xAu);
    EXPECT_EQ(map_face, "DejaVu Sans");
    EXPECT_EQ(back_face, "Liberation Mono");
    EXPECT_EQ(back_set, 204);
}

TEST_F(FontPickerTest, SizeClampAndPreview)
{
    FontPickerWindow p;
    // The picker is never opened here; font_set, font_get and preview_update work on its controls
    // without a window.
    p.font_set(FontDescriptor("DejaVu Sans", 0, 12));
    // The preview with the size hidden: 1.25 times the control font.
    const double control_size = setting_get_double(SETTING_ID_CONTROL_FONT_SIZE);
    // A control font of 10 gives 12.5; one of 200 would give 250 and be clamped to 200.
    EXPECT_DOUBLE_EQ(p.preview.font_get().size, std::clamp(control_size * 1.25, 2.0, 200.0));
    // The size field shown.
    p.flags = FONT_PICKER_SET;
    // Numbers out of range are clamped: 500 to 200, 1 to 2. Text that is no usable number, empty,
    // or too large for a double (1e999) gives 12, the size handed to font_set, and not the 9.5 of
    // the row before.
    struct Row {
        const char* typed;
        double points;
    } rows[] = {{"500", 200.0}, {"1", 2.0}, {"9.5", 9.5}, {"abc", 12.0}, {"", 12.0}, {"1e999", 12.0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        p.size.text_set(row.typed);
        FontDescriptor out;
        p.font_get(out);
        EXPECT_DOUBLE_EQ(out.size, row.points);
        p.preview_update();
        EXPECT_DOUBLE_EQ(p.preview.font_get().size, row.points);
    }
    // Styles follow their boxes once shown.
    p.bold.checked_set(true, 0);
    p.italics.checked_set(true, 0);
    FontDescriptor styled;
    p.font_get(styled);
    // font_set gave style 0, so both bits come from the boxes; the underline box is left alone and
    // adds nothing.
    EXPECT_EQ(styled.style, FONT_BOLD | FONT_ITALIC);
}

TEST_F(FontPickerTest, StoredSizeKeptAboveTheLeast)
{
    // The least size is 200 x 100, applied to each side by itself: 420 x 50 becomes 420 x 100 and
    // 120 x 300 becomes 200 x 300. A width of 0 marks a stored size that must be ignored, where
    // just an upper bound is checked.
    struct Row {
        int32_t x, y;
        int32_t width, height;
    } rows[] = {{420, 50, 420, 100}, {120, 300, 200, 300}, {99999, 50, 0, 0}, {300, 2000000, 0, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.x);
        globals_ini_write_int("FontPicker", "ClientX", row.x);
        globals_ini_write_int("FontPicker", "ClientY", row.y);
        Size shown;
        // The size is taken while the window is up, since run() returns after it has closed.
        on_picker([&](FontPickerWindow& p) { shown = p.client_size_get(); });
        FontDescriptor f("DejaVu Sans", 0, 10);
        FontPickerWindow p;
        EXPECT_FALSE(p.run(&w, f));
        if (row.width > 0) {
            EXPECT_EQ(shown.width, row.width);
            EXPECT_EQ(shown.height, row.height);
        } else {
            EXPECT_LT(shown.width, 5000) << "a stored size no screen has is ignored";
            EXPECT_LT(shown.height, 5000);
        }
        EXPECT_GT(globals_ini_read_int("FontPicker", "ClientX", 0), 0) << "written back on close";
    }
}

TEST_F(FontPickerTest, FamiliesAgainstFcList)
{
    // Each line of fc-list is one family, its names comma-separated.
    const auto families_of = [](const std::string& pattern) {
        std::vector<std::set<std::string>> out;
        for (const std::string& line : test_support::command_lines("fc-list '" + pattern + "' family")) {
            std::set<std::string> names;
            std::stringstream ss(line);
            std::string name;
            while (std::getline(ss, name, ','))
                if (!name.empty())
                    names.insert(name);
            if (!names.empty())
                out.push_back(names);
        }
        return out;
    };
    struct Row {
        uint32_t filter;
        const char* pattern;
    } rows[] = {{PF_FONT_FAMILIES_FIXED, ":spacing=mono"}, {PF_FONT_FAMILIES_TRUETYPE, ":scalable=true"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pattern);
        const std::vector<std::string> ours = pf_font_families(row.filter);
        std::vector<std::set<std::string>> theirs = families_of(row.pattern);
        // With no families from fc-list the second loop below would have nothing to check and
        // pass.
        ASSERT_FALSE(theirs.empty());
        // One of ours for each of fc-list's lines (the same family can
        // come on two lines when its files name it differently).
        for (const std::string& f : ours) {
            const bool listed =
                std::any_of(theirs.begin(), theirs.end(), [&](const std::set<std::string>& s) { return s.count(f) > 0; });
            EXPECT_TRUE(listed) << f;
        }
        for (const auto& s : theirs) {
            const bool ours_has =
                std::any_of(ours.begin(), ours.end(), [&](const std::string& f) { return s.count(f) > 0; });
            EXPECT_TRUE(ours_has) << *s.begin();
        }
        EXPECT_TRUE(std::is_sorted(ours.begin(), ours.end()));
    }
    EXPECT_TRUE(pf_font_families(PF_FONT_FAMILIES_RASTER).empty());
    EXPECT_TRUE(pf_font_families(PF_FONT_FAMILIES_DEVICE).empty());
    // The filter bits narrow the list together: no family is both fixed and variable, so the pair
    // gives nothing.
    EXPECT_TRUE(pf_font_families(PF_FONT_FAMILIES_FIXED | PF_FONT_FAMILIES_VARIABLE).empty());
    const std::vector<std::string> variable = pf_font_families(PF_FONT_FAMILIES_VARIABLE);
    EXPECT_EQ(std::count(variable.begin(), variable.end(), "DejaVu Sans Mono"), 0);
    // Exactly one, so a family with several styles must not be listed once per style.
    EXPECT_EQ(std::count(variable.begin(), variable.end(), "DejaVu Sans"), 1);
}

TEST_F(FontPickerTest, FontspecComboAndFirstFace)
{
    // The words in fontspec become filter bits, joined when separated by a comma; a bare fontspec
    // gives 0.
    struct Kind {
        const char* text;
        uint32_t filter;
    } kinds[] = {{"combo { fontspec='fixed' }", PF_FONT_FAMILIES_FIXED},
                 {"combo { fontspec='TrueType,Variable' }", PF_FONT_FAMILIES_TRUETYPE | PF_FONT_FAMILIES_VARIABLE},
                 {"combo { fontspec }", 0}};
    for (const Kind& s : kinds) {
        SCOPED_TRACE(s.text);
        DialogForm f;
        int32_t position = 0;
        String message;
        ASSERT_TRUE(f.parse(s.text, &position, &message)) << narrow(message);
        auto* c = dynamic_cast<FontComboboxControl*>(f.control_get(0));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->filter, s.filter);
        // Counting against the platform's own list keeps the check independent of the fonts
        // installed.
        EXPECT_EQ(c->count(), int(pf_font_families(s.filter).size()));
    }

    // The first face ends at the comma and loses its blanks and quotes, so the second row gives
    // Times New Roman. A 300-letter name gives an empty string: it is neither cut short nor passed
    // over for Arial.
    struct Face {
        std::string text;
        std::string first;
    } faces[] = {{"Verdana, Arial", "Verdana"},
                 {"  \"Times New Roman\" , x", "Times New Roman"},
                 {"'Liberation Serif'", "Liberation Serif"},
                 {"", ""},
                 {std::string(300, 'A') + ", Arial", ""}};
    for (const Face& f : faces)
        EXPECT_EQ(font_face_first(f.text), f.first) << f.text.substr(0, 40);
}

TEST_F(FontPickerTest, BrowseSelectsOrAppends)
{
    FontComboboxControl combo;
    combo.parent_set(&w);
    // In list mode the text is a comma-separated list of faces, and a browse adds to it instead of
    // replacing it.
    combo.list_mode_set();
    // The first row picks a face already in the list, differing in case: the text stays and the
    // existing entry is selected. The second appends its face. Cancel leaves even the quotes in
    // place, though the picker opened on the name without them.
    struct Row {
        const char* start;
        const char* chosen; // null: Cancel
        const char* opened_on;
        const char* text;
        const char* selected;
    } rows[] = {
        {"DejaVu Sans, Liberation Serif", "liberation serif", "DejaVu Sans", "DejaVu Sans, Liberation Serif",
         "Liberation Serif"},
        {"DejaVu Sans, Liberation Serif", "Liberation Mono", "DejaVu Sans",
         "DejaVu Sans, Liberation Serif, Liberation Mono", "Liberation Mono"},
        {"'DejaVu Sans'", nullptr, "DejaVu Sans", "'DejaVu Sans'", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.chosen ? row.chosen : "cancel");
        combo.text_set(row.start);
        std::string opened;
        on_picker([&](FontPickerWindow& p) {
            // Read before the new face is typed, so this is what browse() passed in.
            opened = text_of(p.face);
            if (row.chosen) {
                p.face.text_set(row.chosen);
                p.command(11021);
            }
        });
        EXPECT_EQ(combo.browse(), row.chosen != nullptr);
        EXPECT_EQ(opened, row.opened_on);
        EXPECT_EQ(text_of(combo), row.text);
        int32_t a = 0, b = 0;
        // The two ends can come in either order, hence min and abs below. In the first row they
        // are 13 and 29: 11 letters of "DejaVu Sans", the comma and blank, then 16 letters
        // selected.
        combo.selection_range_get(a, b);
        const std::string t = text_of(combo);
        // The Cancel row expects no particular selection, so its empty string skips the check.
        if (*row.selected) {
            EXPECT_EQ(t.substr(size_t(std::min(a, b)), size_t(std::abs(b - a))), row.selected);
        }
    }
    EXPECT_GT(combo.count(), 0) << "the list filled by the browse";

    // Outside list mode the chosen face is the list's entry; Ctrl+B opens.
    FontComboboxControl single;
    single.parent_set(&w);
    // A face that no list entry matches; the browse must replace it whole.
    single.text_set("Nothing Such");
    int opened = 0;
    on_picker([&](FontPickerWindow& p) {
        ++opened;
        p.face.text_set("DejaVu Sans Mono");
        p.command(11021);
    });
    EXPECT_TRUE(single.key_down('B', 2));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(text_of(single), "DejaVu Sans Mono");
    // An index of 0 or more shows that the face was found in the list and not just written into
    // the field.
    EXPECT_GE(single.selected_index(), 0);
    // Both comboboxes are locals and w outlives them, so they are detached before they are
    // destroyed.
    combo.parent_set(nullptr);
    single.parent_set(nullptr);
}

} // namespace
} // namespace kx
