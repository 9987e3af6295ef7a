#pragma once
// The template merge of a compose: the variables that describe the sender,
// the recipient, the selected contact and the message being answered, set
// in a compose interpreter (client/script/compose_script.h) before the
// mailbox's template is merged into the body.
//
// What comes from the answered message (its headers, bodies and MIME text)
// and from the clipboard enters a merge only as the value of a variable,
// never as template text: the interpreter writes a variable's value out
// and does not run it, so "[[...]]" in a received message reaches the
// reply as it was written.
//
// The interpreter reads its texts as UTF-8 (its code page is set to
// UTF-8), so non-ASCII names and subjects keep their characters in the
// plain body; the HTML body gets them as character references.

#include "client/compose/compose_request.h"
#include "client/script/compose_script.h"
#include "core/string/kx_string.h"

namespace ostrel {

class KXAB_Contact;
class Mailbox;

// The font list of signatures when the mailbox names none.
extern const char COMPOSE_SIGNATURE_FONTS_DEFAULT[];

// Sets prefix + "Name", "FirstName", "LastName", "Email", "User", "Domain"
// and "Company" to the parts of text read as one address (display name,
// first and last name, the bare address, its user and domain parts, the
// comment); empty parts when text holds no address.
void compose_address_variables_set(QMergeInterpreter& interp, const char* prefix, const kx::String& text);

// "From" and its parts, "FriendlyName", "SignatureName", "SignatureFont",
// "LocalDir".
void compose_sender_variables_set(QMergeInterpreter& interp, const Mailbox& mailbox, const kx::String& from);

// "To" and its parts, "Clipboard", "Subject".
void compose_recipient_variables_set(QMergeInterpreter& interp, const kx::String& to, const kx::String& clipboard,
                                     const kx::String& subject);

// Every contact field by its key (booleans for "PrefersText" and
// "Favorite"), then "FullName1" to "FullName4"; empty values without a
// contact. With a contact the merge context gets a copy of its fields and
// its custom fields.
void compose_contact_variables_set(QMergeInterpreter& interp, const KXAB_Contact* contact);

// The variables whose names begin with "Original". html: the body merged is
// HTML (decides "OriginalBody"). source_mime: the message's MIME text when
// the caller has it.
void compose_source_variables_set(QMergeInterpreter& interp, kx::CrackedEmail& source, const kx::String& source_mime,
                                  bool html);

// What a template merge reads besides the interpreter.
struct ComposeMergeInput {
    Mailbox* mailbox = nullptr;
    int template_index = 0;
    bool html = false;                     // the HTML version is merged
    bool mass_mail = false;                // only the sender variables; the text stays unmerged
    bool contact_variables = false;        // with template 4 the contact's fields are given anyway
    kx::String template_text;              // the version to merge
    kx::String from;                       // the request's from
    kx::String to;                         // after the recipient rules
    kx::String subject;
    kx::String clipboard;                  // the clipboard's 8-bit text
    const KXAB_Contact* contact = nullptr; // the selected contact
    kx::CrackedEmail* source = nullptr;
    kx::String source_mime;
};

struct ComposeMergeResult {
    kx::String text;     // the body: merged, or on failure the template unmerged with the error report
    bool failed = false; // the interpreter reported an error
    kx::String error;    // its report, "*** Template Error ***" and the interpreter's text
    int32_t caret = 0;   // setcp()'s offset in a plain body
};

// Clears the merge context, gives it the mailbox, sets the variables and
// merges: a plain text with its line breaks made CR LF as the text part
// (UTF-8 output), an HTML text as the HTML part. On an error the report is
// appended to the unmerged template (HTML: after two line breaks, as HTML;
// plain: after a line break, wrapped at 64 columns). The interpreter is
// the caller's, so that a mass mailing can set its own.
void compose_template_merge(QMergeInterpreter& interp, const ComposeMergeInput& in, ComposeMergeResult& out);

} // namespace ostrel
