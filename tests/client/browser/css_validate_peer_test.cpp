// The CSS validation against the test peers' HTTPS server
// (tests/peers/httpd.py): the style sheet is posted as the multipart field
// "text" (read back by python3's email parser from what the server's /echo
// answers), with one User-Agent line, over TLS with the server's
// certificate checked; the answer gets its BASE element and goes to the
// Browser window. Status 404 and a closed port end in the error box with
// their texts.

#include "client/browser/html_tool_windows.h"

#include "net/kx_http_request.h"
#include "net/kx_tls.h"
#include "window/kx_framework.h"

#include "window/kx_message_box.h"
#include "tests/controls/base/attached_window.h"
#include "tests/support/command_output.h"
#include "tests/support/file_text.h"
#include "tests/support/peers_env.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ostrel;

namespace {

std::vector<std::string> g_pages;
std::vector<std::string> g_boxes;

void page_capture(kx::WindowBase*, const std::string& html) { g_pages.push_back(html); }

int box_capture(const kx::MessageBoxRequest& r)
{
    g_boxes.push_back(std::string(r.title ? r.title : "") + "|" + (r.text ? r.text : ""));
    return -1;
}

// The requests wait on the real clock: no controls world with its test
// clock here.
class CssValidatePeer : public ::testing::Test {
public:
    test_world::ConfigFolder config{"cssvalidate"};
    kx::AttachedWindow window;
    const test_peers::PeersEnv& peers = test_peers::env();
    CssAnswerShow before = nullptr;
    kx::MessageBoxHook old_box = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(peers.ok()) << peers.error;
        ASSERT_TRUE(kx::tls_trust_store_set(peers.value("PEERS_CA").c_str()));
        g_pages.clear();
        g_boxes.clear();
        before = css_answer_show_set(page_capture);
        old_box = kx::message_box_hook_set(box_capture);
    }
    void TearDown() override
    {
        css_answer_show_set(before);
        kx::message_box_hook_set(old_box);
    }
    std::string https(const std::string& path) const { return "https://localhost:" + peers.value("HTTPS_PORT") + path; }
};

} // namespace

TEST_F(CssValidatePeer, PostsTheSheetAsText)
{
    css_validator_address_set(https("/echo"));
    EXPECT_EQ(css_validator_address(), https("/echo"));
    css_validate(&window, "p { color: red }\nh1 { font-size: 12pt }\n");
    ASSERT_EQ(g_pages.size(), 1u);
    EXPECT_TRUE(g_boxes.empty());
    const std::string& page = g_pages[0];
    // The BASE element first, in a head of its own.
    EXPECT_EQ(page.rfind("<head>\r\n<BASE href=\"" + https("/echo") + "\">\r\n</head>\r\n", 0), 0u) << page;
    const size_t request = page.find("POST /echo HTTP/1.1\r\n");
    ASSERT_NE(request, std::string::npos) << page;
    const std::string echoed = page.substr(request);
    const size_t first_agent = echoed.find("\r\nUser-Agent: ");
    ASSERT_NE(first_agent, std::string::npos);
    EXPECT_EQ(echoed.find("\r\nUser-Agent: ", first_agent + 2), std::string::npos) << "one User-Agent line";
    // The body read as a form by python3's email parser.
    const std::string folder = test_world::temp_folder("cssform");
    test_world::write_file(folder + "/request", echoed);
    test_world::write_file(folder + "/read.py",
                           "import email.parser, email.policy, sys\n"
                           "raw = open(sys.argv[1], 'rb').read()\n"
                           "head, body = raw.split(b'\\r\\n\\r\\n', 1)\n"
                           "ct = [l for l in head.split(b'\\r\\n') if l.lower().startswith(b'content-type:')][0]\n"
                           "m = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(ct + b'\\r\\n\\r\\n' + body)\n"
                           "for p in m.iter_parts():\n"
                           "    print(p.get_param('name', header='content-disposition'), repr(p.get_payload(decode=True)))\n");
    const std::string fields =
        test_support::command_output("python3 '" + folder + "/read.py' '" + folder + "/request' 2>&1");
    EXPECT_EQ(fields, "text b'p { color: red }\\r\\nh1 { font-size: 12pt }\\r\\n'\n");
    // An empty sheet is posted as well.
    css_validate(&window, "");
    EXPECT_EQ(g_pages.size(), 2u);
    // No parent: nothing at all.
    css_validate(nullptr, "p {}");
    EXPECT_EQ(g_pages.size(), 2u);
}

TEST_F(CssValidatePeer, FailuresShowTheErrorBox)
{
    css_validator_address_set(https("/status/404"));
    css_validate(&window, "p {}");
    EXPECT_TRUE(g_pages.empty());
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_NE(g_boxes[0].find("Unable to perform validation.\r\n\r\nError code 404: Not found"),
              std::string::npos)
        << g_boxes[0];
    g_boxes.clear();
    // A port nobody listens on: the client's connect failure.
    css_validator_address_set("https://127.0.0.1:1/css-validator/validator");
    css_validate(&window, "p {}");
    ASSERT_EQ(g_boxes.size(), 1u);
    const std::string expected = std::string("Error code ") + std::to_string(kx::HTTP_ERROR_CONNECT) + ": " +
                                 kx::http_status_text(kx::HTTP_ERROR_CONNECT);
    EXPECT_NE(g_boxes[0].find(expected), std::string::npos) << g_boxes[0];
    EXPECT_TRUE(g_pages.empty());
}
