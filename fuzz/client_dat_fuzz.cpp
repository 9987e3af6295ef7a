// Fuzz target for the client's global settings file: the bytes become
// client.dat, which the client loads with its settings object. A file that
// loads is saved to another place and must load back with the same
// settings, mailboxes and remembered values; a file that does not load is
// never saved over without the user's word.

#include "client/client_dat.h"
#include "client/client_settings.h"
#include "client/data_folder.h"
#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/user_key.h"
#include "fuzz/client_scratch.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

void quiet_error(const char*) {}
void quiet_box(const char*, const char*) {}
bool answer_no(const char*) { return false; }

void mailboxes_clear()
{
    EmailClient& c = email_client();
    while (c.mailboxes.count > 0)
        c.mailbox_remove_at(c.mailboxes.count - 1);
}

bool same_settings(const ClientSettings& a, const ClientSettings& b)
{
    if (a.settings.count != b.settings.count)
        return false;
    for (int i = 0; i < a.settings.count; ++i)
        if (!a.settings.at(i)->text().equals(b.settings.at(i)->text()))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_root = fuzz_scratch_make("client-dat-fuzz");
    mailbox_error_box_set(quiet_box);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string in = g_root + "/in/client.dat";
    const std::string out = g_root + "/out/client.dat";
    fuzz_file_write(in, data, size);
    client_dat_reset();
    client_dat().ui.error_show = quiet_error;
    client_dat().ui.replace_confirm = answer_no;
    mailboxes_clear();
    {
        ClientSettings settings;
        settings.controls_build(nullptr);
        const bool loaded = client_settings_file_exchange(true, CLIENT_DAT_QUIET, in.c_str(), &settings);
        if (!loaded) {
            // Refused: the file stays as it was.
            check(!client_settings_file_exchange(false, CLIENT_DAT_QUIET, in.c_str(), &settings));
            FILE* f = std::fopen(in.c_str(), "rb");
            check(f != nullptr);
            std::string back(size + 1, '\0');
            const size_t n = std::fread(back.data(), 1, back.size(), f);
            std::fclose(f);
            check(n == size && (size == 0 || std::memcmp(back.data(), data, size) == 0));
        } else {
            const int mailboxes = email_client().mailboxes.count;
            const int redirections_read = client_dat().values.redirections.count;
            const int layout = client_dat().values.layout;
            check(client_settings_file_exchange(false, CLIENT_DAT_QUIET | CLIENT_DAT_IN_PLACE, out.c_str(),
                                                &settings));
            ClientSettings again;
            again.controls_build(nullptr);
            check(client_settings_file_exchange(true, CLIENT_DAT_QUIET, out.c_str(), &again));
            check(same_settings(settings, again));
            check(email_client().mailboxes.count == mailboxes);
            const int redirections = redirections_read < REDIRECTIONS_MAX ? redirections_read : REDIRECTIONS_MAX;
            check(client_dat().values.redirections.count == redirections);
            check(client_dat().values.layout == layout);
        }
    }
    mailboxes_clear();
    (void)unlink(in.c_str());
    (void)unlink(out.c_str());
    return 0;
}
