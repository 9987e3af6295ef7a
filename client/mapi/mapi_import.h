#pragma once
// Importing a MAPI folder tree into a folder: every message of the open
// MAPI folder is stored, read, in the folder, and each MAPI sub-folder
// becomes a sub-folder of the same name, imported the same way.
//
// GUI thread only.

#include "client/mapi/mapi_session.h"

namespace ostrel {

class MailboxControl;

// The MAPI import settings, as the client remembers them (client.dat
// record 7's "imp_" values).
struct MapiImportSettings {
    bool profile_used = false;
    String profile_name;
    String profile_password;
    bool store_used = false;
    String store_name;
    String folder_path;
};

// The session whose per-message callback stores each message text in the
// pane: 2 when it was stored, 4 (stop) when it could not be.
class MapiImportSink : public MapiSession {
public:
    int on_message(String& mime_text, int index, int count) override;

    MailboxControl* pane = nullptr;
    int stored = 0;
};

// Opens the settings' profile, store and folder in the sink: 0 or the
// first failing step's code.
int mapi_import_open(MapiImportSink& sink, const MapiImportSettings& settings);

// Imports the sink's open MAPI folder and its sub-folders into the pane;
// the number of messages stored.
int mapi_folder_import(MailboxControl& pane, MapiImportSink& sink);

} // namespace ostrel
