#pragma once
// DomainLocator: finds the mail servers (MX hosts) of one domain on a worker
// thread while the GUI thread waits with its message pump, behind a
// progress dialog that opens after two seconds, and ends with a message box
// (net_window_calls). The mass-mail engine uses it.
//
// The object is a reference-counted Thread: the caller creates it with new,
// may call locate several times, and releases it. A wait that ends by the
// resolver's time-out or by Cancel lets go of the running look-up, which
// finishes on its own and is then ignored: each look-up asks through a
// resolver of its own (a copy of the settings of resolver), so a later one
// never shares it.

#include "core/string/kx_string.h"
#include "core/threads/kx_thread.h"
#include "net/kx_dns.h"

#include <atomic>
#include <cstdint>

namespace kx {

class WindowBase;
class Icon;

// The code of a look-up that has not finished yet.
constexpr int DOMAIN_LOCATOR_UNFINISHED = DNS_ERROR_NOT_IMPLEMENTED; // 17

class DomainLocator : public Thread {
public:
    // The MX hosts found (";" between them).
    String result_text;
    const Icon* icon = nullptr;
    WindowBase* parent = nullptr;
    String title;
    String progress_text; // empty: "Locating " and the domain
    String error_title;
    String failure_text;
    String box_text; // the text of the last box (also when none was shown)
    String success_title;
    String success_text;
    bool show_progress = true;
    bool show_failure = true;
    bool show_success = false;
    bool show_aborted = true;
    // Close the progress dialog at the end of locate.
    bool close_dialog_at_end = true;
    // Its time-out is also the longest wait.
    DNS_Resolver resolver;
    // The look-up flags of the MX look-up (DNS_LOOKUP_*).
    int32_t mx_options = 4;
    // The result: a DNS code; 17 unfinished, 21 time-out, 23 cancelled, 31
    // the thread could not start.
    int32_t code = DOMAIN_LOCATOR_UNFINISHED;
    void* dialog = nullptr;
    double progress_base = 0.0;
    double progress_span = 1.0;
    String domain;
    uint32_t start_tick_first = 0; // 0: locate not called yet

    DomainLocator();

    // Looks up the MX hosts of domain: true on success (hosts in
    // result_text); code says why not. GUI thread.
    bool locate(const char* domain_name);
    // Destroys the progress dialog when there is one.
    void close_dialog();

protected:
    ~DomainLocator() override;
    void run() override;

private:
    // What the current run found, handed over under the lock.
    String run_domain_;
    String run_result_;
    std::atomic<int32_t> run_code_{DOMAIN_LOCATOR_UNFINISHED};
    // The settings the run copies into a resolver of its own.
    int32_t run_timeout_ = 30000;
    Vector<IP_Address> run_servers_;
    int32_t run_port_ = 53;
    int32_t run_mode_ = 1;
    IP_Address run_local_;
    uint32_t run_flags_ = 4;
};

} // namespace kx
