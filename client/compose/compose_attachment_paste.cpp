// Paste (16456): the clipboard's file list, picture or text as attachments.

#include "client/compose/client_compose_window.h"
#include "client/compose/compose_text.h"
#include "client/compose/compose_window.h"

#include "client/client_settings.h"
#include "core/numbers/kx_number_words.h"
#include "core/text/kx_codepage.h"
#include "dialogs/kx_busy_window.h"
#include "dialogs/kx_choice_windows.h"
#include "dialogs/kx_input_window.h"
#include "draw/image/kx_dib.h"
#include "draw/image/kx_image.h"
#include "draw/kx_packed_dib.h"
#include "platform/text/pf_text_string.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/process/kx_pump.h"
#include "window/kx_message_box.h"
#include "system/sound/kx_sound_thread.h"

#include <atomic>
#include <cstdlib>
#include <string>

namespace ostrel {

using kx::String;

namespace {

// The order is that of the stored "PasteImageFormat" value. The cases of the conversion switch and
// k_extensions in attachment_paste follow it too, so all of them have to change together.
const char* const k_formats[] = {"BMP", "GIF", "PNG", "JPG"};

// The JPEG quality question: the note shows the size the picture takes
// at the quality typed.
class JpgQualityWindow : public kx::NumberInputWindow {
public:
    // Keeps a reference, not a copy: the picture must outlive the window, as the caller's bmp does
    // in system_paste_ask.
    explicit JpgQualityWindow(const String& bmp) : bmp_(bmp) {}
    // Fills the note once at the start, so the size for the proposed quality shows before anything
    // is typed.
    void on_create() override
    {
        kx::NumberInputWindow::on_create();
        note_update();
    }
    void control_change_after(kx::Control* c) override
    {
        kx::NumberInputWindow::control_change_after(c);
        note_update();
    }
    // Converts the whole picture at the typed quality just to measure it; the result is thrown
    // away, and attachment_paste converts again after the answer. An empty box reads as 0, which
    // is out of range, so the failure text shows without a conversion being tried.
    void note_update()
    {
        const int quality = std::atoi(std_of(value_get()).c_str());
        String jpeg;
        std::string text = "Failed to convert to JPG!";
        if (quality >= 1 && quality <= 100 && kx::image_bytes_to_jpeg(bmp_, jpeg, quality)) {
            char buffer[64];
            (void)kx::byte_size_format(buffer, int(sizeof buffer), jpeg.length);
            text = buffer;
        }
        note_text_set(kx::pf_utf16_string(text).c_str());
    }

private:
    const String& bmp_;
};

// One function for the four questions. The name questions read and write name, the other two
// number, each with the proposal coming in and the answer going out; both stay unchanged on a
// cancel. bmp matters only to the quality question.
bool system_paste_ask(ComposeWindow& window, ComposePasteQuestion question, const String& bmp, std::u16string& name,
                      int& number)
{
    switch (question) {
    case ComposePasteQuestion::picture_name:
    case ComposePasteQuestion::text_name: {
        const bool picture = question == ComposePasteQuestion::picture_name;
        kx::InputWindow w;
        w.editbox_get()->wide_set();
        w.label.text_set("Filename:");
        w.placement.text_units_set(93.5, 19);
        String initial;
        initial.set_w(name.data(), int(name.size()));
        if (!w.run(&window, "Paste Attachment",
                   picture ? "Please enter the filename of the image attachment.  The extension is optional."
                           : "Please enter the filename of the attachment.",
                   256, kx::INPUT_UTF16 | 0x7000000, &initial))
            return false;
        const String value = w.value_get();
        name.assign(value.data_w() ? value.data_w() : u"", size_t(value.length / 2));
        return true;
    }
    case ComposePasteQuestion::format: {
        kx::ListChoiceWindow w;
        for (const char* f : k_formats)
            w.entry_add(f);
        w.placement.text_units_set(76.5, 19);
        int32_t index = number;
        // A negative index means that no entry was chosen, and is treated like a cancel.
        if (!w.choose(&window, "Paste Attachment", "Please choose the desired image format.", index, 0xF000000) ||
            index < 0)
            return false;
        number = index;
        return true;
    }
    case ComposePasteQuestion::jpg_quality: {
        JpgQualityWindow w(bmp);
        w.label.text_set("Quality:");
        w.editbox_get()->range_set(1, 100);
        w.placement.text_units_set(76.5, 19);
        int32_t value = number;
        if (!w.run(&window, "Paste Attachment", "Please specify the JPG quality (1-100).", value, 3, 0xF000000))
            return false;
        // Brings the answer into range whatever was typed: 0 becomes 1 and 250 becomes 100.
        number = value < 1 ? 1 : value > 100 ? 100 : value;
        return true;
    }
    }
    return false;
}

std::atomic<ComposePasteAsk> g_paste_ask{system_paste_ask};

std::u16string units_of(const String& wide)
{
    return std::u16string(wide.data_w() ? wide.data_w() : u"", size_t(wide.length / 2));
}

// The extension of a name, without its dot; empty without one.
std::u16string extension_of(const std::u16string& name)
{
    // Only the last dot counts: "scan.final.png" gives "png". A slash or backslash behind it means
    // that the dot belongs to a folder, so "dir.v2\photo" has no extension.
    const size_t dot = name.rfind(u'.');
    if (dot == std::u16string::npos || name.find_first_of(u"/\\", dot) != std::u16string::npos)
        return std::u16string();
    return name.substr(dot + 1);
}

// The index in k_formats, ASCII case ignored: "Jpg" gives 3. "jpeg" is not in the list and gives
// -1, and so does an empty extension, which is why the caller tests for an empty one separately.
int format_of(const std::u16string& extension)
{
    std::string e = kx::pf_utf8_string(extension);
    for (char& c : e)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    for (int i = 0; i < 4; ++i)
        if (e == k_formats[i])
            return i;
    return -1;
}

} // namespace

ComposePasteAsk compose_paste_ask_set(ComposePasteAsk ask)
{
    return g_paste_ask.exchange(ask ? ask : system_paste_ask);
}

// Names the charset by the byte-order mark alone; null without one. It is asked about pictures
// too, and they give null: a JPEG starts with FF D8, which differs from the UTF-16 mark FF FE in
// the second byte. The length is tested before the bytes are read, so empty data is fine.
const char* compose_paste_charset(const String& data)
{
    const auto* b = reinterpret_cast<const unsigned char*>(data.data ? data.data : "");
    if (data.length >= 2 && b[0] == 0xFF && b[1] == 0xFE)
        return "utf-16";
    if (data.length >= 2 && b[0] == 0xFE && b[1] == 0xFF)
        return "unicodeFFFE";
    if (data.length >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        return "utf-8";
    return nullptr;
}

// Takes the first thing the clipboard offers, in the order files, picture, text. Only an
// unsupported image extension repeats the loop; the other paths return. Each question runs
// messages, so self is tested after it before a member is touched.
void ComposeWindow::attachment_paste()
{
    const kx::WindowRef self(this);
    for (;;) {
        if (kx::clipboard_is_empty()) {
            (void)kx::system_sound_play_hand();
            return;
        }
        attachments_item_select();
        kx::Vector<String> files;
        if (kx::clipboard_get_files(files, kx::CLIPBOARD_FILES_WIDE) && files.count > 0) {
            // Many or large files take a while: the busy window names each
            // and its Abort stops before the next.
            kx::BusyWindow busy;
            busy.open(this, "Paste Attachment", "Adding", kx::BUSY_ABORT_BUTTON | kx::BUSY_ABORT_AT_ONCE);
            compose_busy_seen(busy);
            (void)attachment_table.rows_select_all(false, false);
            for (int i = 0; i < files.count && self.alive(); ++i) {
                const std::u16string path = units_of(*files.at(i));
                busy.text_set_w((u"Adding " + path).c_str());
                compose_busy_seen(busy);
                (void)kx::messages_pump();
                // The pump above may have closed the compose window or delivered the click on
                // Abort, so both are tested before the next file is added. Files added earlier
                // stay attached.
                if (!self.alive() || busy.aborted())
                    break;
                (void)attachment_add_file_w(path, ATTACHMENT_ADD_SELECT);
            }
            busy.close();
            return;
        }
        String dib;
        const bool picture = kx::clipboard_get_dib(dib) && dib.length > 0;
        String data;
        if (!picture) {
            String wide, narrow;
            if (!kx::clipboard_get_text_w(wide))
                wide.clear();
            if (!kx::clipboard_get_text(narrow))
                narrow.clear();
            // The clipboard is not empty but holds none of the three kinds, so there is nothing to
            // attach.
            if (wide.length == 0 && narrow.length == 0) {
                (void)kx::system_sound_play_hand();
                return;
            }
            String widened;
            if (!kx::string_to_wide(narrow, widened, 0))
                widened.clear();
            // The 8-bit text is kept when it says the same as the UTF-16 one: "abc" is attached as
            // 3 bytes without a mark. When the two differ, for instance because the code page
            // lacks a character, the UTF-16 text is taken. A failed widening leaves widened empty
            // and leads there as well.
            if (wide.length > 0 && units_of(wide) != units_of(widened)) {
                // The mark is what makes compose_paste_charset answer "utf-16" for these bytes
                // below, and attachment_edit recognise them later.
                data.set("\xFF\xFE", 2);
                data.append_bytes(wide.data, wide.length);
            } else {
                data = narrow;
            }
        }
        // The proposed "image" has no extension on purpose of the flow below: accepting it as it
        // stands leads to the format question.
        std::u16string name = picture ? u"image" : u"file.txt";
        int unused = 0;
        if (!g_paste_ask.load()(*this, picture ? ComposePasteQuestion::picture_name : ComposePasteQuestion::text_name,
                                dib, name, unused) ||
            !self.alive())
            return;
        if (picture) {
            const std::u16string extension = extension_of(name);
            int format = format_of(extension);
            if (!extension.empty() && format < 0) {
                const std::u16string text = u"The image extension \"" + extension +
                                            u"\" is not supported.  It must be BMP, GIF, PNG, or JPG.";
                message_box_w(u"Paste Attachment", text.c_str(), 0, nullptr);
                if (!self.alive())
                    return;
                // Starts over from the top: the clipboard is read again and the name question
                // proposes "image" once more.
                continue;
            }
            // A block that does not hold the rows its header claims is no
            // picture, whatever the image library would make of it.
            if (!kx::packed_dib_check(dib)) {
                message_box("Error", "Failed to convert image.", kx::MESSAGE_BOX_ERROR, nullptr);
                return;
            }
            // A DIB on the clipboard has no file header. It is built on a copy, and the later
            // questions and conversions all work from bmp.
            String bmp = dib;
            kx::DIB::bmp_file_build(bmp);
            if (extension.empty()) {
                SettingValue& kept = compose_setting(COMPOSE_SETTING_PASTE_IMAGE_FORMAT);
                // A stored value outside 0 to 3 falls back to 0 (BMP), so the question never
                // starts at an entry that does not exist.
                int chosen = kept.number() >= 0 && kept.number() <= 3 ? kept.number() : 0;
                if (!g_paste_ask.load()(*this, ComposePasteQuestion::format, bmp, name, chosen) || !self.alive())
                    return;
                // Remembered only after an answer; a format given by a typed extension does not
                // change the setting.
                kept.number_set(chosen);
                format = chosen;
            }
            bool converted = true;
            switch (format) {
            case 0: data = bmp; break;
            case 1:
                // The GIF conversion works in place, so it gets a copy, unlike the PNG and JPG
                // ones, which write to a separate result.
                data = bmp;
                converted = kx::image_bytes_to_gif(data);
                break;
            case 2: converted = kx::image_bytes_to_png(bmp, data); break;
            default: {
                // Proposes the quality last used in this window, or 100 when jpg_quality is out of
                // range. A cancel here drops the whole paste and leaves jpg_quality as it was.
                int quality = jpg_quality >= 1 && jpg_quality <= 100 ? jpg_quality : 100;
                if (!g_paste_ask.load()(*this, ComposePasteQuestion::jpg_quality, bmp, name, quality) ||
                    !self.alive())
                    return;
                jpg_quality = quality;
                converted = kx::image_bytes_to_jpeg(bmp, data, quality);
                break;
            }
            }
            if (!converted || data.length <= 0) {
                message_box("Error", "Failed to convert image.", kx::MESSAGE_BOX_ERROR, nullptr);
                return;
            }
            // A typed extension stays as the user wrote it. Otherwise the chosen format supplies
            // one: "image" with format 2 becomes "image.png".
            if (extension.empty()) {
                static const char16_t* const k_extensions[] = {u".bmp", u".gif", u".png", u".jpg"};
                name += k_extensions[format];
            }
        }
        (void)attachment_table.rows_select_all(false, false);
        (void)attachment_add_w(name.c_str(), data, nullptr, ATTACHMENT_ADD_SELECT, compose_paste_charset(data));
        return;
    }
}

namespace {

// Unlike the other hooks this one has no stock function: null means that nobody is told.
std::atomic<ComposeBusySeen> g_busy_seen{nullptr};

} // namespace

ComposeBusySeen compose_busy_seen_set(ComposeBusySeen seen) { return g_busy_seen.exchange(seen); }

// The pointer is loaded once into a local, so a change of the hook between the test and the call
// cannot lead to a call through null.
void compose_busy_seen(kx::BusyWindow& busy)
{
    if (const ComposeBusySeen seen = g_busy_seen.load())
        seen(busy);
}

} // namespace ostrel
