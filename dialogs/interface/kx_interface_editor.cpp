// The interface editor window: its settings tree built from the setting
// table's layout texts, the skin element list and sample, the snapshot
// with its modified test, revert and close question, the value writes,
// the presets and the element tools.

#include "dialogs/interface/kx_interface_editor.h"

#include "controls/edit/kx_editbox.h"
#include "controls/kx_check_box.h"
#include "controls/kx_scrollbar.h"
#include "dialogs/interface/kx_surface_editor.h"
#include "controls/kx_text_control.h"
#include "core/runtime/kx_product.h"
#include "core/text/kx_codepage.h"
#include "dialogs/kx_about_window.h"
#include "files/io/kx_temp_file.h"
#include "files/ops/kx_file_copy.h"
#include "files/ops/kx_file_ops.h"
#include "window/kx_help_launch.h"
#include "window/kx_product_links.h"
#include "dialogs/kx_color_picker.h"
#include "dialogs/kx_font_picker.h"
#include "dialogs/kx_prompt_windows.h"
#include "dialogs/kx_tree_choice_window.h"
#include "draw/kx_interface_menu.h"
#include "draw/kx_skin.h"
#include "files/io/kx_file_info.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/config/kx_config.h"
#include "system/config/kx_globals_ini.h"
#include "system/config/kx_ini.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/config/kx_speller.h"
#include "system/gdi/kx_font_cache.h"
#include "system/gdi/kx_screen.h"
#include "system/process/kx_pump.h"
#include "system/shell/kx_shell.h"
#include "system/shell/kx_shell_folders.h"
#include "system/sound/kx_sound_thread.h"
#include "platform/time/pf_time.h"
#include "window/kx_message_box.h"
#include "window/kx_stock_images.h"
#include "controls/kx_image_control.h"
#include "platform/registry/pf_profile.h"
#include "platform/win/pf_win_metrics.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kx {
namespace {

// The one editor of the program, or null when none is open. interface_editor_open sets it;
// interface_editor_close and the destructor clear it, so it never outlives the object.
InterfaceEditorWindow* g_editor = nullptr;

// The stock pictures of the menus: the framework's own where it has one
// for the meaning (edit, copy, paste, save, refresh, information, the
// window's cancel), none elsewhere.
constexpr int k_image_edit = 2066;
constexpr int k_image_copy = 2073;
constexpr int k_image_paste = 2078;
constexpr int k_image_save = 2074;
constexpr int k_image_export = 2073;
constexpr int k_image_exit = 2061;
constexpr int k_image_reload = 2071;
constexpr int k_image_default = 2069;
constexpr int k_image_about = 2064;
// The About box's picture, a sixth of the screen wide.
constexpr int k_image_about_picture = 2025;

// An image control that shows the icon it was given, measured by its
// picture.
class AboutPictureControl : public ImageControl {
public:
    // Both overrides answer from the same icon. Without an icon the picture is null too, so the
    // address of a member is never taken through a null pointer.
    Icon* picture_icon_get() override { return icon; }
    DIB* picture_dib_get() override { return icon ? &icon->picture : nullptr; }
};

constexpr const char* k_state_section = "ConfigEditor";
// Preference lists for first_face, best choice first: the first face that is installed wins, so
// the order of the names matters.
constexpr const char* k_ui_faces = "Segoe UI,Calibri,Verdana,Tahoma,Georgia";
constexpr const char* k_fixed_faces = "Consolas,Lucida Sans Typewriter,Lucida Console,Courier New,Courier";
// The values of type_get that this window tests. The helpers below check them as well as the
// class, so a control that passes the cast but reports another type is left alone.
constexpr int32_t k_control_type_checkbox = 2;
constexpr int32_t k_control_type_editbox = 4;
constexpr int32_t k_control_type_dropdown = 6;
constexpr int32_t k_control_type_scroll = 7;
constexpr int32_t k_control_type_glyph = 23;

// The branches in the order they are made.
const char* const k_branches[] = {"Skin",
                                  "Controls",
                                  "Controls\\Buttons",
                                  "Controls\\Comboboxes",
                                  "Controls\\Editboxes",
                                  "Controls\\Font",
                                  "Controls\\Groupboxes",
                                  "Controls\\Scrollbars",
                                  "Controls\\Tables",
                                  "Windows\\Caption",
                                  "Windows\\Menu Bar",
                                  "Windows\\Toolbar",
                                  "Menus",
                                  "Balloon Help",
                                  "Sound",
                                  "Spell Checker"};

// The settings whose controls come first, in this order.
const char* const k_priority[] = {
    "NCAppearance",       "CaptionButtonWidth", "CaptionButtonTrans",   "BorderThickness",
    "GapFactor",          "ControlIconQuality", "ControlBoxThickness",  "BlackControlEdge",
    "EnhancedBorders",    "SeparateFocus",      "FocusBrightness",      "SeparateHot",
    "ControlFontSize",    "ControlFontCharset", "Antialias3",           "BlackWindowEdge",
    "SizableBorderThickness", "StaticBorderThickness", "BorderTypeSizable", "BorderTypeStatic",
    "MenuFontFace",       "MenuFontSize",       "MenuSlide",            "DisableMenuIcons",
    "MenuGutter",         "CaptionFontFace",    "CaptionFontSize",      "CaptionFontBold",
    "CaptionFontItalics", "CaptionHeight",      "CaptionJustify",       "ToolbarHeight",
    "ToolbarGap",         "ToolbarBorder",      "ScrollbarSize",        "BA_Dropdown_D",
    "BA_Dropdown_S",      "Use_OS_DNS",         "AutoDetectDNS",        "SMTP_Server",
    "SMTP_Port",          "SMTP_Authenticated", "NoButtonIcons",        "SelectOnPaste",
    "MultilineSearch",    "PromptDateFormat",   "BA_SortAscending",     "BA_SortDescending",
    "BA_SortAscending2",  "BA_SortDescending2", "TablePaddingY",        "TableDividerWidth",
    "TableDividerStyle",  "RowDividers",        "AlternatingRows",      "OddRowBrightness",
    "BalloonHelpEnabled", "BalloonHelpHideOnMove", "BalloonHelpCaptions", "BalloonHelpFontSize",
    "BalloonDelay"};

// Ties a branch path of the settings tree to its help topic. The paths must be spelled like those
// in k_branches and in the settings' sections, because on_create looks the branch up by this text.
struct BranchTopic {
    const char* path;
    const char* topic;
};
const BranchTopic k_topics[] = {{"Controls", "control settings"},
                                {"Windows", "window settings"},
                                {"Controls\\Font", "control font settings"},
                                {"Windows\\Caption", "caption settings"},
                                {"Windows\\Menu Bar", "menu bar settings"},
                                {"Balloon Help", "balloon help"},
                                {"Sound", "sound settings"},
                                {"Controls\\Comboboxes", "combobox settings"},
                                {"Controls\\Editboxes", "editbox settings"},
                                {"Controls\\Groupboxes", "groupbox settings"},
                                {"Controls\\Scrollbars", "scrollbar settings"},
                                {"Controls\\Tables", "table settings"},
                                {"Menus", "menu settings"},
                                {"Windows\\Toolbar", "toolbar settings"},
                                {"Windows\\Caption\\Buttons", "caption button settings"},
                                {"Skin", "skin settings"},
                                {"Skin\\Options", "skin options"},
                                {"Spell Checker", "spell checker"},
                                {"Networking\\DNS", "dns settings"},
                                {"Networking\\SMTP", "smtp settings"}};

// Finds a setting by its key with a linear walk over the table. The iterator has already stepped
// past the setting it returned, so that setting's id is next - 1: a match on the first one leaves
// next at 1 and gives id 0. An unknown key gives -1, which callers must test.
int setting_id_of_key(const char* key)
{
    SettingIterator it;
    for (Korvex_Setting* s = setting_iter_first(it); s; s = setting_iter_next(it))
        if (std::strcmp(s->key, key) == 0)
            return it.next - 1;
    return -1;
}

// The element written out as text. The snapshot holds this form, and elements_modified compares
// against it, so two elements count as equal when their texts are. A number without an element
// gives an empty text.
std::string element_text(int n)
{
    String s;
    if (const Surface* e = skin_element_get(n))
        e->text_write(s);
    return s.data && s.length > 0 ? std::string(s.data, size_t(s.length)) : std::string();
}

// A colour element keeps only its first colour.
void colour_reduce(int n, Surface& s)
{
    if (!skin_element_is_colour_only(n))
        return;
    // The colour is copied out first, since clear resets the surface it lives in.
    const Color c = s.colour1;
    s.clear();
    s.solid_set(c);
}

// The first installed face of the comma-separated list, or Arial when none of them is found, so
// the result is never empty.
String first_face(const char* list)
{
    String face;
    font_first_available(list, face);
    if (face.length == 0)
        face = String::from_cstr("Arial");
    return face;
}

// A control value as the setting's own type.
Var typed_as(const Korvex_Setting& s, const Var& v)
{
    // The tag of the default value decides the type, not that of the control's value: an edit box
    // may hand back text for a setting that is a number. Types not named here pass through
    // unchanged.
    switch (s.default_value.tag) {
    case VAR_BOOLEAN:
        return Var(v.as_bool());
    case VAR_INT:
        return Var(int(v.as_int()));
    case VAR_RATIONAL:
        return Var(v.as_double());
    case VAR_STRING:
        return Var(v.as_string());
    default:
        return v;
    }
}

void hand_sound() { (void)sound_play_alias("SystemHand"); }

} // namespace

// --- DynamicInterface and the two element controls ---

void DynamicInterface::on_control_added(Control* control, uint32_t layout_flags)
{
    // Records each control with its layout flags in the order the layout text creates them.
    // on_create later replays these rows onto the tree's branch, so the order here is the order on
    // screen.
    DialogForm::on_control_added(control, layout_flags);
    rows.emplace_back(control, layout_flags);
}

// The base class fills the menu first and the element commands follow. Outside an editor the
// base's answer stands; inside one the result is true, because entries have been added.
bool ElementSampleControl::context_menu_build(Menu& menu, uint32_t source, Point at)
{
    const bool r = SurfaceControl::context_menu_build(menu, source, at);
    auto* ed = dynamic_cast<InterfaceEditorWindow*>(window_nearest());
    if (!ed)
        return r;
    menu.option_add("Edit", IE_ELEMENT_EDIT, stock_image(k_image_edit), 0);
    menu.option_add("Copy", IE_ELEMENT_COPY, stock_image(k_image_copy), 0);
    menu.option_add("Paste", IE_ELEMENT_PASTE, stock_image(k_image_paste), 0);
    menu.separator_add();
    ed->match_menu_add(menu);
    return true;
}

bool ElementListControl::context_menu_build(Menu& menu, uint32_t source, Point at)
{
    // Here the element commands come before the base class's entries, the reverse of the sample's
    // menu. They are added only while an element is selected, since each of them acts on the
    // selection.
    auto* ed = dynamic_cast<InterfaceEditorWindow*>(window_nearest());
    if (ed && ed->selected_element() >= 0) {
        menu.separator_add();
        menu.option_add("Edit element\tDbl click", IE_ELEMENT_EDIT, stock_image(k_image_edit), 0);
        menu.option_add("Copy element\tCtrl+C", IE_ELEMENT_COPY, stock_image(k_image_copy), 0);
        menu.option_add("Paste element\tCtrl+V", IE_ELEMENT_PASTE, stock_image(k_image_paste), 0);
        menu.separator_add();
        ed->match_menu_add(menu);
    }
    return Listbox::context_menu_build(menu, source, at);
}

// --- Construction ---

InterfaceEditorWindow::InterfaceEditorWindow()
{
    // Starts the interval that element_select measures, so a selection asked for within
    // INTERFACE_SELECT_INTERVAL_MS of the construction is swallowed.
    last_select_tick = pf_tick_count();
    help_topic = String::from_cstr("interface editor");
    // 0.85 of the screen: both previews beside the settings tree.
    size_fraction_set(0.85);
    element_list.caption.text_set("Skin Elements");
    element_list.sorted_set(true);
    element_list.help_topic_set("skin settings");
    sample_caption.text_set("Preview:");
    element_sample.help_topic_set("skin settings");
    // 1.25 times a control's height.
    element_sample.fixed_height = 40;
    speller_position.construct_list();
    speller_position.storage_set(COMBO_STORE_ID);
    // The number in brackets is the value of its entry. It is also what speller.ini holds under
    // AutoPos, so the numbers must stay as they are even if the wording changes.
    speller_position.entries_add({"Remember last position[0]", "Adjacent to misspelled word[1]"},
                                 LIST_ADD_NUMBER_BRACKETS);
    speller_position.value_select(0);
    speller_position.caption.text_set("Window position: ");
    speller_position.tips_set("Window Position", "Determines where the spell checker's window is positioned.",
                              nullptr, 0);
    file_choose = [this](uint32_t flags, String& path, const char* filter, const char* extension,
                         const char* title) {
        // The description, then the pattern of the extension, each ended by
        // a zero. The dialog takes UTF-16 texts: these are ASCII, widened.
        const std::string f = std::string(filter) + '\0' + "*." + extension + '\0';
        const auto wide = [](const std::string& t) {
            const std::u16string u(t.begin(), t.end());
            String w;
            w.set_w(u.data(), int(u.size()));
            return w;
        };
        return file_dialog_show(this, flags, path, wide(f), wide(extension), wide(title));
    };
    // Both previews need their way back to the editor before on_create gives them a parent and
    // they start to work.
    preview_active.editor = this;
    preview_inactive.editor = this;
    menus_build();
}

InterfaceEditorWindow::~InterfaceEditorWindow()
{
    // The window has to go while the editor's members still exist, because on_destroy saves state
    // from them and detaches the previews and the menu bar.
    if (is_valid(this) && hwnd)
        destroy(CLOSE_FINAL);
    // interface_editor_close has already cleared the pointer when it deletes the editor. The test
    // covers every other way of deletion, which would leave g_editor dangling.
    if (g_editor == this)
        g_editor = nullptr;
}

// Builds the menu bar once, in the constructor; on_create attaches it to the window. Most entries
// carry IE_ commands that the switch in command handles. Submenus are filled only when submenu_add
// returned one.
void InterfaceEditorWindow::menus_build()
{
    Menu* file = bar.menu_append("&File", nullptr);
    file->option_add("&Save skin", IE_SAVE_SKIN, stock_image(k_image_save), 0);
    file->option_add("Save skin &as", IE_SAVE_SKIN_AS, stock_image(k_image_save), 0);
    // The entries of this submenu are skin commands with no case of their own in command: they go
    // on to the base class, after which the editor loads its controls again.
    if (Menu* skins = file->submenu_add("Load skin", nullptr, 0))
        skin_menu_fill(skins);
    file->separator_add();
    file->option_add("Export skin", IE_EXPORT_SKIN, stock_image(k_image_export), 0);
    file->option_add("Import skin", IE_IMPORT_SKIN, nullptr, 0);
    file->separator_add();
    file->option_add("Import settings", IE_IMPORT_SETTINGS, nullptr, 0);
    file->option_add("Export settings", IE_EXPORT_SETTINGS, stock_image(k_image_export), 0);
    file->separator_add();
    file->option_add("Explore Korvex global directory", IE_EXPLORE_GLOBAL, nullptr, 0);
    file->option_add("Explore Korvex user directory", IE_EXPLORE_USER, nullptr, 0);
    file->separator_add();
    file->option_add("E&xit\tCtrl+F4", IE_EXIT, stock_image(k_image_exit), 0);
    Menu* defaults = bar.menu_append("&Defaults", nullptr);
    defaults->option_add("Load familiar Skin", IE_FAMILIAR_SKIN, nullptr, 0);
    defaults->option_add("Load all default settings", IE_ALL_DEFAULTS, stock_image(k_image_reload), 0);
    defaults->option_add("Load O.S. colors", IE_OS_COLORS, nullptr, 0);
    defaults->separator_add();
    defaults->option_add("Load high-quality defaults", IE_QUALITY_HIGH, nullptr, 0);
    defaults->option_add("Load medium-quality defaults", IE_QUALITY_MEDIUM, nullptr, 0);
    defaults->option_add("Load low-quality defaults", IE_QUALITY_LOW, nullptr, 0);
    defaults->separator_add();
    defaults->option_add("Load font face defaults", IE_FONT_FACE_DEFAULTS, nullptr, 0);
    if (Menu* caption = defaults->submenu_add("Load caption button scheme", nullptr, 0)) {
        caption->option_add("Window$", IE_CAPTION_WINDOWS, nullptr, 0);
        caption->option_add("Window$ 3.1", IE_CAPTION_WINDOWS31, nullptr, 0);
        caption->option_add("Korvex classic", IE_CAPTION_CLASSIC, nullptr, 0);
        caption->option_add("X-Windows", IE_CAPTION_X, nullptr, 0);
    }
    if (Menu* scroll = defaults->submenu_add("Load scrollbar button scheme", nullptr, 0)) {
        scroll->option_add("Arrows", IE_SCROLL_ARROWS, nullptr, 0);
        scroll->option_add("Barbs", IE_SCROLL_BARBS, nullptr, 0);
        scroll->option_add("Carets", IE_SCROLL_CARETS, nullptr, 0);
        scroll->option_add("Triangles", IE_SCROLL_TRIANGLES, nullptr, 0);
        scroll->option_add("Vees", IE_SCROLL_VEES, nullptr, 0);
    }
    Menu* tools = bar.menu_append("&Tools", nullptr);
    tools->option_add("Set all fonts", IE_SET_ALL_FONTS, nullptr, 0);
    tools->option_add("Undo last element change", IE_UNDO_ELEMENT, nullptr, 0);
    tools->option_add("Undo all changes", IE_UNDO_ALL, stock_image(k_image_reload), 0);
    Menu* help = bar.menu_append("&Help", nullptr);
    help->option_add("&Help\tF1", IE_HELP, stock_image(STOCK_IMAGE_HELP), 0);
    help->option_add("&About", IE_ABOUT, stock_image(k_image_about), 0);
    help->option_add("View revision history", IE_REVISION_HISTORY, nullptr, 0);
    help->option_add("Korvex website", IE_WEBSITE, nullptr, 0);
    help->option_add("Contact us", IE_CONTACT, nullptr, 0);
}

// --- Creation ---

DynamicInterface& InterfaceEditorWindow::page_get(const std::string& section)
{
    // Returns the page of a section and makes it on first use. The pages are held by pointer, so a
    // reference handed out stays valid when the vector grows for another section.
    for (auto& p : pages)
        if (p.first == section)
            return *p.second;
    pages.emplace_back(section, std::make_unique<DynamicInterface>());
    return *pages.back().second;
}

// Adds one setting's controls to the page of its section and finds the control that holds its
// value. A setting without a section or a layout text gets no control, and control_for_setting
// then answers null for it.
void InterfaceEditorWindow::setting_controls_build(int id)
{
    const Korvex_Setting* s = setting_get(id);
    if (!s || !s->section[0] || !s->layout[0])
        return;
    DynamicInterface& page = page_get(s->section);
    // The count before the parse marks where this setting's controls begin. With 4 controls on the
    // page and a layout that adds a label and an edit box, the new indexes are 4 and 5; the label
    // cannot take the focus, so 5 becomes the setting's control.
    const int n = page.count();
    (void)page.parse(s->layout, nullptr, nullptr);
    for (int i = n; i < page.count(); ++i) {
        Control* c = page.control_get(i);
        if (!c || !c->focusable())
            continue;
        // The two maps must stay in step: this one leads from setting to control for loading, the
        // next from control to setting for change events. Only the first focusable control is
        // entered, so changes in the layout's other controls write nothing.
        setting_controls[size_t(id)] = c;
        control_setting[c] = id;
        c->title_set(s->display_name);
        break;
    }
}

// Builds every page anew: first the settings of k_priority in their order, then the rest by id. As
// controls are appended to their page, this order decides what stands at the top of each page.
void InterfaceEditorWindow::pages_build()
{
    pages.clear();
    // Clearing the pages destroys their controls, so the maps that point to them are emptied at
    // the same time.
    control_setting.clear();
    setting_controls.assign(SETTING_COUNT, nullptr);
    std::vector<bool> done(SETTING_COUNT, false);
    for (const char* key : k_priority) {
        const int id = setting_id_of_key(key);
        // A key the table does not know is passed over, and one listed twice is built only once.
        if (id < 0 || done[size_t(id)])
            continue;
        done[size_t(id)] = true;
        setting_controls_build(id);
    }
    for (int id = 0; id < SETTING_COUNT; ++id)
        if (!done[size_t(id)])
            setting_controls_build(id);
}

void InterfaceEditorWindow::on_create()
{
    WindowBase::on_create();
    // 1. The snapshot.
    skin_name_at_open = skin_name_get();
    skin_version_at_open = skin_version_get();
    // The elements are kept as text and the settings as values, both before any control exists.
    // is_modified, element_reload and revert_all all measure against this moment.
    element_snapshot.assign(SKIN_ELEMENT_COUNT, std::string());
    for (int n = 0; n < SKIN_ELEMENT_COUNT; ++n)
        element_snapshot[size_t(n)] = element_text(n);
    setting_snapshot.clear();
    setting_stored_at_open.clear();
    INI_File stored;
    const String ini_path = settings_ini_path();
    // A file that is there but cannot be read counts as holding every key:
    // then nothing is taken away.
    const bool missing = ini_path.length > 0 && !path_exists(ini_path.data);
    // Three cases follow. No file: known is true and no key counts as stored. A readable file:
    // each key is looked up. A file that fails to load, or no path at all: known is false and
    // every key counts as stored, so a revert deletes none.
    const bool known = missing || (ini_path.length > 0 && stored.load(ini_path.data, 0));
    for (int id = 0; id < SETTING_COUNT; ++id) {
        setting_snapshot.push_back(setting_value(id));
        const Korvex_Setting* s = setting_get(id);
        // A setting without a key counts as stored, which sends settings_revert down the plain
        // write: there is no key it could delete.
        setting_stored_at_open.push_back(!known || !s || !s->key[0] ||
                                         (!missing && stored.get(SETTINGS_SECTION, s->key, nullptr)));
    }
    // An element without a key is never stored.
    element_stored_at_open.assign(SKIN_ELEMENT_COUNT, false);
    for (int n = 0; n < SKIN_ELEMENT_COUNT; ++n) {
        const SkinElementDef* d = skin_element_def(n);
        if (d && d->key && d->key[0])
            element_stored_at_open[size_t(n)] = !known || (!missing && stored.get("Colors", d->key, nullptr));
    }
    // 2. The tree and its branches.
    tree.parent_set(this);
    tree.settings_key_set("Tree");
    tree.splitter.settings_key_set("TreeDrawerSplitter");
    tree.splitter.position = 0.25;
    tree.tree.title_set("Settings");
    // The branches are made before any page is attached, so their order comes from this table and
    // not from the order in which the settings happen to be built.
    for (const char* path : k_branches)
        tree.branch_path_add(path);
    // 3. The "Skin" branch.
    TreeControlBranch* skin = tree.branch_path_add("Skin");
    element_list.feature_button_add("Edit", IE_ELEMENT_EDIT, "Edit the currently selected element's surface or color.",
                                    LIST_BUTTON_SELECTION, nullptr);
    element_list.feature_button_add("Copy", IE_ELEMENT_COPY, "Copy the current element to the clipboard.",
                                    LIST_BUTTON_SELECTION, nullptr);
    element_list.feature_button_add("Paste", IE_ELEMENT_PASTE, "Paste the clipboard over the current element.",
                                    LIST_BUTTON_SELECTION, nullptr);
    tree.control_row_append(skin, &element_list, LAYOUT_NEW_ROW | LAYOUT_STRETCH | LAYOUT_ROW_STRETCH);
    tree.control_row_append(skin, &sample_caption, LAYOUT_NEW_ROW);
    tree.control_row_append(skin, &element_sample, LAYOUT_STRETCH);
    element_list_fill();
    // 5-7. The pages, on the branches of their sections.
    pages_build();
    // A page is only the owner of its controls; what is shown are the tree's rows. The pages must
    // therefore live as long as the tree shows them.
    for (auto& p : pages) {
        TreeControlBranch* b = tree.branch_path_add(p.first.c_str());
        for (const auto& row : p.second->rows)
            tree.control_row_append(b, row.first, row.second);
    }
    // 8. Help topics.
    for (const BranchTopic& t : k_topics)
        if (TreeControlBranch* b = tree.branch_path_add(t.path))
            b->help_topic = t.topic;
    // 9. The spell checker's page.
    for (auto& p : pages) {
        if (p.first != "Spell Checker")
            continue;
        // The language list is expected as the second control of the page, index 1. A layout that
        // changes this order fails the type test, and the list then simply stays without the
        // languages.
        Control* second = p.second->control_get(1);
        if (auto* list = dynamic_cast<ComboboxControl*>(second); list && list->type_get() == k_control_type_dropdown) {
            Vector<String> names;
            speller_languages(names);
            std::vector<std::string> entries;
            for (int i = 0; i < names.count; ++i)
                if (const String* name = names.at(i))
                    entries.emplace_back(name->data ? name->data : "", size_t(std::max(0, name->length)));
            list->entries_add(entries, 0);
        }
        tree.control_row_append(tree.branch_path_add("Spell Checker"), &speller_position, LAYOUT_NEW_ROW);
    }
    // 4. The splitter between the tree and the previews.
    horz_splitter.parent_set(this);
    horz_splitter.settings_key_set("HorzSplitter");
    horz_splitter.position_min = 0.25;
    horz_splitter.position_max = 0.8;
    // The previews' share grows with the screen's dots per inch: their
    // samples are drawn in the window's own font sizes, which grow, while
    // the window stays the same share of the screen.
    horz_splitter.position_set(std::clamp(1.0 - 0.4 * double(std::max(screen_dpi_y(), 96)) / 96.0,
                                          horz_splitter.position_min, horz_splitter.position_max));
    horz_splitter.shown_set(true);
    // 10. The previews.
    preview_group.parent_set(this);
    preview_active.parent_set(this);
    preview_inactive.parent_set(this);
    preview_group.caption_set("Preview");
    preview_group.text_zoom_set(1.4);
    // The group is emptied before the previews are added, so it holds each of them once even if
    // the window is created again.
    preview_group.items_forget();
    preview_group.item_add(&preview_active, LAYOUT_NEW_ROW | LAYOUT_STRETCH | LAYOUT_ROW_STRETCH);
    preview_group.item_add(&preview_inactive, LAYOUT_STRETCH);
    focus_elements_update();
    // 11-13. State, menu, values.
    state_exchange(false);
    menu_bar_set(&bar);
    // Needs the maps from pages_build. It writes no setting, since control_load holds back the
    // change events while it fills the controls.
    controls_load();
    speller_position.value_select(speller_position_stored());
    // 14. Font controls: the size steps by half a point; a face list's
    // default is the first installed face of the preferred list.
    if (auto* e = dynamic_cast<Editbox*>(control_for_setting(SETTING_ID_CONTROL_FONT_SIZE)))
        e->step = 0.5;
    // This has to follow controls_load, which gives each control the default of the setting table
    // and would overwrite the face chosen here.
    for (int id : {SETTING_ID_CONTROL_FONT_FACE, SETTING_ID_CAPTION_FONT_FACE, SETTING_ID_MENUBAR_FONT_FACE,
                   SETTING_ID_MENU_FONT_FACE})
        if (Control* c = control_for_setting(id))
            c->default_value_set(Var(first_face(k_ui_faces)));
    if (Control* c = control_for_setting(SETTING_ID_FIXED_CONTROL_FONT_FACE))
        c->default_value_set(Var(first_face(k_fixed_faces)));
    // 15.
    tree.path_select("Skin", TREE_PAGE_NO_ANIMATION);
    enable_states_update();
    element_sample_update();
}

void InterfaceEditorWindow::on_destroy()
{
    // The state is written first, while the window still has a position to read. Then the group
    // lets go of the previews and the window of the menu bar: these are members of the editor, and
    // the base class should not meet them during its own clean-up.
    state_exchange(true);
    preview_group.items_forget();
    menu_bar_set(nullptr);
    WindowBase::on_destroy();
}

void InterfaceEditorWindow::layout()
{
    if (!hwnd)
        return;
    Vector<ControlPosition> list;
    control_positions_new(list);
    // The order of the list is the order on screen, left to right: the tree starts the row, then
    // come the splitter and the previews.
    control_position_add(list, &tree, LAYOUT_NEW_ROW | LAYOUT_ROW_STRETCH);
    control_position_add(list, &horz_splitter, 0);
    control_position_add(list, &preview_group, 0);
    controls_arrange(LAYOUT_GROW, list);
}

// One routine reads and writes the state, so both directions use the same names. on_create calls
// it with false to load, on_destroy with true to store. If the group cannot be opened nothing is
// exchanged and the members keep their values.
void InterfaceEditorWindow::state_exchange(bool saving)
{
    IniSerializer ini;
    ini.file = globals_ini_path();
    ini.saving = saving ? 1 : 0;
    if (!ini.begin_group(k_state_section))
        return;
    position_exchange(&ini, "KXConfigEditorPosition");
    WindowBase::options_exchange(ini);
    ini.exchange_wide_string("ExportFilepath", export_path);
    ini.exchange_wide_string("ExportSkinFilepath", export_skin_path);
}

// Reads the position afresh from speller.ini on each call. Without a folder, a file or the key the
// answer is 0, the list's first entry. is_modified compares the list with this value, so it is
// also the mark for an unsaved change.
int32_t InterfaceEditorWindow::speller_position_stored() const
{
    const String folder = speller_folder();
    if (folder.length == 0)
        return 0;
    std::string path(folder.data, size_t(folder.length));
    path += "/speller.ini";
    return ini_read_int("Window", "AutoPos", 0, path.c_str());
}

// --- Running ---

std::string InterfaceEditorWindow::title_get() const
{
    std::string t = INTERFACE_EDITOR_CAPTION;
    const String name = skin_name_get();
    if (name.length > 0 && name.data) {
        std::string n(name.data, size_t(name.length));
        // Reduces the skin's path to a bare name. "C:\Skins\Blue.Night.skn" loses everything up to
        // the last slash, then the last dot and what follows, and leaves "Blue.Night". A dot at
        // the very start is kept, so a name like ".skin" does not become empty.
        const size_t slash = n.find_last_of("/\\");
        if (slash != std::string::npos)
            n.erase(0, slash + 1);
        const size_t dot = n.rfind('.');
        if (dot != std::string::npos && dot > 0)
            n.erase(dot);
        t += " - " + n;
    }
    return t;
}

void InterfaceEditorWindow::title_update()
{
    const std::string t = title_get();
    title_set(t.c_str());
    // The title is stored in either case, but the caption can be set only once the window exists.
    // This is why run calls this method both before and after creating it.
    if (hwnd)
        caption_text_set(t.c_str());
}

// Creates and shows the window, then stays in the message loop until it closes. The caller keeps
// ownership and deletes the editor afterwards.
void InterfaceEditorWindow::run(WindowBase* owner)
{
    parent_set(owner);
    title_update();
    const WindowRef self(this);
    // Creating the window runs outside code that may delete the editor. The reference is therefore
    // asked before hwnd is read; the other way round would touch a dead object.
    if (!style_set(63) || !self.alive() || !hwnd)
        return;
    title_update();
    layout();
    shown_set(true);
    bring_to_front();
    tree.focus_set(true);
    // Each preview applies the skin and the scale again.
    for (WindowedControl* pane : {static_cast<WindowedControl*>(&preview_active), static_cast<WindowedControl*>(&preview_inactive)})
        if (pane->embedded_get().hwnd)
            (void)pane->embedded_get().command_post(11137);
    (void)prompt_window_loop(*this);
}

// Brings everything that depends on the skin up to date: balloon sample, element sample, title,
// frame and menu states. It sends no broadcast, so on_broadcast can answer one with it without
// starting a loop.
void InterfaceEditorWindow::refresh_all()
{
    preview_inactive.balloon_place_request(true);
    element_sample_update();
    title_update();
    invalidate();
    frame_redraw_post();
    enable_states_update();
}

// The common last step after one element has changed: its picture is resolved again before the
// sample is drawn from it. With broadcast set, the other windows are told by a posted message,
// which comes back to this one through on_broadcast.
void InterfaceEditorWindow::refresh_after_change(bool broadcast)
{
    enable_states_update();
    const int n = selected_element();
    if (Surface* s = skin_element_get(n))
        (void)skin_element_resolve_image(*s, true);
    element_sample_update();
    invalidate();
    frame_redraw_post();
    if (broadcast)
        framework_broadcast_post(BROADCAST_REDRAW, 0);
}

// --- Settings and their controls ---

Control* InterfaceEditorWindow::control_for_setting(int id) const
{
    // The size test matters before pages_build has run: the vector is still empty then, and even a
    // valid id has no place in it.
    if (id < 0 || id >= SETTING_COUNT || size_t(id) >= setting_controls.size())
        return nullptr;
    return setting_controls[size_t(id)];
}

int InterfaceEditorWindow::setting_of_control(Control* c) const
{
    // -1 marks a control that belongs to no setting, such as the element list. on_control_changed
    // ignores those.
    const auto it = control_setting.find(c);
    return it == control_setting.end() ? -1 : it->second;
}

void InterfaceEditorWindow::controls_load()
{
    for (int id = 0; id < SETTING_COUNT; ++id)
        control_load(id);
}

// Puts a setting's current and default values into its control, turned into the units the control
// shows. setting_from_control does the reverse, and a factor changed in one must be changed in the
// other.
void InterfaceEditorWindow::control_load(int id)
{
    Control* c = control_for_setting(id);
    const Korvex_Setting* s = setting_get(id);
    if (!c || !s)
        return;
    // Filling a control can raise the same events as a user's change. While this flag is set
    // on_control_changed and setting_from_control return at once, so the value is not written back
    // to the setting it came from.
    loading = true;
    c->flags_set(INTERFACE_SETTING_CONTROL);
    Var current = s->current_value;
    Var def = s->default_value;
    // Such a setting is stored in thousandths but shown in whole units: a stored 1500 appears as
    // 1.5.
    if (s->flags & SETTING_THOUSANDTHS)
        current = Var(current.as_double() / 1000.0);
    if (c->type_get() == k_control_type_scroll) {
        if (!(s->flags & SETTING_SCROLL_AS_IS)) {
            // Scrollbars work in whole numbers, so a fraction is shown in hundredths: 0.5 becomes
            // 50. Settings marked SETTING_SCROLL_AS_IS already have the scrollbar's own range and
            // are passed on as they are.
            current = Var(int(current.as_double() * 100.0));
            def = Var(int(def.as_double() * 100.0));
        }
        c->scroll_value_set(current.as_int(), false);
        c->default_value_set(def);
    } else {
        (void)c->value_set(current);
        c->default_value_set(def);
    }
    loading = false;
}

void InterfaceEditorWindow::on_control_changed(Control* c)
{
    if (loading)
        return;
    const int id = setting_of_control(c);
    if (id < 0)
        return;
    setting_from_control(c, id);
}

// Writes the control's value to its setting. All control events end here through
// on_control_changed, and the helpers for presets call it directly after they have changed a
// control.
void InterfaceEditorWindow::setting_from_control(Control* c, int id)
{
    const Korvex_Setting* s = setting_get(id);
    if (loading || !s || !c)
        return;
    Var v;
    c->value_get(v);
    // Undoes the scaling of control_load: a scrollbar at 50 gives 0.5, and a shown 1.5 in
    // thousandths gives 1500. Only values without the thousandths flag are then brought to the
    // setting's own type.
    if (c->type_get() == k_control_type_scroll && !(s->flags & SETTING_SCROLL_AS_IS))
        v = Var(v.as_double() * 0.01);
    if (s->flags & SETTING_THOUSANDTHS)
        v = Var(v.as_double() * 1000.0);
    else
        v = typed_as(*s, v);
    setting_write(id, 0, v);
    // Such a setting can decide which skin elements are offered, so the list is filled again. This
    // comes after the write, because the list reads its gates from the stored settings.
    if (s->flags & SETTING_SKIN_VARIANT)
        element_list_fill();
    if (id == SETTING_ID_SEPARATE_FOCUS)
        focus_elements_update();
    if (id == SETTING_ID_CARET_WIDTH2) {
        // An edit box that has the focus is laid out again at once so that it takes up the changed
        // setting.
        Control* f = focused_control_get();
        if (f && f->type_get() == k_control_type_editbox)
            f->layout();
    }
}

// Sets only the box and, unlike the helpers below, does not call setting_from_control: the way
// from a box to its setting leads through checkbox_changed. A setting without a checkbox is passed
// over.
void InterfaceEditorWindow::checkbox_setting_set(int id, bool checked)
{
    if (auto* box = dynamic_cast<CheckboxControl*>(control_for_setting(id)); box && box->type_get() == k_control_type_checkbox)
        (void)box->checked_set(checked, 0);
}

ComboboxControl* InterfaceEditorWindow::combobox_for_setting(int id) const
{
    auto* box = dynamic_cast<ComboboxControl*>(control_for_setting(id));
    return box && box->type_get() == k_control_type_dropdown ? box : nullptr;
}

void InterfaceEditorWindow::combobox_setting_set(int id, int32_t value)
{
    ComboboxControl* box = combobox_for_setting(id);
    if (!box)
        return;
    (void)box->value_select(value);
    // The value is read back from the control and not taken from the argument, so what is stored
    // is what the control really accepted and shows.
    setting_from_control(box, id);
}

void InterfaceEditorWindow::glyph_setting_set(int id, int32_t glyph)
{
    auto* box = dynamic_cast<GlyphComboboxControl*>(control_for_setting(id));
    if (!box || box->type_get() != k_control_type_glyph)
        return;
    (void)box->glyph_set(glyph);
    box->invalidate();
    setting_from_control(box, id);
}

void InterfaceEditorWindow::text_setting_set(int id, const String& text)
{
    Control* c = control_for_setting(id);
    if (!c)
        return;
    // The copy supplies the closing zero that text_set needs and turns a null text into an empty
    // one.
    const std::string t(text.data ? text.data : "", size_t(std::max(0, text.length)));
    (void)c->text_set(t.c_str());
    setting_from_control(c, id);
}

String InterfaceEditorWindow::control_font_face_get() const
{
    String face;
    if (Control* c = control_for_setting(SETTING_ID_CONTROL_FONT_FACE))
        c->text_get(face);
    return face;
}

void InterfaceEditorWindow::scroll_glyphs_apply(int32_t command_id)
{
    struct Style {
        int32_t command, left, up, right, down;
    };
    // The columns are the command, then the glyphs for left, up, right and down. Left and right go
    // to the X1 and X2 settings, up and down to Y1 and Y2. A command that is not in the table
    // changes nothing.
    static const Style k_styles[] = {{IE_SCROLL_ARROWS, 41, 35, 37, 39},
                                     {IE_SCROLL_BARBS, 51, 45, 47, 49},
                                     {IE_SCROLL_CARETS, 73, 67, 69, 71},
                                     {IE_SCROLL_TRIANGLES, 27, 21, 23, 25},
                                     {IE_SCROLL_VEES, 59, 53, 55, 57}};
    for (const Style& s : k_styles) {
        if (s.command != command_id)
            continue;
        glyph_setting_set(SETTING_ID_BA_SCROLLBAR_X1, s.left);
        glyph_setting_set(SETTING_ID_BA_SCROLLBAR_Y1, s.up);
        glyph_setting_set(SETTING_ID_BA_SCROLLBAR_X2, s.right);
        glyph_setting_set(SETTING_ID_BA_SCROLLBAR_Y2, s.down);
    }
}

void InterfaceEditorWindow::caption_scheme_apply(int32_t command_id)
{
    struct Scheme {
        int32_t command;
        bool size_buttons;
        int32_t close, minimize, maximize, unmaximize, enlarge, shrink;
    };
    // Each row is a full scheme, so choosing one leaves no button from the scheme before it. Only
    // the classic scheme turns the two size buttons on; the others still set the glyphs for them.
    static const Scheme k_schemes[] = {{IE_CAPTION_WINDOWS, false, 1, 20, 18, 19, 21, 25},
                                       {IE_CAPTION_WINDOWS31, false, 3, 25, 21, 19, 8, 10},
                                       {IE_CAPTION_CLASSIC, true, 1, 31, 32, 25, 21, 25},
                                       {IE_CAPTION_X, false, 3, 10, 9, 19, 21, 25}};
    for (const Scheme& s : k_schemes) {
        if (s.command != command_id)
            continue;
        checkbox_setting_set(SETTING_ID_SHOW_SIZE_BUTTONS, s.size_buttons);
        glyph_setting_set(SETTING_ID_BA_CLOSE, s.close);
        glyph_setting_set(SETTING_ID_BA_MINIMIZE, s.minimize);
        glyph_setting_set(SETTING_ID_BA_MAXIMIZE, s.maximize);
        glyph_setting_set(SETTING_ID_BA_UNMAXIMIZE, s.unmaximize);
        glyph_setting_set(SETTING_ID_BA_ENLARGE, s.enlarge);
        glyph_setting_set(SETTING_ID_BA_SHRINK, s.shrink);
        frame_redraw_post();
    }
}

void InterfaceEditorWindow::quality_defaults_apply(int32_t command_id)
{
    // High gives 2, medium 1 and low 0. Medium and high share all the switches and differ only in
    // the icon quality. The two settings that disable something take the opposite value: for low
    // quality the icons are turned off.
    const int level = command_id == IE_QUALITY_HIGH ? 2 : command_id == IE_QUALITY_MEDIUM ? 1 : 0;
    const bool good = level > 0;
    checkbox_setting_set(SETTING_ID_ENHANCED_BORDERS, good);
    checkbox_setting_set(SETTING_ID_DISABLE_MENU_ICONS, !good);
    checkbox_setting_set(SETTING_ID_NO_BUTTON_ICONS, !good);
    checkbox_setting_set(SETTING_ID_MENU_SLIDE, good);
    combobox_setting_set(SETTING_ID_CONTROL_ICON_QUALITY, level);
    text_setting_set(SETTING_ID_ANTIALIAS3, String::from_cstr(good ? "255" : "4"));
}

void InterfaceEditorWindow::font_face_defaults_apply()
{
    // One proportional face goes to the four interface settings, then the fixed-width setting gets
    // a face from its own list. The two groups must stay apart, or fixed-width text would lose its
    // columns.
    all_fonts_apply(first_face(k_ui_faces));
    text_setting_set(SETTING_ID_FIXED_CONTROL_FONT_FACE, first_face(k_fixed_faces));
    text_setting_set(SETTING_ID_ANTIALIAS3, String::from_cstr("255"));
}

// Lets the user pick a face, starting from the one the controls use now. Only the face of the
// chosen font is applied; the sizes keep their settings. A cancelled picker returns false and
// changes nothing.
bool InterfaceEditorWindow::all_fonts_set()
{
    FontDescriptor font;
    font.face = control_font_face_get();
    FontPickerWindow picker;
    picker.title_set("Set All Fonts");
    picker.system_fonts_note_add();
    if (!picker.run(this, font))
        return false;
    all_fonts_apply(font.face);
    return true;
}

void InterfaceEditorWindow::all_fonts_apply(const String& face)
{
    for (int id : {SETTING_ID_CONTROL_FONT_FACE, SETTING_ID_CAPTION_FONT_FACE, SETTING_ID_MENU_FONT_FACE,
                   SETTING_ID_MENUBAR_FONT_FACE})
        text_setting_set(id, face);
}

// Steps the value inside the edit box and stores what the box then holds, so the shown and the
// stored size cannot drift apart. F11 and F12 arrive here with 1.0 and -1.0.
void InterfaceEditorWindow::font_size_step(double step)
{
    auto* e = dynamic_cast<Editbox*>(control_for_setting(SETTING_ID_CONTROL_FONT_SIZE));
    if (!e)
        return;
    (void)e->value_step_by(step);
    setting_from_control(e, SETTING_ID_CONTROL_FONT_SIZE);
}

// --- Elements ---

int32_t InterfaceEditorWindow::selected_element() const { return element_list.selected_value_get(); }

// Rebuilds the list from the element table and keeps the user's place in it. Each row carries its
// element number as its value, so the selection can be found again although sorting and gates
// change the row indexes.
void InterfaceEditorWindow::element_list_fill()
{
    const int32_t previous = element_list.selected_value_get();
    const int32_t top = element_list.first_visible;
    element_list.delete_all();
    for (int n = 0; n < SKIN_ELEMENT_COUNT; ++n) {
        const SkinElementDef* d = skin_element_def(n);
        if (!d || (d->flags & SKIN_ELEMENT_HIDDEN))
            continue;
        // An element with a gate is listed only while that setting is on. A negative gate means
        // the element depends on no setting.
        if (d->gate >= 0 && !setting_get_bool(d->gate))
            continue;
        String name;
        skin_element_display_name(n, name);
        std::string text(name.data ? name.data : "", size_t(std::max(0, name.length)));
        // Raises a first letter from a to z only: "window text" becomes "Window text". Other
        // characters, and the bytes of letters beyond ASCII, stay as they are.
        if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
            text[0] = char(text[0] - 'a' + 'A');
        (void)element_list.entry_add(text.c_str(), n, nullptr, 0);
    }
    element_list.sort_if_enabled();
    // The list may have become shorter. An old top row of 12 with 10 rows left becomes 9, and an
    // empty list gives 0.
    element_list.first_visible = std::min(top, std::max(0, element_list.count() - 1));
    // When nothing was selected before, or the element is no longer listed, the first row is
    // taken.
    if (previous < 0 || !element_list.select_by_value(previous))
        (void)element_list.select(0, LIST_EVENT_PROGRAM);
    element_sample_update();
    element_list.feature_buttons_update();
}

void InterfaceEditorWindow::element_sample_update()
{
    const int n = selected_element();
    Surface s;
    if (const Surface* e = skin_element_get(n)) {
        // The sample works on a copy, so reducing it to its colour does not alter the skin itself.
        s.assign(*e);
        colour_reduce(n, s);
    } else {
        s.colour_type = 0;
    }
    element_sample.surface_set(s);
}

// Selects an element for a click in the previews. True means the click is dealt with; false means
// the element is not listed or is selected already. The two methods below rely on this false to
// move on to their next candidate.
bool InterfaceEditorWindow::element_select(int element)
{
    const uint32_t now = pf_tick_count();
    // A second click that follows too quickly changes nothing but still answers true, so that the
    // methods which try several elements stop here as well.
    if (now - last_select_tick < INTERFACE_SELECT_INTERVAL_MS)
        return true;
    const int index = element_list.find_by_value(element);
    if (index < 0 || element_list.selected_index_get() == index)
        return false;
    last_select_tick = now;
    (void)element_list.select(index, LIST_EVENT_PROGRAM);
    element_list.entry_show(index, 1);
    tree.path_select("Skin", TREE_PAGE_NO_ANIMATION);
    element_sample_update();
    return true;
}

// Repeated clicks alternate. With a selected, the first call answers false and b is taken; with b
// selected, the first call takes a again.
bool InterfaceEditorWindow::element_select_either(int a, int b) { return element_select(a) || element_select(b); }

bool InterfaceEditorWindow::element_select_cycle(int a, int b, int c)
{
    // Goes round a, b, c. From a, the first call is refused as already selected and b is taken.
    // From b, the first test is skipped, the second call is refused and c is taken. From c, or
    // from any other element, a is taken.
    const int s = selected_element();
    if (s != b && element_select(a))
        return true;
    if (s != c && element_select(b))
        return true;
    if (s != a)
        return element_select(c);
    return false;
}

// Edits the selected element, in the surface editor if it has a full surface and in the colour
// picker if it has only a colour. Cancelling either leaves the element and the undo step
// untouched.
void InterfaceEditorWindow::element_edit()
{
    const int n = selected_element();
    Surface* e = skin_element_get(n);
    if (!e)
        return;
    String name;
    skin_element_display_name(n, name);
    if (!skin_element_is_colour_only(n)) {
        // The surface editor changes one copy while the other keeps the state before it opened.
        Surface before(*e);
        Surface edited(*e);
        SurfaceEditorWindow editor;
        editor.subtitle = name;
        if (!editor.edit(this, edited))
            return;
        element_surface_set(n, edited);
        // element_surface_set has just stored the element's present state as the undo step. It is
        // replaced by the state from before the editor opened, so that one undo takes back the
        // whole edit.
        undo_surface.assign(before);
        return;
    }
    ColorPickerWindow picker;
    picker.title = name;
    picker.open(this, 0);
    picker.color_set(e->colour1.value, 0);
    if (!picker.run_picker())
        return;
    const uint32_t chosen = picker.color;
    // A value above 0xFFFFFF is no plain colour. An unchanged colour stops here too, as it would
    // otherwise use up the single undo step for nothing.
    if (chosen > 0xFFFFFF || chosen == e->colour1.value)
        return;
    Surface plain;
    plain.solid_set(e->colour1);
    undo_element = n;
    undo_surface.assign(plain);
    skin_element_colour_set(n, Color(chosen));
    refresh_after_change(true);
}

void InterfaceEditorWindow::element_copy()
{
    const int n = selected_element();
    if (n < 0) {
        hand_sound();
        return;
    }
    // The prefix marks the text as a surface. element_paste looks for exactly these bytes, and
    // without them it tries to read the text as a colour.
    String text = String::from_cstr(INTERFACE_SURFACE_CLIP_PREFIX);
    if (const Surface* e = skin_element_get(n))
        e->text_write(text);
    (void)clipboard_set_text(text);
}

// Accepts two kinds of clipboard text: a surface with the editor's prefix, or a plain colour.
// Anything else gives the error sound and leaves the element as it was.
void InterfaceEditorWindow::element_paste()
{
    if (selected_element() < 0) {
        hand_sound();
        return;
    }
    String text;
    if (!clipboard_get_text(text)) {
        hand_sound();
        return;
    }
    const size_t prefix = std::strlen(INTERFACE_SURFACE_CLIP_PREFIX);
    // The length is compared first, so the comparison never reads beyond a text shorter than the
    // prefix.
    if (size_t(text.length) >= prefix && std::memcmp(text.data, INTERFACE_SURFACE_CLIP_PREFIX, prefix) == 0) {
        String rest;
        rest.append_bytes(text.data + prefix, int(size_t(text.length) - prefix));
        element_text_apply(rest);
        return;
    }
    Color c;
    if (!c.parse(text) || c.value > 0xFFFFFF) {
        hand_sound();
        return;
    }
    // A plain colour is written out as surface text, so that both kinds take the same way through
    // element_text_apply, with its undo step and refresh.
    Surface plain;
    plain.solid_set(c);
    String surface_text;
    plain.text_write(surface_text);
    element_text_apply(surface_text);
}

void InterfaceEditorWindow::element_text_apply(const String& text)
{
    const int n = selected_element();
    Surface* e = skin_element_get(n);
    if (!e)
        return;
    Surface before(*e);
    // The text is parsed into a surface of its own, and the live element is replaced in one step
    // once that is complete and reduced to what the element may hold.
    Surface read;
    read.text_parse(text);
    // Another user's text: a picture it names must lie in the skins folder.
    (void)skin_element_resolve_image(read, false);
    colour_reduce(n, read);
    e->assign(read);
    undo_element = n;
    undo_surface.assign(before);
    refresh_after_change(true);
}

// Sets the selected element back to its text from the opening of the editor, not to the file of
// the skin. The present state becomes the undo step, so a reload can itself be taken back.
void InterfaceEditorWindow::element_reload()
{
    const int n = selected_element();
    if (n < 0 || size_t(n) >= element_snapshot.size())
        return;
    const std::string& t = element_snapshot[size_t(n)];
    String text;
    text.append_bytes(t.data(), int(t.size()));
    Surface* e = skin_element_get(n);
    Surface before(*e);
    Surface read;
    read.text_parse(text);
    (void)skin_element_resolve_image(read, true);
    colour_reduce(n, read);
    e->assign(read);
    undo_element = n;
    undo_surface.assign(before);
    refresh_after_change(true);
}

void InterfaceEditorWindow::element_color_set(uint32_t colour)
{
    const int n = selected_element();
    Surface* e = skin_element_get(n);
    // The same colour again is ignored, since it would overwrite the undo step with an identical
    // state.
    if (!e || colour >= 0x1000000 || colour == e->colour1.value)
        return;
    undo_element = n;
    undo_surface.assign(*e);
    // Only the first colour changes; everything else in the surface stays, unlike in
    // element_surface_set, which replaces the whole of it.
    e->colour1 = Color(colour);
    refresh_after_change(true);
}

void InterfaceEditorWindow::element_match(int source)
{
    const Surface* s = skin_element_get(source);
    if (s && selected_element() >= 0)
        selected_element_surface_set(*s);
}

void InterfaceEditorWindow::selected_element_surface_set(const Surface& s)
{
    const int n = selected_element();
    if (n >= 0)
        element_surface_set(n, s);
}

void InterfaceEditorWindow::element_surface_set(int element, const Surface& s)
{
    Surface* e = skin_element_get(element);
    if (!e)
        return;
    // The argument may be the very element that is changed here, or another live one. Without the
    // copy, clear would empty the source before its colour had been applied.
    const Surface copy(s);
    undo_element = element;
    undo_surface.assign(*e);
    if (skin_element_is_colour_only(element)) {
        const Color c = copy.colour1;
        e->clear();
        e->solid_set(c);
    } else {
        e->assign(copy);
    }
    refresh_after_change(true);
}

// There is one undo step. It is put back through element_surface_set, which stores the replaced
// state as the new step, so a second undo restores the change again.
void InterfaceEditorWindow::element_undo()
{
    if (undo_element < 0) {
        hand_sound();
        return;
    }
    // A copy is needed because element_surface_set overwrites undo_surface.
    const Surface previous(undo_surface);
    element_surface_set(undo_element, previous);
}

void InterfaceEditorWindow::undo_all()
{
    if (!is_modified()) {
        kx::message_box("Undo All", "No changes have been made.", 0, this, nullptr);
        return;
    }
    if (kx::message_box_ok_cancel("Undo All", "This will restore all settings to the time when the Interface Editor was launched.",
                              0, this, nullptr))
        revert_all();
}

// Adds the entries that make sense for the selected element. The two colour matches appear only
// when they would change something, while the reload is offered for every element. Both context
// menus use this, so their entries stay the same.
void InterfaceEditorWindow::match_menu_add(Menu& menu)
{
    const int n = selected_element();
    const SkinElementDef* d = skin_element_def(n);
    const Surface* e = skin_element_get(n);
    if (!d || !e)
        return;
    if (e->colour1.value != d->default_colour)
        menu.option_add("Match default color", IE_MATCH_DEFAULT, stock_image(k_image_default), 0);
    const uint32_t os = skin_element_system_colour(n).value;
    // The system colour is offered only if the element has an index for one and the colour is a
    // plain RGB value.
    if (d->system_colour_index >= 0 && os <= 0xFFFFFF && os != e->colour1.value)
        menu.option_add("Match O.S. color", IE_MATCH_OS, nullptr, 0);
    // This flag decides between background and text, the three flags below decide which groups to
    // offer. They are tested one by one, so an element with several flags gets several entries.
    const bool background = (d->flags & SKIN_ELEMENT_GROUP_8) != 0;
    if (d->flags & SKIN_ELEMENT_GROUP_20)
        menu.option_add(background ? "Match window background" : "Match window text",
                        background ? IE_MATCH_WINDOW_BG : IE_MATCH_WINDOW_TEXT, nullptr, 0);
    if (d->flags & SKIN_ELEMENT_GROUP_40)
        menu.option_add(background ? "Match button background" : "Match button text",
                        background ? IE_MATCH_BUTTON_BG : IE_MATCH_BUTTON_TEXT, nullptr, 0);
    if (d->flags & SKIN_ELEMENT_GROUP_80)
        menu.option_add(background ? "Match disabled background" : "Match disabled text",
                        background ? IE_MATCH_DISABLED_BG : IE_MATCH_DISABLED_TEXT, nullptr, 0);
    menu.option_add("Reload element from skin", IE_ELEMENT_RELOAD, stock_image(k_image_reload), 0);
}

void InterfaceEditorWindow::focus_elements_update() { preview_active.focus_elements_update(); }

void InterfaceEditorWindow::about_show(AboutWindow& about)
{
    if (Icon* picture = stock_image(k_image_about_picture)) {
        auto* image = about.form.control_new<AboutPictureControl>(LAYOUT_CENTRE_ROW);
        image->icon_set(picture);
        image->transparent_set(false);
        image->display_width = image->display_height = std::max(1, pf_get_system_metrics(PF_SM_CXSCREEN) / 6);
    }
    TextControl* title = about.form.text_add(0, "Korvex Interface Editor v15.0");
    title->text_zoom_set(1.8);
    title->layout_text.format_code_set(TEXT_FORMAT_CENTRED);
    about.text_set("The look of every Korvex window: its skin elements and interface settings, changed while you "
                   "watch.");
    about.form.button_divider_add();
    ButtonControl* ok = about.form.ok_default_add();
    ok->default_set();
    (void)about.form.button_add(0, "Website");
    // Taken directly after the Website button is added, because its number is compared with the
    // result of the run. Another control added before this line would shift it.
    const int website = about.form.count();
    if (about.run(this, "About") == website)
        (void)home_page_open(product_info);
}

// Writes the help topics of the settings' controls, one to a line and in the order of the ids, to
// a temporary file and hands it to the help. Returns the file's path, or an empty text if it could
// not be written.
String InterfaceEditorWindow::help_topics_test()
{
    std::string topics;
    for (int id = 0; id < SETTING_COUNT; ++id) {
        Control* c = control_for_setting(id);
        if (!c)
            continue;
        const char* topic = c->help_topic_get();
        // The list ends at the first control without a topic; settings that have no control at all
        // are skipped.
        if (!topic || !topic[0])
            break;
        topics += topic;
        topics += "\r\n";
    }
    String path = temp_file_name_ext("txt");
    String data;
    data.append_bytes(topics.data(), int(topics.size()));
    if (path.length == 0 || !file_write_string_safe(path.data, data, nullptr))
        return String();
    (void)help_keywords_open(String::from_cstr("korvex.qdfc"), path);
    return path;
}

// --- Snapshot, modified test, revert, closing ---

bool InterfaceEditorWindow::elements_modified() const
{
    for (int n = 0; n < SKIN_ELEMENT_COUNT && size_t(n) < element_snapshot.size(); ++n)
        if (element_text(n) != element_snapshot[size_t(n)])
            return true;
    return false;
}

// Compares the present state with the one at the opening, first the settings, then the elements,
// then the spell checker's position. No record of edits is kept, so a value that was changed and
// changed back does not count.
bool InterfaceEditorWindow::is_modified() const
{
    for (size_t id = 0; id < setting_snapshot.size(); ++id)
        if (!setting_value(int(id)).equals(setting_snapshot[id]))
            return true;
    if (elements_modified())
        return true;
    Var v;
    // Reading a control's value is not a const operation, which is why the cast is needed; the
    // list itself is not changed.
    const_cast<ComboboxControl&>(speller_position).value_get(v);
    return v.as_int() != speller_position_stored();
}

namespace {

// Takes the keys of the section away from settings.ini in one change; a
// section that held none of these keys at the opening and is left empty
// goes whole, its header too (a key of anyone else's keeps it).
void keys_delete(const char* section, const std::vector<const char*>& keys, bool section_held_keys,
                 const String& ini_path)
{
    if (keys.empty() || ini_path.length == 0)
        return;
    // A null value removes its key, so an array of nulls as long as the list of keys deletes them
    // all with one write.
    const std::vector<const char*> none(keys.size(), nullptr);
    (void)ini_write_strings(section, keys.data(), none.data(), keys.size(), ini_path.data);
    if (section_held_keys)
        return;
    INI_File left;
    // The file is read again after the deletion. The section is removed only if it is still there
    // and has no key left.
    const INI_Section* s = left.load(ini_path.data, 0) ? left.section_find(section) : nullptr;
    if (!s || s->count != 0)
        return;
    const std::u16string path = utf16_of_utf8(ini_path);
    // The profile call takes UTF-16, so the path and the name are converted. A null key in that
    // call deletes the whole section.
    const std::u16string name = utf16_of_utf8(String::from_cstr(section));
    (void)pf_write_private_profile_string_w(name.c_str(), nullptr, nullptr, path.c_str());
}

// settings.ini as it was: a key it did not hold at the opening (an import
// or a control wrote it since) is taken away again, and its value, when
// it changed, is told to the windows.
void settings_revert(const std::vector<Var>& snapshot, const std::vector<bool>& stored_at_open)
{
    const String ini_path = settings_ini_path();
    std::vector<const char*> added;
    for (size_t id = 0; id < snapshot.size(); ++id) {
        const Korvex_Setting* s = setting_get(int(id));
        // The plain case: the key was in the file at the opening, so the old value is simply
        // stored over the new one. Settings that cannot be looked up in the file go this way too.
        if (!s || !s->key[0] || id >= stored_at_open.size() || stored_at_open[id] || ini_path.length == 0) {
            setting_write(int(id), 0, snapshot[id]);
            continue;
        }
        const bool changed = !setting_value(int(id)).equals(snapshot[id]);
        // The value goes back in memory only, because storing it would create the very key that
        // has to disappear. Windows are told only if the value really differs from the snapshot.
        setting_write(int(id), SETTING_WRITE_NO_STORE | (changed ? 0 : SETTING_WRITE_NO_BROADCAST), snapshot[id]);
        // Only keys that the file holds now are collected, so an untouched setting causes no
        // write.
        if (ini_read_raw(nullptr, SETTINGS_SECTION, s->key, ini_path.data))
            added.push_back(s->key);
    }
    // Finds out whether any setting with a key was stored at the opening. If one was, the section
    // existed before and its header is kept.
    bool held = false;
    for (size_t id = 0; id < snapshot.size() && id < stored_at_open.size() && !held; ++id)
        if (const Korvex_Setting* s = setting_get(int(id)); s && s->key[0])
            held = stored_at_open[id];
    keys_delete(SETTINGS_SECTION, added, held, ini_path);
}

} // namespace

// Puts everything back to the opening of the editor, in a fixed order: settings, elements, the
// stored skin, then its name and version. Only after that are the windows told and the controls
// filled, so that nobody reads a state that is half restored.
void InterfaceEditorWindow::revert_all()
{
    settings_revert(setting_snapshot, setting_stored_at_open);
    for (int n = 0; n < SKIN_ELEMENT_COUNT && size_t(n) < element_snapshot.size(); ++n) {
        Surface* e = skin_element_get(n);
        const std::string& t = element_snapshot[size_t(n)];
        String text;
        text.set(t.data(), int(t.size()));
        e->clear();
        e->text_parse(text);
        (void)skin_element_resolve_image(*e, true);
    }
    (void)skin_save_to_settings();
    // Collected and deleted after skin_save_to_settings, which may just have written these keys.
    // Deleting them earlier would let the save bring them back.
    std::vector<const char*> elements_added;
    for (int n = 0; n < SKIN_ELEMENT_COUNT && size_t(n) < element_stored_at_open.size(); ++n)
        if (const SkinElementDef* d = skin_element_def(n); d && d->key && d->key[0] && !element_stored_at_open[size_t(n)])
            elements_added.push_back(d->key);
    const bool colours_held = std::find(element_stored_at_open.begin(), element_stored_at_open.end(), true) !=
                              element_stored_at_open.end();
    keys_delete("Colors", elements_added, colours_held, settings_ini_path());
    skin_name_set(skin_name_at_open);
    skin_version_set(skin_version_at_open);
    framework_broadcast_post(BROADCAST_SKIN_RELOAD, 0);
    // The undo step belongs to the changes that have just been thrown away, so it is dropped.
    undo_element = -1;
    controls_load();
    refresh_all();
}

// Settings need no work here, since setting_write stores each change as it is made. What is left
// are the skin elements, which live only in memory until now, and the spell checker's position.
void InterfaceEditorWindow::save()
{
    if (elements_modified()) {
        (void)skin_save_to_settings();
        skin_changed_broadcast();
    }
    const String folder = speller_folder();
    if (folder.length > 0) {
        std::string path(folder.data, size_t(folder.length));
        path += "/speller.ini";
        Var v;
        speller_position.value_get(v);
        (void)ini_write_int("Window", "AutoPos", v.as_int(), path.c_str());
    }
}

bool InterfaceEditorWindow::may_close(uint32_t reason)
{
    // The base class can refuse first, and then no question is asked. Without changes the window
    // closes silently.
    if (!WindowBase::may_close(reason))
        return false;
    if (!is_modified())
        return true;
    MessageBoxRequest r;
    r.parent = this;
    r.title = "Save changes?";
    r.text = "Do you want to save changes to the interface settings?";
    r.buttons = MessageBoxButtons::YES_NO_CANCEL;
    r.flags = MESSAGE_BOX_CANCELLABLE;
    // The button chosen: 0 Yes, 1 No; anything else (Cancel, Escape) stays.
    const int answer = message_box_show(r);
    // Yes stores, No takes back what was already stored by the controls; both let the window
    // close. Any other answer keeps it open and changes nothing.
    if (answer == 0) {
        save();
        return true;
    }
    if (answer == 1) {
        revert_all();
        return true;
    }
    return false;
}

// --- Window slots ---

void InterfaceEditorWindow::command(int32_t id)
{
    switch (id) {
    case IE_FAMILIAR_SKIN:
        familiar_skin_load(*this);
        return;
    case IE_ALL_DEFAULTS:
        settings_defaults_load(*this);
        return;
    case IE_OS_COLORS:
        os_colors_load(*this);
        return;
    case IE_EXPORT_SETTINGS:
        settings_export(*this);
        return;
    case IE_IMPORT_SETTINGS:
        settings_import(*this);
        return;
    case IE_SAVE_SKIN:
        skin_save();
        return;
    case IE_SAVE_SKIN_AS:
        skin_export(true);
        return;
    case IE_EXPORT_SKIN:
        skin_export(false);
        return;
    case IE_IMPORT_SKIN:
        skin_import();
        return;
    case IE_QUALITY_HIGH:
    case IE_QUALITY_MEDIUM:
    case IE_QUALITY_LOW:
        quality_defaults_apply(id);
        return;
    case IE_FONT_FACE_DEFAULTS:
        font_face_defaults_apply();
        return;
    case IE_CAPTION_WINDOWS:
    case IE_CAPTION_WINDOWS31:
    case IE_CAPTION_CLASSIC:
    case IE_CAPTION_X:
        caption_scheme_apply(id);
        return;
    case IE_SCROLL_ARROWS:
    case IE_SCROLL_BARBS:
    case IE_SCROLL_CARETS:
    case IE_SCROLL_TRIANGLES:
    case IE_SCROLL_VEES:
        scroll_glyphs_apply(id);
        return;
    case IE_SET_ALL_FONTS:
        (void)all_fonts_set();
        return;
    case IE_UNDO_ELEMENT:
        element_undo();
        return;
    case IE_UNDO_ALL:
        undo_all();
        return;
    case IE_HELP:
        (void)help_show(String::from_cstr("korvex.qdfc"), "interface editor");
        return;
    case IE_REVISION_HISTORY:
        (void)help_show(String::from_cstr("korvex.qdfc"), "revision history");
        return;
    case IE_EXPLORE_GLOBAL:
        (void)shell_open(framework_common_folder());
        return;
    case IE_EXPLORE_USER:
        (void)shell_open(framework_user_folder());
        return;
    case IE_ELEMENT_EDIT:
        element_edit();
        return;
    case IE_ELEMENT_COPY:
        element_copy();
        return;
    case IE_ELEMENT_PASTE:
        element_paste();
        return;
    case IE_MATCH_DEFAULT:
        element_color_set(skin_element_default_colour(selected_element()).value);
        return;
    case IE_MATCH_OS:
        element_color_set(skin_element_system_colour(selected_element()).value);
        return;
    case IE_MATCH_WINDOW_BG:
        element_match(SKIN_WINDOW_BACKGROUND);
        return;
    case IE_MATCH_WINDOW_TEXT:
        element_match(SKIN_WINDOW_TEXT);
        return;
    case IE_MATCH_BUTTON_BG:
        element_match(SKIN_BUTTON_BACKGROUND);
        return;
    case IE_MATCH_BUTTON_TEXT:
        element_match(SKIN_BUTTON_TEXT);
        return;
    case IE_MATCH_DISABLED_BG:
        element_match(SKIN_CONTROL_BACKGROUND_DISABLED);
        return;
    case IE_MATCH_DISABLED_TEXT:
        element_match(SKIN_CONTROL_TEXT_DISABLED);
        return;
    case IE_ELEMENT_RELOAD:
        element_reload();
        return;
    case IE_FONT_LARGER:
        font_size_step(1.0);
        return;
    case IE_FONT_SMALLER:
        font_size_step(-1.0);
        return;
    case IE_BUILTIN_ELEMENTS:
        // A failed load ends here and leaves the name of the skin alone. A successful one falls
        // into the next case, which shares the clearing of the name and the refresh.
        if (!skin_load_builtin(false)) {
            kx::message_box("", "Failed!", MESSAGE_BOX_ERROR, this, nullptr);
            return;
        }
        [[fallthrough]];
    case IE_ELEMENTS_TO_DEFAULTS:
        // Tells the two commands apart after the fall-through: the built-in skin has just been
        // loaded and must not be replaced by the defaults.
        if (id == IE_ELEMENTS_TO_DEFAULTS)
            skin_elements_to_defaults();
        skin_name_set(String());
        skin_changed_broadcast();
        refresh_all();
        return;
    case IE_IGNORED:
        return;
    case IE_ABOUT: {
        AboutWindow about;
        about_show(about);
        return;
    }
    case IE_WEBSITE:
        (void)home_page_open(product_info);
        return;
    case IE_HELP_TOPICS_TEST:
        (void)help_topics_test();
        return;
    default:
        break;
    }
    // Commands without a case above go to the base class. A skin chosen from the submenu is among
    // them, and once it has been handled the controls still show the old values, so they are
    // loaded again. The base class may have closed the editor, hence the test first.
    WindowBase::command(id);
    if (is_valid(this) && id >= COMMAND_SKIN_FIRST && id < COMMAND_SKIN_FIRST + SKIN_MENU_LIMIT) {
        controls_load();
        refresh_all();
    }
}

void InterfaceEditorWindow::on_broadcast(WPARAM code, LPARAM value)
{
    // The previews hold windows of their own inside this one, so broadcasts are passed on to them
    // by hand. They come first, and since their handling may close the editor, it is checked
    // before anything else is touched.
    for (WindowedControl* pane : {static_cast<WindowedControl*>(&preview_active), static_cast<WindowedControl*>(&preview_inactive)})
        if (pane->embedded_get().hwnd)
            pane->embedded_get().on_broadcast(code, value);
    if (!is_valid(this))
        return;
    if (code == BROADCAST_SKIN_RELOAD || code == BROADCAST_REDRAW)
        refresh_all();
    // A setting that changes the balloon or its fonts moves the sample.
    if (code == BROADCAST_SETTING_REFRESH && (setting_flags(int(value)) & 0xC004) != 0)
        preview_inactive.balloon_place_request(true);
    WindowBase::on_broadcast(code, value);
}

// Called when a setting has changed, also from outside the editor. The control follows the new
// value without writing it back, as control_load holds back the events.
void InterfaceEditorWindow::setting_refresh(int32_t setting_id)
{
    WindowBase::setting_refresh(setting_id);
    if (!is_valid(this) || !hwnd)
        return;
    control_load(setting_id);
    if (setting_flags(setting_id) & SETTING_SKIN_VARIANT)
        element_list_fill();
}

bool InterfaceEditorWindow::on_mouse_button(int32_t x, int32_t y, uint32_t state)
{
    // With neither right, middle nor release in the state, this is a press of the left button.
    if ((state & (MOUSE_RIGHT | MOUSE_MIDDLE | MOUSE_RELEASE)) == 0 && preview_group.is_visible()) {
        Point p(x, y);
        // The mouse position is brought to the scale of the control rectangles before it is
        // compared with them.
        point_scale(p);
        Rect group, first, second;
        preview_group.rect_get(group);
        preview_active.rect_get(first);
        preview_inactive.rect_get(second);
        // A click on the group itself, beside both previews, selects the control box element. The
        // click counts as used even if that element was selected already.
        if (group.contains(p) && !first.contains(p) && !second.contains(p)) {
            (void)element_select(SKIN_CONTROL_BOX);
            return true;
        }
    }
    return WindowBase::on_mouse_button(x, y, state);
}

bool InterfaceEditorWindow::key_hook(int32_t key, uint32_t modifiers)
{
    constexpr int32_t k_f11 = 0x7A;
    constexpr int32_t k_f12 = 0x7B;
    if (modifiers == 0 && key == k_f11) {
        command(IE_FONT_LARGER);
        return true;
    }
    if (modifiers == 0 && key == k_f12) {
        command(IE_FONT_SMALLER);
        return true;
    }
    // Ctrl+C and Ctrl+V mean the element only while the list has the focus. Elsewhere, as in an
    // edit box, they keep their usual meaning. F11 and F12 above work from everywhere but only
    // without a modifier.
    if (focused_control_get() == &element_list && (modifiers & KEY_MOD_CTRL) && (key == 'C' || key == 'V')) {
        command(key == 'C' ? IE_ELEMENT_COPY : IE_ELEMENT_PASTE);
        return true;
    }
    return WindowBase::key_hook(key, modifiers);
}

// This and the three methods below are the ways in which a control reports a change. All of them
// lead to on_control_changed, which finds the setting and ignores what was caused by loading.
void InterfaceEditorWindow::control_change_after(Control* c)
{
    WindowBase::control_change_after(c);
    on_control_changed(c);
}

void InterfaceEditorWindow::checkbox_changed(Control* c, bool on)
{
    WindowBase::checkbox_changed(c, on);
    on_control_changed(c);
    // A checkbox can switch other controls on or off, so the states are brought up to date after
    // its value has been stored.
    enable_states_update();
}

void InterfaceEditorWindow::scrollbar_event(Control* c)
{
    WindowBase::scrollbar_event(c);
    on_control_changed(c);
}

void InterfaceEditorWindow::combobox_changed(ComboboxControl* box, int32_t)
{
    // The position list belongs to no setting. Its value stays in the control until save writes it
    // to speller.ini.
    if (box != &speller_position)
        on_control_changed(box);
}

bool InterfaceEditorWindow::list_changed(Listbox* list, int32_t code)
{
    if (list != &element_list)
        return false;
    // A double click and Enter open the element for editing; every other event of this list is
    // treated as a new selection. Events of other lists are answered with false.
    if (code == LIST_EVENT_DOUBLE_CLICK || code == LIST_EVENT_ENTER) {
        element_edit();
        return true;
    }
    enable_states_update();
    element_sample_update();
    return true;
}

bool InterfaceEditorWindow::control_clicked(Control* c, int32_t command_id, uint32_t modifiers)
{
    if (c == &element_sample && command_id == 11240 && modifiers == 0) {
        element_edit();
        return true;
    }
    return WindowBase::control_clicked(c, command_id, modifiers);
}

// The element list's Edit, Copy and Paste buttons carry the editor's own
// commands, which the list does not know: the editor runs them.
bool InterfaceEditorWindow::button_clicked(Control* c)
{
    for (const auto& b : element_list.feature_buttons)
        if (c == &b->button) {
            command(b->button.command);
            return true;
        }
    return WindowBase::button_clicked(c);
}

void InterfaceEditorWindow::enable_states_update()
{
    WindowBase::enable_states_update();
    if (!is_valid(this))
        return;
    const bool on = selected_element() >= 0;
    // The entry is available once an element has been changed. revert_all sets the number back to
    // -1, which disables it again.
    menu_bar_option_enabled_set(IE_UNDO_ELEMENT, undo_element >= 0);
    (void)on;
}

// --- Opening ---

InterfaceEditorWindow* interface_editor_get() { return g_editor; }

void interface_editor_close()
{
    // The global is cleared before the object is deleted, so code that runs during the destruction
    // finds no editor instead of one half taken apart. Without an editor the delete does nothing.
    InterfaceEditorWindow* e = g_editor;
    g_editor = nullptr;
    delete e;
}

// Opens the editor and returns only after it has been closed and deleted. While one is open, a
// further call just brings it to the front, whichever window asked for it.
void interface_editor_open(WindowBase* owner)
{
    if (!owner)
        return;
    if (g_editor) {
        if (WindowBase::is_valid(g_editor) && g_editor->hwnd)
            g_editor->bring_to_front();
        return;
    }
    const String folder = framework_user_folder();
    // The editor needs the user directory, so without it an error names the path and nothing is
    // created.
    if (folder.length == 0 || !folder_exists(folder.data)) {
        std::string text = "Can't run the Interface Editor when the Korvex user directory does not exist.\r\n\r\n"
                           "This directory is: ";
        if (folder.data)
            text.append(folder.data, size_t(folder.length));
        message_box("", text.c_str(), MESSAGE_BOX_ERROR, owner, nullptr);
        return;
    }
    interface_editor_close();
    g_editor = new InterfaceEditorWindow();
    // This blocks in the editor's message loop. When it returns, messages still waiting are
    // handled while the object exists, and only then is it deleted.
    g_editor->run(owner);
    (void)messages_pump_no_input();
    interface_editor_close();
}

} // namespace kx
