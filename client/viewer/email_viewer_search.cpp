// The view's side of a folder search's hit: the search text found in the
// shown message and selected where the user sees it.

#include "client/viewer/email_viewer_control.h"

#include "controls/edit/kx_search_options.h"
#include "draw/browser/kx_html_view.h"

#include <string>

namespace ostrel {

namespace {

constexpr int UTF8_CODE_PAGE = 65001;

// The first occurrence in an HTML view's shown text, selected and
// scrolled into view. An occurrence that starts or ends where no caret
// can stand (inside a picture's place) is passed over, as the view's own
// Find does.
bool html_view_select(EmailHtmlViewControl& v, kx::SearchOptions& o)
{
    if (!v.host().created())
        return false;
    kx::HtmlView& view = v.host().view();
    const kx::HtmlLayoutMap& map = view.layout_map();
    if (map.text.empty())
        return false;
    kx::String text;
    text.set_w(map.text.data(), static_cast<int32_t>(map.text.size()));
    int32_t from = 0;
    for (;;) {
        int32_t at = from;
        int32_t length = 0;
        if (o.find_in(text, &at, UTF8_CODE_PAGE, &length) != kx::SEARCH_FOUND || at < 0)
            return false;
        if (length > 0 && map.caret_place(at) && map.caret_place(at + length)) {
            view.selection_set(at, at + length);
            (void)v.host().selection_scroll_into_view();
            v.invalidate();
            return true;
        }
        from = at + 1;
    }
}

// The first occurrence in an editbox, selected and in view; nothing is
// said when there is none.
bool editbox_select(kx::Editbox& box, kx::SearchOptions& o)
{
    if (box.length() <= 0)
        return false;
    o.direction = kx::SEARCH_FROM_BEGINNING;
    return o.run_in_editbox(&box, false, nullptr) == kx::SEARCH_FOUND;
}

} // namespace

void EmailViewerControl::search_marks_clear()
{
    for (kx::TextControl& value : values)
        if (value.options & kx::EDIT_SELECTION_ALWAYS_SHOWN) {
            value.options &= ~kx::EDIT_SELECTION_ALWAYS_SHOWN;
            value.selection_clear();
            value.invalidate();
        }
}

int EmailViewerControl::search_hit_select(const kx::SearchOptions& options)
{
    if (!message_loaded)
        return SEARCH_HIT_NONE;
    // A quiet copy: found or not, no box, no wrap, nothing replaced.
    kx::SearchOptions o;
    o.clear();
    const std::u16string pattern = options.pattern_get_w(UTF8_CODE_PAGE);
    if (pattern.empty())
        return SEARCH_HIT_NONE;
    o.pattern_set_w(pattern.data(), static_cast<int32_t>(pattern.size()));
    o.case_sensitive = options.case_sensitive;
    o.whole_word = options.whole_word;
    o.advanced_mode = options.advanced_mode;
    o.direction = kx::SEARCH_FORWARD;
    o.is_replace = 0;
    o.report_results = 0;
    o.offer_revise = 0;
    o.wrap_around = 0;

    search_marks_clear();
    const int32_t before = open_tab();
    // The body: the view the message opens in (or the one open), then the
    // other one.
    int32_t first = has_html ? EMAIL_TAB_HTML : EMAIL_TAB_TEXT;
    if (before == EMAIL_TAB_HTML || before == EMAIL_TAB_TEXT)
        first = before;
    const int32_t second = first == EMAIL_TAB_HTML ? EMAIL_TAB_TEXT : EMAIL_TAB_HTML;
    for (const int32_t tab : {first, second}) {
        if (tab == EMAIL_TAB_HTML && !has_html)
            continue;
        // A hidden view may keep its document until it shows: the tab is
        // opened first.
        if (open_tab() != tab)
            (void)tab_open(tab);
        EmailHtmlViewControl& v = tab == EMAIL_TAB_HTML ? html_view : text_view;
        if (html_view_select(v, o)) {
            // The keys go to the hit, as after a find in an editbox: Ctrl+C
            // copies it.
            (void)v.focus_set(true);
            return SEARCH_HIT_BODY;
        }
    }
    // The header fields that show, in their order. They never hold the
    // focus, so the hit stays marked without it.
    for (kx::TextControl& value : values) {
        if (!value.is_visible())
            continue;
        if (editbox_select(value, o)) {
            value.options |= kx::EDIT_SELECTION_ALWAYS_SHOWN;
            value.invalidate();
            return SEARCH_HIT_HEADER;
        }
    }
    // The attachments' names.
    for (int row = 0; row < attachment_table.row_count(); ++row) {
        const std::u16string name = attachment_row_name(row);
        if (name.empty())
            continue;
        kx::String text;
        text.set_w(name.data(), static_cast<int32_t>(name.size()));
        int32_t at = 0;
        int32_t length = 0;
        if (o.find_in(text, &at, UTF8_CODE_PAGE, &length) != kx::SEARCH_FOUND || at < 0)
            continue;
        (void)tab_open(EMAIL_TAB_ATTACHMENTS);
        (void)attachment_table.rows_select_all(false, false);
        (void)attachment_table.row_selected_set(row, true);
        (void)attachment_table.current_cell_set(row, 0, kx::TableControl::CURRENT_NO_EDIT |
                                                             kx::TableControl::CURRENT_ROW_ONLY);
        attachment_table.invalidate();
        return SEARCH_HIT_ATTACHMENT;
    }
    // The message's source.
    (void)tab_open(EMAIL_TAB_MIME);
    if (editbox_select(mime_edit, o))
        return SEARCH_HIT_SOURCE;
    // Not there at all (the text matched in a part the view does not
    // show): the view stays as it was.
    if (open_tab() != before)
        (void)tab_open(before);
    return SEARCH_HIT_NONE;
}

} // namespace ostrel
