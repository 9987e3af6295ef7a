#pragma once
// Plain geometry values of the window, control, drawing and layout code:
// Point, Size and Rect, and DivisionStepper, which spreads an integer total
// over a number of steps so that the parts add up exactly.
//
// Screen coordinates: y grows downwards. Rectangles are inclusive: right and
// bottom belong to the rectangle, so its width W is right - left + 1 and its
// height H is bottom - top + 1. Angles are in degrees, 0 pointing up, 90
// right, 180 down, 270 left. Rounding is half away from zero (round_double);
// halving a sum is an arithmetic shift (towards minus infinity) unless an
// operation says otherwise. Integer results that leave the int range wrap.

#include <cstdint>

namespace kx {

// Spreads total over |steps| calls of next(): each call gives the quotient,
// or the quotient moved one away from zero whenever the accumulated
// remainder reaches the step count. 10 over 3 steps gives 3, 3, 4.
class DivisionStepper {
public:
    // Steps of 0 is a programming error and ends the program.
    DivisionStepper(int total, int steps);
    int next();

    bool negative;         // the shares are negative
    int quotient;          // total / steps, toward zero
    uint32_t remainder;    // |total mod steps|
    uint32_t accumulator;  // always below divisor
    uint32_t divisor;      // |steps|
};

struct Point;
struct Size;

// The operations a Point and a Size share (for a Size, width is x and height
// is y). All change the value in place unless they return something.
template <class T>
class CoordinatePair {
public:
    void negate();
    void scale(double f);
    void scale_xy(double fx, double fy);
    void divide_by(double f);              // nothing when f is 0
    void divide_by_xy(double fx, double fy); // nothing when either is 0
    void max_xy(int x, int y);
    void max_with(const T& p);
    void min_xy(int x, int y);
    void min_with(const T& p);
    // C remainder (sign of the dividend); a 0 divisor leaves that coordinate.
    void mod_by(const T& p);
    // mod_by, then a negative coordinate gets the size added: 0..size-1.
    void wrap_into(const Size& size);

    double distance_to(const T& p) const;
    double distance_squared_to(const T& p) const;
    static bool within_distance(const T& a, const T& b, int d);
    // Degrees from this to p, in 0..360; the same point gives 90.
    double bearing_to(const T& p) const;
    void move_bearing(double angle, int d);
    void move_towards(const T& p, int d);
};

struct Point : CoordinatePair<Point> {
    int x = 0;
    int y = 0;

    constexpr Point() = default;
    constexpr Point(int x_, int y_) : x(x_), y(y_) {}
    bool operator==(const Point& o) const { return x == o.x && y == o.y; }
    bool operator!=(const Point& o) const { return !(*this == o); }
};

struct Size : CoordinatePair<Size> {
    int width = 0;
    int height = 0;

    constexpr Size() = default;
    constexpr Size(int w, int h) : width(w), height(h) {}
    bool operator==(const Size& o) const { return width == o.width && height == o.height; }
    bool operator!=(const Size& o) const { return !(*this == o); }

    // Shrinks to fit max keeping the proportions; a size with a 0 side is
    // left as it is.
    void fit_within(const Size& max);
};

extern template class CoordinatePair<Point>;
extern template class CoordinatePair<Size>;

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;  // inclusive
    int bottom = 0; // inclusive

    constexpr Rect() = default;
    constexpr Rect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
    static Rect from_points(const Point& p1, const Point& p2);

    void set(int l, int t, int r, int b);
    void assign_points(const Point& p1, const Point& p2);
    void clear();
    bool operator==(const Rect& r) const;
    bool operator!=(const Rect& r) const;
    bool nearly_equals(const Rect& r) const; // every edge within 1

    // No pixel at all: an edge crossed its opposite (edges are inclusive,
    // so a rectangle whose left is its right is one pixel wide).
    bool is_empty() const { return right < left || bottom < top; }
    // Edges inclusive.
    bool contains(const Point& p) const;
    bool contains_rect(const Rect& r) const;
    bool intersects(const Rect& r) const;
    int intersection_area(const Rect& r) const;
    void unite(const Rect& r);
    void intersect(const Rect& r);

    void offset(const Point& p);
    void offset_back(const Point& p);
    void offset_xy(int dx, int dy);
    Rect offset_copy(const Point& p) const;
    void shift(int n); // all four edges
    void move_to_origin();
    void set_left_keep_width(int x);
    void set_top_keep_height(int y);
    // Width w (height h) starting at c - (w >> 1).
    void set_x_span(int c, int w);
    void set_vertical_centered(int c, int h);
    void move_left_to(int c);
    void move_top_to(int c);
    void center_on(const Point& p);
    void set_pos_size(int x, int y, int w, int h);

    // New sizes keeping the centre.
    void set_width_centered(int w);
    void set_height_centered(int h);
    void set_size_centered(const Size& size);
    // Only when right - left >= w (bottom - top >= h); false, and nothing
    // changed, otherwise.
    bool set_width_centered_if_room(int w);
    bool set_height_centered_if_room(int h);
    bool set_size_centered_if_room(const Size& size); // the height's result
    bool set_width_from_right_if_room(int w);
    // 'a' centred if room, 'b' from the right if room, otherwise right
    // lowered to at most left + w - 1.
    void set_width_aligned(int code, int w);
    Rect with_size_centered(const Size& size) const;

    // Squares; the int results are the side.
    void set_square_around(const Point& p, int s);
    void make_centered_square(int s);
    int make_square_keep_origin();
    int make_square();
    int square_to_bottom();
    void fit_aspect(const Size& size);

    // Edges move inwards by n; a pair that would cross meets at its midpoint.
    void deflate(int n);
    void deflate_x(int n);
    void deflate_y(int n);
    void deflate_xy(int dx, int dy);
    void deflate_by(const Rect& margins); // no crossing rule
    void deflate_by_fraction(double f);
    void deflate_x_by_fraction(double f);
    void deflate_y_by_fraction(double f);

    void scale(double f);
    void scale_xy(double fx, double fy);
    void scale_down(double fx, double fy);   // nothing when a factor is 0
    void divide_by_xy(double fx, double fy); // outwards: left/top floored, right/bottom ceiled
    void scale_width(double f);
    void scale_height(double f);
    void scale_width_from_right(double f);
    void scale_height_from_bottom(double f);
    void scale_width_centered(double f);
    void scale_height_centered(double f);

    int x_at_fraction(double f) const;
    int y_at_fraction(double f) const;
    Point point_at_fraction(double fx, double fy) const;
    void interpolate_to(const Rect& r, double t);
    // 1 top centre, then clockwise to 8 top left; anything else the centre.
    Point anchor_point(int code) const;
    int diagonal_squared() const;
    int diagonal_squared_call() const { return diagonal_squared(); }

    void normalize();
    void normalize_x();
    void normalize_y();
    // Left and top raised to at least 0, right and bottom lowered to at most
    // the given values; x0 and y0 are not used.
    void clip_to_extent(int x0, int y0, int max_right, int max_bottom);
    void clamp_to(const Rect& r);
    // Shrink to r's size if larger, then move inside r; true when changed.
    bool fit_within(const Rect& r);
    bool fit_x_within(const Rect& r);
    bool fit_y_within(const Rect& r);
    // Cut away the side that r overlaps, cheapest cut first.
    void exclude(const Rect& r);

    // "10, 20, 300, 400" after any leading text up to the first digit or '-';
    // false, and nothing changed, unless all four are there.
    bool parse(const char* text);
    // Four numbers as the C library's "%d , %d , %d , %d" reads them; false,
    // and nothing changed, unless all four are read.
    bool parse_text(const char* text);
};

} // namespace kx
