// S/MIME signing and encryption of 1,000 messages of 100 KB each (signed
// detached with SHA-256, then encrypted in AES-256-CBC for the recipient
// and the sender), ours (smime_build with the holders prepared once, as the
// sender does) against the same work done with OpenSSL's CMS calls
// directly in this process (CMS_sign, SMIME_write_CMS, CMS_encrypt,
// SMIME_write_CMS). The keys are made with the openssl tool in a temporary
// folder. The run ends with the ratio ours / OpenSSL (below 1 means ours
// is faster).

#include "message/kx_smime.h"
#include "platform/security/pf_crypt.h"

#include "bench/paired_rounds.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace kx;

namespace {

constexpr int k_messages = 1000;
constexpr int k_body = 100 * 1000;

struct World {
    std::string dir;
    std::vector<std::string> messages; // whole messages
    std::vector<std::string> entities; // their inner entities, for OpenSSL
    bool ok = false;
};

const World& world()
{
    static World w = [] {
        World w;
        char templ[] = "/tmp/smime-bench-XXXXXX";
        if (!mkdtemp(templ))
            return w;
        w.dir = templ;
        const std::string sh = "cd " + w.dir +
                               " && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 30"
                               " -subj /CN=Bench-Root -addext basicConstraints=critical,CA:TRUE 2>/dev/null"
                               " && printf 'subjectAltName=email:copy\\nextendedKeyUsage=emailProtection\\n' > ext"
                               " && for p in alice bob; do openssl req -newkey rsa:2048 -nodes -keyout $p.key -out"
                               " $p.csr -subj /CN=$p/emailAddress=$p@example.com 2>/dev/null && openssl x509 -req"
                               " -in $p.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 30 -extfile ext -out"
                               " $p.pem 2>/dev/null || exit 1; done"
                               " && mkdir -m 700 my book && cat alice.pem alice.key > my/alice.pem"
                               " && chmod 600 my/alice.pem && cp bob.pem book/";
        if (std::system(sh.c_str()) != 0)
            return w;
        (void)pf_cert_store_location_set("MY", (w.dir + "/my").c_str());
        (void)pf_cert_store_location_set("AddressBook", (w.dir + "/book").c_str());
        std::string body;
        for (int line = 0; static_cast<int>(body.size()) < k_body; ++line)
            body += "Line " + std::to_string(line) + " of the quarterly report, with figures and words.\r\n";
        for (int i = 0; i < k_messages; ++i) {
            const std::string entity = "Content-Type: text/plain; charset=us-ascii\r\n"
                                       "Content-Transfer-Encoding: 7bit\r\n\r\n" +
                                       std::to_string(i) + " " + body;
            w.entities.push_back(entity);
            w.messages.push_back("From: alice@example.com\r\nTo: bob@example.com\r\nSubject: Report " +
                                 std::to_string(i) + "\r\nMIME-Version: 1.0\r\n" + entity);
        }
        w.ok = true;
        return w;
    }();
    return w;
}

String text_of(const std::string& s)
{
    String out;
    out.set(s.data(), static_cast<int>(s.size()));
    return out;
}

template <class State>
void ours(State& state)
{
    const World& w = world();
    if (!w.ok) {
        state.SkipWithError("the openssl tool could not make the keys");
        return;
    }
    std::vector<String> inputs;
    for (const std::string& m : w.messages)
        inputs.push_back(text_of(m));
    SmimeStore signing, recipients;
    SmimeCertificate signer;
    if (!signing.open_my() || !recipients.open_recipients()) {
        state.SkipWithError("stores");
        return;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        for (const String& message : inputs) {
            String out;
            if (smime_build(out, String(), message, 0, &signing, &recipients, &signer) != SMIME_OK) {
                state.SkipWithError("smime_build failed");
                return;
            }
            bytes += static_cast<size_t>(out.length);
        }
    }
    benchmark::DoNotOptimize(bytes);
}

X509* read_cert(const std::string& path)
{
    BIO* bio = BIO_new_file(path.c_str(), "r");
    X509* x = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    return x;
}

template <class State>
void openssl_cms(State& state)
{
    const World& w = world();
    if (!w.ok) {
        state.SkipWithError("the openssl tool could not make the keys");
        return;
    }
    X509* alice = read_cert(w.dir + "/alice.pem");
    X509* bob = read_cert(w.dir + "/bob.pem");
    BIO* key_bio = BIO_new_file((w.dir + "/alice.key").c_str(), "r");
    EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
    BIO_free(key_bio);
    STACK_OF(X509)* recipients = sk_X509_new_null();
    sk_X509_push(recipients, bob);
    sk_X509_push(recipients, alice);
    size_t bytes = 0;
    for (auto _ : state) {
        for (const std::string& entity : w.entities) {
            const unsigned sign_flags = CMS_DETACHED | CMS_BINARY;
            BIO* in = BIO_new_mem_buf(entity.data(), static_cast<int>(entity.size()));
            CMS_ContentInfo* signed_cms = CMS_sign(alice, key, nullptr, in, sign_flags);
            BIO* signed_mime = BIO_new(BIO_s_mem());
            BIO_free(in);
            in = BIO_new_mem_buf(entity.data(), static_cast<int>(entity.size()));
            SMIME_write_CMS(signed_mime, signed_cms, in, sign_flags);
            BIO_free(in);
            CMS_ContentInfo* enveloped = CMS_encrypt(recipients, signed_mime, EVP_aes_256_cbc(), CMS_BINARY);
            BIO* out = BIO_new(BIO_s_mem());
            SMIME_write_CMS(out, enveloped, nullptr, 0);
            char* data = nullptr;
            bytes += static_cast<size_t>(BIO_get_mem_data(out, &data));
            BIO_free(out);
            CMS_ContentInfo_free(enveloped);
            BIO_free(signed_mime);
            CMS_ContentInfo_free(signed_cms);
        }
    }
    benchmark::DoNotOptimize(bytes);
    sk_X509_free(recipients);
    X509_free(alice);
    X509_free(bob);
    EVP_PKEY_free(key);
}

} // namespace

int main(int argc, char** argv)
{
    pair_rounds_parse(argc, argv);
    register_pair("sign detached + encrypt AES-256, 1,000 of 100 KB", state_side(ours<RoundState>),
                  state_side(openssl_cms<RoundState>), 3);
    const int result = run_pairs(argc, argv, "S/MIME: ours / OpenSSL CMS");
    if (world().ok)
        (void)std::system(("rm -rf " + world().dir).c_str());
    return result;
}
