// The long-operation windows on a real display, for the xdotool test and
// for screenshots. Arguments: the log file ("-" for none) and the kind:
//  progress  the global progress dialog fed by a worker thread for 20 s;
//  busy      a busy window with Abort, polled until Abort is pressed;
//  multi     a five-row multi-thread progress window fed by five workers.
// The first two windows are titled "Korvex long operation <kind>"; the
// multi-thread window keeps its own title, "Verify Links". The busy window
// writes the middle of its Abort button ("place abort x y"), then "ready";
// once aborted, "aborted". The exit code is 11 when aborted, 10 when the
// work ran to its end.

#include "controls/kx_controls.h"
#include "controls/windows/kx_message_window.h"
#include "dialogs/kx_busy_window.h"
#include "dialogs/kx_multi_progress.h"
#include "dialogs/kx_progress_dialog.h"
#include "platform/time/pf_time.h"
#include "system/process/kx_pump.h"
#include "tests/x11/program_start.h"

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace kx;

using x11_program::log_line;

constexpr uint32_t k_run_ms = 20000;

int progress_run()
{
    ProgressDialog* d = progress_dialog_open(nullptr, "Korvex long operation progress", "Copying...", nullptr, 0);
    if (!d)
        return 2;
    std::atomic<bool> stop{false};
    std::thread worker([d, &stop] {
        for (int i = 0; i <= 400 && !stop.load(); ++i) {
            d->progress_update(i / 400.0);
            if (i % 20 == 0)
                d->text_set(("Copying file " + std::to_string(i / 20 + 1) + " of 21").c_str());
            pf_sleep_ms(k_run_ms / 400);
        }
    });
    log_line("ready");
    bool aborted = false;
    const uint32_t start = pf_tick_count();
    while (pf_tick_count() - start < k_run_ms + 1000) {
        messages_pump_for(50);
        if (progress_dialog_abort_requested()) {
            aborted = true;
            break;
        }
    }
    stop.store(true);
    worker.join();
    progress_dialog_close();
    log_line(aborted ? "aborted" : "done");
    return aborted ? 11 : 10;
}

int busy_run()
{
    BusyWindow* b = busy_window_open(nullptr, "Korvex long operation busy",
                                     "Searching Network...\r\nThis may take a while.",
                                     BUSY_ABORT_BUTTON | BUSY_ABORT_AT_ONCE, nullptr);
    if (!b || !b->abort_button)
        return 2;
    // Opening laid the window out and painted it; what it posted meanwhile
    // (its size, its activation) is handled before its button's place is
    // told. (Rounds bounded, should a timer keep the queue busy.)
    for (int round = 0; round < 100 && messages_pump() > 0; ++round) {
    }
    Rect r;
    b->abort_button->client_rect_get(r);
    log_line("place abort " + std::to_string((r.left + r.right) / 2) + " " + std::to_string((r.top + r.bottom) / 2));
    log_line("ready");
    const uint32_t start = pf_tick_count();
    bool aborted = false;
    int round = 0;
    while (pf_tick_count() - start < 60000) {
        if (busy_window_cancelled(0)) {
            aborted = true;
            break;
        }
        if (++round % 40 == 0)
            b->text_printf("Searching Network...\r\nLooked at %d computers.", round / 40);
        pf_sleep_ms(25);
    }
    busy_window_close();
    log_line(aborted ? "aborted" : "done");
    return aborted ? 11 : 10;
}

int multi_run()
{
    MultiProgressWindow m;
    m.overall_bar = std::make_unique<ProgressBarControl>();
    m.overall_label = std::make_unique<TextControl>();
    m.overall_label->text_set("Overall:");
    if (!m.thread_rows_build(nullptr, 5))
        return 2;
    m.thread_progress_verifying_status();
    std::atomic<bool> stop{false};
    std::atomic<int> done{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 5; ++t)
        workers.emplace_back([&m, &stop, &done, t] {
            for (int link = 0; link < 8 && !stop.load(); ++link) {
                m.thread_text_set(t, ("http://www.example.com/page" + std::to_string(t * 8 + link) + ".html").c_str());
                for (int i = 1; i <= 20 && !stop.load(); ++i) {
                    m.thread_fraction_set(t, i / 20.0);
                    pf_sleep_ms(k_run_ms / 8 / 20 + uint32_t(t * 7));
                }
                m.overall_step(uint64_t(done.fetch_add(1) + 1), 40);
            }
            m.thread_idle(t);
        });
    log_line("ready");
    const uint32_t start = pf_tick_count();
    while (pf_tick_count() - start < k_run_ms + 2000 && m.hwnd && !m.aborting.load())
        messages_pump_for(50);
    stop.store(true);
    for (auto& w : workers)
        w.join();
    const bool aborted = m.aborting.load();
    log_line(aborted ? "aborted" : "done");
    return aborted ? 11 : 10;
}

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 3, "long_operations: no X display, or no log file and kind"))
        return 2;
    if (std::strcmp(argv[1], "-") != 0)
        x11_program::log_path() = argv[1];
    controls_register();
    message_windows_install();
    const std::string kind = argv[2];
    if (kind == "progress")
        return progress_run();
    if (kind == "busy")
        return busy_run();
    if (kind == "multi")
        return multi_run();
    return 2;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
