// Fuzz target of the skin-file loader: the bytes are a skin file from
// another user, loaded as the skin browser and the Skins menu load one
// (applied, with and without validation and the fall-backs). Whatever the
// file holds, the loader never leaves a broken look (66 or more stored
// elements plain black) nor the hidden elements changed, and no setting
// outside the skin values changes. Some inputs are also read as a settings
// file (*.KXS) by the interface editor's import, refused the networking
// settings: those never change, and every ranged setting stays in range.

#include "dialogs/interface/kx_interface_editor.h"
#include "draw/kx_skin.h"
#include "system/config/kx_config.h"
#include "system/config/kx_setting.h"
#include "system/config/kx_settings_catalogue.h"
#include "system/shell/kx_shell_folders.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>

using namespace kx;

namespace {

std::string g_root;
std::string g_skin;

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// Every setting that is not a skin value, as text.
std::map<std::string, std::string> others()
{
    std::map<std::string, std::string> out;
    SettingIterator it;
    for (Korvex_Setting* s = setting_iter_first(it); s; s = setting_iter_next(it)) {
        if (!s->key[0] || (s->flags & SETTING_SKIN_VALUE))
            continue;
        String text;
        s->current_value.to_text(text);
        out[s->key] = std::string(text.data ? text.data : "", static_cast<size_t>(text.length));
    }
    return out;
}

// The networking settings, as text.
std::map<std::string, std::string> networking()
{
    std::map<std::string, std::string> out;
    SettingIterator it;
    for (Korvex_Setting* s = setting_iter_first(it); s; s = setting_iter_next(it)) {
        if (std::string(s->section).rfind("Networking", 0) != 0)
            continue;
        String text;
        s->current_value.to_text(text);
        out[s->key] = std::string(text.data ? text.data : "", static_cast<size_t>(text.length));
    }
    return out;
}

void kxs_import_check()
{
    const std::map<std::string, std::string> net = networking();
    (void)settings_import_read(String::from_cstr(g_skin.c_str()), [] { return false; });
    check(networking() == net);
    check(skin_color_get(SKIN_HIDDEN_BLACK).value == 0 && skin_color_get(SKIN_HIDDEN_WHITE).value == 0xFFFFFFu);
    SettingIterator it;
    for (Korvex_Setting* s = setting_iter_first(it); s; s = setting_iter_next(it)) {
        if (s->minimum.tag != VAR_NULL)
            check(s->current_value.as_double() >= s->minimum.as_double());
        if (s->maximum.tag != VAR_NULL)
            check(s->current_value.as_double() <= s->maximum.as_double());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string base = (tmp && tmp[0] == '/' ? tmp : "/tmp") + std::string("/skin-file-fuzz-XXXXXX");
    if (!mkdtemp(base.data()))
        std::abort();
    g_root = base;
    // The settings and the skins folder live in the scratch folder, never
    // in the user's own.
    setenv("XDG_CONFIG_HOME", (g_root + "/config").c_str(), 1);
    (void)std::system(("mkdir -p '" + g_root + "/bin' '" + g_root + "/share/korvex'").c_str());
    framework_program_folder_set((g_root + "/bin").c_str());
    framework_folders_init();
    setting_define_all();
    settings_reset_all();
    g_skin = g_root + "/share/korvex/fuzz.skin";
    std::atexit([] { (void)std::system(("rm -rf '" + g_root + "'").c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    FILE* f = std::fopen(g_skin.c_str(), "wb");
    if (!f)
        std::abort();
    if (size > 0)
        check(std::fwrite(data, 1, size, f) == size);
    std::fclose(f);

    const std::map<std::string, std::string> before = others();
    // Applying saves every element into settings.ini, one rewrite of the
    // file per changed line, and so takes many times as long as a load: one
    // input in 128 takes that road.
    const uint32_t apply = (size & 127) == 0 ? SKIN_LOAD_APPLY : 0;
    const uint32_t flags[] = {apply, apply | SKIN_LOAD_DEFAULT_ON_FAILURE | SKIN_LOAD_VALIDATE,
                              SKIN_LOAD_DEFAULT_ON_FAILURE | SKIN_LOAD_VALIDATE | SKIN_LOAD_FONTS_ON_FAILURE |
                                  SKIN_LOAD_RESET_SETTINGS};
    for (uint32_t f : flags) {
        const bool loaded = skin_file_load(g_skin.c_str(), f);
        check(skin_elements_black_count() < SKIN_BROKEN_BLACK_COUNT);
        check(skin_color_get(SKIN_HIDDEN_BLACK).value == 0 && skin_color_get(SKIN_HIDDEN_WHITE).value == 0xFFFFFFu);
        if (loaded || !(f & SKIN_LOAD_RESET_SETTINGS))
            check(others() == before);
    }
    // An import rewrites settings.ini for every value it reads: one input
    // in 16 takes that road.
    if ((size & 15) == 1) {
        kxs_import_check();
        skin_elements_to_defaults();
    }
    // The failure actions of the last load may have reset the settings.
    settings_reset_all();
    return 0;
}
