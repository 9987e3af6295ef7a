// The HTML control's context menus and its command table.
//
// The read-only view offers copying, finding, printing and saving; the
// edited document offers the editor's commands in submenus, after the
// properties of the link, picture, table and list the menu was opened on.
// Each chosen entry runs through the command table; the tools with windows
// of their own go to tool_command, which runs the editor's dialogs
// (html_editor_tools.h) and declines the rest.

#include "client/browser/html_view_control.h"

#include "client/browser/html_editor_tools.h"
#include "client/browser/html_link_window.h"
#include "client/browser/text_format_window.h"
#include "controls/edit/kx_search_options.h"
#include "draw/kx_units.h"
#include "platform/win/pf_win_keystate.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/sound/kx_sound_thread.h"
#include "window/kx_menu.h"
#include "window/kx_window_base.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace ostrel {

namespace {

struct Entry {
    const char* text; // null: a separator
    // The id is what command_run switches on. An entry with a new id needs a case there, or
    // menu_command hands it to the base class.
    int32_t id;
};

void entries_add(kx::Menu& menu, const Entry* entries, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (entries[i].text)
            (void)menu.option_add(entries[i].text, entries[i].id, nullptr, 0);
        else
            menu.separator_add();
    }
}

// The count comes from the array's type, so entries can be added to or taken from a table without
// a length to keep in step.
template <size_t N> void entries_add(kx::Menu& menu, const Entry (&entries)[N]) { entries_add(menu, entries, N); }

constexpr Entry k_font_entries[] = {
    {"Font face\tCtrl+F", 11314},  {"Increase font size\tCtrl+]", 11200}, {"Decrease font size\tCtrl+[", 11268},
    {nullptr, 0},                  {"Background color\tCtrl+G", 11495},   {"Foreground color\tCtrl+K", 11466},
    {nullptr, 0},                  {"Bold\tCtrl+B", 11366},               {"Italics\tCtrl+I", 11226},
    {"Strikeout", 16303},          {"Subscript", 11209},                  {"Superscript", 11210},
    {"Underline\tCtrl+U", 11211},
};

// The closing separator is there for the Float entry, which context_menu_build adds after this
// table.
constexpr Entry k_alignment_entries[] = {
    {"Left justify", 11205}, {"Center justify", 11203}, {"Full justify", 11204}, {"Right justify", 11206},
    {nullptr, 0},            {"Indent", 11249},         {"Unindent", 11251},     {nullptr, 0},
};

// The menu's order is free and does not follow the ids: Emphasis comes first with 16339. The tag
// table further down does depend on the id order.
constexpr Entry k_stock_entries[] = {
    {"Emphasis", 16339},  {"Heading 1", 16332}, {"Heading 2", 16333},    {"Heading 3", 16334}, {"Heading 4", 16335},
    {"Heading 5", 16336}, {"Heading 6", 16337}, {"Preformatted", 16338}, {"Strong", 16340},
};

// Table properties carries the same id, 16312, as the entry context_menu_build puts at the top
// when the menu opens on a table.
constexpr Entry k_table_entries[] = {
    {"Table properties", 16312},
    {nullptr, 0},
    {"Insert table\tCtrl+T", 16300},
    {"Insert row\tCtrl+R", 16301},
    {"Insert column\tCtrl+L", 16302},
    {nullptr, 0},
    {"Delete table\tCtrl+Shift+T", 16308},
    {"Delete row\tCtrl+Shift+R", 16306},
    {"Delete column\tCtrl+Shift+L", 11461},
    {nullptr, 0},
    {"Move row up\tCtrl+Shift+U", 16313},
    {"Move row down\tCtrl+Shift+J", 16314},
    {nullptr, 0},
    {"Import CSV as table", 16349},
    {"Paste CSV as table", 11574},
};

// The tag ids of the stock formats 16332 to 16340.
constexpr int32_t k_stock_tags[] = {41, 42, 43, 44, 45, 46, 76, 33, 88};

// Windows reports a held key through the sign bit of its state, so a negative value means that
// Shift is down.
bool shift_held() { return kx::pf_get_key_state(0x10) < 0; }

} // namespace

// ===== Opening =====

void RoveVavaControl::context_menu_source_set(bool mouse, int x, int y)
{
    // These three fields tell context_menu_build whether to look under the mouse or around the
    // selection. They must be set before a menu opens and are put back to false, 0, 0 when it has
    // closed.
    menu_mouse_ = mouse;
    menu_x_ = x;
    menu_y_ = y;
}

int32_t RoveVavaControl::context_menu_request(int x, int y)
{
    // The browser reports the keyboard's menu at a point of its own
    // choosing: only a point at the pointer is the mouse's.
    bool mouse = false;
    kx::WindowBase* w = window_nearest();
    kx::Point pointer;
    // Without a window or a pointer position the menu is treated as the keyboard's.
    if (w && w->cursor_position_scaled(pointer)) {
        kx::Rect r;
        inner_rect_window_get(r);
        // Scaling can round the two points apart, so they may differ by a point's worth of pixels
        // and at least by 1. With the pointer at 210, the inner left edge at 100 and x at 109, the
        // difference is 1 and still counts as the mouse.
        const int slack = std::max(1, kx::points_to_pixels(nullptr, 1.0));
        mouse = std::abs(pointer.x - r.left - x) <= slack && std::abs(pointer.y - r.top - y) <= slack;
    }
    context_menu_source_set(mouse, x, y);
    // The menu runs the chosen command before the call returns, and a command may delete this
    // control. The reference tells whether the members can still be used.
    const kx::ControlRef self(this);
    if (mouse) {
        kx::Rect r;
        inner_rect_window_get(r);
        // The same place a right click in the control reports.
        context_menu_show(r.left + x, r.top + y, kx::CONTROL_MENU_AT_DEFAULT, kx::CONTROL_MENU_AT_DEFAULT, 0);
    } else {
        context_menu_show_at_control();
    }
    // The request was handled even though the control is gone, so success is returned without
    // touching a member.
    if (!self.alive())
        return BH_S_OK;
    // A menu opened another way (the window's, from the keyboard) is about
    // the selection.
    context_menu_source_set(false, 0, 0);
    // The menu took the focus from the edited document, so it is put back there. A read-only view
    // does without this.
    if (editable())
        host_.focus_restore(true, true);
    return BH_S_OK;
}

bool RoveVavaControl::right_click_own(int x, int y, uint32_t flags)
{
    // A click with Shift, Ctrl or Alt held, or one made while there is no view, is not taken here,
    // and false tells the caller so.
    if (!host_.created() || (flags & (kx::MOUSE_SHIFT | kx::MOUSE_CTRL | kx::MOUSE_ALT)))
        return false;
    const HtmlMouseEvent e = event_of(x, y, flags);
    const kx::ControlRef self(this);
    // The click takes the focus first, as the left button's does.
    if (focusable() && !flag_test(kx::CONTROL_FOCUSED)) {
        (void)focus_set(true);
        // True is returned although no menu opened: the click has been used, and nothing more may
        // be done with a deleted control.
        if (!self.alive())
            return true;
    }
    // The source takes the coordinates of the view's event, while the menu below is placed with
    // the click's own x and y.
    context_menu_source_set(true, e.x, e.y);
    context_menu_show(x, y, kx::CONTROL_MENU_AT_DEFAULT, kx::CONTROL_MENU_AT_DEFAULT, 0);
    if (!self.alive())
        return true;
    context_menu_source_set(false, 0, 0);
    if (editable())
        host_.focus_restore(true, true);
    return true;
}

int32_t RoveVavaControl::Host::on_context_menu(int x, int y) { return owner_.context_menu_request(x, y); }

// ===== Building =====

bool RoveVavaControl::context_menu_build(kx::Menu& menu, uint32_t source, kx::Point at)
{
    BrowserHost& h = host_;
    // Without a view there is no document to ask, so the menu holds just what the base class adds.
    if (!h.created())
        return kx::Control::context_menu_build(menu, source, at);
    int32_t doc_x = 0;
    int32_t doc_y = 0;
    // The document point is worked out only for a mouse menu. For the keyboard's it stays 0, 0 and
    // is not used below.
    if (menu_mouse_)
        h.point_to_document(menu_x_ + h.rect().left, menu_y_ + h.rect().top, doc_x, doc_y);
    const bool selected = h.selection_kind() != 0;

    if (!editable()) {
        // The picture is held for Copy image and Save image as.
        context_image_ = menu_mouse_ ? h.image_at_point(doc_x, doc_y) : -1;
        // Elements are given as indexes, so 0 is a valid one and only a negative value means that
        // there is none.
        if (context_image_ >= 0) {
            (void)menu.option_add("Copy image", 16351, nullptr, 0);
            (void)menu.option_add("Save image as", 16307, nullptr, 0);
            menu.separator_add();
        }
        if (selected)
            (void)menu.option_add("Copy\tCtrl+C", 11219, nullptr, 0);
        (void)menu.option_add("Find\tCtrl+F", 11182, nullptr, 0);
        (void)menu.option_add("Find next\tCtrl+N", 11173, nullptr, 0);
        (void)menu.option_add("Find previous\tCtrl+B", 11090, nullptr, 0);
        (void)menu.option_add("Print\tCtrl+P", 11467, nullptr, 0);
        (void)menu.option_add("Save as\tCtrl+S", 11158, nullptr, 0);
        (void)menu.option_add("Select all\tCtrl+A", 11184, nullptr, 0);
        // Deselect appears under the same condition as Copy above, since both act on an existing
        // selection.
        if (selected)
            (void)menu.option_add("Deselect\tCtrl+D", 11006, nullptr, 0);
        if (!speech_unavailable_)
            (void)menu.option_add("Speak\tCtrl+Shift+Z", 11407, nullptr, 0);
        (void)menu.option_add("View in browser", 11278, nullptr, 0);
        (void)menu.option_add("View source", 16329, nullptr, 0);
        // The base class comes last in each branch, so its entries follow the control's own.
        return kx::Control::context_menu_build(menu, source, at);
    }

    // The elements the menu is about: under the mouse, or around the
    // selection for the keyboard's menu.
    if (menu_mouse_) {
        std::vector<int32_t> links;
        // The links are collected first and then searched for the one at the point. If they cannot
        // be listed, the menu carries on as if no link was there.
        context_link_ = h.links_get(links) == BH_S_OK ? h.element_at_point(links, nullptr, 0, doc_x, doc_y) : -1;
        context_image_ = h.image_at_point(doc_x, doc_y);
        context_table_ = h.table_at_point(doc_x, doc_y);
        context_list_ = h.list_at_point(doc_x, doc_y);
    } else {
        // The keyboard's menu goes by the elements around the selection. It offers no picture, so
        // the index is reset to keep one from an earlier menu out of this one.
        context_link_ = h.anchor_enclosing();
        context_image_ = -1;
        context_table_ = h.table_enclosing();
        context_list_ = h.list_enclosing();
    }
    const bool any = context_link_ >= 0 || context_image_ >= 0 || context_table_ >= 0 || context_list_ >= 0;
    if (context_link_ >= 0)
        (void)menu.option_add("Hyperlink properties\tCtrl+H", 16350, nullptr, 0);
    if (context_image_ >= 0)
        (void)menu.option_add("Image properties", 11215, nullptr, 0);
    if (context_table_ >= 0)
        (void)menu.option_add("Table properties", 16312, nullptr, 0);
    if (context_list_ >= 0)
        (void)menu.option_add("List properties", 16328, nullptr, 0);
    // The separator is added only when at least one properties entry stands above it, so the menu
    // never begins with a bare line.
    if (any)
        menu.separator_add();

    (void)menu.option_add("Copy\tCtrl+C", 11219, nullptr, 0);
    (void)menu.option_add("Cut\tCtrl+X", 11221, nullptr, 0);
    (void)menu.option_add("Paste\tCtrl+V", 11196, nullptr, 0);
    // Either kind of clipboard text is enough for this entry, while the ordinary Paste above is
    // offered without asking.
    if (kx::clipboard_has_text() || kx::clipboard_has_unicode_text())
        (void)menu.option_add("Paste plain text\tCtrl+Shift+V", 16309, nullptr, 0);
    (void)menu.option_add("Select all\tCtrl+A", 11184, nullptr, 0);
    if (selected)
        (void)menu.option_add("Deselect\tCtrl+D", 11006, nullptr, 0);
    (void)menu.option_add("Undo\tCtrl+Z", 11222, nullptr, 0);
    (void)menu.option_add("Redo\tCtrl+Y", 11132, nullptr, 0);
    menu.separator_add();
    (void)menu.option_add("Text format", 16318, nullptr, 0);
    (void)menu.option_add("Edit style\tCtrl+S", 11468, nullptr, 0);
    (void)menu.option_add("Edit attributes\tCtrl+Q", 11469, nullptr, 0);

    entries_add(*menu.submenu_add("Font", nullptr, 0), k_font_entries);

    kx::Menu* alignment = menu.submenu_add("Alignment", nullptr, 0);
    // An absolutely positioned element gets no justify or indent entries, just Unfloat. Float and
    // Unfloat share the id 11017, because the command toggles the position.
    const bool positioned = h.absolute_position_get();
    if (!positioned)
        entries_add(*alignment, k_alignment_entries);
    (void)alignment->option_add(positioned ? "Unfloat" : "Float", 11017, nullptr, 0);

    insert_menu_fill(*menu.submenu_add("Insert", nullptr, 0));
    entries_add(*menu.submenu_add("Stock Format", nullptr, 0), k_stock_entries);
    table_menu_fill(*menu.submenu_add("Table", nullptr, 0));

    // The search commands are the same as in the read-only menu but show Ctrl+Shift keys. In the
    // edited document Ctrl+F, Ctrl+N and Ctrl+B stand for the font face, the symbol and bold.
    kx::Menu* tools = menu.submenu_add("Tools", nullptr, 0);
    (void)tools->option_add("Document color", 16310, nullptr, 0);
    (void)tools->option_add("Find\tCtrl+Shift+F", 11182, nullptr, 0);
    (void)tools->option_add("Find next\tCtrl+Shift+N", 11173, nullptr, 0);
    (void)tools->option_add("Find previous\tCtrl+Shift+P", 11090, nullptr, 0);
    (void)tools->option_add("Print\tCtrl+P", 11467, nullptr, 0);
    if (!speech_unavailable_)
        (void)tools->option_add("Speak\tCtrl+Shift+Z", 11407, nullptr, 0);
    (void)tools->option_add("Spell check\tCtrl+E", 11257, nullptr, 0);
    (void)tools->option_add("Verify links", 16345, nullptr, 0);
    (void)tools->option_add("View in browser", 11278, nullptr, 0);

    // The URL entry is tied to detect_urls_ by its address, so the menu must not outlive the
    // control. Command 16311 then passes the member's value on to the view.
    kx::Menu* options = menu.submenu_add("Options", nullptr, 0);
    (void)options->check_option_add("Detect URL's", 16311, &detect_urls_, 0);
    kx::MenuOption* overstrike = options->check_option_add("Overstrike", 16319, nullptr, 0);
    // Overstrike has no member in the control. Its check mark is read from the view each time the
    // menu is built, so it also follows changes made without the menu.
    if (overstrike)
        overstrike->checked_set(h.command_state("Overwrite"));
    if (auto_smiley_available_)
        (void)options->check_option_add("Auto-Smiley", 11000, &auto_smiley_, 0);
    return kx::Control::context_menu_build(menu, source, at);
}

// Image uses the same id, 11215, as the Image properties entry, so both end up in the same tool.
// The smiley entry depends on the same switch as the Auto-Smiley option.
void RoveVavaControl::insert_menu_fill(kx::Menu& menu)
{
    (void)menu.option_add("Button", 16344, nullptr, 0);
    (void)menu.option_add("Date/time\tCtrl+Shift+D", 11448, nullptr, 0);
    (void)menu.option_add("Groupbox", 16330, nullptr, 0);
    (void)menu.command_option_add("Horizontal rule", 16342, 3);
    (void)menu.option_add("Hyperlink\tCtrl+H", 11272, nullptr, 0);
    (void)menu.option_add("Image\tCtrl+M", 11215, nullptr, 0);
    (void)menu.option_add("List/numbered\tCtrl+O", 11207, nullptr, 0);
    (void)menu.option_add("List/bulleted\tCtrl+W", 11208, nullptr, 0);
    (void)menu.option_add("Pie chart", 16354, nullptr, 0);
    (void)menu.option_add("Quotation\tCtrl+Shift+Q", 16331, nullptr, 0);
    if (auto_smiley_available_)
        (void)menu.option_add("Smiley", 16320, nullptr, 0);
    (void)menu.option_add("Symbol\tCtrl+N", 11359, nullptr, 0);
    menu.separator_add();
    (void)menu.option_add("Non-breakable space\tShift+Space", 16315, nullptr, 0);
    (void)menu.option_add("Non-breakable dash", 16316, nullptr, 0);
}

void RoveVavaControl::table_menu_fill(kx::Menu& menu) { entries_add(menu, k_table_entries); }

// ===== The command table =====

int32_t RoveVavaControl::tool_command(int32_t id)
{
    // The value written by the tool counts only when the tool took the command. For an id it
    // declines, the caller gets a plain failure.
    int32_t result = BH_E_FAIL;
    if (html_editor_tool_run(*this, id, result))
        return result;
    return BH_E_FAIL;
}

int32_t RoveVavaControl::html_search(int32_t mode) { return html_search_run(*this, mode, search_options()); }

kx::SearchOptions& RoveVavaControl::search_options()
{
    // The options are made at the first search and then kept, so that finding the next or previous
    // match works with the same object as the first find.
    if (!search_options_)
        search_options_ = std::make_unique<kx::SearchOptions>();
    return *search_options_;
}

bool RoveVavaControl::menu_command(int id)
{
    // The result is dropped: a command that was recognised but failed is still handled and does
    // not go on to the base class. Only an unknown id does.
    int32_t result = 0;
    if (command_run(id, result))
        return true;
    return kx::Control::menu_command(id);
}

bool RoveVavaControl::command_run(int32_t id, int32_t& result)
{
    BrowserHost& h = host_;
    // Commands that report nothing, such as select all or the zoom steps, leave this value and so
    // count as successful.
    result = BH_S_OK;
    switch (id) {
    case 11006: h.unselect(); break;
    case 11013: zoom_step(1); break;
    case 11014: zoom_step(-1); break;
    case 11017: (void)h.absolute_position_toggle(); break;
    case 11090:
    case 11173:
    case 11182:
        // Mode 0 is Find, 2 is Find next and 3 is Find previous. A negative result sounds the
        // system's error tone, as this is the only sign of it given here.
        result = html_search(id == 11090 ? 3 : id == 11173 ? 2 : 0);
        if (result < 0)
            (void)kx::system_sound_play_hand();
        break;
    case 11132: result = h.redo(); break;
    case 11158: save_as(); break;
    case 11184: h.select_all(); break;
    // Shift is read when the command runs, not when the menu was built, so holding it turns the
    // ordinary Paste into a plain one.
    case 11196: result = shift_held() ? h.paste_plain() : h.paste(); break;
    case 11200: result = h.font_size_up(); break;
    case 11268: {
        BrowserHost::CommandValue size;
        result = h.command_value("FontSize", size);
        // The view may give the size as a number or as text, and both are brought to a number
        // first: "3" is read as 3 and set as 2. If the size cannot be read, nothing is set and
        // that failure is returned.
        if (result == BH_S_OK)
            result = h.font_size_set((size.kind == BrowserHost::CommandValue::NUMBER ? size.number
                                                                                   : std::atoi(size.text.c_str())) -
                                     1);
        break;
    }
    case 11203: result = h.justify_center(); break;
    case 11204: result = h.justify_full(); break;
    case 11205: result = h.justify_left(); break;
    case 11206: result = h.justify_right(); break;
    case 11207: result = h.ordered_list_insert(); break;
    case 11208: result = h.unordered_list_insert(); break;
    case 11209: result = h.subscript(); break;
    case 11210: result = h.superscript(); break;
    case 11211: result = h.underline(); break;
    case 11226: result = h.italic(); break;
    case 11366: result = h.bold(); break;
    // The copy answers with a bool, which has to be turned into a result code. A plain conversion
    // would make true the number 1 and false 0, and neither would read as a failure.
    case 11219: result = h.copy() ? BH_S_OK : BH_E_FAIL; break;
    case 11221: result = h.cut_command(); break;
    case 11222:
        auto_smiley_suppress();
        result = h.undo();
        break;
    case 11249: result = h.command_exec("Indent", false, {}); break;
    case 11251: result = h.command_exec("Outdent", false, {}); break;
    case 11272: result = h.link_create(); break;
    case 11461: result = h.column_delete(); break;
    case 16306: result = h.row_delete(); break;
    case 16308: result = h.table_delete(); break;
    case 11467: result = h.print(); break;
    case 16300: result = h.table_insert(nullptr, nullptr); break;
    case 16301: result = h.row_add(); break;
    case 16302: result = h.column_add(); break;
    case 16303: result = h.command_exec("StrikeThrough", false, {}); break;
    // The command turns the view's own state over. The menu shows the new state when it is next
    // built, from command_state.
    case 16319: result = h.command_exec("Overwrite", false, {}); break;
    // The glyph switch has no check entry of its own to hold the new
    // state, so the command turns it over.
    case 16305: result = h.glyphs_set(!h.glyphs()); break;
    case 16309: result = h.paste_plain(); break;
    // Nothing is toggled here. The member already holds the wanted state, because the menu's check
    // entry is tied to it, and the view is brought into line.
    case 16311: h.url_autodetect_set(detect_urls_ != 0); break;
    case 16313: result = h.row_move(-1); break;
    // The argument is the direction: -1 for Move row up, 1 for Move row down.
    case 16314: result = h.row_move(1); break;
    case 16315: result = h.nb_space_insert(); break;
    case 16316: result = h.nb_dash_insert(); break;
    case 16318: result = text_format(h, window_nearest()); break;
    case 16331: result = h.quotation_insert(); break;
    case 16342: result = h.rule_insert(); break;
    case 16332:
    case 16333:
    case 16334:
    case 16335:
    case 16336:
    case 16337:
    case 16338:
    case 16339:
    // The nine case labels are consecutive and match the nine entries of the tag table: 16334
    // gives index 2 and tag 43. Another stock format needs its label and its tag added at the same
    // place in the order.
    case 16340: result = h.stock_format_insert(k_stock_tags[id - 16332], nullptr); break;
    case 16346: result = h.stock_format_normal(); break;
    // The link is the one noted when the edited document's menu was last built, so the command
    // relies on context_menu_build having set it.
    case 16350: hyperlink_properties_command(h, context_link_, window_nearest()); break;
    case 16352: {
        // The menu from the keyboard, at the control.
        context_menu_source_set(false, 0, 0);
        const kx::ControlRef self(this);
        context_menu_show_at_control();
        // The check has to come first, as both editable() and h belong to the control and are gone
        // once the menu has deleted it.
        if (self.alive() && editable())
            h.focus_restore(true, true);
        break;
    }
    // Tools with windows of their own.
    case 11215: // Image Properties
    case 11257: // spell check
    case 11278: // View in browser
    case 11314: // font face
    case 11466: // foreground colour
    case 11495: // background colour
    case 16310: // document colour
    case 11359: // symbol, table and list dialogs, CSV as table
    case 11574:
    case 16312:
    case 16328:
    case 16349:
    case 11407: // speak
    case 11448: // date and time
    case 16320: // smileys
    case 11468: // Edit Style
    case 11469: // Attribute Editor
    case 16307: // save image
    case 16351: // copy image
    case 16330: // groupbox
    case 16344: // button
    case 16329: // View Source
    case 16354: // pie chart
        // A tool that declines or fails is reported through the result alone. The id still counts
        // as handled, so the base class does not see it.
        result = tool_command(id);
        break;
    // An id not listed above is declined, and menu_command then offers it to the base class.
    default: return false;
    }
    return true;
}

} // namespace ostrel
