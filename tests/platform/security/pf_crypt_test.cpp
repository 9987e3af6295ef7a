#include "platform/security/pf_crypt.h"

#include "platform/runtime/pf_error.h"

#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

using namespace kx;

namespace {

// A key and its self-signed certificate, made with the openssl tool.
struct KeyPair {
    std::string dir, cert, key;
    bool ok = false;
};

const KeyPair& pair()
{
    static KeyPair p = [] {
        KeyPair k;
        k.dir = test_world::temp_folder("pf-crypt-");
        const std::string cmd = "cd '" + k.dir +
                                "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout k.key -out c.pem -days 30"
                                " -subj '/CN=Store Test/emailAddress=store@example.com' >/dev/null 2>&1";
        k.ok = std::system(cmd.c_str()) == 0;
        k.cert = test_world::read_all(k.dir + "/c.pem");
        k.key = test_world::read_all(k.dir + "/k.key");
        return k;
    }();
    return p;
}

struct Restore {
    ~Restore() { (void)pf_cert_store_location_set("MY", nullptr); }
};

} // namespace

// The "MY" folder holds private keys: it must be the user's own and closed
// to others, and a key is taken only from a file no one else can read.
TEST(PfCrypt, MyStoreFolderAndKeyFiles)
{
    ASSERT_TRUE(pair().ok);
    Restore restore;
    const std::string base = pair().dir;

    const std::string good = base + "/my-good";
    ASSERT_EQ(mkdir(good.c_str(), 0700), 0);
    test_world::write_file(good + "/private.pem", pair().cert + pair().key, 0600);
    test_world::write_file(good + "/shared.pem", pair().cert + pair().key, 0644);
    test_world::write_file(good + "/notes.txt", pair().cert + pair().key, 0600);
    ASSERT_TRUE(pf_cert_store_location_set("MY", good.c_str()));
    pf_cert_store* store = pf_cert_store_open_system("my");
    ASSERT_NE(store, nullptr);
    ASSERT_EQ(pf_cert_store_count(store), 2u); // .txt is not read
    int keys = 0;
    for (size_t i = 0; i < pf_cert_store_count(store); ++i) {
        pf_cert* cert = pf_cert_store_at(store, i);
        keys += pf_cert_has_private_key(cert) ? 1 : 0;
        EXPECT_TRUE(pf_cert_has_email(cert, "STORE@example.com"));
        EXPECT_FALSE(pf_cert_has_email(cert, "tore@example.com"));
        EXPECT_TRUE(pf_cert_subject_contains(cert, "store test"));
    }
    EXPECT_EQ(keys, 1);
    pf_cert_store_close(store);

    // A folder open to others, and a link to a good folder, are refused.
    const std::string open_folder = base + "/my-open";
    ASSERT_EQ(mkdir(open_folder.c_str(), 0700), 0);
    ASSERT_EQ(chmod(open_folder.c_str(), 0755), 0);
    const std::string link = base + "/my-link";
    ASSERT_EQ(symlink(good.c_str(), link.c_str()), 0);
    for (const std::string& refused : {open_folder, link}) {
        SCOPED_TRACE(refused);
        ASSERT_TRUE(pf_cert_store_location_set("MY", refused.c_str()));
        EXPECT_EQ(pf_cert_store_open_system("MY"), nullptr);
        EXPECT_EQ(pf_last_error(), uint32_t{PF_ERROR_ACCESS_DENIED});
    }

    // A missing folder is made, private and empty.
    const std::string fresh = base + "/new/MY";
    ASSERT_TRUE(pf_cert_store_location_set("MY", fresh.c_str()));
    store = pf_cert_store_open_system("MY");
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(pf_cert_store_count(store), 0u);
    pf_cert_store_close(store);
    struct stat st;
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    EXPECT_EQ(pf_cert_store_open_system("CA"), nullptr);
    EXPECT_EQ(pf_last_error(), uint32_t{PF_ERROR_INVALID_PARAMETER});
}

TEST(PfCrypt, DataThatIsNotWhatItClaims)
{
    static const char junk[] = "not DER at all";
    EXPECT_EQ(pf_cert_store_open_pkcs7(junk, sizeof junk), nullptr);
    EXPECT_EQ(pf_last_error(), uint32_t{PF_CRYPT_E_ASN1_BADTAG});
    EXPECT_EQ(pf_cert_store_import_pfx(junk, sizeof junk, "x"), nullptr);
    EXPECT_EQ(pf_signed_open(junk, sizeof junk), nullptr);
    EXPECT_EQ(pf_cert_from_bytes(junk, sizeof junk), nullptr);
    pf_cert_store* empty = pf_cert_store_open_memory();
    std::string out;
    EXPECT_FALSE(pf_crypt_decrypt(empty, junk, sizeof junk, out));
    EXPECT_EQ(pf_last_error(), uint32_t{PF_CRYPT_E_UNEXPECTED_MSG_TYPE});
    pf_cert_store_close(empty);
}

// Each signer's digest, as openssl signed with it, paired with its
// certificate by index once verified; nothing before that or outside.
TEST(PfCrypt, SignerDigestSizes)
{
    ASSERT_TRUE(pair().ok);
    const std::string dir = pair().dir;
    test_world::write_file(dir + "/content.txt", "Signed content.\r\n");
    // A second signer of its own, for a message with two.
    ASSERT_EQ(std::system(("cd '" + dir + "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout k2.key -out c2.pem"
                           " -days 30 -subj '/CN=Second/emailAddress=second@example.com' >/dev/null 2>&1")
                              .c_str()),
              0);
    struct Row {
        const char* options;
        size_t signers;
        size_t digest_size;
        const char* note;
    } rows[] = {
        {"-md md5", 1, 16, "MD5"},
        {"-md sha1", 1, 20, "SHA-1"},
        {"-md sha256", 1, 32, "SHA-256"},
        {"-md sha512", 1, 64, "SHA-512"},
        {"-md sha384 -signer c2.pem -inkey k2.key", 2, 48, "two signers, SHA-384"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        const std::string cmd = "cd '" + dir + "' && openssl cms -sign -binary -nodetach -outform DER -in content.txt"
                                " -signer c.pem -inkey k.key -out signed.der " + row.options + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        const std::string der = test_world::read_all(dir + "/signed.der");
        pf_signed_message* message = pf_signed_open(der.data(), der.size());
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(pf_signed_signer_digest_size(message, 0), 0u) << "not known before verifying";
        std::string content;
        ASSERT_TRUE(pf_signed_verify(message, nullptr, 0, &content));
        EXPECT_EQ(content, "Signed content.\r\n");
        EXPECT_EQ(pf_signed_signer_count(message), row.signers);
        // Signer informations are a DER set: their order is the encoding's.
        int first = 0, second = 0;
        for (size_t i = 0; i < row.signers; ++i) {
            EXPECT_EQ(pf_signed_signer_digest_size(message, i), row.digest_size);
            first += pf_cert_has_email(pf_signed_signer(message, i), "store@example.com") ? 1 : 0;
            second += pf_cert_has_email(pf_signed_signer(message, i), "second@example.com") ? 1 : 0;
        }
        EXPECT_EQ(first, 1);
        EXPECT_EQ(second, row.signers == 2 ? 1 : 0);
        EXPECT_EQ(pf_signed_signer_digest_size(message, row.signers), 0u);
        EXPECT_EQ(pf_signed_signer(message, row.signers), nullptr);
        pf_signed_close(message);
    }
    EXPECT_EQ(pf_signed_signer_digest_size(nullptr, 0), 0u);
}

// Where a store is read from: the place set, else the default under the
// user's data folder; another name, or no room, is refused.
TEST(PfCrypt, StoreLocationIsReadBack)
{
    Restore restore;
    char out[4096];
    ASSERT_TRUE(pf_cert_store_location_set("MY", "/tmp/own-my"));
    ASSERT_TRUE(pf_cert_store_location_get("my", out, sizeof out));
    EXPECT_STREQ(out, "/tmp/own-my");
    ASSERT_TRUE(pf_cert_store_location_set("MY", nullptr));
    ASSERT_TRUE(pf_cert_store_location_get("MY", out, sizeof out));
    const std::string fallback = out;
    EXPECT_NE(fallback.find("/korvex/certificates/MY"), std::string::npos) << fallback;
    char small[4];
    ASSERT_TRUE(pf_cert_store_location_get("MY", small, sizeof small));
    EXPECT_EQ(std::string(small), fallback.substr(0, 3)) << "cut to the room given";
    EXPECT_FALSE(pf_cert_store_location_get("Elsewhere", out, sizeof out));
    EXPECT_EQ(pf_last_error(), 87u);
    EXPECT_FALSE(pf_cert_store_location_get("MY", out, 0));
}
