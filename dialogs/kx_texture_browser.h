#pragma once
// The "Texture Browser" (every stock texture as a tiled sample with its
// name, four to a row in name order; the chosen number back) with its
// "Usage" report, and the stock-texture picker control (type 34) that
// dialog descriptions make for a "texture" element: one texture shown,
// the browser a click, Space or Down away.
//
// GUI thread only.

#include "controls/kx_button.h"
#include "controls/kx_group_box.h"
#include "controls/kx_radio_button.h"
#include "controls/kx_static.h"
#include "controls/kx_swatch.h"
#include "draw/kx_surface.h"
#include "window/kx_window_base.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kx {

class TextureBrowserWindow;

constexpr uint32_t CONTROL_TYPE_STOCK_TEXTURE_PICKER = 34;
constexpr int32_t TEXTURE_COMMAND_USAGE = 11514;
constexpr int32_t TEXTURE_COMMAND_BROWSE = 11298;

// The texture numbers in the order the browser shows them: by name, byte
// by byte (capitals before small letters); textures without a name left out.
std::vector<int> stock_texture_order();
// The first texture in that order whose name begins with the letter (A to
// Y, either case); -1 for none or another key.
int stock_texture_letter_find(const std::vector<int>& order, uint32_t key);
// The frame colour drawn on a texture of that average colour: its HSL
// lightness 245 when red + green + blue is below 382, else 50.
Color stock_texture_frame_colour(Color average);

// A sample of one texture; its clicks and its "Usage" go to the browser.
class TextureSampleControl : public SurfaceControl {
public:
    TextureBrowserWindow* browser = nullptr;
    int number = -1;
    bool click(int x, int y, uint32_t flags) override;
    bool double_click(int x, int y, uint32_t flags) override;
    bool context_menu_build(Menu& menu, uint32_t source, Point at) override;
    bool menu_command(int id) override;
};

// The name of one texture, checked when it is the chosen one.
class TextureRadioControl : public RadioControl {
public:
    TextureBrowserWindow* browser = nullptr;
    int number = -1;
    using RadioControl::checked_set;
    bool double_click(int x, int y, uint32_t flags) override;
    bool context_menu_build(Menu& menu, uint32_t source, Point at) override;
    bool menu_command(int id) override;
};

struct StockTextureOption {
    TextureSampleControl sample;
    TextureRadioControl radio;
    int number = -1;
    int position = -1; // in name order
};

class TextureBrowserWindow : public WindowBase {
public:
    TextureBrowserWindow();
    ~TextureBrowserWindow() override;
    TextureBrowserWindow(const TextureBrowserWindow&) = delete;
    TextureBrowserWindow& operator=(const TextureBrowserWindow&) = delete;

    String title_text;
    String subtitle;
    int current = -1;
    GroupboxControl group;
    DividerControl divider;
    ButtonControl ok_button, cancel_button;
    std::vector<std::unique_ptr<StockTextureOption>> options; // by texture number; null: none
    std::vector<int> order;
    int32_t result_code = 0;

    using WindowBase::run;
    // Modal over the parent with current preselected: the chosen number,
    // or -1 when cancelled.
    int run(WindowBase* parent, int current_texture);
    // The caption: the title, then " - " and the subtitle when both are set.
    std::string caption_get() const;
    void position_exchange(bool saving);
    // The skin elements that tile the texture, in a box or a window.
    void usage_show(int texture);
    // Checks the texture's option and scrolls it into view.
    void choose(int number);
    // The number of the checked option, or -1.
    int checked_get() const;
    // Scrolls the group so that the option is in view.
    void option_show(int number);

    void on_create() override;
    void on_destroy() override;
    void layout() override;
    bool key_down(int32_t key, uint32_t modifiers) override;
    void radio_changed(Control* c, bool on) override;
};

class StockTexturePickerControl : public Control {
public:
    StockTexturePickerControl();
    ~StockTexturePickerControl() override;
    StockTexturePickerControl(const StockTexturePickerControl&) = delete;
    StockTexturePickerControl& operator=(const StockTexturePickerControl&) = delete;

    int texture = 0;
    int32_t change_command = 0; // posted to the window on a change; 0 none
    Surface surface;
    Color average = Color(0xFFFFFFFFu);
    Color frame_colour = Color(0);
    ButtonControl browse_button;
    double disabled_factor = 0.9;

    void texture_set(int number);
    // The picture and colours brought up to the number (while shown).
    void refresh();
    // The browser over the window; its choice taken. False when cancelled
    // or not possible (hidden or disabled).
    bool browse();

    // The texture number, as dialog forms exchange it.
    void value_get(Var& out) override;
    bool value_set(const Var& v) override;
    int min_height_get(int width) override;
    void layout() override;
    void paint(DeviceContext& dc) override;
    void subcontrols_register() override;
    void window_attaching() override;
    void shown_changed(bool shown) override;
    bool click(int x, int y, uint32_t flags) override;
    bool key_down(uint32_t key, uint32_t modifiers) override;
    bool subcontrol_clicked(Control* c) override;
    bool context_menu_build(Menu& menu, uint32_t source, Point at) override;
    bool menu_command(int id) override;
};

} // namespace kx
