// The Locate Mail Server tool's window.

#include "dialogs/kx_locate_window.h"

#include "controls/edit/kx_editbox.h"
#include "controls/kx_group_box.h"
#include "controls/kx_image_control.h"
#include "controls/windows/kx_message_window.h"
#include "net/kx_locate_mail_server.h"
#include "net/kx_net_windows.h"
#include "system/clipboard/kx_clipboard.h"

#include <algorithm>

namespace kx {

namespace {

// Builds a form from the records of a finished look-up, runs it modally and tells the caller
// whether to look up again. The constructor lays out all the rows and keeps pointers to the
// address fields by server index; a Test button's command number is a base plus that index, so
// test_run finds the field again from the number alone. Refresh sets a flag and closes the window,
// after which locate_window_show reads the edited domain. The records are held by reference and
// must outlive the window.
LocateWindow::ShownHook g_shown_hook = nullptr;

// The PTR verdict's icon beside the field: the stock icon is its picture.
// An icon has no size of its own: it fills a square of one text row.
class VerdictIcon : public ImageControl {
public:
    // Natural, maximum and minimum size all come from side(), so the icon stays one text row
    // square although fill_width is set.
    VerdictIcon()
    {
        fill_width = true;
        borderless_set(true);
    }
    Icon* picture_icon_get() override { return icon; }
    int natural_width_get() override { return side(); }
    int max_width_get() override { return side(); }
    int min_height_get(int) override { return side(); }

private:
    int side()
    {
        WindowBase* w = parent_get();
        // Without a parent there is no row height to ask for, so 16 stands in.
        return w ? w->default_text_row_height() : 16;
    }
};

// Puts 1 in the width-group bits, so the labels made by field_add all carry the same group number.
constexpr uint32_t k_label_row = FORM_NEW_ROW | (1u << FORM_WIDTH_GROUP_SHIFT);

String address_text_of(const IP_Address& a)
{
    String s;
    a.to_text(s);
    return s;
}

String text_of(Editbox* e)
{
    if (!e)
        return String();
    if (e->wide()) {
        const std::u16string u = e->units_get();
        std::string narrow;
        // Each UTF-16 unit from 0x80 up becomes one '?', so the result is plain ASCII and a
        // surrogate pair gives two marks.
        for (char16_t c : u)
            narrow.push_back(c < 0x80 ? char(c) : '?');
        return String::from_cstr(narrow.c_str());
    }
    return e->text_raw_get();
}

} // namespace

// Adds a label on a new row and an editbox after it on the same row. The returned editbox lets the
// caller attach a Test button or remember the field.
Editbox* LocateWindow::field_add(const char* label, const String& value, bool read_only)
{
    form.right_text_add(k_label_row, label);
    Editbox* e = form.editbox_add(0);
    if (read_only)
        e->options |= EDIT_READ_ONLY;
    // An empty String may hold a null pointer, so "" is passed in its place.
    e->text_set(value.data && value.length > 0 ? value.data : "");
    (void)e->copy_button_add(0);
    return e;
}

LocateWindow::LocateWindow(LocateThread& r)
    : records_(r)
{
    domain_edit = field_add("Domain Name:", r.domain, false);
    (void)field_add("IP Address:", address_text_of(r.address), true);
    (void)field_add("PTR Record:", r.ptr, true);
    if (r.spf.length > 0)
        (void)field_add("SPF Record:", r.spf, true);
    // The canonical name is shown only when it tells more than the domain already does.
    if (r.canonical.length > 0 && !r.canonical.equals(r.domain))
        (void)field_add("Canonical:", r.canonical, true);
    form.divider_add(FORM_NEW_ROW);

    // The servers' groups share one frameless group, which scrolls when a
    // domain lists more of them than the screen can show.
    if (r.mx_names.count > 0 || r.ns_names.count > 0) {
        // This group stays open across both loops below and is closed after the second, so the
        // server groups and the divider between them nest inside it.
        servers_group = form.plain_group_start();
        servers_group->frame_remove();
    }
    for (int i = 0; i < r.mx_names.count; i++) {
        String caption;
        caption.format("Mail Server #%d", i + 1);
        form.group_start(FORM_NEW_ROW | FORM_GROUP_STRETCH, caption.data);
        (void)field_add("Name:", *r.mx_names.at(i), true);
        Editbox* address = nullptr;
        if (!r.mx_addresses.at(i)->is_null()) {
            address = field_add("IP Address:", address_text_of(*r.mx_addresses.at(i)), true);
            // Server 100 would get 12600 + 100 = 12700, the first command of the name servers'
            // tests, so servers from index 100 on have no button.
            if (i < LOCATE_TEST_COMMANDS)
                (void)address->feature_button_add("Test", LOCATE_COMMAND_TEST_SMTP + i, "Test the SMTP server.", 0,
                                                  nullptr, nullptr);
        }
        // Pushed even when null, to keep positions equal to server indexes: with only servers 0
        // and 2 resolved the list is [field, null, field].
        mx_address_edits.push_back(address);
        if (r.mx_spf.at(i)->length > 0)
            (void)field_add("SPF Record:", *r.mx_spf.at(i), true);
        ImageControl* icon = nullptr;
        if (r.mx_ptr.at(i)->length > 0) {
            (void)field_add("PTR Record:", *r.mx_ptr.at(i), true);
            // The verdict list may be shorter than the list of names; a missing verdict counts as
            // LOCATE_PTR_NONE and gives no icon.
            const int verdict = i < r.mx_ptr_verdicts.count ? *r.mx_ptr_verdicts.at(i) : LOCATE_PTR_NONE;
            if (verdict != LOCATE_PTR_NONE) {
                icon = form.control_new<VerdictIcon>(LAYOUT_KEEP_MIN);
                icon->icon_set(message_stock_icon(verdict == LOCATE_PTR_OK ? "Success" : "Error"));
                const String& tip = *r.mx_ptr_tips.at(i);
                icon->tips_set("PTR Record", tip.data ? tip.data : "", nullptr, 0);
            }
        }
        // Also pushed when null, for the same index match as the address fields.
        mx_ptr_icons.push_back(icon);
        String priority;
        priority.format("%d", *r.mx_priorities.at(i));
        (void)field_add("Priority:", priority, true);
        form.container_end();
    }
    if (r.mx_names.count > 0)
        form.divider_add(FORM_NEW_ROW);

    for (int i = 0; i < r.ns_names.count; i++) {
        String caption;
        caption.format("DNS Server #%d", i + 1);
        form.group_start(FORM_NEW_ROW | FORM_GROUP_STRETCH, caption.data);
        (void)field_add("Name:", *r.ns_names.at(i), true);
        Editbox* address = field_add("IP Address:", address_text_of(*r.ns_addresses.at(i)), true);
        if (i < LOCATE_TEST_COMMANDS)
            (void)address->feature_button_add("Test", LOCATE_COMMAND_TEST_DNS + i, "Test the DNS server.", 0, nullptr,
                                              nullptr);
        ns_address_edits.push_back(address);
        form.container_end();
    }
    if (servers_group)
        form.container_end();

    const String errors = r.errors_text();
    if (errors.length > 0) {
        // Only name servers leave a group as the last thing before this point. Otherwise a divider
        // was just added, after the mail servers or under the domain's own fields, and a second
        // one would double it.
        if (r.ns_names.count > 0)
            form.divider_add(FORM_NEW_ROW);
        form.text_add(FORM_NEW_ROW, "Errors");
        errors_edit = form.editbox_add(FORM_NEW_ROW);
        errors_edit->multiline_set(true);
        errors_edit->minimum_lines = 6;
        errors_edit->options |= EDIT_READ_ONLY;
        errors_edit->text_set(errors.data);
    }

    copy_report_button = form.button_add(FORM_NEW_ROW, "Copy Report");
    copy_report_button->tips_set("Copy Report",
                                 "Create a text report of this information and copy it to the clipboard.", nullptr, 0);
    copy_report_button->icon_borrow(message_stock_icon("Copy"));
    refresh_button = form.button_add(0, "Refresh");
    refresh_button->tips_set("Refresh",
                             "Re-fetch the DNS records.  If desired, you may first change the domain in the "
                             "\"Domain Name\" field.",
                             nullptr, 0);
    refresh_button->icon_borrow(message_stock_icon("Refresh"));
    form.focus_control = domain_edit;
    size_request_set(93.6, 36.1);
}

// Measures first and caps second: the layout runs again only when the first pass turns out taller
// than the work area.
int32_t LocateWindow::arrange()
{
    if (!servers_group)
        return DialogWindow::arrange();
    // Laid out whole first: the window takes the height it wants, within
    // the work area. What the work area cannot show comes off the
    // servers' group, which then scrolls, so the fields above it and the
    // buttons below stay on the screen.
    servers_group->max_height = 0x7FFFFFFF;
    // The cap was lifted just above because one left from an earlier call would shrink this total
    // and keep the group small after the work area grew.
    const int32_t total = DialogWindow::arrange();
    if (total < 0 || !hwnd)
        return total;
    const Rect area = layout_rect_get();
    // The rectangle's edges are inclusive, hence the + 1: top 0 and bottom 999 are 1000 rows, and
    // a total of 1200 leaves an excess of 200.
    const int32_t excess = y_unscale(total) - (area.bottom - area.top + 1);
    if (excess <= 0)
        return total;
    const Rect& g = servers_group->outer_rect();
    const int32_t least = 6 * default_text_row_height();
    // With an excess of 200, a group 700 high is capped at 500. One 250 high would come to 50, so
    // with rows of 16 the floor of 6 * 16 = 96 is used.
    servers_group->max_height = std::max(least, (g.bottom - g.top + 1) - excess);
    return DialogWindow::arrange();
}

// The two ranges are 12600 to 12699 and 12700 to 12799. Command 12603 gives n = 3, the field under
// "Mail Server #4".
bool LocateWindow::test_run(int32_t id)
{
    const bool smtp = id >= LOCATE_COMMAND_TEST_SMTP && id < LOCATE_COMMAND_TEST_SMTP + LOCATE_TEST_COMMANDS;
    const bool dns = id >= LOCATE_COMMAND_TEST_DNS && id < LOCATE_COMMAND_TEST_DNS + LOCATE_TEST_COMMANDS;
    if (!smtp && !dns)
        return false;
    const size_t n = size_t(id - (smtp ? LOCATE_COMMAND_TEST_SMTP : LOCATE_COMMAND_TEST_DNS));
    const std::vector<Editbox*>& fields = smtp ? mx_address_edits : ns_address_edits;
    // The command belongs to a Test button's range even though no field answers it, so it counts
    // as handled and goes no further.
    if (n >= fields.size() || !fields[n])
        return true;
    const String address = text_of(fields[n]);
    if (smtp)
        (void)locate_test_smtp(this, address, records_.local_address, help_document.data, help_topic.data);
    else
        (void)locate_test_dns(this, address, records_.local_address, help_document.data, help_topic.data);
    return true;
}

bool LocateWindow::control_command(Control* c)
{
    if (c && c == copy_report_button) {
        (void)clipboard_set_text(records_.report);
        return true;
    }
    if (c && c == refresh_button) {
        // locate_window_show goes by this flag, not by the result of run, so it must be set before
        // the window is destroyed.
        refresh_chosen = true;
        result = LOCATE_WINDOW_REFRESH;
        destroy(CLOSE_NO_ASK);
        return true;
    }
    return DialogWindow::control_command(c);
}

bool LocateWindow::control_command_hook(Control* c, int32_t id)
{
    // Both this hook and command() try test_run first, so a test starts whichever way its command
    // arrives; true ends the handling here.
    if (test_run(id))
        return true;
    return DialogWindow::control_command_hook(c, id);
}

void LocateWindow::command(int32_t id)
{
    if (test_run(id))
        return;
    DialogWindow::command(id);
}

void LocateWindow::before_run()
{
    // The base does its preparation first, so the hook meets a window that is ready for its loop.
    DialogWindow::before_run();
    if (g_shown_hook)
        g_shown_hook(*this);
}

// The returned hook lets a caller put the earlier one back when done.
LocateWindow::ShownHook LocateWindow::shown_hook_set(ShownHook hook)
{
    const ShownHook old = g_shown_hook;
    g_shown_hook = hook;
    return old;
}

// Leaves domain untouched unless Refresh closed the window.
int locate_window_show(WindowBase* parent, LocateThread& records, String& domain)
{
    LocateWindow w(records);
    (void)w.run(parent, LOCATE_TITLE);
    if (!w.refresh_chosen)
        return LOCATE_WINDOW_CLOSED;
    // The field belongs to w, so its text is copied out before w goes out of scope.
    domain = text_of(w.domain_edit);
    return LOCATE_WINDOW_REFRESH;
}

} // namespace kx
