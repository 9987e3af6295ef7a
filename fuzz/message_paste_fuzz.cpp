// Fuzz target for files pasted or dropped on a folder and for a dropped
// message text. With the first byte even, the rest is a file on the
// clipboard: it is added exactly when it starts with a header line, as a
// new store-named file holding the same bytes, and nothing else appears in
// the folder. With it odd, the rest is a message text dropped in the
// client's own format: added when not empty, as its bytes up to a zero.

#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/message_clipboard.h"
#include "client/message_delete.h"
#include "client/store/email_summary.h"
#include "client/store/message_store.h"
#include "fuzz/client_scratch.h"

#include <dirent.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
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
    MessageStore store;
    MailboxControl* inbox = nullptr;

    World()
    {
        root = fuzz_scratch_make("message-paste-fuzz");
        EmailClient& c = email_client();
        box = c.mailbox_add_by_name(String::from_cstr("box"));
        box->folder_set(String::from_cstr((root + "/out/box").c_str()));
        box->stock_folders_add();
        (void)box->mailbox_state_set(MAILBOX_IDLE);
        inbox = box->folders.at(FOLDER_KIND_INBOX);
        inbox->store_bind(store);
        inbox->store = &store;
        (void)std::system(("mkdir -p '" + root + "/out/box'").c_str());
        DeleteUi ui;
        ui.box = quiet_box;
        (void)delete_ui_set(ui);
    }
    std::string folder() const { return root + "/out/box"; }
};

World& world()
{
    static World w;
    return w;
}

int names_in(const std::string& folder)
{
    int n = 0;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name == "." || name == ".." || name == SUMMARIES_FILE_NAME)
                continue;
            check(name.rfind("EM", 0) == 0);
            ++n;
        }
        ::closedir(d);
    }
    return n;
}

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    World& w = world();
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    bool added = false;
    std::string expected = bytes;
    if ((data[0] & 1) == 0) {
        const std::string path = w.root + "/in/pasted";
        fuzz_file_write(path, data + 1, size - 1);
        Vector<String> files;
        files.add(String::from_cstr(path.c_str()));
        String text;
        text.set(bytes.data(), int(bytes.size()));
        // A file with the encrypted header is decrypted first: its result
        // is not known here, only that nothing else is added.
        const bool encrypted = bytes.size() >= 4 && std::memcmp(bytes.data(), "\x6E\xAD\x02\xF3", 4) == 0;
        const int n = files_paste(*w.inbox, files);
        check(n == 0 || n == 1);
        added = n == 1;
        if (!encrypted)
            check(added == text_starts_with_header_line(text));
        else
            expected.clear();
    } else {
        expected = bytes.substr(0, bytes.find('\0'));
        String text;
        text.set(expected.data(), int(expected.size()));
        added = message_text_add(*w.inbox, text);
        check(added == !expected.empty());
    }
    check(w.store.summaries.count == (added ? 1 : 0));
    check(names_in(w.folder()) == (added ? 1 : 0));
    if (added) {
        if (!expected.empty())
            check(slurp(std::string(w.inbox->message_path(0).data)) == expected);
        check(w.store.message_remove_at(0, false));
    }
    return 0;
}
