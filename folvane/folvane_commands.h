#pragma once
// The editor window's command surface: the tables its menus, toolbar and
// status bar are built from, and the hooks through which the file-type
// association commands reach their engine.
//
// GUI thread only.

#include <cstddef>
#include <cstdint>

namespace kx {

class String;
class WindowBase;

// Commands of the editor window's command surface.
constexpr int32_t FOLVANE_DOCUMENT_TYPE_MENU = 101;
constexpr int32_t FOLVANE_MULTILINE_SEARCH = 103;
constexpr int32_t FOLVANE_PRINT_COMMAND = 16000;
constexpr int32_t FOLVANE_POSITION_UPDATE = 11078;
constexpr int32_t FOLVANE_LOCK_FILE = 11081;
constexpr int32_t FOLVANE_FOLDER_EXPLORE = 11102;
constexpr int32_t FOLVANE_CREATE_BACKUPS = 11131;
constexpr int32_t FOLVANE_CALCULATOR = 11155;
constexpr int32_t FOLVANE_CALENDAR = 11156;
constexpr int32_t FOLVANE_CHARACTER_MAP = 11161;
constexpr int32_t FOLVANE_CHARACTER_MAP_8 = 11162;
constexpr int32_t FOLVANE_CHARACTER_MAP_16 = 11163;
constexpr int32_t FOLVANE_RECORD_HISTORY = 11168;
constexpr int32_t FOLVANE_FULL_PATH = 11169;
constexpr int32_t FOLVANE_INSERT_MODE = 11343;
constexpr int32_t FOLVANE_CUSTOMIZE_TOOLBAR = 11367;
constexpr int32_t FOLVANE_ABOUT = 11378;
constexpr int32_t FOLVANE_ASSOCIATE = 11398;
constexpr int32_t FOLVANE_DISASSOCIATE = 11399;
constexpr int32_t FOLVANE_TOOLBAR_VISIBLE = 11529;
constexpr int32_t FOLVANE_VIEW_SOURCE = 16004;
constexpr int32_t FOLVANE_STATUS_BAR_VISIBLE = 16005;
constexpr int32_t FOLVANE_HELP_OPTIONS = 16006;
constexpr int32_t FOLVANE_OPEN_WITH = 16007;
constexpr int32_t FOLVANE_HELP_DOCUMENT_TYPE = 16009;
constexpr int32_t FOLVANE_DOCUMENT_TYPE_CHOICE = 16012;
constexpr int32_t FOLVANE_DOUBLE_CLICK_SPACES = 16018;
constexpr int32_t FOLVANE_SHOW_RULES = 16019;
constexpr int32_t FOLVANE_POPUP_USE_BOM = 16020;
constexpr int32_t FOLVANE_UNDO = 11222;
constexpr int32_t FOLVANE_REDO = 11132;
// The menus of the bar (their ids).
constexpr int32_t FOLVANE_FILE_MENU = 11062;
constexpr int32_t FOLVANE_EDIT_MENU = 16015;
constexpr int32_t FOLVANE_TOOLS_MENU = 16016;
constexpr int32_t FOLVANE_MORE_MENU = 16017;
constexpr int32_t FOLVANE_OPTIONS_MENU = 11015;
// The timer that opens the document-type pop-up once the button is up.
constexpr uint32_t FOLVANE_TYPE_MENU_TIMER = 16012;
// The framework setting of the search tool's multi-line search.
constexpr int FOLVANE_MULTILINE_SETTING = 120;
// The status bar's part widths (character units), parts 1 to 4.
constexpr float FOLVANE_STATUS_WIDTHS[4] = {21, 18, 15, 13};

// One toolbar button: id, name, tip, label (null: the name), shortcut
// text, hidden until shown in Customize Toolbar, ends a group, glyph.
struct FolvaneToolButton {
    int32_t id;
    const char* name;
    const char* tip;
    const char* label;
    const char* shortcut;
    bool hidden;
    bool group_end;
    int32_t glyph;
};
extern const FolvaneToolButton folvane_tool_buttons[];
extern const size_t folvane_tool_button_count;

// The buttons enabled only while the current document holds text.
extern const int32_t folvane_text_buttons[];
extern const size_t folvane_text_button_count;

// One status-bar description: the text the bar shows while the command
// is pointed at.
struct FolvaneCommandText {
    int32_t id;
    const char* text;
};
// Ends with an id of 0.
extern const FolvaneCommandText folvane_command_texts[];

// The glyphs of the Character Map button by character mode.
constexpr int32_t FOLVANE_GLYPH_CHARMAP_8 = 44;
constexpr int32_t FOLVANE_GLYPH_CHARMAP_16 = 45;

// The file-type association commands: each runs its engine, null leaves
// its command disabled. The engine's installer sets them.
struct FolvaneAssociationHooks {
    bool (*associate)(WindowBase* owner) = nullptr;
    bool (*disassociate)(WindowBase* owner) = nullptr;
    bool (*open_with_set)(bool on) = nullptr;
    bool (*view_source_register)(WindowBase* owner) = nullptr;
};
FolvaneAssociationHooks& folvane_association_hooks();

// The Restore Backup window over a backup folder (UTF-16): true with the
// restored file's path (UTF-16). restore_backup_run unless a test puts
// its own in place.
using FolvaneRestoreRun = bool (*)(WindowBase* owner, const String& folder, String& path);
FolvaneRestoreRun& folvane_restore_run();

// The text-dependent toolbar state all editor windows of the process
// share: -1 before any window applied one (tests reset it).
int folvane_text_state_get();
void folvane_text_state_reset();

} // namespace kx
