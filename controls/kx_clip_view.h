#pragma once
// ClipboardViewControl (type 38): raw bytes as a hexadecimal dump. Each
// row shows a number of bytes as two hexadecimal digits and a space each,
// then the same bytes drawn as characters; the number of bytes per row
// follows the control's width (four characters a byte) and an embedded
// vertical scrollbar moves through the rows. The clipboard inspector shows
// the data of the selected format in it.

#include "controls/base/kx_control.h"

#include <cstdint>

namespace kx {

constexpr uint32_t CONTROL_TYPE_CLIPBOARD_VIEW = 38;

class ClipboardViewControl : public Control {
public:
    ClipboardViewControl();
    ClipboardViewControl(const ClipboardViewControl& other);
    ClipboardViewControl& operator=(const ClipboardViewControl&) = delete;
    ~ClipboardViewControl() override;

    String data;
    int32_t first_row = 0;
    int32_t char_width = 0;
    int32_t bytes_per_row = 0; // 0 until the first layout
    int32_t row_height = 0;
    int32_t visible_rows = 0;
    Rect margins;              // pixels: left, top, right, bottom
    // Made through the factory: null until a scrollbar class registers.
    Control* scrollbar = nullptr;

    // The bytes up to the first zero byte; any bytes. Both go back to the
    // first row, update the scrollbar and repaint.
    void data_set(const char* bytes);
    void data_set_string(const String& bytes);
    // 0 before the first layout, else length / bytes_per_row + 1: empty
    // data still has its one blank row, and an exact multiple of the row
    // length one blank row more.
    int32_t rows() const;
    void scroll_to(int32_t row);
    void scrollbar_update();
    // The characters of one row: 4 x bytes_per_row, spaces where the data
    // ends; the digits of byte i at 3i, the byte itself at 3 x
    // bytes_per_row + i. Empty before the first layout.
    String row_text_get(int32_t row) const;
    // Where the rows are drawn: the inner rectangle less the margins.
    Rect text_area_get() const;

    // --- Control slots ---
    void shown_changed(bool shown) override;
    void layout() override;
    void paint(DeviceContext& dc) override;
    void window_attaching() override;
    void scrollbar_changed(Control* bar, int value) override;
    void subcontrols_register() override;
    String& text_get(String& out) override;
    int text_length_get() override { return data.length; }
    bool text_set(const char* text) override;
    bool text_is_empty() override { return data.length == 0; }
    // Raw bytes have no value to save.
    bool is_default() override { return true; }

private:
    void scrollbar_make();
};

} // namespace kx
