/*
 * Integer geometry with inclusive edges: points, sizes and rectangles, plus a splitter of integer
 * totals. Edge sums are widened to 64 bits and stored through wrap, while fractional factors go
 * through the rounding helpers first. Placement rules sit in small shared helpers such as
 * center_extent, deflate_pair and fit_extent, which serve both axes, so changing one changes
 * several Rect methods. Point and Size share one template that reaches their fields through first
 * and second. Rect edges may cross, which means empty, and normalize has to be called explicitly
 * to reorder them. DivisionStepper carries state from one next() to the following one.
 */
#include "core/values/kx_geometry.h"

#include "core/runtime/kx_fatal.h"
#include "core/numbers/kx_numeric.h"

#include <climits>
#include <cstdlib>
#include <cmath>

namespace kx {

namespace {

// Edge arithmetic runs in 64 bits and wraps only when stored, so that no
// intermediate sum overflows.
int wrap(int64_t v) { return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// Inclusive edges make this right - left + 1: 0..9 is 10 wide. Edges that crossed by one give 0,
// and further crossing gives a negative extent. The full int range gives 2^32, hence the 64-bit
// result.
int64_t width_of(const Rect& r) { return static_cast<int64_t>(r.right) - r.left + 1; }
int64_t height_of(const Rect& r) { return static_cast<int64_t>(r.bottom) - r.top + 1; }

// Low 32 bits of a product, as 32-bit arithmetic would give them.
int wrap_product(int64_t a, int64_t b)
{
    // Multiplied as unsigned because signed overflow is undefined, while unsigned overflow just
    // drops the high bits.
    return wrap(static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)));
}

int64_t min64(int64_t a, int64_t b) { return a < b ? a : b; }

// The C remainder; x % -1 is 0 without the division (INT_MIN % -1 traps).
int remainder_of(int x, int m) { return m == -1 ? 0 : x % m; }

// Deflation of one edge pair; edges that would cross meet at the midpoint.
void deflate_pair(int& lo, int& hi, int n)
{
    // A negative n moves the edges outwards, so the same code inflates.
    int64_t a = static_cast<int64_t>(lo) + n;
    int64_t b = static_cast<int64_t>(hi) - n;
    // For 0..5 with n = 4 the edges become 4 and 1, and both end at (4 + 1) >> 1 = 2. The pair is
    // then one pixel wide, not empty.
    if (a > b)
        a = b = (a + b) >> 1;
    lo = wrap(a);
    hi = wrap(b);
}

// The centred placement of a new extent n over [lo, hi].
void center_extent(int& lo, int& hi, int64_t n)
{
    // The + 1 turns the inclusive hi into an exclusive end. For 0..9 and n = 4 this is (10 + 0 -
    // 4) >> 1 = 3, giving 3..6; n = 5 gives 2..6. With n = 0, hi lands one below lo, which is
    // empty.
    const int64_t a = (static_cast<int64_t>(hi) + 1 + lo - n) >> 1;
    lo = wrap(a);
    hi = wrap(a + n - 1);
}

// The range from tab to carriage return also takes in line feed, vertical tab and form feed.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Optional sign and decimal digits, clamped to the int range. Returns false
// when no digit follows; p moves past what was read.
bool read_int(const char*& p, int& out)
{
    // Reading goes through a copy, so p stays where it was when no digit follows, even if a sign
    // was read.
    const char* q = p;
    bool minus = false;
    if (*q == '+' || *q == '-')
        minus = *q++ == '-';
    if (!is_digit(*q))
        return false;
    int64_t v = 0;
    // Digits stop being added once v has passed INT_MAX, so v cannot overflow 64 bits, but the
    // loop still consumes them so that p ends after the whole number.
    for (; is_digit(*q); ++q)
        if (v <= INT_MAX)
            v = v * 10 + (*q - '0');
    // The sign is applied before clamping, so that -2147483648 is read exactly although its
    // magnitude is above INT_MAX.
    if (minus)
        v = -v;
    out = static_cast<int>(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v);
    p = q;
    return true;
}

// The C library's atoi: leading blanks, then a number; 0 when there is none.
int atoi_like(const char* p)
{
    // read_int does not skip blanks itself, so it is done here.
    while (is_space(*p))
        ++p;
    int v = 0;
    return read_int(p, v) ? v : 0;
}

// These overloads let the template below treat x and width, or y and height, alike. The non-const
// ones return references so that the result can be assigned to.
int& first(Point& p) { return p.x; }
int& second(Point& p) { return p.y; }
int first(const Point& p) { return p.x; }
int second(const Point& p) { return p.y; }
int& first(Size& s) { return s.width; }
int& second(Size& s) { return s.height; }
int first(const Size& s) { return s.width; }
int second(const Size& s) { return s.height; }

} // namespace

// --- DivisionStepper ---

DivisionStepper::DivisionStepper(int total, int steps)
{
    if (steps == 0)
        internal_fatal_error("kx_core", 33533);
    // Magnitudes as unsigned values, so that INT_MIN has one too.
    const uint32_t total_abs = total < 0 ? 0u - static_cast<uint32_t>(total) : static_cast<uint32_t>(total);
    divisor = steps < 0 ? 0u - static_cast<uint32_t>(steps) : static_cast<uint32_t>(steps);
    // Kept apart from the quotient because a zero quotient has no sign: -1 over 3 steps has
    // quotient 0 but must still give 0, 0, -1.
    negative = total != 0 && (total < 0) != (steps < 0);
    const uint32_t q = total_abs / divisor;
    // INT_MIN over -1 has the magnitude 2^31, which wraps back to INT_MIN here.
    quotient = negative ? static_cast<int>(0u - q) : static_cast<int>(q);
    remainder = total_abs % divisor;
    accumulator = 0;
}

// Carries the remainder from call to call. For 10 over 3 (quotient 3, remainder 1) the sums are 1,
// 2 and 3; the third reaches the divisor, so that call gives 4 and the accumulator returns to 0. A
// full round of |steps| calls therefore adds up to the total, and the next round repeats it.
int DivisionStepper::next()
{
    const uint64_t sum = static_cast<uint64_t>(accumulator) + remainder;
    if (sum < divisor) {
        accumulator = static_cast<uint32_t>(sum);
        return quotient;
    }
    accumulator = static_cast<uint32_t>(sum - divisor);
    return wrap(static_cast<int64_t>(quotient) + (negative ? -1 : 1));
}

// --- Point and Size ---

template <class T>
void CoordinatePair<T>::negate()
{
    // The cast is valid because Point and Size each derive from CoordinatePair of themselves.
    T& self = static_cast<T&>(*this);
    first(self) = wrap(-static_cast<int64_t>(first(self)));
    second(self) = wrap(-static_cast<int64_t>(second(self)));
}

template <class T>
void CoordinatePair<T>::scale(double f)
{
    scale_xy(f, f);
}

template <class T>
void CoordinatePair<T>::scale_xy(double fx, double fy)
{
    T& self = static_cast<T&>(*this);
    first(self) = round_double(first(self) * fx);
    second(self) = round_double(second(self) * fy);
}

// Scales by the reciprocal, whereas divide_by_xy divides directly, so the two may round
// differently when a result lies very near a half.
template <class T>
void CoordinatePair<T>::divide_by(double f)
{
    if (f == 0)
        return;
    const double r = 1 / f;
    scale_xy(r, r);
}

template <class T>
void CoordinatePair<T>::divide_by_xy(double fx, double fy)
{
    if (fx == 0 || fy == 0)
        return;
    T& self = static_cast<T&>(*this);
    first(self) = round_double(first(self) / fx);
    second(self) = round_double(second(self) / fy);
}

template <class T>
void CoordinatePair<T>::max_xy(int x, int y)
{
    T& self = static_cast<T&>(*this);
    if (first(self) < x)
        first(self) = x;
    if (second(self) < y)
        second(self) = y;
}

template <class T>
void CoordinatePair<T>::max_with(const T& p)
{
    max_xy(first(p), second(p));
}

template <class T>
void CoordinatePair<T>::min_xy(int x, int y)
{
    T& self = static_cast<T&>(*this);
    if (first(self) > x)
        first(self) = x;
    if (second(self) > y)
        second(self) = y;
}

template <class T>
void CoordinatePair<T>::min_with(const T& p)
{
    min_xy(first(p), second(p));
}

template <class T>
void CoordinatePair<T>::mod_by(const T& p)
{
    T& self = static_cast<T&>(*this);
    if (first(p) != 0)
        first(self) = remainder_of(first(self), first(p));
    if (second(p) != 0)
        second(self) = remainder_of(second(self), second(p));
}

// For a positive size this maps onto the range 0 to size - 1: -3 with width 10 has remainder -3,
// then becomes 7. With a 0 side, both the remainder and the addition leave the coordinate as it
// was.
template <class T>
void CoordinatePair<T>::wrap_into(const Size& size)
{
    T& self = static_cast<T&>(*this);
    int& a = first(self);
    int& b = second(self);
    if (size.width != 0)
        a = remainder_of(a, size.width);
    if (size.height != 0)
        b = remainder_of(b, size.height);
    if (a < 0)
        a = wrap(static_cast<int64_t>(a) + size.width);
    if (b < 0)
        b = wrap(static_cast<int64_t>(b) + size.height);
}

template <class T>
double CoordinatePair<T>::distance_to(const T& p) const
{
    return std::sqrt(distance_squared_to(p));
}

template <class T>
double CoordinatePair<T>::distance_squared_to(const T& p) const
{
    const T& self = static_cast<const T&>(*this);
    const double dx = static_cast<double>(first(p)) - first(self);
    const double dy = static_cast<double>(second(p)) - second(self);
    return dx * dx + dy * dy;
}

// Tests the cheap bounds before taking a root. From (0, 0) to (3, 4) with d = 5, neither side
// exceeds 5 and the sum 7 does not settle it, so the root of 25 decides: true. A negative d gives
// false.
template <class T>
bool CoordinatePair<T>::within_distance(const T& a, const T& b, int d)
{
    int64_t dx = static_cast<int64_t>(first(b)) - first(a);
    int64_t dy = static_cast<int64_t>(second(b)) - second(a);
    if (dx < 0)
        dx = -dx;
    if (dy < 0)
        dy = -dy;
    // This test must come before the squares: it limits both differences to the int range, which
    // keeps dx * dx + dy * dy within 64 bits.
    if (dx > d || dy > d)
        return false;
    if (dx + dy <= d)
        return true;
    return std::sqrt(static_cast<double>(dx * dx + dy * dy)) <= d;
}

template <class T>
double CoordinatePair<T>::bearing_to(const T& p) const
{
    const T& self = static_cast<const T&>(*this);
    const int64_t dx = static_cast<int64_t>(first(p)) - first(self);
    const int64_t dy = static_cast<int64_t>(second(p)) - second(self);
    // The axis cases are settled first; this one also keeps the division below from having a zero
    // divisor.
    if (dy == 0)
        return dx >= 0 ? 90 : 270;
    if (dx == 0)
        return dy > 0 ? 180 : 0; // y grows downwards
    // Dividing by |dy| gives the angle from the vertical, then the quadrant is corrected. Up-right
    // (1, -1) gives 45; down-right (1, 1) gives 180 - 45 = 135; down-left (-1, 1) gives 180 + 45 =
    // 225; up-left (-1, -1) gives -45, raised to 315.
    double a = atan_degrees(static_cast<double>(dx) / static_cast<double>(dy < 0 ? -dy : dy));
    if (dy > 0)
        a = 180 - a;
    if (a < 0)
        a += 360;
    return a;
}

// Angle 0 points up and y grows downwards, so x takes the sine and the cosine is subtracted from
// y.
template <class T>
void CoordinatePair<T>::move_bearing(double angle, int d)
{
    T& self = static_cast<T&>(*this);
    first(self) = wrap(static_cast<int64_t>(first(self)) + round_double(sin_degrees(angle) * d));
    second(self) = wrap(static_cast<int64_t>(second(self)) - round_double(cos_degrees(angle) * d));
}

// Moves the full d without stopping at p, so it can overshoot. When p is the same point, the
// bearing is 90 and the move goes right.
template <class T>
void CoordinatePair<T>::move_towards(const T& p, int d)
{
    move_bearing(bearing_to(p), d);
}

// The header declares these instantiations extern, so other source files link against the ones
// made here. They must stay below the member definitions, and another pair type would need its own
// line.
template class CoordinatePair<Point>;
template class CoordinatePair<Size>;

void Size::fit_within(const Size& max)
{
    if ((width > max.width || height > max.height) && width != 0 && height != 0) {
        // The smaller factor makes both sides fit: 800 x 600 into 400 x 400 has factors 0.5 and
        // 0.667 and becomes 400 x 300. min_with then cuts off anything that rounding leaves above
        // max.
        const double fw = static_cast<double>(max.width) / width;
        const double fh = static_cast<double>(max.height) / height;
        scale(fw < fh ? fw : fh);
        min_with(max);
    }
}

// --- Rect: setting and comparing ---

Rect Rect::from_points(const Point& p1, const Point& p2) { return Rect(p1.x, p1.y, p2.x, p2.y); }

void Rect::set(int l, int t, int r, int b) { *this = Rect(l, t, r, b); }

void Rect::assign_points(const Point& p1, const Point& p2) { *this = from_points(p1, p2); }

// All edges 0 is one pixel at the origin, not an empty rectangle; is_empty is false afterwards.
void Rect::clear() { *this = Rect(); }

bool Rect::operator==(const Rect& r) const
{
    return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
}

bool Rect::operator!=(const Rect& r) const { return !(*this == r); }

bool Rect::nearly_equals(const Rect& r) const
{
    // The difference is taken in 64 bits, since two ints can lie further apart than an int can
    // hold.
    const auto near = [](int a, int b) { return std::llabs(static_cast<int64_t>(a) - b) <= 1; };
    return near(left, r.left) && near(top, r.top) && near(right, r.right) && near(bottom, r.bottom);
}

bool Rect::contains(const Point& p) const { return left <= p.x && p.x <= right && top <= p.y && p.y <= bottom; }

bool Rect::contains_rect(const Rect& r) const
{
    return r.left >= left && r.right <= right && r.top >= top && r.bottom <= bottom;
}

// Touching edges count, as they are inclusive: 0..4 and 4..8 share column 4.
bool Rect::intersects(const Rect& r) const
{
    return left <= r.right && r.left <= right && top <= r.bottom && r.top <= bottom;
}

int Rect::intersection_area(const Rect& r) const
{
    // Without this test, rectangles apart on both axes could have two negative extents, whose
    // product would look like a real area.
    if (!intersects(r))
        return 0;
    Rect i = *this;
    i.intersect(r);
    return wrap_product(width_of(i), height_of(i));
}

// Takes the outermost edges without checking for emptiness. Uniting a cleared rectangle with (10,
// 10, 20, 20) gives (0, 0, 20, 20), so start from the first real rectangle when collecting bounds.
void Rect::unite(const Rect& r)
{
    if (r.left < left)
        left = r.left;
    if (r.top < top)
        top = r.top;
    if (r.right > right)
        right = r.right;
    if (r.bottom > bottom)
        bottom = r.bottom;
}

// Rectangles that do not meet leave crossed edges: 0..4 with 6..9 becomes left 6, right 4, which
// is_empty reports.
void Rect::intersect(const Rect& r)
{
    if (r.left > left)
        left = r.left;
    if (r.top > top)
        top = r.top;
    if (r.right < right)
        right = r.right;
    if (r.bottom < bottom)
        bottom = r.bottom;
}

// --- Rect: moving ---

void Rect::offset(const Point& p) { offset_xy(p.x, p.y); }

void Rect::offset_back(const Point& p)
{
    // Negated in 64 bits because -INT_MIN does not fit an int; it wraps to INT_MIN, and adding
    // that gives the same wrapped edge as subtracting.
    offset_xy(wrap(-static_cast<int64_t>(p.x)), wrap(-static_cast<int64_t>(p.y)));
}

void Rect::offset_xy(int dx, int dy)
{
    left = wrap(static_cast<int64_t>(left) + dx);
    right = wrap(static_cast<int64_t>(right) + dx);
    top = wrap(static_cast<int64_t>(top) + dy);
    bottom = wrap(static_cast<int64_t>(bottom) + dy);
}

Rect Rect::offset_copy(const Point& p) const
{
    Rect r = *this;
    r.offset(p);
    return r;
}

void Rect::shift(int n) { offset_xy(n, n); }

void Rect::move_to_origin()
{
    // The far edges are computed first, as they need the old left and top.
    right = wrap(static_cast<int64_t>(right) - left);
    bottom = wrap(static_cast<int64_t>(bottom) - top);
    left = top = 0;
}

void Rect::set_left_keep_width(int x)
{
    // Uses the old left, so it has to run before left is replaced.
    right = wrap(static_cast<int64_t>(right) - left + x);
    left = x;
}

void Rect::set_top_keep_height(int y)
{
    bottom = wrap(static_cast<int64_t>(bottom) - top + y);
    top = y;
}

// For c = 10, w = 4 gives 8..11 and w = 5 gives 8..12; an even width has its extra pixel before c.
void Rect::set_x_span(int c, int w)
{
    const int64_t l = static_cast<int64_t>(c) - (w >> 1);
    left = wrap(l);
    right = wrap(l + w - 1);
}

void Rect::set_vertical_centered(int c, int h)
{
    const int64_t t = static_cast<int64_t>(c) - (h >> 1);
    top = wrap(t);
    bottom = wrap(t + h - 1);
}

// c becomes the centre column, not the left edge: 0..9 moved to 20 has width 10 and becomes
// 15..24.
void Rect::move_left_to(int c) { set_x_span(c, wrap(width_of(*this))); }

void Rect::move_top_to(int c) { set_vertical_centered(c, wrap(height_of(*this))); }

void Rect::center_on(const Point& p)
{
    const int64_t dx = p.x - width_of(*this) / 2 - left;
    const int64_t dy = p.y - height_of(*this) / 2 - top;
    offset_xy(wrap(dx), wrap(dy));
}

// A zero w or h puts the far edge one before the near one, which makes the rectangle empty.
void Rect::set_pos_size(int x, int y, int w, int h)
{
    left = x;
    top = y;
    right = wrap(static_cast<int64_t>(x) + w - 1);
    bottom = wrap(static_cast<int64_t>(y) + h - 1);
}

// --- Rect: centred sizes ---

void Rect::set_width_centered(int w) { center_extent(left, right, w); }

void Rect::set_height_centered(int h) { center_extent(top, bottom, h); }

// Does not add the 1 that center_extent does, and halves toward zero, so results can differ by a
// pixel from setting width and height separately: 0..9 to width 4 gives (9 - 4) / 2 = 2, so 2..5,
// where set_width_centered gives 3..6.
void Rect::set_size_centered(const Size& size)
{
    const int64_t l = (static_cast<int64_t>(left) + right - size.width) / 2; // toward zero
    const int64_t t = (static_cast<int64_t>(top) + bottom - size.height) / 2;
    left = wrap(l);
    top = wrap(t);
    right = wrap(l + size.width - 1);
    bottom = wrap(t + size.height - 1);
}

bool Rect::set_width_centered_if_room(int w)
{
    // right - left is one less than the width, so the current width must exceed w: 0..9 refuses w
    // = 10 and accepts 9.
    if (static_cast<int64_t>(right) - left < w)
        return false;
    set_width_centered(w);
    return true;
}

bool Rect::set_height_centered_if_room(int h)
{
    if (static_cast<int64_t>(bottom) - top < h)
        return false;
    set_height_centered(h);
    return true;
}

bool Rect::set_size_centered_if_room(const Size& size)
{
    // The axes are handled independently and this result is dropped, so the width may have changed
    // even when the method returns false.
    set_width_centered_if_room(size.width);
    return set_height_centered_if_room(size.height);
}

bool Rect::set_width_from_right_if_room(int w)
{
    if (static_cast<int64_t>(right) - left < w)
        return false;
    left = wrap(static_cast<int64_t>(right) - w + 1);
    return true;
}

void Rect::set_width_aligned(int code, int w)
{
    if (code == 'a') {
        set_width_centered_if_room(w);
    } else if (code == 'b') {
        set_width_from_right_if_room(w);
    } else {
        // This branch can narrow the rectangle but not widen it; left stays fixed.
        const int64_t limit = static_cast<int64_t>(left) + w - 1;
        if (right > limit)
            right = wrap(limit);
    }
}

Rect Rect::with_size_centered(const Size& size) const
{
    Rect r = *this;
    r.set_size_centered(size);
    return r;
}

// --- Rect: squares and proportions ---

void Rect::set_square_around(const Point& p, int s)
{
    const int64_t l = static_cast<int64_t>(p.x) - (s >> 1);
    const int64_t t = static_cast<int64_t>(p.y) - (s >> 1);
    left = wrap(l);
    top = wrap(t);
    right = wrap(l + s - 1);
    bottom = wrap(t + s - 1);
}

void Rect::make_centered_square(int s)
{
    // Code 0 falls to anchor_point's default, the centre. For 0..9 that is 4, so s = 4 gives 2..5.
    set_square_around(anchor_point(0), s);
}

int Rect::make_square_keep_origin()
{
    const int64_t side = min64(width_of(*this), height_of(*this));
    right = wrap(left + side - 1);
    bottom = wrap(top + side - 1);
    return wrap(side);
}

// Shortens the longer axis around its middle: 10 wide and 4 high from the origin gives l = 0 + 6 /
// 2 = 3, so columns 3..6. The returned side is the shorter extent.
int Rect::make_square()
{
    const int64_t w = width_of(*this);
    const int64_t h = height_of(*this);
    if (w > h) {
        const int64_t l = left + (w - h) / 2;
        left = wrap(l);
        right = wrap(l + h - 1);
    } else if (h > w) {
        const int64_t t = top + (h - w) / 2;
        top = wrap(t);
        bottom = wrap(t + w - 1);
    }
    return wrap(min64(w, h));
}

// A tall rectangle keeps its bottom edge and loses rows at the top; a wide one is trimmed evenly
// on both sides, as in make_square.
int Rect::square_to_bottom()
{
    const int64_t w = width_of(*this);
    const int64_t h = height_of(*this);
    if (h > w) {
        top = wrap(bottom - w + 1);
    } else if (w > h) {
        const int64_t l = left + (w - h) / 2;
        left = wrap(l);
        right = wrap(l + h - 1);
    }
    return wrap(min64(w, h));
}

// Shortens one axis, centred, to get the proportions of size. A 100 x 100 rectangle with size 200
// x 100 compares 20000 > 10000, so the height becomes 100 * 100 / 200 = 50, on rows 25..74 if the
// top was 0.
void Rect::fit_aspect(const Size& size)
{
    // Positive sides are needed here, as both serve as divisors below.
    if (is_empty() || size.width <= 0 || size.height <= 0)
        return;
    // An extent is at most 2^32 and a side of size below 2^31, so the cross products fit in 64
    // bits.
    const int64_t w = width_of(*this);
    const int64_t h = height_of(*this);
    // H / size.height > W / size.width, compared exactly.
    if (h * size.width > w * size.height)
        center_extent(top, bottom, w * size.height / size.width);
    else
        center_extent(left, right, size.width * h / size.height);
}

// --- Rect: deflating ---

void Rect::deflate(int n)
{
    deflate_pair(left, right, n);
    deflate_pair(top, bottom, n);
}

void Rect::deflate_x(int n) { deflate_pair(left, right, n); }

void Rect::deflate_y(int n) { deflate_pair(top, bottom, n); }

void Rect::deflate_xy(int dx, int dy)
{
    deflate_x(dx);
    deflate_y(dy);
}

// The edges of m serve as four separate margins, not as a position. Large margins can leave the
// edges crossed.
void Rect::deflate_by(const Rect& m)
{
    left = wrap(static_cast<int64_t>(left) + m.left);
    top = wrap(static_cast<int64_t>(top) + m.top);
    right = wrap(static_cast<int64_t>(right) - m.right);
    bottom = wrap(static_cast<int64_t>(bottom) - m.bottom);
}

// The fraction is taken off each side, not in total: width 100 with f = 0.1 loses 10 left and 10
// right and keeps 80. From 0.5 upwards the pair meets at its midpoint.
void Rect::deflate_by_fraction(double f)
{
    const int dx = round_double(static_cast<double>(width_of(*this)) * f);
    const int dy = round_double(static_cast<double>(height_of(*this)) * f);
    deflate_x(dx);
    deflate_y(dy);
}

void Rect::deflate_x_by_fraction(double f) { deflate_x(round_double(static_cast<double>(width_of(*this)) * f)); }

void Rect::deflate_y_by_fraction(double f) { deflate_y(round_double(static_cast<double>(height_of(*this)) * f)); }

// --- Rect: scaling ---

void Rect::scale(double f) { scale_xy(f, f); }

// Scales edges as coordinates, not the pixel count: 0..9 times 2 gives 0..18, which is 19 wide.
// scale_width on the same edges gives 20.
void Rect::scale_xy(double fx, double fy)
{
    left = round_double(left * fx);
    right = round_double(right * fx);
    top = round_double(top * fy);
    bottom = round_double(bottom * fy);
}

void Rect::scale_down(double fx, double fy)
{
    if (fx == 0 || fy == 0)
        return;
    scale_xy(1 / fx, 1 / fy);
}

// Rounds outwards so that partly covered units stay included: 1..5 divided by 2 is 0.5..2.5 and
// becomes 0..3.
void Rect::divide_by_xy(double fx, double fy)
{
    if (fx == 0 || fy == 0)
        return;
    const double rx = 1 / fx;
    const double ry = 1 / fy;
    left = floor_double(left * rx);
    top = floor_double(top * ry);
    right = ceil_double(right * rx);
    bottom = ceil_double(bottom * ry);
}

void Rect::scale_width(double f)
{
    const int w = round_double(static_cast<double>(width_of(*this)) * f);
    right = wrap(static_cast<int64_t>(left) + w - 1);
}

void Rect::scale_height(double f)
{
    const int h = round_double(static_cast<double>(height_of(*this)) * f);
    bottom = wrap(static_cast<int64_t>(top) + h - 1);
}

// Keeps right fixed: 0..9 at 0.5 becomes 5..9.
void Rect::scale_width_from_right(double f)
{
    const int w = round_double(static_cast<double>(width_of(*this)) * f);
    left = wrap(static_cast<int64_t>(right) - w + 1);
}

void Rect::scale_height_from_bottom(double f)
{
    const int h = round_double(static_cast<double>(height_of(*this)) * f);
    top = wrap(static_cast<int64_t>(bottom) - h + 1);
}

void Rect::scale_width_centered(double f)
{
    set_width_centered(round_double(static_cast<double>(width_of(*this)) * f));
}

void Rect::scale_height_centered(double f)
{
    set_height_centered(round_double(static_cast<double>(height_of(*this)) * f));
}

// --- Rect: points inside ---

int Rect::x_at_fraction(double f) const
{
    // The fraction runs over right - left, so 1 lands on the last pixel itself. For 0..9, 0.5
    // gives 4.5, rounded to 5.
    int64_t x = left + static_cast<int64_t>(round_double((static_cast<double>(right) - left) * f));
    if (x > right)
        x = right;
    // Tested last, so crossed edges give left whatever f is.
    if (x < left)
        x = left;
    return static_cast<int>(x);
}

int Rect::y_at_fraction(double f) const
{
    int64_t y = top + static_cast<int64_t>(round_double((static_cast<double>(bottom) - top) * f));
    if (y > bottom)
        y = bottom;
    if (y < top)
        y = top;
    return static_cast<int>(y);
}

Point Rect::point_at_fraction(double fx, double fy) const { return Point(x_at_fraction(fx), y_at_fraction(fy)); }

// Each edge moves on its own by the rounded share t of its distance. A share below a half rounds
// to 0, so repeated calls with a small t can stop short: a gap of 1 with t = 0.25 stays.
void Rect::interpolate_to(const Rect& r, double t)
{
    const auto step = [t](int& edge, int target) {
        edge = wrap(static_cast<int64_t>(edge) + round_double((static_cast<double>(target) - edge) * t));
    };
    step(left, r.left);
    step(top, r.top);
    step(right, r.right);
    step(bottom, r.bottom);
}

Point Rect::anchor_point(int code) const
{
    // The shift rounds down for negative sums too: -1..0 has centre -1, where a division would
    // give 0.
    const int cx = wrap((static_cast<int64_t>(left) + right) >> 1);
    const int cy = wrap((static_cast<int64_t>(top) + bottom) >> 1);
    switch (code) {
    case 1:
        return Point(cx, top);
    case 2:
        return Point(right, top);
    case 3:
        return Point(right, cy);
    case 4:
        return Point(right, bottom);
    case 5:
        return Point(cx, bottom);
    case 6:
        return Point(left, bottom);
    case 7:
        return Point(left, cy);
    case 8:
        return Point(left, top);
    default:
        return Point(cx, cy);
    }
}

// Wraps for large rectangles: 40000 x 40000 sums to 3200000000, which is stored as -1094967296.
int Rect::diagonal_squared() const
{
    const int64_t w = width_of(*this);
    const int64_t h = height_of(*this);
    return wrap(static_cast<int64_t>(static_cast<uint64_t>(wrap_product(w, w)) + static_cast<uint64_t>(wrap_product(h, h))));
}

// --- Rect: normalising and fitting ---

void Rect::normalize()
{
    normalize_x();
    normalize_y();
}

void Rect::normalize_x()
{
    if (left > right) {
        const int t = left;
        left = right;
        right = t;
    }
}

void Rect::normalize_y()
{
    if (top > bottom) {
        const int t = top;
        top = bottom;
        bottom = t;
    }
}

// A rectangle lying wholly outside ends with crossed edges: 20..30 with max_right 10 becomes left
// 20, right 10.
void Rect::clip_to_extent(int, int, int max_right, int max_bottom)
{
    if (left < 0)
        left = 0;
    if (top < 0)
        top = 0;
    if (right > max_right)
        right = max_right;
    if (bottom > max_bottom)
        bottom = max_bottom;
}

// Unlike intersect, this collapses an outside rectangle onto the nearest edge of r: 20..30 clamped
// to 0..10 becomes 10..10, still one pixel.
void Rect::clamp_to(const Rect& r)
{
    const auto clamp = [](int& v, int lo, int hi) {
        if (v < lo)
            v = lo;
        if (v > hi)
            v = hi;
    };
    clamp(left, r.left, r.right);
    clamp(right, r.left, r.right);
    clamp(top, r.top, r.bottom);
    clamp(bottom, r.top, r.bottom);
}

namespace {

// One axis of fit_within: [lo, hi] shrunk to at most [rlo, rhi]'s extent and
// moved inside it.
bool fit_extent(int& lo, int& hi, int rlo, int rhi)
{
    const int64_t n = static_cast<int64_t>(hi) - lo + 1;
    const int64_t size = min64(n, static_cast<int64_t>(rhi) - rlo + 1);
    int64_t a = lo;
    if (a < rlo)
        a = rlo;
    // For 8..12 inside 0..9 the last possible start is 9 - 5 + 1 = 5, giving 5..9. As size is at
    // most the target's extent, this start is not below rlo and does not undo the step above.
    if (a > rhi - size + 1)
        a = rhi - size + 1;
    const bool changed = a != lo || size != n;
    lo = wrap(a);
    hi = wrap(a + size - 1);
    return changed;
}

} // namespace

bool Rect::fit_within(const Rect& r)
{
    // Both results are stored first; calling inside the || would skip the y axis whenever x
    // changed.
    const bool x = fit_x_within(r);
    const bool y = fit_y_within(r);
    return x || y;
}

bool Rect::fit_x_within(const Rect& r) { return fit_extent(left, right, r.left, r.right); }

bool Rect::fit_y_within(const Rect& r) { return fit_extent(top, bottom, r.top, r.bottom); }

void Rect::exclude(const Rect& r)
{
    constexpr int64_t impossible = 0x7fffffff;
    // A cut puts the edge just past r, which normally ends the overlap and the loop; the round
    // limit bounds it in case an edge wraps.
    for (int round = 0; round < 4 && intersects(r); ++round) {
        // Each cost is the distance an edge would travel, or impossible when r reaches beyond the
        // opposite edge and that cut would leave nothing. For 0..9 on both axes and r at columns
        // 7..20, rows 2..5, the costs are left impossible, right 2, top 5 and bottom 7, so right
        // becomes 6.
        const int64_t left_cut = r.right <= right ? static_cast<int64_t>(r.right) - left : impossible;
        const int64_t right_cut = r.left >= left ? static_cast<int64_t>(right) - r.left : impossible;
        const int64_t top_cut = r.bottom <= bottom ? static_cast<int64_t>(r.bottom) - top : impossible;
        const int64_t bottom_cut = r.top >= top ? static_cast<int64_t>(bottom) - r.top : impossible;
        // Holds when r extends past all four sides; the rectangle is then left as it was. If r
        // covers it but shares an edge, a cut still happens and leaves it empty.
        if (r.bottom > bottom && left_cut == impossible && right_cut == impossible && bottom_cut == impossible)
            return; // r covers the rectangle
        const bool cut_right = right_cut <= left_cut;
        const int64_t h = cut_right ? right_cut : left_cut;
        // Strictly less, so a horizontal cut loses ties against a vertical one. Between the two
        // horizontal cuts a tie goes to the right edge, between the two vertical ones to the
        // bottom.
        if (h < top_cut && h < bottom_cut) {
            if (cut_right)
                right = wrap(static_cast<int64_t>(r.left) - 1);
            else
                left = wrap(static_cast<int64_t>(r.right) + 1);
        } else if (top_cut <= h && top_cut < bottom_cut) {
            top = wrap(static_cast<int64_t>(r.bottom) + 1);
        } else {
            bottom = wrap(static_cast<int64_t>(r.top) - 1);
        }
    }
}

// --- Rect: text ---

bool Rect::parse(const char* text)
{
    if (!text)
        return false;
    const char* p = text;
    // A '-' in the leading text ends the skip as well: "a-b 1,2,3,4" starts at "-b", which reads
    // as 0, and gives 0, 2, 3, 4.
    while (*p && !is_digit(*p) && *p != '-')
        ++p;
    if (!*p)
        return false;
    int v[4];
    v[0] = atoi_like(p);
    // Three commas are what is required, not four numbers: a field without a number counts as 0,
    // and text between a number and its comma is skipped.
    for (int k = 1; k < 4; ++k) {
        while (*p && *p != ',')
            ++p;
        if (!*p)
            return false;
        v[k] = atoi_like(++p);
    }
    set(v[0], v[1], v[2], v[3]);
    return true;
}

// Stricter than parse: the text must begin with a number after blanks, and just blanks may
// surround the commas. Text after the fourth number is not looked at.
bool Rect::parse_text(const char* text)
{
    if (!text)
        return false;
    const char* p = text;
    // The values are collected here and stored once all four are read, so a failure leaves the
    // edges alone.
    int v[4];
    for (int k = 0; k < 4; ++k) {
        if (k > 0) {
            while (is_space(*p))
                ++p;
            if (*p != ',')
                return false;
            ++p;
        }
        while (is_space(*p))
            ++p;
        if (!read_int(p, v[k]))
            return false;
    }
    set(v[0], v[1], v[2], v[3]);
    return true;
}

} // namespace kx
