// Fuzz target of the message view's display steps: any bytes, read as a
// stored message, are shown without a fault under every trust level: the
// HTML cleaned, the inline images written (only inside the view's folder)
// and their references rewritten, the Text view built, the security line
// composed. The attachment rows fill the Attachments tab's table, and each
// attachment's temporary file is made under its safe name (inside the
// folder, mode 0600) and removed again. Key records never come from the
// network here.

#include "client/viewer/attachment_files.h"
#include "client/viewer/attachment_view.h"
#include "client/viewer/email_display.h"
#include "controls/table/kx_table.h"
#include "files/ops/kx_file_copy.h"
#include "platform/text/pf_text_string.h"
#include "dkim/kx_dkim.h"
#include "fuzz/client_scratch.h"
#include "message/kx_cracked_email.h"

#include <cstdint>
#include <cstdlib>
#include <sys/stat.h>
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
        if (round == 1)
            continue;
        // The table as the view fills it.
        kx::TableControl table;
        for (const char* c : {"Filename", "Size", "Type", "Encoding"})
            table.column_add(c, kx::TABLE_COLUMN_READ_ONLY, 0, 1.0);
        table.row_count_set(static_cast<int>(d.attachments.size()), 0, 0, 0);
        for (size_t i = 0; i < d.attachments.size(); i++) {
            const AttachmentRow& row = d.attachments[i];
            const int r = static_cast<int>(i);
            (void)table.cell_text_set_w(r, 0, row.filename.c_str());
            (void)table.cell_text_set_w(r, 1, row.size.c_str());
            (void)table.cell_text_set(r, 2, row.type.c_str());
            (void)table.cell_text_set(r, 3, row.encoding.c_str());
            (void)table.row_id_set(r, static_cast<uint32_t>(i));
        }
        check(table.row_count() == static_cast<int>(d.attachments.size()));
        // Each attachment's temporary file, as open, copy and drag make it.
        std::u16string error;
        const std::string temp = root + "/out/Temporary Attachments";
        check(attachment_folder_make(temp, error));
        for (size_t i = 0; i < d.attachments.size() && i < 64; i++) {
            const AttachmentRow& row = d.attachments[i];
            kx::CrackedEmailSection* section = *message.attachments.at(row.section);
            std::u16string name = attachment_safe_name(row.filename);
            check(!name.empty() && name.front() != u'.' && name.find(u'/') == std::u16string::npos);
            (void)attachment_extension_ensure(name, row.type);
            const std::string path = attachment_file_write_unique(temp, name, section->decoded, error);
            if (path.empty())
                continue;
            check(path.compare(0, temp.size() + 1, temp + "/") == 0 &&
                  path.find('/', temp.size() + 1) == std::string::npos);
            struct stat st {};
            check(::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0777) == 0600);
            (void)kx::file_remove_w(kx::pf_utf16_string(path).c_str(), 0);
            const std::string type = section->type.length > 0 ? std::string(section->type.data, size_t(section->type.length)) : "";
            const std::string charset =
                section->charset.length > 0 ? std::string(section->charset.data, size_t(section->charset.length)) : "";
            (void)attachment_save_bytes(type, charset, section->decoded);
            if (type == "text" && section->decoded.length < 65536)
                (void)attachment_csv_rows(section->decoded, charset, false);
        }
    }
    return 0;
}
