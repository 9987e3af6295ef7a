#include "net/kx_domain_locator.h"

#include "net/kx_net_windows.h"
#include "system/input/kx_input.h"
#include "system/process/kx_pump.h"
#include "system/time/kx_ticks.h"

namespace kx {

namespace {

// Ends the run's query once the locator has let go of it.
bool locator_abort(int64_t, int64_t, int32_t, void* data) { return static_cast<Thread*>(data)->stop_is_requested(); }

} // namespace

DomainLocator::DomainLocator()
    : title(String::from_cstr("Resolving Domain")),
      error_title(String::from_cstr("Error")),
      failure_text(String::from_cstr("The DNS operation failed.\r\n\r\n")),
      success_title(String::from_cstr("Success")),
      success_text(String::from_cstr("Domain resolved successfully.\r\n\r\n"))
{
}

DomainLocator::~DomainLocator() { close_dialog(); }

void DomainLocator::close_dialog()
{
    const NetWindowCalls* calls = net_window_calls();
    if (dialog && calls && calls->progress_close)
        calls->progress_close(dialog);
    dialog = nullptr;
}

void DomainLocator::run()
{
    String name;
    uint32_t flags;
    DNS_Resolver r;
    {
        CriticalSectionGuard hold(lock);
        name = run_domain_;
        flags = run_flags_;
        r.timeout_ms = run_timeout_;
        r.set_servers(run_servers_);
        r.port = run_port_;
        r.mode = run_mode_;
        r.local_address = run_local_;
    }
    r.abort_callback = locator_abort;
    r.abort_data = static_cast<Thread*>(this);
    String hosts;
    const int result = r.lookup_mx(name, hosts, flags);
    CriticalSectionGuard hold(lock);
    if (!stop_is_requested()) {
        run_result_ = hosts;
        run_code_.store(result);
    }
}

bool DomainLocator::locate(const char* domain_name)
{
    const NetWindowCalls* calls = net_window_calls();
    if (start_tick_first == 0)
        start_tick_first = tick_count() | 1;
    result_text.clear();
    box_text.clear();
    WaitCursor cursor;
    if (dialog && calls && calls->progress_set)
        calls->progress_set(dialog, progress_base);

    domain = String::from_cstr(domain_name ? domain_name : "");
    {
        CriticalSectionGuard hold(lock);
        run_domain_ = domain;
        run_result_.clear();
        run_flags_ = static_cast<uint32_t>(mx_options);
        run_timeout_ = resolver.timeout_ms;
        run_servers_ = resolver.servers;
        run_port_ = resolver.port;
        run_mode_ = resolver.mode;
        run_local_ = resolver.local_address;
    }
    run_code_.store(DOMAIN_LOCATOR_UNFINISHED);
    if (!start(3)) {
        cursor.end();
        code = DNS_ERROR_UNKNOWN;
        box_text = String::from_cstr("Failed to spawn the worker thread.");
        if (calls && calls->box_show)
            calls->box_show(parent, NET_BOX_ERROR, "Error", box_text.data, nullptr);
        return false;
    }

    const uint32_t limit = resolver.timeout_ms > 0 ? static_cast<uint32_t>(resolver.timeout_ms) : 0;
    for (;;) {
        if (dialog)
            messages_pump_for(50);
        else
            messages_pump_no_input_for(50);
        if (finished.load()) {
            code = run_code_.load();
            break;
        }
        const uint32_t elapsed = elapsed_ms();
        if (elapsed >= limit) {
            code = DNS_ERROR_TIMEOUT;
            terminate();
            break;
        }
        if (dialog && calls->progress_cancelled && calls->progress_cancelled(dialog)) {
            code = DNS_ERROR_ABORTED;
            terminate();
            break;
        }
        if (show_progress && !dialog && calls && calls->progress_open &&
            ticks_since(start_tick_first) >= 2000) {
            String text = progress_text;
            if (text.length == 0)
                text = String::from_cstr("Locating ").concat_cstr(domain.data ? domain.data : "");
            dialog = calls->progress_open(parent, title.data ? title.data : "", text.data, icon);
            cursor.end();
            messages_pump();
        }
        if (dialog && calls->progress_set)
            calls->progress_set(dialog, progress_base + progress_span * elapsed / (limit ? limit : 1));
    }
    if (code != DNS_ERROR_TIMEOUT && code != DNS_ERROR_ABORTED) {
        CriticalSectionGuard hold(lock);
        result_text = run_result_;
    }

    if (dialog) {
        if (calls->progress_set)
            calls->progress_set(dialog, progress_base + progress_span);
        if (close_dialog_at_end)
            close_dialog();
    }
    cursor.end();

    if (code == DNS_ERROR_ABORTED) {
        if (show_aborted && calls && calls->box_show)
            calls->box_show(parent, NET_BOX_ERROR, "Aborted", "The DNS operation was aborted by the user.", nullptr);
        return false;
    }
    if (code != DNS_SUCCESS) {
        box_text = failure_text;
        box_text.append_format("Domain: %s\r\nCode %d: %s", domain.data ? domain.data : "", code, dns_error_text(code));
        if (show_failure && calls && calls->box_show)
            calls->box_show(parent, NET_BOX_ERROR, error_title.data ? error_title.data : "", box_text.data, nullptr);
        return false;
    }
    box_text = success_text;
    box_text.append_format("Domain: %s\r\nResult: %s", domain.data ? domain.data : "",
                           result_text.data ? result_text.data : "");
    if (show_success && calls && calls->box_show)
        calls->box_show(parent, NET_BOX_INFORMATION, success_title.data ? success_title.data : "", box_text.data,
                        nullptr);
    return true;
}

} // namespace kx
