// DocumentWindow: the documents and their tabs, the caption, the shared
// settings and the window operations it takes over from the framework.

#include "folvane/document_window.h"

#include "controls/windows/kx_message_window.h"
#include "core/text/kx_codepage.h"
#include "core/values/kx_serializer.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "folvane/document_text.h"
#include "folvane/welcome_panel.h"
#include "core/runtime/kx_product.h"
#include "system/shell/kx_shell_folders.h"
#include "platform/ole/pf_data_object.h"
#include "window/kx_file_history.h"
#include "window/kx_instance_sync.h"
#include "window/kx_message_box.h"
#include "window/kx_string_message.h"
#include "window/kx_window_input.h"

#include <cstring>
#include <string>

namespace kx {

namespace {

// Keeps a list of documents in step with a tab bar, where a tab and its document share one index.
// The current document is looked up through the selected tab, or is entry 0 without a bar, and the
// caption is built from it. Adding and removing change the list before the bar, so callbacks from
// the bar meet the updated list. One routine both loads and saves the settings. Checks for outside
// changes and the reopening at start are posted as commands, not run inside the window callback
// that asks for them.
constexpr char16_t k_document_noun[] = u"document";
// Ctrl and Alt as the window's key bindings name them.
constexpr uint32_t k_document_ctrl = 2;
// These are bits to be combined: 2 | 4 gives 6, Ctrl and Alt together.
constexpr uint32_t k_document_alt = 4;
// Relies on the function keys having consecutive codes.
constexpr uint32_t k_document_key_f11 = KEY_F12 - 1;

// Whether a dragged data object offers a file list (clipboard format 15).
bool document_drop_offers_files(PfDataObject* data)
{
    constexpr uint16_t k_file_list_format = 15;
    PfEnumFormatEtc* formats = nullptr;
    if (!data || data->enum_format_etc(PF_DATADIR_GET, &formats) != PF_S_OK || !formats)
        return false;
    bool found = false;
    PfFormatEtc f;
    // Asking for one format gives PF_S_OK only when one was delivered, so the end of the list and
    // an error both end the loop.
    while (!found && formats->next(1, &f, nullptr) == PF_S_OK)
        found = f.format == k_file_list_format;
    (void)formats->release();
    return found;
}

// Passes a byte flag through the serializer as a bool. The flag is written only on a successful
// load, so a failed exchange leaves the default in place, and a loaded value is stored as exactly
// 0 or 1.
bool exchange_flag(Serializer& s, const char* name, uint8_t& flag)
{
    bool b = flag != 0;
    const bool ok = s.exchange_bool(name, b);
    if (ok && !s.saving)
        flag = b ? 1 : 0;
    return ok;
}

} // namespace

DocumentTabBar::DocumentTabBar()
{
    // Borderless, no margins: the tabs sit flush with the window's edges.
    folder_margins = Margins{0, 0, 0, 0};
    layout_flags |= DRAWER_BAR_FRAMELESS;
}

String path_wide_get(const String& path)
{
    String out;
    // A failed conversion returns an empty string, not a partial path; file_time_of relies on this
    // to detect it.
    if (!path_to_wide(path, out, 0))
        out.clear();
    return out;
}

DocumentWindow::DocumentWindow()
{
    String docs = documents_folder();
    // last_directory carries a trailing separator, but an empty folder stays empty: adding one
    // there would turn it into the root.
    if (docs.length > 0 && docs.data[docs.length - 1] != '/')
        docs.append(String::from_cstr("/"));
    last_directory = docs;
    if (product_info.product_name)
        application_name_set(product_info.product_name);
    document_noun = wide_of_u16(k_document_noun);
}

DocumentWindow::~DocumentWindow()
{
    // The panel goes first, while the other members still exist. The bar is a member and dies
    // before the WindowBase part, so it is detached here and the base is not left with a destroyed
    // child.
    welcome_panel.reset();
    if (tab_bar)
        tab_bar->parent_set(nullptr);
}

// --- Documents ---

DocumentInstance* DocumentWindow::current_get() { return documents.get(current_index_get()); }

// Without a tab bar the answer is 0 even when the list is empty, so the document fetched with it
// must still be tested for null. With a bar, a selection outside the list falls back to the first
// document: selection 3 with three documents gives 0, and with no documents -1.
int DocumentWindow::current_index_get() const
{
    if (!tab_bar)
        return 0;
    const int i = tab_bar->folder_get();
    return i >= 0 && i < documents.count ? i : (documents.count > 0 ? 0 : -1);
}

DocumentInstance* DocumentWindow::document_get(int i) { return documents.get(i); }

int DocumentWindow::document_find(const String& path) const
{
    // Documents that were never saved have an empty path, so a search for an empty path must not
    // match one of them.
    if (path.length == 0)
        return -1;
    for (int i = 0; i < documents.count; ++i)
        if (path_equals(documents.get(i)->path, path))
            return i;
    return -1;
}

void DocumentWindow::tab_select(int i)
{
    if (tab_bar && i >= 0 && i < tab_bar->folder_count_get())
        (void)tab_bar->folder_select(i, 0);
}

String DocumentWindow::tab_caption_of(const String& path) const
{
    const std::u16string name = u16_of_wide(path_filename_w(path_wide_get(path)));
    // Names of up to 20 UTF-16 units stay whole. One of 25 units keeps those from index 8 on,
    // which is 17, and with the three dots shows 20; if the cut would fall inside a surrogate
    // pair, one unit fewer is kept.
    return wide_of_u16(display_shorten(name));
}

// The caption is a narrow path, from which the tab's text is made; it is not stored as the
// document's path. Without a tab bar only the list grows and the hook gets a null bar.
DocumentInstance* DocumentWindow::document_add(String caption)
{
    const int index = documents.count;
    DocumentInstance* doc = documents.add(DocumentInstance());
    if (tab_bar) {
        const String tab = tab_caption_of(caption);
        (void)tab_bar->folder_add_captioned(tab.length ? tab.data_w() : u"");
        tab_bar->layout_invalidate();
        tab_bar->invalidate();
        (void)tab_bar->folder_select(index, 0);
    }
    // Selecting the tab can run window callbacks, so the pointer is fetched again by index instead
    // of being kept from the add. The same is done after the hook and the relayout below.
    doc = documents.get(index);
    document_added(index, doc, tab_bar.get());
    if (tab_bar)
        tab_bar->folder_relayout(index);
    return documents.get(index);
}

void DocumentWindow::document_remove(int index, DocumentInstance*)
{
    // An index the list refuses leaves the tabs untouched, so the two cannot drift apart here.
    if (!documents.remove(index))
        return;
    if (tab_bar && index < tab_bar->folder_count_get())
        (void)tab_bar->folder_remove(index);
}

bool DocumentWindow::document_is_reusable(int) { return false; }

void DocumentWindow::tab_caption_set(int i, const String& text_w)
{
    if (!tab_bar || !tab_bar->folder_at(i))
        return;
    tab_bar->folder_at(i)->caption_set(text_w.length ? text_w.data_w() : u"");
    tab_bar->layout_invalidate();
    tab_bar->invalidate();
}

bool DocumentWindow::tabs_create()
{
    // Needs a created window and no existing bar.
    if (tab_bar || !hwnd)
        return false;
    // The new bar starts without tabs, so the list must start empty too for the indexes to agree.
    documents.clear();
    tab_bar = std::make_unique<DocumentTabBar>();
    tab_bar->parent_set(this);
    ButtonControl* close = tab_bar->icon_add(message_stock_icon("Cancel"), DOCUMENT_CLOSE);
    tab_bar->close_button = close;
    if (close) {
        const std::u16string tip = u"Close the current " + u16_of_wide(document_noun) + u".";
        close->tips_set_wide(nullptr, tip.c_str());
    }
    tab_bar->shown_set(true);
    // While this is 2, settings_exchange does not save AutoOpen.
    usage_mode = 2;
    relayout_post();
    return true;
}

void DocumentWindow::tabbed_toggle()
{
    if (!hwnd)
        return;
    // The mode changes only with no documents left: a true result from closing, or anything still
    // in the list, leaves the window as it was.
    if (documents_close_all(0) || documents.count > 0)
        return;
    if (tab_bar) {
        tab_bar->shown_set(false);
        // The bar is detached from the window before it is destroyed, so the window does not keep
        // a dead child.
        tab_bar->parent_set(nullptr);
        tab_bar.reset();
        relayout_post();
        invalidate();
    } else {
        (void)tabs_create();
    }
    title_update();
    enable_states_update();
}

// --- Paths and names ---

String DocumentWindow::current_path_get()
{
    const DocumentInstance* d = current_get();
    return d ? d->path : String();
}

String DocumentWindow::current_path_get_w() { return path_wide_get(current_path_get()); }

String DocumentWindow::current_name_get_w() { return path_filename_w(current_path_get_w()); }

String DocumentWindow::current_name_no_extension_get_w() { return path_filename_no_extension_w(current_path_get_w()); }

String DocumentWindow::document_path_get(int i)
{
    const DocumentInstance* d = documents.get(i);
    return d ? d->path : String();
}

String DocumentWindow::document_path_get_w(int i) { return path_wide_get(document_path_get(i)); }

bool DocumentWindow::current_path_is_empty() { return current_path_get().length == 0; }

void DocumentWindow::current_path_set(const char* path)
{
    DocumentInstance* d = current_get();
    const String p = String::from_cstr(path);
    // Paths are compared byte by byte, so a change of letter case counts as a new path. The length
    // test for zero keeps memcmp away from the data pointers of empty strings.
    if (d && !(d->path.length == p.length && (p.length == 0 || std::memcmp(d->path.data, p.data, size_t(p.length)) == 0))) {
        d->path = p;
        // Clearing the path keeps the last directory and last document, so these still point to
        // the last named file.
        if (p.length > 0) {
            String folder = path_parent(p);
            if (folder.length > 0 && folder.data[folder.length - 1] != '/')
                folder.append(String::from_cstr("/"));
            last_directory = folder;
            last_document = p;
        }
    }
    // Runs even when the path is unchanged or there is no document, so a call also refreshes the
    // menu and caption.
    enable_states_update();
    title_update();
}

String DocumentWindow::last_directory_get_w() const { return path_wide_get(last_directory); }

void DocumentWindow::application_name_set(const char* text)
{
    String w;
    (void)multibyte_to_wide(text, KX_ALL, w, ANSI_CODEPAGE);
    application_name = w;
}

String DocumentWindow::noun_title_get() const
{
    std::u16string n = u16_of_wide(document_noun);
    // Only an ASCII first letter is raised: for "document", 'd' - 'a' is 3, and 'A' + 3 is 'D'.
    // Another first character stays as it is.
    if (!n.empty() && n[0] >= u'a' && n[0] <= u'z')
        n[0] = char16_t(n[0] - u'a' + u'A');
    return wide_of_u16(n);
}

String DocumentWindow::noun_8bit() const { return utf8_of_wide(document_noun); }

// A path that does not convert, a time that cannot be read and an invalid time all give the null
// DateTime, which in a DocumentInstance turns the outside-change check off.
DateTime DocumentWindow::file_time_of(const String& path)
{
    DateTime t;
    const String w = path_wide_get(path);
    if (w.length == 0 || !file_write_datetime_w(w.data_w(), t) || t.is_invalid())
        return DateTime();
    return t;
}

void DocumentWindow::history_add(const String& path)
{
    if (path.length == 0)
        return;
    // Paths differ by letter case here: only an exact duplicate moves.
    for (int i = 0; i < dynamic_commands.count; ++i) {
        if (dynamic_commands.get(i)->equals(path)) {
            // Removing the old entry before adding in front moves it: a, b, c with b added becomes
            // b, a, c. The loop must stop here, as the indexes have shifted.
            dynamic_commands.remove(i);
            break;
        }
    }
    dynamic_commands.add_front(path);
    // Entries are dropped from the back, so the ones added longest ago go first.
    while (dynamic_commands.count > FILE_HISTORY_MOST)
        dynamic_commands.remove(dynamic_commands.count - 1);
    file_history_not_in_menu = false;
    if (!file_history_no_sync)
        state_save_and_sync();
}

// --- The caption ---

void DocumentWindow::title_update()
{
    std::u16string text = u16_of_wide(full_path ? current_path_get_w() : current_name_get_w());
    const DocumentInstance* d = current_get();
    // The mark needs a name to follow, so a modified document without a path shows only the
    // application name. With the name a.txt and the application Editor, a modified document gives
    // "a.txt * - Editor".
    if (documents.count > 0 && d && d->modified_mark && !text.empty())
        text += u" *";
    const std::u16string app = u16_of_wide(application_name);
    std::u16string title_text;
    if (text.empty())
        title_text = app;
    else if (app.empty())
        title_text = text;
    else
        title_text = text + u" - " + app;
    title_set_w(title_text.c_str());
    title_updated();
}

bool DocumentWindow::current_is_modified() { return false; }

// --- Settings ---

void DocumentWindow::settings_exchange(Serializer& s, int flags)
{
    (void)options_exchange(s);
    (void)s.exchange_string("LastDocument", last_document);
    (void)s.exchange_string("LastDirectory", last_directory);
    (void)exchange_flag(s, "RecordHistory", record_history);
    // The stores_ flags choose which optional settings this window exchanges; one that is off
    // leaves its field alone in both directions.
    if (stores_detect_changes)
        (void)exchange_flag(s, "DetectChanges", detect_changes);
    if (stores_full_path)
        (void)exchange_flag(s, "FullPath", full_path);
    if (stores_show_welcome)
        (void)exchange_flag(s, "ShowWelcome", show_welcome);
    if (stores_lock_file)
        (void)exchange_flag(s, "LockFile", lock_file);
    // Only saving is skipped in usage mode 2; loading still reads the value.
    if (!(s.saving && usage_mode == 2))
        (void)exchange_flag(s, "AutoOpen", auto_open);
    // Bit 2 in flags leaves the window position out of the exchange.
    if (!(flags & 2))
        (void)position_exchange(&s, "WindowPos");
    // RecordHistory was exchanged above, so on loading it is the loaded value that decides whether
    // the history is read. When it is off, the history is not saved either.
    if (record_history) {
        (void)file_history_exchange(s);
        if (!s.saving && dynamic_commands.count == 0)
            history_loaded_empty();
    }
    if (!s.saving && welcome_panel)
        welcome_panel->refresh(true);
}

// --- Window operations ---

void DocumentWindow::on_create()
{
    WindowBase::on_create();
    // The other document windows ask this one through string messages.
    (void)string_messages_register();
    (void)state_exchange(true, SYNC_STATE_LOAD);
    title_update();
    (void)shortcut_add(shortcuts, 'O', k_document_ctrl, DOCUMENT_OPEN);
    (void)shortcut_add(shortcuts, 'S', k_document_ctrl, DOCUMENT_SAVE);
    (void)shortcut_add(shortcuts, k_document_key_f11, k_document_ctrl | k_document_alt, DOCUMENT_PREVIOUS_FILE);
    (void)shortcut_add(shortcuts, KEY_F12, k_document_ctrl | k_document_alt, DOCUMENT_NEXT_FILE);
    // Tested only after the state has been loaded above, and posted so that the reopening does not
    // run inside the creation.
    if (auto_open)
        (void)command_post(DOCUMENT_LAST_REOPEN);
    if (tab_bar) {
        tab_bar->parent_set(this);
        tab_bar->shown_set(true);
        tab_bar->shown_set(false);
    }
}

void DocumentWindow::on_activate(bool active)
{
    WindowBase::on_activate(active);
    if (active)
        (void)command_post(DOCUMENT_CHANGE_CHECK);
}

bool DocumentWindow::may_close(uint32_t reason) { return close_query(int(reason)); }

void DocumentWindow::on_closing()
{
    // The document is closed before the state is saved, so settings changed by closing it are
    // included. The base closing comes last.
    document_close_current();
    if (!no_settings_save_on_close)
        (void)state_exchange(false, SYNC_STATE_SAVE);
    WindowBase::on_closing();
}

bool DocumentWindow::query_end_session() { return close_query(8); }

void DocumentWindow::file_history_open(const String& path) { (void)open(path.data ? path.data : "", 0); }

bool DocumentWindow::on_key(uint32_t code, uint32_t modifiers)
{
    // Ctrl+V alone, with no other modifier, opens a file from the clipboard while the welcome
    // panel shows. Its result is final: on false the key is not passed on to the panel or the
    // base.
    if (code == 'V' && modifiers == 2 && welcome_panel_shown())
        return clipboard_file_open();
    if (welcome_panel && welcome_panel->on_key(code, modifiers))
        return true;
    return WindowBase::on_key(code, modifiers);
}

void DocumentWindow::layout()
{
    WindowBase::layout();
    (void)welcome_panel_show_update();
    // The tab bar fills the client area while no welcome panel shows.
    if (tab_bar) {
        // Must follow the show update above, which may change whether the panel is shown.
        if (welcome_panel_shown()) {
            tab_bar->shown_set(false);
        } else {
            tab_bar->shown_set(true);
            tab_bar->rect_set(content_rect_get());
            tab_bar->layout();
        }
    }
}

void DocumentWindow::enable_states_update()
{
    const bool any = documents.count > 0;
    (void)menu_bar_option_enabled_set(DOCUMENT_SAVE, any);
    (void)menu_bar_option_enabled_set(DOCUMENT_SAVE_AS, any);
    (void)menu_bar_option_enabled_set(DOCUMENT_CLOSE, any);
    WindowBase::enable_states_update();
}

// A true result refuses the switch. This holds for tab_change_allowed as well, whatever its name
// suggests: its default of false lets the switch happen.
bool DocumentWindow::folder_changing(Control* drawer, int old_index, int new_index, uint32_t flags)
{
    if (!tab_bar || drawer != tab_bar.get())
        return WindowBase::folder_changing(drawer, old_index, new_index, flags);
    // A long operation holds the window: its document stays current.
    if (busy_command_get() != BUSY_NONE)
        return true;
    return tab_change_allowed(drawer, old_index, new_index, flags);
}

void DocumentWindow::folder_changed(Control* drawer, int old_index, int new_index, uint32_t flags)
{
    if (!tab_bar || drawer != tab_bar.get()) {
        WindowBase::folder_changed(drawer, old_index, new_index, flags);
        return;
    }
    // The caption is renewed before the derived window's hook runs, and the change check is posted
    // to run after both.
    title_update();
    tab_switched(drawer, old_index, new_index, flags);
    (void)command_post(DOCUMENT_CHANGE_CHECK);
}

bool DocumentWindow::drag_accept(const DropDescription& drop)
{
    // The caption accepts only drags that offer files; other places and other data are left to the
    // base.
    if (hit_test_screen(drop.point.x, drop.point.y) == FRAME_PART_CAPTION && document_drop_offers_files(drop.data))
        return true;
    return WindowBase::drag_accept(drop);
}

bool DocumentWindow::on_drop_files_w(const DropDescription& drop, const Vector<String>& paths)
{
    // A drop on the caption ends with caption_drop's answer, and the base does not get it even
    // when that is false.
    if (hit_test_screen(drop.point.x, drop.point.y) == FRAME_PART_CAPTION)
        return caption_drop(drop.point, paths);
    return WindowBase::on_drop_files_w(drop, paths);
}

} // namespace kx
