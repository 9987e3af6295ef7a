#pragma once
// Hyperlinks of the HTML editor: the Insert Hyperlink window and the two
// operations built on it, making a link around the selection (the editor's
// form of BrowserHost::link_create) and changing the address of an
// existing link (Hyperlink Properties).
//
// The address the user types is checked before anything reaches the
// document: it must be a complete URL, an address beginning with "www.",
// a "mailto:" address or a bare e-mail address, no longer than the field's
// limit and without control characters. A refused address leaves the
// window open with the user's text.
//
// The field's Visit button (command 11228) is the editbox's own Visit
// hyperlink command; until the editbox opens links it does nothing.
//
// GUI thread only.

#include "client/browser/browser_host.h"
#include "core/string/kx_string.h"
#include "dialogs/kx_dialog_window.h"

#include <cstdint>
#include <string>

namespace kx {
class HistoryComboboxControl;
class TextControl;
class WindowBase;
}

namespace ostrel {

// Commands: the Insert menu's "Hyperlink\tCtrl+H", the context menu's
// "Hyperlink properties\tCtrl+H" and the field's Visit button.
constexpr int32_t HYPERLINK_COMMAND_INSERT = 11272;
constexpr int32_t HYPERLINK_COMMAND_PROPERTIES = 16350;
constexpr int32_t HYPERLINK_COMMAND_VISIT = 11228;

// The URL check of the window: besides complete URLs, "mailto:" addresses,
// bare e-mail addresses and addresses beginning with "www." (0x26; file
// paths are not accepted).
constexpr int HYPERLINK_URL_FLAGS = 0x26;
// The field's text limit and the number of remembered addresses.
constexpr int32_t HYPERLINK_TEXT_LIMIT = 16384;
constexpr int32_t HYPERLINK_HISTORY_MAX = 50;
// The window's settings: rovevava.ini, this section.
extern const char* const HYPERLINK_STATE_SECTION;

// Blanks, tabs, CR and LF taken off both ends.
std::u16string hyperlink_trim(const std::u16string& text);
// Whether the (trimmed) address may become a link: within the limit, no
// control character, and the URL check with HYPERLINK_URL_FLAGS.
bool hyperlink_url_acceptable(const std::u16string& url);
// A bare e-mail address gets "mailto:" in front; otherwise an address
// beginning with "www." gets "http://" in front. Both prefixes compared
// with regard to case.
void url_normalize_w(std::u16string& url);

class InsertHyperlinkWindow : public kx::DialogWindow {
public:
    InsertHyperlinkWindow();
    ~InsertHyperlinkWindow() override;

    // The INI file of the window's state (rovevava.ini; tests put another).
    kx::String state_file;
    kx::TextControl* heading = nullptr;
    kx::HistoryComboboxControl* url = nullptr;

    // Runs the window modally over owner with the field's text; true on OK
    // with the field's text trimmed in out.
    bool ask(kx::WindowBase* owner, const char* title, const std::u16string& text, std::u16string& out);
    // The OK check: true refuses the OK (after the error box).
    bool validate();
    // The field's text as UTF-16.
    std::u16string url_text() const;

    bool on_ok() override { return validate(); }
    // Position, then the field's value and history ("Link"); remembered
    // addresses that are not complete URLs are dropped when loading.
    void settings_exchange(bool load) override;
};

// Insert Hyperlink over the host's document: E_FAIL when not ready or
// nothing is selected (after the box), S_OK after Hyperlink Properties ran
// for a link around the selection, E_ABORT when cancelled, else the result
// of the link command.
int32_t hyperlink_insert(BrowserHost& host, kx::WindowBase* owner);
// Hyperlink Properties of an element (an A or AREA): its "href" edited in
// the window. Nothing without an element or when the host is not ready.
void hyperlink_properties(BrowserHost& host, int32_t element, kx::WindowBase* owner);
// Command 16350: the link the context menu was opened on (-1: none), else
// the element around the selection's start.
void hyperlink_properties_command(BrowserHost& host, int32_t context_link, kx::WindowBase* owner);

} // namespace ostrel
