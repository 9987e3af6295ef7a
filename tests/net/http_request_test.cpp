// The request calls' pieces that need no server: the status texts, the
// multipart/form-data text (its bytes, and its parts as Python's email
// parser reads them back), the connection test, and the dialog wait on a
// request that fails before it reaches the network. The exchanges with a
// server are in http_request_peer_test.cpp.

#include "net/kx_http_request.h"

#include "tests/support/command_output.h"
#include "tests/support/file_text.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace kx;

namespace {

std::string text_of(const String& s) { return std::string(s.data ? s.data : "", static_cast<size_t>(s.length)); }

std::string form_of(const char* const* pairs)
{
    String out;
    http_form_data_list(&out, pairs);
    return text_of(out);
}

// The parts of form texts (headers, empty line, body) as Python's email
// parser reads them: for each form, one "name value" line of hexadecimal
// text per part. One run of python3 reads them all.
std::vector<std::string> parsed_by_python(const std::vector<std::string>& forms)
{
    std::string paths;
    std::vector<std::string> files;
    for (const std::string& form : forms) {
        std::string path;
        const int fd = test_world::temp_file("kx-form", path);
        if (fd >= 0)
            ::close(fd);
        test_world::write_file(path, form);
        files.push_back(path);
        paths += " " + path;
    }
    const std::string command =
        "python3 -c '"
        "import sys, email.parser, email.policy\n"
        "for f in sys.argv[1:]:\n"
        "    data = open(f, \"rb\").read()\n"
        "    head, body = data.split(b\"\\r\\n\\r\\n\", 1)\n"
        "    ct = [l for l in head.split(b\"\\r\\n\") if l.lower().startswith(b\"content-type:\")][0]\n"
        "    m = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(ct + b\"\\r\\n\\r\\n\" + body)\n"
        "    assert m.is_multipart() and not m.defects, m.defects\n"
        "    for p in m.iter_parts():\n"
        "        n = p.get_param(\"name\", header=\"content-disposition\")\n"
        "        print(n.encode(\"latin-1\").hex(), p.get_payload(decode=True).hex())\n"
        "    print(\"--\")\n"
        "'" +
        paths + " 2>&1";
    const std::string out = test_support::command_output(command);
    for (const std::string& f : files)
        std::remove(f.c_str());
    std::vector<std::string> parsed;
    size_t at = 0;
    for (size_t end; (end = out.find("--\n", at)) != std::string::npos; at = end + 3)
        parsed.push_back(out.substr(at, end - at));
    if (at < out.size())
        parsed.push_back(out.substr(at)); // a failure's text
    return parsed;
}

std::string hex(const std::string& s)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

TEST(HttpStatusText, TheTableAndTheCodesWithout)
{
    struct Row {
        int code;
        const char* text;
    };
    static const Row rows[] = {
        {100, "HTTP 'continue' not supported"},
        {200, "OK"},
        {201, "Creation successful"},
        {207, "Multi-status"},
        {301, "Moved permanently"},
        {308, "Moved permanently"},
        {302, "Moved temporarily"},
        {303, "Moved temporarily"},
        {307, "Moved temporarily"},
        {404, "Not found"},
        {450, "Blocked by Parental Controls"},
        {500, "Internal server error"},
        {520, "Internal server error"},
        {511, "Authentication required"},
        {1001, "Failed to retrieve data from socket"},
        {1004, "Empty request"},
        {1006, "Aborted by the user"},
        {1011, "SSL negotiation failed"},
        {1014, "Connection dropped"},
        // Codes without a text.
        {0, ""},
        {-1, ""},
        {306, ""},
        {418, ""},
        {425, ""},
        {509, ""},
        {999, ""},
        {1000, ""},
        {1015, ""},
    };
    for (const Row& row : rows)
        EXPECT_STREQ(http_status_text(row.code), row.text) << row.code;
    // Every client code has its text.
    for (int code = HTTP_ERROR_SOCKET_READ; code <= HTTP_ERROR_CONNECTION_DROPPED; ++code)
        EXPECT_STRNE(http_status_text(code), "") << code;
}

TEST(HttpFormData, TheBytesOfTheForm)
{
    // Two fields, the second without a value: two parts, the closing line,
    // and a length that counts the body alone.
    const std::string body = "--AaB03x\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n"
                             "--AaB03x\r\nContent-Disposition: form-data; name=\"b\"\r\n\r\n\r\n"
                             "--AaB03x--\r\n";
    String out;
    http_form_data(&out, "a", "1", "b", static_cast<const char*>(nullptr), static_cast<const char*>(nullptr));
    EXPECT_EQ(text_of(out), "Content-Type: multipart/form-data; boundary=AaB03x\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body);
    const char* const pairs[] = {"a", "1", "b", nullptr, nullptr};
    EXPECT_EQ(form_of(pairs), text_of(out));

    // No fields: the closing line alone, 12 bytes.
    const char* const none[] = {nullptr};
    EXPECT_EQ(form_of(none),
              "Content-Type: multipart/form-data; boundary=AaB03x\r\nContent-Length: 12\r\n\r\n--AaB03x--\r\n");
    http_form_data(&out, static_cast<const char*>(nullptr));
    EXPECT_EQ(text_of(out), form_of(none));
}

TEST(HttpFormData, PythonReadsBackEveryField)
{
    struct Case {
        const char* note;
        std::vector<const char*> pairs; // names and values, without the end
        const char* boundary;
    };
    const Case cases[] = {
        {"plain fields, an empty and a missing value", {"name", "Ann", "empty", "", "none", nullptr}, "AaB03x"},
        {"values with line breaks, 8-bit bytes and blanks kept as they are",
         {"text", "line 1\r\nline 2\r\n\r\n", "latin", "caf\xE9 \x80 \xFF", "spaces", "  a  b  "},
         "AaB03x"},
        // A value holding the delimiter would end its part early and could
        // smuggle in fields of its own: another boundary is chosen.
        {"a value holding the boundary",
         {"note", "x\r\n--AaB03x\r\nContent-Disposition: form-data; name=\"admin\"\r\n\r\n1\r\n--AaB03x--",
          "other", "--AaB03x-1 too"},
         "AaB03x-2"},
        // A quote or a line break in a name would end the parameter early.
        {"names with a quote and line breaks", {"a\"b", "1", "c\r\nX-Evil: 1", "2"}, "AaB03x"},
    };
    std::vector<std::string> forms;
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        std::vector<const char*> pairs = c.pairs;
        pairs.push_back(nullptr);
        const std::string form = form_of(pairs.data());
        EXPECT_NE(form.find(std::string("boundary=") + c.boundary + "\r\n"), std::string::npos) << form;
        // The length line counts the body.
        const size_t body_at = form.find("\r\n\r\n") + 4;
        EXPECT_NE(form.find("Content-Length: " + std::to_string(form.size() - body_at) + "\r\n"), std::string::npos);
        std::string lines;
        for (size_t i = 0; i + 1 < c.pairs.size(); i += 2) {
            std::string escaped;
            for (char ch : std::string(c.pairs[i]))
                escaped += ch == '"' ? std::string("%22")
                           : ch == '\r' ? std::string("%0D")
                           : ch == '\n' ? std::string("%0A")
                                        : std::string(1, ch);
            lines += hex(escaped) + " " + hex(c.pairs[i + 1] ? c.pairs[i + 1] : "") + "\n";
        }
        forms.push_back(form);
        expected.push_back(lines);
    }
    EXPECT_EQ(parsed_by_python(forms), expected);
}

TEST(HttpRequest, InternetConnectedAnswersTrue) { EXPECT_TRUE(internet_connected()); }

namespace {
bool connection_down() { return false; }
} // namespace

TEST(HttpRequest, InternetConnectedHookReplacesTheProbe)
{
    internet_connected_hook_set(connection_down);
    EXPECT_FALSE(internet_connected());
    internet_connected_hook_set(nullptr);
    EXPECT_TRUE(internet_connected());
}

// --- the wait behind the dialog --------------------------------------------

struct DialogRecord {
    int created = 0;
    int destroyed = 0;
    uint32_t flags = 0;
    std::string title;
    std::string texts; // every text set, "|" between
};
DialogRecord g_record;

const HttpProgressDialogCalls k_recording_dialog = {
    [](WindowBase*, const char* title, const char*, const Icon*, uint32_t flags) -> void* {
        ++g_record.created;
        g_record.flags = flags;
        g_record.title = title;
        return &g_record;
    },
    [](void*, const char* text) { g_record.texts += std::string(text) + "|"; },
    [](void*, double) { return false; },
    [](void*) { return false; },
    [](void*) { ++g_record.destroyed; },
};

TEST(HttpRequestWithDialog, AFailureBeforeTheNetworkComesBackThroughTheThread)
{
    const HttpProgressDialogCalls* previous = http_progress_dialog_set(&k_recording_dialog);
    g_record = DialogRecord();
    String result;
    result.set("stale", 5);
    // An empty URL ends the request at once with 1004, on the worker.
    EXPECT_EQ(http_request_with_dialog(nullptr, "", &result, HTTP_DIALOG_TOPMOST, "Title", "Text", nullptr, nullptr,
                                       nullptr, nullptr),
              HTTP_ERROR_EMPTY_REQUEST);
    EXPECT_EQ(result.length, 0);
    EXPECT_EQ(g_record.created, 1);
    EXPECT_EQ(g_record.destroyed, 1);
    EXPECT_EQ(g_record.flags, 0xC0u);
    EXPECT_EQ(g_record.title, "Title");
    EXPECT_EQ(g_record.texts.substr(0, 2), " |");

    // No dialog with HTTP_DIALOG_NONE; a UTF-16 URL of blanks is empty too.
    g_record = DialogRecord();
    EXPECT_EQ(http_request_with_dialog(nullptr, u"  ", &result, HTTP_DIALOG_NONE | HTTP_WIDE_URL, "T", "X", nullptr,
                                       nullptr, nullptr, nullptr),
              HTTP_ERROR_EMPTY_REQUEST);
    EXPECT_EQ(g_record.created, 0);
    http_progress_dialog_set(previous);
}

} // namespace
