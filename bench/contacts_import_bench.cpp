// Importing a CSV file of 10,000 contacts into an empty address book
// against python3's csv.DictReader reading the same file into a list of
// dicts. The file is written by python3's csv module (a Google-style
// export: 20 columns by name and alias, one unknown column that becomes a
// custom field, quoted commas and two-line streets). Ours loads the file
// as an import without windows (AddressBook::load); python times its own
// read, so its start-up is outside the timing.

#include "bench/paired_rounds.h"

#include "client/contacts/address_book.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace kx;
using namespace ostrel;

namespace {

constexpr int k_rows = 10000;

const char* const k_writer =
    "import csv,sys,random\n"
    "random.seed(7)\n"
    "cols=['Name','Given Name','Family Name','E-mail 1 - Value','E-mail 2 - Value','Phone 1 - Value',\n"
    "      'Phone 2 - Value','Organization','Job title','Address 1 - Street','Address 1 - City',\n"
    "      'Address 1 - Region','Address 1 - Postal Code','Address 1 - Country','Birthday','Gender',\n"
    "      'Notes','Nickname','Web Page 1','Hobby']\n"
    "with open(sys.argv[1],'w',encoding='utf-8',newline='') as f:\n"
    "    w=csv.writer(f)\n"
    "    w.writerow(cols)\n"
    "    for i in range(int(sys.argv[2])):\n"
    "        first='First%d'%i; last='Last%d'%random.randint(0,99999)\n"
    "        w.writerow([first+' '+last,first,last,first+'@example.com','',\n"
    "                    '+1 555 %07d'%i,'','Acme, Inc.','Engineer','%d Main St\\nApt %d'%(i,i%50),'Springfield',\n"
    "                    'IL','%05d'%(i%99999),'USA','1970%02d%02d'%(i%12+1,i%28+1),str(i%3),\n"
    "                    'Met at the \"conference\" in %d'%(2000+i%20),'','https://example.com/%d'%i,'Chess'])\n";

const char* const k_reader =
    "import csv,sys,time\n"
    "t=time.perf_counter()\n"
    "with open(sys.argv[1],encoding='utf-8',newline='') as f:\n"
    "    rows=list(csv.DictReader(f))\n"
    "t=time.perf_counter()-t\n"
    "assert len(rows)==int(sys.argv[2])\n"
    "print(t)\n";

struct World {
    std::string root;
    std::string csv;
    std::string reader;
};

World* g_world = nullptr;

double ours()
{
    AddressBook book;
    const double t = time_of([&] {
        if (!book.load(g_world->csv.c_str(), false, CONTACT_MERGE_DUPLICATE, nullptr, 0))
            throw PairSkipped("the import failed");
    });
    if (book.count != k_rows)
        throw PairSkipped("the import read the wrong number of contacts");
    return t;
}

double python()
{
    const std::string command = "/usr/bin/python3 '" + g_world->reader + "' '" + g_world->csv + "' " +
                                std::to_string(k_rows);
    FILE* p = popen(command.c_str(), "r");
    char line[64] = {};
    const bool ok = p && std::fgets(line, sizeof line, p) != nullptr;
    if (p)
        pclose(p);
    if (!ok)
        throw PairSkipped("python3 failed");
    return std::atof(line);
}

} // namespace

int main(int argc, char** argv)
{
    pair_rounds_parse(argc, argv);
    World world;
    g_world = &world;
    char folder[] = "/tmp/contacts-import-bench-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    world.root = folder;
    world.csv = world.root + "/contacts.csv";
    world.reader = world.root + "/read.py";
    const std::string writer = world.root + "/write.py";
    std::ofstream(writer) << k_writer;
    std::ofstream(world.reader) << k_reader;
    const std::string command =
        "/usr/bin/python3 '" + writer + "' '" + world.csv + "' " + std::to_string(k_rows);
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "python3 could not write the file\n");
        return 1;
    }
    register_pair("10,000-row CSV imported into an empty store (vs csv.DictReader)", ours, python, 9);
    const int rc = run_pairs(argc, argv, "ours / csv.DictReader");
    std::filesystem::remove_all(world.root);
    return rc;
}
