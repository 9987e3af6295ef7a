// The HTML source editor's Validate CSS against the test peers' HTTPS
// server (tests/peers/httpd.py): the style sheets of the document's head,
// and only those, reach the service as the form field "text" (read back by
// python3's email parser from what the server's /echo answers), the
// editor's 8-bit text as UTF-8.

#include "client/browser/html_tool_windows.h"
#include "client/htmledit/html_source_editbox.h"

#include "net/kx_tls.h"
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

// The two hooks are plain functions without a context pointer, so what they catch is kept at file
// scope. SetUp empties both lists, which lets the test read index 0 as its own page or box.
std::vector<std::string> g_pages;
std::vector<std::string> g_boxes;

void page_capture(kx::WindowBase*, const std::string& html) { g_pages.push_back(html); }

int box_capture(const kx::MessageBoxRequest& r)
{
    g_boxes.push_back(std::string(r.title ? r.title : "") + "|" + (r.text ? r.text : ""));
    return -1;
}

class HtmlSourceCssPeer : public ::testing::Test {
public:
    // Members are built in this order and destroyed in reverse, so the config folder exists before
    // the window and outlasts it.
    test_world::ConfigFolder config{"srccss"};
    kx::AttachedWindow window;
    const test_peers::PeersEnv& peers = test_peers::env();
    CssAnswerShow before = nullptr;
    kx::MessageBoxHook old_box = nullptr;

    // The hooks go in only after both assertions have passed. TearDown runs even when one of them
    // fails, and the two saved hooks then still hold their null defaults.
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
};

} // namespace

TEST_F(HtmlSourceCssPeer, TheHeadsSheetsReachTheService)
{
    css_validator_address_set("https://localhost:" + peers.value("HTTPS_PORT") + "/echo");
    HtmlSourceEditbox editor;
    editor.parent_set(&window);
    // The e9 here is a single byte of 8-bit text. Only a conversion on the way out can turn it
    // into the two UTF-8 bytes that the Python reader decodes strictly.
    editor.text_set("<html><head><style>p { font-family: \"caf\xe9\" }</style><style>h1 {}</style></head>"
                    "<body><style>body { color: red }</style></body></html>");
    EXPECT_TRUE(editor.menu_command(HTML_SOURCE_COMMAND_VALIDATE_CSS));
    ASSERT_EQ(g_pages.size(), 1u) << (g_boxes.empty() ? "" : g_boxes[0]);
    EXPECT_TRUE(g_boxes.empty());
    // The page holds the echoed request. Cutting at the request line gives the reader headers
    // first, which it splits from the body at the first blank line.
    const size_t request = g_pages[0].find("POST /echo HTTP/1.1\r\n");
    ASSERT_NE(request, std::string::npos) << g_pages[0];
    const std::string folder = test_world::temp_folder("srccssform");
    test_world::write_file(folder + "/request", g_pages[0].substr(request));
    test_world::write_file(folder + "/read.py",
                           "import email.parser, email.policy, sys\n"
                           "raw = open(sys.argv[1], 'rb').read()\n"
                           "head, body = raw.split(b'\\r\\n\\r\\n', 1)\n"
                           "ct = [l for l in head.split(b'\\r\\n') if l.lower().startswith(b'content-type:')][0]\n"
                           "m = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(ct + b'\\r\\n\\r\\n' + body)\n"
                           "for p in m.iter_parts():\n"
                           "    print(p.get_param('name', header='content-disposition'),\n"
                           "          ascii(p.get_payload(decode=True).decode('utf-8')))\n");
    // Standard error is joined to the output, so a Python traceback shows up in the failed
    // comparison instead of an empty string.
    const std::string fields =
        test_support::command_output("python3 '" + folder + "/read.py' '" + folder + "/request' 2>&1");
    // One printed line means one form field. Both head sheets are in it, each followed by CR LF,
    // and the body's red rule is not. Python's ascii() prints the decoded character as a backslash
    // escape, hence the doubled backslashes.
    EXPECT_EQ(fields, "text 'p { font-family: \"caf\\xe9\" }\\r\\nh1 {}\\r\\n'\n");
    editor.window_detach();
}
