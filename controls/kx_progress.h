#pragma once
// ProgressBarControl: a bar showing a fraction from 0 to 1, horizontal or
// growing from the bottom, with optional dotted marks. Moving it repaints
// only the strip between the old and the new end.

#include "controls/kx_static.h"

namespace kx {

class ProgressBarControl : public StaticControl {
public:
    ProgressBarControl();

    double fraction = 0.0;
    bool progress_vertical = false;
    Vector<double> marks;

    // Clamped to [0, 1]; no repaint.
    void fraction_set(double f);
    // A changed fraction on a shown bar repaints the strip between the old
    // and the new end, then stores it.
    void fraction_update(double f);
    // The strip fraction_update repaints from f0 to f1 (inclusive edges);
    // false when the bar's inside is empty.
    bool strip_get(double f0, double f1, Rect& out) const;

    void paint(DeviceContext& dc) override;

private:
    Rect inside() const;
};

} // namespace kx
