// The send animation.

#include "client/send_animation.h"

#include "client/client_commands.h"
#include "client/client_settings.h"
#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/main_window.h"
#include "client/message_delete.h"
#include "controls/tree/kx_tree.h"
#include "dialogs/kx_animations.h"
#include "draw/image/kx_dib.h"
#include "draw/image/kx_image.h"
#include "draw/kx_units.h"
#include "system/registry/kx_registry_key.h"

#include <algorithm>

namespace ostrel {

using namespace kx;

namespace {

// A square of the side centred on the point.
Rect square_at(int cx, int cy, int side)
{
    const int left = cx - side / 2;
    const int top = cy - side / 2;
    return Rect(left, top, left + side - 1, top + side - 1);
}

// Moves r inside area as far as it fits (its top left kept inside).
Rect clamped(Rect r, const Rect& area)
{
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    r.left = std::max(area.left, std::min(r.left, area.right - w));
    r.top = std::max(area.top, std::min(r.top, area.bottom - h));
    r.right = r.left + w;
    r.bottom = r.top + h;
    return r;
}

void window_animate(const SendAnimationRects& rects)
{
    CommandHost* host = command_host();
    WindowBase* w = host ? host->command_window() : nullptr;
    if (!w)
        return;
    // One flight at a time: a new send restarts it.
    // Kept for the whole run: the animation may still be ticking when the
    // window closes, and its end belongs to the window's table.
    static ZoomAnimation* zoom = new ZoomAnimation;
    static DIB* picture = new DIB;
    static const bool loaded = image_load_resource(SEND_ANIMATION_PICTURE, *picture);
    zoom->image = loaded ? picture : nullptr;
    zoom->start(*w, rects.from, rects.to);
}

SendAnimateFn g_animate = window_animate;
RemoteSessionFn g_remote = is_remote_session;

// The mailbox's branch, or its Outbox's while the mailbox's is open.
TreeControlBranch* target_branch(MainWindow& window, Mailbox& mailbox)
{
    auto* branch = static_cast<TreeControlBranch*>(mailbox.branch);
    if (!branch || !(branch->flags & TREE_BRANCH_UNFURLED) || !branch->children_peek())
        return branch;
    MailboxControl* outbox = mailbox_outbox_folder(&mailbox);
    const TreeBranchTable& children = *branch->children_peek();
    for (int i = 0; outbox && i < children.count(); ++i)
        if (window.folder_for_branch(children.at(i)) == outbox)
            return children.at(i);
    return branch;
}

Mailbox* default_mailbox()
{
    EmailClient& c = email_client();
    if (c.settings) {
        if (const SettingValue* v = c.settings->find("DefaultInbox")) {
            const String name = v->text();
            for (int i = 0; i < c.mailboxes.count; ++i)
                if (name.length > 0 && c.mailbox_at(i)->name.equals_i(name))
                    return c.mailbox_at(i);
        }
    }
    return c.mailboxes.count > 0 ? c.mailbox_at(0) : nullptr;
}

} // namespace

SendAnimationRects send_animation_rects(const Rect& client, const Rect& branch, const Rect& visible, int unit)
{
    SendAnimationRects out;
    out.from = square_at((client.left + client.right + 1) / 2, (client.top + client.bottom + 1) / 2, 9 * unit);
    out.to = clamped(square_at((branch.left + branch.right + 1) / 2, (branch.top + branch.bottom + 1) / 2, unit),
                     visible);
    return out;
}

SendAnimateFn send_animate_set(SendAnimateFn fn)
{
    const SendAnimateFn old = g_animate;
    g_animate = fn ? fn : window_animate;
    return old;
}

RemoteSessionFn send_animation_remote_set(RemoteSessionFn fn)
{
    const RemoteSessionFn old = g_remote;
    g_remote = fn ? fn : is_remote_session;
    return old;
}

bool send_animation(Mailbox* mailbox)
{
    EmailClient& c = email_client();
    if (!mailbox)
        mailbox = default_mailbox();
    const SettingValue* on = c.settings ? c.settings->find("AnimateSend") : nullptr;
    if (!mailbox || !mailbox->branch || (on && !on->checked()) || g_remote())
        return false;
    CommandHost* host = command_host();
    auto* window = dynamic_cast<MainWindow*>(host ? host->command_window() : nullptr);
    if (!window)
        return false;
    TreeControlBranch* branch = target_branch(*window, *mailbox);
    const int unit = std::max(1, points_to_pixels(nullptr, 1.0));
    g_animate(send_animation_rects(window->client_rect_get(), window->tree.branch_rect_get(branch),
                                   window->tree.view_rect_get(), unit));
    return true;
}

void send_animation_install()
{
    (void)command_handler_set(COMMAND_SEND_ANIMATION, [](int32_t, int32_t) {
        CommandHost* host = command_host();
        (void)send_animation(host ? host->mailbox_current() : nullptr);
    });
}

} // namespace ostrel
