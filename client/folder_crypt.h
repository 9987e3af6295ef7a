#pragma once
// Encrypt/Decrypt: converts every message file of one folder to the
// encrypted form or back to plain message text, and reports per outcome
// how many files it handled.
//
// Each file is replaced whole: the new form goes to a new file in the same
// folder, which is synced and renamed over the old one, so a crash, a full
// disk or a cancel at any point leaves every file either as it was or
// converted, never half-written. The summaries file is not touched.
//
// The run is on the GUI thread while the mailbox is held busy, so that no
// worker touches the folder. What it asks and shows goes through CryptUi.

#include "core/string/kx_string.h"

#include <cstdint>

namespace ostrel {

class MailboxControl;

// The counters of one run.
struct CryptCounts {
    int32_t done = 0;
    int32_t already = 0;
    int32_t open_failed = 0;
    int32_t header_failed = 0;
    int32_t load_failed = 0;
    int32_t crypt_failed = 0;
    int32_t change_failed = 0;
    bool aborted = false;
};

struct CryptUi {
    // The dialog: the text and the choice ("Encrypt" preselected); false
    // for anything but OK.
    bool (*ask)(const char* text, bool& encrypt) = nullptr;
    void (*progress_open)(const char* title, const char* text) = nullptr;
    // The file's name and the fraction; true when the user cancelled.
    bool (*progress_step)(const char* name, double fraction) = nullptr;
    void (*progress_close)() = nullptr;
    // The report in a text window titled "Encrypt/Decrypt".
    void (*report_show)(const kx::String& report) = nullptr;
    void (*box)(const char* title, const char* text) = nullptr;
    // "The Mailbox is currently busy receiving or sending email." titled
    // "Busy" with Retry and Abort: true for Retry.
    bool (*busy_retry)() = nullptr;
};
// Null members take the defaults (the real windows).
CryptUi crypt_ui_set(const CryptUi& ui);
// The real dialog behind the default.
bool crypt_window_run(const char* text, bool& encrypt);
// The real "Busy" question behind the default; true for Retry.
bool crypt_busy_window_run();

// Whether a file's first bytes carry the encrypted-message header: the
// magic, and a method of at least 1.
bool crypt_header_is_encrypted(const kx::String& content);

// The folder menu's command 16490 on the shown folder.
bool crypt_folder_command(MailboxControl& folder);
// The dialog and the conversion (the mailbox already held busy). The
// report's text and the counts go to the optional outputs.
bool crypt_folder_run(MailboxControl& folder, CryptCounts* counts = nullptr, kx::String* report = nullptr);

void folder_crypt_install();

} // namespace ostrel
