// The mailbox properties' signing groups bound to a Mailbox.

#include "client/mailbox_signing.h"

#include "client/mailbox.h"
#include "core/text/kx_codepage.h"

namespace ostrel {

using namespace kx;

const char* const MAILBOX_PROPERTIES_HELP = "help37129.qdfc";

namespace {

// A Mailbox's texts are UTF-8; the wide fields take UTF-16.
void wide_text_set(Editbox& e, const String& utf8)
{
    // The converter's output. It is shown only when the conversion succeeds and leaves data
    // behind; an empty or unconvertible text blanks the field instead, so the value of a
    // previously loaded Mailbox can't linger there.
    String wide;
    if (utf8.length <= 0 || !multibyte_to_wide(utf8.data, utf8.length, wide, CP_UTF8_CODEPAGE) || !wide.data) {
        (void)e.text_set_w(u"");
        return;
    }
    (void)e.text_set_w(wide.data_w());
}

String utf8_of_wide(const String& wide)
{
    String out;
    // An empty field skips the conversion and gives an empty String. The converter's result isn't
    // checked, so the caller gets whatever is in out.
    if (wide.length > 0)
        (void)wide_string_to_multibyte(wide, out, CP_UTF8_CODEPAGE, nullptr, 0);
    return out;
}

// An empty String may hold a null data pointer, so "" is passed in its place, which also clears
// what the field showed before.
void narrow_text_set(Editbox& e, const String& s) { (void)e.text_set(s.data && s.length > 0 ? s.data : ""); }

void signature_load(SignatureSettingsControl& c, uint8_t used, const String& domain, const String& selector,
                    const String& key)
{
    (void)c.checked_set(used != 0, CHECKED_SET_QUIET);
    // The fields are filled even when the group is unchecked, so that a later save writes the same
    // domain, selector and key back instead of losing them.
    narrow_text_set(c.domain_edit, domain);
    narrow_text_set(c.selector_edit, selector);
    narrow_text_set(c.key_edit, key);
    c.enabled_update();
}

void signature_save(SignatureSettingsControl& c, uint8_t& used, String& domain, String& selector, String& key)
{
    used = c.is_checked() ? 1 : 0;
    domain = c.domain_edit.text_raw_get();
    selector = c.selector_edit.text_raw_get();
    key = c.key_edit.text_raw_get();
}

} // namespace

void mailbox_signing_attach(MailboxSigningControls& c, WindowBase* window)
{
    c.smime.attach(window);
    c.dkim.attach(window);
    c.domainkeys.attach(window);
    // The casts give the two groups one element type, which the braced list needs. The inner list
    // does the same for the group itself, its three fields and its button.
    for (SignatureSettingsControl* s : {static_cast<SignatureSettingsControl*>(&c.dkim),
                                        static_cast<SignatureSettingsControl*>(&c.domainkeys)})
        for (Control* part : {static_cast<Control*>(s), static_cast<Control*>(&s->domain_edit),
                              static_cast<Control*>(&s->selector_edit), static_cast<Control*>(&s->key_edit),
                              static_cast<Control*>(&s->generate_button)})
            part->help_document_set(MAILBOX_PROPERTIES_HELP);
}

void mailbox_signing_load(MailboxSigningControls& c, const Mailbox& m)
{
    (void)c.smime.checked_set(m.smime_used != 0, CHECKED_SET_QUIET);
    // Just the value 1 selects the store. A stored 2, for example, selects the file radio, and the
    // next save writes it back as 0.
    const bool in_store = m.smime_location == 1;
    (void)c.smime.in_store_radio.checked_set(in_store, CHECKED_SET_QUIET);
    (void)c.smime.in_file_radio.checked_set(!in_store, CHECKED_SET_QUIET);
    narrow_text_set(c.smime.subject_edit, m.smime_subject);
    wide_text_set(c.smime.path_edit, m.smime_fp);
    wide_text_set(c.smime.password_edit, m.smime_pwd);
    c.smime.enable_states_update();
    signature_load(c.dkim, m.dkim_used, m.dkim_domain, m.dkim_selector, m.dkim_key);
    signature_load(c.domainkeys, m.dk_used, m.dk_domain, m.dk_selector, m.dk_key);
}

void mailbox_signing_save(MailboxSigningControls& c, Mailbox& m)
{
    m.smime_used = c.smime.is_checked() ? 1 : 0;
    // Reading one radio is enough, because the load sets the two as opposites.
    m.smime_location = c.smime.in_store_radio.is_checked() ? 1 : 0;
    m.smime_subject = c.smime.subject_edit.text_raw_get();
    // An empty field stays empty: resolving it would name the base folder.
    const String typed = c.smime.path_edit.text_wide_get();
    // The typed text only decides whether there is a path at all; what is stored is the resolved
    // path, converted to UTF-8.
    m.smime_fp = typed.length > 0 ? utf8_of_wide(c.smime.path_edit.path_resolve()) : String();
    m.smime_pwd = utf8_of_wide(c.smime.password_edit.text_get_wide());
    signature_save(c.dkim, m.dkim_used, m.dkim_domain, m.dkim_selector, m.dkim_key);
    signature_save(c.domainkeys, m.dk_used, m.dk_domain, m.dk_selector, m.dk_key);
}

} // namespace ostrel
