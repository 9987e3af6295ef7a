// Editbox: "Save to file" and "&Print".

#include "controls/edit/kx_editbox.h"

#include "controls/windows/kx_message_window.h"
#include "core/text/kx_codepage.h"
#include "draw/kx_printing.h"
#include "files/io/kx_file.h"
#include "system/config/kx_globals_ini.h"
#include "system/shell/kx_file_dialog.h"
#include "system/shell/kx_shell_folders.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_message_box.h"
#include "window/kx_window_base.h"

#include <string>

namespace kx {

namespace {

constexpr const char* k_section = "Editbox";
constexpr const char16_t* k_default_title = u"Editbox Contents";

// The String's length counts bytes, so it is halved to get UTF-16 units: 10 bytes make 5 units.
std::u16string u16_of(const String& w) { return std::u16string(w.data_w() ? w.data_w() : u"", size_t(w.length / 2)); }

String string_of(const std::u16string& u)
{
    String s;
    s.set_w(u.data(), int(u.size()));
    return s;
}

// Units of text in the stored form (bytes of 8-bit text as units).
std::u16string units_of(const String& s, bool wide)
{
    if (wide)
        return u16_of(s);
    std::u16string u;
    u.reserve(size_t(s.length));
    // Going through uint8_t keeps a byte above 127 from being sign-extended where char is signed:
    // 0xE9 becomes unit 0x00E9, not 0xFFE9.
    for (int i = 0; i < s.length; ++i)
        u.push_back(char16_t(uint8_t(s.data[i])));
    return u;
}

// Every line break (CR LF, a lone CR, a lone LF) as CR LF.
std::u16string crlf_lines(const std::u16string& u)
{
    std::u16string out;
    out.reserve(u.size() + u.size() / 16);
    for (size_t i = 0; i < u.size(); ++i) {
        const char16_t c = u[i];
        if (c == u'\r') {
            out += u"\r\n";
            // The LF of a CR LF pair is skipped because the CR has already written the whole
            // break. Thus CR LF LF comes out as two breaks, not three.
            if (i + 1 < u.size() && u[i + 1] == u'\n')
                ++i;
        } else if (c == u'\n') {
            out += u"\r\n";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// The byte-order mark of the file at the path (String::bom_kind: 1 none,
// 2 UTF-16 little-endian, 3 big-endian, 4 UTF-8); 1 when it cannot be read.
int file_mark(const String& path)
{
    File f;
    if (f.open_w(u16_of(path).c_str(), FILE_OPEN_EXISTING | FILE_NO_WRITE | FILE_SHARE_READ) != 0)
        return 1;
    char head[3] = {};
    String bytes;
    // Reading a byte at a time lets a file shorter than three bytes be judged by what it does
    // hold.
    for (int i = 0; i < 3 && f.read(&head[i], 1); ++i)
        bytes.append_bytes(&head[i], 1);
    (void)f.close();
    return bytes.bom_kind();
}

} // namespace

// Builds the complete file image in memory, mark included, before file_save opens the target. A
// true answer would make file_save stop without writing; both paths here answer false.
bool Editbox::text_write(const String& path, uint32_t& flags, String& bytes)
{
    const bool selection = (flags & EDIT_SAVE_SELECTION) != 0;
    const std::u16string text = crlf_lines(selection ? units_of(selection_text_get(), wide()) : units_get());
    bytes.clear();
    if (!wide()) {
        std::string narrow(text.size(), '\0');
        // 8-bit text is written without a mark, and the target's present mark is not looked at.
        // For a selection the cast undoes the widening in units_of, so the stored bytes come back
        // unchanged.
        for (size_t i = 0; i < text.size(); ++i)
            narrow[i] = char(text[i]);
        bytes.set(narrow.data(), int(narrow.size()));
        return false;
    }
    // The file about to be replaced decides the encoding, so overwriting a marked file keeps its
    // form. This must run before file_save opens the path with FILE_CREATE_ALWAYS, which empties
    // the file. A new or unmarked file gets UTF-16 little-endian.
    switch (file_mark(path)) {
    case 4: {
        String utf8;
        wide_to_multibyte(text.data(), int(text.size()), utf8, 65001, "?", 0);
        bytes.set("\xEF\xBB\xBF", 3);
        bytes.append(utf8);
        break;
    }
    case 3: {
        bytes.set("\xFE\xFF", 2);
        for (char16_t c : text) {
            // High byte first: the letter A, 0x0041, is stored as 00 41. The shifts make the order
            // independent of the machine's own.
            const char pair[2] = {char(c >> 8), char(c & 0xFF)};
            bytes.append_bytes(pair, 2);
        }
        break;
    }
    default: {
        bytes.set("\xFF\xFE", 2);
        for (char16_t c : text) {
            const char pair[2] = {char(c & 0xFF), char(c >> 8)};
            bytes.append_bytes(pair, 2);
        }
        break;
    }
    }
    return false;
}

bool Editbox::file_save(const String& path, uint32_t flags)
{
    String bytes;
    if (text_write(path, flags, bytes))
        return false;
    File f;
    const std::u16string p = u16_of(path);
    bool ok = f.open_w(p.c_str(), FILE_CREATE_ALWAYS | FILE_NO_READ) == 0;
    // Empty 8-bit text skips the write and still leaves an empty file. Empty wide text has at
    // least its mark to write.
    if (ok && bytes.length > 0)
        ok = f.write(bytes.data, bytes.length);
    if (ok)
        ok = f.close();
    else
        (void)f.close();
    if (!ok) {
        const std::u16string message =
            u"Failed to create file \"" + p + u"\":\r\n" + units_of(f.error_text, false);
        message_box_w(u"Save To File", message.c_str(), MESSAGE_BOX_ERROR, window_nearest(), nullptr);
        return false;
    }
    text_written(path, flags, bytes);
    return true;
}

void Editbox::save_as()
{
    WindowBase* w = window_nearest();
    if (!w)
        return;
    String path;
    if (!globals_ini_read_string_w(k_section, "SaveAsFilepath", path) || path.length == 0) {
        path = documents_folder_w();
        path.append_bytes(u"/", 2);
    }
    const std::u16string filter = file_dialog_filter();
    // The control may be destroyed while a dialog is open, so self is asked after each one before
    // any member is touched again.
    const ControlRef self(this);
    if (!file_dialog_w(w->hwnd, FILE_DIALOG_SAVE, path, string_of(filter),
                       string_of(default_extension ? std::u16string(default_extension) : std::u16string()),
                       string_of(u"Save Editbox Contents")))
        return;
    if (!self.alive())
        return;
    // The path is remembered before the scope question and the save, so it is kept even if the
    // user then cancels or the write fails.
    globals_ini_write_string_w(k_section, "SaveAsFilepath", path);
    uint32_t flags = 0;
    // The question is asked only for a partial selection. The answer is the button's index: 0 sets
    // the selection flag, 1 leaves flags at 0 for the whole text, and 2 or a negative value ends
    // without saving.
    if (has_selection() && !all_selected()) {
        Vector<String> buttons;
        buttons.add(String::from_cstr("Save selection"));
        buttons.add(String::from_cstr("Save all"));
        buttons.add(String::from_cstr("Cancel"));
        const int answer = save_scope_ask(buttons, w);
        if (!self.alive() || answer < 0 || answer == 2)
            return;
        if (answer == 0)
            flags |= EDIT_SAVE_SELECTION;
    }
    (void)file_save(path, flags);
}

void Editbox::print(const char16_t* title)
{
    WindowBase* w = window_nearest();
    if (length() == 0) {
        message_box("Error", "There is nothing to print.", MESSAGE_BOX_ERROR, w, nullptr);
        return;
    }
    const ControlRef self(this);
    // A true answer from print_before ends the call before any print window opens.
    if (print_before() || !self.alive())
        return;
    const DialogSlots& slots = dialog_slots();
    if (!slots.text_print_window)
        return;
    const char16_t* name = title && *title ? title : k_default_title;
    PrintJob job;
    job.document_name = string_of(name);
    job.file_name = job.document_name;
    job.owner_window = w ? w->hwnd : HWND(0);
    job.printer.owner = w;
    if (!slots.text_print_window(w, job, name) || !self.alive())
        return;
    // Bytes per stored unit, set before the branch so that preview and printing both get it.
    job.char_size = wide() ? 2 : 1;
    if (job.preview_chosen) {
        // The preview shows a copy of the text as it will print; only its
        // "Print All" goes on to print. Without a preview nothing prints.
        if (!slots.text_print_preview)
            return;
        TextLayout copy;
        text_print_layout_prepare(copy, layout_text.text, job);
        if (!slots.text_print_preview(w, job, copy) || !self.alive())
            return;
        // The same job goes on to print, so what the preview used is cleared first, and the widest
        // possible page range makes the printout cover every page.
        job.preview_dc = nullptr;
        job.show_margins = false;
        job.first_page = INT32_MIN;
        job.last_page = INT32_MAX;
    }
    text_print(layout_text.text, job);
    if (!self.alive())
        return;
    // The printer measured the text with its own device context.
    layout_text.layout_drop();
    // These cached heights are reset along with the layout, before the repaint and caret update,
    // so that neither works from printer measurements.
    layout_text.font_height_cache = -1;
    layout_text.line_height_cache = -1;
    invalidate();
    caret_update(false);
}

} // namespace kx
