// The help viewer's engine: taking documents in, the per-document settings
// file, showing topics, links, look-ups, history and search.

#include "qdf/qdf_viewer.h"

#include "core/runtime/kx_product.h"
#include "core/text/kx_codepage.h"
#include "dialogs/kx_speech_window.h"
#include "draw/kx_device_context.h"
#include "files/io/kx_file.h"
#include "files/io/kx_file_location.h"
#include "files/ops/kx_file_ops.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "files/paths/kx_places.h"
#include "platform/fs/pf_file.h"
#include "platform/fs/pf_folder_files.h"
#include "platform/win/pf_win_keys.h"
#include "system/config/kx_globals_ini.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/input/kx_input.h"
#include "system/shell/kx_shell.h"
#include "system/sound/kx_sound_thread.h"
#include "window/kx_error_box.h"
#include "window/kx_menu.h"
#include "window/kx_message_box.h"
#include "window/kx_window_base.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace kx {

namespace {

// A document bigger than this is refused as unreadable: its compiled form
// or its source would not fit the limits of the compiler anyway.
constexpr int64_t k_document_bytes_max = int64_t(256) << 20;

// When not empty, these two replace the computed program and data folders. viewer_folders_override
// sets both together, and an empty string brings the computed folder back.
String g_program_folder_override;
String g_data_folder_override;

// Stands in whenever no opener has been set, so g_external_opener is never null and link_follow
// can call it without a test.
bool external_open_default(const String& address) { return shell_open_in(address, String()); }
QDFExternalOpener g_external_opener = external_open_default;

// Builds a framework string from a zero-terminated one. The list and tree handlers use it to hand
// their std::string texts to the look-up methods.
String cstr(const char* s)
{
    String out;
    out.append_cstr(s);
    return out;
}

// True for an empty string too, since the loop then finds nothing to object to. The look-ups, the
// search and the settings path rely on this to refuse empty and whitespace-only text with one
// test.
bool blank(const String& s)
{
    for (int i = 0; i < s.length; ++i)
        if (s.data[i] != ' ' && s.data[i] != '\t' && s.data[i] != '\r' && s.data[i] != '\n')
            return false;
    return true;
}

// Makes a zero-terminated copy for the calls that take a const char*. The length and pointer tests
// come first so that an empty string with no buffer gives "" instead of reading through null.
std::string std_of(const String& s) { return s.length > 0 && s.data ? std::string(s.data, size_t(s.length)) : ""; }

// The framework's error box with one %s filled in.
void error_box_with(WindowBase* parent, const char* format, const String& arg)
{
    // The text goes in as an argument, not as part of the format, so a percent sign inside a link
    // or keyword is shown as it is.
    const std::string a = std_of(arg);
    error_box_format(parent, nullptr, format, a.c_str());
}

// Maps the reader's font step, -2 to 3, to a size factor. Step 0 and anything outside the range
// fall to the default of 1.0, so the result is always positive.
double step_factor(int step)
{
    switch (step) {
    case -2: return 0.65;
    case -1: return 0.85;
    case 1: return 1.2;
    case 2: return 1.4;
    case 3: return 1.7;
    default: return 1.0;
    }
}

// A field's text in the documents' 8-bit code page, whether the field
// holds 8-bit or UTF-16 text.
String field_text(Editbox& field)
{
    String text;
    field.text_get(text);
    // A wide field's text_get fills the string with UTF-16, so it has to be converted before it
    // can be compared with the document's 8-bit keywords and titles.
    if (field.wide()) {
        String narrow;
        wide_string_to_multibyte(text, narrow, ANSI_CODEPAGE, nullptr, 0);
        return narrow;
    }
    return text;
}

// Folds only A to Z. Letters above the ASCII range are compared exactly, whatever the system
// locale.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

// The first entry that begins with the text, ignoring case.
int list_prefix_find(const Listbox& list, const String& text)
{
    const std::string t = std_of(text);
    for (int i = 0; i < list.count(); ++i) {
        const std::string e = list.entry_text_get(i);
        // An entry shorter than the text cannot begin with it, and skipping it keeps the e[k]
        // reads below within the entry. With "pri" typed, "Printing" matches at k == 3, while "PR"
        // is passed over here.
        if (e.size() < t.size())
            continue;
        size_t k = 0;
        while (k < t.size() && ascii_lower(e[k]) == ascii_lower(t[k]))
            ++k;
        // An empty text would match the first entry at once, which is why index_prefix_select
        // returns before calling with one.
        if (k == t.size())
            return i;
    }
    return -1;
}

} // namespace

// These formats are the defaults for a document without saved settings. document_close assigns a
// fresh object to bring them back, so one document's print settings do not carry over to the next.
QDFPrintSettings::QDFPrintSettings()
{
    hardlink_format.append_cstr("(page ?)");
    numbering_format.append_cstr("Page ?");
}

// Returns the opener that was in use so that a caller can put it back later. Passing null selects
// the default shell opener.
QDFExternalOpener qdf_external_opener_set(QDFExternalOpener opener)
{
    const QDFExternalOpener old = g_external_opener;
    g_external_opener = opener ? opener : external_open_default;
    return old;
}

// Takes effect at the next look-up, because both folder functions read the overrides on every
// call. A settings path that settings_file_set has already worked out stays as it is.
void viewer_folders_override(const String& program_folder, const String& data_folder)
{
    g_program_folder_override = program_folder;
    g_data_folder_override = data_folder;
}

String viewer_program_folder()
{
    if (g_program_folder_override.length > 0)
        return g_program_folder_override;
    return path_parent(app_file_path());
}

// Picks the folder in a fixed order: the override, then the program's own folder for a portable
// product, then a subfolder of the user's data folder named after the product number. The folder
// is created if missing. An empty result means there is nowhere to keep settings, and
// settings_file_set then gives up.
String viewer_data_folder()
{
    String folder;
    if (g_data_folder_override.length > 0) {
        folder = g_data_folder_override;
    } else if (product_info.portable) {
        folder = viewer_program_folder();
    } else {
        String data = user_data_folder_w();
        String narrow;
        path_to_narrow(data, narrow, 0);
        char number[16];
        std::snprintf(number, sizeof number, "%u", QDF_VIEWER_PRODUCT);
        folder = path_join(narrow, number);
    }
    if (folder.length == 0)
        return String();
    String wide;
    path_to_wide(folder, wide, 0);
    const String native = file_native_name(wide);
    // Only a folder that does not exist is created, with all its missing parents. If that fails
    // the caller gets an empty string and not a path it could not write to.
    if (!path_exists(folder.data) && !pf_folder_make_all(std_of(native)))
        return String();
    return folder;
}

// ===== Construction =====

QDFViewer::QDFViewer()
{
    // An inside-out rectangle means that no link is hovered: left is greater than right, which
    // balloon_tip_hook and tip_rect_get test for, and no real link rectangle equals it.
    hover_rect = Rect(0x7FFFFFFF, 0x7FFFFFFF, INT32_MIN, INT32_MIN);
    splitter.setting_bind("Splitter", Var(0.3));
    splitter.position_set(0.3);
    // The settings keys tell the controls' saved values apart when settings_exchange runs them all
    // through one serializer. Changing a key orphans what existing settings files hold under it.
    toc.settings_key_set("TOC");
    index_search.settings_key_set("IndexSearch");
    index_search.history_limits_set(1024, 40);
    index_list.settings_key_set("IndexList");
    search_field.settings_key_set("Search");
    search_field.history_limits_set(1024, 40);
    search_results.settings_key_set("SearchResults");
    favorites.settings_key_set("Favorites");
    fav_topic.settings_key_set("FavTopic");
    hilite_check.text_set("Highlight occurrences");
    hilite_check.title_set("Highlight Occurrences");
    hilite_check.tip_text_set("If checked, all occurrences of the search keyword are highlighted.");
    hilite_check.checked_set(true, 0);
    index_list.sorted_set(true);
    search_results.sorted_set(true);
    favorites.sorted_set(true);
    // Gives the zoom a usable value before the first layout, with the fallback size if the control
    // font setting is not available yet.
    text_scale_update();
}

// rendition points at a page inside one of the document's topics. It is cleared here, before the
// members are destroyed, so that it does not outlive the page.
QDFViewer::~QDFViewer() { rendition = nullptr; }

// ===== Taking a document in =====

bool QDFViewer::read_file(const String& path, MemoryStream& out, String& error)
{
    File file;
    const int code = file.open(path.data, FILE_OPEN_EXISTING | FILE_NO_WRITE | FILE_SHARE_READ,
                               FILE_ATTRIBUTE_NORMAL_VALUE | PF_ATTR_PLAIN_ONLY);
    if (code != 0) {
        error.clear();
        error.append_cstr(file_error_text(code));
        (void)file.close();
        return false;
    }
    // The size is checked before anything is read, so an oversized file costs no memory. Exactly
    // 256 MB, 268435456 bytes, is still accepted.
    if (file.size64() > k_document_bytes_max) {
        error.clear();
        error.append_cstr(file_error_text(16));
        (void)file.close();
        return false;
    }
    // The stream is emptied and rewound first, so a caller that reuses one gets only this file's
    // bytes, starting at position 0.
    out.data.clear();
    out.position = 0;
    const bool ok = file.read_all(out.data);
    if (!ok) {
        // The file's own error text is preferred, with the system's text as the fallback. The
        // partly filled buffer is dropped so that nobody takes it for a document.
        error = file.error_text.length > 0 ? file.error_text : file_system_error_text();
        out.data.clear();
    }
    (void)file.close();
    return ok;
}

// Loads a document from disk and makes it the current one. A relative name is taken from the
// program folder, not from the folder of the document that links to it, and a name without
// extension gets "qdf". True means that the document is current, including when it was already
// open.
bool QDFViewer::document_open(const String& given)
{
    String path = given;
    if (!path_is_absolute(path))
        path_make_absolute(path, viewer_program_folder());
    if (path_extension_index(path.data) < 0)
        path_add_extension(path, "qdf");
    // Exact comparison: two paths that differ in case are two files here.
    if (loaded() && document_path.length > 0 && path.equals(document_path))
        return true;
    MemoryStream content;
    String error;
    // The whole file is read before the current document is touched, so a missing or unreadable
    // file leaves the reader where he was. Past this point the old document is gone, even if the
    // new one turns out to be corrupt.
    if (!read_file(path, content, error)) {
        std::string text = "Error:  failed to open document \"" + std_of(path) + "\".\r\n\r\n" + std_of(error);
        message_box("Open Failed", text.c_str(), MESSAGE_BOX_ERROR, parent_get(), nullptr);
        return false;
    }
    document.reset();
    // Set before loading because view_reset tries to stay on the current topic number. Without
    // this, a new source document would start at the number shown in the old one.
    current_topic = -1;
    // The page it pointed at belonged to the topics of the document just reset.
    rendition = nullptr;
    document.folder = path_parent(path);
    bool ok;
    // The extension alone decides how the content is read: "qdfc" is a compiled document, anything
    // else is source text.
    if (path_has_extension(path, "qdfc")) {
        ok = compiled_load(content);
    } else {
        ok = source_set(content.data);
    }
    if (!ok) {
        // The cleared path keeps a second attempt at the same file from being taken for a document
        // that is already open.
        document_path.clear();
        const std::string text = "Error:  the file \"" + std_of(path) + "\" is corrupt.";
        message_box("File Error", text.c_str(), MESSAGE_BOX_ERROR, parent_get(), nullptr);
        return false;
    }
    document_path = path;
    settings_file_set(path);
    return true;
}

// Takes source text without compiling it here. Clearing the topics marks them as unknown, and
// ensure_compiled does the work at the first layout that has a parent window. Syntax errors
// therefore show up in the view and not in this result, which is always true.
bool QDFViewer::source_set(const String& text)
{
    // The text is kept in a member because the document holds a pointer to the stream and reads it
    // later, when it compiles.
    source_stream.data = text;
    source_stream.position = 0;
    document.source = &source_stream;
    document.topics.clear();
    document.not_loaded = 0;
    view_reset();
    return true;
}

// Drops everything derived from the old topics and shows the same topic number again, or topic 0
// if none was shown. No history entry is made, since the reader has not moved.
void QDFViewer::view_reset()
{
    const int32_t previous = std::max(0, current_topic);
    document.topics.clear();
    rendition = nullptr;
    laid_out_width = -1;
    laid_out_topic = -1;
    current_topic = -1;
    topic_show(previous, QDF_NAV_NO_HISTORY);
}

// Reads ready-made topics, so ensure_compiled later finds the topic count above zero and skips the
// compiler. The source text is dropped because nothing will compile it. On failure the topics are
// cleared and the document counts as not loaded.
bool QDFViewer::compiled_load(MemoryStream& stream)
{
    stream.position = 0;
    if (!document.compiled_load(stream)) {
        document.topics.clear();
        document.not_loaded = 1;
        return false;
    }
    document.not_loaded = 0;
    source_stream.data.clear();
    // The contents and index lists are filled here because the other place that fills them,
    // ensure_compiled, returns early for compiled documents.
    lists_fill();
    current_topic = -1;
    topic_show(1, QDF_NAV_NO_HISTORY);
    return true;
}

// Makes sure that the topics exist, compiling the source at the first call. It needs a parent
// window because the document measures with that window's device. Later calls only renew the
// device pointer and return true.
bool QDFViewer::ensure_compiled()
{
    WindowBase* w = parent_get();
    if (!w)
        return false;
    document.layout_device = &measure_dc_get(w);
    if (document.topics.count > 0)
        return true;
    document.source = &source_stream;
    source_stream.position = 0;
    if (!document.compile_source()) {
        // A syntax error ends the compile: the topics read so far stay, and
        // the error shows at the end of the topic where it was met, so the
        // reader sees it instead of an empty view.
        if (document.warnings.count == 0)
            return false;
        const QDFCompilerWarning& w = *document.warnings.last();
        // A warning may name a topic that was never created, and a negative number means topic 0
        // here. With two topics read and a warning for topic 3, two empty topics are added so that
        // index 3 exists.
        while (document.topics.count <= std::max(0, w.topic))
            document.topics.add_new();
        QDFTopic& topic = *document.topics.at(std::max(0, w.topic));
        QDFCommand get;
        get.command_id = QDF_CMD_GET;
        QDFParameter* p = get.parameters.add_new();
        String shown;
        shown.append_cstr("<--- QDF ERROR: ");
        shown.append(w.message);
        shown.append_cstr(" --->");
        p->value = Var(shown);
        // The message goes behind the commands already read. command_write writes to
        // current_commands, so that pointer is set only for this call, and the stream is rewound
        // afterwards so that its next reader starts at the first command.
        topic.commands.position = topic.commands.data.length;
        document.current_commands = &topic.commands;
        document.command_write(get);
        document.current_commands = nullptr;
        topic.commands.position = 0;
    }
    lists_fill();
    return true;
}

// Rebuilds the contents tree and the index list from the document's keywords. Both are emptied
// first, so it can be called repeatedly, as settings_exchange does after loading.
void QDFViewer::lists_fill()
{
    toc.clear();
    // Contents entries in the order the compiler met them.
    IterState it;
    for (QDFTOCKeyword* k = document.toc_keywords.iter_first(it); k; k = document.toc_keywords.iter_next(it)) {
        const std::string title = std_of(k->title);
        toc.branch_add(title.c_str(), nullptr, 0);
    }
    toc.scroll_to_branch(nullptr, 0, 0);
    index_list.clear();
    // Sorting is off while the entries go in and is done once at the end, instead of keeping the
    // list in order for every keyword.
    index_list.sorted_set(false);
    IterState ki;
    for (QDFIndexKeyword* kw = document.index_keywords.iter_first(ki); kw; kw = document.index_keywords.iter_next(ki)) {
        const std::string k = std_of(kw->keyword);
        index_list.entry_add(k.c_str(), 0, nullptr, 0);
    }
    index_list.sorted_set(true);
    index_list.sort();
    index_list.entry_show(0, 1);
}

// Derives the settings path from the document's base name: a document Guide.qdf is given
// Guide.qdfd in the data folder. Folder and extension are left out, so Guide.qdfc uses the same
// file. It only records the path; reading and writing happen in settings_exchange.
bool QDFViewer::settings_file_set(const String& path)
{
    const String name = path_filename_no_extension(path);
    if (name.length == 0 || blank(name) || name.find_any_of("/\\:*?\"<>|") >= 0)
        return false;
    const String folder = viewer_data_folder();
    if (folder.length == 0)
        return false;
    String target = path_join(folder, name);
    target.append_cstr(".qdfd");
    settings_path = target;
    return true;
}

// Loads or saves the per-document settings with one sequence of calls, so both directions use the
// same sections and names. The saving flag decides whether an exchange call fills its variable or
// writes it. Without a settings path there is nothing to do, and that counts as success.
bool QDFViewer::settings_exchange(bool load)
{
    WindowBase* w = parent_get();
    if (!w)
        return false;
    if (settings_path.length == 0 || blank(settings_path))
        return true;
    IniSerializer s;
    String wide;
    path_to_wide(settings_path, wide, 0);
    s.set_file(wide);
    s.saving = load ? 0 : 1;

    s.path_enter("General");
    // The value goes through a local int so that a loaded number can be brought into range before
    // it reaches the member. A file edited by hand to hold 99 gives the last selection mode, not
    // an undefined one.
    int mode = selection_mode;
    s.exchange_int("SelectionMode", mode);
    if (load)
        selection_mode = std::clamp(mode, int(RENDITION_SELECT_CHARACTER), int(RENDITION_SELECT_RECTANGLE));
    int step = doc_font_step;
    s.exchange_int("Doc_FS", step);
    if (load) {
        doc_font_step = std::clamp(step, -2, 3);
        // The zoom depends on the font step, so it is worked out again as soon as the step has
        // been loaded.
        text_scale_update();
    }
    bool hilited = hilite_check.is_checked();
    s.exchange_bool("SearchHilited", hilited);
    if (load)
        hilite_check.checked_set(hilited, 0);

    s.path_enter("Printer");
    QDFPrintSettings& p = print_settings;
    s.exchange_double("FontSize", p.font_size);
    s.exchange_double("MarginLeft", p.margin_left);
    s.exchange_double("MarginRight", p.margin_right);
    s.exchange_double("MarginTop", p.margin_top);
    s.exchange_double("MarginBottom", p.margin_bottom);
    s.exchange_string("HardlinkFormat", p.hardlink_format);
    s.exchange_int("NumberingPosition", p.numbering_position);
    if (load)
        p.numbering_position = std::clamp(p.numbering_position, 0, 6);
    s.exchange_string("NumberingFormat", p.numbering_format);
    s.exchange_bool("PrintIndex", p.print_index);
    s.exchange_bool("PrintTOC", p.print_toc);
    s.exchange_bool("Reverse", p.reverse);

    s.path_enter("Controls");
    // The texts typed in the fields join their histories first, so that they are part of what is
    // saved below.
    if (!load)
        w->combobox_texts_remember();
    // Each of these controls stores itself under the key given to it in the constructor.
    Control* keyed[] = {&splitter, &toc, &index_search, &index_list, &search_field, &search_results, &favorites,
                        &fav_topic};
    for (Control* c : keyed)
        c->value_exchange(s);
    favorites.state_exchange(s);
    // A list's saved value is its entries: the contents and the index
    // come from the document, not from the file.
    if (load && document.topics.count > 0)
        lists_fill();
    // The field names the topic shown, not the one shown when the file was
    // saved.
    if (load && current_topic >= 0 && current_topic < document.topics.count) {
        const std::string t = std_of(document.topics.at(current_topic)->title);
        fav_topic.text_set(t.c_str());
    }
    return true;
}

// Returns the viewer to its state before any document was opened. The settings are not saved here,
// and settings_path is cleared, so a caller who wants to keep them must run settings_exchange
// first.
void QDFViewer::document_close()
{
    history_clear();
    print_settings = QDFPrintSettings();
    index_search.clear();
    search_field.clear();
    // This call marks the document as loaded and may even lay out a topic of the empty text. The
    // resets therefore follow it: the topics, not_loaded and current_topic have to be set after
    // it, or the viewer would still seem to hold a document.
    source_set(String());
    document.reset();
    document.topics.clear();
    document.not_loaded = 1;
    document_path.clear();
    settings_path.clear();
    highlight_text.clear();
    highlight_active = false;
    hilites_clear();
    drawer.folder_select(tab_contents, 0);
    current_topic = -1;
    rendition = nullptr;
    invalidate();
}

// ===== Showing topics =====

void QDFViewer::text_scale_update()
{
    double size = setting_control_font_size();
    // Written as a negated test so that a value that is not a number also ends up at the fallback
    // size.
    if (!(size >= 2.0))
        size = 10.0; // the settings are not read yet
    // A control font of size 10 at step 0 gives a scale of 1.0. Size 12 at step 2 gives 1.4 * 12 *
    // 0.1 = 1.68.
    text_scale = step_factor(doc_font_step) * 1.0 * size * 0.1;
    if (!(text_scale > 0))
        text_scale = 1.0;
    zoom = text_scale;
}

// Makes the current topic ready to paint: compiles if needed, lays the topic out if the topic or
// the view width has changed, and points rendition at its page. It is cheap to repeat, because an
// unchanged topic and width skip the layout and only refresh the vertical placement and the
// height.
bool QDFViewer::topic_layout()
{
    if (!ensure_compiled())
        return false;
    if (current_topic < 0 || current_topic >= document.topics.count)
        return false;
    DeviceContext* w = &measure_dc_get(parent_get());
    document.layout_device = w;
    QDFTopic& topic = *document.topics.at(current_topic);
    scales_compute(*w);
    const int32_t view_w = inner_rect().right - inner_rect().left + 1;
    // The width in layout units is half of the cache key, so resizing the view changes it and
    // forces a new layout. A change of font alone need not, which is why relayout_all sets the key
    // to -1.
    int32_t width = int32_t((std::max(1, view_w) + 1) * x_scale);
    bool laid_out = false;
    if (laid_out_topic != current_topic || laid_out_width != width) {
        // The scale may have changed since the last layout, so zoom, scales and width are worked
        // out again before they are used. The width above was only good for the comparison.
        text_scale_update();
        scales_compute(*w);
        width = int32_t((std::max(1, view_w) + 1) * x_scale);
        scale_x = x_scale;
        scale_y = y_scale;
        viewport_width = width;
        // Laid out in the view's own units (twips at the view's zoom), as
        // the view paints them.
        w->mapping_mode_push();
        const double z = !(zoom > 0) ? 1.0 : zoom;
        // An inch is 1440 twips, and a larger zoom puts fewer units into it, so the same text
        // covers more pixels. At zoom 1.4 this gives 1029 units to the inch.
        const int32_t units = std::max(1, int32_t(std::lround(1440.0 / z)));
        w->mapping_mode_anisotropic();
        w->mapping_extents_set(Size(std::max(1, w->dpi_x()), std::max(1, w->dpi_y())), Size(units, units));
        w->factor_set(20.0);
        document.layout_width = viewport_width;
        const bool ok = document.topic_layout(current_topic, false);
        // The mapping mode is restored before the result is looked at, so that a failed layout
        // does not leave the shared measuring device in the changed mode.
        w->mapping_mode_pop();
        if (!ok)
            return false;
        laid_out_width = width;
        laid_out_topic = current_topic;
        laid_out = true;
    }
    rendition = &topic.page;
    const int32_t view_h_units = int32_t((inner_rect().bottom - inner_rect().top + 1) * scale_y);
    // The topic decides how far its content is moved down within the view's height. The offset is
    // worked out on every call because the height can change without a new layout.
    justify_offset = topic.justify_offset(view_h_units);
    offset_y = -justify_offset;
    // Turns the content's end from layout units into pixels for scrolling. At 15 units to the
    // pixel, content that ends at 2880 is 192 pixels high; a remainder rounds up so that the last
    // line is not cut off. The lower bound avoids a division by zero.
    pixel_height = int32_t(std::ceil((topic.page.content_bottom + justify_offset) / std::max(0.0001, scale_y)));
    // in_layout keeps a nested call from updating the scrollbar again, so the recursion stops
    // after one level. The nested call may still lay the topic out anew if the bar changed the
    // view's width.
    if (laid_out && !in_layout) {
        // The scrollbar asks the view to prepare its rendition again.
        in_layout = true;
        scrollbar_update();
        in_layout = false;
    }
    // The highlights were found in the previous layout, so they have to be found again in the new
    // one.
    if (laid_out && highlight_active)
        highlight_apply();
    return true;
}

bool QDFViewer::rendition_prepare(bool)
{
    if (!loaded() || current_topic < 0)
        return false;
    return topic_layout();
}

// Discards the layout of every topic, not just the one shown, because a change of font or scale
// makes all of them stale. Only the current topic is laid out at once; the others follow when they
// are shown.
void QDFViewer::relayout_all()
{
    for (int i = 0; i < document.topics.count; ++i)
        document.topics.at(i)->layout_reset();
    document.laid_out_topic = -1;
    laid_out_width = -1;
    laid_out_topic = -1;
    rendition = nullptr;
    if (current_topic >= 0)
        topic_layout();
    invalidate();
}

// All changes of topic end up here. With several known topics, index 0 is refused; it is accepted
// only when there is at most one topic or the topics are not known yet. Showing the current topic
// again succeeds without touching the scroll position or the history. If the topic cannot be laid
// out, no topic is shown.
bool QDFViewer::topic_show(int32_t index, uint32_t flags)
{
    if (!loaded())
        return false;
    const int32_t count = document.topics.count;
    if (index < 1 && !(index == 0 && count <= 1))
        return false;
    // Past the last topic there is nothing to show once the topics are
    // known.
    if (count > 0 && index >= count)
        return false;
    if (index == current_topic)
        return true;
    // The history entry records the place being left, so it has to be made before current_topic
    // changes.
    if (!(flags & QDF_NAV_NO_HISTORY))
        history_push();
    current_topic = index;
    // A highlight belongs to the topic it was made for. Callers that want one in the new topic
    // must set it after this call, as search_result_open does.
    highlight_text.clear();
    highlight_active = false;
    hilites_clear();
    laid_out_width = -1;
    laid_out_topic = -1;
    // Without a parent window there is no device to measure with. The index is then only noted,
    // and the layout follows when the view asks for its rendition.
    if (parent_get() && !topic_layout()) {
        current_topic = -1;
        rendition = nullptr;
        return false;
    }
    // Compiling may have shown that the topic does not exist.
    if (document.topics.count > 0 && current_topic >= document.topics.count) {
        current_topic = -1;
        rendition = nullptr;
        return false;
    }
    scroll_y_set(0);
    deselect();
    enable_states_update();
    invalidate();
    String title;
    if (current_topic < document.topics.count)
        title = document.topics.at(current_topic)->title;
    const std::string t = std_of(title);
    fav_topic.text_set(t.c_str());
    return true;
}

// Goes to a place within a topic. The history entry is made here and topic_show is told not to add
// another, because topic_show returns early for the current topic and a jump within that topic
// would otherwise leave no entry.
bool QDFViewer::position_show(const QDFLocation& location, uint32_t flags)
{
    if (!(flags & QDF_NAV_NO_HISTORY))
        history_push();
    if (!topic_show(location.topic, QDF_NAV_NO_HISTORY))
        return false;
    // Locations are kept in layout units and scroll positions in pixels, so 600 units at 15 units
    // to the pixel become pixel 40.
    scroll_y_set(int32_t(std::floor(location.y / std::max(0.0001, scale_y))));
    return true;
}

// ===== Links =====

String QDFViewer::link_target(const QDFLink& link)
{
    // A bare "i" target has its keyword in the argument. With the argument "Printing" it becomes
    // "i:Printing", the form that link_follow understands.
    if (link.target.length == 1 && link.target.data[0] == 'i') {
        String t;
        t.append_cstr("i:");
        t.append(link.argument);
        return t;
    }
    return link.target;
}

// Sends a target to the right look-up by its prefix. Web and mail addresses go to the external
// opener whole, prefix included; for the others the prefix is removed from a copy and the rest is
// passed on. The result says whether the target was reached, and message boxes appear only with
// QDF_NAV_MESSAGES.
bool QDFViewer::link_follow(const String& target, uint32_t flags)
{
    String rest = target;
    if (rest.strip_prefix("i:", 2))
        return keyword_show(rest, flags);
    if (rest.strip_prefix("s:", 2))
        return section_show(rest, flags);
    if (target.starts_with_cstr("mailto:") || target.starts_with_cstr("http:") || target.starts_with_cstr("https:"))
        return g_external_opener(target);
    if (rest.strip_prefix("file:", 5))
        return document_jump(rest, flags);
    if (rest.strip_prefix("toc:", 4))
        return contents_show(rest, flags);
    if (rest.strip_prefix("topic:", 6)) {
        char* end = nullptr;
        const std::string digits = std_of(rest);
        // The whole rest must be a number: "topic:12" shows topic 12, while "topic:12x" is refused
        // because parsing stops before the end. For "topic:" alone, end stays null and the test
        // below fails.
        const long n = digits.empty() ? -1 : std::strtol(digits.c_str(), &end, 10);
        if (end && *end == 0 && n >= 0 && n <= INT32_MAX)
            return topic_show(int32_t(n), flags);
        return false;
    }
    if (flags & QDF_NAV_MESSAGES)
        error_box_with(parent_get(), "The hyperlink \"%s\" is invalid.", target);
    return false;
}

// This look-up and the two after it work alike: blank text fails silently, a match goes to
// position_show with its stored location, and a miss brings up a message only if the flags ask for
// one.
bool QDFViewer::keyword_show(const String& text, uint32_t flags)
{
    if (blank(text))
        return false;
    if (QDFIndexKeyword* k = document.index_keyword_find(text))
        return position_show(k->location, flags);
    if (flags & QDF_NAV_MESSAGES)
        error_box_with(parent_get(), "The keyword \"%s\" does not appear in the index.", text);
    return false;
}

bool QDFViewer::section_show(const String& text, uint32_t flags)
{
    if (blank(text))
        return false;
    if (QDFSection* s = document.section_find(text))
        return position_show(s->start, flags);
    if (flags & QDF_NAV_MESSAGES)
        error_box_with(parent_get(), "There is no section named \"%s\".", text);
    return false;
}

bool QDFViewer::contents_show(const String& text, uint32_t flags)
{
    if (blank(text))
        return false;
    if (QDFTOCKeyword* k = document.toc_keyword_find(text))
        return position_show(k->location, flags);
    if (flags & QDF_NAV_MESSAGES)
        error_box_with(parent_get(), "There is no Table of Contents entry for \"%s\".", text);
    return false;
}

// Opens another document and, after a semicolon, follows a link inside it. "guide.qdf;s:Setup"
// splits at index 9 into the file guide.qdf and the section link "s:Setup".
bool QDFViewer::document_jump(const String& target, uint32_t flags)
{
    if (blank(target))
        return false;
    // The entry must be made while the old document is still open, because it stores that
    // document's path and topic.
    if (!(flags & QDF_NAV_NO_HISTORY))
        history_push();
    String path = target, inner;
    const int semi = target.find_char(';');
    if (semi >= 0) {
        path.keep_range(0, semi);
        inner = target;
        inner.keep_range(semi + 1, KX_ALL);
    }
    if (!document_open(path))
        return false;
    // The jump is already in the history, so the inner link adds nothing to it. Its result is
    // ignored: once the document is open the jump counts as done, even if the inner link leads
    // nowhere.
    if (inner.length > 0)
        link_follow(inner, QDF_NAV_NO_HISTORY);
    contents_locate();
    enable_states_update();
    invalidate();
    return true;
}

// ===== History =====

void QDFViewer::history_push()
{
    if (!loaded() || current_topic < 0)
        return;
    // A new place cuts off everything that Forward could have reached. With five entries and
    // position 2, entries 2 to 4 are removed, the new one becomes entry 2 and the position becomes
    // 3.
    const int32_t p = history_position;
    history_position = p + 1;
    while (history.count > p)
        history.remove(history.count - 1);
    QDFHistoryItem item;
    // The scroll position is stored in layout units and not in pixels, so position_show can turn
    // it back with the scale in force at that time.
    item.location.y = int32_t(scroll_y_get() * scale_y);
    item.location.topic = current_topic;
    item.document = document_path;
    if (history.count > 0) {
        const QDFHistoryItem& last = *history.at(history.count - 1);
        // A place equal to the last entry is not stored twice. The position has already moved on
        // by then and may be greater than the count, which history_back puts right.
        if (last.location.y == item.location.y && last.location.topic == item.location.topic &&
            last.document.equals(item.document))
            return;
    }
    history.add(item);
    enable_states_update();
}

// Returns to the entry before the position. At the end of the list the current place is stored
// first, so that Forward can come back to it: with two entries and position 2, the place becomes
// entry 2, the position becomes 1 and entry 1 is shown.
void QDFViewer::history_back()
{
    history_position = std::min(history_position, history.count);
    const int32_t i = history_position - 1;
    if (i < 0 || i >= history.count)
        return;
    // Taken as a copy because history_push below changes the list that the entry lives in.
    const QDFHistoryItem item = *history.at(i);
    if (history_position == history.count) {
        history_push();
    }
    // Set after history_push, which moves the position itself.
    history_position = i;
    history_go(item);
}

// Moves only within entries that history_back has left behind it. At the newest entry there is
// nothing further on, and the call does nothing.
void QDFViewer::history_forward()
{
    const int32_t i = history_position + 1;
    if (i < 0 || i >= history.count)
        return;
    history_position = i;
    const QDFHistoryItem item = *history.at(i);
    history_go(item);
}

// Reopens the entry's document if another one is shown; document_open returns at once when it is
// still the current one. The move itself is not recorded, because that would cut off the entries
// that Back and Forward are walking through.
void QDFViewer::history_go(const QDFHistoryItem& item)
{
    if (item.document.length > 0 && !document_open(item.document))
        return;
    position_show(item.location, QDF_NAV_NO_HISTORY);
    contents_locate();
    enable_states_update();
    invalidate();
}

void QDFViewer::history_clear()
{
    history.clear();
    history_position = 0;
}

// Leaves the range check to topic_show, which refuses a step past the last topic and keeps the
// current one. A successful step goes into the history.
void QDFViewer::topic_step(int32_t delta)
{
    topic_show(current_topic + delta, 0);
    contents_locate();
}

// Selects the contents entry whose path equals the current topic's title. It returns false for a
// topic without a title and for a title that the tree does not have.
bool QDFViewer::contents_locate()
{
    if (current_topic < 0 || current_topic >= document.topics.count)
        return false;
    const String& title = document.topics.at(current_topic)->title;
    if (title.length == 0)
        return false;
    const std::string t = std_of(title);
    // Selecting a branch can call tree_selection_changed, which would jump to that entry. The flag
    // makes that handler ignore a selection made by the program.
    tree_selecting = true;
    const bool r = toc.path_select(t.c_str(), TREE_SELECT_PATH_CLEAR);
    tree_selecting = false;
    return r;
}

void QDFViewer::enable_states_update()
{
    const bool on = !flag_test(CONTROL_DISABLED);
    back_button.enabled_set(on && history_position > 0);
    // The same condition under which history_forward finds an entry: with three entries, position
    // 1 enables the button and position 2 does not.
    forward_button.enabled_set(on && history_position < history.count - 1);
    previous_button.enabled_set(on && current_topic >= 1);
    next_button.enabled_set(on && current_topic < document.topics.count - 1);
}

// Finds the link under a point in the view, and on request the rectangle around it in layout
// units. The pointer leads into the topic's own link list, so it must not be used after the topics
// have been cleared or another document opened.
const QDFLink* QDFViewer::link_at(int x, int y, Rect* union_rect)
{
    if (!rendition || current_topic < 0 || current_topic >= document.topics.count)
        return nullptr;
    const int32_t tx = document_x(x - inner_rect().left);
    // The content is moved down by the justify offset when it is shown, so the offset is taken off
    // again to compare with the artifact rectangles.
    const int32_t ty = document_y(y - inner_rect().top) - justify_offset;
    const QDFTopic& topic = *document.topics.at(current_topic);
    for (int i = 0; i < topic.links.count; ++i) {
        const QDFLink& link = *topic.links.at(i);
        // Starts inside out so that the first artifact sets all four sides. A link without visible
        // artifacts keeps this rectangle, and no point lies in it.
        Rect u(0x7FFFFFFF, 0x7FFFFFFF, INT32_MIN, INT32_MIN);
        for (int a = std::max(0, link.first_artifact); a <= link.last_artifact && a < topic.page.count; ++a) {
            // Font, colour and paragraph marks take no room.
            if (topic.page.at(a)->kind < ARTIFACT_TEXT)
                continue;
            const Rect& r = topic.page.at(a)->rect;
            u.left = std::min(u.left, r.left);
            u.top = std::min(u.top, r.top);
            u.right = std::max(u.right, r.right);
            u.bottom = std::max(u.bottom, r.bottom);
        }
        // The test uses one box around all of the link's artifacts, so a link that wraps over two
        // lines also reacts in the space between its parts. If boxes overlap, the first link in
        // the list wins.
        if (tx >= u.left && tx <= u.right && ty >= u.top && ty <= u.bottom) {
            if (union_rect)
                *union_rect = u;
            return &link;
        }
    }
    return nullptr;
}

// ===== Search, highlight, favourites =====

void QDFViewer::search()
{
    search_field.text_remember();
    search_results.clear();
    const String text = field_text(search_field);
    if (blank(text)) {
        error_box_text(parent_get(), "No search text was entered.");
        return;
    }
    Vector<String> links;
    {
        // The scan reads every topic's commands: the wait cursor shows for it.
        const WaitCursor wait;
        if (parent_get())
            ensure_compiled();
        document.search(text, links);
    }
    // Neither a blank query nor a search without matches leaves old results behind, because the
    // list was emptied at the start.
    if (links.count == 0) {
        error_box_text(parent_get(), "No matches found.");
        return;
    }
    search_results.sorted_set(false);
    for (int i = 0; i < links.count; ++i) {
        const std::string link = std_of(*links.at(i));
        const size_t colon = link.find(':');
        // The list shows the part after the first colon, and the alias keeps the full link for
        // search_result_open. "toc:Printing" is shown as "Printing". Without a colon, npos + 1
        // wraps to 0 and the whole text is shown.
        const std::string shown = link.substr(colon + 1);
        search_results.entry_add(shown.c_str(), 0, link.c_str(), 0);
    }
    search_results.sorted_set(true);
    search_results.sort();
}

void QDFViewer::search_result_open(int index)
{
    if (!search_results.valid_index(index))
        return;
    const std::string alias = search_results.entry_alias_get(index);
    link_follow(cstr(alias.c_str()), 0);
    // The highlight has to follow the link, because topic_show clears it on every change of topic.
    // The words come from the search field as it reads now.
    highlight_set(field_text(search_field));
    highlight_apply();
}

// Only stores the text; highlight_apply does the finding and marking.
void QDFViewer::highlight_set(const String& text) { highlight_text = text; }

void QDFViewer::highlight_apply()
{
    // The text is kept when the check box is off, so checking it again brings the highlights back
    // without a new search.
    if (!hilite_check.is_checked() || highlight_text.length == 0) {
        hilites_clear();
        highlight_active = false;
        invalidate();
        return;
    }
    hilites_set(highlight_text);
    // Active only if something was found, so topic_layout does not repeat a search that had no
    // hits in this topic.
    highlight_active = !hilites.empty();
    invalidate();
}

void QDFViewer::favorite_add()
{
    const String text = field_text(fav_topic);
    if (blank(text))
        return;
    const std::string t = std_of(text);
    // A topic is listed only once. If it is there already, that entry is selected and a sound
    // tells the reader that nothing was added.
    const int found = favorites.find_by_text(t.c_str());
    if (found >= 0) {
        favorites.select(found, LIST_EVENT_PROGRAM);
        system_sound_play("SystemHand");
        return;
    }
    favorites.entry_add(t.c_str(), 0, nullptr, 0);
    favorites.sort();
    favorites.invalidate();
    drawer.folder_select(tab_favorites, 0);
}

bool QDFViewer::locate_in_index()
{
    String text;
    selection_text_get(text);
    text.trim_left();
    while (text.length > 0 && (text.data[text.length - 1] == ' ' || text.data[text.length - 1] == '\t' ||
                               text.data[text.length - 1] == '\r' || text.data[text.length - 1] == '\n'))
        text.set_length(text.length - 1);
    index_list.selection_clear(0);
    const std::string t = std_of(text);
    // An empty selection skips the look-up and ends at the sound, like a text that is not in the
    // index. The match is for the whole entry, unlike the prefix search of the index field.
    const int found = t.empty() ? -1 : index_list.find_by_text(t.c_str());
    if (found >= 0 && index_list.select(found, LIST_EVENT_PROGRAM)) {
        drawer.folder_select(tab_index, 0);
        index_list.entry_show(found, 1);
        return true;
    }
    system_sound_play("SystemHand");
    return false;
}

void QDFViewer::index_prefix_select()
{
    const String text = field_text(index_search);
    if (text.length == 0)
        return;
    const int found = list_prefix_find(index_list, text);
    if (found >= 0) {
        index_list.select(found, LIST_EVENT_PROGRAM);
        index_list.entry_show(found, 1);
    }
}

void QDFViewer::speak()
{
    if (current_topic < 0 || current_topic >= document.topics.count)
        return;
    String text;
    selection_text_get(text);
    // The selection is read aloud if there is one, otherwise the plain text of the whole topic.
    if (text.length == 0)
        QDFDocument::topic_plain_text(*document.topics.at(current_topic), text);
    if (blank(text))
        return;
    text_speak_narrow(parent_get(), text);
}

// Runs a viewer command by its number. True means that the number is known, not that the action
// had an effect; false lets menu_command pass it on to the base class.
bool QDFViewer::command(int32_t id)
{
    switch (id) {
    case QDF_COMMAND_SEARCH:
        search();
        return true;
    case QDF_COMMAND_BACK:
        history_back();
        return true;
    case QDF_COMMAND_FORWARD:
        history_forward();
        return true;
    case QDF_COMMAND_PREVIOUS:
        topic_step(-1);
        return true;
    case QDF_COMMAND_NEXT:
        topic_step(1);
        return true;
    case QDF_COMMAND_LOCATE_CONTENTS:
        if (contents_locate())
            drawer.folder_select(tab_contents, 0);
        else
            system_sound_play("SystemHand");
        return true;
    case QDF_COMMAND_FAVORITE_ADD:
        favorite_add();
        return true;
    case QDF_COMMAND_SPEAK:
        speak();
        return true;
    case QDF_COMMAND_LOCATE_INDEX:
        locate_in_index();
        return true;
    case QDF_COMMAND_PRINT:
        print();
        return true;
    case QDF_COMMAND_CONTEXT_MENU:
        context_menu_show_at_control();
        return true;
    case QDF_COMMAND_INDEX_PREFIX:
        index_prefix_select();
        return true;
    case QDF_COMMAND_LINE_DOWN:
        // Scrolls by one text line, and by at least one pixel should the font height come out as
        // zero.
        scroll_y_set(scroll_y_get() + std::max(1, control_font_height_px()));
        invalidate();
        return true;
    default:
        return false;
    }
}

bool QDFViewer::menu_command(int id)
{
    if (command(id))
        return true;
    return RenditionControl::menu_command(id);
}

// ===== The drawer and the buttons =====

void QDFViewer::tabs_create()
{
    WindowBase* w = parent_get();
    // The drawer, the splitter and the buttons all need the parent window, so nothing is set up
    // without one.
    if (!w)
        return;
    drawer.parent_set(w);
    drawer.text_zoom_set(0.85);
    toc_heading.text_set("Table Of Contents");
    toc_heading.text_zoom_set(1.175);
    // Labels are cleared before the text is appended, so that a second call does not double them.
    index_search.label.clear();
    index_search.label.append_cstr("Search: ");
    search_field.label.clear();
    search_field.label.append_cstr("Search: ");
    search_field.title_set("Search Expression");
    search_field.tip_text_set(
        "Enter a search expression.  This supports quoted phrases, the \"or\" and \"and\" keywords, sub-expressions "
        "within parenthesis, and the \"-\" operator for exclusions.  Example:\r\nkeyword1 \"keyword phrase\" and "
        "(-keyword2 or keyword3)");
    // The default commands and the feature buttons carry the same numbers that command() handles,
    // so the fields need no handlers of their own for them.
    search_field.default_command = QDF_COMMAND_SEARCH;
    index_search.default_command = QDF_COMMAND_INDEX_PREFIX;
    fav_topic.default_command = QDF_COMMAND_FAVORITE_ADD;
    search_field.feature_button_add(" Search ", QDF_COMMAND_SEARCH, "Perform the search.", Editbox::FEATURE_NEEDS_TEXT,
                                    nullptr, "Enter");
    fav_topic.label.clear();
    fav_topic.label.append_cstr("Current topic: ");
    fav_topic.feature_button_add("Add", QDF_COMMAND_FAVORITE_ADD, "Add the current topic to the list of favorites.",
                                 Editbox::FEATURE_NEEDS_TEXT, nullptr, nullptr);
    // The number that folder_add returns is kept, because folder_select needs it later to bring
    // this page forward.
    tab_contents = drawer.folder_add("Contents", &toc);
    drawer.folder_control_add(tab_contents, &toc_heading, LAYOUT_NEW_ROW);
    drawer.folder_control_add(tab_contents, &toc, LAYOUT_NEW_ROW | LAYOUT_ROW_STRETCH);
    tab_index = drawer.folder_add("Index", &index_search);
    drawer.folder_control_add(tab_index, &index_search, LAYOUT_NEW_ROW);
    drawer.folder_control_add(tab_index, &index_list, LAYOUT_NEW_ROW | LAYOUT_ROW_STRETCH);
    tab_search = drawer.folder_add("Search", &search_field);
    drawer.folder_control_add(tab_search, &search_field, LAYOUT_NEW_ROW);
    drawer.folder_control_add(tab_search, &search_results, LAYOUT_NEW_ROW | LAYOUT_ROW_STRETCH);
    drawer.folder_control_add(tab_search, &hilite_check, LAYOUT_NEW_ROW);
    tab_favorites = drawer.folder_add("Favorites", &fav_topic);
    drawer.folder_control_add(tab_favorites, &fav_topic, LAYOUT_NEW_ROW);
    drawer.folder_control_add(tab_favorites, &favorites, LAYOUT_NEW_ROW | LAYOUT_ROW_STRETCH);
    splitter.position_set(0.3);
    splitter.parent_set(w);
    splitter.shown_set(true);
    struct ButtonRow {
        ButtonControl* b;
        const char* text;
        int32_t command;
        const char* title;
        const char* tip;
        const char* key;
        int32_t glyph;
    };
    // One row per button, in the order in which the buttons are set up. The menu button has no
    // shortcut, so its key is null and the loop skips that call.
    const ButtonRow rows[] = {
        {&back_button, "Back", QDF_COMMAND_BACK, "History/Back", "Go back to the previous topic that was visited.",
         "Alt+Left", 27},
        {&forward_button, "Forward", QDF_COMMAND_FORWARD, "History/Forward",
         "Go forward to the next topic that was visited (after pressing the Back button).", "Alt+Right", 23},
        {&previous_button, "Previous", QDF_COMMAND_PREVIOUS, "Topic/Previous", "Go back to the previous sequential topic.",
         "Alt+Up", 21},
        {&next_button, "Next", QDF_COMMAND_NEXT, "Topic/Next", "Go forward to the next sequential topic.", "Alt+Down",
         25},
        {&menu_button, "", QDF_COMMAND_CONTEXT_MENU, "Context Menu", "Display a menu of tools and options.", nullptr, 77},
    };
    for (const ButtonRow& r : rows) {
        r.b->setup(r.text, nullptr, r.command, r.tip);
        r.b->title_set(r.title);
        if (r.key)
            r.b->shortcut_text_set(r.key);
        r.b->glyph_set(r.glyph);
        r.b->parent_set(w);
        r.b->shown_set(true);
    }
    drawer.shown_set(true);
    drawer.folder_select(tab_contents, 0);
    // Runs last so that the buttons start out matching the history and the current topic.
    enable_states_update();
}

void QDFViewer::font_step_changed()
{
    // Kept within the range that step_factor knows and that settings_exchange applies on loading.
    // The new zoom is worked out by the layout that relayout_all forces.
    doc_font_step = std::clamp(doc_font_step, -2, 3);
    relayout_all();
}

void QDFViewer::framework_setting_changed(uint32_t code, int value)
{
    RenditionControl::framework_setting_changed(code, value);
    // Any setting may affect fonts or scale, so all layouts are dropped whatever the code says.
    relayout_all();
}

bool QDFViewer::subcontrol_key(Control* c, uint32_t key, uint32_t modifiers)
{
    // Enter in a search field runs its search; typing in the index field
    // selects the first keyword that begins with its text.
    if (c == &search_field && key == PF_VK_RETURN && modifiers == 0) {
        search();
        return true;
    }
    // Only Enter without modifiers is taken here; every other key goes on to the base class.
    if (c == &index_search && key == PF_VK_RETURN && modifiers == 0) {
        index_prefix_select();
        return true;
    }
    return RenditionControl::subcontrol_key(c, key, modifiers);
}

void QDFViewer::subcontrol_checked(Control* c, bool on)
{
    if (c == &hilite_check)
        highlight_apply();
    RenditionControl::subcontrol_checked(c, on);
}

// ===== Input =====

void QDFViewer::hover_clear()
{
    hover_title.clear();
    hover_text.clear();
    hover_rect = Rect(0x7FFFFFFF, 0x7FFFFFFF, INT32_MIN, INT32_MIN);
}

bool QDFViewer::mouse_down(int x, int y, uint32_t flags)
{
    if (const QDFLink* link = link_at(x, y)) {
        // Copied out before it is followed, because the link may open another document and thereby
        // destroy the topic that holds it.
        const String target = link_target(*link);
        if (link_follow(target, QDF_NAV_MESSAGES))
            contents_locate();
        // A click on a link is used up even if the link fails, so it does not also start a
        // selection in the base class.
        return true;
    }
    return RenditionControl::mouse_down(x, y, flags);
}

bool QDFViewer::mouse_move(int x, int y, uint32_t flags)
{
    Rect u;
    if (const QDFLink* link = link_at(x, y, &u)) {
        const String target = link_target(*link);
        hover_title.clear();
        hover_title.append_cstr("External Hyperlink");
        hover_text.clear();
        static const char* const url_prefixes[] = {"http://", "https://", "ftp://", "mailto:", "file:///"};
        // Only an external address is put in the balloon's text. For a link inside the document
        // the text stays empty.
        for (const char* p : url_prefixes)
            if (target.starts_with_cstr_i(p)) {
                hover_text = target;
                break;
            }
        const bool entered = u != hover_rect;
        hover_rect = u;
        cursor_set(PF_IDC_HAND);
        // The balloon comes once per link entered, not with every move.
        if (entered)
            balloon_tip_show(0);
        return true;
    }
    // A title that is not empty doubles as the sign that the mouse was over a link, so the balloon
    // is hidden only when a link has just been left.
    if (hover_title.length > 0)
        balloon_hide_if_mine();
    hover_clear();
    cursor_set(WINDOW_CURSOR_ARROW);
    return RenditionControl::mouse_move(x, y, flags);
}

bool QDFViewer::balloon_tip_hook(BalloonTip& tip)
{
    if (tip.control != this)
        return RenditionControl::balloon_tip_hook(tip);
    // Away from a link the topic area has no balloon.
    if (hover_title.length == 0 || hover_rect.left > hover_rect.right)
        return true;
    tip.title = hover_title;
    tip.text = hover_text;
    return false;
}

Rect& QDFViewer::tip_rect_get(Rect& out)
{
    if (hover_title.length == 0 || hover_rect.left > hover_rect.right || !parent_get())
        return RenditionControl::tip_rect_get(out);
    // The link's rectangle from the topic's layout units back to the
    // view, then to the window's client area as the balloon takes it.
    const Rect& in = inner_rect();
    // Falls back to 1.0 before the first layout, when dividing by the scales would not be
    // possible.
    const double sx = x_scale > 0 ? x_scale : 1.0, sy = y_scale > 0 ? y_scale : 1.0;
    const auto view_x = [&](int32_t d) { return in.left + int(std::lround((d + offset_x) / sx)); };
    // Vertically the scroll position comes off as well. It is already in pixels, so it is
    // subtracted after the division.
    const auto view_y = [&](int32_t d) {
        return in.top + int(std::lround((d + justify_offset + offset_y) / sy)) - scroll_y_get();
    };
    out = Rect(view_x(hover_rect.left), view_y(hover_rect.top), view_x(hover_rect.right), view_y(hover_rect.bottom));
    WindowBase* w = parent_get();
    w->rect_scale(out);
    const Point client = w->client_origin_get();
    const Point logical = w->logical_origin_get();
    out.offset_xy(client.x - logical.x, client.y - logical.y);
    return out;
}

void QDFViewer::scrollbar_changed(Control* bar, int value)
{
    // Scrolling moves the links away from under the mouse, so the remembered rectangle no longer
    // fits. Clearing it also makes the next mouse move count as entering a link.
    hover_clear();
    RenditionControl::scrollbar_changed(bar, value);
    invalidate();
}

bool QDFViewer::child_changed(Listbox* list, int32_t code)
{
    const bool activated = code == LIST_EVENT_DOUBLE_CLICK || code == LIST_EVENT_ENTER;
    // Plain selection does not navigate. Only a double click or Enter does, so the arrow keys can
    // move through a list without changing the topic.
    if (!activated)
        return false;
    if (list == &index_list) {
        const std::string k = index_list.selected_text_get();
        keyword_show(cstr(k.c_str()), 0);
        contents_locate();
        return true;
    }
    if (list == &search_results) {
        search_result_open(search_results.selected_index_get());
        return true;
    }
    if (list == &favorites) {
        const std::string k = favorites.selected_text_get();
        // Favorites come from the settings file or from typed text and may name an entry that the
        // document does not have, so a miss is reported. Index keywords come from the open
        // document and need no message.
        contents_show(cstr(k.c_str()), QDF_NAV_MESSAGES);
        return true;
    }
    return false;
}

void QDFViewer::tree_selection_changed(TreeControl* tree, int, TreeControlBranch*, uint32_t)
{
    // Ignores other trees, selections made by contents_locate and a tree with nothing selected.
    // What remains is followed as a jump and goes into the history.
    if (tree != &toc || tree_selecting || !toc.selected)
        return;
    const std::string path = toc.selection_path_get(0);
    contents_show(cstr(path.c_str()), 0);
}

bool QDFViewer::context_menu_build(Menu& menu, uint32_t source, Point at)
{
    if (!!flag_test(CONTROL_DISABLED))
        return false;
    // With a source of 0 the point is not looked at and the viewer's entries are added. Otherwise
    // a point outside the control gets only what the base class offers.
    const bool outside = source != 0 && !outer_rect().contains(at);
    if (!outside) {
        menu.separator_add();
        menu.option_add("&Back\tCtrl+B", QDF_COMMAND_BACK, nullptr, 0);
        menu.option_add("&Forward\tCtrl+F", QDF_COMMAND_FORWARD, nullptr, 0);
        menu.option_add("&Previous topic\tCtrl+P", QDF_COMMAND_PREVIOUS, nullptr, 0);
        menu.option_add("&Next topic\tCtrl+N", QDF_COMMAND_NEXT, nullptr, 0);
        menu.option_add("&Locate in Table Of Contents\tCtrl+L", QDF_COMMAND_LOCATE_CONTENTS, nullptr, 0);
        if (has_selection)
            menu.option_add("Locate selection in Index\tCtrl+I", QDF_COMMAND_LOCATE_INDEX, nullptr, 0);
        menu.option_add("Print", QDF_COMMAND_PRINT, nullptr, loaded() ? 0 : MENU_DISABLED);
        menu.option_add("Speak\tAlt+Shift+S", QDF_COMMAND_SPEAK, nullptr, 0);
        menu.separator_add();
    }
    return RenditionControl::context_menu_build(menu, source, at);
}

void QDFViewer::diagnostic_text_append(String& out)
{
    RenditionControl::diagnostic_text_append(out);
    char line[128];
    std::snprintf(line, sizeof line, "Viewport width: %d\r\n", viewport_width);
    out.append_cstr(line);
    if (current_topic >= 0 && current_topic < document.topics.count) {
        const QDFTopic& t = *document.topics.at(current_topic);
        std::snprintf(line, sizeof line, "Topic justify_y: %d\r\n", t.justify_y);
        out.append_cstr(line);
        // The height comes first in pixels and then in layout units, which helps to tell a scaling
        // problem from a layout problem.
        std::snprintf(line, sizeof line, "Topic height(du/lu): %d/%d\r\n",
                      int(std::lround(t.page.content_bottom / std::max(0.0001, scale_y))), t.page.content_bottom);
        out.append_cstr(line);
        std::snprintf(line, sizeof line, "Topic origin: %d,%d\r\n", offset_x, offset_y);
        out.append_cstr(line);
    }
}

} // namespace kx
