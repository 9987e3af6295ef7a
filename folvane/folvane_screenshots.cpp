// The text editor's documentation pictures ("Take screenshots" in the
// diagnostics window), in their fixed order: the window at its fixed size
// with two demo documents (website image 01), Preferences (02), the spell
// check (03), Customize Toolbar (04), Open Nonstandard Document
// ("open_nonstandard.bmp" and 05), Restore Backup (06), the Macro Manager
// (07), the recent-documents panel (08) and a pop-up message
// ("popup.bmp").
//
// The user's editor is left alone. The pictures are taken of a demo editor
// window of the tool's own, which reads the user's look and toolbar but
// holds only demo values (documents, fonts, code page, recent list) and
// never writes its settings. The windows the tool opens still keep their
// own state as they close (their positions, the table settings of Restore
// Backup and the Macro Manager, the spell check's place in speller.ini):
// globals.ini and speller.ini are read before the run and, where the run
// changed them, written back as they were. Every window the tool opens is
// closed again; a picture that cannot be saved shows the capture's own box
// and the tool goes on; a demo file that cannot be read gives its message
// and that picture is left out.

#include "folvane/folvane_window.h"

#include "controls/bars/kx_toolbar_customize.h"
#include "controls/windows/kx_message_window.h"
#include "controls/windows/kx_spell_check_window.h"
#include "core/streams/kx_stream.h"
#include "dialogs/kx_macro_manager.h"
#include "dialogs/kx_system_service_windows.h"
#include "files/formats/kx_csv.h"
#include "files/io/kx_file_info.h"
#include "files/ops/kx_file_copy.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_path.h"
#include "folvane/document_text.h"
#include "folvane/folvane_preferences.h"
#include "folvane/screenshots_output.h"
#include "folvane/welcome_panel.h"
#include "system/config/kx_config.h"
#include "system/config/kx_ini.h"
#include "system/config/kx_speller.h"
#include "system/process/kx_pump.h"
#include "window/kx_message_box.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kx {

namespace {

inline constexpr int EDITOR_CATALOGUE = 37126;

// The demo values. Paths are made-up ones under a demo user's home.
inline constexpr const char* DEMO_FIXED_FONT = "Consolas";
inline constexpr const char* DEMO_VARIABLE_FONT = "Segoe UI";
inline constexpr const char* DEMO_NONSTANDARD_PATH = "/home/demo/Documents/Greek notes.txt";
inline constexpr int DEMO_CODE_PAGE = 1253;
inline constexpr const char* DEMO_MISSPELLED = "adress";
// The speller's block form: zero-terminated words, an empty one last.
inline constexpr char DEMO_SUGGESTIONS[] = "address\0adores\0dress\0a dress\0";
inline constexpr const char* DEMO_MACROS[] = {"Ctrl+Home,Shift+Ctrl+End,Ctrl+c", "Home,Shift+End,Ctrl+x",
                                              "Ctrl+End,Enter,Ctrl+v"};
inline constexpr const char* DEMO_RECENT[] = {
    "/home/demo/Documents/Meeting notes.txt",   "/home/demo/Documents/Letters/Letter to Ana.txt",
    "/home/demo/Documents/Shopping list.txt",   "/home/demo/Documents/Reports/Quarterly report.txt",
    "/home/demo/Documents/Travel plans.txt",    "/home/demo/Projects/Example Site/server.ini",
    "/home/demo/Projects/Example Site/readme.txt", "/home/demo/Projects/Example Site/logs/install.log",
    "/home/demo/Documents/Recipes.txt",          "/home/demo/Documents/Book list.txt"};

void settle() { messages_pump_no_input(); }

bool website(WindowBase& w, int number)
{
    w.layout();
    w.redraw_all();
    settle();
    return w.hwnd && screenshot_window_save(w, EDITOR_CATALOGUE, number, nullptr);
}

bool help(WindowBase& w, const char* name)
{
    w.layout();
    w.redraw_all();
    settle();
    return w.hwnd && screenshot_window_save(w, EDITOR_CATALOGUE, 0, name);
}

void load_failed(WindowBase* owner, const String& path)
{
    String text;
    text.format("Unable to load \"%s\".", path.data ? path.data : "");
    kx::message_box("Error", text.data, MESSAGE_BOX_ERROR, owner, nullptr);
}

// A file as it stood: its bytes, or that it was not there.
struct KeptFile {
    String path;
    bool existed = false;
    String bytes;
};

KeptFile file_keep(const String& path)
{
    KeptFile k;
    k.path = path;
    if (path.length > 0 && path_exists(path.data))
        k.existed = file_read_string(path.data, k.bytes, 0) == 0;
    return k;
}

// Puts the file back as it stood where it differs now.
void file_put_back(const KeptFile& k)
{
    if (k.path.length == 0)
        return;
    const bool exists = path_exists(k.path.data);
    if (!k.existed) {
        if (exists)
            (void)file_remove(k.path.data, 0);
        return;
    }
    String now;
    if (exists && file_read_string(k.path.data, now, 0) == 0 && now.equals(k.bytes))
        return;
    (void)file_replace_atomic(k.path.data, k.bytes.data, k.bytes.length);
}

// The editor's settings files, put back when the run ends: globals.ini
// (the editor's settings and recent list, the macros, the windows' saved
// states) and speller.ini (the spell check window's). The INI writer's
// lock files beside them stay: another program may hold one.
class EditorFilesKept {
public:
    EditorFilesKept()
    {
        ini_flush(nullptr);
        for (const String& path : {globals_ini_path(), speller_ini_path()})
            if (path.length > 0)
                files.push_back(file_keep(path));
    }
    ~EditorFilesKept()
    {
        ini_flush(nullptr);
        for (const KeptFile& k : files)
            file_put_back(k);
    }
    EditorFilesKept(const EditorFilesKept&) = delete;
    EditorFilesKept& operator=(const EditorFilesKept&) = delete;

private:
    std::vector<KeptFile> files;
};

// The demo editor: the user's look, toolbar and view settings, read once;
// no document, recent path or setting of the user's, and nothing written.
class DemoEditorWindow : public FolvaneWindow {
public:
    DemoEditorWindow() { no_settings_save_on_close = 1; }
    std::vector<std::string> recent; // the demo recent list, when set

    bool state_exchange(bool load, uint32_t what) override
    {
        if (!load)
            return false;
        const bool ok = FolvaneWindow::state_exchange(true, what);
        // Whatever the user's settings say: no reopening of their last
        // document, no history of theirs and none kept of the demo's.
        auto_open = 0;
        record_history = 0;
        file_history_no_sync = true;
        show_welcome = 1;
        last_document.clear();
        last_directory.clear();
        remembered_code_pages.clear();
        recent_apply();
        return ok;
    }
    void recent_apply()
    {
        dynamic_commands.clear();
        for (const std::string& p : recent)
            (void)dynamic_commands.add(String::from_cstr(p.c_str()));
        if (welcome_panel)
            welcome_panel->refresh(true);
    }
};

// The windows with a shown hook of their own: each is photographed as it
// stands, then closed.
void spell_shown(SpellCheckWindow& w)
{
    (void)website(w, 3);
    if (w.hwnd)
        w.destroy(CLOSE_FINAL);
}

void toolbar_built(ToolbarCustomizeWindow& w)
{
    screenshots_size_to(w, 1800, 1300);
    // The columns as wide as their texts, so that the descriptions show
    // as far as the window lets them.
    w.table.columns_fit(5, 2);
    // The command column's pictures stand before its texts.
    if (!w.table.columns.empty())
        (void)w.table.column_width_set(TOOLBAR_COLUMN_COMMAND,
                                       w.table.columns[TOOLBAR_COLUMN_COMMAND].width + w.table.row_height);
    w.table.columns_fit(3, 2 | 0x1);
    w.table.relayout(0);
    (void)website(w, 4);
    // Cancelled once its loop runs: the toolbar back as it was.
    if (w.hwnd)
        (void)w.command_post(COMMAND_CANCEL);
}

void popup_shown(MessageWindow& w)
{
    (void)help(w, "popup.bmp");
    const WindowRef alive(&w);
    w.answer(MESSAGE_RESULT_CLOSED);
    if (alive.alive() && w.hwnd)
        w.destroy(CLOSE_FINAL);
}

// The demo backups: file name, folder, date ("yyyy-mm-dd hh:mm:ss") and
// size in bytes per row, after a header row. False when the file cannot be
// read or holds no row.
struct DemoBackup {
    String file_name; // UTF-16
    String folder;    // UTF-16
    String date;      // 8-bit, as the window shows dates
    String size;      // 8-bit
};

bool demo_backups_read(const String& path, std::vector<DemoBackup>& out)
{
    MemoryStream stream;
    if (!path_exists(path.data) || file_read_string(path.data, stream.data, 0) != 0)
        return false;
    Vector<String, false> fields;
    int kind = 0;
    char separator = ',';
    if (!csv_read_first_record(stream, fields, kind, separator))
        return false;
    // The file is UTF-8 without a mark: its fields are read as UTF-8.
    if (kind == 0)
        kind = 1;
    const char separators[2] = {separator, 0};
    while (csv_read_record(stream, fields, kind, 0, separators)) {
        if (fields.count != 4)
            continue;
        DemoBackup b;
        b.file_name = *fields.at(0);
        b.folder = *fields.at(1);
        const String date8 = utf8_of_wide(*fields.at(2));
        const String size8 = utf8_of_wide(*fields.at(3));
        SystemTime st{};
        unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
        if (!date8.data || std::sscanf(date8.data, "%u-%u-%u %u:%u:%u", &y, &mo, &d, &h, &mi, &s) != 6)
            continue;
        st.year = uint16_t(y);
        st.month = uint16_t(mo);
        st.day = uint16_t(d);
        st.hour = uint16_t(h);
        st.minute = uint16_t(mi);
        st.second = uint16_t(s);
        b.date = systemtime_text(st);
        b.size = String::from_byte_size(size8.data ? std::strtoll(size8.data, nullptr, 10) : 0);
        out.push_back(b);
    }
    return !out.empty();
}

std::u16string units_of(const String& w)
{
    return w.data_w() && w.length > 0 ? std::u16string(w.data_w(), size_t(w.length / 2)) : std::u16string();
}

} // namespace

void FolvaneWindow::screenshots_take()
{
    if (!hwnd)
        return;
    const WindowRef self(this);
    const EditorFilesKept kept;
    const String demo_folder = path_join(screenshots_demo_folder(), "editor");

    auto demo_window = std::make_unique<DemoEditorWindow>();
    DemoEditorWindow& demo = *demo_window;
    if (!demo.style_set(WINDOW_STYLE_ACTIVATE | WINDOW_STYLE_OVERLAPPED | WINDOW_STYLE_UNICODE |
                        WINDOW_STYLE_NO_POSITION_LOAD | 0x1F) ||
        !demo.hwnd)
        return;
    const WindowRef demo_alive(&demo);
    const auto alive = [&] { return self.alive() && demo_alive.alive() && demo.hwnd; };
    {
        const Rect r = rect_get();
        Rect at = demo.rect_get();
        const int w = at.right - at.left, h = at.bottom - at.top;
        at.left = r.left;
        at.top = r.top;
        at.right = at.left + w;
        at.bottom = at.top + h;
        demo.rect_set(at);
    }
    demo.client_size_set(screenshots_scaled(1200), screenshots_scaled(860));
    // The caption and the status bar name the documents, not where the
    // demo files lie.
    demo.full_path = 0;
    settle();

    // 01: the window with two demo documents.
    for (const char* name : {"notes.txt", "letter.txt"}) {
        const String path = path_join(demo_folder, name);
        if (!path_exists(path.data) || demo.open(path.data, DOCUMENT_OPEN_ORDINARY) != 0) {
            load_failed(&demo, path);
            if (!alive())
                break;
        }
    }
    if (alive()) {
        (void)demo.status_part_set(0, u"");
        (void)website(demo, 1);
    }

    // 02: Preferences with the demo fonts (shown by name whether or not
    // this system has them).
    if (alive()) {
        demo.font_overridden = 1;
        demo.font_fixed = String::from_cstr(DEMO_FIXED_FONT);
        demo.font_variable = String::from_cstr(DEMO_VARIABLE_FONT);
        FolvanePreferencesDialog d;
        preferences_dialog_build(demo, d);
        if (d.create(&demo, "Preferences")) {
            d.show();
            (void)website(d, 2);
            if (d.hwnd)
                d.destroy(CLOSE_FINAL);
        }
    }

    // 03: the spell check over a misspelled demo word.
    if (alive()) {
        SpellCheckWindow s;
        s.word_set(DEMO_MISSPELLED, int32_t(std::strlen(DEMO_MISSPELLED)));
        s.suggestions_set(DEMO_SUGGESTIONS);
        const SpellCheckWindow::ShownHook old = SpellCheckWindow::shown_hook_set(spell_shown);
        (void)s.run(&demo);
        (void)SpellCheckWindow::shown_hook_set(old);
    }

    // 04: Customize Toolbar over the demo window's toolbar.
    if (alive()) {
        const ToolbarCustomizeWindow::BuiltHook old = ToolbarCustomizeWindow::built_hook_set(toolbar_built);
        (void)demo.toolbar.toolbar.customize();
        (void)ToolbarCustomizeWindow::built_hook_set(old);
    }

    // 05: Open Nonstandard Document over a demo path, code page 1253.
    if (alive()) {
        FolvaneNonstandardDialog d;
        nonstandard_dialog_build(d, String::from_cstr(DEMO_NONSTANDARD_PATH), DEMO_CODE_PAGE);
        if (d.create(&demo, "Open Nonstandard Document")) {
            d.show();
            (void)help(d, "open_nonstandard.bmp");
            (void)website(d, 5);
            if (d.hwnd)
                d.destroy(CLOSE_FINAL);
        }
    }

    // 06: Restore Backup listing the demo backups.
    if (alive()) {
        const String csv = path_join(demo_folder, "backups.csv");
        std::vector<DemoBackup> rows;
        if (!demo_backups_read(csv, rows)) {
            load_failed(&demo, csv);
        } else {
            RestoreBackupWindow w{String(), String()};
            if (w.show(&demo, "Restore Backup")) {
                w.table.row_count_set(int(rows.size()), 0, 0, 0);
                for (size_t i = 0; i < rows.size(); ++i) {
                    const int row = int(i);
                    w.table.cell_text_set_w(row, 0, units_of(rows[i].file_name).c_str());
                    w.table.cell_text_set(row, 1, rows[i].date.data ? rows[i].date.data : "");
                    w.table.cell_text_set_w(row, 2, units_of(rows[i].folder).c_str());
                    w.table.cell_text_set(row, 3, rows[i].size.data ? rows[i].size.data : "");
                }
                w.table.single_select_at(0);
                // Sized for its eight rows rather than for a long list.
                screenshots_size_to(w, 1400, 760);
                // Each column as wide as its texts, the rest shared: the
                // dates and sizes whole at any scale.
                w.table.columns_fit(5, 2);
                w.table.columns_fit(3, 2 | 0x1);
                w.table.relayout(0);
                w.activate();
                (void)website(w, 6);
                if (w.hwnd)
                    w.destroy(CLOSE_FINAL);
            }
        }
    }

    // 07: the Macro Manager with three demo key sequences in the slots
    // that have hot keys.
    if (alive()) {
        MacroManagerWindow m;
        if (m.prepare(&demo, nullptr, 0x3F)) {
            m.table.row_count_set(MACRO_FIXED_SLOTS, 0, 0, 0);
            for (int i = 0; i < MACRO_FIXED_SLOTS; ++i) {
                m.table.cell_text_set(i, MacroManagerWindow::COLUMN_SLOT, std::to_string(i).c_str());
                m.table.cell_text_set(i, MacroManagerWindow::COLUMN_MACRO,
                                      i < int(sizeof DEMO_MACROS / sizeof *DEMO_MACROS) ? DEMO_MACROS[i] : "");
                const String play = macro_play_shortcut_text(i);
                const String record = macro_record_shortcut_text(i);
                m.table.cell_text_set(i, MacroManagerWindow::COLUMN_PLAY, play.data ? play.data : "");
                m.table.cell_text_set(i, MacroManagerWindow::COLUMN_RECORD, record.data ? record.data : "");
            }
            m.layout();
            m.table.columns_fit(1, 2);
            m.table.relayout(0);
            m.activate();
            (void)website(m, 7);
            if (m.hwnd)
                m.destroy(CLOSE_FINAL);
        }
    }

    // 08: the recent-documents panel with ten demo names, shown once the
    // demo documents are closed.
    if (alive()) {
        while (alive() && demo.documents.count > 0)
            demo.document_close_current();
        if (alive()) {
            demo.recent.assign(std::begin(DEMO_RECENT), std::end(DEMO_RECENT));
            demo.recent_apply();
            demo.welcome_panel_update();
            settle();
            (void)website(demo, 8);
        }
    }

    // The pop-up message the editor shows as a modified document closes.
    if (alive()) {
        MessageWindow m;
        (void)m.yes_button_add();
        (void)m.no_button_add();
        (void)m.cancel_button_add();
        const MessageWindow::ShownHook old = MessageWindow::shown_hook_set(popup_shown);
        (void)m.run_w(&demo, u"Close", u"Save changes to notes.txt?", MESSAGE_ICON_QUESTION | MESSAGE_CANCELLABLE);
        (void)MessageWindow::shown_hook_set(old);
    }

    if (demo_alive.alive() && demo.hwnd)
        demo.destroy(CLOSE_FINAL);
    demo_window.reset();
    // The user's editor in front again, as before the run.
    if (self.alive() && hwnd)
        activate();
    settle();
}

} // namespace kx
