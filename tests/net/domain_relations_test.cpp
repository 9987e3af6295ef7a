// Domain lists, relations between domains, and the scans that take hosts
// out of URLs and domains out of message text.

#include "net/kx_domain_syntax.h"

#include "tests/support/string_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kx;

using test_world::s8;
using test_world::str;

namespace {

Vector<String> list_of(const std::vector<std::string>& items)
{
    Vector<String> list;
    for (const std::string& item : items)
        list.add(s8(item));
    return list;
}

std::vector<std::string> items_of(const Vector<String>& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.count; ++i)
        out.push_back(str(*list.at(i)));
    return out;
}

TEST(DomainRelations, Subdomains)
{
    struct Row {
        const char* a;
        const char* b;
        bool sub;
    };
    static const Row k_rows[] = {
        {"m.b.tld", "b.tld", true},    {"m.b.tld", "B.TLD", true}, {"b.tld", "b.tld", true},
        {"xb.tld", "b.tld", false},    {"b.tld", "m.b.tld", false}, {"", "b.tld", false},
        {"b.tld", "", false},          {"a.b.tld", "tld", true},    {"a.b.tld", ".b.tld", false},
    };
    for (const Row& row : k_rows) {
        SCOPED_TRACE(testing::Message() << row.a << " / " << row.b);
        EXPECT_EQ(domain_is_subdomain_of(row.a, row.b), row.sub);
    }
    EXPECT_FALSE(domain_is_subdomain_of(nullptr, "b.tld"));
    EXPECT_TRUE(domains_related("b.tld", "M.B.tld"));
    EXPECT_FALSE(domains_related("xb.tld", "b.tld"));

    const Vector<String> list = list_of({"example.org", "", "mail.example.com"});
    EXPECT_TRUE(domain_matches_any("a.mail.example.com", list));
    EXPECT_TRUE(domain_matches_any("EXAMPLE.org", list));
    EXPECT_FALSE(domain_matches_any("example.com", list));
    EXPECT_FALSE(domain_matches_any("badexample.org", list));
    EXPECT_FALSE(domain_matches_any("", list_of({""})));
}

TEST(DomainRelations, PruneKeepsTheOutermostDomains)
{
    Vector<String> list = list_of({"a.example.com", "example.org", "Example.com", "b.a.example.com", "example.com",
                                   "other.net", "EXAMPLE.ORG", "x.other.net"});
    domain_list_prune(list);
    EXPECT_EQ(items_of(list), (std::vector<std::string>{"example.org", "Example.com", "other.net"}));

    Vector<String> single = list_of({"a.b"});
    domain_list_prune(single);
    EXPECT_EQ(single.count, 1);
}

TEST(DomainRelations, ParentDomainsAndShortSuffixes)
{
    struct Row {
        const char* domain;
        std::vector<std::string> parents;
    };
    const Row k_rows[] = {
        {"a.b.c.co.uk", {"b.c.co.uk", "c.co.uk"}},
        {"m.b.tld", {"b.tld"}},
        {"b.tld", {}},
        {"www.example.com.au", {"example.com.au"}},
        {"mail.example.info", {"example.info"}},
        {"a.example.ab.cde", {"example.ab.cde", "ab.cde"}}, // a last label of 3 is no short suffix
        {"10.0.0.1", {}},
        {"tld", {}},
        {"", {}},
    };
    for (const Row& row : k_rows) {
        SCOPED_TRACE(row.domain);
        Vector<String> list = list_of({"kept"});
        EXPECT_EQ(parent_domains(row.domain, list), static_cast<int>(row.parents.size()));
        std::vector<std::string> expected = {"kept"};
        expected.insert(expected.end(), row.parents.begin(), row.parents.end());
        EXPECT_EQ(items_of(list), expected);
    }

    EXPECT_TRUE(is_short_suffix("co.uk"));
    EXPECT_TRUE(is_short_suffix("com.au"));
    EXPECT_TRUE(is_short_suffix("uk"));
    EXPECT_TRUE(is_short_suffix(nullptr));
    EXPECT_TRUE(is_short_suffix(".uk"));
    EXPECT_TRUE(is_short_suffix("co.uk/path")); // the run of domain characters ends at '/'
    EXPECT_FALSE(is_short_suffix("example.com"));
    EXPECT_FALSE(is_short_suffix("info.uk1"));
    EXPECT_FALSE(is_short_suffix("a.co.uk"));
}

TEST(DomainRelations, StripFirstLabelAndLists)
{
    String s = s8("mail.example.com");
    EXPECT_TRUE(domain_strip_first_label(s));
    EXPECT_EQ(str(s), "example.com");
    s = s8("localhost");
    EXPECT_FALSE(domain_strip_first_label(s));
    EXPECT_EQ(str(s), "localhost");

    EXPECT_TRUE(domain_list_is_valid(""));
    EXPECT_TRUE(domain_list_is_valid(" example.com ,\tmail.example.org"));
    EXPECT_FALSE(domain_list_is_valid("example.com,,example.org"));
    EXPECT_FALSE(domain_list_is_valid("example.com, bad_host.com"));
    EXPECT_TRUE(domain_list_is_valid("localhost"));

    const String text = s8("ab-c.d/x");
    EXPECT_EQ(skip_domain_chars(text, 0), 6);
    EXPECT_EQ(skip_domain_chars(text, 6), 6);
    EXPECT_EQ(skip_domain_chars(text, 7), 8);
}

TEST(DomainRelations, HostFromUrl)
{
    struct Row {
        const char* url;
        const char* host;
    };
    static const Row k_rows[] = {
        {"http://www.example.com/path?q=1", "www.example.com"},
        {"https://example.com.:8443/", "example.com"},
        {"www.example.com", "www.example.com"},
        {"//cdn.example.net/lib.js", "cdn.example.net"},
        {"example.com?x=y:z", "example.com"},
        // The user name and password are no part of the host.
        {"ftp://user:secret@files.example.org:21/pub/file.txt?x=1", "files.example.org"},
        {"http://user@example.com", "example.com"},
        {"http://a@b@evil.example/", "evil.example"},
        // The authority ends at the first '/', '?' or '#': an '@' after it
        // names no host.
        {"http://evil.example#@good.example/", "evil.example"},
        {"http://evil.example?@good.example/", "evil.example"},
        {"http://evil.example/@good.example/", "evil.example"},
        {"http://a@good.example@evil.example/", "evil.example"},
        {"http://evil.example:80#@good.example:8080/", "evil.example"},
        {"http://host/a@b", "host"},
        // After the web's special schemes a '\' is '/', as browsers read
        // it: it ends the authority, and it may stand for the two slashes.
        {"http://evil.example\\@good.example/", "evil.example"},
        {"HTTPS://evil.example:8443\\@good.example/", "evil.example"},
        {"http:\\\\evil.example\\@good.example/", "evil.example"},
        {"http:/\\evil.example", "evil.example"},
        {"ws://evil.example\\x", "evil.example"},
        {"wss://u@evil.example\\@good.example", "evil.example"},
        {"ftp://evil.example\\@good.example/", "evil.example"},
        {"file://server\\share@x/doc.txt", "server"},
        {"http:evil.example/", "evil.example"},
        // Elsewhere it is a character like any other.
        {"gopher://evil.example\\@good.example/", "good.example"},
        {"mailto:a\\b@example.com", "example.com"},
        {"mailto:someone@example.com", "example.com"},
        {"", ""},
    };
    for (const Row& row : k_rows) {
        SCOPED_TRACE(row.url);
        String out = s8("previous");
        host_from_url(row.url, out);
        EXPECT_EQ(str(out), row.host);
    }
}

TEST(DomainRelations, DomainsInText)
{
    const String text = s8("See http://www.example.com/x, write to Joe@Mail.Example.org. Also www.test.info... "
                           "and https://secure.example.net/ (no), HTTP://upper.example.com and @1bad. "
                           "http://localhost/ http://a.b/");
    Vector<String> list;
    // "localhost" is a valid name; "a.b" is too short.
    EXPECT_EQ(domains_in_text(text, list, 10), 5);
    EXPECT_EQ(items_of(list), (std::vector<std::string>{"www.example.com", "Mail.Example.org", "www.test.info",
                                                         "upper.example.com", "localhost"}));
    Vector<String> two;
    EXPECT_EQ(domains_in_text(text, two, 2), 2);
    EXPECT_EQ(items_of(two), (std::vector<std::string>{"www.example.com", "Mail.Example.org"}));
    Vector<String> none;
    EXPECT_EQ(domains_in_text(s8("http:// @ www."), none, 5), 0);
    EXPECT_EQ(domains_in_text(text, none, 0), 0);
}

} // namespace
