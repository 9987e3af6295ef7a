// Skin files, the built-in and default skins, and the configured skin.

#include "draw/kx_skin.h"

#include "core/runtime/kx_resource.h"
#include "draw/image/kx_dib.h"
#include "draw/image/kx_image.h"
#include "draw/kx_image_file_cache.h"
#include "draw/kx_skin_image.h"
#include "draw/kx_stock_textures.h"
#include "window/kx_icon.h"
#include "files/io/kx_file_info.h"
#include "files/paths/kx_narrow_path.h"
#include "files/paths/kx_path.h"
#include "system/config/kx_config.h"
#include "system/config/kx_globals_ini.h"
#include "system/config/kx_ini.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/gdi/kx_font_cache.h"
#include "system/os/kx_os_version.h"
#include "system/shell/kx_shell_folders.h"

#include <vector>

namespace kx {

namespace {

constexpr const char* k_colors = "Colors";
constexpr const char* k_meta = "Meta";
constexpr const char* k_config_editor = "ConfigEditor";

// The failure bits: with any of them, an element the file lacks returns to
// its default colour.
constexpr uint32_t k_failure_bits = SKIN_LOAD_RESET_SETTINGS | SKIN_LOAD_DEFAULT_ON_FAILURE | SKIN_LOAD_FONTS_ON_FAILURE;

// The application's default skin file name; empty for the framework's.
String& default_name()
{
    static String name;
    return name;
}

// Where the fall-back to the default skin stands: a look that turns out
// broken while the default file or the built-in skin is being loaded must
// not start the fall-back again, or a broken default file would recurse
// until the stack runs out.
enum class Fallback { none, default_file, builtin };
Fallback g_fallback = Fallback::none;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

String trimmed(const String& s)
{
    int a = 0, b = s.length;
    while (a < b && is_blank(s.data[a]))
        ++a;
    while (b > a && is_blank(s.data[b - 1]))
        --b;
    String out;
    if (b > a)
        out.set(s.data + a, b - a);
    return out;
}

const char* cstr(const String& s) { return s.data ? s.data : ""; }

void flush(const String& path)
{
    String wide;
    if (path_to_wide(path, wide, 0))
        ini_flush(wide.data_w());
}

// Every stored element's surface text into section "Colors" of the file.
// Every element in one change of the file: a key at a time would replace
// and sync the whole file once per element, each time a skin is chosen.
bool colors_write(const String& path)
{
    std::vector<String> texts;
    std::vector<const char*> keys, values;
    texts.reserve(SKIN_ELEMENT_COUNT);
    for (int n = 0; n < SKIN_ELEMENT_COUNT; ++n) {
        const SkinElementDef* def = skin_element_def(n);
        if (def->flags & SKIN_ELEMENT_HIDDEN)
            continue;
        texts.emplace_back();
        skin_element_get(n)->text_write(texts.back());
        keys.push_back(def->key);
    }
    for (const String& text : texts)
        values.push_back(cstr(text));
    return ini_write_strings(k_colors, keys.data(), values.data(), keys.size(), cstr(path));
}

void builtin_or_defaults()
{
    if (!skin_load_builtin(true))
        skin_elements_to_defaults();
}

} // namespace

String skin_folder() { return framework_common_folder(); }

void skin_list(Vector<String>& out)
{
    out.clear();
    const String folder = skin_folder();
    if (folder.length == 0)
        return;
    const String pattern = path_join(folder, "*.skin");
    // Bare file names without their extension.
    file_names_find(cstr(pattern), out, 4 | 8);
}

String skin_path(const String& name)
{
    String path = trimmed(name);
    if (path.length == 0)
        return path;
    path_add_extension(path, "skin");
    if (!path_is_absolute(path))
        path = path_join(skin_folder(), path);
    return path;
}

bool skin_file_load_w(const String& path, uint32_t flags)
{
    String narrow;
    path_to_narrow(path, narrow, 0);
    return skin_file_load(cstr(narrow), flags);
}

bool skin_file_load(const char* path, uint32_t flags)
{
    INI_File ini;
    // A file that cannot be read is not loaded, whatever the flags: applied
    // as empty it would reset the look and count as a success.
    bool loaded = path && path[0] && ini.load(path, 0);
    if (loaded && (flags & SKIN_LOAD_VALIDATE)) {
        String value;
        loaded = ini.get(k_colors, skin_element_name(SKIN_WINDOW_BACKGROUND), &value) && value.length > 0;
    }
    if (loaded) {
        skin_apply_ini(ini, flags);
        return true;
    }
    if (flags & SKIN_LOAD_VALIDATE) {
        if (flags & SKIN_LOAD_RESET_SETTINGS)
            settings_reset_all();
        if (flags & SKIN_LOAD_DEFAULT_ON_FAILURE)
            skin_load_default();
        if (flags & SKIN_LOAD_FONTS_ON_FAILURE)
            settings_fonts_to_defaults();
    }
    return false;
}

void skin_apply_ini(const INI_File& ini, uint32_t flags)
{
    uint32_t mode = flags & (SETTINGS_LOAD_IMPORT | SETTINGS_LOAD_DEFAULTS | SETTINGS_LOAD_SKIN_DEFAULTS);
    // A skin from elsewhere carries only the look: its "Korvex" section may
    // not set a server, a user name or a password, nor reset them.
    if (!(flags & SKIN_LOAD_OWN_SETTINGS))
        mode |= SETTINGS_LOAD_SKIN_ONLY;
    settings_load_all(ini, mode);
    skin_elements_from_ini(ini, flags);
    if (flags & SKIN_LOAD_APPLY) {
        (void)skin_save_to_settings();
        skin_changed_broadcast();
    }
}

bool skin_elements_from_ini(const INI_File& ini, uint32_t flags)
{
    const INI_Section* colors = ini.section_find(k_colors);
    const bool reset_missing = (flags & k_failure_bits) != 0;
    const bool own = (flags & SKIN_LOAD_OWN_SETTINGS) != 0;
    bool changed = false;
    for (int n = 0; n < SKIN_ELEMENT_COUNT; ++n) {
        const SkinElementDef* def = skin_element_def(n);
        Surface& e = *skin_element_get(n);
        const Color fallback(def->default_colour);
        if (def->flags & SKIN_ELEMENT_HIDDEN) {
            e.clear();
            e.solid_set(fallback);
            continue;
        }
        String text;
        if (!colors || !colors->get(def->key, &text) || text.length == 0) {
            if (reset_missing && !e.is_plain_colour(fallback)) {
                e.clear();
                e.solid_set(fallback);
                changed = true;
            }
            continue;
        }
        String current;
        e.text_write(current);
        const bool differs = !current.equals(text);
        changed = changed || differs;
        e.text_parse(text);
        if (e.image_type == SURFACE_IMAGE_NONE) {
            e.image_clear();
            continue;
        }
        // The picture is read again only when the text changed or none is
        // held.
        if ((differs || !e.image.pointer) && !skin_element_resolve_image(e, own))
            e.image_type = SURFACE_IMAGE_NONE;
    }
    if (skin_elements_black_count() >= SKIN_BROKEN_BLACK_COUNT) {
        skin_load_default();
        return true;
    }
    return changed;
}

bool skin_file_write(const String& path, bool with_settings)
{
    if (path.length == 0)
        return false;
    bool ok = colors_write(path);
    if (with_settings) {
        SettingIterator it;
        for (Korvex_Setting* s = setting_iter_first(it); s; s = setting_iter_next(it))
            if (s->flags & SETTING_SKIN_VALUE)
                setting_store(s, cstr(path));
    }
    flush(path);
    return ok;
}

bool skin_save_to_settings()
{
    const String path = settings_ini_path();
    if (path.length == 0 || !framework_user_folder_make())
        return false;
    const bool ok = colors_write(path);
    flush(path);
    return ok;
}

bool skin_load(const String& name)
{
    const String path = skin_path(name);
    if (path.length == 0)
        return false;
    if (!skin_file_load(cstr(path), SKIN_LOAD_APPLY | SKIN_LOAD_DEFAULT_ON_FAILURE))
        return false;
    skin_make_current(path);
    return true;
}

void skin_make_current(const String& path)
{
    skin_name_set(path_filename(path));
    skin_version_set(skin_file_version_get(path));
}

String skin_name_get()
{
    String name;
    (void)globals_ini_read_string(k_config_editor, "SkinName", name);
    return name;
}

String skin_name_get_w()
{
    String name;
    (void)globals_ini_read_string_w(k_config_editor, "SkinName", name);
    return name;
}

String skin_base_name_get() { return path_filename_no_extension(skin_name_get()); }

void skin_name_set(const String& name)
{
    (void)framework_user_folder_make();
    (void)globals_ini_write_string(k_config_editor, "SkinName", cstr(name));
}

int skin_version_get() { return globals_ini_read_int(k_config_editor, "SkinVersion", 0); }

void skin_version_set(int version)
{
    (void)framework_user_folder_make();
    (void)globals_ini_write_int(k_config_editor, "SkinVersion", version);
}

int skin_file_version_get(const String& path)
{
    if (path.length == 0)
        return 0;
    return ini_read_int(k_meta, "Version", 0, cstr(path));
}

bool skin_file_version_set(const String& path, int version)
{
    if (path.length == 0)
        return false;
    const bool ok = ini_write_int(k_meta, "Version", version, cstr(path));
    flush(path);
    return ok;
}

void skin_file_version_bump(const String& path)
{
    const int version = skin_file_version_get(path);
    if (version >= 1)
        (void)skin_file_version_set(path, version + 1);
}

String skin_default_name()
{
    const String& name = default_name();
    return name.length > 0 ? name : String::from_cstr("Revurodeved.skin");
}

void skin_default_name_set(const char* name) { default_name() = String::from_cstr(name ? name : ""); }

String skin_familiar_name()
{
    if (os_is_vista_or_later())
        return String::from_cstr("Air.skin");
    if (os_is_nt51_or_later())
        return String::from_cstr("Experience.skin");
    return String::from_cstr("Old School.skin");
}

String skin_familiar_fonts()
{
    const char* list = "MS Sans Serif,Tahoma,Arial";
    if (os_is_vista_or_later())
        list = "Segoe UI,Calibri,Tahoma,Arial";
    else if (os_is_nt5_or_later())
        list = "Tahoma,Verdana,Arial";
    String face;
    font_first_available(list, face);
    return face;
}

void skin_load_default()
{
    switch (g_fallback) {
    case Fallback::none:
        g_fallback = Fallback::default_file;
        if (!skin_load(skin_default_name())) {
            g_fallback = Fallback::builtin;
            builtin_or_defaults();
        }
        g_fallback = Fallback::none;
        return;
    case Fallback::default_file:
        // The default file itself is broken.
        g_fallback = Fallback::builtin;
        builtin_or_defaults();
        g_fallback = Fallback::default_file;
        return;
    case Fallback::builtin:
        // So is the built-in skin: the table's colours, which are not
        // checked again.
        skin_elements_to_defaults();
        return;
    }
}

bool skin_load_builtin(bool full)
{
    uint32_t size = 0;
    const void* bytes = resource_load(nullptr, SKIN_BUILTIN_RESOURCE, "BINARY", &size);
    if (!bytes || size == 0)
        return false;
    String text;
    text.set(bytes, static_cast<int>(size));
    INI_File ini;
    if (!ini.parse(text, 0))
        return false;
    const uint32_t flags = k_failure_bits;
    if (full)
        skin_apply_ini(ini, flags);
    else
        (void)skin_elements_from_ini(ini, flags);
    return true;
}

bool skin_reload_if_newer()
{
    const String name = skin_name_get();
    if (trimmed(name).length == 0)
        return false;
    const String path = skin_path(name);
    const int version = skin_file_version_get(path);
    if (version <= 0 || version <= skin_version_get())
        return false;
    if (!skin_file_load(cstr(path), SKIN_LOAD_APPLY))
        return false;
    skin_version_set(version);
    return true;
}

bool skin_settings_load()
{
    const String path = settings_ini_path();
    return skin_file_load(cstr(path), SKIN_LOAD_RESET_SETTINGS | SKIN_LOAD_DEFAULT_ON_FAILURE | SKIN_LOAD_VALIDATE |
                                          SKIN_LOAD_FONTS_ON_FAILURE | SKIN_LOAD_OWN_SETTINGS);
}

void skin_changed_broadcast() { framework_broadcast_post(BROADCAST_SKIN_RELOAD, 0); }

bool skin_element_resolve_image(Surface& surface, bool own)
{
    if (surface.stock_texture >= 0) {
        // Surfaces tiling one stock texture share its one picture; a number
        // the pack does not hold paints without a picture.
        Icon* texture = stock_texture_picture(surface.stock_texture);
        if (!texture) {
            surface.image_clear();
            return false;
        }
        surface.image_borrow(texture);
        return true;
    }
    if (surface.image_type == SURFACE_IMAGE_NONE)
        return true;
    const String path = skin_image_path_resolve(surface.image_file, skin_folder(),
                                                own ? SkinImageSource::own : SkinImageSource::imported);
    // Surfaces naming the same file share its one cached picture.
    Icon* picture = path.length == 0 ? nullptr : skin_image_file_get(path);
    if (!picture) {
        surface.image_clear();
        return false;
    }
    surface.image_borrow(picture);
    return true;
}

} // namespace kx
