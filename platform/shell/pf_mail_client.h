#pragma once
// The desktop's mail program: the handler of mailto links
// ("x-scheme-handler/mailto") and the opener offered for message files
// ("message/rfc822").
//
// Windows keeps a mail client under HKLM\Software\Clients\Mail and makes it
// the default through its association object; the desktop keeps it as a
// desktop entry, <data>/applications/<id>, and the default handler of a
// type in mimeapps.list, which `xdg-mime default` sets and `xdg-mime query
// default` reads. The entry's Exec line hands the link or the file to the
// program as one argument (%u: a mailto link is a URL, a file comes as its
// path or a "file:" URL), never through a shell.
//
// Becoming the default keeps the handler it replaces in our entry (key
// X-Korvex-Previous-Defaults), so that unregistering gives the link back to
// it; unregistering touches the default only while it is ours.
//
// Every text is UTF-8. Results are Windows error numbers (0 on success):
// 87 for an id or program that cannot be written, 2 when a tool is missing,
// 1003 when it fails.

#include <cstdint>
#include <string>

namespace kx {

inline constexpr const char* PF_MAIL_CLIENT_MAILTO_TYPE = "x-scheme-handler/mailto";
inline constexpr const char* PF_MAIL_CLIENT_MESSAGE_TYPE = "message/rfc822";

struct PfMailClient {
    std::string id;      // our desktop-file id (letters, digits, '-', ".desktop")
    std::string name;    // Name
    std::string comment; // Comment
    std::string program; // the program's full path
};

// Writes our entry (its icons shown unless an earlier hide set NoDisplay).
// Its MimeType lists message files, and mailto links once as_default has
// made ours their handler: the desktop takes any entry listing a type as
// its handler while the user has chosen none, so an entry that listed
// mailto links from the start would become their default unasked.
// With offer_mailto the entry lists mailto links without taking them: for
// the user who makes it the handler by hand.
[[nodiscard]] uint32_t pf_mail_client_register(const PfMailClient& client, bool as_default,
                                               bool offer_mailto = false);

// Whether the desktop's handler of mailto links is the entry id; false
// with *known false when the desktop could not be asked (xdg-mime missing
// or failing).
bool pf_mail_client_is_default(const std::string& id, bool* known);

// Where ours is the handler of mailto links, the one it replaced takes its
// place again (none kept: our line leaves mimeapps.list); then our entry is
// removed. A default of another program stays as it is.
void pf_mail_client_unregister(const std::string& id);

// Our entry shown (NoDisplay=false) or hidden in the desktop's menus: 0
// done, 1 the entry could not be written, 2 there is no entry.
int pf_mail_client_icons_show(const std::string& id, bool visible);

// The path of our entry ("" without a data folder).
std::string pf_mail_client_entry_path(const std::string& id);

} // namespace kx
