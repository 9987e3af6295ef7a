// WelcomePanel: the recent documents panel of a document window, and the
// window's side of it.

#include "folvane/welcome_panel.h"

#include "controls/windows/kx_message_window.h"
#include "core/runtime/kx_product.h"
#include "core/text/kx_codepage.h"
#include "draw/kx_font.h"
#include "dialogs/kx_file_prompts.h"
#include "files/io/kx_file_info.h"
#include "files/ops/kx_file_copy.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "folvane/document_text.h"
#include "folvane/document_window.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/errors/kx_errors.h"
#include "system/process/kx_pump.h"
#include "window/kx_message_box.h"
#include "window/kx_window_input.h"
#include "window/kx_window_menu.h"

#include <cstring>
#include <string>

namespace kx {

namespace {

constexpr int32_t k_welcome_relayout = 11532;
constexpr double k_welcome_heading_zoom = 2.0;
constexpr double k_welcome_title_zoom = 1.2;

String welcome_narrow_of(const String& wide)
{
    String out;
    path_to_narrow(wide, out, 0);
    return out;
}

std::u16string welcome_u16_path(const String& narrow) { return u16_of_wide(path_wide_get(narrow)); }

// The length test comes first, so memcmp sees equal sizes, and two empty strings match without
// their data pointers being read. Paths that differ only in letter case or slash style count as
// different.
bool welcome_same_bytes(const String& a, const String& b)
{
    return a.length == b.length && (a.length == 0 || std::memcmp(a.data, b.data, size_t(a.length)) == 0);
}

} // namespace

// --- The list and the menu button ---

bool WelcomeList::context_menu_build(Menu& menu, uint32_t source, Point at)
{
    // These entries act on the selected row, so they are added only when there is one. The base
    // list's own entries follow in either case, after the separator if there is one.
    if (panel && valid_index(selected)) {
        const std::u16string noun = u16_of_wide(panel->noun);
        const std::u16string noun_file = u16_of_wide(panel->noun_file);
        (void)menu.option_add_w(u"Open containing folder", WELCOME_FOLDER_OPEN, nullptr, 0);
        (void)menu.option_add_w((u"Remove " + noun + u" from list").c_str(), WELCOME_REMOVE, nullptr, 0);
        (void)menu.option_add_w((u"Rename " + noun_file + u"\tF2").c_str(), WELCOME_RENAME, nullptr, 0);
        (void)menu.option_add_w((u"Delete " + noun_file).c_str(), WELCOME_DELETE, nullptr, 0);
        (void)menu.option_add_w(u"Copy filepath", WELCOME_PATH_COPY, nullptr, 0);
        menu.separator_add();
    }
    return Listbox::context_menu_build(menu, source, at);
}

bool WelcomeList::key_down(uint32_t key, uint32_t modifiers)
{
    WindowBase* w = parent_get();
    // Keys are left to the base list while a name is being edited, so Enter there does not open a
    // file. The commands are posted rather than run here, so the work starts after this key
    // handler has returned.
    if (w && modifiers == 0 && !renaming()) {
        if (key == KEY_ENTER) {
            (void)w->command_post(WELCOME_OPEN_SELECTED);
            return true;
        }
        // This is F2, the shortcut shown beside the rename entry of the context menu.
        if (key == KEY_F1 + 1) {
            (void)w->command_post(WELCOME_RENAME);
            return true;
        }
    }
    return Listbox::key_down(key, modifiers);
}

WelcomeMenuButton::WelcomeMenuButton()
{
    glyph_set(WELCOME_MENU_GLYPH);
    command = WELCOME_MENU;
}

// --- The panel ---

WelcomePanel::WelcomePanel()
{
    // Default wording; welcome_panel_create replaces all four before build turns them into titles
    // and tips.
    noun = wide_of_u16(u"project");
    noun_title = wide_of_u16(u"Project");
    noun_file = wide_of_u16(u"project file");
    noun_file_title = wide_of_u16(u"Project File");
    list.panel = this;
}

// Detaches the panel's controls from the window while they all still exist, before the members are
// destroyed one after another.
WelcomePanel::~WelcomePanel()
{
    for (Control* c : controls_all())
        c->parent_set(nullptr);
}

// Covers the controls the panel owns, with the extra picture only once it has been made. Buttons
// handed to buttons_add belong to the caller and are not included, so hiding or detaching through
// this list does not touch them directly.
std::vector<Control*> WelcomePanel::controls_all()
{
    std::vector<Control*> out;
    if (extra_picture)
        out.push_back(extra_picture.get());
    Control* const parts[] = {&heading, &list_title, &divider_top, &list, &divider_bottom,
                              &left_group, &right_group, &menu_button};
    for (Control* c : parts)
        out.push_back(c);
    return out;
}

// The old picture is dropped first, so a negative number simply leaves the panel without one. The
// controls' transparency depends on the result, so controls_configure has to run after this.
void WelcomePanel::picture_set(int resource)
{
    picture = DIB();
    if (resource >= 0)
        (void)picture.load_binary_resource(uint32_t(resource));
}

// State 1 means the window's own background setting has not been recorded yet; 2 and 0 record it
// as on and off. It is recorded only once, because after the first call the window holds the
// panel's value. For example, a window that had it on gets state 2, is switched to the panel's
// choice, and gets it back when shown_set hides the panel.
void WelcomePanel::window_background_update(bool has_picture)
{
    if (!owner)
        return;
    if (background_state == 1)
        background_state = owner->own_background_get() ? 2 : 0;
    owner->own_background_set(has_picture);
}

void WelcomePanel::controls_configure()
{
    const bool has_picture = !picture.is_empty();
    window_background_update(has_picture);
    Control* const parts[] = {&heading, &list_title, &divider_top, &divider_bottom, &list, &right_group};
    for (Control* c : parts)
        c->transparent_set(!has_picture);
}

// Runs once, and only after the owner is set. The nouns are baked into the title and tip here, so
// they must be in place beforehand; changing them later does not alter these texts. Everything
// ends up hidden until the panel is laid out.
void WelcomePanel::build()
{
    if (built || !owner)
        return;
    built = 1;
    left_group.parent_set(owner);
    right_group.parent_set(owner);
    // The plural is formed by adding an "s", so "Project" gives "Recent Projects". A noun with
    // another plural would read wrongly.
    const std::u16string title = u"Recent " + u16_of_wide(noun_title) + u"s";
    (void)list_title.text_set_w(title.c_str());
    list_title.layout_text.format_code_set(TEXT_FORMAT_CENTRED);
    list_title.text_zoom_set(k_welcome_title_zoom);
    menu_button.parent_set(owner);
    menu_button.transparent_set(true);
    // The product texts are 8-bit and are converted from the ANSI code page. The version is
    // optional: "Editor" with "2.1" reads "Editor 2.1", and without a version the name stands
    // alone.
    String heading_text;
    (void)multibyte_to_wide(product_info.product_name ? product_info.product_name : "", KX_ALL, heading_text,
                            ANSI_CODEPAGE);
    std::u16string head = u16_of_wide(heading_text);
    if (product_info.version_text) {
        String version;
        (void)multibyte_to_wide(product_info.version_text, KX_ALL, version, ANSI_CODEPAGE);
        head += u" " + u16_of_wide(version);
    }
    (void)heading.text_set_w(head.c_str());
    heading.text_zoom_set(k_welcome_heading_zoom);
    heading.layout_text.format_code_set(TEXT_FORMAT_CENTRED);
    heading.font_style_add(FONT_BOLD);
    list.parent_set(owner);
    const std::u16string tip = u"Before clicking an icon on the right, you can select one of these recently opened " +
                               u16_of_wide(noun) + u"s.  Otherwise, you will be prompted to choose a " +
                               u16_of_wide(noun_file) + u" from the hard drive.";
    list.tips_set_wide(title.c_str(), tip.c_str());
    list.font_style_add(FONT_BOLD);
    list.double_click_command = WELCOME_OPEN_SELECTED;
    // Names that differ only by letter case are two files here.
    list.list_flags |= LIST_TEXT_CASE | LIST_ALIAS_CASE;
    left_group.borderless_set(true);
    right_group.borderless_set(true);
    // The right group sits inside the left one, so arrange places only the left group and the
    // buttons come along with it.
    left_group.item_add(&right_group, 0);
    for (Control* c : controls_all())
        c->shown_set(false);
}

// Returns true only when the state really changed. Hiding restores the window's background and
// hides the panel's controls, but does not bring back the window's other controls; that is left to
// the caller's layout.
bool WelcomePanel::shown_set(bool show)
{
    if ((shown != 0) == show || !owner)
        return false;
    shown = show ? 1 : 0;
    if (!show) {
        // State 1 means nothing was recorded, so there is nothing to restore.
        if (background_state != 1)
            owner->own_background_set(background_state == 2);
        for (Control* c : controls_all())
            c->shown_set(false);
        return true;
    }
    // Needed on every showing, because the last hiding gave the window its own background setting
    // back.
    window_background_update(!picture.is_empty());
    refresh(true);
    // This loop covers all the window's controls, the panel's included; arrange then lays out the
    // ones that belong on the panel.
    for (Control* c = owner->control_first(); c; c = owner->control_next(c))
        c->shown_set(false);
    // The panel takes the whole client area, also where the hidden controls
    // left pixels of their own (a window painted while a box was over it).
    owner->invalidate();
    return true;
}

// Returns true when the panel has laid out the window, and false when it is hidden or has no
// owner, so the caller knows the space is not taken. The layout is redone on each call while
// shown, not just when the state changes, so that it follows a resize.
bool WelcomePanel::arrange(bool hide)
{
    (void)shown_set(!hide);
    if (hide || !owner)
        return false;
    Vector<ControlPosition> entries;
    control_positions_new(entries);
    if (extra_picture)
        control_position_add(entries, extra_picture.get(), LAYOUT_NEW_ROW | LAYOUT_CENTRE_ROW);
    control_position_add(entries, &heading, LAYOUT_NEW_ROW | LAYOUT_CENTRE_ROW);
    control_position_add(entries, &list_title, LAYOUT_NEW_ROW);
    control_position_add(entries, &divider_top, LAYOUT_NEW_ROW);
    // The list takes whatever height is left.
    control_position_add(entries, &list, LAYOUT_NEW_ROW | LAYOUT_STRETCH | LAYOUT_ROW_STRETCH);
    // The buttons' group keeps its own height: the spare height is the list's.
    control_position_add(entries, &left_group, LAYOUT_NEW_ROW | LAYOUT_NO_STRETCH);
    (void)owner->controls_arrange(0, entries);
    // The menu button: a square as tall as the list title, at its right.
    const Rect t = list_title.outer_rect();
    // Rectangles include their right and bottom edges. A title from top 40 to bottom 63 gives a
    // side of 24, and with its right edge at 299 the button runs from 276 to 299. The button is
    // not among the arranged entries, so it has to be placed after them and shown by hand.
    const int side = t.bottom - t.top + 1;
    menu_button.rect_set(Rect(t.right - side + 1, t.top, t.right, t.bottom));
    menu_button.shown_set(true);
    return true;
}

// Posts only when the wanted state differs from the current one: hidden is true while the panel is
// up, or false while it is down. The panel does not change here; that happens in arrange.
void WelcomePanel::relayout_request(bool hidden)
{
    if (owner && hidden == (shown != 0))
        (void)owner->command_post(k_welcome_relayout);
}

// Entries without a control are skipped, so a caller can pass null for a button it does not have.
void WelcomePanel::buttons_add(std::initializer_list<ControlPosition> entries)
{
    for (const ControlPosition& p : entries)
        if (p.control)
            right_group.item_add(p.control, p.flags);
}

// Made on first request, and part of the layout from then on. The owner's icon is taken at that
// moment, so an icon the window gets later is not picked up here.
ImageControl* WelcomePanel::extra_picture_get()
{
    if (!extra_picture) {
        extra_picture = std::make_unique<ImageControl>();
        extra_picture->transparent_set(true);
        extra_picture->aspect_factor = 0.5;
        extra_picture->use_aspect_factor = true;
        if (owner)
            extra_picture->icon_set(owner->icon);
    }
    return extra_picture.get();
}

// Rebuilds the rows from the history. Each row carries the 8-bit path as its alias, and the other
// methods find the file through that alias, as the visible text may be just a name. Without refill
// nothing changes, not even the sorting.
void WelcomePanel::list_fill(bool refill, bool sorted)
{
    if (!refill)
        return;
    list.entries_clear();
    list.selected = -1;
    // Sorting is off while rows are added, so they go in by history order; it is switched on at
    // the end if wanted.
    list.sorted_set(false);
    if (history) {
        for (int i = 0; i < history->count; ++i) {
            const String& path = *history->get(i);
            if (path.length == 0 || path.is_blank())
                continue;
            const String wide = path_wide_get(path);
            std::u16string text = u16_of_wide(path_filename_no_extension_w(wide));
            // A file name with nothing left once its extension is removed is shown whole, so that
            // the row is not blank.
            if (text.empty())
                text = u16_of_wide(path_filename_w(wide));
            const int same = list.find_by_text_wide(text.c_str());
            // Two files with the same name could not be told apart, so the row already there and
            // the new one both switch to full paths. With "C:/a/plan.x" listed as "plan", adding
            // "C:/b/plan.x" makes the rows "C:/a/plan.x" and "C:/b/plan.x".
            if (same >= 0) {
                const String same_alias = String::from_cstr(list.entry_alias_get(same).c_str());
                (void)list.entry_text_set_w(same, welcome_u16_path(same_alias).c_str());
                text = u16_of_wide(wide);
            }
            (void)list.entry_add_wide(text.c_str(), i, path.data, LIST_ADD_NEW_TEXT | LIST_ADD_WIDE);
        }
    }
    if (sorted)
        list.sorted_set(true);
    list.invalidate();
}

// Gives the selected row's 8-bit path from its alias, or an empty string when nothing is selected.
String WelcomePanel::selected_path_get() const
{
    if (!list.valid_index(list.selected))
        return String();
    const std::string alias = list.entry_alias_get(list.selected);
    String out;
    out.set(alias.data(), int(alias.size()));
    return out;
}

// Takes the entry out of the history and the list; the file itself is not touched. The history
// entry is found by its bytes, since blank entries are skipped and the rows may be sorted, so a
// row number is no history index. The path is read before the row that holds it is deleted.
bool WelcomePanel::selected_remove()
{
    const int index = list.selected;
    if (!list.valid_index(index))
        return false;
    const String alias = selected_path_get();
    if (history && alias.length > 0) {
        for (int i = 0; i < history->count; ++i) {
            if (welcome_same_bytes(*history->get(i), alias)) {
                history->remove(i);
                break;
            }
        }
    }
    (void)list.entry_delete(index, LIST_DELETE_NO_VETO);
    return true;
}

// Tells the user when nothing is selected, so callers just return on false.
bool WelcomePanel::selection_check(const char16_t* title)
{
    if (list.valid_index(list.selected))
        return true;
    const std::u16string text = u"Please select a " + u16_of_wide(noun) + u" first.";
    message_box_w(title, text.c_str(), MESSAGE_BOX_ERROR, owner, nullptr);
    return false;
}

void WelcomePanel::selected_delete()
{
    const std::u16string title = u"Delete " + u16_of_wide(noun_title) + u"?";
    if (!selection_check(u"Error"))
        return;
    const String path = selected_path_get();
    const String wide = path_wide_get(path);
    // A file that is already gone needs no question: only its entry is dropped.
    if (!path_exists_w(wide.data_w())) {
        (void)selected_remove();
        return;
    }
    const std::u16string text = u"Are you sure you want to delete the " + u16_of_wide(noun_file) + u" \"" +
                                u16_of_wide(wide) + u"\"?";
    MessageWindow box;
    (void)box.button_add("Delete", nullptr, message_stock_icon("Delete"), nullptr);
    (void)box.cancel_button_add();
    // Results count buttons in the order they were added, so 0 is Delete and anything else leaves
    // the file alone.
    if (box.run_w(owner, title.c_str(), text.c_str(), MESSAGE_BOX_WARNING | MESSAGE_BOX_CANCELLABLE) != 0)
        return;
    if (file_remove_w(wide.data_w(), REMOVE_TO_RECYCLE_BIN)) {
        (void)selected_remove();
        return;
    }
    // The entry stays when deletion fails, so the user can try again. The system's error text is
    // fetched before the box opens, as later calls could replace it.
    const std::u16string failure = u"The " + u16_of_wide(noun_file) + u" \"" + u16_of_wide(wide) +
                                   u"\" could not be deleted.\r\n\r\n" + u16_of_wide(last_error_text_w());
    message_box_w(u"Error", failure.c_str(), MESSAGE_BOX_ERROR, owner, nullptr);
}

// Lets the user edit the row in place, then moves the file to match. The row's text has already
// changed by the time the move is tried, so each failure after the edit has to put the old text
// back. The history and alias change only once the move has succeeded.
void WelcomePanel::selected_rename()
{
    const std::u16string title = u"Rename " + u16_of_wide(noun_title);
    if (!selection_check(title.c_str()))
        return;
    const int index = list.selected;
    const String old_path = selected_path_get();
    const String old_wide = path_wide_get(old_path);
    if (!path_exists_w(old_wide.data_w())) {
        const std::u16string text =
            u"The " + u16_of_wide(noun_file) + u" does not exist.  It will be removed from the list.";
        message_box_w(title.c_str(), text.c_str(), MESSAGE_BOX_ERROR, owner, nullptr);
        (void)selected_remove();
        return;
    }
    const std::u16string before = list.entry_text_get_wide(index);
    list.list_flags2 |= LIST2_RENAME_WIDE;
    // The window can be closed or the list changed during the edit. The list is a member of this
    // panel, so if it is gone the panel is too, and no member may be touched before this check.
    const ControlRef alive(&list);
    if (!list.rename_begin(index, 0x2, LIST_EVENT_PROGRAM) || !alive.alive() || !list.valid_index(index))
        return;
    const std::u16string edited = list.entry_text_get_wide(index);
    if (edited == before)
        return; // cancelled, or the same text
    String target_wide;
    const String edited_w = wide_of_u16(edited);
    // A full path is used as typed, extension included, which also suits rows that show full
    // paths. Anything else is a new name in the old folder and keeps the old extension:
    // "C:/work/plan.x" edited to "draft" gives "C:/work/draft.x", and "draft.y" gives
    // "C:/work/draft.y.x".
    if (path_is_absolute_w(edited_w)) {
        target_wide = edited_w;
    } else {
        const std::u16string folder = u16_of_wide(path_parent_w(old_wide));
        const std::u16string extension = u16_of_wide(path_extension_dot_w(old_wide));
        target_wide = wide_of_u16(folder + u"/" + edited + extension);
    }
    const String target = welcome_narrow_of(target_wide);
    // Names differ by letter case here: only the same bytes are the same file.
    if (welcome_same_bytes(target, old_path)) {
        (void)list.entry_text_set_w(index, before.c_str());
        return;
    }
    if (!move_file_w(old_wide.data_w(), 0, target_wide)) {
        const std::u16string failure = u"Rename failed.\r\n\r\n" + u16_of_wide(last_error_text_w());
        message_box_w(title.c_str(), failure.c_str(), MESSAGE_BOX_ERROR, owner, nullptr);
        (void)list.entry_text_set_w(index, before.c_str());
        return;
    }
    // The history entry and the row's alias must change together. They are matched byte for byte,
    // so if one kept the old path, a later removal or rename would not find the history entry.
    if (history) {
        for (int i = 0; i < history->count; ++i) {
            if (welcome_same_bytes(*history->get(i), old_path)) {
                *history->get(i) = target;
                break;
            }
        }
    }
    (void)list.entry_alias_set(index, target.data);
}

// Without a selection this does nothing and shows no message, and so does copying the path;
// renaming and deleting do report it.
void WelcomePanel::selected_folder_open()
{
    if (!list.valid_index(list.selected))
        return;
    const String folder = path_parent_w(path_wide_get(selected_path_get()));
    (void)folder_explore(owner, folder, EXPLORE_NO_CREATE);
}

void WelcomePanel::selected_path_copy()
{
    if (!list.valid_index(list.selected))
        return;
    (void)clipboard_set_text_w(path_wide_get(selected_path_get()));
}

// False means the command is not handled here: the panel is hidden, or the id is another one, such
// as WELCOME_OPEN_SELECTED. True says only that the command was taken, even if the user cancelled
// it or nothing was selected.
bool WelcomePanel::command(int id)
{
    if (!shown)
        return false;
    switch (id) {
    case WELCOME_REMOVE:
        (void)selected_remove();
        return true;
    case WELCOME_DELETE:
        selected_delete();
        return true;
    case WELCOME_RENAME:
        selected_rename();
        return true;
    case WELCOME_FOLDER_OPEN:
        selected_folder_open();
        return true;
    case WELCOME_PATH_COPY:
        selected_path_copy();
        return true;
    case WELCOME_MENU: {
        if (!owner)
            return true;
        // The button offers the same menu as the list's context menu, so its file entries appear
        // only with a selected row. The button's rectangle is in client coordinates and the popup
        // needs screen ones.
        Menu menu;
        (void)list.context_menu_build(menu, 0, Point(0, 0));
        Rect r = menu_button.outer_rect();
        owner->rect_client_to_screen(r);
        // The chosen entry runs as the window's command once the menu closed.
        (void)owner->popup_menu_beside(&r, &menu, POPUP_RUN_CHOICE);
        return true;
    }
    default:
        return false;
    }
}

// Lets the arrow keys enter the list when no control has the focus and no row is selected. The
// first press of either arrow selects the top row and focuses the list, which then gets the
// following keys itself.
bool WelcomePanel::on_key(uint32_t key, uint32_t modifiers)
{
    if (!shown || !owner || modifiers != 0 || (key != KEY_UP && key != KEY_DOWN))
        return false;
    if (owner->focused_control_get() || list.selected >= 0 || list.count() == 0)
        return false;
    (void)list.select(0, LIST_EVENT_KEYBOARD);
    list.focus_set(true);
    return true;
}

// --- The window's side ---

WelcomePanel* DocumentWindow::welcome_panel_create(int picture_resource)
{
    // A second call returns the existing panel and ignores the picture number.
    if (welcome_panel)
        return welcome_panel.get();
    welcome_panel = std::make_unique<WelcomePanel>();
    WelcomePanel& p = *welcome_panel;
    // The order of these steps matters: build needs the owner and the nouns, and
    // controls_configure needs the picture. The history is the window's own list and not a copy,
    // so removing or renaming in the panel changes the window's recent files directly.
    p.owner = this;
    p.history = &dynamic_commands;
    p.noun = document_noun;
    p.noun_title = noun_title_get();
    p.noun_file = wide_of_u16(u16_of_wide(document_noun) + u" file");
    p.noun_file_title = wide_of_u16(u16_of_wide(noun_title_get()) + u" File");
    p.picture_set(picture_resource);
    p.controls_configure();
    p.build();
    return welcome_panel.get();
}

// Asks for a new layout when the panel's state no longer fits the settings or the number of open
// documents. The tab bar is hidden as long as the panel is up.
void DocumentWindow::welcome_panel_update()
{
    if (!welcome_panel)
        return;
    welcome_panel->relayout_request(!show_welcome || welcome_suppressed || documents.count > 0);
    if (welcome_panel->shown && tab_bar)
        tab_bar->shown_set(false);
}

// True means the panel has laid out the window; on false the caller has the client area to itself.
bool DocumentWindow::welcome_panel_show_update()
{
    if (welcome_suppressed || !welcome_panel)
        return false;
    return welcome_panel->arrange(!(show_welcome && documents.count == 0));
}

// Says whether the panel is enabled, even while open documents keep it off the screen;
// welcome_panel_shown tells whether it is up.
bool DocumentWindow::welcome_panel_in_use() const { return welcome_panel && show_welcome && !welcome_suppressed; }

bool DocumentWindow::welcome_panel_shown() const { return welcome_panel && welcome_panel->shown; }

// Points into the panel, so it is valid only as long as the panel exists; null without one.
uint8_t* DocumentWindow::welcome_alphabetize_flag() { return welcome_panel ? &welcome_panel->alphabetize : nullptr; }

// Returns 0 when the panel is not up, 1 when a document was opened and 2 when opening failed or
// was cancelled. Without a selected row the user is asked for a file instead.
int DocumentWindow::welcome_selected_open()
{
    if (!welcome_panel || !welcome_panel->shown)
        return 0;
    WelcomePanel& p = *welcome_panel;
    // The path is copied before opening, because opening can hide the panel or change its list.
    const String path = p.selected_path_get();
    const bool had_selection = p.list.valid_index(p.list.selected);
    const int result = had_selection ? open(path.data ? path.data : "", DOCUMENT_OPEN_RECENT) : open_command();
    // A cancelled opening and a failure from the file prompt get no box here. The panel is checked
    // again, as it may have gone while the document was being opened.
    if (result != 0 && result != DOCUMENT_OPEN_CANCELLED && had_selection && welcome_panel) {
        const String wide = path_wide_get(path);
        const std::u16string noun = u16_of_wide(document_noun);
        const std::u16string text =
            path_exists_w(wide.data_w())
                ? u"Failed to open the " + noun + u".  It is either locked, corrupt, or not a valid " + noun + u"."
                : u"The " + noun + u" \"" + u16_of_wide(wide) + u"\" does not exist.";
        const std::u16string remove_tip = u"Remove the " + noun + u" from the list.";
        MessageWindow box;
        (void)box.ok_button_add();
        (void)box.button_add_w(u"Remove", remove_tip.c_str());
        // 1 is the second button, Remove. The box lets other events run, so the entry is removed
        // only if the panel still exists and the selected row still holds the path that failed.
        if (box.run_w(this, u"Error", text.c_str(), MESSAGE_BOX_ERROR | MESSAGE_BOX_CANCELLABLE) == 1 &&
            welcome_panel && welcome_panel->list.valid_index(welcome_panel->list.selected) &&
            welcome_same_bytes(welcome_panel->selected_path_get(), path))
            (void)welcome_panel->selected_remove();
    }
    (void)messages_pump_no_input();
    return result == 0 ? 1 : 2;
}

} // namespace kx
