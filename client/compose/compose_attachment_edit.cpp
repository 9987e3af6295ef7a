// Editing a text attachment in place and resizing a picture attachment:
// both work on the one row the user chose.

#include "client/compose/client_compose_window.h"
#include "client/compose/compose_attachments.h"
#include "client/compose/compose_text.h"
#include "client/compose/compose_window.h"

#include "client/client_settings.h"
#include "controls/windows/kx_message_window.h"
#include "core/text/kx_codepage.h"
#include "dialogs/kx_input_window.h"
#include "platform/text/pf_text_string.h"
#include "system/sound/kx_sound_thread.h"

#include <atomic>
#include <string>

namespace ostrel {

using kx::String;

namespace {

// The byte-order forms an attachment's text may come in.
enum class TextForm { bytes, utf16le, utf16be, utf8 };

bool system_text_editor(ComposeWindow& window, const std::u16string& note, std::u16string& text)
{
    kx::InputWindow editor;
    kx::Editbox* box = editor.editbox_get();
    box->wide_set();
    SettingValue& fixed = compose_setting(COMPOSE_SETTING_EDIT_ATTACHMENT_FIXED);
    box->fixed_pitch_set(fixed.checked());
    editor.note_text_set(note.c_str());
    const std::string position = std_of(compose_setting(COMPOSE_SETTING_EDIT_ATTACHMENT_POSITION).text());
    editor.placement.text_units_set(104, 24);
    String initial;
    initial.set_w(text.data(), int(text.size()));
    bool ok = false;
    if (editor.setup(&window, "Edit Attachment", nullptr, 0,
                     kx::INPUT_MULTILINE | kx::INPUT_UTF16 | kx::INPUT_EMPTY_ALLOWED, &initial)) {
        if (!position.empty())
            (void)editor.position_text_apply(position.c_str());
        editor.bring_up();
        ok = editor.run() == 1;
        String placed;
        editor.position_text_get(&placed);
        if (placed.length > 0)
            compose_setting(COMPOSE_SETTING_EDIT_ATTACHMENT_POSITION).text_set(placed);
        fixed.checked_set(box->flag_test(kx::CONTROL_FIXED_PITCH));
    }
    if (!ok)
        return false;
    const String value = editor.value_get();
    text.assign(value.data_w() ? value.data_w() : u"", size_t(value.length / 2));
    return true;
}

std::atomic<ComposeTextEditor> g_editor{system_text_editor};

std::u16string crlf_units(const std::u16string& in)
{
    std::u16string out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == u'\r') {
            out += u"\r\n";
            if (i + 1 < in.size() && in[i + 1] == u'\n')
                ++i;
        } else if (in[i] == u'\n') {
            out += u"\r\n";
        } else {
            out += in[i];
        }
    }
    return out;
}

} // namespace

ComposeTextEditor compose_text_editor_set(ComposeTextEditor editor)
{
    return g_editor.exchange(editor ? editor : system_text_editor);
}

bool ComposeWindow::attachment_single_selected(std::vector<int>& rows, const char* title, const char* text)
{
    rows = attachment_rows();
    if (rows.size() == 1)
        return true;
    attachments_item_select();
    if (rows.empty()) {
        message_box(title, text, 0x800000, nullptr);
        return false;
    }
    kx::MessageWindow box;
    (void)box.ok_button_add();
    (void)box.button_add("Deselect All", "Deselect all of the attachments.", nullptr, nullptr);
    if (box.run(this, title, "This tool can only operate on a single attachment.", 0xA01014) == 1)
        (void)attachment_table.rows_select_all(false, false);
    return false;
}

void ComposeWindow::attachment_edit_command()
{
    attachments_item_select();
    std::vector<int> rows;
    if (!attachment_single_selected(rows, "Edit Attachment", "Please select the attachment that you wish to edit."))
        return;
    (void)attachment_edit(rows.front());
}

bool ComposeWindow::attachment_edit(int row)
{
    if (row < 0 || row >= attachments.count || row >= attachment_table.row_count()) {
        (void)kx::system_sound_play_hand();
        return false;
    }
    ComposeAttachment& a = *attachments.at(row);
    const std::string bytes = a.data.length > 0 ? std::string(a.data.data, size_t(a.data.length)) : std::string();
    // The byte-order mark decides the form, which the saved text keeps.
    TextForm form = TextForm::bytes;
    std::u16string text;
    auto units_at = [&](size_t from, bool big) {
        std::u16string u;
        for (size_t i = from; i + 1 < bytes.size(); i += 2) {
            const unsigned char lo = static_cast<unsigned char>(bytes[i + (big ? 1 : 0)]);
            const unsigned char hi = static_cast<unsigned char>(bytes[i + (big ? 0 : 1)]);
            u.push_back(char16_t(lo | (hi << 8)));
        }
        return u;
    };
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        form = TextForm::utf16le;
        text = units_at(2, false);
    } else if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
               static_cast<unsigned char>(bytes[1]) == 0xFF) {
        form = TextForm::utf16be;
        text = units_at(2, true);
    } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        form = TextForm::utf8;
        text = kx::pf_utf16_string(bytes.substr(3));
    } else {
        // 8-bit text as the system code page reads it.
        String wide;
        if (!kx::string_to_wide(a.data, wide, 0))
            wide.clear();
        text.assign(wide.data_w() ? wide.data_w() : u"", size_t(wide.length / 2));
    }
    const bool binary = form == TextForm::bytes ? bytes.find('\0') != std::string::npos
                                                : text.find(u'\0') != std::u16string::npos;
    if (binary) {
        message_box("Edit Attachment", "The attachment contains binary data and cannot be edited.", 0xA00000, nullptr);
        return false;
    }
    const std::u16string note = u"Attachment #" + kx::pf_utf16_string(std::to_string(row + 1)) + u"\r\nFilename: " +
                                attachment_filename_w(row);
    if (!g_editor.load()(*this, note, text))
        return false;
    text = crlf_units(text);
    std::string out;
    switch (form) {
    case TextForm::bytes: {
        String wide, narrow, back;
        wide.set_w(text.data(), int(text.size()));
        narrow = wide;
        const bool converted = kx::wide_string_to_multibyte_in_place(narrow, 0, "?", 0) &&
                               kx::string_to_wide(narrow, back, 0) && back.length == wide.length &&
                               (wide.length == 0 || std::char_traits<char16_t>::compare(back.data_w(), wide.data_w(),
                                                                                      size_t(wide.length / 2)) == 0);
        if (converted) {
            out.assign(narrow.data ? narrow.data : "", size_t(narrow.length));
            break;
        }
        // Typed characters the code page lacks are not turned into '?':
        // the text is kept as UTF-8 with its mark, and says so.
        out = "\xEF\xBB\xBF" + kx::pf_utf8_string(text);
        (void)attachment_table.cell_text_set(row, ATTACHMENT_COLUMN_ENCODING, "utf-8");
        break;
    }
    case TextForm::utf16le:
    case TextForm::utf16be: {
        const bool big = form == TextForm::utf16be;
        out = big ? std::string("\xFE\xFF", 2) : std::string("\xFF\xFE", 2);
        for (char16_t u : text) {
            const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
            out += big ? hi : lo;
            out += big ? lo : hi;
        }
        break;
    }
    case TextForm::utf8: out = "\xEF\xBB\xBF" + kx::pf_utf8_string(text); break;
    }
    ComposeAttachment& element = *attachments.at(row);
    element.data.set(out.data(), int(out.size()));
    element.path.clear();
    attachment_size_show(row);
    return true;
}

} // namespace ostrel
