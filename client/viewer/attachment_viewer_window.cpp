// The attachment viewer window.

#include "client/viewer/attachment_viewer_window.h"
#include "client/viewer/viewer_strings.h"

#include "client/browser/html_save_trust.h"
#include "client/viewer/attachment_files.h"
#include "client/viewer/email_display.h"
#include "client/viewer/email_viewer_control.h"
#include "controls/kx_animated_image.h"
#include "controls/kx_text_control.h"
#include "controls/table/kx_table.h"
#include "controls/windows/kx_rich_edit.h"
#include "core/text/kx_charset.h"
#include "core/text/kx_codepage.h"
#include "core/values/kx_var.h"
#include "dialogs/kx_full_screen_window.h"
#include "system/config/kx_config.h"
#include "system/config/kx_globals_ini.h"
#include "system/shell/kx_shell_folders.h"
#include "window/kx_menu.h"
#include "draw/image/kx_image.h"
#include "draw/kx_device_context.h"
#include "files/io/kx_delete_at_exit.h"
#include "files/io/kx_file.h"
#include "files/io/kx_temp_file.h"
#include "html/kx_html_strip.h"
#include "message/kx_cracked_email.h"
#include "platform/text/pf_text_string.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/errors/kx_errors.h"
#include "system/shell/kx_shell.h"
#include "platform/win/pf_win.h"
#include "window/kx_message_box.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ostrel {

// Shows attachments of an email in one window, each as a page with a frame, a caption, a row of
// buttons and a control that suits its kind. attachment_viewer_show creates and prepares the
// window, gives it the email view's temporary folder, then adds the rows; attachment_add chooses
// and fills the controls, and layout alone places them. Button clicks, picture menus and the wheel
// all end in the same methods, which take a page's index and return false when it is out of range.
// A page's bytes are what copy, open and save use, while its angle and width drive what is drawn.
// Folder, position and background colour are read in prepare and written on closing.
const char* const ATTACHMENT_VIEWER_TITLE = "Korvex Attachment Viewer";

namespace {

using viewer_strings::wide_of;
using viewer_strings::kx_wide;
using viewer_strings::std_of;

// The active-content flags an HTML attachment is cleaned with.
constexpr uint32_t VIEWER_HTML_STRIP = 0x1073A;

// Changes ASCII letters only: 'P' (80) becomes 'p' (112). The bytes of a UTF-8 sequence lie above
// that range and pass through untouched, so a name in any script stays valid.
std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return s;
}

// Quotes are left as they are, because the result is only placed between pre tags; text meant for
// an attribute value would need them escaped too.
std::string escaped(const std::string& s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

// The bytes as UTF-16 by their charset (a UTF-16 mark decides first).
std::u16string text_of(const kx::String& bytes, const std::string& charset)
{
    // The casts to unsigned matter: a plain char may be signed, and then 0xFF would never compare
    // equal and the shifts below would spread the sign bit.
    const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.data);
    kx::String wide;
    // The length is tested first, so empty or one-byte input never has its bytes read here.
    if (bytes.length >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
        const bool big = b[0] == 0xFE;
        // Starts behind the two mark bytes and joins pairs: FF FE 41 00 gives U+0041, and so does
        // FE FF 00 41. A single byte left over at the end is dropped.
        std::u16string out;
        for (int i = 2; i + 1 < bytes.length; i += 2)
            out += static_cast<char16_t>(big ? (b[i] << 8 | b[i + 1]) : (b[i + 1] << 8 | b[i]));
        return out;
    }
    // An empty charset means windows-1252 here. The HTML branch of attachment_add passes "utf-8"
    // instead when the section names none, so the two defaults differ on purpose of the caller.
    int cp = kx::charset_codepage(charset.empty() ? "windows-1252" : charset.c_str());
    if (cp <= 0)
        cp = 1252;
    // A conversion that fails in the named code page is tried once more as 1252, so a wrong
    // charset label still has a chance to show text.
    if (!kx::string_to_wide(bytes, wide, cp))
        (void)kx::string_to_wide(bytes, wide, 1252);
    return wide_of(wide);
}

// A page's button: its click acts on the page that holds it (a command it
// posted would reach the window without saying which page).
class ViewerButton : public kx::ButtonControl {
public:
    bool click_hook() override
    {
        // Each page repeats the same command numbers, so the button hands over its own pointer and
        // button_clicked finds the page by it. With no valid viewer as parent the click counts as
        // not handled.
        auto* viewer = dynamic_cast<AttachmentViewerWindow*>(parent_get());
        return viewer && kx::WindowBase::is_valid(viewer) && viewer->button_clicked(this);
    }
};

} // namespace

AttachmentViewerWindow::AttachmentViewerWindow()
{
    title_w.clear();
    title_w.append_cstr_w(u"Korvex Attachment Viewer");
    size_fraction_set(0.7);
    ok.setup("OK", nullptr, VIEWER_OK, nullptr);
}

// Controls are detached from the window while they all still exist; the members are destroyed only
// after this body ends. The frame goes last of its page, after the controls it surrounds.
AttachmentViewerWindow::~AttachmentViewerWindow()
{
    for (auto& a : attachments) {
        if (a->content)
            a->content->window_detach();
        if (a->details)
            a->details->window_detach();
        for (auto& b : a->buttons)
            b->window_detach();
        if (a->group)
            a->group->window_detach();
    }
    ok.window_detach();
}

// Must succeed before anything is added: attachment_add puts controls on this window and may
// render a PDF into temp_folder. The style and default place are set only while there is no window
// yet.
bool AttachmentViewerWindow::prepare(kx::WindowBase* owner)
{
    parent = owner;
    if (!hwnd) {
        if (!style_set(2111 & ~0x800u))
            return false;
        const kx::Size area = work_area_size_get();
        if (area.width > 0 && area.height > 0) {
            // The default place is centred: a work area of 1000 x 800 gives a window of 700 x 640
            // from (150, 80) to (850, 720).
            const int w = area.width * 7 / 10, h = area.height * 8 / 10;
            rect_set(kx::Rect((area.width - w) / 2, (area.height - h) / 2, (area.width + w) / 2, (area.height + h) / 2));
            // The upper limit for zooming, four work areas wide but at least 1000: a width of 1920
            // gives 7680. When the work area is unknown, the member keeps the value it had.
            largest_width = std::max(area.width * 4, 1000);
        }
    }
    // Comes after the default rectangle, because the window position is among the exchanged
    // settings.
    settings_exchange(true);
    ok.parent_set(this);
    ok.shown_set(true);
    // Only a fallback: attachment_viewer_show replaces it with the email view's own folder before
    // adding pages.
    if (temp_folder.empty()) {
        const kx::String t = kx::temp_folder_w();
        temp_folder = kx::pf_utf8_string(wide_of(t)) + ATTACHMENT_TEMP_FOLDER_NAME;
    }
    return hwnd != 0;
}

void AttachmentViewerWindow::caption_show(ViewedAttachment& a)
{
    // The frame's caption is the first line; the rest (any script) below it.
    const size_t line_end = a.caption.find(u'\r');
    const std::string first = kx::pf_utf8_string(a.caption.substr(0, line_end));
    a.group->caption_set(first.c_str());
    // The + 2 steps over "\r\n". A caption of a single line leaves the details empty, and substr
    // with npos above then takes the whole caption.
    a.details->text_set_w(line_end == std::u16string::npos ? u"" : a.caption.substr(line_end + 2).c_str());
}

// Redraws a picture at the page's angle. Everything that can fail comes before the first change to
// the page, so on false the picture, bytes and caption are as before and the caller only has to
// put the angle back.
bool AttachmentViewerWindow::picture_rebuild(ViewedAttachment& a)
{
    auto* image = dynamic_cast<ViewerImageControl*>(a.content.get());
    if (!image)
        return false;
    // Each turn starts from the unturned bytes, not from the last result, so the angle is absolute
    // and repeated turns don't add up encoding losses. An empty unrotated means that bytes itself
    // was never replaced.
    kx::String bytes = a.unrotated.length > 0 ? a.unrotated : a.bytes;
    // The angle counts to the right while the rotation is given the complement: a page at 90
    // passes 270, one at 180 passes 180. At 0 the step is skipped and the original bytes are shown
    // again.
    if (a.angle != 0 && !kx::image_bytes_rotate(bytes, (360 - a.angle) % 360)) {
        attachment_ui().beep();
        return false;
    }
    kx::DIB dib;
    if (!kx::image_load_memory(bytes, dib)) {
        attachment_ui().beep();
        return false;
    }
    image->dib = dib;
    image->display_width = a.width;
    image->invalidate();
    // A page its opener takes back holds the picture as turned, in its
    // own format.
    if (a.source_row >= 0) {
        // The original must be set aside before bytes is overwritten, and only the first time; a
        // second copy would store a turned picture as the unturned one.
        if (a.unrotated.length == 0)
            a.unrotated = a.bytes;
        a.bytes.take(bytes);
        // Stays set once a turn was stored, even when later turns bring the picture back to angle
        // 0.
        a.modified = true;
    }
    // The caption tells the picture as shown: a quarter turn swaps its
    // sides, and the size is that of the bytes the page holds now.
    PictureFacts shown = a.facts;
    // The facts stay those of the unturned picture and only this copy is swapped: 800 x 600 reads
    // 600 x 800 at 90 or 270, and is unchanged at 180.
    if (a.angle % 180 != 0)
        std::swap(shown.width, shown.height);
    a.caption = attachment_view_caption(a.row, a.name, a.bytes.length) + picture_caption_extra(shown);
    caption_show(a);
    return true;
}

// Builds a page in two passes: first the controls and their data, then, once the page is in the
// list and its controls are on the window, the content that needs a window. It doesn't place
// anything; the caller runs layout afterwards.
void AttachmentViewerWindow::attachment_add(int row, const std::u16string& name, const std::string& type,
                                            const std::string& subtype, const std::string& charset,
                                            const kx::String& bytes, EmailViewerControl* source)
{
    auto a = std::make_unique<ViewedAttachment>();
    a->name = name;
    a->type = type;
    a->subtype = subtype;
    a->charset = charset;
    a->bytes = bytes;
    const std::string ext = lower(kx::pf_utf8_string(attachment_extension_of(name)));
    a->kind = attachment_view_kind(type, subtype, ext);
    a->row = row;
    a->caption = attachment_view_caption(row, name, bytes.length);
    a->group = std::make_unique<kx::GroupboxControl>();
    // The frame is drawn around the page's buttons and content, which are
    // the window's own: a press inside it is theirs, not the frame's.
    a->group->flags_set(kx::CONTROL_MOUSE_PASSIVE);
    // Buttons appear in the order of these calls, as layout places them from left to right. The
    // lambda refers to the local pointer a, so it must not be called once a has been moved into
    // the list.
    auto add_button = [&](const char* text, int32_t command, const char* tip) {
        auto b = std::make_unique<ViewerButton>();
        b->setup(text, nullptr, command, tip);
        if (command == VIEWER_ROTATE_LEFT || command == VIEWER_ROTATE_RIGHT)
            b->tips_set(command == VIEWER_ROTATE_LEFT ? "Rotate Left" : "Rotate Right", tip, nullptr, 0);
        a->buttons.push_back(std::move(b));
    };
    if (a->kind == ATTACHMENT_VIEW_IMAGE) {
        a->facts = picture_facts(bytes, ext);
        a->caption += picture_caption_extra(a->facts);
        const kx::Size area = work_area_size_get();
        // When the work area can't be read, a monitor width of 1280 is assumed, so the first width
        // doesn't depend on a zero.
        a->width = attachment_initial_width(a->facts.width, a->facts.height, area.width > 0 ? area.width : 1280);
        if (ext == "gif") {
            auto gif = std::make_unique<ViewerGifControl>();
            if (gif->gif_set(bytes)) {
                gif->natural_width = a->width;
                a->content = std::move(gif);
            }
        } else {
            auto image = std::make_unique<ViewerImageControl>();
            if (kx::image_load_memory(bytes, image->dib)) {
                image->display_width = a->width;
                a->content = std::move(image);
            }
        }
        // Reached when the bytes could not be decoded. The kind stays image, so picture_failed is
        // what keeps zoom and the picture sizing in layout away from the text control that takes
        // its place.
        if (!a->content) {
            a->picture_failed = true;
            auto text = std::make_unique<kx::TextControl>();
            text->text_set("Failed to display image.");
            a->content = std::move(text);
        } else {
            if (ext != "gif")
                add_button("Fullscreen", VIEWER_FULL_SCREEN, "View the image using the entire screen.");
            add_button("Enlarge", VIEWER_ZOOM_IN, "Increase the zoom.  This does not alter the attachment itself.");
            add_button("Shrink", VIEWER_ZOOM_OUT, "Decrease the zoom.  This does not alter the attachment itself.");
            add_button("Rotate\nLeft", VIEWER_ROTATE_LEFT, "Rotate the image 90 degrees to the left.");
            add_button("Rotate\nRight", VIEWER_ROTATE_RIGHT, "Rotate the image 90 degrees to the right.");
        }
    } else if (a->kind == ATTACHMENT_VIEW_MESSAGE) {
        auto view = std::make_unique<EmailViewerControl>();
        if (source)
            view->temp_folder = source->temp_folder_path();
        view->raw_text = bytes;
        a->content = std::move(view);
    } else if (a->kind == ATTACHMENT_VIEW_RTF) {
        auto rich = std::make_unique<kx::RichEditControl>();
        a->content = std::move(rich);
    } else if (a->kind == ATTACHMENT_VIEW_CSV) {
        auto table = std::make_unique<kx::TableControl>();
        const auto rows = attachment_csv_rows(bytes, charset, ext == "tsv" || subtype == "tab-separated-values");
        // The widest row decides the columns: rows of 3 and 5 cells give columns titled "1" to
        // "5", and the last two cells of the short row are simply not set.
        size_t columns = 0;
        for (const auto& r : rows)
            columns = std::max(columns, r.size());
        for (size_t c = 0; c < columns; c++)
            table->column_add(std::to_string(c + 1).c_str(), kx::TABLE_COLUMN_READ_ONLY, 0, 1.0);
        // The rows must exist before cells are written into them.
        table->row_count_set(static_cast<int>(rows.size()), 0, 0, 0);
        for (size_t r = 0; r < rows.size(); r++)
            for (size_t c = 0; c < rows[r].size(); c++)
                table->cell_text_set_w(static_cast<int>(r), static_cast<int>(c), rows[r][c].c_str());
        a->content = std::move(table);
    } else {
        auto html = std::make_unique<HtmlViewControl>();
        a->content = std::move(html);
        // Runs on the GUI thread and waits: at most 5 pages, and up to 20 seconds before the
        // renderer is ended. The page names are kept for the HTML built further down.
        if (a->kind == ATTACHMENT_VIEW_OTHER && ext == "pdf")
            a->pdf_pages = pdf_pages_render(bytes, temp_folder, 5, 20000);
    }
    add_button("Open", VIEWER_OPEN,
               "Open the attachment in whatever program is associated with the attachment's filename extension.");
    add_button("Save", VIEWER_SAVE, "Save the attachment to a file of your choosing.");
    add_button("Copy", VIEWER_COPY, "Copy the attachment's contents to the clipboard.");
    a->details = std::make_unique<kx::TextControl>();
    // Needs both the frame and the details control, so it comes after the last of them is created.
    caption_show(*a);
    attachments.push_back(std::move(a));

    // On the window, then filled (the HTML views need their window).
    ViewedAttachment& v = *attachments.back();
    v.group->parent_set(this);
    v.group->shown_set(true);
    v.details->parent_set(this);
    v.details->shown_set(true);
    v.content->parent_set(this);
    v.content->shown_set(true);
    for (auto& b : v.buttons) {
        b->parent_set(this);
        b->shown_set(true);
    }
    if (auto* html = dynamic_cast<HtmlViewControl*>(v.content.get())) {
        (void)html->ensure_created();
        // The restricted mode and the missing trust are set before html_set, so that they already
        // hold when the attachment's content is loaded.
        html->restricted_mode_set();
        html->host().content_trust_set(false);
        std::string doc;
        if (v.kind == ATTACHMENT_VIEW_HTML) {
            const std::string utf8 = kx::pf_utf8_string(text_of(bytes, charset.empty() ? "utf-8" : charset));
            kx::String h;
            h.set(utf8.data(), static_cast<int>(utf8.size()));
            // Remote content is stripped in addition to the active content. The charset falls back
            // to UTF-8 here and the text is handed on as UTF-8.
            doc = email_html_document(h, VIEWER_HTML_STRIP | kx::HTML_STRIP_REMOTE_CONTENT, {});
        } else if (ext == "pdf") {
            // The page HTML names its pictures relative to their folder, so the folder has to be
            // known before the document is set.
            html->host().local_folder_set(kx::pf_utf16_string(temp_folder));
            doc = pdf_pages_html(v.pdf_pages);
        } else {
            // Plain text and other types without a view of their own are shown as escaped text
            // that keeps its line breaks and wraps at the window's width.
            doc = "<pre style=\"white-space: pre-wrap; margin: .3em .5em\">" +
                  escaped(kx::pf_utf8_string(text_of(bytes, charset))) + "</pre>";
            email_html_document_complete(doc);
        }
        (void)html->html_set(doc);
    } else if (auto* rich = dynamic_cast<kx::RichEditControl*>(v.content.get())) {
        // Read at a size of 20, set once the control is on the window,
        // whose font it takes as it attaches.
        (void)rich->font_size_set(20);
        // Passed on as a C string, so the text ends at the first zero byte if the attachment holds
        // one.
        const std::string rtf = std_of(bytes);
        (void)rich->text_set(rtf.c_str());
    } else if (auto* view = dynamic_cast<EmailViewerControl*>(v.content.get())) {
        view->message_set(bytes);
    }
}

void AttachmentViewerWindow::attachments_add(EmailViewerControl& view, const std::vector<int>& rows)
{
    // A row without a section is skipped without a message. The layout runs once after the loop,
    // because the height of each page depends on how many there are.
    for (const int row : rows) {
        const kx::CrackedEmailSection* section = view.attachment_section(row);
        if (!section)
            continue;
        attachment_add(row, view.attachment_row_name(row), std_of(section->type), std_of(section->subtype),
                       std_of(section->charset), section->decoded, &view);
    }
    layout();
}

bool AttachmentViewerWindow::zoom(size_t i, bool enlarge)
{
    // zooming_ stops a zoom that is asked for while the layout of another is still running.
    if (i >= attachments.size() || zooming_)
        return false;
    ViewedAttachment& a = *attachments[i];
    if (a.kind != ATTACHMENT_VIEW_IMAGE || a.picture_failed)
        return false;
    zooming_ = true;
    a.width = attachment_zoom_width(a.width, enlarge, largest_width);
    if (auto* image = dynamic_cast<ViewerImageControl*>(a.content.get()))
        image->display_width = a.width;
    else if (auto* gif = dynamic_cast<kx::AnimatedImageControl*>(a.content.get()))
        gif->natural_width = a.width;
    layout();
    invalidate();
    zooming_ = false;
    return true;
}

// Returns the number of pages when nothing matches, null included, so callers test the result
// against attachments.size() before using it as an index.
size_t AttachmentViewerWindow::attachment_of(const kx::Control* content) const
{
    for (size_t i = 0; i < attachments.size(); i++)
        if (content && attachments[i]->content.get() == content)
            return i;
    return attachments.size();
}

// Reports the wheel as used once the picture is found, even if zoom refuses, for instance for a
// picture that failed to load. Zero notches are left to the caller.
bool AttachmentViewerWindow::picture_wheel(const kx::Control* picture, double notches)
{
    const size_t i = attachment_of(picture);
    if (i >= attachments.size() || notches == 0)
        return false;
    (void)zoom(i, notches < 0);
    return true;
}

// Receives the choices of a picture's context menu, with the picture as the control, which is how
// the page is known. A handled command returns true whether or not its action succeeded; failures
// are reported by the actions themselves.
bool AttachmentViewerWindow::control_command_hook(kx::Control* c, int32_t id)
{
    const size_t i = attachment_of(c);
    if (i >= attachments.size() || attachments[i]->kind != ATTACHMENT_VIEW_IMAGE)
        return kx::WindowBase::control_command_hook(c, id);
    switch (id) {
    case VIEWER_ZOOM_IN: (void)zoom(i, true); return true;
    case VIEWER_ZOOM_OUT: (void)zoom(i, false); return true;
    case VIEWER_COPY: (void)copy(i); return true;
    case VIEWER_OPEN: (void)open(i); return true;
    case VIEWER_SAVE: (void)save(i); return true;
    default: return kx::WindowBase::control_command_hook(c, id);
    }
}

// Shared by the still and the animated picture. The ids must be among those handled in
// control_command_hook, or the choice falls through to the base window.
void viewer_picture_menu_add(kx::Menu& menu)
{
    (void)menu.option_add("Zoom in", VIEWER_ZOOM_IN, nullptr, 0);
    (void)menu.option_add("Zoom out", VIEWER_ZOOM_OUT, nullptr, 0);
    (void)menu.option_add("Copy attachment", VIEWER_COPY, nullptr, 0);
    (void)menu.option_add("Open attachment", VIEWER_OPEN, nullptr, 0);
    (void)menu.option_add("Save attachment", VIEWER_SAVE, nullptr, 0);
}

namespace {

// Returns false when the picture's parent is not a live viewer, so the wheel is then not claimed.
bool wheel_to_viewer(kx::Control& picture, double notches)
{
    auto* viewer = dynamic_cast<AttachmentViewerWindow*>(picture.parent_get());
    return viewer && kx::WindowBase::is_valid(viewer) && viewer->picture_wheel(&picture, notches);
}

} // namespace

bool ViewerImageControl::context_menu_build(kx::Menu& menu, uint32_t source, kx::Point at)
{
    // A control without a picture offers only the base menu, since there is nothing to zoom or
    // copy.
    if (picture_empty())
        return kx::Control::context_menu_build(menu, source, at);
    viewer_picture_menu_add(menu);
    return kx::Control::context_menu_build(menu, source, at);
}

bool ViewerImageControl::mouse_wheel_own(int, int, double notches) { return wheel_to_viewer(*this, notches); }

bool ViewerGifControl::context_menu_build(kx::Menu& menu, uint32_t source, kx::Point at)
{
    viewer_picture_menu_add(menu);
    return kx::Control::context_menu_build(menu, source, at);
}

bool ViewerGifControl::mouse_wheel_own(int, int, double notches) { return wheel_to_viewer(*this, notches); }

// Only still pictures turn; other content returns false at the cast below. A rotation that fails
// still returns true, after picture_rebuild has beeped and the old angle is back.
bool AttachmentViewerWindow::rotate(size_t i, bool right)
{
    if (i >= attachments.size())
        return false;
    ViewedAttachment& a = *attachments[i];
    if (!dynamic_cast<ViewerImageControl*>(a.content.get()))
        return false;
    const int32_t was = a.angle;
    // A left turn is added as 270 to keep the angle in 0 to 270: left from 0 gives 270, and right
    // from 270 gives 0.
    a.angle = (a.angle + (right ? 90 : 270)) % 360;
    if (!picture_rebuild(a))
        a.angle = was;
    layout();
    invalidate();
    return true;
}

// Tries the richest form first: a bitmap for pictures, then text for text types, otherwise a
// temporary file put on the clipboard. A picture whose bitmap isn't accepted goes on to the later
// forms, and a beep tells that none worked.
bool AttachmentViewerWindow::copy(size_t i)
{
    if (i >= attachments.size())
        return false;
    ViewedAttachment& a = *attachments[i];
    // Takes the bitmap on display, so a turned picture is copied as turned, at its full size and
    // not at the zoomed width.
    if (auto* image = dynamic_cast<ViewerImageControl*>(a.content.get()))
        if (image->dib.data.length > 0 && kx::clipboard_set_dib(image->dib.data))
            return true;
    // A GIF's frames: its first goes as the bitmap.
    if (dynamic_cast<ViewerGifControl*>(a.content.get())) {
        kx::DIB first;
        if (kx::image_load_memory(a.bytes, first) && first.data.length > 0 && kx::clipboard_set_dib(first.data))
            return true;
    }
    const bool text = a.type == "text";
    if (text) {
        if (kx::clipboard_set_text_w(kx_wide(text_of(a.bytes, a.charset))))
            return true;
    } else {
        std::u16string error;
        std::u16string name = attachment_safe_name(a.name);
        if (attachment_folder_make(temp_folder, error)) {
            const std::string path = attachment_file_write_unique(temp_folder, name, a.bytes, error);
            if (!path.empty()) {
                // The clipboard holds only the path, so the file has to remain after this call; it
                // is removed at exit instead.
                kx::file_delete_at_exit(kx_wide(kx::pf_utf16_string(path)));
                if (attachment_ui().clipboard_files({path}))
                    return true;
            }
        }
    }
    attachment_ui().beep();
    return false;
}

bool AttachmentViewerWindow::open(size_t i)
{
    if (i >= attachments.size())
        return false;
    ViewedAttachment& a = *attachments[i];
    std::u16string name = attachment_safe_name(a.name);
    const std::string mime = a.type + "/" + a.subtype;
    // Checked before any file is written, since the system picks the program by the extension.
    if (!attachment_extension_ensure(name, mime)) {
        (void)attachment_ui().box(this, "Open Attachment", attachment_no_extension_text(name), kx::MESSAGE_BOX_ERROR,
                                  false, {});
        return false;
    }
    std::u16string error;
    std::string path;
    if (attachment_folder_make(temp_folder, error))
        path = attachment_file_write_unique(temp_folder, name, a.bytes, error);
    // Covers both a folder that couldn't be made and a write that failed, as path is left empty in
    // either case.
    if (path.empty()) {
        (void)attachment_ui().box(this, "Error", u"Failed to save the attachment to a temporary file.",
                                  kx::MESSAGE_BOX_ERROR, false, {});
        return false;
    }
    // Registered before opening, so the file is removed at exit even when no program could be
    // started. It can't be deleted here, as the other program may still be reading it.
    kx::file_delete_at_exit(kx_wide(kx::pf_utf16_string(path)));
    if (!attachment_ui().open(path, error)) {
        (void)attachment_ui().box(this, "Open Attachment",
                                  u"Failed to open temporary file \"" + kx::pf_utf16_string(path) + u"\".\r\n\r\n" + error,
                                  kx::MESSAGE_BOX_ERROR, false, {});
        return false;
    }
    return true;
}

bool AttachmentViewerWindow::save(size_t i)
{
    if (i >= attachments.size())
        return false;
    ViewedAttachment& a = *attachments[i];
    std::u16string folder = save_folder.empty() ? wide_of(kx::documents_folder_w()) : save_folder;
    std::u16string path = folder + (folder.empty() || folder.back() == u'/' ? u"" : u"/") + attachment_safe_name(a.name);
    std::u16string filter = u"All Files (*.*)";
    // The zero characters separate the label from its pattern and are appended one by one, because
    // a string built from a literal pointer would stop at the first of them.
    filter += u'\0';
    filter += u"*.*";
    filter += u'\0';
    if (!attachment_ui().save_dialog(this, path, filter, u"", "Save Attachment"))
        return false;
    const size_t slash = path.rfind(u'/');
    // Remembered for the next save, and kept in the settings when the window closes.
    // "/home/x/a.txt" gives "/home/x", while "/a.txt" keeps the "/" of the root.
    if (slash != std::u16string::npos)
        save_folder = path.substr(0, slash == 0 ? 1 : slash);
    kx::File f;
    // This local ok hides the window's OK button of the same name for the rest of the method.
    bool ok = f.open_w(path.c_str(), kx::FILE_CREATE_ALWAYS | kx::FILE_NO_READ) == 0;
    // An empty attachment skips the write and leaves an empty file, which counts as success.
    ok = ok && (a.bytes.length == 0 || f.write(a.bytes.data, a.bytes.length));
    // close stands first so that it runs even after a failed write, and its own failure counts
    // too.
    ok = f.close() && ok;
    if (!ok)
        (void)attachment_ui().box(this, "Save Attachment",
                                  u"Failed to save attachment.\r\n\r\nFilepath: " + path + u"\r\nError: " +
                                      wide_of(kx::last_error_text_w()),
                                  kx::MESSAGE_BOX_ERROR, false, {});
    return ok;
}

bool AttachmentViewerWindow::full_screen(size_t i)
{
    if (i >= attachments.size())
        return false;
    auto* image = dynamic_cast<ViewerImageControl*>(attachments[i]->content.get());
    if (!image || image->dib.info.width <= 0)
        return false;
    kx::FullScreenPictureWindow w;
    // The window gets a pointer to the control's bitmap, not a file, so it shows the picture as
    // turned. The page must stay in place until run returns.
    w.picture_set(&image->dib);
    w.run(this);
    return true;
}

// Finds the page by comparing pointers, as the command alone doesn't tell which page was clicked.
// The result of the action is dropped: a click on a known button counts as handled either way.
bool AttachmentViewerWindow::button_clicked(kx::Control* c)
{
    if (c == &ok) {
        (void)destroy(0);
        return true;
    }
    for (size_t i = 0; i < attachments.size(); i++)
        for (auto& b : attachments[i]->buttons) {
            if (b.get() != c)
                continue;
            switch (b->command) {
            case VIEWER_ZOOM_IN: (void)zoom(i, true); break;
            case VIEWER_ZOOM_OUT: (void)zoom(i, false); break;
            case VIEWER_ROTATE_LEFT: (void)rotate(i, false); break;
            case VIEWER_ROTATE_RIGHT: (void)rotate(i, true); break;
            case VIEWER_FULL_SCREEN: (void)full_screen(i); break;
            case VIEWER_OPEN: (void)open(i); break;
            case VIEWER_SAVE: (void)save(i); break;
            case VIEWER_COPY: (void)copy(i); break;
            default: break;
            }
            return true;
        }
    return kx::WindowBase::button_clicked(c);
}

void AttachmentViewerWindow::command(int32_t id)
{
    switch (id) {
    case VIEWER_WHITE_BACKGROUND:
        white_background = !white_background;
        invalidate();
        return;
    case VIEWER_OK: (void)destroy(0); return;
    default: kx::WindowBase::command(id);
    }
}

// One routine for both directions, so that names and order can't drift apart. If the group can't
// be opened, the current values stay.
void AttachmentViewerWindow::settings_exchange(bool loading)
{
    kx::IniSerializer ini;
    ini.file = kx::globals_ini_path();
    ini.saving = loading ? 0 : 1;
    if (!ini.begin_group("AttachmentViewer"))
        return;
    kx::Var folder;
    (void)folder.set_wide_string_n(save_folder.data(), static_cast<int>(save_folder.size()));
    // The value call comes before the test of loading because it must run when saving too; only
    // its result is ignored then. A value that isn't found leaves the member as it was.
    if (ini.value_utf16("AttachmentFilepath", folder) && loading)
        save_folder = wide_of(folder.to_string_w());
    (void)position_exchange(&ini, "WindowPos");
    (void)kx::WindowBase::options_exchange(ini);
    kx::Var white(white_background);
    if (ini.value("WhiteBackground", white) && loading)
        white_background = white.as_int() != 0;
}

void AttachmentViewerWindow::window_menu_extend(kx::Menu* menu)
{
    kx::WindowBase::window_menu_extend(menu);
    // The menu is given the address of this flag, so it is a member and not a local, and it is
    // refreshed each time the menu is built.
    white_menu_flag_ = white_background ? 1 : 0;
    (void)menu->check_option_add("White background", VIEWER_WHITE_BACKGROUND, &white_menu_flag_, 0);
}

void AttachmentViewerWindow::on_closing()
{
    // Saved before the base class goes on closing, while the window's position can still be read.
    settings_exchange(false);
    kx::WindowBase::on_closing();
}

void AttachmentViewerWindow::own_background_paint(kx::DeviceContext& dc)
{
    if (white_background) {
        (void)dc.rect_fill(client_rect_logical_get(), 0xFFFFFF);
        return;
    }
    kx::WindowBase::own_background_paint(dc);
}

// Places everything from the client size and the current captions, so it has to run again after
// pages are added, zoomed or turned. Before the window exists there is nothing to measure.
void AttachmentViewerWindow::layout()
{
    kx::WindowBase::layout();
    if (!hwnd)
        return;
    const kx::Rect c = client_rect_logical_get();
    const int line = std::max(ok.line_height_get(), 12);
    // Two text lines high, because the rotate buttons have a line break in their label.
    const int button_h = line * 2 + 10;
    const int ok_h = line + 14;
    ok.rect_set(kx::Rect(c.right - 100, c.bottom - ok_h - 4, c.right - 8, c.bottom - 6));
    const int n = static_cast<int>(attachments.size());
    if (n == 0)
        return;
    const int top = c.top + 4, bottom = c.bottom - ok_h - 10;
    // Pages share the height equally but get at least eight lines each: with a line of 16 and 600
    // units, three pages get 200 each, while ten get 128 instead of 60.
    const int each = std::max((bottom - top) / n, line * 8);
    int y = top;
    for (auto& ap : attachments) {
        ViewedAttachment& a = *ap;
        // Counts line breaks: the three-line caption holds two, so with a line of 16 its height is
        // 3 * 16 + 8 = 56.
        int lines = 1;
        for (char16_t ch : a.caption)
            lines += ch == u'\n';
        const int caption_h = lines * line + 8;
        const kx::Rect g(c.left + 6, y, c.right - 6, y + each - 6);
        a.group->rect_set(g);
        a.details->rect_set(kx::Rect(g.left + 8, g.top + line + 2, g.right - 8, g.top + caption_h - 1));
        int bx = g.left + 8;
        const int by = g.top + caption_h;
        for (auto& b : a.buttons) {
            const int w = std::max(b->natural_width_get() + 16, 72);
            b->rect_set(kx::Rect(bx, by, bx + w - 1, by + button_h - 1));
            bx += w + 4;
        }
        kx::Rect content(g.left + 8, by + button_h + 6, g.right - 8, g.bottom - 8);
        if (a.kind == ATTACHMENT_VIEW_IMAGE && !a.picture_failed) {
            // The picture at its displayed width and the height that keeps
            // its shape (as turned), made smaller as a whole where the
            // group has less room.
            int pw = a.facts.width, ph = a.facts.height;
            if (auto* image = dynamic_cast<ViewerImageControl*>(a.content.get()); image && image->dib.info.width > 0) {
                pw = image->dib.info.width;
                // A DIB's height is negative when its rows are stored from the top down, so only
                // the amount is used.
                ph = std::abs(image->dib.info.height);
            }
            const int room_w = content.right - content.left + 1, room_h = content.bottom - content.top + 1;
            int w = std::max(std::min(a.width, room_w), 10);
            if (pw > 0 && ph > 0 && room_h > 0) {
                // For a 1600 x 1200 picture shown 800 wide in a room of 600 x 300: the width is
                // cut to 600, which needs a height of 450; that is too much, so the height becomes
                // 300 and the width 400. The page's own width stays 800 for when there is more
                // room.
                int h = static_cast<int>(std::lround(double(w) * ph / pw));
                if (h > room_h) {
                    h = room_h;
                    w = std::max(static_cast<int>(std::lround(double(h) * pw / ph)), 1);
                }
                // The rectangle's right and bottom edges belong to it, hence the - 1 here and the
                // + 1 where the room is measured.
                content.bottom = content.top + std::max(h, 1) - 1;
            }
            content.right = content.left + w - 1;
        }
        a.content->rect_set(content);
        a.content->layout_invalidate();
        a.content->layout();
        // Columns are fitted only after the table has its rectangle.
        if (auto* table = dynamic_cast<kx::TableControl*>(a.content.get()))
            (void)table->columns_fit(1, 0);
        y += each;
    }
}

namespace {

// Called with each viewer once its pages are in place; null means nobody listens.
AttachmentViewerShownFn g_shown = nullptr;

// The open viewers; a closed one goes when the next opens.
std::vector<std::unique_ptr<AttachmentViewerWindow>>& viewers()
{
    static std::vector<std::unique_ptr<AttachmentViewerWindow>> list;
    return list;
}

} // namespace

// The order matters: the folder is set before the pages that write into it, and the window is
// shown before it is filled. The window joins the list last, so one that couldn't be prepared is
// simply dropped.
void attachment_viewer_show(EmailViewerControl& view, const std::vector<int>& rows)
{
    auto& list = viewers();
    // A viewer can't delete itself while one of its own methods is running, so closed ones, known
    // by their empty window handle, are removed here.
    list.erase(std::remove_if(list.begin(), list.end(), [](const auto& w) { return w->hwnd == 0; }), list.end());
    auto w = std::make_unique<AttachmentViewerWindow>();
    if (!w->prepare(view.parent_get()))
        return;
    w->temp_folder = view.temp_folder_path();
    w->shown_set(true);
    w->attachments_add(view, rows);
    w->activate();
    if (g_shown)
        g_shown(*w);
    list.push_back(std::move(w));
}

void AttachmentViewerWindow::shown_notify()
{
    if (g_shown)
        g_shown(*this);
}

// Returns the previous hook, so a caller can put it back when done; null turns the notice off.
AttachmentViewerShownFn attachment_viewer_shown_hook_set(AttachmentViewerShownFn fn)
{
    const AttachmentViewerShownFn old = g_shown;
    g_shown = fn;
    return old;
}

// The command is posted, not sent, so this returns before the viewers have acted on it and they
// may still be open right afterwards.
void attachment_viewers_close()
{
    kx::attachment_viewers_enum(
        [](kx::HWND window, void*) {
            (void)kx::pf_post_message(window, kx::PF_WM_COMMAND, 11140, 0);
            return true;
        },
        nullptr);
}

} // namespace ostrel
