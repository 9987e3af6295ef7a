#include "net/kx_domain_syntax.h"

#include "core/string/kx_string.h"

#include <gtest/gtest.h>

#include <string>

using namespace kx;

namespace {

struct DomainCase {
    const char* name;
    int flags;
    bool valid;
};

TEST(DomainSyntax, EightBitRule)
{
    static const DomainCase k_cases[] = {
        {"example.com", 0, true},
        {"localhost", 0, true},
        {"LocalHost", 0, true},
        {"localhost", DOMAIN_NO_LOCALHOST, false},
        {"intranet", 0, false},
        {"ab", DOMAIN_RELAXED, true}, // relaxed: one label of two letters
        {"intranet", DOMAIN_RELAXED, true},
        {"a", DOMAIN_RELAXED, false},
        {"a.b", 0, false},              // shorter than four
        {"a.bc", 0, true},
        {"a.b", DOMAIN_RELAXED, false}, // last label of one letter
        {"x.co", DOMAIN_RELAXED, true},
        // The last label: 2 to 32 ASCII letters, or "xn--" with 1 to 60 more.
        {"example.c0m", 0, false},
        {"example.c", 0, false},
        {"example.abcdefghijklmnopqrstuvwxyzabcdef", 0, true}, // 32 letters
        {"example.abcdefghijklmnopqrstuvwxyzabcdefg", 0, false},
        {"example.abcdefghijklmnopqrstuvwxyzabcde", 0, true},
        {"example.xn--p1ai", 0, true},
        {"example.xn--", 0, false},
        {"example.xn--90a3ac-9a", 0, true},
        {"example.XN--P1AI", 0, false}, // "xn--" in lower case only
        {"example.xn--p1_ai", 0, false},
        // Underscores anywhere but the last two labels.
        {"_dmarc.example.com", 0, true},
        {"sel._domainkey.example.com", 0, true},
        {"exa_mple.com", 0, false},
        {"_dmarc.com", 0, false},
        // Hyphens.
        {"-example.com", 0, false},
        {"example-.com", 0, false},
        {"ex--ample.com", 0, true},
        {"example.-com", 0, false},
        // Empty labels and dots.
        {"example..com", 0, false},
        {".example.com", 0, false},
        {"example.com.", 0, false},
        {"example.com.", DOMAIN_TRAILING_DOT, true},
        {"example.com..", DOMAIN_TRAILING_DOT, false},
        // Dotted IPv4 addresses (the rest of the text after the fourth number is not read).
        {"10.0.0.1", 0, true},
        {"10.0.0.1", DOMAIN_NO_IPV4, false},
        {"192.168.001.010", 0, true},
        {"256.1.1.1", 0, false},
        {"1.2.3", 0, false},
        {"1.2.3.4x", 0, true},
        {"1.2.3.4.5", 0, false},
        // 8-bit text of international names passes every label but the last.
        {"b\xC3\xBC" "cher.de", 0, true},
        {"\xE4\xBE\x8B\xE3\x81\x88.\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", 0, false},
        {"exa mple.com", 0, false},
        {"exa@mple.com", 0, false},
    };
    for (const DomainCase& c : k_cases) {
        SCOPED_TRACE(testing::Message() << c.name << " flags " << c.flags);
        EXPECT_EQ(domain_name_is_valid(c.name, c.flags), c.valid);
        String s;
        s.set(c.name, static_cast<int>(std::string(c.name).size()));
        EXPECT_EQ(domain_name_is_valid(s, c.flags), c.valid);
    }
    EXPECT_FALSE(domain_name_is_valid(static_cast<const char*>(nullptr)));
}

TEST(DomainSyntax, LengthLimitsCountBytes)
{
    // 255 bytes pass, 256 fail; labels are not limited to 63 here.
    std::string name(251, 'a');
    name += ".com";
    EXPECT_EQ(name.size(), 255u);
    EXPECT_TRUE(domain_name_is_valid(name.c_str()));
    EXPECT_FALSE(domain_name_is_valid(("a" + name).c_str()));
}

struct WideCase {
    const char16_t* name;
    bool valid;
};

TEST(DomainSyntax, WideRule)
{
    static const WideCase k_cases[] = {
        {u"example.com", true},
        {u"LOCALHOST", true},
        {u"host", false},
        {u"b\u00FCcher.de", true},
        {u"\u4F8B\u3048.jp", true},
        {u"\u4F8B\u3048.\u30C6\u30B9\u30C8", false},
        {u"example.xn--p1ai", false}, // no "xn--" form in UTF-16
        {u"_srv.example.com", true},
        {u"ex_ample.com", false},
        {u"10.0.0.1", true},
        {u"example.com.", false},
        {u"-a.com", false},
    };
    for (const WideCase& c : k_cases) {
        SCOPED_TRACE(testing::Message() << std::u16string(c.name).size() << " units, case "
                                        << (&c - k_cases));
        EXPECT_EQ(domain_name_is_valid_w(c.name), c.valid);
        String s;
        s.set_w(c.name, static_cast<int>(std::u16string(c.name).size()));
        EXPECT_EQ(domain_name_is_valid_w(s), c.valid);
    }
}

TEST(DomainSyntax, DomainCharacters)
{
    for (int c = 0; c < 0x10000; ++c) {
        const bool expected = c >= 128 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                              c == '.' || c == '-';
        ASSERT_EQ(is_domain_char(c), expected) << c;
    }
}

} // namespace
