#pragma once
// Image Properties: the HTML editor's dialog for the selected picture, or
// for a new one when no picture is selected. It is the editor host's form
// of BrowserHost::image_insert_dialog, so the Insert menu's "Image", the
// context menu's "Image properties" and every other caller open it.
//
// Only the values the user changed are written back. Source and alternate
// text are written as the UTF-16 text typed (no character entities), so a
// text of any script reads back as typed. Values reach the document only
// as attribute and style values: a style value that could end its
// declaration is not written.
//
// GUI thread only.

#include "core/string/kx_string.h"
#include "dialogs/kx_dialog_window.h"

#include <cstdint>
#include <string>

namespace kx {
class ColorEditControl;
class ComboboxControl;
class Editbox;
class FileEditControl;
class WindowBase;
}

namespace ostrel {

class BrowserHost;

// The window's settings: rovevava.ini, this section.
extern const char* const IMAGE_PROPERTIES_SECTION;

// What the dialog shows of a picture (every text empty for a new one);
// the texts shown at opening, so that only changes are written.
struct ImagePropertiesValues {
    std::u16string src;
    std::u16string alt;
    std::string width;
    std::string height;
    std::string hspace;
    std::string vspace;
    std::string align;
    std::string border;
    // The inline style's "border-color" text, and the colour it reads as
    // (0xFFFFFFFF none).
    std::string border_color;
    uint32_t border_colour = 0xFFFFFFFFu;
    std::string border_style;
};

// The values of a picture element as the dialog opens with them: hspace
// and vspace "0" count as empty; width, height and border as whole numbers.
ImagePropertiesValues image_properties_read(BrowserHost& host, int32_t image);

class ImagePropertiesWindow : public kx::DialogWindow {
public:
    ImagePropertiesWindow();
    ~ImagePropertiesWindow() override;

    // The INI file of the window's state (rovevava.ini; tests put another).
    kx::String state_file;
    kx::FileEditControl* source = nullptr;
    kx::Editbox* alt = nullptr;
    kx::Editbox* width = nullptr;
    kx::Editbox* height = nullptr;
    kx::Editbox* hspace = nullptr;
    kx::Editbox* vspace = nullptr;
    kx::ComboboxControl* align = nullptr;
    kx::Editbox* border = nullptr;
    kx::ColorEditControl* border_color = nullptr;
    kx::ComboboxControl* border_style = nullptr;

    // The fields from values; new: no picture (the colour picker shows
    // black and counts as chosen).
    void values_set(const ImagePropertiesValues& v, bool new_image);
    // The fields' texts (trimmed where OK trims them).
    ImagePropertiesValues values_get() const;
    // Whether the colour picker still shows what it showed at opening.
    bool colour_unchanged() const;

    void settings_exchange(bool load) override;

private:
    uint32_t colour_shown_ = 0;
};

// The dialog over the host's document, owned by owner: E_FAIL when the
// host is not ready, E_ABORT when cancelled, S_OK after OK, or the failure
// of inserting the new picture.
int32_t image_properties_dialog(BrowserHost& host, kx::WindowBase* owner);
// The same for a given picture (-1: a new one): the one the editor's
// context menu was opened on.
int32_t image_properties_dialog_for(BrowserHost& host, kx::WindowBase* owner, int32_t image);

// OK's writing (the dialog's second half): image is the picture, or -1 to
// insert a new one at the selection. before is what the dialog showed.
int32_t image_properties_apply(BrowserHost& host, int32_t image, const ImagePropertiesValues& before,
                               const ImagePropertiesValues& after, bool colour_unchanged);

} // namespace ostrel
