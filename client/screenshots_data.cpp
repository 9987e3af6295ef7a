#include "client/screenshots_data.h"

#include "client/client_dat.h"
#include "client/contacts/address_book.h"
#include "client/contacts/contact_list_pane.h"
#include "client/data_folder.h"
#include "client/email_client.h"
#include "client/mailbox.h"
#include "core/text/kx_codepage.h"
#include "files/ops/kx_folder_tree.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"

namespace ostrel {

using namespace kx;

ScreenshotsData::ScreenshotsData() = default;

ScreenshotsData::~ScreenshotsData() { end(); }

String ScreenshotsData::path(const char* name) const { return path_join(root_, name); }

bool ScreenshotsData::begin(String& error)
{
    if (active_)
        return true;
    EmailClient& c = email_client();
    // A worker reads the mailbox list without a lock while it holds a
    // mailbox busy: the list may change only while none is.
    for (int i = 0; i < c.mailboxes.count; ++i)
        if (c.mailbox_at(i)->mailbox_state() == MAILBOX_BUSY) {
            error = String::from_cstr("The screenshots cannot be taken while a mailbox is receiving or sending.");
            return false;
        }
    root_ = make_temp_folder();
    if (root_.length == 0 || !client_data_folder_redirect(root_.data)) {
        error = String::from_cstr("Unable to create a temporary folder for the screenshots.");
        root_.clear();
        return false;
    }
    active_ = true;
    settings_watch_ = client_dat().settings_watch;
    book_watch_ = client_dat().book_watch;
    while (c.mailboxes.count > 0)
        user_mailboxes_.push_back(c.mailboxes.take_first());
    // The settings as the user has them now, unsaved changes included; the
    // mailbox list is empty, so no mailbox file is written with them.
    snapshot_ = client_settings_file_exchange(false, CLIENT_DAT_QUIET, client_settings_path().data, c.settings);
    ClientDat& st = client_dat();
    if (AddressBook* book = st.address_book) {
        user_book_ = std::make_unique<AddressBook>(*book);
        book_unreadable_ = st.address_book_unreadable;
        book->clear();
        (void)book->password_set(String());
        book->unlocked = true;
        book->contacts_path = path("contacts.dat");
        String portraits;
        (void)path_to_wide(path("Portraits"), portraits, CP_ANSI_CODEPAGE);
        book->portraits_folder = portraits;
        st.address_book_unreadable = false;
        if (ContactListPane* pane = contact_list_pane(); pane && &pane->model.book() == book)
            pane->list_fill();
    }
    return true;
}

void ScreenshotsData::end()
{
    if (!active_)
        return;
    active_ = false;
    EmailClient& c = email_client();
    while (c.mailboxes.count > 0)
        c.mailbox_remove_at(c.mailboxes.count - 1);
    // The snapshot gives back every setting the tool changed; without one
    // (it could not be written) the user's own file is read.
    const String snapshot = client_settings_path();
    (void)client_data_folder_redirect(nullptr);
    ClientDat& st = client_dat();
    const String own = client_settings_path();
    const bool back = snapshot_ && client_settings_file_exchange(true, CLIENT_DAT_QUIET, snapshot.data, c.settings);
    if (!back)
        (void)client_settings_file_exchange(true, CLIENT_DAT_QUIET, own.data, c.settings);
    st.loaded_from = own;
    while (c.mailboxes.count > 0)
        c.mailbox_remove_at(c.mailboxes.count - 1);
    for (Mailbox* m : user_mailboxes_)
        (void)c.mailboxes.add_owned(m);
    user_mailboxes_.clear();
    if (AddressBook* book = st.address_book; book && user_book_) {
        *book = *user_book_;
        st.address_book_unreadable = book_unreadable_;
        if (ContactListPane* pane = contact_list_pane(); pane && &pane->model.book() == book)
            pane->list_fill();
    }
    user_book_.reset();
    // The user's waits come back with the user's state: a change that
    // waited still waits; otherwise what was put back is what the files
    // hold, and the run leaves them as they were.
    st.settings_watch = settings_watch_;
    st.book_watch = book_watch_;
    changes_baseline();
    if (root_.length > 0)
        (void)folder_delete_tree(root_.data, 0);
    root_.clear();
}

} // namespace ostrel
