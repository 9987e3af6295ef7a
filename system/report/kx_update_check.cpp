#include "system/report/kx_update_check.h"

#include "core/numbers/kx_number_parse.h"
#include "core/runtime/kx_product.h"
#include "core/text/kx_text_codec.h"
#include "net/kx_http.h"
#include "net/kx_http_request.h"
#include "system/config/kx_ini.h"
#include "system/errors/kx_errors.h"
#include "system/process/kx_pump.h"
#include "system/report/kx_feedback.h"
#include "system/shell/kx_shell.h"

#include <atomic>
#include <cstdio>

namespace kx {

namespace {

constexpr const char* k_title = "Check For Update";
constexpr const char* k_not_available = "Sorry, this feature is not available.";

std::atomic<const UpdateCheckCalls*> g_calls{nullptr};

// The address the user set; empty: the product record's.
String& url_setting()
{
    static String url;
    return url;
}

const char* text_of(const char* s) { return s ? s : ""; }

void trim(String& s)
{
    s.trim_left();
    s.trim_right();
}

void box(WindowBase* owner, const char* title, const String& text, int kind)
{
    if (const UpdateCheckCalls* calls = g_calls.load()) {
        calls->box(owner, title, text.length > 0 ? text.data : "", kind);
        return;
    }
    std::fprintf(stderr, "%s: %.*s\n", title, text.length, text.length > 0 ? text.data : "");
}

void error_box(WindowBase* owner, const String& text) { box(owner, "Error", text, UPDATE_BOX_ERROR); }
void error_box(WindowBase* owner, const char* text) { error_box(owner, String::from_format("%s", text)); }

bool is_web_address(const String& url)
{
    String rest = url;
    return rest.strip_prefix_i("http://", 7) || rest.strip_prefix_i("https://", 8);
}

// The fetch behind the busy window keeps the windows alive, input aside.
bool pump_during_fetch(int64_t, int64_t, const char*, void*)
{
    messages_pump_no_input();
    return false;
}

// The text of a failed fetch's code; a refused certificate says why after
// it ("SSL negotiation failed: certificate has expired").
String status_text_of(int code, const String& tls_failure)
{
    String text;
    text.set(http_status_text(code), KX_ALL);
    if (tls_failure.length > 0) {
        text.append_cstr(": ");
        text.append(tls_failure);
    }
    return text;
}

// format names the company, then the support address.
String contact_text(const char* format)
{
    String text;
    const String support = feedback_support_address();
    text.format(format, text_of(product_info.company_name), support.length > 0 ? support.data : "");
    return text;
}

void history_show(WindowBase* owner, const String& history)
{
    const String url = update_site_join(product_info.maker_web_site, history);
    if (history.length == 0 || !is_web_address(url)) {
        error_box(owner, k_not_available);
        return;
    }
    String text;
    // A text file: a server that sends more than this is not sending it.
    HttpDialogRequest details;
    details.body_limit = UPDATE_HISTORY_FILE_LIMIT;
    const int code = http_request_with_dialog(owner, url.data, &text, HTTP_NO_PROXY, "Revision History",
                                              "Downloading...", nullptr, nullptr, nullptr, nullptr, &details);
    if (code != 200) {
        const String status_text = status_text_of(code, details.tls_failure);
        String message;
        message.format("Failed to download the revision history.\r\n\r\n%s",
                       status_text.length > 0 ? status_text.data : "");
        error_box(owner, message);
        return;
    }
    if (const UpdateCheckCalls* calls = g_calls.load())
        calls->text_window(owner, "Revision History", text);
}

// Download: the installer's address below the maker's web site goes to the
// browser. Nothing is fetched or started here.
int download_offer(WindowBase* owner, const String& installer)
{
    String name = installer;
    name.remove_through_last_char('/');
    // The name comes from the server: percent-encoded, it stays one file
    // name below the maker's web site whatever bytes it holds.
    String encoded;
    url_encode(encoded, name, 0);
    const String url = update_site_join(product_info.maker_web_site, encoded);
    if (name.length == 0 || !is_web_address(url)) {
        error_box(owner, k_not_available);
        return -1;
    }
    if (!shell_open(url)) {
        const String reason = last_error_text();
        String message;
        message.format("Failed to download new version from %s.\r\n\r\n%s", url.data,
                       reason.length > 0 ? reason.data : "");
        error_box(owner, message);
        return UPDATE_DOWNLOAD_FAILED;
    }
    return UPDATE_DOWNLOAD_OFFERED;
}

} // namespace

const UpdateCheckCalls* update_check_calls_set(const UpdateCheckCalls* calls) { return g_calls.exchange(calls); }

String update_product_file_url()
{
    if (url_setting().length > 0)
        return url_setting();
    String url;
    url.set(text_of(product_info.product_info_file_address), KX_ALL);
    return url;
}

void update_product_file_url_set(const String& url) { url_setting() = url; }

bool update_version_is_valid(const String& text)
{
    if (text.length < 1 || text.length > 64)
        return false;
    int digits = 0;
    for (int i = 0; i < text.length; ++i) {
        const char c = text.data[i];
        if (c >= '0' && c <= '9') {
            if (++digits > 9)
                return false;
        } else if (c == '.' && digits > 0) {
            digits = 0;
        } else {
            return false;
        }
    }
    return digits > 0;
}

String update_site_join(const char* site, const String& name)
{
    String url;
    if (name.length == 0)
        return url;
    url.set(text_of(site), KX_ALL);
    String rest = name;
    rest.trim_left_char('/');
    url.trim_right_char('/');
    url.append_cstr("/");
    url.append(rest);
    return url;
}

int check_for_update(WindowBase* owner, uint32_t options)
{
    const String url = update_product_file_url();
    const char* version_section = text_of(product_info.current_version_key);
    if (!owner || url.length == 0 || !version_section[0])
        return UPDATE_UNKNOWN;
    const UpdateCheckCalls* calls = g_calls.load();

    // The product information file, behind the wait cursor and, unless
    // asked not to, the busy window.
    if (calls)
        calls->wait_cursor(true);
    void* busy = nullptr;
    if (calls && !(options & UPDATE_NO_BUSY_WINDOW)) {
        busy = calls->busy_open(owner, k_title, "Determining newest version...");
        messages_pump_no_input();
    }
    String body;
    // A file of a few lines: a server that sends more is not sending it.
    HttpsConnection connection;
    connection.body_limit = UPDATE_PRODUCT_FILE_LIMIT;
    connection.progress_callback = pump_during_fetch;
    const int code = connection.request(url, &body, HTTP_NO_PROXY, nullptr, nullptr);
    if (calls) {
        if (busy)
            calls->busy_close(busy);
        calls->wait_cursor(false);
    }
    if (code != 200 || body.length < 1) {
        if (!(options & UPDATE_NO_FAILURE_MESSAGES)) {
            String message;
            const String status_text = status_text_of(code, connection.tls_failure);
            message.format(
                "Unable to fetch product information file:\r\n%s\r\nHTTP status code: %d (%s)\r\nThe most recent version cannot be determined.",
                url.data, code, status_text.length > 0 ? status_text.data : "");
            error_box(owner, message);
        }
        return UPDATE_UNKNOWN;
    }

    INI_File file;
    file.parse(body, 0);
    const char* product = text_of(product_info.product_name);
    String newest;
    if (!file.get(version_section, product, &newest)) {
        if (!(options & UPDATE_NO_FAILURE_MESSAGES))
            error_box(owner, contact_text(
                "Sorry, but no information could be found about this program.  Please contact %s at <%s>."));
        return UPDATE_UNKNOWN;
    }
    trim(newest);
    // A blank entry, and any version that is not digits and dots, is
    // invalid: such a text never reaches a box, a name or an address.
    if (!update_version_is_valid(newest)) {
        if (!(options & UPDATE_NO_FAILURE_MESSAGES))
            error_box(owner, contact_text("Sorry, but the product information is invalid.  Please contact %s at <%s>."));
        return UPDATE_UNKNOWN;
    }

    const char* running = text_of(product_info.version_text);
    if (cstr_compare_version(newest.data, running) <= 0) {
        if (!(options & UPDATE_NO_LATEST_MESSAGE)) {
            String message;
            message.format("You have the most recent version of %s, version %s.", product, running);
            box(owner, k_title, message, UPDATE_BOX_INFORMATION);
        }
        return UPDATE_LATEST;
    }
    if (options & UPDATE_ONLY_FIND_OUT)
        return UPDATE_NEWER_EXISTS;

    String installer, history;
    file.get(text_of(product_info.installer_key), product, &installer);
    trim(installer);
    char number[16];
    std::snprintf(number, sizeof number, "%u", product_info.catalogue_number);
    file.get(text_of(product_info.history_key), number, &history);
    trim(history);

    if (options & UPDATE_DOWNLOAD_AT_ONCE) {
        const int result = download_offer(owner, installer);
        return result < 0 ? UPDATE_DOWNLOAD_FAILED : result;
    }
    String text;
    text.format("There is a new version of %s:  version %s.  Your current version is %s.  "
                "To upgrade to the new version, simply install it over the old version.",
                product, newest.data, running);
    for (;;) {
        const int button = calls ? calls->new_version_box(owner, k_title, text.data) : UPDATE_BUTTON_CLOSE;
        if (button == UPDATE_BUTTON_DOWNLOAD) {
            const int result = download_offer(owner, installer);
            if (result >= 0)
                return result;
        } else if (button == UPDATE_BUTTON_HISTORY) {
            history_show(owner, history);
        } else if (button == UPDATE_BUTTON_HOME_PAGE) {
            String page;
            page.set(text_of(product_info.product_page_address), KX_ALL);
            if (is_web_address(page))
                shell_open(page);
            else
                error_box(owner, k_not_available);
        } else {
            return UPDATE_BOX_CLOSED;
        }
    }
}

} // namespace kx
