/*
 * Copies an open MAPI folder and what lies beneath it into a mailbox folder. mapi_import_open logs
 * on and opens the start folder; mapi_folder_import then has the session read its messages, each
 * of which comes back through on_message into the sink's pane, and calls itself for the
 * sub-folders. The sink is shared by these calls, so its pane and open folder change as they go.
 */
#include "client/mapi/mapi_import.h"

#include "client/main_timer.h"
#include "client/folder_stores.h"
#include "client/mailbox.h"
#include "client/mailbox_control.h"
#include "client/mailbox_ui.h"
#include "client/store/message_store.h"
#include "core/text/kx_codepage.h"

namespace ostrel {

using namespace kx;

int MapiImportSink::on_message(String& mime_text, int index, int count)
{
    (void)index;
    (void)count;
    if (!pane || !pane->store || mime_text.length == 0)
        return MAPI_MESSAGE_STOP;
    String text = mime_text; // message_add consumes its text
    // Flag 2: stored as read.
    if (pane->store->message_add(text, 2, nullptr, nullptr, 0) != STORE_OK)
        return MAPI_MESSAGE_STOP;
    ++stored;
    return 2;
}

int mapi_import_open(MapiImportSink& sink, const MapiImportSettings& settings)
{
    if (settings.profile_used) {
        sink.profile_name = settings.profile_name;
        sink.password = settings.profile_password;
    } else {
        // Both are cleared for a sink used before; logon passes empty texts as null.
        sink.profile_name = String();
        sink.password = String();
    }
    int code = sink.logon();
    if (code)
        return code;
    code = settings.store_used ? sink.store_open_by_name(settings.store_name.data ? settings.store_name.data : "")
                               : sink.store_open_default();
    if (code)
        return code;
    return sink.folder_open_by_path(settings.folder_path);
}

int mapi_folder_import(MailboxControl& pane, MapiImportSink& sink)
{
    folder_stores_open();
    // stored runs on across folders and calls: 10 before and 17 after give 7 here.
    const int before = sink.stored;
    sink.pane = &pane;
    (void)sink.messages_read_all();
    // The sub-folders are listed before any is entered: opening one closes
    // the folder open now, and each is opened by its entry ID at the store.
    Vector<MessageStoreFolder> children;
    (void)sink.folders_list(children);
    for (int i = 0; i < children.count; ++i) {
        const MessageStoreFolder& child = *children.at(i);
        if (sink.folder_open(child.entry_id) != 0)
            continue; // a sub-folder that cannot be opened is skipped
        // The name is 8-bit in the ANSI code page, and is taken through UTF-16 to UTF-8.
        String name;
        (void)multibyte_to_wide(child.name.data ? child.name.data : "", child.name.length, name, CP_ANSI_CODEPAGE);
        String utf8;
        (void)wide_to_multibyte(name.data_w(), name.length / 2, utf8, CP_UTF8_CODEPAGE, nullptr, 0);
        MailboxControl* sub = pane.subfolder_add(utf8, true);
        if (sub) {
            (void)folder_ui_build(sub, UI_BUILD_NO_POPULATE);
            folder_stores_open();
            (void)mapi_folder_import(*sub, sink);
        }
        sink.folder_close();
    }
    // The nested calls left their own pane in the sink.
    sink.pane = &pane;
    client_ui().folder_changed(&pane);
    return sink.stored - before;
}

} // namespace ostrel
