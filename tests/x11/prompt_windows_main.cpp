// The stock question windows on a real display, for the xdotool test and
// for screenshots. Arguments: the log file ("-" for none) and the kind:
//   input      "Korvex input window": a name, OK once something is typed
//   positive   "Korvex input window": a positive number (0 is refused)
//   labelled   "Korvex input window": a label, a note and a checkbox
//   number     "Korvex number window": 1 to 100
//   checklist  "Korvex check list": three mailboxes, two required
//   option     "Korvex option window": three options, one disabled
//   chinese    "Korvex input window": a Chinese prompt and value
//   tree       "Korvex tree choice": two mailboxes' folders, "work" preselected
//
// Once the window is up the program writes "place TAG X Y" for its value
// control (or list) and OK, then "ready"; when the window ends, "result R"
// with what it gave ("value=..."). The exit code is R + 10.

#include "controls/kx_controls.h"
#include "controls/windows/kx_message_window.h"
#include "dialogs/kx_choice_windows.h"
#include "dialogs/kx_input_window.h"
#include "dialogs/kx_prompt_windows.h"
#include "dialogs/kx_tree_choice_window.h"
#include "tests/x11/program_start.h"

#include <cstring>
#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

void place_log(const char* tag, Control& c)
{
    Rect r;
    c.client_rect_get(r);
    std::string line = "place ";
    line.append(tag);
    line.append(" ").append(std::to_string((r.left + r.right) / 2));
    line.append(" ").append(std::to_string((r.top + r.bottom) / 2));
    log_line(line);
}

std::string kind;

void shown(WindowBase& w)
{
    if (kind == "checklist") {
        auto& lc = static_cast<ListChoiceWindow&>(w);
        place_log("value", lc.list);
        place_log("ok", lc.ok_button);
    } else if (kind == "tree") {
        // The caption: a click there leaves the keyboard with the tree.
        auto& tw = static_cast<TreeChoiceWindow&>(w);
        place_log("value", tw.caption);
        place_log("ok", tw.ok_button);
    } else if (kind == "option") {
        auto& oc = static_cast<OptionChoiceWindow&>(w);
        place_log("value", *oc.options.front());
        place_log("ok", oc.ok_button);
    } else {
        auto& in = static_cast<InputWindow&>(w);
        place_log("value", *in.editbox_get());
        place_log("ok", in.ok_button);
    }
    log_line("ready");
}

std::string utf8(const std::u16string& u)
{
    std::string out;
    for (size_t i = 0; i < u.size(); ++i) {
        uint32_t c = u[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < u.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(u[i + 1]) - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

Vector<String> strings(std::initializer_list<const char*> texts)
{
    Vector<String> out;
    for (const char* t : texts) {
        String s;
        s.set(t, int(std::strlen(t)));
        out.add(s);
    }
    return out;
}

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 3, "prompt_windows: no X display, or no log file and kind"))
        return 2;
    if (std::strcmp(argv[1], "-") != 0)
        x11_program::log_path() = argv[1];
    controls_register();
    message_windows_install();
    dialog_windows_install();
    prompt_shown_hook_set(shown);
    kind = argv[2];
    int result = 0;
    std::string given;
    if (kind == "checklist") {
        ListChoiceWindow lc;
        lc.construct_checklist();
        lc.required_count = 2;
        Vector<String> texts = strings({"Inbox", "Sent Items", "Drafts", "Archive 2026"});
        const bool ok = lc.run_checked(nullptr, "Korvex check list", "Choose the two mailboxes to compare:", texts,
                                       CHOICE_KEEP_CHECKED);
        result = ok ? 1 : 0;
        for (int i = 0; ok && i < texts.count; ++i) {
            if (i > 0)
                given.push_back(',');
            given.append(texts.get(i)->data, size_t(texts.get(i)->length));
        }
    } else if (kind == "tree") {
        TreeChoiceWindow tw;
        tw.title_set("Korvex tree choice");
        tw.caption.text_set("Please select the folder where the emails should be moved to.");
        TreeControlBranch* box = tw.tree.branch_add("box", nullptr, 0);
        tw.tree.branch_add("Trash", box, 0);
        tw.tree.branch_add("Sent", box, 0);
        tw.tree.branch_add("work", nullptr, 0);
        result = tw.run(nullptr, "work", TREE_CHOICE_TITLE_CAPTION) ? 1 : 0;
        for (char16_t c : tw.tree.selection_path_get())
            given.push_back(char(c));
    } else if (kind == "option") {
        OptionChoiceWindow oc;
        oc.setup(nullptr, "Korvex option window", "Would you like to import the CSV file as new rows, or as new columns?",
                 strings({"New rows~!~Each line of the file becomes a row.", "New columns", "Both~~D"}));
        int32_t choice = 0;
        result = oc.run(choice) ? 1 : 0;
        given = std::to_string(choice);
    } else if (kind == "number") {
        NumberInputWindow in;
        in.editbox_get()->range_set(1, 100);
        int32_t value = 75;
        result = in.run(nullptr, "Korvex number window", "Please specify the JPG quality (1-100).", value, 0, 0) ? 1 : 0;
        given = std::to_string(value);
    } else if (kind == "chinese") {
        InputWindow in;
        const std::u16string initial = u"季度报告";
        String s;
        s.set_w(initial.data(), int(initial.size()));
        // A UTF-16 prompt is given to the prompt control itself.
        in.prompt.text_set_w(u"请输入新文件夹的名称（名称不能为空）：");
        const bool ok = in.run(nullptr, "Korvex input window", nullptr, 0, INPUT_UTF16 | INPUT_SELECT_ALL, &s);
        result = ok ? 1 : 0;
        given = utf8(in.editbox_get()->units_get());
    } else {
        InputWindow in;
        uint32_t flags = INPUT_SELECT_ALL;
        const char* prompt = "Please enter the name of the new folder:";
        if (kind == "positive") {
            flags |= INPUT_POSITIVE;
            prompt = "How many messages should be downloaded at most?";
        } else if (kind == "labelled") {
            in.label.text_set("Server:");
            in.note_text_set(u"The domain's mail exchangers are looked up first.");
            in.checkbox.text_set("Remember this server");
            in.help_button_create();
            prompt = "Locate Mail Server: enter the domain whose server you want to find.";
        }
        String s;
        const bool ok = in.run(nullptr, "Korvex input window", prompt, 0, flags, &s);
        result = ok ? 1 : 0;
        const String v = in.value_get();
        given = v.length > 0 ? std::string(v.data, size_t(v.length)) : "";
    }
    std::string line = "result ";
    line.append(std::to_string(result)).append(" value=").append(given);
    log_line(line);
    return result + 10;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
