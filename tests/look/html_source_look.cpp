// One window ("HTML source editor") holding the HTML source editor with a
// document of long lines, CJK, Arabic and emoji text (UTF-16 storage), or
// (argument "menu") the same with its context menu opened from the Tools
// button, or (argument "empty") an empty editor with its menu, for
// look/html_source_look.sh.
// It stays up until it is closed.

#include "client/htmledit/html_source_editbox.h"
#include "controls/kx_controls.h"
#include "system/clipboard/kx_clipboard.h"
#include "tests/x11/program_start.h"

#include <cstring>
#include <string>

namespace {

int app_main(int argc, char** argv)
{
    if (!x11_program::start(argc >= 1, "html_source_look: no X display"))
        return 2;
    kx::controls_register();
    const bool menu = argc > 1 && std::strcmp(argv[1], "menu") == 0;
    const bool empty = argc > 1 && std::strcmp(argv[1], "empty") == 0;
    const bool proportional = argc > 1 && std::strcmp(argv[1], "proportional") == 0;
    kx::WindowBase window;
    window.title_w.append_cstr_w(u"HTML source editor");
    if (!window.style_set(kx::WINDOW_STYLE_CAPTION | kx::WINDOW_STYLE_SYSTEM_MENU | kx::WINDOW_STYLE_SIZING_BORDER))
        return 3;
    window.rect_set(kx::Rect(50, 50, 849, 549));
    window.shown_set(true);
    window.activate();
    ostrel::HtmlSourceEditbox editor;
    editor.view_in_browser = true;
    if (proportional)
        editor.fixed_pitch_set(false);
    editor.parent_set(&window);
    editor.rect_set(kx::Rect(8, 8, 783, 455));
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
        editor.menu_command(ostrel::HTML_SOURCE_COMMAND_TOOLS);
    const int code = x11_program::run(window);
    editor.window_detach();
    return code;
}

} // namespace

int main(int argc, char** argv) { return kx::WinMain(app_main, argc, argv); }
