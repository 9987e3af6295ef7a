// The desktop's side of an "Open with" entry for every file.

#include "platform/shell/pf_assoc.h"

#include "platform/runtime/pf_error.h"
#include "platform/shell/pf_assoc_internal.h"

#include <cerrno>
#include <unistd.h>

namespace kx {

using namespace assoc;

namespace {

// Letters, digits and '-' before ".desktop": nothing else reaches a path.
bool open_with_id_valid(const std::string& id)
{
    static const std::string k_suffix = ".desktop";
    if (id.size() <= k_suffix.size() || id.compare(id.size() - k_suffix.size(), k_suffix.size(), k_suffix) != 0)
        return false;
    for (size_t i = 0; i + k_suffix.size() < id.size(); ++i) {
        const char c = id[i];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
            return false;
    }
    return true;
}

} // namespace

uint32_t pf_assoc_open_with_set(const PfAssocApp& app, bool on)
{
    if (!open_with_id_valid(app.id) || (on && app.program.empty()))
        return PF_ERROR_INVALID_PARAMETER;
    if (data_home().empty())
        return PF_ERROR_PATH_NOT_FOUND;
    const std::string path = data_home() + "/applications/" + app.id;
    if (!on) {
        if (unlink(path.c_str()) != 0 && errno != ENOENT)
            return pf_last_error_from_errno();
    } else {
        std::vector<std::string> lines;
        entry_set(lines, "Type", "Application");
        entry_set(lines, "Name", escape_value(app.name.empty() ? app.id.substr(0, app.id.size() - 8) : app.name));
        if (!app.description.empty())
            entry_set(lines, "Comment", escape_value(app.description));
        entry_set(lines, "Exec", escape_value(exec_for(app.program)));
        entry_set(lines, "Terminal", "false");
        entry_set(lines, "NoDisplay", "true");
        // Every type descends from application/octet-stream, and every
        // text type from text/plain: the entry is offered for any file.
        entry_set(lines, "MimeType", join_list({"application/octet-stream", "text/plain"}));
        if (const uint32_t e = write_file(path, join_lines(lines)))
            return e;
    }
    // The desktops' index of entries by type; the entry works without it.
    (void)run_tool({"update-desktop-database", data_home() + "/applications"}, nullptr, nullptr);
    return 0;
}

} // namespace kx
