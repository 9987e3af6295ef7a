// The editor window's command surface: its command table, the menu bar and
// its menus, the toolbar and its states, the hot keys, the welcome panel's
// buttons, the status bar and the About box; also Print and Restore
// Backup.

#include "folvane/folvane_commands.h"

#include "controls/edit/kx_keystroke.h"
#include "controls/kx_image_control.h"
#include "core/text/kx_codepage.h"
#include "dialogs/kx_about_window.h"
#include "dialogs/kx_system_service_windows.h"
#include "draw/kx_interface_menu.h"
#include "files/paths/kx_narrow_path.h"
#include "folvane/document_text.h"
#include "folvane/folvane_text.h"
#include "folvane/folvane_window.h"
#include "folvane/welcome_panel.h"
#include "system/config/kx_setting.h"
#include "system/process/kx_pump.h"
#include "system/report/kx_update_check.h"
#include "platform/win/pf_win_keys.h"
#include "platform/win/pf_win_keystate.h"
#include "window/kx_message_box.h"
#include "window/kx_window_menu.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace kx {

namespace {

// The product's own name and version, as the About box shows them.
constexpr const char* k_editor_name = "Folvane";
constexpr const char* k_editor_version = "24.0";

// The process-wide toolbar text state: -1 before any window set it.
int g_text_state = -1;

// UTF-8 text becomes UTF-16 by way of a wide String, because multibyte_to_wide writes into a
// String and u16_of_wide then copies it into the standard string type that status_part_set and
// part_text_set_w callers work with.
std::u16string u16_of_utf8(const String& utf8)
{
    // An empty text returns before its data pointer is used, so a String that has no buffer is
    // fine here.
    if (utf8.length <= 0)
        return {};
    String w;
    multibyte_to_wide(utf8.data, utf8.length, w, CP_UTF8_CODEPAGE);
    return u16_of_wide(w);
}

// Shortcut texts are ASCII.
std::u16string u16_of_ascii(const String& s)
{
    std::u16string out;
    // The cast to unsigned char comes first because plain char may be signed: the byte 0xE9 would
    // otherwise widen to 0xFFE9 instead of 0x00E9.
    for (int i = 0; i < s.length; ++i)
        out.push_back(char16_t(static_cast<unsigned char>(s.data[i])));
    return out;
}

} // namespace

// --- Tables ---

// Glyphs stand for the pictures: each button its own, except the shared
// ones (Insert Date/Time with Calendar, the two Prints) and the integer
// steps, which carry the plus and minus (values 2 and 3).
const FolvaneToolButton folvane_tool_buttons[] = {
    {11373, "New Document", "Create a new document.", "New", nullptr, false, false, 8},
    {11374, "Open Document", "Open a document file of your choosing.", "Open", "Ctrl+O", false, false, 47},
    {16001, "Open Nonstandard Document",
     "Open a document that is unicode with no byte order mark, or 8-bit characters in a different character set.",
     "Open\nNonstandard", nullptr, true, false, 48},
    {11375, "Save Document", "Save the document back to its file.", "Save", "Ctrl+S", false, false, 51},
    {11158, "Save Document As", "Save the document to a different file of your choosing.", "Save\nAs", nullptr, false,
     false, 50},
    {11376, "Close Document", "Close the document.", "Close", nullptr, false, true, 1},
    {16000, "Print", "Print the document.", nullptr, "Ctrl+P", true, false, 17},
    {11464, "Restore Backup", "Recover a backup of a document.", "Restore\nBackup", nullptr, true, false, 43},
    {102, "File Information", "Display information about the file.", "File\nInformation", nullptr, true, false, 12},
    {16014, "Import HTML As Text", "Import the text from an HTML file.", "Import HTML\nAs Text", nullptr, true, false,
     49},
    {11398, "Associate", "Make Folvane the default application for a specified file type.", nullptr, nullptr, true,
     false, 66},
    {16002, "Preferences", "Edit the global preferences.", nullptr, nullptr, true, true, 14},
    {11221, "Cut", "Cut the currently selected text to the clipboard.", nullptr, "Ctrl+X", false, false, 6},
    {11219, "Copy", "Copy the currently selected text to the clipboard.", nullptr, "Ctrl+C", false, false, 16},
    {11196, "Paste", "Paste the text in the clipboard.", nullptr, "Ctrl+V", false, false, 20},
    {11184, "Select All", "Select the entire document.", "Select\nAll", "Ctrl+A", true, false, 9},
    {11222, "Undo", "Undo the last change.", nullptr, "Ctrl+Z", false, false, 41},
    {11132, "Redo", "Redo the last undone change.", nullptr, "Ctrl+Y", true, true, 37},
    {11182, "Search", "Search the document for text.", nullptr, "Ctrl+F", false, false, 13},
    {11224, "Search and Replace", "Search and replace one piece of text with another.", "Search &\nReplace", "Ctrl+R",
     false, false, 29},
    {11173, "Continue Search", "Continue the search for the next occurrence.", "Continue\nSearch", "F3", false, true,
     62},
    {11245, "Alphabetize Paragraphs", "Alphabetize the document's paragraphs.", "Alphabetize\nParagraphs", nullptr,
     true, false, 76},
    {11185, "Bookmark Retrieve", "Move the caret to the bookmark.", "Bookmark\nRetrieve", "Ctrl+B", true, false, 78},
    {11186, "Bookmark Set", "Set a bookmark at the current caret position.", "Bookmark\nSet", "Ctrl+Shift+B", true,
     false, 15},
    {11155, "Calculator", "Display the calculator.", nullptr, "Ctrl+L", false, false, 65},
    {11156, "Calendar", "Display the calendar.", nullptr, "Ctrl+D", false, false, 18},
    {11161, "Character Map", "Display the entire set of characters.", "Character\nMap", "Ctrl+M", false, false,
     FOLVANE_GLYPH_CHARMAP_8},
    {11473, "Case: Convert Lower", "Convert characters to lower case.", "Convert\nLower Case", "Ctrl+Shift+L", true,
     false, 27},
    {11475, "Case: Convert Upper", "Convert characters to upper case.", "Convert\nUpper Case", "Ctrl+Shift+U", true,
     false, 23},
    {11400, "Delete Current Line", "Delete the line that the caret is on.", "Delete\nLine", "Ctrl+Q", true, false, 4},
    {11470, "Discard Duplicate Paragraphs", "Discard duplicate paragraphs, so that every paragraph is unique.",
     "Dedup\nParagraphs", nullptr, true, false, 30},
    {11411, "Discard Paragraphs Containing", "Discard paragraphs that contain a piece of specified text.",
     "Discard\nParagraphs", nullptr, true, false, 5},
    {11256, "Indent/Space", "Indent the selection with a space.", "Indent\n(Space)", nullptr, true, false, 69},
    {11249, "Indent/Tab", "Indent the selection with a tab.", "Indent\n(Tab)", nullptr, true, false, 63},
    {11448, "Insert Date/Time", "Insert the current date/time.", "Insert\nDate", "Ctrl+Shift+D", true, false, 18},
    {11057, "Integer/Increment", "Increment the integer at the caret.", "Integer\nIncrement", "Alt+Plus", true, false,
     2},
    {11056, "Integer/Decrement", "Decrement the integer at the caret.", "Integer\nDecrement", "Alt+Minus", true, false,
     3},
    {11281, "Jump to Line", "Move the caret to a line of your choosing.", "Jump To\nLine", "Ctrl+J", true, false, 39},
    {11283, "Jump to Character Offset", "Move the caret to a character index of your choosing.", "Jump To\nOffset",
     "Ctrl+Shift+J", true, false, 35},
    {11120, "Macro Manager", "Manage all keyboard macros.", "Macro\nManager", "Ctrl+Shift+M", false, false, 77},
    {11284, "Macro Record", "Start/stop recording a keyboard macro.", "Macro\nRecord", "Ctrl+Shift+R", false, false,
     11},
    {11286, "Macro Play", "Play the recorded keyboard macro.", "Macro\nPlay", "Ctrl+Shift+P", false, false, 21},
    {11250, "Normalize Spaces", "Reduce multiple spaces into a single space.  Two spaces will follow a period.",
     "Normalize\nSpaces", nullptr, true, false, 7},
    {16000, "Print", "Print the document.", "Print", "Ctrl+P", true, false, 17},
    {11478, "Randomize Paragraphs", "Randomize the order of the document's paragraphs.", "Randomize\nParagraphs",
     nullptr, true, false, 14},
    {11265, "Reverse Paragraphs", "Reverse the order of the document's paragraphs.", "Reverse\nParagraphs", nullptr,
     true, false, 29},
    {11480, "Reverse Characters", "Reverse the order of the document's characters.", "Reverse\nCharacters", nullptr,
     true, false, 30},
    {11407, "Speak", "Use the operating system's text-to-speech feature to recite the document/selection.", nullptr,
     "Alt+Shift+S", true, false, 25},
    {11257, "Spell Check", "Begin a spell-check.", "Spell\nCheck", "Ctrl+E", false, false, 75},
    {11380, "Statistics", "Display various statistics about the document.", nullptr, nullptr, false, false, 10},
    {11479, "Trim Trailing Spaces", "Discard all spaces and tabs from the end of each line.", "Trim\nSpaces", nullptr,
     true, false, 64},
    {11251, "Unindent", "Unindent the current selection.", nullptr, nullptr, true, false, 73},
    {11228, "Visit Hyperlink", "Open, in a web browser, the hyperlink that is at the caret.", "Visit\nHyperlink",
     "Ctrl+H", false, true, 36},
};
// Computed from the array, so a new row needs no second edit. It counts buttons, not commands: id
// 16000 has two rows, a hidden Print without a label near the start and a labelled one further
// down.
const size_t folvane_tool_button_count = sizeof folvane_tool_buttons / sizeof folvane_tool_buttons[0];

// The commands that need text to work on. enable_states_update switches them together as a
// document goes between empty and not empty. Paste is left out because it works in an empty
// document, and Undo and Redo because their state comes from the undo list.
const int32_t folvane_text_buttons[] = {11221, 11219, 11182, 11224, 11173, 11185, 11186, 11257, 11380, 11245, 11470,
                                        11256, 11249, 11281, 11283, 11250, 11478, 11265, 11480, 11479, 11251};
const size_t folvane_text_button_count = sizeof folvane_text_buttons / sizeof folvane_text_buttons[0];

// The hint for each command id, copied into the status bar by status_bar_apply when it creates the
// bar. That loop stops at the first id that is not above zero, so the closing {0, nullptr} row
// must stay last; a zero id placed earlier would cut off every row after it.
const FolvaneCommandText folvane_command_texts[] = {
    // This window's commands.
    {11373, "Create a new document."},
    {11374, "Open a document (Ctrl+O)."},
    {16001, "Open a document in a different character set."},
    {11375, "Save the document (Ctrl+S)."},
    {11158, "Save the document to a new file."},
    {11376, "Close the document."},
    {16000, "Print the document (Ctrl+P)."},
    {11140, "Exit this program (Ctrl+F4)."},
    {16014, "Import an HTML file, converting it to plain text."},
    {11464, "Recover a backup of a changed document."},
    {11102, "Explore the folder where the document is located."},
    {16020, "Determines if the Byte Order Mark is saved to the file.  The file is treated as 8-bit without it."},
    {16021, "Determines if the Byte Order Mark is saved to the file.  The file is treated as 8-bit without it."},
    {102, "Display information about the file."},
    {11398, "Associate a file type with Folvane."},
    {11399, "Disassociate a file type from Folvane."},
    {16004, "Register Folvane as the View Source editor."},
    {16002, "Edit some global preferences for Folvane."},
    {16007, "If checked, right clicking on any file will present an 'Open With Folvane' option."},
    {11171, "If checked, when Folvane is launched, it will automatically reopen that document that was open at the "
            "time that Folvane was last closed."},
    {16008, "If checked, Folvane will report when another program has changed the document."},
    {16018, "If checked, double clicking on a word to select it will also select all spaces that follow the word."},
    {16019, "If checked, a faint line is drawn between each line of text."},
    {16005, "If checked, this status bar is visible."},
    {11529, "If checked, the toolbar is visible."},
    {12948, "If checked, the Recent Documents on the Welcome Panel are sorted."},
    {11169, "If checked, the document's full path is displayed on the caption."},
    {11081, "If checked, the document is locked while it is being edited."},
    {11168, "If checked, a history of recent documents is displayed on the File menu."},
    {12945, "If checked, when no document is open, the Welcome Panel will appear.  Otherwise, a new document is "
            "automatically created."},
    {15000, "Determines what character set is used to display extended ASCII characters (codes 128-255)."},
    {16012, "Determines the size of characters (8 or 16 bits), and how the document file is encoded."},
    {16022, "Sets the document to using 8-bit ASCII characters."},
    {16023, "Sets the document to using UTF-8 encoding, which supports 16-bit unicode characters."},
    {16024, "Sets the document to using 16-bit unicode characters (little endian)."},
    {16025, "Sets the document to using 16-bit unicode characters (big endian)."},
    {11367, "Edit the order and visibility of toolbar icons."},
    {16006, "Open the help file chapter on the Options menu."},
    {11131, "If checked, a backup of all changed documents will be created when they are saved."},
    {103, "If checked, the search tool will allow search and replace strings that contain multiple lines."},
    {11570, "If checked, you may have multiple documents open simultaneously."},
    {11447, "If checked, the document is edited as wide, 16-bit characters.  Otherwise, it is edited as narrow, 8-bit "
            "characters."},
    // The editbox's and the framework's commands.
    {11377, "Open the help file."},
    {11378, "Display the program's name and version."},
    {11276, "Display the program's revision history."},
    {11349, "Visit the program's website."},
    {11348, "Send a message to the program's makers."},
    {11123, "Look for a new version of Folvane."},
    {11221, "Remove the selected text and place it in the Clipboard (Ctrl+X)."},
    {11219, "Copy the selected text to the Clipboard (Ctrl+C)."},
    {11196, "Insert the text in the Clipboard (Ctrl+V)."},
    {11182, "Search the document for text (Ctrl+F)."},
    {11224, "Search and replace one piece of text with another (Ctrl+R)."},
    {11173, "Continue the search for the next occurrence (F3)."},
    {11222, "Undo the last change (Ctrl+Z)."},
    {11186, "Set a bookmark at the current caret position (Ctrl+Shift+B)."},
    {11185, "Move the caret to the bookmark (Ctrl+B)."},
    {11155, "Display the calculator (Ctrl+L)."},
    {11156, "Display the calendar (Ctrl+D)."},
    {11161, "Display the entire set of characters (Ctrl+M)."},
    {11162, "Display the set of 8-bit characters."},
    {11163, "Display the set of unicode characters."},
    {11120, "Manage all keyboard macros (Ctrl+Shift+M)."},
    {11284, "Start/stop recording a keyboard macro (Ctrl+Shift+R)."},
    {11286, "Play the recorded keyboard macro (Ctrl+Shift+P)."},
    {11257, "Begin a spell-check (Ctrl+E)."},
    {11380, "Display various statistics about the document."},
    {11184, "Select the entire document (Ctrl+A)."},
    {11132, "Redo the last undone change (Ctrl+Y)."},
    {11160, "Insert the contents of a file."},
    {11228, "Open, in a web browser, the hyperlink that is at the caret (Ctrl+H)."},
    {11245, "Alphabetize the document's paragraphs."},
    {11072, "Convert the case of the characters."},
    {11473, "Convert characters to lower case (Ctrl+Shift+L)."},
    {11475, "Convert characters to upper case (Ctrl+Shift+U)."},
    {11474, "Convert characters to sentence case."},
    {11477, "Convert characters to title case."},
    {11476, "Toggle the case of the characters."},
    {11073, "Encode or decode the text."},
    {11490, "Decode the text from HTML."},
    {11492, "Decode the text from URL encoding."},
    {11481, "Decode the text from BASE64."},
    {11105, "Decode the text from hex."},
    {11103, "Decode the text from a MIME header."},
    {11483, "Decode the text from Quoted-Printable."},
    {11485, "Decode the text from UTF-7."},
    {11493, "Decode the text from UTF-8."},
    {11487, "Decode the text from UUENCODE."},
    {11489, "Encode the text to HTML."},
    {11491, "Encode the text to URL encoding."},
    {11482, "Encode the text to BASE64."},
    {11106, "Encode the text to hex."},
    {11484, "Encode the text to Quoted-Printable."},
    {11486, "Encode the text to UTF-7."},
    {11496, "Encode the text to UTF-8."},
    {11488, "Encode the text to UUENCODE."},
    {11400, "Delete the line that the caret is on (Ctrl+Q)."},
    {11470, "Discard duplicate paragraphs, so that every paragraph is unique."},
    {11411, "Discard paragraphs that contain a piece of specified text."},
    {11256, "Indent the selection with a space."},
    {11249, "Indent the selection with a tab."},
    {11281, "Move the caret to a line of your choosing (Ctrl+J)."},
    {11283, "Move the caret to a character index of your choosing (Ctrl+Shift+J)."},
    {11250, "Reduce multiple spaces into a single space.  Two spaces will follow a period."},
    {11478, "Randomize the order of the document's paragraphs."},
    {11265, "Reverse the order of the document's paragraphs."},
    {11480, "Reverse the order of the document's characters."},
    {11394, "Save the text to a file."},
    {11479, "Discard all spaces and tabs from the end of each line."},
    {11251, "Unindent the current selection."},
    {11012, "Print the document."},
    {11407, "Recite the document or the selection (Alt+Shift+S)."},
    {11448, "Insert the current date/time (Ctrl+Shift+D)."},
    {11056, "Decrement the integer at the caret (Alt+Minus)."},
    {11057, "Increment the integer at the caret (Alt+Plus)."},
    {11346, "If checked, the text is shown in a fixed-pitch font."},
    {11343, "If checked, typing overwrites the text at the caret."},
    {11227, "If checked, long lines are broken at the window's edge."},
    {11497, "Change the size of the text."},
    {11126, "Edit the colors and surfaces of the interface."},
    {11121, "Enlarge the interface (F11)."},
    {11122, "Shrink the interface (F12)."},
    {11302, "Pick a color from anywhere on the screen."},
    {11191, "Open the help file chapter on the Interface menu."},
    {11372, "Capture an image of the control."},
    {11390, "Browse the skins and choose one."},
    {11098, "Change to the next skin."},
    {11099, "Change to the previous skin."},
    {11460, "Display the system tools."},
    {11537, "Inspect the contents of the clipboard."},
    {11551, "Test regular expressions."},
    {11518, "Center the window on the screen."},
    {11371, "Capture an image of the window (PrtSc)."},
    {11199, "Enlarge the window (Shift+F6)."},
    {11134, "Minimize the window (Ctrl+F6)."},
    {11133, "Maximize the window."},
    {11401, "Maximize the window over the left half of the screen (Ctrl+Alt+F6)."},
    {11402, "Maximize the window over the right half of the screen (Ctrl+Alt+F7)."},
    {11139, "Close the window."},
    {11137, "Refresh the window (Alt+F5)."},
    {11201, "Shrink the window (Shift+F7)."},
    {11136, "Restore the window from its maximized size (Ctrl+F7)."},
    {11177, "If checked, the window stays above all other windows."},
    {11079, "If checked, no balloon help is shown."},
    {11225, "If checked, the window is minimized to the notification area."},
    {11417, "If checked, the toolbar shows no tips."},
    {11494, "Change the window's transparency."},
    {11220, "Choose the skin of the interface."},
    {11181, "Change the interface's preferences."},
    {14059, "Change this interface preference."},
    {14120, "Change this interface preference."},
    {14018, "Change this interface preference."},
    {14020, "Change this interface preference."},
    {14022, "Change this interface preference."},
    {14112, "Change this interface preference."},
    {14030, "Change this interface preference."},
    {14023, "Change this interface preference."},
    {14025, "Change this interface preference."},
    {14104, "Change this interface preference."},
    {14054, "Change this interface preference."},
    {14111, "Change this interface preference."},
    {14084, "Change this interface preference."},
    {0, nullptr},
};

// One set of hooks for the whole process, built on first use and returned by reference so that an
// installer can fill it in. A null member means the feature is absent: command_states_update greys
// its menu entry and folvane_command does nothing for it.
FolvaneAssociationHooks& folvane_association_hooks()
{
    static FolvaneAssociationHooks hooks;
    return hooks;
}

namespace {

// The backup browser that runs unless a caller has put another function in folvane_restore_run.
// The file to open comes back in path; backup_restore_command takes an empty path as nothing to
// open.
bool restore_run_default(WindowBase* owner, const String& folder, String& path)
{
    return restore_backup_run(owner, folder, String(), path);
}

} // namespace

// Returned by reference so that a caller can replace the function, for instance to answer without
// a window. Setting it to null is allowed: backup_restore_command checks for that and stops.
FolvaneRestoreRun& folvane_restore_run()
{
    static FolvaneRestoreRun run = restore_run_default;
    return run;
}

int folvane_text_state_get() { return g_text_state; }
// Back to -1, which matches neither 0 nor 1, so the next enable_states_update sets every text
// button afresh whatever the document holds.
void folvane_text_state_reset() { g_text_state = -1; }

// --- The editbox's notices ---

bool FolvaneEditbox::key_down(uint32_t key, uint32_t modifiers)
{
    // The base class handles the key first, so the caret, the text and the undo list already have
    // their new values when the status bar and the buttons are refreshed from them.
    const bool taken = Editbox::key_down(key, modifiers);
    // The refresh happens whether or not the key was taken. An editbox without an owner window
    // works as a plain Editbox.
    if (owner) {
        owner->status_position_update();
        owner->enable_states_update();
    }
    return taken;
}

bool FolvaneEditbox::mouse_up(int x, int y, uint32_t flags)
{
    // A click can move the caret but changes no text, so the position parts are refreshed here and
    // the button states are left alone.
    const bool taken = Editbox::mouse_up(x, y, flags);
    if (owner)
        owner->status_position_update();
    return taken;
}

void FolvaneEditbox::change_end()
{
    // Called at the end of a change to the text, including changes that come from no key, such as
    // a paste from a menu. The base class finishes first so that the length and undo list read
    // below are final.
    Editbox::change_end();
    if (owner) {
        owner->status_position_update();
        owner->enable_states_update();
    }
}

// --- Commands ---

bool FolvaneWindow::folvane_command(int32_t id)
{
    FolvaneAssociationHooks& assoc = folvane_association_hooks();
    // True means the id belongs to this window, even when there was nothing to do, such as no open
    // document or a null hook. That keeps command() from offering the same id to the editbox and
    // the base class.
    switch (id) {
    case FOLVANE_DOCUMENT_TYPE_MENU:
        document_type_menu_show();
        return true;
    case FOLVANE_FILE_INFORMATION:
        file_information_command();
        return true;
    case FOLVANE_MULTILINE_SEARCH:
        // The menu entry for this setting is not bound to a variable, unlike most options, so the
        // value is flipped here. When the setting does not exist the command does nothing.
        if (Korvex_Setting* s = setting_get(FOLVANE_MULTILINE_SETTING))
            s->current_value = Var(!setting_get_bool(FOLVANE_MULTILINE_SETTING));
        return true;
    case FOLVANE_FILE_SUMMARY:
        // The index is that of the current document, so the summary set is the one for the tab in
        // front.
        tab_summary_set(current_index_get());
        return true;
    case COMMAND_PRINT:
    case 11012:
    case FOLVANE_PRINT_COMMAND:
        // From the welcome panel its selected document is printed.
        if (welcome_panel_shown() && welcome_selected_open() != 1)
            return true;
        print(0);
        return true;
    case FOLVANE_POSITION_UPDATE:
        status_position_update();
        return true;
    case FOLVANE_LOCK_FILE:
        // The menu has already flipped lock_file; this brings the open documents into line with it
        // before the other windows are told.
        lock_apply();
        settings_broadcast();
        return true;
    case FOLVANE_FOLDER_EXPLORE:
        last_folder_explore();
        return true;
    case COMMAND_UPDATE_CHECK:
        (void)check_for_update(this, 0);
        return true;
    case FOLVANE_CREATE_BACKUPS:
        settings_broadcast();
        return true;
    case FOLVANE_CALCULATOR:
        // Without an open document there is no editbox to own the calculator, and the command ends
        // quietly. The same holds for the calendar below.
        if (FolvaneEditbox* box = current_editbox_get())
            (void)box->calculator_open();
        return true;
    case FOLVANE_CALENDAR:
        if (FolvaneEditbox* box = current_editbox_get())
            (void)box->calendar_insert_date();
        return true;
    case FOLVANE_CHARACTER_MAP_8:
    case FOLVANE_CHARACTER_MAP_16:
        // Each map serves one character width: the 8-bit command acts on a narrow document and the
        // 16-bit command on a wide one. On a mismatch nothing opens. The focus goes to the
        // document first, before the map is opened over it.
        if (FolvaneEditbox* box = current_editbox_get(); box && box->wide() == (id == FOLVANE_CHARACTER_MAP_16)) {
            (void)box->focus_set(true);
            (void)box->character_map_open();
        }
        return true;
    case FOLVANE_RECORD_HISTORY:
        // Cleared whichever way the option went: switching it off leaves no old entries behind,
        // and switching it on starts from an empty list.
        file_history_clear();
        settings_broadcast();
        return true;
    case FOLVANE_FULL_PATH:
        // This window's caption is redone directly, and the broadcast follows for the setting
        // itself.
        title_update();
        settings_broadcast();
        return true;
    case FOLVANE_WORD_BREAK_TOGGLE:
        // The comparison turns the current state round: 0 gives true and any other value gives
        // false. word_break_set does the storing, so nothing may flip the field before this point.
        word_break_set(word_break == 0);
        return true;
    case FOLVANE_INSERT_MODE:
        // The qualified call runs Editbox's own handler directly, without going through virtual
        // dispatch to a version in a derived class.
        if (FolvaneEditbox* box = current_editbox_get())
            (void)box->Editbox::menu_command(FOLVANE_INSERT_MODE);
        return true;
    case FOLVANE_FIXED_PITCH_TOGGLE:
        fixed_pitch_set(fixed_pitch == 0);
        return true;
    case FOLVANE_CUSTOMIZE_TOOLBAR:
        // Settings are broadcast when customize() reports a change; a cancelled dialog leaves them
        // as they were.
        if (toolbar.toolbar.customize())
            settings_broadcast();
        return true;
    case FOLVANE_TOOLBAR_VISIBLE:
        // The menu and the toolbar's own menu toggled the field.
        if (toolbar_shown)
            toolbar.open();
        else
            toolbar.close_bar();
        // Opening or closing the bar changes the room left for the document, so the layout is
        // computed again before the repaint.
        layout();
        invalidate();
        settings_broadcast();
        return true;
    case TOOLBAR_CMD_CHANGED:
        // The toolbar's rows or size changed: its strip is measured again.
        layout();
        invalidate();
        return true;
    case FOLVANE_ABOUT:
        about_show();
        return true;
    case FOLVANE_ASSOCIATE:
        // A null hook still counts as handled. The menu greys the entry in that case, but the id
        // can also arrive from other places, so the test is repeated here.
        if (assoc.associate)
            (void)assoc.associate(this);
        return true;
    case FOLVANE_DISASSOCIATE:
        if (assoc.disassociate)
            (void)assoc.disassociate(this);
        return true;
    case FOLVANE_RESTORE_BACKUP:
        backup_restore_command();
        return true;
    case DOCUMENT_WELCOME_TOGGLE:
        settings_broadcast();
        // The base class is named explicitly: a plain command() call would come back to this same
        // case and recurse without end.
        DocumentWindow::command(DOCUMENT_WELCOME_TOGGLE);
        return true;
    case WELCOME_OPEN_SELECTED:
        // The welcome panel's Open button and its list share this id. With the panel on screen the
        // selected document is opened; otherwise the command falls back to the ordinary open
        // dialog.
        if (welcome_panel_shown())
            (void)welcome_selected_open();
        else
            (void)open_command();
        return true;
    // Both ids run the same command. The argument is true for the welcome panel's button and false
    // for the File menu and the toolbar.
    case FOLVANE_WELCOME_NONSTANDARD:
    case FOLVANE_OPEN_NONSTANDARD:
        (void)open_nonstandard_command(id == FOLVANE_WELCOME_NONSTANDARD);
        return true;
    case FOLVANE_PREFERENCES:
        (void)preferences_command();
        return true;
    case FOLVANE_PRINT: {
        // Printed without questions, then the window goes.
        print(1 | 2);
        (void)destroy(CLOSE_DEFERRED);
        return true;
    }
    case FOLVANE_VIEW_SOURCE:
        if (assoc.view_source_register)
            (void)assoc.view_source_register(this);
        return true;
    case FOLVANE_STATUS_BAR_VISIBLE:
        // status_bar_apply compares statusbar_shown with the bar that exists and creates or
        // destroys it, so the field must already hold the new choice.
        status_bar_apply();
        settings_broadcast();
        return true;
    case FOLVANE_HELP_OPTIONS:
        (void)help_show(help_document, "options menu");
        return true;
    case FOLVANE_OPEN_WITH:
        // The menu entry is bound to open_with_folvane, which therefore already holds the state
        // the user asked for; it is passed on as it is, not inverted.
        if (assoc.open_with_set)
            (void)assoc.open_with_set(open_with_folvane != 0);
        settings_broadcast();
        return true;
    case FOLVANE_HELP_DOCUMENT_TYPE:
        (void)help_show(help_document, "document type");
        return true;
    // Sent by the status bar's popup, whose rows are bound to the instance's document_type. No
    // type is passed here because the choice is already in that field; what remains is to announce
    // it and show its name. The File submenu uses separate ids that go through document_type_set.
    case FOLVANE_DOCUMENT_TYPE_CHOICE:
        type_change_announce();
        status_encoding_update();
        return true;
    case FOLVANE_TYPE_CHANGED:
        // type_sync runs before the two updates, since the encoding name and the character map
        // glyph both depend on the document's type and width.
        type_sync();
        status_encoding_update();
        toolbar_images_update();
        return true;
    case FOLVANE_IMPORT_HTML:
        (void)import_html_command();
        return true;
    case FOLVANE_DOUBLE_CLICK_SPACES:
        // The option is kept per editbox as a bit, so it has to be written into each one already
        // open. An instance that has no editbox yet is passed over.
        for (int i = 0; i < instances.count; ++i)
            if (FolvaneEditbox* box = (*instances.get(i))->editbox.get()) {
                // Only EDIT2_WORD_RULE is set or cleared; the other bits of options2 hold
                // unrelated options and must survive.
                if (double_click_selects_spaces)
                    box->options2 |= EDIT2_WORD_RULE;
                else
                    box->options2 &= ~EDIT2_WORD_RULE;
            }
        return true;
    case FOLVANE_SHOW_RULES:
        rules_apply();
        return true;
    // The popup's entry is bound to the instance's use_bom, so the value has changed by now and
    // only the snapshot has to go. The File submenu's entry is not bound and uses
    // FOLVANE_USE_BOM_TOGGLE, which does the flipping itself.
    case FOLVANE_POPUP_USE_BOM:
        if (FolvaneInstance* in = current_instance_get())
            snapshot_delete(*in);
        return true;
    case FOLVANE_USE_BOM_TOGGLE:
        use_bom_toggle();
        return true;
    // Four consecutive ids, at offsets 0 to 3 from this one, stand for ASCII, UTF-8, UTF-16 little
    // endian and UTF-16 big endian. document_type_submenu_fill gives its rows ids in the same
    // order, so a change to one needs the same change in the other.
    case FOLVANE_TYPE_ASCII_SET:
        document_type_set(FOLVANE_TYPE_ASCII);
        status_encoding_update();
        return true;
    case FOLVANE_TYPE_ASCII_SET + 1:
        document_type_set(FOLVANE_TYPE_UTF8);
        status_encoding_update();
        return true;
    case FOLVANE_TYPE_ASCII_SET + 2:
        document_type_set(FOLVANE_TYPE_UTF16LE);
        status_encoding_update();
        return true;
    case FOLVANE_TYPE_ASCII_SET + 3:
        document_type_set(FOLVANE_TYPE_UTF16BE);
        status_encoding_update();
        return true;
    default:
        // Not one of this window's ids: command() goes on to the editbox and then to the base
        // class.
        return false;
    }
}

// Commands from menus, toolbar, keys and buttons pass down a chain: this window, then the current
// document's editbox, then DocumentWindow. The first to recognise the id ends it, so an id handled
// in folvane_command hides an editbox command with the same number.
void FolvaneWindow::command(int32_t id)
{
    if (folvane_command(id))
        return;
    // An editbox command may change the text or the undo list, so the buttons are brought up to
    // date at once. With no document open this step is skipped and the base class gets the id.
    if (FolvaneEditbox* box = current_editbox_get(); box && box->menu_command(id)) {
        enable_states_update();
        return;
    }
    DocumentWindow::command(id);
}

// Makes the held files match lock_file. It can be called repeatedly: documents that already hold
// their file are left alone, so a second call opens nothing twice.
void FolvaneWindow::lock_apply()
{
    for (int i = 0; i < instances.count; ++i) {
        FolvaneInstance* in = instance_get(i);
        // Instances and documents are parallel lists read with the same index: the instance holds
        // the open File and the document holds the path. An index missing from either is skipped.
        DocumentInstance* d = document_get(i);
        if (!in || !d)
            continue;
        if (!lock_file) {
            // With the option off the File object is dropped, and the loop still visits every
            // other document to do the same.
            in->file.reset();
            continue;
        }
        // A document that was never saved has no path and so no file to hold. It stays unlocked
        // until this function runs again after a save.
        if (in->file || d->path.length == 0)
            continue;
        auto f = std::make_unique<File>();
        // open() answers 0 on success here. On failure the new File is discarded and in->file
        // stays empty, so a later call tries that document again.
        if (f->open(d->path.data, FILE_OPEN_EXISTING) == 0)
            in->file = std::move(f);
    }
}

void FolvaneWindow::rules_apply()
{
    // Applied to every open document and not just the current one, so that switching tabs does not
    // show a mixture. The field is turned into a plain bool on the way.
    for (int i = 0; i < instances.count; ++i)
        if (FolvaneEditbox* box = (*instances.get(i))->editbox.get())
            box->ruled_lines_set(rules_shown != 0);
}

// --- Menus ---

void FolvaneWindow::menus_build()
{
    // The first five menus are created with a title and an id but no entries. menu_popup
    // recognises the id when the menu is about to open and builds the entries then, so ticks and
    // greyed entries reflect that moment.
    menus.menu_append("&File", nullptr)->command_id = uint32_t(FOLVANE_FILE_MENU);
    menus.menu_append("&Edit", nullptr)->command_id = uint32_t(FOLVANE_EDIT_MENU);
    menus.menu_append("&Tools", nullptr)->command_id = uint32_t(FOLVANE_TOOLS_MENU);
    menus.menu_append("&More", nullptr)->command_id = uint32_t(FOLVANE_MORE_MENU);
    menus.menu_append("&Options", nullptr)->command_id = uint32_t(FOLVANE_OPTIONS_MENU);
    Menu* interface = menus.menu_append("&Interface", nullptr);
    interface->command_id = uint32_t(COMMAND_INTERFACE_MENU);
    // The Interface menu is filled once, here, as is the Help menu below. menu_popup has no case
    // for either and leaves their entries in place.
    interface_menu_fill(interface);
    menus.menu_append("&Window", nullptr)->command_id = uint32_t(COMMAND_WINDOW_MENU);
    Menu* help = menus.menu_append("&Help", nullptr);
    menu_help_add(help);
    menu_about_add(help);
    menu_website_add(help, k_editor_name);
    menu_contact_add(help);
}

void FolvaneWindow::menu_bar_menu_prepare(Menu* menu)
{
    // This window's entries are built before the base class prepares the menu, so the base class
    // sees the finished list. A null menu is passed on untouched.
    if (menu)
        menu_popup(*menu);
    WindowBase::menu_bar_menu_prepare(menu);
}

// Rebuilds a menu by its id each time it opens. Each case clears the old entries first; without
// that, every opening would add a second copy of the list below the first.
void FolvaneWindow::menu_popup(Menu& menu)
{
    switch (int32_t(menu.command_id)) {
    case FOLVANE_FILE_MENU:
        menu.options_clear();
        file_menu_build(menu);
        break;
    case FOLVANE_EDIT_MENU:
        menu.options_clear();
        edit_menu_build(menu);
        break;
    case FOLVANE_TOOLS_MENU:
        menu.options_clear();
        tools_menu_build(menu);
        break;
    case FOLVANE_MORE_MENU:
        menu.options_clear();
        more_menu_build(menu);
        break;
    case FOLVANE_OPTIONS_MENU:
        menu.options_clear();
        options_menu_build(menu);
        break;
    case FOLVANE_DOCUMENT_TYPE_CHOICE:
        menu.options_clear();
        document_type_submenu_fill(menu);
        // Returns instead of breaking out: document_type_submenu_fill sets its own ticks and
        // greyed entries, and none of the ids handled by command_states_update are in this
        // submenu.
        return;
    default:
        // A menu with another id keeps its entries and its states.
        return;
    }
    command_states_update(menu);
}

void FolvaneWindow::command_states_update(Menu& menu)
{
    // Saving, closing, printing and the file's details need a document, so one flag decides them
    // all.
    const bool any = documents.count > 0;
    // The same list is applied to whichever menu has just been built. Most of these ids live in
    // the File menu, so for the other menus the calls find no entry, and their results are ignored
    // for that reason.
    for (const int32_t id : {DOCUMENT_SAVE, DOCUMENT_SAVE_AS, DOCUMENT_CLOSE, FOLVANE_FILE_INFORMATION,
                             FOLVANE_PRINT_COMMAND, FOLVANE_FOLDER_EXPLORE})
        (void)menu.option_enabled_set(id, any);
    (void)menu.submenu_enabled_set(FOLVANE_DOCUMENT_TYPE_CHOICE, any);
    // These entries depend on the installed hooks and not on a document: associating a file type
    // makes sense with nothing open.
    FolvaneAssociationHooks& assoc = folvane_association_hooks();
    (void)menu.option_enabled_set(FOLVANE_ASSOCIATE, assoc.associate != nullptr);
    (void)menu.option_enabled_set(FOLVANE_DISASSOCIATE, assoc.disassociate != nullptr);
    (void)menu.option_enabled_set(FOLVANE_VIEW_SOURCE, assoc.view_source_register != nullptr);
    (void)menu.option_enabled_set(FOLVANE_OPEN_WITH, assoc.open_with_set != nullptr);
}

// Called from each enable_states_update, so the button follows the hook whenever it is installed
// or removed. Before welcome_buttons_build has run the list is empty and nothing happens.
void FolvaneWindow::welcome_buttons_update()
{
    // Associate is offered once the association engine is there.
    for (auto& b : welcome_buttons)
        if (b->command == FOLVANE_ASSOCIATE)
            b->enabled_set(folvane_association_hooks().associate != nullptr);
}

void FolvaneWindow::document_type_submenu_fill(Menu& sub)
{
    // document_type is brought up to date with the document before it is read for the ticks below.
    type_sync();
    FolvaneInstance* in = current_instance_get();
    // -1 stands for no open document, so that no row is to be ticked.
    const int type = in ? in->document_type : -1;
    const struct {
        const char* text;
        int value;
        int id;
    } types[] = {{"ASCII", FOLVANE_TYPE_ASCII, 16022},
                 {"UTF-8", FOLVANE_TYPE_UTF8, 16023},
                 {"Unicode/LE", FOLVANE_TYPE_UTF16LE, 16024},
                 {"Unicode/BE", FOLVANE_TYPE_UTF16BE, 16025}};
    // Every row can be ticked and the one equal to the current type is. For a UTF-8 document the
    // second row gets both flags and the other three get MENU_CHECKABLE alone.
    for (const auto& t : types)
        (void)sub.option_add(t.text, t.id, nullptr, MENU_CHECKABLE | (t.value == type ? MENU_CHECKED : 0));
    sub.separator_add();
    // A byte order mark applies to the three Unicode types. For ASCII, or with no document, the
    // entry below is greyed and shown unticked even if use_bom is set; the field itself is not
    // changed, so the choice reappears when the type goes back to Unicode.
    const bool unicode = in && type != FOLVANE_TYPE_ASCII;
    (void)sub.option_add("Use byte order mark", FOLVANE_USE_BOM_TOGGLE, nullptr,
                         MENU_CHECKABLE | (unicode && in->use_bom ? MENU_CHECKED : 0) | (unicode ? 0 : MENU_DISABLED));
    sub.separator_add();
    (void)sub.option_add("Help - Document Type menu", FOLVANE_HELP_DOCUMENT_TYPE, nullptr, 0);
}

void FolvaneWindow::file_menu_build(Menu& menu)
{
    (void)menu.option_add("&New document", DOCUMENT_NEW, nullptr, 0);
    (void)menu.option_add("&Open document\tCtrl+O", DOCUMENT_OPEN, nullptr, 0);
    (void)menu.option_add("Open nonstandard document", FOLVANE_OPEN_NONSTANDARD, nullptr, 0);
    (void)menu.option_add("&Save document\tCtrl+S", DOCUMENT_SAVE, nullptr, 0);
    (void)menu.option_add("Save document &as", DOCUMENT_SAVE_AS, nullptr, 0);
    (void)menu.option_add("&Close document", DOCUMENT_CLOSE, nullptr, 0);
    menu.separator_add();
    // The submenu is filled right away, and menu_popup fills it again under the same id when it is
    // opened on its own. The enabled state of the whole submenu is set later by
    // command_states_update.
    if (Menu* sub = menu.submenu_add("Document type", nullptr, FOLVANE_DOCUMENT_TYPE_CHOICE))
        document_type_submenu_fill(*sub);
    menu.separator_add();
    (void)menu.option_add("File information", FOLVANE_FILE_INFORMATION, nullptr, 0);
    (void)menu.option_add("&Print\tCtrl+P", FOLVANE_PRINT_COMMAND, nullptr, 0);
    (void)menu.option_add("Restore backup", FOLVANE_RESTORE_BACKUP, nullptr, 0);
    (void)menu.option_add("Open containing folder", FOLVANE_FOLDER_EXPLORE, nullptr, 0);
    // The HTML import and the three registration entries appear when bit 0x40 of flags is set, the
    // same bit that admits "Open with Folvane" to the Options menu. Without it the menu goes
    // straight from the folder entry to the separator before Exit.
    if (flags & 0x40) {
        (void)menu.option_add("Import HTML as text", FOLVANE_IMPORT_HTML, nullptr, 0);
        menu.separator_add();
        (void)menu.option_add("Associate file type with Folvane", FOLVANE_ASSOCIATE, nullptr, 0);
        (void)menu.option_add("Disassociate", FOLVANE_DISASSOCIATE, nullptr, 0);
        (void)menu.option_add("Register as View Source editor", FOLVANE_VIEW_SOURCE, nullptr, 0);
    }
    menu.separator_add();
    (void)menu.option_add("E&xit\tCtrl+F4", COMMAND_EXIT, nullptr, 0);
}

void FolvaneWindow::edit_menu_build(Menu& menu)
{
    // The editbox supplies all the entries, so with no document open this menu is empty. The Tools
    // and More menus work the same way.
    if (FolvaneEditbox* box = current_editbox_get())
        box->edit_menu_add(menu);
}

void FolvaneWindow::tools_menu_build(Menu& menu)
{
    if (FolvaneEditbox* box = current_editbox_get())
        box->tools_menu_add(menu);
}

void FolvaneWindow::more_menu_build(Menu& menu)
{
    if (FolvaneEditbox* box = current_editbox_get())
        box->text_menu_add(menu);
}

void FolvaneWindow::options_menu_build(Menu& menu)
{
    // The editbox's own options come first. The separator is added with them, so a menu opened
    // without a document does not start with a line.
    if (FolvaneEditbox* box = current_editbox_get()) {
        box->options_menu_add(menu);
        menu.separator_add();
    }
    // Entries made with check_option_add get the address of a field of this window: the field
    // decides the tick and is flipped when the entry is chosen, before its command reaches
    // folvane_command. The cases there therefore act on the new value and must not flip it again.
    // Entries made with option_add and MENU_CHECKABLE show a tick worked out here, and their
    // command does the change.
    if (flags & 0x40)
        (void)menu.check_option_add("All file types: \"Open with Folvane\"", FOLVANE_OPEN_WITH, &open_with_folvane, 0);
    (void)menu.check_option_add("Create backups", FOLVANE_CREATE_BACKUPS, &backups_enabled, 0);
    (void)menu.check_option_add("Double click on word selects spaces", FOLVANE_DOUBLE_CLICK_SPACES,
                                &double_click_selects_spaces, 0);
    (void)menu.check_option_add("Detect external changes", DOCUMENT_DETECT_CHANGES, &detect_changes, 0);
    (void)menu.check_option_add("Full path on caption", FOLVANE_FULL_PATH, &full_path, 0);
    (void)menu.check_option_add("Lock file", FOLVANE_LOCK_FILE, &lock_file, 0);
    (void)menu.option_add("Multiline search", FOLVANE_MULTILINE_SEARCH, nullptr,
                          MENU_CHECKABLE | (setting_get_bool(FOLVANE_MULTILINE_SETTING) ? MENU_CHECKED : 0));
    (void)menu.check_option_add("Record file history", FOLVANE_RECORD_HISTORY, &record_history, 0);
    (void)menu.check_option_add("Show rules", FOLVANE_SHOW_RULES, &rules_shown, 0);
    // Offered when this window has a welcome panel to show.
    if (welcome_panel)
        (void)menu.check_option_add("Show welcome panel", DOCUMENT_WELCOME_TOGGLE, &show_welcome, 0);
    (void)menu.check_option_add("Status bar visible", FOLVANE_STATUS_BAR_VISIBLE, &statusbar_shown, 0);
    // The tick comes from whether a tab bar exists now, not from a stored field, so the entry is
    // not bound to a variable.
    if (tdi_stored)
        (void)menu.option_add("Tabbed document interface", DOCUMENT_TABBED_TOGGLE, nullptr,
                              MENU_CHECKABLE | (tab_bar ? MENU_CHECKED : 0));
    (void)menu.check_option_add("Toolbar visible", FOLVANE_TOOLBAR_VISIBLE, &toolbar_shown, 0);
    // The flag belongs to the welcome panel and is reached through a pointer. When there is none
    // the entry is left out, since there would be nothing to bind it to.
    if (uint8_t* alphabetize = welcome_alphabetize_flag())
        (void)menu.check_option_add("Welcome: alphabetize files", DOCUMENT_WELCOME_ALPHABETIZE, alphabetize, 0);
    menu.separator_add();
    (void)menu.option_add("Preferences\tAlt+P", FOLVANE_PREFERENCES, nullptr, 0);
    (void)menu.option_add("Customize toolbar", FOLVANE_CUSTOMIZE_TOOLBAR, nullptr, 0);
    menu.separator_add();
    (void)menu.option_add("Help - Options Menu", FOLVANE_HELP_OPTIONS, nullptr, 0);
}

// Fills the popup of the status bar's encoding part. False means there is no document to change,
// and document_type_menu_show then opens nothing.
bool FolvaneWindow::document_type_popup_build(Menu& menu)
{
    FolvaneInstance* in = current_instance_get();
    if (!in)
        return false;
    type_sync();
    const struct {
        const char* text;
        int value;
    } types[] = {{"ASCII", FOLVANE_TYPE_ASCII},
                 {"UTF-8", FOLVANE_TYPE_UTF8},
                 {"Unicode/LE", FOLVANE_TYPE_UTF16LE},
                 {"Unicode/BE", FOLVANE_TYPE_UTF16BE}};
    // All four rows carry the same command and differ by their value. Choosing one stores the
    // value and sends FOLVANE_DOCUMENT_TYPE_CHOICE, whereas the File submenu has a separate
    // command for each type.
    for (const auto& t : types)
        menu.option_add_ex(t.text, t.value, FOLVANE_DOCUMENT_TYPE_CHOICE, 0)->command_set(FOLVANE_DOCUMENT_TYPE_CHOICE);
    // The menu writes straight into the instance, so that document has to stay open while the menu
    // is up. The current type is then selected so that the popup opens with the right row marked.
    menu.bound_variable = &in->document_type;
    (void)menu.choice_select(in->document_type, FOLVANE_DOCUMENT_TYPE_CHOICE);
    menu.separator_add();
    (void)menu.check_option_add("Use byte order mark", FOLVANE_POPUP_USE_BOM, &in->use_bom, 0);
    menu.separator_add();
    (void)menu.option_add("Help - Document Type menu", FOLVANE_HELP_DOCUMENT_TYPE, nullptr, 0);
    return true;
}

void FolvaneWindow::document_type_menu_show()
{
    // The status bar sends the command as the button goes down: the menu
    // opens once it is up again, so that the release is not taken as a
    // choice and the menu gets the pointer and the keys.
    if (pf_get_async_key_state(PF_VK_LBUTTON) < 0 || pf_get_async_key_state(PF_VK_RBUTTON) < 0) {
        (void)timer_set(30, FOLVANE_TYPE_MENU_TIMER);
        // on_timer stops the timer and calls this function again. If the button is still down a
        // new timer is set, so the state is checked repeatedly until the release.
        return;
    }
    // The menu lives on the stack, so it is gone when this function returns; the popup below must
    // have finished with it by then.
    Menu menu;
    if (!status_bar || !document_type_popup_build(menu))
        return;
    // The press on the bar may have moved the focus to it; it goes back to
    // the document first, so that the change does not close the menu.
    if (FolvaneEditbox* box = current_editbox_get())
        (void)box->focus_set(true);
    (void)messages_pump_no_input();
    // Part 4 is the encoding part, the one status_bar_apply defines with the command that leads
    // here. Its rectangle is relative to the bar and is turned into screen coordinates, which the
    // popup needs to place itself beside it.
    Rect r = status_bar->area_rect(4);
    status_bar->rect_client_to_screen(r);
    (void)popup_menu_beside(&r, &menu, POPUP_RUN_CHOICE);
}

// --- Toolbar ---

void FolvaneWindow::toolbar_build()
{
    ToolbarControl& tb = toolbar.toolbar;
    // A button marked hidden in the table gets both flags: hidden now, and hidden as its default
    // state.
    constexpr uint32_t hidden = TOOL_HIDDEN | TOOL_HIDDEN_DEFAULT;
    // The buttons are added in table order, which is therefore their order on the bar. Hidden ones
    // are added too, so that each command has its item.
    for (size_t i = 0; i < folvane_tool_button_count; ++i) {
        const FolvaneToolButton& b = folvane_tool_buttons[i];
        (void)tb.button_add_ex(b.glyph, b.id, b.tip, b.name, b.hidden ? hidden : 0, b.label, b.shortcut);
        // Closes the group after the button just added, so group_end in the table belongs on the
        // last button of a group and not on the first of the next.
        if (b.group_end)
            tb.group_end();
    }
    (void)tb.button_add_ex(0, TOOLBAR_CMD_HELP, "Open the help file.", "Help", 0, nullptr, "F1");
    // The Help button comes after the table and is added with glyph 0. It then gets glyph 75, the
    // picture the welcome panel's Help button also uses.
    if (ToolItem* help = tb.item_find(TOOLBAR_CMD_HELP))
        help->glyph = 75;
}

// Brings the controls into line with the current document. It runs after keys, finished edits and
// editbox commands, so it is written to cost little when nothing has changed: the text buttons are
// touched when their shared state differs, and the status bar is rebuilt when its presence is
// wrong.
void FolvaneWindow::enable_states_update()
{
    DocumentWindow::enable_states_update();
    welcome_buttons_update();
    // The status bar comes with the first document and goes with the last.
    if (hwnd && (statusbar_shown && documents.count > 0) != (status_bar != nullptr))
        status_bar_apply();
    ToolbarControl& tb = toolbar.toolbar;
    // Before toolbar_build there are no items to set. Leaving here also leaves g_text_state alone;
    // recording a state now would make the first real call believe the buttons were already right.
    if (tb.items.empty())
        return;
    (void)tb.item_enable(FOLVANE_ASSOCIATE, folvane_association_hooks().associate != nullptr);
    FolvaneEditbox* box = current_editbox_get();
    // Length counts, not content: a document holding a single blank has text. No document counts
    // as empty.
    const bool has_text = box && box->length() > 0;
    // One byte for every window of the process: a window whose state the
    // byte already holds leaves its buttons as they are.
    if (int(has_text) != g_text_state) {
        // The new state is recorded as 1 or 0 and then applied to all the text buttons. Between
        // changes this whole step is skipped, which matters because the function runs on every
        // key.
        g_text_state = has_text ? 1 : 0;
        for (size_t i = 0; i < folvane_text_button_count; ++i)
            (void)tb.item_enable(folvane_text_buttons[i], has_text);
    }
    // Undo needs an entry at p and Redo needs one at p + 2. With n = 5: p = 4 gives Undo alone, p
    // = 2 gives both, and p = -1 gives Redo alone. With an empty list, n = 0, neither p = 0 nor p
    // = -2 passes. Without a document both are off because box is null.
    const int32_t p = box ? box->undo_index : 0;
    const int32_t n = box ? box->undo_list.count : 0;
    (void)tb.item_enable(FOLVANE_UNDO, box && p >= 0 && p < n);
    (void)tb.item_enable(FOLVANE_REDO, box && p >= -2 && p < n - 2);
}

void FolvaneWindow::toolbar_images_update()
{
    FolvaneEditbox* box = current_editbox_get();
    if (ToolItem* item = toolbar.toolbar.item_find(FOLVANE_CHARACTER_MAP)) {
        // The character map button shows the map it would open: the 16-bit picture for a wide
        // document, the 8-bit one for a narrow document or none.
        const int32_t glyph = box && box->wide() ? FOLVANE_GLYPH_CHARMAP_16 : FOLVANE_GLYPH_CHARMAP_8;
        // The item is redrawn when the picture really changes, so calling this often causes no
        // flicker.
        if (item->glyph != glyph) {
            item->glyph = glyph;
            toolbar.toolbar.item_invalidate(item);
        }
    }
    // The encoding name depends on the same document and so is refreshed along with the picture.
    status_encoding_update();
}

// --- Welcome panel ---

void FolvaneWindow::welcome_buttons_build()
{
    // The buttons are built once; a later call keeps the existing ones, and with them their
    // enabled states.
    if (!welcome_buttons.empty())
        return;
    // The commands are the ones the menus and the toolbar send, so a button needs no code of its
    // own. The two Open buttons use ids meant for the panel. A null tip_title is passed on for
    // buttons whose tip has no title.
    const struct {
        const char* text;
        const char* tip_title;
        const char* tip;
        int32_t command;
        int32_t glyph;
    } buttons[] = {
        {"Create Document", "Create", "Create a new text file.", DOCUMENT_NEW, 8},
        {"Open Document", "Open", "Open an existing text file for editing.", WELCOME_OPEN_SELECTED, 47},
        {"Open Nonstandard File", "Open Nonstandard File",
         "Open an existing file that is in a different 8-bit character set, or lacks a byte order mark.",
         FOLVANE_WELCOME_NONSTANDARD, 48},
        {"Print Document", "Print", "Print the contents of a text file.", FOLVANE_PRINT_COMMAND, 17},
        {"Import HTML To Text", nullptr, "Import the text from an HTML file.", FOLVANE_IMPORT_HTML, 49},
        {"Associate", nullptr, "Make Folvane the default application for a specified file type.", FOLVANE_ASSOCIATE,
         66},
        {"Check For Update", nullptr, "Look for a new version of Folvane.", COMMAND_UPDATE_CHECK, 43},
        {"Help", "Help", "Open the help file.", COMMAND_HELP, 75},
    };
    // The vector owns the buttons and keeps them in table order. welcome_buttons_update later
    // finds the Associate button by its command, not by its position.
    for (const auto& b : buttons) {
        auto button = std::make_unique<ButtonControl>();
        button->setup(b.text, nullptr, b.command, nullptr);
        button->glyph_set(b.glyph);
        button->tips_set(b.tip_title, b.tip, nullptr, 0);
        welcome_buttons.push_back(std::move(button));
    }
}

// --- Hot keys ---

bool FolvaneWindow::on_key_unhandled(uint32_t code, uint32_t modifiers)
{
    // True ends the key here. When it is false the base class still gets its turn, even if a
    // message has been put in the status bar.
    if (hotkey_unhandled(int(code), int(modifiers)))
        return true;
    return DocumentWindow::on_key_unhandled(code, modifiers);
}

bool FolvaneWindow::hotkey_unhandled(int key, int modifiers)
{
    // Ctrl+V on the welcome panel has no document to paste into, so one is made. The mask keeps
    // the low three modifier bits and compares them as a whole, so the combination must be Ctrl
    // with none of the others among those bits.
    if (key == 'V' && (modifiers & 7) == int(KEY_MOD_CTRL) && welcome_panel_shown()) {
        // The paste goes to the new document's editbox, which is the current one once document_new
        // succeeds. The key counts as handled even when no document could be made.
        if (document_new())
            if (FolvaneEditbox* box = current_editbox_get())
                (void)box->menu_command(11196);
        return true;
    }
    // What remains is a message for the status bar, so with the bar switched off there is nothing
    // more to do.
    if (!statusbar_shown)
        return false;
    String shortcut;
    Keystroke k;
    k.key = key;
    k.modifiers = uint32_t(modifiers);
    std::u16string text;
    // The key is named when a shortcut text can be built for it, such as "Hotkey Ctrl+K not
    // recognized."; otherwise the sentence does without a name.
    if (shortcut_text_build(k, shortcut) && shortcut.length > 0)
        text = u"Hotkey " + u16_of_ascii(shortcut) + u" not recognized.";
    else
        text = u"Hotkey not recognized.";
    (void)status_part_set(0, text);
    // False even though a message was shown: the key has not been acted on, and DocumentWindow may
    // still have a use for it.
    return false;
}

// --- Status bar ---

bool FolvaneWindow::status_part_set(int part, const std::u16string& text)
{
    // The option and the bar are both tested, because the bar is missing while no document is open
    // even when the option is on. False tells the caller that the text was not shown.
    if (!statusbar_shown || !status_bar)
        return false;
    (void)status_bar->part_text_set_w(text.c_str(), part);
    return true;
}

// Creates or removes the bar so that it exists exactly when the option is on, a document is open
// and the window has its handle. Calling it when nothing has to change keeps the existing bar and
// just refreshes its texts and the layout.
void FolvaneWindow::status_bar_apply()
{
    if (statusbar_shown && documents.count > 0 && hwnd) {
        if (!status_bar) {
            status_bar = std::make_unique<StatusBarControl>();
            if (!status_bar->create(this)) {
                // A bar that could not be created is dropped, so status_bar stays null and the
                // rest of the class treats it as absent. A later enable_states_update sees the
                // mismatch and tries again.
                status_bar.reset();
            } else {
                // Parts are numbered from 1 here while the widths are indexed from 0: i = 3
                // defines part 4 with the fourth width. That last part alone carries the command
                // that opens the document type menu. Part 0 is the message part and is not defined
                // here.
                for (int i = 0; i < 4; ++i)
                    (void)status_bar->part_define(i + 1, i == 3 ? FOLVANE_DOCUMENT_TYPE_MENU : 11000,
                                                  FOLVANE_STATUS_WIDTHS[i]);
                for (const FolvaneCommandText* t = folvane_command_texts; t->id > 0; ++t)
                    status_bar->command_text_add(t->id, t->text);
                // The toolbar keeps a plain pointer to the bar so that it can show the hints. It
                // does not own it, which is why the pointer is cleared below before the bar goes.
                toolbar.toolbar.status_bar = status_bar.get();
                // A message set before the bar existed is kept in status_text and shown now.
                if (status_text.length > 0)
                    (void)status_bar->part_text_set_w(u16_of_utf8(status_text).c_str(), 0);
            }
        }
    } else if (status_bar) {
        // The order matters: the toolbar lets go of its pointer, the space reserved under the
        // bar's address is given back while that address is still known, and then the bar is
        // destroyed and freed.
        toolbar.toolbar.status_bar = nullptr;
        content_rect_unreserve(intptr_t(status_bar.get()));
        status_bar->destroy_bar();
        status_bar.reset();
    }
    // Both updates return at once when there is no bar, so they can run after either branch. The
    // layout follows because the room for the document has changed.
    status_position_update();
    status_encoding_update();
    layout();
    invalidate();
}

namespace {

// A count with "," between the groups of three digits.
std::u16string grouped(int64_t v)
{
    // The sign is taken off first so that the grouping counts digits alone.
    const std::string digits = std::to_string(v < 0 ? -v : v);
    std::u16string out = v < 0 ? u"-" : u"";
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in when the digits still to come are a multiple of three. For 1234567 that
        // is at i = 1 (6 left) and i = 4 (3 left), giving 1,234,567. The test i > 0 keeps 123456
        // from starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out.push_back(u',');
        out.push_back(char16_t(digits[i]));
    }
    return out;
}

} // namespace

void FolvaneWindow::status_position_update()
{
    if (!statusbar_shown || !status_bar)
        return;
    FolvaneEditbox* box = current_editbox_get();
    // Without a document parts 1 to 3 are emptied so that no old numbers stay behind. Part 4 is
    // the business of status_encoding_update.
    if (!box) {
        for (int part = 1; part <= 3; ++part)
            (void)status_bar->part_text_set_w(u"", part);
        return;
    }
    const int32_t line = box->caret_line_get();
    const int32_t lines = box->layout_text.line_count();
    // Line and column count from 0 and are shown from 1, while the line's length is shown as it
    // is. At the end of the line "abc" the column is 3 and the bar reads "Column 4/3".
    const int32_t column = box->caret_column_get();
    // The line's length without its line break.
    int32_t line_length = std::max(0, box->layout_text.line_length(line));
    const int32_t start = box->line_start_get(line);
    // Breaks are stripped from the end one unit at a time, which covers "\n", "\r" and the pair.
    // For "abc\r\n" a length of 5 becomes 3. The test for a length above zero comes first, so an
    // empty line never looks at the unit before its start.
    while (line_length > 0 && (box->unit_at(start + line_length - 1) == u'\n' ||
                               box->unit_at(start + line_length - 1) == u'\r'))
        --line_length;
    (void)status_bar->part_text_set_w((u"Line " + grouped(line + 1) + u"/" + grouped(lines < 1 ? 1 : lines)).c_str(),
                                      1);
    (void)status_bar->part_text_set_w((u"Column " + grouped(column + 1) + u"/" + grouped(line_length)).c_str(), 2);
    // The size of the text as it is being edited: two bytes for each unit of a wide document, one
    // for a narrow one. 1500 wide units give 3000 bytes, however the file is encoded. Widening to
    // 64 bits before the multiplication keeps a long document from overflowing.
    const int64_t bytes = int64_t(box->length()) * (box->wide() ? 2 : 1);
    (void)status_bar->part_text_set_w(u16_of_wide(String::from_byte_size_w(bytes)).c_str(), 3);
}

void FolvaneWindow::status_encoding_update()
{
    if (!statusbar_shown || !status_bar)
        return;
    // The name is asked for when there is a document; otherwise the empty text clears the part.
    const char* name = current_instance_get() ? encoding_name_get() : "";
    status_bar->text_set(name, 4);
}

void FolvaneWindow::on_timer(int32_t id)
{
    // The timer is stopped before the menu function runs, because that function sets the same
    // timer again while a button is held. Stopping it afterwards would cancel the new one and the
    // menu would not open.
    if (uint32_t(id) == FOLVANE_TYPE_MENU_TIMER) {
        (void)timer_kill(FOLVANE_TYPE_MENU_TIMER);
        document_type_menu_show();
        return;
    }
    DocumentWindow::on_timer(id);
}

void FolvaneWindow::on_size(int32_t width, int32_t height)
{
    // A new width can break the lines differently and so change the line and column numbers. The
    // update is posted as a command instead of being made here, so it is handled later through
    // folvane_command.
    DocumentWindow::on_size(width, height);
    (void)command_post(FOLVANE_POSITION_UPDATE);
}

// --- About, Print, Restore Backup ---

void FolvaneWindow::about_show()
{
    AboutWindow box;
    // The name becomes a std::string first because two character pointers cannot be joined with +.
    // The result is "Folvane 24.0".
    const std::string text = std::string(k_editor_name) + " " + k_editor_version;
    TextControl* t = box.form.text_add(0, text.c_str());
    t->text_zoom_set(1.4);
    t->layout_text.format_code_set(TEXT_FORMAT_CENTRED);
    box.form.button_divider_add();
    // The OK button is the one control the user can act on; it is made the default so that Enter
    // closes the box.
    ButtonControl* ok = box.form.ok_default_add();
    ok->default_set();
    (void)box.run(this, "About");
}

void FolvaneWindow::print(int print_flags)
{
    (void)print_flags;
    FolvaneEditbox* box = current_editbox_get();
    // With no document there is nothing to print and the call does nothing.
    if (!box)
        return;
    // The document's name without its extension is handed to the print call; a document that has
    // no name yet is printed under the editor's name.
    std::u16string name = u16_of_wide(current_name_no_extension_get_w());
    if (name.empty())
        name = u"Folvane";
    box->print(name.c_str());
}

void FolvaneWindow::backup_restore_command()
{
    // The user is asked about the open document's changes before the backup window appears. A
    // refusal ends the command with everything as it was.
    if (!close_query(0))
        return;
    String restored;
    const FolvaneRestoreRun run = folvane_restore_run();
    // Three ways to stop, tested in this order: no function installed, the function reports that
    // nothing was restored, or it succeeds without giving a path.
    if (!run || !run(this, backup_folder_get(), restored) || restored.length == 0)
        return;
    // open() takes an 8-bit path, so the restored path is converted first. The file is then opened
    // like any document the user picks.
    String narrow;
    path_to_narrow(restored, narrow, 0);
    (void)open(narrow.data ? narrow.data : "", DOCUMENT_OPEN_ORDINARY);
}

} // namespace kx
