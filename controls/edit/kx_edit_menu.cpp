// Editbox context menu: built afresh for each opening from the editbox's
// options, text and state, so that an entry appears only where its command
// can act (a read-only, disabled or empty editbox shows a short menu, not
// disabled entries); the dispatch of the menu's and the feature buttons'
// commands; and the adapters that put the String codecs under the
// encoding conversions.

#include "controls/edit/kx_editbox.h"
#include "controls/windows/kx_spell_check_window.h"

#include "core/text/kx_text_codec.h"
#include "core/text/kx_transfer.h"
#include "html/kx_html_entity.h"
#include "message/kx_transfer_coding.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_menu.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace kx {

namespace {

// Menu and command ids.
enum : int {
    CMD_DESELECT = 11006,
    CMD_INTEGER_DECREMENT = 11056,
    CMD_INTEGER_INCREMENT = 11057,
    // The two MENU_ ids belong to submenus, not to commands: tools_menu_add hands them to
    // submenu_add, and menu_command has no case for them, so either would go on to
    // Control::menu_command.
    MENU_CONVERT_CASE = 11072,
    MENU_CONVERT_ENCODING = 11073,
    CMD_CLEAR = 11075,
    CMD_WEBSITE_OPEN = 11091,
    CMD_MIME_HEADER_DECODE = 11103,
    // The two hex ids have no case in menu_command's switch. They run through k_encoding_entries,
    // so dropping their rows from that table would take away the command as well as the menu
    // entry.
    CMD_HEX_DECODE = 11105,
    CMD_HEX_ENCODE = 11106,
    CMD_MACRO_MANAGER = 11120,
    CMD_REDO = 11132,
    CMD_CALCULATOR = 11155,
    CMD_CALENDAR = 11156,
    CMD_OPEN_FROM_FILE = 11160,
    CMD_PRINT = 11012,
    CMD_PRINT_GENERAL = 11467,
    CMD_SAVE_TO_FILE = 11394,
    CMD_CHARACTER_MAP = 11161,
    CMD_SEARCH_AGAIN = 11173,
    CMD_SEARCH = 11182,
    CMD_SELECT_ALL = 11184,
    CMD_BOOKMARK_RETURN = 11185,
    CMD_BOOKMARK_SET = 11186,
    CMD_PASTE = 11196,
    CMD_COPY = 11219,
    CMD_CUT = 11221,
    CMD_UNDO = 11222,
    CMD_SEARCH_REPLACE = 11224,
    CMD_WORD_WRAP = 11227,
    CMD_HYPERLINK_VISIT = 11228,
    CMD_PARAGRAPHS_ALPHABETIZE = 11245,
    CMD_INDENT_TAB = 11249,
    CMD_SPACES_NORMALIZE = 11250,
    CMD_UNINDENT = 11251,
    CMD_INDENT_SPACE = 11256,
    CMD_SPELL_CHECK = 11257,
    CMD_PARAGRAPHS_REVERSE = 11265,
    CMD_JUMP_TO_LINE = 11281,
    CMD_JUMP_TO_OFFSET = 11283,
    CMD_MACRO_RECORD = 11284,
    CMD_MACRO_PLAY = 11286,
    CMD_INSERT_MODE = 11343,
    CMD_FIXED_PITCH = 11346,
    CMD_SPIN_DOWN = 11363,
    CMD_SPIN_UP = 11364,
    CMD_LINE_DELETE = 11400,
    CMD_STATISTICS = 11380,
    CMD_SPEAK = 11407,
    CMD_PARAGRAPHS_DISCARD_CONTAINING = 11411,
    CMD_UNICODE = 11447,
    CMD_DATE_TIME = 11448,
    CMD_PARAGRAPHS_DISCARD_DUPLICATES = 11470,
    CMD_LOWER = 11473,
    CMD_SENTENCE = 11474,
    CMD_UPPER = 11475,
    CMD_TOGGLE = 11476,
    CMD_TITLE = 11477,
    CMD_PARAGRAPHS_SHUFFLE = 11478,
    CMD_TRAILING_SPACES = 11479,
    CMD_CHARACTERS_REVERSE = 11480,
    CMD_MIME_HEADER_ENCODE = 11555,
    CMD_WORD_RULE = 16018,
};

// The "Convert encoding" entries: text, command, decode flag and kind (0:
// the MIME header conversions, which have operations of their own).
struct EncodingEntry {
    // Null marks a separator row. Both loops over the table test this before they use the other
    // fields.
    const char* text;
    int command;
    bool decode;
    int32_t kind;
};

// The table serves twice: tools_menu_add lists its rows in this order, and menu_command looks up
// the id here to find what to run. Command 11481 thus becomes encoding_convert(true, 1) and 11482
// becomes encoding_convert(false, 1). A row with a kind other than 0 needs no case in the switch;
// a row with kind 0 does.
constexpr EncodingEntry k_encoding_entries[] = {
    {"Decode from BASE64", 11481, true, 1},
    {"Decode from hex", CMD_HEX_DECODE, true, 10},
    {"Decode from HTML", 11490, true, 5},
    {"Decode from MIME header", CMD_MIME_HEADER_DECODE, true, 0},
    {"Decode from Quoted-Printable", 11483, true, 2},
    {"Decode from URL", 11492, true, 6},
    {"Decode from UTF-7", 11485, true, 3},
    {"Decode from UTF-8", 11493, true, 7},
    {"Decode from UUENCODE", 11487, true, 4},
    {nullptr, 0, false, 0},
    {"Encode to BASE64", 11482, false, 1},
    {"Encode to hex", CMD_HEX_ENCODE, false, 10},
    {"Encode to MIME header", CMD_MIME_HEADER_ENCODE, false, 0},
    {"Encode to HTML", 11489, false, 5},
    {"Encode to Quoted-Printable", 11484, false, 2},
    {"Encode to URL", 11491, false, 6},
    {"Encode to UTF-7", 11486, false, 3},
    {"Encode to UTF-8", 11496, false, 7},
    {"Encode to UUENCODE", 11488, false, 4},
};

// An entry text with its "%s" parts filled (the range word, an optional
// shortcut).
std::string entry_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string entry_text(const char* format, ...)
{
    // A longer result is cut to 159 characters and still ends in a null, since vsnprintf never
    // writes past the size it is given. Only a negative return, a formatting error, gives the
    // empty string.
    char buffer[160];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return n < 0 ? std::string() : std::string(buffer);
}

// Removes the entry whose submenu is sub; nothing when none is.
void submenu_remove(Menu& menu, const Menu* sub)
{
    // The submenu is found by its address, not by its text, so two submenus with the same title
    // cannot be confused. The loop stops right after the removal, so the changed indexes are not
    // used again.
    for (int i = menu.count() - 1; i >= 0; --i) {
        if (menu.at(i)->submenu == sub) {
            menu.option_remove_at(i);
            return;
        }
    }
}

// An operation whose failure plays the error sound; the command counts as
// handled either way.
bool beeps(bool done)
{
    // The result is true even after a failure: it tells the caller that the command was handled,
    // not that it worked. Returning done instead would report a failed undo as a command nobody
    // took.
    if (!done)
        edit_beep();
    return true;
}

} // namespace


// ===== Building =====

int32_t Editbox::menu_range_length() const
{
    // A block selection counts as the largest length, so the "range > 1" and "range > 2" tests of
    // the menu builders pass whatever the block really covers. A block of a single character still
    // gets the indent entries.
    return select_mode == EDIT_SELECT_BLOCK ? 0x7fffffff : selection_length();
}

// Fills the menu in a fixed order: the edit entries, the options submenu, the tools with "More
// tools" inside them, then whatever tools_menu_after adds. The result is false on every path, so
// it does not tell a finished menu from one given up because the editbox was gone.
bool Editbox::context_menu_build(Menu& menu, uint32_t, Point)
{
    // The editbox may be gone when one of the building steps returns. The reference is asked after
    // each of them, before options, flags or another member is read; a step added here needs the
    // same check.
    const ControlRef self(this);
    menu.separator_add();
    edit_menu_add(menu);
    if (!self.alive())
        return false;
    // Whether a submenu will hold anything is known only after it is filled, so it is added first
    // and taken out again if it stayed empty. The same is done for "More tools" and for the tools
    // submenu.
    if (!(options2 & EDIT2_NO_OPTIONS_MENU)) {
        Menu* sub = menu.submenu_add("Editbox options", nullptr, 0);
        options_menu_add(*sub);
        if (!self.alive())
            return false;
        if (sub->is_empty())
            submenu_remove(menu, sub);
    }
    // With EDIT2_TOOLS_DIRECT the tools go straight into the context menu after a separator, and
    // this pointer keeps aiming at the menu itself. Otherwise it moves to the new submenu, and the
    // code below works the same for both.
    Menu* tools = &menu;
    if (options2 & EDIT2_TOOLS_DIRECT)
        menu.separator_add();
    else
        tools = menu.submenu_add("Editbox tools", nullptr, 0);
    tools_menu_add(*tools);
    if (!self.alive())
        return false;
    // A read-only editbox passes this test, but text_menu_add adds nothing for it, so its "More
    // tools" is removed again just below.
    if (!flag_test(CONTROL_DISABLED) && !(options & EDIT_NO_FURTHER_TOOLS)) {
        Menu* more = tools->submenu_add("More tools", nullptr, 0);
        text_menu_add(*more);
        if (!self.alive())
            return false;
        if (more->is_empty())
            submenu_remove(*tools, more);
    }
    // The counterpart of tools_menu_before, which tools_menu_add calls first. It has to run before
    // the emptiness test, so that entries added here alone are enough to keep the tools submenu.
    tools_menu_after(*tools);
    if (!self.alive())
        return false;
    // In the direct layout tools is the context menu itself, which is no submenu of its own and
    // must not be looked for.
    if (tools != &menu && tools->is_empty())
        submenu_remove(menu, tools);
    menu.separator_add();
    return false;
}

void Editbox::edit_menu_add(Menu& menu)
{
    const bool enabled = !flag_test(CONTROL_DISABLED);
    const bool writable = !(options & EDIT_READ_ONLY);
    const bool text = length() > 0;
    const bool selected = has_selection();
    const bool editable = writable && enabled;

    // "Cut" and "Cut line" exclude each other and send the same id, so cut() has to tell from the
    // selection which is meant. A single-line editbox with nothing selected gets neither.
    if (text && editable && selected)
        menu.option_add("Cut\tCtrl+X", CMD_CUT, nullptr, 0);
    if (text && editable && !selected && multiline())
        menu.option_add("Cut line\tCtrl+X", CMD_CUT, nullptr, 0);
    // A password never leaves its field.
    if (text && !password()) {
        // Copying changes nothing, so it is offered to read-only and disabled editboxes too. With
        // nothing selected in a focusable editbox the text becomes "Copy all\tCtrl+C"; with a
        // selection in an unfocusable one it is just "Copy".
        const std::string copy =
            entry_text("Copy%s%s", selected ? "" : " all", flag_test(CONTROL_UNFOCUSABLE) ? "" : "\tCtrl+C");
        menu.option_add(copy.c_str(), CMD_COPY, nullptr, 0);
    }
    // The clipboard is asked last, only when the editbox could take a paste at all.
    if (editable && !(options & EDIT_NO_PASTE) && paste_available())
        menu.option_add("Paste\tCtrl+V", CMD_PASTE, nullptr, 0);
    if (editable && text && !all_selected() && !(options & EDIT_NOT_SELECTABLE))
        menu.option_add("Select &all\tCtrl+A", CMD_SELECT_ALL, nullptr, 0);
    // Undo needs undo_index to name an existing record, from 0 to count - 1. With an empty list no
    // index passes.
    if (editable && undo_index >= 0 && undo_index < undo_list.count)
        menu.option_add("&Undo\tCtrl+Z", CMD_UNDO, nullptr, 0);
    // The redo range lies two lower than the undo range: -2 is the position with everything
    // undone, and count - 3 is the last that still leaves something to redo. With four records,
    // index 1 offers both entries, index 2 offers only undo, and index -2 offers only redo. An
    // empty list fails here as well, since -2 < -2 is false.
    if (editable && undo_index >= -2 && undo_index < undo_list.count - 2)
        menu.option_add("&Redo\tCtrl+Y", CMD_REDO, nullptr, 0);
    if (!writable && enabled && selected)
        menu.option_add("Deselect", CMD_DESELECT, nullptr, 0);
    // A read-only editbox keeps the plain search and loses only the replacing one. "Continue
    // search" also needs a search text left from before.
    if (enabled && multiline() && text && !(options2 & EDIT2_NO_SEARCH)) {
        menu.option_add("&Search\tCtrl+F", CMD_SEARCH, nullptr, 0);
        if (writable)
            menu.option_add("Search and &replace\tCtrl+R", CMD_SEARCH_REPLACE, nullptr, 0);
        if (search_text_present())
            menu.option_add("&Continue search\tF3", CMD_SEARCH_AGAIN, nullptr, 0);
    }
    // EDIT2_OPEN_IN_EDIT_PART decides where this entry stands: here, or in tools_menu_add, which
    // tests the same flag the other way round. The two conditions must stay opposite, or the entry
    // would show twice or not at all.
    if ((options2 & EDIT2_OPEN_IN_EDIT_PART) && enabled && multiline() && writable)
        menu.option_add("&Open from file", CMD_OPEN_FROM_FILE, nullptr, 0);
    // A password never leaves its field: no file, no paper.
    if (save_mode == 3 && text && !password())
        menu.option_add("Save as", CMD_SAVE_TO_FILE, nullptr, 0);
    // A password is never opened as a link.
    String link;
    // Only the yes or no of hyperlink_get counts here. The address found is not kept with the
    // entry: the command later calls hyperlink_visit() without an argument.
    if (text && !password() && hyperlink_get(link, 0))
        menu.option_add("Visit hyperlink\tCtrl+H", CMD_HYPERLINK_VISIT, nullptr, 0);
}

void Editbox::tools_menu_add(Menu& menu)
{
    // Runs ahead of the disabled test, so its entries come first and can also appear for a
    // disabled editbox.
    tools_menu_before(menu);
    // A disabled editbox gets at most saving and statistics from here. Because of the return, the
    // code below can take the editbox as enabled and does not test for it again.
    if (flag_test(CONTROL_DISABLED)) {
        if (save_mode == 1 && length() > 0 && !password())
            menu.option_add("Save to file", CMD_SAVE_TO_FILE, nullptr, 0);
        statistics_entry_add(menu);
        return;
    }
    const bool writable = !(options & EDIT_READ_ONLY);
    const bool text = length() > 0;
    // This word stands as a noun, as in "Indent selection with space"; text_menu_add uses
    // "selected" because there it comes before a noun.
    const char* word = has_selection() ? "selection" : "all";

    if (bookmark_offered()) {
        // A negative bookmark_caret means there is no bookmark to return to, while setting one is
        // still offered.
        if (bookmark_caret >= 0)
            menu.option_add("Bookmark-return\tCtrl+B", CMD_BOOKMARK_RETURN, nullptr, 0);
        menu.option_add("&Bookmark-set\tCtrl+Shift+B", CMD_BOOKMARK_SET, nullptr, 0);
    }
    // The tool windows' entries stay disabled while their window is not
    // installed.
    const DialogSlots& slots = dialog_slots();
    if (writable && !(options2 & EDIT2_NO_CALCULATOR))
        menu.option_add("Calcu&lator\tCtrl+L", CMD_CALCULATOR, nullptr, slots.calculator ? 0 : MENU_DISABLED);
    if (writable && (options2 & EDIT2_CALENDAR_OFFERED))
        menu.option_add("Calen&dar\tCtrl+D", CMD_CALENDAR, nullptr, slots.calendar ? 0 : MENU_DISABLED);
    // A read-only editbox gets the character map only while its caret is at a valid position; a
    // writable one gets it without that.
    if (!(options & (EDIT_NO_CHARACTER_MAP | EDIT_NO_CARET)) && (position_valid(caret) || writable))
        menu.option_add("Character map\tCtrl+M", CMD_CHARACTER_MAP, nullptr, slots.character_map ? 0 : MENU_DISABLED);
    if (text && writable && !(options & EDIT_NO_CASE_MENU)) {
        Menu* sub = menu.submenu_add("Convert case", nullptr, MENU_CONVERT_CASE);
        sub->option_add(entry_text("Convert %s to lower case\tCtrl+Shift+L", word).c_str(), CMD_LOWER, nullptr, 0);
        sub->option_add(entry_text("Convert %s to upper case\tCtrl+Shift+U", word).c_str(), CMD_UPPER, nullptr, 0);
        sub->option_add(entry_text("Convert %s to sentence case", word).c_str(), CMD_SENTENCE, nullptr, 0);
        sub->option_add(entry_text("Convert %s to title case", word).c_str(), CMD_TITLE, nullptr, 0);
        sub->option_add(entry_text("Toggle %s case", word).c_str(), CMD_TOGGLE, nullptr, 0);
    }
    if (text && writable && !(options & EDIT_NO_ENCODING_MENU)) {
        Menu* sub = menu.submenu_add("Convert encoding", nullptr, MENU_CONVERT_ENCODING);
        // The row without text becomes the separator between the decoding and the encoding
        // entries.
        for (const EncodingEntry& e : k_encoding_entries) {
            if (e.text)
                sub->option_add(e.text, e.command, nullptr, 0);
            else
                sub->separator_add();
        }
    }
    if (text && writable && multiline())
        menu.option_add("Delete current line\tCtrl+Q", CMD_LINE_DELETE, nullptr, 0);
    const int32_t range = menu_range_length();
    const bool ordinary = has_ordinary_selection();
    // A range of one character or less gets no indent entries, while a block passes whatever its
    // size, as menu_range_length explains.
    if (range > 1 && multiline() && writable) {
        menu.option_add(entry_text("Indent %s with space", word).c_str(), CMD_INDENT_SPACE, nullptr, 0);
        // Indenting with a tab needs EDIT_TABS, but the "Tab" key is named only for an ordinary
        // selection. Unindenting further down is offered without EDIT_TABS too and then merely
        // names no key.
        if (options & EDIT_TABS)
            menu.option_add(entry_text("&Indent %s with tab%s", word, ordinary ? "\tTab" : "").c_str(), CMD_INDENT_TAB,
                            nullptr, 0);
    }
    // Keys typed into a password field never go into a macro.
    if (writable && !(options2 & EDIT2_NO_MACROS) && !password()) {
        // Disabled while no macro manager is installed.
        menu.option_add("Macro manager\tCtrl+Shift+M", CMD_MACRO_MANAGER, nullptr,
                        dialog_slots().macro_manager ? 0 : MENU_DISABLED);
        // menu_command plays macro 0 for this entry. If a recording is running, macro_play ends it
        // before it loads the keys.
        if (macro_default_present())
            menu.option_add("Macro-play\tCtrl+Shift+P", CMD_MACRO_PLAY, nullptr, 0);
        // One id serves starting and stopping, since the command is a toggle. The wording is
        // settled when the menu is built, which is one reason to build it afresh for each opening.
        menu.option_add(entry_text("&Macro-%s\tCtrl+Shift+R", macro_recording_active() ? "stop recording" : "record")
                            .c_str(),
                        CMD_MACRO_RECORD, nullptr, 0);
    }
    if (multiline() && writable && !(options2 & EDIT2_OPEN_IN_EDIT_PART))
        menu.option_add("&Open from file", CMD_OPEN_FROM_FILE, nullptr, 0);
    if (text && multiline() && !(options & EDIT_NO_PRINT) && !password())
        menu.option_add("&Print", CMD_PRINT, nullptr, 0);
    // save_mode places the save entry: 0 offers it here for multi-line editboxes only, 1 offers it
    // here for single-line ones too and also while disabled, and 3 puts it among the edit entries
    // as "Save as". Another value offers none.
    if (text && !password() && (save_mode == 1 || (save_mode == 0 && multiline())))
        menu.option_add("Save to file", CMD_SAVE_TO_FILE, nullptr, 0);
    // A password is never spoken.
    if (text && !password() && !(options2 & (EDIT2_NO_SPEAK | EDIT2_NO_SPEAK_ENTRY)))
        menu.option_add("Speak\tAlt+Shift+S", CMD_SPEAK, nullptr, slots.text_speak ? 0 : MENU_DISABLED);
    if (text && writable && !(options2 & EDIT2_NO_SPELL_CHECK) && !password())
        menu.option_add("Sp&ell check\tCtrl+E", CMD_SPELL_CHECK, spell_check_icon(), 0);
    statistics_entry_add(menu);
    if (range > 1 && multiline() && writable)
        menu.option_add(entry_text("&Unindent %s%s", word, ordinary && (options & EDIT_TABS) ? "\tShift+Tab" : "").c_str(),
                        CMD_UNINDENT, nullptr, 0);
}

// Offered for a disabled editbox too.
void Editbox::statistics_entry_add(Menu& menu)
{
    if (length() == 0 || (options & EDIT_NO_STATISTICS))
        return;
    // The key is named only where it can work: the editbox must be able to take the focus and must
    // not have given up Ctrl+S. Otherwise the entry reads just "Statistics".
    const bool shortcut = !flag_test(CONTROL_UNFOCUSABLE) && !(options2 & EDIT2_NO_CTRL_S);
    menu.option_add(entry_text("Statistics%s", shortcut ? "\tCtrl+S" : "").c_str(), CMD_STATISTICS, nullptr, 0);
}

void Editbox::text_menu_add(Menu& menu)
{
    // Leaves the menu empty, and context_menu_build then removes the whole submenu.
    if (options & EDIT_READ_ONLY)
        return;
    const bool text = length() > 0;
    const bool block = select_mode == EDIT_SELECT_BLOCK;
    const int32_t range = menu_range_length();
    const char* word = has_selection() ? "selected" : "all";

    if (text && multiline()) {
        menu.option_add(entry_text("Alphabetize %s paragraphs", word).c_str(), CMD_PARAGRAPHS_ALPHABETIZE, nullptr, 0);
        menu.option_add("Discard duplicate paragraphs", CMD_PARAGRAPHS_DISCARD_DUPLICATES, nullptr, 0);
        if (!block)
            menu.option_add("Discard paragraphs containing...", CMD_PARAGRAPHS_DISCARD_CONTAINING, nullptr, 0);
    }
    if ((options2 & EDIT2_DATE_TIME_OFFERED) && !block)
        menu.option_add("Insert date/time\tCtrl+Shift+D", CMD_DATE_TIME, nullptr, 0);
    // Stepping an integer inside the text is offered only for free text: an editbox with a value
    // kind or a restricted character class does not get it, nor does a block selection.
    if (text && !(options2 & EDIT2_NO_INTEGER_STEP) && value_kind == EDIT_VALUE_NONE && char_class == EDIT_CLASS_ANY &&
        !block) {
        menu.command_option_add("Integer/decrement\tCtrl+Alt+Minus", CMD_INTEGER_DECREMENT, 3);
        menu.command_option_add("Integer/increment\tCtrl+Alt+Plus", CMD_INTEGER_INCREMENT, 2);
    }
    if (text && multiline() && !(options & EDIT_NO_CARET)) {
        menu.option_add("&Jump to line\tCtrl+J", CMD_JUMP_TO_LINE, nullptr, 0);
        menu.option_add("Jump to offset\tCtrl+Shift+J", CMD_JUMP_TO_OFFSET, nullptr, 0);
    }
    if (text && multiline())
        menu.option_add("&Normalize spaces", CMD_SPACES_NORMALIZE, nullptr, 0);
    // Reordering needs at least two paragraphs, and two of one character each with a break between
    // them already take three characters. Shorter ranges are left out; longer ones are not checked
    // for a break.
    if (text && range > 2 && multiline()) {
        menu.option_add(entry_text("Randomize %s paragraphs", word).c_str(), CMD_PARAGRAPHS_SHUFFLE, nullptr, 0);
        menu.option_add(entry_text("Reverse %s paragraphs", word).c_str(), CMD_PARAGRAPHS_REVERSE, nullptr, 0);
    }
    if (text && range > 1 && !(options2 & EDIT2_NO_REVERSE))
        menu.option_add(entry_text("Reverse %s characters", word).c_str(), CMD_CHARACTERS_REVERSE, nullptr, 0);
    if (text && multiline())
        menu.option_add("&Trim trailing spaces", CMD_TRAILING_SPACES, nullptr, 0);
}

// ===== Running a command =====

bool Editbox::menu_command(int id)
{
    // The encoding table is searched before the switch. Rows of kind 0 are passed over, so the two
    // MIME header commands reach their own cases below. The result of encoding_convert is not
    // looked at here, and no error sound is played for it.
    for (const EncodingEntry& e : k_encoding_entries) {
        if (e.text && e.command == id && e.kind != 0) {
            encoding_convert(e.decode, e.kind);
            return true;
        }
    }
    // True means the command was taken. The conditions under which an entry was offered are not
    // tested again, so an id that comes from elsewhere, such as a button, runs its operation
    // directly.
    switch (id) {
    case CMD_DESELECT:
        selection_clear();
        return true;
    case CMD_INTEGER_DECREMENT:
        integer_step(-1);
        return true;
    case CMD_INTEGER_INCREMENT:
        integer_step(1);
        return true;
    case CMD_CLEAR:
        clear();
        return true;
    case CMD_WEBSITE_OPEN:
        website_open();
        return true;
    case CMD_MIME_HEADER_DECODE:
        return beeps(mime_header_decode());
    case CMD_MIME_HEADER_ENCODE:
        return beeps(mime_header_encode());
    // Passes on the answer of macro_manager_open, so the command counts as not handled when the
    // editbox is hidden, disabled or read-only, when a macro is playing, or when no manager is
    // installed. The calculator, calendar and character map cases pass on their results in the
    // same way.
    case CMD_MACRO_MANAGER:
        return macro_manager_open();
    case CMD_REDO:
        return beeps(redo());
    case CMD_CALCULATOR:
        return calculator_open();
    case CMD_CALENDAR:
        return calendar_insert_date();
    case CMD_OPEN_FROM_FILE:
        open_from_file_command();
        return true;
    case CMD_PRINT:
    case CMD_PRINT_GENERAL:
        print(nullptr);
        return true;
    case CMD_SAVE_TO_FILE:
        save_as();
        return true;
    case CMD_CHARACTER_MAP:
        return character_map_open();
    case CMD_STATISTICS:
        cursor_report_show();
        return true;
    case CMD_SEARCH_AGAIN:
        search_again(false);
        return true;
    case CMD_SEARCH:
        search_window_open(false);
        return true;
    case CMD_SEARCH_REPLACE:
        search_window_open(true);
        return true;
    case CMD_SELECT_ALL:
        select_all(false);
        return true;
    case CMD_BOOKMARK_RETURN:
        bookmark_return();
        return true;
    case CMD_BOOKMARK_SET:
        bookmark_set();
        return true;
    case CMD_PASTE:
        paste();
        return true;
    case CMD_COPY:
        clipboard_copy(0);
        return true;
    case CMD_CUT:
        cut();
        return true;
    case CMD_UNDO:
        return beeps(undo());
    case CMD_WORD_WRAP:
        word_wrap_toggle();
        return true;
    case CMD_HYPERLINK_VISIT:
        hyperlink_visit();
        return true;
    case CMD_INDENT_TAB:
        return beeps(lines_indent_tab());
    case CMD_UNINDENT:
        return beeps(lines_unindent());
    case CMD_INDENT_SPACE:
        return beeps(lines_indent_space());
    case CMD_PARAGRAPHS_ALPHABETIZE:
        return beeps(paragraphs_alphabetize());
    // These operations return a number in which only a negative value is a failure. A result of 0
    // passes the test and stays silent, where a plain truth test would sound the error.
    case CMD_SPACES_NORMALIZE:
        return beeps(spaces_normalize() >= 0);
    case CMD_PARAGRAPHS_DISCARD_DUPLICATES:
        return beeps(paragraphs_discard_duplicates() >= 0);
    case CMD_PARAGRAPHS_DISCARD_CONTAINING:
        paragraphs_discard_containing();
        return true;
    // The outcome is dropped on purpose: the command counts as handled whether or not a check took
    // place.
    case CMD_SPELL_CHECK:
        (void)spell_check_command(CMD_SPELL_CHECK);
        return true;
    case CMD_PARAGRAPHS_REVERSE:
        return beeps(paragraphs_reverse());
    case CMD_JUMP_TO_LINE:
        jump_to_line();
        return true;
    case CMD_JUMP_TO_OFFSET:
        jump_to_offset();
        return true;
    case CMD_MACRO_RECORD:
        macro_record_toggle(0);
        return true;
    // While a playback runs, macro_play does nothing and still returns true, so a macro holding
    // its own play command does not start itself again.
    case CMD_MACRO_PLAY:
        macro_play(0);
        return true;
    case CMD_INSERT_MODE:
        insert_mode_toggle();
        return true;
    case CMD_FIXED_PITCH:
        fixed_pitch_toggle();
        return true;
    case CMD_SPIN_DOWN:
        value_step(false);
        return true;
    case CMD_SPIN_UP:
        value_step(true);
        return true;
    case CMD_LINE_DELETE:
        line_delete();
        return true;
    case CMD_SPEAK:
        speak_text();
        return true;
    case CMD_UNICODE:
        unicode_toggle();
        return true;
    case CMD_DATE_TIME:
        date_time_insert_ask();
        return true;
    // The numbers given to case_convert follow the order of the "Convert case" submenu: 0 lower, 1
    // upper, 2 sentence, 3 title, 4 toggle.
    case CMD_LOWER:
        return beeps(case_convert(0));
    case CMD_UPPER:
        return beeps(case_convert(1));
    case CMD_SENTENCE:
        return beeps(case_convert(2));
    case CMD_TITLE:
        return beeps(case_convert(3));
    case CMD_TOGGLE:
        return beeps(case_convert(4));
    case CMD_PARAGRAPHS_SHUFFLE:
        return beeps(paragraphs_shuffle());
    case CMD_TRAILING_SPACES:
        return beeps(trailing_spaces_trim() >= 0);
    case CMD_CHARACTERS_REVERSE:
        return beeps(characters_reverse());
    case CMD_WORD_RULE:
        // Flips the one bit and leaves the other options alone, so running the command twice
        // restores the former state.
        options2 ^= EDIT2_WORD_RULE;
        return true;
    default:
        // Ids not known here go to the base class, whose answer decides whether the command counts
        // as handled.
        return Control::menu_command(id);
    }
}

} // namespace kx
