// Screening 1,000,000 recipients of a recipient file against three
// suppression sets of 1,000,000 digests each (MD5, SHA-1, SHA-256 of
// lower-case addresses), through the per-recipient step itself: the file
// read, the address cleaned, parsed and lower-cased, the exclusion set
// asked, the three digests made and looked up. Every recipient is found in
// the SHA-256 set only, so all three digests are made for each and nothing
// is merged. Against OpenSSL's EVP making the same three digests of the
// same lower-case addresses (held in memory), in alternating rounds
// (bench/paired_rounds.h); the goal is 1.5x.

#include "massmail/massmail_send_operation.h"

#include "bench/paired_rounds.h"
#include "files/crypto/kx_digest.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

using namespace kx;
using namespace ostrel;

namespace {

constexpr int k_recipients = 1000000;

class ScreeningBenchOperation : public SendOperation {
protected:
    int main_loop() override { return 0; }
    int run_repeated() override { return 0; }
};

std::string screening_address(int i)
{
    char line[80];
    std::snprintf(line, sizeof line, "%s.%d@list%d.example.com", i % 3 == 0 ? "Member" : "member", i, i % 997);
    return line;
}

const std::string& screening_list_path()
{
    static const std::string path = [] {
        char tmpl[] = "/tmp/ostrel-screening-XXXXXX";
        if (!mkdtemp(tmpl))
            std::abort();
        std::string p = std::string(tmpl) + "/recipients.txt";
        FILE* f = std::fopen(p.c_str(), "wb");
        if (!f)
            std::abort();
        for (int i = 0; i < k_recipients; ++i)
            std::fprintf(f, "%s\r\n", screening_address(i).c_str());
        if (std::fclose(f) != 0)
            std::abort();
        return p;
    }();
    return path;
}

std::vector<std::string>& screening_lower()
{
    static std::vector<std::string> lower = [] {
        std::vector<std::string> v;
        v.reserve(k_recipients);
        for (int i = 0; i < k_recipients; ++i) {
            std::string a = screening_address(i);
            for (char& c : a)
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c + 32);
            v.push_back(a);
        }
        return v;
    }();
    return lower;
}

// The three sets: MD5 and SHA-1 of other addresses, SHA-256 of these.
void screening_sets_fill(ScreeningBenchOperation& op)
{
    op.suppression_md5.digests.init(k_recipients + k_recipients / 4);
    op.suppression_sha1.digests.init(k_recipients + k_recipients / 4);
    op.suppression_sha256.digests.init(k_recipients + k_recipients / 4);
    for (int i = 0; i < k_recipients; ++i) {
        String other = String::from_cstr(("other." + std::to_string(i) + "@example.net").c_str());
        String d;
        md5_raw(d, other);
        (void)op.suppression_md5.digests.set(d, true);
        sha1_raw(d, other);
        (void)op.suppression_sha1.digests.set(d, true);
        const std::string& l = screening_lower()[static_cast<size_t>(i)];
        String own;
        own.set(l.data(), static_cast<int>(l.size()));
        sha256_raw(d, own);
        (void)op.suppression_sha256.digests.set(d, true);
    }
}

ScreeningBenchOperation& screening_operation()
{
    static ScreeningBenchOperation* op = [] {
        auto* o = new ScreeningBenchOperation;
        screening_sets_fill(*o);
        o->keep_duplicates = true;
        return o;
    }();
    return *op;
}

// One pass of the step over the whole file; the suppressed count.
int screening_pass()
{
    ScreeningBenchOperation& op = screening_operation();
    op.recipient_sources_clear();
    op.recipient_file_add(String::from_cstr(screening_list_path().c_str()));
    op.recipient_sources_rewind();
    op.rejected = 0;
    op.recipient_number = 0;
    for (;;) {
        const int r = op.next_message();
        if (r == STEP_REJECTED) {
            if (Email* e = op.email_current())
                (void)op.email_release(e);
            continue;
        }
        if (r != STEP_BUILT)
            break;
    }
    return op.rejected;
}

double evp_pass()
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const EVP_MD* kinds[] = {EVP_md5(), EVP_sha1(), EVP_sha256()};
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    unsigned sum = 0;
    const double seconds = time_of([&] {
        for (const std::string& a : screening_lower()) {
            for (const EVP_MD* md : kinds) {
                EVP_DigestInit_ex(ctx, md, nullptr);
                EVP_DigestUpdate(ctx, a.data(), a.size());
                EVP_DigestFinal_ex(ctx, out, &n);
                sum += out[0];
            }
        }
    });
    EVP_MD_CTX_free(ctx);
    benchmark::DoNotOptimize(sum);
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    pair_rounds_parse(argc, argv);
    const int suppressed = screening_pass();
    if (suppressed != k_recipients) {
        std::fprintf(stderr, "suppressed %d of %d\n", suppressed, k_recipients);
        return 1;
    }
    register_pair(
        "1M recipients screened against three 1M digest sets / EVP md5+sha1+sha256",
        timed([] { (void)screening_pass(); }), [] { return evp_pass(); }, 5);
    const int rc = run_pairs(argc, argv, "Recipient screening");
    const std::string list = screening_list_path();
    unlink(list.c_str());
    rmdir(list.substr(0, list.rfind('/')).c_str());
    return rc;
}
