// Fuzz target for a mailbox's settings file: the bytes become mailbox.dat,
// which a mailbox with its six stock folders loads as the client does. A
// file that loads is saved again and must load back with the same counts;
// every count stays within its bounds and the key number is never 0. The
// same bytes are also read as a message file's text, which must decrypt or
// fail, never crash.

#include "client/data_folder.h"
#include "client/mailbox.h"
#include "client/user_key.h"
#include "fuzz/client_scratch.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace kx;
using namespace ostrel;

namespace {

std::string g_root;

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void quiet_box(const char*, const char*) {}

void prepare(Mailbox& m, const std::string& folder)
{
    m.name.set("Fuzz", KX_ALL);
    m.folder_set(String::from_cstr(folder.c_str()));
    m.stock_folders_add();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_root = fuzz_scratch_make("mailbox-dat-fuzz");
    mailbox_error_box_set(quiet_box);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string in = g_root + "/in";
    const std::string out = g_root + "/out";
    fuzz_file_write(in + "/mailbox.dat", data, size);
    {
        Mailbox m;
        prepare(m, in);
        const bool dropped = m.mailbox_settings_exchange(true, MAILBOX_LOAD_QUIET);
        check(m.ek != 0);
        check(m.templates.count >= MAILBOX_STOCK_TEMPLATES &&
              m.templates.count <= MAILBOX_STOCK_TEMPLATES + MAILBOX_CUSTOM_TEMPLATES_MAX);
        check(m.folders.count >= STOCK_FOLDER_COUNT && m.folders.count <= STOCK_FOLDER_COUNT + MAILBOX_USER_FOLDERS_MAX);
        if (!dropped) {
            m.folder_set(String::from_cstr(out.c_str()));
            (void)m.mailbox_settings_exchange(false, MAILBOX_SAVE_NO_BOX);
            Mailbox back;
            prepare(back, out);
            check(!back.mailbox_settings_exchange(true, MAILBOX_LOAD_QUIET));
            check(back.templates.count == m.templates.count);
            check(back.folders.count == m.folders.count);
            // The UID table is written only while something stays on the
            // server.
            const bool kept = !(m.delete_from_server && m.delete_days <= 0 && !m.dfsowdfm);
            check(back.uid_table.count == (kept ? m.uid_table.count : 0));
            // Each key keeps its kind: the server ids and the Message-IDs
            // come back as many as they went, and a Message-ID is always
            // in msg-id form.
            check(back.message_id_table.count == (kept ? m.message_id_table.count : 0));
            for (auto* b = back.message_id_table.first_bucket(); b; b = b->next)
                check(message_id_form(b->key));
            if (m.delete_from_server && m.dfsowdfm) {
                check(back.deleted_uids.count == m.deleted_uids.count);
                check(back.deleted_message_ids.count == m.deleted_message_ids.count);
            }
            check(back.ek == m.ek);
        }
        String text;
        text.set(data, static_cast<int>(size));
        bool was = false;
        (void)m.message_text_decrypt(text, &was);
    }
    (void)unlink((in + "/mailbox.dat").c_str());
    (void)unlink((out + "/mailbox.dat").c_str());
    return 0;
}
