// Printing a message with its header block.

#include "client/viewer/email_print.h"

#include "client/browser/html_print.h"
#include "client/message_dates.h"
#include "client/viewer/email_viewer_control.h"
#include "core/text/kx_codepage.h"
#include "core/time/kx_date.h"
#include "draw/browser/kx_html_print.h"
#include "files/io/kx_temp_file.h"
#include "files/ops/kx_file_copy.h"
#include "files/ops/kx_file_ops.h"
#include "message/kx_cracked_email.h"
#include "message/kx_email_header.h"
#include "window/kx_message_box.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

using namespace kx;

namespace ostrel {

namespace {

// Prints an HTML message view with its From, To, Sent and Subject lines on top. Listed views are
// kept in one process-wide list, and the hook put into BrowserHost searches it to tell a message
// view from any other browser host. For a message view the document is built as a string, written
// to a temporary file, read back, parsed and printed; other hosts go to the general HTML printing.
// The list holds bare pointers, so a view must be taken off it before it is destroyed.
std::vector<EmailHtmlViewControl*>& views()
{
    static std::vector<EmailHtmlViewControl*> list;
    return list;
}

// Works in one pass over the input, so the ampersands it writes are not escaped again: a<b&c
// becomes a&lt;b&amp;c.
std::string escaped(const std::string& s)
{
    std::string out;
    for (const char c : s) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// A failed conversion and an empty input both give an empty string, so a header that cannot be
// converted prints as a blank value and does not stop the job.
std::string utf8_of_w(const String& w)
{
    String out;
    if (!wide_string_to_multibyte(w, out, 65001, nullptr, 0))
        return std::string();
    return out.data && out.length > 0 ? std::string(out.data, size_t(out.length)) : std::string();
}

// A document with neither text nor a picture prints as an empty page:
// nothing to print.
bool html_is_blank(const std::string& html)
{
    bool in_tag = false;
    for (size_t i = 0; i < html.size(); ++i) {
        const char c = html[i];
        if (in_tag) {
            in_tag = c != '>';
            continue;
        }
        if (c == '<') {
            std::string name;
            // Reads at most seven letters, enough for the longest name compared below. A closing
            // tag or a comment gives an empty name, because its first character is no letter, and
            // is skipped like other markup.
            for (size_t k = i + 1; k < html.size() && k < i + 8 && std::isalpha(static_cast<unsigned char>(html[k])); ++k)
                name += char(std::tolower(static_cast<unsigned char>(html[k])));
            if (name == "img" || name == "svg" || name == "table" || name == "hr")
                return false;
            if (name == "head" || name == "style" || name == "script" || name == "title") {
                // Their content is not shown.
                const std::string close = "</" + name;
                std::string lower = html.substr(i);
                for (char& ch : lower)
                    ch = char(std::tolower(static_cast<unsigned char>(ch)));
                const size_t end = lower.find(close);
                // With no closing tag the rest of the document belongs to the hidden element, so
                // nothing after it could be shown.
                if (end == std::string::npos)
                    return true;
                // Moves to the closing tag's '<'; in_tag then skips the rest of that tag up to its
                // '>'.
                i += end;
            }
            in_tag = true;
            continue;
        }
        // Entities are not decoded, so a body holding just &nbsp; counts as text and is printed.
        if (!std::isspace(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

} // namespace

void email_html_view_listed(EmailHtmlViewControl* view, bool on)
{
    // The print route is taken over once the first message view exists
    // (the HTML printing is installed by then).
    static bool installed = false;
    if (on && !installed) {
        installed = true;
        email_printing_install();
    }
    auto& v = views();
    // Removing first keeps a view from being entered twice when it is listed again, and is all
    // that is needed when on is false.
    v.erase(std::remove(v.begin(), v.end(), view), v.end());
    if (on)
        v.push_back(view);
}

// Takes plain UTF-8 text and escapes it here, so callers must not escape it first. An empty sent
// drops its line; the other three lines stay even when their values are empty.
std::string email_print_header_block(const std::string& from, const std::string& to, const std::string& sent,
                                     const std::string& subject)
{
    std::string b = "From:&nbsp; " + escaped(from) + "<br>\r\nTo:&nbsp; " + escaped(to) + "<br>\r\n";
    if (!sent.empty())
        b += "Sent:&nbsp; " + escaped(sent) + "<br>\r\n";
    b += "Subject:&nbsp; " + escaped(subject) + "<br>\r\n<hr size=2><br>\r\n";
    return b;
}

std::string email_print_document(const std::string& html, const std::string& block)
{
    // Lowered byte by byte, the copy keeps its length, so positions found in it are valid in html.
    std::string lower(html);
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    size_t at = std::string::npos;
    for (size_t p = lower.find("<body"); p != std::string::npos; p = lower.find("<body", p + 1)) {
        // The character after the name must end it, so <bodyguard> is passed over and the search
        // goes on.
        const char after = p + 5 < lower.size() ? lower[p + 5] : '>';
        if (after == '>' || std::isspace(static_cast<unsigned char>(after)) || after == '/') {
            const size_t end = lower.find('>', p);
            // For <html><body>Hi the tag starts at 6 and its '>' is at 11, so the block goes in at
            // 12, before Hi. Without a complete body tag it goes in front of everything.
            if (end != std::string::npos)
                at = end + 1;
            break;
        }
    }
    if (at == std::string::npos)
        return block + html;
    return html.substr(0, at) + block + html.substr(at);
}

// An empty result means there is nothing to print, and subject is then left untouched. Otherwise
// the result is never empty, since the header block is always in it.
std::string email_print_html(EmailViewerControl& viewer, EmailHtmlViewControl& view, std::u16string* subject)
{
    // The pictures by their names in the view's folder, which the print's
    // own view reads from there.
    std::string html;
    if (!view.html_get(html) || html_is_blank(html))
        return std::string();
    html = view.host().local_names_restore(html);
    CrackedEmail message;
    String raw = viewer.raw_text;
    (void)message.crack(raw);
    std::string sent;
    DateTime when;
    // When no date can be read or formatted, sent stays empty and the block has no Sent line.
    if (raw_header_date_get(viewer.raw_text, "Date", when, 0)) {
        PackedDateTime packed;
        packed.from_datetime(when);
        char16_t text[MESSAGE_DATE_TEXT_UNITS] = {};
        const MessageDateFormats formats;
        if (packed_date_time_text(formats, text, packed)) {
            String w;
            int n = 0;
            // The count also stops at the array's end, so a text that fills it needs no
            // terminator.
            while (n < MESSAGE_DATE_TEXT_UNITS && text[n])
                ++n;
            w.set_w(text, n);
            sent = utf8_of_w(w);
        }
    }
    const String subject_w = message.header_get_decoded("Subject");
    // length counts bytes and the u16string wants UTF-16 units: 10 bytes are 5 units.
    if (subject)
        *subject = subject_w.data_w() ? std::u16string(subject_w.data_w(), size_t(subject_w.length / 2))
                                      : std::u16string();
    const std::string block =
        email_print_header_block(utf8_of_w(message.header_get_decoded("From")), utf8_of_w(message.header_get_decoded("To")),
                                 sent, utf8_of_w(subject_w));
    return email_print_document(html, block);
}

// job may be null, in which case a default job is used. Only the empty document brings up a
// message box; the other failures are told by the return value alone.
int32_t email_view_print(EmailViewerControl& viewer, EmailHtmlViewControl& view, PrintJob* job)
{
    std::u16string subject;
    const std::string document = email_print_html(viewer, view, &subject);
    if (document.empty()) {
        message_box("Print", "Can't print an empty document.", MESSAGE_BOX_ERROR, viewer.parent_get(), nullptr);
        return EMAIL_PRINT_FAIL;
    }
    // A file of the user's own: the document holds the message.
    const String path = temp_file_name_ext("htm");
    if (path.length == 0 || file_write(path.data, document.data(), int(document.size())) != 0) {
        // A failed write may leave a partial file holding message text, so it is removed; without
        // a name there is nothing to remove.
        if (path.length > 0)
            (void)file_remove(path.data, 0);
        return EMAIL_PRINT_FAIL;
    }
    // The file is laid out in this process, with the view's own rules for
    // what it may load: the message's inline pictures come from the view's
    // picture folder and parts, which the file alone does not name.
    String bytes;
    bool printed = file_read_string(path.data, bytes, 0) == 0;
    if (printed) {
        HtmlDocTree tree;
        tree.parse(bytes.data, static_cast<size_t>(bytes.length));
        PrintJob own;
        PrintJob& print = job ? *job : own;
        // The job is named after the message, not after the temporary
        // file it is printed from.
        if (print.document_name.length == 0 && !subject.empty())
            print.document_name.set_w(subject.data(), static_cast<int>(subject.size()));
        HtmlPrintRequest request;
        // The request only borrows the view's policy, so the view must outlive the print call.
        request.policy = &view.host().view().policy();
        printed = html_document_print(tree, print, request);
    }
    (void)file_remove(path.data, 0);
    return printed ? EMAIL_PRINT_OK : EMAIL_PRINT_FAIL;
}

void email_printing_install()
{
    BrowserHost::print_hook_set([](BrowserHost& host, const BrowserHost::PrintRequest& request) -> int32_t {
        // The list is searched at each print, so views listed after the hook was set are found
        // too. A view without a viewer has no message to take headers from and falls through to
        // the general printing.
        for (EmailHtmlViewControl* v : views())
            if (&v->host() == &host && v->viewer)
                return email_view_print(*v->viewer, *v) == EMAIL_PRINT_OK ? BH_S_OK : BH_E_FAIL;
        PrintJob job;
        return html_host_print(host, request, job);
    });
}

} // namespace ostrel
