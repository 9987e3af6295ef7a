// One window ("HTML source editor") holding the HTML source editor with a
// document of long lines, CJK, Arabic and emoji text (UTF-16 storage), or
// (argument "menu") the same with its context menu opened from the Tools
// button, or (argument "empty") an empty editor with its menu, for
// look/html_source_look.sh.
// It stays up until it is closed.

#include "client/htmledit/html_source_editbox.h"
#include "controls/kx_controls.h"
#include "controls/windows/kx_menu_window.h"
#include "system/clipboard/kx_clipboard.h"
#include "tests/x11/program_start.h"

#include <cstring>
#include <string>

namespace {

ostrel::HtmlSourceEditbox* g_editor = nullptr;

// Opens the editor's menu once its loop runs, as the Tools button does.
class LookWindow : public kx::WindowBase {
public:
    void command(int32_t id) override
    {
        if (id == ostrel::HTML_SOURCE_COMMAND_TOOLS && g_editor) {
            g_editor->menu_command(id);
        }
        else
            kx::WindowBase::command(id);
    }
};

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 1, "html_source_look: no X display"))
        return 2;
    kx::controls_register();
    kx::menu_window_install();
    const bool menu = argc > 1 && std::strcmp(argv[1], "menu") == 0;
    const bool empty = argc > 1 && std::strcmp(argv[1], "empty") == 0;
    const bool proportional = argc > 1 && std::strcmp(argv[1], "proportional") == 0;
    LookWindow window;
    if (!x11_program::main_window_make(window, u"HTML source editor", kx::PF_WS_OVERLAPPEDWINDOW))
        return 3;
    window.rect_set(kx::Rect(50, 50, 849, 549));
    window.shown_set(true);
    window.activate();
    ostrel::HtmlSourceEditbox editor;
    g_editor = &editor;
    editor.view_in_browser = true;
    if (proportional)
        editor.fixed_pitch_set(false);
    editor.parent_set(&window);
    // The editor fills the client area, at any resolution.
    const kx::Rect client = window.client_rect_get();
    editor.rect_set(kx::Rect(client.left + 8, client.top + 8, client.right - 8, client.bottom - 8));
    editor.shown_set(true);
    if (!empty) {
        editor.wide_set();
        const std::u16string text =
            u"<!DOCTYPE html>\r\n<html><head><style>p { margin: 0 0 1em 0; font-family: sans-serif }</style>"
            u"</head>\r\n<body>\r\n<p>A paragraph with a rather long line that runs well past the right edge of "
            u"the editor, so that it scrolls sideways rather than wrapping, as HTML source should.</p>\r\n"
            u"<p lang=\"zh\">\u4e2d\u6587\u7684\u6bb5\u843d\uff0c\u8fd8\u6709\u4e00\u4e9b\u5b57\u3002</p>\r\n"
            u"<p dir=\"rtl\">\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645</p>\r\n"
            u"<p>Emoji \U0001F600 \U0001F4E7 &amp; &eacute;t&eacute;</p>\r\n</body></html>\r\n";
        editor.text_set_w_n(text.data(), int32_t(text.size()));
    }
    kx::String clip;
    clip.set_w(u"pasted", 6);
    (void)kx::clipboard_set_text_w(clip);
    editor.focus_set(true);
    if (menu || empty)
        window.command_post(ostrel::HTML_SOURCE_COMMAND_TOOLS);
    const int code = x11_program::run(window);
    editor.window_detach();
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
