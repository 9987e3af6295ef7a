/*
 * Empties the chosen stock folders of the checked mailboxes for one command. trash_day fills a
 * TrashDayChoice with the mailbox names, lets the dialog change it, opens the stores, counts, asks
 * for confirmation and deletes. Counting and deleting both walk each_folder, so they choose
 * folders by the same rule. The choice's names and check marks are matched to the client's
 * mailboxes by position alone, so the three must stay in the same order. The dialogs and messages
 * go through a replaceable TrashDayUi.
 */
#include "client/trash_day.h"

#include "client/client_commands.h"
#include "client/client_images.h"
#include "client/email_client.h"
#include "client/folder_stores.h"
#include "client/mail_operations.h"
#include "client/mailbox.h"
#include "client/mailbox_commands.h"
#include "client/mailbox_control.h"
#include "client/main_timer.h"
#include "client/message_delete.h"
#include "controls/kx_check_box.h"
#include "controls/kx_group_box.h"
#include "controls/kx_text_control.h"
#include "controls/windows/kx_message_window.h"
#include "core/text/kx_codepage.h"
#include "dialogs/kx_choice_windows.h"
#include "window/kx_message_box.h"

namespace ostrel {

using namespace kx;

namespace {

constexpr const char* k_title = "Trash Day";

TrashDayUi g_default_ui;
// Never null, since trash_day_ui_set puts the default back for null. It doesn't own its object, so
// one set here must outlive its use.
TrashDayUi* g_ui = &g_default_ui;

// A null or empty String becomes an empty std::string.
std::string str(const String& s) { return std::string(s.data ? s.data : "", size_t(s.length > 0 ? s.length : 0)); }

// The chosen kinds in the order they are emptied.
std::vector<int32_t> kinds_of(const TrashDayChoice& choice)
{
    std::vector<int32_t> kinds;
    if (choice.trash)
        kinds.push_back(FOLDER_KIND_TRASH);
    if (choice.spam)
        kinds.push_back(FOLDER_KIND_SPAM);
    if (choice.quarantine)
        kinds.push_back(FOLDER_KIND_QUARANTINE);
    return kinds;
}

// The stock folder of that kind: the top-level folder at its position.
MailboxControl* stock_folder(Mailbox* m, int32_t kind)
{
    // The kind's number doubles as the position among the top-level folders. The folder's own kind
    // is checked as well, so a different folder standing there is not emptied; the result is then
    // null.
    if (!m || kind >= m->folders.count)
        return nullptr;
    MailboxControl* f = m->folders.at(kind);
    return f && f->kind == kind ? f : nullptr;
}

// Calls fn(mailbox, folder) mailbox by mailbox, with the kinds in order inside each. With Trash
// and Spam chosen and two mailboxes checked, that is at most four calls, fewer where a stock
// folder is missing.
template <typename Fn> void each_folder(const TrashDayChoice& choice, Fn&& fn)
{
    EmailClient& c = email_client();
    const std::vector<int32_t> kinds = kinds_of(choice);
    for (int i = 0; i < c.mailboxes.count; ++i) {
        // A mailbox past the end of checked counts as unchecked, so one the user was never shown
        // is left alone.
        if (size_t(i) >= choice.checked.size() || !choice.checked[size_t(i)])
            continue;
        Mailbox* m = c.mailbox_at(i);
        for (int32_t kind : kinds)
            if (MailboxControl* f = stock_folder(m, kind))
                fn(*m, *f);
    }
}

class TrashDayWindow : public ListChoiceWindow {
public:
    GroupboxControl folders;
    CheckboxControl trash, spam, quarantine;
    TextControl list_caption;

    TrashDayWindow()
    {
        size_request_set(70, 28.8);
        construct_checklist();
        help_set("help37129.qdfc", "trash day");
        folders.caption_set("Folders");
        list_caption.text_set("Mailboxes");
        trash.text_set("Trash");
        trash.tips_set("Trash", "If checked, all emails in all Trash folders are deleted.", nullptr, 0);
        spam.text_set("Spam");
        spam.tips_set("Spam", "If checked, all emails in all Spam folders are deleted.", nullptr, 0);
        quarantine.text_set("Quarantine");
        quarantine.tips_set("Quarantine", "If checked, all emails in all Quarantine folders are deleted.", nullptr, 0);
        // The first box starts a row and the other two follow on it.
        folders.item_add(&trash, LAYOUT_NEW_ROW);
        folders.item_add(&spam, 0);
        folders.item_add(&quarantine, 0);
        list.tips_set("Mailboxes", "Uncheck any mailboxes that you don't want to be affected.", nullptr, 0);
    }
    void rows_before_list(ControlPositions& rows) override
    {
        control_position_add(rows, &folders, LAYOUT_NEW_ROW | LAYOUT_NO_STRETCH);
        control_position_add(rows, &list_caption, LAYOUT_NEW_ROW);
    }
    void on_create() override
    {
        // The base class sets itself up first; then the added controls, the check boxes inside the
        // group included, get this window as parent.
        ListChoiceWindow::on_create();
        for (Control* c : {static_cast<Control*>(&folders), static_cast<Control*>(&trash),
                           static_cast<Control*>(&spam), static_cast<Control*>(&quarantine),
                           static_cast<Control*>(&list_caption)})
            c->parent_set(this);
    }
};

// Fits the command to the dispatcher's signature; the two arguments aren't needed.
void handler(int32_t, int32_t) { trash_day(); }

} // namespace

bool TrashDayUi::ask(TrashDayChoice& choice)
{
    TrashDayWindow w;
    w.icon_set(client_window_icon(3200));
    w.trash.checked_set(choice.trash);
    w.spam.checked_set(choice.spam);
    w.quarantine.checked_set(choice.quarantine);
    // Row i stands for mailbox i, and the reading back below relies on it. A name that gives no
    // wide text still adds an empty row, so later rows keep their numbers.
    for (size_t i = 0; i < choice.mailboxes.size(); ++i) {
        String wide;
        (void)string_to_wide(String::from_cstr(choice.mailboxes[i].c_str()), wide, CP_UTF8_CODEPAGE);
        (void)w.list.entry_add_wide(wide.data_w() ? wide.data_w() : u"", int32_t(i), nullptr, 0x4000);
    }
    // Leaves choice untouched when the dialog isn't accepted.
    if (!w.setup_and_run(mailbox_ui().owner(), k_title, "This tool will delete all emails in the specified folders.",
                         0xF000030))
        return false;
    choice.trash = w.trash.is_checked();
    choice.spam = w.spam.is_checked();
    choice.quarantine = w.quarantine.is_checked();
    // Sized to the names first, so that each index written below exists.
    choice.checked.assign(choice.mailboxes.size(), false);
    for (size_t i = 0; i < choice.mailboxes.size(); ++i)
        choice.checked[i] = w.list.entry_is_selected(int(i));
    return true;
}

bool TrashDayUi::confirm(const char* text)
{
    MessageWindow box;
    (void)box.button_add("OK", nullptr, nullptr, nullptr);
    (void)box.button_add("Cancel", nullptr, nullptr, nullptr);
    // run answers with the button's position, so OK has to be added first to be 0.
    return box.run(mailbox_ui().owner(), k_title, text, 0x3201010) == 0;
}

void TrashDayUi::message_show(const char* title, const char* text) { mailbox_ui().message_show(title, text); }

TrashDayUi& trash_day_ui() { return *g_ui; }

TrashDayUi* trash_day_ui_set(TrashDayUi* ui)
{
    // The default is reported as null, so handing the returned value back to this function
    // restores what was there before.
    TrashDayUi* old = g_ui == &g_default_ui ? nullptr : g_ui;
    g_ui = ui ? ui : &g_default_ui;
    return old;
}

// Empty folders count as well: three Trash folders holding 5, 0 and 2 messages give 7 messages in
// 3 folders.
void trash_day_count(const TrashDayChoice& choice, int& messages, int& folders)
{
    messages = folders = 0;
    each_folder(choice, [&](Mailbox&, MailboxControl& f) {
        messages += f.message_count();
        ++folders;
    });
}

void trash_day()
{
    TrashDayUi& ui = trash_day_ui();
    EmailClient& c = email_client();
    if (c.mailboxes.count == 0) {
        ui.message_show(k_title, "There are no Mailboxes.");
        return;
    }
    TrashDayChoice choice;
    for (int i = 0; i < c.mailboxes.count; ++i)
        choice.mailboxes.push_back(str(c.mailbox_at(i)->name));
    choice.checked.assign(choice.mailboxes.size(), true);
    if (!ui.ask(choice))
        return;
    // Done before the count, and before the deletion below, which passes over a folder without a
    // store.
    folder_stores_open();
    int messages = 0, folders = 0;
    trash_day_count(choice, messages, folders);
    String text;
    (void)text.format("Are you sure you want to delete %d emails in %d folders?", messages, folders);
    if (!ui.confirm(text.data))
        return;
    each_folder(choice, [&](Mailbox& m, MailboxControl& f) {
        // Acquiring comes last in the test, so no early return leaves a mailbox held. One that
        // can't be acquired is skipped and the rest still go.
        if (!f.store || f.message_count() == 0 || !mailbox_acquire(&m, true))
            return;
        std::vector<int> all;
        // The rows are listed afresh once the mailbox is held, so the selection fits the folder as
        // it is now and not as it was when counted.
        for (int i = 0; i < f.message_count(); ++i)
            all.push_back(i);
        IndexSelection selection(f.message_count(), all, 0);
        (void)selected_delete(f, selection, REMOVE_FOR_GOOD);
        (void)m.mailbox_state_set(MAILBOX_IDLE);
        // Told after the mailbox is idle again, and whatever the deletion answered, so the display
        // follows even a partial one.
        client_ui().folder_changed(&f);
    });
}

void trash_day_install() { (void)command_handler_set(16496, handler); }

} // namespace ostrel
