// The compose command's window: the fields the command prepared (the merged
// body, the recipients, the attachments) shown in the client's compose
// window; on Send the fields as the user left them, the Send Immediately
// and the Encrypt Message boxes go back to the command, which builds and
// queues the message itself.

#include "client/compose/compose_open.h"
#include "client/compose/compose_request.h"
#include "client/compose/compose_text.h"
#include "client/compose/client_compose_window.h"
#include "client/compose/compose_window.h"
#include "core/text/kx_codepage.h"
#include "window/kx_framework.h"

#include <algorithm>
#include <string>

namespace ostrel {

namespace {

ComposeWindowSetup* g_setup = nullptr;

bool fields_hand_back(ComposeWindow& window, kx::String&, kx::String&)
{
    if (!g_setup)
        return true;
    window.fields_collect(g_setup->fields);
    auto& client = static_cast<ClientComposeWindow&>(window);
    // A box that is not shown is not the user's choice: it keeps its start
    // value.
    if (client.offers_send_immediately)
        g_setup->send_immediately = client.send_immediately.is_checked();
    g_setup->encrypt_message = g_setup->encrypt_enabled && client.encrypt_message.is_checked();
    return true;
}

} // namespace

int32_t compose_caret_units(const kx::String& body_utf8, int32_t caret, kx::Editbox& body)
{
    if (caret <= 0 || body_utf8.length <= 0)
        return 0;
    // The merge counts bytes of its UTF-8 output with CR LF line ends; the
    // editbox counts its own units with its own line breaks: the text up
    // to the caret, stored as the editbox stores it, gives its position.
    // A cut inside a character stops before it.
    int32_t n = std::min(caret, body_utf8.length);
    while (n > 0 && n < body_utf8.length && (static_cast<unsigned char>(body_utf8.data[n]) & 0xC0) == 0x80)
        --n;
    kx::String head;
    head.set(body_utf8.data, n);
    kx::String wide;
    (void)kx::string_to_wide(head, wide, 65001);
    const std::u16string units(wide.data_w() ? wide.data_w() : u"", size_t(wide.length / 2));
    const std::u16string whole = body.units_get();
    (void)body.text_set_w(units.c_str());
    const int32_t position = body.length();
    (void)body.text_set_w(whole.c_str());
    return position;
}

int compose_window_run(ComposeWindowSetup& setup)
{
    if (!setup.request)
        return COMPOSE_OPEN_CANCEL;
    auto* w = new ClientComposeWindow();
    w->offers_send_immediately = setup.send_immediately_offered ? 1 : 0;
    if (!compose_window_fill(*w, *setup.request, kx::main_window_get())) {
        delete w;
        return COMPOSE_OPEN_CANCEL;
    }
    // The mode's title ("Compose", "Compose Reply", ...), not the base
    // window's own "New Message".
    if (setup.title && *setup.title) {
        w->title_set(setup.title);
        w->caption_text_set(w->title.data);
    }
    const ComposeFields& f = setup.fields;
    w->from_set(std_of(f.from).c_str());
    w->to_set(std_of(f.to).c_str());
    w->cc_set(std_of(f.cc).c_str());
    w->bcc_set(std_of(f.bcc).c_str());
    // A mass mailing's recipients come from the mailing, not from "To:".
    w->to_enabled = f.to_enabled ? 1 : 0;
    w->subject_set(std_of(f.subject).c_str());
    w->reply_to_set(std_of(f.reply_to).c_str());
    if (setup.html && f.html.length > 0) {
        w->html_body_set(std_of(f.html).c_str());
    } else {
        // The prepared body is UTF-8; the editbox takes UTF-16.
        kx::String wide;
        (void)kx::string_to_wide(f.text_body, wide, 65001);
        const std::u16string body(wide.data_w() ? wide.data_w() : u"", size_t(wide.length / 2));
        w->text_body_set(body.c_str());
        w->text_caret_set(compose_caret_units(f.text_body, setup.caret, w->text_body));
    }
    w->attachments_set(f.attachments);
    w->send_immediately.checked_set(setup.send_immediately);
    w->encrypt_message.checked_set(setup.encrypt_enabled && setup.encrypt_message);
    w->encrypt_message.enabled_set(setup.encrypt_enabled);
    w->enable_states_update();
    client_compose_opened_tell(*w);

    ComposeWindowSetup* const outer = g_setup;
    g_setup = &setup;
    const ComposeHandOver before = compose_hand_over_set(fields_hand_back);
    const int ran = w->run();
    // The loop ends with the window; the window's own result tells a send.
    const int result = ran == 1 || w->result == 1 ? 1 : 0;
    (void)compose_hand_over_set(before);
    g_setup = outer;
    delete w;
    return result == 1 ? COMPOSE_OPEN_SEND : COMPOSE_OPEN_CANCEL;
}

} // namespace ostrel
