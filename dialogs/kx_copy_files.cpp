// The Copy Files tool: its dialog with the remembered choices, the run
// over the list and the report.

#include "dialogs/kx_copy_files.h"

#include "controls/windows/kx_message_window.h"
#include "controls/windows/kx_text_window.h"
#include "core/streams/kx_stream.h"
#include "dialogs/kx_choice_windows.h"
#include "dialogs/kx_progress_dialog.h"
#include "dialogs/kx_prompt_windows.h"
#include "files/io/kx_file_info.h"
#include "files/ops/kx_file_copy.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "system/config/kx_config.h"
#include "system/config/kx_globals_ini.h"
#include "system/errors/kx_errors.h"
#include "system/time/kx_operation_report.h"
#include "platform/runtime/pf_error.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_message_box.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kx {

namespace {

// Copies a list of files into one folder and tells what became of each. files_copy_run is the
// whole tool: it settles the problems, shows CopyFilesWindow until a usable destination is chosen,
// fills a CopyFilesJob and hands it to files_copy_execute. That function opens no window itself
// and reaches the progress dialog through the job's abort callback. Both write to the same report:
// the tool adds header and footer, the run adds the result lines and totals.
String wide(const char16_t* s)
{
    String out;
    out.set_w(s, int(std::char_traits<char16_t>::length(s)));
    return out;
}

void add(String& out, const char16_t* s) { (void)out.append_cstr_w(s); }
// length counts bytes, so it is halved for UTF-16 units: 10 bytes are 5 units. An empty string
// returns early and its data is not touched.
void add(String& out, const String& s)
{
    if (s.length > 0)
        (void)out.append_cstr_w(s.data_w(), s.length / 2);
}

// An owned copy of the text that the standard map can hash. Nothing is folded, so folders that
// differ only in letter case get separate keys.
std::u16string key_of(const String& s)
{
    return s.length > 0 ? std::u16string(s.data_w(), size_t(s.length / 2)) : std::u16string();
}

// The system's sentence for the last error, never empty.
String last_error_sentence()
{
    String text = last_error_text_w();
    // With no system text for error 5, for example, the sentence becomes "Error 5".
    if (text.length == 0)
        text = String::from_format_w(u"Error %u", unsigned(pf_last_error()));
    return text;
}

// The target of one source: flat in the destination, or its place below
// the common root made absolute against the destination. Empty when the
// source does not lie below the root, or when the result would leave the
// destination (a ".." in the list).
String target_of(const CopyFilesJob& job, const String& source, const String& name)
{
    // Flat mode drops the source's folder, so a/x.txt and b/x.txt share one target; the
    // replacement mode then decides about the second.
    if (!job.keep_structure)
        return path_join_w(job.destination, name);
    // The path calls work in place, hence the copy. With root /a and destination /d, the source
    // /a/b/x.txt becomes b/x.txt and then /d/b/x.txt.
    String relative = source;
    if (!path_make_relative_w(relative, job.root))
        return String();
    String target = relative;
    if (!path_make_absolute_w(target, job.destination))
        return String();
    (void)path_canonicalize_w(target);
    // The containment test is not made here; files_copy_execute passes the result to target_within
    // before it touches the disk.
    return target;
}

// Whether the target's folder stays inside the destination once links
// and ".." are followed. The target's own name is never followed: the copy
// is renamed over it, which replaces a link and never writes through it.
bool target_within(const String& target, const String& destination)
{
    // Both sides are resolved before they are compared, so a destination that is itself a link
    // still matches. A side that does not resolve comes back empty and counts as outside.
    const String real_folder = path_real_native_w(path_parent_w(target));
    const String real_destination = path_real_native_w(destination);
    return real_folder.length > 0 && real_destination.length > 0 &&
           path_native_within(real_folder, real_destination);
}

// Copies and writes the result line's end.
void copy_one(const String& source, const String& target, String& line, CopyFilesCounts& counts)
{
    // Cleared first, so the sentence written after a failure cannot come from an error left by an
    // earlier call.
    pf_last_error_set(PF_ERROR_SUCCESS);
    if (copy_file_w(source.data_w(), 0, target)) {
        add(line, u"ok\r\n");
        ++counts.copied;
        return;
    }
    add(line, u"COPY FAILED!\r\n");
    add(line, last_error_sentence());
    add(line, u"\r\n\r\n");
    ++counts.errors;
}

} // namespace

// --- The dialog ---

CopyFilesWindow::CopyFilesWindow()
{
    form.title_add("Copy Files");
    form.right_text_add(FORM_NEW_ROW | (1u << FORM_WIDTH_GROUP_SHIFT), "Destination folder:");
    destination = form.folder_edit_add(0);
    destination->wide_set(true);
    destination->tips_set("Destination Folder", "The folder where the files should be copied to.", nullptr, 0);
    destination->prompt_set("Please choose the folder where the files should be copied to.");
    form.focus_control = destination;

    form.right_text_add(FORM_NEW_ROW | (1u << FORM_WIDTH_GROUP_SHIFT), "Replacement mode:");
    mode = form.dropdown_list_add(0);
    mode->tips_set("Replacement Mode",
                   "Determines if existing files should always be replaced, never be replaced, or only be replaced "
                   "by a newer file.",
                   nullptr, 0);
    (void)mode->entry_add("Always", COPY_MODE_ALWAYS, nullptr, 0);
    (void)mode->entry_add("If Newer", COPY_MODE_IF_NEWER, nullptr, 0);
    (void)mode->entry_add("Never", COPY_MODE_NEVER, nullptr, 0);
    (void)mode->value_select(COPY_MODE_IF_NEWER);

    keep_structure = form.checkbox_add(FORM_NEW_ROW, "Keep folder structure");
    keep_structure->tips_set("Keep Folder Structure",
                             "If checked, the structure of subfolders is kept intact.  If unchecked, all files are "
                             "copied into the target folder without regard to subfolders.",
                             nullptr, 0);
    keep_structure->checked_set(true, CHECKED_SET_QUIET);

    form.spacer_add(0.7);
    ButtonControl* edit = form.button_add(FORM_NEW_ROW, "Edit File List");
    edit->tip_text_set("Edit which files will be copied.");
    // Must directly follow button_add, as it takes the index of the control added last: with a
    // count of 9 the button is 8. files_copy_run compares the loop's result with this index plus
    // one.
    edit_list_index = form.count() - 1;
    standard_buttons_add(FORM_BUTTONS_SPACER | FORM_BUTTONS_WINDOW_DEFAULT);
    size_request_set(85, 19);
}

bool CopyFilesWindow::state_exchange(bool saving)
{
    // Without a file there is nowhere to load from or save to; the controls keep what they show,
    // and that is no failure.
    if (settings_file.length == 0)
        return true;
    IniSerializer ini;
    ini.file = settings_file;
    ini.saving = saving ? 1 : 0;
    const std::string section(settings_section.data ? settings_section.data : "", size_t(settings_section.length));
    if (!ini.begin_group(section.c_str()))
        return true;
    const std::string key(settings_key.data ? settings_key.data : "", size_t(settings_key.length));
    if (saving) {
        // The folder is remembered before history_exchange below, so that it is part of the
        // history being saved.
        String text = destination->folder_get_w();
        destination->text_remember();
        (void)ini.exchange_wide_string(key.c_str(), text);
    } else {
        // The field is changed only when the key was found; otherwise it keeps its present text.
        String text;
        if (ini.exchange_wide_string(key.c_str(), text))
            destination->folder_text_set_w(text);
    }
    (void)destination->history_exchange(ini, "History");
    // The current selection is the starting value, so a missing entry leaves it alone. The range
    // is checked before the exchange for saving and again after it for loading: a stored 7 selects
    // If Newer.
    int value = mode->list.selected_value_get();
    if (value < COPY_MODE_NEVER || value > COPY_MODE_ALWAYS)
        value = COPY_MODE_IF_NEWER;
    if (ini.exchange_int("ReplacementMode", value) && !saving)
        (void)mode->value_select(value >= COPY_MODE_NEVER && value <= COPY_MODE_ALWAYS ? value : COPY_MODE_IF_NEWER);
    bool keep = keep_structure->is_checked();
    if (ini.exchange_bool("KeepStructure", keep) && !saving)
        keep_structure->checked_set(keep, CHECKED_SET_QUIET);
    return true;
}

// --- The run ---

CopyFilesCounts files_copy_execute(const CopyFilesJob& job, String& report)
{
    CopyFilesCounts counts;
    // The result lines of each source folder, in the order the folders
    // were met.
    std::vector<std::pair<String, String>> folders;
    // Maps a folder to its index in folders. Sources that alternate between two folders still end
    // up in two blocks of the report.
    std::unordered_map<std::u16string, size_t> folder_at;
    const int n = job.files.count;
    for (int i = 0; i < n; ++i) {
        const String& source = *job.files.at(i);
        // The fraction counts the files already done: four files give 0, 0.25, 0.5 and 0.75. The
        // division is reached only with n above zero. A stop comes between files, and the file
        // being asked about gets no result line.
        if (job.abort && job.abort(job.context, source, double(i) / double(n))) {
            counts.aborted = true;
            break;
        }
        // An empty source leaves both parts empty; the empty name then gives an empty target,
        // which is counted as an error below.
        String folder;
        String name;
        if (source.length > 0)
            (void)path_split_w(source.data_w(), folder, name);
        // The size before the insertion is the index the new pair will get. For a folder already
        // met, emplace changes nothing and slot gives the earlier index.
        const auto [slot, fresh] = folder_at.emplace(key_of(folder), folders.size());
        if (fresh)
            folders.emplace_back(folder, String());
        // This reference holds for the rest of the pass because folders grows only just above; the
        // next pass has to fetch it anew, since growing may move the pairs.
        String& line = folders[slot->second].second;
        add(line, name);
        add(line, u": ");

        const String target = name.length > 0 ? target_of(job, source, name) : String();
        // Tested before any folder is created, so a target outside the destination leaves no
        // folders behind either.
        if (target.length == 0 || !target_within(target, job.destination)) {
            // A name that leads out of the destination is never written.
            add(line, u"COPY FAILED!\r\nThe target lies outside the destination folder.\r\n\r\n");
            ++counts.errors;
            continue;
        }
        if (job.keep_structure)
            (void)create_parent_folders_w(target.data_w()); // a missing folder fails the copy, which reports it
        // Comes before the mode is looked at, so even Always does not copy a file onto itself.
        // Such a file raises none of the counters.
        if (path_same_file_w(target, source)) {
            add(line, u"SAME FILE!\r\n");
            continue;
        }
        if (job.mode == COPY_MODE_ALWAYS) {
            copy_one(source, target, line, counts);
            continue;
        }
        FileTime target_time;
        // A target whose write time cannot be read is taken as not there, so the file is copied
        // even in the modes Never and If Newer.
        if (!file_write_time_w(target.data_w(), target_time, false)) {
            copy_one(source, target, line, counts);
            continue;
        }
        // From here on the target exists. Never leaves it alone and notes that on the line only,
        // without a counter.
        if (job.mode == COPY_MODE_NEVER) {
            add(line, u"already exists\r\n");
            continue;
        }
        FileTime source_time;
        // With no source date there is nothing to compare, so the target stays as it is; the line
        // tells it and the error count does not change.
        if (!file_write_time_w(source.data_w(), source_time, false)) {
            add(line, u"failed to determine source file date\r\n");
            continue;
        }
        // Negative means the source is older: a source of 10:00 against a target of 11:00 counts
        // as target_newer. Only a strictly newer source is copied.
        const int order = FileTime::compare(source_time, target_time);
        if (order == 0) {
            add(line, u"unchanged\r\n");
            ++counts.unchanged;
        } else if (order < 0) {
            add(line, u"source file is older\r\n");
            ++counts.target_newer;
        } else {
            copy_one(source, target, line, counts);
        }
    }
    for (const auto& [folder, lines] : folders) {
        add(report, u"\r\nFolder: ");
        // The folder ends in its path's own separator: a backslash only
        // where the path uses them.
        add(report, folder);
        add(report, u"\r\n");
        add(report, lines);
    }
    // An aborted run still reports the files handled before the stop, and the totals below cover
    // just those.
    if (counts.aborted)
        add(report, u"ABORTED BY USER\r\n");
    add(report, u"\r\n\r\n");
    (void)report.append_format_w(u"Files copied: %d\r\n", counts.copied);
    // The copied count is written even when it is zero; the other totals appear only when there is
    // something to tell.
    if (counts.errors > 0)
        (void)report.append_format_w(u"Errors: %d\r\n", counts.errors);
    if (counts.unchanged > 0)
        (void)report.append_format_w(u"Total unchanged: %d\r\n", counts.unchanged);
    if (counts.target_newer > 0)
        (void)report.append_format_w(u"Target file was newer: %d\r\n", counts.target_newer);
    return counts;
}

namespace {

// Serves as the job's abort callback. It needs no context, since the progress dialog is reached
// through plain functions; it shows the path and passes on the dialog's answer.
bool progress_abort(void*, const String& path, double fraction)
{
    String text = path;
    path_to_narrow_in_place(text, PATH_NARROW_ASCII_OR_UTF8);
    const std::string shown(text.data ? text.data : "", size_t(text.length));
    progress_dialog_text_set(shown.c_str());
    return progress_dialog_ask_abort(fraction);
}

// The problems question: true to go on.
bool problems_accepted(WindowBase* parent, const String& problems, bool have_files)
{
    TextMessageWindow box;
    if (have_files) {
        (void)box.continue_button_add();
        (void)box.cancel_button_add();
    } else {
        (void)box.ok_button_add();
    }
    // A terminated copy: the caller's text need not end in a zero.
    String detail;
    add(detail, problems);
    box.detail_set_w(detail.length > 0 ? detail.data_w() : u"");
    const char* text = have_files ? "The following problems occurred in the file specification.  Continue anyway?"
                                  : "The following problems occurred in the file specification.";
    // Result 0 stands for the first button, which is Continue when there are files. Without files
    // that button is OK, so have_files keeps it from being read as consent.
    const int r = box.run(parent, "Copy Files", text, MESSAGE_BOX_WARNING);
    return have_files && r == 0;
}

} // namespace

int32_t files_copy_run(WindowBase* parent, Vector<String>& files, const String* problems,
                       const String& default_destination)
{
    // Problems are shown even when the list is empty, in place of the plain "no files" message;
    // problems_accepted then answers false and the tool ends.
    if (problems && problems->length > 0) {
        if (!problems_accepted(parent, *problems, files.count > 0))
            return -1;
    } else if (files.count == 0) {
        message_box("Copy Files", "No files have been specified.", MESSAGE_BOX_ERROR, parent, nullptr);
        return -1;
    }
    files.sort_text_w(false);
    String root;
    // Taken once from the full list. Shortening the list later does not change it: with root /a,
    // /a/b/x.txt still goes to b/x.txt after /a/c/y.txt is dropped.
    path_common_folder_w(files, root);

    CopyFilesWindow d;
    d.icon_set(message_stock_icon("Copy"));
    d.settings_file = globals_ini_path();
    d.settings_section = String::from_cstr("FileCopy");
    d.settings_key = String::from_cstr("CopyFilesTo");
    // Without a common root there is no structure to keep. The box is disabled but may stay
    // ticked, which is why the job tests for the disabled state as well.
    d.keep_structure->enabled_set(root.length > 0);
    bool destination_given = default_destination.length > 0;

    String destination;
    // Each continue brings the same dialog object back, making its window again if it is gone. The
    // loop is left by break only with a folder that exists or was just created.
    for (;;) {
        if (!d.hwnd && !d.create(parent, "Copy Files"))
            return -1;
        const WindowRef self(&d);
        d.show();
        if (destination_given) {
            // After the stored choices, which the showing loaded.
            d.destination->folder_text_set_w(default_destination);
            // Proposed once only, so later rounds do not overwrite what the user has entered
            // since.
            destination_given = false;
        }
        const int32_t r = prompt_window_loop(d);
        // The loop handles messages, during which the window can go away; d must not be read after
        // that.
        if (!self.alive())
            return -1;
        if (r == d.edit_list_index + 1) {
            ListChoiceWindow list;
            list.size_request_set(93.6, 27.9);
            (void)list.run_checked(parent, "Edit File List", "Only files with a checkmark will be copied.", files,
                                   0xf0800b0);
            continue;
        }
        if (r != DIALOG_RESULT_OK)
            return -1;
        destination = d.destination->folder_get_w();
        // Trimmed before the test, so a folder name made of blanks counts as missing.
        path_trim_blanks_w(destination);
        if (destination.length == 0) {
            message_box("Error", "You must specify the destination folder.", MESSAGE_BOX_ERROR, parent, nullptr);
            continue;
        }
        if (!folder_exists_w(destination.data_w())) {
            const String question = String::from_format_w(
                u"The destination folder \"%s\" does not exist.  Would you like to create it?", destination.data_w());
            // Declining leads back to the dialog, where another folder can be chosen, and does not
            // end the tool.
            if (!message_box_ok_cancel_w(u"Copy Files", question.data_w(), 0, parent, nullptr))
                continue;
            if (!create_folders_w(destination.data_w())) {
                String text = wide(u"Failed to create the destination folder.\r\n\r\n");
                add(text, last_error_sentence());
                message_box_w(u"Copy Files", text.data_w(), MESSAGE_BOX_ERROR, parent, nullptr);
                continue;
            }
        }
        break;
    }

    CopyFilesJob job;
    job.files.copy_from(files);
    job.destination = destination;
    job.root = root;
    job.mode = d.mode->list.selected_value_get();
    // A selection outside 0 to 2 falls back to If Newer, so files_copy_execute gets one of the
    // three modes.
    if (job.mode < COPY_MODE_NEVER || job.mode > COPY_MODE_ALWAYS)
        job.mode = COPY_MODE_IF_NEWER;
    job.keep_structure = !d.keep_structure->flag_test(CONTROL_DISABLED) && d.keep_structure->is_checked();
    job.abort = progress_abort;
    (void)progress_dialog_open(parent, "Copy Files", "Copying...", nullptr, 0);

    MemoryStream header;
    (void)operation_header_w(u"File Copy Operation\r\n", header, 0);
    String report = header.data;
    add(report, u"\r\nDestination: ");
    add(report, destination);
    add(report, u"\r\n");
    if (job.keep_structure) {
        add(report, u"Common Root: ");
        add(report, root);
        add(report, u"\r\n");
    }
    const CopyFilesCounts counts = files_copy_execute(job, report);
    operation_completed_since_start_w(report);
    (void)progress_dialog_close();
    (void)text_window_show(parent, "Copy Files", reinterpret_cast<const char*>(report.data_w()), nullptr,
                           TEXT_WINDOW_MODELESS | TEXT_WINDOW_UTF16 | TEXT_WINDOW_COPY | TEXT_WINDOW_SAVE | TEXT_WINDOW_PRINT);
    // May be 0 after a run in which nothing needed copying, which callers can tell from the -1 of
    // a run that never began.
    return counts.copied;
}

int32_t files_copy_run_narrow(WindowBase* parent, Vector<String>& files, String* problems)
{
    for (int i = 0; i < files.count; ++i) {
        String& path = *files.at(i);
        // Kept because the conversion works on path itself, and the fallback needs the original
        // bytes.
        const String given = path;
        // A path that does not convert (broken UTF-8 after the mark) is
        // still listed, byte for byte, so the report names it.
        if (!path_to_wide_in_place(path, 0))
            path.set_widened_string(given);
    }
    // The widened problems are a local copy, so the caller's text is left untouched.
    String problems_w;
    if (problems && problems->length > 0)
        problems_w.set_widened_string(*problems);
    const int32_t r = files_copy_run(parent, files, &problems_w, String());
    // Runs after a cancelled tool too, so the caller gets 8-bit paths back in either case. The
    // count is read again because the tool may have shortened the list.
    for (int i = 0; i < files.count; ++i)
        path_to_narrow_in_place(*files.at(i), 0);
    return r;
}

void copy_files_install(DialogSlots& slots) { slots.files_copy = files_copy_run; }

void copy_files_uninstall(DialogSlots& slots)
{
    // The slot is cleared only while it still holds this tool, so a function installed later by
    // someone else stays in place.
    if (slots.files_copy == files_copy_run)
        slots.files_copy = nullptr;
}

} // namespace kx
