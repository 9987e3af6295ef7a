// The attachment commands' steps without a window.

#include "client/viewer/attachment_files.h"
#include "client/viewer/viewer_strings.h"

#include "files/io/kx_file.h"
#include "files/io/kx_file_info.h"
#include "files/ops/kx_file_copy.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_path.h"
#include "files/paths/kx_places.h"
#include "message/kx_mime_types.h"
#include "message/kx_transfer_coding.h"
#include "platform/fs/pf_folders.h"
#include "platform/runtime/pf_process.h"
#include "platform/text/pf_text_string.h"
#include "system/assoc/kx_assoc.h"
#include "system/errors/kx_errors.h"
#include "system/process/kx_command_line.h"

#include <algorithm>
#include <map>

namespace ostrel {

// Turns one attachment's name, type and bytes into a file in a private folder, decides whether it
// may be opened, and starts programs on it. The write step cleans the name itself, so callers may
// pass a raw one, but it does not make the folder: attachment_folder_make has to succeed first.
// Starting a program splits the command into arguments, puts the path in and spawns the result.
// Functions that take an error text clear it on entry and fill it when they fail. The one piece of
// state kept between calls is the table of next numbers in attachment_file_write_unique.
const char* const ATTACHMENT_TEMP_FOLDER_NAME = "Temporary Attachments";

namespace {

using viewer_strings::wide_of;
using viewer_strings::kx_wide;

std::u16string last_error_w() { return wide_of(kx::last_error_text_w()); }

// A null pointer becomes empty text, because a std::string must not be built from null.
std::u16string u16(const char* s) { return kx::pf_utf16_string(s ? s : ""); }

} // namespace

bool attachment_folder_make(const std::string& folder, std::u16string& error)
{
    error.clear();
    if (folder.empty()) {
        error = u"No folder.";
        return false;
    }
    // A folder that already exists skips creation but still goes through the permission step
    // below, so true means both present and private.
    const std::u16string w = kx::pf_utf16_string(folder);
    if (!kx::folder_exists_w(w.c_str()) && !kx::create_folders_w(w.c_str())) {
        error = last_error_w();
        return false;
    }
    // Only its owner may enter it, whoever made it.
    if (!kx::pf_private_folder(folder.c_str())) {
        error = last_error_w();
        return false;
    }
    return true;
}

std::u16string attachment_safe_name(const std::u16string& name)
{
    std::u16string n = name;
    // Done before the base name is cut, so "a\b.txt" goes in as "a b.txt" and keeps both parts.
    std::replace(n.begin(), n.end(), u'\\', u' ');
    const kx::String safe = kx::path_safe_base_name_w(kx_wide(n), u"Unnamed");
    std::u16string out = wide_of(safe);
    // No hidden files: the name never starts with a dot.
    while (!out.empty() && out.front() == u'.')
        out.erase(out.begin());
    // A name of nothing but dots is emptied by the loop above, so the fallback is needed a second
    // time here.
    return out.empty() ? u"Unnamed" : out;
}

std::u16string attachment_extension_of(const std::u16string& name)
{
    // Only the last dot counts: "a.tar.gz" gives "gz". A trailing dot ("a.") and a sole leading
    // dot (".profile") both count as no extension.
    const size_t dot = name.rfind(u'.');
    if (dot == std::u16string::npos || dot + 1 >= name.size() || dot == 0)
        return std::u16string();
    return name.substr(dot + 1);
}

bool attachment_extension_ensure(std::u16string& name, const std::string& mime_type)
{
    if (!attachment_extension_of(name).empty())
        return true;
    // The type is lowered in a copy, ASCII letters only, so "Image/PNG" is looked up as
    // "image/png".
    std::string type = mime_type;
    for (char& c : type)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    const char* ext = kx::extension_of_mime_type(type.c_str());
    if (!ext || !*ext)
        return false;
    name += u'.';
    // The lookup's result is accepted with or without its own dot, so exactly one dot is added
    // here.
    name += u16(*ext == '.' ? ext + 1 : ext);
    return true;
}

std::u16string attachment_no_extension_text(const std::u16string& name)
{
    return u"The file \"" + name + u"\" has no extension, therefore it is unknown which program should be used to open it.";
}

std::string attachment_file_write_unique(const std::string& folder, const std::u16string& name,
                                         const kx::String& bytes, std::u16string& error)
{
    error.clear();
    const std::u16string safe = attachment_safe_name(name);
    const size_t dot = safe.rfind(u'.');
    // The number goes between stem and extension, and ext keeps its dot: "a.tar.gz" splits into
    // "a.tar" and ".gz", giving "a.tar (1).gz".
    const std::u16string stem = dot == std::u16string::npos || dot == 0 ? safe : safe.substr(0, dot);
    const std::u16string ext = dot == std::u16string::npos || dot == 0 ? std::u16string() : safe.substr(dot);
    const std::string sep = folder.empty() || folder.back() == '/' ? "" : "/";
    // Where the numbers for this name went on last time, so that many
    // attachments of one name do not try every taken number again.
    static std::map<std::string, int> next_number;
    // The folder is part of the key, so the same name is numbered separately in each folder.
    const std::string key = folder + sep + kx::pf_utf8_string(safe);
    int& next = next_number[key];
    for (int n = 0; n < 10000; n++) {
        // The plain name is tried first on each call, so it is reused once its file is gone. After
        // that the count resumes: if the last call ended on 4, next is 5, and this call tries the
        // plain name, then 5, then 6. Numbers already passed are not tried again while the process
        // runs.
        const int i = n == 0 ? 0 : std::max(n, next);
        if (n > 0)
            next = i + 1;
        const std::u16string file = i == 0 ? safe : stem + u" (" + kx::pf_utf16_string(std::to_string(i)) + u")" + ext;
        const std::string path = folder + sep + kx::pf_utf8_string(file);
        const std::u16string w = kx::pf_utf16_string(path);
        kx::File f;
        // The exclusive create is itself the test for a free name. Checking first and creating
        // afterwards would leave a gap in which another process could take the name.
        if (f.open_w(w.c_str(), kx::FILE_CREATE_NEW | kx::FILE_NO_FOLLOW | kx::FILE_NO_READ) != 0) {
            // A taken name moves on to the next number; a failure with nothing at that path, such
            // as a folder that cannot be written to, would repeat for every number, so it ends the
            // loop.
            if (kx::path_exists_w(w.c_str()))
                continue;
            error = last_error_w();
            return std::string();
        }
        // Closing is part of success, since a write error may only show up then. Empty content
        // skips the write and still leaves an empty file.
        const bool ok = (bytes.length == 0 || f.write(bytes.data, bytes.length)) && f.close();
        if (!ok) {
            // The error text is read before the partial file is removed, because the removal could
            // replace it.
            error = last_error_w();
            (void)kx::file_remove_w(w.c_str(), 0);
            return std::string();
        }
        return path;
    }
    error = u"No free file name.";
    return std::string();
}

OpenCheck attachment_open_check(const std::u16string& file_name, const kx::String& patterns_w, int32_t mode)
{
    OpenCheck out;
    if (mode == 2)
        return out;
    // No patterns, or no match, leaves the default result: allow, with no title or text. From here
    // on mode 1 refuses, and every value other than 1 and 2 asks.
    if (patterns_w.length == 0 || !kx::file_pattern_list_match_w(kx_wide(file_name), patterns_w))
        return out;
    const std::u16string ext = attachment_extension_of(file_name);
    if (mode == 1) {
        out.decision = OpenDecision::refuse;
        out.title = "Open Attachment";
        out.text = u"Attachments with the extension \"" + ext + u"\" are not permitted to be opened.";
        return out;
    }
    out.decision = OpenDecision::ask;
    out.title = "Open restricted attachment?";
    out.text = u"Are you sure that the attachment \"" + file_name +
               u"\" is safe to open?  It could potentially contain a virus!";
    std::u16string lower = ext;
    for (char16_t& c : lower)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c + 32);
    // Compared in lower case, so "Setup.EXE" gets the extra warning too.
    if (lower == u"exe")
        out.text += u"\r\n\r\nEXE files are particularly dangerous, especially when they ask for admin rights!";
    return out;
}

kx::String attachment_save_bytes(const std::string& type, const std::string& charset, const kx::String& bytes)
{
    kx::String out = bytes;
    if (type != "text")
        return out;
    auto starts = [&](const char* mark, int n) {
        return out.length >= n && std::equal(mark, mark + n, out.data);
    };
    // Puts the mark in front unless the bytes already start with it, so saving marked text does
    // not double it.
    auto prefix = [&](const char* mark, int n) {
        if (starts(mark, n))
            return;
        kx::String with;
        with.set(mark, n);
        with.append(out);
        out.take(with);
    };
    if (kx::charset_is_utf8(charset.c_str()))
        prefix("\xEF\xBB\xBF", 3);
    else if (kx::charset_is_utf16le(charset.c_str()))
        prefix("\xFF\xFE", 2);
    else if (kx::charset_is_utf16be(charset.c_str()))
        prefix("\xFE\xFF", 2);
    // Plain ASCII is saved without a mark.
    if (starts("\xEF\xBB\xBF", 3)) {
        // Looks past the mark for a byte of 0x80 or above. "abc" in UTF-8 gains the mark above and
        // loses it here, while "é" (C3 A9) keeps it; empty text ends up empty again. The charset
        // is not asked, so a mark that came with the bytes is treated alike.
        bool high = false;
        for (int i = 3; i < out.length && !high; i++)
            high = static_cast<unsigned char>(out.data[i]) >= 0x80;
        if (!high)
            out = out.mid(3, kx::KX_ALL);
    }
    return out;
}

std::u16string attachment_save_filter(const std::u16string& extension_dot)
{
    std::u16string f;
    if (!extension_dot.empty()) {
        std::u16string upper = extension_dot.substr(1);
        for (char16_t& c : upper)
            if (c >= u'a' && c <= u'z')
                c = static_cast<char16_t>(c - 32);
        f += extension_dot + u" Files";
        f += u'\0';
        f += u"*" + extension_dot;
        // These two types have a second common spelling, so ".jpg" yields the pattern
        // "*.jpg;*.jpeg".
        if (extension_dot == u".jpg")
            f += u";*.jpeg";
        else if (extension_dot == u".htm")
            f += u";*.html";
        f += u'\0';
    }
    f += u"All Files";
    f += u'\0';
    f += u"*.*";
    // Together with the terminator c_str() adds, this closes the list with two zeros. The text
    // holds zeros inside, so its length must come from size(), not from a search for the first
    // zero.
    f += u'\0';
    return f;
}

std::u16string attachment_saved_text(const std::u16string& file_name, const std::u16string& folder, int64_t size)
{
    return u"The attachment was saved successfully.\r\n\r\nFilename: " + file_name + u"\r\nPath: " + folder +
           u"\r\nSize: " + wide_of(kx::String::from_byte_size_w(size)) + u"\r\n";
}

std::vector<AttachmentMenuEntry> attachment_menu_entries(int selected)
{
    // Zero selected rows also get the singular.
    const std::string word = selected < 2 ? " attachment" : " attachments";
    return {{"Copy" + word, 11502, false},
            {"Open" + word, 16417, false},
            {"Open with", 16559, true},
            {"Save" + word, 16418, false},
            {"View" + word, 11213, false}};
}

std::vector<std::string> open_with_arguments(const std::u16string& command, const std::string& path)
{
    // The environment goes into the command's own text, before the path
    // takes its place: nothing of the path is ever read as a variable.
    kx::String text = kx_wide(command);
    (void)kx::expand_environment_w(text);
    std::vector<std::string> args;
    bool placed = false;
    for (;;) {
        // Lengths are in bytes and characters take two, hence the step of 2. Text with only blanks
        // left ends the loop, so trailing blanks add no argument; the loop relies on each call
        // below taking its argument off the front of the text.
        bool more = false;
        for (int i = 0; i + 1 < text.length && !more; i += 2) {
            const char16_t c = text.char_at_w(i / 2);
            more = c != u' ' && c != u'\t' && c != u'\r' && c != u'\n';
        }
        if (!more)
            break;
        const kx::String arg_w = kx::cmdline_next_argument_w(text);
        std::string arg = kx::pf_utf8_string(wide_of(arg_w));
        // Each "%1" becomes the path.
        std::string built;
        // The scan reads arg and writes to built, so a "%1" inside the path itself is not replaced
        // again. "--file=%1" with "/tmp/a b" becomes the single argument "--file=/tmp/a b".
        for (size_t i = 0; i < arg.size(); i++) {
            if (arg[i] == '%' && i + 1 < arg.size() && arg[i + 1] == '1') {
                built += path;
                placed = true;
                ++i;
            } else {
                built += arg[i];
            }
        }
        args.push_back(built);
    }
    // An empty command stays empty instead of becoming the path alone, which would run the
    // attachment as the program; open_with_start reports that case as an error.
    if (!args.empty() && !placed)
        args.push_back(path);
    return args;
}

bool open_with_start(const std::u16string& command, const std::u16string& program, const std::string& path,
                     std::u16string& error)
{
    error.clear();
    const std::vector<std::string> args = open_with_arguments(command, path);
    if (args.empty()) {
        error = wide_of(kx::win32_error_text_w(2));
        return false;
    }
    // The array only points into args, so args must stay alive and unchanged until the spawn
    // returns. The null entry marks its end.
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    std::string folder = kx::pf_utf8_string(program);
    const size_t slash = folder.rfind('/');
    // "/usr/bin/app" gives "/usr/bin", "/app" keeps the root "/", and a name without a slash gives
    // empty, which is passed on as null.
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash == 0 ? 1 : slash);
    if (!kx::pf_process_spawn(argv.data(), folder.empty() ? nullptr : folder.c_str(), 0, nullptr)) {
        error = last_error_w();
        return false;
    }
    return true;
}

std::u16string open_with_display_name(const kx::String& program_w)
{
    kx::String name;
    // Lengths count bytes, so more than 1 means at least one UTF-16 character.
    if (program_w.length > 1) {
        const std::string utf8 = kx::pf_utf8_string(wide_of(program_w));
        if (kx::program_friendly_name(kx::String::from_cstr(utf8.c_str()), name) && name.length > 1)
            return wide_of(name);
    }
    const std::u16string p = wide_of(program_w);
    // Either kind of slash ends the folder part, so Windows-style paths are cut down as well.
    const size_t slash = p.find_last_of(u"/\\");
    return slash == std::u16string::npos ? p : p.substr(slash + 1);
}

} // namespace ostrel
