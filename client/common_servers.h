#pragma once
// "Test Common Servers" (command 16527): a maintenance run that tries every
// distinct server of the provider table in force (mail_provider.h), each
// POP3 and each IMAP4 server once through the incoming-server test, then
// each SMTP server once through the SMTP test, and shows which of them
// answer. No user name or password is sent; TLS is required with the
// certificates verified.
//
// GUI thread only.

#include <cstdint>

namespace kx {
class IncomingServerTest;
class SmtpServerTest;
class WindowBase;
} // namespace kx

namespace ostrel {

struct MailProvider;

// Each server's time-out, in milliseconds.
inline constexpr int32_t COMMON_SERVER_TIMEOUT = 10000;

// Fills the two tests from the table's rows, in table order: a non-empty
// POP3 or IMAP4 server not seen before for its protocol goes into the
// incoming test, a non-empty SMTP server (trimmed of blanks) not seen
// before into the SMTP test; the time-outs and the TLS mode are set.
void common_servers_tests_fill(const MailProvider* rows, kx::IncomingServerTest& incoming, kx::SmtpServerTest& smtp);

// The command: "Test Common Incoming", then "Test Common SMTP".
void common_servers_test(kx::WindowBase* parent);

// Registers the command with the dispatcher.
void common_servers_install();

} // namespace ostrel
