#pragma once
// The mailbox a receive bench's own process receives into: a fresh folder
// with the stock folders, the loopback server on the port given, the
// messages kept on the server.

#include "client/email_client.h"
#include "client/mailbox.h"

#include <filesystem>

namespace ostrel {

inline Mailbox* bench_mailbox_make(const char* folder, int protocol, int port, const char* user,
                                   const char* password)
{
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    email_client().running = 1;
    Mailbox* box = email_client().mailboxes.add_new();
    box->name = kx::String::from_cstr("Bench");
    box->email = kx::String::from_cstr("bench@example.test");
    box->folder_set(kx::String::from_cstr(folder));
    box->stock_folders_add();
    box->folders.at(0)->folder_set(kx::String::from_cstr(folder));
    box->auto_detect_in = 0;
    box->server = kx::String::from_cstr("127.0.0.1");
    box->protocol_in = protocol;
    box->port = port;
    box->user = kx::String::from_cstr(user);
    box->password = kx::String::from_cstr(password);
    box->delete_from_server = 0;
    return box;
}

} // namespace ostrel
