// Editbox text transforms: the range a transform works on (the whole text,
// an ordinary selection or a rectangle), taken in the form the transform
// wants and put back as one undoable edit with the result selected; the
// range-replace primitive; the case, reversing and encoding commands over
// the codecs of core, message and html.

#include "controls/edit/kx_editbox.h"


#include "core/string/kx_string_lines.h"
#include "core/text/kx_codepage.h"
#include "core/text/kx_utf8.h"
#include "core/text/kx_text_codec.h"
#include "core/text/kx_transfer.h"
#include "html/kx_html_entity.h"
#include "message/kx_encoded_words.h"
#include "message/kx_transfer_coding.h"
#include "window/kx_message_box.h"

#include <algorithm>
#include <string>

namespace kx {

namespace {

constexpr uint32_t TR_NEED_TABS = 0x1;
constexpr uint32_t TR_NEED_MULTILINE = 0x2;
constexpr uint32_t TR_NEED_SELECTION = 0x4;
constexpr uint32_t TR_BREAK_BEFORE = 0x8;
constexpr uint32_t TR_KEEP_BREAK = 0x10;
constexpr uint32_t TR_SAME_IS_SUCCESS = 0x20;
constexpr uint32_t TR_NO_BREAK = 0x40;
constexpr uint32_t TR_NO_BLANKS = 0x80;
constexpr uint32_t TR_NO_LAST_BREAK = 0x100;
constexpr uint32_t TR_WHOLE = 0x200;
constexpr uint32_t TR_GET_NARROW = 0x400;
constexpr uint32_t TR_PUT_WIDE = 0x800;
constexpr uint32_t TR_PUT_KEEP_CARET = 0x1000;
constexpr uint32_t TR_GET_WIDE = 0x2000;
constexpr uint32_t TR_PUT_NARROW = 0x4000;

// The argument of the 8-bit forms is the control's code page; the wide
// forms are marked by the sign bit so one function serves both storages.
constexpr int WIDE_ARG = 0x40000000;

bool is_wide_arg(int a) { return (a & WIDE_ARG) != 0; }
int cp_of(int a) { return a & ~WIDE_ARG; }

std::u16string units_of(const String& s, bool wide)
{
    std::u16string u;
    if (wide) {
        u.assign(s.data_w() ? s.data_w() : u"", static_cast<size_t>(s.length / 2));
    } else {
        u.reserve(static_cast<size_t>(s.length));
        for (int i = 0; i < s.length; ++i)
            u.push_back(static_cast<unsigned char>(s.data[i]));
    }
    return u;
}

String string_of(const std::u16string& u, bool wide)
{
    String s;
    if (wide) {
        s.set_w(u.data(), static_cast<int>(u.size()));
    } else {
        std::string b;
        b.reserve(u.size());
        for (char16_t c : u)
            b.push_back(static_cast<char>(c & 0xFF));
        s.set(b.data(), static_cast<int>(b.size()));
    }
    return s;
}

bool ends_with_break(const String& s, bool wide)
{
    if (wide) {
        int n = s.length / 2;
        return n > 0 && (s.data_w()[n - 1] == u'\n' || s.data_w()[n - 1] == u'\r');
    }
    return s.length > 0 && (s.data[s.length - 1] == '\n' || s.data[s.length - 1] == '\r');
}

void break_append(String& s, bool wide)
{
    if (wide) {
        const char16_t lf = u'\n';
        s.append_bytes(&lf, 2);
    } else {
        s.append_bytes("\n", 1);
    }
}

// Removes the last line break (CR LF, LF or CR).
void break_remove(String& s, bool wide)
{
    std::u16string u = units_of(s, wide);
    if (!u.empty() && u.back() == u'\n')
        u.pop_back();
    if (!u.empty() && u.back() == u'\r')
        u.pop_back();
    s = string_of(u, wide);
}

void blanks_remove(String& s, bool wide)
{
    std::u16string u = units_of(s, wide);
    u.erase(std::remove_if(u.begin(), u.end(),
                           [](char16_t c) { return c == u' ' || c == u'\r' || c == u'\n' || c == u'\t'; }),
            u.end());
    s = string_of(u, wide);
}

bool to_narrow(String& s, int cp) { return wide_string_to_multibyte_in_place(s, cp, "?", 0); }

bool to_wide(String& s, int cp) { return string_to_wide_in_place(s, cp); }

// ---- the transform functions (argument: code page, WIDE_ARG for UTF-16) ----

int case_run(String& s, int arg, int (*narrow)(String&), int (*wide)(String&))
{
    if (is_wide_arg(arg))
        return wide(s);
    // 8-bit text goes through its code page so every letter it holds is
    // known, whatever the code page.
    if (!to_wide(s, cp_of(arg)))
        return -1;
    int r = wide(s);
    to_narrow(s, cp_of(arg));
    (void)narrow;
    return r;
}

int tf_lower(String& s, int a) { return case_run(s, a, transform_to_lower_latin1, transform_to_lower_w); }
int tf_upper(String& s, int a) { return case_run(s, a, transform_to_upper_latin1, transform_to_upper_w); }
int tf_sentence(String& s, int a) { return case_run(s, a, transform_sentence_case, transform_sentence_case_w); }
int tf_title(String& s, int a) { return case_run(s, a, transform_title_case, transform_title_case_w); }
int tf_toggle(String& s, int a) { return case_run(s, a, transform_swap_case, transform_swap_case_w); }

int tf_reverse(String& s, int a)
{
    std::u16string u = units_of(s, is_wide_arg(a));
    std::reverse(u.begin(), u.end());
    // A surrogate pair keeps its order.
    for (size_t i = 0; i + 1 < u.size(); ++i) {
        if (u[i] >= 0xDC00 && u[i] <= 0xDFFF && u[i + 1] >= 0xD800 && u[i + 1] <= 0xDBFF) {
            std::swap(u[i], u[i + 1]);
            ++i;
        }
    }
    s = string_of(u, is_wide_arg(a));
    return 0;
}

// ---- checks of outside text before it is decoded ----
//
// The codecs read mail leniently (skipping what they do not know); a text a
// user asks to decode must be well formed, or the command fails and the
// text stays as it was.

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// The BASE64 alphabet, padding only at the end, no lone sixth of a byte.
bool base64_valid(const String& s)
{
    int n = 0, pad = 0;
    for (int i = 0; i < s.length; ++i) {
        const char c = s.data[i];
        if (is_blank(c))
            continue;
        if (c == '=') {
            ++pad;
            continue;
        }
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '+' || c == '/';
        if (!letter || pad > 0)
            return false;
        ++n;
    }
    return n > 0 && pad <= 2 && n % 4 != 1 && (pad == 0 || (n + pad) % 4 == 0);
}

// Every '=' starts a soft line break (blanks allowed before it) or two
// hexadecimal digits.
bool qp_valid(const String& s)
{
    for (int i = 0; i < s.length; ++i) {
        if (s.data[i] != '=')
            continue;
        if (i + 2 < s.length && is_hex(s.data[i + 1]) && is_hex(s.data[i + 2])) {
            i += 2;
            continue;
        }
        int j = i + 1;
        while (j < s.length && (s.data[j] == ' ' || s.data[j] == '\t'))
            ++j;
        if (j < s.length && s.data[j] != '\r' && s.data[j] != '\n')
            return false;
    }
    return true;
}

// Each line: a count character, then the characters that carry that many
// bytes, all from the uuencode range; "begin" and "end" lines pass.
bool uu_valid(const String& s)
{
    int from = 0;
    while (from < s.length) {
        int end = from;
        while (end < s.length && s.data[end] != '\n')
            ++end;
        int len = end - from;
        if (len > 0 && s.data[from + len - 1] == '\r')
            --len;
        const std::string line(s.data + from, static_cast<size_t>(len));
        from = end + 1;
        if (line.empty() || line.rfind("begin ", 0) == 0 || line == "end")
            continue;
        for (char c : line)
            if (c < 0x20 || c > 0x60)
                return false;
        const int count = (line[0] - 0x20) & 0x3F;
        const int least = 1 + (count * 4 + 2) / 3;
        const int most = 2 + (count + 2) / 3 * 4;
        if (len < least || len > most)
            return false;
    }
    return true;
}

// UTF-16 without a lone half of a surrogate pair.
bool surrogates_paired(const String& w)
{
    const char16_t* u = w.data_w();
    const int n = w.length / 2;
    for (int i = 0; i < n; ++i) {
        if (u[i] >= 0xD800 && u[i] <= 0xDBFF) {
            if (i + 1 >= n || u[i + 1] < 0xDC00 || u[i + 1] > 0xDFFF)
                return false;
            ++i;
        } else if (u[i] >= 0xDC00 && u[i] <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

int tf_hex_decode(String& s, int) { return transform_hex_decode(s); }
int tf_hex_encode(String& s, int) { return transform_hex_encode(s); }

// UTF-7: the 8-bit storage decodes to its code page, the UTF-16 storage to
// UTF-16; encoding reads the same forms.
int tf_utf7_decode(String& s, int a)
{
    String out;
    if (!utf7_to_wide(s, out) || !surrogates_paired(out))
        return -1;
    if (!is_wide_arg(a) && !to_narrow(out, cp_of(a)))
        return -1;
    s = std::move(out);
    return 0;
}

int tf_utf7_encode(String& s, int a)
{
    if (!is_wide_arg(a))
        return codepage_to_utf7(s, cp_of(a)) ? 0 : -1;
    String out;
    if (!wide_string_to_multibyte(s, out, 65000, nullptr, 0))
        return -1;
    s = std::move(out);
    return 0;
}

int tf_utf8_decode(String& s, int a)
{
    if (!utf8_valid(s.data, size_t(s.length > 0 ? s.length : 0)))
        return -1;
    String w;
    if (!multibyte_to_wide(s.data ? s.data : "", s.length, w, 65001))
        return -1;
    if (!is_wide_arg(a) && !to_narrow(w, cp_of(a)))
        return -1;
    s = std::move(w);
    return 0;
}

int tf_utf8_encode(String& s, int a)
{
    if (!is_wide_arg(a) && !to_wide(s, cp_of(a)))
        return -1;
    String out;
    if (!wide_string_to_multibyte(s, out, 65001, nullptr, 0))
        return -1;
    s = std::move(out);
    return 0;
}

// HTML works on UTF-16 in both storages: decoding gives UTF-16, encoding
// gives 8-bit HTML.


int tf_lines_reverse(String& s, int a)
{
    return is_wide_arg(a) ? transform_reverse_lines_w(s) : transform_reverse_lines(s);
}

int tf_lines_shuffle(String& s, int a)
{
    const String before = s;
    // A shuffle that happens to give the same order again is drawn anew,
    // so lines that differ always move.
    for (int tries = 0; tries < 8; ++tries) {
        s = before;
        if (is_wide_arg(a))
            transform_shuffle_lines_w(s);
        else
            transform_shuffle_lines(s);
        if (s.length != before.length || !std::equal(s.data, s.data + s.length, before.data))
            break;
    }
    return 0;
}

int tf_trim(String& s, int a) { return is_wide_arg(a) ? transform_trim_line_ends_w(s) : transform_trim_line_ends(s); }

// 8-bit header text in, UTF-16 out; no encoded word is a failure.
int tf_mime_decode(String& s, int) { return rfc2047_decode_1252(s, 0) ? 0 : -1; }

// UTF-16 in, 8-bit encoded words out, each line on its own so a line break
// never ends up inside an encoded word.
int tf_mime_encode(String& s, int)
{
    const std::u16string u = units_of(s, true);
    String out;
    size_t from = 0;
    while (from <= u.size()) {
        size_t end = u.find_first_of(u"\r\n", from);
        if (end == std::u16string::npos)
            end = u.size();
        String line;
        line.set_w(u.data() + from, static_cast<int>(end - from));
        header_encode_words_utf8(line);
        out.append_bytes(line.data ? line.data : "", line.length);
        size_t next = end;
        while (next < u.size() && (u[next] == u'\r' || u[next] == u'\n'))
            out.append_bytes(u[next++] == u'\r' ? "\r" : "\n", 1);
        if (next >= u.size())
            break;
        from = next;
    }
    s = std::move(out);
    return 0;
}

} // namespace

// The encoding adapters: a codec that refuses its input (invalid BASE64,
// QP, uuencode, percent escapes or entities) reports failure, so the text
// is left as it was.
int Editbox::transform_base64_decode(String& s, int) { return base64_valid(s) && base64_decode(s) ? 0 : -1; }
int Editbox::transform_base64_encode(String& s, int) { return base64_encode(s, false) ? 0 : -1; }
int Editbox::transform_qp_decode(String& s, int) { return qp_valid(s) && qp_decode(s) ? 0 : -1; }
int Editbox::transform_qp_encode(String& s, int) { return qp_encode(s) ? 0 : -1; }
int Editbox::transform_uudecode(String& s, int) { return uu_valid(s) && uudecode(s) ? 0 : -1; }
int Editbox::transform_uuencode(String& s, int) { return uuencode(s) ? 0 : -1; }
int Editbox::transform_url_decode(String& s, int) { return url_decode(s, 0) ? 0 : -1; }
int Editbox::transform_url_encode(String& s, int) { return url_encode_in_place(s, 0) ? 0 : -1; }
int Editbox::transform_html_decode(String& s, int) { return html_entities_decode_to_wide(s, 1200) ? 0 : -1; }

int Editbox::transform_html_encode(String& s, int)
{
    // '<', '>' and '&' are written as references too, so the result is
    // HTML that reads back as the text.
    String out;
    html_from_wide(out, s.data_w(), s.length / 2, html_pass_keep_quotes);
    s = std::move(out);
    return 0;
}

bool Editbox::range_replace(const char* text, int32_t n, int32_t position, int32_t count, bool notify)
{
    if (count < 0 || !position_valid(position))
        return false;
    if (n < 0)
        n = text ? static_cast<int32_t>(std::char_traits<char>::length(text)) : 0;
    // The 8-bit text in the field's units; the storage rules applied to it
    // again leave it as it is.
    const std::u16string u = units_from(text, n, false);
    return range_replace_w(u.data(), static_cast<int32_t>(u.size()), position, count, notify);
}

bool Editbox::range_replace_w(const char16_t* text, int32_t n, int32_t position, int32_t count, bool notify)
{
    if (count < 0 || !position_valid(position))
        return false;
    if (n < 0)
        n = text ? static_cast<int32_t>(std::char_traits<char16_t>::length(text)) : 0;
    std::u16string u = units_from(text, n, true);
    count = std::min(count, length() - position);
    if (notify)
        change_begin(false);
    bool ok = units_replace(position, count, u);
    caret_line_cache = -1;
    if (notify)
        change_end();
    refresh();
    return ok;
}

bool Editbox::transform_range_get(TransformRange& r, uint32_t flags)
{
    const bool w = wide();
    r = TransformRange{};
    if ((flags & TR_WHOLE) || !has_selection()) {
        r.kind = 0;
        r.start = 0;
        r.end = length() - 1;
        r.text = string_of(units_get(), w);
    } else if (select_mode == EDIT_SELECT_BLOCK) {
        r.kind = 3;
        r.text = selection_text_get();
        if (flags & TR_NO_LAST_BREAK)
            break_remove(r.text, w);
    } else {
        r.kind = 1;
        r.start = std::min(anchor, caret);
        r.end = std::max(anchor, caret) - 1;
        r.reversed = anchor > caret ? 1 : 0;
        std::u16string u = units_get().substr(static_cast<size_t>(r.start),
                                              static_cast<size_t>(r.end - r.start + 1));
        r.text = string_of(u, w);
        if ((flags & TR_NO_LAST_BREAK) && ends_with_break(r.text, w)) {
            const int32_t before = r.text.length;
            break_remove(r.text, w);
            r.end -= (before - r.text.length) / (w ? 2 : 1);
        }
    }
    if (r.text.length == 0)
        return false;
    if (!(flags & TR_NO_BREAK) && !ends_with_break(r.text, w)) {
        break_append(r.text, w);
        // A kept break separates the result from the rest of its last
        // line; before a line break or at the end of the text it would
        // only add an empty line.
        bool keep = (flags & TR_KEEP_BREAK) != 0 && r.kind == 1;
        if (keep) {
            const int32_t next = r.end + 1;
            keep = next < length() && unit_at(next) != '\n' && unit_at(next) != '\r';
        }
        if (!keep)
            r.break_added = 1;
    }
    if (flags & TR_NO_BLANKS)
        blanks_remove(r.text, w);
    if ((flags & TR_GET_NARROW) && w)
        to_narrow(r.text, code_page());
    if ((flags & TR_GET_WIDE) && !w)
        to_wide(r.text, code_page());
    return true;
}

void Editbox::transform_range_put(TransformRange& r, uint32_t flags)
{
    const bool w = wide();
    if ((flags & TR_PUT_WIDE) && w)
        to_wide(r.text, code_page());
    if ((flags & TR_PUT_NARROW) && !w)
        to_narrow(r.text, code_page());
    const int32_t old_caret = caret;
    if (r.kind == 3) {
        // Each covered line's slice is replaced by the next line of the
        // new text; the whole result is one undoable change.
        std::u16string nu = units_of(r.text, w);
        std::vector<std::u16string> lines;
        size_t from = 0;
        while (from < nu.size()) {
            size_t lf = nu.find(u'\n', from);
            std::u16string line = nu.substr(from, lf == std::u16string::npos ? std::u16string::npos : lf - from);
            if (!line.empty() && line.back() == u'\r')
                line.pop_back();
            lines.push_back(line);
            if (lf == std::u16string::npos)
                break;
            from = lf + 1;
        }
        std::u16string all = units_get();
        const std::vector<BlockSpan> spans = block_spans();
        std::u16string result = all;
        for (size_t i = spans.size(); i-- > 0;) {
            const BlockSpan& sp = spans[i];
            if (i >= lines.size())
                continue;
            result.replace(static_cast<size_t>(sp.from), static_cast<size_t>(sp.to - sp.from), lines[i]);
        }
        if (result != all) {
            const int32_t keep[3] = {caret, select_mode, anchor};
            change_begin(true);
            units_replace(0, length(), result);
            caret_line_cache = -1;
            change_end();
            caret = std::min(keep[0], length());
            select_mode = keep[1];
            anchor = std::min(keep[2], length());
            refresh();
        }
        caret_update(true);
        return;
    }
    if (r.break_added)
        break_remove(r.text, w);
    std::u16string nu = units_of(r.text, w);
    int32_t start = r.start;
    int32_t added = 0;
    if ((flags & TR_BREAK_BEFORE) && start > 0) {
        int32_t before = unit_at(start - 1);
        if (before != '\n' && before != '\r') {
            nu.insert(nu.begin(), u'\n');
            added = 1;
        }
    }
    change_begin(true);
    units_replace(start, r.end - r.start + 1, nu);
    caret_line_cache = -1;
    change_end();
    refresh();
    start += added;
    const int32_t new_end = start + static_cast<int32_t>(nu.size()) - added;
    if (r.kind == 1 && selectable()) {
        if (r.reversed)
            selection_set(new_end, start);
        else
            selection_set(start, new_end);
    } else {
        select_mode = EDIT_SELECT_NONE;
        anchor = -1;
        int32_t pos = (flags & TR_PUT_KEEP_CARET) ? std::min(old_caret, length()) : 0;
        caret_move(pos, false);
    }
    caret_update(true);
}

bool Editbox::transform_run(TransformFunction fn, uint32_t flags, int* result, int argument)
{
    if (length() == 0 || !fn)
        return false;
    if ((flags & TR_NEED_TABS) && !(options & EDIT_TABS))
        return false;
    if ((flags & TR_NEED_MULTILINE) && !multiline())
        return false;
    if ((flags & TR_NEED_SELECTION) && !has_ordinary_selection())
        return false;
    TransformRange r;
    if (!transform_range_get(r, flags))
        return false;
    String copy = r.text;
    int res = fn(copy, argument);
    if (result)
        *result = res;
    if (res < 0)
        return false;
    const bool same = copy.length == r.text.length &&
                      (copy.length == 0 || std::equal(copy.data, copy.data + copy.length, r.text.data));
    if (same)
        return (flags & TR_SAME_IS_SUCCESS) != 0;
    r.text = std::move(copy);
    transform_range_put(r, flags);
    return true;
}

bool Editbox::case_convert(int32_t kind)
{
    static const TransformFunction fns[] = {tf_lower, tf_upper, tf_sentence, tf_title, tf_toggle};
    if (kind < 0 || kind > 4 || (options & EDIT_READ_ONLY))
        return false;
    return transform_run(fns[kind], 0, nullptr, wide() ? WIDE_ARG : code_page());
}

bool Editbox::lower_case() { return case_convert(0); }

bool Editbox::upper_case() { return case_convert(1); }

bool Editbox::paragraphs_reverse()
{
    return transform_run(tf_lines_reverse, 0x18, nullptr, wide() ? WIDE_ARG : code_page());
}

bool Editbox::paragraphs_shuffle()
{
    return transform_run(tf_lines_shuffle, 0x18, nullptr, wide() ? WIDE_ARG : code_page());
}

int32_t Editbox::trailing_spaces_trim()
{
    if (length() == 0)
        return -1;
    // Only blanks go: no line break is added before or after the range,
    // and an unchanged text is a success that records nothing.
    int removed = 0;
    if (!transform_run(tf_trim, TR_SAME_IS_SUCCESS, &removed, wide() ? WIDE_ARG : code_page()))
        removed = 0;
    String text;
    if (removed > 0)
        text.format("%d whitespace characters were deleted.", removed);
    else
        text.format("%s", "No changes were made.");
    message_box("Trim Trailing Spaces", text.data, MESSAGE_BOX_INFORMATION, window_nearest(), nullptr);
    return removed;
}

bool Editbox::mime_header_decode() { return transform_run(tf_mime_decode, 0x4400, nullptr, 0); }

bool Editbox::mime_header_encode() { return transform_run(tf_mime_encode, 0x2800, nullptr, 0); }

bool Editbox::characters_reverse()
{
    return transform_run(tf_reverse, 0x140, nullptr, wide() ? WIDE_ARG : code_page());
}

bool Editbox::encoding_convert(bool decode, int32_t kind)
{
    const uint32_t d = decode ? 0x440 : 0x840;
    const int arg = wide() ? WIDE_ARG : code_page();
    TransformFunction fn = nullptr;
    uint32_t flags = 0;
    switch (kind) {
    case 1:
        fn = decode ? Editbox::transform_base64_decode : Editbox::transform_base64_encode;
        flags = 0xC40;
        break;
    case 2:
        fn = decode ? Editbox::transform_qp_decode : Editbox::transform_qp_encode;
        flags = 0xC60;
        break;
    case 3:
        fn = decode ? tf_utf7_decode : tf_utf7_encode;
        flags = d;
        break;
    case 4:
        fn = decode ? Editbox::transform_uudecode : Editbox::transform_uuencode;
        flags = 0xC40;
        break;
    case 5:
        fn = decode ? Editbox::transform_html_decode : Editbox::transform_html_encode;
        flags = wide() ? (decode ? 0x40u : 0x840u) : (decode ? 0x6040u : 0x2840u);
        break;
    case 6:
        fn = decode ? Editbox::transform_url_decode : Editbox::transform_url_encode;
        flags = 0xC40;
        break;
    case 7:
        fn = decode ? tf_utf8_decode : tf_utf8_encode;
        flags = d;
        break;
    case 10:
        fn = decode ? tf_hex_decode : tf_hex_encode;
        flags = d | (decode ? TR_NO_BLANKS : 0);
        break;
    default:
        return false;
    }
    const bool changed = transform_run(fn, flags, nullptr, arg);
    if (!changed && kind != 3 && kind != 7)
        edit_beep();
    return changed;
}

} // namespace kx
