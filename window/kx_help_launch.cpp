// Help launch: the viewer started from an argument array, addresses
// handed to the desktop's opener only for the web and mail schemes, and
// documents only from inside the installation's data folder or the
// program's folder.

#include "window/kx_help_launch.h"

#include "core/runtime/kx_product.h"
#include "core/string/kx_cstr.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_drive.h"
#include "files/paths/kx_path.h"
#include "platform/runtime/pf_error.h"
#include "platform/runtime/pf_process.h"
#include "system/config/kx_config.h"
#include "system/errors/kx_errors.h"
#include "system/shell/kx_shell.h"
#include "window/kx_error_box.h"
#include "window/kx_window_base.h"
#include "window/kx_window_input.h"
#include "window/kx_window_proc.h"

#include <cstring>
#include <vector>

namespace kx {

const char FRAMEWORK_HELP_DOCUMENT[] = "korvex.qdfc";
const char FRAMEWORK_HELP_CAPTION[] = "Korvex Help";
const char FRAMEWORK_HELP_TOPIC[] = "introduction";

namespace {

bool no_viewer(Vector<String>&) { return false; }

HelpViewerFn g_viewer = no_viewer;
String g_folder;

bool blank(const char* s)
{
    if (!s)
        return true;
    for (; *s; ++s)
        if (*s != ' ' && *s != '\t' && *s != '\r' && *s != '\n')
            return false;
    return true;
}

const char* text_of(const String& s) { return s.data ? s.data : ""; }

// The extension after the last dot of the last path step, or "".
const char* extension_of(const char* path)
{
    const char* dot = nullptr;
    for (const char* p = path; *p; ++p) {
        if (*p == '.')
            dot = p;
        else if (*p == '/' || *p == '\\')
            dot = nullptr;
    }
    return dot ? dot + 1 : "";
}

String application_help_caption()
{
    String caption = String::from_cstr(product_info.product_name ? product_info.product_name : "");
    caption.append_cstr(" Help");
    return caption;
}

// The document as a path inside one help folder, or empty when it leads
// out of it (an absolute path elsewhere, "..", a link).
String document_inside(const String& folder, const char* document)
{
    if (!folder.data || !*folder.data)
        return String();
    String path;
    if (document[0] == '/') {
        path = String::from_cstr(document);
    } else {
        path = folder;
        path.append_cstr("/");
        path.append_cstr(document);
    }
    const String real = path_real_native(path);
    const String real_folder = path_real_native(folder);
    if (!real.data || !real_folder.data || !path_native_within(real, real_folder))
        return String();
    return real;
}

// The document inside the help folder; without one set, from the
// installation's data folder when it is there, else from the program's
// folder (where Windows keeps a program's help). folder_out: where it was
// found, the viewer's working folder.
String document_inside_folder(const char* document, String* folder_out = nullptr)
{
    String folders[2];
    int n = 0;
    if (g_folder.length > 0) {
        folders[n++] = g_folder;
    } else {
        folders[n++] = framework_install_folder_of(app_folder());
        folders[n++] = app_folder();
    }
    for (int i = 0; i < n; ++i) {
        String path = document_inside(folders[i], document);
        if (path.length == 0 || (i + 1 < n && !path_exists(path.data)))
            continue;
        if (folder_out)
            *folder_out = folders[i];
        return path;
    }
    return String();
}

void failure_box(HWND owner, const std::vector<const char*>& argv, uint32_t code)
{
    String text = String::from_cstr("Unable to create process:\r\n");
    for (size_t i = 0; i + 1 < argv.size(); ++i) {
        if (i)
            text.append_cstr(" ");
        text.append_cstr(argv[i]);
    }
    text.append_cstr("\r\n\r\n");
    text.append(win32_error_text(code));
    error_box(window_from_handle(owner), nullptr, text_of(text), nullptr);
}

} // namespace

HelpViewerFn help_viewer_set(HelpViewerFn fn)
{
    const HelpViewerFn before = g_viewer;
    g_viewer = fn ? fn : no_viewer;
    return before == no_viewer ? nullptr : before;
}

bool help_viewer_command(Vector<String>& argv)
{
    argv.clear();
    return g_viewer(argv) && argv.count > 0;
}

void help_folder_set(const char* folder) { g_folder = String::from_cstr(folder && *folder ? folder : ""); }

String help_folder_get() { return g_folder.length > 0 ? g_folder : app_folder(); }

bool help_address_allowed(const char* address)
{
    if (!address)
        return false;
    if (!cstr_starts_with_i(address, "http://") && !cstr_starts_with_i(address, "https://") &&
        !cstr_starts_with_i(address, "mailto:"))
        return false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(address); *p; ++p)
        if (*p < 0x20 || *p == 0x7F)
            return false;
    return true;
}

bool help_open(HWND owner, const char* keyword, const String& document, const char* caption)
{
    // An address goes to the desktop's handler, and only a web or mail one:
    // a file or ftp address, or one with control characters, opens nothing.
    if (keyword && cstr_is_url(keyword))
        return help_address_allowed(keyword) && shell_open(String::from_cstr(keyword));
    const char* doc = text_of(document);
    if (blank(doc))
        return false;
    const char* ext = extension_of(doc);
    // WinHelp documents have no viewer here.
    if (cstr_equals_i(ext, "hlp"))
        return false;
    if (!cstr_equals_i(ext, "qdfc"))
        return false;
    String folder;
    const String path = document_inside_folder(doc, &folder);
    if (path.length == 0)
        return false;
    Vector<String> viewer;
    if (!help_viewer_command(viewer))
        return false;
    String title;
    if (!blank(caption))
        title = String::from_cstr(caption);
    else if (std::strcmp(doc, FRAMEWORK_HELP_DOCUMENT) == 0)
        title = String::from_cstr(FRAMEWORK_HELP_CAPTION);
    else
        title = application_help_caption();
    // Each switch is one argument with its text, as the viewer reads it.
    String caption_arg = String::from_cstr("/c");
    caption_arg.append(title);
    String keyword_arg;
    if (!blank(keyword)) {
        keyword_arg = String::from_cstr("/k");
        keyword_arg.append_cstr(keyword);
    }
    std::vector<const char*> argv;
    for (int i = 0; i < viewer.count; ++i)
        argv.push_back(text_of(*viewer.get(i)));
    argv.push_back(text_of(path));
    argv.push_back(text_of(caption_arg));
    if (keyword_arg.length > 0)
        argv.push_back(text_of(keyword_arg));
    argv.push_back(nullptr);
    if (pf_process_spawn(argv.data(), text_of(folder), 0, nullptr))
        return true;
    failure_box(owner, argv, pf_last_error());
    return false;
}

bool help_keywords_open(const String& document, const String& keywords_file)
{
    const char* doc = text_of(document);
    if (blank(doc) || keywords_file.length == 0)
        return false;
    String folder;
    const String path = document_inside_folder(doc, &folder);
    if (path.length == 0)
        return false;
    Vector<String> viewer;
    if (!help_viewer_command(viewer))
        return false;
    String test_arg = String::from_cstr("/t");
    test_arg.append(keywords_file);
    std::vector<const char*> argv;
    for (int i = 0; i < viewer.count; ++i)
        argv.push_back(text_of(*viewer.get(i)));
    argv.push_back(text_of(path));
    argv.push_back(text_of(test_arg));
    argv.push_back(nullptr);
    return pf_process_spawn(argv.data(), text_of(folder), 0, nullptr);
}

bool framework_help_show(const char* keyword)
{
    return help_open(0, blank(keyword) ? FRAMEWORK_HELP_TOPIC : keyword, String::from_cstr(FRAMEWORK_HELP_DOCUMENT),
                     FRAMEWORK_HELP_CAPTION);
}

// --- The window's help ---

bool WindowBase::help_show(const String& document, const char* keyword)
{
    return help_open(hwnd, keyword, document, text_of(help_caption));
}

bool WindowBase::help_show(const char* document, const char* keyword)
{
    if (!document || !*document)
        return false;
    return help_show(String::from_cstr(document), keyword);
}

void WindowBase::help_invoke()
{
    if (help_document.length > 0)
        (void)help_show(help_document, text_of(help_topic));
}

void WindowBase::help_caption_set_default() { help_caption = application_help_caption(); }

void WindowBase::help_set(const char* document, const char* topic)
{
    help_document = String::from_cstr(document ? document : "");
    help_topic = String::from_cstr(topic ? topic : "");
    shortcut_add_f1_help(shortcuts);
}

void WindowBase::framework_help_set(const char* topic) { help_set(FRAMEWORK_HELP_DOCUMENT, topic); }

} // namespace kx
