#include "client/mailbox_control.h"

#include "client/data_folder.h"
#include "files/paths/kx_path.h"

namespace ostrel {

using namespace kx;

String client_relative_path(const String& path)
{
    String p(path);
    // A root keeps its one separator.
    while (p.length > 1 && (p.data[p.length - 1] == '\\' || p.data[p.length - 1] == '/'))
        p.set_length(p.length - 1);
    const String base = client_data_folder();
    if (base.length > 0 && path_is_absolute(p))
        (void)path_make_relative(p, base);
    return p;
}

String client_absolute_path(const String& path)
{
    // No directory is no directory, not the data folder itself.
    if (path.length == 0)
        return String();
    String p(path);
    const String base = client_data_folder();
    if (base.length > 0)
        (void)path_make_absolute(p, base);
    return p;
}

String MailboxControl::folder_absolute() const { return client_absolute_path(folder); }

void MailboxControl::folder_set(const String& path) { folder = client_relative_path(path); }

String stock_folder_directory_name(int32_t kind)
{
    static const char* const names[STOCK_FOLDER_COUNT] = {"Inbox", "Outbox", "Trash", "Sent", "Spam", "Quarantine"};
    if (kind >= 0 && kind < STOCK_FOLDER_COUNT)
        return String::from_cstr(names[kind]);
    // A nested folder's kind has no directory name of its own.
    return kind > 0 && kind < FOLDER_KIND_NESTED ? String::from_format("Folder%d", kind + 1) : String();
}

} // namespace ostrel
