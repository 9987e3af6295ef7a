#pragma once
// The picker tests' world: the combobox world with a scripted file and
// folder picker installed in the platform's dialogs (it writes down what
// each dialog asked and answers as the test set), control messages and
// message boxes written down, a temporary folder, and the picker slots
// restored after each test.

#include "tests/controls/combo/combo_world.h"
#include "tests/support/test_world.h"

#include "controls/pickers/kx_file_edit.h"
#include "controls/pickers/kx_folder_edit.h"
#include "controls/pickers/kx_picker_slots.h"
#include "core/text/kx_codepage.h"
#include "platform/shell/pf_shell_dialogs.h"
#include "window/kx_control_message.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kx {
namespace picker_world {

inline std::u16string u16(const std::string& utf8)
{
    String s;
    s.set(utf8.data(), int(utf8.size()));
    return utf16_of_utf8(s);
}

inline std::string utf8(const std::u16string& u)
{
    String out;
    (void)wide_to_multibyte(u.data(), int(u.size()), out, 65001, nullptr, 0);
    return std::string(out.data ? out.data : "", size_t(out.length));
}

inline std::string utf8(const String& w) { return utf8(std::u16string(w.data_w() ? w.data_w() : u"", size_t(w.length / 2))); }

inline String wide(const std::string& s)
{
    const std::u16string u = u16(s);
    String w;
    w.set_w(u.data(), int(u.size()));
    return w;
}

// Answers the dialogs as the test says; writes down each request.
class ScriptedPicker : public PfShellPicker {
public:
    bool answer = true;
    std::u16string file_answer;   // the chosen file
    std::u16string folder_answer; // the chosen folder
    std::vector<PfFilePickRequest> file_requests;
    std::vector<PfFolderPickRequest> folder_requests;

    int notices = 0;
    bool pick_files(const PfFilePickRequest& request, PfFilePickChoice& choice) override
    {
        file_requests.push_back(request);
        // A choice the dialog sent back is not made again: cancelled.
        if (!answer || notices > 0)
            return false;
        choice.paths = {file_answer};
        return true;
    }
    bool pick_folder(const PfFolderPickRequest& request, PfFolderPickChoice& choice) override
    {
        folder_requests.push_back(request);
        if (!answer)
            return false;
        choice.path = folder_answer;
        return true;
    }
    bool notice(PfPickNotice, const std::u16string&) override
    {
        ++notices;
        return true;
    }
};

inline std::vector<std::string> g_messages;
inline void message_recorder(const ControlMessageRequest& r) { g_messages.push_back(utf8(std::u16string(r.text))); }

class PickerTest : public combo_world::ComboboxTest {
public:
    void SetUp() override
    {
        ComboboxTest::SetUp();
        g_messages.clear();
        previous_message = control_message_hook_set(message_recorder);
        previous_picker = pf_shell_picker_set(&picker);
        previous_slots = picker_slots_set(PickerSlots());
        dir = test_world::temp_folder("pickers");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override
    {
        picker_slots_set(previous_slots);
        pf_shell_picker_set(previous_picker);
        control_message_hook_set(previous_message);
        if (!dir.empty())
            std::filesystem::remove_all(dir);
        ComboboxTest::TearDown();
    }
    // A file in the test folder with the text; its path.
    std::string file(const std::string& name, const std::string& text = "")
    {
        const std::string p = dir + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(p).parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    std::string folder(const std::string& name)
    {
        const std::string p = dir + "/" + name;
        std::filesystem::create_directories(p);
        return p;
    }
    static std::string text_u8(Editbox& e) { return utf8(e.units_get()); }
    static Vector<String> paths(std::initializer_list<std::string> list)
    {
        Vector<String> v;
        for (const std::string& p : list)
            v.add(wide(p));
        return v;
    }
    static std::vector<std::string> menu_of(ComboboxControl& c)
    {
        Menu m;
        c.context_menu_build(m, 0, Point());
        std::vector<std::string> all;
        menu_texts(m, all);
        return all;
    }

    ScriptedPicker picker;
    PfShellPicker* previous_picker = nullptr;
    ControlMessageHook previous_message = nullptr;
    PickerSlots previous_slots;
    std::string dir;
};

} // namespace picker_world
} // namespace kx
