// The header table and header block parsing (see message/kx_email_header.h).

#include "message/kx_email_header.h"

#include "core/string/kx_string.h"
#include "core/text/kx_codepage.h"
#include "message/kx_encoded_words.h"

#include <cstring>

namespace kx {

namespace {

constexpr int k_parse_chains = 22;
constexpr int k_content_type_chains = 8;

bool is_blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void trim_blanks(String& s)
{
    s.trim_right();
    s.trim_left();
}

void trim_blanks_w(String& s)
{
    s.trim_right_w();
    s.trim_left_w();
}

String lower_key(const char* name, int n)
{
    String key;
    key.set(name, n);
    key.to_lower_ascii();
    return key;
}

// value_w, value and charset of one record from its raw text: the encoded
// words are decoded once, and the ANSI form is made from that UTF-16 text.
void record_derive(EmailHeader& h)
{
    h.value_w = h.raw;
    h.charset.clear();
    if (rfc2047_decode(h.value_w, CP_WINDOWS_1252, &h.charset, 0)) {
        if (!wide_string_to_multibyte(h.value_w, h.value, CP_ANSI_CODEPAGE, "?", 0))
            h.value.clear();
    } else {
        if (!string_to_wide(h.raw, h.value_w, CP_WINDOWS_1252))
            h.value_w.clear();
        h.value = h.raw;
    }
    trim_blanks(h.value);
    trim_blanks_w(h.value_w);
}

} // namespace

// --- EmailHeaderTable ---

void EmailHeaderTable::reset(int chains)
{
    init(chains);
    bad_header = false;
}

EmailHeader* EmailHeaderTable::find(const char* name) const
{
    if (!name || buckets.count < 1)
        return nullptr;
    return find_value(lower_key(name, static_cast<int>(std::strlen(name))));
}

EmailHeader* EmailHeaderTable::find(const String& name) const
{
    if (buckets.count < 1)
        return nullptr;
    return find_value(lower_key(name.data, name.length));
}

EmailHeader* EmailHeaderTable::get_or_add(const String& name)
{
    if (buckets.count < 1)
        return nullptr;
    const String key = lower_key(name.data, name.length);
    BucketT* b = find_or_insert(key);
    if (!b)
        return nullptr;
    if (b->value.name.length != key.length)
        b->value.name = key;
    return &b->value;
}

EmailHeader* EmailHeaderTable::get_or_add(const char* name)
{
    String n;
    n.set(name, name ? static_cast<int>(std::strlen(name)) : 0);
    return get_or_add(n);
}

bool EmailHeaderTable::lookup(const char* name, String& out) const
{
    const EmailHeader* h = find(name);
    if (!h) {
        out.clear();
        return false;
    }
    out = h->value;
    return true;
}

bool EmailHeaderTable::lookup_decoded(const char* name, String& out) const
{
    const EmailHeader* h = find(name);
    if (!h) {
        out.clear();
        return false;
    }
    out = h->value_w;
    return true;
}

bool EmailHeaderTable::lookup_raw(const char* name, String& out) const
{
    const EmailHeader* h = find(name);
    if (!h) {
        out.clear();
        return false;
    }
    out = h->raw;
    return true;
}

String EmailHeaderTable::get(const char* name) const
{
    const EmailHeader* h = find(name);
    return h ? h->value : String();
}

String EmailHeaderTable::get_decoded(const char* name) const
{
    const EmailHeader* h = find(name);
    return h ? h->value_w : String();
}

bool EmailHeaderTable::exists(const char* name) const { return find(name) != nullptr; }

// --- Parsing ---

bool header_block_parse(EmailHeaderTable& table, const String& text, int& position, const char* boundary,
                        String* error_text)
{
    table.reset(k_parse_chains);
    const char* t = text.data;
    const int n = text.length;
    const int boundary_len = boundary ? static_cast<int>(std::strlen(boundary)) : 0;
    EmailHeader* current = nullptr;
    int p = position < 0 ? 0 : position;
    bool ended = false;
    while (p < n) {
        const int line_start = p;
        int line_end = p;
        while (line_end < n && t[line_end] != '\r' && t[line_end] != '\n')
            ++line_end;
        // LF, CR, CR LF and LF CR each end one line.
        p = line_end;
        if (p < n) {
            const char first = t[p++];
            if (p < n && (t[p] == '\r' || t[p] == '\n') && t[p] != first)
                ++p;
        }
        const char* line = t + line_start;
        const int len = line_end - line_start;
        if (len > 0 && (line[0] == ' ' || line[0] == '\t')) {
            if (!current)
                continue;
            int a = 0;
            int b = len;
            while (a < b && is_blank(static_cast<unsigned char>(line[a])))
                ++a;
            while (b > a && is_blank(static_cast<unsigned char>(line[b - 1])))
                --b;
            if (current->raw.length > 0)
                current->raw.append_bytes(" ", 1);
            current->raw.append_bytes(line + a, b - a);
            continue;
        }
        if (len == 0) {
            ended = true;
            break;
        }
        if (boundary_len > 0 && len == boundary_len + 2 && line[0] == '-' && line[1] == '-' &&
            std::memcmp(line + 2, boundary, boundary_len) == 0) {
            p = line_start;
            ended = true;
            break;
        }
        const void* colon = std::memchr(line, ':', len);
        if (!colon) {
            table.bad_header = true;
            if (error_text) {
                error_text->append_cstr("Illegal header has no colon: ");
                error_text->append_bytes(line, len);
                error_text->append_cstr("\r\n");
            }
            continue;
        }
        const int name_len = static_cast<int>(static_cast<const char*>(colon) - line);
        String name;
        name.set(line, name_len);
        EmailHeader* h = table.get_or_add(name);
        if (!h)
            continue;
        current = h;
        const int value_len = len - name_len - 1;
        if (value_len > 0) {
            String& raw = h->raw;
            if (raw.length > 0 && raw.data[raw.length - 1] != '\n' && raw.data[raw.length - 1] != '\r')
                raw.append_bytes("\r\n", 2);
            raw.append_bytes(line + name_len + 1, value_len);
        }
    }
    position = p;
    if (!ended) {
        // The records keep raw only: nothing says the block is complete.
        if (error_text) {
            error_text->clear();
            error_text->append_cstr("There is no blank line after the headers.\r\n");
        }
        return false;
    }
    for (auto* b = table.first_bucket(); b; b = b->next)
        record_derive(b->value);
    return !table.bad_header;
}

} // namespace kx
