// The HTML editor tools' work on the document.

#include "client/browser/html_tools.h"

#include "client/browser/browser_document.h"
#include "client/browser/html_design.h"
#include "client/browser/html_view_control.h"
#include "core/string/kx_string.h"
#include "core/text/kx_codepage.h"
#include "draw/browser/kx_html_tree_edit.h"
#include "draw/image/kx_image.h"
#include "files/ops/kx_file_ops.h"
#include "files/ops/kx_folder_tree.h"
#include "core/containers/kx_vector.h"
#include "html/kx_html_tables.h"
#include "platform/text/pf_text_string.h"
#include "system/config/kx_speller.h"
#include "system/sound/kx_sound_thread.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace ostrel {

namespace {

using kx::HtmlDocTree;

// The range test makes -1 and other out-of-range indexes answer false, so the loops that climb
// through parents use this as their stop condition. Text nodes answer false as well.
bool is_element(const HtmlDocTree& t, int32_t n)
{
    return n >= 0 && static_cast<size_t>(n) < t.nodes.size() && !t.nodes[static_cast<size_t>(n)].is_text();
}

std::string lower(std::string s)
{
    // The cast to unsigned char matters: tolower on a negative char, as a UTF-8 byte can be, is
    // undefined.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The element holding a map index (a text node's parent).
int32_t element_at_index(BrowserHost& host, int32_t index)
{
    const kx::HtmlLayoutMap& map = host.view().layout_map();
    int32_t node = -1;
    int32_t offset = 0;
    if (!map.node_of(index, node, offset) || node < 0)
        return -1;
    const HtmlDocTree& t = host.tree();
    // Callers may get -1 from here, or from a text node without a parent, and have to pass the
    // result through is_element before indexing the tree.
    return t.nodes[static_cast<size_t>(node)].is_text() ? t.nodes[static_cast<size_t>(node)].parent : node;
}

// Selects the map's text from a to b (the caret at b).
bool map_select(BrowserHost& host, int32_t a, int32_t b)
{
    // With a designer the selection is held as tree pointers, so both ends are converted first; if
    // either fails, the old selection stays as it was. Without one the view takes the map indexes
    // directly.
    if (HtmlDesigner* d = host.designer()) {
        const kx::HtmlLayoutMap& map = host.view().layout_map();
        kx::HtmlTreePointer pa;
        kx::HtmlTreePointer pb;
        if (!kx::html_map_pointer_of(map, host.tree(), a, pa) || !kx::html_map_pointer_of(map, host.tree(), b, pb))
            return false;
        d->select(pa, pb);
        return true;
    }
    host.view().selection_set(a, b);
    return true;
}

bool word_unit(char16_t c)
{
    // The right single quote is accepted before the 0x2000 to 0x206F range that holds it is
    // refused. Other units from 0x80 up count as letters, surrogates included, so a pair is not
    // split. OR with 0x20 folds case: 'A' (0x41) becomes 'a' (0x61), while '[' (0x5B) becomes
    // 0x7B, just past 'z'.
    return c == u'\'' || c == u'\u2019' || (c >= u'0' && c <= u'9') ||
           (c >= 0x80 ? c != 0xA0 && c != 0xFFFC && !(c >= 0x2000 && c <= 0x206F)
                      : ((c | 0x20) >= u'a' && (c | 0x20) <= u'z'));
}

std::string utf8_of(const std::u16string& w)
{
    return kx::pf_utf8_string(w);
}

} // namespace

bool text_range_select(BrowserHost& host, int32_t a, int32_t b) { return map_select(host, a, b); }

// ===== Edit Style =====

int32_t style_apply_selection(BrowserHost& host, const std::string& css, int32_t scope)
{
    if (!host.is_ready())
        return BH_E_FAIL;
    // The unit opened here is closed at the single exit below, whichever branch runs. The insert
    // is passed INSERT_UNIT_OWNED because the unit is already open.
    host.undo_unit_begin("Edit Style");
    int32_t hr = BH_S_OK;
    if (scope == STYLE_SCOPE_SPAN || scope == STYLE_SCOPE_DIV) {
        // The declarations are the attribute's value, escaped: a quote in a
        // typed value cannot end the attribute.
        const std::string attributes = "STYLE=\"" + attribute_value_escape(css) + "\"";
        std::u16string wide;
        {
            kx::String u;
            u.set(attributes.data(), static_cast<int>(attributes.size()));
            wide = kx::utf16_of_utf8(u);
        }
        hr = host.element_insert(scope == STYLE_SCOPE_SPAN ? 86 : 30, wide, nullptr, BrowserHost::INSERT_UNIT_OWNED);
    } else {
        // The anchor lies after the focus when the selection was made backwards, so the two are
        // put in order for the loop.
        const int32_t a = std::min(host.view().selection_anchor(), host.view().selection_focus());
        const int32_t b = std::max(host.view().selection_anchor(), host.view().selection_focus());
        std::vector<int32_t> elements;
        const HtmlDocTree& t = host.tree();
        // The search for an element already in the list keeps it to one entry; a second one would
        // append the same declarations to it twice. Nodes below BODY's index are refused.
        const auto add = [&](int32_t e) {
            if (is_element(t, e) && e >= HtmlDocTree::BODY &&
                std::find(elements.begin(), elements.end(), e) == elements.end())
                elements.push_back(e);
        };
        const int32_t scope_element = element_at_index(host, a);
        // Added outside the loop so that a bare caret, where a equals b and the loop does not run,
        // still styles the element around it. This one may be BODY itself, which the climb below
        // leaves out.
        add(scope_element);
        // Every element met on the way to the selection's end: those that
        // hold its characters, up to the one around its start.
        for (int32_t i = a; i < b; ++i) {
            // Example: the selection starts in one P and ends inside a B in a second P. The first
            // P's characters stop at once at scope_element; the B's character adds B, then the
            // second P, and ends at BODY. The list is first P, B, second P.
            for (int32_t e = element_at_index(host, i); is_element(t, e) && e > HtmlDocTree::BODY;
                 e = t.nodes[static_cast<size_t>(e)].parent) {
                add(e);
                if (e == scope_element)
                    break;
            }
        }
        // The list is complete before the first style is written, and tree_changed follows once
        // after the last one.
        for (const int32_t e : elements)
            (void)element_style_text_append(host.tree(), e, css);
        host.tree_changed();
    }
    host.undo_unit_end();
    return hr;
}

std::vector<int32_t> style_scope_elements(BrowserHost& host)
{
    std::vector<int32_t> out;
    const HtmlDocTree& t = host.tree();
    // Climbs outward, so the innermost element comes first and BODY, when reached, last. HTML
    // itself is left out.
    for (int32_t e = host.selection_parent_get(); is_element(t, e); e = t.nodes[static_cast<size_t>(e)].parent) {
        if (t.nodes[static_cast<size_t>(e)].name == "html")
            break;
        out.push_back(e);
    }
    return out;
}

int32_t style_apply_elements(BrowserHost& host, const std::string& css, const std::vector<int32_t>& elements)
{
    if (!host.is_ready())
        return BH_E_FAIL;
    host.undo_unit_begin("Edit Style");
    // The indexes come from the caller, so each is tested against the present tree; one that no
    // longer names an element is skipped and the result is still BH_S_OK.
    for (const int32_t e : elements)
        if (is_element(host.tree(), e))
            (void)element_style_text_append(host.tree(), e, css);
    host.tree_changed();
    host.undo_unit_end();
    return BH_S_OK;
}

// ===== Attribute Editor =====

std::vector<int32_t> attribute_editor_elements(BrowserHost& host)
{
    std::vector<int32_t> out;
    const HtmlDocTree& t = host.tree();
    // A selected picture or table is the selection's element itself.
    const int32_t control = host.designer() ? host.designer()->control() : -1;
    // Innermost first, like style_scope_elements. Reading and applying both call this function and
    // match their entries by position, so a change to the order or the filter here affects both.
    for (int32_t e = is_element(t, control) ? control : host.selection_parent_get(); is_element(t, e); e = t.nodes[static_cast<size_t>(e)].parent) {
        const std::string& name = t.nodes[static_cast<size_t>(e)].name;
        if (name == "html")
            break;
        // Such a name is passed over, but the climb goes on to its parents.
        if (name.empty() || name.find_first_of(" \r\n\t") != std::string::npos)
            continue;
        out.push_back(e);
    }
    return out;
}

std::vector<HtmlAttributeEditorTag> attribute_editor_tags_read(BrowserHost& host)
{
    std::vector<HtmlAttributeEditorTag> tags;
    for (const int32_t e : attribute_editor_elements(host)) {
        HtmlAttributeEditorTag tag;
        tag.name = host.tree().nodes[static_cast<size_t>(e)].name;
        std::vector<HTML_Attribute> present;
        (void)element_attributes_get(host.tree(), e, present);
        // Compares table indexes, not spellings, so two names that resolve to the same table row
        // give one entry, and the first one's value is kept.
        const auto listed = [&](int32_t index) {
            for (const HtmlAttributeEditorAttrib& a : tag.attributes)
                if (a.index == index)
                    return true;
            return false;
        };
        for (const HTML_Attribute& p : present) {
            if (p.name.empty())
                continue;
            // A negative index means the table has no such attribute for this element. It gets no
            // row, and so attribute_editor_apply does not write it.
            const int32_t index = kx::html_element_attrib_find(tag.name.c_str(), p.name.c_str());
            // Event handlers never run here and the document's cleaning
            // drops them: the editor offers none.
            if (index < 0 || listed(index) || kx::html_attrib_is_event(p.name.c_str()))
                continue;
            const kx::HTMLAttrib* row = kx::html_attrib_at(index);
            HtmlAttributeEditorAttrib a;
            a.index = index;
            a.name = p.name;
            // A boolean attribute that is set reads as "-1" here and is shown as "1"; values of
            // other types pass through as they are.
            const bool true_flag = row && row->type == HTML_ATTRIBUTE_BOOLEAN && p.value == "-1";
            a.value = true_flag ? std::string(1, '1') : p.value;
            tag.attributes.push_back(std::move(a));
        }
        if (const kx::HTMLElementInfo* info = kx::html_element_info_find(tag.name.c_str())) {
            // Adds the attributes the element could have but lacks, with empty values, after those
            // present. The table's list ends at a negative index and may be null.
            for (const int32_t* r = info->attribs; r && *r >= 0; ++r) {
                const kx::HTMLAttrib* row = kx::html_attrib_at(*r);
                if (!row || row->event)
                    continue;
                bool present_already = false;
                // The document's spelling may be in any case, so it is lowered before the
                // comparison; the table's name is taken as it stands.
                for (const HtmlAttributeEditorAttrib& a : tag.attributes)
                    present_already = present_already || lower(a.name) == row->name;
                if (present_already)
                    continue;
                HtmlAttributeEditorAttrib a;
                a.index = *r;
                a.name = row->name;
                tag.attributes.push_back(a);
            }
        }
        tags.push_back(std::move(tag));
    }
    return tags;
}

int32_t attribute_editor_apply(BrowserHost& host, const std::vector<HtmlAttributeEditorTag>& tags)
{
    host.undo_unit_begin("Edit Attributes");
    // The elements are looked up afresh and paired with the tags by position, so the selection and
    // the nesting around it must be those attribute_editor_tags_read saw. Surplus entries on
    // either side are ignored.
    const std::vector<int32_t> elements = attribute_editor_elements(host);
    int32_t written = 0;
    for (size_t i = 0; i < tags.size() && i < elements.size(); ++i) {
        for (const HtmlAttributeEditorAttrib& a : tags[i].attributes) {
            // Unchanged rows are skipped, so the empty rows offered for absent attributes do not
            // end up in the document.
            if (!a.changed)
                continue;
            const kx::HTMLAttrib* row = kx::html_attrib_at(a.index);
            HtmlAttributeDescriptor d;
            // The descriptor borrows the name's characters from tags, which outlives this call; it
            // must not be kept beyond that.
            d.name = a.name.c_str();
            d.type = row ? row->type : 0;
            if (element_attribute_set(host.tree(), elements[i], &d, a.value) == BH_S_OK)
                ++written;
        }
    }
    host.tree_changed();
    host.undo_unit_end();
    return written;
}

// ===== Source =====

bool source_text_get(RoveVavaControl& control, std::string& out, bool shift_held)
{
    out.clear();
    if (control.is_empty()) {
        (void)kx::system_sound_play_hand();
        return false;
    }
    // Kept text and the stored file don't hold the edits made in an editable document, so both are
    // bypassed then, or when shift is held, and the HTML is asked of the control.
    const bool fresh = shift_held || control.editable();
    if (!control.kept_text().empty() && !fresh) {
        out = control.kept_text();
        return true;
    }
    if (!fresh) {
        std::u16string location;
        if (control.host().location_get(location) == BH_S_OK && location.rfind(u"file:///", 0) == 0) {
            // A viewed local file, as stored (our paths keep their "/").
            const std::u16string path = location.substr(7);
            kx::String bytes;
            // An empty file counts as read and returns true with empty text. A file that cannot be
            // read falls through to html_get below.
            if (kx::file_read_string_w(path.c_str(), bytes) == 0) {
                out.assign(bytes.data ? bytes.data : "", static_cast<size_t>(bytes.length));
                return true;
            }
        }
    }
    if (control.html_get(out) && !out.empty())
        return true;
    out.clear();
    (void)kx::system_sound_play_hand();
    return false;
}

// ===== Spell check =====

SpellRun spell_check_walk(BrowserHost& host, const SpellAsk& ask)
{
    SpellRun run;
    std::set<std::u16string> ignored;
    // From the selection's end; a caret inside a word checks that word.
    int32_t origin = std::max(host.view().selection_anchor(), host.view().selection_focus());
    {
        const std::u16string& text = host.view().layout_map().text;
        origin = std::max(0, std::min(origin, static_cast<int32_t>(text.size())));
        // Example: in "one two" with the caret at 5, origin steps back to 4. The first pass checks
        // "two", the second runs from 0 to 4 and checks "one".
        while (origin > 0 && word_unit(text[static_cast<size_t>(origin) - 1]))
            --origin;
    }
    int32_t at = origin;
    bool wrapped = false;
    for (;;) {
        // Fetched again on each round, because a replacement changes the text and the old map's
        // length and positions no longer hold.
        const kx::HtmlLayoutMap& map = host.view().layout_map();
        const std::u16string& text = map.text;
        // The second pass stops where the first began; the minimum guards against a text that has
        // become shorter than origin.
        const int32_t limit = wrapped ? std::min<int32_t>(origin, static_cast<int32_t>(text.size()))
                                      : static_cast<int32_t>(text.size());
        while (at < limit && !word_unit(text[static_cast<size_t>(at)]))
            ++at;
        if (at >= limit) {
            // When the walk began at 0, the first pass has already covered the whole text.
            if (wrapped || origin == 0)
                break;
            // Once round: from the document's start back to where it began.
            wrapped = true;
            at = 0;
            continue;
        }
        int32_t end = at;
        while (end < static_cast<int32_t>(text.size()) && word_unit(text[static_cast<size_t>(end)]))
            ++end;
        // Apostrophes round a word are quotes, not part of it.
        int32_t ws = at;
        // Only the ends are trimmed: 'don't' in single quotes becomes don't, with its inner
        // apostrophe kept. A run of nothing but apostrophes becomes empty and is skipped below.
        int32_t we = end;
        while (ws < we && (text[static_cast<size_t>(ws)] == u'\'' || text[static_cast<size_t>(ws)] == u'\u2019'))
            ++ws;
        while (we > ws && (text[static_cast<size_t>(we) - 1] == u'\'' || text[static_cast<size_t>(we) - 1] == u'\u2019'))
            --we;
        // A copy, since the selection and replacement that follow may change the text it came
        // from.
        const std::u16string word = text.substr(static_cast<size_t>(ws), static_cast<size_t>(we - ws));
        // Moved on before any of the continue statements, so the loop advances whatever becomes of
        // the word.
        at = end;
        kx::String w;
        w.set_w(word.data(), static_cast<int>(word.size()));
        if (word.empty() || !kx::speller_is_word_w(w))
            continue;
        ++run.words;
        // The ignored set compares exact spellings, so the same word in another case is asked
        // about separately.
        if (!kx::speller_is_misspelled_w(w) || ignored.count(word))
            continue;
        // Selected before the question, so that the word is marked in the document while ask runs.
        ++run.misspelled;
        (void)map_select(host, ws, we);
        const SpellAnswer answer = ask(word);
        run.result = answer.result;
        if (answer.result == 12914) {
            run.stopped = true;
            break;
        }
        if (answer.result == 12913) {
            (void)map_select(host, ws, we);
            // If the replacement fails, at stays at the old word's end and the walk carries on
            // with the text unchanged.
            if (host.selection_text_replace(answer.edited, false) >= 0) {
                // The rest of the text moved by the length's change.
                const int32_t delta = static_cast<int32_t>(answer.edited.size()) - (we - ws);
                // Example: "wrld" at 6 to 10 replaced by "world" gives delta 1 and at 11, just
                // past the new word, which is therefore not checked itself.
                at = we + delta;
                (void)map_select(host, ws, ws + static_cast<int32_t>(answer.edited.size()));
            }
        } else if (answer.result == 12911) {
            // Told to the speller and also kept in this run's set, which is what the test above
            // consults directly.
            kx::speller_add_ignore_w(w);
            ignored.insert(word);
        } else if (answer.result == 12910) {
            kx::String e;
            e.set_w(answer.edited.data(), static_cast<int>(answer.edited.size()));
            // The edited spelling is added, not the one in the text, and only if the speller still
            // rejects it. The document is left as it is.
            if (kx::speller_is_misspelled_w(e))
                kx::speller_add_word_w(e);
        } else {
            // Ignore: the word is not asked about again in this run.
            ignored.insert(word);
        }
    }
    return run;
}

// ===== Smileys =====

namespace {

std::vector<std::string>& smileys()
{
    // One list for the whole program, built on first use and shared by smiley_list,
    // smiley_list_load and smiley_list_reset.
    static std::vector<std::string> list;
    return list;
}

} // namespace

const std::vector<std::string>& smiley_list() { return smileys(); }

// Needed before loading from a different folder, since a filled list makes smiley_list_load return
// without looking at its argument.
void smiley_list_reset() { smileys().clear(); }

bool smiley_list_load(const std::string& folder)
{
    std::vector<std::string>& list = smileys();
    // An empty result is not remembered, so a folder without usable pictures is searched again on
    // the next call.
    if (!list.empty())
        return true;
    kx::Vector<kx::String> files;
    (void)kx::folder_files(folder.c_str(), files, 0);
    std::vector<std::string> paths;
    for (int i = 0; i < files.count; ++i) {
        const kx::String& f = *files.at(i);
        paths.emplace_back(f.data ? f.data : "", static_cast<size_t>(f.length));
    }
    for (const std::string& path : paths) {
        const size_t slash = path.find_last_of('/');
        // The extension is sought in the last path part alone, so a dot in a folder's name does
        // not count, and in lower case, so "A.GIF" passes.
        const std::string l = lower(slash == std::string::npos ? path : path.substr(slash + 1));
        const size_t dot = l.rfind('.');
        const std::string ext = dot == std::string::npos ? std::string() : l.substr(dot);
        if (ext != ".gif" && ext != ".jpg" && ext != ".png")
            continue;
        // A picture that does not load, or goes past the image caps, is left out.
        kx::Image image;
        if (kx::image_object_load_file(image, kx::String::from_cstr(path.c_str()), 0) && image.is_valid())
            list.push_back(path);
    }
    return !list.empty();
}

bool auto_smiley_replace(BrowserHost& host)
{
    if (!host.is_ready() || host.view().selection_anchor() != host.view().selection_focus())
        return false;
    std::u16string before;
    (void)host.text_before_caret_get(before);
    size_t start = before.size();
    // The token runs back from the caret to the nearest space, line break or no-break space, or to
    // the start of the text.
    while (start > 0 && before[start - 1] != u' ' && before[start - 1] != u'\n' && before[start - 1] != u'\xA0')
        --start;
    const std::string token = utf8_of(before.substr(start));
    // The longest emoticon the word ends with, where it stands alone or
    // follows a word's letters (the word boundary falls before its colon).
    const Emoticon* found = nullptr;
    size_t found_length = 0;
    for (const Emoticon& e : emoticons()) {
        const std::string t = e.text;
        if (token.size() < t.size() || token.compare(token.size() - t.size(), t.size(), t) != 0)
            continue;
        const bool alone = token.size() == t.size();
        // If ":)" is listed, it matches alone and in "hi:)", where the character before it is a
        // letter, but not in "(:)".
        const bool after_word = !alone && std::isalnum(static_cast<unsigned char>(token[token.size() - t.size() - 1]));
        if ((alone || after_word) && t.size() > found_length) {
            found = &e;
            found_length = t.size();
        }
    }
    if (!found)
        return false;
    const int32_t caret = host.view().selection_focus();
    // found_length counts UTF-8 bytes while the caret counts map positions; the two agree as long
    // as the emoticons are ASCII.
    const int32_t from = caret - static_cast<int32_t>(found_length);
    // Looked up before the undo unit opens, so that without a matching picture the typed text
    // stays and no unit is made.
    const int32_t index = smiley_find(smiley_list(), found->look_for);
    if (index < 0)
        return false;
    host.undo_unit_begin("Auto-smiley");
    bool done = false;
    // The emoticon's characters are removed first, which leaves the caret where the picture then
    // goes in. Both steps share one undo unit.
    if (map_select(host, from, caret) && host.selection_text_replace(std::u16string(), false) >= 0)
        done = host.image_insert(smiley_list()[static_cast<size_t>(index)].c_str(), BrowserHost::INSERT_UNIT_OWNED,
                                 "height: 1em; vertical-align: middle") >= 0;
    host.undo_unit_end();
    return done;
}

// ===== Inserts =====

int32_t button_insert(BrowserHost& host, const std::string& link, const std::string& text, const std::string& style)
{
    host.undo_unit_begin("Insert Button");
    int32_t a = -1;
    // The link goes in as the href's value, escaped.
    const std::string attributes = "href=\"" + attribute_value_escape(link) + "\"";
    kx::String u;
    u.set(attributes.data(), static_cast<int>(attributes.size()));
    int32_t hr = host.element_insert(2, kx::utf16_of_utf8(u), &a, BrowserHost::INSERT_UNIT_OWNED);
    // Built from the outside in: the link, then a span inside it carrying the button's style and
    // text. From here on hr is the span's result, and that is what the caller gets.
    if (hr >= 0 && is_element(host.tree(), a)) {
        (void)element_style_text_set(host.tree(), a, "text-decoration: none");
        int32_t span = -1;
        hr = host.span_insert_into(a, &span);
        if (hr >= 0 && is_element(host.tree(), span)) {
            (void)element_style_text_set(host.tree(), span, style);
            (void)element_inner_text_set(host.tree(), span, text);
        }
        // The styles and text were written straight into the tree, so the host is told before the
        // caret is placed by it.
        host.tree_changed();
        // What is typed next follows the button, outside its link.
        (void)host.caret_to_element(a, 3);
    }
    // Reached on failure too, so the unit opened above is closed on each path.
    host.undo_unit_end();
    return hr;
}

} // namespace ostrel
