#pragma once
// The "Surface Editor": one skin surface edited in a modal window (its
// colour type with up to four colours, and an optional stock texture or
// image file tiled, centred or stretched), with a live preview and the
// colour commands of its menus.
//
// GUI thread only.

#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_button.h"
#include "controls/kx_check_box.h"
#include "controls/kx_group_box.h"
#include "controls/kx_radio_button.h"
#include "controls/kx_static.h"
#include "controls/kx_swatch.h"
#include "controls/kx_text_control.h"
#include "controls/pickers/kx_color_edit.h"
#include "controls/pickers/kx_file_edit.h"
#include "draw/kx_surface.h"
#include "window/kx_menu.h"
#include "window/kx_window_base.h"

#include <cstdint>
#include <string>

namespace kx {

constexpr int32_t SURFACE_EDITOR_COLOUR_CHANGED = 11472;
constexpr int32_t SURFACE_EDITOR_BROWSE_TEXTURE = 11274;
constexpr int32_t SURFACE_EDITOR_BROWSE_FILE = 1931;
constexpr int32_t SURFACE_EDITOR_SIZE_PERCENT = 11344;
// The colour tools of the Effect and Color menus.
constexpr int32_t SURFACE_EDITOR_CYLINDER = 1928;
constexpr int32_t SURFACE_EDITOR_SPLIT = 1932;
constexpr int32_t SURFACE_EDITOR_PYRAMID = 1933;
constexpr int32_t SURFACE_EDITOR_DOME = 1934;
constexpr int32_t SURFACE_EDITOR_ADJUST = 1935;
constexpr int32_t SURFACE_EDITOR_AVERAGE_REPORT = 11538;

// The four effects: one chosen colour made into a whole gradient.
enum class SurfaceEffect { cylinder, dome, pyramid, split };

struct SurfaceTypeEntry {
    const char* text;
    int32_t value;
};
// The colour types and image types in the order their lists show them.
extern const SurfaceTypeEntry k_surface_colour_types[14];
extern const SurfaceTypeEntry k_surface_image_types[4];

// The label of colour k (1..4) for the colour type; null for a type
// outside 0..13.
const char* surface_colour_label(int32_t colour_type, int k);
// How many colours the type paints with (1 to 4).
int surface_colours_used(int32_t colour_type);
// A surface side as its field shows it: "" with alter false when unset and
// no factor; else "<factor>*", the pixels, or "<n>%" for -n.
std::string surface_size_text(int32_t value, bool factor_given, float factor, bool& alter);
// The field read back: unset unless alter; '*' a factor; '%' -n with n
// clamped to 1..100; 0 unset.
void surface_size_read(bool alter, const std::string& text, int32_t& value, bool& factor_given, float& factor);
// The '%' button: every '%' removed, or one appended when there is none.
std::string surface_size_percent_toggle(const std::string& text);
// The command that copies colour `from` into colour `to` (1..4), 0 for none.
int32_t surface_copy_command(int from, int to);
// The command that swaps two colours, 0 for none.
int32_t surface_swap_command(int a, int b);
// The command that sets colour k to the image average.
int32_t surface_average_command(int k);

// A width or height field with its "%" button.
class SurfaceSizeField : public Editbox {
public:
    bool subcontrol_clicked(Control* c) override;
};

// The stock-texture list; its "Browse" button asks the window to browse.
class SurfaceStockList : public ComboboxControl {
public:
    bool menu_command(int id) override;
};

// A colour field whose context menu holds its colour's commands.
class SurfaceColourEdit : public ColorEditControl {
public:
    int index = 1; // 1..4
    bool context_menu_build(Menu& menu, uint32_t source, Point at) override;
    bool menu_command(int id) override;
};

class SurfaceEditorWindow : public WindowBase, public ComboboxWindowHooks {
public:
    SurfaceEditorWindow();
    ~SurfaceEditorWindow() override;
    SurfaceEditorWindow(const SurfaceEditorWindow&) = delete;
    SurfaceEditorWindow& operator=(const SurfaceEditorWindow&) = delete;

    String title_text;
    String subtitle;
    MenuBar bar;
    GroupboxControl colour_group, image_group;
    TextControl colour_type_label, image_type_label;
    ComboboxControl colour_type, image_type;
    SurfaceStockList stock_list;
    TextControl colour_labels[4];
    SurfaceColourEdit colours[4];
    ButtonControl averages[4];
    RadioControl use_stock, use_file;
    FileEditControl image_file;
    CheckboxControl alter_width, alter_height;
    SurfaceSizeField width_field, height_field;
    TextControl offset_x_label, offset_y_label, offset_d_label, brightness_label;
    Editbox offset_x, offset_y, offset_d, brightness;
    TextControl preview_label;
    SurfaceControl preview;
    DividerControl divider;
    ButtonControl ok_button, cancel_button, help_button;
    ButtonControl* stock_browse_button = nullptr; // the stock list's, owned by it
    bool loading = false;

    // Modal over the parent: true with the surface rebuilt when confirmed.
    bool edit(WindowBase* parent, Surface& surface);
    void show(WindowBase* parent);
    std::string caption_get() const;
    void surface_load(const Surface& surface);
    void surface_build(Surface& out);
    void preview_refresh();
    void labels_update();
    void enable_states_update() override;
    using WindowBase::state_exchange;
    void state_exchange(bool loading_state);
    void stock_list_fill();
    // The texture browser; its choice put into the controls.
    bool stock_browse();
    // The stock texture chosen: the list filled, "Use stock texture:"
    // checked, "None" made "Tile", the preview rebuilt.
    void stock_choose(int number);
    void image_type_from_none();

    // ===== The colour tools (kx_surface_tools.cpp) =====
    // Each effect asks for a colour and its numbers, then puts the
    // gradient into the controls; Cancel changes nothing.
    void cylinder_effect();
    void dome_effect();
    void pyramid_effect();
    void split_effect();
    // The effect's colours from c and its numbers (one, three for the
    // split) into the colour fields, with its colour type and no image.
    void effect_apply(SurfaceEffect effect, Color c, const int32_t* numbers);
    // "Adjust Colors": the lightness and/or saturation of all four colours
    // scaled.
    void colors_adjust();
    void colors_adjust_apply(bool luminosity, double luminosity_factor, bool saturation, double saturation_factor);
    static void color_lightness_scale(ColorEditControl& edit, double f);
    static void color_saturation_scale(ColorEditControl& edit, double f);
    // "Average Color": the surface's average colour in three notations.
    void average_color_report();

    void on_create() override;
    void on_destroy() override;
    void layout() override;
    void command(int32_t id) override;
    void control_change_after(Control* c) override;
    void checkbox_changed(Control* c, bool on) override;
    void radio_changed(Control* c, bool on) override;
    bool control_clicked(Control* c, int32_t command, uint32_t modifiers) override;
    void combobox_changed(ComboboxControl* box, int32_t reason) override;

private:
    int32_t value_of(ComboboxControl& box);
    void menus_build();
};

} // namespace kx
