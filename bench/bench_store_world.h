#pragma once
// The world of the benches that move a selection between folders of one
// mailbox: a mailbox "bench" with its stock folders, each bound to a store,
// the delete's progress and boxes silenced; and the files both sides of a
// pair start each round from.

#include "bench/paired_rounds.h"
#include "tests/support/file_text.h"

#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/message_delete.h"
#include "client/store/message_store.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::bench_store {

// A message of some 2 KB, its number in its sender, subject and Message-ID.
inline std::string message_text(int i)
{
    std::string m = "From: Sender <sender" + std::to_string(i) + "@example.test>\r\n"
                    "To: Someone <sink@example.test>\r\n"
                    "Subject: Message number " + std::to_string(i) + "\r\n"
                    "Date: Tue, 01 Dec 2026 09:59:00 +0000\r\n"
                    "Message-ID: <bench." + std::to_string(i) + "@example.test>\r\n\r\n";
    while (m.size() < 2048)
        m += std::string(70, static_cast<char>('a' + m.size() % 26)) + "\r\n";
    return m;
}

inline void run(const std::string& command)
{
    if (std::system(command.c_str()) != 0)
        throw kx::PairSkipped("failed: " + command);
}

// Writes count messages into dir as EM%06d.eml, after emptying it and other.
inline void files_write(const std::string& dir, const std::string& other, int count)
{
    run("rm -rf '" + dir + "' '" + other + "' && mkdir -p '" + dir + "' '" + other + "'");
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/EM%06d.eml", i);
        test_world::write_file(dir + name, message_text(i));
    }
}

struct World {
    Mailbox* box = nullptr;
    std::vector<std::unique_ptr<MessageStore>> stores;
};

inline uint32_t still() { return 0; }
inline void quiet_box(const char*, const char*, const char*) {}

// The mailbox "bench" in root, every folder bound to a store of its own.
inline void world_open(World& world, const std::string& root)
{
    EmailClient& c = email_client();
    world.box = c.mailbox_add_by_name(kx::String::from_cstr("bench"));
    const std::string dir = root + "/bench";
    world.box->folder_set(kx::String::from_cstr(dir.c_str()));
    world.box->stock_folders_add();
    (void)world.box->mailbox_state_set(MAILBOX_IDLE);
    for (int i = 0; i < world.box->folders.count; ++i) {
        MailboxControl* f = world.box->folders.at(i);
        auto store = std::make_unique<MessageStore>();
        f->store_bind(*store);
        f->store = store.get();
        world.stores.push_back(std::move(store));
    }
    DeleteUi ui;
    ui.tick = still;
    ui.box = quiet_box;
    (void)delete_ui_set(ui);
}

// The folder a store holds, as a path.
inline std::string folder_of(const MailboxControl& f)
{
    return std::string(f.store->folder.data, size_t(f.store->folder.length));
}

} // namespace ostrel::bench_store
