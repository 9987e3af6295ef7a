#pragma once
// EmailClient: the client's whole running state in one object, for the
// life of the process. The start-up fills it, the main timer and the mail
// operations drive it, the closing empties it and the global settings file
// keeps part of it; every command and job handler reaches the client
// through it.
//
// Threads: only the GUI thread changes it, except the flags the spam
// filter's worker sets; the workers read the byte flags, the mailbox list
// and the settings without a lock while they hold a mailbox busy.
//
// The windows, the icons, the navigation tree, the settings object and the
// toolbar are held by pointer and come with the parts of the client that
// make them.

#include "client/mailbox.h"
#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"

#include <cstdint>

namespace ostrel {

class ClientSettings;
struct ComposeRequest;

class EmailClient {
public:
    uint8_t running = 0;              // set when the start-up has finished
    uint8_t starting = 0;             // while the start-up runs
    uint8_t closing = 0;              // while the client closes
    uint8_t first_run = 0;            // client.dat did not exist when the settings were loaded
    uint8_t suspended = 0;            // while the computer is suspended
    uint8_t register_after_startup = 0;
    uint8_t spam_stop = 0;
    uint8_t receive_stop = 0;
    uint8_t send_stop = 0;
    uint8_t timer_step_active = 0;    // the main timer's re-entry guard
    void* main_window = nullptr;
    // -1 until the first count after start-up, which is then never taken
    // for newly arrived mail.
    int32_t unread_total = -1;
    int32_t receive_error_windows = 0;
    int32_t idle_scheduler_depth = 0;
    uint32_t idle_scheduler_tick = 0; // the scheduler's last run (0: none yet)
    kx::Vector<Mailbox, false> mailboxes; // in the user's order
    void* navigation_tree = nullptr;
    ClientSettings* settings = nullptr;
    // Set when the workers start; then the tick of the last automatic save
    // (0: none is due).
    uint32_t workers_started_tick = 0;
    uint32_t folder_queues_tick = 0; // the last folder-queue pass; 0 before the first
    uint32_t receive_not_before_tick = 0; // set by Snooze; 0: no restriction
    // The choices last made in the compose window for delivery-status and
    // reading-confirmation requests ("DSN" and "RCR" set to 1).
    uint8_t dsn_last = 0;
    uint8_t rcr_last = 0;

    EmailClient() = default;
    EmailClient(const EmailClient&) = delete;
    EmailClient& operator=(const EmailClient&) = delete;

    // Appends a new mailbox of that name unless one of exactly that name
    // exists (then none).
    Mailbox* mailbox_add_by_name(const kx::String& name);
    // The position of that very mailbox in the list; -1 when absent.
    int mailbox_index(const Mailbox* mailbox) const;
    // The mailbox at position i: a position outside the list is a fault in
    // the program (the list's fatal error).
    Mailbox* mailbox_at(int i) const { return mailboxes.at(i); }
    // Removes and destroys the mailbox at position i.
    void mailbox_remove_at(int i);

    // Every way of writing a message ends here (client/compose/
    // compose_command.cpp): true when the message was queued, written back
    // or handed to the mass mailing; false when nothing was composed.
    bool compose(ComposeRequest& request);
};

// The one client object.
EmailClient& email_client();

} // namespace ostrel
