// The template chooser: a ListChoiceWindow whose list holds the chosen
// mailbox's templates, with the Mailbox drop-down above it and the Format
// drop-down below.

#include "client/compose/template_chooser.h"

#include "client/email_client.h"
#include "client/mailbox.h"
#include "client/mailbox_commands.h"
#include "client/mailbox_template.h"
#include "core/text/kx_codepage.h"
#include "system/config/kx_config.h"
#include "system/config/kx_globals_ini.h"
#include "window/kx_framework.h"
#include "window/kx_menu.h"
#include "window/kx_message_box.h"

#include <string>

namespace ostrel {

using namespace kx;

namespace {

// Lets the user pick a mailbox, one of its templates and a format, and create, delete or rename
// templates on the way. Choosing a mailbox refills the list; each list entry carries its
// template's index in that mailbox, and create, delete, rename and the final choice all work from
// that index. The member shown remembers whose templates are listed, so that a change of mailbox
// is noticed and a finished rename reaches the right one. Mailboxes are held as plain pointers, so
// after anything modal they are looked up in the client's list again before use. Window position
// and format are loaded on creation and saved on closing.
constexpr uint32_t k_label_row = LAYOUT_NEW_ROW | (1u << LAYOUT_GROUP_SHIFT);
constexpr uint32_t k_entry_wide = 0x4000;

// Gives an empty string for empty or unconvertible text. A wide String counts its length in bytes,
// so "Abc" arrives as length 6 and yields 3 units.
std::u16string u16_of(const String& utf8)
{
    String wide;
    if (utf8.length <= 0 || !string_to_wide(utf8, wide, CP_UTF8_CODEPAGE) || !wide.data_w())
        return std::u16string();
    return std::u16string(wide.data_w(), size_t(wide.length / 2));
}

String utf8_of(const String& wide)
{
    String out;
    (void)wide_string_to_multibyte(wide, out, CP_UTF8_CODEPAGE, nullptr, 0);
    return out;
}

// An empty String may have null data; this keeps a null pointer away from "%s" and the message
// box.
const char* cstr(const String& s) { return s.data ? s.data : ""; }

std::string str_of(const String& s) { return std::string(s.data ? s.data : "", size_t(s.length > 0 ? s.length : 0)); }

// Compares pointers only and never reads through m, so it may be asked about a mailbox that has
// already been deleted. Null answers false.
bool mailbox_listed(const Mailbox* m)
{
    EmailClient& c = email_client();
    for (int i = 0; m && i < c.mailboxes.count; ++i)
        if (c.mailboxes.at(i) == m)
            return true;
    return false;
}

} // namespace

TemplateChooserWindow::TemplateChooserWindow()
{
    size_request_set(76.5, 31);
    mailbox_label.right_text_set("Mailbox: ");
    mailbox_list.list_mode_set();
    mailbox_list.settings_key_set("Mailbox");
    mailbox_list.tips_set("Mailbox",
                          "Choose the associated Mailbox here.  Each Mailbox has a separate set of templates, and a "
                          "separate email address that appears in the From: header.",
                          nullptr, 0);
    format_label.right_text_set("Format: ");
    format_list.list_mode_set();
    format_list.entry_add("Auto", TEMPLATE_FORMAT_AUTO, nullptr, 0);
    format_list.entry_add("HTML", TEMPLATE_FORMAT_HTML, nullptr, 0);
    format_list.entry_add("Text", TEMPLATE_FORMAT_TEXT, nullptr, 0);
    // Auto is only the starting value; the format saved by an earlier window may replace it when
    // on_create loads the state.
    format_list.value_select(TEMPLATE_FORMAT_AUTO);
    format_list.settings_key_set("Format");
    format_list.tips_set("Format",
                         "Choose the format of the template:\r\nAuto: the Mailbox setting is used.\r\nHTML: advanced "
                         "formattaing (such as italics) is allowed.\r\nText: only plain unformatted text is allowed.",
                         nullptr, 0);
    (void)list.feature_button_add("Create", TEMPLATE_COMMAND_CREATE, "Create a new custom template.", 0, nullptr);
    (void)list.feature_button_add("Delete", TEMPLATE_COMMAND_DELETE, "Delete the selected template.", 0, nullptr);
    (void)list.feature_button_add("Rename", TEMPLATE_COMMAND_RENAME, "Rename the selected template.", 0, nullptr);
    // Without a state file path, state_exchange does nothing in either direction.
    state_file = rovevava_ini_path();
}

TemplateChooserWindow::~TemplateChooserWindow() = default;

// Each entry's value is the mailbox's index in the client's list, which mailbox_selected turns
// back into a pointer. A mailbox that is null or no longer listed leaves the drop-down without a
// selection and the template list empty.
void TemplateChooserWindow::mailboxes_fill(Mailbox* selected)
{
    EmailClient& c = email_client();
    mailbox_list.entries_clear();
    int at = -1;
    for (int i = 0; i < c.mailboxes.count; ++i) {
        const Mailbox* m = c.mailboxes.at(i);
        (void)mailbox_list.entry_add_wide(u16_of(m->name).c_str(), i, nullptr, k_entry_wide);
        if (m == selected)
            at = i;
    }
    if (at >= 0)
        (void)mailbox_list.select(at);
    else
        mailbox_list.selection_clear();
    templates_fill(at >= 0 ? selected : nullptr);
}

void TemplateChooserWindow::templates_fill(Mailbox* m)
{
    // The selection is remembered by its text, because indexes mean different templates in
    // different mailboxes. A template of the same name is selected again after the refill;
    // otherwise nothing is restored.
    const std::u16string remembered = list.valid_index(list.selected) ? list.entry_text_get_wide(list.selected)
                                                                        : std::u16string();
    list.clear();
    shown = m;
    if (m) {
        // The first MAILBOX_STOCK_TEMPLATES places take their names from the stock table, the
        // later ones from the mailbox. The value i stored with each entry is what
        // template_selected returns.
        for (int i = 0; i < m->templates.count; ++i) {
            const std::u16string text = i < MAILBOX_STOCK_TEMPLATES
                                            ? u16_of(String::from_cstr(stock_templates[i].name))
                                            : u16_of(m->templates.at(i)->name);
            (void)list.entry_add_wide(text.c_str(), i, nullptr, k_entry_wide);
        }
        const int again = remembered.empty() ? -1 : list.find_by_text_wide(remembered.c_str());
        if (again >= 0)
            (void)list.select(again, LIST_EVENT_PROGRAM);
    }
    // choose_template fills the lists before it opens the window, so layout and button states wait
    // until there is a window to apply them to.
    if (hwnd)
        layout();
    if (is_valid(this))
        enable_states_update();
}

Mailbox* TemplateChooserWindow::mailbox_selected() const
{
    const int i = mailbox_list.selected_index();
    if (i < 0)
        return nullptr;
    // The stored index is checked against the present count, since the client's mailbox list can
    // have shrunk since the drop-down was filled.
    const int32_t at = mailbox_list.list.entry_value_get(i);
    EmailClient& c = email_client();
    return at >= 0 && at < c.mailboxes.count ? c.mailboxes.at(at) : nullptr;
}

int32_t TemplateChooserWindow::format_value() const
{
    const int i = format_list.selected_index();
    return i >= 0 ? format_list.list.entry_value_get(i) : TEMPLATE_FORMAT_AUTO;
}

// Returns the index in the mailbox's templates, not the position in the list, or -1 when nothing
// is selected.
int32_t TemplateChooserWindow::template_selected() const
{
    return list.valid_index(list.selected) ? list.entry_value_get(list.selected) : -1;
}

// Writes to choice only after every check has passed, so a cancelled or no longer valid choice
// leaves the caller's values as they were.
bool TemplateChooserWindow::choose_template(WindowBase* parent_in, ComposeTemplateChoice& choice)
{
    mailboxes_fill(choice.mailbox);
    int32_t index = choice.template_index;
    // The window can be destroyed while choose runs; self is asked first, before any member is
    // touched.
    const WindowRef self(this);
    if (!choose(parent_in, TEMPLATE_CHOOSER_TITLE, TEMPLATE_CHOOSER_PROMPT, index, 0) || !self.alive())
        return false;
    // The result is read from the controls rather than from index, because the user may have
    // switched mailbox or edited the templates in the meantime.
    Mailbox* m = mailbox_selected();
    const int32_t t = template_selected();
    if (!m || !mailbox_listed(m) || t < 0 || t >= m->templates.count)
        return false;
    choice.mailbox = m;
    choice.template_index = t;
    const int32_t f = format_value();
    choice.format = f == TEMPLATE_FORMAT_HTML   ? ComposeFormat::html
                    : f == TEMPLATE_FORMAT_TEXT ? ComposeFormat::text
                                                : ComposeFormat::automatic;
    return true;
}

void TemplateChooserWindow::template_create()
{
    Mailbox* m = mailbox_selected();
    if (!m)
        return;
    // The properties window is modal, and this window may be gone when it returns.
    const WindowRef self(this);
    const bool made = mailbox_properties(m->name, String::from_cstr("Templates"), TEMPLATE_COMMAND_CREATE);
    if (!self.alive())
        return;
    // The properties may have removed or renamed the mailbox meanwhile.
    Mailbox* now = mailbox_listed(m) ? m : nullptr;
    mailboxes_fill(now);
    // The refill follows the mailbox's own order, so a template added at its end is the last
    // entry.
    if (made && now && list.count() > 0)
        (void)list.select(list.count() - 1, LIST_EVENT_PROGRAM);
    enable_states_update();
}

void TemplateChooserWindow::template_delete()
{
    Mailbox* m = mailbox_selected();
    const int32_t i = template_selected();
    if (!m || i < 0 || i >= m->templates.count)
        return;
    if (i < MAILBOX_STOCK_TEMPLATES) {
        kx::message_box("Error", "You cannot delete a stock template.", MESSAGE_BOX_ERROR, this, nullptr);
        return;
    }
    String question;
    question.format("This will delete the \"%s\" template.", cstr(m->templates.at(i)->name));
    // Both this window and the mailbox can disappear while the question is open, hence the checks
    // on self, the mailbox and the index before anything is removed.
    const WindowRef self(this);
    if (!kx::message_box_yes_no("Delete Template", cstr(question), 0, this, nullptr) || !self.alive())
        return;
    if (!mailbox_listed(m) || i >= m->templates.count)
        return;
    m->templates.remove(i);
    (void)m->mailbox_settings_exchange(false, 0);
    // The list is adjusted in place instead of refilled. If the entry with value 7 goes, those
    // with values 8 and 9 become 7 and 8, matching the mailbox's templates again; without this,
    // later commands would act on the wrong template.
    const int at = list.find_by_value(i);
    if (at >= 0)
        (void)list.entry_delete(at, 0);
    // The entries after it now stand one place lower in the mailbox.
    for (int k = 0; k < list.count(); ++k)
        if (list.entry_value_get(k) > i)
            list.entries[size_t(k)].value = list.entry_value_get(k) - 1;
    enable_states_update();
}

// Only starts the editing inside the list; the new name is checked and stored by
// list_rename_ended.
void TemplateChooserWindow::template_rename()
{
    Mailbox* m = mailbox_selected();
    const int32_t i = template_selected();
    if (!m || i < 0 || i >= m->templates.count)
        return;
    if (i < MAILBOX_STOCK_TEMPLATES) {
        kx::message_box("Rename Template", "Sorry, stock templates cannot be renamed.", MESSAGE_BOX_ERROR, this,
                    nullptr);
        return;
    }
    const int at = list.find_by_value(i);
    if (at >= 0)
        (void)list.rename_begin(at, 0, 0);
}

void TemplateChooserWindow::list_rename_ended(Listbox* l, int32_t index, bool cancelled)
{
    ListChoiceWindow::list_rename_ended(l, index, cancelled);
    if (l != &list || !list.valid_index(index))
        return;
    // The rename belongs to the mailbox whose templates are listed, so shown is used here and not
    // the drop-down's current selection.
    Mailbox* m = shown;
    const int32_t i = list.entry_value_get(index);
    if (!m || !mailbox_listed(m) || i < MAILBOX_STOCK_TEMPLATES || i >= m->templates.count)
        return;
    String wide;
    const std::u16string units = list.entry_text_get_wide(index);
    // The String takes its size in bytes, two for each UTF-16 unit.
    wide.set(units.data(), int(units.size() * 2));
    const std::string text = str_of(utf8_of(wide));
    // Blanks around the name are dropped: "  Reply " gives b = 2 and e = 6, so five characters,
    // "Reply", are kept. A name of blanks only finds no b and counts as empty.
    const size_t b = text.find_first_not_of(" \t\r\n");
    const size_t e = text.find_last_not_of(" \t\r\n");
    const std::string trimmed = b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
    // An emptied name keeps the one before.
    if (cancelled || trimmed.empty()) {
        (void)list.entry_text_set_w(index, u16_of(m->templates.at(i)->name).c_str());
        list.invalidate();
        return;
    }
    m->templates.at(i)->name = String::from_cstr(trimmed.c_str());
    (void)m->mailbox_settings_exchange(false, 0);
    enable_states_update();
}

// The menu options use the same command ids as the buttons, so both end in command(). Menus of
// other listboxes get none of them.
void TemplateChooserWindow::list_menu_begin(Listbox* l, Menu& menu)
{
    ListChoiceWindow::list_menu_begin(l, menu);
    if (l != &list)
        return;
    (void)menu.option_add("Create template", TEMPLATE_COMMAND_CREATE, nullptr, 0);
    (void)menu.option_add("Delete template", TEMPLATE_COMMAND_DELETE, nullptr, 0);
    (void)menu.option_add("Rename template", TEMPLATE_COMMAND_RENAME, nullptr, 0);
}

// One routine serves both directions: saving decides whether the values are written to the file or
// read from it, which keeps the names the same for both.
void TemplateChooserWindow::state_exchange(bool saving)
{
    if (state_file.length == 0)
        return;
    IniSerializer ini;
    ini.file = state_file;
    ini.saving = saving ? 1 : 0;
    if (!ini.begin_group(TEMPLATE_CHOOSER_STATE_GROUP))
        return;
    (void)position_exchange(&ini, "WindowPosition");
    (void)format_list.value_exchange(ini);
}

// The label opens a new row; the drop-down, added without that flag, stays beside it.
void TemplateChooserWindow::rows_before_list(ControlPositions& rows)
{
    control_position_add(rows, &mailbox_label, k_label_row);
    control_position_add(rows, &mailbox_list, 0);
}

void TemplateChooserWindow::rows_after_list(ControlPositions& rows)
{
    control_position_add(rows, &format_label, k_label_row);
    control_position_add(rows, &format_list, 0);
}

void TemplateChooserWindow::on_create()
{
    ListChoiceWindow::on_create();
    for (Control* c : {static_cast<Control*>(&mailbox_label), static_cast<Control*>(&mailbox_list),
                       static_cast<Control*>(&format_label), static_cast<Control*>(&format_list)})
        c->parent_set(this);
    state_exchange(false);
    list.feature_buttons_update();
}

void TemplateChooserWindow::on_closing()
{
    state_exchange(true);
    ListChoiceWindow::on_closing();
}

void TemplateChooserWindow::command(int32_t id)
{
    switch (id) {
    case TEMPLATE_COMMAND_CREATE:
        template_create();
        return;
    case TEMPLATE_COMMAND_DELETE:
        template_delete();
        return;
    case TEMPLATE_COMMAND_RENAME:
        template_rename();
        return;
    default:
        ListChoiceWindow::command(id);
    }
}

void TemplateChooserWindow::enable_states_update()
{
    ListChoiceWindow::enable_states_update();
    if (!is_valid(this))
        return;
    const int32_t i = template_selected();
    // Creating needs only a mailbox, while deleting and renaming need a custom template. With
    // nothing selected the index is -1, which also disables those two.
    for (const auto& b : list.feature_buttons) {
        if (b->button.command == TEMPLATE_COMMAND_CREATE)
            b->button.enabled_set(mailbox_selected() != nullptr);
        else if (b->button.command == TEMPLATE_COMMAND_DELETE || b->button.command == TEMPLATE_COMMAND_RENAME)
            b->button.enabled_set(i >= MAILBOX_STOCK_TEMPLATES);
    }
    // Stock templates can be chosen too, so OK accepts an index from 0 up.
    ok_button.enabled_set(i >= 0 && mailbox_selected() != nullptr);
}

void TemplateChooserWindow::combobox_changed(ComboboxControl* c, int32_t)
{
    // Nothing is refilled when the same mailbox is picked again, which leaves the list and its
    // selection alone. Changes of the format drop-down need no action, as its value is read at the
    // end.
    if (c == &mailbox_list && mailbox_selected() != shown)
        templates_fill(mailbox_selected());
}

bool template_chooser_choose(ComposeTemplateChoice& choice)
{
    TemplateChooserWindow w;
    return w.choose_template(main_window_get(), choice);
}

// Hands the chooser to the compose code as a callback; the value the setter returns is not kept.
void template_chooser_install() { (void)compose_template_choose_set(template_chooser_choose); }

} // namespace ostrel
