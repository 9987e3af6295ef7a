#pragma once
// The "Korvex Configuration" window: every framework setting that has a
// page, edited live through controls built from the settings' layout
// texts, the 88 skin elements with a sample of the selected one, and the
// commands that change many values at once. Each change is applied at
// once (setting_write, or the element changed in place and broadcast); a
// snapshot taken at opening lets the user undo everything or be asked on
// closing whether to keep the changes. One editor exists at a time.
//
// GUI thread only.

#include "controls/kx_group_box.h"
#include "controls/kx_splitter.h"
#include "controls/kx_swatch.h"
#include "controls/kx_text_control.h"
#include "controls/list/kx_listbox.h"
#include "controls/combo/kx_combobox.h"
#include "controls/tree/kx_tree_page.h"
#include "core/values/kx_var.h"
#include "dialogs/interface/kx_interface_preview.h"
#include "dialogs/kx_dialog_form.h"
#include "draw/kx_surface.h"
#include "window/kx_menu.h"
#include "window/kx_window_base.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kx {

class AboutWindow;

// A setting control's notification id is its setting id plus this.
constexpr uint32_t INTERFACE_SETTING_NOTIFY_BASE = 0x2E6F7489;
// The state flag every setting control carries.
constexpr uint64_t INTERFACE_SETTING_CONTROL = 0x1000;
// The clipboard form of a copied element: this line, then its surface text.
constexpr const char* INTERFACE_SURFACE_CLIP_PREFIX = "Korvex Surface\r\n";
// The caption, and the mark of the one editor.
constexpr const char* INTERFACE_EDITOR_CAPTION = "Korvex Configuration";
// Preview clicks closer together than this select nothing.
constexpr uint32_t INTERFACE_SELECT_INTERVAL_MS = 500;

// Commands of the editor window.
enum InterfaceEditorCommand : int32_t {
    IE_SAVE_SKIN = 1920,
    IE_SAVE_SKIN_AS = 1922,
    IE_EXPORT_SKIN = 1001,
    IE_IMPORT_SKIN = 1921,
    IE_IMPORT_SETTINGS = 11382,
    IE_EXPORT_SETTINGS = 11381,
    IE_EXPLORE_GLOBAL = 1930,
    IE_EXPLORE_USER = 1923,
    IE_EXIT = 11140,
    IE_FAMILIAR_SKIN = 1803,
    IE_ALL_DEFAULTS = 1905,
    IE_OS_COLORS = 1603,
    IE_QUALITY_HIGH = 1924,
    IE_QUALITY_MEDIUM = 1925,
    IE_QUALITY_LOW = 1926,
    IE_FONT_FACE_DEFAULTS = 1927,
    IE_CAPTION_WINDOWS = 1002,
    IE_CAPTION_WINDOWS31 = 1004,
    IE_CAPTION_CLASSIC = 1003,
    IE_CAPTION_X = 1005,
    IE_SCROLL_ARROWS = 1006,
    IE_SCROLL_BARBS = 1007,
    IE_SCROLL_CARETS = 1009,
    IE_SCROLL_TRIANGLES = 1008,
    IE_SCROLL_VEES = 1919,
    IE_SET_ALL_FONTS = 11451,
    IE_UNDO_ELEMENT = 11222,
    IE_UNDO_ALL = 11454,
    IE_HELP = 11377,
    IE_ABOUT = 11378,
    IE_REVISION_HISTORY = 11276,
    IE_WEBSITE = 11349,
    IE_CONTACT = 11342, // the framework command hook opens "Contact Us"
    IE_ELEMENT_EDIT = 1051,
    IE_ELEMENT_COPY = 1907,
    IE_ELEMENT_PASTE = 1908,
    IE_MATCH_DEFAULT = 1801,
    IE_MATCH_OS = 1601,
    IE_MATCH_WINDOW_BG = 1913,
    IE_MATCH_WINDOW_TEXT = 1918,
    IE_MATCH_BUTTON_BG = 1910,
    IE_MATCH_BUTTON_TEXT = 1909,
    IE_MATCH_DISABLED_BG = 1916,
    IE_MATCH_DISABLED_TEXT = 1917,
    IE_ELEMENT_RELOAD = 1010,
    IE_FONT_LARGER = 1914,
    IE_FONT_SMALLER = 1915,
    IE_BUILTIN_ELEMENTS = 1938,
    IE_ELEMENTS_TO_DEFAULTS = 1939,
    IE_HELP_TOPICS_TEST = 1937,
    IE_IGNORED = 1929,
};

// One page of the settings tree: the layout texts of one section parsed
// one after another; rows is what the tree shows on its branch.
class DynamicInterface : public DialogForm {
public:
    std::vector<std::pair<Control*, uint32_t>> rows;
    void on_control_added(Control* control, uint32_t layout_flags) override;
};

// The settings tree: a tree page control named "Tree".
class SkinSettingsControl : public TreePageControl {};

// The element sample: shows the selected element 1.25 times its size.
class ElementSampleControl : public SurfaceControl {
public:
    bool context_menu_build(Menu& menu, uint32_t source, Point at) override;
};

// The element list: Ctrl+C and Ctrl+V copy and paste the element.
class ElementListControl : public Listbox {
public:
    bool context_menu_build(Menu& menu, uint32_t source, Point at) override;
};

// What the user chose in the settings export's list: the groups (their
// section paths, "Skin" for the elements), whether the file is replaced,
// and whether secret settings are written (in their encrypted form).
struct SettingsExportChoice {
    std::vector<std::string> groups;
    bool overwrite = false;
    bool secrets = false;
};

class InterfaceEditorWindow : public WindowBase,
                              public ComboboxWindowHooks,
                              public ListboxWindowHooks,
                              public TreePageWindowHooks {
public:
    InterfaceEditorWindow();
    ~InterfaceEditorWindow() override;
    InterfaceEditorWindow(const InterfaceEditorWindow&) = delete;
    InterfaceEditorWindow& operator=(const InterfaceEditorWindow&) = delete;

    // ===== Members =====
    bool loading = false;
    String export_path;      // "ExportFilepath"
    String export_skin_path; // "ExportSkinFilepath"
    std::vector<Control*> setting_controls; // one slot per setting id
    std::unordered_map<Control*, int> control_setting; // a control's setting id
    std::vector<std::pair<std::string, std::unique_ptr<DynamicInterface>>> pages; // insertion order
    std::vector<Var> setting_snapshot;
    // Per setting: whether settings.ini held its key at the opening (a
    // revert takes away a key written since, such as an import's).
    std::vector<bool> setting_stored_at_open;
    // The same per skin element (its key in the "Colors" section).
    std::vector<bool> element_stored_at_open;
    std::vector<std::string> element_snapshot; // surface texts
    String skin_name_at_open;
    int32_t skin_version_at_open = 0;
    uint32_t last_select_tick = 0;
    MenuBar bar;
    int32_t undo_element = -1;
    Surface undo_surface;
    SkinSettingsControl tree;
    ElementListControl element_list;
    TextControl sample_caption;
    ElementSampleControl element_sample;
    ComboboxControl speller_position;
    SplitterControl horz_splitter;
    GroupboxControl preview_group;
    InterfacePreviewActive preview_active;
    InterfacePreviewInactive preview_inactive;
    // Chooses a file (tests replace it): FILE_DIALOG_* flags, the path in
    // and out (UTF-16), the filter, the default extension and the title.
    std::function<bool(uint32_t flags, String& path, const char* filter, const char* extension, const char* title)>
        file_choose;
    // The export's group list (tests replace it): the groups offered, in
    // order; true with the choice on OK.
    std::function<bool(const std::vector<std::string>& offered, SettingsExportChoice& choice)> export_choose;

    // ===== Skin files =====
    void skin_import();
    void skin_export(bool save_as);
    void skin_save();
    // The folder an export proposes: the remembered file's own folder, or
    // the skins folder (made when missing) when nothing usable is
    // remembered (UTF-16).
    String skin_export_folder(bool save_as);

    // ===== Running =====
    using WindowBase::run;
    void run(WindowBase* owner);
    void title_update();
    std::string title_get() const;
    void refresh_all();
    void refresh_after_change(bool broadcast);

    // ===== Settings =====
    Control* control_for_setting(int id) const;
    int setting_of_control(Control* c) const;
    void setting_controls_build(int id);
    void controls_load();
    void control_load(int id);
    void on_control_changed(Control* c);
    void setting_from_control(Control* c, int id);
    void checkbox_setting_set(int id, bool checked);
    ComboboxControl* combobox_for_setting(int id) const;
    void combobox_setting_set(int id, int32_t value);
    void glyph_setting_set(int id, int32_t glyph);
    void text_setting_set(int id, const String& text);
    String control_font_face_get() const;
    void scroll_glyphs_apply(int32_t command_id);
    void caption_scheme_apply(int32_t command_id);
    void quality_defaults_apply(int32_t command_id);
    void font_face_defaults_apply();
    bool all_fonts_set();
    void all_fonts_apply(const String& face);
    void font_size_step(double step);

    // ===== Elements =====
    void element_list_fill();
    void element_sample_update();
    int32_t selected_element() const;
    bool element_select(int element);
    bool element_select_either(int a, int b);
    bool element_select_cycle(int a, int b, int c);
    void element_edit();
    void element_copy();
    void element_paste();
    void element_text_apply(const String& text);
    void element_reload();
    void element_color_set(uint32_t colour);
    void element_match(int source);
    void selected_element_surface_set(const Surface& s);
    void element_surface_set(int element, const Surface& s);
    void element_undo();
    void undo_all();
    void match_menu_add(Menu& menu);
    void focus_elements_update();
    // The About box built into about and run; Website opens the web page.
    void about_show(AboutWindow& about);
    // The help topics of the setting controls, in setting-id order up to the
    // first control without one, written into a file that the help viewer
    // checks against the help file. The file's path (8-bit), empty when it
    // could not be written.
    String help_topics_test();

    // ===== Snapshot and closing =====
    bool elements_modified() const;
    bool is_modified() const;
    void revert_all();
    void save();
    using WindowBase::state_exchange;
    void state_exchange(bool saving);
    int32_t speller_position_stored() const;

    // ===== Window slots =====
    void on_create() override;
    void on_destroy() override;
    void layout() override;
    void command(int32_t id) override;
    bool may_close(uint32_t reason) override;
    void on_broadcast(WPARAM code, LPARAM value) override;
    // A setting changed elsewhere (another window, the Interface menu): its
    // control shows the new value; a variant switch refills the list.
    void setting_refresh(int32_t setting_id) override;
    bool key_hook(int32_t key, uint32_t modifiers) override;
    // A press on the "Preview" group's frame (outside both panes) selects
    // the group box element.
    bool on_mouse_button(int32_t x, int32_t y, uint32_t state) override;
    void control_change_after(Control* c) override;
    void checkbox_changed(Control* c, bool on) override;
    void scrollbar_event(Control* c) override;
    void combobox_changed(ComboboxControl* box, int32_t reason) override;
    bool list_changed(Listbox* list, int32_t code) override;
    bool control_clicked(Control* c, int32_t command, uint32_t modifiers) override;
    bool button_clicked(Control* c) override;
    void enable_states_update() override;

private:
    void menus_build();
    void pages_build();
    DynamicInterface& page_get(const std::string& section);
    bool close_asked_ = false;
};

// The settings file commands and the defaults (kx_interface_settings_file.cpp).
void settings_export(InterfaceEditorWindow& editor);
void settings_import(InterfaceEditorWindow& editor);
void settings_defaults_load(InterfaceEditorWindow& editor);
void familiar_skin_load(InterfaceEditorWindow& editor);
void os_colors_load(InterfaceEditorWindow& editor);
bool yes_no_box_ask(WindowBase* owner, const char* title, const char* text);
// "Skin" and every distinct section of the setting table, sorted ignoring
// case, then exactly.
std::vector<std::string> settings_export_groups();
// A group as the list shows it: every '\' a blank.
std::string settings_group_display(const std::string& group);
// Writes the groups into the file at path (8-bit): "Colors" for "Skin",
// then each group's settings into "Korvex" in the form settings.ini keeps
// them; secret settings only when asked, and then encrypted. False when a
// write failed.
bool settings_export_write(const String& path, const std::vector<std::string>& groups, bool secrets);
// Reads the file at path (8-bit) into the settings and elements; the
// networking groups only after ask answers true. False when it is no
// readable INI file (nothing changed then).
bool settings_import_read(const String& path, const std::function<bool()>& ask_networking);

// Opens the editor over the owner and returns when it has closed. Nothing
// without an owner; an editor already open is brought to the front.
void interface_editor_open(WindowBase* owner);
// Destroys the editor if one is left.
void interface_editor_close();
// The open editor, null when none.
InterfaceEditorWindow* interface_editor_get();

} // namespace kx
