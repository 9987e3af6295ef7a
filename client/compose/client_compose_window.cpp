// The client's compose window (see client_compose_window.h).

#include "client/compose/client_compose_window.h"

#include "client/client_dat.h"
#include "client/client_settings.h"
#include "client/compose/compose_text.h"
#include "client/compose/template_insert.h"
#include "client/contacts/address_book.h"
#include "client/data_folder.h"
#include "client/email_client.h"
#include "client/mailbox_template.h"
#include "client/spam_lists.h"
#include "controls/list/kx_listbox.h"
#include "draw/image/kx_image.h"
#include "files/io/kx_file_info.h"
#include "files/io/kx_temp_file.h"
#include "files/ops/kx_file_copy.h"
#include "system/clipboard/kx_clipboard.h"
#include "draw/image/kx_image.h"
#include "files/io/kx_file_info.h"
#include "files/io/kx_temp_file.h"
#include "system/clipboard/kx_clipboard.h"
#include "core/text/kx_codepage.h"
#include "dialogs/kx_choice_windows.h"
#include "files/ops/kx_file_ops.h"
#include "message/kx_email_address.h"
#include "window/kx_message_box.h"

#include <set>
#include <string>
#include <vector>

namespace ostrel {

using kx::String;

namespace {

constexpr const char* k_no_groups_text =
    "No contacts have yet been added to a group.  Please refer to Contacts > Other tab > Groups.";

// clang-format off
constexpr const char* k_send_immediately_tip = "If checked, the email will be sent immediately.  Otherwise it will wait in the Outbox until you choose to send it.";
constexpr const char* k_encrypt_message_tip = "If checked, the email will be encrypted.  Only use this if the recipient has your email signing certificate installed.";
// clang-format on

bool groups_choose_default(kx::WindowBase* owner, const char* prompt, kx::Vector<String>& groups)
{
    // The vector works both ways: the group names to offer go in, and after a confirmed choice it
    // holds only the checked ones, which add_groups then reads.
    kx::ListChoiceWindow window;
    window.construct_checklist();
    return window.run_checked(owner, "Add Groups", prompt, groups,
                              kx::CHOICE_KEEP_CHECKED | kx::CHOICE_UTF16 | kx::CHOICE_ANY_SELECTED |
                                  kx::CHOICE_PROMPT_MARGINS);
}
// Never null, since the setter puts the default back for a null argument; add_groups calls it
// without a test.
ClientComposeGroupsChoose g_groups_choose = groups_choose_default;

ClientComposeOpened g_opened = nullptr;

// One set of values for the whole process, so what one compose window changes the next one sees.
// Reach it through functions that call shared_build first.
SettingValue g_shared[COMPOSE_SETTING_COUNT];
bool g_shared_built = false;

void shared_build()
{
    // The values are built on first use and only once; building them again would put the defaults
    // over what was loaded or changed since.
    if (g_shared_built)
        return;
    g_shared_built = true;
    kx::Var text, on, zero;
    text.set_string_empty();
    on.set_bool(1);
    zero.set_int(0);
    g_shared[COMPOSE_SETTING_EDIT_ATTACHMENT_POSITION] =
        SettingValue("EditAttachmentWindowPos", SettingKind::text, text, 0);
    g_shared[COMPOSE_SETTING_EDIT_ATTACHMENT_FIXED] = SettingValue("EditAttachmentFixed", SettingKind::flag, on, 0);
    g_shared[COMPOSE_SETTING_PASTE_IMAGE_FORMAT] = SettingValue("PasteImageFormat", SettingKind::choice, zero, 0);
}

// UTF-16 units (a String of them) to UTF-8.
String utf8_of_wide(const String& w)
{
    String out;
    // String lengths count bytes, so half the length is the number of units. Fewer than two bytes
    // hold no unit and give an empty text.
    if (w.length >= 2)
        (void)kx::wide_to_multibyte(w.data_w(), w.length / 2, out, kx::CP_UTF8_CODEPAGE, nullptr, 0);
    return out;
}

String utf8_of_units(const std::u16string& units)
{
    String out;
    if (!units.empty())
        (void)kx::wide_to_multibyte(units.data(), int(units.size()), out, kx::CP_UTF8_CODEPAGE, nullptr, 0);
    return out;
}

std::string lower_ascii(const String& s)
{
    std::string out(s.data ? s.data : "", size_t(s.length));
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

// The bare addresses of a text (UTF-8), ASCII case folded.
void addresses_of(const String& text, std::set<std::string>& out)
{
    // Adds to the set without clearing it. The folding lets addresses that differ only in ASCII
    // case count as the same one.
    kx::Vector<String> list;
    (void)kx::address_list_parse(text, list, 0);
    for (int i = 0; i < list.count; ++i)
        out.insert(lower_ascii(*list.get(i)));
}

bool trailing_separator(char16_t c) { return c == u' ' || c == u'\t' || c == u',' || c == u';'; }

} // namespace

// Takes the clipboard's bitmap through a JPEG file in the given folder into the editor. True only
// when the editor accepted the picture; each earlier step that fails ends the paste.
bool compose_picture_paste(BrowserHost& host, const kx::String& folder_w)
{
    if (!kx::clipboard_has_bitmap())
        return false;
    kx::String bytes;
    if (!kx::clipboard_get_dib(bytes) || bytes.length <= 0)
        return false;
    // The clipboard gives a bare DIB without a file header. It is made into a complete BMP file in
    // memory first, because the loader below reads image files.
    kx::DIB::bmp_file_build(bytes);
    kx::DIB picture;
    if (!kx::image_load_memory(bytes, picture))
        return false;
    const std::u16string folder(folder_w.data_w() ? folder_w.data_w() : u"", size_t(folder_w.length / 2));
    // The folder is created only when it is missing, and an empty path is refused before either
    // call.
    if (folder.empty() || (!kx::folder_exists_w(folder.c_str()) && !kx::create_folders_w(folder.c_str())))
        return false;
    // A new file of its own (made 0600 under a unique name), then the
    // picture written into it.
    const kx::String path = kx::temp_file_name_w(folder.c_str(), u"jpg", 1);
    if (path.length <= 0)
        return false;
    // The temporary file already exists at this point, so a failed save removes it; otherwise each
    // failed paste would leave a useless file behind.
    if (!kx::image_save_file_w(path, picture, 100)) {
        (void)kx::file_remove_w(path.data_w(), 0);
        return false;
    }
    const std::u16string inserted(path.data_w(), size_t(path.length / 2));
    return host.image_insert_w(inserted) == BH_S_OK;
}

// ===== Construction =====

ClientComposeWindow::ClientComposeWindow()
{
    constructing = 1;
    // The client's help document opens on its "compose" topic (F1 and the
    // Help button).
    help_topic = String::from_cstr("compose");
    help_set("help37129.qdfc", "compose");
    // The body's editor offers the program's smileys (and keeps its
    // "_AutoSmiley" setting) and pastes a clipboard picture as a JPEG file.
    RoveVavaor& editor = html_body.editor_get();
    editor.auto_smiley_available_set(true);
    // The folder is asked for at each paste, not once here, so the hook holds no path that could
    // go stale. It captures nothing and does not depend on this window.
    editor.host().paste_hook_set([](BrowserHost& host) { return compose_picture_paste(host, client_temp_folder_w()); });
    send_immediately.text_set("Send immediately");
    send_immediately.tips_set("Send Immediately", k_send_immediately_tip, nullptr, 0);
    encrypt_message.text_set("Encrypt message");
    encrypt_message.tips_set("Encrypt Message", k_encrypt_message_tip, nullptr, 0);
    // In template mode this window writes a mass mailing: its "Load
    // Default" puts back the stock Mass Mail template, as the mailbox's
    // template editor does.
    template_default_set(
        kx::utf16_of_utf8(String::from_cstr(stock_templates[TEMPLATE_MASS_MAIL].text)).c_str());
    constructing = 0;
}

ClientComposeWindow::~ClientComposeWindow()
{
    // Still open only when settings_serializer was called and no settings_commit followed. The
    // file is then closed without a commit.
    if (state_open)
        (void)state_file.close();
}

// ===== Hooks =====

void ClientComposeWindow::buttons_made()
{
    // The two arrays go together by index: a command must stand at the same place as its field,
    // since add_groups picks the field from the command id alone.
    const int32_t commands[3] = {COMPOSE_COMMAND_ADD_GROUP_TO, COMPOSE_COMMAND_ADD_GROUP_CC,
                                 COMPOSE_COMMAND_ADD_GROUP_BCC};
    kx::HistoryComboboxControl* fields[3] = {&to_field, &cc_field, &bcc_field};
    for (int i = 0; i < 3; ++i)
        (void)fields[i]->feature_button_add("Add Group", commands[i],
                                            "Add all contacts that belong to one or more groups.", 0x200, nullptr,
                                            nullptr);
}

void ClientComposeWindow::options_add(kx::ControlPositions& list)
{
    // Exactly one control begins the new row. With "Send immediately" offered it does so and the
    // encrypt box follows beside it; without it the encrypt box takes over the new-row flag, or it
    // would join the row before.
    if (offers_send_immediately)
        kx::control_position_add(list, &send_immediately, kx::LAYOUT_NEW_ROW | kx::LAYOUT_FIXED_WIDTH);
    kx::control_position_add(list, &encrypt_message,
                             kx::LAYOUT_FIXED_WIDTH | (offers_send_immediately ? 0 : kx::LAYOUT_NEW_ROW));
}

void ClientComposeWindow::settings_loaded()
{
    // Every contact's address in the recipient fields' drop-down lists.
    // The entries are not part of the fields' remembered values, so they
    // are not saved with the history.
    AddressBook* book = client_compose_address_book();
    if (!book)
        return;
    // The texts are UTF-16: handed over as units, not as their bytes (which
    // an 8-bit list reads as a quote and a zero).
    std::vector<std::u16string> entries;
    for (int i = 0; i < book->count; ++i) {
        // A contact whose text holds no whole UTF-16 unit is left out, so no blank entry reaches
        // the lists.
        const String text = book->at(i)->recipient_text_w();
        if (text.length >= 2)
            entries.emplace_back(text.data_w(), size_t(text.length / 2));
    }
    if (entries.empty())
        return;
    for (kx::HistoryComboboxControl* f : {&to_field, &cc_field, &bcc_field})
        f->entries_add_wide(entries, kx::LIST_ADD_NOT_IN_VALUE);
}

// Opens the compose record of client.dat and hands it to the caller, who reads or writes it and
// then calls settings_commit. Null means that there is nothing to load from or save to; commit
// then does nothing.
kx::Serializer* ClientComposeWindow::settings_serializer(bool save)
{
    // One file object serves both loading and saving. If an earlier pass was never finished, it is
    // closed here without a commit before the object is opened again.
    if (state_open) {
        (void)state_file.close();
        state_open = false;
    }
    const String path = client_settings_path();
    // The file has to exist already; a save does not create it here.
    if (path.length == 0 || !kx::path_exists(path.data))
        return nullptr;
    ClientDat& dat = client_dat();
    // A client.dat that could not be read waits for the user's word before
    // anything is written into it.
    if (save && dat.unreadable)
        return nullptr;
    // Kept for settings_commit, which has no argument to tell it whether this pass loads or saves.
    state_saving = save;
    state_file.backups = 0;
    // A failed open is still closed, and state_open stays false so that neither settings_commit
    // nor the destructor closes the file a second time.
    if (!state_file.open_record(path.data, !save, CLIENT_COMPOSE_RECORD)) {
        (void)state_file.close();
        return nullptr;
    }
    state_open = true;
    return &state_file;
}

void ClientComposeWindow::settings_commit()
{
    if (!state_open)
        return;
    // Cleared before the file is closed, so each way out of this method leaves the window ready
    // for the next pass.
    state_open = false;
    if (!state_saving) {
        (void)state_file.close();
        return;
    }
    const bool ok = state_file.commit();
    // The close runs even when the commit failed, to release the file. Only when both succeeded is
    // the record read back; otherwise the client keeps the bytes it had.
    const bool closed = state_file.close();
    if (!ok || !closed)
        return;
    // The client's own save writes record 4 from what it holds: it is
    // brought up to date so that it does not write the old state back.
    kx::GlobFile reread;
    const String path = client_settings_path();
    if (reread.open(path.data, true)) {
        const String bytes = client_dat_record_read(reread, CLIENT_COMPOSE_RECORD);
        // An empty read does not replace the held record, which would wipe the state at the
        // client's next save.
        if (bytes.length > 0)
            client_dat().record4 = bytes;
        (void)reread.close();
    }
}

// Puts the addresses of the header it is given on the trusted list, if the user's "TrustedAutoAdd"
// setting is on. Without a settings object nothing is added.
void ClientComposeWindow::send_notify(const String& to_header)
{
    ClientSettings* settings = email_client().settings;
    if (!settings || !settings->checked("TrustedAutoAdd"))
        return;
    kx::Vector<String> list;
    (void)kx::address_list_parse(to_header, list, 0);
    for (int i = 0; i < list.count; ++i)
        (void)trusted_address_add(*list.get(i));
}

void ClientComposeWindow::command(int32_t id)
{
    switch (id) {
    case COMPOSE_COMMAND_ADD_GROUP_TO:
    case COMPOSE_COMMAND_ADD_GROUP_CC:
    case COMPOSE_COMMAND_ADD_GROUP_BCC:
        (void)add_groups(id);
        return;
    default:
        ComposeWindow::command(id);
    }
}

void ClientComposeWindow::insert_function(kx::Control* control)
{
    (void)template_function_choose(control, TEMPLATE_FUNCTIONS_COMPOSE);
}

// Offers the variables of the mass-mail template, the same template whose stock text the
// constructor sets as the default.
void ClientComposeWindow::insert_variable(kx::Control* control)
{
    (void)template_variable_choose(control, TEMPLATE_MASS_MAIL);
}

// ===== Add Groups =====

bool ClientComposeWindow::add_groups(int32_t command_id)
{
    // "To" is the starting choice, so any id other than the CC and BCC ones ends up in that field.
    kx::HistoryComboboxControl* field = &to_field;
    const char* header = "To";
    if (command_id == COMPOSE_COMMAND_ADD_GROUP_CC) {
        field = &cc_field;
        header = "CC";
    } else if (command_id == COMPOSE_COMMAND_ADD_GROUP_BCC) {
        field = &bcc_field;
        header = "BCC";
    }
    AddressBook* book = client_compose_address_book();
    kx::Vector<String, false> names;
    if (book)
        book->all_groups(names);
    // Covers two cases at once: no address book, and a book without groups.
    if (names.count == 0) {
        kx::message_box("Error", k_no_groups_text, kx::MESSAGE_BOX_ERROR, this, nullptr);
        return false;
    }
    // The chooser changes the vector it is given, so it gets a list of its own and not the one the
    // book filled.
    kx::Vector<String> groups;
    for (int i = 0; i < names.count; ++i)
        groups.add(*names.at(i));
    String prompt;
    prompt.format("Choose the Address Book groups to add to the %s: header.", header);
    // The list runs its own message loop, in which this window can be destroyed. The reference is
    // asked before any member is used again; field points into the window too and would dangle.
    const kx::WindowRef self(this);
    if (!g_groups_choose(this, prompt.data, groups) || !self.alive())
        return false;
    // The address book may have been replaced while the list was up.
    book = client_compose_address_book();
    if (!book)
        return false;
    // Gathers the members of all chosen groups before anything is added. A contact in two groups
    // may come twice; recipients_append drops the repeat.
    kx::Vector<String> members;
    for (int i = 0; i < groups.count; ++i)
        (void)book->group_members_w(*groups.get(i), members);
    // The work is done on a copy, and the field is written only if something was added, so
    // choosing groups whose members are all present leaves the user's text as it was.
    std::u16string text = field->units_get();
    if (recipients_append(text, members) == 0)
        return false;
    field->text_set_w(text.c_str());
    return true;
}

// Appends the recipients whose addresses the field does not hold yet and returns how many it
// added. Bare addresses are compared, so a contact with a display name matches the same address
// typed without one.
int recipients_append(std::u16string& field, const kx::Vector<String>& recipients_w)
{
    std::set<std::string> present;
    addresses_of(utf8_of_units(field), present);
    int added = 0;
    for (int i = 0; i < recipients_w.count; ++i) {
        const String& w = *recipients_w.get(i);
        std::set<std::string> own;
        addresses_of(utf8_of_wide(w), own);
        // A text in which no address is found is skipped and not counted.
        if (own.empty())
            continue;
        // A recipient is skipped only when all its addresses are present. If the field holds A and
        // the recipient is "A, B", the whole text is added for the sake of B, and A then stands
        // twice.
        bool known = true;
        for (const std::string& a : own)
            known = known && present.count(a) > 0;
        if (known)
            continue;
        // Separators the user left at the end go first, so "A; " plus B becomes "A, B" and not "A;
        // , B". This happens only once a recipient is sure to be added.
        while (!field.empty() && trailing_separator(field.back()))
            field.pop_back();
        // An empty field takes the address alone.
        if (!field.empty())
            field += u", ";
        field.append(w.data_w(), size_t(w.length / 2));
        // Recorded at once, so that a later entry of the same list with these addresses is
        // recognised as a repeat.
        present.insert(own.begin(), own.end());
        ++added;
    }
    return added;
}

// ===== Process-wide =====

SettingValue& compose_setting(int i)
{
    shared_build();
    // An index out of range is pulled to the nearest valid one: -1 gives the first setting,
    // COMPOSE_SETTING_COUNT the last. The reference points into the static array and stays valid.
    return g_shared[i < 0 ? 0 : i >= COMPOSE_SETTING_COUNT ? COMPOSE_SETTING_COUNT - 1 : i];
}

bool compose_settings_exchange(kx::Serializer& s)
{
    shared_build();
    bool ok = true;
    // The exchange stands to the left of "&&", so it runs for each value even after one has
    // failed. Turned round, the first failure would skip the rest.
    for (SettingValue& v : g_shared)
        ok = v.exchange(s) && ok;
    return ok;
}

// May be null, and the book can be replaced while a window runs messages, so fetch it again after
// such a pause instead of keeping the pointer.
AddressBook* client_compose_address_book() { return client_dat().address_book; }

// Answers the chooser it replaces, so that a caller can put it back afterwards.
ClientComposeGroupsChoose client_compose_groups_choose_set(ClientComposeGroupsChoose choose)
{
    const ClientComposeGroupsChoose before = g_groups_choose;
    g_groups_choose = choose ? choose : groups_choose_default;
    return before;
}

ClientComposeOpened client_compose_opened_set(ClientComposeOpened hook)
{
    const ClientComposeOpened before = g_opened;
    // Null is allowed here and switches the notice off, unlike the group chooser, which has a
    // default to return to.
    g_opened = hook;
    return before;
}

void client_compose_opened_tell(ClientComposeWindow& window)
{
    if (g_opened)
        g_opened(window);
}

} // namespace ostrel
