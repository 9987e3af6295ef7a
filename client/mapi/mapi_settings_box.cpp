/*
 * Lets the user pick a MAPI profile, message store and folder, and turns those choices into an
 * open session. Saved settings are copied into the controls and back out, while the session
 * methods read the controls directly, so a drop-down list or the folder chooser works from what is
 * on screen now. Opening goes in stages (settings, logon, store, then a folder), and the first
 * nonzero code stops it and goes back to the caller. build() has to come first, since the control
 * pointers are null until then. The window at the end hosts the box, and its run function copies
 * the values out only after OK.
 */
#include "client/mapi/mapi_settings_box.h"

#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_check_box.h"
#include "controls/kx_text_control.h"
#include "dialogs/kx_prompt_windows.h"
#include "controls/tree/kx_tree.h"
#include "core/text/kx_codepage.h"
#include "dialogs/kx_tree_choice_window.h"
#include "window/kx_message_box.h"

#include <string>

namespace ostrel {

using namespace kx;

namespace {

// Serves the comboboxes as well as the plain edit fields; a null control reads as an empty string.
String narrow_text(const Editbox* e) { return e ? e->text_get_narrow() : String(); }

const char* cstr(const String& s) { return s.data ? s.data : ""; }

// Adds the sub-folders of the folder entry_id under parent, and theirs;
// a folder whose listing fails simply has no branches.
void folder_tree_add(MapiSession& session, TreeControl& tree, const String& entry_id, TreeControlBranch* parent)
{
    // Each folder costs one listing call and the recursion is as deep as the folders are nested,
    // so the whole tree is read before the chooser appears. The list is local to the call, which
    // keeps f valid while its own branches are added.
    Vector<MessageStoreFolder> children;
    if (session.folder_children_list(children, entry_id) != 0)
        return;
    for (int i = 0; i < children.count; ++i) {
        const MessageStoreFolder& f = *children.at(i);
        String wide;
        (void)multibyte_to_wide(cstr(f.name), f.name.length, wide, CP_ANSI_CODEPAGE);
        // wide.length counts bytes, so half of it is the number of UTF-16 units: 12 bytes for
        // "Outbox" make 6. The u"" stands in for a null pointer, which the string constructor must
        // not be given.
        std::u16string name(wide.data_w() ? wide.data_w() : u"", static_cast<size_t>(wide.length / 2));
        // A backslash would split the branch's path.
        for (char16_t& c : name)
            if (c == u'\\')
                c = u'_';
        TreeControlBranch* b = tree.branch_add_w(name.c_str(), parent, 0);
        // Without a branch to hang them on, the folder's own sub-folders are not read either.
        if (b)
            folder_tree_add(session, tree, f.entry_id, b);
    }
}

} // namespace

void MapiSettingsBox::build(DialogForm& form)
{
    use_profile = form.checkbox_add(FORM_NEW_ROW, "Use Profile");
    use_profile->tips_set("Use Profile",
                          "If checked, a MAPI profile can be specified.  Otherwise, the user is prompted to choose "
                          "the profile whenever MAPI is used.",
                          nullptr, 0);
    use_profile->settings_key_set("MAPIProfileUsed");
    (void)form.checkbox_group_start();
    // The name and password rows belong to the group begun under the Use Profile box;
    // container_end() below closes it, so that Use Message Store lands outside.
    name_label = form.text_add(0x1000000, "Name:");
    profile_name = form.combobox_add(0);
    profile_name->tips_set("Name", "The name of the MAPI profile.", nullptr, 0);
    profile_name->limit_set(256);
    profile_name->settings_key_set("MAPIProfileName");
    password_label = form.text_add(0x1000000, "Password:");
    password = form.editbox_add(0);
    password->tips_set("Password", "The password for the profile.", nullptr, 0);
    password->password_set();
    password->limit_set(256);
    // Kept sealed wherever the host saves it, never in the clear.
    password->settings_key_set("MAPIProfilePassword");
    form.container_end();
    use_store = form.checkbox_add(0x1400000, "Use Message Store:");
    use_store->tips_set("Use Message Store",
                        "If checked, a specific MAPI message store can be specified.  Otherwise, the default "
                        "message store is used.",
                        nullptr, 0);
    use_store->settings_key_set("MAPIUseMessageStore");
    store_name = form.combobox_add(0);
    store_name->tips_set("Message Store", "The name of the message store.", nullptr, 0);
    store_name->settings_key_set("MAPIMessageStore");
    (void)form.text_add(FORM_NEW_ROW, "Folder path: ");
    folder_path = form.editbox_add(0x400008);
    folder_path->tips_set("Folder", "The path of the MAPI folder where the messages are located.", nullptr, 0);
    folder_path->limit_set(1024);
    folder_path->settings_key_set("MAPIFolder");
    (void)folder_path->feature_button_add("Browse", MAPI_BROWSE_COMMAND, "Browse for a folder.", 0, nullptr, nullptr);
}

// With enabled false everything is greyed. Otherwise each optional field follows its own check
// box: Use Profile off and Use Message Store on greys the name and password but leaves the store
// name usable.
void MapiSettingsBox::enable_states_update(bool enabled)
{
    const bool profile = enabled && use_profile->is_checked();
    const bool store = enabled && use_store->is_checked();
    use_profile->enabled_set(enabled);
    use_store->enabled_set(enabled);
    // The folder path hangs on neither check box, because a folder is needed in the default store
    // too.
    folder_path->enabled_set(enabled);
    name_label->enabled_set(profile);
    profile_name->enabled_set(profile);
    password_label->enabled_set(profile);
    password->enabled_set(profile);
    store_name->enabled_set(store);
}

void MapiSettingsBox::values_set(const MapiImportSettings& s)
{
    use_profile->checked_set(s.profile_used, CHECKED_SET_QUIET);
    (void)profile_name->text_set(cstr(s.profile_name));
    (void)password->text_set(cstr(s.profile_password));
    use_store->checked_set(s.store_used, CHECKED_SET_QUIET);
    (void)store_name->text_set(cstr(s.store_name));
    (void)folder_path->text_set(cstr(s.folder_path));
    // Reads both check boxes, so it has to come after they have been set.
    enable_states_update(true);
}

void MapiSettingsBox::values_get(MapiImportSettings& s) const
{
    s.profile_used = use_profile->is_checked();
    // The texts are taken even when their check box is off, so what was typed is kept for a later
    // run; the two flags say whether it counts.
    s.profile_name = narrow_text(profile_name);
    s.profile_password = narrow_text(password);
    s.store_used = use_store->is_checked();
    s.store_name = narrow_text(store_name);
    s.folder_path = narrow_text(folder_path);
}

void MapiSettingsBox::window_apply(MapiSession& session) const
{
    // A box without a host gives 0, no parent window.
    session.parent_window = host ? host->hwnd_get() : 0;
}

void MapiSettingsBox::settings_apply(MapiSession& session) const
{
    window_apply(session);
    if (use_profile->is_checked()) {
        session.profile_name = narrow_text(profile_name);
        session.password = narrow_text(password);
    } else {
        // Blanked rather than left alone, so that a session used before does not log on with an
        // earlier name and password.
        session.profile_name = String();
        session.password = String();
    }
}

// Returns 0 on success or the code of the step that failed. The controls are applied before
// logon() because the logon uses the profile name and password they set.
int MapiSettingsBox::store_open(MapiSession& session) const
{
    settings_apply(session);
    int code = session.logon();
    if (code)
        return code;
    if (use_store->is_checked()) {
        // Held in a local so that the pointer from cstr() stays valid during the call.
        const String name = narrow_text(store_name);
        return session.store_open_by_name(cstr(name));
    }
    return session.store_open_default();
}

int MapiSettingsBox::root_open(MapiSession& session) const
{
    const int code = store_open(session);
    return code ? code : session.folder_open_root();
}

// Takes the path from the control at the moment of the call, after the store is open.
int MapiSettingsBox::folder_open(MapiSession& session) const
{
    const int code = store_open(session);
    return code ? code : session.folder_open_by_path(narrow_text(folder_path));
}

void MapiSettingsBox::list_opening(ComboboxControl* combo, bool opening)
{
    // Closing must leave the entries alone; they are rebuilt at the next opening.
    if (!opening)
        return;
    if (combo == profile_name) {
        MapiSession session;
        window_apply(session);
        Vector<MapiProfile> profiles;
        // Listing the profiles needs no logon, unlike the stores below. The old entries go even if
        // the listing fails, and the error box call is made with code 0 as well.
        const int code = mapi_profiles_list(profiles);
        profile_name->entries_clear();
        for (int i = 0; i < profiles.count; ++i)
            (void)profile_name->entry_add(cstr(profiles.at(i)->name), i, nullptr, 0);
        mapi_error_box(profile_name, code);
    } else if (combo == store_name) {
        MapiSession session;
        settings_apply(session);
        int code = session.logon();
        // A failed logon skips the refill, so the earlier store entries stay in the list.
        if (code == 0) {
            Vector<MapiMessageStore> stores;
            code = session.stores_list(stores);
            store_name->entries_clear();
            for (int i = 0; i < stores.count; ++i)
                (void)store_name->entry_add(cstr(stores.at(i)->name), i, nullptr, 0);
        }
        mapi_error_box(store_name, code);
    }
}

// False leaves the command to the host's base class. True means only that the command was Browse,
// even if the user then picked no folder.
bool MapiSettingsBox::menu_command(int32_t id)
{
    if (id != MAPI_BROWSE_COMMAND)
        return false;
    folder_choose();
    return true;
}

void MapiSettingsBox::folder_choose()
{
    MapiSession session;
    window_apply(session);
    // The session is local and has to stay open while the folder tree is read from it below.
    const int code = root_open(session);
    if (code) {
        mapi_error_box(folder_path, code);
        return;
    }
    TreeChoiceWindow w;
    w.caption.text_set("MAPI Folders");
    folder_tree_add(session, w.tree, String(), nullptr);
    // folder_tree_add() does not report a failed listing, so an empty tree stands for both a
    // failure and a store without folders.
    if (w.tree.main.count() == 0) {
        message_box("Browse", "Failed to detect folders.", 0x800000, host, nullptr);
        return;
    }
    w.title_set("Choose Folder");
    const String current = narrow_text(folder_path);
    std::string start(cstr(current));
    // The chooser is given its starting path without leading backslashes: "\Inbox\Work" becomes
    // "Inbox\Work".
    while (!start.empty() && start[0] == '\\')
        start.erase(0, 1);
    if (!w.run(host, start.c_str(), 0))
        return;
    // A backslash, then the names from the top branch down (code page 1252).
    const std::string chosen = w.tree.selection_path_get(1);
    // The chosen path is UTF-8 and the field is set with code page 1252 text, so it goes by way of
    // UTF-16; "?" is supplied for characters that code page lacks.
    String wide;
    (void)multibyte_to_wide(chosen.c_str(), static_cast<int>(chosen.size()), wide, CP_UTF8_CODEPAGE);
    String path;
    (void)wide_to_multibyte(wide.data_w(), wide.length / 2, path, 1252, "?", 0);
    String text;
    // Makes sure the path starts with a backslash: "Inbox" becomes "\Inbox", "\Inbox" stays as it
    // is, and an empty path becomes "\".
    if (path.length == 0 || path.data[0] != '\\')
        text = String::from_cstr("\\");
    (void)text.append(path);
    // One undo step for the change, as an edit by hand would record.
    folder_path->change_begin(true);
    (void)folder_path->text_set(cstr(text));
    folder_path->change_end();
}

// The null test matters before build(), when both pointers are null and a null control would match
// them.
bool MapiSettingsBox::is_switch(const Control* c) const { return c && (c == use_profile || c == use_store); }

// --- The window ---

ImportMapiWindow::ImportMapiWindow()
{
    help_document = String::from_cstr("help37129.qdfc");
    help_topic = String::from_cstr("import messages");
    TextControl* heading = form.text_add(FORM_NEW_ROW, "");
    String text;
    (void)text.format("This tool will import messages from a MAPI source (such as Outlook) into a single %s folder.  "
                      "Please specify the MAPI folder where the messages are located.",
                      "Ostrel");
    (void)heading->text_set(cstr(text));
    heading->title_style_set();
    // The box is a member of this window, so the pointer back to it cannot outlive it.
    box.host = this;
    box.build(form);
    (void)form.spacer_add(1.0);
    (void)standard_buttons_add(FORM_BUTTONS_OK_DEFAULT | FORM_BUTTONS_HELP | FORM_BUTTONS_SPACER);
    flags2 |= WINDOW2_ESCAPE_CLOSES;
}

bool ImportMapiWindow::control_command(Control* button)
{
    if (box.is_switch(button)) {
        box.enable_states_update(true);
        return true;
    }
    return DialogWindow::control_command(button);
}

bool ImportMapiWindow::control_command_hook(Control* c, int32_t id)
{
    // Both the command and the control must match; the hook passes anything else to the base
    // class.
    if (id == MAPI_BROWSE_COMMAND && c == box.folder_path)
        return box.menu_command(id);
    return DialogWindow::control_command_hook(c, id);
}

void ImportMapiWindow::combobox_list_shown(ComboboxControl* combo, bool shown) { box.list_opening(combo, shown); }

void ImportMapiWindow::command(int32_t id)
{
    if (!box.menu_command(id))
        DialogWindow::command(id);
}

bool import_mapi_window_run(WindowBase* owner, MapiImportSettings& settings)
{
    ImportMapiWindow w;
    if (!w.create(owner, "Import Messages"))
        return false;
    // Filled after create() and before show(), so the window first appears with its values in
    // place.
    w.box.values_set(settings);
    // The window may be gone when the loop returns; self tells, and the controls are read only if
    // it is still alive.
    const WindowRef self(&w);
    w.show();
    if (prompt_window_loop(w) != DIALOG_RESULT_OK || !self.alive())
        return false;
    // Has to come before the window is closed and cleared. On the earlier returns the caller's
    // settings are untouched.
    w.box.values_get(settings);
    w.close_and_clear();
    return true;
}

} // namespace ostrel
