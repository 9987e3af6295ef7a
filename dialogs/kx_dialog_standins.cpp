/*
 * Points an image control at a picture it owns, and gathers the installed font families through a
 * GDI enumeration whose callback fills a sorted set.
 */
#include "dialogs/kx_dialog_standins.h"

#include "platform/gdi/pf_gdi_font.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace kx {

IconImageControl::IconImageControl() { icon = &own_icon; }

namespace {

int32_t family_collect(const PfLogFontA* font, const PfTextMetricA*, uint32_t, intptr_t data)
{
    auto* names = reinterpret_cast<std::set<std::string>*>(data);
    // Names starting with '@' are the vertical-writing variants of East Asian fonts, so they are
    // left out.
    if (font && font->face_name[0] && font->face_name[0] != '@')
        names->insert(std::string(font->face_name, strnlen(font->face_name, sizeof font->face_name)));
    return 1;
}

} // namespace

std::vector<std::string> font_family_names()
{
    std::set<std::string> names;
    PfLogFontA filter;
    filter.char_set = PF_DEFAULT_CHARSET;
    pf_enum_font_families_ex_a(0, &filter, family_collect, intptr_t(&names), 0);
    return std::vector<std::string>(names.begin(), names.end());
}

} // namespace kx
