#include "message/kx_email.h"

#include "message/kx_mime_random.h"

#include "core/streams/kx_stream.h"

#include <cstdint>

namespace kx {

namespace {

// The output is reserved once: 10,000 bytes for the headers and part
// headers plus a third more than the content for Base64 and
// quoted-printable. Formed in 64 bits and held to what a String can take.
int mime_size_estimate(const Email& email)
{
    int64_t content = static_cast<int64_t>(email.html.length) + email.text.length;
    int64_t attached = 0;
    for (int i = 0; i < email.constructed_attachments.count; ++i)
        attached += email.constructed_attachments.at(i)->data.length;
    if (email.zip_name.length > 0)
        attached /= 4;
    content += attached;
    IterState s;
    for (const EmbeddedImage* image = email.embedded_images.iter_first(s); image;
         image = email.embedded_images.iter_next(s))
        if (image->data)
            content += image->data->length;
    const int64_t estimate = 10000 + content * 133 / 100;
    return estimate < 0x40000000 ? static_cast<int>(estimate) : 0x40000000;
}

} // namespace

bool Email::mime_get()
{
    if (mime.length == 0)
        return mime_build();
    return true;
}

bool Email::mime_build()
{
    if (raw_mime.length > 0) {
        mime = raw_mime;
        return true;
    }
    // A fresh suffix every build, from one 64-bit draw (kx_mime_random.h), so
    // no two builds on any thread share a boundary.
    const uint64_t v = mime_random_next();
    String suffix;
    suffix.format("_%08X.%08X", static_cast<unsigned>(v >> 32), static_cast<unsigned>(v & 0xffffffffu));

    MemoryStream stream;
    stream.data.reserve(mime_size_estimate(*this));
    header_block_write(stream);
    if (!mime_body_write(stream, suffix))
        return false;
    stream.truncate();
    mime.take(stream.data);
    mime.crlf_normalize();
    mime.compact();
    return true;
}

} // namespace kx
