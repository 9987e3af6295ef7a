// The main timer's idle step for a client of 50 mailboxes with 10 folders
// each (the six stock folders and four of the user's), against summing the
// same unread counts from plain arrays.
//
// Ours, per step: client_idle_work with an empty UI queue, so the idle
// scheduler walks every mailbox (none is due), then what the window shows
// after it: the client's totals over every folder (client_totals), the
// window title and every folder branch's label. The folder counts come
// from a table of plain numbers through the navigation tree's counts seam,
// as the folder panes will answer them from their stores.
// The reference: the same 500 unread and total counts summed from two
// plain int arrays and the title formatted with snprintf.
//
// Goals: at most 2x the reference, and well under one frame (16 ms).

#include "bench/paired_rounds.h"

#include "client/client_settings.h"
#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/main_timer.h"
#include "client/navigation_tree.h"

#include <cstdio>
#include <unordered_map>

namespace kx {
namespace {

using namespace ostrel;

constexpr int k_mailboxes = 50;
constexpr int k_folders = 10;
constexpr int k_steps = 1000;

int g_unread[k_mailboxes * k_folders];
int g_total[k_mailboxes * k_folders];
std::unordered_map<const MailboxControl*, FolderCounts> g_counts;
volatile int64_t g_sink = 0;

FolderCounts counts_of(const MailboxControl& folder)
{
    auto it = g_counts.find(&folder);
    return it == g_counts.end() ? FolderCounts{} : it->second;
}

class QuietUi : public ClientUi {
public:
    uint32_t now() override { return 5000000; }
};
QuietUi g_ui;

void setup()
{
    EmailClient& c = email_client();
    static ClientSettings settings;
    settings.controls_build(nullptr);
    c.settings = &settings;
    c.running = 1;
    (void)client_ui_set(&g_ui);
    for (int m = 0; m < k_mailboxes; ++m) {
        Mailbox* box = c.mailbox_add_by_name(String::from_format("Box %d", m));
        box->folder_set(String::from_format("/nonexistent/box%d", m));
        box->stock_folders_add();
        for (int f = 6; f < k_folders; ++f) {
            String name = String::from_format("Project %d", f);
            (void)box->folder_add(name);
        }
        box->use_periodic = 1;
        box->period_in = 10;
        box->last_receive_tick = 4999000; // not due
        (void)box->mailbox_state_set(MAILBOX_IDLE);
        for (int f = 0; f < box->folders.count && f < k_folders; ++f) {
            const int i = m * k_folders + f;
            g_unread[i] = (i * 7) % 13;
            g_total[i] = 100 + (i * 31) % 977;
            g_counts[box->folders.at(f)] = FolderCounts{g_unread[i], g_total[i]};
        }
    }
    (void)folder_counts_set(counts_of);
}

void ours()
{
    EmailClient& c = email_client();
    client_idle_work();
    const ClientTotals t = client_totals(c, true);
    String title = client_title_text(t.unread);
    int64_t sum = t.unread + title.length;
    for (int m = 0; m < c.mailboxes.count; ++m) {
        const Mailbox* box = c.mailboxes.at(m);
        for (int f = 0; f < box->folders.count; ++f) {
            const MailboxControl& folder = *box->folders.at(f);
            sum += folder_branch_label(folder, folder_counts(folder), false, true).length;
        }
    }
    g_sink = g_sink + sum;
}

void reference()
{
    int64_t unread = 0, total = 0;
    int64_t labels = 0;
    char text[64];
    for (int i = 0; i < k_mailboxes * k_folders; ++i) {
        unread += g_unread[i];
        total += g_total[i];
        labels += std::snprintf(text, sizeof text, " [%d/%d]", g_unread[i], g_total[i]);
    }
    const int n = std::snprintf(text, sizeof text, "[%lld] Email Client", static_cast<long long>(unread));
    g_sink = g_sink + unread + total + labels + n;
}

} // namespace
} // namespace kx

int main(int argc, char** argv)
{
    using namespace kx;
    pair_rounds_parse(argc, argv);
    setup();
    register_pair("idle step, 50 mailboxes x 10 folders, totals, title and labels (x1000; vs plain arrays)",
                  timed_repeated(k_steps, ours), timed_repeated(k_steps, reference), 15);
    return run_pairs(argc, argv, "ours / reference");
}
