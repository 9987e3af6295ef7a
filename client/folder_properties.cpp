/*
 * Edits one folder's settings on a FolderProperties copy and writes them back only after OK.
 * Values go from the folder into the copy, from the copy into the controls, and return by the same
 * way. folder_properties_dialog fills the copy and hands it to the runner, by default window_run,
 * which builds a window, runs it and leaves the folder unchanged. run_on is the variant that also
 * saves to the folder and toggles the branch's sort mark. Around the modal run, the window loads
 * and stores its own view state in a file inside the folder's storage.
 */
#include "client/folder_properties.h"

#include "client/data_folder.h"
#include "client/folder_commands.h"
#include "client/layout_preview.h"
#include "client/mailbox.h"
#include "client/mailbox_commands.h"
#include "client/mailbox_control.h"
#include "client/product_info.h"
#include "controls/combo/kx_combobox.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_check_box.h"
#include "controls/kx_group_box.h"
#include "controls/pickers/kx_folder_edit.h"
#include "controls/tree/kx_tree.h"
#include "core/text/kx_codepage.h"
#include "files/io/kx_file_info.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_path.h"
#include "files/store/kx_globfile.h"

#include <string>

using namespace kx;

namespace ostrel {

namespace {

// Copies by length rather than up to a terminator; a null data pointer or a length of 0 or less
// gives an empty string.
std::string str(const String& s) { return std::string(s.data ? s.data : "", size_t(s.length > 0 ? s.length : 0)); }

// The first whole number in a text; 0 when there is none.
int32_t first_number(const String& text)
{
    // Everything before the first digit is skipped, a minus sign too: "about 30 days" gives 30 and
    // "-5" gives 5. Reading stops at the first character after the digits, so "12 or 14" gives 12.
    const std::string s = str(text);
    size_t i = 0;
    while (i < s.size() && (s[i] < '0' || s[i] > '9'))
        ++i;
    int64_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        // Testing after each digit keeps v at or below INT32_MAX before the next multiplication,
        // so the 64-bit value cannot overflow however long the text is. "99999999999" gives
        // 2147483647.
        if (v > INT32_MAX)
            return INT32_MAX;
    }
    return int32_t(v);
}

// One entry of a drop-down list: the text shown and the number that is kept in the folder when it
// is chosen.
struct Choice {
    const char* text;
    int32_t value;
};
// The entries are added in this order, but only the numbers reach the folder, so entries may be
// reordered while a changed number alters what already stored settings mean. The constructor
// passes the lengths 2 and 5 by hand; they must follow any change here.
constexpr Choice k_viewer_types[] = {{"List", 1}, {"Table", 0}};
constexpr Choice k_locations[] = {{"Above", 1}, {"Below", 0}, {"Left", 2}, {"Right", 3}, {"Hidden", 4}};

// A field's settings key (its view state in propdlg.dat), help topic and
// tip.
void keyed(Control* c, const char* key, const char* topic, const char* title, const char* text)
{
    c->settings_key_set(key);
    c->help_topic_set(topic);
    c->tips_set(title, text, nullptr, 0);
}

} // namespace

void folder_properties_load(FolderProperties& p, const MailboxControl& f, const TreeControlBranch* branch)
{
    // window_run also uses this flag to decide whether the window gets a Quota group at all.
    p.limits_apply = f.kind != FOLDER_KIND_OUTBOX && f.kind != FOLDER_KIND_QUARANTINE;
    p.name_enabled = f.kind >= FOLDER_KIND_USER;
    p.name = f.name;
    // The absolute path is taken because state_path and the storage field both work on this text
    // directly, without the folder at hand.
    p.storage = f.folder_absolute();
    p.storage_enabled = f.parent == nullptr;
    p.sorted = branch && (branch->flags & TREE_BRANCH_ALPHABETIZE) != 0;
    p.viewer_type = f.viewer_type;
    p.layout = f.layout;
    p.show_headers = f.show_headers != 0;
    p.use_max_age = f.max_age_used != 0;
    // The limits are held as text because an edit field shows them; folder_properties_save turns
    // them back with first_number. A stored 30 becomes "30" and returns as 30.
    p.max_age = String::from_format("%d", f.max_age);
    p.use_max_count = f.max_count_used != 0;
    p.max_count = String::from_format("%d", f.max_count);
}

const char* folder_properties_check(const FolderProperties& p)
{
    return folder_name_is_valid(p.name.data) ? nullptr : "The folder name is not valid.";
}

bool folder_properties_save(const FolderProperties& p, MailboxControl& f, const TreeControlBranch* branch)
{
    // When the name may not be edited, the folder keeps its own name whatever the copy holds.
    if (p.name_enabled)
        f.name = p.name;
    // A blank path leaves the folder's storage where it is instead of clearing it.
    if (p.storage.length > 0)
        f.folder_set(p.storage);
    f.viewer_type = p.viewer_type;
    f.layout_set(p.layout);
    f.show_headers = p.show_headers ? 1 : 0;
    // The Outbox and the Quarantine keep their limits as they were.
    if (p.limits_apply) {
        f.max_age_used = p.use_max_age ? 1 : 0;
        f.max_age = first_number(p.max_age);
        f.max_count_used = p.use_max_count ? 1 : 0;
        f.max_count = first_number(p.max_count);
    }
    // The branch is const here, so the mark is only compared and the caller does the toggling. A
    // marked branch with sorted false gives true; a marked branch with sorted true gives false.
    // Without a branch there is nothing to toggle and the answer is false.
    const bool marked = branch && (branch->flags & TREE_BRANCH_ALPHABETIZE) != 0;
    return branch && marked != p.sorted;
}

// --- The window ---

namespace {

// Reads choices[0] to choices[n - 1], so n must not exceed the array's length. The value given
// with each entry is the one controls_load selects by and controls_read gets back.
ComboboxControl* choice_add(DialogForm& form, const char* label, const Choice* choices, int n)
{
    ComboboxControl* c = form.dropdown_list_add(FORM_NEW_ROW);
    c->label.set(label, int(std::string(label).size()));
    c->label_width_cache = -1;
    for (int i = 0; i < n; ++i)
        (void)c->entry_add(choices[i].text, choices[i].value, nullptr, 0);
    return c;
}

// The two quota rows line up: their check boxes in one width group, their
// numbers in another.
constexpr uint32_t QUOTA_CHECK = FORM_NEW_ROW | (1u << FORM_WIDTH_GROUP_SHIFT);
// This one lacks FORM_NEW_ROW, so the number stays on the row of the check box added just before
// it.
constexpr uint32_t QUOTA_NUMBER = 2u << FORM_WIDTH_GROUP_SHIFT;

// Must be called directly after the check box it belongs to, since the dependency set below refers
// to the control before it. The two callers differ only in the step of the spin buttons: 5 for
// days, 500 for messages.
Editbox* number_add(DialogForm& form, double step)
{
    Editbox* e = form.editbox_add(QUOTA_NUMBER);
    e->spin_buttons_add();
    e->range_set(1, 99999);
    e->step = step;
    // Five characters are just enough for the upper bound of 99999.
    e->limit_set(5);
    // It follows the check box before it.
    e->dependency_code_set(2);
    return e;
}

} // namespace

// Builds the controls without any values; run_values fills them later through controls_load. Each
// group_start and plain_group_start needs its own container_end, or the controls that follow land
// in the wrong group. Without the quota, quota_group and the four quota controls stay null, and
// the other methods test quota_group alone before touching any of them.
FolderPropertiesWindow::FolderPropertiesWindow(bool with_quota)
{
    const std::string app = program_product_info.product_name;
    folder_group = form.group_start(FORM_NEW_ROW, "Folder");
    name_field = form.editbox_add(FORM_NEW_ROW);
    // The second argument is the label's length in characters, 14 for this label and also for
    // "Local storage:", so it must be changed together with the text.
    name_field->label.set("Friendly name:", 14);
    name_field->label_width_cache = -1;
    name_field->limit_set(60);
    const std::string name_tip = "A friendly name for the folder.  " + app + " will refer to the folder by this name.";
    keyed(name_field, "Name", "folder friendly name", "Friendly Name", name_tip.c_str());
    storage_field = form.folder_edit_add(FORM_NEW_ROW);
    storage_field->label.set("Local storage:", 14);
    storage_field->label_width_cache = -1;
    (void)storage_field->explore_button_add();
    keyed(storage_field, "Location", "folder local storage", "Local Storage",
          "The path to the folder where the emails are stored.");
    sort_box = form.checkbox_add(FORM_NEW_ROW, "Alphabetize subfolders");
    keyed(sort_box, "Sort", "alphabetize subfolders", "Alphabetize Subfolders",
          "If checked, the child folders are sorted.");
    form.container_end();

    view_group = form.group_start(FORM_NEW_ROW, "View");
    // The three fields in a frameless group, the preview beside them.
    form.plain_group_start()->frame_remove();
    viewer_type_field = choice_add(form, "Folder Viewer type:", k_viewer_types, 2);
    keyed(viewer_type_field, "FolderViewerType", "folder viewer type", "Folder Viewer Type",
          "Determines the appearance of the Folder Viewer.");
    layout_field = choice_add(form, "Email Viewer location:", k_locations, 5);
    keyed(layout_field, "Layout", "email viewer location", "Email Viewer Location",
          "Determines the position of the Email Viewer relative to the Folder Viewer.");
    headers_box = form.checkbox_add(FORM_NEW_ROW, "Show headers");
    keyed(headers_box, "ShowHeaders", "show headers", "Show Headers",
          "If checked, the email's important headers will be visible above the Email Viewer.");
    form.container_end();
    // The frameless group has just been closed, so the preview goes into the View group itself,
    // and without FORM_NEW_ROW it stands beside the three fields. It is created after them, which
    // preview_draw relies on.
    preview = form.control_new<LayoutPreviewControl>(0);
    form.container_end();

    if (with_quota) {
        quota_group = form.group_start(FORM_NEW_ROW, "Quota");
        max_age_box = form.checkbox_add(QUOTA_CHECK, "Maximum message age:");
        max_age_box->text_right_set();
        keyed(max_age_box, "UseMaxAge", "maximum message age", "Maximum Message Age",
              "If checked, messages older than the specified number of days are automatically deleted.");
        max_age_field = number_add(form, 5);
        keyed(max_age_field, "MaxAge", "maximum message age", "Maximum Message Age",
              "The number of days after which messages are automatically deleted.");
        (void)form.text_add(0, "days");
        max_count_box = form.checkbox_add(QUOTA_CHECK, "Maximum message count:");
        max_count_box->text_right_set();
        keyed(max_count_box, "UseMaxCount", "maximum message count", "Maximum Message Count",
              "If checked, the number of emails that can remain in the folder is limited.  "
              "Beyond this limit, the oldest emails are automatically deleted.");
        max_count_field = number_add(form, 500);
        keyed(max_count_field, "MaxCount", "maximum message count", "Maximum Message Count",
              "The maximum number of emails after which the oldest emails are automatically deleted.");
        form.container_end();
    }
    (void)form.standard_buttons_add(FORM_BUTTONS_HELP | FORM_BUTTONS_OK_DEFAULT);
    form.focus_control = name_field;
    help_set("help37129.qdfc", "folder properties");
    size_request_set(93.6, 19);
}

// Expects values to be loaded already. The same quota test as in controls_read keeps the two
// directions in step: a field added to one must be added to the other.
void FolderPropertiesWindow::controls_load()
{
    // Folder names are UTF-8: the field holds them as UTF-16.
    (void)name_field->text_set_w(utf16_of_utf8(values.name).c_str());
    name_field->enabled_set(values.name_enabled);
    storage_field->folder_text_set(values.storage.data ? values.storage.data : "");
    storage_field->enabled_set(values.storage_enabled);
    sort_box->checked_set(values.sorted, CHECKED_SET_QUIET);
    (void)viewer_type_field->value_select(values.viewer_type);
    (void)layout_field->value_select(values.layout);
    headers_box->checked_set(values.show_headers, CHECKED_SET_QUIET);
    if (quota_group) {
        max_age_box->checked_set(values.use_max_age, CHECKED_SET_QUIET);
        max_age_field->text_set(values.max_age.data ? values.max_age.data : "");
        max_count_box->checked_set(values.use_max_count, CHECKED_SET_QUIET);
        max_count_field->text_set(values.max_count.data ? values.max_count.data : "");
    }
    // Drawn last, once the three View fields it is made from hold the folder's values.
    preview_draw();
}

void FolderPropertiesWindow::preview_draw()
{
    // The constructor creates the preview after the three View fields, so when it exists they
    // exist too. A change notice that arrives earlier draws nothing.
    if (preview)
        viewer_layout_preview_draw(*preview, *viewer_type_field, *layout_field, *headers_box);
}

void FolderPropertiesWindow::combobox_changed(ComboboxControl* combo, int32_t reason)
{
    // The base class handles the change first; after that only the two lists that shape the
    // preview cause a redraw.
    DialogWindow::combobox_changed(combo, reason);
    if (combo == viewer_type_field || combo == layout_field)
        preview_draw();
}

void FolderPropertiesWindow::checkbox_changed(Control* c, bool on)
{
    DialogWindow::checkbox_changed(c, on);
    // The sort box and the quota boxes have no part in the preview, so their changes stop at the
    // base class.
    if (c == headers_box)
        preview_draw();
}

void FolderPropertiesWindow::controls_read()
{
    String name;
    (void)wide_string_to_multibyte(name_field->text_get_wide(), name, CP_UTF8_CODEPAGE, nullptr, 0);
    values.name = name;
    values.storage = storage_field->folder_get();
    values.sorted = sort_box->checked_get();
    // A negative answer is taken as no selection, and the value loaded from the folder then stays.
    // Zero must pass the test because it is a real choice: "Table" here and "Below" in the next
    // list.
    const int32_t type = viewer_type_field->list.selected_value_get();
    if (type >= 0)
        values.viewer_type = type;
    const int32_t where = layout_field->list.selected_value_get();
    if (where >= 0)
        values.layout = where;
    values.show_headers = headers_box->checked_get();
    // Without the group the limits in values stay as folder_properties_load set them.
    if (quota_group) {
        values.use_max_age = max_age_box->checked_get();
        String a;
        values.max_age = String::from_cstr(str(max_age_field->text_get(a)).c_str());
        values.use_max_count = max_count_box->checked_get();
        String c;
        values.max_count = String::from_cstr(str(max_count_field->text_get(c)).c_str());
    }
}

bool FolderPropertiesWindow::on_ok()
{
    // The fields are read first so that the check sees the name as it is typed now, not the one
    // loaded at the start.
    controls_read();
    // The check holds even while the field is disabled.
    if (const char* m = folder_properties_check(values)) {
        balloon_refuse(name_field, m);
        return true;
    }
    return false;
}

String FolderPropertiesWindow::state_path() const
{
    // Uses values, not the field itself. On opening this is the folder's stored path; after the
    // run it is the path controls_read took from the field, so the state is saved where the user
    // pointed the storage.
    const String folder = values.storage;
    // A path that is not an existing folder gives an empty result, so view_state neither reads
    // there nor creates a file.
    if (folder.length == 0 || !folder_exists(folder.data))
        return String();
    return path_join(folder, "propdlg.dat");
}

void FolderPropertiesWindow::view_state(bool saving)
{
    const String path = state_path();
    if (path.length == 0)
        return;
    GlobFile g;
    // A missing or unreadable file leaves the defaults; saving makes one.
    if (!g.open_record(path.data, !saving, 2))
        return;
    if (saving)
        (void)position_save(&g, nullptr);
    else
        (void)position_load(&g, nullptr);
    // The saving flag is not passed to this call or to history_exchange below; the direction was
    // given when the record was opened.
    states_exchange(g, STATE_GROUP_ALL);
    // The storage field's history; saving adds the path it shows.
    (void)storage_field->history_exchange(g, "LocationList");
    if (saving)
        (void)g.commit();
    (void)g.close();
}

// The order matters: values are loaded before controls_load copies them, and before view_state,
// which finds its file through values.storage. The saved position and control states are applied
// before the layout and before the window is shown.
bool FolderPropertiesWindow::run_values(WindowBase* parent, const MailboxControl& folder,
                                        const TreeControlBranch* branch)
{
    folder_properties_load(values, folder, branch);
    if (!create(parent, "Folder Properties"))
        return false;
    controls_load();
    view_state(false);
    layout();
    show();
    const WindowRef self(this);
    const int32_t r = modal_run();
    // This happens after Cancel as well, so values may then hold rejected input. Callers may use
    // them only when the result is true.
    if (self.alive())
        controls_read();
    view_state(true);
    return r == DIALOG_RESULT_OK;
}

bool FolderPropertiesWindow::run_on(WindowBase* parent, MailboxControl& folder, TreeControlBranch* branch)
{
    if (!run_values(parent, folder, branch))
        return false;
    // The flip is right only because save reports true just when mark and field differ: an
    // unmarked branch with the box checked becomes marked, and an equal pair is left alone.
    if (folder_properties_save(values, folder, branch) && branch)
        branch->flags ^= TREE_BRANCH_ALPHABETIZE;
    return true;
}

namespace {

// Null means that folder_properties_dialog uses window_run.
FolderPropertiesRunner g_runner = nullptr;

bool window_run(WindowBase* parent, const MailboxControl& folder, const TreeControlBranch* branch,
                FolderProperties& values)
{
    // A separate copy, loaded only to learn limits_apply, because the constructor must know about
    // the quota before run_values loads the window's own values.
    FolderProperties p;
    folder_properties_load(p, folder, branch);
    FolderPropertiesWindow w(p.limits_apply);
    if (!w.run_values(parent, folder, branch))
        return false;
    // Copied on OK only; after Cancel the caller still has the values as loaded from the folder.
    values = w.values;
    return true;
}

} // namespace

FolderPropertiesRunner folder_properties_runner_set(FolderPropertiesRunner runner)
{
    // The previous runner is null when the window was in use, and passing that null back restores
    // the window.
    FolderPropertiesRunner previous = g_runner;
    g_runner = runner;
    return previous;
}

bool folder_properties_dialog(WindowBase* parent, const MailboxControl& folder, const TreeControlBranch* branch,
                              FolderProperties& values)
{
    // Filled before the runner is called, so a replacement that merely returns true hands back the
    // folder's present values.
    folder_properties_load(values, folder, branch);
    const FolderPropertiesRunner run = g_runner ? g_runner : window_run;
    return run(parent, folder, branch, values);
}

void folder_properties_selected()
{
    MailboxControl* f = folder_pane_current();
    // With no folder selected the command does nothing.
    if (!f)
        return;
    (void)folder_properties(*f);
    // The tree is redrawn whatever the dialog's outcome, as it may show a name that has just
    // changed.
    if (TreeControl* tree = navigation_tree())
        tree->invalidate();
}

} // namespace ostrel
