// DKIM signing and verifying of 10,000 messages (1 to 9 KB, CR LF lines)
// with one RSA-2048 key, rsa-sha256 and relaxed/relaxed: ours (DKIM_Signer)
// against libopendkim on the same messages and key. Verification checks
// the signatures ours made; both sides get the key record from memory (ours
// through dkim_txt_lookup_set, libopendkim through dkim_set_key_lookup), so
// no DNS is timed. The run ends with our time divided by libopendkim's
// (below 1: ours is faster).

#include "core/string/kx_string.h"
#include "dkim/kx_dkim.h"
#include "dkim/kx_dkim_keys.h"

#include "bench/paired_rounds.h"

// libopendkim's header names C99's _Bool.
#define _Bool bool
#include <opendkim/dkim.h>
#undef _Bool

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace kx;

namespace {

constexpr int k_messages = 10000;

struct Corpus {
    String private_pem;
    std::string record; // "k=rsa; p=..."
    std::vector<String> plain;
    std::vector<String> signed_messages;
};

const Corpus& corpus()
{
    static const Corpus c = [] {
        Corpus out;
        String public_pem;
        if (!rsa_key_pair_generate(2048, out.private_pem, public_pem))
            return out;
        const String record = dkim_dns_record_value(public_pem);
        out.record.assign(record.data, static_cast<size_t>(record.length));
        uint32_t seed = 12345;
        for (int i = 0; i < k_messages; i++) {
            std::string m = "From: Sender " + std::to_string(i) + " <sender@example.test>\r\n"
                            "To: Someone <someone@example.net>\r\n"
                            "Subject: Message number " + std::to_string(i) + "  with  blanks\r\n"
                            "Date: Mon, 14 Dec 2026 09:00:00 +0000\r\n"
                            "Message-ID: <" + std::to_string(i) + "@example.test>\r\n"
                            "MIME-Version: 1.0\r\n"
                            "Content-Type: text/plain; charset=us-ascii\r\n\r\n";
            seed = seed * 1103515245 + 12345;
            const int lines = 12 + static_cast<int>((seed >> 16) % 120);
            for (int l = 0; l < lines; l++)
                m += "Line " + std::to_string(l) + " of the body, with  two blanks and a tab\there.   \r\n";
            m += "\r\n";
            String s;
            s.set(m.data(), static_cast<int>(m.size()));
            out.plain.push_back(s);
        }
        DKIM_Signer signer;
        signer.domain.set("example.test", 12);
        signer.selector.set("sel", 3);
        signer.private_key = out.private_pem;
        for (const String& m : out.plain) {
            String copy = m;
            if (signer.sign(copy) != 0)
                return Corpus();
            out.signed_messages.push_back(copy);
        }
        return out;
    }();
    return c;
}

int record_lookup(const String&, String& out, void* data)
{
    const std::string* record = static_cast<const std::string*>(data);
    out.set(record->data(), static_cast<int>(record->size()));
    return 0;
}

DKIM_CBSTAT opendkim_key_lookup(DKIM*, DKIM_SIGINFO*, u_char* buf, size_t buflen)
{
    const std::string& record = corpus().record;
    if (record.size() + 1 > buflen)
        return DKIM_CBSTAT_ERROR;
    std::memcpy(buf, record.c_str(), record.size() + 1);
    return DKIM_CBSTAT_CONTINUE;
}

template <class State>
void BM_Sign_Ours(State& state)
{
    const Corpus& c = corpus();
    if (c.plain.empty()) {
        state.SkipWithError("no key or corpus");
        return;
    }
    DKIM_Signer signer;
    signer.domain.set("example.test", 12);
    signer.selector.set("sel", 3);
    signer.private_key = c.private_pem;
    for (auto _ : state) {
        int64_t bytes = 0;
        for (const String& m : c.plain) {
            String message = m;
            if (signer.sign(message) != 0)
                state.SkipWithError("signing failed");
            bytes += message.length;
        }
        benchmark::DoNotOptimize(bytes);
    }
}

template <class State>
void BM_Sign_OpenDKIM(State& state)
{
    const Corpus& c = corpus();
    if (c.plain.empty()) {
        state.SkipWithError("no key or corpus");
        return;
    }
    DKIM_LIB* lib = dkim_init(nullptr, nullptr);
    const std::string key(c.private_pem.data, static_cast<size_t>(c.private_pem.length));
    for (auto _ : state) {
        int64_t bytes = 0;
        for (const String& m : c.plain) {
            DKIM_STAT status;
            DKIM* dkim = dkim_sign(lib, reinterpret_cast<const unsigned char*>("bench"), nullptr,
                                   reinterpret_cast<dkim_sigkey_t>(const_cast<char*>(key.c_str())),
                                   reinterpret_cast<const unsigned char*>("sel"),
                                   reinterpret_cast<const unsigned char*>("example.test"), DKIM_CANON_RELAXED,
                                   DKIM_CANON_RELAXED, DKIM_SIGN_RSASHA256, -1, &status);
            if (!dkim) {
                state.SkipWithError("dkim_sign failed");
                break;
            }
            dkim_chunk(dkim, reinterpret_cast<u_char*>(m.data), static_cast<size_t>(m.length));
            dkim_chunk(dkim, nullptr, 0);
            u_char* header = nullptr;
            size_t length = 0;
            if (dkim_eom(dkim, nullptr) != DKIM_STAT_OK ||
                dkim_getsighdr_d(dkim, std::strlen(DKIM_SIGNHEADER) + 2, &header, &length) != DKIM_STAT_OK)
                state.SkipWithError("libopendkim signing failed");
            bytes += static_cast<int64_t>(length) + m.length;
            dkim_free(dkim);
        }
        benchmark::DoNotOptimize(bytes);
    }
    dkim_close(lib);
}

template <class State>
void BM_Verify_Ours(State& state)
{
    const Corpus& c = corpus();
    if (c.signed_messages.empty()) {
        state.SkipWithError("no key or corpus");
        return;
    }
    dkim_txt_lookup_set(record_lookup, const_cast<std::string*>(&c.record));
    DKIM_Signer verifier;
    for (auto _ : state) {
        int verified = 0;
        for (const String& m : c.signed_messages)
            verified += verifier.verify(m) == 0;
        if (verified != k_messages)
            state.SkipWithError("a signature did not verify");
    }
    dkim_txt_lookup_set(nullptr, nullptr);
}

template <class State>
void BM_Verify_OpenDKIM(State& state)
{
    const Corpus& c = corpus();
    if (c.signed_messages.empty()) {
        state.SkipWithError("no key or corpus");
        return;
    }
    DKIM_LIB* lib = dkim_init(nullptr, nullptr);
    dkim_set_key_lookup(lib, opendkim_key_lookup);
    for (auto _ : state) {
        int verified = 0;
        for (const String& m : c.signed_messages) {
            DKIM_STAT status;
            DKIM* dkim = dkim_verify(lib, reinterpret_cast<const unsigned char*>("bench"), nullptr, &status);
            dkim_chunk(dkim, reinterpret_cast<u_char*>(m.data), static_cast<size_t>(m.length));
            dkim_chunk(dkim, nullptr, 0);
            verified += dkim_eom(dkim, nullptr) == DKIM_STAT_OK;
            dkim_free(dkim);
        }
        if (verified != k_messages)
            state.SkipWithError("libopendkim did not verify every signature");
    }
    dkim_close(lib);
}


} // namespace

int main(int argc, char** argv)
{
    pair_rounds_parse(argc, argv);
    register_pair("signing 10,000, ours / libopendkim", state_side(BM_Sign_Ours<RoundState>),
                  state_side(BM_Sign_OpenDKIM<RoundState>), 3);
    register_pair("verifying 10,000, ours / libopendkim", state_side(BM_Verify_Ours<RoundState>),
                  state_side(BM_Verify_OpenDKIM<RoundState>), 5);
    return run_pairs(argc, argv, "Ours / libopendkim time ratio (rsa-sha256, RSA-2048, relaxed/relaxed)");
}
