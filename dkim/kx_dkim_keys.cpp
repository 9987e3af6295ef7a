// RSA key pairs, the DNS record that publishes a public key, and the
// sign-and-verify test of the signing settings.

#include "dkim/kx_dkim_keys.h"

#include "dkim/kx_dkim.h"
#include "dkim/kx_domainkeys.h"
#include "net/kx_dns_cache.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace kx {

namespace {

bool bio_to_string(BIO* bio, String& out)
{
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    if (n <= 0 || !data)
        return false;
    out.set(data, static_cast<int>(n));
    return true;
}

bool blank(const String& s)
{
    for (int i = 0; i < s.length; i++) {
        const char c = s.data[i];
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return false;
    }
    return true;
}

std::string trimmed(const String& s)
{
    std::string out(s.data ? s.data : "", static_cast<size_t>(s.length));
    const size_t a = out.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return std::string();
    const size_t b = out.find_last_not_of(" \t\r\n");
    return out.substr(a, b - a + 1);
}

} // namespace

bool rsa_key_pair_generate(int bits, String& private_pem, String& public_pem)
{
    private_pem.free();
    public_pem.free();
    if (bits < DKIM_KEY_BITS_MIN || bits > 16384)
        return false;
    // OpenSSL seeds its generator from the system's random source itself.
    EVP_PKEY* key = EVP_RSA_gen(static_cast<unsigned int>(bits));
    if (!key)
        return false;
    BIO* private_bio = BIO_new(BIO_s_mem());
    BIO* public_bio = BIO_new(BIO_s_mem());
    const bool ok = private_bio && public_bio &&
                    PEM_write_bio_PrivateKey_traditional(private_bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1 &&
                    PEM_write_bio_PUBKEY(public_bio, key) == 1 && bio_to_string(private_bio, private_pem) &&
                    bio_to_string(public_bio, public_pem);
    BIO_free(private_bio);
    BIO_free(public_bio);
    EVP_PKEY_free(key);
    if (!ok) {
        private_pem.free();
        public_pem.free();
    }
    return ok;
}

bool rsa_private_key_is_valid(const String& pem)
{
    if (pem.length <= 0)
        return false;
    BIO* bio = BIO_new_mem_buf(pem.data, pem.length);
    EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    const bool ok = key != nullptr;
    EVP_PKEY_free(key);
    return ok;
}

String dkim_dns_record_name(const String& selector, const String& domain)
{
    std::string s = trimmed(selector);
    if (s.empty())
        s = "default";
    const std::string d = trimmed(domain);
    char buffer[600];
    const int n = std::snprintf(buffer, sizeof buffer, "%s._domainkey.%s", s.c_str(), d.c_str());
    String out;
    out.set(buffer, n < 0 ? 0 : n >= static_cast<int>(sizeof buffer) ? static_cast<int>(sizeof buffer) - 1 : n);
    return out;
}

String dkim_dns_record_value(const String& public_pem)
{
    std::string pem(public_pem.data ? public_pem.data : "", static_cast<size_t>(public_pem.length));
    auto trim_right = [](std::string& s) {
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
            s.pop_back();
    };
    trim_right(pem);
    // The base64 between the BEGIN and END lines, on one line.
    const size_t first_end = pem.find('\n');
    pem = first_end == std::string::npos ? std::string() : pem.substr(first_end + 1);
    const size_t last_start = pem.rfind('\n');
    pem = last_start == std::string::npos ? std::string() : pem.substr(0, last_start);
    trim_right(pem);
    std::string base64;
    for (const char c : pem)
        if (c != '\r' && c != '\n')
            base64 += c;
    const std::string value = "k=rsa; p=" + base64 + ";";
    String out;
    out.set(value.data(), static_cast<int>(value.size()));
    return out;
}

bool signing_test_run(bool domainkeys, const String& domain, const String& selector, const String& private_key,
                      String& error_text, int& field)
{
    field = SIGNING_TEST_FIELD_NONE;
    error_text.free();
    if (blank(domain)) {
        error_text.set("No domain is specified.", 23);
        field = SIGNING_TEST_FIELD_DOMAIN;
        return false;
    }
    if (blank(private_key)) {
        error_text.set("No private key is specified.", 28);
        field = SIGNING_TEST_FIELD_KEY;
        return false;
    }
    const std::string message =
        "From: dkim-test@" + trimmed(domain) +
        (domainkeys ? "\r\nSubject: DomainKeys Test\r\n\r\nThis is a test of DomainKeys\r\n"
                    : "\r\nSubject: DKIM Test\r\n\r\nThis is a test of DomainKeys");
    String text;
    text.set(message.data(), static_cast<int>(message.size()));
    int code;
    const char* code_text;
    char buffer[256];
    if (domainkeys) {
        DomainKeys_Signer signer;
        signer.domain = domain;
        signer.selector = selector;
        signer.private_key = private_key;
        code = signer.sign(text);
        if (code != 0) {
            std::snprintf(buffer, sizeof buffer, "Signing failed!\r\n\r\nCode %d\r\n%s", code,
                          domainkeys_error_text(code));
            error_text.set(buffer, static_cast<int>(std::strlen(buffer)));
            return false;
        }
        dns_caches_clear();
        code = signer.verify(text);
        code_text = domainkeys_error_text(code);
        if (!domainkeys_result_is_failure(code))
            return true;
    } else {
        DKIM_Signer signer;
        signer.domain = domain;
        signer.selector = selector;
        signer.private_key = private_key;
        code = signer.sign(text);
        if (code != 0) {
            std::snprintf(buffer, sizeof buffer, "Signing failed!\r\n\r\nCode %d\r\n%s", code, dkim_error_text(code));
            error_text.set(buffer, static_cast<int>(std::strlen(buffer)));
            return false;
        }
        dns_caches_clear();
        code = signer.verify(text);
        code_text = dkim_error_text(code);
        if (!dkim_result_is_failure(code))
            return true;
    }
    std::snprintf(buffer, sizeof buffer, "Verification failed!\r\n\r\nCode %d\r\n%s", code, code_text);
    error_text.set(buffer, static_cast<int>(std::strlen(buffer)));
    return false;
}

} // namespace kx
