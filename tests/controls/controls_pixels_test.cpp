// The buttons', check boxes' and radio buttons' pictures per state, each
// state painted into its own band of one surface and compared with a small
// golden picture within a tolerance (OSTREL_GOLDEN_UPDATE=1 remakes them).

#include "tests/controls/controls_world.h"
#include "tests/support/pixel_golden.h"

#include "controls/kx_button.h"
#include "controls/kx_check_box.h"
#include "controls/kx_radio_button.h"
#include "draw/kx_device_context.h"
#include "draw/kx_skin.h"
#include "platform/gdi/pf_gdi.h"

#include <gtest/gtest.h>

#include <functional>

namespace kx {
namespace {

using namespace controls_world;

constexpr int k_width = 120;
constexpr int k_height = 26;

class ControlPixels : public ControlsTest {
public:
    // Each state's set-up, then the control painted over the window's
    // background in its band.
    void paint_states(Control& c, const std::vector<std::function<void()>>& states, test_pixels::Surface& surface)
    {
        DeviceContext dc;
        dc.hdc_set(surface.dc());
        for (size_t i = 0; i < states.size(); ++i) {
            states[i]();
            pf_set_viewport_org_ex(surface.dc(), 0, int(i) * k_height, nullptr);
            if (const Surface* s = skin_element_get(SKIN_WINDOW_BACKGROUND))
                dc.surface_paint(Rect(0, 0, k_width - 1, k_height - 1), *s, 0, 1.0);
            c.paint(dc);
        }
        pf_set_viewport_org_ex(surface.dc(), 0, 0, nullptr);
        dc.hdc_set(0);
    }
};

TEST_F(ControlPixels, ButtonStates)
{
    // Without the black edge the focus outline shows.
    setting_get(SETTING_ID_BLACK_CONTROL_EDGE)->current_value = Var(false);
    ButtonControl b, other;
    b.text_set("Send");
    other.text_set("Other");
    put(b, Rect(2, 2, k_width - 3, k_height - 3));
    put(other, Rect(200, 2, 260, 20));
    b.border_update();
    b.layout();
    const std::vector<std::function<void()>> states = {
        [&] {},                                          // normal
        [&] { b.hot_state = BUTTON_HOT_FULL; },          // hot
        [&] {
            b.hot_state = BUTTON_HOT_IDLE;
            b.button_flags |= BUTTON_PRESSED;            // pressed
        },
        [&] {
            b.button_flags &= ~BUTTON_PRESSED;
            b.enabled_set(false);                        // disabled
        },
        [&] {
            b.enabled_set(true);
            w.control_focus(&b, false);                  // focused
        },
        [&] {
            w.focus_clear(false);
            b.default_set();                             // default
        },
        [&] { b.progress = 0.5; },                       // half progress
    };
    test_pixels::Surface surface(k_width, k_height * int(states.size()), 0xFF00FF);
    paint_states(b, states, surface);
    EXPECT_EQ(surface.count(0xFF00FF), 0);
    EXPECT_TRUE(test_pixels::matches_golden(surface, test_pixels::golden_path("controls/data/button_states.png"), 24,
                                            k_width * 3));
}

TEST_F(ControlPixels, CheckBoxAndRadioStates)
{
    setting_get(SETTING_ID_BLACK_CONTROL_EDGE)->current_value = Var(false);
    CheckboxControl box;
    RadioControl radio;
    box.text_set("Keep a copy");
    radio.text_set("Plain text");
    box.style = CHECKBOX_STYLE_BORDERED;
    radio.style = CHECKBOX_STYLE_BORDERLESS;
    put(box, Rect(2, 2, k_width - 3, k_height - 3));
    put(radio, Rect(2, 2, k_width - 3, k_height - 3));
    box.border_update();
    radio.border_update();
    box.layout();
    radio.layout();
    const std::vector<std::function<void()>> box_states = {
        [&] {},                                            // unchecked
        [&] { box.checked_set(true, CHECKED_SET_QUIET); }, // checked
        [&] { box.enabled_set(false); },                   // disabled, checked
        [&] {
            box.enabled_set(true);
            w.control_focus(&box, false);                  // focused
        },
    };
    const std::vector<std::function<void()>> radio_states = {
        [&] { w.focus_clear(false); },                       // unchecked
        [&] { radio.checked_set(true, CHECKED_SET_QUIET); }, // checked
    };
    test_pixels::Surface surface(k_width, k_height * int(box_states.size() + radio_states.size()), 0xFF00FF);
    test_pixels::Surface radios(k_width, k_height * int(radio_states.size()), 0xFF00FF);
    paint_states(box, box_states, surface);
    paint_states(radio, radio_states, radios);
    // The radio bands go under the box bands.
    for (int y = 0; y < radios.height(); ++y) {
        for (int x = 0; x < k_width; ++x) {
            const uint32_t rgb = radios.pixel(x, y);
            const uint32_t bgr = ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
            pf_set_pixel(surface.dc(), x, y + k_height * int(box_states.size()), bgr);
        }
    }
    EXPECT_EQ(surface.count(0xFF00FF), 0);
    EXPECT_TRUE(test_pixels::matches_golden(surface, test_pixels::golden_path("controls/data/check_states.png"), 24,
                                            k_width * 3));
    EXPECT_TRUE(box.shown_checked_get());
}

// A focused check box or radio button shows its dotted focus outline with
// the program's own appearance settings, whatever its skin draws behind it:
// the keys move the choice, and the user must see where it is.
TEST_F(ControlPixels, FocusOutlineOfChecksAndRadios)
{
    CheckboxControl box;
    RadioControl radio;
    box.text_set("Keep a copy");
    radio.text_set("Encrypt");
    struct Row {
        const char* note;
        CheckboxControl* c;
    } rows[] = {{"check box", &box}, {"radio button", &radio}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        CheckboxControl& c = *row.c;
        put(c, Rect(2, 2, k_width - 3, k_height - 3));
        c.border_update();
        c.layout();
        test_pixels::Surface plain(k_width, k_height, 0xFF00FF), focused(k_width, k_height, 0xFF00FF);
        w.focus_clear(false);
        paint_states(c, {[] {}}, plain);
        ASSERT_TRUE(w.control_focus(&c, false));
        paint_states(c, {[] {}}, focused);
        w.focus_clear(false);
        int changed = 0;
        for (int y = 0; y < k_height; ++y)
            for (int x = 0; x < k_width; ++x)
                changed += plain.pixel(x, y) != focused.pixel(x, y) ? 1 : 0;
        EXPECT_GT(changed, 20) << "the focus outline shows";
    }
}

} // namespace
} // namespace kx
