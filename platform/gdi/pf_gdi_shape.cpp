// Text shaping for measuring and drawing: what Windows' font linking and
// Uniscribe give every program. A character the selected face lacks is
// drawn with a face that has it, runs of right-to-left text are reordered
// by the Unicode bidirectional algorithm, and each run of one direction,
// face and script is shaped by HarfBuzz in its face.
//
// Plain text of a simple script that the face holds takes one shaping call
// with GDI's features off (no kerning, no ligatures), as before; only text
// that needs it is itemised.

#include <fribidi.h>
#include <hb-ot.h>

#include <algorithm>
#include <vector>

#include "platform/gdi/pf_gdi_font_internal.h"

namespace kx::gdi {
namespace {

// Characters that make a text need the bidirectional algorithm: the
// right-to-left scripts and the explicit direction marks and embeddings.
bool needs_bidi(char16_t u) {
    return (u >= 0x0590 && u <= 0x08FF) || (u >= 0xFB1D && u <= 0xFDFF) || (u >= 0xFE70 && u <= 0xFEFF) ||
           u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || (u >= 0xD802 && u <= 0xD803) ||
           (u >= 0xD83A && u <= 0xD83B);
}

// Scripts whose runs GDI itself draws from the face, without contextual
// forms: their runs in the selected face keep GDI's features off.
bool simple_script(hb_script_t s) {
    return s == HB_SCRIPT_LATIN || s == HB_SCRIPT_GREEK || s == HB_SCRIPT_CYRILLIC || s == HB_SCRIPT_COMMON ||
           s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN;
}

// A character that belongs to the one before it: combining marks, joiners
// and variation selectors stay in that character's face where it has them
// (HarfBuzz hides the ignorable ones a face lacks).
bool attaches(char32_t c, hb_unicode_funcs_t* uf) {
    if (c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) ||
        (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F))
        return true;
    hb_unicode_general_category_t g = hb_unicode_general_category(uf, c);
    return g == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK || g == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK ||
           g == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK;
}

bool control(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

void shape_run(FontInstance& in, const char16_t* text, size_t count, size_t start, size_t length, bool rtl,
               hb_script_t script, bool gdi_features, std::vector<ShapedGlyph>& glyphs, std::vector<int32_t>& advances) {
    hb_buffer_t* buffer = hb_buffer_create();
    // The whole text goes in as context, so that joining scripts join across
    // the run's ends; clusters are then indices into the whole text.
    hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text), static_cast<int>(count),
                        static_cast<unsigned>(start), static_cast<int>(length));
    hb_buffer_set_direction(buffer, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, script);
    hb_buffer_guess_segment_properties(buffer);
    if (gdi_features) hb_shape(in.hb, buffer, kGdiFeatures, kGdiFeatureCount);
    else hb_shape(in.hb, buffer, kGdiFeatures, 1);  // kerning stays off: per-character widths add up
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, nullptr);
    glyphs.reserve(glyphs.size() + n);
    for (unsigned i = 0; i < n; ++i) {
        ShapedGlyph g;
        g.glyph = info[i].codepoint;
        g.cluster = std::min<uint32_t>(info[i].cluster, static_cast<uint32_t>(count - 1));
        g.x_advance = pos[i].x_advance;
        g.x_offset = pos[i].x_offset;
        g.y_offset = pos[i].y_offset;
        g.font = &in;
        advances[g.cluster] += pos[i].x_advance;
        glyphs.push_back(g);
    }
    hb_buffer_destroy(buffer);
}

// The lookups a plan for Latin or common text runs with these features.
void plan_lookups(hb_face_t* face, const hb_feature_t* features, unsigned n, hb_set_t* gsub, hb_set_t* gpos) {
    for (hb_script_t script : {HB_SCRIPT_LATIN, HB_SCRIPT_COMMON}) {
        hb_segment_properties_t props = HB_SEGMENT_PROPERTIES_DEFAULT;
        props.direction = HB_DIRECTION_LTR;
        props.script = script;
        props.language = hb_language_get_default();
        hb_shape_plan_t* plan = hb_shape_plan_create_cached(face, &props, features, n, nullptr);
        hb_ot_shape_plan_collect_lookups(plan, HB_OT_TAG_GSUB, gsub);
        hb_ot_shape_plan_collect_lookups(plan, HB_OT_TAG_GPOS, gpos);
        hb_shape_plan_destroy(plan);
    }
}

// Whether shaping printable ASCII in this face can do nothing but map each
// character to its glyph at its advance: no lookup that GDI's features leave
// on starts at an ASCII glyph, but mark attachments, which act on marks
// only, where no ASCII glyph is a mark.
bool ascii_direct(FontInstance& in) {
    if (in.file && in.file->ascii_direct >= 0) return in.file->ascii_direct == 1;
    hb_face_t* face = hb_font_get_face(in.hb);
    hb_set_t* ascii = hb_set_create();
    bool direct = true;
    for (hb_codepoint_t c = 0x20; c <= 0x7E; ++c) {
        hb_codepoint_t g = 0;
        if (!hb_font_get_nominal_glyph(in.hb, c, &g)) continue;
        hb_set_add(ascii, g);
        if (hb_ot_layout_get_glyph_class(face, g) == HB_OT_LAYOUT_GLYPH_CLASS_MARK) direct = false;
    }
    hb_set_t* gsub = hb_set_create();
    hb_set_t* gpos = hb_set_create();
    hb_set_t* gpos_all = hb_set_create();
    hb_set_t* ignored = hb_set_create();
    plan_lookups(face, kGdiFeatures, kGdiFeatureCount, gsub, gpos_all);
    // The same plan without mark attachment: the lookups it keeps are the
    // ones that may act on bases.
    std::vector<hb_feature_t> unmarked(kGdiFeatures, kGdiFeatures + kGdiFeatureCount);
    unmarked.push_back({HB_TAG('m', 'a', 'r', 'k'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
    unmarked.push_back({HB_TAG('m', 'k', 'm', 'k'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
    plan_lookups(face, unmarked.data(), static_cast<unsigned>(unmarked.size()), ignored, gpos);
    hb_set_t* input = hb_set_create();
    auto touches = [&](hb_tag_t table, hb_set_t* lookups) {
        for (hb_codepoint_t l = HB_SET_VALUE_INVALID; direct && hb_set_next(lookups, &l);) {
            hb_set_clear(input);
            hb_ot_layout_lookup_collect_glyphs(face, table, l, nullptr, input, nullptr, nullptr);
            hb_set_intersect(input, ascii);
            if (!hb_set_is_empty(input)) direct = false;
        }
    };
    touches(HB_OT_TAG_GSUB, gsub);
    touches(HB_OT_TAG_GPOS, gpos);
    for (hb_set_t* set : {ascii, gsub, gpos, gpos_all, ignored, input}) hb_set_destroy(set);
    if (in.file) in.file->ascii_direct = direct ? 1 : 0;
    return direct;
}

// Printable ASCII in a face that ascii_direct allows: each character's glyph
// at its advance, as HarfBuzz would give them. False, with nothing added,
// when the text has another character or the face lacks one.
bool ascii_shape(FontInstance& in, const char16_t* text, size_t count, std::vector<ShapedGlyph>& glyphs,
                 std::vector<int32_t>& advances) {
    for (size_t i = 0; i < count; ++i)
        if (text[i] < 0x20 || text[i] > 0x7E) return false;
    if (!ascii_direct(in)) return false;
    glyphs.resize(count);
    for (size_t i = 0; i < count; ++i) {
        hb_codepoint_t g = 0;
        if (!hb_font_get_nominal_glyph(in.hb, text[i], &g)) {
            glyphs.clear();
            return false;
        }
        ShapedGlyph& s = glyphs[i];
        s.glyph = g;
        s.cluster = static_cast<uint32_t>(i);
        s.x_advance = hb_font_get_glyph_h_advance(in.hb, g);
        s.x_offset = s.y_offset = 0;
        s.font = &in;
        advances[i] = s.x_advance;
    }
    return true;
}

struct Run {
    size_t start = 0, end = 0;  // UTF-16 units
    FriBidiLevel level = 0;
    FontInstance* font = nullptr;
    hb_script_t script = HB_SCRIPT_COMMON;
};

}  // namespace

void text_shape(FontInstance& instance, const char16_t* text, size_t count, bool rtl_reading, ShapedText& out) {
    out.glyphs.clear();
    out.advances.assign(count, 0);
    if (count == 0) return;

    // Plain text of a simple script: one run, GDI's own string output,
    // kept when the face has every character (no glyph 0 but for controls).
    bool plain = !rtl_reading;
    for (size_t i = 0; plain && i < count; ++i) {
        char16_t u = text[i];
        plain = u < 0x0590 || (u >= 0x1E00 && u < 0x2C00);
    }
    if (plain && ascii_shape(instance, text, count, out.glyphs, out.advances)) return;
    if (plain) {
        shape_run(instance, text, count, 0, count, false, HB_SCRIPT_INVALID, true, out.glyphs, out.advances);
        bool whole = true;
        for (const ShapedGlyph& g : out.glyphs)
            if (g.glyph == 0 && !control(text[g.cluster])) whole = false;
        if (whole) return;
        out.glyphs.clear();
        out.advances.assign(count, 0);
    }

    // Code points and where each starts; a lone surrogate reads as U+FFFD.
    std::vector<char32_t> cps;
    std::vector<uint32_t> starts;
    cps.reserve(count);
    starts.reserve(count + 1);
    bool bidi = rtl_reading, simple = true;
    for (size_t i = 0; i < count; ++i) {
        char32_t c = text[i];
        starts.push_back(static_cast<uint32_t>(i));
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            bidi = bidi || needs_bidi(text[i]);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        bidi = bidi || needs_bidi(static_cast<char16_t>(c <= 0xFFFF ? c : 0));
        if (simple && !control(c) && (!(c < 0x0590 || (c >= 0x1E00 && c < 0x2C00)) || !instance_has(instance, c)))
            simple = false;
        cps.push_back(c);
    }
    starts.push_back(static_cast<uint32_t>(count));
    if (simple && !bidi) {
        // One run: GDI's own string output.
        shape_run(instance, text, count, 0, count, false, HB_SCRIPT_INVALID, true, out.glyphs, out.advances);
        return;
    }

    size_t n = cps.size();
    std::vector<FriBidiLevel> levels(n, 0);
    if (bidi) {
        std::vector<FriBidiCharType> types(n);
        std::vector<FriBidiBracketType> brackets(n);
        static_assert(sizeof(FriBidiChar) == sizeof(char32_t));
        const auto* chars = reinterpret_cast<const FriBidiChar*>(cps.data());
        fribidi_get_bidi_types(chars, static_cast<FriBidiStrIndex>(n), types.data());
        fribidi_get_bracket_types(chars, static_cast<FriBidiStrIndex>(n), types.data(), brackets.data());
        FriBidiParType base = rtl_reading ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR;
        if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), static_cast<FriBidiStrIndex>(n), &base,
                                                levels.data()) == 0)
            std::fill(levels.begin(), levels.end(), FriBidiLevel(rtl_reading ? 1 : 0));
    }

    // The face of each character, and its script with the common and
    // inherited characters taking their neighbours'.
    hb_unicode_funcs_t* uf = hb_unicode_funcs_get_default();
    std::vector<FontInstance*> faces(n, &instance);
    std::vector<hb_script_t> scripts(n, HB_SCRIPT_COMMON);
    for (size_t i = 0; i < n; ++i) {
        char32_t c = cps[i];
        scripts[i] = hb_unicode_script(uf, c);
        // Emoji asked for as pictures (the emoji blocks, or a character
        // followed by the emoji variation selector) draw from a colour face
        // even where the selected face has a plain glyph.
        bool picture = c >= 0x1F000 || (i + 1 < n && cps[i + 1] == 0xFE0F);
        if (control(c) || (instance_has(instance, c) && !picture)) continue;
        if (i > 0 && attaches(c, uf)) {
            // With the character it belongs to, where that face has it or
            // the character is one a face need not draw.
            FontInstance* previous = faces[i - 1];
            if (instance_has(*previous, c) || c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F)) {
                faces[i] = previous;
                continue;
            }
        }
        if (FontInstance* f = fallback_instance(instance, c, picture)) faces[i] = f;
        else if (picture && instance_has(instance, c)) faces[i] = &instance;
    }
    hb_script_t last = HB_SCRIPT_COMMON;
    for (size_t i = 0; i < n; ++i) {
        if (scripts[i] == HB_SCRIPT_COMMON || scripts[i] == HB_SCRIPT_INHERITED || scripts[i] == HB_SCRIPT_UNKNOWN)
            scripts[i] = last;
        else
            last = scripts[i];
    }
    // Leading common characters take the first real script after them.
    last = HB_SCRIPT_COMMON;
    for (size_t i = n; i-- > 0;) {
        if (scripts[i] == HB_SCRIPT_COMMON) scripts[i] = last;
        else last = scripts[i];
    }

    std::vector<Run> runs;
    for (size_t i = 0; i < n; ++i) {
        if (runs.empty() || runs.back().level != levels[i] || runs.back().font != faces[i] ||
            runs.back().script != scripts[i]) {
            Run r;
            r.start = starts[i];
            r.level = levels[i];
            r.font = faces[i];
            r.script = scripts[i];
            runs.push_back(r);
        }
        runs.back().end = starts[i + 1];
    }

    // Display order (the algorithm's rule L2): from the highest level down to
    // the lowest odd one, every sequence of runs at that level or above is
    // reversed.
    std::vector<size_t> order(runs.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    int highest = 0, lowest_odd = 1000;
    for (const Run& r : runs) {
        highest = std::max(highest, int(r.level));
        if (r.level % 2 == 1) lowest_odd = std::min(lowest_odd, int(r.level));
    }
    for (int level = highest; level >= lowest_odd; --level) {
        for (size_t i = 0; i < order.size();) {
            if (runs[order[i]].level < level) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < order.size() && runs[order[j]].level >= level) ++j;
            std::reverse(order.begin() + static_cast<std::ptrdiff_t>(i), order.begin() + static_cast<std::ptrdiff_t>(j));
            i = j;
        }
    }
    out.glyphs.reserve(count);
    for (size_t k : order) {
        const Run& r = runs[k];
        bool gdi = r.font == &instance && simple_script(r.script) && r.level % 2 == 0;
        shape_run(*r.font, text, count, r.start, r.end - r.start, r.level % 2 == 1, r.script, gdi, out.glyphs,
                  out.advances);
    }
}

}  // namespace kx::gdi
