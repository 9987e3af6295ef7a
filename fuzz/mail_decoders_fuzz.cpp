// Fuzz target of the mail decoders: the first byte picks an output limit,
// and the rest is decoded as Base64, quoted-printable, uuencode, the
// seven-bit form and HTML character references, and searched for a meta
// charset and a query parameter. No decoder may write past its limit or
// lengthen the text, a refused uudecode leaves the text as it was, every
// encoder's text decodes back to the bytes it came from, and Base64 and
// quoted-printable decoded from a stream in small pieces give the bytes of
// the whole text's decoding.

#include "core/streams/kx_stream.h"
#include "core/string/kx_string.h"
#include "html/kx_document_codepage.h"
#include "html/kx_html_entity.h"
#include "html/kx_url.h"
#include "message/kx_transfer_coding.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace kx;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

bool same(const String& a, const String& b)
{
    return a.length == b.length && (a.length == 0 || std::memcmp(a.data, b.data, static_cast<size_t>(a.length)) == 0);
}

void decode_within(bool (*decode)(String&, int), const String& input, int limit)
{
    String s = input;
    const bool ok = decode(s, limit);
    if (decode == uudecode && !ok)
        check(same(s, input)); // refused whole
    else
        check(s.length <= input.length && s.length <= limit);
}

// Hands out the text in pieces of a fixed size, as a file or a socket may.
class PieceReader : public Reader {
public:
    PieceReader(const String& text, int piece) : text_(text), piece_(piece) {}
    bool read(void* buf, int n) override { return read_some(buf, n) == n; }
    int read_some(void* buf, int n) override
    {
        int k = n < piece_ ? n : piece_;
        if (k > text_.length - position_)
            k = text_.length - position_;
        if (k <= 0)
            return 0;
        std::memcpy(buf, text_.data + position_, static_cast<size_t>(k));
        position_ += k;
        return k;
    }
    int64_t tell() override { return position_; }
    bool seek_to(int64_t n) override
    {
        if (n < 0 || n > text_.length)
            return false;
        position_ = static_cast<int>(n);
        return true;
    }
    bool seek_from_end(int64_t n) override { return seek_to(text_.length + n); }

private:
    const String& text_;
    int piece_;
    int position_ = 0;
};

void streamed_as_whole(bool (*stream)(Reader&, Writer&), bool (*decode)(String&, int), const String& input, int piece)
{
    PieceReader in(input, piece);
    MemoryStream out;
    check(stream(in, out));
    String whole = input;
    decode(whole, KX_ALL);
    check(same(out.data, whole));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 1 << 20)
        return 0;
    const int limit = data[0] == 0xFF ? KX_ALL : data[0] * 7;
    String input;
    input.set(data + 1, static_cast<int>(size - 1));

    decode_within(base64_decode, input, limit);
    decode_within(qp_decode, input, limit);
    decode_within(uudecode, input, limit);
    decode_within(septet_decode, input, limit);
    streamed_as_whole(base64_decode_stream, base64_decode, input, 1 + data[0] % 7);
    streamed_as_whole(qp_decode_stream, qp_decode, input, 1 + data[0] % 5);

    // Round trips through each encoder.
    String b = input;
    base64_encode(b, (data[0] & 1) != 0);
    check(base64_decode(b) && same(b, input));
    String q = input;
    qp_encode(q);
    check(qp_decode(q) && same(q, input));
    String u = input;
    uuencode(u);
    check(uudecode(u) && same(u, input));

    // References, links and the meta charset over the same bytes.
    String wide;
    html_entities_decode_w(wide, input.data, input.length, 1252);
    String html;
    html_from_wide_string(html, wide);
    String link = input;
    url_normalize_w(link, data[0] & 1 ? 1252 : 65001);
    String value;
    url_query_param_get(value, input, "a");
    int position = 0, code = 0;
    html_reference_check(input, position, code);
    html_meta_charset_get(input);
    document_codepage_detect(input);
    return 0;
}
