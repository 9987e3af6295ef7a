#pragma once
// ClientEmailViewer: the message view of the client's folders and View
// Message windows. It answers the view's questions from the client's
// settings (the default tab, stripping, wrapping, the Text view's font,
// which media may load) and from the trusted senders, and gathers the
// domains a message mentions for the "Ban domain" and "Trust domain"
// submenus.
//
// Content is trusted only when the sender is trusted, "TrustMedia2" is
// checked and the view does not show the Trash, Spam or Quarantine folder.
// The folder pane's preview and every View Message window are one.
// The DKIM and DomainKeys results are read from what the receive stored
// on top of a message (stored_results) rather than verified at each
// display.
//
// The sender, subject and body commands (ban or trust a sender or domain,
// ban a subject or text, add a curse) and the contact commands are listed
// with their menus but not yet carried out: they are disabled until the
// spam-list, curse, trust and address-book operations exist.
//
// GUI thread only.

#include "client/viewer/email_viewer_control.h"

#include <functional>
#include <string>
#include <vector>

namespace ostrel {

class ClientSettings;

// Commands of the client's view.
constexpr int32_t CLIENT_VIEW_ADD_CURSE_SUBJECT = 11130;
constexpr int32_t CLIENT_VIEW_BAN_TEXT = 16430;
constexpr int32_t CLIENT_VIEW_TRUST_SENDER = 16437;
constexpr int32_t CLIENT_VIEW_BAN_SUBJECT = 16438;
constexpr int32_t CLIENT_VIEW_ADD_CURSE = 16439;
constexpr int32_t CLIENT_VIEW_ADD_CONTACT = 16453;
constexpr int32_t CLIENT_VIEW_BAN_DOMAIN = 16459;
constexpr int32_t CLIENT_VIEW_BAN_SENDER = 16468;
constexpr int32_t CLIENT_VIEW_TRUST_DOMAIN = 16469;
constexpr int32_t CLIENT_VIEW_FIND_CONTACT = 16494;
constexpr int32_t CLIENT_VIEW_BAN_SENDER_TEXT = 16530;

// The most domains the submenus offer.
constexpr int CLIENT_VIEW_DOMAINS_MAX = 100;

// One entry of a context menu: its text, command and whether it can be
// chosen (0 command and no entries below: a separator). A submenu holds
// its entries; a submenu's item carries a value (a domain's index).
struct ViewMenuEntry {
    std::string text;
    int32_t command = 0;
    bool enabled = false;
    int32_t value = 0;
    std::vector<ViewMenuEntry> submenu;
};

class ClientEmailViewer : public EmailViewerControl {
public:
    // Whether an address (or a domain) is trusted; the client's trusted
    // list answers.
    using TrustedTest = std::function<bool(const kx::String& address)>;

    ClientEmailViewer(const ClientSettings* settings, TrustedTest trusted);
    // The view of the client's folders and View Message windows: the
    // client's settings as they are at each question (a change made in
    // the settings reaches the next message shown) and the client's
    // trusted senders.
    ClientEmailViewer();

    // The view shows the Trash, Spam or Quarantine folder.
    bool untrusted_folder = false;
    // The domains the shown message mentions (at most 100).
    std::vector<std::string> domains;

    // The context menus (slots 218, 219, 220).
    std::vector<ViewMenuEntry> from_menu_entries();
    std::vector<ViewMenuEntry> body_menu_entries();
    std::vector<ViewMenuEntry> subject_menu_entries();

    // The hooks.
    int32_t default_tab_mode() override;
    void bodies_adjust(const kx::String& text, const kx::String& html) override;
    void trust_flags_get(const kx::CrackedEmail& message, bool& sender_trusted, bool& content_trusted) override;
    bool strip_objects() override;
    bool strip_scripts() override;
    int32_t text_wrap_width() override;
    std::string text_font() override;
    bool allow_sounds() override;
    bool allow_images() override;
    bool allow_videos() override;
    bool menu_command(int id) override;
    // A submenu item: ban (CLIENT_VIEW_BAN_DOMAIN) or trust
    // (CLIENT_VIEW_TRUST_DOMAIN) domain index of the domain list. False
    // for another command or an index outside the list.
    bool domain_command(int32_t command, int32_t index);

private:
    bool setting(const char* key, bool fallback) const;
    // The settings asked: the ones given, else the client's (none yet
    // while the client starts).
    const ClientSettings* settings() const;

    const ClientSettings* settings_ = nullptr;
    bool client_settings_ = false;
    TrustedTest trusted_;
};

// The domain list of a message: the domains its plain text and its HTML
// name, lower-cased without outer dots, those not trusted followed by
// their parent domains, sorted, each once, the first 100.
std::vector<std::string> view_domains_collect(const kx::String& text, const kx::String& html,
                                              const ClientEmailViewer::TrustedTest& trusted);

} // namespace ostrel
