#pragma once
// TextControl (type code 8): text shown on a window (labels, explanations,
// message texts, titles). It is an editbox set up read-only, borderless,
// transparent and multi-line that cannot take the focus, so the text is
// laid out, wrapped and drawn like editable text, can still be selected
// and copied, and the control sizes itself to its text.

#include "controls/edit/kx_editbox.h"

#include <cstdint>

namespace kx {

// text_flags
constexpr uint32_t TEXT_ONE_LINE_HEIGHT = 0x1; // minimum height: one line, whatever the text
constexpr uint32_t TEXT_HIT_TEXT_ONLY = 0x2;   // a point counts only where text is drawn

// Text-layout format codes of the two looks.
constexpr int32_t TEXT_FORMAT_CENTRED = 97;
constexpr int32_t TEXT_FORMAT_RIGHT = 98;

class TextControl : public Editbox {
public:
    TextControl();
    TextControl(const TextControl& other) = default;
    TextControl& operator=(const TextControl&) = delete;

    uint32_t text_flags = 0;

    // The title look: zoom 1.12, centred, margins of 0.68 line above and
    // 0.75 line below.
    void title_style_set();
    // Right-aligned text, then the text.
    bool right_text_set(const char* text);

    // A text has no value to save.
    bool is_default() override { return true; }
    int min_height_get(int width) override;
    int natural_width_get() override;
    bool hit_test(int x, int y) override;
    bool key_down(uint32_t key, uint32_t modifiers) override;
    // A click goes to the window (text_control_event) with the modifier
    // bits and 8; it counts as handled.
    bool click(int x, int y, uint32_t flags) override;

    // Hooks for derived texts: a supplier that gives the minimum height
    // for a width (true when it did), and an adjuster called after the
    // height is computed.
    virtual bool min_height_supply(int, int&) { return false; }
    virtual void min_height_adjust(int, int&) {}

private:
    // The lines' height (or widest line) laid out at a wrap width, the
    // layout's width and line limit restored after.
    int32_t measure_height_at(int32_t width);
    int32_t measure_width_unlimited();
};

} // namespace kx
