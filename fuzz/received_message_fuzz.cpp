// A downloaded message as the receive engine first handles it: the POP3
// clean-up, the removal of the sender's state lines, the header reads, and
// the bounce tests of the incoming script (with no phrase lists: the
// parser and the section walk are what is tried). The first byte chooses
// POP3 or IMAP.

#include "client/bounce.h"
#include "client/receive/receive_engine.h"
#include "message/kx_cracked_email.h"
#include "message/kx_email_header.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    static bool once = [] {
        ostrel::bounce_folder_set("/nonexistent-bounce-lists");
        return true;
    }();
    (void)once;
    const bool pop3 = data[0] & 1;
    kx::String text;
    text.set(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    ostrel::received_text_prepare(text, pop3);
    ostrel::received_state_lines_remove(text);
    (void)kx::raw_header_value(text, "Message-ID");
    (void)kx::raw_header_value(text, "From");
    kx::CrackedEmail message;
    (void)message.crack(text);
    (void)ostrel::message_is_soft_bounce(message);
    (void)ostrel::message_is_hard_bounce(message);
    return 0;
}
