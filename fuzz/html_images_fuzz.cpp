// Fuzz target of the embedding of an HTML body's pictures: the first byte
// chooses the image locality, the dimensions and the shrinking, the rest
// is the body, embedded against a folder holding one picture, with every
// download answered as refused. A rewritten body is never empty where the
// input was not, an unchanged one stays byte for byte, and every picture
// the message embeds is one the library decodes.

#include "draw/image/kx_image.h"
#include "files/io/kx_temp_file.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_path.h"
#include "massmail/massmail_send_operation.h"
#include "message/kx_email.h"
#include "net/kx_http.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace kx;
using namespace ostrel;

namespace {

// A 1 x 1 GIF.
const unsigned char pixel_gif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00,
                                   0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0x21, 0xf9, 0x04, 0x01, 0x00,
                                   0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
                                   0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};

class ImagesFuzzOperation : public SendOperation {
protected:
    int main_loop() override { return 0; }
    int run_repeated() override { return 0; }
    int image_http_request(const String&, String*, uint32_t) override { return HTTP_ERROR_CONNECT; }
};

const String& picture_folder()
{
    static const String folder = [] {
        // The temporary folder is the Embedded Files Folder, holding a.gif.
        const String folder = path_parent(temp_file_name_ext("gif"));
        String bytes;
        bytes.set(pixel_gif, static_cast<int>(sizeof pixel_gif));
        (void)file_write_string(path_join(folder, "a.gif").data, bytes);
        return folder;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 18))
        return 0;
    ImagesFuzzOperation op;
    op.image_locality = data[0] % 3;
    op.auto_image_dimensions = (data[0] & 4) != 0;
    op.shrink_images = (data[0] & 8) != 0;
    op.embedded_folder_set(picture_folder());
    op.content_location = String::from_cstr((data[0] & 16) ? "http://pictures.example.test/" : "");
    String html;
    html.set(data + 1, static_cast<int>(size - 1));
    const String before = html;
    Email* message = op.email_new();
    op.html_images_embed(html, message);
    if (before.length > 0 && html.length == 0)
        __builtin_trap();
    IterState s;
    for (const EmbeddedImage* image = message->embedded_images.iter_first(s); image;
         image = message->embedded_images.iter_next(s)) {
        if (!image->cached_file || !*image->cached_file)
            continue;
        Image decoded;
        const String& bytes = (*image->cached_file)->content;
        if (bytes.length > 0 && !image_object_load_string(decoded, bytes, nullptr))
            __builtin_trap();
    }
    return 0;
}
