#pragma once
// FancyTextControl: one line of text drawn as an outlined, filled shape.
// The fancy form uses a heavy display face at 1.4 times the control's
// size; the plain form draws the same way in the control's own font.

#include "controls/kx_static.h"
#include "draw/kx_font.h"

namespace kx {

class FancyTextControl : public StaticControl {
public:
    // The fancy form.
    FancyTextControl();
    // The plain form: borderless, transparent, the control's font.
    void plain_construct();

    int32_t outline_width = 1;
    String fancy_text;
    int32_t fancy_align = 96;

    // The font the text is drawn in.
    FontDescriptor text_font() const;

    int min_height_get(int width) override;
    int max_width_get() override;
    int natural_width_get() override;
    void paint(DeviceContext& dc) override;
    void system_changed() override;
    void window_attached() override;
    String& text_get(String& out) override;
    bool text_set(const char* text) override;

private:
    bool fancy = true;
    static constexpr double FANCY_ZOOM = 1.4;
};

} // namespace kx
