#pragma once
// Where a prepared compose goes: the compose window, the template choice,
// the selected contact and the error boxes, each reached through a hook
// so that the compose command decides everything without a window and the
// window's part installs itself.
//
// Until the window installs its hook nothing opens: a compose that needs
// the window ends as if it was cancelled. A compose without a window (flag
// bit 0) never asks the hook.

#include "client/compose/compose_fields.h"
#include "client/compose/compose_images.h"
#include "client/compose/compose_request.h"
#include "client/compose/compose_rules.h"
#include "core/string/kx_string.h"

#include <cstdint>

namespace ostrel {

class KXAB_Contact;
class Mailbox;

// The body pages the window opens on.
inline constexpr int COMPOSE_PAGE_TEXT = 1;
inline constexpr int COMPOSE_PAGE_HTML_SECOND = 3;
inline constexpr int COMPOSE_PAGE_HTML = 4;

// Everything the window starts with. The fields hold the header texts, the
// body (text_body, or html when html is set), the attachments and the
// option boxes; the window hands them back, as the user left them, when
// it closes with Send.
struct ComposeWindowSetup {
    ComposeRequest* request = nullptr;
    Mailbox* mailbox = nullptr;
    const char* title = "";
    int template_index = -1; // -1: a stored message was loaded
    bool html = false;
    int body_page = COMPOSE_PAGE_TEXT;
    int32_t caret = 0;                   // setcp()'s offset in a plain body
    bool send_immediately_offered = true;
    bool send_immediately = false;       // the box's start value
    bool encrypt_enabled = false;        // the Encrypt Message box is offered
    bool encrypt_message = false;        // and checked (handed back on Send)
    bool merge_failed = false;           // the body carries the template error report
    kx::String merge_error;
    ComposeFields fields;
    // The private copies of the inline images the HTML body points at;
    // they live until the compose command returns.
    const ComposeTempFiles* images = nullptr;
};

// The window's answer.
enum : int { COMPOSE_OPEN_CANCEL = 0, COMPOSE_OPEN_SEND = 1 };

// Runs the compose window modally on setup; COMPOSE_OPEN_SEND with the
// fields as sent and send_immediately as checked, else COMPOSE_OPEN_CANCEL.
using ComposeOpenFn = int (*)(ComposeWindowSetup& setup);
// Installs the window (null: none, nothing opens); returns the one before.
ComposeOpenFn compose_open_set(ComposeOpenFn fn);
int compose_open(ComposeWindowSetup& setup);

// The template choice: the mailbox and template offered on entry, the
// user's choice on return; false when cancelled or no mailbox was chosen.
struct ComposeTemplateChoice {
    Mailbox* mailbox = nullptr;
    int template_index = 0;
    ComposeFormat format = ComposeFormat::automatic;
};
using ComposeTemplateChooseFn = bool (*)(ComposeTemplateChoice& choice);
// Installs the choice window (null: none; the offered template is taken in
// the Auto format, as if confirmed at once); returns the one before.
ComposeTemplateChooseFn compose_template_choose_set(ComposeTemplateChooseFn fn);

// The contact selected in the contact pane; null when none or while the
// Contacts branch is not shown. Default: none.
using ComposeContactFn = const KXAB_Contact* (*)();
ComposeContactFn compose_contact_selected_set(ComposeContactFn fn);
const KXAB_Contact* compose_contact_selected();

// The message boxes of the compose command (error icon). Default: the
// framework's message box.
using ComposeBoxFn = void (*)(const char* title, const char* text);
ComposeBoxFn compose_box_set(ComposeBoxFn fn);
void compose_box(const char* title, const char* text);

// The clipboard's UTF-16 text an empty To is taken from. Default: the
// system clipboard.
using ComposeClipboardFn = kx::String (*)();
ComposeClipboardFn compose_clipboard_set(ComposeClipboardFn fn);

} // namespace ostrel
