// The HTML editor pane: its three folders, the switches between them, the
// write-back from the Edit view, text get and set, its settings and
// commands. The toolbars' tables are in rove_vavaor_toolbars.cpp.

#include "client/htmledit/rove_vavaor_pane.h"

#include "client/browser/html_design.h"
#include "core/text/kx_utf8.h"
#include "core/values/kx_serializer.h"
#include "core/values/kx_var.h"
#include "dialogs/kx_verify_links.h"
#include "html/kx_html_edit.h"
#include "html/kx_text_to_html.h"
#include "draw/browser/kx_html_view.h"
#include "draw/kx_units.h"
#include "files/paths/kx_path.h"
#include "platform/gdi/pf_font_families.h"
#include "platform/text/pf_text_string.h"
#include "window/kx_menu.h"
#include "window/kx_window_base.h"
#include "window/kx_window_input.h"

#include <cstdlib>
#include <cstring>

namespace ostrel {

// Keeps one HTML document in a source editor and lends copies of it to a preview and a visual
// editor. A folder switch first asks folder_changing, which moves Edit's HTML into the source
// while Edit is still the open folder and then empties the view being left; folder_opened
// afterwards loads the new view from the source. Loading Edit records base_tag and doctype_line,
// which the write-back needs to undo what loading did, so they must stay in step with the loaded
// text. Texts set while the pane is hidden park it on Raw and remember the folder in reopen_folder
// until it shows again.
const char ROVE_COMPATIBILITY_META[] = "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">\r\n";
const char ROVE_EMPTY_DOCUMENT[] = "<html><body style=\"margin: .4em\"><a name=CARET></a></body></html>";

namespace {

// The length is passed on explicitly, so zero bytes inside the text survive; null data or a length
// of zero or less gives an empty string.
std::string str(const kx::String& s)
{
    return s.data && s.length > 0 ? std::string(s.data, static_cast<size_t>(s.length)) : std::string();
}

kx::String of(const std::string& s)
{
    kx::String out;
    out.set(s.data(), static_cast<int>(s.size()));
    return out;
}

// Folds only A to Z, so bytes above 0x7F must match exactly and the result does not depend on the
// locale. A text shorter than the prefix never matches.
bool starts_nocase(const std::string& s, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    if (s.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        const char a = s[i] >= 'A' && s[i] <= 'Z' ? static_cast<char>(s[i] + 32) : s[i];
        const char b = prefix[i] >= 'A' && prefix[i] <= 'Z' ? static_cast<char>(prefix[i] + 32) : prefix[i];
        if (a != b)
            return false;
    }
    return true;
}

// Tries starts_nocase at each position; the bound i + n keeps the compared piece inside the text.
// In "<HEAD><BASE" the search for "<base" answers 6.
size_t find_nocase(const std::string& s, const char* what, size_t from = 0)
{
    const size_t n = std::strlen(what);
    for (size_t i = from; i + n <= s.size(); ++i)
        if (starts_nocase(s.substr(i, n), what))
            return i;
    return std::string::npos;
}

// An empty first argument matches nothing, not even an empty second one. image_bytes relies on
// this, since pictures added by path have an empty content id.
bool equals_ascii_i(const kx::String& a, const std::string& b)
{
    if (a.length <= 0 || static_cast<size_t>(a.length) != b.size())
        return false;
    for (size_t i = 0; i < b.size(); ++i) {
        char x = a.data[i], y = b[i];
        x = x >= 'A' && x <= 'Z' ? static_cast<char>(x + 32) : x;
        y = y >= 'A' && y <= 'Z' ? static_cast<char>(y + 32) : y;
        if (x != y)
            return false;
    }
    return true;
}

// Line ends as the source stores them (LF), for comparing texts.
std::u16string lf_units(std::u16string u)
{
    // A CR LF pair and a lone CR both become one LF: "a\r\n\rb" gives "a\n\nb".
    std::u16string out;
    out.reserve(u.size());
    for (size_t i = 0; i < u.size(); ++i) {
        if (u[i] == u'\r') {
            out += u'\n';
            // The LF of a pair is stepped over here, otherwise the next round would copy it and
            // double the line end.
            if (i + 1 < u.size() && u[i + 1] == u'\n')
                ++i;
        } else {
            out += u[i];
        }
    }
    return out;
}

std::u16string crlf_units(const std::u16string& u)
{
    // The reverse of lf_units, and harmless on text already converted: a CR LF pair is copied
    // whole, so "a\nb\r\n" gives "a\r\nb\r\n" and a second run changes nothing.
    std::u16string out;
    // Leaves room for one added unit in every sixteen; a text with more bare line ends still
    // works, the string just grows.
    out.reserve(u.size() + u.size() / 16);
    for (size_t i = 0; i < u.size(); ++i) {
        if (u[i] == u'\r' && i + 1 < u.size() && u[i + 1] == u'\n') {
            out += u"\r\n";
            ++i;
        } else if (u[i] == u'\r' || u[i] == u'\n') {
            out += u"\r\n";
        } else {
            out += u[i];
        }
    }
    return out;
}

} // namespace

// ===== The text steps =====

void rove_view_text_prepare(const kx::String& source, const kx::String& base, kx::String& out, kx::String& base_tag)
{
    // The copy is made before the early return, so the caller gets a usable text even when no tag
    // is put in.
    out = source;
    // Callers take a non-empty base_tag as the sign that a tag was put in. A value left from an
    // earlier document would make the write-back remove a base tag that belongs to the source.
    base_tag.clear();
    const std::string b = str(base);
    if (b.empty() || b[0] == '|' || find_nocase(str(source), "<base") != std::string::npos)
        return;
    // The address goes into a quoted attribute: a quote or angle bracket in
    // it would end the tag early, so those are escaped.
    std::string href;
    // The ampersand is escaped too, so an address ending in "?a=1&b=2" becomes "?a=1&amp;b=2" and
    // reads back as the same address.
    for (char c : b) {
        if (c == '"')
            href += "&quot;";
        else if (c == '<')
            href += "&lt;";
        else if (c == '>')
            href += "&gt;";
        else if (c == '&')
            href += "&amp;";
        else
            href += c;
    }
    base_tag = of("<base href=\"" + href + "\">");
    kx::html_head_insert_at_start(out, base_tag);
}

// The test is on the very first bytes, so leading white space gives an empty result. "<!doctype
// html>\r\n<html>" gives "<!doctype html>\r\n\r\n", with the case kept as written.
kx::String rove_doctype_line(const kx::String& text)
{
    const std::string t = str(text);
    if (!starts_nocase(t, "<!DOCTYPE"))
        return kx::String();
    const size_t end = t.find_first_of("\r\n");
    return of(t.substr(0, end) + "\r\n\r\n");
}

void rove_write_back_text(kx::String& html, bool base_tag_put, const kx::String& doctype_line, int32_t line_length,
                          bool body_only)
{
    // The steps depend on their order: the base tag goes first, the DOCTYPE line is joined on
    // before lines are broken, and the body is cut out last, from the finished text.
    std::string t = str(html);
    if (base_tag_put) {
        // Only the first match is removed, and only when the pane put a tag in; otherwise a base
        // tag found here is the document's own and stays.
        const size_t at = find_nocase(t, "<base");
        if (at != std::string::npos) {
            const size_t close = t.find('>', at);
            // The closing bracket goes too: with at 6 and close 20, 15 characters are erased.
            t.erase(at, close == std::string::npos ? std::string::npos : close - at + 1);
        }
    }
    html = of(str(doctype_line) + t);
    kx::html_line_breaks_insert(html, line_length);
    if (body_only)
        (void)kx::html_body_extract(html);
}

std::string rove_editor_html_utf8(const std::string& html)
{
    const std::string text = design_document_text(html);
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        // The length test guarantees a character after "&#" before it is read.
        if (text[i] == '&' && i + 2 < text.size() && text[i + 1] == '#') {
            size_t k = i + 2;
            uint32_t c = 0;
            // At most eight digits are read (i + 2 to i + 9), so c stays at or below 99999999 and
            // cannot overflow 32 bits.
            while (k < text.size() && k < i + 10 && text[k] >= '0' && text[k] <= '9')
                c = c * 10 + static_cast<uint32_t>(text[k++] - '0');
            // Only what the editor itself writes: a decimal reference of a
            // character above 0x7F, ended by ';'.
            if (k > i + 2 && k < text.size() && text[k] == ';' && c >= 0x80 && c <= 0x10FFFF &&
                !(c >= 0xD800 && c < 0xE000)) {
                // For "&#8364;" k stops at the ';' with c = 8364 (0x20AC), which is appended as
                // three UTF-8 bytes, and reading goes on after the ';'. "&#38;" fails the 0x80
                // test and stays a reference, so an escaped ampersand cannot turn into markup.
                kx::utf8_append(out, c);
                i = k + 1;
                continue;
            }
        }
        // When a reference is refused only its '&' is copied; the digits follow as ordinary text
        // in the next rounds.
        out += text[i++];
    }
    return out;
}

// ===== RoveVavaor =====

RoveVavaor::RoveVavaor() { host().editable_set(); }

RoveVavaorPane* RoveVavaor::pane_get() const
{
    kx::Control* owner = subcontrol_owner_get();
    // The static_cast rests on the type number alone, which the pane's constructor sets; no other
    // control class may use that number.
    for (int step = 0; owner && step < 2; ++step, owner = owner->subcontrol_owner_get())
        if (owner->type_get() == CONTROL_TYPE_ROVE_VAVAOR_PANE)
            return static_cast<RoveVavaorPane*>(owner);
    return nullptr;
}

void RoveVavaor::picture_inserted_notify(const std::string& url)
{
    // An editor that stands outside a pane gets null here, and the notification is dropped.
    if (RoveVavaorPane* pane = pane_get())
        pane->picture_inserted(url);
}

void RoveVavaor::picture_inserted_notify_w(const std::u16string& url)
{
    if (RoveVavaorPane* pane = pane_get())
        pane->picture_inserted_w(url);
}

// ===== The pane =====

RoveVavaorPane::RoveVavaorPane() : source(std::make_unique<HtmlSourceEditbox>())
{
    // RoveVavaor::pane_get finds the pane by this number.
    type = CONTROL_TYPE_ROVE_VAVAOR_PANE;
    // The views never slide in: every step of a slide would lay the whole
    // document out again, which for a long message takes longer than the
    // switch itself.
    animation_mode = 0;
    // The source toolbar's buttons act on the source.
    source_toolbar.toolbar.command_target = source.get();
    (void)rove_toolbar_fill(source_toolbar, rove_source_toolbar_table(), false);
    // Relative names in the edited document stay relative: the view finds
    // them in the base folder, so the tree need not be rewritten.
    (void)editor_get();
    // A: the three folders.
    const int raw = folder_add("Raw", source.get());
    (void)folder_control_add(raw, &source_toolbar, kx::LAYOUT_NEW_ROW | kx::LAYOUT_KEEP_HIDDEN);
    (void)folder_control_add(raw, source.get(), kx::LAYOUT_NEW_ROW | kx::LAYOUT_STRETCH);
    // The folders are added in the order of ROVE_FOLDER_RAW, ROVE_FOLDER_PREVIEW and
    // ROVE_FOLDER_EDIT (0, 1, 2), because the rest of the pane compares folder indexes with those
    // constants.
    const int shown = folder_add("Preview", &preview);
    (void)folder_control_add(shown, &preview, kx::LAYOUT_NEW_ROW | kx::LAYOUT_STRETCH);
    // The editor toolbar takes its place in the folder here but is still empty;
    // editor_toolbar_build fills it later.
    const int edit = folder_add("Edit", editor.get());
    (void)folder_control_add(edit, &editor_toolbar, kx::LAYOUT_NEW_ROW);
    (void)folder_control_add(edit, editor.get(), kx::LAYOUT_NEW_ROW | kx::LAYOUT_STRETCH);
    for (int i = 0; i < folder_count_get(); ++i)
        folder_at(i)->page.flags_set(kx::CONTROL_MOUSE_PASSIVE);
    // The editor is dereferenced below, so this must come after the editor_get call above.
    view_pictures_attach(preview);
    view_pictures_attach(*editor);
}

void RoveVavaorPane::view_pictures_attach(RoveVavaControl& view)
{
    // The views ask for the document's "cid:" pictures by name; the list
    // answers from memory, so nothing is written out and the references in
    // the document stay as they are through an edit.
    kx::HtmlLoadPolicy policy = view.host().view().policy();
    // The policy is read, changed in this one field and set back, which keeps its other settings.
    // The lookup searches the list at the time of each request, so pictures may be added after
    // this call.
    policy.part_lookup = [this](const std::string& name, std::string& bytes) { return image_bytes(name, bytes); };
    view.host().view().policy_set(policy);
}

void RoveVavaorPane::image_add(const kx::String& name, const kx::String& content_id,
                               std::shared_ptr<kx::FileCacheRef> file)
{
    // A picture without a name or without cached content is dropped silently; the caller gets no
    // sign of it.
    if (name.length <= 0 || !file || !*file)
        return;
    RovePicture p;
    p.name = name;
    p.content_id = content_id;
    p.file = std::move(file);
    images.push_back(std::move(p));
}

bool RoveVavaorPane::image_file_add(const kx::String& path)
{
    if (path.length <= 0 || !path.data)
        return false;
    auto ref = std::make_shared<kx::FileCacheRef>();
    int error = 0;
    bool found = false;
    // A cache given to the pane takes precedence over the process's shared one.
    kx::FileCache& cache = image_cache ? *image_cache : kx::file_cache_shared();
    if (!cache.get(path.data, *ref, nullptr, &error, &found) || !*ref)
        return false;
    // With no content id, such a picture can be found by its file name only.
    image_add(kx::path_filename(path), kx::String(), std::move(ref));
    return true;
}

bool RoveVavaorPane::image_bytes(const std::string& name, std::string& bytes)
{
    // Cleared first, so that a false result always comes with empty bytes.
    bytes.clear();
    if (name.empty())
        return false;
    // The list is searched in the order of adding, and the first picture whose name or content id
    // fits decides.
    for (const RovePicture& p : images) {
        if (!equals_ascii_i(p.name, name) && !equals_ascii_i(p.content_id, name))
            continue;
        const kx::String* content = p.file && *p.file ? (*p.file)->content_get() : nullptr;
        // A match without content ends the search; a later picture of the same name is not tried.
        if (!content || content->length <= 0)
            return false;
        bytes.assign(content->data, static_cast<size_t>(content->length));
        return true;
    }
    return false;
}

RoveVavaorPane::~RoveVavaorPane() = default;

RoveVavaor& RoveVavaorPane::editor_get()
{
    if (!editor) {
        editor = std::make_unique<RoveVavaor>();
        // With a base set, "pics/a.png" answers true and is left alone. A name with a colon
        // ("cid:x" or a full address) or a leading slash answers false, as does every name when no
        // base is set.
        editor->url_hook_set([this](RoveVavaControl&, std::u16string& url) {
            // A bare relative name with a base folder stays relative.
            if (base.length <= 0 || url.find(u':') != std::u16string::npos || (!url.empty() && url[0] == u'/'))
                return false;
            return true;
        });
    }
    return *editor;
}

void RoveVavaorPane::editor_toolbar_build()
{
    // Several paths lead here (showing the pane, opening Edit, exchanging settings), and a second
    // filling would add the items twice.
    if (editor_toolbar_built)
        return;
    editor_toolbar_built = true;
    const RoveToolbarCombos combos =
        rove_toolbar_fill(editor_toolbar, rove_editor_toolbar_table(), editor_get().auto_smiley_available());
    // Three rows, as its two row breaks make it: what does not fit one row
    // goes on to the next, and at a compose window's first size the Insert
    // group (Insert Link, Insert Image) still has a row to stand in.
    editor_toolbar.toolbar.rows = editor_toolbar.toolbar.default_rows = 3;
    // The toolbar's comboboxes are kept as plain pointers, by which the combobox notifications
    // tell the boxes apart. Until this point they are null and match no box.
    font_face = combos.font_face;
    font_size = combos.font_size;
    stock_format = combos.stock_format;
    // The toolbar can be built before the pane has a parent; window_attached then sets it.
    if (parent_get())
        editor_toolbar.parent_set(parent_get());
    folder_relayout(ROVE_FOLDER_EDIT);
}

// --- Text get and set ---

void RoveVavaorPane::html_get(kx::String& out)
{
    out.clear();
    // Ready state 4 means the document is completely loaded. Before that the editor may hold only
    // part of it, so the source's text is used instead.
    const bool edit_open = folder_get() == ROVE_FOLDER_EDIT && editor && editor->host().ready_state() == 4;
    if (edit_open) {
        std::string html;
        // A failed or empty read leaves out empty, and the source answers below.
        if (editor->html_get(html) && !html.empty()) {
            out = of(html);
            // Works on the copy in out; reading the document this way does not change the source
            // or its undo list.
            rove_write_back_text(out, base_tag.length > 0, doctype_line, output_line_length, body_only);
        }
    }
    if (out.length <= 0) {
        if (source->wide())
            kx::html_from_wide_7bit(source->text_get_wide(), out);
        else
            out = source->text_raw_get();
    }
    // The source keeps its lines in its own stored form (LF): giving it the
    // normalised text back would change nothing but forget its undo list.
    (void)out.crlf_normalize();
}

void RoveVavaorPane::html_set(const char* text)
{
    if (!is_visible()) {
        if (folder_get() != ROVE_FOLDER_RAW) {
            // A second text set while still hidden finds the pane on Raw and does not come through
            // here, so the folder first remembered stays.
            reopen_folder = folder_get();
            // Makes folder_changing and folder_opened skip the pane's own steps. Without it
            // folder_changing would set reopen_folder back to -1, and the hidden pane would forget
            // which view to open again.
            switching = true;
            (void)folder_select(ROVE_FOLDER_RAW, kx::FOLDER_SELECT_KEEP_FOCUS);
            switching = false;
        }
        (void)source->text_set_reset_narrow(text ? text : "");
    } else {
        (void)source->text_set_reset_narrow(text ? text : "");
        // The open view still shows the old document and is loaded again from the source; Raw
        // needs nothing, since it is the source.
        if (folder_get() == ROVE_FOLDER_PREVIEW)
            preview_show();
        else if (folder_get() == ROVE_FOLDER_EDIT)
            edit_show();
    }
    source_toolbar_refresh();
}

void RoveVavaorPane::html_set_w(const std::u16string& text)
{
    // As in html_set, the move to Raw happens before the source takes the new text, with the
    // folder remembered for later.
    if (!is_visible() && folder_get() != ROVE_FOLDER_RAW) {
        reopen_folder = folder_get();
        switching = true;
        (void)folder_select(ROVE_FOLDER_RAW, kx::FOLDER_SELECT_KEEP_FOCUS);
        switching = false;
    }
    (void)source->text_set_reset(text.c_str());
    // While hidden, no view is loaded; that waits until the remembered folder opens again.
    if (is_visible()) {
        if (folder_get() == ROVE_FOLDER_PREVIEW)
            preview_show();
        else if (folder_get() == ROVE_FOLDER_EDIT)
            edit_show();
    }
    source_toolbar_refresh();
}

void RoveVavaorPane::html_get_w(std::u16string& out)
{
    out.clear();
    const bool edit_open = folder_get() == ROVE_FOLDER_EDIT && editor && editor->host().ready_state() == 4;
    if (edit_open) {
        std::string html;
        if (editor->html_get(html) && !html.empty()) {
            // The references become characters before the text steps run, and the conversion to
            // UTF-16 comes last, because those steps work on 8-bit strings.
            kx::String text = of(rove_editor_html_utf8(html));
            rove_write_back_text(text, base_tag.length > 0, doctype_line, output_line_length, body_only);
            out = kx::pf_utf16_string(str(text));
        }
    }
    if (out.empty()) {
        if (source->wide()) {
            out = source->units_get();
        } else {
            // 8-bit text as the source shows it.
            const kx::String w = source->text_get_wide();
            // The length counts bytes, and a UTF-16 unit takes two: 10 bytes are 5 units.
            if (w.length > 0)
                out.assign(w.data_w(), static_cast<size_t>(w.length / 2));
        }
    }
    // Both the editor's text and the source's pass through here, so the caller gets the same line
    // ends whichever answered.
    out = crlf_units(out);
}

kx::String RoveVavaorPane::view_source_text() const
{
    if (!source->wide())
        return source->text_raw_get();
    return of(kx::pf_utf8_string(source->units_get()));
}

kx::String& RoveVavaorPane::text_get(kx::String& out)
{
    html_get(out);
    return out;
}

bool RoveVavaorPane::text_set(const char* s)
{
    html_set(s);
    return true;
}

void RoveVavaorPane::view_base_set(const char* text)
{
    // Only stored here: a document already open in a view keeps its old base tag until it is next
    // loaded.
    base = kx::String::from_cstr(text ? text : "");
    // The views find the document's relative names in the base folder.
    std::u16string folder;
    const std::string b = str(base);
    // Only a base that looks like a folder path is used this way. One that begins with '|' or
    // holds "://" leaves the folder name empty.
    if (!b.empty() && b[0] != '|' && b.find("://") == std::string::npos)
        folder = kx::pf_utf16_string(b);
    // Set even when empty, so that a folder from an earlier base does not linger in the views.
    preview.host().local_folder_set(folder);
    editor_get().host().local_folder_set(folder);
}

void RoveVavaorPane::empty_document_load() { html_set(ROVE_EMPTY_DOCUMENT); }

// --- Switching views ---

bool RoveVavaorPane::folder_changing(Control* drawer, int old_index, int new_index, uint32_t flags)
{
    // Changes of another drawer, and the pane's own silent move to Raw, get the base class's
    // treatment alone: no hooks, no write-back, no clearing.
    if (drawer != this || switching)
        return kx::BarDrawer::folder_changing(drawer, old_index, new_index, flags);
    // A result of true refuses the switch, the opposite sense of the hooks below, where true
    // allows it.
    if (kx::BarDrawer::folder_changing(drawer, old_index, new_index, flags))
        return true;
    // Refusing here, ahead of the reset of reopen_folder, leaves a remembered folder in place.
    if ((new_index == ROVE_FOLDER_RAW && !raw_switch_allowed()) ||
        (new_index == ROVE_FOLDER_PREVIEW && !preview_switch_allowed()) ||
        (new_index == ROVE_FOLDER_EDIT && !edit_switch_allowed()))
        return true;
    // B1.
    reopen_folder = -1;
    // A disabled pane can open only Raw, the folder enabled_changed sends it to.
    if (flag_test(kx::CONTROL_DISABLED) && new_index != ROVE_FOLDER_RAW)
        return true;
    // Drops the folder's stored focus target; once the folder is open, folder_opened puts the
    // focus in its view itself.
    if (kx::DrawerFolder* f = folder_at(new_index))
        f->focus_control = nullptr;
    // B2.
    if (new_index == ROVE_FOLDER_RAW || (new_index == ROVE_FOLDER_PREVIEW && old_index == ROVE_FOLDER_EDIT))
        (void)write_back();
    else if (new_index == ROVE_FOLDER_EDIT && !is_visible())
        return true;
    // B3: the view being left stops. Our engine loads at once, so nothing
    // runs on in it; its document goes, so that a hidden view never lays
    // out or paints a stale copy when it is shown next.
    if (old_index == ROVE_FOLDER_EDIT && old_index != new_index && editor)
        editor->clear();
    else if (old_index == ROVE_FOLDER_PREVIEW && old_index != new_index)
        preview.clear();
    // By now Edit's text is in the source, written while folder_get still answered Edit as
    // write_back requires, so the next view can be loaded from it.
    return false;
}

bool RoveVavaorPane::folder_opened(int index)
{
    const bool r = kx::BarDrawer::folder_opened(index);
    // During a silent move no view is loaded and no focus is taken, which matters because the pane
    // is hidden then.
    if (switching)
        return r;
    if (index == ROVE_FOLDER_RAW) {
        if (is_visible())
            (void)source->focus_set(true);
        source_toolbar_refresh();
    } else if (index == ROVE_FOLDER_PREVIEW) {
        preview_show();
    } else if (index == ROVE_FOLDER_EDIT) {
        edit_show();
    }
    return r;
}

void RoveVavaorPane::preview_show()
{
    // B5.
    preview.html_set(std::string());
    (void)preview.wait_ready(5000);
    // If the view exists but has not finished its empty document after the wait, the preview stays
    // blank rather than loading over an unfinished one.
    if (preview.host().created() && preview.host().ready_state() != 4)
        return;
    kx::String text;
    // This overwrites the base_tag that Edit's write-back reads. That is fine here: on a switch
    // from Edit the write-back has already run.
    rove_view_text_prepare(view_source_text(), base, text, base_tag);
    // Added after the base tag and also at the head's start, so it ends up in front of that tag.
    if (preview_compatibility_meta)
        kx::html_head_insert_at_start(text, kx::String::from_cstr(ROVE_COMPATIBILITY_META));
    preview_load(text);
    if (is_visible())
        (void)preview.focus_set(true);
}

void RoveVavaorPane::preview_load(kx::String& html)
{
    // The view reads UTF-8; an 8-bit source (what Edit writes back among
    // it) is read as Edit reads it.
    preview.html_set(source->wide() ? str(html) : design_document_text(str(html)));
}

void RoveVavaorPane::edit_show()
{
    // B6.
    editor_toolbar_build();
    kx::String text;
    rove_view_text_prepare(view_source_text(), base, text, base_tag);
    // Taken anew at each load, because the editor does not give the line back. A document without
    // one empties it, so an earlier document's line is not put in front of this one.
    doctype_line = rove_doctype_line(text);
    if (edit_compatibility_meta)
        (void)kx::html_x_ua_compatible_ensure(text);
    editor_get().html_set(str(text));
    if (is_visible())
        (void)editor->focus_set(true);
}

// --- Write-back ---

bool RoveVavaorPane::write_back()
{
    // C: only while Edit is open, the pane shown and the document complete.
    if (folder_get() != ROVE_FOLDER_EDIT || !is_visible() || !editor || editor->host().ready_state() != 4)
        return false;
    std::string html;
    // A failed read leaves the source as it was.
    if (!editor->html_get(html))
        return false;
    if (source->wide()) {
        // A UTF-16 source gets its characters back, not references.
        kx::String text = of(rove_editor_html_utf8(html));
        rove_write_back_text(text, base_tag.length > 0, doctype_line, output_line_length, body_only);
        const std::u16string units = kx::pf_utf16_string(str(text));
        // Both sides are brought to LF first: "a\r\nb" from the editor equals "a\nb" in the
        // source, and no undo step is made.
        if (lf_units(units) == lf_units(source->units_get()))
            return false;
        // Read before the text is replaced, because the replacement may move the selection.
        const int32_t start = source->selection_start();
        if (!source->text_set_undoable_w(units.c_str(), false))
            return false;
        // The start is an offset into the old text, which may have been longer, so the caret is
        // validated again after the move.
        source->selection_clear();
        (void)source->caret_move(start, false);
        (void)source->caret_revalidate();
        return true;
    }
    // An 8-bit source keeps the editor's references as they are; only a UTF-16 source can hold
    // those characters directly.
    kx::String text = of(html);
    rove_write_back_text(text, base_tag.length > 0, doctype_line, output_line_length, body_only);
    // Compared as the source stores lines, so that line ends alone never
    // make an undo step.
    kx::String now = source->text_raw_get();
    // Only the two copies are reduced to LF for the comparison; what goes into the source is text
    // itself.
    kx::String stored = text;
    (void)now.line_breaks_to_lf();
    (void)stored.line_breaks_to_lf();
    // Lengths are compared first, so memcmp never reads past the shorter text, and two empty texts
    // are equal without touching their data.
    if (now.length == stored.length &&
        (stored.length == 0 || std::memcmp(now.data, stored.data, size_t(stored.length)) == 0))
        return false;
    // C6: one undo step, the selection dropped where it began.
    const int32_t start = source->selection_start();
    if (!source->text_set_undoable(text.data ? text.data : "", false))
        return false;
    source->selection_clear();
    (void)source->caret_move(start, false);
    (void)source->caret_revalidate();
    return true;
}

// --- Toolbars ---

void RoveVavaorPane::source_toolbar_refresh()
{
    // Nothing is brought up to date while the toolbar is out of sight, so every path that shows
    // Raw again has to call this.
    if (!is_visible() || folder_get() != ROVE_FOLDER_RAW)
        return;
    kx::ToolbarControl& tb = source_toolbar.toolbar;
    const bool on = !source->flag_test(kx::CONTROL_DISABLED);
    // Must come before the two calls below: it sets all items alike, and Undo and Redo are then
    // narrowed by the undo position.
    tb.items_enable_all(on);
    (void)tb.item_enable(ROVE_COMMAND_UNDO, on && rove_undo_enabled(source->undo_index, source->undo_list.count));
    (void)tb.item_enable(ROVE_COMMAND_REDO, on && rove_redo_enabled(source->undo_index, source->undo_list.count));
}

void RoveVavaorPane::source_toolbar_show_set(bool shown)
{
    show_source_toolbar = shown ? 1 : 0;
    source_toolbar.hidden_set(!shown);
    folder_relayout(ROVE_FOLDER_RAW);
}

void RoveVavaorPane::change_after(Control* changed)
{
    // Edits move the undo position, so Undo and Redo are set again after each change of the
    // source.
    if (changed == source.get())
        source_toolbar_refresh();
    kx::BarDrawer::change_after(changed);
}

void RoveVavaorPane::combo_list_shown(kx::ComboboxControl* box, bool open)
{
    if (!open || !editor || !box)
        return;
    BrowserHost& h = editor->host();
    if (box == font_face) {
        // The font families are listed when the box is first opened and kept; later openings skip
        // this.
        if (box->count() == 0)
            for (const std::string& family : kx::pf_font_families(0))
                (void)box->entry_add(family.c_str(), 0, nullptr, 0);
        std::string name;
        // Selects the font in force at the caret, so the list opens on it.
        if (h.command_value_text(name, "FontName") && !name.empty())
            (void)box->text_select(name.c_str());
    } else if (box == font_size) {
        std::string size = h.font_size_style_get();
        // "12pt" selects the entry "12". A size in another unit, or "pt" with no number, leaves
        // the box as it is.
        if (size.size() > 2 && size.compare(size.size() - 2, 2, "pt") == 0)
            (void)box->text_select(size.substr(0, size.size() - 2).c_str());
    }
}

void RoveVavaorPane::combo_changed(kx::ComboboxControl* box, int32_t)
{
    // A notification with no entry selected is ignored; the format box clears its own selection
    // after each choice.
    if (!editor || !box || box->selected_index() < 0)
        return;
    BrowserHost& h = editor->host();
    kx::String text;
    box->text_get(text);
    if (box == font_face) {
        (void)h.font_face_style_set(str(text));
        (void)editor->focus_set(true);
    } else if (box == font_size) {
        // Everything done up to undo_unit_end is undone as one step, so the two calls must stay
        // paired.
        h.undo_unit_begin("Set Font Size");
        (void)h.font_size_style_set(std::atoi(str(text).c_str()));
        h.undo_unit_end();
        (void)editor->focus_set(true);
    } else if (box == stock_format) {
        int32_t result = 0;
        // Each entry carries its command number as its value, and the editor runs that number
        // directly.
        const kx::ListboxEntry* e = box->list.selected_entry_get();
        if (e && folder_get() == ROVE_FOLDER_EDIT)
            (void)editor->command_run(e->value, result);
        // The box serves as a menu rather than showing a state: with the selection cleared and the
        // caption back, the same format can be chosen again.
        box->selection_clear();
        (void)box->fixed_text_set("-- Format --");
        (void)editor->focus_set(true);
    }
}

// --- Commands ---

bool RoveVavaorPane::menu_command(int id)
{
    if (id == ROVE_COMMAND_RESET_SIMPLIFIED) {
        rove_toolbar_reset_simplified(editor_toolbar.toolbar);
        folder_relayout(ROVE_FOLDER_EDIT);
        return true;
    }
    if (id == ROVE_COMMAND_RESET_EXTENDED) {
        rove_toolbar_reset_extended(editor_toolbar.toolbar);
        folder_relayout(ROVE_FOLDER_EDIT);
        return true;
    }
    // With Edit open the editor has first claim on a command; whatever it does not take falls
    // through to the steps below.
    if (folder_get() == ROVE_FOLDER_EDIT && editor) {
        if (id == kx::TOOLBAR_CMD_CUSTOMIZE) {
            (void)editor_toolbar.toolbar.customize();
            return true;
        }
        int32_t result = 0;
        // These three numbers are held back from the editor: 16317 and 16343 go to the source, and
        // 16345 checks the links, whichever view is open.
        if (id != 16317 && id != 16343 && id != 16345 && editor->command_run(id, result))
            return true;
    }
    if (id == 16317 || id == 16343)
        return source->menu_command(id);
    if (id == 16345) {
        verify_links();
        return true;
    }
    return kx::BarDrawer::menu_command(id);
}

void RoveVavaorPane::verify_links()
{
    (void)folder_select(ROVE_FOLDER_RAW, 0);
    // Raw was selected first, so Edit's latest text has been written back before the source is
    // read here.
    kx::String text;
    // A local tag, so that the check does not disturb the base_tag kept for the write-back.
    kx::String tag;
    rove_view_text_prepare(view_source_text(), base, text, tag);
    if (text.length <= 0)
        return;
    kx::String chosen;
    if (kx::html_links_verify(parent_get(), text, &chosen))
        show_link_in_source(chosen);
}

void RoveVavaorPane::show_link_in_source(const kx::String& text)
{
    (void)folder_select(ROVE_FOLDER_RAW, 0);
    // The selection goes and the caret moves to the start, so the search covers the document from
    // its beginning.
    source->selection_clear();
    (void)source->caret_move(0, false);
    // The links were read from the source as UTF-8: a UTF-16 source is
    // searched for the link's own characters.
    if (source->wide())
        (void)source->find_w(kx::pf_utf16_string(str(text)).c_str());
    else
        (void)source->find(str(text).c_str());
    (void)source->focus_set(true);
}

// --- HtmlSourcePane ---

void RoveVavaorPane::pasted_text_to_html(kx::String& text, bool wide)
{
    kx::text_to_html_fragment(text, wide ? 1 : 0);
}

// --- Control operations ---

void RoveVavaorPane::default_value_set(const kx::Var& v) { source->default_value_set(v); }

void RoveVavaorPane::settings_key_set(const char* key)
{
    kx::BarDrawer::settings_key_set(key);
    // value_exchange reads the key back from the source, so it has to be passed down as well.
    source->settings_key_set(key);
}

void RoveVavaorPane::value_get(kx::Var& out)
{
    kx::String text;
    html_get(text);
    out = kx::Var(text);
}

bool RoveVavaorPane::is_default()
{
    kx::String text;
    html_get(text);
    kx::Var v;
    const kx::String def = v.set_text_of(source->default_value_get());
    return text.length == def.length && (text.length == 0 || std::memcmp(text.data, def.data, size_t(text.length)) == 0);
}

void RoveVavaorPane::default_restore()
{
    kx::Var v;
    const kx::String def = v.set_text_of(source->default_value_get());
    // A default without text gives an empty document.
    html_set(def.data ? def.data : "");
}

int RoveVavaorPane::min_height_get(int)
{
    return kx::points_to_pixels(nullptr, minimum_height);
}

void RoveVavaorPane::shown_changing(bool showing)
{
    // Hiding writes Edit's text back now, ahead of the base class's handling, because write_back
    // does nothing once the pane is no longer visible.
    if (showing)
        editor_toolbar_build();
    else
        (void)write_back();
    kx::BarDrawer::shown_changing(showing);
}

void RoveVavaorPane::reopen_when_visible()
{
    // Both shown_changed and hidden_changed lead here, and either may come first; nothing opens
    // until the pane is really visible.
    if (reopen_folder >= 0 && is_visible()) {
        const int f = reopen_folder;
        // Reset before the switch, so that a nested call finds nothing left to open.
        reopen_folder = -1;
        (void)folder_select(f, 0);
    }
    source_toolbar_refresh();
}

void RoveVavaorPane::shown_changed(bool shown)
{
    kx::BarDrawer::shown_changed(shown);
    if (shown)
        reopen_when_visible();
}

void RoveVavaorPane::hidden_changed(bool hidden)
{
    kx::BarDrawer::hidden_changed(hidden);
    if (!hidden)
        reopen_when_visible();
}

void RoveVavaorPane::enabled_changed(bool enabled)
{
    kx::BarDrawer::enabled_changed(enabled);
    // Leaving Edit this way goes through folder_changing, so a visible pane's edits reach the
    // source first.
    if (!enabled)
        (void)folder_select(ROVE_FOLDER_RAW, 0);
    source_toolbar_refresh();
}

bool RoveVavaorPane::value_exchange(kx::Serializer& s)
{
    const kx::String& key = source->settings_key_get();
    // Without a key nothing is read or written, and that counts as success.
    if (key.length <= 0 || !key.data)
        return true;
    const std::string k = str(key);
    // The toolbar needs its items before its settings can be exchanged, even if Edit has not been
    // opened yet.
    editor_toolbar_build();
    // All names are built from the key: "Mail" gives "MailToolbar", "MailToolbar2",
    // "MailToolbar2Show", "MailEditor" and "MailPreview".
    editor_toolbar.toolbar.settings_exchange(s, (k + "Toolbar").c_str());
    source_toolbar.toolbar.settings_exchange(s, (k + "Toolbar2").c_str());
    bool shown = show_source_toolbar != 0;
    (void)s.exchange_bool((k + "Toolbar2Show").c_str(), shown);
    // Applied only on loading; when saving, the toolbar already is in this state and needs no new
    // layout.
    if (!s.saving)
        source_toolbar_show_set(shown);
    (void)editor_get().value_exchange_keyed((k + "Editor").c_str(), s);
    (void)preview.value_exchange_keyed((k + "Preview").c_str(), s);
    return true;
}

bool RoveVavaorPane::subcontrol_key(Control* c, uint32_t key, uint32_t modifiers)
{
    // The mask keeps the low three modifier bits, which must equal Ctrl alone; Tab with any
    // further modifier among them goes to the base class.
    if (key == kx::KEY_TAB && (modifiers & 7) == kx::KEY_MOD_CTRL && is_visible()) {
        (void)folder_step(1);
        return true;
    }
    return kx::BarDrawer::subcontrol_key(c, key, modifiers);
}

bool RoveVavaorPane::state_exchange(kx::Serializer& s) { return source->state_exchange(s); }

void RoveVavaorPane::window_attached()
{
    kx::BarDrawer::window_attached();
    // Catches up for a toolbar that was built before there was a parent to give it.
    if (editor_toolbar_built && parent_get())
        editor_toolbar.parent_set(parent_get());
    if (reopen_folder >= 0) {
        const int f = reopen_folder;
        reopen_folder = -1;
        (void)folder_select(f, 0);
    }
    source_toolbar_refresh();
}

} // namespace ostrel
