/*
 * Gives the main window's controls their client-specific behaviour: the split panel's starting
 * position and its reaction to locked mailboxes, a text control on a rounded background, an edit
 * box preset, and a button that stands for one mailbox. The button stores just an index and looks
 * the mailbox up again for each menu it builds and each command it gets. Without a listed mailbox
 * it falls back to the plain button's behaviour.
 */
#include "client/client_controls.h"

#include "client/email_client.h"
#include "client/folder_commands.h"
#include "client/mail_operations.h"
#include "client/mailbox.h"
#include "client/mailbox_commands.h"
#include "client/navigation_tree.h"
#include "core/values/kx_var.h"
#include "draw/kx_device_context.h"
#include "draw/kx_gdi_objects.h"
#include "draw/kx_surface.h"
#include "window/kx_menu.h"

#include <algorithm>

using namespace kx;

namespace ostrel {

// --- MainSplitPanel ---

MainSplitPanel::MainSplitPanel()
{
    splitter.default_value_set(Var(MAIN_SPLIT_FRACTION));
    splitter.position_set(MAIN_SPLIT_FRACTION);
}

bool MainSplitPanel::page_show_hook(TreeControl* t, bool show)
{
    // Answers true when the selected branch or one of its ancestors belongs to a locked mailbox,
    // so a subfolder deep inside is covered too. Hiding a page or having no tree gives false.
    if (!show || !t)
        return false;
    for (const TreeControlBranch* b = t->selected_get(); b; b = b->parent)
        if (const Mailbox* m = mailbox_by_branch(b))
            if (m->mailbox_state() == MAILBOX_LOCKED)
                return true;
    return false;
}

// --- RoundedTextControl ---

RoundedTextControl::RoundedTextControl()
{
    layout_text.line_spacing_set(1.2);
    layout_text.format_code_set(ROUNDED_TEXT_FORMAT);
    layout_text.margins = Margins{0.25, 0.25, 0.25, 0.25};
    layout_text.layout_drop();
}

void RoundedTextControl::paint(DeviceContext& dc)
{
    const Rect r = outer_rect();
    // The edges are inclusive, hence the + 1 in the sizes below; an inverted rectangle gets no
    // background.
    if (r.right >= r.left && r.bottom >= r.top) {
        if (const Surface* surface = skin_element_current()) {
            const int height = r.bottom - r.top + 1;
            // A quarter of the shorter side, but at least 2: 120 by 40 gives 10, while 20 by 6
            // would give 1 and is raised to 2.
            const int corner = std::max(2, std::min(height, r.right - r.left + 1) / 4);
            Region region;
            Brush brush;
            if (region.round_rect_create(r, corner) && brush.create_solid(surface->colour1.value))
                (void)dc.region_fill_brush(region, brush);
        }
    }
    // Drawn last so that the text lies over the fill; it is also drawn when there is no skin
    // surface.
    TextControl::paint(dc);
}

// --- MultilineEditbox ---

MultilineEditbox::MultilineEditbox()
{
    multiline_set(true);
    options |= EDIT_NO_VSCROLL;
}

// --- MailboxButton ---

namespace {

// The stored index can outlive its mailbox, so the range is checked before the list is read.
Mailbox* live_mailbox(int32_t index)
{
    EmailClient& c = email_client();
    if (index < 0 || index >= c.mailboxes.count)
        return nullptr;
    Mailbox* m = c.mailbox_at(index);
    return mailbox_is_listed(m) ? m : nullptr;
}

} // namespace

bool MailboxButton::context_menu_build(Menu& menu, uint32_t source, Point at)
{
    Mailbox* m = live_mailbox(mailbox_index);
    if (!m)
        return ButtonControl::context_menu_build(menu, source, at);
    const EmailClient& c = email_client();
    BranchMenuState state;
    state.mailbox_locked = m->mailbox_state() == MAILBOX_LOCKED;
    state.first_mailbox = mailbox_index == 0;
    // With a single mailbox, index 0 is both first and last.
    state.last_mailbox = mailbox_index == c.mailboxes.count - 1;
    BranchMenu entries;
    mailbox_branch_menu(state, entries);
    for (int k = 0; k < entries.count; ++k) {
        const BranchMenuEntry* e = entries.at(k);
        // An entry without text is a separator, skipped while the menu is still empty so that it
        // cannot come first.
        if (e->text)
            (void)menu.option_add(e->text, e->command, nullptr, 0);
        else if (menu.count() > 0)
            menu.separator_add();
    }
    // The mailbox's menu stands for the button's own.
    return true;
}

bool MailboxButton::menu_command(int32_t id)
{
    Mailbox* m = live_mailbox(mailbox_index);
    if (!m)
        return ButtonControl::menu_command(id);
    // These cases act on m directly, without selecting its branch. They return true whatever the
    // outcome.
    switch (id) {
    case 16402: (void)folder_create(false, m); return true;
    case 16403: (void)mailbox_properties(m->name, String(), 0); return true;
    case 16406: mailbox_delete(m); return true;
    case 16409: mailbox_receive_queue(m); return true;
    case 16461: (void)mailbox_properties(m->name, String::from_cstr("Templates"), 0); return true;
    case 16476: mailbox_move(true, m); return true;
    case 16477: mailbox_move(false, m); return true;
    case 16484: (void)mailbox_lock_toggle(m); return true;
    case 16531: (void)mailbox_send_all(m); return true;
    default:
        // The rest of the mailbox's menu (Compose, Refresh folder, ...)
        // acts on the current mailbox: this one becomes it first.
        if (id != command && id != command_shift)
            (void)mailbox_branch_select(m);
        return ButtonControl::menu_command(id);
    }
}

} // namespace ostrel
