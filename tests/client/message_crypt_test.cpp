#include "client/mailbox.h"

#include "client/legacy_keys.h"
#include "client/user_key.h"
#include "core/runtime/kx_product.h"
#include "files/crypto/kx_blowfish.h"
#include "files/paths/kx_narrow_path.h"
#include "platform/fs/pf_fd.h"

#include "tests/client/support/client_world.h"
#include "tests/core/support/string_test_support.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

using namespace kx;
using namespace ostrel;
using namespace client_test;
using string_test::make;
using string_test::text;

namespace {

const std::string k_message = "Subject: hi\r\n\r\nbody\r\n";

std::string header(uint32_t method, uint32_t size = 12) { return u32le(0xF302AD6E) + u32le(size) + u32le(method); }

std::vector<std::string> names_in(const std::string& folder)
{
    std::vector<std::string> out;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                out.emplace_back(e->d_name);
        closedir(d);
    }
    return out;
}

class MessageCryptTest : public ::testing::Test {
protected:
    ClientWorld world;
    std::string folder;
    Mailbox box;

    void SetUp() override
    {
        folder = world.root + "/mail";
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        box.ek = 0x12345678;
    }
    std::string put(const char* name, const std::string& bytes)
    {
        const std::string path = folder + "/" + name;
        bytes_put(path, bytes);
        return path;
    }
    int read(const std::string& path, std::string& out, const Mailbox& m)
    {
        String t = make("stale");
        const int code = m.message_file_read(path.c_str(), t);
        out = text(t);
        return code;
    }
};

// The first method, which files written before the user's own key hold:
// Blowfish under the legacy table with its first word XORed with the key
// number. The expected bytes are python3-cryptography's Blowfish ECB given
// the 56-byte key with each four-byte group reversed and the padded text
// (the text, zeros, its length as four bytes), as the stored-string form
// lays it out; `openssl enc` would keep only 16 key bytes.
TEST_F(MessageCryptTest, FirstMethodMatchesPythonBlowfish)
{
    struct Row {
        uint32_t ek;
        const char* plain;
        const char* cipher;
    };
    const Row rows[] = {
        {0x12345678, "Subject: hi\r\n\r\nbody\r\n", "d9bdbacfc8ab76286f58dbfe02f35cab41a367f0d883c1d738c478dda6cd7aac"},
        {0x9ABCDEF1, "Subject: hi\r\n\r\nbody\r\n", "540524f0e1f28263063052f1a3240f009b036a8614802a3d0aba32ff5efbec21"},
        {0x12345678, "", "ee11e73d53d8fcf6"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cipher);
        Mailbox m;
        m.ek = row.ek;
        Blowfish context;
        m.mailbox_key_init(context);
        String plain = make(row.plain), encrypted;
        ASSERT_TRUE(context.encrypt_string(plain, encrypted));
        EXPECT_EQ(text(encrypted), unhex(row.cipher));
        // A file of that method reads as its text.
        const std::string path = put("legacy.eml", header(1) + unhex(row.cipher));
        std::string out;
        EXPECT_EQ(read(path, out, m), 0);
        EXPECT_EQ(out, row.plain);
    }
}

// The key table is a setting: a profile whose old files were written under
// another table reads them once that table is set, and no longer reads files
// of the default table.
TEST_F(MessageCryptTest, FirstMethodKeyTableIsASetting)
{
    const std::string file = header(1) + unhex("d9bdbacfc8ab76286f58dbfe02f35cab41a367f0d883c1d738c478dda6cd7aac");
    // The default table with its first word XORed with 0x12345678 under key
    // number 0 is the default table under key number 0x12345678.
    LegacyKey table = legacy_message_key_table();
    const uint8_t mix[4] = {0x78, 0x56, 0x34, 0x12};
    for (int i = 0; i < 4; ++i)
        table[i] ^= mix[i];
    Mailbox zero;
    zero.ek = 0;
    Mailbox numbered;
    numbered.ek = 0x12345678;
    const std::string path = put("legacy.eml", file);
    std::string out;
    legacy_keys_set(nullptr, &table);
    EXPECT_EQ(read(path, out, zero), 0);
    EXPECT_EQ(out, "Subject: hi\r\n\r\nbody\r\n");
    EXPECT_NE(read(path, out, numbered), 0);
    legacy_keys_set(nullptr, nullptr);
    EXPECT_EQ(read(path, out, numbered), 0);
    EXPECT_EQ(out, "Subject: hi\r\n\r\nbody\r\n");
}

// What a message file reads as: its code and its text.
TEST_F(MessageCryptTest, ReadingTable)
{
    String sealed = make(k_message);
    ASSERT_TRUE(box.message_text_encrypt(sealed));
    const std::string good = text(sealed);
    std::string flipped = good;
    flipped[good.size() / 2] ^= 0x20;
    const std::string blowfish = header(1) + unhex("d9bdbacfc8ab76286f58dbfe02f35cab41a367f0d883c1d738c478dda6cd7aac");
    struct Row {
        const char* note;
        std::string bytes;
        int code;
        std::string text;
    };
    const Row rows[] = {
        {"an empty file is an empty plain message", "", 0, ""},
        {"a plain message", k_message, 0, k_message},
        {"fewer than 12 bytes, beginning like a header", header(2).substr(0, 11), 0, header(2).substr(0, 11)},
        {"the header alone, first method: nothing to decrypt", header(1), 14, ""},
        {"the header alone, second method", header(2), 14, ""},
        {"second method", good, 0, k_message},
        {"second method, one bit changed", flipped, 14, ""},
        {"second method, cut short", good.substr(0, good.size() - 1), 14, ""},
        {"second method, another method word", header(5) + good.substr(12), 0, good.substr(12)},
        {"first method", blowfish, 0, k_message},
        {"first method, not whole blocks", blowfish.substr(0, blowfish.size() - 3), 14, ""},
        {"a header size below 12 is no header", header(1, 8) + "rest", 0, header(1, 8) + "rest"},
        {"a header size past the end is no header", header(1, 40) + "rest", 0, header(1, 40) + "rest"},
        {"a larger header is skipped whole", header(7, 16) + "XXXX" + k_message, 0, k_message},
        {"method 0 returns the rest", header(0) + k_message, 0, k_message},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        const std::string path = put("m.eml", row.bytes);
        std::string out;
        EXPECT_EQ(read(path, out, box), row.code);
        EXPECT_EQ(out, row.text);
    }
    std::string out;
    EXPECT_EQ(read(folder + "/missing.eml", out, box), FILE_ERROR_NOT_FOUND);
    EXPECT_EQ(out, "");
}

TEST_F(MessageCryptTest, EncryptingTwiceIsEncryptingOnce)
{
    String once = make(k_message);
    ASSERT_TRUE(box.message_text_encrypt(once));
    EXPECT_EQ(once.length, 12 + 28 + static_cast<int>(k_message.size()));
    EXPECT_EQ(text(once).substr(0, 12), header(2));
    String twice = once;
    ASSERT_TRUE(box.message_text_encrypt(twice));
    EXPECT_EQ(text(twice), text(once));
    // The same for a file.
    const std::string path = put("f.eml", k_message);
    ASSERT_TRUE(box.message_file_encrypt(path.c_str()));
    const std::string first = bytes_of(path);
    ASSERT_TRUE(box.message_file_encrypt(path.c_str()));
    EXPECT_EQ(bytes_of(path), first);
    std::string out;
    EXPECT_EQ(read(path, out, box), 0);
    EXPECT_EQ(out, k_message);
    // A first-method file stays as it is too.
    const std::string legacy = header(1) + unhex("ee11e73d53d8fcf6");
    const std::string old = put("old.eml", legacy);
    ASSERT_TRUE(box.message_file_encrypt(old.c_str()));
    EXPECT_EQ(bytes_of(old), legacy);
}

// Every encryption differs, and another mailbox's key opens nothing.
TEST_F(MessageCryptTest, TwoMailboxesTwoKeys)
{
    Mailbox other;
    other.ek = 0x9ABCDEF1;
    String a = make(k_message), a2 = make(k_message), b = make(k_message);
    ASSERT_TRUE(box.message_text_encrypt(a));
    ASSERT_TRUE(box.message_text_encrypt(a2));
    ASSERT_TRUE(other.message_text_encrypt(b));
    EXPECT_NE(text(a), text(b));
    EXPECT_NE(text(a), text(a2));
    std::string out;
    EXPECT_EQ(read(put("a.eml", text(a)), out, other), 14);
    EXPECT_EQ(read(put("b.eml", text(b)), out, other), 0);
    EXPECT_EQ(out, k_message);
}

TEST_F(MessageCryptTest, DecryptingAFileReplacesItWhole)
{
    const std::string path = put("d.eml", k_message);
    ASSERT_TRUE(box.message_file_encrypt(path.c_str()));
    EXPECT_NE(bytes_of(path), k_message);
    ASSERT_TRUE(box.message_file_decrypt(path.c_str()));
    EXPECT_EQ(bytes_of(path), k_message);
    // A plain file is left alone; so is one shorter than a header (false).
    ASSERT_TRUE(box.message_file_decrypt(path.c_str()));
    EXPECT_EQ(bytes_of(path), k_message);
    const std::string tiny = put("tiny.eml", "short");
    EXPECT_FALSE(box.message_file_decrypt(tiny.c_str()));
    EXPECT_EQ(bytes_of(tiny), "short");
    EXPECT_FALSE(box.message_file_decrypt((folder + "/missing.eml").c_str()));
    // A damaged or tampered file fails and stays as it was.
    String sealed = make(k_message);
    ASSERT_TRUE(box.message_text_encrypt(sealed));
    std::string bad = text(sealed);
    bad[20] ^= 1;
    const std::string tampered = put("t.eml", bad);
    EXPECT_FALSE(box.message_file_decrypt(tampered.c_str()));
    EXPECT_EQ(bytes_of(tampered), bad);
    // Nothing is left beside the files.
    std::vector<std::string> names = names_in(folder);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"d.eml", "t.eml", "tiny.eml"}));
}

// A replacement that stops at any write, sync or rename (the process
// killed, the disk gone) leaves the file as it was or as it is meant to be,
// never a mix, and no stray file beside it.
TEST_F(MessageCryptTest, ReplacementsStoppedAtAnyPoint)
{
    const std::string path = put("s.eml", k_message);
    // The user's key is made first, so that the steps counted are the
    // replacement's own.
    ASSERT_TRUE(box.message_file_encrypt(path.c_str()));
    ASSERT_TRUE(box.message_file_decrypt(path.c_str()));
    pf_write_fault_set(-1, 0, PF_FAULT_STOP);
    ASSERT_TRUE(box.message_file_encrypt(path.c_str()));
    const int64_t steps = pf_write_fault_count();
    pf_write_fault_clear();
    ASSERT_GT(steps, 2);
    ASSERT_TRUE(box.message_file_decrypt(path.c_str()));
    for (int64_t allowed = 0; allowed < steps; ++allowed) {
        SCOPED_TRACE(allowed);
        pf_write_fault_set(allowed, ENOSPC, PF_FAULT_STOP);
        const bool done = box.message_file_encrypt(path.c_str());
        pf_write_fault_clear();
        const std::string now = bytes_of(path);
        std::string out;
        EXPECT_EQ(read(path, out, box), 0);
        EXPECT_EQ(out, k_message);
        // Old or new whole (a failed sync of the folder after the rename
        // reports the failure with the new content in place).
        EXPECT_TRUE(now == k_message || now.compare(0, 12, header(2)) == 0);
        if (!done && now != k_message) {
            EXPECT_EQ(allowed, steps - 1);
        }
        EXPECT_EQ(names_in(folder).size(), 1u);
        if (now != k_message) {
            ASSERT_TRUE(box.message_file_decrypt(path.c_str()));
        }
    }
}

// The user's key: made on the first encryption, 32 bytes, mode 0600, in a
// folder only the user enters; in portable mode beside the data, on the
// drive.
TEST_F(MessageCryptTest, TheUsersKeyAndWhereItLives)
{
    const std::string key = world.config + "/Quorvanta/Email Client/client.key";
    EXPECT_EQ(text(client_user_key_path()), key);
    EXPECT_FALSE(exists(key));
    // Reading needs no key and makes none.
    std::string out;
    EXPECT_EQ(read(put("p.eml", k_message), out, box), 0);
    EXPECT_FALSE(exists(key));
    String sealed = make(k_message);
    ASSERT_TRUE(box.message_text_encrypt(sealed));
    ASSERT_TRUE(exists(key));
    EXPECT_EQ(bytes_of(key).size(), 32u);
    EXPECT_EQ(mode_of(key), 0600u);
    EXPECT_EQ(mode_of(world.config + "/Quorvanta/Email Client") & 077, 0u);
    // The process keeps the key; another process reads the same file.
    ClientWorld::forget();
    std::string opened;
    EXPECT_EQ(read(put("k.eml", text(sealed)), opened, box), 0);
    EXPECT_EQ(opened, k_message);
    // Without the key the file does not open; a file of another size is
    // not a key and is never replaced.
    ClientWorld::forget();
    bytes_put(key, "short");
    EXPECT_EQ(read(folder + "/k.eml", opened, box), 14);
    String again = make(k_message);
    EXPECT_FALSE(box.message_text_encrypt(again));
    EXPECT_EQ(bytes_of(key), "short");
    EXPECT_EQ(text(again), k_message);

    // Portable: "Main" beside the program holds the data and the key.
    ClientWorld::forget();
    const std::string program = world.root + "/stick/app";
    ASSERT_EQ(std::system(("mkdir -p '" + program + "'").c_str()), 0);
    client_program_folder_set(program.c_str());
    product_info.portable = 1;
    EXPECT_EQ(text(client_user_key_path()), program + "/Main/client.key");
    String portable = make(k_message);
    ASSERT_TRUE(box.message_text_encrypt(portable));
    EXPECT_TRUE(exists(program + "/Main/client.key"));
}

} // namespace
