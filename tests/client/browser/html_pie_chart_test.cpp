// Insert Pie Chart headless, answered from the moment its windows show:
// the size fields' range and defaults, one row's chart and its label, the
// preview (the error box for an empty table, else the preview window),
// the insert inline as a JPEG data URI that base64 -d and identify read
// back, and as a private temporary .jpg file kept until exit; the sizes
// kept in rovevava.ini; Cancel inserts nothing.

#include "client/browser/html_pie_chart.h"

#include "client/browser/html_view_control.h"
#include "dialogs/kx_image_preview.h"
#include "dialogs/kx_pie_chart.h"
#include "draw/image/kx_dib.h"
#include "draw/image/kx_image.h"
#include "files/io/kx_delete_at_exit.h"
#include "system/config/kx_config.h"
#include "window/kx_framework.h"

#include "tests/client/browser/design_marks.h"
#include "tests/dialogs/prompt_world.h"
#include "tests/support/command_output.h"
#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace ostrel;

namespace {

// Fixture for the tests that open the dialog through the control's menu. They first put a callback
// in g_on_shown, which fills in and answers the dialog as it shows, then call menu_command and
// read the results once it returns. The callback has to be in place before that call.
class PieChartInsertTest : public kx::prompt_world::PromptTest {
public:
    kx::AttachedWindow window;

    void SetUp() override
    {
        PromptTest::SetUp();
        // Runs after the base set-up; a fatal failure here makes gtest skip the test's body.
        ASSERT_NE(kx::native_attach(window), kx::HWND(0));
    }
    void TearDown() override
    {
        // The callbacks capture locals of the test body by reference, and those are gone by now.
        // Clearing the callback before the base tear-down keeps a window shown there from reaching
        // them.
        kx::prompt_world::g_on_shown = nullptr;
        PromptTest::TearDown();
    }
    // Parent, rectangle and layout are given before the control is created, and the markup goes in
    // last. A failed ASSERT leaves only this helper, not the test that called it.
    void open(RoveVavaControl& c)
    {
        c.parent_set(&window);
        c.relayout(0);
        c.rect_set(kx::Rect(0, 0, 599, 399));
        c.shown_set(true);
        c.layout();
        ASSERT_TRUE(c.ensure_created());
        c.host().editable_set();
        ASSERT_EQ(c.html_set("<html><body style=\"margin:0\"><p>chart:|</p></body></html>"), BH_S_OK);
        ostrel::test::marks_take(c.host());
    }
    std::string html(RoveVavaControl& c)
    {
        std::string out;
        (void)c.html_get(out);
        return out;
    }
    // The slices as rows of the table.
    static void rows_fill(PieChartWindow& w, const std::vector<std::pair<const char16_t*, int>>& slices)
    {
        // row_add returns the index that both cell calls need. Column 0 takes the name as text,
        // column 1 the value as a number.
        for (const auto& s : slices) {
            const int r = w.table.row_add();
            (void)w.table.cell_text_set_w(r, 0, s.first);
            (void)w.table.cell_int_set(r, 1, s.second);
        }
    }
    static std::string text_of(kx::Editbox& e)
    {
        kx::String t;
        e.text_get(t);
        // data may be null for an empty text, and a std::string may not be built from null.
        return t.data ? std::string(t.data, static_cast<size_t>(t.length)) : "";
    }
    // The src of the first IMG of the markup.
    static std::string image_source(const std::string& markup)
    {
        // Gives an empty string when there is no image or no src. For <img src="a.jpg"> the tag is
        // at 0 and src=" at 5, so the value starts at 10, the closing quote is at 15, and 15 - 5 -
        // 5 leaves the five characters of a.jpg.
        const size_t img = markup.find("<img");
        if (img == std::string::npos)
            return std::string();
        const size_t src = markup.find("src=\"", img);
        if (src == std::string::npos)
            return std::string();
        const size_t end = markup.find('"', src + 5);
        return markup.substr(src + 5, end - src - 5);
    }
};

} // namespace

TEST(PieChartValues, SizesZoomAndLabels)
{
    struct Case {
        int32_t n;
        bool in_range;
    } cases[] = {{10, true}, {2000, true}, {640, true}, {5, false}, {2001, false}, {0, false}, {-10, false}};
    // Both ends, 10 and 2000, belong to the range; 2001 is the first value past the upper one.
    for (const Case& c : cases)
        EXPECT_EQ(pie_chart_size_in_range(c.n), c.in_range) << c.n;
    // What is drawn stays inside the range, whatever was typed.
    EXPECT_EQ(pie_chart_size_value("5"), 10);
    EXPECT_EQ(pie_chart_size_value("2001"), 2000);
    // Letters after the number are ignored, and a field without a number counts as too small, so
    // it gives the lower limit and not an error.
    EXPECT_EQ(pie_chart_size_value("300px"), 300);
    EXPECT_EQ(pie_chart_size_value(""), 10);
    // The labels keep one pixel size on every screen.
    EXPECT_DOUBLE_EQ(pie_chart_text_zoom(96), 2.0);
    // Zoom times screen resolution is the constant: 2.0 * 96 = 192, so at 144 the zoom has to be
    // 192 / 144, about 1.33.
    EXPECT_DOUBLE_EQ(pie_chart_text_zoom(144) * 144, pie_chart_text_zoom(96) * 96);
    EXPECT_EQ(pie_slice_label(u"Apples", u"3"), u"Apples 3");
    // The space between name and value is written even when both are empty.
    EXPECT_EQ(pie_slice_label(u"", u""), u" ");
}

TEST_F(PieChartInsertTest, OneRowDrawsOneSliceAtTheFieldsSize)
{
    // The window isn't shown in this test: the defaults, the columns and chart_render have to work
    // on a freshly built object.
    PieChartWindow w;
    EXPECT_EQ(w.width_get(), PIE_CHART_DEFAULT_WIDTH);
    EXPECT_EQ(w.height_get(), PIE_CHART_DEFAULT_HEIGHT);
    ASSERT_EQ(w.table.column_count(), 2);
    EXPECT_EQ(w.table.columns[0].title, "Slice Name");
    EXPECT_EQ(w.table.columns[1].title, "Value");
    EXPECT_EQ(w.table.columns[1].kind, kx::TABLE_KIND_NUMBER);
    kx::DIB none;
    EXPECT_FALSE(w.chart_render(none)) << "an empty table draws nothing";

    rows_fill(w, {{u"Apples", 3}});
    (void)w.width_box.text_set("300");
    (void)w.height_box.text_set("200");
    kx::DIB out;
    ASSERT_TRUE(w.chart_render(out));
    EXPECT_EQ(out.width(), 300);
    EXPECT_EQ(out.height(), 200);
    EXPECT_EQ(out.bits_per_pixel(), 24);
    // The one slice fills the disc: its middle is of the first slice's
    // (shaded) colour, its strongest channel the palette colour's.
    const kx::Color first = kx::pie_slice_color(1);
    // The sampled point depends on the 300 by 200 size set above: it is at half the height and
    // must lie within the disc. Change the sizes and it may have to move.
    const kx::Color middle(out.colour_at(100, 100));
    // Gives 0 for red, 1 for green, 2 for blue, with ties going to the earlier one: 90, 90, 10
    // gives 0. Shading alters the exact colour, so only the dominant channel is compared.
    auto strongest = [](const kx::Color& c) {
        return c.red() >= c.green() && c.red() >= c.blue() ? 0 : c.green() >= c.blue() ? 1 : 2;
    };
    EXPECT_NE(middle.value & 0xFFFFFF, 0xFFFFFFu) << "the pie's middle is blank";
    EXPECT_EQ(strongest(middle), strongest(first));
    // Writes a picture for viewing only when the variable is set; the result is ignored, so a
    // failed save doesn't fail the test.
    if (const char* dir = std::getenv("OSTREL_SCREENSHOT_DIR"))
        (void)kx::image_save_file(kx::String::from_cstr((std::string(dir) + "/pie-one.png").c_str()), out, 0);
    // A typed width outside the range draws at its edge.
    (void)w.width_box.text_set("5");
    // The same DIB is passed again, so chart_render has to replace the 300 wide picture it holds.
    ASSERT_TRUE(w.chart_render(out));
    EXPECT_EQ(out.width(), PIE_CHART_SIZE_MIN);
}

TEST_F(PieChartInsertTest, PreviewShowsTheChartOrTheError)
{
    RoveVavaControl c;
    open(c);
    int previews = 0;
    int chart_width = 0;
    bool empty_checked = false;
    // Called for the dialog and again for the preview it opens, so the window's type decides which
    // of the two is being answered.
    kx::prompt_world::g_on_shown = [&](kx::WindowBase& shown) {
        if (auto* p = dynamic_cast<kx::ImagePreviewWindow*>(&shown)) {
            ++previews;
            EXPECT_EQ(std::string(p->title.data ? p->title.data : ""), "Preview Pie Chart");
            chart_width = p->image.width();
            p->command_post(kx::COMMAND_CANCEL);
            return;
        }
        auto* w = dynamic_cast<PieChartWindow*>(&shown);
        if (!w)
            return;
        EXPECT_EQ(std::string(w->title.data ? w->title.data : ""), "Insert Pie Chart");
        // Empty: the box, no preview window.
        w->command(PIE_CHART_COMMAND_PREVIEW);
        EXPECT_EQ(previews, 0);
        // Comparing the whole list also proves that exactly one box came up.
        EXPECT_EQ(boxes(), (std::vector<std::string>{"Error|Failed to generate pie chart."}));
        // Without this flag the checks inside the callback could be skipped unnoticed if the
        // dialog didn't open.
        empty_checked = true;
        rows_fill(*w, {{u"Red", 2}, {u"Blue", 1}});
        w->command(PIE_CHART_COMMAND_PREVIEW);
        w->command_post(kx::COMMAND_CANCEL);
    };
    c.menu_command(16354);
    EXPECT_TRUE(empty_checked);
    EXPECT_EQ(previews, 1);
    // The size fields were left alone, so the default holds only while no other size is saved in
    // rovevava.ini.
    EXPECT_EQ(chart_width, PIE_CHART_DEFAULT_WIDTH);
    EXPECT_EQ(html(c).find("<img"), std::string::npos) << "Cancel inserted a picture";
    c.window_detach();
}

TEST_F(PieChartInsertTest, InsertedInlineAsAJpegDataUri)
{
    RoveVavaControl c;
    open(c);
    // This setting selects the data URI; the test after this one leaves it alone and gets a file.
    c.inline_pictures_set(true);
    kx::prompt_world::g_on_shown = [&](kx::WindowBase& shown) {
        if (auto* w = dynamic_cast<PieChartWindow*>(&shown)) {
            rows_fill(*w, {{u"Mail", 70}, {u"Spam", 30}});
            (void)w->width_box.text_set("320");
            (void)w->height_box.text_set("160");
            w->command_post(kx::COMMAND_OK);
        }
    };
    c.menu_command(16354);
    const std::string src = image_source(html(c));
    const std::string prefix = "data:image/jpeg;base64,";
    // Fatal because the substr below throws when src is shorter than the prefix. The message is
    // cut to 400 characters, as the encoded picture is long.
    ASSERT_EQ(src.compare(0, prefix.size(), prefix), 0) << html(c).substr(0, 400);
    const std::string folder = test_world::temp_folder("piechart");
    test_world::write_file(folder + "/chart.b64", src.substr(prefix.size()));
    // Outside tools decode the picture, so the check doesn't lean on the program's own JPEG or
    // base64 code.
    EXPECT_EQ(test_support::command_output("base64 -d " + folder + "/chart.b64 | identify -format '%m %w %h' -"),
              "JPEG 320 160");
    // The sizes are kept for the next run.
    kx::String ini = kx::rovevava_ini_path();
    const std::string saved = test_world::read_all(std::string(ini.data, static_cast<size_t>(ini.length)));
    // The raw text is searched, so renaming the section or the key, which would lose sizes already
    // saved, fails here.
    EXPECT_NE(saved.find("[PieChart]"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Width=320"), std::string::npos) << saved;
    PieChartWindow again;
    ASSERT_TRUE(again.show(&window, "Insert Pie Chart"));
    again.state_exchange(true);
    EXPECT_EQ(text_of(again.width_box), "320");
    EXPECT_EQ(text_of(again.height_box), "160");
    again.destroy(kx::CLOSE_FINAL);
    c.window_detach();
}

TEST_F(PieChartInsertTest, InsertedAsAPrivateFileKeptUntilExit)
{
    RoveVavaControl c;
    open(c);
    kx::prompt_world::g_on_shown = [&](kx::WindowBase& shown) {
        if (auto* w = dynamic_cast<PieChartWindow*>(&shown)) {
            rows_fill(*w, {{u"One", 1}});
            (void)w->width_box.text_set("200");
            (void)w->height_box.text_set("100");
            w->command_post(kx::COMMAND_OK);
        }
    };
    c.menu_command(16354);
    const std::string src = image_source(html(c));
    // With fewer than four characters, size() - 4 would wrap to a huge offset and substr would
    // throw.
    ASSERT_GT(src.size(), 4u) << html(c);
    EXPECT_EQ(src.substr(src.size() - 4), ".jpg");
    std::string path = src;
    if (path.rfind("file://", 0) == 0)
        path = path.substr(7);
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
    // The mask drops the file type bits; 0600 lets the owner alone read and write.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(test_support::command_output("identify -format '%m %w %h' '" + path + "'"), "JPEG 200 100");
    EXPECT_TRUE(boxes().empty());
    c.window_detach();
    (void)kx::files_delete_at_exit_now();
    // The exit clean-up was run early by the call above. The stat before it proved that the file
    // existed until then.
    EXPECT_NE(::stat(path.c_str(), &st), 0) << "the chart outlived the program";
}
