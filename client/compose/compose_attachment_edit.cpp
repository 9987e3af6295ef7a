// Editing a text attachment in place and resizing a picture attachment:
// both work on the one row the user chose.

#include "client/compose/client_compose_window.h"
#include "client/compose/compose_attachments.h"
#include "client/compose/compose_text.h"
#include "client/compose/compose_window.h"

#include "client/client_settings.h"
#include "controls/windows/kx_message_window.h"
#include "core/text/kx_codepage.h"
#include "controls/edit/kx_editbox.h"
#include "controls/kx_radio_button.h"
#include "dialogs/kx_busy_window.h"
#include "dialogs/kx_dialog_form.h"
#include "dialogs/kx_dialog_window.h"
#include "dialogs/kx_input_window.h"
#include "dialogs/kx_prompt_windows.h"
#include "draw/image/kx_dib.h"
#include "draw/image/kx_image.h"
#include "platform/text/pf_text_string.h"
#include "system/sound/kx_sound_thread.h"

#include <atomic>
#include <cstdlib>
#include <string>

namespace ostrel {

using kx::String;

namespace {

// The byte-order forms an attachment's text may come in.
enum class TextForm { bytes, utf16le, utf16be, utf8 };

// The stock editor behind g_editor. text goes in as the first contents and is overwritten only
// after OK; when the setup fails or the user cancels, the answer is false and the caller's text
// stays as it was.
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
        // An empty stored position is not applied, so the 104 by 24 text units set above are what
        // the window has to go by.
        if (!position.empty())
            (void)editor.position_text_apply(position.c_str());
        editor.bring_up();
        ok = editor.run() == 1;
        // Position and pitch are stored whatever the user answered, so a cancelled edit still
        // remembers them. An empty position is not stored and leaves the former one.
        String placed;
        editor.position_text_get(&placed);
        if (placed.length > 0)
            compose_setting(COMPOSE_SETTING_EDIT_ATTACHMENT_POSITION).text_set(placed);
        fixed.checked_set(box->flag_test(kx::CONTROL_FIXED_PITCH));
    }
    if (!ok)
        return false;
    const String value = editor.value_get();
    // length counts bytes, hence the halving: 10 bytes are 5 UTF-16 units. The empty literal
    // stands in for a null pointer when the value holds nothing.
    text.assign(value.data_w() ? value.data_w() : u"", size_t(value.length / 2));
    return true;
}

// attachment_edit loads the pointer at each edit, so an editor put in by compose_text_editor_set
// takes effect from the next one.
std::atomic<ComposeTextEditor> g_editor{system_text_editor};

// The resize question's rows: a label column, then the fields in one width.
constexpr uint32_t k_label_row = kx::FORM_NEW_ROW | kx::LAYOUT_KEEP_MIN | (1u << kx::FORM_WIDTH_GROUP_SHIFT);
// Width group 2 is shared by the number boxes, while the labels use group 1; this keeps the two
// columns aligned.
constexpr uint32_t k_field = 2u << kx::FORM_WIDTH_GROUP_SHIFT;

// The resize question: which side, its new length, the JPEG quality.
class ResizeAttachmentWindow : public kx::DialogWindow {
public:
    // Both sides start at the original size with the width chosen. The ranges end at the original
    // size, so this question is for shrinking; compose_resize_size has no such upper limit of its
    // own. quality_box stays null unless jpeg is set, and system_resize_ask relies on that.
    ResizeAttachmentWindow(int width, int height, bool jpeg)
    {
        kx::DialogForm& f = form;
        const std::string text = "Please choose the new size of the image.\r\nThe original size is " +
                                 std::to_string(width) + " x " + std::to_string(height);
        f.text_add(kx::FORM_NEW_ROW, text.c_str());
        by_width = f.radio_add(k_label_row, "Change width:");
        width_box = number_box(f, width, 5, 10);
        by_height = f.radio_add(k_label_row, "Change height:");
        height_box = number_box(f, height, 5, 10);
        by_width->checked_set(true);
        if (jpeg) {
            f.text_add(k_label_row, "Quality (1-100):");
            quality_box = number_box(f, 100, 3, 5);
            quality_box->range_set(1, 100);
        }
        width_box->range_set(1, width);
        height_box->range_set(1, height);
        standard_buttons_add(kx::FORM_BUTTONS_OK_DEFAULT);
        placement.text_units_set(70, 19);
    }
    static kx::Editbox* number_box(kx::DialogForm& f, int value, int digits, int step)
    {
        (void)step;
        kx::Editbox* e = f.editbox_add(k_field);
        e->spin_buttons_add();
        e->value_kind = kx::EDIT_VALUE_INTEGER;
        e->limit_set(digits);
        e->text_set(std::to_string(value).c_str());
        return e;
    }
    // A null box, an empty one and text that does not start with a number all give 0, which
    // compose_resize_size refuses. The digit limits (5 for a side, 3 for the quality) keep the
    // number well within an int.
    static int number_of(kx::Editbox* e) { return e ? std::atoi(std_of(e->text_raw_get()).c_str()) : 0; }

    kx::RadioControl* by_width = nullptr;
    kx::RadioControl* by_height = nullptr;
    kx::Editbox* width_box = nullptr;
    kx::Editbox* height_box = nullptr;
    kx::Editbox* quality_box = nullptr;
};

// Fills choice only when the user pressed OK; a window that could not be made, a cancel and a
// window destroyed meanwhile all answer false and leave it alone.
bool system_resize_ask(ComposeWindow& window, int width, int height, bool jpeg, ComposeResizeChoice& choice)
{
    ResizeAttachmentWindow w(width, height, jpeg);
    if (!w.create(&window, "Resize Attachment"))
        return false;
    const kx::WindowRef self(&w);
    w.show();
    // The loop runs messages, and these may destroy w. Its controls are read below, so the
    // reference is tested before the loop and again after it.
    if (!self.alive() || kx::prompt_window_loop(w) != kx::DIALOG_RESULT_OK || !self.alive())
        return false;
    choice.by_width = w.by_width->is_checked();
    // Only the box of the chosen side is read; what was typed in the other one is ignored.
    choice.number = ResizeAttachmentWindow::number_of(choice.by_width ? w.width_box : w.height_box);
    choice.quality = w.quality_box ? ResizeAttachmentWindow::number_of(w.quality_box) : 100;
    return true;
}

std::atomic<ComposeResizeAsk> g_resize_ask{system_resize_ask};

// Brings each kind of line end to CR LF. A CR LF pair is taken as one end, so text already in that
// form comes out unchanged: "a\nb\r\nc\rd" becomes "a\r\nb\r\nc\r\nd".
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

// Answers the question it replaces, so a caller can put it back later; null restores the stock
// window, and g_resize_ask is thus never null when attachment_resize calls it.
ComposeResizeAsk compose_resize_ask_set(ComposeResizeAsk ask)
{
    return g_resize_ask.exchange(ask ? ask : system_resize_ask);
}

// Works out the side that was not typed so that the proportions hold. For 800 x 600 and a width of
// 400, the height is 400 * 600 / 800 = 300. False also when that side comes to 0: 1000 x 5 at
// width 100 gives 100 * 5 / 1000 = 0. In that case the two results have been written already and
// must not be used.
bool compose_resize_size(int width, int height, const ComposeResizeChoice& choice, int& new_width, int& new_height)
{
    if (width < 1 || height < 1 || choice.number <= 0)
        return false;
    // Whole-number division, toward zero, as the other side follows.
    if (choice.by_width) {
        new_width = choice.number;
        // The product is taken in 64 bits because two five-digit sides can pass the range of an
        // int: 99999 * 99999 is nearly 10 to the power 10.
        new_height = int(int64_t(choice.number) * height / width);
    } else {
        new_height = choice.number;
        new_width = int(int64_t(choice.number) * width / height);
    }
    return new_width >= 1 && new_height >= 1;
}

// Decodes the attachment only to learn its size and kind, asks until the answer gives a usable
// size, and then resizes the original bytes, not the decoded picture. The questions and messages
// can let the window close, so self is tested after them before any member is used again.
void ComposeWindow::attachment_resize()
{
    attachments_item_select();
    std::vector<int> rows;
    if (!attachment_single_selected(rows, "Resize Attachment", "Please select the attachment that you wish to resize."))
        return;
    const int row = rows.front();
    if (row >= attachments.count)
        return;
    const String bytes = attachments.at(row)->data;
    kx::DIB dib;
    int kind = 0;
    // Besides a failed decode, a picture without columns or rows is refused here, since
    // compose_resize_size divides by these two numbers.
    if (bytes.length <= 0 || !kx::image_decode(bytes.data, bytes.length, dib, &kind) || dib.width() < 1 ||
        dib.rows() < 1) {
        message_box("Resize Attachment", "Failed to decode the image.", 0x800000, nullptr);
        return;
    }
    const int width = dib.width(), height = dib.rows();
    const kx::WindowRef self(this);
    ComposeResizeChoice choice;
    int new_width = 0, new_height = 0;
    for (;;) {
        // Each round starts from a fresh choice, so nothing of a refused answer is carried into
        // the next one. The loop ends with a usable size, a cancel or the window's end.
        choice = ComposeResizeChoice();
        // kind 2 is the one treated as JPEG: only then does the question show the quality row.
        if (!g_resize_ask.load()(*this, width, height, kind == 2, choice) || !self.alive())
            return;
        if (choice.number > 0 && compose_resize_size(width, height, choice, new_width, new_height))
            break;
        // The message names the side the user typed, even when it was the derived side that came
        // to 0.
        message_box("Resize Attachment", choice.by_width ? "Invalid width." : "Invalid height.", 0x800000, nullptr);
        if (!self.alive())
            return;
    }
    // The stock window answers 100 for a picture without a quality row. A replaced question may
    // answer outside 1 to 100, and that too becomes 100.
    const int quality = choice.quality >= 1 && choice.quality <= 100 ? choice.quality : 100;
    String out;
    kx::BusyWindow busy;
    busy.open(this, "Resize Attachment", "Resizing...", 0);
    compose_busy_seen(busy);
    // An empty result counts as a failure as well. The attachment is written only further down, so
    // a failed resize leaves it as it was.
    const bool resized = kx::image_bytes_resize(bytes, out, new_width, new_height, quality) && out.length > 0;
    busy.close();
    if (!self.alive())
        return;
    if (!resized) {
        message_box("Resize Attachment", "Failed to resize the image.", 0x800000, nullptr);
        return;
    }
    ComposeAttachment& element = *attachments.at(row);
    element.data = out;
    // The new bytes are held in data alone, so path is emptied along with the change;
    // attachment_edit does the same.
    element.path.clear();
    attachment_size_show(row);
}

// Null puts the stock editor back. The answer is the editor in use until now, swapped in one
// atomic step.
ComposeTextEditor compose_text_editor_set(ComposeTextEditor editor)
{
    return g_editor.exchange(editor ? editor : system_text_editor);
}

// True only for exactly one selected row, so a caller may then use rows.front(). With none
// selected it shows the caller's text; with several it offers to deselect them. rows is filled in
// all three cases.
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
    // Result 1 is taken as the Deselect All button, the second one added. The answer stays false
    // even then: the user has to select one row and give the command again.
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

// Turns the bytes into UTF-16 according to their mark, lets the user edit them and writes them
// back in the same form. False (bad row, binary data, cancelled) leaves the attachment unchanged.
// The row must exist in the list and in the table, because both are updated at the end.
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
    // Joins byte pairs into units, starting behind the mark: 41 00 in little-endian and 00 41 in
    // big-endian both give U+0041. A single byte left at the end has no partner and is dropped.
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
        // The mark is cut off here so that it does not show up as a character in the editor;
        // saving puts it back.
        form = TextForm::utf8;
        text = kx::pf_utf16_string(bytes.substr(3));
    } else {
        // 8-bit text as the system code page reads it.
        String wide;
        if (!kx::string_to_wide(a.data, wide, 0))
            wide.clear();
        text.assign(wide.data_w() ? wide.data_w() : u"", size_t(wide.length / 2));
    }
    // Unmarked bytes are searched for a zero directly. Marked text is searched after decoding,
    // because plain UTF-16 is full of zero bytes ("A" is 41 00) and would otherwise be refused.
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
    // Applies to every form, so a text that came with bare LF line ends is saved with CR LF, even
    // when the user changed nothing.
    text = crlf_units(text);
    std::string out;
    switch (form) {
    case TextForm::bytes: {
        String wide, narrow, back;
        wide.set_w(text.data(), int(text.size()));
        narrow = wide;
        // The text is narrowed to the system code page, widened again and compared with what was
        // typed. A character the page lacks comes back as '?' or another substitute, so the
        // comparison fails and the UTF-8 branch below is taken. Lengths are compared first, and an
        // empty text skips the comparison of the contents.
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
        // The length 2 is given because these bytes are data, not a text to be measured.
        out = big ? std::string("\xFE\xFF", 2) : std::string("\xFF\xFE", 2);
        for (char16_t u : text) {
            // U+20AC splits into lo AC and hi 20: little-endian writes AC 20, big-endian 20 AC.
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
