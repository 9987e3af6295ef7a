#pragma once
// The flags of a window image capture (WindowBase::image_capture and the
// operations over it, kx_window_capture.cpp).

#include <cstdint>

namespace kx {

// Save only: after a successful save, the file-created message.
constexpr uint32_t CAPTURE_SAVED_MESSAGE = 0x01;
// Save only: no error box when saving fails.
constexpr uint32_t CAPTURE_QUIET_FAILURE = 0x02;
// Fonts anti-aliased but not with ClearType.
constexpr uint32_t CAPTURE_NO_CLEARTYPE = 0x04;
// The window enlarged for the capture (at most 1.5 times its interface)
// and the picture resampled back to its size.
constexpr uint32_t CAPTURE_ENLARGE = 0x10;
// The picture cropped to the client rectangle.
constexpr uint32_t CAPTURE_CLIENT_ONLY = 0x20;
// The picture reduced to 0.75 of its size (the scale argument ignored).
constexpr uint32_t CAPTURE_REDUCE = 0x80;

// The captions and texts the capture shows.
constexpr const char* CAPTURE_SAVE_TITLE = "Save Window Image";
constexpr const char* CAPTURE_DIALOG_TITLE = "Capture Window Image";

} // namespace kx
