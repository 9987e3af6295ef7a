#pragma once
// The compose window of a mass mailing (the compose command's mass-mail
// hook): the mailbox's Mass Mail template unmerged, or the mailing as the
// engine holds it when it is edited again; on Send the fields go into the
// mailing (header texts encoded as the compose window sends them, bodies
// in UTF-8, the attachments, the importance and sensitivity lines).
//
// GUI thread only.

namespace ostrel {

class SendOperation;
struct ComposeRequest;
struct ComposeWindowSetup;

// What the window starts with, and what it hands back into the mailing.
void mass_mail_compose_setup(ComposeRequest& request, SendOperation& op, ComposeWindowSetup& setup);
void mass_mail_compose_store(const ComposeWindowSetup& setup, ComposeRequest& request, SendOperation& op);
// The hook: true when the user started the mailing.
bool mass_mail_compose(ComposeRequest& request);
void mass_mail_compose_install();

} // namespace ostrel
