// The saves that follow a change, on the GUI thread: contacts.dat of
// 10,000 contacts (sealed, written beside the file, synced and renamed in)
// against python3 writing the same rows with its csv module, syncing and
// renaming them in; client.dat of a client with 50 mailboxes (the records
// saved whole into memory, put in place by one synced replacement) against
// python3 pickling the same number of values, syncing and renaming them
// in. The digests the timer takes twice a second to notice a change are
// noted beside them. Python times its own work, so its start-up is outside
// the timing.

#include "tests/support/file_text.h"
#include "bench/paired_rounds.h"

#include "client/client_dat.h"
#include "client/client_settings.h"
#include "client/contacts/address_book.h"
#include "client/data_folder.h"
#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/user_key.h"
#include "core/text/kx_codepage.h"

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

constexpr int k_contacts = 10000;
constexpr int k_mailboxes = 50;

const char* const k_csv_writer =
    "import csv,os,sys,time\n"
    "n=int(sys.argv[2]); path=sys.argv[1]\n"
    "rows=[['Person %d'%i,'First%d'%i,'','Last%d'%i]+['']*9+['+1 555 %07d'%i,'','','',"
    "'person%d@example.com'%i]+['']*2+['Acme, Inc.']+['']*34 for i in range(n)]\n"
    "t=time.perf_counter()\n"
    "with open(path+'.new','w',encoding='utf-8',newline='') as f:\n"
    "    w=csv.writer(f)\n"
    "    w.writerow(['c%d'%k for k in range(55)])\n"
    "    w.writerows(rows)\n"
    "    f.flush(); os.fsync(f.fileno())\n"
    "os.replace(path+'.new',path)\n"
    "d=os.open(os.path.dirname(path),os.O_RDONLY); os.fsync(d); os.close(d)\n"
    "print(time.perf_counter()-t)\n";

const char* const k_pickle_writer =
    "import os,pickle,sys,time\n"
    "path=sys.argv[1]\n"
    "values={'Setting%d'%i:('value %d'%i)*3 for i in range(400)}\n"
    "values.update({'Inbox%d'%i:'Mailbox %d'%i for i in range(1,51)})\n"
    "t=time.perf_counter()\n"
    "with open(path+'.new','wb') as f:\n"
    "    pickle.dump(values,f); f.flush(); os.fsync(f.fileno())\n"
    "os.replace(path+'.new',path)\n"
    "d=os.open(os.path.dirname(path),os.O_RDONLY); os.fsync(d); os.close(d)\n"
    "print(time.perf_counter()-t)\n";

struct World {
    std::string root;
    AddressBook* book = nullptr;
    ClientSettings* settings = nullptr;
    int round = 0;
    std::vector<double> book_digests, settings_digests;
};
World* g_world = nullptr;

String wide_of(const std::string& s)
{
    String w;
    (void)string_to_wide(String::from_cstr(s.c_str()), w, CP_UTF8_CODEPAGE);
    return w;
}

double python(const char* script_name, const std::string& target)
{
    const std::string command = "/usr/bin/python3 '" + g_world->root + "/" + script_name + "' '" + target + "' " +
                                std::to_string(k_contacts);
    FILE* p = popen(command.c_str(), "r");
    char line[64] = {};
    const bool ok = p && std::fgets(line, sizeof line, p) != nullptr;
    if (p)
        pclose(p);
    if (!ok)
        throw PairSkipped("python3 failed");
    return std::atof(line);
}

// One contact changed, as an edit does; then the save that follows it.
double contacts_ours()
{
    AddressBook& book = *g_world->book;
    const int round = g_world->round++;
    book.at(round % k_contacts)->field_set(13, wide_of("+1 555 " + std::to_string(round + 1)));
    book.changed();
    g_world->book_digests.push_back(time_of([&] { (void)address_book_digest(); }));
    const double t = time_of([&] {
        if (!book.save_own())
            throw PairSkipped("the save failed");
    });
    return t;
}

double contacts_python() { return python("csv_writer.py", g_world->root + "/reference/contacts.csv"); }

// One setting changed; then the save of client.dat that follows it.
double settings_ours()
{
    g_world->settings->find("SpamThreshold")->text_set(String::from_int(100 + ++g_world->round));
    g_world->settings_digests.push_back(time_of([&] { (void)client_settings_digest(); }));
    String failure;
    const double t = time_of([&] {
        if (!client_settings_changes_save(failure))
            throw PairSkipped("the save failed");
    });
    return t;
}

double settings_python() { return python("pickle_writer.py", g_world->root + "/reference/client.pickle"); }

} // namespace

int main(int argc, char** argv)
{
    pair_rounds_parse(argc, argv);
    char folder[] = "/var/tmp/changes-save-bench-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    World world;
    g_world = &world;
    world.root = folder;
    for (const char* d : {"/config", "/data", "/reference"})
        std::filesystem::create_directories(world.root + d);
    setenv("XDG_CONFIG_HOME", (world.root + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (world.root + "/data").c_str(), 1);
    client_data_folder_forget();
    client_user_key_forget();
    test_world::write_file(world.root + "/csv_writer.py", k_csv_writer);
    test_world::write_file(world.root + "/pickle_writer.py", k_pickle_writer);

    // 10,000 contacts of a dozen filled fields each.
    AddressBook book;
    for (int i = 0; i < k_contacts; ++i) {
        KXAB_Contact* c = book.add_new();
        const std::string n = std::to_string(i);
        c->field_set(CONTACT_DISPLAY_NAME, wide_of("Person " + n));
        c->field_set(CONTACT_FIRST_NAME, wide_of("First" + n));
        c->field_set(CONTACT_LAST_NAME, wide_of("Last" + n));
        c->field_set(13, wide_of("+1 555 " + n));
        c->field_set(CONTACT_EMAIL, wide_of("person" + n + "@example.com"));
        c->field_set(20, wide_of("Acme, Inc."));
    }
    world.book = &book;
    client_dat().address_book = &book;

    // The client's settings and 50 mailboxes.
    ClientSettings settings;
    settings.controls_build(nullptr);
    world.settings = &settings;
    EmailClient& c = email_client();
    c.settings = &settings;
    std::filesystem::create_directories(client_data_folder().data);
    for (int i = 1; i <= k_mailboxes; ++i) {
        Mailbox* m = c.mailbox_add_by_name(String::from_format("Mailbox %d", i));
        m->folder_set(String::from_format("Mailbox %d", i));
    }
    String failure;
    if (!client_settings_changes_save(failure) || !book.save_own()) {
        std::fprintf(stderr, "the first saves failed\n");
        return 1;
    }

    register_pair("contacts.dat of 10,000 contacts saved after an edit (vs csv.writer, fsync, rename)",
                  contacts_ours, contacts_python, 9);
    register_pair("client.dat of a client with 50 mailboxes saved after a change (vs pickle, fsync, rename)",
                  settings_ours, settings_python, 15);
    pair_note([] {
        char line[160];
        std::snprintf(line, sizeof line, "digest taken to notice a change: address book %.3f ms, settings %.3f ms",
                      median_of(g_world->book_digests) * 1000, median_of(g_world->settings_digests) * 1000);
        return std::string(line);
    });
    const int rc = run_pairs(argc, argv, "ours / python3");
    while (c.mailboxes.count > 0)
        c.mailbox_remove_at(0);
    c.settings = nullptr;
    client_dat().address_book = nullptr;
    std::filesystem::remove_all(world.root);
    return rc;
}
