#pragma once
// Spacers (type 40): empty space in the automatic layout. SpacerControl
// keeps a height in points; FillSpacerControl has none of its own.

#include "controls/kx_static.h"

namespace kx {

class SpacerControl : public StaticControl {
public:
    SpacerControl();
    explicit SpacerControl(double points);

    double spacer_size = 0.0; // points

    int min_height_get(int width) override;
};

class FillSpacerControl : public StaticControl {
public:
    FillSpacerControl();

    int min_height_get(int width) override;
};

} // namespace kx
