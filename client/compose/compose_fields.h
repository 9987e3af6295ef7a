#pragma once
// The values of a compose window that the send checks and the message build
// read, as plain data: the window fills one when Send is pressed (and the
// export and View MIME commands when they build), so both run without a
// window and the tests give them directly.
//
// Texts are UTF-8 as the user typed or pasted them (the window converts its
// UTF-16 fields once); the HTML body is the body pane's 8-bit text.

#include "core/containers/kx_containers.h"
#include "core/string/kx_string.h"

#include <cstdint>

namespace ostrel {

// One row of the attachment table.
struct ComposeAttachment {
    // The file name shown in the row (8-bit path form: a name outside
    // ASCII is written as '|' and its UTF-8 bytes).
    kx::String name;
    // The file to read the bytes from when the build runs (UTF-8, or the
    // marked 8-bit path form); empty when data holds the bytes already.
    kx::String path;
    kx::String data;
    kx::String content_id;
    kx::String content_type; // the Content-Type cell; empty: from the name's extension
    kx::String encoding;     // the Encoding cell (a charset name); empty: none
    bool embedded = false;   // marked as a picture embedded in the HTML body
};

// The entries of the Importance and Sensitivity drop-down lists, in list
// order; the build writes the shown entry.
extern const char* const compose_importance_entries[3];
extern const char* const compose_sensitivity_entries[3];

struct ComposeFields {
    kx::String from, to, cc, bcc, subject, reply_to;
    kx::String text_body; // the Text item's body, any line ends
    kx::String html;      // the HTML item's text, with the caret marker while editing
    // The picture files the HTML editor inserted into this message (8-bit
    // paths, one a line): only these become "cid:" parts of the message.
    kx::String inserted_pictures;

    // The window's switches (their values when a window is made).
    bool to_enabled = true;
    bool validate_on_send = true;
    bool receipt_option_shown = true;
    bool dsn_option_shown = true;
    bool embedded_column_shown = false;

    // The Options item: each check box as checked (true) or not.
    bool receipt_check = false;
    bool dsn_check = false;
    bool wrap_check = false;
    int32_t line_length = 76;
    bool reply_to_check = false;
    bool importance_check = false;
    int32_t importance = 1; // index into compose_importance_entries
    bool sensitivity_check = false;
    int32_t sensitivity = 0; // index into compose_sensitivity_entries

    // The Attachments item.
    bool zip_check = false;
    bool encrypt_check = false;
    kx::String zip_password;
    kx::Vector<ComposeAttachment> attachments;
};

// The header fields a check or a build names.
enum class ComposeField : int {
    none = 0,
    from,
    to,
    cc,
    bcc,
    subject,
    reply_to,
    text_body,
};

// A field's header text: the UTF-8 text with its leading and trailing blanks
// removed, runs of words outside ASCII as "=?UTF-8?B?" encoded words, the
// addresses left readable. Pasted text can hold anything: in an address
// field (address_field set) a line break separates two entries (", " unless
// a separator is there already), elsewhere it is a blank, so no CR, LF or
// NUL ever comes out.
kx::String compose_header_text(const kx::String& text, bool address_field);

} // namespace ostrel
