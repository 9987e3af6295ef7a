// The HTTP client's pieces that need no server: reference resolution (the
// examples of RFC 3986 section 5.4), the Content-Length reading and the
// progress clamp. The exchanges themselves are in http_peer_test.cpp.

#include "net/kx_http.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace kx;

namespace {

String str(const char* s)
{
    String out;
    out.set(s, static_cast<int>(std::strlen(s)));
    return out;
}

std::string text_of(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }

TEST(HttpResolveReference, Rfc3986Examples)
{
    struct Row {
        const char* reference;
        const char* expected;
    };
    // RFC 3986 section 5.4.1 and 5.4.2, base "http://a/b/c/d;p?q"; the
    // fragment is dropped from every result (it is never sent).
    static const Row rows[] = {
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q"},
        {"g#s", "http://a/b/c/g"},
        {"g?y#s", "http://a/b/c/g?y"},
        {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../", "http://a/"},
        {"../../g", "http://a/g"},
        // Abnormal examples.
        {"../../../g", "http://a/g"},
        {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g?y/../x", "http://a/b/c/g?y/../x"},
        {"http:g", "http:g"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reference);
        EXPECT_EQ(text_of(http_resolve_reference(str("http://a/b/c/d;p?q"), str(row.reference))), row.expected);
    }
}

TEST(HttpResolveReference, RedirectsTheClientMeets)
{
    struct Row {
        const char* base;
        const char* location;
        const char* expected;
    };
    static const Row rows[] = {
        {"http://host:81/a", "/b", "http://host:81/b"},
        {"http://host/x/y", "c", "http://host/x/c"},
        // A location relative to a folder stays in it (not host/c).
        {"http://host/x/", "c", "http://host/x/c"},
        {"https://host/x/y", "/z", "https://host/z"},
        {"https://host/x", "//other:8443/p", "https://other:8443/p"},
        {"http://host/x", "HTTPS://Other/P", "https://Other/P"},
        {"http://host", "a", "http://host/a"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.base) + " + " + row.location);
        EXPECT_EQ(text_of(http_resolve_reference(str(row.base), str(row.location))), row.expected);
    }
}

TEST(HttpConnection, ContentLengthReading)
{
    struct Row {
        const char* value;
        int expected;
    };
    static const Row rows[] = {
        {"1024", 1024},      {"1,024", 1024},     {"0", 0},  {" 5", -1}, {"x12", -1},
        {"12abc", 12},       {"99999999999", 0x7FFFFFFF}, {"", -1},
    };
    HttpConnection c;
    EXPECT_EQ(c.content_length(), -1); // no such header
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        c.headers.clear();
        c.headers.init(4);
        c.headers.set(str("content-length"), str(row.value));
        EXPECT_EQ(c.content_length(), row.expected);
    }
    // Lookups lower the name first.
    ASSERT_NE(c.header(str("Content-LENGTH")), nullptr);
}

TEST(HttpConnection, DefaultsAndProgressClamp)
{
    HttpsConnection c;
    EXPECT_EQ(c.port(), 80);
    EXPECT_EQ(c.socket.timeout_ms, 30000u);
    EXPECT_EQ(c.poll_timeout, 20);
    EXPECT_EQ(c.inactivity_timeout, 60000);
    EXPECT_FALSE(c.progress(5, "x")); // no callback: never aborts
    int64_t seen = -1;
    c.progress_data = &seen;
    c.progress_callback = [](int64_t position, int64_t total, const char*, void* data) {
        *static_cast<int64_t*>(data) = position;
        return total != 10000;
    };
    EXPECT_FALSE(c.progress(12000, nullptr));
    EXPECT_EQ(seen, 10000);
    EXPECT_FALSE(c.progress(-4, nullptr));
    EXPECT_EQ(seen, 0);
    // A request on a connection that is not open.
    EXPECT_EQ(c.send_request(str("/"), nullptr, 0, nullptr), HTTP_ERROR_CONNECT);
    EXPECT_EQ(c.last_error, 10057);
    EXPECT_TRUE(http_status_is_success(200));
    EXPECT_TRUE(http_status_is_success(299));
    EXPECT_FALSE(http_status_is_success(300));
    EXPECT_FALSE(http_status_is_success(199));
}

} // namespace
