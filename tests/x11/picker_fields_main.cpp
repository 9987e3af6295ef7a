// A dialog form ("Korvex picker fields test") with a file field, a folder
// field and the sound-setting control, for the xdotool test and for
// screenshots. Arguments: the log file, the file the Open dialog answers
// with (a scripted picker stands in for the user's choice), and the
// folder field's starting text.
//
// Lines of the log: "place file X Y", "place folder X Y", "place sound X
// Y" (the middles of the fields on the screen), then "ready"; "picker
// <folder the dialog opened in>" for each Open dialog; after each change
// "file <text>" or "folder <text>" (the field's text as UTF-8); "menu
// <entries>" when a popup menu opens (the entries' texts joined by '|', a
// tab as "\t", a separator as "-").

#include "controls/kx_controls.h"
#include "controls/pickers/kx_file_edit.h"
#include "controls/pickers/kx_folder_edit.h"
#include "controls/pickers/kx_sound_setting.h"
#include "controls/windows/kx_menu_window.h"
#include "core/text/kx_codepage.h"
#include "dialogs/kx_dialog_window.h"
#include "dialogs/kx_prompt_windows.h"
#include "platform/shell/pf_shell_dialogs.h"
#include "system/config/kx_config.h"
#include "window/kx_menu.h"
#include "tests/x11/program_start.h"

#include <cstring>
#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

std::string utf8_of(const char16_t* p, size_t n)
{
    String out;
    (void)wide_to_multibyte(p, int(n), out, 65001, nullptr, 0);
    return std::string(out.data ? out.data : "", size_t(out.length));
}

std::string utf8_of(const String& w) { return utf8_of(w.data_w() ? w.data_w() : u"", size_t(w.length / 2)); }

std::u16string u16_of(const char* utf8)
{
    String s;
    s.set(utf8, int(std::strlen(utf8)));
    return utf16_of_utf8(s);
}

// The user's choice in the Open dialog, made in advance.
class AnsweringPicker : public PfShellPicker {
public:
    std::u16string answer;
    bool pick_files(const PfFilePickRequest& request, PfFilePickChoice& choice) override
    {
        log_line("picker " + utf8_of(request.folder.data(), request.folder.size()));
        choice.paths = {answer};
        return true;
    }
    bool pick_folder(const PfFolderPickRequest&, PfFolderPickChoice&) override { return false; }
    bool notice(PfPickNotice, const std::u16string&) override { return false; }
};

FileEditControl* g_file = nullptr;
FolderEditControl* g_folder = nullptr;

class PickerDialog : public DialogWindow {
public:
    SoundSettingControl* sound = nullptr;

    void before_run() override
    {
        place("file", g_file);
        place("folder", g_folder);
        place("sound", sound);
        log_line("ready");
    }
    void control_change_after(Control* c) override
    {
        DialogWindow::control_change_after(c);
        if (c == g_file)
            log_line("file " + utf8_of(g_file->text_wide_get()));
        else if (c == g_folder)
            log_line("folder " + utf8_of(g_folder->folder_get_w()));
    }
    void popup_opened(Menu* m) override
    {
        DialogWindow::popup_opened(m);
        std::string entries;
        for (int i = 0; m && i < m->count(); ++i) {
            const String t = m->at(i)->text_get();
            std::string text;
            for (int k = 0; k < t.length; ++k)
                text += t.data[k] == '\t' ? std::string("\\t") : std::string(1, t.data[k]);
            entries += (i ? "|" : "") + (text.empty() ? std::string("-") : text);
        }
        log_line("menu " + entries);
    }

private:
    static void place(const char* name, Control* c)
    {
        if (!c)
            return;
        Rect r;
        c->client_rect_get(r);
        log_line(std::string("place ") + name + " " + std::to_string((r.left + r.right) / 2) + " " +
                 std::to_string((r.top + r.bottom) / 2));
    }
};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 4, "picker_fields: no X display, or no log file, answer and folder"))
        return 2;
    x11_program::log_path() = argv[1];
    controls_register();
    framework_folders_init();
    if (!framework_user_folder_make())
        return 4;
    dialog_windows_install();
    menu_window_install();
    AnsweringPicker picker;
    picker.answer = u16_of(argv[2]);
    pf_shell_picker_set(&picker);

    PickerDialog d;
    String error;
    if (!d.description_parse("text { text='Signature file:' }; edit { filespec=1; name='file'; focus };"
                             "text { text='Pickup folder:' }; edit { dirspec; name='folder' }",
                             nullptr, &error)) {
        log_line("error " + std::string(error.data ? error.data : ""));
        return 3;
    }
    g_file = dynamic_cast<FileEditControl*>(d.form.control_find("file"));
    g_folder = dynamic_cast<FolderEditControl*>(d.form.control_find("folder"));
    if (!g_file || !g_folder)
        return 5;
    g_file->file_options = FILE_EDIT_EDIT | FILE_EDIT_PREVIEW;
    g_folder->explore_button_add();
    g_folder->folder_text_set(("|" + std::string(argv[3])).c_str());
    auto* sound = d.form.control_new<SoundSettingControl>(FORM_NEW_ROW);
    sound->text_set("Play a sound when new mail arrives");
    sound->checked_set(true, CHECKED_SET_QUIET);
    sound->volume_check.checked_set(true, CHECKED_SET_QUIET);
    sound->enable_states_update();
    d.sound = sound;
    d.standard_buttons_add(FORM_BUTTONS_OK_DEFAULT);
    d.flags2 |= WINDOW2_ESCAPE_CLOSES;
    d.size_request_set(70, 20);
    const int32_t result = d.run(nullptr, "Korvex picker fields test");
    log_line("result " + std::to_string(result));
    return 0;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
