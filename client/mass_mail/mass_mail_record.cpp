// The record of the mass mailing being sent (see mass_mail_record.h).

#include "client/mass_mail/mass_mail_record.h"

#include "client/data_folder.h"
#include "core/text/kx_codepage.h"
#include "files/ops/kx_file_copy.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_path.h"
#include "massmail/massmail_send_operation.h"
#include "window/kx_message_box.h"

#include <cctype>
#include <set>

namespace ostrel {

using namespace kx;

namespace {

std::string text_of(const String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : ""; }

// The addresses of a list file, one a line, lower-cased.
void addresses_add(const std::string& path, std::set<std::string>& out)
{
    String text;
    if (file_read_string(path.c_str(), text, 0) != 0)
        return;
    const std::string all = text_of(text);
    size_t at = 0;
    while (at < all.size()) {
        size_t end = all.find_first_of("\r\n", at);
        if (end == std::string::npos)
            end = all.size();
        std::string line = all.substr(at, end - at);
        const size_t a = line.find_first_not_of(" \t");
        if (a != std::string::npos) {
            line = line.substr(a, line.find_last_not_of(" \t") - a + 1);
            for (char& c : line)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            out.insert(line);
        }
        at = end + 1;
    }
}

// The recipients the record says the mailing reached, lower-cased.
std::set<std::string> reached();

} // namespace

std::string mass_mail_record_path(const char* name)
{
    return text_of(path_join(client_data_folder(), String::from_cstr(name)));
}

MailingCutShort mass_mail_cut_short()
{
    MailingCutShort m;
    String subject;
    if (file_read_string(mass_mail_record_path(MASS_MAIL_RECORD_NAME).c_str(), subject, 0) != 0)
        return m;
    m.cut_short = true;
    m.subject = text_of(subject);
    while (!m.subject.empty() && (m.subject.back() == '\n' || m.subject.back() == '\r'))
        m.subject.pop_back();
    m.sent = int(reached().size());
    return m;
}

namespace {

std::set<std::string> reached()
{
    std::set<std::string> sent, noted, refused;
    addresses_add(mass_mail_record_path(MASS_MAIL_SENT_NAME), sent);
    addresses_add(mass_mail_record_path(MASS_MAIL_SENDING_NAME), noted);
    addresses_add(mass_mail_record_path(MASS_MAIL_FAILED_NAME), refused);
    // Noted and then refused by the server: not reached.
    for (const std::string& a : noted)
        if (!refused.count(a))
            sent.insert(a);
    return sent;
}

} // namespace

std::string mass_mail_cut_short_text(const MailingCutShort& m)
{
    return "The mass mailing \"" + m.subject + "\" was cut short: " + std::to_string(m.sent) +
           (m.sent == 1 ? " recipient was sent." : " recipients were sent.");
}

void mass_mail_record_attach(SendOperation& op, bool resume)
{
    const std::string sent = mass_mail_record_path(MASS_MAIL_SENT_NAME);
    const std::string sending = mass_mail_record_path(MASS_MAIL_SENDING_NAME);
    const std::string failed = mass_mail_record_path(MASS_MAIL_FAILED_NAME);
    op.success_file = String::from_cstr(sent.c_str());
    op.sending_file = String::from_cstr(sending.c_str());
    op.failure_file = String::from_cstr(failed.c_str());
    op.exclusions_external.clear();
    if (!resume) {
        (void)file_remove(mass_mail_record_path(MASS_MAIL_RECORD_NAME).c_str(), 0);
        (void)file_remove(sent.c_str(), 0);
        (void)file_remove(sending.c_str(), 0);
        (void)file_remove(failed.c_str(), 0);
        return;
    }
    // The Sending File names every recipient reached, the refused ones
    // left out (they are tried again), and is excluded with the Success
    // File; this run adds its own to both.
    std::string text;
    for (const std::string& a : reached())
        text += a + "\r\n";
    (void)file_replace_atomic(sending.c_str(), text.data(), int64_t(text.size()));
    (void)file_remove(failed.c_str(), 0);
    std::string files = sending;
    if (path_exists(sent.c_str()))
        files += ";" + sent;
    op.exclusions_external = String::from_cstr(files.c_str());
}

void mass_mail_record_begin(const std::string& subject)
{
    const std::string text = subject + "\r\n";
    (void)file_replace_atomic(mass_mail_record_path(MASS_MAIL_RECORD_NAME).c_str(), text.data(),
                              int64_t(text.size()));
}

void mass_mail_record_end()
{
    // The record goes first: without it the lists are never read.
    (void)file_remove(mass_mail_record_path(MASS_MAIL_RECORD_NAME).c_str(), 0);
    (void)file_remove(mass_mail_record_path(MASS_MAIL_SENT_NAME).c_str(), 0);
    (void)file_remove(mass_mail_record_path(MASS_MAIL_SENDING_NAME).c_str(), 0);
    (void)file_remove(mass_mail_record_path(MASS_MAIL_FAILED_NAME).c_str(), 0);
}

void mass_mail_cut_short_notice(WindowBase*)
{
    const MailingCutShort m = mass_mail_cut_short();
    if (!m.cut_short)
        return;
    const std::string text = mass_mail_cut_short_text(m) + "\r\n\r\nSending it again with Mass Mail skips them.";
    // Shown as the start-up's other boxes are, before the main window is:
    // without an owner. The subject is UTF-8, as the mailing merges.
    String wide;
    (void)multibyte_to_wide(text.c_str(), int(text.size()), wide, CP_UTF8_CODEPAGE);
    message_box_w(u"Mass Mail", reinterpret_cast<const char16_t*>(wide.data), MESSAGE_BOX_INFORMATION, nullptr, nullptr);
}

} // namespace ostrel
