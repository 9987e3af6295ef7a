#pragma once
// The Locate Mail Server tool: for a domain (or the domain of an e-mail
// address) everything that decides where its mail goes: the domain's
// address, PTR, SPF and canonical form; each MX host with its address, SPF,
// PTR (and whether that name points back to the host) and priority; the
// name servers with their addresses. The records are fetched on a
// LocateThread with the program's own resolver after its caches were
// emptied; the tool window (net_window_calls) shows them and lets the user
// test a listed server, copy the report or fetch again.

#include "core/containers/kx_vector.h"
#include "core/streams/kx_stream.h"
#include "core/string/kx_string.h"
#include "core/threads/kx_thread.h"
#include "net/kx_ip_address.h"

#include <cstdint>

namespace kx {

class WindowBase;
class Icon;

// The verdict on a mail server's PTR record that its field shows.
enum LocatePtrVerdict : int {
    LOCATE_PTR_NONE = 0,      // no PTR record: no icon
    LOCATE_PTR_OK = 1,        // the success icon
    LOCATE_PTR_INVALID = 2,   // the error icon: not a valid domain name
    LOCATE_PTR_UNRESOLVED = 3, // the error icon: the name has no address
    LOCATE_PTR_MISMATCH = 4,  // the error icon: the name resolves elsewhere
};

class LocateThread : public Thread {
public:
    String domain;
    IP_Address address;
    IP_Address local_address; // 0.0.0.0: any adapter
    String ns_text;           // the name servers, ";" between them
    String ptr;
    String spf;
    String canonical;
    // Per mail server, in MX order.
    Vector<String> mx_names;
    Vector<IP_Address> mx_addresses;
    Vector<String> mx_spf;
    Vector<String> mx_ptr;
    Vector<IP_Address> mx_ptr_addresses;
    Vector<int32_t> mx_priorities;
    // Per name server.
    Vector<String> ns_names;
    Vector<IP_Address> ns_addresses;
    String report;
    // One line per failed look-up (and per PTR that resolves elsewhere).
    MemoryStream errors;
    // Per mail server: LocatePtrVerdict and the tip its icon shows.
    Vector<int32_t> mx_ptr_verdicts;
    Vector<String> mx_ptr_tips;

    // The fetch on the calling thread (run calls it).
    void fetch();
    // The text collected in errors.
    String errors_text() const;

protected:
    ~LocateThread() override = default;
    void run() override { fetch(); }

private:
    void error_line(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The verdicts on the mail servers' PTR records.
    void ptr_verdicts_make();
};

// The tool's window title and input prompt.
extern const char* const LOCATE_TITLE;        // "Locate Mail Server"
extern const char* const LOCATE_EXAMPLE_DOMAIN; // the well-known domain in the prompt

// The domain the tool offers when none is given: the clipboard's trimmed
// text when it is a valid domain name, else the domain of an e-mail
// address in it (empty when neither).
String locate_domain_offered(const String& clipboard_text);
// The answer of the input window: with an "@", everything up to and
// including the last "@" removed; trimmed.
String locate_domain_from_answer(const String& answer);

// Opens the tool (input window, fetch behind a busy window, the tool
// window) over parent, querying from *local_address (null: any adapter).
// domain may be null: the clipboard's offer. GUI thread.
void locate_mail_server(WindowBase* parent, const IP_Address* local_address, const String* domain);

// The "Test" buttons of the tool window: the SMTP server (port 25, no
// login, no relay probe) or the name server at the address text; nothing
// when the text is no address. The test's success.
bool locate_test_smtp(WindowBase* parent, const String& address_text, const IP_Address& local_address,
                      const char* help_document, const char* help_topic);
bool locate_test_dns(WindowBase* parent, const String& address_text, const IP_Address& local_address,
                     const char* help_document, const char* help_topic);

} // namespace kx
