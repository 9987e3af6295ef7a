#pragma once
// Import Messages: message files chosen on disk stored, unread, in one
// folder of one mailbox chosen in a tree of the mailboxes that are not
// locked; or a MAPI folder (a Maildir through our MAPI layer) with its
// sub-folders, stored read, with the same nesting.
//
// What the user chooses goes through ImportUi, so the tests answer.
//
// GUI thread only.

#include "client/mapi/mapi_import.h"
#include "core/string/kx_string.h"

namespace kx {
class TreeControl;
class TreeControlBranch;
} // namespace kx

namespace ostrel {

class MailboxControl;

class ImportUi {
public:
    virtual ~ImportUi() = default;
    // "Import Messages": 0 files, 1 a MAPI client; -1 Cancel.
    virtual int source_choose();
    // "Choose Emails To Import": the files joined by ";"; false on Cancel.
    virtual bool files_choose(kx::String& files);
    // "Import Messages" (the MAPI window) over the settings, which it
    // changes; false on Cancel.
    virtual bool mapi_choose(MapiImportSettings& settings);
    // The native window MAPI's own questions are owned by (0: none).
    virtual uint32_t parent_window();
    // "Choose Destination" over the tree (filled by destination_tree_fill),
    // preselect the path to select first; the chosen branch's path with a
    // leading backslash. False on Cancel.
    virtual bool destination_choose(const kx::String& preselect, kx::String& path);
    virtual void message_show(const char* title, const char* text);
    virtual void busy_open(const char* title, const char* text);
    virtual void busy_close();
};
ImportUi& import_ui();
ImportUi* import_ui_set(ImportUi* ui);

// One branch per unlocked mailbox, its stock folders in its stock order,
// then its other top-level folders, each with its subfolders.
void destination_tree_fill(kx::TreeControl& tree);
void folder_branch_add(const MailboxControl& pane, kx::TreeControl& tree, kx::TreeControlBranch* parent);

// The command: how many messages were stored, -1 when it ended early.
int messages_import_command();

void folder_import_install();

} // namespace ostrel
