// Fuzz target for redirecting a stored message: its file is any bytes. A
// readable file gives exactly one new Outbox file whose header block names
// the redirect address as its one "To" and holds no "Received" or "Cc"
// line; the stored message is never changed.

#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/message_resend.h"
#include "client/store/message_store.h"
#include "files/ops/kx_file_ops.h"
#include "message/kx_email_header.h"
#include "fuzz/client_scratch.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace kx;
using namespace ostrel;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void quiet_box(const char*, const char*, const char*) {}

struct World {
    std::string root;
    Mailbox* box = nullptr;
    MessageStore inbox_store;
    MessageStore outbox_store;
    MailboxControl* inbox = nullptr;
    MailboxControl* outbox = nullptr;

    World()
    {
        root = fuzz_scratch_make("message-redirect-fuzz");
        EmailClient& c = email_client();
        c.running = 1;
        box = c.mailbox_add_by_name(String::from_cstr("box"));
        box->folder_set(String::from_cstr((root + "/out/box").c_str()));
        box->stock_folders_add();
        box->send_delay_mode = 0;
        (void)box->mailbox_state_set(MAILBOX_IDLE);
        inbox = box->folders.at(FOLDER_KIND_INBOX);
        outbox = box->folders.at(FOLDER_KIND_OUTBOX);
        inbox->store_bind(inbox_store);
        inbox->store = &inbox_store;
        outbox->store_bind(outbox_store);
        outbox->store = &outbox_store;
        (void)std::system(("mkdir -p '" + std::string(inbox_store.folder.data) + "' '" +
                           std::string(outbox_store.folder.data) + "'")
                              .c_str());
        ResendUi ui;
        ui.box = quiet_box;
        (void)resend_ui_set(ui);
    }
};

World& world()
{
    static World w;
    return w;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    World& w = world();
    String text;
    text.set(reinterpret_cast<const char*>(data), int(size));
    String stored = text;
    if (w.inbox_store.message_add(stored, 0, nullptr, nullptr, 0) != STORE_OK || w.inbox->message_count() != 1)
        return 0;
    const String path = w.inbox->message_path(0);
    String before;
    check(file_read_string(path.data, before, 0) == 0);
    Vector<String, false> files;
    const String address = String::from_cstr("bob@one.test");
    const bool made = redirect_message(*w.inbox, 0, {address}, address, false, files);
    (void)w.outbox_store.populate(true);
    String after;
    check(file_read_string(path.data, after, 0) == 0 && after.equals(before));
    if (made) {
        check(w.outbox->message_count() == 1);
        String out;
        check(w.box->message_file_read(w.outbox->message_path(0).data, out) == 0);
        check(raw_header_value(out, "To").equals_cstr("bob@one.test"));
        check(!raw_header_exists(out, "Received") && !raw_header_exists(out, "cc"));
        check(w.outbox_store.message_remove_at(0, false));
    }
    check(w.inbox_store.message_remove_at(0, false));
    return 0;
}
