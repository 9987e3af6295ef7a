// The tree's tools over the whole tree: the statistics
// report, the diagnostic lines, printing the visible rows page by page
// (and drawing them into a print preview), and the feature buttons placed
// on the tree.

#include "controls/tree/kx_tree.h"

#include "core/runtime/kx_product.h"
#include "draw/kx_device_context.h"
#include "draw/kx_gdi_objects.h"
#include "draw/kx_printing.h"
#include "platform/gdi/pf_gdi.h"
#include "system/input/kx_input.h"
#include "system/process/kx_pump.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_message_box.h"
#include "window/kx_window_base.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace kx {

namespace {

// The skin's text colour for printing: the second skin index while the
// tree prints.
constexpr uint32_t k_print_text_index = 58;
// The second flag word of a feature button.
constexpr uint64_t k_button_word2 = uint64_t(0xC0) << 32;

// The cast keeps a byte above 127 from being sign-extended: 0xE9 becomes U+00E9, not U+FFE9.
void append_ascii(std::u16string& out, const std::string& s)
{
    for (char c : s)
        out.push_back(char16_t(static_cast<unsigned char>(c)));
}

// The format must take exactly one int. A line longer than 95 characters is cut by snprintf, not
// overrun.
std::string line_of(const char* format, int value)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

// Rectangles include their right and bottom edges, hence the added 1: 0,0,9,19 is reported as
// (10,20).
std::string rect_line(const char* name, const Rect& r)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s: %d,%d,%d,%d (%d,%d)\r\n", name, r.left, r.top, r.right, r.bottom,
                  r.right - r.left + 1, r.bottom - r.top + 1);
    return buf;
}

// The tree as a print preview's engine.
class TreePagePrinter final : public PagePrinter {
public:
    explicit TreePagePrinter(TreeControl& t) : tree(t) {}
    bool pages_print(PrintJob& job) override { return tree.pages_print(job); }

private:
    // Borrowed, not owned: print() keeps the engine on its stack for the length of the preview
    // call.
    TreeControl& tree;
};

} // namespace

// ===== Statistics =====

void TreeControl::statistics_collect(TreeStatistics& record)
{
    layout_ensure();
    // Childless branches over the whole tree, furled or not, and the
    // branches and levels themselves when no layout counted them.
    int32_t all = 0, childless = 0, deepest = -1;
    struct Step {
        const TreeBranchTable* table;
        int depth;
    };
    // Walks the tree with a stack of its own instead of recursion, so depth is no limit. Main
    // branches have depth 0.
    std::vector<Step> steps{{&main, 0}};
    while (!steps.empty()) {
        const Step s = steps.back();
        steps.pop_back();
        for (int i = 0; i < s.table->count(); ++i) {
            const TreeControlBranch* b = s.table->at(i);
            ++all;
            deepest = std::max(deepest, s.depth);
            if (b->has_children())
                steps.push_back({b->children_peek(), s.depth + 1});
            else
                ++childless;
        }
    }
    const bool laid_out = layout_valid();
    record.branches = laid_out ? branch_count : all;
    // A tree that cannot collapse reports -1, which makes statistics_text leave the line out.
    record.visible = collapsable ? (laid_out ? visible_count : all) : -1;
    record.childless = childless;
    // Depths count from 0 and the report counts levels: a main branch with one child has a
    // greatest depth of 1 and reports 2. An empty tree reports 0.
    record.depth = record.branches > 0 ? (laid_out ? greatest_depth : deepest) + 1 : 0;
    record.children = selected ? selected->child_count() : 0;
    record.descendants = selected ? selected->descendants_count() : 0;
}

// Appends to the text without clearing it, with a hook before and after the standard lines.
void TreeControl::statistics_text(const TreeStatistics& record, std::u16string& text)
{
    statistics_text_before(record, text);
    append_ascii(text, line_of("Number of branches:\t%d\r\n", record.branches));
    if (record.visible >= 0)
        append_ascii(text, line_of("Number of visible branches:\t%d\r\n", record.visible));
    append_ascii(text, line_of("Greatest depth:\t%d\r\n", record.depth));
    append_ascii(text, line_of("Childless branches:\t%d\r\n", record.childless));
    if (record.children > 0) {
        append_ascii(text, line_of("Focus branch's children:\t%d\r\n", record.children));
        // Equal counts mean that no child has children, and the second line would repeat the
        // first.
        if (record.descendants > record.children)
            append_ascii(text, line_of("Focus branch's descendents:\t%d\r\n", record.descendants));
    }
    statistics_text_after(record, text);
}

void TreeControl::statistics_window(const std::u16string& text)
{
    MessageBoxRequest r;
    r.parent = window_nearest();
    r.wide = true;
    r.title_w = u"Tree Statistics";
    // The request holds a pointer into text, so the string must stay unchanged until
    // message_box_show returns.
    r.text_w = text.c_str();
    r.flags = MESSAGE_BOX_INFORMATION | 0x1000 | MESSAGE_BOX_CANCELLABLE;
    message_box_show(r);
}

bool TreeControl::statistics_show()
{
    // Pumping messages can destroy the tree. The reference is asked before any member is touched
    // again, and the early return still takes back its push of the wait cursor.
    const ControlRef self(this);
    wait_cursor_push();
    messages_pump_no_input();
    if (!self.alive()) {
        wait_cursor_pop();
        return false;
    }
    TreeStatistics record;
    statistics_collect_before(record);
    statistics_collect(record);
    std::u16string text;
    statistics_text(record, text);
    // The busy indicator ends before the report shows; the Part ends it a
    // second time after the window closes, which the counted indicator
    // here must not repeat.
    wait_cursor_pop();
    statistics_window(text);
    return true;
}

// ===== Diagnostics =====

void TreeControl::diagnostic_text_append(String& out)
{
    // The heights and rectangles below are results of the layout, so a stale one is renewed first.
    layout_ensure();
    std::string s;
    s += line_of("Tree branch height: %d\r\n", m_row_height);
    s += line_of("Tree text height: %d\r\n", m_text_height);
    s += line_of("Tree furler width: %d\r\n", m_furler_size);
    s += line_of("Tree furler margin: %d\r\n", m_furler_margin);
    s += line_of("Tree level width: %d\r\n", m_level_width);
    if (const TreeControlBranch* b = selected) {
        s += line_of("Focus branch height: %d\r\n", b->row_height);
        s += line_of("Focus branch text height: %d\r\n", b->text_height);
        s += line_of("Focus branch offspring height: %d\r\n", b->offspring_height);
        s += rect_line("Focus branch position", b->row_rect);
        s += rect_line("Focus branch label", b->label_rect);
    }
    out.append_bytes(s.data(), int(s.size()));
}

void TreeControl::diagnostics_lines_add(String& report) { diagnostic_text_append(report); }

// ===== Printing =====

bool TreeControl::print()
{
    WindowBase* w = window_nearest();
    if (!w || main.empty())
        return false;
    layout_ensure();
    if (m_row_height < 1)
        return false;
    const DialogSlots& slots = dialog_slots();
    // The print dialog is an optional slot; with none installed the call ends here with false.
    if (!slots.text_print_window)
        return false;
    PrintJob job;
    std::u16string name;
    // A product called "Demo" would give the document name "Demo - Print Tree"; without a product
    // name it is just "Print Tree".
    if (product_info.product_name && *product_info.product_name) {
        append_ascii(name, product_info.product_name);
        name += u" - ";
    }
    name += u"Print Tree";
    job.document_name.set_w(name.data(), int(name.size()));
    job.owner_window = w->hwnd;
    job.printer.owner = w;
    const ControlRef self(this);
    if (!slots.text_print_window(w, job, u"Print Tree") || !self.alive())
        return false;
    messages_pump_no_input();
    // The window is tested as well as the tree, because the job holds a pointer to it as the
    // printer's owner.
    if (!self.alive() || !WindowBase::is_valid(w))
        return false;
    if (job.preview_chosen) {
        // Asked for a preview: without one installed nothing prints.
        if (!slots.pages_print_preview)
            return false;
        TreePagePrinter engine(*this);
        job.preview_dc = nullptr;
        if (!slots.pages_print_preview(w, job, engine) || !self.alive())
            return false;
    }
    // A preview draws through preview_dc. It has to be null here, or pages_print would draw on a
    // preview again instead of the printer.
    job.preview_dc = nullptr;
    job.show_margins = false;
    // pages_print narrows this range to 1 and the page count, so the whole tree is printed.
    job.first_page = INT32_MIN;
    job.last_page = INT32_MAX;
    return pages_print(job);
}

// Borrows the live tree for the print: its state is saved and changed, the rows are laid out for
// the printer, cut into pages and painted, and the screen state is put back. A preview needs the
// printer too, because the rows are measured on it.
bool TreeControl::pages_print(PrintJob& job)
{
    WindowBase* w = window_nearest();
    PrinterDC& printer = job.printer;
    if (!w || !printer.hdc_get())
        return false;
    const bool preview = job.preview_dc != nullptr;
    const Rect area = job.text_rect_get();
    if (area.right < area.left || area.bottom < area.top)
        return false;
    FontDescriptor font = font_get();
    if (job.font_face.length > 0)
        font.face = job.font_face;
    // A size of 0 or less keeps the tree's own font size.
    if (job.font_size > 0.0)
        font.size = std::clamp(job.font_size, 2.0, 200.0);

    // The tree switched to the printer: no selection or hover shows, the
    // printing text colour, the print font.
    const ControlRef self(this);
    TreeControlBranch* const saved_selected = selected;
    TreeControlBranch* const saved_hot = hot;
    const uint32_t saved_text_index = skin_indexes()[1];
    const Point saved_origin = paint_origin;
    const float saved_fade = fade;
    const double saved_factor = painted_factor;
    selected = hot = nullptr;
    skin_pair_set(0, skin_indexes()[0], k_print_text_index);
    printing = true;
    paint_origin = Point(0, 0);
    // Points at a local variable, so restore must set it back to null before this function
    // returns.
    print_font = &font;
    // Each exit after this point runs it while the tree is alive. If the tree has gone there is
    // nothing left to put back.
    const auto restore = [&]() {
        if (!self.alive())
            return;
        selected = saved_selected;
        hot = saved_hot;
        skin_pair_set(0, skin_indexes()[0], saved_text_index);
        paint_origin = saved_origin;
        fade = saved_fade;
        painted_factor = saved_factor;
        print_font = nullptr;
        printing = false;
        // Laid out for the screen again at once: hit tests and scrolling
        // never meet the printer's rows.
        options &= ~TREE_LAYOUT_VALID;
        if (WindowBase* win = window_nearest())
            layout_update(&measure_dc_get(win), TREE_LAYOUT_NO_SCROLL);
        invalidate();
    };
    if (TreeWindowHooks* hooks = window_hooks()) {
        hooks->tree_print_prepare(this);
        if (!self.alive())
            return false;
    }
    // The rows on hand were measured for the screen; dropping the valid flag makes the layout
    // below measure them again with the printer.
    options &= ~TREE_LAYOUT_VALID;
    if (!layout_update(&printer, TREE_LAYOUT_NO_SCROLL)) {
        restore();
        return false;
    }

    // The pages: a row that does not fit below the rows of a page starts
    // the next, so a row taller than the page has one to itself.
    const int page_height = area.bottom - area.top + 1;
    struct Page {
        int top;
        int bottom;
    };
    std::vector<Page> pages;
    for (TreeControlBranch* b = first_visible; b; b = b->next_visible) {
        const int top = b->row_rect.top - b->space_above_px;
        const int bottom = b->row_rect.bottom;
        // With a page height of 100 and rows of 30, the fourth row spans 90 to 119. Its bottom
        // gives 119 - 0 + 1 = 120, too much, so the second page starts at 90.
        if (pages.empty() || bottom - pages.back().top + 1 > page_height)
            pages.push_back({top, bottom});
        else
            pages.back().bottom = bottom;
    }
    job.page_count = int32_t(pages.size());

    // Page numbers count from 1. A request for 2 to 9 of 4 pages becomes 2 to 4, and a start
    // beyond the end prints no page.
    const int32_t first = std::max<int32_t>(1, job.first_page);
    const int32_t last = std::min<int32_t>(job.page_count, job.last_page);
    bool ok = true;
    const std::u16string document = job.document_name.length > 0
                                        ? std::u16string(job.document_name.data_w(), size_t(job.document_name.length / 2))
                                        : std::u16string();
    if (!preview && !printer.print_job_start(document.c_str())) {
        restore();
        return false;
    }
    for (int32_t p = first; p <= last && ok; ++p) {
        const Page& page = pages[size_t(p - 1)];
        if (preview) {
            job.preview_page_size = print_preview_begin(*job.preview_dc, printer, job.preview_zoom, job.preview_origin);
        } else {
            if (!printer.print_page_start()) {
                ok = false;
                break;
            }
            // Popped again before the page ends, so the shifts do not add up from page to page.
            printer.window_origin_push(printer.printable_offset_get());
        }
        DeviceContext& on = preview ? *job.preview_dc : static_cast<DeviceContext&>(printer);
        if (on.font_push(font, true)) {
            // Cuts off what reaches past the text area, as a row taller than the page does.
            on.clip_push_rect(area);
            // The offset brings the page's first row to the top of the area: with page.top 90 and
            // area.top 50 it is -40. If page.bottom is 119, the painted range is 50 to 79.
            branches_paint(on, Point(area.left, area.top - page.top), area.top, area.top + (page.bottom - page.top));
            on.clip_pop();
            on.font_pop();
        }
        if (preview) {
            // The sheet's edge, and the margins when asked for.
            const Size sheet = printer.page_size_get();
            Pen frame;
            frame.create_logpen(PF_PS_SOLID, 0x000000, 1);
            on.rect_outline(Rect(0, 0, sheet.width - 1, sheet.height - 1), frame);
            if (job.show_margins)
                print_margins_outline(on, area, printer.printable_rect_get());
            print_preview_end(*job.preview_dc);
        } else {
            printer.window_origin_pop();
            if (!printer.print_page_end())
                ok = false;
        }
        // Checked after each page, since the next one would paint from the tree's rows.
        if (!self.alive())
            return false;
    }
    // The job is ended even after a failed page, because its start succeeded; ok keeps the earlier
    // failure.
    if (!preview && !printer.print_job_end())
        ok = false;
    restore();
    return ok;
}

// ===== Feature buttons =====

ButtonControl* TreeControl::feature_button_add(uint32_t rule, const char* text, int32_t command)
{
    auto owned = std::make_unique<TreeFeatureButton>();
    TreeFeatureButton* f = owned.get();
    // The list owns the button through a pointer, so f and the returned address stay good when the
    // vector grows. They end when the button is removed.
    feature_buttons.push_back(std::move(owned));
    f->rule = rule;
    ButtonControl& b = f->button;
    subcontrol_add(&b);
    if (parent_get())
        b.parent_set(parent_get());
    b.flags_set(k_button_word2);
    b.text_set(text ? text : "");
    b.command = command;
    b.font_copy_from(this);
    // A button added to a hidden tree starts hidden too.
    b.hidden_set(flag_test(CONTROL_HIDDEN) || !is_visible());
    layout();
    return &b;
}

ButtonControl* TreeControl::network_button_add()
{
    ButtonControl* b = feature_button_add(0, "Network", TREE_COMMAND_NETWORK);
    b->tips_set("Network", "Search for all network drives.", nullptr, 0);
    return b;
}

void TreeControl::feature_buttons_enable()
{
    // While the tree is disabled the buttons keep the state they have.
    if (flag_test(CONTROL_DISABLED))
        return;
    const bool has_selection = selected != nullptr;
    const bool has_branches = !main.empty();
    const bool focused = flag_test(CONTROL_FOCUSED);
    for (auto& f : feature_buttons) {
        switch (f->rule) {
        case TREE_BUTTON_NEEDS_SELECTION: f->button.enabled_set(has_selection); break;
        case TREE_BUTTON_NEEDS_BRANCHES: f->button.enabled_set(has_branches); break;
        case TREE_BUTTON_NEEDS_FOCUS: f->button.enabled_set(focused); break;
        default: break;
        }
    }
}

bool TreeControl::feature_button_remove_first()
{
    if (feature_buttons.empty())
        return false;
    ButtonControl& b = feature_buttons.front()->button;
    // The button is detached while it still exists; the erase below destroys it and leaves b
    // dangling.
    b.subcontrol_detach();
    feature_buttons.erase(feature_buttons.begin());
    layout();
    layout_invalidate();
    invalidate();
    return true;
}

void TreeControl::layout()
{
    Control::layout();
    // A new size changes the rows in view and the scrollbars' ranges: the
    // next paint lays the rows out again and keeps the selection in view.
    layout_invalidate();
    if (feature_buttons.empty())
        return;
    // A strip along the bottom, the buttons side by side at their own
    // widths.
    Rect in = inner_rect();
    // The first button's minimum height sets the strip for all of them.
    const int strip = feature_buttons.front()->button.min_height_get(1000);
    // No strip is placed if it would leave the rows nothing: an inner height of 20 with a strip of
    // 20 is refused.
    if (strip <= 0 || in.bottom - in.top + 1 <= strip)
        return;
    // Edges are inclusive: with a bottom of 99 and a strip of 24 the buttons span 76 to 99, and
    // the rows keep what ends at 75.
    const int top = in.bottom - strip + 1;
    int x = in.left;
    const bool hide = flag_test(CONTROL_HIDDEN) || !is_visible();
    for (auto& f : feature_buttons) {
        ButtonControl& b = f->button;
        const int width = std::max(1, b.natural_width_get());
        // A button that crosses the right edge is cut there, not wrapped to a second line.
        b.rect_set(Rect(x, top, std::min(in.right, x + width - 1), in.bottom));
        x += width;
        b.hidden_set(hide);
        if (!hide)
            b.shown_set(true);
    }
    in.bottom = top - 1;
    inner_rect_set(in);
    layout_invalidate();
}

} // namespace kx
