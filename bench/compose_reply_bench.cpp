// The body of a reply to a 200 KB HTML message against loading the same
// HTML into the HTML view: the message parsed, every template variable set
// (its HTML cleaned and given inline styles, its text body converted), the
// stock HTML reply merged and its inline images pointed at files, against
// the view's load and layout at 800 pixels of the message's HTML. A reply
// opens within 1.5 times an empty compose window plus that load; the merge
// is the part of it that grows with the message.

#include "bench/paired_rounds.h"

#include "client/compose/compose_command.h"
#include "client/compose/compose_images.h"
#include "client/compose/compose_open.h"
#include "client/email_client.h"
#include "client/mailbox_control.h"
#include "client/compose/compose_merge.h"
#include "client/mailbox.h"
#include "client/mailbox_template.h"
#include "draw/browser/kx_html_view.h"
#include "message/kx_cracked_email.h"

#include <cstdio>
#include <string>

using namespace kx;

namespace {

// The window stand-in: takes the prepared body and closes.
int window_taken = 0;
int open_taking(ostrel::ComposeWindowSetup& setup)
{
    window_taken = setup.html ? setup.fields.html.length : setup.fields.text_body.length;
    return ostrel::COMPOSE_OPEN_CANCEL;
}

std::string document_of(size_t bytes)
{
    std::string html = "<html><head><style>p { margin: 4px 0 } .small { color: #666666 }</style></head><body>";
    int n = 0;
    while (html.size() < bytes) {
        ++n;
        html += "<table width=600 align=center cellpadding=8><tr><td width=150><b>Section " + std::to_string(n) +
                "</b><ul><li>first point</li><li>second point with <a href=\"https://example.test/" +
                std::to_string(n) +
                "\">a link</a></li></ul></td><td><p>Lorem ipsum dolor sit amet, consectetur adipiscing elit, "
                "sed do eiusmod tempor incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis "
                "nostrud exercitation ullamco laboris nisi ut aliquip ex ea commodo consequat.</p>"
                "<p class=small>Small print: duis aute irure dolor in reprehenderit in voluptate velit esse "
                "cillum dolore eu fugiat nulla pariatur.</p></td></tr></table>";
    }
    return html + "</body></html>";
}

} // namespace

int main(int argc, char** argv)
{
    pair_rounds_parse(argc, argv);
    static const std::string doc = document_of(200 * 1024);
    static const std::string message =
        "From: =?UTF-8?Q?J=C3=B6rg?= <jorg@example.test>\r\nTo: ann@example.test\r\nSubject: Weekly letter\r\n"
        "Date: Tue, 15 Dec 2026 10:20:30 +0100\r\nMessage-ID: <w1@example.test>\r\nMIME-Version: 1.0\r\n"
        "Content-Type: text/html; charset=utf-8\r\n\r\n" +
        doc + "\r\n";
    static ostrel::Mailbox box;
    box.name = String::from_cstr("Work");
    box.email = String::from_cstr("ann@example.test");
    for (int i = 0; i < ostrel::MAILBOX_STOCK_TEMPLATES; ++i)
        box.templates.add(ostrel::stock_template_default(i));

    static String merged;
    register_pair("reply body merged, 200 KB HTML",
                  timed([] {
                      String raw;
                      raw.set(message.data(), static_cast<int>(message.size()));
                      CrackedEmail source;
                      (void)source.crack(raw);
                      ostrel::ComposeInterpreter interp;
                      ostrel::ComposeMergeInput in;
                      in.mailbox = &box;
                      in.template_index = ostrel::TEMPLATE_REPLY;
                      in.html = true;
                      in.template_text = ostrel::template_version_text(box.templates, ostrel::TEMPLATE_REPLY, true);
                      in.from = box.email;
                      in.to = source.header_get("From");
                      in.source = &source;
                      ostrel::ComposeMergeResult out;
                      ostrel::compose_template_merge(interp, in, out);
                      ostrel::ComposeImageTable images;
                      (void)ostrel::compose_source_parts_collect(source, images, nullptr);
                      ostrel::ComposeTempFiles files;
                      (void)ostrel::html_inline_images_localize(out.text, images, files);
                      merged.take(out.text);
                  }),
                  timed([] {
                      HtmlView view;
                      view.load(doc);
                      view.layout(800);
                  }),
                  11, static_cast<double>(message.size()));
    // The whole compose command up to the opened window: the request of
    // the folder pane's Reply prepared, merged and its images localized.
    ostrel::EmailClient& client = ostrel::email_client();
    client.running = 1;
    ostrel::Mailbox* sender = client.mailbox_add_by_name(String::from_cstr("Work"));
    sender->email = box.email;
    sender->folder_set(String::from_cstr("/nonexistent/ostrel-bench"));
    sender->stock_folders_add();
    for (int i = 0; i < ostrel::MAILBOX_STOCK_TEMPLATES; ++i)
        sender->templates.add(ostrel::stock_template_default(i));
    (void)sender->mailbox_state_set(ostrel::MAILBOX_IDLE);
    (void)ostrel::compose_open_set(open_taking);
    register_pair("reply through the compose command, 200 KB HTML",
                  timed([sender] {
                      String raw;
                      raw.set(message.data(), static_cast<int>(message.size()));
                      CrackedEmail source;
                      (void)source.crack(raw);
                      (void)ostrel::compose_reply(sender->folders.at(0), source, String(), String(), raw);
                  }),
                  timed([] {
                      HtmlView view;
                      view.load(doc);
                      view.layout(800);
                  }),
                  11, static_cast<double>(message.size()));
    const int status = run_pairs(argc, argv, "reply body merged / HTML view load time ratio");
    // The quoted message must be in the body, or the merge measured nothing.
    std::printf("merged reply body: %d bytes\n", merged.length);
    std::printf("compose window given: %d bytes\n", window_taken);
    return merged.length > static_cast<int>(doc.size()) && window_taken > static_cast<int>(doc.size()) ? status : 1;
}
