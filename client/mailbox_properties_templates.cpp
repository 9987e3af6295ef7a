// The templates page's working-copy commands: create, delete, rename, the
// stock defaults, copying from another mailbox and the variables test
// text. Template texts are only shown and stored here, never merged.

#include "client/mailbox_properties.h"

#include <initializer_list>

namespace ostrel {

using kx::String;

namespace {

// Works on a dialog's own list of templates. The first MAILBOX_STOCK_TEMPLATES places belong to
// the stock templates, in the order of stock_templates, and custom ones follow, so a lower index
// names both a list entry and its stock default, and a mask holds one bit for each such index.
// Nothing here saves the list: the caller passes it in and gets a refusal back as a value. Two
// text helpers serve the same page, one listing variables to try out and one finding the function
// name at the caret.
void stock_reset(MailboxTemplate& t, int i)
{
    t.text = String::from_cstr(stock_templates[i].text);
    t.html = String::from_cstr(stock_templates[i].html_text);
}

const char* const k_original_names[] = {
    "OriginalFrom",  "OriginalNameOrEmail", "OriginalName", "OriginalFirstName", "OriginalLastName",
    "OriginalEmail", "OriginalUser",        "OriginalDomain", "OriginalCompany", "OriginalTo",
    "OriginalReply", "OriginalSubject",     "OriginalCC",
};

void variable_line(String& s, const char* name)
{
    s.append_cstr(name);
    s.append_cstr(":\t[[");
    s.append_cstr(name);
    s.append_cstr("]]\r\n");
}

// The value gets its own line and a blank line after it, for texts that may run over several
// lines; variable_line keeps name and value on one line.
void variable_block(String& s, const char* name)
{
    s.append_cstr(name);
    s.append_cstr(":\r\n[[");
    s.append_cstr(name);
    s.append_cstr("]]\r\n\r\n");
}

} // namespace

// A stock name comes from the table even if the entry holds another one. The first test does not
// look at t.count, so a short list still names its stock entries; outside both ranges the name is
// empty.
String templates_entry_name(const kx::Vector<MailboxTemplate, false>& t, int index)
{
    if (index >= 0 && index < MAILBOX_STOCK_TEMPLATES)
        return String::from_cstr(stock_templates[index].name);
    if (index >= 0 && index < t.count)
        return t.at(index)->name;
    return String();
}

TemplateRefusal templates_create(kx::Vector<MailboxTemplate, false>& t, const String& name)
{
    // Stock names are compared from the table, custom ones from the list. Both loops must pass
    // before anything is added, so a refusal leaves the list as it was.
    for (int i = 0; i < MAILBOX_STOCK_TEMPLATES; ++i)
        if (name.equals_cstr(stock_templates[i].name))
            return TemplateRefusal::duplicate;
    for (int i = MAILBOX_STOCK_TEMPLATES; i < t.count; ++i)
        if (name.equals(t.at(i)->name))
            return TemplateRefusal::duplicate;
    // A new template starts with the texts of New and flags 0, so it opens in text format. It goes
    // to the end of the list, where the window then selects it.
    MailboxTemplate n;
    n.flags = 0;
    n.text = String::from_cstr(stock_templates[TEMPLATE_NEW].text);
    n.html = String::from_cstr(stock_templates[TEMPLATE_NEW].html_text);
    n.name = name;
    (void)t.add(n);
    return TemplateRefusal::none;
}

TemplateRefusal templates_delete_check(const kx::Vector<MailboxTemplate, false>& t, int index)
{
    if (index < 0 || index >= t.count)
        return TemplateRefusal::no_selection;
    if (index < MAILBOX_STOCK_TEMPLATES)
        return TemplateRefusal::stock;
    return TemplateRefusal::none;
}

TemplateRefusal templates_rename(kx::Vector<MailboxTemplate, false>& t, int index, const String& name)
{
    const TemplateRefusal r = templates_delete_check(t, index);
    if (r != TemplateRefusal::none)
        return r;
    t.at(index)->name = name; // duplicates are not checked on rename
    return TemplateRefusal::none;
}

void templates_defaults_load(kx::Vector<MailboxTemplate, false>& t, uint32_t mask)
{
    // Bit i resets entry i: mask 5 resets entries 0 and 2. The second bound guards a list shorter
    // than the stock set.
    for (int i = 0; i < MAILBOX_STOCK_TEMPLATES && i < t.count; ++i)
        if (mask & (1u << i))
            stock_reset(*t.at(i), i);
}

void templates_copy(kx::Vector<MailboxTemplate, false>& t, const kx::Vector<MailboxTemplate, false>& source,
                    uint32_t mask)
{
    for (int i = 0; i < MAILBOX_STOCK_TEMPLATES; ++i) {
        if (!(mask & (1u << i)))
            continue;
        if (i >= t.count || i >= source.count)
            return; // a missing template on either side ends the copy
        MailboxTemplate& d = *t.at(i);
        d = *source.at(i);
        // An empty text in the source is replaced by the stock one, each format for itself.
        if (d.html.length == 0)
            d.html = String::from_cstr(stock_templates[i].html_text);
        if (d.text.length == 0)
            d.text = String::from_cstr(stock_templates[i].text);
    }
}

String templates_variables_test_text(int index)
{
    String s;
    for (const char* n : {"From", "FromEmail", "FromName", "FromFirstName", "FromLastName", "FromCompany",
                          "FromDomain", "FromUser"})
        variable_line(s, n);
    if (index == TEMPLATE_REPLY)
        for (const char* n :
             {"To", "ToEmail", "ToName", "ToFirstName", "ToLastName", "ToCompany", "ToDomain", "ToUser"})
            variable_line(s, n);
    if (index == TEMPLATE_FORWARD || index == TEMPLATE_REPLY) {
        for (const char* n : k_original_names)
            variable_line(s, n);
        for (const char* n : {"OriginalHeaders", "OriginalText", "OriginalHTML", "OriginalBody"})
            variable_block(s, n);
    }
    for (const char* n : {"Subject", "FriendlyName", "SignatureName", "SignatureFont", "LocalDir"})
        variable_line(s, n);
    variable_block(s, "Clipboard");
    s.append_cstr("(Function Test):\t[[str_trim(\" OK \")]]\r\n");
    return s;
}

kx::String template_help_topic(const std::u16string& text, int32_t caret)
{
    // The word around the caret: letters, digits and '_' (a function's
    // name), reaching back from the caret and on from it.
    auto in_word = [](char16_t c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
    };
    const int32_t n = int32_t(text.size());
    if (caret < 0 || caret > n)
        return kx::String();
    // Both ends start at the caret and spread outwards. In "str_trim(x)" with the caret at 3 they
    // stop at 0 and 8, which gives "str_trim()". A caret just behind a word still finds it.
    int32_t from = caret, to = caret;
    while (from > 0 && in_word(text[size_t(from - 1)]))
        --from;
    while (to < n && in_word(text[size_t(to)]))
        ++to;
    kx::String out;
    if (to == from)
        return out;
    for (int32_t i = from; i < to; ++i) {
        const char c = char(text[size_t(i)]); // ASCII by in_word
        (void)out.append_bytes(&c, 1);
    }
    out.append_cstr("()");
    return out;
}

} // namespace ostrel
