// The "Clipboard Inspector" tool window.

#include "dialogs/kx_clipboard_inspector.h"

#include "core/streams/kx_stream.h"
#include "core/text/kx_codepage.h"
#include "core/values/kx_color.h"
#include "dialogs/kx_prompt_windows.h"
#include "platform/win/pf_win.h"
#include "system/clipboard/kx_clipboard.h"
#include "system/config/kx_config.h"
#include "system/config/kx_globals_ini.h"
#include "system/text/kx_locale_info.h"
#include "window/kx_window_input.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kx {

namespace {

constexpr const char* k_title = "Clipboard Inspector";
constexpr const char* k_state_group = "ClipboardInspector";
constexpr double k_splitter_default = 0.28;
constexpr uint32_t k_style = 63;
constexpr uint32_t k_list_layout = 0x40400000;
constexpr uint32_t k_image_layout = 448;

const char* const k_browser_formats[] = {
    "msSourceUrl",
    "UniformResourceLocatorW",
    "text/html",
    "application/x-moz-file-promise-dest-filename",
    "application/x-moz-file-promise-url",
    "text/_moz_htmlinfo",
};

class FormatCollector final : public ClipboardFormatHandler {
public:
    std::vector<uint32_t> ids;
    void format(uint32_t id) override { ids.push_back(id); }
};

bool is_browser_format(const std::string& name)
{
    for (const char* b : k_browser_formats)
        if (name == b)
            return true;
    return false;
}

bool utf8_valid(const String& s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data);
    int i = 0;
    while (i < s.length) {
        const unsigned char c = p[i];
        int more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (more < 0 || i + more >= s.length + (more ? 0 : 1))
            return false;
        for (int k = 1; k <= more; ++k)
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
        i += more + 1;
    }
    return true;
}

std::string narrow_of(const String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : ""; }

} // namespace

int64_t clipboard_inspector_pick(const std::vector<uint32_t>& present, int64_t remembered)
{
    auto has = [&](int64_t id) {
        return id > 0 && std::find(present.begin(), present.end(), uint32_t(id)) != present.end();
    };
    const int64_t order[] = {remembered,
                             PF_CF_DIB,
                             clipboard_format_csv(),
                             PF_CF_HDROP,
                             clipboard_format_rtf(),
                             clipboard_format_html(),
                             clipboard_format_xml_spreadsheet(),
                             PF_CF_UNICODETEXT,
                             PF_CF_TEXT};
    for (int64_t id : order)
        if (has(id))
            return id;
    return present.empty() ? -1 : int64_t(present.front());
}

std::string clipboard_locale_text(uint32_t locale)
{
    if (locale == 0)
        return "Error";
    char line[160];
    std::string out;
    std::snprintf(line, sizeof line, "Locale ID: 0x%08X\r\n", locale);
    out += line;
    std::snprintf(line, sizeof line, "Code page: %d\r\n", locale_ansi_codepage(int(locale)));
    out += line;
    std::snprintf(line, sizeof line, "Language: %d - %s\r\n", int(locale & 0xFFFF),
                  narrow_of(locale_language_name_of(int(locale))).c_str());
    out += line;
    std::snprintf(line, sizeof line, "Sort ID: %d\r\n", int((locale >> 16) & 0xF));
    out += line;
    std::snprintf(line, sizeof line, "Sort version: %d\r\n", int((locale >> 20) & 0xF));
    out += line;
    return out;
}

bool clipboard_picture_take(DIB& picture, String& bytes)
{
    // The header is another program's word: the rows it claims must be in
    // the bytes before anything reads them.
    if (bytes.length < 1 || !picture.buffer_take(bytes) || !picture.is_well_formed()) {
        picture.clear();
        return false;
    }
    return true;
}

ClipboardInspectorWindow::ClipboardInspectorWindow()
{
    title_set(k_title);
    format_rtf = clipboard_format_rtf();
    format_csv = clipboard_format_csv();
    format_html = clipboard_format_html();
    format_xml_spreadsheet = clipboard_format_xml_spreadsheet();
    size_fraction_set(0.8);
    flags2 |= 0x2;
    text_view.wide_set();
    text_view.multiline_set(true);
    text_view.options |= 0x20400;
    rich_view.flags_set(0x40);
    image_view.dib = nullptr;
    table_view.menu_button_set(true);
    colour_text.layout_text.format_code_set(0);
}

ClipboardInspectorWindow::~ClipboardInspectorWindow()
{
    if (is_valid(this) && hwnd)
        destroy(CLOSE_FINAL);
}

void ClipboardInspectorWindow::on_create()
{
    WindowBase::on_create();
    format_list.parent_set(this);
    if (!clipboard_add_listener(hwnd)) {
        refresh_button = std::make_unique<ButtonControl>();
        refresh_button->setup("Refresh", nullptr, CLIPBOARD_INSPECTOR_REFRESH, "Refresh the list of formats.");
        refresh_button->parent_set(this);
    }
    splitter.parent_set(this);
    for (Control* c : std::initializer_list<Control*>{&text_view, &rich_view, &image_view, &raw_view, &table_view,
                                                      &size_text, &colour_text})
        c->parent_set(this);
    format_list.shown_set(true);
    splitter.shown_set(true);
    splitter.position_set(k_splitter_default);
    state_exchange(true);
}

void ClipboardInspectorWindow::state_exchange(bool load)
{
    IniSerializer ini;
    ini.file = globals_ini_path();
    if (ini.file.length <= 0)
        return;
    ini.saving = load ? 0 : 1;
    if (!ini.begin_group(k_state_group))
        return;
    WindowBase::options_exchange(ini);
    position_exchange(&ini, "WindowPosition");
    double split = splitter.position;
    if (ini.exchange_double("Splitter", split) && load && split > 0.0 && split < 1.0)
        splitter.position_set(split);
    bool fixed = text_view.flag_test(CONTROL_FIXED_PITCH);
    if (ini.exchange_bool("FixedPitch", fixed) && load)
        text_view.fixed_pitch_set(fixed);
}

void ClipboardInspectorWindow::on_closing()
{
    timer_kill(CLIPBOARD_INSPECTOR_REFRESH);
    state_exchange(false);
    WindowBase::on_closing();
}

int64_t ClipboardInspectorWindow::selected_format() const
{
    const int i = format_list.selected_index_get();
    return i >= 0 && i < int(format_list.entries.size()) ? int64_t(uint32_t(format_list.entries[size_t(i)].value))
                                                        : -1;
}

void ClipboardInspectorWindow::formats_list()
{
    if (listing_guard)
        return;
    listing_guard = true;
    FormatCollector c;
    (void)clipboard_enum_formats(c);
    format_list.delete_all();
    for (uint32_t id : c.ids) {
        const String name = clipboard_format_name(id);
        format_list.entry_add(narrow_of(name).c_str(), int32_t(id), nullptr, 0);
    }
    format_list.sort();
    listing_guard = false;
}

void ClipboardInspectorWindow::refresh()
{
    if (refreshing_guard)
        return;
    refreshing_guard = true;
    ++refreshes;
    const int64_t remembered = selected_format();
    formats_list();
    std::vector<uint32_t> present;
    for (const ListboxEntry& e : format_list.entries)
        present.push_back(uint32_t(e.value));
    // The list is sorted by name: the preference looks at the ids.
    const int64_t pick = clipboard_inspector_pick(present, remembered);
    if (pick >= 0)
        (void)format_list.select_by_value(int32_t(uint32_t(pick)));
    refreshing_guard = false;
    selection_apply();
}

bool ClipboardInspectorWindow::list_changed(Listbox* list, int32_t)
{
    if (list != &format_list || refreshing_guard || listing_guard)
        return false;
    selection_apply();
    return true;
}

void ClipboardInspectorWindow::selection_apply()
{
    invalidate();
    // The viewer stands before it is filled: the rich view keeps only what
    // it is given while it is shown.
    layout();
    contents_show();
    layout();
    relayout_post();
}

ClipboardViewer ClipboardInspectorWindow::viewer_of(int64_t id) const
{
    if (id < 0)
        return ClipboardViewer::text;
    switch (id) {
    case PF_CF_TEXT:
    case PF_CF_OEMTEXT:
    case PF_CF_UNICODETEXT:
    case PF_CF_HDROP:
    case PF_CF_LOCALE: return ClipboardViewer::text;
    case PF_CF_BITMAP:
    case PF_CF_DIB:
    case PF_CF_DIBV5: return ClipboardViewer::image;
    case PF_CF_SYLK: return ClipboardViewer::table;
    default: break;
    }
    if (id == format_rtf)
        return ClipboardViewer::rich;
    if (id == format_csv)
        return ClipboardViewer::table;
    if (id == format_html || id == format_xml_spreadsheet)
        return ClipboardViewer::text;
    if (is_browser_format(narrow_of(clipboard_format_name(uint32_t(id)))))
        return ClipboardViewer::text;
    return ClipboardViewer::raw;
}

void ClipboardInspectorWindow::layout()
{
    if (!hwnd)
        return;
    const int64_t id = selected_format();
    const ClipboardViewer v = viewer_of(id);
    Control* const viewers[] = {&text_view, &image_view, &rich_view, &table_view, &raw_view};
    Control* const chosen = viewers[int(v)];
    // Only the viewers not chosen are hidden: hiding the rich view would
    // let its document go.
    for (Control* c : viewers)
        if (c != chosen)
            c->shown_set(false);
    const bool picture_lines = v == ClipboardViewer::image && picture && !picture->is_empty();
    size_text.shown_set(picture_lines);
    colour_text.shown_set(picture_lines);
    chosen->shown_set(true);
    ControlPositions list;
    control_positions_new(list);
    control_position_add(list, &format_list, k_list_layout);
    if (refresh_button)
        control_position_add(list, refresh_button.get(), LAYOUT_NEW_ROW);
    control_position_add(list, &splitter, 0);
    control_position_add(list, chosen, v == ClipboardViewer::image ? k_image_layout : 0u);
    if (picture_lines) {
        control_position_add(list, &colour_text, LAYOUT_NEW_ROW);
        control_position_add(list, &size_text, 0);
    }
    controls_arrange(12, list);
}

void ClipboardInspectorWindow::text_show_wide(const String& units)
{
    text_view.text_set_w_n(units.length > 0 ? units.data_w() : u"", units.length / 2);
}

void ClipboardInspectorWindow::text_show_narrow(const String& bytes)
{
    // The viewer holds UTF-16: the bytes as the ANSI code page has them.
    String wide;
    if (bytes.length > 0 && multibyte_to_wide(bytes.data, bytes.length, wide, 0))
        text_show_wide(wide);
    else
        text_view.text_set_w(u"");
}

std::u16string ClipboardInspectorWindow::text_shown()
{
    const String w = text_view.text_get_wide();
    return w.length > 0 ? std::u16string(w.data_w(), size_t(w.length / 2)) : std::u16string();
}

void ClipboardInspectorWindow::picture_info_update()
{
    if (!picture || picture->is_empty() || picture->width() < 1 || picture->rows() < 1) {
        size_text.text_set("");
        colour_text.text_set("");
        return;
    }
    char line[80];
    std::snprintf(line, sizeof line, "Size: %d x %d", picture->width(), picture->rows());
    size_text.text_set(line);
    uint32_t average = DIB_NONE;
    picture->average_colour(average);
    if ((average >> 24) == 0) {
        const std::string text = "Average color: " + narrow_of(Color(average).hex_text());
        colour_text.text_set(text.c_str());
    } else {
        colour_text.text_set("");
    }
}

void ClipboardInspectorWindow::contents_show()
{
    if (showing_guard)
        return;
    showing_guard = true;
    table_view.rows_delete_all(0);
    table_view.columns.clear();
    const int64_t id = selected_format();
    String data;
    switch (viewer_of(id)) {
    case ClipboardViewer::text:
        if (id < 0) {
            text_view.text_set_w(u"");
        } else if (id == PF_CF_TEXT) {
            (void)clipboard_get(data, PF_CF_TEXT);
            const uint32_t locale = clipboard_has_format(PF_CF_LOCALE) ? clipboard_get_locale() : 0;
            const int cp = locale ? locale_ansi_codepage(int(locale)) : 0;
            String wide;
            if (locale && cp > 0 && (data.length == 0 || multibyte_to_wide(data.data, data.length, wide, cp)))
                text_show_wide(wide);
            else
                text_show_narrow(data);
        } else if (id == PF_CF_OEMTEXT) {
            (void)clipboard_get(data, PF_CF_OEMTEXT);
            while (data.length > 0 && data.data[data.length - 1] == 0)
                --data.length;
            String wide;
            if (data.length > 0)
                (void)multibyte_to_wide(data.data, data.length, wide, OEM_CODEPAGE);
            text_show_wide(wide);
        } else if (id == PF_CF_UNICODETEXT) {
            (void)clipboard_get_text_w(data);
            text_show_wide(data);
        } else if (id == PF_CF_HDROP) {
            Vector<String> names;
            (void)clipboard_get_files(names, CLIPBOARD_FILES_WIDE);
            std::u16string all;
            for (int i = 0; i < names.count; ++i) {
                const String& n = *names.at(i);
                if (n.length > 0)
                    all.append(n.data_w(), size_t(n.length / 2));
                all.append(u"\r\n");
            }
            text_view.text_set_w_n(all.c_str(), int32_t(all.size()));
        } else if (id == PF_CF_LOCALE) {
            const std::string lines = clipboard_locale_text(clipboard_get_locale());
            data.set(lines.data(), int(lines.size()));
            text_show_narrow(data);
        } else if (id == format_html || id == format_xml_spreadsheet) {
            (void)clipboard_get(data, uint32_t(id));
            // Windows' HTML Format is UTF-8 by definition.
            String wide;
            if (data.length > 0 && multibyte_to_wide(data.data, data.length, wide, CP_UTF8_CODEPAGE))
                text_show_wide(wide);
            else
                text_show_narrow(data);
        } else {
            (void)clipboard_get(data, uint32_t(id));
            if (data.length % 2)
                --data.length;
            text_show_wide(data);
        }
        break;
    case ClipboardViewer::image: {
        if (!picture)
            picture = std::make_unique<DIB>();
        image_view.dib = picture.get();
        if (id == PF_CF_BITMAP)
            (void)clipboard_get(data, PF_CF_DIB);
        else
            (void)clipboard_get(data, uint32_t(id));
        (void)clipboard_picture_take(*picture, data);
        zoom = 1.0;
        image_view.display_width = picture->width();
        image_view.display_height = picture->rows();
        picture_info_update();
        image_view.invalidate();
        break;
    }
    case ClipboardViewer::rich:
        (void)clipboard_get(data, uint32_t(id));
        (void)rich_view.window_create();
        {
            const std::string rtf = narrow_of(data);
            (void)rich_view.text_set(rtf.c_str());
        }
        break;
    case ClipboardViewer::table: {
        (void)clipboard_get(data, uint32_t(id));
        while (data.length > 0 && data.data[data.length - 1] == 0)
            --data.length;
        MemoryStream m;
        const uint32_t locale = clipboard_has_format(PF_CF_LOCALE) ? clipboard_get_locale() : 0;
        const int cp = locale ? locale_ansi_codepage(int(locale)) : 0;
        String wide;
        // Without a locale the data came from a program of this desktop,
        // whose text is UTF-8.
        const bool converted = data.length > 0 && (cp > 0 ? multibyte_to_wide(data.data, data.length, wide, cp)
                                                           : utf8_valid(data) &&
                                                                 multibyte_to_wide(data.data, data.length, wide,
                                                                                   CP_UTF8_CODEPAGE));
        if (converted) {
            static const uint8_t k_mark[2] = {0xFF, 0xFE};
            m.write(k_mark, 2);
            m.write(wide.data, wide.length);
        } else if (data.length > 0) {
            m.write(data.data, data.length);
        }
        (void)m.seek_to(0);
        table_view.csv_import_mode = 2;
        table_view.csv_import_column_flags = int32_t(0x82000000u);
        if (m.data.length > 0)
            (void)table_view.csv_import(m, m.data.length, 0x91, 0, 3);
        table_view.relayout(0);
        table_view.invalidate();
        break;
    }
    case ClipboardViewer::raw:
        (void)clipboard_get(data, uint32_t(id));
        raw_view.data_set_string(data);
        break;
    }
    showing_guard = false;
}

bool ClipboardInspectorWindow::zoom_step(bool up)
{
    double z = zoom + (up ? 0.1 : -0.1);
    z = std::clamp(z, CLIPBOARD_ZOOM_MIN, CLIPBOARD_ZOOM_MAX);
    // Steps of a tenth: keep the value on the grid rather than drift.
    z = std::round(z * 10.0) / 10.0;
    if (z == zoom)
        return false;
    zoom = z;
    if (picture && !picture->is_empty()) {
        image_view.display_width = int32_t(std::lround(picture->width() * zoom));
        image_view.display_height = int32_t(std::lround(picture->rows() * zoom));
    }
    relayout_post();
    return true;
}

bool ClipboardInspectorWindow::in_right_pane(Point screen)
{
    if (!hwnd)
        return false;
    Point p = screen;
    point_screen_to_client(p);
    const Rect client = client_rect_get();
    return p.x > splitter.outer_rect().right && p.x <= client.right && p.y >= client.top && p.y <= client.bottom;
}

void ClipboardInspectorWindow::wheel(Point screen, double lines)
{
    if (image_view.is_visible_enabled() && in_right_pane(screen)) {
        (void)zoom_step(lines > 0);
        return;
    }
    WindowBase::wheel(screen, lines);
}

void ClipboardInspectorWindow::on_clipboard_update()
{
    // A burst of changes gives one refresh, a second after the last.
    timer_kill(CLIPBOARD_INSPECTOR_REFRESH);
    timer_set(CLIPBOARD_INSPECTOR_DELAY_MS, CLIPBOARD_INSPECTOR_REFRESH);
}

void ClipboardInspectorWindow::on_timer(int32_t id)
{
    if (id != CLIPBOARD_INSPECTOR_REFRESH) {
        WindowBase::on_timer(id);
        return;
    }
    timer_kill(CLIPBOARD_INSPECTOR_REFRESH);
    refresh();
}

void ClipboardInspectorWindow::command(int32_t id)
{
    if (id == CLIPBOARD_INSPECTOR_REFRESH) {
        refresh();
        return;
    }
    WindowBase::command(id);
}

bool ClipboardInspectorWindow::key_hook(int32_t key, uint32_t modifiers)
{
    if (uint32_t(key) == KEY_F1 + 4 && (modifiers & 7) == 0) {
        refresh();
        return true;
    }
    return WindowBase::key_hook(key, modifiers);
}

void ClipboardInspectorWindow::run(WindowBase* parent)
{
    const WindowRef self(this);
    WindowBase* top = parent && is_valid(parent) ? parent->modal_topmost_get() : nullptr;
    parent_set(top && top->hwnd ? top : nullptr);
    if (!style_set(k_style) || !self.alive() || !hwnd)
        return;
    pf_set_window_text_a(hwnd, k_title);
    prompt_window_main_unmark(*this);
    raise();
    refresh();
    if (!self.alive() || !hwnd)
        return;
    (void)prompt_window_loop(*this);
}

void clipboard_inspector_show(WindowBase* parent)
{
    auto w = std::make_unique<ClipboardInspectorWindow>();
    w->run(parent);
}

} // namespace kx
