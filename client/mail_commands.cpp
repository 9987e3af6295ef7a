/*
 * Connects command numbers to small handlers that pass the work on to the receive, send and spam
 * operations. Both arguments are ignored, except in the handler that takes a mailbox index from
 * the second one.
 */
#include "client/mail_commands.h"

#include "client/client_commands.h"
#include "client/mail_operations.h"

#include <cstdint>

namespace ostrel {
namespace {

void on_receive_all(int32_t, int32_t) { receive_all(); }
void on_receive_selected(int32_t, int32_t) { mailbox_receive_selected(); }
void on_receive_stop(int32_t, int32_t) { receive_stop(); }
// "Receive one": the chosen entry's value is the mailbox's index.
void on_receive_one(int32_t, int32_t value) { mailbox_make_due(int(value)); }
void on_send_all(int32_t, int32_t) { send_all(); }
// The result can be dropped: with no mailbox selected, mailbox_send_all_selected shows its own
// message.
void on_send_all_selected(int32_t, int32_t) { (void)mailbox_send_all_selected(); }
void on_send_stop(int32_t, int32_t) { send_stop(); }
void on_spam_abort(int32_t, int32_t) { spam_check_abort_request(); }

} // namespace

void mail_commands_install()
{
    struct Own {
        int32_t id;
        CommandHandler fn;
    };
    static const Own own[] = {
        {16404, on_send_stop},  {16407, on_receive_stop},      {COMMAND_RECEIVE_SELECTED, on_receive_selected},
        {16424, on_spam_abort}, {16434, on_send_all},          {COMMAND_RECEIVE_ALL, on_receive_all},
        {16531, on_send_all_selected}, {COMMAND_RECEIVE_ONE, on_receive_one},
    };
    // The table is constant, so a repeated call sets the same handler for each id again.
    for (const Own& o : own)
        (void)command_handler_set(o.id, o.fn);
}

} // namespace ostrel
