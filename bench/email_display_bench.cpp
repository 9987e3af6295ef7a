// Showing the next message against loading the same HTML into the HTML
// view: the display steps of the message view (parse, S/MIME step, header
// values, the security line with no signature to check, cleaning by the
// allow-lists, inline images, the Text view's document, the attachment
// rows) followed by the HTML view's load to first paint at 800 x 1000,
// against the view's load to first paint of the same HTML alone. The goal
// is a ratio of 1.3 at most. Messages of 5, 50 and 500 KB of mail HTML.

#include "bench/memory_surface.h"
#include "bench/paired_rounds.h"

#include "client/viewer/email_display.h"
#include "dkim/kx_dkim.h"
#include "draw/browser/kx_html_view.h"
#include "message/kx_cracked_email.h"

#include <string>

using namespace kx;

namespace {

std::string document_of(size_t bytes)
{
    std::string html = "<html><head><title>Weekly letter</title></head><body bgcolor=#eeeeee>";
    int n = 0;
    while (html.size() < bytes) {
        ++n;
        html += "<table width=600 align=center cellpadding=8 bgcolor=white><tr><td width=150>"
                "<b>Section " + std::to_string(n) + "</b><ul><li>first point</li><li>second point with "
                "<a href=\"https://example.test/" + std::to_string(n) + "\">a link</a></li></ul></td><td>"
                "<p style=\"margin:4px 0\">Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do "
                "eiusmod tempor incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis "
                "nostrud exercitation ullamco laboris nisi ut aliquip ex ea commodo consequat.</p>"
                "<p><font face=Arial size=2 color=#666666>Small print: duis aute irure dolor in reprehenderit "
                "in voluptate velit esse cillum dolore eu fugiat nulla pariatur.</font></p></td></tr></table>";
    }
    return html + "</body></html>";
}

int no_records(const String&, String&, void*) { return 2; }

} // namespace

int main(int argc, char** argv)
{
    pair_rounds_parse(argc, argv);
    dkim_txt_lookup_set(no_records, nullptr);
    static MemorySurface surface(800, 1000);
    PfRect clip;
    clip.right = 800;
    clip.bottom = 1000;
    static std::string docs[3] = {document_of(5 * 1024), document_of(50 * 1024), document_of(500 * 1024)};
    static std::string messages[3];
    static const char* const labels[3] = {"next message to first paint, 5 KB", "next message to first paint, 50 KB",
                                          "next message to first paint, 500 KB"};
    for (int i = 0; i < 3; ++i) {
        messages[i] = "From: Alice <alice@example.test>\r\nTo: bob@example.net\r\nSubject: Weekly letter\r\n"
                      "MIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" +
                      docs[i] + "\r\n";
        const std::string* doc = &docs[i];
        const std::string* msg = &messages[i];
        register_pair(labels[i],
                      timed([msg, clip] {
                          String raw;
                          raw.set(msg->data(), static_cast<int>(msg->size()));
                          ostrel::EmailViewerHooks hooks;
                          ostrel::InlineImageFiles images;
                          CrackedEmail message;
                          ostrel::EmailDisplay d;
                          ostrel::email_display_compute(raw, hooks, false, images, message, d);
                          HtmlView view;
                          view.load(d.html);
                          view.layout(800);
                          view.draw(surface.dc.hdc_get(), 0, 0, clip);
                      }),
                      timed([doc, clip] {
                          HtmlView view;
                          view.load(*doc);
                          view.layout(800);
                          view.draw(surface.dc.hdc_get(), 0, 0, clip);
                      }),
                      i == 2 ? 5 : 11, static_cast<double>(msg->size()));
    }
    return run_pairs(argc, argv, "next message shown / HTML view load time ratio");
}
