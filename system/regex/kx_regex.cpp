#include "system/regex/kx_regex.h"

#include "core/text/kx_codepage.h"
#include "system/time/kx_ticks.h"

// Both widths in one program: with a width of 0, pcre2.h declares only the
// width-suffixed names (pcre2_match_8, pcre2_match_16, ...).
#define PCRE2_CODE_UNIT_WIDTH 0
#include <pcre2.h>

#include <climits>
#include <cstring>
#include <string>

namespace kx {

namespace {

// The limits every match and substitution runs under (see the header): the
// step and depth limits PHP has long given user patterns by default, and
// backtracking memory to match.
constexpr uint32_t k_match_limit = 1000000;
constexpr uint32_t k_depth_limit = 100000;
constexpr uint32_t k_heap_limit_kib = 64 * 1024;

// The time one match, find or substitution may take in all, over every
// start position it tries: a second, and a millisecond more for each 1,000
// units of subject, so that an ordinary search of a long text (a few
// hundredths of a second per megabyte) stays far inside it.
constexpr uint32_t k_budget_ms = 1000;
constexpr uint32_t k_budget_units_per_ms = 1000;
// The clock is read at every eighth start position: a handful of positions
// cost little even at the limits above, and a read per position would
// weigh on an ordinary search that tries very many.
constexpr uint32_t k_budget_stride = 8;

// The callout put at the start of every pattern, so that PCRE2 calls back
// once at each start position it tries; after the leading settings
// ("(*UTF)", "(*LIMIT_MATCH=...)"), which must come first.
constexpr char k_start_callout[] = "(?C255)";
constexpr int k_start_callout_length = sizeof k_start_callout - 1;

// The step by which a substitution's output grows when it does not fit.
constexpr int k_replace_growth = 16384;

// pcre2_get_error_message's buffer, in code units.
constexpr int k_message_units = 1024;

// The overall budget of the match or substitution running on this thread.
// PCRE2's own limits count afresh at each start position, so a subject
// made of many runaway runs would cost the per-position limit over and
// over; the callout at each start position ends the call with the match
// limit's error once the deadline has passed.
struct Budget {
    uint32_t ms = 0;       // the call's budget
    uint32_t deadline = 0; // set at the first reading of the clock
    uint32_t callouts = 0;
    bool clock_read = false;
};
thread_local Budget t_budget;

void budget_start(int units)
{
    t_budget.ms = k_budget_ms + static_cast<uint32_t>(units) / k_budget_units_per_ms;
    t_budget.callouts = 0;
    t_budget.clock_read = false;
}

// The clock is first read at the first check, not at the start: most calls
// (a find that hits at once) end before it, and a loop of many such calls
// must not pay a clock reading for each. The few positions before it cost
// little even at the per-position limits.
int budget_check()
{
    if (++t_budget.callouts % k_budget_stride != 0)
        return 0;
    const uint32_t now = tick_count();
    if (!t_budget.clock_read) {
        t_budget.clock_read = true;
        t_budget.deadline = now + t_budget.ms;
        return 0;
    }
    return tick_reached(now, t_budget.deadline) ? PCRE2_ERROR_MATCHLIMIT : 0;
}

// The two libraries behind one set of names.
struct Narrow {
    using Unit = char;
    using LibUnit = PCRE2_UCHAR8;
    using Code = pcre2_code_8;
    using MatchData = pcre2_match_data_8;
    using MatchContext = pcre2_match_context_8;
    static constexpr uint8_t wide = 0;

    static void code_free(void* c) { pcre2_code_free_8(static_cast<Code*>(c)); }
    static Code* compile(const Unit* p, uint32_t options, int* error, PCRE2_SIZE* offset)
    {
        return pcre2_compile_8(reinterpret_cast<PCRE2_SPTR8>(p), PCRE2_ZERO_TERMINATED, options, error, offset,
                               nullptr);
    }
    static MatchData* data_create(const void* c)
    {
        return pcre2_match_data_create_from_pattern_8(static_cast<const Code*>(c), nullptr);
    }
    static void data_free(void* d) { pcre2_match_data_free_8(static_cast<MatchData*>(d)); }
    static PCRE2_SIZE* ovector(MatchData* d) { return pcre2_get_ovector_pointer_8(d); }
    static uint32_t ovector_count(MatchData* d) { return pcre2_get_ovector_count_8(d); }
    static int match(const void* c, const Unit* s, PCRE2_SIZE n, PCRE2_SIZE start, MatchData* d,
                     MatchContext* ctx)
    {
        return pcre2_match_8(static_cast<const Code*>(c), reinterpret_cast<PCRE2_SPTR8>(s), n, start, 0, d, ctx);
    }
    static int substitute(const void* c, const Unit* s, PCRE2_SIZE n, PCRE2_SIZE start, uint32_t options,
                          MatchData* d, MatchContext* ctx, const Unit* r, PCRE2_SIZE rn, Unit* out,
                          PCRE2_SIZE* out_n)
    {
        return pcre2_substitute_8(static_cast<const Code*>(c), reinterpret_cast<PCRE2_SPTR8>(s), n, start, options,
                                  d, ctx, reinterpret_cast<PCRE2_SPTR8>(r), rn, reinterpret_cast<LibUnit*>(out),
                                  out_n);
    }
    static MatchContext* context_create()
    {
        MatchContext* ctx = pcre2_match_context_create_8(nullptr);
        if (ctx) {
            pcre2_set_match_limit_8(ctx, k_match_limit);
            pcre2_set_depth_limit_8(ctx, k_depth_limit);
            pcre2_set_heap_limit_8(ctx, k_heap_limit_kib);
            pcre2_set_callout_8(ctx, [](pcre2_callout_block_8*, void*) { return budget_check(); }, nullptr);
        }
        return ctx;
    }
    static int message(int error, LibUnit* buf) { return pcre2_get_error_message_8(error, buf, k_message_units); }
    static Unit* resize(String& s, int units) { return s.set_length_or_null(units); }
    static void cut(String& s, int units) { s.set_length(units); }
    static Unit* buffer(const String& s) { return s.data; }
};

struct Wide {
    using Unit = char16_t;
    using LibUnit = PCRE2_UCHAR16;
    using Code = pcre2_code_16;
    using MatchData = pcre2_match_data_16;
    using MatchContext = pcre2_match_context_16;
    static constexpr uint8_t wide = 1;

    static void code_free(void* c) { pcre2_code_free_16(static_cast<Code*>(c)); }
    static Code* compile(const Unit* p, uint32_t options, int* error, PCRE2_SIZE* offset)
    {
        return pcre2_compile_16(reinterpret_cast<PCRE2_SPTR16>(p), PCRE2_ZERO_TERMINATED, options, error, offset,
                                nullptr);
    }
    static MatchData* data_create(const void* c)
    {
        return pcre2_match_data_create_from_pattern_16(static_cast<const Code*>(c), nullptr);
    }
    static void data_free(void* d) { pcre2_match_data_free_16(static_cast<MatchData*>(d)); }
    static PCRE2_SIZE* ovector(MatchData* d) { return pcre2_get_ovector_pointer_16(d); }
    static uint32_t ovector_count(MatchData* d) { return pcre2_get_ovector_count_16(d); }
    static int match(const void* c, const Unit* s, PCRE2_SIZE n, PCRE2_SIZE start, MatchData* d,
                     MatchContext* ctx)
    {
        return pcre2_match_16(static_cast<const Code*>(c), reinterpret_cast<PCRE2_SPTR16>(s), n, start, 0, d, ctx);
    }
    static int substitute(const void* c, const Unit* s, PCRE2_SIZE n, PCRE2_SIZE start, uint32_t options,
                          MatchData* d, MatchContext* ctx, const Unit* r, PCRE2_SIZE rn, Unit* out,
                          PCRE2_SIZE* out_n)
    {
        return pcre2_substitute_16(static_cast<const Code*>(c), reinterpret_cast<PCRE2_SPTR16>(s), n, start,
                                   options, d, ctx, reinterpret_cast<PCRE2_SPTR16>(r), rn,
                                   reinterpret_cast<LibUnit*>(out), out_n);
    }
    static MatchContext* context_create()
    {
        MatchContext* ctx = pcre2_match_context_create_16(nullptr);
        if (ctx) {
            pcre2_set_match_limit_16(ctx, k_match_limit);
            pcre2_set_depth_limit_16(ctx, k_depth_limit);
            pcre2_set_heap_limit_16(ctx, k_heap_limit_kib);
            pcre2_set_callout_16(ctx, [](pcre2_callout_block_16*, void*) { return budget_check(); }, nullptr);
        }
        return ctx;
    }
    static int message(int error, LibUnit* buf) { return pcre2_get_error_message_16(error, buf, k_message_units); }
    static Unit* resize(String& s, int units) { return reinterpret_cast<Unit*>(s.set_length_or_null_w(units)); }
    static void cut(String& s, int units) { s.set_length(units * 2); }
    static Unit* buffer(const String& s) { return s.data_w(); }
};

// The limited match context of a width, made once and only read after; null
// when its memory could not be had.
template <class W>
typename W::MatchContext* limited_context()
{
    static typename W::MatchContext* const ctx = W::context_create();
    return ctx;
}

// A subject's pointer and length as PCRE2 takes them.
template <class W>
PCRE2_SIZE subject_length(const typename W::Unit*& text, int length)
{
    static const typename W::Unit empty[1] = {};
    if (!text) {
        text = empty;
        return 0;
    }
    if (length == KX_ALL)
        return PCRE2_ZERO_TERMINATED;
    return length < 0 ? 0 : static_cast<PCRE2_SIZE>(length);
}

template <class W>
int text_units(const typename W::Unit* text, int length)
{
    if (!text || length < 0)
        return 0;
    if (length != KX_ALL)
        return length;
    int n = 0;
    while (n < INT_MAX && text[n])
        ++n;
    return n;
}

// Filling a RegexMatch: what it held goes; a result below 1 keeps nothing
// (the new match data is freed).
template <class W>
void fill_match(RegexMatch& m, int result, typename W::MatchData* data)
{
    m.free();
    if (result < 1) {
        W::data_free(data);
        return;
    }
    m.result = result;
    m.match_data = data;
    m.ovector = W::ovector(data);
    m.pairs = W::ovector_count(data);
    m.wide = W::wide;
}

// Where the start callout goes: after the settings that must open a
// pattern, "(*" and upper-case letters, digits, '_' or '=' up to ")".
template <class Unit>
size_t start_callout_place(const std::basic_string<Unit>& p)
{
    size_t at = 0;
    while (at + 1 < p.size() && p[at] == '(' && p[at + 1] == '*') {
        size_t end = at + 2;
        while (end < p.size() && ((p[end] >= 'A' && p[end] <= 'Z') || (p[end] >= '0' && p[end] <= '9') ||
                                  p[end] == '_' || p[end] == '='))
            ++end;
        if (end == at + 2 || end >= p.size() || p[end] != ')')
            break;
        at = end + 1;
    }
    return at;
}

template <class W>
bool compile_as(Regex& re, const typename W::Unit* p, uint32_t options)
{
    using Unit = typename W::Unit;
    // The pattern as the library gets it: with the start callout that
    // keeps the overall budget, unless it is a literal text (which cannot
    // take one, and whose search costs at most its length at each place).
    std::basic_string<Unit> text(p);
    size_t place = std::basic_string<Unit>::npos;
    if (!(options & PCRE2_LITERAL)) {
        place = start_callout_place(text);
        text.insert(place, std::basic_string<Unit>(k_start_callout, k_start_callout + k_start_callout_length));
    }
    int error = 0;
    PCRE2_SIZE offset = 0;
    re.code = W::compile(text.c_str(), options, &error, &offset);
    // An offset in the user's pattern, before or after the callout.
    if (place != std::basic_string<Unit>::npos && offset > place)
        offset = offset >= place + k_start_callout_length ? offset - k_start_callout_length : place;
    re.error_code = error;
    re.error_offset = offset > static_cast<PCRE2_SIZE>(INT_MAX) ? INT_MAX : static_cast<int32_t>(offset);
    re.wide = W::wide;
    return re.code != nullptr;
}

template <class W>
int match_as(const Regex& re, RegexMatch& out, const typename W::Unit* text, int length, int start_offset)
{
    if (!re.code) {
        out.free();
        return 0;
    }
    if (re.wide != W::wide) {
        out.free();
        return PCRE2_ERROR_BADMODE;
    }
    typename W::MatchContext* ctx = limited_context<W>();
    typename W::MatchData* data = ctx ? W::data_create(re.code) : nullptr;
    if (!data) {
        out.free();
        return PCRE2_ERROR_NOMEMORY;
    }
    const PCRE2_SIZE n = subject_length<W>(text, length);
    budget_start(text_units<W>(text, length));
    // A negative offset reaches PCRE2 as a huge one, which it refuses
    // (PCRE2_ERROR_BADOFFSET).
    const int result =
        W::match(re.code, text, n, static_cast<PCRE2_SIZE>(static_cast<int64_t>(start_offset)), data, ctx);
    fill_match<W>(out, result, data);
    return result;
}

template <class W>
bool find_as(const Regex& re, const typename W::Unit* text, int length, int& offset, int* match_length)
{
    RegexMatch m;
    if (match_as<W>(re, m, text, length, offset) < 1)
        return false;
    offset = m.start(0);
    if (match_length)
        *match_length = m.length(0);
    return true;
}

template <class W>
int replace_as(const Regex& re, RegexMatch* m, const typename W::Unit* subject, int subject_len,
               const typename W::Unit* replacement, int replacement_len, String& out, int start_offset,
               uint32_t options)
{
    if (!re.code) {
        if (m)
            m->free();
        return 0;
    }
    if (m)
        m->free();
    if (re.wide != W::wide) {
        out.clear();
        return PCRE2_ERROR_BADMODE;
    }
    if (options & PCRE2_SUBSTITUTE_MATCHED) {
        out.clear();
        return PCRE2_ERROR_NULL;
    }
    typename W::MatchContext* ctx = limited_context<W>();
    typename W::MatchData* data = nullptr;
    if (ctx && m)
        data = W::data_create(re.code);
    if (!ctx || (m && !data)) {
        out.clear();
        return PCRE2_ERROR_NOMEMORY;
    }

    const int units = text_units<W>(subject, subject_len);
    const PCRE2_SIZE n = subject_length<W>(subject, subject_len);
    const PCRE2_SIZE rn = subject_length<W>(replacement, replacement_len);
    const PCRE2_SIZE start = static_cast<PCRE2_SIZE>(static_cast<int64_t>(start_offset));
    // PCRE2 is asked for the length a result needs, so a long one is met by
    // one growth to that length instead of a step at a time.
    const uint32_t opts = options | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH;

    int64_t size = static_cast<int64_t>(units) + units / 16;
    if (size < 1)
        size = 1;
    int result = PCRE2_ERROR_NOMEMORY;
    for (;;) {
        if (size > INT_MAX - 2 || !W::resize(out, static_cast<int>(size))) {
            result = PCRE2_ERROR_NOMEMORY;
            break;
        }
        // Each try is a fresh substitution with a budget of its own: one
        // that ran out of room did all its matching again.
        budget_start(units);
        PCRE2_SIZE out_n = static_cast<PCRE2_SIZE>(size);
        result = W::substitute(re.code, subject, n, start, opts, data, ctx, replacement, rn, W::buffer(out), &out_n);
        if (result != PCRE2_ERROR_NOMEMORY) {
            if (result >= 0)
                W::cut(out, static_cast<int>(out_n));
            break;
        }
        int64_t grown = size + k_replace_growth;
        if (out_n != PCRE2_UNSET && static_cast<int64_t>(out_n) > grown && out_n < static_cast<PCRE2_SIZE>(INT_MAX))
            grown = static_cast<int64_t>(out_n);
        size = grown;
    }
    if (result < 0) {
        // After an error PCRE2 reports where it stopped, not a length: the
        // output holds nothing worth keeping.
        out.clear();
        if (data)
            W::data_free(data);
        return result;
    }
    if (m)
        fill_match<W>(*m, result, data);
    return result;
}

// The replacement of the one match m holds, expanded alone: PCRE2 takes
// the match as given (no matching, so no budget) and writes only the
// replacement, so a caller walking a long text pays for each replacement
// and not for the whole subject again.
template <class W>
int expand_as(const Regex& re, const RegexMatch& m, const typename W::Unit* subject, int subject_len,
              const typename W::Unit* replacement, int replacement_len, String& out)
{
    if (!re.code || !m.match_data || m.result < 1) {
        out.clear();
        return PCRE2_ERROR_NULL;
    }
    if (re.wide != W::wide || m.wide != W::wide) {
        out.clear();
        return PCRE2_ERROR_BADMODE;
    }
    typename W::MatchContext* ctx = limited_context<W>();
    const PCRE2_SIZE n = subject_length<W>(subject, subject_len);
    const PCRE2_SIZE rn = subject_length<W>(replacement, replacement_len);
    const uint32_t opts = PCRE2_SUBSTITUTE_MATCHED | PCRE2_SUBSTITUTE_REPLACEMENT_ONLY |
                          PCRE2_SUBSTITUTE_OVERFLOW_LENGTH;
    int64_t size = static_cast<int64_t>(text_units<W>(replacement, replacement_len)) * 2 + 64;
    int result = PCRE2_ERROR_NOMEMORY;
    for (int tries = 0; tries < 2; ++tries) {
        if (size > INT_MAX - 2 || !W::resize(out, static_cast<int>(size)))
            break;
        PCRE2_SIZE out_n = static_cast<PCRE2_SIZE>(size);
        result = W::substitute(re.code, subject, n, 0, opts,
                               static_cast<typename W::MatchData*>(m.match_data), ctx, replacement, rn,
                               W::buffer(out), &out_n);
        if (result >= 0) {
            W::cut(out, static_cast<int>(out_n));
            return result;
        }
        if (result != PCRE2_ERROR_NOMEMORY || out_n == PCRE2_UNSET)
            break;
        size = static_cast<int64_t>(out_n) + 1;
    }
    out.clear();
    return result;
}

template <class W>
String error_message_as(int error)
{
    typename W::LibUnit buf[k_message_units];
    buf[0] = 0;
    String out;
    const int n = W::message(error, buf);
    if (n > 0) {
        if constexpr (W::wide)
            out.set_w(reinterpret_cast<const char16_t*>(buf), n);
        else
            out.set(buf, n);
    }
    return out;
}

} // namespace

int RegexMatch::start(int group) const
{
    if (!ovector || group < 0 || static_cast<uint32_t>(group) >= pairs)
        return -1;
    // An unset group's PCRE2_UNSET reads as -1.
    return static_cast<int>(static_cast<int64_t>(ovector[2 * group]));
}

int RegexMatch::length(int group) const
{
    if (!ovector || group < 0 || static_cast<uint32_t>(group) >= pairs)
        return -1;
    return static_cast<int>(static_cast<int64_t>(ovector[2 * group + 1] - ovector[2 * group]));
}

void RegexMatch::free()
{
    if (match_data) {
        if (wide)
            Wide::data_free(match_data);
        else
            Narrow::data_free(match_data);
    }
    result = 0;
    match_data = nullptr;
    ovector = nullptr;
    pairs = 0;
    wide = 0;
}

void Regex::init()
{
    free();
    error_code = 0;
    error_offset = 0;
    wide = 0;
}

void Regex::free()
{
    if (code) {
        if (wide)
            Wide::code_free(code);
        else
            Narrow::code_free(code);
        code = nullptr;
    }
    pattern.free();
    pattern_w.free();
}

bool Regex::compile(const char* pattern_text, uint32_t options)
{
    free();
    wide = 0;
    if (!pattern_text || !*pattern_text) {
        error_code = 0;
        error_offset = 0;
        return false;
    }
    pattern.set(pattern_text, KX_ALL);
    multibyte_to_wide(pattern_text, KX_ALL, pattern_w, CP_ANSI_CODEPAGE);
    return compile_as<Narrow>(*this, pattern_text, options);
}

bool Regex::compile_w(const char16_t* pattern_text, uint32_t options)
{
    free();
    wide = 1;
    if (!pattern_text || !*pattern_text) {
        error_code = 0;
        error_offset = 0;
        return false;
    }
    pattern_w.set_w(pattern_text, KX_ALL);
    wide_to_multibyte(pattern_text, KX_ALL, pattern, CP_ANSI_CODEPAGE, "?", 0);
    return compile_as<Wide>(*this, pattern_text, options);
}

int Regex::match(RegexMatch& out, const char* text, int length, int start_offset) const
{
    return match_as<Narrow>(*this, out, text, length, start_offset);
}

int Regex::match_w(RegexMatch& out, const char16_t* text, int length, int start_offset) const
{
    return match_as<Wide>(*this, out, text, length, start_offset);
}

bool Regex::find(const char* text, int length, int& offset, int* match_length) const
{
    return find_as<Narrow>(*this, text, length, offset, match_length);
}

bool Regex::find_w(const char16_t* text, int length, int& offset, int* match_length) const
{
    return find_as<Wide>(*this, text, length, offset, match_length);
}

int Regex::replace(RegexMatch* m, const char* subject, int subject_length, const char* replacement,
                   int replacement_length, String& out, int start_offset, uint32_t options) const
{
    return replace_as<Narrow>(*this, m, subject, subject_length, replacement, replacement_length, out,
                              start_offset, options);
}

int Regex::replace_w(RegexMatch* m, const char16_t* subject, int subject_length, const char16_t* replacement,
                     int replacement_length, String& out, int start_offset, uint32_t options) const
{
    return replace_as<Wide>(*this, m, subject, subject_length, replacement, replacement_length, out, start_offset,
                            options);
}

int Regex::expand(const RegexMatch& m, const char* subject, int subject_length, const char* replacement,
                  int replacement_length, String& out) const
{
    return expand_as<Narrow>(*this, m, subject, subject_length, replacement, replacement_length, out);
}

int Regex::expand_w(const RegexMatch& m, const char16_t* subject, int subject_length, const char16_t* replacement,
                    int replacement_length, String& out) const
{
    return expand_as<Wide>(*this, m, subject, subject_length, replacement, replacement_length, out);
}

String Regex::error_text() const
{
    String out;
    out.format_w(u"Code %d: ", error_code);
    const String message = regex_error_message_w(error_code);
    out.append_cstr_w(message.data_w(), message.length / 2);
    out.end_with_blank_line_w();
    const int units = pattern_w.length / 2;
    const int at = error_offset < 0 ? 0 : error_offset > units ? units : error_offset;
    String marked = pattern_w;
    marked.insert_cstr_w(u" <HERE> ", at);
    out.append_cstr_w(marked.data_w(), marked.length / 2);
    return out;
}

String regex_error_message(int error) { return error_message_as<Narrow>(error); }

String regex_error_message_w(int error) { return error_message_as<Wide>(error); }

} // namespace kx
