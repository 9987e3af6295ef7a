// Viewing a log file through a private copy (see temp_log.h).

#include "client/temp_log.h"

#include "client/data_folder.h"
#include "core/string/kx_string.h"
#include "files/io/kx_delete_at_exit.h"
#include "files/io/kx_temp_file.h"
#include "files/ops/kx_file_ops.h"
#include "platform/runtime/pf_error.h"
#include "system/errors/kx_errors.h"
#include "system/shell/kx_shell.h"
#include "window/kx_error_box.h"

namespace ostrel {

using kx::String;

namespace {

std::string narrow_of(const String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : ""; }

} // namespace

bool temp_log_show(kx::WindowBase* parent, const std::string& log_path, std::string* copy_out)
{
    if (log_path.empty())
        return false;
    kx::pf_last_error_set(0);
    String data;
    String copy;
    bool ok = kx::file_read_string(log_path.c_str(), data, 0) == 0;
    if (ok) {
        // Created exclusively in the user's own temporary folder: nothing
        // planted under the name beforehand receives the log's addresses.
        copy = kx::temp_file_write_named(String::from_cstr(TEMP_LOG_NAME), data);
        ok = copy.length > 0;
    }
    if (ok)
        kx::file_delete_at_exit(copy);
    if (copy_out)
        *copy_out = narrow_of(copy);
    if (ok)
        ok = kx::shell_open_in(copy, app_program_path(""));
    if (!ok) {
        const std::string shown = copy.length > 0 ? narrow_of(copy) : narrow_of(kx::temp_folder()) + TEMP_LOG_NAME;
        const std::string text =
            "The log file \"" + shown + "\" failed to open.\r\n\r\n" + narrow_of(kx::last_error_text());
        kx::error_box(parent, nullptr, text.c_str(), nullptr);
    }
    return ok;
}

} // namespace ostrel
