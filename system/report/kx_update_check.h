#pragma once
// "Check For Update": the maker's product information file fetched over
// HTTP, the newest version it lists for this product compared with the
// running one, and, when a newer one exists, its download, its revision
// history or the product's home page offered.
//
// The product information file is INI text (section and key names without
// regard to case):
//
//     [CurrentVersion]  <product name> = the newest version ("21.1")
//     [Installer]       <product name> = the installer's path; only its last
//                                        component (after the last '/') counts
//     [History]         <product number> = the revision history's file name
//
// The file is read up to UPDATE_PRODUCT_FILE_LIMIT bytes and the revision
// history up to UPDATE_HISTORY_FILE_LIMIT; a longer answer is a failed
// fetch, and a refused certificate says why in the failure's message. Nothing downloaded here is ever run. A newest version must be digits
// separated by single dots ("21.1"); anything else is refused as invalid
// product information. Download opens the installer's address, below the
// maker's web site, in the user's browser, and Home Page the product's page:
// the user fetches and installs the new version. Only http and https
// addresses are handed to the browser.
//
// The windows (the busy window, the message boxes, the New Version box, the
// revision history's text window) belong to the dialog kit, which installs
// its calls with update_check_calls_set; until then boxes go to standard
// error and the New Version box counts as closed.
//
// Everything here runs on the GUI thread.

#include "core/string/kx_string.h"

#include <cstdint>

namespace kx {

class WindowBase;

// The longest product information file read (bytes).
constexpr int UPDATE_PRODUCT_FILE_LIMIT = 64 * 1024;
// The longest revision history read (bytes): a text file of release notes.
constexpr int UPDATE_HISTORY_FILE_LIMIT = 1024 * 1024;

// Options of check_for_update.
constexpr uint32_t UPDATE_NO_FAILURE_MESSAGES = 0x1;
constexpr uint32_t UPDATE_NO_LATEST_MESSAGE = 0x2;   // no "most recent version" message
constexpr uint32_t UPDATE_DOWNLOAD_AT_ONCE = 0x8;    // no New Version box
constexpr uint32_t UPDATE_NO_BUSY_WINDOW = 0x10;
constexpr uint32_t UPDATE_ONLY_FIND_OUT = 0x40;      // a newer version gives UPDATE_NEWER_EXISTS

// Results of check_for_update (3 and 6 are not used).
constexpr int UPDATE_DOWNLOAD_OFFERED = 0;   // the download went to the browser
constexpr int UPDATE_UNKNOWN = 1;            // nothing could be determined
constexpr int UPDATE_LATEST = 2;             // the running version is the newest
constexpr int UPDATE_BOX_CLOSED = 4;         // the user closed the New Version box
constexpr int UPDATE_DOWNLOAD_FAILED = 5;    // the browser could not be started
constexpr int UPDATE_NEWER_EXISTS = 7;       // with UPDATE_ONLY_FIND_OUT

// The buttons of the New Version box.
constexpr int UPDATE_BUTTON_CLOSE = 0;       // Cancel, or the box closed
constexpr int UPDATE_BUTTON_DOWNLOAD = 1;
constexpr int UPDATE_BUTTON_HISTORY = 2;
constexpr int UPDATE_BUTTON_HOME_PAGE = 3;

// Kinds of box.
constexpr int UPDATE_BOX_INFORMATION = 0;
constexpr int UPDATE_BOX_ERROR = 1;

// The windows of the update check, which the dialog kit provides. Every
// member must be set.
struct UpdateCheckCalls {
    // The wait cursor on or off.
    void (*wait_cursor)(bool on);
    // Opens the busy window over owner; null when it could not be opened.
    void* (*busy_open)(WindowBase* owner, const char* title, const char* text);
    void (*busy_close)(void* busy);
    // A message box of that kind.
    void (*box)(WindowBase* owner, const char* title, const char* text, int kind);
    // The New Version box (title, text; the buttons Download, History, Home
    // Page and Cancel with their tips): the button that closed it.
    int (*new_version_box)(WindowBase* owner, const char* title, const char* text);
    // The revision history in a text window with Copy, Save, Print and Exit.
    void (*text_window)(WindowBase* owner, const char* title, const String& text);
};
// Installs the calls (null: none); the previous ones.
const UpdateCheckCalls* update_check_calls_set(const UpdateCheckCalls* calls);

// The address of the product information file: the one set with
// update_product_file_url_set, else the product record's (whose default
// lies in the reserved ".example" domain, so no outside host is asked until
// the user names one).
String update_product_file_url();
// An empty url goes back to the product record's.
void update_product_file_url_set(const String& url);

// Whether text is a version this check accepts: one to nine digits, then
// any number of '.' and one to nine digits; at most 64 characters.
bool update_version_is_valid(const String& text);

// site and name joined by exactly one '/' (a name that is empty stays
// empty): "https://host/" and "/a.txt" give "https://host/a.txt".
String update_site_join(const char* site, const String& name);

// Runs the check as the options say; the result above. No owner window, no
// address or no "CurrentVersion" section name: UPDATE_UNKNOWN at once.
int check_for_update(WindowBase* owner, uint32_t options);

} // namespace kx
