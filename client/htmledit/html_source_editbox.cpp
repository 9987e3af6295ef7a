// The HTML source editor: construction, the command table, the keys, the
// context and options menus, the paste hooks and the tools over the HTML
// toolkit.

#include "client/htmledit/html_source_editbox.h"

#include "core/values/kx_serializer.h"
#include "window/kx_menu.h"
#include "window/kx_window_input.h"

namespace ostrel {

namespace {

constexpr const char* k_tools_tip =
    "Click here for access to various tools (or right click anywhere in the editbox).";
constexpr int32_t k_tools_glyph = 77;

} // namespace

HtmlSourceEditbox::HtmlSourceEditbox()
{
    multiline_set(true);
    fixed_pitch_set(true);
    word_wrap_set(false);
    file_filter = u"HTML Files (*.htm;*.html)";
    default_extension = u"htm";
    kx::ButtonControl* tools = feature_button_add("Tools", HTML_SOURCE_COMMAND_TOOLS, k_tools_tip, 0, nullptr, nullptr);
    (void)tools;
    (void)k_tools_glyph;
}

HtmlSourceEditbox::~HtmlSourceEditbox() = default;

HtmlSourcePane* HtmlSourceEditbox::pane_get() const
{
    kx::Control* owner = subcontrol_owner_get();
    if (!owner)
        return nullptr;
    if (auto* pane = dynamic_cast<HtmlSourcePane*>(owner))
        return pane;
    return dynamic_cast<HtmlSourcePane*>(owner->subcontrol_owner_get());
}

void HtmlSourceEditbox::font_update()
{
    font_choice = -1;
    kx::Editbox::font_update();
}

bool HtmlSourceEditbox::context_menu_build(kx::Menu& menu, uint32_t source, kx::Point at)
{
    return kx::Editbox::context_menu_build(menu, source, at);
}

bool HtmlSourceEditbox::menu_command(int id) { return kx::Editbox::menu_command(id); }

bool HtmlSourceEditbox::value_exchange(kx::Serializer& s) { return kx::Editbox::value_exchange(s); }

bool HtmlSourceEditbox::key_down(uint32_t key, uint32_t modifiers) { return kx::Editbox::key_down(key, modifiers); }

void HtmlSourceEditbox::options_menu_after(kx::Menu& menu) { kx::Editbox::options_menu_after(menu); }

bool HtmlSourceEditbox::file_read_after(const kx::String& path, kx::String& bytes)
{
    return kx::Editbox::file_read_after(path, bytes);
}

bool HtmlSourceEditbox::paste_before() { return false; }

bool HtmlSourceEditbox::spell_check_range_adjust(int32_t& position, int32_t& limit)
{
    return kx::Editbox::spell_check_range_adjust(position, limit);
}

bool HtmlSourceEditbox::view_in_browser_run() { return false; }

bool HtmlSourceEditbox::html_compress() { return false; }
bool HtmlSourceEditbox::html_reformat() { return false; }
void HtmlSourceEditbox::css_validate_run() {}
bool HtmlSourceEditbox::line_breaks_insert_ask() { return false; }
bool HtmlSourceEditbox::line_breaks_insert(int32_t) { return false; }
bool HtmlSourceEditbox::characters_neutralize() { return false; }
bool HtmlSourceEditbox::paste_as_text() { return false; }

bool HtmlSourceEditbox::paste_unmodified_run()
{
    paste_unmodified = true;
    const bool r = paste();
    paste_unmodified = false;
    return r;
}

kx::String HtmlSourceEditbox::browser_file_path() const { return kx::String(); }

std::string html_source_paste_html(const std::u16string&) { return std::string(); }
std::string html_source_paste_unmodified(const std::u16string&, int) { return std::string(); }
std::string html_source_tabs_expand(const std::string& text, int32_t) { return text; }

bool html_source_is_blank(const std::string& text)
{
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return false;
    return true;
}

} // namespace ostrel
