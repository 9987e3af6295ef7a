// A message box on a real display, for the xdotool test and for
// screenshots. Arguments: the log file ("-" for none) and the box's kind:
// plain, long, chinese, arabic, grouped, heading, busy, or an icon kind
// (error, information, warning, question, abort, death, success).
//
// The box ("Korvex message box <kind>" its title) writes the middle of each
// button on the screen once shown ("place N x y", N the button's number),
// then "ready"; when it is answered, "result R". The program's exit code is
// the result + 10.
//
// The busy box (Yes, No, Cancel) logs "shown" once it is shown and active,
// and its thread then stays busy, as a loaded machine's does between
// showing a window and reading its input, until the test says it has typed
// (the file "<log>.typed" exists; at most 30 s).

#include "controls/kx_controls.h"
#include "controls/windows/kx_message_window.h"
#include "system/process/kx_process.h"
#include "system/time/kx_ticks.h"
#include "tests/x11/program_start.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

namespace {

using namespace kx;

using x11_program::log_line;

void places_log(MessageWindow& m)
{
    for (size_t i = 0; i < m.buttons.size(); ++i) {
        Rect r;
        m.buttons[i]->client_rect_get(r);
        log_line("place " + std::to_string(i) + " " + std::to_string((r.left + r.right) / 2) + " " +
                 std::to_string((r.top + r.bottom) / 2));
    }
    Rect r;
    m.message.client_rect_get(r);
    log_line("place message " + std::to_string((r.left + r.right) / 2) + " " + std::to_string((r.top + r.bottom) / 2));
    log_line("ready");
}

class BusyBox : public MessageWindow {
public:
    std::string typed_flag;
    bool reported = false;

    void activate() override
    {
        MessageWindow::activate();
        if (reported)
            return;
        reported = true;
        log_line("shown");
        const uint32_t start = tick_count();
        struct stat st{};
        while (stat(typed_flag.c_str(), &st) != 0 && ticks_since(start) < 30000)
            sleep_ms(5);
    }
};

struct IconKind {
    const char* name;
    uint32_t flags;
};
constexpr IconKind k_icons[] = {
    {"error", MESSAGE_ICON_ERROR},       {"information", MESSAGE_ICON_INFORMATION},
    {"warning", MESSAGE_ICON_WARNING},   {"question", MESSAGE_ICON_QUESTION},
    {"abort", MESSAGE_ICON_ABORT},       {"death", MESSAGE_ICON_DEATH},
    {"success", MESSAGE_ICON_SUCCESS},
};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 3, "message_box: no X display, or no log file and kind"))
        return 2;
    if (std::strcmp(argv[1], "-") != 0)
        x11_program::log_path() = argv[1];
    controls_register();
    message_windows_install();
    MessageWindow::shown_hook_set(places_log);
    const std::string kind = argv[2];
    // The kind in the title, so that each box is found by its own name.
    const std::string title = "Korvex message box " + kind;
    std::u16string title_w;
    for (char c : title)
        title_w.push_back(char16_t(c));
    BusyBox m;
    if (kind == "busy")
        m.typed_flag = std::string(argv[1]) + ".typed";
    else
        m.reported = true;
    int result = 0;
    if (kind == "chinese") {
        m.yes_no_buttons_add();
        m.cancel_button_add();
        result = m.run_w(nullptr, title_w.c_str(),
                         u"邮件“季度报告”尚未发送。\r\n要在关闭前保存草稿吗？草稿会保存在“草稿”文件夹中，稍后可以继续编辑。",
                         MESSAGE_ICON_QUESTION | MESSAGE_CANCELLABLE | MESSAGE_FIRST_DEFAULT);
    } else if (kind == "arabic") {
        m.yes_no_buttons_add();
        m.cancel_button_add();
        result = m.run_w(nullptr, title_w.c_str(),
                         u"لم يتم إرسال الرسالة «التقرير الفصلي» بعد.\r\nهل تريد حفظ المسودة قبل الإغلاق؟ "
                         u"ستُحفظ المسودة في مجلد المسودات ويمكنك متابعة تحريرها لاحقاً.",
                         MESSAGE_ICON_QUESTION | MESSAGE_CANCELLABLE | MESSAGE_FIRST_DEFAULT);
    } else if (kind == "long") {
        m.ok_cancel_buttons_add();
        std::string text = "The message could not be sent because the server refused the recipient's address.";
        for (int i = 0; i < 6; ++i)
            text += "  The server said: 550 5.1.1 <someone.with.a.very.long.address@example.test>: Recipient "
                    "address rejected: User unknown in virtual mailbox table.";
        result = m.run(nullptr, title.c_str(), text.c_str(),
                       MESSAGE_ICON_ERROR | MESSAGE_CANCELLABLE | MESSAGE_FIRST_DEFAULT);
    } else if (kind == "grouped") {
        m.button_add("Keep `both~!~Keep the message in both folders.", nullptr, nullptr, nullptr);
        m.button_add("`Move~!~Move it to the other folder.", nullptr, nullptr, nullptr);
        m.button_add("`Skip~!~Leave the message where it is.", nullptr, nullptr, nullptr);
        m.cancel_button_add();
        result = m.run(nullptr, title.c_str(),
                       "A message with the same subject is already in the folder \"Archive\".  What shall be done "
                       "with this one?",
                       MESSAGE_ICON_QUESTION | MESSAGE_GROUPED_BUTTONS | MESSAGE_CANCELLABLE);
    } else if (kind == "busy") {
        m.yes_no_buttons_add();
        m.cancel_button_add();
        result = m.run(nullptr, title.c_str(), "Save the draft before closing?",
                       MESSAGE_ICON_QUESTION | MESSAGE_CANCELLABLE | MESSAGE_FIRST_DEFAULT);
    } else if (kind == "heading") {
        bool ask = true;
        m.checkbox_add("Always ask this question", &ask, nullptr);
        m.checkbox_add("Move to trash", nullptr, nullptr);
        m.checkbox_add("Delete permanently", nullptr, nullptr);
        m.checkbox_columns = 2;
        m.yes_no_buttons_add();
        result = m.run(nullptr, title.c_str(),
                       "Delete 3 messages?\r\nThe messages are removed from the folder \"Inbox\".",
                       MESSAGE_ICON_WARNING | MESSAGE_HEADING | MESSAGE_CANCELLABLE | MESSAGE_FIRST_DEFAULT);
    } else {
        uint32_t flags = 0;
        for (const IconKind& k : k_icons)
            if (kind == k.name)
                flags = k.flags;
        m.ok_cancel_buttons_add();
        result = m.run(nullptr, title.c_str(), ("A message box with the " + kind + " icon.").c_str(),
                       flags | MESSAGE_CANCELLABLE | MESSAGE_FIRST_DEFAULT);
    }
    log_line("result " + std::to_string(result));
    return result + 10;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
