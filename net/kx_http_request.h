#pragma once
// The calls through which the program makes HTTP requests, so that no
// caller handles a connection object: a one-call request (with or without a
// progress callback), a request run on a worker thread while the caller
// waits behind a progress dialog, the status of a URL asked once per
// process, the multipart/form-data text of a POST, the texts of HTTP
// statuses and of the client's own codes, and the Internet-connection test.
//
// A POST is made by building the form text with http_form_data and passing
// it with HTTP_POST as the extra text:
//
//     String form, answer;
//     http_form_data(&form, "name", "value", "note", nullptr, nullptr);
//     int code = http_request(&answer, HTTP_POST, url, form.data, nullptr);

#include "core/string/kx_string.h"
#include "core/threads/kx_thread.h"
#include "net/kx_http.h"
#include "net/kx_ip_address.h"
#include "net/kx_socks5.h"

#include <atomic>
#include <cstdint>

namespace kx {

class WindowBase;
class Icon;

// Flags of http_request_with_dialog beside the request flags (the
// connection ignores them).
constexpr uint32_t HTTP_DIALOG_NONE = 0x400;          // no dialog; the caller still waits
constexpr uint32_t HTTP_DIALOG_DETACHED = 0x800;      // no dialog, no wait: the result is 200 at once
constexpr uint32_t HTTP_DIALOG_SHORT_TIMEOUTS = 0x1000; // both time-outs 10,000 ms
constexpr uint32_t HTTP_DIALOG_TOPMOST = 0x2000;      // the dialog opens with flags 0xC0 instead of 0x40

// The multipart/form-data boundary of http_form_data (another is chosen
// only when a field's value holds this one).
constexpr const char* HTTP_FORM_BOUNDARY = "AaB03x";

// One request with its own connection; result may be null (only the code
// is wanted), extra may be null, bind may be null or 0.0.0.0 (no binding).
// The code of HttpConnection::request.
[[nodiscard]] int http_request(String* result, uint32_t flags, const String& url, const char* extra,
                               const IP_Address* bind);
// The same, reporting to callback (which may abort) with its data.
[[nodiscard]] int http_request_progress(String* result, uint32_t flags, const String& url, const char* extra,
                                        const IP_Address* bind, HttpProgressCallback callback, void* data);

// The code of a HEAD request for the UTF-16 URL, asked once per process:
// every answer but 0 stays for the life of the process, failures and the
// client's own codes included. Safe on any thread; no lock is held during
// the request, so two threads asking for a new URL at once both ask, and
// the first answer stored stays.
[[nodiscard]] int http_url_status(const String& url_w, const IP_Address* bind);

// result = the extra text of a multipart/form-data POST: the Content-Type
// and Content-Length lines, an empty line and the body, one part for each
// pair of C strings (field name, value; a null value is empty) up to a null
// name. The values go as they are (no part carries a Content-Type of its
// own); in a name, '"', CR and LF are written %22, %0D and %0A.
void http_form_data(String* result, ...);
// The same with the pairs in an array of C-string pointers ended by a null
// name.
void http_form_data_list(String* result, const char* const* pairs);

// The fixed text of an HTTP status or of a client code; "" for a code
// without one.
const char* http_status_text(int code);

// Whether the machine has an Internet connection: a default route through
// an interface other than the loopback one (IPv4 or IPv6). The mass-mail
// engine reads false as a lost connection.
bool internet_connected();
// Replaces the probe (tests); null restores it.
void internet_connected_hook_set(bool (*hook)());

// --- Requests behind a progress dialog ---

// A request on a worker thread; it tells the waiting caller its progress
// through its first queue: {HTTP_JOB_PROGRESS, position, total, stage
// text} and, once the request is over, {HTTP_JOB_DONE}. Reference-counted
// (Thread), so a request the caller stopped waiting for may finish after
// the caller has returned.
constexpr uint32_t HTTP_JOB_PROGRESS = 1;
constexpr uint32_t HTTP_JOB_DONE = 3;

class HttpRequestThread : public Thread {
public:
    // The largest body the request reads (HttpConnection::body_limit).
    int body_limit = HTTP_DEFAULT_BODY_LIMIT;
    // Why the TLS handshake failed (HttpsConnection::tls_failure); read
    // only after HTTP_JOB_DONE.
    String tls_failure;
    // The request's code, 200 until it is over.
    std::atomic<int> code{200};
    // 8-bit, or UTF-16 with HTTP_WIDE_URL in flags.
    String url;
    // The answer; read only after HTTP_JOB_DONE.
    String body;
    uint32_t flags = 0;
    String extra;
    bool has_extra = false;
    // The host's address when already known (has_address).
    IP_Address address;
    bool has_address = false;
    IP_Address bind_address;
    int inactivity_timeout = 60000;
    int socket_timeout = 30000;
    // The SOCKS5 proxy of the request; version 0: none.
    ProxySettings proxy;

    // Sets the abort flag: the request stops with HTTP_ERROR_ABORTED at its
    // next progress report.
    void abort() { request_stop(); }

protected:
    ~HttpRequestThread() override = default;
    void run() override;
};

// The progress dialog, which the dialog kit provides: installed at its
// start-up with http_progress_dialog_set. Without one every request waits
// as with HTTP_DIALOG_NONE. The calls run on the GUI thread.
struct HttpProgressDialogCalls {
    // Opens the dialog over parent (dialog_flags 0x40, or 0xC0 with
    // HTTP_DIALOG_TOPMOST); null when it could not be opened.
    void* (*create)(WindowBase* parent, const char* title, const char* text, const Icon* icon,
                    uint32_t dialog_flags);
    void (*text_set)(void* dialog, const char* text);
    // Shows position / total; true when the dialog's Cancel was pressed.
    bool (*progress_update)(void* dialog, double fraction);
    // The periodic refresh; true when Cancel was pressed.
    bool (*tick)(void* dialog);
    void (*destroy)(void* dialog);
};
// Installs the dialog's calls (null: none); the previous ones.
const HttpProgressDialogCalls* http_progress_dialog_set(const HttpProgressDialogCalls* calls);

// What a caller of http_request_with_dialog may choose beyond the request's
// arguments, and learn beyond its code.
struct HttpDialogRequest {
    // The largest body the request reads (bytes); a longer one fails it as
    // HttpConnection::body_limit says (HTTP_ERROR_SOCKET_READ). A caller
    // that knows what it fetches keeps this near what it expects.
    int body_limit = HTTP_DEFAULT_BODY_LIMIT;
    // After the call: why the server's certificate or the TLS handshake was
    // refused ("certificate has expired", "hostname mismatch" ...: the
    // connection's tls_failure) when the code is HTTP_ERROR_TLS_NEGOTIATION;
    // empty otherwise, and after a cancelled or detached request.
    String tls_failure;
};

// Runs the request on an HttpRequestThread and waits for it, pumping the
// windows' messages, behind a progress dialog over parent (title, text,
// icon) unless HTTP_DIALOG_NONE or HTTP_DIALOG_DETACHED is set. url is 8-bit
// text, or zero-terminated UTF-16 with HTTP_WIDE_URL. result may be null;
// address (the host's address when known) and bind may be null; details
// may be null (the default body limit, no failure reason wanted). The code
// of the request; HTTP_ERROR_ABORTED at once, with an empty result, when
// the dialog is cancelled; 200 at once with HTTP_DIALOG_DETACHED. Runs on
// the GUI thread.
[[nodiscard]] int http_request_with_dialog(WindowBase* parent, const void* url, String* result, uint32_t flags,
                                           const char* title, const char* text, const Icon* icon,
                                           const char* extra, const IP_Address* address, const IP_Address* bind,
                                           HttpDialogRequest* details = nullptr);

} // namespace kx
