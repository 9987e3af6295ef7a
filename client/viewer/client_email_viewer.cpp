// The client's message view.

#include "client/viewer/client_email_viewer.h"

#include "client/contacts/contacts_commands.h"

#include "client/client_settings.h"
#include "client/data_folder.h"
#include "client/email_client.h"
#include "client/spam_clauses.h"
#include "client/spam_lists.h"
#include "core/text/kx_codepage.h"
#include "html/kx_html_strip.h"
#include "html/kx_text_to_html.h"
#include "message/kx_cracked_email.h"
#include "message/kx_email_address.h"
#include "net/kx_domain_syntax.h"
#include "window/kx_window_base.h"

#include <algorithm>

namespace ostrel {

namespace {

// Ties the message view to the client's settings, trusted list, spam lists and contacts. While a
// message is being displayed, email_display_compute asks trust_flags_get first, then hands both
// bodies to bodies_adjust, which fills the domain list, and afterwards asks about stripping,
// media, font and wrapping. The context menus are built from that domain list and the shown
// headers, and menu_command carries out what was chosen. A domain item holds only an index into
// the list, so the list must not change between building a menu and running its command.
std::string std_of(const kx::String& s) { return s.length > 0 ? std::string(s.data, static_cast<size_t>(s.length)) : std::string(); }

std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return s;
}

kx::String utf8_of(const std::u16string& text)
{
    kx::String out;
    if (!text.empty())
        (void)kx::wide_to_multibyte(text.data(), int(text.size()), out, kx::CP_UTF8_CODEPAGE, nullptr, 0);
    return out;
}

// The selected text trimmed, its lines joined by a blank.
kx::String selection_joined(const std::u16string& selection)
{
    // Only line breaks are collapsed; runs of typed blanks inside the text stay. In
    // "one\r\n\r\ntwo" the first CR becomes a blank and the three breaks after it are dropped
    // because the text already ends in one, giving "one two".
    std::u16string joined;
    for (char16_t c : selection) {
        const bool brk = c == u'\r' || c == u'\n';
        if (brk && (joined.empty() || joined.back() == u' '))
            continue;
        joined += brk ? u' ' : c;
    }
    while (!joined.empty() && (joined.back() == u' ' || joined.back() == u'\t'))
        joined.pop_back();
    // The end is already trimmed, so npos here means nothing is left: a selection of blanks alone
    // gives an empty string.
    const size_t first = joined.find_first_not_of(u" \t");
    return utf8_of(first == std::u16string::npos ? std::u16string() : joined.substr(first));
}

bool less_ignoring_case(const std::string& a, const std::string& b)
{
    // Strings equal but for case are ordered by their exact bytes, so only identical strings
    // compare as equivalent. That puts them side by side, as std::unique needs.
    const std::string la = lower(a), lb = lower(b);
    return la != lb ? la < lb : a < b;
}

} // namespace

std::vector<std::string> view_domains_collect(const kx::String& text, const kx::String& html,
                                              const ClientEmailViewer::TrustedTest& trusted)
{
    kx::Vector<kx::String> found;
    // The plain text is turned into HTML on a copy, so that one link collector serves both bodies.
    if (text.length > 0) {
        kx::String as_html = text;
        kx::text_to_html(as_html, kx::TEXT_TO_HTML_NO_BODY | kx::TEXT_TO_HTML_NO_HTML);
        (void)kx::html_link_hosts_collect(as_html, found, 200);
    }
    // The text's hosts go in first and so win when the joint list is cut to 200: 150 from the text
    // and 120 from the HTML leave 150 and 50.
    const int from_text = std::min(found.count, 200);
    kx::Vector<kx::String> from_html;
    if (html.length > 0)
        (void)kx::html_link_hosts_collect(html, from_html, 200);
    std::vector<std::string> list;
    for (int i = 0; i < from_text; i++)
        list.push_back(std_of(*found.at(i)));
    for (int i = 0; i < from_html.count && i < 200; i++)
        list.push_back(std_of(*from_html.at(i)));
    if (list.size() > 200)
        list.resize(200);
    std::vector<std::string> kept;
    for (std::string d : list) {
        d = lower(d);
        // For "..example.com." a is 2 and b is 12, so 11 characters remain: "example.com". A host
        // of dots alone has no such position and is skipped.
        const size_t a = d.find_first_not_of('.');
        const size_t b = d.find_last_not_of('.');
        if (a == std::string::npos)
            continue;
        d = d.substr(a, b - a + 1);
        // Plain domain names only.
        if (d.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-._") != std::string::npos)
            continue;
        kx::String ds;
        ds.set(d.data(), static_cast<int>(d.size()));
        // The test sees the host lower-cased and without outer dots. A trusted host adds neither
        // itself nor its parents, though another host may still bring in the same parent. An empty
        // test function counts no host as trusted.
        if (trusted && trusted(ds))
            continue;
        kept.push_back(d);
        kx::Vector<kx::String> parents;
        (void)kx::parent_domains(d.c_str(), parents);
        for (int i = 0; i < parents.count; i++)
            kept.push_back(lower(std_of(*parents.at(i))));
    }
    // Sorting must come before unique, which removes neighbours only, and the cut comes last so
    // that duplicates use up none of the places.
    std::sort(kept.begin(), kept.end(), less_ignoring_case);
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    if (kept.size() > static_cast<size_t>(CLIENT_VIEW_DOMAINS_MAX))
        kept.resize(CLIENT_VIEW_DOMAINS_MAX);
    return kept;
}

ClientEmailViewer::ClientEmailViewer()
    : ClientEmailViewer(nullptr, [](const kx::String& address) { return trusted_address_is(address); })
{
    // Set in the body because a delegating constructor cannot initialise members itself. With
    // settings_ null, this flag sends each question to the client's current settings; a view built
    // with null settings by the other constructor leaves it false and gets the fallbacks.
    client_settings_ = true;
}

ClientEmailViewer::ClientEmailViewer(const ClientSettings* settings, TrustedTest trusted)
    : settings_(settings), trusted_(std::move(trusted))
{
    // Inline images and attachments go to the client's own folder.
    const kx::String folder = client_temp_folder();
    // Without a client folder, temp_folder keeps the value it had from the base class.
    if (folder.length > 0)
        temp_folder = std_of(folder);
    owner_relayout = true;
    // Stored mail carries the results the receive's spam step wrote.
    stored_results = true;
    user_agent_set();
}

const ClientSettings* ClientEmailViewer::settings() const
{
    // May be null, so each caller needs an answer of its own for that case.
    return settings_ ? settings_ : client_settings_ ? email_client().settings : nullptr;
}

bool ClientEmailViewer::setting(const char* key, bool fallback) const
{
    // The fallback applies only when there is no settings object at all; otherwise checked()
    // decides.
    const ClientSettings* s = settings();
    return s ? s->checked(key) : fallback;
}

int32_t ClientEmailViewer::default_tab_mode()
{
    const ClientSettings* s = settings();
    // In email_tab_choose, 1 opens HTML when the message has it and Text otherwise, and 2 prefers
    // Text. An open Attachments or MIME tab stays open in either mode.
    return s ? s->number("AutoSwitch") : 1;
}

void ClientEmailViewer::bodies_adjust(const kx::String& text, const kx::String& html)
{
    // Replaces the whole list, so indices held by menu items built earlier no longer apply.
    domains = view_domains_collect(text, html, trusted_);
}

void ClientEmailViewer::trust_flags_get(const kx::CrackedEmail& message, bool& sender_trusted, bool& content_trusted)
{
    // Content trust implies sender trust. The first selects the lightest stripping and lets
    // pictures, sounds and videos load whatever the media settings say; sender trust alone changes
    // only the strip level. A From without an address gets neither.
    const kx::String from = kx::email_address_of(message.header_get("From"));
    sender_trusted = from.length > 0 && trusted_ && trusted_(from);
    content_trusted = sender_trusted && setting("TrustMedia2", false) && !untrusted_folder;
}

// True while no settings exist, so objects and scripts are stripped by default. A false answer
// clears the matching strip bit at every trust level.
bool ClientEmailViewer::strip_objects() { return setting("StripObjects", true); }
bool ClientEmailViewer::strip_scripts() { return setting("StripScripts", true); }

int32_t ClientEmailViewer::text_wrap_width()
{
    const ClientSettings* s = settings();
    if (!s)
        return 80;
    // 0x7FFFFFFF stands for no wrapping: email_display_compute then sets text_columns to 0 and
    // makes one text document instead of a wrapped and an unwrapped one.
    return s->checked("WordWrap") ? s->number("LineLength") : 0x7FFFFFFF;
}

std::string ClientEmailViewer::text_font()
{
    const ClientSettings* s = settings();
    // An empty font setting counts as unset and gives the base class's font list.
    const std::string font = s ? std_of(s->text("TextFont")) : std::string();
    return font.empty() ? EmailViewerHooks::text_font() : font;
}

// These three answers matter only for content that is not trusted, since the caller combines each
// with content_trusted by "or".
bool ClientEmailViewer::allow_sounds() { return setting("TrustAudio", false); }
bool ClientEmailViewer::allow_images() { return setting("TrustImage", false); }
bool ClientEmailViewer::allow_videos() { return setting("TrustVideo", false); }

namespace {

// The spam-list entries are carried out here; the contact commands wait
// for the address book's pane.
bool command_ready(int32_t command)
{
    // Sets the enabled flag of entries made by entry(); a new command must be added here or its
    // entry shows as disabled.
    switch (command) {
    case CLIENT_VIEW_ADD_CURSE_SUBJECT:
    case CLIENT_VIEW_ADD_CURSE:
    case CLIENT_VIEW_BAN_SUBJECT:
    case CLIENT_VIEW_BAN_SENDER:
    case CLIENT_VIEW_BAN_TEXT:
    case CLIENT_VIEW_BAN_SENDER_TEXT:
    case CLIENT_VIEW_BAN_DOMAIN:
    case CLIENT_VIEW_TRUST_DOMAIN:
    case CLIENT_VIEW_TRUST_SENDER:
    case CLIENT_VIEW_ADD_CONTACT:
    case CLIENT_VIEW_FIND_CONTACT: return true;
    default: return false;
    }
}

// Trust sender: the address handed to the trusted senders, and the user
// told how it went.
void trust_sender_told(const kx::String& from)
{
    const int result = trusted_address_add(from);
    const std::string address = lower(std_of(kx::email_address_of(from)));
    std::string told;
    switch (result) {
    case TRUSTED_ADDED:
        told = "The sender \"" + address +
               "\" is now whitelisted.  Messages from this sender will not be tested for spam in the future.";
        break;
    case TRUSTED_NOT_LEGAL: told = "The sender is not a valid email address."; break;
    case TRUSTED_ALREADY: told = "The sender is already trusted."; break;
    default:
        told = "The entire domain \"" + address.substr(address.find('@') + 1) +
               "\" is already trusted.  Emails from this domain are not tested for spam.";
        break;
    }
    spam_lists_ui().box("Trust Sender", told.c_str(), result != TRUSTED_ADDED);
}

ViewMenuEntry entry(const char* text, int32_t command) { return ViewMenuEntry{text, command, command_ready(command), 0, {}}; }
ViewMenuEntry separator() { return ViewMenuEntry{std::string(), 0, false, 0, {}}; }

} // namespace

std::vector<ViewMenuEntry> ClientEmailViewer::from_menu_entries()
{
    std::vector<ViewMenuEntry> out = {entry("Add sender to contacts", CLIENT_VIEW_ADD_CONTACT),
                                      entry("Ban sender", CLIENT_VIEW_BAN_SENDER),
                                      entry("Ban text", CLIENT_VIEW_BAN_SENDER_TEXT),
                                      entry("Find sender in contacts", CLIENT_VIEW_FIND_CONTACT)};
    if (!shown.headers.from.empty())
        out.push_back(entry(shown.sender_trusted ? "Trust sender (already trusted)" : "Trust sender",
                            CLIENT_VIEW_TRUST_SENDER));
    out.push_back(separator());
    return out;
}

std::vector<ViewMenuEntry> ClientEmailViewer::body_menu_entries()
{
    std::vector<ViewMenuEntry> out = {entry("Add curse", CLIENT_VIEW_ADD_CURSE),
                                      entry("Add sender to contacts", CLIENT_VIEW_ADD_CONTACT),
                                      entry("Ban sender", CLIENT_VIEW_BAN_SENDER),
                                      entry("Ban text", CLIENT_VIEW_BAN_TEXT),
                                      entry("Find sender in contacts", CLIENT_VIEW_FIND_CONTACT)};
    if (!domains.empty()) {
        // The ban list leaves out what the trusted domains and the user's
        // own mailboxes cover; each item carries its index in the list.
        ViewMenuEntry ban{"Ban domain", 0, true, 0, {}};
        ViewMenuEntry trust{"Trust domain", 0, true, 0, {}};
        for (size_t i = 0; i < domains.size(); ++i) {
            // Each domain is filtered in a list of its own, so that its index in domains is kept.
            // If domains[0] is filtered out, the first ban item still carries 1, not its place in
            // the submenu.
            std::vector<std::string> one{domains[i]};
            ban_candidates_filter(one);
            if (!one.empty())
                ban.submenu.push_back(ViewMenuEntry{domains[i], CLIENT_VIEW_BAN_DOMAIN, true, int32_t(i), {}});
            trust.submenu.push_back(ViewMenuEntry{domains[i], CLIENT_VIEW_TRUST_DOMAIN, true, int32_t(i), {}});
        }
        // A submenu without entries and with command 0 would read as a separator, so an empty ban
        // list is left out. The trust list holds every domain and cannot be empty here.
        if (!ban.submenu.empty())
            out.push_back(std::move(ban));
        out.push_back(std::move(trust));
    }
    if (!shown.headers.from.empty())
        out.push_back(entry(shown.sender_trusted ? "Trust sender (already trusted)" : "Trust sender",
                            CLIENT_VIEW_TRUST_SENDER));
    out.push_back(separator());
    return out;
}

std::vector<ViewMenuEntry> ClientEmailViewer::subject_menu_entries()
{
    return {entry("Add curse", CLIENT_VIEW_ADD_CURSE_SUBJECT), entry("Ban subject", CLIENT_VIEW_BAN_SUBJECT),
            separator()};
}

bool ClientEmailViewer::domain_command(int32_t command, int32_t index)
{
    // Negative values are refused before the cast to size_t, which would turn them into huge
    // indices.
    if (index < 0 || size_t(index) >= domains.size())
        return false;
    const kx::String domain = kx::String::from_cstr(domains[size_t(index)].c_str());
    if (command == CLIENT_VIEW_BAN_DOMAIN)
        return spam_clause_add_dialog(domain, CLAUSE_HOW_DOMAIN, CLAUSE_WHERE_ANYWHERE);
    if (command == CLIENT_VIEW_TRUST_DOMAIN) {
        trusted_domain_add(domain);
        return true;
    }
    return false;
}

bool ClientEmailViewer::menu_command(int id)
{
    // The client's settings are used here even when the view was constructed with others.
    ClientSettings* settings = email_client().settings;
    // The cases below return true whatever their operation reports, so the base class sees only
    // commands not listed here.
    switch (id) {
    case CLIENT_VIEW_ADD_CURSE_SUBJECT: (void)curse_add_prompt(settings, utf8_of(shown.headers.subject)); return true;
    case CLIENT_VIEW_ADD_CURSE: (void)curse_add_prompt(settings, selection_joined(selection_text_get())); return true;
    case CLIENT_VIEW_BAN_SUBJECT:
        (void)spam_clause_add_dialog(utf8_of(shown.headers.subject), CLAUSE_HOW_TEXT, CLAUSE_WHERE_SUBJECT);
        return true;
    case CLIENT_VIEW_BAN_SENDER:
        (void)spam_clause_add_dialog(kx::email_address_of(utf8_of(shown.headers.from)), CLAUSE_HOW_ADDRESS,
                                     CLAUSE_WHERE_FROM);
        return true;
    case CLIENT_VIEW_BAN_TEXT:
        (void)spam_clause_add_dialog(selection_joined(selection_text_get()), CLAUSE_HOW_TEXT, CLAUSE_WHERE_BODY);
        return true;
    case CLIENT_VIEW_BAN_SENDER_TEXT:
        // The From field has no selection of its own: its whole text.
        (void)spam_clause_add_dialog(utf8_of(shown.headers.from), CLAUSE_HOW_TEXT, CLAUSE_WHERE_FROM);
        return true;
    case CLIENT_VIEW_TRUST_SENDER:
        if (!shown.headers.from.empty())
            trust_sender_told(utf8_of(shown.headers.from));
        return true;
    // With no parent window the index is -1, which domain_command refuses, so nothing happens.
    case CLIENT_VIEW_BAN_DOMAIN:
    case CLIENT_VIEW_TRUST_DOMAIN:
        // The submenu's item carries the domain's index as the command's
        // value.
        (void)domain_command(id, parent_get() ? int32_t(parent_get()->command_value) : -1);
        return true;
    case CLIENT_VIEW_ADD_CONTACT:
        if (!shown.headers.from.empty())
            (void)contacts_sender_add(std_of(utf8_of(shown.headers.from)));
        return true;
    case CLIENT_VIEW_FIND_CONTACT:
        // An empty From skips the search and sounds the same error as a sender who is not found.
        if (shown.headers.from.empty() || !contacts_sender_find(std_of(utf8_of(shown.headers.from))))
            contacts_error_sound();
        return true;
    default:
        return EmailViewerControl::menu_command(id);
    }
}

} // namespace ostrel
