#pragma once
// A mass mailing for the sending built-ins: an SMTP Server Table, the
// message being merged (its server and delayed-send time are kept for the
// test to read) and, when `smtp_host` is set, SMTP settings that send
// through that server.

#include "qmerge/qmerge_interpreter.h"

#include "core/time/kx_date.h"
#include "message/kx_email.h"
#include "net/kx_smtp_ssl.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace qmerge_test {

class SendingHost : public ostrel::QMergeHost {
public:
    bool message_present = true;
    std::vector<std::string> table = {"smtp1.example.test", "Relay-Two"};
    std::string server;        // the message's SMTP server
    kx::DateTime send_time;    // the message's delayed-send time
    int send_time_sets = 0;
    std::string smtp_host;     // empty: the settings name no server
    int smtp_port = 0;
    uint32_t tls_mode = 0;

    bool mailing_active() override { return true; }
    bool smtp_configure(kx::SMTP_SSL_Connection& connection, kx::Email&) override
    {
        if (!smtp_host.empty())
            connection.server_add(kx::String::from_cstr(smtp_host.c_str()), static_cast<uint32_t>(smtp_port), 0,
                                  kx::String(), kx::String());
        connection.helo_domain = kx::String::from_cstr("client.example.test");
        connection.tls_mode = tls_mode;
        connection.socket.timeout_ms = 20000;
        return true;
    }
    bool smtp_server_exists(const kx::String& name) override
    {
        const std::string n = name.data ? std::string(name.data, static_cast<size_t>(name.length)) : std::string();
        for (const std::string& entry : table)
            if (entry.size() == n.size() &&
                std::equal(entry.begin(), entry.end(), n.begin(), [](char a, char b) {
                    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                }))
                return true;
        return false;
    }
    bool message_server_set(const kx::String& name) override
    {
        if (!message_present)
            return false;
        server.assign(name.data ? name.data : "", static_cast<size_t>(name.length));
        return true;
    }
    bool message_send_time_set(const kx::DateTime& when) override
    {
        if (!message_present)
            return false;
        send_time = when;
        ++send_time_sets;
        return true;
    }
};

} // namespace qmerge_test
