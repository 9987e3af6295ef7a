#pragma once
// The Text Format window: font, colours, character styles and paragraph
// spacing of the selection's element edited in one form, and the editor's
// Text Format command that reads them from the element's inline style,
// runs the window and writes back only what the user changed, as one undo
// step "Format Text".
//
// GUI thread only.

#include "client/browser/browser_host.h"
#include "controls/pickers/kx_color_edit.h"
#include "dialogs/kx_dialog_window.h"

#include <cstdint>
#include <string>

namespace kx {
class CheckboxControl;
class ComboboxControl;
class Editbox;
} // namespace kx

namespace ostrel {

// The values the window shows and gives back. Colours are 0x00BBGGRR; the
// alignment is 96 left, 97 center, 98 right, 100 full.
struct TextFormatValues {
    std::string font_family;
    std::string font_size;
    uint32_t color = 0;
    uint32_t background = 0xFFFFFF;
    bool bold = false;
    bool underline = false;
    bool italic = false;
    bool strikeout = false;
    bool subscript = false;
    bool superscript = false;
    bool small_caps = false;
    int32_t alignment = 96;
    std::string line_height;
    std::string letter_spacing;
    std::string word_spacing;
    std::string margin_left;
    std::string margin_right;
};

// The values of the selection's element (and the Subscript and Superscript
// command states).
TextFormatValues text_format_read(BrowserHost& host);
// Writes what differs between before and after, in the undo unit "Format
// Text": Subscript and Superscript (toggled only where the command state
// differs from the wish), the alignment, then (the selection made one
// element first when any of them changed) font family, font size, colour, background, bold,
// underline, italics, strikeout, line height, letter spacing, word
// spacing, small caps, left and right margins. Answers the first failure's
// code, else S_OK.
int32_t text_format_apply(BrowserHost& host, const TextFormatValues& before, const TextFormatValues& after);

class TextFormatWindow : public kx::DialogWindow {
public:
    TextFormatWindow();

    void values_set(const TextFormatValues& v);
    // The controls' values; a colour field that does not read as a colour
    // and a justification without a choice keep what was set.
    TextFormatValues values_get() const;

    kx::ComboboxControl* font_face = nullptr;
    kx::ComboboxControl* font_size = nullptr;
    kx::ColorEditControl* foreground = nullptr;
    kx::ColorEditControl* background = nullptr;
    kx::CheckboxControl* bold = nullptr;
    kx::CheckboxControl* underline = nullptr;
    kx::CheckboxControl* italic = nullptr;
    kx::CheckboxControl* strikeout = nullptr;
    kx::CheckboxControl* subscript = nullptr;
    kx::CheckboxControl* superscript = nullptr;
    kx::CheckboxControl* small_caps = nullptr;
    kx::ComboboxControl* justification = nullptr;
    kx::ComboboxControl* line_spacing = nullptr;
    kx::ComboboxControl* letter_spacing = nullptr;
    kx::ComboboxControl* word_spacing = nullptr;
    kx::ComboboxControl* left_indent = nullptr;
    kx::ComboboxControl* right_indent = nullptr;

private:
    TextFormatValues shown_;
};

// The editor's Text Format command: nothing without a created host; the
// window over parent; anything but OK changes nothing. Answers the result
// of text_format_apply, S_FALSE when the window was not confirmed.
int32_t text_format(BrowserHost& host, kx::WindowBase* parent);

} // namespace ostrel
