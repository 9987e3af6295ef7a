/*
 * Runs the editor's modal tools on a control's document: the search and replace loop, the font and
 * colour pickers, and the dispatch of command ids to these and other dialogs. A picker reads the
 * present value from the host, shows its window, writes the choice back through the host and then
 * restores the focus. The search keeps no position of its own: the document's selection is both
 * the last hit and the place the next search goes on from. The count of hits lives in the control,
 * so that it outlasts a single call.
 */
#include "client/browser/html_editor_tools.h"

#include "client/browser/html_csv_table.h"
#include "client/browser/html_image_window.h"
#include "client/browser/html_table_windows.h"
#include "client/browser/html_tool_windows.h"
#include "client/browser/html_view_control.h"
#include "controls/edit/kx_search_options.h"
#include "controls/windows/kx_message_window.h"
#include "core/values/kx_color.h"
#include "dialogs/kx_color_picker.h"
#include "dialogs/kx_font_picker.h"
#include "dialogs/kx_search_replace_window.h"
#include "draw/kx_font.h"
#include "html/kx_html_color.h"
#include "system/process/kx_pump.h"
#include "window/kx_message_box.h"
#include "window/kx_window_base.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace ostrel {

namespace {

constexpr const char* k_search_title = "Search and Replace";
// The question before a replacement, and the closing reports.
constexpr uint32_t k_search_question_flags = 0x2000010;
constexpr uint32_t k_search_report_flags = 0x1000000;

// The texts are UTF-16 (window flag 0x80): no code page narrows them.
constexpr int k_search_code_page = 1252;

// The question: 0 Yes, 1 No, anything else Stop (or the box closed).
int search_replace_question(RoveVavaControl& control, bool stop_offered)
{
    // The answers follow the order in which the buttons are added, so Yes and No stay 0 and 1 with
    // or without Stop.
    kx::MessageWindow w;
    w.button_add("`Yes", "Replace the occurrence.", kx::message_stock_icon("Accept"), nullptr);
    w.button_add("`No", "Ignore the occurrence.", kx::message_stock_icon("No"), nullptr);
    if (stop_offered)
        w.button_add("`Stop", "Ignore the occurrence, and stop searching.", kx::message_stock_icon("Abort"),
                     nullptr);
    kx::WindowBase* owner = control.window_nearest();
    kx::Rect hit;
    if (owner && control.selection_rect_window_get(hit)) {
        // The hit and the three pixels above it stay clear.
        hit.top -= 3;
        owner->rect_to_screen_scaled(hit);
        w.avoid = hit;
    }
    return w.run(owner, k_search_title, "Replace this occurrence?", k_search_question_flags);
}

void search_report(kx::WindowBase* owner, const char* text)
{
    kx::message_box(k_search_title, text, k_search_report_flags, owner, nullptr);
}

// A colour as the document's command values give it: a CSS colour text,
// else a number (Windows' 0x00BBGGRR); 0 (black) for anything else.
uint32_t command_colour_read(BrowserHost& host, const char* name)
{
    std::string text;
    (void)host.command_value_text(text, name);
    const kx::Color css = kx::html_color_parse_css(text.c_str());
    if (css.value != kx::COLOR_NONE)
        return css.value;
    // Reached when the text is no CSS colour: "255" gives 0x0000FF, which is red in this byte
    // order.
    return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
}

void command_colour_choose(RoveVavaControl& control, const char* command, const char* title)
{
    BrowserHost& h = control.host();
    if (!h.editable())
        return;
    const uint32_t chosen = color_choose(control.window_nearest(), command_colour_read(h, command), title, nullptr);
    if (chosen == kx::COLOR_NONE)
        return;
    // Holds '#', six digits and the terminator. Red is the low byte of the chosen colour and goes
    // out first: 0x336699 becomes "#996633".
    char value[8];
    std::snprintf(value, sizeof value, "#%02X%02X%02X", chosen & 0xFF, (chosen >> 8) & 0xFF, (chosen >> 16) & 0xFF);
    (void)h.command_exec(command, true, BrowserHost::CommandValue(value));
    (void)h.focus_restore(true, true);
}

} // namespace

// ===== Search =====

int32_t html_search_run(RoveVavaControl& control, int32_t mode, kx::SearchOptions& options)
{
    if (mode != 0 && mode != 2 && mode != 3)
        return BH_E_INVALIDARG;
    BrowserHost& h = control.host();
    kx::WindowBase* owner = control.window_nearest();
    // 8 makes the find go on from the selection, as find next and find previous do from the start;
    // 0 searches from an end of the document.
    uint32_t base = 8;
    if (mode == 0) {
        std::u16string selected;
        (void)h.selection_text_get_w(selected);
        {
            // The inner block destroys the window before the search starts. A cancel returns
            // before the hit count is reset, so the count of the earlier search stays.
            kx::SearchReplaceWindow window;
            // The document's text search has no wildcards or expressions.
            window.no_advanced = 1;
            const uint32_t flags = kx::SEARCH_WINDOW_WIDE | (h.editable() ? 0 : kx::SEARCH_WINDOW_SEARCH_ONLY);
            if (!window.run(owner, options, flags, k_search_title, selected))
                return BH_S_OK;
            (void)kx::messages_pump_no_input();
            (void)h.focus_restore(true, true);
        }
        options.advanced_mode = kx::SEARCH_MODE_PLAIN;
        control.search_hits() = 0;
        base = options.direction == kx::SEARCH_FROM_BEGINNING || options.direction == kx::SEARCH_FROM_END ? 0 : 8;
    }
    // The question below runs its own message loop, in which the control can go away; after it,
    // neither the control nor its host may be touched until this has been asked.
    const kx::ControlRef alive(&control);
    int32_t hr = BH_E_FAIL;
    int found = 0;
    int replaced = 0;
    for (;;) {
        const std::u16string text = options.pattern_get_w(k_search_code_page);
        // Bits: 1 backward, 2 whole word, 4 case sensitive, 8 from the selection. Find next
        // forward with whole word and case gives 14; find previous turns that into 15.
        uint32_t flags = base | (options.whole_word ? 2u : 0u) | (options.case_sensitive ? 4u : 0u) |
                         (options.backward() ? 1u : 0u);
        // Flipped, not set: find previous goes against the direction in the options, so with a
        // backward search it runs forward.
        if (mode == 3)
            flags ^= 1u;
        const bool backward = (flags & 1u) != 0;
        // The current hit is not found again.
        (void)h.selection_collapse(backward);
        hr = h.text_find(text, flags);
        // The usual way out of a replace all: after three hits the fourth find fails, and that
        // failure is what the function returns after the report.
        if (hr < 0)
            break;
        ++found;
        ++control.search_hits();
        // A plain find stops at its first hit and leaves it selected, without a report.
        if (!options.is_replace)
            return hr;
        if (options.prompt_on_replace) {
            const int answer = search_replace_question(control, options.replace_all != 0);
            if (!alive.alive())
                return BH_S_OK;
            if (answer != 0 && answer != 1)
                return BH_S_OK;
            // After No the hit stays selected, and the collapse in the next round steps past it.
            // Only a replacement that succeeded is counted.
            if (answer == 0 && h.selection_text_replace(options.replacement_get_w(k_search_code_page), backward) >= 0)
                ++replaced;
        } else if (h.selection_text_replace(options.replacement_get_w(k_search_code_page), backward) >= 0) {
            ++replaced;
        }
        if (!options.replace_all)
            return BH_S_OK;
        // The rest continues from the selection.
        if (mode == 0) {
            // With base 0 each round would start again at the end of the document it began from,
            // and replacing "a" by "aa" would keep finding its own output.
            mode = 2;
            base = 8;
        }
    }
    if (options.report_results) {
        // Gives the number also when it is 0. A replace all with questions gets no count, as the
        // user saw each hit.
        if (options.is_replace && options.replace_all && !options.prompt_on_replace) {
            char text[64];
            std::snprintf(text, sizeof text, "%d replacements were made.", replaced);
            search_report(owner, text);
        } else if (found == 0 && control.search_hits() == 0) {
            search_report(owner, "No occurrences were found.");
        }
    }
    return hr;
}

// ===== Colours and the font face =====

uint32_t color_choose(kx::WindowBase* owner, uint32_t initial, const char* title, kx::Icon* icon)
{
    kx::ColorPickerWindow w;
    const std::string caption = title ? title : "";
    w.title.set(caption.data(), static_cast<int>(caption.size()));
    w.icon_set(icon);
    w.open(owner, 0);
    // Only the 24 colour bits go in, so an initial COLOR_NONE opens the picker on white.
    w.color_set(initial & 0xFFFFFF, 0);
    if (!w.run_picker())
        return kx::COLOR_NONE;
    // The mask keeps a chosen white, 0xFFFFFF, distinct from the 0xFFFFFFFF of a cancel.
    return w.color & 0xFFFFFF;
}

void font_face_choose(RoveVavaControl& control)
{
    BrowserHost& h = control.host();
    if (!h.editable())
        return;
    std::string face;
    (void)h.command_value_text(face, "FontName");
    kx::FontDescriptor font;
    font.face.set(face.data(), static_cast<int>(face.size()));
    {
        kx::FontPickerWindow w;
        // The picker writes into the same descriptor it starts from; an empty face is not applied.
        if (w.run(control.window_nearest(), font) && font.face.length > 0)
            (void)h.font_name_set(std::string(font.face.data, static_cast<size_t>(font.face.length)));
    }
    (void)h.focus_restore(true, true);
}

void back_color_choose(RoveVavaControl& control) { command_colour_choose(control, "BackColor", "Background Color"); }

void fore_color_choose(RoveVavaControl& control) { command_colour_choose(control, "ForeColor", "Foreground Color"); }

void document_color_choose(RoveVavaControl& control)
{
    BrowserHost& h = control.host();
    if (!h.editable())
        return;
    const uint32_t chosen = color_choose(control.window_nearest(), h.body_background_style_get(), "Document Color",
                                         nullptr);
    if (chosen != kx::COLOR_NONE) {
        // Opened only once a colour is chosen, so a cancel adds no undo step.
        h.undo_unit_begin("Document Color");
        (void)h.body_background_style_set(chosen);
        h.undo_unit_end();
    }
    (void)h.focus_restore(true, true);
}

// ===== The command table's dialogs =====

bool html_editor_tool_run(RoveVavaControl& control, int32_t id, int32_t& result)
{
    // Set first, because most tools here give no answer: they count as done even when cancelled.
    result = BH_S_OK;
    switch (id) {
    case 11314: font_face_choose(control); return true;
    case 11466: fore_color_choose(control); return true;
    case 11495: back_color_choose(control); return true;
    case 16310: document_color_choose(control); return true;
    case 11215:
        // A menu the mouse opened over a picture is about that picture, as
        // a right click selects it in Windows' editor.
        if (control.context_menu_from_mouse() && control.context_image() >= 0)
            result = image_properties_dialog_for(control.host(), control.window_nearest(), control.context_image());
        else
            result = control.host().image_insert_dialog();
        return true;
    case 16312: table_properties_command(control); return true;
    case 16328: list_properties_command(control); return true;
    case 16349: csv_table_import_command(control); return true;
    case 11574: csv_table_paste_command(control); return true;
    // Ids not listed above go on to the tool windows, whose return value then tells whether the id
    // was known.
    default: return html_tool_window_run(control, id, result);
    }
}

} // namespace ostrel
