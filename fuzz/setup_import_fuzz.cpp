// Fuzz target for Import Settings. The input is taken two ways:
// - as one archive entry's name (the first byte says whether the entry is
//   a link): every name the import takes must map to a relative path of
//   legal parts that stays inside the data folder, and links are refused;
// - as a ZIP archive, examined as the import dialog is built and then
//   imported whole with every entry chosen, into an empty client in a
//   scratch home: afterwards no file exists outside the data folder, the
//   address book's folder and the settings folder but the input itself.

#include "client/client_dat.h"
#include "client/contacts/address_book.h"
#include "client/data_folder.h"
#include "client/email_client.h"
#include "client/setup_transfer.h"
#include "fuzz/client_scratch.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;

namespace {

std::string g_root;

void check(bool ok)
{
    if (!ok)
        std::abort();
}

class QuietUi : public SetupTransferUi {
public:
    bool import_ask(const std::vector<std::string>&, std::vector<bool>&) override { return true; }
    void busy(const char*, const char*, bool) override {}
    bool busy_aborted() override { return false; }
    void busy_close() override {}
    void error_show(const char*, const char*) override {}
    bool yes_no(const char*, const char*) override { return true; }
    void import_result(const String&) override {}
    void pump() override {}
    bool workers_idle() override { return true; }
};

QuietUi g_ui;
AddressBook g_book;

void name_check(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    const bool link = data[0] & 1;
    const std::string name(reinterpret_cast<const char*>(data + 1), size - 1);
    const ImportEntry e = import_entry_map(name, link);
    if (link && !name.empty() && name.back() != '/' && name.back() != '\\')
        check(e.kind == ImportEntryKind::refused || e.kind == ImportEntryKind::ignored);
    if (e.kind == ImportEntryKind::refused || e.kind == ImportEntryKind::ignored)
        return;
    check(!e.target.empty() && e.target[0] != '/' && e.target.find('\\') == std::string::npos &&
          e.target.find(':') == std::string::npos && e.target.find('\0') == std::string::npos);
    for (size_t at = 0; at <= e.target.size();) {
        size_t end = e.target.find('/', at);
        if (end == std::string::npos)
            end = e.target.size();
        const std::string part = e.target.substr(at, end - at);
        check(!part.empty() && part != "." && part != "..");
        at = end + 1;
    }
    const String data_folder = String::from_cstr((g_root + "/data/Quorvanta/Email Client").c_str());
    check(import_path_inside(data_folder, String::from_cstr((g_root + "/data/Quorvanta/Email Client/" + e.target).c_str())));
}

void archive_check(const uint8_t* data, size_t size)
{
    const std::string zip = g_root + "/in.zip";
    fuzz_file_write(zip, data, size);
    std::vector<std::string> entries;
    if (!settings_import_examine(String::from_cstr(zip.c_str()), entries) || entries.empty())
        return;
    for (const std::string& e : entries)
        check(e == "Global settings" || e == "Address book" || e.rfind("Mailbox settings: ", 0) == 0 ||
              e.rfind("Mailbox messages: ", 0) == 0);
    String log;
    (void)settings_import_from(String::from_cstr(zip.c_str()), entries, std::vector<bool>(entries.size(), true), log);
    // Nothing but the data folder, the address book's and the settings
    // folder holds a file afterwards.
    namespace fs = std::filesystem;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(g_root, fs::directory_options::none, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec))
            continue;
        const std::string p = it->path().string();
        check(p == zip || p.rfind(g_root + "/data/Quorvanta/", 0) == 0 || p.rfind(g_root + "/config/", 0) == 0);
        check(!it->is_symlink(ec));
    }
    // The next input starts from an empty client again.
    EmailClient& c = email_client();
    while (c.mailboxes.count > 0)
        c.mailbox_remove_at(0);
    (void)std::system(("rm -rf '" + g_root + "/data/Quorvanta'").c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_root = fuzz_scratch_make("setup-import-fuzz");
    (void)setup_transfer_ui_set(&g_ui);
    g_book.contacts_path = String::from_cstr((g_root + "/data/Quorvanta/Address Book/contacts.dat").c_str());
    client_dat().address_book = &g_book;
    email_client().running = 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    name_check(data, size);
    archive_check(data, size);
    return 0;
}
