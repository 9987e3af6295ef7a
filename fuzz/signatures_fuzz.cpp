// Fuzz target of the signature checks on received mail. DKIM and
// DomainKeys verify any bytes against one key served without DNS and
// answer one of their own codes; the relaxed body canonicalisation gives
// the same bytes however the text is split into chunks, with no tab, no
// two blanks in a row and a blank before a line end only at the very end;
// S/MIME processing answers a status code and, when it hands text back,
// text that parses as a message.

#include "core/string/kx_string.h"
#include "dkim/kx_dkim.h"
#include "dkim/kx_dkim_engine.h"
#include "dkim/kx_dkim_keys.h"
#include "dkim/kx_domainkeys.h"
#include "message/kx_cracked_email.h"
#include "message/kx_smime.h"
#include "platform/security/pf_crypt.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace kx;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// The key record every selector of every domain answers with.
String g_record;

int key_lookup(const String&, String& out, void*)
{
    out = g_record;
    return 0;
}

void setup_once()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    String private_pem, public_pem;
    check(rsa_key_pair_generate(1024, private_pem, public_pem));
    g_record = dkim_dns_record_value(public_pem);
    dkim_txt_lookup_set(key_lookup, nullptr);
    // No store of the user's is read: "MY" is an empty folder of our own.
    char folder[] = "/tmp/korvex-signatures-fuzz-XXXXXX";
    check(mkdtemp(folder) != nullptr);
    check(pf_cert_store_location_set("MY", (std::string(folder) + "/MY").c_str()));
}

// The relaxed canonical body of text fed in two chunks split at split.
std::string relaxed_body(const std::string& text, size_t split)
{
    struct Capture : DKIM_Context {
        DKIM_BodyCanon canon;
        std::string out;
        int body_line(const char* t, size_t n, bool final) override
        {
            canon.line(t, n, final, [this](const char* d, size_t k) { out.append(d, k); });
            return 0;
        }
    } c;
    c.canon.algorithm = DKIM_CANON_RELAXED;
    c.chunk_process(text.data(), split, false);
    c.chunk_process(text.data() + split, text.size() - split, false);
    c.finish();
    c.canon.end([&c](const char* d, size_t k) { c.out.append(d, k); });
    return c.out;
}

bool known_dkim_code(int code) { return std::strcmp(dkim_error_text(code), "Unknown") != 0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    setup_once();
    String text;
    text.set(data, static_cast<int>(size));

    DKIM_Signer dkim;
    check(known_dkim_code(dkim.verify(text)));
    for (const DKIM_SignatureReport& report : dkim.reports)
        check(known_dkim_code(report.status));
    check(dkim.reports.size() <= static_cast<size_t>(DKIM_SIGNATURES_MAX));

    DomainKeys_Signer domainkeys;
    const int dk = domainkeys.verify(text);
    check(dk >= 0 && dk <= 11);

    // Every byte as body, split where the first byte says.
    const std::string body = "From: a@example.test\r\n\r\n" + std::string(reinterpret_cast<const char*>(data), size);
    const std::string whole = relaxed_body(body, body.size());
    const size_t split = size > 0 ? data[0] % (body.size() + 1) : 0;
    check(relaxed_body(body, split) == whole);
    check(whole.find('\t') == std::string::npos && whole.find("  ") == std::string::npos);
    const size_t blank_end = whole.find(" \r\n");
    check(blank_end == std::string::npos || blank_end + 3 == whole.size());
    check(whole.empty() || (whole.size() >= 2 && whole.compare(whole.size() - 2, 2, "\r\n") == 0));
    check(whole.size() < 4 || whole.compare(whole.size() - 4, 4, "\r\n\r\n") != 0);

    String shown;
    const uint32_t smime = smime_process_text(text, shown, nullptr, nullptr);
    check(smime <= SMIME_NO_ATTACHED_SIGNATURE);
    if (shown.length > 0) {
        CrackedEmail message;
        message.crack(shown);
    }
    return 0;
}
