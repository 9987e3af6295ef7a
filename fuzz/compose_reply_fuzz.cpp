// A received message answered: its headers, bodies and MIME text become the
// variables of the reply template, merged as text and as HTML, and its
// inline images are written out for its HTML. The message is outside data;
// whatever it holds, nothing of it may run as template code.

#include "client/compose/compose_images.h"
#include "client/compose/compose_merge.h"
#include "client/mailbox.h"
#include "client/mailbox_template.h"
#include "message/kx_cracked_email.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 18))
        return 0;
    kx::String text;
    text.set(reinterpret_cast<const char*>(data), static_cast<int>(size));
    kx::CrackedEmail message;
    (void)message.crack(text);

    static ostrel::Mailbox* box = [] {
        auto* b = new ostrel::Mailbox;
        b->name = kx::String::from_cstr("Fuzz");
        for (int i = 0; i < ostrel::MAILBOX_STOCK_TEMPLATES; ++i)
            b->templates.add(ostrel::stock_template_default(i));
        return b;
    }();
    for (const bool html : {false, true}) {
        ostrel::ComposeInterpreter interp;
        ostrel::ComposeMergeInput in;
        in.mailbox = box;
        in.template_index = ostrel::TEMPLATE_REPLY;
        in.html = html;
        in.template_text = ostrel::template_version_text(box->templates, ostrel::TEMPLATE_REPLY, html);
        in.source = &message;
        in.to = message.header_get("From");
        ostrel::ComposeMergeResult out;
        ostrel::compose_template_merge(interp, in, out);
        if (html) {
            ostrel::ComposeImageTable images;
            kx::Vector<ostrel::ComposeForwardPart, false> forward;
            (void)ostrel::compose_source_parts_collect(message, images, &forward);
            ostrel::ComposeTempFiles files;
            (void)ostrel::html_inline_images_localize(out.text, images, files);
        }
    }
    ostrel::compose_context_clear();
    return 0;
}
