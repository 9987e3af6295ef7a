#pragma once
// The attachment viewer: the selected attachments one below the other,
// each in a captioned group with its content and its buttons. Pictures can
// be zoomed, rotated and shown full screen; HTML (cleaned, no scripts, no
// remote loads), text, RTF, CSV and attached messages are shown read-only;
// a PDF's first pages are drawn into pictures. Nothing of an attachment is
// ever run, so this is safe for every kind.
//
// GUI thread only.

#include "client/viewer/attachment_view.h"
#include "controls/kx_animated_image.h"
#include "controls/kx_button.h"
#include "controls/kx_group_box.h"
#include "controls/kx_image_control.h"
#include "controls/kx_text_control.h"
#include "draw/image/kx_dib.h"
#include "window/kx_window_base.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ostrel {

class EmailViewerControl;

extern const char* const ATTACHMENT_VIEWER_TITLE;

// Control commands of the viewer's groups.
constexpr int32_t VIEWER_ZOOM_IN = 11013;
constexpr int32_t VIEWER_ZOOM_OUT = 11014;
constexpr int32_t VIEWER_OPEN = 11374;
constexpr int32_t VIEWER_SAVE = 11375;
constexpr int32_t VIEWER_COPY = 11502;
constexpr int32_t VIEWER_FULL_SCREEN = 11519;
constexpr int32_t VIEWER_ROTATE_LEFT = 11526;
constexpr int32_t VIEWER_ROTATE_RIGHT = 11527;
constexpr int32_t VIEWER_WHITE_BACKGROUND = 11094;
constexpr int32_t VIEWER_OK = 11021;

// The entries a picture's context menu adds: "Zoom in", "Zoom out", "Copy
// attachment", "Open attachment", "Save attachment"; each goes to the
// viewer as a control command of the picture.
void viewer_picture_menu_add(kx::Menu& menu);

// A picture control showing a DIB of its own; the wheel over it zooms
// (forward shrinks, backward enlarges).
class ViewerImageControl : public kx::ImageControl {
public:
    kx::DIB dib;
    kx::DIB* picture_dib_get() override { return dib.info.width > 0 ? &dib : nullptr; }
    bool context_menu_build(kx::Menu& menu, uint32_t source, kx::Point at) override;
    bool mouse_wheel_own(int x, int y, double notches) override;
};

// A GIF's frames, with the same menu and wheel.
class ViewerGifControl : public kx::AnimatedImageControl {
public:
    bool context_menu_build(kx::Menu& menu, uint32_t source, kx::Point at) override;
    bool mouse_wheel_own(int x, int y, double notches) override;
};

struct ViewedAttachment {
    int32_t kind = ATTACHMENT_VIEW_OTHER;
    kx::String bytes;
    std::u16string name;
    std::string type, subtype, charset;
    int32_t row = 0; // the number the caption shows, less one
    std::u16string caption;
    PictureFacts facts; // of the picture as it came, before any turn
    int32_t angle = 0;
    int32_t width = 0; // the picture's displayed width
    bool picture_failed = false;
    std::vector<std::string> pdf_pages;
    std::unique_ptr<kx::GroupboxControl> group;
    std::unique_ptr<kx::TextControl> details; // the caption's lines after the first
    std::unique_ptr<kx::Control> content;
    std::vector<std::unique_ptr<kx::ButtonControl>> buttons;
    // An opener that takes the user's changes back (the compose window)
    // names the row each page came from; such a page's bytes follow a
    // rotation, and modified says they changed. -1: the page's bytes
    // stay as they came, whatever is shown.
    int32_t source_row = -1;
    bool modified = false;
    kx::String unrotated; // a picture's bytes as they came; turns start from them
};

class AttachmentViewerWindow : public kx::WindowBase {
public:
    AttachmentViewerWindow();
    ~AttachmentViewerWindow() override;
    AttachmentViewerWindow(const AttachmentViewerWindow&) = delete;
    AttachmentViewerWindow& operator=(const AttachmentViewerWindow&) = delete;

    std::vector<std::unique_ptr<ViewedAttachment>> attachments;
    std::string temp_folder; // where opened, copied and PDF files go
    bool white_background = false;
    std::u16string save_folder; // "AttachmentFilepath"; empty: the documents folder
    kx::ButtonControl ok;
    // The largest width a picture may be zoomed to.
    int largest_width = 16384;

    // Owned by owner's window; the attachment rows of the view, one group
    // each, then OK; laid out and shown.
    bool prepare(kx::WindowBase* owner);
    void attachment_add(int row, const std::u16string& name, const std::string& type, const std::string& subtype,
                        const std::string& charset, const kx::String& bytes, EmailViewerControl* source);
    void attachments_add(EmailViewerControl& view, const std::vector<int>& rows);
    // Tells the shown hook that the viewer shows its attachments (an
    // opener that runs the viewer itself).
    void shown_notify();

    // The group's commands on attachment i.
    bool zoom(size_t i, bool enlarge);
    // The wheel turned over a picture: notches forward (positive) shrink
    // it, backward enlarge it, one zoom step a turn.
    bool picture_wheel(const kx::Control* picture, double notches);
    // The attachment whose content the control is; attachments.size() when
    // none.
    size_t attachment_of(const kx::Control* content) const;
    // A quarter turn; the caption then gives the turned picture's sides.
    bool rotate(size_t i, bool right);
    bool copy(size_t i);
    bool open(size_t i);
    bool save(size_t i);
    bool full_screen(size_t i);

    // The state in the framework settings file's group "AttachmentViewer":
    // "AttachmentFilepath", "WindowPos", the window's options and
    // "WhiteBackground" (off until set).
    void settings_exchange(bool loading);

    void command(int32_t id) override;
    void window_menu_extend(kx::Menu* menu) override;
    void on_closing() override;
    bool button_clicked(kx::Control* c) override;
    // The picture menu's entries on the attachment they were chosen for.
    bool control_command_hook(kx::Control* c, int32_t id) override;
    void layout() override;
    void own_background_paint(kx::DeviceContext& dc) override;

private:
    bool zooming_ = false;
    uint8_t white_menu_flag_ = 0;
    bool picture_rebuild(ViewedAttachment& a);
    // The page's frame and the lines below it from its caption.
    void caption_show(ViewedAttachment& a);
};

// The View command of the message view: the window over the view's,
// running modeless.
void attachment_viewer_show(EmailViewerControl& view, const std::vector<int>& rows);

// Called with each viewer once its attachments show (tests report what it
// shows); returns the previous one.
using AttachmentViewerShownFn = void (*)(AttachmentViewerWindow& window);
AttachmentViewerShownFn attachment_viewer_shown_hook_set(AttachmentViewerShownFn fn);

// Sends the quit command to every viewer window (the client is closing).
void attachment_viewers_close();

} // namespace ostrel
