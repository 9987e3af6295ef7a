/*
 * Writes the text around a logged operation: a header with product, operation name and time, and a
 * footer with finish time and duration. Headers go piece by piece through a Writer and carry on
 * after a failed write, folding each result into ok; footers are appended to a String. Unless told
 * to keep it, a header also resets one atomic start tick shared by the whole process, so a later
 * header from another thread moves the point that operation_elapsed measures from.
 */
#include "system/time/kx_operation_report.h"

#include "core/runtime/kx_product.h"
#include "core/streams/kx_stream.h"
#include "core/string/kx_cstr.h"
#include "core/string/kx_string.h"
#include "core/text/kx_codepage.h"
#include "core/threads/kx_thread.h"
#include "system/text/kx_locale_info.h"
#include "system/time/kx_duration.h"
#include "system/time/kx_ticks.h"

#include <atomic>

namespace kx {

namespace {

// Written by whichever thread writes a header.
std::atomic<uint32_t> g_operation_start{0};

// "name " of a product text, or a blank alone when there is none.
bool write_field(Writer& out, const char* text)
{
    bool ok = true;
    if (text && *text)
        ok = out.write(text, cstr_length(text));
    // The write stands to the left of && so that the blank goes out even when the text failed;
    // with ok first, a failure would skip it.
    return out.write(" ", 1) && ok;
}

bool write_field_w(Writer& out, const char* text)
{
    bool ok = true;
    if (text && *text) {
        String wide;
        multibyte_to_wide(text, KX_ALL, wide, CP_ANSI_CODEPAGE);
        ok = out.write(wide.data, wide.length);
    }
    return out.write_cstr_w(u" ", 1) && ok;
}

bool is_line_end(char16_t c) { return c == '\r' || c == '\n'; }

// Appends to a String: the report writer of the workers' status texts.
class StringAppender : public Writer {
public:
    explicit StringAppender(String& s) : s_(s) {}
    // A length of zero or less counts as success and leaves the string alone.
    bool write(const void* p, int n) override { return n <= 0 || s_.append_bytes(p, n); }

private:
    // Held by reference, so the String must outlive the appender.
    String& s_;
};

void header_to_string(const char* operation, String& out)
{
    StringAppender writer(out);
    operation_header(operation, writer);
}

} // namespace

bool operation_header(const char* name, Writer& out)
{
    bool ok = write_field(out, product_info.product_name);
    ok = write_field(out, product_info.version_text) && ok;
    ok = out.write("\r\n", 2) && ok;
    const int n = name ? cstr_length(name) : 0;
    if (n > 0) {
        ok = out.write(name, n) && ok;
        // The end of the name decides the first letter: "Send" gives "Send performed on", while
        // "Send\r\n" starts a new line with "Performed on". The common rest, "erformed on ",
        // follows below.
        ok = (is_line_end(static_cast<unsigned char>(name[n - 1])) ? out.write("P", 1) : out.write(" p", 2)) && ok;
    } else {
        ok = out.write("P", 1) && ok;
    }
    String when = now_text();
    ok = out.write_strs("erformed on ", when.data ? when.data : "", "\r\n", nullptr) && ok;
    // Runs whatever ok holds, so the timing restarts even when the writer refused some bytes.
    operation_start();
    return ok;
}

bool operation_header_w(const char16_t* name, Writer& out, uint32_t flags)
{
    bool ok = true;
    if (!(flags & OPERATION_HEADER_NO_APP_NAME))
        ok = write_field_w(out, product_info.product_name) && ok;
    if (!(flags & OPERATION_HEADER_NO_VERSION))
        ok = write_field_w(out, product_info.version_text) && ok;
    if (!(flags & OPERATION_HEADER_NO_LINE_END))
        ok = out.write_cstr_w(u"\r\n", 2) && ok;
    const int n = name ? wcstr_length(name) : 0;
    if (n > 0) {
        ok = out.write_cstr_w(name, n) && ok;
        ok = (is_line_end(name[n - 1]) ? out.write_cstr_w(u"P", 1) : out.write_cstr_w(u" p", 2)) && ok;
    } else {
        ok = out.write_cstr_w(u"P", 1) && ok;
    }
    String when = now_text_w();
    ok = out.write_cstr_w(u"erformed on ", KX_ALL) && ok;
    ok = out.write(when.data, when.length) && ok;
    ok = out.write_cstr_w(u"\r\n", 2) && ok;
    // With the flag set, operation_elapsed goes on measuring from the earlier start, so a header
    // can be written in the middle of a timed operation.
    if (!(flags & OPERATION_HEADER_KEEP_START))
        operation_start();
    return ok;
}

void operation_completed_text(String& log, int64_t elapsed_ms)
{
    // Trimming has to come before the appends, so that it touches only the old log text and not
    // the footer's own line breaks.
    log.trim_right();
    String when = now_text();
    String duration;
    duration_text(duration, elapsed_ms);
    log.append_cstr("\r\n\r\n\r\nOperation completed: ");
    log.append(when);
    log.append_cstr("\r\nElapsed time: ");
    log.append(duration);
}

void operation_completed_text_w(String& log, int64_t elapsed_ms)
{
    String when = now_text_w();
    String duration;
    duration_text_w(duration, elapsed_ms);
    log.append_cstr_w(u"Operation completed: ");
    log.append(when);
    log.append_cstr_w(u"\r\nElapsed time: ");
    log.append(duration);
}

void operation_completed_since_start_w(String& log) { operation_completed_text_w(log, operation_elapsed()); }

// Relaxed order is enough because the tick stands alone: no other data is published through it.
void operation_start() { g_operation_start.store(tick_count(), std::memory_order_relaxed); }

uint32_t operation_elapsed() { return ticks_since(g_operation_start.load(std::memory_order_relaxed)); }

void operation_reports_install() { thread_report_hooks_set(header_to_string, operation_completed_text); }

} // namespace kx
