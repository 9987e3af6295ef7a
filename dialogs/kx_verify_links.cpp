// Verify Links: the workers, the GUI loop that hands them the links, and
// the report.

#include "dialogs/kx_verify_links.h"

#include "controls/kx_progress.h"
#include "dialogs/kx_multi_progress.h"
#include "files/ops/kx_file_ops.h"
#include "html/kx_document_codepage.h"
#include "html/kx_html_links.h"
#include "html/kx_url.h"
#include "net/kx_http.h"
#include "net/kx_http_request.h"
#include "system/process/kx_process.h"
#include "system/process/kx_pump.h"
#include "window/kx_message_box.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

namespace kx {

namespace {

// Checks a document's hyperlinks on worker threads and lets the user pick one of the bad ones.
// html_links_verify collects the links, starts the workers and loops on the GUI thread: a worker
// posts READY, gets one link or STOP in reply, runs link_check and posts its verdict, which the
// loop counts before that worker's next READY. The loop pumps window messages between passes, so
// the progress window may vanish during the run and is reached through a WindowRef test. Workers
// report to that window, so the run stops them and waits for them before it destroys the window
// and shows the result.
constexpr const char* k_title = "Verify Links";
constexpr uint32_t k_no_links_flags = 0x1800000;
constexpr uint32_t k_all_good_flags = 0x3800000;
constexpr uint32_t k_choice_flags = 0x7000000;
constexpr int k_normal_priority = 3;
constexpr uint32_t k_wait_ms = 50;
constexpr uint32_t k_idle_pass_ms = 10;

VerifyLinksPassHook g_pass_hook = nullptr;
std::vector<WindowRef> g_bad_links_windows;

bool begins_ignoring_case(const String& s, const char* prefix)
{
    for (int i = 0; prefix[i]; ++i) {
        if (i >= s.length)
            return false;
        char c = s.data[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

String first_line(const String& text)
{
    int n = 0;
    while (n < text.length && text.data[n] != '\r' && text.data[n] != '\n')
        ++n;
    String out;
    out.set(text.data, n);
    return out;
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The local path of a file:/// link, its %XX escapes read back.
std::string file_path_of(const String& url)
{
    std::string path;
    for (int i = 7; i < url.length; ++i) {
        const char c = url.data[i];
        int hi, lo;
        // An escape needs two characters after the '%' and both must be hex digits; otherwise the
        // '%' is kept as it stands, as in "50%" or "%zz".
        if (c == '%' && i + 2 < url.length && (hi = hex_value(url.data[i + 1])) >= 0 &&
            (lo = hex_value(url.data[i + 2])) >= 0) {
            path.push_back(char(hi * 16 + lo));
            i += 2;
        } else {
            path.push_back(c);
        }
    }
    return path;
}

} // namespace

// --- the check ---

bool link_check(const String& link, int codepage, HttpProgressCallback callback, void* data, int& status)
{
    // Set before the early returns, so that a link refused without a request shows no stale status
    // in the report.
    status = 0;
    // Outside text: a link with control characters or longer than any
    // server takes is bad without a request.
    if (link.length == 0 || link.length > VERIFY_LINKS_MAX_URL)
        return false;
    for (int i = 0; i < link.length; ++i) {
        // Unsigned, so that bytes of 128 and above, as in UTF-8 text, are not taken for negative
        // values below 32.
        const unsigned char c = static_cast<unsigned char>(link.data[i]);
        if (c < 32 || c == 127)
            return false;
    }
    String url = link;
    // The limit is tested again because the normalized address, not the raw link, is what gets
    // requested, and its length may differ.
    if (!url_normalize_w(url, codepage) || url.length == 0 || url.length > VERIFY_LINKS_MAX_URL)
        return false;
    if (begins_ignoring_case(url, "http://") || begins_ignoring_case(url, "https://")) {
        HttpsConnection connection;
        connection.progress_callback = callback;
        connection.progress_data = data;
        connection.status_only = true;
        status = connection.request(url, nullptr, 0, nullptr, nullptr);
        // Other success codes count as bad too: a 204 ends up in the list.
        return status == 200;
    }
    if (begins_ignoring_case(url, "file:///")) {
        // The path keeps its leading '/': on Windows the drive letter
        // follows the three slashes, here the root does.
        const std::string path = file_path_of(url);
        // A "%00" escape decodes to a zero byte, at which c_str() would end and a shorter path be
        // looked up instead.
        return path.find('\0') == std::string::npos && path_exists(path.c_str());
    }
    return false;
}

String bad_link_line(const String& link, int status)
{
    String line = link;
    if (status > 0) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "   (%d", status);
        line.append_cstr(buf);
        const char* text = http_status_text(status);
        if (text && *text) {
            line.append_cstr(": ");
            line.append_cstr(text);
        }
        line.append_cstr(")");
    }
    return line;
}

String bad_link_of_line(const String& line)
{
    int end = line.find_char_reverse('(');
    if (end < 0)
        end = line.length;
    while (end > 0 && (line.data[end - 1] == ' ' || line.data[end - 1] == '\t'))
        --end;
    String out;
    out.set(line.data, end);
    return out;
}

// --- the worker ---

LinkCheckThread::LinkCheckThread(int codepage_in, int row_in, MultiProgressAbortWindow* window_in)
    : codepage(codepage_in), row(row_in), window(window_in)
{
}

// Runs on the worker's thread, inside link_check's request. The fraction is 0 while total is
// unknown or 0, which also avoids a division by zero; stop is tested so that the GUI thread can
// end a request under way.
bool LinkCheckThread::progress(int64_t position, int64_t total, const char*, void* data)
{
    auto* self = static_cast<LinkCheckThread*>(data);
    if (self->window->thread_abort_requested(self->row))
        return true;
    self->window->thread_fraction_set(self->row, total > 0 ? double(position) / double(total) : 0.0);
    return self->window->aborting.load() || self->stop.load();
}

void LinkCheckThread::run()
{
    busy.store(false);
    while (!stop.load()) {
        // One READY per turn, so the GUI thread holds a row in its idle queue at most once and a
        // worker has at most one link.
        job_post_text(LINK_JOB_READY, "");
        GenericCommand job;
        bool got = reply_get(job);
        while (!got && !stop.load()) {
            sleep_ms(k_wait_ms);
            got = reply_get(job);
        }
        if (!got || job.command == LINK_JOB_STOP)
            break;
        if (job.command != LINK_JOB_CHECK)
            continue;
        busy.store(true);
        // Clears an Abort meant for the previous link, which would otherwise end this request at
        // its first progress call.
        window->thread_abort_set(row, false);
        int status = 0;
        // The check is a statement of its own because it fills in status, which the post then
        // sends; the order of arguments within one call is not fixed.
        const bool good = link_check(first_line(job.text), codepage, progress, this, status);
        job_post_int_text(good ? LINK_JOB_GOOD : LINK_JOB_BAD, status, job.text.data ? job.text.data : "");
        busy.store(false);
    }
}

// --- the bad-links window ---

BadLinksWindow::BadLinksWindow()
{
    placement.text_units_set(104, 28.8);
    g_bad_links_windows.push_back(WindowRef(this));
}

BadLinksWindow::~BadLinksWindow()
{
    // Compares with this as well as testing alive(), since the base classes' destructors have not
    // run yet and the reference may still count as alive. Entries of dead windows go at the same
    // time.
    g_bad_links_windows.erase(std::remove_if(g_bad_links_windows.begin(), g_bad_links_windows.end(),
                                             [this](const WindowRef& r) { return !r.alive() || r.get() == this; }),
                              g_bad_links_windows.end());
}

void bad_links_windows_close_all()
{
    // A copy, because destroying a window can run the destructor above, which erases from the
    // global list during the loop.
    const std::vector<WindowRef> open = g_bad_links_windows;
    for (const WindowRef& r : open) {
        if (WindowBase* w = r.get()) {
            if (w->hwnd)
                w->destroy(CLOSE_ASK);
        }
    }
}

VerifyLinksPassHook verify_links_pass_hook_set(VerifyLinksPassHook hook)
{
    VerifyLinksPassHook previous = g_pass_hook;
    g_pass_hook = hook;
    return previous;
}

// --- the run ---

bool html_links_verify(WindowBase* owner, const String& html, String* chosen)
{
    // Each false return, be it no links, cancelled, nothing bad or no choice, leaves chosen
    // untouched.
    Vector<String> links;
    html_links_collect(html, links);
    if (links.count == 0) {
        message_box(k_title, "No hyperlinks found.", k_no_links_flags, owner, nullptr);
        return false;
    }

    MultiProgressAbortWindow window;
    window.overall_bar = std::make_unique<ProgressBarControl>();
    if (!window.thread_rows_build(owner, VERIFY_LINKS_THREADS))
        return false;
    const WindowRef window_ref(&window);
    window.status_post("Verifying links...");
    const int codepage = document_codepage_detect(html);

    LinkCheckThread* threads[VERIFY_LINKS_THREADS] = {};
    for (int i = 0; i < VERIFY_LINKS_THREADS; ++i) {
        threads[i] = new LinkCheckThread(codepage, i, &window);
        if (!threads[i]->start(k_normal_priority)) {
            // A thread that could not be made is retired from the start.
            threads[i]->release();
            threads[i] = nullptr;
        }
    }

    const int found = links.count;
    int next_link = 0;
    int done = 0;
    int retired = 0;
    bool cancelled = false;
    std::vector<String> bad;
    std::deque<int> idle;
    for (int i = 0; i < VERIFY_LINKS_THREADS; ++i) {
        if (!threads[i])
            ++retired;
    }
    // A worker is retired when it is idle, and it posts READY after its verdict, so the verdicts
    // are in when the last one retires. This holds for a cancelled run too.
    while (retired < VERIFY_LINKS_THREADS) {
        bool worked = false;
        // Once set it stays set, and the tests run left to right so that the window is not touched
        // after it is gone.
        cancelled = cancelled || !window_ref.alive() || !window.hwnd || window.aborting.load();
        for (int row = 0; row < VERIFY_LINKS_THREADS; ++row) {
            LinkCheckThread* t = threads[row];
            if (!t)
                continue;
            GenericCommand job;
            while (t->job_get(job)) {
                worked = true;
                if (job.command == LINK_JOB_READY) {
                    idle.push_back(row);
                    if (!cancelled)
                        window.thread_idle(row);
                } else if (job.command == LINK_JOB_GOOD) {
                    ++done;
                } else if (job.command == LINK_JOB_BAD) {
                    ++done;
                    bad.push_back(bad_link_line(job.text, int(job.a)));
                }
            }
            // Serves the longest waiting row, which need not be the one just polled; at most one
            // per turn of the inner loop.
            if (!idle.empty()) {
                // Pausing holds back new links alone: checks under way go on, and workers are
                // still retired once the links have run out.
                const bool paused = !cancelled && (window.flags & MULTI_PAUSED);
                if (next_link >= found || cancelled) {
                    const int r = idle.front();
                    idle.pop_front();
                    ++retired;
                    threads[r]->reply_post_text(LINK_JOB_STOP, "");
                    if (!cancelled)
                        window.thread_idle(r);
                    worked = true;
                } else if (!paused) {
                    const int r = idle.front();
                    idle.pop_front();
                    const String& link = *links.at(next_link++);
                    threads[r]->reply_post_text(LINK_JOB_CHECK, link.data ? link.data : "");
                    // The row shows the link with its bar and its Abort
                    // button enabled.
                    window.thread_text_set(r, first_line(link).data);
                    worked = true;
                }
            }
            if (!cancelled)
                window.overall_fraction_set(found > 0 ? double(done) / double(found) : 1.0);
        }
        if (g_pass_hook && window_ref.alive())
            g_pass_hook(window, next_link, done);
        messages_pump();
        if (!worked)
            sleep_ms(k_idle_pass_ms);
    }
    for (LinkCheckThread*& t : threads) {
        if (!t)
            continue;
        t->stop.store(true);
        t->reply_post_text(LINK_JOB_STOP, "");
        // The thread holds its own reference while it runs: wait for it to
        // end so that no worker outlives the progress window it reports to.
        while (!t->finished.load())
            sleep_ms(5);
        t->release();
        t = nullptr;
    }

    if (cancelled) {
        if (window_ref.alive() && window.hwnd)
            window.destroy(CLOSE_ASK);
        return false;
    }
    if (window_ref.alive() && window.hwnd)
        window.destroy(CLOSE_ASK);
    if (bad.empty()) {
        message_box(k_title, "No broken hyperlinks found.", k_all_good_flags, owner, nullptr);
        return false;
    }
    // In the order the verdicts came in, which can differ from the order in the document.
    Vector<String> lines;
    for (const String& line : bad)
        lines.add(line);
    BadLinksWindow choice;
    int32_t index = -1;
    const bool confirmed =
        choice.run(owner, k_title, "The following links are bad.", lines, index, k_choice_flags) && index >= 0 &&
        index < lines.count;
    if (!confirmed)
        return false;
    if (chosen)
        *chosen = bad_link_of_line(*lines.at(index));
    return true;
}

} // namespace kx
