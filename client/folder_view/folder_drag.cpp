/*
 * Turns the selected message paths into a file-drop list. The builder looks at the first word of
 * each file, hands ordinary files on as they are and writes the plain text of an encrypted one
 * through temp_copy_write. The paths gathered this way become UTF-16 only after the loop has ended
 * without an error. Until then the builder remembers its own copies, so that a failure can undo
 * them. Errors are shown through one replaceable box function.
 */
#include "client/folder_view/folder_drag.h"

#include "client/data_folder.h"
#include "client/mailbox.h"
#include "files/io/kx_file.h"
#include "files/io/kx_file_info.h"
#include "files/io/kx_file_location.h"
#include "files/ops/kx_file_copy.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"

#include <cstdio>

namespace ostrel {

using namespace kx;

namespace {

void box_to_stderr(const char* title, const char* text) { std::fprintf(stderr, "%s: %s\n", title, text); }

DragBoxFn g_box = box_to_stderr;

// Compared with the word that first_word builds, whose lowest byte is the file's first: on disk
// the bytes run 6E AD 02 F3.
constexpr uint32_t k_encrypted_magic = 0xF302AD6E;

void box(const String& text) { g_box("Error", text.data ? text.data : ""); }

// The first four bytes as a little-endian word; false when the file
// cannot be opened (or is shorter: then it is no encrypted message).
bool first_word(const String& path, uint32_t& word, bool& opened)
{
    // A file that is too short leaves opened true and word 0, so the builder hands it on as an
    // ordinary file; a failed open drops the path.
    word = 0;
    File f;
    opened = f.open(path.data, FILE_OPEN_EXISTING | FILE_NO_WRITE | FILE_SHARE_READ) == 0;
    if (!opened)
        return false;
    uint8_t b[4] = {};
    const bool ok = f.read(b, 4);
    (void)f.close();
    if (!ok)
        return false;
    word = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
}


// Writes text into a new file named after the message in folder; the name
// actually used in out. False with the error sentence in error.
bool temp_copy_write(const String& folder, const String& message_path, const String& text, String& out, String& error)
{
    String name = path_filename(message_path);
    // Another pass follows only when the name is taken: EM000007.eml beside an existing copy
    // becomes EM000008.eml. A different open error ends the search at once. out is set before the
    // open, so the caller can name the path that failed.
    for (int tries = 0; tries < 100000; ++tries, name = name_raised(name)) {
        out = path_join(folder, name);
        File f;
        const int code = f.open(out.data, FILE_CREATE_NEW | FILE_NO_FOLLOW);
        if (code != 0) {
            if (path_exists(out.data))
                continue;
            error = String::from_cstr(file_error_text(code));
            return false;
        }
        bool ok = text.length == 0 || f.write(text.data, text.length);
        if (!f.close())
            ok = false;
        if (!ok) {
            error = f.error_text.length ? f.error_text : String::from_cstr("The file could not be written.");
            (void)file_remove(out.data, 0);
            return false;
        }
        return true;
    }
    error = String::from_cstr("No free file name.");
    return false;
}

} // namespace

String name_raised(const String& name)
{
    String stem, ext;
    // Without an extension, or with nothing before it, the whole name is the stem and takes the
    // number at its very end.
    if (!path_split_extension(name, stem, ext) || stem.length == 0) {
        stem = name;
        ext.clear();
    }
    stem.add_to_trailing_number(1, 1, true);
    if (ext.length > 0) {
        stem.append_cstr(".");
        stem.append(ext);
    }
    return stem;
}

DragBoxFn folder_drag_box_set(DragBoxFn fn)
{
    const DragBoxFn old = g_box;
    g_box = fn ? fn : box_to_stderr;
    return old;
}

bool folder_drag_list_build(const Mailbox& mailbox, const Vector<String, false>& paths, String& list,
                            Vector<String, false>* files)
{
    list.clear();
    Vector<String, false> handed;
    Vector<String, false> made; // temporary copies, removed again on an error
    // The shared error exit. Only paths in made are deleted, so the user's own message files stay,
    // and the results are emptied before the box opens.
    auto fail = [&](const String& text) {
        for (int i = 0; i < made.count; ++i)
            (void)file_remove(made.at(i)->data, 0);
        list.clear();
        if (files)
            files->clear();
        box(text);
        return false;
    };
    String temp;
    for (int i = 0; i < paths.count; ++i) {
        const String& path = *paths.at(i);
        uint32_t word = 0;
        bool opened = false;
        (void)first_word(path, word, opened);
        if (!opened)
            continue; // a file that cannot be opened is left out
        if (word != k_encrypted_magic) {
            handed.add(path);
            continue;
        }
        // The folder is looked up at the first encrypted message and kept for the rest of the
        // loop; a drag of ordinary messages creates none.
        if (temp.length == 0) {
            temp = client_temp_folder();
            if (temp.length == 0 || (!folder_exists(temp.data) && !create_folders(temp.data))) {
                String text;
                text.format("Failed to create folder \"%s\"\r\n\r\n%s", temp.data ? temp.data : "",
                            file_system_error_text().data ? file_system_error_text().data : "");
                return fail(text);
            }
        }
        String plain;
        if (mailbox.message_file_read(path.data, plain) != 0) {
            String text;
            text.format("Failed to load message file \"%s\".", path.data ? path.data : "");
            return fail(text);
        }
        String copy, error;
        if (!temp_copy_write(temp, path, plain, copy, error)) {
            String text;
            text.format("Failed to create temporary file \"%s\"\r\n\r\n%s", copy.data ? copy.data : "",
                        error.data ? error.data : "");
            return fail(text);
        }
        made.add(copy);
        handed.add(copy);
    }
    for (int i = 0; i < handed.count; ++i) {
        String w;
        if (!path_to_wide(*handed.at(i), w, 0))
            continue;
        list.append(w);
        (void)list.append_cstr_w(u"\0", 1);
    }
    // The list's end: a second zero unit (an empty list is that alone).
    String end;
    // The count of 1 carries the zero unit; measured as a C string the literal would be empty. For
    // /a and /b the list is / a 0 / b 0 0, seven units.
    end.set_w(u"\0", 1);
    list.append(end);
    if (files)
        *files = handed;
    return true;
}

} // namespace ostrel
