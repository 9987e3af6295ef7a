#pragma once
// Verify Links: every hyperlink and embedded resource of an HTML document
// checked on ten worker threads under a multi-thread progress window; web
// addresses are asked over HTTP(S) (judged by the status alone: the body is
// never read), file:/// links looked up on disk. The end is a box saying
// nothing is broken, or a list of the bad links with the reason of each,
// from which the user may choose one.
//
// The GUI thread owns the link list, the windows and the counters; each
// worker touches only its own two job queues, its own progress row and its
// own flags.

#include "core/string/kx_string.h"
#include "core/threads/kx_thread.h"
#include "dialogs/kx_choice_windows.h"
#include "net/kx_http.h"

#include <atomic>
#include <cstdint>

namespace kx {

class MultiProgressAbortWindow;
class WindowBase;

constexpr int VERIFY_LINKS_THREADS = 10;

// The jobs between the GUI thread and a LinkCheckThread: the thread posts
// READY, GOOD and BAD on its first queue (GOOD and BAD with the status in
// the integer and the link as received); the GUI posts CHECK (the link)
// and STOP on its second.
constexpr uint32_t LINK_JOB_CHECK = 1;
constexpr uint32_t LINK_JOB_STOP = 2;
constexpr uint32_t LINK_JOB_READY = 3;
constexpr uint32_t LINK_JOB_GOOD = 4;
constexpr uint32_t LINK_JOB_BAD = 5;

// The longest link that is requested; a longer one is bad at once.
constexpr int VERIFY_LINKS_MAX_URL = 8192;

class LinkCheckThread : public Thread {
public:
    LinkCheckThread(int codepage, int row, MultiProgressAbortWindow* window);

    int codepage;
    int row;
    MultiProgressAbortWindow* window; // not owned
    std::atomic<bool> stop{false};

    // The HTTP client's progress: true aborts the request (this row's
    // Abort, or the whole run cancelled).
    static bool progress(int64_t position, int64_t total, const char* text, void* data);

protected:
    ~LinkCheckThread() override = default;
    void run() override;
};

// One link judged: true when good; status the HTTP status or the client's
// code (0 for a file link and for a link that is neither). Links with
// control characters, over VERIFY_LINKS_MAX_URL bytes, or neither
// "http://", "https://" nor "file:///" are bad and never requested.
bool link_check(const String& link, int codepage, HttpProgressCallback callback, void* data, int& status);

// The line of a bad link: the link, then, for a status above 0,
// "   (status" with ": text" when the client has a text for it, and ")".
String bad_link_line(const String& link, int status);
// The link of a result line: cut before its last '(' and trimmed.
String bad_link_of_line(const String& line);

// The list of bad links to choose from; listed globally while open.
class BadLinksWindow : public ListChoiceWindow {
public:
    BadLinksWindow();
    ~BadLinksWindow() override;
};

// The whole run over owner: true when the user chose a bad link, which is
// then in chosen (when given), the link text alone.
bool html_links_verify(WindowBase* owner, const String& html, String* chosen);

// Destroys every open bad-links window (the program's end, and the compose
// window's close).
void bad_links_windows_close_all();

// Called on the GUI thread after every pass of the run with the progress
// window, the links handed out so far and the links done (tests press
// Pause, Abort and Cancel through it); null: none. Answers the previous.
using VerifyLinksPassHook = void (*)(MultiProgressAbortWindow& window, int handed_out, int done);
VerifyLinksPassHook verify_links_pass_hook_set(VerifyLinksPassHook hook);

} // namespace kx
