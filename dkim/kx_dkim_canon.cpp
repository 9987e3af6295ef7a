// The parts both DKIM engines share: result texts, the line reader, the
// canonicalisation algorithms, tag lists, base64 and the key look-up.

#include "dkim/kx_dkim_engine.h"

#include "message/kx_email_header.h"
#include "net/kx_dns.h"
#include "net/kx_dns_lookup.h"
#include "net/kx_ip_address.h"

#include <openssl/evp.h>

#include <atomic>
#include <cstring>

namespace kx {

const char* dkim_error_text(int code)
{
    switch (code) {
    case 0: return "Success";
    case 1: return "Out of memory";
    case 2: return "Invalid context";
    case 3: return "No sender";
    case 4: return "Bad private key";
    case 5: return "Buffer too small";
    case -1: return "Verification failed";
    case -2: return "Bad syntax";
    case -3: return "Verification failed";
    case -4: return "Verification failed (test mode)";
    case -5: return "Signature expired";
    case -6: return "Invalid selector";
    case -7: return "Selector granularity mismatch";
    case -8: return "Selector key revoked";
    case -9: return "Selector domain too long";
    case -10: return "DNS timeout";
    case -11: return "DNS permanent failure";
    case -12: return "Public key invalid";
    case -13: return "Not signed";
    case -14: return "No valid signatures";
    case -15: return "Body hash mismatch";
    case -16: return "Selector algorithm mismatch";
    case -17: return "Signature incompatible";
    case 20: return "No more message body needed";
    case 21: return "Partial success";
    case 22: return "All signatures were for testing";
    case 23: return "Signature verified on partial body";
    case 100: return "Crash";
    case 101: return "Bad function call";
    case 102: return "Bad parameter";
    default: return "Unknown";
    }
}

bool dkim_result_is_failure(int code) { return code != 0 && code != 22 && code != -13; }

// --- Whitespace ---

std::string dkim_wsp_compress(const char* text, size_t length, bool keep_end)
{
    std::string out;
    out.reserve(length);
    bool run = false;
    for (size_t i = 0; i < length; i++) {
        if (dkim_is_wsp(text[i])) {
            run = true;
            continue;
        }
        if (run)
            out += ' ';
        run = false;
        out += text[i];
    }
    if (run && keep_end)
        out += ' ';
    return out;
}

std::string dkim_wsp_remove(const char* text, size_t length)
{
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; i++)
        if (!dkim_is_wsp(text[i]))
            out += text[i];
    return out;
}

namespace {

void lower_before_colon(std::string& s)
{
    for (char& c : s) {
        if (c == ':')
            break;
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    }
}

} // namespace

std::string dkim_header_canonicalize(const std::string& line, uint32_t algorithm)
{
    if (algorithm == DKIM_CANON_NOWSP) {
        std::string out = dkim_wsp_remove(line.data(), line.size());
        lower_before_colon(out);
        return out;
    }
    if (algorithm != DKIM_CANON_RELAXED)
        return line;
    // Relaxed (RFC 6376 3.4.2): unfold and compress, name in lower case, no
    // blank on either side of the colon.
    std::string out = dkim_wsp_compress(line.data(), line.size());
    const size_t colon = out.find(':');
    if (colon == std::string::npos)
        return out;
    lower_before_colon(out);
    if (colon + 1 < out.size() && out[colon + 1] == ' ')
        out.erase(colon + 1, 1);
    if (colon > 0 && out[colon - 1] == ' ')
        out.erase(colon - 1, 1);
    return out;
}

// --- Tag lists, base64, quoted-printable ---

bool dkim_tag_list_parse(const std::string& text, std::initializer_list<const char*> names, DKIM_Tags& out)
{
    const size_t wanted = names.size();
    out.values.assign(wanted, std::string());
    out.present.assign(wanted, false);
    out.positions.assign(wanted, 0);
    const size_t n = text.size();
    size_t i = 0;
    auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    for (;;) {
        while (i < n && dkim_is_wsp(text[i]))
            i++;
        if (i >= n)
            return true;
        if (!is_alpha(text[i]))
            return false;
        const size_t name_start = i;
        while (i < n && (is_alpha(text[i]) || is_digit(text[i]) || text[i] == '-'))
            i++;
        const std::string name = text.substr(name_start, i - name_start);
        while (i < n && dkim_is_wsp(text[i]))
            i++;
        if (i >= n || text[i] != '=')
            return false;
        i++;
        while (i < n && dkim_is_wsp(text[i]))
            i++;
        const size_t value_start = i;
        while (i < n && text[i] != ';') {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (!(c == '\t' || c == '\r' || c == '\n' || (c >= 0x20 && c <= 0x7E)))
                return false;
            i++;
        }
        size_t value_end = i;
        while (value_end > value_start && dkim_is_wsp(text[value_end - 1]))
            value_end--;
        size_t k = 0;
        for (const char* wanted_name : names) {
            if (name == wanted_name) {
                if (out.present[k])
                    return false;
                out.present[k] = true;
                out.values[k] = text.substr(value_start, value_end - value_start);
                out.positions[k] = value_start;
                break;
            }
            k++;
        }
        if (i < n)
            i++; // the ';'
    }
}

std::string dkim_base64_decode(const std::string& text)
{
    std::string out;
    out.reserve(text.size() * 3 / 4);
    uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else
            continue;
        bits = (bits << 6) | static_cast<uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

std::string dkim_base64_encode(const unsigned char* data, size_t length)
{
    std::string out((length + 2) / 3 * 4 + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(length));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

std::string dkim_qp_decode(const std::string& text)
{
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '=' && i + 2 < text.size() + 0 && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool dkim_iequals(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && dkim_istarts(a, b.data(), b.size());
}

bool dkim_istarts(const std::string& text, const char* prefix, size_t prefix_length)
{
    if (text.size() < prefix_length)
        return false;
    for (size_t i = 0; i < prefix_length; i++) {
        char a = text[i], b = prefix[i];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a + 32);
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b + 32);
        if (a != b)
            return false;
    }
    return true;
}

// --- The line reader ---

DKIM_Context::~DKIM_Context() = default;

int DKIM_Context::line_handle(const char* text, size_t length, bool final)
{
    if (!in_headers)
        return body_line(text, length, final);
    if (length == 0) {
        in_headers = false;
        return headers_done();
    }
    if (text[0] == ' ' || text[0] == '\t') {
        // A continuation line before any header has nothing to continue.
        if (!headers.empty()) {
            headers.back().append("\r\n", 2);
            headers.back().append(text, length);
        }
        return 0;
    }
    headers.emplace_back(text, length);
    return 0;
}

int DKIM_Context::chunk_process(const char* text, size_t length, bool final)
{
    const char* p = text;
    const char* const end = text + length;
    while (p < end) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!lf) {
            line.append(p, static_cast<size_t>(end - p));
            break;
        }
        int code = 0;
        if (line.empty()) {
            // The common case: the whole line lies in the text.
            if (lf > p && lf[-1] == '\r') {
                code = line_handle(p, static_cast<size_t>(lf - 1 - p), final);
            } else if (lf == p) {
                line += '\n'; // a lone LF is a line byte
            } else {
                line.append(p, static_cast<size_t>(lf - p));
                line += '\n';
            }
        } else {
            line.append(p, static_cast<size_t>(lf - p));
            if (line.back() == '\r') {
                line.pop_back();
                code = line_handle(line.data(), line.size(), final);
                line.clear();
            } else {
                line += '\n';
            }
        }
        p = lf + 1;
        if (code != 0)
            return code;
    }
    return 0;
}

int DKIM_Context::finish()
{
    if (!line.empty())
        chunk_process("\r\n", 2, true);
    if (in_headers) {
        in_headers = false;
        headers_done();
        body_line("", 0, true);
    }
    return 0;
}

// --- From alignment ---

std::string dkim_from_domain(const String& message)
{
    String value;
    if (!raw_header_get(message, "From", value, RAW_GET_LAST))
        return std::string();
    std::string v(value.data ? value.data : "", static_cast<size_t>(value.length));
    const size_t open = v.rfind('<');
    if (open != std::string::npos) {
        const size_t close = v.find('>', open);
        v = v.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    }
    const size_t at = v.rfind('@');
    if (at == std::string::npos)
        return std::string();
    std::string domain;
    for (size_t i = at + 1; i < v.size(); i++) {
        char c = v[i];
        if (dkim_is_wsp(c) || c == '>' || c == ')' || c == '(' || c == ',' || c == ';' || c == '"')
            break;
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
        domain += c;
    }
    while (!domain.empty() && domain.back() == '.')
        domain.pop_back();
    return domain;
}

bool dkim_domain_aligned(const std::string& signing_domain, const std::string& from_domain)
{
    if (signing_domain.find('.') == std::string::npos || from_domain.empty())
        return false;
    if (dkim_iequals(signing_domain, from_domain))
        return true;
    if (from_domain.size() <= signing_domain.size() + 1)
        return false;
    const size_t start = from_domain.size() - signing_domain.size();
    return from_domain[start - 1] == '.' && dkim_iequals(from_domain.substr(start), signing_domain);
}

// --- Key look-up ---

namespace {

std::atomic<DkimTxtLookup> g_lookup{nullptr};
std::atomic<void*> g_lookup_data{nullptr};

} // namespace

void dkim_txt_lookup_set(DkimTxtLookup lookup, void* data)
{
    g_lookup_data.store(data);
    g_lookup.store(lookup);
}

int dkim_dns_txt_get(const String& name, String& out)
{
    out.clear();
    int result;
    if (const DkimTxtLookup lookup = g_lookup.load()) {
        result = lookup(name, out, g_lookup_data.load());
    } else {
        const int code = dns_resolve_txt_joined(name, out, IP_Address());
        result = code == DNS_SUCCESS ? 0 : code == DNS_ERROR_TIMEOUT ? 1 : 2;
    }
    if (result == 0 && out.length > 1023)
        out.set_length(1023);
    return result;
}

} // namespace kx
