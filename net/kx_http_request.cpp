/*
 * Runs HTTP requests for callers that keep no connection of their own: directly, with a progress
 * callback, through a status cache, or on a worker thread behind an optional dialog. Each request
 * gets a fresh HttpsConnection. For the dialog form, the calling thread fills an
 * HttpRequestThread, starts it, then pumps messages and drains its jobs until the done job or a
 * cancel; the answer is read only after the done job. The code also builds multipart forms, gives
 * texts for status codes and looks for a default route. The status table, the dialog calls and the
 * connectivity hook are shared by the whole process.
 */
#include "net/kx_http_request.h"

#include "core/containers/kx_hash_table.h"
#include "core/containers/kx_vector.h"
#include "core/runtime/kx_never_destroyed.h"
#include "core/threads/kx_thread_lock.h"
#include "system/process/kx_process.h"
#include "system/process/kx_pump.h"
#include "system/time/kx_ticks.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstdarg>
#include <cstring>

namespace kx {

namespace {

// --- one request ---------------------------------------------------------

int request_on(HttpsConnection& connection, String* result, uint32_t flags, const String& url, const char* extra,
               const IP_Address* bind)
{
    if (bind)
        connection.bind_address = *bind;
    // The null address leaves the host to be resolved from the URL; bind only chooses the local
    // end.
    return connection.request(url, result, flags, extra, nullptr);
}

// --- the status cache ----------------------------------------------------

// Guards the table; never held during a request. Never destroyed, like the
// table: a detached request may still ask while the process ends.
NeverDestroyed<CriticalSection> g_status_lock;

// Last known status by URL text. The language makes the first construction thread-safe, but not
// the use of the entries, so the reference and pointers into the table are used only while
// g_status_lock is held.
HashTable<int, String>& status_table()
{
    // Never destroyed: a worker may still ask while the process ends.
    static HashTable<int, String>* t = new HashTable<int, String>();
    return *t;
}

// --- the form ------------------------------------------------------------

// A boundary that no value holds as a delimiter: the usual one, else the
// usual one with a number after it.
String form_boundary(const Vector<const char*>& values)
{
    String boundary;
    // Ends because the values are finite text and each round tries a new suffix. With B for the
    // usual boundary, a value holding "--B" rejects round 0, and "--B-1" is then accepted unless
    // some value holds that too.
    for (int n = 0;; ++n) {
        // Setting the text anew drops the suffix of the round before, so "-2" replaces "-1" and
        // does not follow it.
        boundary.set(HTTP_FORM_BOUNDARY, KX_ALL);
        if (n > 0)
            boundary.append_format("-%d", n);
        const String delimiter("--", boundary);
        bool clash = false;
        for (int i = 0; i < values.count && !clash; ++i) {
            const char* value = *values.get(i);
            // A null value has no text to clash with; form_build sends it as an empty part.
            clash = value && std::strstr(value, delimiter.data) != nullptr;
        }
        if (!clash)
            return boundary;
    }
}

// A field name inside the quotes of Content-Disposition: the quote and line
// breaks escaped as HTML forms escape them, so no name can end the
// parameter or the part's header early.
void append_field_name(String& out, const char* name)
{
    // The percent sign itself passes unchanged: a"b becomes a%22b, and a name that already reads
    // a%22b looks the same on the wire.
    for (const char* p = name; *p; ++p) {
        if (*p == '"')
            out.append_cstr("%22");
        else if (*p == '\r')
            out.append_cstr("%0D");
        else if (*p == '\n')
            out.append_cstr("%0A");
        else
            out.append_bytes(p, 1);
    }
}

// Writes the form's two header lines, the blank line and the body as one text. Names and values
// are parallel lists: index i of both makes one part. With no fields the body is just the closing
// delimiter.
void form_build(String* result, const Vector<const char*>& names, const Vector<const char*>& values)
{
    if (!result)
        return;
    const String boundary = form_boundary(values);
    // The body is built apart because its length must stand in the header before it. It is also
    // finished before result is cleared, so a value may point into the old text of result.
    String body;
    for (int i = 0; i < names.count; ++i) {
        body.append_cstr("--");
        body.append(boundary);
        body.append_cstr("\r\nContent-Disposition: form-data; name=\"");
        append_field_name(body, *names.get(i));
        body.append_cstr("\"\r\n\r\n");
        if (const char* value = *values.get(i))
            body.append_cstr(value);
        body.append_cstr("\r\n");
    }
    body.append_cstr("--");
    body.append(boundary);
    body.append_cstr("--\r\n");
    result->clear();
    result->append_cstr("Content-Type: multipart/form-data; boundary=");
    result->append(boundary);
    // The count covers the body alone, from the first "--" to the last line break. A single field
    // a with value 1 and a boundary of L characters gives 57 + 2L bytes.
    result->append_format("\r\nContent-Length: %d\r\n\r\n", body.length);
    result->append(body);
}

// --- the dialog ----------------------------------------------------------

std::atomic<const HttpProgressDialogCalls*> g_dialog{nullptr};

// Runs on the worker thread, inside connection.request, and so touches no window: it queues the
// report for the waiting thread. The returned stop request is how a cancel reaches the request,
// which makes progress reports the points where it can end early.
bool thread_progress(int64_t position, int64_t total, const char* text, void* data)
{
    HttpRequestThread* thread = static_cast<HttpRequestThread*>(data);
    GenericCommand job(HTTP_JOB_PROGRESS, static_cast<intptr_t>(position), static_cast<intptr_t>(total));
    // The text is copied into the job, since the job is read later on another thread. A null text
    // leaves the job's text empty, which the waiting loop takes as unchanged.
    if (text)
        job.text.set(text, KX_ALL);
    thread->job_put(job);
    return thread->stop_is_requested();
}

// A round of the wait: the windows' messages are pumped in slices this
// long, and the dialog refreshed when no job came for a whole round.
constexpr uint32_t k_pump_slice_ms = 10;
constexpr uint32_t k_refresh_ms = 100;

} // namespace

// --- one request ---------------------------------------------------------

int http_request(String* result, uint32_t flags, const String& url, const char* extra, const IP_Address* bind)
{
    HttpsConnection connection;
    return request_on(connection, result, flags, url, extra, bind);
}

int http_request_progress(String* result, uint32_t flags, const String& url, const char* extra,
                          const IP_Address* bind, HttpProgressCallback callback, void* data)
{
    // The callback runs on the caller's own thread, within this call, so data need only live until
    // it returns.
    HttpsConnection connection;
    connection.progress_callback = callback;
    connection.progress_data = data;
    return request_on(connection, result, flags, url, extra, bind);
}

// Asks with HEAD and remembers the answer for the life of the process. The client's own codes are
// kept like server statuses: after a 1007, later calls for that URL return 1007 without a request.
// A stored 0 counts as not known.
int http_url_status(const String& url_w, const IP_Address* bind)
{
    {
        CriticalSectionGuard guard(g_status_lock.get());
        const int* known = status_table().find_value(url_w);
        if (known && *known != 0)
            return *known;
    }
    // The lock is free here, so a slow server does not hold up lookups of other URLs. Two threads
    // may therefore ask for the same URL at once; the first non-zero code stored stays, and each
    // caller returns the code it got itself.
    const int code = http_request(nullptr, HTTP_HEAD | HTTP_WIDE_URL, url_w, nullptr, bind);
    CriticalSectionGuard guard(g_status_lock.get());
    HashTable<int, String>& t = status_table();
    // The first store sizes the table. The check is made under the lock, so only one thread does
    // it.
    if (t.buckets.count == 0)
        t.init(hash_chains_for(15));
    int* stored = t.find_value(url_w);
    if (!stored)
        t.set(url_w, code);
    else if (*stored == 0)
        *stored = code;
    return code;
}

// --- the form ------------------------------------------------------------

void http_form_data(String* result, ...)
{
    Vector<const char*> names;
    Vector<const char*> values;
    va_list args;
    va_start(args, result);
    for (;;) {
        // Arguments come as name, value pairs and a null name ends them; no value is read after
        // it. The end must be passed as a null pointer, as a plain 0 would be an int. A null value
        // does not end the list.
        const char* name = va_arg(args, const char*);
        if (!name)
            break;
        names.add(name);
        values.add(va_arg(args, const char*));
    }
    va_end(args);
    // The lists hold the caller's pointers, not copies, so the strings must stay valid until the
    // form is built.
    form_build(result, names, values);
}

void http_form_data_list(String* result, const char* const* pairs)
{
    Vector<const char*> names;
    Vector<const char*> values;
    // The array must end with a null in a name's place: "a", "1", "b", null, null gives a=1 and an
    // empty b. A null array gives a form without fields.
    for (const char* const* p = pairs; p && *p; p += 2) {
        names.add(p[0]);
        values.add(p[1]);
    }
    form_build(result, names, values);
}

// --- status texts --------------------------------------------------------

const char* http_status_text(int code)
{
    // Takes server statuses and the client's codes alike. The texts are literals, not to be freed,
    // and an unlisted code such as 418 gives an empty text, never null.
    switch (code) {
    case 100: return "HTTP 'continue' not supported";
    case 200: return "OK";
    case 201: return "Creation successful";
    case 202: return "Accepted";
    case 203: return "Non-authoritative information";
    case 204: return "No content";
    case 205: return "Reset content";
    case 206: return "Partial content";
    case 207: return "Multi-status";
    case 300: return "Multiple choices";
    case 301:
    case 308: return "Moved permanently";
    case 302:
    case 303:
    case 307: return "Moved temporarily";
    case 304: return "Not modified";
    case 305: return "Use proxy";
    case 400: return "Bad request";
    case 401: return "Unauthorized";
    case 402: return "Payment required";
    case 403: return "Forbidden";
    case 404: return "Not found";
    case 405: return "Method not allowed";
    case 406: return "Not acceptable";
    case 407: return "Proxy authentication required";
    case 408: return "Request timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length required";
    case 412: return "Precondition failed";
    case 413: return "Request entity too large";
    case 414: return "URI too large";
    case 415: return "Unsupported media type";
    case 416: return "Requested range not satisfiable";
    case 417: return "Expectation failed";
    case 419: return "Authentication timeout";
    case 421: return "Misdirected request";
    case 422: return "Unprocessable";
    case 423: return "Resource locked";
    case 424: return "Failed dependency";
    case 426: return "Upgrade required";
    case 429: return "Too many requests";
    case 431: return "Headers too large";
    case 440: return "Session expired";
    case 444: return "No response";
    case 450: return "Blocked by Parental Controls";
    case 451: return "Censored";
    case 500:
    case 520: return "Internal server error";
    case 501: return "Not implemented";
    case 502: return "Bad gateway";
    case 503: return "Service unavailable";
    case 504: return "Gateway timeout";
    case 505: return "HTTP version not supported";
    case 507: return "Insufficient storage";
    case 508: return "Loop detected";
    case 511: return "Authentication required";
    case HTTP_ERROR_SOCKET_READ: return "Failed to retrieve data from socket";
    case HTTP_ERROR_UNEXPECTED_RESPONSE: return "Unexpected response from server";
    case HTTP_ERROR_UNKNOWN_LENGTH: return "Unknown length of request entity";
    case HTTP_ERROR_EMPTY_REQUEST: return "Empty request";
    case HTTP_ERROR_CONNECT: return "Failed to connect";
    case HTTP_ERROR_ABORTED: return "Aborted by the user";
    case HTTP_ERROR_TIMEOUT: return "Timeout error";
    case HTTP_ERROR_DNS: return "DNS resolution failed";
    case HTTP_ERROR_CREATE_SOCKET: return "Failed to create socket";
    case HTTP_ERROR_CREATE_TLS: return "Failed to create SSL session";
    case HTTP_ERROR_TLS_NEGOTIATION: return "SSL negotiation failed";
    case HTTP_ERROR_SEND: return "Failed to send request";
    case HTTP_ERROR_INVALID_PARAMETER: return "Invalid parameter";
    case HTTP_ERROR_CONNECTION_DROPPED: return "Connection dropped";
    default: return "";
    }
}

namespace {

// Null means that the kernel's routing tables decide.
std::atomic<bool (*)()> g_internet_connected_hook{nullptr};

// A route to everywhere (destination and prefix 0) through an interface
// other than the loopback one, in a kernel routing table: ipv6 picks the
// /proc/net/ipv6_route columns (destination, prefix ... interface last),
// else the /proc/net/route ones (interface, destination, ..., flags; the
// route must be up).
bool default_route_in(const char* table, bool ipv6)
{
    // A table that cannot be opened, as when the kernel has no IPv6, counts as having no default
    // route.
    FILE* f = std::fopen(table, "r");
    if (!f)
        return false;
    char line[512];
    bool found = false;
    bool first = true;
    while (!found && std::fgets(line, sizeof line, f)) {
        if (!ipv6 && first) { // the heading
            first = false;
            continue;
        }
        char iface[64] = {}, dest[64] = {}, prefix[16] = {};
        unsigned flags = 0;
        if (ipv6) {
            char gw[64], src[64], src_prefix[16], metric[16], ref[16], use[16], fl[16];
            // The widths leave room for the closing null in each array. A line that does not give
            // all ten columns is passed over, so the tests below see only filled fields.
            if (std::sscanf(line, "%63s %15s %63s %15s %63s %15s %15s %15s %15s %63s", dest, prefix, src,
                            src_prefix, gw, metric, ref, use, fl, iface) != 10)
                continue;
            flags = static_cast<unsigned>(std::strtoul(fl, nullptr, 16));
            // RTF_REJECT marks an unreachable route.
            found = std::strspn(dest, "0") == std::strlen(dest) && std::strcmp(prefix, "00") == 0 &&
                    (flags & 0x0200) == 0 && std::strcmp(iface, "lo") != 0;
        } else {
            char mask[64] = {};
            char gw[64];
            int refcnt, use, metric;
            if (std::sscanf(line, "%63s %63s %63s %x %d %d %d %63s", iface, dest, gw, &flags, &refcnt, &use, &metric,
                            mask) != 8)
                continue;
            // For example, eth0 with destination and mask 00000000 and flags 0003 matches, since 3
            // & 1 is 1; with flags 0002 the route is not up and the search goes on.
            found = std::strcmp(dest, "00000000") == 0 && std::strcmp(mask, "00000000") == 0 && (flags & 1) != 0 &&
                    std::strcmp(iface, "lo") != 0;
        }
    }
    std::fclose(f);
    return found;
}

} // namespace

// Says that a route exists, not that any host answers. A hook's answer replaces the table search
// entirely, and the IPv6 table is read only when the IPv4 one has no match.
bool internet_connected()
{
    if (bool (*hook)() = g_internet_connected_hook.load(std::memory_order_acquire))
        return hook();
    return default_route_in("/proc/net/route", false) || default_route_in("/proc/net/ipv6_route", true);
}

// The release store pairs with the acquire load in internet_connected, so what the setter prepared
// beforehand is visible to the hook. Null brings the table search back.
void internet_connected_hook_set(bool (*hook)()) { g_internet_connected_hook.store(hook, std::memory_order_release); }

// --- requests behind a progress dialog -------------------------------------

void HttpRequestThread::run()
{
    // The connection lives on the worker's stack because it belongs to the thread that made it.
    // The fields read here are filled before start and are not changed by the starter afterwards.
    HttpsConnection connection;
    connection.bind_address = bind_address;
    connection.inactivity_timeout = inactivity_timeout;
    connection.socket.timeout_ms = static_cast<uint32_t>(socket_timeout);
    connection.set_proxy(&proxy);
    connection.progress_callback = thread_progress;
    connection.progress_data = this;
    connection.body_limit = body_limit;
    code.store(connection.request(url, &body, flags, has_extra ? extra.data : nullptr,
                                  has_address ? &address : nullptr));
    tls_failure = connection.tls_failure;
    // Must stay last: the waiting thread reads code, body and tls_failure as soon as it sees this
    // job.
    first_queue.post(HTTP_JOB_DONE);
}

// Returns the calls set before. A request loads the pointer once and uses it until its dialog is
// destroyed, so the old table must stay valid until such requests have ended.
const HttpProgressDialogCalls* http_progress_dialog_set(const HttpProgressDialogCalls* calls)
{
    return g_dialog.exchange(calls);
}

// Blocks until the request ends or the user cancels, except with HTTP_DIALOG_DETACHED. Result and
// the TLS reason are emptied first, so they stay empty after a failed start or a cancel.
int http_request_with_dialog(WindowBase* parent, const void* url, String* result, uint32_t flags, const char* title,
                             const char* text, const Icon* icon, const char* extra, const IP_Address* address,
                             const IP_Address* bind, HttpDialogRequest* details)
{
    if (result)
        result->clear();
    if (details)
        details->tls_failure.clear();
    const HttpProgressDialogCalls* calls = g_dialog.load();
    void* dialog = nullptr;
    if (calls && !(flags & (HTTP_DIALOG_NONE | HTTP_DIALOG_DETACHED))) {
        dialog = calls->create(parent, title ? title : "", text ? text : "", icon,
                               (flags & HTTP_DIALOG_TOPMOST) ? 0xC0 : 0x40);
        // A dialog that could not be made is no failure; the request runs on without one.
        if (dialog)
            calls->text_set(dialog, " ");
    }

    HttpRequestThread* thread = new HttpRequestThread();
    if (url) {
        if (flags & HTTP_WIDE_URL)
            thread->url.set_w(static_cast<const char16_t*>(url), KX_ALL);
        else
            thread->url.set(url, KX_ALL);
    }
    // Only the dialog's own bits are removed. HTTP_WIDE_URL stays, as the request needs it to read
    // the URL.
    thread->flags = flags & ~(HTTP_DIALOG_NONE | HTTP_DIALOG_DETACHED | HTTP_DIALOG_SHORT_TIMEOUTS |
                              HTTP_DIALOG_TOPMOST);
    if (extra) {
        thread->extra.set(extra, KX_ALL);
        // Keeps an empty extra text apart from none: run passes "" for the first and null for the
        // second.
        thread->has_extra = true;
    }
    // The address is copied: a detached request may outlive the caller's.
    if (address) {
        thread->address = *address;
        thread->has_address = true;
    }
    if (bind)
        thread->bind_address = *bind;
    if (flags & HTTP_DIALOG_SHORT_TIMEOUTS) {
        // With HTTP_RESPONSE_DEADLINE_FACTOR at 10, this also cuts off a trickling response after
        // 10 * 10,000 ms, or 100 seconds.
        thread->inactivity_timeout = 10000;
        thread->socket_timeout = 10000;
    }
    if (details)
        thread->body_limit = details->body_limit;
    if (!thread->start(3)) {
        thread->release();
        if (dialog)
            calls->destroy(dialog);
        return HTTP_ERROR_CONNECT;
    }
    if (flags & HTTP_DIALOG_DETACHED) {
        thread->release();
        // Here 200 means only that the thread has started. The server's status, the body and any
        // TLS reason do not reach the caller.
        return 200;
    }

    bool done = false;
    bool cancelled = false;
    uint32_t last_job = tick_count();
    while (!done && !cancelled) {
        if (dialog)
            messages_pump();
        else
            messages_pump_no_input();
        GenericCommand job;
        bool any = false;
        // Takes all waiting jobs before sleeping, so a burst of reports does not lag behind by one
        // slice each.
        while (!done && !cancelled && thread->job_get(job)) {
            any = true;
            if (job.command == HTTP_JOB_DONE) {
                done = true;
            } else if (job.command == HTTP_JOB_PROGRESS && dialog) {
                if (job.text.length > 0)
                    calls->text_set(dialog, job.text.data);
                // The total is checked before it divides. Position 2500 of 10000 reaches the
                // dialog as 0.25.
                if (job.b >= 1)
                    cancelled = calls->progress_update(dialog, static_cast<double>(job.a) / static_cast<double>(job.b));
            }
        }
        if (done || cancelled)
            break;
        if (any) {
            last_job = tick_count();
        } else if (ticks_since(last_job) >= k_refresh_ms) {
            last_job = tick_count();
            if (dialog)
                cancelled = calls->tick(dialog);
        }
        if (!cancelled)
            sleep_ms(k_pump_slice_ms);
    }

    int code;
    if (cancelled) {
        // The request stops at its next progress report; its answer, which
        // it may still be writing, is not read.
        thread->abort();
        // A cancel wins even if the request has finished meanwhile and its done job is still in
        // the queue.
        code = HTTP_ERROR_ABORTED;
    } else {
        code = thread->code.load();
        if (result)
            *result = thread->body;
        if (details)
            details->tls_failure = thread->tls_failure;
    }
    // Released and not deleted, because after a cancel the worker may still be running with this
    // object.
    thread->release();
    if (dialog)
        calls->destroy(dialog);
    return code;
}

} // namespace kx
