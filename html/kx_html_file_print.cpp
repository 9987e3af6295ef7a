// Printing an HTML file through the installed hook.

#include "html/kx_html_file_print.h"

#include "files/paths/kx_narrow_path.h"

#include <atomic>

namespace kx {

namespace {

std::atomic<HtmlFilePrintHook> g_print_hook{nullptr};

} // namespace

HtmlFilePrintHook html_file_print_hook_set(HtmlFilePrintHook hook) { return g_print_hook.exchange(hook); }

bool html_file_print_w(const String& path_w)
{
    // The hook is read once into a local, so the null test and the call use the same pointer even
    // when html_file_print_hook_set exchanges it in between; an empty path never reaches the hook.
    const HtmlFilePrintHook hook = g_print_hook.load();
    if (!hook || path_w.length == 0)
        return false;
    return hook(path_w);
}

bool html_file_print(const String& path)
{
    String w;
    if (path.length == 0 || !path_to_wide(path, w, 0))
        return false;
    return html_file_print_w(w);
}

} // namespace kx
