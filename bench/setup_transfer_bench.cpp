// Export Settings and Import Settings of a set-up of 4,000 messages of 1 to
// 8 KB in one mailbox's folders (the settings files with them), against
// the system's tools doing the comparable file work: the export against
// copying the folder and `zip -9 -qr` of the copy (ours gathers the same
// copies into its staging folder, then packs them at level 9); the import
// against `unzip -q` of the same archive into a fresh folder (ours also
// renames nothing, checks every path and reads and writes the settings).
// Both run as whole steps on warm files; the results report the export's
// archive size against zip's.

#include "client/client_dat.h"
#include "client/client_settings.h"
#include "client/contacts/address_book.h"
#include "client/data_folder.h"
#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/setup_transfer.h"
#include "client/user_key.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;

namespace {

constexpr int k_messages = 4000;

class QuietUi : public SetupTransferUi {
public:
    bool import_ask(const std::vector<std::string>&, std::vector<bool>&) override { return true; }
    void busy(const char*, const char*, bool) override {}
    bool busy_aborted() override { return false; }
    void busy_close() override {}
    void progress_open(const char*, const char*) override {}
    bool progress_step(int64_t, int64_t, const char*) override { return false; }
    void progress_close() override {}
    void error_show(const char* title, const char* text) override { std::fprintf(stderr, "%s: %s\n", title, text); }
    bool yes_no(const char*, const char*) override { return true; }
    void export_result(const String&, double, const String&) override {}
    void import_result(const String&) override {}
    void pump() override {}
    bool workers_idle() override { return true; }
};

struct World {
    std::string root, data;
    ClientSettings settings;
    AddressBook book;
    QuietUi ui;
    ExportChoice choice;

    World()
    {
        const char* tmp = std::getenv("TMPDIR");
        root = std::string(tmp && *tmp ? tmp : "/tmp") + "/setup-transfer-bench";
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root + "/config");
        std::filesystem::create_directories(root + "/data");
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        client_data_folder_forget();
        client_user_key_forget();
        data = root + "/data/Quorvanta/Email Client";
        settings.controls_build(nullptr);
        EmailClient& c = email_client();
        c.settings = &settings;
        c.running = 1;
        client_dat().address_book = &book;
        book.contacts_path = String::from_cstr((root + "/data/Quorvanta/Address Book/contacts.dat").c_str());
        Mailbox* m = c.mailbox_add_by_name(String::from_cstr("Home"));
        m->folder_set(String::from_cstr((data + "/Home").c_str()));
        m->stock_folders_add();
        unsigned seed = 7;
        for (int f = 0; f < m->folders.count; ++f) {
            const std::string dir = std::string(m->folders.at(f)->folder_absolute().data);
            std::filesystem::create_directories(dir);
            for (int i = f; i < k_messages; i += m->folders.count) {
                std::string body = "From: a@example.org\r\nSubject: message " + std::to_string(i) + "\r\n\r\n";
                seed = seed * 1103515245u + 12345u;
                const size_t size = 1024 + (seed >> 8) % 7168;
                static const char* const words[] = {"mail ", "folder ", "message ", "reply ", "korvex ", "inbox\r\n"};
                while (body.size() < size) {
                    seed = seed * 1103515245u + 12345u;
                    body += words[(seed >> 16) % 6];
                }
                char name[32];
                std::snprintf(name, sizeof name, "/%06d.eml", i + 1);
                std::ofstream(dir + name, std::ios::binary) << body;
            }
        }
        (void)m->mailbox_state_set(MAILBOX_IDLE);
        (void)setup_transfer_ui_set(&ui);
        choice.entries = {"Global settings", "Address book", "Mailbox settings: Home", "Mailbox messages: Home"};
        choice.checked.assign(4, true);
    }
};

World& world()
{
    static World* w = new World;
    return *w;
}

int64_t size_of(const std::string& path)
{
    std::error_code ec;
    const auto n = std::filesystem::file_size(path, ec);
    return ec ? -1 : int64_t(n);
}

void BM_ExportOurs(benchmark::State& state)
{
    World& w = world();
    const std::string zip = w.root + "/ours.zip";
    for (auto _ : state) {
        std::filesystem::remove(zip);
        String failures;
        if (!settings_export_to(w.choice, String::from_cstr(zip.c_str()), failures))
            state.SkipWithError("export failed");
    }
    state.counters["zip_bytes"] = double(size_of(zip));
    state.SetItemsProcessed(state.iterations() * k_messages);
}
BENCHMARK(BM_ExportOurs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExportCpAndZip(benchmark::State& state)
{
    World& w = world();
    const std::string copy = w.root + "/copy", zip = w.root + "/tool.zip";
    for (auto _ : state) {
        std::filesystem::remove_all(copy);
        std::filesystem::remove(zip);
        const std::string command = "cp -r '" + w.data + "/Home' '" + copy + "' && cd '" + copy + "' && zip -9 -qr '" +
                                    zip + "' .";
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("cp or zip failed");
    }
    state.counters["zip_bytes"] = double(size_of(zip));
    state.SetItemsProcessed(state.iterations() * k_messages);
}
BENCHMARK(BM_ExportCpAndZip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportOurs(benchmark::State& state)
{
    World& w = world();
    const std::string zip = w.root + "/ours.zip";
    String failures;
    if (!std::filesystem::exists(zip))
        (void)settings_export_to(w.choice, String::from_cstr(zip.c_str()), failures);
    std::vector<std::string> entries;
    (void)settings_import_examine(String::from_cstr(zip.c_str()), entries);
    // Only the messages: the settings would name the same mailbox again.
    std::vector<bool> checked(entries.size(), false);
    for (size_t i = 0; i < entries.size(); ++i)
        checked[i] = entries[i] == "Mailbox messages: Home";
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(w.data + "/Home");
        std::filesystem::create_directories(w.data + "/Home");
        state.ResumeTiming();
        String log;
        if (!settings_import_from(String::from_cstr(zip.c_str()), entries, checked, log) || log.length > 0)
            state.SkipWithError("import failed");
    }
    state.SetItemsProcessed(state.iterations() * k_messages);
}
BENCHMARK(BM_ImportOurs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportUnzip(benchmark::State& state)
{
    World& w = world();
    const std::string zip = w.root + "/tool.zip", out = w.root + "/unzipped";
    if (!std::filesystem::exists(zip))
        (void)std::system(("cd '" + w.data + "/Home' && zip -9 -qr '" + zip + "' .").c_str());
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(out);
        state.ResumeTiming();
        if (std::system(("unzip -q '" + zip + "' -d '" + out + "'").c_str()) != 0)
            state.SkipWithError("unzip failed");
    }
    state.SetItemsProcessed(state.iterations() * k_messages);
}
BENCHMARK(BM_ImportUnzip)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
