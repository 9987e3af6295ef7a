// The help window: the viewer's drawer, buttons and topic area laid out,
// the menu bar with its states, the shortcuts, opening documents and the
// About box.

#include "qdf/qdf_help_window.h"

#include "core/runtime/kx_dynamic_library.h"
#include "core/runtime/kx_product.h"
#include "dialogs/kx_about_window.h"
#include "dialogs/kx_tree_choice_window.h"
#include "draw/kx_interface_menu.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "platform/win/pf_win_keys.h"
#include "system/config/kx_globals_ini.h"
#include "system/process/kx_pump.h"
#include "platform/win/pf_win_icon.h"
#include "window/kx_framework.h"
#include "window/kx_icon.h"
#include "window/kx_product_links.h"
#include "window/kx_window_input.h"

#include <algorithm>
#include <string>

namespace kx {

namespace {

// Puts a frame around the viewer: it creates the window, lays the viewer's parts out in it and
// turns keys, menu choices and messages from another copy into calls on the viewer. Shortcuts and
// menu entries share command ids and meet in command(), which tries the window's own commands,
// then the viewer's, then the base class's. The enabled state of the menu entries is computed
// afresh from the viewer after changes and when a menu is prepared. Settings are loaded as the
// window is created and saved as it is destroyed or another document is opened.
struct Shortcut {
    int32_t key;
    uint32_t modifiers;
    int32_t command;
};

// The modifiers must match exactly, so Ctrl+O and Ctrl+Shift+O need an entry each. Space is the
// one key here without a modifier, and so the one that key_hook leaves to a field that has the
// focus.
const Shortcut k_shortcuts[] = {
    {PF_VK_SPACE, 0, QDF_COMMAND_LINE_DOWN},
    {'C', KEY_MOD_CTRL, RENDITION_COMMAND_COPY},
    {PF_VK_INSERT, KEY_MOD_CTRL, RENDITION_COMMAND_COPY},
    {'A', KEY_MOD_CTRL, RENDITION_COMMAND_SELECT_ALL},
    {'B', KEY_MOD_CTRL, QDF_COMMAND_BACK},
    {'F', KEY_MOD_CTRL, QDF_COMMAND_FORWARD},
    {'N', KEY_MOD_CTRL, QDF_COMMAND_NEXT},
    {'P', KEY_MOD_CTRL, QDF_COMMAND_PREVIOUS},
    {'L', KEY_MOD_CTRL, QDF_COMMAND_LOCATE_CONTENTS},
    {'I', KEY_MOD_CTRL, QDF_COMMAND_LOCATE_INDEX},
    {PF_VK_LEFT, KEY_MOD_ALT, QDF_COMMAND_BACK},
    {PF_VK_RIGHT, KEY_MOD_ALT, QDF_COMMAND_FORWARD},
    {PF_VK_UP, KEY_MOD_ALT, QDF_COMMAND_PREVIOUS},
    {PF_VK_DOWN, KEY_MOD_ALT, QDF_COMMAND_NEXT},
    {'O', KEY_MOD_CTRL, QDF_COMMAND_OPEN},
    {'O', KEY_MOD_CTRL | KEY_MOD_SHIFT, QDF_COMMAND_OPEN},
    {'S', KEY_MOD_ALT | KEY_MOD_SHIFT, QDF_COMMAND_SPEAK},
};

// The help icon (0 when the program carries none), loaded once.
HICON help_icon()
{
    // Only a loaded icon is kept: after a failure the value stays 0 and the next call tries again.
    static HICON icon = 0;
    if (!icon && icon_resource_register(uint32_t(QDF_HELP_WINDOW_ICON))) {
        const auto module = static_cast<HINSTANCE>(reinterpret_cast<uintptr_t>(app_module()));
        icon = pf_load_icon_a(module, pf_make_int_resource_a(uint32_t(QDF_HELP_WINDOW_ICON)));
    }
    return icon;
}

} // namespace

QDFHelpWindow::QDFHelpWindow()
{
    // Registered by the first help window of the process, with the help
    // icon; a second registration leaves the class alone. Wide, so that
    // typed characters of any script reach the search fields.
    window_class_register_w(QDF_HELP_WINDOW_CLASS, help_icon());
    // This must be the class registered above; help_viewer_main also searches by it for a window
    // in another copy of the program.
    class_name = String::from_cstr(QDF_HELP_WINDOW_CLASS);
    unicode_set();
    size_fraction_set(0.8);
}

// The window is destroyed here, while this class's members still exist, because on_destroy saves
// the settings and uses the viewer. The menu bar is then detached, so that the base class is not
// left with a pointer to menus.
QDFHelpWindow::~QDFHelpWindow()
{
    if (is_valid(this) && hwnd)
        destroy(CLOSE_FINAL);
    menu_bar_set(nullptr);
}

bool QDFHelpWindow::open(const char* caption)
{
    title_set(caption);
    // Creating the window and pumping messages run handlers that may destroy this object. The
    // reference tells whether it still exists before a member is touched again.
    const WindowRef self(this);
    // A window that already has a handle skips the creation and is just retitled, laid out and
    // brought to the front.
    if (!hwnd && (!style_set(parent ? 63 : 2079) || !self.alive() || !hwnd))
        return false;
    layout();
    shown_set(true);
    bring_to_front();
    messages_pump();
    // Not simply true: the messages just handled may have ended the window, and the caller must
    // then leave it alone.
    return self.alive();
}

bool QDFHelpWindow::open_source(const char* caption, const String& text)
{
    // The window comes first, since on_create sets up the viewer that receives the text. If
    // source_set fails, the answer is false but the window stays open.
    if (!open(caption))
        return false;
    return viewer.source_set(text);
}

void QDFHelpWindow::on_create()
{
    WindowBase::on_create();
    if (const HICON icon = help_icon())
        small_icon_set(icon);
    // The viewer gets its parent and its tabs before the settings are loaded, so the loaded values
    // meet controls that exist.
    viewer.parent_set(this);
    viewer.tabs_create();
    viewer.shown_set(true);
    settings_exchange(true);

    Menu* file = menus.menu_add("&File", nullptr);
    // The text after the tab only displays the shortcut. The key itself works through k_shortcuts,
    // so a change has to be made in both places.
    file->option_add("&Open\tCtrl+O", QDF_COMMAND_OPEN, nullptr, 0);
    menu_print_add(file);
    menu_exit_add(file);
    Menu* clip = menus.menu_add("&Clipboard", nullptr);
    clip->option_add("Copy\tCtrl+C", RENDITION_COMMAND_COPY, nullptr, 0);
    clip->option_add("Deselect", RENDITION_COMMAND_DESELECT, nullptr, 0);
    clip->option_add("Select all\tCtrl+A", RENDITION_COMMAND_SELECT_ALL, nullptr, 0);
    Menu* history = menus.menu_add("&History", nullptr);
    history->option_add("&Back\tAlt+Left", QDF_COMMAND_BACK, nullptr, 0);
    history->option_add("&Forward\tAlt+Right", QDF_COMMAND_FORWARD, nullptr, 0);
    Menu* topic = menus.menu_add("&Topic", nullptr);
    topic->option_add("Add to favorites", QDF_COMMAND_FAVORITE_ADD, nullptr, 0);
    topic->option_add("&Locate in Table Of Contents\tCtrl+L", QDF_COMMAND_LOCATE_CONTENTS, nullptr, 0);
    topic->option_add("Locate selection in &Index\tCtrl+I", QDF_COMMAND_LOCATE_INDEX, nullptr, 0);
    topic->option_add("&Previous topic\tAlt+Up", QDF_COMMAND_PREVIOUS, nullptr, 0);
    topic->option_add("&Next topic\tAlt+Down", QDF_COMMAND_NEXT, nullptr, 0);
    topic->option_add("&Speak\tAlt+Shift+S", QDF_COMMAND_SPEAK, nullptr, 0);
    Menu* options = menus.menu_add("&Options", nullptr);
    viewer.selection_mode_menu_add(*options);
    viewer.font_size_menu_add(*options, false);
    interface_menu_add(&menus);
    WindowBase::window_menu_add(&menus);
    Menu* help = menus.menu_add("&Help", nullptr);
    menu_about_add(help);
    menu_website_add(help, "QDF Viewer");
    menu_contact_add(help);
    menu_bar_set(&menus);
    // Sets the first states; with no document loaded yet, the entries it governs start out
    // disabled.
    menu_states_update();
}

void QDFHelpWindow::on_destroy()
{
    // Saved first, while the window and its viewer still stand: the position and the options are
    // read from them.
    settings_exchange(false);
    viewer.rendition = nullptr;
    WindowBase::on_destroy();
}

// One routine serves both directions, so loading and saving use the same names in the same order.
// Without a settings path the window's own section is skipped and just the viewer's exchange runs.
void QDFHelpWindow::settings_exchange(bool load)
{
    if (viewer.settings_path.length > 0) {
        IniSerializer s;
        String wide;
        path_to_wide(viewer.settings_path, wide, 0);
        s.set_file(wide);
        s.saving = load ? 0 : 1;
        s.path_enter("Window");
        WindowBase::options_exchange(s);
        position_exchange(&s, "WindowPosition");
        String wide_open;
        // The path is kept in 8-bit form but stored as wide text. It is converted before the
        // exchange, so that saving has a value to write, and converted back only when loading
        // found an entry.
        path_to_wide(last_open_path, wide_open, 0);
        if (s.exchange_wide_string("OpenFilepath", wide_open) && load)
            path_to_narrow(wide_open, last_open_path, 0);
    }
    viewer.settings_exchange(load);
}

bool QDFHelpWindow::file_open(const String& path)
{
    // These steps need the old document: its place goes into the history and its settings are
    // saved before document_open replaces it. The favorites are cleared after the saving, not
    // before, or they would be missing from it.
    viewer.history_push();
    settings_exchange(false);
    viewer.favorites.clear();
    viewer.search_results.clear();
    if (!viewer.document_open(path))
        return false;
    // No topic of the previous document may count as current. The first topic is shown without a
    // history entry, as history_push has already recorded the place that was left.
    viewer.current_topic = -1;
    viewer.topic_show(1, QDF_NAV_NO_HISTORY);
    // Only the viewer's part is loaded, so the window keeps its place and size when the document
    // changes.
    viewer.settings_exchange(true);
    viewer.enable_states_update();
    menu_states_update();
    return true;
}

void QDFHelpWindow::open_dialog()
{
    String path = last_open_path;
    // Before any document was chosen through the dialog, it starts in the folder of the settings
    // file.
    if (path.length == 0)
        path = path_parent(viewer.settings_path);
    String wide, filter, extension, title;
    path_to_wide(path, wide, 0);
    filter.append_cstr_w(u"QDF Documents (*.qdf;*.qdfc)");
    extension.append_cstr_w(u"qdfc");
    title.append_cstr_w(u"Open Document");
    if (!file_dialog_show(this, 0, wide, filter, extension, title))
        return;
    // Stored before the opening, so the next dialog starts here even if this document fails to
    // open. A cancelled dialog has returned above and leaves the old path.
    path_to_narrow(wide, last_open_path, 0);
    file_open(last_open_path);
}

void QDFHelpWindow::about()
{
    AboutWindow box;
    TextControl* t = box.form.text_add(0, "QDF Viewer");
    t->text_zoom_set(1.4);
    t->layout_text.format_code_set(TEXT_FORMAT_CENTRED);
    box.text_set("Reads QDF help documents: their contents, index, full-text search and favourites.");
    box.form.button_divider_add();
    ButtonControl* ok = box.form.ok_default_add();
    ok->default_set();
    (void)box.form.button_add(0, "Website");
    // Read straight after the button was added, the count is that button's number, which run()
    // answers when it is pressed. A control added in between would break the match.
    const int website = box.form.count();
    if (box.run(this, "About") == website)
        (void)home_page_open(product_info);
}

void QDFHelpWindow::layout()
{
    if (!hwnd)
        return;
    const Rect client = client_rect_get();
    // Rectangles include their right and bottom edges, hence the + 1 here and the - 1 where a
    // width is turned back into an edge.
    const int width = client.right - client.left + 1;
    const int gap = std::max(2, viewer.spacing_get() / 2);
    double share = viewer.splitter.position;
    // Written as a negated range, so that a value that is not a number also falls back to 0.3, as
    // do 0 and 1.
    if (!(share > 0.05 && share < 0.95))
        share = 0.3;
    // With a client area from 0 to 999, a share of 0.25 and a gap of 4, drawer_right is 250, the
    // splitter covers 251 to 258 and the buttons start at x = 259.
    const int drawer_right = client.left + int(width * share);
    viewer.drawer.rect_set(Rect(client.left, client.top, drawer_right, client.bottom));
    viewer.drawer.layout();
    const int split_w = std::max(4, gap * 2);
    viewer.splitter.rect_set(Rect(drawer_right + 1, client.top, drawer_right + split_w, client.bottom));
    viewer.splitter.splitter_extent_set(width);
    int x = drawer_right + split_w + 1;
    int row_h = 0;
    // The tallest of the five buttons sets the height for all, so the row has one bottom edge.
    for (ButtonControl* b : {&viewer.back_button, &viewer.forward_button, &viewer.previous_button,
                             &viewer.next_button, &viewer.menu_button})
        row_h = std::max(row_h, b->min_height_get(b->natural_width_get()));
    for (ButtonControl* b : {&viewer.back_button, &viewer.forward_button, &viewer.previous_button,
                             &viewer.next_button}) {
        const int w = b->natural_width_get();
        b->rect_set(Rect(x, client.top, x + w - 1, client.top + row_h - 1));
        b->layout();
        x += w + gap;
    }
    // At least as wide as the row is high, and set against the right edge, apart from the row that
    // grows from the left.
    const int mw = std::max(row_h, viewer.menu_button.natural_width_get());
    viewer.menu_button.rect_set(Rect(client.right - mw + 1, client.top, client.right, client.top + row_h - 1));
    viewer.menu_button.layout();
    // The topic area starts below the buttons as they were actually placed, so it has to be set
    // after their layout.
    viewer.rect_set(Rect(viewer.back_button.outer_rect().left, viewer.next_button.outer_rect().bottom + 1,
                         client.right, client.bottom));
    viewer.layout();
    viewer.invalidate();
}

void QDFHelpWindow::menu_states_update()
{
    QDFViewer& v = viewer;
    const bool loaded = v.loaded();
    const bool selected = loaded && v.has_selection;
    // Moving between topics also needs a table of contents, so a loaded document without one has
    // these four commands disabled.
    const bool navigable = loaded && v.document.toc_keywords.count > 0;
    menus.option_enabled_set(QDF_COMMAND_PRINT, loaded);
    menus.option_enabled_set(RENDITION_COMMAND_SELECT_ALL, loaded);
    menus.option_enabled_set(RENDITION_COMMAND_COPY, selected);
    menus.option_enabled_set(RENDITION_COMMAND_DESELECT, selected);
    menus.option_enabled_set(QDF_COMMAND_LOCATE_INDEX, selected);
    // With 3 history entries and position 2, Back is enabled and Forward is not, as 2 < 2 fails.
    // An empty history disables both at position 0.
    menus.option_enabled_set(QDF_COMMAND_BACK, navigable && v.history_position >= 1);
    menus.option_enabled_set(QDF_COMMAND_FORWARD, navigable && v.history_position < v.history.count - 1);
    menus.option_enabled_set(QDF_COMMAND_PREVIOUS, navigable && v.current_topic >= 1);
    menus.option_enabled_set(QDF_COMMAND_NEXT, navigable && v.current_topic < v.document.topics.count - 1);
}

void QDFHelpWindow::menu_bar_menu_prepare(Menu* menu)
{
    WindowBase::menu_bar_menu_prepare(menu);
    // Computed again as the menu is prepared, because the selection can change without any of the
    // other updates running.
    menu_states_update();
}

void QDFHelpWindow::command(int32_t id)
{
    switch (id) {
    case QDF_COMMAND_OPEN:
        open_dialog();
        return;
    case QDF_COMMAND_ABOUT:
        about();
        return;
    case QDF_COMMAND_PRINT:
        viewer.print();
        menu_states_update();
        return;
    default:
        break;
    }
    // The font commands are consecutive ids: the distance from the normal size is the step,
    // negative for smaller sizes and 0 for normal.
    if (id >= CONTROL_COMMAND_FONT_TINY && id <= CONTROL_COMMAND_FONT_HUGE) {
        viewer.doc_font_step = id - CONTROL_COMMAND_FONT_NORMAL;
        viewer.font_step_changed();
        return;
    }
    // An answer of true means the viewer took the command; other ids go on to the base class.
    if (viewer.menu_command(id)) {
        menu_states_update();
        return;
    }
    WindowBase::command(id);
}

bool QDFHelpWindow::key_hook(int32_t key, uint32_t modifiers)
{
    // Keys typed into the drawer's fields stay theirs, apart from the
    // shortcuts with Ctrl or Alt.
    const uint32_t mods = modifiers & (KEY_MOD_SHIFT | KEY_MOD_CTRL | KEY_MOD_ALT);
    const Control* focus = focused_control_get();
    // Focus on the viewer itself, or no focus at all, does not count as typing.
    const bool typing = focus && focus != &viewer;
    for (const Shortcut& s : k_shortcuts) {
        if (s.key != key || s.modifiers != mods)
            continue;
        // Leaves the loop for the base class's hook, so a space typed into a search field reaches
        // the field and does not scroll the topic.
        if (typing && !(mods & (KEY_MOD_CTRL | KEY_MOD_ALT)))
            break;
        command(s.command);
        return true;
    }
    return WindowBase::key_hook(key, modifiers);
}

LRESULT QDFHelpWindow::on_string_message(uint32_t id, const char* text)
{
    if (id == QDF_COMMAND_KEYWORD && text) {
        // Another copy of the viewer started for this caption: the window
        // comes to the front, and shows the keyword when there is one.
        String keyword;
        keyword.append_cstr(text);
        bool blank = true;
        for (int i = 0; i < keyword.length; ++i)
            if (keyword.data[i] != ' ' && keyword.data[i] != '\t')
                blank = false;
        // Restored before the keyword is shown, so a minimized window is visible again when its
        // topic changes. A blank keyword leaves the topic as it was.
        restore_to_front();
        if (!blank && viewer.keyword_show(keyword, 0))
            viewer.contents_locate();
        bring_to_front();
        return 1;
    }
    return WindowBase::on_string_message(id, text);
}

bool QDFHelpWindow::tree_event_after(TreeControl* tree, int code, TreeControlBranch* branch, TreeControlBranch* old,
                                     uint32_t flags)
{
    // Only the contents tree matters here, and only an event for the branch that is selected now;
    // events for other branches would otherwise show the wrong topic. The answer is false in
    // either case.
    if (tree == &viewer.toc && branch && branch == viewer.toc.selected)
        viewer.tree_selection_changed(tree, code, old, flags);
    return false;
}

bool QDFHelpWindow::list_changed(Listbox* list, int32_t code)
{
    // The viewer acts on the change first, so that the menu states reflect the topic it may have
    // moved to.
    const bool handled = viewer.child_changed(list, code);
    menu_states_update();
    return handled;
}

void QDFHelpWindow::control_change_after(Control* c)
{
    if (c == &viewer.index_search)
        viewer.index_prefix_select();
}

bool QDFHelpWindow::control_command_hook(Control* c, int32_t id)
{
    // Commands from the viewer itself are not passed back to it; those of the other controls are
    // offered to it, and true is answered only if it took them.
    if (c == &viewer || !viewer.command(id))
        return false;
    menu_states_update();
    return true;
}

bool viewer_keyword_show(QDFHelpWindow* holder, const String& keyword)
{
    // The order matters: is_valid checks the pointer before hwnd is read through it, so a holder
    // whose window has gone gives false.
    if (!holder || !WindowBase::is_valid(holder) || !holder->hwnd)
        return false;
    return holder->viewer.keyword_show(keyword, 0);
}

} // namespace kx
