// The Pre-Send and Post-Send Batches: the user's command scripts run before
// the first message is merged and at the end of a run.
//
// The script finds the operation's paths as environment variables. Windows
// put them in front of the script as SET lines; here they go to the
// started process itself, so a '"', '%', '&', "$(...)" or a line break in
// a path or the project name is only ever data to the script. The script
// runs under /bin/sh: a Windows batch text does not run unchanged.

#include "massmail/massmail_send_operation.h"

#include "core/text/kx_codepage.h"
#include "files/io/kx_file_location.h"
#include "files/ops/kx_batch.h"
#include "files/paths/kx_drive.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"

namespace ostrel {

using namespace kx;

namespace {

bool is_separator_unit(char16_t u) { return u == u'\\' || u == u'/'; }

// One trailing separator removed from a UTF-16 folder ('/' counts, as '\'
// becomes '/' in the system's names); a lone separator stays.
void wide_trailing_separator_strip(String& wide)
{
    const int n = wide.length / 2;
    if (n > 1 && is_separator_unit(wide.data_w()[n - 1]))
        wide.set_length((n - 1) * 2);
}

String wide_of_narrow(const String& narrow)
{
    String wide;
    if (narrow.length > 0)
        (void)path_to_wide(narrow, wide, 0);
    return wide;
}

// A UTF-16 path as the system names it (UTF-8, '\' made '/').
std::string native_of_wide(const String& wide)
{
    if (wide.length == 0)
        return std::string();
    const String native = file_native_name(wide);
    return native.data ? std::string(native.data, static_cast<size_t>(native.length)) : std::string();
}

std::string native_of_narrow(const String& narrow) { return native_of_wide(wide_of_narrow(narrow)); }

std::string native_of_narrow_folder(const String& narrow)
{
    String wide = wide_of_narrow(narrow);
    wide_trailing_separator_strip(wide);
    return native_of_wide(wide);
}

bool text_is_blank_w(const String& text)
{
    const char16_t* p = text.data_w();
    for (int i = 0; i < text.length / 2; ++i)
        if (p[i] != u' ' && p[i] != u'\r' && p[i] != u'\n' && p[i] != u'\t')
            return false;
    return true;
}

} // namespace

void SendOperation::embedded_folder_set(const String& path)
{
    String folder = path;
    folder.trim_left();
    folder.trim_right();
    if (folder.length > 1 && (folder.data[folder.length - 1] == '\\' || folder.data[folder.length - 1] == '/'))
        folder.set_length(folder.length - 1);
    embedded_files_folder = folder;
    embedded_files_folder_w = wide_of_narrow(folder);
}

std::vector<std::string> SendOperation::batch_environment()
{
    // The incoming archive folder loses its trailing separator in the
    // setting itself.
    wide_trailing_separator_strip(archive_in_dir);

    String project_name_utf8;
    {
        const String wide = wide_of_narrow(project_name_text);
        (void)wide_string_to_multibyte(wide, project_name_utf8, 65001, nullptr, 0);
    }
    const String attachments_w =
        attached_files_folder_w.length > 0 ? attached_files_folder_w : wide_of_narrow(attached_files_folder);
    const String embedded_w =
        embedded_files_folder_w.length > 0 ? embedded_files_folder_w : wide_of_narrow(embedded_files_folder);

    const struct {
        const char* name;
        std::string value;
    } rows[] = {
        {"LogFilepath", native_of_narrow(log.path)},
        {"ProjectFilepath", native_of_narrow(project_path)},
        {"ProjectPath", native_of_narrow(path_parent(project_path))},
        {"ProjectFilename", native_of_narrow(path_filename(project_path))},
        {"ProjectName", project_name_utf8.data ? std::string(project_name_utf8.data,
                                                             static_cast<size_t>(project_name_utf8.length))
                                               : std::string()},
        {"SuccessFilepath", native_of_narrow(success_file)},
        {"FailureFilepath", native_of_narrow(failure_file)},
        {"RejectionFilepath", native_of_narrow(rejection_file)},
        {"RemovalFilepath", native_of_narrow(removal_file)},
        {"ArchiveOutDir", native_of_narrow_folder(archive_dir)},
        {"ArchiveInDir", native_of_wide(archive_in_dir)},
        {"EmbeddedDir", native_of_wide(embedded_w)},
        {"HostStatsFilepath", native_of_narrow(host_stats_path)},
        {"DelayedRetryDir", native_of_narrow_folder(delayed_retry_dir)},
        {"HTMLBodyFilepath", native_of_narrow(html_body_file)},
        {"HTMLBodyPath", native_of_narrow(path_parent(html_body_file))},
        {"AttachmentsDir", native_of_wide(attachments_w)},
        {"InstallPath", native_of_narrow(app_folder())},
    };
    std::vector<std::string> out;
    for (const auto& row : rows) {
        std::string entry = row.name;
        entry += '=';
        entry += row.value;
        out.push_back(std::move(entry));
    }
    return out;
}

void SendOperation::batch_run(String text, bool hide, const char* label)
{
    if (text_is_blank_w(text))
        return;
    log.end_line();
    log.write_strs("Running ", label, " Batch...\r\n", nullptr);

    const std::vector<std::string> variables = batch_environment();
    std::vector<const char*> environment;
    for (const std::string& v : variables)
        environment.push_back(v.c_str());
    environment.push_back(nullptr);

    uint32_t flags = BATCH_WAIT | BATCH_PUMP | BATCH_SHOW_ERRORS | BATCH_ECHO_OFF;
    if (hide)
        flags |= BATCH_HIDDEN;
    // A script that cannot be written or started is shown to the user by
    // the file layer; the run goes on either way.
    (void)kx::batch_run_w(flags, text, environment.data());
}

} // namespace ostrel
