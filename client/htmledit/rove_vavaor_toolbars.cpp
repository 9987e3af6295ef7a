// The pane's two toolbars: their tables, how a toolbar is filled from one,
// the editor toolbar's two resets and the source toolbar's undo rule.

#include "client/htmledit/rove_vavaor_pane.h"

#include "window/kx_menu.h"

namespace ostrel {

namespace {

using K = RoveToolKind;

RoveToolRow b(const char* text, const char* label, int32_t command, const char* shortcut, bool hidden,
              const char* tip)
{
    return RoveToolRow{K::button, text, label, command, shortcut, hidden, tip};
}
RoveToolRow end() { return RoveToolRow{K::group_end, nullptr, nullptr, 0, nullptr, false, nullptr}; }
RoveToolRow caption(const char* text) { return RoveToolRow{K::caption, text, nullptr, 0, nullptr, false, nullptr}; }
RoveToolRow menu(const char* text, int32_t command, const char* tip)
{
    return RoveToolRow{K::menu_button, text, nullptr, command, nullptr, false, tip};
}
RoveToolRow entry(const char* text, int32_t command)
{
    return RoveToolRow{K::menu_entry, text, nullptr, command, nullptr, false, nullptr};
}
RoveToolRow combo(const char* text, int32_t command, const char* tip)
{
    return RoveToolRow{K::combobox, text, nullptr, command, nullptr, false, tip};
}
RoveToolRow choice(const char* text, int32_t command)
{
    return RoveToolRow{K::combo_entry, text, nullptr, command, nullptr, false, nullptr};
}

} // namespace

const std::vector<RoveToolRow>& rove_source_toolbar_table()
{
    static const std::vector<RoveToolRow> table = {
        b("Validate CSS", "Validate\nCSS", 16343, nullptr, false, "Check the style sheet syntax for errors."),
        b("Validate HTML", "Validate\nHTML", 16317, nullptr, false, "Check the HTML syntax for errors."),
        b("Verify Links", "Verify\nLinks", 16345, nullptr, false, "Check if the hyperlinks point to a valid web page."),
        b("Insert Line-Breaks", "Insert\nLine-Breaks", 11269, nullptr, true,
          "Wrap all lines to keep them under a specified limit."),
        b("Compress HTML", "Compress\nHTML", 16363, nullptr, true,
          "Reduce the size of the HTML code without changing its appearance."),
        b("Reformat", "Reformat", 16353, nullptr, true, "Reformat the HTML source code."),
        b("Neutralize Characters", "Neutralize\nCharacters", 16348, nullptr, false,
          "Convert all non-ASCII characters to their encoded form."),
        b("View In Browser", "View In\nBrowser", 11278, "Ctrl+P", false, "View the HTML document in a browser."),
        end(),
        b("Cut", nullptr, 11221, "Ctrl+X", false, "Cut the currently selected text to the clipboard."),
        b("Copy", nullptr, 11219, "Ctrl+C", false, "Copy the currently selected text to the clipboard."),
        b("Paste HTML", "Paste\nHTML", 11196, "Ctrl+V", false, "Paste HTML code.  Only non-ASCII characters are encoded."),
        b("Paste Text", "Paste\nText", 11197, "Ctrl+Alt+V", false, "Paste text.  All problematic characters are encoded."),
        b("Paste Unmodified", "Paste\nUnmodified", 11516, "Ctrl+Shift+V", false,
          "Paste the text in the clipboard without encoding."),
        b("Select All", "Select\nAll", 11184, "Ctrl+A", true, "Select the entire document."),
        b("Undo", nullptr, 11222, "Ctrl+Z", false, "Undo the last change."),
        b("Redo", nullptr, 11132, "Ctrl+Y", true, "Redo the last undone change."),
        end(),
        b("Search", nullptr, 11182, "Ctrl+F", false, "Search the document for text."),
        b("Search and Replace", "Search &\nReplace", 11224, "Ctrl+R", false,
          "Search and replace one piece of text with another."),
        b("Continue Search", "Continue\nSearch", 11173, "F3", false, "Continue the search for the next occurrence."),
        end(),
        b("Bookmark Retrieve", "Bookmark\nRetrieve", 11185, "Ctrl+B", true, "Move the caret to the bookmark."),
        b("Bookmark Set", "Bookmark\nSet", 11186, "Ctrl+Shift+B", true, "Set a bookmark at the current caret position."),
        b("Calculator", nullptr, 11155, "Ctrl+L", true, "Display the calculator."),
        b("Calendar", nullptr, 11156, "Ctrl+D", true, "Display the calendar."),
        b("Character Map", "Character\nMap", 11161, "Ctrl+M", false, "Display the entire set of characters."),
        b("Delete Current Line", "Delete\nLine", 11400, "Ctrl+Q", true, "Delete the line that the caret is on."),
        b("Discard Paragraphs Containing", "Discard\nParagraphs", 11411, nullptr, true,
          "Discard paragraphs that contain a piece of specified text."),
        b("Indent/Space", "Indent\n(Space)", 11256, nullptr, true, "Indent the selection with a space."),
        b("Indent/Tab", "Indent\n(Tab)", 11249, nullptr, false, "Indent the selection with a tab."),
        b("Unindent", nullptr, 11251, nullptr, false, "Unindent the current selection."),
        b("Insert Date/Time", "Insert\nDate", 11448, "Ctrl+Shift+D", true, "Insert the current date/time."),
        b("Integer/Increment", "Integer\nIncrement", 11057, "Alt+Plus", true, "Increment the integer at the caret."),
        b("Integer/Decrement", "Integer\nDecrement", 11056, "Alt+Minus", true, "Decrement the integer at the caret."),
        b("Jump to Line", "Jump To\nLine", 11281, "Ctrl+J", true, "Move the caret to a line of your choosing."),
        b("Jump to Character Offset", "Jump To\nOffset", 11283, "Ctrl+Shift+J", true,
          "Move the caret to a character index of your choosing."),
        b("Macro Manager", "Macro\nManager", 11120, "Ctrl+Shift+M", false, "Manage all keyboard macros."),
        b("Macro Record", "Macro\nRecord", 11284, "Ctrl+Shift+R", false, "Start/stop recording a keyboard macro."),
        b("Macro Play", "Macro\nPlay", 11286, "Ctrl+Shift+P", false, "Play the recorded keyboard macro."),
        b("Normalize Spaces", "Normalize\nSpaces", 11250, nullptr, true,
          "Reduce multiple spaces into a single space.  Two spaces will follow a period."),
        b("Print", "Print", 11467, "Ctrl+P", true, "Print the document."),
        b("Speak", nullptr, 11407, "Alt+Shift+S", true,
          "Use the operating system's text-to-speech feature to recite the document/selection."),
        b("Spell Check", "Spell\nCheck", 11257, "Ctrl+E", false, "Begin a spell-check."),
        b("Statistics", nullptr, 11380, nullptr, false, "Display various statistics about the document."),
        b("Trim Trailing Spaces", "Trim\nSpaces", 11479, nullptr, true,
          "Discard all spaces and tabs from the end of each line."),
        b("Visit Hyperlink", "Visit\nHyperlink", 11228, "Ctrl+H", false,
          "Open, in a web browser, the hyperlink that is at the caret."),
    };
    return table;
}

const std::vector<RoveToolRow>& rove_editor_toolbar_table()
{
    static const std::vector<RoveToolRow> table = {
        b("Editor Menu", nullptr, 16352, nullptr, false, "Open the menu of editing tools."),
        end(),
        caption("Edit: "),
        b("Copy", nullptr, 11219, "Ctrl+C", false, "Copy the selection to the clipboard."),
        b("Cut", nullptr, 11221, "Ctrl+X", false, "Cut the selection to the clipboard."),
        b("Paste", nullptr, 11196, "Ctrl+V", false, "Paste the clipboard at the caret."),
        b("Select All", nullptr, 11184, "Ctrl+A", true, "Select the entire document."),
        b("Deselect", nullptr, 11006, "Ctrl+D", true, "Clear the current selection."),
        b("Undo", nullptr, 11222, "Ctrl+Z", false, "Undo the last change."),
        b("Redo", nullptr, 11132, "Ctrl+Y", false, "Redo the last undone change."),
        end(),
        b("Text Format", nullptr, 16318, nullptr, false, "Edit the text formatting properties."),
        b("Edit Style", nullptr, 11468, "Ctrl+S", false, "Edit the style of an HTML tag."),
        b("Edit Attributes", nullptr, 11469, "Ctrl+Q", false, "Edit the attributes of an HTML tag."),
        end(),
        caption("Font: "),
        b("Font Face", nullptr, 11314, "Ctrl+F", true, "Select the font face for the selected text."),
        combo("Font Face", 16355, "Select the font face for the selected text."),
        combo("Font Size", 16362, "Select the size of the font."),
        choice("8", 0), choice("9", 0), choice("10", 0), choice("11", 0), choice("12", 0), choice("13", 0),
        choice("14", 0), choice("15", 0), choice("16", 0), choice("18", 0), choice("20", 0), choice("22", 0),
        choice("24", 0), choice("26", 0), choice("28", 0), choice("36", 0), choice("48", 0), choice("72", 0),
        b("Enlarge", nullptr, 11200, "Ctrl+]", true, "Increase the font size."),
        b("Shrink", nullptr, 11268, "Ctrl+[", true, "Decrease the font size."),
        b("Background Color", nullptr, 11495, "Ctrl+G", false, "Change the background color."),
        b("Foreground Color", nullptr, 11466, "Ctrl+K", false, "Change the text foreground color."),
        b("Bold", nullptr, 11366, "Ctrl+B", false, "Toggle bold text."),
        b("Underline", nullptr, 11211, "Ctrl+U", false, "Toggle text underline."),
        b("Italics", nullptr, 11226, "Ctrl+I", false, "Toggle italic text."),
        b("Subscript", nullptr, 11209, nullptr, true, "Toggle text subscript mode."),
        b("Superscript", nullptr, 11210, nullptr, true, "Toggle text superscript mode."),
        b("Strikeout", nullptr, 16303, nullptr, true,
          "Enable the \"strikeout\" style, where a line is drawn through the middle of the text."),
        end(),
        caption("Align: "),
        menu("Alignment", ROVE_COMMAND_ALIGN_MENU, "Change the text justification."),
        entry("Left", 11205), entry("Right", 11206), entry("Center", 11203), entry("Full", 11204),
        entry("Indent", 11249), entry("Unindent", 11251),
        b("Left Justify", "Left\nJustify", 11205, nullptr, false, "Align the text with the left edge of the page."),
        b("Right Justify", "Right\nJustify", 11206, nullptr, false, "Align the text with the right edge of the page."),
        b("Center Justify", "Center\nJustify", 11203, nullptr, false, "Center the text horizontally."),
        b("Full Justify", "Full\nJustify", 11204, nullptr, false,
          "Align the text to both the left and right edges of the page."),
        b("Indent", nullptr, 11249, nullptr, false, "Indent the selected text."),
        b("Unindent", nullptr, 11251, nullptr, false, "Unindent the selected text."),
        b("Float", nullptr, 11017, nullptr, true, "Toggle the current element between absolute/relative positioning."),
        end(),
        caption("Insert: "),
        menu("Insert", ROVE_COMMAND_INSERT_MENU, "Insert an object."),
        b("Insert Button", "Insert\nButton", 16344, nullptr, false, "Insert a push button."),
        b("Insert Date/Time", "Insert\nDate/Time", 11448, "Ctrl+Shift+D", false, "Insert the current date/time."),
        b("Insert Groupbox", "Insert\nGroupbox", 16330, nullptr, false, "Insert a groupbox."),
        b("Horizontal Rule", "Insert\nDivider", 16342, nullptr, false, "Insert a horizontal dividing line."),
        b("Insert Link", "Insert\nLink", 11272, "Ctrl+H", false, "Insert a hyperlink."),
        b("Insert Image", "Insert\nImage", 11215, "Ctrl+M", false,
          "Insert an image.  If an existing image is selected, this will open the image's properties."),
        b("List Properties", "List\nProperties", 16328, nullptr, true, "Edit the list's properties."),
        b("Ordered List", "Ordered\nList", 11207, "Ctrl+O", false, "Begin a numbered list."),
        b("Unordered List", "Unordered\nList", 11208, "Ctrl+W", false, "Begin a bulleted list."),
        b("Pie Chart", "Insert\nPie Chart", 16354, nullptr, true, "Insert a pie chart."),
        b("Insert Quotation", "Insert\nQuotation", 16331, "Ctrl+Shift+Q", false,
          "Insert a quoted block of text.  This is indented, with a vertical line on the left side."),
        b("Insert Symbol", "Insert\nSymbol", 11359, "Ctrl+N", false, "Insert a symbol."),
        end(),
        caption("Table: "),
        menu("Table", ROVE_COMMAND_TABLE_MENU, "Open the table menu."),
        b("Table Properties", "Table\nProperties", 16312, nullptr, true, "Edit the table's properties."),
        b("Insert Table", "Insert\nTable", 16300, "Ctrl+T", false, "Insert a table."),
        b("Insert Row", "Insert\nRow", 16301, "Ctrl+R", false, "Insert a row."),
        b("Insert Column", "Insert\nColumn", 16302, "Ctrl+L", false, "Insert a column."),
        b("Delete Table", "Delete\nTable", 16308, "Ctrl+Shift+T", false, "Delete a table."),
        b("Delete Row", "Delete\nRow", 16306, "Ctrl+Shift+R", false, "Delete a row."),
        b("Delete Column", "Delete\nColumn", 11461, "Ctrl+Shift+L", false, "Delete a column."),
        b("Move Row Up", "Move\nRow Up", 16313, "Ctrl+Shift+U", false, "Move row up."),
        b("Move Row Down", "Move\nRow Down", 16314, "Ctrl+Shift+D", false, "Move row down."),
        b("Import CSV As Table", "Import\nCSV", 16349, nullptr, true, "Import a CSV file as a table."),
        b("Paste CSV As Table", "Paste\nCSV", 11574, nullptr, true, "Paste CSV data as a table."),
        end(),
        end(),
        caption("Tools: "),
        b("Document Color", nullptr, 16310, nullptr, true, "Set the document's background color."),
        b("Find", nullptr, 11182, "Ctrl+Shift+F", false, "Search for a text string."),
        b("Find Next", nullptr, 11173, "Ctrl+Shift+N", false, "Continue the search for the next occurrence"),
        b("Find Previous", nullptr, 11090, "Ctrl+Shift+P", false, "Continue the search in the reverse direction."),
        b("Print", nullptr, 11467, "Ctrl+P", true, "Print the document."),
        b("Speak", nullptr, 11407, "Ctrl+Shift+Z", true, "Speak the text."),
        b("Spell Check", nullptr, 11257, "Ctrl+E", false, "Start a spell check of the document."),
        b("Insert Smiley", "Insert\nSmiley", 16320, nullptr, false, "Insert a smiley face."),
        b("Verify links", "Verify\nLinks", 16345, nullptr, true, "Verify that the hyperlinks point to a working web page."),
        b("View in browser", "View In\nBrowser", 11278, nullptr, true, "Open the document in your web browser."),
        end(),
        combo("Stock Format", ROVE_COMMAND_STOCK_FORMAT, "These stock formats affect the appearance of text."),
        choice("Emphasis", 16339), choice("Heading 1", 16332), choice("Heading 2", 16333),
        choice("Heading 3", 16334), choice("Heading 4", 16335), choice("Heading 5", 16336),
        choice("Heading 6", 16337), choice("Normal", 16346), choice("Preformatted", 16338),
        choice("Strong", 16340),
    };
    return table;
}

RoveToolbarCombos rove_toolbar_fill(kx::ToolbarHostControl& host, const std::vector<RoveToolRow>& table, bool smileys)
{
    using namespace kx;
    ToolbarControl& tb = host.toolbar;
    RoveToolbarCombos combos;
    // Two rows: the items that do not fit the first go on to the second.
    tb.rows = tb.default_rows = 2;
    Menu* open_menu = nullptr;
    ComboboxControl* open_combo = nullptr;
    for (const RoveToolRow& row : table) {
        const uint32_t hidden = row.hidden ? TOOL_HIDDEN : 0;
        switch (row.kind) {
        case K::button: {
            if (row.command == 16320 && !smileys)
                break;
            // The buttons are text buttons (the program has no pictures for
            // them): the label drawn on one line, or the text when the
            // table gives no label.
            std::string shown = row.label ? row.label : row.text;
            for (char& c : shown)
                if (c == '\n')
                    c = ' ';
            ToolItem* item = tb.text_button_add(shown.c_str(), row.command, row.tip, row.text, hidden);
            if (item)
                item->shortcut = row.shortcut ? row.shortcut : "";
            open_menu = nullptr;
            open_combo = nullptr;
            break;
        }
        case K::group_end:
            tb.group_end();
            break;
        case K::caption:
            (void)tb.text_item_add(row.text, 0);
            break;
        case K::menu_button: {
            ToolItem* item = tb.text_button_add(row.text, row.command, row.tip, row.text, TOOL_ARROW | TOOL_HIDDEN);
            if (item) {
                if (!item->menu) {
                    item->menu = new Menu();
                    item->menu_owned = true;
                }
                open_menu = item->menu;
            }
            open_combo = nullptr;
            break;
        }
        case K::menu_entry:
            if (open_menu)
                (void)open_menu->option_add(row.text, row.command, nullptr, 0);
            break;
        case K::combobox: {
            ToolItem* item = host.combobox_add(row.command == ROVE_COMMAND_FONT_SIZE ? 9.0 : 16.0, row.command,
                                               row.tip, row.text);
            open_menu = nullptr;
            open_combo = item ? static_cast<ComboboxControl*>(item->control) : nullptr;
            if (!open_combo)
                break;
            // Choices act through the pane's combobox notifications, not as
            // commands posted to the window.
            item->flags |= TOOL_COMMAND_ON_ENTER;
            if (row.command == ROVE_COMMAND_FONT_FACE) {
                open_combo->fixed_text_set("Font Face");
                combos.font_face = open_combo;
            } else if (row.command == ROVE_COMMAND_FONT_SIZE) {
                open_combo->list_mode_set();
                open_combo->fixed_text_set("Size");
                combos.font_size = open_combo;
            } else {
                open_combo->list_mode_set();
                open_combo->fixed_text_set("-- Format --");
                open_combo->flags_set(CONTROL_UNFOCUSABLE);
                combos.stock_format = open_combo;
            }
            break;
        }
        case K::combo_entry:
            if (open_combo)
                (void)open_combo->entry_add(row.text, row.command, nullptr, 0);
            break;
        }
    }
    return combos;
}

namespace {

const int32_t k_simplified_shown[] = {16352, 16318, 11468, 11469, 11314, 11200, 11268, 11495, 11466,
                                      11366, 11211, 11226, 16360, 16361, 16347, 11257, 16320, 16341};

} // namespace

namespace {

// Every item in creation order: the order the settings keep each item's
// shown state and row break in.
void order_whole(kx::ToolbarControl& toolbar)
{
    toolbar.order.clear();
    for (int32_t i = 0; i < toolbar.item_count(); ++i)
        toolbar.order.push_back(i);
}

} // namespace

void rove_toolbar_reset_simplified(kx::ToolbarControl& toolbar)
{
    order_whole(toolbar);
    toolbar.all_hide();
    for (int32_t command : k_simplified_shown)
        toolbar.item_show(command);
    toolbar.item_group_end_set(11017, false);
    toolbar.item_group_end_set(11208, false);
    toolbar.item_group_end_set(11278, true);
    toolbar.layout_needed = true;
    toolbar.changed();
}

void rove_toolbar_reset_extended(kx::ToolbarControl& toolbar)
{
    toolbar.defaults_restore();
    order_whole(toolbar);
    toolbar.changed();
}

bool rove_undo_enabled(int32_t undo_index, int32_t undo_count) { return undo_index >= 0 && undo_index < undo_count; }

bool rove_redo_enabled(int32_t undo_index, int32_t undo_count)
{
    return undo_index >= -2 && undo_index < undo_count - 2;
}

bool RoveEditorToolbarHost::context_menu_build(kx::Menu& menu, uint32_t source, kx::Point at)
{
    const bool r = kx::ToolbarHostControl::context_menu_build(menu, source, at);
    menu.separator_add();
    (void)menu.option_add("Reset toolbar: simplified", ROVE_COMMAND_RESET_SIMPLIFIED, nullptr, 0);
    (void)menu.option_add("Reset toolbar: extended", ROVE_COMMAND_RESET_EXTENDED, nullptr, 0);
    return r;
}

} // namespace ostrel
