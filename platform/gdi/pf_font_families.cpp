// The installed font families by kind, from fontconfig.

#include "platform/gdi/pf_font_families.h"

#include <fontconfig/fontconfig.h>

#include <cstring>
#include <set>

namespace kx {

namespace {

// The name GDI's enumeration lists a family under: the last English name
// fontconfig gives (the first name when none is marked English).
const char* family_name(FcPattern* p)
{
    const FcChar8* family = nullptr;
    for (int k = 0;; ++k) {
        FcChar8* name = nullptr;
        if (FcPatternGetString(p, FC_FAMILY, k, &name) != FcResultMatch)
            break;
        FcChar8* lang = nullptr;
        if (FcPatternGetString(p, FC_FAMILYLANG, k, &lang) == FcResultMatch &&
            std::strcmp(reinterpret_cast<const char*>(lang), "en") != 0 && family != nullptr)
            continue;
        family = name;
    }
    return reinterpret_cast<const char*>(family);
}

} // namespace

std::vector<std::string> pf_font_families(uint32_t filter)
{
    // Neither raster nor device fonts exist here, and fixed with variable
    // asks for two kinds at once.
    if ((filter & (PF_FONT_FAMILIES_RASTER | PF_FONT_FAMILIES_DEVICE)) ||
        ((filter & PF_FONT_FAMILIES_FIXED) && (filter & PF_FONT_FAMILIES_VARIABLE)))
        return {};
    if (!FcInit())
        return {};
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return {};
    if (filter & PF_FONT_FAMILIES_TRUETYPE)
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    if (filter & PF_FONT_FAMILIES_FIXED)
        FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_SPACING, nullptr);
    FcFontSet* set = objects ? FcFontList(nullptr, pattern, objects) : nullptr;
    if (objects)
        FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    if (!set)
        return {};
    std::set<std::string> names;
    for (int i = 0; i < set->nfont; ++i) {
        FcPattern* p = set->fonts[i];
        if (filter & PF_FONT_FAMILIES_VARIABLE) {
            int spacing = FC_PROPORTIONAL;
            if (FcPatternGetInteger(p, FC_SPACING, 0, &spacing) == FcResultMatch && spacing == FC_MONO)
                continue;
        }
        if (const char* name = family_name(p); name && *name && *name != '@')
            names.insert(name);
    }
    FcFontSetDestroy(set);
    return std::vector<std::string>(names.begin(), names.end());
}

} // namespace kx
