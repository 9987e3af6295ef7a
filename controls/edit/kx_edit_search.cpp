// The editbox's side of search and replace: the search window opened with
// the selection, the last search repeated forwards or backwards with its
// refusals, the text brought to one form of line break before a search
// across lines, and the programmatic find other windows use.

#include "controls/edit/kx_editbox.h"
#include "controls/edit/kx_search_options.h"

#include "core/text/kx_codepage.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "window/kx_dialog_slots.h"
#include "window/kx_error_box.h"
#include "window/kx_window_base.h"

#include <algorithm>
#include <vector>

namespace kx {

namespace {

// Search window flags.
constexpr uint32_t SEARCH_WINDOW_REPLACE = 1;
constexpr uint32_t SEARCH_WINDOW_SEARCH_ONLY = 2;
constexpr uint32_t SEARCH_WINDOW_WIDE = 0x80;

} // namespace

bool Editbox::search_text_present() const { return search_global().pattern.length > 0; }

bool Editbox::search_window_open(bool replace)
{
    search_global().is_replace = replace ? 1 : 0;
    std::u16string initial;
    // A selected password never becomes the shared search text.
    if (has_selection() && !password()) {
        const String selected = selection_text_get();
        if (wide()) {
            initial.assign(selected.data_w(), size_t(selected.length / 2));
        } else if (selected.length > 0) {
            String w;
            if (multibyte_to_wide(selected.data, selected.length, w, code_page()))
                initial.assign(w.data_w(), size_t(w.length / 2));
        }
    }
    search_window_show(initial);
    return true;
}

bool Editbox::search_window_show(const std::u16string& initial)
{
    if (!is_visible_enabled() || text_is_blank())
        return false;
    SearchOptions& shared = search_global();
    SearchWindowRequest request;
    request.parent = parent_get();
    request.options = &shared;
    if (options & EDIT_READ_ONLY) {
        // A text that cannot change is only searched, and the next editbox
        // opens for searching too.
        request.flags = SEARCH_WINDOW_SEARCH_ONLY;
        shared.is_replace = 0;
    } else {
        request.flags = shared.is_replace ? SEARCH_WINDOW_REPLACE : 0;
    }
    if (wide())
        request.flags |= SEARCH_WINDOW_WIDE;
    request.replace_icon = shared.is_replace != 0;
    request.multiline_text = multiline() && setting_get_bool(SETTING_ID_MULTILINE_SEARCH);
    request.line_breaks = request.multiline_text && !(options2 & EDIT2_KEEP_LINE_BREAKS);
    request.initial_text = initial;
    const auto window = dialog_slots().search_window;
    if (!window)
        return false;
    const ControlRef self(this);
    const bool run = window(request);
    if (!self.alive() || !run)
        return false;
    search_again(false);
    return true;
}

bool Editbox::search_again(bool backward)
{
    SearchOptions& shared = search_global();
    if (shared.pattern.length <= 0)
        return search_window_open(false);
    if (backward) {
        const char* refusal = nullptr;
        if (shared.advanced_mode == SEARCH_MODE_ASTERISK || shared.advanced_mode == SEARCH_MODE_QUESTION_ASTERISK)
            refusal = "Sorry, an asterisk wildcard cannot be used in the reverse direction.";
        else if (shared.advanced_mode == SEARCH_MODE_REGEX)
            refusal = "Sorry, regular expressions cannot be used in the reverse direction.";
        if (refusal) {
            error_box(parent_get(), nullptr, refusal, nullptr);
            return true;
        }
    }
    const ControlRef self(this);
    if (multiline() && shared.pattern_multiline)
        line_breaks_unify();
    if (!self.alive())
        return true;
    shared.report_results = 1;
    shared.offer_undo_all = 1;
    shared.wrap_around = 1;
    shared.offer_revise = 1;
    const uint32_t result = shared.run_in_editbox(this, backward, nullptr);
    if (result == SEARCH_REVISE && self.alive())
        search_window_show(shared.pattern_get_w(code_page()));
    return true;
}

bool Editbox::line_breaks_unify()
{
    const std::u16string before = units_get();
    const bool crlf = (options2 & EDIT2_KEEP_LINE_BREAKS) != 0;
    // Where each old position lands: a position inside a CR LF pair goes
    // to the start of its break.
    std::vector<int32_t> moved(before.size() + 1);
    std::u16string after;
    after.reserve(before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        moved[i] = int32_t(after.size());
        const char16_t c = before[i];
        if (c != u'\r' && c != u'\n') {
            after.push_back(c);
            continue;
        }
        if (i + 1 < before.size() && (before[i + 1] == u'\r' || before[i + 1] == u'\n') && before[i + 1] != c)
            moved[++i] = int32_t(after.size());
        if (crlf)
            after.push_back(u'\r');
        after.push_back(u'\n');
    }
    moved[before.size()] = int32_t(after.size());
    if (after == before)
        return false;
    // An edit like any other: it can be undone, and the owners and the
    // window hear of it.
    const ControlRef self(this);
    change_begin(true);
    if (!self.alive())
        return true;
    const int32_t old_caret = std::min<int32_t>(caret, int32_t(before.size()));
    const int32_t old_anchor = anchor;
    if (select_mode == EDIT_SELECT_BLOCK)
        selection_clear();
    units_store(after);
    layout_text.layout_drop();
    caret = moved[size_t(std::max(old_caret, 0))];
    if (anchor >= 0 && old_anchor >= 0)
        anchor = moved[size_t(std::min<int32_t>(old_anchor, int32_t(before.size())))];
    caret_line_cache = -1;
    change_end();
    if (!self.alive())
        return true;
    caret_update(false);
    refresh();
    return true;
}

bool Editbox::find(const char* text)
{
    SearchOptions options;
    options.clear();
    options.pattern_set(text);
    return options.run_in_editbox(this, false, nullptr) == SEARCH_FOUND;
}

bool Editbox::find_w(const char16_t* text)
{
    SearchOptions options;
    options.clear();
    options.pattern_set_w(text);
    return options.run_in_editbox(this, false, nullptr) == SEARCH_FOUND;
}

} // namespace kx
