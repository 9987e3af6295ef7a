// TextWindow: the text viewer window, its sizing, buttons, commands and
// run operations.

#include "controls/windows/kx_text_window.h"

#include "files/io/kx_delete_at_exit.h"
#include "files/io/kx_temp_file.h"
#include "platform/win/pf_win.h"
#include "system/process/kx_pump.h"
#include "system/shell/kx_shell.h"
#include "window/kx_menu.h"
#include "window/kx_message_loop.h"
#include "window/kx_window_proc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace kx {

namespace {

constexpr uint32_t k_mod_shift = 1;
constexpr uint32_t k_mod_ctrl = 2;
constexpr uint32_t k_mod_alt = 4;

// The lines a window keeps at least, and the lines past which it is at
// least 70 average characters wide.
constexpr int32_t k_min_lines = 4;
constexpr int32_t k_wide_after_lines = 24;
constexpr double k_wide_chars = 70.0;

// The editbox's skin elements.
constexpr uint32_t k_skin_editbox_background = 54;
constexpr uint32_t k_skin_editbox_text = 55;

bool starts_with_utf16_mark(const void* text, size_t n)
{
    const auto* b = static_cast<const unsigned char*>(text);
    return n >= 2 && b[0] == 0xFF && b[1] == 0xFE;
}

// The length of an 8-bit C text, or of a UTF-16 one in bytes (up to its
// zero unit, read byte-wise: the text need not be aligned).
size_t c_text_bytes(const char* text, bool wide)
{
    if (!wide)
        return std::strlen(text);
    size_t n = 0;
    while (text[n] != 0 || text[n + 1] != 0)
        n += 2;
    return n;
}

} // namespace

// --- The text part ---

TextWindowText::TextWindowText(TextWindow& owner) : window_(owner)
{
    // A viewer: it takes the focus, scrolls by lines with its own
    // scrollbar, has a border and paints its own background.
    focusable_set(true);
    transparent_set(false);
    borderless_set(false);
    options &= ~(EDIT_NO_HSCROLL | EDIT_NO_VSCROLL | EDIT_NO_STATISTICS | EDIT_FOCUS_FRAME | EDIT_NO_CARET);
    options |= EDIT_SELECTION_ALWAYS_SHOWN;
    skin_pair_set(0, k_skin_editbox_background, k_skin_editbox_text);
    options2 &= ~EDIT2_NO_SEARCH;
    options2 |= EDIT2_TOOLS_DIRECT | EDIT2_KEEP_LINE_BREAKS;
    minimum_lines = 1;
    layout_text.margins.left = 0.3;
    layout_text.margins.top = 0.25;
    layout_text.margins.right = 0.3;
    layout_text.margins.bottom = 0.25;
    layout_text.scrolling_set(true);
    word_wrap_set(true);
}

bool TextWindowText::context_menu_build(Menu& menu, uint32_t source, Point at)
{
    menu.option_add("Open in external editor", TEXT_COMMAND_EXTERNAL_EDITOR, nullptr, 0);
    menu.separator_add();
    return TextControl::context_menu_build(menu, source, at);
}

bool TextWindowText::menu_command(int32_t id)
{
    if (id == TEXT_COMMAND_EXTERNAL_EDITOR) {
        window_.external_editor_open();
        return true;
    }
    return TextControl::menu_command(id);
}

bool TextWindowText::key_down(uint32_t key, uint32_t modifiers)
{
    // The window's own keys come first, wherever the focus is.
    if (window_.key_hook(int32_t(key), modifiers | 0x80000000u))
        return true;
    return TextControl::key_down(key, modifiers);
}

void TextWindowText::area_set(const Rect& r)
{
    rect_set(r);
    text_rect = inner_rect();
    const int32_t w = text_rect.right - text_rect.left + 1;
    const int32_t h = text_rect.bottom - text_rect.top + 1;
    if (layout_text.wrap && w > 0)
        layout_text.width_set(w);
    if (h > 0)
        layout_text.height_limit = h;
    layout_text.layout_drop();
    if (is_visible())
        refresh();
}

// --- The window ---

TextWindow::TextWindow() : text_(std::make_unique<TextWindowText>(*this))
{
    // Escape closes it, as it closes every dialog; the window menu offers
    // no "Balloon help disabled".
    flags2 |= WINDOW2_ESCAPE_CLOSES | WINDOW2_NO_BALLOON_OPTION;
    placement.mode = PLACEMENT_NONE;
}

TextWindow::~TextWindow()
{
    // The controls leave the window before it goes.
    buttons_.clear();
    text_.reset();
    if (hwnd) {
        pf_set_window_long_ptr_w(hwnd, PF_GWLP_USERDATA, 0);
        pf_destroy_window(hwnd);
        hwnd = 0;
    }
}

ButtonControl* TextWindow::button_add(const char* text, int32_t command, const char* tip)
{
    auto b = std::make_unique<ButtonControl>();
    b->setup(text, nullptr, command, nullptr);
    if (tip && *tip) {
        std::string title;
        for (const char* p = text ? text : ""; *p; ++p)
            if (*p != '`')
                title += *p;
        b->tips_set(title.c_str(), tip, nullptr, 0);
    }
    ButtonControl* raw = b.get();
    buttons_.push_back(std::move(b));
    if (hwnd) {
        raw->parent_set(this);
        raw->shown_set(true);
        relayout_post();
    }
    return raw;
}

ButtonControl* TextWindow::print_button_add()
{
    return button_add("Print", TEXT_COMMAND_PRINT, "Print the text.");
}

ButtonControl* TextWindow::save_button_add()
{
    return button_add("Save As", TEXT_COMMAND_SAVE, "Save the text to a file.");
}

ButtonControl* TextWindow::copy_button_add()
{
    return button_add("Copy", TEXT_COMMAND_COPY, "Copy the text to the clipboard.");
}

ButtonControl* TextWindow::exit_button_add() { return button_add("Exit", TEXT_COMMAND_EXIT, "Close the window."); }

ButtonControl* TextWindow::glyph_button_add()
{
    ButtonControl* b = button_add("", TEXT_COMMAND_MENU, nullptr);
    b->glyph_set(77);
    b->glyph_margin = 0.2f;
    return b;
}

ButtonControl* TextWindow::button_find(int32_t command)
{
    for (const auto& b : buttons_)
        if (b->command == command)
            return b.get();
    return nullptr;
}

void TextWindow::help_set(const char* document, const char* topic)
{
    WindowBase::help_set(document, topic);
    text_->help_topic_set(topic);
}

void TextWindow::flags_apply()
{
    const uint32_t f = text_window_flags;
    if (f & TEXT_WINDOW_CENTRED)
        text_->layout_text.format_code_set(TEXT_FORMAT_CENTRED);
    if (f & TEXT_WINDOW_NO_VSCROLL)
        text_->options |= EDIT_NO_VSCROLL;
    if (f & TEXT_WINDOW_NO_WRAP)
        text_->word_wrap_set(false);
    if (f & TEXT_WINDOW_ESCAPE_BACKSLASH)
        text_->layout_text.escape_char = '\\';
    if (f & TEXT_WINDOW_EDITABLE)
        text_->options &= ~(EDIT_READ_ONLY | EDIT_NO_CARET);
    if (f & TEXT_WINDOW_COPY)
        copy_button_add();
    if (f & TEXT_WINDOW_SAVE)
        save_button_add();
    if (f & TEXT_WINDOW_PRINT)
        print_button_add();
    if (f & TEXT_WINDOW_EXIT)
        exit_button_add();
    if (f & TEXT_WINDOW_BUTTONS)
        glyph_button_add();
}

bool TextWindow::text_take(const void* text, size_t n, bool counted, uint32_t flags)
{
    const auto* bytes = static_cast<const char*>(text);
    bool wide = (flags & TEXT_WINDOW_UTF16) != 0;
    if (starts_with_utf16_mark(bytes, counted ? n : (bytes[0] && bytes[1] ? 2 : 0))) {
        wide = true;
        bytes += 2;
        n = counted ? n - 2 : 0;
    }
    if (!counted)
        n = c_text_bytes(bytes, wide);
    if (wide) {
        // Half a unit at the end is left out; a zero unit shows as a space.
        std::u16string units(n / 2, u' ');
        std::memcpy(units.data(), bytes, units.size() * 2);
        std::replace(units.begin(), units.end(), u'\0', u' ');
        return text_->text_set_w_n(units.data(), int32_t(std::min<size_t>(units.size(), INT32_MAX)));
    }
    std::string narrow(bytes, n);
    std::replace(narrow.begin(), narrow.end(), '\0', ' ');
    return text_set(narrow.c_str());
}

bool TextWindow::text_set(const char* text)
{
    text_->text_set(text ? text : "");
    return true;
}

bool TextWindow::prepare(WindowBase* owner, const char* title, const char* text, uint32_t flags)
{
    return prepare_bytes(owner, title, text ? text : "", std::string::npos, flags);
}

bool TextWindow::prepare_bytes(WindowBase* owner, const char* title, const void* text, size_t n, uint32_t flags)
{
    const bool counted = n != std::string::npos;
    // A window prepared again starts from its text and flags alone.
    buttons_.clear();
    text_window_flags = flags;
    // The owner: the top of the parent's modal chain, when it is on screen.
    WindowBase* top = owner && is_valid(owner) ? owner->modal_topmost_get() : nullptr;
    if (top && !top->hwnd_get())
        top = nullptr;
    flags_apply();
    if (!hwnd)
        parent_set(top);
    text_take(text ? text : "", counted ? n : 0, counted, flags);
    if (title)
        text_store(this->title, title);
    if (!hwnd) {
        style = WINDOW_STYLE_CAPTION | WINDOW_STYLE_SYSTEM_MENU | WINDOW_STYLE_MAXIMIZE_BOX |
                WINDOW_STYLE_MINIMIZE_BOX | WINDOW_STYLE_SIZING_BORDER;
        if (!native_apply())
            return false;
    } else {
        for (const auto& b : buttons_)
            b->parent_set(this);
    }
    // The caption shows the title (the native window was made before the
    // title reached it).
    if (title)
        caption_text_set(title);
    // Sized to the text, centred on the work area, laid out and shown.
    const Size size = size_compute();
    const Rect work = monitor_work_area_get();
    Rect r;
    r.left = work.left + (work.right - work.left + 1 - size.width) / 2;
    r.top = work.top + (work.bottom - work.top + 1 - size.height) / 2;
    r.right = r.left + size.width - 1;
    r.bottom = r.top + size.height - 1;
    rect_set(r);
    // The user may make it no lower than four lines of text.
    const int32_t line = std::max(1, text_->layout_text.line_height());
    min_size_set(WINDOW_RECT_UNSET, 4 * line + 2 * text_->border_width_get() + button_rows_height() + frame_size_get().height);
    flags_set(WINDOW_RELAYOUT_PENDING);
    relayout_now();
    parts_show();
    if ((flags & TEXT_WINDOW_RESTORE_OWNER) && top && top->is_minimized())
        top->minimized_set(false, 0);
    pf_show_window(hwnd, PF_SW_SHOW);
    activate();
    text_->focus_set(true);
    return true;
}

int32_t TextWindow::run(WindowBase* owner, const char* title, const char* text, uint32_t flags)
{
    prepare(owner, title, text, flags);
    return run_modal();
}

int32_t TextWindow::run_modal()
{
    result = 0;
    // Keys and clicks made while the caller built the text belong to no
    // one: they must not act on this window. Those made since it showed
    // are its own (typed the moment it appeared, before this loop).
    uint32_t shown = 0;
    if (hwnd && window_shown_tick(hwnd, shown))
        messages_pump_no_input_before(shown, hwnd);
    else
        messages_pump_no_input();
    const bool outermost = message_loop_depth() == 0;
    const WindowRef self(this);
    const int code = WindowBase::run();
    if (!self.get())
        return 0;
    // The loop ended on WM_QUIT while the window still stands: the quit
    // belongs to the program. An inner loop passes it outwards itself; the
    // outermost one would swallow it, so it is posted again here.
    if (outermost && hwnd && is_valid(this) && !flag_test(WINDOW_CLOSING) && !quit_requested())
        pf_post_quit_message(code);
    return result;
}

int32_t TextWindow::button_rows_height()
{
    if (buttons_.empty())
        return 0;
    int32_t row = 0;
    for (const auto& b : buttons_)
        row = std::max(row, b->min_height_get(b->natural_width_get()));
    const int32_t per_row = buttons_per_row < 1 ? int32_t(buttons_.size()) : buttons_per_row;
    const int32_t rows = (int32_t(buttons_.size()) + per_row - 1) / per_row;
    const int32_t gap = std::max(2, default_font_height() / 3);
    return rows * (row + gap) + gap;
}

Size TextWindow::size_compute()
{
    TextControl& t = *text_;
    if (!t.parent_get())
        t.parent_set(this);
    const int32_t edge = 2 * t.border_width_get();
    const Rect work = monitor_work_area_get();
    const int32_t work_w = work.right - work.left + 1;
    const int32_t work_h = work.bottom - work.top + 1;
    const int32_t limit = std::min(placement.max_width, int32_t(std::floor(0.9 * work_w)));
    // Laid out at the widest the window may be.
    text_->area_set(Rect(0, 0, limit - 1, 1999));
    const int32_t margins_w = t.layout_text.margins.width_px(t.layout_text.dc);
    const int32_t widest = t.layout_text.text_width_max();
    int32_t width = std::min(limit, widest + margins_w + 1 + edge + default_font_height());
    const int32_t line_h = std::max(1, t.layout_text.line_height());
    int32_t height = t.layout_text.content_height_with_margins() + edge + button_rows_height();
    // The buttons' row fits.
    int32_t buttons_w = 0;
    const int32_t gap = std::max(2, default_font_height() / 3);
    for (const auto& b : buttons_)
        buttons_w += b->natural_width_get() + gap;
    if (buttons_per_row > 0 && int32_t(buttons_.size()) > buttons_per_row)
        buttons_w = int32_t(buttons_per_row * 5.0 * default_font_height());
    width = std::max(width, buttons_w + gap);
    // Four lines at least, 90% of the work area at most, frame included.
    const Size frame = frame_size_get();
    height = std::max(height, k_min_lines * line_h + edge);
    height = std::min(height, int32_t(std::floor(0.9 * work_h)) - frame.height);
    if (t.layout_text.line_count() > k_wide_after_lines)
        width = std::max(width, int32_t(k_wide_chars * text_width_unit()));
    Size size(width + frame.width, height + frame.height);
    size_hook(size);
    return size;
}

void TextWindow::on_create()
{
    WindowBase::on_create();
    // Attached now, shown once placed: a text laid out in the new native
    // window's empty rectangle would break after every character.
    text_->parent_set(this);
    for (const auto& b : buttons_)
        b->parent_set(this);
}

void TextWindow::parts_show()
{
    text_->shown_set(true);
    for (const auto& b : buttons_)
        b->shown_set(true);
}

void TextWindow::layout()
{
    const Rect client = client_rect_get();
    const int32_t rows_h = button_rows_height();
    Rect text_rect(client.left, client.top, client.right, client.bottom - rows_h);
    layout_hook(text_rect);
    text_->area_set(text_rect);
    if (buttons_.empty())
        return;
    // Rows of buttons, right-aligned, the last row at the bottom.
    const int32_t gap = std::max(2, default_font_height() / 3);
    const int32_t per_row = buttons_per_row < 1 ? int32_t(buttons_.size()) : buttons_per_row;
    const int32_t row_h = (rows_h - gap) / std::max<int32_t>(1, (int32_t(buttons_.size()) + per_row - 1) / per_row);
    int32_t top = client.bottom - rows_h + gap + 1;
    for (size_t first = 0; first < buttons_.size(); first += size_t(per_row)) {
        const size_t last = std::min(buttons_.size(), first + size_t(per_row));
        int32_t right = client.right - gap;
        for (size_t i = last; i-- > first;) {
            ButtonControl& b = *buttons_[i];
            const int32_t w = b.natural_width_get();
            b.rect_set(Rect(right - w + 1, top, right, top + row_h - gap - 1));
            right -= w + gap;
        }
        top += row_h;
    }
}

bool TextWindow::external_editor_open(String* path)
{
    String data;
    if (text_->wide()) {
        const std::u16string units = text_->units_get();
        std::string bytes("\xFF\xFE", 2);
        bytes.append(reinterpret_cast<const char*>(units.data()), units.size() * 2);
        data.set(bytes.data(), int(bytes.size()));
    } else {
        data = text_->text_raw_get();
    }
    // A new file of our own in the private temporary folder (made 0700,
    // the file created exclusively), so no one can slip a file or a link in
    // under the name the editor is handed.
    const String file = temp_file_write_ext_string("txt", data);
    if (file.length == 0)
        return false;
    file_delete_at_exit(file);
    if (path)
        *path = file;
    return shell_open(file);
}

void TextWindow::command(int32_t id)
{
    switch (id) {
    case TEXT_COMMAND_SELECT_ALL: text_->select_all(false); return;
    case TEXT_COMMAND_MENU: text_->context_menu_show_at_control(); return;
    case 11006:
    case 11173:
    case 11182:
    case 11380: text_->menu_command(id); return;
    case TEXT_COMMAND_SPEAK:
        // The selection, else the text from the caret on (the whole text
        // with the caret at its start or end), through the speech window.
        (void)text_->speak_text();
        return;
    case TEXT_COMMAND_COPY: {
        const int32_t a = text_->selection_start();
        const int32_t c = text_->selection_end();
        const bool had = text_->has_selection();
        text_->select_all(false);
        text_->clipboard_copy(0);
        if (had)
            text_->selection_set(a, c);
        else
            text_->selection_clear();
        return;
    }
    case TEXT_COMMAND_SAVE: text_->save_as(); return;
    case TEXT_COMMAND_PRINT: {
        // The printed pages carry the window's title.
        std::u16string name;
        if (title_w.length > 0 && title_w.data_w())
            name.assign(title_w.data_w(), size_t(title_w.length / 2));
        else
            for (int i = 0; i < title.length; ++i)
                name.push_back(char16_t(uint8_t(title.data[i])));
        text_->print(name.c_str());
        return;
    }
    case TEXT_COMMAND_EXTERNAL_EDITOR: external_editor_open(); return;
    default: break;
    }
    if (button_find(id)) {
        result = id;
        destroy(CLOSE_ASK);
        return;
    }
    WindowBase::command(id);
}

bool TextWindow::key_hook(int32_t key, uint32_t modifiers)
{
    const bool from_text = (modifiers & 0x80000000u) != 0;
    const uint32_t m = modifiers & 7;
    if (key == 'A' && m == k_mod_ctrl) {
        text_->select_all(false);
        return true;
    }
    if (key == 'P' && m == k_mod_ctrl) {
        command(TEXT_COMMAND_PRINT);
        return true;
    }
    if (key == 'S' && m == (k_mod_ctrl | k_mod_shift)) {
        command(TEXT_COMMAND_SAVE);
        return true;
    }
    if (key == 'S' && m == (k_mod_alt | k_mod_shift)) {
        command(TEXT_COMMAND_SPEAK);
        return true;
    }
    if (from_text)
        return false;
    // Every other key scrolls and selects in the text, wherever the focus.
    if (focused_control_get() != text_.get())
        return text_->TextControl::key_down(uint32_t(key), modifiers);
    return false;
}

void TextWindow::on_timer(int32_t id)
{
    if (id == TEXT_WINDOW_CLOSE_TIMER) {
        text_window_flags |= TEXT_WINDOW_CLOSED_BY_TIMER;
        destroy(CLOSE_NO_ASK);
        return;
    }
    WindowBase::on_timer(id);
}

TextWindow* text_window_show(WindowBase* parent, const char* title, const char* text, Icon* icon, uint32_t flags)
{
    if (!text)
        return nullptr;
    const bool wide = (flags & TEXT_WINDOW_UTF16) != 0;
    if (wide ? (text[0] == 0 && text[1] == 0) : text[0] == 0)
        return nullptr;
    auto w = std::make_unique<TextWindow>();
    if (icon)
        w->icon_set(icon);
    if (!w->prepare(parent, title, text, flags))
        return nullptr;
    if (flags & TEXT_WINDOW_MODELESS)
        return w.release();
    w->run_modal();
    return nullptr;
}

} // namespace kx
