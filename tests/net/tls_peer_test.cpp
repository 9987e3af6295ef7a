// The TLS session against `openssl s_server` peers (tests/peers) that serve
// a certificate of the test CA for localhost, one for another host name, a
// self-signed one and an expired one; the test CA is the trust store unless
// a test says otherwise. Every handshake checks the certificate, whatever
// the caller goes on to do, and a refused one is named in the transcript.

#include "net/kx_socket.h"
#include "net/kx_tls.h"
#include "platform/security/pf_crypt.h"

#include "tests/support/peers_env.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace kx;

namespace {

std::string text_of(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }

const test_peers::PeersEnv& peers_with_trust()
{
    const test_peers::PeersEnv& peers = test_peers::env();
    if (peers.ok())
        tls_trust_store_set(peers.value("PEERS_CA").c_str());
    return peers;
}

void connect_local(Socket& s, int port)
{
    ASSERT_TRUE(s.create());
    s.remote_port = port;
    ASSERT_TRUE(s.connect_to(IP_Address(127, 0, 0, 1))) << s.error_report().data;
}

// Starts TLS as a protocol session does: the handshake, and for "Certified"
// the certificate check.
bool tls_start(SSL_Session& tls, Socket& s, TlsMode mode, String& transcript)
{
    tls.timeout_ms = 10000;
    if (!tls.create(s.handle, &transcript, "localhost"))
        return false;
    return mode != TLS_MODE_CERTIFIED || tls.certificate_check(&transcript);
}

// What a refused certificate leaves at the end of the transcript.
std::string refusal(const char* subject, const char* issuer, int code, const char* verdict)
{
    return std::string(">SSL subject: ") + subject + "\r\n>SSL issuer: " + issuer +
           "\r\n>SSL certificate verification error " + std::to_string(code) + ": " + verdict + "\r\n";
}

bool ends_with(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

TEST(TlsPeer, EveryHandshakeChecksTheCertificateAndSaysWhyItRefusedOne)
{
    const test_peers::PeersEnv& peers = peers_with_trust();
    ASSERT_TRUE(peers.ok()) << peers.error;
    struct Row {
        const char* port_key;
        const char* name;
        int verdict; // 0: accepted
        const char* refusal;
        const char* note;
    };
    const std::string wrong_host = "/CN=" + peers.value("TLS_WRONG_HOST_NAME");
    const std::string wrong_host_refusal =
        refusal(wrong_host.c_str(), "/CN=Ostrel Test CA", 62, "hostname mismatch");
    // An issuer no trusted root vouches for: the refusal says where the
    // user's own roots go.
    const std::string self_signed = refusal("/CN=localhost", "/CN=localhost", 18, "self-signed certificate") +
                                    ">To trust the issuer, put its certificate (PEM or DER) in the folder " +
                                    text_of(user_roots_folder()) + " and try again.\r\n";
    const std::string expired = refusal("/CN=localhost", "/CN=Ostrel Test CA", 10, "certificate has expired");
    const Row rows[] = {
        {"TLS_GOOD_PORT", "localhost", 0, "", "the good chain for its name"},
        {"TLS_GOOD_PORT", "127.0.0.1", 0, "", "the good chain by the address it names"},
        {"TLS_WRONG_HOST_PORT", "localhost", 62, wrong_host_refusal.c_str(), "a certificate for another name"},
        {"TLS_WRONG_HOST_PORT", "wrong.example.test", 0, "", "the same certificate asked for by its own name"},
        {"TLS_SELF_SIGNED_PORT", "localhost", 18, self_signed.c_str(), "a self-signed certificate"},
        {"TLS_EXPIRED_PORT", "localhost", 10, expired.c_str(), "an expired certificate"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.note) + " (" + row.name + ")");
        Socket s;
        connect_local(s, peers.port(row.port_key));
        SSL_Session tls;
        tls.timeout_ms = 10000;
        String transcript;
        const bool ok = tls.create(s.handle, &transcript, row.name);
        const std::string t = text_of(transcript);
        EXPECT_EQ(ok, row.verdict == 0) << t;
        EXPECT_EQ(tls.verify_result(), row.verdict);
        if (ok) {
            EXPECT_EQ(t.rfind(">SSL negotiated, TLSv1.", 0), 0u) << t;
        } else {
            EXPECT_EQ(t.rfind(">SSL negotiation failed, code 1: SSL module internal error.\r\n", 0), 0u) << t;
            EXPECT_TRUE(ends_with(t, row.refusal)) << t;
            String data;
            EXPECT_LE(tls.read(data), 0); // nothing moves over a refused session
        }
    }
}

TEST(TlsPeer, WithoutANameTheCertificateMustNameTheAddressConnectedTo)
{
    const test_peers::PeersEnv& peers = peers_with_trust();
    ASSERT_TRUE(peers.ok()) << peers.error;
    struct Row {
        const char* port_key;
        const char* name;
        bool ok;
        const char* note;
    };
    const Row rows[] = {
        {"TLS_GOOD_PORT", nullptr, true, "no name: the certificate names 127.0.0.1"},
        {"TLS_GOOD_PORT", "", true, "an empty name is no name"},
        {"TLS_WRONG_HOST_PORT", nullptr, false, "a trusted certificate for some name, not for the address"},
        {"TLS_WRONG_HOST_PORT", "", false, "the same with an empty name"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        Socket s;
        connect_local(s, peers.port(row.port_key));
        SSL_Session tls;
        tls.timeout_ms = 10000;
        String transcript;
        EXPECT_EQ(tls.create(s.handle, &transcript, row.name), row.ok) << text_of(transcript);
        if (!row.ok) {
            EXPECT_TRUE(ends_with(text_of(transcript), ">SSL certificate verification error 64: IP address mismatch\r\n"))
                << text_of(transcript);
        }
    }
}

TEST(TlsPeer, CertifiedWritesTheChainAndMovesData)
{
    const test_peers::PeersEnv& peers = peers_with_trust();
    ASSERT_TRUE(peers.ok()) << peers.error;
    Socket s;
    connect_local(s, peers.port("TLS_GOOD_PORT"));
    SSL_Session tls;
    String transcript;
    ASSERT_TRUE(tls_start(tls, s, TLS_MODE_CERTIFIED, transcript)) << text_of(transcript);
    const std::string t = text_of(transcript);
    EXPECT_NE(t.find(">SSL subject: /CN=localhost\r\n"), std::string::npos) << t;
    EXPECT_NE(t.find(">SSL issuer: /CN=Ostrel Test CA\r\n"), std::string::npos) << t;
    EXPECT_NE(t.find(">SSL certificate verified\r\n"), std::string::npos) << t;
    // The negotiated line names the protocol, the cipher and its bits.
    const size_t line = t.find(">SSL negotiated, ");
    ASSERT_NE(line, std::string::npos);
    EXPECT_NE(t.find(", cipher=", line), std::string::npos);
    EXPECT_NE(t.find(", bits=", line), std::string::npos);

    // s_server -www answers a GET with a status page.
    EXPECT_EQ(tls.write_text("GET / HTTP/1.0\r\n\r\n"), 18);
    std::string page;
    String chunk;
    while (tls.read(chunk) > 0)
        page += text_of(chunk);
    EXPECT_EQ(page.rfind("HTTP/1.0 200 ok", 0), 0u) << page.substr(0, 80);
    EXPECT_TRUE(chunk.length == 0);
    tls.shutdown();
}

TEST(TlsPeer, TheSystemStoreDoesNotTrustTheTestCa)
{
    const test_peers::PeersEnv& peers = test_peers::env();
    ASSERT_TRUE(peers.ok()) << peers.error;
    ASSERT_TRUE(tls_trust_store_set(nullptr)); // the system's CA store
    Socket s;
    connect_local(s, peers.port("TLS_GOOD_PORT"));
    SSL_Session tls;
    String transcript;
    EXPECT_FALSE(tls_start(tls, s, TLS_MODE_REQUIRED, transcript));
    EXPECT_NE(text_of(transcript).find("verification error 20: unable to get local issuer certificate"),
              std::string::npos)
        << text_of(transcript);
}

namespace {

// The user's own trusted roots in a folder of the test's, put back to the
// default (and the test CA as the trust store) afterwards.
class UserRoots {
public:
    const std::string folder = test_world::temp_folder("roots");
    UserRoots() { pf_cert_user_roots_location_set(folder.c_str()); }
    ~UserRoots()
    {
        pf_cert_user_roots_location_set(nullptr);
        tls_trust_store_set(test_peers::env().value("PEERS_CA").c_str());
    }
};

bool verifies(int port)
{
    Socket s;
    if (!s.create())
        return false;
    s.remote_port = port;
    if (!s.connect_to(IP_Address(127, 0, 0, 1)))
        return false;
    SSL_Session tls;
    tls.timeout_ms = 10000;
    String transcript;
    return tls.create(s.handle, &transcript, "localhost");
}

} // namespace

TEST(TlsPeer, TheUsersOwnTrustedRootsStandBesideTheSystemStore)
{
    const test_peers::PeersEnv& peers = test_peers::env();
    ASSERT_TRUE(peers.ok()) << peers.error;
    namespace fs = std::filesystem;
    UserRoots roots;
    ASSERT_FALSE(roots.folder.empty());
    const int self_signed = peers.port("TLS_SELF_SIGNED_PORT");
    const int good = peers.port("TLS_GOOD_PORT");
    struct Row {
        const char* add;  // a file of the peers' folder put into the user's folder
        mode_t mode;      // the folder's mode
        bool self_signed; // the self-signed server is trusted
        bool good;        // the server of the test CA is trusted
        const char* note;
    };
    const Row rows[] = {
        {nullptr, 0700, false, false, "an empty folder: only the system's roots"},
        {"self-signed.pem", 0700, true, false, "the server's own certificate, trusted by the user"},
        {"ca.pem", 0700, true, true, "and a CA of the user's"},
        {nullptr, 0750, false, false, "a folder the group may enter is not read"},
        {nullptr, 0700, true, true, "closed again, it is"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        if (row.add)
            fs::copy_file(fs::path(peers.value("PEERS_DIR")) / row.add, fs::path(roots.folder) / row.add);
        ASSERT_EQ(::chmod(roots.folder.c_str(), row.mode), 0);
        // The store is read once per process; asked again here.
        ASSERT_TRUE(root_certificates_load());
        EXPECT_EQ(verifies(self_signed), row.self_signed);
        EXPECT_EQ(verifies(good), row.good);
    }
}

TEST(TlsPeer, TheUsersRootsFolderIsMadePrivateUnderTheDataFolder)
{
    const test_peers::PeersEnv& peers = test_peers::env();
    ASSERT_TRUE(peers.ok()) << peers.error;
    const char* data = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(data, nullptr);
    const std::string folder = std::string(data) + "/korvex/certificates/ROOT";
    std::filesystem::remove_all(folder);
    pf_cert_user_roots_location_set(nullptr);
    ASSERT_TRUE(root_certificates_load());
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    tls_trust_store_set(peers.value("PEERS_CA").c_str());
}
