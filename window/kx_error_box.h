#pragma once
// The framework's ready-made boxes: the error box every subsystem reports a
// failure with (a text over 1,024 characters goes into a scrollable detail
// box under "An error has occurred."), its printf-style forms, the box
// that says why printing failed (at most 15 per run) and the window's
// shortcuts to the message boxes (WindowBase::message_box and the close
// question, kx_window_base.h).
//
// Every box goes through the message-box hook (kx_message_box.h). GUI
// thread only.

#include <cstdarg>
#include <cstdint>

namespace kx {

class Icon;
class WindowBase;

// The longest text an error box shows as its message.
constexpr int ERROR_BOX_TEXT_MOST = 1024;
// The message-box flags of the two error boxes and the print-error box.
constexpr uint32_t ERROR_BOX_FLAGS = 0x801014;
constexpr uint32_t ERROR_BOX_LONG_FLAGS = 0x881014;
constexpr uint32_t PRINT_ERROR_BOX_FLAGS = 0x800004;
constexpr uint32_t CLOSE_QUESTION_FLAGS = 0x2200004;
// How many print-error boxes a run shows.
constexpr int PRINT_ERROR_BOXES_MOST = 15;

// A null title is "Error". A minimised parent is restored quietly first;
// the box is owned by the window shown modally over the parent at the end
// of its chain.
void error_box(WindowBase* parent, Icon* icon, const char* text, const char* title);
void error_box_w(WindowBase* parent, Icon* icon, const char16_t* text, const char16_t* title);
void error_box_text(WindowBase* parent, const char* text);
void error_box_text_w(WindowBase* parent, const char16_t* text);
void error_box_format(WindowBase* parent, Icon* icon, const char* format, ...);
void error_box_format_va(WindowBase* parent, Icon* icon, const char* format, va_list args);
void error_box_format_w(WindowBase* parent, const char16_t* format, ...);
void error_box_format_va_w(WindowBase* parent, const char16_t* format, va_list args);
void error_box_format_icon_w(WindowBase* parent, Icon* icon, const char16_t* format, ...);
void error_box_format_icon_va_w(WindowBase* parent, Icon* icon, const char16_t* format, va_list args);

// Reports the calling thread's last system error after a failed print:
// false when the system gives no text; from the 16th call of a run on
// nothing is shown (true).
bool print_error_box(WindowBase* parent);
// The print-error count starts again (tests).
void print_error_count_reset();

} // namespace kx
