// The engine's small operations: the names of its codes, the removal
// column's test and the wrap of a body by its character set.

#include "massmail_test_support.h"

#include "massmail/massmail_codes.h"
#include "message/kx_transfer_coding.h"

#include <gtest/gtest.h>

#include <string>

using namespace massmail_test;
using namespace ostrel;

TEST(MassMailCodes, NamesOfCodes)
{
    EXPECT_STREQ(transfer_encoding_name(1), "7bit");
    EXPECT_STREQ(transfer_encoding_name(2), "8bit");
    EXPECT_STREQ(transfer_encoding_name(3), "Base64");
    EXPECT_STREQ(transfer_encoding_name(0), "Quoted-Printable");
    EXPECT_STREQ(transfer_encoding_name(4), "Quoted-Printable");
    EXPECT_STREQ(removal_method_text(1), "Insert exclamation point");
    EXPECT_STREQ(removal_method_text(7), "Execute custom SET statement");
    EXPECT_EQ(removal_method_text(0), nullptr);
    EXPECT_EQ(removal_method_text(8), nullptr);
}

TEST(MassMailCodes, RemovalValues)
{
    const kx::Var one(1), two(2), zero(0);
    EXPECT_TRUE(removal_value_says_removed(one, 6));
    EXPECT_FALSE(removal_value_says_removed(two, 6));
    EXPECT_TRUE(removal_value_says_removed(one, 4));
    EXPECT_FALSE(removal_value_says_removed(zero, 4));
    EXPECT_TRUE(removal_value_says_removed(zero, 5));
    EXPECT_FALSE(removal_value_says_removed(one, 5));
    for (int method : {1, 2, 3, 7, 0, 8})
        EXPECT_FALSE(removal_value_says_removed(one, method)) << method;
}

TEST(MassMailCodes, BodyWrapByCharacterSet)
{
    // Width 1 and a width of the whole length change nothing.
    for (int width : {1, 0, -3, 11}) {
        kx::String t = mm_string("hello world");
        body_text_wrap(t, width, "us-ascii");
        EXPECT_EQ(mm_text(t), "hello world") << width;
    }
    {
        kx::String t = mm_string("aaaa bbbb cccc");
        body_text_wrap(t, 5, "iso-8859-1");
        EXPECT_EQ(mm_text(t), "aaaa \r\nbbbb \r\ncccc");
    }
    // Two-byte characters: at most 10 characters (20 bytes) a line, none split.
    std::string word;
    for (int i = 0; i < 6; ++i)
        word += "\xC3\xA9";
    const std::string source = word + " " + word + " " + word;
    kx::String t = mm_string(source);
    body_text_wrap(t, 10, "UTF-8");
    const std::string out = mm_text(t);
    EXPECT_NE(out, source);
    size_t start = 0;
    int lines = 0;
    for (;;) {
        const size_t nl = out.find("\r\n", start);
        const std::string line = out.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        ++lines;
        size_t chars = 0;
        for (unsigned char c : line)
            chars += (c & 0xC0) != 0x80;
        EXPECT_LE(chars, 10u) << line;
        if (!line.empty()) {
            EXPECT_NE(static_cast<unsigned char>(line[0]) & 0xC0, 0x80) << "split character";
            EXPECT_NE(static_cast<unsigned char>(line.back()), 0xC3) << "split character";
        }
        if (nl == std::string::npos)
            break;
        start = nl + 2;
    }
    EXPECT_EQ(lines, 3);
    // UTF-7 is wrapped as characters and stays UTF-7.
    kx::String u7 = mm_string("aaaa bbbb +AOkA6QDp- cccc");
    body_text_wrap(u7, 5, "utf-7");
    kx::String wide;
    ASSERT_TRUE(kx::utf7_to_wide(u7, wide));
    EXPECT_EQ(wide, mm_wide(u"aaaa \r\nbbbb \r\n\u00e9\u00e9\u00e9 \r\ncccc"));
}

// The derived conditions over the settings, as the main loop and the
// per-recipient step read them.
TEST(MassMailCodes, ConditionsOverTheSettings)
{
    struct Case {
        const char* name;
        double repeat_minutes;
        const char* preview_path;
        bool test;
        const char* stats_path;
        bool repeats, stats;
    } cases[] = {
        {"nothing set", -1.0, "", false, "", false, false},
        {"repeats", 5.0, "", false, "", true, false},
        {"test mode stops repeating", 5.0, "", true, "", false, false},
        {"a preview file stops both", 5.0, "/tmp/p.eml", false, "/tmp/h.txt", false, false},
        {"host statistics", 0.0, "", false, "/tmp/h.txt", false, true},
    };
    for (const Case& c : cases) {
        CountingOperation op;
        op.repeat_interval = c.repeat_minutes;
        op.preview_file_path = String::from_cstr(c.preview_path);
        op.test_mode = c.test;
        op.host_stats_path = String::from_cstr(c.stats_path);
        EXPECT_EQ(op.repeats(), c.repeats) << c.name;
        EXPECT_EQ(op.host_stats_on(), c.stats) << c.name;
    }
    CountingOperation op;
    EXPECT_FALSE(op.udt_on());
    op.udt_count = 1;
    EXPECT_TRUE(op.udt_on());
    EXPECT_TRUE(op.provider_limit_unset(0));
    op.provider_limits[1][1] = 1000;
    EXPECT_FALSE(op.provider_limit_unset(1));
    op.provider_limits[2][0] = 3;
    EXPECT_FALSE(op.provider_limit_unset(2));
    for (int m = 0; m <= 8; ++m) {
        op.removal_method = m;
        EXPECT_EQ(op.removal_method_name(), removal_method_text(m)) << m;
    }
    // The suppression sets start empty with their digest lengths.
    EXPECT_EQ(op.suppression_md5.digest_length, 16);
    EXPECT_EQ(op.suppression_sha1.digest_length, 20);
    EXPECT_EQ(op.suppression_sha256.digest_length, 32);
    AddressDigestSet set;
    set.digest_length = 20;
    set.digests.init(7);
    (void)set.digests.set(String::from_cstr("x"), true);
    address_digest_set_init(set);
    EXPECT_EQ(set.digest_length, -1);
    EXPECT_EQ(set.digests.count, 0);
    EXPECT_EQ(set.digests.buckets.count, 0);
}

// A server's fields as the setup dialogs set them: host and user trimmed,
// the password kept whole (its blanks are part of it), each answering the
// stored length.
TEST(MassMailCodes, ServerFieldsSetOneByOne)
{
    kx::SMTP_Server server;
    EXPECT_EQ(server.host_set(String::from_cstr("  mail.example.test\t\r\n")), 17);
    EXPECT_EQ(mm_text(server.host), "mail.example.test");
    EXPECT_EQ(server.user_set(String::from_cstr(" ann ")), 3);
    EXPECT_EQ(mm_text(server.user), "ann");
    EXPECT_EQ(server.password_set(String::from_cstr(" p w ")), 5);
    EXPECT_EQ(mm_text(server.password), " p w ");
    EXPECT_EQ(server.host_set(String::from_cstr("   ")), 0);
}

// The digest sets' filter never hides a digest of the set: every stored
// digest is found, one added later too, and others are not.
TEST(MassMailCodes, DigestSetFilterFindsEveryDigest)
{
    AddressDigestSet set;
    address_digest_set_init(set);
    set.digest_length = 16;
    set.digests.init(2000);
    auto digest_of = [](int i) {
        std::string d(16, '\0');
        for (int k = 0; k < 16; ++k)
            d[static_cast<size_t>(k)] = static_cast<char>((i * 2654435761u >> (k % 4 * 8)) + k * 31);
        return mm_string(d);
    };
    for (int i = 0; i < 1500; ++i)
        (void)set.digests.set(digest_of(i), true);
    int found = 0, strangers = 0;
    for (int i = 0; i < 3000; ++i) {
        const bool has = address_digest_set_has(set, digest_of(i));
        if (i < 1500)
            found += has;
        else
            strangers += has;
    }
    EXPECT_EQ(found, 1500);
    EXPECT_EQ(strangers, 0);
    (void)set.digests.set(digest_of(5000), true);
    EXPECT_TRUE(address_digest_set_has(set, digest_of(5000))) << "a grown set rebuilds its filter";
    EXPECT_FALSE(address_digest_set_has(set, mm_string("short")));
    address_digest_set_init(set);
    EXPECT_FALSE(address_digest_set_has(set, digest_of(1)));

    // Emptied and loaded again to the same count: the index is new.
    set.digest_length = 16;
    set.digests.init(64);
    for (int i = 0; i < 10; ++i)
        (void)set.digests.set(digest_of(i), true);
    EXPECT_TRUE(address_digest_set_has(set, digest_of(3)));
    address_digest_set_clear(set);
    EXPECT_EQ(set.digest_length, 16);
    set.digests.init(64);
    for (int i = 100; i < 110; ++i)
        (void)set.digests.set(digest_of(i), true);
    EXPECT_FALSE(address_digest_set_has(set, digest_of(3))) << "a stale index";
    EXPECT_TRUE(address_digest_set_has(set, digest_of(103)));
}

// Digests from a file need not be uniform: keys that share their first
// bytes, an all-zero key, a key of another length (then the set is asked
// as it stands) all give the table's own answer.
TEST(MassMailCodes, DigestSetOfAnyKeys)
{
    AddressDigestSet set;
    address_digest_set_init(set);
    set.digest_length = 32;
    set.digests.init(4000);
    auto key = [](int i, size_t length = 32) {
        std::string d(length, 'k');
        d[length - 1] = static_cast<char>(i & 0xFF);
        d[length - 2] = static_cast<char>(i >> 8);
        return d;
    };
    for (int i = 0; i < 3000; i += 2)
        (void)set.digests.set(mm_string(key(i)), true);
    const std::string zero(32, '\0');
    EXPECT_FALSE(address_digest_set_has(set, mm_string(zero)));
    (void)set.digests.set(mm_string(zero), true);
    int wrong = 0;
    for (int i = 0; i < 3000; ++i) {
        const std::string k = key(i);
        wrong += address_digest_set_has(set, reinterpret_cast<const uint8_t*>(k.data()), 32) != (i % 2 == 0);
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(address_digest_set_has(set, mm_string(zero)));
    EXPECT_FALSE(address_digest_set_has(set, mm_string(key(2, 20)))) << "another length is no member";
    (void)set.digests.set(mm_string(key(7, 20)), true);
    EXPECT_TRUE(address_digest_set_has(set, mm_string(key(7, 20))));
    EXPECT_TRUE(address_digest_set_has(set, mm_string(key(4))));
    EXPECT_FALSE(address_digest_set_has(set, mm_string(key(5))));
}
