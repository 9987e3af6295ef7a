#pragma once
// A mailbox's message templates: eight stock templates in a fixed order,
// then the user's custom ones. The default texts are Q-Merge templates.
//
// A stock template whose text or HTML is empty stands for its built-in
// default, so unchanged defaults are never stored.
//
// The default HTML versions are whole documents (the signature a fragment)
// in a sans-serif body font. They link no outside style sheet: a web font
// would make every message composed from them fetch from a third party,
// so the handwriting fonts of signatures come from the list in
// "SignatureFont" alone, "Satisfy" among them.

#include "core/containers/kx_vector.h"
#include "core/string/kx_string.h"

#include <cstdint>

namespace ostrel {

inline constexpr int MAILBOX_STOCK_TEMPLATES = 8;
inline constexpr int MAILBOX_CUSTOM_TEMPLATES_MAX = 1000;
inline constexpr uint32_t TEMPLATE_FLAG_HTML = 1;

// Positions of the stock templates.
enum : int {
    TEMPLATE_NEW = 0,
    TEMPLATE_FORWARD = 1,
    TEMPLATE_REPLY = 2,
    TEMPLATE_CONFIRM = 3,
    TEMPLATE_CONTACT = 4,
    TEMPLATE_SIGNATURE = 5,
    TEMPLATE_MASS_MAIL = 6,
    TEMPLATE_REPORT_PHISHING = 7,
};

struct MailboxTemplate {
    uint32_t flags = 0; // bit 0: HTML (clear: plain text); the other bits are kept
    kx::String text;    // UTF-8
    kx::String html;
    kx::String name;    // custom templates only
};

struct StockTemplate {
    const char* name;
    bool html;         // the format a new mailbox starts with
    const char* text;  // the default plain text
    const char* html_text; // the default HTML
};

extern const StockTemplate stock_templates[MAILBOX_STOCK_TEMPLATES];

// A stock template at position i as a new mailbox has it: its default
// format, empty texts (the defaults).
MailboxTemplate stock_template_default(int i);

// The version of template index of the list that a compose uses: the HTML
// or plain one; a stock template whose version is empty gives the built-in
// text of the same kind. Empty for an index outside the list.
kx::String template_version_text(const kx::Vector<MailboxTemplate, false>& templates, int index, bool html);

} // namespace ostrel
