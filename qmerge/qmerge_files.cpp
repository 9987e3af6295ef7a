// The file, INI and log built-ins: reading, writing, copying, moving,
// deleting, finding and archiving files, running command lines, INI values,
// the operation log, environment references, templates run from a file or
// a value (include, qmerge), and the mailing's project texts.
//
// Every path goes through the host's check (path_check_open) before it is
// touched, and a file is opened by the name the check resolved, so that a
// link swapped in after the check leads nowhere else. Only file_archive
// reports errors; include and file_append write their failures to the
// log, and every other row answers false, "", a null date/time or the
// process runner's failure value.
//
// Command lines run without a shell: a plain line starts its program from
// an argument array, "md " and "rd " make and remove the folder here, and
// "start " and addresses open with the desktop's default action, the rest
// of the line handed over as one argument. Only a line holding '>' needs
// the shell's redirection, and it runs through /bin/sh -c only where the
// host allows a shell.

#include "qmerge/qmerge_handlers.h"

#include "core/text/kx_transfer.h"
#include "draw/image/kx_dib.h"
#include "draw/image/kx_image.h"
#include "draw/kx_stock_textures.h"
#include "system/sound/kx_sounds.h"

#include <string>

#include "core/string/kx_cstr.h"
#include "core/time/kx_date.h"
#include "core/text/kx_codepage.h"
#include "files/io/kx_file.h"
#include "files/io/kx_file_info.h"
#include "files/io/kx_temp_file.h"
#include "files/ops/kx_file_copy.h"
#include "files/ops/kx_file_ops.h"
#include "files/ops/kx_folder_tree.h"
#include "files/paths/kx_drive.h"
#include "files/paths/kx_file_spec.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "files/paths/kx_places.h"
#include "system/config/kx_ini.h"
#include "system/process/kx_process.h"
#include "system/shell/kx_shell.h"
#include "system/time/kx_operation_report.h"

#include <cstdlib>
#include <cstring>

namespace ostrel::QMerge {

using namespace kx;

namespace {

const Var& arg(const Vector<Var>& args, int i)
{
    static const Var k_null;
    return i < args.count ? *args.at(i) : k_null;
}

String text_arg(const Vector<Var>& args, int i) { return arg(args, i).as_string(); }

const char* cstr(const String& s) { return s.data ? s.data : ""; }

String who_of(QMergeInterpreter& interp)
{
    String who;
    who.set_strs(interp.called_name(), "()", nullptr);
    return who;
}

// The path argument made absolute against the program's folder.
String app_path_arg(const Vector<Var>& args, int i)
{
    String path = text_arg(args, i);
    if (path.length > 0)
        path_absolute_from_app(path);
    return path;
}

// The whole file, at most max_bytes + 1 bytes of it (the caller's size
// check then refuses it); false when it cannot be read.
bool read_file(const String& name, uint32_t open_flags, int max_bytes, String& out)
{
    out.free();
    File file;
    if (name.length == 0 || file.open(name.data, FILE_OPEN_EXISTING | FILE_NO_WRITE | FILE_SHARE_READ | open_flags) != 0)
        return false;
    String chunk;
    char* buffer = chunk.set_length(65536);
    bool ok = true;
    for (;;) {
        const int n = file.read_some(buffer, chunk.length);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        out.append_bytes(buffer, n);
        if (out.length > max_bytes)
            break;
    }
    (void)file.close();
    return ok;
}

// Reads a file argument: checked, then read by the name the check gave.
// QM_ERROR after a refusal; else QM_OK with ok telling whether it was read.
int fetch(Vector<Var>& args, QMergeInterpreter& interp, String& content, bool& ok)
{
    const String path = app_path_arg(args, 0);
    String name;
    if (interp.path_check_open(cstr(who_of(interp)), path, QM_REACH_FILES_READ, 0, name) != QM_OK)
        return QM_ERROR;
    ok = read_file(name, interp.path_open_flags(), interp.limits.text_bytes, content);
    return QM_OK;
}

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool contains_bytes(const String& text, const String& find, bool icase)
{
    const int n = find.length;
    if (n == 0)
        return false;
    for (int p = 0; p + n <= text.length; ++p) {
        int k = 0;
        if (icase)
            while (k < n && fold(text.data[p + k]) == fold(find.data[k]))
                ++k;
        else
            while (k < n && text.data[p + k] == find.data[k])
                ++k;
        if (k == n)
            return true;
    }
    return false;
}

int contains_common(Vector<Var>& args, Var& result, QMergeInterpreter& interp, bool icase)
{
    String content;
    bool ok = false;
    if (fetch(args, interp, content, ok) != QM_OK)
        return QM_ERROR;
    result.set_bool(ok && contains_bytes(content, text_arg(args, 1), icase) ? 1 : 0);
    return 0;
}

// Copies source to target through File opens with the flags, so that a
// host that confines paths copies with no link followed on either side.
bool copy_through(const String& source, const String& target, uint32_t open_flags)
{
    if (open_flags == 0)
        return copy_file(source.data, target.data, 0);
    File in, out;
    if (in.open(source.data, FILE_OPEN_EXISTING | FILE_NO_WRITE | FILE_SHARE_READ | open_flags) != 0 ||
        out.open(target.data, FILE_CREATE_ALWAYS | FILE_NO_READ | open_flags) != 0)
        return false;
    String chunk;
    char* buffer = chunk.set_length(65536);
    bool ok = true;
    for (;;) {
        const int n = in.read_some(buffer, chunk.length);
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (!out.write(buffer, n)) {
            ok = false;
            break;
        }
    }
    (void)in.close();
    return out.close() && ok;
}

// Two paths, the first read (and with `source_writes` also removed), the
// second written.
int two_paths(Vector<Var>& args, QMergeInterpreter& interp, bool source_writes, String& source, String& target)
{
    const String who = who_of(interp);
    const uint32_t source_reach = QM_REACH_FILES_READ | (source_writes ? uint32_t{QM_REACH_FILES_WRITE} : 0u);
    if (interp.path_check_open(cstr(who), app_path_arg(args, 0), source_reach, 0, source) != QM_OK ||
        interp.path_check_open(cstr(who), app_path_arg(args, 1), QM_REACH_FILES_WRITE, 0, target) != QM_OK)
        return QM_ERROR;
    return QM_OK;
}

// The files a file pattern names, resolved against the program's folder,
// each checked (QM_ERROR after a refusal).
int pattern_files(Vector<Var>& args, QMergeInterpreter& interp, uint32_t reach, Vector<String>& names)
{
    const String pattern = text_arg(args, 0);
    Vector<String> list;
    file_spec_resolve(cstr(pattern), list, app_folder(), nullptr, nullptr, SPEC_QUIET_MISSING);
    const String who = who_of(interp);
    for (int i = 0; i < list.count; ++i) {
        String name;
        if (interp.path_check_open(cstr(who), *list.at(i), reach, 0, name) != QM_OK)
            return QM_ERROR;
        names.add(name);
    }
    return QM_OK;
}

// The file name part of a path.
String name_part(const String& path)
{
    int i = path.length;
    while (i > 0 && path.data[i - 1] != '/' && path.data[i - 1] != '\\')
        --i;
    String out;
    out.set(path.data + i, path.length - i);
    return out;
}

int pattern_to_folder(Vector<Var>& args, QMergeInterpreter& interp, bool move)
{
    Vector<String> names;
    if (pattern_files(args, interp, QM_REACH_FILES_READ | (move ? uint32_t{QM_REACH_FILES_WRITE} : 0u), names) != QM_OK)
        return QM_ERROR;
    String folder;
    if (interp.path_check_open(cstr(who_of(interp)), app_path_arg(args, 1), QM_REACH_FILES_WRITE, 0, folder) != QM_OK)
        return QM_ERROR;
    for (int i = 0; i < names.count; ++i) {
        String target = folder;
        target.append_cstr("/");
        target.append(name_part(*names.at(i)));
        if (move)
            (void)move_file(names.at(i)->data, 0, target);
        else
            (void)copy_through(*names.at(i), target, interp.path_open_flags());
    }
    return 0;
}

} // namespace

// --- Files ---

int file_fetch(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    String content;
    bool ok = false;
    if (fetch(args, interp, content, ok) != QM_OK)
        return QM_ERROR;
    if (!ok)
        content.free();
    result.take_string(content);
    return 0;
}

// The image file as a data URL, re-encoded (quality 100) in the format its
// extension names: bmp, jpeg (jpg, jpeg), gif, else png; "" when the file
// cannot be read or does not load as an image.
int texture_file_to_url(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    String content;
    bool ok = false;
    if (fetch(args, interp, content, ok) != QM_OK)
        return QM_ERROR;
    const String path = args.count > 0 ? args.at(0)->as_string() : String();
    std::string ext;
    for (int i = path.length - 1; i >= 0 && path.data[i] != '.' && path.data[i] != '/' && path.data[i] != '\\'; --i)
        ext.insert(ext.begin(), fold(path.data[i]));
    const int kind = ext == "bmp" ? IMAGE_KIND_BMP
                     : ext == "jpg" || ext == "jpeg" ? IMAGE_KIND_JPEG
                     : ext == "gif"                  ? IMAGE_KIND_GIF
                                                     : IMAGE_KIND_PNG;
    String url;
    if (!ok || !image_data_uri_from_bytes(content, url, kind, 100))
        url.free();
    result.take_string(url);
    return 0;
}

// A stock texture as a PNG data URL; "" when there is no such texture.
int texture_stock_to_url(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    const int32_t number = args.count > 0 ? args.at(0)->as_int() : -1;
    if (stock_texture_count() == 0)
        (void)stock_textures_load();
    DIB dib;
    String png;
    String url;
    if (number >= 0 && number < stock_texture_count() && stock_texture_load(number, dib) &&
        image_encode_by_extension(dib, String::from_cstr("texture.png"), png, 100) && png.length > 0 &&
        base64_encode(png, false)) {
        url = String::from_cstr("data:image/png;base64,");
        url.append(png);
    }
    result.take_string(url);
    return 0;
}

// A sound file played once or in a loop through the framework's player,
// by the name the read check resolved; a file the check refuses stops the
// run as a read would.
namespace {

int sound_start(Vector<Var>& args, Var& result, QMergeInterpreter& interp, bool loop)
{
    result.clear();
    const String path = app_path_arg(args, 0);
    String name;
    if (interp.path_check_open(cstr(who_of(interp)), path, QM_REACH_FILES_READ, 0, name) != QM_OK)
        return QM_ERROR;
    (void)sound_play_file(cstr(name), loop ? SOUND_OPTION_LOOP : 0);
    return 0;
}

} // namespace

int sound_play(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    return sound_start(args, result, interp, false);
}

int sound_loop(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    return sound_start(args, result, interp, true);
}

int sound_stop(Vector<Var>&, Var& result, QMergeInterpreter&)
{
    result.clear();
    play_sound_stop();
    return 0;
}

int file_fetch_line(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    String content;
    bool ok = false;
    if (fetch(args, interp, content, ok) != QM_OK)
        return QM_ERROR;
    String& out = result.set_string_empty();
    if (!ok || content.length == 0)
        return 0;
    if (args.count < 2 || arg(args, 1).tag == VAR_NULL)
        content.random_line(out);
    else if (!content.line_at(arg(args, 1).as_int(), out))
        out.free();
    return 0;
}

int file_save(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    String name;
    if (interp.path_check_open("file_save()", app_path_arg(args, 0), QM_REACH_FILES_WRITE, 0, name) != QM_OK)
        return QM_ERROR;
    const String text = text_arg(args, 1);
    File file;
    bool ok = name.length > 0 &&
              file.open(name.data, FILE_CREATE_ALWAYS | FILE_NO_READ | interp.path_open_flags()) == 0;
    ok = ok && file.write(text.data, text.length);
    ok = file.close() && ok;
    result.set_bool(ok ? 1 : 0);
    return 0;
}

int file_append(Vector<Var>& args, Var&, QMergeInterpreter& interp)
{
    String name;
    const String path = app_path_arg(args, 0);
    if (interp.path_check_open("file_append()", path, QM_REACH_FILES_WRITE, 0, name) != QM_OK)
        return QM_ERROR;
    const String text = text_arg(args, 1);
    File file;
    bool ok = false;
    String why;
    // Another writer holding the file is waited for: every 10 ms, up to
    // 100 times.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (name.length == 0)
            break;
        if (file.open(name.data, FILE_OPEN_ALWAYS | FILE_APPEND | FILE_NO_READ | FILE_NO_SHARING_RETRY |
                                     interp.path_open_flags()) == 0) {
            ok = file.write(text.data, text.length);
            why = file.error_text;
            ok = file.close() && ok;
            break;
        }
        why = file.error_text;
        sleep_ms(10);
    }
    if (!ok) {
        if (why.length == 0)
            why = file.error_text;
        interp.log.printf("\r\n>Failed to append to file \"%s\": %s\r\n\r\n", cstr(path), cstr(why));
    }
    return 0;
}

int file_save_temp(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    const String text = text_arg(args, 0);
    String path;
    if (!temp_file_write_string(text, &path))
        path.free();
    result.take_string(path);
    return 0;
}

int file_exists(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    String name;
    if (interp.path_check_open("file_exists()", app_path_arg(args, 0), QM_REACH_FILES_READ, 0, name) != QM_OK)
        return QM_ERROR;
    result.set_bool(name.length > 0 && path_exists(name.data) ? 1 : 0);
    return 0;
}

int file_contains(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    return contains_common(args, result, interp, false);
}

int file_contains_i(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    return contains_common(args, result, interp, true);
}

// The path as given: a relative one is read against the current folder.
int file_date_get(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    String name;
    if (interp.path_check_open("file_date_get()", text_arg(args, 0), QM_REACH_FILES_READ, 0, name) != QM_OK)
        return QM_ERROR;
    DateTime when;
    if (name.length > 0 && file_write_datetime(name.data, when))
        result.set_datetime(when);
    else
        result.set_datetime_empty();
    return 0;
}

int file_copy(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    String source, target;
    if (two_paths(args, interp, false, source, target) != QM_OK)
        return QM_ERROR;
    result.set_bool(source.length > 0 && target.length > 0 && copy_through(source, target, interp.path_open_flags()) ? 1
                                                                                                                   : 0);
    return 0;
}

int file_move(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    String source, target;
    if (two_paths(args, interp, true, source, target) != QM_OK)
        return QM_ERROR;
    result.set_bool(source.length > 0 && target.length > 0 && move_file(source.data, 0, target) ? 1 : 0);
    return 0;
}

int file_delete(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    String name;
    if (interp.path_check_open("file_delete()", app_path_arg(args, 0), QM_REACH_FILES_WRITE, 0, name) != QM_OK)
        return QM_ERROR;
    result.set_bool(name.length > 0 && file_remove(name.data, 0) ? 1 : 0);
    return 0;
}

int file_copy_m(Vector<Var>& args, Var&, QMergeInterpreter& interp) { return pattern_to_folder(args, interp, false); }

int file_move_m(Vector<Var>& args, Var&, QMergeInterpreter& interp) { return pattern_to_folder(args, interp, true); }

int file_delete_m(Vector<Var>& args, Var&, QMergeInterpreter& interp)
{
    Vector<String> names;
    if (pattern_files(args, interp, QM_REACH_FILES_WRITE, names) != QM_OK)
        return QM_ERROR;
    for (int i = 0; i < names.count; ++i)
        (void)file_remove(names.at(i)->data, 0);
    return 0;
}

// The pattern as given; the whole list is found at once and handed
// out one path at a time.
int file_find_first(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    const String pattern = text_arg(args, 0);
    interp.found_files.clear();
    interp.found_next = 0;
    String& out = result.set_string_empty();
    if (interp.path_check("file_find_first()", pattern, QM_REACH_FILES_READ, 0) != QM_OK)
        return QM_ERROR;
    if (pattern.length == 0)
        return 0;
    Vector<String> list;
    (void)file_find_pattern(pattern.data, list, 0);
    for (int i = 0; i < list.count; ++i) {
        String path = *list.at(i);
        (void)path_make_absolute_to_current(path);
        interp.found_files.add(path);
    }
    if (interp.found_files.count > 0)
        out = *interp.found_files.at(interp.found_next++);
    return 0;
}

int file_find_next(Vector<Var>&, Var& result, QMergeInterpreter& interp)
{
    String& out = result.set_string_empty();
    if (interp.found_next < interp.found_files.count)
        out = *interp.found_files.at(interp.found_next++);
    return 0;
}

int file_archive(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    const String folder = app_path_arg(args, 0);
    if (folder.is_blank())
        return interp.error(0, "file_archive() requires a non-empty directory name.");
    String name;
    if (interp.path_check_open("file_archive()", folder, QM_REACH_FILES_WRITE, 0, name) != QM_OK)
        return QM_ERROR;
    const String text = text_arg(args, 1);
    const String prefix = text_arg(args, 2);
    const String extension = text_arg(args, 3);
    String path;
    const int code = kx::file_archive(name.data, text, cstr(prefix), cstr(extension), &path);
    if (code != 0)
        return interp.error(0, "file_archive() failed to create file: %s\r\n%s", cstr(path), file_error_text(code));
    result.take_string(path);
    return 0;
}

// --- Command lines ---

namespace {

bool starts_with_i(const String& s, const char* prefix)
{
    const int n = static_cast<int>(std::strlen(prefix));
    return s.length >= n && s.compare_range(0, n, prefix, false) == 0;
}

// The rest of a line after its command word, trimmed, enclosing double
// quotes removed.
String operand(const String& line, int skip)
{
    String rest;
    rest.set(line.data + skip, line.length - skip);
    (void)rest.trim_left();
    (void)rest.trim_right();
    (void)rest.strip_enclosing('"');
    return rest;
}

struct LineRun {
    bool started = false;
    uint32_t code = PROCESS_NOT_STARTED; // file_run's exit code
};

// "md" and "rd" done here, as cmd would: 0 on success, 1 on failure.
bool folder_command(QMergeInterpreter& interp, const String& line, bool make, LineRun& run)
{
    String folder = operand(line, 3);
    bool tree = false;
    // rd's switches: /s removes everything inside, /q asks nothing anyway.
    while (!make && folder.length > 1 && folder.data[0] == '/') {
        if (fold(folder.data[1]) == 's')
            tree = true;
        folder = operand(folder, 2);
    }
    String name;
    if (interp.path_check_open(cstr(who_of(interp)), folder, QM_REACH_PROCESSES | QM_REACH_FILES_WRITE, 0, name) != QM_OK)
        return false;
    bool ok;
    if (name.length == 0)
        ok = false;
    else if (make)
        ok = create_folders(name.data);
    else
        ok = tree ? folder_delete_tree(name.data, 0) : folder_remove(name.data);
    run.started = ok;
    run.code = ok ? 0 : 1;
    return true;
}

// One line of file_run (wait) or file_start; false after a refusal that
// stops the run.
bool line_run(QMergeInterpreter& interp, const String& line, bool wait, LineRun& run)
{
    run = LineRun();
    if (!wait && (starts_with_i(line, "http://") || starts_with_i(line, "https://") ||
                  starts_with_i(line, "ftp://") || starts_with_i(line, "mailto:") || starts_with_i(line, "file:///"))) {
        run.started = shell_open(line);
        return true;
    }
    String command = line;
    if (line.contains_char('>')) {
        if (!interp.policy.shell_allowed) {
            interp.log.printf("\r\n>%s: \"%s\" was not run: its '>' needs a shell, which this host never uses.\r\n",
                              cstr(who_of(interp)), cstr(line));
            return true;
        }
        // The line as one argument of /bin/sh -c: quotes inside it are
        // doubled, which the argument splitter reads back as one.
        String quoted = line;
        (void)quoted.search_replace("\"", 1, "\"\"", 2);
        command.set_strs("/bin/sh -c \"", cstr(quoted), "\"", nullptr);
    } else if (starts_with_i(line, "md ") || starts_with_i(line, "rd ")) {
        return folder_command(interp, line, fold(line.data[0]) == 'm', run);
    } else if (starts_with_i(line, "start ")) {
        const String what = operand(line, 6);
        run.started = what.length > 0 && shell_open(what);
        run.code = run.started ? 0 : 1;
        return true;
    }
    run.code = process_create(command, wait ? PROCESS_WAIT : 0);
    run.started = run.code != PROCESS_NOT_STARTED;
    return true;
}

int lines_run(Vector<Var>& args, Var& result, QMergeInterpreter& interp, bool wait)
{
    const String text = text_arg(args, 0);
    Vector<String> lines;
    (void)text.split(lines, "\r\n", 4 | 8);
    LineRun last;
    last.started = true;
    last.code = 0;
    for (int i = 0; i < lines.count; ++i) {
        const String& line = *lines.at(i);
        if (line.length == 0)
            continue;
        if (!line_run(interp, line, wait, last))
            return QM_ERROR;
    }
    if (wait)
        result.set_int(static_cast<int32_t>(last.code));
    else
        result.set_bool(last.started ? 1 : 0);
    return 0;
}

} // namespace

int file_run(Vector<Var>& args, Var& result, QMergeInterpreter& interp) { return lines_run(args, result, interp, true); }

int file_start(Vector<Var>& args, Var& result, QMergeInterpreter& interp) { return lines_run(args, result, interp, false); }

// --- INI files ---

namespace {

// The INI file as given (checked); QM_ERROR after a refusal.
int ini_file(Vector<Var>& args, QMergeInterpreter& interp, uint32_t reach, String& name)
{
    return interp.path_check_open(cstr(who_of(interp)), text_arg(args, 0), reach, 0, name);
}

void ini_written(const String& name)
{
    String wide;
    string_to_wide(name, wide, 0);
    (void)wide.append_bytes("\0\0", 2);
    ini_flush(wide.data_w());
}

int ini_step(Vector<Var>& args, Var& result, QMergeInterpreter& interp, int delta)
{
    String name;
    if (ini_file(args, interp, QM_REACH_FILES_READ | QM_REACH_FILES_WRITE, name) != QM_OK)
        return QM_ERROR;
    const String section = text_arg(args, 1), key = text_arg(args, 2);
    const int value = ini_add_int(delta, cstr(section), cstr(key), arg(args, 3).as_int(), cstr(name));
    ini_written(name);
    result.set_int(value);
    return 0;
}

} // namespace

int ini_get(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    String name;
    if (ini_file(args, interp, QM_REACH_FILES_READ, name) != QM_OK)
        return QM_ERROR;
    const String section = text_arg(args, 1), key = text_arg(args, 2), fallback = text_arg(args, 3);
    String value;
    if (!ini_read_raw(&value, cstr(section), cstr(key), cstr(name)))
        value = fallback;
    result.take_string(value);
    return 0;
}

int ini_get_number(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    String name;
    if (ini_file(args, interp, QM_REACH_FILES_READ, name) != QM_OK)
        return QM_ERROR;
    const String section = text_arg(args, 1), key = text_arg(args, 2);
    String value;
    double number = arg(args, 3).as_double();
    if (ini_read_raw(&value, cstr(section), cstr(key), cstr(name))) {
        (void)value.trim_left();
        (void)value.trim_right();
        char* end = nullptr;
        const double d = value.length > 0 ? std::strtod(value.data, &end) : 0;
        if (end && end != value.data && *end == '\0')
            number = d;
    }
    result.set_double(number);
    return 0;
}

int ini_get_date(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    String name;
    if (ini_file(args, interp, QM_REACH_FILES_READ, name) != QM_OK)
        return QM_ERROR;
    const String section = text_arg(args, 1), key = text_arg(args, 2);
    DateTime fallback;
    if (args.count > 3 && arg(args, 3).tag != VAR_NULL)
        fallback = arg(args, 3).as_datetime();
    result.set_datetime(ini_read_date(cstr(section), cstr(key), fallback, cstr(name)));
    return 0;
}

int ini_set(Vector<Var>& args, Var&, QMergeInterpreter& interp)
{
    String name;
    if (ini_file(args, interp, QM_REACH_FILES_READ | QM_REACH_FILES_WRITE, name) != QM_OK)
        return QM_ERROR;
    const String section = text_arg(args, 1), key = text_arg(args, 2), value = text_arg(args, 3);
    (void)ini_write_string(cstr(section), cstr(key), cstr(value), cstr(name));
    ini_written(name);
    return 0;
}

int ini_increment(Vector<Var>& args, Var& result, QMergeInterpreter& interp) { return ini_step(args, result, interp, 1); }

int ini_decrement(Vector<Var>& args, Var& result, QMergeInterpreter& interp) { return ini_step(args, result, interp, -1); }

// --- The log, the environment, templates and the project ---

int log(Vector<Var>& args, Var&, QMergeInterpreter& interp)
{
    for (int i = 0; i < args.count; ++i)
        interp.log.write_string(text_arg(args, i));
    return 0;
}

// Windows compares log names without case; here only the same file is
// kept open: the same name, or a name that differs in case alone and
// names no other file.
int log_open(Vector<Var>& args, Var&, QMergeInterpreter& interp)
{
    String path = text_arg(args, 0);
    if (args.count < 1 || path.is_blank()) {
        interp.log.open_append();
        return 0;
    }
    path_absolute_from_app(path);
    String name;
    if (interp.path_check_open("log_open()", path, QM_REACH_FILES_WRITE, 0, name) != QM_OK)
        return QM_ERROR;
    OperationLog& log = interp.log;
    if (log.is_open() && name.equals_i(log.path)) {
        String a, b;
        (void)path_to_wide(name, a, 0);
        (void)path_to_wide(log.path, b, 0);
        if (!path_exists(name.data) || path_same_file_w(a, b))
            return 0;
    }
    log.open_flags = interp.path_open_flags();
    log.set_path(name.data);
    return 0;
}

int log_close(Vector<Var>&, Var&, QMergeInterpreter& interp)
{
    interp.log.close();
    return 0;
}

int log_banner(Vector<Var>&, Var&, QMergeInterpreter& interp)
{
    interp.log_banner_write();
    return 0;
}

int envvar(Vector<Var>& args, Var& result, QMergeInterpreter&)
{
    String text = text_arg(args, 0);
    (void)expand_environment(text);
    result.take_string(text);
    return 0;
}

// The file's text runs at this point, as a nested run whose error stops
// the caller where the include stands.
int include(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    const String path = text_arg(args, 0);
    String name;
    if (interp.path_check_open("include()", path, QM_REACH_FILES_READ, 0, name) != QM_OK)
        return QM_ERROR;
    String& text = result.set_string_empty();
    if (!read_file(name, interp.path_open_flags(), interp.limits.text_bytes, text)) {
        text.free();
        interp.log.printf("\r\n>Failed to open [[include]] file: %s\r\n", cstr(path));
        return 0;
    }
    if (text.length > interp.limits.text_bytes)
        return interp.error(0, "Size limit reached: a text grew beyond %d bytes.", interp.limits.text_bytes);
    return interp.text_run(text, true, interp.template_mode, interp.output_encoding);
}

int qmerge(Vector<Var>& args, Var& result, QMergeInterpreter& interp)
{
    String& text = result.set_string_empty();
    text = text_arg(args, 0);
    return interp.text_run(text, true, interp.template_mode, interp.output_encoding);
}

int project_name(Vector<Var>&, Var& result, QMergeInterpreter& interp)
{
    String text = interp.host ? interp.host->project_name() : String();
    result.take_string(text);
    return 0;
}

int project_filepath(Vector<Var>&, Var& result, QMergeInterpreter& interp)
{
    String text = interp.host ? interp.host->project_file() : String();
    result.take_string(text);
    return 0;
}

int write_filepath(Vector<Var>&, Var& result, QMergeInterpreter& interp)
{
    String text = interp.host ? interp.host->output_file() : String();
    result.take_string(text);
    return 0;
}

} // namespace ostrel::QMerge
