// Image Properties headless: the values a picture opens with, OK writing
// only what changed (a table of pictures and edits), a new picture with
// only its filled fields, Cancel and a host that is not ready, a Cyrillic
// alternate text kept as text, and the upright copy of a turned JPEG
// against ImageMagick's own.

#include "client/browser/html_image_window.h"

#include "client/browser/browser_document.h"
#include "client/browser/html_design.h"
#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "controls/pickers/kx_color_edit.h"
#include "controls/pickers/kx_file_edit.h"
#include "draw/image/kx_dib.h"
#include "draw/image/kx_image.h"
#include "system/config/kx_config.h"

#include "tests/client/browser/design_marks.h"
#include "tests/dialogs/prompt_world.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace ostrel;
using ostrel::test::body_of;
using ostrel::test::marks_take;

namespace {

// Keeps each source the dialog reports, so tests can check both its text and how often the host
// was told: once for an OK, not at all for Cancel.
class ImageHost : public BrowserHost {
public:
    std::vector<std::u16string> inserted;
    void on_image_inserted_w(const std::u16string& src) override { inserted.push_back(src); }
};

// Encodes each UTF-16 unit by itself, so the text must have no surrogate pairs. For example U+041F
// takes the two-byte branch: 0xC0 | 0x10 gives D0 and 0x80 | 0x1F gives 9F.
std::string image_test_utf8(const std::u16string& w)
{
    std::string out;
    for (char16_t c : w) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// One byte becomes one unit, so this is for ASCII text such as the paths and addresses used here.
std::u16string image_test_wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A document text without its caret mark.
std::string image_test_unmarked(std::string s)
{
    // Removes the first mark only; text without one comes back unchanged.
    const size_t at = s.find('|');
    if (at != std::string::npos)
        s.erase(at, 1);
    return s;
}

kx::String image_test_path(const std::string& s)
{
    const std::u16string w = image_test_wide(s);
    kx::String out;
    out.set_w(w.data(), static_cast<int>(w.size()));
    return out;
}

// Runs the modal dialog without a user. A hook called when the window is shown records its opening
// values, then either applies the test's edit and presses OK, or does nothing, which ends the
// dialog as Cancel. Tests set edit before calling image_properties_dialog and read shown
// afterwards.
class HtmlImageWindowTest : public kx::prompt_world::PromptTest {
public:
    kx::String ini;
    // What the window showed, and the edits made before OK (none: Cancel).
    ImagePropertiesValues shown;
    // Red is in the low byte: 0x0000FF is red and 0x800000 is navy.
    uint32_t shown_colour = 0;
    std::string title;
    std::function<void(ImagePropertiesWindow&)> edit;

    void SetUp() override
    {
        PromptTest::SetUp();
        ini = kx::rovevava_ini_path();
        // The settings file is removed before and after each test, so nothing saved by one run can
        // alter the values another opens with. ini must be filled first, as ini_path reads it.
        std::remove(ini_path().c_str());
        kx::prompt_world::g_on_shown = [this](kx::WindowBase& w) {
            // Another kind of window appearing here, such as a message, fails the test instead of
            // being taken for the dialog.
            auto* d = dynamic_cast<ImagePropertiesWindow*>(&w);
            ASSERT_NE(d, nullptr);
            title = kx::prompt_world::narrow(w.title);
            // Read before the edit, so shown holds what the user would have seen at first and not
            // what the test typed.
            shown = d->values_get();
            shown_colour = d->border_color->color;
            if (!edit)
                return;
            edit(*d);
            // Comes after the edit, so OK works on the changed fields.
            w.command_post(kx::FORM_COMMAND_OK);
        };
    }
    void TearDown() override
    {
        std::remove(ini_path().c_str());
        PromptTest::TearDown();
    }
    std::string ini_path() const { return ini.length > 0 ? std::string(ini.data, size_t(ini.length)) : ""; }

    // The document; with select, the first picture clicked (a control
    // selection).
    void open(BrowserHost& host, const std::string& body, bool select)
    {
        // The view gets its size before the text is loaded, because the selection below needs a
        // laid out picture to click on.
        ASSERT_TRUE(host.create(nullptr));
        host.editable_set();
        host.rect_set(0, 0, 399, 299);
        ASSERT_EQ(host.html_set("<html><body>" + body + "</body></html>"), BH_S_OK);
        ASSERT_TRUE(host.design_mode());
        // Takes the '|' out of the document as the caret, which is why later comparisons use text
        // without the mark. It has to come before the picture's rectangle is read, since removing
        // a character can move the picture.
        marks_take(host);
        if (!select)
            return;
        // Press and release at the picture's centre select it, and the dialog then edits that
        // picture. With only a caret, as when select is false, it inserts a new one.
        std::vector<int32_t> images;
        ASSERT_EQ(host.images_get(images), BH_S_OK);
        ASSERT_FALSE(images.empty());
        kx::PfRect r{};
        ASSERT_TRUE(host.element_rect_get(images[0], r));
        HtmlMouseEvent e;
        e.button = 1;
        e.x = (r.left + r.right) / 2;
        e.y = (r.top + r.bottom) / 2;
        host.mouse_down(e);
        host.mouse_up(e);
        ASSERT_EQ(host.selected_image(), images[0]);
    }
};

// Gives a value to each field that OpeningValues checks. hspace is 0 on purpose, as that is shown
// as an empty field.
const char* const k_full_picture =
    "<p>a|<img src=\"x.png\" alt=\"cat\" width=\"40\" height=\"30\" hspace=\"0\" vspace=\"4\" align=\"middle\" "
    "border=\"2\" style=\"border-color: red; border-style: dotted\">b</p>";

TEST_F(HtmlImageWindowTest, OpeningValues)
{
    ImageHost host;
    open(host, k_full_picture, true);
    // No edit is set, so the hook leaves the window alone and the dialog reports an abort.
    EXPECT_EQ(image_properties_dialog(host, nullptr), BH_E_ABORT);
    EXPECT_EQ(title, "Image Properties");
    EXPECT_EQ(shown.src, u"x.png");
    EXPECT_EQ(shown.alt, u"cat");
    EXPECT_EQ(shown.width, "40");
    EXPECT_EQ(shown.height, "30");
    EXPECT_EQ(shown.hspace, "") << "hspace 0 shows empty";
    EXPECT_EQ(shown.vspace, "4");
    EXPECT_EQ(shown.align, "middle");
    EXPECT_EQ(shown.border, "2");
    EXPECT_EQ(shown_colour, 0x0000FFu);
    EXPECT_EQ(shown.border_style, "dotted");
    EXPECT_TRUE(host.inserted.empty()) << "Cancel changes nothing";

    // The HTML colour forms of the border colour.
    const struct {
        const char* style;
        uint32_t colour;
    } colours[] = {
        {"border-color: #102030", 0x302010}, {"border-color: rgb(1, 2, 3)", 0x030201},
        {"border-color: navy", 0x800000},    {"border-color: nonsense", 0},
    };
    for (const auto& c : colours) {
        SCOPED_TRACE(c.style);
        ImageHost h;
        open(h, std::string("<p>|<img src=\"y.png\" width=\"40\" height=\"30\" style=\"") + c.style + "\"></p>", true);
        // A value no row expects. Without it the last row, which expects 0, could not tell a
        // dialog that opened with black from one that never opened.
        shown_colour = 0xDEAD;
        (void)image_properties_dialog(h, nullptr);
        EXPECT_EQ(shown_colour, c.colour);
    }
}

TEST_F(HtmlImageWindowTest, OkWritesOnlyWhatChanged)
{
    using Edit = std::function<void(ImagePropertiesWindow&)>;
    // One edit of one picture: body is the document before, with its caret mark, and after is the
    // whole expected body, so an attribute written by mistake shows up as well.
    struct Row {
        const char* note;
        const char* body;
        Edit edit;
        const char* after;
    };
    // The comparison is with the field's opening text, not with the attribute. hspace="0" opens as
    // empty, so leaving it empty keeps the attribute, while typing 0 is a change and removes it.
    // Border differs: 0 is written as border="0" and takes the border's colour and style away.
    const Row rows[] = {
        {"nothing changed", k_full_picture, [](ImagePropertiesWindow&) {}, k_full_picture},
        {"hspace left empty writes nothing", "<p>|<img src=\"x.png\" width=\"40\" height=\"30\" hspace=\"0\"></p>", [](ImagePropertiesWindow&) {},
         "<p><img src=\"x.png\" width=\"40\" height=\"30\" hspace=\"0\"></p>"},
        {"hspace typed 0 removes it", "<p>|<img src=\"x.png\" width=\"40\" height=\"30\" hspace=\"0\"></p>",
         [](ImagePropertiesWindow& w) { w.hspace->text_set("0"); }, "<p><img src=\"x.png\" width=\"40\" height=\"30\"></p>"},
        {"vspace 0 removes it", "<p>|<img src=\"x.png\" width=\"40\" height=\"30\" vspace=\"5\"></p>",
         [](ImagePropertiesWindow& w) { w.vspace->text_set("0"); }, "<p><img src=\"x.png\" width=\"40\" height=\"30\"></p>"},
        {"width trimmed", "<p>|<img src=\"x.png\" width=\"40\" height=\"30\"></p>", [](ImagePropertiesWindow& w) { w.width->text_set(" 100 "); },
         "<p><img src=\"x.png\" width=\"100\" height=\"30\"></p>"},
        {"border 0 removes colour and style", k_full_picture,
         [](ImagePropertiesWindow& w) { w.border->text_set("0"); },
         "<p>a<img src=\"x.png\" alt=\"cat\" width=\"40\" height=\"30\" hspace=\"0\" vspace=\"4\" align=\"middle\" "
         "border=\"0\">b</p>"},
        {"the empty alignment removes it", k_full_picture, [](ImagePropertiesWindow& w) { w.align->select(0); },
         "<p>a<img src=\"x.png\" alt=\"cat\" width=\"40\" height=\"30\" hspace=\"0\" vspace=\"4\" border=\"2\" "
         "style=\"border-color: red; border-style: dotted\">b</p>"},
        {"a colour chosen", "<p>|<img src=\"x.png\" width=\"40\" height=\"30\"></p>",
         [](ImagePropertiesWindow& w) {
             w.border->text_set("2");
             // Red in the low byte, 0x0000FF, has to be written to the style as #FF0000. No border
             // style was chosen, so only the colour is added.
             w.border_color->color_set(0x0000FF, kx::COLOR_SET_QUIET);
         },
         "<p><img src=\"x.png\" width=\"40\" height=\"30\" border=\"2\" style=\"border-color: #FF0000\"></p>"},
        {"a style that would end its declaration is not written", "<p>|<img src=\"x.png\" width=\"40\" height=\"30\"></p>",
         [](ImagePropertiesWindow& w) { w.border_style->text_set("solid; background: url(x)"); },
         "<p><img src=\"x.png\" width=\"40\" height=\"30\"></p>"},
        {"markup typed stays a value", "<p>|<img src=\"x.png\" width=\"40\" height=\"30\"></p>",
         [](ImagePropertiesWindow& w) { (void)w.alt->text_set_w(u"\"><script>x</script>"); },
         "<p><img src=\"x.png\" width=\"40\" height=\"30\" alt=\"&quot;><script>x</script>\"></p>"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.note);
        ImageHost host;
        open(host, r.body, true);
        // Replaces the edit of the previous row; the hook from SetUp reads the member anew each
        // time the window is shown.
        edit = r.edit;
        EXPECT_EQ(image_properties_dialog(host, nullptr), BH_S_OK);
        // Both texts lose their mark, since k_full_picture serves as the expected text too and
        // still contains it.
        const std::string after = image_test_unmarked(r.after);
        const std::string before = image_test_unmarked(r.body);
        EXPECT_EQ(body_of(host.tree()), after);
        std::vector<int32_t> scripts;
        EXPECT_EQ(host.tags_get("script", scripts), BH_S_OK);
        EXPECT_TRUE(scripts.empty()) << "a typed value never becomes markup";
        // The host is told once for each OK, even in the rows where nothing was written.
        ASSERT_EQ(host.inserted.size(), 1u);
        // One undo step takes it all back.
        if (after != before) {
            // Checked only where the text changed. A row such as the chosen colour writes both
            // border and style, and a single undo has to remove the two together.
            EXPECT_EQ(host.designer()->undo_title(), "Image Properties");
            (void)host.undo();
            EXPECT_EQ(body_of(host.tree()), before);
        }
    }
}

TEST_F(HtmlImageWindowTest, ANewPictureHasOnlyItsFilledFields)
{
    ImageHost host;
    open(host, "<p>a|b</p>", false);
    // Only the source and the width are filled in; the caret between a and b marks where the
    // picture goes.
    edit = [](ImagePropertiesWindow& w) {
        (void)w.source->text_set_w(u"pic.png");
        w.width->text_set("100");
    };
    EXPECT_EQ(image_properties_dialog(host, nullptr), BH_S_OK);
    EXPECT_EQ(shown.src, u"");
    EXPECT_EQ(shown_colour, 0u) << "black at first";
    // The colour field has no empty state, so its black is written although nobody touched it. The
    // fields left empty add no attribute.
    EXPECT_EQ(body_of(host.tree()), "<p>a<img src=\"pic.png\" width=\"100\" style=\"border-color: #000000\">b</p>");
    // An insertion has its own undo title, different from the one for changing an existing
    // picture.
    EXPECT_EQ(host.designer()->undo_title(), "Insert Image");
    EXPECT_EQ(host.inserted, std::vector<std::u16string>{u"pic.png"});
    (void)host.undo();
    EXPECT_EQ(body_of(host.tree()), "<p>ab</p>");
}

TEST_F(HtmlImageWindowTest, ACyrillicAlternateTextIsKeptAsText)
{
    ImageHost host;
    open(host, "<p>|<img src=\"x.png\" width=\"40\" height=\"30\"></p>", true);
    // Six letters outside ASCII, each two bytes in UTF-8, so the stored value should be 12 bytes
    // long.
    const std::u16string alt = u"\u041f\u0440\u0438\u0432\u0435\u0442";
    edit = [&](ImagePropertiesWindow& w) { (void)w.alt->text_set_w(alt.c_str()); };
    EXPECT_EQ(image_properties_dialog(host, nullptr), BH_S_OK);
    std::string value;
    ASSERT_EQ(element_attribute_get(host.tree(), host.selected_image() >= 0 ? host.selected_image() : 0, "alt", value),
              BH_S_OK);
    std::vector<int32_t> images;
    ASSERT_EQ(host.images_get(images), BH_S_OK);
    value.clear();
    ASSERT_EQ(element_attribute_get(host.tree(), images[0], "alt", value), BH_S_OK);
    EXPECT_EQ(value, image_test_utf8(alt));
    // The letters must be stored as they are, not as numeric character references.
    EXPECT_EQ(value.find("&#"), std::string::npos);
    // It opens again as typed.
    edit = nullptr;
    ImageHost again;
    std::string html;
    ASSERT_TRUE(host.html_get(html));
    // The 6 is the length of "<body>", added to find the start and taken off the length again.
    // With the tags at 6 and 50, the cut starts at 12 and is 38 long.
    std::string body = html.substr(html.find("<body>") + 6, html.find("</body>") - html.find("<body>") - 6);
    // open expects a caret mark, and the serialized text has none.
    body.insert(body.find("<img"), "|");
    open(again, body, true);
    (void)image_properties_dialog(again, nullptr);
    // Comes from the second dialog: the hook overwrote shown when that window opened.
    EXPECT_EQ(shown.alt, alt);
}

TEST_F(HtmlImageWindowTest, NotReadyShowsNothing)
{
    // The host is never created here, and that is what makes it not ready.
    ImageHost host;
    bool asked = false;
    // Replaces the fixture's hook, so any window at all is noticed, not just the expected one.
    kx::prompt_world::g_on_shown = [&](kx::WindowBase&) { asked = true; };
    EXPECT_EQ(image_properties_dialog(host, nullptr), BH_E_FAIL);
    EXPECT_FALSE(asked);
}

// In the compose window a local JPEG turned by its Exif orientation goes in
// as an upright copy (0600, the user's own temporary folder), the same
// picture as ImageMagick's -auto-orient; a web address goes in unchanged.
TEST_F(HtmlImageWindowTest, AnUprightCopyOfATurnedJpeg)
{
    const std::string folder = test_world::temp_folder("image_props_");
    const std::string jpeg = folder + "/turned.jpg";
    const std::string reference = folder + "/reference.png";
    // Makes a 40x24 gradient, marks it with orientation 6 without touching its pixels, and lets
    // ImageMagick write the upright version as reference. Quality 100 keeps JPEG losses small, and
    // the 8-bit PNG24 reference adds none. The steps are joined by &&, so a failure in any of them
    // skips the test.
    if (std::system(("convert -size 40x24 gradient:red-blue -quality 100 '" + jpeg +
                     "' && exiftool -q -overwrite_original -Orientation#=6 '" + jpeg + "' && convert '" + jpeg +
                     "' -auto-orient -depth 8 PNG24:'" + reference + "'")
                        .c_str()) != 0)
        GTEST_SKIP() << "convert and exiftool are test packages (scripts/setup.sh --test)";
    const struct {
        const char* note;
        std::string source;
        bool copied;
    } rows[] = {
        {"a local turned JPEG", jpeg, true},
        {"a web address", "https://example.com/turned.jpg", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        ImageHost host;
        open(host, "<p>|</p>", false);
        // Turned on for both rows, so the second shows that a web address is left alone even then.
        host.jpeg_upright_set(true);
        edit = [&](ImagePropertiesWindow& w) { (void)w.source->text_set_w(image_test_wide(row.source).c_str()); };
        EXPECT_EQ(image_properties_dialog(host, nullptr), BH_S_OK);
        std::vector<int32_t> images;
        ASSERT_EQ(host.images_get(images), BH_S_OK);
        ASSERT_EQ(images.size(), 1u);
        std::string src;
        ASSERT_EQ(element_attribute_get(host.tree(), images[0], "src", src), BH_S_OK);
        // The notification has the text as typed.
        EXPECT_EQ(host.inserted, std::vector<std::u16string>{image_test_wide(row.source)});
        // The document's src differs from the typed text exactly when a copy was made.
        EXPECT_EQ(src != row.source, row.copied) << src;
        if (!row.copied)
            continue;
        // src is used as a plain file path here, which holds because only the copied row gets this
        // far.
        struct stat st {};
        ASSERT_EQ(::stat(src.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        kx::DIB ours;
        kx::DIB theirs;
        ASSERT_TRUE(kx::image_load_file_w(image_test_path(src), ours));
        ASSERT_TRUE(kx::image_load_file_w(image_test_path(reference), theirs));
        ASSERT_EQ(ours.width(), theirs.width());
        ASSERT_EQ(ours.height(), theirs.height());
        // The original is 40 wide, so 24 shows that the copy was really turned; matching the
        // reference alone would not say which way up both are.
        EXPECT_EQ(ours.width(), 24);
        // Samples every fifth pixel in both directions, which is enough for a smooth gradient and
        // would still show a picture turned the wrong way.
        for (int y = 0; y < ours.height(); y += 5)
            for (int x = 0; x < ours.width(); x += 5) {
                const uint32_t a = ours.pixel_get(x, y);
                const uint32_t b = theirs.pixel_get(x, y);
                // Compares the three colour bytes one at a time and ignores the top byte. A
                // difference of up to 6 is allowed, since the two pictures went through different
                // JPEG handling.
                for (int shift = 0; shift < 24; shift += 8)
                    EXPECT_NEAR(int((a >> shift) & 0xFF), int((b >> shift) & 0xFF), 6) << x << "," << y;
            }
        ::unlink(src.c_str());
    }
}

} // namespace
