#pragma once
// Simple forms of the control kinds a dialog form names before their full
// controls exist: they keep the form's numbering, results and dependencies.
//
// IconImageControl is an image control that owns its picture.
//
// GUI thread only.

#include "controls/kx_image_control.h"
#include "window/kx_icon.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

class IconImageControl : public ImageControl {
public:
    IconImageControl();
    Icon own_icon;
};

// The installed font families, sorted, each once.
std::vector<std::string> font_family_names();

} // namespace kx
