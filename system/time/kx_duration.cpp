/*
 * Turns a millisecond count into a short English phrase, picking the unit by size: milliseconds,
 * tenths of a second, then pairs of whole units. The wide and tick-distance forms both go through
 * duration_text, so the thresholds live in one place.
 */
#include "system/time/kx_duration.h"

#include "core/string/kx_string.h"
#include "core/text/kx_codepage.h"
#include "system/time/kx_ticks.h"

namespace kx {

void duration_text(String& out, int64_t ms)
{
    const auto plural = [](int64_t n) { return n == 1 ? "" : "s"; };
    if (ms < 1000) {
        out.format("%I64d millisecond%s", ms, plural(ms));
        return;
    }
    if (ms < 100000) {
        out.format("%.1f seconds", static_cast<double>(ms) * 0.001);
        return;
    }
    const int64_t s = ms / 1000;
    const int64_t m = s / 60;
    if (s < 3600) {
        out.format("%I64d minute%s, %I64d seconds", m, plural(m), s - 60 * m);
        return;
    }
    // m still holds the total minutes here: 7500000 ms gives m = 125, h = 2 and a remainder of 5,
    // "2 hours, 5 minutes".
    const int64_t h = m / 60;
    if (m < 1440) {
        out.format("%I64d hour%s, %I64d minutes", h, plural(h), m - 60 * h);
        return;
    }
    const int64_t d = h / 24;
    out.format("%I64d day%s, %I64d hours", d, plural(d), h - 24 * d);
}

void duration_text_w(String& out, int64_t ms)
{
    String text;
    duration_text(text, ms);
    string_to_wide(text, out, CP_ANSI_CODEPAGE);
}

void duration_between_text(String& out, uint32_t a, uint32_t b) { duration_text(out, ticks_between(a, b)); }

} // namespace kx
