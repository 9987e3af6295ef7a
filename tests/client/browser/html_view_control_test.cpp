// The read-only HTML view control without a display: a document from
// memory, its modes, font-size zoom, clearing, drawing into a DC, and the
// link balloon asked for (with the link's address) through the balloon
// hooks when the mouse rests on a link.

#include "client/browser/browser_document.h"
#include "client/browser/html_view_control.h"
#include "window/kx_framework.h"
#include "platform/gdi/pf_gdi.h"
#include "platform/gdi/pf_gdi_bitmap.h"

#include "tests/draw/draw_world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ostrel;

namespace {

std::vector<std::string> g_balloons;

bool balloon_record(const kx::BalloonTip& tip)
{
    g_balloons.emplace_back(tip.text.length > 0 ? std::string(tip.text.data, static_cast<size_t>(tip.text.length))
                                                : std::string());
    return true;
}

} // namespace

TEST(HtmlViewControl, ShowsModesZoomsClearsAndDraws)
{
    kx::DrawWorld world;
    RoveVavaControl view;
    EXPECT_EQ(view.type_get(), CONTROL_TYPE_HTML);
    EXPECT_TRUE(view.attach(nullptr));
    EXPECT_TRUE(view.is_empty());
    EXPECT_TRUE(view.wait_ready(100));
    ASSERT_EQ(view.html_set("<body style=\"margin:0\"><p style=\"margin:0\">Hello <b>there</b></p></body>"), BH_S_OK);
    EXPECT_FALSE(view.is_empty());
    std::string html;
    ASSERT_TRUE(view.html_get(html));
    EXPECT_NE(html.find("<b>there</b>"), std::string::npos);
    // The viewer's user agent (expanded at the load), restricted by default.
    EXPECT_EQ(view.host().user_agent(), BrowserHost::browser_user_agent_get() + u" Ostrel/21.0");
    view.restricted_mode_set();
    EXPECT_FALSE(view.host().content_trusted());
    view.permissive_mode_set();
    EXPECT_TRUE(view.host().content_trusted());
    EXPECT_TRUE(view.host().view().policy().images_trusted);
    view.restricted_mode_set();
    EXPECT_FALSE(view.host().view().policy().images_trusted);
    // Font-size steps of 5 %.
    view.font_size_step(2);
    EXPECT_DOUBLE_EQ(view.host().zoom_factor(), 1.1);
    std::string size;
    EXPECT_EQ(element_style_property_get(view.host().tree(), kx::HtmlDocTree::BODY, "font-size", size), BH_S_OK);
    EXPECT_EQ(size, "110%");
    // Ctrl+A and the selected text.
    EXPECT_TRUE(view.key_down('A', 2));
    EXPECT_EQ(view.selected_text(), u"Hello there");
    // Drawn into any DC.
    kx::PfBitmapInfoHeader header;
    header.width = 200;
    header.height = -50;
    header.bit_count = 32;
    void* bits = nullptr;
    const kx::HBITMAP bitmap = kx::pf_create_dib_section(0, &header, 0, &bits);
    const kx::HDC dc = kx::pf_create_compatible_dc(0);
    kx::pf_select_object(dc, bitmap);
    std::fill(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + 200 * 50, 0x00FFFFFFu);
    view.draw_to(dc, 0, 0, 200, 50);
    int dark = 0;
    for (int i = 0; i < 200 * 50; ++i)
        dark += (static_cast<uint32_t*>(bits)[i] & 0xFFFFFF) != 0xFFFFFF ? 1 : 0;
    EXPECT_GT(dark, 20);
    kx::pf_delete_dc(dc);
    kx::pf_delete_object(bitmap);
    view.clear();
    EXPECT_TRUE(view.is_empty());
}

TEST(HtmlViewControl, RestingOnALinkAsksForItsBalloon)
{
    kx::DrawWorld world;
    kx::ControlBalloonHooks hooks;
    hooks.show = balloon_record;
    const kx::ControlBalloonHooks saved = kx::control_balloon_hooks();
    kx::control_balloon_hooks_set(hooks);
    g_balloons.clear();
    RoveVavaControl view;
    ASSERT_TRUE(view.attach(nullptr));
    view.html_set("<body style=\"margin:0\"><div style=\"height:20px\"><a href=\"https://x.test/page\">link</a></div>"
                  "<div style=\"height:20px\">plain</div></body>");
    // The move asks for the tooltip; the window's next round shows it.
    view.mouse_move(5, 28, 0);
    view.timer_tick();
    EXPECT_TRUE(g_balloons.empty());
    view.mouse_move(5, 8, 0);
    view.timer_tick();
    ASSERT_EQ(g_balloons.size(), 1u);
    EXPECT_EQ(g_balloons[0], "https://x.test/page");
    // Moving off the link takes its balloon down, when the balloon is its.
    static int hides = 0;
    static const kx::Control* owner = nullptr;
    hides = 0;
    kx::balloon_help_hide_set([] { ++hides; });
    hooks.owner_control = [] { return owner; };
    kx::control_balloon_hooks_set(hooks);
    owner = &view;
    view.mouse_move(5, 28, 0);
    EXPECT_EQ(hides, 1);
    owner = nullptr;
    view.mouse_move(5, 8, 0);
    view.timer_tick();
    view.mouse_move(5, 28, 0);
    view.timer_tick();
    EXPECT_EQ(hides, 1) << "another control's balloon stays";
    kx::balloon_help_hide_set(nullptr);
    ASSERT_EQ(g_balloons.size(), 2u);
    // Off when the setting is off.
    RoveVavaControl::link_balloons_set(false);
    view.mouse_move(5, 28, 0);
    view.timer_tick();
    view.mouse_move(5, 8, 0);
    view.timer_tick();
    EXPECT_EQ(g_balloons.size(), 2u);
    RoveVavaControl::link_balloons_set(true);
    kx::control_balloon_hooks_set(saved);
}
