// The text editor's open and save: byte-order marks, nonstandard code
// pages, the encoding of each document type on save, the backup before a
// save and the remembered code pages.

#include "folvane/folvane_window.h"

#include "core/text/kx_codepage.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "files/paths/kx_places.h"
#include "folvane/document_text.h"
#include "folvane/folvane_text.h"
#include "platform/runtime/pf_error.h"
#include "system/backup/kx_document_backup.h"
#include "system/text/kx_codepage_names.h"
#include "window/kx_message_box.h"

#include <cstdint>
#include <cstring>

namespace kx {

namespace {

// Null, an empty string and a string of only spaces, tabs, CRs and LFs all count as blank, so open
// and open_nonstandard refuse them before touching the disk.
bool folvane_path_blank(const char* path)
{
    if (!path)
        return true;
    for (const char* p = path; *p; ++p)
        if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
            return false;
    return true;
}

std::u16string folvane_u16(const std::string& utf8)
{
    // Goes through a String because utf16_of_utf8 takes one. The length is passed along, so the
    // text need not end at a NUL.
    String b;
    b.set(utf8.data(), int(utf8.size()));
    return utf16_of_utf8(b);
}

// A narrow path as UTF-16 text for the messages.
std::u16string folvane_path_shown(const char* path) { return u16_of_wide(path_wide_get(String::from_cstr(path))); }

// Copies by length. Null data or a length of zero or less gives an empty string, so callers can
// pass the result on without a check of their own.
std::string folvane_string_of(const String& s)
{
    return s.data && s.length > 0 ? std::string(s.data, size_t(s.length)) : std::string();
}

void folvane_box(WindowBase* w, const std::u16string& title, const std::u16string& text, uint32_t flags = 0)
{
    message_box_w(title.c_str(), text.c_str(), flags, w, nullptr);
}

// Fills the first two "%s" of the pattern with a and b, in that order. The arguments are appended
// whole and never scanned, so a path that itself contains "%s" is shown as it is and does not use
// up a slot. A third "%s" or any other "%" is copied literally.
std::u16string folvane_format(const char16_t* pattern, const std::u16string& a, const std::u16string& b)
{
    std::u16string out;
    const std::u16string args[2] = {a, b};
    int next = 0;
    for (const char16_t* p = pattern; *p; ++p) {
        if (p[0] == u'%' && p[1] == u's' && next < 2) {
            out += args[next++];
            // Steps over the "s"; the loop's own increment then passes the "%".
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

std::u16string folvane_number(int64_t n) { return folvane_u16(std::to_string(n)); }

const char* folvane_type_label(int type)
{
    switch (type) {
    case FOLVANE_TYPE_UTF16BE:
        return " (Unicode/BE)";
    case FOLVANE_TYPE_UTF16LE:
        return " (Unicode/LE)";
    case FOLVANE_TYPE_UTF8:
        return " (UTF-8)";
    // The default also covers the ASCII type and any value outside the listed ones.
    default:
        return " (ASCII)";
    }
}

} // namespace

// --- Remembered code pages ---

int FolvaneWindow::remembered_code_page(const String& path)
{
    // -1 means nothing is remembered. It has to differ from 0, which is a code page value that can
    // be stored.
    auto* b = remembered_code_pages.find(path);
    return b ? b->value : -1;
}

// A negative code page forgets the path and an empty path is ignored. Otherwise the entry is
// stored first and the map trimmed afterwards.
void FolvaneWindow::remembered_code_page_set(const String& path, int code_page)
{
    if (path.length == 0)
        return;
    // The exact path: two files whose names differ only in letter case are
    // two files here.
    if (code_page < 0) {
        (void)remembered_code_pages.remove_key(path);
        return;
    }
    (void)remembered_code_pages.set(path, code_page);
    // Drops entries from the oldest end until at most FOLVANE_CODE_PAGES_KEPT remain; the test of
    // oldest ends the loop if the map has no entry left to give.
    while (remembered_code_pages.count > FOLVANE_CODE_PAGES_KEPT && remembered_code_pages.oldest)
        (void)remembered_code_pages.remove_bucket(remembered_code_pages.oldest);
}

// --- Reading ---

int FolvaneWindow::file_read(const char* path, std::unique_ptr<File>& file, std::string& bytes, bool& lock_failed)
{
    // Returns 0 with the content in bytes, or an error code with file null and bytes empty. Both
    // outputs are reset first, so nothing from an earlier call survives a failure.
    lock_failed = false;
    bytes.clear();
    file = std::make_unique<File>();
    const uint32_t shared = FILE_OPEN_EXISTING | FILE_NO_WRITE | FILE_SHARE_READ;
    // With locking on, the file is opened without the no-write and share flags, so that the same
    // handle can serve a later save. With locking off it is opened for shared reading only.
    int code = file->open(path, lock_file ? FILE_OPEN_EXISTING : shared);
    // Only code 5 with locking on leads to a second attempt, this time shared and without writing.
    // lock_failed tells the caller that the text could be read but the lock was not obtained.
    if (code == 5 && lock_file) {
        lock_failed = true;
        code = file->open(path, shared);
    }
    if (code != 0) {
        file.reset();
        return code;
    }
    // Read straight into the buffer the decoding takes, in one piece where
    // the size is known.
    const int64_t size = file->size64();
    // Both the read below and String::set take an int length, so a size of INT32_MAX or more is
    // turned down with 16 before the buffer is allocated.
    if (size >= int64_t(INT32_MAX)) {
        file.reset();
        return 16;
    }
    // A size of zero or less skips the one-piece read; the loop further down then fetches whatever
    // the file delivers.
    if (size > 0) {
        bytes.resize(size_t(size));
        if (!file->read(bytes.data(), int(size))) {
            file.reset();
            bytes.clear();
            return 6;
        }
    }
    // Whatever grew after the size was taken.
    char buffer[65536];
    for (;;) {
        const int n = file->read_some(buffer, int(sizeof buffer));
        // A failed read discards what has already arrived, so a caller never gets a partial
        // document together with an error.
        if (n < 0) {
            file.reset();
            bytes.clear();
            return 6;
        }
        if (n == 0)
            break;
        bytes.append(buffer, size_t(n));
    }
    // The handle outlives this call only if locking is on and the first open succeeded. In every
    // other case the caller receives a null file, and a later save goes through bytes_write's
    // replacement branch.
    if (!lock_file || lock_failed)
        file.reset();
    return 0;
}

void FolvaneWindow::document_take(const char* path, std::unique_ptr<File> file, int type, int code_page,
                                  uint8_t use_bom, uint8_t prefer_utf8, bool wide, const std::u16string& units,
                                  const std::string& bytes)
{
    // This must come first: the instance fetched next is the current one after document_opened,
    // and all the fields below are set on it. If there is no instance or editbox, the function
    // returns and the file handle closes with its parameter.
    document_opened(path);
    FolvaneInstance* in = current_instance_get();
    if (!in || !in->editbox)
        return;
    in->file = std::move(file);
    in->document_type = type;
    in->code_page = code_page;
    in->use_bom = use_bom;
    in->prefer_utf8 = prefer_utf8;
    FolvaneEditbox& box = *in->editbox;
    // Exactly one of units and bytes is used: units when the text was decoded, bytes when it stays
    // plain.
    if (wide) {
        (void)box.text_set_w_n(units.data(), int32_t(units.size()));
    } else {
        String text;
        text.set(bytes.data(), int(bytes.size()));
        box.clear();
        (void)box.text_assign(text);
    }
    // Comes after the text is set, so that loading the document is not itself a step that can be
    // undone.
    box.undo_reset();
    (void)box.caret_to_position(0, 0);
    // Taken once the text and encoding fields are in place. write_to takes it again after a
    // successful save, while a change of type or byte-order mark deletes it.
    snapshot_write(*in);
    title_update();
    // The parts were set as the document's tab came, before its text.
    status_position_update();
    status_encoding_update();
}

int FolvaneWindow::open(const char* path, int open_flags)
{
    // Returns 0 on success, 2 for a blank path, DOCUMENT_OPEN_CANCELLED when a check or the user
    // stops it, and otherwise the code from file_read.
    if (folvane_path_blank(path))
        return 2;
    if (!(open_flags & DOCUMENT_OPEN_MESSAGE) && !open_elsewhere_check(path))
        return DOCUMENT_OPEN_CANCELLED;
    // Without a tab bar there is no room for a second document, so the present one has to pass
    // close_query before the new file is read.
    if (!tab_bar && documents.count > 0 && !close_query(0))
        return DOCUMENT_OPEN_CANCELLED;
    // An open with DOCUMENT_OPEN_RECENT reports a read failure only through the return code, and
    // shows no lock warning either.
    const bool quiet = (open_flags & DOCUMENT_OPEN_RECENT) != 0;
    std::unique_ptr<File> file;
    std::string bytes;
    bool lock_failed = false;
    const int code = file_read(path, file, bytes, lock_failed);
    if (code != 0) {
        if (quiet)
            return code;
        if (code == 6) {
            folvane_box(this, u"Error",
                        folvane_format(u"Unable to load file %s\r\n\r\n%s", folvane_path_shown(path),
                                       folvane_u16(file_error_text(code))));
            return 6;
        }
        folvane_box(this, u"Folvane",
                    folvane_format(u"Unable to open file \"%s\".\r\n\r\n%s", folvane_path_shown(path),
                                   folvane_u16(file_error_text(code))));
        return code;
    }
    if (!tab_bar && documents.count > 0 && !close_query(0))
        return DOCUMENT_OPEN_CANCELLED;

    int mark = 0;
    // The mark alone decides the type here; mark receives its length in bytes, which is skipped
    // before decoding. Content without a recognised mark is taken as plain text.
    int type = folvane_bom_detect(bytes, mark);
    std::u16string units;
    bool wide = true;
    if (type == FOLVANE_TYPE_UTF16BE || type == FOLVANE_TYPE_UTF16LE) {
        units = folvane_utf16_of_bytes(bytes.data() + mark, bytes.size() - size_t(mark),
                                       type == FOLVANE_TYPE_UTF16BE);
    } else if (type == FOLVANE_TYPE_UTF8) {
        // The mark is removed from bytes itself, not just skipped, because bytes becomes the
        // document if the decoding below fails.
        bytes.erase(0, size_t(mark));
        if (!folvane_decode(CP_UTF8_CODEPAGE, bytes, units)) {
            folvane_box(this, u"Error",
                        u"The document appears to be in UTF-8, but the contents are not valid UTF-8.  It will be "
                        u"opened as plain text.");
            type = FOLVANE_TYPE_ASCII;
            wide = false;
        }
    } else {
        type = FOLVANE_TYPE_ASCII;
        wide = false;
    }
    // Decides what type_sync picks if a plain document later becomes wide: 1 leads to UTF-8, 0 to
    // UTF-16LE.
    const uint8_t prefer = (type == FOLVANE_TYPE_ASCII || type == FOLVANE_TYPE_UTF8) ? 1 : 0;
    // The code page is 0 and the mark is on. A plain file later switched to UTF-8 is therefore
    // saved with a mark unless use_bom_toggle turns it off.
    document_take(path, std::move(file), type, 0, 1, prefer, wide, units, bytes);
    if (lock_failed && !quiet)
        folvane_box(this, u"Lock Failure",
                    u"The file is locked by another application, although it can still be opened.  Changes cannot "
                    u"be saved until the file is unlocked.",
                    MESSAGE_BOX_WARNING);
    status_text_set(std::string("Opened document \"") + path + "\"  " + folvane_type_label(type));
    tab_summary_set(current_index_get());
    enable_states_update();
    (void)command_post(11534);
    return 0;
}

bool FolvaneWindow::open_nonstandard(const String& path_in, int open_flags, int code_page)
{
    // A NUL-terminated copy, needed for the calls that take a const char*.
    const std::string path = folvane_string_of(path_in);
    if (folvane_path_blank(path.c_str()))
        return false;
    std::unique_ptr<File> file;
    std::string bytes;
    bool lock_failed = false;
    const int code = file_read(path.c_str(), file, bytes, lock_failed);
    if (code != 0) {
        folvane_box(this, u"Open Nonstandard Document",
                    folvane_format(code == 6 ? u"Unable to load file %s\r\n\r\n%s" : u"Unable to open file %s\r\n\r\n%s",
                                   folvane_path_shown(path.c_str()), folvane_u16(file_error_text(code))));
        return false;
    }
    int mark = 0;
    // A byte-order mark overrides any code page the caller gave, so the work is handed to open,
    // which reads the mark itself.
    if (folvane_bom_detect(bytes, mark) >= 0) {
        // Either of the bits 1 and 4 in open_flags skips the question; otherwise declining it
        // leaves the file unopened.
        if (!(open_flags & 5) &&
            !message_box_ok_cancel_w(u"Open Nonstandard Document",
                                     u"The file has a \"byte order mark\", which specifies how it is encoded.  It is "
                                     u"not necessary, or possible, to specify a different character set.",
                                     0x1201010, this, nullptr))
            return false;
        // Released before open reads the same path again, since a handle held for locking could
        // stand in its way.
        file.reset();
        return open(path.c_str(), open_flags & ~4) == 0;
    }
    if (!tab_bar && documents.count > 0 && !close_query(0))
        return false;
    // A negative code page means none was given, so the user is asked, and a negative answer
    // cancels. 0 is a real choice: the bytes are kept as plain text without decoding.
    if (code_page < 0) {
        code_page = nonstandard_code_page_choose(path_in);
        if (code_page < 0)
            return false;
    }
    remembered_code_page_set(path_in, code_page);

    int type = FOLVANE_TYPE_ASCII;
    uint8_t use_bom = 1, prefer = 1;
    bool wide = true;
    std::u16string units;
    // The code page used for decoding and the type used for saving are settled separately. With
    // 12000, for example, the bytes are decoded as 12000, but the document is typed UTF-16LE and
    // write_to saves it as that.
    switch (code_page) {
    case 0:
        wide = false;
        break;
    case CP_UTF16LE:
    case 12000:
        type = FOLVANE_TYPE_UTF16LE;
        // No mark was found in the file, so none is to be added on save; the UTF-8 case does the
        // same.
        use_bom = prefer = 0;
        break;
    case CP_UTF16BE:
    case 12001:
        type = FOLVANE_TYPE_UTF16BE;
        use_bom = prefer = 0;
        break;
    case CP_UTF8_CODEPAGE:
        type = FOLVANE_TYPE_UTF8;
        use_bom = 0;
        break;
    // Any other code page keeps the ASCII type but holds wide text. That pair sends write_to to
    // its encoding branch, and the nonzero code page stops type_sync from turning the document
    // into a Unicode type.
    default:
        break;
    }
    // Invalid UTF-8 or UTF-7 still opens, as plain bytes; a failure with any other code page ends
    // the open.
    if (wide && !folvane_decode(code_page, bytes, units)) {
        if (code_page == CP_UTF8_CODEPAGE || code_page == CP_UTF7_CODEPAGE) {
            folvane_box(this, u"Error",
                        std::u16string(u"The document is not valid UTF-") +
                            (code_page == CP_UTF8_CODEPAGE ? u"8" : u"7") + u".  It will be opened as plain text.");
        } else {
            folvane_box(this, u"Open Nonstandard Document",
                        folvane_format(u"Unable to load file %s\r\n\r\n%s", folvane_path_shown(path.c_str()),
                                       folvane_u16(file_error_text(4))));
            return false;
        }
        type = FOLVANE_TYPE_ASCII;
        use_bom = prefer = 1;
        wide = false;
    }
    document_take(path.c_str(), std::move(file), type, code_page, use_bom, prefer, wide, units, bytes);
    if (lock_failed)
        folvane_box(this, u"Lock Failure",
                    u"The file is locked by another application, although it can still be opened.  Changes cannot "
                    u"be saved until the file is unlocked.",
                    0x1a00000);
    // Resolved on a copy, so the status bar can name a concrete code page while the document keeps
    // the value it was opened with.
    int shown = code_page;
    codepage_resolve(shown);
    const String name = codepage_system_name(shown);
    status_text_set("Opened document \"" + path + "\"  (code page " + std::to_string(shown) + ": " +
                    folvane_string_of(name) + ")");
    enable_states_update();
    return true;
}

// Loads text already in memory; path only names the document and is not read. With no file handle
// passed on, the first save takes bytes_write's replacement branch. Invalid UTF-8 is kept as plain
// text, and the result is still true.
bool FolvaneWindow::text_load(const String& path, const String& utf8)
{
    const std::string bytes = folvane_string_of(utf8);
    std::u16string units;
    int type = FOLVANE_TYPE_UTF8;
    bool wide = true;
    if (!folvane_decode(CP_UTF8_CODEPAGE, bytes, units)) {
        folvane_box(this, u"Error", u"The document is not valid UTF-8.  It will be opened as plain text.");
        type = FOLVANE_TYPE_ASCII;
        wide = false;
    }
    const std::string p = folvane_string_of(path);
    document_take(p.c_str(), nullptr, type, wide ? CP_UTF8_CODEPAGE : 0, 1, 1, wide, units, bytes);
    status_text_set("Opened document \"" + p + "\".");
    return true;
}

// --- Saving ---

bool FolvaneWindow::bytes_write(FolvaneInstance& in, const char* path, const std::string& bytes, String& error)
{
    // Rewriting in place needs an open, writable handle on exactly this path. Saving under another
    // name fails the comparison and goes to the replacement below.
    if (in.file && in.file->is_open() && in.file->can_write && folvane_string_of(in.file->path) == path) {
        // The held file is rewritten through its handle: the new text goes
        // in first and the file is cut at its end last, so a failure leaves
        // at worst old text after the new, never a cut-off document.
        pf_last_error_set(0);
        // Each step runs only if the one before succeeded. If 80 bytes replace 100, the write
        // covers the first 80 and truncate drops the last 20; empty text skips the write and is
        // cut to zero length.
        const bool ok = in.file->seek_to(0) && (bytes.empty() || in.file->write(bytes.data(), int(bytes.size()))) &&
                        in.file->truncate() && in.file->flush();
        if (!ok) {
            char text[256] = "";
            (void)pf_error_text(pf_last_error(), text, sizeof text);
            error = in.file->error_text.length > 0 ? in.file->error_text : String::from_cstr(text);
        }
        return ok;
    }
    // A handle on another path, or one that cannot write, is of no use here, and one still open on
    // the target could block the replacement.
    if (in.file)
        (void)in.file->close();
    in.file.reset();
    const int code = file_replace_atomic(path, bytes.data(), int64_t(bytes.size()));
    if (code != 0) {
        error = String::from_cstr(file_error_text(code));
        return false;
    }
    // The replacement gave up the lock, so it is taken anew. If that fails the save still counts,
    // and the document simply holds no handle.
    if (lock_file) {
        auto held = std::make_unique<File>();
        if (held->open(path, FILE_OPEN_EXISTING) == 0)
            in.file = std::move(held);
    }
    return true;
}

bool FolvaneWindow::write_to(const char* path)
{
    if (documents.count == 0 || path_prepare(path))
        return false;
    FolvaneInstance* in = current_instance_get();
    if (!in || !in->editbox)
        return false;
    // Brings document_type in line with the editbox's width before the switch below relies on it.
    type_sync();
    FolvaneEditbox& box = *in->editbox;
    std::string label = " (ASCII)";
    // Without a mark nothing in the file tells its encoding, so the code page is remembered for
    // the path instead.
    bool remember = in->use_bom == 0;
    int cp = in->code_page;
    codepage_resolve(cp);
    std::string bytes;
    if (!box.wide()) {
        bytes = folvane_crlf_bytes(folvane_string_of(box.layout_text.text));
    } else {
        // The editbox's own units, copied only when line breaks must change.
        const String& raw = box.layout_text.text;
        // String::length counts bytes, so 10 bytes are 5 units.
        const char16_t* units = raw.data && raw.length > 1 ? raw.data_w() : u"";
        size_t count = raw.data && raw.length > 1 ? size_t(raw.length / 2) : 0;
        // Declared outside the if because units may point into it until the encoding is done.
        std::u16string mended;
        if (folvane_crlf_needed(units, count)) {
            mended = folvane_crlf_units(std::u16string(units, count));
            units = mended.data();
            count = mended.size();
        }
        const bool bom = in->use_bom != 0;
        switch (in->document_type) {
        case FOLVANE_TYPE_UTF8:
            bytes = folvane_unicode_bytes(FOLVANE_TYPE_UTF8, units, count, bom);
            label = bom ? " (UTF-8 with BOM)" : " (UTF-8, no BOM)";
            cp = CP_UTF8_CODEPAGE;
            break;
        case FOLVANE_TYPE_UTF16LE:
            bytes = folvane_unicode_bytes(FOLVANE_TYPE_UTF16LE, units, count, bom);
            label = bom ? " (unicode/LE with BOM)" : " (unicode/LE, no BOM)";
            cp = CP_UTF16LE;
            break;
        case FOLVANE_TYPE_UTF16BE:
            bytes = folvane_unicode_bytes(FOLVANE_TYPE_UTF16BE, units, count, bom);
            label = bom ? " (unicode/BE with BOM)" : " (unicode/BE, no BOM)";
            cp = CP_UTF16BE;
            break;
        // Wide text typed ASCII: it is encoded into the document's code page, and lost counts the
        // characters that page cannot hold. Cancelling here leaves the file on disk untouched, as
        // neither backup nor write has begun.
        default: {
            int lost = 0;
            if (!folvane_encode(cp, std::u16string(units, count), bytes, lost)) {
                folvane_box(this, u"Error",
                            u"Failed to convert to code page " + folvane_number(cp) + u".");
                return false;
            }
            if (lost > 0 &&
                !message_box_ok_cancel_w(u"Warning",
                                         (u"There are " + folvane_number(lost) +
                                          u" characters that cannot be converted to code page " + folvane_number(cp) +
                                          u".\r\n\r\nConsider changing to UTF-8 or unicode (File menu > Document "
                                          u"Type).")
                                             .c_str(),
                                         MESSAGE_BOX_WARNING, this, nullptr))
                return false;
            label = " (ASCII, code page " + std::to_string(cp) + ")";
            // Replaces the mark rule above: only a code page other than the ANSI one is worth
            // remembering.
            remember = cp != ANSI_CODEPAGE;
            break;
        }
        }
    }

    // The old file is kept before it is replaced.
    const bool held = in->file && in->file->is_open() && in->file->can_write;
    // A writable handle stays open only when backups are off, which lets bytes_write rewrite in
    // place. With backups on it is closed first, so the save becomes a replacement and bytes_write
    // takes the lock again afterwards.
    if (!(held && !backups_enabled)) {
        if (in->file)
            (void)in->file->close();
        in->file.reset();
        if (backups_enabled)
            (void)backup_to_folder_w(path_wide_get(String::from_cstr(path)), backup_folder_get());
    }

    String error;
    if (!bytes_write(*in, path, bytes, error)) {
        folvane_box(this, u"Save Error",
                    folvane_format(u"Unable to save file \"%s\".\r\n\r\n%s", folvane_path_shown(path),
                                   folvane_u16(folvane_string_of(error))));
        return false;
    }
    // From here the save has succeeded; a failure above returns before the snapshot, the SAVED
    // flag or the remembered code page changes.
    snapshot_write(*in);
    flags |= SAVED;
    // Passing -1 forgets an older entry, so a path now saved with a mark does not keep a stale
    // code page.
    remembered_code_page_set(String::from_cstr(path), remember ? cp : -1);
    const std::string extension = folvane_string_of(path_extension(String::from_cstr(path)));
    // Setting bit 0x20 folds ASCII capitals to lower case, so "BAT" and "Bat" match as well.
    const bool batch = extension.size() == 3 && (extension[0] | 0x20) == 'b' && (extension[1] | 0x20) == 'a' &&
                       (extension[2] | 0x20) == 't';
    if (in->document_type != FOLVANE_TYPE_ASCII && batch)
        status_text_set("Document saved, but be warned that batch files only support ASCII.");
    else
        status_text_set(std::string("Document saved to \"") + path + "\"  " + label);
    (void)command_post(FOLVANE_FILE_SUMMARY);
    after_write(path);
    return true;
}

// --- Types ---

const char* FolvaneWindow::encoding_name_get()
{
    FolvaneInstance* in = current_instance_get();
    if (!in)
        return "";
    switch (in->document_type) {
    case FOLVANE_TYPE_ASCII:
        return "ASCII";
    case FOLVANE_TYPE_UTF16LE:
        return "Unicode/LE";
    case FOLVANE_TYPE_UTF8:
        return "UTF-8";
    case FOLVANE_TYPE_UTF16BE:
        return "Unicode/BE";
    default:
        return "Unknown";
    }
}

void FolvaneWindow::document_type_set(int type)
{
    FolvaneInstance* in = current_instance_get();
    // Valid types are 0 to 3. Setting the present type again does nothing, so the text is not
    // converted and the snapshot stays.
    if (!in || in->document_type == type || type < 0 || type > 3)
        return;
    in->document_type = type;
    type_change_announce();
}

void FolvaneWindow::type_change_announce()
{
    type_apply();
    status_text_set(std::string("The document is now ") + encoding_name_get() + ".");
}

void FolvaneWindow::type_apply()
{
    FolvaneInstance* in = current_instance_get();
    if (!in || !in->editbox)
        return;
    FolvaneEditbox& box = *in->editbox;
    if (in->document_type == FOLVANE_TYPE_ASCII) {
        // unicode_toggle flips the width, so it may only run when the width is wrong; calling it
        // on a narrow box would make it wide.
        if (box.wide())
            (void)box.unicode_toggle();
        // A Unicode code page makes no sense for narrow text, and any nonzero value would keep
        // type_sync from choosing a Unicode type if the box becomes wide again.
        if (in->code_page == CP_UTF8_CODEPAGE || in->code_page == CP_UTF16LE || in->code_page == CP_UTF16BE)
            in->code_page = 0;
    } else {
        if (!box.wide())
            (void)box.unicode_toggle();
        // Remembers the kind of Unicode last chosen, for type_sync to return to.
        in->prefer_utf8 = in->document_type == FOLVANE_TYPE_UTF8 ? 1 : 0;
    }
    snapshot_delete(*in);
}

void FolvaneWindow::type_sync()
{
    FolvaneInstance* in = current_instance_get();
    if (!in || !in->editbox)
        return;
    // The editbox's width wins over the stored type. Narrow text is ASCII; wide text still typed
    // ASCII becomes Unicode only with code page 0, as a nonzero one means text to be encoded on
    // save.
    if (!in->editbox->wide())
        in->document_type = FOLVANE_TYPE_ASCII;
    else if (in->document_type == FOLVANE_TYPE_ASCII && in->code_page == 0)
        in->document_type = in->prefer_utf8 ? FOLVANE_TYPE_UTF8 : FOLVANE_TYPE_UTF16LE;
}

void FolvaneWindow::use_bom_toggle()
{
    FolvaneInstance* in = current_instance_get();
    // Plain text carries no mark, so there is nothing to switch.
    if (!in || in->document_type == FOLVANE_TYPE_ASCII)
        return;
    in->use_bom = in->use_bom ? 0 : 1;
    snapshot_delete(*in);
}

// --- Backups and the tab's summary ---

String FolvaneWindow::backup_folder_get()
{
    // A set override is used as it is, without the subfolders added below.
    if (backup_folder_override.length > 0)
        return backup_folder_override;
    String folder = path_join_w(user_data_folder_w(), u"Document Backups");
    return path_join_w(folder, u"Folvane");
}

void FolvaneWindow::tab_summary_set(int index)
{
    DocumentInstance* d = document_get(index);
    // Needs a document with a path and a tab to hang the tip on; otherwise nothing changes.
    if (!d || d->path.length == 0 || !tab_bar)
        return;
    const String wide = path_wide_get(d->path);
    String date;
    const DateTime written = file_time_of(d->path);
    written.locale_text(date, LocalePicture(), LocalePicture(), 0);
    const int64_t size = file_size(d->path.data);
    // A negative size, from a file that could not be measured, is shown as zero.
    const String size_text = String::from_byte_size(size < 0 ? 0 : size);
    std::u16string tip = u"Filename: " + u16_of_wide(path_filename_w(wide)) + u"\r\nPath: " + u16_of_wide(wide) +
                         u"\r\nDate: " + folvane_u16(folvane_string_of(date)) + u"\r\nSize: " +
                         folvane_u16(folvane_string_of(size_text));
    (void)tab_bar->folder_tip_set(index, tip.c_str());
}

} // namespace kx
