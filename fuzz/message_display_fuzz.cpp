// Fuzz target of the message view's display steps: any bytes, read as a
// stored message, are shown without a fault under every trust level: the
// HTML cleaned, the inline images written (only inside the view's folder)
// and their references rewritten, the Text view built, the security line
// composed. Key records never come from the network here.

#include "client/viewer/email_display.h"
#include "dkim/kx_dkim.h"
#include "fuzz/client_scratch.h"
#include "message/kx_cracked_email.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace ostrel;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

int no_records(const kx::String&, kx::String&, void*) { return 2; }

class TrustedHooks : public EmailViewerHooks {
public:
    void trust_flags_get(const kx::CrackedEmail&, bool& sender, bool& content) override
    {
        sender = true;
        content = true;
    }
    bool strip_scripts() override { return false; }
    bool strip_objects() override { return false; }
    int32_t text_wrap_width() override { return 0x7FFFFFFF; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string root = fuzz_scratch_make("message_display_fuzz");
    static const std::string folder = root + "/out/Temporary Files";
    kx::dkim_txt_lookup_set(no_records, nullptr);
    kx::String raw;
    raw.set(data, static_cast<int>(size));
    EmailViewerHooks base;
    TrustedHooks trusted;
    for (int round = 0; round < 2; ++round) {
        InlineImageFiles images;
        images.folder_set(folder);
        kx::CrackedEmail message;
        EmailDisplay d;
        email_display_compute(raw, round == 0 ? base : static_cast<EmailViewerHooks&>(trusted), round == 1, images,
                              message, d);
        check(d.has_html == !d.raw_html.empty());
        check(d.has_html == !d.html.empty());
        check(d.blank || !d.text_html.empty());
        check(d.security.shown == !d.security.text.empty());
        for (const std::string& path : images.files())
            check(path.compare(0, folder.size() + 1, folder + "/") == 0 &&
                  path.find('/', folder.size() + 1) == std::string::npos);
        for (const auto& row : d.attachments)
            check(row.section >= 0 && row.section < message.attachments.count);
    }
    return 0;
}
