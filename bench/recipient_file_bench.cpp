// Reading a 1,000,000-line recipient file as a mailing reads it, record by
// record with every recipient's two forms, against python3's csv module
// reading the same file as a process (its rows counted), in alternating
// rounds (bench/paired_rounds.h). Two files: plain lines of one address,
// and a file whose header line names five columns (recipient, name, a date,
// a flag, a number), whose values are typed for every record. The counts
// are checked to agree first.

#include "massmail/massmail_send_operation.h"

#include "bench/paired_rounds.h"
#include "bench/process_runs.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace kx;
using namespace ostrel;

namespace {

constexpr int k_lines = 1000000;

class BenchOperation : public SendOperation {
protected:
    int main_loop() override { return 0; }
    int run_repeated() override { return 0; }
};

std::string make_file(bool columns)
{
    char tmpl[] = "/tmp/ostrel-recipients-XXXXXX";
    if (!mkdtemp(tmpl))
        std::abort();
    std::string p = tmpl;
    p += columns ? "/columns.csv" : "/plain.txt";
    FILE* f = std::fopen(p.c_str(), "wb");
    if (!f)
        std::abort();
    if (columns)
        std::fprintf(f, "Email,Name,Joined{d},Active{b},Score{n}\r\n");
    for (int i = 0; i < k_lines; ++i) {
        if (columns)
            std::fprintf(f, "member.%d@list%d.example.com,\"Member, %d\",%d/%d/2024,%d,%d.5\r\n", i, i % 997, i,
                         i % 12 + 1, i % 28 + 1, i & 1, i % 1000);
        else
            std::fprintf(f, "member.%d@list%d.example.com\r\n", i, i % 997);
    }
    if (std::fclose(f) != 0)
        std::abort();
    return p;
}

const std::string& file_path(bool columns)
{
    static const std::string plain = make_file(false);
    static const std::string with_columns = make_file(true);
    return columns ? with_columns : plain;
}

int read_ours(bool columns)
{
    BenchOperation op;
    if (columns)
        op.simple_merge = String::from_cstr("Email");
    op.recipient_file_add(String::from_cstr(file_path(columns).c_str()));
    op.recipient_sources_rewind();
    Email message;
    String address, address_w;
    int n = 0;
    while (op.recipient_next(address, address_w, &message))
        ++n;
    return n;
}

std::vector<std::string> python_args(bool columns)
{
    return {"python3", "-c",
            "import csv,sys\n"
            "n=0\n"
            "with open(sys.argv[1],newline='',encoding='latin-1') as f:\n"
            "    r=csv.reader(f)\n"
            + std::string(columns ? "    next(r)\n" : "") +
            "    for row in r:\n"
            "        if row: n+=1\n"
            "print(n)\n",
            file_path(columns)};
}

double run_python(bool columns)
{
    const ProcessRun r = process_run(python_args(columns));
    if (!r.ok())
        std::abort();
    return r.seconds;
}

} // namespace

int main(int argc, char** argv)
{
    pair_rounds_parse(argc, argv);
    for (const bool columns : {false, true}) {
        const int ours = read_ours(columns);
        if (ours != k_lines) {
            std::fprintf(stderr, "read %d recipients of %d\n", ours, k_lines);
            return 1;
        }
    }
    register_pair(
        "1M plain recipients / python3 csv", timed([] { (void)read_ours(false); }), [] { return run_python(false); },
        5);
    register_pair(
        "1M recipients with 5 columns / python3 csv", timed([] { (void)read_ours(true); }),
        [] { return run_python(true); }, 5);
    const int rc = run_pairs(argc, argv, "Recipient file reading");
    unlink(file_path(false).c_str());
    unlink(file_path(true).c_str());
    return rc;
}
