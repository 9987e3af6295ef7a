// Text pasted into the compose window's fields can be anything: the bytes,
// cut at zero bytes into From, To, CC, Subject and the HTML body, go
// through the header texts, the send checks and the message build. No
// header text may hold a CR, LF or NUL, and every line of the built header
// block must be a header line or its continuation, so nothing pasted can
// add a header of its own.
//
// A message file the compose window imports can be anything too: the same
// bytes go whole through load_message_text into a window (no native one),
// and its picture files are deleted again.

#include "client/compose/compose_send_checks.h"
#include "client/compose/compose_window.h"
#include "client/compose/email_build.h"
#include "message/kx_email.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace kx;
using namespace ostrel;

namespace {

void check_header_text(const String& text)
{
    for (int i = 0; i < text.length; ++i)
        if (text.data[i] == '\r' || text.data[i] == '\n' || text.data[i] == 0)
            __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 13)
        return 0;
    {
        static ComposeWindow* window = new ComposeWindow();
        String text;
        text.set(reinterpret_cast<const char*>(data), static_cast<int>(size));
        window->load_message_text(text);
        String html;
        window->html_body_get(html);
        (void)window->html_pictures_resolve(html);
        window->temp_files_delete();
    }
    String parts[5];
    const char* p = reinterpret_cast<const char*>(data);
    const char* end = p + size;
    for (int k = 0; k < 5 && p <= end; ++k) {
        const char* zero = static_cast<const char*>(std::memchr(p, 0, static_cast<size_t>(end - p)));
        const char* stop = zero ? zero : end;
        parts[k].set(p, static_cast<int>(stop - p));
        p = stop + 1;
    }
    for (const String& part : parts) {
        check_header_text(compose_header_text(part, true));
        check_header_text(compose_header_text(part, false));
    }
    ComposeFields fields;
    fields.from = parts[0];
    fields.to = parts[1];
    fields.cc = parts[2];
    fields.subject = parts[3];
    fields.html = parts[4];
    fields.reply_to = parts[2];
    fields.reply_to_check = size & 1;
    fields.wrap_check = size & 2;
    fields.line_length = static_cast<int32_t>(size % 90);
    fields.receipt_check = size & 4;
    (void)compose_send_check(fields);
    Email message;
    String error;
    if (!compose_email_build(fields, message, 0, error))
        return 0;
    const String& mime = message.mime;
    int line = 0;
    while (line < mime.length) {
        int next = line;
        while (next < mime.length && mime.data[next] != '\n')
            ++next;
        const int n = next - line - (next > line && mime.data[next - 1] == '\r' ? 1 : 0);
        if (n == 0)
            break; // the end of the header block
        const char first = mime.data[line];
        if (first != ' ' && first != '\t') {
            int colon = line;
            while (colon < line + n && mime.data[colon] != ':')
                ++colon;
            if (colon == line || colon == line + n)
                __builtin_trap();
            for (int i = line; i < colon; ++i)
                if (mime.data[i] <= ' ' || mime.data[i] > '~')
                    __builtin_trap();
        }
        line = next + 1;
    }
    return 0;
}
