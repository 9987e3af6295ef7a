// Listbox: the context menu and its commands, the standard feature
// buttons, the statistics box, copying and pasting through the clipboard,
// and what dragging entries out carries.

#include "controls/list/kx_listbox.h"
#include "core/containers/kx_vector.h"
#include "system/clipboard/kx_clipboard.h"
#include "window/kx_drag_image.h"
#include "window/kx_ole_drag.h"
#include "system/sound/kx_sound_thread.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_menu.h"
#include "window/kx_window_base.h"
#include "window/kx_window_input.h"

#include <algorithm>
#include <cstdio>

namespace kx {

namespace {

// Callers test the result for null, so a window that is missing, no longer valid or without list
// hooks is skipped. The validity test comes before the cast because dynamic_cast reads the object
// itself.
ListboxWindowHooks* hooks_of(WindowBase* w)
{
    if (!w || !WindowBase::is_valid(w))
        return nullptr;
    return dynamic_cast<ListboxWindowHooks*>(w);
}

// The stock shape of the menu button's glyph.
constexpr int32_t MENU_BUTTON_GLYPH = 77;

} // namespace

// --- Feature buttons ---

ListboxFeatureButton* Listbox::add_button_add()
{
    // LIST_COMMAND_ADD and LIST_COMMAND_INSERT differ in menu_command: the first inserts
    // unconditionally, the second only when LIST_ADD_ENTRY or LIST_INSERT_ENTRY is set.
    return feature_button_add("Add", LIST_COMMAND_ADD, "Add a new entry to the list.", LIST_BUTTON_ALWAYS, nullptr);
}

ListboxFeatureButton* Listbox::delete_button_add()
{
    return feature_button_add("Delete", LIST_COMMAND_DELETE_SELECTION, "Delete the current entry.",
                              LIST_BUTTON_SELECTION, nullptr);
}

ListboxFeatureButton* Listbox::rename_button_add()
{
    return feature_button_add("Rename", LIST_COMMAND_RENAME,
                              "Rename the current entry.  Press Enter when you are done.", LIST_BUTTON_SELECTION,
                              nullptr);
}

void Listbox::move_buttons_add()
{
    // LIST_MOVING also makes context_menu_build offer the two move options, so adding the buttons
    // changes the menu as well.
    list_flags |= LIST_MOVING;
    feature_button_add("Move Up", LIST_COMMAND_MOVE_UP, "Move the current entry up.", LIST_BUTTON_SELECTION, nullptr);
    feature_button_add("Move Down", LIST_COMMAND_MOVE_DOWN, "Move the current entry down.", LIST_BUTTON_SELECTION,
                       nullptr);
    feature_buttons_update();
}

ListboxFeatureButton* Listbox::menu_button_add()
{
    ListboxFeatureButton* b = feature_button_add("", LIST_COMMAND_MENU, "", LIST_BUTTON_ALWAYS, nullptr);
    b->button.glyph_set(MENU_BUTTON_GLYPH);
    b->button.glyph_margin = 0.2f;
    return b;
}

// --- Context menu ---

bool Listbox::context_menu_build(Menu& menu, uint32_t, Point)
{
    // A true result means the list was destroyed while the menu was being built, and the caller
    // must not touch it again. False covers both a finished menu and a list that adds nothing
    // because it is disabled or renaming.
    if (flag_test(CONTROL_DISABLED) || renaming())
        return false;
    // The three member hooks and three window hooks can run code that destroys the list, so its
    // existence is checked after each before another member is read.
    const ControlRef self(this);
    menu_begin_hook(menu);
    if (!self.alive())
        return true;
    if (ListboxWindowHooks* h = hooks_of(parent_get())) {
        h->list_menu_begin(this, menu);
        if (!self.alive())
            return true;
    }
    menu.separator_add();
    const bool current = valid_index(selected);
    if ((list_flags & LIST_ALPHABETIZE_MENU) && count() > 1 && !(list_flags & LIST_IN_ORDER))
        menu.option_add("Alphabetize list", LIST_COMMAND_ALPHABETIZE, nullptr, 0);
    if ((list_flags & LIST_RENAMING) && current)
        menu.option_add("Rename entry\tEnter", LIST_COMMAND_RENAME, nullptr, 0);
    // Both wordings carry the same command. With both flags set, only "Add entry" appears.
    if (list_flags & LIST_ADD_ENTRY)
        menu.option_add("Add entry\tIns", LIST_COMMAND_INSERT, nullptr, 0);
    else if (list_flags & LIST_INSERT_ENTRY)
        menu.option_add("Insert entry\tIns", LIST_COMMAND_INSERT, nullptr, 0);
    // Single-selection lists only; a multiple list gets the same command further down as "Uncheck
    // all" or "Deselect all".
    if (current && !multiple() && (list_flags & LIST_CLEAR_MENU))
        menu.option_add("Clear selection", LIST_COMMAND_UNCHECK_ALL, nullptr, 0);
    if ((list_flags & LIST_DELETING) && current) {
        // Three selected entries give "Delete selections"; one entry, or a single-selection list,
        // gives "Delete selection".
        const char* s = (multiple() && selected_count() > 1) ? "s" : "";
        const std::string text = std::string("Delete selection") + s + "\tDel";
        menu.option_add(text.c_str(), LIST_COMMAND_DELETE_SELECTION, nullptr, 0);
    }
    if (list_flags & LIST_DELETE_ALL_MENU)
        menu.option_add("Delete all", LIST_COMMAND_DELETE_ALL, nullptr, 0);
    if ((list_flags & LIST_MOVING) && current) {
        // The move options hold a keystroke, key first and modifier second, instead of a command
        // id.
        const int up[2] = {int(KEY_UP), int(KEY_MOD_ALT)};
        const int down[2] = {int(KEY_DOWN), int(KEY_MOD_ALT)};
        menu.keystroke_option_add("Move selection up\tAlt+Up", up, nullptr);
        menu.keystroke_option_add("Move selection down\tAlt+Down", down, nullptr);
    }
    if (!entries.empty() && multiple()) {
        std::string all = check_mode() ? "Check all" : "Select all";
        if (!(list_flags & LIST_NO_CTRL_A))
            all += "\tCtrl+A";
        menu.option_add(all.c_str(), LIST_COMMAND_CHECK_ALL, nullptr, 0);
        // In check mode the option appears even without a current entry, because checks exist
        // independently of the current index.
        if ((list_flags & LIST_CLEAR_MENU) && (current || check_mode()))
            menu.option_add(check_mode() ? "Uncheck all" : "Deselect all", LIST_COMMAND_UNCHECK_ALL, nullptr, 0);
    }
    // In a list of five, index 0 offers only the bottom, index 4 only the top, and index 2 both. A
    // list of one offers neither.
    if (count() > 1 && current && selected > 0)
        menu.option_add("Top of list\tHome", LIST_COMMAND_TOP, nullptr, 0);
    if (count() > 1 && current && selected < count() - 1)
        menu.option_add("Bottom of list\tEnd", LIST_COMMAND_BOTTOM, nullptr, 0);
    menu_middle_hook(menu);
    if (!self.alive())
        return true;
    if (ListboxWindowHooks* h = hooks_of(parent_get())) {
        h->list_menu_middle(this, menu);
        if (!self.alive())
            return true;
    }
    if (!entries.empty() && !(list_flags & LIST_NO_TOOLS_MENU)) {
        // The options below go through this pointer, so the same code fills either the menu itself
        // or the submenu.
        Menu* tools = &menu;
        if (list_flags2 & LIST2_TOOLS_FLAT)
            menu.separator_add();
        else
            tools = menu.submenu_add("Listbox tools", nullptr, 0);
        if (valid_index(selected))
            tools->option_add("Copy entry text", LIST_COMMAND_COPY_ENTRY, nullptr, 0);
        tools->option_add("Copy entire list", LIST_COMMAND_COPY_LIST, nullptr, 0);
        // The clipboard is asked only when pasting is enabled, and the answer is the one at the
        // time the menu is built.
        if ((list_flags & LIST_PASTE) && clipboard_has_text()) {
            const int paste[2] = {'V', int(KEY_MOD_CTRL)};
            tools->keystroke_option_add("Paste clipboard into list\tCtrl+V", paste, nullptr);
        }
        if (!(list_flags & LIST_NO_SEARCH_MENU)) {
            tools->option_add("Search list\tCtrl+F", LIST_COMMAND_SEARCH, nullptr, 0);
            if (search_text_remembered().length > 0)
                tools->option_add("Search/continue\tF3", LIST_COMMAND_SEARCH_AGAIN, nullptr, 0);
        }
        tools->option_add("Statistics", LIST_COMMAND_STATISTICS, nullptr, 0);
    }
    menu_end_hook(menu);
    if (!self.alive())
        return true;
    if (ListboxWindowHooks* h = hooks_of(parent_get())) {
        h->list_menu_end(this, menu);
        if (!self.alive())
            return true;
    }
    // This touches the list, so it has to follow the last existence check.
    hot_index_set(-1);
    return false;
}

bool Listbox::menu_command(int id)
{
    // True means the id is known here, not that something changed: LIST_COMMAND_INSERT returns
    // true even when neither insert flag is set. Unknown ids go on to the base class.
    switch (id) {
    case LIST_COMMAND_MOVE_UP:
        // Moving takes the route of the Alt+Up key, so the command and the keystroke cannot drift
        // apart.
        move_by_key(KEY_UP, KEY_MOD_ALT);
        return true;
    case LIST_COMMAND_MOVE_DOWN:
        move_by_key(KEY_DOWN, KEY_MOD_ALT);
        return true;
    case LIST_COMMAND_COPY_LIST:
        list_copy();
        return true;
    case LIST_COMMAND_DELETE_ALL:
        delete_all();
        return true;
    case LIST_COMMAND_UNCHECK_ALL:
        // Flags of 0 keep the change reports on, so owners and the window hear of the clearing.
        selection_clear(0);
        return true;
    case LIST_COMMAND_SEARCH_AGAIN:
        search(true);
        return true;
    case LIST_COMMAND_SEARCH:
        search(false);
        return true;
    case LIST_COMMAND_COPY_ENTRY:
        entry_text_copy();
        return true;
    case LIST_COMMAND_TOP:
        select(0, LIST_EVENT_COMMAND);
        return true;
    case LIST_COMMAND_BOTTOM:
        // On an empty list this passes -1, which is harmless because select returns before it
        // clamps the index.
        select(count() - 1, LIST_EVENT_COMMAND);
        return true;
    case LIST_COMMAND_DUPLICATES:
        duplicates_report();
        return true;
    case LIST_COMMAND_ADD:
        insert_new_entry();
        return true;
    case LIST_COMMAND_DELETE_SELECTION:
        delete_selection();
        return true;
    case LIST_COMMAND_INSERT:
        if (list_flags & (LIST_ADD_ENTRY | LIST_INSERT_ENTRY))
            insert_new_entry();
        return true;
    case LIST_COMMAND_RENAME:
        rename_begin(selected, 0, 0);
        return true;
    case LIST_COMMAND_CHECK_ALL:
        all_select(0);
        return true;
    case LIST_COMMAND_STATISTICS:
        statistics_show();
        return true;
    case LIST_COMMAND_ALPHABETIZE:
        sort_if_enabled();
        invalidate();
        return true;
    default:
        return Control::menu_command(id);
    }
}

// --- Statistics ---

std::string Listbox::statistics_text_get()
{
    // Builds one "label, tab, value" line per figure. Lengths are byte counts of the stored text,
    // so a character stored in several bytes counts several times.
    char line[128];
    std::string out;
    std::snprintf(line, sizeof line, "Number of entries:\t%d\r\n", count());
    out += line;
    if (!entries.empty()) {
        if (multiple()) {
            std::snprintf(line, sizeof line, "Number of selected entries:\t%d\r\n", selected_count());
            out += line;
        }
        size_t total = 0;
        // Starting from the first entry's length needs a non-empty list, which the enclosing test
        // ensures. Starting from 0 would leave the minimum at 0.
        size_t shortest = entries.front().text.size();
        size_t longest = 0;
        for (const ListboxEntry& e : entries) {
            total += e.text.size();
            shortest = std::min(shortest, e.text.size());
            longest = std::max(longest, e.text.size());
        }
        // Both operands are converted first to keep the fraction: lengths 3, 4 and 4 total 11 and
        // print as 3.67.
        std::snprintf(line, sizeof line, "Average entry length:\t%.2f\r\n", double(total) / double(count()));
        out += line;
        std::snprintf(line, sizeof line, "Shortest entry length:\t%zu\r\n", shortest);
        out += line;
        std::snprintf(line, sizeof line, "Longest entry length:\t%zu\r\n", longest);
        out += line;
    }
    if (valid_index(selected)) {
        // The index is shown counting from 1, so the first entry reads 1 although selected holds
        // 0.
        std::snprintf(line, sizeof line, "Currently selected index:\t%d\r\n", selected + 1);
        out += line;
        const std::string& t = entries[size_t(selected)].text;
        if (!t.empty()) {
            std::snprintf(line, sizeof line, "Length of current selection:\t%zu\r\n", t.size());
            out += line;
        }
    }
    // Each line was added with its own line break; the last one is taken off so the text does not
    // end in an empty line.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

void Listbox::statistics_show()
{
    WindowBase* w = parent_get();
    if (!is_visible() || !w || !WindowBase::is_valid(w))
        return;
    const std::string text = statistics_text_get();
    w->message_box("Listbox Statistics", text.c_str(), 0x41000000, nullptr);
}

// --- Clipboard ---

bool Listbox::entry_text_copy()
{
    const std::u16string t = entry_text_get_wide(selected);
    // An empty text returns here and leaves the clipboard as it was.
    if (t.empty())
        return false;
    String s;
    // String takes a length in bytes, and each UTF-16 unit is two: "abc" passes 6.
    s.set(reinterpret_cast<const char*>(t.data()), int(t.size() * 2));
    return clipboard_set_text_w(s);
}

bool Listbox::list_copy()
{
    std::u16string all;
    for (int i = 0; i < count(); ++i) {
        all += entry_text_get_wide(i);
        // The line break follows the last entry too, so two entries give two complete lines.
        all += u"\r\n";
    }
    String s;
    s.set(reinterpret_cast<const char*>(all.data()), int(all.size() * 2));
    return clipboard_set_text_w(s);
}

bool Listbox::clipboard_paste()
{
    String text;
    // The tests run left to right: the clipboard is not read when pasting is off, and the length
    // is looked at only after a successful read.
    if (!(list_flags & LIST_PASTE) || !clipboard_get_text(text) || text.length <= 0) {
        system_sound_play_hand();
        return false;
    }
    return text_paste(std::string(text.data, size_t(text.length)));
}

bool Listbox::text_paste(const std::string& text)
{
    // Tested again because text can arrive here without passing through clipboard_paste.
    if (!(list_flags & LIST_PASTE)) {
        system_sound_play_hand();
        return false;
    }
    String whole;
    whole.set(text.data(), int(text.size()));
    Vector<String> parts;
    const String& separators = paste_separators;
    std::string delimiters(separators.data ? separators.data : "", size_t(std::max(separators.length, 0)));
    whole.split(parts, delimiters.c_str(), 4);
    std::vector<std::string> texts;
    texts.reserve(size_t(parts.count));
    for (int i = 0; i < parts.count; ++i) {
        const String& p = *parts.get(i);
        texts.emplace_back(p.data ? p.data : "", size_t(std::max(p.length, 0)));
    }
    // Only an unsorted list with a valid current entry takes the parts at that place. Otherwise
    // entries_add_list receives them.
    if (!(list_flags & LIST_SORTED) && valid_index(selected)) {
        // Every part in order at the selected place, pushing the selected
        // entry down: one insertion for the lot.
        std::vector<ListboxEntry> fresh;
        for (std::string& t : texts) {
            // A refused part is left out and the remaining parts still go in; only when none is
            // left does the paste fail.
            if (!text_acceptable(t, false, std::u16string()))
                continue;
            ListboxEntry e;
            e.text = std::move(t);
            e.value = -1;
            fresh.push_back(std::move(e));
        }
        if (fresh.empty()) {
            system_sound_play_hand();
            return false;
        }
        const int at = selected;
        const int n = int(fresh.size());
        entries.insert(entries.begin() + at, std::make_move_iterator(fresh.begin()),
                       std::make_move_iterator(fresh.end()));
        // The new entries were not compared with their neighbours, so the list can no longer be
        // claimed to be in order.
        list_flags &= ~LIST_IN_ORDER;
        // Keeps the same entry current after the shift: three parts pasted at index 2 occupy 2 to
        // 4, and the old entry is now at 5.
        selected += n;
        hot_index = -1;
        if (is_visible())
            layout();
    } else {
        const int before = count();
        // The count before and after tells whether anything was accepted; an unchanged count is
        // treated as a failed paste.
        entries_add_list(texts, 0);
        if (count() == before) {
            system_sound_play_hand();
            return false;
        }
    }
    feature_buttons_update();
    invalidate();
    return true;
}

// --- Dragging entries out ---

std::string list_drag_data_build(const std::vector<std::string>& texts, const std::vector<std::u16string>& texts_w,
                                 int32_t format, bool wide)
{
    // Format 15 gives null-terminated names closed by one more null: "a" and "b" become a, 0, b,
    // 0, 0. Other formats end each text with a line break. The wide flag decides which of the two
    // vectors is read; the other may be empty.
    std::string out;
    auto put_wide = [&out](const std::u16string& u) {
        for (char16_t c : u) {
            // Low byte first, as UTF-16 is laid out on Windows: 0x0041 is written as 41 00.
            out.push_back(char(c & 0xFF));
            out.push_back(char(c >> 8));
        }
    };
    const size_t n = wide ? texts_w.size() : texts.size();
    for (size_t i = 0; i < n; ++i) {
        if (format == 15) {
            // An empty name would put two nulls in a row, which a reader takes as the end of the
            // list.
            if (wide ? texts_w[i].empty() : texts[i].empty())
                continue;
            if (wide)
                put_wide(texts_w[i] + u'\0');
            else
                out += texts[i] + '\0';
        } else {
            if (wide)
                put_wide(texts_w[i] + u"\r\n");
            else
                out += texts[i] + "\r\n";
        }
    }
    // With no names the result stays empty instead of becoming a lone terminator, and drag_begin
    // then declines the drag.
    if (format == 15 && !out.empty()) {
        if (wide)
            put_wide(std::u16string(1, u'\0'));
        else
            out.push_back('\0');
    }
    return out;
}

std::string Listbox::entry_drag_text(int index) const
{
    // In wide mode the string holds raw UTF-16 bytes, two per unit and low byte first, so its size
    // is not a character count.
    if (!drag_wide)
        return entry_text_get(index);
    const std::u16string u = entry_text_get_wide(index);
    std::string out;
    for (char16_t c : u) {
        out.push_back(char(c & 0xFF));
        out.push_back(char(c >> 8));
    }
    return out;
}

std::string Listbox::drag_data_build()
{
    std::vector<std::string> texts;
    std::vector<std::u16string> texts_w;
    for (int i = 0; i < count(); ++i) {
        // A multiple list goes by each entry's flag, a single one by the current index. Entries
        // are collected in list order.
        const bool on = multiple() ? entries[size_t(i)].selected() : i == selected;
        if (!on)
            continue;
        if (drag_wide)
            texts_w.push_back(entry_text_get_wide(i));
        else
            texts.push_back(entry_text_get(i));
    }
    return list_drag_data_build(texts, texts_w, drag_format, drag_wide != 0);
}

void Listbox::drag_finished(uint32_t effect)
{
    // Effect 2 is a move: what was dragged now lives elsewhere.
    if ((effect & 7) == 2)
        delete_selection();
}

// The existing selection is what gets dragged, so only a point on a selected entry can start it. A
// drag_format of -32768 turns dragging off, here and in drag_begin.
bool Listbox::drag_armable_at(int x, int y)
{
    if (drag_format == -32768)
        return false;
    const int index = entry_at(x, y);
    if (index < 0 || index >= count())
        return false;
    return multiple() ? entries[size_t(index)].selected() : index == selected;
}

bool Listbox::drag_begin(int, int, intptr_t)
{
    if (drag_format == -32768 || renaming())
        return false;
    // The data is copied out before the drag starts, so later changes to the list do not alter
    // what is dropped.
    const std::string bytes = drag_data_build();
    if (bytes.empty() || drag_refused())
        return false;
    // Wide text goes out as UTF-16 text; a file list keeps its format and
    // says its names are UTF-16.
    const bool files = drag_format == 15;
    // With drag_wide set, a drag_format of 1 goes out as 13, while 15 stays 15 and passes the wide
    // flag to part_add instead.
    const uint32_t format = files ? 15u : drag_wide ? 13u : uint32_t(drag_format);
    OleDataObject* data = new OleDataObject;
    data->allowed_effects = uint32_t(drag_effects);
    String part;
    part.set(bytes.data(), int(bytes.size()));
    data->part_add(format, part, files && drag_wide);
    if (const HBITMAP image = drag_image_default()) {
        data->bitmap = image;
        data->owns_bitmap = false; // the default image stays with the process
    }
    const ControlRef self(this);
    const uint64_t serial_before = serial_get();
    drag_started();
    // Stays 0 if drag_started destroyed or replaced the list; then no drag runs and nothing is
    // deleted, but the data object is still released.
    int32_t effect = 0;
    if (self.alive() && serial_get() == serial_before)
        effect = WindowBase::ole_drag_start(this, data);
    data->release();
    // The list may have gone or been replaced while the drag ran.
    if (effect != 0 && self.alive() && serial_get() == serial_before)
        drag_finished(uint32_t(effect));
    // True says the drag was taken up, even when nothing was dropped.
    return true;
}

} // namespace kx
