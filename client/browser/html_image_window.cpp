// Image Properties: the dialog, the values it shows and OK's writing.

#include "client/browser/html_image_window.h"

#include "client/browser/browser_document.h"
#include "client/browser/browser_host.h"
#include "client/browser/html_dialog_fields.h"
#include "client/browser/html_view_control.h"
#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "controls/pickers/kx_color_edit.h"
#include "controls/pickers/kx_file_edit.h"
#include "core/text/kx_codepage.h"
#include "core/text/kx_utf8.h"
#include "core/values/kx_color.h"
#include "core/values/kx_serializer.h"
#include "dialogs/kx_prompt_windows.h"
#include "draw/image/kx_image.h"
#include "html/kx_html_color.h"
#include "system/config/kx_config.h"
#include "system/config/kx_globals_ini.h"
#include "system/input/kx_input.h"
#include "system/process/kx_pump.h"
#include "system/shell/kx_shell_folders.h"
#include "window/kx_framework.h"
#include "platform/text/pf_text_string.h"

#include <cstdlib>
#include <string>

namespace ostrel {

// Shows a picture's attributes and inline border style in a form and writes back what changed.
// image_properties_dialog_for reads a snapshot of the element, runs the modal window on it, takes
// the fields as a second snapshot and hands both to image_properties_apply, which compares them
// value by value inside one undo unit. A new picture starts from an empty snapshot, so the same
// comparison writes just what was filled in. Reading and writing must therefore normalize values
// alike, or an untouched field would count as a change.
const char* const IMAGE_PROPERTIES_SECTION = "ImageProps";

namespace {

constexpr uint32_t k_image_label_row = kx::FORM_NEW_ROW | kx::LAYOUT_KEEP_MIN;
constexpr uint32_t k_image_label = kx::LAYOUT_KEEP_MIN;
constexpr int32_t k_image_alt_limit = 4096;
constexpr int32_t k_image_tag = 52;

// Entry 0 must stay the empty one: values_set falls back to it for an alignment not in the list,
// and values_get reads it as no alignment. The list is walked by its size, so unlike the border
// styles it takes no closing null.
const char* const k_image_aligns[] = {"", "bottom", "middle", "top", "left", "right"};
const char* const k_image_border_styles[] = {"dashed", "dotted", "double", "groove", "hidden", "inherit",
                                             "initial", "inset", "none", "outset", "ridge", "solid", nullptr};

std::u16string image_string_w(const kx::String& s)
{
    // The string's length counts bytes, so half of it is the number of UTF-16 units.
    return s.data ? std::u16string(s.data_w(), static_cast<size_t>(s.length / 2)) : std::u16string();
}

// A whole number as the field shows it; empty stays empty.
std::string image_number_text(const std::string& value)
{
    const std::string t = dialog_trim(value);
    if (t.empty())
        return t;
    // Reading stops at the first character that is no digit: "100%" gives "100", "12px" gives "12"
    // and "auto" gives "0". The shortened text is also what apply compares with, so a width of
    // "100%" stays in the document as long as the field still says 100.
    return std::to_string(std::atoi(t.c_str()));
}

// The range bounds the value and the limit bounds the characters typed, so the two must agree:
// 9999 goes with 4 and 99 with 2.
kx::Editbox* image_number_field(kx::DialogForm& form, uint32_t label_flags, const char* label, double high,
                                int32_t limit, const char* tip_title, const char* tip)
{
    form.right_text_add(label_flags, label);
    kx::Editbox* e = form.editbox_add(0);
    e->spin_buttons_add();
    e->value_kind = kx::EDIT_VALUE_INTEGER;
    e->range_set(0, high);
    e->limit_set(limit);
    e->tips_set(tip_title, tip, nullptr, 0);
    return e;
}

// Only a leading slash counts, so web addresses, data URIs and relative paths are never taken for
// a local file by the upright step in image_properties_apply.
bool image_is_absolute_file(const std::u16string& path) { return !path.empty() && path[0] == u'/'; }

} // namespace

// ===== Reading =====

ImagePropertiesValues image_properties_read(BrowserHost& host, int32_t image)
{
    ImagePropertiesValues v;
    // A new picture, or a node that is no element, gives the default values: empty texts and no
    // border colour.
    if (image < 0 || !element_is(host.tree(), image))
        return v;
    const kx::HtmlDocTree& tree = host.tree();
    std::string text;
    (void)element_attribute_get(tree, image, "src", text);
    v.src = dialog_u16_of(text);
    // The buffer is shared by the reads, so it is emptied first; otherwise an element without alt
    // could show its src as the alternate text.
    text.clear();
    (void)element_attribute_get(tree, image, "alt", text);
    v.alt = dialog_u16_of(text);
    (void)element_attribute_get(tree, image, "align", v.align);
    std::string n;
    (void)element_attribute_get(tree, image, "width", n);
    v.width = image_number_text(n);
    n.clear();
    (void)element_attribute_get(tree, image, "height", n);
    v.height = image_number_text(n);
    n.clear();
    (void)element_attribute_get(tree, image, "border", n);
    v.border = image_number_text(n);
    // A spacing that reads as 0 is shown empty, so "0" and "0px" both open as a blank field. Apply
    // follows the same rule when it writes.
    for (auto [name, out] : {std::pair{"hspace", &v.hspace}, std::pair{"vspace", &v.vspace}}) {
        n.clear();
        (void)element_attribute_get(tree, image, name, n);
        *out = image_number_text(n);
        if (*out == "0")
            out->clear();
    }
    (void)element_style_property_get(tree, image, "border-color", v.border_color);
    // The colour is kept in two forms: the number sets the picker, while the text as written in
    // the style is what apply compares with.
    v.border_colour = kx::html_color_parse_css(dialog_trim(v.border_color).c_str()).value;
    (void)element_style_property_get(tree, image, "border-style", v.border_style);
    return v;
}

// ===== The window =====

ImagePropertiesWindow::ImagePropertiesWindow()
{
    // Fields are added in the order they appear. A label with k_image_label_row starts a new row
    // and one with k_image_label stays on the current row, so Width and Height share a row, as do
    // the two spaces, alignment with border thickness, and border colour with border style.
    kx::DialogForm& f = form;
    f.right_text_add(k_image_label_row, "Source:");
    source = f.file_edit_add_w();
    source->base_folder_set_w(kx::documents_folder_w());
    source->image_filter_set(kx::documents_folder_w());
    source->settings_key_set("Source");
    source->tips_set("Source", "The URL of an image on a website, or the filepath of a local image.", nullptr, 0);
    f.focus_control = source;

    f.right_text_add(k_image_label_row, "Alternate text:");
    alt = f.editbox_add(0);
    alt->limit_set(k_image_alt_limit);
    alt->tips_set("Alternate Text", "A description of the image that might be displayed if the image cannot be.",
                  nullptr, 0);

    width = image_number_field(f, k_image_label_row, "Width:", 9999, 4, "Width",
                               "The width of the image, in pixels.  If blank, the width is automatically calculated.");
    height = image_number_field(
        f, k_image_label, "Height:", 9999, 4, "Height",
        "The height of the image, in pixels.  If blank, the height is automatically calculated.");
    hspace = image_number_field(
        f, k_image_label_row, "Horizontal space:", 9999, 4, "Horizontal Space",
        "The horizontal space, in pixels, that the image occupies.  The image is centered in this space.");
    vspace = image_number_field(
        f, k_image_label, "Vertical space:", 9999, 4, "Vertical Space",
        "The vertical space, in pixels, that the image occupies.  The image is centered in this space.");

    f.right_text_add(k_image_label_row, "Alignment:");
    align = f.dropdown_list_add(0);
    for (const char* a : k_image_aligns)
        (void)align->entry_add(a, 0, nullptr, 0);
    align->tips_set("Alignment", "The position of the image relative to the line of text that it is on.", nullptr, 0);
    border = image_number_field(f, k_image_label, "Border thickness:", 99, 2, "Border",
                                "The thickness of the solid border that surrounds the image.");

    f.right_text_add(k_image_label_row, "Border color:");
    border_color = f.color_edit_add(0);
    border_color->tips_set("Border Color", "The color of the border.", nullptr, 0);
    f.right_text_add(k_image_label, "Border style:");
    border_style = f.combobox_add(0);
    border_style->entries_add_array(k_image_border_styles);
    border_style->tips_set("Border Style", "The style of the border.", nullptr, 0);

    (void)standard_buttons_add(kx::FORM_BUTTONS_KEEP_WINDOW_FLAGS | kx::FORM_BUTTONS_SPACER);
    // Set here rather than in settings_exchange, so that a caller can replace or empty it before
    // the settings are loaded.
    state_file = kx::rovevava_ini_path();
}

ImagePropertiesWindow::~ImagePropertiesWindow() = default;

void ImagePropertiesWindow::values_set(const ImagePropertiesValues& v, bool new_image)
{
    (void)source->text_set_w(v.src.c_str());
    (void)alt->text_set_w(v.alt.c_str());
    width->text_set(v.width.c_str());
    height->text_set(v.height.c_str());
    hspace->text_set(v.hspace.c_str());
    vspace->text_set(v.vspace.c_str());
    border->text_set(v.border.c_str());
    if (!align->text_select(v.align.c_str()))
        (void)align->select(0);
    // Black at first; a picture's own colour when it has one.
    const uint32_t shown = !new_image && v.border_colour != kx::COLOR_NONE ? (v.border_colour & 0xFFFFFF) : 0;
    border_color->color_set(shown, kx::COLOR_SET_NO_UNDO | kx::COLOR_SET_QUIET);
    // Taken back from the control instead of from shown, so that colour_unchanged compares two
    // values the picker itself holds.
    colour_shown_ = border_color->color;
    border_style->text_set(v.border_style.c_str());
}

ImagePropertiesValues ImagePropertiesWindow::values_get() const
{
    ImagePropertiesValues v;
    v.src = source->units_get();
    v.alt = alt->units_get();
    v.width = dialog_trim(dialog_text_of(width));
    v.height = dialog_trim(dialog_text_of(height));
    v.hspace = dialog_trim(dialog_text_of(hspace));
    v.vspace = dialog_trim(dialog_text_of(vspace));
    v.border = dialog_trim(dialog_text_of(border));
    // Both the empty entry (0) and no selection (negative) mean no alignment.
    v.align = align->selected_index() > 0 ? dialog_text_of(align) : std::string();
    // The mask leaves 24 bits, so values read from the window always carry a real colour and never
    // COLOR_NONE. Whether the user chose it is told separately by colour_unchanged.
    v.border_colour = border_color->color & 0xFFFFFF;
    const kx::String html = kx::Color(v.border_colour).html_text();
    v.border_color = html.data && html.length > 0 ? std::string(html.data, static_cast<size_t>(html.length))
                                                  : std::string();
    v.border_style = dialog_trim(dialog_text_of(border_style));
    return v;
}

bool ImagePropertiesWindow::colour_unchanged() const { return border_color->color == colour_shown_; }

void ImagePropertiesWindow::settings_exchange(bool load)
{
    // An empty file name turns the remembered state off, for loading and saving alike.
    if (state_file.length == 0)
        return;
    kx::IniSerializer ini;
    ini.file = state_file;
    ini.saving = load ? 0 : 1;
    if (!ini.begin_group(IMAGE_PROPERTIES_SECTION))
        return;
    (void)position_exchange(&ini, "WindowPosition");
    controls_exchange(ini);
}

// ===== OK =====

int32_t image_properties_apply(BrowserHost& host, int32_t image, const ImagePropertiesValues& before,
                               const ImagePropertiesValues& after, bool colour_unchanged)
{
    const bool new_image = image < 0;
    // Opened before the insert, so that the new element and all its attributes are undone in one
    // step. Every way out from here on has to end the unit.
    host.undo_unit_begin(new_image ? "Insert Image" : "Image Properties");
    if (new_image) {
        int32_t made = -1;
        // INSERT_UNIT_OWNED keeps the insert from opening an undo unit of its own, as this
        // function already holds one.
        const int32_t hr = host.element_insert_a(k_image_tag, "", &made, BrowserHost::INSERT_UNIT_OWNED);
        std::string tag;
        // The node is checked before anything is written to it. If the insert reported success but
        // gave no IMG, hr is no error, so BH_E_FAIL is returned in its place.
        if (hr < 0 || made < 0 || element_tag_get(host.tree(), made, tag) != BH_S_OK ||
            tag != "IMG") {
            host.undo_unit_end();
            return hr < 0 ? hr : BH_E_FAIL;
        }
        image = made;
    }
    if (after.src != before.src) {
        std::u16string src = after.src;
        // Only a changed source that is a local file gets here, and only when the host asks for
        // it. Editing other values of a picture never touches its file.
        if (host.jpeg_upright() && image_is_absolute_file(src)) {
            kx::WaitCursor wait;
            (void)kx::messages_pump_no_input();
            kx::String from;
            from.set_w(src.data(), static_cast<int>(src.size()));
            kx::String upright;
            // When an upright copy is made, src names that copy, and the copy is registered for
            // deletion at exit. If the call fails or names no file, the source is written as it
            // was entered.
            if (kx::image_jpeg_file_upright(from, upright) && upright.length > 0) {
                src = image_string_w(upright);
                kx::file_delete_at_exit_w(src.c_str());
            }
        }
        dialog_attribute_write(host, image, "src", kx::pf_utf8_string(src));
    }
    if (after.alt != before.alt)
        dialog_attribute_write(host, image, "alt", kx::pf_utf8_string(after.alt));
    if (after.align != before.align)
        dialog_attribute_write(host, image, "align", after.align);
    if (after.width != before.width)
        dialog_attribute_write(host, image, "width", after.width);
    if (after.height != before.height)
        dialog_attribute_write(host, image, "height", after.height);
    if (after.border != before.border)
        dialog_attribute_write(host, image, "border", after.border);
    // A typed 0 is written as an empty value, matching the read side, where 0 shows as blank:
    // changing 5 to 0 passes an empty text, not "0".
    if (after.hspace != before.hspace)
        dialog_attribute_write(host, image, "hspace", after.hspace == "0" ? std::string() : after.hspace);
    if (after.vspace != before.vspace)
        dialog_attribute_write(host, image, "vspace", after.vspace == "0" ? std::string() : after.vspace);
    // A border of exactly "0" drops the colour and style even if neither field was touched. An
    // empty border field does not count as 0 and takes the other branch.
    if (after.border == "0") {
        (void)element_style_property_remove(host.tree(), image, "border-color");
        (void)element_style_property_remove(host.tree(), image, "border-style");
    } else {
        // A picker left as it opened writes nothing on a picture (it may
        // stand for no colour, or for a colour written another way); on a
        // new picture it writes the colour it shows.
        const std::string colour = after.border_colour == kx::COLOR_NONE ? std::string() : after.border_color;
        // For a new picture before.border_color is empty, so a picker left at its opening black
        // still writes black. On an existing picture the same untouched picker is stopped by
        // colour_unchanged.
        if ((new_image || !colour_unchanged) && colour != before.border_color)
            dialog_style_write(host, image, "border-color", colour);
        if (after.border_style != before.border_style)
            dialog_style_write(host, image, "border-style", after.border_style);
    }
    host.inserted_file_allow_w(after.src);
    // Called after the last write and before the unit ends, so the layout shows the finished
    // picture. The notice to the host and the return of focus follow once the unit is closed.
    host.tree_changed();
    host.undo_unit_end();
    host.on_image_inserted_w(after.src);
    (void)host.focus_restore(true, true);
    return BH_S_OK;
}

int32_t RoveVavaControl::Host::image_insert_dialog() { return image_properties_dialog(*this, owner_.window_nearest()); }

int32_t image_properties_dialog(BrowserHost& host, kx::WindowBase* owner)
{
    if (!host.is_ready())
        return BH_E_FAIL;
    return image_properties_dialog_for(host, owner, host.selected_image());
}

int32_t image_properties_dialog_for(BrowserHost& host, kx::WindowBase* owner, int32_t image)
{
    std::string tag;
    if (!host.is_ready())
        return BH_E_FAIL;
    // Tag names come back in upper case here. An element that is not an IMG is treated as no
    // picture, so OK inserts a new one instead of putting picture attributes on something else.
    if (image >= 0 && (element_tag_get(host.tree(), image, tag) != BH_S_OK || tag != "IMG"))
        image = -1;
    // Read before the window opens and kept unchanged until OK, since apply measures every field
    // against it.
    const ImagePropertiesValues before = image_properties_read(host, image);
    ImagePropertiesValues after;
    bool colour_unchanged = true;
    {
        // The window lives only in this block. Its values are copied out first, and it is gone
        // before image_properties_apply changes the document and moves the focus.
        ImagePropertiesWindow w;
        if (!w.create(owner, "Image Properties"))
            return BH_E_ABORT;
        // Showing the window and running its loop both handle messages, which may destroy it. The
        // reference is therefore asked after each, before w is touched again.
        const kx::WindowRef self(&w);
        w.show();
        if (!self.alive())
            return BH_E_ABORT;
        // The remembered Source of the settings gives way to the picture's.
        w.values_set(before, image < 0);
        // The loop has to run first and alive() second: an OK result from a window that has since
        // been destroyed still counts as cancelled, because its fields can no longer be read.
        if (kx::prompt_window_loop(w) != kx::DIALOG_RESULT_OK || !self.alive())
            return BH_E_ABORT;
        after = w.values_get();
        colour_unchanged = w.colour_unchanged();
    }
    return image_properties_apply(host, image, before, after, colour_unchanged);
}

} // namespace ostrel
