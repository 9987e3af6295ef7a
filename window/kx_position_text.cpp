/*
 * Turns a saved line of text into a rectangle and a state and back, and maps that state to and
 * from a maximise mode. Parsing trims the text, takes at most one leading word from a shared table
 * and leaves the rest to the rectangle reader; formatting looks its word up in the same table, so
 * both directions agree. Fitting parses first and then moves the rectangle into the chosen area.
 */
#include "window/kx_position_text.h"

#include "system/gdi/kx_screen.h"

#include <cstdio>
#include <string>

namespace kx {

namespace {

// The length counts the word's trailing blank, so a word matches only when a blank follows it.
struct StateWord {
    const char* word;
    int length;
    int state;
};

// In the order they are tried; at most one is taken.
constexpr StateWord k_words[] = {
    {"max ", 4, POSITION_MAX},
    {"left ", 5, POSITION_LEFT},
    {"right ", 6, POSITION_RIGHT},
    {"horizontal ", 11, POSITION_HORIZONTAL},
    {"vertical ", 9, POSITION_VERTICAL},
};

bool is_trimmed(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

bool starts_with(const char* p, int n, const StateWord& w)
{
    // Comparing a shorter text would read past its end: "max" has 3 characters where "max " needs
    // 4.
    if (n < w.length)
        return false;
    for (int i = 0; i < w.length; ++i) {
        if (p[i] != w.word[i])
            return false;
    }
    return true;
}

} // namespace

bool position_text_parse(const char* text, int length, Rect* out, int* state)
{
    // Reset before the checks, so a failed parse leaves no old state behind.
    if (state)
        *state = POSITION_NORMAL;
    if (!text || length <= 0)
        return false;
    int a = 0;
    int b = length;
    while (a < b && is_trimmed(text[a]))
        ++a;
    while (b > a && is_trimmed(text[b - 1]))
        --b;
    if (a == b)
        return false;
    int found = POSITION_NORMAL;
    for (const StateWord& w : k_words) {
        if (starts_with(text + a, b - a, w)) {
            found = w.state;
            // With "max 10,20,300,400" the start moves on by 4 and the reader gets
            // "10,20,300,400".
            a += w.length;
            break;
        }
    }
    // The rectangle reader wants a terminated text; a zero inside the
    // text ends it there.
    const std::string rest(text + a, size_t(b - a));
    Rect r;
    if (!r.parse(rest.c_str()))
        return false;
    // Equal edges pass: with right and bottom inclusive they make a rectangle one pixel wide or
    // high.
    if (r.left > r.right || r.top > r.bottom)
        return false;
    if (out)
        *out = r;
    if (state)
        *state = found;
    return true;
}

String position_text_format(const Rect& rect, int state)
{
    const char* word = "";
    for (const StateWord& w : k_words) {
        if (w.state == state)
            word = w.word;
    }
    // The longest text takes 59 bytes: 11 for "horizontal ", 4 times 11 for "-2147483648", 3
    // commas and the terminator.
    char text[96];
    std::snprintf(text, sizeof text, "%s%d,%d,%d,%d", word, rect.left, rect.top, rect.right, rect.bottom);
    return String::from_cstr(text);
}

uint32_t position_state_mode(int state)
{
    switch (state) {
    case POSITION_MAX:
        return MAXIMIZE_QUIET;
    case POSITION_LEFT:
        return MAXIMIZE_QUIET | MAXIMIZE_LEFT;
    case POSITION_RIGHT:
        return MAXIMIZE_QUIET | MAXIMIZE_RIGHT;
    case POSITION_HORIZONTAL:
        return MAXIMIZE_QUIET | MAXIMIZE_HORIZONTAL;
    case POSITION_VERTICAL:
        return MAXIMIZE_QUIET | MAXIMIZE_VERTICAL;
    default:
        return 0;
    }
}

// Never answers POSITION_NORMAL: 0x03 gives left, but 0 gives max just as 0x01 does.
int position_mode_state(uint32_t mode)
{
    if (mode & MAXIMIZE_LEFT)
        return POSITION_LEFT;
    if (mode & MAXIMIZE_RIGHT)
        return POSITION_RIGHT;
    if (mode & MAXIMIZE_HORIZONTAL)
        return POSITION_HORIZONTAL;
    if (mode & MAXIMIZE_VERTICAL)
        return POSITION_VERTICAL;
    return POSITION_MAX;
}

bool position_text_fit(const char* text, int length, const Rect* areas, const Rect* works, int count,
                       const Rect* bounds, Rect* out, int* state)
{
    Rect r;
    // Parsed into locals, because position_text_parse resets the state it is given even when it
    // fails.
    int s = POSITION_NORMAL;
    if (!position_text_parse(text, length, &r, &s))
        return false;
    Rect area;
    if (bounds) {
        area = *bounds;
    } else {
        if (count < 1)
            return false;
        area = works[monitor_index_among(areas, count, r)];
    }
    // A work area that is itself inside out holds no window.
    if (area.left > area.right || area.top > area.bottom)
        return false;
    r.fit_within(area);
    if (out)
        *out = r;
    if (state)
        *state = s;
    return true;
}

} // namespace kx
