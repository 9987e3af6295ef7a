#pragma once
// HtmlSourceEditbox: the multi-line editbox made into an editor for HTML
// source. It carries a "Tools" button and context-menu entries for the
// HTML tools (compress, reformat, line breaks, neutralising characters,
// three ways of pasting, validation, link checking, viewing in a browser),
// keyboard shortcuts for some of them, two paste settings, and a spell
// check that skips markup. It is the Raw view of the HTML editor pane; the
// compose window's body and other windows embed it as well.
//
// The pane that holds one (as its owner, or as its owner's owner when the
// direct owner is the pane's drawer) implements HtmlSourcePane: it converts
// pasted text to HTML, owns the show-toolbar setting and runs Verify Links
// (command 16345, which the editor passes up the owner chain).
//
// GUI thread only.

#include "controls/edit/kx_editbox.h"
#include "core/string/kx_string.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kx {
class Icon;
class Menu;
class Serializer;
}

namespace ostrel {

// The commands the editor handles (other ids go to the editbox).
constexpr int32_t HTML_SOURCE_COMMAND_TOOLS = 11082;          // the "Tools" button: the context menu
constexpr int32_t HTML_SOURCE_COMMAND_COMPRESS = 16363;       // "Compress HTML"
constexpr int32_t HTML_SOURCE_COMMAND_LINE_BREAKS = 11269;    // "Insert line-breaks"
constexpr int32_t HTML_SOURCE_COMMAND_NEUTRALIZE = 16348;     // "Neutralize characters"
constexpr int32_t HTML_SOURCE_COMMAND_PASTE_HTML = 11196;     // "Paste HTML code\tCtrl+V"
constexpr int32_t HTML_SOURCE_COMMAND_PASTE_TEXT = 11197;     // "Paste text\tCtrl+Alt+V"
constexpr int32_t HTML_SOURCE_COMMAND_PASTE_UNMODIFIED = 11516; // "Paste unmodified\tCtrl+Shift+V"
constexpr int32_t HTML_SOURCE_COMMAND_REFORMAT = 16353;       // "Reformat"
constexpr int32_t HTML_SOURCE_COMMAND_VALIDATE_CSS = 16343;   // "Validate CSS"
constexpr int32_t HTML_SOURCE_COMMAND_VALIDATE_HTML = 16317;  // "Validate HTML"
constexpr int32_t HTML_SOURCE_COMMAND_VERIFY_LINKS = 16345;   // "Verify links": the owner's
constexpr int32_t HTML_SOURCE_COMMAND_VIEW_IN_BROWSER = 11278; // "View in browser\tCtrl+P"
constexpr int32_t HTML_SOURCE_COMMAND_DISPLAY_TOOLBAR = 11529; // "Display toolbar"

// What the editor asks of the pane that holds it.
class HtmlSourcePane {
public:
    virtual ~HtmlSourcePane() = default;
    // Paste text: the plain text (8-bit in the editor's code page, or
    // UTF-16 units when wide) replaced by the HTML fragment to insert.
    virtual void pasted_text_to_html(kx::String& text, bool wide) = 0;
    // The pane's show-toolbar setting, as "Display toolbar" checks it.
    virtual bool source_toolbar_shown() const = 0;
    // "Display toolbar" chosen: the setting toggled and applied.
    virtual void source_toolbar_show_set(bool shown) = 0;
};

// The picture of a command's toolbar button, which the editor's menu
// entries carry: the pane's toolbars install the look-up; null (no
// picture) until then. Returns the look-up it replaces.
using HtmlSourceIconLookup = kx::Icon* (*)(int32_t command);
HtmlSourceIconLookup html_source_icons_set(HtmlSourceIconLookup lookup);
kx::Icon* html_source_icon(int32_t command);

class HtmlSourceEditbox : public kx::Editbox {
public:
    HtmlSourceEditbox();
    ~HtmlSourceEditbox() override;
    HtmlSourceEditbox(const HtmlSourceEditbox&) = delete;
    HtmlSourceEditbox& operator=(const HtmlSourceEditbox&) = delete;

    // ===== Fields =====
    // The name under which the text is shown in a browser (8-bit, UTF-8
    // for characters beyond ASCII); empty (or only blanks) means
    // "temp.htm". Only its base name is used: the file always lies in the
    // user's private temporary folder.
    kx::String file_name;
    // Expand tabs when pasting text ("PasteTabs"), to stops this far apart
    // ("PasteTabWidth").
    bool paste_tabs = true;
    int32_t paste_tab_width = 8;
    // Whether View in browser is offered (menu entry and Ctrl+P).
    bool view_in_browser = false;
    // True only while a Paste unmodified runs.
    bool paste_unmodified = false;
    // The font choice, reset to none (-1) at every font update.
    int32_t font_choice = -1;

    // ===== The owning pane =====
    // The owner, or the owner's owner, when it is an HTML editor pane;
    // null otherwise.
    HtmlSourcePane* pane_get() const;

    // ===== Editbox operations =====
    void font_update() override;
    // The HTML entries before the editbox's own, while enabled. source 1 is
    // the pop-up menu; other sources (the entries built into another menu)
    // get no validation or link entries.
    bool context_menu_build(kx::Menu& menu, uint32_t source, kx::Point at) override;
    bool menu_command(int id) override;
    // The editbox's value and options, then "PasteTabs" and
    // "PasteTabWidth" under the settings key.
    bool value_exchange(kx::Serializer& s) override;
    // Ctrl+P (with view_in_browser), Ctrl+Shift+V, Ctrl+Alt+V, then the
    // editbox's keys.
    bool key_down(uint32_t key, uint32_t modifiers) override;
    // "Display toolbar" when the editor belongs to a pane.
    void options_menu_after(kx::Menu& menu) override;
    // Open From File: an ".eml" or ".msg" file gives its HTML part (or its
    // text part as HTML, or its raw text); text with a byte-order mark
    // becomes 7-bit HTML.
    bool file_read_after(const kx::String& path, kx::String& bytes) override;
    // The UTF-16 paste hook (Paste HTML and Paste unmodified).
    bool paste_before() override;
    // The spell check sees only text between tags: position moves to the
    // next plain-text run, limit comes down to its end. True when no run
    // is left.
    bool spell_check_range_adjust(int32_t& position, int32_t& limit) override;
    // View in browser: the text written to file_name (or "temp.htm") in
    // the private temporary folder, 0600, deleted at exit, then opened
    // with the desktop's program. False when the text is blank or a step
    // failed (the error box was shown).
    virtual bool view_in_browser_run();
    // The spell check's runs are found afresh for each run and after each
    // change.
    int32_t spell_check_run() override;
    void change_end() override;

    // ===== The tools =====
    // Each changes the text as one undoable step only when the result
    // differs; true when it changed.
    bool html_compress();
    bool html_reformat();
    // Validate CSS: the head's style sheets to the online validator, or
    // "No style sheet was detected.".
    void css_validate_run();
    // The "Insert Line Breaks" number window, then line_breaks_insert.
    bool line_breaks_insert_ask();
    bool line_breaks_insert(int32_t width);
    bool characters_neutralize();
    // Paste text: clipboard text made HTML (tabs expanded on request).
    bool paste_as_text();
    // Paste unmodified: the editbox paste with paste_unmodified set.
    bool paste_unmodified_run();
    // The path View in browser writes (UTF-16), empty without a temporary
    // folder.
    kx::String browser_file_path() const;

private:
    // The plain-text runs of the text as [start, end) pairs, found when
    // runs_valid is false.
    std::vector<std::pair<int32_t, int32_t>> runs_;
    bool runs_valid_ = false;
    void runs_find();
    // The tools' text: the selection (or the whole text) as 8-bit, UTF-8
    // for UTF-16 storage; and the result put back in the range as one
    // undoable change when it differs (false when it does not).
    std::string tool_text_get(int32_t from, int32_t to) const;
    bool tool_text_put(int32_t from, int32_t to, const std::string& text);
};

// ===== The conversions, for the tools and their tests =====

// The UTF-16 paste as HTML: characters below 128 as they are, every other
// one as a character reference (named where the 8-bit character has a
// name), one trailing "&#0;" removed. Lone surrogates and NUL never stop it.
std::string html_source_paste_html(const std::u16string& text);
// The UTF-16 paste unmodified: 8-bit in the code page, '?' for characters
// without a byte, trailing zero bytes removed.
std::string html_source_paste_unmodified(const std::u16string& text, int code_page);
// Each tab as blanks up to the next multiple of width, counted from the
// last CR or LF before it (width below 1 counts as 1).
std::string html_source_tabs_expand(const std::string& text, int32_t width);
std::u16string html_source_tabs_expand(const std::u16string& text, int32_t width);
// Blank: empty or only blanks, tabs, CR and LF.
bool html_source_is_blank(const std::string& text);
// The plain-text runs of HTML source (8-bit or UTF-16 units), as
// [start, end) pairs: tags, comments, character references and the
// contents of script and style elements lie outside every run.
std::vector<std::pair<int32_t, int32_t>> html_source_text_runs(const std::u16string& units);

} // namespace ostrel
