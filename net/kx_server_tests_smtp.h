#pragma once
// The SMTP server test (see kx_server_tests.h): for each server of its
// connection, connect (greeting, EHLO, TLS, login) and, for a server used
// without login, the relay probe: MAIL FROM the server's postmaster and
// RCPT TO an address in a reserved ".example" domain. A server used without
// a login must accept mail for outside recipients to be of use for sending;
// one that refuses it fails with 3014 (it wants a user name and password).
// The probe ends before DATA and the test closes with QUIT.

#include "net/kx_server_tests.h"
#include "net/kx_smtp.h"
#include "net/kx_smtp_ssl.h"

namespace kx {

class SmtpServerTest : public ServerTest {
public:
    // Its servers list holds the servers to test.
    SMTP_SSL_Connection connection;
    // Send neither MAIL FROM nor RCPT TO.
    bool no_relay_probe = false;

protected:
    ~SmtpServerTest() override = default;
    void run() override;

private:
    void test_one(int index);
};


} // namespace kx
