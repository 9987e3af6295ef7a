// The element, attribute and value-type tables and their look-ups.

#include "html/kx_html_tables.h"

#include "core/string/kx_cstr.h"
#include "core/string/kx_string.h"
#include "core/text/kx_char.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

namespace kx {

namespace {

// An attribute list: the given parts one after the other, then -1.
template <size_t... N>
constexpr auto attrib_list(const std::array<int32_t, N>&... parts)
{
    std::array<int32_t, (N + ... + 0) + 1> out{};
    size_t at = 0;
    ((std::copy(parts.begin(), parts.end(), out.begin() + static_cast<std::ptrdiff_t>(at)), at += N), ...);
    out[at] = -1;
    return out;
}

template <size_t N>
constexpr std::array<int32_t, N> rows(const int32_t (&list)[N])
{
    std::array<int32_t, N> out{};
    std::copy(list, list + N, out.begin());
    return out;
}

// Names of the attribute rows: "a_" and the attribute's name, the value
// type added where a name has rows of several types, "_2" for a second row
// of the same name and type.
enum AttribRow : int32_t {
    a_abbr = 0, a_about, a_accept, a_accept_charset, a_accesskey, a_action, a_align_0, a_align_1, a_align_2,
    a_align_3, a_align_4, a_align_5, a_align_6, a_alink, a_allowfullscreen_10, a_allowfullscreen_55, a_alt_70,
    a_alt_15, a_archive, a_as, a_async, a_autocapitalize, a_autocomplete, a_autocorrect, a_autofocus,
    a_autoplay, a_autostart, a_axis, a_background, a_base, a_bgcolor, a_browserzoom, a_border, a_cellpadding,
    a_cellspacing, a_challenge, a_char, a_charoff, a_charset, a_checked, a_cite, a_class, a_classid, a_clear,
    a_code, a_codebase, a_codetype, a_color, a_cols_53, a_cols_41, a_colspan, a_compact, a_content,
    a_contenteditable, a_contextmenu, a_controller, a_controls_24, a_controls_55, a_coords, a_crossorigin, a_cx,
    a_cy, a_data, a_datetime, a_declare, a_default, a_defer, a_dir, a_dirname, a_disabled, a_download,
    a_draggable, a_dropzone, a_enctype, a_face, a_fill, a_for_36, a_for_38, a_form, a_formaction, a_formenctype,
    a_formmethod, a_formnovalidate, a_formtarget, a_frame, a_frameborder, a_fullscreenaspectratio, a_headers,
    a_height, a_hidden_55, a_hidden_10, a_high, a_href_75, a_href_76, a_hreflang, a_hspace, a_http_equiv,
    a_icon, a_id, a_inputmode, a_integrity, a_ismap, a_itemid, a_itemprop, a_itemref, a_itemscope, a_itemtype,
    a_keytype, a_kind, a_label, a_lang, a_language, a_link, a_list, a_longdesc, a_loop_48, a_loop_55, a_low,
    a_marginheight, a_marginwidth, a_mastersound, a_max_30, a_max_15, a_maxlength, a_media, a_menu, a_method,
    a_min_30, a_min_15, a_minlength, a_multiple, a_muted, a_name_15, a_name_54, a_nohref, a_nonce, a_noresize,
    a_noshade, a_novalidate, a_nowrap, a_object, a_onblur, a_onchange, a_onclick, a_ondblclick, a_onfocus,
    a_onkeydown, a_onkeypress, a_onkeyup, a_onload, a_onmousedown, a_onmousemove, a_onmouseout, a_onmouseover,
    a_onmouseup, a_onreset, a_onselect, a_onsubmit, a_onunload, a_open, a_optimum, a_d, a_pattern,
    a_placeholder, a_playcount, a_pluginurl, a_pluginspage, a_points, a_poster, a_prefix, a_preload, a_profile,
    a_prompt, a_property, a_quality, a_radiogroup, a_r, a_rx, a_ry, a_readonly, a_rel, a_resource, a_required,
    a_rev, a_reversed, a_role, a_rows_53, a_rows_41, a_rowspan, a_rules, a_rx_2, a_ry_2, a_sandbox, a_scheme,
    a_scale, a_scope, a_scrolling, a_selected, a_shape, a_size_58, a_size_15, a_size_32, a_size_41, a_sizes,
    a_sizes_2, a_span, a_spellcheck, a_src_75, a_src_78, a_srcdoc, a_srclang, a_srcset, a_standby, a_start,
    a_starttime, a_step, a_stroke, a_stroke_dasharray, a_stroke_linecap, a_stroke_width, a_style, a_summary,
    a_tabindex, a_target, a_text, a_title, a_transform, a_translate, a_type_14, a_type_22, a_type_39, a_type_46,
    a_type_50, a_type_51, a_type_56, a_type_74, a_typeof, a_typemustmatch, a_usemap, a_valign, a_value_15,
    a_value_30, a_value_41, a_valuetype, a_version, a_vlink, a_vocab, a_volume, a_vspace, a_width_45,
    a_width_53, a_width_41, a_wmode, a_wrap, a_xml_lang, a_xmlns, a_xmlns_fb, a_xmlns_og, a_x, a_x1, a_x2, a_y,
    a_y1, a_y2,
    k_attrib_rows
};

// The global attributes that most elements allow, and the mouse and key
// events that many of them add.
constexpr std::array<int32_t, 23> k_global = {
    a_about, a_accesskey, a_class, a_content, a_contenteditable, a_contextmenu, a_dir, a_draggable, a_dropzone,
        a_hidden_55, a_id, a_lang, a_prefix, a_property, a_rel, a_resource, a_spellcheck, a_style, a_tabindex,
        a_title, a_translate, a_typeof, a_vocab
};
constexpr std::array<int32_t, 10> k_events = {
    a_onclick, a_ondblclick, a_onkeydown, a_onkeypress, a_onkeyup, a_onmousedown, a_onmousemove, a_onmouseout,
        a_onmouseover, a_onmouseup
};

constexpr auto k_attribs_a = attrib_list(k_global, rows({
        a_charset, a_coords, a_download, a_onclick, a_ondblclick, a_onkeydown, a_onkeypress, a_onkeyup,
            a_onmousedown, a_onmousemove, a_onmouseout, a_onmouseover, a_onmouseup, a_href_76, a_hreflang,
            a_name_15, a_onblur, a_onfocus, a_rev, a_shape, a_target, a_type_22
    }));
// "abbr", "acronym", "address", "b", "big", "center", "cite", "code", "dd", "dfn", "dt", "em", "footer",
//     "header", "i", "kbd", "nav", "noframes", "noscript", "picture", "s", "samp", "small", "strike", "strong",
//     "sub", "sup", "tt", "u", "var"
constexpr auto k_attribs_global_events = attrib_list(k_global, k_events);
constexpr auto k_attribs_applet = attrib_list(rows({
        a_align_4, a_alt_70, a_archive, a_class, a_code, a_codebase, a_height, a_hspace, a_id, a_name_15,
            a_object, a_style, a_title, a_vspace, a_width_45
    }));
constexpr auto k_attribs_area = attrib_list(k_global, k_events, rows({
        a_alt_70, a_coords, a_download, a_href_76, a_id, a_name_15, a_nohref, a_onblur, a_onfocus, a_shape,
            a_target, a_type_22
    }));
// "article", "aside", "bdi", "bdo", "datalist", "figure", "figcaption", "hgroup", "main", "mark", "nobr", "rb",
//     "rp", "rt", "rtc", "ruby", "section", "summary", "template"
constexpr auto k_attribs_global = attrib_list(k_global);
constexpr auto k_attribs_audio = attrib_list(k_global, k_events, rows({
        a_crossorigin, a_src_75, a_preload, a_autoplay, a_integrity, a_loop_55, a_muted, a_controls_55
    }));
constexpr auto k_attribs_base = attrib_list(rows({a_href_75, a_target}));
constexpr auto k_attribs_basefont = attrib_list(rows({a_color, a_face, a_size_32}));
// "blockquote", "q"
constexpr auto k_attribs_blockquote = attrib_list(k_global, k_events, rows({a_cite}));
constexpr auto k_attribs_body = attrib_list(k_global, k_events, rows({
        a_alink, a_background, a_bgcolor, a_link, a_onload, a_onunload, a_text, a_vlink
    }));
// "br", "wbr"
constexpr auto k_attribs_br = attrib_list(rows({a_class, a_clear, a_id, a_style, a_title}));
constexpr auto k_attribs_button = attrib_list(k_global, k_events, rows({
        a_accesskey, a_disabled, a_form, a_name_15, a_onblur, a_onfocus, a_type_14, a_value_15
    }));
constexpr auto k_attribs_canvas = attrib_list(k_global, rows({a_height, a_width_45}));
constexpr auto k_attribs_caption = attrib_list(k_global, k_events, rows({a_align_3}));
constexpr auto k_attribs_circle = attrib_list(rows({a_cx, a_cy, a_fill, a_r, a_stroke, a_stroke_width, a_style}));
// "col", "colgroup"
constexpr auto k_attribs_col = attrib_list(k_global, k_events, rows({
        a_align_2, a_char, a_charoff, a_span, a_valign, a_width_53
    }));
constexpr auto k_attribs_data = attrib_list(k_global, rows({a_value_15}));
constexpr auto k_attribs_del = attrib_list(rows({
        a_cite, a_class, a_dir, a_onclick, a_ondblclick, a_onkeydown, a_onkeypress, a_onkeyup, a_onmousedown,
            a_onmousemove, a_onmouseout, a_onmouseover, a_onmouseup, a_datetime, a_id, a_lang, a_style, a_title
    }));
constexpr auto k_attribs_details = attrib_list(k_global, k_events, rows({a_open}));
constexpr auto k_attribs_dialog = attrib_list(rows({a_open}));
// "dir", "dl"
constexpr auto k_attribs_dir = attrib_list(k_global, k_events, rows({a_compact}));
// "div", "p", "span"
constexpr auto k_attribs_div = attrib_list(k_global, k_events, rows({a_align_1}));
constexpr auto k_attribs_ellipse = attrib_list(rows({a_cx, a_cy, a_rx, a_ry, a_style}));
constexpr auto k_attribs_embed = attrib_list(rows({
        a_height, a_src_75, a_type_22, a_width_45, a_hidden_10, a_hspace, a_vspace, a_browserzoom,
            a_fullscreenaspectratio, a_base, a_menu, a_scale, a_bgcolor, a_wmode, a_allowfullscreen_10,
            a_quality, a_volume, a_starttime, a_pluginurl, a_align_0, a_autostart, a_controller, a_controls_24,
            a_href_75, a_loop_48, a_mastersound, a_name_15, a_playcount, a_pluginspage
    }));
constexpr auto k_attribs_fieldset = attrib_list(k_global, k_events, rows({a_disabled, a_form, a_name_15}));
constexpr auto k_attribs_font = attrib_list(rows({
        a_class, a_color, a_dir, a_face, a_id, a_lang, a_size_32, a_style, a_title
    }));
constexpr auto k_attribs_form = attrib_list(k_global, k_events, rows({
        a_accept, a_accept_charset, a_action, a_autocomplete, a_enctype, a_method, a_name_15, a_novalidate,
            a_onreset, a_onsubmit, a_target
    }));
constexpr auto k_attribs_frame = attrib_list(rows({
        a_class, a_frameborder, a_id, a_longdesc, a_marginheight, a_marginwidth, a_name_15, a_noresize,
            a_scrolling, a_src_75, a_style, a_title
    }));
constexpr auto k_attribs_frameset = attrib_list(rows({
        a_class, a_cols_53, a_id, a_longdesc, a_onload, a_onunload, a_rows_53, a_style, a_title
    }));
constexpr auto k_attribs_g = attrib_list(rows({
        a_fill, a_stroke, a_stroke_dasharray, a_stroke_linecap, a_stroke_width
    }));
// "h1", "h2", "h3", "h4", "h5", "h6"
constexpr auto k_attribs_h1 = attrib_list(rows({
        a_align_1, a_class, a_dir, a_onclick, a_ondblclick, a_onkeydown, a_onkeypress, a_onkeyup, a_onmousedown,
            a_onmousemove, a_onmouseout, a_onmouseover, a_onmouseup, a_id, a_lang, a_style, a_title
    }));
constexpr auto k_attribs_head = attrib_list(rows({a_dir, a_lang, a_profile}));
constexpr auto k_attribs_hr = attrib_list(k_global, rows({a_align_0, a_noshade, a_size_58, a_width_45}));
constexpr auto k_attribs_html = attrib_list(k_global, rows({
        a_version, a_xml_lang, a_xmlns, a_xmlns_fb, a_xmlns_og
    }));
constexpr auto k_attribs_iframe = attrib_list(k_global, rows({
        a_align_4, a_allowfullscreen_55, a_frameborder, a_height, a_longdesc, a_marginheight, a_marginwidth,
            a_name_15, a_sandbox, a_scrolling, a_src_75, a_srcdoc, a_width_45
    }));
constexpr auto k_attribs_img = attrib_list(k_global, k_events, rows({
        a_align_4, a_alt_70, a_border, a_crossorigin, a_height, a_hspace, a_integrity, a_ismap, a_longdesc,
            a_name_15, a_onload, a_sizes, a_src_78, a_srcset, a_usemap, a_vspace, a_width_45
    }));
constexpr auto k_attribs_input = attrib_list(k_global, k_events, rows({
        a_accept, a_accesskey, a_alt_15, a_autocapitalize, a_autocomplete, a_autocorrect, a_autofocus,
            a_checked, a_dirname, a_disabled, a_form, a_formaction, a_formenctype, a_formmethod,
            a_formnovalidate, a_formtarget, a_height, a_inputmode, a_ismap, a_list, a_max_15, a_maxlength,
            a_min_15, a_minlength, a_multiple, a_name_15, a_onblur, a_onchange, a_onfocus, a_onselect,
            a_pattern, a_placeholder, a_readonly, a_required, a_size_15, a_src_75, a_step, a_type_39, a_usemap,
            a_value_15, a_width_45
    }));
constexpr auto k_attribs_ins = attrib_list(rows({
        a_class, a_cite, a_datetime, a_dir, a_onclick, a_ondblclick, a_onkeydown, a_onkeypress, a_onkeyup,
            a_onmousedown, a_onmousemove, a_onmouseout, a_onmouseover, a_onmouseup, a_id, a_lang, a_style,
            a_title
    }));
constexpr auto k_attribs_isindex = attrib_list(rows({a_class, a_dir, a_id, a_lang, a_prompt, a_style, a_title}));
constexpr auto k_attribs_keygen = attrib_list(k_global, k_events, rows({
        a_autofocus, a_challenge, a_disabled, a_form, a_keytype, a_name_15
    }));
constexpr auto k_attribs_label = attrib_list(k_global, k_events, rows({
        a_accesskey, a_for_36, a_lang, a_onblur, a_onfocus
    }));
constexpr auto k_attribs_legend = attrib_list(k_global, k_events, rows({a_accesskey, a_align_5}));
constexpr auto k_attribs_li = attrib_list(k_global, k_events, rows({a_type_46, a_value_41}));
constexpr auto k_attribs_line = attrib_list(rows({a_style, a_x1, a_x2, a_y1, a_y2}));
constexpr auto k_attribs_link = attrib_list(k_global, k_events, rows({
        a_as, a_charset, a_crossorigin, a_href_75, a_hreflang, a_integrity, a_media, a_onload, a_rev, a_sizes,
            a_target, a_type_22
    }));
constexpr auto k_attribs_map = attrib_list(k_global, k_events, rows({a_name_15}));
constexpr auto k_attribs_menu = attrib_list(k_global, k_events, rows({a_compact, a_label, a_type_50}));
constexpr auto k_attribs_menuitem = attrib_list(rows({
        a_onclick, a_ondblclick, a_onkeydown, a_onkeypress, a_onkeyup, a_onmousedown, a_onmousemove,
            a_onmouseout, a_onmouseover, a_onmouseup, a_default, a_disabled, a_icon, a_label, a_radiogroup,
            a_type_51
    }));
constexpr auto k_attribs_meta = attrib_list(k_global, rows({a_charset, a_dir, a_http_equiv, a_name_54, a_scheme}));
constexpr auto k_attribs_meter = attrib_list(k_global, rows({
        a_high, a_low, a_max_30, a_min_30, a_optimum, a_value_30
    }));
constexpr auto k_attribs_object = attrib_list(k_global, k_events, rows({
        a_archive, a_border, a_classid, a_codebase, a_codetype, a_data, a_declare, a_height, a_hspace,
            a_name_15, a_standby, a_tabindex, a_type_22, a_typemustmatch, a_usemap, a_vspace, a_width_45
    }));
constexpr auto k_attribs_ol = attrib_list(k_global, k_events, rows({a_compact, a_reversed, a_start, a_type_56}));
constexpr auto k_attribs_optgroup = attrib_list(k_global, k_events, rows({a_disabled, a_label}));
constexpr auto k_attribs_option = attrib_list(k_global, k_events, rows({
        a_disabled, a_label, a_selected, a_value_15
    }));
constexpr auto k_attribs_output = attrib_list(k_global, k_events, rows({a_for_38, a_form, a_name_15}));
constexpr auto k_attribs_param = attrib_list(k_global, rows({a_name_15, a_type_22, a_value_15, a_valuetype}));
constexpr auto k_attribs_path = attrib_list(rows({
        a_id, a_fill, a_d, a_stroke, a_stroke_dasharray, a_stroke_linecap, a_stroke_width
    }));
// "polygon", "polyline"
constexpr auto k_attribs_polygon = attrib_list(rows({a_points, a_style}));
constexpr auto k_attribs_pre = attrib_list(k_global, k_events, rows({a_width_41}));
constexpr auto k_attribs_progress = attrib_list(k_global, k_events, rows({a_max_30, a_value_30}));
constexpr auto k_attribs_rect = attrib_list(rows({a_height, a_rx, a_ry, a_style, a_width_45, a_x, a_y}));
constexpr auto k_attribs_script = attrib_list(rows({
        a_as, a_async, a_charset, a_class, a_crossorigin, a_defer, a_id, a_integrity, a_language, a_nonce,
            a_onload, a_rel, a_src_75, a_type_22
    }));
constexpr auto k_attribs_select = attrib_list(k_global, k_events, rows({
        a_autocomplete, a_autofocus, a_disabled, a_form, a_multiple, a_name_15, a_onblur, a_onchange, a_onfocus,
            a_required, a_size_41
    }));
constexpr auto k_attribs_source = attrib_list(k_global, rows({a_media, a_src_75, a_srcset, a_type_22}));
constexpr auto k_attribs_style = attrib_list(rows({a_dir, a_id, a_lang, a_media, a_nonce, a_title, a_type_22}));
constexpr auto k_attribs_svg = attrib_list(rows({a_class, a_height, a_width_45}));
constexpr auto k_attribs_table = attrib_list(rows({
        a_align_6, a_bgcolor, a_border, a_cellpadding, a_cellspacing, a_class, a_dir, a_onclick, a_ondblclick,
            a_onkeydown, a_onkeypress, a_onkeyup, a_onmousedown, a_onmousemove, a_onmouseout, a_onmouseover,
            a_onmouseup, a_frame, a_id, a_lang, a_rules, a_style, a_title, a_summary, a_width_45
    }));
// "tbody", "tfoot", "thead"
constexpr auto k_attribs_tbody = attrib_list(k_global, k_events, rows({a_align_2, a_char, a_charoff, a_valign}));
// "td", "th"
constexpr auto k_attribs_td = attrib_list(k_global, k_events, rows({
        a_abbr, a_align_2, a_axis, a_bgcolor, a_char, a_charoff, a_colspan, a_dir, a_headers, a_height,
            a_nowrap, a_rowspan, a_scope, a_valign, a_width_45
    }));
constexpr auto k_attribs_text = attrib_list(rows({a_fill, a_style, a_transform, a_x, a_y}));
constexpr auto k_attribs_textarea = attrib_list(k_global, k_events, rows({
        a_accesskey, a_autofocus, a_cols_41, a_dirname, a_disabled, a_form, a_inputmode, a_maxlength,
            a_minlength, a_name_15, a_onblur, a_onchange, a_onfocus, a_onselect, a_placeholder, a_readonly,
            a_required, a_rows_41, a_wrap
    }));
constexpr auto k_attribs_time = attrib_list(k_global, rows({a_datetime}));
constexpr auto k_attribs_title = attrib_list(rows({a_class, a_dir, a_lang}));
constexpr auto k_attribs_tr = attrib_list(k_global, k_events, rows({
        a_align_2, a_bgcolor, a_char, a_charoff, a_valign
    }));
constexpr auto k_attribs_track = attrib_list(k_global, rows({a_default, a_kind, a_label, a_src_75, a_srclang}));
constexpr auto k_attribs_ul = attrib_list(k_global, k_events, rows({a_compact, a_type_74}));
constexpr auto k_attribs_video = attrib_list(k_global, k_events, rows({
        a_crossorigin, a_src_75, a_poster, a_preload, a_autoplay, a_integrity, a_loop_55, a_muted,
            a_controls_55, a_width_45, a_height
    }));

constexpr const char* k_values_0[] = {"left", "center", "right", nullptr};
constexpr const char* k_values_1[] = {"left", "center", "right", "justify", nullptr};
constexpr const char* k_values_2[] = {"left", "center", "right", "justify", "char", nullptr};
constexpr const char* k_values_3[] = {"top", "bottom", "left", "right", nullptr};
constexpr const char* k_values_4[] = {"top", "bottom", "left", "right", "middle", nullptr};
constexpr const char* k_values_5[] = {"top", "bottom", "left", "right", nullptr};
constexpr const char* k_values_6[] = {"left", "center", "right", nullptr};
constexpr const char* k_values_7[] = {"characters", "off", "on", "sentences", "words", nullptr};
constexpr const char* k_values_8[] = {"0", "1", nullptr};
constexpr const char* k_values_9[] = {"0", "1", "false", "true", nullptr};
constexpr const char* k_values_10[] = {"false", "true", nullptr};
constexpr const char* k_values_11[] = {"false", "true", nullptr};
constexpr const char* k_values_12[] = {"yes", "no", nullptr};
constexpr const char* k_values_13[] = {"scale", "noscale", nullptr};
constexpr const char* k_values_14[] = {"button", "submit", "reset", nullptr};
constexpr const char* k_values_16[] = {".", ",", nullptr};
constexpr const char* k_values_17[] = {"ISO-8859-1", nullptr};
constexpr const char* k_values_18[] = {"ISO-8859-1,windows-1252", nullptr};
constexpr const char* k_values_19[] = {"foo.py", "clsid:00000000-0000-0000-0000-000000000000", nullptr};
constexpr const char* k_values_20[] = {"left", "all", "right", "none", nullptr};
constexpr const char* k_values_21[] = {
    "#112233", "aqua", "black", "blue", "fuchsia", "green", "lime", "maroon", "navy", "olive", "purple", "red",
        "silver", "teal", "yellow", "white", nullptr
};
constexpr const char* k_values_22[] = {"image/gif", "text/css", "text/html", nullptr};
constexpr const char* k_values_23[] = {"text/plain,text/html", nullptr};
constexpr const char* k_values_24[] = {
    "console", "pausebutton", "playbutton", "smallconsole", "stopbutton", "volumelever", nullptr
};
constexpr const char* k_values_25[] = {"1,2,3,4", nullptr};
constexpr const char* k_values_26[] = {"anonymous", "use-credentials", nullptr};
constexpr const char* k_values_27[] = {"1994-11-05T13:15:30Z", "1994-11-05T08:15:30-05:00", nullptr};
constexpr const char* k_values_28[] = {"ltr", "rtl", nullptr};
constexpr const char* k_values_29[] = {"filename.ext", nullptr};
constexpr const char* k_values_32[] = {"1", "2", "3", "4", "5", "6", "7", "+1", "-1", nullptr};
constexpr const char* k_values_33[] = {"any_name", "_blank", "_self", "_parent", "_top", nullptr};
constexpr const char* k_values_34[] = {"GET", "POST", nullptr};
constexpr const char* k_values_39[] = {
    "button", "checkbox", "color", "hidden", "date", "datetime-local", "email", "file", "image", "month",
        "number", "password", "radio", "range", "reset", "search", "submit", "text", "tel", "time", "url",
        "week", nullptr
};
constexpr const char* k_values_40[] = {
    "email", "full-width-latin", "kana", "kana-name", "katakana", "latin", "latin-name", "latin-prose",
        "numeric", "tel", "url", "verbatim", nullptr
};
constexpr const char* k_values_41[] = {"5", nullptr};
constexpr const char* k_values_42[] = {"1,2,3", nullptr};
constexpr const char* k_values_43[] = {"captions", "chapters", "descriptions", "metadata", "subtitles", nullptr};
constexpr const char* k_values_44[] = {
    "af", "ar", "be", "bg", "ca", "cs", "da", "de", "el", "en", "es", "et", "eu", "fa", "fi", "fo", "fr", "ga",
        "gd", "he", "hi", "hr", "hu", "id", "is", "it", "ja", "ji", "ko", "lt", "lv", "mk", "ms", "mt", "nb",
        "nl", "nn", "no", "pl", "pt", "rm", "ro", "ru", "sb", "sk", "sl", "sq", "sr", "sr", "sv", "sx", "sz",
        "th", "tn", "tr", "ts", "uk", "ur", "ve", "vi", "xh", "zh", "zu", nullptr
};
constexpr const char* k_values_45[] = {"5px", "5%", nullptr};
constexpr const char* k_values_46[] = {"1", "a", "A", "i", "I", "disc", "square", "circle", nullptr};
constexpr const char* k_values_47[] = {
    "Alternate", "Appendix", "Bookmark", "Chapter", "Contents", "Copyright", "Glossary", "Help", "Index",
        "Next", "nofollow", "Prev", "Section", "Start", "Stylesheet", "Subsection", nullptr
};
constexpr const char* k_values_48[] = {"false", "true", "5", nullptr};
constexpr const char* k_values_49[] = {
    "all", "aurul", "braille", "handheld", "print", "projection", "screen", "tty", "tv", nullptr
};
constexpr const char* k_values_50[] = {"context", nullptr};
constexpr const char* k_values_51[] = {"command", "checkbox", "radio", nullptr};
constexpr const char* k_values_52[] = {"01:02", nullptr};
constexpr const char* k_values_53[] = {"5px,5%", nullptr};
constexpr const char* k_values_55[] = {"0", "1", nullptr};
constexpr const char* k_values_56[] = {"1", "a", "A", "i", "I", nullptr};
constexpr const char* k_values_57[] = {"portrait", "landscape", nullptr};
constexpr const char* k_values_58[] = {"5", nullptr};
constexpr const char* k_values_59[] = {"1,2 3,4 5,6", nullptr};
constexpr const char* k_values_60[] = {"auto", "metadata", "none", nullptr};
constexpr const char* k_values_61[] = {"autohigh", "autolow", "best", "high", "low", "medium", nullptr};
constexpr const char* k_values_62[] = {"navigation", "presentation", nullptr};
constexpr const char* k_values_63[] = {"default", "exactfit", "noborder", "noscale", nullptr};
constexpr const char* k_values_64[] = {"row", "col", "rowgroup", "colgroup", nullptr};
constexpr const char* k_values_66[] = {"yes", "no", "auto", nullptr};
constexpr const char* k_values_67[] = {"default", "rect", "circle", "poly", nullptr};
constexpr const char* k_values_68[] = {"square", "round", "butt", nullptr};
constexpr const char* k_values_71[] = {
    "void", "above", "below", "hsides", "lhs", "rhs", "vsides", "box", "border", nullptr
};
constexpr const char* k_values_72[] = {"true", "false", "auto", nullptr};
constexpr const char* k_values_73[] = {"none", "groups", "rows", "cols", "all", nullptr};
constexpr const char* k_values_74[] = {"disc", "square", "circle", nullptr};
constexpr const char* k_values_79[] = {"top", "middle", "bottom", "baseline", nullptr};
constexpr const char* k_values_80[] = {"DATA", "REF", "OBJECT", nullptr};
constexpr const char* k_values_81[] = {"direct", "gpu", "opaque", "transparent", "window", nullptr};
constexpr const char* k_values_82[] = {"soft", "hard", nullptr};

} // namespace

// The attribute rows. The element lists hold row numbers, so neither the
// order nor the repeated names may change.
constexpr HTMLAttrib html_attribs[HTML_ATTRIB_COUNT] = {
    {0, "abbr", 70, 0},
    {1, "about", 15, 0},
    {2, "accept", 23, 0},
    {3, "accept-charset", 18, 0},
    {4, "accesskey", 16, 0},
    {5, "action", 75, 0},
    {6, "align", 0, 0},
    {7, "align", 1, 0},
    {8, "align", 2, 0},
    {9, "align", 3, 0},
    {10, "align", 4, 0},
    {11, "align", 5, 0},
    {12, "align", 6, 0},
    {13, "alink", 21, 0},
    {14, "allowfullscreen", 10, 0},
    {15, "allowfullscreen", 55, 0},
    {16, "alt", 70, 0},
    {17, "alt", 15, 0},
    {18, "archive", 77, 0},
    {19, "as", 15, 0},
    {20, "async", 55, 0},
    {21, "autocapitalize", 7, 0},
    {22, "autocomplete", 15, 0},
    {23, "autocorrect", 15, 0},
    {24, "autofocus", 55, 0},
    {25, "autoplay", 55, 0},
    {26, "autostart", 9, 0},
    {27, "axis", 15, 0},
    {28, "background", 75, 0},
    {29, "base", 75, 0},
    {30, "bgcolor", 21, 0},
    {31, "browserzoom", 13, 0},
    {32, "border", 58, 0},
    {33, "cellpadding", 45, 0},
    {34, "cellspacing", 45, 0},
    {35, "challenge", 15, 0},
    {36, "char", 16, 0},
    {37, "charoff", 45, 0},
    {38, "charset", 17, 0},
    {39, "checked", 55, 0},
    {40, "cite", 75, 0},
    {41, "class", 15, 0},
    {42, "classid", 19, 0},
    {43, "clear", 20, 0},
    {44, "code", 15, 0},
    {45, "codebase", 75, 0},
    {46, "codetype", 22, 0},
    {47, "color", 21, 0},
    {48, "cols", 53, 0},
    {49, "cols", 41, 0},
    {50, "colspan", 41, 0},
    {51, "compact", 55, 0},
    {52, "content", 15, 0},
    {53, "contenteditable", 11, 0},
    {54, "contextmenu", 36, 0},
    {55, "controller", 10, 0},
    {56, "controls", 24, 0},
    {57, "controls", 55, 0},
    {58, "coords", 25, 0},
    {59, "crossorigin", 26, 0},
    {60, "cx", 30, 0},
    {61, "cy", 30, 0},
    {62, "data", 75, 0},
    {63, "datetime", 27, 0},
    {64, "declare", 55, 0},
    {65, "default", 55, 0},
    {66, "defer", 55, 0},
    {67, "dir", 28, 0},
    {68, "dirname", 15, 0},
    {69, "disabled", 55, 0},
    {70, "download", 29, 0},
    {71, "draggable", 72, 0},
    {72, "dropzone", 15, 0},
    {73, "enctype", 22, 0},
    {74, "face", 15, 0},
    {75, "fill", 21, 0},
    {76, "for", 36, 0},
    {77, "for", 38, 0},
    {78, "form", 36, 0},
    {79, "formaction", 15, 0},
    {80, "formenctype", 22, 0},
    {81, "formmethod", 34, 0},
    {82, "formnovalidate", 55, 0},
    {83, "formtarget", 33, 0},
    {84, "frame", 71, 0},
    {85, "frameborder", 8, 0},
    {86, "fullscreenaspectratio", 57, 0},
    {87, "headers", 37, 0},
    {88, "height", 45, 0},
    {89, "hidden", 55, 0},
    {90, "hidden", 10, 0},
    {91, "high", 30, 0},
    {92, "href", 75, 0},
    {93, "href", 76, 0},
    {94, "hreflang", 44, 0},
    {95, "hspace", 58, 0},
    {96, "http-equiv", 54, 0},
    {97, "icon", 75, 0},
    {98, "id", 35, 0},
    {99, "inputmode", 40, 0},
    {100, "integrity", 15, 0},
    {101, "ismap", 55, 0},
    {102, "itemid", 15, 0},
    {103, "itemprop", 15, 0},
    {104, "itemref", 15, 0},
    {105, "itemscope", 55, 0},
    {106, "itemtype", 75, 0},
    {107, "keytype", 15, 0},
    {108, "kind", 43, 0},
    {109, "label", 70, 0},
    {110, "lang", 44, 0},
    {111, "language", 15, 0},
    {112, "link", 21, 0},
    {113, "list", 36, 0},
    {114, "longdesc", 75, 0},
    {115, "loop", 48, 0},
    {116, "loop", 55, 0},
    {117, "low", 30, 0},
    {118, "marginheight", 58, 0},
    {119, "marginwidth", 58, 0},
    {120, "mastersound", 55, 0},
    {121, "max", 30, 0},
    {122, "max", 15, 0},
    {123, "maxlength", 41, 0},
    {124, "media", 49, 0},
    {125, "menu", 10, 0},
    {126, "method", 34, 0},
    {127, "min", 30, 0},
    {128, "min", 15, 0},
    {129, "minlength", 41, 0},
    {130, "multiple", 55, 0},
    {131, "muted", 55, 0},
    {132, "name", 15, 0},
    {133, "name", 54, 0},
    {134, "nohref", 55, 0},
    {135, "nonce", 15, 0},
    {136, "noresize", 55, 0},
    {137, "noshade", 55, 0},
    {138, "novalidate", 55, 0},
    {139, "nowrap", 55, 0},
    {140, "object", 15, 0},
    {141, "onblur", 65, 1},
    {142, "onchange", 65, 1},
    {143, "onclick", 65, 1},
    {144, "ondblclick", 65, 1},
    {145, "onfocus", 65, 1},
    {146, "onkeydown", 65, 1},
    {147, "onkeypress", 65, 1},
    {148, "onkeyup", 65, 1},
    {149, "onload", 65, 1},
    {150, "onmousedown", 65, 1},
    {151, "onmousemove", 65, 1},
    {152, "onmouseout", 65, 1},
    {153, "onmouseover", 65, 1},
    {154, "onmouseup", 65, 1},
    {155, "onreset", 65, 1},
    {156, "onselect", 65, 1},
    {157, "onsubmit", 65, 1},
    {158, "onunload", 65, 1},
    {159, "open", 55, 0},
    {160, "optimum", 30, 0},
    {161, "d", 15, 0},
    {162, "pattern", 15, 0},
    {163, "placeholder", 15, 0},
    {164, "playcount", 41, 0},
    {165, "pluginurl", 75, 0},
    {166, "pluginspage", 75, 0},
    {167, "points", 59, 0},
    {168, "poster", 75, 0},
    {169, "prefix", 15, 0},
    {170, "preload", 60, 0},
    {171, "profile", 75, 0},
    {172, "prompt", 70, 0},
    {173, "property", 15, 0},
    {174, "quality", 61, 0},
    {175, "radiogroup", 54, 0},
    {176, "r", 30, 0},
    {177, "rx", 30, 0},
    {178, "ry", 30, 0},
    {179, "readonly", 55, 0},
    {180, "rel", 15, 0},
    {181, "resource", 15, 0},
    {182, "required", 55, 0},
    {183, "rev", 47, 0},
    {184, "reversed", 55, 0},
    {185, "role", 15, 0},
    {186, "rows", 53, 0},
    {187, "rows", 41, 0},
    {188, "rowspan", 41, 0},
    {189, "rules", 73, 0},
    {190, "rx", 30, 0},
    {191, "ry", 30, 0},
    {192, "sandbox", 15, 0},
    {193, "scheme", 15, 0},
    {194, "scale", 63, 0},
    {195, "scope", 64, 0},
    {196, "scrolling", 66, 0},
    {197, "selected", 55, 0},
    {198, "shape", 67, 0},
    {199, "size", 58, 0},
    {200, "size", 15, 0},
    {201, "size", 32, 0},
    {202, "size", 41, 0},
    {203, "sizes", 15, 0},
    {204, "sizes", 15, 0},
    {205, "span", 41, 0},
    {206, "spellcheck", 10, 0},
    {207, "src", 75, 0},
    {208, "src", 78, 0},
    {209, "srcdoc", 15, 0},
    {210, "srclang", 44, 0},
    {211, "srcset", 15, 0},
    {212, "standby", 70, 0},
    {213, "start", 41, 0},
    {214, "starttime", 52, 0},
    {215, "step", 15, 0},
    {216, "stroke", 21, 0},
    {217, "stroke-dasharray", 31, 0},
    {218, "stroke-linecap", 68, 0},
    {219, "stroke-width", 30, 0},
    {220, "style", 69, 0},
    {221, "summary", 70, 0},
    {222, "tabindex", 41, 0},
    {223, "target", 33, 0},
    {224, "text", 21, 0},
    {225, "title", 70, 0},
    {226, "transform", 15, 0},
    {227, "translate", 12, 0},
    {228, "type", 14, 0},
    {229, "type", 22, 0},
    {230, "type", 39, 0},
    {231, "type", 46, 0},
    {232, "type", 50, 0},
    {233, "type", 51, 0},
    {234, "type", 56, 0},
    {235, "type", 74, 0},
    {236, "typeof", 15, 0},
    {237, "typemustmatch", 55, 0},
    {238, "usemap", 75, 0},
    {239, "valign", 79, 0},
    {240, "value", 15, 0},
    {241, "value", 30, 0},
    {242, "value", 41, 0},
    {243, "valuetype", 80, 0},
    {244, "version", 15, 0},
    {245, "vlink", 21, 0},
    {246, "vocab", 15, 0},
    {247, "volume", 41, 0},
    {248, "vspace", 58, 0},
    {249, "width", 45, 0},
    {250, "width", 53, 0},
    {251, "width", 41, 0},
    {252, "wmode", 81, 0},
    {253, "wrap", 82, 0},
    {254, "xml:lang", 75, 0},
    {255, "xmlns", 75, 0},
    {256, "xmlns:fb", 75, 0},
    {257, "xmlns:og", 75, 0},
    {258, "x", 30, 0},
    {259, "x1", 30, 0},
    {260, "x2", 30, 0},
    {261, "y", 30, 0},
    {262, "y1", 30, 0},
    {263, "y2", 30, 0},
};

// In the order the Attribute Editor lists the elements.
constexpr HTMLElementInfo html_element_infos[HTML_ELEMENT_COUNT] = {
    {"a", k_attribs_a.data(), "", "hyperlink", 0x00},
    {"abbr", k_attribs_global_events.data(), "", "abbreviated form", 0x00},
    {"acronym", k_attribs_global_events.data(), "", "acronym", 0x00},
    {"address", k_attribs_global_events.data(), "font-style: italic; display: block", "information on author", 0x3C},
    {"applet", k_attribs_applet.data(), "display: block", "java applet", 0x3C},
    {"area", k_attribs_area.data(), "", "client-side image map area", 0x3D},
    {"article", k_attribs_global.data(), "display: block", "independent, self-contained content", 0x3C},
    {"aside", k_attribs_global.data(), "", "sidebar for tangentially related content", 0x3C},
    {"audio", k_attribs_audio.data(), "", "audio player", 0x3C},
    {"b", k_attribs_global_events.data(), "font-weight: bolder; display: inline", "bold text style", 0x00},
    {"base", k_attribs_base.data(), "", "document root uniform resource identifier", 0x25},
    {"basefont", k_attribs_basefont.data(), "", "base font size", 0x25},
    {"bdi", k_attribs_global.data(), "", "isolates text from its surroundings for the purposes of bidirectional text formatting", 0x00},
    {"bdo", k_attribs_global.data(), "", "I18N BiDi over-ride", 0x3C},
    {"big", k_attribs_global_events.data(), "font-size: 1.17em; display: inline", "large text style", 0x00},
    {"blockquote", k_attribs_blockquote.data(), "display: block; margin: 1.33em 0", "long quotation", 0x3C},
    {"body", k_attribs_body.data(), "padding: 8px; line-height: 1.33; display: block", "document body", 0x3C},
    {"br", k_attribs_br.data(), "", "forced line break", 0x01},
    {"button", k_attribs_button.data(), "", "push button", 0x24},
    {"canvas", k_attribs_canvas.data(), "", "scriptable bitmap canvas", 0x24},
    {"caption", k_attribs_caption.data(), "display: table-caption; text-align: center", "table caption", 0x24},
    {"center", k_attribs_global_events.data(), "display: block; text-align: center", "center alignment", 0x24},
    {"circle", k_attribs_circle.data(), "", "draws a circle", 0x24},
    {"cite", k_attribs_global_events.data(), "font-style: italic; display: inline", "citation", 0x00},
    {"code", k_attribs_global_events.data(), "font-family: monospace; display: inline", "computer code fragment", 0x00},
    {"col", k_attribs_col.data(), "display: table-column", "table column", 0x3D},
    {"colgroup", k_attribs_col.data(), "display: table-column-group", "table column group", 0x3E},
    {"data", k_attribs_data.data(), "", "machine readable data", 0x00},
    {"datalist", k_attribs_global.data(), "", "a set of option elements that represent predefined options for other controls", 0x3C},
    {"dd", k_attribs_global_events.data(), "margin-left: 40px; display: block", "definition description", 0x26},
    {"del", k_attribs_del.data(), "text-decoration: line-through", "deleted text", 0x00},
    {"details", k_attribs_details.data(), "", "a disclosure widget from which the user can obtain additional information", 0x3C},
    {"dfn", k_attribs_global_events.data(), "", "instance definition", 0x00},
    {"dialog", k_attribs_dialog.data(), "", "creates a link that opens a popup dialog window", 0x00},
    {"dir", k_attribs_dir.data(), "display: block; margin: 1.33em 0; margin-left: 40px", "directory list", 0x3C},
    {"div", k_attribs_div.data(), "display: block", "generic language/style container", 0x24},
    {"dl", k_attribs_dir.data(), "margin: 1.33em 0; display: block", "definition list", 0x3C},
    {"dt", k_attribs_global_events.data(), "display: block", "definition term", 0x26},
    {"ellipse", k_attribs_ellipse.data(), "", "draws an ellipse", 0x24},
    {"em", k_attribs_global_events.data(), "font-style: italic; display: inline", "emphasis", 0x00},
    {"embed", k_attribs_embed.data(), "display: block; outline: none", "plug-in container", 0x3D},
    {"fieldset", k_attribs_fieldset.data(), "margin: 1.33em 0; display: block", "groupbox", 0x3C},
    {"figure", k_attribs_global.data(), "", "flow content, optionally with a caption, that is self-contained (like a complete sentence) and is typically referenced as a single unit from the main flow of the document", 0x3C},
    {"figcaption", k_attribs_global.data(), "", "the caption for a <figure> element", 0x24},
    {"font", k_attribs_font.data(), "", "local change to font", 0x00},
    {"footer", k_attribs_global_events.data(), "", "footer for a page or section", 0x3C},
    {"form", k_attribs_form.data(), "margin: 1.33em 0; display: block", "interactive form", 0x3C},
    {"frame", k_attribs_frame.data(), "display: block", "subwindow", 0x25},
    {"frameset", k_attribs_frameset.data(), "display: block", "window subdivision", 0x3C},
    {"g", k_attribs_g.data(), "", "svg group", 0x3C},
    {"h1", k_attribs_h1.data(), "display: block; font-size: 2em; margin: .67em 0; font-weight: bolder", "heading", 0x24},
    {"h2", k_attribs_h1.data(), "display: block; font-size: 1.5em; margin: .83em 0; font-weight: bolder", "heading", 0x24},
    {"h3", k_attribs_h1.data(), "display: block; font-size: 1.17em; margin: 1em 0; font-weight: bolder", "heading", 0x24},
    {"h4", k_attribs_h1.data(), "display: block; margin: 1.33em 0; font-weight: bolder", "heading", 0x24},
    {"h5", k_attribs_h1.data(), "display: block; font-size: .83em; line-height: 1.17em; margin: 1.67em 0; font-weight: bolder", "heading", 0x24},
    {"h6", k_attribs_h1.data(), "display: block; font-size: .67em; margin: 2.33em 0; font-weight: bolder", "heading", 0x24},
    {"head", k_attribs_head.data(), "display: none", "document head", 0x3E},
    {"header", k_attribs_global_events.data(), "display: block", "a container for introductory content or navigational links", 0x3C},
    {"hgroup", k_attribs_global.data(), "", "a container for heading elements", 0x3C},
    {"hr", k_attribs_hr.data(), "display: block; border: 1px inset", "horizontal rule", 0x3D},
    {"html", k_attribs_html.data(), "", "document root element", 0x3C},
    {"i", k_attribs_global_events.data(), "font-style: italic; display: inline", "italic text style", 0x00},
    {"iframe", k_attribs_iframe.data(), "display: block", "inline subwindow", 0x00},
    {"img", k_attribs_img.data(), "display: inline", "embedded image", 0x01},
    {"input", k_attribs_input.data(), "", "form control", 0x01},
    {"ins", k_attribs_ins.data(), "text-decoration: underline", "inserted text", 0x00},
    {"isindex", k_attribs_isindex.data(), "", "single line prompt", 0x01},
    {"kbd", k_attribs_global_events.data(), "font-family: monospace; display: inline", "text to be entered by the user", 0x00},
    {"keygen", k_attribs_keygen.data(), "", "cryptographic key-pair generator form control", 0x00},
    {"label", k_attribs_label.data(), "", "form field label text", 0x24},
    {"legend", k_attribs_legend.data(), "", "groupbox title", 0x24},
    {"li", k_attribs_li.data(), "display: list-item", "list item", 0x26},
    {"line", k_attribs_line.data(), "", "draws a line", 0x24},
    {"link", k_attribs_link.data(), "", "a media-independent link", 0x25},
    {"main", k_attribs_global.data(), "", "main content of a document ", 0x3C},
    {"map", k_attribs_map.data(), "", "client-side image map", 0x3C},
    {"mark", k_attribs_global.data(), "", "highlight", 0x00},
    {"menu", k_attribs_menu.data(), "display: block; margin: 1.33em 0; margin-left: 40px", "menu list", 0x00},
    {"menuitem", k_attribs_menuitem.data(), "", "menu command", 0x00},
    {"meta", k_attribs_meta.data(), "", "generic metainformation", 0x25},
    {"meter", k_attribs_meter.data(), "", "displays a gauge", 0x24},
    {"nav", k_attribs_global_events.data(), "display: block", "defines a set of navigation links", 0x3C},
    {"nobr", k_attribs_global.data(), "white-space: nowrap", "prevents word wrapping", 0x00},
    {"noframes", k_attribs_global_events.data(), "display: block", "alternate content container for non frame-based rendering", 0x24},
    {"noscript", k_attribs_global_events.data(), "", "alternate content container for non script-based rendering", 0x24},
    {"object", k_attribs_object.data(), "display: block", "generic embedded object", 0x24},
    {"ol", k_attribs_ol.data(), "display: block; margin: 1.33em 0; margin-left: 40px; list-style-type: decimal", "ordered list", 0x3C},
    {"optgroup", k_attribs_optgroup.data(), "", "option group", 0x3C},
    {"option", k_attribs_option.data(), "", "selectable choice", 0x26},
    {"output", k_attribs_output.data(), "", "calculated output value", 0x24},
    {"p", k_attribs_div.data(), "display: block; margin: 1.12em 0", "paragraph", 0x26},
    {"param", k_attribs_param.data(), "", "named property value", 0x25},
    {"path", k_attribs_path.data(), "", "draws lines using path data", 0x24},
    {"picture", k_attribs_global_events.data(), "", "picture", 0x3C},
    {"polygon", k_attribs_polygon.data(), "", "draws a polygon", 0x24},
    {"polyline", k_attribs_polygon.data(), "", "draws a series of lines", 0x24},
    {"pre", k_attribs_pre.data(), "white-space: pre; font-family: monospace; display: block", "preformatted text", 0x3C},
    {"progress", k_attribs_progress.data(), "", "displays a progress meter", 0x24},
    {"q", k_attribs_blockquote.data(), "", "short inline quotation", 0x00},
    {"rb", k_attribs_global.data(), "", "ruby base", 0x02},
    {"rp", k_attribs_global.data(), "", "parenthesis for ruby annotation text", 0x02},
    {"rt", k_attribs_global.data(), "", "ruby annotation text ", 0x02},
    {"rtc", k_attribs_global.data(), "", "ruby annotation text container", 0x02},
    {"ruby", k_attribs_global.data(), "", "ruby annotation", 0x3C},
    {"rect", k_attribs_rect.data(), "", "draws a rectangle", 0x24},
    {"s", k_attribs_global_events.data(), "text-decoration: line-through", "strike-through text style", 0x00},
    {"samp", k_attribs_global_events.data(), "font-family: monospace; display: inline", "sample program output", 0x00},
    {"script", k_attribs_script.data(), "", "script statements", 0x7C},
    {"section", k_attribs_global.data(), "", "generic document or application section", 0x3C},
    {"select", k_attribs_select.data(), "", "option selector", 0x3C},
    {"small", k_attribs_global_events.data(), "font-size: .83em; display: inline", "small text style", 0x00},
    {"source", k_attribs_source.data(), "", "media source for <video> or <audio>", 0x3D},
    {"span", k_attribs_div.data(), "display: inline", "generic phrasing container", 0x00},
    {"strike", k_attribs_global_events.data(), "text-decoration: line-through", "strike-through text", 0x00},
    {"strong", k_attribs_global_events.data(), "font-weight: bolder; display: inline", "strong emphasis", 0x00},
    {"style", k_attribs_style.data(), "", "style info", 0x7C},
    {"sub", k_attribs_global_events.data(), "font-size: .83em; vertical-align: sub", "subscript", 0x00},
    {"summary", k_attribs_global.data(), "", "caption for <details>", 0x24},
    {"sup", k_attribs_global_events.data(), "font-size: .83em; vertical-align: super", "superscript", 0x00},
    {"svg", k_attribs_svg.data(), "", "a container for SVG graphics", 0x3C},
    {"table", k_attribs_table.data(), "display: table", "table", 0x3C},
    {"tbody", k_attribs_tbody.data(), "display: table-row-group", "table body", 0x3E},
    {"td", k_attribs_td.data(), "display: table-cell", "table data cell", 0x26},
    {"template", k_attribs_global.data(), "", "template", 0x3C},
    {"text", k_attribs_text.data(), "", "draws text (SVG)", 0x24},
    {"textarea", k_attribs_textarea.data(), "", "multi-line text field", 0x24},
    {"tfoot", k_attribs_tbody.data(), "display: table-footer-group", "table footer", 0x3E},
    {"th", k_attribs_td.data(), "display: table-cell; font-weight: bolder; text-align: center", "table header cell", 0x26},
    {"thead", k_attribs_tbody.data(), "display: table-header-group", "table header", 0x3E},
    {"time", k_attribs_time.data(), "", "machine-readable equivalent of date or time related data", 0x00},
    {"title", k_attribs_title.data(), "", "document title", 0x24},
    {"tr", k_attribs_tr.data(), "display: table-row", "table row", 0x3E},
    {"track", k_attribs_track.data(), "", "specifies external text resources for media elements", 0x25},
    {"tt", k_attribs_global_events.data(), "font-family: monospace; display: inline", "teletype or monospaced text style", 0x00},
    {"u", k_attribs_global_events.data(), "text-decoration: underline; display: inline", "underlined text style", 0x00},
    {"ul", k_attribs_ul.data(), "display: block; margin: 1.33em 0; margin-left: 40px; list-style-type: disc", "unordered list", 0x3C},
    {"var", k_attribs_global_events.data(), "font-style: italic; display: inline", "instance of a variable or program argument", 0x00},
    {"video", k_attribs_video.data(), "", "video player", 0x3C},
    {"wbr", k_attribs_br.data(), "", "word break opportunity", 0x01},
};

namespace {

// The samples of the two address types are placeholders of our own: the
// Attribute Editor only shows what such a value looks like.
constexpr const char* k_values_75[] = {"https://www.example.com/", "/home/user/picture.gif", nullptr};
constexpr const char* k_values_77[] = {"https://www.example.com/one.jar,https://www.example.org/two.jar", nullptr};

constexpr const char* const* k_value_types[HTML_VALUE_TYPE_COUNT] = {
    k_values_0,  k_values_1,  k_values_2,  k_values_3,  k_values_4,  k_values_5,  k_values_6,  k_values_7,
    k_values_8,  k_values_9,  k_values_10, k_values_11, k_values_12, k_values_13, k_values_14, nullptr,
    k_values_16, k_values_17, k_values_18, k_values_19, k_values_20, k_values_21, k_values_22, k_values_23,
    k_values_24, k_values_25, k_values_26, k_values_27, k_values_28, k_values_29, nullptr,     nullptr,
    k_values_32, k_values_33, k_values_34, nullptr,     nullptr,     nullptr,     nullptr,     k_values_39,
    k_values_40, k_values_41, k_values_42, k_values_43, k_values_44, k_values_45, k_values_46, k_values_47,
    k_values_48, k_values_49, k_values_50, k_values_51, k_values_52, k_values_53, nullptr,     k_values_55,
    k_values_56, k_values_57, k_values_58, k_values_59, k_values_60, k_values_61, k_values_62, k_values_63,
    k_values_64, nullptr,     k_values_66, k_values_67, k_values_68, nullptr,     nullptr,     k_values_71,
    k_values_72, k_values_73, k_values_74, k_values_75, nullptr,     k_values_77, nullptr,     k_values_79,
    k_values_80, k_values_81, k_values_82,
};

static_assert(sizeof html_attribs / sizeof html_attribs[0] == HTML_ATTRIB_COUNT && k_attrib_rows == HTML_ATTRIB_COUNT);
static_assert(sizeof html_element_infos / sizeof html_element_infos[0] == HTML_ELEMENT_COUNT);

constexpr bool rows_numbered_by_position()
{
    for (int i = 0; i < HTML_ATTRIB_COUNT; ++i)
        if (html_attribs[i].row != i || html_attribs[i].type < 0 || html_attribs[i].type >= HTML_VALUE_TYPE_COUNT)
            return false;
    return true;
}
static_assert(rows_numbered_by_position());

constexpr int name_compare(const char* a, const char* b)
{
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}

// The indexes: row numbers ordered by name, rows of one name by number, so
// that the last row of a name is the last of its run. Sorted by the
// compiler, they need no filling and no lock.
template <class Row, size_t N>
constexpr std::array<int16_t, N> index_by_name(const Row (&table)[N])
{
    std::array<int16_t, N> order{};
    for (size_t i = 0; i < N; ++i)
        order[i] = static_cast<int16_t>(i);
    std::sort(order.begin(), order.end(), [&table](int16_t a, int16_t b) {
        const int c = name_compare(table[a].name, table[b].name);
        return c < 0 || (c == 0 && a < b);
    });
    return order;
}

constexpr auto k_element_index = index_by_name(html_element_infos);
constexpr auto k_attrib_index = index_by_name(html_attribs);

constexpr bool names_unique(const std::array<int16_t, HTML_ELEMENT_COUNT>& index)
{
    for (size_t i = 1; i < index.size(); ++i)
        if (name_compare(html_element_infos[index[i - 1]].name, html_element_infos[index[i]].name) == 0)
            return false;
    return true;
}
static_assert(names_unique(k_element_index));

// Longer than every name of the tables.
constexpr int k_name_max = 32;

// The asked name lowered into key; false when it is too long (or has a
// zero byte inside, n given) to be any name of the tables.
bool lowered_key(const char* name, int n, char (&key)[k_name_max + 1])
{
    if (!name)
        return false;
    if (n < 0)
        n = cstr_length_max(name, k_name_max + 1);
    if (n > k_name_max || std::memchr(name, 0, static_cast<size_t>(n)))
        return false;
    for (int i = 0; i < n; ++i)
        key[i] = static_cast<char>(char_lower_ascii(static_cast<unsigned char>(name[i])));
    key[n] = 0;
    return true;
}

// The last row of the index named key, or -1.
template <class Row, size_t N, size_t M>
int index_find(const Row (&table)[N], const std::array<int16_t, M>& index, const char* key)
{
    const auto after = std::upper_bound(index.begin(), index.end(), key,
                                        [&table](const char* k, int16_t row) { return name_compare(k, table[row].name) < 0; });
    if (after == index.begin() || name_compare(table[*(after - 1)].name, key) != 0)
        return -1;
    return *(after - 1);
}

const HTMLElementInfo* element_find(const char* name, int n)
{
    char key[k_name_max + 1];
    if (!lowered_key(name, n, key))
        return nullptr;
    const int row = index_find(html_element_infos, k_element_index, key);
    return row < 0 ? nullptr : &html_element_infos[row];
}

constexpr const char* k_optional_end_tag[] = {"p",     "li",    "td",    "tr",     "colgroup", "thead",
                                              "th",    "tfoot", "tbody", "option", "dd",       "dt"};
constexpr const char* k_void[] = {"br",    "img",   "area",  "base", "link", "meta",  "hr",
                                  "input", "param", "frame", "col",  "wbr",  "embed", "source"};

constexpr std::array<const char*, 43> k_block = [] {
    std::array<const char*, 43> names = {
        "address", "article", "aside",  "blockquote", "details", "dialog", "dd",      "div",      "dl",
        "dt",      "fieldset", "figcaption", "figure", "footer", "form",   "h1",      "h2",       "h3",
        "h4",      "h5",      "h6",     "header",     "hgroup",  "hr",     "li",      "main",     "nav",
        "ol",      "p",       "pre",    "section",    "table",   "ul",     "html",    "body",     "td",
        "tr",      "colgroup", "thead", "th",         "tfoot",   "tbody",  "option"};
    std::sort(names.begin(), names.end(), [](const char* a, const char* b) { return name_compare(a, b) < 0; });
    return names;
}();

template <size_t N>
bool listed_i(const char* const (&names)[N], const char* name)
{
    if (!name)
        return false;
    for (const char* listed : names)
        if (cstr_equals_i(listed, name))
            return true;
    return false;
}

} // namespace

int html_element_count() { return HTML_ELEMENT_COUNT; }

int html_attrib_count() { return HTML_ATTRIB_COUNT; }

const HTMLElementInfo* html_element_info_find(const char* name) { return element_find(name, -1); }

const HTMLElementInfo* html_element_info_find(const String& name)
{
    return name.data ? element_find(name.data, name.length) : nullptr;
}

const HTMLAttrib* html_attrib_at(int row) { return row >= 0 && row < HTML_ATTRIB_COUNT ? &html_attribs[row] : nullptr; }

const HTMLAttrib* html_attrib_find(const char* name)
{
    char key[k_name_max + 1];
    if (!lowered_key(name, -1, key))
        return nullptr;
    const int row = index_find(html_attribs, k_attrib_index, key);
    return row < 0 ? nullptr : &html_attribs[row];
}

int html_element_attrib_find(const char* element, const char* attrib)
{
    const HTMLElementInfo* info = html_element_info_find(element);
    if (!info || !attrib)
        return -1;
    for (const int32_t* row = info->attribs; *row >= 0; ++row)
        if (cstr_equals_i(html_attribs[*row].name, attrib))
            return *row;
    return -1;
}

bool html_attrib_is_event(const char* name)
{
    const HTMLAttrib* row = html_attrib_find(name);
    return row && row->event == 1;
}

const char* const* html_value_type_suggestions(int type)
{
    return type >= 0 && type < HTML_VALUE_TYPE_COUNT ? k_value_types[type] : nullptr;
}

const char* const* html_attrib_suggestions(int row)
{
    const HTMLAttrib* attrib = html_attrib_at(row);
    return attrib ? html_value_type_suggestions(attrib->type) : nullptr;
}

bool html_is_optional_end_tag_element(const char* name) { return listed_i(k_optional_end_tag, name); }

bool html_is_void_element(const char* name) { return listed_i(k_void, name); }

bool html_is_block_element(const char* name)
{
    return name && std::binary_search(k_block.begin(), k_block.end(), name,
                                      [](const char* a, const char* b) { return name_compare(a, b) < 0; });
}

bool html_is_link_element(const char* name) { return name && (cstr_equals_i(name, "a") || cstr_equals_i(name, "area")); }

} // namespace kx
