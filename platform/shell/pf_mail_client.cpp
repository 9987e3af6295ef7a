#include "platform/shell/pf_mail_client.h"

#include "platform/runtime/pf_error.h"
#include "platform/shell/pf_assoc_internal.h"

#include <cerrno>
#include <unistd.h>

#include <vector>

namespace kx {

using namespace assoc;

namespace {

// An id of ours: letters, digits and '-' before ".desktop".
bool id_valid(const std::string& id)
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

// A text the entry format cannot carry: a control character.
bool has_control(const std::string& s)
{
    for (const char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    return false;
}

bool load(const std::string& id, std::vector<std::string>& lines)
{
    std::string text;
    if (!read_file(pf_mail_client_entry_path(id), text))
        return false;
    lines = split_lines(text);
    return true;
}

} // namespace

std::string pf_mail_client_entry_path(const std::string& id)
{
    const std::string home = data_home();
    return home.empty() ? std::string() : home + "/applications/" + id;
}

uint32_t pf_mail_client_register(const PfMailClient& client, bool as_default, bool offer_mailto)
{
    if (!id_valid(client.id) || client.program.empty() || client.program[0] != '/' || has_control(client.program) ||
        has_control(client.name) || has_control(client.comment))
        return PF_ERROR_INVALID_PARAMETER;
    if (data_home().empty())
        return PF_ERROR_PATH_NOT_FOUND;
    std::vector<std::string> lines;
    if (!load(client.id, lines))
        lines.clear();
    entry_set(lines, "Type", "Application");
    entry_set(lines, "Name", escape_value(client.name.empty() ? client.id.substr(0, client.id.size() - 8) : client.name));
    if (!client.comment.empty())
        entry_set(lines, "Comment", escape_value(client.comment));
    // The link (or the file) as the program's one argument after its path.
    std::string exec = exec_for(client.program);
    exec.replace(exec.size() - 2, 2, "%u");
    entry_set(lines, "Exec", escape_value(exec));
    entry_set(lines, "Terminal", "false");
    entry_set(lines, "Categories", "Network;Email;");
    // Message files are offered to us from the first registration on;
    // mailto links only once we are made their handler: with no choice
    // of the user's, the desktop takes any entry that lists a type as its
    // handler, so listing it earlier would make us the default unasked.
    std::string listed;
    const bool had_mailto = entry_get(lines, "MimeType", listed) &&
                            listed.find(PF_MAIL_CLIENT_MAILTO_TYPE) != std::string::npos;
    std::vector<std::string> types;
    if (as_default || offer_mailto || had_mailto)
        types.push_back(PF_MAIL_CLIENT_MAILTO_TYPE);
    types.push_back(PF_MAIL_CLIENT_MESSAGE_TYPE);
    entry_set(lines, "MimeType", join_list(types));
    std::string shown;
    if (!entry_get(lines, "NoDisplay", shown))
        entry_set(lines, "NoDisplay", "false");
    if (as_default) {
        const std::string previous = query_default(PF_MAIL_CLIENT_MAILTO_TYPE);
        if (!previous.empty() && previous != client.id)
            previous_set(lines, PF_MAIL_CLIENT_MAILTO_TYPE, previous);
    }
    // No mimeinfo.cache is rebuilt: the desktop reads the entries
    // themselves, and a cache naming the only mailto handler would make it
    // the default by itself.
    if (const uint32_t e = write_file(pf_mail_client_entry_path(client.id), join_lines(lines)))
        return e;
    if (!as_default)
        return 0;
    int code = 0;
    if (const uint32_t e = run_tool({"xdg-mime", "default", client.id, PF_MAIL_CLIENT_MAILTO_TYPE}, nullptr, &code))
        return e;
    return code == 0 ? 0 : static_cast<uint32_t>(PF_ERROR_CAN_NOT_COMPLETE);
}

bool pf_mail_client_is_default(const std::string& id, bool* known)
{
    std::string out;
    int code = 0;
    const bool asked = run_tool({"xdg-mime", "query", "default", PF_MAIL_CLIENT_MAILTO_TYPE}, &out, &code) == 0;
    if (known)
        *known = asked && code == 0;
    if (!asked || code != 0)
        return false;
    const size_t end = out.find_first_of("\r\n");
    if (end != std::string::npos)
        out.resize(end);
    while (!out.empty() && (out.back() == ' ' || out.back() == '\t'))
        out.pop_back();
    return out == id;
}

void pf_mail_client_unregister(const std::string& id)
{
    if (!id_valid(id) || data_home().empty())
        return;
    std::vector<std::string> lines;
    const bool have_entry = load(id, lines);
    if (query_default(PF_MAIL_CLIENT_MAILTO_TYPE) == id) {
        const std::string previous = have_entry ? previous_of(lines, PF_MAIL_CLIENT_MAILTO_TYPE) : std::string();
        if (previous.empty() || find_entry(previous).empty())
            (void)drop_default(PF_MAIL_CLIENT_MAILTO_TYPE, id);
        else
            (void)run_tool({"xdg-mime", "default", previous, PF_MAIL_CLIENT_MAILTO_TYPE}, nullptr, nullptr);
    }
    // A message-file default that names us would open nothing once the
    // entry is gone.
    if (query_default(PF_MAIL_CLIENT_MESSAGE_TYPE) == id)
        (void)drop_default(PF_MAIL_CLIENT_MESSAGE_TYPE, id);
    if (have_entry)
        (void)unlink(pf_mail_client_entry_path(id).c_str());
}

int pf_mail_client_icons_show(const std::string& id, bool visible)
{
    std::vector<std::string> lines;
    if (!id_valid(id) || !load(id, lines))
        return 2;
    entry_set(lines, "NoDisplay", visible ? "false" : "true");
    return write_file(pf_mail_client_entry_path(id), join_lines(lines)) == 0 ? 0 : 1;
}

} // namespace kx
